#include "kestrova/sayfalar/pencere_parcalari_modeli.hpp"

#include "kestrova/arayuz/uygulama.hpp"

namespace kestrova::ana {

Eylem son_baglanti_eylemi(const std::optional<DefterGorunumu>& gorunum, const SonBaglanti& son) {
  if (gorunum) {
    for (const KayitGorunumu& k : gorunum->kayitlar) {
      if (k.icerik.adres == son.hedef && k.icerik.tur == son.tur) return Eylem{eylemler::KaydaBaglan{k.id}};
    }
  }
  return Eylem{eylemler::HedefeBaglan{son.hedef, son.ad}};
}

void son_baglanti_eylemi(const Uygulama& u, const SonBaglanti& son, std::vector<Eylem>& eylemler) {
  eylemler.push_back(son_baglanti_eylemi(u.defter_gorunumu, son));
}

ListeSatiriYerlesimi liste_satiri_yerlesimi(float sol, float ust, float sag, bool ustunde, std::uint8_t durum) {
  ListeSatiriYerlesimi y;
  y.orta_y = ust + LISTE_SATIRI_YUKSEKLIGI / 2;
  float x = sol + 8;
  if (durum != 2) {
    y.nokta_x = x + 4;
    x += 16;
  }
  y.metin_x = x;
  y.baslik_y = y.orta_y - 8;
  y.alt_y = y.orta_y + 9;
  float r = sag - 8;
  if (ustunde) {
    y.baglan_sag = r;
    r -= 70;
  }
  y.sag_metin_sag = r;
  return y;
}

AyracCizgileri ayrac_cizgileri(float sol, float sag, float metin_genisligi) {
  const float orta = (sol + sag) / 2;
  return {sol, orta - metin_genisligi / 2 - 10, orta + metin_genisligi / 2 + 10, sag};
}

}  // namespace kestrova::ana
