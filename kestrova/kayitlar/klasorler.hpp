// Programın klasörleri: kullanıcının veri klasörü, makinenin ortak klasörü, geçici, genel ve
// indirilenler klasörleri. Ortam değişkenleri (LOCALAPPDATA, ProgramData, PUBLIC, USERPROFILE,
// HOME, KESTROVA_ORTAK) her platformda aynı adla okunur; testler klasörleri böyle yönlendirir.
#pragma once

#include <filesystem>
#include <string_view>

#include "cekirdek/tel/hata.hpp"

namespace kestrova {

// Ürün klasörünün adı.
inline constexpr std::string_view URUN_KLASORU = "Kestrova";

// Kullanıcının veri klasörü: LOCALAPPDATA/Kestrova; değişken yoksa platformun kullanıcıya özel
// veri yeri (Linux'ta XDG_DATA_HOME ya da ~/.local/share altında Kestrova; kullanıcı koruma
// anahtarı da LOCALAPPDATA'ya bakmaksızın aynı yerdedir). Her çağrıda bütün
// üst klasörleriyle yaratılır (yalnız sahibine açık); yaratılamazsa yol yine döner.
std::filesystem::path veri_klasoru();

// `veri_klasoru`nun yolu; yaratmaz.
std::filesystem::path veri_klasoru_yolu();
// Kullanıcının yapılandırma klasörü: kullanıcı kapsamlı koruma anahtarının yeri (Linux'ta
// XDG_CONFIG_HOME ya da ~/.config altında Kestrova); bulunamazsa boş. Yaratmaz.
std::filesystem::path yapilandirma_klasoru_yolu();

// Sistem hesabının (hizmetin ve onun başlattığı hostun hesabı) profili: ürünün makine klasöründe
// `sistem`, yalnız yöneticiye açık (Linux'ta /var/lib/Kestrova/sistem, kökün 0700 klasörü). Hizmet
// yöneticisi hizmeti bu profilin ortamıyla başlatır; hizmetin veri klasörü ve koruma anahtarı
// buradadır.
std::filesystem::path sistem_profili_klasoru();

// Makinenin ortak klasörü: KESTROVA_ORTAK olduğu gibi; yoksa ProgramData/Kestrova; o da yoksa
// platformun makine kökü altında Kestrova. Yaratmaz.
std::filesystem::path ortak_klasor();

// Ürünün makine klasörü (KESTROVA_ORTAK'a bakmaz): ProgramData/Kestrova ya da makine kökü.
std::filesystem::path urun_makine_klasoru();

// Hizmetin klasörü: ürünün makine klasöründe `hizmet`.
std::filesystem::path hizmet_veri_klasoru();

// Kullanıcıya özel geçici klasör (paylaşılan /tmp'de de başkası ele geçiremez: adı başka bir hesap
// önceden aldıysa kullanıcının kendi önbellek klasöründe bir klasör). Yaratmaz; kullanmadan önce
// `ozel_klasor_hazirla` ile hazırlanmalıdır.
std::filesystem::path gecici_klasor();

// PUBLIC/Kestrova; değişken yoksa platformun herkesin erişebildiği klasörü altında Kestrova.
// Hizmetin hostunun geçici dosyaları (alınan dosyalar, pano resimleri) buradadır; bütün yerel
// hesapların oturumları onlara ulaşır. Linux'ta /var/tmp/Kestrova: hesaplar arası paylaşılan,
// yeniden başlatmada silinmeyen geçici dosyaların yeri (/srv bir sitenin sunduğu veri içindir).
std::filesystem::path genel_klasor();

// Görüntüleyicinin aldığı dosyaların son yeri: USERPROFILE/Downloads/Kestrova; değişken yoksa
// platformun indirilenler klasöründe Kestrova. Linux'ta bu, kullanıcının XDG indirilenler
// klasörüdür (user-dirs.dirs'teki XDG_DOWNLOAD_DIR; Türkçe bir masaüstünde ~/İndirilenler), yoksa
// ~/Downloads (ev klasörü de yoksa sistemin geçici klasöründe Downloads).
std::filesystem::path indirilenler_klasoru();

// Klasörü (üstleriyle) yaratır ve yalnız bu hesaba açık olduğunu denetler: sahibi bu hesap
// olmalı, kipi 0700'e çekilir. Başkasına ait bir klasör, bağ ya da dosya reddedilir.
Bos ozel_klasor_hazirla(const std::filesystem::path& klasor);
// Aynısı, herkesin girip okuyabildiği ama yalnız bu hesabın yazabildiği (0755) bir klasör için:
// hizmetin hostunun paylaşılan klasörü (içinde her kullanıcının kendi klasörü ve pano resimleri).
Bos paylasilan_klasor_hazirla(const std::filesystem::path& klasor);

}  // namespace kestrova
