// Bu yapının sürümü: sürüm metninin sayı kısmı ve yapı numarası (yapının anı, Unix saniyesi).
// Yayımlanan bir güncelleme ancak daha büyük bir yapı numarası taşıyorsa bunun yerine geçer. Tanımlar
// kayıtların yanındadır: hizmet (başlangıç günlüğü) ve kurulum (kaldırma kaydı) da okur.
#pragma once

#include "kestrova/kayitlar/surum.hpp"
