// Cihazın kimlik, numara, takma ad ve görünen ad dosyaları; bilgisayar adı, yerel adres, sinyal
// sunucusunun adresi, cihaz yönetimi ilkesinin dosyası ve iki küçük yardımcı.
//
// Okuyucular hata vermez: okunamayan ya da bozuk bir dosya yok sayılır. Yalnız `kimlik_yukle`
// hata döndürür.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cekirdek/tel/hata.hpp"

namespace kestrova {

// Süreç boyunca bir kez (host başlarken) seçilen dosya adı kipi.
enum class DosyaKipi : std::uint8_t { Asil, Oturum, Hizli };
void dosya_kipini_ayarla(DosyaKipi kip);
DosyaKipi dosya_kipi();

// Seçili kipe göre `kimlik.bin`, `kimlik-oturum.bin`, `kimlik-hizli.bin`.
std::string kimlik_dosyasi_adi();
// Veri klasöründe seçili kipin kimlik dosyası.
std::filesystem::path kimlik_yolu();
std::filesystem::path numara_yolu();
std::filesystem::path takma_ad_yolu();

// Takma adın biçimi ("ad@firma"): "@" içerir, her karakteri harf, rakam, ".", "-" ya da "@"dir ve
// geçerli UTF-8'dir.
bool takma_ad_mi(std::string_view metin);
// Kaydedilip yerel kanalın her durum satırında taşınan takma adın üst sınırı (karakter).
inline constexpr std::size_t TAKMA_AD_SINIRI = 64;
std::filesystem::path gorunen_ad_yolu();

// Cihazın Ed25519 kimliği: 32 baytlık gizli tohum ve ondan türeyen açık anahtar. Nesne yok
// olurken tohum silinir.
struct CihazKimligi {
  std::array<std::uint8_t, 32> tohum{};
  std::array<std::uint8_t, 32> acik{};
  CihazKimligi() = default;
  CihazKimligi(const CihazKimligi&) = default;
  CihazKimligi& operator=(const CihazKimligi&) = default;
  ~CihazKimligi();
  static CihazKimligi tohumdan(std::span<const std::uint8_t, 32> tohum);
};

// Kimlik dosyasını okur; yoksa yeni bir kimlik yaratıp korumalı yazar. Düz (korumasız) 32 baytlık
// bir dosya korumalı biçimde yeniden yazılır. Var olup okunamayan ya da koruması bu hesapça
// açılamayan bir dosyanın yerine asla yeni kimlik yazılmaz (cihaz numarası sessizce değişirdi):
// hata döner, dosyaya dokunulmaz. Boyu yanlış bir dosya değiştirilmeden önce yedeklenir.
// Yaratma süreçler arası bir kilit altında olur.
Sonuc<CihazKimligi> kimlik_yukle(const std::filesystem::path& yol);

// Kalıcı şifre: veri klasöründe `kalici-sifre.bin`, şifrenin UTF-8 baytlarının çıplak (ön eksiz)
// kullanıcı kapsamlı koruma kabı.
inline constexpr std::string_view KALICI_SIFRE_KISA = "Kalıcı şifre en az 8 karakter olmalı";
std::filesystem::path kalici_sifre_yolu();
// Yoksa, açılamazsa ya da UTF-8 değilse yok.
std::optional<std::string> kalici_sifreyi_oku();
// Şifreyle: en az 8 karakter (bayt değil) olmalı, korunup bütün dosya olarak yazılır; yoksa: dosya
// silinir (silinemese de başarılı).
Bos kalici_sifreyi_yaz(const std::optional<std::string>& sifre);

// Açık anahtardan cihaz numarası (100000000..999999999).
std::uint32_t anahtardan_numara(std::span<const std::uint8_t, 32> acik);

// Numara dosyasının kırpılmış içeriği ("+" olabilir, yalnız rakam, u32 sınırında).
std::optional<std::uint32_t> numara_oku();
// `numara_oku`, yoksa veri klasöründeki `kimlik.bin`'in (kipten bağımsız) numarası.
std::optional<std::uint32_t> numara_bul();
// Yalnız `Asil` kipinde: ortak klasördeki `numara.txt`'ye yazar; hatalar yok sayılır.
void numara_yaz(std::uint32_t numara);
// Ondalık bir u32 metni (baştaki "+" olabilir); başka her şey yok.
std::optional<std::uint32_t> u32_ayristir(std::string_view metin);

// `gorunen-ad.txt` (boş değilse, ilk 60 karakteri), yoksa `bilgisayar_adi`.
std::string gorunen_ad_bul();
// COMPUTERNAME, HOSTNAME, `hostname -s`, "bilgisayar".
std::string bilgisayar_adi();
// Dışarıya giden yolun yerel IP adresi (metin); bulunamazsa yok.
std::optional<std::string> yerel_adres_bul();

// Yerleşik sinyal sunucusu (yalnız ad; kapı sonra eklenir).
inline constexpr std::string_view YERLESIK_SUNUCU = "sinyal.kestrova.example";
// "--sunucu-yok" → yok; "--sunucu <adres>"; KESTROVA_SUNUCU; yerleşik adres.
std::optional<std::string> sunucu_adresi_bul(const std::vector<std::string>& sozcukler);

// Yalnız yöneticinin değiştirebildiği bir dosyanın metni (en çok `sinir` bayt). Yönetici olmayan
// bir hesabın yazabildiği dosya (ya da klasörü) yok sayılır; okunamayan dosya da yoktur.
std::optional<std::string> yonetici_dosyasi_oku(const std::filesystem::path& yol,
                                                std::size_t sinir = 1024 * 1024);
// Ortak klasördeki `mdm.json`'un metni, `yonetici_dosyasi_oku` kuralıyla: ilke cihazı yöneten
// kuruluşundur.
std::optional<std::string> mdm_metni_oku();

// Büyük bir bayt bloğunun hızlı 64 bitlik parmak izi (SipHash-1-3, anahtarlar sıfır).
std::uint64_t hizli_ozet(std::uint64_t a, std::uint64_t b, std::span<const std::uint8_t> blok);
// Genel SipHash-c-d (testler SipHash-2-4 ile denetler).
std::uint64_t siphash(int c, int d, std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> veri);

}  // namespace kestrova
