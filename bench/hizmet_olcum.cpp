// Hizmetin ölçümü.
//  - Gözetim döngüsünün boştaki işlemcisi (saniyede bir tur: oturum tablosunu okur, Ctrl+Alt+Del
//    olayını 1 s bekler), gerçek tablo, olay ve günlükle; host süreci sahte (çalışıyor).
//  - Kökte, kendi ağ ad alanında gerçek kurulumla: hizmet sürecinin ve yöneticisinin boştaki
//    işlemcisi, oturum değişince yeni oturumda hostun hizmet vermesine dek geçen süre ve tek başına bir
//    host açılışı (karşılaştırma: hedef ≈ 3 s + host açılışı).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/core.h>

#include "bench/ortak/olcum.hpp"
#include "kestrova/boru/boru_platform.hpp"
#include "kestrova/hizmet/hizmet_calisma.hpp"
#include "kestrova/hizmet/hizmet_gunlugu.hpp"
#include "kestrova/hizmet/host_hizmet.hpp"
#include "kestrova/hizmet/oturum_tablosu.hpp"
#include "kestrova/kayitlar/klasorler.hpp"

namespace kestrova {
namespace {

using Saat = std::chrono::steady_clock;
using namespace std::chrono_literals;

void yaz(const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fflush(stdout);
}

double is_parcacigi_islemcisi() {
  rusage r{};
  ::getrusage(RUSAGE_THREAD, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Bir sürecin şimdiye dek harcadığı işlemci (saniye).
double surec_islemcisi(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s;
  std::getline(f, s);
  const auto k = s.rfind(')');
  if (k == std::string::npos) return 0;
  std::istringstream a(s.substr(k + 2));
  std::string alan;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && a >> alan; ++i) {
    if (i == 14) utime = std::stoull(alan);
    if (i == 15) stime = std::stoull(alan);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

pid_t ust_surec(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s;
  std::getline(f, s);
  const auto k = s.rfind(')');
  if (k == std::string::npos) return 0;
  std::istringstream a(s.substr(k + 2));
  std::string hal;
  pid_t ust = 0;
  a >> hal >> ust;
  return ust;
}

std::filesystem::path program_yolu() {
  std::error_code hk;
  return std::filesystem::read_symlink("/proc/self/exe", hk).parent_path().parent_path() / "kestrova" / "kestrova";
}

int calistir(const std::vector<std::string>& sozcukler) {
  const auto p = program_yolu();
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>(p.c_str())};
    for (const auto& s : sozcukler) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    ::execv(p.c_str(), argv.data());
    ::_exit(127);
  }
  int durum = 0;
  ::waitpid(pid, &durum, 0);
  return WIFEXITED(durum) ? WEXITSTATUS(durum) : -1;
}

// Oturumun kanalına bağlanıp ilk satırı okur; hostun süreci ya da yok.
std::optional<pid_t> kanal_hizmet_veriyor(std::uint32_t oturum) {
  auto fd = platform::boruya_baglan(oturum);
  if (!fd) return std::nullopt;
  pollfd p{*fd, POLLIN, 0};
  char c = 0;
  std::optional<pid_t> sonuc;
  if (::poll(&p, 1, 3000) > 0 && ::read(*fd, &c, 1) == 1) {
    if (auto k = platform::uc_kimligi(*fd)) sonuc = static_cast<pid_t>(k->surec);
  }
  ::close(*fd);
  return sonuc;
}

std::optional<double> kanal_bekle(std::uint32_t oturum, std::chrono::seconds sinir, Saat::time_point bas) {
  const auto son = bas + sinir;
  while (Saat::now() < son) {
    if (kanal_hizmet_veriyor(oturum)) return std::chrono::duration<double>(Saat::now() - bas).count();
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

void tablo_yaz(const std::string& metin) {
  const auto yol = oturum_tablosu_yolu();
  std::filesystem::create_directories(yol.parent_path());
  const auto gecici = yol.string() + ".yeni";
  std::ofstream(gecici) << metin;
  ::chmod(gecici.c_str(), 0644);
  std::filesystem::rename(gecici, yol);
}

void dongu_islemcisi(bool kisa) {
  tablo_yaz("konsol 1\noturum 1 etkin nobody -\noturum 2 etkin nobody -\n");
  std::filesystem::create_directories(hizmet_veri_klasoru());
  auto sas = AdliOlay::yarat(SAS_OLAYI);
  GozetimOrtami o;
  o.simdi = [] { return Saat::now(); };
  o.oturum_sec = [] { return host_oturumu_sec(); };
  o.host_baslat = [](std::uint32_t) -> Sonuc<HostSureci> {
    HostSureci h;
    h.calisiyor = [] { return true; };
    h.bitmesini_bekle = [](std::chrono::milliseconds) { return false; };
    h.sonlandir = [] {};
    return h;
  };
  o.gunluk = [](std::string_view m) { hizmet_gunlugune_yaz(m); };
  if (sas) o.sas_bekle = [&sas](std::chrono::milliseconds s) { return sas->bekle_ve_sifirla(s); };
  o.uyu = [](std::chrono::milliseconds s) { std::this_thread::sleep_for(s); };
  HostGozetmeni g(std::move(o));
  g.tur();  // host "başlar"
  const int tur = kisa ? 3 : 20;
  const double cpu_once = is_parcacigi_islemcisi();
  const auto bas = Saat::now();
  for (int i = 0; i < tur; ++i) g.tur();
  const double cpu = is_parcacigi_islemcisi() - cpu_once;
  const double sure = std::chrono::duration<double>(Saat::now() - bas).count();
  yaz(fmt::format("gözetim döngüsü boşta: {} tur {:.2f} s'de, işlemci {:.3f} ms/tur (%{:.4f})\n", tur, sure,
                  1000.0 * cpu / tur, 100.0 * cpu / sure));
  if (sas) AdliOlay::kaldir(SAS_OLAYI);
}

void gercek_hizmet(bool kisa) {
  if (::geteuid() != 0) {
    yaz("gerçek hizmet: atlandı (kök gerekir)\n");
    return;
  }
  tablo_yaz("konsol 1\noturum 1 etkin nobody -\noturum 2 etkin nobody -\n");
  if (calistir({"hizmet", "kur"}) != 0) {
    yaz("gerçek hizmet: kurulum başarısız\n");
    return;
  }
  const auto kurulum = Saat::now();
  auto ilk = kanal_bekle(1, 120s, kurulum);
  if (!ilk) {
    yaz("gerçek hizmet: host hizmet vermedi\n");
    (void)calistir({"kaldir"});
    return;
  }
  yaz(fmt::format("kurulumdan hostun hizmet vermesine: {:.2f} s\n", *ilk));
  const pid_t host = *kanal_hizmet_veriyor(1);
  const pid_t hizmet = ust_surec(host);
  const pid_t yonetici = ust_surec(hizmet);
  const auto olcum = kisa ? 2s : 10s;
  const double h0 = surec_islemcisi(hizmet), y0 = surec_islemcisi(yonetici);
  std::this_thread::sleep_for(olcum);
  const double sn = std::chrono::duration<double>(olcum).count();
  yaz(fmt::format("boştaki işlemci: hizmet %{:.3f}, yönetici %{:.3f} ({:.0f} s)\n",
                  100.0 * (surec_islemcisi(hizmet) - h0) / sn, 100.0 * (surec_islemcisi(yonetici) - y0) / sn, sn));
  tablo_yaz("konsol 2\noturum 1 etkin nobody -\noturum 2 etkin nobody -\n");
  const auto degisim = Saat::now();
  auto tasima = kanal_bekle(2, 60s, degisim);
  (void)calistir({"hizmet", "kaldir"});
  (void)calistir({"kaldir"});
  // Karşılaştırma: tek başına bir hostun açılışı (aynı ortam, oturum 7).
  const auto acilis = Saat::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("KESTROVA_OTURUM", "7", 1);
    const auto p = program_yolu();
    ::execl(p.c_str(), p.c_str(), "host", "--hizmet", "--sentetik", "--sunucu-yok", "--port", "0", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  auto host_acilisi = kanal_bekle(7, 60s, acilis);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  if (!tasima || !host_acilisi) {
    yaz("oturum değişimi: ölçülemedi\n");
    return;
  }
  yaz(fmt::format("oturum değişiminden yeni hostun hizmet vermesine: {:.2f} s; tek başına host açılışı {:.2f} s; "
                  "hizmetin payı {:.2f} s (hedef ≈ 3 s + host açılışı = {:.2f} s)\n",
                  *tasima, *host_acilisi, *tasima - *host_acilisi, 3.0 + *host_acilisi));
}

int calis() {
  const bool kisa = olcum::kisa_kip();
  // Kökte ve kendi ağ ad alanında değilsek orada yeniden çalış (hizmetin hostu 7070'i açar).
  if (::geteuid() == 0 && !std::getenv("KESTROVA_OLCUM_AD_ALANI")) {
    ::setenv("KESTROVA_OLCUM_AD_ALANI", "1", 1);
    std::error_code hk;
    const auto ben = std::filesystem::read_symlink("/proc/self/exe", hk);
    ::execlp("unshare", "unshare", "-n", ben.c_str(), static_cast<char*>(nullptr));
    // unshare yoksa burada sürer.
  }
  char sablon[] = "/tmp/kestrova-hizmet-olcum-XXXXXX";
  const std::filesystem::path klasor = ::mkdtemp(sablon);
  ::chmod(klasor.c_str(), 0755);
  for (const auto& [ad, alt] : {std::pair{"ProgramData", "pd"}, {"ProgramFiles", "pf"}, {"PUBLIC", "genel"}, {"HOME", "ev"},
                                {"KESTROVA_BORU_KLASORU", "boru"}})
    ::setenv(ad, (klasor / alt).c_str(), 1);
  ::setenv("KESTROVA_OLAY_ONEKI", fmt::format("olcum-{}-", ::getpid()).c_str(), 1);
  for (const char* ad : {"LOCALAPPDATA", "DISPLAY", "SUDO_UID", "KESTROVA_OTURUM", "KESTROVA_OTURUM_KULLANICISI"}) ::unsetenv(ad);
  dongu_islemcisi(kisa);
  gercek_hizmet(kisa);
  AdliOlay::kaldir(HOST_KAPAN_OLAYI);
  AdliOlay::kaldir(SAS_OLAYI);
  std::error_code hk;
  std::filesystem::remove_all(klasor, hk);
  return 0;
}

}  // namespace
}  // namespace kestrova

int main() { return kestrova::calis(); }
