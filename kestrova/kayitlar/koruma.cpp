/*
 * Seals byte strings into authenticated containers and opens them again, then builds a file format
 * and a text format on top. Both scopes share one sealing routine, and the single opening routine
 * learns the scope from the container's second byte. Files carry the raw container behind a
 * prefix, JSON values carry its base64 form, and data without the prefix is taken as plain. Each
 * seal or open fetches the key anew and wipes its local copy, and libsodium must be initialised
 * before its random or cipher calls run.
 */
#include "kestrova/kayitlar/koruma.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/core.h>
#include <sodium.h>

#include "kestrova/kayitlar/koruma_platform.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova {

namespace {

// Kap: sürüm baytı, kapsam baytı, 24 baytlık nonce, XChaCha20-Poly1305 şifreli metni (16 baytlık
// etiketiyle). Ek veri olarak açıklama ve ilk iki bayt doğrulanır.
constexpr std::uint8_t KAP_SURUMU = 1;
// These two bytes stay readable because the opener needs the scope before it can choose a key.
constexpr std::size_t BASLIK = 2;
constexpr std::size_t NONCE = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t ETIKET = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::string_view ACIKLAMA = "Kestrova";

// sodium_init returns 1 when the library is already initialised, so anything from 0 up counts as
// ready. The static makes the first result, even a failure, hold for the whole process.
bool sodyum_hazir() {
  static const bool hazir = sodium_init() >= 0;
  return hazir;
}

// Sealing and opening must build the same ten bytes here (8 of text plus 2), or the tag check
// fails. Binding the scope this way means a container whose scope byte was altered does not open.
Baytlar ek_veri(std::uint8_t surum, std::uint8_t kapsam) {
  Baytlar ek(ACIKLAMA.begin(), ACIKLAMA.end());
  ek.push_back(surum);
  ek.push_back(kapsam);
  return ek;
}

Sonuc<Baytlar> kapsamla_koru(std::span<const std::uint8_t> duz, KorumaKapsami kapsam) {
  if (!sodyum_hazir()) return Hata("kriptografi kitaplığı başlatılamadı");
  // Passing true lets the first seal create the key. Opening passes false, since a newly made key
  // could not open an existing container.
  auto anahtar = platform::koruma_anahtari(kapsam, true);
  if (!anahtar) return Hata("veri korunamadı", anahtar.hata().mesaj);
  const auto kapsam_bayti = static_cast<std::uint8_t>(kapsam);
  // Sized for the whole result up front: 5 plain bytes take 2 + 24 + 5 + 16 = 47.
  Baytlar kap(BASLIK + NONCE + duz.size() + ETIKET);
  kap[0] = KAP_SURUMU;
  kap[1] = kapsam_bayti;
  // A fresh random nonce per container; 24 bytes are long enough that repeats are not a practical
  // concern, so no counter has to be stored.
  randombytes_buf(kap.data() + BASLIK, NONCE);
  const Baytlar ek = ek_veri(KAP_SURUMU, kapsam_bayti);
  unsigned long long uzunluk = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(kap.data() + BASLIK + NONCE, &uzunluk, duz.data(), duz.size(),
                                             ek.data(), ek.size(), nullptr, kap.data() + BASLIK,
                                             anahtar->data());
  sodium_memzero(anahtar->data(), anahtar->size());
  kap.resize(BASLIK + NONCE + static_cast<std::size_t>(uzunluk));
  return kap;
}

}  // namespace

Sonuc<Baytlar> koru(std::span<const std::uint8_t> duz) { return kapsamla_koru(duz, KorumaKapsami::Kullanici); }

Sonuc<Baytlar> makine_icin_koru(std::span<const std::uint8_t> duz) {
  return kapsamla_koru(duz, KorumaKapsami::Makine);
}

Sonuc<Baytlar> korumayi_coz(std::span<const std::uint8_t> kap) {
  if (!sodyum_hazir()) return Hata("kriptografi kitaplığı başlatılamadı");
  // The length test must come first: it guards both header reads and keeps the subtraction that
  // sizes the plaintext from wrapping. The smallest container, for empty data, is 2 + 24 + 16 = 42
  // bytes. Limiting the scope byte to 0 or 1 keeps the cast below within the enum.
  if (kap.size() < BASLIK + NONCE + ETIKET || kap[0] != KAP_SURUMU || kap[1] > 1)
    return Hata("veri bir koruma kabı değil");
  const auto kapsam = static_cast<KorumaKapsami>(kap[1]);
  auto anahtar = platform::koruma_anahtari(kapsam, false);
  if (!anahtar) return Hata("koruma açılamadı", anahtar.hata().mesaj);
  const Baytlar ek = ek_veri(kap[0], kap[1]);
  Baytlar duz(kap.size() - BASLIK - NONCE - ETIKET);
  unsigned long long uzunluk = 0;
  const int r = crypto_aead_xchacha20poly1305_ietf_decrypt(
      duz.data(), &uzunluk, nullptr, kap.data() + BASLIK + NONCE, kap.size() - BASLIK - NONCE, ek.data(),
      ek.size(), kap.data() + BASLIK, anahtar->data());
  sodium_memzero(anahtar->data(), anahtar->size());
  // A wrong key and damaged data fail the tag check alike, so the message has to name both causes.
  if (r != 0) {
    return Hata(kapsam == KorumaKapsami::Kullanici
                    ? "koruma açılamadı: veri başka bir hesap için korunmuş ya da bozuk"
                    : "koruma açılamadı: veri başka bir makine için korunmuş ya da bozuk");
  }
  duz.resize(static_cast<std::size_t>(uzunluk));
  return duz;
}

