// Yerel kanalın ölçümü: bu süreçte çalışan kanal sunucusu (elle kurulmuş host durumu) ve ham
// istemciler. Yazdıkları:
//  - sessiz hostun ilk Durum'dan sonra gönderdiği bayt (hedef 0),
//  - SifreYenile → Tamam + Durum gecikmesi (p50, p99),
//  - 1, 10 ve 100 istemcide sunucunun işlemci payı ve durum kurmanın kilit tutma süresi,
//  - bir değişikliğin bütün istemcilere varma süresi (hedef ≤ 0,5 s),
//  - istemci başına bellek,
//  - başka bir hesabın 1000 reddedilen bağlantısının sunucuya işlemci bedeli ve günlüğe yazdığı
//    bayt: her ret kendi satırıyla (sınırsız) ve öntanımlı sınırla.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fmt/core.h>

#include "bench/ortak/olcum.hpp"
#include "cekirdek/tel/asenkron.hpp"
#include "cekirdek/tel/yayin.hpp"
#include "kestrova/boru/boru_istekleri.hpp"
#include "kestrova/boru/boru_platform.hpp"
#include "kestrova/boru/boru_sunucusu.hpp"

namespace kestrova {
namespace {

using Saat = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Sums the user and system time of all threads in the process. Clients run in this process too, so
// a caller must keep them idle during its window or subtract their share.
double islemci_sn() {
  rusage r{};
  ::getrusage(RUSAGE_SELF, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// The number follows the six characters of the label: strtol skips the padding and stops at the
// unit. Returns 0 if the file can't be read or has no such line.
long rss_kib() {
  std::ifstream f("/proc/self/status");
  for (std::string s; std::getline(f, s);)
    if (s.rfind("VmRSS:", 0) == 0) return std::strtol(s.c_str() + 6, nullptr, 10);
  return 0;
}

// Satır satır okuyan ham istemci.
struct Istemci {
  // Owned once set: the destructor closes it, and -1 means nothing to close. A copy would close
  // the same descriptor twice, so instances are held through unique_ptr.
  int fd = -1;
  std::string tampon;
  std::uint64_t bayt = 0;
  ~Istemci() {
    if (fd >= 0) ::close(fd);
  }
  // Returns the next line without its newline, or nullopt on timeout, end of stream or error. The
  // deadline is fixed on entry, so data arriving in pieces doesn't extend it.
  std::optional<std::string> satir(std::chrono::milliseconds sure) {
    const auto son = Saat::now() + sure;
    for (;;) {
      if (auto lf = tampon.find('\n'); lf != std::string::npos) {
        std::string s = tampon.substr(0, lf);
        // Whatever follows the newline stays for the next call: after one read of "a\nb\nc", two
        // calls return "a" and "b" without polling, and "c" waits for its newline.
        tampon.erase(0, lf + 1);
        return s;
      }
      const auto kalan = std::chrono::duration_cast<std::chrono::milliseconds>(son - Saat::now()).count();
      if (kalan <= 0) return std::nullopt;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(kalan)) <= 0) return std::nullopt;
      char t[65536];
      const ssize_t n = ::read(fd, t, sizeof t);
      if (n <= 0) return std::nullopt;
      bayt += static_cast<std::uint64_t>(n);
      tampon.append(t, static_cast<std::size_t>(n));
    }
  }
  // Şu ana dek gelmiş (okunmamış) baytlar; beklemez.
  std::uint64_t gelmis_bayt() {
    // Counts and discards: these bytes go neither to tampon nor to bayt, so satir can't return
    // them later. What satir has already moved into tampon isn't counted here.
    std::uint64_t n = 0;
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) return n;
      char t[65536];
      const ssize_t r = ::read(fd, t, sizeof t);
      if (r <= 0) return n;
      n += static_cast<std::uint64_t>(r);
    }
  }
  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
  // would end the process. The result is dropped; the caller notices when no reply line comes.
  void yaz(const std::string& s) { (void)!::send(fd, s.data(), s.size(), MSG_NOSIGNAL); }
};

