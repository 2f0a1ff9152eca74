/*
 * Stores small settings as lines of text, one file per root, and treats that file as a unit: it is
 * parsed into two ordered maps, queried or changed there, and written out in full. Changes pass
 * through degistir, which holds a lock from the read to the write, while lookups parse the file
 * without taking that lock. Map keys are lowercased so that names match in either case, and the
 * spelling the caller used is kept in the mapped values. The autostart switch is delegated to the
 * platform layer and touches the store only to remove an old value.
 */
#include "kestrova/kayitlar/kayit_defteri.hpp"

#include <algorithm>
#include <charconv>
#include <map>

#include <fmt/core.h>

#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/metin_kacisi_ic.hpp"
#include "kestrova/kayitlar/otomatik_baslatma_platform.hpp"

namespace kestrova {

namespace {

// Dosya biçimi: her değer bir satır, sekmeyle ayrılmış dört alan: alt anahtar, değer adı ("" =
// varsayılan değer, "-" ile başlayan satır yalnız anahtarı kaydeder), tür (`dword` / `sz`),
// değer. Sekme, satır sonu ve ters bölü ters bölüyle kaçırılır.
std::string kacir(std::string_view s) { return kayitlar_ic::ters_bolu_kacisi(s); }

// Reverses kacir in one left-to-right scan that consumes a backslash together with the character
// after it. So a, backslash, backslash, t becomes a, backslash, t and not a tab. An unknown escape
// yields the character itself, and a lone backslash at the end is kept.
std::string coz(std::string_view s) {
  std::string o;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char c = s[++i];
      o += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    } else {
      o += s[i];
    }
  }
  return o;
}

