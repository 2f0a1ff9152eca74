// Dosya aktarımı, geri döngüde gerçek QUIC üzerinde: büyük tek dosya ve çok sayıda küçük dosya
// (MB/sn, iki oturum yanının iş parçacığı işlemci süresi), kaldığı yerden sürmenin yeniden özet
// maliyeti, aktarım sürerken denetim iletisinin gidiş-dönüşü; toplu SHA-256 (GnuTLS/Nettle ve
// libsodium) ve karşılaştırma için aynı koşuda scp (aes128-gcm).
//
// KESTROVA_OLCUM_KISA=1: 32 MiB ve 200 × 100 KiB; yoksa 1 GiB ve 10 000 × 100 KiB (toplam 1000
// MiB: küçük dosyaların süresi büyük dosyanınkinin en çok 1,5 katı olmalı). KESTROVA_AKTARIM_MIB:
// büyük dosyanın boyu, KESTROVA_AKTARIM_KUCUK: küçük dosya sayısı, KESTROVA_AKTARIM_SCP=0: scp'siz
// (inceleme için).
// Karşılaştırma için scp: makinede 127.0.0.1'e anahtarsız giriş yoksa ölçüm kendi sshd'sini
// (openssh-server, `betikler/kur.sh --olcum`) geçici anahtarlarla başlatır. scp'nin süresine ssh
// bağlantı kurulumu dahildir (bizimkine QUIC el sıkışması dahil değildir): kurulum çıkarılmış hız
// da yazılır.
//
// Önceki ölçümler (8 çekirdekli, başka derlemelerle yüklü bir sanal makine; koşudan koşuya iki kata
// dek oynar): geri döngüde ~1450 baytlık paketlerle 1 GiB 258-407 MB/sn, 10 000 × 100 KiB 123
// MB/sn. Aynı bilgisayardaki karşıya paketler yolun MTU'suna göre büyüdükten (en çok 32 KiB),
// dosya parçaları akışa kopyalanmadan verildikten ve küçük dosyalar tek yazmada gittikten sonra
// (üç koşu, yük 5-10): 1 GiB 253-401 MB/sn, 10 000 × 100 KiB 114-244 MB/sn (oran 1,65-2,60);
// aynı koşularda scp aes128-gcm 1 GiB 173-328 MB/sn (kurulum dahil; kurulum hariç 290-576),
// klasörle 34-88 MB/sn. Aşamalar aynı yazma durumundan başladıktan (her birinden önce diske
// boşaltma), alan teklifleri toplu değerlendirdikten ve küçük dosyayı tek havuz işinde yazdıktan
// sonra (üç koşu, yük 2-5): 1 GiB 459-631 MB/sn, 10 000 × 100 KiB 308-404 MB/sn (oran 1,24-1,80);
// aynı koşularda scp aes128-gcm 1 GiB 281-319 MB/sn (kurulum hariç 379-473), klasörle 68-83 MB/sn.
// Ham QUIC akışının tavanı için tasima_olcum.
#include <gnutls/crypto.h>
#include <sodium.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <optional>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>

#include "bench/ortak/olcum.hpp"
#include "cekirdek/oturum/aktarim.hpp"

