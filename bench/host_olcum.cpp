// `kestrova host` açılışı: programın başlatılmasından "Bağlantı bekleniyor…" satırına dek geçen süre
// (kimlik, ayarlar, kendinden imzalı sertifika, QUIC ucu). Geçici bir veri klasörüyle, deneme
// kaynağıyla ve sunucusuz; her tur yeni bir süreç.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/ortak/olcum.hpp"

namespace kestrova {
namespace {

using Saat = std::chrono::steady_clock;

std::filesystem::path program_yolu() {
  // Ölçüm programı <derleme>/bench/ altında, kestrova <derleme>/kestrova/ altında.
  std::error_code hk;
  // Resolving the running binary's own link makes the result independent of the working directory.
  // The first parent_path() drops the file name and the second drops the bench directory.
  const auto ben = std::filesystem::read_symlink("/proc/self/exe", hk);
  return ben.parent_path().parent_path() / "kestrova" / "kestrova";
}

// Bir host açılışının süresi (saniye); başarısızsa negatif.
double bir_acilis(const std::filesystem::path& program, const std::filesystem::path& klasor) {
  int boru[2];
  // Both pipe ends close on exec, but the copy that dup2 puts on descriptor 1 does not inherit
  // that flag. The host therefore holds the write end only as its stdout.
  if (::pipe2(boru, O_CLOEXEC) != 0) return -1;
  // Taken before fork, so process creation and exec count towards the launch time.
  const auto basla = Saat::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(boru[1], 1);
    const int bos = ::open("/dev/null", O_WRONLY);
    ::dup2(bos, 2);
    ::setenv("LOCALAPPDATA", (klasor / "yerel").c_str(), 1);
    ::setenv("ProgramData", (klasor / "makine").c_str(), 1);
    ::setenv("KESTROVA_ORTAK", (klasor / "ortak").c_str(), 1);
    ::unsetenv("DISPLAY");
    ::execl(program.c_str(), program.c_str(), "host", "--sentetik", "--sunucu-yok", "--port", "0",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(boru[1]);
  std::string cikti;
  double sure = -1;
  char tampon[4096];
  for (;;) {
    pollfd p{boru[0], POLLIN, 0};
    // The 30 seconds apply to each wait, not to the whole launch. Timeout, error and end of output
    // all leave sure at -1.
    if (::poll(&p, 1, 30000) <= 0) break;
    const ssize_t n = ::read(boru[0], tampon, sizeof tampon);
    if (n <= 0) break;
    cikti.append(tampon, static_cast<std::size_t>(n));
    // Searches all the text so far, because the line may arrive split over several reads.
    if (cikti.find("Bağlantı bekleniyor…\n") != std::string::npos) {
      sure = std::chrono::duration<double>(Saat::now() - basla).count();
      break;
    }
  }
  ::close(boru[0]);
  ::kill(pid, SIGKILL);
  // Reaping the killed host also ensures it is gone before the next round uses the same folder.
  int durum = 0;
  ::waitpid(pid, &durum, 0);
  return sure;
}

void HostAcilisi(benchmark::State& durum) {
  const auto program = program_yolu();
  char sablon[] = "/tmp/kestrova-olcum-XXXXXX";
  if (!::mkdtemp(sablon)) {
    durum.SkipWithError("geçici klasör yok");
    return;
  }
  const std::filesystem::path klasor = sablon;
  // İlk açılış kimliği yaratır; ölçülen, kimliği olan hostun açılışıdır.
  if (bir_acilis(program, klasor) < 0) {
    durum.SkipWithError("host açılmadı");
    return;
  }
  double toplam = 0, en_cok = 0;
  std::int64_t n = 0;
  for (auto _ : durum) {
    const double s = bir_acilis(program, klasor);
    if (s < 0) {
      durum.SkipWithError("host açılmadı");
      break;
    }
    // With manual time only this value is reported, so killing and reaping the host are left out.
    durum.SetIterationTime(s);
    toplam += s;
    en_cok = std::max(en_cok, s);
    ++n;
  }
  // Zero rounds would divide by zero. Rounds of 0.2 s and 0.3 s give 250 ms and 300 ms.
  if (n > 0) {
    durum.counters["ort_ms"] = toplam / static_cast<double>(n) * 1000;
    durum.counters["en_cok_ms"] = en_cok * 1000;
    std::printf("host açılışı: ortalama %.1f ms, en çok %.1f ms (%lld tur)\n", toplam / static_cast<double>(n) * 1000,
                en_cok * 1000, static_cast<long long>(n));
  }
  std::error_code hk;
  std::filesystem::remove_all(klasor, hk);
}
BENCHMARK(HostAcilisi)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(olcum::kisa_kip() ? 2 : 20);

}  // namespace
}  // namespace kestrova

KESTROVA_OLCUM_ANA()
