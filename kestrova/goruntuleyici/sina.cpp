/*
 * Turns command words into options, options into lists of input events and waits, and pixels or
 * host messages into output text. Waits are only data here: nothing sleeps, sends or writes, and
 * the caller plays the lists itself. One option set feeds both the main steps and the closing
 * steps. A small builder appends the steps in call order, which is also the order of playback.
 */
#include "kestrova/goruntuleyici/sina.hpp"

#include <charconv>
#include <cmath>

#include <fmt/core.h>

#include "kestrova/giris/giris.hpp"
#include "kestrova/goruntuleyici/arac_cubugu.hpp"

namespace kestrova {

namespace {

using std::chrono::milliseconds;

std::optional<double> ondalik_oku(std::string_view s) {
  // from_chars takes no leading plus, so one is cut off; a lone "+" then fails as empty.
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  double d = 0;
  const auto [son, hata] = std::from_chars(s.data(), s.data() + s.size(), d);
  // The whole text must be consumed: "0.5x" gives nothing. "inf" and "nan" do parse, and eksen
  // deals with them.
  if (hata != std::errc() || son != s.data() + s.size()) return std::nullopt;
  return d;
}

struct Yazici {
  std::vector<BetikAdimi> adimlar;
  void tus(std::uint16_t kod, bool genis, bool basili) { adimlar.emplace_back(GirdiOlayi::Tus{kod, genis, basili}); }
  void bas_birak(std::uint16_t kod, bool genis = false) {
    tus(kod, genis, true);
    tus(kod, genis, false);
  }
  void bekle(milliseconds ms) { adimlar.emplace_back(ms); }
  void metin(std::string_view s, milliseconds ara = milliseconds(0)) {
    for (char32_t c : utf8_coz(s)) {
      adimlar.emplace_back(GirdiOlayi::Karakter{c});
      if (ara.count() > 0) bekle(ara);
    }
  }
  void win_r() {
    tus(0x5B, true, true);
    bas_birak(0x13);
    tus(0x5B, true, false);
  }
  void enter() { bas_birak(0x1C); }
  void ctrl_end() {
    tus(0x1D, false, true);
    tus(0x4F, true, true);
    tus(0x4F, true, false);
    tus(0x1D, false, false);
  }
};

std::uint16_t eksen(double oran) {
  const double d = oran * 65535.0;
  if (std::isnan(d)) return 0;
  return static_cast<std::uint16_t>(std::clamp(d, 0.0, 65535.0));
}

}  // namespace

SinaSecenekleri sina_secenekleri_oku(const std::vector<std::string>& sozcukler) {
  SinaSecenekleri s;
  if (auto b = secenek_degeri(sozcukler, "--betik")) {
    if (*b == "yetki") s.betik = SinaBetigi::Yetki;
    else if (*b == "calistir") s.betik = SinaBetigi::Calistir;
    else if (*b == "yok") s.betik = SinaBetigi::Yok;
    else if (*b == "hiz") s.betik = SinaBetigi::Hiz;
  }
  if (auto e = secenek_degeri(sozcukler, "--ekran")) {
    // The word counts screens from one, the field from zero: 2 becomes 1, while 0 and 1 both
    // become 0. Numbers above 255 are ignored.
    if (auto n = sayi_ayristir(*e); n && *n <= 255) s.ekran = static_cast<std::uint8_t>(*n == 0 ? 0 : *n - 1);
  }
  s.ctrl_alt_del = ctrl_alt_del_secenegi(sozcukler);
  if (auto t = secenek_degeri(sozcukler, "--tikla")) {
    const auto virgul = t->find(',');
    if (virgul != std::string::npos) {
      // Split at the first comma, "1,2,3" leaves "2,3" for y, which fails, so tikla stays empty.
      auto x = ondalik_oku(std::string_view(*t).substr(0, virgul));
      auto y = ondalik_oku(std::string_view(*t).substr(virgul + 1));
      if (x && y) s.tikla = std::pair(*x, *y);
    }
  }
  return s;
}

bool ctrl_alt_del_secenegi(const std::vector<std::string>& sozcukler) { return bayrak_var_mi(sozcukler, "--ctrl-alt-del"); }

std::vector<BetikAdimi> betik_adimlari(const SinaSecenekleri& s) {
  Yazici y;
  const milliseconds ara(15);
  switch (s.betik) {
    case SinaBetigi::Yetki:
      break;
    case SinaBetigi::Notepad:
      y.win_r();
      y.bekle(milliseconds(1200));
      y.metin("notepad");
      y.enter();
      y.bekle(milliseconds(2500));
      y.metin("Kestrova karakter: İıĞğŞşÇçÖöÜü @ \\ € ~", ara);
      y.enter();
      y.metin("Kestrova tus: ");
      for (std::uint16_t kod : {0x1A, 0x1B, 0x27, 0x28, 0x33, 0x34}) {
        y.tus(kod, false, true);
        y.bekle(ara);
        y.tus(kod, false, false);
        y.bekle(ara);
      }
      for (auto [kod, genis, basili] : {std::tuple{0x39, false, true}, {0x39, false, false}, {0x38, true, true},
                                        {0x10, false, true}, {0x10, false, false}, {0x38, true, false}}) {
        y.tus(static_cast<std::uint16_t>(kod), genis, basili);
        y.bekle(ara);
      }
      // The client takes the last frame once the steps run out, so this wait gives the typed text
      // time to show up in it.
      y.bekle(milliseconds(2500));
      break;
    case SinaBetigi::Calistir:
      y.win_r();
      y.bekle(milliseconds(1200));
      y.metin("Kestrova: İıĞğŞşÇçÖöÜü @ \\ € ~ ABC def XYZ");
      y.bekle(milliseconds(2500));
      break;
    case SinaBetigi::Yok:
      y.bekle(milliseconds(2500));
      break;
    case SinaBetigi::Hiz:
      // Without a position the click is left out and typing starts straight away. The position
      // goes before the button so that the press lands there.
      if (s.tikla) {
        y.adimlar.emplace_back(GirdiOlayi::FareKonum{eksen(s.tikla->first), eksen(s.tikla->second)});
        y.bekle(milliseconds(100));
        y.adimlar.emplace_back(GirdiOlayi::FareTus{0, true});
        y.adimlar.emplace_back(GirdiOlayi::FareTus{0, false});
        y.bekle(milliseconds(400));
        y.ctrl_end();
        y.bekle(milliseconds(300));
      }
      // The same text goes out twice, first without waits, then with 15 ms after each character;
      // the label tells the lines apart. "yavas: Kestrova tus" has 19 characters, so 285 ms of
      // waits.
      for (auto [kelime, bekleme] : {std::pair{"arasiz", 0}, std::pair{"yavas", 15}}) {
        y.enter();
        y.metin(fmt::format("{}: Kestrova tus", kelime), milliseconds(bekleme));
        y.bekle(milliseconds(500));
      }
      y.bekle(milliseconds(2000));
      break;
  }
  return y.adimlar;
}

std::vector<BetikAdimi> betik_kapanis_adimlari(const SinaSecenekleri& s) {
  Yazici y;
  if (s.betik == SinaBetigi::Calistir) {
    y.bas_birak(0x01);
    y.bekle(milliseconds(300));
  }
  return y.adimlar;
}

// Pixel 0x00FF8000 is written as bytes FF 80 00; the top byte is dropped. The header is not
// checked against the vector, which must hold genislik times yukseklik pixels.
std::string ppm_yap(const std::vector<std::uint32_t>& pikseller, std::uint32_t genislik, std::uint32_t yukseklik) {
  std::string s = fmt::format("P6 {} {} 255\n", genislik, yukseklik);
  s.reserve(s.size() + pikseller.size() * 3);
  for (std::uint32_t p : pikseller) {
    s.push_back(static_cast<char>((p >> 16) & 0xFF));
    s.push_back(static_cast<char>((p >> 8) & 0xFF));
    s.push_back(static_cast<char>(p & 0xFF));
  }
  return s;
}

std::optional<std::string> host_iletisi_satiri(const OturumMesaji& m) {
  if (const auto* e = m.al<OturumMesaji::EkranListesi>()) {
    std::string liste;
    for (std::size_t i = 0; i < e->ekranlar.size(); ++i) {
      if (i) liste += ", ";
      const auto& b = e->ekranlar[i];
      liste += fmt::format("{} {}x{}", b.ad, b.genislik, b.yukseklik);
    }
    // One is added to secili so that the printed number is the one --ekran takes for that screen.
    return fmt::format("Monitörler: {} (görüntülenen {})\n", liste, static_cast<unsigned>(e->secili) + 1);
  }
  if (const auto* h = m.al<OturumMesaji::HizmetModu>())
    return fmt::format("Karşı taraf {}\n", h->hizmet ? "hizmet olarak çalışıyor" : "uygulama olarak çalışıyor");
  return std::nullopt;
}

}  // namespace kestrova
