// `sina` istemcisi sahte yol ve oturumla: satırlar, gönderilen iletiler, PPM dosyası, bağlanamama,
// kare gelmemesi ve yetki sonrası yeniden bağlanma denemeleri (anında geçen sahte saatle).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "kestrova/goruntuleyici/sina_istemci.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "kestrova/kayitlar/metinler_platform.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

// A clock that adds up the requested sleeps instead of waiting, so a run with thirty reconnection
// attempts takes little real time.
class ToplayanSaat final : public Saat {
 public:
  // Time stands still here: the difference between two readings is zero, and just the sleeps leave
  // a trace.
  AnZaman simdi() const override { return AnZaman{}; }
  Gorev<void> uyu(std::chrono::nanoseconds d) override {
    auto ex = co_await asio::this_coro::executor;
    // Goes through the executor's queue twenty times before the sleep ends, which gives other
    // coroutines, such as the fake session, turns to handle their messages. Returning at once
    // could let the client's time limits pass before the session had answered.
    for (int i = 0; i < 20; ++i) co_await asio::post(ex, asio::use_awaitable);
    // A cancelled sleep ends with operation_aborted, as an asio timer does, and its duration is
    // not added to the total.
    if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none)
      throw asio::system_error(asio::error::operation_aborted);
    std::lock_guard k(m_);
    toplam_ += d;
  }
  std::chrono::nanoseconds toplam() const {
    std::lock_guard k(m_);
    return toplam_;
  }

 private:
  mutable std::mutex m_;
  std::chrono::nanoseconds toplam_{0};
};

// yonetici tells the two kinds of session apart in the output: the first session reports false, a
// reconnected one true.
BaglantiBilgisi sina_bilgisi(bool yonetici = false) {
  BaglantiBilgisi b;
  b.numara = 123456789;
  b.ad = "Uzak Masa";
  b.klavye = "tr-q";
  b.yonetici = yonetici;
  return b;
}

// The script of the first session. With rapor false it ends without an acceptance: with the error
// in son if there is one, otherwise with success. With rapor true it runs until the client stops
// it or kesme_girdisi is reached.
struct SahteOturum {
  bool rapor = true;
  std::vector<OturumMesaji> host_iletileri{};
  std::vector<Resim> kareler{};
  std::optional<std::string> son{};  // raporsuz oturumun bitiş hatası
  // Raporlu oturum bu kadar girdi aldıktan sonra `son` hatasıyla kendiliğinden biter (host kesti).
  std::optional<std::size_t> kesme_girdisi{};
};

// Runs the client against fakes and records what it does. The lambdas made in girdi_kur capture
// this, so the object must stay in place and alive while io runs.
struct SinaDuzeni {
  asio::io_context io;
  test::GeciciDizin dizin;
  std::string hedef = "10.0.0.5";
  std::vector<std::string> ek;
  SahteOturum ana;
  int yeniden_rapor_denemesi = 0;  // bu numaralı denemede (1'den) rapor gelir; 0: hiç
  std::string cikti;
  std::vector<OturumMesaji> giden;
  std::vector<GirdiOlayi> girdiler;
  std::vector<SinaOturumIstegi> yeniden_istekleri;
  std::vector<std::uint32_t> bilet_istekleri;
  std::optional<Bos> sonuc;

  std::filesystem::path ppm() const { return dizin.yol() / "sina.ppm"; }

