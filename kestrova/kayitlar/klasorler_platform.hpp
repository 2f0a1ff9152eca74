// Klasörlerin platforma bağlı parçaları (yalnız klasorler.cpp ve platform dosyaları kullanır).
#pragma once

#include <filesystem>

#include "cekirdek/tel/hata.hpp"

namespace kestrova::platform {

// Kullanıcıya özel veri yerinin kökü (ürün klasörü eklenmeden); veri klasörünün öntanımlı yeri.
// Bulunamazsa boş.
std::filesystem::path kullanici_veri_koku();
// Kullanıcının yapılandırma yerinin kökü (XDG_CONFIG_HOME, yoksa ~/.config); koruma anahtarı
// buradadır, koruduğu verinin yanında değil. Bulunamazsa boş.
std::filesystem::path kullanici_yapilandirma_koku();
// Makine verisinin kökü (ProgramData'nın karşılığı).
std::filesystem::path makine_koku();
// Herkesin erişebildiği klasörün kökü (genel kullanıcı klasörünün karşılığı).
std::filesystem::path genel_kok();
// Kullanıcının indirilenler klasörü (profildeki Downloads klasörünün karşılığı).
std::filesystem::path indirilenler_koku();
// Bu hesaba özel geçici klasör.
std::filesystem::path kullanici_gecici_klasoru();
// Klasörü üstleriyle yaratır; yeni yaratılan klasörler umask'tan bağımsız olarak tam `kip`
// alır, var olanlara dokunulmaz. Hatalar yok sayılır.
void klasor_yarat(const std::filesystem::path& klasor, unsigned kip);
// Yaratır (mkdir), bağ izlemeden açar ve denetler: bir klasördür, sahibi bu hesaptır; kipini tam
// `kip` yapar. Başka bir hesabın klasörü, bağ ya da dosya reddedilir.
Bos denetli_klasor_hazirla(const std::filesystem::path& klasor, unsigned kip);

}  // namespace kestrova::platform
