/*
 * Builds the trust settings by laying the trust file's values over the built-in ones. A file that
 * cannot be read or parsed leaves every default in place, and a single field of the wrong type
 * discards the whole file. Keys are carried as text and become usable only through the separate
 * decoding function.
 */
#include "kestrova/hesap/sunucu_guveni.hpp"

#include <sodium.h>

#include "kestrova/hesap/hesap_ic.hpp"
#include "kestrova/kayitlar/json.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

namespace kestrova {

namespace {

// Dosyanın alanları; bir alanı metin değilse ya da dosya bir nesne değilse yok.
struct GuvenAlanlari {
  std::optional<std::string> kokler, bilet, guncelleme;
};

std::optional<GuvenAlanlari> alanlari_oku(std::string_view metin) {
  auto d = json_deger_oku(metin);
  if (!d || d->tur() != json::Deger::Tur::Nesne) return std::nullopt;
  GuvenAlanlari a;
  auto al = [&](std::string_view anahtar, std::optional<std::string>& hedef) {
    const json::Deger* v = d->bul(anahtar);
    // A missing field is fine and leaves its target empty; only a present non-text value fails.
    if (!v) return true;
    if (!v->metin_mi()) return false;
    hedef = v->metin();
    return true;
  };
  if (!al("kokSertifikalari", a.kokler) || !al("biletAnahtari", a.bilet) ||
      !al("guncellemeAnahtari", a.guncelleme))
    return std::nullopt;
  return a;
}

}  // namespace

SunucuGuveni sunucu_guvenini_oku() {
  SunucuGuveni g;
  auto metin = yonetici_dosyasi_oku(ortak_klasor() / SUNUCU_GUVENI_DOSYASI);
  if (!metin) return g;
  auto a = alanlari_oku(*metin);
  if (!a) return g;
  if (a->kokler) {
    // Kök dosyası da güven dosyasının kuralına uyar: başkasının yazabildiği bir kök, herkesin
    // sunucusuna güven demek olurdu.
    g.kok_sertifikalari = yonetici_dosyasi_oku(*a->kokler);
    // Set only when a path was given, so callers can tell unreadable roots from none being
    // configured.
    g.kokler_okunamadi = !g.kok_sertifikalari;
  }
  if (a->bilet) g.bilet_anahtari = *a->bilet;
  if (a->guncelleme) g.guncelleme_anahtari = *a->guncelleme;
  return g;
}

std::optional<Bayt32> ed25519_anahtari_coz(std::string_view onaltilik) {
  if (onaltilik.size() != 64) return std::nullopt;
  Bayt32 a{};
  for (std::size_t i = 0; i < a.size(); ++i) {
    const int y = onaltilik_hane(onaltilik[2 * i]);
    const int d = onaltilik_hane(onaltilik[2 * i + 1]);
    if (y < 0 || d < 0) return std::nullopt;
    // Two digits make one byte: "2" and "5" give 2 * 16 + 5 = 37.
    a[i] = static_cast<std::uint8_t>(y * 16 + d);
  }
  if (sodium_init() < 0 || crypto_core_ed25519_is_valid_point(a.data()) != 1) return std::nullopt;
  return a;
}

}  // namespace kestrova
