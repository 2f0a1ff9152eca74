// Bağlan kutusunun altındaki öneri listesi: yazılan adres, adres defteri kayıtları, son bağlantılar
// ve yerel ağda bulunan bilgisayarlar; her bölümün küçük başlığı ve klavye ipucu. Liste önerileri
// sıralamaz, kutunun verdiği sırayla gösterir. Yerel ağ listesinden bu bilgisayarı ayıklayan
// sınama (`bu_bilgisayar_degil`) sonuçların uygulanışındadır (sonuclar.hpp).
//
// Başlık ImGui içermez.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrova/arayuz/uygulama_turleri.hpp"

namespace kestrova::ana {

inline constexpr std::string_view ONERI_IPUCU = "↑↓ seç · Enter bağlan · Esc kapat";
inline constexpr float ONERI_BASLIK_YUKSEKLIGI = 26;
inline constexpr float ONERI_ALTBILGI_YUKSEKLIGI = 30;

// Bir öneri; türler bu sırayla: 0 yazılan adres (bölümsüz), 1 adres defteri kaydı, 2 son bağlantı,
// 3 yerel ağdaki bilgisayar.
struct YazilanOneri {
  std::string metin;
};
struct DefterOnerisi {
  std::string kayit_id;
  std::string ad;
  std::string adres;
  std::uint8_t cevrimici = 2;
  std::string sube;  // `sube_adi`
  KayitTuru tur = KayitTuru::Kestrova;
  std::vector<std::string> etiketler;
};
struct SonOnerisi {
  SonBaglanti baglanti;
  // Adresi ve türü aynı ilk yüklü kayıt (varsa bağlantı onunla kurulur).
  std::optional<std::string> kayit_id;
};
struct YerelOneri {
  YerelBilgisayar bilgisayar;
};
struct Oneri {
  using Deger = std::variant<YazilanOneri, DefterOnerisi, SonOnerisi, YerelOneri>;
  Deger deger;
};

// Önerinin bölüm başlığı: "", "Adres defteri", "Son bağlantılar", "Bu ağda".
std::string_view oneri_bolumu(const Oneri& o);
// Her satırın üstüne çizilecek başlık (boş: başlık yok). Başlık yalnız bölüm değişince çizilir;
// yazılan adres satırı hatırlanan bölümü siler, ardından gelen bölüm başlığını yeniden alır.
std::vector<std::string_view> oneri_basliklari(std::span<const Oneri> oneriler);

// Seçilen önerinin eylemi: yazılan adres ve son bağlantı ile yerel bilgisayar `HedefeBaglan`,
// adres defteri kaydı `KaydaBaglan`.
Eylem oneri_eylemi(const Oneri& o);
// Satırın metinleri: başlık, alt satır, sağdaki metin ve çevrimiçi durumu (yoksa satır ona yer
// ayırmaz). `simdi_unix` son bağlantının göreli zamanı için.
struct OneriMetni {
  std::string baslik;
  std::string ayrinti;
  std::optional<std::string> sag;
  std::optional<std::uint8_t> durum;
};
OneriMetni oneri_metni(const Oneri& o, std::uint64_t simdi_unix);
// Başlıkta katlanmış sorgunun ilk geçtiği yerin bayt aralığı (başlangıç, uzunluk); yoksa yok.
// Katlama karakter karakter yapıldığından (I → ı, İ → i, öteki harfler tek karakterlik küçük
// harfleri) katlanmış metindeki yerler başlıktaki yerlerdir.
std::optional<std::pair<std::size_t, std::size_t>> vurgu_araligi(std::string_view baslik, std::string_view q);

}  // namespace kestrova::ana
