// Tepsi sürecinin penceresiz modeli: olaylar, karenin güncellemesi, menü ve ipucu metinleri,
// şerit ve onay isteminin kararları, şeridin yerleşimi ve sürüklenmesi, konum dosyası.
//
// Buradaki her şey saftır (ImGui, X11, kanal yok): kare döngüsü hostun aynasını bir
// `HostGoruntusu`ne okur, `tepsi_guncelle`yi çağırır ve dönen `KareKarari`nı uygular (istekleri
// gönderir, menüyü ve simgeyi tazeler, süreci bitirir). Zaman argümandır.
//
// Disk biçimi: veri klasöründe `serit-konum.txt`, şeridin çalışma alanının boş genişliğindeki
// yatay yeri: 0 sol kenar, 1 sağ kenar, noktadan sonra tam dört haneyle (ör. 0.5000). Okunamayan ya
// da sayı olmayan dosya 0,5 demektir; 0..1 dışı değerler kullanılırken kırpılır.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrova/arayuz/bildirim_simgesi.hpp"
#include "kestrova/arayuz/pencere.hpp"

namespace kestrova {

using TepsiSaati = std::chrono::steady_clock;
using TepsiZamani = TepsiSaati::time_point;

// Pencerenin her karede seçilen hali; bekleyen onay bağlı görüntüleyiciden önce gelir.
enum class SeritKipi : std::uint8_t { Bagli = 0, Onay = 1, Bos = 2 };

// Olay kuyruğunun türleri (sırası olay numaralarıdır: simge olayları 0–4, menü 5, …).
namespace tepsi_olaylari {
struct Menu {
  std::string kimlik;
};
struct Oturum {
  // Yoksa oturum bitti.
  std::optional<std::pair<std::string, std::uint32_t>> baglandi;
};
struct OnayIstegi {
  std::string ad;
  std::uint64_t kimlik = 0;
  std::uint32_t numara = 0;
};
struct OnayIptali {
  std::uint64_t kimlik = 0;
};
struct YeniSurum {
  std::string surum;
};
}  // namespace tepsi_olaylari

struct TepsiOlayi {
  using Menu = tepsi_olaylari::Menu;
  using Oturum = tepsi_olaylari::Oturum;
  using OnayIstegi = tepsi_olaylari::OnayIstegi;
  using OnayIptali = tepsi_olaylari::OnayIptali;
  using YeniSurum = tepsi_olaylari::YeniSurum;
  std::variant<SimgeOlayi, Menu, Oturum, OnayIstegi, OnayIptali, YeniSurum> deger;
};

// Tepsinin hosta gönderdikleri.
namespace tepsi_istekleri {
struct Kes {
  bool operator==(const Kes&) const = default;
};
struct TepsiKapat {
  bool operator==(const TepsiKapat&) const = default;
};
struct OnayYanit {
  std::uint64_t kimlik = 0;
  bool izin = false;
  bool operator==(const OnayYanit&) const = default;
};
}  // namespace tepsi_istekleri
using TepsiIstegi = std::variant<tepsi_istekleri::Kes, tepsi_istekleri::TepsiKapat, tepsi_istekleri::OnayYanit>;

// Aktarım ilerlemesinin bir yönü.
struct AktarimYonu {
  std::string ad;
  std::uint64_t biten = 0;
  std::uint64_t toplam = 0;
};

// Hostun aynasından bu karede okunanlar.
struct HostGoruntusu {
  std::uint32_t numara = 0;
  std::optional<std::pair<std::string, std::uint32_t>> bagli;
  AktarimYonu alinan;     // bu bilgisayara gelen
  AktarimYonu gonderilen;
  bool gonderici_var = true;  // kanalın istek göndereni var mı
  bool koptu = false;
};

struct BekleyenOnay {
  std::string ad;
  std::uint64_t kimlik = 0;
  TepsiZamani geldi;
};

// Pencerenin durumu (pencere iş parçacığının; kilit gerekmez).
struct TepsiDurumu {
  std::optional<BekleyenOnay> bekleyen_onay;
  std::optional<TepsiZamani> bagli_beri;
  std::optional<std::string> yeni_surum;
  bool kapat_ogesi_var = true;  // cihaz yönetimi ilkesi yoksa
  bool surukleniyor = false;
  int surukle_imlec_x = 0;
  float surukle_pencere_x = 0;
  float son_genislik = 0;
  std::optional<bool> son_nokta;
  std::optional<SeritKipi> son_kip;
  std::uint8_t gizleme_sayaci = 20;
};

// Menünün öğe kimlikleri.
inline constexpr std::string_view OGE_AC = "ac";
inline constexpr std::string_view OGE_NUMARA = "numara";
inline constexpr std::string_view OGE_KES = "kes";
inline constexpr std::string_view OGE_KAPAT = "kapat";

// Kurulurkenki menü: "Kestrova'yı aç", ayırıcı, "Numara" (devre dışı), "Bağlantıyı kes" (devre
// dışı) ve ilke yoksa ayırıcı ve "Kapat".
std::vector<MenuOgesi> ilk_menu(bool kapat_ogesi_var);

// Bir karenin sonucu.
struct KareKarari {
  std::vector<TepsiIstegi> istekler;
  int ana_pencere_ac = 0;
  bool odak_iste = false;
  // "Kapat": TepsiKapat gönderildi; 300 ms bekleyip 0 koduyla çık.
  bool kapatip_cik = false;
  // Kanal koptu: hemen 0 koduyla çık.
  bool cik = false;
  SeritKipi kip = SeritKipi::Bos;
  // Menü ve ipucu (her kare tazelenir).
  std::string ac_metni;
  std::string numara_metni;
  bool kes_etkin = false;
  std::string ipucu;
  // Simgenin noktası değiştiyse (ilk karede de) yeni değeri.
  std::optional<bool> nokta;
};

// Bir kare: kuyruğu boşaltır, onayın süresini, bağlı saatini, menüyü, simgeyi ve kipi belirler.
KareKarari tepsi_guncelle(TepsiDurumu& d, std::vector<TepsiOlayi> olaylar, const HostGoruntusu& host,
                          TepsiZamani simdi);

// Onay isteminin geri sayımı: 30 − geçen süre (yukarı yuvarlanmış tam saniye), en az 0.
int kalan_saniye(TepsiZamani geldi, TepsiZamani simdi);
std::string geri_sayim_metni(int kalan);

// Şeridin oturum saati: bir saatin altında "mm:ss", sonra "{} sa {} dk".
std::string oturum_suresi_metni(std::chrono::seconds sure);
// En çok 34 karakter; uzunsa ilk 17, "…" ve son 16 karakter.
std::string adi_kisalt(std::string_view ad);

// Şeritte gösterilecek aktarım: gelen (biten < toplam) önce, sonra giden; yoksa yok.
struct AktarimSatiri {
  std::string metin;  // "↓ ad  %42"
  std::uint32_t yuzde = 0;
};
std::optional<AktarimSatiri> aktarim_satiri(const HostGoruntusu& host);

// ---- Şeridin yerleşimi ----

inline constexpr float SERIT_YUKSEKLIGI = 46;
inline constexpr float SERIT_EN_AZ = 220;
inline constexpr PencereBoyutu ONAY_BOYUTU{520, 226};

// Metin ölçümü: (metin, boy, kalın mı) → genişlik ve yükseklik.
using MetinOlcer = std::function<std::pair<float, float>(std::string_view, float, bool)>;

struct SeritYerlesimi {
  float metin_x = 14;  // logo varsa 56
  float nokta_x = 0;   // noktanın merkezi
  float ad_x = 0;
  float saat_x = 0;
  std::optional<float> aktarim_x;  // hap solu
  float aktarim_genislik = 0;
  float kes_x = 0;  // kırmızı karenin solu (genişlik − 42)
  float istenen_genislik = SERIT_EN_AZ;
};
SeritYerlesimi serit_yerlesimi(float genislik, bool logo_var, std::string_view ad, std::string_view saat,
                               const std::optional<AktarimSatiri>& aktarim, const MetinOlcer& olcer);

// Karenin sonunda pencereye verilecek komutlar.
struct PencereKomutlari {
  bool gizle = false;
  bool goster = false;
  bool odaklan = false;
  std::optional<PencereBoyutu> boyut;
  std::optional<std::pair<float, float>> konum;
  std::optional<std::chrono::milliseconds> sonraki_kare;
};

// İki kare arasındaki en uzun süre. Şerit boşken (bağlantı, onay ve sürükleme yok) karelerin işi
// yalnız seyrek değişen menü metinleridir; pencereyi olaylar (oturum, onay, simge ve menü, kanalın
// kopması) zaten uyandırır: 5 s. Bağlıyken ya da onay beklerken (oturum saati, geri sayım) 500 ms.
std::chrono::milliseconds kare_araligi(const TepsiDurumu& d, SeritKipi kip);

// Kipin yerleşim ve görünürlük kuralları. `konum_orani` yalnız şerit yeniden yerleşirken okunur.
PencereKomutlari yerlesim_karari(TepsiDurumu& d, SeritKipi kip, float istenen_genislik,
                                 const std::optional<PencereDikdortgeni>& dis, const CalismaAlani& alan, float olcek,
                                 const std::function<float()>& konum_orani);

// Sürükleme: başlangıç, her adımda pencerenin x'i (nokta), bitişte yazılacak oran.
void surukleme_basla(TepsiDurumu& d, int imlec_x, const std::optional<PencereDikdortgeni>& dis);
float surukleme_konumu(const TepsiDurumu& d, int imlec_x, float olcek, const CalismaAlani& alan, float genislik);
std::optional<float> surukleme_bitti(TepsiDurumu& d, const std::optional<PencereDikdortgeni>& dis,
                                     const CalismaAlani& alan, float olcek);

// Konum dosyası.
std::filesystem::path serit_konum_yolu();
float konum_coz(std::string_view metin);  // okunamazsa 0,5
std::string konum_yaz(float oran);         // dört haneli
float serit_konumunu_oku();
void serit_konumunu_kaydet(float oran);   // hata yok sayılır

// ---- Simge ----

// 32 × 32 RGBA tepsi simgesi: logo PNG'si kutu süzgeciyle küçültülür (çözülemezse saydam); nokta
// istenirse (24,5, 24,5) merkezli 5,5 yarıçaplı #2F5BEA daire ve 7,5'e dek beyaz halka.
RgbaResim tepsi_simgesi_yap(bool nokta, std::span<const unsigned char> logo_png);
RgbaResim tepsi_simgesi_yap(bool nokta);  // gömülü uygulama simgesiyle

}  // namespace kestrova
