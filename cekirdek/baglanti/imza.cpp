/*
 * Creates Ed25519 key pairs, signs with them and verifies signatures through libsodium. An
 * `AnahtarCifti` keeps only the public key and the 32-byte seed; `imzala` derives the full secret
 * key from the seed for each signature and wipes it afterwards. The functions that create keys,
 * sign or verify first call `sodyumu_hazirla`. The two proof texts put their label before the same
 * binding data.
 */
#include "cekirdek/baglanti/imza.hpp"

#include <sodium.h>

#include <cstdlib>

#include "cekirdek/tel/etiketler.hpp"

namespace kestrova {

namespace {

// The static local makes initialisation run once, even with several threads. `sodium_init` returns
// 1 when the library was already set up, so that counts as success too.
void sodyumu_hazirla() {
  static const bool hazir = sodium_init() >= 0;
  if (!hazir) std::abort();  // rastgele kaynak yoksa hiçbir anahtar güvenli değildir
}

}  // namespace

AnahtarCifti::AnahtarCifti(const AnahtarCifti& o) : acik_(o.acik_), tohum_(o.tohum_) {}

AnahtarCifti& AnahtarCifti::operator=(const AnahtarCifti& o) {
  acik_ = o.acik_;
  tohum_ = o.tohum_;
  return *this;
}

// `sodium_memzero` is used because the compiler may drop an ordinary `memset` on memory about to
// be released.
AnahtarCifti::~AnahtarCifti() { sodium_memzero(tohum_.data(), tohum_.size()); }

AnahtarCifti AnahtarCifti::uret() {
  sodyumu_hazirla();
  std::array<std::uint8_t, 32> tohum;
  randombytes_buf(tohum.data(), tohum.size());
  AnahtarCifti c = tohumdan(tohum);
  // `c` holds its own copy of the seed by now, so the local one can be cleared.
  sodium_memzero(tohum.data(), tohum.size());
  return c;
}

AnahtarCifti AnahtarCifti::tohumdan(std::span<const std::uint8_t, 32> tohum) {
  sodyumu_hazirla();
  AnahtarCifti c;
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> gizli;
  (void)crypto_sign_seed_keypair(c.acik_.data(), gizli.data(), tohum.data());
  sodium_memzero(gizli.data(), gizli.size());
  std::copy(tohum.begin(), tohum.end(), c.tohum_.begin());
  return c;
}

Imza AnahtarCifti::imzala(std::span<const std::uint8_t> mesaj) const {
  sodyumu_hazirla();
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> acik;
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> gizli;
  (void)crypto_sign_seed_keypair(acik.data(), gizli.data(), tohum_.data());
  Imza imza{};
  (void)crypto_sign_detached(imza.data(), nullptr, mesaj.data(), mesaj.size(), gizli.data());
  sodium_memzero(gizli.data(), gizli.size());
  return imza;
}

Baytlar hesap_kaniti_metni(const Baglayici& e) {
  return baytlari_birlestir({metin_baytlari(etiket::HESAP), e});
}

Baytlar host_kaniti_metni(const Baglayici& e) {
  return baytlari_birlestir({metin_baytlari(etiket::HOST), e});
}

bool hesap_imzasini_dogrula(std::span<const std::uint8_t> anahtar, std::span<const std::uint8_t> mesaj,
                            std::span<const std::uint8_t> imza) {
  sodyumu_hazirla();
  // The lengths must be checked first: libsodium receives bare pointers and reads 32 bytes of key
  // and 64 of signature regardless of the span sizes.
  if (anahtar.size() != crypto_sign_PUBLICKEYBYTES || imza.size() != crypto_sign_BYTES) return false;
  // Küçük mertebeli ya da eğride olmayan anahtarlar baştan elenir.
  if (crypto_core_ed25519_is_valid_point(anahtar.data()) != 1) return false;
  return crypto_sign_verify_detached(imza.data(), mesaj.data(), mesaj.size(), anahtar.data()) == 0;
}

}  // namespace kestrova
