// Kasa kriptosu: bir metni 32 baytlık anahtarla mühürleme ve açma, şifreden anahtar türetme,
// şifreyle sarılmış yeni anahtar yapma ve sarılmış anahtarı açma, bir kaydı JSON olarak mühürleme.
//
// Durumu ve dosyası yoktur; işletim sisteminin kriptografik rastgele üretecinden başka dış
// kaynağa dokunmaz. Hatalar kullanıcıya gösterilen metinlerdir.
//
// Mühürlü metin: base64(nonce 24 bayt ‖ şifreli metin ‖ Poly1305 etiketi 16 bayt), XChaCha20-
// Poly1305 (IETF), ek veri boş; her mühürde yeni nonce. Base64 her yolda standart alfabe, "="
// dolgulu ve kanoniktir (koruma.hpp'deki `base64_oku`).
//
// Türetme: Argon2id sürüm 0x13, 32 bayt, gizli değer ve ek veri yok. Bu programın yaptığı her
// anahtar {m 65536 KiB, t 3, p 1} ve 16 baytlık tuz taşır; saklı maliyetler olduğu gibi kullanılır,
// yalnız belleği ayırmadan önce üst sınırla denetlenir.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "cekirdek/tel/hata.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"

namespace kestrova {

inline constexpr std::size_t KASA_ANAHTARI_BOYU = 32;
inline constexpr std::size_t MUHUR_NONCE_BOYU = 24;
inline constexpr std::size_t MUHUR_ETIKET_BOYU = 16;
// Boş bir düz metnin mühürü bile bu kadar bayta açılır.
inline constexpr std::size_t MUHUR_EN_AZ = MUHUR_NONCE_BOYU + MUHUR_ETIKET_BOYU;

// Yeni anahtarların türetme maliyetleri ve tuz boyu.
inline constexpr Kdf YENI_ANAHTAR_MALIYETI{65536, 3, 1};
inline constexpr std::size_t YENI_TUZ_BOYU = 16;
inline constexpr std::size_t KASA_SIFRESI_EN_AZ = 10;

// Saklı bir maliyetin üst sınırları: bunların üstü, bellek ayrılmadan reddedilir (sunucudan gelen
// bir `kdf` 4 TiB isteyebilirdi).
inline constexpr std::uint32_t TURETME_BELLEK_SINIRI_KIB = 4u * 1024 * 1024;  // 4 GiB
inline constexpr std::uint32_t TURETME_GECIS_SINIRI = 64;

inline constexpr std::string_view MUHUR_BOZUK = "şifreli içerik bozuk";
inline constexpr std::string_view MUHUR_ACILAMADI = "açılamadı (şifre yanlış ya da içerik değişmiş)";
inline constexpr std::string_view KASA_SIFRESI_KISA = "Kasa şifresi en az 10 karakter olmalı";
inline constexpr std::string_view KASA_BOZUK = "kasa bozuk";
inline constexpr std::string_view KASA_SIFRESI_YANLIS = "Kasa şifresi yanlış";
inline constexpr std::string_view TURETME_MALIYETI_YUKSEK = "Kasa anahtarının türetme maliyeti çok yüksek";

// 32 baytlık kasa ya da şube anahtarı. Her kopya yok olurken sıfırlanır; taşınan nesnenin
// baytları da sıfırlanır.
class KasaAnahtari {
 public:
  KasaAnahtari() = default;
  explicit KasaAnahtari(std::span<const std::uint8_t, KASA_ANAHTARI_BOYU> b);
  KasaAnahtari(const KasaAnahtari&) = default;
  KasaAnahtari& operator=(const KasaAnahtari&) = default;
  KasaAnahtari(KasaAnahtari&& o) noexcept;
  KasaAnahtari& operator=(KasaAnahtari&& o) noexcept;
  ~KasaAnahtari();

  std::span<const std::uint8_t, KASA_ANAHTARI_BOYU> baytlar() const { return b_; }
  std::span<std::uint8_t, KASA_ANAHTARI_BOYU> baytlar() { return b_; }
  // Sabit zamanlı karşılaştırma.
  bool operator==(const KasaAnahtari& o) const;

