/*
 * Runs a password-based key agreement on libsodium's Ed25519 calls and derives the digests that
 * confirm its result. pake_baslat builds the secret state, mesaj() serialises its public point,
 * and pake_bitir combines that state with the peer's message into a key, which onay_ozeti binds to
 * a role and a Baglayici. pake_bitir takes the state as const, so one start can be finished
 * against several messages. Malformed peer input comes back as an error result, while a failed
 * library setup aborts the process.
 */
#include "cekirdek/oturum/pake.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cekirdek/tel/etiketler.hpp"

namespace kestrova {

namespace {

// sodium_init returns 0 the first time and 1 when already initialised, so both pass and only -1
// aborts. The static local makes it run once, even with concurrent callers.
void sodyumu_hazirla() {
  static const bool hazir = sodium_init() >= 0;
  if (!hazir) std::abort();
}

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> veri) {
  std::array<std::uint8_t, 32> o;
  crypto_hash_sha256(o.data(), veri.data(), veri.size());
  return o;
}

// Both peers must derive the same S, so changing the text breaks agreement with existing peers.
// Hashing to the curve leaves the discrete logarithm of S unknown, which SPAKE2 relies on.
std::array<std::uint8_t, 32> karartma_noktasini_hesapla() {
  sodyumu_hazirla();
  static constexpr std::string_view KAYNAK = "kestrova-spake2-S";
  auto tekduze = sha256(metin_baytlari(KAYNAK));
  std::array<std::uint8_t, 32> s;
  if (crypto_core_ed25519_from_uniform(s.data(), tekduze.data()) != 0) std::abort();
  return s;
}

// w = SHA-512(kimlik ‖ parola) mod l
std::array<std::uint8_t, 32> parola_skaleri(std::string_view sifre) {
  crypto_hash_sha512_state d;
  crypto_hash_sha512_init(&d);
  auto kimlik = metin_baytlari(etiket::SPAKE2_KIMLIK);
  auto p = metin_baytlari(sifre);
  crypto_hash_sha512_update(&d, kimlik.data(), kimlik.size());
  crypto_hash_sha512_update(&d, p.data(), p.size());
  std::array<std::uint8_t, 64> genis;
  crypto_hash_sha512_final(&d, genis.data());
  std::array<std::uint8_t, 32> w;
  // Reducing 64 bytes rather than 32 keeps the bias modulo l negligible.
  crypto_core_ed25519_scalar_reduce(w.data(), genis.data());
  sodium_memzero(genis.data(), genis.size());
  sodium_memzero(&d, sizeof d);
  return w;
}

bool sifir_mi(const std::array<std::uint8_t, 32>& s) {
  return sodium_is_zero(s.data(), s.size()) == 1;
}

}  // namespace

const std::array<std::uint8_t, 32>& pake_karartma_noktasi() {
  static const std::array<std::uint8_t, 32> s = karartma_noktasini_hesapla();
  return s;
}

void gizliyi_sil(std::span<std::uint8_t> gizli) { sodium_memzero(gizli.data(), gizli.size()); }

PakeDurumu::PakeDurumu(const PakeDurumu& o) = default;
PakeDurumu& PakeDurumu::operator=(const PakeDurumu& o) = default;

// sodium_memzero is used because a plain memset on a dying object may be optimised away. nokta_ is
// not wiped: it is sent to the peer anyway.
PakeDurumu::~PakeDurumu() {
  sodium_memzero(x_.data(), x_.size());
  sodium_memzero(w_.data(), w_.size());
  sodium_memzero(sifre_ozeti_.data(), sifre_ozeti_.size());
}

Baytlar PakeDurumu::mesaj() const {
  Baytlar m;
  m.reserve(PAKE_MESAJ_BOYU);
  m.push_back(PAKE_YAN_ISARETI);
  m.insert(m.end(), nokta_.begin(), nokta_.end());
  return m;
}

PakeDurumu pake_baslat(std::string_view sifre) {
  sodyumu_hazirla();
  const auto& s = pake_karartma_noktasi();
  PakeDurumu d;
  d.w_ = parola_skaleri(sifre);
  d.sifre_ozeti_ = sha256(metin_baytlari(sifre));
  std::array<std::uint8_t, 32> xb, ws;
  // Sıfır skaler çarpımı reddeder; olasılığı ihmal edilir ama döngü onu da kapsar.
  for (;;) {
    crypto_core_ed25519_scalar_random(d.x_.data());
    if (crypto_scalarmult_ed25519_base_noclamp(xb.data(), d.x_.data()) != 0) continue;
    // libsodium refuses a zero scalar, and w·S would be the identity, so X is simply x·B.
    if (sifir_mi(d.w_)) {
      d.nokta_ = xb;
      break;
    }
    // w and S stay the same on every pass, so a retry could not help here; the other failures
    // redraw x.
    if (crypto_scalarmult_ed25519_noclamp(ws.data(), d.w_.data(), s.data()) != 0) std::abort();
    if (crypto_core_ed25519_add(d.nokta_.data(), xb.data(), ws.data()) != 0) continue;
    break;
  }
  return d;
}

