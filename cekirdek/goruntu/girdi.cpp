/*
 * Turns viewer input events into short lists of injection records and pauses, then plays them
 * through a platform executor. The building half is free functions that send nothing themselves
 * and ask the keyboard layout which key writes a character. The applying half keeps two maps
 * between events: the modifiers the viewer holds, and the keys whose press was translated because
 * the host layout differs from the reported one. A key event tries that translation first and
 * reaches the builder only if it was not consumed.
 */
#include "cekirdek/goruntu/girdi.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "cekirdek/goruntu/masaustu.hpp"

namespace kestrova {

using namespace std::chrono_literals;

std::pair<std::int32_t, std::int32_t> isaretci_konumu(std::uint16_t x, std::uint16_t y,
                                                      const EkranBilgisi& s,
                                                      const SanalMasaustu& v) {
  const std::uint64_t sw = std::max<std::uint32_t>(s.genislik, 1) - 1;
  const std::uint64_t sh = std::max<std::uint32_t>(s.yukseklik, 1) - 1;
  // Scales to a pixel on the target screen, then shifts it to be relative to the virtual desktop's
  // corner. With a 1920 wide screen at s.x = 1920 on a 3840 wide desktop starting at 0, x = 65535
  // gives 1919 + 1920 = 3839, which the return below maps back to 65535.
  const std::int64_t px = static_cast<std::int64_t>(x * sw / 65535) + s.x - v.sol;
  const std::int64_t py = static_cast<std::int64_t>(y * sh / 65535) + s.y - v.ust;
  // The floor of 2 keeps the divisor at least 1 even for an empty desktop rectangle; adding half
  // the divisor below rounds to nearest for positions inside the desktop.
  const std::int64_t gx = std::max<std::int64_t>(v.genislik, 2) - 1;
  const std::int64_t gy = std::max<std::int64_t>(v.yukseklik, 2) - 1;
  return {static_cast<std::int32_t>((px * 65535 + gx / 2) / gx),
          static_cast<std::int32_t>((py * 65535 + gy / 2) / gy)};
}

std::vector<char16_t> utf16_birimleri(char32_t c) {
  if (c < 0x10000) return {static_cast<char16_t>(c)};
  // Surrogate pair: U+1F600 gives 0xD83D and 0xDE00. The low half can mask c directly because
  // subtracting 0x10000 leaves the low ten bits unchanged.
  return {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
          static_cast<char16_t>(0xDC00 + (c & 0x3FF))};
}

bool caps_etkiler_mi(char32_t c) {
  if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) return true;
  // Outside ASCII no cased letter comes before U+00AA, and the upper bound keeps the value a valid
  // code point for ICU.
  if (c < 0xAA || c > 0x10FFFF) return false;
  const auto u = static_cast<UChar32>(c);
  return u_isUAlphabetic(u) && (u_isUUppercase(u) || u_isULowercase(u));
}

namespace {

KlavyeKaydi tus(std::uint16_t vk, std::uint16_t tarama, std::uint32_t bayrak) {
  return KlavyeKaydi{vk, tarama, bayrak};
}

// Bir gönderim ekler (GCC 12'nin başlatıcı listelerinde yanlış "başlatılmamış" uyarısından
// kaçınmak için kayıtlar tek tek eklenir).
void gonder(std::vector<GirdiAdimi>& a, std::initializer_list<GirdiKaydi> kayitlar) {
  Gonderim g;
  g.kayitlar.reserve(kayitlar.size());
  for (const auto& k : kayitlar) g.kayitlar.push_back(k);
  a.emplace_back(std::move(g));
}
void bekle(std::vector<GirdiAdimi>& a, std::chrono::milliseconds m) { a.emplace_back(Bekleme{m}); }

std::vector<GirdiAdimi> unicode_adimlari(const std::vector<char16_t>& birimler) {
  // All units go down before any goes up, within one send, so the two halves of a surrogate pair
  // stay adjacent.
  Gonderim g;
  for (char16_t b : birimler) g.kayitlar.push_back(tus(0, b, TUS_UNICODE));
  for (char16_t b : birimler) g.kayitlar.push_back(tus(0, b, TUS_UNICODE | TUS_BIRAK));
  std::vector<GirdiAdimi> a;
  a.emplace_back(std::move(g));
  bekle(a, 12ms);
  return a;
}

}  // namespace

