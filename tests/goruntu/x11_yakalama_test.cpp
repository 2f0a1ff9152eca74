// Kendi Xvfb sunucumuzda X11 yakalayıcısı: boyanan desen birebir yakalanır, boşta duran ekran
// yeni resim vermez.
#include <gtest/gtest.h>
// X başlıkları gtest'ten sonra: `None` makrosu gtest'in adlarıyla çakışır.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>

#include "cekirdek/goruntu/karo_plan.hpp"
#include "cekirdek/goruntu/yakalama.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

// Kök pencereye bir dikdörtgen deseni çizen kendi X istemcimiz.
class Boyaci {
 public:
  Boyaci() : d_(XOpenDisplay(nullptr)) {}
  ~Boyaci() {
    if (d_) XCloseDisplay(d_);
  }
  bool hazir() const { return d_ != nullptr; }

  // (x, y)'den başlayan w × h alana, her pikseli konumundan türeyen bir desen koyar.
  void desen(int x, int y, unsigned w, unsigned h, std::uint32_t tohum) {
    const int ekran = DefaultScreen(d_);
    std::vector<char> veri(std::size_t(w) * h * 4);
    for (unsigned j = 0; j < h; ++j) {
      for (unsigned i = 0; i < w; ++i) {
        const std::uint32_t p = renk(x + int(i), y + int(j), tohum);
        std::memcpy(&veri[(std::size_t(j) * w + i) * 4], &p, 4);
      }
    }
    XImage* resim = XCreateImage(d_, DefaultVisual(d_, ekran), 24, ZPixmap, 0, veri.data(), w, h,
                                 32, static_cast<int>(w * 4));
    GC gc = XCreateGC(d_, DefaultRootWindow(d_), 0, nullptr);
    XPutImage(d_, DefaultRootWindow(d_), gc, resim, 0, 0, x, y, w, h);
    XFreeGC(d_, gc);
    resim->data = nullptr;
    XDestroyImage(resim);
    XSync(d_, False);
  }

  static std::uint32_t renk(int x, int y, std::uint32_t tohum) {
    return (static_cast<std::uint32_t>(x * 7 + y * 13) * 2654435761u ^ tohum) & 0x00FFFFFFu;
  }

 private:
  Display* d_;
};

// Bekleme süresi içinde bir resim gelene kadar (değişiklik bildirimi yüklü makinede gecikebilir)
// birkaç kez dener.
std::optional<Kare> resim_bekle(Yakalayici& y, int deneme = 200) {
  for (int i = 0; i < deneme; ++i) {
    auto r = y.kare_al(100ms);
    if (!r.tamam()) {
      ADD_FAILURE() << r.hata().zincir();
      return std::nullopt;
    }
    if (r->has_value()) return std::move(**r);
  }
  return std::nullopt;
}

// Ekran yeniden açılınca bütün olarak alınan ilk resim, hasarla güncellenmiş resmin içeriğiyle
// (`beklenen`, yeniden açılıştan önce kopyalanır) bayt bayt aynıdır.
void butun_alinisla_ayni(Yakalayici& y, std::vector<std::uint8_t> beklenen) {
  ASSERT_TRUE(y.ekran_sec(0).tamam());
  auto tam = resim_bekle(y, 1);
  ASSERT_TRUE(tam.has_value());
  EXPECT_TRUE(tam->degisen_tam);
  EXPECT_EQ(tam->veri, beklenen);
}

