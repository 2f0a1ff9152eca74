// Kimlik ve erişim pencerelerinin çizimden ayrı kararları ve işleri: görünen adın kaydı, takma
// adın denetimi ve gönderilecek biçimi, kalıcı şifrenin uzunluğu, kanal yanıtının alınışı,
// yönetici olarak yeniden açılış. ImGui içermez.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/boru/boru_istemcisi.hpp"
#include "kestrova/hizmet/devir.hpp"

namespace kestrova::ana {

// Pencerelerin içerik genişlikleri.
inline constexpr float GORUNEN_AD_GENISLIGI = 400, TAKMA_AD_GENISLIGI = 420, GOZETIMSIZ_GENISLIGI = 440,
                       KALICI_SIFRE_GENISLIGI = 380, NUMARA_YENILE_GENISLIGI = 400;
inline constexpr std::size_t GORUNEN_AD_EN_COK = 60;

// Görünen ad: kırpılmış ad boş değilse `gorunen-ad.txt`'ye yazılır, boşsa dosya silinir; hata
// sessizce yok sayılır.
void gorunen_adi_kaydet(std::string_view ad);

// Takma ad: kırpılmış metnin ilk '@'ye kadarki kısmı en az 2 bayt mı.
bool takma_kaydedilebilir(std::string_view ad);
// Gönderilecek takma ad: kırpılmış metin, Unicode kuralıyla küçük harfle ('@'den sonrası da).
std::string takma_gonderilecek(std::string_view ad);
inline constexpr const char* TAKMA_ORNEK_AD = "ayse";
std::string takma_aciklamasi(std::string_view firma);
inline constexpr const char* TAKMA_HESAPSIZ = "Takma ad için önce hesabınızla giriş yapın";

// Kalıcı şifre en az 8 karakter (Unicode karakteri) mi.
bool kalici_yeterli(std::string_view sifre);
inline constexpr const char* SIFRELER_AYNI_DEGIL = "Şifreler aynı değil";

// Gözetimsiz erişim penceresinin kalıcı şifre hatırlatması: yalnız hizmet kurulu değilken ve bu
// bilgisayarın kalıcı şifresi yokken; pencerenin kalıcı şifre denetimini (Ayarlar › Güvenlik) gösterir.
// Öteki durumlarda yok.
const char* gozetimsiz_kalici_hatirlatmasi(bool hizmet_kurulu, bool kalici_var);

// Kanalın yanıt yuvasındaki yanıtı alır, yuvayı boş bırakır; yanıt gelmemişse yok.
std::optional<BoruYaniti> yaniti_al(BoruUcu& uc);
// Bekleyen kalıcı şifre penceresine yanıtın etkisi: "Tamam" kapatır, metin hata olur.
struct KaliciYanitEtkisi {
  bool kapansin = false;
  std::optional<std::string> hata;
};
KaliciYanitEtkisi kalici_yanit_etkisi(const BoruYaniti& y);

// "Yönetici olarak aç": hostun şifreleri ve kapısıyla devir dosyası yazılır, pencere yükseltilmiş
// olarak yeniden başlatılır. Kanalın aynasındaki kalıcı şifre yer tutucudur; devredilmez.
Bos yonetici_olarak_ac(const Uygulama& u, const YukseltilmisBaslatici& baslatici = {});

}  // namespace kestrova::ana
