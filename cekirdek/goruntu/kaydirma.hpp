// Kaydırma algılama: izleyicinin resmiyle yeni kare arasında dikey kaymaları bulup `Kopya`
// dikdörtgenlerine çevirir. Arama 64 piksellik sütun şeritlerinde yürür; yan yana aynı kaymayı
// gösteren şeritler tek dikdörtgende birleşir.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cekirdek/tel/mesaj.hpp"

namespace kestrova {

struct SatirOzeti {
  uint64_t ozet = 0;
  bool duz = false;  // satır parçasının her pikseli ilk pikseline eşit
};

struct SeritKaydirmasi {
  int64_t kayma = 0;       // yeni satır y, eski satır y + kayma'yı gösterir
  uint32_t ilk_satir = 0;  // kayan parçanın ilk yeni satırı
  uint32_t son_satir = 0;  // parçadan hemen sonraki yeni satır
  bool operator==(const SeritKaydirmasi&) const = default;
};

// Bu kadar ya da daha çok karoya değen değişimin karo özetleri işçilere dağıtılır; daha azı
// çağıran iş parçacığında çıkar.
//
// Yakalayıcı satırları kopyalarken (değişen karoların özeti sonra saklanan satır özetlerinden
// katlanır) ancak iki durumda özetler: bundan az karoya değen değişimde (iş zaten sıralıdır) ve
// büyük değişimde: ekranın yarısını aşan (plan bütün kareyi işler) ya da `kopyada_ozet_piksel_esigi`
// kadar pikselden büyük değişim. Orada işçiler az önce başka bir çekirdekte yazılmış, önbelleğe
// sığmayan resmi bellekten yeniden okurdu, kodlayıcı ve X sunucusu da çalışırken. Aradaki
// büyüklüklerde (camdan cama ölçümünün lekesi, 1100 × 760'lık kaydırma) resim önbellekte kalır;
// işçilerin paylaştığı özet güncellemeyi daha kısa sürede hazırlar ve daha az işlemci yer.
inline constexpr std::size_t paralel_ozet_karo_esigi = 16;
inline constexpr std::uint64_t kopyada_ozet_piksel_esigi = std::uint64_t{1} << 20;  // 4 MB'lık alan

// Bir resmin şerit satır özetleri, kareden kareye saklanır: yalnız geçersiz sayılan karoların
// (64 × 64; dizin satır × sütun sayısı + sütun) satırları yeniden özetlenir. Resmi değiştiren,
// değiştirdiği yeri bildirir; boyut değişince hepsi geçersizdir.
class SeritOzetleri {
 public:
  // Resmin boyutu değiştiyse tablolar yeniden kurulur (hepsi geçersiz).
  void boyutla(uint32_t genislik, uint32_t yukseklik);
  void hepsini_gecersiz_kil();
  void karo_gecersiz(std::size_t karo);
  // Karonun resimdeki hâli kayıplı (JPEG'in çözülmüşü): yeni bir karenin satırları onunla bayt bayt
  // eşleşmez. Satırları özetlenmez; aramada hiçbir satırla eşleşmeyen, oy vermeyen işaretlerle dolar.
  void karo_kayipli(std::size_t karo);
  void alan_gecersiz(uint32_t x, uint32_t y, uint32_t genislik, uint32_t yukseklik);
  // Karonun satırlarını `p`den (boyutlanmış resim) özetleyip (düz satır bayraklarıyla) saklar ve
  // karo özetini döner (`karo_ozeti` ile aynı değer): değişen karonun satırları bir kez okunur.
  // Farklı karolar için aynı anda çağrılabilir.
  uint64_t karo_ozetle(std::span<const uint32_t> p, std::size_t karo);
  // Resimde `kopya` uygulandı: tam şerit genişliğinde dikey kopyalarda satır özetleri de taşınır
  // (kaynak satırları geçerliyse), öbür durumlarda hedef karoları geçersiz sayılır.
  void kopya_uygulandi(const Kopya& kopya);
  // Karo bu resimde `kaynak`taki resimle piksel piksel aynı olduysa satır özetleri oradan alınır;
  // kaynakta geçerli değilse (ya da boyutlar farklıysa) karo geçersiz sayılır.
  void karo_al(const SeritOzetleri& kaynak, std::size_t karo);
  // Resmin `y` satırı (`satir` onun başı) [x0, x1) aralığında yeni yazıldı: aralığın değdiği şerit
  // parçaları özetlenip (düz bayraklarıyla) saklanır, geçerliliğe dokunulmaz. Satırı yazan onu
  // önbellekteyken özetler; sonra değişen karonun özeti saklanan satırlardan katlanır
  // (`karo_katla`), karo bir daha okunmaz. Farklı satırlar için aynı anda çağrılabilir.
  void satir_ozetle(const uint32_t* satir, uint32_t y, uint32_t x0, uint32_t x1);
  // Geçerli karonun özeti saklanan satır özetlerinden (`karo_ozeti` ile aynı değer); geçerli
  // değilse boş.
  std::optional<uint64_t> karo_katla(std::size_t karo) const;
  uint32_t genislik() const { return genislik_; }
  uint32_t yukseklik() const { return yukseklik_; }

