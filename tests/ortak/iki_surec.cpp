/*
 * Runs a real host as a child process and a viewer session on its own thread in this process, with
 * a recording clipboard and file helpers for checking what was transferred. AyriHost prepares
 * folders and an environment of its own, starts the program and reads the password and port from
 * its banner; a test passes these to TestIzleyicisi, which connects over loopback. Small
 * coroutines move the acceptance and incoming messages from channels into a record guarded by a
 * mutex, whose condition variable wakes the test thread. Teardown order matters: session,
 * endpoint, io_context, then the endpoint handle.
 */
#include "tests/ortak/iki_surec.hpp"

#include <fstream>

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include "cekirdek/tel/kimlik.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view BEKLENIYOR = "Bağlantı bekleniyor…";
constexpr std::string_view SIFRE_ONEKI = "  Şifre  : ";
constexpr std::string_view ADRES_ONEKI = "  Adres  : ";

// Binding to port 0 lets the system choose a free port; the socket closes on return so that the
// host can bind that port itself.
std::uint16_t bos_udp_kapisi() {
  asio::io_context io;
  asio::ip::udp::socket s(io, asio::ip::udp::endpoint(asio::ip::address_v4::loopback(), 0));
  return s.local_endpoint().port();
}

// Together with the process id, this gives each host environment its own KESTROVA_OLAY_ONEKI, also
// when several test processes run side by side.
std::atomic<int> host_sayaci{0};

// Kabul bildirimi ve gelen iletiler sınamanın iş parçacığına taşınır; gelen kanalı hiç dolmaz
// (dolsaydı oturumun denetim akışı okuyucusu beklerdi). Eşyordamların durumu parametrelerindedir
// (yakalayan bir lambda eşyordamdan önce yok olurdu).
template <class P>
Gorev<void> kabulu_tasi(std::shared_ptr<P> p, std::shared_ptr<Kanal<BaglantiBilgisi>> k) {
  // as_tuple turns a closed channel into an error code instead of an exception, so a session that
  // ends without acceptance still reaches kabul_kapandi and wakes the waiter, with kabul left
  // empty.
  auto [e, b] = co_await k->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
  std::lock_guard kl(p->kilit);
  if (!e) p->kabul = b;
  p->kabul_kapandi = true;
  p->kosul.notify_all();
}

// P is deduced because TestIzleyicisi::Paylasilan is private and cannot be named from a free
// function.
template <class P>
Gorev<void> gelenleri_tasi(std::shared_ptr<P> p, std::shared_ptr<Kanal<OturumMesaji>> k) {
  for (;;) {
    auto [e, m] = co_await k->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
    if (e) co_return;
    // Taken after the co_await and released at the end of each turn, so the test thread is not
    // locked out while the coroutine waits for the next message.
    std::lock_guard kl(p->kilit);
    p->gelenler.push_back(std::move(m));
    p->kosul.notify_all();
  }
}

// Kare kanalı boşaltılır; oturumu bitirmek için kapatılır.
Gorev<void> kareleri_at(std::shared_ptr<Kanal<GelenKare>> k) {
  for (;;) {
    auto [e, kare] = co_await k->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
    if (e) co_return;
  }
}

}  // namespace

// --- AyriHost ---

