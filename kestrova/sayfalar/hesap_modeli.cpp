/*
 * Makes the decisions behind the account window and the account settings, and produces the images
 * they show, without drawing anything itself. Callers pass in the current record or text and get a
 * fresh result, so the functions can be called every frame; the one thing kept between calls is
 * the table of QR library functions, loaded on first use. The reset address is made in two steps,
 * with sifre_yenileme_tabani giving the base that sifre_yenileme_adresi extends. Logos come from
 * shape functions that tell the colour at a point, which ornekle samples into pixels.
 */
#include "kestrova/sayfalar/hesap_modeli.hpp"

#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/core.h>

#include "cekirdek/tel/gec_kitaplik.hpp"
#include "kestrova/hesap/api_istemcisi.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova::ana {

// The order of the tests is the rule: being signed in beats a pending browser login, which beats
// registration, which beats the code step. A setup flag without a ticket still gives the plain
// login view.
HesapGorunumu hesap_gorunumu(const pencereler::Hesap& h, bool girili) {
  if (girili) return HesapGorunumu::Girildi;
  if (h.tarayici_girisi) return HesapGorunumu::TarayiciBekliyor;
  if (h.kayit_modu) return h.eposta_gonderildi ? HesapGorunumu::EpostaKontrol : HesapGorunumu::KayitOl;
  if (h.iki_adim_bileti.empty()) return HesapGorunumu::Giris;
  return h.kurulum_adimi ? HesapGorunumu::Kurulum : HesapGorunumu::Kod;
}

bool giris_etkin(std::string_view eposta, std::string_view sifre) {
  return eposta.find('@') != std::string_view::npos && !sifre.empty();
}

bool kayit_etkin(std::string_view ad, std::string_view eposta) {
  // Decoding first makes the limit count characters, not bytes: "Ş" takes two bytes but is one
  // character and is refused, while "Şü" passes.
  return utf8_coz(unicode_bosluk_kirp(ad)).size() >= 2 && eposta.find('@') != std::string_view::npos;
}

bool kod_etkin(std::string_view kod) {
  // "123 456" passes with its space, "1234567" does not. Comparing with '0' and '9' directly keeps
  // the test independent of the locale.
  return std::count_if(kod.begin(), kod.end(), [](char c) { return c >= '0' && c <= '9'; }) == 6;
}

std::string eposta_kontrol_metni(std::string_view eposta) {
  return fmt::format(
      "{} adresine şifre oluşturma bağlantısı gönderdik. Şifrenizi oluşturduktan sonra burada giriş yapın; ilk "
      "girişte iki aşamalı doğrulamayı kuracağız.",
      unicode_bosluk_kirp(eposta));
}

std::string sifre_yenileme_adresi(std::string_view taban, std::string_view eposta) {
  // The base must not carry a query of its own, since "?eposta=" is appended as the first
  // parameter.
  std::string adres(taban);
  const std::string_view e = unicode_bosluk_kirp(eposta);
  if (e.find('@') == std::string_view::npos) return adres;
  adres += "?eposta=";
  for (const char c : e) {
    // Where char is signed, bytes from 0x80 up are negative; the conversion keeps them at two hex
    // digits, so "ş" becomes "%C5%9F".
    const auto b = static_cast<unsigned char>(c);
    if (c == '&') continue;
    const bool ayrilmamis = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~' || c == '@';
    if (ayrilmamis) {
      adres += c;
    } else {
      adres += fmt::format("%{:02X}", b);  // '+' de böylece "%2B" olur
    }
  }
  return adres;
}

std::string sifre_yenileme_tabani() {
  // An environment variable that is set but empty counts as unset.
  if (auto d = ortam_metni("KESTROVA_SIFRE_YENILEME"); d && !d->empty()) return *d;
  std::string kok = api_adresi();
  // Removes the four characters of "/api", so an address ending in "/api" ends in "/sifre-yenile"
  // instead. Any other ending is kept and the path is added after it.
  if (kok.ends_with("/api")) kok.resize(kok.size() - 4);
  return kok + "/sifre-yenile";
}

