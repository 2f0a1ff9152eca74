// Kendiliğinden başlatmanın platforma bağlı yeri (kayit_defteri.cpp, platform dosyaları ve
// sınamalar kullanır): oturum açılınca programı `--arka` ile başlatan girdi. Windows'ta bu,
// geçerli kullanıcının Run anahtarındaki `Kestrova` değeridir; Linux'ta masaüstünün oturum açılınca
// okuduğu XDG autostart girdisi (`$XDG_CONFIG_HOME/autostart/kestrova.desktop`, öntanımlı
// `~/.config/autostart`).
#pragma once

#include <filesystem>

#include "cekirdek/tel/hata.hpp"

namespace kestrova::platform {

// Girdinin yolu; kullanıcının yapılandırma yeri bulunamazsa boş.
std::filesystem::path otomatik_baslatma_girdisi_yolu();
// Girdi var ve kapatılmamış mı (Linux'ta `Hidden=true` taşıyan girdi yok sayılır).
bool otomatik_baslatma_girdisi_var_mi();
// Girdiyi yazar: oturum açılınca `"program" --arka` çalışır.
Bos otomatik_baslatma_girdisini_yaz(const std::filesystem::path& program);
// Girdiyi siler; yoksa ya da silinemezse bir şey söylemez.
void otomatik_baslatma_girdisini_sil();

}  // namespace kestrova::platform
