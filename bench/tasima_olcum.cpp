// QUIC taşıması, loopback: tek akışın hızı ve datagram oranı, taraf başına işlemci süresi; yazı
// gibi seyrek küçük güncellemelerde (host 100 ms'de bir kendi tek yönlü akışında küçük bir
// güncelleme, görüntüleyici denetim akışında kısa bir yanıt) güncelleme başına uç iş parçacıklarının
// işlemci süresi, paketler, zamanlayıcının boşuna uyanmaları ve sürecin gönüllü bağlam geçişleri.
// Aynı koşuda iki kip: paket başına bir sistem çağrısı (düz) ve toplu G/Ç (recvmmsg/sendmmsg,
// varsa UDP GSO/GRO).
//
// KESTROVA_TASIMA_YAZI=N: yalnız yazı, toplu G/Ç ile N güncelleme, oturumun kendi çağrılarıyla (host
// güncellemeyi `tek_yonlu_gonder` ile, 15 ms sonraki datagram kopyasıyla gönderir; görüntüleyici
// akışları `tek_yonlu_hepsini_kabul_et` ile alır). Uç iş parçacıklarının sistem çağrılarını saymak
// için (`strace -c -f`): akış ve datagram aşamaları sayıları örtmez.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <vector>

#include "bench/ortak/olcum.hpp"
#include "cekirdek/tasima/tasima.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using Saat = std::chrono::steady_clock;

// Results of one run, filled stage by stage in olc and yazi_olc. A field whose stage was not
// reached keeps 0, so a run that breaks off still returns the numbers it has. With yalniz_yazi the
// stream and datagram fields stay 0 even when tamam is true.
struct Olcu {
  double akis_mb_s = 0, akis_gonderen_cpu = 0, akis_alan_cpu = 0;
  double dg_s = 0, dg_gonderen_cpu = 0, dg_alan_cpu = 0;
  std::uint64_t dg_gonderilen = 0, dg_alinan = 0;
  // Yazı: güncelleme başına.
  double yazi_host_us = 0, yazi_gor_us = 0, yazi_host_paket = 0, yazi_gor_paket = 0;
  double yazi_host_bos = 0, yazi_gor_bos = 0, yazi_gecis = 0;
  bool tamam = false;
};

// Runs one coroutine to its end on a fresh io_context and returns its value. f is called at once,
// but the coroutine body starts inside io.run(), which returns when no work is left; by then the
// handler has filled sonuc.
template <class F>
auto calistir(F f) {
  using T = typename decltype(f())::value_type;
  asio::io_context io;
  std::optional<T> sonuc;
  asio::co_spawn(io, f(), [&](std::exception_ptr, T t) { sonuc.emplace(std::move(t)); });
  io.run();
  return std::move(*sonuc);
}

double saniye(std::chrono::nanoseconds n) { return std::chrono::duration<double>(n).count(); }

// Counts for the whole process, so both ends' threads and the thread running the coroutines are
// included. The counter grows from process start; callers must take a difference.
long gonullu_gecisler() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return r.ru_nvcsw;
}

