// Temalı bileşenler: düğmelerin ve çiplerin ölçüleri, tıklamaların bir kez sayılması, simgelerin
// geometrisi, durum noktası, metin yardımcıları; başsız karelerle.
#include "kestrova/arayuz/bilesenler.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "tests/ortak/basliksiz_arayuz.hpp"

namespace kestrova {
namespace {

using test::BasliksizArayuz;

// Draws the themed widgets in headless ImGui frames and compares their sizes, clicks and shapes
// with exact numbers. BasliksizArayuz supplies the frames, so it is created before a widget is
// drawn or a text measured. Widget tests pass a drawing function into a frame and read the item
// rectangle there. Icon and status dot tests need no frame, because those functions return plain
// shape lists that can be examined directly. The text helpers are checked with tables, and line
// wrapping is tried over a whole range of widths.
struct Olcum {
  ImVec2 ust, boyut;
};

// Bileşeni başsız bir karede çizer ve öğe dikdörtgenini döndürür.
Olcum olc(BasliksizArayuz& a, const std::function<void()>& ciz) {
  Olcum o;
  // ImGui reports the rectangle of the last submitted item, so ciz must submit the measured widget
  // last, and the values have to be read before the frame ends.
  a.kare([&] {
    ciz();
    o.ust = ImGui::GetItemRectMin();
    o.boyut = ImGui::GetItemRectSize();
  });
  return o;
}

TEST(Bilesenler, DugmeOlculeri) {
  BasliksizArayuz a;
  const Palet p = palet_yap(false);
  struct Durum {
    const char* ad;
    std::function<void()> ciz;
    // en_az_w is a lower bound, with 0 for no demand, because the width grows with the text; h
    // must match exactly.
    float en_az_w, h;
  };
  const Durum durumlar[] = {
      {"kucuk", [&] { kucuk_dugme(p, "Kopyala"); }, 0, 28},
      {"dugme", [&] { dugme(p, "Vazgeç"); }, 0, 36},
      {"dugme 88", [&] { dugme(p, "Reddet", ImVec2(88, 36)); }, 88, 36},
      {"birincil", [&] { birincil_dugme(p, "Tamam"); }, 88, 36},
      {"simge", [&] { simge_dugmesi(p, "yildiz", false); }, 32, 28},
  };
  for (const auto& d : durumlar) {
    const Olcum o = olc(a, d.ciz);
    EXPECT_GE(o.boyut.x, d.en_az_w) << d.ad;
    EXPECT_FLOAT_EQ(o.boyut.y, d.h) << d.ad;
  }
  // Uzun bir metin düğmeyi metin + iki yanda 12'lik dolgu kadar genişletir.
  const char* uzun = "Bu bilgisayara bağlanmak isteyen kişiye izin ver";
  const Olcum o = olc(a, [&] { birincil_dugme(p, uzun); });
  // The text is wider than the 88 minimum, so the width is the measured text plus 12 + 12 = 24.
  EXPECT_FLOAT_EQ(o.boyut.x, yazi_olcusu(orantili_yazi(13.5f), uzun).x + 24);
}

TEST(Bilesenler, TiklamaBirKezSayilir) {
  BasliksizArayuz a;
  const Palet p = palet_yap(true);
  int tik = 0;
  bool ustunde = false;
  // The cursor is fixed so that the button lies at the same place in every frame. With a width of
  // at least 88 and a height of 36 it covers x 100 to 188 and y 100 to 136, so the click at (130,
  // 118) falls inside.
  auto ciz = [&] {
    ImGui::SetCursorScreenPos(ImVec2(100, 100));
    const Tepki t = birincil_dugme(p, "İzin ver");
    if (t) ++tik;
    ustunde = t.ustunde;
  };
  a.tikla(130, 118, ciz);
  // ciz adds to tik whenever the button reports a click, so a press or release reported a second
  // time in another frame would make this 2.
  EXPECT_EQ(tik, 1);
  EXPECT_TRUE(ustunde);
  // Devre dışı düğme tıklanmaz.
  int devre_disi = 0;
  a.tikla(130, 118, [&] {
    ImGui::SetCursorScreenPos(ImVec2(100, 100));
    if (birincil_dugme(p, "İzin ver", false)) ++devre_disi;
  });
  EXPECT_EQ(devre_disi, 0);
}

TEST(Bilesenler, SecimCipiOlculeri) {
  BasliksizArayuz a;
  const Palet p = palet_yap(false);
  // ImGui hides a label from "##" on, leaving an id without visible text. The result is the bare
  // padding of 22; the coloured dot adds 13, giving 35 in the next line.
  EXPECT_FLOAT_EQ(olc(a, [&] { secim_cipi(p, "##bos", false); }).boyut.x, 22);
  EXPECT_FLOAT_EQ(olc(a, [&] { secim_cipi(p, "##bos2", true, p.basari); }).boyut.x, 35);
  const Olcum o = olc(a, [&] { secim_cipi(p, "Çevrim içi", false, p.basari); });
  EXPECT_FLOAT_EQ(o.boyut.y, 26);
  EXPECT_FLOAT_EQ(o.boyut.x, yazi_olcusu(orantili_yazi(12), "Çevrim içi").x + 35);
  // The size can also be computed without drawing: a text width of 40 plus 22 padding, without a
  // dot, is 62.
  EXPECT_EQ(secim_cipi_boyutu(40, false), (Nokta{62, 26}));
}

TEST(Bilesenler, EtiketCipiGenisliginiDondurur) {
  BasliksizArayuz a;
  const Palet p = palet_yap(true);
  float w1 = 0, w2 = 0;
  a.kare([&] {
    ImDrawList* c = ImGui::GetWindowDrawList();
    w1 = etiket_cipi(c, p, 10, 50, "Muhasebe", Renk::Mavi);
    // The returned width is what lets a caller place the next chip, here with a gap of 6. An empty
    // label still takes the 22 padding.
    w2 = etiket_cipi(c, p, 10 + w1 + 6, 50, "", Renk::Gri);
  });
  EXPECT_FLOAT_EQ(w1, yazi_olcusu(kalin_yazi(11.5f), "Muhasebe").x + 22);
  EXPECT_FLOAT_EQ(w2, 22);
}

TEST(Bilesenler, SimgeGeometrisi) {
  const RenkRgba r = onaltilik(0x123456);
  // Boy 16: ızgaranın kendi ölçeği; yıldızın ilk dış noktası merkezin 7 üstünde.
  const Sekiller bos = simge_sekilleri(100, 100, static_cast<std::uint8_t>(SimgeTuru::YildizBos), r, 16);
  ASSERT_EQ(bos.size(), 1u);
  EXPECT_EQ(bos[0].tur, Sekil::Tur::KapaliCizgi);
  // Five outer and five inner corners, joined as one closed line.
  ASSERT_EQ(bos[0].noktalar.size(), 10u);
  EXPECT_FLOAT_EQ(bos[0].noktalar[0].x, 100);
  EXPECT_FLOAT_EQ(bos[0].noktalar[0].y, 93);
  EXPECT_FLOAT_EQ(bos[0].kalinlik, 1.2f);
  // Bilinmeyen tür boş yıldız çizer.
  EXPECT_EQ(simge_sekilleri(0, 0, 9, r, 16)[0].tur, Sekil::Tur::KapaliCizgi);
  // Dolu yıldız: iç beşgen ve beş uç, hepsi dışbükey.
  const Sekiller dolu = simge_sekilleri(0, 0, 0, r, 32);
  ASSERT_EQ(dolu.size(), 6u);
  EXPECT_EQ(dolu[0].noktalar.size(), 5u);
  EXPECT_FLOAT_EQ(dolu[1].noktalar[1].y, -14);
  // Boy 8: konumlar yarıya, çizgi kalınlığı en az 0,9 ölçekle 1,35.
  const Sekiller saat = simge_sekilleri(0, 0, 2, r, 8);
  ASSERT_EQ(saat.size(), 3u);
  EXPECT_FLOAT_EQ(saat[0].yaricap, 3.25f);
  EXPECT_FLOAT_EQ(saat[0].kalinlik, 1.35f);
  EXPECT_FLOAT_EQ(saat[2].noktalar[1].x, 1.5f);
  EXPECT_FLOAT_EQ(saat[2].noktalar[1].y, 0.75f);
  // Drawn around (10, 10) at scale 1: the lens sits 1.5 left of the centre, and the handle ends 6
  // right of it and 6 below.
  const Sekiller buyutec = simge_sekilleri(10, 10, 3, r, 16);
  EXPECT_FLOAT_EQ(buyutec[0].noktalar[0].x, 8.5f);
  EXPECT_FLOAT_EQ(buyutec[0].yaricap, 4.8f);
  EXPECT_EQ(buyutec[1].noktalar[1], (Nokta{16, 16}));
  const Sekiller uc = simge_sekilleri(0, 0, 4, r, 8);
  ASSERT_EQ(uc.size(), 3u);
  // For these dots the 0.9 lower limit applies to the radius as well, while their spacing is
  // halved from 5 to 2.5.
  EXPECT_FLOAT_EQ(uc[0].yaricap, 1.6f * 0.9f);
  EXPECT_FLOAT_EQ(uc[0].noktalar[0].x, -2.5f);
}

TEST(Bilesenler, EkranSimgesi) {
  const Sekiller s = ekran_simgesi_sekilleri(0, 0, onaltilik(0), 32);
  ASSERT_EQ(s.size(), 3u);
  // The first two points are opposite corners. The box spans -13 to 13 across but -11 to 6 down,
  // so it sits above the centre and leaves room for the shape at y 12.
  EXPECT_EQ(s[0].noktalar[0], (Nokta{-13, -11}));
  EXPECT_EQ(s[0].noktalar[1], (Nokta{13, 6}));
  EXPECT_FLOAT_EQ(s[0].yaricap, 3);
  EXPECT_FLOAT_EQ(s[0].kalinlik, 3);
  EXPECT_EQ(s[2].noktalar[0], (Nokta{-5, 12}));
}

TEST(Bilesenler, DurumNoktasi) {
  const Palet p = palet_yap(false);
  struct Durum {
    std::uint8_t durum;
    Sekil::Tur tur;
    RenkRgba renk;
    float yaricap;
  };
  // States 0 and 2 share the passive colour, so the filled disc and the ring are what tells them
  // apart. The ring is drawn with radius 3.5 where 4 was asked for.
  const Durum durumlar[] = {{1, Sekil::Tur::DoluDaire, p.basari, 4},
                            {0, Sekil::Tur::DoluDaire, p.pasif, 4},
                            {2, Sekil::Tur::Halka, p.pasif, 3.5f}};
  for (const auto& d : durumlar) {
    const Sekiller s = durum_noktasi_sekilleri(p, 5, 5, d.durum, 4);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].tur, d.tur);
    EXPECT_EQ(s[0].renk, d.renk);
    EXPECT_FLOAT_EQ(s[0].yaricap, d.yaricap);
  }
  EXPECT_FLOAT_EQ(durum_noktasi_sekilleri(p, 0, 0, 2, 4)[0].kalinlik, 1.2f);
}

