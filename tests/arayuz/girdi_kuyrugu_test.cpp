// Girdi kuyruğu: olay dizilerinin karelere bölünüşü, bir tablo. Her kare, içindekilerin kısa
// yazımıyla: F x,y fare yeri; Fd fare dışarıda; T kod± tuş; D tuş± fare düğmesi; M'..' metin;
// W y,d tekerlek; O± odak; Y yineleme.
#include "kestrova/arayuz/girdi_kuyrugu.hpp"

#include <gtest/gtest.h>

#include <fmt/core.h>

namespace kestrova {
namespace {

// Feeds lists of input events to GirdiKuyrugu and checks how it deals them out over frames. The
// table test drains the queue with kare_girdisi and turns each frame into a short string through
// yaz, so a split is compared as a list of strings. The other tests look at state kept beside the
// queue: the screen position of the last button event, and what is held when hepsini_birak is
// called. A key is a modifier if the predicate passed to the constructor says so.
constexpr int A = 4, B = 5, ENTER = 40, SIL = 42, CTRL = 224;

using G = PencereGirdisi;

std::string yaz(const KareGirdisi& g) {
  std::string s;
  const auto ekle = [&](const std::string& p) { s += (s.empty() ? "" : " ") + p; };
  // Expected strings depend on this order of parts, whatever order the events came in: losing
  // focus with a key and a button held reads T4- D0- O-.
  if (g.fare) ekle(fmt::format("F{},{}", g.fare->first, g.fare->second));
  if (g.fare_disarida) ekle("Fd");
  for (const auto& [k, b] : g.tuslar) ekle(fmt::format("T{}{}", k, b ? '+' : '-'));
  for (const auto& [k, b] : g.fare_tuslari) ekle(fmt::format("D{}{}", k, b ? '+' : '-'));
  if (!g.metin.empty()) ekle("M'" + g.metin + "'");
  if (g.teker_yatay != 0 || g.teker_dikey != 0) ekle(fmt::format("W{},{}", g.teker_yatay, g.teker_dikey));
  // odak is unset when focus did not change in the frame, so O- means a loss, not a lack of news.
  if (g.odak) ekle(*g.odak ? "O+" : "O-");
  if (g.yineleme) ekle("Y");
  return s;
}

struct KuyrukDurumu {
  const char* ad;
  std::vector<G> olaylar;
  std::vector<std::string> kareler;
};

TEST(GirdiKuyrugu, OlaylarKarelereBolunur) {
  // A press comes one frame after its position: a press at 30,40 gives F30,40 and then F30,40 D0+.
  // A release takes its new position along in the same frame, as in F50,60 D0-.
  const std::vector<KuyrukDurumu> durumlar = {
      {"basılıp bırakılan tuş iki karede", {G::tus(ENTER, true), G::tus(ENTER, false)}, {"T40+", "T40-"}},
      {"iki ayrı tuş bir karede", {G::tus(A, true), G::tus(B, true)}, {"T4+ T5+"}},
      {"harf ve metni bir karede, bırakılışı sonrakinde", {G::tus(A, true), G::yazi("a"), G::tus(A, false)},
       {"T4+ M'a'", "T4-"}},
      {"silmeden sonraki harf sonraki karede",
       {G::tus(SIL, true), G::tus(SIL, false), G::tus(A, true), G::yazi("a")},
       {"T42+", "T42- T4+ M'a'"}},
      {"harften sonraki silme aynı karede (metin önce işlenir)",
       {G::tus(A, true), G::yazi("a"), G::tus(A, false), G::tus(SIL, true), G::tus(SIL, false)},
       {"T4+ M'a'", "T4- T42+", "T42-"}},
      {"başka bir basıştan sonraki metin sonraki karede",
       {G::tus(SIL, true), G::tus(A, true), G::yazi("a")},
       {"T42+ T4+", "M'a'"}},
      {"iki harf art arda", {G::tus(A, true), G::yazi("a"), G::tus(B, true), G::yazi("b")}, {"T4+ T5+ M'ab'"}},
      {"Ctrl+A", {G::tus(CTRL, true), G::tus(A, true), G::tus(A, false), G::tus(CTRL, false)},
       {"T224+ T4+", "T4- T224-"}},
      {"basıştan sonraki değiştirici sonraki karede", {G::tus(A, true), G::tus(CTRL, true)}, {"T4+", "T224+"}},
      {"tıklama yerinde", {G::fare(10, 10), G::fare_tusu(0, true, 10, 10), G::fare_tusu(0, false, 10, 10)},
       {"F10,10", "F10,10 D0+", "F10,10 D0-"}},
      {"tıklamanın yeri düğme olayınınki",
       {G::fare(5, 5), G::fare_tusu(0, true, 30, 40), G::fare(50, 60), G::fare_tusu(0, false, 50, 60)},
       {"F30,40", "F30,40 D0+", "F50,60 D0-"}},
      {"tıklamadan sonraki tuş sonraki karede", {G::fare_tusu(0, true, 1, 1), G::tus(A, true)}, {"F1,1", "F1,1 D0+", "T4+"}},
      {"tuştan sonraki tıklama sonraki karede", {G::tus(A, true), G::fare_tusu(0, true, 1, 1)}, {"F1,1 T4+", "F1,1 D0+"}},
      {"iki düğme aynı yerde bir karede", {G::fare_tusu(0, true, 1, 1), G::fare_tusu(1, true, 1, 1)},
       {"F1,1", "F1,1 D0+ D1+"}},
      {"odak kaybı basılıları bırakır", {G::tus(A, true), G::fare_tusu(0, true, 2, 2), G::odak(false), G::tus(B, true)},
       {"F2,2 T4+", "F2,2 D0+", "T4- D0- O-", "T5+"}},
      {"gidişler birleşir", {G::fare(1, 1), G::fare(2, 2), G::fare(3, 3)}, {"F3,3"}},
      {"dışarı çıkış", {G::fare(1, 1), G::fare_ayrildi()}, {"Fd"}},
      {"tekerlek birleşir", {G::teker(0, 1), G::teker(0, 2)}, {"W0,3"}},
      {"yineleme durum değiştirmez", {G::tus(A, true), G::tus(A, true), G::tus(A, false)}, {"T4+ Y", "T4-"}},
      {"eşsiz bırakma yok sayılır", {G::tus(A, false), G::fare_tusu(2, false, 4, 4)}, {"F4,4"}},
  };
  for (const KuyrukDurumu& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // A fresh queue per case keeps held keys from leaking. The predicate matters for the split: A
    // then B share a frame, A then CTRL do not.
    GirdiKuyrugu k([](int kod) { return kod == CTRL; });
    for (const G& o : d.olaylar) k.ekle(o);
    // The loop below gives up at 20 frames, so a queue that never empties fails the comparison
    // instead of hanging; the longest case needs four.
    std::vector<std::string> kareler;
    while (!k.bos() && kareler.size() < 20) kareler.push_back(yaz(k.kare_girdisi()));
    EXPECT_EQ(kareler, d.kareler);
  }
}

// Düğme olayının ekrandaki yeri yalnız düğmenin durum değiştirdiği parçada bilinir (o karede
// imlecin yeri odur); sonraki parçada ve hepsi bırakılınca kalmaz.
TEST(GirdiKuyrugu, DugmeninEkrandakiYeriKendiParcasindadir) {
  GirdiKuyrugu k([](int) { return false; });
  k.ekle(G::fare_tusu(0, true, 12, 23, std::pair{512, 23}));
  k.ekle(G::tus(A, true));
  k.ekle(G::fare_tusu(0, false, 40, 23, std::pair{540, 23}));
  k.ekle(G::fare_tusu(0, true, 41, 23));
  std::vector<std::optional<std::pair<int, int>>> yerler;
  while (!k.bos()) {
    const KareGirdisi g = k.kare_girdisi();
    EXPECT_EQ(g.dugme_ekranda, k.son_dugme_ekranda());
    yerler.push_back(k.son_dugme_ekranda());
  }
  using Y = std::optional<std::pair<int, int>>;
  // In order: move to 12,23; press with 512; key A; release with 540; move to 41,23; press that
  // was given no screen position.
  EXPECT_EQ(yerler, (std::vector<Y>{Y{}, std::pair{512, 23}, Y{}, std::pair{540, 23}, Y{}, Y{}}));
  (void)k.hepsini_birak();
  EXPECT_FALSE(k.son_dugme_ekranda());
}

TEST(GirdiKuyrugu, HepsiniBirakBekleyenleriAtarBasililariBirakir) {
  GirdiKuyrugu k([](int kod) { return kod == CTRL; });
  k.ekle(G::tus(CTRL, true));
  k.ekle(G::fare_tusu(0, true, 3, 3));
  (void)k.kare_girdisi();
  (void)k.kare_girdisi();
  // The two frames taken above delivered CTRL and the button, so both are held. A is still waiting
  // and was never reported as pressed, so no T4- may appear below.
  k.ekle(G::tus(A, true));
  EXPECT_TRUE(k.tus_basili(CTRL));
  EXPECT_EQ(yaz(k.hepsini_birak()), "T224- D0-");
  EXPECT_TRUE(k.bos());
  EXPECT_FALSE(k.tus_basili(CTRL));
  EXPECT_FALSE(k.fare_tusu_basili(0));
}

}  // namespace
}  // namespace kestrova
