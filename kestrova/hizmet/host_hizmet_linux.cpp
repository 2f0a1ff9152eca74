// Adlı olayların ve host günlüğünün Linux gerçeklemesi.
//
// Olay, /dev/shm'de küçük bir paylaşılan bellek nesnesidir: süreçler arası (ve sahibi ölünce
// kurtarılabilen) bir kilit, bir koşul ve "kurulu" bayrağı. Hizmet kök olarak yaratır; nesne
// yalnız sahibine açıktır.
#include "kestrova/hizmet/host_hizmet.hpp"

#include <cerrno>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova {

namespace {

constexpr std::uint32_t HAZIR_IMI = 0x4B534F4Cu;  // "KSOL"

struct PaylasilanOlay {
  std::atomic<std::uint32_t> hazir;
  pthread_mutex_t kilit;
  pthread_cond_t kosul;
  std::uint32_t kurulu;
};

std::string shm_adi(std::string_view ad) {
  std::string s = "/";
  if (auto o = ortam_metni("KESTROVA_OLAY_ONEKI")) s += *o;
  for (char c : ad) s += (c == '\\' || c == '/') ? '-' : c;
  return s;
}

void kilitle(PaylasilanOlay* p) {
  // Kilidi tutarken ölen bir sürecin bıraktığı kilit kurtarılır; bayrak tutarlı kalır (tek sözcük).
  if (pthread_mutex_lock(&p->kilit) == EOWNERDEAD) pthread_mutex_consistent(&p->kilit);
}

}  // namespace

struct AdliOlay::Ic {
  PaylasilanOlay* p = nullptr;
  ~Ic() {
    if (p) ::munmap(p, sizeof(PaylasilanOlay));
  }
};

Sonuc<AdliOlay> AdliOlay::yarat(std::string_view ad) {
  const std::string yol = shm_adi(ad);
  bool yeni = true;
  int fd = ::shm_open(yol.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) {
    yeni = false;
    fd = ::shm_open(yol.c_str(), O_RDWR | O_CLOEXEC, 0);
  }
  if (fd < 0) return Hata(fmt::format("olay yaratılamadı: {}", sistem_hata_metni(errno)));
  if (yeni && ::ftruncate(fd, sizeof(PaylasilanOlay)) != 0) {
    const int e = errno;
    ::close(fd);
    ::shm_unlink(yol.c_str());
    return Hata(fmt::format("olay yaratılamadı: {}", sistem_hata_metni(e)));
  }
  struct stat st {};
  if (!yeni && (::fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) < sizeof(PaylasilanOlay))) {
    ::close(fd);
    return Hata("olay açılamadı: yarım kalmış olay");
  }
  void* m = ::mmap(nullptr, sizeof(PaylasilanOlay), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (m == MAP_FAILED) return Hata(fmt::format("olay açılamadı: {}", sistem_hata_metni(errno)));
  auto* p = static_cast<PaylasilanOlay*>(m);
  if (yeni) {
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
  } else {
    // Yaratan süreç nesneyi kurmayı bitirene dek (kısa) beklenir.
    for (int i = 0; p->hazir.load(std::memory_order_acquire) != HAZIR_IMI; ++i) {
      if (i > 1000) {
        ::munmap(m, sizeof(PaylasilanOlay));
        return Hata("olay açılamadı: kurulmamış olay");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  AdliOlay o;
  o.ic_ = std::make_unique<Ic>();
  o.ic_->p = p;
  return o;
}

Sonuc<AdliOlay> AdliOlay::ac(std::string_view ad) {
  const std::string yol = shm_adi(ad);
  const int fd = ::shm_open(yol.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return Hata(fmt::format("olay açılamadı: {}", sistem_hata_metni(errno)));
  ::close(fd);
  // Var olanı açmak, yaratmanın var olan dalıdır (yeni yaratmaz: ad zaten var).
  return yarat(ad);
}

void AdliOlay::kaldir(std::string_view ad) { ::shm_unlink(shm_adi(ad).c_str()); }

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

void host_gunlugunu_yonlendir() {
  const auto klasor = hizmet_veri_klasoru();
  std::error_code hk;
  std::filesystem::create_directories(klasor, hk);
  const auto yol = host_gunlugu_yolu();
  struct stat st {};
  if (::lstat(yol.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 1048576)
    std::filesystem::rename(yol, klasor / "host.1.log", hk);
  const int fd = ::open(yol.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(fd, STDOUT_FILENO);
  ::dup2(fd, STDERR_FILENO);
  ::close(fd);
}

}  // namespace kestrova
