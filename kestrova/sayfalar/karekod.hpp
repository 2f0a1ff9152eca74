// İki aşamalı doğrulama kurulumunun QR kodu ve elle girilecek anahtarı.
#pragma once

#include <string_view>

#include "kestrova/arayuz/tema.hpp"

namespace kestrova::ana {

// Soldan sağa bir satırın içinde: 168 noktalık beyaz kare üstünde otpauth adresinin QR kodu (metin
// kodlanamayacak kadar uzunsa kare yok), 12 nokta boşluk, sonra anahtar sütunu ("QR okunmuyorsa elle
// girin", dörderli gruplar, "Kopyala"). "Kopyala" anahtarı boşluksuz, geldiği gibi panoya koyar.
void karekod_ciz(const Palet& p, std::string_view otpauth, std::string_view sir);

}  // namespace kestrova::ana
