// Bağlantı sürücüsünün görüntüleyici oturumu, ayrı süreçteki gerçek bir hosta karşı: pencerenin
// dosya yöneticisinden yüklediği dosya hostun seçilen klasörüne iner, indirilen dosya kullanıcının
// indirilenler klasörüne taşınır; alınanların geçici klasörü yalnız bu hesaba açıktır.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "cekirdek/baglanti/hedef.hpp"
#include "kestrova/goruntuleyici/baglan_yolu.hpp"
#include "kestrova/goruntuleyici/goruntuleyici.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"
#include "tests/ortak/iki_surec.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

TEST(BaglanYolu, DosyaYoneticisindenYuklemeVeIndirmeGercekHostla) {
  test::GeciciDizin dizin;
  const fs::path kok = dizin.yol();
  test::AyriHost host(kok / "host");
  ASSERT_TRUE(host.hazir()) << host.gunluk();

  // Bu süreç görüntüleyicidir: kendi ev, geçici ve indirilenler klasörleriyle, ekransız.
  test::OrtamDegiskeni ev("HOME", (kok / "izleyici-ev").string());
  test::OrtamDegiskeni profil("USERPROFILE", std::nullopt);
  test::OrtamDegiskeni calisma("XDG_RUNTIME_DIR", (kok / "izleyici-calisma").string());
  test::OrtamDegiskeni ekran("DISPLAY", std::nullopt);

  const fs::path yerel = kok / "yerel" / "yukle.bin";
  test::ornek_dosya_yaz(yerel, 300000, 7);
  const fs::path hedef = kok / "host-hedef";
  fs::create_directories(hedef);
  const fs::path paylasilan = kok / "host-paylasilan" / "indir.bin";
  test::ornek_dosya_yaz(paylasilan, 200000, 9);

  GoruntuleyiciBaglami b;
  b.sifre = host.sifre();
  b.klavye = []() -> Sonuc<std::string> { return std::string("tr-q"); };
  b.kimlik = std::make_shared<CihazKimligi>();
  b.kimlik->tohum[0] = 1;
  b.kareler = std::make_shared<AsenkronKanal<Resim>>(2);
  b.gecikme = std::make_shared<std::atomic<std::uint32_t>>(0);
  b.aktarim = std::make_shared<AktarimPaylasimi>();
  auto islev = goruntuleyici_oturum_islevi(b);

  OturumIstegi istek;
  auto ulasim = std::make_shared<Ulasim>();
  ulasim->adres = SoketAdresi(asio::ip::make_address("127.0.0.1"), host.kapi());
  istek.ulasim.ayrinti = ulasim;
  // Taken before istek is moved into the session: these are the test's ends of the same channels.
  DenemeKanallari kanallar = istek.kanallar;

  asio::io_context io;
  std::optional<Bos> sonuc;
  std::atomic<bool> bitti{false};
  // The result is stored before bitti is set, so whoever sees the flag true also finds sonuc
  // filled.
  asio::co_spawn(io, islev(std::move(istek)), [&](std::exception_ptr, Bos r) {
    sonuc = std::move(r);
    bitti = true;
  });
  // Resimler tüketilir ki oturum beklemesin.
  asio::co_spawn(
      io,
      [k = b.kareler]() -> Gorev<void> {
        // Ends when al() yields nothing, which happens after kareler is closed below.
        while (co_await k->al()) {
        }
      },
      asio::detached);
  // Started after the coroutines are queued, because run() returns at once when there is no work.
  // Until the join, no ASSERT may be used: an early return would destroy a joinable thread and
  // terminate the process.
  std::thread is([&] { io.run(); });

  std::atomic<bool> kabul{false};
  bool yuklendi = false, indirildi = false;
  asio::co_spawn(
      io,
      [&]() -> Gorev<void> {
        // Waits for acceptance before sending anything. Without a value nothing is sent, so both
        // file waits below run out and kabul stays false for the check at the end.
        kabul = (co_await kanallar.kabul->al()).has_value();
        if (!kabul) co_return;
        PencereYuklemesi y;
        y.dosyalar = {yerel.string()};
        y.hedef = hedef.string();
        (void)co_await kanallar.yukleme->gonder(std::move(y));
        OturumMesaji indir = OturumMesaji::IndirIste{{paylasilan.string()}};
        (void)co_await kanallar.giden->gonder(std::move(indir));
      },
      asio::detached);

  const fs::path indirilen = kok / "izleyici-ev" / "Downloads" / "Kestrova" / "indir.bin";
  // Equal digests mean that the whole content arrived; a half-written file does not match yet. The
  // result is kept and checked after the join.
  yuklendi = test::bekle([&] { return test::dosya_ozeti(hedef / "yukle.bin") == test::dosya_ozeti(yerel); });
  indirildi = test::bekle([&] { return test::dosya_ozeti(indirilen) == test::dosya_ozeti(paylasilan); });
  // Closing the frame channel is what brings the session to an end here, so it has to come before
  // the wait for bitti.
  b.kareler->kapat();
  EXPECT_TRUE(test::bekle([&] { return bitti.load(); }));
  // stop() lets run() return even if a coroutine is still waiting, so join() does not hang on it.
  // The join must come before the locals go away, as the coroutines hold references to them.
  io.stop();
  is.join();

  EXPECT_TRUE(kabul.load()) << host.gunluk();
  EXPECT_TRUE(yuklendi) << host.gunluk();
  EXPECT_TRUE(indirildi) << host.gunluk();
  ASSERT_TRUE(sonuc.has_value());
  EXPECT_TRUE(*sonuc) << sonuc->hata().zincir();

  // Alınanların geçici klasörü (indirilenler oradan taşınır) yalnız bu hesaba açıktır; hostunki de.
  struct stat st {};
  ASSERT_EQ(::stat(gecici_klasor().c_str(), &st), 0) << gecici_klasor();
  // The mask drops the file type bits and leaves the permissions: 0700 passes, 0755 fails.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(host.alma_klasoru().c_str(), &st), 0) << host.alma_klasoru();
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace kestrova
