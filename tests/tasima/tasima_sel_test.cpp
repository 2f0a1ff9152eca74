// Sunucu ucunun yarım el sıkışma seline dayanması: bir adresten (ya da birkaç adresten) gelen,
// hiç bitmeyen el sıkışmalar gerçek bir istemcinin bağlanmasını engellemez; eşiğin üstünde yeni
// istemciler adreslerini Retry jetonuyla kanıtlar; jeton istemcinin adresine bağlı ve kısa ömürlüdür.
#include <atomic>
#include <optional>

#include <gtest/gtest.h>

#include "cekirdek/tasima/tasima.hpp"
#include "tests/ortak/gorev_calistir.hpp"

namespace kestrova {
namespace {

using test::gorev_calistir;
using namespace std::chrono_literals;
using Paket = std::vector<std::uint8_t>;

SoketAdresi adres(const char* ip, std::uint16_t kapi = 0) { return SoketAdresi(asio::ip::make_address(ip), kapi); }
SoketAdresi hedefi(const Uc& u) { return adres("127.0.0.1", u.yerel_adres().port()); }

// Verilen geri döngü adresine bağlı bir istemci ucu (127.0.0.0/8'in hepsi geri döngüdür).
Sonuc<Uc> adresten_uc(const asio::any_io_executor& ex, const char* ip, UcSecenekleri s = {}) {
  asio::ip::udp::socket soket(ex, adres(ip));
  return ucu_sokete_kur(std::move(soket), false, std::move(s));
}

// Retry paketi: uzun başlık, tür 3.
bool retry_mi(std::span<const std::uint8_t> p) { return !p.empty() && (p[0] & 0xf0) == 0xf0; }

// İstemcinin ilk paketindeki jeton (yoksa boş): uzun başlık, tür 0, sürüm, kimlikler, jeton boyu.
std::optional<std::size_t> jeton_boyu(std::span<const std::uint8_t> p) {
  if (p.size() < 7 || (p[0] & 0xf0) != 0xc0) return std::nullopt;
  std::size_t i = 5;
  i += 1 + p[i];  // hedef kimliği
  if (i >= p.size()) return std::nullopt;
  i += 1 + p[i];  // kaynak kimliği
  if (i >= p.size()) return std::nullopt;
  const std::size_t uzunluk = std::size_t{1} << (p[i] >> 6);
  if (i + uzunluk > p.size()) return std::nullopt;
  std::uint64_t v = p[i] & 0x3f;
  for (std::size_t k = 1; k < uzunluk; ++k) v = (v << 8) | p[i + k];
  return static_cast<std::size_t>(v);
}

// Karşının hiçbir paketini işlemeyen, yalnız İlk paketler gönderen istemci ucunun bağlanma denemesi.
Gorev<void> bitmeyen_deneme(Uc u, SoketAdresi hedef, std::shared_ptr<std::atomic<int>> biten) {
  (void)co_await u.baglan(hedef);
  ++*biten;
}

Gorev<void> bekle(std::chrono::milliseconds sure) {
  asio::steady_timer t(co_await asio::this_coro::executor);
  t.expires_after(sure);
  co_await t.async_wait(asio::use_awaitable);
}

// Her satır: kaç kaynak adresi, her birinden kaç bitmeyen el sıkışma; gerçek istemci Retry görür mü.
struct SelDurumu {
  int kaynak;
  int kaynak_basina;
  bool retry_bekleniyor;
};

class TasimaSel : public ::testing::TestWithParam<SelDurumu> {};

TEST_P(TasimaSel, BitmeyenElSikismalarGercekIstemciyiEngellemez) {
  const SelDurumu d = GetParam();
  auto tamam = gorev_calistir([d]() -> Gorev<bool> {
    auto ex = co_await asio::this_coro::executor;
    auto su = host_ucu_kur(adres("127.0.0.1"));
    if (!su) co_return false;
    const ElSikismaSinirlari sinir;
    UcSecenekleri sagir;
    sagir.paket_suzgeci = [](bool giden, std::span<const std::uint8_t>) { return !giden; };
    std::vector<Uc> selciler;
    auto biten = std::make_shared<std::atomic<int>>(0);
    int deneme = 0;
    for (int k = 0; k < d.kaynak; ++k) {
      const std::string ip = "127.0.0." + std::to_string(2 + k);
      auto u = adresten_uc(ex, ip.c_str(), sagir);
      if (!u) co_return false;
      selciler.push_back(*u);
      for (int i = 0; i < d.kaynak_basina; ++i, ++deneme)
        asio::co_spawn(ex, bitmeyen_deneme(*u, hedefi(*su), biten), asio::detached);
    }
    // Sel sunucuya ulaşsın: sunucuda kayıt açılsın ve sayı 250 ms boyunca değişmesin.
    std::size_t onceki = 0;
    for (int i = 0, durgun = 0; i < 400 && durgun < 5; ++i) {
      co_await bekle(50ms);
      const std::size_t n = su->baglanti_sayisi();
      durgun = (n > 0 && n == onceki) ? durgun + 1 : 0;
      onceki = n;
    }
    EXPECT_LE(su->baglanti_sayisi(), static_cast<std::size_t>(d.kaynak) * sinir.kaynak_basina);

    auto retry_goruldu = std::make_shared<std::atomic<bool>>(false);
    UcSecenekleri gozcu;
    gozcu.paket_suzgeci = [retry_goruldu](bool giden, std::span<const std::uint8_t> p) {
      if (!giden && retry_mi(p)) *retry_goruldu = true;
      return false;
    };
    auto iu = es_ucu_kur(gozcu);
    if (!iu) co_return false;
    using namespace asio::experimental::awaitable_operators;
    auto [kb, bb] = co_await (sinirli_bekle(su->kabul_et(), 5s) && baglantiyi_bekle(*iu, hedefi(*su), 5s));
    EXPECT_FALSE(bb.zaman_asimi()) << "gerçek istemci selde bağlanamadı";
    EXPECT_FALSE(kb.zaman_asimi());
    const bool baglandi = !bb.zaman_asimi() && bb->tamam() && !kb.zaman_asimi() && kb->tamam();
    EXPECT_TRUE(baglandi);
    EXPECT_EQ(retry_goruldu->load(), d.retry_bekleniyor);
    if (baglandi) {
      // Bağlantı gerçekten çalışıyor (Retry'dan sonra da).
      auto a = co_await bb->deger().tek_yonlu_ac();
      std::uint8_t x = 42;
      (void)co_await a->yaz({&x, 1});
      (void)co_await a->bitir();
      auto g = co_await kb->deger().tek_yonlu_kabul_et();
      std::uint8_t y = 0;
      auto n = co_await g->oku({&y, 1});
      EXPECT_TRUE(n.tamam() && *n == 1 && y == 42);
    }
    iu->kapat();
    for (auto& u : selciler) u.kapat();
    KOSUL_BEKLE([&] { return biten->load() == deneme; });
    su->kapat();
    co_return true;
  });
  EXPECT_TRUE(tamam);
}

INSTANTIATE_TEST_SUITE_P(Sel, TasimaSel,
                         ::testing::Values(SelDurumu{1, 300, false},  // tek adres yuvaları dolduramaz
                                           SelDurumu{6, 40, true}));  // eşik aşıldı: önce adres kanıtlanır

// İstemcinin Retry'dan sonraki ilk paketi yakalanıp sunucuya başka adreslerden ve geç verilir:
// jeton yalnız verildiği adresten ve ömrü içinde kabul edilir.
TEST(TasimaRetry, JetonAdreseBagliVeKisaOmurlu) {
  auto tamam = gorev_calistir([]() -> Gorev<bool> {
    UcSecenekleri ss;
    ss.el_sikisma.dogrulama_esigi = 0;  // her yeni istemci adresini kanıtlar
    ss.el_sikisma.jeton_omru = 1s;
    auto su = host_ucu_kur(adres("127.0.0.1"), ss);
    if (!su) co_return false;

    // Jetonlu ilk paketi yakalayıp düşüren istemci; her denemede yeni bir uç (yeni jeton).
    auto jetonlu_paket = [&]() -> Gorev<std::optional<std::pair<Paket, SoketAdresi>>> {
      auto yakalanan = std::make_shared<std::optional<Paket>>();
      UcSecenekleri is;
      is.paket_suzgeci = [yakalanan](bool giden, std::span<const std::uint8_t> p) {
        auto j = giden ? jeton_boyu(p) : std::nullopt;
        if (!j || *j == 0) return false;
        if (!*yakalanan) *yakalanan = Paket(p.begin(), p.end());
        return true;
      };
      auto iu = es_ucu_kur(is);
      if (!iu) co_return std::nullopt;
      (void)co_await baglantiyi_bekle(*iu, hedefi(*su), 500ms);
      const auto kaynak = adres("127.0.0.1", iu->yerel_adres().port());
      iu->kapat();
      if (!*yakalanan) co_return std::nullopt;
      co_return std::make_pair(**yakalanan, kaynak);
    };

    auto ilk = co_await jetonlu_paket();
    EXPECT_TRUE(ilk.has_value()) << "Retry'dan sonra jetonlu ilk paket gelmedi";
    if (!ilk) co_return false;
    const std::size_t bas = su->baglanti_sayisi();
    SoketAdresi baska_ip = adres("127.0.0.9", ilk->second.port());
    SoketAdresi baska_kapi = adres("127.0.0.1", static_cast<std::uint16_t>(ilk->second.port() ^ 1));
    su->paketi_isle(ilk->first, baska_ip);
    su->paketi_isle(ilk->first, baska_kapi);
    EXPECT_EQ(su->baglanti_sayisi(), bas) << "jeton başka adresten kabul edildi";
    su->paketi_isle(ilk->first, ilk->second);
    EXPECT_EQ(su->baglanti_sayisi(), bas + 1) << "jeton verildiği adresten kabul edilmedi";

    auto ikinci = co_await jetonlu_paket();
    EXPECT_TRUE(ikinci.has_value());
    if (!ikinci) co_return false;
    co_await bekle(1200ms);
    const std::size_t sonra = su->baglanti_sayisi();
    su->paketi_isle(ikinci->first, ikinci->second);
    EXPECT_EQ(su->baglanti_sayisi(), sonra) << "süresi geçmiş jeton kabul edildi";
    su->kapat();
    co_return true;
  });
  EXPECT_TRUE(tamam);
}

// Doğrulama etiketi bozuk İlk paketler: her biri uçta yeni bir kayıt açıp (ngtcp2 bağlantısı, TLS
// oturumu, el sıkışma tablosunda yer) orada bırakırsa (kapanış dönemine ya da ertelenmiş silmeye
// dek bile) bir sel belleği ve tabloyu doldurur. Paket açılamıyorsa işlendiği anda uçta hiçbir şey
// kalmamalı; aynı paketin bozulmamışı ise bağlantı açar.
TEST(TasimaCop, BozukEtiketliIlkPaketUctaIzBirakmaz) {
  auto tamam = gorev_calistir([]() -> Gorev<bool> {
    auto su = host_ucu_kur(adres("127.0.0.1"));
    if (!su) co_return false;
    auto yakalanan = std::make_shared<std::optional<Paket>>();
    UcSecenekleri is;
    is.paket_suzgeci = [yakalanan](bool giden, std::span<const std::uint8_t> p) {
      if (!giden) return false;
      if (!*yakalanan) *yakalanan = Paket(p.begin(), p.end());
      return true;
    };
    auto iu = es_ucu_kur(is);
    if (!iu) co_return false;
    (void)co_await baglantiyi_bekle(*iu, hedefi(*su), 300ms);
    iu->kapat();
    EXPECT_TRUE(yakalanan->has_value());
    if (!*yakalanan) co_return false;
    Paket bozuk = **yakalanan;
    // Her pakette başka bir hedef kimliği (ilk anahtarlar ondan türer: etiket tutmaz) ve bozuk
    // son bayt (doğrulama etiketi).
    bozuk.back() ^= 0x5a;
    for (int i = 0; i < 200; ++i) {
      bozuk[6] = static_cast<std::uint8_t>(i);
      bozuk[7] = static_cast<std::uint8_t>(i >> 8);
      const std::string ip = "127.0.1." + std::to_string(1 + i);
      EXPECT_EQ(su->paketi_isle(bozuk, adres(ip.c_str(), 40000)), 0u) << "bozuk ilk paket uçta kayıt bıraktı";
    }
    // Başlığı geçerli, gövdesi rastgele İlk paketler (sel aracının ürettiği gibi).
    for (int i = 0; i < 200; ++i) {
      Paket p(1200);
      for (auto& x : p) x = static_cast<std::uint8_t>(std::rand());
      const std::uint8_t bas[] = {0xc3, 0, 0, 0, 1, 8};
      std::copy(std::begin(bas), std::end(bas), p.begin());
      p[14] = 8;
      p[23] = 0;  // jeton yok
      const std::size_t govde = 1200 - 26;
      p[24] = static_cast<std::uint8_t>(0x40 | (govde >> 8));
      p[25] = static_cast<std::uint8_t>(govde & 0xff);
      const std::string ip = "127.0.4." + std::to_string(1 + i);
      EXPECT_EQ(su->paketi_isle(p, adres(ip.c_str(), 40000)), 0u) << "rastgele gövdeli ilk paket uçta kayıt bıraktı";
    }
    EXPECT_EQ(su->paketi_isle(**yakalanan, adres("127.0.2.1", 40000)), 1u) << "bozulmamış ilk paket bağlantı açmadı";
    su->kapat();
    co_return true;
  });
  EXPECT_TRUE(tamam);
}

// Retry'ı izleyen sel: selcinin her denemesi Retry jetonuyla adresini kanıtlar, sonra sunucunun
// hiçbir yanıtını işlemez (el sıkışmayı bitirmez, yalnız İlk paketini yineler). Saniyede 150 deneme
// el sıkışma tablosunu doldurur; gerçek istemciler (başka adresten ya da selcinin kendi adresinden,
// aynı NAT'ın ardındaki gibi) yine hızla bağlanır.
struct RetrySeli {
  const char* ad;
  int kaynak;           // selcinin adres sayısı
  bool kurbanin_adresi;  // selci gerçek istemcinin adresinden (127.0.0.1) gelir
};

// Saniyede 150 deneme, adreslere sırayla; `dur` kurulunca (en geç iki dakikada) biter.
Gorev<void> retry_seli(std::vector<Uc> selciler, SoketAdresi hedef, std::shared_ptr<std::atomic<int>> biten,
                       std::shared_ptr<std::atomic<int>> baslayan, std::shared_ptr<std::atomic<bool>> dur) {
  asio::steady_timer t(co_await asio::this_coro::executor);
  auto an = std::chrono::steady_clock::now();
  for (std::size_t i = 0; !*dur && i < 150 * 120; ++i) {
    asio::co_spawn(t.get_executor(), bitmeyen_deneme(selciler[i % selciler.size()], hedef, biten), asio::detached);
    ++*baslayan;
    an += std::chrono::microseconds(1000000 / 150);
    t.expires_at(an);
    co_await t.async_wait(asio::use_awaitable);
  }
}

class TasimaRetrySeli : public ::testing::TestWithParam<RetrySeli> {};

TEST_P(TasimaRetrySeli, GercekIstemciTabloDoluykenBaglanir) {
  const RetrySeli d = GetParam();
  auto tamam = gorev_calistir([d]() -> Gorev<bool> {
    auto ex = co_await asio::this_coro::executor;
    auto su = host_ucu_kur(adres("127.0.0.1"));
    if (!su) co_return false;
    UcSecenekleri selci;
    selci.paket_suzgeci = [](bool giden, std::span<const std::uint8_t> p) { return !giden && !retry_mi(p); };
    std::vector<Uc> selciler;
    for (int k = 0; k < d.kaynak; ++k) {
      const std::string ip = d.kurbanin_adresi ? std::string("127.0.0.1") : "127.0.0." + std::to_string(2 + k);
      auto u = adresten_uc(ex, ip.c_str(), selci);
      if (!u) co_return false;
      selciler.push_back(*u);
    }
    // Sel gerçek istemciler bitince durur.
    auto biten = std::make_shared<std::atomic<int>>(0);
    auto baslayan = std::make_shared<std::atomic<int>>(0);
    auto dur = std::make_shared<std::atomic<bool>>(false);
    const SoketAdresi hedef = hedefi(*su);
    asio::co_spawn(ex, retry_seli(selciler, hedef, biten, baslayan, dur), asio::detached);
    // Tablo dolacak kadar deneme (400: 256'lık tablo ve 10 s'lik el sıkışma süresiyle dolar).
    KOSUL_BEKLE([&] { return baslayan->load() >= 400; });

    for (int n = 0; n < 3; ++n) {
      SCOPED_TRACE(n);
      auto iu = es_ucu_kur();
      if (!iu) co_return false;
      using namespace asio::experimental::awaitable_operators;
      auto [kb, bb] = co_await (sinirli_bekle(su->kabul_et(), 5s) && baglantiyi_bekle(*iu, hedef, 5s));
      EXPECT_FALSE(bb.zaman_asimi()) << "gerçek istemci Retry selinde 5 s içinde bağlanamadı";
      EXPECT_TRUE(!bb.zaman_asimi() && bb->tamam());
      EXPECT_TRUE(!kb.zaman_asimi() && kb->tamam());
      iu->kapat();
    }
    *dur = true;
    for (auto& u : selciler) u.kapat();
    KOSUL_BEKLE([&] { return biten->load() == baslayan->load(); });
    su->kapat();
    co_return true;
  });
  EXPECT_TRUE(tamam);
}

INSTANTIATE_TEST_SUITE_P(Sel, TasimaRetrySeli,
                         ::testing::Values(RetrySeli{"altmis_dort_adres", 64, false},
                                           RetrySeli{"kurbanin_adresi", 1, true}),
                         [](const auto& b) { return std::string(b.param.ad); });

}  // namespace
}  // namespace kestrova