namespace kestrova {
namespace {

using Saat = std::chrono::steady_clock;

double saniye(Saat::duration d) { return std::chrono::duration<double>(d).count(); }

// Her ölçülen aşama aynı yazma durumundan başlar: önceki aşamaların (ve kaynak dosyaların
// üretiminin) kirli sayfaları diske boşaltılır. Yoksa sonraki aşama, çekirdeğin kirli sayfa
// sınırına yaklaşıldığında yazarları yavaşlatmasını öncekilerin yerine öder (koşudan koşuya iki
// kata dek oynar).
void diske_bosalt() { ::sync(); }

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

double is_parcacigi_cpu(std::thread& t) {
  clockid_t saat;
  if (pthread_getcpuclockid(t.native_handle(), &saat) != 0) return 0;
  timespec ts{};
  if (clock_gettime(saat, &ts) != 0) return 0;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Sıkıştırılamayan içerik: libsodium'un belirlenimci ChaCha20 akışı (Mersenne Twister'dan
// çok daha hızlı; 1 GiB'lık dosyanın üretimi ölçümü uzatmasın).
void dosya_yaz(const fs::path& p, std::uint64_t boy, unsigned tohum) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  std::array<unsigned char, randombytes_SEEDBYTES> cekirdek{};
  std::memcpy(cekirdek.data(), &tohum, sizeof tohum);
  std::vector<unsigned char> tampon(static_cast<std::size_t>(std::min<std::uint64_t>(boy, 1 << 20)));
  std::uint64_t sayac = 0;
  while (boy > 0) {
    std::memcpy(cekirdek.data() + sizeof tohum, &sayac, sizeof sayac);
    ++sayac;
    randombytes_buf_deterministic(tampon.data(), tampon.size(), cekirdek.data());
    const std::uint64_t n = std::min<std::uint64_t>(boy, tampon.size());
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

// Programdaki gibi: her akışın tür baytı kendi görevinde okunur (kabul döngüsü onu beklemez).
Gorev<void> akisi_ayir(AlmaAkisi a, std::shared_ptr<AktarimDurumu> d) {
  std::array<std::uint8_t, 1> tur{};
  auto n = co_await a.oku(tur);
  if (!n || *n == 0) co_return;
  if (tur[0] == 2) dosya_alimini_baslat(std::move(a), d);
}

Gorev<void> akislari_kabul_et(Baglanti b, std::shared_ptr<AktarimDurumu> d) {
  while (true) {
    auto akislar = co_await b.tek_yonlu_hepsini_kabul_et();
    if (!akislar) co_return;
    for (AlmaAkisi& a : *akislar) asio::co_spawn(d->ex, akisi_ayir(std::move(a), d), asio::detached);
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

  // İki yanın dört iş parçacığının işlemci süreleri (saniye): gönderen (görüntüleyici) oturumu ve
  // QUIC ucu, alan (host) oturumu ve QUIC ucu.
  // İş parçacıklarının işlemci süreleri (saniye): gönderen (görüntüleyici) oturumu ve QUIC ucu,
  // alan (host) oturumu ve QUIC ucu; dosya okuma, yazma ve SHA-256 iki tarafın ortak bloklu
  // havuzunda çalışır (süreç toplamından diğerleri ve ana iş parçacığı çıkarılarak).
  struct Islemci {
    double gon_oturum = 0, gon_quic = 0, al_oturum = 0, al_quic = 0, havuz = 0;
    Islemci operator-(const Islemci& o) const {
      return {gon_oturum - o.gon_oturum, gon_quic - o.gon_quic, al_oturum - o.al_oturum, al_quic - o.al_quic,
              havuz - o.havuz};
    }
    std::string metin() const {
      return fmt::format("gönderen oturum {:.2f} + QUIC {:.2f} sn, alan oturum {:.2f} + QUIC {:.2f} sn, dosya havuzu "
                         "(iki taraf, okuma/yazma/SHA-256) {:.2f} sn",
                         gon_oturum, gon_quic, al_oturum, al_quic, havuz);
    }
  };
  Islemci islemci() {
    auto s = [](std::chrono::nanoseconds n) { return std::chrono::duration<double>(n).count(); };
    Islemci i{is_parcacigi_cpu(izleyici.is), s(istemci_uc.islemci_suresi()), is_parcacigi_cpu(host.is),
              s(host_uc.islemci_suresi()), 0};
    i.havuz = surec_cpu() - is_parcacigi_cpu() - i.gon_oturum - i.gon_quic - i.al_oturum - i.al_quic;
    return i;
  }

  // Görüntüleyiciden hosta yükler, bitene dek bekler; süre.
  double yukle(const std::vector<std::string>& yollar, std::uint64_t beklenen_sonuc) {
    diske_bosalt();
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

// Karşılaştırma için scp'nin hedefi: makinede 127.0.0.1'e anahtarsız giriş yoksa (çoğu CI
// makinesinde sshd çalışmaz) ölçüm kendi sshd'sini başlatır: geçici klasörde kendi sunucu ve
// istemci anahtarı, kendi ayarı, boş bir geri döngü kapısı; yalnız bu ölçüm boyunca yaşar.
class OzelSshd {
 public:
  explicit OzelSshd(fs::path klasor) : klasor_(std::move(klasor)) {}
  ~OzelSshd() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int durum = 0;
      ::waitpid(pid_, &durum, 0);
    }
  }
  OzelSshd(const OzelSshd&) = delete;
  OzelSshd& operator=(const OzelSshd&) = delete;

  // Başarısızsa nedeni.
  std::optional<std::string> baslat() {
    const char* sshd = "/usr/sbin/sshd";
    if (::access(sshd, X_OK) != 0) return "sshd kurulu değil (openssh-server; betikler/kur.sh --olcum)";
    fs::create_directories(klasor_);
    const auto anahtar = [&](const char* ad) {
      const auto komut = fmt::format("ssh-keygen -q -t ed25519 -N '' -f '{}' >/dev/null 2>&1", (klasor_ / ad).string());
      return std::system(komut.c_str()) == 0;
    };
    if (!anahtar("sunucu_anahtari") || !anahtar("istemci_anahtari")) return "ssh-keygen çalışmadı";
    fs::copy_file(klasor_ / "istemci_anahtari.pub", klasor_ / "yetkili_anahtarlar", fs::copy_options::overwrite_existing);
    // sshd ayrıcalık ayırma klasörünü arar; paket kurulumu onu yalnız hizmet başlarken açar.
    std::error_code ec;
    if (::geteuid() == 0) fs::create_directories("/run/sshd", ec);
    kapi_ = bos_kapi();
    if (kapi_ == 0) return "boş kapı bulunamadı";
    {
      std::ofstream a(klasor_ / "sshd_config");
      a << "ListenAddress 127.0.0.1\n"
        << "HostKey " << (klasor_ / "sunucu_anahtari").string() << "\n"
        << "AuthorizedKeysFile " << (klasor_ / "yetkili_anahtarlar").string() << "\n"
        << "PidFile none\nStrictModes no\nUsePAM no\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
        << "PermitRootLogin prohibit-password\nSubsystem sftp internal-sftp\n";
    }
    const std::string kapi = std::to_string(kapi_);
    const std::string ayar = (klasor_ / "sshd_config").string();
    const std::string gunluk = (klasor_ / "sshd.log").string();
    pid_ = ::fork();
    if (pid_ < 0) return "fork başarısız";
    if (pid_ == 0) {
      ::execl(sshd, sshd, "-D", "-e", "-p", kapi.c_str(), "-f", ayar.c_str(), "-E", gunluk.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Dinlemeye geçmesini bekle (en çok 5 sn).
    for (int i = 0; i < 500; ++i) {
      int durum = 0;
      if (::waitpid(pid_, &durum, WNOHANG) == pid_) {
        pid_ = -1;
        return "sshd başlamadı (" + gunluk + ")";
      }
      if (dinliyor()) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "sshd dinlemeye geçmedi";
  }

  // Kerberos denemesi (Debian'ın ssh_config'i açar) karşılaştırmanın kurulumunu uzatmasın.
  std::string scp_secenekleri() const {
    return fmt::format("-P {} -i '{}' -o IdentitiesOnly=yes -o GSSAPIAuthentication=no", kapi_,
                       (klasor_ / "istemci_anahtari").string());
  }
  std::string ssh_secenekleri() const {
    return fmt::format("-p {} -i '{}' -o IdentitiesOnly=yes -o GSSAPIAuthentication=no", kapi_,
                       (klasor_ / "istemci_anahtari").string());
  }

 private:
  static std::uint16_t bos_kapi() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    std::uint16_t kapi = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
      kapi = ntohs(a.sin_port);
    ::close(s);
    return kapi;
  }
  bool dinliyor() const {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(kapi_);
    const bool tamam = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return tamam;
  }

  fs::path klasor_;
  pid_t pid_ = -1;
  std::uint16_t kapi_ = 0;
};

double cocuk_cpu() {
  rusage r{};
  getrusage(RUSAGE_CHILDREN, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Bir scp kopyası; başarısızsa nedeni yazar. `baglanti`: sshd'ye ulaşma seçenekleri (boş:
// makinenin kendi sshd'si, 22).
std::uint64_t toplam_bayt(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_directory(p, ec)) return fs::exists(p, ec) ? fs::file_size(p, ec) : 0;
  std::uint64_t t = 0;
  for (const auto& g : fs::recursive_directory_iterator(p, ec))
    if (g.is_regular_file(ec)) t += g.file_size(ec);
  return t;
}

// Bağlantının kurulup hemen kapanması (anahtar değişimi, kimlik doğrulama); süresi, olmazsa boş.
std::optional<double> ssh_kurulumu(const std::string& ssh_baglanti) {
  const std::string komut = fmt::format(
      "timeout 60 ssh -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null {} 127.0.0.1 true "
      ">/dev/null 2>&1",
      ssh_baglanti);
  const auto bas = Saat::now();
  if (std::system(komut.c_str()) != 0) return std::nullopt;
  return saniye(Saat::now() - bas);
}

// Bir scp kopyası. scp'nin süresine bağlantı kurulumu dahildir (bizim aktarım sürelerimize QUIC el
// sıkışması dahil değildir): karşılaştırma için kurulum çıkarılmış hız da yazılır.
void scp_olc(const fs::path& kaynak, std::uint64_t boy, const std::string& baglanti, const char* ek, double kurulum) {
  const fs::path hedef = kaynak.parent_path() / "scp-kopya";
  const bool klasor = fs::is_directory(kaynak);
  const std::string komut = fmt::format(
      "timeout 300 scp -q {} -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null {} {} '{}' "
      "127.0.0.1:'{}' >/dev/null 2>&1",
      klasor ? "-r" : "", baglanti, ek, kaynak.string(), hedef.string());
  diske_bosalt();
  const double c0 = cocuk_cpu();
  const auto bas = Saat::now();
  const int rc = std::system(komut.c_str());
  const double s = saniye(Saat::now() - bas);
  const double cpu = cocuk_cpu() - c0;
  const bool tam = toplam_bayt(hedef) == boy;
  std::error_code ec;
  fs::remove_all(hedef, ec);
  const std::string ne = klasor ? fmt::format("{} (klasör)", kaynak.filename().string()) : kaynak.filename().string();
  if (rc != 0 || !tam) {
    std::printf("scp %s %s: çalıştırılamadı\n", ek, ne.c_str());
    return;
  }
  const double mb = static_cast<double>(boy) / 1e6;
  // Gönderen yanın (scp ve ssh istemcisi) işlemcisi; sshd'ninki bu süreçte sayılmaz.
  // Kısa kopyada kurulumun oynaması kopyanın kendisinden büyüktür: çıkarılmış hız yazılmaz.
  const std::string haric =
      s > 2 * kurulum ? fmt::format("kurulum hariç {:.1f} MB/sn", mb / (s - kurulum)) : "kurulum hariç ölçülemedi";
  std::printf("scp %s %s: %.1f MB/sn, %.2f sn (%s); gönderen (scp+ssh) işlemcisi %.2f sn\n", ek[0] ? ek : "(öntanımlı)",
              ne.c_str(), mb / s, s, haric.c_str(), cpu);
}

void scp_karsilastir(const fs::path& kok, const fs::path& dosya, std::uint64_t boy, const fs::path& klasor,
                     std::uint64_t klasor_bayt) {
  // Önce makinenin kendi sshd'si (anahtarsız giriş açıksa), yoksa ölçümün kendi sshd'si.
  std::string baglanti, ssh_baglanti;
  std::optional<OzelSshd> ozel;
  std::optional<double> kurulum = ssh_kurulumu(ssh_baglanti);
  if (!kurulum) {
    ozel.emplace(kok / "sshd");
    if (auto neden = ozel->baslat()) {
      std::printf("scp: karşılaştırılamadı: %s\n", neden->c_str());
      return;
    }
    baglanti = ozel->scp_secenekleri();
    ssh_baglanti = ozel->ssh_secenekleri();
    (void)ssh_kurulumu(ssh_baglanti);  // ilk bağlantı ısınma
    kurulum = ssh_kurulumu(ssh_baglanti);
    if (!kurulum) {
      std::printf("scp: karşılaştırılamadı: kendi sshd'mize bağlanılamadı\n");
      return;
    }
  }
  std::printf("ssh bağlantı kurulumu: %.2f sn\n", *kurulum);
  scp_olc(dosya, boy, baglanti, "-c aes128-gcm@openssh.com", *kurulum);
  scp_olc(klasor, klasor_bayt, baglanti, "-c aes128-gcm@openssh.com", *kurulum);
}

}  // namespace
}  // namespace kestrova

int main() {
  using namespace kestrova;
  const bool kisa = olcum::kisa_kip();
  // KESTROVA_AKTARIM_MIB: büyük dosyanın boyu (MiB), inceleme için.
  const char* mib = std::getenv("KESTROVA_AKTARIM_MIB");
  const std::uint64_t buyuk = mib ? (std::strtoull(mib, nullptr, 10) << 20) : kisa ? (32ull << 20) : (1ull << 30);
  const char* kucuk_env = std::getenv("KESTROVA_AKTARIM_KUCUK");
  const int kucuk_sayi = kucuk_env ? std::atoi(kucuk_env) : kisa ? 200 : 10000;
  constexpr std::uint64_t KUCUK_BOY = 100 * 1024;
  char sablon[] = "/tmp/kestrova-aktarim-olcum-XXXXXX";
  const fs::path kok = ::mkdtemp(sablon);

  std::printf("SHA-256 (GnuTLS/Nettle): %.0f MB/sn\n", ozet_hizi(true, kisa ? (64u << 20) : (1u << 30)));
  std::printf("SHA-256 (libsodium):     %.0f MB/sn\n", ozet_hizi(false, kisa ? (64u << 20) : (1u << 30)));

  const fs::path buyuk_dosya = kok / "kaynak" / "buyuk.bin";
  dosya_yaz(buyuk_dosya, buyuk, 1);
  const fs::path kucukler = kok / "kaynak" / "kucukler";
  std::uint64_t kucuk_bayt = 0;
  for (int i = 0; i < kucuk_sayi; ++i) {
    dosya_yaz(kucukler / fmt::format("d{:03}", i / 100) / fmt::format("f{}.bin", i), KUCUK_BOY,
              static_cast<unsigned>(i) + 100);
    kucuk_bayt += KUCUK_BOY;
  }
  fs::create_directories(kok / "bos-klasor");

  double buyuk_sn = 0;
  {
    Oturum o(kok);
    auto i0 = o.islemci();
    const double s = o.yukle({buyuk_dosya.string()}, 1);
    auto i1 = o.islemci();
    buyuk_sn = s;
    std::printf("tek dosya %.0f MiB: %.1f MB/sn, %.2f sn; işlemci: %s\n", static_cast<double>(buyuk) / (1 << 20),
                static_cast<double>(buyuk) / 1e6 / s, s, (i1 - i0).metin().c_str());

    const double bos = o.denetim_gidis_donus(kok / "bos-klasor");
    // Aktarım sürerken denetim iletisi (girdi gibi) veri akışlarının önüne geçmeli.
    const fs::path ikinci = kok / "kaynak" / "ikinci.bin";
    dosya_yaz(ikinci, buyuk / 2, 2);
    asio::post(o.izleyici.io, [&] { yukleme_iste(o.izleyici.d, YuklemeIstegi{{ikinci.string()}, std::nullopt, false}); });
    while (o.host.d->ilerleme->alinan_bayt.load() < buyuk + buyuk / 16) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    double dolu = 0, en_cok = 0;
    for (int i = 0; i < 5; ++i) {
      const double r = o.denetim_gidis_donus(kok / "bos-klasor");
      dolu += r / 5;
      en_cok = std::max(en_cok, r);
    }
    const bool bitmeden = o.izleyici.sonuclar.load() < 2;
    while (o.izleyici.sonuclar.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::printf("denetim gidiş-dönüşü: boşta %.2f ms, aktarım sürerken ortalama %.2f ms, en çok %.2f ms%s\n", bos, dolu,
                en_cok, bitmeden ? "" : " (aktarım ölçüm bitmeden bitti)");

    // Alınan büyük dosyalar silinir (disk; kirli sayfaları da gider).
    std::error_code ec;
    for (const auto& g : fs::directory_iterator(kok / "host-alma", ec))
      if (g.path().filename() != ".parcalar") fs::remove_all(g.path(), ec);
    i0 = o.islemci();
    const double k = o.yukle({kucukler.string()}, 2 + static_cast<std::uint64_t>(kucuk_sayi));
    i1 = o.islemci();
    std::printf("%d × 100 KiB (%.1f MB): %.0f dosya/sn, %.1f MB/sn, %.2f sn; işlemci: %s\n", kucuk_sayi,
                static_cast<double>(kucuk_bayt) / 1e6, kucuk_sayi / k, static_cast<double>(kucuk_bayt) / 1e6 / k, k,
                (i1 - i0).metin().c_str());
    // Aynı bayt için süre oranı (küçük dosyaların toplamı büyük dosyadan farklıysa bayta göre).
    const double oran = (k / static_cast<double>(kucuk_bayt)) / (buyuk_sn / static_cast<double>(buyuk));
    std::printf("küçük dosyalar / tek dosya (bayt başına süre): %.2f (hedef ≤ 1.5)\n", oran);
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
    const auto i0 = o.islemci();
    const double s = o.yukle({buyuk_dosya.string()}, 1);
    const auto i1 = o.islemci();
    std::printf("yarısı hazırken sürme: %.2f sn (yarının yeniden özeti iki tarafta, kalan yarı aktarım); işlemci: %s\n",
                s, (i1 - i0).metin().c_str());
  }

  // KESTROVA_AKTARIM_SCP=0: scp karşılaştırması atlanır (inceleme için).
  const char* scp = std::getenv("KESTROVA_AKTARIM_SCP");
  if (!scp || std::strcmp(scp, "0") != 0) scp_karsilastir(kok, buyuk_dosya, buyuk, kucukler, kucuk_bayt);

  std::error_code ec;
  fs::remove_all(kok, ec);
  return 0;
}
