// Hostun oturumu gerçek QUIC üzerinde (geri döngü adresinde), sınamanın kendi ham izleyicisiyle:
// açılış iletileri, iki kipte resimler, istekler, girdi akışı ve kapanış kodları.
#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>

#include <asio/experimental/awaitable_operators.hpp>
#include <fmt/format.h>

#include "cekirdek/aktarim/pano.hpp"
#include "cekirdek/goruntu/karo.hpp"
#include "cekirdek/goruntu/cozucu.hpp"
#include "cekirdek/goruntu/kodlama.hpp"
#include "cekirdek/oturum/aktarim.hpp"
#include "cekirdek/oturum/goruntuleyici_oturumu.hpp"
#include "cekirdek/oturum/host_oturumu.hpp"
#include "cekirdek/oturum/oturum.hpp"
#include "cekirdek/oturum/sira_tamponu.hpp"
#include "cekirdek/tel/bekleme.hpp"
#include "cekirdek/tel/cerceve.hpp"
#include "tests/ortak/bellek_baglanti.hpp"
#include "tests/ortak/gorev_calistir.hpp"
#include "tests/ortak/ham_izleyici.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/sahte_kaynak.hpp"

namespace kestrova {
namespace {

using namespace asio::experimental::awaitable_operators;
using namespace std::chrono_literals;
using M = OturumMesaji;

// Ortam loads both passwords into the host, so the one a test hands to izleyici() picks the kind
// of session. With KALICI the host signs documents and runs the account binding hook. With GECICI
// it refuses both with a fixed text.
constexpr std::string_view KALICI = "kalici-sifre-9";
constexpr std::string_view GECICI = "abc234";

// What a scenario works with once the handshake has succeeded. Control messages go through
// akis.yazma and akis.okuma, while picture streams, input streams and datagrams use the connection
// itself. izleyici_yani builds it and passes it by reference, so a scenario must not keep it after
// returning.
struct Izleyici {
  Baglanti b;
  KontrolAkisi akis;
  BaglantiBilgisi bilgi;
};

using Senaryo = std::function<Gorev<void>(Izleyici&)>;

// One host and one viewer end on the loopback address, with a fake screen source and a recording
// input applier in place of the real ones. Tests either run a raw scenario through calistir or
// drive the real viewer session through goruntuleyiciyle_yurut, then read what kaynak, girdi,
// olaylar and satirlar gathered.
struct Ortam {
  // ayarla runs after the defaults are filled in, so a test can override a field or add hooks
  // before the state is moved into the server. The host binds port 0 and the system picks a free
  // one, which is why the viewer helpers ask yerel_adres() for the port. A failed endpoint throws,
  // so no test goes on with half an Ortam.
  explicit Ortam(const std::function<void(HostBaglami&)>& ayarla = {},
                 std::shared_ptr<const TasimaAyari> tasima = nullptr, PaketSuzgeci host_suzgeci = {},
                 std::shared_ptr<Saat> saat = nullptr) {
    HostBaglami b;
    b.ad = "host-pc";
    b.klavye = "tr-q";
    b.numara->store(123456789);
    b.anahtar = AnahtarCifti::uret();
    b.gecici_sifre->yaz(std::string(GECICI));
    b.kalici_sifre->yaz(std::string(KALICI));
    b.olay_gonderici = olaylar;
    if (ayarla) ayarla(b);
    // The key is copied here because b is moved away by host_durumu_kur below.
    // KaliciSifreOturumundaIstekler needs its public half to verify the host's signatures.
    anahtar = b.anahtar;
    kaynak = std::make_shared<test::SahteKaynak>(320, 240);
    girdi = std::make_shared<test::KayitciGirdi>();
    sunucu = host_durumu_kur(std::move(b), kaynak, girdi, std::move(saat));
    UcSecenekleri us;
    us.tasima = std::move(tasima);
    // hs is copied after the transport settings are in place, so both ends share the same idle
    // time. The packet filter is then added to the host's copy alone, which lets a test drop
    // traffic at the host without touching the viewer's end.
    UcSecenekleri hs = us;
    hs.paket_suzgeci = std::move(host_suzgeci);
    auto h = host_ucu_kur(SoketAdresi(asio::ip::make_address("127.0.0.1"), 0), hs);
    if (!h) throw std::runtime_error(h.hata().zincir());
    host = *h;
    auto i = istemci_ucu_kur(OTURUM_ETIKETI, us);
    if (!i) throw std::runtime_error(i.hata().zincir());
    istemci = *i;
    // The writer is installed through a free function and holds a bare this. It therefore has to
    // be removed before this object goes away, which the destructor does first.
    host_satir_yazicisi_kur([this](const std::string& s) {
      std::lock_guard k(satir_kilidi);
      satirlar.push_back(s);
    });
  }
  ~Ortam() {
    // Members are destroyed in reverse order of declaration, so satirlar and satir_kilidi go
    // before the two ends do. Detaching the writer first keeps a late line from reaching them.
    host_satir_yazicisi_kur({});
    istemci.kapat();
    host.kapat();
  }

  // Accepts a single connection and runs the host session on it until it ends. The result has
  // three outcomes: an error when accepting or the session fails, true when a session ran, and
  // false when the viewer was turned away, as with a wrong password or an unanswered approval. To
  // test a second connection, call it again.
  Gorev<OturumSonucu> host_yani() {
    auto b = co_await host.kabul_et();
    if (!b) co_return basarisiz(b.hata());
    auto ob = quic_oturum_baglantisi(*b);
    co_return co_await host_el_sikismasi(sunucu, ob);
  }

  // İzleyici: bağlanır, el sıkışır, senaryoyu yürütür; sonunda oturumu bitirip kapanışı bekler.
  Gorev<std::optional<KapanmaNedeni>> izleyici_yani(ElSikismaGirdisi g, Senaryo* senaryo) {
    auto hedef = SoketAdresi(asio::ip::make_address("127.0.0.1"), host.yerel_adres().port());
    auto b = co_await istemci.baglan(hedef);
    if (!b) co_return std::nullopt;
    auto ob = quic_oturum_baglantisi(*b);
    auto s = co_await goruntuleyici_el_sikismasi(*ob, std::move(g));
    if (!s) {
      // The error text is kept because the caller gets only nullopt.
      // OnayBeklemesiBostaKalmaSuresindenUzunSurer compares it, and other tests print it when the
      // host result fails.
      el_sikisma_hatasi = s.hata().zincir();
      ob->kapat(0, "bitti");
      co_return std::nullopt;
    }
    Izleyici iz{*b, s->akis, s->bilgi};
    co_await (*senaryo)(iz);
    // A scenario may return because the host has already closed the connection. Then there is
    // nobody to send the end message to, and the host's own code and reason are what gets returned
    // below.
    if (!iz.b.kapanma_nedeni()) {
      M bitir = M::OturumuBitir{};
      (void)co_await test::ham_ileti_yaz(*iz.akis.yazma, bitir);
    }
    // The limit turns a host that never closes into a nullopt result, so the test fails on its
    // assertions and does not hang.
    auto sinirli = co_await sinirli_bekle(iz.b.kapanmayi_bekle(), std::chrono::seconds(20));
    if (sinirli.zaman_asimi()) {
      iz.b.kapat(0, "bitti");
      co_return std::nullopt;
    }
    co_return std::move(sinirli).deger();
  }

  // Bu hosta geçici şifreyle bağlanacak gerçek görüntüleyici oturumunun girdisi.
  GoruntuleyiciOturumGirdisi goruntuleyici_girdisi() const {
    GoruntuleyiciOturumGirdisi g;
    g.sifre = std::string(GECICI);
    g.anahtar = AnahtarCifti::uret();
    g.ad = "izleyici";
    g.klavye = "en-us";
    g.numara = 987654321;
    g.adres = SoketAdresi(asio::ip::make_address("127.0.0.1"), host.yerel_adres().port());
    return g;
  }

  // Repeated calls on one Ortam use the same izleyici_anahtari, so reconnecting viewers present
  // the same identity. Ticket tests fill in the bilet field on the returned value before passing
  // it on.
  ElSikismaGirdisi izleyici(std::string_view sifre, std::uint16_t surum = PROTOKOL_SURUMU) const {
    ElSikismaGirdisi g;
    g.sifre = std::string(sifre);
    g.anahtar = izleyici_anahtari;
    g.ad = "izleyici";
    g.klavye = "en-us";
    g.numara = 987654321;
    g.protokol_surumu = surum;
    return g;
  }

  // host starts as false and kapanis without a value, so a run that never stores its results does
  // not look like a finished session.
  struct Sonuclar {
    OturumSonucu host = false;
    std::optional<KapanmaNedeni> kapanis;
  };

  // Runs both sides at once and returns when both are done. Failures come back as values and not
  // as exceptions, so the && operator does not cancel the other side when one of them fails; each
  // must reach its own end. The results are moved into s because the coroutine itself can only
  // return the int that gorev_calistir expects here.
  Sonuclar calistir(ElSikismaGirdisi g, Senaryo senaryo) {
    Sonuclar s;
    test::gorev_calistir([&]() -> Gorev<int> {
      auto h = host_yani();
      auto i = izleyici_yani(std::move(g), &senaryo);
      auto [hs, is] = co_await (std::move(h) && std::move(i));
      s.host = std::move(hs);
      s.kapanis = std::move(is);
      co_return 0;
    });
    return s;
  }

  struct OturumSonuclari {
    OturumSonucu host = false;
    Bos izleyici;
  };
  // Host yanı, gerçek görüntüleyici oturumu ve sınamanın sürücüsü birlikte yürür; sürücü kare
  // kanalını kapatınca oturum biter.
  Gorev<OturumSonuclari> goruntuleyiciyle_yurut(GoruntuleyiciOturumGirdisi g, std::function<Gorev<int>()> surucu) {
    // surucu is a by-value parameter, so the function object and its captures live in this
    // coroutine's frame while the coroutine it started is running. The host's error and the
    // viewer's error are returned separately, which lets a test report which side failed.
    auto h = host_yani();
    auto i = goruntuleyici_oturumu(std::move(g));
    auto s = surucu();
    auto [hs, is, ss] = co_await (std::move(h) && std::move(i) && std::move(s));
    (void)ss;
    co_return OturumSonuclari{std::move(hs), std::move(is)};
  }

  std::vector<std::string> satirlari_al() {
    // Returns a copy taken under the lock, so the caller can count lines while the writer is still
    // attached.
    std::lock_guard k(satir_kilidi);
    return satirlar;
  }