std::vector<GirdiAdimi> karakter_adimlari(char32_t c, KlavyeDuzeni& d) {
  const auto birimler = utf16_birimleri(c);
  if (birimler.size() != 1) return unicode_adimlari(birimler);
  const auto vurus = d.tus_bul(birimler[0]);
  if (!vurus) return unicode_adimlari(birimler);
  const std::uint8_t vk = vurus->vk;
  const std::uint8_t deg = vurus->degistiriciler;
  // A dead key would only wait for the next letter instead of writing this character, so the
  // character is sent as Unicode.
  if (d.olu_tus_mu(vk, deg)) return unicode_adimlari(birimler);

  bool shift = (deg & DEGISTIRICI_SHIFT) != 0;
  // Caps Lock already inverts letter case, so Shift is inverted to cancel it: for 'A' with Caps
  // Lock on, Shift is dropped. Layouts that counted the locks themselves are left alone, otherwise
  // the correction would apply twice.
  if (!vurus->kilitler_dahil && d.caps_lock_acik() && caps_etkiler_mi(c)) shift = !shift;
  // AltGr: kendi adıyla ya da Windows'un yazışıyla Ctrl ile Alt birlikte. Ctrl ya da Alt tek başına
  // basılmaz.
  const bool altgr = (deg & DEGISTIRICI_ALTGR) || ((deg & DEGISTIRICI_CTRL) && (deg & DEGISTIRICI_ALT));
  const std::uint16_t t = d.tarama_kodu(vk);

  std::vector<GirdiAdimi> a;
  const bool degistirici = altgr || shift;
  // Sent even when neither modifier is needed, because the record demands exactly this level and
  // other held modifiers could otherwise alter the character. The matching record with geri_al at
  // the end restores the earlier state.
  gonder(a, {DuzeyKaydi{shift, altgr, false}});
  if (degistirici) bekle(a, 2ms);
  gonder(a, {tus(vk, t, 0), tus(vk, t, TUS_BIRAK)});
  if (degistirici) bekle(a, 2ms);
  gonder(a, {DuzeyKaydi{false, false, true}});
  bekle(a, 4ms);
  return a;
}

std::vector<GirdiAdimi> girdi_adimlari(const GirdiOlayi& olay, const std::optional<EkranBilgisi>& ekran,
                                       const SanalMasaustu& masaustu, KlavyeDuzeni& duzen) {
  struct Ziyaretci {
    const std::optional<EkranBilgisi>& ekran;
    const SanalMasaustu& masaustu;
    KlavyeDuzeni& duzen;

    std::vector<GirdiAdimi> operator()(const GirdiOlayi::FareKonum& k) const {
      std::int32_t dx = k.x, dy = k.y;
      // Without a target screen the raw 0 to 65535 values pass through and span the whole virtual
      // desktop.
      if (ekran) std::tie(dx, dy) = isaretci_konumu(k.x, k.y, *ekran, masaustu);
      std::vector<GirdiAdimi> a;
      gonder(a, {FareKaydi{dx, dy, 0, FARE_HAREKET | FARE_SANAL_MASAUSTU | FARE_MUTLAK}});
      return a;
    }
    std::vector<GirdiAdimi> operator()(const GirdiOlayi::FareTus& t) const {
      std::uint32_t b;
      if (t.tus == 0) {
        b = t.basili ? FARE_SOL_BAS : FARE_SOL_BIRAK;
      } else if (t.tus == 1) {
        b = t.basili ? FARE_SAG_BAS : FARE_SAG_BIRAK;
      } else {
        // Every button number other than 0 and 1 ends up here.
        b = t.basili ? FARE_ORTA_BAS : FARE_ORTA_BIRAK;
      }
      std::vector<GirdiAdimi> a;
      gonder(a, {FareKaydi{0, 0, 0, b}});
      return a;
    }
    std::vector<GirdiAdimi> operator()(const GirdiOlayi::Teker& t) const {
      std::vector<GirdiAdimi> a;
      if (t.dy != 0) gonder(a, {FareKaydi{0, 0, t.dy, FARE_TEKER}});
      if (t.dx != 0) gonder(a, {FareKaydi{0, 0, t.dx, FARE_YATAY_TEKER}});
      return a;
    }
    std::vector<GirdiAdimi> operator()(const GirdiOlayi::Tus& t) const {
      std::uint32_t b = TUS_TARAMA_KODU;
      if (t.genis) b |= TUS_GENIS;
      if (!t.basili) b |= TUS_BIRAK;
      std::vector<GirdiAdimi> a;
      gonder(a, {KlavyeKaydi{0, t.scancode, b}});
      return a;
    }
    std::vector<GirdiAdimi> operator()(const GirdiOlayi::Karakter& k) const {
      // Geçerli bir Unicode skaler değeri olmayanlar (vekiller, 0x10FFFF üstü) yazılmaz.
      if ((k.karakter >= 0xD800 && k.karakter <= 0xDFFF) || k.karakter > 0x10FFFF) return {};
      return karakter_adimlari(k.karakter, duzen);
    }
  };
  return std::visit(Ziyaretci{ekran, masaustu, duzen}, olay.deger);
}

