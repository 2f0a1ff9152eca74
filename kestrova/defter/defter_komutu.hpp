// `defter` konsol komutu: bu bilgisayarın hesabındaki adres defteri. Sözcüksüz (ya da tanınmayan
// bir ikinci sözcükle) defteri listeler; `--ad <ad>` bu bilgisayar için takma ad alır ve
// `takma-ad.txt`ye yazar, `--csv <dosya>` CSV dosyasını içe aktarır, `--kasa-ac` ve `--kasa-kur`
// kasa şifresini standart girdinin bir satırından (istem yazılmadan, yalnız satır sonu atılarak)
// okur. Defter her seçenekten önce okunur. Çıktı standart çıktıya, her satır satır sonuyla;
// başarısızlığı giriş "Hata: {}" olarak yazar. Şifreler hiçbir yere yazılmaz.
#pragma once

#include <string>
#include <vector>

#include "cekirdek/tel/hata.hpp"
#include "kestrova/defter/gorunum.hpp"
#include "kestrova/hesap/hesap_komutlari.hpp"

namespace kestrova {

// `satir_oku`: kasa şifresinin okunduğu, yalnız satır sonu atılmış satır (girişin uçbirimde
// yankısız `sifre_oku_bosluklu`su).
Bos defter_komutu(const std::vector<std::string>& sozcukler, const SatirOkuyucu& satir_oku);

// Listeleme: "Kasa: …", şube satırları, kayıt satırları (her biri satır sonuyla).
std::string defter_listesi(const DefterGorunumu& gorunum);

}  // namespace kestrova
