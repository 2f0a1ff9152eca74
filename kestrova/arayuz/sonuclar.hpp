// İş sonuçlarının uygulanışı: her karenin başında sonuç kanalındaki bütün iletiler geliş
// sırasıyla pencerenin durumuna uygulanır.
#pragma once

#include <functional>
#include <string_view>

#include "kestrova/arayuz/uygulama.hpp"

namespace kestrova::ana {

// Kanalı beklemeden boşaltır ve her iletiyi uygular.
void sonuclari_uygula(Uygulama& u);
// Tek bir ileti.
void sonucu_uygula(Uygulama& u, IsSonucu sonuc);
// Yerel ağ listesinde tutulacak mı: numarası bu bilgisayarın numaralarından değil ve adı (ASCII
// harfleri küçültülerek) bu bilgisayarın adı değil. Ad yalnız duyuru bu bilgisayarın kendi
// adreslerinden geldiyse karşılaştırılır (`bu_makineden`; verilmemişse her kaynak bu makinenin
// sayılır): makine adları yerel ağda tek değildir (aynı kurulumdan gelen "debian" gibi), başka
// bir makineden gelen aynı adlı duyuru listede kalır.
bool bu_bilgisayar_degil(const YerelBilgisayar& b, std::string_view kendi_adi, std::optional<std::uint32_t> kendi_numara,
                         std::optional<std::uint32_t> dosyadaki_numara,
                         const std::function<bool(std::string_view ip)>& bu_makineden = {});

}  // namespace kestrova::ana
