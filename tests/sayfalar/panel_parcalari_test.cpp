// Panel parçaları: oturum süresi (dd:ss, dakika sınırsız; başlangıç yok ya da gelecekte: 0),
// aktarım satırı (gelen önce, tam sayı yüzde, taşmasız), geçmiş sütununun genişliği; başsız
// karelerde sağdan sola denetimler, "Kapat" bayrağı ve geçmiş sütununun gerçekten o genişlikte
// olması.
#include "kestrova/sayfalar/panel_parcalari.hpp"

#include <gtest/gtest.h>

#include "kestrova/arayuz/bilesenler.hpp"
#include "tests/ortak/basliksiz_arayuz.hpp"

namespace kestrova::ana {
namespace {

using namespace std::chrono_literals;

TEST(PanelParcalari, OturumSuresi) {
  // Minutes are padded to two digits but never roll over into hours: 3725 s is 62 × 60 + 5, hence
  // "62:05", and 6000 s gives "100:00".
  const std::pair<std::uint64_t, const char*> durumlar[] = {
      {0, "00:00"}, {7, "00:07"}, {59, "00:59"}, {60, "01:00"}, {425, "07:05"}, {3599, "59:59"},
      {3725, "62:05"}, {6000, "100:00"}, {600000, "10000:00"},
  };
  for (const auto& [s, metin] : durumlar) EXPECT_EQ(oturum_suresi_metni(s), metin) << s;

  const auto simdi = std::chrono::steady_clock::now();
  EXPECT_EQ(gecen_saniye(std::nullopt, simdi), 0u);
  // A start in the future has to be clamped; the result is unsigned, so a negative difference
  // would turn into a huge duration.
  EXPECT_EQ(gecen_saniye(simdi + 5s, simdi), 0u);  // gelecekte
  EXPECT_EQ(gecen_saniye(simdi, simdi), 0u);
  EXPECT_EQ(gecen_saniye(simdi - 999ms, simdi), 0u);
  // Partial seconds are dropped, not rounded: 61.5 s counts as 61, just as 999 ms counts as 0.
  EXPECT_EQ(gecen_saniye(simdi - 61500ms, simdi), 61u);
}

TEST(PanelParcalari, AktarimSatiri) {
  struct Durum {
    const char* ad;
    AktarimYonu gelen, giden;
    std::optional<std::string> satir;
  };
  // Each direction is a name, the bytes done and the total. It counts as running only while done
  // is below total, so 0 of 0, 200 of 200 and 11 of 10 are all passed over. Percentages are cut,
  // not rounded: 199 of 200 is 99.5 and shows 99. The row near UINT64_MAX would go wrong if done
  // were simply multiplied by 100 in 64 bits.
  const Durum durumlar[] = {
      {"hiçbiri", {"a.txt", 0, 0}, {"b.txt", 0, 0}, std::nullopt},
      {"gelen sürüyor", {"a.txt", 1, 3}, {"b.txt", 1, 2}, "↓ a.txt geliyor · 33%"},
      {"gelen bitti, giden sürüyor", {"a.txt", 3, 3}, {"b.txt", 199, 200}, "↑ b.txt karşıya gidiyor · 99%"},
      {"giden bitti", {"a.txt", 0, 0}, {"b.txt", 200, 200}, std::nullopt},
      {"sıfır bayt bitti", {"a.txt", 0, 10}, {}, "↓ a.txt geliyor · 0%"},
      {"taşmaz", {"büyük.iso", UINT64_MAX - 1, UINT64_MAX}, {}, "↓ büyük.iso geliyor · 99%"},
      {"toplamı aşan sayılmaz", {"a.txt", 11, 10}, {"b.txt", 5, 10}, "↑ b.txt karşıya gidiyor · 50%"},
  };
  for (const Durum& d : durumlar) EXPECT_EQ(aktarim_satiri(d.gelen, d.giden), d.satir) << d.ad;
}

TEST(PanelParcalari, GecmisSutunGenisligi) {
  // The width is the window less 72, held between 420 and 860: 600 gives 528, while 300 still
  // gives 420 and 2000 stops at 860.
  const std::pair<float, float> durumlar[] = {{300, 420}, {492, 420}, {600, 528}, {932, 860}, {2000, 860}};
  for (const auto& [w, beklenen] : durumlar) EXPECT_FLOAT_EQ(gecmis_sutun_genisligi(w), beklenen) << w;
}

TEST(PanelParcalari, BasliksizKareler) {
  test::BasliksizArayuz a(1000, 400);
  const Palet p = palet_yap(false);
  // Hata satırı: "Kapat" sağ uçta; tıklanınca bayrak.
  bool kapat = false;
  ImVec2 kapat_min, kapat_max;
  float sag = 0;
  auto ciz = [&] {
    sag = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    hata_satiri(p, "Adres defteri yüklenemedi", kapat);
    // ImGui reports the rectangle of the last item submitted, so "Kapat" has to remain the last
    // item that hata_satiri draws.
    kapat_min = ImGui::GetItemRectMin();
    kapat_max = ImGui::GetItemRectMax();
  };
  a.kare(ciz);
  a.kare(ciz);  // genişlik ilk karede ölçülür
  EXPECT_NEAR(kapat_max.x, sag, 0.5f);
  EXPECT_FALSE(kapat);
  a.tikla((kapat_min.x + kapat_max.x) / 2, (kapat_min.y + kapat_max.y) / 2, ciz);
  EXPECT_TRUE(kapat);

  // Geçmiş gövdesi: içerik sütunu ortalı ve içindeki kullanılabilir genişlik sütunun genişliği.
  float sutun = 0, ic = 0, sol = 0, pencere_sol = 0, pencere_w = 0;
  a.kare([&] {
    pencere_sol = ImGui::GetCursorScreenPos().x;
    pencere_w = ImGui::GetContentRegionAvail().x;
    gecmis_kapsami([&](float w) {
      sutun = w;
      ic = ImGui::GetContentRegionAvail().x;
      sol = ImGui::GetCursorScreenPos().x;
    });
  });
  EXPECT_FLOAT_EQ(sutun, gecmis_sutun_genisligi(pencere_w));
  EXPECT_FLOAT_EQ(ic, sutun);
  // The space left over is split evenly: a region of 932 with a column of 860 leaves 36 on each
  // side.
  EXPECT_FLOAT_EQ(sol - pencere_sol, (pencere_w - sutun) / 2);
}

}  // namespace
}  // namespace kestrova::ana
