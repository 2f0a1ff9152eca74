/*
 * Turns the manager's error codes into user text, picks what follows when a service process dies,
 * and converts a service's configuration to and from its JSON text. Writing and reading both pass
 * through private record structs whose tables name the JSON keys, with the program path carried as
 * text. The functions keep nothing between calls: whoever watches the service passes in the
 * earlier failure count and times, and stores the count that comes back.
 */
#include "kestrova/hizmet/hizmet_yoneticisi.hpp"

#include <fmt/core.h>

#include "kestrova/kayitlar/json_tanim.hpp"

namespace kestrova {

namespace {

using json::alan;
constexpr auto G = json::Varlik::Gerekli;
constexpr auto V = json::Varlik::Varsayilanli;

// Dosyadaki biçim: yapılandırmanın alanları, yol metin olarak.
struct EylemKaydi {
  std::uint32_t tur = 0;
  std::uint32_t gecikme_ms = 0;
  static const json::KayitTanimi& json_tanimi() {
    static const json::KayitTanimi t("HataEylemi", {alan<&EylemKaydi::tur>("tur", G),
                                                    alan<&EylemKaydi::gecikme_ms>("gecikme_ms", G)});
    return t;
  }
};

// A configuration field lives in four places: here, in the table below, in
// hizmet_yapilandirmasi_yaz and in hizmet_yapilandirmasi_oku. If one is forgotten, the value is
// lost between saving and loading without an error.
struct YapilandirmaKaydi {
  std::string ad;
  std::string gorunen_ad;
  std::uint32_t tur = 0;
  std::uint32_t baslatma = 0;
  std::uint32_t hata_denetimi = 0;
  std::string program;
  std::vector<std::string> argumanlar;
  std::string hesap;
  std::vector<std::string> bagimliliklar;
  std::string aciklama;
  std::vector<EylemKaydi> hata_eylemleri;
  std::uint32_t sifirlama_sn = 0;
  static const json::KayitTanimi& json_tanimi() {
    static const json::KayitTanimi t(
        "HizmetYapilandirmasi",
        {alan<&YapilandirmaKaydi::ad>("ad", G), alan<&YapilandirmaKaydi::gorunen_ad>("gorunen_ad", V),
         alan<&YapilandirmaKaydi::tur>("tur", G), alan<&YapilandirmaKaydi::baslatma>("baslatma", G),
         alan<&YapilandirmaKaydi::hata_denetimi>("hata_denetimi", V),
         alan<&YapilandirmaKaydi::program>("program", G), alan<&YapilandirmaKaydi::argumanlar>("argumanlar", V),
         alan<&YapilandirmaKaydi::hesap>("hesap", V), alan<&YapilandirmaKaydi::bagimliliklar>("bagimliliklar", V),
         alan<&YapilandirmaKaydi::aciklama>("aciklama", V),
         alan<&YapilandirmaKaydi::hata_eylemleri>("hata_eylemleri", V),
         alan<&YapilandirmaKaydi::sifirlama_sn>("sifirlama_sn", V)});
    return t;
  }
};

}  // namespace

std::string yonetici_hata_metni(std::uint32_t kod) {
  switch (kod) {
    case HATA_ERISIM_ENGELLENDI: return "Erişim engellendi";
    case HATA_GERCEKLENMEDI: return "Bu işlev bu sistemde desteklenmiyor";
    case HATA_GECERSIZ_DENETIM: return "İstenen denetim bu hizmet için geçerli değil";
    case HATA_ZAMANINDA_YANIT_YOK: return "Hizmet, başlatma ya da denetim isteğine zamanında yanıt vermedi";
    case HATA_ZATEN_CALISIYOR: return "Hizmetin bir örneği zaten çalışıyor";
    case HATA_HIZMET_YOK: return "Belirtilen hizmet yüklü bir hizmet olarak yok";
    case HATA_CALISMIYOR: return "Hizmet başlatılmadı";
    case HATA_YONETICIYE_BAGLANAMADI: return "Hizmet işlemi hizmet denetleyicisine bağlanamadı";
    case HATA_SILINMEK_UZERE: return "Belirtilen hizmet silinmek üzere işaretlendi";
    case HATA_ZATEN_VAR: return "Belirtilen hizmet zaten var";
    default: return fmt::format("hizmet yöneticisi hatası {}", kod);
  }
}

Hata yonetici_hatasi(std::uint32_t kod) { return Hata(yonetici_hata_metni(kod)); }

// The gap runs from the previous failure to this one. With sifirlama_sn 60 and a count of 4, a
// failure 60 s after the last counts as 1, while one 59 s after counts as 5. With sifirlama_sn 0
// the count is not reset.
HataKarari hata_eylemi_sec(const HizmetYapilandirmasi& y, std::uint32_t onceki_sayi,
                           std::optional<std::chrono::steady_clock::time_point> son_hata,
                           std::chrono::steady_clock::time_point simdi) {
  std::uint32_t sayi = onceki_sayi;
  // Son hatadan bu yana sıfırlama süresi geçtiyse sayı baştan başlar.
  if (son_hata && y.sifirlama_sn != 0 && simdi - *son_hata >= std::chrono::seconds(y.sifirlama_sn)) sayi = 0;
  ++sayi;
  HataKarari k;
  k.sayi = sayi;
  // Must come before the index below: with no actions the minimum would be 0, and subtracting 1
  // would wrap the unsigned value round to a huge index.
  if (y.hata_eylemleri.empty()) return k;
  // With two actions, failure 1 gives index 0, failure 2 gives index 1, and failure 3 gives min(3,
  // 2) - 1 = 1 again.
  const std::size_t sira = std::min<std::size_t>(sayi, y.hata_eylemleri.size()) - 1;
  const HataEylemi& e = y.hata_eylemleri[sira];
  // An action of another type leaves yeniden_baslat empty, which the caller sees just as if no
  // action were configured.
  if (e.tur == EYLEM_YENIDEN_BASLAT) k.yeniden_baslat = std::chrono::milliseconds(e.gecikme_ms);
  return k;
}

std::string hizmet_yapilandirmasi_yaz(const HizmetYapilandirmasi& y) {
  YapilandirmaKaydi k;
  k.ad = y.ad;
  k.gorunen_ad = y.gorunen_ad;
  k.tur = y.tur;
  k.baslatma = y.baslatma;
  k.hata_denetimi = y.hata_denetimi;
  k.program = y.program.string();
  k.argumanlar = y.argumanlar;
  k.hesap = y.hesap;
  k.bagimliliklar = y.bagimliliklar;
  k.aciklama = y.aciklama;
  for (const auto& e : y.hata_eylemleri) k.hata_eylemleri.push_back({e.tur, e.gecikme_ms});
  k.sifirlama_sn = y.sifirlama_sn;
  return json::girintili_yaz(k);
}

Sonuc<HizmetYapilandirmasi> hizmet_yapilandirmasi_oku(std::string_view metin) {
  auto k = json::oku<YapilandirmaKaydi>(metin);
  if (!k) return std::move(k).hata();
  // Each field is overwritten from the record, so the defaults of HizmetYapilandirmasi do not
  // survive a read.
  HizmetYapilandirmasi y;
  y.ad = k->ad;
  y.gorunen_ad = k->gorunen_ad;
  y.tur = k->tur;
  y.baslatma = k->baslatma;
  y.hata_denetimi = k->hata_denetimi;
  y.program = k->program;
  y.argumanlar = k->argumanlar;
  y.hesap = k->hesap;
  y.bagimliliklar = k->bagimliliklar;
  y.aciklama = k->aciklama;
  for (const auto& e : k->hata_eylemleri) y.hata_eylemleri.push_back({e.tur, e.gecikme_ms});
  y.sifirlama_sn = k->sifirlama_sn;
  return y;
}

}  // namespace kestrova
