// H.264 çözücüsü kötü niyetli bir akışa karşı: kayıtlı bir çökme dizisi, çözücüye ulaşmadan
// reddedilen erişim birimleri ve bunlardan sonra çözücünün sağlam kalması.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cekirdek/goruntu/cozucu.hpp"
#include "cekirdek/goruntu/h264_denetimi.hpp"
#include "cekirdek/goruntu/kodlama.hpp"

namespace kestrova {
namespace {

using Baytlar = std::vector<std::uint8_t>;

// A missing file gives an empty vector instead of an error, so callers must check for emptiness.
Baytlar dosya(const std::filesystem::path& yol) {
  std::ifstream f(yol, std::ios::binary);
  return Baytlar((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Kodlayıcının ürettiği bir akış: ilk erişim birimi SPS, PPS ve IDR; kalanı P resimleri.
std::vector<Baytlar> akis(std::uint32_t w, std::uint32_t h, int adet) {
  Kodlayici kod(false, mf_kodlayici_ac, [](const std::string&) {});
  SentetikKaynak kaynak(w, h);
  std::vector<Baytlar> v;
  for (int i = 0; i < adet; ++i) {
    // The last argument is true only for the first frame, which makes the stream start with a
    // picture that can be decoded on its own.
    auto s = kare_kodla(kod, kaynak.sonraki_kare(), 2000, 30, i == 0);
    EXPECT_TRUE(s.tamam());
    // The encoder may return no data for a frame. Such results are skipped, so the list can be
    // shorter than adet.
    if (s && !s->veri.empty()) v.push_back(std::move(s->veri));
  }
  return v;
}

// Akışın her erişim birimi, aynı akışı baştan çözen yeni bir çözücünün resmiyle aynı resmi verir.
void akis_dogru_cozulur(H264Cozucu& c, const std::vector<Baytlar>& v) {
  // The reference decoder is new, so v has to start with an IDR; starting in the middle would
  // leave it without the pictures that later ones refer to.
  auto taze = cozucu_kur();
  ASSERT_TRUE(taze.tamam());
  for (std::size_t i = 0; i < v.size(); ++i) {
    auto a = h264_coz(c, v[i]);
    auto b = h264_coz(**taze, v[i]);
    ASSERT_TRUE(a.tamam()) << i << ": " << a.hata().zincir();
    ASSERT_TRUE(b.tamam() && b->has_value()) << i;
    // Both results are known to hold a picture before they are dereferenced below. An ASSERT here
    // leaves only this helper, not the calling test.
    ASSERT_TRUE(a->has_value()) << i;
    EXPECT_EQ((*a)->genislik, (*b)->genislik);
    EXPECT_EQ((*a)->pikseller, (*b)->pikseller) << i;
  }
}

// Bulanık sınamanın bulduğu, arka arkaya aynı çözücüye verilince sistemin OpenH264 çözücüsünü
// çökerten (boş işaretçi okuması) üç erişim birimi. Tek başlarına çökertmezler.
TEST(H264Cozucu, KayitliCokmeDizisiCozucuyuCokertmez) {
  const std::filesystem::path klasor = std::filesystem::path(KESTROVA_KAYNAK_DIZINI) / "tests/goruntu/veri/cokme_dizisi";
  // One decoder takes all three units, because the crash depends on the state left by the earlier
  // ones.
  auto c = cozucu_kur();
  ASSERT_TRUE(c.tamam()) << c.hata().zincir();
  for (const char* ad : {"1.h264", "2.h264", "3.h264"}) {
    const Baytlar b = dosya(klasor / ad);
    ASSERT_FALSE(b.empty()) << ad;
    auto r = h264_coz(**c, b);
    // Rejection, no picture and a picture are all acceptable answers. If there is a picture, its
    // buffer must match the stated size.
    if (r && r->has_value()) {
      EXPECT_EQ((*r)->pikseller.size(), std::size_t{(*r)->genislik} * (*r)->yukseklik);
    }
  }
  // Aynı çözücü sonraki sağlam akışı (bir IDR'yle başlayan) doğru çözer.
  akis_dogru_cozulur(**c, akis(320, 240, 8));
}

// Kitaplığın yüklenmesi ertelenirken kurulan çözücü (görüntüleyici bağlanırken böyledir) ilk erişim
// biriminde kitaplığı kendisi yükler ve akışı doğru çözer.
TEST(H264Cozucu, ErtelenenYuklemedeKurulanCozucuAkisiCozer) {
  cozucu_yuklemesini_ertele();
  // Its destructor ends the deferral even when an ASSERT leaves the test early; otherwise the
  // tests that follow would run with loading still postponed.
  struct Kaldir {
    ~Kaldir() { cozucu_yuklemesini_baslat(); }
  } kaldir;
  auto c = cozucu_kur();
  ASSERT_TRUE(c.tamam()) << c.hata().zincir();
  akis_dogru_cozulur(**c, akis(320, 240, 4));
}

// Parçaların art arda eklenmesi.
Baytlar ekle(std::initializer_list<Baytlar> parcalar) {
  Baytlar v;
  for (const auto& p : parcalar) v.insert(v.end(), p.begin(), p.end());
  return v;
}

// Elle kurulmuş SPS: üstel Golomb alanlarıyla bit bit yazılır.
class BitYazici {
 public:
  // Writes the lowest n bits of d, highest first: u(5, 4) gives 0101.
  BitYazici& u(std::uint32_t d, int n) {
    for (int i = n - 1; i >= 0; --i) bit((d >> i) & 1u);
    return *this;
  }
  // Unsigned exponential Golomb code: d + 1 in binary, preceded by as many zeros as it has bits
  // after the first. For d = 3, k is 4 and n is 2, giving 00100. The sum is 64 bits wide so the
  // largest d does not wrap to 0.
  BitYazici& ue(std::uint32_t d) {
    const std::uint64_t k = std::uint64_t{d} + 1;
    int n = 0;
    while ((k >> n) > 1) ++n;
    for (int i = 0; i < n; ++i) bit(0);
    for (int i = n; i >= 0; --i) bit(static_cast<std::uint32_t>((k >> i) & 1u));
    return *this;
  }
  // Signed values are mapped to unsigned ones in the order 0, 1, -1, 2, -2, so se(1) writes ue(1)
  // and se(-1) writes ue(2).
  BitYazici& se(std::int32_t d) { return ue(d > 0 ? std::uint32_t(2 * d - 1) : std::uint32_t(-2 * std::int64_t{d})); }
  // rbsp_trailing_bits, önünde başlangıç kodu ve NAL başlığı.
  Baytlar nal(std::uint8_t baslik) {
    // A single 1 bit closes the payload and zeros fill up the byte. This changes the writer, so
    // nal() must be the last call on it.
    bit(1);
    while (n_ % 8) bit(0);
    // The first five bytes are the start code 00 00 00 01 and the NAL header; the payload follows.
    Baytlar v(5 + b_.size(), 0);
    v[3] = 1;
    v[4] = baslik;
    std::copy(b_.begin(), b_.end(), v.begin() + 5);
    return v;
  }

 private:
  void bit(std::uint32_t b) {
    // A new byte is added only when the previous one is full, and bits fill it from the top down.
    if (n_ % 8 == 0) b_.push_back(0);
    if (b) b_.back() |= static_cast<std::uint8_t>(0x80u >> (n_ % 8));
    ++n_;
  }
  Baytlar b_;
  std::size_t n_ = 0;
};

// The defaults describe a stream that passes the check. Sizes are in 16-pixel macroblocks, so 20
// by 15 means 320×240. Each rejected case changes only the fields it is about.
struct SpsAlanlari {
  std::uint32_t profil = 66, renk = 1, derinlik = 0, poc_turu = 2, basvuru = 1;
  std::uint32_t sutun = 20, satir = 15, kare_yalniz = 1;
  bool kirp = false;
  std::uint32_t kirp_sag = 0, kirp_alt = 0;
};

// The fields have no markers, so their order and the conditions below must follow the H.264 syntax
// exactly; one missing bit shifts everything after it.
Baytlar sps(const SpsAlanlari& a) {
  BitYazici y;
  y.u(a.profil, 8).u(0, 8).u(40, 8).ue(0);
  // The chroma format and bit depth fields exist only in some profiles, of which this builder
  // handles 100. For profile 66 they must not be written at all.
  if (a.profil == 100) y.ue(a.renk).ue(a.derinlik).ue(a.derinlik).u(0, 1).u(0, 1);
  y.ue(0).ue(a.poc_turu);
  if (a.poc_turu == 0) y.ue(0);
  // Width and height are stored minus one, so neither may be 0 here.
  y.ue(a.basvuru).u(0, 1).ue(a.sutun - 1).ue(a.satir - 1).u(a.kare_yalniz, 1);
  if (!a.kare_yalniz) y.u(0, 1);
  y.u(1, 1).u(a.kirp ? 1 : 0, 1);
  // The crop values go in the order left, right, top, bottom; left and top stay 0.
  if (a.kirp) y.ue(0).ue(a.kirp_sag).ue(0).ue(a.kirp_alt);
  y.u(0, 1);
  return y.nal(0x67);
}

// dilim_grubu is stored as the group count minus one: 0 means one group and 1 means two. The artik
// flag is the last field before the closing bits.
Baytlar pps(std::uint32_t dilim_grubu, std::uint32_t artik) {
  BitYazici y;
  y.ue(0).ue(0).u(0, 1).u(0, 1).ue(dilim_grubu);
  if (dilim_grubu) y.ue(0);
  y.ue(0).ue(0).u(0, 1).u(0, 2).se(0).se(0).se(0).u(1, 1).u(0, 1).u(artik, 1);
  return y.nal(0x68);
}

// Holds only the start of a slice header: first macroblock, slice type, PPS number and a 4-bit
// frame number, the width that sps() sets. No picture data follows.
Baytlar dilim(std::uint8_t baslik, std::uint32_t ilk, std::uint32_t tur) {
  BitYazici y;
  y.ue(ilk).ue(tur).ue(0).u(0, 4);
  return y.nal(baslik);
}

// Çözücüye ulaşmadan reddedilen erişim birimleri (her biri kendi nedeniyle) ve geçenler.
TEST(H264Denetimi, DesteklenmeyenVeBozukAkislarCozucuyaUlasmaz) {
  const Baytlar idr = dilim(0x65, 0, 7);
  const Baytlar gecerli_sps = sps({}), gecerli_pps = pps(0, 0);
  struct Durum {
    const char* ad;
    Baytlar b;
    const char* neden;  // boş: geçer
  };
  SpsAlanlari genis, yuksek, ince, yuksek_10bit, yuksek_422, gecmeli, kirpik, profil88, referans;
  // 481 macroblocks of 16 pixels are one more than the 480 accepted below.
  genis.sutun = 481;  // 7696 piksel
  yuksek.satir = 271;
  ince.sutun = 480;
  // 480 × 16 by 270 × 16 is 7680×4320. One more row, 271, gives the refused height of 4336.
  ince.satir = 270;  // tam sınırda: geçer
  yuksek_10bit.profil = 100;
  // The field holds the depth minus eight, so 2 means 10 bits.
  yuksek_10bit.derinlik = 2;
  yuksek_422.profil = 100;
  yuksek_422.renk = 2;
  gecmeli.kare_yalniz = 0;
  kirpik.kirp = true;
  // With 4:2:0 colour and whole frames a crop step is two pixels wide, so 160 steps remove all
  // 320.
  kirpik.kirp_sag = 160;  // 320 piksellik resmin tamamı
  profil88.profil = 88;
  referans.basvuru = 17;
  // Each reason is a fragment that only the intended check should produce, so a row cannot pass by
  // failing elsewhere. The cut SPS keeps five bytes of start code and header plus three payload
  // bytes, ending just before its first Golomb field. The slice outside the picture starts at 480
  // × 270 = 129600, one past the last macroblock of the largest allowed size.
  const Durum durumlar[] = {
      {"kodlayıcının akışı", akis(320, 240, 1).front(), ""},
      {"elle kurulmuş SPS, PPS ve IDR", ekle({gecerli_sps, gecerli_pps, idr}), ""},
      {"en büyük resim", sps(ince), ""},
      {"yalnız sıfırlar", Baytlar(16, 0), ""},
      {"başlangıç kodundan önce çöp", ekle({{0xF7, 0xFF}, gecerli_sps}), "başlangıç koduyla başlamıyor"},
      {"yasak bit", ekle({{0, 0, 1, 0xE7, 0x42}}), "yasak biti"},
      {"boş NAL", ekle({{0, 0, 1}, gecerli_sps}), "boş NAL"},
      {"veri bölümü A", ekle({{0, 0, 1, 0x22, 0x80}}), "NAL türü 2 desteklenmez"},
      {"önek NAL (SVC)", ekle({{0, 0, 1, 0x6E, 0x80}}), "NAL türü 14 desteklenmez"},
      {"alt küme SPS", ekle({{0, 0, 1, 0x6F, 0x80}}), "NAL türü 15 desteklenmez"},
      {"dilim uzantısı", ekle({{0, 0, 1, 0x74, 0x80}}), "NAL türü 20 desteklenmez"},
      {"genişletilmiş profil", sps(profil88), "profili 88 desteklenmez"},
      {"10 bit", sps(yuksek_10bit), "8 bit"},
      {"4:2:2", sps(yuksek_422), "4:2:0"},
      {"geçmeli", sps(gecmeli), "alan kodlaması"},
      {"çok geniş", sps(genis), "çok büyük (7696×240)"},
      {"çok yüksek", sps(yuksek), "çok büyük (320×4336)"},
      {"bütün resmi kırpan", sps(kirpik), "kırpması"},
      {"17 başvuru resmi", sps(referans), "başvuru resmi"},
      {"kesik SPS", Baytlar(gecerli_sps.begin(), gecerli_sps.begin() + 8), "SPS bozuk"},
      {"dilim grupları", pps(1, 0), "dilim grupları"},
      {"artık resimler", pps(0, 1), "artık resimler"},
      {"B dilimi", dilim(0x41, 0, 6), "dilim türü 6"},
      {"SP dilimi", dilim(0x41, 0, 3), "dilim türü 3"},
      {"P dilimli IDR", dilim(0x65, 0, 5), "I olmayan dilim"},
      {"resmin dışında başlayan dilim", dilim(0x41, 480 * 270, 5), "dilim başlığı geçersiz"},
  };
  for (const auto& d : durumlar) {
    const auto r = h264_denetle(d.b);
    if (std::string(d.neden).empty()) {
      EXPECT_TRUE(r.tamam()) << d.ad << ": " << r.hata().mesaj;
      continue;
    }
    ASSERT_FALSE(r.tamam()) << d.ad;
    EXPECT_TRUE(r.hata().mesaj.starts_with("H.264 akışı reddedildi: ")) << d.ad << ": " << r.hata().mesaj;
    EXPECT_NE(r.hata().mesaj.find(d.neden), std::string::npos) << d.ad << ": " << r.hata().mesaj;
    // Çözücü de aynı nedenle reddeder.
    auto c = cozucu_kur();
    // A new decoder for each row keeps one rejected unit from influencing the next.
    ASSERT_TRUE(c.tamam());
    auto z = h264_coz(**c, d.b);
    ASSERT_FALSE(z.tamam()) << d.ad;
    EXPECT_EQ(z.hata().mesaj, r.hata().mesaj) << d.ad;
  }
  // Sınırlar: çok sayıda NAL birimi ve çok uzun parametre kümesi.
  Baytlar cok;
  // The loop includes the limit itself, so it adds one unit more than is allowed.
  for (std::size_t i = 0; i <= kNalEnBuyukSayi; ++i) cok.insert(cok.end(), {0, 0, 1, 0x09, 0xF0});
  EXPECT_FALSE(h264_denetle(cok).tamam());
  Baytlar uzun = gecerli_sps;
  // Eight bytes over the limit still leave three too many after the start code and header are
  // taken off. The 0x55 filler has no zeros, so it cannot form a new start code and split the
  // unit.
  uzun.resize(kParametreKumesiEnBuyukBoy + 8, 0x55);
  EXPECT_FALSE(h264_denetle(uzun).tamam());
}

// Reddedilen bir erişim biriminden sonra çözücü akışı kaldığı yerden doğru çözer.
TEST(H264Cozucu, ReddedilenBirimdenSonraAkisSurer) {
  const auto v = akis(320, 240, 6);
  // The unit refused at index 2 needs pictures both before and after it; four is the least that
  // gives this, as the encoder may skip frames.
  ASSERT_GE(v.size(), 4u);
  auto c = cozucu_kur();
  ASSERT_TRUE(c.tamam());
  auto taze = cozucu_kur();
  ASSERT_TRUE(taze.tamam());
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i == 2) {
      SpsAlanlari genis;
      genis.sutun = 600;
      // 600 macroblocks are 9600 pixels, too wide. The valid picture placed behind that SPS must
      // be refused with it: had the decoder taken it in, decoding the same unit again below could
      // differ from the reference.
      EXPECT_FALSE(h264_coz(**c, ekle({sps(genis), v[i]})).tamam());
    }
    auto a = h264_coz(**c, v[i]);
    auto b = h264_coz(**taze, v[i]);
    ASSERT_TRUE(a.tamam() && a->has_value()) << i;
    ASSERT_TRUE(b.tamam() && b->has_value()) << i;
    // Compared with a decoder that never saw the rejected unit, so a changed reference picture or
    // parameter set would show in this picture or a later one.
    EXPECT_EQ((*a)->pikseller, (*b)->pikseller) << i;
  }
}

}  // namespace
}  // namespace kestrova
