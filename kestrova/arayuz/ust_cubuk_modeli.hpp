// Üst çubuğun kararları: sekmelerin yerleşimi ve tıklanınca açılan sayfa, hostun durum rozeti,
// hesap düğmesinin baş harfleri ve ipucu. ImGui içermez; çizim ust_cubuk.hpp'dedir.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cekirdek/oturum/internet_durumu.hpp"
#include "kestrova/arayuz/bilesenler_modeli.hpp"
#include "kestrova/arayuz/tema.hpp"
#include "kestrova/arayuz/uygulama_turleri.hpp"

namespace kestrova::ana {

struct Uygulama;

inline constexpr float UST_CUBUK_YUKSEKLIGI = 58;
inline constexpr float UST_CUBUK_YAN_KENAR = 22;
inline constexpr std::array<const char*, 4> SEKMELER{"Bağlan", "Adres defteri", "Geçmiş", "Ayarlar"};

struct Dikdortgen {
  Nokta ust, alt;
  bool operator==(const Dikdortgen&) const = default;
};

// Sekme şeridi ve sekmeler: her sekme etiket genişliği + 30, şerit bunların toplamı + 6 genişlikte
// ve 36 yükseklikte, panel alanının ortasında; sekmeler 30 yükseklikte, şeridin 3 içinden başlayıp
// arasız.
struct SekmeYerlesimi {
  Dikdortgen serit;
  std::vector<Dikdortgen> sekmeler;
};
SekmeYerlesimi sekme_yerlesimi(std::span<const float> etiket_genislikleri, Nokta merkez);

// Bir sekmeye tıklanınca açılacak sayfa; etkin sekmede yok. "Adres defteri" son defter sayfasına
// (şubesiyle) döner.
std::optional<Sayfa> sekme_sayfasi(std::uint8_t sekme, const Sayfa& sayfa, const Sayfa& son_defter_sayfasi);

// Hostun durum rozeti; çizilecek bir şey yoksa yok.
struct DurumRozeti {
  std::string etiket;
  std::optional<RenkRgba> nokta;  // yoksa tek soluk etiket
  std::string ipucu;              // boşsa ipucu yok
  bool operator==(const DurumRozeti&) const = default;
};
struct RozetGirdisi {
  bool host_var = false;
  bool gelen_oturum = false;
  std::optional<InternetDurumu> internet;  // henüz bildirilmediyse yok
  bool yerel_ag = true;
  std::optional<std::string> host_hatasi;
};
std::optional<DurumRozeti> durum_rozeti(const RozetGirdisi& g, const Palet& p);

// Hesap düğmesinin gösterdiği hesap: kullanıcı kaydı (yoksa boş daire) ve firmanın kısa adı.
struct HesapOzeti {
  std::optional<Kullanici> kullanici;
  std::string firma;
};
// İlk iki sözcüğün ilk harfleri, düz Unicode büyük harfiyle ("ılgın şahin" → "IŞ").
std::string bas_harfler(std::string_view ad);
// "{ad} · {firma}"; kullanıcı kaydı yoksa boş.
std::string hesap_ipucu(const HesapOzeti& h);

// Çubuğun bir karede okuduğu her şey (`Uygulama`'dan `ust_cubuk_girdisi` kurar).
struct UstCubukGirdisi {
  Sayfa sayfa;
  Sayfa son_defter_sayfasi{Sayfa::Tur::TumBilgisayarlar, {}};
  RozetGirdisi rozet;
  std::optional<HesapOzeti> hesap;  // yoksa çıkış yapılmış
};
UstCubukGirdisi ust_cubuk_girdisi(const Uygulama& u);
// Cihaz kaydının hesap özeti: kaydın kullanıcısı (girişin yanıtı verdiyse). Kayıt firmanın kısa
// adını taşımaz; firma yerine firma kimliği durur.
std::optional<HesapOzeti> hesap_ozeti(const Uygulama& u);

}  // namespace kestrova::ana
