// Pencerelerin ve bağlantı listelerinin ortak parçaları: pencerenin hata satırı, "ya da" ayracı,
// bağlantı listelerinin tıklanabilir satırı. Pencere metni ve düğme satırı
// `kestrova/arayuz/kucuk_gorunumler`'dedir.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kestrova/arayuz/tema.hpp"
#include "kestrova/sayfalar/pencere_parcalari_modeli.hpp"

namespace kestrova::ana {

// Hata metni varsa 12,5 pt, verilen renkte, sarılı; yoksa hiçbir şey.
void pencere_hata_satiri(RenkRgba renk, const std::optional<std::string>& hata);
// Bütün genişlikte 16 pt yüksekliğinde şerit: ortada 12 pt "ya da", iki yanında orta yükseklikte
// 1 pt çizgi (metinden 10 pt uzakta biter).
void ya_da_ayraci(RenkRgba cizgi, RenkRgba yazi);
// Bağlantı listelerinin 40 pt yüksekliğinde, bütün genişlikte satırı; tıklandıysa true.
// `durum`: 0 çevrimdışı, 1 çevrimiçi, 2 durum yok (nokta çizilmez).
bool liste_satiri(const Palet& p, const char* baslik, const char* alt_yazi, const char* sag_metin,
                  std::uint8_t durum);

// Bölüm başlığının sağındaki "Tümü" bağlantısı: sayfa verilmişse, tıklanınca `SayfaAc`; yoksa
// hiçbir şey.
void tumu_baglantisi(const std::optional<Sayfa>& sayfa, const Palet& p, std::vector<Eylem>& eylemler);
// Paylaşım penceresinin kişi satırı: metin sütunu (`genislik`, 2 pt aralık: başlık ve ayrıntı) ve
// "Kaldır" / "Geri al" düğmesi (beklerken devre dışı; tıklanınca kişinin kopyası `kaldirilacak`a).
void kisi_satiri_metni(float genislik, const Kisi& kisi, const Palet& p);
void kisi_kaldir_dugmesi(const Kisi& kisi, bool bekliyor, const Palet& p, std::optional<Kisi>& kaldirilacak);

}  // namespace kestrova::ana
