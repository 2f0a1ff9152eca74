// Adres defteri sayfasının çerçevesinin, kilit ekranlarının ve ayrıntı panelinin kararları
// (ImGui'siz): yan sütunun satırları ve sayıları, bu bilgisayarın kartı, ayrıntıların metinleri,
// kartlardan hangisinin gösterileceği ve düğmelerin etkinliği. Çizim defter_sayfasi.cpp,
// defter_ayrinti.cpp, defter_kasa.cpp ve defter_parcalari.cpp'dedir.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrova/arayuz/bilesenler_modeli.hpp"
#include "kestrova/arayuz/uygulama.hpp"

namespace kestrova::ana {

// Kartların şifre alanlarının metinleri `Uygulama::defter_metinleri`ndedir (başarılı bir defter
// sonucu üçünü de boşaltır).
std::string& kasa_sifresi_girisi(Uygulama& u);
std::string& kasa_sifresi_tekrari(Uygulama& u);
std::string& sube_sifresi_girisi(Uygulama& u);

// Bölüm başlığının yazımı: her "i" önce "İ" olur, sonra sıradan Unicode büyük harfi.
std::string turkce_buyuk(std::string_view metin);
// Kilit işaretinin kemeri: (px, cy) için 9 nokta, θ = (1 + k/8)·π.
std::vector<Nokta> kilit_kemeri(float px, float cy);

// ---- Yan sütun ----

struct GorunumSatiri {
  Sayfa sayfa;
  std::string baslik;
  std::string sayi;
  bool secili = false;
};
// "Tüm bilgisayarlar", "Sık kullanılanlar", "Çevrimiçi" (yalnız çevrimiçi durumu 1 sayılır).
std::array<GorunumSatiri, 3> gorunum_satirlari(const Uygulama& u, const DefterGorunumu& g);

struct KendiSatiri {
  std::uint32_t numara = 0;
  std::string ad;
  std::string baslik;  // "{} (bu)" ya da ad
  std::string sayi;    // "{} kişi" ya da boş
  std::string ipucu;
  bool cevrimici = false;
  bool bu = false;
};
// "Bilgisayarlarım": liste var, paylaşabilir ve `kendi` boş değilse; yoksa boş.
std::vector<KendiSatiri> kendi_satirlari(const Uygulama& u);

struct PaylasilanSatiri {
  std::uint32_t numara = 0;
  std::string ad;
  std::string alt;  // "{} paylaştı"
  std::string ipucu;
  bool cevrimici = false;
  bool izleme = false;  // "izleme" hapı
};
// "Benimle paylaşılanlar": liste var ve `paylasilanlar` boş değilse (paylaşabilirlikten bağımsız).
std::vector<PaylasilanSatiri> paylasilan_satirlari(const Uygulama& u);

struct SubeSatiri {
  std::optional<std::string> id;  // yoksa "Şubesiz" satırı
  std::string baslik;
  std::string sayi;
  std::optional<bool> cevrimici_var;  // nokta: yok (kilitli), yeşil ya da gri
  bool kilit = false;
  bool secili = false;
  Sayfa sayfa;
};
struct SubeListesi {
  std::vector<SubeSatiri> satirlar;  // şubeler görünümün sırasıyla, sonra varsa "Şubesiz"
  bool sube_yok = false;             // boş ipucu
};
SubeListesi sube_listesi_modeli(const Uygulama& u, const DefterGorunumu& g);

// Bu bilgisayarın kartı.
struct BuBilgisayar {
  std::string numara;                 // üçerli gruplar ya da "— — —"
  std::optional<std::string> sifre;   // hosta bağlıyken tek kullanımlık şifre
  std::string kopya_metni;            // "ID: …" (ve "Şifre: …")
};
BuBilgisayar bu_bilgisayar(const Uygulama& u);

// Kopyalama işaretinin anahtarı bu ve 1,5 saniyeden yeni mi.
bool kopyalandi_mi(const Uygulama& u, std::string_view anahtar, std::chrono::steady_clock::time_point simdi);
inline constexpr std::string_view ADRES_KOPYA_ANAHTARI = "adres";

// ---- Ayrıntılar ----

enum class DurumRengi : std::uint8_t { Vurgu, Basari, Pasif };
struct KayitDurumu {
  std::string metin;
  DurumRengi renk = DurumRengi::Pasif;
};
KayitDurumu kayit_durumu(KayitTuru tur, std::uint8_t cevrimici);
RenkRgba durum_rengi(const Palet& p, DurumRengi r);

// Etiket adının rengi `defter_listesi_modeli`'ndeki `etiket_rengi_bul`dadır.

// Not kartının renkleri (açık ve koyu görünümde sabit) ve bu bilgisayarın kartının dolgusu.
struct NotRenkleri {
  RenkRgba kenar, dolgu, baslik;
};
NotRenkleri not_renkleri(const Palet& p);
RenkRgba bu_bilgisayar_dolgusu(const Palet& p);

struct DetaySatiri {
  std::string etiket;
  std::string deger;  // "Etiketler"de boş: çipler çizilir
};
struct KayitDetayi {
  KayitDurumu durum;
  std::uint8_t cevrimici = 2;
  std::string ad;
  std::string alt;  // "{şube} · {tür}"
  std::vector<DetaySatiri> satirlar;
  std::vector<std::uint64_t> son_zamanlar;  // en çok dört, listenin sırasıyla
  std::optional<std::string> not_;          // boşluktan başka bir şey varsa, kırpılmadan
};
KayitDetayi kayit_detayi(const Uygulama& u, const DefterGorunumu& g, const KayitGorunumu& k);
// Seçili kayıt görünümde varsa o (bütün kayıtlar arasında).
const KayitGorunumu* secili_kayit_bul(const Uygulama& u, const DefterGorunumu& g);

// ---- Kilit ekranları ----

enum class KasaEkrani : std::uint8_t { Giris, Yukleniyor, Yuklenemedi, Kurulum, Kilit };
KasaEkrani kasa_ekrani(const Uygulama& u);
// "Kur": şifre en az 10 Unicode karakteri, tekrar bayt bayt eşit, iş yok.
bool kur_etkin(std::string_view sifre, std::string_view tekrar, bool is_suruyor);
// Kasanın "Aç"ı: alan boş değil ve iş yok.
bool kasa_ac_etkin(std::string_view sifre, bool is_suruyor);

// "+ Bilgisayar": boş kayıt penceresi; şube sayfasında o şube seçili.
pencereler::Kayit yeni_kayit_penceresi(const Sayfa& sayfa);

}  // namespace kestrova::ana