TEST(X11Yakalama, DesenBirebirYakalanirBostaEkranResimVermez) {
  test::XSunucusu x("640x480x24");
  ASSERT_TRUE(x.hazir()) << "Xvfb başlatılamadı";
  x.ortama_yaz();
  auto y = yakalayici_kur();
  ASSERT_TRUE(y.tamam()) << y.hata().zincir();
  Yakalayici& yak = **y;

  const auto liste = yak.ekranlar();
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_EQ(liste[0], (EkranBilgisi{"Ekran 1", 0, 0, 640, 480, true}));
  EXPECT_EQ(yak.secili_ekran(), 0u);
  EXPECT_EQ(yak.ekran_surumu(), 0u);

  // Açılıştan sonraki ilk çağrı her zaman bir resim verir.
  auto ilk = resim_bekle(yak, 1);
  ASSERT_TRUE(ilk.has_value());
  EXPECT_EQ(ilk->genislik, 640u);
  EXPECT_EQ(ilk->yukseklik, 480u);
  ASSERT_EQ(ilk->veri.size(), 640u * 480 * 4);
  // Bütün ekran (aynaya doğrudan alınan tam genişlikte bant) da dolgu baytı 255 olarak gelir.
  for (std::size_t i = 3; i < ilk->veri.size(); i += 4) ASSERT_EQ(ilk->veri[i], 255) << i / 4;

  // Boşta: yeni resim yok.
  for (int i = 0; i < 3; ++i) {
    auto r = yak.kare_al(50ms);
    ASSERT_TRUE(r.tamam());
    EXPECT_FALSE(r->has_value());
  }

  Boyaci boyaci;
  ASSERT_TRUE(boyaci.hazir());
  boyaci.desen(100, 60, 200, 150, 0x5A5A5A);
  auto k = resim_bekle(yak);
  ASSERT_TRUE(k.has_value());
  for (int yy = 60; yy < 210; ++yy) {
    for (int xx = 100; xx < 300; ++xx) {
      const std::uint8_t* p = &k->veri[(std::size_t(yy) * 640 + xx) * 4];
      const std::uint32_t beklenen = Boyaci::renk(xx, yy, 0x5A5A5A);
      ASSERT_EQ(p[0], beklenen & 0xFF) << xx << "," << yy;
      ASSERT_EQ(p[1], (beklenen >> 8) & 0xFF) << xx << "," << yy;
      ASSERT_EQ(p[2], (beklenen >> 16) & 0xFF) << xx << "," << yy;
      ASSERT_EQ(p[3], 255) << xx << "," << yy;
    }
  }
  // Desenin dışı ilk resimle aynı kaldı.
  EXPECT_TRUE(std::equal(k->veri.begin(), k->veri.begin() + 640 * 4 * 60, ilk->veri.begin()));

  // Yine boşta.
  auto r = yak.kare_al(50ms);
  ASSERT_TRUE(r.tamam());
  EXPECT_FALSE(r->has_value());

  // Yeni bir alıcı için bütün ekran: beklemeden, değişiklik olmadan.
  yak.tam_kare_iste();
  auto tam = yak.kare_al(0ms);
  ASSERT_TRUE(tam.tamam());
  ASSERT_TRUE(tam->has_value());
  EXPECT_TRUE((*tam)->degisen_tam);
  EXPECT_EQ((*tam)->veri, k->veri);

  EXPECT_FALSE(yak.ekran_sec(1).tamam());
  ASSERT_TRUE(yak.ekran_sec(0).tamam());
  // Yeniden açılış aynı ekranı bulur: sürüm değişmez, ilk resim hemen gelir.
  auto yeniden = resim_bekle(yak, 1);
  ASSERT_TRUE(yeniden.has_value());
  EXPECT_EQ(yeniden->veri, k->veri);
  EXPECT_EQ(yak.ekran_surumu(), 0u);

  // Başsız Xvfb'de boyut isteği değiştirilemeyen modla bir şey bozmaz.
  yak.boyut_iste(1920, 1080);
  EXPECT_TRUE(resim_bekle(yak, 1).has_value());
}

