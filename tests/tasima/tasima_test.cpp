// QUIC taşıması: loopback üzerinde uç noktalar, el sıkışma, akışlar, datagramlar, kapanış.
#include "cekirdek/tasima/tasima.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <numeric>
#include <optional>
#include <random>

#include <gtest/gtest.h>

#include "cekirdek/tel/cerceve.hpp"
#include "tests/ortak/bayt_yardimcilari.hpp"
#include "tests/ortak/gorev_calistir.hpp"
#include "tests/ortak/quic_cifti.hpp"

namespace kestrova {
namespace {

using test::adresi;
using test::desen;
using test::geri_dongu;
using test::gorev_calistir;
using test::TasimaCifti;
using test::tasima_cifti_kur;
using namespace std::chrono_literals;

Gorev<Sonuc<std::vector<std::uint8_t>>> sonuna_kadar_oku(AlmaAkisi& a) {
  std::vector<std::uint8_t> hepsi;
  std::vector<std::uint8_t> tampon(65536);
  for (;;) {
    auto n = co_await a.oku(tampon);
    if (!n) co_return basarisiz(n.hata());
    if (*n == 0) co_return hepsi;
    hepsi.insert(hepsi.end(), tampon.begin(), tampon.begin() + static_cast<std::ptrdiff_t>(*n));
  }
}

// `sayi` tek yönlü akış açar, k'ıncısına `veri(k)` baytlarını yazıp bitirir; açılıp yazılanların
// sayısı (ilk hatada durur).
template <class F>
Gorev<int> tek_yonlu_akislar_gonder(Baglanti& b, int sayi, F veri) {
  int n = 0;
  for (int k = 0; k < sayi; ++k) {
    auto a = co_await b.tek_yonlu_ac();
    if (!a) break;
    const std::vector<std::uint8_t> v = veri(k);
    if (!(co_await a->yaz(v)) || !(co_await a->bitir())) break;
    ++n;
  }
  co_return n;
}

TEST(Tasima, ElSikismaCiftYonluAkisVeDisaAktarim) {
  auto sonuc = gorev_calistir([]() -> Gorev<bool> {
    auto c = co_await tasima_cifti_kur();
    EXPECT_TRUE(c.tamam()) << (c ? "" : c.hata().mesaj);
    if (!c) co_return false;
    EXPECT_EQ(c->s.etiket(), "kestrova/1");
    EXPECT_EQ(c->i.etiket(), "kestrova/1");
    EXPECT_EQ(pake_baglayicisi_cikar(c->s), pake_baglayicisi_cikar(c->i));

    auto ak = co_await c->i.cift_yonlu_ac();
    EXPECT_TRUE(ak.tamam());
    std::string merhaba = "merhaba host";
    EXPECT_TRUE((co_await ak->gonderme.yaz({reinterpret_cast<const std::uint8_t*>(merhaba.data()), merhaba.size()})).tamam());
    auto gelen = co_await c->s.cift_yonlu_kabul_et();
    EXPECT_TRUE(gelen.tamam());
    std::array<std::uint8_t, 64> t{};
    auto n = co_await gelen->alma.oku(t);
    EXPECT_TRUE(n.tamam());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t.data()), *n), merhaba);
    std::string yanit = "merhaba görüntüleyici";
    EXPECT_TRUE((co_await gelen->gonderme.yaz({reinterpret_cast<const std::uint8_t*>(yanit.data()), yanit.size()})).tamam());
    EXPECT_TRUE((co_await gelen->gonderme.bitir()).tamam());
    auto hepsi = co_await sonuna_kadar_oku(ak->alma);
    EXPECT_TRUE(hepsi.tamam());
    EXPECT_EQ(std::string(hepsi->begin(), hepsi->end()), yanit);
    EXPECT_GT(c->i.rtt().count(), 0);

    // İkinci bağlantı aynı uçlar arasında: başka bir dışa aktarım değeri.
    using namespace asio::experimental::awaitable_operators;
    auto [kb, bb] = co_await (c->sunucu.kabul_et() && c->istemci.baglan(adresi(c->sunucu)));
    EXPECT_TRUE(kb.tamam() && bb.tamam());
    if (kb && bb) {
      EXPECT_EQ(pake_baglayicisi_cikar(*kb), pake_baglayicisi_cikar(*bb));
      EXPECT_NE(pake_baglayicisi_cikar(*bb), pake_baglayicisi_cikar(c->i));
    }
    co_return true;
  });
  EXPECT_TRUE(sonuc);
}

TEST(Tasima, YanlisEtiketliSunucuylaElSikismaBasarisiz) {
  struct Durum {
    std::string_view sunucu, istemci;
  };
  for (auto d : {Durum{OTURUM_ETIKETI, SINYAL_ETIKETI}, Durum{SINYAL_ETIKETI, OTURUM_ETIKETI}}) {
    auto metin = gorev_calistir([d]() -> Gorev<std::string> {
      auto su = sunucu_ucu_kur(geri_dongu(), d.sunucu);
      auto iu = istemci_ucu_kur(d.istemci);
      if (!su || !iu) co_return std::string("uç kurulamadı");
      auto b = co_await iu->baglan(adresi(*su));
      if (b) co_return std::string("bağlandı");
      co_return b.hata().mesaj;
    });
    EXPECT_NE(metin, "bağlandı") << d.sunucu;
    EXPECT_NE(metin.find("protokol etiketi"), std::string::npos) << metin;
  }
}

TEST(Tasima, IkiSunucuFarkliSertifika) {
  auto a = sunucu_tls_ayari(OTURUM_ETIKETI);
  auto b = sunucu_tls_ayari(OTURUM_ETIKETI);
  ASSERT_TRUE(a.tamam() && b.tamam());
  EXPECT_FALSE(a->sertifika_der().empty());
  EXPECT_NE(a->sertifika_der(), b->sertifika_der());
}

TEST(Tasima, HerSertifikaMetinleri) {
  HerSertifika h;
  EXPECT_EQ(h.her_sertifika_goster().rfind("HerSertifika(", 0), 0u);
  EXPECT_EQ(h.her_sertifika_goster().back(), ')');
  EXPECT_EQ(h.tls12_imzasini_reddet().hata().mesaj, "TLS 1.2 desteklenmez");
  EXPECT_TRUE(h.sertifikayi_kabul_et({}).tamam());
  std::vector<ImzaSemasi> beklenen{ImzaSemasi::EcdsaP384Sha384, ImzaSemasi::EcdsaP256Sha256, ImzaSemasi::Ed25519,
                                   ImzaSemasi::RsaPssSha512,    ImzaSemasi::RsaPssSha384,    ImzaSemasi::RsaPssSha256,
                                   ImzaSemasi::RsaPkcs1Sha512,  ImzaSemasi::RsaPkcs1Sha384,  ImzaSemasi::RsaPkcs1Sha256};
  EXPECT_EQ(h.imza_semalari(), beklenen);
}

