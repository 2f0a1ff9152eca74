// `sina` komutunun saf parçaları: seçenekler, betikler, PPM baytları, hostun konsol satırları.
#include <gtest/gtest.h>

#include "kestrova/goruntuleyici/sina.hpp"

namespace kestrova {
namespace {

using std::chrono::milliseconds;

// Puts the four words of a valid command in front, so a test names just the options it is about.
std::vector<std::string> sozcukler(std::initializer_list<const char*> ek) {
  std::vector<std::string> v{"sina", "10.0.0.5", "--sifre", "abc"};
  for (auto* e : ek) v.emplace_back(e);
  return v;
}

TEST(SinaSecenekleri, BetikVeEkranOkuma) {
  struct Durum {
    std::vector<std::string> ek;
    SinaBetigi betik;
    std::optional<std::uint8_t> ekran;
  };
  // --ekran counts from 1 and the result from 0: "255" gives 254. "0" also gives 0 instead of
  // wrapping round, and a leading plus is accepted. "256" does not fit in 8 bits and, like "-1" or
  // a word, leaves the screen unset. An unknown or missing script name falls back to Notepad.
  const Durum durumlar[] = {
      {{}, SinaBetigi::Notepad, std::nullopt},
      {{"--betik", "yetki"}, SinaBetigi::Yetki, std::nullopt},
      {{"--betik", "calistir"}, SinaBetigi::Calistir, std::nullopt},
      {{"--betik", "yok"}, SinaBetigi::Yok, std::nullopt},
      {{"--betik", "hiz"}, SinaBetigi::Hiz, std::nullopt},
      {{"--betik", "Yok"}, SinaBetigi::Notepad, std::nullopt},  // büyük/küçük harf duyarlı
      {{"--betik"}, SinaBetigi::Notepad, std::nullopt},         // değersiz son sözcük
      {{"--ekran", "1"}, SinaBetigi::Notepad, 0},
      {{"--ekran", "0"}, SinaBetigi::Notepad, 0},
      {{"--ekran", "+2"}, SinaBetigi::Notepad, 1},
      {{"--ekran", "255"}, SinaBetigi::Notepad, 254},
      {{"--ekran", "256"}, SinaBetigi::Notepad, std::nullopt},
      {{"--ekran", "iki"}, SinaBetigi::Notepad, std::nullopt},
      {{"--ekran", "-1"}, SinaBetigi::Notepad, std::nullopt},
  };
  for (const auto& d : durumlar) {
    std::vector<std::string> v{"sina", "h", "--sifre", "x"};
    v.insert(v.end(), d.ek.begin(), d.ek.end());
    const auto s = sina_secenekleri_oku(v);
    EXPECT_EQ(s.betik, d.betik) << v.back();
    EXPECT_EQ(s.ekran, d.ekran) << v.back();
  }
  EXPECT_TRUE(sina_secenekleri_oku(sozcukler({"--ctrl-alt-del"})).ctrl_alt_del);
  EXPECT_FALSE(sina_secenekleri_oku(sozcukler({})).ctrl_alt_del);
}

// Hız betiğindeki tıklamanın FareKonum'u (tıklama yoksa yok).
std::optional<GirdiOlayi::FareKonum> tiklama(const char* deger) {
  // Goes through the real option reader and script builder, so the result covers both the parsing
  // and the scaling of the click. The first mouse position found is returned.
  auto s = sina_secenekleri_oku(sozcukler({"--betik", "hiz", "--tikla", deger}));
  for (const auto& a : betik_adimlari(s))
    if (auto* o = std::get_if<GirdiOlayi>(&a))
      if (auto* f = o->al<GirdiOlayi::FareKonum>()) return *f;
  return std::nullopt;
}

TEST(SinaBetikleri, HizBetigindeTiklamaSinirlanirBozukDegerdeAtlanir) {
  struct Durum {
    const char* deger;
    std::optional<std::pair<int, int>> konum;
  };
  // A fraction is limited to 0..1, multiplied by 65535 and cut off, not rounded: 0.5 gives 32767.5
  // and so 32767, 0.25 gives 16383.75 and so 16383. 2 becomes 65535, -1 becomes 0, and nan counts
  // as 0. If either half is missing or unreadable, there is no click at all.
  const Durum durumlar[] = {
      {"0.5,0.5", std::pair(32767, 32767)}, {"2,-1", std::pair(65535, 0)}, {"+1,0", std::pair(65535, 0)},
      {"nan,0.25", std::pair(0, 16383)},     {"0.5", std::nullopt},          {"a,0.5", std::nullopt},
      {"0.5,", std::nullopt},
  };
  for (const auto& d : durumlar) {
    auto k = tiklama(d.deger);
    // An ASSERT, because the lines below dereference d.konum, which must hold a value whenever k
    // does.
    ASSERT_EQ(k.has_value(), d.konum.has_value()) << d.deger;
    if (k) {
      EXPECT_EQ(k->x, d.konum->first) << d.deger;
      EXPECT_EQ(k->y, d.konum->second) << d.deger;
    }
  }
  // Tıklamasız da iki satır yazılır ve Ctrl+End gönderilmez.
  auto s = sina_secenekleri_oku(sozcukler({"--betik", "hiz", "--tikla", "0.5"}));
  // Joins the characters of both lines without a separator, which is why "tus" and "yavas" touch
  // in the expected text.
  std::u32string yazilan;
  int ctrl = 0;
  for (const auto& a : betik_adimlari(s))
    if (auto* o = std::get_if<GirdiOlayi>(&a)) {
      if (auto* k = o->al<GirdiOlayi::Karakter>()) yazilan += k->karakter;
      // Presses and releases are both counted, so zero means that the key does not occur in either
      // form.
      if (auto* t = o->al<GirdiOlayi::Tus>(); t && t->scancode == 0x1D) ++ctrl;
    }
  EXPECT_EQ(yazilan, U"arasiz: Kestrova tusyavas: Kestrova tus");
  EXPECT_EQ(ctrl, 0);
}

TEST(SinaBetikleri, NotepadBetigiUnicodeVeTaramaKodlariSirasiyla) {
  const auto adimlar = betik_adimlari(SinaSecenekleri{});
  // Win+R, sonra 1,2 s.
  ASSERT_GE(adimlar.size(), 5u);
  // The key pressed first is released last: step 0 presses it, step 1 presses the second key while
  // it is held, and step 3 lets it go.
  EXPECT_EQ(std::get<GirdiOlayi>(adimlar[0]), GirdiOlayi(GirdiOlayi::Tus{0x5B, true, true}));
  EXPECT_EQ(std::get<GirdiOlayi>(adimlar[1]), GirdiOlayi(GirdiOlayi::Tus{0x13, false, true}));
  EXPECT_EQ(std::get<GirdiOlayi>(adimlar[3]), GirdiOlayi(GirdiOlayi::Tus{0x5B, true, false}));
  EXPECT_EQ(std::get<milliseconds>(adimlar[4]), milliseconds(1200));
  std::u32string karakterler;
  std::vector<std::uint16_t> tuslar;
  // Adds up the planned waits without sleeping. They come to 1200 + 2500 + 585 + 180 + 90 + 2500 =
  // 7055 ms. The 39 in the sum is the length of the second typed text, from "Kestrova karakter" to
  // "~".
  milliseconds toplam(0);
  for (const auto& a : adimlar) {
    // A step that is not a wait must be an input, otherwise std::get would throw. Keys are noted
    // when pressed and not when released, so tuslar holds one entry per press, in order.
    if (auto* ms = std::get_if<milliseconds>(&a)) toplam += *ms;
    else if (auto* k = std::get<GirdiOlayi>(a).al<GirdiOlayi::Karakter>()) karakterler += k->karakter;
    else if (auto* t = std::get<GirdiOlayi>(a).al<GirdiOlayi::Tus>(); t && t->basili) tuslar.push_back(t->scancode);
  }
  // The texts run together because Enter arrives as a key and not as a character, so it shows up
  // in tuslar instead.
  EXPECT_EQ(karakterler, U"notepadKestrova karakter: İıĞğŞşÇçÖöÜü @ \\ € ~Kestrova tus: ");
  EXPECT_EQ(tuslar, (std::vector<std::uint16_t>{0x5B, 0x13, 0x1C, 0x1C, 0x1A, 0x1B, 0x27, 0x28, 0x33, 0x34, 0x39, 0x38, 0x10}));
  // 1,2 + 2,5 + 39 karakter × 15 ms + 12 × 15 + 6 × 15 ms + 2,5 s.
  EXPECT_EQ(toplam, milliseconds(1200 + 2500 + 39 * 15 + 12 * 15 + 6 * 15 + 2500));
  EXPECT_TRUE(betik_kapanis_adimlari(SinaSecenekleri{}).empty());
}

TEST(SinaBetikleri, YetkiBetigiGirdiGondermezCalistirKapanistaEscape) {
  SinaSecenekleri y;
  // This script has no input steps: in the client test it sends an authorization request and waits
  // for the reply.
  y.betik = SinaBetigi::Yetki;
  EXPECT_TRUE(betik_adimlari(y).empty());
  SinaSecenekleri c;
  c.betik = SinaBetigi::Calistir;
  // Steps to run at the end, after the script itself: a key press first and a pause of 300 ms
  // last. The default script has none.
  const auto k = betik_kapanis_adimlari(c);
  ASSERT_EQ(k.size(), 3u);
  EXPECT_EQ(std::get<GirdiOlayi>(k[0]), GirdiOlayi(GirdiOlayi::Tus{0x01, false, true}));
  EXPECT_EQ(std::get<milliseconds>(k[2]), milliseconds(300));
  SinaSecenekleri n;
  n.betik = SinaBetigi::Yok;
  // Even without inputs there is a wait of 2.5 s, which gives frames time to arrive before the
  // last one is saved.
  EXPECT_EQ(betik_adimlari(n), (std::vector<BetikAdimi>{milliseconds(2500)}));
}

TEST(SinaPpm, BaslikVeRgbBaytlari) {
  // Each pixel becomes three bytes, red first, and the top byte is dropped: 0x00112233 gives 11 22
  // 33 and 0xAB000000 gives 00 00 00.
  const std::string p = ppm_yap({0x00112233, 0x00FFFFFF, 0xAB000000}, 3, 1);
  // The length is passed explicitly because the pixel data contains zero bytes, at which a plain
  // literal would end: 11 bytes of header + 9 of pixels = 20.
  EXPECT_EQ(p, std::string("P6 3 1 255\n\x11\x22\x33\xFF\xFF\xFF\x00\x00\x00", 20));
  const std::vector<std::uint32_t> buyuk(1920u * 1080u, 0x00010203);
  const std::string b = ppm_yap(buyuk, 1920, 1080);
  EXPECT_EQ(b.substr(0, 17), "P6 1920 1080 255\n");
  // 17 bytes of header and 1920 × 1080 × 3 = 6220800 bytes of pixels, 6220817 in all, so rows have
  // no padding.
  EXPECT_EQ(b.size(), 17u + 1920u * 1080u * 3u);
  EXPECT_EQ(b.substr(b.size() - 3), "\x01\x02\x03");
}

TEST(SinaSatirlari, EkranListesiVeHizmetKipi) {
  OturumMesaji::EkranListesi iki;
  iki.ekranlar = {{"DISPLAY1", 0, 0, 1920, 1080, true}, {"DISPLAY2", 1920, 0, 1280, 1024, false}};
  // secili counts from 0 while the line counts from 1, so 1 is printed as 2.
  iki.secili = 1;
  EXPECT_EQ(host_iletisi_satiri(iki), "Monitörler: DISPLAY1 1920x1080, DISPLAY2 1280x1024 (görüntülenen 2)\n");
  // An empty list still gives a line: no names between the two spaces, and the default selection
  // shown as 1.
  EXPECT_EQ(host_iletisi_satiri(OturumMesaji::EkranListesi{}), "Monitörler:  (görüntülenen 1)\n");
  EXPECT_EQ(host_iletisi_satiri(OturumMesaji::HizmetModu{true}), "Karşı taraf hizmet olarak çalışıyor\n");
  EXPECT_EQ(host_iletisi_satiri(OturumMesaji::HizmetModu{false}), "Karşı taraf uygulama olarak çalışıyor\n");
  // Messages without a console line give no value rather than an empty string, so a caller can
  // tell that there is nothing to print.
  for (const OturumMesaji& m : {OturumMesaji(OturumMesaji::OnayBekleniyor{30}),
                                OturumMesaji(OturumMesaji::YetkiYaniti{true, std::nullopt}),
                                OturumMesaji(OturumMesaji::KlasorListesi{})})
    EXPECT_FALSE(host_iletisi_satiri(m).has_value()) << m.etiket();
}

}  // namespace
}  // namespace kestrova