  SinaGirdisi girdi_kur() {
    SinaGirdisi g;
    g.hedef = hedef;
    g.sifre = "abc123";
    g.cikti_yolu = ppm();
    // The target and the password are given twice, as fields and as command words, and the words
    // in ek follow them. Options such as --betik reach the client through ek.
    g.sozcukler = {"sina", hedef, "--sifre", "abc123"};
    g.sozcukler.insert(g.sozcukler.end(), ek.begin(), ek.end());
    g.saat = std::make_shared<ToplayanSaat>();
    g.cikti = [this](std::string_view s) { cikti += s; };
    g.kimlik_yukle = [] { return Sonuc<CihazKimligi>(CihazKimligi::tohumdan(std::array<std::uint8_t, 32>{1})); };
    // Notes the number and gives no ticket. The tests look at the list to see whether a ticket was
    // asked for, and the client has to go on without one.
    g.bilet_al = [this](const SabitAnahtar&, std::uint32_t n) -> std::optional<ImzaliBilet> {
      bilet_istekleri.push_back(n);
      return std::nullopt;
    };
    // The parameters are taken by value, so they live in the coroutine's frame across suspensions.
    // numara is filled in just for a target that is not an IP address, and the tests expect a
    // ticket request in that case alone.
    g.hedefe_ulas = [](std::optional<std::string>, std::string h) -> Gorev<Sonuc<SurucuUlasimi>> {
      if (h == "ulasilamaz") co_return basarisiz(Hata("Kestrova sunucusuna ulaşılamadı"));
      SurucuUlasimi u;
      if (!ip_hedefi_mi(h)) u.numara = 123456789;
      u.yol = "IP ile doğrudan";
      co_return u;
    };
    // Serves both the first session and the later attempts; yeniden_deneme selects the branch.
    g.oturum = [this](SinaOturumIstegi i) -> Gorev<Bos> {
      if (i.yeniden_deneme) {
        yeniden_istekleri.push_back(i);
        // The request is stored before the comparison, so the size is the attempt number counted
        // from 1. With yeniden_rapor_denemesi = 5 the fifth call reports, and with 0 no call does,
        // since the size is at least 1.
        if (static_cast<int>(yeniden_istekleri.size()) == yeniden_rapor_denemesi)
          (void)i.kabul->hemen_gonder(sina_bilgisi(true));
        auto bekle = i.girdi->al();  // durdurulana dek
        (void)co_await std::move(bekle);
        co_return Bos{};
      }
      // Frames and host messages go into their channels before the acceptance, so they are already
      // waiting when the client learns that it is connected.
      for (auto& k : ana.kareler) (void)i.kareler->hemen_gonder(k);
      for (auto& m : ana.host_iletileri) (void)i.gelen->hemen_gonder(m);
      if (!ana.rapor) {
        if (ana.son) co_return basarisiz(Hata(*ana.son));
        co_return Bos{};
      }
      (void)i.kabul->hemen_gonder(sina_bilgisi());
      // Girdileri ve iletileri istemci durdurana dek kaydeder.
      auto girdi_kanali = i.girdi;
      auto giden_kanali = i.giden;
      for (;;) {
        // Checked before anything is taken in each round, so girdiler never exceeds the limit: 5
        // ends the session after the fifth input, 0 before the first.
        if (ana.kesme_girdisi && girdiler.size() >= *ana.kesme_girdisi) co_return basarisiz(Hata(ana.son.value_or("")));
        // Waiting messages are taken before inputs, because the continue restarts the loop.
        // Neither take blocks.
        auto ileti = giden_kanali->hemen_al();
        if (ileti) {
          giden.push_back(*ileti);
          continue;
        }
        auto olay = girdi_kanali->hemen_al();
        if (olay) {
          girdiler.push_back(*olay);
          continue;
        }
        // Gives up the thread when both channels are empty. io runs on a single thread, so without
        // this the loop would spin and the client could never send anything.
        co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
      }
    };
    return g;
  }

  // An exception from the client is rethrown out of run_for and fails the test. The 30 s are real
  // time, and as ToplayanSaat does not wait, they matter when the client hangs.
  void calistir() {
    asio::co_spawn(io, betikli_sina(girdi_kur()), [this](std::exception_ptr e, Bos r) {
      if (e) std::rethrow_exception(e);
      sonuc = std::move(r);
    });
    io.run_for(30s);
    ASSERT_TRUE(sonuc.has_value()) << "istemci bitmedi";
  }
  // Empty on success, so an empty hata in the tables below stands for a run that succeeded.
  std::string hata() const { return sonuc && !*sonuc ? sonuc->hata().mesaj : std::string(); }
};

using test::oku;