std::string klavye_duzeni_kodu(std::uint32_t d) {
  // The Turkish layouts share the low word 0x041F, so the full value must be compared; for US
  // English the low word is enough. Other values become hex, such as 0x407 to "00000407".
  if (d == 0x0001041Fu || d == 0xF03A041Fu) return "tr-f";
  if (d == 0x041F041Fu) return "tr-q";
  if ((d & 0xFFFF) == 0x0409) return "en-us";
  return fmt::format("{:08x}", d);
}

AdimliGirdiUygulayici::AdimliGirdiUygulayici(std::unique_ptr<GirdiYurutucu> yurutucu, Uyuyucu uyu)
    : yurutucu_(std::move(yurutucu)), uyu_(std::move(uyu)) {
  if (!uyu_) uyu_ = [](std::chrono::milliseconds s) { std::this_thread::sleep_for(s); };
}

void AdimliGirdiUygulayici::olay_uygula(const GirdiOlayi& olay) {
  girdi_masaustune_gec();
  if (const auto* t = std::get_if<GirdiOlayi::Tus>(&olay.deger); t && tus_cevir(*t)) return;
  // Sanal masaüstünün ölçüsü (pencere sistemine bir soru) yalnız işaretçi konumunda gerekir.
  const SanalMasaustu masaustu =
      std::holds_alternative<GirdiOlayi::FareKonum>(olay.deger) ? yurutucu_->sanal_masaustu() : SanalMasaustu{};
  adimlari_uygula(girdi_adimlari(olay, hedef_ekran_, masaustu, yurutucu_->klavye_duzeni()));
}

void AdimliGirdiUygulayici::adimlari_uygula(const std::vector<GirdiAdimi>& adimlar) {
  for (const auto& a : adimlar) {
    if (const auto* g = std::get_if<Gonderim>(&a)) {
      yurutucu_->gonder(*g);
    } else {
      uyu_(std::get<Bekleme>(a).sure);
    }
  }
}

namespace {

// Değiştiricilerin tarama kodları (genişletilmiş bayrağıyla).
constexpr std::uint32_t anahtar(std::uint16_t tarama, bool genis) { return tarama | (genis ? 0x10000u : 0u); }
// Bit 16 separates keys that share a scan code: left Ctrl is 0x0001D and right Ctrl 0x1001D.
constexpr std::uint32_t SOL_SHIFT = anahtar(0x2A, false), SAG_SHIFT = anahtar(0x36, false);
constexpr std::uint32_t SOL_CTRL = anahtar(0x1D, false), SAG_CTRL = anahtar(0x1D, true);
constexpr std::uint32_t SOL_ALT = anahtar(0x38, false), SAG_ALT = anahtar(0x38, true);
constexpr std::uint32_t SOL_WIN = anahtar(0x5B, true), SAG_WIN = anahtar(0x5C, true);

bool degistirici_mi(std::uint32_t a) {
  return a == SOL_SHIFT || a == SAG_SHIFT || a == SOL_CTRL || a == SAG_CTRL || a == SOL_ALT || a == SAG_ALT ||
         a == SOL_WIN || a == SAG_WIN;
}

GirdiKaydi tarama_kaydi(std::uint32_t a, bool basili) {
  std::uint32_t b = TUS_TARAMA_KODU;
  if (a & 0x10000u) b |= TUS_GENIS;
  if (!basili) b |= TUS_BIRAK;
  return KlavyeKaydi{0, static_cast<std::uint16_t>(a & 0xFFFF), b};
}

}  // namespace

