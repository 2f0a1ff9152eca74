// Açılışta pencerenin yeri ve boyu: pencere yöneticisinin çerçevesi dahil dış dikdörtgen ekranın
// çalışma alanına (görev çubukları dışı) sığdırılır. Dış boy alandan büyükse iç boy küçülür, en
// küçük boyun altına inmeden; dış dikdörtgen alanın ortasına konur. En küçük boy bile sığmıyorsa
// dış dikdörtgenin sol üst köşesi alanın sol üst köşesindedir (başlık çubuğu ve sol kenar görünür
// kalır, taşan sağ ve alttır).
//
// Saf işlevler (pencere sistemi yok); birimler pikseldir.
#pragma once

#include <optional>

#include "kestrova/arayuz/pencere.hpp"

namespace kestrova {

// Pencere yöneticisinin çerçevesinin dört kenarı (başlık çubuğu üsttedir).
struct CerceveKenarlari {
  float sol = 0, sag = 0, ust = 0, alt = 0;
  bool operator==(const CerceveKenarlari&) const = default;
};

struct PencereYerlesimi {
  PencereBoyutu ic;  // iç boy
  float dis_x = 0;   // dış dikdörtgenin sol üst köşesi
  float dis_y = 0;
  bool operator==(const PencereYerlesimi&) const = default;
};

PencereYerlesimi calisma_alanina_yerlestir(PencereBoyutu ic, std::optional<PencereBoyutu> en_kucuk,
                                           CerceveKenarlari kenar, CalismaAlani alan);

// Dış dikdörtgen çalışma alanının içinde mi (yarım piksel payla).
bool alanin_icinde(const PencereDikdortgeni& dis, CalismaAlani alan);

// Dış dikdörtgen, yerleştirmenin vereceği yerde ve boyda mı (yarım piksel payla); değilse yeniden
// yerleştirilmelidir.
bool yerlesime_uyuyor(const PencereDikdortgeni& dis, const PencereYerlesimi& y, CerceveKenarlari kenar);

}  // namespace kestrova
