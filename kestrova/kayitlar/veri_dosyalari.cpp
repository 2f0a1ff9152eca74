/*
 * Finds, reads and writes the small files that hold the device's key pair, number, names and
 * permanent password, and works out the computer name, the server address and a quick fingerprint
 * of a byte block. Paths start at veri_klasoru(), or at ortak_klasor() for shared files. One
 * process-wide mode picks the identity and number file names, so it must be set before those paths
 * are asked for. Secret bytes pass through the protection helpers, and local byte buffers are
 * wiped after use. kimlik_yukle returns errors where the optional-returning readers give nullopt,
 * because silently making a new key would change the device number.
 */
#include "kestrova/kayitlar/veri_dosyalari.hpp"

#include <unicode/uchar.h>

#include <atomic>
#include <charconv>
#include <ctime>

#include <fmt/core.h>
#include <sodium.h>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/klasorler_platform.hpp"
#include "kestrova/kayitlar/koruma.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "kestrova/kayitlar/veri_dosyalari_platform.hpp"

namespace kestrova {

namespace {

std::atomic<DosyaKipi> secili_kip{DosyaKipi::Asil};

}  // namespace

void dosya_kipini_ayarla(DosyaKipi kip) { secili_kip.store(kip); }
DosyaKipi dosya_kipi() { return secili_kip.load(); }

std::string kimlik_dosyasi_adi() {
  switch (dosya_kipi()) {
    case DosyaKipi::Oturum:
      return "kimlik-oturum.bin";
    case DosyaKipi::Hizli:
      return "kimlik-hizli.bin";
    case DosyaKipi::Asil:
      // Asil leaves the switch, so the return below also serves a value outside the enum.
      break;
  }
  return "kimlik.bin";
}

std::filesystem::path kimlik_yolu() { return veri_klasoru() / kimlik_dosyasi_adi(); }

std::filesystem::path numara_yolu() {
  switch (dosya_kipi()) {
    case DosyaKipi::Oturum:
      return veri_klasoru() / "numara-oturum.txt";
    case DosyaKipi::Hizli:
      return veri_klasoru() / "numara-hizli.txt";
    case DosyaKipi::Asil:
      break;
  }
  return veri_klasoru() / "numara.txt";
}

std::filesystem::path takma_ad_yolu() { return veri_klasoru() / "takma-ad.txt"; }

// Tests which characters occur and that an '@' is present; TAKMA_AD_SINIRI is not applied here.
// Letters and digits of any script count, so "ş@ofis" passes while a space or '_' fails. Malformed
// bytes decode to U+FFFD, which is neither letter nor digit.
bool takma_ad_mi(std::string_view s) {
  if (s.find('@') == std::string_view::npos) return false;
  for (char32_t c : utf8_coz(s)) {
    if (c == '-' || c == '.' || c == '@') continue;
    if (!u_isalpha(static_cast<UChar32>(c)) && !u_isdigit(static_cast<UChar32>(c))) return false;
  }
  return gecerli_utf8(s);
}
std::filesystem::path gorunen_ad_yolu() { return veri_klasoru() / "gorunen-ad.txt"; }

// The type is copyable, so each copy wipes its own seed. sodium_memzero is used because a compiler
// may drop a plain memset on memory that is about to die.
CihazKimligi::~CihazKimligi() { sodium_memzero(tohum.data(), tohum.size()); }

CihazKimligi CihazKimligi::tohumdan(std::span<const std::uint8_t, 32> t) {
  CihazKimligi k;
  std::copy(t.begin(), t.end(), k.tohum.begin());
  // libsodium also writes out the full secret key, which is wiped here: the seed is enough to
  // derive it again. The same seed gives the same acik, and therefore the same device number.
  unsigned char gizli[crypto_sign_SECRETKEYBYTES];
  crypto_sign_seed_keypair(k.acik.data(), gizli, k.tohum.data());
  sodium_memzero(gizli, sizeof gizli);
  return k;
}

namespace {

bool var_mi(const std::filesystem::path& yol) {
  // symlink_status looks at the link itself, so a dangling link counts as present and is not
  // mistaken for a missing identity.
  std::error_code hk;
  return std::filesystem::symlink_status(yol, hk).type() != std::filesystem::file_type::not_found && !hk;
}

// Okunamayan ya da koruması açılamayan kimlik: dosyanın adı ve nedeni (okuma hatası, başka
// hesabın kabı ya da bozuk koruma anahtarı, o dosyanın adıyla).
Hata acilamadi(const std::filesystem::path& yol, const Hata& neden) {
  return neden.sarmala(fmt::format(
      "Kimlik dosyası açılamadı (okunamadı ya da başka bir hesap için korunmuş); yeni kimlik üretilmedi: {}",
      yol.string()));
}

// Var olan dosyayı okur: 32 bayt ise kimlik; boyu yanlışsa boş; okunamazsa hata.
Sonuc<std::optional<CihazKimligi>> var_olani_oku(const std::filesystem::path& yol) {
  // Has three outcomes that kimlik_yukle tells apart: an error stops the load, an identity ends
  // it, and an empty optional (a 31-byte file, say) lets a replacement be made.
  auto icerik = korumali_dosya_ac(yol);
  if (!icerik) return acilamadi(yol, icerik.hata());
  if (icerik->baytlar.size() != 32) {
    sodium_memzero(icerik->baytlar.data(), icerik->baytlar.size());
    return std::optional<CihazKimligi>();
  }
  auto kimlik = CihazKimligi::tohumdan(std::span<const std::uint8_t, 32>(icerik->baytlar.data(), 32));
  // Must run before the wipe below, since it writes from the same buffer.
  if (icerik->duz) (void)korumali_dosya_yaz(yol, icerik->baytlar);  // başarısızsa düz kalır
  sodium_memzero(icerik->baytlar.data(), icerik->baytlar.size());
  return std::optional<CihazKimligi>(std::move(kimlik));
}

}  // namespace

Sonuc<CihazKimligi> kimlik_yukle(const std::filesystem::path& yol) {
  // sodium_init returns 1 when the library is already initialised, so only a negative value is a
  // failure and repeated calls are fine.
  if (sodium_init() < 0) return Hata("kriptografi kitaplığı başlatılamadı");
  // First look without the lock: a readable identity returns here and no lock is taken.
  if (var_mi(yol)) {
    auto k = var_olani_oku(yol);
    if (!k) return std::move(k).hata();
    if (*k) return std::move(**k);
  }
  // Yaratma (ya da boyu yanlış dosyanın değiştirilmesi) tek bir süreçte olur; kilidi alan,
  // bu arada başkasının yazdığı kimliği bulursa onu kullanır.
  auto kilit = DosyaKilidi::al(yol.string() + ".kilit");
  if (!kilit) return kilit.hata().sarmala("Kimlik dosyası yazılamadı");
  // Without this second look, two processes that both found no file would write two seeds in turn,
  // and the first would go on using a key the file no longer holds.
  if (var_mi(yol)) {
    auto k = var_olani_oku(yol);
    if (!k) return std::move(k).hata();
    if (*k) return std::move(**k);
    // Boyu yanlış: yerine yenisi yazılmadan önce saklanır.
    const auto yedek = fmt::format("{}.{}.bozuk", yol.string(), static_cast<long long>(std::time(nullptr)));
    // Nothing is written unless this rename succeeds; on failure the old bytes stay where they
    // were. At clock value 1000 the backup is called kimlik.bin.1000.bozuk.
    std::error_code hk;
    std::filesystem::rename(yol, yedek, hk);
    if (hk) return Hata(fmt::format("Bozuk kimlik dosyası yedeklenemedi: {}", yol.string()), hk.message());
  }
  std::array<std::uint8_t, 32> tohum{};
  randombytes_buf(tohum.data(), tohum.size());
  auto kimlik = CihazKimligi::tohumdan(tohum);
  // The result is checked only after the wipe, so the local seed is cleared on failure too. An
  // identity that could not be stored is not returned, as the next start would produce another
  // number.
  auto yazildi = korumali_dosya_yaz(yol, tohum);
  sodium_memzero(tohum.data(), tohum.size());
  // Hata yazılamayan dosyayı ve nedeni söyler: kimlik dosyasının kendisi ya da koruma anahtarı.
  if (!yazildi) return yazildi.hata().sarmala("Kimlik dosyası yazılamadı");
  return kimlik;
}

std::filesystem::path kalici_sifre_yolu() { return veri_klasoru() / "kalici-sifre.bin"; }

std::optional<std::string> kalici_sifreyi_oku() {
  auto kap = dosya_oku(kalici_sifre_yolu(), 65536);
  if (!kap) return std::nullopt;
  auto duz = korumayi_coz(*kap);
  if (!duz) return std::nullopt;
  // Copied out before the wipe; the returned string then belongs to the caller.
  std::string sifre(duz->begin(), duz->end());
  sodium_memzero(duz->data(), duz->size());
  if (!gecerli_utf8(sifre)) {
    sodium_memzero(sifre.data(), sifre.size());
    return std::nullopt;
  }
  return sifre;
}

Bos kalici_sifreyi_yaz(const std::optional<std::string>& sifre) {
  const auto yol = kalici_sifre_yolu();
  if (!sifre) {
    std::error_code hk;
    std::filesystem::remove(yol, hk);
    return {};
  }
  // Counts bytes that are not UTF-8 continuation bytes (10xxxxxx). "şifre123" is 9 bytes but 8
  // characters and passes; "şşşş" is 8 bytes but 4 characters and is refused.
  std::size_t karakter = 0;
  for (unsigned char c : *sifre)
    if ((c & 0xC0) != 0x80) ++karakter;
  if (karakter < 8) return Hata(std::string(KALICI_SIFRE_KISA));
  // Protection comes before any write, so if it fails the previous password file is untouched.
  auto kap = koru(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(sifre->data()), sifre->size()));
  if (!kap) return Hata(kap.hata().zincir());
  auto yazildi = dosya_atomik_yaz(yol, *kap, 0600);
  if (!yazildi) return std::move(yazildi).hata();
  return {};
}

