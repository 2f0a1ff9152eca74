// Adlı olaylar ölen süreçlere dayanır: olayı bekleyen ya da kuran süreçler herhangi bir anda
// SIGKILL ile öldürülür; olay her seferinde bir sonraki kurmada bekleyeni uyandırır, hiçbir kurma ya
// da bekleme asılı kalmaz. Sınamanın kendisi asılı kalabilecek işleri ayrı bir süreçte, süre
// sınırıyla yürütür: asılı kalan bir kurma sınamayı asmaz, başarısız kılar.
#include "kestrova/hizmet/host_hizmet.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/core.h>

#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

const std::string OLAY = "Global\\Kestrova-DayanikliSinama";

// `is`i çatallanmış bir süreçte çalıştırır; çıkış kodu, `sinir` içinde bitmezse (asılı kaldı) yok.
std::optional<int> sinirli_surecte(const std::function<int()>& is, std::chrono::seconds sinir) {
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    int kod = 255;
    try {
      kod = is();
    } catch (...) {
    }
    ::_exit(kod);
  }
  const int tutamac = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  pollfd p{tutamac, POLLIN, 0};
  const bool bitti = ::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(sinir).count())) > 0;
  if (!bitti) ::kill(pid, SIGKILL);
  int durum = 0;
  ::waitpid(pid, &durum, 0);
  ::close(tutamac);
  if (!bitti) return std::nullopt;
  return WIFEXITED(durum) ? WEXITSTATUS(durum) : 128 + WTERMSIG(durum);
}

// Çocuk süreç: olayı açar ve `is`i yapar.
pid_t olayla_cocuk(const std::function<void(AdliOlay&)>& is) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    auto o = AdliOlay::ac(OLAY);
    if (!o) ::_exit(3);
    is(*o);
    ::_exit(0);
  }
  return pid;
}

// Süreç olayda (futex üstünde) uyuyor mu.
bool futexte_bekliyor(pid_t pid) {
  return metin_dosyasi_oku(fmt::format("/proc/{}/wchan", pid)).deger_yoksa("").find("futex") != std::string::npos;
}

// Canlı bir bekleyen, kurulan olayla uyanır mı (bekleyen ayrı süreçte).
bool bekleyen_uyanir(AdliOlay& olay) {
  olay.sifirla();
  const pid_t bekleyen = olayla_cocuk([](AdliOlay& o) { ::_exit(o.bekle(20s) ? 0 : 1); });
  olay.kur();
  int durum = 0;
  ::waitpid(bekleyen, &durum, 0);
  return WIFEXITED(durum) && WEXITSTATUS(durum) == 0;
}

class AdliOlayDayanikliligi : public ::testing::Test {
 protected:
  void TearDown() override { AdliOlay::kaldir(OLAY); }
  test::OrtamDegiskeni onek_{"KESTROVA_OLAY_ONEKI", fmt::format("sinama-dayanikli-{}-", ::getpid())};
};

// Beklerken öldürülen süreç: ardından olay kurulur, sıfırlanır, yeniden kurulur (oturum iki kez
// değişince hizmetin yaptığı gibi); hiçbiri asılı kalmaz ve yeni bir bekleyen uyanır.
TEST_F(AdliOlayDayanikliligi, BeklerkenOlenSurectenSonraKurmaAsiliKalmaz) {
  auto sonuc = sinirli_surecte(
      [] {
        auto olay = AdliOlay::yarat(OLAY);
        if (!olay) return 2;
        for (int tur = 0; tur < 4; ++tur) {
          const pid_t bekleyen = olayla_cocuk([](AdliOlay& o) { o.bekle(); });
          (void)test::bekle([&] { return futexte_bekliyor(bekleyen); }, 10s);
          ::kill(bekleyen, SIGKILL);
          ::waitpid(bekleyen, nullptr, 0);
          olay->kur();
          olay->sifirla();
          olay->kur();
          olay->sifirla();
        }
        return bekleyen_uyanir(*olay) ? 0 : 1;
      },
      30s);
  ASSERT_TRUE(sonuc.has_value()) << "ölen bir bekleyenden sonra olayı kurmak asılı kaldı";
  EXPECT_EQ(*sonuc, 0);
}

// Bekleyenler (elle ve kendiliğinden sıfırlanan beklemeler) ve kuranlar rastgele anlarda
// öldürülür, yerlerine yenileri başlar; her öldürmeden sonra canlı bir bekleyen kurmayla uyanır.
TEST_F(AdliOlayDayanikliligi, RastgeleAnlardaOlenBekleyenlerVeKuranlar) {
  const unsigned tohum = std::random_device{}();
  auto sonuc = sinirli_surecte(
      [tohum] {
        auto olay = AdliOlay::yarat(OLAY);
        if (!olay) return 2;
        std::mt19937 r(tohum);
        auto is = [](int tur) -> std::function<void(AdliOlay&)> {
          // Her döngü kısa bir uykuyla: kurulu olayda beklemeler hemen döner.
          switch (tur % 3) {
            case 0:
              return [](AdliOlay& o) {
                for (;;) {
                  o.bekle();
                  std::this_thread::sleep_for(100us);
                }
              };
            case 1:
              return [](AdliOlay& o) {
                for (;;) (void)o.bekle_ve_sifirla(5ms);
              };
            default:
              return [](AdliOlay& o) {
                for (;;) {
                  o.kur();
                  o.sifirla();
                  std::this_thread::sleep_for(100us);
                }
              };
          }
        };
        std::vector<pid_t> cocuklar;
        for (int i = 0; i < 6; ++i) cocuklar.push_back(olayla_cocuk(is(i)));
        for (int oldurme = 0; oldurme < 120; ++oldurme) {
          std::this_thread::sleep_for(std::chrono::microseconds(r() % 3000));
          const std::size_t i = r() % cocuklar.size();
          ::kill(cocuklar[i], SIGKILL);
          ::waitpid(cocuklar[i], nullptr, 0);
          cocuklar[i] = olayla_cocuk(is(static_cast<int>(r() % 3)));
        }
        for (pid_t p : cocuklar) {
          ::kill(p, SIGKILL);
          ::waitpid(p, nullptr, 0);
        }
        for (int i = 0; i < 3; ++i)
          if (!bekleyen_uyanir(*olay)) return 1;
        return 0;
      },
      60s);
  ASSERT_TRUE(sonuc.has_value()) << "olay asılı kaldı (tohum " << tohum << ")";
  EXPECT_EQ(*sonuc, 0) << "tohum " << tohum;
}

}  // namespace
}  // namespace kestrova