  // Initialised in the declaration, so it already exists when the constructor body hands it to the
  // host. Tests drain it after the run to look for events such as YenidenBaslatiliyor.
  std::shared_ptr<HostOlayKanali> olaylar = std::make_shared<HostOlayKanali>();
  std::shared_ptr<test::SahteKaynak> kaynak;
  std::shared_ptr<test::KayitciGirdi> girdi;
  std::shared_ptr<OturumSunucusu> sunucu;
  AnahtarCifti anahtar;
  AnahtarCifti izleyici_anahtari = AnahtarCifti::uret();
  Uc host;
  Uc istemci;
  std::string el_sikisma_hatasi;
  std::mutex satir_kilidi;
  std::vector<std::string> satirlar;
};

// Denetim akışından T türünde ilk iletiyi bekler; aradakiler atlanır.
template <class T>
Gorev<std::optional<T>> ileti_bekle(Izleyici& iz) {
  // Skipped messages are lost, so two waits in a row must follow the order in which the host
  // sends: the screen list first, then the service mode. Waiting for HizmetModu alone is how most
  // scenarios get past the opening messages. The loop has no time limit and ends without a value
  // once reading fails.
  for (;;) {
    auto m = co_await test::ham_ileti_oku(*iz.akis.okuma);
    if (!m) co_return std::nullopt;
    if (auto* t = m->template al<T>()) co_return *t;
  }
}

// Sıradaki iletiyi (türü ne olursa olsun) verir; ekran listeleri atlanır.
Gorev<std::optional<M>> sonraki_ileti(Izleyici& iz) {
  // A screen list is not the answer to the requests that use this helper. Returning one would pair
  // it with the wrong request and shift the replies after it.
  for (;;) {
    auto m = co_await test::ham_ileti_oku(*iz.akis.okuma);
    if (!m) co_return std::nullopt;
    if (m->al<M::EkranListesi>()) continue;
    co_return std::move(*m);
  }
}

// Each picture part travels on its own one-way stream, read here to its end. No value can mean
// that the connection is gone or that just this stream was reset; a caller that wants to go on has
// to check kapanma_nedeni(), as the H.264 test does.
Gorev<std::optional<test::HamParca>> parca_al(Izleyici& iz) {
  auto a = co_await iz.b.tek_yonlu_kabul_et();
  if (!a) co_return std::nullopt;
  auto p = co_await test::ham_parca_oku(std::move(*a));
  if (!p) co_return std::nullopt;
  co_return std::move(*p);
}

// A failed write is not reported here. It shows up later as a reply that never comes or as a close
// reason.
Gorev<void> gonder(Izleyici& iz, M m) { (void)co_await test::ham_ileti_yaz(*iz.akis.yazma, std::move(m)); }

// Suspends only this coroutine. The host side shares the run and keeps working during the wait,
// which a blocking sleep would prevent.
Gorev<void> bekle(std::chrono::milliseconds s) {
  asio::steady_timer t(co_await asio::this_coro::executor, s);
  co_await t.async_wait(asio::use_awaitable);
}

// Koşul doğru olana dek (en çok ~10 s) kısa aralıklarla bakar.
Gorev<bool> olana_dek(std::function<bool()> kosul) {
  // 1000 rounds of 10 ms give the ten seconds. The check after the loop catches a condition that
  // became true during the last wait.
  for (int i = 0; i < 1000; ++i) {
    if (kosul()) co_return true;
    co_await bekle(10ms);
  }
  co_return kosul();
}

// Turns four BGRA bytes into the 0x00RRGGBB form that the canvas and the received pictures use,
// leaving alpha out. The bytes 30, 25, 200, 255 become 0xC8191E. i counts pixels, not bytes.
std::uint32_t bgra_piksel(const Kare& k, std::size_t i) {
  const std::uint8_t* p = &k.veri[i * 4];
  return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

// Düz renkli bloklar ve ince çizgiler: karo kodlayıcısının kayıpsız yolları.
Kare blok_resmi(std::uint32_t g, std::uint32_t y) {
  // At column 45, row 31 neither 45 % 23 = 22 nor 31 % 17 = 14 is zero, so it is no line pixel:
  // blue is 45 / 40 * 30 = 30, green 31 / 30 * 25 = 25 and red 200. For 320x240 the highest values
  // are 210 and 175. From column 360 on, blue would pass 255 and wrap.
  Kare k;
  k.genislik = g;
  k.yukseklik = y;
  k.veri.resize(std::size_t{g} * y * 4);
  for (std::uint32_t r = 0; r < y; ++r)
    for (std::uint32_t c = 0; c < g; ++c) {
      std::uint8_t* p = &k.veri[(std::size_t{r} * g + c) * 4];
      const bool cizgi = r % 17 == 0 || c % 23 == 0;
      p[0] = cizgi ? 0 : static_cast<std::uint8_t>((c / 40) * 30);
      p[1] = cizgi ? 0 : static_cast<std::uint8_t>((r / 30) * 25);
      p[2] = cizgi ? 0 : 200;
      p[3] = 255;
    }
  return k;
}

// ---------------------------------------------------------------------------------------------
// Saf parçalar.

TEST(KesilmeMetni, HostunGerekcesineGore) {
  // The sharing text needs both a close by the host and a reason that begins with "kesildi:
  // paylasim". Another suffix after "kesildi" falls back to the general cut text, and other
  // reasons give the plain closing text. The last row repeats "kesildi" with host_kapatti false to
  // show that the reason alone is not enough.
  struct Durum {
    bool host_kapatti;
    std::string_view gerekce;
    std::string_view metin;
  } durumlar[] = {
      {true, "kesildi: paylasim kaldirildi", "Paylaşım kaldırıldı; bağlantı kesildi"},
      {true, "kesildi: paylasim", "Paylaşım kaldırıldı; bağlantı kesildi"},
      {true, "kesildi", "Bağlantı karşı taraftan kesildi"},
      {true, "kesildi: başka", "Bağlantı karşı taraftan kesildi"},
      {true, "bitti", "bağlantı kapandı"},
      {true, "oturum", "bağlantı kapandı"},
      {true, "mesgul", "bağlantı kapandı"},
      {false, "kesildi", "bağlantı kapandı"},
  };
  for (const auto& d : durumlar) EXPECT_EQ(kesilme_metni(d.host_kapatti, d.gerekce), d.metin) << d.gerekce;

  // The same rule through the overload that takes a close reason. Only tur changes between the two
  // checks, so an idle timeout gives the plain text even when the other fields describe a cut by
  // the host.
  KapanmaNedeni n;
  n.tur = KapanmaNedeni::Tur::Uygulama;
  n.karsidan = true;
  n.kod = 1;
  n.neden = "kesildi";
  EXPECT_EQ(kesilme_metni(n), "Bağlantı karşı taraftan kesildi");
  n.tur = KapanmaNedeni::Tur::BostaKalma;
  EXPECT_EQ(kesilme_metni(n), "bağlantı kapandı");
}

// Tile mode needs protocol version 3 or higher, and only the exact value "0" switches it off; "00"
// and "false" leave it on. Version 2 stays on H.264 even when the variable is "1".
TEST(KipSecimi, KaroKipiVeIz) {
  struct Durum {
    std::uint16_t surum;
    const char* ortam;
    bool karo;
  } durumlar[] = {{2, nullptr, false}, {2, "1", false}, {3, nullptr, true}, {3, "0", false},
                  {3, "00", true},     {3, "false", true}, {3, "", true},   {4, nullptr, true}};
  for (const auto& d : durumlar)
    EXPECT_EQ(karo_kipi_mi(d.surum, d.ortam), d.karo) << d.surum << " " << (d.ortam ? d.ortam : "(yok)");
  // For tracing it is enough that the variable is set; its text does not matter as long as it is
  // readable. The two bytes in the last check can never occur in UTF-8, and such a value counts as
  // off.
  EXPECT_FALSE(iz_acik_mi(nullptr));
  EXPECT_TRUE(iz_acik_mi(""));
  EXPECT_TRUE(iz_acik_mi("evet"));
  EXPECT_FALSE(iz_acik_mi("\xff\xfe"));
}

// The starting ceiling depends on the measured round trip, with the boundary at 40 ms: 50 and 40
// give 1500, while 39 already gives 3000.
TEST(KipSecimi, BaslangicTavani) {
  EXPECT_EQ(oturum_video_durumu_kur(8000, 50ms, false).denetleyici.tavan, 1500u);
  EXPECT_EQ(oturum_video_durumu_kur(8000, 40ms, false).denetleyici.tavan, 1500u);
  EXPECT_EQ(oturum_video_durumu_kur(8000, 39ms, false).denetleyici.tavan, 3000u);
  // The round trip passed in also seeds the smallest one seen, so the controller has a base before
  // its first own measurement. A key frame is requested from the start, because a new viewer has
  // no earlier frame to decode from.
  auto d = oturum_video_durumu_kur(8000, 12ms, true);
  EXPECT_EQ(d.rtt, 12ms);
  EXPECT_EQ(d.denetleyici.en_az_rtt, std::optional<Sure>(12ms));
  EXPECT_TRUE(d.anahtar_iste);
  EXPECT_TRUE(d.karo);
  EXPECT_FALSE(d.oturum_bitti);
}

// An H.264 datagram is the encoded header followed by the data. A tile datagram carries two 0xFF
// bytes in front of the same layout, and they must be cut off before kare_parcasi_coz. The
// receiver can tell the two apart only while a plain header does not begin with 0xFF, which the
// first half checks.
TEST(KareGonderici, DatagramBicimleri) {
  ParcaKaydi h;
  h.baslik = ParcaBasligi{7, 1, 320, 240, true};
  h.veri = {1, 2, 3};
  const Baytlar dh = parca_datagrami(h);
  ASSERT_GE(dh.size(), 2u);
  EXPECT_NE(dh[0], 0xFF);
  auto c = kare_parcasi_coz(dh);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->first, h.baslik);
  EXPECT_EQ(Baytlar(c->second.begin(), c->second.end()), h.veri);

  ParcaKaydi k = h;
  k.karo = true;
  // Tile parts have the top bit of the number set, so this is tile part 1. They carry no key frame
  // flag, hence the change on the next line.
  k.baslik.sira = 0x80000001;
  k.baslik.anahtar_kare = false;
  const Baytlar dk = parca_datagrami(k);
  ASSERT_GE(dk.size(), 4u);
  EXPECT_EQ(dk[0], 0xFF);
  EXPECT_EQ(dk[1], 0xFF);
  auto ck = kare_parcasi_coz(std::span(dk).subspan(2));
  ASSERT_TRUE(ck);
  EXPECT_EQ(ck->first, k.baslik);
}

// Stands in for a QUIC stream with the one method that bayat_akislari_sifirla calls. It writes to
// a list outside itself because the object is removed from the queue right after the reset and
// could not be asked later.
struct SahteAkis {
  std::vector<std::uint32_t>* sifirlananlar;
  std::uint32_t ad = 0;
  void sifirla(std::uint64_t kod) {
    EXPECT_EQ(kod, 0u);
    sifirlananlar->push_back(ad);
  }
};

TEST(KareGonderici, IzlenmeyenAkislarSifirlanir) {
  std::vector<std::uint32_t> sifirlanan;
  std::deque<AcikAkis<SahteAkis>> acik;
  for (std::uint32_t s : {15u, 16u, 17u, 18u}) acik.push_back({s, SahteAkis{&sifirlanan, s}});
  // Of the open streams 15 to 18 only 17 is absent from the second argument, so it alone is reset
  // and removed. 19 is listed but not open and is ignored.
  bayat_akislari_sifirla(acik, {15, 16, 18, 19});
  EXPECT_EQ(sifirlanan, std::vector<std::uint32_t>{17});
  ASSERT_EQ(acik.size(), 3u);
  EXPECT_EQ(acik[0].sira, 15u);
  EXPECT_EQ(acik[1].sira, 16u);
  EXPECT_EQ(acik[2].sira, 18u);
  // With nothing left to keep, the remaining streams are reset in queue order, so 15, 16 and 18
  // are added after the earlier 17.
  bayat_akislari_sifirla(acik, {});
  EXPECT_EQ(sifirlanan, (std::vector<std::uint32_t>{17, 15, 16, 18}));
  EXPECT_TRUE(acik.empty());
}

// Each name is at least 41 bytes long, so 40000 of them take over 1.6 million bytes and cannot fit
// into 1048576. The list must end up below the limit but within 100 bytes of it, which means that
// no more entries are dropped than needed. The first entry survives because the cut is made at the
// end.
TEST(KontrolIletisi, BuyukKlasorListesiKisaltilir) {
  M::KlasorListesi l;
  l.yol = "/ev";
  for (int i = 0; i < 40000; ++i) l.girdiler.push_back(DizinGirdisi{std::string(40, 'a') + std::to_string(i), false, 1, 2});
  EXPECT_TRUE(klasor_listesini_sigdir(l, 1048576));
  Baytlar b;
  oturum_mesaji_kodla(M(l), b);
  EXPECT_LE(b.size(), 1048576u);
  EXPECT_GT(b.size(), 1048576u - 100);
  EXPECT_EQ(l.girdiler.front().ad, std::string(40, 'a') + "0");

  // The return value tells whether something was cut. A list that already fits is left as it is.
  M::KlasorListesi kucuk;
  kucuk.girdiler.push_back(DizinGirdisi{"x", true, 0, 0});
  EXPECT_FALSE(klasor_listesini_sigdir(kucuk, 1048576));
  EXPECT_EQ(kucuk.girdiler.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Gerçek oturum.

TEST(HostOturumu, H264KipindeAcilisResimlerVeBitis) {
  // Protocol version 2 forces H.264. The hizmet flag set here has to come back in the HizmetModu
  // message, which shows that the host reports its own setting.
  Ortam o([](HostBaglami& b) { b.hizmet = true; });
  o.kaynak->secili_koy(1);  // açılışta birincil ekran seçilir
  std::optional<M::EkranListesi> liste;
  std::optional<M::HizmetModu> hizmet;
  std::vector<test::HamParca> parcalar;
  Senaryo s = [&](Izleyici& iz) -> Gorev<void> {
    liste = co_await ileti_bekle<M::EkranListesi>(iz);
    hizmet = co_await ileti_bekle<M::HizmetModu>(iz);
    // Yüklü makinede host gecikmiş bir parçadan vazgeçip akışını sıfırlayabilir: o akış atlanır.
    for (int i = 0; i < 30 && parcalar.size() < 3; ++i) {
      auto p = co_await parca_al(iz);
      if (!p) {
        // A close reason means that no more parts can come. Without one just this stream was lost,
        // and the loop tries the next, up to 30 times.
        if (iz.b.kapanma_nedeni()) break;
        continue;
      }
      M alindi = M::KareAlindi{p->baslik.sira};
      co_await gonder(iz, std::move(alindi));
      parcalar.push_back(std::move(*p));
    }
  };
  auto r = o.calistir(o.izleyici(GECICI, 2), s);
  ASSERT_TRUE(r.host) << r.host.hata().zincir();
  EXPECT_TRUE(*r.host);
  ASSERT_TRUE(liste);
  EXPECT_EQ(liste->ekranlar.size(), 2u);
  EXPECT_EQ(liste->secili, 0);
  ASSERT_TRUE(hizmet);
  EXPECT_TRUE(hizmet->hizmet);
  // The input applier has to be told the screen too, otherwise mouse positions would refer to the
  // wrong one. Its first entry must be the primary screen although the source started with the
  // second one selected.
  auto ekranlar = o.girdi->ekranlar();
  ASSERT_FALSE(ekranlar.empty());
  ASSERT_TRUE(ekranlar.front());
  EXPECT_EQ(ekranlar.front()->ad, "Ekran 1");

  ASSERT_EQ(parcalar.size(), 3u);
  auto cozucu = cozucu_kur();
  ASSERT_TRUE(cozucu);
  // Sıra numaraları artar; atlanan bir parçadan sonra çözme ancak bir anahtar kareyle sürer.
  bool zincir = true;
  // Suppose parts 1, 3 and 4 arrive. 3 does not follow 1, so zincir takes 3's key flag; if that is
  // false, 3 is not decoded, because it depends on the missing 2. 4 does follow 3, so only its own
  // key flag can set zincir to true again. Decoding a part while the chain is broken would fail
  // the test for a loss that is allowed.
  for (std::size_t i = 0; i < parcalar.size(); ++i) {
    const auto& p = parcalar[i];
    EXPECT_EQ(p.tur, 1);
    if (i == 0) {
      EXPECT_EQ(p.baslik.sira, 1u);
    } else {
      EXPECT_GT(p.baslik.sira, parcalar[i - 1].baslik.sira);
      if (p.baslik.sira != parcalar[i - 1].baslik.sira + 1) zincir = p.baslik.anahtar_kare;
    }
    if (!zincir && p.baslik.anahtar_kare) zincir = true;
    EXPECT_EQ(p.baslik.genislik, 320);
    EXPECT_EQ(p.baslik.yukseklik, 240);
    EXPECT_GT(p.baslik.zaman, 1'600'000'000'000'000u);
    if (!zincir) continue;
    auto c = h264_coz(**cozucu, p.veri);
    ASSERT_TRUE(c) << c.hata().zincir();
  }
  EXPECT_TRUE(parcalar[0].baslik.anahtar_kare);

  // izleyici_yani sent OturumuBitir after the scenario, and the host answers by closing with code
  // 0 and "bitti". Seen from the viewer the close comes from the other side, yet kesilme_metni
  // does not treat it as a cut.
  ASSERT_TRUE(r.kapanis);
  EXPECT_EQ(r.kapanis->tur, KapanmaNedeni::Tur::Uygulama);
  EXPECT_TRUE(r.kapanis->karsidan);
  EXPECT_EQ(r.kapanis->kod, 0u);
  EXPECT_EQ(r.kapanis->neden, "bitti");
  EXPECT_EQ(kesilme_metni(*r.kapanis), "bağlantı kapandı");
}

// Önceki bir oturum ikinci ekranı seçtiyse yeni oturum birincil ekrana döner ve daha ilk yakalama
// birincil ekrandandır: izleyici önceki oturumun ekranını bir an bile görmez.
TEST(HostOturumu, IlkYakalamaBirincilEkrandan) {
  Ortam o;
  // Selecting the second screen before the session imitates what an earlier viewer left behind.
  // The source records the screen of each capture, and the count below covers the whole session,
  // not just the first picture.
  o.kaynak->secili_koy(1);
  std::optional<M::EkranListesi> liste;
  bool parca = false;
  Senaryo s = [&](Izleyici& iz) -> Gorev<void> {
    liste = co_await ileti_bekle<M::EkranListesi>(iz);
    for (int i = 0; i < 30 && !parca; ++i) parca = (co_await parca_al(iz)).has_value();
  };
  auto r = o.calistir(o.izleyici(GECICI), s);
  ASSERT_TRUE(r.host) << r.host.hata().zincir();
  ASSERT_TRUE(liste);
  EXPECT_EQ(liste->secili, 0);
  EXPECT_TRUE(parca);
  const auto ekranlar = o.kaynak->yakalanan_ekranlar();
  ASSERT_FALSE(ekranlar.empty());
  EXPECT_EQ(std::count(ekranlar.begin(), ekranlar.end(), 1u), 0) << "önceki oturumun ekranı yakalandı";
}

// Kanıt beklenirken ekran yakalanıp ilk resim hazırlanabilir, ama kanıtlanamayan izleyiciye
// ekrandan hiçbir şey gitmez ve resim işi retle durur; atılan hazırlıktan sonra bir saniye dolmadan
// gelen kanıtsız bağlantı hiç yakalama yaptırmaz (kanıt vermeden bağlanıp kopan biri hostu durmadan
// yakalatamaz). Doğru şifreyle gelen izleyici resmini yine alır.
TEST(HostOturumu, KanitsizBaglantiyaResimGitmezHazirlikSinirli) {
  // The host's clock is replaced so that the one-second limit between preparations moves only
  // through ilerlet. The real waits in this test, such as the 200 ms ones, do not use it up,
  // however slow the machine is.
  auto saat = std::make_shared<test::SahteSaat>();
  Ortam o({}, nullptr, {}, saat);
  auto yakalama = [&] { return o.kaynak->yakalanan_ekranlar().size(); };
  // Yanlış şifreyle el sıkışır; retten sonra bir resim akışı gelirse true.
  auto yanlis_sifreyle = [&] {
    bool akis = false;
    // The viewer stays connected for 200 ms after the refusal and accepts streams, so a picture
    // sent too late would still be seen. A refusal is a normal end for the host: its result is a
    // value, and that value is false.
    test::gorev_calistir([&]() -> Gorev<int> {
      auto izleyici = [&]() -> Gorev<int> {
        auto b = co_await o.istemci.baglan(SoketAdresi(asio::ip::make_address("127.0.0.1"), o.host.yerel_adres().port()));
        if (!b) co_return 0;
        auto ob = quic_oturum_baglantisi(*b);
        auto el = co_await goruntuleyici_el_sikismasi(*ob, o.izleyici("yanlis-sifre"));
        EXPECT_FALSE(el.tamam());
        auto a = co_await sinirli_bekle(b->tek_yonlu_kabul_et(), 200ms);
        akis = !a.zaman_asimi() && a.deger().tamam();
        ob->kapat(0, "bitti");
        co_return 0;
      };
      auto [h, i] = co_await (o.host_yani() && izleyici());
      EXPECT_TRUE(h.tamam() && !*h) << "oturum yürüdü";
      co_return i;
    });
    return akis;
  };
  EXPECT_FALSE(yanlis_sifreyle()) << "kabulden önce resim akışı geldi";
  // The first attempt may or may not have caused captures, so the number itself is not checked. It
  // has to stay the same for 200 ms, and after the second attempt as well, because the fake clock
  // has not moved.
  const std::size_t ilk = yakalama();
  EXPECT_TRUE(test::hep_tutar([&] { return yakalama() == ilk; }, 200ms)) << "retten sonra yakalama sürdü";
  EXPECT_FALSE(yanlis_sifreyle());
  EXPECT_EQ(yakalama(), ilk) << "bir saniye dolmadan yeni hazırlık";

  // Once the second has passed, a viewer with the right password gets tile part 1. The refused
  // attempts used up no numbers, and the capture count rises again.
  saat->ilerlet(1s);
  std::optional<test::HamParca> parca;
  Senaryo s = [&](Izleyici& iz) -> Gorev<void> { parca = co_await parca_al(iz); };
  auto r = o.calistir(o.izleyici(GECICI), s);
  ASSERT_TRUE(r.host) << r.host.hata().zincir();
  EXPECT_TRUE(*r.host);
  ASSERT_TRUE(parca);
  EXPECT_EQ(parca->baslik.sira, 0x80000001u);
  EXPECT_GT(yakalama(), ilk);
}

// Type 1 on the stream is H.264 and type 3 is tiles, and each numbering starts at 1, tiles with
// the top bit added. The variable is set or cleared before Ortam is built, so the host has it from
// its start. A failed ASSERT returns before the final unset; the tile tests below clear the
// variable themselves.
TEST(HostOturumu, KipSurumeVeOrtamaGore) {
  struct Durum {
    std::uint16_t surum;
    const char* ortam;
    std::uint8_t tur;
  } durumlar[] = {{2, nullptr, 1}, {3, "0", 1}, {3, "00", 3}, {3, nullptr, 3}};
  for (const auto& d : durumlar) {
    if (d.ortam)
      ::setenv("KESTROVA_KARO", d.ortam, 1);
    else
      ::unsetenv("KESTROVA_KARO");
    Ortam o;
    std::optional<test::HamParca> parca;
    Senaryo s = [&](Izleyici& iz) -> Gorev<void> { parca = co_await parca_al(iz); };
    auto r = o.calistir(o.izleyici(GECICI, d.surum), s);
    ASSERT_TRUE(r.host) << r.host.hata().zincir();
    ASSERT_TRUE(parca) << d.surum;
    EXPECT_EQ(parca->tur, d.tur) << d.surum << " " << (d.ortam ? d.ortam : "(yok)");
    EXPECT_EQ(parca->baslik.sira, d.tur == 3 ? 0x80000001u : 1u);
  }
  ::unsetenv("KESTROVA_KARO");
}

TEST(HostOturumu, KaroKipindeTuvalHostunResmineEsitOlur) {
  ::unsetenv("KESTROVA_KARO");
  Ortam o;
  const Kare resim = blok_resmi(320, 240);
  Kare kopya = resim;
  // A fixed source picture makes the comparison meaningful: with a changing one the canvas would
  // always lag behind.
  o.kaynak->sabit_koy(std::move(kopya));
  Tuval tuval = tuval_yap(320, 240);
  int parca_sayisi = 0;
  bool esit = false;
  // The scenario is a coroutine, and ASSERT macros contain a plain return that cannot be used
  // there. Problems are stored as text and checked after the run.
  std::string hata;
  Senaryo s = [&](Izleyici& iz) -> Gorev<void> {
    // The host may need several updates to reach the exact picture, so the canvas is compared
    // after each one, for up to 100 parts. Updates build on what the canvas already holds and have
    // to be applied in the order of arrival.
    while (parca_sayisi < 100 && !esit) {
      auto p = co_await parca_al(iz);
      if (!p) break;
      ++parca_sayisi;
      if (p->tur != 3 || !(p->baslik.sira & KARO_BITI) || p->baslik.anahtar_kare) {
        hata = "karo parçası değil";
        break;
      }
      auto g = ikili_coz<KaroGuncelleme>(p->veri);
      if (!g.tamam()) {
        hata = "güncelleme çözülemedi";
        break;
      }
      if (auto u = karo_guncellemesini_uygula(tuval, g.deger()); !u) {
        hata = u.hata().zincir();
        break;
      }
      M alindi = M::KareAlindi{p->baslik.sira};
      co_await gonder(iz, std::move(alindi));
      esit = true;
      // Compares the whole canvas and stops at the first pixel that differs, since esit is part of
      // the loop condition.
      for (std::size_t i = 0; i < tuval.pikseller.size() && esit; ++i) esit = tuval.pikseller[i] == bgra_piksel(resim, i);
    }
  };
  auto r = o.calistir(o.izleyici(GECICI, 3), s);
  ASSERT_TRUE(r.host) << r.host.hata().zincir();
  EXPECT_EQ(hata, "");
  EXPECT_TRUE(esit) << parca_sayisi << " parçadan sonra";
}

TEST(HostOturumu, KaliciSifreOturumundaIstekler) {
  // Declared before Ortam because the hook keeps a reference to it and the host must not outlive
  // it.
  std::vector<std::vector<std::string>> uzak_bag_cagrilari;
  Ortam o([&](HostBaglami& b) {
    b.kancalar.yetki_kancasi = [] { return Bos{}; };
    // A returned text is the reason for failure and reaches the viewer inside UzakBagYaniti. The
    // three arguments are recorded to show that they arrive unchanged and in order.
    b.kancalar.uzak_bag_kancasi = [&](const std::string& f, const std::string& j, const std::string& s) {
      uzak_bag_cagrilari.push_back({f, j, s});
      return std::optional<std::string>("hesap sunucusu yanıt vermedi");
    };
  });
  std::vector<std::optional<M>> yanitlar;
  bool imza_512_dogru = false, imza_bos_dogru = false;
  std::optional<M::EkranListesi> gecersiz_ekran, ikinci_ekran;
  bool boyutlar_geldi = false, sas_geldi = false;
  Senaryo s = [&](Izleyici& iz) -> Gorev<void> {
    (void)co_await ileti_bekle<M::HizmetModu>(iz);
    // 512 bytes is the longest document that gets signed. The next request, one byte longer, is
    // answered with "geçersiz istek" and no signature.
    const std::string belge512(512, 'b');
    const std::vector<M> istekler = {
        M::ImzaIste{belge512},
        M::ImzaIste{std::string(513, 'b')},
        M::ImzaIste{""},
        M::YetkiIste{},
        M::UzakBagIste{"firma", "jeton", "sahip"},
        M::KlasorIste{"/etc"},
    };
    // Each reply is read before the next request goes out, so yanitlar[i] belongs to istekler[i].
    // Index 6 is the signature requested after the three messages that get no reply.
    for (const M& istek : istekler) {
      M kopya = istek;
      co_await gonder(iz, std::move(kopya));
      yanitlar.push_back(co_await sonraki_ileti(iz));
    }
    // İndirme isteği (dosya izni yok), geç gelen bir merhaba ve izleyicinin gönderdiği bir klasör
    // listesi yanıtsız kalır: sıradaki yanıt sonraki isteğindir.
    const std::vector<M> yanitsizlar = {M::IndirIste{{"/etc/passwd"}}, M::Merhaba{}, M::KlasorListesi{}};
    for (const M& m : yanitsizlar) {
      M kopya = m;
      co_await gonder(iz, std::move(kopya));
    }
    M imza = M::ImzaIste{""};
    co_await gonder(iz, std::move(imza));
    yanitlar.push_back(co_await sonraki_ileti(iz));

    // The source has two screens, so index 5 does not exist. The host still answers with a list,
    // in which the selection is unchanged, and writes one line about it. Without that answer the
    // viewer would keep showing a choice that never took effect.
    M sec = M::EkranSec{5};
    co_await gonder(iz, std::move(sec));
    gecersiz_ekran = co_await ileti_bekle<M::EkranListesi>(iz);
    M sec1 = M::EkranSec{1};
    co_await gonder(iz, std::move(sec1));
    ikinci_ekran = co_await ileti_bekle<M::EkranListesi>(iz);

    // Each side is limited separately: 10000 becomes 7680 and 5000 becomes 4320. The second size
    // lies within the limits and is passed on unchanged.
    M b1 = M::GoruntuleyiciBoyutu{10000, 5000};
    co_await gonder(iz, std::move(b1));
    M b2 = M::GoruntuleyiciBoyutu{1920, 1080};
    co_await gonder(iz, std::move(b2));
    M sas = M::SasIste{};
    co_await gonder(iz, std::move(sas));
    // Size requests and SasIste have no reply message, so their effect is looked for in the fakes.
    // Ending the scenario without this wait could close the session before they are applied.
    boyutlar_geldi = co_await olana_dek([&] { return o.kaynak->istenen_boyutlar().size() >= 2; });
    sas_geldi = co_await olana_dek([&] { return o.girdi->sas() == 1; });

    const auto& acik = o.anahtar.acik();
    // Rebuilds the signed text from the document and the host's public key, so a signature over
    // another document or for another key is rejected. A missing, different or refused reply
    // counts as false. metin needs a name of its own because the span points into it.
    auto dogru = [&](const std::optional<M>& y, const std::string& belge) {
      if (!y || !y->al<M::ImzaYaniti>() || !y->al<M::ImzaYaniti>()->imza) return false;
      const std::string metin = uzak_bag_imza_metni(belge, acik);
      return hesap_imzasini_dogrula(acik, std::span(reinterpret_cast<const std::uint8_t*>(metin.data()), metin.size()),
                                    *y->al<M::ImzaYaniti>()->imza);
    };
    imza_512_dogru = dogru(yanitlar[0], belge512);
    imza_bos_dogru = dogru(yanitlar[2], "");
  };
  auto r = o.calistir(o.izleyici(KALICI), s);
  ASSERT_TRUE(r.host) << r.host.hata().zincir() << " / " << o.el_sikisma_hatasi;
  ASSERT_EQ(yanitlar.size(), 7u);
  for (const auto& y : yanitlar) ASSERT_TRUE(y);

  EXPECT_TRUE(imza_512_dogru);
  EXPECT_EQ(*yanitlar[1], M(M::ImzaYaniti{std::nullopt, "geçersiz istek"}));
  EXPECT_TRUE(imza_bos_dogru);
  EXPECT_EQ(*yanitlar[3], M(M::YetkiYaniti{true, std::nullopt}));
  EXPECT_EQ(*yanitlar[4], M(M::UzakBagYaniti{false, "hesap sunucusu yanıt vermedi"}));
  EXPECT_EQ(uzak_bag_cagrilari, (std::vector<std::vector<std::string>>{{"firma", "jeton", "sahip"}}));
  EXPECT_EQ(*yanitlar[5], M(M::KlasorListesi{"/etc", {}, "Bu bilgisayarda dosya aktarımı kapalı"}));
  EXPECT_TRUE(yanitlar[6]->al<M::ImzaYaniti>() && yanitlar[6]->al<M::ImzaYaniti>()->imza);

  ASSERT_TRUE(gecersiz_ekran);
  EXPECT_EQ(gecersiz_ekran->secili, 0);
  EXPECT_EQ(gecersiz_ekran->ekranlar.size(), 2u);
  ASSERT_TRUE(ikinci_ekran);
  EXPECT_EQ(ikinci_ekran->secili, 1);
  auto satirlar = o.satirlari_al();
  EXPECT_EQ(std::count(satirlar.begin(), satirlar.end(), "ekran seçilemedi: böyle bir ekran yok"), 1);
  // The last screen handed to the input applier is the one chosen with EkranSec{1}, so input
  // follows the picture the viewer sees.
  auto ekranlar = o.girdi->ekranlar();
  ASSERT_FALSE(ekranlar.empty());
  ASSERT_TRUE(ekranlar.back());
  EXPECT_EQ(ekranlar.back()->ad, "Ekran 2");

  EXPECT_TRUE(boyutlar_geldi);
  // İki boyut isteği ayrı iş parçacıklarında uygulanabilir: sıraları değil, ikisinin de geldiği önemli.
  auto istenen = o.kaynak->istenen_boyutlar();
  std::sort(istenen.begin(), istenen.end());
  EXPECT_EQ(istenen, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1920, 1080}, {7680, 4320}}));
  EXPECT_TRUE(sas_geldi);

  // Verilen yetkiden sonra host yeniden başlayacağını bildirir.
  bool yeniden = false;
  while (auto ol = o.olaylar->hemen_al()) yeniden = yeniden || ol->al<HostOlayi::YenidenBaslatiliyor>();
  EXPECT_TRUE(yeniden);
}

TEST(HostOturumu, GeciciSifreOturumundaHesapIstekleriVeYetkiReddedilir) {
  // The two rows are the two ways a privilege request fails: the host already runs as
  // administrator, or it has no hook to ask with. In the first row the hook is installed, so the
  // zero calls show that the host decides before reaching it.
  struct Durum {
    bool yonetici;
    bool kanca;
    std::string_view yetki_metni;
  } durumlar[] = {
      {true, true, "Bu bilgisayarda Kestrova zaten yönetici yetkisiyle çalışıyor"},
      {false, false, "Bu sürüm yönetici yetkisi isteyemiyor"},
  };
  for (const auto& d : durumlar) {
    int yetki_cagrisi = 0;
    Ortam o([&](HostBaglami& b) {
      b.yonetici = d.yonetici;
      if (d.kanca)
        b.kancalar.yetki_kancasi = [&] {
          ++yetki_cagrisi;
          return Bos{};
        };
      // This hook would report success. The refusal the viewer gets must therefore come from the
      // kind of session and not from the hook.
      b.kancalar.uzak_bag_kancasi = [](const std::string&, const std::string&, const std::string&) {
        return std::optional<std::string>();
      };
    });
    std::vector<std::optional<M>> yanitlar;
    Senaryo s = [&](Izleyici& iz) -> Gorev<void> {
      (void)co_await ileti_bekle<M::HizmetModu>(iz);
      const std::vector<M> istekler = {M::ImzaIste{"x"}, M::UzakBagIste{"a", "b", "c"}, M::YetkiIste{}};
      for (const M& istek : istekler) {
        M kopya = istek;
        co_await gonder(iz, std::move(kopya));
        yanitlar.push_back(co_await sonraki_ileti(iz));
      }
    };
    auto r = o.calistir(o.izleyici(GECICI), s);
    ASSERT_TRUE(r.host) << r.host.hata().zincir();
    ASSERT_EQ(yanitlar.size(), 3u);
    const std::string red = "Bu bilgisayar yalnız kalıcı şifreyle hesaba bağlanabilir";
    EXPECT_EQ(yanitlar[0], std::optional<M>(M::ImzaYaniti{std::nullopt, red}));
    EXPECT_EQ(yanitlar[1], std::optional<M>(M::UzakBagYaniti{false, red}));
    EXPECT_EQ(yanitlar[2], std::optional<M>(M::YetkiYaniti{false, std::string(d.yetki_metni)}));
    EXPECT_EQ(yetki_cagrisi, 0);
    bool yeniden = false;
    while (auto ol = o.olaylar->hemen_al()) yeniden = yeniden || ol->al<HostOlayi::YenidenBaslatiliyor>();
    EXPECT_FALSE(yeniden);
  }
}

// Tür baytı ve çerçevelenmiş gövdeler.
Baytlar akis_baytlari(std::uint8_t tur, const std::vector<Baytlar>& govdeler) {
  // The type byte comes once at the start of the stream, not before each body. Two bodies give the
  // type, then the first frame, then the second.
  Baytlar b{tur};
  for (const Baytlar& g : govdeler) {
    Baytlar c = test::ham_cerceve(g);
    b.insert(b.end(), c.begin(), c.end());
  }
  return b;
}

// Opens a new stream for each call. true means that the bytes were handed over for sending, not
// that the host has read or applied them, so callers wait on the applier's records. Type 0 is the
// input stream.
Gorev<bool> girdi_akisi_yaz(Izleyici& iz, std::uint8_t tur, const std::vector<Baytlar>& govdeler) {
  auto a = co_await iz.b.tek_yonlu_ac();
  if (!a) co_return false;
  a->oncelik_ver(10);
  auto r = co_await a->yaz(akis_baytlari(tur, govdeler));
  co_return r.tamam();
}

// The bare encoded event, without length framing, so tests can place damaged bodies between good
// ones before akis_baytlari frames them.
Baytlar olay_govdesi(const GirdiOlayi& o) {
  Baytlar b;
  girdi_olayi_kodla(o, b);
  return b;
}

TEST(HostOturumu, GirdiAkisiUygulayiciyaSirayla) {
  Ortam o;
  // Each event is expected exactly once in the final comparison. The first also travels on the
  // stream of unknown type and the second also behind the damaged frame, so applying either of
  // those copies would break the equality.
  const std::vector<GirdiOlayi> olaylar = {GirdiOlayi::FareKonum{100, 200}, GirdiOlayi::FareTus{0, true},
                                           GirdiOlayi::Tus{0x1E, false, true}, GirdiOlayi::Karakter{U'ş'}};
  bool ilk_uc = false, sonuncu = false;
  Senaryo s = [&](Izleyici& iz) -> Gorev<void> {
    (void)co_await ileti_bekle<M::HizmetModu>(iz);
    // Tanınmayan türde bir akış bırakılır; sonraki akış olağan kabul edilir.
    const std::vector<Baytlar> cop = {olay_govdesi(olaylar[0])};
    (void)co_await girdi_akisi_yaz(iz, 5, cop);
    // Çözülemeyen bir çerçeve o girdi akışını bitirir; ardındaki olay okunmaz.
    const std::vector<Baytlar> ilk = {olay_govdesi(olaylar[0]), olay_govdesi(olaylar[1]), olay_govdesi(olaylar[2]),
                                      Baytlar{0xEE, 0x01}, olay_govdesi(olaylar[1])};
    (void)co_await girdi_akisi_yaz(iz, 0, ilk);
    // QUIC keeps order within a stream but not between streams. The second stream is opened only
    // after the first three events have been applied, otherwise the fourth could overtake them.
    ilk_uc = co_await olana_dek([&] { return o.girdi->olaylar().size() >= 3; });
    const std::vector<Baytlar> ikinci = {olay_govdesi(olaylar[3])};
    (void)co_await girdi_akisi_yaz(iz, 0, ikinci);
    sonuncu = co_await olana_dek([&] { return o.girdi->olaylar().size() >= 4; });
  };
  auto r = o.calistir(o.izleyici(GECICI), s);
  ASSERT_TRUE(r.host) << r.host.hata().zincir();
  EXPECT_TRUE(ilk_uc);
  EXPECT_TRUE(sonuncu);
  EXPECT_EQ(o.girdi->olaylar(), olaylar);
}

// Uygulayıcı bir olayda beklerken (metni yazarken karakter başına beklemeler gibi) oturumun öteki
// işleri sürer: denetim akışındaki bir isteğin yanıtı, uygulayıcı hâlâ beklerken gelir. Kalan olaylar
// uygulayıcı bırakılınca sırasıyla uygulanır.
TEST(HostOturumu, GirdiUygulanirkenIstekYanitlanir) {
  Ortam o;
  // Holds the applier inside an event until birak() is called, in place of one that is slow by
  // itself.
  o.girdi->tut();
  std::vector<Baytlar> govdeler;
  std::vector<GirdiOlayi> olaylar;
  // The letters repeat after 26, so event 26 is 'a' again. Forty events leave a queue behind the
  // one being held.
  for (std::size_t i = 0; i < 40; ++i) {
    olaylar.push_back(GirdiOlayi::Karakter{static_cast<char32_t>(U'a' + i % 26)});
    govdeler.push_back(olay_govdesi(olaylar.back()));
  }
  bool basladi = false, yanit = false, yanitta_tutuluyor = false, hepsi = false;
  Senaryo s = [&](Izleyici& iz) -> Gorev<void> {
    (void)co_await ileti_bekle<M::HizmetModu>(iz);
    (void)co_await girdi_akisi_yaz(iz, 0, govdeler);
    // The request may go out only when the applier is really stuck in an event. Sent earlier, it
    // could be answered before anything was blocked and the test would prove nothing.
    basladi = co_await olana_dek([&] { return o.girdi->baslanan() >= 1; });
    M istek = M::ImzaIste{"belge"};
    co_await gonder(iz, std::move(istek));
    auto y = co_await sinirli_bekle(ileti_bekle<M::ImzaYaniti>(iz), std::chrono::seconds(30));
    // Read right after the reply and before birak(). If the reply had waited for the applier, the
    // 30 second limit above would have run out first.
    yanitta_tutuluyor = o.girdi->tutuluyor();
    yanit = !y.zaman_asimi() && y.deger().has_value();
    o.girdi->birak();
    hepsi = co_await olana_dek([&] { return o.girdi->olaylar().size() == olaylar.size(); });
  };
  auto r = o.calistir(o.izleyici(GECICI), s);
  // Covers a run in which the scenario never started or ended early, so that the applier is not
  // left holding an event while Ortam is torn down.
  o.girdi->birak();
  ASSERT_TRUE(r.host) << r.host.hata().zincir();
  ASSERT_TRUE(basladi);
  EXPECT_TRUE(yanit);
  EXPECT_TRUE(yanitta_tutuluyor) << "yanıt, uygulayıcı olayı bitirene dek bekledi";
  EXPECT_TRUE(hepsi);
  EXPECT_EQ(o.girdi->olaylar(), olaylar);
}

// Yalnız izleme oturumunda girdi akışı okunur ama uygulanmaz. Akış, alma penceresi (1 MiB) ve
// okuyucunun bir seferde önbelleğe aldığından (16 KiB) fazlasını taşır: olaylar (36 KB), ardından
// çözülemeyen en büyük çerçeve. İzleyicinin baytlarının hepsi ancak host akışı okuyup ilk olayları
// geçtikçe gidebilir; hepsi alındığında olaylar okunmuştur. O anda tam denetimde olayların başı
// sırasıyla uygulanmış, yalnız izlemede hiçbiri uygulanmamış olmalı.
TEST(HostOturumu, YalnizIzlemeOturumundaGirdiUygulanmaz) {
  std::vector<GirdiOlayi> olaylar;
  std::vector<Baytlar> govdeler;
  for (std::uint16_t i = 0; i < 4000; ++i) {
    olaylar.push_back(GirdiOlayi::FareKonum{i, 7});
    govdeler.push_back(olay_govdesi(olaylar.back()));
  }
  // A body of the largest allowed size that cannot be decoded. It adds the bulk that keeps the
  // stream from completing unread, and as it comes last it does not stop the events before it.
  govdeler.push_back(Baytlar(CERCEVE_SINIRI, 0xEE));
  const Baytlar baytlar = akis_baytlari(0, govdeler);
  // The full control round comes first and uses the same bytes. It shows that these events do
  // reach the applier, so an empty list in the watch-only round is due to the ticket.
  for (const bool yalniz_izleme : {false, true}) {
    SCOPED_TRACE(yalniz_izleme ? "yalnız izleme" : "tam denetim");
    BiletSonucu bilet;
    bilet.gorunen_ad = "Ayşe";
    bilet.yalniz_izleme = yalniz_izleme;
    Ortam o([&](HostBaglami& b) {
      b.kancalar.bilet_kancasi = [&](const std::string&, const std::string&, const AcikAnahtar&) {
        return std::optional<BiletSonucu>(bilet);
      };
    });
    bool alindi = false;
    // Starts with an event that is never sent. If the scenario returns early, the list is not
    // empty and the watch-only check fails instead of passing by accident.
    std::vector<GirdiOlayi> uygulanan{GirdiOlayi::Karakter{U'?'}};
    Senaryo s = [&](Izleyici& iz) -> Gorev<void> {
      (void)co_await ileti_bekle<M::HizmetModu>(iz);
      auto a = co_await iz.b.tek_yonlu_ac();
      if (!a) co_return;
      if (!(co_await a->yaz(baytlar)).tamam()) co_return;
      // Akış host okudukça (ya da okumayı bitirip durdurunca) biter; ikisinde de olaylar okunmuştur.
      auto r = co_await sinirli_bekle(a->alinmasini_bekle(), std::chrono::seconds(20));
      alindi = !r.zaman_asimi();
      // Taken while the session is still open, when the applier may be behind the reader. That is
      // why full control requires only a non-empty list that matches the beginning of olaylar.
      uygulanan = o.girdi->olaylar();
    };
    auto g = o.izleyici("");
    // With a ticket the host asks bilet_kancasi, and the BiletSonucu it returns decides the rights
    // of the session, here yalniz_izleme. The pair's contents do not matter, because the hook in
    // this test ignores its arguments.
    g.bilet = std::make_pair(std::string("bilet"), std::string("imza"));
    auto r = o.calistir(std::move(g), s);
    ASSERT_TRUE(r.host) << r.host.hata().zincir() << " / " << o.el_sikisma_hatasi;
    EXPECT_TRUE(alindi);
    if (yalniz_izleme) {
      EXPECT_EQ(uygulanan.size(), 0u);
    } else {
      ASSERT_FALSE(uygulanan.empty());
      ASSERT_LE(uygulanan.size(), olaylar.size());
      EXPECT_TRUE(std::equal(uygulanan.begin(), uygulanan.end(), olaylar.begin()));
    }
  }
}

// A cut and a withdrawn share both close with code 1 and differ only in the reason text; the
// host's own shutdown uses code 2. The viewer shows a cut message for the first two only.
TEST(HostOturumu, DisaridanKesilmeKapanisKodlari) {
  enum class Neden { Kesme, Kapanis, Paylasim };
  struct Durum {
    Neden neden;
    std::uint64_t kod;
    std::string_view gerekce;
    std::string_view metin;
  } durumlar[] = {
      {Neden::Kesme, 1, "kesildi", "Bağlantı karşı taraftan kesildi"},
      {Neden::Kapanis, 2, "oturum", "bağlantı kapandı"},
      {Neden::Paylasim, 1, "kesildi: paylasim kaldirildi", "Paylaşım kaldırıldı; bağlantı kesildi"},
  };
  for (const auto& d : durumlar) {
    // Both signals are made anew for each row, so one given for an earlier row cannot end the next
    // session.
    auto kesme = std::make_shared<Bildirim>();
    auto kapanis = std::make_shared<Bildirim>();
    std::atomic<int> paylasim_sorusu{0};
    Ortam o([&](HostBaglami& b) {
      b.kesme_sinyali = kesme;
      b.kapanis_sinyali = kapanis;
      b.paylasim_araligi = 20ms;
      b.kancalar.bilet_kancasi = [](const std::string&, const std::string&, const AcikAnahtar&) {
        BiletSonucu s;
        s.gorunen_ad = "Ayşe";
        s.paylasim_id = "pay-1";
        // The viewer key in the result is what makes this a personal ticket. Without it the share
        // check would not run, as the next test shows.
        s.bakan = std::array<std::uint8_t, 32>{7};
        return std::optional<BiletSonucu>(s);
      };
      // Belirsiz yanıt oturumu kesmez; yalnız Gecersiz keser.
      b.kancalar.paylasim_kancasi = [&, d](const PaylasimSorgusu& s) {
        EXPECT_EQ(s.paylasimId, std::optional<std::string>("pay-1"));
        EXPECT_EQ(s.bakan[0], 7);
        if (d.neden != Neden::Paylasim) return Gecerlilik::Gecerli;
        // The counter is raised before the comparison: calls 1 and 2 answer Belirsiz, call 3
        // answers Gecersiz. With the 20 ms interval the session outlives two unclear answers and
        // ends after the third question.
        return ++paylasim_sorusu < 3 ? Gecerlilik::Belirsiz : Gecerlilik::Gecersiz;
      };
    });
    Senaryo s = [&](Izleyici& iz) -> Gorev<void> {
      (void)co_await ileti_bekle<M::HizmetModu>(iz);
      // The signal is repeated every 10 ms until the close is seen, for at most 5 seconds, so the
      // test does not depend on one well-timed call. Once the close reason is there, izleyici_yani
      // sends no end message and the host's own code is what gets checked.
      for (int i = 0; i < 500 && !iz.b.kapanma_nedeni(); ++i) {
        if (d.neden == Neden::Kesme) kesme->bildir();
        if (d.neden == Neden::Kapanis) kapanis->bildir();
        co_await bekle(10ms);
      }
    };
    auto g = o.izleyici("");
    g.bilet = std::make_pair(std::string("bilet"), std::string("imza"));
    auto r = o.calistir(std::move(g), s);
    ASSERT_TRUE(r.host) << r.host.hata().zincir();
    EXPECT_TRUE(*r.host);
    ASSERT_TRUE(r.kapanis) << d.gerekce;
    EXPECT_EQ(r.kapanis->kod, d.kod);
    EXPECT_EQ(r.kapanis->neden, d.gerekce);
    EXPECT_EQ(kesilme_metni(*r.kapanis), d.metin);
  }
}

// Paylaşım denetimi yalnız kişisel biletin (izleyici anahtarı taşıyan sonucun) oturumunda yürür.
TEST(HostOturumu, SirketBiletiOturumundaPaylasimSorulmaz) {
  // Neither paylasim_id nor bakan is set in the ticket result. The hook would answer Gecersiz, so
  // a single question would cut the session; 200 ms leaves room for about twenty intervals of 10
  // ms.
  std::atomic<int> soru{0};
  Ortam o([&](HostBaglami& b) {
    b.paylasim_araligi = 10ms;
    b.kancalar.bilet_kancasi = [](const std::string&, const std::string&, const AcikAnahtar&) {
      BiletSonucu s;
      s.gorunen_ad = "Ayşe (Firma)";
      return std::optional<BiletSonucu>(s);
    };
    b.kancalar.paylasim_kancasi = [&](const PaylasimSorgusu&) {
      ++soru;
      return Gecerlilik::Gecersiz;
    };
  });
  Senaryo s = [&](Izleyici& iz) -> Gorev<void> {
    (void)co_await ileti_bekle<M::HizmetModu>(iz);
    co_await bekle(200ms);
  };
  auto g = o.izleyici("");
  g.bilet = std::make_pair(std::string("bilet"), std::string("imza"));
  auto r = o.calistir(std::move(g), s);
  ASSERT_TRUE(r.host) << r.host.hata().zincir();
  EXPECT_EQ(soru.load(), 0);
  ASSERT_TRUE(r.kapanis);
  EXPECT_NE(r.kapanis->neden, GEREKCE_PAYLASIM_KALDIRILDI);
}

// Gelen datagramların parça numaraları (H.264: karo işareti yok).
Gorev<void> datagram_topla(Baglanti b, std::shared_ptr<std::set<std::uint32_t>> siralar) {
  // Runs detached and ends when the connection closes and receiving fails. It may outlive the
  // scenario that started it, so it holds its own connection value and shares ownership of the
  // set. Datagrams that cannot be decoded are skipped.
  for (;;) {
    auto d = co_await b.datagram_al();
    if (!d) co_return;
    auto p = kare_parcasi_coz(*d);
    if (p) siralar->insert(p->first.sira);
  }
}

TEST(HostOturumu, SigmayanParcaYalnizAkislaGelirEkranDegisikligiBildirilir) {
  Ortam o;
  // Gürültülü bir resim: anahtar karesi bir datagrama sığmaz.
  Kare gurultu;
  gurultu.genislik = 320;
  gurultu.yukseklik = 240;
  gurultu.veri.resize(320 * 240 * 4);
  // A linear generator with a fixed start, so the picture is the same on each run. The top byte is
  // used because the low bits of such a generator repeat quickly. The first step gives 3554416254,
  // and shifted by 24 that is the byte 211.
  std::uint32_t x = 12345;
  for (auto& b : gurultu.veri) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  o.kaynak->sabit_koy(std::move(gurultu));
  std::vector<test::HamParca> akistan;
  auto datagramla = std::make_shared<std::set<std::uint32_t>>();
  std::size_t en_buyuk = 0;
  bool liste_parcadan_once = false;
  Senaryo s = [&](Izleyici& iz) -> Gorev<void> {
    (void)co_await ileti_bekle<M::HizmetModu>(iz);
    // Without datagram support this stays 0, and the later ASSERT_GT stops the test: the parts
    // would then be larger than the limit for the wrong reason.
    en_buyuk = iz.b.en_buyuk_datagram().value_or(0);
    auto ex = co_await asio::this_coro::executor;
    // Started before the first part is read, so a copy sent 15 ms after the stream is not missed.
    asio::co_spawn(ex, datagram_topla(iz.b, datagramla), asio::detached);
    auto ilk = co_await parca_al(iz);
    if (!ilk) co_return;
    // Ekran sürümü değişir; durgun resmin tazelemesi (sonraki parça) ondan sonra gelir ve ekran
    // listesi o parçadan önce gönderilir.
    o.kaynak->surum_artir();
    M alindi = M::KareAlindi{ilk->baslik.sira};
    co_await gonder(iz, std::move(alindi));
    akistan.push_back(std::move(*ilk));
    auto liste = co_await ileti_bekle<M::EkranListesi>(iz);
    auto ikinci = co_await parca_al(iz);
    liste_parcadan_once = liste.has_value() && ikinci.has_value();
    if (ikinci) akistan.push_back(std::move(*ikinci));
    co_await bekle(50ms);  // datagram kopyası (15 ms sonra) gelecekse gelsin
  };
  auto r = o.calistir(o.izleyici(GECICI, 2), s);
  ASSERT_TRUE(r.host) << r.host.hata().zincir();
  ASSERT_EQ(akistan.size(), 2u);
  ASSERT_GT(en_buyuk, 0u);
  EXPECT_TRUE(liste_parcadan_once);
  // Being larger than the biggest datagram is the precondition, and the missing number among the
  // datagrams is the result. Without the size check, a part that would have fitted but was
  // acknowledged in time could pass as well.
  for (const auto& p : akistan) {
    EXPECT_TRUE(p.baslik.anahtar_kare);
    EXPECT_GT(p.veri.size(), en_buyuk);
    EXPECT_FALSE(datagramla->count(p.baslik.sira)) << p.baslik.sira;
  }
}

// Datagram kopyası akışın yeniden gönderimini geçmek içindir: akıştaki parçayı izleyici 15 ms
// dolmadan onayladıysa kopya gitmez; onaylar hosta ulaşmazken (host gelen paketleri düşürür)
// gönderilen parçaların kopyaları gider.
TEST(HostOturumu, AkistanOnaylananParcaninDatagramKopyasiGitmez) {
  auto dusur = std::make_shared<std::atomic<bool>>(false);
  // A true result drops the packet. Only packets arriving at the host are affected, so its
  // pictures still reach the viewer while the acknowledgements are lost. The filter shares
  // ownership of the flag, because the host's end may use it for longer than the scenario runs.
  Ortam o({}, nullptr, [dusur](bool giden, std::span<const std::uint8_t>) { return !giden && dusur->load(); });
  auto datagramla = std::make_shared<std::set<std::uint32_t>>();
  std::vector<std::uint32_t> onaylanan;
  std::size_t en_buyuk = 0, en_buyuk_parca = 0, onaysizken_gelen = 0;
  Senaryo s = [&](Izleyici& iz) -> Gorev<void> {
    (void)co_await ileti_bekle<M::HizmetModu>(iz);
    en_buyuk = iz.b.en_buyuk_datagram().value_or(0);
    auto ex = co_await asio::this_coro::executor;
    asio::co_spawn(ex, datagram_topla(iz.b, datagramla), asio::detached);
    // Gerçek izleyici gibi: her parça gelir gelmez onaylanır (QUIC onayı da bu iletiyle gider).
    for (int i = 0; i < 4; ++i) {
      auto p = co_await parca_al(iz);
      if (!p) co_return;
      onaylanan.push_back(p->baslik.sira);
      en_buyuk_parca = std::max(en_buyuk_parca, p->veri.size());
      M alindi = M::KareAlindi{p->baslik.sira};
      co_await gonder(iz, std::move(alindi));
      // 40 ms is well past the 15 ms delay, so a copy would have arrived before the next part is
      // requested. Raising the version afterwards makes the still source produce that part.
      co_await bekle(40ms);
      o.kaynak->surum_artir();
    }
    const std::size_t once = datagramla->size();
    dusur->store(true);
    // Waits up to a second for a first copy. Every tenth round, about each 100 ms, a new version
    // gives the host another part to send while no acknowledgement reaches it.
    for (int i = 0; i < 100 && datagramla->size() == once; ++i) {
      if (i % 10 == 0) o.kaynak->surum_artir();
      co_await bekle(10ms);
    }
    onaysizken_gelen = datagramla->size() - once;
    // Must be cleared before the scenario returns: the end message sent by izleyici_yani would
    // otherwise be dropped at the host as well.
    dusur->store(false);
  };
  auto r = o.calistir(o.izleyici(GECICI, 2), s);
  ASSERT_TRUE(r.host) << r.host.hata().zincir();
  ASSERT_EQ(onaylanan.size(), 4u);
  // Leaves 64 bytes for the header. If the parts did not fit into a datagram, no copy could ever
  // be sent and the check below would pass without meaning.
  ASSERT_LT(en_buyuk_parca + 64, en_buyuk) << "parçalar datagrama sığmalı";
  EXPECT_GT(onaysizken_gelen, 0u) << "onaylanmayan parçaların kopyası gelmedi";
  // Yük altındaki bir makinede tek tük onay 15 ms'yi geçebilir; çoğu kopyasız olmalı.
  std::size_t kopyali = 0;
  for (std::uint32_t sira : onaylanan) kopyali += datagramla->count(sira);
  EXPECT_LE(kopyali, 1u);
}

// Görüntüleyicinin kendi oturumuyla uçtan uca: kare kanalından gelen resimleri toplar; `yeter`
// doğru dönünce ya da 10 s yeni resim gelmezse kanalı kapatır (görüntüleyici oturumu biter).
Gorev<std::vector<GelenKare>> kareleri_topla(std::shared_ptr<Kanal<GelenKare>> kanal,
                                             std::function<bool(const GelenKare&)>* yeter) {
  // yeter is called through a pointer and must outlive this coroutine. The 300 picture limit ends
  // a run in which it never becomes true. All ways out of the loop lead to close(), without which
  // the viewer session would not end; the caller repeats yeter on the last picture to tell success
  // from giving up.
  std::vector<GelenKare> kareler;
  for (int i = 0; i < 300; ++i) {
    auto al = kanal->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
    auto s = co_await sinirli_bekle(std::move(al), std::chrono::seconds(10));
    if (s.zaman_asimi()) break;
    auto [hk, kare] = std::move(s).deger();
    if (hk) break;
    kareler.push_back(std::move(kare));
    if ((*yeter)(kareler.back())) break;
  }
  kanal->close();
  co_return kareler;
}

// Ekran hiç değişmez ve izleyici hiçbir şey göndermez: iki yön de sessizken oturum boşta kalma
// süresinin birkaç katı boyunca açık kalır ve izleyici kapatınca hatasız biter.
TEST(HostOturumu, DuranEkrandaSessizOturumKopmaz) {
  ::unsetenv("KESTROVA_KARO");
  auto tasima = std::make_shared<TasimaAyari>();
  // Ortam gives these settings to both ends, so either side could drop the silent connection after
  // 1.2 seconds if nothing kept it alive.
  tasima->bosta_kalma_suresi = std::chrono::milliseconds(1200);
  Ortam o({}, tasima);
  o.kaynak->sabit_koy(blok_resmi(320, 240));
  int alinan = 0;
  Bos izleyici_sonucu;
  OturumSonucu host_sonucu = false;
  test::gorev_calistir([&]() -> Gorev<int> {
    auto kanal = std::make_shared<Kanal<GelenKare>>(co_await asio::this_coro::executor, 4);
    GoruntuleyiciOturumGirdisi g = o.goruntuleyici_girdisi();
    g.uc = o.istemci;
    g.protokol_surumu = 2;
    g.kare_kanali = kanal;
    auto surucu = [&]() -> Gorev<int> {
      // İlk resimler gelir; sonra ekran durduğu için hiçbir şey gelmez.
      auto al = kanal->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
      auto ilk = co_await sinirli_bekle(std::move(al), std::chrono::seconds(20));
      // Counts only the first picture, so alinan is 1 when one came and 0 on a timeout or a closed
      // channel. It shows that the session was really running before the silence began.
      if (!ilk.zaman_asimi() && !std::get<0>(ilk.deger())) ++alinan;
      co_await bekle(6000ms);  // boşta kalma süresinin beş katı
      kanal->close();
      co_return 0;
    };
    std::function<Gorev<int>()> f = surucu;
    auto yurutme = o.goruntuleyiciyle_yurut(std::move(g), std::move(f));
    auto r = co_await std::move(yurutme);
    host_sonucu = std::move(r.host);
    izleyici_sonucu = std::move(r.izleyici);
    co_return 0;
  });
  EXPECT_EQ(alinan, 1);
  ASSERT_TRUE(host_sonucu) << host_sonucu.hata().zincir();
  EXPECT_TRUE(izleyici_sonucu) << izleyici_sonucu.hata().zincir();
}

// Yerel kullanıcının yanıtı boşta kalma süresinden çok sonra gelir (süreler kısaltılmış: boşta
// kalma 1 s): bekleme boyunca iki yön de sessizdir, bağlantı yine de kopmaz. Geç gelen izin
// oturumu açar; hiç gelmeyen yanıt izleyiciye "yanıt vermedi" gerekçesiyle ulaşır.
TEST(HostOturumu, OnayBeklemesiBostaKalmaSuresindenUzunSurer) {
  // The late answer at 2500 ms lies between the idle time of 1000 ms and the approval limit of
  // 3500 ms, so it must still count. In the other row the limit itself runs out.
  struct Durum {
    const char* ad;
    std::optional<std::chrono::milliseconds> yanit;  // yok: yanıt hiç gelmez
    const char* beklenen_hata;                        // boş: kabul
  };
  const Durum durumlar[] = {
      {"geç izin", 2500ms, ""},
      {"yanıtsız", std::nullopt,
       "Bilgisayardaki kullanıcı yanıt vermedi (ya da ekran başında oturum açmış kimse yok)"},
  };
  auto tasima = std::make_shared<TasimaAyari>();
  tasima->bosta_kalma_suresi = 1000ms;
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    auto yanit = d.yanit;
    Ortam o(
        [yanit](HostBaglami& b) {
          b.kancalar.onay_kancasi = [yanit](std::string, std::uint32_t) -> Gorev<std::optional<bool>> {
            asio::steady_timer t(co_await asio::this_coro::executor);
            // An hour stands for an answer that never comes; the host's approval limit ends the
            // wait long before. as_tuple returns a cancelled wait as a value, so no exception
            // leaves the hook.
            t.expires_after(yanit.value_or(std::chrono::hours(1)));
            (void)co_await t.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
            co_return true;
          };
        },
        tasima);
    // Changed on the server after Ortam is built and before the viewer connects, so it applies to
    // this connection.
    o.sunucu->sureler.onay = 3500ms;
    std::vector<std::uint32_t> bildirimler;
    auto g = o.izleyici(GECICI);
    // Records the time announced to the viewer. It is expected to be 30 although the limit is
    // shortened here, so the announcement does not follow sureler.onay.
    g.onay_bildirimi = [&](const M::OnayBekleniyor& ob) { bildirimler.push_back(ob.sure); };
    auto s = o.calistir(std::move(g), [](Izleyici&) -> Gorev<void> { co_return; });
    EXPECT_EQ(bildirimler, std::vector<std::uint32_t>{30});
    EXPECT_EQ(o.el_sikisma_hatasi, d.beklenen_hata);
    ASSERT_TRUE(s.host) << s.host.hata().zincir();
    EXPECT_EQ(*s.host, std::string_view(d.beklenen_hata).empty());
  }
}

TEST(HostOturumu, GoruntuleyiciOturumuylaUctanUca) {
  ::unsetenv("KESTROVA_KARO");
  for (std::uint16_t surum : {std::uint16_t{2}, std::uint16_t{3}}) {
    Ortam o;
    const Kare resim = blok_resmi(320, 240);
    if (surum == 3) {
      Kare kopya = resim;
      o.kaynak->sabit_koy(std::move(kopya));
    }
    std::shared_ptr<Kanal<GelenKare>> kanal;
    // Tile mode is lossless, so version 3 waits until each pixel equals the source picture. H.264
    // loses detail and cannot be compared that way, so version 2 is content once the numbering has
    // reached 5.
    std::function<bool(const GelenKare&)> yeter = [&](const GelenKare& k) {
      if (surum == 2) return k.sira >= 5;
      for (std::size_t i = 0; i < k.pikseller.size(); ++i)
        if (k.pikseller[i] != bgra_piksel(resim, i)) return false;
      return true;
    };
    std::vector<GelenKare> kareler;
    Bos izleyici_sonucu;
    OturumSonucu host_sonucu = false;
    test::gorev_calistir([&]() -> Gorev<int> {
      kanal = std::make_shared<Kanal<GelenKare>>(co_await asio::this_coro::executor, 2);
      GoruntuleyiciOturumGirdisi g = o.goruntuleyici_girdisi();
      g.protokol_surumu = surum;
      g.kare_kanali = kanal;
      auto h = o.host_yani();
      auto i = goruntuleyici_oturumu(std::move(g));
      // The two sessions are joined here directly and not through goruntuleyiciyle_yurut, because
      // the collector's result is needed and that helper discards what its driver returns.
      auto t = kareleri_topla(kanal, &yeter);
      auto [hs, is, ks] = co_await (std::move(h) && std::move(i) && std::move(t));
      host_sonucu = std::move(hs);
      izleyici_sonucu = std::move(is);
      kareler = std::move(ks);
      kanal.reset();  // kanal io_context'ten önce gitmeli
      co_return 0;
    });
    ASSERT_TRUE(host_sonucu) << host_sonucu.hata().zincir();
    EXPECT_TRUE(izleyici_sonucu) << izleyici_sonucu.hata().zincir();
    ASSERT_FALSE(kareler.empty()) << surum;
    // Collecting also stops on a timeout or at its picture limit. Asking yeter again about the
    // last picture tells those cases from success.
    EXPECT_TRUE(yeter(kareler.back())) << surum << ": " << kareler.size() << " resim";
    for (const auto& k : kareler) {
      EXPECT_EQ(k.genislik, 320u);
      EXPECT_EQ(k.yukseklik, 240u);
      EXPECT_EQ((k.sira & KARO_BITI) != 0, surum == 3);
    }
  }
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

// Bir klasörün altında adı `ad` olan ilk sıradan dosya.
std::optional<fs::path> dosya_bul(const fs::path& kok, const std::string& ad) {
  // The folder is searched while the host is still writing into it, so errors go into hk and end
  // the search without a value. olana_dek then simply looks again. The search is recursive, so the
  // test does not depend on the subfolder in which a file is placed.
  std::error_code hk;
  for (auto it = fs::recursive_directory_iterator(kok, hk); !hk && it != fs::recursive_directory_iterator();
       it.increment(hk)) {
    if (it->is_regular_file() && it->path().filename() == ad) return it->path();
  }
  return std::nullopt;
}

// A file that cannot be opened gives an empty string. Callers compare with the full expected
// content, so a missing or half-written file just means waiting longer.
std::string dosya_icerigi(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Gerçek görüntüleyici oturumuyla dosya aktarımı iki yönde: izleyicinin yüklediği dosya hostun
// alma klasörüne iner; izleyici hostun klasörünü listeler ve bir dosyayı indirir. Pano işçisi
// hostta bellek içi panoyla çalışır ve izleyiciden gelen metni hostun panosuna koyar.
TEST(HostOturumu, GoruntuleyiciOturumuylaDosyaAktarimiVePano) {
  ::unsetenv("KESTROVA_KARO");
  // The process number keeps parallel runs apart, and the removal clears what an earlier run with
  // the same number may have left.
  const fs::path kok = fs::temp_directory_path() / fmt::format("host-aktarim-{}", ::getpid());
  fs::remove_all(kok);
  const fs::path host_alma = kok / "host-alma", paylasilan = kok / "paylasilan", yerel = kok / "yerel";
  const fs::path izleyici_alma = kok / "izleyici-alma", indirilenler = kok / "indirilenler";
  for (const auto& k : {host_alma, paylasilan, yerel, izleyici_alma, indirilenler}) fs::create_directories(k);
  std::string yuklenen(300000, '\0'), indirilecek(200000, '\0');
  // The pattern repeats every 256 bytes: byte 36 is 255 and byte 37 is 262, stored as 6. The other
  // file uses a different step, so mixing up the two transfers would show in the content, as would
  // a missing piece.
  for (std::size_t i = 0; i < yuklenen.size(); ++i) yuklenen[i] = static_cast<char>(i * 7 + 3);
  for (std::size_t i = 0; i < indirilecek.size(); ++i) indirilecek[i] = static_cast<char>(i * 13 + 1);
  std::ofstream(yerel / "yukle.bin", std::ios::binary) << yuklenen;
  std::ofstream(paylasilan / "indir.bin", std::ios::binary) << indirilecek;
  fs::create_directory(paylasilan / "alt");

  auto host_panosu = std::make_shared<BellekPanosu>();
  Ortam o([&](HostBaglami& b) {
    // KaliciSifreOturumundaIstekler leaves these settings out and is told that file transfer is
    // off. Here the receiving folder also marks where the uploaded file has to appear.
    b.alma_klasoru = host_alma;
    b.kancalar.calistirici = dogrudan_calistirici();
    b.pano_erisimi = [host_panosu] { return std::static_pointer_cast<PanoErisimi>(host_panosu); };
  });
  auto izleyici_panosu = std::make_shared<BellekPanosu>();

  std::optional<M::KlasorListesi> liste;
  bool yuklendi = false, indirildi = false, pano_geldi = false;
  Bos izleyici_sonucu;
  OturumSonucu host_sonucu = false;
  test::gorev_calistir([&]() -> Gorev<int> {
    auto ex = co_await asio::this_coro::executor;
    auto kareler = std::make_shared<Kanal<GelenKare>>(ex, 1);
    auto giden = std::make_shared<Kanal<M>>(ex, 8);
    auto gelen = std::make_shared<Kanal<M>>(ex, 64);
    auto yukleme = std::make_shared<Kanal<YuklemeIstegi>>(ex, 4);
    GoruntuleyiciOturumGirdisi g = o.goruntuleyici_girdisi();
    g.kare_kanali = kareler;
    g.giden_kanali = giden;
    g.gelen_kanali = gelen;
    g.yukleme_kanali = yukleme;
    g.alma_klasoru = izleyici_alma;
    // The viewer has two folders. The file requested with IndirIste is expected below this one and
    // not below alma_klasoru.
    g.tasima_klasoru = indirilenler;
    g.pano_erisimi = [izleyici_panosu] { return std::static_pointer_cast<PanoErisimi>(izleyici_panosu); };

    auto surucu = [&]() -> Gorev<int> {
      // İşçinin ilk okuması hiç gönderilmez; yüklü makinede o okuma geç olabilir: kopyalama,
      // host panosuna bir metin ulaşana dek yeni bir metinle yinelenir (aşağıda).
      izleyici_panosu->kopyala(PanoIcerigi{PanoIcerigi::Metin{"izleyiciden merhaba 0"}});

      YuklemeIstegi istek;
      istek.yollar = {(yerel / "yukle.bin").string()};
      co_await yukleme->async_send(asio::error_code{}, std::move(istek), asio::use_awaitable);
      // Compares the content and not just the name, so a file that exists but is still growing
      // does not count as uploaded.
      yuklendi = co_await olana_dek([&] {
        auto p = dosya_bul(host_alma, "yukle.bin");
        return p && dosya_icerigi(*p) == yuklenen;
      });

      M iste = M::KlasorIste{paylasilan.string()};
      co_await giden->async_send(asio::error_code{}, std::move(iste), asio::use_awaitable);
      // Other messages may arrive on the same channel before the list; they are read and dropped,
      // up to 64 of them. A 20 second silence or a closed channel ends the wait and leaves liste
      // without a value.
      for (int i = 0; i < 64 && !liste; ++i) {
        auto al = gelen->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
        auto s = co_await sinirli_bekle(std::move(al), std::chrono::seconds(20));
        if (s.zaman_asimi()) break;
        auto [hk, m] = std::move(s).deger();
        if (hk) break;
        if (auto* l = m.al<M::KlasorListesi>()) liste = *l;
      }

      M indir = M::IndirIste{{(paylasilan / "indir.bin").string()}};
      co_await giden->async_send(asio::error_code{}, std::move(indir), asio::use_awaitable);
      indirildi = co_await olana_dek([&] {
        auto p = dosya_bul(indirilenler, "indir.bin");
        return p && dosya_icerigi(*p) == indirilecek;
      });
      // Each round looks at the host's clipboard for up to ten seconds before copying a text with
      // a new number. The new number makes the content differ from what the worker has already
      // seen, and the check accepts any number because it compares just the beginning.
      for (int i = 1; i <= 20 && !pano_geldi; ++i) {
        pano_geldi = co_await olana_dek([&] {
          auto icerik = host_panosu->pano_oku();
          auto* metin = icerik ? std::get_if<PanoIcerigi::Metin>(&icerik->deger) : nullptr;
          return metin && metin->metin.starts_with("izleyiciden merhaba ");
        });
        if (!pano_geldi) izleyici_panosu->kopyala(PanoIcerigi{PanoIcerigi::Metin{fmt::format("izleyiciden merhaba {}", i)}});
      }
      // Closing the picture channel is what ends the viewer session and with it the host's.
      // Without it the joined run would never finish.
      kareler->close();
      co_return 0;
    };
    std::function<Gorev<int>()> f = surucu;
    auto yurutme = o.goruntuleyiciyle_yurut(std::move(g), std::move(f));
    auto r = co_await std::move(yurutme);
    host_sonucu = std::move(r.host);
    izleyici_sonucu = std::move(r.izleyici);
    co_return 0;
  });
  ASSERT_TRUE(host_sonucu) << host_sonucu.hata().zincir();
  EXPECT_TRUE(izleyici_sonucu) << izleyici_sonucu.hata().zincir();
  EXPECT_TRUE(yuklendi);
  ASSERT_TRUE(liste);
  // The text is read only when the check fails, which is exactly when hata holds a value, so the
  // dereference is valid.
  EXPECT_FALSE(liste->hata) << *liste->hata;
  std::vector<std::string> adlar;
  for (const auto& girdi : liste->girdiler) adlar.push_back(girdi.ad);
  // Klasörler önce.
  EXPECT_EQ(adlar, (std::vector<std::string>{"alt", "indir.bin"}));
  EXPECT_TRUE(indirildi);
  EXPECT_TRUE(pano_geldi);
  fs::remove_all(kok);
}

}  // namespace
}  // namespace kestrova
