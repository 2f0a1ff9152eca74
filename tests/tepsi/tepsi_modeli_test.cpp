// Tepsinin penceresiz modeli: olayların işlenişi, menü/ipucu/nokta, onayın süresi, kip seçimi,
// şeridin metinleri, yerleşimi ve sürüklenmesi, konum dosyası ve tepsi simgesi.
#include "kestrova/tepsi/tepsi_modeli.hpp"

#include <gtest/gtest.h>

#include "kestrova/arayuz/gomulu.hpp"
#include "kestrova/goruntuleyici/pano_izleyici.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using Kes = tepsi_istekleri::Kes;
using TepsiKapat = tepsi_istekleri::TepsiKapat;

// The model takes the time as an argument, so these tests step through a 30 second timeout without
// waiting. Starting 1000 s after the clock's epoch keeps T0 distinct from a default-constructed
// TepsiZamani.
const TepsiZamani T0 = TepsiZamani{} + 1000s;

// A host view with no viewer connected. The number has nine digits so that the expected texts can
// show its grouping by threes, "123 456 789".
HostGoruntusu bos_host() {
  HostGoruntusu h;
  h.numara = 123456789;
  return h;
}
// Builds on bos_host, so the host's own number stays the same and only the connected viewer
// differs between the two views.
HostGoruntusu bagli_host(std::string ad = "MUHASEBE-PC") {
  HostGoruntusu h = bos_host();
  h.bagli = std::pair{std::move(ad), 111222333u};
  return h;
}

// The kind defaults to a single click; the table below passes CiftTik and Giris with the same
// button and state, so that the kind alone decides those rows.
SimgeOlayi tik(SimgeOlayi::Tus tus, SimgeOlayi::TusDurumu durum, SimgeOlayi::Tur tur = SimgeOlayi::Tur::Tik) {
  SimgeOlayi o;
  o.tur = tur;
  o.tus = tus;
  o.durum = durum;
  return o;
}

// Turns a braced list into a vector with a named element type. List order matters, since the model
// handles events in sequence: a request followed by its cancellation in one call leaves nothing
// pending.
std::vector<TepsiOlayi> olaylar(std::initializer_list<TepsiOlayi> l) { return l; }

// One physical click yields both a press and a release, so only the left release counts; reacting
// to both would open the main window twice. The "numara" item is a label, and choosing it has no
// effect.
TEST(TepsiModeli, SimgeVeMenuOlaylari) {
  struct Durum {
    const char* ad;
    TepsiOlayi olay;
    // A count rather than a flag, so that opening the window twice for a single event also fails
    // the row.
    int ana_pencere;
    std::vector<TepsiIstegi> istekler;
    bool kapatip_cik;
  };
  using B = SimgeOlayi::TusDurumu;
  using K = SimgeOlayi::Tus;
  const Durum durumlar[] = {
      {"sol bırakma", {tik(K::Sol, B::Birakildi)}, 1, {}, false},
      {"sol basma", {tik(K::Sol, B::Basildi)}, 0, {}, false},
      {"sağ bırakma", {tik(K::Sag, B::Birakildi)}, 0, {}, false},
      {"çift tık", {tik(K::Sol, B::Birakildi, SimgeOlayi::Tur::CiftTik)}, 0, {}, false},
      {"giriş", {tik(K::Sol, B::Birakildi, SimgeOlayi::Tur::Giris)}, 0, {}, false},
      {"aç", {TepsiOlayi::Menu{"ac"}}, 1, {}, false},
      {"kes", {TepsiOlayi::Menu{"kes"}}, 0, {Kes{}}, false},
      {"kapat", {TepsiOlayi::Menu{"kapat"}}, 0, {TepsiKapat{}}, true},
      {"numara", {TepsiOlayi::Menu{"numara"}}, 0, {}, false},
  };
  for (const auto& d : durumlar) {
    // A fresh state for each row keeps an earlier row, such as the one that closes the tray, from
    // influencing the next.
    TepsiDurumu t;
    const KareKarari k = tepsi_guncelle(t, {d.olay}, bos_host(), T0);
    EXPECT_EQ(k.ana_pencere_ac, d.ana_pencere) << d.ad;
    EXPECT_EQ(k.istekler, d.istekler) << d.ad;
    EXPECT_EQ(k.kapatip_cik, d.kapatip_cik) << d.ad;
  }
  // İlke varken "Kapat" yoktur; gelse de bir şey yapmaz.
  TepsiDurumu t;
  t.kapat_ogesi_var = false;
  EXPECT_FALSE(tepsi_guncelle(t, olaylar({TepsiOlayi{TepsiOlayi::Menu{"kapat"}}}), bos_host(), T0).kapatip_cik);
  // Kapat'tan sonraki olaylar işlenmez: süreç çıkar.
  TepsiDurumu t2;
  const auto k = tepsi_guncelle(t2, olaylar({TepsiOlayi{TepsiOlayi::Menu{"kapat"}}, TepsiOlayi{TepsiOlayi::Menu{"kes"}}}),
                                bos_host(), T0);
  // The "kes" that follows in the same batch must leave no request behind, so the list holds the
  // closing request alone.
  EXPECT_EQ(k.istekler, (std::vector<TepsiIstegi>{TepsiKapat{}}));
}

