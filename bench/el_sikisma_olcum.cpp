// El sıkışmanın parola kanıtı: hostun bir denemedeki iki SPAKE2 koşusu (iki başlangıç, iki bitiş)
// ve görüntüleyicinin en çok dört bitişi, ayrı ayrı; onay özetleri dahil. Ardından geri döngüde
// gerçek QUIC üzerinde bağlantıdan kabule geçen bütün süre.
#include <chrono>
#include <thread>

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


}  // namespace
}  // namespace kestrova

KESTROVA_OLCUM_ANA()
