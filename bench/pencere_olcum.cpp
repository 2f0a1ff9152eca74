// Ana pencerenin işlemci payı ve kareleri (kendi Xvfb'sinde, llvmpipe): gerçek program
// (`kestrova --sunucu-yok --sentetik --port 0`, kendi klasörleriyle) tek çalıştırmada sırayla:
//   1. görünür ve boşta, taze veri (logonun 10,4 s'de bir 3,4 s'lik ışık koşuları dahil);
//   2. logonun ışığı sürekli koşarken (imleç işaretin üstünde: dönem 3,4 s, hep koşar);
//   3. tepsiye gizli (pencerenin kapatma düğmesi);
// ve ayrı bir çalıştırmada görünür ve boşta, örnek veriyle (KESTROVA_ORNEK).
// İşlemci payı sürecin bütün iş parçacıklarının (çizicininki de) /proc/<pid>/stat'taki zamanından;
// 100 ms'lik dilimlerle ölçülür. Ekrana giden kareler X'in DAMAGE bildirimlerinden sayılır (her
// takas pencereye bir resim koyar). "Koşular arası": içinde ve yanındaki dilimlerde hiç kare
// olmayan dilimler. Kare başına işlemci: koşu evresinin işlemci zamanı / kare sayısı.
// Son olarak girdi: pencerede sıfır uzunlukta 50 Enter ve 50 tıklama (xdotool), kaybolanlar.
//
// Hedefler: gizliyken 0 kare; görünür boşta ≤ %5 (koşular dahil, 30 s ortalaması), koşular arası
// ≤ %1; koşu kare saatinde (≤ ekranın hızı, 60/s); kaybolan girdi 0.
// KESTROVA_OLCUM_KISA=1: evreler 30 yerine 4 s, girdi yalnız 10 + 10.
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <imgui.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <numeric>
#include <sstream>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "bench/ortak/ana_pencere.hpp"
#include "bench/ortak/olcum.hpp"
#include "kestrova/arayuz/pencere.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/arayuz/ust_cubuk_modeli.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/sahte_tepsi_yoneticisi.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova {
namespace {

using Saat = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto DILIM = 100ms;

std::chrono::seconds evre_suresi() { return olcum::kisa_kip() ? 4s : 30s; }

// Sürecin bütün iş parçacıklarının kullanıcı + çekirdek zamanı (saniye).
double islemci_zamani(pid_t pid) {
  std::ifstream f(fmt::format("/proc/{}/stat", pid));
  std::string satir;
  if (!std::getline(f, satir)) return 0;
  const auto kapanis = satir.rfind(')');
  if (kapanis == std::string::npos) return 0;
  std::istringstream s(satir.substr(kapanis + 2));
  std::string alan;
  unsigned long long utime = 0, stime = 0;
  // Kapanıştan sonra 3. alan durumdur; utime 14., stime 15. alandır (1'den sayarak).
  for (int i = 3; i <= 15 && (s >> alan); ++i) {
    if (i == 14) utime = std::stoull(alan);
    if (i == 15) stime = std::stoull(alan);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Süreç hâlâ çalışıyor mu (bitmiş ama beklenmemiş süreç 'Z' durumundadır).
bool yasiyor(pid_t pid) {
  std::ifstream f(fmt::format("/proc/{}/stat", pid));
  std::string satir;
  if (!std::getline(f, satir)) return false;
  const auto kapanis = satir.rfind(')');
  return kapanis != std::string::npos && kapanis + 2 < satir.size() && satir[kapanis + 2] != 'Z';
}

// Pencereye konan resimleri (takasları) X'in DAMAGE uzantısıyla sayan bir iş parçacığı.
class KareSayaci {
 public:
  KareSayaci(const std::string& ekran, std::uint64_t pencere) : d_(XOpenDisplay(ekran.c_str())) {
    int hata = 0;
    if (!d_ || !XDamageQueryExtension(d_, &olay_tabani_, &hata)) return;
    hasar_ = XDamageCreate(d_, static_cast<::Window>(pencere), XDamageReportRawRectangles);
    XSync(d_, False);
    isci_ = std::jthread([this](std::stop_token dur) {
      while (!dur.stop_requested()) {
        while (XPending(d_) > 0) {
          XEvent e;
          XNextEvent(d_, &e);
          if (e.type == olay_tabani_ + XDamageNotify) {
            const auto& n = reinterpret_cast<const XDamageNotifyEvent&>(e);
            if (!n.more) {
              std::lock_guard k(kilit_);
              zamanlar_.push_back(Saat::now());
            }
          }
        }
        std::this_thread::sleep_for(2ms);
      }
    });
  }
  ~KareSayaci() {
    isci_ = {};
    if (d_) XCloseDisplay(d_);
  }
  bool hazir() const { return d_ && hasar_ != 0; }
  std::vector<Saat::time_point> zamanlar() {
    std::lock_guard k(kilit_);
    return zamanlar_;
  }

 private:
  Display* d_ = nullptr;
  int olay_tabani_ = 0;
  Damage hasar_ = 0;
  std::mutex kilit_;
  std::vector<Saat::time_point> zamanlar_;
  std::jthread isci_;
};

struct Evre {
  double pay = 0;          // ortalama işlemci payı (bir çekirdeğin yüzdesi)
  double aradaki_pay = -1; // koşular arası dilimlerin payı (yoksa −1)
  std::size_t kare = 0;
  double saniye = 0;
};

// Bir evre: süre boyunca 100 ms'lik dilimlerde işlemci zamanı ve kareler.
Evre evreyi_olc(pid_t pid, KareSayaci& sayac, std::chrono::seconds sure) {
  const auto bas = Saat::now();
  const std::size_t onceki_kare = sayac.zamanlar().size();
  std::vector<double> islemci;
  std::vector<Saat::time_point> sinirlar;
  islemci.push_back(islemci_zamani(pid));
  sinirlar.push_back(bas);
  for (auto t = bas + DILIM; t <= bas + sure; t += DILIM) {
    std::this_thread::sleep_until(t);
    islemci.push_back(islemci_zamani(pid));
    sinirlar.push_back(Saat::now());
  }
  const auto zamanlar = sayac.zamanlar();
  Evre e;
  e.saniye = std::chrono::duration<double>(sinirlar.back() - sinirlar.front()).count();
  e.pay = 100.0 * (islemci.back() - islemci.front()) / e.saniye;
  e.kare = zamanlar.size() - onceki_kare;
  // Dilim başına kare.
  const std::size_t n = islemci.size() - 1;
  std::vector<int> kareler(n, 0);
  for (std::size_t i = onceki_kare; i < zamanlar.size(); ++i) {
    for (std::size_t j = 0; j < n; ++j)
      if (zamanlar[i] >= sinirlar[j] && zamanlar[i] < sinirlar[j + 1]) ++kareler[j];
  }
  double aradaki = 0, aradaki_sure = 0;
  for (std::size_t j = 1; j + 1 < n; ++j) {
    if (kareler[j - 1] || kareler[j] || kareler[j + 1]) continue;
    aradaki += islemci[j + 1] - islemci[j];
    aradaki_sure += std::chrono::duration<double>(sinirlar[j + 1] - sinirlar[j]).count();
  }
  if (aradaki_sure > 0) e.aradaki_pay = 100.0 * aradaki / aradaki_sure;
  return e;
}

void yaz(const char* ad, const Evre& e, const char* hedef) {
  fmt::print("{:<34} işlemci %{:5.2f}", ad, e.pay);
  if (e.aradaki_pay >= 0) fmt::print(" (koşular arası %{:.2f})", e.aradaki_pay);
  fmt::print(", {} kare / {:.0f} s ({:.1f}/s); {}\n", e.kare, e.saniye, static_cast<double>(e.kare) / e.saniye, hedef);
}

// Programı kendi klasörleriyle başlatır ve ana penceresinin görünmesini bekler.
bool baslat(olcum::AnaPencere& pr, Display* d, const std::string& ekran, bool ornek) {
  if (!olcum::ana_pencereyi_ac(pr, d, ekran, {"--sunucu-yok", "--sentetik", "--port", "0"}, {},
                               ornek ? "defter gecmis" : ""))
    return false;
  // Açılışın işleri (defter, dosyalar) otursun.
  std::this_thread::sleep_for(3s);
  return true;
}

void pencere_olc(Display* d, const std::string& ekran) {
  {
    olcum::AnaPencere pr;
    if (!baslat(pr, d, ekran, false)) {
      fmt::print("pencere görünmedi\n");
      return;
    }
    KareSayaci sayac(ekran, pr.pencere);
    if (!sayac.hazir()) {
      fmt::print("X DAMAGE uzantısı yok: kareler sayılamıyor\n");
      return;
    }
    const pid_t pid = pr.program->pid();
    // İmleç pencerenin dışında, logodan uzakta.
    test::fare_tasi(d, 1270, 790);
    XSync(d, False);
    std::this_thread::sleep_for(1s);
    const Evre bos = evreyi_olc(pid, sayac, evre_suresi());
    yaz("görünür, boşta, taze veri", bos, "hedef ≤ %5, koşular arası ≤ %1");

    // Logonun üstünde: ışık hep koşar.
    const test::PencereYeri y = test::pencere_yeri(d, pr.pencere);
    test::fare_tasi(d, y.x + static_cast<int>(ana::UST_CUBUK_YAN_KENAR) + 15, y.y + 29);
    XSync(d, False);
    std::this_thread::sleep_for(500ms);
    const Evre kosu = evreyi_olc(pid, sayac, evre_suresi());
    yaz("logonun ışığı sürekli koşarken", kosu, "hedef ≤ 60 kare/s (kare saati)");
    if (kosu.kare > 0)
      fmt::print("{:<34} {:.2f} ms işlemci / kare\n", "bir karenin bedeli (koşuda)",
                 1000.0 * kosu.pay / 100.0 * kosu.saniye / static_cast<double>(kosu.kare));
    test::fare_tasi(d, 1270, 790);

    // Tepsiye gizle: kapatma düğmesi (kendi tepsisi olan pencere gizlenir).
    test::kapatma_iletisi_gonder(d, pr.pencere);
    if (!test::bekle([&] { return !test::pencere_yeri(d, pr.pencere).gorunur; }, 20s)) {
      fmt::print("pencere gizlenmedi\n");
    } else {
      std::this_thread::sleep_for(500ms);
      const Evre gizli = evreyi_olc(pid, sayac, evre_suresi());
      if (yasiyor(pid))
        yaz("tepsiye gizli", gizli, "hedef 0 kare");
      else
        fmt::print("pencere gizlenmedi, program kapandı (tepsi yok mu?)\n");
    }
    pr.program->sonlandir();
  }
  {
    olcum::AnaPencere pr;
    if (!baslat(pr, d, ekran, true)) {
      fmt::print("örnek veriyle pencere görünmedi\n");
      return;
    }
    KareSayaci sayac(ekran, pr.pencere);
    test::fare_tasi(d, 1270, 790);
    XSync(d, False);
    std::this_thread::sleep_for(1s);
    const Evre bos = evreyi_olc(pr.program->pid(), sayac, evre_suresi());
    yaz("görünür, boşta, örnek veri", bos, "hedef ≤ %5, koşular arası ≤ %1");
    pr.program->sonlandir();
  }
}

// Girdi: sayan bir pencereye sıfır uzunlukta Enter'ler ve taşımanın ardından tıklamalar.
void girdi_olc() {
  if (test::komut_calistir({"xdotool", "version"}).durum != 0) {
    fmt::print("girdi: xdotool yok, ölçülmedi\n");
    return;
  }
  const int n = olcum::kisa_kip() ? 10 : 50;
  std::atomic<int> enter{0}, tiklama{0};
  std::atomic<std::uint64_t> tutamak{0};
  std::atomic<bool> bitti{false};
  std::shared_ptr<Yenileyici> yenileyici;
  std::mutex kilit;
  std::jthread surucu([&] {
    if (!test::bekle([&] { return tutamak.load() != 0; }, 60s)) return;
    const std::string id = std::to_string(tutamak.load());
    test::komut_calistir({"xdotool", "windowfocus", "--sync", id});
    std::vector<std::string> k = {"xdotool", "key", "--delay", "0"};
    for (int i = 0; i < n; ++i) k.push_back("Return");
    test::komut_calistir(k);
    std::vector<std::string> t = {"xdotool"};
    for (int i = 0; i < n; ++i)
      for (const std::string& a : {std::string("mousemove"), std::string("--window"), id, std::to_string(20 + 10 * i),
                                   std::to_string(30 + 7 * (i % 10)), std::string("click"), std::string("1")})
        t.push_back(a);
    test::komut_calistir(t);
    test::bekle([&] { return enter.load() >= n && tiklama.load() >= n; }, 10s);
    bitti = true;
    std::lock_guard g(kilit);
    if (yenileyici) yenileyici->yenile();
  });
  PencereSecenekleri s;
  s.baslik = "girdi";
  s.uygulama_adi = "KestrovaGirdi";
  s.ic_boyut = {600, 400};
  Bos r = pencereyi_calistir(s, [&](Pencere& p) -> Sonuc<std::unique_ptr<PencereUygulamasi>> {
    pencereyi_temalandir(p, TemaTercihi::Acik);
    struct U final : PencereUygulamasi {
      std::function<void(Pencere&)> f;
      void kare(Pencere& p) override { f(p); }
    };
    auto u = std::make_unique<U>();
    u->f = [&](Pencere& p) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("kok", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)) ++enter;
      if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) ++tiklama;
      ImGui::Text("Enter %d, tıklama %d", enter.load(), tiklama.load());
      ImGui::End();
      if (tutamak == 0 && p.kare_sayaci() >= 2) {
        std::lock_guard g(kilit);
        yenileyici = p.yenileyici();
        tutamak = p.yerel_tutamak().value_or(0);
      }
      if (bitti) p.kapat();
      p.sonraki_kare(2000ms);
    };
    return std::unique_ptr<PencereUygulamasi>(std::move(u));
  });
  if (!r) {
    fmt::print("girdi: pencere açılamadı: {}\n", r.hata().mesaj);
    return;
  }
  fmt::print("girdi: {} Enter'den {} kayboldu, {} tıklamadan {} kayboldu (hedef 0)\n", n, n - enter.load(), n,
             n - tiklama.load());
}

}  // namespace
}  // namespace kestrova

int main() {
  kestrova::test::XSunucusu x("1280x800x24");
  if (!x.hazir()) {
    std::fprintf(stderr, "Xvfb açılamadı\n");
    return 1;
  }
  x.ortama_yaz();
  // Ekranın sistem tepsisi: programın bildirim simgesi yerleşir, kapatma düğmesi pencereyi gizler.
  kestrova::test::SahteTepsiYoneticisi tepsi(x.gosterge());
  if (!tepsi.hazir()) std::fprintf(stderr, "tepsi yöneticisi kurulamadı\n");
  // Kapanan bir pencereye yapılan istek ölçümü durdurmasın.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Display* d = XOpenDisplay(x.gosterge().c_str());
  if (!d) return 1;
  kestrova::pencere_olc(d, x.gosterge());
  XCloseDisplay(d);
  kestrova::girdi_olc();
  return 0;
}
