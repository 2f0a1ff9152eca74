/*
 * Builds a table of the sessions on seat0 by calling sd-login functions looked up at run time. The
 * session names are listed first and the front one is noted; then each user or greeter session is
 * filled in by separate queries. For a session with an X display, the path continues from its
 * leader process to that process's environment and the cookie file named there. A missing library
 * or a failed listing gives no table at all, while a failed query costs only that field or that
 * session.
 */
#include "kestrova/hizmet/logind.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include <fmt/core.h>

#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/hesap_linux.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

namespace kestrova::platform {

namespace {

// sd-login'in kullanılan işlevleri (sd-login.h'deki imzalar).
struct SdLogin {
  int (*seat_get_sessions)(const char*, char***, uid_t**, unsigned*) = nullptr;
  int (*seat_get_active)(const char*, char**, uid_t*) = nullptr;
  int (*session_get_state)(const char*, char**) = nullptr;
  int (*session_get_uid)(const char*, uid_t*) = nullptr;
  int (*session_get_class)(const char*, char**) = nullptr;
  int (*session_get_display)(const char*, char**) = nullptr;
  // The only pointer that can still be null in a table sd_login hands out, so test it before
  // calling.
  int (*session_get_leader)(const char*, pid_t*) = nullptr;  // systemd 254'ten önce yok
};

template <class F>
bool bul(void* l, F& islev, const char* ad) {
  // The cast takes its type from the field, and dlsym checks no types: name and field signature
  // must agree.
  islev = reinterpret_cast<F>(dlsym(l, ad));
  return islev != nullptr;
}

// Kitaplık süreç bitene dek açık kalır; yüklenemezse her seferinde yeniden denenmez.
const SdLogin* sd_login() {
  // A local static is initialised once even when several threads arrive together, and a failure is
  // kept too.
  static const std::optional<SdLogin> k = []() -> std::optional<SdLogin> {
    void* l = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!l) return std::nullopt;
    SdLogin s;
    bool hepsi = true;
    hepsi = bul(l, s.seat_get_sessions, "sd_seat_get_sessions") && hepsi;
    hepsi = bul(l, s.seat_get_active, "sd_seat_get_active") && hepsi;
    hepsi = bul(l, s.session_get_state, "sd_session_get_state") && hepsi;
    hepsi = bul(l, s.session_get_uid, "sd_session_get_uid") && hepsi;
    hepsi = bul(l, s.session_get_class, "sd_session_get_class") && hepsi;
    hepsi = bul(l, s.session_get_display, "sd_session_get_display") && hepsi;
    if (!hepsi)
      return std::nullopt;
    (void)bul(l, s.session_get_leader, "sd_session_get_leader");
    return s;
  }();
  return k ? &*k : nullptr;
}

// sd-login'in malloc ile verdiği metin.
std::optional<std::string> metin_al(int (*f)(const char*, char**), const char* oturum) {
  char* m = nullptr;
  if (f(oturum, &m) < 0 || m == nullptr) return std::nullopt;
  std::string s(m);
  std::free(m);
  return s;
}

// Önderin ortamındaki XAUTHORITY: sıradan bir dosya ve sahibi oturumun hesabı ya da kök.
std::optional<std::string> onder_yetki_cerezi(pid_t onder, uid_t hesap) {
  if (onder <= 0) return std::nullopt;
  auto blok = metin_dosyasi_oku(fmt::format("/proc/{}/environ", onder));
  if (!blok) return std::nullopt;
  auto yol = ortam_blogunda(*blok, "XAUTHORITY");
  // A relative path would be resolved against this process's working directory, not the leader's.
  if (!yol || yol->empty() || !yol->starts_with('/')) return std::nullopt;
  struct stat st {};
  if (::stat(yol->c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_uid != hesap && st.st_uid != 0))
    return std::nullopt;
  return yol;
}

// Oturumun önderi: sd_session_get_leader'la; o işlev yoksa (systemd 252) logind'in oturum durum
// dosyasındaki LEADER satırından (sd-login'in okuduğu dosya).
std::optional<pid_t> oturum_onderi(const SdLogin& sd, const char* oturum) {
  pid_t p = 0;
  if (sd.session_get_leader != nullptr) {
    if (sd.session_get_leader(oturum, &p) >= 0 && p > 0) return p;
    // When the function exists its failure is final; the state file below is read only when the
    // function is absent.
    return std::nullopt;
  }
  auto dosya = metin_dosyasi_oku(std::filesystem::path("/run/systemd/sessions") / oturum, 64 * 1024);
  if (!dosya) return std::nullopt;
  std::string_view m = *dosya;
  while (!m.empty()) {
    const auto son = m.find('\n');
    const std::string_view satir = m.substr(0, son);
    m = son == std::string_view::npos ? std::string_view() : m.substr(son + 1);
    if (satir.starts_with("LEADER=")) {
      auto k = u32_ayristir(satir.substr(7));
      // The upper bound keeps the cast to the signed pid_t positive.
      if (k && *k > 0 && *k <= 0x7fffffffu) return static_cast<pid_t>(*k);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

std::uint32_t logind_oturum_kimligi(std::string_view ad) {
  if (!ad.empty() && ad.front() != '+') {
    // Plain numbers keep the lower half of the range and hashes get the upper half, so the two
    // kinds cannot collide: "2" stays 2, while "c1" hashes to 0x8829dfd9. Larger numbers are
    // hashed as well.
    if (auto k = u32_ayristir(ad); k && *k != OTURUM_YOK && *k < 0x80000000u) return *k;
  }
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (unsigned char c : ad) h = (h ^ c) * 16777619u;
  h |= 0x80000000u;
  return h == OTURUM_YOK ? OTURUM_YOK - 1 : h;
}

std::optional<std::string> ortam_blogunda(std::string_view blok, std::string_view ad) {
  while (!blok.empty()) {
    const auto son = blok.find('\0');
    const std::string_view satir = blok.substr(0, son);
    blok = son == std::string_view::npos ? std::string_view() : blok.substr(son + 1);
    // The '=' must follow the name directly, so a search for DISPLAY does not stop at DISPLAY_X=1.
    // The size test comes first because it guards the index. "DISPLAY=" gives an empty string, not
    // nullopt.
    if (satir.size() > ad.size() && satir.starts_with(ad) && satir[ad.size()] == '=')
      return std::string(satir.substr(ad.size() + 1));
  }
  return std::nullopt;
}

std::optional<OturumTablosu> logind_oturum_tablosu() {
  const SdLogin* sd = sd_login();
  if (sd == nullptr) return std::nullopt;
  char** adlar = nullptr;
  const int n = sd->seat_get_sessions("seat0", &adlar, nullptr, nullptr);
  if (n < 0) return std::nullopt;
  OturumTablosu t;
  char* onde = nullptr;
  std::optional<std::string> onde_ad;
  if (sd->seat_get_active("seat0", &onde, nullptr) >= 0 && onde != nullptr) {
    onde_ad = onde;
    std::free(onde);
  }
  // Runs to the terminating null pointer; with no sessions the array itself may be null, and the
  // table comes back empty.
  for (int i = 0; adlar != nullptr && adlar[i] != nullptr; ++i) {
    const char* ad = adlar[i];
    const auto sinif = metin_al(sd->session_get_class, ad);
    uid_t hesap = 0;
    // Unwanted sessions skip this block rather than the loop pass, so their name is still freed
    // below.
    if (sinif && (*sinif == "user" || *sinif == "greeter") && sd->session_get_uid(ad, &hesap) >= 0) {
      OturumBilgisi o;
      o.kimlik = logind_oturum_kimligi(ad);
      o.etkin = metin_al(sd->session_get_state, ad) == std::optional<std::string>("active");
      if (*sinif == "user") {
        if (auto h = hesap_bul(hesap)) o.kullanici = h->ad;
        else o.kullanici = std::to_string(hesap);
      }
      o.ekran = metin_al(sd->session_get_display, ad);
      if (o.ekran && o.ekran->empty()) o.ekran.reset();
      if (o.ekran) {
        if (auto onder = oturum_onderi(*sd, ad)) o.yetki_cerezi = onder_yetki_cerezi(*onder, hesap);
      }
      if (onde_ad == ad) t.konsol = o.kimlik;
      // If two names yield the same identifier, the first entry stays.
      if (!t.bul(o.kimlik)) t.oturumlar.push_back(std::move(o));
    }
    std::free(adlar[i]);
  }
  std::free(adlar);
  return t;
}

}  // namespace kestrova::platform