// Folds only ASCII letters, whatever the locale; UTF-8 bytes of other letters stay as they are, so
// names differing only in Ş and ş are two different names.
std::string kucuk(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Carries the spelling to write back and to list; lookups use the lowercased pair that keys it in
// Depo.
struct Deger {
  std::string anahtar;  // yazıldığı biçim
  std::string ad;
  KayitDegeri deger;
};

// Every key that has a value is also in anahtarlar, which additionally holds keys with no values.
// Code that adds a value must register its key too.
struct Depo {
  std::map<std::string, std::string> anahtarlar;              // küçük harf → yazıldığı biçim
  std::map<std::pair<std::string, std::string>, Deger> degerler;  // (küçük anahtar, küçük ad)
};

Depo depo_oku(const std::filesystem::path& yol) {
  Depo d;
  auto metin = metin_dosyasi_oku(yol);
  if (!metin) return d;
  std::string_view kalan = *metin;
  while (!kalan.empty()) {
    const auto son = kalan.find('\n');
    std::string_view satir = kalan.substr(0, son);
    // A last line without a newline is still parsed, because substr with npos takes the rest and
    // the loop then ends.
    kalan = son == std::string_view::npos ? std::string_view() : kalan.substr(son + 1);
    std::vector<std::string> alanlar;
    std::size_t bas = 0;
    // The index runs one past the end so that the last field is closed without a trailing tab.
    // Fields are split before they are unescaped, so an escaped tab cannot split one.
    for (std::size_t i = 0; i <= satir.size(); ++i) {
      if (i == satir.size() || satir[i] == '\t') {
        alanlar.push_back(coz(satir.substr(bas, i - bas)));
        bas = i + 1;
      }
    }
    // The field count is tested as well as the dash, so a value named "-", which has four fields,
    // is not mistaken for a key line.
    if (alanlar.size() == 2 && alanlar[1] == "-") {
      d.anahtarlar[kucuk(alanlar[0])] = alanlar[0];
      continue;
    }
    if (alanlar.size() != 4) continue;
    // Runs before the type and number are checked, so a line with a bad value still keeps its key.
    // The last line read decides the spelling.
    d.anahtarlar[kucuk(alanlar[0])] = alanlar[0];
    Deger v{alanlar[0], alanlar[1], std::string()};
    if (alanlar[2] == "dword") {
      // Yalnız onlu rakamlar ve 32 bit: "-1", "12x" ya da 2^32 sessizce başka bir sayı olmaz.
      std::uint32_t sayi = 0;
      const auto& m = alanlar[3];
      const auto [son, hata] = std::from_chars(m.data(), m.data() + m.size(), sayi);
      // For "12x" from_chars reports no error and stops at x; only the end pointer comparison
      // rejects it.
      if (m.empty() || hata != std::errc() || son != m.data() + m.size()) continue;
      v.deger = sayi;
    } else if (alanlar[2] == "sz") {
      v.deger = alanlar[3];
    } else {
      continue;
    }
    d.degerler[{kucuk(alanlar[0]), kucuk(alanlar[1])}] = std::move(v);
  }
  return d;
}

Bos depo_yaz(const std::filesystem::path& yol, const Depo& d) {
  std::string metin;
  // Key lines are what let a key without values survive a rewrite.
  for (const auto& [k, yazilis] : d.anahtarlar) metin += kacir(yazilis) + "\t-\n";
  for (const auto& [k, v] : d.degerler) {
    metin += kacir(v.anahtar) + "\t" + kacir(v.ad) + "\t";
    if (const auto* s = std::get_if<std::uint32_t>(&v.deger)) {
      metin += fmt::format("dword\t{}\n", *s);
    } else {
      metin += "sz\t" + kacir(std::get<std::string>(v.deger)) + "\n";
    }
  }
  return dosya_atomik_yaz(yol, metin, 0644);
}

// Depoyu kilit altında okuyup değiştirir ve yazar.
template <class F>
Bos degistir(KayitKoku kok, const std::string& alt_anahtar, F&& f) {
  // f edits the store in memory and reports through its Bos whether the edit should be saved.
  const auto yol = kayit_dosyasi(kok);
  std::error_code hk;
  std::filesystem::create_directories(yol.parent_path(), hk);
  // The lock is a separate file beside the store and is held until return. Without it two writers
  // could read the same state, and the later write would drop the earlier change.
  auto kilit = DosyaKilidi::al(yol.string() + ".kilit");
  if (!kilit) return Hata(fmt::format("{}: {}", alt_anahtar, kilit.hata().mesaj));
  Depo d = depo_oku(yol);
  auto r = f(d);
  // A failed edit leaves before depo_yaz, so the file is not rewritten, for example when the value
  // to delete does not exist.
  if (!r) return r;
  auto y = depo_yaz(yol, d);
  if (!y) return Hata(fmt::format("{}: {}", alt_anahtar, y.hata().mesaj));
  return {};
}

}  // namespace

std::filesystem::path kayit_dosyasi(KayitKoku kok) {
  return (kok == KayitKoku::GecerliKullanici ? veri_klasoru() : urun_makine_klasoru()) / "kayit-defteri.txt";
}

// try_emplace keeps the spelling of an existing key. The file is rewritten even then, so opening a
// key needs write access. The result is just the root and the name, with nothing to close.
Sonuc<KayitAnahtari> anahtar_ac(KayitKoku kok, const std::string& alt_anahtar) {
  auto r = degistir(kok, alt_anahtar, [&](Depo& d) -> Bos {
    d.anahtarlar.try_emplace(kucuk(alt_anahtar), alt_anahtar);
    return {};
  });
  if (!r) return std::move(r).hata();
  return KayitAnahtari{kok, alt_anahtar};
}

Bos deger_sil(KayitKoku kok, const std::string& alt_anahtar, const std::string& ad) {
  return degistir(kok, alt_anahtar, [&](Depo& d) -> Bos {
    // Only the value goes; its key stays registered even if this was its last value.
    if (d.degerler.erase({kucuk(alt_anahtar), kucuk(ad)}) == 0)
      return Hata(fmt::format("{}: değer bulunamadı", ad));
    return {};
  });
}

