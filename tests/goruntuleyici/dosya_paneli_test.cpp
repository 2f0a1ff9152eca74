// Uzak dosya paneli: yol kuralları, tarih, tıklamalar, kaydırma ve boyama (ekransız tampon).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>
#include <fmt/core.h>

#include "cekirdek/aktarim/aktarim_dosya.hpp"
#include "kestrova/goruntuleyici/dosya_paneli.hpp"
#include "tests/ortak/resim_dosyasi.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using SabitSaat = std::chrono::steady_clock;

TEST(PanelYol, UstKlasor) {
  // A root has no parent and gives an empty text, but the parent of "C:\Users" keeps its separator
  // as "C:\". Both kinds of slash count in one path, so "D:\a/b" is cut at the last one, and the
  // parts may hold non-ASCII letters.
  struct {
    const char* yol;
    const char* ust;
  } durumlar[] = {
      {"C:\\Users\\ali", "C:\\Users"}, {"C:\\Users", "C:\\"}, {"C:\\", ""},       {"C:", ""},
      {"C:/", ""},                     {"", ""},              {"/home/ali", "/home"}, {"/home", "/"},
      {"/", "/"},                      {"belgeler", ""},      {"D:\\a/b", "D:\\a"}, {"\\\\sunucu\\pay", "\\\\sunucu"},
      {"C:\\Kullanıcılar\\Şule", "C:\\Kullanıcılar"},
  };
  for (const auto& d : durumlar) EXPECT_EQ(ust_klasor(d.yol), d.ust) << d.yol;
}

TEST(PanelYol, Birlestir) {
  // The separator follows the folder's own style: "C:" joins with a backslash and "/home" with a
  // slash. One already at the end is not doubled, and an empty folder returns the name unchanged.
  struct {
    const char* klasor;
    const char* ad;
    const char* sonuc;
  } durumlar[] = {
      {"", "C:\\", "C:\\"},           {"C:\\", "Windows", "C:\\Windows"}, {"C:", "x", "C:\\x"},
      {"/home", "ali", "/home/ali"},  {"/", "etc", "/etc"},               {"C:\\Users", "ali", "C:\\Users\\ali"},
      {"/home/", "ali", "/home/ali"},
  };
  for (const auto& d : durumlar) EXPECT_EQ(yol_birlestir(d.klasor, d.ad), d.sonuc) << d.klasor << " + " << d.ad;
}

TEST(PanelTarih, HostSaatiyleGun) {
  EXPECT_EQ(tarih_metni(0), "");
  EXPECT_EQ(tarih_metni(1704069000), "01.01.2024");  // 1 Ocak 2024 00:30 UTC
  EXPECT_EQ(tarih_metni(1704058200), "01.01.2024");  // 31 Aralık 2023 21:30 UTC = 00:30 UTC+3
  // 18:29:59 UTC, which is 21:29:59 at UTC+3, so the day is the 31st in both.
  EXPECT_EQ(tarih_metni(1704058199 - 3600 * 3), "31.12.2023");
  EXPECT_EQ(tarih_metni(1709164800), "29.02.2024");  // artık gün
  EXPECT_EQ(tarih_metni(951782400), "29.02.2000");   // 400'e bölünen yıl
  EXPECT_EQ(tarih_metni(1), "01.01.1970");
  // The largest value has no meaningful day; the only demand is that the conversion returns some
  // text.
  EXPECT_FALSE(tarih_metni(UINT64_MAX).empty());
}

class Panel : public ::testing::Test {
 protected:
  std::shared_ptr<YaziTipi> yazi = ortak_yazi_tipi();
  std::vector<uint32_t> piksel = std::vector<uint32_t>(1280 * 760, 0x14171F);
  // The surface is built from the address of the pixel vector. The vector must therefore be
  // declared before it and must not be resized afterwards.
  Yuzey yuzey{piksel.data(), piksel.size(), 1280, 760};
  DosyaPaneli p;
  // Clicks carry their own time as an offset from this point, so the double click tests need no
  // waiting.
  SabitSaat::time_point t0 = SabitSaat::now();

