// Sınama hesap sunucusunun adres defteri ve takma ad yolları: firma başına mühürlü metinler ve
// anahtar sürümleri tutan küçük bir sunucu modeli. Metinleri açamaz (anahtarı yoktur); yalnız
// saklar, sürümleri denetler ve anahtar değişikliklerinde artırır.
//
// Yollar ("/kestrova/" altında): GET defter; POST defter/grup; PUT defter/grup/<id>/kasa;
// DELETE defter/grup/<id>; POST defter/kayit; DELETE defter/kayit/<id>; POST defter/kayitlar
// (en çok 500 satır); PUT defter/meta; PUT defter/kasa; GET defter/kisiler; GET mdm; POST ad;
// DELETE ad; GET ad/<ad>. Takma ad çözme dışında her yol cihaz başlıklarını denetler (401) ve
// cihazın firmasının defteriyle çalışır. Gövdeler anahtarlarıyla tam denetlenir: eksik ya da fazla
// üye 400. Gönderilen anahtar sürümü beklenenden farklıysa 409. DELETE yanıtı `{}`.
//
// Sürümler: kasa kurulunca 1, her şifre değişikliğinde bir artar (paylaşılan şubeler kasa
// sürümünü taşır); yeni özel şube 1; şubeye yeni şifre verilince `oncekiSurum` + 1. Silinen
// paylaşılan şubenin kayıtları şubesiz kalmaz, kimliğini taşıyan yetimler olarak kalır; silinen
// özel şubenin kayıtları da silinir.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/sunucular/hesap_sunucusu.hpp"

namespace kestrova::test {

struct DefterKdf {
  std::uint64_t m = 0, p = 0, t = 0;
  bool operator==(const DefterKdf&) const = default;
};

struct SunucuKasasi {
  std::string salt, wrappedKey;
  DefterKdf kdf;
  std::int64_t surum = 1;
  std::optional<std::string> meta;
};

struct SunucuKilidi {
  std::vector<std::string> kisiler;
  std::string salt, wrappedKey;
  DefterKdf kdf;
  std::string olusturan;  // kuran cihaz (`sahip` ona doğru)
};

struct SunucuGrubu {
  std::string id, blob;
  std::int64_t surum = 0;
  std::optional<SunucuKilidi> ozel;
};

struct SunucuKaydi {
  std::string id;
  std::optional<std::string> grup;
  std::string blob;
};

struct SunucuKisisi {
  std::string id, ad;
};

struct FirmaDefteri {
  std::optional<SunucuKasasi> kasa;
  bool kasa_yonetebilir = true;
  std::vector<SunucuGrubu> gruplar;
  std::vector<SunucuKaydi> kayitlar;
  std::vector<SunucuKisisi> kisiler{{"kisi-ayse", "Ayşe"}, {"kisi-mehmet", "Mehmet"}};
  std::string mdm = "[]";  // GET mdm'nin gövdesi
};

struct SunucuTakmaAdi {
  std::uint32_t numara = 0;
  std::string cihaz;  // 64 küçük onaltılık hane
  std::string firma;
};

class DefterYollari {
 public:
  explicit DefterYollari(HesapSunucusu& sunucu);

  // Firmanın defteri (kilidin altında değiştirilir ya da kopyası alınır).
  void degistir(const std::string& firma, const std::function<void(FirmaDefteri&)>& f);
  FirmaDefteri defter(const std::string& firma) const;
  std::optional<SunucuTakmaAdi> takma_ad(const std::string& ad) const;
  void takma_ad_koy(const std::string& ad, SunucuTakmaAdi kayit);

  // Yanıt değiştirici: yöntem ve "/kestrova/" altındaki yolun önekiyle eşleşen isteklerin asıl
  // yanıtı (sunucunun durumu değiştikten sonra) bu işlevden geçer. Aynı eşleşme eskisinin yerine
  // geçer; boş işlev kaldırır.
  void yanit_degistir(const std::string& yontem, const std::string& yol_oneki,
                      std::function<void(HttpYaniti&)> degistir);

  struct Ic;

 private:
  std::shared_ptr<Ic> ic_;
};

}  // namespace kestrova::test