TEST(Tasima, BuyukTekYonluAkis) {
  auto tamam = gorev_calistir([]() -> Gorev<bool> {
    auto c = co_await tasima_cifti_kur();
    if (!c) co_return false;
    auto veri = desen(5 * 1000 * 1000);
    using namespace asio::experimental::awaitable_operators;
    auto gonder = [&]() -> Gorev<Bos> {
      auto a = co_await c->s.tek_yonlu_ac();
      if (!a) co_return a.hata();
      std::size_t o = 0;
      while (o < veri.size()) {
        std::size_t n = std::min<std::size_t>(100000, veri.size() - o);
        auto y = co_await a->yaz({veri.data() + o, n});
        if (!y) co_return y;
        o += n;
      }
      if (auto b = co_await a->bitir(); !b) co_return b;
      co_return co_await a->alinmasini_bekle();
    };
    auto al = [&]() -> Gorev<Sonuc<std::vector<std::uint8_t>>> {
      auto a = co_await c->i.tek_yonlu_kabul_et();
      if (!a) co_return a.hata();
      co_return co_await sonuna_kadar_oku(*a);
    };
    auto [g, a] = co_await (gonder() && al());
    EXPECT_TRUE(g.tamam()) << (g ? "" : g.hata().mesaj);
    EXPECT_TRUE(a.tamam());
    if (a) {
      EXPECT_TRUE(*a == veri);
    }
    co_return g.tamam() && a.tamam() && *a == veri;
  });
  EXPECT_TRUE(tamam);
}

TEST(Tasima, DatagramlarVeBoyutSiniri) {
  auto tamam = gorev_calistir([]() -> Gorev<bool> {
    auto c = co_await tasima_cifti_kur();
    if (!c) co_return false;
    auto en = c->i.en_buyuk_datagram();
    EXPECT_TRUE(en.has_value());
    if (!en) co_return false;
    EXPECT_GE(*en, 1100u);
    // Yol MTU'su keşfedildikçe en büyük yük büyüyebilir: bir fazlası ya reddedilir ya da
    // arada sınır büyümüştür. Hiçbir zaman sessizce sınırın üstünde kabul edilmemeli. Sınır
    // büyüdüğü için kabul edilen yoklama alıcıya da gelir: baştan sona SINAMA_BAYTI'yla dolu
    // olduğundan alıcı onu tanır (sıra numaralı datagramların ilk baytı 3'ü geçmez).
    constexpr std::uint8_t SINAMA_BAYTI = 0xee;
    bool reddedildi = false;
    int kabul_edilen_yoklama = 0;
    for (int deneme = 0; deneme < 20 && !reddedildi; ++deneme) {
      auto simdiki = c->i.en_buyuk_datagram();
      if (!simdiki) break;
      std::vector<std::uint8_t> fazla(*simdiki + 1, SINAMA_BAYTI);
      auto red = c->i.datagram_gonder(fazla);
      if (!red.tamam()) {
        reddedildi = true;
      } else {
        ++kabul_edilen_yoklama;
        auto sonraki = c->i.en_buyuk_datagram();
        EXPECT_TRUE(sonraki && *sonraki > *simdiki) << "sınırın üstünde bir datagram kabul edildi";
      }
    }
    EXPECT_TRUE(reddedildi);
    // Sınıra tam denk bir yoklama her zaman kabul edilir ve alıcı onu da tanımalıdır (sınırın
    // iki çağrı arasında büyüdüğü durumun her koşuda olan biçimi).
    if (auto simdiki = c->i.en_buyuk_datagram()) {
      EXPECT_TRUE(c->i.datagram_gonder(std::vector<std::uint8_t>(*simdiki, SINAMA_BAYTI)).tamam());
      ++kabul_edilen_yoklama;
    }

    // Datagramlar güvenilmezdir (yükte alıcının soket tamponu taşabilir, gönderim kuyruğu en
    // eskiyi atabilir): kaçının geleceği söz verilmez. Söz verilen şudur: gelen her datagram
    // gönderilenlerden biridir, bozulmadan ve bir kez gelir; yükte bile bir kısmı gelir.
    constexpr int SAYI = 1000;
    // İlk iki bayt sıra numarası, sonraki iki bayt boy, kalanı numaradan türeyen desen; boy
    // numaradan türer (o anki sınıra kadar): bozulma, kesilme ve karışma görülsün.
    auto desen = [](int k, std::size_t i) { return static_cast<std::uint8_t>(k * 31 + static_cast<int>(i) * 7); };
    using namespace asio::experimental::awaitable_operators;
    bool gonderim_bitti = false;
    auto gonder = [&]() -> Gorev<int> {
      int hata = 0;
      for (int k = 0; k < SAYI; ++k) {
        const std::size_t sinir = c->i.en_buyuk_datagram().value_or(1100);
        const std::size_t boy = std::min<std::size_t>(sinir, 4 + static_cast<std::size_t>(k) * 37 % 1400);
        std::vector<std::uint8_t> d(boy);
        d[0] = static_cast<std::uint8_t>(k >> 8);
        d[1] = static_cast<std::uint8_t>(k);
        d[2] = static_cast<std::uint8_t>(boy >> 8);
        d[3] = static_cast<std::uint8_t>(boy);
        for (std::size_t i = 4; i < d.size(); ++i) d[i] = desen(k, i);
        if (!(co_await c->i.datagram_gonder_bekle(d))) ++hata;
      }
      gonderim_bitti = true;
      co_return hata;
    };
    std::vector<int> gelen(SAYI, 0);
    int bozuk = 0, yabanci = 0, yoklama = 0;
    auto al = [&]() -> Gorev<int> {
      int n = 0;
      while (n < SAYI) {
        // Gönderim bittikten sonra bir süre hiçbir şey gelmezse kalanlar kaybolmuştur.
        auto d = co_await sinirli_bekle(c->s.datagram_al(), gonderim_bitti ? BeklemeSuresi(3s) : BeklemeSuresi(60s));
        if (d.zaman_asimi()) {
          if (gonderim_bitti) break;
          continue;
        }
        if (!*d) break;
        const auto& v = d->deger();
        if (!v.empty() && std::all_of(v.begin(), v.end(), [](std::uint8_t b) { return b == SINAMA_BAYTI; })) {
          ++yoklama;
          continue;
        }
        if (v.size() < 4) {
          ++yabanci;
          continue;
        }
        const int k = (v[0] << 8) | v[1];
        if (k >= SAYI) {
          ++yabanci;
          continue;
        }
        bool saglam = v.size() == ((std::size_t{v[2]} << 8) | v[3]);
        for (std::size_t i = 4; i < v.size() && saglam; ++i) saglam = v[i] == desen(k, i);
        if (!saglam) ++bozuk;
        ++gelen[static_cast<std::size_t>(k)];
        ++n;
      }
      co_return n;
    };
    auto [h, n] = co_await (gonder() && al());
    EXPECT_EQ(h, 0);
    EXPECT_EQ(bozuk, 0);
    EXPECT_EQ(yabanci, 0);
    EXPECT_LE(yoklama, kabul_edilen_yoklama);
    const int iki_kez = static_cast<int>(std::count_if(gelen.begin(), gelen.end(), [](int x) { return x > 1; }));
    EXPECT_EQ(iki_kez, 0) << "aynı datagram birden çok kez geldi";
    EXPECT_GT(n, 0);
    if (n < SAYI) std::printf("%d/%d datagram geldi (kalanı yolda kayboldu)\n", n, SAYI);
    co_return h == 0 && bozuk == 0 && yabanci == 0 && iki_kez == 0 && n > 0;
  });
  EXPECT_TRUE(tamam);
}