TEST(SinaIstemcisi, SonKareyiPpmOlarakYazarEkranVeCtrlAltDelGonderirHostSatirlariniYazar) {
  SinaDuzeni d;
  // The script "yok" types nothing, so giden shows what the other options cause. Screens are
  // counted from 1 on the command line and from 0 in the message: "--ekran 2" becomes EkranSec{1}.
  d.ek = {"--betik", "yok", "--ekran", "2", "--ctrl-alt-del"};
  OturumMesaji::EkranListesi liste;
  liste.ekranlar = {{"DISPLAY1", 0, 0, 2, 1, true}};
  d.ana.host_iletileri = {liste, OturumMesaji::HizmetModu{false}};
  // Two frames with different colours show that the last one is written: 0x00010203 gives the
  // bytes 01 02 03.
  d.ana.kareler = {Resim{{0x00FF0000, 0x0000FF00}, 2, 1}, Resim{{0x00010203, 0x00040506}, 2, 1}};
  d.calistir();
  ASSERT_TRUE(*d.sonuc) << d.hata();
  // The length is 17: 11 bytes of header and 2 pixels of 3 bytes.
  EXPECT_EQ(oku(d.ppm()), std::string("P6 2 1 255\n\x01\x02\x03\x04\x05\x06", 17));
  EXPECT_NE(d.cikti.find("Bağlandı: Uzak Masa (klavye düzeni tr-q, yönetici: false)\n"), std::string::npos);
  EXPECT_NE(d.cikti.find("Monitörler: DISPLAY1 2x1 (görüntülenen 1)\n"), std::string::npos);
  EXPECT_NE(d.cikti.find("Karşı taraf uygulama olarak çalışıyor\n"), std::string::npos);
  EXPECT_NE(d.cikti.find("Son kare kaydedildi: " + d.ppm().string() + " (2×1)\n"), std::string::npos);
  // The order counts too: screen choice, then Ctrl+Alt+Del, and the end of the session last.
  EXPECT_EQ(d.giden, (std::vector<OturumMesaji>{OturumMesaji::EkranSec{1}, OturumMesaji::SasIste{},
                                                OturumMesaji::OturumuBitir{}}));
  EXPECT_TRUE(d.bilet_istekleri.empty()) << "IP hedefi bilet istemez";
}

TEST(SinaIstemcisi, NotepadBetigininGirdileriOturumaGider) {
  SinaDuzeni d;
  d.hedef = "123456789";
  d.ana.kareler = {Resim{{1}, 1, 1}};
  d.calistir();
  ASSERT_TRUE(*d.sonuc) << d.hata();
  std::vector<GirdiOlayi> beklenen;
  // The expected list comes from betik_adimlari with its waits left out, so a lost, repeated or
  // reordered input fails the comparison.
  for (const auto& a : betik_adimlari(SinaSecenekleri{}))
    if (auto* o = std::get_if<GirdiOlayi>(&a)) beklenen.push_back(*o);
  EXPECT_EQ(d.girdiler, beklenen);
  EXPECT_EQ(d.bilet_istekleri, (std::vector<std::uint32_t>{123456789}));
}

TEST(SinaIstemcisi, Basarisizliklar) {
  struct Durum {
    const char* ad;
    std::string hedef;
    SahteOturum ana;
    std::string hata;
  };
  // A row with an empty SahteOturum is a session that is accepted but sends no frame. In the first
  // row the session is never reached, since finding the path already fails.
  const Durum durumlar[] = {
      {"yol", "ulasilamaz", {}, "Kestrova sunucusuna ulaşılamadı"},
      {"yanlış şifre", "10.0.0.5", {.rapor = false, .son = "şifre yanlış"}, "bağlanılamadı: şifre yanlış"},
      {"raporsuz hatasız bitiş", "10.0.0.5", {.rapor = false}, "bağlanılamadı: bitti"},
      {"hiç kare", "10.0.0.5", {}, "hiç kare gelmedi"},
  };
  for (const auto& du : durumlar) {
    SinaDuzeni d;
    d.hedef = du.hedef;
    d.ek = {"--betik", "yok"};
    d.ana = du.ana;
    d.calistir();
    EXPECT_EQ(d.hata(), du.hata) << du.ad;
    EXPECT_FALSE(std::filesystem::exists(d.ppm())) << du.ad;
  }
}

