// Kasa ve özel şube anahtarları: kasayı ve özel şubeyi açmak (şifre anahtarı çözer, anahtar
// defterin taşıdığı sürümle yerel depoya girer), kasayı kurmak ve şifresini değiştirmek, özel şube
// kurmak ve bir şubeye kendi şifresini vermek.
//
// Şifreler hiç saklanmaz ve gönderilmez; sunucuya yalnız sarılmış anahtar (`salt`, `kdf`,
// `wrappedKey`) ve mühürlü metinler gider. Şifre değişikliğinde eski anahtarın mühürlediği her şey
// bu bilgisayarda açılıp yeni anahtarla yeniden mühürlenir ve tek istekte gönderilir; bir mühür
// açılmazsa hiçbir şey gönderilmez. Anahtar saklayan her işlem depoyu yükler, tek çifti değiştirir
// ve depoyu yazar; öteki çiftler kalır. Açma işlemleri istek göndermez; kurma ve değiştirme
// işlemleri defteri (kasa değişikliği dışında) yeniden okumaz, çağıran okur.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cekirdek/tel/hata.hpp"
#include "kestrova/defter/defter.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"

namespace kestrova {

inline constexpr std::string_view DEFTER_OKUNMADI = "defter okunmadı";
inline constexpr std::string_view SUBE_BULUNAMADI = "Şube bulunamadı";
inline constexpr std::string_view SUBE_OZEL_DEGIL = "Bu şube özel değil";
inline constexpr std::string_view SUBE_SIFRESI_YANLIS = "Şube şifresi yanlış";
inline constexpr std::string_view ONCE_KASAYI_ACIN = "Kasa şifresini değiştirmek için önce kasayı açın";

// Yeni kasanın etiketleri: Yazarkasa (mavi), Sunucu (gri), Kritik (kırmızı), Bakımda (sarı).
std::vector<Etiket> varsayilan_etiketler();

// Kasa anahtarını şifreyle çözüp defterin kasa sürümüyle saklar. Hatalar: "Adres defteri kasası
// kurulmadı", `kasa_anahtarini_coz`un metni, deponun yazılamaması.
Bos kasayi_ac(const Defter& defter, std::string_view sifre);
// Özel şubenin anahtarını çözüp şubenin sürümüyle saklar: "Şube bulunamadı", "Bu şube özel
// değil", her çözme hatası "Şube şifresi yanlış".
Bos sube_kilidini_ac(const Defter& defter, std::string_view sube_id, std::string_view sifre);
// Defterde kasa yoksa kurar (varsayılan etiketlerle), varsa şifresini değiştirir; yeni anahtar
// sunucunun verdiği sürümle saklanır ve defter yeniden okunur.
Bos kasa_sifresini_belirle(Defter& defter, std::string_view yeni_sifre);
// Yeni özel şube (sürüm 1); kasa anahtarı gerekmez. Yeni şubenin kimliği (yanıtta yoksa boş).
Sonuc<std::string> ozel_sube_olustur(const Defter& defter, std::string_view ad, std::string_view sifre,
                                     const std::vector<std::string>& kisiler);
// Şubeye (paylaşılan ya da özel) yeni kendi şifresini verir: adı ve kayıtları yeni anahtarla.
Bos subeyi_ozellestir(const Defter& defter, std::string_view sube_id, std::string_view sifre,
                      const std::vector<std::string>& kisiler);

}  // namespace kestrova
