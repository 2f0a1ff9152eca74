/*
 * Reads process facts from /proc: descriptor tables, parents, states, command lines and the owners
 * of a UDP port. The lookups build on two helpers, one that reads a whole /proc file and one that
 * lists the numeric directories. Processes may end at any point between listing and reading, so an
 * unreadable entry counts as empty or is skipped and is not an error. Finding port owners joins
 * the kernel's socket tables with each process's descriptors and looks again while a freshly
 * forked child still holds copies.
 */
#include "tests/ortak/surec_tanimlayicilari.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace kestrova::test {

namespace {

// The empty check is needed because find_first_not_of also returns npos for an empty string.
bool sayi_mi(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// /proc altındaki bir dosyanın içeriği; süreç okunurken biterse okunabilen kadarı (çekirdek ESRCH
// verir: akış kitaplığı bunu istisnayla bildirirdi).
std::string dosya(const std::filesystem::path& yol) {
  std::string s;
  const int fd = ::open(yol.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return s;
  char tampon[4096];
  for (;;) {
    const ssize_t n = ::read(fd, tampon, sizeof tampon);
    // An interrupted read is retried; end of file and other errors both end the loop with what was
    // read so far.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    s.append(tampon, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return s;
}

std::vector<pid_t> surecler() {
  std::vector<pid_t> v;
  std::error_code hk;
  // With the error code, a directory that cannot be opened gives an empty loop instead of an
  // exception.
  for (const auto& g : std::filesystem::directory_iterator("/proc", hk)) {
    const std::string ad = g.path().filename().string();
    if (sayi_mi(ad)) v.push_back(static_cast<pid_t>(std::stol(ad)));
  }
  return v;
}

}  // namespace

std::map<int, std::string> tanimlayicilar(pid_t pid) {
  std::map<int, std::string> m;
  std::error_code hk;
  const std::filesystem::path klasor = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& g : std::filesystem::directory_iterator(klasor, hk)) {
    const std::string ad = g.path().filename().string();
    if (!sayi_mi(ad)) continue;
    std::error_code e;
    const auto hedef = std::filesystem::read_symlink(g.path(), e);
    // A descriptor closed between the listing and this read has no link any more and is left out.
    if (!e) m[std::stoi(ad)] = hedef.string();
  }
  return m;
}

std::vector<std::string> paylasilan_nesneler(const std::map<int, std::string>& ust,
                                             const std::map<int, std::string>& cocuk, const std::set<int>& izinli) {
  // Objects are compared by target text, not by descriptor number: parent 7 and child 4 both
  // pointing to socket:[123] yield "4 → socket:[123]".
  std::set<std::string> ustunkiler;
  for (const auto& [fd, h] : ust) ustunkiler.insert(h);
  std::vector<std::string> v;
  for (const auto& [fd, h] : cocuk) {
    if (izinli.count(fd)) continue;
    if (!h.starts_with("socket:") && !h.starts_with("pipe:")) continue;
    if (ustunkiler.count(h)) v.push_back(std::to_string(fd) + " → " + h);
  }
  return v;
}

pid_t ust_sureci(pid_t pid) {
  const std::string stat = dosya("/proc/" + std::to_string(pid) + "/stat");
  // The program name sits in parentheses and may itself contain spaces or ')', so fields are
  // counted from the last one: in "12 (a) b) S 7" the scan starts at " S 7" and gives state S,
  // parent 7.
  const auto kapa = stat.rfind(')');
  if (kapa == std::string::npos) return 0;
  char durum = 0;
  int ust = 0;
  if (std::sscanf(stat.c_str() + kapa + 1, " %c %d", &durum, &ust) != 2) return 0;
  return static_cast<pid_t>(ust);
}

bool surec_kapandi(pid_t pid) {
  const std::string stat = dosya("/proc/" + std::to_string(pid) + "/stat");
  const auto kapa = stat.rfind(')');
  // An empty or missing stat file means the process is already gone, which counts as closed.
  if (kapa == std::string::npos) return true;
  char durum = 0;
  if (std::sscanf(stat.c_str() + kapa + 1, " %c", &durum) != 1) return true;
  return durum == 'Z' || durum == 'X';
}

std::optional<pid_t> cocuk_sureci(pid_t ust, const std::string& ad) {
  for (pid_t p : surecler()) {
    if (ust_sureci(p) != ust) continue;
    // The kernel cuts comm to 15 characters and ends it with a newline, so a longer `ad` finds
    // nothing.
    std::string c = dosya("/proc/" + std::to_string(p) + "/comm");
    while (!c.empty() && c.back() == '\n') c.pop_back();
    if (c == ad) return p;
  }
  return std::nullopt;
}

namespace {

// Kapının bir sahibi ve soketi tuttuğu tanımlayıcılar.
struct KapiSahibi {
  pid_t pid;
  std::vector<int> fdler;
};

// Tanımlayıcı exec'te kapanacak mı (/proc/<pid>/fdinfo/<fd>'nin "flags:" satırında O_CLOEXEC).
// Tanımlayıcı okunurken kapandıysa (exec onu tam o an kapattı) da geçicidir.
bool execte_kapanir(pid_t pid, int fd) {
  std::istringstream s(dosya("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd)));
  std::string ad;
  while (s >> ad) {
    if (ad != "flags:") continue;
    unsigned long bayraklar = 0;
    // The kernel prints the flags in octal; read as decimal, the mask below would test the wrong
    // bits.
    s >> std::oct >> bayraklar;
    return (bayraklar & O_CLOEXEC) != 0;
  }
  return true;
}

// Sahip, sahiplerden birinin exec'ini bitirmemiş çocuğu mu: üst süreci sahiplerdendir ve soketi
// yalnız exec'te kapanacak tanımlayıcılarda tutar (çatallanmayla exec'in sonu arası; exec'i biten
// süreçte exec'te kapanan devralınmış tanımlayıcı kalmaz).
bool exec_bitmemis_cocuk(const KapiSahibi& c, const std::vector<KapiSahibi>& sahipler) {
  const pid_t ust = ust_sureci(c.pid);
  if (std::none_of(sahipler.begin(), sahipler.end(), [&](const KapiSahibi& s) { return s.pid == ust; })) return false;
  // A single descriptor that survives exec is enough to make the process a lasting owner.
  return std::all_of(c.fdler.begin(), c.fdler.end(), [&](int fd) { return execte_kapanir(c.pid, fd); });
}

// Takes one snapshot in two steps: collect the inodes of sockets bound to the port, then find the
// processes whose descriptors point to them.
std::vector<KapiSahibi> kapinin_o_anki_sahipleri(std::uint16_t kapi) {
  // Kapıya bağlı soketlerin düğüm numaraları.
  std::set<std::string> dugumler;
  for (const char* tablo : {"/proc/net/udp", "/proc/net/udp6"}) {
    std::istringstream s(dosya(tablo));
    std::string satir;
    // The first line is the column header.
    std::getline(s, satir);
    while (std::getline(s, satir)) {
      std::istringstream a(satir);
      std::string sira, yerel, uzak, hal, kuyruk, zaman, yeniden, uid, zaman_asimi, dugum;
      // The inode is the tenth column; the ones before it are read only to reach it.
      if (!(a >> sira >> yerel >> uzak >> hal >> kuyruk >> zaman >> yeniden >> uid >> zaman_asimi >> dugum)) continue;
      const auto iki = yerel.rfind(':');
      if (iki == std::string::npos) continue;
      // The port is hexadecimal after the last colon, so 0100007F:1B9E is port 7070. The inode is
      // stored in the form the fd links use, so the two can be compared as text.
      if (std::stoul(yerel.substr(iki + 1), nullptr, 16) == kapi) dugumler.insert("socket:[" + dugum + "]");
    }
  }
  std::vector<KapiSahibi> v;
  // With no bound socket, the costly walk over all processes is skipped.
  if (dugumler.empty()) return v;
  for (pid_t p : surecler()) {
    KapiSahibi k{p, {}};
    for (const auto& [fd, h] : tanimlayicilar(p))
      if (dugumler.count(h)) k.fdler.push_back(fd);
    if (!k.fdler.empty()) v.push_back(std::move(k));
  }
  return v;
}

}  // namespace

std::vector<pid_t> udp_kapisi_sahipleri(std::uint16_t kapi, std::chrono::milliseconds sinir) {
  const auto son = std::chrono::steady_clock::now() + sinir;
  while (true) {
    const auto sahipler = kapinin_o_anki_sahipleri(kapi);
    const bool gecici_var = std::any_of(sahipler.begin(), sahipler.end(),
                                        [&](const KapiSahibi& c) { return exec_bitmemis_cocuk(c, sahipler); });
    // The snapshot is taken before the clock is checked, so even a zero limit gives one full look.
    // Past the limit, the last snapshot is returned with its transient children included.
    if (!gecici_var || std::chrono::steady_clock::now() > son) {
      std::vector<pid_t> v;
      for (const auto& c : sahipler) v.push_back(c.pid);
      std::sort(v.begin(), v.end());
      return v;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

namespace {

// NUL ile ayrılmış /proc dosyasının parçaları (cmdline, environ).
std::vector<std::string> nul_parcalari(const std::string& m) {
  std::vector<std::string> s;
  // A NUL ends each part, so "a\0b\0" gives two parts and no empty third, while an empty argument
  // in the middle is kept.
  for (std::size_t b = 0; b < m.size();) {
    const auto e = m.find('\0', b);
    s.push_back(m.substr(b, e == std::string::npos ? std::string::npos : e - b));
    if (e == std::string::npos) break;
    b = e + 1;
  }
  return s;
}

}  // namespace

std::vector<pid_t> program_surecleri(const std::filesystem::path& program, const std::string& sozcuk,
                                     const std::string& ortam_satiri) {
  std::vector<pid_t> v;
  for (pid_t p : surecler()) {
    const std::filesystem::path klasor = "/proc/" + std::to_string(p);
    const auto s = nul_parcalari(dosya(klasor / "cmdline"));
    // Compares argv[0] as text, so a program started through another spelling of its path does not
    // match. Kernel threads have an empty command line and drop out here.
    if (s.empty() || s[0] != program.string()) continue;
    if (!sozcuk.empty() && std::find(s.begin(), s.end(), sozcuk) == s.end()) continue;
    if (!ortam_satiri.empty()) {
      const auto o = nul_parcalari(dosya(klasor / "environ"));
      if (std::find(o.begin(), o.end(), ortam_satiri) == o.end()) continue;
    }
    v.push_back(p);
  }
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace kestrova::test