// Returning true means the event was fully handled here; false lets olay_uygula send it unchanged.
// Modifiers are recorded but still return false, since the host must see them pressed too.
bool AdimliGirdiUygulayici::tus_cevir(const GirdiOlayi::Tus& t) {
  const std::uint32_t a = anahtar(t.scancode, t.genis);
  if (degistirici_mi(a)) {
    if (t.basili) {
      degistiriciler_[a] = true;
    } else {
      degistiriciler_.erase(a);
    }
    return false;
  }
  if (!t.basili) {
    // A release follows what its press did, not the current layout or modifiers, so a key pressed
    // as another key is released as that same key even if Ctrl went up first.
    const auto c = cevrilen_.find(a);
    if (c == cevrilen_.end()) return false;
    const auto vk = c->second;
    cevrilen_.erase(c);
    // An empty value marks a press that was typed as a character; nothing is held down, so the
    // release is just swallowed.
    if (vk) {
      Gonderim g;
      g.kayitlar.push_back(KlavyeKaydi{*vk, yurutucu_->klavye_duzeni().tarama_kodu(*vk), TUS_BIRAK});
      yurutucu_->gonder(g);
    }
    return true;
  }
  const auto basili = [&](std::uint32_t d) { return degistiriciler_.count(d) != 0; };
  const bool shift = basili(SOL_SHIFT) || basili(SAG_SHIFT);
  const bool sol_ctrl = basili(SOL_CTRL), ctrl = sol_ctrl || basili(SAG_CTRL);
  const bool sol_alt = basili(SOL_ALT), sag_alt = basili(SAG_ALT);
  const bool win = basili(SOL_WIN) || basili(SAG_WIN);
  // Windows'un AltGr'si sol Ctrl + sağ Alt olarak gelir.
  const bool altgr = sag_alt && (!ctrl || (sol_ctrl && !basili(SAG_CTRL)));
  // Right Alt, alone or with left Ctrl, selects a character level. Right Ctrl with right Alt does
  // not count as AltGr, so it is a shortcut, as is anything with left Alt or a Windows key.
  const bool kisayol = win || sol_alt || (ctrl && !altgr);
  KlavyeDuzeni& d = yurutucu_->klavye_duzeni();
  if (kisayol) {
    // Kısayol harfi konumuyla değil simgesiyle anlaşılır (Ctrl+C hangi tuştaysa).
    const auto vk = d.bildirilen_tus(t.scancode, t.genis);
    if (!vk) return false;
    Gonderim g;
    g.kayitlar.push_back(KlavyeKaydi{*vk, d.tarama_kodu(*vk), 0});
    yurutucu_->gonder(g);
    cevrilen_[a] = *vk;
    return true;
  }
  const auto c = d.bildirilen_karakter(t.scancode, t.genis, shift, altgr);
  if (!c) return false;
  // Karakter, görüntüleyicinin basılı tuttuğu Shift ve AltGr olmadan yazılır (gerekeni kendisi
  // basar); sonra onlar yeniden basılır.
  std::vector<std::uint32_t> birakilan;
  // Past the shortcut check only Shift, left Ctrl and right Alt can be in the map. The list is
  // copied so the same keys are pressed again after typing.
  for (const auto& [k, _] : degistiriciler_) birakilan.push_back(k);
  if (!birakilan.empty()) {
    Gonderim g;
    for (auto k : birakilan) g.kayitlar.push_back(tarama_kaydi(k, false));
    yurutucu_->gonder(g);
  }
  adimlari_uygula(karakter_adimlari(*c, d));
  if (!birakilan.empty()) {
    Gonderim g;
    for (auto k : birakilan) g.kayitlar.push_back(tarama_kaydi(k, true));
    yurutucu_->gonder(g);
  }
  // Recorded so that the coming release is not sent for a key the host never saw pressed.
  cevrilen_[a] = std::nullopt;
  return true;
}

bool AdimliGirdiUygulayici::sas_gonder() { return sas_iste(); }

void AdimliGirdiUygulayici::hepsini_birak() {
  // With both maps empty, a late release finds no translation and takes the ordinary path, and the
  // next session inherits no modifiers.
  degistiriciler_.clear();
  cevrilen_.clear();
  yurutucu_->hepsini_birak();
}

Sonuc<std::unique_ptr<GirdiUygulayici>> girdi_uygulayici_kur() {
  auto y = girdi_yurutucusu_kur();
  if (!y) return std::move(y).hata();
  return std::unique_ptr<GirdiUygulayici>(std::make_unique<AdimliGirdiUygulayici>(std::move(*y)));
}

}  // namespace kestrova
