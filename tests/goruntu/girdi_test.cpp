// Girdi kayıtlarının saf kurucusu, Windows düzenlerinin tablo sahteleriyle (ABD, Türkçe Q, Türkçe F).
#include <gtest/gtest.h>

#include <map>

#include "cekirdek/goruntu/girdi.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
// S and AG are the table shorthands; AG spells AltGr as Ctrl + Alt together, the way Windows
// layouts report it.
constexpr std::uint8_t S = DEGISTIRICI_SHIFT, AG = DEGISTIRICI_CTRL | DEGISTIRICI_ALT;

// Keyboard layout answered from plain tables, so the tests do not depend on the layout of the
// machine they run on.
struct TabloDuzeni final : KlavyeDuzeni {
  std::uint32_t deger;
  std::map<char16_t, TusVurusu> tuslar;
  int bildirim = 0;
  std::map<std::uint8_t, std::uint16_t> taramalar;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> olu;
  bool caps = false;

  std::optional<TusVurusu> tus_bul(char16_t b) override {
    auto k = tuslar.find(b);
    // An absent character gives nullopt, which sends karakter_adimlari down the Unicode path.
    if (k == tuslar.end()) return std::nullopt;
    return k->second;
  }
  std::uint16_t tarama_kodu(std::uint8_t vk) override {
    auto k = taramalar.find(vk);
    return k == taramalar.end() ? 0 : k->second;
  }
  bool olu_tus_mu(std::uint8_t vk, std::uint8_t deg) override {
    // A key is dead only together with its modifiers: in the Turkish Q table 0x33 is dead with
    // Shift and ordinary without it.
    return std::find(olu.begin(), olu.end(), std::pair{vk, deg}) != olu.end();
  }
  bool caps_lock_acik() override { return caps; }
  std::string duzen_kodu() override { return klavye_duzeni_kodu(deger); }
  std::string bildir() override {
    ++bildirim;
    return duzen_kodu();
  }
};

// Ortak tarama kodları (tuşun yerine göre).
std::map<std::uint8_t, std::uint16_t> taramalar(const std::map<std::uint8_t, std::uint16_t>& ek) {
  std::map<std::uint8_t, std::uint16_t> t = {{0xA0, 0x2A}, {0xA2, 0x1D}, {0xA5, 0x38}, {0x31, 0x02},
                                             {0x32, 0x03}, {0x33, 0x04}, {0x20, 0x39}};
  // map::insert keeps existing keys, so ek can add codes but cannot replace a common one.
  t.insert(ek.begin(), ek.end());
  return t;
}

TabloDuzeni abd() {
  TabloDuzeni d;
  d.deger = 0x04090409;
  // Both cases of a letter share one virtual key, the code of its capital: 'a' and 'A' are both
  // 0x41 and differ only in Shift.
  for (char c = 'a'; c <= 'z'; ++c) d.tuslar[c] = {static_cast<std::uint8_t>(c - 'a' + 'A'), 0};
  for (char c = 'A'; c <= 'Z'; ++c) d.tuslar[c] = {static_cast<std::uint8_t>(c), S};
  for (char c = '0'; c <= '9'; ++c) d.tuslar[c] = {static_cast<std::uint8_t>(c), 0};
  d.tuslar[u'!'] = {0x31, S};
  d.tuslar[u'@'] = {0x32, S};
  d.tuslar[u' '] = {0x20, 0};
  d.taramalar = taramalar({{0x41, 0x1E}, {0x51, 0x10}, {0x49, 0x17}});
  return d;
}

TabloDuzeni turkce_q() {
  TabloDuzeni d;
  d.deger = 0x041F041F;
  d.tuslar[u'q'] = {0x51, 0};
  d.tuslar[u'@'] = {0x51, AG};
  d.tuslar[u'ğ'] = {0xDB, 0};
  d.tuslar[u'Ğ'] = {0xDB, S};
  // Dotless ı/I and dotted i/İ sit on two separate keys, so here the capital of i is İ and not I.
  d.tuslar[u'ı'] = {0x49, 0};
  d.tuslar[u'I'] = {0x49, S};
  d.tuslar[u'i'] = {0xDE, 0};
  d.tuslar[u'İ'] = {0xDE, S};
  d.tuslar[u'^'] = {0x33, S};
  // The ^ character is in the table but reachable only through a dead key, which sets up the
  // Unicode case tested below.
  d.olu = {{0x33, S}};
  d.taramalar = taramalar({{0x51, 0x10}, {0xDB, 0x1A}, {0x49, 0x17}, {0xDE, 0x28}});
  return d;
}

