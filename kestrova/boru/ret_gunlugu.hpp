// Reddedilen kanal bağlantılarının günlük satırları. Her hesap kanala bağlanabilir; reddedilen her
// bağlantı bir satır yazsaydı, kanal kökün günlüğünü (hizmet kipinde host.log) sınırsız
// büyütmenin yolu olurdu. Bu yüzden her aralığın yalnız ilk birkaç reddi kendi satırıyla yazılır;
// gerisi sayılır ve aralık bitince tek bir özet satırı olur.
//
// Zaman çağıranın verdiğidir (monoton); sınamalar saati kendileri ilerletir. Kilitsizdir: sunucu
// onu bir kilidin arkasında tutar.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

struct RetGunluguAyari {
  std::size_t satir_siniri = 5;  // aralık başına kendi satırıyla yazılan ret
  std::chrono::nanoseconds aralik = std::chrono::seconds(60);
};

class RetGunlugu {
 public:
  using An = std::chrono::steady_clock::time_point;
  using Ayar = RetGunluguAyari;

  RetGunlugu() = default;
  explicit RetGunlugu(Ayar ayar) : ayar_(ayar) {}

  // Bir ret ve onun satırı: yazılacak satırlar, sırasıyla (biten aralığın özeti, sonra bu satır
  // sınırın içindeyse). Sınırın dışındaki ret yalnız sayılır.
  std::vector<std::string> ret(std::string satir, An simdi);
  // Aralık bittiyse ve sayılmış ret varsa özet satırı; sayaç sıfırlanır.
  std::optional<std::string> ozet(An simdi);
  // Sayılmış ret varsa özetin yazılacağı an (aralığın sonu).
  std::optional<An> ozet_ani() const;

 private:
  std::string ozet_satiri() const;

  Ayar ayar_;
  std::optional<An> aralik_basi_;
  std::size_t yazilan_ = 0;
  std::size_t sayilan_ = 0;
};

}  // namespace kestrova