std::vector<std::string> AyriHost::ortam_kur(const fs::path& kok, const std::optional<std::string>& ekran,
                                             const std::vector<std::string>& ek_ortam) {
  // Folders that already exist keep their contents, which lets a host restarted on the same root
  // find its data. The mode is set separately because create_directories does not narrow it to the
  // owner, as is expected of XDG_RUNTIME_DIR.
  for (const char* alt : {"ev", "yerel", "makine", "ortak", "genel", "calisma", "tmp"}) {
    fs::create_directories(kok / alt);
    ::chmod((kok / alt).c_str(), 0700);
  }
  std::vector<std::string> ortam = {
      // Yerel ağ yanıtlayıcısı yalnız geri döngüde, her hostun kendi kapısında.
      fmt::format("KESTROVA_KESIF_DINLEME=127.0.0.1:{}", bos_udp_kapisi()),
      "HOME=" + (kok / "ev").string(),
      "LOCALAPPDATA=" + (kok / "yerel").string(),
      "ProgramData=" + (kok / "makine").string(),
      "KESTROVA_ORTAK=" + (kok / "ortak").string(),
      "PUBLIC=" + (kok / "genel").string(),
      "XDG_RUNTIME_DIR=" + (kok / "calisma").string(),
      "TMPDIR=" + (kok / "tmp").string(),
      fmt::format("KESTROVA_OLAY_ONEKI=iki-surec-{}-{}-", ::getpid(), host_sayaci++),
      "KESTROVA_SUNUCU",
      "KESTROVA_SENTETIK",
      "XDG_DATA_HOME",
      "USERPROFILE",
      "SUDO_UID",
      "PKEXEC_UID",
  };
  // Without a screen only the bare name is listed, with no "=", like the other valueless names
  // above.
  ortam.push_back(ekran ? "DISPLAY=" + *ekran : std::string("DISPLAY"));
  ortam.insert(ortam.end(), ek_ortam.begin(), ek_ortam.end());
  return ortam;
}

AyriHost::AyriHost(fs::path kok, std::optional<std::string> ekran, std::optional<std::string> sunucu,
                   std::vector<std::string> ek_ortam)
    : kok_(std::move(kok)) {
  ortam_ = ortam_kur(kok_, ekran, ek_ortam);
  // Port 0 leaves the choice to the system, so the real port is known only from the address line
  // of the banner.
  std::vector<std::string> argumanlar = {"host", "--sentetik", "--port", "0"};
  if (sunucu) {
    argumanlar.insert(argumanlar.end(), {"--sunucu", *sunucu});
  } else {
    argumanlar.push_back("--sunucu-yok");
  }
  program_ = std::make_unique<CalisanProgram>(program_yolu(), argumanlar, ortam_);
  // On failure the constructor does not throw: kapi_ stays 0 and sifre_ empty, so hazir returns
  // false.
  if (!program_->satiri_bekle(std::string(BEKLENIYOR), 120s)) return;
  for (const auto& s : program_->satirlar()) {
    if (s.starts_with(SIFRE_ONEKI)) sifre_ = s.substr(SIFRE_ONEKI.size());
    if (s.starts_with(ADRES_ONEKI)) {
      const auto iki_nokta = s.rfind(':');
      if (iki_nokta != std::string::npos) kapi_ = static_cast<std::uint16_t>(std::stoul(s.substr(iki_nokta + 1)));
    }
  }
}

AyriHost::~AyriHost() { oldur(); }

std::string AyriHost::son_sifre() {
  std::string sifre = sifre_;
  // Each match overwrites the one before, so the last "Yeni şifre: " line wins, and the banner's
  // password remains when there is none.
  for (const auto& s : program_->satirlar())
    if (s.starts_with("Yeni şifre: ")) sifre = s.substr(std::string_view("Yeni şifre: ").size());
  return sifre;
}

// "calisma" is the XDG_RUNTIME_DIR set in ortam_kur; the two must change together.
fs::path AyriHost::alma_klasoru() const { return kok_ / "calisma" / "Kestrova"; }

void AyriHost::oldur() {
  if (program_) program_->sonlandir();
}

std::string AyriHost::gunluk() {
  if (!program_) return {};
  // Bekleyen çıktı da okunur (koşul hiç tutmaz; süre kısa).
  (void)program_->bekle([] { return false; }, 1s);
  std::string s;
  for (const auto& satir : program_->satirlar()) s += satir + "\n";
  return s + program_->hata();
}

// --- KayitliPano ---

std::optional<PanoIcerigi> KayitliPano::pano_oku() {
  std::lock_guard k(kilit_);
  return icerik_;
}