TabloDuzeni turkce_f() {
  TabloDuzeni d;
  d.deger = 0x0001041F;
  d.tuslar[u'f'] = {0x46, 0};
  d.tuslar[u'@'] = {0x46, AG};
  d.tuslar[u'ğ'] = {0xDB, 0};
  d.tuslar[u'F'] = {0x46, S};
  // F has scan code 0x10 here, the place Q has in the Turkish Q table: same physical position,
  // different virtual key.
  d.taramalar = taramalar({{0x46, 0x10}, {0xDB, 0x11}});
  return d;
}

Gonderim tek(GirdiKaydi k) { return Gonderim{{k}}; }
KlavyeKaydi k(std::uint16_t vk, std::uint16_t tarama, std::uint32_t b) { return {vk, tarama, b}; }

TEST(IsaretciKonumu, IkinciEkranVeSanalMasaustu) {
  const EkranBilgisi ikinci{"Ekran 2", 1920, 0, 1920, 1080, false};
  const SanalMasaustu v{0, 0, 3840, 1080};
  // Pixel 1920 scales by the last pixel index: 1920 × 65535 / 3839 ≈ 32776.04. Dividing by the
  // width 3840 would give 32767.5 instead.
  EXPECT_EQ(isaretci_konumu(0, 0, ikinci, v), (std::pair<std::int32_t, std::int32_t>{32776, 0}));
  // The far corner maps to pixel 3839 of 3839, so it reaches the full 65535.
  EXPECT_EQ(isaretci_konumu(65535, 65535, ikinci, v),
            (std::pair<std::int32_t, std::int32_t>{65535, 65535}));
  // Solda eksi konumlu bir ekran: sanal masaüstünün solu -1920.
  const EkranBilgisi sol{"Ekran 1", -1920, 0, 1920, 1080, false};
  const SanalMasaustu v2{-1920, 0, 3840, 1080};
  // The left edge of the desktop is subtracted first: -1920 - (-1920) = 0, so a negative screen
  // position does not give a negative result.
  EXPECT_EQ(isaretci_konumu(0, 0, sol, v2).first, 0);
  // Boyutu 0 olan ekran ve masaüstü sıfıra bölmez.
  EXPECT_EQ(isaretci_konumu(65535, 65535, EkranBilgisi{}, SanalMasaustu{}),
            (std::pair<std::int32_t, std::int32_t>{0, 0}));
}

TEST(GirdiAdimlari, FareTekerVeTuslar) {
  auto d = abd();
  const SanalMasaustu v{0, 0, 3840, 1080};
  // With no screen chosen, the pointer position goes out unscaled, as the first row of the table
  // shows.
  const std::optional<EkranBilgisi> yok;
  const std::optional<EkranBilgisi> ikinci = EkranBilgisi{"Ekran 2", 1920, 0, 1920, 1080, false};
  struct Durum {
    GirdiOlayi olay;
    // A pointer into the locals above, so the optionals must outlive the table.
    const std::optional<EkranBilgisi>* ekran;
    std::vector<GirdiAdimi> beklenen;
  };
  // Button 7 is expected to act like button 2 (0x0020 down, 0x0040 up). A diagonal wheel gives the
  // vertical record first, and a zero wheel gives none. For keys, 8 means scan code, 1 extended
  // and 2 release: 8 + 1 + 2 = 11. A lone surrogate (0xD800) and a value past 0x10FFFF yield no
  // steps.
  const Durum durumlar[] = {
      {GirdiOlayi::FareKonum{1000, 2000}, &yok, {tek(FareKaydi{1000, 2000, 0, 0xC001})}},
      {GirdiOlayi::FareKonum{0, 65535}, &ikinci, {tek(FareKaydi{32776, 65535, 0, 0xC001})}},
      {GirdiOlayi::FareTus{0, true}, &yok, {tek(FareKaydi{0, 0, 0, 0x0002})}},
      {GirdiOlayi::FareTus{0, false}, &yok, {tek(FareKaydi{0, 0, 0, 0x0004})}},
      {GirdiOlayi::FareTus{1, true}, &yok, {tek(FareKaydi{0, 0, 0, 0x0008})}},
      {GirdiOlayi::FareTus{1, false}, &yok, {tek(FareKaydi{0, 0, 0, 0x0010})}},
      {GirdiOlayi::FareTus{2, true}, &yok, {tek(FareKaydi{0, 0, 0, 0x0020})}},
      {GirdiOlayi::FareTus{7, false}, &yok, {tek(FareKaydi{0, 0, 0, 0x0040})}},
      {GirdiOlayi::Teker{0, -120}, &yok, {tek(FareKaydi{0, 0, -120, 0x0800})}},
      {GirdiOlayi::Teker{120, 0}, &yok, {tek(FareKaydi{0, 0, 120, 0x1000})}},
      {GirdiOlayi::Teker{30, 60},
       &yok,
       {tek(FareKaydi{0, 0, 60, 0x0800}), tek(FareKaydi{0, 0, 30, 0x1000})}},
      {GirdiOlayi::Teker{0, 0}, &yok, {}},
      {GirdiOlayi::Tus{0x1D, true, true}, &yok, {tek(k(0, 0x1D, 9))}},
      {GirdiOlayi::Tus{0x1D, true, false}, &yok, {tek(k(0, 0x1D, 11))}},
      {GirdiOlayi::Tus{0x1E, false, true}, &yok, {tek(k(0, 0x1E, 8))}},
      {GirdiOlayi::Karakter{0xD800}, &yok, {}},
      {GirdiOlayi::Karakter{0x110000}, &yok, {}},
  };
  for (const auto& c : durumlar) {
    EXPECT_EQ(girdi_adimlari(c.olay, *c.ekran, v, d), c.beklenen) << c.olay.etiket();
  }
}