// Hasar görmeyen ekran yeniden alınmaz: kare, boyanan dikdörtgeni değişen alan olarak bildirir;
// geri verilen bir karenin belleği yeniden kullanılır ve içeriği bütün ekranın alınışına eşittir.
TEST(X11Yakalama, YalnizHasarAlinirGeriVerilenKareYetisir) {
  test::XSunucusu x("320x200x24");
  ASSERT_TRUE(x.hazir()) << "Xvfb başlatılamadı";
  x.ortama_yaz();
  auto y = yakalayici_kur();
  ASSERT_TRUE(y.tamam()) << y.hata().zincir();
  Yakalayici& yak = **y;
  auto ilk = resim_bekle(yak, 1);
  ASSERT_TRUE(ilk.has_value());
  EXPECT_TRUE(ilk->degisen_tam);
  const std::uint64_t ilk_surum = ilk->surum;
  const std::uint8_t* bellek = ilk->veri.data();
  yak.kare_iade(std::move(*ilk));

  Boyaci boyaci;
  ASSERT_TRUE(boyaci.hazir());
  boyaci.desen(30, 40, 17, 9, 0x123456);
  auto k = resim_bekle(yak);
  ASSERT_TRUE(k.has_value());
  EXPECT_FALSE(k->degisen_tam);
  EXPECT_EQ(k->surum, ilk_surum + 1);
  ASSERT_FALSE(k->degisen.empty());
  // Değişen alanlar deseni kaplar ve dışına taşmaz.
  std::uint32_t x0 = 320, y0 = 200, x1 = 0, y1 = 0;
  for (const KareAlani& a : k->degisen) {
    x0 = std::min(x0, a.x);
    y0 = std::min(y0, a.y);
    x1 = std::max(x1, a.x + a.genislik);
    y1 = std::max(y1, a.y + a.yukseklik);
  }
  EXPECT_EQ(x0, 30u);
  EXPECT_EQ(y0, 40u);
  EXPECT_EQ(x1, 47u);
  EXPECT_EQ(y1, 49u);
  EXPECT_EQ(k->veri.data(), bellek);
  for (int yy = 40; yy < 49; ++yy)
    for (int xx = 30; xx < 47; ++xx)
      ASSERT_EQ(k->veri[(std::size_t(yy) * 320 + xx) * 4], Boyaci::renk(xx, yy, 0x123456) & 0xFF);

  // Daha çok hasar: aynı satırlarda birbirinden uzak iki alan (tek bantta), ara bölgeye sığmayan
  // geniş bir alan (parça parça alınır) ve tam genişlikte bir şerit. Bildirimler birkaç kareye
  // bölünebilir: yeni kare gelmeyene dek alınır.
  auto bosalt = [&] {
    for (int bos = 0; bos < 3;) {
      auto r = yak.kare_al(100ms);
      ASSERT_TRUE(r.tamam()) << r.hata().zincir();
      if (r->has_value()) {
        k = std::move(**r);
        bos = 0;
      } else {
        ++bos;
      }
    }
  };
  boyaci.desen(4, 3, 310, 190, 0xC3);
  bosalt();
  for (int yy = 3; yy < 193; ++yy)
    for (int xx = 4; xx < 314; ++xx)
      ASSERT_EQ(k->veri[(std::size_t(yy) * 320 + xx) * 4 + 2], (Boyaci::renk(xx, yy, 0xC3) >> 16) & 0xFF) << xx << "," << yy;
  boyaci.desen(2, 150, 5, 6, 0xA1);
  boyaci.desen(300, 152, 11, 7, 0xB2);
  boyaci.desen(150, 60, 20, 30, 0xE5);
  boyaci.desen(0, 120, 320, 9, 0xD4);
  bosalt();
  for (int yy = 120; yy < 129; ++yy)
    for (int xx = 0; xx < 320; ++xx)
      ASSERT_EQ(k->veri[(std::size_t(yy) * 320 + xx) * 4 + 1], (Boyaci::renk(xx, yy, 0xD4) >> 8) & 0xFF);

  // Aynı içerik bütün ekranın yeniden alınışıyla (yeniden açılış) bayt bayt aynı.
  butun_alinisla_ayni(yak, k->veri);
}

