/*
 * Keeps vault keys and saved connection passwords in two files under the user's data folder.
 * Passwords are looked up by a normalised form of the target, and a change reads the whole map,
 * edits it, protects it and replaces the file. Key texts and decrypted buffers are overwritten
 * once they have served their purpose.
 */
#include "kestrova/defter/anahtar_deposu.hpp"

#include <sodium.h>

#include <system_error>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/koruma.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova {

std::filesystem::path anahtar_dosyasi_yolu() { return veri_klasoru() / ANAHTARLAR_DOSYASI; }
std::filesystem::path sifre_dosyasi_yolu() { return veri_klasoru() / KAYITLI_SIFRELER_DOSYASI; }

Anahtarlar anahtarlari_yukle(std::string_view firma_id) {
  auto depo = anahtarlar_dosyasi_oku(anahtar_dosyasi_yolu());
  if (!depo || !depo->firma_id || *depo->firma_id != firma_id) return Anahtarlar{};
  return std::move(*depo);
}

Bos anahtarlari_kaydet(std::string_view firma_id, Anahtarlar depo) {
  depo.firma_id = std::string(firma_id);
  return anahtarlar_dosyasi_yaz(anahtar_dosyasi_yolu(), depo);
}

// The error_code overload reports filesystem errors in hk instead of throwing, and hk is then
// dropped.
void anahtar_dosyasini_sil() {
  std::error_code hk;
  std::filesystem::remove(anahtar_dosyasi_yolu(), hk);
}

std::optional<KasaAnahtari> anahtar_metninden(std::string_view metin) {
  auto b = base64_oku(metin);
  if (!b) return std::nullopt;
  std::optional<KasaAnahtari> anahtar;
  if (b->size() == KASA_ANAHTARI_BOYU)
    anahtar.emplace(std::span<const std::uint8_t, KASA_ANAHTARI_BOYU>(b->data(), KASA_ANAHTARI_BOYU));
  // Reached for a wrong length too, so the decoded bytes are wiped whether or not a key was built
  // from them.
  sodium_memzero(b->data(), b->size());
  return anahtar;
}

// Overwrites the characters in place but keeps the entries and their lengths, so the store must
// not be used or saved afterwards.
void anahtar_metinlerini_sil(Anahtarlar& depo) {
  auto sil = [](std::string& s) {
    if (!s.empty()) sodium_memzero(s.data(), s.size());
  };
  if (depo.firma) sil(depo.firma->second);
  for (auto& [id, anahtar] : depo.gruplar) sil(anahtar.second);
}

std::string sifre_anahtari(std::string_view hedef) {
  // Every spelling that numara_coz reads as the same number ends up at one key, because the number
  // is written back as plain decimal.
  if (auto n = numara_coz(hedef)) return std::to_string(*n);
  return kucult(unicode_bosluk_kirp(hedef));
}

MetinHaritasi kayitli_sifreleri_yukle() {
  auto kap = dosya_oku(sifre_dosyasi_yolu());
  if (!kap) return {};
  auto duz = korumayi_coz(*kap);
  if (!duz) return {};
  auto harita = metin_haritasi_json_oku(std::string_view(reinterpret_cast<const char*>(duz->data()), duz->size()));
  // Has to wait until parsing is done, since the parser reads through a view into this buffer. It
  // also runs when parsing failed.
  sodium_memzero(duz->data(), duz->size());
  return harita ? std::move(*harita) : MetinHaritasi{};
}

std::optional<std::string> kayitli_sifre_al(std::string_view hedef) {
  const MetinHaritasi harita = kayitli_sifreleri_yukle();
  auto it = harita.find(sifre_anahtari(hedef));
  if (it == harita.end()) return std::nullopt;
  return it->second;
}

Bos kayitli_sifre_yaz(std::string_view hedef, const std::optional<std::string>& sifre) {
  MetinHaritasi harita = kayitli_sifreleri_yukle();
  std::string anahtar = sifre_anahtari(hedef);
  if (sifre)
    harita.insert_or_assign(std::move(anahtar), *sifre);
  else
    harita.erase(anahtar);
  std::string duz = json_harita_yaz(harita);
  auto kap = koru(bayt_gorunumu(duz));
  // Wiped before kap is checked, so the error return does not leave the plain text behind either.
  if (!duz.empty()) sodium_memzero(duz.data(), duz.size());
  if (!kap) return std::move(kap).hata();
  // The file is replaced only once protection has succeeded; an earlier error leaves it untouched.
  return dosya_atomik_yaz(sifre_dosyasi_yolu(), std::span<const std::uint8_t>(*kap), 0600);
}

}  // namespace kestrova