 private:
  friend std::vector<Kopya> kaydirma_bul(std::span<const uint32_t>, SeritOzetleri&, std::span<const uint32_t>,
                                         SeritOzetleri&, uint32_t, uint32_t, unsigned, std::span<const uint8_t>);
  // Bir karonun satırlarını ve aynı geçişte düz satır bayraklarını özetler (satırlar bir kez
  // okunur); geçerliliğe dokunmaz.
  void karo_satirlari(std::span<const uint32_t> p, std::size_t karo);
  // Karonun saklanan satır özetlerinin katlanması (karo özeti).
  uint64_t satirlari_katla(std::size_t karo) const;
  // Seçili (boşsa bütün) şeritlerin geçersiz karolarını `p`den özetler.
  void tazele(std::span<const uint32_t> p, unsigned isci, std::span<const uint8_t> aranacak);

  uint32_t genislik_ = 0, yukseklik_ = 0;
  std::vector<SatirOzeti> ozetler_;  // şerit × yukseklik + satır
  // Karo başına: gecersiz, gecerli (satır özetleri resminki), kayipli (işaretler yazılacak) ya da
  // isaretli (satırlar eşleşmeyen işaretler).
  enum : uint8_t { gecersiz = 0, gecerli = 1, kayipli = 2, isaretli = 3 };
  std::vector<uint8_t> gecerli_;
};

// Aynısı, özetler saklanarak: `eski_ozetler` `eski`nin, `yeni_ozetler` `yeni`nin özetleridir; son
// çağrıdan beri resimlerde değişen yerler onlara bildirilmiş olmalıdır.
std::vector<Kopya> kaydirma_bul(std::span<const uint32_t> eski, SeritOzetleri& eski_ozetler,
                                std::span<const uint32_t> yeni, SeritOzetleri& yeni_ozetler, uint32_t genislik,
                                uint32_t yukseklik, unsigned isci_siniri, std::span<const uint8_t> aranacak);

// Eski ve yeni resimler (aynı genislik × yukseklik) arasında bulunan kopyalar, soldan sağa.
// Şeritler en çok `isci_siniri` (ayrıca mantıksal işlemci sayısı ve 4) iş parçacığına paylaşılır.
// `aranacak` boş değilse şerit başına bir bayrak taşır ve yalnız bayrağı kurulu şeritler aranır
// (yeni resmi değişmeyen bir şeritte yeni bir kayma aranmaz).
std::vector<Kopya> kaydirma_bul(std::span<const uint32_t> eski, std::span<const uint32_t> yeni,
                                uint32_t genislik, uint32_t yukseklik, unsigned isci_siniri = 4,
                                std::span<const uint8_t> aranacak = {});

// [x0, x1) şeridinin kayması.
std::optional<SeritKaydirmasi> serit_kaydirmasi_bul(std::span<const uint32_t> eski, std::span<const uint32_t> yeni,
                                                    uint32_t genislik, uint32_t yukseklik, uint32_t x0, uint32_t x1);

// Her satırın [x0, x1) parçasının özeti.
std::vector<SatirOzeti> satir_ozetleri(std::span<const uint32_t> pikseller, uint32_t genislik, uint32_t satirlar,
                                       uint32_t x0, uint32_t x1);

// Özeti değişen ve yenisi düz olmayan satırlar, artan sırada.
std::vector<uint32_t> degisen_satirlar(std::span<const SatirOzeti> eski, std::span<const SatirOzeti> yeni);

}  // namespace kestrova