// Hasar sunucuda her yakalamada sıfırlanır: aynı yere yeniden yapılan çizim (sıfırlanmamış hasar
// yeni olay doğurmazdı) ve ekranın kenarlarına, köşelerine değen çizimler her seferinde alınır;
// çizimler yakalamalarla iç içe gelir (bir kısmı yakalama sürerken). Her adımdan sonra boşalan
// yakalamanın resmi, ekranın baştan bütün olarak alınışıyla bayt bayt aynıdır.
TEST(X11Yakalama, KenarlardakiVeAyniYeredekiHasarHerSeferindeAlinir) {
  test::XSunucusu x("320x200x24");
  ASSERT_TRUE(x.hazir()) << "Xvfb başlatılamadı";
  x.ortama_yaz();
  auto y = yakalayici_kur();
  ASSERT_TRUE(y.tamam()) << y.hata().zincir();
  Yakalayici& yak = **y;
  auto k = resim_bekle(yak, 1);
  ASSERT_TRUE(k.has_value());
  Boyaci boyaci;
  ASSERT_TRUE(boyaci.hazir());
  struct Cizim {
    int x, y;
    unsigned w, h;
  };
  const Cizim cizimler[] = {
      {0, 0, 1, 1},      {319, 199, 1, 1}, {0, 199, 320, 1}, {319, 0, 1, 200}, {0, 0, 320, 1},
      {300, 180, 20, 20}, {0, 100, 7, 100}, {50, 60, 10, 10}, {50, 60, 10, 10}, {0, 0, 320, 200},
  };
  std::uint32_t tohum = 0x10;
  for (const Cizim& c : cizimler) {
    // Aynı yere iki çizim: ikincisi ilkinin yakalanmasından hemen sonra (ya da yakalama sürerken).
    boyaci.desen(c.x, c.y, c.w, c.h, tohum++);
    auto r = yak.kare_al(100ms);
    ASSERT_TRUE(r.tamam()) << r.hata().zincir();
    if (r->has_value()) k = std::move(**r);
    boyaci.desen(c.x, c.y, c.w, c.h, tohum++);
    for (int bos = 0; bos < 3;) {
      auto s = yak.kare_al(100ms);
      ASSERT_TRUE(s.tamam()) << s.hata().zincir();
      if (s->has_value()) {
        k = std::move(**s);
        bos = 0;
      } else {
        ++bos;
      }
    }
    for (unsigned j = 0; j < c.h; ++j)
      for (unsigned i = 0; i < c.w; ++i) {
        const std::size_t yer = (std::size_t(c.y + int(j)) * 320 + std::size_t(c.x) + i) * 4;
        const std::uint32_t beklenen = Boyaci::renk(c.x + int(i), c.y + int(j), tohum - 1);
        ASSERT_EQ(k->veri[yer], beklenen & 0xFF) << c.x + int(i) << "," << c.y + int(j);
        ASSERT_EQ(k->veri[yer + 2], (beklenen >> 16) & 0xFF) << c.x + int(i) << "," << c.y + int(j);
      }
  }
  butun_alinisla_ayni(yak, k->veri);
}