// The argument decides whether the menu offers "Kapat". The order and the identifiers are both
// checked, because the identifiers are what comes back in Menu events.
TEST(TepsiModeli, IlkMenu) {
  const auto m = ilk_menu(true);
  ASSERT_EQ(m.size(), 6u);
  EXPECT_EQ(m[0], (MenuOgesi{"ac", "Kestrova'yı aç", true, false}));
  EXPECT_TRUE(m[1].ayirici);
  EXPECT_EQ(m[2], (MenuOgesi{"numara", "Numara", false, false}));
  EXPECT_EQ(m[3], (MenuOgesi{"kes", "Bağlantıyı kes", false, false}));
  EXPECT_TRUE(m[4].ayirici);
  EXPECT_EQ(m[5], (MenuOgesi{"kapat", "Kapat", true, false}));
  const auto ilkeli = ilk_menu(false);
  // Two entries fewer, not one: the separator in front of "Kapat" goes with it, so the menu does
  // not end in a dangling line.
  ASSERT_EQ(ilkeli.size(), 4u);
  EXPECT_EQ(ilkeli.back().kimlik, "kes");
}

TEST(TepsiModeli, MenuIpucuVeNokta) {
  TepsiDurumu t;
  // Bağlı yok, onay yok: noktasız, "Kestrova · 123 456 789", kes devre dışı. İlk karede nokta kurulur.
  KareKarari k = tepsi_guncelle(t, {}, bos_host(), T0);
  // nokta is an optional with three meanings: empty leaves the icon alone, while true or false
  // asks for it to be rebuilt with or without the dot. The first frame must therefore yield an
  // engaged false, not an empty value.
  EXPECT_EQ(k.nokta, false);
  EXPECT_EQ(k.ipucu, "Kestrova · 123 456 789");
  EXPECT_EQ(k.numara_metni, "Numara: 123 456 789");
  EXPECT_EQ(k.ac_metni, "Kestrova'yı aç");
  EXPECT_FALSE(k.kes_etkin);
  EXPECT_EQ(k.kip, SeritKipi::Bos);
  // Değişmeyen nokta yeniden kurulmaz.
  EXPECT_EQ(tepsi_guncelle(t, {}, bos_host(), T0 + 1s).nokta, std::nullopt);
  // Görüntüleyici bağlanınca aynı karede nokta, etkin kes ve "… bağlı".
  k = tepsi_guncelle(t, {}, bagli_host(), T0 + 2s);
  EXPECT_EQ(k.nokta, true);
  EXPECT_TRUE(k.kes_etkin);
  EXPECT_EQ(k.ipucu, "Kestrova · MUHASEBE-PC bağlı");
  EXPECT_EQ(k.kip, SeritKipi::Bagli);
  // Yalnız bekleyen onay: nokta var, kes devre dışı, kip Onay.
  TepsiDurumu o;
  k = tepsi_guncelle(o, olaylar({TepsiOlayi{TepsiOlayi::OnayIstegi{"Ahmet", 7, 5}}}), bos_host(), T0);
  EXPECT_EQ(k.nokta, true);
  EXPECT_FALSE(k.kes_etkin);
  // The prompt has to be answered within a limited time, so its arrival also asks for focus.
  EXPECT_TRUE(k.odak_iste);
  EXPECT_EQ(k.kip, SeritKipi::Onay);
  // Bekleyen onay bağlı görüntüleyiciden önce gelir.
  EXPECT_EQ(tepsi_guncelle(o, {}, bagli_host(), T0 + 1s).kip, SeritKipi::Onay);
  // Yeni sürüm: aç öğesinin metni kalıcı olarak değişir.
  k = tepsi_guncelle(t, olaylar({TepsiOlayi{TepsiOlayi::YeniSurum{"0.2.0"}}}), bos_host(), T0 + 3s);
  EXPECT_EQ(k.ac_metni, "Kestrova'yı aç · yeni sürüm hazır (0.2.0)");
  EXPECT_EQ(tepsi_guncelle(t, {}, bos_host(), T0 + 4s).ac_metni, "Kestrova'yı aç · yeni sürüm hazır (0.2.0)");
}

