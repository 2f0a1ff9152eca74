// Ekran resminden eş aralıklı metni okumak: programın kendi yazı atlası (aynı yazı tipi, aynı boy)
// her adayın kaplama resmini verir; ImGui harfleri tam piksellere oturttuğu için ekrandaki kaplama
// atlasınkiyle birebir aynıdır. Her harf yeri için en küçük kare hatalı aday (ve kayma) seçilir.
// Şifreyi ekrandan okuyup gerçek bir bağlantıda kullanmak için.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kestrova/arayuz/tema.hpp"
#include "kestrova/goruntuleyici/pano_izleyici.hpp"

namespace kestrova::test {

struct EkranMetni {
  // Metnin arandığı bölge (piksel): yalnız bu dikdörtgendeki, `yazi` rengine yakın pikseller
  // metnin izi sayılır.
  int x = 0, y = 0, genislik = 0, yukseklik = 0;
  RenkRgba yazi;
  RenkRgba zemin;
  float boy = 22;
  std::string_view alfabe;
  std::size_t adet = 0;  // harf sayısı
};

// Okunan metin; bölgede iz yoksa boş.
std::string esaralikli_metni_oku(const CozulmusResim& ekran, const EkranMetni& m);

// Tam bu renkteki piksellerin kapsadığı dikdörtgen (düğme dolgularını bulmak için); yoksa boş.
struct RenkKutusu {
  int sol = 0, ust = 0, sag = 0, alt = 0;  // sağ ve alt dahil
  int orta_x() const { return (sol + sag) / 2; }
  int orta_y() const { return (ust + alt) / 2; }
};
std::optional<RenkKutusu> renk_kutusu(const CozulmusResim& resim, RenkRgba renk, int ust_sinir = 0);
// Aynısı, yalnız [x0, x1) × [y0, y1) bölgesinde.
std::optional<RenkKutusu> bolgede_renk_kutusu(const CozulmusResim& resim, RenkRgba renk, int x0, int y0, int x1, int y1);

// Resmin (x, y) noktasındaki pikseli.
inline RenkRgba piksel(const CozulmusResim& r, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * r.genislik + x) * 4;
  return RenkRgba{r.rgba[i], r.rgba[i + 1], r.rgba[i + 2], r.rgba[i + 3]};
}

}  // namespace kestrova::test
