/*
 * Works out where the program keeps its files, mostly by taking a base folder from an environment
 * variable or from the platform layer and appending a fixed name. Machine-wide paths build on
 * urun_makine_klasoru. Most functions only compute a path; veri_klasoru also creates it, and the
 * two hazirla functions create and check a folder.
 */
#include "kestrova/kayitlar/klasorler.hpp"

#include "kestrova/kayitlar/klasorler_platform.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova {

std::filesystem::path sistem_profili_klasoru() { return urun_makine_klasoru() / "sistem"; }

std::filesystem::path veri_klasoru_yolu() {
  if (auto d = ortam_metni("LOCALAPPDATA")) return std::filesystem::path(*d) / URUN_KLASORU;
  return platform::kullanici_veri_koku() / URUN_KLASORU;
}

std::filesystem::path yapilandirma_klasoru_yolu() {
  const auto kok = platform::kullanici_yapilandirma_koku();
  // An empty root stays empty; appending the product name would give a relative path under the
  // working directory.
  return kok.empty() ? kok : kok / URUN_KLASORU;
}

std::filesystem::path veri_klasoru() {
  const auto yol = veri_klasoru_yolu();
  // An existing folder keeps its mode; only ozel_klasor_hazirla corrects it.
  platform::klasor_yarat(yol, 0700);
  return yol;
}

std::filesystem::path urun_makine_klasoru() {
  // Boş değer göreli bir yol vermez: makine kökü kullanılır.
  if (auto d = ortam_metni("ProgramData"); d && !d->empty()) return std::filesystem::path(*d) / URUN_KLASORU;
  return platform::makine_koku() / URUN_KLASORU;
}

std::filesystem::path ortak_klasor() {
  if (auto d = ortam_metni("KESTROVA_ORTAK")) return std::filesystem::path(*d);
  return urun_makine_klasoru();
}

std::filesystem::path hizmet_veri_klasoru() { return urun_makine_klasoru() / "hizmet"; }

std::filesystem::path gecici_klasor() { return platform::kullanici_gecici_klasoru(); }

std::filesystem::path genel_klasor() {
  if (auto d = ortam_metni("PUBLIC"); d && !d->empty()) return std::filesystem::path(*d) / URUN_KLASORU;
  return platform::genel_kok() / URUN_KLASORU;
}

std::filesystem::path indirilenler_klasoru() {
  if (auto d = ortam_metni("USERPROFILE")) return std::filesystem::path(*d) / "Downloads" / URUN_KLASORU;
  // The platform root is already the downloads folder, so "Downloads" is not added here.
  return platform::indirilenler_koku() / URUN_KLASORU;
}

Bos ozel_klasor_hazirla(const std::filesystem::path& klasor) { return platform::denetli_klasor_hazirla(klasor, 0700); }

Bos paylasilan_klasor_hazirla(const std::filesystem::path& klasor) {
  return platform::denetli_klasor_hazirla(klasor, 0755);
}

}  // namespace kestrova
