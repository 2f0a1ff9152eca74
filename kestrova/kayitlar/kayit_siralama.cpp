// Metin yardımcıları: Türkçe küçük harf, karakter karakter küçültme, düz Unicode küçültme, dosya adı
// temizleme, toplu içe aktarma öğeleri. Unicode eşlemeleri ICU'dan.
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include <algorithm>

#include "kestrova/kayitlar/json_tanim.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova {

namespace {

// UTF-8 → karakterler (geçersiz bayt U+FFFD olur).
std::u32string karakterlere(std::string_view s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  std::u32string c;
  c.reserve(static_cast<std::size_t>(u.length()));
  // Steps by code point, not by UTF-16 unit: U+1F600 takes two units but must give one character.
  for (int32_t i = 0; i < u.length();) {
    UChar32 k = u.char32At(i);
    c.push_back(static_cast<char32_t>(k));
    i += U16_LENGTH(k);
  }
  return c;
}

std::string utf8e(const icu::UnicodeString& u) {
  std::string s;
  u.toUTF8String(s);
  return s;
}

}  // namespace

std::string kucult(std::string_view metin) {
  // Yalnız ASCII olan metin (adlar, adresler çoğunlukla böyledir) ICU'ya gitmeden küçülür.
  if (std::all_of(metin.begin(), metin.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string s(metin);
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  }
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(metin.data(), static_cast<int32_t>(metin.size())));
  u.toLower(icu::Locale::getRoot());
  return utf8e(u);
}

std::string turkce_kucult(std::string_view metin) {
  // Yalnız ASCII'de ICU'ya gerek yok: A-Z küçülür, I ise ı olur (her karede binlerce kayıt aranır).
  if (std::all_of(metin.begin(), metin.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string r;
    // The spare bytes are for I, which grows from one byte to the two bytes of ı.
    r.reserve(metin.size() + 4);
    for (char c : metin) {
      if (c == 'I') {
        r += "\xC4\xB1";
      } else {
        r.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
      }
    }
    return r;
  }
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(metin.data(), static_cast<int32_t>(metin.size())));
  u.findAndReplace(icu::UnicodeString(static_cast<UChar32>(0x49)), icu::UnicodeString(static_cast<UChar32>(0x131)));
  u.findAndReplace(icu::UnicodeString(static_cast<UChar32>(0x130)), icu::UnicodeString(static_cast<UChar32>(0x69)));
  // Kök yerel ayarıyla tam eşleme: çok karakterli eşlemeler ve sözcük sonundaki büyük sigma.
  u.toLower(icu::Locale::getRoot());
  return utf8e(u);
}

// Maps one character to exactly one, so the result has the same length and an index into it also
// fits the input. The price is that context is ignored: a capital sigma at the end of a word
// becomes σ, where turkce_kucult gives ς.
std::u32string turkce_harfleri_kucult(std::u32string_view karakterler) {
  std::u32string r;
  r.reserve(karakterler.size());
  for (char32_t c : karakterler) {
    if (c == 0x49) {
      r.push_back(0x131);
    } else if (c == 0x130) {
      r.push_back(0x69);
    } else if (c < 0xC0) {
      // Below U+00C0 only A-Z have a lowercase form, so the ICU lookup is skipped there.
      r.push_back(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    } else {
      r.push_back(static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
    }
  }
  return r;
}

// Works on characters rather than bytes, so a two-byte letter leaves one underscore: "şifre 1.txt"
// becomes "_ifre_1.txt". The output is plain ASCII and never longer in bytes than the input.
std::string dosya_adi_temizle(std::string_view metin) {
  std::string r;
  r.reserve(metin.size());
  for (char32_t c : karakterlere(metin)) {
    bool kalir = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    r.push_back(kalir ? static_cast<char>(c) : '_');
  }
  return r;
}

// Produces one item per row, in row order; a row whose branch is not found is kept.
std::vector<json::Deger> toplu_kayitlari_hazirla(
    const std::vector<IceAktarimSatiri>& satirlar, const std::map<std::string, std::string>& subeler,
    const std::function<std::string(std::string_view)>& muhurle) {
  std::vector<json::Deger> r;
  r.reserve(satirlar.size());
  for (const IceAktarimSatiri& s : satirlar) {
    json::Deger o = json::Deger::bos_nesne();
    auto it = subeler.find(kucult(unicode_bosluk_kirp(s.sube)));
    o.koy("groupId", it != subeler.end() ? json::Deger(it->second) : json::Deger());
    // The serialized record enters the item only as what muhurle returns for it.
    o.koy("blob", muhurle(kayit_icerigi_yaz(s.kayit)));
    r.push_back(std::move(o));
  }
  return r;
}

}  // namespace kestrova