// Yazı: host 100 ms'de bir 300 baytlık güncelleme (kendi akışında, bitişle tek yazışta),
// görüntüleyici denetim akışında 8 baytlık yanıt. `oturum_gibi`: oturumun çağrılarıyla (bkz. baştaki
// açıklama).
Gorev<bool> yazi_olc(Olcu& o, Uc& su, Uc& iu, Baglanti& s, Baglanti& i, int guncelleme, bool oturum_gibi) {
  auto ex = co_await asio::this_coro::executor;
  asio::steady_timer bekle(ex);
  auto ga = co_await i.cift_yonlu_ac();
  if (!ga) co_return false;
  // A QUIC stream becomes visible to the peer when data arrives on it, so one byte is written to
  // let the host's accept complete. The host reads that byte away below; otherwise it would count
  // as part of the first 8-byte reply.
  std::uint8_t bir = 1;
  if (!(co_await ga->gonderme.yaz({&bir, 1}))) co_return false;
  auto ha = co_await s.cift_yonlu_kabul_et();
  if (!ha) co_return false;
  std::array<std::uint8_t, 64> t{};
  if (!(co_await ha->alma.oku(t))) co_return false;
  bekle.expires_after(300ms);  // önceki aşamaların son onayları gitsin
  co_await bekle.async_wait(asio::use_awaitable);
  const auto hs0 = s.istatistik(), gs0 = i.istatistik();
  const auto s0 = su.islemci_suresi();
  const auto i0 = iu.islemci_suresi();
  const long c0 = gonullu_gecisler();
  // The updates run in lockstep: update k+1 is sent after the reply to update k has come in full
  // and 100 ms have passed. So at most one reply is under way, and 40 updates take at least 4 s.
  auto host_yazar = [&]() -> Gorev<bool> {
    asio::steady_timer z(ex);
    for (int k = 0; k < guncelleme; ++k) {
      AkisTamponu tampon(300);
      tampon.boyutla(300);
      std::fill(tampon.data(), tampon.data() + 300, static_cast<std::uint8_t>(k));
      if (oturum_gibi) {
        // The copy must be taken before the call, because tampon is moved into it.
        std::vector<std::uint8_t> kopya(tampon.data(), tampon.data() + 300);
        auto a = co_await s.tek_yonlu_gonder(std::move(tampon), 1, std::move(kopya), 15ms);
        if (!a) co_return false;
      } else {
        auto a = co_await s.tek_yonlu_ac();
        if (!a || !(co_await a->bitirerek_yaz(std::move(tampon)))) co_return false;
      }
      // A stream keeps no message borders: the reply may come in pieces, such as 3 and then 5
      // bytes, so the lengths are added up until 8 are there.
      std::size_t gelen = 0;
      while (gelen < 8) {
        auto n = co_await ha->alma.oku(t);
        if (!n || *n == 0) co_return false;
        gelen += *n;
      }
      z.expires_after(100ms);
      co_await z.async_wait(asio::use_awaitable);
    }
    co_return true;
  };
  // Görüntüleyici: akışları tek tek okuyup yanıtlar; oturum gibiyse görüntüleyici oturumunun
  // düzeniyle: kabul kendi döngüsünde (her akış kendi okuyucusunda, parçanın boyu kadar okunur,
  // akış bırakılır), yanıt güncelleme uygulanınca (burada 1 ms sonra) yazılır.
  auto gor_okur = [&]() -> Gorev<bool> {
    std::vector<std::uint8_t> tt(4096);
    for (int k = 0; k < guncelleme; ++k) {
      auto a = co_await i.tek_yonlu_kabul_et();
      if (!a) co_return false;
      for (;;) {
        auto n = co_await a->oku(tt);
        if (!n) co_return false;
        if (*n == 0) break;
      }
      const std::array<std::uint8_t, 8> yanit{1, 2, 3, 4, 5, 6, 7, static_cast<std::uint8_t>(k)};
      if (!(co_await ga->gonderme.yaz(yanit))) co_return false;
    }
    co_return true;
  };
  // Joins akisi_oku, which adds the first byte of each fully read update, to gor_uygular, which
  // takes one per reply. Both run on the io_context's one thread, so there is no lock.
  std::deque<int> okunanlar;
  // Used as a signal, not as a clock: it is set to a time that does not come, and akisi_oku wakes
  // the waiter by cancelling it.
  asio::steady_timer okundu(ex, Saat::time_point::max());
  auto akisi_oku = [&](AlmaAkisi a) -> Gorev<void> {
    std::array<std::uint8_t, 300> parca{};
    std::size_t gelen = 0;
    while (gelen < parca.size()) {
      auto n = co_await a.oku(std::span(parca).subspan(gelen));
      if (!n || *n == 0) co_return;
      gelen += *n;
    }
    okunanlar.push_back(parca[0]);
    okundu.cancel();
  };
  auto kabul_dongusu = [&]() -> Gorev<void> {
    // k counts streams, not rounds: a batch of 3 moves it by 3. The loop ends once guncelleme
    // streams have been accepted.
    for (int k = 0; k < guncelleme;) {
      auto h = co_await i.tek_yonlu_hepsini_kabul_et();
      if (!h) break;
      k += static_cast<int>(h->size());
      for (AlmaAkisi& a : *h) asio::co_spawn(ex, akisi_oku(std::move(a)), asio::detached);
    }
  };
  auto gor_uygular = [&]() -> Gorev<bool> {
    asio::steady_timer uygulama(ex);
    for (int k = 0; k < guncelleme; ++k) {
      // The queue is checked before each wait, because cancelling okundu while nobody waits leaves
      // no trace. No other coroutine can run between the check and the start of the wait, so an
      // update added earlier is found here.
      while (okunanlar.empty()) {
        okundu.expires_at(Saat::time_point::max());
        (void)co_await okundu.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
      }
      okunanlar.pop_front();
      uygulama.expires_after(1ms);
      co_await uygulama.async_wait(asio::use_awaitable);
      const std::array<std::uint8_t, 8> yanit{1, 2, 3, 4, 5, 6, 7, static_cast<std::uint8_t>(k)};
      if (!(co_await ga->gonderme.yaz(yanit))) co_return false;
    }
    co_return true;
  };
  // Started just in this mode: in the other one gor_okur accepts the streams itself, and the two
  // would take them from each other.
  if (oturum_gibi) asio::co_spawn(ex, kabul_dongusu(), asio::detached);
  // (g++ 12: koşul işlecinin iki kolunda co_await doğru derlenmiyor; ayrı dönüşler.)
  auto gor = [&]() -> Gorev<bool> {
    if (oturum_gibi) co_return co_await gor_uygular();
    co_return co_await gor_okur();
  };
  using namespace asio::experimental::awaitable_operators;
  auto [hy, gy] = co_await (host_yazar() && gor());
  if (!hy || !gy) co_return false;
  bekle.expires_after(100ms);  // son güncellemenin onayları
  co_await bekle.async_wait(asio::use_awaitable);
  const auto hs1 = s.istatistik(), gs1 = i.istatistik();
  const double gs = guncelleme;
  // Nanoseconds become microseconds, then a share per update: 4,000,000 ns over 40 updates is 4000
  // µs, or 100 µs each. The closing waits lie inside the measured span.
  o.yazi_host_us = static_cast<double>((su.islemci_suresi() - s0).count()) / 1e3 / gs;
  o.yazi_gor_us = static_cast<double>((iu.islemci_suresi() - i0).count()) / 1e3 / gs;
  o.yazi_host_paket = static_cast<double>(hs1.gonderilen_paket - hs0.gonderilen_paket) / gs;
  o.yazi_gor_paket = static_cast<double>(gs1.gonderilen_paket - gs0.gonderilen_paket) / gs;
  o.yazi_host_bos = static_cast<double>(hs1.bos_uyanma - hs0.bos_uyanma) / gs;
  o.yazi_gor_bos = static_cast<double>(gs1.bos_uyanma - gs0.bos_uyanma) / gs;
  o.yazi_gecis = static_cast<double>(gonullu_gecisler() - c0) / gs;
  co_return true;
}

