// Adlı olayların ve host günlüğünün Linux gerçeklemesi.
//
// Olay, küçük bir paylaşılan bellek dosyasıdır: bir hazırlık imi ve "kurulu" sözcüğü. Bekleyenler
// o sözcükte futex ile bekler, kuran sözcüğü yazıp hepsini uyandırır. Kilit ya da süreçler arası
// koşul yoktur: olayı bekleyen ya da kuran bir süreç herhangi bir anda ölse de (SIGKILL) geride
// tutulan bir şey, tutarsız bir durum ya da sahibini bekleyen bir sayaç kalmaz; olay bir sonraki
// kurma ya da beklemede olduğu gibi çalışır.
//
// "Global\" adlı olaylar yalnız kökün yaratabildiği bir klasördedir (öntanımlı
// /run/kestrova-olaylar, KESTROVA_OLAY_KLASORU ile değişir): klasör bu sürecin hesabına ait ve yalnız
// ona açık (0700) olmalıdır, dosya da öyle. Başka bir hesabın yarattığı ya da eline geçirdiği klasör
// ya da dosya reddedilir: hiçbir hesap olayı önceden "kurulu" yaratıp hizmetin hostunu düşüremez.
// Öbür adlar (örneğin "Local\") oturum kullanıcısının kendi geçici klasöründedir.
#include "kestrova/hizmet/host_hizmet.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <poll.h>
#include <unistd.h>

#include <fmt/core.h>

#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova {

namespace {

// Dosyanın biçiminin imi. Eski sürümlerin olayı (süreçler arası kilit ve koşulla, başka bir imle)
// bu biçimde açılmaz; yaratan (hizmet) onu yenisiyle değiştirir.
constexpr std::uint32_t HAZIR_IMI = 0x4B534F32u;  // "KSO2"
constexpr std::string_view GENEL_ONEK = "Global\\";

struct PaylasilanOlay {
  std::atomic<std::uint32_t> hazir;
  // 0: kurulu değil, 1: kurulu. Bekleyenlerin futex sözcüğü.
  std::atomic<std::uint32_t> kurulu;
};
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) && std::atomic<std::uint32_t>::is_always_lock_free);

// Paylaşılan (özel olmayan) futex: başka süreçlerin aynı dosyayı eşlemiş bekleyenleri de uyanır.
long futex(std::atomic<std::uint32_t>& sozcuk, int islem, std::uint32_t deger, const timespec* sure) {
  return ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&sozcuk), islem, deger, sure, nullptr, 0);
}

// Olayın klasörü ve o klasördeki dosya adı.
struct OlayYeri {
  std::filesystem::path klasor;
  std::string dosya;
};

OlayYeri olay_yeri(std::string_view ad) {
  OlayYeri y;
  if (ad.starts_with(GENEL_ONEK)) {
    auto k = ortam_metni("KESTROVA_OLAY_KLASORU");
    y.klasor = k && !k->empty() ? std::filesystem::path(*k) : std::filesystem::path("/run/kestrova-olaylar");
  } else {
    y.klasor = gecici_klasor();
  }
  if (auto o = ortam_metni("KESTROVA_OLAY_ONEKI")) y.dosya = *o;
  for (char c : ad) y.dosya += (c == '\\' || c == '/') ? '-' : c;
  return y;
}

// Nesne bu hesabın mı, yalnız ona mı açık.
bool yalniz_bizim(const struct stat& st) { return st.st_uid == geteuid() && (st.st_mode & 077) == 0; }

// Olay klasörünü açar; `yarat` ise yoksa 0700 yaratır. Klasör bu hesabın değilse, başkasına açıksa
// ya da bir bağlantıysa hata. Dönen tutamakla dosyalar adıyla değil klasörüyle açılır.
Sonuc<int> klasoru_ac(const std::filesystem::path& klasor, bool yarat) {
  if (yarat) {
    std::error_code hk;
    if (klasor.has_parent_path()) std::filesystem::create_directories(klasor.parent_path(), hk);
    if (::mkdir(klasor.c_str(), 0700) == 0) (void)::chmod(klasor.c_str(), 0700);
  }
  const int fd = ::open(klasor.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Hata(fmt::format("{}: {}", klasor.string(), sistem_hata_metni(errno)));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || !yalniz_bizim(st)) {
    ::close(fd);
    return Hata(fmt::format("{}: olay klasörü başka bir hesaba ait ya da herkese açık", klasor.string()));
  }
  return fd;
}

