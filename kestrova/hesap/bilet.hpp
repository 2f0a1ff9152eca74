// Bağlantı biletleri: hesap sunucusunun Ed25519 anahtarıyla imzaladığı kısa bir belge; izleyiciyi,
// hedef bilgisayarı ve en çok on dakikalık geçerliliği adlandırır. Görüntüleyici el sıkışmadan önce
// bileti alır (`bilet_al`), host denetler (`bilet_dogrula`, kayit_bicimleri.hpp; kişisel biletler
// için `kisisel_bileti_dogrula`).
//
// Bilet doğrulama anahtarı yerleşik anahtardır; yönetici güven dosyası (`sunucu-guveni.json`,
// sunucu_guveni.hpp) başka bir anahtar adlandırabilir (kendi sunucusunu kuranlar ve sınamalar).
// Ağ çağrısı bloklayıcıdır ve çağıranın iş parçacığında yürür. Denetimler kullanıcı metni üretmez.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cekirdek/baglanti/bilet.hpp"
#include "cekirdek/tel/ikili.hpp"
#include "kestrova/hesap/cihaz_kaydi.hpp"

namespace kestrova {

// Sunucunun verdiği bilet zarfı; görüntüleyici onu değiştirmeden el sıkışmaya koyar.
struct BiletZarfi {
  std::string belge;
  std::string imza;
  bool operator==(const BiletZarfi&) const = default;
};

// Hedef numara için bilet ister (POST /kestrova/bilet, cihaz başlıklarıyla). Cihaz başlıkları
// yoksa hiç çağrı yapılmaz; her başarısızlık (taşıma, hata durumu, JSON olmayan gövde, `belge`
// ya da `imza` metin değil) sessizce yoktur.
std::optional<BiletZarfi> bilet_al(const Bayt32& acik, const std::optional<CihazKaydi>& kayit,
                                   std::uint32_t hedef);
std::optional<BiletZarfi> bilet_al(const Bayt32& acik, std::uint32_t hedef);  // kayıt dosyasından

// Bilet doğrulama anahtarı: güven dosyasındaki ya da yerleşik; 32 baytlık geçerli bir Ed25519
// anahtarı değilse yok (o zaman her bilet reddedilir). Her çağrıda yeniden çözülür.
std::optional<Bayt32> bilet_dogrulama_anahtari();

// Sistem saati tam Unix saniyesi olarak; 1970'ten önceyse 0.
std::int64_t simdiki_unix_saniyesi();

// Kişisel bilet: doğrulama anahtarı, şimdiki zaman ve BiletKisisel (firma kimliği; bu bilgisayarın
// açık anahtarı 64 küçük onaltılık haneyle) ile `bilet_dogrula`.
std::optional<BiletSonucu> kisisel_bileti_dogrula(std::string_view belge, std::string_view imza,
                                                  const Bayt32& izleyici, const std::string& firma_id,
                                                  const Bayt32& bu_acik, std::uint32_t numara);

}  // namespace kestrova
