// `hizmet durum [--pano]` ve `hizmet yenile`: konsoldaki kişi bu oturumun hizmet hostuna yerel
// kanaldan bağlanır; `durum` hostun numarasını, tek kullanımlık şifresini ve kalıcı şifrenin olup
// olmadığını (`--pano` ile hostun panoda ne gördüğünü de) yazar, `yenile` hostun geçerli ayarlarını
// ona geri gönderir: host kaydeder ve biter, hizmet yenisini başlatır. Hizmet kuruluyken kalıcı
// şifre komutları da şifreyi aynı kanaldan hizmetin hostuna verir.
#pragma once

#include <chrono>
#include <optional>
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
  // Kalıcı şifre: kanal bulunana dek (host yeniden başlıyor olabilir) ve hostun yanıtı için süre.
  std::chrono::milliseconds kanal_beklemesi{6000};
  std::chrono::milliseconds yanit_beklemesi{5000};
};

// Satırlar standart çıktıya yazılır.
Bos hizmet_durum_komutu(const std::vector<std::string>& sozcukler, const HizmetKomutuSureleri& sureler = {});
Bos hizmet_yenile_komutu(const HizmetKomutuSureleri& sureler = {});

// Hizmet kuruluyken `host --kalici-sifre-belirle` / `--kalici-sifre-sil`: gözetimsiz erişimin şifresi
// hizmetin hostunundur; istek bu oturumun hizmet hostuna yerel kanaldan gider, host kaydedip hemen
// kullanır. Kanal bulunamaz, host reddeder ya da yanıt vermezse hata (hostun reddi kendi metniyle).
Bos hizmetin_kalici_sifresini_ayarla(std::optional<std::string> sifre, const HizmetKomutuSureleri& sureler = {});

}  // namespace kestrova
