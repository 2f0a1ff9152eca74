// Hostun bütün resim yolu, geri döngüde: sentetik kaynak (1280 × 720) → host iş parçacığı
// (H.264 ya da karo) → çerçeve göndericisi → QUIC → ham bir izleyici, her parçayı ilk kopyası
// gelince onaylar. Kip başına saniyedeki parça, parça başına bayt, yakalamadan (damga) izleyiciye
// varışa gecikmenin p50 ve p99'u ve hostun uç iş parçacığının işlemci süresi yazılır.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <vector>

#include <asio/experimental/awaitable_operators.hpp>

#include "cekirdek/goruntu/yakalama.hpp"
#include "cekirdek/oturum/host_oturumu.hpp"
#include "cekirdek/oturum/oturum.hpp"
#include "cekirdek/oturum/sira_tamponu.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

// Uses the wall clock because parcayi_isle subtracts a part's stamp from it, so both must count
// microseconds from the same epoch.
std::uint64_t simdi_us() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// Repeats partial reads until the span is full. A read of zero bytes before that is an error,
// while an empty span succeeds without reading.
Gorev<Bos> tam_oku(OkumaYarisi& a, std::span<std::uint8_t> t) {
  std::size_t n = 0;
  while (n < t.size()) {
    auto r = co_await a.oku(t.subspan(n));
    if (!r) co_return basarisiz(r.hata());
    if (*r == 0) co_return basarisiz(Hata("early eof"));
    n += *r;
  }
  co_return Bos{};
}

Gorev<Sonuc<Baytlar>> cerceve(OkumaYarisi& a) {
  std::uint8_t u[4];
  if (auto r = co_await tam_oku(a, u); !r) co_return basarisiz(r.hata());
  // The length prefix is big-endian: bytes 0, 0, 1, 2 give 258.
  const std::uint32_t n = (std::uint32_t{u[0]} << 24) | (std::uint32_t{u[1]} << 16) | (std::uint32_t{u[2]} << 8) | u[3];
  // Checked before the buffer is allocated, so a prefix cannot request more than 16 MiB; exactly
  // 16 MiB is still accepted.
  if (n > (1u << 24)) co_return basarisiz(Hata("çok büyük"));
  Baytlar b(n);
  if (auto r = co_await tam_oku(a, b); !r) co_return basarisiz(r.hata());
  co_return b;
}

struct Olcu {
  std::set<std::uint32_t> alinan;
  std::vector<double> gecikme_ms;
  std::uint64_t bayt = 0;
  std::uint64_t datagram_ilk = 0;
};

// Shared through shared_ptr by the detached coroutines, so it lives until the last of them ends.
struct Izleyici {
  Baglanti b;
  std::shared_ptr<YazmaYarisi> yazma;
  std::shared_ptr<Olcu> olcu;
  bool bitti = false;
};

Gorev<void> parcayi_isle(std::shared_ptr<Izleyici> iz, ParcaBasligi bas, std::size_t boy, bool datagram) {
  // A part can come both by stream and by datagram. Only the first copy of a sequence number gets
  // in; later ones are neither counted, timed nor acknowledged.
  if (!iz->olcu->alinan.insert(bas.sira).second) co_return;
  iz->olcu->bayt += boy;
  if (datagram) ++iz->olcu->datagram_ilk;
  const std::uint64_t s = simdi_us();
  // The comparison keeps the unsigned subtraction from wrapping when the stamp is not in the past.
  // A difference of 2500 µs is stored as 2.5 ms.
  iz->olcu->gecikme_ms.push_back(s > bas.zaman ? static_cast<double>(s - bas.zaman) / 1000.0 : 0.0);
  Baytlar govde;
  oturum_mesaji_kodla(OturumMesaji::KareAlindi{bas.sira}, govde);
  // Builds the same four-byte big-endian prefix that cerceve reads, then sends prefix and body in
  // one write.
  Baytlar c{static_cast<std::uint8_t>(govde.size() >> 24), static_cast<std::uint8_t>(govde.size() >> 16),
            static_cast<std::uint8_t>(govde.size() >> 8), static_cast<std::uint8_t>(govde.size())};
  c.insert(c.end(), govde.begin(), govde.end());
  (void)co_await iz->yazma->yaz(c);
}

