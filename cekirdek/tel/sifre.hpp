// Host parolaları: hatalı deneme sayımı ve kilit.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kestrova {

using AnZaman = std::chrono::steady_clock::time_point;

inline constexpr std::uint32_t KILIT_ESIGI = 5;
inline constexpr std::chrono::seconds KILIT_SURESI{600};

// Bir oturum sunucusunun bütün el sıkışmalarınca paylaşılan kilit kaydı.
// `bitis` yalnız `sayac` eşiğe ulaşınca kurulur; ikisi birlikte sıfırlanır.
struct KilitKaydi {
  std::optional<AnZaman> bitis;
  std::uint32_t sayac = 0;
};

// Bir hatalı parola: sayaç bir artar; eşiğe ulaştıysa (ya da geçtiyse) kilit şimdiden 600 s sonraya.
void hatali_denemeyi_kaydet(KilitKaydi& kayit, AnZaman simdi);
// Kilit sürüyorsa kalan süre; süre dolduysa kaydı temizler ve boş döner.
std::optional<std::chrono::nanoseconds> kalan_kilit_suresi(KilitKaydi& kayit, AnZaman simdi);
// Bir oturum başlayınca sayım yeniden başlar.
void kilidi_sifirla(KilitKaydi& kayit);

// Kilit sırasında gösterilen ret metni: kalan tam saniyeler / 60 + 1 dakika.
std::string kilit_metni(std::chrono::nanoseconds kalan);

// Yeni bir tek kullanımlık şifre: 6..12 karakter (dışındakiler sınıra çekilir), her biri
// "abcdefghjkmnpqrstuvwxyz23456789" içinden eşit olasılıkla.
std::string gecici_sifre_uret(std::size_t uzunluk = 6);

// Yokluğu ya da kilidi gizleyen yer tutucu aday: 16 rastgele baytın küçük harfli 32 onaltılık hanesi.
std::string rastgele_aday_sifre();

}  // namespace kestrova