TEST(Bilesenler, MetinYardimcilari) {
  EXPECT_EQ(kimlik_metni("123 456 789", std::nullopt), "ID: 123 456 789");
  EXPECT_EQ(kimlik_metni("123 456 789", "abc234"), "ID: 123 456 789\nŞifre: abc234");
  struct Durum {
    const char* girdi;
    const char* buyuk;
    const char* ilk;
  };
  // Upper-casing does not follow the Turkish rule for i: both "ı" and "i" become "I". One letter
  // may grow into two, as ß becomes SS, so the first letter of "ßx" is "SS".
  const Durum durumlar[] = {
      {"ıspanak", "ISPANAK", "I"}, {"istanbul", "ISTANBUL", "I"}, {"şeker", "ŞEKER", "Ş"},
      {"straße", "STRASSE", "S"},  {"ßx", "SSX", "SS"},           {"", "", ""},
      {"9lu", "9LU", "9"},         {"Örnek Ltd", "ÖRNEK LTD", "Ö"},
  };
  for (const auto& d : durumlar) {
    EXPECT_EQ(buyuk_harfe(d.girdi), d.buyuk) << d.girdi;
    EXPECT_EQ(ilk_harf_buyuk(d.girdi), d.ilk) << d.girdi;
  }
  EXPECT_EQ(ucerli_grupla(123456789), "123 456 789");
  // Short numbers are padded with zeros to nine digits. A ten-digit number keeps its extra digit
  // as a group of its own in front.
  EXPECT_EQ(ucerli_grupla(5), "000 000 005");
  EXPECT_EQ(ucerli_grupla(4294967295u), "4 294 967 295");
  // The count is in characters: the three letters kept here take six bytes in UTF-8. A text
  // shorter than the limit comes back whole.
  EXPECT_EQ(ilk_karakterler("ğüşiöç", 3), "ğüş");
  EXPECT_EQ(ilk_karakterler("ab", 3), "ab");
}

