// Adlı olayların ve host günlüğünün Linux gerçeklemesi.
//
// Olay, küçük bir paylaşılan bellek dosyasıdır: süreçler arası (ve sahibi ölünce kurtarılabilen) bir
// kilit, bir koşul ve "kurulu" bayrağı. "Global\" adlı olaylar yalnız kökün yaratabildiği bir
// klasördedir (öntanımlı /run/kestrova-olaylar, KESTROVA_OLAY_KLASORU ile değişir): klasör bu
// sürecin hesabına ait ve yalnız ona açık (0700) olmalıdır, dosya da öyle. Başka bir hesabın
// yarattığı ya da eline geçirdiği klasör ya da dosya reddedilir: hiçbir hesap olayı önceden
// "kurulu" yaratıp hizmetin hostunu düşüremez, içindeki kilidi de tutamaz. Öbür adlar (örneğin
// "Local\") oturum kullanıcısının kendi geçici klasöründedir.
#include "kestrova/hizmet/host_hizmet.hpp"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <poll.h>
#include <unistd.h>

#include <fmt/core.h>

#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova {

namespace {

constexpr std::uint32_t HAZIR_IMI = 0x4B534F4Cu;  // "KSOL"
constexpr std::string_view GENEL_ONEK = "Global\\";

struct PaylasilanOlay {
  std::atomic<std::uint32_t> hazir;
  pthread_mutex_t kilit;
  pthread_cond_t kosul;
  std::uint32_t kurulu;
};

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

void kilitle(PaylasilanOlay* p) {
  // Kilidi tutarken ölen bir sürecin bıraktığı kilit kurtarılır; bayrak tutarlı kalır (tek sözcük).
  if (pthread_mutex_lock(&p->kilit) == EOWNERDEAD) pthread_mutex_consistent(&p->kilit);
}

void olayi_ilkle(PaylasilanOlay* p) {
  pthread_mutexattr_t ka;
  pthread_mutexattr_init(&ka);
  pthread_mutexattr_setpshared(&ka, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&ka, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(&p->kilit, &ka);
  pthread_mutexattr_destroy(&ka);
  pthread_condattr_t koa;
  pthread_condattr_init(&koa);
  pthread_condattr_setpshared(&koa, PTHREAD_PROCESS_SHARED);
  pthread_condattr_setclock(&koa, CLOCK_MONOTONIC);
  pthread_cond_init(&p->kosul, &koa);
  pthread_condattr_destroy(&koa);
  p->kurulu = 0;
  p->hazir.store(HAZIR_IMI, std::memory_order_release);
}

// Olayı açar; `yarat` ise yoksa yaratır (kurulu değil).
Sonuc<PaylasilanOlay*> olayi_esle(std::string_view ad, bool yarat) {
  const OlayYeri yer = olay_yeri(ad);
  auto klasor = klasoru_ac(yer.klasor, yarat);
  if (!klasor) return std::move(klasor).hata();
  bool yeni = false;
  int fd = -1;
  if (yarat) {
    fd = ::openat(*klasor, yer.dosya.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    yeni = fd >= 0;
  }
  if (fd < 0 && (!yarat || errno == EEXIST)) fd = ::openat(*klasor, yer.dosya.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  const int acma_hatasi = errno;
  if (fd < 0) {
    ::close(*klasor);
    return Hata(fmt::format("olay {}: {}", yarat ? "yaratılamadı" : "açılamadı", sistem_hata_metni(acma_hatasi)));
  }
  auto bozuk = [&](std::string_view neden) -> Hata {
    ::close(fd);
    if (yeni) ::unlinkat(*klasor, yer.dosya.c_str(), 0);
    ::close(*klasor);
    return Hata(fmt::format("olay açılamadı: {}", neden));
  };
  if (yeni && ::ftruncate(fd, sizeof(PaylasilanOlay)) != 0) return bozuk(sistem_hata_metni(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !yalniz_bizim(st)) return bozuk("olay başka bir hesaba ait");
  if (static_cast<std::size_t>(st.st_size) < sizeof(PaylasilanOlay)) return bozuk("yarım kalmış olay");
  void* m = ::mmap(nullptr, sizeof(PaylasilanOlay), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (m == MAP_FAILED) return bozuk(sistem_hata_metni(errno));
  ::close(fd);
  ::close(*klasor);
  auto* p = static_cast<PaylasilanOlay*>(m);
  if (yeni) {
    olayi_ilkle(p);
    return p;
  }
  // Yaratan süreç nesneyi kurmayı bitirene dek (kısa) beklenir.
  for (int i = 0; p->hazir.load(std::memory_order_acquire) != HAZIR_IMI; ++i) {
    if (i > 1000) {
      ::munmap(m, sizeof(PaylasilanOlay));
      return Hata("olay açılamadı: kurulmamış olay");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return p;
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
  kilitle(ic_->p);
  ic_->p->kurulu = 1;
  pthread_cond_broadcast(&ic_->p->kosul);
  pthread_mutex_unlock(&ic_->p->kilit);
}

void AdliOlay::sifirla() {
  kilitle(ic_->p);
  ic_->p->kurulu = 0;
  pthread_mutex_unlock(&ic_->p->kilit);
}

bool AdliOlay::kurulu_mu() const {
  kilitle(ic_->p);
  const bool k = ic_->p->kurulu != 0;
  pthread_mutex_unlock(&ic_->p->kilit);
  return k;
}

void AdliOlay::bekle() const {
  kilitle(ic_->p);
  while (ic_->p->kurulu == 0) {
    if (pthread_cond_wait(&ic_->p->kosul, &ic_->p->kilit) == EOWNERDEAD) pthread_mutex_consistent(&ic_->p->kilit);
  }
  pthread_mutex_unlock(&ic_->p->kilit);
}

bool AdliOlay::bekle(std::chrono::milliseconds sure) const { return sureli_bekle(sure, false); }

bool AdliOlay::bekle_ve_sifirla(std::chrono::milliseconds sure) { return sureli_bekle(sure, true); }

bool AdliOlay::sureli_bekle(std::chrono::milliseconds sure, bool sifirla) const {
  timespec son {};
  clock_gettime(CLOCK_MONOTONIC, &son);
  const auto ns = static_cast<long long>(son.tv_nsec) + std::chrono::nanoseconds(sure).count();
  son.tv_sec += static_cast<time_t>(ns / 1000000000LL);
  son.tv_nsec = static_cast<long>(ns % 1000000000LL);
  kilitle(ic_->p);
  while (ic_->p->kurulu == 0) {
    const int r = pthread_cond_timedwait(&ic_->p->kosul, &ic_->p->kilit, &son);
    if (r == EOWNERDEAD) pthread_mutex_consistent(&ic_->p->kilit);
    if (r == ETIMEDOUT) break;
  }
  const bool k = ic_->p->kurulu != 0;
  if (k && sifirla) ic_->p->kurulu = 0;
  pthread_mutex_unlock(&ic_->p->kilit);
  return k;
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
