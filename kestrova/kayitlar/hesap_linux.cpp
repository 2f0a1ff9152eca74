/*
 * Looks up Linux accounts in the passwd and group databases, works out on whose behalf a root
 * process runs, and switches the calling thread's filesystem identity for the lifetime of an
 * object. Both lookups end in kayittan, which copies the strings out before the lookup buffer goes
 * away. The text lookup and the reading of PKEXEC_UID and SUDO_UID share one strict decimal
 * parser.
 */
#include "kestrova/kayitlar/hesap_linux.hpp"

#include <charconv>
#include <cstdlib>

#include <grp.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kestrova::platform {

namespace {

std::optional<Hesap> kayittan(const struct passwd* pw) {
  if (pw == nullptr) return std::nullopt;
  Hesap h;
  h.uid = pw->pw_uid;
  h.gid = pw->pw_gid;
  h.ad = pw->pw_name ? pw->pw_name : "";
  h.ev = pw->pw_dir ? pw->pw_dir : "/";
  h.kabuk = pw->pw_shell ? pw->pw_shell : "/bin/sh";
  return h;
}

std::optional<uid_t> ondalik_uid(std::string_view s) {
  if (s.empty()) return std::nullopt;
  unsigned long long d = 0;
  auto [p, hata] = std::from_chars(s.data(), s.data() + s.size(), d);
  // 4294967295 is refused because (uid_t)-1 means no user, so 4294967294 is the largest accepted
  // number; a trailing character, as in 12a, also fails.
  if (hata != std::errc() || p != s.data() + s.size() || d > 0xFFFFFFFEull) return std::nullopt;
  return static_cast<uid_t>(d);
}

}  // namespace

std::optional<Hesap> hesap_bul(uid_t uid) {
  struct passwd pw {};
  struct passwd* sonuc = nullptr;
  std::vector<char> tampon(16384);
  if (getpwuid_r(uid, &pw, tampon.data(), tampon.size(), &sonuc) != 0) return std::nullopt;
  return kayittan(sonuc);
}

std::optional<Hesap> hesap_bul(std::string_view ad_ya_da_numara) {
  if (auto n = ondalik_uid(ad_ya_da_numara)) return hesap_bul(*n);
  struct passwd pw {};
  struct passwd* sonuc = nullptr;
  std::vector<char> tampon(16384);
  const std::string ad(ad_ya_da_numara);
  if (getpwnam_r(ad.c_str(), &pw, tampon.data(), tampon.size(), &sonuc) != 0) return std::nullopt;
  return kayittan(sonuc);
}

std::vector<gid_t> hesap_gruplari(const Hesap& h) {
  int n = 64;
  std::vector<gid_t> gruplar(static_cast<std::size_t>(n));
  // On a short array getgrouplist returns -1 and writes the needed count to n, so the second call
  // gets a fitting array.
  if (getgrouplist(h.ad.c_str(), h.gid, gruplar.data(), &n) < 0) {
    if (n <= 0 || n > 65536) return {h.gid};
    gruplar.resize(static_cast<std::size_t>(n));
    if (getgrouplist(h.ad.c_str(), h.gid, gruplar.data(), &n) < 0) return {h.gid};
  }
  gruplar.resize(static_cast<std::size_t>(n));
  return gruplar;
}

uid_t adina_calisilan_uid() {
  const uid_t etkin = geteuid();
  if (etkin != 0) return etkin;
  for (const char* ad : {"PKEXEC_UID", "SUDO_UID"}) {
    const char* d = std::getenv(ad);
    if (d == nullptr) continue;
    // Zero, malformed text or a number without an account moves on to the next variable.
    if (auto u = ondalik_uid(d); u && *u != 0 && hesap_bul(*u)) return *u;
  }
  return etkin;
}

DosyaKimligi::DosyaKimligi(uid_t uid, gid_t gid) {
  if (geteuid() != 0) return;
  // setfsuid/setfsgid çağrıları yalnız çağıran iş parçacığını değiştirir.
  eski_gid_ = static_cast<gid_t>(syscall(SYS_setfsgid, gid));
  eski_uid_ = static_cast<uid_t>(syscall(SYS_setfsuid, uid));
  degisti_ = true;
}

DosyaKimligi::~DosyaKimligi() {
  if (!degisti_) return;
  syscall(SYS_setfsuid, eski_uid_);
  syscall(SYS_setfsgid, eski_gid_);
}

}  // namespace kestrova::platform
