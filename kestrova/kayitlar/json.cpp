// JSON okuyucusu ve yazıcıları.
//
// Okuyucu girdinin üzerinde bayt bayt yürür; kaçışsız metinler girdinin görünümü olarak
// verilir. Hata konumu, hatanın fark edildiği bayta kadar tüketilen bayt sayısıyla tutulur;
// satır ve sütun yalnız hata olunca sayılır. Kurallar:
//  - tür, aralık ve seçenek hataları değerin son baytında (değer önce bütünüyle tüketilir);
//  - tekrarlanan alan ikinci anahtarın kapanış tırnağında;
//  - eksik alan ve kısa dizi kapanış parantezinde;
//  - sözdizimi hataları hatalı baytın kendisinde; metnin sonu son baytta (boş metinde sütun 0).
#include "kestrova/kayitlar/json.hpp"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kestrova/kayitlar/json_tanim.hpp"

namespace kestrova {
namespace json {

namespace {


inline bool bosluk_mu(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool rakam_mi(unsigned char c) { return c >= '0' && c <= '9'; }

int onaltilik(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends code point k as one to four UTF-8 bytes, six bits per continuation byte. For example
// 0x20AC takes the three-byte branch and gives E2 82 AC. The caller must pass neither a surrogate
// nor a value above 0x10FFFF; dize rules both out before it calls.
void utf8_ekle(std::string& s, std::uint32_t k) {
  if (k < 0x80) {
    s += static_cast<char>(k);
  } else if (k < 0x800) {
    s += static_cast<char>(0xC0 | (k >> 6));
    s += static_cast<char>(0x80 | (k & 0x3F));
  } else if (k < 0x10000) {
    s += static_cast<char>(0xE0 | (k >> 12));
    s += static_cast<char>(0x80 | ((k >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (k & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (k >> 18));
    s += static_cast<char>(0x80 | ((k >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((k >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (k & 0x3F));
  }
}

// g[i]'den başlayan çok baytlı UTF-8 dizisinin uzunluğu; geçersizse 0.
std::size_t utf8_uzunlugu(std::string_view g, std::size_t i) {
  auto b = [&](std::size_t k) -> unsigned { return static_cast<unsigned char>(g[k]); };
  unsigned c = b(i);
  std::size_t n = g.size();
  if (c < 0x80) return 1;
  // Lead bytes C0 and C1 are left out because they could only encode values below 0x80, which have
  // a one-byte form. A lone continuation byte, 80 to BF, matches no range either and ends at the
  // final return 0.
  if (c >= 0xC2 && c <= 0xDF) {
    if (i + 1 < n && (b(i + 1) & 0xC0) == 0x80) return 2;
    return 0;
  }
  if (c >= 0xE0 && c <= 0xEF) {
    if (i + 2 >= n) return 0;
    unsigned c1 = b(i + 1);
    if ((c1 & 0xC0) != 0x80 || (b(i + 2) & 0xC0) != 0x80) return 0;
    if (c == 0xE0 && c1 < 0xA0) return 0;   // fazla uzun
    if (c == 0xED && c1 >= 0xA0) return 0;  // vekil
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (i + 3 >= n) return 0;
    unsigned c1 = b(i + 1);
    if ((c1 & 0xC0) != 0x80 || (b(i + 2) & 0xC0) != 0x80 || (b(i + 3) & 0xC0) != 0x80) return 0;
    // F0 followed by less than 90 would encode a value under 0x10000, which fits in three bytes,
    // and F4 followed by 90 or more would exceed 0x10FFFF, the last Unicode code point.
    if (c == 0xF0 && c1 < 0x90) return 0;
    if (c == 0xF4 && c1 >= 0x90) return 0;
    return 4;
  }
  return 0;
}

std::string secenek_listesi(std::span<const std::string_view> adlar) {
  std::string s;
  if (adlar.empty()) return "there are no variants";
  if (adlar.size() == 1) return "`" + std::string(adlar[0]) + "`";
  if (adlar.size() == 2) return "`" + std::string(adlar[0]) + "` or `" + std::string(adlar[1]) + "`";
  s = "one of ";
  for (std::size_t i = 0; i < adlar.size(); ++i) {
    if (i) s += ", ";
    s += '`';
    s += adlar[i];
    s += '`';
  }
  return s;
}

std::string metin_tanimi(std::string_view s) {
  std::string t = "string ";
  json_dize_yaz(t, s);
  return t;
}

std::string ondalik_tanimi(double d) {
  std::string t = "floating point `";
  json_ondalik_yaz(t, d);
  t += '`';
  return t;
}

std::string tur_iletisi(std::string_view bulunan, std::string_view beklenen) {
  std::string s = "invalid type: ";
  s += bulunan;
  s += ", expected ";
  s += beklenen;
  return s;
}

std::string deger_iletisi(std::string_view bulunan, std::string_view beklenen) {
  std::string s = "invalid value: ";
  s += bulunan;
  s += ", expected ";
  s += beklenen;
  return s;
}

std::string tamsayi_tanimi(std::uint64_t u) { return "integer `" + std::to_string(u) + "`"; }
std::string tamsayi_tanimi(std::int64_t i) { return "integer `" + std::to_string(i) + "`"; }

// "invalid type/value" iletilerinde bulunan değerin tanımı: tek tablo; metinden okuyucu da değer
// ağacından okuyucu da buradan alır.
std::string deger_tanimi(Deger::Tur tur, const Deger* d) {
  // Null, Liste and Nesne never touch d, so tanimla can pass nullptr for a skipped container; the
  // scalar cases dereference it and need a real value.
  switch (tur) {
    case Deger::Tur::Null: return "null";
    case Deger::Tur::Mantiksal: return d->mantiksal() ? "boolean `true`" : "boolean `false`";
    case Deger::Tur::Isaretsiz: return tamsayi_tanimi(d->isaretsiz());
    case Deger::Tur::Isaretli: return tamsayi_tanimi(d->isaretli());
    case Deger::Tur::Ondalik: return ondalik_tanimi(d->ondalik());
    case Deger::Tur::Metin: return metin_tanimi(d->metin());
    case Deger::Tur::Liste: return "sequence";
    case Deger::Tur::Nesne: return "map";
  }
  return "null";
}
std::string deger_tanimi(const Deger& d) { return deger_tanimi(d.tur(), &d); }

// Okunan sayı.
struct Sayi {
  enum { U, I, F } tur = U;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double d = 0;
};

}  // namespace

std::string OkumaHatasi::metin() const {
  if (!konumlu) return ileti;
  return ileti + " at line " + std::to_string(satir) + " column " + std::to_string(sutun);
}

// ---------------------------------------------------------------------------------------------

struct MetinOkuyucuIc {
  using O = MetinOkuyucu;

  // Skips whitespace and returns the next byte without consuming it, or -1 at the end of the text.
  // Callers step past the byte themselves, which lets them report an error at it first.
  static int bak(O& o) {
    const std::size_t n = o.g_.size();
    while (o.i_ < n && bosluk_mu(static_cast<unsigned char>(o.g_[o.i_]))) ++o.i_;
    return o.i_ < n ? static_cast<unsigned char>(o.g_[o.i_]) : -1;
  }
  // Bakılan baytta (ya da metnin sonunda) hata.
  static bool bakis_hatasi(O& o, std::string ileti) {
    // The offending byte has not been consumed, so one is added to count it as reached; the clamp
    // keeps the position at the last byte when the text has ended.
    return o.hata_konumda(std::move(ileti), std::min(o.i_ + 1, o.g_.size()));
  }
  // Son tüketilen baytta hata.
  static bool hata(O& o, std::string ileti) { return o.hata_konumda(std::move(ileti), o.i_); }

  // Takes one nesting level before an opening bracket is consumed, so the error points at that
  // bracket. Reaching 0 is the failure: with 3 left, two levels open and the third is refused.
  // dizi_bitir and nesne_bitir give the level back, as does the object form of sayim.
  static bool derinlik_al(O& o) {
    if (--o.kalan_derinlik_ == 0) return bakis_hatasi(o, "recursion limit exceeded");
    return true;
  }

  // "true", "false", "null"ün kalanı.
  static bool kelime(O& o, std::string_view kalan) {
    // The first letter has been consumed by the caller. A wrong byte is consumed before the
    // comparison, so hata places the error on that byte, while text that ends early gets the
    // end-of-text message.
    for (char beklenen : kalan) {
      if (o.i_ >= o.g_.size()) return o.hata_konumda("EOF while parsing a value", o.g_.size());
      char c = o.g_[o.i_++];
      if (c != beklenen) return hata(o, "expected ident");
    }
    return true;
  }

  // Reads exactly four hex digits, most significant first, shifting k by four bits per digit: 0,
  // 0, e, 9 gives 0xE9. A bad digit is left unconsumed and reported in place.
  static bool dort_onaltilik(O& o, std::uint32_t& k) {
    k = 0;
    for (int j = 0; j < 4; ++j) {
      if (o.i_ >= o.g_.size()) return o.hata_konumda("EOF while parsing a string", o.g_.size());
      int h = onaltilik(static_cast<unsigned char>(o.g_[o.i_]));
      if (h < 0) return bakis_hatasi(o, "unexpected end of hex escape");
      ++o.i_;
      k = (k << 4) | static_cast<std::uint32_t>(h);
    }
    return true;
  }

  // Açılış tırnağı tüketilmişken metni okur. Kaçışsız metin girdinin görünümüdür; kaçışlı metin
  // `tampon`a çözülür. `tampon` nullptr ise yalnız denetler (atlama).
  static bool dize(O& o, std::string_view& cikti, std::string* tampon) {
    const std::string_view g = o.g_;
    const std::size_t n = g.size();
    // parca marks the start of the stretch not yet copied to tampon. It moves past each escape, so
    // ordinary bytes are copied in runs; for a, an escaped newline and b, the buffer receives a,
    // then the newline, then b.
    std::size_t parca = o.i_;
    bool kacisli = false;
    if (tampon) tampon->clear();
    for (;;) {
      while (o.i_ < n) {
        unsigned char c = static_cast<unsigned char>(g[o.i_]);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++o.i_;
      }
      if (o.i_ >= n) return o.hata_konumda("EOF while parsing a string", n);
      unsigned char c = static_cast<unsigned char>(g[o.i_]);
      if (c == '"') {
        // Without escapes the view points into the input and nothing is copied. With escapes it
        // points into tampon, so it lasts until that buffer is used again. When tampon is nullptr
        // and the text has escapes, cikti is left as it was.
        if (!kacisli) {
          cikti = g.substr(parca, o.i_ - parca);
        } else if (tampon) {
          tampon->append(g.data() + parca, o.i_ - parca);
          cikti = *tampon;
        }
        ++o.i_;
        return true;
      }
      if (c >= 0x80) {
        std::size_t u = utf8_uzunlugu(g, o.i_);
        if (u == 0) return bakis_hatasi(o, "invalid unicode code point");
        o.i_ += u;
        continue;
      }
      if (c < 0x20) return bakis_hatasi(o, "control character (\\u0000-\\u001F) found while parsing a string");
      // Ters bölü.
      if (tampon) tampon->append(g.data() + parca, o.i_ - parca);
      kacisli = true;
      ++o.i_;
      if (o.i_ >= n) return o.hata_konumda("EOF while parsing a string", n);
      char e = g[o.i_++];
      // Single-character escapes set d and share the append after the switch; the u escape appends
      // its own bytes and continues the loop instead.
      char d = 0;
      switch (e) {
        case '"': d = '"'; break;
        case '\\': d = '\\'; break;
        case '/': d = '/'; break;
        case 'b': d = '\b'; break;
        case 'f': d = '\f'; break;
        case 'n': d = '\n'; break;
        case 'r': d = '\r'; break;
        case 't': d = '\t'; break;
        case 'u': {
          std::uint32_t k;
          if (!dort_onaltilik(o, k)) return false;
          // A high surrogate must be followed directly by a second u escape holding a low
          // surrogate. D83D and DE00 combine as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          if (k >= 0xD800 && k <= 0xDBFF) {
            if (o.i_ >= n) return o.hata_konumda("EOF while parsing a string", n);
            if (g[o.i_] != '\\' || o.i_ + 1 >= n || g[o.i_ + 1] != 'u') {
              // A backslash as the very last byte may be the start of a valid pair, so it counts
              // as end of text and not as a lone surrogate.
              if (g[o.i_] == '\\' && o.i_ + 1 >= n)
                return o.hata_konumda("EOF while parsing a string", n);
              return bakis_hatasi(o, "lone leading surrogate in hex escape");
            }
            o.i_ += 2;
            std::uint32_t k2;
            if (!dort_onaltilik(o, k2)) return false;
            if (k2 < 0xDC00 || k2 > 0xDFFF) return hata(o, "lone leading surrogate in hex escape");
            k = 0x10000 + ((k - 0xD800) << 10) + (k2 - 0xDC00);
          } else if (k >= 0xDC00 && k <= 0xDFFF) {
            return hata(o, "invalid unicode code point");
          }
          if (tampon) utf8_ekle(*tampon, k);
          parca = o.i_;
          continue;
        }
        default:
          return hata(o, "invalid escape");
      }
      if (tampon) tampon->push_back(d);
      parca = o.i_;
    }
  }

  // Sayı belirteci (ilk baytı '-' ya da rakam).
  static bool sayi(O& o, Sayi& s) {
    // Walks the token by the JSON grammar while gathering an integer in u, then picks the result
    // kind. The grammar check comes first because from_chars would accept forms JSON forbids, such
    // as 01, or a point with no digit after it.
    const std::string_view g = o.g_;
    const std::size_t n = g.size();
    const std::size_t bas = o.i_;
    bool eksi = false;
    if (g[o.i_] == '-') {
      eksi = true;
      ++o.i_;
    }
    if (o.i_ >= n) return o.hata_konumda("EOF while parsing a value", n);
    unsigned char c = static_cast<unsigned char>(g[o.i_]);
    std::uint64_t u = 0;
    bool tasti = false;
    if (c == '0') {
      ++o.i_;
      if (o.i_ < n && rakam_mi(static_cast<unsigned char>(g[o.i_])))
        return bakis_hatasi(o, "invalid number");
    } else if (rakam_mi(c)) {
      while (o.i_ < n && rakam_mi(static_cast<unsigned char>(g[o.i_]))) {
        unsigned r = static_cast<unsigned char>(g[o.i_]) - '0';
        // Tests for overflow before multiplying. With u = 1844674407370955161 a next digit of 5
        // just fits, giving 18446744073709551615, while 6 sets tasti. The loop keeps consuming
        // digits after that so the whole token is passed and can be read as a double.
        if (u > (UINT64_MAX - r) / 10) tasti = true;
        if (!tasti) u = u * 10 + r;
        ++o.i_;
      }
    } else {
      return bakis_hatasi(o, "invalid number");
    }
    bool ondalikli = false;
    auto rakamlar = [&]() -> bool {
      if (o.i_ >= n) return o.hata_konumda("EOF while parsing a value", n);
      if (!rakam_mi(static_cast<unsigned char>(g[o.i_]))) return bakis_hatasi(o, "invalid number");
      while (o.i_ < n && rakam_mi(static_cast<unsigned char>(g[o.i_]))) ++o.i_;
      return true;
    };
    if (o.i_ < n && g[o.i_] == '.') {
      ondalikli = true;
      ++o.i_;
      if (!rakamlar()) return false;
    }
    if (o.i_ < n && (g[o.i_] == 'e' || g[o.i_] == 'E')) {
      ondalikli = true;
      ++o.i_;
      if (o.i_ < n && (g[o.i_] == '+' || g[o.i_] == '-')) ++o.i_;
      if (!rakamlar()) return false;
    }
    if (!ondalikli && !tasti) {
      if (!eksi) {
        s.tur = Sayi::U;
        s.u = u;
        return true;
      }
      if (u == 0) {  // -0, sıfırdır
        s.tur = Sayi::U;
        s.u = 0;
        return true;
      }
      if (u <= (std::uint64_t{1} << 63)) {
        s.tur = Sayi::I;
        // 2^63 has no positive int64_t counterpart, so negating after the cast would not work for
        // -9223372036854775808; it is mapped to INT64_MIN directly. A larger magnitude falls
        // through to the double branch.
        s.i = u == (std::uint64_t{1} << 63) ? INT64_MIN : -static_cast<std::int64_t>(u);
        return true;
      }
    }
    s.tur = Sayi::F;
    const char* ilk = g.data() + bas;
    const char* son = g.data() + o.i_;
    auto [p, ec] = std::from_chars(ilk, son, s.d);
    // from_chars reports both overflow and underflow this way and leaves the value unset, so
    // strtod decides: 1e400 becomes infinite and is refused, 1e-400 becomes 0 and is accepted. The
    // copy supplies the terminating zero that strtod needs.
    if (ec == std::errc::result_out_of_range) {
      std::string kopya(ilk, son);
      double d = std::strtod(kopya.c_str(), nullptr);
      if (std::isinf(d)) return hata(o, "number out of range");
      s.d = d;  // çok küçük: sıfıra ya da alt normale iner
    } else if (ec != std::errc() || p != son) {
      return hata(o, "invalid number");
    }
    return true;
  }

  // Bir değeri yinelemeli olarak atlar (derinlik sınırı yok; bellek düzey başına bir bayt).
  static bool atla(O& o) {
    // Holds the opening bracket of each container still open, innermost last. Being a heap stack
    // and not recursion, it does not use kalan_derinlik_.
    std::string yigin;
    std::string_view bos;
    for (;;) {
      // Bir değer bekleniyor.
      int c = bak(o);
      bool deger_bitti = true;
      switch (c) {
        case -1:
          return o.hata_konumda("EOF while parsing a value", o.g_.size());
        case '"':
          ++o.i_;
          if (!dize(o, bos, nullptr)) return false;
          break;
        case 't':
          ++o.i_;
          if (!kelime(o, "rue")) return false;
          break;
        case 'f':
          ++o.i_;
          if (!kelime(o, "alse")) return false;
          break;
        case 'n':
          ++o.i_;
          if (!kelime(o, "ull")) return false;
          break;
        case '[': {
          ++o.i_;
          int d = bak(o);
          if (d == ']') {
            ++o.i_;
          } else if (d == -1) {
            return o.hata_konumda("EOF while parsing a list", o.g_.size());
          } else {
            yigin.push_back('[');
            deger_bitti = false;
          }
          break;
        }
        case '{': {
          ++o.i_;
          int d = bak(o);
          if (d == '}') {
            ++o.i_;
          } else if (d == '"') {
            // The key and colon of a first member are consumed here, so with either kind of
            // container open the outer loop starts at a value.
            ++o.i_;
            if (!dize(o, bos, nullptr)) return false;
            if (!o.iki_nokta()) return false;
            yigin.push_back('{');
            deger_bitti = false;
          } else if (d == -1) {
            return o.hata_konumda("EOF while parsing an object", o.g_.size());
          } else {
            return bakis_hatasi(o, "key must be a string");
          }
          break;
        }
        default:
          if (c == '-' || rakam_mi(static_cast<unsigned char>(c))) {
            Sayi s;
            if (!sayi(o, s)) return false;
          } else {
            return bakis_hatasi(o, "expected value");
          }
      }
      if (!deger_bitti) continue;
      // Değer bitti: açık kapları kapat ya da sıradakine geç.
      for (;;) {
        // With no container open, the value just finished was the one to skip. For [1,{}] the 1 is
        // followed by a comma and a break to the outer loop, the {} completes at once, and the
        // closing ] empties the stack.
        if (yigin.empty()) return true;
        int d = bak(o);
        if (yigin.back() == '[') {
          if (d == ',') {
            ++o.i_;
            int e = bak(o);
            if (e == ']') return bakis_hatasi(o, "trailing comma");
            if (e == -1) return o.hata_konumda("EOF while parsing a value", o.g_.size());
            break;
          }
          if (d == ']') {
            ++o.i_;
            yigin.pop_back();
            // A closed container is itself a finished value, so the loop goes round to look at
            // what follows it in the parent.
            continue;
          }
          if (d == -1) return o.hata_konumda("EOF while parsing a list", o.g_.size());
          return bakis_hatasi(o, "expected `,` or `]`");
        }
        if (d == ',') {
          ++o.i_;
          int e = bak(o);
          if (e == '"') {
            ++o.i_;
            if (!dize(o, bos, nullptr)) return false;
            if (!o.iki_nokta()) return false;
            break;
          }
          if (e == '}') return bakis_hatasi(o, "trailing comma");
          if (e == -1) return o.hata_konumda("EOF while parsing a value", o.g_.size());
          return bakis_hatasi(o, "key must be a string");
        }
        if (d == '}') {
          ++o.i_;
          yigin.pop_back();
          continue;
        }
        if (d == -1) return o.hata_konumda("EOF while parsing an object", o.g_.size());
        return bakis_hatasi(o, "expected `,` or `}`");
      }
    }
  }

  // Sıradaki değeri tüketir ve iletilerdeki adını verir (kaplar içerikleri okunmadan atlanır).
  static bool tanimla(O& o, std::string& t) {
    // Containers are skipped, which checks their syntax and puts the error position on the closing
    // bracket; scalars are read through deger because their value appears in the message.
    int c = bak(o);
    if (c == '[' || c == '{') {
      if (!atla(o)) return false;
      t = deger_tanimi(c == '[' ? Deger::Tur::Liste : Deger::Tur::Nesne, nullptr);
      return true;
    }
    if (c == -1) return o.hata_konumda("EOF while parsing a value", o.g_.size());
    if (c != 'n' && c != 't' && c != 'f' && c != '"' && c != '-' && !rakam_mi(static_cast<unsigned char>(c)))
      return bakis_hatasi(o, "expected value");
    Deger d;
    if (!o.deger(d)) return false;
    t = deger_tanimi(d);
    return true;
  }

  // Kaydın nesne biçimi ('{' tüketilmiş).
  static bool kayit_nesnesi(O& o, const KayitTanimi& t, void* k) {
    const auto& alanlar = t.alanlar();
    std::uint64_t gorulen = 0;
    bool ilk = true, var = false;
    std::string_view a;
    for (;;) {
      if (!o.sonraki_anahtar(ilk, var, a)) return false;
      if (!var) break;
      int s = t.alan_sirasi(a);
      if (s >= 0) {
        std::uint64_t bit = std::uint64_t{1} << s;
        // Checked before the colon is read so the position is the second key's closing quote. a
        // may view the key buffer, which a nested record would overwrite, so it is used before the
        // field's reader runs.
        if (gorulen & bit) return hata(o, "duplicate field `" + std::string(a) + "`");
        gorulen |= bit;
        if (!o.iki_nokta()) return false;
        const AlanTanimi& alan = alanlar[static_cast<std::size_t>(s)];
        if (!alan.tur->metinden(o, alan.adres(k))) return false;
      } else {
        if (!o.iki_nokta() || !atla(o)) return false;
      }
    }
    if (!o.nesne_bitir()) return false;
    // Runs after the closing brace so the error lands on it. The first absent Gerekli field in
    // declaration order is named; other absent fields keep whatever k already held.
    for (std::size_t j = 0; j < alanlar.size(); ++j) {
      if (!(gorulen & (std::uint64_t{1} << j)) && alanlar[j].varlik == Varlik::Gerekli)
        return hata(o, "missing field `" + std::string(alanlar[j].anahtar) + "`");
    }
    return true;
  }

  // Kaydın dizi biçimi ('[' tüketilmiş; `ilk` daha önce eleman okunup okunmadığını söyler).
  static bool kayit_dizisi(O& o, const KayitTanimi& t, void* k, bool ilk) {
    const auto& alanlar = t.alanlar();
    bool var = false;
    for (std::size_t j = 0; j < alanlar.size(); ++j) {
      if (!o.sonraki_eleman(ilk, var)) return false;
      if (!var) {
        // The array ended at field j. If the fields from j on are all Varsayilanli they keep their
        // values in k; otherwise the first that is not gives the reported length. With three
        // fields, one element and only the second field defaulted, the message says invalid length
        // 2.
        for (std::size_t m = j; m < alanlar.size(); ++m) {
          if (alanlar[m].varlik != Varlik::Varsayilanli) {
            if (!o.dizi_bitir()) return false;
            return o.uzunluk_hatasi(m, t.dizi_gorunen_ad());
          }
        }
        break;
      }
      if (!alanlar[j].tur->metinden(o, alanlar[j].adres(k))) return false;
    }
    // More elements than fields are refused here: dizi_bitir accepts nothing but the closing
    // bracket.
    return o.dizi_bitir();
  }
};

using Ic = MetinOkuyucuIc;

bool MetinOkuyucu::hata_konumda(std::string ileti, std::size_t konum) {
  hata_.ileti = std::move(ileti);
  hata_.konumlu = true;
  std::size_t satir = 1, satir_basi = 0;
  konum = std::min(konum, g_.size());
  for (std::size_t j = 0; j < konum; ++j) {
    if (g_[j] == '\n') {
      ++satir;
      satir_basi = j + 1;
    }
  }
  hata_.satir = satir;
  hata_.sutun = konum - satir_basi;
  return false;
}

bool MetinOkuyucu::hata_koy(std::string ileti) { return Ic::hata(*this, std::move(ileti)); }

bool MetinOkuyucu::uzunluk_hatasi(std::size_t n, std::string_view beklenen) {
  return Ic::hata(*this, "invalid length " + std::to_string(n) + ", expected " + std::string(beklenen));
}

bool MetinOkuyucu::tur_hatasi(std::string_view beklenen) {
  // Consumes the wrong value first so the message can describe it and the position is its last
  // byte. If that value is itself malformed, the syntax error already stored takes precedence.
  std::string t;
  if (!Ic::tanimla(*this, t)) return false;
  return Ic::hata(*this, tur_iletisi(t, beklenen));
}

bool MetinOkuyucu::metin(std::string& hedef, std::string_view beklenen) {
  if (Ic::bak(*this) != '"') return tur_hatasi(beklenen);
  ++i_;
  std::string_view v;
  if (!Ic::dize(*this, v, &tampon_)) return false;
  hedef.assign(v);
  return true;
}

bool MetinOkuyucu::mantiksal(bool& hedef) {
  int c = Ic::bak(*this);
  if (c == 't') {
    ++i_;
    if (!Ic::kelime(*this, "rue")) return false;
    hedef = true;
    return true;
  }
  if (c == 'f') {
    ++i_;
    if (!Ic::kelime(*this, "alse")) return false;
    hedef = false;
    return true;
  }
  return tur_hatasi(beklenen::mantiksal);
}

bool MetinOkuyucu::isaretsiz(std::uint64_t& hedef, std::uint64_t ust, std::string_view beklenen) {
  int c = Ic::bak(*this);
  if (c != '-' && !(c >= 0 && rakam_mi(static_cast<unsigned char>(c)))) return tur_hatasi(beklenen);
  Sayi s;
  if (!Ic::sayi(*this, s)) return false;
  // A value with a point, an exponent or beyond 64 bits is a type error even when whole, so 1.0 is
  // refused. A negative integer is a value error, while -0 arrives as unsigned 0 and passes.
  if (s.tur == Sayi::F) return Ic::hata(*this, tur_iletisi(ondalik_tanimi(s.d), beklenen));
  if (s.tur == Sayi::I) return Ic::hata(*this, deger_iletisi(tamsayi_tanimi(s.i), beklenen));
  if (s.u > ust) return Ic::hata(*this, deger_iletisi(tamsayi_tanimi(s.u), beklenen));
  hedef = s.u;
  return true;
}

bool MetinOkuyucu::isaretli(std::int64_t& hedef, std::int64_t alt, std::int64_t ust,
                            std::string_view beklenen) {
  int c = Ic::bak(*this);
  if (c != '-' && !(c >= 0 && rakam_mi(static_cast<unsigned char>(c)))) return tur_hatasi(beklenen);
  Sayi s;
  if (!Ic::sayi(*this, s)) return false;
  if (s.tur == Sayi::F) return Ic::hata(*this, tur_iletisi(ondalik_tanimi(s.d), beklenen));
  if (s.tur == Sayi::U) {
    if (s.u > static_cast<std::uint64_t>(ust))
      return Ic::hata(*this, deger_iletisi(tamsayi_tanimi(s.u), beklenen));
    hedef = static_cast<std::int64_t>(s.u);
    return true;
  }
  if (s.i < alt) return Ic::hata(*this, deger_iletisi(tamsayi_tanimi(s.i), beklenen));
  hedef = s.i;
  return true;
}

bool MetinOkuyucu::ondalik(double& hedef) {
  int c = Ic::bak(*this);
  if (c != '-' && !(c >= 0 && rakam_mi(static_cast<unsigned char>(c)))) return tur_hatasi(beklenen::ondalik);
  Sayi s;
  if (!Ic::sayi(*this, s)) return false;
  hedef = s.tur == Sayi::U ? static_cast<double>(s.u)
          : s.tur == Sayi::I ? static_cast<double>(s.i)
                             : s.d;
  return true;
}

bool MetinOkuyucu::null_dene(bool& oldu) {
  // The return value tells whether reading went well, and oldu whether a null was consumed. For
  // another value only whitespace is passed, so the caller can go on to read it.
  oldu = false;
  if (Ic::bak(*this) != 'n') return true;
  ++i_;
  if (!Ic::kelime(*this, "ull")) return false;
  oldu = true;
  return true;
}

bool MetinOkuyucu::deger(Deger& hedef) {
  // Reads one value recursively, dispatching on its first byte. hedef is assigned after the value
  // has been read in full, so a failure leaves it unchanged.
  int c = Ic::bak(*this);
  switch (c) {
    case -1:
      return hata_konumda("EOF while parsing a value", g_.size());
    case 'n':
      ++i_;
      if (!Ic::kelime(*this, "ull")) return false;
      hedef = Deger();
      return true;
    case 't':
    case 'f': {
      bool b = false;
      if (!mantiksal(b)) return false;
      hedef = Deger(b);
      return true;
    }
    case '"': {
      ++i_;
      std::string_view v;
      if (!Ic::dize(*this, v, &tampon_)) return false;
      hedef = Deger(std::string(v));
      return true;
    }
    case '[': {
      if (!Ic::derinlik_al(*this)) return false;
      ++i_;
      Liste l;
      bool ilk = true, var = false;
      for (;;) {
        if (!sonraki_eleman(ilk, var)) return false;
        if (!var) break;
        l.emplace_back();
        if (!deger(l.back())) return false;
      }
      if (!dizi_bitir()) return false;
      hedef = Deger(std::move(l));
      return true;
    }
    case '{': {
      if (!Ic::derinlik_al(*this)) return false;
      ++i_;
      Nesne n;
      bool ilk = true, var = false;
      std::string_view a;
      for (;;) {
        if (!sonraki_anahtar(ilk, var, a)) return false;
        if (!var) break;
        // The key is copied at once because reading the member's value reuses the buffer a may
        // point into. Duplicate keys are gathered here and merged by the Deger constructor.
        n.push_back(NesneUyesi{std::string(a), Deger()});
        if (!iki_nokta()) return false;
        if (!deger(n.back().deger)) return false;
      }
      if (!nesne_bitir()) return false;
      hedef = Deger(std::move(n));
      return true;
    }
    default:
      if (c == '-' || rakam_mi(static_cast<unsigned char>(c))) {
        Sayi s;
        if (!Ic::sayi(*this, s)) return false;
        if (s.tur == Sayi::U) hedef = Deger(s.u);
        else if (s.tur == Sayi::I) hedef = Deger(s.i);
        else hedef = Deger(s.d);
        return true;
      }
      return Ic::bakis_hatasi(*this, "expected value");
  }
}

bool MetinOkuyucu::dizi_ac(std::string_view beklenen) {
  if (Ic::bak(*this) != '[') return tur_hatasi(beklenen);
  // The level is taken while [ is still unread; dizi_bitir returns it after ]. A caller that
  // carries on without calling dizi_bitir would lose a level.
  if (!Ic::derinlik_al(*this)) return false;
  ++i_;
  return true;
}

bool MetinOkuyucu::sonraki_eleman(bool& ilk, bool& var) {
  // Steps to the next element and leaves reading it to the caller. Start with ilk true, call
  // before each element, and stop when var is false; the ] is left for dizi_bitir. For [1,2] the
  // calls stop at 1, at 2 after the comma, then at ].
  int c = Ic::bak(*this);
  if (c == ']') {
    var = false;
    return true;
  }
  if (c == -1) return hata_konumda("EOF while parsing a list", g_.size());
  if (ilk) {
    ilk = false;
  } else {
    if (c != ',') return Ic::bakis_hatasi(*this, "expected `,` or `]`");
    ++i_;
    c = Ic::bak(*this);
    if (c == ']') return Ic::bakis_hatasi(*this, "trailing comma");
    if (c == -1) return hata_konumda("EOF while parsing a value", g_.size());
  }
  var = true;
  return true;
}

bool MetinOkuyucu::dizi_bitir() {
  int c = Ic::bak(*this);
  if (c == ']') {
    ++i_;
    ++kalan_derinlik_;
    return true;
  }
  if (c == ',') {
    ++i_;
    if (Ic::bak(*this) == ']') return Ic::bakis_hatasi(*this, "trailing comma");
    return Ic::bakis_hatasi(*this, "trailing characters");
  }
  if (c == -1) return hata_konumda("EOF while parsing a list", g_.size());
  return Ic::bakis_hatasi(*this, "trailing characters");
}

bool MetinOkuyucu::nesne_ac(std::string_view beklenen) {
  if (Ic::bak(*this) != '{') return tur_hatasi(beklenen);
  if (!Ic::derinlik_al(*this)) return false;
  ++i_;
  return true;
}

bool MetinOkuyucu::sonraki_anahtar(bool& ilk, bool& var, std::string_view& anahtar) {
  // Object counterpart of sonraki_eleman: it also reads the key, but not the colon, so a duplicate
  // key can be reported before iki_nokta is called. anahtar may point into anahtar_tamponu_ and
  // should be used or copied before another key is read.
  int c = Ic::bak(*this);
  if (c == '}') {
    var = false;
    return true;
  }
  if (c == -1) return hata_konumda("EOF while parsing an object", g_.size());
  if (ilk) {
    ilk = false;
  } else {
    if (c != ',') return Ic::bakis_hatasi(*this, "expected `,` or `}`");
    ++i_;
    c = Ic::bak(*this);
    if (c == '}') return Ic::bakis_hatasi(*this, "trailing comma");
    if (c == -1) return hata_konumda("EOF while parsing a value", g_.size());
  }
  if (c != '"') return Ic::bakis_hatasi(*this, "key must be a string");
  ++i_;
  if (!Ic::dize(*this, anahtar, &anahtar_tamponu_)) return false;
  var = true;
  return true;
}

bool MetinOkuyucu::iki_nokta() {
  int c = Ic::bak(*this);
  if (c == ':') {
    ++i_;
    return true;
  }
  if (c == -1) return hata_konumda("EOF while parsing an object", g_.size());
  return Ic::bakis_hatasi(*this, "expected `:`");
}

bool MetinOkuyucu::nesne_bitir() {
  int c = Ic::bak(*this);
  if (c == '}') {
    ++i_;
    ++kalan_derinlik_;
    return true;
  }
  if (c == -1) return hata_konumda("EOF while parsing an object", g_.size());
  return Ic::bakis_hatasi(*this, "expected `,` or `}`");
}

bool MetinOkuyucu::atla() { return Ic::atla(*this); }

bool MetinOkuyucu::son() {
  if (Ic::bak(*this) != -1) return Ic::bakis_hatasi(*this, "trailing characters");
  return true;
}

bool MetinOkuyucu::sayim(std::span<const std::string_view> adlar, std::size_t& sira) {
  auto bul = [&](std::string_view ad) -> bool {
    for (std::size_t j = 0; j < adlar.size(); ++j) {
      if (adlar[j] == ad) {
        sira = j;
        return true;
      }
    }
    return Ic::hata(*this, "unknown variant `" + std::string(ad) + "`, expected " + secenek_listesi(adlar));
  };
  int c = Ic::bak(*this);
  if (c == '"') {
    ++i_;
    std::string_view v;
    if (!Ic::dize(*this, v, &tampon_)) return false;
    return bul(v);
  }
  if (c == '{') {
    // The object form is a single key with a null value, for example {"a": null}; it selects the
    // same variant as the bare string.
    if (!Ic::derinlik_al(*this)) return false;
    ++i_;
    int d = Ic::bak(*this);
    if (d == -1) return hata_konumda("EOF while parsing an object", g_.size());
    if (d != '"') return Ic::bakis_hatasi(*this, "expected `\"`");
    ++i_;
    std::string_view v;
    if (!Ic::dize(*this, v, &tampon_)) return false;
    if (!bul(v)) return false;
    if (!iki_nokta()) return false;
    bool oldu = false;
    if (!null_dene(oldu)) return false;
    if (!oldu) return tur_hatasi(beklenen::birim);
    int e = Ic::bak(*this);
    if (e == '}') {
      ++i_;
      // This path consumes the closing brace itself, so it also returns the level taken by
      // derinlik_al.
      ++kalan_derinlik_;
      return true;
    }
    if (e == -1) return hata_konumda("EOF while parsing an object", g_.size());
    return Ic::bakis_hatasi(*this, "expected value");
  }
  if (c == -1) return hata_konumda("EOF while parsing a value", g_.size());
  return Ic::bakis_hatasi(*this, "expected value");
}

bool MetinOkuyucu::kayit(const KayitTanimi& t, void* k) {
  int c = Ic::bak(*this);
  if (c == '{') {
    if (!Ic::derinlik_al(*this)) return false;
    ++i_;
    return Ic::kayit_nesnesi(*this, t, k);
  }
  if (c == '[') {
    if (!Ic::derinlik_al(*this)) return false;
    ++i_;
    return Ic::kayit_dizisi(*this, t, k, true);
  }
  return tur_hatasi(t.gorunen_ad());
}

bool MetinOkuyucu::etiketli(const EtiketliTanim& t, void* v) {
  std::vector<std::string_view> adlar;
  adlar.reserve(t.secenekler.size());
  for (const KayitTanimi* s : t.secenekler) adlar.push_back(s->ad());
  auto etiketi_oku = [&](std::size_t& sira) -> bool {
    if (Ic::bak(*this) != '"') return tur_hatasi("variant identifier");
    ++i_;
    std::string_view ad;
    if (!Ic::dize(*this, ad, &tampon_)) return false;
    for (std::size_t j = 0; j < adlar.size(); ++j) {
      if (adlar[j] == ad) {
        sira = j;
        return true;
      }
    }
    return Ic::hata(*this, "unknown variant `" + std::string(ad) + "`, expected " + secenek_listesi(adlar));
  };

  int c = Ic::bak(*this);
  if (c == '{') {
    // Önce bütün nesne taranır (etiket her yerde olabilir), sonra seçeneğin alanları okunur.
    const std::size_t bas = i_;
    const int derinlik = kalan_derinlik_;
    if (!Ic::derinlik_al(*this)) return false;
    ++i_;
    bool ilk = true, var = false, bulundu = false;
    std::size_t sira = 0;
    std::string_view a;
    for (;;) {
      if (!sonraki_anahtar(ilk, var, a)) return false;
      if (!var) break;
      if (a == "tur") {
        if (bulundu) return Ic::hata(*this, "duplicate field `tur`");
        if (!iki_nokta() || !etiketi_oku(sira)) return false;
        bulundu = true;
      } else {
        if (!iki_nokta() || !atla()) return false;
      }
    }
    if (!nesne_bitir()) return false;
    if (!bulundu) return Ic::hata(*this, "missing field `tur`");
    // Second pass. With {"x": 1, "tur": "A"} the first pass skips x and finds A; kayit then reads
    // x into the object t.kur returned, and passes over tur as an unknown key unless the record
    // has a field of that name.
    i_ = bas;
    kalan_derinlik_ = derinlik;
    return kayit(*t.secenekler[sira], t.kur(v, sira));
  }
  if (c == '[') {
    if (!Ic::derinlik_al(*this)) return false;
    ++i_;
    bool ilk = true, var = false;
    if (!sonraki_eleman(ilk, var)) return false;
    if (!var) {
      if (!dizi_bitir()) return false;
      return Ic::hata(*this, "missing field `tur`");
    }
    std::size_t sira = 0;
    if (!etiketi_oku(sira)) return false;
    // The tag was the first element, so ilk is false and the next one must follow a comma. The tag
    // is not counted in length errors: ["A"] for a record with one required field reports invalid
    // length 0.
    return Ic::kayit_dizisi(*this, *t.secenekler[sira], t.kur(v, sira), false);
  }
  return tur_hatasi("internally tagged enum " + std::string(t.ad));
}

Hata okuma_hatasi(const MetinOkuyucu& o) { return o.hata().hata(); }

// ---------------------------------------------------------------------------------------------
// Değer ağacından okuma: konumsuz iletiler.

bool AgacOkuyucu::hata_koy(std::string ileti) {
  hata_ = std::move(ileti);
  return false;
}

bool AgacOkuyucu::tur_hatasi(const Deger& d, std::string_view beklenen) {
  return hata_koy(tur_iletisi(deger_tanimi(d), beklenen));
}

bool AgacOkuyucu::metin(Deger& d, std::string& hedef) {
  if (d.tur() != Deger::Tur::Metin) return tur_hatasi(d, beklenen::metin);
  // Moves the text out, so the tree is used up by reading and cannot be read a second time with
  // the same result.
  hedef = std::move(d.metin());
  return true;
}

bool AgacOkuyucu::mantiksal(Deger& d, bool& hedef) {
  if (d.tur() != Deger::Tur::Mantiksal) return tur_hatasi(d, beklenen::mantiksal);
  hedef = d.mantiksal();
  return true;
}

bool AgacOkuyucu::isaretsiz(Deger& d, std::uint64_t& hedef, std::uint64_t ust,
                            std::string_view beklenen) {
  switch (d.tur()) {
    case Deger::Tur::Isaretsiz:
      if (d.isaretsiz() > ust) return hata_koy(deger_iletisi(tamsayi_tanimi(d.isaretsiz()), beklenen));
      hedef = d.isaretsiz();
      return true;
    case Deger::Tur::Isaretli:
      // The sign is tested first because the cast below would turn -1 into 18446744073709551615.
      // Signed values that are not negative are accepted too, up to ust.
      if (d.isaretli() < 0) return hata_koy(deger_iletisi(tamsayi_tanimi(d.isaretli()), beklenen));
      if (static_cast<std::uint64_t>(d.isaretli()) > ust)
        return hata_koy(deger_iletisi(tamsayi_tanimi(d.isaretli()), beklenen));
      hedef = static_cast<std::uint64_t>(d.isaretli());
      return true;
    default:
      return tur_hatasi(d, beklenen);
  }
}

bool AgacOkuyucu::isaretli(Deger& d, std::int64_t& hedef, std::int64_t alt, std::int64_t ust,
                           std::string_view beklenen) {
  switch (d.tur()) {
    case Deger::Tur::Isaretsiz:
      if (d.isaretsiz() > static_cast<std::uint64_t>(ust))
        return hata_koy(deger_iletisi(tamsayi_tanimi(d.isaretsiz()), beklenen));
      hedef = static_cast<std::int64_t>(d.isaretsiz());
      return true;
    case Deger::Tur::Isaretli:
      if (d.isaretli() < alt || d.isaretli() > ust)
        return hata_koy(deger_iletisi(tamsayi_tanimi(d.isaretli()), beklenen));
      hedef = d.isaretli();
      return true;
    default:
      return tur_hatasi(d, beklenen);
  }
}

bool AgacOkuyucu::ondalik(Deger& d, double& hedef) {
  switch (d.tur()) {
    case Deger::Tur::Isaretsiz: hedef = static_cast<double>(d.isaretsiz()); return true;
    case Deger::Tur::Isaretli: hedef = static_cast<double>(d.isaretli()); return true;
    case Deger::Tur::Ondalik: hedef = d.ondalik(); return true;
    default: return tur_hatasi(d, beklenen::ondalik);
  }
}

bool AgacOkuyucu::sayim(Deger& d, std::span<const std::string_view> adlar, std::size_t& sira) {
  // Accepts the same two forms as the text reader: a bare name, or an object whose single key is
  // the name and whose value is null. ad points into d, so nothing is copied.
  const std::string* ad = d.metin_mi();
  if (!ad && d.tur() == Deger::Tur::Nesne) {
    const Nesne& n = d.nesne();
    if (n.size() != 1) return hata_koy(deger_iletisi("map", "map with a single key"));
    if (!n[0].deger.null_mu()) return tur_hatasi(n[0].deger, beklenen::birim);
    ad = &n[0].anahtar;
  }
  if (!ad) return hata_koy("expected value");
  for (std::size_t j = 0; j < adlar.size(); ++j) {
    if (adlar[j] == *ad) {
      sira = j;
      return true;
    }
  }
  return hata_koy("unknown variant `" + *ad + "`, expected " + secenek_listesi(adlar));
}

Liste* AgacOkuyucu::dizi(Deger& d, std::string_view beklenen) {
  if (d.tur() != Deger::Tur::Liste) {
    tur_hatasi(d, beklenen);
    return nullptr;
  }
  return &d.liste();
}

Nesne* AgacOkuyucu::nesne(Deger& d, std::string_view beklenen) {
  if (d.tur() != Deger::Tur::Nesne) {
    tur_hatasi(d, beklenen);
    return nullptr;
  }
  return &d.nesne();
}

bool AgacOkuyucu::kayit(const KayitTanimi& t, Deger& d, void* k) {
  const auto& alanlar = t.alanlar();
  if (d.tur() == Deger::Tur::Nesne) {
    std::uint64_t gorulen = 0;
    for (NesneUyesi& u : d.nesne()) {
      int s = t.alan_sirasi(u.anahtar);
      // Unknown keys are skipped. Duplicates are not looked for, since the Deger constructor and
      // koy keep one member per key.
      if (s < 0) continue;
      gorulen |= std::uint64_t{1} << s;
      const AlanTanimi& alan = alanlar[static_cast<std::size_t>(s)];
      if (!alan.tur->agactan(*this, u.deger, alan.adres(k))) return false;
    }
    for (std::size_t j = 0; j < alanlar.size(); ++j) {
      if (!(gorulen & (std::uint64_t{1} << j)) && alanlar[j].varlik == Varlik::Gerekli)
        return hata_koy("missing field `" + std::string(alanlar[j].anahtar) + "`");
    }
    return true;
  }
  if (d.tur() == Deger::Tur::Liste) {
    Liste& l = d.liste();
    for (std::size_t j = 0; j < alanlar.size(); ++j) {
      if (j >= l.size()) {
        for (std::size_t m = j; m < alanlar.size(); ++m) {
          if (alanlar[m].varlik != Varlik::Varsayilanli)
            return hata_koy("invalid length " + std::to_string(m) + ", expected " + t.dizi_gorunen_ad());
        }
        break;
      }
      if (!alanlar[j].tur->agactan(*this, l[j], alanlar[j].adres(k))) return false;
    }
    if (l.size() > alanlar.size())
      return hata_koy("invalid length " + std::to_string(l.size()) + ", expected fewer elements in array");
    return true;
  }
  return tur_hatasi(d, t.gorunen_ad());
}

// ---------------------------------------------------------------------------------------------
// Yazıcı.

void Yazici::ayrac() {
  // ilk_ has one entry per open container, 1 while it is empty. Before the first item the flag is
  // cleared and no comma is written; later items get a comma. When indenting, a new line with two
  // spaces per open level follows. At the top level there is nothing to separate.
  if (ilk_.empty()) return;
  if (ilk_.back()) {
    ilk_.back() = 0;
  } else {
    c_ += ',';
  }
  if (girintili_) {
    c_ += '\n';
    c_.append(2 * ilk_.size(), ' ');
  }
}

void Yazici::kapat(char k) {
  // An empty container closes on the same line as [] or {}. Otherwise the level is popped before
  // indenting, so the closing bracket lines up with the line that opened it.
  bool bos = ilk_.back() != 0;
  ilk_.pop_back();
  if (girintili_ && !bos) {
    c_ += '\n';
    c_.append(2 * ilk_.size(), ' ');
  }
  c_ += k;
}

void Yazici::metin(std::string_view s) { json_dize_yaz(c_, s); }
void Yazici::mantiksal(bool b) { c_ += b ? "true" : "false"; }
void Yazici::isaretsiz(std::uint64_t u) {
  char b[24];
  auto r = std::to_chars(b, b + sizeof b, u);
  c_.append(b, r.ptr);
}
void Yazici::isaretli(std::int64_t i) {
  char b[24];
  auto r = std::to_chars(b, b + sizeof b, i);
  c_.append(b, r.ptr);
}
void Yazici::ondalik(double d) { json_ondalik_yaz(c_, d); }
void Yazici::null_yaz() { c_ += "null"; }
void Yazici::dizi_ac() {
  c_ += '[';
  ilk_.push_back(1);
}
void Yazici::eleman() { ayrac(); }
void Yazici::dizi_kapat() { kapat(']'); }
void Yazici::nesne_ac() {
  c_ += '{';
  ilk_.push_back(1);
}
void Yazici::anahtar(std::string_view a) {
  ayrac();
  json_dize_yaz(c_, a);
  c_ += girintili_ ? ": " : ":";
}
void Yazici::nesne_kapat() { kapat('}'); }

void Yazici::deger(const Deger& d) {
  switch (d.tur()) {
    case Deger::Tur::Null: null_yaz(); break;
    case Deger::Tur::Mantiksal: mantiksal(d.mantiksal()); break;
    case Deger::Tur::Isaretsiz: isaretsiz(d.isaretsiz()); break;
    case Deger::Tur::Isaretli: isaretli(d.isaretli()); break;
    case Deger::Tur::Ondalik: ondalik(d.ondalik()); break;
    case Deger::Tur::Metin: metin(d.metin()); break;
    case Deger::Tur::Liste:
      dizi_ac();
      // eleman precedes each item and the nested deger call shares ilk_, so indentation grows with
      // depth. Object members come out in key order, because Deger keeps them sorted.
      for (const Deger& e : d.liste()) {
        eleman();
        deger(e);
      }
      dizi_kapat();
      break;
    case Deger::Tur::Nesne:
      nesne_ac();
      for (const NesneUyesi& u : d.nesne()) {
        anahtar(u.anahtar);
        deger(u.deger);
      }
      nesne_kapat();
      break;
  }
}

void Yazici::kayit(const KayitTanimi& t, const void* k, std::string_view etiket) {
  nesne_ac();
  // The tag is written ahead of the fields under the key etiketli looks for, so the output can be
  // read back by it.
  if (!etiket.empty()) {
    anahtar("tur");
    metin(etiket);
  }
  for (const AlanTanimi& a : t.alanlar()) {
    const void* p = a.sabit_adres(k);
    // A field is left out only if it is marked so, has a yok_mu function and that function says
    // the value is absent. The key must not be written before this test, or it would be left
    // without a value.
    if (a.yoksa_yazilmaz && a.tur->yok_mu && a.tur->yok_mu(p)) continue;
    anahtar(a.anahtar);
    a.tur->yaz(*this, p);
  }
  nesne_kapat();
}

// ---------------------------------------------------------------------------------------------

KayitTanimi::KayitTanimi(std::string_view ad, std::vector<AlanTanimi> alanlar)
    : ad_(ad), alanlar_(std::move(alanlar)) {
  // The readers track seen fields in a 64-bit mask, one bit per field.
  assert(alanlar_.size() <= 64);
  gorunen_ = "struct " + ad_;
  dizi_gorunen_ = gorunen_ + " with " + std::to_string(alanlar_.size()) +
                  (alanlar_.size() == 1 ? " element" : " elements");
}

KayitTanimi::KayitTanimi(std::string_view ad, std::vector<AlanTanimi> alanlar, AnahtarTaniyici taniyici)
    : KayitTanimi(ad, std::move(alanlar)) {
  taniyici_ = taniyici;
}

int KayitTanimi::alan_sirasi(std::string_view anahtar) const {
  if (taniyici_) {
    // The recogniser must return the field's index in alanlar_; an index past the end stands for
    // an unknown key and becomes -1.
    const std::size_t s = taniyici_(anahtar);
    return s < alanlar_.size() ? static_cast<int>(s) : -1;
  }
  for (std::size_t j = 0; j < alanlar_.size(); ++j) {
    const std::string_view a = alanlar_[j].anahtar;
    if (a.size() == anahtar.size() && std::memcmp(a.data(), anahtar.data(), a.size()) == 0)
      return static_cast<int>(j);
  }
  return -1;
}

std::string demet_adi(std::size_t n) { return "a tuple of size " + std::to_string(n); }

// ---------------------------------------------------------------------------------------------
// Genel değer.

Deger::Deger(json::Nesne n) {
  // Sorting lets bul use binary search, and the stable sort keeps equal keys in input order, so
  // the later value overwrites. From b=1, a=2, b=3 the result is a=2, b=3.
  std::stable_sort(n.begin(), n.end(),
                   [](const NesneUyesi& a, const NesneUyesi& b) { return a.anahtar < b.anahtar; });
  // Tekrarlanan anahtarda sonuncu kalır.
  json::Nesne s;
  s.reserve(n.size());
  for (auto& u : n) {
    if (!s.empty() && s.back().anahtar == u.anahtar)
      s.back().deger = std::move(u.deger);
    else
      s.push_back(std::move(u));
  }
  v_ = std::move(s);
}

namespace {
auto uye_bul(const json::Nesne& n, std::string_view a) {
  // Gives the first member whose key is not less than a, which may be a different key or the end;
  // callers have to compare the key. It relies on the members being sorted.
  return std::lower_bound(n.begin(), n.end(), a,
                          [](const NesneUyesi& u, std::string_view x) { return u.anahtar < x; });
}
}  // namespace

const Deger* Deger::bul(std::string_view anahtar) const {
  const auto* n = std::get_if<json::Nesne>(&v_);
  if (!n) return nullptr;
  auto it = uye_bul(*n, anahtar);
  if (it == n->end() || it->anahtar != anahtar) return nullptr;
  return &it->deger;
}

Deger* Deger::bul(std::string_view anahtar) {
  return const_cast<Deger*>(static_cast<const Deger*>(this)->bul(anahtar));
}

Deger& Deger::koy(std::string_view anahtar, Deger d) {
  // A value that is not an object is replaced by an empty one, losing its former content.
  if (tur() != Tur::Nesne) v_ = json::Nesne{};
  auto& n = std::get<json::Nesne>(v_);
  auto it = uye_bul(n, anahtar);
  if (it != n.end() && it->anahtar == anahtar) {
    auto m = n.begin() + (it - n.cbegin());
    m->deger = std::move(d);
    return m->deger;
  }
  // Inserting at the lower bound keeps the keys sorted. The returned reference lasts until the
  // next insertion into this object.
  auto m = n.insert(n.begin() + (it - n.cbegin()), NesneUyesi{std::string(anahtar), std::move(d)});
  return m->deger;
}

bool Deger::operator==(const Deger& o) const { return v_ == o.v_; }

Sonuc<Deger, OkumaHatasi> deger_ayrintili_oku(std::string_view metin) {
  MetinOkuyucu o(metin);
  Deger d;
  if (!o.deger(d) || !o.son()) return basarisiz(o.hata());
  return d;
}

}  // namespace json

// ---------------------------------------------------------------------------------------------

void json_dize_yaz(std::string& c, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  c += '"';
  std::size_t parca = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    // Only quotes, backslashes and bytes below 0x20 are escaped. Other bytes, UTF-8 included, are
    // copied unchanged in runs that start at parca; supplying valid UTF-8 is up to the caller, as
    // yol_listesi_json_yaz does.
    if (b >= 0x20 && b != '"' && b != '\\') continue;
    c.append(s.data() + parca, i - parca);
    parca = i + 1;
    switch (b) {
      case '"': c += "\\\""; break;
      case '\\': c += "\\\\"; break;
      case 0x08: c += "\\b"; break;
      case 0x0C: c += "\\f"; break;
      case 0x0A: c += "\\n"; break;
      case 0x0D: c += "\\r"; break;
      case 0x09: c += "\\t"; break;
      default:
        // Remaining control bytes take the long form: 0x1F yields the digits 1 and f after the
        // fixed 00.
        c += "\\u00";
        c += hex[b >> 4];
        c += hex[b & 0xF];
    }
  }
  c.append(s.data() + parca, s.size() - parca);
  c += '"';
}

void json_ondalik_yaz(std::string& c, double x) {
  // JSON has no form for infinity or NaN, so null is written and the value does not read back as a
  // number.
  if (!std::isfinite(x)) {
    c += "null";
    return;
  }
  if (x == 0) {
    c += std::signbit(x) ? "-0.0" : "0.0";
    return;
  }
  // En kısa geri okunur rakamlar, bilimsel biçimde: "-1.2345e+20".
  char b[64];
  auto r = std::to_chars(b, b + sizeof b, x, std::chars_format::scientific);
  std::string_view s(b, static_cast<std::size_t>(r.ptr - b));
  bool eksi = false;
  if (s.front() == '-') {
    eksi = true;
    s.remove_prefix(1);
  }
  std::size_t e = s.find('e');
  // Keeps the digits without the point: 1.2345e+03 gives 12345 and the exponent us = 3.
  std::string rakam;
  for (char ch : s.substr(0, e))
    if (ch != '.') rakam += ch;
  int us = 0;
  // from_chars refuses a leading plus, so it is stepped over; a minus is parsed as part of the
  // number.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), us);
  if (eksi) c += '-';
  const double m = std::fabs(x);
  // Within this range plain notation is used and a fraction is always written, so the value reads
  // back as a double. 1e15 is written out in full, while 1e16 stays in scientific form.
  if (m >= 1e-5 && m < 1e16) {
    if (us >= 0) {
      // tam is the count of digits before the point. For 1234.5 it is 4, giving 1234 and 5; for
      // 100 the digits are just 1, so two zeros and .0 are added.
      std::size_t tam = static_cast<std::size_t>(us) + 1;
      if (rakam.size() <= tam) {
        c += rakam;
        c.append(tam - rakam.size(), '0');
        c += ".0";
      } else {
        c.append(rakam, 0, tam);
        c += '.';
        c.append(rakam, tam, std::string::npos);
      }
    } else {
      c += "0.";
      // For 0.00123 the digits are 123 and us is -3, so two zeros go between the point and the
      // digits.
      c.append(static_cast<std::size_t>(-us - 1), '0');
      c += rakam;
    }
    return;
  }
  // Scientific form with neither a plus nor leading zeros in the exponent: 1.5e+20 becomes 1.5e20
  // and 1e-07 becomes 1e-7.
  c += rakam[0];
  if (rakam.size() > 1) {
    c += '.';
    c.append(rakam, 1, std::string::npos);
  }
  c += 'e';
  c += std::to_string(us);
}

std::string json_degeri_yaz(const json::Deger& d) {
  std::string s;
  json_degeri_yaz(s, d);
  return s;
}

void json_degeri_yaz(std::string& cikti, const json::Deger& d) {
  json::Yazici y(cikti, false);
  y.deger(d);
}

json::Okunan<json::Deger> json_deger_oku(std::string_view metin) { return json::oku<json::Deger>(metin); }

json::Okunan<MetinKumesi> metin_kumesi_oku(std::string_view metin) { return json::oku<MetinKumesi>(metin); }

json::Okunan<std::vector<std::string>> metin_listesi_oku(std::string_view metin) {
  return json::oku<std::vector<std::string>>(metin);
}

json::Okunan<MetinHaritasi> metin_haritasi_json_oku(std::string_view metin) {
  return json::oku<MetinHaritasi>(metin);
}

std::string json_kume_yaz(const MetinKumesi& kume) { return json::yaz(kume); }
std::string json_harita_yaz(const MetinHaritasi& harita) { return json::yaz(harita); }
std::string bilinenleri_json_yaz(const MetinHaritasi& harita) { return json::girintili_yaz(harita); }
std::string json_metin_listesi_yaz(const std::vector<std::string>& liste) { return json::yaz(liste); }

Sonuc<std::string> yol_listesi_json_yaz(const std::vector<std::filesystem::path>& yollar) {
  std::string s = "[";
  for (std::size_t i = 0; i < yollar.size(); ++i) {
    std::u8string u = yollar[i].u8string();
    std::string_view v(reinterpret_cast<const char*>(u.data()), u.size());
    // One path that is not valid UTF-8 fails the whole list, because a JSON text cannot carry its
    // bytes as they are. Linux itself does not require file names to be UTF-8.
    if (!utf8_gecerli_mi(v)) return basarisiz(Hata("path contains invalid UTF-8 characters"));
    if (i) s += ',';
    json_dize_yaz(s, v);
  }
  s += ']';
  return s;
}

namespace {
struct YolListesiTuru {
  static bool metinden(json::MetinOkuyucu& o, void* h) {
    auto& v = *static_cast<std::vector<std::filesystem::path>*>(h);
    if (!o.dizi_ac(json::beklenen::dizi)) return false;
    bool ilk = true, var = false;
    std::string s;
    for (;;) {
      if (!o.sonraki_eleman(ilk, var)) return false;
      if (!var) break;
      if (!o.metin(s, "path string")) return false;
      // Going through u8string tells path that the bytes are UTF-8 instead of leaving them to the
      // native narrow encoding.
      v.emplace_back(std::u8string(s.begin(), s.end()));
    }
    return o.dizi_bitir();
  }
  static bool agactan(json::AgacOkuyucu&, json::Deger&, void*) { return false; }
  static void yaz(json::Yazici&, const void*) {}
};
}  // namespace

json::Okunan<std::vector<std::filesystem::path>> pano_dosyalari_json_oku(std::string_view metin) {
  return json::oku<std::vector<std::filesystem::path>, YolListesiTuru>(metin);
}

bool utf8_gecerli_mi(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    // ASCII bytes are handled in place, saving a call. An empty text is valid, and a sequence cut
    // off at the end is not.
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = json::utf8_uzunlugu(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace kestrova
