#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "cekirdek/tel/bellek.hpp"

namespace kestrova {
namespace {

// Büyük tampon boyutlama, resize/assign ile aynı sonucu verir: eski içerik kalır, yenisi sıfırdır.
TEST(BuyukTampon, ResizeVeAssignIleAyni) {
  constexpr std::size_t BUYUK = BUYUK_TAMPON_ESIGI / sizeof(std::uint32_t) + 123;
  struct Durum {
    std::size_t once, sonra;
  };
  for (const Durum d : {Durum{0, BUYUK}, Durum{1000, BUYUK}, Durum{BUYUK, 10}, Durum{10, 20}, Durum{BUYUK, 2 * BUYUK}}) {
    std::vector<std::uint32_t> a(d.once), b(d.once);
    for (std::size_t i = 0; i < d.once; ++i) a[i] = b[i] = static_cast<std::uint32_t>(i * 2654435761u);
    a.resize(d.sonra);
    buyuk_boyutla(b, d.sonra);
    EXPECT_EQ(a, b) << d.once << " → " << d.sonra;

    a.assign(d.sonra, 7u);
    buyuk_doldur(b, d.sonra, 7u);
    EXPECT_EQ(a, b) << d.once << " → " << d.sonra;
  }
}

// Yeni bir iş parçacığında (her oturumun resim iş parçacığı gibi) üç ekran boyunda tampon kurulup
// bırakılır; iş parçacığının kurduğu bellek sayfası sayısı döner.
long oturum_tamponlari_sayfasi() {
  long sayfa = 0;
  std::thread([&] {
    rusage once{}, sonra{};
    getrusage(RUSAGE_THREAD, &once);
    std::vector<std::vector<std::uint8_t>> tamponlar;
    for (int i = 0; i < 3; ++i) tamponlar.emplace_back(std::size_t{8} << 20);  // sıfırla doldurulur
    getrusage(RUSAGE_THREAD, &sonra);
    sayfa = sonra.ru_minflt - once.ru_minflt;
  }).join();
  return sayfa;
}

// Tutulan büyük tamponların sayfaları bırakılınca süreçte kalır: ikinci oturumun tamponları yeniden
// sayfa kurmaz (kitaplığın öntanımlısında ilk iki oturum 24 MB'ın her sayfasını yeniden kuruyordu).
// g++ temizleyiciyi __SANITIZE_ADDRESS__ ile, clang __has_feature ile bildirir.
constexpr bool adres_temizleyicili() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

TEST(BuyukTampon, TutulanTamponlarinSayfalariSonrakiOturumdaKurulmaz) {
  if (adres_temizleyicili()) GTEST_SKIP() << "AddressSanitizer kendi ayırıcısını kullanır (kitaplığın ayarları geçmez)";
  buyuk_tamponlari_tut();
  (void)oturum_tamponlari_sayfasi();
  const long sayfa = oturum_tamponlari_sayfasi();
  const long tum = (std::int64_t{24} << 20) / ::sysconf(_SC_PAGESIZE);
  EXPECT_LT(sayfa, tum / 10) << "kurulan sayfa " << sayfa << " / " << tum;
}

}  // namespace
}  // namespace kestrova
