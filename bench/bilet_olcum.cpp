// Bilet denetimi ve uzak hesap bağı akışı.
//
// - BM_BiletDogrula: hostun el sıkışmasının beklediği `bilet_dogrula` (kanonik base64, katı Ed25519,
//   belgenin okunması, zamanlar, tür ve pencere kuralları), kişisel ve paylaşılmış bir biletle; hedef
//   200 µs'nin altı. Aynı koşuda karşılaştırma: aynı belge üzerinde çıplak Ed25519 doğrulaması
//   (BM_Ed25519Dogrula) ve belgenin yalnız okunması (BM_BiletOku).
// - BM_UzakBagAkisi: `uzak_bag_baslat` uçtan uca geri döngüde: hesap sunucusuna iki HTTPS çağrısı,
//   bu süreçteki gerçek oturum sunucusuyla kalıcı şifreli el sıkışma (SPAKE2), imza, bağın yazılması
//   ve oturumun bitirilmesi (sondaki 300 ms'lik bekleme dahil). Karşılaştırma: aynı sunucuya tek bir
//   HTTPS çağrısı (BM_HesapCagrisi).
//
// Sınama hesap sunucusuna güven dosyasıyla güvenildiğinden (yalnız kök hesabında geçerli) akış
// ölçümleri kök olmayan bir hesapta atlanır.
//
// Ölçülenler (8 çekirdekli, başka derlemelerle yüklü bir sanal makine, yük ortalaması 13-15):
// BM_BiletDogrula 47-50 µs, aynı koşuda çıplak Ed25519 doğrulaması 47-50 µs ve belgenin okunması
// 0,8-0,9 µs: süre neredeyse tümüyle imza doğrulamasıdır. BM_UzakBagAkisi 460 ms (300 ms'si
// OturumuBitir'den sonraki bekleme), tek HTTPS çağrısı 3,5-9,5 ms.
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <fmt/core.h>
#include <sodium.h>

#include "bench/ortak/olcum.hpp"
#include "cekirdek/oturum/oturum.hpp"
#include "cekirdek/tel/calisma_sonu.hpp"
#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/hesap/api_istemcisi.hpp"
#include "kestrova/hesap/uzak_bag.hpp"
#include "kestrova/host/host_kancalari.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"
#include "kestrova/kayitlar/koruma.hpp"
#include "tests/sunucular/hesap_bag_yollari.hpp"
#include "tests/sunucular/hesap_sunucusu.hpp"