  void SetUp() override {
    // The order matters: the list is applied to an opened panel, and the drawing comes last
    // because it works out the list's top and the button places that satir() and dugme() read.
    paneli_ac(p);
    klasor_listesi_uygula(p, "C:\\Users",
                          {{"ali", true, 0, 1704069000}, {"rapor.pdf", false, 150 * 1024, 1704069000},
                           {"Şule", true, 0, 0}},
                          std::nullopt);
    ciz();
  }
  void ciz() { panel_ciz(p, yuzey, 1280, 760, 40, 1, *yazi); }
  uint32_t at(uint32_t x, uint32_t y) const { return piksel[y * 1280 + x]; }
  // Ekrandaki j. satırın ortası.
  double satir(std::size_t j) const { return p.liste_ustu + 28 * static_cast<double>(j) + 14; }
  // The reference points into the button list of the last drawing. Copy a value out of it before
  // calling ciz() again, as the width test does; an unknown name throws and so fails the test.
  const PanelDugmesi& dugme(const std::string& k) const {
    for (const auto& d : p.panel_dugmeleri)
      if (d.kimlik == k) return d;
    throw std::runtime_error(k);
  }
};

TEST_F(Panel, BoyamaAlanlariVeRenkler) {
  // The panel takes the rightmost 440 pixels, 1280 - 440 = 840, and the height under the 40 pixel
  // bar, 760 - 40 = 720.
  EXPECT_EQ(p.alan, (Dikdortgen{840, 40, 440, 720}));
  EXPECT_DOUBLE_EQ(p.liste_ustu, 116);
  // From the list's top at 116 to the line of the bottom bar at 708 there are 592 pixels, room for
  // 21 whole rows (588).
  EXPECT_EQ(p.gorunen_satir, 21u);
  EXPECT_EQ(at(840, 300), renk::kenar);  // sol kenar
  EXPECT_EQ(at(841, 300), renk::zemin);
  EXPECT_EQ(at(839, 300), 0x14171Fu);
  EXPECT_EQ(at(860, 130), 0xE8B04Bu);  // ilk satırın klasör simgesi
  EXPECT_EQ(at(862, 158), renk::ikincil);  // ikinci satırın dosya simgesi
  EXPECT_EQ(at(900, 760 - 52), renk::kenar);  // alt çubuğun çizgisi
  ASSERT_EQ(p.panel_dugmeleri.size(), 4u);
  EXPECT_EQ(p.panel_dugmeleri[0].kimlik, "kapat");
  EXPECT_EQ(p.panel_dugmeleri[1].kimlik, "yukari");
  EXPECT_DOUBLE_EQ(dugme("indir").x + dugme("indir").w, 1266);
  EXPECT_DOUBLE_EQ(dugme("yukle").x + dugme("yukle").w, dugme("indir").x - 8);
}

