// Çocuklar yalnız kendileri için olanı alır: programın başlattığı her süreç (hizmet yöneticisinin
// hizmeti, hizmetin hostu, hostun tepsisi, yeniden açılan pencere, görüntüleyici çocukları, dosya
// seçici, başlatıcılar) standart girdi, çıktı ve hatasının yanında yalnız kendisine verilen
// tanımlayıcıyı tutar; çağıranın soketleri, boruları ve dosyaları — exec'te kapanmayanlar da —
// geçmez. Çocuğun /proc/<pid>/fd tablosu okunur. Programın kendi açtığı soketler de exec'te kapanır.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <map>
#include <thread>

#include "cekirdek/tel/soket.hpp"
#include "kestrova/arayuz/goruntuleyici_sureci.hpp"
#include "kestrova/hizmet/surec.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/surec_tanimlayicilari.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::tanimlayicilar;

// Çocuğun tanımlayıcı numaraları `beklenen` olana dek (en çok 5 s) okunur: exec'ten hemen sonra
// yükleyici kitaplıkları açarken bir an fazlası görünür; sızan bir tanımlayıcı ise kalır.
std::map<int, std::string> oturmus_tanimlayicilar(pid_t pid, const std::vector<int>& beklenen) {
  std::map<int, std::string> t;
  const auto son = std::chrono::steady_clock::now() + 5s;
  do {
    t = tanimlayicilar(pid);
    std::vector<int> n;
    for (const auto& [fd, hedef] : t) n.push_back(fd);
    if (n == beklenen) break;
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < son);
  return t;
}

// Exec'te kapanmayan bir boru ve bir UDP soketi: eski, bayraksız açılmış tanımlayıcılar gibi.
struct BayraksizTanimlayicilar {
  BayraksizTanimlayicilar() {
    EXPECT_EQ(::pipe(boru), 0);
    soket = ::socket(AF_INET, SOCK_DGRAM, 0);
    EXPECT_GE(soket, 0);
  }
  ~BayraksizTanimlayicilar() {
    for (int fd : {boru[0], boru[1], soket})
      if (fd >= 0) ::close(fd);
  }
  int boru[2] = {-1, -1};
  int soket = -1;
};

TEST(CocukTanimlayicilari, SurecYalnizAktarilaniVerir) {
  BayraksizTanimlayicilar eski;
  int cift[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, cift), 0);
  const auto ust = tanimlayicilar(::getpid());
  SurecSecenekleri s;
  s.program = "/bin/sleep";
  s.argumanlar = {"30"};
  s.aktarilacaklar = {cift[1]};
  auto surec = Surec::baslat(s);
  ASSERT_TRUE(surec) << surec.hata().mesaj;
  const auto cocuk = oturmus_tanimlayicilar(static_cast<pid_t>(surec->kimlik()), {0, 1, 2, cift[1]});
  std::vector<int> numaralar;
  for (const auto& [fd, hedef] : cocuk) numaralar.push_back(fd);
  EXPECT_EQ(numaralar, (std::vector<int>{0, 1, 2, cift[1]}));
  // Aktarılan, çağırandaki ucun aynısıdır; standart uçlar dışında başka hiçbir nesne paylaşılmaz.
  EXPECT_EQ(cocuk.at(cift[1]), ust.at(cift[1]));
  EXPECT_EQ(test::paylasilan_nesneler(ust, cocuk, {0, 1, 2, cift[1]}), std::vector<std::string>{});
  surec->sonlandir();
  ::close(cift[0]);
  ::close(cift[1]);
}