// A pending prompt leaves in one of three ways here: a newer request replaces it, a cancellation
// with the same kimlik removes it, or it times out. The shared state t carries it from call to
// call, so the order of the steps matters.
TEST(TepsiModeli, OnayIstegiIptaliVeSuresi) {
  TepsiDurumu t;
  (void)tepsi_guncelle(t, olaylar({TepsiOlayi{TepsiOlayi::OnayIstegi{"Ahmet", 7, 5}}}), bos_host(), T0);
  ASSERT_TRUE(t.bekleyen_onay);
  // Başka kimliğin iptali istemi yerinde bırakır.
  (void)tepsi_guncelle(t, olaylar({TepsiOlayi{TepsiOlayi::OnayIptali{6}}}), bos_host(), T0 + 1s);
  ASSERT_TRUE(t.bekleyen_onay);
  // Yeni bir istek eskisinin yerine geçer ve geri sayım baştan başlar.
  (void)tepsi_guncelle(t, olaylar({TepsiOlayi{TepsiOlayi::OnayIstegi{"Ayşe", 8, 6}}}), bos_host(), T0 + 10s);
  EXPECT_EQ(t.bekleyen_onay->kimlik, 8u);
  // The replacement takes over the arrival time as well. Had the old T0 been kept, the new prompt
  // would expire at T0 + 30s, after only 20 seconds on screen.
  EXPECT_EQ(t.bekleyen_onay->geldi, T0 + 10s);
  (void)tepsi_guncelle(t, olaylar({TepsiOlayi{TepsiOlayi::OnayIptali{7}}}), bos_host(), T0 + 11s);
  EXPECT_TRUE(t.bekleyen_onay);
  // 30 s sonra kendiliğinden gider; hiçbir şey gönderilmez.
  KareKarari k = tepsi_guncelle(t, {}, bos_host(), T0 + 39s);
  // At T0 + 39s the second request is 29 s old and still stands; one second later it is exactly 30
  // s old and gone, so the limit itself already counts as expired.
  EXPECT_TRUE(t.bekleyen_onay);
  k = tepsi_guncelle(t, {}, bos_host(), T0 + 40s);
  EXPECT_FALSE(t.bekleyen_onay);
  EXPECT_TRUE(k.istekler.empty());
  EXPECT_EQ(k.kip, SeritKipi::Bos);
  // Aynı kimliğin iptali kaldırır.
  (void)tepsi_guncelle(t, olaylar({TepsiOlayi{TepsiOlayi::OnayIstegi{"", 9, 1}}, TepsiOlayi{TepsiOlayi::OnayIptali{9}}}),
                       bos_host(), T0 + 50s);
  EXPECT_FALSE(t.bekleyen_onay);
}

// The remaining time is rounded down to whole seconds: after 1 ms, 29.999 s are left and 29 is
// shown; after 1001 ms, 28.999 s give 28. Past the limit the result stays at 0 instead of going
// negative.
TEST(TepsiModeli, GeriSayim) {
  EXPECT_EQ(kalan_saniye(T0, T0), 30);
  EXPECT_EQ(kalan_saniye(T0, T0 + 1ms), 29);
  EXPECT_EQ(kalan_saniye(T0, T0 + 500ms), 29);
  EXPECT_EQ(kalan_saniye(T0, T0 + 1s), 29);
  EXPECT_EQ(kalan_saniye(T0, T0 + 1001ms), 28);
  EXPECT_EQ(kalan_saniye(T0, T0 + 30s), 0);
  EXPECT_EQ(kalan_saniye(T0, T0 + 100s), 0);
  EXPECT_EQ(geri_sayim_metni(30), "30 sn içinde yanıt verilmezse bağlantı reddedilir");
}