// Karakterin adımları: düzeyi kur, (değiştirici varsa 2 ms), tuş, (2 ms), düzeyi geri al, 4 ms.
std::vector<GirdiAdimi> karakter(KlavyeKaydi basis, KlavyeKaydi birakis, bool shift, bool altgr) {
  // The result has six steps with a modifier and four without, because both 2 ms waits drop out.
  // Press and release share one Gonderim.
  std::vector<GirdiAdimi> a{tek(DuzeyKaydi{shift, altgr, false})};
  if (shift || altgr) a.push_back(Bekleme{2ms});
  a.push_back(Gonderim{{basis, birakis}});
  if (shift || altgr) a.push_back(Bekleme{2ms});
  a.push_back(tek(DuzeyKaydi{false, false, true}));
  a.push_back(Bekleme{4ms});
  return a;
}

TEST(KarakterAdimlari, ShiftVeCapsLock) {
  auto d = abd();
  // Both expectations use the same key and scan code; only the Shift level differs, so the swap
  // under Caps Lock is easy to see.
  const auto shiftli = karakter(k(0x41, 0x1E, 0), k(0x41, 0x1E, 2), true, false);
  const auto duz = karakter(k(0x41, 0x1E, 0), k(0x41, 0x1E, 2), false, false);
  EXPECT_EQ(karakter_adimlari(U'A', d), shiftli);
  EXPECT_EQ(karakter_adimlari(U'a', d), duz);
  d.caps = true;
  // Caps Lock inverts the Shift need of a letter: 'A' needs Shift in the table, and with the lock
  // on it needs none.
  EXPECT_EQ(karakter_adimlari(U'A', d), duz);
  EXPECT_EQ(karakter_adimlari(U'a', d), shiftli);
  // Rakam Caps Lock'tan etkilenmez.
  EXPECT_EQ(karakter_adimlari(U'1', d), karakter(k(0x31, 0x02, 0), k(0x31, 0x02, 2), false, false));
  // Türkçe büyük İ de Caps Lock'la tersine döner.
  auto q = turkce_q();
  // İ is stored with Shift, so the lock cancels it and the plain key remains.
  q.caps = true;
  EXPECT_EQ(karakter_adimlari(U'İ', q), karakter(k(0xDE, 0x28, 0), k(0xDE, 0x28, 2), false, false));
}

// Düzeni kilitlerin hâline göre değiştiricileri kendisi veren düzende (XKB) Caps Lock Shift'i
// ayrıca çevirmez.
TEST(KarakterAdimlari, KilitleriHesaplayanDuzendeShiftOlduguGibi) {
  auto d = abd();
  d.caps = true;
  // The third field says that the layout has already counted the locks. Here 'a' needs Shift
  // because Caps Lock is on; flipping it again would type the wrong case.
  d.tuslar[u'a'] = {0x41, S, true};
  d.tuslar[u'A'] = {0x41, 0, true};
  EXPECT_EQ(karakter_adimlari(U'a', d), karakter(k(0x41, 0x1E, 0), k(0x41, 0x1E, 2), true, false));
  EXPECT_EQ(karakter_adimlari(U'A', d), karakter(k(0x41, 0x1E, 0), k(0x41, 0x1E, 2), false, false));
}

