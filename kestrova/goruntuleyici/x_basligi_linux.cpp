/*
 * Writes a window title into four X properties, two as repaired UTF-8 and two as ICCCM text. The
 * ICCCM conversion filters characters, decides over the whole string whether Latin-1 is enough,
 * and opens UTF-8 segments only when it is not. The type atom must follow that same decision,
 * because it tells readers how to decode the bytes.
 */
#include "kestrova/goruntuleyici/x_basligi_linux.hpp"

#include <X11/Xatom.h>

#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova {

namespace {

// ICCCM metninde izin verilen: sekme, satır sonu, yazdırılabilir ASCII, Latin-1'in sağ yarısı ve
// Latin-1 dışı her karakter (denetim karakterleri ve bozuk baytların yerini tutan U+FFFD değil).
bool yazilabilir(char32_t c) {
  return c == '\t' || c == '\n' || (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c != 0xFFFD);
}

void ozellik_yaz(Display* d, ::Window w, Atom ad, Atom tur, const std::string& bayt) {
  XChangeProperty(d, w, ad, tur, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(bayt.data()),
                  static_cast<int>(bayt.size()));
}

}  // namespace

IcccmMetni icccm_metni(std::string_view utf8) {
  std::u32string v = utf8_coz(utf8);
  std::erase_if(v, [](char32_t c) { return !yazilabilir(c); });
  IcccmMetni m;
  for (char32_t c : v) m.latin1 = m.latin1 && c <= 0xFF;
  bool utf8_parcasi = false;
  // For "aş" the output is 'a', ESC % G, the bytes C5 9F, ESC % @. Neighbouring wide characters
  // share one segment, and a segment still open at the end is closed after the loop.
  for (char32_t c : v) {
    const bool latin1 = c <= 0xFF;
    if (!m.latin1 && latin1 && utf8_parcasi) {
      m.bayt += "\x1b%@";
      utf8_parcasi = false;
    }
    if (latin1) {
      m.bayt += static_cast<char>(static_cast<unsigned char>(c));
      continue;
    }
    if (!utf8_parcasi) {
      m.bayt += "\x1b%G";
      utf8_parcasi = true;
    }
    m.bayt += utf8_yaz(std::u32string_view(&c, 1));
  }
  if (utf8_parcasi) m.bayt += "\x1b%@";
  return m;
}

void x_basligi_yaz(Display* d, ::Window w, std::string_view utf8) {
  const Atom utf8_turu = XInternAtom(d, "UTF8_STRING", False);
  const std::string metin = utf8_onar(utf8);
  ozellik_yaz(d, w, XInternAtom(d, "_NET_WM_NAME", False), utf8_turu, metin);
  ozellik_yaz(d, w, XInternAtom(d, "_NET_WM_ICON_NAME", False), utf8_turu, metin);
  const IcccmMetni m = icccm_metni(utf8);
  const Atom tur = m.latin1 ? XA_STRING : XInternAtom(d, "COMPOUND_TEXT", False);
  ozellik_yaz(d, w, XA_WM_NAME, tur, m.bayt);
  ozellik_yaz(d, w, XA_WM_ICON_NAME, tur, m.bayt);
}

}  // namespace kestrova