// Host oturumu betik sürerken keserse sonuç kesilmenin nedenidir (gönderilemeyen adım değil),
// betiğin yarım kalan son karesi yazılmaz.
TEST(SinaIstemcisi, BetikSurerkenKesilenOturumNedeniyleBiter) {
  struct Durum {
    const char* ad;
    const char* betik;
    std::size_t kesme_girdisi;
  };
  const Durum durumlar[] = {
      {"yazarken", "notepad", 5},
      {"son beklemede", "yok", 0},
  };
  for (const auto& du : durumlar) {
    SinaDuzeni d;
    d.ek = {"--betik", du.betik};
    // A frame does arrive, so the missing file below is due to the cut and not to a lack of
    // pictures.
    d.ana.kareler = {Resim{{1}, 1, 1}};
    d.ana.son = "Bağlantı karşı taraftan kesildi";
    d.ana.kesme_girdisi = du.kesme_girdisi;
    d.calistir();
    EXPECT_EQ(d.hata(), "Bağlantı karşı taraftan kesildi") << du.ad;
    EXPECT_FALSE(std::filesystem::exists(d.ppm())) << du.ad;
  }
}

TEST(SinaIstemcisi, YetkiVerilinceYenidenBaglanmaDenemeleri) {
  struct Durum {
    const char* ad;
    std::optional<OturumMesaji::YetkiYaniti> yanit;
    int rapor_denemesi;
    std::string satir;  // son satır
    std::string hata;
    std::size_t deneme;
  };
  // satir is compared with the end of the output. A granted request leads to attempts until one
  // reports, at most 30 here; a refusal or a missing reply leads to none. A refusal still counts
  // as a successful run, as its hata is empty.
  const Durum durumlar[] = {
      {"beşinci denemede", OturumMesaji::YetkiYaniti{true, std::nullopt}, 5,
       "Yeniden bağlandı (5. deneme): Uzak Masa — yönetici: true\n", "", 5},
      {"reddedildi", OturumMesaji::YetkiYaniti{false, std::string("UAC reddedildi")}, 0,
       "Yanıt: olmadı: UAC reddedildi\n", "", 0},
      {"hiç dönmedi", OturumMesaji::YetkiYaniti{true, std::nullopt}, 0, "Yanıt: onaylandı \n",
       "yeniden bağlanılamadı", 30},
      {"yanıt yok", std::nullopt, 0, std::string(platform::metinler().sina_yetki_bekleniyor) + "\n",
       "yanıt gelmedi", 0},
  };
  for (const auto& du : durumlar) {
    SinaDuzeni d;
    d.ek = {"--betik", "yetki", "--ekran", "2", "--ctrl-alt-del"};
    // The reply comes after another message, so the client has to pass over the screen list to
    // find it.
    d.ana.host_iletileri = {OturumMesaji::EkranListesi{}};
    if (du.yanit) d.ana.host_iletileri.push_back(*du.yanit);
    d.yeniden_rapor_denemesi = du.rapor_denemesi;
    d.calistir();
    EXPECT_EQ(d.hata(), du.hata) << du.ad;
    // Checked first because the subtraction in the next line would wrap around on a shorter output
    // and make substr throw.
    ASSERT_GE(d.cikti.size(), du.satir.size()) << du.ad;
    EXPECT_EQ(d.cikti.substr(d.cikti.size() - du.satir.size()), du.satir) << du.ad << "\n" << d.cikti;
    // --ekran and --ctrl-alt-del were given as well, yet the authorization request is all that is
    // sent: this script ignores both.
    EXPECT_EQ(d.giden, (std::vector<OturumMesaji>{OturumMesaji::YetkiIste{}})) << du.ad;
    EXPECT_EQ(d.cikti.find("Monitörler"), std::string::npos) << "yetki betiği host satırlarını yazmaz";
    EXPECT_EQ(d.yeniden_istekleri.size(), du.deneme) << du.ad;
    for (const auto& i : d.yeniden_istekleri) {
      // An attempt gets neither message channels nor a ticket, but it does carry the password of
      // the first connection.
      EXPECT_FALSE(i.giden || i.gelen || i.bilet) << du.ad;
      EXPECT_EQ(i.sifre, "abc123");
    }
  }
}

}  // namespace
}  // namespace kestrova
