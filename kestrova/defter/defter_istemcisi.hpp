// Hesap sunucusundaki adres defterinin istemcisi: istemciyi açmak (`defter_ac`), her defter
// yolunun geçtiği istek çerçevesi (`defter_istegi_hazirla`, `defter_istegi`) ve hiçbir şey
// mühürlemeyen düz istekler (şube ve kayıt silme, firmanın kişileri).
//
// Çerçeve: adres API tabanı + "/kestrova/" + yol; her istekte cihaz başlıkları (`X-Kestrova-Cihaz`,
// `X-Kestrova-Jeton`); gövde varsa sıkışık JSON (anahtarlar bayt sırasıyla, iç içe nesnelerde de);
// her yanıtın gövdesi, DELETE dahil, tek bir JSON değeri olarak okunur (boş gövde de hatadır).
// Her istek kendi HTTP istemcisini kurar (10 s); hiçbiri yinelenmez. Başarısız istek istemcide
// hiçbir şeyi değiştirmez.
//
// Yollara giren şube ve kayıt kimlikleri (sunucunun verdiği metinler) tek bir yol parçası olarak
// yüzde kodlanır: sıradan kimlikler olduğu gibi kalır, "/", "?", "#" ya da ".." yolu değiştiremez.
//
// İstemcinin kilidi yoktur; aynı anda tek işlem kullanır (pencere onu tek kilidin arkasında tutar).
// Bütün istekler bloklayıcıdır.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cekirdek/tel/hata.hpp"
#include "cekirdek/tel/ikili.hpp"
#include "kestrova/defter/defter.hpp"
#include "kestrova/hesap/api_istemcisi.hpp"
#include "kestrova/kayitlar/json.hpp"

namespace kestrova {

inline constexpr std::string_view GIRIS_GEREKLI = "Önce giriş yapın: kestrova giris <e-posta>";
inline constexpr std::string_view BEKLENMEYEN_YANIT = "beklenmeyen yanıt";

// Firmanın bir kişisi; eksik ya da türü tutmayan üye boş metin / false.
struct DefterKisisi {
  std::string id;
  std::string name;
  bool ben = false;  // oturum açmış kullanıcı
  bool operator==(const DefterKisisi&) const = default;
};

// Cihazın kaydından (`cihaz-kaydi.json`) istemci; kayıt yoksa ya da jetonsuzsa yok.
std::optional<Defter> defter_ac(const Bayt32& acik);

// Bir yol parçasının yüzde kodlaması: harfler, rakamlar, "-", ".", "_", "~" ve "@" kalır; öteki
// her bayt %XX (büyük onaltılık). Yalnız noktalardan oluşan parça ("." ve "..") noktalarıyla
// kodlanır.
std::string yol_parcasi(std::string_view parca);

// Hazır istek: yöntem, adres ve cihaz başlıkları (gövdesiz).
Istek defter_istegi_hazirla(const Defter& defter, std::string_view yontem, std::string_view yol);
// İsteği gönderir; yanıtın JSON değeri ya da hata metni (`sunucu_hata_metni`, "Failed to read
// JSON: …", gövde okunurken süre dolması).
Sonuc<json::Deger> defter_istegi(const Defter& defter, std::string_view yontem, std::string_view yol,
                                 const std::optional<json::Deger>& govde = std::nullopt);

// DELETE defter/grup/<kimlik>; şubenin kayıtlarına ne olacağı sunucunundur.
Bos subeyi_sil(const Defter& defter, std::string_view sube_id);
// DELETE defter/kayit/<kimlik>.
Bos kaydi_sil(const Defter& defter, std::string_view kayit_id);
// GET defter/kisiler; yanıt `kisileri_oku` ile okunur.
Sonuc<std::vector<DefterKisisi>> kisileri_al(const Defter& defter);
// Kişiler yanıtı: dizi olmayan yanıt boş liste, her öğe sırasıyla bir kişi (nesne olmayan öğe
// varsayılanlarla).
std::vector<DefterKisisi> kisileri_oku(const json::Deger& yanit);

}  // namespace kestrova