// Hostun listesinde bağlar gösterdikleri gibidir: klasöre giden bağ panelde klasör simgesiyle görünür
// ve çift tıklanınca açılır (gösterdiği klasör listelenir), dosyaya giden bağ gösterdiği dosyanın
// boyuyla, kırık bağ hiç görünmez. Panelin resmi bakılmak üzere PNG olarak kalır.
TEST_F(Panel, BaglarGosterdikleriGibiGorunurKlasorBagiAcilir) {
  test::GeciciDizin d;
  namespace fs = std::filesystem;
  fs::create_directories(d.yol() / "hedef" / "Belgeler");
  std::ofstream(d.yol() / "hedef" / "Belgeler" / "not.txt") << "not";
  std::ofstream(d.yol() / "hedef" / "rapor.pdf") << std::string(150 * 1024, 'r');
  const fs::path liste = d.yol() / "ev";
  fs::create_directories(liste);
  fs::create_directory_symlink(d.yol() / "hedef" / "Belgeler", liste / "belgeler-bag");
  fs::create_symlink(d.yol() / "hedef" / "rapor.pdf", liste / "rapor-bag.pdf");
  // The target is never created, so this link leads nowhere. Three links go in and two entries are
  // expected.
  fs::create_symlink(d.yol() / "yok", liste / "kirik-bag");
  auto icerik = klasoru_listele(liste.string());
  ASSERT_TRUE(icerik) << icerik.hata();
  paneli_ac(p);
  klasor_listesi_uygula(p, icerik->yol, icerik->girdiler, std::nullopt);
  ciz();
  ASSERT_EQ(p.girdiler.size(), 2u);
  EXPECT_EQ(p.girdiler[0].ad, "belgeler-bag");
  EXPECT_TRUE(p.girdiler[0].klasor);
  EXPECT_EQ(p.girdiler[1].ad, "rapor-bag.pdf");
  EXPECT_EQ(p.girdiler[1].boyut, 150u * 1024);
  EXPECT_EQ(at(860, static_cast<uint32_t>(satir(0))), 0xE8B04Bu);  // klasör simgesi
  EXPECT_TRUE(test::png_kaydet(test::test_cikti_yolu("dosya-paneli-baglar.png"), piksel.data(), 1280, 760));
  (void)panel_tikla(p, 1000, satir(0), false, 1, t0);
  // The second click on the same row 200 ms later opens it. The path it returns is then listed for
  // real, so finding not.txt proves that the path leads through the link.
  const PanelEylemi git = panel_tikla(p, 1000, satir(0), false, 1, t0 + 200ms);
  ASSERT_TRUE(std::holds_alternative<panel_eylemi::Git>(git));
  auto ic = klasoru_listele(std::get<panel_eylemi::Git>(git).yol);
  ASSERT_TRUE(ic) << ic.hata();
  ASSERT_EQ(ic->girdiler.size(), 1u);
  EXPECT_EQ(ic->girdiler[0].ad, "not.txt");
}

TEST_F(Panel, UcSeciliIndirDugmesi) {
  const double w0 = dugme("indir").w;
  // The clicks are a second apart and on different rows, with Ctrl held, so each one adds a row
  // and none pairs up as a double click.
  for (std::size_t j = 0; j < 3; ++j) (void)panel_tikla(p, 1000, satir(j), true, 1, t0 + std::chrono::seconds(j));
  EXPECT_EQ(p.secim.size(), 3u);
  ciz();
  const PanelDugmesi& d = dugme("indir");
  // The label carries the number of selected rows, so the button widens with it: text width plus
  // 24. The new width appears only after the drawing above.
  EXPECT_NEAR(d.w, metin_genisligi(*yazi, 12, "İndir (3)") + 24, 1e-9);
  EXPECT_GT(d.w, w0);
  EXPECT_EQ(at(static_cast<uint32_t>(d.x + 3), static_cast<uint32_t>(d.y + 14)), renk::vurgu);
  // Twelve pixels above the row's middle is two pixels below its top edge, clear of the text, so
  // only the background colour is read.
  EXPECT_EQ(at(900, static_cast<uint32_t>(satir(1) - 12)), 0x233A6Eu);  // seçili satırın zemini

  const PanelEylemi e = panel_tikla(p, d.x + 5, d.y + 5, false, 1, t0 + 10s);
  ASSERT_TRUE(std::holds_alternative<panel_eylemi::Indir>(e));
  // The paths come out in row order, each joined to the current folder, and folders are included
  // as well as files.
  EXPECT_EQ(std::get<panel_eylemi::Indir>(e).yollar,
            (std::vector<std::string>{"C:\\Users\\ali", "C:\\Users\\rapor.pdf", "C:\\Users\\Şule"}));
  EXPECT_EQ(p.durum, "İndiriliyor…");
}

