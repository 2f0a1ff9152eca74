// Hostun sinyal sunucusuna kaydı: imza, numara, durum metinleri, yeniden deneme beklemeleri
// (sahte saatle) ve sunucunun arıza dalları. Sunucu geri döngüdeki sınama sunucusudur.
#include <gtest/gtest.h>

#include "cekirdek/baglanti/sinyal_ag.hpp"
#include "cekirdek/oturum/kayit.hpp"
#include "cekirdek/tel/etiketler.hpp"
#include "tests/ortak/bellek_baglanti.hpp"
#include "tests/ortak/host_ortami.hpp"
#include "tests/ortak/kesif_yardimcilari.hpp"
#include "tests/sunucular/sinyal_sunucusu.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::SinyalSunucusu;
using test::SinyalSunucusuAyari;
using test::SahteSaat;

// An empty optional counts as not reachable, so a wait on this predicate goes on until a state
// exists and says reachable.
bool ulasilabilir(const std::optional<InternetDurumu>& d) { return d && d->ulasilabilir; }

TEST(Kayit, ImzaGirdisiEtiketVeBaglayici) {
  Baglayici e{};
  // Each byte holds its own index, so a shifted, reversed or truncated copy of the binder would
  // not compare equal below.
  for (std::size_t i = 0; i < e.size(); ++i) e[i] = static_cast<std::uint8_t>(i);
  const auto g = kayit_imza_girdisi(e);
  // 15 label bytes plus the binder make 47, which leaves 32 for the binder. This check is fatal
  // because the next two read fixed offsets in g.
  ASSERT_EQ(g.size(), 47u);
  EXPECT_EQ(std::string(g.begin(), g.begin() + 15), etiket::KAYIT);
  EXPECT_TRUE(std::equal(e.begin(), e.end(), g.begin() + 15));
}

TEST(Kayit, DurumHucresiVeMetinler) {
  // With registration off the cell holds no state at all; with it on, it starts as not reachable
  // with a connecting text, so a reader must handle both forms.
  EXPECT_FALSE(internet_hucresi_kur(false)->oku());
  EXPECT_EQ(internet_hucresi_kur(true)->oku(), (InternetDurumu{false, "Sunucuya bağlanılıyor…"}));
  EXPECT_EQ(internet_yok_metni("x"), "İnternet bağlantısı yok (x)");
  EXPECT_EQ(internet_yok_metni(""), "İnternet bağlantısı yok ()");
}

// Kaydolur, sunucunun verdiği numarayı alır ve saklar; kayıtlıyken tanınmayan iletiler yok
// sayılır, sonradan gelen Hata kaydı bitirir.
TEST(Kayit, KaydolurNumarayiAlirHataylaDuser) {
  SinyalSunucusuAyari sa;
  sa.numara_ver = [](const AcikAnahtar&) { return 222333444u; };
  SinyalSunucusu sunucu(sa);
  test::HostOrtami h;
  test::gorev_calistir([&]() -> Gorev<int> {
    h.kaydol(co_await asio::this_coro::executor, sunucu.adres(), h.ayar());
    // Checks inside the coroutine are EXPECT because ASSERT expands to a plain return, which a
    // coroutine may not contain; a failed wait therefore runs on into the lines below.
    EXPECT_TRUE(co_await h.durum_bekle(ulasilabilir));
    EXPECT_EQ(h.internet->oku(), (InternetDurumu{true, "İnternetten bağlanılabilir"}));
    EXPECT_EQ(h.numara(), 222333444u);
    EXPECT_EQ(h.saklanan_numaralar(), std::vector<std::uint32_t>{222333444u});
    EXPECT_TRUE(sunucu.kayitli_mi(222333444u));
    const auto g = sunucu.gozlem();
    EXPECT_EQ(g.kayit, 1u);
    EXPECT_EQ(g.imza_reddi, 0u);

    // Tanınmayan iletiler (Bul, Durumlar) kaydı bozmaz.
    sunucu.kayitliya_gonder(222333444u, SinyalMesaji(SinyalMesaji::Bul{1}));
    sunucu.kayitliya_gonder(222333444u, SinyalMesaji(SinyalMesaji::Durumlar{{true}}));
    // Sent after the two ignored messages, so finding this text in the state shows that neither of
    // them had already ended the registration for another reason.
    sunucu.kayitliya_hata(222333444u, "bakımdayız");
    EXPECT_TRUE(co_await h.durum_bekle([](const auto& d) { return d && !d->ulasilabilir; }));
    EXPECT_EQ(h.internet->oku(), (InternetDurumu{false, "İnternet bağlantısı yok (bakımdayız)"}));
    // A failed registration is tried again rather than ending by itself, so it is stopped here
    // while the host and the server it uses are still alive.
    co_await h.durdur();
    co_return 0;
  });
}

