// İş sonuçlarının uygulanışı: her karenin başında sonuç kanalındaki bütün iletiler geliş
// sırasıyla pencerenin durumuna uygulanır.
#pragma once

#include "kestrova/arayuz/uygulama.hpp"

namespace kestrova::ana {

// Kanalı beklemeden boşaltır ve her iletiyi uygular.
void sonuclari_uygula(Uygulama& u);
// Tek bir ileti.
void sonucu_uygula(Uygulama& u, IsSonucu sonuc);
// Yerel ağ listesinde tutulacak mı: numarası bu bilgisayarın numaralarından değil ve adı (ASCII
// harfleri küçültülerek) bu bilgisayarın adı değil.
bool bu_bilgisayar_degil(const YerelBilgisayar& b, std::string_view kendi_adi, std::optional<std::uint32_t> kendi_numara,
                         std::optional<std::uint32_t> dosyadaki_numara);

}  // namespace kestrova::ana
