// `hizmet durum [--pano]` ve `hizmet yenile`: konsoldaki kişi bu oturumun hizmet hostuna yerel
// kanaldan bağlanır; `durum` hostun numarasını, tek kullanımlık şifresini ve kalıcı şifrenin olup
// olmadığını (`--pano` ile hostun panoda ne gördüğünü de) yazar, `yenile` hostun geçerli ayarlarını
// ona geri gönderir: host kaydeder ve biter, hizmet yenisini başlatır.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "cekirdek/tel/hata.hpp"

namespace kestrova {

struct HizmetKomutuSureleri {
  // `--pano`: yanıt yuvasına bakma aralığı ve sayısı (en çok 3 s).
  std::chrono::milliseconds pano_araligi{100};
  int pano_bakisi = 30;
  // `yenile`: hostun kapanmasına tanınan süre.
  std::chrono::milliseconds yenile_beklemesi{2000};
};

// Satırlar standart çıktıya yazılır.
Bos hizmet_durum_komutu(const std::vector<std::string>& sozcukler, const HizmetKomutuSureleri& sureler = {});
Bos hizmet_yenile_komutu(const HizmetKomutuSureleri& sureler = {});

}  // namespace kestrova
