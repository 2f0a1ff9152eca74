// Yerel kanal, başka bir hesabın bağlanma döngüsü altında, gerçek süreçlerle: kökün başlattığı
// `kestrova host --hizmet --sentetik --sunucu-yok` (oturum 6, oturum tablosunda bir sınama hesabı);
// oturumda olmayan ikinci bir sınama hesabı kanala birkaç iş parçacığından durmadan bağlanıp bırakır.
// Oturumun istemcisi her denemede ilk durum satırını istemcinin süresi (bağlanma ve ilk satır
// birlikte 3 s) içinde alır.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <grp.h>
#include <sys/un.h>
#include <sys/wait.h>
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
#include <fmt/ranges.h>

#include "kestrova/boru/boru_ortak.hpp"
#include "kestrova/boru/boru_platform.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "tests/ortak/ham_boru.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::HamBoru;
using test::OrtamDegiskeni;

constexpr std::uint32_t DONGU_OTURUMU = 6;
// İstemcinin bağlanma ve ilk durum satırı için süresi (boru_istemcisi'nin ILK_DURUM_SURESI).
constexpr auto ISTEMCI_SURESI = 3s;

// Bağlanıp hemen bırakma döngüsü (bu süreçte, saldırganın hesabıyla), `is` iş parçacığında:
// kuyruk doluysa beklemeden yeniden dener. `bitir_ucu` kapanınca, en geç 60 s sonra ya da sayı
// sınırında durur; kurduğu bağlantıların sayısını `sayi_ucu`na yazar.
int baglanma_dongusu(int sayi_ucu, int bitir_ucu, int is) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const std::string yol = (platform::boru_klasoru() / boru_adi(DONGU_OTURUMU)).string();
  std::memcpy(a.sun_path, yol.c_str(), std::min(yol.size(), sizeof a.sun_path - 1));
  const auto son = std::chrono::steady_clock::now() + 60s;
  std::atomic<bool> dur{false};
  std::atomic<std::uint32_t> kurulan{0};
  std::vector<std::thread> isler;
  for (int i = 0; i < is; ++i)
    isler.emplace_back([&] {
      for (int n = 0; n < 5'000'000 && !dur && std::chrono::steady_clock::now() < son; ++n) {
        const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s < 0) break;
        if (::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) ++kurulan;
        ::close(s);
      }
    });
  pollfd p{bitir_ucu, POLLIN, 0};
  while (std::chrono::steady_clock::now() < son && ::poll(&p, 1, 100) == 0) {
  }
  dur = true;
  for (auto& t : isler) t.join();
  const std::uint32_t n = kurulan;
  return ::write(sayi_ucu, &n, sizeof n) == sizeof n ? 0 : 1;
}

class BaglanmaDongusu : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
    if (!kullanici.hazir() || !saldirgan.hazir()) GTEST_SKIP() << "sınama hesabı yaratılamadı";
    ::chmod(dizin.yol().c_str(), 0755);
    std::filesystem::create_directories(urun_makine_klasoru());
    std::ofstream(urun_makine_klasoru() / "oturumlar.txt")
        << fmt::format("konsol {0}\noturum {0} etkin {1} -\n", DONGU_OTURUMU, kullanici.ad());
    ::chmod((urun_makine_klasoru() / "oturumlar.txt").c_str(), 0644);
  }

  test::GeciciDizin dizin;
  OrtamDegiskeni makine{"ProgramData", (dizin / "makine").string()};
  OrtamDegiskeni veri{"LOCALAPPDATA", (dizin / "veri").string()};
  OrtamDegiskeni ev{"HOME", (dizin / "ev").string()};
  OrtamDegiskeni genel{"PUBLIC", (dizin / "genel").string()};
  OrtamDegiskeni boru{"KESTROVA_BORU_KLASORU", (dizin / "boru").string()};
  OrtamDegiskeni oturum{"KESTROVA_OTURUM", std::to_string(DONGU_OTURUMU)};
  OrtamDegiskeni olay{"KESTROVA_OLAY_ONEKI", "sinama-dongu-" + std::to_string(::getpid()) + "-"};
  OrtamDegiskeni ekran{"DISPLAY", std::nullopt};
  OrtamDegiskeni oturum_kullanicisi{"KESTROVA_OTURUM_KULLANICISI", std::nullopt};
  OrtamDegiskeni kesif{"KESTROVA_KESIF_DINLEME", "127.0.0.1:0"};
  test::GeciciKullanici kullanici{dizin.yol()};
  test::GeciciKullanici saldirgan{dizin.yol()};
};

