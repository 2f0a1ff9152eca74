// Kayıt defteri değerleri: programın yazdığı birkaç ayar değeri (bağlantı şeması, kendiliğinden
// başlatma, kaldırma kaydı, ilke değeri). Linux'ta her kök (kullanıcı, makine) için dosyada
// tutulan küçük bir depo; yazma kilit altında ve bütün dosya olarak yapılır. Anahtar ve değer
// adları büyük/küçük harf ayırmadan karşılaştırılır.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cekirdek/tel/hata.hpp"

namespace kestrova {

enum class KayitKoku : std::uint8_t { GecerliKullanici, YerelMakine };

// Açılmış (gerekirse yaratılmış) bir anahtar.
struct KayitAnahtari {
  KayitKoku kok;
  std::string alt_anahtar;
};

using KayitDegeri = std::variant<std::uint32_t, std::string>;

// Anahtarı açar ya da yaratır. Hata: "{alt anahtar}: {sistem hatası}".
Sonuc<KayitAnahtari> anahtar_ac(KayitKoku kok, const std::string& alt_anahtar);
Bos deger_sil(KayitKoku kok, const std::string& alt_anahtar, const std::string& ad);
// Anahtarı bütün değerleri ve alt anahtarlarıyla siler; anahtar yoksa hata.
Bos anahtar_sil(KayitKoku kok, const std::string& alt_anahtar);
bool deger_var_mi(KayitKoku kok, const std::string& alt_anahtar, const std::string& ad);
Bos dword_yaz(KayitKoku kok, const std::string& alt_anahtar, const std::string& ad, std::uint32_t deger);
// `ad` yoksa anahtarın varsayılan değeri.
Bos metin_degeri_yaz(KayitKoku kok, const std::string& alt_anahtar, const std::optional<std::string>& ad,
                     const std::string& deger);
std::optional<KayitDegeri> deger_oku(KayitKoku kok, const std::string& alt_anahtar,
                                     const std::optional<std::string>& ad);
// Anahtarın bütün değerleri (ad, değer), adların küçük harfli sırasıyla.
std::vector<std::pair<std::string, KayitDegeri>> degerleri_oku(KayitKoku kok, const std::string& alt_anahtar);

// Kendiliğinden başlatma: oturum açılınca çalışan programın `"yolu" --arka` ile başlaması. Girdi
// platformundur (otomatik_baslatma_platform.hpp: Windows'ta geçerli kullanıcının Run anahtarında
// `Kestrova` değeri, Linux'ta XDG autostart girdisi). Açmak çalışan programın yolunu yazar (yol
// bulunamaz ya da girdi yazılamazsa hata); kapatmak girdiyi siler ve hep başarıdır.
inline constexpr const char* OTOMATIK_BASLATMA_ANAHTARI = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
bool otomatik_baslatma_acik_mi();
Bos otomatik_baslatmayi_ayarla(bool acik);

// Deponun dosyası (testler ve tanı için).
std::filesystem::path kayit_dosyasi(KayitKoku kok);

}  // namespace kestrova