// Klasördeki dosyayı açar ve eşler. `yeni`: dosyayı bu çağrı yarattı (boyu verilir, içi sıfırdır).
// Dosya bu hesabın değilse ya da kısaysa hata; yeni yaratılan bozuk dosya geri silinir.
Sonuc<PaylasilanOlay*> dosyayi_esle(int klasor, const std::string& dosya, bool yarat, bool& yeni) {
  int fd = -1;
  yeni = false;
  if (yarat) {
    fd = ::openat(klasor, dosya.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    yeni = fd >= 0;
  }
  if (fd < 0 && (!yarat || errno == EEXIST)) fd = ::openat(klasor, dosya.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  const int acma_hatasi = errno;
  if (fd < 0) return Hata(fmt::format("olay {}: {}", yarat ? "yaratılamadı" : "açılamadı", sistem_hata_metni(acma_hatasi)));
  auto bozuk = [&](std::string_view neden) -> Hata {
    ::close(fd);
    if (yeni) ::unlinkat(klasor, dosya.c_str(), 0);
    return Hata(fmt::format("olay açılamadı: {}", neden));
  };
  if (yeni && ::ftruncate(fd, sizeof(PaylasilanOlay)) != 0) return bozuk(sistem_hata_metni(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !yalniz_bizim(st)) return bozuk("olay başka bir hesaba ait");
  if (static_cast<std::size_t>(st.st_size) < sizeof(PaylasilanOlay)) return bozuk("yarım kalmış olay");
  void* m = ::mmap(nullptr, sizeof(PaylasilanOlay), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (m == MAP_FAILED) return bozuk(sistem_hata_metni(errno));
  ::close(fd);
  return static_cast<PaylasilanOlay*>(m);
}

// Olayı açar; `yarat` ise yoksa yaratır (kurulu değil).
Sonuc<PaylasilanOlay*> olayi_esle(std::string_view ad, bool yarat) {
  const OlayYeri yer = olay_yeri(ad);
  auto klasor = klasoru_ac(yer.klasor, yarat);
  if (!klasor) return std::move(klasor).hata();
  struct Kapat {
    int fd;
    ~Kapat() { ::close(fd); }
  } kapat{*klasor};
  bool yeni = false;
  auto p = dosyayi_esle(*klasor, yer.dosya, yarat, yeni);
  if (!p) return p;
  if (yeni) {
    (*p)->kurulu.store(0);
    (*p)->hazir.store(HAZIR_IMI, std::memory_order_release);
    return p;
  }
  // Yaratan süreç imi koymayı bitirene dek (kısa) beklenir. Başka bir imli (eski sürümün) olay
  // açılmaz; yaratan onu kaldırıp yenisini yaratır (hostlar yeni olayı açana dek yeniden dener).
  for (int i = 0; (*p)->hazir.load(std::memory_order_acquire) != HAZIR_IMI; ++i) {
    const std::uint32_t im = (*p)->hazir.load(std::memory_order_acquire);
    if (i > 1000 || (im != 0 && im != HAZIR_IMI)) {
      ::munmap(*p, sizeof(PaylasilanOlay));
      if (!yarat) return Hata("olay açılamadı: bu sürümün olayı değil ya da yarım kalmış");
      // Eski sürümün olayı ya da yaratırken ölen bir sürecin bıraktığı dosya: yerine yenisi.
      ::unlinkat(*klasor, yer.dosya.c_str(), 0);
      p = dosyayi_esle(*klasor, yer.dosya, true, yeni);
      if (!p) return p;
      (*p)->kurulu.store(0);
      (*p)->hazir.store(HAZIR_IMI, std::memory_order_release);
      return p;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return p;
}

timespec sure_timespec(std::chrono::nanoseconds sure) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(sure.count() / 1000000000LL);
  t.tv_nsec = static_cast<long>(sure.count() % 1000000000LL);
  return t;
}

}  // namespace

struct AdliOlay::Ic {
  PaylasilanOlay* p = nullptr;
  ~Ic() {
    if (p) ::munmap(p, sizeof(PaylasilanOlay));
  }
};

Sonuc<AdliOlay> AdliOlay::yarat(std::string_view ad) {
  auto p = olayi_esle(ad, true);
  if (!p) return std::move(p).hata();
  AdliOlay o;
  o.ic_ = std::make_unique<Ic>();
  o.ic_->p = *p;
  return o;
}

Sonuc<AdliOlay> AdliOlay::ac(std::string_view ad) {
  auto p = olayi_esle(ad, false);
  if (!p) return std::move(p).hata();
  AdliOlay o;
  o.ic_ = std::make_unique<Ic>();
  o.ic_->p = *p;
  return o;
}

void AdliOlay::kaldir(std::string_view ad) {
  const OlayYeri yer = olay_yeri(ad);
  auto klasor = klasoru_ac(yer.klasor, false);
  if (!klasor) return;
  ::unlinkat(*klasor, yer.dosya.c_str(), 0);
  ::close(*klasor);
  // Son olay gidince klasör de gider (boş değilse kalır).
  if (ad.starts_with(GENEL_ONEK)) ::rmdir(yer.klasor.c_str());
}

AdliOlay::AdliOlay(AdliOlay&&) noexcept = default;
AdliOlay& AdliOlay::operator=(AdliOlay&&) noexcept = default;
AdliOlay::~AdliOlay() = default;

void AdliOlay::kur() {
  ic_->p->kurulu.store(1);
  (void)futex(ic_->p->kurulu, FUTEX_WAKE, INT_MAX, nullptr);
}

void AdliOlay::sifirla() { ic_->p->kurulu.store(0); }

bool AdliOlay::kurulu_mu() const { return ic_->p->kurulu.load() != 0; }

void AdliOlay::bekle() const {
  // Sözcük hâlâ 0 ise uyur; kurulunca (ya da kendiliğinden uyanınca) yeniden bakar.
  while (ic_->p->kurulu.load() == 0) (void)futex(ic_->p->kurulu, FUTEX_WAIT, 0, nullptr);
}

bool AdliOlay::bekle(std::chrono::milliseconds sure) const { return sureli_bekle(sure, false); }

bool AdliOlay::bekle_ve_sifirla(std::chrono::milliseconds sure) { return sureli_bekle(sure, true); }

bool AdliOlay::sureli_bekle(std::chrono::milliseconds sure, bool sifirla) const {
  const auto son = std::chrono::steady_clock::now() + sure;
  std::atomic<std::uint32_t>& k = ic_->p->kurulu;
  for (;;) {
    if (sifirla) {
      // Kendiliğinden sıfırlanan olay gibi: bekleyenlerden yalnız biri alır.
      std::uint32_t beklenen = 1;
      if (k.compare_exchange_strong(beklenen, 0)) return true;
    } else if (k.load() != 0) {
      return true;
    }
    const auto kalan = son - std::chrono::steady_clock::now();
    if (kalan <= std::chrono::nanoseconds::zero()) return false;
    const timespec t = sure_timespec(std::chrono::duration_cast<std::chrono::nanoseconds>(kalan));
    (void)futex(k, FUTEX_WAIT, 0, &t);
  }
}

std::filesystem::path host_gunlugu_yolu() { return hizmet_veri_klasoru() / "host.log"; }

namespace {

// Günlüğü açar ve standart çıktıyla hatanın yerine koyar; açılamazsa bir şey değişmez.
bool gunlugu_bagla(const std::filesystem::path& yol) {
  const int fd = ::open(yol.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(fd, STDOUT_FILENO);
  ::dup2(fd, STDERR_FILENO);
  ::close(fd);
  return true;
}

// Standart hatanın gittiği günlük sınırı aştıysa o `host.1.log` olur (eskisinin yerine) ve yeni bir
// `host.log` açılır. Döndürüldüyse true.
bool gerekirse_dondur(const std::filesystem::path& yol) {
  struct stat st {};
  if (::fstat(STDERR_FILENO, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uintmax_t>(st.st_size) <= HOST_GUNLUGU_SINIRI)
    return false;
  std::error_code hk;
  std::filesystem::rename(yol, yol.parent_path() / "host.1.log", hk);
  return gunlugu_bagla(yol);
}

// Günlüğe her yazılışta (inotify) boyuna bakar; ayrıca 10 s'de bir (döndürmeyle yeni dosyanın
// izlenmeye başlaması arasındaki yazılar olay bırakmaz). inotify yoksa yalnız 10 s'de bir.
[[noreturn]] void gunluk_bekcisi(std::filesystem::path yol) {
  const int izleyici = ::inotify_init1(IN_CLOEXEC);
  int izlenen = izleyici >= 0 ? ::inotify_add_watch(izleyici, yol.c_str(), IN_MODIFY) : -1;
  alignas(inotify_event) char tampon[4096];
  for (;;) {
    if (izlenen >= 0) {
      pollfd p{izleyici, POLLIN, 0};
      if (::poll(&p, 1, 10000) > 0 && ::read(izleyici, tampon, sizeof tampon) < 0 && errno != EINTR) izlenen = -1;
    } else {
      std::this_thread::sleep_for(std::chrono::seconds(10));
    }
    if (gerekirse_dondur(yol) && izleyici >= 0) {
      // İzleme eski dosyada (artık host.1.log) kaldı: yenisine geçer.
      if (izlenen >= 0) ::inotify_rm_watch(izleyici, izlenen);
      izlenen = ::inotify_add_watch(izleyici, yol.c_str(), IN_MODIFY);
    }
  }
}

}  // namespace

void host_gunlugunu_yonlendir() {
  const auto klasor = hizmet_veri_klasoru();
  std::error_code hk;
  std::filesystem::create_directories(klasor, hk);
  const auto yol = host_gunlugu_yolu();
  struct stat st {};
  if (::lstat(yol.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) > HOST_GUNLUGU_SINIRI)
    std::filesystem::rename(yol, klasor / "host.1.log", hk);
  if (!gunlugu_bagla(yol)) return;
  // Host çalıştıkça da sınırlı kalır: sınırı aşan günlük hemen döndürülür (her hesabın
  // tetikleyebildiği satırlar kökün diskini dolduramaz). Süreç boyunca yaşar.
  std::thread(gunluk_bekcisi, yol).detach();
}

}  // namespace kestrova