// Sarma: her genişlikte satırlar boşluklarda kesilir (metin yerinde kalır), her satır sığar (tek
// sözcük değilse) ve harfsiz bir belirteç ("(|") satırın sonunda kalmaz.
TEST(Bilesenler, SarmaSatirlari) {
  BasliksizArayuz a(800, 600);
  const std::string csv =
      "Sütunlar: ad, şube, numara (ya da adres/IP); isteğe bağlı tür (RDP/SSH), port, kullanıcı, etiketler (| "
      "ile ayrılır). Olmayan şubeler açılır. Dosyayı pencereye de sürükleyebilirsiniz.";
  a.kare([&] {
    const Yazi y = orantili_yazi(12.5f);
    // Counts how often ImGui's own wrapping would leave "(|" at a line end. If it stayed at zero,
    // the check on our wrapping would prove nothing.
    int harfsiz_sonda_kalirdi = 0;
    for (float g = 120; g <= 700; g += 1) {
      const std::string s = sarma_satirlari(y, csv, g);
      std::string yeniden = s;
      // Turning each break back into a space must give the original text, so a break replaces
      // exactly one space and no character is lost or added.
      std::replace(yeniden.begin(), yeniden.end(), '\n', ' ');
      ASSERT_EQ(yeniden, csv) << g;
      std::size_t bas = 0;
      // For the last line find returns npos and min turns it into the text length; bas then
      // becomes length + 1 and the loop ends.
      while (bas <= s.size()) {
        const std::size_t son = std::min(s.find('\n', bas), s.size());
        const std::string satir = s.substr(bas, son - bas);
        EXPECT_FALSE(satir.ends_with("(|")) << g << ": " << satir;
        // A line holding a single word may be wider than the limit, because words are not split.
        // The half pixel allows for rounding in the measurement.
        if (satir.find(' ') != std::string::npos) {
          EXPECT_LE(yazi_olcusu(y, satir.c_str()).x, g + 0.5f) << g << ": " << satir;
        }
        bas = son + 1;
      }
      // ImGui'nin kendi sarması bu genişlikte "(|"ı satır sonunda bırakıyor muydu?
      ImFont* f = y.font ? y.font : ImGui::GetFont();
      const char* p = csv.c_str();
      while (*p) {
        const char* k = f->CalcWordWrapPositionA(y.boy / f->FontSize, p, csv.c_str() + csv.size(), g);
        // If not even one character fits, the wrap position does not move; stepping on by one byte
        // keeps the loop from running forever.
        if (k == p) ++k;
        std::string_view satir(p, static_cast<std::size_t>(k - p));
        while (!satir.empty() && satir.back() == ' ') satir.remove_suffix(1);
        harfsiz_sonda_kalirdi += satir.ends_with("(|");
        p = k;
        while (*p == ' ') ++p;
      }
    }
    EXPECT_GT(harfsiz_sonda_kalirdi, 0);  // sınanan genişliklerde durum gerçekten çıkıyor
  });
}

