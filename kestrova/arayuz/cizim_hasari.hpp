// Çizim hasarı: ardışık iki karenin çizim verisini (ImGui'nin üçgen listeleri) karşılaştırıp
// ekranda değişebilecek bütün pikselleri kapsayan tek bir dikdörtgeni bulur. Pencere katmanı
// yalnız o dikdörtgeni yeniden çizer (kesme kutusuyla); hiç fark yoksa hiç çizmez.
//
// Kural: her çizim listesinde üçgenler çizim sırasıyla dizilir; bir üçgen üç köşesinin içeriği
// (yer, doku koordinatı, renk), dokusu ve kesme dikdörtgeniyle tanınır. İki karenin ortak başı ve
// ortak sonu atılır; aradaki üçgenlerin (eski ve yenisinin, kesme dikdörtgenleriyle kırpılmış)
// kapladığı alan hasardır. Bir öğe araya üçgen ekleyip çıkarınca sonrakilerin yalnız sırası kayar,
// içerikleri aynı kalır: hasar o öğeyle sınırlı kalır. Liste sayısı ya da sırası, ekranın boyu,
// ölçeği ya da bir geri çağırma komutu değişirse bütün ekran hasarlıdır.
//
// Başlık ImGui içermez; tek iş parçacığında (UI) kullanılır.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ImDrawData;

namespace kestrova {

// Ekran koordinatlarında (ImGui'nin noktaları) yarı açık dikdörtgen [x0, x1) × [y0, y1).
struct HasarDikdortgeni {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool bos() const { return x1 <= x0 || y1 <= y0; }
  bool operator==(const HasarDikdortgeni&) const = default;
};

class CizimHasari {
 public:
  // Bu karenin çizim verisini bir önceki karşılaştırılanla karşılaştırır ve saklar. Sonuç: hiç
  // fark yoksa boş dikdörtgen; yoksa değişen alanı kapsayan dikdörtgen (ekranla kırpılmış).
  HasarDikdortgeni karsilastir(const ImDrawData& veri);
  // Sonraki karşılaştırma bütün ekranı hasarlı sayar (ilk kare, boyut değişimi, dokular).
  void hepsi_bozuk() { tam_ = true; }

 private:
  struct Kose {
    float x, y, u, v;
    std::uint32_t renk;
    bool operator==(const Kose&) const = default;
  };
  struct Komut {
    float k0x, k0y, k1x, k1y;  // kesme dikdörtgeni
    std::uint64_t doku;
    std::uint32_t eleman;  // üçgen köşesi sayısı
    bool operator==(const Komut&) const = default;
  };
  struct Liste {
    std::string sahip;
    std::vector<Kose> koseler;  // üçgenlerin köşeleri, çizim sırasıyla (dizinler çözülmüş)
    std::vector<Komut> komutlar;
  };

  static void listeyi_al(const void* liste, Liste& hedef, bool& geri_cagirma);

  std::vector<Liste> onceki_;
  float ekran_[4] = {0, 0, 0, 0};  // konum ve boy
  float olcek_[2] = {0, 0};
  bool tam_ = true;
};

// İki dikdörtgenin birleşimi (boşlar sayılmaz).
HasarDikdortgeni birlesim(const HasarDikdortgeni& a, const HasarDikdortgeni& b);

}  // namespace kestrova