// Kareler bir ya da iki kare geç geri verilir (karo ve H.264 döngüleri gibi; gecikme çizimden
// çizime değişir): geri verilen kare kendisinden sonraki yakalamaların hepsinin alanlarıyla
// güncellenir, son karenin geri verilmesiyle eksik kalan ayna da gerektiğinde yetişir. Her çizimden
// sonra gelen son kare, aynı ekranın baştan, bütün olarak yakalanışıyla bayt bayt aynıdır (dar ve
// tam genişlikte bantlar, üst üste binen alanlar).
TEST(X11Yakalama, GecGeriVerilenKarelerBirebirYetisir) {
  test::XSunucusu x("320x200x24");
  ASSERT_TRUE(x.hazir()) << "Xvfb başlatılamadı";
  x.ortama_yaz();
  Boyaci boyaci;
  ASSERT_TRUE(boyaci.hazir());
  struct Cizim {
    int x, y;
    unsigned w, h;
    std::size_t gecikme;  // yakalarken elde tutulan kare sayısı (karo döngüsü 0, H.264 döngüsü 1)
  };
  const Cizim cizimler[] = {{30, 40, 17, 9, 0},   {0, 100, 320, 12, 0}, {35, 44, 60, 50, 0},  {200, 5, 90, 190, 1},
                            {40, 60, 30, 30, 1},  {10, 10, 50, 20, 0},  {12, 150, 40, 9, 0},  {0, 0, 320, 200, 0},
                            {100, 90, 80, 70, 0}, {1, 1, 3, 3, 1},      {150, 20, 60, 60, 1}, {5, 170, 200, 20, 0}};
  auto y = yakalayici_kur();
  ASSERT_TRUE(y.tamam()) << y.hata().zincir();
  Yakalayici& yak = **y;
  std::deque<Kare> eldekiler;
  std::vector<std::uint8_t> son;  // gelen son karenin içeriği
  std::size_t gecikme = 0;
  auto geri_ver = [&] {
    while (eldekiler.size() > gecikme) {
      yak.kare_iade(std::move(eldekiler.front()));
      eldekiler.pop_front();
    }
  };
  auto ilk = resim_bekle(yak, 1);
  ASSERT_TRUE(ilk.has_value());
  son = ilk->veri;
  eldekiler.push_back(std::move(*ilk));
  std::uint32_t tohum = 0x10;
  for (const Cizim& c : cizimler) {
    gecikme = c.gecikme;
    boyaci.desen(c.x, c.y, c.w, c.h, tohum += 0x1F3);
    // Bildirimler birkaç kareye bölünebilir: yeni kare gelmeyene dek alınır.
    for (int bos = 0; bos < 3;) {
      geri_ver();
      auto r = yak.kare_al(100ms);
      ASSERT_TRUE(r.tamam()) << r.hata().zincir();
      if (r->has_value()) {
        son = (**r).veri;
        eldekiler.push_back(std::move(**r));
        bos = 0;
      } else {
        ++bos;
      }
    }
    auto tam = yakalayici_kur();
    ASSERT_TRUE(tam.tamam()) << tam.hata().zincir();
    auto referans = resim_bekle(**tam, 1);
    ASSERT_TRUE(referans.has_value());
    ASSERT_EQ(son, referans->veri) << "çizim " << c.x << "," << c.y;
  }
}