TEST(Kayit, YanlisImzaReddedilir) {
  SinyalSunucusu sunucu;
  // Speaks the protocol directly instead of going through the host. Transport failures come back
  // as a failed result, whereas a refusal from the server is a message that was read successfully.
  auto yanit = test::sonuc_calistir([&]() -> Gorev<Sonuc<SinyalMesaji>> {
    const std::string zaman = "zaman aşımı";
    const BeklemeSuresi sinir = 5s;
    const SoketAdresi adres = sunucu.quic_adresi();
    auto b = co_await sinyal_baglan(adres, sinir, zaman);
    if (!b) co_return basarisiz(std::move(b).hata());
    const auto anahtar = AnahtarCifti::uret();
    // Başka bir bağlantının bağlayıcısıyla imza: bu bağlantıda geçersiz.
    Baglayici baska{};
    baska.fill(9);
    const auto imza = anahtar.imzala(kayit_imza_girdisi(baska));
    SinyalMesaji::Kayit k{anahtar.acik(), Baytlar(imza.begin(), imza.end()), "kotu", "0.1.0"};
    const SinyalMesaji ileti(std::move(k));
    auto y = co_await sinyal_mesaji_yaz((*b)->akis.gonderme, ileti);
    if (!y) co_return basarisiz(std::move(y).hata());
    co_return co_await sinyal_yaniti_bekle(**b, sinir, zaman);
  });
  ASSERT_TRUE(yanit) << yanit.hata().zincir();
  EXPECT_EQ(*yanit, SinyalMesaji(SinyalMesaji::Hata{"kayıt imzası geçersiz"}));
  // A refused signature is counted apart and leaves the registration count at 0.
  EXPECT_EQ(sunucu.gozlem().imza_reddi, 1u);
  EXPECT_EQ(sunucu.gozlem().kayit, 0u);
}

// Bir deneme dizisi: her beklemede durum metni ve istenen süre denetlenir, sonra saat ilerletilir.
struct BeklemeAdimi {
  // Exact wait expected from the registration, and also the amount by which the fake clock is then
  // moved.
  std::chrono::nanoseconds sure;
  std::string metin;
};

// Runs one registration against the fake clock and checks each retry wait in order. The settings
// are taken by value, so replacing the clock does not touch the caller's copy.
void beklemeleri_dogrula(const std::string& sunucu_adresi, KayitAyari ayar, std::shared_ptr<SahteSaat> saat,
                         test::HostOrtami& h, const std::vector<BeklemeAdimi>& adimlar) {
  ayar.saat = saat;
  test::gorev_calistir([&]() -> Gorev<int> {
    h.kaydol(co_await asio::this_coro::executor, sunucu_adresi, ayar);
    std::uint64_t sira = 0;
    for (const auto& a : adimlar) {
      SCOPED_TRACE(a.metin);
      // Passing on the returned position plus one makes each turn look for a later sleep, which
      // matters when two steps have the same length, such as 15s followed by 15s. The state is
      // read before the clock moves, since moving it releases the next attempt, which may change
      // the text.
      sira = co_await saat->uyuyan_bekle(a.sure, sira) + 1;
      const auto d = h.internet->oku();
      EXPECT_TRUE(d && !d->ulasilabilir);
      // The check above does not stop the test, so an empty state must not be dereferenced.
      if (d) {
        EXPECT_EQ(d->metin, a.metin);
      }
      saat->ilerlet(a.sure);
    }
    co_await h.durdur();
    co_return 0;
  });
}

TEST(Kayit, UlasilamayanSunucuVeArtanBekleme) {
  // Hiçbir şeyin dinlemediği bir geri döngü portu (sokette tutulur ki başkası almasın).
  asio::io_context io;
  asio::ip::udp::socket bos(io, SoketAdresi(asio::ip::make_address("127.0.0.1"), 0));
  // Port 0 lets the system choose, so the real port is known only from the bound socket.
  const std::string adres = adres_metni(bos.local_endpoint());
  test::HostOrtami h;
  auto ayar = h.ayar();
  // The bound socket never answers, so each attempt lasts until this limit; a short one keeps the
  // five attempts quick.
  ayar.baglanti_siniri = 50ms;
  const std::string metin = "İnternet bağlantısı yok (sunucuya ulaşılamadı)";
  // The wait doubles from 3s to 6s and 12s; the next doubling would give 24s but is capped at 15s
  // and stays there.
  beklemeleri_dogrula(adres, ayar, std::make_shared<SahteSaat>(), h,
                      {{3s, metin}, {6s, metin}, {12s, metin}, {15s, metin}, {15s, metin}});

  // Sarsıntı çarpanı her beklemeye uygulanır.
  test::HostOrtami h2;
  auto ayar2 = h2.ayar();
  ayar2.baglanti_siniri = 50ms;
  // The factor is applied after the cap and is not fed back into the doubling: 3, 6, 12 and 15
  // seconds become 2.4, 4.8, 9.6 and 12. Scaling before the cap would turn 24s into 19.2s and end
  // at 15s instead.
  ayar2.carpan = [] { return 0.8; };
  beklemeleri_dogrula(adres, ayar2, std::make_shared<SahteSaat>(), h2,
                      {{2400ms, metin}, {4800ms, metin}, {9600ms, metin}, {12s, metin}});
}

