/*
 * Computes the colours, knob positions and segment layout of the settings controls from plain
 * values, without drawing anything or keeping state between calls.
 */
#include "kestrova/sayfalar/ayar_satirlari_modeli.hpp"

#include <algorithm>

namespace kestrova::ana {

RenkRgba rozet_zemini(const Palet& p) { return carp(p.uyari, 0.16f); }

RenkRgba anahtar_yolu_rengi(const Palet& p, bool acik, bool etkin) {
  const RenkRgba r = acik ? p.vurgu : p.kenar;
  return etkin ? r : carp(r, 0.5f);
}

RenkRgba topuz_rengi(bool etkin) { return etkin ? onaltilik(0xFFFFFF) : RenkRgba{255, 255, 255, 0xCC}; }

float topuz_x(float sol, float sag, float t) { return (1 - t) * (sol + 11) + t * (sag - 11); }

float topuz_ilerlet(float t, bool hedef, float dt) {
  // A negative frame time counts as zero. A frame of 0.03 s moves the knob by 0.25, and the clamps
  // make it land exactly on 0 or 1.
  const float adim = std::max(dt, 0.0f) / ANAHTAR_SURE_SN;
  return hedef ? std::min(1.0f, t + adim) : std::max(0.0f, t - adim);
}

std::vector<ParcaYeri> parca_yerleri(std::span<const float> etiket_genislikleri) {
  std::vector<ParcaYeri> yerler;
  yerler.reserve(etiket_genislikleri.size());
  float x = PARCALI_KENAR;
  for (float w : etiket_genislikleri) {
    // Labels 40 and 50 wide give segments at 3 (66 wide) and 69 (76 wide); parcali_genislik then
    // returns 66 + 76 + 6 = 148.
    yerler.push_back(ParcaYeri{x, w + PARCA_EK});
    x += w + PARCA_EK;
  }
  return yerler;
}

float parcali_genislik(std::span<const float> etiket_genislikleri) {
  float toplam = 0;
  for (float w : etiket_genislikleri) toplam += w + PARCA_EK;
  return toplam + 2 * PARCALI_KENAR;
}

OnizlemeRenkleri onizleme_renkleri(bool koyu) {
  if (koyu) {
    return {onaltilik(0x0B1020), onaltilik(0x1C2541), onaltilik(0x121828),
            onaltilik(0x5B74FF), onaltilik(0x16224D), onaltilik(0x1A2238)};
  }
  return {onaltilik(0xFFFFFF), onaltilik(0xEEF0F4), onaltilik(0xFFFFFF),
          onaltilik(0x2F54EB), onaltilik(0x0F1A45), onaltilik(0xF6F7FA)};
}

}  // namespace kestrova::ana
