#include "tests/ortak/makine_kokleri.hpp"

#include <array>
#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/ortak/test_ortak.hpp"

extern char** environ;

namespace kestrova::test {

namespace {

using T = KokDegiskeni::Tur;

// Programın okuduğu makine çapındaki yerler. Yeni bir yer okuyan kod buraya da yazılır
// (IcermeDenetimi gibi bir yapı sınaması, programın okuduğu her değişkenin burada ya da
// bilinen davranış değişkenleri arasında olduğunu denetler).
constexpr std::array KOKLER{
    // Kurulu program (Program Files) ve makine klasörü (ProgramData: ürün klasörü, ortak klasör,
    // hizmet klasörü ve günlükleri, hizmet veritabanı, oturum tablosu).
    KokDegiskeni{"ProgramFiles", T::klasor, "pf"},
    KokDegiskeni{"ProgramData", T::klasor, "pd"},
    // Hizmetin hostu ile oturumların paylaştığı geçici klasör.
    KokDegiskeni{"PUBLIC", T::klasor, "genel"},
    // Ortak klasör öntanımlı olarak makine klasörüdür (ProgramData altında).
    KokDegiskeni{"KESTROVA_ORTAK", T::sil},
    // Kullanıcının klasörleri: Linux'ta LOCALAPPDATA yoktur, veri klasörü XDG_DATA_HOME'dadır.
    KokDegiskeni{"LOCALAPPDATA", T::sil},
    KokDegiskeni{"USERPROFILE", T::sil},
    // XDG klasörleri çoğu masaüstündeki gibi ev klasöründen türer (başka bir HOME veren sınama
    // onlarını da değiştirmiş olur); çalışma klasörü türemez.
    KokDegiskeni{"HOME", T::klasor, "ev"},
    KokDegiskeni{"XDG_DATA_HOME", T::sil},
    KokDegiskeni{"XDG_CONFIG_HOME", T::sil},
    KokDegiskeni{"XDG_CACHE_HOME", T::sil},
    KokDegiskeni{"XDG_STATE_HOME", T::sil},
    KokDegiskeni{"XDG_RUNTIME_DIR", T::klasor, "calisma"},
    KokDegiskeni{"TMPDIR", T::klasor, "tmp"},
    // Yerel kanalın klasörü (/run/kestrova), adlı olaylar, hizmet yöneticisi.
    KokDegiskeni{"KESTROVA_BORU_KLASORU", T::yol, "boru"},
    KokDegiskeni{"KESTROVA_OLAY_ONEKI", T::onek},
    KokDegiskeni{"KESTROVA_OLAY_KLASORU", T::yol, "olaylar"},
    KokDegiskeni{"KESTROVA_HIZMET_YONETICISI", T::program},
    // Açılışta başlatan systemd birimi (/etc/systemd/system, /run/systemd/system) ve masaüstü
    // menüsünün uygulamalar klasörü (kurulumun kısayolu).
    KokDegiskeni{"KESTROVA_SYSTEMD_KOKU", T::klasor, "systemd"},
    KokDegiskeni{"KESTROVA_UYGULAMALAR_KLASORU", T::yol, "uygulamalar"},
    // Oturum kullanıcısı yalnız sınamanın kendisi verirse vardır.
    KokDegiskeni{"KESTROVA_OTURUM_KULLANICISI", T::sil},
    // Sınama makinesinde oturum veriyolu yoktur: pencere sistemi (SDL) veriyoluna bağlanmayı hiç
    // denemez. Değişken yoksa libdbus veriyolunu X sunucusundan arar ve onu başlatmak için süreci
    // çatallayabilir (dbus-launch --autolaunch); o yolun ayırmaları da süreç sonunda bırakılmaz.
    KokDegiskeni{"DBUS_SESSION_BUS_ADDRESS", T::sabit, "disabled:"},
};

constexpr std::array<std::string_view, 10> SILINENLER{
    "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
    "SUDO_UID", "SUDO_GID", "SUDO_USER", "PKEXEC_UID", "XDG_SESSION_ID", "XCOMPOSECACHE",
};

// İlk kökten önceki geçici klasör: kökler hep onun altında açılır.
std::filesystem::path ilk_gecici_klasor() {
  static const std::filesystem::path yol = [] {
    std::error_code hk;
    auto p = std::filesystem::temp_directory_path(hk);
    return hk ? std::filesystem::path("/tmp") : p;
  }();
  return yol;
}

const MakineKokleri* kosan_kokler = nullptr;
std::atomic<unsigned> sayac{0};

void klasor_kur(const std::filesystem::path& p, mode_t kip) {
  std::filesystem::create_directories(p);
  ::chmod(p.c_str(), kip);
}

}  // namespace

std::span<const KokDegiskeni> kok_degiskenleri() { return KOKLER; }
std::span<const std::string_view> silinen_degiskenler() { return SILINENLER; }

void disaridan_gelenleri_sil(bool kestrova_ayarlari) {
  std::vector<std::string> silinecek(SILINENLER.begin(), SILINENLER.end());
  for (char** e = environ; kestrova_ayarlari && e && *e; ++e) {
    std::string_view s(*e);
    if (!s.starts_with("KESTROVA_")) continue;
    auto ad = std::string(s.substr(0, s.find('=')));
    // KESTROVA_TEST ile başlayanlar sınamaların kendi değişkenleridir (ör. ağ ad alanında
    // yeniden çalışan sınamanın işareti); programın okuduğu bir ayar değildir.
    if (!ad.starts_with("KESTROVA_TEST")) silinecek.push_back(std::move(ad));
  }
  for (const auto& ad : silinecek) ::unsetenv(ad.c_str());
}

MakineKokleri::MakineKokleri() {
  // Yerel soket yolları (108 bayt) sığsın diye kısa adlar.
  std::string sablon = (ilk_gecici_klasor() / "kst-XXXXXX").string();
  if (!::mkdtemp(sablon.data())) throw std::runtime_error("sınama kökü açılamadı");
  kok_ = sablon;
  // Kökten geçilebilir: sınamanın yarattığı yetkisiz hesap da makine klasörlerine ulaşır.
  ::chmod(kok_.c_str(), 0755);

  auto degistir = [this](const std::string& ad, std::optional<std::string> deger) {
    const char* e = std::getenv(ad.c_str());
    eski_.emplace_back(ad, e ? std::optional<std::string>(e) : std::nullopt);
    if (deger) {
      ::setenv(ad.c_str(), deger->c_str(), 1);
    } else {
      ::unsetenv(ad.c_str());
    }
  };

  const auto n = sayac.fetch_add(1);
  for (const auto& d : KOKLER) {
    const std::string ad(d.ad);
    switch (d.tur) {
      case T::klasor: {
        const auto p = kok_ / d.alt;
        // Geçici klasör herkesin (yetkisiz hesap da yazar), çalışma klasörü yalnız kullanıcının.
        klasor_kur(p, d.ad == "TMPDIR" ? 01777 : d.ad == "XDG_RUNTIME_DIR" ? 0700 : 0755);
        degistir(ad, p.string());
        break;
      }
      case T::yol:
        degistir(ad, (kok_ / d.alt).string());
        break;
      case T::sil:
        degistir(ad, std::nullopt);
        break;
      case T::onek:
        degistir(ad, "kst" + std::to_string(::getpid()) + "-" + std::to_string(n) + "-");
        break;
      case T::program:
        degistir(ad, program_yolu());
        break;
      case T::sabit:
        degistir(ad, std::string(d.alt));
        break;
    }
  }
  kosan_kokler = this;
}

MakineKokleri::~MakineKokleri() {
  if (kosan_kokler == this) kosan_kokler = nullptr;
  for (auto it = eski_.rbegin(); it != eski_.rend(); ++it) {
    if (it->second) {
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      ::unsetenv(it->first.c_str());
    }
  }
  std::error_code hk;
  std::filesystem::remove_all(kok_, hk);
}

std::filesystem::path MakineKokleri::program_dosyalari() const { return kok_ / "pf"; }
std::filesystem::path MakineKokleri::program_verisi() const { return kok_ / "pd"; }
std::filesystem::path MakineKokleri::ev() const { return kok_ / "ev"; }

const MakineKokleri* makine_kokleri() { return kosan_kokler; }

}  // namespace kestrova::test
