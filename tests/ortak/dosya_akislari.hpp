// Oturum sınamalarının dosya akışı kabulcüsü: bağlantıya gelen tek yönlü akışlardan dosya
// akışlarını (tür baytı `AkisTuru::Dosya`) aktarım koduna verir, ötekileri bırakır.
#pragma once

#include <functional>
#include <memory>

#include "cekirdek/oturum/aktarim.hpp"
#include "cekirdek/tasima/tasima.hpp"

namespace kestrova::test {

// Bir dosya akışını alıma veren işlev (öntanımlısı ürünün `dosya_alimini_baslat`ı).
using DosyaAkisiBaslatici = std::function<void(AlmaAkisi, std::shared_ptr<AktarimDurumu>)>;

// Bağlantı kapanana dek akışları kabul eder; tür baytı okunduktan sonra kalan her dosya akışı
// `baslat`a gider.
Gorev<void> dosya_akislarini_al(Baglanti b, std::shared_ptr<AktarimDurumu> d,
                                DosyaAkisiBaslatici baslat = dosya_alimini_baslat);

}  // namespace kestrova::test
