// Pano izleyicisinin kuralları bellek panosuyla: ilk okuma gönderilmez, yankı yok, sınırlar,
// dosya listesi içeriğe üstün gelir; izleyici iş parçacığı durdurma bayrağıyla biter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "cekirdek/aktarim/pano.hpp"
#include "tests/ortak/ornek_mesajlar.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

using test::pano_metni;
// An image payload of exactly n bytes. The byte value 7 plays no part in the checks, which vary
// just the size.
PanoIcerigi resim(std::size_t n) { return PanoIcerigi{PanoIcerigi::Resim{Baytlar(n, 7)}}; }

// Bir tur atar ve gönderilenleri toplar.
struct Duzenek {
  // Carries what the watcher remembers from one turn to the next, so a test must use one Duzenek
  // for its whole story and a new one for an unrelated case.
  PanoIzleyici iz;
  BellekPanosu pano;
  PanoKanali giden;
  PanoKanali gelen;

  // Runs one turn on the calling thread, then empties giden, so the result holds what was sent
  // since the previous call. The turn must also return true, which it does here while the channels
  // are open.
  std::vector<PanoDegisikligi> tur() {
    EXPECT_TRUE(pano_turu(iz, pano, giden, gelen));
    std::vector<PanoDegisikligi> r;
    while (auto d = giden.hemen_al()) r.push_back(std::move(*d));
    return r;
  }
};

TEST(PanoIzleyici, IlkOkumaGonderilmezSonrakiDegisiklikGider) {
  Duzenek d;
  d.pano.kopyala(pano_metni("oturumdan önce"));
  // The first turn takes the text already there as its starting point. The second turn shows that
  // the text was dropped, not just delayed.
  EXPECT_TRUE(d.tur().empty());
  EXPECT_TRUE(d.tur().empty());
  d.pano.kopyala(pano_metni("yeni"));
  auto g = d.tur();
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(std::get<PanoIcerigi>(g[0].deger), pano_metni("yeni"));
  // Aynısı yeniden kopyalanınca bir daha gitmez.
  d.pano.kopyala(pano_metni("yeni"));
  EXPECT_TRUE(d.tur().empty());
}

TEST(PanoIzleyici, BosPanoylaBaslayanOturumdaIlkKopyaGider) {
  Duzenek d;
  // An empty clipboard also uses up the first read. If it did not, the copy below would be taken
  // as the starting point and lost.
  EXPECT_TRUE(d.tur().empty());
  d.pano.kopyala(pano_metni("ilk kopya"));
  EXPECT_EQ(d.tur().size(), 1u);
}

TEST(PanoIzleyici, KarsidanGelenGeriGonderilmez) {
  Duzenek d;
  EXPECT_TRUE(d.tur().empty());
  // The turn writes the incoming text to pano, and the next turn reads it back from there. It must
  // recognise it as already known, or two machines would keep sending the same text to each other.
  d.gelen.gonder(PanoDegisikligi{pano_metni("karşıdan")});
  EXPECT_TRUE(d.tur().empty());
  EXPECT_EQ(d.pano.pano_oku(), pano_metni("karşıdan"));
  EXPECT_TRUE(d.tur().empty());
}

TEST(PanoIzleyici, BoySinirlari) {
  struct Durum {
    PanoIcerigi icerik;
    bool gider;
  };
  // The sign takes 4 bytes in UTF-8, so this text is 262144 characters but 1048576 bytes. It is
  // expected to pass, which shows that the text limit counts characters, not bytes.
  std::string dort_bayt;
  for (int i = 0; i < 262144; ++i) dort_bayt += "𝄞";
  // Both limits are inclusive: 262144 characters and 921600 image bytes still go, one more does
  // not. Empty text and a zero-byte image are not sent either.
  const std::vector<Durum> durumlar = {
      {pano_metni(std::string(262144, 'a')), true},  {pano_metni(std::string(262145, 'a')), false},
      {pano_metni(dort_bayt), true},                 {pano_metni(""), false},
      {resim(921600), true},                         {resim(921601), false},
      {resim(0), false},
  };
  for (const auto& durum : durumlar) {
    Duzenek d;
    // Uses up the first read. Without it the rows expected to go would be swallowed as the
    // starting point.
    d.pano.kopyala(pano_metni("başlangıç"));
    EXPECT_TRUE(d.tur().empty());
    d.pano.kopyala(durum.icerik);
    EXPECT_EQ(d.tur().size(), durum.gider ? 1u : 0u);
    // Sınır dışı içerik bir daha bakılmaz.
    EXPECT_TRUE(d.tur().empty());
  }
}

using GeciciKlasor = test::GeciciDizin;

