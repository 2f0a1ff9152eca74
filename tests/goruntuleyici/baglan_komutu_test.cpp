// `kestrova baglan` seçenekleri: şifrenin kaynağı ve hatalar; pencere açılamayacaksa bağlanılmaz.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "kestrova/goruntuleyici/baglan_komutu.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

TEST(BaglanSecenekleri, SifreninKaynagiVeHatalar) {
  struct Durum {
    std::vector<std::string> sozcukler;
    std::optional<std::string> satir;  // standart girdinin kırpılmış satırı (yoksa okuma hatası)
    std::string hedef, sifre, hata;
  };
  const Durum durumlar[] = {
      {{"baglan"}, "", "", "", "kullanım: kestrova baglan <numara|ip> --sifre <şifre>"},
      {{"baglan", "1.2.3.4"}, "", "", "", "--sifre gerekli"},
      {{"baglan", "1.2.3.4", "--sifre"}, "", "", "", "--sifre gerekli"},
      {{"baglan", "1.2.3.4", "--sifre", "abc"}, "", "1.2.3.4", "abc", ""},
      // --sifre-stdin üstün gelir; --sifre'nin değeri kullanılmaz.
      {{"baglan", "ad@firma", "--sifre", "abc", "--sifre-stdin"}, "gizli 1", "ad@firma", "gizli 1", ""},
      {{"baglan", "ad@firma", "--sifre-stdin"}, "", "ad@firma", "", ""},
      {{"baglan", "ad@firma", "--sifre-stdin"}, std::nullopt, "", "", "standart girdi kapandı"},
      // "--sifre" ikinci sözcükse hedeftir; değeri ondan sonraki sözcük.
      {{"baglan", "--sifre", "xyz"}, "", "--sifre", "xyz", ""},
  };
  for (const auto& d : durumlar) {
    int okuma = 0;
    auto r = baglan_secenekleri(d.sozcukler, [&]() -> Sonuc<std::string> {
      ++okuma;
      if (!d.satir) return Hata("standart girdi kapandı");
      return *d.satir;
    });
    const std::string ad = d.sozcukler.size() > 2 ? d.sozcukler[2] : "-";
    if (!d.hata.empty()) {
      ASSERT_FALSE(r) << ad;
      EXPECT_EQ(r.hata().mesaj, d.hata) << ad;
      continue;
    }
    ASSERT_TRUE(r) << r.hata().mesaj;
    EXPECT_EQ(r->hedef, d.hedef);
    EXPECT_EQ(r->sifre, d.sifre);
    EXPECT_EQ(okuma, d.satir && std::find(d.sozcukler.begin(), d.sozcukler.end(), "--sifre-stdin") != d.sozcukler.end());
  }
}

// Pencere açılamayacaksa görüntüleyici hiç bağlanmaz (host bir bağlantı denemesi bile görmez); komut
// tek bir hata satırıyla biter. Bağlantı pencere sistemi açılırken kurulduğu için bu ayrıca
// denetlenir: ekran adı yoksa, o ekrana ulaşılamıyorsa ya da pencere sisteminin kitaplığı
// (bağlantı kurulurken, ona koşut yüklenir) yüklenemiyorsa: yükleme hatası pencere sistemi
// açılırken kendi metniyle bildirilir.
TEST(BaglanKomutu, PencereAcilamazsaBaglanilmaz) {
  struct Durum {
    const char* ad;
    const char* ekran;  // DISPLAY; boşsa silinir
    bool bozuk_sdl;     // kitaplık arama yolunun başında ELF olmayan bir libSDL2-2.0.so.0
    std::string hata_basi;
  };
  const Durum durumlar[] = {
      {"ekran adı yok", "", false, "Hata: Pencere sistemi açılamadı: X ekranı yok (DISPLAY ayarlı mı?)\n"},
      {"ulaşılamayan ekran", ":59999", false, "Hata: Pencere sistemi açılamadı: "},
      {"SDL2 yüklenemiyor", ":59999", true, "Hata: Pencere sistemi açılamadı: SDL2 kitaplığı yüklenemedi: "},
  };
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // Hostun yerinde yalnız dinleyen bir UDP soketi.
    const int soket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(soket, 0);
    sockaddr_in adres{};
    adres.sin_family = AF_INET;
    adres.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(soket, reinterpret_cast<sockaddr*>(&adres), sizeof adres), 0);
    socklen_t boy = sizeof adres;
    ASSERT_EQ(::getsockname(soket, reinterpret_cast<sockaddr*>(&adres), &boy), 0);
    const std::string hedef = "127.0.0.1:" + std::to_string(ntohs(adres.sin_port));

    test::GeciciDizin dizin;
    std::vector<std::string> ortam = {"ProgramData=" + (dizin.yol() / "makine").string(),
                                      "LOCALAPPDATA=" + (dizin.yol() / "yerel").string(),
                                      "HOME=" + (dizin.yol() / "ev").string(),
                                      "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "LANG=C.UTF-8", "LC_ALL", "LC_MESSAGES",
                                      "LANGUAGE"};
    ortam.push_back(*d.ekran ? std::string("DISPLAY=") + d.ekran : std::string("DISPLAY"));
    if (d.bozuk_sdl) {
      const auto klasor = dizin.yol() / "kitaplik";
      std::filesystem::create_directories(klasor);
      std::ofstream(klasor / "libSDL2-2.0.so.0") << "ELF değil\n";
      ortam.push_back("LD_LIBRARY_PATH=" + klasor.string());
    }
    auto r = test::program_calistir(test::program_yolu(), {"baglan", hedef, "--sifre-stdin"}, ortam, "abc234\n");
    EXPECT_EQ(r.kod, 1);
    // İlk satır komutun hatasıdır (temizleyicili derlemede ardından sızıntı özeti gelebilir).
    EXPECT_EQ(r.hata.rfind(d.hata_basi, 0), 0u) << r.hata;
    EXPECT_EQ(r.hata.find("Bağlantı bitti"), std::string::npos) << r.hata;
    EXPECT_EQ(r.cikti, "");

    char tampon[2048];
    const ssize_t n = ::recv(soket, tampon, sizeof tampon, MSG_DONTWAIT);
    const int hata = errno;
    EXPECT_EQ(n, -1) << "host bir bağlantı denemesi gördü";
    EXPECT_TRUE(hata == EAGAIN || hata == EWOULDBLOCK);
    ::close(soket);
  }
}

}  // namespace
}  // namespace kestrova
