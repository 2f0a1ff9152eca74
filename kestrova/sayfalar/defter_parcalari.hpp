// Adres defteri sayfasının küçük parçaları: yan sütunun bölüm başlığı ve satırı, şube menüsü
// düğmesi, liste başlığının sağ ucundaki düğmeler ("⋯" ve "+ Bilgisayar"), kilitli şubenin şifre
// satırı, ayrıntıların sık kullanılan yıldızı ve kartlardaki şifre alanı. Hepsi anında kiplidir,
// durum tutmaz; tıklamalar karenin eylem listesine `Eylem` olarak gider.
#pragma once

#include <imgui.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/uygulama_turleri.hpp"

namespace kestrova::ana {

// Bölüm başlığı: 26 yüksekliğinde, Türkçe büyük harfle, 10,5 pt soluk. İpucu verilirse sağ uçta
// 22 × 22'lik "+" düğmesi (ipucu onun balonu); düğmeye bu karede basıldıysa true.
bool bolum_basligi(const Palet& p, const std::string& baslik, const std::optional<std::string>& ipucu = std::nullopt);

// Yan sütunun satırı: tam genişlik × 31, tıklanabilir; noktası, başlığı (seçiliyken kalın), kilit
// işareti ve sağda sayısı.
Tepki yan_satir(const Palet& p, std::optional<RenkRgba> nokta, const std::string& baslik, const std::string& sayi,
                bool secili, bool kilitli);

// Şube sayfasının "Şubeyi düzenle" menü düğmesi; şube listede yoksa hiçbir şey çizmez.
void sube_duzenle_menusu(const Palet& p, const std::vector<SubeGorunumu>& subeler, const std::string& sube_id,
                         std::vector<Eylem>& eylemler);
// Şube sayfasının başlık satırındaki menü (yukarıdakine iletir).
void sube_menusu_ciz(const Palet& p, const std::vector<SubeGorunumu>& subeler, const std::string& sube_id,
                     std::vector<Eylem>& eylemler);

// Kayıt listesinin başlık satırının sağ ucu, sağdan sola: üç noktalı menü düğmesi (basılınca
// `menu_icerigi`nin çizdiği açılır menü) ve "+ Bilgisayar" (yeni kayıt penceresi; şube
// sayfasındaysa o şube seçili). İmleç satırın başındayken çağrılır; satırın sağ ucuna yerleşir.
void defter_arac_dugmeleri(const Palet& p, const Sayfa& sayfa, std::vector<Eylem>& eylemler,
                           const std::function<void()>& menu_icerigi);

// Kartların şifre alanı: gizli girişli tek satır, iç kenar 12 × 10, ipucu, verilen genişlik. Alan
// bu karede Enter'la odağını bıraktıysa true.
bool sifre_alani(const char* kimlik, std::string& metin, const char* ipucu, float genislik);

// Kartların ve şifre satırının "Aç"ı: birincil düğmenin görünümü, en az 60 × 38.
Tepki ac_dugmesi(const Palet& p, const char* metin, bool etkin);

// Kilitli özel şubenin şifre satırı: 280 genişliğinde alan ve "Aç" (alan boş değilken). Düğmeyle
// ya da Enter'la gönderilince `SubeKilidiniAc` (şube kimliği, şifrenin kopyası).
void sube_sifresi_satiri(std::string& sifre, const Palet& p, std::vector<Eylem>& eylemler, const std::string& sube_id);

// Ayrıntıların sık kullanılan düğmesi: 30 × 30; basılınca `SikKullanilanDegistir`.
void sik_kullanilan_dugmesi(const std::set<std::string>& sik_kullanilanlar, const std::string& kayit_id,
                            const Palet& p, std::vector<Eylem>& eylemler);

}  // namespace kestrova::ana
