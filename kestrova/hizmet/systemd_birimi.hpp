// Açılışta hizmet yöneticisini başlatan systemd birimi (betikler/kestrova-hizmetler.service,
// programa gömülü): systemd çalışan makinede `hizmet kur` onu kurar ve etkinleştirir, `hizmet
// kaldir` etkisizleştirip siler; systemd yoksa ikisi de hiçbir şey yapmaz.
//
// systemd'nin çalıştığı `<kök>/run/systemd/system` klasörünün varlığından anlaşılır; birim
// `<kök>/etc/systemd/system/` altına yazılır. Kök KESTROVA_SYSTEMD_KOKU'dur (yoksa "/"; sınamalar
// kendi klasörlerini verir); birimler `systemctl` ile (PATH'te aranır) yönetilir.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "cekirdek/tel/hata.hpp"

namespace kestrova {

inline constexpr std::string_view SYSTEMD_BIRIMI = "kestrova-hizmetler.service";

std::filesystem::path systemd_koku();
bool systemd_calisiyor();
std::filesystem::path systemd_birimi_yolu();

// Gömülü birimin bu kurulum için metni: ExecStart kurulu programı çalıştırır; ProgramData
// ortamda verilmişse hizmet yöneticisi de onu alır (hizmet veritabanı orada).
std::string systemd_birimi_metni(const std::filesystem::path& program);

// systemd çalışıyorsa birimi yazar, `systemctl daemon-reload` ve `systemctl enable` çağırır.
Bos systemd_birimini_kur(const std::filesystem::path& program);
// Birim kuruluysa `systemctl disable` çağırır, birimi siler, `systemctl daemon-reload` çağırır.
Bos systemd_birimini_kaldir();

}  // namespace kestrova
