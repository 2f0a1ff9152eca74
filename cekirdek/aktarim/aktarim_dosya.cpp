/*
 * Receives offered files into a folder without overwriting anything, and builds the file lists
 * needed for browsing and sending. An offer goes through `teklifi_degerlendir`, which cleans its
 * name, checks the free space and finds the resume position in a partial file. The finished
 * partial file is moved to its place by `yarimi_yerlestir`, and `aktarim_ogesini_kaydet` counts
 * items until the transfer is complete, then cleans up old ones. `AlmaDurumu` carries the open
 * folder handles, the offers and the groups between these calls. The disk work of judging and
 * recording runs inside the state's runner, while the receive folder's path is found before
 * entering it.
 */
#include "cekirdek/aktarim/aktarim_dosya.hpp"

#include <fmt/format.h>
#include <sodium.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <system_error>

#include "cekirdek/aktarim/aktarim_dosya_ic.hpp"

namespace kestrova {

namespace {

// UTF-8 metni kod noktalarına çözer; geçersiz bir bayt U+FFFD olur.
std::u32string utf8_coz(std::string_view s) {
  std::u32string r;
  r.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0;
    std::size_t n = 0;
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      n = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      n = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      n = 4;
    }
    // Fails for a byte that cannot start a sequence (n is still 0) and for a sequence cut off by
    // the end of the text.
    bool iyi = n > 0 && i + n <= s.size();
    for (std::size_t k = 1; iyi && k < n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) iyi = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (iyi) {
      // The smallest code point allowed for each length, indexed by n. It rejects overlong forms:
      // the bytes C0 AF decode to 0x2F, a slash, but two bytes must give at least 0x80, so no
      // slash comes out of them. Surrogates and values above 0x10FFFF are rejected too.
      static constexpr char32_t en_kucuk[] = {0, 0, 0x80, 0x800, 0x10000};
      if (cp < en_kucuk[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) iyi = false;
    }
    if (!iyi) {
      r.push_back(0xFFFD);
      // Only one byte is skipped, so a valid character right after a broken lead byte survives: C3
      // 41 gives U+FFFD and then "A".
      ++i;
      continue;
    }
    r.push_back(cp);
    i += n;
  }
  return r;
}

// The inverse of `utf8_coz`. It does not check its input and relies on getting valid code points.
// For example U+20AC becomes E2 82 AC.
std::string utf8_yaz(std::u32string_view s) {
  std::string r;
  r.reserve(s.size());
  for (char32_t c : s) {
    if (c < 0x80) {
      r.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      r.push_back(static_cast<char>(0xC0 | (c >> 6)));
      r.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      r.push_back(static_cast<char>(0xE0 | (c >> 12)));
      r.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      r.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      r.push_back(static_cast<char>(0xF0 | (c >> 18)));
      r.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      r.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      r.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return r;
}

// Covers Unicode spaces beyond ASCII, such as the no-break space U+00A0, so a name cannot begin or
// end with a blank that only looks different. Zero-width characters such as U+200B are not
// counted.
bool unicode_bosluk(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The characters Windows forbids in file names, both path separators among them, plus the control
// characters including DEL and the 0x80–0x9F range.
bool yasak_karakter(char32_t c) {
  switch (c) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
      return true;
    default:
      return c < 0x20 || (c >= 0x7F && c <= 0x9F);
  }
}

// Bir dosya adı parçasının bayt üst sınırı: çoğu dosya sistemi 255 bayttan uzun adı kabul etmez;
// " (n)" eki için pay bırakılır.
constexpr std::size_t AD_BAYT_SINIRI = 240;

// Removes whole code points from the end until the encoded text fits, so a character is never cut
// in half. A name of 200 "ş" takes 400 bytes and is shortened to 120 of them, exactly 240 bytes.
std::string bayt_sinirina_kirp(std::u32string s) {
  while (true) {
    std::string u = utf8_yaz(s);
    if (u.size() <= AD_BAYT_SINIRI || s.empty()) return u;
    s.pop_back();
  }
}

}  // namespace

// Runs the job at once in the calling thread and reports success; what the job itself found has to
// travel through its captures.
DosyaCalistirici dogrudan_calistirici() {
  return [](const std::function<void()>& is) -> Bos {
    is();
    return {};
  };
}

std::string yarida_kaldi_metni(std::uint64_t eksik) {
  return fmt::format("aktarım yarıda kaldı ({} bayt eksik); yeniden denenince kaldığı yerden sürer", eksik);
}
std::string bozuk_geldi_metni(std::string_view ad) { return fmt::format("{} bozuk geldi (SHA-256 tutmadı)", ad); }
std::string klasor_acilamadi_metni(std::string_view neden) { return fmt::format("klasör açılamadı: {}", neden); }

namespace {
// Bayt sayısının okunur biçimi: "512 bayt", "1,5 KB", "12,0 MB" (1024'lük birimler).
std::string okunur_boyut(std::uint64_t bayt) {
  if (bayt < 1024) return fmt::format("{} bayt", bayt);
  static constexpr const char* BIRIMLER[] = {"KB", "MB", "GB", "TB"};
  double d = static_cast<double>(bayt) / 1024.0;
  std::size_t i = 0;
  // Stops at the last unit even if the number is still large, so 2048 TB is written as "2048,0
  // TB".
  while (d >= 1024.0 && i + 1 < std::size(BIRIMLER)) {
    d /= 1024.0;
    ++i;
  }
  std::string m = fmt::format("{:.1f} {}", d, BIRIMLER[i]);
  // fmt writes a point unless told to use a locale, so the Turkish decimal comma is put in
  // afterwards.
  std::replace(m.begin(), m.end(), '.', ',');
  return m;
}
}  // namespace

std::string yer_yok_metni(const fs::path& klasor, std::uint64_t gerekli, std::uint64_t bos) {
  return fmt::format("Yer yok: {} klasöründe {} gerekli, {} boş", klasor.string(), okunur_boyut(gerekli),
                     okunur_boyut(bos));
}

std::string os_hata_metni(int kod) {
  return fmt::format("{} (os error {})", std::error_code(kod, std::system_category()).message(), kod);
}
// Values of the system and generic categories are operating system codes on this platform, so the
// number is shown as well; for other categories only the message is meaningful.
std::string os_hata_metni(const std::error_code& e) {
  if (e.category() == std::system_category() || e.category() == std::generic_category())
    return os_hata_metni(e.value());
  return e.message();
}

// Cleans one path part, and the order of steps matters: forbidden characters become "_", outer
// blanks go, then outer dots, then the length limits apply, and reserved names are checked last on
// the final text. "  ..rapor?.txt. " becomes "rapor_.txt".
std::string alinan_adi_temizle(std::string_view parca) {
  std::u32string s = utf8_coz(parca);
  for (char32_t& c : s)
    if (yasak_karakter(c)) c = U'_';
  auto bas = std::find_if_not(s.begin(), s.end(), unicode_bosluk);
  // The backward search stops at `bas`, so a name made only of blanks gives an empty range instead
  // of running past the start.
  auto son = std::find_if_not(s.rbegin(), std::u32string::reverse_iterator(bas), unicode_bosluk).base();
  s = std::u32string(bas, son);
  const auto ilk = s.find_first_not_of(U'.');
  // A name made only of dots becomes empty and later turns into "dosya_". This is what keeps ".."
  // from climbing out of the folder.
  if (ilk == std::u32string::npos) {
    s.clear();
  } else {
    s = s.substr(ilk, s.find_last_not_of(U'.') - ilk + 1);
  }
  // This limit counts code points, the next line counts bytes; a name in a non-Latin script can
  // pass the first and still be too long for the second.
  if (s.size() > AD_PARCASI_SINIRI) s.resize(AD_PARCASI_SINIRI);
  std::string ad = bayt_sinirina_kirp(s);

  // Windows treats a device name as reserved even with an extension, so only the part before the
  // first dot is compared, in upper case: "con.txt" becomes "dosya_con.txt".
  std::string kok = ad.substr(0, ad.find('.'));
  for (char& c : kok)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  static constexpr std::array<std::string_view, 11> ayrilmis = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                                                "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
  if (ad.empty() || std::find(ayrilmis.begin(), ayrilmis.end(), kok) != ayrilmis.end()) {
    // Önek eklenince de bayt sınırı aşılmasın.
    return bayt_sinirina_kirp(utf8_coz("dosya_" + ad));
  }
  return ad;
}

// Builds a path that is always relative and never empty. Both separators split on every platform,
// and empty and "." parts are dropped, so a leading slash has no effect. "/etc/../a.txt" becomes
// "etc/dosya_/a.txt". Parts beyond the limit are left out.
fs::path guvenli_goreli_yol(std::string_view ad) {
  fs::path sonuc;
  std::size_t eklenen = 0;
  std::size_t i = 0;
  while (i <= ad.size() && eklenen < GORELI_YOL_PARCA_SINIRI) {
    std::size_t j = ad.find_first_of("/\\", i);
    if (j == std::string_view::npos) j = ad.size();
    const std::string_view parca = ad.substr(i, j - i);
    i = j + 1;
    if (parca.empty() || parca == ".") continue;
    sonuc /= alinan_adi_temizle(parca);
    ++eklenen;
  }
  if (eklenen == 0) return fs::path("dosya_");
  return sonuc;
}

// The name depends only on the offered name, size and time, not on the transfer number, so the
// same file offered again in a new transfer finds its partial data. Being a hash, it also keeps
// the sender's text out of the path.
std::string yarim_dosya_adi(const DosyaTeklifi& t) {
  const std::string metin = fmt::format("{}|{}|{}", t.ad, t.boyut, t.zaman);
  std::array<unsigned char, crypto_hash_sha256_BYTES> ozet{};
  crypto_hash_sha256(ozet.data(), reinterpret_cast<const unsigned char*>(metin.data()), metin.size());
  std::string r;
  // The first 10 bytes of the hash give 20 hexadecimal digits.
  for (int i = 0; i < 10; ++i) r += fmt::format("{:02x}", ozet[static_cast<std::size_t>(i)]);
  return r + ".part";
}

// Lower-case hexadecimal without padding, at most 16 digits for 64 bits. `onaltilik_ad` recognises
// this form during cleanup, so the two must change together.
std::string aktarim_klasor_adi(std::uint64_t aktarim) { return fmt::format("{:x}", aktarim); }

namespace {

// Asks about the entry itself and not what it points to, so a broken link also counts as taken.
bool var_mi(const fs::path& p) {
  std::error_code ec;
  (void)fs::symlink_status(p, ec);
  return !ec;
}

// "kök (n).uzantı": uzantı son noktadan sonrasıdır (baştaki nokta sayılmaz, ".." hep köktür).
std::string numarali_ad(const std::string& ad, std::uint64_t n) {
  // "rapor.pdf" with 2 gives "rapor (2).pdf", "a.tar.gz" gives "a.tar (2).gz", and ".bashrc" gives
  // ".bashrc (2)".
  std::string kok = ad, uzanti;
  if (ad != "..") {
    const auto nokta = ad.rfind('.');
    if (nokta != std::string::npos && nokta != 0) {
      kok = ad.substr(0, nokta);
      uzanti = ad.substr(nokta);
    }
  }
  return fmt::format("{} ({}){}", kok, n, uzanti);
}

// Klasörde henüz olmayan bir ad: adın kendisi ya da numaralısı.
std::string bos_ad_bul(const KlasorTutamagi& k, const std::string& ad) {
  if (!aktarim_ic::var_mi(k, ad)) return ad;
  // Numbering starts at 2, since the file with the plain name counts as the first.
  for (std::uint64_t n = 2;; ++n) {
    std::string aday = numarali_ad(ad, n);
    if (!aktarim_ic::var_mi(k, aday)) return aday;
  }
}

// Bir dosyayı hiçbir şeyin üzerine yazmadan taşır (olmazsa kopyalar); kullanılan ad.
Sonuc<std::string, std::string> tasi_ic(const KlasorTutamagi& kk, const std::string& ka, const KlasorTutamagi& hk,
                                        const std::string& ha) {
  // Boş ad bulunduktan sonra başka biri aynı adı alabilir; taşıma hiçbir zaman üzerine yazmaz ve
  // ad alınmışsa arama yeniden yapılır. İlk deneme adın kendisidir.
  for (int deneme = 0; deneme < 1000; ++deneme) {
    const std::string aday = deneme == 0 ? ha : bos_ad_bul(hk, ha);
    int e = aktarim_ic::yeni_ada_tasi(kk, ka, hk, aday);
    if (e == 0) return aday;
    if (e == aktarim_ic::hedef_var_kodu()) continue;
    // Only a move between different volumes falls through to copying; every other error ends the
    // attempt and leaves the source where it is.
    if (e != aktarim_ic::birim_farkli_kodu()) return basarisiz(os_hata_metni(e));
    // The copy also refuses an existing target, so the no-overwrite rule holds on this path too.
    // The source is deleted only after the copy succeeded, and a failed deletion is ignored
    // because the new file is already complete.
    e = aktarim_ic::dislamali_kopyala(kk, ka, hk, aday);
    if (e == aktarim_ic::hedef_var_kodu()) continue;
    if (e != 0) return basarisiz(os_hata_metni(e));
    (void)aktarim_ic::dosya_sil(kk, ka);
    return aday;
  }
  return basarisiz(os_hata_metni(aktarim_ic::hedef_var_kodu()));
}

// Yolun klasörü (izlenerek; `yarat` ise üstleriyle yaratılır) ve son adı.
Sonuc<KlasordekiDosya, std::string> yolun_yeri(const fs::path& yol, bool yarat) {
  // A bare file name has no parent path, so the current folder is opened in its place.
  const fs::path ust = yol.has_parent_path() ? yol.parent_path() : fs::path(".");
  auto k = aktarim_ic::yol_klasoru_ac(ust, yarat);
  if (!k) return basarisiz(os_hata_metni(k.hata()));
  return KlasordekiDosya{std::move(*k), yol.filename().string()};
}

}  // namespace

// Only looks and reserves nothing, so the name can be taken by someone else before the caller uses
// it. The moves here go through `tasi_ic` instead, which tries again in that case.
fs::path bos_yol_bul(const fs::path& yol) {
  if (!var_mi(yol)) return yol;
  const fs::path klasor = yol.parent_path();
  const std::string ad = yol.filename().string();
  for (std::uint64_t n = 2;; ++n) {
    fs::path aday = klasor / numarali_ad(ad, n);
    if (!var_mi(aday)) return aday;
  }
}

// Both folders must already exist. The returned path carries the name really used, which may have
// a number added to the requested one.
Sonuc<fs::path, std::string> uzerine_yazmadan_tasi(const fs::path& kaynak, const fs::path& hedef) {
  auto k = yolun_yeri(kaynak, false);
  if (!k) return basarisiz(k.hata());
  auto h = yolun_yeri(hedef, false);
  if (!h) return basarisiz(h.hata());
  auto ad = tasi_ic(k->klasor, k->ad, h->klasor, h->ad);
  if (!ad) return basarisiz(ad.hata());
  return hedef.parent_path() / *ad;
}

Sonuc<fs::path, std::string> alinani_yerlestir(const fs::path& hedef, const fs::path& yarim) {
  if (hedef.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(hedef.parent_path(), ec);
    if (ec) return basarisiz(os_hata_metni(ec));
  }
  return uzerine_yazmadan_tasi(yarim, hedef);
}

namespace {
// Accepts exactly the shape that a 64-bit transfer number can have, so cleanup leaves folders with
// other names alone.
bool onaltilik_ad(std::string_view ad) {
  if (ad.empty() || ad.size() > 16) return false;
  return std::all_of(ad.begin(), ad.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}
bool pano_resmi_adi(std::string_view ad) {
  return ad.size() > 13 && ad.starts_with(PANO_RESMI_ONEKI) && ad.ends_with(".png");
}

// Keeps the newest `kalan` transfer folders and, counted separately, the newest `kalan` clipboard
// images. With `kalan` 3 and five unlocked folders, the two oldest are candidates for deletion.
// Entries matching neither kind are untouched, and a locked group does not use up a place.
void eskileri_temizle_ic(const KlasorTutamagi& k, std::size_t kalan) {
  using Girdi = std::pair<fs::file_time_type, std::string>;
  std::vector<Girdi> klasorler, dosyalar;
  // Az önce yazılmış bir aktarım klasörü silinmez: başka bir süreç onu açmış ama grubunun kilidini
  // daha almamış olabilir (ya da kilitsiz bir alıcı hâlâ içine yazıyordur).
  const auto koruma_siniri = fs::file_time_type::clock::now() - YENI_KLASOR_KORUMASI;
  for (auto& g : aktarim_ic::girdileri_oku(k)) {
    if (g.klasor && onaltilik_ad(g.ad)) {
      // Bir sürecin sürmekte olan grubu temizlenmez.
      if (aktarim_ic::grup_kilitli_mi(k, g.ad)) continue;
      klasorler.emplace_back(g.zaman, std::move(g.ad));
    } else if (g.dosya && pano_resmi_adi(g.ad)) {
      dosyalar.emplace_back(g.zaman, std::move(g.ad));
    }
  }
  auto temizle = [&](std::vector<Girdi>& v, std::optional<fs::file_time_type> koru) {
    // Newest first, so that everything from index `kalan` onwards is surplus.
    std::sort(v.begin(), v.end(), [](const Girdi& a, const Girdi& b) { return a.first > b.first; });
    for (std::size_t i = kalan; i < v.size(); ++i) {
      if (koru && v[i].first > *koru) continue;
      aktarim_ic::agaci_sil(k, v[i].second);
    }
  };
  temizle(klasorler, koruma_siniri);
  // The grace period for fresh entries applies to folders only; surplus images are deleted
  // whatever their age.
  temizle(dosyalar, std::nullopt);
}
}  // namespace

void eskileri_temizle(const fs::path& klasor, std::size_t kalan) {
  auto k = aktarim_ic::yol_klasoru_ac(klasor, false);
  if (k) eskileri_temizle_ic(*k, kalan);
}

// ---------------------------------------------------------------------------------------------

AlmaDurumu alma_durumu_kur(fs::path klasor) {
  AlmaDurumu a;
  a.klasor = std::move(klasor);
  return a;
}

namespace {

// Gives only the path and touches no disk. `taban_klasoru` opens the matching handle, and both
// must choose between target and transfer folder in the same way, or reported paths would differ
// from the real ones.
fs::path grup_klasoru(const AlmaDurumu& a, const DosyaTeklifi& t) {
  if (t.hedef) return fs::path(*t.hedef);
  return a.klasor / aktarim_klasor_adi(t.aktarim);
}

// Alma klasörünün yolu, hazırlayıcısı varsa ondan (çalıştırıcının dışında, bir kez).
Sonuc<void, std::string> klasoru_bul(AlmaDurumu& a) {
  // Once the root handle is open the path stays fixed, because the handle and the path must keep
  // naming the same folder.
  if (a.kok || !a.klasor_hazirla) return {};
  auto r = a.klasor_hazirla();
  if (!r) return basarisiz(r.hata());
  a.klasor = std::move(*r);
  return {};
}

// Alma klasörünün açık ve denetlenmiş tutamağı (çalıştırıcının içinde: denetlenen sahip, işi yapan
// kimliktir).
Sonuc<KlasorTutamagi, std::string> kok_ic(AlmaDurumu& a) {
  // Opened and checked on first use and then kept in the state. A failure is not remembered, so
  // the next offer tries again.
  if (!a.kok) {
    auto k = aktarim_ic::kok_klasoru_ac(a.klasor);
    if (!k) return basarisiz(k.hata());
    a.kok = std::move(*k);
  }
  return a.kok;
}

// Bir öğenin taban klasörü: hedef (kullanıcının seçtiği yol) ya da alma klasöründe aktarımın klasörü.
Sonuc<KlasorTutamagi, int> taban_klasoru(const KlasorTutamagi& kok, const DosyaTeklifi& t, bool yarat) {
  if (t.hedef) return aktarim_ic::yol_klasoru_ac(fs::path(*t.hedef), yarat);
  return aktarim_ic::alt_klasor(kok, aktarim_klasor_adi(t.aktarim), yarat);
}

// Göreli yolun klasörleri (bağ izlenmeden, `yarat` ise açılarak); `son_dahil` değilse son parça ad
// olarak kalır.
Sonuc<KlasorTutamagi, int> goreli_klasor(KlasorTutamagi k, const fs::path& goreli, bool son_dahil) {
  std::vector<std::string> parcalar;
  for (const auto& p : goreli) parcalar.push_back(p.string());
  // For "foto/yaz/a.jpg" this opens "foto" and "yaz" and leaves "a.jpg" to the caller; with
  // `son_dahil` the last part is opened as a folder too.
  const std::size_t n = son_dahil ? parcalar.size() : (parcalar.empty() ? 0 : parcalar.size() - 1);
  for (std::size_t i = 0; i < n; ++i) {
    // Each level is opened from the handle of the level above, not from a joined path, and a
    // missing folder is created.
    auto alt = aktarim_ic::alt_klasor(k, parcalar[i], true);
    if (!alt) return basarisiz(alt.hata());
    k = std::move(*alt);
  }
  return k;
}

AktarimGrubu& grubu_bul(AlmaDurumu& a, const KlasorTutamagi& kok, const DosyaTeklifi& t) {
  auto [it, yeni] = a.gruplar.try_emplace(t.aktarim);
  // Only the first offer of a transfer sets the expected count. The lock is taken just for groups
  // stored in the receive folder, and a null `kok` gives a group without one, which can still be
  // counted.
  if (yeni) {
    it->second.sayi = t.adet;
    if (!t.hedef && kok) it->second.kilit = aktarim_ic::grup_kilidi_tut(kok, aktarim_klasor_adi(t.aktarim));
  }
  return it->second;
}

// Subtraction that stops at zero, so sizes that do not agree cannot wrap around to a huge unsigned
// number.
std::uint64_t eksi(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// Teklifin dosya sistemindeki kararı (çalıştırıcının içinde). Klasör öğesinde `Bitti` boş listeyle
// döner: grubun sayımı çalıştırıcının dışında yapılır.
TeklifSonucu teklif_karari(AlmaDurumu& a, const DosyaTeklifi& t) {
  using namespace teklif_sonuclari;
  auto kok = kok_ic(a);
  if (!kok) return Red{klasor_acilamadi_metni(kok.hata())};
  // Aktarımın ilk teklifi bütün aktarımın boyuna bakar: sığmayan aktarımın hiçbir dosyası yazılmaz
  // (dosya dosya kabul edilip ortasında "yer yok" ile düşmez).
  const bool yeni_aktarim = a.gruplar.count(t.aktarim) == 0;
  auto yer_var_mi = [&](std::uint64_t gerekli) -> std::optional<std::string> {
    // Nothing left to write passes without asking for the free space. An unknown amount of free
    // space does not block the offer either.
    if (gerekli == 0) return std::nullopt;
    const auto bos = aktarim_ic::bos_yer(*kok);
    if (bos && *bos < gerekli) return yer_yok_metni(a.klasor, gerekli, *bos);
    return std::nullopt;
  };
  if (t.saglayici_klasoru) {
    if (yeni_aktarim)
      if (auto yok = yer_var_mi(t.toplam)) return Red{*yok};
    auto taban = taban_klasoru(*kok, t, true);
    if (!taban) return Red{klasor_acilamadi_metni(os_hata_metni(taban.hata()))};
    // For a folder item the whole path is made of folders, so the last part is created as well and
    // no partial file is needed.
    auto k = goreli_klasor(std::move(*taban), guvenli_goreli_yol(t.ad), true);
    if (!k) return Red{klasor_acilamadi_metni(os_hata_metni(k.hata()))};
    return Bitti{};
  }
  if (!a.parcalar) {
    auto p = aktarim_ic::alt_klasor(*kok, std::string(PARCALAR_KLASORU), true);
    if (!p) return Red{klasor_acilamadi_metni(os_hata_metni(p.hata()))};
    a.parcalar = std::move(*p);
  }
  const std::string ad = yarim_dosya_adi(t);
  // Resumes after the bytes already on disk. A missing partial file counts as 0, and the minimum
  // keeps the position within the offered size when the file on disk is larger.
  const std::uint64_t konum = std::min(t.boyut, aktarim_ic::dosya_boyu(a.parcalar, ad).value_or(0));
  // Kalan veri sığmıyorsa teklif baştan reddedilir: yazma yarıda "yer yok" ile kesilip her sonraki
  // aktarımı da düşürecek bir yarım dosya bırakmasın.
  const std::uint64_t gerekli = yeni_aktarim ? eksi(std::max(t.toplam, t.boyut), konum) : t.boyut - konum;
  // With a total of 100, a file of 40 and 10 bytes on disk, the first offer of a transfer needs 90
  // and a later one 30. The larger of total and file size is used in case the stated total is too
  // small.
  if (auto yok = yer_var_mi(gerekli)) return Red{*yok};
  // Comes after the space check, so a refused first offer leaves no group behind and the next
  // offer of that transfer is again checked against the full total.
  grubu_bul(a, *kok, t);
  a.teklifler[t.kimlik] = AlinanTeklif{t, a.klasor / PARCALAR_KLASORU / ad, KlasordekiDosya{a.parcalar, ad}, konum};
  return Kabul{konum};
}

}  // namespace

fs::path alinan_dosya_yolu(const AlmaDurumu& a, const DosyaTeklifi& t) {
  // This is the intended path; if the name is taken when the file is placed, the real one gets a
  // number.
  return grup_klasoru(a, t) / guvenli_goreli_yol(t.ad);
}

TeklifSonucu teklifi_degerlendir(AlmaDurumu& a, const DosyaTeklifi& t) {
  using namespace teklif_sonuclari;
  // An offer that names its own target needs both a runner and the explicit permission; without
  // either it is refused before any disk access.
  if (t.hedef && (!a.calistirici || !a.hedefe_yukleme))
    return Red{std::string(aktarim_metni::YONETICIYLE_YUKLEME_KAPALI)};
  if (auto r = klasoru_bul(a); !r) return Red{klasor_acilamadi_metni(r.hata())};
  auto r = calistirici_ile(a.calistirici, [&] { return teklif_karari(a, t); });
  if (!r) {
    // This message already stands as a full explanation, so it is passed on without the "klasör
    // açılamadı" prefix.
    if (r.hata() == aktarim_metni::ISLEM_YAPILAMADI) return Red{r.hata()};
    return Red{klasor_acilamadi_metni(r.hata())};
  }
  // The folder item is counted here, outside the runner, because `aktarim_ogesini_kaydet` enters
  // the runner itself for its disk work.
  if (std::holds_alternative<Bitti>(*r)) return Bitti{aktarim_ogesini_kaydet(a, t)};
  return std::move(*r);
}

int klasordeki_dosyayi_sil(const KlasordekiDosya& d) { return aktarim_ic::dosya_sil(d.klasor, d.ad); }

Sonuc<YarimDosya, std::string> yarim_dosyayi_ac(const KlasordekiDosya& yarim) {
  YarimDosya y;
  int hata = 0;
  y.dosya = aktarim_ic::yarim_dosyayi_kilitle(yarim.klasor, yarim.ad, y.mesgul, hata);
  // A file locked by someone else is not an error: the result succeeds with `mesgul` set and no
  // open file, so callers must check that flag before writing.
  if (!y.dosya && !y.mesgul) return basarisiz(os_hata_metni(hata));
  return y;
}

Sonuc<YarimDosya, std::string> yarim_dosyayi_ac(const fs::path& yol) {
  auto yer = yolun_yeri(yol, false);
  if (!yer) return basarisiz(yer.hata());
  return yarim_dosyayi_ac(*yer);
}

// `klasor` and `kok` must name the same folder: the move goes through the handle, while the
// returned path is put together from `klasor` and the name really used.
Sonuc<fs::path, std::string> yarimi_yerlestir(const fs::path& klasor, const KlasorTutamagi& kok,
                                              const DosyaTeklifi& t, const KlasordekiDosya& yarim) {
  auto taban = taban_klasoru(kok, t, true);
  if (!taban) return basarisiz(os_hata_metni(taban.hata()));
  const fs::path goreli = guvenli_goreli_yol(t.ad);
  auto k = goreli_klasor(std::move(*taban), goreli, false);
  if (!k) return basarisiz(os_hata_metni(k.hata()));
  auto ad = tasi_ic(yarim.klasor, yarim.ad, *k, goreli.filename().string());
  if (!ad) return basarisiz(ad.hata());
  const fs::path taban_yolu = t.hedef ? fs::path(*t.hedef) : klasor / aktarim_klasor_adi(t.aktarim);
  return taban_yolu / goreli.parent_path() / *ad;
}

bool kayit_dosyaya_dokunur(const AlmaDurumu& a, const DosyaTeklifi& t) {
  auto it = a.gruplar.find(t.aktarim);
  // True when the group is not known yet, since its lock must be taken, and when this item
  // completes it. With three items in a known group this is false at `biten` 0 and 1 and true at
  // 2.
  return it == a.gruplar.end() || it->second.biten + 1 >= it->second.sayi;
}

std::optional<std::vector<fs::path>> aktarim_ogesini_kaydet(AlmaDurumu& a, const DosyaTeklifi& t) {
  const fs::path goreli = guvenli_goreli_yol(t.ad);
  // Only the first path part is recorded, so "foto/a.jpg" and "foto/b.jpg" together appear in the
  // final list as the single item "foto".
  const fs::path ust = grup_klasoru(a, t) / *goreli.begin();
  // Dosya sistemi işleri (yeni grubun kilidi, temizlik, taşıma) çalıştırıcıyla; çalıştırıcı
  // başarısızsa sayım yine yapılır, o işler yapılmaz.
  const bool dokunur = kayit_dosyaya_dokunur(a, t);
  const bool kok_var = dokunur && klasoru_bul(a).tamam();
  auto fs_isi = [&](const std::function<void(const KlasorTutamagi&)>& is) {
    if (!kok_var) return;
    (void)calistirici_ile(a.calistirici, [&] {
      if (auto kok = kok_ic(a)) is(*kok);
    });
  };
  // The group can still be missing here, because the offer of a folder item does not create one.
  // If the disk work fails, the group is made without a lock so that the count stays right.
  if (!a.gruplar.count(t.aktarim)) {
    bool kuruldu = false;
    fs_isi([&](const KlasorTutamagi& kok) {
      grubu_bul(a, kok, t);
      kuruldu = true;
    });
    if (!kuruldu) grubu_bul(a, nullptr, t);
  }
  AktarimGrubu& g = a.gruplar.at(t.aktarim);
  g.biten += 1;
  g.ogeler.insert(ust);
  // Until the last item is counted the result is empty, which tells the caller that the transfer
  // is still running.
  if (g.biten < g.sayi) return std::nullopt;
  // Copied out before the erase, because `g` refers to the map entry and must not be used after it
  // is gone.
  std::vector<fs::path> liste(g.ogeler.begin(), g.ogeler.end());
  a.gruplar.erase(t.aktarim);  // grubun kilidi de bırakılır
  fs_isi([&](const KlasorTutamagi& kok) {
    // A transfer with its own target put nothing into the receive folder, so there is nothing to
    // clean up for it.
    if (!t.hedef) eskileri_temizle_ic(kok, TEMIZLIKTE_KALAN);
    if (!t.toplu_teslim || !a.tasima_klasoru || t.hedef) return;
    auto kaynak = aktarim_ic::alt_klasor(kok, aktarim_klasor_adi(t.aktarim), false);
    auto hedef = aktarim_ic::yol_klasoru_ac(*a.tasima_klasoru, true);
    if (!kaynak || !hedef) return;
    // An item that cannot be moved keeps its old path in the list, so the list still says where
    // each item is.
    for (fs::path& oge : liste) {
      auto ad = tasi_ic(*kaynak, oge.filename().string(), *hedef, oge.filename().string());
      if (ad) oge = *a.tasima_klasoru / *ad;
    }
  });
  return liste;
}
// ---------------------------------------------------------------------------------------------

std::uint64_t unix_saniyesi(fs::file_time_type t) {
  // The file clock may count from a different starting point than Unix time, so the value is
  // converted first. Times before 1970 become 0 because the result is unsigned.
  const auto sys = std::chrono::file_clock::to_sys(t);
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

namespace {
std::string kucuk_harf(const std::string& ad) {
  std::string r;
  // The root locale makes the order the same on every machine; under Turkish rules "I" would
  // become "ı" and sort elsewhere.
  icu::UnicodeString::fromUTF8(ad).toLower(icu::Locale::getRoot()).toUTF8String(r);
  return r;
}

// Holds the lower-case name so that it is computed once per entry and not in every comparison of
// the sort.
struct SiraAnahtari {
  bool klasor;
  std::string kucuk;
};
}  // namespace

void girdileri_sirala(std::vector<DizinGirdisi>& girdiler) {
  std::vector<std::pair<SiraAnahtari, DizinGirdisi>> v;
  v.reserve(girdiler.size());
  for (auto& g : girdiler) v.push_back({SiraAnahtari{g.klasor, kucuk_harf(g.ad)}, std::move(g)});
  // Folders come before files. The sort is stable, so names that differ only in case, such as "A"
  // and "a", keep the order in which they arrived.
  std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
    if (a.first.klasor != b.first.klasor) return a.first.klasor;
    return a.first.kucuk < b.first.kucuk;  // bayt sırası; önek önce gelir
  });
  girdiler.clear();
  for (auto& [_, g] : v) girdiler.push_back(std::move(g));
}

Sonuc<KlasorIcerigi, std::string> klasoru_listele(std::string_view yol) {
  KlasorIcerigi r;
  // An empty path asks for the list of roots; `yol` stays empty in the answer.
  if (yol.empty()) {
    // Bu platformda tek kök vardır.
    r.girdiler.push_back(DizinGirdisi{"/", true, 0, 0});
    return r;
  }
  const fs::path p{std::string(yol)};
  std::error_code ec;
  fs::directory_iterator it(p, ec);
  if (ec) return basarisiz(os_hata_metni(ec));
  // The limit applies before sorting, so in a larger folder the kept entries are the first ones
  // the system returns, not the first by name.
  for (; it != fs::directory_iterator() && r.girdiler.size() < KLASOR_LISTESI_SINIRI; it.increment(ec)) {
    if (ec) break;
    std::error_code e2;
    const auto durum = it->symlink_status(e2);
    // An entry that cannot be examined, for example one deleted in the meantime, is skipped and
    // the listing goes on.
    if (e2) continue;
    DizinGirdisi g;
    g.ad = it->path().filename().string();
    g.klasor = fs::is_directory(durum);
    if (fs::is_symlink(durum)) {
      // Bağ gösterdiği gibi listelenir: klasöre gideni klasör (açılınca gösterdiği listelenir),
      // dosyaya gideni o dosyanın boyuyla. Gösterdiği okunamayan (kırık) bağ okunamayan bir girdidir.
      const auto b = aktarim_ic::bag_hedefi(it->path());
      if (!b) continue;
      g.klasor = b->klasor;
      g.boyut = b->klasor ? 0 : b->boyut;
      g.zaman = b->zaman;
    } else {
      if (!g.klasor && fs::is_regular_file(durum)) {
        const auto n = it->file_size(e2);
        // An unreadable size or time is shown as 0 instead of dropping the entry.
        g.boyut = e2 ? 0 : n;
      }
      const auto zaman = it->last_write_time(e2);
      g.zaman = e2 ? 0 : unix_saniyesi(zaman);
    }
    r.girdiler.push_back(std::move(g));
  }
  girdileri_sirala(r.girdiler);
  // Resolves links and ".." so the caller gets the real location; if that fails, the path is
  // returned as it was given.
  const fs::path kanonik = fs::canonical(p, ec);
  r.yol = ec ? std::string(yol) : kanonik.string();
  return r;
}

namespace {
// Walks depth first and adds one entry per regular file. `goreli` is the name sent to the other
// side and `yol` the place to read from; they differ at the top when the user picked a link.
void secileni_gez(const std::string& goreli, const fs::path& yol, std::vector<SeciliGirdi>& liste) {
  if (liste.size() >= SECIM_SINIRI) return;
  std::error_code ec;
  const auto durum = fs::symlink_status(yol, ec);
  // Links inside a folder are not followed, so the walk cannot loop or leave the chosen folder.
  if (ec || fs::is_symlink(durum)) return;
  if (fs::is_directory(durum)) {
    std::vector<std::string> adlar;
    fs::directory_iterator it(yol, ec);
    if (!ec) {
      for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        adlar.push_back(it->path().filename().string());
      }
    }
    // Folders with content need no entry, since the paths of their files imply them. An empty one
    // would vanish on the other side, so it is sent as an item of its own.
    if (adlar.empty()) {
      liste.push_back(SeciliGirdi{goreli, yol, 0, 0, true});
      return;
    }
    // The system returns names in no fixed order; sorting makes the same selection produce the
    // same list each time.
    std::sort(adlar.begin(), adlar.end());
    for (const auto& ad : adlar) {
      if (liste.size() >= SECIM_SINIRI) return;
      secileni_gez(goreli + "/" + ad, yol / ad, liste);
    }
    return;
  }
  // Yalnız sıradan dosyalar gönderilir: bir FIFO ya da aygıt okununca bitmeyebilir.
  if (!fs::is_regular_file(durum)) return;
  const auto boyut = fs::file_size(yol, ec);
  if (ec) return;
  const auto zaman = fs::last_write_time(yol, ec);
  liste.push_back(SeciliGirdi{goreli, yol, boyut, ec ? 0 : unix_saniyesi(zaman), false});
}
}  // namespace

std::vector<SecimOgesi> secilenleri_listele(const std::vector<fs::path>& yollar, std::uint64_t aktarim,
                                            std::uint64_t taban, bool yoneticiden,
                                            const std::optional<std::string>& hedef) {
  std::vector<SeciliGirdi> girdiler;
  for (fs::path p : yollar) {
    // "klasor/" gibi sondaki ayırıcı son parçayı silmez; kök ise hiç parçası yoktur.
    while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    const fs::path ad = p.filename();
    // The root, "." and ".." give no name to send the item under, so they are skipped.
    if (ad.empty() || ad == "." || ad == "..") continue;
    // Kullanıcının kendisi seçtiği bir bağ (dosya panelinde gösterdiği gibi listelenen) gösterdiğini
    // gönderir, bağın adıyla; klasörlerin içindeki bağlar gezilmez.
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(p, ec))) {
      const fs::path hedef = fs::canonical(p, ec);
      if (ec) continue;
      p = hedef;
    }
    secileni_gez(ad.string(), p, girdiler);
  }
  std::uint64_t toplam = 0;
  for (const auto& g : girdiler) toplam += g.boyut;
  std::vector<SecimOgesi> r;
  r.reserve(girdiler.size());
  for (std::size_t i = 0; i < girdiler.size(); ++i) {
    const auto& g = girdiler[i];
    DosyaTeklifi t;
    // Numbers run on from `taban`: three items starting at 100 get 100, 101 and 102. The caller
    // has to leave that range free.
    t.kimlik = taban + i;
    t.aktarim = aktarim;
    // Each offer repeats the full item count and total size. The receiver needs the count to know
    // when the group is complete and the total to check the space at the first offer.
    t.adet = static_cast<std::uint32_t>(girdiler.size());
    t.toplam = toplam;
    t.ad = g.ad;
    t.boyut = g.boyut;
    t.zaman = g.zaman;
    t.saglayici_klasoru = g.klasor;
    t.toplu_teslim = yoneticiden;
    t.hedef = hedef;
    r.push_back(SecimOgesi{std::move(t), g.yol});
  }
  return r;
}

}  // namespace kestrova