TEST(Tasima, KapanisKoduVeNedeni) {
  auto tamam = gorev_calistir([]() -> Gorev<bool> {
    auto c = co_await tasima_cifti_kur();
    if (!c) co_return false;
    c->s.kapat(1, "kesildi");
    auto n = co_await c->i.kapanmayi_bekle();
    EXPECT_EQ(n.tur, KapanmaNedeni::Tur::Uygulama);
    EXPECT_TRUE(n.karsidan);
    EXPECT_EQ(n.kod, 1u);
    EXPECT_EQ(n.neden, "kesildi");
    auto yerel = c->s.kapanma_nedeni();
    EXPECT_TRUE(yerel && !yerel->karsidan);
    // Kapanmış bağlantıda akış açmak hata verir, beklemez.
    auto a = co_await c->i.tek_yonlu_ac();
    EXPECT_FALSE(a.tamam());
    co_return true;
  });
  EXPECT_TRUE(tamam);
}

TEST(Tasima, BostaKalmaSuresiBaglantiyiBitirir) {
  auto kisa = std::make_shared<TasimaAyari>();
  kisa->bosta_kalma_suresi = 300ms;
  EXPECT_EQ(tasima_ayari()->bosta_kalma_suresi, 15000ms);
  auto tamam = gorev_calistir([kisa]() -> Gorev<bool> {
    UcSecenekleri s;
    s.tasima = kisa;
    auto c = co_await tasima_cifti_kur(s, s);
    if (!c) co_return false;
    auto n = co_await c->i.kapanmayi_bekle();
    EXPECT_EQ(n.tur, KapanmaNedeni::Tur::BostaKalma);
    auto m = co_await c->s.kapanmayi_bekle();
    EXPECT_EQ(m.tur, KapanmaNedeni::Tur::BostaKalma);
    co_return true;
  });
  EXPECT_TRUE(tamam);
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

// Önceliği yüksek akış önce gider: gönderim bekletilirken üç akışa veri yazılır, sonra
// bırakılır; akış denetimi hiç sınırlamasın diye her akış pencereden küçük.
TEST(Tasima, OncelikSirasi) {
  auto sira = gorev_calistir([]() -> Gorev<std::vector<std::int32_t>> {
    std::vector<std::int32_t> sira;
    auto c = co_await tasima_cifti_kur();
    if (!c) co_return sira;
    constexpr std::size_t BOY = 300 * 1024;
    auto veri = desen(BOY);
    using namespace asio::experimental::awaitable_operators;
    auto gonder = [&]() -> Gorev<bool> {
      c->sunucu.gonderimi_beklet(true);
      std::vector<GondermeAkisi> akislar;
      for (std::int32_t o : {-5, 0, 10}) {
        auto a = co_await c->s.tek_yonlu_ac();
        if (!a) co_return false;
        a->oncelik_ver(o);
        veri[0] = static_cast<std::uint8_t>(o + 5);
        if (!(co_await a->yaz(veri)) || !(co_await a->bitir())) co_return false;
        akislar.push_back(*a);
      }
      c->sunucu.gonderimi_beklet(false);
      for (auto& a : akislar)
        if (!(co_await a.alinmasini_bekle())) co_return false;
      co_return true;
    };
    auto al = [&]() -> Gorev<bool> {
      std::vector<AlmaAkisi> akislar;
      for (int k = 0; k < 3; ++k) {
        auto a = co_await c->i.tek_yonlu_kabul_et();
        if (!a) co_return false;
        akislar.push_back(*a);
      }
      auto oku = [&](AlmaAkisi& a) -> Gorev<bool> {
        auto v = co_await sonuna_kadar_oku(a);
        if (!v || v->size() != BOY) co_return false;
        sira.push_back(static_cast<std::int32_t>((*v)[0]) - 5);
        co_return true;
      };
      auto [x, y, z] = co_await (oku(akislar[0]) && oku(akislar[1]) && oku(akislar[2]));
      co_return x && y && z;
    };
    auto [g, a] = co_await (gonder() && al());
    EXPECT_TRUE(g && a);
    co_return sira;
  });
  EXPECT_EQ(sira, (std::vector<std::int32_t>{10, 0, -5}));
}

// Tek gidişte akış ve gecikmeli datagram kopyası: veri ve bitiş akışta gelir; akış süre dolmadan
// onaylanırsa kopya hiç gönderilmez; karşının onayları yolda kalırsa kopya süresi dolunca (daha önce
// değil) datagram olarak gelir.
TEST(Tasima, TekYonluGonderVeGecikmeliKopya) {
  auto dusur = std::make_shared<std::atomic<bool>>(false);
  UcSecenekleri is;
  is.paket_suzgeci = [dusur](bool giden, std::span<const std::uint8_t>) { return giden && dusur->load(); };
  auto tamam = gorev_calistir([is, dusur]() -> Gorev<bool> {
    auto c = co_await tasima_cifti_kur({}, is);
    if (!c) co_return false;
    using Saat = std::chrono::steady_clock;
    asio::steady_timer t(co_await asio::this_coro::executor);
    auto tampon = [](const std::vector<std::uint8_t>& v) {
      AkisTamponu b(v.size());
      b.boyutla(v.size());
      std::copy(v.begin(), v.end(), b.data());
      return b;
    };

    // Onaylanan parça: kopya gitmez.
    constexpr auto GECIKME = 300ms;
    const auto veri = desen(70000, 5);
    const auto bas = Saat::now();
    auto akis = co_await c->s.tek_yonlu_gonder(tampon(veri), 3, std::vector<std::uint8_t>(200, 7), GECIKME);
    if (!akis) co_return false;
    auto gelen = co_await c->i.tek_yonlu_kabul_et();
    if (!gelen) co_return false;
    auto v = co_await sonuna_kadar_oku(*gelen);
    EXPECT_TRUE(v.tamam() && *v == veri);
    EXPECT_TRUE((co_await akis->alinmasini_bekle()).tamam());
    const bool vaktinde = Saat::now() - bas < GECIKME;
    t.expires_after(GECIKME + 200ms);
    co_await t.async_wait(asio::use_awaitable);
    // Yüklü makinede onay süreden sonra gelmişse kopyanın gitmesi doğrudur.
    if (vaktinde) {
      EXPECT_EQ(c->s.istatistik().gonderilen_datagram, 0u);
    }

    // Karşının onayları yolda kalır: kopya süresi dolunca gelir.
    constexpr auto KISA = 60ms;
    dusur->store(true);
    const std::vector<std::uint8_t> kopya(300, 9);
    const auto bas2 = Saat::now();
    auto akis2 = co_await c->s.tek_yonlu_gonder(tampon(desen(1000, 6)), 3, kopya, KISA);
    if (!akis2) co_return false;
    auto d = co_await sinirli_bekle(c->i.datagram_al(), BeklemeSuresi(10s));
    const auto gecen = Saat::now() - bas2;
    dusur->store(false);
    EXPECT_FALSE(d.zaman_asimi());
    EXPECT_TRUE(!d.zaman_asimi() && d->tamam() && d->deger() == kopya);
    EXPECT_GE(gecen, KISA);
    co_return true;
  });
  EXPECT_TRUE(tamam);
}

AkisTamponu tampona(const std::vector<std::uint8_t>& v) {
  AkisTamponu b(v.size());
  b.boyutla(v.size());
  std::copy(v.begin(), v.end(), b.data());
  return b;
}

// Art arda `tek_yonlu_gonder`ler: arada `tek_yonlu_ac` ile açılan akışlar ve tampon sınırını aşan
// büyük bir gönderim olsa da her akış bütün ve bitişli gelir; `tek_yonlu_gonder` akışları gönderim
// sırasıyla açılır. Karşının sonuna dek okuduğu akışın sıfırlanması ve bırakılması (çoğu zaman
// akış çoktan kapanmıştır) bir şey değiştirmez.
TEST(Tasima, ArtArdaTekYonluGonderimler) {
  auto tamam = gorev_calistir([]() -> Gorev<bool> {
    auto c = co_await tasima_cifti_kur();
    if (!c) co_return false;
    constexpr int SAYI = 240;
    // k'ıncı gönderimin baytları: başta sıra numarası, boyu k'ya göre değişir; 100'üncüsü
    // tampon sınırından (4 MiB) büyük.
    auto veri = [](int k) {
      const std::size_t boy = k == 100 ? (5u << 20) : 8 + static_cast<std::size_t>(k % 7) * 300;
      auto v = desen(boy, static_cast<std::uint32_t>(k));
      v[0] = static_cast<std::uint8_t>(k >> 8);
      v[1] = static_cast<std::uint8_t>(k);
      v[2] = 'G';
      return v;
    };
    using namespace asio::experimental::awaitable_operators;
    int okunan = 0;  // alanın sonuna dek okuduğu `tek_yonlu_gonder` akışları
    auto gonder = [&]() -> Gorev<int> {
      int n = 0;
      std::deque<std::pair<int, GondermeAkisi>> acik;
      for (int k = 0; k < SAYI; ++k) {
        if (k % 50 == 25) {
          // Aynı bağlantıda başka bir tek yönlü akış.
          auto a = co_await c->s.tek_yonlu_ac();
          std::vector<std::uint8_t> ara{static_cast<std::uint8_t>(k >> 8), static_cast<std::uint8_t>(k), 'A'};
          if (!a || !(co_await a->yaz(ara)) || !(co_await a->bitir())) break;
        }
        auto a = co_await c->s.tek_yonlu_gonder(tampona(veri(k)), 1);
        if (!a) break;
        acik.emplace_back(k, std::move(*a));
        // Çerçeve göndericisi gibi: karşının okuduğu eskileri sıfırlayıp bırakır.
        while (!acik.empty() && acik.front().first < okunan) {
          acik.front().second.sifirla(0);
          acik.pop_front();
        }
        ++n;
      }
      co_return n;
    };
    auto al = [&]() -> Gorev<std::vector<int>> {
      std::vector<int> sira;
      int ara = 0;
      while (static_cast<int>(sira.size()) + ara < SAYI + SAYI / 50) {
        auto grup = co_await c->i.tek_yonlu_hepsini_kabul_et();
        if (!grup) break;
        for (AlmaAkisi& a : *grup) {
          auto v = co_await sonuna_kadar_oku(a);
          // Gelmeyen ya da bozuk gelen: -1.
          if (!v || v->size() < 3) {
            sira.push_back(-1);
            continue;
          }
          const int k = ((*v)[0] << 8) | (*v)[1];
          if ((*v)[2] == 'A') {
            ++ara;
            continue;
          }
          sira.push_back(*v == veri(k) ? k : -1);
          okunan = static_cast<int>(sira.size());
        }
      }
      co_return sira;
    };
    auto [gonderilen, sira] = co_await (gonder() && al());
    EXPECT_EQ(gonderilen, SAYI);
    std::vector<int> beklenen(SAYI);
    std::iota(beklenen.begin(), beklenen.end(), 0);
    EXPECT_EQ(sira, beklenen);
    co_return true;
  });
  EXPECT_TRUE(tamam);
}

// Kabul etmeyen karşıya kredinin (100) hepsi kadar gönderim olur (fazlası karşıda akış sınırı
// hatasıyla bağlantıyı keserdi), sonraki karşı kabul edince sürer. Bağlantı kapandıktan sonra
// gönderim hatadır.
TEST(Tasima, TekYonluGonderimKrediVeKapanis) {
  auto tamam = gorev_calistir([]() -> Gorev<bool> {
    auto c = co_await tasima_cifti_kur();
    if (!c) co_return false;
    using namespace asio::experimental::awaitable_operators;
    std::vector<GondermeAkisi> tut;
    for (int k = 0; k < 100; ++k) {
      auto a = co_await c->s.tek_yonlu_gonder(tampona(desen(20, static_cast<std::uint32_t>(k))), 0);
      if (!a) co_return false;
      tut.push_back(std::move(*a));
    }
    // Karşı kabul edip okudukça kredi gelir: bekleyen gönderim de sürer.
    auto al = [&]() -> Gorev<int> {
      int n = 0;
      while (n < 101) {
        auto a = co_await c->i.tek_yonlu_kabul_et();
        if (!a) break;
        auto v = co_await sonuna_kadar_oku(*a);
        if (!v || v->size() != 20) break;
        ++n;
      }
      co_return n;
    };
    auto gonder = [&]() -> Gorev<bool> {
      auto a = co_await c->s.tek_yonlu_gonder(tampona(desen(20, 1000)), 0);
      co_return a.tamam();
    };
    auto [okunan, sonraki] = co_await (al() && gonder());
    EXPECT_EQ(okunan, 101);
    EXPECT_TRUE(sonraki);

    c->s.kapat(3, "bitti");
    (void)co_await c->s.kapanmayi_bekle();
    auto son = co_await c->s.tek_yonlu_gonder(tampona(desen(20, 2000)), 0);
    EXPECT_FALSE(son.tamam());
    co_return true;
  });
  EXPECT_TRUE(tamam);
}

// Paket kaybı kancası: kayıp akış verisi yeniden gönderilir, kaybolan datagramlar bildirilir.
TEST(Tasima, PaketKaybiYenidenGonderimVeKayipDatagram) {
  auto sayac = std::make_shared<std::atomic<int>>(0);
  auto dusur = std::make_shared<std::atomic<bool>>(false);
  UcSecenekleri ss;
  ss.paket_suzgeci = [sayac, dusur](bool giden, std::span<const std::uint8_t>) {
    return giden && dusur->load() && (++*sayac % 7) == 0;
  };
  auto tamam = gorev_calistir([ss, dusur]() -> Gorev<bool> {
    auto c = co_await tasima_cifti_kur(ss, {});
    if (!c) co_return false;
    dusur->store(true);
    auto veri = desen(1u << 20, 3);
    using namespace asio::experimental::awaitable_operators;
    auto gonder = [&]() -> Gorev<bool> {
      auto a = co_await c->s.tek_yonlu_ac();
      if (!a) co_return false;
      if (!(co_await a->yaz(veri))) co_return false;
      (void)co_await a->bitir();
      for (int k = 0; k < 300; ++k) {
        std::vector<std::uint8_t> d(500, static_cast<std::uint8_t>(k));
        if (!(co_await c->s.datagram_gonder_bekle(d))) co_return false;
      }
      co_return (co_await a->alinmasini_bekle()).tamam();
    };
    auto al = [&]() -> Gorev<Sonuc<std::vector<std::uint8_t>>> {
      auto a = co_await c->i.tek_yonlu_kabul_et();
      if (!a) co_return a.hata();
      co_return co_await sonuna_kadar_oku(*a);
    };
    auto [g, v] = co_await (gonder() && al());
    EXPECT_TRUE(g);
    EXPECT_TRUE(v.tamam() && *v == veri);
    // Kayıp bildirimi gecikebilir: birkaç RTT bekle, bu sırada ikinci bir akışla trafik sürsün.
    asio::steady_timer t(co_await asio::this_coro::executor);
    for (int k = 0; k < 200 && (c->s.istatistik().kayip_paket == 0 || c->s.istatistik().kayip_datagram == 0); ++k) {
      t.expires_after(10ms);
      co_await t.async_wait(asio::use_awaitable);
      c->s.datagram_gonder(std::vector<std::uint8_t>(100, 1)).tamam();
    }
    auto ist = c->s.istatistik();
    EXPECT_GT(ist.kayip_paket, 0u);
    EXPECT_GT(ist.kayip_datagram, 0u);
    EXPECT_GT(ist.gonderilen_datagram, 0u);
    co_return true;
  });
  EXPECT_TRUE(tamam);
}

// Bozuk girdi: çöp paketler, bilinmeyen bağlantı kimliği ve el sıkışmayı hiç bitirmeyen bir
// istemci sunucuyu düşürmez, başka bağlantıları engellemez.
TEST(Tasima, BozukGirdiVeBitmeyenElSikisma) {
  auto tamam = gorev_calistir([]() -> Gorev<bool> {
    auto su = host_ucu_kur(geri_dongu());
    if (!su) co_return false;
    auto ex = co_await asio::this_coro::executor;
    asio::ip::udp::socket ham(ex, geri_dongu());
    std::minstd_rand r(42);
    for (std::size_t boy : {0u, 1u, 5u, 20u, 1199u, 1200u, 1500u}) {
      for (int k = 0; k < 20; ++k) {
        std::vector<std::uint8_t> p(boy);
        for (auto& b : p) b = static_cast<std::uint8_t>(r());
        if (!p.empty()) p[0] = static_cast<std::uint8_t>(k % 2 ? 0xc0 | p[0] : 0x40 | (p[0] & 0x3f));
        if (p.size() > 5 && k % 4 == 1) {  // uzun başlık, QUIC v1, uydurma kimlikler
          p[1] = 0; p[2] = 0; p[3] = 0; p[4] = 1;
        }
        ham.send_to(asio::buffer(p), adresi(*su));
      }
    }
    // Hiç yanıt alamayan istemci (gelen her paketi atar): el sıkışma bitmez; bekleme iptal edilir.
    UcSecenekleri sagir;
    sagir.paket_suzgeci = [](bool giden, std::span<const std::uint8_t>) { return !giden; };
    auto kotu = es_ucu_kur(sagir);
    if (!kotu) co_return false;
    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer t(ex);
    t.expires_after(300ms);
    auto yaris = co_await (kotu->baglan(adresi(*su)) || t.async_wait(asio::use_awaitable));
    EXPECT_EQ(yaris.index(), 1u);

    // Sunucu hâlâ çalışıyor.
    auto iu = es_ucu_kur();
    if (!iu) co_return false;
    auto [kb, bb] = co_await (su->kabul_et() && iu->baglan(adresi(*su)));
    EXPECT_TRUE(kb.tamam() && bb.tamam());
    if (!kb || !bb) co_return false;
    auto a = co_await bb->tek_yonlu_ac();
    std::uint8_t x = 9;
    (void)co_await a->yaz({&x, 1});
    (void)co_await a->bitir();
    auto g = co_await kb->tek_yonlu_kabul_et();
    auto v = co_await sonuna_kadar_oku(*g);
    EXPECT_TRUE(v.tamam() && v->size() == 1);
    co_return true;
  });
  EXPECT_TRUE(tamam);
}

// Çok sayıda tek yönlü akış: kabul edilip okundukça akış kredisi geri gelir (saniyede onlarca
// akış açan host hiç tıkanmaz); kabul etmeyen tarafın açılmamış akışları bekler, başkasını
// etkilemez.
TEST(Tasima, CokAkisVeAkisKredisi) {
  auto tamam = gorev_calistir([]() -> Gorev<bool> {
    auto c = co_await tasima_cifti_kur();
    if (!c) co_return false;
    constexpr int SAYI = 350;
    using namespace asio::experimental::awaitable_operators;
    auto ac = [&] {
      return tek_yonlu_akislar_gonder(c->s, SAYI, [](int k) { return std::vector<std::uint8_t>{static_cast<std::uint8_t>(k)}; });
    };
    auto al = [&]() -> Gorev<int> {
      int n = 0;
      for (int k = 0; k < SAYI; ++k) {
        auto a = co_await c->i.tek_yonlu_kabul_et();
        if (!a) break;
        auto v = co_await sonuna_kadar_oku(*a);
        if (!v || v->size() != 1) break;
        ++n;
      }
      co_return n;
    };
    auto [n1, n2] = co_await (ac() && al());
    EXPECT_EQ(n1, SAYI);
    EXPECT_EQ(n2, SAYI);

    // Kabul etmeyen karşı: kredi bitince açma bekler (sınır aşılmaz).
    auto ex = co_await asio::this_coro::executor;
    int acilan = 0;
    std::vector<GondermeAkisi> tut;
    for (int k = 0; k < 150; ++k) {
      asio::steady_timer t(ex);
      t.expires_after(200ms);
      auto y = co_await (c->i.tek_yonlu_ac() || t.async_wait(asio::use_awaitable));
      if (y.index() == 1) break;
      auto& a = std::get<0>(y);
      if (!a) break;
      std::uint8_t b = 1;
      (void)co_await a->yaz({&b, 1});
      tut.push_back(*a);
      ++acilan;
    }
    EXPECT_EQ(acilan, 100);
    // Bağlantı hâlâ sağlam: ters yönde çift yönlü akış çalışır.
    auto ca = co_await c->s.cift_yonlu_ac();
    EXPECT_TRUE(ca.tamam());
    co_return true;
  });
  EXPECT_TRUE(tamam);
}

// Kabulle birlikte verilen küçük akış verisinin kredisi okuyucu uca yeniden gidince geri gelir:
// toplamı bağlantı penceresini (4 MiB) aşan küçük akışlar, alan her birini sonuna dek okusa,
// okumadan bıraksa ya da durdursa da tıkanmadan geçer ve okunanlar bayt bayt aynıdır.
TEST(Tasima, KabulleGelenVerininKredisiOkununcaDoner) {
  enum class Bitis { Okuyarak, Birakarak, Durdurarak };
  for (const Bitis bitis : {Bitis::Okuyarak, Bitis::Birakarak, Bitis::Durdurarak}) {
    SCOPED_TRACE(static_cast<int>(bitis));
    auto tamam = gorev_calistir([bitis]() -> Gorev<bool> {
      auto c = co_await tasima_cifti_kur();
      if (!c) co_return false;
      constexpr int SAYI = 420;
      constexpr std::size_t BOY = 12 * 1024;
      using namespace asio::experimental::awaitable_operators;
      auto ac = [&] {
        return tek_yonlu_akislar_gonder(c->s, SAYI, [](int k) { return desen(BOY, static_cast<std::uint32_t>(k + 1)); });
      };
      auto al = [&]() -> Gorev<int> {
        int n = 0;
        for (int k = 0; k < SAYI; ++k) {
          auto a = co_await c->i.tek_yonlu_kabul_et();
          if (!a) break;
          if (bitis == Bitis::Okuyarak) {
            auto v = co_await sonuna_kadar_oku(*a);
            if (!v || *v != desen(BOY, static_cast<std::uint32_t>(k + 1))) break;
          } else if (bitis == Bitis::Durdurarak) {
            a->durdur(0);
          }
          ++n;
        }
        co_return n;
      };
      auto [n1, n2] = co_await (ac() && al());
      EXPECT_EQ(n1, SAYI);
      EXPECT_EQ(n2, SAYI);
      co_return true;
    });
    EXPECT_TRUE(tamam);
  }
}

// Toplu kabul: açılan akışlar bir ya da birkaç grupta, açılış sırasıyla gelir; bekleyen toplu kabul
// bağlantı kapanınca hatayla biter.
TEST(Tasima, TopluKabulAkislariAcilisSirasiylaVerir) {
  auto tamam = gorev_calistir([]() -> Gorev<bool> {
    auto c = co_await tasima_cifti_kur();
    if (!c) co_return false;
    constexpr int SAYI = 250;
    using namespace asio::experimental::awaitable_operators;
    auto ac = [&] {
      return tek_yonlu_akislar_gonder(c->s, SAYI, [](int k) {
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(k >> 8), static_cast<std::uint8_t>(k)};
      });
    };
    auto al = [&]() -> Gorev<std::vector<int>> {
      std::vector<int> sira;
      while (sira.size() < SAYI) {
        auto grup = co_await c->i.tek_yonlu_hepsini_kabul_et();
        if (!grup) break;
        EXPECT_FALSE(grup->empty());
        for (AlmaAkisi& a : *grup) {
          auto v = co_await sonuna_kadar_oku(a);
          sira.push_back(v && v->size() == 2 ? ((*v)[0] << 8) | (*v)[1] : -1);
        }
      }
      co_return sira;
    };
    auto [acilan, sira] = co_await (ac() && al());
    EXPECT_EQ(acilan, SAYI);
    std::vector<int> beklenen(SAYI);
    for (int k = 0; k < SAYI; ++k) beklenen[static_cast<std::size_t>(k)] = k;
    EXPECT_EQ(sira, beklenen);

    // Akış gelmeden bağlantı kapanır: bekleyen toplu kabul hatayla döner.
    auto ex = co_await asio::this_coro::executor;
    asio::steady_timer t(ex);
    t.expires_after(100ms);
    co_await t.async_wait(asio::use_awaitable);
    c->s.kapat(1, "kesildi");
    auto son = co_await c->i.tek_yonlu_hepsini_kabul_et();
    EXPECT_FALSE(son.tamam());
    co_return true;
  });
  EXPECT_TRUE(tamam);
}