void KayitliPano::pano_yaz(const PanoIcerigi& icerik) {
  std::lock_guard k(kilit_);
  icerik_ = icerik;
  // Content and file list exclude each other: a write to one empties the other, while the yazilan_
  // records only grow.
  dosyalar_.clear();
  yazilan_icerikler_.push_back(icerik);
}

std::vector<std::string> KayitliPano::dosya_listesini_oku() {
  std::lock_guard k(kilit_);
  return dosyalar_;
}

void KayitliPano::dosya_listesini_yaz(const std::vector<std::string>& yollar) {
  std::lock_guard k(kilit_);
  dosyalar_ = yollar;
  icerik_.reset();
  yazilan_listeler_.push_back(yollar);
}

void KayitliPano::kopyala(PanoIcerigi icerik) {
  std::lock_guard k(kilit_);
  icerik_ = std::move(icerik);
  dosyalar_.clear();
}

std::vector<PanoIcerigi> KayitliPano::yazilan_icerikler() const {
  std::lock_guard k(kilit_);
  return yazilan_icerikler_;
}

std::vector<std::vector<std::string>> KayitliPano::yazilan_listeler() const {
  std::lock_guard k(kilit_);
  return yazilan_listeler_;
}

// --- TestIzleyicisi ---

TestIzleyicisi::TestIzleyicisi(IzleyiciAyari ayar)
    : kareler_(std::make_shared<Kanal<GelenKare>>(io_.get_executor(), 4)),
      kabul_(std::make_shared<Kanal<BaglantiBilgisi>>(io_.get_executor(), 1)),
      giden_(std::make_shared<Kanal<OturumMesaji>>(io_.get_executor(), 256)),
      gelen_(std::make_shared<Kanal<OturumMesaji>>(io_.get_executor(), 64)),
      yuklemeler_(std::make_shared<Kanal<YuklemeIstegi>>(io_.get_executor(), 16)) {
  UcSecenekleri secenek;
  // The filter holds the counters by shared_ptr rather than through `this`, so they live as long
  // as the endpoint keeps the filter. They are atomic because the test thread reads them while
  // traffic runs.
  auto sayac = sayac_;
  secenek.paket_suzgeci = [sayac](bool giden, std::span<const std::uint8_t> paket) {
    (giden ? sayac->giden : sayac->gelen) += paket.size();
    return false;
  };
  auto uc = istemci_ucu_kur(OTURUM_ETIKETI, std::move(secenek));
  if (!uc) {
    // Both fields are set so that later waits return at once. No thread has been started yet, so
    // no lock is needed, and bitir and the destructor recognise this case by is_ not being
    // joinable.
    p_->sonuc = uc.hata().zincir();
    p_->kabul_kapandi = true;
    return;
  }
  uc_ = *uc;

  GoruntuleyiciOturumGirdisi g;
  g.sifre = ayar.sifre;
  g.anahtar = ayar.tohum ? AnahtarCifti::tohumdan(*ayar.tohum) : AnahtarCifti::uret();
  g.bilet = ayar.bilet;
  g.ad = "sınama-izleyici";
  g.klavye = "tr-q";
  g.numara = 987654321;
  g.adres = SoketAdresi(asio::ip::address_v4::loopback(), ayar.kapi);
  g.uc = uc_;
  g.kabul_kanali = kabul_;
  g.kare_kanali = kareler_;
  g.giden_kanali = giden_;
  g.gelen_kanali = gelen_;
  g.yukleme_kanali = yuklemeler_;
  g.alma_klasoru = ayar.alma_klasoru;
  g.tasima_klasoru = ayar.tasima_klasoru;
  g.ilerleme = ilerleme_;
  if (ayar.pano) g.pano_erisimi = [pano = ayar.pano] { return pano; };
  // A raw pointer to a member: the destructor joins the thread before the members are destroyed.
  g.boyut_kaynagi = &boyut_;

  auto p = p_;
  // These calls only queue work; nothing runs until the thread below enters io_.run.
  asio::co_spawn(io_, kabulu_tasi(p, kabul_), asio::detached);
  asio::co_spawn(io_, gelenleri_tasi(p, gelen_), asio::detached);
  asio::co_spawn(io_, kareleri_at(kareler_), asio::detached);
  asio::co_spawn(io_, goruntuleyici_oturumu(std::move(g)),
                 [p, kabul = kabul_, gelen = gelen_](std::exception_ptr e, Bos r) {
                   std::optional<std::string> hata;
                   if (e) {
                     hata = "istisna";
                   } else if (!r) {
                     hata = r.hata().zincir();
                   }
                   // Closing both channels ends kabulu_tasi and gelenleri_tasi, which would
                   // otherwise wait on and keep io_.run from returning.
                   kabul->close();
                   gelen->close();
                   std::lock_guard kl(p->kilit);
                   // An empty hata still fills the outer optional: the outer level says that the
                   // session ended, the inner one whether it ended with an error.
                   p->sonuc = hata;
                   p->kabul_kapandi = true;
                   p->kosul.notify_all();
                 });
  // Keeps io_.run from returning when the queue runs dry, until the destructor resets the guard.
  is_koruyucu_.emplace(asio::make_work_guard(io_));
  is_ = std::thread([this] {
    io_.run();
    calisma_bitti_ = true;
  });
}