// Renk karesine doğrudan yakalama (karo döngüsü): kare yalnız hasarın yerlerinde yazılır (hasarın
// dışına konan işaret pikseli yerinde kalır), her çizimden sonra ekranın baştan yakalanışının
// 0x00RRGGBB hâliyle aynıdır; araya giren BGRA yakalamaları (H.264 döngüsü) ikisini de bozmaz.
TEST(X11Yakalama, RenkKaresineYalnizHasarYazilirBirebirYetisir) {
  test::XSunucusu x("320x200x24");
  ASSERT_TRUE(x.hazir()) << "Xvfb başlatılamadı";
  x.ortama_yaz();
  Boyaci boyaci;
  ASSERT_TRUE(boyaci.hazir());
  struct Cizim {
    int x, y;
    unsigned w, h;
    bool bgra_arada;  // bu çizimden önce bir BGRA yakalaması
  };
  const Cizim cizimler[] = {{30, 40, 17, 9, false},  {0, 100, 320, 12, false}, {35, 44, 60, 50, true},
                            {200, 5, 90, 190, false}, {0, 0, 320, 200, false},  {100, 90, 80, 70, true},
                            {1, 1, 3, 3, false},      {5, 170, 200, 20, false}};
  auto y = yakalayici_kur();
  ASSERT_TRUE(y.tamam()) << y.hata().zincir();
  Yakalayici& yak = **y;
  RenkKaresi rk;
  auto renk_bekle = [&](int deneme) {
    for (int i = 0; i < deneme; ++i) {
      auto r = yak.renk_karesi_al(100ms, rk);
      if (!r.tamam()) {
        ADD_FAILURE() << r.hata().zincir();
        return false;
      }
      if (*r) return true;
    }
    return false;
  };
  ASSERT_TRUE(renk_bekle(200));
  EXPECT_TRUE(rk.degisen_tam);
  ASSERT_EQ(rk.pikseller.size(), 320u * 200);
  std::uint32_t tohum = 0x21;
  for (const Cizim& c : cizimler) {
    if (c.bgra_arada) {
      boyaci.desen(c.x + 7, c.y + 3, 5, 5, tohum += 0x77);
      ASSERT_TRUE(resim_bekle(yak).has_value());
    }
    // Hasarın dışında kalan bir piksel: renk karesinin yazılmayan yeri olduğunu gösterir.
    const bool isaret_disarida = c.w * c.h < 320u * 200 / 2;
    const std::size_t isaret = c.y >= 100 ? 0 : std::size_t(199) * 320 + 319;
    const std::uint64_t once = rk.surum;
    if (isaret_disarida) rk.pikseller[isaret] = 0xFFABCDEF;
    boyaci.desen(c.x, c.y, c.w, c.h, tohum += 0x1F3);
    ASSERT_TRUE(renk_bekle(200)) << "çizim " << c.x << "," << c.y;
    const bool ilk_bu = !c.bgra_arada;
    if (ilk_bu) {
      EXPECT_FALSE(rk.degisen_tam) << "çizim " << c.x << "," << c.y;
      EXPECT_EQ(rk.surum, once + 1);
      if (isaret_disarida) {
        EXPECT_EQ(rk.pikseller[isaret], 0xFFABCDEFu) << "çizim " << c.x << "," << c.y;
      }
    }
    if (isaret_disarida) rk.pikseller[isaret] = 0;  // aşağıda baştan yakalananla karşılaştırılır
    // Bildirimler birkaç yakalamaya bölünebilir.
    for (int bos = 0; bos < 3;) bos = renk_bekle(1) ? 0 : bos + 1;
    auto tam = yakalayici_kur();
    ASSERT_TRUE(tam.tamam()) << tam.hata().zincir();
    auto referans = resim_bekle(**tam, 1);
    ASSERT_TRUE(referans.has_value());
    std::vector<std::uint32_t> beklenen(320u * 200);
    for (std::size_t i = 0; i < beklenen.size(); ++i) {
      std::uint32_t v;
      std::memcpy(&v, referans->veri.data() + i * 4, 4);
      beklenen[i] = v & 0x00FFFFFFu;
    }
    if (isaret_disarida) rk.pikseller[isaret] = beklenen[isaret];
    ASSERT_EQ(rk.pikseller, beklenen) << "çizim " << c.x << "," << c.y;
  }
}

