// Hizmetin ölçümü.
//  - Gözetim döngüsünün boştaki işlemcisi (saniyede bir tur: oturum tablosunu okur, Ctrl+Alt+Del
//    olayını 1 s bekler), gerçek tablo, olay ve günlükle; host süreci sahte (çalışıyor).
//  - Kökte, kendi ağ ad alanında gerçek kurulumla: "Kur"dan (hizmet kur) hizmetin hostunun bir
//    görüntüleyiciye (kestrova sina, 7070'e, hostun tek kullanımlık şifresiyle) yanıt vermesine dek
//    geçen süre; hizmet yöneticisinin açılıştaki gibi başlatılmasından (kestrova hizmet-yoneticisi)
//    aynı yanıta dek geçen süre; ikisi de hizmetin kendi beklemeleriyle (hizmet başlangıcı, hostun
//    ilk başlatılışı) ve tek başına bir host açılışıyla karşılaştırılır. Hizmet sürecinin,
//    yöneticisinin ve (Xvfb varsa) tepsinin 30 s boyunca boştaki işlemcisi; oturum değişince yeni
//    oturumda hostun hizmet vermesine dek geçen süre (hedef ≈ 3 s + host açılışı).
//  Yardımcı çizgiler: hizmetin kendi beklemeleri (oturum turu 1 s, pencere yokken devir beklemesi
//  yok) artı tek başına bir hostun açılışı; hedef, ölçülen sürenin bunların 1 s içinde olması.
//  Hostun SIGKILL'inden bilgisayarın bir görüntüleyiciye yeniden yanıt vermesine: ilk ölümde gerçek
//  beklemeyle (4 s), sonra beklemeler 1 ms'lik birimle 50 ölümde p50/p99 (beklemenin dışındaki süre);
//  oturum değişiminden yeni oturumun hostunun görüntüleyiciye yanıt vermesine 20 değişimde p50/p99.
//  KESTROVA_OLCUM_KISA=1: boşta ölçümleri 10 s, 5 ölüm, 3 oturum değişimi.
#include <algorithm>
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
#include <fcntl.h>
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
#include "kestrova/hizmet/hizmet_yoneticisi.hpp"
#include "kestrova/hizmet/host_hizmet.hpp"
#include "kestrova/hizmet/kurulum.hpp"
#include "kestrova/hizmet/oturum_tablosu.hpp"
#include "kestrova/kayitlar/klasorler.hpp"

