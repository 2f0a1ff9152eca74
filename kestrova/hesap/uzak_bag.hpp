// Uzak hesap bağı: oturum açmış bir kullanıcı, kalıcı şifresini bildiği başka bir bilgisayarı
// (host) oraya gitmeden hesabının firmasına bağlar.
//
// Görüntüleyici yanı (`uzak_bag_baslat`, paylaşım işinin iş parçacığında, bloklar): sunucudan bir
// meydan okuma ister, hosta kalıcı şifreyle bir oturum açar, meydanı hostun cihaz anahtarıyla
// imzalatır (`ImzaIste`), imzayla hostu sunucuya kaydettirip onun cihaz jetonunu alır ve bağı hosta
// yazdırır (`UzakBagIste`). Akış kendi çalışma zamanını kurar; görüntüleyici yanında hiçbir şey
// saklanmaz.
//
// Host yanı: bağ `uzak-bag.json`da (veri klasörü, sıkışık `UzakBag`, jeton "dp1:" korumalı, 0600,
// bütün dosya olarak) durur ve kalıcı şifrenin parmak iziyle (`bag_parmak_izi`) o şifreye bağlıdır.
// Host her başlangıçta, kalıcı şifresi her değiştiğinde ve bilet denetimleri bağa her baktığında
// parmak izini şimdiki kalıcı şifreyle karşılaştırır (`uzak_bagi_denetle`); tutmazsa bağ düşer:
// dosya tek bir yeniden adlandırmayla `uzak-bag-dustu.json` olur (bekleyen düşme bildirimi) ve
// kendi iş parçacığı bildirimi sunucuya gönderir (`bag_dustu_bildir`). Ulaştırılamayan bildirim
// diskte kalır, sonraki başlangıç yeniden gönderir. Hiçbir işlem kilit tutmaz; jetonlar hiçbir
// zaman yazdırılmaz.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cekirdek/tel/hata.hpp"
#include "cekirdek/tel/ikili.hpp"
#include "kestrova/hesap/cihaz_kaydi.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"

