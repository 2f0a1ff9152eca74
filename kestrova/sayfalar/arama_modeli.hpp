// Adres defteri kayıtlarının aranması ve tür etiketi (ImGui'siz). Bağlan kutusunun önerileri ve
// adres defteri sayfasının listesi aynı aramayı kullanır.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrova/kayitlar/kayit_bicimleri.hpp"

namespace kestrova::ana {

// Kayıt sorguya uyar mı. Samanlık: ad, adres, boşluksuz adres, boşlukla birleşmiş etiketler ve
// şube adı, boşlukla birleşip Türkçe küçültülür. Sorgu küçültülüp Unicode boşluklarında bölünür;
// her sözcük uymalı: bir-iki baytlık yalnız rakamdan bir sözcük, baştaki sıfırları atılınca adın
// rakam dizilerinden birine (onların da baştaki sıfırları atılmış) eşitse; öteki sözcükler
// samanlıkta geçiyorsa. Sözcüksüz sorgu her kayda uyar.
bool aramaya_uyar(std::string_view sorgu, const KayitIcerik& kayit, std::string_view sube_adi);
// Aynı kural parçalarıyla, çok kayıtlı listeler için: sorgu bir kez hazırlanır, kaydın küçültülmüş
// samanlığı saklanabilir (`aramaya_uyar` = üçü art arda).
struct AramaSorgusu {
  std::vector<std::string> sozcukler;  // Türkçe küçültülmüş, boş olmayan
  // Şube adlarının küçültülmüşleri (az sayıda; sorgu yaşadıkça tutulur).
  mutable std::vector<std::pair<std::string, std::string>> subeler;
  const std::string& kucuk_sube(std::string_view ad) const;
};
AramaSorgusu arama_sorgusu(std::string_view sorgu);
// `sorgu` verilirse şube adının küçültülmüşü onun belleğinden alınır.
std::string arama_samanligi(const KayitIcerik& kayit, std::string_view sube_adi, const AramaSorgusu* sorgu = nullptr);
// `ad`: kaydın saklandığı gibi adı (rakam dizileri ondan).
bool sorguya_uyar(const AramaSorgusu& sorgu, std::string_view samanlik, std::string_view ad);
bool aramaya_uyar(const AramaSorgusu& sorgu, const KayitIcerik& kayit, std::string_view sube_adi);

// Kaydın türünü anlatan alt yazı: "Kestrova", "Uzak Masaüstü" (kullanıcı varsa " · " ve adı,
// boş olsa da), "SSH".
std::string tur_etiketi(const KayitIcerik& kayit);

}  // namespace kestrova::ana
