// Sınamaların adres defteri kayıtları: görünümün bir kaydı tek satırda.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kestrova/defter/gorunum.hpp"

namespace kestrova::test {

// Builds one address book entry for tests from its arguments. Strings and tags are moved into the
// entry; the port stays empty and the tag list has no items unless given, and fields not set here
// keep their defaults.
inline KayitGorunumu defter_kaydi(std::string id, std::optional<std::string> sube, KayitTuru tur, std::string ad,
                                  std::string adres, std::optional<std::uint16_t> port = std::nullopt,
                                  std::vector<std::string> etiketler = {}) {
  KayitGorunumu k;
  k.id = std::move(id);
  k.sube_id = std::move(sube);
  k.icerik.tur = tur;
  k.icerik.ad = std::move(ad);
  k.icerik.adres = std::move(adres);
  k.icerik.port = port;
  k.icerik.etiketler = std::move(etiketler);
  return k;
}

}  // namespace kestrova::test
