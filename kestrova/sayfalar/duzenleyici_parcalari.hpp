// Adres defteri pencerelerinin parçaları: kayıt türü seçicisi, kaydın etiket satırı, etiketler
// penceresinin satırları, renk seçicisi ve şube penceresinin kişi listesi. Her biri yalnız
// verilen değerleri düzenler; kararlar defter_pencereleri_modeli.hpp'dedir.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrova/arayuz/tema.hpp"
#include "kestrova/arayuz/uygulama_turleri.hpp"

namespace kestrova::ana {

// Yan yana üç eşit kart ((genişlik − 16) / 3 × 52); başka bir karta tıklanınca tür ve kapı metni değişir.
void tur_secici(const Palet& p, pencereler::Kayit& k);
// Kaydın etiketleri ("{}  ×", tıklanınca çıkar), firmanın öteki etiketleri ("+ {}", tıklanınca
// eklenir) ve yeni etiket kutusu (Enter ekler); satırlar genişliğe göre sarılır.
void kayit_etiket_duzenleyici(const Palet& p, std::vector<std::string>& etiketler, std::string& yeni_etiket,
                              std::span<const Etiket> firma);
// Etiketler penceresinin bir satırı: ad kutusu, renk seçicisi ve "Sil" (basılınca satırın sırası
// `silinecek`e yazılır).
void etiket_satiri(const Palet& p, Etiket& etiket, std::optional<std::size_t>& silinecek, std::size_t sira);
// Ekleme satırı: "Yeni etiket" kutusu, renk seçicisi ve "Ekle".
void yeni_etiket_satiri(const Palet& p, pencereler::Etiketler& e);
// Altı renk dairesi; tıklanan renk seçilir.
void renk_secici(bool koyu, Renk& renk);
// Şube penceresinin kişileri: oturum açmış kullanıcı değiştirilemez işaretli "{} (siz)", öbürleri
// `secili`ye bağlı.
void kisi_listesi(std::vector<SubeKisisiSecimi>& kisiler);

}  // namespace kestrova::ana
