// Gerçek görüntüleyici oturumu (goruntuleyici_oturumu) ile aktarım kodunu kullanan bir host yanı
// arasında, geri döngüde QUIC üzerinde: pano metni, panoya kopyalanan dosyalar, dosya
// yöneticisinden yükleme ve indirme.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "cekirdek/oturum/aktarim.hpp"
#include "cekirdek/oturum/goruntuleyici_oturumu.hpp"
#include "tests/ortak/bellek_baglanti.hpp"
#include "tests/ortak/dosya_akislari.hpp"
#include "tests/ortak/gorev_calistir.hpp"
#include "tests/ortak/ornek_mesajlar.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

using namespace asio::experimental::awaitable_operators;
using test::sorunsuz;

using GeciciKlasor = test::GeciciDizin;

using test::oku;
using test::yaz;

using test::pano_metni;

// Host yanı: parola kanıtı, dosya ve pano izinli kabul, sonra yalnız aktarım kodu.
struct HostYani {
  std::shared_ptr<OturumSunucusu> sunucu;
  Uc uc;
  std::shared_ptr<BellekPanosu> pano = std::make_shared<BellekPanosu>();
  // Null until host_kabul has finished its set-up; the scenario reads its counters and drops this
  // reference at the end.
  std::shared_ptr<AktarimDurumu> d;
  PanoOturumu pano_oturumu;
  Baglanti b;
};

// Runs detached, so it takes its arguments by value and keeps them alive itself. A failed read and
// OturumuBitir both end the loop and close the connection, which the scenario later observes
// through kapanma_nedeni.
Gorev<void> host_oku(std::shared_ptr<OkumaYarisi> okuma, std::shared_ptr<AktarimDurumu> d, Baglanti b) {
  while (true) {
    auto m = co_await test::ileti_al(*okuma);
    if (!m || m->tur_mu<OturumMesaji::OturumuBitir>()) break;
    (void)co_await host_aktarim_mesaji(d, std::move(*m));
  }
  b.kapat(0, "bitti");
}

