// Cihaz kaydı: bu cihazın bir hesabın firmasına kaydı (firma kimliği ve sunucunun verdiği cihaz
// jetonu) ve cihaz adına yapılan çağrıların iki başlığı.
//
// Dosya: veri klasöründe `cihaz-kaydi.json`, sıkışık JSON {"firmaId":…,"jeton":"dp1:…"}; jeton bu
// hesaba bağlı korumalı biçimdedir (`yerel_sifrele`), hiçbir zaman düz metin değil. Girişin yanıtı
// kullanıcıyı verdiyse kayıt onu da taşır: "kullanici":{"ad":…,"eposta":…} (yoksa anahtar yazılmaz;
// bu anahtarı bilmeyen okuyucu onu yok sayar). Dosya bütün olarak ve yalnız sahibine açık (0600)
// yazılır. Bellekteki kayıtta jeton düz metindir. Her çağıran kaydı gerektiğinde yeniden okur;
// modül durum tutmaz.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cekirdek/tel/hata.hpp"
#include "cekirdek/tel/ikili.hpp"
#include "kestrova/hesap/api_istemcisi.hpp"

namespace kestrova {

inline constexpr std::string_view CIHAZ_KAYDI_DOSYASI = "cihaz-kaydi.json";

// Girişin yanıtındaki kullanıcı; boş alan "yok" demektir.
struct CihazKullanicisi {
  std::string ad;
  std::string eposta;
  bool operator==(const CihazKullanicisi&) const = default;
};

struct CihazKaydi {
  std::string firmaId;
  std::optional<std::string> jeton;  // düz metin; yoksa (ya da boşsa) kayıt cihaz başlıklarına yetmez
  // Giriş yapan kullanıcı (ad ve e-posta), girişin yanıtı verdiyse; hesap düğmesi ve menüsü için.
  std::optional<CihazKullanicisi> kullanici = std::nullopt;
  bool operator==(const CihazKaydi&) const = default;
};

// Cihaz kimliği: açık anahtarın 64 küçük onaltılık hanesi.
std::string cihaz_kimligi(const Bayt32& acik);

std::filesystem::path cihaz_kaydi_yolu();
// Kayıt dosyası; yoksa, okunmazsa ya da `firmaId` metni yoksa yok. Jeton çözülemezse jetonsuz.
std::optional<CihazKaydi> cihaz_kaydini_oku(const std::filesystem::path& yol = cihaz_kaydi_yolu());
// Jetonu korur ve dosyayı yazar. Koruma olmazsa hiçbir şey yazılmaz (sır düz metin yazılmaz).
Bos cihaz_kaydini_yaz(const CihazKaydi& kayit, const std::filesystem::path& yol = cihaz_kaydi_yolu());

// `X-Kestrova-Cihaz` ve `X-Kestrova-Jeton` başlıklarının değerleri.
struct CihazBasliklari {
  std::string cihaz;
  std::string jeton;
  Basliklar basliklar() const { return {{"X-Kestrova-Cihaz", cihaz}, {"X-Kestrova-Jeton", jeton}}; }
};

// Kayıt yoksa ya da jetonsuzsa yok: çağıran sunucuya gitmez ve durumu kendi sözleriyle bildirir.
std::optional<CihazBasliklari> cihaz_basliklari(const Bayt32& acik, const std::optional<CihazKaydi>& kayit);
// Kayıt dosyasından.
std::optional<CihazBasliklari> cihaz_basliklari(const Bayt32& acik);

}  // namespace kestrova
