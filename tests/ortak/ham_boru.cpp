/*
 * Talks to a session's local channel as a raw line client, and can fork a fake server to play the
 * other end. Bytes read from the socket gather in one buffer and satir cuts lines off its front;
 * satirlar, kapandi and tur_bekle are loops over satir that pass it the time left until a deadline
 * fixed at their start. End of stream is kept as a flag, so lines already buffered are still
 * handed out first. The client is move-only because it owns its descriptor.
 */
#include "tests/ortak/ham_boru.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "kestrova/boru/boru_iletileri.hpp"
#include "kestrova/boru/boru_platform.hpp"

namespace kestrova::test {

std::optional<HamBoru> HamBoru::baglan(std::uint32_t oturum, std::optional<uid_t> hesap) {
  std::optional<int> fd;
  if (!hesap) {
    fd = platform::boruya_baglan(oturum);
  } else {
    // Kanal ucun kimliğini bağlanırken görür; soket süreçte kalır.
    kimlikle_calistir(*hesap, [&] { fd = platform::boruya_baglan(oturum); });
  }
  if (!fd) return std::nullopt;
  return HamBoru(*fd);
}

void kimlikle_calistir(uid_t hesap, const std::function<void()>& is) {
  struct passwd* pw = ::getpwuid(hesap);
  // An account without a passwd entry gets a group number equal to its uid.
  const gid_t grup = pw ? pw->pw_gid : static_cast<gid_t>(hesap);
  // Ham sistem çağrıları yalnız bu iş parçacığını değiştirir; iş parçacığı kimliğini geri almadan biter.
  std::thread([&] {
    // The uid goes last, because changing groups needs the privilege that the new effective uid
    // gives up. -1 leaves the real and saved ids alone. If a call fails, `is` does not run and the
    // caller sees only that nothing was set; baglan then returns nullopt.
    if (syscall(SYS_setgroups, 0, nullptr) != 0 || syscall(SYS_setresgid, -1, grup, -1) != 0 ||
        syscall(SYS_setresuid, -1, hesap, -1) != 0)
      return;
    is();
  }).join();
}

HamBoru::HamBoru(HamBoru&& o) noexcept
    : fd_(o.fd_), tampon_(std::move(o.tampon_)), kapali_(o.kapali_), alinan_(o.alinan_) {
  // The moved-from object keeps -1, so its destructor closes nothing and the descriptor has one
  // owner.
  o.fd_ = -1;
}

HamBoru& HamBoru::operator=(HamBoru&& o) noexcept {
  if (this != &o) {
    kapat();
    fd_ = o.fd_;
    tampon_ = std::move(o.tampon_);
    kapali_ = o.kapali_;
    alinan_ = o.alinan_;
    o.fd_ = -1;
  }
  return *this;
}

HamBoru::~HamBoru() { kapat(); }

std::optional<std::uint32_t> HamBoru::karsi_surec() const {
  auto k = platform::uc_kimligi(fd_);
  if (!k) return std::nullopt;
  return k->surec;
}

// Repeated calls do nothing after the first. Lines already buffered can still be taken with satir.
void HamBoru::kapat() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool HamBoru::ham_yaz(const std::string& baytlar) {
  std::size_t yazilan = 0;
  while (yazilan < baytlar.size()) {
    // send may accept only part of the data, so each turn resumes at yazilan. MSG_NOSIGNAL makes a
    // closed peer an error return here instead of a SIGPIPE that would end the test process.
    const ssize_t n = ::send(fd_, baytlar.data() + yazilan, baytlar.size() - yazilan, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    yazilan += static_cast<std::size_t>(n);
  }
  return true;
}

bool HamBoru::yaz(const std::string& satir) { return ham_yaz(satir + "\n"); }

std::optional<std::string> HamBoru::satir(std::chrono::milliseconds sure) {
  const auto son = std::chrono::steady_clock::now() + sure;
  for (;;) {
    // The buffer is checked before the closed flag and the clock: a read that brings "a\nb\n"
    // serves two calls, the second without touching the socket.
    if (const auto lf = tampon_.find('\n'); lf != std::string::npos) {
      std::string s = tampon_.substr(0, lf);
      tampon_.erase(0, lf + 1);
      return s;
    }
    if (kapali_ || fd_ < 0) return std::nullopt;
    // Recomputed every turn, so interruptions and partial lines do not extend the wait. Less than
    // 1 ms left truncates to 0 and counts as expired.
    const auto kalan = std::chrono::duration_cast<std::chrono::milliseconds>(son - std::chrono::steady_clock::now());
    if (kalan.count() <= 0) return std::nullopt;
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(kalan.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    char t[65536];
    const ssize_t n = ::read(fd_, t, sizeof t);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // End of stream and read errors are treated alike. The next turn finds no LF and returns
      // nullopt; an unfinished last line stays in the buffer.
      kapali_ = true;
      continue;
    }
    alinan_ += static_cast<std::uint64_t>(n);
    tampon_.append(t, static_cast<std::size_t>(n));
  }
}

std::vector<std::string> HamBoru::satirlar(std::chrono::milliseconds sure) {
  const auto son = std::chrono::steady_clock::now() + sure;
  std::vector<std::string> v;
  for (;;) {
    const auto kalan = std::chrono::duration_cast<std::chrono::milliseconds>(son - std::chrono::steady_clock::now());
    if (kalan.count() <= 0) return v;
    auto s = satir(kalan);
    if (!s) return v;
    v.push_back(std::move(*s));
  }
}

bool HamBoru::kapandi(std::chrono::milliseconds sure) {
  const auto son = std::chrono::steady_clock::now() + sure;
  // Only satir sets kapali_, so the loop has to keep reading, and dropping lines, to notice the
  // close.
  while (!kapali_) {
    const auto kalan = std::chrono::duration_cast<std::chrono::milliseconds>(son - std::chrono::steady_clock::now());
    if (kalan.count() <= 0) return false;
    (void)satir(kalan);
  }
  return true;
}

SahteBoruSunucusu::SahteBoruSunucusu(std::uint32_t oturum, uid_t hesap, std::string ilk, bool kapat) {
  const auto yol = platform::boru_klasoru() / ("Kestrova-" + std::to_string(oturum));
  std::filesystem::create_directories(yol.parent_path());
  ::unlink(yol.c_str());
  const std::string satir = ilk + "\n";
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", yol.c_str());
  // Çocuk dinlemeye başlayınca bu borudan bir bayt yazar.
  int hazir[2] = {-1, -1};
  if (::pipe2(hazir, O_CLOEXEC) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    // Çocukta yalnız sinyal açısından güvenli çağrılar (her şey çatallamadan önce hazırlandı).
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ::_exit(1);
    ::chmod(a.sun_path, 0666);
    // The socket is bound and opened to everyone under the original account; the identity changes
    // before listen because Linux records the listener's credentials there for the connecting
    // side. The group goes first, while the process may still change it.
    if (hesap != 0 && (::setgid(hesap) != 0 || ::setuid(hesap) != 0)) ::_exit(1);
    ::listen(s, 8);
    (void)!::write(hazir[1], "h", 1);
    ::close(hazir[1]);
    for (;;) {
      const int c = ::accept(s, nullptr, nullptr);
      if (c < 0) continue;
      (void)!::send(c, satir.data(), satir.size(), MSG_NOSIGNAL);  // istemci okumadan kapatmış olabilir
      // Without `kapat` the descriptor stays open in the child, so the client sees silence after
      // the first line, not end of stream.
      if (kapat) ::close(c);
    }
  }
  // Soket dinlemeye başlayana (ya da çocuk ölene) dek, en çok 10 s.
  ::close(hazir[1]);
  // The parent has closed its own write end, so a child that exits early wakes poll with a hang-up
  // instead of using up the timeout.
  pollfd p{hazir[0], POLLIN, 0};
  while (::poll(&p, 1, 10000) < 0 && errno == EINTR) {
  }
  ::close(hazir[0]);
}

SahteBoruSunucusu::~SahteBoruSunucusu() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::optional<std::string> tur_bekle(HamBoru& b, std::string_view tur, std::chrono::milliseconds sure) {
  const auto son = std::chrono::steady_clock::now() + sure;
  for (;;) {
    const auto kalan = std::chrono::duration_cast<std::chrono::milliseconds>(son - std::chrono::steady_clock::now());
    if (kalan.count() <= 0) return std::nullopt;
    auto s = b.satir(kalan);
    if (!s) return std::nullopt;
    // Lines of other types that arrive first are consumed and lost to later calls.
    if (satir_turu(*s) == tur) return s;
  }
}

std::string satir_turu(const std::string& satir) {
  auto s = sunucudan_json_oku(satir);
  if (!s) return {};
  // The order must follow the alternatives of the variant that sunucudan_json_oku returns: index 2
  // gives "Bitti". A new alternative needs its name at the same position.
  static const char* const adlar[] = {"Durum", "Baglandi", "Bitti", "Hata", "Tamam", "Bilgi", "OnayIste", "OnayIptal"};
  return adlar[s->index()];
}

}  // namespace kestrova::test
