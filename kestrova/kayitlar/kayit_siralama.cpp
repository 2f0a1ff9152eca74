// Sıralama ve metin yardımcıları: Türkçe küçük harf, karakter karakter küçültme, ad sıraları,
// öneri anahtarı, dosya adı temizleme, toplu içe aktarma öğeleri. Unicode eşlemeleri ICU'dan.
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include "kestrova/kayitlar/json_tanim.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"

namespace kestrova {

namespace {

// UTF-8 → karakterler (geçersiz bayt U+FFFD olur).
std::u32string karakterlere(std::string_view s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  std::u32string c;
  c.reserve(static_cast<std::size_t>(u.length()));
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
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(metin.data(), static_cast<int32_t>(metin.size())));
  u.toLower(icu::Locale::getRoot());
  return utf8e(u);
}

std::string turkce_kucult(std::string_view metin) {
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(metin.data(), static_cast<int32_t>(metin.size())));
  u.findAndReplace(icu::UnicodeString(static_cast<UChar32>(0x49)), icu::UnicodeString(static_cast<UChar32>(0x131)));
  u.findAndReplace(icu::UnicodeString(static_cast<UChar32>(0x130)), icu::UnicodeString(static_cast<UChar32>(0x69)));
  // Kök yerel ayarıyla tam eşleme: çok karakterli eşlemeler ve sözcük sonundaki büyük sigma.
  u.toLower(icu::Locale::getRoot());
  return utf8e(u);
}

std::u32string turkce_harfleri_kucult(std::u32string_view karakterler) {
  std::u32string r;
  r.reserve(karakterler.size());
  for (char32_t c : karakterler) {
    if (c == 0x49) {
      r.push_back(0x131);
    } else if (c == 0x130) {
      r.push_back(0x69);
    } else if (c < 0xC0) {
      r.push_back(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    } else {
      r.push_back(static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
    }
  }
  return r;
}

bool kucuk_harfle_once_mi(std::string_view a, std::string_view b) {
  // std::string karşılaştırması char_traits<char>::compare ile işaretsiz bayt sırasıdır.
  return kucult(a) < kucult(b);
}

bool sube_adiyla_once_mi(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return kucuk_harfle_once_mi(a ? std::string_view(*a) : std::string_view(),
                              b ? std::string_view(*b) : std::string_view());
}

OneriAnahtari oneri_anahtari(std::string_view sorgu, std::string_view ad, bool cevrimici) {
  OneriAnahtari k;
  const std::string f = turkce_kucult(ad);
  k.basta_degil = !std::string_view(f).starts_with(sorgu);
  k.cevrimici_degil = !cevrimici;
  k.ad = std::string(ad);
  return k;
}

bool oneri_once_mi(std::string_view sorgu, std::string_view a_ad, bool a_cevrimici, std::string_view b_ad,
                   bool b_cevrimici) {
  return oneri_anahtari(sorgu, a_ad, a_cevrimici) < oneri_anahtari(sorgu, b_ad, b_cevrimici);
}

std::string dosya_adi_temizle(std::string_view metin) {
  std::string r;
  r.reserve(metin.size());
  for (char32_t c : karakterlere(metin)) {
    bool kalir = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    r.push_back(kalir ? static_cast<char>(c) : '_');
  }
  return r;
}

namespace {

std::string unicode_kirp(std::string_view s) {
  std::u32string c = karakterlere(s);
  std::size_t bas = 0, son = c.size();
  while (bas < son && u_isUWhiteSpace(static_cast<UChar32>(c[bas]))) ++bas;
  while (son > bas && u_isUWhiteSpace(static_cast<UChar32>(c[son - 1]))) --son;
  icu::UnicodeString u;
  for (std::size_t i = bas; i < son; ++i) u.append(static_cast<UChar32>(c[i]));
  return utf8e(u);
}

}  // namespace

std::vector<json::Deger> toplu_kayitlari_hazirla(
    const std::vector<IceAktarimSatiri>& satirlar, const std::map<std::string, std::string>& subeler,
    const std::function<std::string(std::string_view)>& muhurle) {
  std::vector<json::Deger> r;
  r.reserve(satirlar.size());
  for (const IceAktarimSatiri& s : satirlar) {
    json::Deger o = json::Deger::bos_nesne();
    auto it = subeler.find(kucult(unicode_kirp(s.sube)));
    o.koy("groupId", it != subeler.end() ? json::Deger(it->second) : json::Deger());
    o.koy("blob", muhurle(kayit_icerigi_yaz(s.kayit)));
    r.push_back(std::move(o));
  }
  return r;
}

}  // namespace kestrova
