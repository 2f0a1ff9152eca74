// Bilinen bilgisayarlar: hedef başına sabitlenmiş host anahtarları (`bilinen-bilgisayarlar.json`).
//
// Dosya her bakışta ve her kayıtta baştan okunur; süreçte hiçbir şey önbelleğe alınmaz. Aynı anda
// çalışan birkaç görüntüleyici süreci aynı dosyayı değiştirebildiği için her değişiklik
// süreçler arası bir kilit altında yapılır: kilit alınır, dosya taze okunur, tek üye değiştirilir,
// bütün dosya geçici bir dosyaya yazılıp eskisinin üstüne taşınır. Böylece iki sürecin kayıtları
// birbirini silmez. Okunamayan ya da bozuk bir dosya yenisiyle değiştirilmeden önce yanına
// yedeklenir: içindeki anahtarlar sessizce kaybolmaz.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cekirdek/tel/hata.hpp"
#include "kestrova/kayitlar/json.hpp"

namespace kestrova {

using SabitAnahtar = std::array<std::uint8_t, 32>;

inline constexpr std::string_view BILINENLER_DOSYASI = "bilinen-bilgisayarlar.json";

// Veri klasöründe `bilinen-bilgisayarlar.json`.
std::filesystem::path bilinen_bilgisayarlar_yolu();

// Deponun anahtarı: iki uçtaki (Unicode) boşluk atılmış, Unicode küçük harfe çevrilmiş hedef.
std::string bilinen_hedef_anahtari(std::string_view hedef);

// Bütün depo; dosya yoksa, okunamıyorsa ya da metin üyeli bir JSON nesnesi değilse boş.
MetinHaritasi bilinen_bilgisayarlar_yukle(const std::filesystem::path& yol);
MetinHaritasi bilinen_bilgisayarlar_yukle();

// Hedefin sabitlenmiş anahtarı: tam 64 onaltılık rakam (büyük/küçük harf) değilse yok.
std::optional<SabitAnahtar> bilinen_anahtar_bul(const std::filesystem::path& yol, std::string_view hedef);
std::optional<SabitAnahtar> bilinen_anahtar_bul(std::string_view hedef);

// Hedefin anahtarını (64 küçük onaltılık rakam) kaydeder; öteki üyelere dokunmaz. Çağıranlar
// sonucu kullanmaz (kayıt hatası bildirilmez); sınamalar için hata döner.
Bos bilinen_anahtar_kaydet(const std::filesystem::path& yol, std::string_view hedef, const SabitAnahtar& acik);
void bilinen_anahtar_kaydet(std::string_view hedef, const SabitAnahtar& acik);

}  // namespace kestrova