Bos anahtar_sil(KayitKoku kok, const std::string& alt_anahtar) {
  return degistir(kok, alt_anahtar, [&](Depo& d) -> Bos {
    const std::string k = kucuk(alt_anahtar);
    // The added backslash limits the match to real subkeys: deleting "app" also removes "app\x"
    // but leaves "apple".
    auto altinda = [&](const std::string& a) { return a == k || a.starts_with(k + "\\"); };
    const std::size_t once = d.anahtarlar.size() + d.degerler.size();
    std::erase_if(d.anahtarlar, [&](const auto& a) { return altinda(a.first); });
    std::erase_if(d.degerler, [&](const auto& v) { return altinda(v.first.first); });
    // An unchanged total means neither map held a match, which is reported as an error and skips
    // the write.
    if (d.anahtarlar.size() + d.degerler.size() == once) return Hata(fmt::format("{}: anahtar bulunamadı", alt_anahtar));
    return {};
  });
}

bool deger_var_mi(KayitKoku kok, const std::string& alt_anahtar, const std::string& ad) {
  return deger_oku(kok, alt_anahtar, ad).has_value();
}

std::optional<KayitDegeri> deger_oku(KayitKoku kok, const std::string& alt_anahtar,
                                     const std::optional<std::string>& ad) {
  const Depo d = depo_oku(kayit_dosyasi(kok));
  // A missing name becomes "", the slot where metin_degeri_yaz puts the default value.
  auto it = d.degerler.find({kucuk(alt_anahtar), kucuk(ad.value_or(""))});
  if (it == d.degerler.end()) return std::nullopt;
  return it->second.deger;
}

std::vector<std::pair<std::string, KayitDegeri>> degerleri_oku(KayitKoku kok, const std::string& alt_anahtar) {
  const Depo d = depo_oku(kayit_dosyasi(kok));
  const std::string aranan = kucuk(alt_anahtar);
  std::vector<std::pair<std::string, KayitDegeri>> v;
  // Only an exact key matches, so values of subkeys are left out. Map order gives the sorting by
  // lowercased name.
  for (const auto& [k, deger] : d.degerler)
    if (k.first == aranan) v.emplace_back(deger.ad, deger.deger);
  return v;
}

Bos dword_yaz(KayitKoku kok, const std::string& alt_anahtar, const std::string& ad, std::uint32_t deger) {
  return degistir(kok, alt_anahtar, [&](Depo& d) -> Bos {
    d.anahtarlar.try_emplace(kucuk(alt_anahtar), alt_anahtar);
    // Replaces the whole entry, including its type and spelling: after "Renk", writing "RENK"
    // leaves one value, listed as "RENK".
    d.degerler[{kucuk(alt_anahtar), kucuk(ad)}] = Deger{alt_anahtar, ad, deger};
    return {};
  });
}

Bos metin_degeri_yaz(KayitKoku kok, const std::string& alt_anahtar, const std::optional<std::string>& ad,
                     const std::string& deger) {
  return degistir(kok, alt_anahtar, [&](Depo& d) -> Bos {
    d.anahtarlar.try_emplace(kucuk(alt_anahtar), alt_anahtar);
    const std::string a = ad.value_or("");
    d.degerler[{kucuk(alt_anahtar), kucuk(a)}] = Deger{alt_anahtar, a, deger};
    return {};
  });
}

bool otomatik_baslatma_acik_mi() { return platform::otomatik_baslatma_girdisi_var_mi(); }

// The old value is deleted on both paths, and the result is dropped because deger_sil reports an
// absent value as an error.
Bos otomatik_baslatmayi_ayarla(bool acik) {
  // Eski sürümlerin depoya yazdığı Run değerini (oturum açılınca hiçbir şey okumuyordu) bırakmaz.
  (void)deger_sil(KayitKoku::GecerliKullanici, OTOMATIK_BASLATMA_ANAHTARI, "Kestrova");
  if (!acik) {
    platform::otomatik_baslatma_girdisini_sil();
    return {};
  }
  auto program = calisan_program_yolu();
  if (!program) return std::move(program).hata();
  return platform::otomatik_baslatma_girdisini_yaz(*program);
}

}  // namespace kestrova
