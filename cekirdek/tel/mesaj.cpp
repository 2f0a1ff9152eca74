/*
 * Gives the message types their named encode and decode functions and renders signal messages as
 * readable text. Encoders append to the caller's byte buffer through the ikili_ic templates;
 * decoders pull from an IkiliOkuyucu and pass through oku, which turns a true or false reader into
 * a value or the reader's error. The display half walks the variant with a visitor that builds one
 * string through AlanYazici and metin_goster. A few helpers build the version suffix, a text to be
 * signed and a digest of clipboard content.
 */
#include "cekirdek/tel/mesaj.hpp"

#include <unicode/uchar.h>

#include <cstdio>

#include "cekirdek/tel/etiketler.hpp"
#include "cekirdek/tel/kimlik.hpp"

namespace kestrova {

namespace {

// Adapts readers that fill an out parameter and return bool. On failure the partly filled deger is
// dropped and the error recorded in o is returned, so callers do not see a half-read message.
template <class T, class F>
IkiliSonuc<T> oku(IkiliOkuyucu& o, F&& okuyucu) {
  T deger{};
  if (!okuyucu(o, deger)) return o.hata();
  return deger;
}

// For types read directly by ikili_ic::alan_oku. Types with their own ikili_oku overload in this
// namespace call oku with a lambda instead.
template <class T>
IkiliSonuc<T> genel_oku(IkiliOkuyucu& o) {
  return oku<T>(o, [](IkiliOkuyucu& ok, T& d) { return ikili_ic::alan_oku(ok, d); });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Derlenmiş yazıcılar ve okuyucular.

void ikili_yaz(Baytlar& b, const OturumMesaji& m) { ikili_ic::birlesim_yaz(b, m); }
bool ikili_oku(IkiliOkuyucu& o, OturumMesaji& m) { return ikili_ic::birlesim_oku(o, m); }
void ikili_yaz(Baytlar& b, const SinyalMesaji& m) { ikili_ic::birlesim_yaz(b, m); }
bool ikili_oku(IkiliOkuyucu& o, SinyalMesaji& m) { return ikili_ic::birlesim_oku(o, m); }
void ikili_yaz(Baytlar& b, const GirdiOlayi& m) { ikili_ic::birlesim_yaz(b, m); }
bool ikili_oku(IkiliOkuyucu& o, GirdiOlayi& m) { return ikili_ic::birlesim_oku(o, m); }
// KaroGuncelleme uses the kayit pair, while the three types above use the birlesim pair. Writer
// and reader have to stay on the same pair, or the bytes written no longer match what is read.
void ikili_yaz(Baytlar& b, const KaroGuncelleme& m) { ikili_ic::kayit_yaz(b, m); }
bool ikili_oku(IkiliOkuyucu& o, KaroGuncelleme& m) { return ikili_ic::kayit_oku(o, m); }

// ---------------------------------------------------------------------------------------------
// Oturum iletileri

void oturum_mesaji_kodla(const OturumMesaji& m, Baytlar& b) { ikili_yaz(b, m); }
IkiliSonuc<OturumMesaji> oturum_mesaji_coz(IkiliOkuyucu& o) {
  return oku<OturumMesaji>(o, [](IkiliOkuyucu& ok, OturumMesaji& d) { return ikili_oku(ok, d); });
}

void surum_ekle(Baytlar& b, std::uint16_t surum) { varint_yaz(b, surum); }

std::uint16_t surum_eki_oku(std::span<const std::uint8_t> kalan) {
  IkiliOkuyucu o(kalan);
  std::uint16_t surum;
  // A suffix that cannot be read counts as version 1 rather than as an error, so the caller cannot
  // tell that case from a suffix that really says 1. Bytes after the varint are not looked at.
  if (!o.varint_oku(surum)) return 1;
  return surum;
}

// The result is the label, the document, ':' and 64 lowercase hex digits. Because the tail has a
// fixed length, the document's end stays clear even if it contains ':' itself. Signer and verifier
// need this text byte for byte, so changing the order, the separator or the letter case
// invalidates existing signatures.
std::string uzak_bag_imza_metni(std::string_view belge, const Bayt32& host_acik) {
  std::string s;
  s.reserve(etiket::UZAK_BAG.size() + belge.size() + 1 + 64);
  s.append(etiket::UZAK_BAG);
  s.append(belge);
  s.push_back(':');
  s.append(onaltilik_yaz(host_acik, KUCUK_ONALTILIK));
  return s;
}

// Works as an allow list: a number not named here gives false, including the gaps inside the range
// such as 8, 10 and 17, and so does a number introduced later until it is added.
bool host_isler(std::uint32_t etiket) {
  switch (etiket) {
    case 6: case 7: case 9: case 11: case 12: case 13: case 14: case 15: case 16: case 18:
    case 19: case 21: case 22: case 23: case 25: case 27: case 29: case 31: case 32:
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Sinyal iletileri

void sinyal_mesaji_kodla(const SinyalMesaji& m, Baytlar& b) { ikili_yaz(b, m); }
IkiliSonuc<SinyalMesaji> sinyal_mesaji_coz(IkiliOkuyucu& o) {
  return oku<SinyalMesaji>(o, [](IkiliOkuyucu& ok, SinyalMesaji& d) { return ikili_oku(ok, d); });
}

namespace {

// Yazdırılamayan karakter: denetim, biçim, vekil, özel kullanım, atanmamış, satır/paragraf
// ayırıcı ve U+0020 dışındaki boşluk ayırıcıları.
bool yazdirilamaz(char32_t c) {
  // ICU's general category decides, so what counts as unassigned follows the Unicode data of the
  // linked ICU. U+00A0 is a space separator and returns true; the ordinary space returns false.
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    case U_SPACE_SEPARATOR:
      return c != U' ';
    default:
      return false;
  }
}

// Decodes one code point at a time only to classify it; printable ones are copied as their
// original bytes. boy is at least 1 on every path, so the loop always moves forward.
void metin_goster(std::string& s, std::string_view metin) {
  s.push_back('"');
  const auto* p = reinterpret_cast<const std::uint8_t*>(metin.data());
  std::size_t i = 0;
  while (i < metin.size()) {
    // Metinler geçerli UTF-8'dir (okuyucu denetler); yine de bozuk bir bayt U+FFFD sayılır.
    char32_t c;
    std::size_t boy;
    const std::uint8_t b0 = p[i];
    if (b0 < 0x80) {
      c = b0;
      boy = 1;
    } else {
      boy = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
      // The bounds test comes before utf8_gecerli so that it is not handed bytes past the end. A
      // bad sequence consumes just one byte: for E2 41, E2 is replaced and reading resumes at 41,
      // which prints as 'A'.
      if (boy == 0 || i + boy > metin.size() || !utf8_gecerli(p + i, boy)) {
        c = 0xFFFD;
        boy = 1;
      } else if (boy == 2) {
        c = (char32_t(b0 & 0x1F) << 6) | (p[i + 1] & 0x3F);
      } else if (boy == 3) {
        c = (char32_t(b0 & 0x0F) << 12) | (char32_t(p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
      } else {
        c = (char32_t(b0 & 0x07) << 18) | (char32_t(p[i + 1] & 0x3F) << 12) |
            (char32_t(p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
      }
    }
    switch (c) {
      case U'"': s += "\\\""; break;
      case U'\\': s += "\\\\"; break;
      case U'\0': s += "\\0"; break;
      case U'\t': s += "\\t"; break;
      case U'\r': s += "\\r"; break;
      case U'\n': s += "\\n"; break;
      default:
        if (yazdirilamaz(c)) {
          char tampon[16];
          std::snprintf(tampon, sizeof tampon, "\\u{%x}", static_cast<unsigned>(c));
          s += tampon;
        } else if (c == 0xFFFD && boy == 1 && b0 >= 0x80) {
          // The replacement character is written in place of the raw bad byte, which keeps the
          // output valid UTF-8. A genuine U+FFFD in the text has boy 3 and is copied by the branch
          // below.
          s += "\xEF\xBF\xBD";
        } else {
          s.append(metin.substr(i, boy));
        }
    }
    i += boy;
  }
  s.push_back('"');
}

template <class Dizi>
void sayilari_goster(std::string& s, const Dizi& d) {
  s.push_back('[');
  bool ilk = true;
  for (const auto& x : d) {
    if (!ilk) s += ", ";
    ilk = false;
    // Byte elements print as decimal numbers, not characters: 1 and 255 give "[1, 255]", and an
    // empty range gives "[]".
    s += std::to_string(static_cast<std::uint64_t>(x));
  }
  s.push_back(']');
}

// Adlandırılmış alanlı bir değişken: `Ad { a: 1, b: 2 }`.
class AlanYazici {
 public:
  // Writes straight into the caller's string, which must outlive this object. Field calls return
  // *this for chaining; bitir has to come last, since nothing else adds the closing brace.
  AlanYazici(std::string& s, std::string_view ad) : s_(s) {
    s_.append(ad);
    s_ += " { ";
  }
  AlanYazici& sayi(std::string_view ad, std::uint64_t v) {
    ayir(ad);
    s_ += std::to_string(v);
    return *this;
  }
  AlanYazici& metin(std::string_view ad, std::string_view v) {
    ayir(ad);
    metin_goster(s_, v);
    return *this;
  }
  template <class Dizi>
  AlanYazici& dizi(std::string_view ad, const Dizi& v) {
    ayir(ad);
    sayilari_goster(s_, v);
    return *this;
  }
  void bitir() { s_ += " }"; }

 private:
  // Puts the comma before every field but the first, so no field needs to know whether another
  // follows.
  void ayir(std::string_view ad) {
    if (!ilk_) s_ += ", ";
    ilk_ = false;
    s_.append(ad);
    s_ += ": ";
  }
  std::string& s_;
  bool ilk_ = true;
};

}  // namespace

std::string sinyal_mesaji_goster(const SinyalMesaji& m) {
  std::string s;
  // std::visit needs a matching overload for every alternative, so adding one to SinyalMesaji
  // without extending this struct normally fails to compile.
  struct Gosterici {
    std::string& s;
    void operator()(const SinyalMesaji::Kayit& k) {
      AlanYazici(s, "Kayit").dizi("acik", k.acik).dizi("imza", k.imza).metin("ad", k.ad)
          .metin("surum", k.surum).bitir();
    }
    void operator()(const SinyalMesaji::Kayitli& k) {
      AlanYazici(s, "Kayitli").sayi("numara", k.numara).sayi("aktarici", k.aktarici).bitir();
    }
    void operator()(const SinyalMesaji::Gelen& k) {
      AlanYazici(s, "Gelen").sayi("belirtec", k.belirtec).bitir();
    }
    void operator()(const SinyalMesaji::Bul& k) {
      AlanYazici(s, "Bul").sayi("numara", k.numara).bitir();
    }
    void operator()(const SinyalMesaji::Bulundu& k) {
      AlanYazici(s, "Bulundu").sayi("belirtec", k.belirtec).dizi("acik", k.acik).metin("ad", k.ad)
          .sayi("aktarici", k.aktarici).bitir();
    }
    void operator()(const SinyalMesaji::Yok& k) {
      s += "Yok(";
      metin_goster(s, k.metin);
      s += ")";
    }
    void operator()(const SinyalMesaji::Hata& k) {
      s += "Hata(";
      metin_goster(s, k.metin);
      s += ")";
    }
    void operator()(const SinyalMesaji::Durum& k) {
      AlanYazici(s, "Durum").dizi("numaralar", k.numaralar).bitir();
    }
    void operator()(const SinyalMesaji::Durumlar& k) {
      s += "Durumlar([";
      bool ilk = true;
      // Flags get their own loop because sayilari_goster would print them as 1 and 0; here true
      // and false give Durumlar([true, false]).
      for (bool b : k.bayraklar) {
        if (!ilk) s += ", ";
        ilk = false;
        s += b ? "true" : "false";
      }
      s += "])";
    }
  };
  std::visit(Gosterici{s}, m.deger);
  return s;
}

// ---------------------------------------------------------------------------------------------
// Girdi, aktarım, pano, klasör ve ekran kayıtları

void girdi_olayi_kodla(const GirdiOlayi& m, Baytlar& b) { ikili_yaz(b, m); }
IkiliSonuc<GirdiOlayi> girdi_olayi_coz(IkiliOkuyucu& o) {
  return oku<GirdiOlayi>(o, [](IkiliOkuyucu& ok, GirdiOlayi& d) { return ikili_oku(ok, d); });
}
void parca_basligi_kodla(const ParcaBasligi& m, Baytlar& b) { ikili_ic::alan_yaz(b, m); }
IkiliSonuc<ParcaBasligi> parca_basligi_coz(IkiliOkuyucu& o) { return genel_oku<ParcaBasligi>(o); }
void akis_basligi_kodla(const DosyaAkisBasligi& m, Baytlar& b) { ikili_ic::alan_yaz(b, m); }
IkiliSonuc<DosyaAkisBasligi> akis_basligi_coz(IkiliOkuyucu& o) {
  return genel_oku<DosyaAkisBasligi>(o);
}
void pano_icerigi_kodla(const PanoIcerigi& m, Baytlar& b) { ikili_ic::alan_yaz(b, m); }
IkiliSonuc<PanoIcerigi> pano_icerigi_coz(IkiliOkuyucu& o) { return genel_oku<PanoIcerigi>(o); }
void dosya_teklifi_kodla(const DosyaTeklifi& m, Baytlar& b) { ikili_ic::alan_yaz(b, m); }
IkiliSonuc<DosyaTeklifi> dosya_teklifi_coz(IkiliOkuyucu& o) { return genel_oku<DosyaTeklifi>(o); }
void dizin_girdisi_kodla(const DizinGirdisi& m, Baytlar& b) { ikili_ic::alan_yaz(b, m); }
IkiliSonuc<DizinGirdisi> dizin_girdisi_coz(IkiliOkuyucu& o) { return genel_oku<DizinGirdisi>(o); }
void ekran_bilgisi_kodla(const EkranBilgisi& m, Baytlar& b) { ikili_ic::alan_yaz(b, m); }
IkiliSonuc<EkranBilgisi> ekran_bilgisi_oku(IkiliOkuyucu& o) { return genel_oku<EkranBilgisi>(o); }
IkiliSonuc<std::vector<DizinGirdisi>> dosya_girdisi_dizisi_oku(IkiliOkuyucu& o) {
  return genel_oku<std::vector<DizinGirdisi>>(o);
}
IkiliSonuc<std::vector<EkranBilgisi>> ekran_dizisi_oku(IkiliOkuyucu& o) {
  return genel_oku<std::vector<EkranBilgisi>>(o);
}

// The leading 'm' or 'r' separates the two kinds, so text and image data with identical bytes hash
// differently: the text "abc" is hashed as "mabc". If m holds neither kind, the digest is that of
// empty input.
Bayt32 pano_icerigi_ozeti(const PanoIcerigi& m) {
  Baytlar girdi;
  if (const auto* metin = m.al<PanoIcerigi::Metin>()) {
    girdi.reserve(1 + metin->metin.size());
    girdi.push_back('m');
    girdi.insert(girdi.end(), metin->metin.begin(), metin->metin.end());
  } else if (const auto* resim = m.al<PanoIcerigi::Resim>()) {
    girdi.reserve(1 + resim->png.size());
    girdi.push_back('r');
    girdi.insert(girdi.end(), resim->png.begin(), resim->png.end());
  }
  return sha256_ozeti(girdi);
}

// ---------------------------------------------------------------------------------------------
// Karo güncellemesi

void karo_guncellemesi_kodla(const KaroGuncelleme& m, Baytlar& b) { ikili_yaz(b, m); }
IkiliSonuc<KaroGuncelleme> karo_guncellemesi_coz(IkiliOkuyucu& o) {
  return oku<KaroGuncelleme>(o, [](IkiliOkuyucu& ok, KaroGuncelleme& d) { return ikili_oku(ok, d); });
}
// Kopya and Karo can also be written one at a time; each reader here expects exactly the form
// alan_yaz produces.
void kopya_yaz(const Kopya& m, Baytlar& b) { ikili_ic::alan_yaz(b, m); }
IkiliSonuc<Kopya> kopya_ogesi_oku(IkiliOkuyucu& o) { return genel_oku<Kopya>(o); }
void karo_yaz(const Karo& m, Baytlar& b) { ikili_ic::alan_yaz(b, m); }
IkiliSonuc<Karo> karo_ogesi_oku(IkiliOkuyucu& o) { return genel_oku<Karo>(o); }

}  // namespace kestrova
