// Sayfaların ve pencerelerin paylaştığı küçük görünümlerin kararları: boş liste metni, tarayıcıyla
// giriş başlığı ve dönen bekleme çarkının şekli. ImGui içermez.
#pragma once

#include <string>
#include <string_view>

#include "kestrova/arayuz/bilesenler_modeli.hpp"

namespace kestrova {

inline constexpr std::string_view ARAMA_ESLESMEDI = "Aramayla eşleşen bilgisayar yok.";
inline constexpr std::string_view GORUNUM_BOS = "Bu görünümde bilgisayar yok.";

// İki ucu kırpılmış arama metni boş değilse `ARAMA_ESLESMEDI`, boşsa `GORUNUM_BOS`.
std::string_view liste_bos_metni(std::string_view arama);
// "{} ile giriş".
std::string tarayici_giris_basligi(std::string_view saglayici);

// Bekleme çarkı: `boy` çaplı dairede 270°'lik bir yay, saniyede bir tur döner; kalınlık boy / 9
// (en az 1,5).
Sekiller donen_cark_sekilleri(Nokta merkez, float boy, RenkRgba renk, double zaman);
// Çark dönerken sonraki karenin en geç gecikmesi.
inline constexpr int CARK_KARE_MS = 16;

}  // namespace kestrova
