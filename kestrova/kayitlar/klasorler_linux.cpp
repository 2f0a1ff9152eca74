#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/hesap_linux.hpp"
#include "kestrova/kayitlar/klasorler_platform.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova::platform {

namespace {

std::filesystem::path ev_klasoru() {
  // Yükseltilmiş (pkexec/sudo) süreç onu isteyen kullanıcı adına çalışır: o kullanıcının veri
  // klasörü (HOME kökünkidir).
  if (const uid_t u = adina_calisilan_uid(); u != geteuid()) {
    if (auto h = hesap_bul(u); h && !h->ev.empty()) return h->ev;
  }
  if (auto h = ortam_metni("HOME"); h && !h->empty()) return *h;
  // Ortam bozuksa hesabın kaydındaki ev klasörü.
  struct passwd pw {};
  struct passwd* sonuc = nullptr;
  char tampon[4096];
  if (getpwuid_r(geteuid(), &pw, tampon, sizeof tampon, &sonuc) == 0 && sonuc && pw.pw_dir)
    return pw.pw_dir;
  return "/";
}

}  // namespace

std::filesystem::path kullanici_veri_koku() {
  if (auto x = ortam_metni("XDG_DATA_HOME");
      x && !x->empty() && std::filesystem::path(*x).is_absolute() && adina_calisilan_uid() == geteuid())
    return *x;
  return ev_klasoru() / ".local" / "share";
}

std::filesystem::path makine_koku() { return "/var/lib"; }

std::filesystem::path genel_kok() { return "/srv"; }

std::filesystem::path kullanici_gecici_klasoru() {
  // XDG_RUNTIME_DIR zaten yalnız bu kullanıcıya açıktır; yoksa paylaşılan geçici klasörde
  // kullanıcı numarasını taşıyan bir klasör.
  if (auto r = ortam_metni("XDG_RUNTIME_DIR"); r && !r->empty() && std::filesystem::path(*r).is_absolute())
    return std::filesystem::path(*r) / "Kestrova";
  std::error_code hk;
  auto tmp = std::filesystem::temp_directory_path(hk);
  if (hk) tmp = "/tmp";
  return tmp / fmt::format("Kestrova-{}", geteuid());
}

void klasor_yarat(const std::filesystem::path& klasor, unsigned kip) {
  if (klasor.empty()) return;
  struct stat st {};
  if (::stat(klasor.c_str(), &st) == 0) return;
  if (klasor.has_parent_path() && klasor.parent_path() != klasor) klasor_yarat(klasor.parent_path(), kip);
  (void)::mkdir(klasor.c_str(), static_cast<mode_t>(kip));
}

Bos ozel_klasor_denetle(const std::filesystem::path& klasor) {
  if (klasor.has_parent_path()) klasor_yarat(klasor.parent_path(), 0700);
  if (::mkdir(klasor.c_str(), 0700) != 0 && errno != EEXIST)
    return Hata(fmt::format("{}: {}", klasor.string(), sistem_hata_metni(errno)));
  // Bağlantı izlenmez: başkasının koyduğu bir sembolik bağ da reddedilir.
  const int fd = ::open(klasor.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Hata(fmt::format("{}: {}", klasor.string(), sistem_hata_metni(errno)));
  struct stat st {};
  Bos sonuc;
  if (::fstat(fd, &st) != 0) {
    sonuc = Hata(fmt::format("{}: {}", klasor.string(), sistem_hata_metni(errno)));
  } else if (st.st_uid != geteuid()) {
    sonuc = Hata(fmt::format("{}: klasör başka bir hesaba ait", klasor.string()));
  } else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
    sonuc = Hata(fmt::format("{}: {}", klasor.string(), sistem_hata_metni(errno)));
  }
  ::close(fd);
  return sonuc;
}

}  // namespace kestrova::platform
