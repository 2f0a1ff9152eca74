// Pencerenin ağ görevleri: çevrimiçi sorusu sınama sinyal sunucusuna (geri döngüde), yerel ağ
// taraması gerçek bir hosta (testin kendi ağ ad alanında).
#include "kestrova/arayuz/ag_gorevleri.hpp"

#include <gtest/gtest.h>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/host/host_calisma.hpp"
#include "tests/ortak/ag_alani.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/sunucular/sinyal_sunucusu.hpp"

namespace kestrova::ana {
namespace {

using namespace std::chrono_literals;

struct Gorevler {
  // A failed setup becomes a null pointer, so a test can assert on it before dereferencing.
  std::shared_ptr<CalismaZamani> calisma = CalismaZamani::kur().deger_yoksa(nullptr);
  std::shared_ptr<SonucKanali> kanal = std::make_shared<SonucKanali>();
  // Every context shares the one channel, so results of successive jobs queue up in it for bekle.
  GorevBaglami baglam() { return GorevBaglami{kanal, nullptr}; }
  template <class T>
  std::optional<T> bekle(std::chrono::seconds sinir = 30s) {
    // Takes results off the channel until the first T and throws away those of other types. Later
    // results stay queued, which is why two calls in a row can collect two batches. On timeout the
    // optional stays empty.
    std::optional<T> bulunan;
    kestrova::test::bekle(
        [&] {
          while (auto s = kanal->hemen_al()) {
            if (auto* t = std::get_if<T>(&s->deger)) {
              bulunan = std::move(*t);
              return true;
            }
          }
          return false;
        },
        sinir);
    return bulunan;
  }
};

TEST(CevrimiciSorusu, BinIkiYuzNumaraIkiSorudaGider) {
  kestrova::test::SinyalSunucusu sunucu;
  Gorevler g;
  ASSERT_TRUE(g.calisma);
  std::vector<std::uint32_t> numaralar;
  // Numbers 100000000 to 100001199. With 1000 to a question, the last one falls into the second
  // batch.
  for (std::uint32_t i = 0; i < 1200; ++i) numaralar.push_back(100000000 + i);
  auto liste = std::make_shared<Kilitli<std::vector<std::uint32_t>>>(numaralar);
  sinyal_durumu_sor(*g.calisma, g.baglam(), sunucu.adres(), liste);
  auto ilk = g.bekle<sonuclar::CevrimiciDurumlar>();
  ASSERT_TRUE(ilk);
  auto ikinci = g.bekle<sonuclar::CevrimiciDurumlar>();
  ASSERT_TRUE(ikinci);
  EXPECT_EQ(ilk->durumlar.size(), 1000u);
  EXPECT_EQ(ikinci->durumlar.size(), 200u);
  // An unregistered number is still present in the answer, with the value false. Checking count
  // first tells "offline" apart from "left out", and keeps at() from throwing.
  EXPECT_TRUE(ikinci->durumlar.count(100001199));
  EXPECT_FALSE(ikinci->durumlar.at(100001199));  // kayıtlı değil
  // The same split seen from the server: two questions, the full one first.
  EXPECT_EQ(sunucu.gozlem().durum_sorulari, (std::vector<std::size_t>{1000, 200}));
}

TEST(CevrimiciSorusu, BosListeSormaz) {
  kestrova::test::SinyalSunucusu sunucu;
  Gorevler g;
  sinyal_durumu_sor(*g.calisma, g.baglam(), sunucu.adres(), std::make_shared<Kilitli<std::vector<std::uint32_t>>>());
  // Here the wait is expected to run out, so it costs its full length on every run; hence 2 s
  // instead of the default 30 s.
  EXPECT_FALSE(g.bekle<sonuclar::CevrimiciDurumlar>(2s));
  EXPECT_TRUE(sunucu.gozlem().durum_sorulari.empty());
}

// Ad alanında gerçek bir host (keşif yanıtlayıcısı 7071'de): bir tarama onu listeler; pencerenin
// kendi numarasıyla tarandığında listelenmez.
TEST(YerelAgTaramasi, GercekHostuBulurKendiNumarasiniAtar) {
  KESTROVA_AG_ALANINDA();
  kestrova::test::GeciciDizin kok;
  // Ad alanında 7071 boştur: yanıtlayıcı öntanımlı yerinde (0.0.0.0:7071) dinler.
  kestrova::test::CalisanProgram host(kestrova::test::program_yolu(), {"host", "--sentetik", "--port", "0", "--sunucu-yok"},
                                      {"LOCALAPPDATA=" + (kok / "yerel").string(), "HOME=" + (kok / "ev").string(),
                                       "ProgramData=" + (kok / "makine").string(), "KESTROVA_KESIF_DINLEME",
                                       "DISPLAY", "KESTROVA_SUNUCU"});
  // The number and port are read from the host's output, so the loop below may start only after
  // this line has appeared. On failure the host's error output is shown.
  ASSERT_TRUE(host.satiri_bekle("Bağlantı bekleniyor…", 120s)) << host.hata();
  std::optional<std::uint32_t> numara;
  std::uint16_t kapi = 0;
  for (const auto& s : host.satirlar()) {
    // The label "Numara : " is 9 bytes long, so k + 9 is where the number starts.
    if (auto k = s.find("Numara : "); k != std::string::npos) numara = numara_coz(s.substr(k + 9));
    // The host was started with port 0, so the real port is known just from this line. Searching
    // for the last colon works even if the address part has colons of its own.
    if (s.starts_with("  Adres  : ")) kapi = static_cast<std::uint16_t>(std::stoul(s.substr(s.rfind(':') + 1)));
  }
  ASSERT_TRUE(numara);
  Gorevler g;
  // With no own number given, nothing is filtered by number and the host must show up.
  yerel_agi_tara(*g.calisma, g.baglam(), std::nullopt);
  auto sonuc = g.bekle<sonuclar::YerelAg>();
  ASSERT_TRUE(sonuc);
  ASSERT_EQ(sonuc->bilgisayarlar.size(), 1u) << host.hata();
  EXPECT_EQ(sonuc->bilgisayarlar[0].numara, *numara);
  // The reported port is the one the host takes connections on, not the discovery port 7071.
  EXPECT_EQ(sonuc->bilgisayarlar[0].port, kapi);
  // The same scan with the host's number passed as the window's own. An empty list must still
  // arrive as a result, otherwise the wait would time out and the ASSERT would fail.
  yerel_agi_tara(*g.calisma, g.baglam(), numara);
  auto ikinci = g.bekle<sonuclar::YerelAg>();
  ASSERT_TRUE(ikinci);
  EXPECT_TRUE(ikinci->bilgisayarlar.empty());
}

}  // namespace
}  // namespace kestrova::ana
