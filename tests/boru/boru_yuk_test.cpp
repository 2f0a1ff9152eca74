// Yerel kanal yük altında: başka bir hesabın süreci kabul kuyruğunu bağlanıp bırakmayarak doldurur;
// kuyruk büyüktür ve oturumun istemcisi kuyruk doluyken hemen düşmez, yer açılana dek bekleyip
// bağlanır.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "kestrova/boru/boru_ortak.hpp"
#include "kestrova/boru/boru_platform.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t YUK_OTURUMU = 7;

// Kabul kuyruğunu dolduran bağlanma döngüsü (bu süreçte, başka hesapla): EAGAIN görene dek
// bağlanır, bağlantıları tutar; kaç bağlantı kurduğunu `sayi_ucu`na yazar, `bitir_ucu` kapanana
// dek bekler.
int kuyrugu_doldur(int sayi_ucu, int bitir_ucu) {
  rlimit r{};
  ::getrlimit(RLIMIT_NOFILE, &r);
  r.rlim_cur = r.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &r);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const std::string yol = (platform::boru_klasoru() / boru_adi(YUK_OTURUMU)).string();
  std::memcpy(a.sun_path, yol.c_str(), std::min(yol.size(), sizeof a.sun_path - 1));
  std::vector<int> tutulan;
  bool doldu = false;
  for (int i = 0; i < 20000 && !doldu; ++i) {
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) break;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
      tutulan.push_back(s);
      continue;
    }
    doldu = errno == EAGAIN;
    ::close(s);
    if (!doldu) break;
  }
  const std::uint32_t n = doldu ? static_cast<std::uint32_t>(tutulan.size()) : 0;
  if (::write(sayi_ucu, &n, sizeof n) != sizeof n) return 1;
  char c;
  while (::read(bitir_ucu, &c, 1) > 0) {
  }
  return 0;
}

// İş parçacığı şu an bağlanma sistem çağrısında bekliyor mu.
bool baglanmada_bekliyor(pid_t is_parcacigi) {
  std::ifstream f(fmt::format("/proc/self/task/{}/syscall", is_parcacigi));
  long cagri = -1;
  return (f >> cagri) && cagri == SYS_connect;
}

TEST(BoruYuku, DoluKuyruktaIstemciYerAcilincaBaglanir) {
  if (::geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  test::GeciciDizin dizin;
  test::GeciciKullanici saldirgan(dizin.yol());
  if (!saldirgan.hazir()) GTEST_SKIP() << "sınama hesabı yaratılamadı";
  auto dinleyici = platform::boru_dinle(YUK_OTURUMU);
  ASSERT_TRUE(dinleyici) << dinleyici.hata().mesaj;
  const int dinleyen = dinleyici->soket;

  int sayi[2], bitir[2];
  ASSERT_EQ(::pipe2(sayi, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(bitir, O_CLOEXEC), 0);
  std::thread doldurucu([&] {
    (void)test::kullanici_olarak_surecte(saldirgan, [&] {
      ::close(bitir[1]);
      return kuyrugu_doldur(sayi[1], bitir[0]);
    });
  });
  std::thread istemci, sunucu;
  // Hangi yoldan çıkılırsa çıkılsın doldurucu bırakılır, iş parçacıkları beklenir.
  struct Toparla {
    std::function<void()> is;
    ~Toparla() { is(); }
  } toparla{[&] {
    if (bitir[1] >= 0) ::close(bitir[1]);
    bitir[1] = -1;
    for (std::thread* t : {&istemci, &sunucu, &doldurucu})
      if (t->joinable()) t->join();
    for (const int u : {sayi[0], sayi[1], bitir[0]}) ::close(u);
  }};
  std::uint32_t kurulan = 0;
  ASSERT_EQ(::read(sayi[0], &kurulan, sizeof kurulan), static_cast<ssize_t>(sizeof kurulan));
  // Kuyruk, çekirdeğin izin verdiği kadar büyüktür (net.core.somaxconn; en az 1024 beklenir).
  EXPECT_GE(kurulan, 1024u);

  // Kuyruk doluyken oturumun istemcisi bağlanmaya çalışır: hemen düşmemeli, beklemeli.
  std::atomic<pid_t> istemci_tid{0};
  std::atomic<bool> bitti{false};
  std::optional<int> baglanti;
  istemci = std::thread([&] {
    istemci_tid = static_cast<pid_t>(::syscall(SYS_gettid));
    baglanti = platform::boruya_baglan(YUK_OTURUMU, 60s);
    bitti = true;
  });
  ASSERT_TRUE(test::bekle([&] { return bitti || (istemci_tid && baglanmada_bekliyor(istemci_tid)); }));
  ASSERT_FALSE(bitti) << "dolu kuyrukta bağlanma beklemeden düştü";

  // Sunucu kabul etmeye başlar: istemci bağlanır ve sunucu onu kendi hesabıyla görür.
  std::atomic<bool> gordu{false};
  std::vector<int> kabul_edilen;
  sunucu = std::thread([&] {
    while (!gordu) {
      pollfd p{dinleyen, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) {
        if (bitti) break;
        continue;
      }
      const int c = ::accept4(dinleyen, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) break;
      kabul_edilen.push_back(c);
      if (const auto k = platform::uc_kimligi(c); k && k->hesap == 0) gordu = true;
    }
  });
  istemci.join();
  ASSERT_TRUE(baglanti.has_value());
  sunucu.join();
  EXPECT_TRUE(gordu);
  platform::soket_kapat(*baglanti);
  for (const int c : kabul_edilen) ::close(c);
}

}  // namespace
}  // namespace kestrova
