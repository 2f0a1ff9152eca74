/*
 * Defines the key tables of the channel's messages and turns messages into JSON lines and back.
 * Each json_tanimi binds the keys of one record to its fields, and the generic functions in json
 * do the actual reading and writing. A line being read passes a nesting check before
 * json::etiketli_oku parses it, while writing goes straight to json::etiketli_yaz. The tag lookups
 * compare against the names held in the same tables, so renaming a table also changes the tag it
 * is found by. The tables are the only state kept here.
 */
#include "kestrova/boru/boru_iletileri.hpp"

#include "kestrova/kayitlar/json_tanim.hpp"

namespace kestrova {

namespace {

using json::alan;
constexpr auto G = json::Varlik::Gerekli;
constexpr auto S = json::Varlik::Secimli;
// Dizi biçiminde sondan eksik kalabilen, nesne biçiminde yokluğu değersiz olan alan.
constexpr auto V = json::Varlik::Varsayilanli;

// Satırdaki diziler ve nesneler en çok bu kadar iç içe olabilir (ileti nesnesi birinci düzeydir).
// Tanınmayan anahtarların atlanan değerleri de sayılır.
constexpr int EN_COK_DERINLIK = 127;

// Walks the bytes once and counts the brackets that stand outside strings. 127 nested arrays are
// accepted; the 128th opening bracket returns true at once. Bracket kinds are not matched, since
// broken syntax is left to the reader that runs next.
bool cok_derin(std::string_view satir) {
  int derinlik = 0;
  bool dizede = false;
  for (std::size_t i = 0; i < satir.size(); ++i) {
    const char c = satir[i];
    if (dizede) {
      if (c == '\\') {
        // Skips the escaped character, so the inner quote in "a\"[" does not end the string and
        // the bracket after it is not counted. If the backslash is the last byte, the index passes
        // the end and the loop stops.
        ++i;
      } else if (c == '"') {
        dizede = false;
      }
    } else if (c == '"') {
      dizede = true;
    } else if (c == '[' || c == '{') {
      if (++derinlik > EN_COK_DERINLIK) return true;
    } else if (c == ']' || c == '}') {
      --derinlik;
    }
  }
  return false;
}

// Compares the text with each alternative's table name in variant order and keeps the first match;
// once sira is set, the remaining comparisons are skipped. No match leaves it empty. Inside this
// template V is the variant type and hides the constant V above.
template <class V, std::size_t... I>
std::optional<std::size_t> seceneklerde_ara(std::string_view tur, std::index_sequence<I...>) {
  std::optional<std::size_t> sira;
  ((!sira && std::variant_alternative_t<I, V>::json_tanimi().ad() == tur ? (sira = I, 0) : 0), ...);
  return sira;
}

}  // namespace

const json::KayitTanimi& Durum::json_tanimi() {
  // Built once, on the first call; C++ makes other threads wait until that is done. The V entries
  // must stay at the end, because an array can only leave out trailing values.
  static const json::KayitTanimi t(
      "Durum", {alan<&Durum::numara>("numara", G), alan<&Durum::ad>("ad", G), alan<&Durum::ip>("ip", S),
                alan<&Durum::port>("port", G), alan<&Durum::guvenlik_kodu>("guvenlik_kodu", G),
                alan<&Durum::gecici>("gecici", G), alan<&Durum::kalici_var>("kalici_var", G),
                alan<&Durum::internet>("internet", S), alan<&Durum::takma>("takma", S),
                alan<&Durum::sinama>("sinama", G), alan<&Durum::bagli>("bagli", V),
                alan<&Durum::aktarim>("aktarim", V), alan<&Durum::ayarlar>("ayarlar", V)});
  return t;
}

namespace sunucudan {
const json::KayitTanimi& Baglandi::json_tanimi() {
  static const json::KayitTanimi t("Baglandi", {alan<&Baglandi::ad>("ad", G), alan<&Baglandi::numara>("numara", G)});
  return t;
}
const json::KayitTanimi& Bitti::json_tanimi() {
  // An empty table is enough here: the message has no fields, so its tag carries the whole
  // meaning.
  static const json::KayitTanimi t("Bitti", {});
  return t;
}
const json::KayitTanimi& Hata::json_tanimi() {
  static const json::KayitTanimi t("Hata", {alan<&Hata::mesaj>("mesaj", G)});
  return t;
}
const json::KayitTanimi& Tamam::json_tanimi() {
  static const json::KayitTanimi t("Tamam", {});
  return t;
}
const json::KayitTanimi& Bilgi::json_tanimi() {
  static const json::KayitTanimi t("Bilgi", {alan<&Bilgi::metin>("metin", G)});
  return t;
}
const json::KayitTanimi& OnayIste::json_tanimi() {
  static const json::KayitTanimi t("OnayIste", {alan<&OnayIste::kimlik>("kimlik", G), alan<&OnayIste::ad>("ad", G),
                                                alan<&OnayIste::numara>("numara", G)});
  return t;
}
const json::KayitTanimi& OnayIptal::json_tanimi() {
  static const json::KayitTanimi t("OnayIptal", {alan<&OnayIptal::kimlik>("kimlik", G)});
  return t;
}
}  // namespace sunucudan

namespace istemciden {
const json::KayitTanimi& SifreYenile::json_tanimi() {
  static const json::KayitTanimi t("SifreYenile", {});
  return t;
}
const json::KayitTanimi& Kalici::json_tanimi() {
  // The key is optional because an empty value is a command of its own here, not an error.
  static const json::KayitTanimi t("Kalici", {alan<&Kalici::sifre>("sifre", S)});
  return t;
}
const json::KayitTanimi& Takma::json_tanimi() {
  static const json::KayitTanimi t("Takma", {alan<&Takma::ad>("ad", S)});
  return t;
}
const json::KayitTanimi& Kes::json_tanimi() {
  static const json::KayitTanimi t("Kes", {});
  return t;
}
const json::KayitTanimi& PanoTani::json_tanimi() {
  static const json::KayitTanimi t("PanoTani", {});
  return t;
}
const json::KayitTanimi& Tepsi::json_tanimi() {
  static const json::KayitTanimi t("Tepsi", {});
  return t;
}
const json::KayitTanimi& OnayYanit::json_tanimi() {
  static const json::KayitTanimi t("OnayYanit", {alan<&OnayYanit::kimlik>("kimlik", G), alan<&OnayYanit::izin>("izin", G)});
  return t;
}
const json::KayitTanimi& Ayarlar::json_tanimi() {
  static const json::KayitTanimi t("Ayarlar", {alan<&Ayarlar::ayarlar>("ayarlar", G)});
  return t;
}
const json::KayitTanimi& TepsiKapat::json_tanimi() {
  static const json::KayitTanimi t("TepsiKapat", {});
  return t;
}
const json::KayitTanimi& Hesap::json_tanimi() {
  static const json::KayitTanimi t("Hesap", {alan<&Hesap::kimlik>("kimlik", S)});
  return t;
}
}  // namespace istemciden

std::string sunucudan_yaz(const Sunucudan& ileti) { return json::etiketli_yaz(ileti); }
std::string istemciden_yaz(const Istemciden& ileti) { return json::etiketli_yaz(ileti); }

Sonuc<Sunucudan> sunucudan_json_oku(std::string_view satir) {
  // Must come before the parser, so that a line nested too deeply is refused without being parsed.
  // Hata is the error type carried by Sonuc here, not the message sunucudan::Hata.
  if (cok_derin(satir)) return Hata("recursion limit exceeded");
  return json::etiketli_oku<Sunucudan>(satir, "Sunucudan");
}
Sonuc<Istemciden> istemciden_json_oku(std::string_view satir) {
  if (cok_derin(satir)) return Hata("recursion limit exceeded");
  return json::etiketli_oku<Istemciden>(satir, "Istemciden");
}

// The result is the index in the variant, for example 0 for "Durum" and 3 for "Hata". Reordering
// the variant therefore changes what callers get.
std::optional<std::size_t> sunucudan_turu_coz(std::string_view tur) {
  return seceneklerde_ara<Sunucudan>(tur, std::make_index_sequence<std::variant_size_v<Sunucudan>>{});
}
std::optional<std::size_t> istemciden_turu_coz(std::string_view tur) {
  return seceneklerde_ara<Istemciden>(tur, std::make_index_sequence<std::variant_size_v<Istemciden>>{});
}

// alan_sirasi reports an unknown key as a negative number, which has to be caught before the cast
// to an unsigned type would turn it into a huge index.
std::optional<std::size_t> durum_alani_coz(std::string_view anahtar) {
  const int sira = Durum::json_tanimi().alan_sirasi(anahtar);
  if (sira < 0) return std::nullopt;
  return static_cast<std::size_t>(sira);
}

}  // namespace kestrova