// Karo planının belleğine yakalama (yalnız hasar yazılır; birkaç karoluk ve ekranın yarısını aşan
// değişimde satırları yazılırken özetlenir, değdiği karoların özeti saklanan satır özetlerinden
// katlanır; aradakileri planın işçileri özetler): aynı kareleri bütünüyle işleyen planla aynı karo
// özetleri ve bayt bayt aynı güncellemeler çıkar; ekranın yarısından büyük çizimler (bütün kare yolu),
// karoların bir kısmına değen küçük çizimler, birkaç düzine karoluk ve yarım ekrandan küçük ama büyük
// çizimler ve 64'e bölünmeyen genişliğin son dar şeridi dahil.
TEST(X11Yakalama, PlanKaresineYakalananHasarButunKareyleAyniGuncellemeleriVerir) {
  constexpr std::uint32_t G = 650, H = 450;
  test::XSunucusu x("650x450x24");
  ASSERT_TRUE(x.hazir()) << "Xvfb başlatılamadı";
  x.ortama_yaz();
  Boyaci boyaci;
  ASSERT_TRUE(boyaci.hazir());
  auto y = yakalayici_kur();
  ASSERT_TRUE(y.tamam()) << y.hata().zincir();
  Yakalayici& yak = **y;
  struct Cizim {
    int x, y;
    unsigned w, h;
  };
  const Cizim cizimler[] = {{30, 40, 17, 9},    {0, 100, 320, 12},  {60, 60, 70, 70},   {0, 0, 650, 450},
                            {63, 63, 2, 2},     {200, 5, 90, 190},  {1, 1, 3, 3},       {5, 130, 300, 64},
                            {128, 0, 64, 200},  {630, 150, 20, 20}, {20, 20, 300, 30},  {100, 100, 240, 240},
                            {10, 200, 600, 200}, {0, 50, 650, 300}, {600, 0, 50, 450}};
  KaroPlani yerinde, butun;
  PlanZamani t = PlanZamani{} + 1000s;
  std::uint32_t numara = 0x80000000u;
  auto kodla = [](const KaroGuncelleme& g) {
    Baytlar b;
    karo_guncellemesi_kodla(g, b);
    return b;
  };
  int ozetli = 0;  // satırları kopyada özetlenmiş yakalamalar (karşılaştırma o yolu da görmeli)
  // Yeni kare geldiyse ikisine de işletir, güncellemelerini karşılaştırır.
  auto yakala_isle = [&]() -> bool {
    RenkKaresi& k = yerinde.yakalama_hedefi();
    auto r = yak.renk_karesi_al(100ms, k);
    EXPECT_TRUE(r.tamam());
    if (!r.tamam() || !*r) return false;
    ozetli += k.ozetlendi ? 1 : 0;
    std::vector<std::uint8_t> bgra(std::size_t{G} * H * 4);
    for (std::size_t i = 0; i < std::size_t{G} * H; ++i) {
      const std::uint32_t v = k.pikseller[i] | 0xFF000000u;
      std::memcpy(bgra.data() + i * 4, &v, 4);
    }
    yerinde.yakalanani_isle(t);
    butun.kare_isle(bgra, G, H, t);
    EXPECT_TRUE(std::ranges::equal(yerinde.kare(), butun.kare()));
    EXPECT_TRUE(std::equal(yerinde.karolar().begin(), yerinde.karolar().end(), butun.karolar().begin(),
                           butun.karolar().end(), [](const KaroDurumu& a, const KaroDurumu& b) { return a.ozet == b.ozet; }))
        << "karo özetleri";
    ++numara;
    auto a = yerinde.karo_guncellemesi_yap(numara, 1 << 26, t);
    auto b = butun.karo_guncellemesi_yap(numara, 1 << 26, t);
    EXPECT_TRUE(a.tamam() && b.tamam());
    if (!a.tamam() || !b.tamam()) return false;
    EXPECT_EQ(a->has_value(), b->has_value());
    if (a->has_value() && b->has_value()) {
      EXPECT_EQ(kodla(**a), kodla(**b));
      yerinde.guncellemeyi_onayla(numara);
      butun.guncellemeyi_onayla(numara);
    }
    t += 40ms;
    return true;
  };
  bool geldi = false;
  for (int i = 0; i < 200 && !geldi; ++i) geldi = yakala_isle();
  ASSERT_TRUE(geldi);
  std::uint32_t tohum = 0x55;
  for (const Cizim& c : cizimler) {
    boyaci.desen(c.x, c.y, c.w, c.h, tohum += 0x2F1);
    geldi = false;
    for (int i = 0; i < 200 && !geldi; ++i) geldi = yakala_isle();
    ASSERT_TRUE(geldi) << "çizim " << c.x << "," << c.y;
    for (int bos = 0; bos < 3;) bos = yakala_isle() ? 0 : bos + 1;
  }
  EXPECT_GT(ozetli, 0);
}

TEST(X11Yakalama, TekGenislikOlduguGibiKalir) {
  test::XSunucusu x("641x361x24");
  ASSERT_TRUE(x.hazir()) << "Xvfb başlatılamadı";
  x.ortama_yaz();
  auto y = yakalayici_kur();
  ASSERT_TRUE(y.tamam()) << y.hata().zincir();
  auto k = resim_bekle(**y, 1);
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(k->genislik, 641u);
  EXPECT_EQ(k->yukseklik, 361u);
  EXPECT_EQ(k->veri.size(), 641u * 361 * 4);
}

TEST(X11Yakalama, EkranYoksaKurulumHataVerir) {
  setenv("DISPLAY", ":65000", 1);
  auto y = yakalayici_kur();
  ASSERT_FALSE(y.tamam());
  EXPECT_NE(y.hata().mesaj.find("X ekranına bağlanılamadı"), std::string::npos);
}

}  // namespace
}  // namespace kestrova