std::uint32_t anahtardan_numara(std::span<const std::uint8_t, 32> acik) {
  Bayt32 a{};
  std::copy(acik.begin(), acik.end(), a.begin());
  return numara_hesapla(a);
}

std::optional<std::uint32_t> u32_ayristir(std::string_view metin) {
  // from_chars does not accept '+', so a single one is removed first: "+42" gives 42, while "+"
  // and "++42" give nullopt.
  if (!metin.empty() && metin.front() == '+') metin.remove_prefix(1);
  if (metin.empty()) return std::nullopt;
  for (char c : metin)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint32_t deger = 0;
  auto [p, hata] = std::from_chars(metin.data(), metin.data() + metin.size(), deger);
  // Catches overflow: 4294967295 is accepted, 4294967296 is not.
  if (hata != std::errc() || p != metin.data() + metin.size()) return std::nullopt;
  return deger;
}

std::optional<std::uint32_t> numara_oku() {
  auto metin = metin_dosyasi_oku(numara_yolu(), 4096);
  if (!metin) return std::nullopt;
  return u32_ayristir(bosluk_kirp(*metin));
}

std::optional<std::uint32_t> numara_bul() {
  if (auto n = numara_oku()) return n;
  // kimlik_yukle creates a missing file, so asking for the number in an empty data folder can
  // write a new identity to disk.
  auto kimlik = kimlik_yukle(veri_klasoru() / "kimlik.bin");
  if (!kimlik) return std::nullopt;
  return anahtardan_numara(kimlik->acik);
}

