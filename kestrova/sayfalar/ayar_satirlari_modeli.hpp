// Ayar satırlarının çizimden ayrı kararları: şirket rozetinin rengi, açma-kapama düğmesinin yolu
// ve topuzu, topuzun canlanışı, parçalı seçimin parça yerleri. ImGui içermez; çizim
// ayar_satirlari.hpp'dedir ve buradaki değerleri olduğu gibi kullanır.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "kestrova/arayuz/tema.hpp"

namespace kestrova::ana {

// Satırın iç kenarları (sol, sağ, üst, alt) ve denetimlerle metin sütunu arası.
inline constexpr float SATIR_IC_X = 16, SATIR_IC_Y = 13;
inline constexpr float SATIR_DENETIM_ARASI = 8;
inline constexpr float SATIR_METIN_ARASI = 12;

// "Firmanız yönetiyor" rozetinin zemini: uyarı rengi (14) %16.
RenkRgba rozet_zemini(const Palet& p);

// Açma-kapama düğmesi: 40 × 22, köşe 11, topuz yarıçapı 8, canlanma 0,12 s.
inline constexpr float ANAHTAR_GENISLIK = 40, ANAHTAR_YUKSEKLIK = 22;
inline constexpr float ANAHTAR_SURE_SN = 0.12f;
// Yolun rengi: açıkken vurgu (9), kapalıyken kenar (4); devre dışıyken yarı saydam.
RenkRgba anahtar_yolu_rengi(const Palet& p, bool acik, bool etkin);
// Topuzun rengi: beyaz; devre dışıyken dört kanalı 0xCC olan beyaz.
RenkRgba topuz_rengi(bool etkin);
// Topuzun merkezi: t = 0 (kapalı) solda, 1 (açık) sağda.
float topuz_x(float sol, float sag, float t);
// Topuzun konumu `dt` saniye sonra: hedefe doğru 0,12 saniyede tam yol; [0, 1] içinde kalır.
float topuz_ilerlet(float t, bool hedef, float dt);

// Parçalı seçim: her parça etiketin 13 pt genişliği + 26; bütün denetim (toplam + 6) × 32, parçalar
// soldan 3, üstten 3, 26 yüksek.
inline constexpr float PARCA_EK = 26, PARCALI_KENAR = 3, PARCALI_YUKSEKLIK = 32, PARCA_YUKSEKLIK = 26;
struct ParcaYeri {
  float sol = 0, genislik = 0;  // denetimin sol kenarından
};
std::vector<ParcaYeri> parca_yerleri(std::span<const float> etiket_genislikleri);
float parcali_genislik(std::span<const float> etiket_genislikleri);
// Değere eşit ilk seçeneğin sırası; hiçbiri eşit değilse yok (hiçbir parça seçili görünmez).
template <class T, class Secenekler>
std::ptrdiff_t secili_parca(const T& deger, const Secenekler& secenekler) {
  std::ptrdiff_t i = 0;
  for (const auto& s : secenekler) {
    if (s.deger == deger) return i;
    ++i;
  }
  return -1;
}

// Tema önizlemesinin boyaları, bir görünüm için (açık ya da koyu), çizim sırasıyla.
struct OnizlemeRenkleri {
  RenkRgba zemin, cubuk, kutu, kutu_kenari, dugme, satir;
};
OnizlemeRenkleri onizleme_renkleri(bool koyu);

}  // namespace kestrova::ana