Gorev<void> akis_oku(std::shared_ptr<Izleyici> iz, AlmaAkisi a) {
  std::uint8_t tur = 0;
  // The leading type byte is consumed but not examined. Two length-prefixed blocks follow: the
  // part header, then the payload, whose size alone is used.
  if (auto r = co_await tam_oku(a, std::span(&tur, 1)); !r) co_return;
  auto b = co_await cerceve(a);
  if (!b) co_return;
  auto bas = ikili_coz<ParcaBasligi>(*b);
  if (!bas.tamam()) co_return;
  auto v = co_await cerceve(a);
  if (!v) co_return;
  co_await parcayi_isle(iz, bas.deger(), v->size(), false);
}

Gorev<void> akislari_al(std::shared_ptr<Izleyici> iz) {
  auto ex = co_await asio::this_coro::executor;
  for (;;) {
    auto a = co_await iz->b.tek_yonlu_kabul_et();
    if (!a) co_return;
    // Each stream gets its own coroutine, so one that is slow to complete does not delay accepting
    // the next.
    asio::co_spawn(ex, akis_oku(iz, std::move(*a)), asio::detached);
  }
}

Gorev<void> datagramlari_al(std::shared_ptr<Izleyici> iz) {
  for (;;) {
    auto d = co_await iz->b.datagram_al();
    if (!d) co_return;
    std::span<const std::uint8_t> s(*d);
    // A leading FF FF pair is stripped before decoding; datagrams without it are decoded as they
    // are.
    if (s.size() >= 2 && s[0] == 0xFF && s[1] == 0xFF) s = s.subspan(2);
    auto p = kare_parcasi_coz(s);
    // An undecodable datagram is skipped, whereas a failed receive ends the loop.
    if (!p) continue;
    co_await parcayi_isle(iz, p->first, p->second.size(), true);
  }
}

// Reads the host's control messages and drops them, so that they do not pile up unread on the
// stream. Ends at the first failed read.
Gorev<void> denetimi_oku(std::shared_ptr<OkumaYarisi> o) {
  for (;;) {
    auto b = co_await cerceve(*o);
    if (!b) co_return;
  }
}

struct Sonuclar {
  OturumSonucu host = false;
  std::shared_ptr<Olcu> olcu;
  double sure = 0;
  double host_cpu = 0;
};

Gorev<OturumSonucu> host_yani(Uc host, std::shared_ptr<OturumSunucusu> sunucu) {
  auto b = co_await host.kabul_et();
  if (!b) co_return basarisiz(b.hata());
  auto ob = quic_oturum_baglantisi(*b);
  co_return co_await host_el_sikismasi(sunucu, ob);
}

// Returns the measurements even when connecting or the handshake fails; they are then empty, which
// olc reports as no parts received.
Gorev<std::shared_ptr<Olcu>> izleyici_yani(Uc istemci, std::uint16_t port, std::uint16_t surum, Sure sure) {
  auto olcu = std::make_shared<Olcu>();
  auto b = co_await istemci.baglan(SoketAdresi(asio::ip::make_address("127.0.0.1"), port));
  if (!b) co_return olcu;
  auto ob = quic_oturum_baglantisi(*b);
  ElSikismaGirdisi g;
  // Must equal the temporary password that olc writes into the host context.
  g.sifre = "abc234";
  g.anahtar = AnahtarCifti::uret();
  g.ad = "olcum";
  g.numara = 1;
  g.protokol_surumu = surum;
  auto s = co_await goruntuleyici_el_sikismasi(*ob, std::move(g));
  if (!s) {
    std::fprintf(stderr, "el sıkışma: %s\n", s.hata().zincir().c_str());
    ob->kapat(0, "bitti");
    co_return olcu;
  }
  auto iz = std::make_shared<Izleyici>();
  iz->b = *b;
  iz->yazma = s->akis.yazma;
  iz->olcu = olcu;
  auto ex = co_await asio::this_coro::executor;
  asio::co_spawn(ex, akislari_al(iz), asio::detached);
  asio::co_spawn(ex, datagramlari_al(iz), asio::detached);
  asio::co_spawn(ex, denetimi_oku(s->akis.okuma), asio::detached);
  // Started after the handshake, so connection setup does not use up the measuring window. The
  // three coroutines above collect parts while this one waits.
  asio::steady_timer t(ex, sure);
  co_await t.async_wait(asio::use_awaitable);
  Baytlar govde;
  oturum_mesaji_kodla(OturumMesaji::OturumuBitir{}, govde);
  // Only the lowest length byte is filled in, which holds while the encoded message stays under
  // 256 bytes.
  Baytlar c{0, 0, 0, static_cast<std::uint8_t>(govde.size())};
  c.insert(c.end(), govde.begin(), govde.end());
  (void)co_await s->akis.yazma->yaz(c);
  (void)co_await b->kapanmayi_bekle();
  co_return olcu;
}

