// Panonun X11'de görünüşü: TARGETS'ın adları, UTF8_STRING metni, text/uri-list dosya listesi.
#include "kestrova/hizmet/pano_dosyalari.hpp"
#include "kestrova/hizmet/pano_tanisi.hpp"
#include "kestrova/hizmet/x_secimi_ic.hpp"

namespace kestrova {

namespace {
constexpr int CEVAP_SURESI_MS = 1000;
}  // namespace

PanoGorunumu panoyu_gor() {
  PanoGorunumu g;
  auto hedefler = platform::secimi_oku("TARGETS", CEVAP_SURESI_MS);
  if (!hedefler) {
    // Pano açılamıyorsa öteki parçalar da aynı hatayı gösterir.
    const std::string neden = "pano açılamadı: " + hedefler.hata().mesaj;
    g.bicimler = Hata(hedefler.hata().mesaj);
    g.metin = Hata(neden);
    g.dosyalar = Hata(neden);
    return g;
  }
  // Sahibi olmayan pano boştur (hata değil).
  g.bicimler = *hedefler ? (*hedefler)->adlar : std::vector<std::string>{};
  auto metin = platform::secimi_oku("UTF8_STRING", CEVAP_SURESI_MS);
  if (!metin) {
    g.metin = Hata(metin.hata().mesaj);
  } else if (!*metin || (*metin)->bicim_bit != 8) {
    g.metin = Hata("panoda metin yok");
  } else {
    g.metin = (*metin)->baytlar;
  }
  auto liste = platform::secimi_oku("text/uri-list", CEVAP_SURESI_MS);
  if (!liste) {
    g.dosyalar = Hata(liste.hata().mesaj);
  } else if (!*liste || (*liste)->bicim_bit != 8) {
    g.dosyalar = std::vector<std::string>{};
  } else {
    g.dosyalar = uri_listesinden_yollar((*liste)->baytlar);
  }
  return g;
}

}  // namespace kestrova
