// El sıkışmanın parola kanıtı: hostun bir denemedeki iki SPAKE2 koşusu (iki başlangıç, iki bitiş)
// ve görüntüleyicinin en çok dört bitişi, ayrı ayrı; onay özetleri dahil. Ardından geri döngüde
// gerçek QUIC üzerinde bağlantıdan kabule geçen bütün süre. Son olarak yerel kullanıcının yanıtını
// bekleyen bir bağlantının canlı tutma bedeli: iki yöndeki paket ve bayt hızı, sürecin uyanışları.
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <asio/experimental/as_tuple.hpp>

#include "bench/ortak/olcum.hpp"
#include "cekirdek/oturum/oturum.hpp"
#include "cekirdek/oturum/pake.hpp"
#include "cekirdek/tel/etiketler.hpp"
#include "cekirdek/tel/sifre.hpp"

namespace kestrova {
namespace {

void HostIkiSpake2(benchmark::State& st) {
  auto izleyici = pake_baslat("abc234").mesaj();
  Baglayici e{};
  for (auto _ : st) {
    PakeDurumu a = pake_baslat("abc234");
    PakeDurumu b = pake_baslat(rastgele_aday_sifre());
    auto ka = pake_bitir(a, izleyici);
    auto kb = pake_bitir(b, izleyici);
    benchmark::DoNotOptimize(onay_ozeti(etiket::ROL_BAGLANAN, *ka, e));
    benchmark::DoNotOptimize(onay_ozeti(etiket::ROL_BAGLANAN, *kb, e));
  }
  st.counters["deneme/sn"] = benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(HostIkiSpake2)->Unit(benchmark::kMicrosecond);

void IzleyiciBitisleri(benchmark::State& st) {
  const auto adet = static_cast<std::size_t>(st.range(0));
  std::vector<Baytlar> host;
  for (std::size_t i = 0; i < adet; ++i) host.push_back(pake_baslat("abc234").mesaj());
  Baglayici e{};
  for (auto _ : st) {
    PakeDurumu d = pake_baslat("abc234");
    std::vector<Sonuc<PakeAnahtari>> sonuclar;
    for (const auto& m : host) {
      PakeDurumu kopya = d;
      sonuclar.push_back(pake_bitir(kopya, m));
    }
    benchmark::DoNotOptimize(onay_ozetleri(sonuclar, e));
  }
}
BENCHMARK(IzleyiciBitisleri)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

// Geri döngüde bağlantıdan kabule: `Uc::baglan` çağrısından görüntüleyicinin kabul Yanit'ını
// almasına kadar geçen süre. Host gerçek kabul göreviyle (`baglantilari_kabul_et`) kendi iş
// parçacığında çalışır. Süre ikiye ayrılır: QUIC el sıkışması ve oturum el sıkışması (ikincisinin
// içindeki SPAKE2 payı yukarıdaki iki ölçümdedir).
struct KabulOrtami {
  KabulOrtami() {
    HostBaglami b;
    b.ad = "olcum-host";
    b.numara->store(123456789);
    b.anahtar = AnahtarCifti::uret();
    b.gecici_sifre->yaz("abc234");
    sunucu = host_durumu_kur(std::move(b), nullptr, nullptr);
    auto h = host_ucu_kur(SoketAdresi(asio::ip::make_address("127.0.0.1"), 0));
    auto i = istemci_ucu_kur(OTURUM_ETIKETI);
    if (!h || !i) return;
    host = *h;
    istemci = *i;
    asio::co_spawn(host_io, baglantilari_kabul_et(sunucu, host), asio::detached);
    is_parcacigi = std::thread([this] { host_io.run(); });
    hazir = true;
  }
  ~KabulOrtami() {
    if (istemci) istemci.kapat();
    if (host) host.kapat();
    if (is_parcacigi.joinable()) is_parcacigi.join();
  }
  SoketAdresi hedef() const { return SoketAdresi(asio::ip::make_address("127.0.0.1"), host.yerel_adres().port()); }

  std::shared_ptr<OturumSunucusu> sunucu;
  Uc host, istemci;
  asio::io_context host_io;
  std::thread is_parcacigi;
  bool hazir = false;
};

struct TekBaglanti {
  std::chrono::nanoseconds quic{0}, el_sikisma{0};
  bool tamam = false;
};

Gorev<TekBaglanti> bir_baglanti(Uc istemci, SoketAdresi hedef) {
  TekBaglanti t;
  const auto t0 = std::chrono::steady_clock::now();
  auto b = co_await istemci.baglan(hedef);
  if (!b) co_return t;
  const auto t1 = std::chrono::steady_clock::now();
  auto ob = quic_oturum_baglantisi(*b);
  ElSikismaGirdisi g;
  g.sifre = "abc234";
  g.anahtar = AnahtarCifti::uret();
  g.ad = "olcum";
  g.numara = 987654321;
  auto s = co_await goruntuleyici_el_sikismasi(*ob, std::move(g));
  const auto t2 = std::chrono::steady_clock::now();
  ob->kapat(KAPANIS_BITTI, GEREKCE_BITTI);
  t.quic = t1 - t0;
  t.el_sikisma = t2 - t1;
  t.tamam = s.tamam();
  co_return t;
}

void BaglantidanKabule(benchmark::State& st) {
  KabulOrtami o;
  if (!o.hazir) {
    st.SkipWithError("uçlar kurulamadı");
    return;
  }
  double quic = 0, el = 0;
  for (auto _ : st) {
    asio::io_context io;
    TekBaglanti t;
    asio::co_spawn(io, bir_baglanti(o.istemci, o.hedef()), [&](std::exception_ptr, TekBaglanti r) { t = r; });
    io.run();
    if (!t.tamam) {
      st.SkipWithError("el sıkışma başarısız");
      return;
    }
    st.SetIterationTime(std::chrono::duration<double>(t.quic + t.el_sikisma).count());
    quic += std::chrono::duration<double, std::milli>(t.quic).count();
    el += std::chrono::duration<double, std::milli>(t.el_sikisma).count();
    // Sonraki bağlantı meşgul yanıtı almasın: host yeri boşaltana dek bekle (süreye katılmaz).
    while (o.sunucu->mesgul.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  const auto n = static_cast<double>(st.iterations());
  st.counters["quic_ms"] = quic / n;
  st.counters["el_sikisma_ms"] = el / n;
}
BENCHMARK(BaglantidanKabule)->UseManualTime()->Unit(benchmark::kMillisecond);

// Sürecin bütün iş parçacıklarının şimdiye dek uykudan uyanışları (gönüllü ve zorunlu bağlam
// değişimleri).
std::uint64_t surecin_uyanislari() {
  std::uint64_t toplam = 0;
  DIR* d = ::opendir("/proc/self/task");
  if (!d) return 0;
  while (const dirent* g = ::readdir(d)) {
    if (g->d_name[0] == '.') continue;
    std::ifstream f(std::string("/proc/self/task/") + g->d_name + "/status");
    std::string satir;
    while (std::getline(f, satir)) {
      if (satir.rfind("voluntary_ctxt_switches:", 0) == 0 || satir.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        toplam += std::stoull(satir.substr(satir.find(':') + 1));
    }
  }
  ::closedir(d);
  return toplam;
}

// Yerel kullanıcı yanıt vermezken bekleyen bağlantı: host soruyu sorar, yanıt hiç gelmez (hostun
// bekleme sınırı ölçümden uzun tutulur). Görüntüleyicinin bağlantısında saniyedeki paket ve bayt
// (iki yön), bütün sürecin (iki uç) saniyedeki uyanışları. Hedef: her yönde saniyede en çok bir
// paket. Öntanımlı boşta kalma süresiyle 30 s (kısa kipte 3 s) ölçülür.
void OnayBeklenirkenCanliTutma(benchmark::State& st) {
  const auto pencere = olcum::kisa_kip() ? std::chrono::seconds(3) : std::chrono::seconds(30);
  for (auto _ : st) {
    KabulOrtami o;
    if (!o.hazir) {
      st.SkipWithError("uçlar kurulamadı");
      return;
    }
    o.sunucu->sureler.onay = pencere + std::chrono::seconds(60);
    o.sunucu->baglam.kancalar.onay_kancasi = [](std::string, std::uint32_t) -> Gorev<std::optional<bool>> {
      asio::steady_timer t(co_await asio::this_coro::executor);
      t.expires_after(std::chrono::hours(1));
      (void)co_await t.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
      co_return std::nullopt;
    };
    std::atomic<bool> soruldu{false};
    Baglanti baglanti;
    asio::io_context io;
    asio::co_spawn(
        io,
        [&]() -> Gorev<void> {
          auto b = co_await o.istemci.baglan(o.hedef());
          if (!b) co_return;
          baglanti = *b;
          auto ob = quic_oturum_baglantisi(*b);
          ElSikismaGirdisi g;
          g.sifre = "abc234";
          g.anahtar = AnahtarCifti::uret();
          g.ad = "olcum";
          g.numara = 987654321;
          g.onay_bildirimi = [&](const OturumMesaji::OnayBekleniyor&) { soruldu = true; };
          (void)co_await goruntuleyici_el_sikismasi(*ob, std::move(g));
        },
        asio::detached);
    std::thread izleyici([&] { io.run(); });
    const auto son = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!soruldu && std::chrono::steady_clock::now() < son) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!soruldu) {
      o.istemci.kapat();
      izleyici.join();
      st.SkipWithError("onay sorusu gelmedi");
      return;
    }
    // Soru gidip el sıkışmanın son paketleri onaylansın diye kısa bir ara; ölçüm ondan sonra.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto i0 = baglanti.istatistik();
    const auto u0 = surecin_uyanislari();
    std::this_thread::sleep_for(pencere);
    const auto i1 = baglanti.istatistik();
    const auto u1 = surecin_uyanislari();
    const bool acik = !baglanti.kapanma_nedeni().has_value();
    o.istemci.kapat();
    izleyici.join();
    if (!acik) {
      st.SkipWithError("bağlantı bekleme sırasında koptu");
      return;
    }
    const double sn = std::chrono::duration<double>(pencere).count();
    st.counters["giden_paket/sn"] = static_cast<double>(i1.gonderilen_paket - i0.gonderilen_paket) / sn;
    st.counters["gelen_paket/sn"] = static_cast<double>(i1.alinan_paket - i0.alinan_paket) / sn;
    st.counters["giden_B/sn"] = static_cast<double>(i1.gonderilen_bayt - i0.gonderilen_bayt) / sn;
    st.counters["gelen_B/sn"] = static_cast<double>(i1.alinan_bayt - i0.alinan_bayt) / sn;
    st.counters["uyanis/sn"] = static_cast<double>(u1 - u0) / sn;
  }
}
BENCHMARK(OnayBeklenirkenCanliTutma)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace kestrova

KESTROVA_OLCUM_ANA()
