#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>
#include <sodium.h>

#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/hesap_linux.hpp"
#include "kestrova/kayitlar/klasorler_platform.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova::platform {

namespace {

// Süreç (bu iş parçacığı) kendi adına mı çalışıyor: o zaman ortamdaki HOME ve XDG_DATA_HOME
// ona aittir. Yükseltilmiş (pkexec/sudo) ya da kimliğe bürünmüş süreç başkası adına çalışır;
// onun ortamı o kullanıcının değildir.
bool kendi_adina() { return adina_calisilan_uid() == geteuid() && geteuid() == getuid(); }

// Adına çalışılan kullanıcının ev klasörü; bulunamazsa boş.
std::filesystem::path ev_klasoru() {
  if (!kendi_adina()) {
    if (auto h = hesap_bul(adina_calisilan_uid()); h && !h->ev.empty()) return h->ev;
    return {};
  }
  if (auto h = ortam_metni("HOME"); h && !h->empty()) return *h;
  // Ortam bozuksa hesabın kaydındaki ev klasörü.
  if (auto h = hesap_bul(geteuid()); h && !h->ev.empty()) return h->ev;
  return {};
}

}  // namespace

std::filesystem::path kullanici_veri_koku() {
  if (kendi_adina()) {
    if (auto x = ortam_metni("XDG_DATA_HOME"); x && !x->empty() && std::filesystem::path(*x).is_absolute()) return *x;
  }
  const auto ev = ev_klasoru();
  if (ev.empty()) return {};
  return ev / ".local" / "share";
}

std::filesystem::path kullanici_yapilandirma_koku() {
  if (kendi_adina()) {
    if (auto x = ortam_metni("XDG_CONFIG_HOME"); x && !x->empty() && std::filesystem::path(*x).is_absolute()) return *x;
  }
  const auto ev = ev_klasoru();
  if (ev.empty()) return {};
  return ev / ".config";
}

std::filesystem::path makine_koku() { return "/var/lib"; }

// Hizmetin hostu ile kullanıcıların oturumlarının paylaştığı geçici dosyalar (alınan dosyalar,
// pano resimleri): yeniden başlatmada korunan geçici dosyaların yeri.
std::filesystem::path genel_kok() { return "/var/tmp"; }

namespace {

// user-dirs.dirs satırındaki değer: "$HOME/…" ya da mutlak bir yol, tırnak içinde. Ev
// klasörünün kendisi (kapatılmış klasör) ve başka her biçim sayılmaz.
std::optional<std::filesystem::path> kullanici_klasoru_degeri(std::string_view deger, const std::filesystem::path& ev) {
  if (deger.size() < 2 || deger.front() != '"' || deger.back() != '"') return std::nullopt;
  deger = deger.substr(1, deger.size() - 2);
  if (deger.find('"') != std::string_view::npos || deger.find('\\') != std::string_view::npos) return std::nullopt;
  std::filesystem::path yol;
  if (deger.starts_with("$HOME/")) {
    if (ev.empty()) return std::nullopt;
    yol = ev / deger.substr(6);
  } else if (deger.starts_with('/')) {
    yol = std::filesystem::path(deger);
  } else {
    return std::nullopt;
  }
  yol = yol.lexically_normal();
  if (!yol.has_filename()) yol = yol.parent_path();  // sondaki '/'
  if (yol.empty() || (!ev.empty() && yol == ev.lexically_normal()) || yol == yol.root_path()) return std::nullopt;
  return yol;
}

}  // namespace

std::filesystem::path indirilenler_koku() {
  const auto ev = ev_klasoru();
  // Masaüstünün seçtiği klasör (Türkçe bir masaüstünde ~/İndirilenler): XDG yapılandırmasındaki
  // user-dirs.dirs'te XDG_DOWNLOAD_DIR.
  const std::filesystem::path yapilandirma = kullanici_yapilandirma_koku();
  if (!yapilandirma.empty()) {
    if (auto metin = metin_dosyasi_oku(yapilandirma / "user-dirs.dirs")) {
      // Kabuk dosyası gibi: son atama geçerlidir.
      std::optional<std::filesystem::path> bulunan;
      std::string_view kalan(*metin);
      while (!kalan.empty()) {
        const auto son = kalan.find('\n');
        std::string_view satir = kalan.substr(0, son);
        kalan = son == std::string_view::npos ? std::string_view{} : kalan.substr(son + 1);
        constexpr std::string_view ONEK = "XDG_DOWNLOAD_DIR=";
        while (!satir.empty() && (satir.front() == ' ' || satir.front() == '\t')) satir.remove_prefix(1);
        while (!satir.empty() && (satir.back() == ' ' || satir.back() == '\t' || satir.back() == '\r')) satir.remove_suffix(1);
        if (!satir.starts_with(ONEK)) continue;
        if (auto yol = kullanici_klasoru_degeri(satir.substr(ONEK.size()), ev)) bulunan = *yol;
      }
      if (bulunan) return *bulunan;
    }
  }
  if (!ev.empty()) return ev / "Downloads";
  std::error_code hk;
  return std::filesystem::temp_directory_path(hk) / "Downloads";
}

