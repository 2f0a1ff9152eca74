// Çocuklar yalnız kendileri için olanı alır: programın başlattığı her süreç (hizmet yöneticisinin
// hizmeti, hizmetin hostu, hostun tepsisi, yeniden açılan pencere, görüntüleyici çocukları, dosya
// seçici, başlatıcılar) standart girdi, çıktı ve hatasının yanında yalnız kendisine verilen
// tanımlayıcıyı tutar; çağıranın soketleri, boruları ve dosyaları — exec'te kapanmayanlar da —
// geçmez. Çocuğun /proc/<pid>/fd tablosu okunur. Programın kendi açtığı soketler de exec'te kapanır.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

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

}  // namespace
}  // namespace kestrova