TEST_F(Panel, CiftTiklamaKlasoruAcarDosyayiSecer) {
  // 300 ms arayla iki tıklama klasörü açar.
  EXPECT_EQ(panel_tikla(p, 1000, satir(0), false, 1, t0), PanelEylemi{panel_eylemi::Yok{}});
  EXPECT_EQ(panel_tikla(p, 1000, satir(0), false, 1, t0 + 300ms), PanelEylemi{panel_eylemi::Git{"C:\\Users\\ali"}});
  EXPECT_TRUE(p.yukleniyor);
  // Opening forgets the last click, so a third quick click starts a new pair and does not open
  // again.
  EXPECT_FALSE(p.son_tiklama);
  // 500 ms arayla yalnız seçer.
  p.yukleniyor = false;
  (void)panel_tikla(p, 1000, satir(2), false, 1, t0 + 1s);
  // With the case above, this places the double click limit between 300 and 500 ms; the exact
  // value is not fixed here.
  EXPECT_EQ(panel_tikla(p, 1000, satir(2), false, 1, t0 + 1s + 500ms), PanelEylemi{panel_eylemi::Yok{}});
  EXPECT_EQ(p.secim, (std::set<std::size_t>{2}));
  // Dosyaya hızlı iki tıklama yalnız seçer.
  (void)panel_tikla(p, 1000, satir(1), false, 1, t0 + 5s);
  EXPECT_EQ(panel_tikla(p, 1000, satir(1), false, 1, t0 + 5s + 100ms), PanelEylemi{panel_eylemi::Yok{}});
  EXPECT_EQ(p.secim, (std::set<std::size_t>{1}));
  EXPECT_FALSE(p.yukleniyor);
}

TEST_F(Panel, CtrlIleSecimKaldirilir) {
  (void)panel_tikla(p, 1000, satir(0), false, 1, t0);
  (void)panel_tikla(p, 1000, satir(1), true, 1, t0 + 1s);
  EXPECT_EQ(p.secim, (std::set<std::size_t>{0, 1}));
  (void)panel_tikla(p, 1000, satir(0), true, 1, t0 + 2s);
  EXPECT_EQ(p.secim, (std::set<std::size_t>{1}));
  (void)panel_tikla(p, 1000, satir(2), false, 1, t0 + 3s);
  EXPECT_EQ(p.secim, (std::set<std::size_t>{2}));
  // Son girdinin altına ve listenin üstüne tıklama bir şey değiştirmez.
  EXPECT_EQ(panel_tikla(p, 1000, satir(3), false, 1, t0 + 4s), PanelEylemi{panel_eylemi::Yok{}});
  // Three rows end at 200, so the click at 214 falls in the empty part of the list, and this one
  // falls just above the first row.
  EXPECT_EQ(panel_tikla(p, 1000, p.liste_ustu - 1, false, 1, t0 + 5s), PanelEylemi{panel_eylemi::Yok{}});
  EXPECT_EQ(p.secim, (std::set<std::size_t>{2}));
}

TEST_F(Panel, DugmeEylemleri) {
  const auto tikla = [&](const std::string& k) {
    // The button is looked up on every call, so a click after ciz() uses the new layout.
    const PanelDugmesi& d = dugme(k);
    return panel_tikla(p, d.x + d.w / 2, d.y + d.h / 2, false, 1, t0);
  };
  EXPECT_EQ(tikla("indir"), PanelEylemi{panel_eylemi::Yok{}});  // seçim yok
  EXPECT_FALSE(p.durum);
  EXPECT_EQ(tikla("yukle"), PanelEylemi{panel_eylemi::YukleSec{"C:\\Users"}});
  EXPECT_EQ(tikla("yukari"), PanelEylemi{panel_eylemi::Git{"C:\\"}});
  EXPECT_TRUE(p.yukleniyor);
  klasor_listesi_uygula(p, "", {{"C:\\", true, 0, 0}}, std::nullopt);
  ciz();
  EXPECT_EQ(tikla("yukle"), PanelEylemi{panel_eylemi::Yok{}});  // sürücü listesine yüklenmez
  EXPECT_EQ(tikla("kapat"), PanelEylemi{panel_eylemi::Kapat{}});
  EXPECT_FALSE(p.acik);
  // Kapatmak içeriği korur, yeniden açmak aynı yolu listeler.
  EXPECT_EQ(p.girdiler.size(), 1u);
  // Opening returns the path that the caller has to request. It is empty here because the panel
  // last showed the drive list.
  EXPECT_EQ(paneli_ac(p), "");
}

