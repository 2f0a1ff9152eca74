// Hızlı destek kaydı: sunucunun JSON yanıtı ve logonun PNG'si (girdinin ilk sıfır baytına dek JSON,
// ardı PNG). Çözülen kayıt sınırlarını aşmaz; logo varsa piksel sınırının içindedir.
#include <cstdlib>
#include <string>

#include "kestrova/hizli/hizli_bilgi.hpp"
#include "kestrova/kayitlar/ortam.hpp"

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  const std::string girdi(reinterpret_cast<const char*>(veri), boy);
  const auto ayirac = girdi.find('\0');
  const std::string metin = girdi.substr(0, ayirac);
  std::optional<std::string> logo;
  if (ayirac != std::string::npos) logo = girdi.substr(ayirac + 1);
  auto d = json_deger_oku(metin);
  if (!d) return 0;
  const auto b = hizli_bilgi_coz("ABCD2345", *d, logo);
  if (!b) return 0;
  if (utf8_coz(b->ad).size() > 60 || (b->metin && utf8_coz(*b->metin).size() > 160)) std::abort();
  if (b->logo) {
    const auto& r = *b->logo;
    if (std::uint64_t{r.genislik} * r.yukseklik > LOGO_PIKSEL_SINIRI) std::abort();
    if (r.rgba.size() != std::size_t{r.genislik} * r.yukseklik * 4) std::abort();
  }
  return 0;
}
