// Adres defteri pencerelerinin ortak küçük çizimleri (bu klasöre özel).
#pragma once

#include <optional>
#include <string>

#include "kestrova/arayuz/tema.hpp"
#include "kestrova/arayuz/uygulama_turleri.hpp"

namespace kestrova::ana {

struct Uygulama;

// Pencerenin sabit içerik genişliği: görünmez bir şerit; metinler bu genişlikte sarılır.
void icerik_genisligi(float genislik);
float icerik_genisligi();
// 17 pt kalın başlık.
void pencere_basligi_yaz(const Palet& p, const char* baslik);
// 12,5 pt soluk, sarılan açıklama.
void aciklama(const Palet& p, const char* metin, float boy = 12.5f);
// Ortak parçaların pencereye uyarlanmışları: hata satırı (`pencere_hata_satiri`, kırmızı), yenilemeyi
// pencerenin yenileyicisinden isteyen çark; düğme satırı `pencere_dugmeleri`nin yerleşimiyle (10 pt
// boşluk, sağa yaslı, en sağda birincil düğme ya da beklerken 18'lik çark, solunda "Vazgeç");
// birincil düğmeye basıldıysa true, "Vazgeç" `vazgec`i kurar.
void hata_satiri(const Palet& p, const std::optional<std::string>& hata);
void bekleme_carki(Uygulama& u, float boy, RenkRgba renk);
bool dugme_satiri(Uygulama& u, const Palet& p, const char* birincil, bool etkin, bool bekliyor, bool& vazgec);
// Tek satırlık kutu: tam genişlik (genislik < 0) ya da verilen, iç kenarla; gizli ise şifre.
void kutu(const char* kimlik, const char* ipucu, std::string& deger, float genislik, float ic_x, float ic_y,
          bool gizli = false);
// Adres defteri işine geçiş: istemci yoksa hata pencereye yazılır, beklemeye geçilmez (false);
// varsa bekleme bayrağı kalkar ve (istenirse) eski hata silinir.
bool defter_isine_gec(Uygulama& u, IsDurumu& is, bool hatayi_sil = true);

}  // namespace kestrova::ana
