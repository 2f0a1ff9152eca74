/*
 * Seals and opens byte strings with a 32-byte key, derives such keys from passwords, and wraps one
 * key under another. There are two levels: password and salt give a derived key that seals only a
 * random key, and that random key seals the records. Opening therefore runs in the same order,
 * first `kasa_anahtarini_coz`, then `json_sifre_coz` with the key it returns. The state kept
 * between calls is two function-local statics: the libsodium start-up result and the lazily loaded
 * libargon2 table. Functions that need libsodium's random bytes or ciphers start it themselves, so
 * callers have no set-up call to make.
 */
#include "kestrova/defter/kasa.hpp"

#include <argon2.h>
#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <thread>

#include "cekirdek/tel/gec_kitaplik.hpp"
#include "kestrova/kayitlar/koruma.hpp"

namespace kestrova {

// The header gives these sizes as plain numbers, while libsodium reads and writes by its own
// constants. A mismatch would overrun the buffers below, so it must stop the build.
static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == KASA_ANAHTARI_BOYU);
static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == MUHUR_NONCE_BOYU);
static_assert(crypto_aead_xchacha20poly1305_ietf_ABYTES == MUHUR_ETIKET_BOYU);

namespace {

// The static makes `sodium_init` run once even when several threads arrive first together. It
// returns 1 if the library was already started, so only a negative value is a failure.
void sodyumu_baslat() {
  // Rastgele üreteç ve hızlı uygulamalar için; birden çok kez çağrılabilir.
  static const int sonuc = sodium_init();
  if (sonuc < 0) std::abort();  // kriptografi kitaplığı olmadan hiçbir anahtar güvenle yapılamaz
}

// `sodium_memzero` is used because the compiler may drop an ordinary fill of memory that is about
// to be freed. The empty check keeps a possibly null pointer out of the call.
void sil(std::span<std::uint8_t> b) {
  if (!b.empty()) sodium_memzero(b.data(), b.size());
}
void sil(std::string& s) {
  if (!s.empty()) sodium_memzero(s.data(), s.size());
}

// Unicode skaler değerleri: devam baytı olmayan her bayt bir karakterin başıdır. Şifre kopyalanmaz.
std::size_t karakter_sayisi(std::string_view s) {
  // "şifre" is 6 bytes because ş is C5 9F. 9F masked with C0 gives 80 and is skipped, so the count
  // is 5.
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// libargon2 yalnız saklı bazı maliyetlerin türetmesinde ve hata metinlerinde gerekir: ilk kullanımda
// yüklenir (cekirdek/tel/gec_kitaplik.hpp).
struct Argon2Islevleri {
  decltype(&argon2_ctx) turet = nullptr;
  decltype(&argon2_error_message) hata_metni = nullptr;
};

// The outcome is kept for the life of the process, failure included, so a load that failed once is
// not tried again.
const Sonuc<Argon2Islevleri>& argon2_islevleri() {
  static const auto t = gec_islevler<Argon2Islevleri>(
      "libargon2.so.1", "Argon2 kitaplığı (libargon2)",
      [](GecKitaplik& k, Argon2Islevleri& i) { k.bul(i.turet, "argon2_ctx").bul(i.hata_metni, "argon2_error_message"); });
  return t;
}

// libargon2'nin hata kodunun metni; kitaplık yüklenemediyse yükleme hatası.
Hata argon2_hatasi(int kod) {
  const auto& a = argon2_islevleri();
  if (!a) return a.hata();
  return Hata(a->hata_metni(kod));
}

// Argon2id'nin iki yolu. libsodium yalnız tek şeritli ve 16 baytlık tuzlu türetmeyi yapar
// (yeni anahtarların hepsi); öteki saklı maliyetler aynı çıktıyı veren libargon2'den geçer.
Bos sodyumla_turet(std::string_view sifre, std::span<const std::uint8_t> tuz, const Kdf& kdf,
                   std::span<std::uint8_t, KASA_ANAHTARI_BOYU> cikti) {
  // `kdf.m` is in KiB and libsodium wants bytes: 65536 becomes 67108864. The cast must come before
  // the multiplication, since the largest allowed value, 4194304, times 1024 is 2^32 and would
  // wrap to 0 in 32 bits.
  if (crypto_pwhash(cikti.data(), cikti.size(), sifre.data(), sifre.size(), tuz.data(), kdf.t,
                    static_cast<std::size_t>(kdf.m) * 1024u, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    // Denetimler geçtikten sonra libsodium yalnız bellek ayıramayınca başarısız olur.
    return argon2_hatasi(ARGON2_MEMORY_ALLOCATION_ERROR);
  }
  return {};
}

Bos argon2_ile_turet(std::string_view sifre, std::span<const std::uint8_t> tuz, const Kdf& kdf,
                     std::span<std::uint8_t, KASA_ANAHTARI_BOYU> cikti) {
  const auto& a = argon2_islevleri();
  if (!a) return a.hata();
  // İş parçacığı sayısı çıktıyı değiştirmez; şerit sayısı kadar iş parçacığı açılmaz.
  const std::uint32_t islemci = std::max(1u, std::thread::hardware_concurrency());
  // Zero initialisation leaves the secret and associated data empty, and leaves the allocator
  // callbacks null so that libargon2 uses its own allocation.
  argon2_context b{};
  b.out = cikti.data();
  b.outlen = static_cast<std::uint32_t>(cikti.size());
  // The context's fields are not const, hence the cast. The default flags do not ask libargon2 to
  // clear the password, so the caller's bytes are not written to.
  b.pwd = reinterpret_cast<std::uint8_t*>(const_cast<char*>(sifre.data()));
  b.pwdlen = static_cast<std::uint32_t>(sifre.size());
  b.salt = const_cast<std::uint8_t*>(tuz.data());
  b.saltlen = static_cast<std::uint32_t>(tuz.size());
  b.t_cost = kdf.t;
  b.m_cost = kdf.m;
  b.lanes = kdf.p;
  // With p 4 on 16 processors this is 4; with p 64 it is 8. `hardware_concurrency` may return 0,
  // which the `max` above turns into 1, because libargon2 rejects zero threads.
  b.threads = std::min({kdf.p, islemci, 8u});
  b.version = ARGON2_VERSION_13;
  b.flags = ARGON2_DEFAULT_FLAGS;
  const int r = a->turet(&b, Argon2_id);
  if (r != ARGON2_OK) return Hata(a->hata_metni(r));
  return {};
}

}  // namespace

// ---- Anahtar ----

KasaAnahtari::KasaAnahtari(std::span<const std::uint8_t, KASA_ANAHTARI_BOYU> b) {
  std::copy(b.begin(), b.end(), b_.begin());
}
// Moving an array only copies it, so the source has to be wiped explicitly or the key would remain
// in the moved-from object.
KasaAnahtari::KasaAnahtari(KasaAnahtari&& o) noexcept : b_(o.b_) { sil(o.b_); }
KasaAnahtari& KasaAnahtari::operator=(KasaAnahtari&& o) noexcept {
  // Without this check, assigning an object to itself would wipe the key it is meant to keep.
  if (this != &o) {
    b_ = o.b_;
    sil(o.b_);
  }
  return *this;
}
KasaAnahtari::~KasaAnahtari() { sil(b_); }
bool KasaAnahtari::operator==(const KasaAnahtari& o) const { return sodium_memcmp(b_.data(), o.b_.data(), b_.size()) == 0; }

// ---- Mühür ----

std::string sifrele(const KasaAnahtari& anahtar, std::span<const std::uint8_t> duz) {
  sodyumu_baslat();
  // One buffer holds nonce, ciphertext and tag in that order. Wrapping a 32-byte key takes 24 + 32
  // + 16 = 72 bytes, or 96 base64 characters.
  Baytlar kap(MUHUR_NONCE_BOYU + duz.size() + MUHUR_ETIKET_BOYU);
  // A nonce must not repeat under the same key. At 24 bytes, random choice makes a repeat
  // negligible, so no counter has to be stored.
  randombytes_buf(kap.data(), MUHUR_NONCE_BOYU);
  unsigned long long uzunluk = 0;
  // Anahtarın ara kopyası (HChaCha20 alt anahtarı) libsodium'un içinde kalır ve orada silinir.
  if (crypto_aead_xchacha20poly1305_ietf_encrypt(kap.data() + MUHUR_NONCE_BOYU, &uzunluk, duz.data(), duz.size(),
                                                 nullptr, 0, nullptr, kap.data(), anahtar.baytlar().data()) != 0)
    std::abort();  // iç değişmez: 32 baytlık anahtarla mühürleme başarısız olamaz ("şifreleme")
  return base64_yaz(kap);
}

Sonuc<Baytlar> sifre_coz(const KasaAnahtari& anahtar, std::string_view muhurlu) {
  sodyumu_baslat();
  auto kap = base64_oku(muhurlu);
  // This check must precede the subtraction below, which is unsigned and would wrap for shorter
  // input. Exactly 40 bytes is valid and opens to empty text.
  if (!kap || kap->size() < MUHUR_EN_AZ) return Hata(std::string(MUHUR_BOZUK));
  Baytlar duz(kap->size() - MUHUR_EN_AZ);
  unsigned long long uzunluk = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(duz.data(), &uzunluk, nullptr, kap->data() + MUHUR_NONCE_BOYU,
                                                 kap->size() - MUHUR_NONCE_BOYU, nullptr, 0, kap->data(),
                                                 anahtar.baytlar().data()) != 0)
    return Hata(std::string(MUHUR_ACILAMADI));
  duz.resize(static_cast<std::size_t>(uzunluk));
  return duz;
}

// ---- Türetme ----

Sonuc<KasaAnahtari> anahtar_turet(std::string_view sifre, std::span<const std::uint8_t> tuz, const Kdf& kdf) {
  sodyumu_baslat();
  // Argon2 needs 8 KiB for each lane. The product is taken in 64 bits because p = 2^29 would give
  // 0 in 32 bits and pass.
  if (kdf.m < 8 || std::uint64_t{kdf.m} < 8 * std::uint64_t{kdf.p}) return Hata("memory cost is too small");
  if (kdf.t == 0) return Hata("time cost is too small");
  if (kdf.p == 0) return Hata("not enough threads");
  if (kdf.p >= (1u << 24)) return Hata("too many threads");
  if (tuz.size() < 8) return Hata("salt is too short");
  if (kdf.m > TURETME_BELLEK_SINIRI_KIB || kdf.t > TURETME_GECIS_SINIRI) return Hata(std::string(TURETME_MALIYETI_YUKSEK));
  // İki kitaplığın da 32 bitlik uzunluk sınırı.
  if (sifre.size() > std::numeric_limits<std::uint32_t>::max()) return argon2_hatasi(ARGON2_PWD_TOO_LONG);
  if (tuz.size() > std::numeric_limits<std::uint32_t>::max()) return argon2_hatasi(ARGON2_SALT_TOO_LONG);
  KasaAnahtari anahtar;
  // Costs {65536, 3, 1} with a 16-byte salt take the first branch; p 4 or a 12-byte salt takes the
  // second. Both write directly into `anahtar`, whose destructor wipes it if the derivation fails.
  Bos r = kdf.p == 1 && tuz.size() == crypto_pwhash_SALTBYTES ? sodyumla_turet(sifre, tuz, kdf, anahtar.baytlar())
                                                              : argon2_ile_turet(sifre, tuz, kdf, anahtar.baytlar());
  if (!r) return std::move(r).hata();
  return anahtar;
}

Sonuc<YeniAnahtar> kasa_anahtari_uret(std::string_view sifre) {
  if (karakter_sayisi(sifre) < KASA_SIFRESI_EN_AZ) return Hata(std::string(KASA_SIFRESI_KISA));
  sodyumu_baslat();
  YeniAnahtar y;
  randombytes_buf(y.anahtar.baytlar().data(), KASA_ANAHTARI_BOYU);
  std::array<std::uint8_t, YENI_TUZ_BOYU> tuz{};
  randombytes_buf(tuz.data(), tuz.size());
  auto turetilen = anahtar_turet(sifre, tuz, YENI_ANAHTAR_MALIYETI);
  if (!turetilen) return std::move(turetilen).hata();
  y.sarilmis.salt = base64_yaz(tuz);
  y.sarilmis.kdf = YENI_ANAHTAR_MALIYETI;
  // Only the random key is sealed under the derived one. The derived key is not returned; its
  // destructor wipes it when this function ends.
  y.sarilmis.wrappedKey = sifrele(*turetilen, y.anahtar.baytlar());
  return y;
}

Sonuc<KasaAnahtari> kasa_anahtarini_coz(std::string_view sifre, const SarilmisAnahtar& sarilmis) {
  auto tuz = base64_oku(sarilmis.salt);
  if (!tuz) return Hata(std::string(KASA_BOZUK));
  auto turetilen = anahtar_turet(sifre, *tuz, sarilmis.kdf);
  if (!turetilen) return std::move(turetilen).hata();
  auto acilan = sifre_coz(*turetilen, sarilmis.wrappedKey);
  // Both failures of `sifre_coz`, malformed text and a tag that does not match, become this one
  // message.
  if (!acilan) return Hata(std::string(KASA_SIFRESI_YANLIS));
  // The fixed-size span below assumes exactly 32 bytes, so the length must be settled first. The
  // opened bytes are wiped on both ways out.
  if (acilan->size() != KASA_ANAHTARI_BOYU) {
    sil(*acilan);
    return Hata(std::string(KASA_BOZUK));
  }
  KasaAnahtari anahtar(std::span<const std::uint8_t, KASA_ANAHTARI_BOYU>(acilan->data(), KASA_ANAHTARI_BOYU));
  sil(*acilan);
  return anahtar;
}

// ---- Kayıtlar ----

namespace {

template <class T, class Yaz>
std::string kaydi_muhurle(const KasaAnahtari& anahtar, const T& kayit, Yaz yaz) {
  std::string duz = yaz(kayit);
  std::string muhur = sifrele(anahtar, duz);
  sil(duz);
  return muhur;
}

// `oku` receives a view into `duz`, so its result must own its text. The wipe stands before the
// result check so that a parse failure clears the plaintext too.
template <class T, class Oku>
Sonuc<T> muhru_oku(const KasaAnahtari& anahtar, std::string_view muhurlu, Oku oku) {
  auto duz = sifre_coz(anahtar, muhurlu);
  if (!duz) return std::move(duz).hata();
  auto kayit = oku(std::string_view(reinterpret_cast<const char*>(duz->data()), duz->size()));
  sil(*duz);
  if (!kayit) return std::move(kayit).hata();
  return std::move(*kayit);
}

}  // namespace

std::string json_sifrele(const KasaAnahtari& anahtar, const GrupIcerik& kayit) {
  return kaydi_muhurle(anahtar, kayit, grup_icerigi_yaz);
}
std::string json_sifrele(const KasaAnahtari& anahtar, const KayitIcerik& kayit) {
  return kaydi_muhurle(anahtar, kayit, kayit_icerigi_yaz);
}
std::string json_sifrele(const KasaAnahtari& anahtar, const Meta& kayit) {
  return kaydi_muhurle(anahtar, kayit, meta_yaz);
}

// The header declares the general template without a body, so a further record type needs its own
// specialisation here, paired with its reader, and a declaration there.
template <>
Sonuc<GrupIcerik> json_sifre_coz<GrupIcerik>(const KasaAnahtari& anahtar, std::string_view muhurlu) {
  return muhru_oku<GrupIcerik>(anahtar, muhurlu, grup_icerigi_json_oku);
}
template <>
Sonuc<KayitIcerik> json_sifre_coz<KayitIcerik>(const KasaAnahtari& anahtar, std::string_view muhurlu) {
  return muhru_oku<KayitIcerik>(anahtar, muhurlu, kayit_icerigi_json_oku);
}
template <>
Sonuc<Meta> json_sifre_coz<Meta>(const KasaAnahtari& anahtar, std::string_view muhurlu) {
  return muhru_oku<Meta>(anahtar, muhurlu, meta_json_oku);
}

}  // namespace kestrova
