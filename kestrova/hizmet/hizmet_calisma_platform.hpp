// Hizmetin platforma bağlı parçaları (yalnız hizmet klasörü kullanır).
#pragma once

#include <cstdint>
#include <filesystem>

#include "cekirdek/tel/hata.hpp"
#include "kestrova/hizmet/hizmet_calisma.hpp"

namespace kestrova::platform {

// Hizmet klasörünü üstleriyle yaratır (yeni klasör yalnız yöneticilere açık); hata yok sayılır.
void hizmet_klasorunu_yarat();
// Hizmet klasörünü yalnız yöneticilere açık yapar (Linux'ta kökün, 0700) ve bunu denetler; olmazsa
// hata: kurulum kimlik devrini böyle bir klasöre yazmaz.
Bos hizmet_klasorunu_koru();
// Hostu `oturum` için başlatır (hizmetin hesabıyla; oturumun kimliği ve X ekranı ortamda).
Sonuc<HostSureci> hostu_oturumda_baslat(std::uint32_t oturum);
// Güvenli dikkat dizisi; gönderildiyse true (Linux'ta işlevi yok: hep false).
bool guvenli_dikkat_dizisi_gonder();

}  // namespace kestrova::platform
