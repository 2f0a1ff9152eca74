/*
 * Installs and removes a systemd unit whose text is embedded in the program. Installation adapts
 * that text line by line to the given program path, writes the file, and then has systemctl reload
 * and enable it; removal disables, deletes and reloads. Both the running check and the unit path
 * start from systemd_koku, so one variable moves them together. Each systemctl call runs to
 * completion through calistir_ve_topla and turns a failure into an error carrying its output.
 */
#include "kestrova/hizmet/systemd_birimi.hpp"

#include <cstddef>
#include <span>
#include <system_error>

#include <fmt/core.h>

#include "kestrova/hizmet/surec.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/ortam.hpp"

#ifndef KESTROVA_SYSTEMD_BIRIMI
#error "systemd biriminin yolu tanımlı değil"
#endif

// betikler/kestrova-hizmetler.service, olduğu gibi (.incbin).
__asm__(".pushsection .rodata\n"
        ".global kestrova_systemd_birimi_basi\n"
        ".hidden kestrova_systemd_birimi_basi\n"
        "kestrova_systemd_birimi_basi:\n"
        ".incbin \"" KESTROVA_SYSTEMD_BIRIMI "\"\n"
        ".global kestrova_systemd_birimi_sonu\n"
        ".hidden kestrova_systemd_birimi_sonu\n"
        "kestrova_systemd_birimi_sonu:\n"
        ".byte 0\n"
        ".popsection\n");
extern "C" const char kestrova_systemd_birimi_basi[];
extern "C" const char kestrova_systemd_birimi_sonu[];

namespace kestrova {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view GOMULU_PROGRAM = "/opt/Kestrova/kestrova";

std::string_view gomulu_birim() {
  // The length is the distance between the two labels; the zero byte lies after the end label and
  // is not part of the text.
  return {kestrova_systemd_birimi_basi, static_cast<std::size_t>(kestrova_systemd_birimi_sonu - kestrova_systemd_birimi_basi)};
}

// systemd'nin tırnaklı sözcüğü: " ve \ kaçışlı, % iki kez.
std::string tirnakla(std::string_view s) {
  std::string o = "\"";
  // For example, a"b% becomes "a\"b%%", so systemd reads the original characters back instead of
  // expanding a specifier.
  for (char c : s) {
    if (c == '"' || c == '\\') o += '\\';
    if (c == '%') o += '%';
    o += c;
  }
  return o + "\"";
}

Bos systemctl(const std::vector<std::string>& argumanlar) {
  auto program = programi_bul("systemctl");
  if (!program) return Hata("systemctl bulunamadı");
  SurecSecenekleri s;
  s.program = *program;
  s.argumanlar = argumanlar;
  s.cikti_yakala = true;
  auto r = calistir_ve_topla(s, 60s, 64 * 1024);
  if (!r) return std::move(r).hata();
  // An empty kod, meaning the 60 seconds ran out, also compares unequal to 0 and so lands in this
  // branch.
  if (r->kod != 0) {
    std::string satirlar = r->cikti;
    while (!satirlar.empty() && (satirlar.back() == '\n' || satirlar.back() == '\r')) satirlar.pop_back();
    return Hata(fmt::format("systemctl {} başarısız ({}){}{}", argumanlar.front(),
                            r->kod ? fmt::format("kod {}", *r->kod) : std::string("süre doldu"),
                            satirlar.empty() ? "" : ": ", satirlar));
  }
  return {};
}

}  // namespace

std::filesystem::path systemd_koku() {
  auto k = ortam_metni("KESTROVA_SYSTEMD_KOKU");
  if (k && !k->empty()) return *k;
  return "/";
}

bool systemd_calisiyor() {
  std::error_code hk;
  // The error_code overload makes a missing or unreadable folder count as not running instead of
  // throwing.
  return std::filesystem::is_directory(systemd_koku() / "run" / "systemd" / "system", hk);
}

std::filesystem::path systemd_birimi_yolu() {
  return systemd_koku() / "etc" / "systemd" / "system" / std::string(SYSTEMD_BIRIMI);
}

std::string systemd_birimi_metni(const std::filesystem::path& program) {
  std::string_view kalan = gomulu_birim();
  std::string o;
  while (!kalan.empty()) {
    const auto son = kalan.find('\n');
    std::string_view satir = kalan.substr(0, son);
    kalan = son == std::string_view::npos ? std::string_view() : kalan.substr(son + 1);
    if (satir.starts_with("ExecStart=")) {
      std::string_view arguman = satir.substr(std::string_view("ExecStart=").size());
      // Only the program path is replaced and the rest of the line is kept:
      // "/opt/Kestrova/kestrova x" with program /srv/k becomes "/srv/k" in quotes followed by x.
      if (arguman.starts_with(GOMULU_PROGRAM)) arguman.remove_prefix(GOMULU_PROGRAM.size());
      o += "ExecStart=" + tirnakla(program.string()) + std::string(arguman) + "\n";
      // Placed right after ExecStart so that the setting falls into the same section of the unit.
      if (auto pd = ortam_metni("ProgramData"); pd && !pd->empty())
        o += "Environment=" + tirnakla("ProgramData=" + *pd) + "\n";
      continue;
    }
    o += std::string(satir) + "\n";
  }
  return o;
}

Bos systemd_birimini_kur(const std::filesystem::path& program) {
  if (!systemd_calisiyor()) return {};
  const auto yol = systemd_birimi_yolu();
  std::error_code hk;
  std::filesystem::create_directories(yol.parent_path(), hk);
  if (auto r = dosya_atomik_yaz(yol, systemd_birimi_metni(program), 0644); !r) return r;
  // The reload comes before enable so that systemd works with the file just written.
  if (auto r = systemctl({"daemon-reload"}); !r) return r;
  return systemctl({"enable", std::string(SYSTEMD_BIRIMI)});
}

Bos systemd_birimini_kaldir() {
  const auto yol = systemd_birimi_yolu();
  std::error_code hk;
  if (!std::filesystem::exists(yol, hk)) return {};
  // Holds the first error while the later steps still run, so a failed disable does not keep the
  // file from being deleted.
  Bos son;
  if (systemd_calisiyor()) son = systemctl({"disable", std::string(SYSTEMD_BIRIMI)});
  std::filesystem::remove(yol, hk);
  if (hk && son) son = Hata(fmt::format("{}: {}", yol.string(), hk.message()));
  if (systemd_calisiyor()) {
    if (auto r = systemctl({"daemon-reload"}); !r && son) son = std::move(r);
  }
  return son;
}

}  // namespace kestrova