TEST(Bilesenler, BasliksizKareDengeli) {
  // Bütün bileşenler tek karede: Begin/End ve kimlikler dengeli.
  BasliksizArayuz a(600, 400, true);
  const Palet p = palet_yap(true);
  a.kare([&] {
    kucuk_dugme(p, "Kopyala");
    ImGui::SameLine();
    dugme(p, "Reddet", ImVec2(88, 36));
    birincil_dugme(p, "İzin ver");
    for (std::uint8_t t = 0; t < 5; ++t) {
      // The five buttons share the label "s", so without an id of its own for each round their
      // ImGui ids would collide.
      ImGui::PushID(t);
      ImGui::SameLine();
      // Read before the button is submitted, because submitting it moves the cursor. The icon is
      // then centred at half of the 32 by 28 button, 16 and 14.
      const ImVec2 yer = ImGui::GetCursorScreenPos();
      simge_dugmesi(p, "s", t == 0);
      simge_ciz(ImGui::GetWindowDrawList(), yer.x + 16, yer.y + 14, t, p.yazi, 14);
      ImGui::PopID();
    }
    secim_cipi(p, "Tümü", true);
    yazi_dugmesi(p.vurgu, "Tarayıcı açılmadıysa buraya tıklayın");
    ImDrawList* c = ImGui::GetWindowDrawList();
    durum_noktasi(c, p, 300, 300, 2, 5);
    ekran_simgesi_ciz(c, 320, 300, p.yazi, 16);
    renkli_metin(kalin_yazi(16.5f), p.yazi, "Bağlantı isteği");
    ortali_metin(orantili_yazi(13), p.yazi_soluk, "Kestrova uzaktan destek");
  });
  // The frame must also have produced geometry, which a run that merely finished without an error
  // would not show.
  EXPECT_GT(a.cizim()->TotalVtxCount, 0);
}

}  // namespace
}  // namespace kestrova