TestIzleyicisi::~TestIzleyicisi() {
  bitir();
  // Kapanış sırası: önce uç kapanır (bekleyen akış işleri hatayla bu io_context'e tamamlanır),
  // sonra io_context kendi işleri bitince kendiliğinden durur; uç tutamağı io_context yaşarken
  // bırakılır. io_context önce yok edilseydi ucun iş parçacığı yok olmuş bir yürütücüye iş
  // koyardı.
  if (uc_) uc_.kapat();
  is_koruyucu_.reset();
  if (is_.joinable()) {
    (void)bekle([&] { return calisma_bitti_.load(); }, std::chrono::seconds(60));
    // If the work has not drained within 60 s, the loop is stopped by force so that join does not
    // wait for the remaining operations.
    if (!calisma_bitti_) io_.stop();
    is_.join();
  }
  uc_ = Uc{};
}

std::optional<BaglantiBilgisi> TestIzleyicisi::kabulu_bekle(std::chrono::seconds sinir) {
  std::unique_lock k(p_->kilit);
  // Waits for kabul_kapandi rather than kabul, so a session that ends unaccepted does not use up
  // the whole limit.
  p_->kosul.wait_for(k, sinir, [&] { return p_->kabul_kapandi; });
  return p_->kabul;
}

// Does not block: a message that finds the 256-slot channel full or closed is dropped, and the
// caller is not told.
void TestIzleyicisi::gonder(OturumMesaji m) { (void)giden_->try_send(asio::error_code{}, std::move(m)); }

void TestIzleyicisi::yukle(YuklemeIstegi istek) {
  (void)yuklemeler_->try_send(asio::error_code{}, std::move(istek));
}

std::optional<OturumMesaji> TestIzleyicisi::ileti_bekle(const std::function<bool(const OturumMesaji&)>& kosul,
                                                        std::chrono::seconds sinir) {
  std::unique_lock k(p_->kilit);
  std::optional<OturumMesaji> bulunan;
  // Each wake-up scans from the oldest message, and matches are not removed, so a repeated call
  // with the same condition returns the same message. The condition runs under kilit and must not
  // call methods of this object that take the lock, such as sonuc.
  p_->kosul.wait_for(k, sinir, [&] {
    for (const auto& m : p_->gelenler) {
      if (kosul(m)) {
        bulunan = m;
        return true;
      }
    }
    // Reached only when nothing matched: once the session has ended, the wait stops early and the
    // result is empty.
    return p_->sonuc.has_value();
  });
  return bulunan;
}

