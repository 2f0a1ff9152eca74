// Ayarlar sayfasının çizimden ayrı kararları: bölüm tablosu ve seçili bölüm, sayfanın geometrisi,
// çalışma kopyasının tutulup tutulmayacağı, kanal üstünden kaydın beklenişi, şirket ilkesinin
// kilitleri, seçeneklerin listeleri, başlangıç satırının değeri, "Hakkında" metinleri. ImGui
// içermez.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/boru/boru_istemcisi.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"
#include "kestrova/sayfalar/ayar_satirlari.hpp"

namespace kestrova::ana {

// ---- Bölümler ----

struct AyarBolumu {
  const char* ad;
  const char* alt_baslik;
};
inline constexpr std::array<AyarBolumu, 7> AYAR_BOLUMLERI{{
    {"Güvenlik", "Şifreler ve bağlantı onayı"},
    {"Gelen bağlantılar", "Pano, dosya, yerel ağ"},
    {"Başlangıç", "Açılış ve gözetimsiz erişim"},
    {"Kimlik", "Numara, görünen ad, takma ad"},
    {"Görünüm", "Açık, koyu ya da sistem"},
    {"Hesap", "Firma, adres defteri"},
    {"Hakkında", "Sürüm ve güvenlik kodu"},
}};
inline constexpr std::size_t HESAP_BOLUMU = 5;
// ImGui saklamasındaki seçili bölümün kimliği.
inline constexpr const char* AYAR_SEKME = "ayar_sekme";

// Saklanan seçimden bu karenin bölümü: yoksa ya da tablo dışıysa 0; girişsizken "Hesap" 0 olur.
std::size_t secili_bolum(std::optional<std::uint64_t> saklanan, bool girisli);
// Sol sütunda gösterilen bölümler (tablo sırasıyla; girişsizken "Hesap" yok).
std::vector<std::size_t> gorunen_bolumler(bool girisli);

// ---- Geometri ----

// 1/32 noktaya yuvarlar (yarım sıfırdan uzağa).
float yuvarla_32(float x);
struct AyarGeometrisi {
  float sol = 0, ust = 0, alt = 0;
  float sol_sutun_genisligi = 236;
  float ayirac_x = 0;
  float icerik_x = 0, icerik_genisligi = 0;
};
// Panelin kullanılabilir dikdörtgeninden: sol sütun 236, ayırıcı sol + 256, içerik sol + 280'den en
// çok 760 genişlikte.
AyarGeometrisi ayar_geometrisi(float sol, float ust, float sag, float alt);

// ---- Çalışma kopyası ve kayıt ----

// Karenin sonunda `ayar_taslagi`: çalışma kopyası kayıtlıya eşitse yok.
std::optional<Ayarlar> taslak_sonrasi(const Ayarlar& kayitli, const Ayarlar& calisma);

// Kanal üstünden kaydın beklenişi: yuva bir metin taşıyorsa hata (bekleme biter); değilse 1,5 s
// geçince yeniden başlat; yoksa beklemeye devam (200 ms sonra yeniden çiz).
struct KayitBeklemesi {
  enum class Tur : std::uint8_t { Bekle, Hata, YenidenBaslat };
  Tur tur = Tur::Bekle;
  std::string metin;
};
// Geçen süre 1,5 s'yi aştı mı: 2 tam saniye ya da 1 saniye ve 500 000 000 ns'den çok; gelecekteki
// başlangıç hiç süre geçmemiş sayılır.
bool bir_bucuk_saniye_gecti(std::chrono::steady_clock::time_point baslangic, std::chrono::steady_clock::time_point simdi);
KayitBeklemesi kayit_beklemesi(const std::optional<BoruYaniti>& yanit, std::chrono::steady_clock::time_point baslangic,
                               std::chrono::steady_clock::time_point simdi);

inline constexpr const char* KAYDEDILMEMIS_METNI =
    "Kaydedilmemiş değişiklik var. Kaydedince Kestrova yeni ayarlarla yeniden açılır; süren bağlantı kesilir.";

// ---- Şirket ilkesi ----

struct IlkeKilitleri {
  bool onay_zorunlu = false;  // ilke onayı açık tutuyor
  bool pano_kapali = false;   // ilke panoyu kapalı tutuyor
  bool dosya_kapali = false;  // ilke dosya aktarımını kapalı tutuyor
  bool operator==(const IlkeKilitleri&) const = default;
};
IlkeKilitleri ilke_kilitleri(const std::optional<MdmAyari>& ilke);
inline constexpr const char* ILKE_ACIK_TUTUYOR = "Firmanızın Varkent politikası açık tutuyor.";
inline constexpr const char* ILKE_KAPALI_TUTUYOR = "Firmanızın Varkent politikası kapalı tutuyor.";

// ---- Seçenekler ----

inline constexpr std::array<Secenek<std::uint64_t>, 3> SIFRE_UZUNLUKLARI{{{6, "6 karakter"}, {8, "8"}, {10, "10"}}};
inline constexpr std::array<Secenek<std::uint32_t>, 4> SIFRE_OMURLERI{
    {{15, "15 dk"}, {60, "1 saat"}, {1440, "1 gün"}, {0, "Hiç"}}};

// "Bağlanırken kaydettiğiniz {} kalıcı şifre bu bilgisayarda (hesapla girilince adres defterine kaydedilir)."
std::string kayitli_sifreler_metni(std::size_t sayi);

// ---- Başlangıç ----

// Hizmet kuruluyken açık (ve değiştirilemez); değilse Run değerinin varlığı.
bool otomatik_baslatma_gorunumu(bool hizmet_kurulu, bool run_degeri_var);
const char* baslangic_aciklamasi(bool hizmet_kurulu);
// Yalnız açmanın başarısızlığı bildirilir: "Başlangıç ayarlanamadı: {}".
std::optional<std::string> baslangic_hatasi(bool acildi, const Bos& sonuc);

// ---- Hakkında ----

// Unix saniyesinden UTC tarihi: "{:02}.{:02}.{}" (`utc_tarih_metni`).
std::string tarih_yaz(std::uint64_t unix_saniye);
// Güncellemenin durumu önce, elle denetimin sonucu sonra.
std::string surum_durumu_metni(const GuncellemeDurumu& g, const std::optional<DenetimSonucu>& d);
// "Kestrova {} · yapı {}".
std::string surum_basligi(std::uint64_t yapi);
// "{} tarihli sürüm. {}".
std::string surum_aciklamasi(std::uint64_t yapi, const std::string& durum);
// Bir denetim ya da indirme sürüyor mu (düğme yerine çark).
bool surum_mesgul(const GuncellemeDurumu& g, const std::optional<DenetimSonucu>& d);

}  // namespace kestrova::ana