void olc(const char* ad, std::uint16_t surum, Sure sure) {
  HostBaglami hb;
  hb.ad = "olcum-host";
  hb.anahtar = AnahtarCifti::uret();
  hb.gecici_sifre->yaz("abc234");
  auto sunucu = host_durumu_kur(std::move(hb), std::make_shared<SentetikKaynak>(1280, 720), nullptr);
  // Port 0 lets the system choose a free port; the viewer gets the real one from
  // host.yerel_adres().
  auto h = host_ucu_kur(SoketAdresi(asio::ip::make_address("127.0.0.1"), 0));
  auto i = istemci_ucu_kur(OTURUM_ETIKETI);
  if (!h || !i) {
    std::fprintf(stderr, "uç kurulamadı\n");
    return;
  }
  Uc host = *h, istemci = *i;
  asio::io_context io;
  Sonuclar s;
  const auto bas = std::chrono::steady_clock::now();
  // Captures locals by reference and must itself outlive its coroutine; both hold because io.run()
  // below returns only once the work on io is finished.
  auto govde = [&]() -> Gorev<void> {
    auto hy = host_yani(host, sunucu);
    auto iy = izleyici_yani(istemci, host.yerel_adres().port(), surum, sure);
    // Runs both halves concurrently and waits for both. Failures come back as values, so a failed
    // half does not cancel the other.
    auto [hs, o] = co_await (std::move(hy) && std::move(iy));
    s.host = std::move(hs);
    s.olcu = std::move(o);
  };
  asio::co_spawn(io, govde(), asio::detached);
  // This thread alone runs io, so the coroutines update the shared Olcu without a lock.
  io.run();
  s.sure = std::chrono::duration<double>(std::chrono::steady_clock::now() - bas).count();
  s.host_cpu = std::chrono::duration<double>(host.islemci_suresi()).count();
  istemci.kapat();
  host.kapat();
  // Guards the indexing and the divisions below, which need at least one part.
  if (!s.olcu || s.olcu->alinan.empty()) {
    std::printf("%s: parça alınmadı\n", ad);
    return;
  }
  auto& g = s.olcu->gecikme_ms;
  std::sort(g.begin(), g.end());
  const double p50 = g[g.size() / 2];
  // With 200 samples p50 takes index 100 and p99 index 198; a single sample serves as both.
  const double p99 = g[std::min(g.size() - 1, g.size() * 99 / 100)];
  // The rate uses the requested window, not the whole run: 480 parts over 8 s give 60 per second.
  const double olculen = std::chrono::duration<double>(sure).count();
  std::printf("%-6s %5zu parça  %6.1f parça/sn  %8.0f bayt/parça  gecikme p50 %6.2f ms p99 %6.2f ms  "
              "ilk kopyası datagram %4llu  host uç işlemcisi %.2f s\n",
              ad, s.olcu->alinan.size(), static_cast<double>(s.olcu->alinan.size()) / olculen,
              static_cast<double>(s.olcu->bayt) / static_cast<double>(s.olcu->alinan.size()), p50, p99,
              static_cast<unsigned long long>(s.olcu->datagram_ilk), s.host_cpu);
}

}  // namespace
}  // namespace kestrova

int main() {
  const bool kisa = std::getenv("KESTROVA_OLCUM_KISA") != nullptr;
  const auto sure = kisa ? std::chrono::milliseconds(1500) : std::chrono::milliseconds(8000);
  ::unsetenv("KESTROVA_KARO");
  // The two runs differ only in label and protocol version. Each olc call builds its own host,
  // endpoints and io_context, so no measurements carry over.
  kestrova::olc("h264", 2, sure);
  kestrova::olc("karo", 3, sure);
  return 0;
}
