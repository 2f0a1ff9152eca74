// Ana pencerenin ölçümleri (Xvfb, llvmpipe): açılıştan ilk pencereye ve 30. karenin resmine; en çok
// (12) son bağlantılı bağlan sayfasının kare süresi; boşta kare sayısı (yalnız 2 s'lik yenileme);
// 1000 iletilik bir sonuç yığınının tek karede boşaltılması; örnek defterle her sayfanın kare süresi
// (iki kare arası: kare güncellemesi, llvmpipe'ın çizimi ve takas; hedef en yoğun sayfada < 8 ms).
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <thread>

#include <fmt/core.h>

#include "bench/ortak/olcum.hpp"
#include "kestrova/arayuz/acilis.hpp"
#include "kestrova/arayuz/ornek_modeli.hpp"
#include "kestrova/arayuz/pencere.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova {
namespace {

using Saat = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The fractional milliseconds are kept: 1500 µs becomes 1.5, where an integer duration_cast would
// cut it to 1.
double ms(Saat::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// exec'ten pencerenin görünmesine ve 30. karenin resminin yazılmasına.
void acilis_olc(Display* d) {
  // With an odd number of rounds, size / 2 is the exact middle of the sorted list: index 2 of 5,
  // or index 0 when the short mode runs one round.
  const int tur = olcum::kisa_kip() ? 1 : 5;
  std::vector<double> gorunme, resim;
  // Each round gets its own data environment and temporary directory, so the image path does not
  // exist when the clock starts. The program object is declared last and is therefore destroyed
  // before the directories it was started with.
  for (int i = 0; i < tur; ++i) {
    test::VeriOrtami veri;
    test::GeciciDizin dizin;
    const auto yol = dizin / "kare30.png";
    const auto bas = Saat::now();
    test::CalisanProgram p(test::program_yolu(), {"--sunucu-yok", "--sentetik", "--port", "0"},
                           {"KESTROVA_ARAYUZ_KAYDET=" + yol.string(), "KESTROVA_ORNEK", "KESTROVA_YEREL_YOK=1"});
    // The window is looked up by its class on the shared X server. If it does not appear within 60
    // s the whole measurement is dropped, including rounds already finished, and no median is
    // printed.
    if (!test::bekle([&] { return test::sinifli_pencere(d, "Kestrova").has_value(); }, 60s)) {
      fmt::print("açılış: pencere görünmedi\n");
      return;
    }
    gorunme.push_back(ms(Saat::now() - bas));
    test::bekle([&] { return std::filesystem::exists(yol); }, 60s);
    resim.push_back(ms(Saat::now() - bas));
    p.sonlandir();
    // The next round searches for the same window class, so the old window has to be gone first;
    // otherwise that round could find it at once and record a start time near zero.
    test::bekle([&] { return !test::sinifli_pencere(d, "Kestrova").has_value(); }, 20s);
  }
  std::sort(gorunme.begin(), gorunme.end());
  std::sort(resim.begin(), resim.end());
  fmt::print("açılış → pencere görünür: ortanca {:.0f} ms (en az {:.0f}, en çok {:.0f}; {} tur; hedef < 500 ms)\n",
             gorunme[gorunme.size() / 2], gorunme.front(), gorunme.back(), tur);
  fmt::print("açılış → 30. karenin resmi: ortanca {:.0f} ms\n", resim[resim.size() / 2]);
}

// Filled by OlcumPenceresi through a reference and read by kare_olc after the window loop has
// returned, so it has to outlive the window object.
struct KareSonuclari {
  std::vector<double> sureler;
  std::uint64_t bos_kare = 0;
  double yigin_ms = 0;
  bool yigin_kaldi = false;
  std::chrono::seconds bos_suresi = olcum::kisa_kip() ? 5s : 20s;
};

// Süreç içinde çalışan pencere: her karenin süresi ölçülür; evreler sırayla.
class OlcumPenceresi final : public PencereUygulamasi {
 public:
  OlcumPenceresi(std::unique_ptr<ana::Uygulama> u, KareSonuclari& s) : s_(s), u_(std::move(u)) {}
  // The update is timed before the phase switch, so each phase acts on a frame whose work is
  // already done. Phases 0, 1 and the end of 2 ask for the next frame with a zero delay.
  void kare(Pencere& p) override {
    const auto bas = Saat::now();
    ana::kare_guncelle(*u_, p);
    const auto sure = Saat::now() - bas;
    ++kare_;
    switch (evre_) {
      case 0:  // ısınma
        p.sonraki_kare(0ms);
        // kare_ was already incremented above, so the 30th frame ends the warm-up. Resetting it to
        // 0 makes the next frame number 1 of phase 1, which then collects exactly 600 samples, or
        // 60 in short mode.
        if (kare_ >= 30) evre_ = 1, kare_ = 0;
        break;
      case 1:  // sürekli çizim, 12 son bağlantı
        s_.sureler.push_back(ms(sure));
        p.sonraki_kare(0ms);
        if (kare_ >= (olcum::kisa_kip() ? 60 : 600)) {
          evre_ = 2;
          kare_ = 0;
          bos_basi_ = Saat::now();
        }
        break;
      case 2:  // boşta: yalnız kendi istediği yenilemeler
        // No frame is requested while idling, because a request here would be counted as an idle
        // frame. The time is checked only when a frame arrives, so the phase ends on the first
        // frame at or after the limit, and that frame is included in bos_kare.
        if (Saat::now() - bos_basi_ >= s_.bos_suresi) {
          s_.bos_kare = kare_;
          evre_ = 3;
          for (int i = 0; i < 1000; ++i) {
            // Üç türün karışımı: çevrimiçi haritası, tanınmayan görüntüleyici, yerel ağ.
            if (i % 3 == 0) {
              // The numbers differ for each i, so these 334 messages (i = 0, 3, ..., 999) carry
              // distinct entries; the other two kinds get 333 messages each.
              u_->sonuc_kanali->gonder(ana::IsSonucu{ana::sonuclar::CevrimiciDurumlar{{{100000000u + i, true}}}});
            } else if (i % 3 == 1) {
              u_->sonuc_kanali->gonder(ana::IsSonucu{ana::sonuclar::GoruntuleyiciBitti{std::string("x"), 999999}});
            } else {
              u_->sonuc_kanali->gonder(ana::IsSonucu{ana::sonuclar::YerelAg{{}}});
            }
          }
          // Phase 3 must run on the very next frame, whose update meets the full channel.
          p.sonraki_kare(0ms);
        }
        break;
      case 3:
        // This frame's kare_guncelle ran before the switch, so its duration already contains the
        // handling of the queued messages. Taking from the channel afterwards shows whether
        // anything was left without affecting the time.
        s_.yigin_ms = ms(sure);
        s_.yigin_kaldi = u_->sonuc_kanali->hemen_al().has_value();
        p.kapat();
        evre_ = 4;
        break;
      default:
        break;
    }
  }
 private:
  KareSonuclari& s_;
  std::unique_ptr<ana::Uygulama> u_;
  int evre_ = 0;
  std::uint64_t kare_ = 0;
  Saat::time_point bos_basi_;
};

void kare_olc() {
  test::VeriOrtami veri;
  KareSonuclari sonuc;
  // Sürekli çizimin bütün bedeli ölçülür: kare saati beklenmez, her kare baştan çizilir.
  PencereSecenekleri secenekler = ana::ana_pencere_secenekleri();
  secenekler.olcum_kipi = true;
  auto r = pencereyi_calistir(secenekler, [&](Pencere& p) -> Sonuc<std::unique_ptr<PencereUygulamasi>> {
    pencereyi_temalandir(p);
    ana::UygulamaCevresi c;
    c.dis = ana::yerlesik_dis_islemler();
    c.ag_gorevleri = false;
    auto u = ana::Uygulama::kur(p.yenileyici(), ana::AcilisSecenekleri{}, std::move(c));
    if (!u) return std::move(u).hata();
    // The list is filled before the window object exists, so the warm-up frames already have all
    // 12 entries.
    for (int i = 0; i < 12; ++i) {
      (*u)->son_baglantilar.push_back(
          SonBaglanti{fmt::format("{} {} {}", 100 + i, 200 + i, 300 + i), fmt::format("Mağaza bilgisayarı {}", i),
                      std::nullopt, 1700000000u + static_cast<unsigned>(i), KayitTuru::Kestrova});
    }
    return std::unique_ptr<PencereUygulamasi>(std::make_unique<OlcumPenceresi>(std::move(*u), sonuc));
  });
  if (!r) {
    fmt::print("pencere açılamadı: {}\n", r.hata().mesaj);
    return;
  }
  auto& sureler = sonuc.sureler;
  // An empty list, for instance when the window closes during warm-up, would make the division by
  // size and the back() call below invalid.
  if (sureler.empty()) return;
  std::sort(sureler.begin(), sureler.end());
  const double ort = std::accumulate(sureler.begin(), sureler.end(), 0.0) / static_cast<double>(sureler.size());
  // The p95 index is rounded down and stays below the size: 600 samples give index 570, 60 give
  // 57.
  fmt::print("kare (12 son bağlantı, bağlan sayfası): ortalama {:.3f} ms, p95 {:.3f} ms, en çok {:.3f} ms ({} kare; "
             "çizim dahil değil, yalnız kare güncellemesi)\n",
             ort, sureler[sureler.size() * 95 / 100], sureler.back(), sureler.size());
  fmt::print("boşta: {} s içinde {} kare (yalnız 2 s'lik yenileme: ≈ {})\n", sonuc.bos_suresi.count(), sonuc.bos_kare,
             sonuc.bos_suresi.count() / 2);
  fmt::print("1000 iletilik sonuç yığını: tek karede {:.3f} ms, kanalda kalan: {}\n", sonuc.yigin_ms,
             sonuc.yigin_kaldi ? "var" : "yok");
}

// Örnek defterle her sayfa sırayla sürekli çizilir; iki kare arasındaki süre (çizim ve takas dahil).
class SayfaOlcumPenceresi final : public PencereUygulamasi {
 public:
  SayfaOlcumPenceresi(std::unique_ptr<ana::Uygulama> u, std::vector<ana::Sayfa> sayfalar,
                      std::vector<std::vector<double>>& sureler)
      : u_(std::move(u)), sayfalar_(std::move(sayfalar)), sureler_(sureler) {}
  void kare(Pencere& p) override {
    const auto simdi = Saat::now();
    if (sira_ >= sayfalar_.size()) {
      p.kapat();
      return;
    }
    // kare_ is zero-based here, so samples start at the 22nd frame of a page. That also skips the
    // first interval, which would reach back to the previous page or, on the first page, to an
    // unset onceki_. A page draws 321 frames and yields 300 samples; short mode draws 41 and
    // yields 20.
    if (kare_ > 20) sureler_[sira_].push_back(ms(simdi - onceki_));  // ısınmadan sonra
    onceki_ = simdi;
    u_->sayfa = sayfalar_[sira_];  // sayfayı bir eylem değiştirmesin
    ana::kare_guncelle(*u_, p);
    p.sonraki_kare(0ms);
    // The next frame was requested before the index moves on, so after the last page one more
    // frame arrives and closes the window at the top of this method.
    if (++kare_ > (olcum::kisa_kip() ? 40u : 320u)) {
      kare_ = 0;
      ++sira_;
    }
  }

 private:
  std::unique_ptr<ana::Uygulama> u_;
  std::vector<ana::Sayfa> sayfalar_;
  std::vector<std::vector<double>>& sureler_;
  std::size_t sira_ = 0;
  std::uint64_t kare_ = 0;
  Saat::time_point onceki_;
};

void sayfa_kareleri_olc() {
  test::VeriOrtami veri;
  const ana::OrnekVeri v = ana::ornek_verisi();
  using T = ana::Sayfa::Tur;
  const std::vector<std::pair<const char*, ana::Sayfa>> sayfalar = {
      {"Bağlan", ana::Sayfa::baglan()},
      {"Tüm bilgisayarlar", {T::TumBilgisayarlar, {}}},
      {"Sık kullanılanlar", {T::SikKullanilanlar, {}}},
      {"Çevrimiçi", {T::Cevrimici, {}}},
      {"Şube", ana::Sayfa::sube(v.defter.subeler.front().id)},
      {"Şubesiz", {T::Subesiz, {}}},
      {"Geçmiş", {T::Gecmis, {}}},
      {"Ayarlar", {T::Ayarlar, {}}},
  };
  // sirali, sayfalar and sureler share one order; the index used while drawing is the one that
  // finds the page name when printing.
  std::vector<ana::Sayfa> sirali;
  for (const auto& s : sayfalar) sirali.push_back(s.second);
  std::vector<std::vector<double>> sureler(sayfalar.size());
  // Sürekli çizimin bütün bedeli ölçülür: kare saati beklenmez, her kare baştan çizilir.
  PencereSecenekleri secenekler = ana::ana_pencere_secenekleri();
  secenekler.olcum_kipi = true;
  auto r = pencereyi_calistir(secenekler, [&](Pencere& p) -> Sonuc<std::unique_ptr<PencereUygulamasi>> {
    pencereyi_temalandir(p);
    ana::UygulamaCevresi c;
    c.dis = ana::yerlesik_dis_islemler();
    c.ag_gorevleri = false;
    auto u = ana::Uygulama::kur(p.yenileyici(), ana::AcilisSecenekleri{}, std::move(c));
    if (!u) return std::move(u).hata();
    (void)ana::ornek_durumu_kur(**u, "defter gecmis", std::nullopt);
    return std::unique_ptr<PencereUygulamasi>(std::make_unique<SayfaOlcumPenceresi>(std::move(*u), sirali, sureler));
  });
  if (!r) {
    fmt::print("pencere açılamadı: {}\n", r.hata().mesaj);
    return;
  }
  double en_yogun = 0;
  const char* en_yogun_ad = "";
  for (std::size_t i = 0; i < sayfalar.size(); ++i) {
    auto& v2 = sureler[i];
    if (v2.empty()) continue;
    std::sort(v2.begin(), v2.end());
    const double ortanca = v2[v2.size() / 2];
    fmt::print("örnek defter, {:<18} kare arası ortanca {:.2f} ms, p95 {:.2f} ms ({} kare)\n", sayfalar[i].first,
               ortanca, v2[v2.size() * 95 / 100], v2.size());
    // The busiest page is chosen by median, so a single slow frame does not decide it; on a tie
    // the earlier page stays.
    if (ortanca > en_yogun) en_yogun = ortanca, en_yogun_ad = sayfalar[i].first;
  }
  fmt::print("en yoğun sayfa: {} {:.2f} ms (hedef < 8 ms, llvmpipe)\n", en_yogun_ad, en_yogun);
}

}  // namespace
}  // namespace kestrova

int main() {
  kestrova::test::XSunucusu x("1400x900x24");
  if (!x.hazir()) {
    std::fprintf(stderr, "Xvfb açılamadı\n");
    return 1;
  }
  // This has to precede the measurements, since none of them is handed a display name for the
  // windows it opens. The connection opened below serves the window search in acilis_olc.
  x.ortama_yaz();
  Display* d = XOpenDisplay(x.gosterge().c_str());
  if (!d) return 1;
  kestrova::acilis_olc(d);
  kestrova::kare_olc();
  kestrova::sayfa_kareleri_olc();
  XCloseDisplay(d);
  return 0;
}