void TestIzleyicisi::bitir() {
  if (!is_.joinable()) return;
  // Calling this again is harmless: sonuc is already set, so the wait returns at once. The thread
  // itself keeps running until the destructor.
  kareler_->close();
  std::unique_lock k(p_->kilit);
  // Görüntüleyici oturumu ölü bir hostta da en çok boşta kalma süresinde (15 s) biter.
  p_->kosul.wait_for(k, 90s, [&] { return p_->sonuc.has_value(); });
}

std::optional<std::optional<std::string>> TestIzleyicisi::sonuc() const {
  std::lock_guard k(p_->kilit);
  return p_->sonuc;
}

void TestIzleyicisi::gonderimi_beklet(bool beklet) {
  if (uc_) uc_.gonderimi_beklet(beklet);
}

// --- Dosyalar ---

std::optional<Bayt32> dosya_ozeti(const fs::path& yol) {
  std::ifstream f(yol, std::ios::binary);
  if (!f) return std::nullopt;
  crypto_hash_sha256_state s;
  crypto_hash_sha256_init(&s);
  std::vector<char> tampon(1 << 20);
  while (f) {
    f.read(tampon.data(), static_cast<std::streamsize>(tampon.size()));
    // The last read usually fails for being short, yet its bytes count, hence gcount. A file of
    // 2.5 MiB is hashed as 1048576, 1048576 and 524288 bytes; an empty file gives the digest of no
    // data.
    const auto n = f.gcount();
    if (n > 0) crypto_hash_sha256_update(&s, reinterpret_cast<const unsigned char*>(tampon.data()), static_cast<unsigned long long>(n));
  }
  Bayt32 r{};
  crypto_hash_sha256_final(&s, r.data());
  return r;
}

void ornek_dosya_yaz(const fs::path& yol, std::uint64_t boyut, std::uint32_t tohum) {
  if (yol.has_parent_path()) fs::create_directories(yol.parent_path());
  std::ofstream f(yol, std::ios::binary | std::ios::trunc);
  std::vector<std::uint8_t> tampon(1 << 20);
  // Sıkıştırılamayan, tekrarlanmayan içerik: tohumla başlayan bir xorshift dizisi.
  std::uint64_t x = 0x9E3779B97F4A7C15ull ^ tohum;
  // The 32-bit seed changes only the low half of x, so x never starts at 0, a value xorshift could
  // not leave. The state carries on from block to block.
  while (boyut > 0) {
    for (std::size_t i = 0; i < tampon.size(); i += 8) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      // Bytes are taken from the lowest up by shifting, so a seed gives the same file whatever the
      // machine's byte order.
      for (std::size_t j = 0; j < 8; ++j) tampon[i + j] = static_cast<std::uint8_t>(x >> (8 * j));
    }
    // The buffer is always filled whole, but only the remainder is written: 1500000 bytes go out
    // as 1048576 and then 451424.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(boyut, tampon.size()));
    f.write(reinterpret_cast<const char*>(tampon.data()), static_cast<std::streamsize>(n));
    boyut -= n;
  }
}

std::map<std::string, std::string> agac_ozeti(const fs::path& kok) {
  std::map<std::string, std::string> m;
  std::error_code hk;
  // Errors land in hk instead of being thrown, so a root that does not exist gives an empty map.
  for (auto it = fs::recursive_directory_iterator(kok, hk); !hk && it != fs::recursive_directory_iterator();
       it.increment(hk)) {
    // Relative paths with "/" separators make trees under different roots directly comparable.
    const auto goreli = fs::relative(it->path(), kok).generic_string();
    if (it->is_directory()) {
      m[goreli + "/"] = "";
    } else {
      const auto o = dosya_ozeti(it->path());
      // An unreadable file stays in the map as "?", which tells it apart from an absent one.
      m[goreli] = o ? onaltilik_yaz(*o) : "?";
    }
  }
  return m;
}

}  // namespace kestrova::test
