/*
 * Leaves and clears the marks of an installation: the firewall rule, the menu entry with its icon,
 * and the uninstall record. The rule is replaced by removing rules of the same name and then
 * adding one, so repeated installations do not pile up. Writing and removal both take their paths
 * from kisayol_yollari, which keeps them pointed at the same files.
 */
#include "kestrova/hizmet/kurulum_izleri.hpp"

#include <system_error>

#include <fmt/core.h>

#include "kestrova/hizmet/yetki.hpp"
#include "kestrova/kayitlar/kayit_defteri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "kestrova/kayitlar/surum.hpp"

namespace kestrova {

namespace {

constexpr std::string_view KURAL_ACIKLAMASI = "Kestrova uzaktan destek (gelen bağlantı)";
constexpr std::string_view KISAYOL_ACIKLAMASI = "Kestrova uzaktan destek";
constexpr std::string_view YAPIMCI = "Dalvoren";
constexpr std::string_view YAPIMCI_ADRESI = "https://www.dalvoren.example";

// Whole KiB, rounded down: 2500 bytes give 2, 1000 give 0. An unreadable size also gives 0.
std::uint32_t kib(const std::filesystem::path& program) {
  std::error_code hk;
  const auto boy = std::filesystem::file_size(program, hk);
  if (hk) return 0;
  return static_cast<std::uint32_t>(boy >> 10);
}

}  // namespace

Bos guvenlik_duvari_kuralini_ayarla(GuvenlikDuvari& duvar, const std::optional<std::filesystem::path>& program) {
  // Eski kurulumların kuralları: biri hep denenir, adı bulundukça en çok 7'ye dek.
  for (int kaldirilan = 0; kaldirilan < EN_COK_KURAL_KALDIRMA; ++kaldirilan) {
    // With two old rules, the first round removes one unasked, the second finds and removes the
    // other, and the third finds none and stops. With nine, two remain.
    if (kaldirilan > 0) {
      auto var = duvar.var_mi(KURAL_ADI);
      if (!var || !*var) break;
    }
    if (!duvar.kaldir(KURAL_ADI)) break;
  }
  if (!program) return {};
  GuvenlikDuvariKurali k;
  k.ad = std::string(KURAL_ADI);
  k.aciklama = std::string(KURAL_ACIKLAMASI);
  k.uygulama = program->string();
  return duvar.ekle(k);
}

Bos guvenlik_duvari_kuralini_ayarla(const std::optional<std::filesystem::path>& program) {
  auto duvar = guvenlik_duvarini_ac();
  if (!duvar) return std::move(duvar).hata();
  return guvenlik_duvari_kuralini_ayarla(**duvar, program);
}

std::filesystem::path uygulamalar_klasoru() {
  // An empty variable counts as unset; otherwise the entry would get a relative path.
  if (auto k = ortam_metni("KESTROVA_UYGULAMALAR_KLASORU"); k && !k->empty()) return *k;
  return "/usr/local/share/applications";
}

std::pair<std::filesystem::path, std::filesystem::path> kisayol_yollari() {
  return {uygulamalar_klasoru() / "kestrova.desktop", kurulu_program_yolu().parent_path() / "kestrova.png"};
}

Bos kaldirma_degeri_yaz(const std::string& ad, const std::string& metin) {
  return metin_degeri_yaz(KayitKoku::YerelMakine, KALDIRMA_ANAHTARI, ad, metin);
}

Bos kisayol_ve_kayit_yaz(const std::filesystem::path& program) {
  const auto [girdi, simge_yolu] = kisayol_yollari();
  // Icon first, so the entry is not written when its icon could not be.
  if (auto r = platform::kisayol_simgesini_yaz(simge_yolu); !r) return r;
  if (auto r = platform::kisayol_yaz(girdi, program, simge_yolu, KISAYOL_ACIKLAMASI); !r) return r;
  // Quotes keep a path with spaces as one argument: /opt/a b/k becomes "/opt/a b/k" kaldir.
  const std::string tirnakli = fmt::format("\"{}\"", program.string());
  const std::pair<const char*, std::string> metinler[] = {
      {"DisplayName", "Kestrova"},
      {"DisplayVersion", fmt::format("{} ({})", SURUM_METNI, YAPI_NUMARASI)},
      {"Publisher", std::string(YAPIMCI)},
      {"DisplayIcon", tirnakli + ",0"},
      {"InstallLocation", program.parent_path().string()},
      {"UninstallString", tirnakli + " kaldir"},
      {"URLInfoAbout", std::string(YAPIMCI_ADRESI)},
  };
  for (const auto& [ad, deger] : metinler) {
    // Values already written stay when a later one fails; nothing is rolled back.
    if (auto r = kaldirma_degeri_yaz(ad, deger); !r) return r;
  }
  (void)dword_yaz(KayitKoku::YerelMakine, KALDIRMA_ANAHTARI, "NoModify", 1);
  (void)dword_yaz(KayitKoku::YerelMakine, KALDIRMA_ANAHTARI, "NoRepair", 1);
  (void)dword_yaz(KayitKoku::YerelMakine, KALDIRMA_ANAHTARI, "EstimatedSize", kib(program));
  return {};
}

}  // namespace kestrova
