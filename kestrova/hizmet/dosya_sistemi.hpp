// Aktarımın uygulama tarafındaki dosya sistemi bağlantısı: hostun dosya işi çalıştırıcısı.
#pragma once

#include <filesystem>

#include "cekirdek/aktarim/aktarim_dosya.hpp"

namespace kestrova {

// Hostun dosya işi çalıştırıcısı: hizmetin başlattığı hostta her iş, hostun oturumunda oturum
// açmış kullanıcının kimliğine bürünülerek çalışır (kullanıcı yoksa o hata); başka türlü başlatılan
// hostta doğrudan.
DosyaCalistirici host_dosya_calistiricisi(bool hizmet);

}  // namespace kestrova
