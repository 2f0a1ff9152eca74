// Pencerenin listelerinin sıraları: defter görünümünün şubeleri ve kayıtları, adres defteri
// sayfasında şubeye göre gruplanan satırlar, etiket süzgecinin etiketleri, bağlan kutusunun
// önerileri ve içe aktarma önizlemelerinin şube adları. Her sıra kararlıdır: anahtarları eşit
// öğeler girdideki sıralarını korur. Metinler UTF-8 baytlarıyla karşılaştırılır (kod noktası
// sırası: büyük ASCII harfler küçüklerden, aksanlılar ikisinden de sonra).
//
// Şube ve kayıt adları düz Unicode kurallarıyla küçültülür (İ → i + U+0307); önerilerin önek
// sınaması Türkçe küçültmeyle (`turkce_kucult`) yapılır; etiketler ve içe aktarma adları hiç
// küçültülmez.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kestrova/defter/gorunum.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"

namespace kestrova {

// Bir adres defteri kaydının çevrimiçi durumu; listelerde, sayılarda ve süzgeçlerde yalnız
// `Cevrimici` çevrimiçi sayılır.
enum class CevrimiciDurumu : std::uint8_t { Cevrimdisi = 0, Cevrimici = 1, Belirsiz = 2 };

// Pencerenin çevrimiçi bilgisi: yerel ağ taramasında bulunan bilgisayarların numaraları ve sinyal
// sunucusunun numara başına bildirdiği çevrimiçi bayrağı.
struct CevrimiciBilgisi {
  std::set<std::uint32_t> yerel_numaralar;
  std::map<std::uint32_t, bool> cevrimici_haritasi;
};

// Ürün türünden olmayan ya da adresi aygıt numarası olarak okunmayan kayıt `Belirsiz`; numara yerel
// ağdaysa `Cevrimici`; yoksa sunucunun bayrağı, o da yoksa `Belirsiz`.
CevrimiciDurumu cevrimici_durumu(const CevrimiciBilgisi& pencere, const KayitIcerik& kayit);

// İki metnin küçültülmüşlerinden birincisi kesin önce mi.
bool kucuk_harfle_once_mi(std::string_view a, std::string_view b);
// Şube adlarıyla aynı sınama; adı olmayan şube boş metin sayılır.
bool sube_once_mi(const SubeGorunumu& a, const SubeGorunumu& b);

// Ada göre (küçültülmüş, artan).
void subeleri_sirala(std::vector<SubeGorunumu>& subeler);
void kayitlari_sirala(std::vector<KayitGorunumu>& kayitlar);

// Sayfanın satırları, görünümün şube listesindeki yerlerine göre; şubesiz ya da listede olmayan
// şubeye bağlı satırlar en sona (hep birlikte).
void satirlari_subeye_gore_sirala(std::vector<const KayitGorunumu*>& satirlar, const DefterGorunumu& gorunum);

// Sayfadaki kayıtların etiketleri: artan, sonra bayt bayt eşit komşular atılır.
void etiketleri_sirala(std::vector<std::string>& etiketler);
// İçe aktarma önizlemesinin şube adları: aynı kural.
void metinleri_sirala(std::vector<std::string>& metinler);

// Bir önerinin anahtarı; alanlar bu sırayla karşılaştırılır, `false` önce gelir.
struct OneriAnahtari {
  bool onek_eslesmez = true;    // Türkçe küçültülmüş ad sorguyla başlamıyor
  bool cevrimici_degil = true;  // çevrimiçi değil (çevrimdışı ya da belirsiz)
  std::string baslik;           // saklandığı gibi ad
  auto operator<=>(const OneriAnahtari&) const = default;
};
// `sorgu`: yazılan metin, iki ucu kırpılmış ve `turkce_kucult`tan geçmiş; boş sorgu her adın önekidir.
OneriAnahtari oneri_anahtari(std::string_view sorgu, const CevrimiciBilgisi& pencere, const KayitIcerik& kayit);
bool oneri_once_mi(const OneriAnahtari& a, const OneriAnahtari& b);
void onerileri_sirala(std::vector<const KayitGorunumu*>& oneriler, std::string_view sorgu,
                      const CevrimiciBilgisi& pencere);

}  // namespace kestrova
