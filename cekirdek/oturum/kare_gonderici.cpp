// Çerçeve göndericisi: host iş parçacığının her parçasını kendi tek yönlü akışında hemen, sığarsa
// 15 ms sonra bir datagram olarak da gönderir. İzleyici hangisi önce gelirse onu alır. Datagram
// kopyası, akışın yeniden gönderimlerini geçmek içindir: 15 ms dolduğunda akıştaki bütün baytları
// karşı taraf zaten onaylamışsa parça ondadır ve kopya gönderilmez (kısa gidiş dönüşlü yollarda
// resim baytlarının yarısı). Bekleme taşımadadır (`tek_yonlu_gonder`): parça başına bir zamanlayıcı
// ya da görev kurulmaz. Hız durumunun artık izlemediği parçaların akışları sıfırlanır, böylece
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

std::uint8_t* u32_yaz(std::uint8_t* y, std::uint32_t v) {
  *y++ = static_cast<std::uint8_t>(v >> 24);
  *y++ = static_cast<std::uint8_t>(v >> 16);
  *y++ = static_cast<std::uint8_t>(v >> 8);
  *y++ = static_cast<std::uint8_t>(v);
  return y;
}

}  // namespace

Gorev<Bos> kareleri_gonder(std::shared_ptr<OturumOrtagi> o, std::shared_ptr<KareKanali> kanal) {
  std::deque<AcikAkis<GondermeAkisi>> acik;
  Baglanti b = o->quic;
  std::atomic<bool> iz_alindi{false}, iz_gonderildi{false};  // ölçüm izinin ilk adımları
  // Parçadan parçaya yeniden kullanılan ara bellekler.
  std::vector<std::uint32_t> yolda;
  Baytlar baslik;
  for (;;) {
    auto [hk, parca] = co_await kanal->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
    if (hk) co_return Bos{};  // kanal kapandı: host iş parçacığı bitti
    olcum_izi_ilk(iz_alindi, "h.ilk_parca_gondericide");

    yolda.clear();
    bool ekran_degisti = false;
    {
      std::lock_guard k(o->video->kilit);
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

    // Datagram kopyası taşımada bekler: 15 ms dolduğunda akıştaki bütün baytlar onaylanmamışsa gider.
    Baytlar datagram = parca_datagrami(parca);
    const auto en_buyuk = b.en_buyuk_datagram();
    if (!en_buyuk || datagram.size() > *en_buyuk) datagram.clear();

    baslik.clear();
    parca_basligi_kodla(parca.baslik, baslik);
    // Akışın türü, başlık çerçevesi ve yük çerçevesi tek tamponda; açma, öncelik, yazma ve bitiş uç
    // iş parçacığına tek gidişte.
    const std::size_t bas = 1 + 4 + baslik.size() + 4;
    AkisTamponu tampon(bas + parca.veri.size());
    tampon.boyutla(bas + parca.veri.size());
    std::uint8_t* y = tampon.data();
    *y++ = static_cast<std::uint8_t>(parca.karo ? AkisTuru::Karo : AkisTuru::H264);
    y = u32_yaz(y, static_cast<std::uint32_t>(baslik.size()));
    y = std::copy(baslik.begin(), baslik.end(), y);
    y = u32_yaz(y, static_cast<std::uint32_t>(parca.veri.size()));
    std::copy(parca.veri.begin(), parca.veri.end(), y);
    // Parçanın akışa verildiği an gönderimden önce alınır: karşı taraf parçayı, bu eşyordam
    // gönderimin dönüşünde yeniden çalışmadan önce alabilir.
    const OlcumAni verildi = olcum_ani();
    auto akis = co_await b.tek_yonlu_gonder(std::move(tampon), RESIM_AKISI_ONCELIGI, std::move(datagram),
                                            DATAGRAM_GECIKMESI);
    if (!akis) co_return basarisiz(std::move(akis).hata());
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
