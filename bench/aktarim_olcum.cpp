// Dosya aktarımı, geri döngüde gerçek QUIC üzerinde: büyük tek dosya ve çok sayıda küçük dosya
// (MB/sn, iki oturum yanının iş parçacığı işlemci süresi), kaldığı yerden sürmenin yeniden özet
// maliyeti, aktarım sürerken denetim iletisinin gidiş-dönüşü; toplu SHA-256 (GnuTLS/Nettle ve
// libsodium) ve karşılaştırma için aynı koşuda scp.
//
// KESTROVA_OLCUM_KISA=1: 32 MiB ve 200 küçük dosya; yoksa 1 GiB ve 10 000 küçük dosya.
#include <gnutls/crypto.h>
#include <sodium.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "cekirdek/aktarim.hpp"
#include "ortak/olcum.hpp"

namespace kestrova {
namespace {

using Saat = std::chrono::steady_clock;

double saniye(Saat::duration d) { return std::chrono::duration<double>(d).count(); }

double is_parcacigi_cpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double surec_cpu() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

void dosya_yaz(const fs::path& p, std::uint64_t boy, unsigned tohum) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  std::mt19937_64 r(tohum);
  std::vector<std::uint64_t> tampon(1 << 17);
  while (boy > 0) {
    for (auto& x : tampon) x = r();
    const std::uint64_t n = std::min<std::uint64_t>(boy, tampon.size() * 8);
    f.write(reinterpret_cast<const char*>(tampon.data()), static_cast<std::streamsize>(n));
    boy -= n;
  }
}

Gorev<Sonuc<OturumMesaji>> ileti_al(OkumaYarisi& akis) {
  std::array<std::uint8_t, 4> uz{};
  std::size_t okunan = 0;
  while (okunan < 4) {
    auto n = co_await akis.oku(std::span(uz).subspan(okunan));
    if (!n || *n == 0) co_return basarisiz(Hata("son"));
    okunan += *n;
  }
  const std::uint32_t L = (std::uint32_t{uz[0]} << 24) | (std::uint32_t{uz[1]} << 16) | (std::uint32_t{uz[2]} << 8) | uz[3];
  if (L > 1048576) co_return basarisiz(Hata("büyük"));
  Baytlar govde(L);
  okunan = 0;
  while (okunan < L) {
    auto n = co_await akis.oku(std::span(govde).subspan(okunan));
    if (!n || *n == 0) co_return basarisiz(Hata("son"));
    okunan += *n;
  }
  auto m = ikili_coz<OturumMesaji>(govde);
  if (!m.tamam()) co_return basarisiz(Hata("çözülemedi"));
  co_return std::move(m).deger();
}

// Bir oturum yanı kendi io_context'inde, kendi iş parçacığında.
struct Yan {
  asio::io_context io;
  std::shared_ptr<AktarimDurumu> d;
  std::atomic<std::uint64_t> sonuclar{0};
  std::atomic<std::uint64_t> klasor_yanitlari{0};
  std::atomic<double> cpu{0};
  std::thread is;

  void baslat() {
    is = std::thread([this] {
      auto is_ = asio::make_work_guard(io);
      const double once = is_parcacigi_cpu();
      io.run();
      cpu = is_parcacigi_cpu() - once;
    });
  }
};

Gorev<void> denetim_oku(AlmaAkisi akis, Yan* y) {
  while (true) {
    auto m = co_await ileti_al(akis);
    if (!m) co_return;
    if (m->al<OturumMesaji::DosyaSonucu>()) ++y->sonuclar;
    if (m->al<OturumMesaji::KlasorListesi>()) ++y->klasor_yanitlari;
    if (y->d->taraf == AktarimTarafi::Host) {
      (void)co_await host_aktarim_mesaji(y->d, std::move(*m));
    } else {
      (void)co_await goruntuleyici_aktarim_mesaji(y->d, std::move(*m));
    }
  }
}

Gorev<void> akislari_kabul_et(Baglanti b, std::shared_ptr<AktarimDurumu> d) {
  while (true) {
    auto a = co_await b.tek_yonlu_kabul_et();
    if (!a) co_return;
    std::array<std::uint8_t, 1> tur{};
    auto n = co_await a->oku(tur);
    if (!n || *n == 0) continue;
    if (tur[0] == 2) dosya_alimini_baslat(std::move(*a), d);
  }
}

template <class F>
auto bekle_sonuc(asio::io_context& io, F f) {
  using T = typename decltype(f())::value_type;
  std::promise<T> p;
  auto fut = p.get_future();
  asio::co_spawn(io, f(), [&p](std::exception_ptr e, T t) {
    if (e) {
      p.set_exception(e);
    } else {
      p.set_value(std::move(t));
    }
  });
  return fut.get();
}

struct Oturum {
  Uc host_uc, istemci_uc;
  Baglanti hb, ib;
  Yan host, izleyici;
  fs::path kok;

