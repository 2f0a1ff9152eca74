// İleti ve kayıt kodlaması: bayt bayt biçimler, hatalar, gidiş-dönüş.
#include "cekirdek/tel/mesaj.hpp"

#include <gtest/gtest.h>

#include <random>

#include "cekirdek/tel/etiketler.hpp"
#include "cekirdek/tel/kimlik.hpp"
#include "tests/ortak/bayt_yardimcilari.hpp"
#include "tests/ortak/ornek_mesajlar.hpp"

namespace kestrova {
namespace {

using test::hx;
using test::hx_yaz;

// Encodes the value, decodes it with coz, and requires an equal value, no unread bytes and
// identical bytes on re-encoding. An ASSERT here leaves only this helper, so the calling test goes
// on to its next sample.
template <class T, class F>
void gidis_donus_sina(const T& deger, F&& coz) {
  const Baytlar b = ikili_kodla(deger);
  IkiliOkuyucu o(b);
  auto s = coz(o);
  ASSERT_TRUE(s.tamam()) << hx_yaz(b) << ": " << s.hata().metin();
  EXPECT_TRUE(*s == deger) << hx_yaz(b);
  EXPECT_EQ(o.kalan(), 0u);
  EXPECT_EQ(ikili_kodla(*s), b);
  // Her eksik önek BeklenmedikSon verir, yarım değer vermez.
  for (std::size_t n = 0; n < b.size(); ++n) {
    // The reader sees only the first n bytes. This works because the format has no optional tail:
    // a shortened message can never pass for a complete one.
    IkiliOkuyucu k(std::span<const std::uint8_t>(b.data(), n));
    auto ks = coz(k);
    ASSERT_FALSE(ks.tamam()) << n << " / " << hx_yaz(b);
    ASSERT_EQ(ks.hata().tur, IkiliHataTuru::BeklenmedikSon) << n << " / " << hx_yaz(b);
  }
  // Arkasındaki fazla baytlar yok sayılır.
  Baytlar fazla = b;
  // The reader must stop at the end of the value and leave exactly these two bytes.
  fazla.push_back(0x03);
  fazla.push_back(0xFF);
  IkiliOkuyucu f(fazla);
  auto fs = coz(f);
  ASSERT_TRUE(fs.tamam());
  EXPECT_TRUE(*fs == deger);
  EXPECT_EQ(f.kalan(), 2u);
}

// T is deduced from the decoder's function pointer, so callers pass the plain function name. On an
// unexpected success the EXPECT has already failed the test, and the returned kind is only a
// filler.
template <class T>
IkiliHataTuru hatasi(const Baytlar& b, IkiliSonuc<T> (*coz)(IkiliOkuyucu&)) {
  IkiliOkuyucu o(b);
  auto s = coz(o);
  EXPECT_FALSE(s.tamam()) << hx_yaz(b);
  return s.tamam() ? IkiliHataTuru::GecersizVeri : s.hata().tur;
}

// ---------------------------------------------------------------------------------------------
// Oturum iletileri

TEST(OturumMesaji, HerDegiskenGidisDonus) {
  // One slot per tag, 0 to 32. The tag is used as an index, so a new message needs a larger size
  // here as well as a sample.
  std::vector<bool> gorulen(33, false);
  for (const auto& m : test::ornek_oturum_mesajlari()) {
    gorulen[m.etiket()] = true;
    SCOPED_TRACE(m.etiket());
    gidis_donus_sina(m, oturum_mesaji_coz);
    Baytlar b;
    oturum_mesaji_kodla(m, b);
    EXPECT_EQ(b, ikili_kodla(m));
    // Holds because the tags are below 128 and so take a single varint byte.
    EXPECT_EQ(b[0], m.etiket());
  }
  // Fails when the samples lack one of the messages, which would otherwise go untested without
  // notice.
  for (std::size_t i = 0; i < gorulen.size(); ++i) EXPECT_TRUE(gorulen[i]) << i;
}

// The tags come from the order of the members and are part of the byte format; inserting a member
// in the middle would shift the later ones and fail here.
TEST(OturumMesaji, Etiketler) {
  using M = OturumMesaji;
  EXPECT_EQ(M::etiketi<M::Merhaba>, 0u);
  EXPECT_EQ(M::etiketi<M::Yanit>, 5u);
  EXPECT_EQ(M::etiketi<M::Ayrilmis>, 8u);
  EXPECT_EQ(M::etiketi<M::Pano>, 11u);
  EXPECT_EQ(M::etiketi<M::DosyaTeklifi>, 12u);
  EXPECT_EQ(M::etiketi<M::HizmetModu>, 20u);
  EXPECT_EQ(M::etiketi<M::AktarimBitti>, 22u);
  EXPECT_EQ(M::etiketi<M::KlasorIste>, 23u);
  EXPECT_EQ(M::etiketi<M::GoruntuleyiciBoyutu>, 31u);
  EXPECT_EQ(M::etiketi<M::GuncellemeUygulanamadi>, 32u);
  M m = M::KareAlindi{9};
  EXPECT_TRUE(m.tur_mu<M::KareAlindi>());
  // al gives a pointer to the held member, or null when another one is held, as the last line
  // checks.
  ASSERT_NE(m.al<M::KareAlindi>(), nullptr);
  EXPECT_EQ(m.al<M::KareAlindi>()->sira, 9u);
  EXPECT_EQ(m.al<M::Yanit>(), nullptr);
}

TEST(OturumMesaji, KenarDurumlari) {
  using M = OturumMesaji;
  // A message without fields is just its tag, here 16.
  EXPECT_EQ(ikili_kodla(M(M::OturumuBitir{})), hx("10"));
  EXPECT_EQ(ikili_kodla(M(M::AnahtarKareIste{})), hx("06"));
  EXPECT_EQ(ikili_kodla(M(M::SasIste{})), hx("13"));
  EXPECT_EQ(ikili_kodla(M(M::KareAlindi{300})), hx("07 AC 02"));
  // 2147483649 is 2^31 + 1: the low bit gives 81 and bit 31 lands in the fifth byte as 08.
  EXPECT_EQ(ikili_kodla(M(M::GuncellemeUygulanamadi{2147483649u})), hx("20 81 80 80 80 08"));
  // Yanit: kabul, neden, denetim, dosya, pano.
  EXPECT_EQ(hatasi(hx("05 01 00 02 00 00"), oturum_mesaji_coz), IkiliHataTuru::GecersizBool);
  // Here the second field is wrong: 02 is not a valid presence byte for neden. In the line above
  // it was the third field, denetim.
  EXPECT_EQ(hatasi(hx("05 00 02 00 00 00"), oturum_mesaji_coz), IkiliHataTuru::GecersizSecenek);
  // EkranListesi: secili 255.
  {
    // The list is empty, yet the selected index 255 decodes; the decoder does not compare the
    // index with the list's length.
    const Baytlar girdi = hx("11 00 FF");
    IkiliOkuyucu o(girdi);
    auto s = oturum_mesaji_coz(o);
    ASSERT_TRUE(s.tamam());
    EXPECT_EQ(s->al<M::EkranListesi>()->secili, 255);
  }
  // 21 is 33, the first tag without a member. The next two lines separate a tag that is unknown
  // but fits 32 bits from one that overflows them.
  EXPECT_EQ(hatasi(hx("21"), oturum_mesaji_coz), IkiliHataTuru::GecersizVeri);
  EXPECT_EQ(hatasi(hx("FF FF FF FF 0F"), oturum_mesaji_coz), IkiliHataTuru::GecersizVeri);
  EXPECT_EQ(hatasi(hx("80 80 80 80 10"), oturum_mesaji_coz), IkiliHataTuru::GecersizVarint);
  EXPECT_EQ(hatasi(Baytlar{}, oturum_mesaji_coz), IkiliHataTuru::BeklenmedikSon);
  // Ayrilmis çözülür.
  {
    const Baytlar girdi = hx("08 05 FE");
    IkiliOkuyucu o(girdi);
    auto s = oturum_mesaji_coz(o);
    ASSERT_TRUE(s.tamam());
    // The inner parentheses keep the comma between the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(*s->al<M::Ayrilmis>(), (M::Ayrilmis{5, 0xFE}));
  }
}

TEST(OturumMesaji, MerhabaBaytlari) {
  using M = OturumMesaji;
  M::Merhaba m{123456789, "ab", Bayt32{}, "tr-q", false, true};
  // 00 is the tag, 95 9A EF 3A the number, and 02 61 62 the length and text of the name. The 32
  // key bytes that follow have no length in front, since their size is fixed.
  Baytlar beklenen = hx("00 95 9A EF 3A 02 61 62");
  beklenen.resize(beklenen.size() + 32, 0);
  beklenen = test::ekle(beklenen, hx("04 74 72 2D 71 00 01"));
  EXPECT_EQ(ikili_kodla(M(m)), beklenen);
}

TEST(OturumMesaji, SurumEki) {
  using M = OturumMesaji;
  const M m = M::Merhaba{111222333, "x", test::ornek_anahtar(5), "us", false, false};
  Baytlar b = ikili_kodla(m);
  // The version is appended after the finished message, so its size must be taken first. Readers
  // that do not know the suffix ignore it as trailing bytes.
  const std::size_t ileti_boyu = b.size();
  surum_ekle(b);
  EXPECT_EQ(b.size(), ileti_boyu + 1);
  EXPECT_EQ(b.back(), 3);
  auto k = ikili_coz_kalanla<OturumMesaji>(b);
  ASSERT_TRUE(k.tamam());
  EXPECT_EQ(k->deger, m);
  EXPECT_EQ(surum_eki_oku(k->kalan), 3);
  // Olağan okuyucu yalnız Merhaba'yı görür.
  auto s = ikili_coz<OturumMesaji>(b);
  ASSERT_TRUE(s.tamam());
  EXPECT_EQ(*s, m);

  // Nothing after the message means version 1. An unreadable suffix gives 1 too: 80 80 04 is
  // 65536, beyond 16 bits, and a lone 80 is cut off. Bytes after a readable version are ignored.
  EXPECT_EQ(surum_eki_oku({}), 1);
  EXPECT_EQ(surum_eki_oku(hx("03")), 3);
  EXPECT_EQ(surum_eki_oku(hx("80 80 04")), 1);
  EXPECT_EQ(surum_eki_oku(hx("80")), 1);
  EXPECT_EQ(surum_eki_oku(hx("03 99 88")), 3);
  EXPECT_EQ(surum_eki_oku(hx("FF FF 03")), 65535);
  Baytlar b2;
  surum_ekle(b2, 300);
  EXPECT_EQ(b2, hx("AC 02"));
}

TEST(OturumMesaji, HostIsledigiEtiketler) {
  const std::vector<std::uint32_t> islenen = {6, 7, 9, 11, 12, 13, 14, 15, 16, 18,
                                              19, 21, 22, 23, 25, 27, 29, 31, 32};
  // Runs past 32, the last tag, so unknown tags must be refused too. A newly handled message has
  // to be added to the list above.
  for (std::uint32_t e = 0; e < 40; ++e) {
    const bool beklenen = std::find(islenen.begin(), islenen.end(), e) != islenen.end();
    EXPECT_EQ(host_isler(e), beklenen) << e;
  }
}

TEST(OturumMesaji, UzakBagImzaMetni) {
  Bayt32 acik;
  for (std::size_t i = 0; i < 32; ++i) acik[i] = static_cast<std::uint8_t>(i);
  // The text is the label, the name, a colon and the 32 bytes as 64 lowercase hex digits. Signing
  // depends on exact bytes, so even a change of letter case would matter.
  const std::string m = uzak_bag_imza_metni("belge", acik);
  EXPECT_EQ(m, std::string(etiket::UZAK_BAG) + "belge:" +
                   "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
}

// ---------------------------------------------------------------------------------------------
// Sinyal iletileri

TEST(SinyalMesaji, HerDegiskenGidisDonus) {
  // One slot for each of the tags 0 to 8.
  std::vector<bool> gorulen(9, false);
  for (const auto& m : test::ornek_sinyal_mesajlari()) {
    gorulen[m.etiket()] = true;
    gidis_donus_sina(m, sinyal_mesaji_coz);
  }
  for (bool g : gorulen) EXPECT_TRUE(g);
}

TEST(SinyalMesaji, KenarDurumlari) {
  using S = SinyalMesaji;
  EXPECT_EQ(ikili_kodla(S(S::Bul{123456789})), hx("03 95 9A EF 3A"));
  // 7070 = 55 * 128 + 30, which gives 9E and then 37.
  EXPECT_EQ(ikili_kodla(S(S::Kayitli{1, 7070})), hx("01 01 9E 37"));
  EXPECT_EQ(ikili_kodla(S(S::Yok{"x"})), hx("05 01 78"));
  EXPECT_EQ(ikili_kodla(S(S::Durumlar{{true, false}})), hx("08 02 01 00"));
  EXPECT_EQ(ikili_kodla(S(S::Durum{})), hx("07 00"));
  EXPECT_EQ(ikili_kodla(S(S::Gelen{~0ull})), hx("02 FF FF FF FF FF FF FF FF FF 01"));
  {
    const Baytlar girdi = hx("02 FF FF FF FF FF FF FF FF FF 01");
    IkiliOkuyucu o(girdi);
    auto s = sinyal_mesaji_coz(o);
    ASSERT_TRUE(s.tamam());
    EXPECT_EQ(s->al<S::Gelen>()->belirtec, ~0ull);
  }
  EXPECT_EQ(hatasi(hx("09"), sinyal_mesaji_coz), IkiliHataTuru::GecersizVeri);
  // 9E B7 04 is 7070 + 65536 = 72606, too large for the 16-bit aktarici.
  EXPECT_EQ(hatasi(hx("01 01 9E B7 04"), sinyal_mesaji_coz), IkiliHataTuru::GecersizVarint);
  EXPECT_EQ(hatasi(hx("08 02 01 02"), sinyal_mesaji_coz), IkiliHataTuru::GecersizBool);
  // The key needs 32 bytes and only three follow the tag.
  EXPECT_EQ(hatasi(hx("00 01 02 03"), sinyal_mesaji_coz), IkiliHataTuru::BeklenmedikSon);
  EXPECT_EQ(hatasi(hx("05 02 FF FE"), sinyal_mesaji_coz), IkiliHataTuru::GecersizUtf8);
  {
    // Bul ends after 05; the two extra bytes do not make decoding fail.
    const Baytlar girdi = hx("03 05 77 66");
    IkiliOkuyucu o(girdi);
    auto s = sinyal_mesaji_coz(o);
    ASSERT_TRUE(s.tamam());
    EXPECT_EQ(*s, S(S::Bul{5}));
  }
  // imza her uzunlukta kabul edilir.
  gidis_donus_sina(S(S::Kayit{Bayt32{}, Baytlar(3, 1), "", ""}), sinyal_mesaji_coz);
}

TEST(SinyalMesaji, HataAyiklamaMetni) {
  using S = SinyalMesaji;
  EXPECT_EQ(sinyal_mesaji_goster(S::Bul{5}), "Bul { numara: 5 }");
  EXPECT_EQ(sinyal_mesaji_goster(S::Kayitli{123456789, 7070}),
            "Kayitli { numara: 123456789, aktarici: 7070 }");
  EXPECT_EQ(sinyal_mesaji_goster(S::Hata{"abc"}), "Hata(\"abc\")");
  EXPECT_EQ(sinyal_mesaji_goster(S::Yok{"yok"}), "Yok(\"yok\")");
  EXPECT_EQ(sinyal_mesaji_goster(S::Durum{}), "Durum { numaralar: [] }");
  EXPECT_EQ(sinyal_mesaji_goster(S::Durum{{1, 22}}), "Durum { numaralar: [1, 22] }");
  EXPECT_EQ(sinyal_mesaji_goster(S::Durumlar{{true, false}}), "Durumlar([true, false])");
  EXPECT_EQ(sinyal_mesaji_goster(S::Durumlar{}), "Durumlar([])");
  EXPECT_EQ(sinyal_mesaji_goster(S::Gelen{18446744073709551615ull}),
            "Gelen { belirtec: 18446744073709551615 }");
  Bayt32 a{};
  // Distinct first and last bytes show that the array is printed in order and in full, with thirty
  // zeros between them.
  a[0] = 255;
  a[31] = 7;
  std::string acik = "[255";
  for (int i = 1; i < 31; ++i) acik += ", 0";
  acik += ", 7]";
  // Quotes inside the name are escaped; the Kayit case below does the same for a backslash.
  EXPECT_EQ(sinyal_mesaji_goster(S::Bulundu{9, a, "ev \"pc\"", 1}),
            "Bulundu { belirtec: 9, acik: " + acik + ", ad: \"ev \\\"pc\\\"\", aktarici: 1 }");
  EXPECT_EQ(sinyal_mesaji_goster(S::Kayit{a, Baytlar{1, 2}, "a\\b", "0.1.0"}),
            "Kayit { acik: " + acik + ", imza: [1, 2], ad: \"a\\\\b\", surum: \"0.1.0\" }");
  // Kaçışlar.
  EXPECT_EQ(sinyal_mesaji_goster(S::Hata{std::string("\0\t\r\n", 4)}), "Hata(\"\\0\\t\\r\\n\")");
  // Control characters without a short escape appear as lowercase hex without leading zeros.
  EXPECT_EQ(sinyal_mesaji_goster(S::Hata{"\x01\x7F"}), "Hata(\"\\u{1}\\u{7f}\")");
  // The zero-width and no-break spaces are escaped because they would be invisible in a log, while
  // the ordinary space, the letter and the apostrophe stay as they are.
  EXPECT_EQ(sinyal_mesaji_goster(S::Hata{"\u200B\u00A0 ğ'"}), "Hata(\"\\u{200b}\\u{a0} ğ'\")");
}

// ---------------------------------------------------------------------------------------------
// Girdi ve aktarım kayıtları

TEST(GirdiOlayi, KenarDurumlari) {
  using G = GirdiOlayi;
  EXPECT_EQ(ikili_kodla(G(G::FareTus{0, true})), hx("01 00 01"));
  EXPECT_EQ(hatasi(hx("01 00 02"), girdi_olayi_coz), IkiliHataTuru::GecersizBool);
  // Zigzag turns -120 into 239, which needs two bytes: EF 01.
  EXPECT_EQ(ikili_kodla(G(G::Teker{0, -120})), hx("02 00 EF 01"));
  EXPECT_EQ(ikili_kodla(G(G::Tus{0x1C, false, true})), hx("03 1C 00 01"));
  EXPECT_EQ(ikili_kodla(G(G::Tus{0x1C, true, true})), hx("03 1C 01 01"));
  EXPECT_EQ(ikili_kodla(G(G::Karakter{U'\u015F'})), hx("04 02 C5 9F"));
  EXPECT_EQ(hatasi(hx("04 05 61 61 61 61 61"), girdi_olayi_coz), IkiliHataTuru::GecersizKarakter);
  {
    const Baytlar girdi = hx("04 02 61 62");
    IkiliOkuyucu o(girdi);
    auto s = girdi_olayi_coz(o);
    ASSERT_TRUE(s.tamam());
    EXPECT_EQ(s->al<G::Karakter>()->karakter, U'a');
  }
  EXPECT_EQ(ikili_kodla(G(G::FareKonum{65535, 1})), hx("00 FF FF 03 01"));
  // FF FF 04 is 16383 + 65536 = 81919, outside the 16-bit coordinate range.
  EXPECT_EQ(hatasi(hx("00 FF FF 04 00"), girdi_olayi_coz), IkiliHataTuru::GecersizVarint);
  EXPECT_EQ(hatasi(hx("05"), girdi_olayi_coz), IkiliHataTuru::GecersizVeri);
  {
    // The button is read as one raw byte, so FF is 255 and not the start of a longer varint;
    // decoding sets no upper limit on it.
    const Baytlar girdi = hx("01 FF 00");
    IkiliOkuyucu o(girdi);
    auto s = girdi_olayi_coz(o);
    ASSERT_TRUE(s.tamam());
    EXPECT_EQ(s->al<G::FareTus>()->tus, 255);
  }
  for (const auto& g : test::ornek_girdi_olaylari()) {
    gidis_donus_sina(g, girdi_olayi_coz);
    // The longest case is FareKonum: one tag byte and two 16-bit coordinates of up to three bytes
    // each.
    EXPECT_LE(ikili_kodla(g).size(), 7u);
  }
}

TEST(Kayitlar, ParcaBasligi) {
  ParcaBasligi p{0x80000001u, 1700000000000000ull, 1920, 1080, false};
  gidis_donus_sina(p, parca_basligi_coz);
  EXPECT_EQ(ikili_kodla(ParcaBasligi{1, 2, 3, 4, true}), hx("01 02 03 04 01"));
  EXPECT_EQ(hatasi(hx("01 02 03 04 02"), parca_basligi_coz), IkiliHataTuru::GecersizBool);
  // 80 80 04 is 65536, so the fourth field overflows before the final flag is reached.
  EXPECT_EQ(hatasi(hx("01 02 03 80 80 04 00"), parca_basligi_coz), IkiliHataTuru::GecersizVarint);
  Baytlar b;
  // The named encoder must write the same bytes as the generic one, since either may be used for
  // the same record.
  parca_basligi_kodla(p, b);
  EXPECT_EQ(b, ikili_kodla(p));
}

TEST(Kayitlar, AkisBasligiPanoTeklifDizinEkran) {
  gidis_donus_sina(DosyaAkisBasligi{7, 1u << 31}, akis_basligi_coz);
  EXPECT_EQ(ikili_kodla(DosyaAkisBasligi{1, 300}), hx("01 AC 02"));
  gidis_donus_sina(PanoIcerigi(PanoIcerigi::Metin{"merhaba"}), pano_icerigi_coz);
  gidis_donus_sina(PanoIcerigi(PanoIcerigi::Resim{Baytlar(1000, 9)}), pano_icerigi_coz);
  EXPECT_EQ(ikili_kodla(PanoIcerigi(PanoIcerigi::Metin{"a"})), hx("00 01 61"));
  EXPECT_EQ(hatasi(hx("02"), pano_icerigi_coz), IkiliHataTuru::GecersizVeri);
  DosyaTeklifi t{1, 2, 3, 4, "a", 5, 6, true, false, "h"};
  gidis_donus_sina(t, dosya_teklifi_coz);
  // The last three bytes are an optional text: 01 for present, 01 for its length, 68 for h.
  EXPECT_EQ(ikili_kodla(t), hx("01 02 03 04 01 61 05 06 01 00 01 01 68"));
  gidis_donus_sina(DizinGirdisi{"klasör", true, 0, 1600000000}, dizin_girdisi_coz);
  EXPECT_EQ(ikili_kodla(DizinGirdisi{"a", false, 2, 3}), hx("01 61 00 02 03"));
  EkranBilgisi e{"D1", -1920, -1, 1920, 1080, false};
  gidis_donus_sina(e, ekran_bilgisi_oku);
  // After the name, x = -1920 becomes 3839, written FF 1D, and y = -1 becomes 01. The sizes 1920
  // and 1080 are unsigned and written without zigzag.
  EXPECT_EQ(ikili_kodla(e), hx("02 44 31 FF 1D 01 80 0F B8 08 00"));
  // Index 3 is the first byte of x, after the length byte and the two letters of the name.
  EXPECT_EQ(ikili_kodla(e)[3] & 1, 1);  // negatif x: zigzag tek
  std::vector<EkranBilgisi> ekranlar{e, EkranBilgisi{"D2", 0, 0, 1, 1, true}};
  gidis_donus_sina(ekranlar, ekran_dizisi_oku);
  std::vector<DizinGirdisi> girdiler{DizinGirdisi{"x", false, 1, 2}};
  gidis_donus_sina(girdiler, dosya_girdisi_dizisi_oku);
  Baytlar b;
  ekran_bilgisi_kodla(e, b);
  EXPECT_EQ(b, ikili_kodla(e));
}

TEST(Kayitlar, PanoOzeti) {
  const PanoIcerigi m = PanoIcerigi::Metin{"abc"};
  // A letter for the kind is hashed before the content, so a text and an image with the same bytes
  // get different digests.
  EXPECT_EQ(pano_icerigi_ozeti(m), sha256_ozeti(std::string_view("mabc")));
  const PanoIcerigi r = PanoIcerigi::Resim{Baytlar{'a', 'b', 'c'}};
  EXPECT_EQ(pano_icerigi_ozeti(r), sha256_ozeti(std::string_view("rabc")));
}

// ---------------------------------------------------------------------------------------------
// Karo güncellemesi

TEST(KaroGuncelleme, KenarDurumlari) {
  KaroGuncelleme bos{1920, 1080, {}, {}, {}, {}};
  // Width and height, then a zero count for each of the four empty lists.
  EXPECT_EQ(ikili_kodla(bos), hx("80 0F B8 08 00 00 00 00"));
  EXPECT_EQ(karo_sutun_sayisi(1920), 30u);
  // 1080 / 64 is 16.875 and is rounded up; the last row is only 56 pixels high, as the next line
  // works out.
  EXPECT_EQ(karo_satir_sayisi(1080), 17u);
  EXPECT_EQ(1080 - 16 * 64, 56);
  // Adding 63 in 32 bits before dividing would wrap to 62 and give 0 columns, so this guards the
  // rounding at the top of the range.
  EXPECT_EQ(karo_sutun_sayisi(4294967295u), 67108864u);
  Karo k{2, 1, KaroIcerigi::Duz{0x00FF0000u}};
  // 02 01 is the position, 00 the tag of Duz, and the rest is the colour 0x00FF0000 as a varint.
  EXPECT_EQ(ikili_kodla(k), hx("02 01 00 80 80 FC 07"));
  gidis_donus_sina(k, karo_ogesi_oku);
  EXPECT_EQ(hatasi(hx("02 01 04"), karo_ogesi_oku), IkiliHataTuru::GecersizVeri);
  // Herhangi bir `bit` baytı çözülür.
  {
    const Baytlar girdi = hx("00 00 01 10 FF");
    IkiliOkuyucu o(girdi);
    auto s = karo_ogesi_oku(o);
    ASSERT_TRUE(s.tamam());
    EXPECT_EQ(s->icerik.al<KaroIcerigi::Palet>()->bit, 0xFF);
  }
  Kopya kp{1, 2, 3, 4, 5, 300};
  EXPECT_EQ(ikili_kodla(kp), hx("01 02 03 04 05 AC 02"));
  gidis_donus_sina(kp, kopya_ogesi_oku);
  Baytlar b1, b2;
  kopya_yaz(kp, b1);
  karo_yaz(k, b2);
  EXPECT_EQ(b1, ikili_kodla(kp));
  EXPECT_EQ(b2, ikili_kodla(k));
}

TEST(KaroGuncelleme, GidisDonus) {
  const KaroGuncelleme g = test::ornek_karo_guncellemesi(3000);
  gidis_donus_sina(g, karo_guncellemesi_coz);
  Baytlar b;
  karo_guncellemesi_kodla(g, b);
  EXPECT_EQ(b, ikili_kodla(g));
  // 1 MiB'lık bir blok.
  const KaroGuncelleme buyuk = test::ornek_karo_guncellemesi(1 << 20);
  // This large case is decoded once and not passed to gidis_donus_sina, which would decode more
  // than a million prefixes of it.
  const Baytlar bb = ikili_kodla(buyuk);
  IkiliOkuyucu o(bb);
  auto s = karo_guncellemesi_coz(o);
  ASSERT_TRUE(s.tamam());
  EXPECT_EQ(*s, buyuk);
}

TEST(KaroGuncelleme, KotuNiyetliSayilar) {
  // 2^40 kopya duyuran kısa bir güncelleme.
  Baytlar b = hx("01 01");
  varint_yaz(b, 1ull << 40);
  // Ten zero bytes can form some entries but nowhere near 2^40, so decoding must end with a
  // short-input error.
  b.resize(b.size() + 10, 0);
  EXPECT_EQ(hatasi(b, karo_guncellemesi_coz), IkiliHataTuru::BeklenmedikSon);
  Baytlar c = hx("01 01 00 00");
  // The two lists before this one are empty, and nothing follows the claimed size.
  varint_yaz(c, 1ull << 62);  // kayipsiz
  EXPECT_EQ(hatasi(c, karo_guncellemesi_coz), IkiliHataTuru::BeklenmedikSon);
}

// Rastgele bozulmalar: çökme yok; başarılı bir çözümün yeniden kodlaması aynı değeri verir.
TEST(Mesajlar, RastgeleBozulmalar) {
  // The fixed seed makes the sequence repeatable, so a failing round can be reproduced.
  std::mt19937 r(12345);
  std::vector<Baytlar> ornekler;
  for (const auto& m : test::ornek_oturum_mesajlari()) ornekler.push_back(ikili_kodla(m));
  for (int tur = 0; tur < 20000; ++tur) {
    Baytlar b = ornekler[r() % ornekler.size()];
    const int degisiklik = 1 + static_cast<int>(r() % 3);
    // Overwrites one to three positions, which may coincide or receive the value they already had,
    // so a message can also stay intact. The modulo needs a non-empty message, and the tag byte
    // ensures that.
    for (int i = 0; i < degisiklik; ++i) b[r() % b.size()] = static_cast<std::uint8_t>(r());
    IkiliOkuyucu o(b);
    auto s = oturum_mesaji_coz(o);
    if (s.tamam()) {
      // Values are compared, not bytes: changed input may hold padded varints or leftover bytes
      // that the writer does not reproduce. For example, 80 00 reads as 0 and is written back as
      // 00.
      const Baytlar yeniden = ikili_kodla(*s);
      auto s2 = ikili_coz<OturumMesaji>(yeniden);
      ASSERT_TRUE(s2.tamam());
      ASSERT_EQ(*s2, *s);
    }
  }
}

}  // namespace
}  // namespace kestrova
