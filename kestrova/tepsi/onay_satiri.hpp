// Tepsinin onay isteminde bekleyen bir bağlantı isteğinin satırı: soranın baş harfleri rozeti ve
// "… bu bilgisayara bağlanmak istiyor." etiketi. Bu dosya satırın metin kararlarıdır (çizimsiz,
// sınanır); çizim tepsinin istem penceresindedir.
#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// Etiketin adın ardından gelen ikinci kısmı (ikinci yazı renginde).
inline constexpr std::string_view ONAY_SATIRI_EKI =
    " bu bilgisayara bağlanmak istiyor. İzin verirseniz ekranınızı görür ve kullanabilir.";

// Rozetin harfleri: adın boşlukla ayrılmış ilk iki sözcüğünün ilk karakterleri, her biri büyük
// harfe çevrilmiş (Türkçe kuralla: i → İ). Tek sözcük tek harf; boş ad boş metin.
std::string onay_rozeti_harfleri(std::string_view ad);

}  // namespace kestrova