// AltGr bir düzey değiştiricisidir: Ctrl basılmaz (Windows düzeninin Ctrl + Alt yazışı da, XKB'nin
// üçüncü düzeyi de aynı düzey kaydını verir).
TEST(KarakterAdimlari, AltGrUcuncuDuzeyOlarakCtrlsiz) {
  auto q = turkce_q();
  const auto beklenen = karakter(k(0x51, 0x10, 0), k(0x51, 0x10, 2), false, true);
  EXPECT_EQ(karakter_adimlari(U'@', q), beklenen);
  // Looks through each sent record rather than only comparing lists. get_if skips wait steps and
  // records of other kinds.
  for (const auto& adim : karakter_adimlari(U'@', q)) {
    if (const auto* g = std::get_if<Gonderim>(&adim)) {
      for (const auto& kayit : g->kayitlar) {
        if (const auto* t = std::get_if<KlavyeKaydi>(&kayit)) {
          EXPECT_NE(t->vk, VK_SOL_CTRL);
        }
      }
    }
  }
  // The same key spelled with the AltGr flag instead of Ctrl + Alt must lead to identical steps.
  q.tuslar[u'@'] = {0x51, DEGISTIRICI_ALTGR};
  EXPECT_EQ(karakter_adimlari(U'@', q), beklenen);
  // Türkçe F'de @ başka bir tuşta (Q'nun yerinde F).
  auto f = turkce_f();
  auto adimlar = karakter_adimlari(U'@', f);
  // Six steps prove that a modifier is in use, which puts the key press at index 2, after the
  // level record and the first wait. It also guards the index below.
  ASSERT_EQ(adimlar.size(), 6u);
  EXPECT_EQ(std::get<Gonderim>(adimlar[2]), (Gonderim{{k(0x46, 0x10, 0), k(0x46, 0x10, 2)}}));
  // ABD düzeninde @ Shift ile; AltGr ile Shift birlikte dördüncü düzeydir.
  auto a = abd();
  EXPECT_EQ(std::get<Gonderim>(karakter_adimlari(U'@', a)[0]), tek(DuzeyKaydi{true, false, false}));
  // Shift and AltGr are independent flags in the level record, so both can be set at once.
  q.tuslar[u'Ω'] = {0x51, DEGISTIRICI_ALTGR | S};
  EXPECT_EQ(std::get<Gonderim>(karakter_adimlari(U'Ω', q)[0]), tek(DuzeyKaydi{true, true, false}));
}

TEST(KarakterAdimlari, UnicodeYolu) {
  auto a = abd();
  // Düzende olmayan harf: bir birim, iki kayıt, 12 ms.
  EXPECT_EQ(karakter_adimlari(U'ğ', a),
            (std::vector<GirdiAdimi>{Gonderim{{k(0, 0x11F, 4), k(0, 0x11F, 6)}}, Bekleme{12ms}}));
  // Temel düzlem dışı: iki birim, dört kayıt.
  EXPECT_EQ(karakter_adimlari(U'😀', a),
            (std::vector<GirdiAdimi>{
                Gonderim{{k(0, 0xD83D, 4), k(0, 0xDE00, 4), k(0, 0xD83D, 6), k(0, 0xDE00, 6)}},
                Bekleme{12ms}}));
  // Yalnız ölü tuşla yazılan karakter.
  auto q = turkce_q();
  // The layout does find ^, but its key is dead at that level and would wait for another letter,
  // so the character is sent directly.
  EXPECT_EQ(karakter_adimlari(U'^', q),
            (std::vector<GirdiAdimi>{Gonderim{{k(0, u'^', 4), k(0, u'^', 6)}}, Bekleme{12ms}}));
  // Türkçe Q'da ğ kendi tuşunda.
  EXPECT_EQ(karakter_adimlari(U'ğ', q), karakter(k(0xDB, 0x1A, 0), k(0xDB, 0x1A, 2), false, false));
}

TEST(Utf16, Birimler) {
  EXPECT_EQ(utf16_birimleri(U'A'), std::vector<char16_t>{u'A'});
  // 0xFFFF is the last code point that fits in one unit; 0x10000 is the first to need a pair.
  EXPECT_EQ(utf16_birimleri(0xFFFF), std::vector<char16_t>{0xFFFF});
  EXPECT_EQ(utf16_birimleri(0x10000), (std::vector<char16_t>{0xD800, 0xDC00}));
  // The upper limit: 0x10FFFF - 0x10000 = 0xFFFFF, so both ten-bit halves are 0x3FF.
  EXPECT_EQ(utf16_birimleri(0x10FFFF), (std::vector<char16_t>{0xDBFF, 0xDFFF}));
}

