// Linux'ta program bir konsol programıdır: standart tutamaçları üst süreçten zaten devralır, bu
// yüzden bağlanacak ya da bırakılacak ayrı bir konsol yoktur.

#include "kestrova/giris/konsol.hpp"

namespace kestrova {

void konsola_baglan() {}
void konsoldan_ayril() {}

}  // namespace kestrova