std::string anahtar_gruplari(std::string_view sir) {
  const std::u32string k = utf8_coz(sir);
  std::u32string r;
  for (std::size_t i = 0; i < k.size(); ++i) {
    // The space goes before a group and never before the first, so nothing trails: "ABCDEFGHIJ"
    // gives "ABCD EFGH IJ" and "ABCDEFGH" gives "ABCD EFGH".
    if (i > 0 && i % 4 == 0) r += U' ';
    r += k[i];
  }
  return utf8_yaz(r);
}

namespace {

// libqrencode yalnız iki adımlı doğrulamanın kurulumunda gerekir: ilk kodda yüklenir
// (cekirdek/tel/gec_kitaplik.hpp).
struct QrIslevleri {
  // The types are taken from the library's header, so the signatures match although the functions
  // are looked up by name at run time.
  decltype(&QRcode_encodeData) kodla = nullptr;
  decltype(&QRcode_free) birak = nullptr;
};

const Sonuc<QrIslevleri>& qr_islevleri() {
  // A function-local static is initialised once, even with several threads. A failed load is kept
  // too, so it is not tried again while the program runs.
  static const auto t = gec_islevler<QrIslevleri>(
      "libqrencode.so.4", "QR kodu kitaplığı (libqrencode)",
      [](GecKitaplik& k, QrIslevleri& i) { k.bul(i.kodla, "QRcode_encodeData").bul(i.birak, "QRcode_free"); });
  return t;
}

}  // namespace

std::optional<Karekod> karekod_yap(std::string_view metin) {
  const auto& qr = qr_islevleri();
  if (!qr) return std::nullopt;
  // The length is passed explicitly, so the text needs no terminating zero. Version 0 lets the
  // library pick the smallest symbol that fits.
  QRcode* q = qr->kodla(static_cast<int>(metin.size()), reinterpret_cast<const unsigned char*>(metin.data()), 0,
                        QR_ECLEVEL_M);
  if (!q) return std::nullopt;
  Karekod k;
  k.n = q->width;
  const std::size_t adet = static_cast<std::size_t>(q->width) * static_cast<std::size_t>(q->width);
  k.moduller.resize(adet);
  // Kodlayıcının her baytının en düşük biti modülün koyu olduğunu söyler.
  for (std::size_t i = 0; i < adet; ++i) k.moduller[i] = q->data[i] & 1u;
  // The modules have been copied by now. A return added between the encoding and this call would
  // leak the symbol.
  qr->birak(q);
  return k;
}