TEST(TepsiModeli, BagliSaatiVeKopma) {
  TepsiDurumu t;
  (void)tepsi_guncelle(t, {}, bagli_host(), T0);
  // The connection clock starts on the first frame that sees a viewer, even without an Oturum
  // event, and later frames must not move it, or the displayed session time would keep falling
  // back to zero.
  EXPECT_EQ(t.bagli_beri, T0);
  (void)tepsi_guncelle(t, {}, bagli_host(), T0 + 5s);
  EXPECT_EQ(t.bagli_beri, T0);
  // Görüntüleyici gösterilirken gelen Baglandi saati yeniden başlatır.
  (void)tepsi_guncelle(t, olaylar({TepsiOlayi{TepsiOlayi::Oturum{std::pair{std::string("X"), 1u}}}}), bagli_host(),
                       T0 + 9s);
  EXPECT_EQ(t.bagli_beri, T0 + 9s);
  (void)tepsi_guncelle(t, olaylar({TepsiOlayi{TepsiOlayi::Oturum{}}}), bos_host(), T0 + 10s);
  EXPECT_FALSE(t.bagli_beri);
  // Kanal koptu: çıkılır (istek göndereni yoksa kopukluk yok sayılır).
  HostGoruntusu kopuk = bos_host();
  kopuk.koptu = true;
  EXPECT_TRUE(tepsi_guncelle(t, {}, kopuk, T0).cik);
  kopuk.gonderici_var = false;
  EXPECT_FALSE(tepsi_guncelle(t, {}, kopuk, T0).cik);
}

// Below one hour the text is minutes and seconds; from 3600 s on it is hours and minutes with the
// seconds dropped, so 7322 s = 2 × 3600 + 2 × 60 + 2 becomes "2 sa 2 dk". A negative duration is
// shown as zero.
TEST(TepsiModeli, SeritMetinleri) {
  struct Sure {
    std::int64_t sn;
    const char* metin;
  };
  for (const auto& s : {Sure{0, "00:00"}, Sure{65, "01:05"}, Sure{3599, "59:59"}, Sure{3600, "1 sa 0 dk"},
                        Sure{7322, "2 sa 2 dk"}, Sure{-5, "00:00"}})
    EXPECT_EQ(oturum_suresi_metni(std::chrono::seconds(s.sn)), s.metin) << s.sn;

  // 34 characters is the longest name left untouched. The 36-character name below keeps its first
  // 17 and last 16 characters around the ellipsis, 17 + 1 + 16 = 34.
  const std::string otuz_dort(34, 'a');
  EXPECT_EQ(adi_kisalt(otuz_dort), otuz_dort);
  EXPECT_EQ(adi_kisalt("abcdefghijklmnopqrstuvwxyz0123456789"), "abcdefghijklmnopq…uvwxyz0123456789");
  // Karakterler sayılır, bir harfin ortasından kesilmez.
  std::string turkce;
  // Forty characters in eighty bytes: long enough to be shortened, and any cut at an odd byte
  // offset would split a letter and fail the UTF-8 check.
  for (int i = 0; i < 20; ++i) turkce += "ğş";
  const std::string kisa = adi_kisalt(turkce);
  EXPECT_EQ(utf8_coz(kisa).size(), 34u);
  EXPECT_TRUE(gecerli_utf8(kisa));
}

// Only an unfinished transfer yields a row, and the file name in it is shortened to 34 characters,
// as above. 999 of 1000 must read %99, because 100 is reserved for a finished transfer, which has
// no row.
TEST(TepsiModeli, AktarimSatiri) {
  HostGoruntusu h = bagli_host();
  EXPECT_FALSE(aktarim_satiri(h));
  h.gonderilen = {"rapor.pdf", 0, 1000};
  auto s = aktarim_satiri(h);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->metin, "↑ rapor.pdf  %0");
  EXPECT_EQ(s->yuzde, 0u);
  // Gelen aktarım öncedir; yüzde aşağı yuvarlanır.
  h.alinan = {"abcdefghijklmnopqrstuvwxyz0123456789.zip", 999, 1000};
  s = aktarim_satiri(h);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->metin, "↓ abcdefghijklmnopq…yz0123456789.zip  %99");
  // %100: gelen biter, sıra gidene; o da biterse satır yok.
  h.alinan.biten = 1000;
  EXPECT_EQ(aktarim_satiri(h)->metin, "↑ rapor.pdf  %0");
  h.gonderilen.biten = 1000;
  EXPECT_FALSE(aktarim_satiri(h));
  // Multiplying this count by 100 in 64 bits would overflow, and a double would round the ratio to
  // exactly 1. The expected 99 rules out both ways of computing it.
  h.gonderilen = {"dev", UINT64_MAX - 1, UINT64_MAX};
  EXPECT_EQ(aktarim_satiri(h)->yuzde, 99u);
}

