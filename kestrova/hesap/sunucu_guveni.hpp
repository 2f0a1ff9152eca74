// Hesap sunucusuna güven: hangi kök sertifikalar ve hangi doğrulama anahtarları.
//
// Yerleşik güven: sistemin kök sertifika deposu (Debian'da `ca-certificates`: açık web'in kökleri)
// ve programa derlenmiş iki Ed25519 doğrulama anahtarı (bağlantı biletleri ve güncelleme bilgisi).
// Anahtarların gizli yarıları depoda değildir; yapımcıda durur.
//
// Güven dosyası `sunucu-guveni.json` (ortak klasörde): kendi sunucusunu kuran bir kuruluşun ve
// testlerin dikiş yeri. Yalnız yöneticinin değiştirebildiği bir dosya olarak (cihaz yönetimi
// ilkesinin kuralıyla) okunur; başka her durumda yok sayılır. Alanları, hepsi isteğe bağlı metin:
//   `kokSertifikalari`  PEM dosyasının yolu; verilirse hesap çağrılarının tek kökleri odur (dosya
//                       da yalnız yöneticinin değiştirebildiği bir dosya olmalıdır, yoksa hiçbir
//                       sunucuya güvenilmez)
//   `biletAnahtari`     bilet doğrulama anahtarı, 64 onaltılık hane
//   `guncellemeAnahtari` güncelleme doğrulama anahtarı, 64 onaltılık hane
// Okunamayan, JSON nesnesi olmayan ya da bir alanı metin olmayan dosya yok sayılır. Hiçbir alan bir
// denetimi kapatmaz: sertifika her zaman doğrulanır, imzalar her zaman denetlenir.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cekirdek/tel/hata.hpp"
#include "cekirdek/tel/ikili.hpp"

namespace kestrova {

inline constexpr std::string_view SUNUCU_GUVENI_DOSYASI = "sunucu-guveni.json";

// Yerleşik doğrulama anahtarları (açık yarılar, 64 küçük onaltılık hane).
inline constexpr std::string_view BILET_ANAHTARI = "25c251bb688618e15c527dc2bb6127f4202e0793a91f0ed332f1a9f30934a7be";
inline constexpr std::string_view GUNCELLEME_ANAHTARI =
    "3c3dc0c5cbaa49d2805740e69bee34a3f9a844003ffcfce84f32a6ffb11b9073";

struct SunucuGuveni {
  // Hesap çağrılarının tek kökleri (PEM metni); yoksa sistemin kökleri.
  std::optional<std::string> kok_sertifikalari;
  // Güven dosyası bir kök dosyası adlandırdı ama o okunamadı (ya da kuralı tutmadı): hiçbir sunucuya
  // güvenilmez.
  bool kokler_okunamadi = false;
  std::string bilet_anahtari{BILET_ANAHTARI};            // onaltılık metin
  std::string guncelleme_anahtari{GUNCELLEME_ANAHTARI};  // onaltılık metin
};

// Ortak klasördeki güven dosyası, yoksa yerleşik güven. Her çağrıda yeniden okunur.
SunucuGuveni sunucu_guvenini_oku();

// 64 onaltılık haneden geçerli bir Ed25519 açık anahtarı (küçük dereceli noktalar reddedilir).
std::optional<Bayt32> ed25519_anahtari_coz(std::string_view onaltilik);

}  // namespace kestrova
