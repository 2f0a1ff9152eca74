// Yerel ağ keşfinin soketleri: hostun UDP 7071 yanıtlayıcısı, görüntüleyicinin yayın sorgusu ve
// pencerenin taraması.
//
// Kararlar (hangi sorguya yanıt, duyurunun biçimi ve çözümü) kesif.hpp'dedir; burada yalnız
// gönderme, alma ve zamanlama var. Sorgu sınırlı yayına (255.255.255.255) ve bu makinenin yayın
// yapabilen her arayüzünün yönlü yayın adresine gider: sınırlı yayın yalnız öntanımlı yolun
// arayüzünden çıkar, öntanımlı yolu olmayan bir yerel ağda hiç çıkamaz. Portlar ve yayın hedefi
// testler için ayarlanabilir: testler yayını yalnız kendi kurdukları ağ ad alanında yapar.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cekirdek/baglanti/kesif.hpp"
#include "cekirdek/baglanti/kesif_platform.hpp"
#include "cekirdek/tasima/tasima.hpp"
#include "cekirdek/tel/asenkron.hpp"
#include "cekirdek/tel/hata.hpp"

namespace kestrova {

struct KesifAgAyari {
  // Yanıtlayıcının dinlediği adres ve port; sorgunun gittiği port.
  std::string dinleme_adresi = "0.0.0.0";
  std::uint16_t port = KESIF_PORTU;
  // Sorgunun hedefi; sınırlı yayınsa arayüzlerin yönlü yayın adresleri de (`yayin_hedefleri`).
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

// Sorgunun gittiği adresler: verilen adres; o sınırlı yayınsa arayüzlerin yönlü yayın adresleri de
// (her adres bir kez, sınırlı yayın önce).
std::vector<asio::ip::address> yayin_hedefleri(const asio::ip::address& verilen,
                                               const std::vector<platform::AgArayuzu>& arayuzler);

// Metin olarak verilen adres bu makinenin mi: geri döngü ya da arayüzlerden birinin adresi. Adres
// olarak çözülemeyen metin (bilinmeyen kaynak) de bu makineninki sayılır.
bool bu_makinenin_adresi(std::string_view ip, const std::vector<platform::AgArayuzu>& arayuzler);

// Sorguyu her hedefe yayınlar (ilki hemen, sonra her `yineleme`de) ve `toplam_bekleme` boyunca
// yanıt bekler; bir hedefe gönderilememesi ötekileri durdurmaz. Geçerli UTF-8 olmayan, duyuru
// olarak çözülmeyen ya da (numara isteniyorsa) numarası tutmayan yanıtlar yok sayılır. Yanıt yoksa
// boş; ilk turda sorgu hiçbir hedefe gönderilemezse (ör. ağa yol yok) hemen boş. Soket kurulamazsa
// ya da yayın açılamazsa hata.
Gorev<Sonuc<std::optional<YerelBulgu>>> yerelde_ara(std::string sorgu, std::optional<std::uint32_t> istenen,
                                                    KesifAgAyari ayar = {});

// Tarama: "KSTV?*" sorgusuyla `yerelde_ara` gibi, ama süre dolana dek gelen, numarası farklı her
// duyuruyu geliş sırasıyla toplar (aynı numaranın sonraki duyuruları atılır).
Gorev<Sonuc<std::vector<YerelBulgu>>> yerelde_tara(KesifAgAyari ayar);

}  // namespace kestrova
