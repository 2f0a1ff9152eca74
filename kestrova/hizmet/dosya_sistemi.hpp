// Aktarımın uygulama tarafındaki dosya sistemi bağlantısı: hostun dosya işi çalıştırıcısı.
#pragma once

#include <filesystem>

#include "cekirdek/aktarim/aktarim_dosya.hpp"

namespace kestrova {

// Hostun dosya işi çalıştırıcısı: hizmetin başlattığı hostta her iş, hostun oturumunda oturum
// açmış kullanıcının kimliğine bürünülerek çalışır (kullanıcı yoksa o hata); başka türlü başlatılan
// hostta doğrudan.
DosyaCalistirici host_dosya_calistiricisi(bool hizmet);

// Hizmetin hostunda alma klasörü oturum kullanıcısınındır: `kok` (paylaşılan klasör) içinde onun
// kendi klasörü, her oturumun ilk teklifinde hazırlanır. Başka türlü başlatılan hostta yok (alma
// klasörü hostun kullanıcısının geçici klasörüdür).
AlmaKlasoruHazirlayici host_alma_klasoru_hazirlayicisi(bool hizmet, std::filesystem::path kok);

}  // namespace kestrova
