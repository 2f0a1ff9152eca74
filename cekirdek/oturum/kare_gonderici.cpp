// Çerçeve göndericisi: host iş parçacığının her parçasını kendi tek yönlü akışında hemen, sığarsa
// 15 ms sonra bir datagram olarak da gönderir. İzleyici hangisi önce gelirse onu alır. Datagram
// kopyası, akışın yeniden gönderimlerini geçmek içindir: 15 ms dolduğunda akıştaki bütün baytları
// karşı taraf zaten onaylamışsa parça ondadır ve kopya gönderilmez (kısa gidiş dönüşlü yollarda
// resim baytlarının yarısı). Hız durumunun artık izlemediği parçaların akışları sıfırlanır, böylece
// QUIC artık önemsiz veriyi yeniden göndermez.
#include <algorithm>
#include <atomic>
#include <chrono>

#include "cekirdek/oturum/host_oturumu_ic.hpp"
#include "cekirdek/oturum/sira_tamponu.hpp"
#include "cekirdek/tasima/tasima.hpp"
#include "cekirdek/tel/olcum_izi.hpp"

namespace kestrova::host_ic {

namespace {

using namespace std::chrono_literals;

constexpr auto DATAGRAM_GECIKMESI = 15ms;

// Akıştaki parçanın bütün baytları onaylandı mı (uç iş parçacığı yazar, datagram görevi okur).
using AkisOnayi = std::shared_ptr<std::atomic<bool>>;

Gorev<void> gecikmeli_datagram_gonder(Baglanti b, Baytlar datagram, AkisOnayi onay) {
  asio::steady_timer t(co_await asio::this_coro::executor, DATAGRAM_GECIKMESI);
  (void)co_await t.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
  if (onay->load(std::memory_order_acquire)) co_return;  // izleyici parçayı akıştan almış
  (void)b.datagram_gonder(datagram);  // bağlantı kapandıysa ya da artık sığmıyorsa önemsiz
}

void u32_yaz(Baytlar& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 24));
  b.push_back(static_cast<std::uint8_t>(v >> 16));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}

}  // namespace

Gorev<Bos> kareleri_gonder(std::shared_ptr<OturumOrtagi> o, std::shared_ptr<KareKanali> kanal) {
  std::deque<AcikAkis<GondermeAkisi>> acik;
  Baglanti b = o->quic;
  auto ex = co_await asio::this_coro::executor;
  std::atomic<bool> iz_alindi{false}, iz_gonderildi{false};  // ölçüm izinin ilk adımları
  for (;;) {
    auto [hk, parca] = co_await kanal->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
    if (hk) co_return Bos{};  // kanal kapandı: host iş parçacığı bitti
    olcum_izi_ilk(iz_alindi, "h.ilk_parca_gondericide");

    std::vector<std::uint32_t> yolda;
    bool ekran_degisti = false;
    {
      std::lock_guard k(o->video->kilit);
      yolda.reserve(o->video->durum.yoldakiler.size());
      for (const GonderimKaydi& g : o->video->durum.yoldakiler) yolda.push_back(g.sira);
      ekran_degisti = std::exchange(o->video->durum.ekran_degisti, false);
    }
    if (ekran_degisti) {
      auto is = [sp = o->sunucu] { return ekran_listesi_yap(*sp); };
      auto liste = co_await bloklu_calistir(std::move(is));
      if (liste) {
        OturumMesaji m = std::move(*liste);
        if (auto r = co_await o->yazici->yaz(std::move(m)); !r) co_return r;
      }
    }
    bayat_akislari_sifirla(acik, yolda);

    auto onay = std::make_shared<std::atomic<bool>>(false);
    Baytlar datagram = parca_datagrami(parca);
    const auto en_buyuk = b.en_buyuk_datagram();
    const bool datagramla = en_buyuk && datagram.size() <= *en_buyuk;
    if (datagramla) asio::co_spawn(ex, gecikmeli_datagram_gonder(b, std::move(datagram), onay), asio::detached);

    auto akis = co_await b.tek_yonlu_ac();
    if (!akis) co_return basarisiz(std::move(akis).hata());
    akis->oncelik_ver(RESIM_AKISI_ONCELIGI);
    Baytlar bas;
    Baytlar baslik;
    parca_basligi_kodla(parca.baslik, baslik);
    bas.reserve(1 + 4 + baslik.size() + 4);
    bas.push_back(static_cast<std::uint8_t>(parca.karo ? AkisTuru::Karo : AkisTuru::H264));
    u32_yaz(bas, static_cast<std::uint32_t>(baslik.size()));
    bas.insert(bas.end(), baslik.begin(), baslik.end());
    u32_yaz(bas, static_cast<std::uint32_t>(parca.veri.size()));
    if (datagramla) {
      const std::uint64_t toplam = bas.size() + parca.veri.size();
      akis->onay_izle([onay, toplam](std::uint64_t onaylanan) {
        if (onaylanan >= toplam) onay->store(true, std::memory_order_release);
      });
    }
    // Başlık, yük ve bitiş tek işlemde akışa verilir (uç iş parçacığına parça başına bir gidiş).
    AkisTamponu tampon(bas.size() + parca.veri.size());
    tampon.boyutla(bas.size() + parca.veri.size());
    std::copy(bas.begin(), bas.end(), tampon.data());
    std::copy(parca.veri.begin(), parca.veri.end(), tampon.data() + bas.size());
    // Parçanın akışa verildiği an yazmadan önce alınır: karşı taraf parçayı, bu eşyordam yazmanın
    // dönüşünde yeniden çalışmadan önce alabilir.
    const OlcumAni verildi = olcum_ani();
    if (auto r = co_await akis->bitirerek_yaz(std::move(tampon)); !r) co_return r;
    olcum_izi_ilk(iz_gonderildi, "h.ilk_parca_akista", verildi);
    acik.push_back(AcikAkis<GondermeAkisi>{parca.baslik.sira, std::move(*akis)});

    bool bitti = false;
    {
      std::lock_guard k(o->video->kilit);
      bitti = o->video->durum.oturum_bitti;
    }
    if (bitti) co_return Bos{};
  }
}

}  // namespace kestrova::host_ic