// Sahte ölçüm: karakter başına 7 nokta (kalın 8), yükseklik boy.
std::pair<float, float> olc(std::string_view m, float boy, bool kalin) {
  // Counting characters instead of bytes makes "↓ a.zip  %5" 11 characters and 77 wide, although
  // the arrow alone takes three bytes. The fixed widths let the expected positions be worked out
  // by hand, without a font.
  return {static_cast<float>(utf8_coz(m).size()) * (kalin ? 8.0f : 7.0f), boy};
}

// Positions run left to right, each depending on the measured width of the previous text, while
// the red square is placed from the right edge: 300 − 42 = 258.
TEST(TepsiModeli, SeritYerlesimi) {
  // Logosuz: metin 14'te; ad 32'de; saat adın 9 sağında; en az 220.
  SeritYerlesimi y = serit_yerlesimi(300, false, "PC", "00:05", std::nullopt, olc);
  EXPECT_FLOAT_EQ(y.metin_x, 14);
  EXPECT_FLOAT_EQ(y.nokta_x, 18);
  EXPECT_FLOAT_EQ(y.ad_x, 32);
  // The name is measured in bold: 32 + 2 × 8 + 9 = 57. The clock then ends at 57 + 5 × 7 = 92, so
  // the minimum width of 220 applies.
  EXPECT_FLOAT_EQ(y.saat_x, 32 + 16 + 9);
  EXPECT_FALSE(y.aktarim_x);
  EXPECT_FLOAT_EQ(y.kes_x, 258);
  EXPECT_FLOAT_EQ(y.istenen_genislik, 220);
  // Logolu ve uzun adlı: şerit içerik + 42 kadar genişler; ad kısaltılmaz.
  const std::string ad(40, 'M');
  // The current width of 220 is too small on purpose. The logo moves the text from 14 to 56, and
  // the 40 bold letters take 320, so the clock starts at 403, the transfer pill at 452, and the
  // requested width is 452 + 99 + 14 + 42 = 607.
  y = serit_yerlesimi(220, true, ad, "12:00", AktarimSatiri{"↓ a.zip  %5", 5}, olc);
  EXPECT_FLOAT_EQ(y.metin_x, 56);
  const float saat_x = 74 + 320 + 9;
  EXPECT_FLOAT_EQ(y.saat_x, saat_x);
  const float hap = saat_x + 35 + 14;
  ASSERT_TRUE(y.aktarim_x);
  EXPECT_FLOAT_EQ(*y.aktarim_x, hap);
  EXPECT_FLOAT_EQ(y.aktarim_genislik, 11 * 7 + 22);
  EXPECT_FLOAT_EQ(y.istenen_genislik, hap + 99 + 14 + 42);
}

// The four values are the left, top, right and bottom edges in pixels, not a width and height; the
// tests with a shifted area depend on this.
const CalismaAlani ALAN{0, 0, 1920, 1040};

TEST(TepsiModeli, YerlesimBosVeIlkKareler) {
  TepsiDurumu t;
  // İlk 20 kare gizli tutulur, her biri 150 ms sonra bir kare daha ister.
  for (int i = 0; i < 20; ++i) {
    // No position reader is supplied: an empty strip is never placed, so the decision must be
    // reached without reading the stored position.
    const PencereKomutlari k = yerlesim_karari(t, SeritKipi::Bos, 220, std::nullopt, ALAN, 1, nullptr);
    EXPECT_TRUE(k.gizle);
    ASSERT_TRUE(k.sonraki_kare);
    EXPECT_EQ(*k.sonraki_kare, 150ms);
  }
  const PencereKomutlari k = yerlesim_karari(t, SeritKipi::Bos, 220, std::nullopt, ALAN, 1, nullptr);
  EXPECT_FALSE(k.gizle);
  EXPECT_FALSE(k.sonraki_kare);
}