TEST(CocukTanimlayicilari, GoruntuleyiciCocuguYalnizUcBorusunuAlir) {
  BayraksizTanimlayicilar eski;
  test::GeciciDizin d;
  const auto betik = d / "goruntuleyici";
  std::ofstream(betik) << "#!/bin/sh\nexec sleep 30\n";
  std::filesystem::permissions(betik, std::filesystem::perms::owner_all);
  auto kanal = std::make_shared<ana::SonucKanali>();
  ASSERT_TRUE(ana::goruntuleyici_ac(betik, 1, "127.0.0.1:7070", "gizli", kanal, nullptr));
  std::optional<pid_t> pid;
  ASSERT_TRUE(test::bekle([&] { return (pid = test::cocuk_sureci(::getpid(), "sleep")).has_value(); }, 20s));
  const auto cocuk = oturmus_tanimlayicilar(*pid, {0, 1, 2});
  std::vector<int> numaralar;
  for (const auto& [fd, hedef] : cocuk) numaralar.push_back(fd);
  EXPECT_EQ(numaralar, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(test::paylasilan_nesneler(tanimlayicilar(::getpid()), cocuk, {0, 1, 2}), std::vector<std::string>{});
  ::kill(*pid, SIGKILL);
  // Okuyucular çocuğun bitişini bildirir.
  EXPECT_TRUE(test::bekle([&] { return kanal->hemen_al().has_value(); }, 20s));
}

TEST(CocukTanimlayicilari, ProgramSoketleriExecteKapanir) {
  asio::io_context io;
  asio::ip::udp::socket udp(io);
  ASSERT_FALSE(udp_soketi_ac(udp, asio::ip::udp::v4()));
  EXPECT_EQ(::fcntl(udp.native_handle(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);

  test::GeciciDizin d;
  const auto yol = (d / "s").string();
  asio::local::stream_protocol::acceptor dinleyici(io, asio::local::stream_protocol::endpoint(yol));
  dinleyici.non_blocking(true);
  asio::local::stream_protocol::socket baglanti(io);
  EXPECT_EQ(yerel_baglanti_al(dinleyici, baglanti), asio::error::would_block);
  asio::local::stream_protocol::socket istemci(io);
  istemci.connect(asio::local::stream_protocol::endpoint(yol));
  ASSERT_FALSE(yerel_baglanti_al(dinleyici, baglanti));
  EXPECT_EQ(::fcntl(baglanti.native_handle(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
}


// Kapının sahiplerine bakılırken bir sahip tam o anda çatallanmış olabilir: exec'ini bekleyen çocuk
// (burada bir boruda durdurulmuş) soketin kopyasını tutar ama sahip sayılmaz; sahipler onun exec'i
// beklenerek okunur. Exec'ten sonra da soketi tutan çocuk (exec'te kapanmayan soket) sahiptir.
TEST(CocukTanimlayicilari, KapininSahipleriCocuklarinExeciniBekler) {
  for (const bool sizan : {false, true}) {
    SCOPED_TRACE(sizan ? "exec'te kapanmayan soket" : "exec'te kapanan soket");
    const int soket = ::socket(AF_INET, SOCK_DGRAM | (sizan ? 0 : SOCK_CLOEXEC), 0);
    ASSERT_GE(soket, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(soket, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t n = sizeof a;
    ASSERT_EQ(::getsockname(soket, reinterpret_cast<sockaddr*>(&a), &n), 0);
    const auto kapi = ntohs(a.sin_port);
    int kapi_borusu[2];
    ASSERT_EQ(::pipe2(kapi_borusu, O_CLOEXEC), 0);
    const pid_t cocuk = ::fork();
    if (cocuk == 0) {
      ::close(kapi_borusu[1]);
      char c;
      (void)!::read(kapi_borusu[0], &c, 1);
      ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(cocuk, 0);
    ::close(kapi_borusu[0]);
    // Çocuk çatallanmış, exec etmemiş: o anki tablosunda soket var (beklemeden bakan iki sahip görür).
    EXPECT_EQ(test::udp_kapisi_sahipleri(kapi, 0ms).size(), 2u);
    std::jthread birak([&] {
      std::this_thread::sleep_for(300ms);
      ::close(kapi_borusu[1]);
    });
    const auto sahipler = test::udp_kapisi_sahipleri(kapi);
    birak.join();
    if (sizan) {
      EXPECT_EQ(sahipler, (std::vector<pid_t>{std::min(::getpid(), cocuk), std::max(::getpid(), cocuk)}));
    } else {
      EXPECT_EQ(sahipler, std::vector<pid_t>{::getpid()});
    }
    ::kill(cocuk, SIGKILL);
    ::waitpid(cocuk, nullptr, 0);
    ::close(soket);
  }
}

}  // namespace
}  // namespace kestrova
