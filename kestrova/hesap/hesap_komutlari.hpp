// Hesap ve güncelleme konsol komutları: `giris <e-posta>` (parola ve kod standart girdiden, istem
// yazılmadan; betikler borudan verebilir), `guncelleme-denetle`, `guncelleme-anahtar <anahtar>`,
// `guncelleme-imzala <surum.json> <anahtar>`. Çıktı standart çıktıya gider; başarısızlığı giriş
// "Hata: {}" olarak yazar. Jetonlar ve parolalar hiçbir zaman yazılmaz.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cekirdek/tel/hata.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"

namespace kestrova {

// Standart girdiden bir satır (girişin `satir_oku`su).
using SatirOkuyucu = std::function<Sonuc<std::string>()>;

// Parola `sifre_oku` ile (uçbirimde yankısız), doğrulama kodları `satir_oku` ile okunur.
Bos giris_komutu(const std::vector<std::string>& sozcukler, const SatirOkuyucu& satir_oku,
                 const SatirOkuyucu& sifre_oku);
Bos guncelleme_denetle_komutu();
Bos guncelleme_anahtar_komutu(const std::string& anahtar_yolu);
Bos guncelleme_imzala_komutu(const std::string& surum_yolu, const std::string& anahtar_yolu);

// "imza geçerli · sunucuda {} yapı {} · {} bayt · bu program yapı {}"
std::string surum_bilgisi_satiri(const Surum& surum);

}  // namespace kestrova
