/*
 * Starts child processes with chosen environment and redirections, talks to them through pipes,
 * and ends them through the process id it holds. A Surec owns one child and the parent's pipe
 * ends; a successful wait sets the id to -1, and later calls take that as finished. XSunucusu
 * builds on it by starting an X server and reading its display number from a temporary file. The
 * remaining functions measure processor time, find and probe loopback ports, and search PATH.
 */
#include "bench/ortak/surecler.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

#include "bench/ortak/ortak_ic.hpp"

extern char** environ;

namespace kestrova::olcum {

namespace {

using Saat = std::chrono::steady_clock;

// Descriptors are opened close-on-exec, so the program started gets only the copies that dup2
// places on 0, 1 and 2. An empty path ignores the given flags and opens /dev/null.
int dosyaya_ac(const std::string& yol, int bayrak) {
  if (yol.empty()) return ::open("/dev/null", O_RDWR | O_CLOEXEC);
  return ::open(yol.c_str(), bayrak | O_CLOEXEC, 0600);
}

}  // namespace

// The child gets two seconds after SIGTERM before it is killed, so destroying a Surec can block
// for that long. The pipe ends are closed after the child has been dealt with.
Surec::~Surec() {
  if (pid_ > 0) bitir(SIGTERM, std::chrono::milliseconds(2000));
  kapat(girdi_);
  kapat(cikti_);
}

// The source is left with -1 everywhere, so its destructor neither signals the child nor closes
// the pipes, and one object owns them at a time.
Surec::Surec(Surec&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      girdi_(std::exchange(o.girdi_, -1)),
      cikti_(std::exchange(o.cikti_, -1)),
      okunan_(std::move(o.okunan_)) {}

Surec& Surec::operator=(Surec&& o) noexcept {
  // The child held so far is ended before the new one is taken over. Without this test a
  // self-assignment would end the very process it should keep.
  if (this != &o) {
    if (pid_ > 0) bitir(SIGTERM, std::chrono::milliseconds(2000));
    kapat(girdi_);
    kapat(cikti_);
    pid_ = std::exchange(o.pid_, -1);
    girdi_ = std::exchange(o.girdi_, -1);
    cikti_ = std::exchange(o.cikti_, -1);
    okunan_ = std::move(o.okunan_);
  }
  return *this;
}

// Success means that the fork worked, not that the program ran: if execvpe fails, the child exits
// with 127 and yasiyor() soon turns false. The name in argv[0] is looked up in this process's
// PATH, not in one passed through ortam.
std::optional<Surec> Surec::baslat(const SurecTanimi& t) {
  if (t.argv.empty()) return std::nullopt;
  int girdi[2] = {-1, -1}, cikti[2] = {-1, -1};
  if (t.girdi_borusu && ::pipe2(girdi, O_CLOEXEC) != 0) return std::nullopt;
  if (t.cikti_borusu && ::pipe2(cikti, O_CLOEXEC) != 0) return std::nullopt;
  const int cikti_dosyasi = t.cikti_borusu ? -1 : dosyaya_ac(t.cikti_dosyasi, O_WRONLY | O_CREAT | O_TRUNC);
  const int hata_dosyasi = dosyaya_ac(t.hata_dosyasi, O_WRONLY | O_CREAT | O_TRUNC);
  const int bos = ::open("/dev/null", O_RDWR | O_CLOEXEC);

  std::vector<std::string> ortam_metni;
  for (char** e = environ; *e; ++e) {
    const std::string s(*e);
    const std::string ad = s.substr(0, s.find('='));
    bool atla = false;
    // Names are compared whole: removing DISPLAY drops DISPLAY=:0 but keeps DISPLAY_X=1. Names in
    // ortam are dropped as well and added again below, so a name listed in both places ends up
    // with its ortam value.
    for (const auto& sil : t.silinecek_ortam) atla = atla || ad == sil;
    for (const auto& [k, v] : t.ortam) atla = atla || ad == k;
    if (!atla) ortam_metni.push_back(s);
  }
  for (const auto& [k, v] : t.ortam) ortam_metni.push_back(k + "=" + v);
  std::vector<char*> argv, envp;
  for (const auto& a : t.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The pointers are taken once ortam_metni is complete, because a later push_back could move the
  // strings and leave them dangling.
  for (auto& e : ortam_metni) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The argument and environment arrays are ready before the fork, since in the child of a
  // threaded process the heap lock may be held by a thread that no longer exists there.
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    // Kendi süreç grubu (ya da oturumu): ölçümün sinyalleri (Ctrl+C) alt süreçleri bölmesin. Kendi
    // oturumundaki süreç ölçümün süreç grubuyla bitmez: ölçüm biterse (öldürülse de) o da biter.
    if (t.yeni_oturum) {
      ::setsid();
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    } else {
      ::setpgid(0, 0);
    }
    ::dup2(t.girdi_borusu ? girdi[0] : bos, 0);
    ::dup2(t.cikti_borusu ? cikti[1] : cikti_dosyasi, 1);
    ::dup2(hata_dosyasi, 2);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  Surec s;
  s.pid_ = pid;
  if (t.girdi_borusu) {
    ::close(girdi[0]);
    s.girdi_ = girdi[1];
  }
  // The parent gives up the child's end here. If it kept the write end, satir_bekle would not see
  // end of file after the child exits.
  if (t.cikti_borusu) {
    ::close(cikti[1]);
    s.cikti_ = cikti[0];
  }
  if (cikti_dosyasi >= 0) ::close(cikti_dosyasi);
  if (hata_dosyasi >= 0) ::close(hata_dosyasi);
  if (bos >= 0) ::close(bos);
  return s;
}

// Asking also reaps: once the child has ended, its exit status is discarded and pid_ becomes -1,
// so a later signal cannot hit a process that reuses the number.
bool Surec::yasiyor() {
  if (pid_ <= 0) return false;
  int d = 0;
  const pid_t r = ::waitpid(pid_, &d, WNOHANG);
  if (r == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

bool Surec::yaz(const std::string& s) {
  if (girdi_ < 0) return false;
  std::size_t n = 0;
  // A pipe may take just part of the text, so the rest is offered again. The call blocks while the
  // pipe is full and the child does not read.
  while (n < s.size()) {
    const ssize_t r = ::write(girdi_, s.data() + n, s.size() - n);
    if (r <= 0) return false;
    n += static_cast<std::size_t>(r);
  }
  return true;
}

void Surec::girdiyi_kapat() { kapat(girdi_); }

// Lines before the match are thrown away and text after it is kept for the next call. With
// "a\nport 5\nb" buffered, waiting for "port" returns "port 5" and leaves "b".
std::optional<std::string> Surec::satir_bekle(const std::string& icerik, std::chrono::milliseconds sure) {
  if (cikti_ < 0) return std::nullopt;
  const auto son = Saat::now() + sure;
  for (;;) {
    std::size_t bas = 0;
    for (std::size_t s; (s = okunan_.find('\n', bas)) != std::string::npos; bas = s + 1) {
      std::string satir = okunan_.substr(bas, s - bas);
      if (satir.find(icerik) != std::string::npos) {
        okunan_.erase(0, s + 1);
        return satir;
      }
    }
    // Complete lines without a match go, but an unfinished tail stays, so "por" followed later by
    // "t 5\n" is still recognised.
    okunan_.erase(0, bas);
    const auto kalan = std::chrono::duration_cast<std::chrono::milliseconds>(son - Saat::now()).count();
    if (kalan <= 0) return std::nullopt;
    pollfd p{cikti_, POLLIN, 0};
    // A timeout or an interrupted poll goes round again, and the deadline test above decides
    // whether to stop.
    if (::poll(&p, 1, static_cast<int>(kalan)) <= 0) continue;
    char t[4096];
    const ssize_t n = ::read(cikti_, t, sizeof t);
    if (n <= 0) return std::nullopt;
    okunan_.append(t, static_cast<std::size_t>(n));
  }
}

// Checks every 5 ms, and at least once even with a zero duration. A true result means the child
// has also been reaped.
bool Surec::bitmesini_bekle(std::chrono::milliseconds sure) {
  const auto son = Saat::now() + sure;
  while (yasiyor()) {
    if (Saat::now() >= son) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void Surec::bitir(int sinyal, std::chrono::milliseconds sure) {
  if (pid_ <= 0) return;
  ::kill(pid_, sinyal);
  // SIGKILL cannot be caught, so the blocking wait that follows needs no time limit. The signals
  // go to the child itself, not to its process group.
  if (!bitmesini_bekle(sure) && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int d = 0;
    ::waitpid(pid_, &d, 0);
    pid_ = -1;
  }
}

std::optional<XSunucusu> XSunucusu::baslat(std::vector<std::string> argv, const std::string& gunluk) {
  // -displayfd'nin yazdığı numara bir dosyaya gider; sunucu yazana dek beklenir.
  char sablon[] = "/tmp/kestrova-olcum-ekran-XXXXXX";
  const int fd = ::mkstemp(sablon);
  if (fd < 0) return std::nullopt;
  ::close(fd);
  const std::string numara_dosyasi = sablon;
  // Sunucu numarayı 3. tanımlayıcıya değil verilen tanımlayıcıya yazar: dosyayı kendi açar.
  const int yazma = ::open(numara_dosyasi.c_str(), O_WRONLY | O_TRUNC);
  if (yazma < 0) return std::nullopt;
  argv.push_back("-displayfd");
  argv.push_back(std::to_string(yazma));
  SurecTanimi t;
  t.argv = std::move(argv);
  t.hata_dosyasi = gunluk;
  // Tanımlayıcı alt sürece geçsin diye CLOEXEC'siz açıldı.
  auto s = Surec::baslat(t);
  ::close(yazma);
  if (!s) {
    ::unlink(numara_dosyasi.c_str());
    return std::nullopt;
  }
  XSunucusu x;
  x.surec_ = std::move(*s);
  const auto son = Saat::now() + std::chrono::seconds(20);
  while (Saat::now() < son && x.surec_.yasiyor()) {
    std::ifstream f(numara_dosyasi);
    std::string satir;
    if (std::getline(f, satir) && !satir.empty() && f) {
      x.ekran_ = ":" + satir;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::unlink(numara_dosyasi.c_str());
  // Returning here destroys x, and with it a server that is running but gave no number within 20
  // seconds.
  if (x.ekran_.empty()) return std::nullopt;
  return x;
}

std::optional<double> islemci_suresi(pid_t pid) {
  // Sürecin işlemci saati nanosaniyelik toplamdır; /proc'un utime + stime alanları saat tıkı
  // (10 ms) birimindedir ve birkaç saniyelik bir evrede %0,1'den ince farkları göstermez.
  clockid_t saat{};
  timespec t{};
  if (::clock_getcpuclockid(pid, &saat) == 0 && ::clock_gettime(saat, &t) == 0)
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s;
  if (!std::getline(f, s)) return std::nullopt;
  // Komut adı parantez içinde boşluk içerebilir: son ')' sonrasından say.
  const auto k = s.rfind(')');
  if (k == std::string::npos) return std::nullopt;
  // Skipping the bracket and one space lands on field 3, the state, which is why counting starts
  // at 3 and reaches utime at 14 and stime at 15.
  std::istringstream a(s.substr(k + 2));
  std::string alan;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && (a >> alan); ++i) {
    if (i == 14) utime = std::strtoull(alan.c_str(), nullptr, 10);
    if (i == 15) stime = std::strtoull(alan.c_str(), nullptr, 10);
  }
  // With 100 ticks per second, utime 200 and stime 50 give 2.5 seconds.
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

int bos_tcp_kapisi() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  // The port is left at zero, so the kernel picks a free one at bind and getsockname reads it
  // back.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  int kapi = -1;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    kapi = ntohs(a.sin_port);
  ::close(s);
  return kapi;
}

bool tcp_kapisi_bekle(int kapi, std::chrono::milliseconds sure) {
  const auto sinir = std::chrono::steady_clock::now() + sure;
  for (;;) {
    // Each attempt uses a fresh socket, because the state of one whose connect failed is
    // unspecified. The server sees the successful probe as a connection that closes at once.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(kapi));
    const bool bagli = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    if (bagli) return true;
    if (std::chrono::steady_clock::now() >= sinir) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool program_var_mi(const std::string& ad) {
  const char* yol = std::getenv("PATH");
  if (!yol) return false;
  std::string p(yol);
  std::size_t bas = 0;
  while (bas <= p.size()) {
    std::size_t son = p.find(':', bas);
    // The last entry has no colon, so its end is the string's end; bas then becomes size + 1 and
    // stops the loop. For "/usr/bin:/bin" two candidates are tested.
    if (son == std::string::npos) son = p.size();
    const std::string aday = p.substr(bas, son - bas) + "/" + ad;
    if (::access(aday.c_str(), X_OK) == 0) return true;
    bas = son + 1;
  }
  return false;
}

}  // namespace kestrova::olcum