// One channel server with its own temporary directory, thread pools and host state. The
// environment variables it sets are process-wide and aren't restored: the instances built in
// reddedilenler replace those of the one in calis, which therefore finishes its own measurements
// first.
class Olcum {
 public:
  explicit Olcum(const std::function<void(BoruSunucuAyari&)>& ayarla = {})
      : havuz_(std::max(2u, std::thread::hardware_concurrency())), bloklu_(2) {
    char sablon[] = "/tmp/kestrova-boru-olcum-XXXXXX";
    klasor_ = ::mkdtemp(sablon);
    // Başka hesapların bağlanabilmesi için (kanal her hesaba açıktır, kimliğe sonra bakılır).
    ::chmod(klasor_.c_str(), 0755);
    ::setenv("KESTROVA_BORU_KLASORU", (klasor_ + "/boru").c_str(), 1);
    ::setenv("LOCALAPPDATA", (klasor_ + "/veri").c_str(), 1);
    ::setenv("ProgramData", (klasor_ + "/makine").c_str(), 1);
    ::setenv("KESTROVA_OTURUM", "1", 1);
    if (const passwd* pw = ::getpwuid(::geteuid())) ::setenv("KESTROVA_OTURUM_KULLANICISI", pw->pw_name, 1);
    host_.ad = "olcum";
    host_.gecici->yaz("abc234");
    host_.numara->store(123456789);
    host_.port = 7070;
    host_.guvenlik_kodu = "34A1·9907·C802";
    BoruSunucuAyari ayar;
    ayar.bloklu = bloklu_.get_executor();
    ayar.kancalar.pano_tanisi = [] { return std::string(); };
    // Runs after the defaults are filled in and before the server starts, so a caller can override
    // any of them.
    if (ayarla) ayarla(ayar);
    asio::co_spawn(havuz_.get_executor(), boruyu_dinle(host_, yayin_, ayar), asio::detached);
    // The listener starts on another thread, so connect until it answers: 500 tries with 10 ms
    // pauses, about 5 s. If it never does, construction still completes and baglan returns an
    // empty vector.
    for (int i = 0; i < 500; ++i) {
      if (auto fd = platform::boruya_baglan(1)) {
        ::close(*fd);
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
  }
  ~Olcum() {
    // Both pools must be stopped and joined here. Members are destroyed in reverse order, so host_
    // and yayin_ would otherwise go away while pool threads were still running.
    havuz_.stop();
    havuz_.join();
    bloklu_.stop();
    bloklu_.join();
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code hk;
    std::filesystem::remove_all(klasor_, hk);
  }

  // İlk Durum'u okunmuş istemciler.
  std::vector<std::unique_ptr<Istemci>> baglan(std::size_t n) {
    // May hold fewer than n clients, since the first failed connection or missing first line ends
    // the loop. Callers must use the size of the result, not n.
    std::vector<std::unique_ptr<Istemci>> v;
    for (std::size_t i = 0; i < n; ++i) {
      auto fd = platform::boruya_baglan(1);
      if (!fd) break;
      auto c = std::make_unique<Istemci>();
      c->fd = *fd;
      if (!c->satir(5s)) break;
      v.push_back(std::move(c));
    }
    return v;
  }

  HostDurumu& host() { return host_; }

 private:
  std::string klasor_;
  asio::thread_pool havuz_;
  asio::thread_pool bloklu_;
  HostDurumu host_;
  std::shared_ptr<Yayin<HostOlayi>> yayin_ = std::make_shared<Yayin<HostOlayi>>(16);
};

void yaz(const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fflush(stdout);
}

// Covers the calling thread only, so both readings of a difference must be taken on the thread
// being measured.
double is_parcacigi_islemci_sn() {
  rusage r{};
  ::getrusage(RUSAGE_THREAD, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Başka bir hesabın (nobody) art arda reddedilen bağlantıları: sunucunun bunlara harcadığı işlemci
// (sürecin toplamından istemci iş parçacığınınki düşülür) ve günlüğe yazılan bayt. Günlük, hizmet
// kipindeki gibi her satırda boşaltılan bir dosyadır. `sinirli` değilse her ret kendi satırıyla
// yazılır.
struct RetOlcumu {
  double islemci_ms = 0;
  std::uint64_t gunluk_bayt = 0;
  // Only connections seen to be closed by the server count; this is the divisor when calis scales
  // the results to 1000.
  std::size_t ret = 0;
};
RetOlcumu reddedilenler(std::size_t adet, bool sinirli) {
  char sablon[] = "/tmp/kestrova-ret-gunlugu-XXXXXX";
  const int gfd = ::mkstemp(sablon);
  std::FILE* gunluk = ::fdopen(gfd, "w");
  ::unlink(sablon);
  // Declared outside the block so that it outlives the server. The block's end joins the server
  // threads, which write to gunluk, before fclose releases it.
  RetOlcumu r;
  {
    Olcum o([&](BoruSunucuAyari& a) {
      if (!sinirli) a.ret_gunlugu.satir_siniri = std::numeric_limits<std::size_t>::max();
      a.gunluk = [gunluk](const std::string& s) {
        std::fwrite(s.data(), 1, s.size(), gunluk);
        std::fputc('\n', gunluk);
        std::fflush(gunluk);
      };
    });
    double istemci = 0;
    // Read after the server is up, so its setup isn't charged to the rejections.
    const double bas = islemci_sn();
    // The raw calls change only this thread, and its end discards the identity. Groups go first,
    // while the thread still has the right to change them. Without that right it returns early,
    // leaving ret and istemci at 0. The join makes both readable below.
    std::thread([&] {
      // Yalnız bu iş parçacığı nobody olur (ham sistem çağrıları); kanal kimliği bağlanırken görür.
      if (syscall(SYS_setgroups, 0, nullptr) != 0 || syscall(SYS_setresgid, -1, 65534, -1) != 0 ||
          syscall(SYS_setresuid, -1, 65534, -1) != 0)
        return;
      const double ib = is_parcacigi_islemci_sn();
      for (std::size_t i = 0; i < adet; ++i) {
        auto fd = platform::boruya_baglan(1);
        if (!fd) break;
        // Sunucu kapatana dek (ret).
        pollfd p{*fd, POLLIN, 0};
        char c;
        // A read of 0 is the server's close. A timeout, a received byte or a read error isn't
        // counted as a rejection.
        if (::poll(&p, 1, 5000) == 1 && ::read(*fd, &c, 1) == 0) ++r.ret;
        ::close(*fd);
      }
      istemci = is_parcacigi_islemci_sn() - ib;
    }).join();
    // With 0.30 s for the whole process and 0.12 s for the client thread, 180 ms remain for the
    // server.
    r.islemci_ms = (islemci_sn() - bas - istemci) * 1000.0;
    std::fflush(gunluk);
    struct stat st {};
    if (::fstat(gfd, &st) == 0) r.gunluk_bayt = static_cast<std::uint64_t>(st.st_size);
  }
  std::fclose(gunluk);
  return r;
}

int calis() {
  const bool kisa = olcum::kisa_kip();
  Olcum o;

  // Sessiz host.
  {
    auto v = o.baglan(10);
    const auto sure = kisa ? 1200ms : 3000ms;
    std::this_thread::sleep_for(sure);
    std::uint64_t toplam = 0;
    for (auto& c : v) toplam += c->gelmis_bayt();
    yaz(fmt::format("sessiz host: {} istemci, ilk Durum'dan sonra {} bayt ({} s) — hedef 0\n", v.size(), toplam,
                    std::chrono::duration<double>(sure).count()));
  }

  // SifreYenile gecikmesi.
  {
    auto v = o.baglan(1);
    if (v.empty()) return 1;
    Istemci& c = *v.front();
    std::vector<double> ms;
    const int tur = kisa ? 50 : 1000;
    for (int i = 0; i < tur; ++i) {
      const auto bas = Saat::now();
      // The clock stops once two lines have arrived; their contents aren't checked.
      c.yaz("{\"tur\":\"SifreYenile\"}\n");
      auto tamam = c.satir(5s);
      auto durum = c.satir(5s);
      if (!tamam || !durum) return 1;
      ms.push_back(std::chrono::duration<double, std::milli>(Saat::now() - bas).count());
    }
    // Sorting makes the percentiles plain indexes: 1000 rounds use 500 and 990, while 50 rounds
    // use 25 and 49, the latter being the slowest.
    std::sort(ms.begin(), ms.end());
    yaz(fmt::format("SifreYenile → Tamam + Durum: p50 {:.3f} ms, p99 {:.3f} ms ({} tur)\n", ms[ms.size() / 2],
                    ms[ms.size() * 99 / 100], ms.size()));
  }

  // Durum kurmanın kilit tutma süresi (beş kilit kayıt bitene dek tutulur; ayar dosyası içeride okunur).
  double tutma_us = 0;
  {
    const int n = kisa ? 200 : 5000;
    const auto bas = Saat::now();
    for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(durum_olustur(o.host()));
    tutma_us = std::chrono::duration<double, std::micro>(Saat::now() - bas).count() / n;
    yaz(fmt::format("durum_olustur (kilitler tutulurken): {:.1f} µs/çağrı\n", tutma_us));
  }

  // 1, 10, 100 istemcide işlemci ve kilit payı; değişikliğin herkese varışı; bellek.
  for (std::size_t n : {std::size_t{1}, std::size_t{10}, std::size_t{100}}) {
    // Clients and server share the process, so the growth per client covers both ends of the
    // connection.
    const long rss_once = rss_kib();
    auto v = o.baglan(n);
    const long rss_sonra = rss_kib();
    const auto sure = kisa ? 1000ms : 5000ms;
    const double cpu_once = islemci_sn();
    // This thread sleeps and the clients have no threads of their own, so the time spent in this
    // window is the server's.
    std::this_thread::sleep_for(sure);
    const double cpu = islemci_sn() - cpu_once;
    const double saniye = std::chrono::duration<double>(sure).count();
    // Her istemci saniyede 2 kez durum kurar.
    const double kilit_payi = tutma_us * 2.0 * static_cast<double>(v.size()) / 1e6;
    // The value differs in each round, and the search below includes the closing quote, so
    // "yeni10" can't match "yeni100" or an earlier state.
    o.host().gecici->yaz("yeni" + std::to_string(n));
    const auto degisim = Saat::now();
    double en_gec = 0;
    std::size_t varan = 0;
    // Clients are read in turn, so the time is when this loop reaches the line, not when it
    // arrived. A client that stays silent for 2 s also delays the figures of those after it.
    for (auto& c : v) {
      for (;;) {
        auto s = c->satir(2s);
        if (!s) break;
        if (s->find("\"gecici\":\"yeni" + std::to_string(n) + "\"") != std::string::npos) {
          en_gec = std::max(en_gec, std::chrono::duration<double, std::milli>(Saat::now() - degisim).count());
          ++varan;
          break;
        }
      }
    }
    // At 40 µs per call, 100 clients give 40 × 2 × 100 / 1e6 = 0.008, printed as 0.800 percent.
    // The processor share is relative to one core and can exceed 100.
    yaz(fmt::format("{:3} istemci: sunucu işlemcisi %{:.2f} (sessiz), kilit tutma payı %{:.3f}; değişiklik {}/{} "
                    "istemciye en geç {:.0f} ms'de (hedef ≤ 500); istemci başına ~{:.1f} KiB\n",
                    v.size(), 100.0 * cpu / saniye, 100.0 * kilit_payi, varan, v.size(), en_gec,
                    v.empty() ? 0.0 : static_cast<double>(rss_sonra - rss_once) / static_cast<double>(v.size())));
  }

  // Reddedilen bağlantılar: sınırsız satır ve öntanımlı sınır (aralık başına 5 satır + özet).
  {
    const std::size_t adet = kisa ? 200 : 1000;
    for (bool sinirli : {false, true}) {
      const auto r = reddedilenler(adet, sinirli);
      // Scales to 1000 rejections: 200 give a factor of 5. With none the factor is 0, which avoids
      // dividing by zero.
      const double binde = r.ret == 0 ? 0.0 : 1000.0 / static_cast<double>(r.ret);
      yaz(fmt::format("{} ret ({}): sunucu işlemcisi 1000 rette {:.1f} ms, günlüğe 1000 rette {:.0f} bayt\n", r.ret,
                      sinirli ? "sınırlı günlük" : "her ret bir satır", r.islemci_ms * binde,
                      static_cast<double>(r.gunluk_bayt) * binde));
    }
  }
  return 0;
}

}  // namespace
}  // namespace kestrova

// The exit code is 1 when the SifreYenile stage gets no connection or misses a reply.
int main() { return kestrova::calis(); }