// Bütünü (bitişiyle) kabulden önce gelmiş akışın baytları tutamaktan okunmadan görülür ve
// görmek onları tüketmez; bitişi gelmemiş, okunmaya başlanmış ya da önbelleğe sığmayan akışta boş.
// Bitişsiz akış bitişi gelmeden bırakılır: gönderenin ona yanıt olan sıfırlaması sıradaki kabulde
// ölü bir akış olarak dönmez.
TEST(Tasima, KabulleButunuGelenAkisEldeGorulur) {
  auto tamam = gorev_calistir([]() -> Gorev<bool> {
    auto c = co_await tasima_cifti_kur();
    if (!c) co_return false;
    auto tampon = [](const std::vector<std::uint8_t>& v) {
      AkisTamponu b(v.size());
      b.boyutla(v.size());
      std::copy(v.begin(), v.end(), b.data());
      return b;
    };
    struct Durum {
      const char* ad;
      std::size_t boy;
      bool bitisli;  // veri ve bitiş tek gidişte
      bool elde;
    };
    const Durum durumlar[] = {
        {"küçük, bitişli", 300, true, true},
        {"bitişsiz", 300, false, false},
        {"önbellekten büyük", 40000, true, false},
    };
    for (const Durum& d : durumlar) {
      SCOPED_TRACE(d.ad);
      const auto veri = desen(d.boy, static_cast<std::uint32_t>(d.boy));
      std::optional<GondermeAkisi> giden;  // okunana dek tutulur
      if (d.bitisli) {
        auto a = co_await c->s.tek_yonlu_gonder(tampon(veri), 0);
        if (!a) co_return false;
        giden = std::move(*a);
      } else {
        auto a = co_await c->s.tek_yonlu_ac();
        if (!a || !(co_await a->yaz(veri))) co_return false;
        giden = std::move(*a);
      }
      // Bütün baytlar gelince kabul edilir (bitişsiz akışta bitiş hiç gelmez).
      auto grup = co_await c->i.tek_yonlu_hepsini_kabul_et();
      if (!grup || grup->size() != 1) co_return false;
      AlmaAkisi& a = grup->front();
      std::vector<std::uint8_t> okunan(veri.size());
      if (d.elde) {
        const auto elde = a.eldeki_tamami();
        EXPECT_TRUE(elde && std::vector<std::uint8_t>(elde->begin(), elde->end()) == veri);
        EXPECT_TRUE(a.eldeki_tamami().has_value());  // görmek tüketmez
        EXPECT_TRUE((co_await tam_oku(a, okunan)).tamam());
        EXPECT_EQ(okunan, veri);
        EXPECT_FALSE(a.eldeki_tamami().has_value());  // okunmaya başlandı
      } else {
        auto r = co_await tam_oku(a, okunan);
        EXPECT_TRUE(r.tamam()) << (r ? "" : r.hata().zincir());
        EXPECT_EQ(okunan, veri);
        EXPECT_FALSE(a.eldeki_tamami().has_value());
      }
    }
    co_return true;
  });
  EXPECT_TRUE(tamam);
}

