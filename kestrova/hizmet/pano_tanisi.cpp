/*
 * Formats a readable report of what the clipboard holds, as seen by this process and by a process
 * of the session user. pano_tanisi gathers both views and pano_tanisi_metni only formats them, so
 * the text can be produced from any PanoGorunumu without a clipboard. Each part carries its own
 * error, so one failed read doesn't hide the others.
 */
#include "kestrova/hizmet/pano_tanisi.hpp"

#include <chrono>

#include <fmt/core.h>

#include "kestrova/hizmet/oturum_kullanicisi.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova {

namespace {

constexpr std::size_t METIN_KARAKTERI = 40;
constexpr std::chrono::seconds KULLANICI_SURESI{3};

template <class T, class F>
std::string sonuc_yaz(const Sonuc<T>& s, F&& deger_yaz) {
  if (!s) return fmt::format("Err({})", s.hata().mesaj);
  return fmt::format("Ok({})", deger_yaz(*s));
}

}  // namespace

std::string tirnakli_metin(std::string_view s) {
  std::string o = "\"";
  for (char32_t k : utf8_coz(s)) {
    switch (k) {
      case U'"': o += "\\\""; break;
      case U'\\': o += "\\\\"; break;
      case U'\n': o += "\\n"; break;
      case U'\r': o += "\\r"; break;
      case U'\t': o += "\\t"; break;
      case U'\0': o += "\\0"; break;
      default:
        if (k < 0x20 || k == 0x7F) {
          o += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(k));
        } else {
          o += utf8_yaz(std::u32string_view(&k, 1));
        }
    }
  }
  return o + "\"";
}

std::string pano_tanisi_metni(const PanoGorunumu& g, const std::optional<std::string>& kullanici_adina) {
  std::string t;
  if (g.bicimler) {
    std::string liste;
    for (const auto& b : *g.bicimler) {
      if (!liste.empty()) liste += ", ";
      liste += b;
    }
    t += fmt::format("biçimler: {}\n", liste);
  } else {
    t += fmt::format("pano açılamadı: {}\n", g.bicimler.hata().mesaj);
  }
  t += fmt::format("metin: {}\n", sonuc_yaz(g.metin, [](const std::string& m) {
                     // The cut is made on code points, not bytes, so a multi-byte character isn't
                     // split: 40 two-byte letters are kept whole as 80 bytes.
                     const auto k = utf8_coz(m);
                     return tirnakli_metin(utf8_yaz(std::u32string_view(k).substr(0, METIN_KARAKTERI)));
                   }));
  t += fmt::format("dosyalar: {}\n", sonuc_yaz(g.dosyalar, [](const std::vector<std::string>& l) {
                     std::string s = "[";
                     for (std::size_t i = 0; i < l.size(); ++i) s += (i ? ", " : "") + tirnakli_metin(l[i]);
                     return s + "]";
                   }));
  t += "kullanıcı adına: ";
  // None means no output was obtained, while an empty output shows as Some(""), so the two can be
  // told apart.
  t += kullanici_adina ? fmt::format("Some({})", tirnakli_metin(*kullanici_adina)) : std::string("None");
  return t;
}

std::string pano_tanisi() {
  // C++ leaves the order of these two argument calls open, so neither may depend on the other
  // having run.
  return pano_tanisi_metni(panoyu_gor(), kullanici_olarak_cikti_al({"pano-dosyalar"}, KULLANICI_SURESI));
}

}  // namespace kestrova
