// Hızlı destek ekranının kartları ve altbilgisi: onay isteği kartı (iki eşit yanıt düğmesi),
// süren oturumun kartı (bağlantıyı kesme düğmesi) ve iki satırlık altbilgi; hepsi ortadaki panelle
// birlikte `hizli_ekrani`nda. Çizim işlevleri durum değiştirmez: kullanıcının seçimini
// `HizliEylem` olarak döndürür, pencere uygular (isteği yuvadan çıkarır, onay masasına yanıtlar,
// oturumu keser).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kestrova/arayuz/hizli_destek_paneli.hpp"

namespace kestrova {

enum class HizliEylem : std::uint8_t { Yok, IzinVer, Reddet, Kes };

// Ekranın sabit renkleri (panelinkilere ek olarak).
namespace hizli_renk {
inline constexpr RenkRgba IZIN = onaltilik(0x129E63);
inline constexpr RenkRgba RET = onaltilik(0x0E1636);
inline constexpr RenkRgba RET_YAZISI = onaltilik(0xE6EAF5);
inline constexpr RenkRgba KES = onaltilik(0xC9281C);
}  // namespace hizli_renk

// Soranın adı, "bilgisayarınıza bağlanmak istiyor" ve yanıt düğmeleri, tam genişlikte bir kartta.
HizliEylem hizli_istek_karti(const std::string& ad);
// Yan yana iki düğme, her biri (genişlik − 10) / 2 × 40: "İzin ver" ve "Reddet". `genislik`
// kartın iç genişliğidir.
HizliEylem hizli_onay_dugmeleri(float genislik);
// "● Bağlı", görüntüleyicinin adı, "ekranınızı görüyor ve yönetebiliyor" ve "Bağlantıyı kes".
HizliEylem hizli_oturum_karti(const std::string& ad);
// "Pencereyi kapatınca bağlantı biter" ve "Kestrova ile · uçtan uca şifreli", alanın dibinde.
void hizli_alt_bilgi();

// Bütün ekran: panel; hata yoksa önce bekleyen onay isteği, yoksa bağlı görüntüleyici kartı; ve
// altbilgi (hata halinde yok).
struct HizliEkrani {
  HizliPanel panel;
  std::optional<std::string> istek_adi;
  std::optional<std::string> oturum_adi;
};
HizliEylem hizli_ekrani(HizliEkrani ekran);

}  // namespace kestrova