namespace kestrova {

inline constexpr std::string_view UZAK_BAG_DOSYASI = "uzak-bag.json";
inline constexpr std::string_view BAG_DUSTU_DOSYASI = "uzak-bag-dustu.json";

namespace metin {
inline constexpr std::string_view ONCE_GIRIS = "Önce Vorn hesabınızla giriş yapın";
inline constexpr std::string_view YANIT_YOK = "yanıt yok";
inline constexpr std::string_view KALICI_SIFRE_HATALI =
    "Kalıcı şifre hatalı. Bilgisayarın kalıcı şifresini doğru yazın; adres defterindeki kayıtta yanlış "
    "kaldıysa orayı da düzeltin.";
inline constexpr std::string_view GECICI_SIFRE_VERILDI =
    "Bu şifre bilgisayarın geçici şifresi; paylaşmak için kalıcı (sabit) şifre gerekir.";
inline constexpr std::string_view KANAL_KAPALI = "channel closed";
inline constexpr std::string_view OZELLIK_DESTEKLENMIYOR =
    "Bilgisayardaki Kestrova bu özelliği desteklemiyor; önce o bilgisayarı güncelleyin";
inline constexpr std::string_view BAGLAMA_REDDEDILDI = "Bilgisayar bağlamayı reddetti";
inline constexpr std::string_view SUNUCU_YANITI_BEKLENMEDIK = "Sunucu yanıtı beklenmedik";
inline constexpr std::string_view BILGISAYAR_YANIT_VERMEDI = "Bilgisayardan yanıt gelmedi";
inline constexpr std::string_view BAG_KAYDEDILEMEDI = "Bilgisayar bağı kaydedemedi";
inline constexpr std::string_view KALICI_SIFRE_YOK = "Bu bilgisayarda kalıcı şifre yok";
inline constexpr std::string_view GECERSIZ_ISTEK = "geçersiz istek";
}  // namespace metin

// SHA-256("kestrova-uzak-bag-parmak:" ‖ şifrenin baytları), 64 küçük onaltılık hane. Şifre
// saklandığı gibi, kırpılmadan.
std::string bag_parmak_izi(std::string_view kalici_sifre);

std::filesystem::path uzak_bag_yolu();
std::filesystem::path bag_dustu_yolu();

// ---- Host yanı ----

// Geçerli bağ (jetonu çözülmüş) ya da yok. Dosya yoksa, okunmazsa ya da geçerli bir UzakBag değilse
// yok ve dosyaya dokunulmaz. Parmak izi verilen şifreyle tutuyorsa jeton çözülür (çözülemezse yok,
// dosya kalır). Şifre yoksa ya da başkaysa dosya `uzak-bag-dustu.json` olur (eski bekleyenin yerine)
// ve yeniden adlandırma başardıysa bildirimi yeni bir iş parçacığı gönderir; yok döner.
std::optional<UzakBag> uzak_bagi_denetle(const std::optional<std::string>& kalici_sifre);

// Bekleyen düşme bildirimini gönderir. Dosya yoksa döner; geçerli bir UzakBag değilse döner ve dosya
// kalır; jetonu çözülemezse dosya silinir (ileti yok). Başarı, 401 ya da 403: dosya silinir ve
// başarı satırı standart hataya; öteki durumlar ve taşıma hatası: dosya kalır, yeniden deneme satırı.
void bag_dustu_bildir();

// Hostun bağ yazıcısı: `UzakBagIste`nin üç metni, hostun o anki kalıcı şifresi ve açık anahtarı.
// Şifre yoksa "Bu bilgisayarda kalıcı şifre yok"; firma kimliği 1–64, jeton 20–200 bayt değilse
// "geçersiz istek"; jeton korunamaz ya da dosya yazılamazsa "Hesap bağı kaydedilemedi: {}" (hiçbir
// şey saklanmaz). Başarıda sahip adının ilk 80 karakteriyle "bu bilgisayar uzaktan {} hesabına
// bağlandı (adres defterinden paylaşım)" standart hataya yazılır.
std::optional<std::string> uzak_bagi_yaz(const std::string& firma_id, const std::string& jeton,
                                         const std::string& sahip, const std::optional<std::string>& kalici_sifre,
                                         const Bayt32& acik);

// ---- Görüntüleyici yanı ----

// Akışın beklemeleri (sınamalar kısaltır) ve hedef metni.
struct UzakBagAyari {
  std::chrono::nanoseconds baglanti = std::chrono::seconds(45);   // bağlandı bildirimi
  std::chrono::nanoseconds hata_bekleme = std::chrono::seconds(2);  // oturumun hata metni
  std::chrono::nanoseconds ileti = std::chrono::seconds(15);       // her yanıt beklemesi
  std::chrono::nanoseconds bitis = std::chrono::milliseconds(300);  // OturumuBitir gidebilsin
  // Hosta `hedefe_ulas` ile ulaşılır, sinyal sunucusu `sunucu_adresi_bul` (sözcüksüz); hedef
  // numaranın gruplu metnidir, verilirse bu metin (sınamalar: geri döngüde bir IP adresi).
  std::optional<std::string> hedef;
};

// Bütün akış: cihaz başlıkları, başlatma çağrısı (meydan, firma kimliği, sahip), sonra `uzak_bag_kur`
// kendi çalışma zamanında. Başarı ya da kullanıcının göreceği tek bir metin.
Bos uzak_bag_baslat(const std::optional<CihazKaydi>& kayit, std::uint32_t numara, const std::string& kalici_sifre,
                    const std::string& ad, const UzakBagAyari& ayar = {});

// Başlatma çağrısından sonraki akış; çağıran iş parçacığında kendi çalışma zamanıyla sonuna dek.
Bos uzak_bag_kur(const std::string& kalici_sifre, const std::string& meydan, const std::string& ad,
                 const std::string& firma_id, const std::string& sahip, const CihazKaydi& kayit,
                 std::uint32_t numara, const UzakBagAyari& ayar = {});

// Kayıt çağrısı: hostun cihaz jetonu (boş da olabilir) ya da hata metni.
Sonuc<std::string> uzak_bagi_kaydet(const std::optional<CihazKaydi>& kayit, const std::string& meydan,
                                    const Bayt32& host_acik, std::uint32_t numara, const std::string& ad,
                                    std::span<const std::uint8_t> imza);

// Uzaktan bağlanmış bir bilgisayarı hesaptan çıkarır (paylaşımları da kalkar).
Bos uzak_bagi_kaldir(const std::optional<CihazKaydi>& kayit, std::uint32_t numara);

}  // namespace kestrova
