// Tarayıcıyla giriş: dış bir kimlik sağlayıcısıyla (ör. "google", "apple") giriş.
//
// Program sağlayıcının sayfalarını hiç görmez: hesap sunucusunun giriş adresini varsayılan
// tarayıcıda açtırır (çağıran, `varsayilanla_ac` ile; kabuk yok), 127.0.0.1'de sistemin seçtiği
// bir kapıda tarayıcının tek geri dönüşünü bekler, sekmede küçük bir sonuç sayfası gösterir ve
// aldığı tek kullanımlık kodu girişe çevirir. Takas PKCE (RFC 7636, S256) ile korunur: rastgele
// doğrulayıcı programda kalır, adreste yalnız onun SHA-256 özeti gider.
//
// Bekleme bir iş parçacığını en çok 300 saniye (ve bir takas çağrısı) tutar; dinleyiciyi 120 ms'de
// bir yoklar ve her yoklamadan önce iptal bayrağına bakar. Pencere iş parçacığı yalnız bayrağı
// kurar. Süreler sınamalar için verilebilir.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cekirdek/tel/hata.hpp"
#include "kestrova/hesap/hesap.hpp"
#include "kestrova/hesap/yerel_dinleyici.hpp"

namespace kestrova {

inline constexpr std::string_view TARAYICIDA_TAMAMLANMADI = "Tarayıcıda giriş tamamlanmadı; yeniden deneyin";
inline constexpr std::string_view GIRIS_TAMAMLANAMADI = "Giriş tamamlanamadı";

struct SosyalGiris {
  std::string adres;        // tarayıcıda açılacak giriş adresi
  std::string dogrulayici;  // PKCE doğrulayıcısı, 43 karakter
  YerelDinleyici dinleyici;
};

// Dinleyiciyi açar, adresi ve doğrulayıcıyı hazırlar.
Sonuc<SosyalGiris> sosyal_giris_baslat(std::string_view saglayici);
// (adres, doğrulayıcı): "{api_adresi}/auth/sosyal/{sağlayıcı}/baslat?koken={köken, ':' → %3A}&cc={özet}".
std::pair<std::string, std::string> sosyal_giris_adresi(std::string_view saglayici, std::string_view koken);

struct SosyalBeklemeAyari {
  std::chrono::milliseconds sure = std::chrono::seconds(300);
  std::chrono::milliseconds yoklama = std::chrono::milliseconds(120);
  std::chrono::milliseconds okuma = std::chrono::milliseconds(5000);
  std::function<std::chrono::steady_clock::time_point()> saat = [] { return std::chrono::steady_clock::now(); };
};

// Tek geçerli geri dönüşü bekler. `kod` gelirse takas eder; `hata` gelirse o metin (kaçışsız) hatadır;
// ikisi de yoksa ya da iptal edildiyse hata metni boştur. Dinleyici her durumda kapanır.
Sonuc<GirisSonucu> sosyal_giris_bekle(SosyalGiris giris, const std::atomic<bool>& iptal, const KayitBaglami& baglam,
                                      const SosyalBeklemeAyari& ayar = {});
// POST /auth/sosyal/takas {dogrulayici, kod}; iki adım isteyen yanıt "Giriş tamamlanamadı".
Sonuc<GirisYapildi> sosyal_kodu_takas_et(std::string_view kod, std::string_view dogrulayici, const KayitBaglami& baglam);

// Sorgudaki bir parametrenin çözülmüş değeri ("+" boşluk, "%hh" bayt, bozuk UTF-8 yerine U+FFFD);
// parametre yoksa yok.
std::optional<std::string> sorgu_degeri(std::string_view sorgu, std::string_view anahtar);
// & < > " kaçışlı metin.
std::string html_kacis(std::string_view metin);

}  // namespace kestrova
