// Gözetimsiz erişimin kurulması ve kaldırılması (yönetici süreçte): `hizmet kur [--veri <klasör>]`,
// `hizmet kaldir` ve programın bütünüyle kaldırılması `kaldir`.
//
// Kurulum programı kurulu yerine kopyalar, hizmet klasörünü yalnız yöneticilere açık hazırlar ve
// kimlik devrini yazar, güvenlik duvarı kuralını, kısayolları ve kaldırma kaydını yazar, yazılımın
// Ctrl+Alt+Del üretmesine izin verir, hizmeti yaratır (ya da yeniden yapılandırır) ve başlatır.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include "cekirdek/tel/hata.hpp"

namespace kestrova {

class Hizmet;

inline constexpr std::string_view KURULUM_YONETICI_ISTER = "Hizmet kurulumu yönetici yetkisi ister";
inline constexpr std::string_view KALDIRMA_YONETICI_ISTER = "Hizmeti kaldırmak yönetici yetkisi ister";

// Kurulum. `veri`: devrin kaynağı olan veri klasörü; yoksa kurulumu isteyen kullanıcınınki.
Bos hizmeti_kur(const std::optional<std::filesystem::path>& veri);
// Hizmeti durdurur ve siler; devir dosyasını ve güvenlik duvarı kuralını kaldırır.
Bos hizmeti_kaldir();
// Yönetici değilse kendini yönetici olarak `kaldir` ile çalıştırıp bekler; yöneticiyse hizmeti,
// kısayolları, kaldırma kaydını, kuralı ve kurulu programı kaldırır.
Bos programi_kaldir();

// Durdurma denetimini gönderir; en çok 20 s, 300 ms arayla durumunu sorarak durmasını bekler.
void hizmeti_durdur_bekle(Hizmet& hizmet);
// Bu program dosyasından başlamış öteki süreçleri sonlandırır: bu sürecin bağlama ad alanında
// çalışan ve program dosyası bu dosyanın kendisi olanları (başka bir kapsayıcıdaki kurulumu değil).
void kopyalari_sonlandir(const std::filesystem::path& program);
// Kopyalama denemeleri: ilki ve 20 yeniden deneme, 0,5 s arayla.
inline constexpr int KOPYALAMA_DENEMESI = 21;
// Programı `hedef`in yanına yazar ve üstüne taşır; başarısızsa yeniden dener.
Bos programi_kopyala(const std::filesystem::path& kaynak, const std::filesystem::path& hedef,
                     std::chrono::milliseconds aralik = std::chrono::milliseconds(500));

}  // namespace kestrova
