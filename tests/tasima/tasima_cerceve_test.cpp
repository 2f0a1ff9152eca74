// Gerçek QUIC akışları üzerinde çerçeveler ve iletiler; süre sınırlı bağlantı kurma
// (baglantiyi_bekle).
#include <gtest/gtest.h>

#include "cekirdek/tasima/tasima.hpp"
#include "cekirdek/tel/cerceve.hpp"
#include "tests/ortak/bayt_yardimcilari.hpp"
#include "tests/ortak/gorev_calistir.hpp"
#include "tests/ortak/ornek_mesajlar.hpp"
#include "tests/ortak/quic_cifti.hpp"

namespace kestrova {
namespace {

using test::adresi;
using test::desen;
using test::geri_dongu;
using test::gorev_calistir;
using test::TasimaCifti;
using namespace std::chrono_literals;

// Taşıma çifti, ama istemci baglantiyi_bekle ile 10 saniye sınırla bağlanır.
Gorev<Sonuc<TasimaCifti>> sureli_cift_kur() {
  TasimaCifti c;
  auto su = host_ucu_kur(geri_dongu());
  if (!su) co_return basarisiz(su.hata());
  auto iu = es_ucu_kur();
  if (!iu) co_return basarisiz(iu.hata());
  c.sunucu = *su;
  c.istemci = *iu;
  using namespace asio::experimental::awaitable_operators;
  auto hedef = adresi(c.sunucu);
  auto [kb, bb] = co_await (c.sunucu.kabul_et() && baglantiyi_bekle(c.istemci, hedef, 10s));
  if (bb.zaman_asimi()) co_return Hata("bağlantı süresinde kurulamadı");
  if (!bb.deger()) co_return basarisiz(bb.deger().hata());
  if (!kb) co_return basarisiz(kb.hata());
  c.s = *kb;
  c.i = *bb.deger();
  co_return c;
}

// Sınırdaki en büyük çerçeve ve boş gövde tek yönlü akışta bozulmadan geçer; ardından akış temiz
// biterse sonraki okuma "early eof" olur.
TEST(TasimaCerceve, BuyukVeBosCerceve) {
  auto tamam = gorev_calistir([]() -> Gorev<bool> {
    auto c = co_await sureli_cift_kur();
    EXPECT_TRUE(c.tamam()) << (c ? "" : c.hata().zincir());
    if (!c) co_return false;
    auto buyuk = desen(CERCEVE_SINIRI, 7);
    using namespace asio::experimental::awaitable_operators;
    auto yazan = [&]() -> Gorev<bool> {
      auto a = co_await c->i.tek_yonlu_ac();
      if (!a) co_return false;
      if (!(co_await cerceve_yaz(*a, buyuk))) co_return false;
      Baytlar bos;
      if (!(co_await cerceve_yaz(*a, bos))) co_return false;
      co_return (co_await a->bitir()).tamam();
    };
    auto okuyan = [&]() -> Gorev<bool> {
      auto a = co_await c->s.tek_yonlu_kabul_et();
      if (!a) co_return false;
      auto g1 = co_await cerceve_oku(*a);
      EXPECT_TRUE(g1.tamam() && *g1 == buyuk);
      auto g2 = co_await cerceve_oku(*a);
      EXPECT_TRUE(g2.tamam() && g2->empty());
      auto g3 = co_await cerceve_oku(*a);
      EXPECT_FALSE(g3.tamam());
      if (!g3) {
        EXPECT_EQ(g3.hata().mesaj, ERKEN_SON);
      }
      co_return true;
    };
    auto [y, o] = co_await (yazan() && okuyan());
    EXPECT_TRUE(y);
    co_return o;
  });
  EXPECT_TRUE(tamam);
}

// Çift yönlü akışta çok sayıda küçük ileti iki yönde de sırasıyla gelir.
TEST(TasimaCerceve, CokKucukIletiIkiYonde) {
  auto tamam = gorev_calistir([]() -> Gorev<bool> {
    auto c = co_await sureli_cift_kur();
    if (!c) co_return false;
    auto ornekler = test::ornek_oturum_mesajlari();
    constexpr int TUR = 150;
    using namespace asio::experimental::awaitable_operators;
    auto ak = co_await c->i.cift_yonlu_ac();
    if (!ak) co_return false;
    auto gonder = [&](YazmaYarisi& y) -> Gorev<bool> {
      for (int t = 0; t < TUR; ++t)
        for (auto& m : ornekler)
          if (!(co_await mesaj_yaz(y, m))) co_return false;
      co_return true;
    };
    auto al = [&](OkumaYarisi& o) -> Gorev<int> {
      int dogru = 0;
      for (int t = 0; t < TUR; ++t)
        for (auto& m : ornekler) {
          auto g = co_await mesaj_oku<OturumMesaji>(o);
          if (!g) co_return dogru;
          if (*g == m) ++dogru;
        }
      co_return dogru;
    };
    // İstemci yazar, host okur ve aynı anda yanıt yönünde yazar.
    auto host_tarafi = [&]() -> Gorev<int> {
      auto h = co_await c->s.cift_yonlu_kabul_et();
      if (!h) co_return -1;
      auto [n, g] = co_await (al(h->alma) && gonder(h->gonderme));
      co_return g ? n : -1;
    };
    auto [g, hn, in] = co_await (gonder(ak->gonderme) && host_tarafi() && al(ak->alma));
    const int beklenen = TUR * static_cast<int>(ornekler.size());
    EXPECT_TRUE(g);
    EXPECT_EQ(hn, beklenen);
    EXPECT_EQ(in, beklenen);
    co_return true;
  });
  EXPECT_TRUE(tamam);
}

// Çerçevenin ortasında akış sıfırlanırsa okuyucu taşımanın hatasını alır ("early eof" değil);
// ortasında temiz biterse "early eof"; sınırı aşan uzunluk gövde okunmadan reddedilir.
TEST(TasimaCerceve, YarimKalanVeReddedilenCerceveler) {
  struct Durum {
    const char* ad;
    Baytlar baslik;  // akışa yazılanlar
    bool sifirla;    // sonra sıfırla (yoksa bitir)
    std::string beklenen;
  };
  std::vector<Durum> durumlar = {
      {"gövde ortasında sıfırlama", {0, 0, 0, 10, 1, 2, 3}, true, "akış karşı tarafça sıfırlandı (kod 77)"},
      {"uzunluk ortasında bitiş", {0, 0}, false, std::string(ERKEN_SON)},
      {"gövde ortasında bitiş", {0, 0, 0, 10, 1, 2, 3}, false, std::string(ERKEN_SON)},
      {"sınırı aşan uzunluk", {0x00, 0x10, 0x00, 0x01, 9, 9}, false, "çerçeve çok büyük (1048577 bayt)"},
      {"dev uzunluk", {0xff, 0xff, 0xff, 0xff}, false, "çerçeve çok büyük (4294967295 bayt)"},
  };
  auto metinler = gorev_calistir([&durumlar]() -> Gorev<std::vector<std::string>> {
    std::vector<std::string> sonuc;
    auto c = co_await sureli_cift_kur();
    if (!c) co_return sonuc;
    for (auto& d : durumlar) {
      auto a = co_await c->i.tek_yonlu_ac();
      if (!a) break;
      (void)co_await a->yaz(d.baslik);
      if (d.sifirla) {
        // Sıfırlama yazılanı geçse de okuyucu aynı hatayı görür: okunmamış veri atılır.
        a->sifirla(77);
      } else {
        (void)co_await a->bitir();
      }
      auto o = co_await c->s.tek_yonlu_kabul_et();
      if (!o) break;
      auto g = co_await cerceve_oku(*o);
      sonuc.push_back(g ? std::string("okundu") : g.hata().mesaj);
    }
    co_return sonuc;
  });
  ASSERT_EQ(metinler.size(), durumlar.size());
  for (std::size_t i = 0; i < durumlar.size(); ++i) EXPECT_EQ(metinler[i], durumlar[i].beklenen) << durumlar[i].ad;
}

// Süre sınırlı bağlantı: zaman aşımı işlemin kendi başarısızlığından ayrıdır; bitmiş işlemin
// sonucu sınır geçmiş olsa da verilir.
TEST(TasimaBaglantiyiBekle, ZamanAsimiVeHatalar) {
  struct Sonucu {
    bool zaman_asimi = false;
    bool baglandi = false;
    std::string metin;
  };
  auto sonuclar = gorev_calistir([]() -> Gorev<std::vector<std::pair<std::string, Sonucu>>> {
    std::vector<std::pair<std::string, Sonucu>> v;
    auto kaydet = [&v](std::string ad, SinirliSonuc<Sonuc<Baglanti>>& s) {
      Sonucu r;
      r.zaman_asimi = s.zaman_asimi();
      if (!r.zaman_asimi) {
        r.baglandi = s.deger().tamam();
        if (!r.baglandi) r.metin = s.deger().hata().mesaj;
      }
      v.emplace_back(std::move(ad), r);
    };
    auto ex = co_await asio::this_coro::executor;
    auto iu = es_ucu_kur();
    auto su = host_ucu_kur(geri_dongu());
    auto sinyal = sunucu_ucu_kur(geri_dongu(), SINYAL_ETIKETI);
    if (!iu || !su || !sinyal) co_return v;

    // Hiç yanıt vermeyen bir UDP soketi: sınır dolunca zaman aşımı.
    asio::ip::udp::socket sessiz(ex, geri_dongu());
    auto sessiz_adres = sessiz.local_endpoint();
    auto s1 = co_await baglantiyi_bekle(*iu, sessiz_adres, 100ms);
    kaydet("yanıtsız", s1);

    // Etiketi uyuşmayan sunucu: zaman aşımı değil, el sıkışma hatası.
    auto sinyal_adres = adresi(*sinyal);
    auto s2 = co_await baglantiyi_bekle(*iu, sinyal_adres, 10s);
    kaydet("yanlış etiket", s2);

    // İstemci ayarı olmayan uç: sınır sıfır olsa da işlemin kendi hatası gelir.
    auto host_adres = adresi(*su);
    auto s3 = co_await baglantiyi_bekle(*su, host_adres, 0ms);
    kaydet("istemci ayarı yok", s3);

    // IPv4 soketiyle IPv6 hedef kullanılamaz.
    asio::ip::udp::socket v4(ex, geri_dongu());
    auto v4u = ucu_sokete_kur(std::move(v4), false);
    if (!v4u) co_return v;
    SoketAdresi v6_hedef(asio::ip::make_address("::1"), host_adres.port());
    auto s4 = co_await baglantiyi_bekle(*v4u, v6_hedef, 10s);
    kaydet("kullanılamayan adres", s4);

    // Ve çalışan sunucuya bağlanır.
    using namespace asio::experimental::awaitable_operators;
    auto [kb, s5] = co_await (su->kabul_et() && baglantiyi_bekle(*iu, host_adres, 10s));
    kaydet("bağlanır", s5);
    if (!s5.zaman_asimi() && s5.deger() && kb) {
      EXPECT_EQ(pake_baglayicisi_cikar(*s5.deger()), pake_baglayicisi_cikar(*kb));
    }
    co_return v;
  });
  ASSERT_EQ(sonuclar.size(), 5u);
  EXPECT_TRUE(sonuclar[0].second.zaman_asimi) << sonuclar[0].second.metin;
  EXPECT_FALSE(sonuclar[1].second.zaman_asimi);
  EXPECT_FALSE(sonuclar[1].second.baglandi);
  EXPECT_NE(sonuclar[1].second.metin.find("protokol etiketi"), std::string::npos) << sonuclar[1].second.metin;
  EXPECT_FALSE(sonuclar[2].second.zaman_asimi);
  EXPECT_EQ(sonuclar[2].second.metin, "bu uçta istemci ayarı yok");
  EXPECT_FALSE(sonuclar[3].second.zaman_asimi);
  EXPECT_NE(sonuclar[3].second.metin.find("adres bu uçla kullanılamaz"), std::string::npos)
      << sonuclar[3].second.metin;
  EXPECT_FALSE(sonuclar[4].second.zaman_asimi);
  EXPECT_TRUE(sonuclar[4].second.baglandi) << sonuclar[4].second.metin;
}

}  // namespace
}  // namespace kestrova
