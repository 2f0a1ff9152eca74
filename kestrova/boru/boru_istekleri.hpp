// Yerel kanalın istekleri: host bir istemcinin isteğiyle ne yapar ve hostun durumu `Durum` nasıl
// kurulur. İkisi de bir istemcinin konuşma görevinde çalışır; istekler hostun paylaşılan durumunu
// ve veri klasöründeki dosyaları değiştirir, yanıt yalnız isteyen istemciye gider.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "kestrova/boru/boru_iletileri.hpp"
#include "kestrova/boru/host_durumu.hpp"

namespace kestrova {

inline constexpr std::string_view KALICI_YALNIZ_YONETICI = "Kalıcı şifreyi yalnız yönetici değiştirebilir";
inline constexpr std::string_view TAKMA_AD_GECERSIZ =
    "Takma ad ad@firma biçiminde olmalı (harf, rakam, nokta, tire ve @; en çok 64 karakter)";

// İsteklerin hostun başka parçalarına dokunan yanları (sınamalar kendilerininkini verir).
struct IstekKancalari {
  // Çalışan oturumu bitirir (`Kes`).
  std::function<void()> kes;
  // Ayarlar kaydedildi: host süreci kısa sürede biter, hizmet yeni ayarlarla yenisini başlatır.
  std::function<void()> kisa_surede_cik;
  // Tepsi bekçisi artık tepsi başlatmaz (`TepsiKapat`).
  std::function<void()> tepsi_kapat;
  // Panonun tanısı (`PanoTani`).
  std::function<std::string()> pano_tanisi;
  // Kalıcı şifre değişti (yeni şifre ya da yok): hesap bağının denetimi; yoksa bir şey yapılmaz.
  std::function<void(const std::optional<std::string>&)> kalici_degisti;
  // Kişisel kimliğin saklanması (`Hesap`; kimlik ya da yok): hostun bilet denetiminin okuduğu
  // önbelleği de güncel tutan tek yol (hesap kancaları kurar). Yoksa kimlik saklanmaz.
  std::function<void(const std::optional<KisiselKimlik>&)> kisisel_kaydet;
};

// Hizmet kipindeki hostun kancaları: ayrı iş parçacığında 0,6 s sonra çıkış, tepsi bekçisinin
// bayrağı, gerçek pano tanısı. Hesapla ilgili iki kancayı (`kalici_degisti`, `kisisel_kaydet`) host
// ekler.
IstekKancalari hostun_istek_kancalari(std::function<void()> kes);

// İsteği işler ve yanıtını (`Tamam`, `Hata` ya da `Bilgi`) verir; hiç başarısız olmaz. `yetkili`:
// istemcinin süreci yönetici; `sid`: istemcinin kullanıcısının güvenlik tanımlayıcısı.
Sunucudan istegi_isle(HostDurumu& host, Istemciden istek, bool yetkili, const std::optional<std::string>& sid,
                      const IstekKancalari& kancalar);

// Hostun durumu: beş kilit (tek kullanımlık şifre, kalıcı şifre, sunucu bağı, takma ad, bağlı
// görüntüleyici) bu sırayla alınır ve kayıt tamamlanana dek tutulur; ayarlar dosyası o arada okunur.
Durum durum_olustur(const HostDurumu& host);

}  // namespace kestrova
