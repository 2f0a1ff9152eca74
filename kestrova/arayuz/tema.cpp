/*
 * Turns the theme choice into colours and sizes. The choice is read from and written to
 * `tema.txt`, `koyu_mu` resolves it to dark or light, asking the installed system provider only
 * for `Sistem`, and the result selects a palette row and label colours. `gorunum_degerleri` then
 * derives the component colours from that palette. The provider is the only changing state here
 * and is guarded by a mutex.
 */
#include "kestrova/arayuz/tema.hpp"

#include <cmath>
#include <mutex>

#include "kestrova/arayuz/arayuz_ic.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova {

namespace {

// Values are matched to the fields of `Palet` by position: 23 colours, then the dark flag. A field
// added or moved there must be changed in both rows and in `operator[]`.
constexpr Palet ACIK{
    onaltilik(0xFFFFFF), onaltilik(0xFFFFFF), onaltilik(0xF6F7FA), onaltilik(0xEEF0F4), onaltilik(0xE4E7EE),
    onaltilik(0xEEF0F4), onaltilik(0x0F1424), onaltilik(0x3F4656), onaltilik(0x6B7285), onaltilik(0x2F54EB),
    onaltilik(0xEEF2FF), onaltilik(0x16A34A), onaltilik(0xC3C8D2), onaltilik(0xC9281C), onaltilik(0xD97706),
    onaltilik(0xFFFFFF), onaltilik(0xFFF3BF), onaltilik(0xF3F4F7), onaltilik(0x2F54EB), onaltilik(0x0F1A45),
    onaltilik(0x2A3A7A), onaltilik(0xA9B3D6), onaltilik(0x15803D), false};

constexpr Palet KOYU{
    onaltilik(0x0B1020), onaltilik(0x141B2D), onaltilik(0x1A2238), onaltilik(0x1C2541), onaltilik(0x242D45),
    onaltilik(0x1A2136), onaltilik(0xF1F3F9), onaltilik(0xC3CAD9), onaltilik(0x8F98AE), onaltilik(0x5B74FF),
    onaltilik(0x18213D), onaltilik(0x3DDC97), onaltilik(0x4B5570), onaltilik(0xFF6B5E), onaltilik(0xF5B748),
    onaltilik(0x121828), onaltilik(0x4A3F12), onaltilik(0x0E1426), onaltilik(0x9DB0FF), onaltilik(0x16224D),
    onaltilik(0x2C3A6B), onaltilik(0xA9B3D6), onaltilik(0x3DDC97), true};

// Etiket renkleri: [renk][0 açık, 1 koyu] → yazı, zemin.
constexpr std::uint32_t ETIKET[6][2][2] = {
    {{0x1F4FD1, 0xE5ECFF}, {0xA9BDFF, 0x1C2445}},  // Mavi
    {{0x0B7A50, 0xE1F5EC}, {0x6EE7B0, 0x10291E}},  // Yesil
    {{0x8A5A00, 0xFCF0D2}, {0xF5C46A, 0x2E2410}},  // Sari
    {{0xB42318, 0xFDE7E5}, {0xFF9A90, 0x33191A}},  // Kirmizi
    {{0x6B3FC9, 0xEFE8FD}, {0xC7B2FF, 0x261C40}},  // Mor
    {{0x475467, 0xEEF0F4}, {0xB4BBCA, 0x1B2029}},  // Gri
};

// These arrays have static storage, so the spans returned by `yazi_boylari` stay valid for the
// whole run.
constexpr float ORANTILI_BOYLAR[] = {11.5f, 12, 12.5f, 13, 13.5f, 14, 14.5f, 16, 17, 20};
constexpr float KALIN_BOYLAR[] = {11.5f, 12.5f, 14, 14.5f, 15, 16, 16.5f, 17, 20, 38};
constexpr float ESARALIKLI_BOYLAR[] = {13, 22, 32};

std::mutex saglayici_kilidi;
// The local static is built on first use, so a provider can be installed even during the start-up
// of other static objects.
SistemTemasiSaglayicisi& saglayici() {
  static SistemTemasiSaglayicisi s;
  return s;
}

}  // namespace

// Example: opaque `vurgu` with red 47 and k = 0.6 has alpha 153. Red premultiplied is 28.2,
// rounded to 28, and 28 * 255 / 153 = 46.67 goes back to `renk_kanali`. The rounding in between
// can shift a channel slightly.
RenkRgba carp(RenkRgba r, float k) {
  // Önçarpımlı kanallar: c · a/255 · k; düz renge geri çevrilir.
  const float a = r.a * k;
  const std::uint8_t ya = renk_kanali(a);
  // A fully transparent result has no colour to recover, and `geri` would divide by zero.
  if (ya == 0) return RenkRgba{0, 0, 0, 0};
  auto geri = [&](std::uint8_t c) { return renk_kanali(std::round(c * r.a / 255.0f * k) * 255.0f / ya); };
  return RenkRgba{geri(r.r), geri(r.g), geri(r.b), ya};
}