TEST_F(BaglanmaDongusu, OturumunIstemcisiHerDenemedeIlkDurumunuSuresindeAlir) {
  test::CalisanProgram host(test::program_yolu(),
                            {"host", "--hizmet", "--sentetik", "--sunucu-yok", "--port", "0"});
  ASSERT_TRUE(test::bekle([&] { return HamBoru::baglan(DONGU_OTURUMU).has_value(); }, 30s)) << host.hata();

  int sayi[2], bitir[2];
  ASSERT_EQ(::pipe2(sayi, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(bitir, O_CLOEXEC), 0);
  // Döngünün süreci bu (tek) iş parçacığından çatallanır: başka bir iş parçacığı çatallanma anında
  // bir kilidi (ör. bellek ayırıcının) tutuyor olamaz.
  const pid_t dongu = ::fork();
  ASSERT_GE(dongu, 0);
  if (dongu == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(saldirgan.gid()) != 0 || ::setuid(saldirgan.uid()) != 0) ::_exit(254);
    ::close(bitir[1]);
    ::_exit(baglanma_dongusu(sayi[1], bitir[0], 4));
  }
  // Hangi yoldan çıkılırsa çıkılsın döngü durdurulur ve beklenir.
  struct Toparla {
    std::function<void()> is;
    ~Toparla() { is(); }
  } toparla{[&] {
    if (bitir[1] >= 0) ::close(bitir[1]);
    bitir[1] = -1;
    int durum = 0;
    while (::waitpid(dongu, &durum, 0) < 0 && errno == EINTR) {
    }
    for (const int u : {sayi[0], sayi[1], bitir[0]}) ::close(u);
  }};
  // Döngü kanala ulaşıyor: reddedilen bağlantılar hostun günlüğüne düşer.
  const auto gunluk = [] { return metin_dosyasi_oku(hizmet_veri_klasoru() / "host.log").deger_yoksa(""); };
  ASSERT_TRUE(test::bekle([&] { return gunluk().find("yetkisiz bağlantı reddedildi") != std::string::npos; }, 30s))
      << gunluk();

  // Oturumun istemcisi arka arkaya bağlanır; her biri ilk durum satırını süresinde almalı.
  constexpr int DENEME = 10;
  int suresinde = 0;
  std::vector<std::string> gecikenler;
  for (int i = 0; i < DENEME; ++i) {
    const auto bas = std::chrono::steady_clock::now();
    auto b = HamBoru::baglan(DONGU_OTURUMU, kullanici.uid());
    std::optional<std::string> ilk;
    if (b) {
      const auto kalan = ISTEMCI_SURESI - (std::chrono::steady_clock::now() - bas);
      if (kalan > 0s) ilk = b->satir(std::chrono::duration_cast<std::chrono::milliseconds>(kalan));
    }
    const auto gecen = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - bas);
    if (ilk && test::satir_turu(*ilk) == "Durum" && gecen <= ISTEMCI_SURESI)
      ++suresinde;
    else
      gecikenler.push_back(
          fmt::format("{}. deneme: {} ({} ms)", i + 1, b ? "satır gelmedi" : "bağlanamadı", gecen.count()));
  }
  ::close(bitir[1]);
  bitir[1] = -1;
  std::uint32_t kurulan = 0;
  ASSERT_EQ(::read(sayi[0], &kurulan, sizeof kurulan), static_cast<ssize_t>(sizeof kurulan));
  EXPECT_EQ(suresinde, DENEME) << fmt::format("{}", fmt::join(gecikenler, "; "));
  // Döngü denemeler boyunca sürdü.
  EXPECT_GT(kurulan, 1000u);
  // Host çalışmayı sürdürür.
  EXPECT_FALSE(host.bitmesini_bekle(1s));
}

}  // namespace
}  // namespace kestrova
