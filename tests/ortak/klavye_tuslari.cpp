/*
 * Works out which characters and dead keys the writing keys of an X display yield, and presses
 * keys on such a display through XTest. Key names are resolved to keycodes in the display's own
 * XKB map, a level is chosen from the modifiers, and Xlib then names the symbol; the two public
 * listings are filters over this one walk. The resulting entries carry the keycode and the Shift
 * and AltGr flags that TusBasici::yaz() replays. A new layout has to be installed before the
 * listing connection first reads its keymap.
 */
#include "tests/ortak/klavye_tuslari.hpp"

#include "tests/ortak/x_makrolari_kur.hpp"
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include <xkbcommon/xkbcommon.h>

#include "tests/ortak/program_ortak.hpp"

namespace kestrova::test {

namespace {

// Ana bloğun yazı tuşları, klavyedeki sırasıyla.
std::vector<std::string> ana_blok() {
  std::vector<std::string> adlar = {"TLDE"};
  // XKB key names hold at most four characters, so numbers are padded to two digits: sira("AE",
  // 12) gives AE01 to AE09, then AE10 to AE12.
  const auto sira = [&](const char* on, int adet) {
    for (int i = 1; i <= adet; ++i) adlar.push_back(std::string(on) + (i < 10 ? "0" : "") + std::to_string(i));
  };
  sira("AE", 12);
  sira("AD", 12);
  sira("AC", 11);
  adlar.emplace_back("BKSL");
  adlar.emplace_back("LSGT");
  sira("AB", 10);
  adlar.emplace_back("SPCE");
  return adlar;
}

// Returns 0 for "not found", which no real key can have because X keycodes start at 8. The names
// must already be loaded into x.
unsigned ad_kodu_bul(XkbDescPtr x, std::string_view ad) {
  if (!x || !x->names || !x->names->keys) return 0;
  for (int kc = x->min_key_code; kc <= x->max_key_code; ++kc) {
    const char* n = x->names->keys[kc].name;
    // The name is a fixed four-byte field without a terminator when full, as with "TLDE", so the
    // length has to be bounded.
    if (std::string_view(n, strnlen(n, XkbKeyNameLength)) == ad) return static_cast<unsigned>(kc);
  }
  return 0;
}

// Sanal değiştiricinin gerçek değiştiricileri.
unsigned sanal_maske(Display* d, XkbDescPtr x, const char* ad) {
  // True means the atom is not created: None shows that no client has used this name, so no
  // virtual modifier can carry it.
  const Atom a = XInternAtom(d, ad, True);
  if (a == None || !x->names || !x->server) return 0;
  for (int i = 0; i < XkbNumVirtualMods; ++i)
    if (x->names->vmods[i] == a) return x->server->vmods[i];
  return 0;
}

// Değiştiricilerin birinci grupta seçtiği düzey; tuşun türü yoksa -1.
int duzey(XkbDescPtr x, unsigned kc, unsigned degistiriciler) {
  if (XkbKeyNumGroups(x, kc) == 0) return -1;
  XkbKeyTypePtr tur = XkbKeyKeyType(x, kc, 0);
  if (!tur) return -1;
  // Modifiers the key type ignores are dropped before comparing: with a type that uses only Shift,
  // Shift plus Lock is looked up as Shift.
  const unsigned m = degistiriciler & tur->mods.mask;
  for (int i = 0; i < tur->map_count; ++i)
    if (tur->map[i].active && tur->map[i].mods.mask == m) return tur->map[i].level;
  // In XKB a combination without a map entry selects the first level, so this is a valid result
  // and not an error.
  return 0;
}

// Xlib'in bu tuş ve durumla çözdüğü simge (uygulamaların gördüğü).
KeySym cozulen_simge(Display* d, unsigned kc, unsigned durum) {
  // This event is never sent; it only carries the keycode and state into XLookupString. The text
  // buffer is discarded, only the keysym is used.
  XKeyEvent e{};
  e.type = KeyPress;
  e.display = d;
  e.keycode = kc;
  e.state = durum;
  char tampon[16];
  KeySym s = NoSymbol;
  XLookupString(&e, tampon, sizeof tampon, &s, nullptr);
  return s;
}

bool yazilabilir(char32_t c) { return c >= 0x20 && !(c >= 0x7F && c <= 0x9F); }
bool olu(KeySym s) { return s >= XK_dead_grave && s <= 0xfe93; }

// Tuşların düzeyleri: yazılabilir ya da ölü olanlar.
std::vector<DuzeyliTus> duzeyler(Display* d, unsigned kilitler, bool olular) {
  std::vector<DuzeyliTus> sonuc;
  XkbDescPtr x = XkbGetMap(d, XkbAllClientInfoMask | XkbVirtualModsMask, XkbUseCoreKbd);
  if (!x) return sonuc;
  // XkbGetMap does not bring the names, and without them every ad_kodu_bul() call below would
  // return 0 and the list would stay empty.
  XkbGetNames(d, XkbKeyNamesMask | XkbVirtualModNamesMask, x);
  // Üçüncü düzey, klavyenin AltGr'si (sağ Alt) onu kaydırıyorsa (ABD düzeninde sağ Alt, Alt'tır).
  const unsigned sag_alt = ad_kodu_bul(x, "RALT");
  const bool altgr_var = sag_alt != 0 && XkbKeyNumGroups(x, sag_alt) > 0 &&
                         XkbKeySymEntry(x, sag_alt, 0, 0) == XK_ISO_Level3_Shift;
  const unsigned l3 = altgr_var ? sanal_maske(d, x, "LevelThree") : 0;
  // Pairs are {shift, altgr}, fewest modifiers first, so a level reachable in several ways is
  // recorded with the simplest one.
  static constexpr std::array<std::pair<bool, bool>, 4> yollar = {{{false, false}, {true, false}, {false, true}, {true, true}}};
  for (const auto& ad : ana_blok()) {
    const unsigned kc = ad_kodu_bul(x, ad);
    if (kc == 0) continue;
    XkbKeyTypePtr tur = XkbKeyNumGroups(x, kc) ? XkbKeyKeyType(x, kc, 0) : nullptr;
    if (!tur) continue;
    std::vector<int> gorulen;
    for (const auto& [shift, altgr] : yollar) {
      if (altgr && l3 == 0) continue;
      const unsigned durum = kilitler | (shift ? ShiftMask : 0u) | (altgr ? l3 : 0u);
      const int dz = duzey(x, kc, durum);
      if (dz < 0 || dz >= tur->num_levels || dz > 3) continue;
      // Aynı düzeye giden ikinci yol (ör. iki düzeyli tuşta AltGr) yeni bir karakter değildir.
      if (std::find(gorulen.begin(), gorulen.end(), dz) != gorulen.end()) continue;
      gorulen.push_back(dz);
      // Asking Xlib instead of reading the key's symbol table also includes what the locks in
      // durum do to letters.
      const KeySym s = cozulen_simge(d, kc, durum);
      const char32_t c = xkb_keysym_to_utf32(static_cast<std::uint32_t>(s));
      if (olular) {
        if (olu(s)) sonuc.push_back({kc, shift, altgr, static_cast<std::uint32_t>(s), 0});
      } else if (!olu(s) && yazilabilir(c)) {
        sonuc.push_back({kc, shift, altgr, static_cast<std::uint32_t>(s), c});
      }
    }
  }
  XkbFreeKeyboard(x, 0, True);
  return sonuc;
}

}  // namespace

bool duzen_kur(const std::string& gosterge, const std::vector<std::string>& setxkbmap) {
  std::vector<std::string> a = {"-display", gosterge};
  a.insert(a.end(), setxkbmap.begin(), setxkbmap.end());
  return program_calistir("setxkbmap", a).kod == 0;
}

std::vector<DuzeyliTus> duzey_tuslari(Display* d, unsigned kilitler) { return duzeyler(d, kilitler, false); }

std::vector<DuzeyliTus> olu_tuslar(Display* d) { return duzeyler(d, 0, true); }

// Entries from olu_tuslar() all have karakter 0, so a search by character is meaningful only on a
// duzey_tuslari() list.
std::optional<DuzeyliTus> karakter_tusu(const std::vector<DuzeyliTus>& tuslar, char32_t c) {
  for (const auto& t : tuslar)
    if (t.karakter == c) return t;
  return std::nullopt;
}

// A failed open leaves d_ null, so callers check hazir() before using the methods that talk to the
// server.
TusBasici::TusBasici(const std::string& gosterge, unsigned ara_ms)
    : d_(XOpenDisplay(gosterge.c_str())), ara_ms_(ara_ms) {}

TusBasici::~TusBasici() {
  if (d_) XCloseDisplay(d_);
}

unsigned TusBasici::ad_kodu(const char* ad) {
  XkbDescPtr x = XkbAllocKeyboard();
  if (!x) return 0;
  unsigned kc = 0;
  if (XkbGetNames(d_, XkbKeyNamesMask, x) == Success) kc = ad_kodu_bul(x, ad);
  XkbFreeKeyboard(x, 0, True);
  return kc;
}

// Only presses are recorded, modifiers included. The request may wait in Xlib's output buffer
// until a flush or a round trip such as esitle().
void TusBasici::bas(unsigned kod, bool basili) {
  XTestFakeKeyEvent(d_, kod, basili ? True : False, ara_ms_);
  if (basili) basilanlar_.push_back(kod);
}

void TusBasici::vur(unsigned kod) {
  bas(kod, true);
  bas(kod, false);
}

void TusBasici::yaz(const DuzeyliTus& t) {
  // Modifier codes are looked up once and kept for the object's life; 0 means not resolved yet, so
  // a failed lookup is retried.
  if (shift_ == 0) shift_ = ad_kodu("LFSH");
  if (altgr_ == 0) altgr_ = ad_kodu("RALT");
  // Modifiers enclose the key: with both flags set, AltGr, Shift and the key go down, then are
  // released in reverse, adding three codes to the record.
  if (t.altgr) bas(altgr_, true);
  if (t.shift) bas(shift_, true);
  vur(t.kod);
  if (t.shift) bas(shift_, false);
  if (t.altgr) bas(altgr_, false);
}

bool TusBasici::odakla(unsigned long pencere) {
  XSetInputFocus(d_, pencere, RevertToPointerRoot, CurrentTime);
  XSync(d_, False);
  Window odak = 0;
  int geri = 0;
  // XSetInputFocus reports no result, so the focus is read back and compared.
  XGetInputFocus(d_, &odak, &geri);
  return odak == pencere;
}

void TusBasici::esitle() { XSync(d_, False); }

}  // namespace kestrova::test

#include "tests/ortak/x_makrolari.hpp"
