// Paylaşım penceresi başsız karelerde, iletişim penceresinin kabında (kipli, kendiliğinden
// boyutlanan), iki görünümde, 1280 ve 900 px genişliğinde: satırlar, açıklama ve e-posta alanı düğme
// satırının sağ kenarında biter (pencerenin içi 460'tır); bir kişinin ayrıntısı "1 saat"in içinden
// bölünmez.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/ornek_modeli.hpp"
#include "kestrova/sayfalar/ana_sayfalar.hpp"
#include "kestrova/sayfalar/pencere_parcalari.hpp"
#include "tests/ortak/acik_pencere_surucusu.hpp"
#include "tests/ortak/sahte_dis_islemler.hpp"

namespace kestrova::ana {
namespace {

// Kipli pencere (iletişim penceresinin kabı).
const ImGuiWindow* kipli_pencere() {
  for (const ImGuiWindow* w : GImGui->Windows)
    if (w->Active && (w->Flags & ImGuiWindowFlags_Modal)) return w;
  return nullptr;
}

TEST(PaylasPenceresi, IcerikGenisligiDugmeSatirinaEsit) {
  for (const bool koyu : {false, true}) {
    for (const float genislik : {1280.0f, 900.0f}) {
      SCOPED_TRACE(std::string(koyu ? "koyu " : "açık ") + std::to_string(static_cast<int>(genislik)));
      auto u = test::sinama_uygulamasi(std::make_shared<test::SahteDisIslemler>());
      ASSERT_TRUE(u);
      ornek_durumu_kur(*u, "paylasim pencere", std::nullopt);
      ASSERT_TRUE(u->acik_pencere);
      kestrova::test::BasliksizArayuz arayuz(genislik, 700, koyu);
      const Palet p = palet_yap(koyu);
      std::vector<Eylem> eylemler;
      for (int i = 0; i < 6; ++i) arayuz.ham_kare([&] { acik_pencereyi_goster(*u, p, eylemler); });
      const ImGuiWindow* w = kipli_pencere();
      ASSERT_NE(w, nullptr);
      // İçerik 460: hiçbir öğe (açıklama, satırlar, e-posta, çipler) onu genişletmez; düğme satırı
      // içeriğin sağ kenarına dayanır.
      EXPECT_NEAR(w->ContentSize.x, 460, 0.5f);
      EXPECT_NEAR(w->Size.x, 460 + 2 * 22, 0.5f);
    }
  }
}

TEST(PaylasPenceresi, SayiIleBirimiAyniSatirda) {
  kestrova::test::BasliksizArayuz arayuz(1280, 800);
  arayuz.kare([] {
    const Yazi y = orantili_yazi(12);
    for (const std::string& metin : {std::string("E-posta onayınızı bekliyor · Yalnız izleme · her bağlantıda sorulur · 1 saat"),
                                    std::string("deniz@ornek.invalid · Erişebiliyor · Tam denetim · bitiş 8 Kas 16:30")}) {
      for (float g = 200; g <= 400; g += 1) {
        const std::string s = sarma_satirlari(y, metin, g);
        for (std::size_t i = s.find('\n'); i != std::string::npos; i = s.find('\n', i + 1)) {
          std::size_t bas = s.rfind(' ', i - 1);
          bas = bas == std::string::npos ? 0 : bas + 1;
          const std::string son = s.substr(bas, i - bas);
          ASSERT_FALSE(!son.empty() && son.find_first_not_of("0123456789.,:") == std::string::npos && bas > 0)
              << g << " px: satır bir sayıyla bitiyor: " << s;
        }
      }
    }
  });
}

}  // namespace
}  // namespace kestrova::ana
