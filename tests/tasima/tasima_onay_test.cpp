// Oturum bağlantısında onayların zamanlaması: soru-yanıt trafiğinde (host bir güncelleme
// gönderir — datagramla ya da, resim parçaları gibi, kendi tek yönlü akışında —, görüntüleyici
// denetim akışında kısa bir yanıt verir) görüntüleyicinin onayı yanıtın paketine biner, yalnız onaydan
// oluşan paket gitmez; yanıt gelmeyen tek yönlü trafikte onaylar yine gider, kayıp sanılmaz; iki
// tarafın RTT'si de bekletmelerle şişmez; iki tarafın zamanlayıcısı da güncelleme başına boşuna
// uyanmaz.
#include <algorithm>
#include <atomic>
#include <memory>

#include <gtest/gtest.h>

#include "cekirdek/tasima/tasima.hpp"
#include "tests/ortak/gorev_calistir.hpp"

namespace kestrova {
namespace {

using test::gorev_calistir;
using namespace std::chrono_literals;

SoketAdresi geri_donus() { return SoketAdresi(asio::ip::make_address("127.0.0.1"), 0); }

struct Sayac {
  std::atomic<bool> sayiyor{false};
  std::atomic<int> host{0}, goruntuleyici{0};
};

PaketSuzgeci sayan(std::shared_ptr<Sayac> s, bool host) {
  return [s, host](bool giden, std::span<const std::uint8_t>) {
    if (giden && s->sayiyor.load()) ++(host ? s->host : s->goruntuleyici);
    return false;
  };
}

struct Durum {
  const char* ad;
  bool akista;  // güncelleme kendi tek yönlü akışında (sonu bitişle), değilse datagramla
  bool yanit;   // görüntüleyici her güncellemeye denetim akışında yanıt verir
  std::chrono::milliseconds ara;
};

TEST(TasimaOnay, OnayYanitinPaketineBinerYanitsizTrafikteDeGider) {
  constexpr int TUR = 30;
  // Güncellemeler arası (saniyede ~16 harf): onay bir sonraki güncellemeye binseydi RTT buna tırmanırdı.
  constexpr auto ARA = 60ms;
  for (const Durum d : {Durum{"datagram, yanıtlı", false, true, ARA}, Durum{"akış, yanıtlı", true, true, ARA},
                        Durum{"datagram, yanıtsız", false, false, ARA}, Durum{"akış, yanıtsız", true, false, ARA}}) {
    SCOPED_TRACE(d.ad);
    auto s = std::make_shared<Sayac>();
    UcSecenekleri hs, gs;
    hs.paket_suzgeci = sayan(s, true);
    gs.paket_suzgeci = sayan(s, false);
    auto tamam = gorev_calistir([&]() -> Gorev<bool> {
      auto hu = host_ucu_kur(geri_donus(), hs);
      auto gu = es_ucu_kur(gs);
      if (!hu || !gu) co_return false;
      const SoketAdresi adres(asio::ip::make_address("127.0.0.1"), hu->yerel_adres().port());
      using namespace asio::experimental::awaitable_operators;
      auto [kb, bb] = co_await (hu->kabul_et() && gu->baglan(adres));
      if (!kb || !bb) co_return false;
      Baglanti h = *kb, g = *bb;
      // Denetim akışı: görüntüleyici açar, ilk baytla host kabul eder.
      auto ga = co_await g.cift_yonlu_ac();
      if (!ga) co_return false;
      std::uint8_t bir = 1;
      if (!(co_await ga->gonderme.yaz({&bir, 1}))) co_return false;
      auto ha = co_await h.cift_yonlu_kabul_et();
      if (!ha) co_return false;
      std::array<std::uint8_t, 64> t{};
      if (!(co_await ha->alma.oku(t))) co_return false;
      auto ex = co_await asio::this_coro::executor;
      asio::steady_timer zaman(ex);
      zaman.expires_after(300ms);  // el sıkışmanın ve ilk akışın son onayları gitsin
      co_await zaman.async_wait(asio::use_awaitable);

      const std::uint64_t host_bos0 = h.istatistik().bos_uyanma, gor_bos0 = g.istatistik().bos_uyanma;
      s->sayiyor = true;
      auto host_tarafi = [&]() -> Gorev<bool> {
        asio::steady_timer z(ex);
        for (int k = 0; k < TUR; ++k) {
          const std::vector<std::uint8_t> guncelleme(200, static_cast<std::uint8_t>(k));
          if (d.akista) {
            auto a = co_await h.tek_yonlu_ac();
            // Resim parçası gibi: veri ve bitiş tek yazışta, tek pakette.
            AkisTamponu tampon(guncelleme.size());
            tampon.boyutla(guncelleme.size());
            std::copy(guncelleme.begin(), guncelleme.end(), tampon.data());
            if (!a || !(co_await a->bitirerek_yaz(std::move(tampon)))) co_return false;
          } else if (!(co_await h.datagram_gonder_bekle(guncelleme))) {
            co_return false;
          }
          if (d.yanit) {
            std::size_t gelen = 0;
            while (gelen < 4) {
              auto n = co_await ha->alma.oku(t);
              if (!n || *n == 0) co_return false;
              gelen += *n;
            }
          }
          z.expires_after(d.ara);
          co_await z.async_wait(asio::use_awaitable);
        }
        co_return true;
      };
      auto goruntuleyici_tarafi = [&]() -> Gorev<bool> {
        for (int k = 0; k < TUR; ++k) {
          if (d.akista) {
            auto a = co_await g.tek_yonlu_kabul_et();
            if (!a) co_return false;
            std::size_t gelen = 0;
            for (;;) {
              auto n = co_await a->oku(t);
              if (!n) co_return false;
              if (*n == 0) break;
              gelen += *n;
            }
            if (gelen != 200) co_return false;
          } else {
            auto dg = co_await g.datagram_al();
            if (!dg || dg->size() != 200) co_return false;
          }
          if (d.yanit) {
            const std::array<std::uint8_t, 4> yanit{1, 2, 3, static_cast<std::uint8_t>(k)};
            if (!(co_await ga->gonderme.yaz(yanit))) co_return false;
          }
        }
        co_return true;
      };
      auto [h_tamam, g_tamam] = co_await (host_tarafi() && goruntuleyici_tarafi());
      EXPECT_TRUE(h_tamam);
      EXPECT_TRUE(g_tamam);
      // Son paketlerin onayı gelsin: host'un yolda verisi kalmayana dek.
      for (int k = 0; k < 400 && (h.istatistik().yoldaki_bayt != 0 || g.istatistik().yoldaki_bayt != 0); ++k) {
        zaman.expires_after(5ms);
        co_await zaman.async_wait(asio::use_awaitable);
      }
      s->sayiyor = false;
      const auto hi = h.istatistik(), gi = g.istatistik();
      EXPECT_EQ(hi.yoldaki_bayt, 0u);
      EXPECT_EQ(gi.yoldaki_bayt, 0u);
      EXPECT_EQ(hi.kayip_paket + hi.kayip_datagram, 0u) << "onay beklenirken veri kayıp sanıldı";
      EXPECT_EQ(gi.kayip_paket + gi.kayip_datagram, 0u) << "onay beklenirken veri kayıp sanıldı";
      // Host güncellemeyi bir kez gönderir; görüntüleyicinin kısa yanıtının onayı (ya da biten akışın
      // kredisinin onayı) en çok bir paket daha.
      EXPECT_LE(s->host.load(), 2 * TUR + TUR / 4);
      if (d.yanit) {
        // Görüntüleyiciden tur başına bir paket: yanıt güncellemenin onayını (ve biten akışın
        // kredisini) taşır (yüklü makinede birkaç tur geç kalabilir).
        EXPECT_LE(s->goruntuleyici.load(), TUR + TUR / 4 + 2);
      } else {
        // Yanıtsız trafikte onaylar gider (ngtcp2'nin kuralı: iki pakette bir ya da bekletmenin sonunda).
        EXPECT_GE(s->goruntuleyici.load(), TUR / 4);
      }
      // Geri döngüde RTT milisaniyeler mertebesindedir; onay güncellemeler arası kadar bekleseydi
      // örnekler o süreyi sayardı.
      EXPECT_LT(hi.rtt, ARA / 2);
      EXPECT_LT(gi.rtt, ARA / 2);
      // Zamanlayıcı her güncellemede ve her yanıtta boşuna çalmaz: küçük paketin hızlandırma anı
      // (yazmanın hemen ardından geçmiş olur) kurulmaz, görüntüleyicinin yanıtı onayı bekletmenin
      // sonundan önce götürünce kurulu an yenisine taşınır.
      EXPECT_LE(hi.bos_uyanma - host_bos0, static_cast<std::uint64_t>(TUR / 5));
      EXPECT_LE(gi.bos_uyanma - gor_bos0, static_cast<std::uint64_t>(TUR / 5));
      co_return true;
    });
    EXPECT_TRUE(tamam);
  }
}

}  // namespace
}  // namespace kestrova
