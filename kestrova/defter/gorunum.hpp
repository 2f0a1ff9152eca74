// Defterin çözülmüş görünümü ve anahtar aramaları.
//
// İstemcinin son okuduğu ham defterden (mühürlü metinler ve sarılmış anahtarlar) ve yerel anahtar
// deposundan sayfanın gösterdiği görünümü kurar; her mühürleyen yazımın önce sorduğu soruyu,
// bir şubenin kayıtlarını hangi anahtarın hangi sürümle mühürlediğini yanıtlar. İstek göndermez,
// şifre sormaz, hiçbir şey yazmaz. Saklı bir anahtar yalnız defterin onun için taşıdığı anahtar
// sürümünün tam aynısıyla saklıysa sayılır; başka sürüm yok sayılır.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cekirdek/tel/hata.hpp"
#include "kestrova/defter/defter.hpp"
#include "kestrova/defter/kasa.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"

namespace kestrova {

inline constexpr std::string_view KASA_KURULMADI = "Adres defteri kasası kurulmadı";
inline constexpr std::string_view KASA_SIFRESI_GEREKLI = "Adres defterini açmak için kasa şifresini girin";
inline constexpr std::string_view SUBE_KILITLI = "Bu şube kilitli; şube şifresini girin";
inline constexpr std::string_view ANAHTAR_BOZUK = "anahtar bozuk";
inline constexpr std::string_view SUBESIZ = "Şubesiz";

// Bir şube: kimliği; adı (anahtarı yokken ya da adı açılmadıysa yok); özel şubede kilidi
// (`Ozel`in kopyası); anahtar sürümü (`keyVersion`).
struct SubeGorunumu {
  std::string id;
  std::optional<std::string> ad;
  std::optional<Ozel> kilit;
  std::int64_t anahtar_surumu = 0;
  bool operator==(const SubeGorunumu&) const = default;
};

// Bir kayıt: kimliği, saklandığı gibi şube kimliği (defterde öyle bir şube olmasa da) ve içeriği.
struct KayitGorunumu {
  std::string id;
  std::optional<std::string> sube_id;
  KayitIcerik icerik;
  bool operator==(const KayitGorunumu&) const = default;
};

struct DefterGorunumu {
  std::vector<SubeGorunumu> subeler;   // `subeleri_sirala` sırasıyla
  std::vector<KayitGorunumu> kayitlar;  // `kayitlari_sirala` sırasıyla
  std::vector<Etiket> etiketler;        // saklandığı sırayla
  std::uint64_t okunamayan = 0;         // açılamayan kayıtlar
  bool kasa_var = false;
  bool kasa_yonetebilir = false;
  bool kasa_acik = false;  // kasa anahtarı bu bilgisayarda
  bool operator==(const DefterGorunumu&) const = default;
};

// Aramanın bulduğu anahtar: anahtar sürümü ve 32 bayt.
struct BulunanAnahtar {
  std::int64_t surum = 0;
  KasaAnahtari anahtar;
};

// Görünüm; hiç başarısız olmaz (eksik ya da bozuk anahtar, açılmayan mühür: adı olmayan şube,
// okunamayan sayılan kayıt, kilitli özel şubede sessizce dışarıda kalan kayıt, boş etiket listesi).
DefterGorunumu gorunum_kur(const Defter& defter);

// Kasa anahtarı: defter yoksa ya da kasası yoksa "Adres defteri kasası kurulmadı"; anahtar
// saklı değilse ya da başka sürümle saklıysa "Adres defterini açmak için kasa şifresini girin";
// saklı metin 32 bayta çözülmüyorsa "anahtar bozuk".
Sonuc<BulunanAnahtar> kasa_anahtari_al(const Defter& defter);
// Bir şubenin kayıtlarını mühürleyen anahtar: özel şubede kendi anahtarı ("Bu şube kilitli; şube
// şifresini girin", "anahtar bozuk"); öteki her durumda (kimlik yok, defter yok, şube yok,
// paylaşılan şube) kasa anahtarı.
Sonuc<BulunanAnahtar> sube_anahtari_al(const Defter& defter, const std::optional<std::string>& sube_id);

// Görünümde kimliği bayt bayt eşit ilk şubenin adı; kimlik verilmemişse, şube yoksa ya da adı
// yoksa "Şubesiz".
std::string sube_adi(const DefterGorunumu& gorunum, const std::optional<std::string>& sube_id);

}  // namespace kestrova