Sonuc<KorumaliIcerik> korumali_dosya_ac(const std::filesystem::path& yol) {
  auto icerik = dosya_oku(yol);
  if (!icerik) return std::move(icerik).hata();
  const Baytlar& b = *icerik;
  // The size test keeps std::equal from reading past the end of a file shorter than the prefix.
  if (b.size() >= KORUMALI_DOSYA_ONEKI.size() &&
      std::equal(KORUMALI_DOSYA_ONEKI.begin(), KORUMALI_DOSYA_ONEKI.end(), b.begin())) {
    auto duz = korumayi_coz(std::span<const std::uint8_t>(b).subspan(KORUMALI_DOSYA_ONEKI.size()));
    // Once the prefix matches, a failed open is an error; the file is not passed on as plain
    // bytes.
    if (!duz) return std::move(duz).hata();
    return KorumaliIcerik{std::move(*duz), false};
  }
  return KorumaliIcerik{std::move(*icerik), true};
}

std::optional<KorumaliIcerik> korumali_dosya_oku(const std::filesystem::path& yol) {
  auto r = korumali_dosya_ac(yol);
  if (!r) return std::nullopt;
  return std::move(*r);
}

Bos korumali_dosya_yaz(const std::filesystem::path& yol, std::span<const std::uint8_t> duz) {
  // Sealing comes before any file work, so a key failure leaves an existing file as it was.
  auto kap = koru(duz);
  if (!kap) return std::move(kap).hata();
  Baytlar dosya(KORUMALI_DOSYA_ONEKI.begin(), KORUMALI_DOSYA_ONEKI.end());
  dosya.insert(dosya.end(), kap->begin(), kap->end());
  return dosya_atomik_yaz(yol, dosya, 0600);
}

std::string base64_yaz(std::span<const std::uint8_t> veri) {
  const std::size_t uzunluk = sodium_base64_ENCODED_LEN(veri.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string s(uzunluk, '\0');
  sodium_bin2base64(s.data(), s.size(), veri.data(), veri.size(), sodium_base64_VARIANT_ORIGINAL);
  // The encoded length includes the terminating zero, which is cut off here: 3 bytes reserve 5
  // characters and keep 4.
  s.resize(std::strlen(s.c_str()));
  return s;
}

std::optional<Baytlar> base64_oku(std::string_view metin) {
  if (metin.size() % 4 != 0) return std::nullopt;
  if (metin.empty()) return Baytlar{};
  // Upper bound that ignores padding: "QUI=" gets 3 bytes, and the decoder reports 2.
  Baytlar b(metin.size() / 4 * 3);
  std::size_t uzunluk = 0;
  const char* son = nullptr;
  // The null ignore list makes whitespace stop the decoder, and comparing the end pointer rejects
  // text that was only partly consumed.
  if (sodium_base642bin(b.data(), b.size(), metin.data(), metin.size(), nullptr, &uzunluk, &son,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      son != metin.data() + metin.size())
    return std::nullopt;
  b.resize(uzunluk);
  // Kanonik olmayan kuyruk bitlerini (ör. "QR==") geri yazarak yakala.
  if (base64_yaz(b) != metin) return std::nullopt;
  return b;
}

Sonuc<std::string> yerel_sifrele(std::string_view sir) {
  auto kap = koru(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(sir.data()), sir.size()));
  if (!kap) return std::move(kap).hata();
  return std::string(YEREL_SIFRE_ONEKI) + base64_yaz(*kap);
}

std::optional<std::string> yerel_coz(std::string_view deger) {
  if (!deger.starts_with(YEREL_SIFRE_ONEKI)) return std::string(deger);
  auto kap = base64_oku(deger.substr(YEREL_SIFRE_ONEKI.size()));
  if (!kap) return std::nullopt;
  auto duz = korumayi_coz(*kap);
  if (!duz) return std::nullopt;
  std::string s(duz->begin(), duz->end());
  sodium_memzero(duz->data(), duz->size());
  if (!gecerli_utf8(s)) return std::nullopt;
  return s;
}

}  // namespace kestrova