std::string_view tema_metni(TemaTercihi t) {
  switch (t) {
    case TemaTercihi::Koyu: return "koyu";
    case TemaTercihi::Acik: return "acik";
    // `Sistem` leaves the switch and shares the final return with any value outside the enum.
    case TemaTercihi::Sistem: break;
  }
  return "sistem";
}

TemaTercihi tema_coz(std::string_view metin) {
  const std::string_view k = bosluk_kirp(metin);
  if (k == "acik") return TemaTercihi::Acik;
  if (k == "koyu") return TemaTercihi::Koyu;
  return TemaTercihi::Sistem;
}

std::filesystem::path tema_yolu() { return veri_klasoru() / "tema.txt"; }

TemaTercihi temayi_oku() {
  // Reads with a limit of 4096; a failed read becomes empty text, which `tema_coz` takes as
  // `Sistem`.
  auto m = metin_dosyasi_oku(tema_yolu(), 4096);
  return tema_coz(m ? std::string_view(*m) : std::string_view());
}

void temayi_yaz(TemaTercihi t) { (void)dosya_atomik_yaz(tema_yolu(), tema_metni(t)); }

void sistem_temasi_saglayicisini_kur(SistemTemasiSaglayicisi s) {
  std::lock_guard k(saglayici_kilidi);
  saglayici() = std::move(s);
}

// The provider runs while the lock is held, so it must not call this function or install another
// provider, and it should return quickly.
bool sistem_koyu_mu() {
  std::lock_guard k(saglayici_kilidi);
  return saglayici() ? saglayici()() : false;
}

bool koyu_mu(TemaTercihi t) {
  switch (t) {
    case TemaTercihi::Koyu: return true;
    case TemaTercihi::Acik: return false;
    case TemaTercihi::Sistem: break;
  }
  return sistem_koyu_mu();
}

// The list follows the declaration order of the fields. The reference points into this palette and
// must not outlive it.
const RenkRgba& Palet::operator[](std::size_t i) const {
  const RenkRgba* renkler[] = {&zemin,        &yuzey,      &yuzey_ust,   &yuzey_ic,     &kenar,         &cizgi,
                           &yazi,         &yazi_ikincil, &yazi_soluk, &vurgu,       &vurgu_zemin,   &basari,
                           &pasif,        &tehlike,    &uyari,       &giris_zemin,  &uyari_zemin,   &zemin_ikincil,
                           &vurgu_yazi,   &lacivert,   &lacivert_acik, &lacivert_yazi, &basari_koyu};
  // Indexes past the end give the last colour: 23 and 40 both return `basari_koyu`.
  return *renkler[i < 23 ? i : 22];
}

Palet palet_yap(bool koyu) { return koyu ? KOYU : ACIK; }

EtiketRenkleri etiket_renkleri(Renk r, bool koyu) {
  // The remainder keeps a value outside the six colours within the table; 7 would use row 1.
  const auto& s = ETIKET[static_cast<std::size_t>(r) % 6][koyu ? 1 : 0];
  return {onaltilik(s[0]), onaltilik(s[1])};
}

GorunumDegerleri gorunum_degerleri(const Palet& p) {
  // Sizes, spacing and corner radius keep the defaults from the struct, so they are the same in
  // both themes; only colours are filled in here.
  GorunumDegerleri g;
  g.yazi = p.yazi;
  g.durgun_kenar = p.kenar;
  g.etkin_olmayan_zemin = p.yuzey;
  g.etkin_olmayan_kenar = p.kenar;
  g.ustunde_zemin = p.yuzey_ust;
  g.ustunde_kenar = carp(p.vurgu, 0.6f);
  g.basili_zemin = p.vurgu_zemin;
  g.pencere_kenari = p.kenar;
  g.golge = RenkRgba{0, 0, 0, static_cast<std::uint8_t>(p.koyu ? 140 : 40)};
  // For an opaque accent this gives an alpha of about 89, so what lies under the selection still
  // shows through.
  g.secim_zemin = carp(p.vurgu, 0.35f);
  g.secim_kenar = p.vurgu;
  g.baglanti = p.vurgu;
  g.giris_zemin = p.giris_zemin;
  g.pencere_dolgu = p.yuzey;
  g.panel_dolgu = p.zemin;
  return g;
}

std::span<const float> yazi_boylari(YaziAilesi aile) {
  switch (aile) {
    case YaziAilesi::Orantili: return ORANTILI_BOYLAR;
    case YaziAilesi::Kalin: return KALIN_BOYLAR;
    case YaziAilesi::EsAralikli: break;
  }
  return ESARALIKLI_BOYLAR;
}

}  // namespace kestrova