namespace kestrova {
namespace {

constexpr std::uint32_t NUMARA = 123456789;
constexpr std::int64_t SIMDI = 1740816900;  // 2025-03-01T08:15:00Z

struct BiletOrnegi {
  std::array<std::uint8_t, 32> acik{}, bakan{};
  std::string belge, imza;
};

const BiletOrnegi& ornek() {
  static const BiletOrnegi o = [] {
    BiletOrnegi b;
    std::array<std::uint8_t, 64> gizli{};
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(b.acik.data(), gizli.data());
    randombytes_buf(b.bakan.data(), b.bakan.size());
    b.belge = fmt::format(
        R"({{"tur":"kisisel2","firmaId":"firma-1","firma":"Örnek Firma","kullanici":{{"ad":"Ayşe Yılmaz","eposta":"ayse@ornek.com"}},)"
        R"("bakan":"{}","hedef":{},"verildi":"2025-03-01T08:14:00Z","gecerli":"2025-03-01T08:24:00Z",)"
        R"("paylasimId":"pay-2f1c","paylasan":"Veli Kaya","izin":"tam","sor":false,"hedefAcik":"{}"}})",
        onaltilik_yaz(b.bakan), NUMARA, std::string(64, 'c'));
    std::array<std::uint8_t, 64> imza{};
    crypto_sign_detached(imza.data(), nullptr, reinterpret_cast<const unsigned char*>(b.belge.data()), b.belge.size(),
                         gizli.data());
    b.imza = base64_yaz(imza);
    return b;
  }();
  return o;
}

void BM_BiletDogrula(benchmark::State& st) {
  const BiletOrnegi& o = ornek();
  const BiletTuru tur = BiletKisisel{"firma-1", std::string(64, 'c')};
  for (auto _ : st) {
    auto r = bilet_dogrula(o.belge, o.imza, o.acik, o.bakan, tur, NUMARA, SIMDI);
    if (!r) st.SkipWithError("bilet reddedildi");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_BiletDogrula)->Unit(benchmark::kMicrosecond);

void BM_Ed25519Dogrula(benchmark::State& st) {
  const BiletOrnegi& o = ornek();
  const auto imza = *base64_oku(o.imza);
  for (auto _ : st) {
    int r = crypto_sign_verify_detached(imza.data(), reinterpret_cast<const unsigned char*>(o.belge.data()),
                                        o.belge.size(), o.acik.data());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Ed25519Dogrula)->Unit(benchmark::kMicrosecond);

void BM_BiletOku(benchmark::State& st) {
  const BiletOrnegi& o = ornek();
  for (auto _ : st) {
    auto b = bilet_json_oku(o.belge);
    benchmark::DoNotOptimize(b);
  }
}
BENCHMARK(BM_BiletOku)->Unit(benchmark::kMicrosecond);

// ---- Uzak bağ akışı ----

constexpr std::string_view KALICI = "olcum-kalici-sifre";

// Kendi klasörleri, sınama hesap sunucusu (bağ yolları ile) ve bu süreçte bir oturum sunucusu.
struct AkisOrtami {
  AkisOrtami() {
    char sablon[] = "/tmp/kestrova-bilet-olcum-XXXXXX";
    if (!::mkdtemp(sablon)) std::abort();
    kok = sablon;
    for (const char* alt : {"veri", "ortak", "ev", "gecici", "sunucu"}) std::filesystem::create_directories(kok / alt);
    ::setenv("LOCALAPPDATA", (kok / "veri").c_str(), 1);
    ::setenv("KESTROVA_ORTAK", (kok / "ortak").c_str(), 1);
    ::setenv("HOME", (kok / "ev").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (kok / "gecici").c_str(), 1);
    ::setenv("KESTROVA_YEREL_YOK", "1", 1);
    ::unsetenv("https_proxy");
    ::unsetenv("HTTPS_PROXY");
    sunucu = std::make_unique<test::HesapSunucusu>(kok / "sunucu");
    yollar = std::make_unique<test::BagYollari>(*sunucu);
    ::setenv("KESTROVA_API", sunucu->taban().c_str(), 1);
    test::guven_dosyasi_yaz(kok / "ortak", sunucu->ca_yolu());

    HostBaglami b;
    b.ad = "olcum-host";
    b.numara->store(NUMARA);
    b.anahtar = AnahtarCifti::uret();
    b.gecici_sifre->yaz("abc234");
    b.kalici_sifre->yaz(std::string(KALICI));
    const Bayt32 acik = b.anahtar.acik();
    b.kancalar.uzak_bag_kancasi = uzak_bag_kaydet(b.kalici_sifre, acik);
    host = host_durumu_kur(std::move(b), nullptr, nullptr);
    auto u = host_ucu_kur(SoketAdresi(asio::ip::address_v4::loopback(), 0));
    if (!u) std::abort();
    uc = *u;
    asio::co_spawn(io, baglantilari_kabul_et(host, uc), asio::detached);
    is = std::thread([this] { io.run(); });
  }
  ~AkisOrtami() {
    uc.kapat();
    // Kabul döngüsü uç kapanınca biter; io_context ondan önce durdurulmaz.
    std::vector<std::thread> isciler;
    isciler.push_back(std::move(is));
    (void)kalan_isleri_bekle(io, isciler, std::chrono::seconds(5));
    sunucu.reset();
    std::error_code ec;
    std::filesystem::remove_all(kok, ec);
  }

  std::filesystem::path kok;
  std::unique_ptr<test::HesapSunucusu> sunucu;
  std::unique_ptr<test::BagYollari> yollar;
  std::shared_ptr<OturumSunucusu> host;
  Uc uc;
  asio::io_context io;
  std::thread is;
};

AkisOrtami& akis_ortami() {
  static AkisOrtami o;
  return o;
}

const CihazKaydi KAYIT{"firma-1", std::string("olcum-cihaz-jetonu")};

void BM_UzakBagAkisi(benchmark::State& st) {
  if (::geteuid() != 0) return st.SkipWithError("güven dosyası yalnız kök hesabında geçerli");
  AkisOrtami& o = akis_ortami();
  UzakBagAyari ayar;
  ayar.hedef = "127.0.0.1:" + std::to_string(o.uc.yerel_adres().port());
  // Bağ yazıcısının satırı ölçümün çıktısına karışmasın.
  std::fflush(stderr);
  for (auto _ : st) {
    Bos r = uzak_bag_baslat(KAYIT, NUMARA, std::string(KALICI), "Ölçüm PC", ayar);
    if (!r) return st.SkipWithError(r.hata().mesaj.c_str());
  }
}
BENCHMARK(BM_UzakBagAkisi)->Unit(benchmark::kMillisecond)->Iterations(olcum::kisa_kip() ? 1 : 10);

void BM_HesapCagrisi(benchmark::State& st) {
  if (::geteuid() != 0) return st.SkipWithError("güven dosyası yalnız kök hesabında geçerli");
  (void)akis_ortami();
  const Basliklar b = {{"X-Kestrova-Cihaz", std::string(64, 'a')}, {"X-Kestrova-Jeton", "olcum"}};
  json::Deger govde = json::Deger::bos_nesne();
  govde.koy("numara", static_cast<std::uint64_t>(NUMARA));
  for (auto _ : st) {
    auto r = api_json_cagir("POST", "/kestrova/uzak-bagla/baslat", b, govde);
    if (!r) return st.SkipWithError(r.hata().mesaj.c_str());
  }
}
BENCHMARK(BM_HesapCagrisi)->Unit(benchmark::kMillisecond)->Iterations(olcum::kisa_kip() ? 1 : 20);

}  // namespace
}  // namespace kestrova

KESTROVA_OLCUM_ANA()
