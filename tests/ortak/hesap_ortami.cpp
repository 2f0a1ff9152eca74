/*
 * Points the account-related environment variables at folders under one temporary directory and at
 * the test server, and offers the same set as a list for child processes.
 */
#include "tests/ortak/hesap_ortami.hpp"

#include <unistd.h>

namespace kestrova::test {

// The initialisers read dizin and sunucu, so the header must keep declaring those two before the
// variables.
HesapOrtami::HesapOrtami(bool guven)
    : api_("KESTROVA_API", sunucu.taban()),
      ortak_("KESTROVA_ORTAK", (dizin / "ortak").string()),
      veri_("LOCALAPPDATA", (dizin / "veri").string()),
      ev_("HOME", (dizin / "ev").string()),
      gecici_("XDG_RUNTIME_DIR", (dizin / "gecici").string()),
      makine_("ProgramData", (dizin / "makine").string()),
      sudo_("SUDO_UID", std::nullopt),
      pkexec_("PKEXEC_UID", std::nullopt),
      vekil1_("https_proxy", std::nullopt),
      vekil2_("HTTPS_PROXY", std::nullopt) {
  std::filesystem::create_directories(dizin / "ortak");
  std::filesystem::create_directories(dizin / "gecici");
  if (guven) guven_dosyasi_yaz(dizin / "ortak", sunucu.ca_yolu());
}

bool HesapOrtami::kullanilabilir() { return ::geteuid() == 0; }

// Must stay in step with the constructor's list; the bare names without "=" are the variables
// given nullopt there.
std::vector<std::string> HesapOrtami::ortam() const {
  return {"KESTROVA_API=" + sunucu.taban(),
          "KESTROVA_ORTAK=" + (dizin / "ortak").string(),
          "LOCALAPPDATA=" + (dizin / "veri").string(),
          "HOME=" + (dizin / "ev").string(),
          "XDG_RUNTIME_DIR=" + (dizin / "gecici").string(),
          "ProgramData=" + (dizin / "makine").string(),
          "SUDO_UID",
          "PKEXEC_UID",
          "https_proxy",
          "HTTPS_PROXY"};
}

}  // namespace kestrova::test
