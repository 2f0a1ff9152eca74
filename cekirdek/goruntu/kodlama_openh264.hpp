#pragma once
// Yazılım kodlayıcısının OpenH264 ayarları; kodlayıcının kendisi ve ölçümü (bench/kodlama_olcum)
// aynı ayarlarla kurar.
#include <cstdint>

#include <wels/codec_api.h>

namespace kestrova {

// `p` kodlayıcının öntanımlılarıyla (GetDefaultParams) doldurulmuş olmalı: w × h, `kbit` kbit/sn
// (en çok `kEnBuyukBitHizi`), saniyede `r` kare (en az 1); dilim ve iş parçacığı sayısı `islemci`den
// (`resim_dilim_sayisi`, iş parçacıkları `dilim_sayisi`).
void openh264_ayarlari(SEncParamExt& p, std::uint32_t w, std::uint32_t h, std::uint32_t kbit, std::uint8_t r,
                       unsigned islemci);

}  // namespace kestrova
