// Panonun tanısı: hizmetin hostunun panoda ne gördüğü (biçimlerin adları, metin, dosya listesi) ve
// aynı listenin oturum kullanıcısının bir sürecinden görünüşü (`pano-dosyalar` komutu). Yerel
// kanalın `PanoTani` isteği bu metni döndürür.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cekirdek/tel/hata.hpp"

namespace kestrova {

// Hostun panoyu okuyuşu (platform).
struct PanoGorunumu {
  Sonuc<std::vector<std::string>> bicimler = std::vector<std::string>{};
  Sonuc<std::string> metin = std::string();
  Sonuc<std::vector<std::string>> dosyalar = std::vector<std::string>{};
};
PanoGorunumu panoyu_gor();

// Metin: "biçimler: a, b" ya da "pano açılamadı: {}", ardından "metin: Ok(\"…\")" (ilk 40
// karakter) ya da "metin: Err(…)", "dosyalar: Ok([\"…\", …])" ya da "dosyalar: Err(…)" ve
// "kullanıcı adına: Some(\"…\")" ya da "kullanıcı adına: None"; satırlar LF ile ayrılır, sonda LF
// yoktur.
std::string pano_tanisi_metni(const PanoGorunumu& g, const std::optional<std::string>& kullanici_adina);

// Gerçek tanı: panoyu okur ve `pano-dosyalar`ı oturum kullanıcısı olarak en çok 3 s çalıştırır.
std::string pano_tanisi();

// Bir metnin tırnaklı ve kaçışlı yazımı ("a\"b\n" → "\"a\\\"b\\n\"").
std::string tirnakli_metin(std::string_view s);

}  // namespace kestrova