// Gelmiş akışı olmayan bağlantıda kabul beklemesi uç iş parçacığını uyandırmadan kaydolur: yine de
// bağlantı (iki taraftan da) kapanınca hatayla biter, iptal edilince hemen döner ve iptal edilen
// bekleme sonra gelen akışı yutmaz; iki kabul türü için.
TEST(Tasima, BekleyenKabulKapanistaVeIptalde) {
  enum class Son { KarsiKapatir, KendisiKapatir, IptalSonraAkis };
  for (const bool toplu : {false, true}) {
    for (const Son son : {Son::KarsiKapatir, Son::KendisiKapatir, Son::IptalSonraAkis}) {
      SCOPED_TRACE(testing::Message() << (toplu ? "toplu " : "tek ") << static_cast<int>(son));
      auto tamam = gorev_calistir(
          [toplu, son]() -> Gorev<bool> {
            auto c = co_await tasima_cifti_kur();
            if (!c) co_return false;
            // Kabul edilen akışın ilk baytı; hata ya da boş akış -1.
            auto kabul = [&]() -> Gorev<int> {
              std::optional<AlmaAkisi> a;
              if (toplu) {
                auto g = co_await c->i.tek_yonlu_hepsini_kabul_et();
                if (g && !g->empty()) a = std::move(g->front());
              } else if (auto t = co_await c->i.tek_yonlu_kabul_et()) {
                a = std::move(*t);
              }
              if (!a) co_return -1;
              auto v = co_await sonuna_kadar_oku(*a);
              co_return v && !v->empty() ? (*v)[0] : -1;
            };
            using namespace asio::experimental::awaitable_operators;
            auto ex = co_await asio::this_coro::executor;
            if (son != Son::IptalSonraAkis) {
              // Kabul önce başlar (bekleme kaydı), kapanış ardından. Kendisi kapatırken karşıdan hiç
              // paket gelmez: beklemeyi gelen bir paketin okunması değil, kapanış bitirmeli.
              if (son == Son::KendisiKapatir) {
                // Zamanlayıcılar da susana dek (el sıkışmanın son onayları): bekleyeni bitiren,
                // çalan bir zamanlayıcı da olmasın.
                asio::steady_timer z(ex);
                for (int k = 0; k < 400 && (c->s.istatistik().yoldaki_bayt != 0 || c->i.istatistik().yoldaki_bayt != 0); ++k) {
                  z.expires_after(5ms);
                  co_await z.async_wait(asio::use_awaitable);
                }
                c->sunucu.gonderimi_beklet(true);
              }
              auto kapat = [&]() -> Gorev<bool> {
                (son == Son::KarsiKapatir ? c->s : c->i).kapat(1, "kesildi");
                co_return true;
              };
              auto [bayt, k] = co_await (kabul() && kapat());
              EXPECT_EQ(bayt, -1);
              co_return k;
            }
            asio::steady_timer t(ex);
            t.expires_after(20ms);
            auto y = co_await (kabul() || t.async_wait(asio::use_awaitable));
            EXPECT_EQ(y.index(), 1u) << "akış yokken kabul döndü";
            auto [n, bayt] = co_await (
                tek_yonlu_akislar_gonder(c->s, 1, [](int) { return std::vector<std::uint8_t>{42}; }) && kabul());
            EXPECT_EQ(n, 1);
            EXPECT_EQ(bayt, 42);
            co_return true;
          },
          std::chrono::seconds(30));
      EXPECT_TRUE(tamam);
    }
  }
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

// Delik açma ve aktarıcı yolu: iki taraf da önceden bağlanmış soketini uca verir.
TEST(Tasima, HazirSoketUzerindeUclar) {
  auto tamam = gorev_calistir([]() -> Gorev<bool> {
    auto ex = co_await asio::this_coro::executor;
    asio::ip::udp::socket hs(ex, geri_dongu()), gs(ex, geri_dongu());
    auto host_adresi = hs.local_endpoint();
    auto hu = ucu_sokete_kur(std::move(hs), true);
    auto gu = ucu_sokete_kur(std::move(gs), false);
    EXPECT_TRUE(hu.tamam() && gu.tamam());
    if (!hu || !gu) co_return false;
    EXPECT_TRUE(hu->sunucu() && !hu->istemci());
    EXPECT_TRUE(gu->istemci() && !gu->sunucu());
    EXPECT_EQ(hu->yerel_adres(), host_adresi);
    using namespace asio::experimental::awaitable_operators;
    auto [kb, bb] = co_await (hu->kabul_et() && gu->baglan(host_adresi));
    EXPECT_TRUE(kb.tamam() && bb.tamam());
    if (!kb || !bb) co_return false;
    EXPECT_EQ(pake_baglayicisi_cikar(*kb), pake_baglayicisi_cikar(*bb));
    // İstemci ucu kabul edemez, sunucu ucu bağlanamaz: hemen hata.
    auto k2 = co_await gu->kabul_et();
    EXPECT_FALSE(k2.tamam());
    auto b2 = co_await hu->baglan(host_adresi);
    EXPECT_FALSE(b2.tamam());
    co_return true;
  });
  EXPECT_TRUE(tamam);
}

// Aynı bilgisayardaki karşıya yolun MTU'su bilinir: akış verisi büyük paketlerle gider, datagram
// sınırı uzak yoldakiyle aynı kalır. Delik açılmış ya da aktarıcılı sokette (ucu_sokete_kur) ve
// seçenek kapalıyken paketler standart boydadır.
TEST(Tasima, YerelYoldaBuyukPaketler) {
  struct Durum {
    const char* ad;
    bool hazir_soket;
    bool secenek;
    bool buyuk;
  };
  const Durum durumlar[] = {
      {"doğrudan", false, true, true},
      {"seçenek kapalı", false, false, false},
      {"hazır soket", true, true, false},
  };
  for (const auto& d : durumlar) {
    auto en_buyuk = std::make_shared<std::atomic<std::size_t>>(0);
    UcSecenekleri sec;
    sec.yerel_buyuk_paket = d.secenek;
    sec.paket_suzgeci = [en_buyuk](bool giden, std::span<const std::uint8_t> p) {
      if (giden && p.size() > en_buyuk->load()) en_buyuk->store(p.size());
      return false;
    };
    auto sonuc = gorev_calistir([&]() -> Gorev<std::optional<BaglantiIstatistigi>> {
      TasimaCifti c;
      if (d.hazir_soket) {
        auto ex = co_await asio::this_coro::executor;
        asio::ip::udp::socket hs(ex, geri_dongu()), gs(ex, geri_dongu());
        auto host_adresi = hs.local_endpoint();
        auto hu = ucu_sokete_kur(std::move(hs), true, sec);
        auto gu = ucu_sokete_kur(std::move(gs), false);
        if (!hu || !gu) co_return std::nullopt;
        using namespace asio::experimental::awaitable_operators;
        auto [kb, bb] = co_await (hu->kabul_et() && gu->baglan(host_adresi));
        if (!kb || !bb) co_return std::nullopt;
        c = TasimaCifti{*hu, *gu, *kb, *bb};
      } else {
        auto r = co_await tasima_cifti_kur(sec);
        if (!r) co_return std::nullopt;
        c = std::move(*r);
      }
      auto veri = desen(2 * 1000 * 1000);
      auto gonder = [&]() -> Gorev<Bos> {
        auto a = co_await c.s.tek_yonlu_ac();
        if (!a) co_return a.hata();
        if (auto y = co_await a->yaz(veri); !y) co_return y;
        if (auto b = co_await a->bitir(); !b) co_return b;
        co_return co_await a->alinmasini_bekle();
      };
      auto al = [&]() -> Gorev<Sonuc<std::vector<std::uint8_t>>> {
        auto a = co_await c.i.tek_yonlu_kabul_et();
        if (!a) co_return a.hata();
        co_return co_await sonuna_kadar_oku(*a);
      };
      using namespace asio::experimental::awaitable_operators;
      auto [g, a] = co_await (gonder() && al());
      EXPECT_TRUE(g.tamam() && a.tamam() && *a == veri) << d.ad;
      auto dg = c.s.en_buyuk_datagram();
      // Kısa başlık (1 + 8 baytlık kimlik + en çok 4), AEAD etiketi (16) ve çerçeve başlığı (3).
      EXPECT_TRUE(dg && *dg <= 1452 - 32) << d.ad;
      co_return c.s.istatistik();
    });
    ASSERT_TRUE(sonuc) << d.ad;
    if (d.buyuk) {
      EXPECT_GT(sonuc->yol_mtu, 1452u) << d.ad;
      EXPECT_GT(en_buyuk->load(), 1452u) << d.ad;
      EXPECT_LE(en_buyuk->load(), 32768u) << d.ad;
    } else {
      EXPECT_LE(sonuc->yol_mtu, 1452u) << d.ad;
      EXPECT_LE(en_buyuk->load(), 1452u) << d.ad;
    }
  }
}

// Sertifikanın kendisi yargılanmaz, ama sunucu onun anahtarıyla imzalamak zorundadır.
TEST(Tasima, AnahtariylaImzalamayanSunucuReddedilir) {
  auto metin = gorev_calistir([]() -> Gorev<std::string> {
    UcSecenekleri bozuk;
    bozuk.yanlis_anahtarla_imzala = true;
    auto su = host_ucu_kur(geri_dongu(), bozuk);
    auto iu = es_ucu_kur();
    if (!su || !iu) co_return std::string("uç kurulamadı");
    auto b = co_await iu->baglan(adresi(*su));
    co_return b ? std::string("bağlandı") : b.hata().mesaj;
  });
  EXPECT_NE(metin, "bağlandı");
  EXPECT_NE(metin, "uç kurulamadı");
}

TEST(Tasima, KapanmaMetinleri) {
  KapanmaNedeni n;
  n.tur = KapanmaNedeni::Tur::Uygulama;
  n.karsidan = true;
  n.kod = 1;
  n.neden = "kesildi";
  EXPECT_EQ(n.metin(), "bağlantı karşı taraftan kapatıldı: kesildi");
  n.tur = KapanmaNedeni::Tur::BostaKalma;
  n.neden.clear();
  EXPECT_EQ(n.metin(), "bağlantı zaman aşımına uğradı");
  n.tur = KapanmaNedeni::Tur::Tasima;
  n.kod = 0x100 | 120;
  EXPECT_NE(n.metin().find("protokol etiketi"), std::string::npos);
}

}  // namespace
}  // namespace kestrova
