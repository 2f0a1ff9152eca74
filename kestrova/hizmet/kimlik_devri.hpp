// Kimlik devri: hizmetin hostu kökün (LocalSystem'in) veri klasörünü okur, kurulumu yapan
// kullanınınkini değil. Kurulum, kullanıcının cihaz anahtarını, kalıcı şifresini, numarasını ve
// takma adını hizmet klasörüne makine kapsamında korunmuş bir devir dosyasına (`devir.bin`) yazar;
// hizmet bir sonraki başlangıcında onu kendi veri klasörüne alır. Var olan bir hizmetin üstüne
// kurulum (güncelleme) hizmetin kendi kimliğini korur.
#pragma once

#include <filesystem>

#include "cekirdek/tel/hata.hpp"

namespace kestrova {

inline constexpr std::string_view DEVIR_DOSYASI = "devir.bin";
std::filesystem::path devir_yolu();

// Kurulumda: `kaynak` veri klasöründen devri yazar. Kaynakta geçerli bir `kimlik.bin` yoksa devir
// yazılmaz (başarı). Koruma ya da yazma hatası kurulumu bitirir.
Bos devri_yaz(const std::filesystem::path& kaynak, bool guncelleme);

// Hizmet başlarken: varsa devri bu sürecin veri klasörüne alır; yalnız hizmet günlüğüne yazar.
void devri_devral();

}  // namespace kestrova