 private:
  std::array<std::uint8_t, KASA_ANAHTARI_BOYU> b_{};
};

// Şifreyle sarılmış anahtar: `HamKasa` ve `Ozel`in aynı adlı alanlarından kurulur.
struct SarilmisAnahtar {
  std::string salt;        // tuzun base64 metni
  Kdf kdf;                 // Argon2id maliyetleri
  std::string wrappedKey;  // anahtarın, şifreden türetilen anahtarla mühürlü metni
  bool operator==(const SarilmisAnahtar&) const = default;
};

// Yeni yapılan anahtar: sunucuya gidecek sarılmış biçimi ve yerelde tutulacak düz hâli.
struct YeniAnahtar {
  SarilmisAnahtar sarilmis;
  KasaAnahtari anahtar;
};

// Düz metni anahtarla mühürler. Hiç başarısız olmaz.
std::string sifrele(const KasaAnahtari& anahtar, std::span<const std::uint8_t> duz);
inline std::string sifrele(const KasaAnahtari& anahtar, std::string_view duz) {
  return sifrele(anahtar, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(duz.data()), duz.size()));
}

// `sifrele`nin metnini açar. Kanonik base64 olmayan ya da 40 bayttan kısa metin "şifreli içerik
// bozuk"; etiket tutmazsa "açılamadı (şifre yanlış ya da içerik değişmiş)".
Sonuc<Baytlar> sifre_coz(const KasaAnahtari& anahtar, std::string_view muhurlu);

// Şifreden (UTF-8 baytları, olduğu gibi) ve tuzdan 32 baytlık anahtar. Sırayla: maliyet
// denetimleri ("memory cost is too small", "time cost is too small", "not enough threads",
// "too many threads"), 8 bayttan kısa tuz ("salt is too short"), maliyet üst sınırı; sonra
// Argon2id. Bellek ayrılamazsa türetme işlevinin kendi metni döner.
Sonuc<KasaAnahtari> anahtar_turet(std::string_view sifre, std::span<const std::uint8_t> tuz, const Kdf& kdf);

// Yeni rastgele anahtar ve şifreyle sarılmış biçimi. Şifre en az 10 Unicode karakteri olmalı
// (kırpılmadan sayılır).
Sonuc<YeniAnahtar> kasa_anahtari_uret(std::string_view sifre);

// Sarılmış anahtarı şifreyle açar: tuz okunmazsa ya da açılan anahtar 32 bayt değilse "kasa bozuk",
// mühür açılmazsa "Kasa şifresi yanlış"; türetme hatası olduğu gibi.
Sonuc<KasaAnahtari> kasa_anahtarini_coz(std::string_view sifre, const SarilmisAnahtar& sarilmis);

// Kaydı sıkışık JSON olarak yazıp mühürler (düz JSON sonra silinir).
std::string json_sifrele(const KasaAnahtari& anahtar, const GrupIcerik& kayit);
std::string json_sifrele(const KasaAnahtari& anahtar, const KayitIcerik& kayit);
std::string json_sifrele(const KasaAnahtari& anahtar, const Meta& kayit);

// Mühürü açar ve kaydı okur; okuma hatası "ileti at line S column K" biçimindedir (açılan düz
// metin okunduktan sonra silinir). Yalnız GrupIcerik, KayitIcerik ve Meta için vardır.
template <class T>
Sonuc<T> json_sifre_coz(const KasaAnahtari& anahtar, std::string_view muhurlu);
template <>
Sonuc<GrupIcerik> json_sifre_coz<GrupIcerik>(const KasaAnahtari& anahtar, std::string_view muhurlu);
template <>
Sonuc<KayitIcerik> json_sifre_coz<KayitIcerik>(const KasaAnahtari& anahtar, std::string_view muhurlu);
template <>
Sonuc<Meta> json_sifre_coz<Meta>(const KasaAnahtari& anahtar, std::string_view muhurlu);

}  // namespace kestrova
