// Hesap sunucusundaki adres defterinin pencere tarafı istemcisi: `DefterIstemcisi` arayüzünü
// `kestrova/defter`in istekleriyle gerçekler. İstemci ham defteri `Defter`in içinde tutar; kilidi
// yoktur (pencere onu `DefterTutucu`nun kilidinin arkasında kullanır).
#pragma once

#include <memory>

#include "kestrova/arayuz/dis_islemler.hpp"
#include "kestrova/defter/defter.hpp"

namespace kestrova::ana {

std::unique_ptr<DefterIstemcisi> sunucu_defteri(Defter defter);

}  // namespace kestrova::ana