TEST(CapsEtkilerMi, Tablo) {
  // The cast makes a failure print the code point as a number.
  for (char32_t c : {U'a', U'Z', U'ğ', U'Ş', U'ı', U'İ', U'ß', U'é', U'Ж'}) EXPECT_TRUE(caps_etkiler_mi(c)) << std::uint32_t(c);
  for (char32_t c : {U'1', U'@', U'€', U'中', U'\u00A9', U' '}) EXPECT_FALSE(caps_etkiler_mi(c)) << std::uint32_t(c);
}

TEST(KlavyeDuzeniKodu, Tablo) {
  EXPECT_EQ(klavye_duzeni_kodu(0x0001041F), "tr-f");
  // The upper half of the value may vary: 0x0001 and 0xF03A both mean Turkish F when the lower
  // half is 0x041F.
  EXPECT_EQ(klavye_duzeni_kodu(0xF03A041F), "tr-f");
  EXPECT_EQ(klavye_duzeni_kodu(0x041F041F), "tr-q");
  EXPECT_EQ(klavye_duzeni_kodu(0x04090409), "en-us");
  EXPECT_EQ(klavye_duzeni_kodu(0xF0020409), "en-us");
  // A layout without a name of its own is written as eight lowercase hex digits, leading zeros
  // kept.
  EXPECT_EQ(klavye_duzeni_kodu(0x04070407), "04070407");
  // The Turkish lower half alone is not enough: with an upper half of 0 neither tr-q nor tr-f is
  // chosen.
  EXPECT_EQ(klavye_duzeni_kodu(0x0000041F), "0000041f");
  EXPECT_EQ(turkce_f().duzen_kodu(), "tr-f");
}

// Executor that only collects what would be sent. The applier takes ownership of it, so the
// records go to a vector owned by the test, which must outlive the applier.
struct KayitYurutucu final : GirdiYurutucu {
  TabloDuzeni duzen = abd();
  std::vector<Gonderim>* gonderimler;
  explicit KayitYurutucu(std::vector<Gonderim>* g) : gonderimler(g) {}
  SanalMasaustu sanal_masaustu() override { return {0, 0, 3840, 1080}; }
  KlavyeDuzeni& klavye_duzeni() override { return duzen; }
  void gonder(const Gonderim& g) override { gonderimler->push_back(g); }
};

TEST(AdimliGirdiUygulayici, EkranVeBeklemeler) {
  std::vector<Gonderim> gonderimler;
  std::vector<std::chrono::milliseconds> uykular;
  AdimliGirdiUygulayici u(std::make_unique<KayitYurutucu>(&gonderimler),
                          [&](std::chrono::milliseconds m) { uykular.push_back(m); });
  u.olay_uygula(GirdiOlayi::FareKonum{0, 0});
  u.ekran_ayarla(EkranBilgisi{"Ekran 2", 1920, 0, 1920, 1080, false});
  u.olay_uygula(GirdiOlayi::FareKonum{0, 0});
  u.ekran_ayarla(std::nullopt);
  u.olay_uygula(GirdiOlayi::FareKonum{0, 0});
  u.olay_uygula(GirdiOlayi::Karakter{U'A'});
  // Three pointer moves give one record each, and 'A' gives three: level, key with release, level
  // restored.
  ASSERT_EQ(gonderimler.size(), 6u);
  EXPECT_EQ(std::get<FareKaydi>(gonderimler[0].kayitlar[0]).dx, 0);
  // The same event lands elsewhere because ekran_ayarla changed the target screen; nullopt
  // afterwards restores the unscaled position.
  EXPECT_EQ(std::get<FareKaydi>(gonderimler[1].kayitlar[0]).dx, 32776);
  EXPECT_EQ(std::get<FareKaydi>(gonderimler[2].kayitlar[0]).dx, 0);
  // All waits come from the Shift level around 'A'; pointer moves add none.
  EXPECT_EQ(uykular, (std::vector<std::chrono::milliseconds>{2ms, 2ms, 4ms}));
  // Oturuma bildirilen düzen yürütücünün şimdiki düzenidir.
  EXPECT_EQ(u.klavye_duzeni_bildir(), std::optional<std::string>("en-us"));
}

}  // namespace
}  // namespace kestrova
