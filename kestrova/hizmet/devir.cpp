/*
 * Passes a running host's state to its elevated successor through a protected file that is read
 * once. The writing side serialises and protects the record, creates the file, starts the new
 * process with its path, and removes the file if that start fails. The reading side checks name
 * and folder before opening, and deletes the file before decoding it, so a record that cannot be
 * decoded is gone too. Both sides wipe the plain serialised text.
 */
#include "kestrova/hizmet/devir.hpp"

#include <system_error>

#include <fmt/core.h>
#include <sodium.h>

#include "cekirdek/tel/sifre.hpp"
#include "kestrova/hizmet/yetki.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/koruma.hpp"

namespace kestrova {

namespace {

// Leaves out i, l, o, 0 and 1. It has to cover every character gecici_sifre_uret can produce, or
// devam_oku would refuse names made by the writing side.
constexpr std::string_view KOD_ALFABESI = "abcdefghjkmnpqrstuvwxyz23456789";
constexpr std::string_view AD_ONEKI = "devam-";
constexpr std::string_view AD_SONEKI = ".json";
constexpr std::size_t KOD_UZUNLUGU = 6;
// Devir kaydı birkaç yüz bayttır; koruma kabıyla birlikte bunu aşmaz.
constexpr std::size_t DEVAM_SINIRI = 64 * 1024;

// Resolves links and dots even when the end of the path does not exist; on an error it falls back
// to normalising the text alone.
std::filesystem::path mutlak(const std::filesystem::path& yol) {
  std::error_code hk;
  auto m = std::filesystem::weakly_canonical(yol, hk);
  if (hk) return yol.lexically_normal();
  return m;
}

}  // namespace

std::string devam_dosyasi_adi(std::string_view kod) { return fmt::format("devam-{}.json", kod); }

bool devam_dosyasi_adi_mi(std::string_view ad) {
  // The length must be 6 + 6 + 5 = 17, as in devam-ab2c3d.json, which leaves exactly six
  // characters between prefix and suffix for the alphabet check.
  if (ad.size() != AD_ONEKI.size() + KOD_UZUNLUGU + AD_SONEKI.size()) return false;
  if (!ad.starts_with(AD_ONEKI) || !ad.ends_with(AD_SONEKI)) return false;
  for (char c : ad.substr(AD_ONEKI.size(), KOD_UZUNLUGU))
    if (KOD_ALFABESI.find(c) == std::string_view::npos) return false;
  return true;
}

std::vector<std::string> devam_argumanlari(const std::filesystem::path& yol, bool arayuz) {
  std::vector<std::string> a;
  if (!arayuz) a.emplace_back("host");
  a.emplace_back("--devam");
  a.push_back(yol.string());
  return a;
}

Bos yonetici_olarak_devam_et(const std::filesystem::path& kimlik, const std::string& gecici,
                             const std::optional<std::string>& kalici, std::uint16_t port, bool sinama,
                             bool sentetik, bool arayuz, const YukseltilmisBaslatici& baslatici) {
  const auto yol = veri_klasoru() / devam_dosyasi_adi(gecici_sifre_uret(KOD_UZUNLUGU));
  Devam d;
  d.kimlik = kimlik.string();
  d.gecici = gecici;
  d.kalici = kalici;
  d.port = port;
  d.sinama = sinama;
  d.sentetik = sentetik;
  d.arayuz = arayuz;
  std::string duz = devam_yaz(d);
  auto kap = makine_icin_koru(bayt_gorunumu(duz));
  // The text contains the passwords, so it is wiped before the result is examined, on failure as
  // well.
  sodium_memzero(duz.data(), duz.size());
  if (!kap) return kap.hata();
  // Yalnız yoksa yaratılır: aynı adda önceden konmuş bir dosya ya da bağ kullanılmaz.
  if (auto y = platform::ozel_dosya_yarat(yol, *kap); !y) return y;
  const auto argumanlar = devam_argumanlari(yol, arayuz);
  Bos basladi = baslatici ? baslatici(argumanlar) : yonetici_olarak_yeniden_baslat(argumanlar);
  if (!basladi) {
    std::error_code hk;
    // Uses its own error code, so a failed removal does not hide why the start failed.
    std::filesystem::remove(yol, hk);
    return basladi;
  }
  return {};
}

std::optional<Devam> devam_oku(const std::filesystem::path& yol) {
  if (!devam_dosyasi_adi_mi(yol.filename().string())) return std::nullopt;
  // Both sides are resolved first, so a different spelling of the same folder still matches.
  if (mutlak(yol.parent_path()) != mutlak(veri_klasoru())) return std::nullopt;
  auto b = platform::sahipli_dosya_oku(yol, DEVAM_SINIRI);
  if (!b) return std::nullopt;
  // Bir devir dosyası iki kez okunmaz.
  std::error_code hk;
  std::filesystem::remove(yol, hk);
  auto duz = korumayi_coz(*b);
  if (!duz) return std::nullopt;
  auto d = devam_json_oku(std::string_view(reinterpret_cast<const char*>(duz->data()), duz->size()));
  sodium_memzero(duz->data(), duz->size());
  if (!d) return std::nullopt;
  return std::move(*d);
}

}  // namespace kestrova