namespace kestrova {
namespace {

using Saat = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Hizmetin oturum turu (gözetim döngüsü saniyede bir oturumlara bakar).
constexpr double OTURUM_TURU = 1.0;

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

// /proc/<pid>/stat alanları, süreç adından sonrakiler (ilki hal, 3. alan).
std::vector<std::string> stat_alanlari(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s;
  std::getline(f, s);
  std::vector<std::string> v;
  const auto k = s.rfind(')');
  if (k == std::string::npos) return v;
  std::istringstream a(s.substr(k + 2));
  for (std::string alan; a >> alan;) v.push_back(alan);
  return v;
}

// Bir sürecin şimdiye dek harcadığı işlemci (saniye): utime ve stime (14. ve 15. alanlar).
double surec_islemcisi(pid_t pid) {
  const auto a = stat_alanlari(pid);
  if (a.size() < 13) return 0;
  return static_cast<double>(std::stoull(a[11]) + std::stoull(a[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

pid_t ust_surec(pid_t pid) {
  const auto a = stat_alanlari(pid);
  return a.size() < 2 ? 0 : static_cast<pid_t>(std::stol(a[1]));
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

// Oturumun kanalındaki hostun ilk satırı (Durum).
std::optional<std::string> ilk_satir(std::uint32_t oturum) {
  auto fd = platform::boruya_baglan(oturum);
  if (!fd) return std::nullopt;
  std::string satir;
  const auto son = Saat::now() + 3s;
  while (Saat::now() < son) {
    pollfd p{*fd, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char b[4096];
    const ssize_t n = ::read(*fd, b, sizeof b);
    if (n <= 0) break;
    satir.append(b, static_cast<std::size_t>(n));
    if (satir.find('\n') != std::string::npos) break;
  }
  ::close(*fd);
  const auto nl = satir.find('\n');
  if (nl == std::string::npos) return std::nullopt;
  return satir.substr(0, nl);
}

// Durum satırındaki tek kullanımlık şifre.
std::optional<std::string> gecici_sifre(const std::string& durum) {
  const std::string anahtar = "\"gecici\":\"";
  const auto b = durum.find(anahtar);
  if (b == std::string::npos) return std::nullopt;
  const auto s = durum.find('"', b + anahtar.size());
  if (s == std::string::npos) return std::nullopt;
  return durum.substr(b + anahtar.size(), s - b - anahtar.size());
}

// Bir görüntüleyici (kestrova sina) 127.0.0.1:7070'e bağlanabiliyor mu: "Bağlandı:" satırı
// gelince (el sıkışma ve şifre tamam) görüntüleyici bitirilir; en çok 20 s.
bool goruntuleyici_yanit_aldi(const std::string& sifre, const std::filesystem::path& cikti) {
  int boru[2];
  if (::pipe2(boru, O_CLOEXEC) != 0) return false;
  const auto p = program_yolu();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(boru[1], 1);
    const int bos = ::open("/dev/null", O_WRONLY);
    ::dup2(bos, 2);
    ::execl(p.c_str(), p.c_str(), "sina", "127.0.0.1:7070", "--sifre", sifre.c_str(), "--cikti", cikti.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(boru[1]);
  std::string okunan;
  bool baglandi = false;
  const auto son = Saat::now() + 20s;
  while (!baglandi && Saat::now() < son) {
    pollfd pf{boru[0], POLLIN, 0};
    if (::poll(&pf, 1, 100) <= 0) continue;
    char b[1024];
    const ssize_t n = ::read(boru[0], b, sizeof b);
    if (n <= 0) break;
    okunan.append(b, static_cast<std::size_t>(n));
    baglandi = okunan.find("Bağlandı:") != std::string::npos;
  }
  ::close(boru[0]);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return baglandi;
}

// Hostun bir görüntüleyiciye yanıt vermesine dek geçen süre (`bas`tan).
std::optional<double> goruntuleyici_bekle(std::uint32_t oturum, std::chrono::seconds sinir, Saat::time_point bas,
                                          const std::filesystem::path& cikti) {
  const auto son = bas + sinir;
  while (Saat::now() < son) {
    auto d = ilk_satir(oturum);
    auto s = d ? gecici_sifre(*d) : std::nullopt;
    if (s && goruntuleyici_yanit_aldi(*s, cikti)) return std::chrono::duration<double>(Saat::now() - bas).count();
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;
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

// Xvfb'yi boş bir ekranda başlatır; ekran (":N") ve süreç ya da yok.
std::optional<std::pair<std::string, pid_t>> xvfb_baslat() {
  int boru[2];
  if (::pipe(boru) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(boru[1], 3);
    const int bos = ::open("/dev/null", O_WRONLY);
    ::dup2(bos, 1);
    ::dup2(bos, 2);
    ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(boru[1]);
  std::string n;
  char c;
  pollfd p{boru[0], POLLIN, 0};
  while (::poll(&p, 1, 10000) > 0 && ::read(boru[0], &c, 1) == 1 && c != '\n') n.push_back(c);
  ::close(boru[0]);
  if (n.empty()) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return std::nullopt;
  }
  return std::pair{":" + n, pid};
}

// Sıralı değerlerin yüzdeliği (en yakın sıra).
double yuzdelik(std::vector<double> v, double y) {
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(std::clamp(y / 100.0 * static_cast<double>(v.size()) - 0.5, 0.0,
                                                     static_cast<double>(v.size() - 1)));
  return v[i];
}

// Hostu SIGKILL ile öldürür; bilgisayarın bir görüntüleyiciye yeniden yanıt vermesine dek geçen süre.
std::optional<double> host_olumunden_yanita(std::uint32_t oturum, const std::filesystem::path& cikti) {
  std::optional<pid_t> host;
  for (const auto son = Saat::now() + 60s; !(host = kanal_hizmet_veriyor(oturum)) && Saat::now() < son;)
    std::this_thread::sleep_for(20ms);
  if (!host) return std::nullopt;
  const auto an = Saat::now();
  ::kill(*host, SIGKILL);
  // Ölen host yanıt saymasın: kanalı yenisi açana dek.
  while (kanal_hizmet_veriyor(oturum) == host && Saat::now() < an + 10s) std::this_thread::sleep_for(5ms);
  return goruntuleyici_bekle(oturum, 120s, an, cikti);
}

// Hizmeti durdurur ve açılıştaki gibi (hizmet-yoneticisi) bu sürecin ortamıyla yeniden başlatır.
void hizmeti_yeniden_baslat() {
  if (auto y = HizmetYoneticisi::baglan(false)) {
    if (auto h = y->ac(HIZMET_ADI)) hizmeti_durdur_bekle(*h);
  }
  (void)calistir({"hizmet-yoneticisi"});
}

// Hostun SIGKILL'inden yanıta (gerçek bekleme: ilk ölümden sonra 4 s) ve beklemeler 1 ms'ye
// kısaltılmışken 50 (kısa kipte 5) ölümde beklemenin dışındaki süre (ölümün fark edilmesi, hostun
// açılışı, görüntüleyicinin bağlanması); oturum değişiminden yeni oturumun hostunun görüntüleyiciye
// yanıt vermesine (20, kısa kipte 3 değişim).
void olum_ve_oturum_olcumleri(bool kisa, const std::filesystem::path& cikti) {
  tablo_yaz("konsol 1\noturum 1 etkin nobody -\noturum 2 etkin nobody -\n");
  if (!goruntuleyici_bekle(1, 120s, Saat::now(), cikti)) {
    yaz("ölüm ölçümü: host yanıt vermiyor\n");
    return;
  }
  if (auto ilk = host_olumunden_yanita(1, cikti))
    yaz(fmt::format("host SIGKILL → görüntüleyiciye yanıt (ilk ölüm, bekleme 4 s): {:.2f} s, beklemenin dışında {:.2f} s "
                    "(hedef ≤ 1 s)\n",
                    *ilk, *ilk - 4.0));
  ::setenv("KESTROVA_HIZMET_SURE_BIRIMI", "1", 1);
  hizmeti_yeniden_baslat();
  std::vector<double> olumler;
  const int n = kisa ? 5 : 50;
  for (int i = 0; i < n; ++i) {
    if (auto t = host_olumunden_yanita(1, cikti)) olumler.push_back(*t);
  }
  if (!olumler.empty())
    yaz(fmt::format("host SIGKILL → görüntüleyiciye yanıt, beklemeler 1 ms'lik birimle (beklemenin dışı), {} ölüm: "
                    "p50 {:.2f} s, p99 {:.2f} s, en çok {:.2f} s (hedef ≤ 1 s){}\n",
                    olumler.size(), yuzdelik(olumler, 50), yuzdelik(olumler, 99),
                    *std::max_element(olumler.begin(), olumler.end()),
                    static_cast<int>(olumler.size()) == n ? "" : fmt::format(", {} ölümde yanıt yok", n - static_cast<int>(olumler.size()))));
  std::vector<double> degisimler;
  const int d = kisa ? 3 : 20;
  for (int i = 0; i < d; ++i) {
    const std::uint32_t yeni = i % 2 == 0 ? 2 : 1;
    tablo_yaz(fmt::format("konsol {}\noturum 1 etkin nobody -\noturum 2 etkin nobody -\n", yeni));
    if (auto t = goruntuleyici_bekle(yeni, 60s, Saat::now(), cikti)) degisimler.push_back(*t);
  }
  if (!degisimler.empty())
    yaz(fmt::format("oturum değişimi → yeni oturumun hostu görüntüleyiciye yanıt, {} değişim: p50 {:.2f} s, p99 {:.2f} s "
                    "(oturum turu ≤ {:.1f} s + eski hostun kapanışı 0,5 s + host açılışı)\n",
                    degisimler.size(), yuzdelik(degisimler, 50), yuzdelik(degisimler, 99), OTURUM_TURU));
  ::unsetenv("KESTROVA_HIZMET_SURE_BIRIMI");
  tablo_yaz("konsol 1\noturum 1 etkin nobody -\noturum 2 etkin nobody -\n");
  hizmeti_yeniden_baslat();
}

void gercek_hizmet(bool kisa) {
  if (::geteuid() != 0) {
    yaz("gerçek hizmet: atlandı (kök gerekir)\n");
    return;
  }
  const auto cikti = std::filesystem::path(hizmet_veri_klasoru()).parent_path() / "sina.ppm";
  tablo_yaz("konsol 1\noturum 1 etkin nobody -\noturum 2 etkin nobody -\n");
  const auto kurulum = Saat::now();
  if (calistir({"hizmet", "kur"}) != 0) {
    yaz("gerçek hizmet: kurulum başarısız\n");
    return;
  }
  const double kur_suresi = std::chrono::duration<double>(Saat::now() - kurulum).count();
  auto ilk = kanal_bekle(1, 120s, kurulum);
  auto yanit = goruntuleyici_bekle(1, 120s, kurulum, cikti);
  if (!ilk || !yanit) {
    yaz("gerçek hizmet: host hizmet vermedi\n");
    (void)calistir({"kaldir"});
    return;
  }
  yaz(fmt::format("Kur → hizmetin hostu görüntüleyiciye yanıt verdi: {:.2f} s (hizmet kur komutu {:.2f} s, "
                  "kanal {:.2f} s)\n",
                  *yanit, kur_suresi, *ilk));
  const pid_t host = *kanal_hizmet_veriyor(1);
  const pid_t hizmet = ust_surec(host);
  const pid_t yonetici = ust_surec(hizmet);

  // Tepsi (Xvfb varsa): hizmetin hostunun kanalına bağlı bir `kestrova tepsi`.
  std::optional<std::pair<std::string, pid_t>> x = xvfb_baslat();
  pid_t tepsi = -1;
  if (x) {
    tepsi = ::fork();
    if (tepsi == 0) {
      ::setenv("DISPLAY", x->first.c_str(), 1);
      ::setenv("KESTROVA_OTURUM", "1", 1);
      ::setenv("KESTROVA_OTURUM_KULLANICISI", "root", 1);
      const int bos = ::open("/dev/null", O_WRONLY);
      ::dup2(bos, 1);
      ::dup2(bos, 2);
      const auto p = program_yolu();
      ::execl(p.c_str(), p.c_str(), "tepsi", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    std::this_thread::sleep_for(2s);  // açılış işi ölçüme girmesin
  }
  const auto olcum = kisa ? 10s : 30s;
  const double h0 = surec_islemcisi(hizmet), y0 = surec_islemcisi(yonetici), t0 = tepsi > 0 ? surec_islemcisi(tepsi) : 0;
  std::this_thread::sleep_for(olcum);
  const double sn = std::chrono::duration<double>(olcum).count();
  yaz(fmt::format("boştaki işlemci: hizmet %{:.3f}, yönetici %{:.3f}, tepsi {} ({:.0f} s)\n",
                  100.0 * (surec_islemcisi(hizmet) - h0) / sn, 100.0 * (surec_islemcisi(yonetici) - y0) / sn,
                  tepsi > 0 ? fmt::format("%{:.3f}", 100.0 * (surec_islemcisi(tepsi) - t0) / sn) : std::string("ölçülmedi (Xvfb yok)"),
                  sn));
  if (tepsi > 0) {
    ::kill(tepsi, SIGKILL);
    ::waitpid(tepsi, nullptr, 0);
  }
  if (x) {
    ::kill(x->second, SIGTERM);
    ::waitpid(x->second, nullptr, 0);
  }

  // Açılıştaki gibi: yönetici, hizmet ve host ölür; hizmet yöneticisi yeniden başlatılır.
  for (pid_t p : {yonetici, hizmet, host}) ::kill(p, SIGKILL);
  std::this_thread::sleep_for(300ms);
  const auto acilis_basi = Saat::now();
  (void)calistir({"hizmet-yoneticisi"});
  auto acilis_yaniti = goruntuleyici_bekle(1, 120s, acilis_basi, cikti);
  yaz(acilis_yaniti ? fmt::format("hizmet yöneticisinin başlatılması → host görüntüleyiciye yanıt verdi: {:.2f} s\n",
                                  *acilis_yaniti)
                    : std::string("hizmet yöneticisinin başlatılması: host yanıt vermedi\n"));

  olum_ve_oturum_olcumleri(kisa, cikti);
  std::optional<double> tasima;
  if (!kisa) {
    tablo_yaz("konsol 2\noturum 1 etkin nobody -\noturum 2 etkin nobody -\n");
    const auto degisim = Saat::now();
    tasima = kanal_bekle(2, 60s, degisim);
  }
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
  if (!host_acilisi) {
    yaz("tek başına host açılışı: ölçülemedi\n");
    return;
  }
  yaz(fmt::format("tek başına host açılışı (kanal): {:.2f} s; Kur'da hizmetin payı {:.2f} s, açılışta {}\n",
                  *host_acilisi, *yanit - *host_acilisi,
                  acilis_yaniti ? fmt::format("{:.2f} s", *acilis_yaniti - *host_acilisi) : std::string("-")));
  // Yardımcı çizgi: hizmetin kendi beklemeleri (oturum turu 1 s; devir: pencere yok, bekleme yok)
  // ve host açılışı; Kur'da bunlara hizmet kur komutunun süresi eklenir.
  const double kur_cizgisi = kur_suresi + OTURUM_TURU + *host_acilisi;
  const double acilis_cizgisi = OTURUM_TURU + *host_acilisi;
  yaz(fmt::format("yardımcı çizgiler: Kur {:.2f} s (komut {:.2f} + oturum turu {:.1f} + host açılışı {:.2f}), ölçülen "
                  "{:.2f} s, fark {:+.2f} s (hedef ≤ +1 s); açılış {:.2f} s, ölçülen {}\n",
                  kur_cizgisi, kur_suresi, OTURUM_TURU, *host_acilisi, *yanit, *yanit - kur_cizgisi, acilis_cizgisi,
                  acilis_yaniti ? fmt::format("{:.2f} s, fark {:+.2f} s (hedef ≤ +1 s)", *acilis_yaniti,
                                              *acilis_yaniti - acilis_cizgisi)
                                : std::string("-")));
  if (tasima)
    yaz(fmt::format("oturum değişiminden yeni hostun hizmet vermesine: {:.2f} s; hizmetin payı {:.2f} s (hedef ≈ 3 s + "
                    "host açılışı = {:.2f} s)\n",
                    *tasima, *tasima - *host_acilisi, 3.0 + *host_acilisi));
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
  // Ad alanının geri döngü arayüzü kapalı başlar: görüntüleyici 127.0.0.1'e bağlanır.
  if (std::getenv("KESTROVA_OLCUM_AD_ALANI")) (void)std::system("ip link set lo up 2>/dev/null");
  char sablon[] = "/tmp/kestrova-hizmet-olcum-XXXXXX";
  const std::filesystem::path klasor = ::mkdtemp(sablon);
  ::chmod(klasor.c_str(), 0755);
  for (const auto& [ad, alt] : {std::pair{"ProgramData", "pd"}, {"ProgramFiles", "pf"}, {"PUBLIC", "genel"}, {"HOME", "ev"},
                                {"KESTROVA_BORU_KLASORU", "boru"}, {"KESTROVA_SYSTEMD_KOKU", "systemd"},
                                {"KESTROVA_UYGULAMALAR_KLASORU", "uygulamalar"}})
    ::setenv(ad, (klasor / alt).c_str(), 1);
  ::setenv("KESTROVA_OLAY_ONEKI", fmt::format("olcum-{}-", ::getpid()).c_str(), 1);
  for (const char* ad : {"LOCALAPPDATA", "DISPLAY", "SUDO_UID", "KESTROVA_OTURUM", "KESTROVA_OTURUM_KULLANICISI"}) ::unsetenv(ad);
  ::setenv("KESTROVA_SENTETIK", "1", 1);  // ekransız makinede hostun deneme görüntüsü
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
