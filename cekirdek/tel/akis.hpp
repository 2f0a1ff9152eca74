// Güvenilir, sıralı bayt akışlarının iki yarısı. Çerçeve kodu bunlar üzerinde çalışır;
// QUIC akışları, bellek içi çift yönlü akışlar ve soket çiftleri bunları gerçekler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cekirdek/tel/asenkron.hpp"
#include "cekirdek/tel/hata.hpp"

namespace kestrova {

// Bir akışın okuma yarısı. Aynı anda yalnız bir görev okur.
class OkumaYarisi {
 public:
  virtual ~OkumaYarisi() = default;
  // En çok tampon.size() bayt okur ve okunan sayıyı döndürür (boş olmayan tampon için en az 1).
  // 0: karşı taraf akışı temiz bitirdi. Hata: akış sıfırlandı, bağlantı koptu (taşımanın metni).
  virtual Gorev<Sonuc<std::size_t>> oku(std::span<std::uint8_t> tampon) = 0;
};

// Bir akışın yazma yarısı. Aynı anda yalnız bir görev yazar.
class YazmaYarisi {
 public:
  virtual ~YazmaYarisi() = default;
  // Baytların hepsini akışa teslim eder ya da hata verir (karşı taraf durdurdu, bağlantı koptu).
  virtual Gorev<Bos> yaz(std::span<const std::uint8_t> veri) = 0;
  // Aynısı, baytların kendisiyle: onları kopyalamadan gönderebilen akışlar (QUIC akışı) kopyalamaz.
  virtual Gorev<Bos> sahipli_yaz(std::vector<std::uint8_t> veri) { co_return co_await yaz(veri); }
};

}  // namespace kestrova
