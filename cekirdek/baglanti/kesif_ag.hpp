// Yerel ağ keşfinin soketleri: hostun UDP 7071 yanıtlayıcısı ve görüntüleyicinin yayın sorgusu.
//
// Kararlar (hangi sorguya yanıt, duyurunun biçimi ve çözümü) kesif.hpp'dedir; burada yalnız
// gönderme, alma ve zamanlama var. Portlar ve yayın hedefi testler için ayarlanabilir: testler
// yayını yalnız kendi kurdukları ağ ad alanında yapar.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cekirdek/baglanti/kesif.hpp"
#include "cekirdek/tasima/tasima.hpp"
#include "cekirdek/tel/asenkron.hpp"
#include "cekirdek/tel/hata.hpp"

namespace kestrova {

struct KesifAgAyari {
  // Yanıtlayıcının dinlediği adres ve port; sorgunun gittiği port.
  std::string dinleme_adresi = "0.0.0.0";
  std::uint16_t port = KESIF_PORTU;
  // Sorgunun hedefi.
  std::string yayin_adresi = "255.255.255.255";
  // Sorgunun toplam bekleyişi (soket hazır olduğundan beri) ve yineleme aralığı.
  std::chrono::milliseconds toplam_bekleme{1200};
  std::chrono::milliseconds yineleme{200};
};

// Hostun yanıtlayıcısı: port ve ad başlangıçtakilerdir; numara ve takma ad her sorguda
// hücrelerinden okunur. Bağlama ya da alma başarısız olursa o hatayla biter (host keşifsiz çalışmayı sürdürür);
// yoksa iptal edilene dek sürer. `hazir`, verilmişse, soket bağlanınca yerel portla çağrılır.
Gorev<Bos> yerel_kesif_yanitla(std::shared_ptr<const NumaraHucresi> numara, std::uint16_t port, std::string ad,
                               std::shared_ptr<TakmaAdHucresi> takma_ad, bool tarama,
                               KesifAgAyari ayar = {},
                               std::function<void(std::uint16_t)> hazir = {});

// Bir sorgunun ilk uygun yanıtı: duyuru ve yanıtın geldiği adres.
struct YerelBulgu {
  YerelDuyuru duyuru;
  SoketAdresi kaynak;
};

// Sorguyu yayınlar (ilki hemen, sonra her `yineleme`de) ve `toplam_bekleme` boyunca yanıt
// bekler. Geçerli UTF-8 olmayan, duyuru olarak çözülmeyen ya da (numara isteniyorsa) numarası
// tutmayan yanıtlar yok sayılır. Yanıt yoksa boş; sorgu hiç gönderilemezse (ör. ağa yol yok) de
// boş. Soket kurulamazsa ya da yayın açılamazsa hata.
Gorev<Sonuc<std::optional<YerelBulgu>>> yerelde_ara(std::string sorgu, std::optional<std::uint32_t> istenen,
                                                    KesifAgAyari ayar = {});

}  // namespace kestrova