  explicit Oturum(fs::path k) : kok(std::move(k)) {
    host_uc = *host_ucu_kur(SoketAdresi(asio::ip::make_address("127.0.0.1"), 0));
    istemci_uc = *istemci_ucu_kur(OTURUM_ETIKETI);
    host.baslat();
    izleyici.baslat();
    const auto hedef = SoketAdresi(asio::ip::make_address("127.0.0.1"), host_uc.yerel_adres().port());
    std::thread kabul([&] {
      bekle_sonuc(host.io, [&]() -> Gorev<int> {
        auto b = co_await host_uc.kabul_et();
        hb = *b;
        co_return 0;
      });
    });
    bekle_sonuc(izleyici.io, [&]() -> Gorev<int> {
      auto b = co_await istemci_uc.baglan(hedef);
      ib = *b;
      co_return 0;
    });
    kabul.join();
    auto ia = bekle_sonuc(izleyici.io, [&]() -> Gorev<std::optional<CiftYonluAkis>> {
      auto a = co_await ib.cift_yonlu_ac();
      if (!a) co_return std::nullopt;
      co_return *a;
    });
    kur(izleyici, ib, *ia, AktarimTarafi::Goruntuleyici);
    bekle_sonuc(izleyici.io, [&]() -> Gorev<int> {
      OturumMesaji ilk = OturumMesaji::KareAlindi{0};
      (void)co_await izleyici.d->yazici(ilk);
      co_return 0;
    });
    auto ha = bekle_sonuc(host.io, [&]() -> Gorev<std::optional<CiftYonluAkis>> {
      auto a = co_await hb.cift_yonlu_kabul_et();
      if (!a) co_return std::nullopt;
      co_return *a;
    });
    kur(host, hb, *ha, AktarimTarafi::Host);
  }

  void kur(Yan& y, Baglanti b, CiftYonluAkis akis, AktarimTarafi taraf) {
    AktarimKurulumu k;
    k.ex = y.io.get_executor();
    k.baglanti = b;
    k.yazici = kilitli_yazici(k.ex, std::make_shared<GondermeAkisi>(akis.gonderme));
    k.taraf = taraf;
    k.alma_klasoru = kok / (taraf == AktarimTarafi::Host ? "host-alma" : "izleyici-alma");
    k.calistirici = dogrudan_calistirici();
    k.satir_yazici = [](const std::string& s) { std::fprintf(stderr, "%s\n", s.c_str()); };
    y.d = aktarim_durumu_kur(std::move(k));
    asio::co_spawn(y.io, denetim_oku(akis.alma, &y), asio::detached);
    asio::co_spawn(y.io, akislari_kabul_et(b, y.d), asio::detached);
  }

