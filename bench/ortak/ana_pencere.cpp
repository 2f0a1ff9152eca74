/*
 * Starts the program's main window for a measurement, with its folders and environment kept inside
 * a directory belonging to that run. The environment list is built first, the caller's additions
 * follow, and the program is launched with the result. Control returns once the window appears on
 * the given display or the wait runs out.
 */
#include "bench/ortak/ana_pencere.hpp"

#include <unistd.h>

#include <filesystem>
#include <optional>

#include <fmt/core.h>

#include "tests/ortak/pencere_yoneticisi.hpp"

namespace kestrova::olcum {

std::vector<std::string> ana_pencere_ortami(const std::filesystem::path& k, const std::string& ekran,
                                            const std::string& ornek) {
  for (const char* alt : {"ev", "yerel", "makine", "ortak", "genel", "calisma", "tmp", "boru", "pf"}) {
    std::filesystem::create_directories(k / alt);
    // Owner-only permissions are set explicitly, so the umask has no say; XDG_RUNTIME_DIR in
    // particular is required to be 0700.
    std::filesystem::permissions(k / alt, std::filesystem::perms::owner_all);
  }
  return {
      "DISPLAY=" + ekran,
      "HOME=" + (k / "ev").string(),
      "LOCALAPPDATA=" + (k / "yerel").string(),
      "ProgramData=" + (k / "makine").string(),
      "ProgramFiles=" + (k / "pf").string(),
      "KESTROVA_ORTAK=" + (k / "ortak").string(),
      "PUBLIC=" + (k / "genel").string(),
      "XDG_RUNTIME_DIR=" + (k / "calisma").string(),
      "TMPDIR=" + (k / "tmp").string(),
      "KESTROVA_BORU_KLASORU=" + (k / "boru").string(),
      fmt::format("KESTROVA_OLAY_ONEKI=olcum-{}-", ::getpid()),
      "KESTROVA_YEREL_YOK=1",
      "KESTROVA_SUNUCU",
      "XDG_CONFIG_HOME",
      "XDG_DATA_HOME",
      "SUDO_UID",
      "PKEXEC_UID",
      ornek.empty() ? std::string("KESTROVA_ORNEK") : "KESTROVA_ORNEK=" + ornek,
  };
}

bool ana_pencereyi_ac(AnaPencere& a, Display* d, const std::string& ekran, const std::vector<std::string>& argumanlar,
                      const std::vector<std::string>& ek_ortam, const std::string& ornek) {
  // The caller's entries come after the defaults, so a name given in both appears a second time,
  // later in the list.
  std::vector<std::string> ortam = ana_pencere_ortami(a.dizin.yol(), ekran, ornek);
  ortam.insert(ortam.end(), ek_ortam.begin(), ek_ortam.end());
  a.program = std::make_unique<test::CalisanProgram>(test::program_yolu(), argumanlar, ortam);
  std::optional<std::uint64_t> w;
  // Waits up to 60 seconds for a window of class "Kestrova" in the window tree. On timeout the
  // result is false and a.pencere is left untouched, while a.program still owns the started
  // process.
  if (!test::bekle([&] { return (w = test::agacta_sinifli_pencere(d, "Kestrova")).has_value(); },
                   std::chrono::seconds(60)))
    return false;
  a.pencere = *w;
  return true;
}

}  // namespace kestrova::olcum