std::filesystem::path kullanici_gecici_klasoru() {
  // XDG_RUNTIME_DIR zaten yalnız bu kullanıcıya açıktır; yoksa paylaşılan geçici klasörde
  // kullanıcı numarasını taşıyan bir klasör.
  if (auto r = ortam_metni("XDG_RUNTIME_DIR"); r && !r->empty() && std::filesystem::path(*r).is_absolute())
    return std::filesystem::path(*r) / "Kestrova";
  std::error_code hk;
  auto tmp = std::filesystem::temp_directory_path(hk);
  if (hk) tmp = "/tmp";
  const auto paylasilan = tmp / fmt::format("Kestrova-{}", geteuid());
  // Paylaşılan klasörde o adı başka bir hesap önceden almışsa (klasör, bağ ya da dosya olarak) o
  // kullanılmaz; kullanıcının kendi önbellek klasöründeki özel bir klasör kullanılır (dosya alma ve
  // pano başkasının bir adıyla kapanmasın). Karar her süreçte aynıdır: yapışkan bitli geçici
  // klasörde kimse başkasının girdisini silemez, değiştiremez.
  struct stat st {};
  if (::lstat(paylasilan.c_str(), &st) != 0 || (S_ISDIR(st.st_mode) && st.st_uid == geteuid())) return paylasilan;
  std::filesystem::path onbellek;
  if (kendi_adina())
    if (auto x = ortam_metni("XDG_CACHE_HOME"); x && !x->empty() && std::filesystem::path(*x).is_absolute()) onbellek = *x;
  if (onbellek.empty()) {
    const auto ev = ev_klasoru();
    if (ev.empty()) return paylasilan;
    onbellek = ev / ".cache";
  }
  return onbellek / "Kestrova" / "gecici";
}

void klasor_yarat(const std::filesystem::path& klasor, unsigned kip) {
  if (klasor.empty()) return;
  struct stat st {};
  if (::stat(klasor.c_str(), &st) == 0) return;
  if (klasor.has_parent_path() && klasor.parent_path() != klasor) klasor_yarat(klasor.parent_path(), kip);
  // Kip, sürecin umask'ından bağımsız olarak tam istenendir (umask 000 ile herkese yazılabilir
  // bir klasör doğmaz, sıkı bir umask da paylaşılan klasörü kapatmaz).
  if (::mkdir(klasor.c_str(), static_cast<mode_t>(kip)) == 0) (void)::chmod(klasor.c_str(), static_cast<mode_t>(kip));
}

Bos denetli_klasor_hazirla(const std::filesystem::path& klasor, unsigned kip) {
  if (klasor.has_parent_path()) klasor_yarat(klasor.parent_path(), kip);
  const std::filesystem::path ata_yolu = klasor.has_parent_path() ? klasor.parent_path() : ".";
  const std::string ad = klasor.filename().string();
  const int ata = ::open(ata_yolu.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (ata < 0) return Hata(fmt::format("{}: {}", ata_yolu.string(), sistem_hata_metni(errno)));
  // Başka bir hesabın koyduğu şey (bağ, kırık bağ, dosya, kendi klasörü) hiç kullanılmaz, bağ
  // izlenmez. Üst klasör herkesin yazabildiği yapışkan bitli bir yerse (/var/tmp, /tmp) adı herkes
  // önce alabilir: bu süreç onu kenara alabiliyorsa (kök) kenara alınır ve ad yeniden kurulur, bir
  // hesap başkalarının klasörünü kapatamaz. Başka yerde (ör. bir kullanıcının ev klasöründe)
  // başkasının klasörüne dokunulmaz; alınamıyorsa ya da bağı bu sürecin hesabı koymuşsa klasör
  // kullanılmaz.
  struct stat ata_st {};
  const bool herkesin_yeri =
      ::fstat(ata, &ata_st) == 0 && (ata_st.st_mode & S_ISVTX) != 0 && (ata_st.st_mode & S_IWOTH) != 0;
  Bos sonuc;
  for (int deneme = 0;; ++deneme) {
    if (::mkdirat(ata, ad.c_str(), static_cast<mode_t>(kip)) != 0 && errno != EEXIST) {
      sonuc = Hata(fmt::format("{}: {}", klasor.string(), sistem_hata_metni(errno)));
      break;
    }
    const int fd = ::openat(ata, ad.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    std::string red;
    if (fd < 0) {
      const int e = errno;
      if (e != ELOOP && e != ENOTDIR) {
        sonuc = Hata(fmt::format("{}: {}", klasor.string(), sistem_hata_metni(e)));
        break;
      }
      red = fmt::format("{} bir klasör değil (bağ ya da dosya); kullanılmadı", klasor.string());
      if (::fstatat(ata, ad.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {  // o arada silindi
        if (deneme < 3) continue;
        sonuc = Hata(std::move(red));
        break;
      }
    } else {
      const bool okundu = ::fstat(fd, &st) == 0;
      if (okundu && st.st_uid == geteuid()) {
        if ((st.st_mode & 07777) != kip && ::fchmod(fd, static_cast<mode_t>(kip)) != 0)
          sonuc = Hata(fmt::format("{}: {}", klasor.string(), sistem_hata_metni(errno)));
        ::close(fd);
        break;
      }
      ::close(fd);
      if (!okundu) {
        sonuc = Hata(fmt::format("{}: {}", klasor.string(), sistem_hata_metni(errno)));
        break;
      }
      red = fmt::format("{} klasörü başka bir hesaba ait (kullanıcı {}); kullanılmadı", klasor.string(), st.st_uid);
    }
    const std::string kenar = fmt::format("{}.yabanci-{:08x}", ad, randombytes_random());
    if (!herkesin_yeri || st.st_uid == geteuid() || deneme == 3 ||
        (::syscall(SYS_renameat2, ata, ad.c_str(), ata, kenar.c_str(), RENAME_NOREPLACE) != 0 && errno != ENOENT)) {
      sonuc = Hata(std::move(red));
      break;
    }
  }
  ::close(ata);
  return sonuc;
}

}  // namespace kestrova::platform
