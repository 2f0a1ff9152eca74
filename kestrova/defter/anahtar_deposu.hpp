// Yerel anahtar deposu ve kayıtlı bağlantı şifreleri: kullanıcının veri klasöründe iki küçük dosya.
//
//  - `defter-anahtarlari.bin`: bu kullanıcının açtığı kasa anahtarı ve özel şube anahtarları,
//    sunucunun onları tuttuğu anahtar sürümüyle (bir `Anahtarlar` kaydı; şifreler hiç saklanmaz).
//  - `kayitli-sifreler.bin`: adres defterine giremeyen kalıcı bağlantı şifreleri, hedef başına.
//
// İki dosya da sıkışık JSON'un kullanıcı kapsamındaki çıplak koruma kabıdır (`KSK1` ön eki ve
// "dp1:" sarmalı yok): yalnız onu yazan hesap açar. Her yazım bütün dosyayı geçici dosya ve yeniden
// adlandırmayla, yalnız sahibine açık (0600) değiştirir; yarım kalan yazım eski dosyayı bırakır.
// Bellekte önbellek yoktur: her işlem dosyayı yeniden okur. Yüklemeler hiç başarısız olmaz.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cekirdek/tel/hata.hpp"
#include "kestrova/defter/kasa.hpp"
#include "kestrova/kayitlar/json.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"

namespace kestrova {

inline constexpr std::string_view KAYITLI_SIFRELER_DOSYASI = "kayitli-sifreler.bin";

// Veri klasöründe `defter-anahtarlari.bin` ve `kayitli-sifreler.bin`.
std::filesystem::path anahtar_dosyasi_yolu();
std::filesystem::path sifre_dosyasi_yolu();

// Firmanın deposu. Dosya yoksa, açılmıyorsa (başka hesabın ya da bozuk), okunmuyorsa ya da
// saklı `firma_id` bu firma değilse (bayt bayt) boş depo.
Anahtarlar anahtarlari_yukle(std::string_view firma_id);
// `firma_id`yi koyar ve bütün dosyayı yazar. Koruma ya da yazım başarısız olursa dosya eski
// içeriğini tutar; hata çağırana bilgi içindir.
Bos anahtarlari_kaydet(std::string_view firma_id, Anahtarlar depo);
// Dosyayı siler; olmayan dosya ve her hata yok sayılır.
void anahtar_dosyasini_sil();
// Saklı anahtar metni: kanonik standart base64 ve tam 32 bayt; değilse yok.
std::optional<KasaAnahtari> anahtar_metninden(std::string_view metin);
// Yüklenen deponun anahtar metinlerini siler (iş bitince; metinler anahtarın kendisidir).
void anahtar_metinlerini_sil(Anahtarlar& depo);

// Hedef metninden şifre haritasının anahtarı: aygıt numarası olarak okunuyorsa 9 rakamı, değilse
// iki uçtaki Unicode boşlukları atılmış ve düz Unicode kurallarıyla küçültülmüş metin ("I" → "i").
std::string sifre_anahtari(std::string_view hedef);
// Bütün harita; okunamayan dosya boş haritadır.
MetinHaritasi kayitli_sifreleri_yukle();
std::optional<std::string> kayitli_sifre_al(std::string_view hedef);
// Şifreyle hedefin kaydını koyar, şifresiz kaldırır; dosya her durumda (hiçbir şey kalkmasa da)
// yazılır. Hata, korumanın ya da dosya yazımının metnidir.
Bos kayitli_sifre_yaz(std::string_view hedef, const std::optional<std::string>& sifre);

}  // namespace kestrova