  ~Oturum() {
    hb.kapat(0, "bitti");
    ib.kapat(0, "bitti");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    asio::post(host.io, [this] { host.d.reset(); });
    asio::post(izleyici.io, [this] { izleyici.d.reset(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    host.io.stop();
    izleyici.io.stop();
    host.is.join();
    izleyici.is.join();
    istemci_uc.kapat();
    host_uc.kapat();
  }

  // Görüntüleyiciden hosta yükler, bitene dek bekler; süre.
  double yukle(const std::vector<std::string>& yollar, std::uint64_t beklenen_sonuc) {
    const auto bas = Saat::now();
    asio::post(izleyici.io, [this, yollar] { yukleme_iste(izleyici.d, YuklemeIstegi{yollar, std::nullopt, false}); });
    while (izleyici.sonuclar.load() < beklenen_sonuc) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return saniye(Saat::now() - bas);
  }

  // Denetim akışında bir istek-yanıt gidiş-dönüşü (boş bir klasörün listesi), milisaniye.
  double denetim_gidis_donus(const fs::path& klasor) {
    const auto once = izleyici.klasor_yanitlari.load();
    const auto bas = Saat::now();
    asio::post(izleyici.io, [this, klasor] {
      auto d = izleyici.d;
      auto g = [](std::shared_ptr<AktarimDurumu> d, std::string yol) -> Gorev<void> {
        OturumMesaji m = OturumMesaji::KlasorIste{yol};
        (void)co_await d->yazici(m);
      };
      asio::co_spawn(izleyici.io, g(d, klasor.string()), asio::detached);
    });
    while (izleyici.klasor_yanitlari.load() == once) std::this_thread::yield();
    return saniye(Saat::now() - bas) * 1000;
  }
};

double ozet_hizi(bool gnutls, std::size_t boy) {
  std::vector<std::uint8_t> v(1 << 20, 0x5a);
  std::array<std::uint8_t, 32> o{};
  const auto bas = Saat::now();
  if (gnutls) {
    gnutls_hash_hd_t h;
    gnutls_hash_init(&h, GNUTLS_DIG_SHA256);
    for (std::size_t i = 0; i < boy; i += v.size()) gnutls_hash(h, v.data(), v.size());
    gnutls_hash_deinit(h, o.data());
  } else {
    crypto_hash_sha256_state s;
    crypto_hash_sha256_init(&s);
    for (std::size_t i = 0; i < boy; i += v.size()) crypto_hash_sha256_update(&s, v.data(), v.size());
    crypto_hash_sha256_final(&s, o.data());
  }
  return static_cast<double>(boy) / 1e6 / saniye(Saat::now() - bas);
}

void scp_olc(const fs::path& dosya, std::uint64_t boy, const char* ek) {
  const fs::path hedef = dosya.parent_path() / "scp-kopya";
  const std::string komut = fmt::format(
      "timeout 120 scp -q -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null {} '{}' "
      "127.0.0.1:'{}' >/dev/null 2>&1",
      ek, dosya.string(), hedef.string());
  const auto bas = Saat::now();
  const int rc = std::system(komut.c_str());
  const double s = saniye(Saat::now() - bas);
  if (rc != 0) {
    std::printf("scp %s: çalıştırılamadı (127.0.0.1'de ssh yok ya da anahtarsız giriş kapalı)\n", ek);
    return;
  }
  std::printf("scp %s: %.1f MB/sn\n", ek, static_cast<double>(boy) / 1e6 / s);
  std::error_code ec;
  fs::remove(hedef, ec);
}

}  // namespace
}  // namespace kestrova

int main() {
  using namespace kestrova;
  const bool kisa = olcum::kisa_kip();
  const std::uint64_t buyuk = kisa ? (32ull << 20) : (1ull << 30);
  const int kucuk_sayi = kisa ? 200 : 10000;
  char sablon[] = "/tmp/kestrova-aktarim-olcum-XXXXXX";
  const fs::path kok = ::mkdtemp(sablon);

  std::printf("SHA-256 (GnuTLS/Nettle): %.0f MB/sn\n", ozet_hizi(true, kisa ? (64u << 20) : (1u << 30)));
  std::printf("SHA-256 (libsodium):     %.0f MB/sn\n", ozet_hizi(false, kisa ? (64u << 20) : (1u << 30)));

  const fs::path buyuk_dosya = kok / "kaynak" / "buyuk.bin";
  dosya_yaz(buyuk_dosya, buyuk, 1);
  for (int i = 0; i < kucuk_sayi; ++i)
    dosya_yaz(kok / "kaynak" / "kucukler" / fmt::format("d{:03}", i / 100) / fmt::format("f{}.bin", i), 1000 + i % 3000, 
              static_cast<unsigned>(i));
  fs::create_directories(kok / "bos-klasor");

  {
    Oturum o(kok);
    const double cpu0 = surec_cpu();
    const double s = o.yukle({buyuk_dosya.string()}, 1);
    const double cpu = surec_cpu() - cpu0;
    std::printf("tek dosya %.0f MiB: %.1f MB/sn, %.2f sn; süreç işlemcisi %.2f sn\n", static_cast<double>(buyuk) / (1 << 20),
                static_cast<double>(buyuk) / 1e6 / s, s, cpu);

    const double bos = o.denetim_gidis_donus(kok / "bos-klasor");
    // Aktarım sürerken denetim iletisi (girdi gibi) veri akışlarının önüne geçmeli.
    const fs::path ikinci = kok / "kaynak" / "ikinci.bin";
    dosya_yaz(ikinci, buyuk / 2, 2);
    asio::post(o.izleyici.io, [&] { yukleme_iste(o.izleyici.d, YuklemeIstegi{{ikinci.string()}, std::nullopt, false}); });
    while (o.host.d->ilerleme->alinan_bayt.load() < buyuk + buyuk / 16) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    double dolu = 0;
    for (int i = 0; i < 5; ++i) dolu += o.denetim_gidis_donus(kok / "bos-klasor") / 5;
    while (o.izleyici.sonuclar.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::printf("denetim gidiş-dönüşü: boşta %.2f ms, aktarım sürerken %.2f ms\n", bos, dolu);

    const double c0 = surec_cpu();
    const double k = o.yukle({(kok / "kaynak" / "kucukler").string()}, 2 + static_cast<std::uint64_t>(kucuk_sayi));
    std::printf("%d küçük dosya: %.0f dosya/sn, %.2f sn; süreç işlemcisi %.2f sn\n", kucuk_sayi, kucuk_sayi / k, k,
                surec_cpu() - c0);
  }

  // Kaldığı yerden sürme: yarım dosya büyük dosyanın yarısı; iki taraf da o yarıyı yeniden özetler.
  {
    DosyaTeklifi t;
    t.ad = "buyuk.bin";
    t.boyut = buyuk;
    t.zaman = unix_saniyesi(fs::last_write_time(buyuk_dosya));
    const fs::path yarim = kok / "host-alma" / ".parcalar" / yarim_dosya_adi(t);
    fs::create_directories(yarim.parent_path());
    fs::copy_file(buyuk_dosya, yarim, fs::copy_options::overwrite_existing);
    fs::resize_file(yarim, buyuk / 2);
    Oturum o(kok);
    const double s = o.yukle({buyuk_dosya.string()}, 1);
    std::printf("yarısı hazırken sürme: %.2f sn (yarının yeniden özeti iki tarafta, kalan yarı aktarım)\n", s);
  }

  scp_olc(buyuk_dosya, buyuk, "");
  scp_olc(buyuk_dosya, buyuk, "-c aes128-gcm@openssh.com");

  std::error_code ec;
  fs::remove_all(kok, ec);
  return 0;
}