void numara_yaz(std::uint32_t numara) {
  if (dosya_kipi() != DosyaKipi::Asil) return;
  // numara_oku reads under veri_klasoru(), so it sees this number only where both folders are the
  // same.
  const auto klasor = ortak_klasor();
  // Herkes okur, yalnız sahibi (yönetici) yazar: başka bir hesap numara dosyasını değiştiremez.
  platform::klasor_yarat(klasor, 0755);
  (void)dosya_atomik_yaz(klasor / "numara.txt", fmt::format("{}", numara), 0644);
}

std::string gorunen_ad_bul() {
  // Invalid UTF-8 or blank text falls through to the computer name. The cut below relies on valid
  // lead bytes.
  if (auto metin = metin_dosyasi_oku(gorunen_ad_yolu(), 65536); metin && gecerli_utf8(*metin)) {
    const std::string_view kirpik = bosluk_kirp(*metin);
    if (!kirpik.empty()) {
      // İlk 60 Unicode karakteri (devam baytları sayılmaz).
      std::size_t karakter = 0, i = 0;
      // Stops at the lead byte of character 61, keeping character 60 whole: with 61 times "ş", i
      // ends at 120.
      for (; i < kirpik.size(); ++i) {
        if ((static_cast<unsigned char>(kirpik[i]) & 0xC0) != 0x80) {
          if (karakter == 60) break;
          ++karakter;
        }
      }
      return std::string(kirpik.substr(0, i));
    }
  }
  return bilgisayar_adi();
}

std::string bilgisayar_adi() {
  // Environment values are returned untrimmed; ortam_metni has already checked their UTF-8, which
  // the system name still needs.
  if (auto a = ortam_metni("COMPUTERNAME")) return *a;
  if (auto a = ortam_metni("HOSTNAME")) return *a;
  if (auto a = platform::sistem_bilgisayar_adi()) {
    const std::string_view k = bosluk_kirp(*a);
    if (!k.empty() && gecerli_utf8(k)) return std::string(k);
  }
  return "bilgisayar";
}

