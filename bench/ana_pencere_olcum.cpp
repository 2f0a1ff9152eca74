// Ana pencerenin ölçümleri (Xvfb, llvmpipe): açılıştan ilk pencereye ve 30. karenin resmine; en çok
// (12) son bağlantılı bağlan sayfasının kare süresi; boşta kare sayısı (yalnız 2 s'lik yenileme);
// 1000 iletilik bir sonuç yığınının tek karede boşaltılması.
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <thread>

#include <fmt/core.h>

#include "bench/ortak/olcum.hpp"
#include "kestrova/arayuz/acilis.hpp"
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

double ms(Saat::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// exec'ten pencerenin görünmesine ve 30. karenin resminin yazılmasına.
void acilis_olc(Display* d) {
  const int tur = olcum::kisa_kip() ? 1 : 5;
  std::vector<double> gorunme, resim;
  for (int i = 0; i < tur; ++i) {
    test::VeriOrtami veri;
    test::GeciciDizin dizin;
    const auto yol = dizin / "kare30.png";
    const auto bas = Saat::now();
    test::CalisanProgram p(test::program_yolu(), {"--sunucu-yok", "--sentetik", "--port", "0"},
                           {"KESTROVA_ARAYUZ_KAYDET=" + yol.string(), "KESTROVA_ORNEK", "KESTROVA_YEREL_YOK=1"});
    if (!test::bekle([&] { return test::sinifli_pencere(d, "Kestrova").has_value(); }, 60s)) {
      fmt::print("açılış: pencere görünmedi\n");
      return;
    }
    gorunme.push_back(ms(Saat::now() - bas));
    test::bekle([&] { return std::filesystem::exists(yol); }, 60s);
    resim.push_back(ms(Saat::now() - bas));
    p.sonlandir();
    test::bekle([&] { return !test::sinifli_pencere(d, "Kestrova").has_value(); }, 20s);
  }
  std::sort(gorunme.begin(), gorunme.end());
  std::sort(resim.begin(), resim.end());
  fmt::print("açılış → pencere görünür: ortanca {:.0f} ms (en az {:.0f}, en çok {:.0f}; {} tur; hedef < 500 ms)\n",
             gorunme[gorunme.size() / 2], gorunme.front(), gorunme.back(), tur);
  fmt::print("açılış → 30. karenin resmi: ortanca {:.0f} ms\n", resim[resim.size() / 2]);
}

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
  void kare(Pencere& p) override {
    const auto bas = Saat::now();
    ana::kare_guncelle(*u_, p);
    const auto sure = Saat::now() - bas;
    ++kare_;
    switch (evre_) {
      case 0:  // ısınma
        p.sonraki_kare(0ms);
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
        if (Saat::now() - bos_basi_ >= s_.bos_suresi) {
          s_.bos_kare = kare_;
          evre_ = 3;
          for (int i = 0; i < 1000; ++i) {
            // Üç türün karışımı: çevrimiçi haritası, tanınmayan görüntüleyici, yerel ağ.
            if (i % 3 == 0) {
              u_->sonuc_kanali->gonder(ana::IsSonucu{ana::sonuclar::CevrimiciDurumlar{{{100000000u + i, true}}}});
            } else if (i % 3 == 1) {
              u_->sonuc_kanali->gonder(ana::IsSonucu{ana::sonuclar::GoruntuleyiciBitti{std::string("x"), 999999}});
            } else {
              u_->sonuc_kanali->gonder(ana::IsSonucu{ana::sonuclar::YerelAg{{}}});
            }
          }
          p.sonraki_kare(0ms);
        }
        break;
      case 3:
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
  auto r = pencereyi_calistir(ana::ana_pencere_secenekleri(), [&](Pencere& p) -> Sonuc<std::unique_ptr<PencereUygulamasi>> {
    pencereyi_temalandir(p);
    ana::UygulamaCevresi c;
    c.dis = ana::yerlesik_dis_islemler();
    c.ag_gorevleri = false;
    auto u = ana::Uygulama::kur(p.yenileyici(), ana::AcilisSecenekleri{}, std::move(c));
    if (!u) return std::move(u).hata();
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
  if (sureler.empty()) return;
  std::sort(sureler.begin(), sureler.end());
  const double ort = std::accumulate(sureler.begin(), sureler.end(), 0.0) / static_cast<double>(sureler.size());
  fmt::print("kare (12 son bağlantı, bağlan sayfası): ortalama {:.3f} ms, p95 {:.3f} ms, en çok {:.3f} ms ({} kare; "
             "çizim dahil değil, yalnız kare güncellemesi)\n",
             ort, sureler[sureler.size() * 95 / 100], sureler.back(), sureler.size());
  fmt::print("boşta: {} s içinde {} kare (yalnız 2 s'lik yenileme: ≈ {})\n", sonuc.bos_suresi.count(), sonuc.bos_kare,
             sonuc.bos_suresi.count() / 2);
  fmt::print("1000 iletilik sonuç yığını: tek karede {:.3f} ms, kanalda kalan: {}\n", sonuc.yigin_ms,
             sonuc.yigin_kaldi ? "var" : "yok");
}

}  // namespace
}  // namespace kestrova

int main() {
  kestrova::test::XSunucusu x("1400x900x24");
  if (!x.hazir()) {
    std::fprintf(stderr, "Xvfb açılamadı\n");
    return 1;
  }
  x.ortama_yaz();
  Display* d = XOpenDisplay(x.gosterge().c_str());
  if (!d) return 1;
  kestrova::acilis_olc(d);
  kestrova::kare_olc();
  XCloseDisplay(d);
  return 0;
}
