/*
 * Works out texts, sizes and icon geometry for the widgets without drawing anything. Icon
 * functions scale points of a 16 unit grid around a centre and return a list of Sekil values,
 * painted in list order. Text functions that count characters decode UTF-8 to code points, cut
 * there and encode again, so a cut cannot split a character. Measuring is left to the caller, who
 * passes a function to sigdir. The functions keep no state apart from the constant star table.
 */
#include "kestrova/arayuz/bilesenler_modeli.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

#include <fmt/core.h>

#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova {

namespace {

// Stops strokes from getting too thin in small icons: at boy 8 the scale is 0.5, but a 1.5 stroke
// becomes 1.35 instead of 0.75. Positions still use the real scale.
float cizgi_olcegi(float s) { return std::max(s, 0.9f); }

Nokta yer(float cx, float cy, float s, float x, float y) { return Nokta{cx + x * s, cy + y * s}; }

Sekil daire(Nokta m, float r, RenkRgba renk) { return Sekil{Sekil::Tur::DoluDaire, {m}, r, 0, renk}; }
Sekil halka(Nokta m, float r, float k, RenkRgba renk) { return Sekil{Sekil::Tur::Halka, {m}, r, k, renk}; }
Sekil cizgi(std::vector<Nokta> n, float k, RenkRgba renk) { return Sekil{Sekil::Tur::Cizgi, std::move(n), 0, k, renk}; }

}  // namespace

const std::vector<Nokta>& yildiz_noktalari() {
  // Built once on first use and kept until the program ends, so the returned reference stays
  // valid. Points run clockwise on screen from the top tip, with tips at even and inner corners at
  // odd indices; simge_sekilleri depends on both.
  static const std::vector<Nokta> n = {
      {0, -7},          {1.704577f, -2.346149f}, {6.657396f, -2.163119f}, {2.758064f, 0.896149f},
      {4.114497f, 5.663119f}, {0, 2.9f},         {-4.114496f, 5.663119f}, {-2.758064f, 0.896149f},
      {-6.657396f, -2.163119f}, {-1.704578f, -2.346149f}};
  return n;
}

Sekiller simge_sekilleri(float cx, float cy, std::uint8_t tur, RenkRgba renk, float boy) {
  const float s = boy / 16.0f;
  const float w = 1.5f * cizgi_olcegi(s);
  Sekiller sekiller;
  switch (static_cast<SimgeTuru>(tur)) {
    case SimgeTuru::YildizDolu: {
      // Yıldız dışbükey değildir: merkezdeki beşgen ve beş uç üçgeni ayrı dolgulardır.
      const auto& y = yildiz_noktalari();
      Sekil ic{Sekil::Tur::DoluCokgen, {}, 0, 0, renk};
      // The odd indices are the inner corners, which together form the convex centre.
      for (std::size_t i = 1; i < y.size(); i += 2) ic.noktalar.push_back(yer(cx, cy, s, y[i].x, y[i].y));
      sekiller.push_back(std::move(ic));
      for (std::size_t i = 0; i < y.size(); i += 2) {
        // Adding the size before the modulo handles the first tip: for i = 0 it gives index 9, the
        // last inner corner. The next index needs no wrap, as the last tip is at 8. The order
        // previous, tip, next stays clockwise, which ImGui's antialiased fill expects.
        const Nokta onceki = y[(i + y.size() - 1) % y.size()];
        const Nokta sonraki = y[i + 1];
        sekiller.push_back(Sekil{Sekil::Tur::DoluCokgen,
                                 {yer(cx, cy, s, onceki.x, onceki.y), yer(cx, cy, s, y[i].x, y[i].y),
                                  yer(cx, cy, s, sonraki.x, sonraki.y)},
                                 0, 0, renk});
      }
      return sekiller;
    }
    case SimgeTuru::Saat:
      sekiller.push_back(halka(Nokta{cx, cy}, 6.5f * s, w, renk));
      sekiller.push_back(cizgi({Nokta{cx, cy}, yer(cx, cy, s, 0, -3.8f)}, w, renk));
      sekiller.push_back(cizgi({Nokta{cx, cy}, yer(cx, cy, s, 3, 1.5f)}, w, renk));
      return sekiller;
    case SimgeTuru::Buyutec:
      sekiller.push_back(halka(yer(cx, cy, s, -1.5f, -1.5f), 4.8f * s, w, renk));
      sekiller.push_back(cizgi({yer(cx, cy, s, 2, 2), yer(cx, cy, s, 6, 6)}, w, renk));
      return sekiller;
    case SimgeTuru::UcNokta:
      for (float x : {-5.0f, 0.0f, 5.0f}) sekiller.push_back(daire(yer(cx, cy, s, x, 0), 1.6f * cizgi_olcegi(s), renk));
      return sekiller;
    case SimgeTuru::YildizBos:
      break;
  }
  // YildizBos and values outside the enum arrive here, since the other cases return. The outline
  // uses a base stroke of 1.2 rather than the 1.5 of the other line icons.
  Sekil cerceve{Sekil::Tur::KapaliCizgi, {}, 0, 1.2f * cizgi_olcegi(s), renk};
  for (const Nokta& n : yildiz_noktalari()) cerceve.noktalar.push_back(yer(cx, cy, s, n.x, n.y));
  sekiller.push_back(std::move(cerceve));
  return sekiller;
}