std::optional<std::string> yerel_adres_bul() { return platform::giden_yerel_adres(); }

std::optional<std::string> sunucu_adresi_bul(const std::vector<std::string>& sozcukler) {
  // Scanned over the whole list first, so "--sunucu-yok" wins wherever it stands.
  for (const auto& s : sozcukler)
    if (s == "--sunucu-yok") return std::nullopt;
  for (std::size_t i = 0; i < sozcukler.size(); ++i) {
    if (sozcukler[i] == "--sunucu") {
      if (i + 1 < sozcukler.size()) return sozcukler[i + 1];
      // Only the first "--sunucu" counts; as the last word it has no value, and the environment is
      // tried next.
      break;
    }
  }
  if (auto e = ortam_metni("KESTROVA_SUNUCU")) return *e;
  return std::string(YERLESIK_SUNUCU);
}

std::optional<std::string> yonetici_dosyasi_oku(const std::filesystem::path& yol, std::size_t sinir) {
  if (!platform::yalniz_yonetici_yazabilir(yol)) return std::nullopt;
  auto metin = metin_dosyasi_oku(yol, sinir);
  if (!metin) return std::nullopt;
  return std::move(*metin);
}

std::optional<std::string> mdm_metni_oku() { return yonetici_dosyasi_oku(ortak_klasor() / "mdm.json"); }

namespace {

// b must lie in 1..63, because a 64-bit shift by 64 is undefined.
inline std::uint64_t dondur(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipDurum {
  std::uint64_t v0, v1, v2, v3;
  // One SipHash round. Each step uses the results before it, so reordering them changes the
  // hashes.
  void tur() {
    v0 += v1;
    v1 = dondur(v1, 13);
    v1 ^= v0;
    v0 = dondur(v0, 32);
    v2 += v3;
    v3 = dondur(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = dondur(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = dondur(v1, 17);
    v1 ^= v2;
    v2 = dondur(v2, 32);
  }
};

}  // namespace

std::uint64_t siphash(int c, int d, std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> veri) {
  SipDurum s{k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull,
             k1 ^ 0x7465646279746573ull};
  const std::size_t n = veri.size();
  std::size_t i = 0;
  auto blok = [&](std::uint64_t m) {
    s.v3 ^= m;
    for (int r = 0; r < c; ++r) s.tur();
    s.v0 ^= m;
  };
  for (; i + 8 <= n; i += 8) {
    std::uint64_t m = 0;
    // Runs from byte 7 down to byte 0, so byte 0 ends up lowest whatever the machine's byte order:
    // 01 02 followed by zeros gives 0x0201.
    for (int k = 7; k >= 0; --k) m = (m << 8) | veri[i + static_cast<std::size_t>(k)];
    blok(m);
  }
  // The last word carries the length's low byte on top and up to 7 leftover bytes below. For n =
  // 10 it holds 10 << 56, veri[8] and veri[9] << 8; for n = 0 or 8 it holds the length alone.
  std::uint64_t son = static_cast<std::uint64_t>(n & 0xff) << 56;
  for (std::size_t k = 0; i + k < n; ++k) son |= static_cast<std::uint64_t>(veri[i + k]) << (8 * k);
  blok(son);
  s.v2 ^= 0xff;
  for (int r = 0; r < d; ++r) s.tur();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

// Hashes a sample: a, b, the size, one byte in every 4099 and the last 4096 bytes. For 10000 bytes
// that is 24 + 3 + 4096 = 4123 bytes, and changing byte 1 goes unnoticed. Blocks up to 4096 bytes
// are covered whole by the tail.
std::uint64_t hizli_ozet(std::uint64_t a, std::uint64_t b, std::span<const std::uint8_t> blok) {
  std::vector<std::uint8_t> akis;
  const std::size_t kuyruk = std::min<std::size_t>(blok.size(), 4096);
  akis.reserve(24 + blok.size() / 4099 + 1 + kuyruk);
  auto le64 = [&](std::uint64_t x) {
    for (int k = 0; k < 8; ++k) akis.push_back(static_cast<std::uint8_t>(x >> (8 * k)));
  };
  le64(a);
  le64(b);
  le64(blok.size());
  for (std::size_t i = 0; i < blok.size(); i += 4099) akis.push_back(blok[i]);
  for (std::size_t k = 0; k < kuyruk; ++k) akis.push_back(blok[blok.size() - 1 - k]);
  return siphash(1, 3, 0, 0, akis);
}

}  // namespace kestrova
