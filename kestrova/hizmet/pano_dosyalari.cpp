/*
 * Extracts local file paths from text/uri-list content and prints the clipboard's file list as one
 * line of JSON. The command takes the paths from panodaki_dosyalar and builds the whole array
 * before printing, so a failed conversion leaves standard output untouched.
 */
#include "kestrova/hizmet/pano_dosyalari.hpp"

#include <cstdio>

#include <fmt/core.h>

#include "kestrova/kayitlar/json.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova {

namespace {

int onaltilik(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string yuzde_coz(std::string_view s) {
  std::string o;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both digits must be present, so "%4" at the end and "%zz" stay as they are. In "a%20b" the
    // digits give 2 * 16 + 0 = 32, a space. Output isn't decoded again: "%2541" becomes "%41".
    if (s[i] == '%' && i + 2 < s.size()) {
      const int a = onaltilik(s[i + 1]), b = onaltilik(s[i + 2]);
      if (a >= 0 && b >= 0) {
        o += static_cast<char>(a * 16 + b);
        i += 2;
        continue;
      }
    }
    o += s[i];
  }
  return o;
}

}  // namespace

std::vector<std::string> uri_listesinden_yollar(std::string_view liste) {
  std::vector<std::string> yollar;
  while (!liste.empty()) {
    const auto son = liste.find('\n');
    std::string_view satir = liste.substr(0, son);
    liste = son == std::string_view::npos ? std::string_view() : liste.substr(son + 1);
    while (!satir.empty() && (satir.back() == '\r' || satir.back() == '\0')) satir.remove_suffix(1);
    if (satir.empty() || satir.front() == '#') continue;
    if (!satir.starts_with("file:")) continue;
    std::string_view yol = satir.substr(5);
    if (yol.starts_with("//")) {
      // file://sunucu/yol: yalnız yerel (boş ya da localhost) sunucu.
      yol.remove_prefix(2);
      const auto bolu = yol.find('/');
      if (bolu == std::string_view::npos) continue;
      const std::string_view sunucu = yol.substr(0, bolu);
      if (!sunucu.empty() && sunucu != "localhost") continue;
      yol.remove_prefix(bolu);
    }
    if (!yol.starts_with('/')) continue;
    // Decoding comes last, so an encoded slash can't be taken for the end of the server name.
    yollar.push_back(yuzde_coz(yol));
  }
  return yollar;
}

Sonuc<std::string> yol_dizisi_json(const std::vector<std::string>& yollar) {
  return yol_listesi_json_yaz(std::vector<std::filesystem::path>(yollar.begin(), yollar.end()));
}

Bos pano_dosyalari_komutu() {
  auto json = yol_dizisi_json(panodaki_dosyalar());
  if (!json) return std::move(json).hata();
  fmt::print("{}\n", *json);
  // Output may still sit in the stdio buffer; flushing here lets a write error become the
  // command's result.
  if (std::fflush(stdout) != 0) return Hata("standart çıktıya yazılamadı");
  return {};
}

}  // namespace kestrova
