// Komut satırında verilen şifre süreç listesinde görünmez: `sina --sifre`, `baglan --sifre` ve
// `host --kalici-sifre-belirle` çalışırken /proc/<pid>/cmdline şifrenin baytlarını göstermez; öteki
// sözcükler yerinde kalır. Şifre standart girdiden de verilir (`sina --sifre-stdin`,
// `host --kalici-sifre-belirle -`); komut satırındaki şifre için tek satırlık bir uyarı yazılır.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/core.h>
#include <fmt/ranges.h>

#include "kestrova/giris/giris.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"
#include "tests/ortak/iki_surec.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

// Sürecin argüman alanı, sözcük sözcük.
std::vector<std::string> komut_satiri(pid_t pid) {
  // The file separates words with zero bytes, so it is read whole in binary mode and split below.
  // If the process is already gone the result is an empty list, which the caller's size check
  // catches.
  std::ifstream f(fmt::format("/proc/{}/cmdline", pid), std::ios::binary);
  const std::string ham((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<std::string> v;
  std::string s;
  for (const char c : ham) {
    if (c == '\0') {
      // Every zero byte ends a word, so "a\0\0b\0" gives "a", "" and "b". Keeping the empty word
      // preserves the positions of those after it.
      v.push_back(std::move(s));
      // A moved-from string has no guaranteed content, so it is emptied before the next word.
      s.clear();
    } else {
      s.push_back(c);
    }
  }
  // Keeps a last word that was not closed by a zero byte.
  if (!s.empty()) v.push_back(std::move(s));
  return v;
}

// Kabuksuz başlatılan program; standart çıktısı verilen uca gider, standart hatası atılır. Nesne
// yok olurken süreç öldürülüp beklenir.
class Surec {
 public:
  // The parent returns straight after fork with the child's number. The child never leaves the
  // constructor: it either becomes the program or exits with 127. A negative cikti sends standard
  // output to /dev/null.
  Surec(const std::vector<std::string>& argumanlar, const std::vector<std::string>& ortam, int cikti) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    // An entry without "=" removes that variable; otherwise the first "=" splits it, so the value
    // may contain further ones.
    for (const auto& o : ortam) {
      const auto esit = o.find('=');
      if (esit == std::string::npos)
        ::unsetenv(o.c_str());
      else
        ::setenv(o.substr(0, esit).c_str(), o.substr(esit + 1).c_str(), 1);
    }
    const int bos = ::open("/dev/null", O_RDWR);
    ::dup2(bos, 0);
    ::dup2(cikti >= 0 ? cikti : bos, 1);
    ::dup2(bos, 2);
    // The list below only borrows character pointers, so this string and the arguments must stay
    // alive until execv.
    const std::string program = test::program_yolu();
    std::vector<char*> av;
    av.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : argumanlar) av.push_back(const_cast<char*>(a.c_str()));
    av.push_back(nullptr);
    ::execv(program.c_str(), av.data());
    ::_exit(127);
  }
  ~Surec() {
    // After a failed fork pid_ is -1, and kill with -1 would signal every process the user may
    // reach.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int d = 0;
    // Waiting collects the dead child so it does not stay as a zombie; an interrupting signal only
    // restarts the wait.
    while (::waitpid(pid_, &d, 0) < 0 && errno == EINTR) {
    }
  }
  // A copy would kill and wait for the same process number twice.
  Surec(const Surec&) = delete;
  Surec& operator=(const Surec&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// Yanıt vermeyen bir UDP ucu: görüntüleyicinin ilk paketi geldiğinde süreç girişi çoktan geçmiştir.
class SessizUc {
 public:
  // Binding with port 0 lets the kernel choose a free port, which getsockname then reports for
  // adres().
  SessizUc() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    kapi_ = ntohs(a.sin_port);
  }
  ~SessizUc() { ::close(fd_); }
  SessizUc(const SessizUc&) = delete;
  SessizUc& operator=(const SessizUc&) = delete;
  std::string adres() const { return fmt::format("127.0.0.1:{}", kapi_); }
  // Bir paket gelene dek bekler (sınır yalnız asılı kalmaya karşı).
  bool paket_bekle() const {
    // Only readiness is checked; the packet is never read or answered. The limit is 120000 ms, two
    // minutes.
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 120000) == 1;
  }

 private:
  int fd_ = -1;
  std::uint16_t kapi_ = 0;
};