TEST_F(Panel, ListelemeHatasiEskiIcerigiKorur) {
  (void)panel_tikla(p, 1000, satir(1), false, 1, t0);
  p.yukleniyor = true;
  // With an error text, the path and the entries passed along are ignored: folder, rows and
  // selection stay, only the error is set and the loading state ends.
  klasor_listesi_uygula(p, "C:\\Gizli", {}, "Erişim engellendi");
  EXPECT_FALSE(p.yukleniyor);
  EXPECT_EQ(p.yol, "C:\\Users");
  EXPECT_EQ(p.girdiler.size(), 3u);
  EXPECT_EQ(p.secim.size(), 1u);
  EXPECT_EQ(p.hata, "Erişim engellendi");
  // Yeni bir liste hatayı siler, seçimi ve kaydırmayı sıfırlar.
  p.ilk_satir = 2;
  klasor_listesi_uygula(p, "C:\\", {{"Users", true, 0, 0}}, std::nullopt);
  EXPECT_FALSE(p.hata);
  EXPECT_TRUE(p.secim.empty());
  EXPECT_EQ(p.ilk_satir, 0u);
  EXPECT_EQ(p.yol, "C:\\");
}

TEST_F(Panel, Kaydirma) {
  std::vector<DizinGirdisi> yuz;
  for (int i = 0; i < 100; ++i) yuz.push_back({fmt::format("d{}", i), false, 1, 1});
  klasor_listesi_uygula(p, "/", yuz, std::nullopt);
  // Set by hand in place of a drawing, so that the limit is a round number: 100 entries with 10
  // visible allow a first row of at most 90.
  p.gorunen_satir = 10;
  panel_kaydir(p, -40);  // bir çentik aşağı: üç satır
  EXPECT_EQ(p.ilk_satir, 3u);
  panel_kaydir(p, -90);  // ceil(90/40) = 3 adım
  EXPECT_EQ(p.ilk_satir, 12u);
  // Fifty notches would lead to 12 + 150 = 162; the position stops at 90, where the last ten rows
  // are shown.
  for (int i = 0; i < 50; ++i) panel_kaydir(p, -40);
  EXPECT_EQ(p.ilk_satir, 90u);
  // A value far beyond any integer range must still end at the first row.
  panel_kaydir(p, 1e300);
  EXPECT_EQ(p.ilk_satir, 0u);
  panel_kaydir(p, 0);  // sıfır da bir adım aşağıdır
  EXPECT_EQ(p.ilk_satir, 3u);
}

TEST_F(Panel, UzunAdVeYolKisaltilir) {
  klasor_listesi_uygula(p, std::string("C:\\") + std::string(200, 'k'),
                        {{std::string(300, 'W'), false, 5, 1704069000}}, std::nullopt);
  p.durum = "Kaydedildi: " + std::string(200, 'x');
  ciz();  // taşmadan çizilir; ad satırın sağ metnine değmez
  const double sag_metin_w = metin_genisligi(*yazi, 12, boyut_metni(5) + "   01.01.2024");
  // The size and date end 14 pixels from the right edge. This column lies 6 pixels left of where
  // they begin, so any trace of the 300 letter name there means that it was not cut short enough.
  const uint32_t bosluk = static_cast<uint32_t>(1280 - 14 - sag_metin_w - 6);
  for (uint32_t y = static_cast<uint32_t>(p.liste_ustu); y < p.liste_ustu + 28; ++y)
    EXPECT_EQ(at(bosluk, y), renk::zemin) << y;
}

}  // namespace
}  // namespace kestrova
