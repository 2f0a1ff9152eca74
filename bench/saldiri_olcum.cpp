// Saldırı altında hakkı olan görüntüleyicinin bağlanma süresi, geri döngüde, gerçek süreçlerle.
// Host, hizmet kipindeki gerçek `kestrova host --hizmet --sentetik` sürecidir (kalıcı şifreli,
// yerel kanalı açık). Hakkı olan görüntüleyici 127.0.0.1'den kalıcı şifreyle iki yoldan bağlanır:
// her bağlanmada yeni bir `kestrova sina` süreci (süre: süreç başlatılmasından "Bağlandı:" satırına,
// sürecin açılışı dahil) ve bu süreçteki sürücü (QUIC bağlantısı ve görüntüleyicinin el sıkışması,
// hostun kabulüne dek; sürecin açılışı yok, oran saldırının payını daha açık gösterir).
// Aynı koşuda beş durum, her birinde iki yoldan N'er bağlanma:
//  - saldırı yok (ölçüt: bunun ortancası),
//  - her 2 s'de bir sessiz istemci (127.0.0.4): QUIC el sıkışmasını bitirir, sonra hiçbir şey göndermez
//    (bağlanmalar 600 ms arayla başlar: durum birkaç sessiz istemci sürer),
//  - yanlış şifreler (127.0.0.3): dakikada bir beş yanlış şifre, ilki ölçümden önce,
//  - Retry'ı izleyen sel: 64 adresten (127.0.1.1–64) toplam saniyede 150 yeni el sıkışma, hiçbiri bitmez,
//  - yerel kanala başka bir hesabın (nobody) bağlanıp kapatma döngüsü; bu sırada hakkı olan yerel
//    istemcinin (kök) kanala bağlanıp ilk durum satırını alması da sayılır.
// Saldırı döngüleri sınırlıdır (süre ve sayı) ve durumun sonunda kendiliğinden durur.
// Makinenin yerlerine dokunmamak için kökte çalıştırılır (build/surum/tests/kokte_calistir, test.sh böyle
// çalıştırır); host ve görüntüleyici bunun üstüne kendi geçici klasörlerini alır.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fmt/core.h>

#include "bench/ortak/olcum.hpp"
#include "bench/ortak/surecler.hpp"
#include "cekirdek/oturum/oturum.hpp"
#include "cekirdek/tasima/tasima.hpp"
#include "kestrova/boru/boru_platform.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using Saat = std::chrono::steady_clock;
using olcum::Surec;
using olcum::SurecTanimi;
namespace fs = std::filesystem;

constexpr const char* SIFRE = "olcum-sifresi-1";
constexpr std::uint32_t OTURUM = 7;  // hostun yerel kanalının oturumu
constexpr double SEL_HIZI = 150.0;   // bütün sel adreslerinden saniyede yeni el sıkışma
constexpr int SEL_ADRESI = 64;
constexpr auto BAGLANMA_SINIRI = 20s;

