#include "tests/ortak/ortam_ortak.hpp"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/ortak/program_ortak.hpp"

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

constexpr const char* HESAP_ONEKI = "ksts";
constexpr const char* HESAP_ACIKLAMASI = "kestrova-sinama";

// Sürecin başlangıç anı (/proc/<pid>/stat'ın 22. alanı); süreç yoksa boş. Numara ile birlikte bir
// süreci tek başına belirler (numara yeniden kullanılsa da).
std::string baslangic_ani(const std::string& pid) {
  std::ifstream f("/proc/" + pid + "/stat");
  std::string satir;
  if (!std::getline(f, satir)) return {};
  const auto kapanis = satir.rfind(')');
  if (kapanis == std::string::npos) return {};
  std::istringstream alanlar(satir.substr(kapanis + 2));
  std::string alan;
  for (int i = 3; i <= 22 && (alanlar >> alan); ++i) {
    if (i == 22) return alan;
  }
  return {};
}

void hesabi_sil(uid_t uid, const std::string& ad) {
  // Hesabın süren süreçleri (sınama yarıda kaldıysa tepsisi, hostu) userdel'i reddettirir: önce
  // onlar biter.
  (void)bekle(
      [&] {
        (void)komut("pkill -KILL -U " + std::to_string(uid) + " >/dev/null 2>&1");
        return komut("userdel " + ad + " >/dev/null 2>&1") == 0;
      },
      std::chrono::seconds(20));
}

// Yaratanı artık çalışmayan sınama hesapları: yaratan süreç yıkıcısına varamadan bittiyse (exit(),
// sinyal, çökme) hesap makinede kalırdı. Açıklama alanı "kestrova-sinama <pid> <başlangıç>"
// olmayan hesaplara dokunulmaz.
void artakalan_hesaplari_sil() {
  std::vector<std::pair<uid_t, std::string>> silinecek;
  std::ifstream f("/etc/passwd");
  for (std::string satir; std::getline(f, satir);) {
    std::vector<std::string> a;
    std::istringstream s(satir);
    for (std::string alan; std::getline(s, alan, ':');) a.push_back(alan);
    if (a.size() < 5 || a[0].rfind(HESAP_ONEKI, 0) != 0) continue;
    std::istringstream aciklama(a[4]);
    std::string isaret, pid, an;
    if (!(aciklama >> isaret >> pid >> an) || isaret != HESAP_ACIKLAMASI) continue;
    if (baslangic_ani(pid) == an) continue;
    silinecek.emplace_back(static_cast<uid_t>(std::stoul(a[2])), a[0]);
  }
  for (const auto& [uid, ad] : silinecek) hesabi_sil(uid, ad);
}

}  // namespace

GeciciKullanici::GeciciKullanici(const std::filesystem::path& ev_koku) {
  if (geteuid() != 0) return;
  artakalan_hesaplari_sil();
  std::random_device rd;
  ad_ = HESAP_ONEKI + std::to_string(rd() % 100000000u);
  ev_ = ev_koku / ad_;
  const std::string ben = std::to_string(::getpid());
  const std::string aciklama = std::string(HESAP_ACIKLAMASI) + " " + ben + " " + baslangic_ani(ben);
  // useradd, /etc/passwd kilidini başka bir test tutuyorsa kısa bir süre sonra yeniden denenir;
  // useradd yoksa (kabuğun 127'si) beklenmez.
  int durum = -1;
  (void)bekle(
      [&] {
        durum = komut("useradd -M -N -s /bin/sh -c '" + aciklama + "' -d '" + ev_.string() + "' " + ad_ +
                      " >/dev/null 2>&1");
        return durum == 0 || durum == 127;
      },
      std::chrono::seconds(20));
  hazir_ = durum == 0;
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
  // Hesap yaratıldıysa (kurulumu sonra bozulduysa da) silinir.
  if (uid_ != 0) hesabi_sil(uid_, ad_);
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