TEST(TepsiModeli, YerlesimSeritVeOnay) {
  TepsiDurumu t;
  // Skips the startup hiding, and with the last mode set to empty the first call below counts as a
  // transition to the connected strip.
  t.gizleme_sayaci = 0;
  t.son_kip = SeritKipi::Bos;
  float oran = 0.5f;
  int okuma = 0;
  auto konum = [&] {
    // Counts the reads of the stored position. It is needed when the strip appears, not on each
    // resize, and okuma proves that.
    ++okuma;
    return oran;
  };
  // İlk gösteriş: ortada, üst kenarda, 46 yüksek.
  PencereKomutlari k = yerlesim_karari(t, SeritKipi::Bagli, 300, std::nullopt, ALAN, 1, konum);
  ASSERT_TRUE(k.boyut && k.konum);
  EXPECT_EQ(*k.boyut, (PencereBoyutu{300, 46}));
  EXPECT_FLOAT_EQ(k.konum->first, (1920 - 300) * 0.5f);
  EXPECT_FLOAT_EQ(k.konum->second, 0);
  EXPECT_TRUE(k.goster);
  EXPECT_EQ(okuma, 1);
  // 1 noktalık değişiklik pencereye dokunmaz.
  const PencereDikdortgeni dis{810, 0, 300, 46};
  // The wanted width follows the text and can shift slightly from frame to frame; ignoring a
  // difference of one point keeps the window from being resized over and over.
  k = yerlesim_karari(t, SeritKipi::Bagli, 301, dis, ALAN, 1, konum);
  EXPECT_FALSE(k.boyut || k.konum || k.goster);
  // Daha büyük değişiklik yeni boyu uygular, x yerinde kalır, dosya okunmaz.
  k = yerlesim_karari(t, SeritKipi::Bagli, 340, dis, ALAN, 1, konum);
  ASSERT_TRUE(k.boyut && k.konum);
  EXPECT_FLOAT_EQ(k.konum->first, 810);
  EXPECT_EQ(okuma, 1);
  // Sürüklenirken boy uygulanmaz.
  t.surukleniyor = true;
  k = yerlesim_karari(t, SeritKipi::Bagli, 400, dis, ALAN, 1, konum);
  // While the pointer holds the strip, a resize would also send a position and compete with the
  // drag.
  EXPECT_FALSE(k.boyut);
  t.surukleniyor = false;
  // Onay: 520 × 226, çalışma alanında ortada, görünür ve odaklı; kipte kaldıkça yeniden uygulanmaz.
  const CalismaAlani alan{0, 40, 1920, 1080};
  k = yerlesim_karari(t, SeritKipi::Onay, 340, dis, alan, 1, konum);
  ASSERT_TRUE(k.boyut && k.konum);
  EXPECT_EQ(*k.boyut, ONAY_BOYUTU);
  // Centred within the work area: (1920 − 520) / 2 = 700 across, and 40 + (1040 − 226) / 2 = 447
  // down, since the area starts at 40.
  EXPECT_FLOAT_EQ(k.konum->first, 700);
  EXPECT_FLOAT_EQ(k.konum->second, 40 + 407);
  EXPECT_TRUE(k.goster && k.odaklan);
  // The window is deliberately reported away from the centre. Only the change of mode places the
  // prompt, so one that has moved is not pulled back on each frame.
  k = yerlesim_karari(t, SeritKipi::Onay, 340, PencereDikdortgeni{5, 5, 520, 226}, alan, 1, konum);
  EXPECT_FALSE(k.boyut || k.konum || k.goster);
  // Onaydan sonra şerit hatırlanan yerine döner (dosyadan).
  oran = 1.0f;
  k = yerlesim_karari(t, SeritKipi::Bagli, 340, PencereDikdortgeni{5, 5, 520, 226}, alan, 1, konum);
  ASSERT_TRUE(k.konum);
  // A ratio is a share of the free width, not of the screen: 1.0 × (1920 − 340) = 1580 puts the
  // right edge of the strip exactly on the edge of the area.
  EXPECT_FLOAT_EQ(k.konum->first, 1920 - 340);
  EXPECT_FLOAT_EQ(k.konum->second, 40);
  // Görüntüleyici gidince gizlenir.
  k = yerlesim_karari(t, SeritKipi::Bos, 220, dis, alan, 1, konum);
  EXPECT_TRUE(k.gizle);
  // Hiding resets the remembered width to the minimum, so the next viewer's strip does not start
  // from the previous one's size.
  EXPECT_EQ(t.son_genislik, 220);
  // Dosyadaki aralık dışı ve sayı olmayan oranlar kırpılır.
  oran = 7;
  k = yerlesim_karari(t, SeritKipi::Bagli, 220, std::nullopt, ALAN, 1, konum);
  // A ratio of 7 is limited to 1, giving 1920 − 220 = 1700 instead of a place far off the screen.
  EXPECT_FLOAT_EQ(k.konum->first, 1700);
  // Ölçek 2: noktalar piksel yarısı.
  TepsiDurumu t2;
  t2.gizleme_sayaci = 0;
  oran = 0;
  k = yerlesim_karari(t2, SeritKipi::Bagli, 220, std::nullopt, CalismaAlani{100, 50, 2100, 1050}, 2, konum);
  // The work area comes in pixels and the window position in points, so the left edge 100 becomes
  // 50 and the top edge 50 becomes 25.
  EXPECT_FLOAT_EQ(k.konum->first, 50);
  EXPECT_FLOAT_EQ(k.konum->second, 25);
}

