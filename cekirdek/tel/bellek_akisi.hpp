// Bellek içi çift yönlü akış: iki uç, birinin yazdığını öteki okur. El sıkışma, oturum ve çerçeve
// kodu gerçek bir taşıma olmadan bunun üzerinde sınanır.
//
// Her uç bir okuma ve bir yazma yarısıdır. Bir uç gönderme yönünü temiz bitirebilir (`bitir`:
// karşı tarafın okuması, bekleyen baytlardan sonra 0 verir) ya da sıfırlayabilir (`sifirla`:
// karşı tarafın okumaları verilen metinle başarısız olur). Okuma, Asio'nun son (terminal) iptalini
// dinler; iptal edilen bir okuma "işlem iptal edildi" hatasıyla biter ve bayt tüketmez.
//
// İki uç aynı tek iş parçacıklı yürütücüde (ya da strand'de) kullanılmalıdır.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "cekirdek/tel/akis.hpp"

namespace kestrova {

namespace bellek_akisi_ic {
struct Boru;  // bir yön
}

class BellekAkisi : public OkumaYarisi, public YazmaYarisi {
 public:
  BellekAkisi(std::shared_ptr<bellek_akisi_ic::Boru> gelen, std::shared_ptr<bellek_akisi_ic::Boru> giden);
  ~BellekAkisi() override;
  BellekAkisi(const BellekAkisi&) = delete;
  BellekAkisi& operator=(const BellekAkisi&) = delete;

  Gorev<Sonuc<std::size_t>> oku(std::span<std::uint8_t> tampon) override;
  Gorev<Bos> yaz(std::span<const std::uint8_t> veri) override;

  // Gönderme yönünü temiz bitirir; sonraki yazmalar "akış bitti" hatası verir.
  void bitir();
  // Gönderme yönünü sıfırlar: karşı tarafın okumaları (bekleyen baytlar da atılır) bu metinle biter.
  void sifirla(std::string metin);
  // Okuma yönünü durdurur: karşı tarafın yazmaları bu metinle başarısız olur.
  void durdur(std::string metin);
  // Karşı tarafın okumadığı, bu uçtan yazılmış bayt sayısı.
  std::size_t bekleyen_bayt() const;

 private:
  std::shared_ptr<bellek_akisi_ic::Boru> gelen_;
  std::shared_ptr<bellek_akisi_ic::Boru> giden_;
};

// Birbirine bağlı iki uç.
std::pair<std::unique_ptr<BellekAkisi>, std::unique_ptr<BellekAkisi>> bellek_akisi_cifti(
    const asio::any_io_executor& ex);

}  // namespace kestrova
