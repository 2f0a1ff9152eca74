// Tepsinin onay isteminde bekleyen bir bağlantı isteğinin satırı: soranın baş harfleri rozeti ve
// "… bu bilgisayara bağlanmak istiyor." etiketi. Bu dosya satırın çizim planıdır (araç takımından
// bağımsız, sınanır): istem penceresi planı olduğu gibi çizer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "kestrova/arayuz/tema.hpp"

namespace kestrova {

// Etiketin adın ardından gelen ikinci kısmı (ikinci yazı renginde).
inline constexpr std::string_view ONAY_SATIRI_EKI =
    " bu bilgisayara bağlanmak istiyor. İzin verirseniz ekranınızı görür ve kullanabilir.";

// Rozetin harfleri: adın boşlukla ayrılmış ilk iki sözcüğünün ilk karakterleri, her biri büyük
// harfe çevrilmiş (Türkçe kuralla: i → İ). Tek sözcük tek harf; boş ad boş metin.
std::string onay_rozeti_harfleri(std::string_view ad);

// Renkler 0xRRGGBB; boylar araç takımının noktaları.
struct OnayRozeti {
  float kenar = 40;    // kenar × kenar'lık alan
  float yaricap = 20;  // alanın ortasında, rozet renginde dolu daire
  std::uint32_t renk = 0;
  std::string harfler;  // dairenin ortasında, beyaz, kalın yazı ailesinde
  float yazi_boyu = 14;
  YaziAilesi yazi_ailesi = YaziAilesi::Kalin;
  std::uint32_t yazi_rengi = 0xFFFFFF;
};

// Etiketin bir parçası; parçalar arada boşluk bırakılmadan tek etiket olarak yan yana çizilir.
struct EtiketParcasi {
  std::string metin;
  std::uint32_t renk = 0;
  float boy = 14.5F;
  YaziAilesi aile = YaziAilesi::Orantili;
};

struct OnaySatiri {
  OnayRozeti rozet;
  std::array<EtiketParcasi, 2> etiket;  // ad (birinci renk, kalın), ardından ONAY_SATIRI_EKI (ikinci renk)
};

// Bekleyen isteğin satırı: soranın adı, rozet rengi ve etiketin iki yazı rengi (istem penceresinin).
OnaySatiri onay_satiri(std::string_view ad, std::uint32_t rozet_rengi, std::uint32_t birinci_renk,
                       std::uint32_t ikinci_renk);

}  // namespace kestrova