double ms(Saat::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string dosya_oku(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::size_t say(const std::string& metin, const std::string& aranan) {
  std::size_t n = 0;
  for (auto i = metin.find(aranan); i != std::string::npos; i = metin.find(aranan, i + aranan.size())) ++n;
  return n;
}

std::string son_satir(const std::string& metin) {
  auto s = metin;
  while (!s.empty() && s.back() == '\n') s.pop_back();
  const auto i = s.rfind('\n');
  return i == std::string::npos ? s : s.substr(i + 1);
}

SoketAdresi adres(const std::string& ip, std::uint16_t kapi = 0) {
  return SoketAdresi(asio::ip::make_address(ip), kapi);
}

// `sure` boyunca (durdurulmazsa) uyur; durdurulduysa false.
Gorev<bool> uyu(const std::atomic<bool>& dur, Saat::duration sure) {
  asio::steady_timer t(co_await asio::this_coro::executor);
  const auto son = Saat::now() + sure;
  while (!dur.load()) {
    const auto simdi = Saat::now();
    if (simdi >= son) co_return true;
    t.expires_after(std::min<Saat::duration>(son - simdi, 50ms));
    co_await t.async_wait(asio::use_awaitable);
  }
  co_return false;
}

// Bir saldırının kendi io_context'i, iş parçacığı ve uçları. `durdur` (türetilen sınıfın yok
// edicisi de onu çağırır: eşyordamlar onun üyelerini kullanır) döngüleri durdurur, uçları kapatır
// ve iş parçacığını bekler.
class Saldiri {
 public:
  explicit Saldiri(SoketAdresi hedef) : hedef_(hedef) {}
  virtual ~Saldiri() { durdur(); }
  void durdur() {
    dur_ = true;
    for (auto& u : uclar_)
      if (u) u.kapat();
    if (is_.joinable()) is_.join();
  }
  bool hazir() const { return hazir_; }

 protected:
  // Kaynağı `ip` olan bir istemci ucu; kurulamazsa boş.
  Uc uc_kur(const std::string& ip, UcSecenekleri s = {}) {
    asio::error_code hk;
    asio::ip::udp::socket soket(io_);
    soket.open(asio::ip::udp::v4(), hk);
    if (!hk) soket.bind(adres(ip), hk);
    if (hk) return {};
    auto u = ucu_sokete_kur(std::move(soket), false, std::move(s));
    if (!u) return {};
    uclar_.push_back(*u);
    return *u;
  }
  template <typename F>
  void baslat(F gorev) {
    asio::co_spawn(io_, std::move(gorev), asio::detached);
    is_ = std::thread([this] { io_.run(); });
    hazir_ = true;
  }
  SoketAdresi hedef_;
  asio::io_context io_;
  std::vector<Uc> uclar_;
  std::atomic<bool> dur_{false};

 private:
  std::thread is_;
  bool hazir_ = false;
};

// Her 2 s'de bir, QUIC el sıkışmasını bitirip hiçbir şey göndermeyen istemci.
class SessizIstemciler : public Saldiri {
 public:
  explicit SessizIstemciler(SoketAdresi hedef) : Saldiri(hedef) {
    uc_ = uc_kur("127.0.0.4");
    if (uc_) baslat(dongu());
  }
  ~SessizIstemciler() override { durdur(); }
  std::size_t kurulan() const { return kurulan_.load(); }
  std::size_t acilan() const { return acilan_.load(); }

 private:
  Gorev<void> tut() {
    ++acilan_;
    auto b = co_await uc_.baglan(hedef_);
    if (!b) co_return;
    ++kurulan_;
    // Bağlantı durum bitene dek tutulur (host kendi süresiyle keser); hiçbir şey gönderilmez.
    (void)co_await uyu(dur_, 60s);
    b->kapat(0, "");
  }
  Gorev<void> dongu() {
    for (int i = 0; i < 100 && !dur_; ++i) {
      asio::co_spawn(io_, tut(), asio::detached);
      if (!co_await uyu(dur_, 2s)) break;
    }
  }
  Uc uc_;
  std::atomic<std::size_t> kurulan_{0}, acilan_{0};
};

// Dakikada bir, art arda beş yanlış şifre (127.0.0.3'ten, her biri yeni bir bağlantı).
class YanlisSifreler : public Saldiri {
 public:
  explicit YanlisSifreler(SoketAdresi hedef) : Saldiri(hedef) {
    uc_ = uc_kur("127.0.0.3");
    if (uc_) baslat(dongu());
  }
  ~YanlisSifreler() override { durdur(); }
  std::size_t biten_tur() const { return tur_.load(); }
  std::size_t denenen() const { return denenen_.load(); }
  std::size_t yanlis_yaniti() const { return yanlis_.load(); }
  std::size_t kilit_yaniti() const { return kilit_.load(); }

 private:
  Gorev<void> dene() {
    ++denenen_;
    auto b = co_await baglantiyi_bekle(uc_, hedef_, 10s);
    if (b.zaman_asimi() || !*b) co_return;
    auto ob = quic_oturum_baglantisi(b->deger());
    ElSikismaGirdisi g;
    g.sifre = "yanlis-sifre-9";
    g.anahtar = AnahtarCifti::uret();
    g.ad = "saldirgan";
    g.numara = 111222333;
    auto s = co_await goruntuleyici_el_sikismasi(*ob, std::move(g));
    if (!s) {
      if (s.hata().mesaj.find("Şifre yanlış") != std::string::npos) ++yanlis_;
      if (s.hata().mesaj.find("Çok fazla hatalı deneme") != std::string::npos) ++kilit_;
    }
    ob->kapat(KAPANIS_BITTI, GEREKCE_BITTI);
  }
  Gorev<void> dongu() {
    for (int tur = 0; tur < 10 && !dur_; ++tur) {
      for (int i = 0; i < 5 && !dur_; ++i) co_await dene();
      ++tur_;
      if (!co_await uyu(dur_, 60s)) break;
    }
  }
  Uc uc_;
  std::atomic<std::size_t> tur_{0}, denenen_{0}, yanlis_{0}, kilit_{0};
};

// Retry'ı izleyen sel: SEL_ADRESI kaynaktan sırayla, toplam saniyede SEL_HIZI yeni bağlantı.
// Her uç sunucunun paketlerini (Retry dahil) işler, ama kendi el sıkışma ve 1-RTT paketlerini
// göndermez: hiçbir el sıkışma bitmez.
class RetryIzleyenSel : public Saldiri {
 public:
  RetryIzleyenSel(SoketAdresi hedef, Saat::duration en_cok) : Saldiri(hedef), en_cok_(en_cok) {
    for (int i = 1; i <= SEL_ADRESI; ++i) {
      UcSecenekleri s;
      s.paket_suzgeci = [](bool giden, std::span<const std::uint8_t> p) {
        if (!giden || p.empty()) return false;
        return (p[0] & 0x80) == 0 || (p[0] & 0xf0) == 0xe0;
      };
      auto u = uc_kur(fmt::format("127.0.1.{}", i), std::move(s));
      if (!u) return;
      sel_.push_back(u);
    }
    baslat(dongu());
  }
  ~RetryIzleyenSel() override { durdur(); }
  std::size_t gonderilen() const { return gonderilen_.load(); }

 private:
  static Gorev<void> dene(Uc u, SoketAdresi h) { (void)co_await u.baglan(h); }
  Gorev<void> dongu() {
    asio::steady_timer t(io_);
    const auto aralik =
        std::chrono::duration_cast<Saat::duration>(std::chrono::duration<double>(1.0 / SEL_HIZI));
    const auto bas = Saat::now();
    auto sonraki = bas;
    for (std::size_t i = 0; !dur_ && Saat::now() - bas < en_cok_; ++i) {
      asio::co_spawn(io_, dene(sel_[i % sel_.size()], hedef_), asio::detached);
      ++gonderilen_;
      sonraki += aralik;
      t.expires_at(sonraki);
      co_await t.async_wait(asio::use_awaitable);
    }
  }
  Saat::duration en_cok_;
  std::vector<Uc> sel_;
  std::atomic<std::size_t> gonderilen_{0};
};

// Başka bir hesabın (nobody) yerel kanala bağlanıp hemen kapatma döngüsü, iki iş parçacığında.
class KanalDongusu {
 public:
  explicit KanalDongusu(Saat::duration en_cok) {
    const auto son = Saat::now() + en_cok;
    for (int i = 0; i < 2; ++i)
      isler_.emplace_back([this, son] {
        // Yalnız bu iş parçacığı nobody olur (ham sistem çağrıları).
        if (syscall(SYS_setgroups, 0, nullptr) != 0 || syscall(SYS_setresgid, -1, 65534, -1) != 0 ||
            syscall(SYS_setresuid, -1, 65534, -1) != 0)
          return;
        for (int n = 0; n < 2'000'000 && !dur_ && Saat::now() < son; ++n) {
          ++denenen_;
          if (auto fd = platform::boruya_baglan(OTURUM, 1s)) {
            ++baglanan_;
            ::close(*fd);
          }
        }
      });
  }
  ~KanalDongusu() {
    dur_ = true;
    for (auto& t : isler_) t.join();
  }
  std::size_t denenen() const { return denenen_.load(); }
  std::size_t baglanan() const { return baglanan_.load(); }

 private:
  std::atomic<bool> dur_{false};
  std::atomic<std::size_t> denenen_{0}, baglanan_{0};
  std::vector<std::thread> isler_;
};

// Hakkı olan yerel istemcinin bir bağlanması: kanala bağlanır ve ilk durum satırını alır
// (`boruya_baglan` en çok 3 s, satır en çok 3 s). Sonuç: satıra dek geçen süre (ms) ya da hata.
std::variant<double, std::string> yerel_istemci_baglanir() {
  const auto t0 = Saat::now();
  auto fd = platform::boruya_baglan(OTURUM);
  if (!fd) return fmt::format("bağlanamadı ({:.0f} ms)", ms(Saat::now() - t0));
  std::optional<double> sure;
  std::string tampon;
  const auto son = Saat::now() + 3s;
  while (!sure && Saat::now() < son) {
    pollfd p{*fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char t[4096];
    const ssize_t n = ::read(*fd, t, sizeof t);
    if (n <= 0) break;
    tampon.append(t, static_cast<std::size_t>(n));
    if (tampon.find('\n') != std::string::npos) sure = ms(Saat::now() - t0);
  }
  ::close(*fd);
  if (sure) return *sure;
  return fmt::format("bağlandı, durum satırı gelmedi ({:.0f} ms)", ms(Saat::now() - t0));
}

double ortanca(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Bir sürücünün bir durumdaki bağlanmaları.
struct Olculen {
  std::vector<double> sureler;  // başarılı bağlanmalar, ms
  int deneme = 0;
  std::vector<std::string> hatalar;
  int mesgul = 0;  // yeniden denenen meşgul yanıtları
  void ekle(const std::variant<double, std::string>& r) {
    ++deneme;
    if (auto* s = std::get_if<double>(&r))
      sureler.push_back(*s);
    else
      hatalar.push_back(std::get<std::string>(r));
  }
};

struct Durum {
  std::string ad;
  Olculen sina;     // kestrova sina süreci
  Olculen surec_ici;  // bu süreçteki bağlanma sürücüsü
  std::string ek;   // saldırının kendi sayıları
  std::vector<double> yerel;  // hakkı olan yerel istemcinin ilk durum satırına dek süreleri, ms
  std::size_t yerel_basarisiz = 0;
};

class Olcum {
 public:
  Olcum() {
    char sablon[] = "/tmp/kestrova-saldiri-olcum-XXXXXX";
    kok_ = ::mkdtemp(sablon);
    // Başka bir hesap yerel kanala ulaşabilsin (kanal her hesaba açıktır, kimliğe sonra bakılır).
    ::chmod(kok_.c_str(), 0755);
    ::setenv("KESTROVA_BORU_KLASORU", (kok_ / "boru").c_str(), 1);
    ::setenv("KESTROVA_OTURUM", std::to_string(OTURUM).c_str(), 1);
    ::unsetenv("DISPLAY");
  }
  ~Olcum() {
    if (host_) host_->bitir(SIGTERM, 5s);
    host_.reset();
    std::error_code hk;
    fs::remove_all(kok_, hk);
  }

  std::optional<std::string> host_kur() {
    {
      SurecTanimi t;
      t.argv = {program_, "host", "--kalici-sifre-belirle", SIFRE};
      t.ortam = ortam("h");
      t.hata_dosyasi = (kok_ / "kalici.err").string();
      auto s = Surec::baslat(t);
      if (!s || !s->bitmesini_bekle(20s)) return "kalıcı şifre yazılamadı";
    }
    SurecTanimi t;
    t.argv = {program_, "host", "--hizmet", "--sentetik", "--sunucu-yok", "--port", "0"};
    t.ortam = ortam("h");
    t.cikti_dosyasi = (kok_ / "host.out").string();
    t.hata_dosyasi = (kok_ / "host.err").string();
    host_ = Surec::baslat(t);
    if (!host_) return "host başlatılamadı";
    gunluk_ = kok_ / "h" / "makine" / "Kestrova" / "hizmet" / "host.log";
    const auto son = Saat::now() + 30s;
    while (Saat::now() < son) {
      const std::string g = dosya_oku(gunluk_);
      if (g.find("Bağlantı bekleniyor") != std::string::npos) {
        const auto a = g.find("Adres");
        if (a == std::string::npos) return "host adresini yazmadı";
        const auto satir_sonu = g.find('\n', a);
        const std::string satir = g.substr(a, satir_sonu - a);
        kapi_ = static_cast<std::uint16_t>(std::atoi(satir.substr(satir.rfind(':') + 1).c_str()));
        return kapi_ ? std::nullopt : std::optional<std::string>("host kapısı okunamadı");
      }
      if (!host_->yasiyor()) return "host bitti: " + son_satir(dosya_oku(kok_ / "host.err"));
      std::this_thread::sleep_for(20ms);
    }
    return "host hazır olmadı";
  }

  SoketAdresi hedef() const { return adres("127.0.0.1", kapi_); }

  // Bir görüntüleyici bağlanması: süresi (ms) ya da hatası. Oturum bitince host yeri boşaltana
  // dek beklenir (süreye katılmaz).
  std::variant<double, std::string> baglan() {
    SurecTanimi t;
    t.argv = {program_, "sina", fmt::format("127.0.0.1:{}", kapi_), "--sifre", SIFRE, "--betik", "yetki", "--cikti",
              (kok_ / "v" / "sina.ppm").string()};
    t.ortam = ortam("v");
    t.cikti_borusu = true;
    t.hata_dosyasi = (kok_ / "sina.err").string();
    const std::size_t onceki = bitenler();
    const auto t0 = Saat::now();
    auto s = Surec::baslat(t);
    if (!s) return std::string("görüntüleyici başlatılamadı");
    const auto satir = s->satir_bekle("Bağlandı:", BAGLANMA_SINIRI);
    const double sure = ms(Saat::now() - t0);
    if (!s->bitmesini_bekle(10s)) s->bitir(SIGTERM, 2s);
    if (!satir) {
      std::string h = son_satir(dosya_oku(kok_ / "sina.err"));
      return h.empty() ? std::string("\"Bağlandı:\" gelmedi") : h;
    }
    bitti_bekle(onceki);
    return sure;
  }

  // Süreç içi sürücü: QUIC bağlantısı ve görüntüleyicinin el sıkışması (kalıcı şifreyle) hostun
  // kabulüne dek; sonra bağlantı kapatılır. Uç ve kimlik bütün ölçüm boyunca aynıdır.
  std::variant<double, std::string> surec_ici_baglan() {
    if (!istemci_) {
      auto u = istemci_ucu_kur(OTURUM_ETIKETI);
      if (!u) return std::string("istemci ucu kurulamadı");
      istemci_ = *u;
    }
    const std::size_t onceki = bitenler();
    std::variant<double, std::string> sonuc = std::string("bitmedi");
    asio::io_context io;
    asio::co_spawn(
        io,
        [&]() -> Gorev<void> {
          const auto t0 = Saat::now();
          auto b = co_await baglantiyi_bekle(istemci_, hedef(), BAGLANMA_SINIRI);
          if (b.zaman_asimi()) {
            sonuc = std::string("QUIC el sıkışması zaman aşımı");
            co_return;
          }
          if (!*b) {
            sonuc = "QUIC: " + (*b).hata().mesaj;
            co_return;
          }
          auto ob = quic_oturum_baglantisi(b->deger());
          ElSikismaGirdisi g;
          g.sifre = SIFRE;
          g.anahtar = anahtar_;
          g.ad = "olcum";
          g.numara = 987654321;
          auto e = co_await goruntuleyici_el_sikismasi(*ob, std::move(g));
          if (e)
            sonuc = ms(Saat::now() - t0);
          else
            sonuc = e.hata().mesaj;
          ob->kapat(KAPANIS_BITTI, GEREKCE_BITTI);
        },
        asio::detached);
    io.run();
    if (std::holds_alternative<double>(sonuc)) bitti_bekle(onceki);
    return sonuc;
  }

  // Yer boşken biten bir sessiz el sıkışması da "Bağlantı bitti" yazar (bekleme erken bitebilir):
  // meşgul yanıtı
  // alan bağlanma 250 ms sonra bir kez yeniden denenir; süresi iki denemeyi de kapsar ve meşgul
  // yanıtları tabloda sayılır. Yeniden denemede de meşgulse başarısızdır.
  template <typename F>
  static void dene(F baglanma, Olculen& o) {
    const auto t0 = Saat::now();
    auto r = baglanma();
    if (auto* h = std::get_if<std::string>(&r); h && h->find("başka biri bağlı") != std::string::npos) {
      ++o.mesgul;
      std::this_thread::sleep_for(250ms);
      r = baglanma();
      if (std::holds_alternative<double>(r)) r = ms(Saat::now() - t0);
    }
    o.ekle(r);
  }

  // `aralik`: bağlanmaların başlangıçları arasındaki en kısa süre (saldırı birkaç kez yinelensin).
  Durum olc(std::string ad, int n, bool yerel_kanal = false, Saat::duration aralik = {}) {
    Durum d;
    d.ad = std::move(ad);
    std::vector<double>& yerel = d.yerel;
    std::vector<std::string> yerel_hatalari;
    auto sonraki = Saat::now();
    for (int i = 0; i < n; ++i) {
      std::this_thread::sleep_until(sonraki);
      sonraki = Saat::now() + aralik;
      if (yerel_kanal) {
        auto r = yerel_istemci_baglanir();
        if (auto* s = std::get_if<double>(&r))
          yerel.push_back(*s);
        else
          yerel_hatalari.push_back(std::get<std::string>(r));
      }
      dene([&] { return baglan(); }, d.sina);
      dene([&] { return surec_ici_baglan(); }, d.surec_ici);
    }
    if (yerel_kanal) {
      d.ek = fmt::format("hakkı olan yerel istemci {}/{} (ilk durum satırı ortanca {:.1f} ms", yerel.size(), n,
                         ortanca(yerel));
      for (const auto& h : yerel_hatalari) d.ek += "; " + h;
      d.yerel_basarisiz = yerel_hatalari.size();
      d.ek += ")";
    }
    return d;
  }

 private:
  std::vector<std::pair<std::string, std::string>> ortam(const char* taraf) const {
    const fs::path k = kok_ / taraf;
    return {{"LOCALAPPDATA", (k / "yerel").string()},
            {"ProgramData", (k / "makine").string()},
            {"KESTROVA_ORTAK", (k / "ortak").string()},
            {"HOME", (k / "ev").string()},
            {"XDG_CONFIG_HOME", (k / "ev" / ".config").string()},
            {"XDG_DATA_HOME", (k / "ev" / ".local").string()},
            {"XDG_DOWNLOAD_DIR", (k / "ev" / "indirilenler").string()}};
  }

  // Hostun günlüğündeki biten oturumlar.
  std::size_t bitenler() const { return say(dosya_oku(gunluk_), "Bağlantı bitti"); }
  // Oturum bitip host yeri boşaltana dek (en çok 15 s; süreye katılmaz). Satır yerin boşalmasından
  // az önce yazıldığından ardından 300 ms daha beklenir: ölçülen, hemen ardından yeniden bağlanma
  // değil, yer boşken gelen bağlanmadır.
  void bitti_bekle(std::size_t onceki) const {
    const auto son = Saat::now() + 15s;
    while (bitenler() <= onceki && Saat::now() < son) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(300ms);
  }

  fs::path kok_;
  fs::path gunluk_;
  Uc istemci_;
  AnahtarCifti anahtar_ = AnahtarCifti::uret();
  std::string program_ = test::program_yolu();
  std::optional<Surec> host_;
  std::uint16_t kapi_ = 0;
};

template <typename Kosul>
bool bekle(Kosul k, Saat::duration sure) {
  const auto son = Saat::now() + sure;
  while (!k()) {
    if (Saat::now() >= son) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

int calis() {
  const bool kisa = olcum::kisa_kip();
  const int n = kisa ? 3 : 10;
  const auto bas = Saat::now();
  Olcum o;
  if (auto h = o.host_kur()) {
    std::fprintf(stderr, "saldırı ölçümü: %s\n", h->c_str());
    return 1;
  }
  // Görüntüleyicinin kimliği ilk bağlanmada üretilir: iki yolun ilk bağlanması sayılmaz.
  (void)o.baglan();
  (void)o.surec_ici_baglan();

  std::vector<Durum> durumlar;
  // Saldırısız durumda yerel istemci de ölçülür: döngü altındaki süresinin ölçütü.
  durumlar.push_back(o.olc("saldırı yok", n, true));
  {
    SessizIstemciler s(o.hedef());
    if (!s.hazir()) {
      std::fprintf(stderr, "saldırı ölçümü: sessiz istemcinin ucu kurulamadı\n");
      return 1;
    }
    // İlk sessiz istemci el sıkışmasını bitirmiş olsun.
    (void)bekle([&] { return s.kurulan() >= 1; }, 10s);
    auto d = o.olc("sessiz istemciler (2 s'de bir)", n, false, 600ms);
    d.ek = fmt::format("sessiz istemci {} açıldı, {} el sıkışmayı bitirdi", s.acilan(), s.kurulan());
    durumlar.push_back(std::move(d));
  }
  {
    YanlisSifreler y(o.hedef());
    if (!y.hazir()) {
      std::fprintf(stderr, "saldırı ölçümü: yanlış şifre denemelerinin ucu kurulamadı\n");
      return 1;
    }
    (void)bekle([&] { return y.biten_tur() >= 1; }, 30s);
    auto d = o.olc("yanlış şifreler (dakikada 5)", n);
    d.ek = fmt::format("yanlış şifre {} denendi: \"Şifre yanlış\" {}, kilit {}", y.denenen(), y.yanlis_yaniti(),
                       y.kilit_yaniti());
    durumlar.push_back(std::move(d));
  }
  {
    RetryIzleyenSel s(o.hedef(), 120s);
    if (!s.hazir()) {
      std::fprintf(stderr, "saldırı ölçümü: sel uçları kurulamadı\n");
      return 1;
    }
    // Tablo dolabilecek kadar sürsün.
    std::this_thread::sleep_for(kisa ? 2s : 4s);
    auto d = o.olc(fmt::format("Retry'ı izleyen sel ({} adres, {:.0f}/s)", SEL_ADRESI, SEL_HIZI), n);
    d.ek = fmt::format("sel {} el sıkışma açtı", s.gonderilen());
    s.durdur();
    durumlar.push_back(std::move(d));
  }
  {
    KanalDongusu k(120s);
    (void)bekle([&] { return k.denenen() >= 100; }, 10s);
    auto d = o.olc("yerel kanal bağlanma döngüsü", n, true);
    const double yerel_olcut = ortanca(durumlar.front().yerel);
    d.ek += fmt::format("; saldırısız ortancanın {:.2f}×; nobody {} kez bağlandı ({} deneme)",
                        yerel_olcut > 0 ? ortanca(d.yerel) / yerel_olcut : 0.0, k.baglanan(), k.denenen());
    durumlar.push_back(std::move(d));
  }

  bool hepsi = true;
  const auto tablo = [&](const char* baslik, Olculen Durum::*surucu) {
    const double olcut = ortanca((durumlar.front().*surucu).sureler);
    fmt::print("\n{}, durum başına {} bağlanma; hedef: hepsi başarılı, ortanca ≤ 2 × saldırısız ortanca ({:.1f} ms)\n",
               baslik, n, olcut);
    fmt::print("{:<42} {:>9} {:>12} {:>12} {:>8}\n", "durum", "başarılı", "ortanca ms", "en çok ms", "oran");
    for (const auto& d : durumlar) {
      const Olculen& o = d.*surucu;
      const double ort = ortanca(o.sureler);
      const double en_cok = o.sureler.empty() ? 0.0 : *std::max_element(o.sureler.begin(), o.sureler.end());
      fmt::print("{:<42} {:>6}/{:<2} {:>12.1f} {:>12.1f} {:>7.2f}×\n", d.ad, o.sureler.size(), o.deneme, ort, en_cok,
                 olcut > 0 ? ort / olcut : 0.0);
      if (o.mesgul > 0) fmt::print("    meşgul yanıtı {} (250 ms sonra yeniden denendi)\n", o.mesgul);
      for (const auto& h : o.hatalar) fmt::print("    başarısız: {}\n", h);
      hepsi = hepsi && o.hatalar.empty();
    }
  };
  fmt::print("\nSaldırıların sayıları:\n");
  for (const auto& d : durumlar)
    if (!d.ek.empty()) fmt::print("  {}: {}\n", d.ad, d.ek);
  tablo("Hakkı olan görüntüleyici, kestrova sina (süreç açılışından \"Bağlandı:\"a)", &Durum::sina);
  tablo("Hakkı olan görüntüleyici, süreç içi sürücü (QUIC + el sıkışması, hostun kabulüne dek)", &Durum::surec_ici);
  for (const auto& d : durumlar) hepsi = hepsi && d.yerel_basarisiz == 0;
  fmt::print("toplam süre {:.1f} s\n", std::chrono::duration<double>(Saat::now() - bas).count());
  return hepsi ? 0 : 1;
}

}  // namespace
}  // namespace kestrova

int main() { return kestrova::calis(); }