TEST(PanoIzleyici, DosyaListesiKuralari) {
  GeciciKlasor k;
  for (const char* ad : {"a.txt", "b.txt", "c.txt"}) std::ofstream(k / ad) << ad;
  // The link points back to its own folder, so bag/b.txt and b.txt are two paths to one file.
  fs::create_directory_symlink(k.yol(), k / "bag");
  const std::string a = (k / "a.txt").string(), b = (k / "b.txt").string(), c = (k / "c.txt").string();

  Duzenek d;
  d.pano.dosya_kopyala({a});
  EXPECT_TRUE(d.tur().empty());  // ilk okuma
  d.pano.dosya_kopyala({a, b});
  auto g = d.tur();
  ASSERT_EQ(g.size(), 1u);
  // The whole new list goes, in the order it was copied, not just the added b.
  EXPECT_EQ(std::get<PanoDegisikligi::Dosyalar>(g[0].deger).yollar, (std::vector<std::string>{a, b}));
  // Aynı küme başka sırayla ve başka yollarla (bağ üzerinden, fazladan ayırıcıyla) yeniden gitmez.
  d.pano.dosya_kopyala({(k / "bag" / "b.txt").string(), k.yol().string() + "//./a.txt"});
  EXPECT_TRUE(d.tur().empty());
  // Karşıdan gelip yazılan dosyalar geri gitmez.
  d.gelen.gonder(PanoDegisikligi{PanoDegisikligi::Dosyalar{{c}}});
  EXPECT_TRUE(d.tur().empty());
  // c became known through gelen, so finding the same file on the clipboard does not count as a
  // local change.
  d.pano.dosya_kopyala({c});
  EXPECT_TRUE(d.tur().empty());
  // Boşaltılan liste bir şey göndermez.
  d.pano.dosya_kopyala({});
  EXPECT_TRUE(d.tur().empty());
  d.pano.dosya_kopyala({b});
  EXPECT_EQ(d.tur().size(), 1u);
}

TEST(PanoIzleyici, VarOlmayanYolKendiParcalarindanKarsilastirilir) {
  // Nothing on disk can resolve these paths, so they are cleaned as text: a doubled separator, "."
  // and a trailing separator go. ".." stays, since dropping "yok/.." as text would give the wrong
  // place if yok were a link.
  const auto v = kanonik_yollar({"/yok/klasor//./a.txt", "/yok/klasor/a.txt/", "/yok/../x"});
  EXPECT_EQ(v[0], fs::path("/yok/klasor/a.txt"));
  EXPECT_EQ(v[1], fs::path("/yok/klasor/a.txt"));
  EXPECT_EQ(v[2], fs::path("/yok/../x"));
}

TEST(PanoIzleyici, DosyaListesiDegisenTurdaIcerigeBakilmaz) {
  GeciciKlasor k;
  std::ofstream(k / "a.txt") << "a";
  Duzenek d;
  EXPECT_TRUE(d.tur().empty());
  d.pano.dosya_kopyala({(k / "a.txt").string()});
  auto g = d.tur();
  ASSERT_EQ(g.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<PanoDegisikligi::Dosyalar>(g[0].deger));
}

TEST(PanoIzleyici, IsParcacigiBayraklaYaDaKanalKapanincaBiter) {
  auto pano = std::make_shared<BellekPanosu>();
  auto giden = std::make_shared<PanoKanali>();
  auto gelen = std::make_shared<PanoKanali>();
  auto dur = std::make_shared<std::atomic<bool>>(false);
  // The sleep function captures these counters by reference. They outlive both threads because
  // each thread is joined before the test returns.
  std::atomic<int> tur{0};
  PanoIzleyiciAyari ayar;
  // Sahte uyku: her tur arası bekleme ölçülür, gerçekten beklenmez.
  std::atomic<long> toplam_bekleme{0};
  ayar.uyu = [&](std::chrono::milliseconds s) {
    toplam_bekleme += s.count();
    ++tur;
    std::this_thread::yield();
  };
  pano->kopyala(pano_metni("önce"));
  std::thread is(pano_izleyicisi, pano, giden, gelen, dur, ayar);
  while (tur < 3) std::this_thread::yield();
  // Three waits have passed, so "önce" has surely been taken as the first read. Copying earlier
  // could make "sonra" the starting point, and the loop below would then spin forever.
  pano->kopyala(pano_metni("sonra"));
  std::optional<PanoDegisikligi> d;
  while (!(d = giden->hemen_al())) std::this_thread::yield();
  EXPECT_EQ(std::get<PanoIcerigi>(d->deger), pano_metni("sonra"));
  dur->store(true);
  is.join();
  // How many turns run before the flag is seen differs from run to run, so the total itself cannot
  // be checked. Divisibility by 400 fits a fixed pause of 400 ms between turns.
  EXPECT_EQ(toplam_bekleme.load() % 400, 0);

  // Gönderilecek kanal kapanınca da biter.
  dur->store(false);
  giden->kapat();
  std::thread is2(pano_izleyicisi, pano, giden, gelen, dur, ayar);
  is2.join();
}

}  // namespace
}  // namespace kestrova
