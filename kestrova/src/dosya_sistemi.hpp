// Aktarımın uygulama tarafındaki dosya sistemi bağlantıları: hostun dosya işi çalıştırıcısı ve
// alma/pano resmi klasörleri.
#pragma once

#include <filesystem>

#include "cekirdek/aktarim_dosya.hpp"

namespace kestrova {

// Hostun dosya işi çalıştırıcısı: hizmetin başlattığı hostta her iş, hostun oturumunda oturum
// açmış kullanıcının kimliğine bürünülerek çalışır (kullanıcı yoksa o hata); başka türlü başlatılan
// hostta doğrudan.
DosyaCalistirici host_dosya_calistiricisi(bool hizmet);

// Alınan dosyaların ve pano resimlerinin klasörü: hizmetin başlattığı hostta genel klasör, yoksa
// kullanıcının geçici klasörü (yalnız bu hesaba açık hazırlanır).
std::filesystem::path alma_klasoru_bul(bool hizmet);

}  // namespace kestrova
