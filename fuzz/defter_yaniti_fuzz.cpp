// Hesap sunucusunun defter yanıtlarından ikisi: firmanın kişileri ve takma ad çözümü. Her girdide
// çökme ya da sınırsız bellek olmamalı; kişi sayısı dizinin öğe sayısını aşmamalı; kabul edilen
// çözümün anahtarı yanıttaki metnin kendisidir.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/defter/defter_istemcisi.hpp"
#include "kestrova/defter/takma_ad.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  using namespace kestrova;
  auto deger = json_deger_oku(std::string_view(reinterpret_cast<const char*>(veri), boy));
  if (!deger) return 0;
  const auto kisiler = kisileri_oku(*deger);
  const std::size_t ogeler = deger->tur() == json::Deger::Tur::Liste ? deger->liste().size() : 0;
  if (kisiler.size() != ogeler) std::abort();
  auto c = takma_ad_yanitini_oku(*deger);
  if (c) {
    const json::Deger* acik = deger->bul("acik");
    if (!acik || !acik->metin_mi() || onaltilik_32_oku(acik->metin()) != c->acik) std::abort();
  } else if (c.hata().mesaj != BEKLENMEYEN_YANIT) {
    std::abort();
  }
  return 0;
}
