// Panonun dosya listesi X11'de: CLIPBOARD seçiminin `text/uri-list` biçimi.
#include "kestrova/hizmet/pano_dosyalari.hpp"
#include "kestrova/hizmet/x_secimi_ic.hpp"

namespace kestrova {

namespace {
// Seçimin sahibine en çok bu kadar beklenir; cevap vermeyen sahip boş liste demektir.
constexpr int DOSYA_CEVAP_SURESI_MS = 2000;
}  // namespace

std::vector<std::string> panodaki_dosyalar() {
  auto i = platform::secimi_oku("text/uri-list", DOSYA_CEVAP_SURESI_MS);
  if (!i || !*i || (*i)->bicim_bit != 8) return {};
  return uri_listesinden_yollar((*i)->baytlar);
}

}  // namespace kestrova