// Sets up both ends in this process and runs the stages one after another on the same connection.
// A failed step returns o at once, with tamam false and the results so far.
Gorev<Olcu> olc(bool toplu, std::size_t akis_bayt, std::size_t dg_sayi, int guncelleme, bool yalniz_yazi) {
  Olcu o;
  UcSecenekleri sec;
  sec.toplu_gc = toplu;
  auto su = host_ucu_kur(SoketAdresi(asio::ip::make_address("127.0.0.1"), 0), sec);
  auto iu = es_ucu_kur(sec);
  if (!su || !iu) co_return o;
  SoketAdresi hedef(asio::ip::make_address("127.0.0.1"), su->yerel_adres().port());
  using namespace asio::experimental::awaitable_operators;
  auto [kb, bb] = co_await (su->kabul_et() && iu->baglan(hedef));
  if (!kb || !bb) co_return o;
  Baglanti s = *kb, i = *bb;

  if (yalniz_yazi) {
    o.tamam = co_await yazi_olc(o, *su, *iu, s, i, guncelleme, true);
    i.kapat(0, "bitti");
    co_return o;
  }

  // 1. Tek akış, host'tan görüntüleyiciye.
  std::vector<std::uint8_t> parca(1u << 20);
  for (std::size_t k = 0; k < parca.size(); ++k) parca[k] = static_cast<std::uint8_t>(k * 131 + 7);
  auto s0 = su->islemci_suresi();
  auto i0 = iu->islemci_suresi();
  auto t0 = Saat::now();
  auto gonder = [&]() -> Gorev<bool> {
    auto a = co_await s.tek_yonlu_ac();
    if (!a) co_return false;
    // Sends whole 1 MiB pieces, so the total is rounded up: 16 MiB gives 16 writes, while 1.5 MiB
    // would give 2.
    for (std::size_t g = 0; g < akis_bayt; g += parca.size())
      if (!(co_await a->yaz(parca))) co_return false;
    co_return (co_await a->bitir()).tamam();
  };
  auto al = [&]() -> Gorev<std::size_t> {
    auto a = co_await i.tek_yonlu_kabul_et();
    if (!a) co_return 0;
    std::vector<std::uint8_t> t(1u << 20);
    std::size_t toplam = 0;
    for (;;) {
      auto n = co_await a->oku(t);
      if (!n || *n == 0) break;
      toplam += *n;
    }
    co_return toplam;
  };
  auto [g, alinan] = co_await (gonder() && al());
  auto t1 = Saat::now();
  // 268,435,456 bytes (256 MiB) in 0.5 s give 268.4 / 0.5 = 536.9 MB/s.
  o.akis_mb_s = static_cast<double>(alinan) / 1e6 / saniye(t1 - t0);
  o.akis_gonderen_cpu = saniye(su->islemci_suresi() - s0);
  o.akis_alan_cpu = saniye(iu->islemci_suresi() - i0);
  if (!g || alinan < akis_bayt) co_return o;

  // 2. Datagramlar, 1200 bayt (yol izin verdiği sürece).
  auto ex = co_await asio::this_coro::executor;
  asio::steady_timer bekle(ex);
  // The smaller of 1200 and the connection's limit, or 1100 if it reports none: a limit of 1350
  // gives 1200, 1150 gives 1150.
  std::size_t boy = std::min<std::size_t>(1200, s.en_buyuk_datagram().value_or(1100));
  std::vector<std::uint8_t> dg(boy, 0x5a);
  s0 = su->islemci_suresi();
  i0 = iu->islemci_suresi();
  t0 = Saat::now();
  auto dg_gonder = [&]() -> Gorev<std::uint64_t> {
    std::uint64_t n = 0;
    for (; n < dg_sayi; ++n) {
      // Holds the sender back while more than 512 KiB are queued, about 437 datagrams of 1200
      // bytes. This wait is also the point where the loop gives up the thread: datagram_gonder is
      // not awaited, so dg_al gets its turn here.
      while (s.datagram_kuyrugu() > (512u << 10)) {
        bekle.expires_after(50us);
        co_await bekle.async_wait(asio::use_awaitable);
      }
      if (!s.datagram_gonder(dg)) break;
    }
    co_return n;
  };
  // The rate is taken up to the last batch that arrived, so the 300 ms of silence that reveals
  // losses does not lower it; the processor times below do span that silence.
  Saat::time_point son_alim = t0;
  auto dg_al = [&]() -> Gorev<std::uint64_t> {
    std::uint64_t n = 0;
    asio::steady_timer sure(ex);
    while (n < dg_sayi) {
      // Set again for each batch, so the limit is 300 ms without data, not 300 ms in all. The ||
      // operator cancels the side that loses; index 1 means the timer won.
      sure.expires_after(300ms);
      auto y = co_await (i.datagramlari_al(1024) || sure.async_wait(asio::use_awaitable));
      if (y.index() == 1) break;  // bir süredir gelmiyor: kalanlar kayıp
      auto& v = std::get<0>(y);
      if (!v) break;
      n += v->size();
      son_alim = Saat::now();
    }
    co_return n;
  };
  auto [gd, ad] = co_await (dg_gonder() && dg_al());
  o.dg_gonderilen = gd;
  o.dg_alinan = ad;
  o.dg_s = static_cast<double>(ad) / saniye(son_alim - t0);
  o.dg_gonderen_cpu = saniye(su->islemci_suresi() - s0);
  o.dg_alan_cpu = saniye(iu->islemci_suresi() - i0);

  // 3. Yazı.
  if (!(co_await yazi_olc(o, *su, *iu, s, i, guncelleme, false))) co_return o;
  o.tamam = true;
  i.kapat(0, "bitti");
  co_return o;
}

}  // namespace
}  // namespace kestrova

