#include "tests/ortak/ortam_ortak.hpp"

#include <cstdlib>
#include <random>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrova::test {

OrtamDegiskeni::OrtamDegiskeni(std::string ad, std::optional<std::string> deger) : ad_(std::move(ad)) {
  if (const char* e = std::getenv(ad_.c_str())) eski_ = e;
  if (deger) {
    ::setenv(ad_.c_str(), deger->c_str(), 1);
  } else {
    ::unsetenv(ad_.c_str());
  }
}

OrtamDegiskeni::~OrtamDegiskeni() {
  if (eski_) {
    ::setenv(ad_.c_str(), eski_->c_str(), 1);
  } else {
    ::unsetenv(ad_.c_str());
  }
}

VeriOrtami::VeriOrtami()
    : yerel_("LOCALAPPDATA", (dizin_.yol() / "yerel").string()),
      ev_("HOME", (dizin_.yol() / "ev").string()),
      makine_("ProgramData", (dizin_.yol() / "makine").string()),
      sudo_("SUDO_UID", std::nullopt),
      pkexec_("PKEXEC_UID", std::nullopt) {}

namespace {

int komut(const std::string& k) {
  const int d = std::system(k.c_str());
  return WIFEXITED(d) ? WEXITSTATUS(d) : -1;
}

}  // namespace

GeciciKullanici::GeciciKullanici(const std::filesystem::path& ev_koku) {
  if (geteuid() != 0) return;
  std::random_device rd;
  ad_ = "ksts" + std::to_string(rd() % 100000000u);
  ev_ = ev_koku / ad_;
  // useradd, /etc/passwd kilidini başka bir test tutuyorsa kısa bir süre sonra yeniden denenir.
  for (int deneme = 0; deneme < 20 && !hazir_; ++deneme) {
    if (komut("useradd -M -N -s /bin/sh -d '" + ev_.string() + "' " + ad_ + " >/dev/null 2>&1") == 0) {
      hazir_ = true;
    } else {
      ::usleep(200000);
    }
  }
  if (!hazir_) return;
  struct passwd* pw = ::getpwnam(ad_.c_str());
  if (pw == nullptr) {
    hazir_ = false;
    return;
  }
  uid_ = pw->pw_uid;
  gid_ = pw->pw_gid;
  std::filesystem::create_directories(ev_);
  // Ev klasörünün üstleri de hesabın geçebileceği kipte olmalı.
  for (auto p = ev_.parent_path(); p != p.root_path() && !p.empty(); p = p.parent_path()) {
    std::filesystem::permissions(p, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
  }
  if (::chown(ev_.c_str(), uid_, gid_) != 0) hazir_ = false;
  ::chmod(ev_.c_str(), 0700);
}

GeciciKullanici::~GeciciKullanici() {
  // Hesap yaratıldıysa (kurulumu sonra bozulduysa da) silinir. Hesabın süren süreçleri (sınama
  // yarıda kaldıysa tepsisi, hostu) userdel'i reddettirir: önce onlar biter.
  if (uid_ == 0) return;
  for (int deneme = 0; deneme < 20; ++deneme) {
    (void)komut("pkill -KILL -U " + std::to_string(uid_) + " >/dev/null 2>&1");
    if (komut("userdel " + ad_ + " >/dev/null 2>&1") == 0) break;
    ::usleep(200000);
  }
}

std::optional<BaskaHesap> baska_hesap() {
  if (::geteuid() != 0) return std::nullopt;
  struct passwd* pw = ::getpwnam("nobody");
  if (pw == nullptr) return std::nullopt;
  return BaskaHesap{pw->pw_uid, pw->pw_gid};
}

namespace {

// `is`i çatallanmış bir süreçte verilen kimlikle (ek grupsuz) çalıştırır; kimlik alındıktan sonra
// `hazirla` çocuğun ortamını düzenler. Çıkış kodu is'in dönüşüdür (çökme 255, kimlik alınamazsa 254).
int kimlikle_surecte(uid_t uid, gid_t gid, const std::function<void()>& hazirla, const std::function<int()>& is) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(254);
    if (hazirla) hazirla();
    int kod = 255;
    try {
      kod = is();
    } catch (...) {
    }
    ::_exit(kod);
  }
  int durum = 0;
  while (::waitpid(pid, &durum, 0) < 0) {
  }
  return WIFEXITED(durum) ? WEXITSTATUS(durum) : 255;
}

}  // namespace

int baska_hesap_olarak(const BaskaHesap& h, const std::function<int()>& is) {
  return kimlikle_surecte(h.uid, h.gid, nullptr, is);
}

int kullanici_olarak_surecte(const GeciciKullanici& k, const std::function<int()>& is) {
  return kimlikle_surecte(k.uid(), k.gid(),
                          [&] {
                            ::setenv("HOME", k.ev().c_str(), 1);
                            // Kullanıcının klasörleri onun ev klasöründendir (sınamanın kökleri kök
                            // hesabınındır).
                            for (const char* ad :
                                 {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
                              ::unsetenv(ad);
                            ::unsetenv("SUDO_UID");
                            ::unsetenv("PKEXEC_UID");
                          },
                          is);
}

}  // namespace kestrova::test
