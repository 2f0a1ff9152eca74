// Host parolaları: hatalı deneme sayımı ve kilit.
//
// Sayım kaynak başınadır (`KilitTablosu`): bir adresin hataları yalnız o adresi kilitler, başka
// adresten gelen sahibini geri çevirmez. Bütün kaynakların hataları ayrıca bir genel kayıtta
// sayılır; onun eşiği bir kaynağın payının çok üstündedir. Genel kilit sürerken yanlış denemiş her
// kaynak geri çevrilir ve her kaynak ilk yanlışında kilitlenir: çok adresten tahmin adres başına
// tek denemeye iner, hiç yanlışı olmayan kaynak yine girer.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace kestrova {

using AnZaman = std::chrono::steady_clock::time_point;

inline constexpr std::uint32_t KILIT_ESIGI = 5;
inline constexpr std::chrono::seconds KILIT_SURESI{600};
// Bütün kaynakların KILIT_SURESI içindeki hataları bu sayıya varınca genel kilit başlar (on
// kaynağın payı); her yeni hatayla KILIT_SURESI uzar.
inline constexpr std::uint32_t GENEL_KILIT_ESIGI = 50;
// Kaynak kayıtlarının üst sınırı; aşılınca kilitli olmayanların en eskisi unutulur.
inline constexpr std::size_t KILIT_TABLOSU_SINIRI = 1024;

// Bir kaynağın (ya da genel sayımın) kilit kaydı.
// `bitis` yalnız `sayac` eşiğe ulaşınca kurulur; ikisi birlikte sıfırlanır.
struct KilitKaydi {
  std::optional<AnZaman> bitis;
  std::uint32_t sayac = 0;
};

// Bir hatalı parola: sayaç bir artar; `esik`e ulaştıysa (ya da geçtiyse) kilit şimdiden 600 s sonraya.
void hatali_denemeyi_kaydet(KilitKaydi& kayit, AnZaman simdi, std::uint32_t esik = KILIT_ESIGI);
// Kilit sürüyorsa kalan süre; süre dolduysa kaydı temizler ve boş döner.
std::optional<std::chrono::nanoseconds> kalan_kilit_suresi(KilitKaydi& kayit, AnZaman simdi);
// Bir oturum başlayınca sayım yeniden başlar.
void kilidi_sifirla(KilitKaydi& kayit);

// Bir oturum sunucusunun bütün el sıkışmalarınca paylaşılan kilit tablosu: kaynak (izleyicinin
// adresinden türeyen metin, `izleyici_kaynagi`) başına bir kayıt ve genel kayıt. Genel kayıt
// KILIT_SURESI'lik pencerelerde sayar (pencere ilk hatayla başlar), böylece aylar içinde birikmiş
// tek tük yanlışlar hostu kilitlemez.
struct KilitTablosu {
  struct Kaynak {
    KilitKaydi kayit;
    AnZaman son{};  // son hatalı denemenin anı (tablo dolunca unutma sırası)
  };
  std::map<std::string, Kaynak> kaynaklar;
  KilitKaydi genel;
  std::optional<AnZaman> genel_pencere;

  // Kaynağın kaydı (yoksa boş kayıt; tabloya eklemez).
  KilitKaydi kaynak(const std::string& ad) const;
};

// Bir kaynağın hatalı parolası: kaynak kaydı KILIT_ESIGI'yle (genel kilitte 1'le), genel kayıt
// GENEL_KILIT_ESIGI'yle sayar.
void hatali_denemeyi_kaydet(KilitTablosu& tablo, const std::string& kaynak, AnZaman simdi);
// Kaynağın geri çevrileceği kalan süre: kendi kilidi sürüyorsa onun kalanı (bitince kaydı
// temizlenir, genel kilit de onu geri çevirmez), yoksa kaynağın yanlışı varken genel kilidin kalanı;
// süresi dolan kayıtları temizler.
std::optional<std::chrono::nanoseconds> kalan_kilit_suresi(KilitTablosu& tablo, const std::string& kaynak,
                                                            AnZaman simdi);
// Bu kaynaktan bir oturum başladı: kaynağın sayımı yeniden başlar (genel sayım sürer).
void kilidi_sifirla(KilitTablosu& tablo, const std::string& kaynak);

// Kilit sırasında gösterilen ret metni: kalan tam saniyeler / 60 + 1 dakika.
std::string kilit_metni(std::chrono::nanoseconds kalan);

// Yeni bir tek kullanımlık şifre: 6..12 karakter (dışındakiler sınıra çekilir), her biri
// "abcdefghjkmnpqrstuvwxyz23456789" içinden eşit olasılıkla.
std::string gecici_sifre_uret(std::size_t uzunluk = 6);

// Yokluğu ya da kilidi gizleyen yer tutucu aday: 16 rastgele baytın küçük harfli 32 onaltılık hanesi.
std::string rastgele_aday_sifre();

}  // namespace kestrova