// The first word of the process is the program path, so word i of the list is compared with word i
// + 1. The count must match too: had the password been overwritten with zero bytes, it would split
// into extra empty words and fail here.
void sifre_gorunmez(pid_t pid, const std::vector<std::string>& argumanlar, const std::string& sifre) {
  const auto satir = komut_satiri(pid);
  ASSERT_EQ(satir.size(), argumanlar.size() + 1) << fmt::format("{}", fmt::join(satir, " "));
  for (std::size_t i = 0; i < argumanlar.size(); ++i) {
    EXPECT_EQ(satir[i + 1].find(sifre), std::string::npos) << i;
    // Words other than the password must be unchanged, so wiping the whole argument area would not
    // pass.
    if (argumanlar[i] != sifre) {
      EXPECT_EQ(satir[i + 1], argumanlar[i]) << i;
    }
  }
}

TEST(KomutSatiriSifresi, SinaVeBaglanSureciListesindeSifreyiGostermez) {
  // Both modes are run against a virtual screen; where Xvfb cannot start, the test is skipped, not
  // failed.
  test::XSunucusu x("800x600x24");
  if (!x.hazir()) GTEST_SKIP() << "Xvfb başlatılamadı";
  const std::string sifre = "gizli-sifre-4711";
  for (const std::string kip : {"sina", "baglan"}) {
    SCOPED_TRACE(kip);
    SessizUc uc;
    std::vector<std::string> argumanlar = {kip, uc.adres(), "--sifre", sifre, "--sunucu-yok"};
    if (kip == "sina") argumanlar.insert(argumanlar.end(), {"--betik", "yok", "--cikti", "/dev/null"});
    Surec s(argumanlar, {"DISPLAY=" + x.gosterge(), "SDL_VIDEODRIVER"}, -1);
    ASSERT_GT(s.pid(), 0);
    // Reading the command line right after the start could catch the process before it has hidden
    // the password. The first packet proves that it has got past that point.
    ASSERT_TRUE(uc.paket_bekle());
    sifre_gorunmez(s.pid(), argumanlar, sifre);
  }
}

TEST(KomutSatiriSifresi, KaliciSifreBelirlemeSureciListesindeGorunmez) {
  if (::geteuid() != 0) GTEST_SKIP() << "yönetici olarak çalışmalı";
  // Standart çıktı dolu bir borudur: host şifreyi yazdıktan sonra "kaydedildi" satırında bekler.
  int boru[2];
  // Non-blocking mode lets the loops below stop once the pipe is full instead of hanging the test
  // itself.
  ASSERT_EQ(::pipe2(boru, O_CLOEXEC | O_NONBLOCK), 0);
  const std::string dolgu(4096, 'x');
  // Whole 4096-byte blocks go in first; the single-byte loop after it fills whatever space is
  // left, so that not even a short line fits.
  while (::write(boru[1], dolgu.data(), dolgu.size()) > 0) {
  }
  while (::write(boru[1], dolgu.data(), 1) > 0) {
  }
  // Clears the non-blocking flag. The flag belongs to the open pipe end that the child inherits as
  // its standard output, so the child's write now blocks instead of failing.
  ASSERT_EQ(::fcntl(boru[1], F_SETFL, 0), 0);
  const std::string sifre = "kalici-gizli-9182";
  const std::vector<std::string> argumanlar = {"host", "--kalici-sifre-belirle", sifre};
  {
    // The inner block ends the process before the pipe is closed; closing the read end first would
    // wake the blocked writer with a broken pipe.
    Surec s(argumanlar, {}, boru[1]);
    ASSERT_GT(s.pid(), 0);
    // The password file appearing shows that host has already handled its argument, while the full
    // pipe keeps it alive to be inspected.
    ASSERT_TRUE(test::bekle([] { return std::filesystem::exists(kalici_sifre_yolu()); }));
    sifre_gorunmez(s.pid(), argumanlar, sifre);
  }
  ::close(boru[0]);
  ::close(boru[1]);
}