Sekiller ekran_simgesi_sekilleri(float cx, float cy, RenkRgba renk, float boy) {
  const float s = boy / 16.0f;
  const float w = 1.5f * cizgi_olcegi(s);
  Sekiller sekiller;
  sekiller.push_back(Sekil{Sekil::Tur::YuvarlakCerceve,
                           {yer(cx, cy, s, -6.5f, -5.5f), yer(cx, cy, s, 6.5f, 3)},
                           std::min(1.5f * s, 255.0f), w, renk});
  // The stand starts at y 3, the lower edge of the frame, and ends at y 6 where the base line
  // crosses it.
  sekiller.push_back(cizgi({yer(cx, cy, s, 0, 3), yer(cx, cy, s, 0, 6)}, w, renk));
  sekiller.push_back(cizgi({yer(cx, cy, s, -2.5f, 6), yer(cx, cy, s, 2.5f, 6)}, w, renk));
  return sekiller;
}

Sekiller durum_noktasi_sekilleri(const Palet& p, float cx, float cy, std::uint8_t durum, float yaricap) {
  if (durum == 1) return {daire(Nokta{cx, cy}, yaricap, p.basari)};
  if (durum == 0) return {daire(Nokta{cx, cy}, yaricap, p.pasif)};
  // Any value other than 0 and 1 gets the ring, not just 2.
  return {halka(Nokta{cx, cy}, yaricap - 0.5f, 1.2f, p.pasif)};
}

Nokta secim_cipi_boyutu(float metin_genisligi, bool noktali) {
  // The 22 is a margin of 11 on each side and the 13 is the room for the dot. secim_cipi places
  // its text by the same numbers, so they must change together.
  return Nokta{metin_genisligi + 22 + (noktali ? 13.0f : 0.0f), 26};
}

std::string kimlik_metni(std::string_view numara, const std::optional<std::string>& sifre) {
  // The test is whether a value is present, not whether it has content: an empty string still
  // produces the second line.
  if (sifre) return fmt::format("ID: {}\nŞifre: {}", numara, *sifre);
  return fmt::format("ID: {}", numara);
}

std::string buyuk_harfe(std::string_view metin) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(metin.data(), static_cast<int32_t>(metin.size())));
  // The root locale keeps the result the same on every machine, whatever its language setting. The
  // mapping may lengthen the text, as "ß" becomes "SS".
  u.toUpper(icu::Locale::getRoot());
  std::string sonuc;
  u.toUTF8String(sonuc);
  return sonuc;
}

std::string kucuk_harfe(std::string_view metin) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(metin.data(), static_cast<int32_t>(metin.size())));
  // In the root locale "İ" becomes "i" followed by a combining dot, so the result can hold more
  // code points than the input.
  u.toLower(icu::Locale::getRoot());
  std::string sonuc;
  u.toUTF8String(sonuc);
  return sonuc;
}

std::string ilk_harf_buyuk(std::string_view metin) {
  const std::u32string k = utf8_coz(metin);
  if (k.empty()) return {};
  // Just the first code point is kept and the rest of the text dropped. The result can still be
  // two letters, as with "ß".
  return buyuk_harfe(utf8_yaz(k.substr(0, 1)));
}

std::string ucerli_grupla(std::uint32_t numara) {
  std::string r = fmt::format("{:09}", numara);
  // Dokuz haneden uzun bir sayının fazla haneleri ilk gruba girer; hiçbir hane düşmez.
  std::string s;
  for (std::size_t i = 0; i < r.size(); ++i) {
    // Counts the digits left, so groups align from the right: nine digits get spaces at i = 3 and
    // 6, while 4294967295 becomes "4 294 967 295". The check on i prevents a leading space.
    if (i != 0 && (r.size() - i) % 3 == 0) s.push_back(' ');
    s.push_back(r[i]);
  }
  return s;
}

std::string ilk_karakterler(std::string_view metin, std::size_t n) {
  const std::u32string k = utf8_coz(metin);
  // Text that is short enough is returned byte for byte, without a round trip through decoding.
  if (k.size() <= n) return std::string(metin);
  return utf8_yaz(std::u32string_view(k).substr(0, n));
}

std::string sigdir(std::string_view metin, float genislik, const std::function<float(std::string_view)>& olc) {
  if (olc(metin) <= genislik) return std::string(metin);
  static constexpr std::string_view UC = "…";
  const std::u32string k = utf8_coz(metin);
  // Karakter sayısında ikili arama: baş + "…" sığan en uzun baş.
  std::size_t az = 0, cok = k.size();
  // Trailing spaces go before the ellipsis is added, so three characters of "ab cd" give "ab…".
  // With n = 0 the ellipsis stands alone.
  const auto adayi = [&](std::size_t n) {
    std::string bas = utf8_yaz(std::u32string_view(k).substr(0, n));
    while (!bas.empty() && bas.back() == ' ') bas.pop_back();
    return bas + std::string(UC);
  };
  while (az < cok) {
    // Rounding up is needed for the loop to end: with az 0 and cok 1 it tries 1, while rounding
    // down would retry 0 forever. For "abcdefgh" at 10 per character and a width of 50, it tries
    // 4, 6 and 5, and returns "abcd…". The search relies on a longer prefix not being narrower.
    const std::size_t orta = (az + cok + 1) / 2;
    if (olc(adayi(orta)) <= genislik) az = orta;
    else cok = orta - 1;
  }
  return adayi(az);
}

}  // namespace kestrova