// The order follows the protocol: connection, stream, proof, and the acceptance reply before any
// transfer code starts. A failure throws, which ends the awaiting scenario. h is held by reference
// and must outlive this coroutine.
Gorev<void> host_kabul(HostYani& h, fs::path alma) {
  auto ex = co_await asio::this_coro::executor;
  auto kb = co_await h.uc.kabul_et();
  if (!kb) throw std::runtime_error(kb.hata().zincir());
  h.b = *kb;
  auto ob = quic_oturum_baglantisi(h.b);
  auto akis = co_await ob->akis_kabul_et();
  if (!akis) throw std::runtime_error(akis.hata().zincir());
  auto e = ob->baglayici_cikar();
  auto k = co_await host_kanitlari(*h.sunucu, *akis, *e);
  // The proof can succeed with another kind of result; this test goes on only with a session.
  if (!k || !std::holds_alternative<HostOturumuGirdisi>(*k)) throw std::runtime_error("kanıt reddedildi");
  auto kontrol = std::get<HostOturumuGirdisi>(std::move(*k)).akis;
  const OturumMesaji::Yanit kabul{true, std::nullopt, true, true, true};
  (void)co_await test::ileti_gonder(*kontrol.yazma, kabul);

  PanoIzleyiciAyari hizli;
  // Ignores the requested interval and sleeps 20 ms, so clipboard changes are noticed quickly and
  // the waits below stay short.
  hizli.uyu = [](std::chrono::milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
  h.pano_oturumu = *pano_iscisi_baslat(h.pano, true, hizli);
  AktarimKurulumu ak;
  ak.ex = ex;
  ak.baglanti = h.b;
  ak.yazici = kilitli_yazici(ex, kontrol.yazma);
  ak.taraf = AktarimTarafi::Host;
  ak.alma_klasoru = alma;
  ak.calistirici = dogrudan_calistirici();
  // The two clipboard directions use separate channels: content received from the viewer goes out
  // through gelenler, while yerel_degisiklikler feeds pano_gonder with local copies.
  ak.olaylar = h.pano_oturumu.gelenler;
  ak.satir_yazici = [](const std::string&) {};
  h.d = aktarim_durumu_kur(std::move(ak));
  // These tasks outlive host_kabul, so each gets its own copies of the shared pointers and the
  // connection handle.
  asio::co_spawn(ex, host_oku(kontrol.okuma, h.d, h.b), asio::detached);
  asio::co_spawn(ex, test::dosya_akislarini_al(h.b, h.d), asio::detached);
  asio::co_spawn(ex, pano_gonder(h.pano_oturumu.yerel_degisiklikler, h.d, true), asio::detached);
}

// Oturumun aktarım durumu gidince pencerenin isteğini bekleyen görev de beklemeden biter: çalışma
// zamanında bekleyen iş (zamanlayıcı) kalmaz. İstek gelince görev uyanır ve istek sayılır.
TEST(AktarimOturum, DurumGidinceIstekBekleyenGorevBiter) {
  asio::io_context io;
  auto ilerleme = std::make_shared<AktarimIlerlemesi>();
  {
    AktarimKurulumu ak;
    ak.ex = asio::make_strand(io);  // oturumdaki gibi tek bir strand
    ak.ilerleme = ilerleme;
    ak.satir_yazici = [](const std::string&) {};
    auto d = aktarim_durumu_kur(std::move(ak));
    // poll runs what is ready without blocking, and the context becomes stopped once no work is
    // left. A false stopped() therefore proves that a task is still waiting.
    io.poll();
    EXPECT_FALSE(io.stopped());  // görev istek bekliyor
    ilerleme->istek.ver();       // duyurulan seçim yok: görev uyanır, yapacak işi yok
    io.poll();
    EXPECT_FALSE(io.stopped());
  }
  // Winding down can take several rounds of handlers, so up to ten polls are allowed. They do not
  // sleep: a task that had to wait for a timer would still be pending and fail the check.
  for (int i = 0; i < 10 && !io.stopped(); ++i) io.poll();
  EXPECT_TRUE(io.stopped());
}

TEST(AktarimOturum, GoruntuleyiciOturumuylaPanoVeDosyalar) {
  GeciciKlasor k;
  asio::io_context io;
  auto ex = io.get_executor();

  HostYani h;
  {
    HostBaglami b;
    b.ad = "host-pc";
    b.klavye = "tr-q";
    b.numara->store(123456789);
    b.anahtar = AnahtarCifti::uret();
    // Must equal g.sifre below, as the viewer proves itself with that password.
    b.gecici_sifre->yaz("abc234");
    h.sunucu = host_durumu_kur(std::move(b), nullptr, nullptr);
    // Port 0 lets the system pick a free port; the viewer's address reads the chosen one back from
    // yerel_adres.
    h.uc = *host_ucu_kur(SoketAdresi(asio::ip::make_address("127.0.0.1"), 0));
  }

  auto izleyici_panosu = std::make_shared<BellekPanosu>();
  // Copied before the session exists, to check later that old clipboard content is not sent to the
  // host.
  izleyici_panosu->kopyala(pano_metni("oturumdan önce"));
  // No one receives frames here; the channel serves to end the viewer session when the scenario
  // closes it.
  auto kare_kanali = std::make_shared<Kanal<GelenKare>>(ex, 16);
  auto kabul_kanali = std::make_shared<Kanal<BaglantiBilgisi>>(ex, 1);
  auto giden_kanali = std::make_shared<Kanal<OturumMesaji>>(ex, 16);
  auto yukleme_kanali = std::make_shared<Kanal<YuklemeIstegi>>(ex, 16);
  auto ilerleme = std::make_shared<AktarimIlerlemesi>();
  GoruntuleyiciOturumGirdisi g;
  g.sifre = "abc234";
  g.anahtar = AnahtarCifti::uret();
  g.ad = "izleyici";
  g.klavye = "en-us";
  g.numara = 987654321;
  g.adres = SoketAdresi(asio::ip::make_address("127.0.0.1"), h.uc.yerel_adres().port());
  g.kare_kanali = kare_kanali;
  g.kabul_kanali = kabul_kanali;
  g.giden_kanali = giden_kanali;
  // Hands out the same board on every call, so the test and the session work on one clipboard.
  g.pano_erisimi = [izleyici_panosu] { return std::static_pointer_cast<PanoErisimi>(izleyici_panosu); };
  g.alma_klasoru = k / "izleyici-alma";
  g.tasima_klasoru = k / "indirilenler";
  g.ilerleme = ilerleme;
  g.yukleme_kanali = yukleme_kanali;

  yaz(k / "host" / "pano-dosyasi.txt", "hosttan panoya");
  yaz(k / "izleyici" / "yukle" / "a.txt", "yüklenen");
  yaz(k / "host" / "indir" / "b.txt", "indirilen");
  fs::create_directories(k / "host" / "hedef");

  // The viewer's error is kept here and checked after the run, because it is returned as a value
  // and would otherwise be lost.
  std::optional<std::string> izleyici_hatasi;
  auto senaryo = [&]() -> Gorev<void> {
    auto izleyici = [&]() -> Gorev<int> {
      auto r = co_await goruntuleyici_oturumu(std::move(g));
      if (!r) izleyici_hatasi = r.hata().zincir();
      co_return 0;
    };
    auto host = [&]() -> Gorev<int> {
      co_await host_kabul(h, k / "host-alma");
      auto [e, bilgi] = co_await kabul_kanali->async_receive(sorunsuz);
      EXPECT_FALSE(e);
      EXPECT_TRUE(bilgi.dosya_izni && bilgi.pano_izni);
      // İzleyicinin pano işçisi ilk okumasını yapsın (o okuma gönderilmez).
      asio::steady_timer t(ex);
      t.expires_after(std::chrono::milliseconds(600));
      co_await t.async_wait(asio::use_awaitable);
      // 600 ms have passed since the acceptance, and the text copied before the session must still
      // not have arrived.
      EXPECT_FALSE(h.pano->pano_oku());

      // 1. İzleyicide kopyalanan metin hostun panosuna gelir.
      izleyici_panosu->kopyala(pano_metni("merhaba host"));
      KOSUL_BEKLE([&] { return h.pano->pano_oku() == pano_metni("merhaba host"); });

      // 2. Hostta kopyalanan dosya izleyiciye aktarılır ve izleyicinin panosuna dosya olarak konur.
      h.pano->dosya_kopyala({(k / "host" / "pano-dosyasi.txt").string()});
      KOSUL_BEKLE([&] { return !izleyici_panosu->dosya_listesini_oku().empty(); });
      const auto liste = izleyici_panosu->dosya_listesini_oku();
      EXPECT_EQ(liste.size(), 1u);
      // EXPECT_EQ does not stop the test, so an empty list must be kept away from liste[0].
      if (!liste.empty()) {
        EXPECT_EQ(oku(liste[0]), "hosttan panoya");
      }
      // Geri gönderilmez: hostun panosu hâlâ kendi dosyasını tutar.
      EXPECT_EQ(h.pano->dosya_listesini_oku(), std::vector<std::string>{(k / "host" / "pano-dosyasi.txt").string()});

      // 3. Dosya yöneticisinden yükleme: hostun seçilen klasörüne iner.
      YuklemeIstegi yukle{{(k / "izleyici" / "yukle").string()}, (k / "host" / "hedef").string(), true};
      (void)yukleme_kanali->try_send(asio::error_code{}, yukle);
      // The uploaded folder keeps its own name under the target: izleyici/yukle/a.txt arrives as
      // hedef/yukle/a.txt.
      KOSUL_BEKLE([&] { return fs::exists(k / "host" / "hedef" / "yukle" / "a.txt"); });
      EXPECT_EQ(ilerleme->mesaj.oku(), std::nullopt);
      EXPECT_EQ(h.d->ilerleme->mesaj.oku(), std::nullopt);
      // size() counts bytes: "yüklenen" has 8 letters but 9 bytes in UTF-8, since ü takes two. The
      // exact match also shows that the clipboard text of step 1 was not added to this counter.
      EXPECT_EQ(h.d->ilerleme->alinan_bayt.load(), std::string("yüklenen").size());

      // 4. İndirme: izleyicinin indirilenler klasörüne taşınır.
      OturumMesaji indir = OturumMesaji::IndirIste{{(k / "host" / "indir").string()}};
      (void)giden_kanali->try_send(asio::error_code{}, indir);
      KOSUL_BEKLE([&] { return fs::exists(k / "indirilenler" / "indir" / "b.txt"); });
      // Waited for separately, since the file being in place does not mean its name has been
      // published yet.
      KOSUL_BEKLE([&] { return ilerleme->son_alinan.oku().has_value(); });
      EXPECT_EQ(ilerleme->son_alinan.oku(), std::optional<std::string>("indir"));

      // Closing the frame channel ends the viewer's session; the host side then sees its
      // connection close. The clipboard worker is told to finish after that.
      kare_kanali->close();
      KOSUL_BEKLE([&] { return h.b.kapanma_nedeni().has_value(); });
      h.pano_oturumu.bitir();
      co_return 0;
    };
    // The lambdas capture by reference and their coroutines use those captures, so both closures
    // stay in this frame until the joint wait is over. The moves are needed because an awaitable
    // cannot be copied.
    auto iy = izleyici();
    auto hy = host();
    (void)co_await (std::move(iy) && std::move(hy));
    // Drops the test's own reference while the context is still running, so that tasks waiting on
    // the state can end, as the first test checks.
    h.d.reset();
  };
  test::io_gorevi_calistir(io, senaryo());
  // The streamed part is evaluated only when the check fails, so the empty optional is not
  // dereferenced on success.
  EXPECT_FALSE(izleyici_hatasi) << *izleyici_hatasi;
  EXPECT_EQ(oku(k / "host" / "hedef" / "yukle" / "a.txt"), "yüklenen");
  EXPECT_EQ(oku(k / "indirilenler" / "indir" / "b.txt"), "indirilen");
  h.uc.kapat();
  // Pano işçileri bırakılmış iş parçacıklarıdır: durdurma bayrağını sonraki turlarında görürler.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace
}  // namespace kestrova