// `sina` şifreyi standart girdiden alıp hosta bağlanır (uyarısız); --sifre'yle de bağlanır ama
// standart hatanın ilk satırı uyarıdır.
TEST(KomutSatiriSifresi, SinaSifreyiStandartGirdidenAlir) {
  test::GeciciDizin dizin;
  test::AyriHost host(dizin.yol() / "host");
  ASSERT_TRUE(host.hazir()) << host.gunluk();
  // The viewer gets a folder of its own, apart from the one the host uses.
  const auto ortam = test::AyriHost::ortam_kur(dizin.yol() / "sina", std::nullopt, {});
  const std::string adres = fmt::format("127.0.0.1:{}", host.kapi());
  const auto resim = dizin.yol() / "resim.ppm";
  const std::vector<std::string> ortak = {"--betik", "yok", "--cikti", resim.string(), "--sunucu-yok"};

  std::vector<std::string> a = {"sina", adres, "--sifre-stdin"};
  a.insert(a.end(), ortak.begin(), ortak.end());
  auto r = test::program_calistir(test::program_yolu(), a, ortam, host.son_sifre() + "\n");
  ASSERT_EQ(r.kod, 0) << r.cikti << r.hata << host.gunluk();
  EXPECT_EQ(r.hata.find("Uyarı"), std::string::npos) << r.hata;
  std::ifstream f(resim, std::ios::binary);
  std::string bas(3, '\0');
  f.read(bas.data(), 3);
  // The start of a binary PPM file, which shows that a picture was really written and not just
  // that the exit code was 0.
  EXPECT_EQ(bas, "P6 ");
  // The first session must be over before the second run, because the password changes when a
  // session ends.
  ASSERT_TRUE(host.program().satiri_bekle("Bağlantı bitti")) << host.gunluk();

  // Her oturumdan sonra şifre yenilenir: sonraki bağlantı yenisiyle.
  ASSERT_TRUE(test::bekle([&] { return host.son_sifre() != host.sifre(); })) << host.gunluk();
  a = {"sina", adres, "--sifre", host.son_sifre()};
  a.insert(a.end(), ortak.begin(), ortak.end());
  r = test::program_calistir(test::program_yolu(), a, ortam);
  ASSERT_EQ(r.kod, 0) << r.cikti << r.hata << host.gunluk();
  // The expected warning is computed from the same word list, so the test does not repeat its
  // wording.
  const auto uyari = komut_satiri_sifresi_uyarisi(a);
  ASSERT_TRUE(uyari.has_value());
  EXPECT_TRUE(r.hata.starts_with(std::string(*uyari) + "\n")) << r.hata;
}

// `host --kalici-sifre-belirle -` şifreyi standart girdiden okur; değer komut satırındaysa önce uyarı.
TEST(KomutSatiriSifresi, KaliciSifreStandartGirdidenBelirlenir) {
  if (::geteuid() != 0) GTEST_SKIP() << "yönetici olarak çalışmalı";
  const std::string sifre = "kalici-gizli-2211";
  auto r = test::program_calistir(test::program_yolu(), {"host", "--kalici-sifre-belirle", "-"}, {}, sifre + "\n");
  EXPECT_EQ(r.kod, 0) << r.hata;
  EXPECT_EQ(r.cikti, "Kalıcı şifre kaydedildi\n");
  // An empty error output also proves that "-" triggers no warning.
  EXPECT_EQ(r.hata, "");
  EXPECT_EQ(kalici_sifreyi_oku(), std::optional<std::string>(sifre));
  // Kısa bir satır da aynı kurala uyar.
  r = test::program_calistir(test::program_yolu(), {"host", "--kalici-sifre-belirle", "-"}, {}, "kisa\n");
  // "kisa" has four characters, below the minimum of eight. The refusal must leave the stored
  // password as it was, which the read below confirms.
  EXPECT_EQ(r.kod, 1);
  EXPECT_EQ(r.hata, "Hata: Kalıcı şifre en az 8 karakter olmalı\n");
  EXPECT_EQ(kalici_sifreyi_oku(), std::optional<std::string>(sifre));
  const std::vector<std::string> komut = {"host", "--kalici-sifre-belirle", "kalici-gizli-3322"};
  r = test::program_calistir(test::program_yolu(), komut, {});
  EXPECT_EQ(r.kod, 0);
  // The password is accepted despite the warning, and nothing else may appear on standard error.
  EXPECT_EQ(r.hata, std::string(*komut_satiri_sifresi_uyarisi(komut)) + "\n");
  EXPECT_EQ(kalici_sifreyi_oku(), std::optional<std::string>("kalici-gizli-3322"));
  (void)kalici_sifreyi_yaz(std::nullopt);
}

}  // namespace
}  // namespace kestrova
