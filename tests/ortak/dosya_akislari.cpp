#include "tests/ortak/dosya_akislari.hpp"

#include <array>
#include <cstdint>

namespace kestrova::test {

// Tek yönlü akışın ilk baytında dosya verisinin türü (hostun `AkisTuru::Dosya`sı).
constexpr std::uint8_t DOSYA_AKISININ_TURU = 2;

Gorev<void> dosya_akislarini_al(Baglanti b, std::shared_ptr<AktarimDurumu> d, DosyaAkisiBaslatici baslat) {
  while (true) {
    auto a = co_await b.tek_yonlu_kabul_et();
    if (!a) co_return;
    std::array<std::uint8_t, 1> tur{};
    auto n = co_await a->oku(tur);
    if (!n || *n == 0) continue;
    if (tur[0] == DOSYA_AKISININ_TURU) baslat(std::move(*a), d);
  }
}

}  // namespace kestrova::test
