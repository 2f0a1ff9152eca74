/*
 * Stores pinned 32-byte keys as hex text in a JSON map keyed by the normalised target. Lookup and
 * save both read the file through taze_oku and normalise with bilinen_hedef_anahtari, so a key
 * saved under one spelling is found under another that differs in case or outer spaces. Lookup
 * takes no lock and sees a damaged file as empty; save holds the lock from the read to the final
 * write and backs up a damaged file first.
 */
#include "kestrova/kayitlar/bilinen_bilgisayarlar.hpp"

#include <chrono>
#include <system_error>

#include <fmt/core.h>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova {

namespace {

bool unicode_bosluk(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The lock is a separate file because each save replaces the data file by renaming: a lock on the
// old file would not stop a process that opens the new one.
std::filesystem::path kilit_yolu(const std::filesystem::path& yol) {
  auto k = yol;
  k += ".kilit";
  return k;
}

// Bozuk ya da okunamayan dosyanın yanına, öncekileri ezmeden bir yedek adı.
std::filesystem::path yedek_yolu(const std::filesystem::path& yol) {
  const auto saniye = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  // A second backup within the same second gets "-1" after the time, the next "-2". The limit of
  // 1000 makes the search end.
  for (int i = 0;; ++i) {
    auto y = yol;
    y += i == 0 ? fmt::format(".bozuk-{}", saniye) : fmt::format(".bozuk-{}-{}", saniye, i);
    std::error_code ec;
    if (!std::filesystem::exists(y, ec) || i >= 1000) return y;
  }
}

// Dosyanın taze okunuşu: yoksa boş; okunan ama geçersiz ya da hiç okunamayan bir dosya da boş
// sayılır ve `bozuk` kurulur.
struct Okuma {
  MetinHaritasi harita;
  bool bozuk = false;
  std::optional<std::string> icerik;  // okunabildiyse ham metin (yedek için)
};

Okuma taze_oku(const std::filesystem::path& yol) {
  Okuma o;
  std::error_code ec;
  // Only a definite absence counts as an empty store. If the check itself fails, the read below is
  // tried, and its failure marks the file as damaged instead of missing.
  if (!std::filesystem::exists(yol, ec) && !ec) return o;
  auto metin = metin_dosyasi_oku(yol);
  if (!metin) {
    o.bozuk = true;
    return o;
  }
  auto h = metin_haritasi_json_oku(*metin);
  if (!h) {
    o.bozuk = true;
    o.icerik = std::move(*metin);
    return o;
  }
  o.harita = std::move(*h);
  return o;
}

}  // namespace

std::filesystem::path bilinen_bilgisayarlar_yolu() { return veri_klasoru() / BILINENLER_DOSYASI; }

std::string bilinen_hedef_anahtari(std::string_view hedef) {
  // Trimming works on code points because some of these spaces take several bytes in UTF-8. "
  // Ofis-PC " becomes "ofis-pc".
  std::u32string k = utf8_coz(hedef);
  std::size_t bas = 0, son = k.size();
  while (bas < son && unicode_bosluk(k[bas])) ++bas;
  while (son > bas && unicode_bosluk(k[son - 1])) --son;
  return kucult(utf8_yaz(std::u32string_view(k).substr(bas, son - bas)));
}

MetinHaritasi bilinen_bilgisayarlar_yukle(const std::filesystem::path& yol) { return taze_oku(yol).harita; }
MetinHaritasi bilinen_bilgisayarlar_yukle() { return bilinen_bilgisayarlar_yukle(bilinen_bilgisayarlar_yolu()); }

std::optional<SabitAnahtar> bilinen_anahtar_bul(const std::filesystem::path& yol, std::string_view hedef) {
  const MetinHaritasi h = bilinen_bilgisayarlar_yukle(yol);
  const auto it = h.find(bilinen_hedef_anahtari(hedef));
  if (it == h.end()) return std::nullopt;
  return onaltilik_32_oku(it->second);
}

std::optional<SabitAnahtar> bilinen_anahtar_bul(std::string_view hedef) {
  return bilinen_anahtar_bul(bilinen_bilgisayarlar_yolu(), hedef);
}

Bos bilinen_anahtar_kaydet(const std::filesystem::path& yol, std::string_view hedef, const SabitAnahtar& acik) {
  // Oku-değiştir-yaz tek kilit altında: paralel bir görüntüleyicinin araya giren kaydı silinmez.
  auto kilit = DosyaKilidi::al(kilit_yolu(yol));
  if (!kilit) return basarisiz(kilit.hata().sarmala("bilinen bilgisayarlar kilitlenemedi"));
  Okuma o = taze_oku(yol);
  if (o.bozuk) {
    // Okunamayan dosya atılmaz: içindeki anahtarlar elle kurtarılabilsin.
    const auto yedek = yedek_yolu(yol);
    // Readable text is copied, so the original stays in place until the final write. Unreadable
    // content cannot be copied, so the file itself is renamed. If either fails, the save stops
    // before overwriting anything.
    if (o.icerik) {
      if (auto y = dosya_atomik_yaz(yedek, std::string_view(*o.icerik), 0600); !y)
        return basarisiz(y.hata().sarmala("bozuk bilinen bilgisayarlar dosyası yedeklenemedi"));
    } else {
      std::error_code ec;
      std::filesystem::rename(yol, yedek, ec);
      if (ec) return basarisiz(Hata(fmt::format("okunamayan bilinen bilgisayarlar dosyası yedeklenemedi: {}", ec.message())));
    }
  }
  // After a damaged read the map is empty, so the new file holds just this entry.
  o.harita[bilinen_hedef_anahtari(hedef)] = onaltilik_yaz(acik);
  return dosya_atomik_yaz(yol, std::string_view(bilinenleri_json_yaz(o.harita)), 0600);
}

void bilinen_anahtar_kaydet(std::string_view hedef, const SabitAnahtar& acik) {
  (void)bilinen_anahtar_kaydet(bilinen_bilgisayarlar_yolu(), hedef, acik);
}

}  // namespace kestrova
