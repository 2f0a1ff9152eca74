// Ana pencerenin küçük açılır menüleri: hesap menüsü, adres defteri menüsü, kaydın, şubenin, kendi
// ve paylaşılan bilgisayarların menüleri. Bir menü öğesi hiçbir şeyi kendisi yapmaz: tıklanınca
// karenin eylem listesine tek bir `Eylem` koyar (çoğu zaman hazırlanmış bir pencereyle
// `PencereAc`).
//
// Başlık ImGui içermez: her menü, koşullarıyla süzülmüş öğelerinin listesidir ve sınamalar onu
// çizmeden okur. Bir öğenin eylemi tıklanınca kurulur (ör. "Görünen ad…" dosyayı o an okur).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrova/arayuz/uygulama_turleri.hpp"

namespace kestrova::ana {

struct MenuOgesi {
  enum class Tur : std::uint8_t { Dugme, Ayirici, Baslik, TemaSatiri };
  Tur tur = Tur::Dugme;
  std::string metin;
  std::function<Eylem()> eylem;  // yalnız düğmede
  std::string ipucu;
};

struct Menu {
  float en_az_genislik = 0;
  // Öğeden sonra menüyü kendisi kapatır (kendi ve paylaşılan bilgisayar menüleri).
  bool kendisi_kapatir = false;
  std::vector<MenuOgesi> ogeler;
  // Metni tam bu olan düğme; yoksa null.
  const MenuOgesi* oge(std::string_view metin) const;
  // Düğmelerin metinleri, sırayla.
  std::vector<std::string> dugmeler() const;
};

// Hesap menüsünün girdisi.
struct HesapMenusuGirdisi {
  std::string ad;                       // giriş yapan kullanıcının adı (başlık)
  bool kullanici_var = false;           // cihaz kaydı kullanıcı kaydını taşıyor mu
  std::optional<std::string> takma_ad;  // bu bilgisayarın takma adı
  bool kasa_degistirilebilir = false;   // defter görünümü var, kasası var ve kullanıcı yönetebilir
  bool hizmet_kurulu = false;           // son 2 saniyenin yanıtı
  std::function<bool()> hizmet_kurulu_mu;  // tıklanınca yeniden sorulur
  std::function<std::string()> gorunen_ad_oku;  // tıklanınca okunur
};
Menu hesap_menusu_modeli(const HesapMenusuGirdisi& g);
Menu defter_menusu_modeli(const DefterGorunumu& gorunum);
Menu kayit_menusu_modeli(const KayitGorunumu& kayit, bool sik_kullanilan, const Bilgisayarlarim* bilgisayarlarim);
Menu sube_menusu_modeli(const std::string& id, const std::string& ad, const SubeGorunumu* sube);
Menu kendi_pc_menusu_modeli(const KendiPc& pc);
Menu paylasilan_pc_menusu_modeli(const PaylasilanPc& pc);

// Kayıt düzenleyicisinin durumu bir defter kaydından (tür, ad, adres, kapı, kullanıcı, etiketler,
// notlar, kimlik, şube, saklı şifre). Şube listesini ve kapalı seçicinin metnini pencere doldurur.
pencereler::Kayit kayit_penceresi_hazirla(const KayitGorunumu& kayit);
// Takma ad penceresi: düzenlenen ad ilk '@'den öncesi, tam metin karşılaştırma için; takma ad yoksa boş.
pencereler::TakmaAd takma_penceresi_hazirla(const std::optional<std::string>& takma_ad);
// `gorunen-ad.txt`: okunamazsa boş; iki uçtaki beyaz boşluk atılır.
std::string gorunen_adi_oku();

}  // namespace kestrova::ana