namespace {

constexpr int LOGO = 40;
constexpr int ORNEK = 4;  // piksel başına 4 × 4 örnek: kenarlar yumuşak

// Answer for one sample point; the default value means the point lies outside the shape.
struct Boya {
  RenkRgba renk;
  bool var = false;
};

// Her pikselin örneklerini `sekil`den toplar (örnek başına renk ya da boş).
template <class Sekil>
RgbaResim ornekle(Sekil sekil) {
  RgbaResim r{LOGO, LOGO, std::vector<std::uint8_t>(LOGO * LOGO * 4, 0)};
  for (int y = 0; y < LOGO; ++y) {
    for (int x = 0; x < LOGO; ++x) {
      float t[4] = {0, 0, 0, 0};
      int dolu = 0;
      for (int sy = 0; sy < ORNEK; ++sy) {
        for (int sx = 0; sx < ORNEK; ++sx) {
          // Samples sit at the centres of a 4 × 4 grid, at offsets 0.125, 0.375, 0.625 and 0.875
          // within the pixel.
          const float px = static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / ORNEK;
          const float py = static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / ORNEK;
          const Boya b = sekil(px, py);
          if (!b.var) continue;
          ++dolu;
          t[0] += b.renk.r;
          t[1] += b.renk.g;
          t[2] += b.renk.b;
        }
      }
      // Pixels without a hit stay transparent black, and the division below never sees zero.
      if (dolu == 0) continue;
      const std::size_t i = (static_cast<std::size_t>(y) * LOGO + static_cast<std::size_t>(x)) * 4;
      // Colour is averaged over the covered samples alone and coverage goes into alpha, so edges
      // fade without darkening: 8 of 16 samples give 127.5, rounded to 128.
      for (int c = 0; c < 3; ++c) r.rgba[i + c] = static_cast<std::uint8_t>(std::lround(t[c] / dolu));
      r.rgba[i + 3] = static_cast<std::uint8_t>(std::lround(255.0f * dolu / (ORNEK * ORNEK)));
    }
  }
  return r;
}

// Dört renkli, sağı açık bir halka ve ortasına uzanan yatay çubuk: "G".
Boya g_harfi(float x, float y) {
  constexpr RenkRgba MAVI{66, 133, 244, 255}, YESIL{52, 168, 83, 255}, SARI{251, 188, 5, 255},
      KIRMIZI{234, 67, 53, 255};
  const float dx = x - 20, dy = y - 20;
  const float r = std::sqrt(dx * dx + dy * dy);
  // Çubuk: halkanın sağ yarısında, merkezin hemen altında.
  if (dx >= 0 && dx <= 17 && dy >= -3.2f && dy <= 3.2f && r <= 17) return {MAVI, true};
  // What remains is the ring between radii 10.5 and 17 around (20, 20). The bar was tested earlier
  // because part of it lies in the angles of the gap below.
  if (r < 10.5f || r > 17) return {};
  const float aci = std::atan2(-dy, dx) * 180.0f / std::numbers::pi_v<float>;  // yukarı artı
  if (aci > 0 && aci < 40) return {};                                           // sağ üstteki ağız
  if (aci <= 0 && aci > -45) return {MAVI, true};
  if (aci <= -45 && aci > -135) return {YESIL, true};
  // Yellow spans the point where atan2 jumps from 180 to -180 degrees, hence the "or". Red is what
  // is left, 40 to 160 degrees.
  if (aci <= -135 || aci > 160) return {SARI, true};
  return {KIRMIZI, true};
}

// Sağından ısırılmış bir elma gövdesi ve üstte eğik bir yaprak; beyaz (boyanarak kullanılır).
Boya elma(float x, float y) {
  constexpr RenkRgba BEYAZ{255, 255, 255, 255};
  auto daire = [&](float cx, float cy, float r) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
  // Two overlapping circles form the lobes and a rectangle fills the space between them.
  const bool govde = daire(14.5f, 24, 10.5f) || daire(25.5f, 24, 10.5f) || (x >= 12 && x <= 28 && y >= 16 && y <= 33);
  const bool alt_oyuk = daire(20, 37.5f, 3.2f);
  const bool isirik = daire(34.5f, 20.5f, 5.2f);
  // Yaprak: döndürülmüş elips.
  const float lx = x - 22.5f, ly = y - 8.5f;
  const float c = std::cos(0.8f), s = std::sin(0.8f);
  // Turns the point into the leaf's own axes, where the ellipse has half-axes 6 and 3.
  const float u = lx * c + ly * s, v = -lx * s + ly * c;
  const bool yaprak = (u * u) / (6.0f * 6.0f) + (v * v) / (3.0f * 3.0f) <= 1;
  if (yaprak || (govde && !alt_oyuk && !isirik && y >= 12.5f)) return {BEYAZ, true};
  return {};
}

}  // namespace

RgbaResim saglayici_logosu(std::string_view anahtar) {
  if (anahtar == "apple") return ornekle(elma);
  // Any key other than "apple" gets the "G". The image is computed anew on each call, so callers
  // should keep the result.
  return ornekle(g_harfi);
}

RenkRgba koyulastir(RenkRgba r) {
  // For example 255 becomes 216.75, rounded to 217.
  auto k = [](std::uint8_t c) { return static_cast<std::uint8_t>(std::lround(c * 0.85)); };
  return RenkRgba{k(r.r), k(r.g), k(r.b), k(r.a)};
}

std::vector<HesapSatiri> hesap_satirlari(const std::optional<DefterGorunumu>& g) {
  std::vector<HesapSatiri> r;
  // Without an address book view only the sign-out row remains. hesap_ayarlari relies on this
  // check when it dereferences the view for the labels row.
  if (g && g->kasa_acik) {
    r.push_back(HesapSatiri::Etiketler);
    r.push_back(HesapSatiri::IceAktar);
    if (g->kasa_var && g->kasa_yonetebilir) r.push_back(HesapSatiri::KasaSifresi);
  }
  r.push_back(HesapSatiri::CikisYap);
  return r;
}

std::string etiketler_aciklamasi(std::size_t adet) {
  return fmt::format("Adres defterindeki {} etiketin adı ve rengi.", adet);
}

}  // namespace kestrova::ana