Sonuc<PakeAnahtari> pake_bitir(const PakeDurumu& d, std::span<const std::uint8_t> karsi) {
  sodyumu_hazirla();
  // Must come before karsi[0] and the 32-byte copy from offset 1, which rely on exactly 33 bytes.
  if (karsi.size() != PAKE_MESAJ_BOYU) return basarisiz(Hata("SPAKE2 mesajının uzunluğu yanlış"));
  if (karsi[0] != PAKE_YAN_ISARETI) return basarisiz(Hata("SPAKE2 mesajının yan işareti yanlış"));
  std::array<std::uint8_t, 32> y;
  std::memcpy(y.data(), karsi.data() + 1, 32);
  if (crypto_core_ed25519_is_valid_point(y.data()) != 1) return basarisiz(Hata("SPAKE2 noktası geçersiz"));

  // With equal passwords, removing w·S leaves the peer's y·B, so both sides reach x·y·B. A
  // different password normally raises no error here; it just yields a different key.
  std::array<std::uint8_t, 32> cikan = y;
  if (!sifir_mi(d.w_)) {
    std::array<std::uint8_t, 32> ws;
    if (crypto_scalarmult_ed25519_noclamp(ws.data(), d.w_.data(), pake_karartma_noktasi().data()) != 0)
      return basarisiz(Hata("SPAKE2 hesabı başarısız"));
    if (crypto_core_ed25519_sub(cikan.data(), y.data(), ws.data()) != 0)
      return basarisiz(Hata("SPAKE2 hesabı başarısız"));
  }
  std::array<std::uint8_t, 32> k;
  // Birim öğe, küçük mertebe ya da alt grup dışı sonuçta -1 döner.
  if (crypto_scalarmult_ed25519_noclamp(k.data(), d.x_.data(), cikan.data()) != 0)
    return basarisiz(Hata("SPAKE2 ortak değeri geçersiz"));

  auto kimlik_ozeti = sha256(metin_baytlari(etiket::SPAKE2_KIMLIK));
  // Sorting gives both peers the same hash input: if X starts with 0x10 and Y with 0x9F, each side
  // hashes X first.
  const bool biz_kucuk = std::lexicographical_compare(d.nokta_.begin(), d.nokta_.end(), y.begin(), y.end());
  const auto& kucuk = biz_kucuk ? d.nokta_ : y;
  const auto& buyuk = biz_kucuk ? y : d.nokta_;

  crypto_hash_sha256_state h;
  crypto_hash_sha256_init(&h);
  // Five fields of 32 bytes each, 160 in total, so no length prefixes are needed.
  crypto_hash_sha256_update(&h, d.sifre_ozeti_.data(), 32);
  crypto_hash_sha256_update(&h, kimlik_ozeti.data(), 32);
  crypto_hash_sha256_update(&h, kucuk.data(), 32);
  crypto_hash_sha256_update(&h, buyuk.data(), 32);
  crypto_hash_sha256_update(&h, k.data(), 32);
  PakeAnahtari anahtar;
  crypto_hash_sha256_final(&h, anahtar.data());
  sodium_memzero(k.data(), k.size());
  sodium_memzero(&h, sizeof h);
  return anahtar;
}

OnayOzeti onay_ozeti(std::string_view rol, std::span<const std::uint8_t> anahtar, const Baglayici& e) {
  auto etk = metin_baytlari(etiket::ONAY);
  auto r = metin_baytlari(rol);
  crypto_hash_sha256_state h;
  crypto_hash_sha256_init(&h);
  crypto_hash_sha256_update(&h, etk.data(), etk.size());
  crypto_hash_sha256_update(&h, r.data(), r.size());
  crypto_hash_sha256_update(&h, anahtar.data(), anahtar.size());
  crypto_hash_sha256_update(&h, e.data(), e.size());
  OnayOzeti o;
  crypto_hash_sha256_final(&h, o.data());
  return o;
}

// Failures keep their slot so indexes match the input: {key, error, key} gives {digest, zeros,
// digest}.
std::vector<OnayOzeti> onay_ozetleri(const std::vector<Sonuc<PakeAnahtari>>& sonuclar, const Baglayici& e) {
  std::vector<OnayOzeti> o;
  o.reserve(sonuclar.size());
  for (const auto& s : sonuclar) {
    if (s.tamam())
      o.push_back(onay_ozeti(etiket::ROL_BAGLANAN, *s, e));
    else
      o.push_back(OnayOzeti{});
  }
  return o;
}

// crypto_verify_32 returns 0 on equality and -1 otherwise.
bool ozet_esit_mi(std::span<const std::uint8_t, 32> a, std::span<const std::uint8_t, 32> b) {
  return crypto_verify_32(a.data(), b.data()) == 0;
}

}  // namespace kestrova