TEST(TepsiModeli, Surukleme) {
  TepsiDurumu t;
  // Remembers the pointer and the window position at the press. Later positions are computed from
  // these, not from the previous frame: 800 + (950 − 900) = 850.
  surukleme_basla(t, 900, PencereDikdortgeni{800, 0, 300, 46});
  EXPECT_TRUE(t.surukleniyor);
  EXPECT_FLOAT_EQ(surukleme_konumu(t, 950, 1, ALAN, 300), 850);
  // Sağ ve sol sınır.
  EXPECT_FLOAT_EQ(surukleme_konumu(t, 5000, 1, ALAN, 300), 1620);
  EXPECT_FLOAT_EQ(surukleme_konumu(t, -5000, 1, ALAN, 300), 0);
  // Şeritten dar çalışma alanında sol sınır.
  EXPECT_FLOAT_EQ(surukleme_konumu(t, 950, 1, CalismaAlani{10, 0, 200, 100}, 300), 10);
  // En sağda bırakılınca oran 1.
  auto f = surukleme_bitti(t, PencereDikdortgeni{1620, 0, 300, 46}, ALAN, 1);
  EXPECT_FALSE(t.surukleniyor);
  ASSERT_TRUE(f);
  // The inverse of the placement above: 1620 / (1920 − 300) = 1. Storing a ratio rather than a
  // coordinate lets the strip keep its relative place when its width or the work area changes.
  EXPECT_FLOAT_EQ(*f, 1);
  EXPECT_EQ(konum_yaz(*f), "1.0000");
  // Without a known window position there is no ratio to compute, so the empty result keeps the
  // stored one from being overwritten.
  EXPECT_FALSE(surukleme_bitti(t, std::nullopt, ALAN, 1));
  // Pencere yeri bilinmiyorsa başlangıç 0.
  surukleme_basla(t, 10, std::nullopt);
  EXPECT_FLOAT_EQ(t.surukle_pencere_x, 0);
}

// Surrounding whitespace is accepted, but trailing letters, nan and inf fall back to the middle,
// 0.5. Finite values out of range, such as 1.5, pass through the parser unchanged; yerlesim_karari
// limits them when it places the strip.
TEST(TepsiModeli, KonumDosyasi) {
  struct Durum {
    const char* metin;
    float oran;
  };
  for (const auto& d : {Durum{"0.5000", 0.5f}, Durum{" 0.25\n", 0.25f}, Durum{"1.5", 1.5f}, Durum{"abc", 0.5f},
                        Durum{"", 0.5f}, Durum{"0.3x", 0.5f}, Durum{"nan", 0.5f}, Durum{"inf", 0.5f},
                        Durum{"-0.2", -0.2f}})
    EXPECT_FLOAT_EQ(konum_coz(d.metin), d.oran) << d.metin;
  EXPECT_EQ(konum_yaz(0.5f), "0.5000");
  EXPECT_EQ(konum_yaz(0.12345f), "0.1235");
  test::GeciciDizin dizin;
  // Must come before the first read or write, since the position file is looked up under
  // LOCALAPPDATA; the test then works in its own directory, where the missing file gives the
  // default 0.5.
  test::OrtamDegiskeni veri("LOCALAPPDATA", dizin.yol().string());
  EXPECT_FLOAT_EQ(serit_konumunu_oku(), 0.5f);
  serit_konumunu_kaydet(1.0f);
  EXPECT_EQ(*metin_dosyasi_oku(serit_konum_yolu()), "1.0000");
  EXPECT_FLOAT_EQ(serit_konumunu_oku(), 1.0f);
}

RenkRgba piksel(const RgbaResim& r, int x, int y) {
  // Rows of 32 pixels with four bytes each. There is no bounds check, so x and y must lie within
  // 0..31.
  const std::size_t i = static_cast<std::size_t>(y * 32 + x) * 4;
  return RenkRgba{r.rgba[i], r.rgba[i + 1], r.rgba[i + 2], r.rgba[i + 3]};
}

