// Adres defteri kaydı düzenleyicisinin üst ızgarası ("kayit-alanlar"): ad, şube, adres ve (Uzak
// Masaüstü ile SSH kayıtlarında) kapı. Izgara yalnız pencerenin sahip olduğu metinleri ve seçili
// şubeyi düzenler; denetim ve kaydetme pencerenindir.
//
// Başlık ImGui içermez: şube seçeneklerinin listesi ve etiketler saf işlevlerdir.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrova/defter/gorunum.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"

namespace kestrova {

inline constexpr std::string_view AD_IPUCU = "KDK-KASA-01";

// Şube açılır listesinin bir öğesi: değeri (yok: şubesiz), yazısı ve seçili olup olmadığı.
struct SubeSecenegi {
  std::optional<std::string> id;
  std::string ad;
  bool secili = false;
  bool operator==(const SubeSecenegi&) const = default;
};

// Önce "Şubesiz", sonra listenin sırasıyla adı bilinen her şube (kilitli özel şubeler adsızdır ve
// sunulmaz).
std::vector<SubeSecenegi> sube_secenekleri(const std::optional<std::string>& secili,
                                           std::span<const SubeGorunumu> subeler);

// Kayıt türü kapı alır mı (Uzak Masaüstü ve SSH).
bool port_alir(KayitTuru tur);

// Üçüncü satırın iki etiketi: kapılı türde "Adres" ve "Port", değilse "Numara, takma ad ya da IP"
// ve boş.
struct AdresEtiketleri {
  const char* adres;
  const char* port;
};
AdresEtiketleri adres_etiketleri(bool port_var);

}  // namespace kestrova