TEST(Kayit, CozulemeyenAdresYenidenDenenir) {
  test::HostOrtami h;
  auto ayar = h.ayar();
  // The lookup succeeds but yields no address, which must be treated as a resolution failure and
  // retried like one.
  ayar.ad_cozucu = [](std::string_view) -> Sonuc<std::vector<UdpAdresi>> { return std::vector<UdpAdresi>{}; };
  // The address is given without a port, so the text also shows that 7070 is filled in.
  const std::string metin = "İnternet bağlantısı yok (sinyal.yok:7070 çözülemedi)";
  beklemeleri_dogrula("sinyal.yok", ayar, std::make_shared<SahteSaat>(), h, {{3s, metin}, {6s, metin}});
}

TEST(Kayit, SunucuArizalari) {
  struct Durum {
    std::string ad;
    // Applied to fresh server settings for each case, so one fault cannot leak into the next.
    std::function<void(SinyalSunucusuAyari&)> ariza;
    std::string metin;
  };
  const Durum durumlar[] = {
      {"Hata", [](auto& a) { a.kayit_hatasi = "bu sürüm desteklenmiyor"; },
       "İnternet bağlantısı yok (bu sürüm desteklenmiyor)"},
      {"boş Hata", [](auto& a) { a.kayit_hatasi = ""; }, "İnternet bağlantısı yok ()"},
      {"önce Gelen", [](auto& a) { a.kayit_yaniti = SinyalMesaji(SinyalMesaji::Gelen{5}); },
       "İnternet bağlantısı yok (beklenmeyen yanıt: Gelen { belirtec: 5 })"},
      {"yanıtsız", [](auto& a) { a.kayit_yanitsiz = true; }, "İnternet bağlantısı yok (sunucu yanıt vermedi)"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    SinyalSunucusuAyari sa;
    d.ariza(sa);
    SinyalSunucusu sunucu(sa);
    test::HostOrtami h;
    auto ayar = h.ayar();
    // Bounds the case where the server stays silent, which ends only when this limit runs out.
    ayar.yanit_siniri = 200ms;
    // The second wait is 6s even though the server was reached, so a connection without an
    // accepted registration does not reset the growth.
    beklemeleri_dogrula(sunucu.adres(), ayar, std::make_shared<SahteSaat>(), h, {{3s, d.metin}, {6s, d.metin}});
    EXPECT_EQ(h.numara(), 111111111u);  // numara değişmedi
  }
}

TEST(Kayit, KabulEdilmisKayitBitinceBekleme3Saniye) {
  // Sunucu her kaydı kısa süre sonra kapatır: her kapanıştan sonra bekleme büyümeden 3 s'dir.
  SinyalSunucusuAyari sa;
  sa.kayit_omru = 50ms;
  SinyalSunucusu sunucu(sa);
  test::HostOrtami h;
  auto saat = std::make_shared<SahteSaat>();
  auto ayar = h.ayar();
  ayar.saat = saat;
  test::gorev_calistir([&]() -> Gorev<int> {
    h.kaydol(co_await asio::this_coro::executor, sunucu.adres(), ayar);
    std::uint64_t sira = 0;
    for (int i = 0; i < 3; ++i) {
      // Each turn asks for a 3s sleep again; without the reset after an accepted registration the
      // second would be 6s and this wait would not be met.
      sira = co_await saat->uyuyan_bekle(3s, sira) + 1;
      const auto d = h.internet->oku();
      EXPECT_TRUE(d && !d->ulasilabilir);
      if (d) {
        // Only the prefix is compared, leaving open the reason given for the closed connection.
        EXPECT_TRUE(d->metin.starts_with("İnternet bağlantısı yok (")) << d->metin;
      }
      saat->ilerlet(3s);
    }
    co_await h.durdur();
    co_return 0;
  });
  // One registration precedes each of the three sleeps. The last clock move may let a fourth start
  // before the stop, so the count is a lower bound.
  EXPECT_GE(sunucu.gozlem().kayit, 3u);
}

}  // namespace
}  // namespace kestrova
