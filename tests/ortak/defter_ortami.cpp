/*
 * Sets up computers registered with the test account server under one firm. Registration loads the
 * identity from the data folder, obtains a token from the server, writes the device record and
 * returns a Defter built from the same values. Which folder is used depends on LOCALAPPDATA at
 * that moment.
 */
#include "tests/ortak/defter_ortami.hpp"

#include <stdexcept>

#include "kestrova/hesap/cihaz_kaydi.hpp"
#include "kestrova/kayitlar/json.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

namespace kestrova::test {

namespace {

// Etkin klasörde kimlik ve firma kaydı.
SinamaBilgisayari kaydol(HesapSunucusu& sunucu, const std::filesystem::path& yerel) {
  auto kimlik = kimlik_yukle(veri_klasoru() / "kimlik.bin");
  if (!kimlik) throw std::runtime_error(kimlik.hata().mesaj);
  const std::string cihaz = cihaz_kimligi(kimlik->acik);
  const std::string jeton = sunucu.cihaz_kaydet(cihaz, std::string(SINAMA_FIRMASI));
  if (!cihaz_kaydini_yaz(CihazKaydi{std::string(SINAMA_FIRMASI), jeton}))
    throw std::runtime_error("cihaz kaydı yazılamadı");
  return SinamaBilgisayari{yerel, kimlik->acik, Defter{cihaz, jeton, std::string(SINAMA_FIRMASI), std::nullopt}};
}

}  // namespace

DefterOrtami::DefterOrtami() { a = kaydol(hesap.sunucu, hesap.dizin / "veri"); }

SinamaBilgisayari DefterOrtami::bilgisayar_ekle(const std::string& ad) {
  const auto yerel = hesap.dizin / ("veri-" + ad);
  // Must be in place before kaydol runs: kaydol finds the folder through veri_klasoru() and only
  // copies yerel into its result.
  OrtamDegiskeni o("LOCALAPPDATA", yerel.string());
  return kaydol(hesap.sunucu, yerel);
}

std::unique_ptr<OrtamDegiskeni> DefterOrtami::etkin(const SinamaBilgisayari& b) const {
  return std::make_unique<OrtamDegiskeni>("LOCALAPPDATA", b.yerel.string());
}

json::Deger istek_govdesi(const HttpIstegi& istek) {
  auto d = json_deger_oku(istek.govde);
  // Unreadable JSON becomes a default value instead of an exception.
  return d ? std::move(*d) : json::Deger();
}

}  // namespace kestrova::test