int main() {
  using namespace kestrova;
  bool kisa = olcum::kisa_kip();
  // atoi gives 0 for text that is not a number, so KESTROVA_TASIMA_YAZI=abc or 0 falls through to
  // the full measurement.
  if (const char* y = std::getenv("KESTROVA_TASIMA_YAZI"); y && std::atoi(y) > 0) {
    const int n = std::atoi(y);
    auto o = calistir([&] { return olc(true, 0, 0, n, true); });
    std::printf("yazı (oturum gibi), %d güncelleme, güncelleme başına: host %.1f µs %.2f paket %.2f boş uyanma | "
                "görüntüleyici %.1f µs %.2f paket %.2f boş uyanma | süreçte %.1f gönüllü geçiş%s\n",
                n, o.yazi_host_us, o.yazi_host_paket, o.yazi_host_bos, o.yazi_gor_us, o.yazi_gor_paket, o.yazi_gor_bos,
                o.yazi_gecis, o.tamam ? "" : "  (YARIM KALDI)");
    return o.tamam ? 0 : 1;
  }
  std::size_t akis = kisa ? (16u << 20) : (256u << 20);
  std::size_t dg = kisa ? 20000 : 200000;
  const int guncelleme = kisa ? 10 : 40;
  // Makine yüklü olabilir: iki kip sırayla birkaç tur koşar, her kipin en iyi turu karşılaştırılır.
  const int tur = kisa ? 2 : 3;
  std::printf("QUIC loopback: akış %zu MiB, %zu datagram, %d tur\n", akis >> 20, dg, tur);
  std::printf("%-6s %10s %8s %8s | %10s %8s %8s %12s\n", "kip", "akış MB/s", "gön. cpu", "alan cpu", "datagram/s",
              "gön. cpu", "alan cpu", "alınan/gön.");
  Olcu en_iyi[2];
  bool hepsi_tamam = true;
  for (int t = 0; t < tur; ++t) {
    for (int k = 0; k < 2; ++k) {
      bool toplu = k == 1;
      auto o = calistir([&] { return olc(toplu, akis, dg, guncelleme, false); });
      hepsi_tamam = hepsi_tamam && o.tamam;
      std::printf("%-6s %10.1f %8.2f %8.2f | %10.0f %8.2f %8.2f %6llu/%llu%s\n", toplu ? "toplu" : "düz", o.akis_mb_s,
                  o.akis_gonderen_cpu, o.akis_alan_cpu, o.dg_s, o.dg_gonderen_cpu, o.dg_alan_cpu,
                  static_cast<unsigned long long>(o.dg_alinan), static_cast<unsigned long long>(o.dg_gonderilen),
                  o.tamam ? "" : "  (YARIM KALDI)");
      std::printf("       yazı, güncelleme başına: host %.1f µs %.2f paket %.2f boş uyanma | görüntüleyici %.1f µs %.2f "
                  "paket %.2f boş uyanma | süreçte %.1f gönüllü geçiş\n",
                  o.yazi_host_us, o.yazi_host_paket, o.yazi_host_bos, o.yazi_gor_us, o.yazi_gor_paket, o.yazi_gor_bos,
                  o.yazi_gecis);
      auto& e = en_iyi[k];
      // Stream and datagram bests are chosen separately and may come from different rounds; each
      // rate brings along the processor times of its own round.
      if (o.akis_mb_s > e.akis_mb_s) {
        e.akis_mb_s = o.akis_mb_s;
        e.akis_gonderen_cpu = o.akis_gonderen_cpu;
        e.akis_alan_cpu = o.akis_alan_cpu;
      }
      if (o.dg_s > e.dg_s) {
        e.dg_s = o.dg_s;
        e.dg_gonderen_cpu = o.dg_gonderen_cpu;
        e.dg_alan_cpu = o.dg_alan_cpu;
      }
    }
  }
  const auto& d = en_iyi[0];
  const auto& b = en_iyi[1];
  std::printf("en iyi turlar: düz akış %.1f MB/s, %.0f datagram/s; toplu akış %.1f MB/s, %.0f datagram/s\n",
              d.akis_mb_s, d.dg_s, b.akis_mb_s, b.dg_s);
  if (d.akis_mb_s > 0 && d.dg_s > 0)
    std::printf("toplu / düz: akış %.2fx, datagram %.2fx\n", b.akis_mb_s / d.akis_mb_s, b.dg_s / d.dg_s);
  // Gönderenin MB başına işlemci süresi: toplu G/Ç'nin asıl kazancı, yükten daha az etkilenir.
  auto mb = static_cast<double>(akis) / 1e6;
  // The printed ratio is plain over batched, so above 1 means batching costs the sender less. For
  // 256 MiB mb is 268.4, and 0.5 s of processor time gives 500 / 268.4 = 1.86 ms per MB.
  if (b.akis_gonderen_cpu > 0)
    std::printf("gönderen işlemci süresi / MB: düz %.2f ms, toplu %.2f ms (%.2fx)\n",
                d.akis_gonderen_cpu * 1e3 / mb, b.akis_gonderen_cpu * 1e3 / mb,
                d.akis_gonderen_cpu / b.akis_gonderen_cpu);
  return hepsi_tamam ? 0 : 1;
}