TEST(TepsiModeli, TepsiSimgesi) {
  // 64 × 64: her çıktı pikseli 2 × 2'lik bloğun tamsayı ortalaması.
  std::vector<std::uint8_t> rgba(64 * 64 * 4);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      std::uint8_t* p = &rgba[static_cast<std::size_t>(y * 64 + x) * 4];
      // The largest value is 63 × 3 = 189, so the ramp fits a byte without wrapping. Red depends
      // on x alone and green on y alone, which exposes swapped axes.
      p[0] = static_cast<std::uint8_t>(x * 3);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = 7;
      // A checkerboard of opaque and transparent pixels gives each 2 × 2 block two of each, hence
      // the alpha of 510 / 4 = 127. The red value 19 also shows that colours are averaged without
      // weighting by alpha.
      p[3] = static_cast<std::uint8_t>((x + y) % 2 ? 255 : 0);
    }
  const auto png = *png_kodla(64, 64, rgba);
  const RgbaResim s = tepsi_simgesi_yap(false, png);
  ASSERT_EQ(s.rgba.size(), 32u * 32 * 4);
  // (3, 5) ← x 6..7, y 10..11: R (18+21+18+21)/4 = 19 (aşağı yuvarlama), G (10+10+11+11)/4 = 10,
  // A (0+255+255+0)/4 = 127.
  EXPECT_EQ(piksel(s, 3, 5), (RenkRgba{19, 10, 7, 127}));
  // Nokta: (24, 24) mavi, 7 uzaktaki (24, 17) beyaz, 8 uzaktaki (24, 16) logodan.
  const RgbaResim n = tepsi_simgesi_yap(true, png);
  EXPECT_EQ(piksel(n, 24, 24), (RenkRgba{0x2F, 0x5B, 0xEA, 255}));
  // Five pixels from the centre is still blue; together with the next two checks this pins down
  // the filled disc, its white ring and the untouched logo outside.
  EXPECT_EQ(piksel(n, 29, 24), (RenkRgba{0x2F, 0x5B, 0xEA, 255}));
  EXPECT_EQ(piksel(n, 24, 17), (RenkRgba{255, 255, 255, 255}));
  EXPECT_EQ(piksel(n, 24, 16), piksel(s, 24, 16));
  EXPECT_EQ(piksel(n, 3, 5), piksel(s, 3, 5));
  // Çözülemeyen logo: saydam (noktası dışında).
  const std::uint8_t bozuk[] = {1, 2, 3};
  const RgbaResim b = tepsi_simgesi_yap(true, bozuk);
  EXPECT_EQ(piksel(b, 3, 5), (RenkRgba{0, 0, 0, 0}));
  EXPECT_EQ(piksel(b, 24, 24), (RenkRgba{0x2F, 0x5B, 0xEA, 255}));
  // Sınırdan büyük bir logo çözülmez (gömülü resimlerin sınırı 256 × 256).
  const auto buyuk = *png_kodla(512, 512, std::vector<std::uint8_t>(512 * 512 * 4, 255));
  EXPECT_EQ(piksel(tepsi_simgesi_yap(false, buyuk), 10, 10), (RenkRgba{0, 0, 0, 0}));
  // Gömülü simge: ortası opak, köşesi saydam.
  const RgbaResim g = tepsi_simgesi_yap(false);
  EXPECT_EQ(piksel(g, 16, 4).a, 255);
  EXPECT_EQ(piksel(g, 0, 0).a, 0);
}

// The state counts as well as the mode. In the rows where the mode is still empty but a prompt or
// viewer is already recorded, a 5 second interval would hold back the countdown or the session
// clock.
TEST(TepsiModeli, KareAraligiBostaUzun) {
  // Boştaki şerit seyrek çizilir; bağlıyken, onay beklerken ya da sürüklenirken yarım saniyede bir.
  struct Durum {
    const char* ad;
    SeritKipi kip;
    bool onay, bagli, surukleniyor;
    std::chrono::milliseconds beklenen;
  };
  const Durum durumlar[] = {
      {"boş", SeritKipi::Bos, false, false, false, 5000ms},
      {"bağlı", SeritKipi::Bagli, false, true, false, 500ms},
      {"onay", SeritKipi::Onay, true, false, false, 500ms},
      {"onay, kip henüz boş", SeritKipi::Bos, true, false, false, 500ms},
      {"bağlandı, kip henüz boş", SeritKipi::Bos, false, true, false, 500ms},
      {"sürükleniyor", SeritKipi::Bos, false, false, true, 500ms},
  };
  for (const auto& c : durumlar) {
    // Only the fields the row asks for are set, so each short interval is traced to a single
    // cause.
    TepsiDurumu d;
    if (c.onay) d.bekleyen_onay = BekleyenOnay{"MUHASEBE-PC", 7, T0};
    if (c.bagli) d.bagli_beri = T0;
    d.surukleniyor = c.surukleniyor;
    EXPECT_EQ(kare_araligi(d, c.kip), c.beklenen) << c.ad;
  }
}

}  // namespace
}  // namespace kestrova
