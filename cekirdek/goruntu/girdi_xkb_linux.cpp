/*
 * Derives a layout code for the X server's keyboard and answers small questions about keys,
 * groups, levels and modifiers in an XKB map. The layout code is built from the server's symbols
 * name, or from a root window property when that name yields no layout; both are parsed into one
 * layout per group, and the current group picks the entry. The map helpers build on each other:
 * the effective group of a key is settled first, then its level, then the symbol at that level.
 * DuzenIzleyici keeps its own display connection, stores the last code and AltGr state, and reads
 * them again when keyboard notifications arrive.
 */
#include "cekirdek/goruntu/girdi_xkb_linux.hpp"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

#include <fmt/format.h>

#include "cekirdek/goruntu/girdi.hpp"
#include "cekirdek/goruntu/girdi_xkb_ic.hpp"
#include "cekirdek/goruntu/x11_ortak_linux.hpp"

namespace kestrova::xkb {

namespace {

// Simge bileşenlerinde düzen olmayan dosyalar (model tabanı, seçenekler).
bool duzen_disi_mi(std::string_view ad) {
  // Names are compared whole, so the caller must strip the path, variant and group suffix first:
  // "inet(evdev)" matches here only as "inet".
  static constexpr std::array<std::string_view, 24> t = {
      "pc",       "inet",     "group", "level2",  "level3",    "level5",    "ctrl",  "compose",
      "altwin",   "capslock", "terminate", "keypad", "kpdl",    "nbsp",      "shift", "eurosign",
      "rupeesign", "srvr_ctrl", "parens", "typo",  "trans",     "empty",     "olpc",  "latin"};
  return std::find(t.begin(), t.end(), ad) != t.end();
}

// Empty fields are kept so that positions stay meaningful: "us,,de" gives "us", "" and "de". Empty
// input gives one empty field, not an empty list. The pieces are views into `s`, which must
// outlive them.
std::vector<std::string_view> bol(std::string_view s, std::string_view ayiricilar) {
  std::vector<std::string_view> p;
  std::size_t bas = 0;
  for (;;) {
    const auto v = s.find_first_of(ayiricilar, bas);
    p.push_back(s.substr(bas, v == std::string_view::npos ? std::string_view::npos : v - bas));
    if (v == std::string_view::npos) return p;
    bas = v + 1;
  }
}

// Windows'ta karşılığı olan düzenler (çeşitsiz): o düzenin değeri.
const std::unordered_map<std::string_view, std::uint32_t>& windows_duzenleri() {
  // The keys are views of string literals, so they stay valid as long as the static map. A layout
  // absent from this table is not an error: duzen_kodu hashes its name instead.
  static const std::unordered_map<std::string_view, std::uint32_t> t = {
      {"us", 0x04090409}, {"gb", 0x08090809}, {"de", 0x04070407}, {"fr", 0x040C040C}, {"es", 0x040A040A},
      {"it", 0x04100410}, {"ru", 0x04190419}, {"nl", 0x04130413}, {"pl", 0x04150415}, {"pt", 0x08160816},
      {"br", 0x04160416}, {"se", 0x041D041D}, {"no", 0x04140414}, {"dk", 0x04060406}, {"fi", 0x040B040B},
      {"ch", 0x08070807}, {"at", 0x0C070C07}, {"be", 0x080C080C}, {"gr", 0x04080408}, {"ua", 0x04220422},
      {"az", 0x042C042C}, {"jp", 0x04110411}, {"ara", 0x04010401}, {"il", 0x040D040D}, {"cz", 0x04050405},
      {"sk", 0x041B041B}, {"hu", 0x040E040E}, {"ro", 0x04180418}, {"bg", 0x04020402}, {"hr", 0x041A041A},
      {"si", 0x04240424}, {"lt", 0x04270427}, {"lv", 0x04260426}, {"ee", 0x04250425}, {"is", 0x040F040F},
      {"latam", 0x080A080A}, {"ca", 0x0C0C0C0C}, {"kr", 0x04120412}, {"ir", 0x04290429}, {"by", 0x04230423},
      {"kz", 0x043F043F}, {"ge", 0x04370437}, {"am", 0x042B042B}, {"th", 0x041E041E}, {"vn", 0x042A042A},
  };
  return t;
}

// 32 bitlik FNV-1a.
std::uint32_t ad_ozeti(std::string_view s) {
  // The start value and the multiplier are fixed by FNV-1a, and changing either changes the code
  // of each hashed layout. Multiplication wraps at 32 bits by design. Bytes are taken as unsigned
  // char because a sign-extended byte above 0x7F would disturb the upper bits in the xor.
  std::uint32_t h = 2166136261u;
  for (unsigned char c : s) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

// One physical key position. `evdev` is the X keycode, which is 8 above the kernel's number:
// Escape is 9 here, not 1.
struct TusAdi {
  std::uint16_t tarama;
  bool genis;
  std::string_view ad;
  unsigned evdev;
};

// Windows tarama kodları (set 1; E0 öneki "geniş") ve tuşun XKB adı ile evdev tuş kodu. NumLock
// E0 45'tir; önsüz 45 Pause tuşudur (Windows'un tarama kodu sırası böyle).
constexpr TusAdi TUS_ADLARI[] = {
    {0x01, false, "ESC", 9},     {0x02, false, "AE01", 10},  {0x03, false, "AE02", 11},  {0x04, false, "AE03", 12},
    {0x05, false, "AE04", 13},   {0x06, false, "AE05", 14},  {0x07, false, "AE06", 15},  {0x08, false, "AE07", 16},
    {0x09, false, "AE08", 17},   {0x0A, false, "AE09", 18},  {0x0B, false, "AE10", 19},  {0x0C, false, "AE11", 20},
    {0x0D, false, "AE12", 21},   {0x0E, false, "BKSP", 22},  {0x0F, false, "TAB", 23},   {0x10, false, "AD01", 24},
    {0x11, false, "AD02", 25},   {0x12, false, "AD03", 26},  {0x13, false, "AD04", 27},  {0x14, false, "AD05", 28},
    {0x15, false, "AD06", 29},   {0x16, false, "AD07", 30},  {0x17, false, "AD08", 31},  {0x18, false, "AD09", 32},
    {0x19, false, "AD10", 33},   {0x1A, false, "AD11", 34},  {0x1B, false, "AD12", 35},  {0x1C, false, "RTRN", 36},
    {0x1D, false, "LCTL", 37},   {0x1E, false, "AC01", 38},  {0x1F, false, "AC02", 39},  {0x20, false, "AC03", 40},
    {0x21, false, "AC04", 41},   {0x22, false, "AC05", 42},  {0x23, false, "AC06", 43},  {0x24, false, "AC07", 44},
    {0x25, false, "AC08", 45},   {0x26, false, "AC09", 46},  {0x27, false, "AC10", 47},  {0x28, false, "AC11", 48},
    {0x29, false, "TLDE", 49},   {0x2A, false, "LFSH", 50},  {0x2B, false, "BKSL", 51},  {0x2C, false, "AB01", 52},
    {0x2D, false, "AB02", 53},   {0x2E, false, "AB03", 54},  {0x2F, false, "AB04", 55},  {0x30, false, "AB05", 56},
    {0x31, false, "AB06", 57},   {0x32, false, "AB07", 58},  {0x33, false, "AB08", 59},  {0x34, false, "AB09", 60},
    {0x35, false, "AB10", 61},   {0x36, false, "RTSH", 62},  {0x37, false, "KPMU", 63},  {0x38, false, "LALT", 64},
    {0x39, false, "SPCE", 65},   {0x3A, false, "CAPS", 66},  {0x3B, false, "FK01", 67},  {0x3C, false, "FK02", 68},
    {0x3D, false, "FK03", 69},   {0x3E, false, "FK04", 70},  {0x3F, false, "FK05", 71},  {0x40, false, "FK06", 72},
    {0x41, false, "FK07", 73},   {0x42, false, "FK08", 74},  {0x43, false, "FK09", 75},  {0x44, false, "FK10", 76},
    {0x45, false, "PAUS", 127},  {0x46, false, "SCLK", 78},  {0x47, false, "KP7", 79},   {0x48, false, "KP8", 80},
    {0x49, false, "KP9", 81},    {0x4A, false, "KPSU", 82},  {0x4B, false, "KP4", 83},   {0x4C, false, "KP5", 84},
    {0x4D, false, "KP6", 85},    {0x4E, false, "KPAD", 86},  {0x4F, false, "KP1", 87},   {0x50, false, "KP2", 88},
    {0x51, false, "KP3", 89},    {0x52, false, "KP0", 90},   {0x53, false, "KPDL", 91},  {0x54, false, "PRSC", 107},
    {0x56, false, "LSGT", 94},   {0x57, false, "FK11", 95},  {0x58, false, "FK12", 96},  {0x70, false, "HKTG", 101},
    {0x73, false, "AB11", 97},   {0x79, false, "HENK", 100}, {0x7B, false, "MUHE", 102}, {0x7D, false, "AE13", 132},
    {0x1C, true, "KPEN", 104},   {0x1D, true, "RCTL", 105},  {0x35, true, "KPDV", 106},  {0x37, true, "PRSC", 107},
    {0x38, true, "RALT", 108},   {0x45, true, "NMLK", 77},   {0x46, true, "PAUS", 127},  {0x47, true, "HOME", 110},
    {0x48, true, "UP", 111},     {0x49, true, "PGUP", 112},  {0x4B, true, "LEFT", 113},  {0x4D, true, "RGHT", 114},
    {0x4F, true, "END", 115},    {0x50, true, "DOWN", 116},  {0x51, true, "PGDN", 117},  {0x52, true, "INS", 118},
    {0x53, true, "DELE", 119},   {0x5B, true, "LWIN", 133},  {0x5C, true, "RWIN", 134},  {0x5D, true, "COMP", 135},
    {0x5E, true, "POWR", 124},   {0x5F, true, "I150", 150},  {0x20, true, "MUTE", 121},  {0x2E, true, "VOL-", 122},
    {0x30, true, "VOL+", 123},   {0x22, true, "I172", 172},  {0x24, true, "I174", 174},  {0x10, true, "I173", 173},
    {0x19, true, "I171", 171},
};

// Both fields must match, since the same code means different keys with and without the E0 prefix:
// 0x1C is RTRN, but KPEN when extended. Two codes may also lead to one key, as 0x54 and extended
// 0x37 both give PRSC.
const TusAdi* tus_adi_bul(std::uint16_t tarama, bool genis) {
  for (const auto& t : TUS_ADLARI)
    if (t.tarama == tarama && t.genis == genis) return &t;
  return nullptr;
}

// Kök pencerenin _XKB_RULES_NAMES özelliğinin alanları (kurallar, model, düzenler, çeşitler,
// seçenekler); yoksa boş.
std::vector<std::string> kural_adlari(Display* d) {
  std::vector<std::string> alanlar;
  // True asks for an existing atom only. If the name was never interned on this server, no window
  // can carry the property and there is nothing to read.
  const Atom ozellik = XInternAtom(d, "_XKB_RULES_NAMES", True);
  if (ozellik == None) return alanlar;
  Atom tur;
  int bicim;
  unsigned long adet = 0, kalan = 0;
  unsigned char* veri = nullptr;
  // The length is counted in 32-bit units, so at most 4096 bytes are read. A missing property
  // still returns Success, which is why `veri` is tested as well.
  if (XGetWindowProperty(d, DefaultRootWindow(d), ozellik, 0, 1024, False, XA_STRING, &tur, &bicim, &adet, &kalan,
                         &veri) != Success ||
      !veri) {
    return alanlar;
  }
  std::string alan;
  for (unsigned long i = 0; i < adet; ++i) {
    // Each zero byte closes a field, even an empty one. Dropping empty fields would shift the
    // layouts and variants away from indexes 2 and 3, where sunucu_duzen_kodu looks for them.
    if (veri[i] == 0) {
      alanlar.push_back(alan);
      alan.clear();
    } else {
      alan.push_back(static_cast<char>(veri[i]));
    }
  }
  // Keeps a last field that has no closing zero byte, for instance when the read stopped at the
  // length limit.
  if (!alan.empty()) alanlar.push_back(alan);
  XFree(veri);
  return alanlar;
}

// Kilitli grup, düzen sayısını aşabilir (grubu kilitliyken düzen değişti): sunucu o grubu düzenlerin
// üstünden sarar; adlar da öyle seçilir.
int sunucu_grubu(Display* d) {
  XkbStateRec durum;
  // `group` is the effective group, with base, latched and locked groups already combined. On
  // failure the first group is assumed.
  if (XkbGetState(d, XkbUseCoreKbd, &durum) != Success) return 0;
  return durum.group;
}

}  // namespace

// Splits a symbols name into one layout per group. "pc+us+tr(f):2+inet(evdev)" gives us for group
// 1 and tr with variant f for group 2, because pc and inet are not layouts. A group that is
// skipped over, as in a name holding only ":2", stays an empty optional, so callers must test the
// entry.
std::vector<std::optional<DuzenAdi>> simge_duzenleri(std::string_view simgeler) {
  std::vector<std::optional<DuzenAdi>> gruplar;
  for (std::string_view parca : bol(simgeler, "+|")) {
    // Drops any directory part, so "vendor/us" is treated as "us".
    if (const auto egik = parca.rfind('/'); egik != std::string_view::npos) parca.remove_prefix(egik + 1);
    std::size_t grup = 1;
    if (const auto iki = parca.find(':'); iki != std::string_view::npos) {
      const std::string_view sayi = parca.substr(iki + 1);
      // XKB has at most four groups, so a suffix other than a single digit from 1 to 4 discards
      // the whole component. Without a suffix the component belongs to group 1.
      if (sayi.size() != 1 || sayi[0] < '1' || sayi[0] > '4') continue;
      grup = static_cast<std::size_t>(sayi[0] - '0');
      parca = parca.substr(0, iki);
    }
    DuzenAdi d;
    if (const auto ac = parca.find('('); ac != std::string_view::npos) {
      // This test relies on the group suffix being cut off already: "tr(f):2" arrives here as
      // "tr(f)". The variant then has length 5 - 2 - 2 = 1, leaving "f".
      if (parca.back() != ')') continue;
      d.cesit = std::string(parca.substr(ac + 1, parca.size() - ac - 2));
      parca = parca.substr(0, ac);
    }
    if (parca.empty() || duzen_disi_mi(parca)) continue;
    d.duzen = std::string(parca);
    if (gruplar.size() < grup) gruplar.resize(grup);
    // The first layout named for a group wins; later components for the same group add symbols to
    // it and must not replace its name.
    if (!gruplar[grup - 1]) gruplar[grup - 1] = std::move(d);
  }
  return gruplar;
}

// Pairs layouts with variants by position: "us,tr" with ",f" gives plain us and tr with variant f.
// Missing variants become empty strings.
std::vector<DuzenAdi> kural_duzenleri(std::string_view duzenler, std::string_view cesitler) {
  std::vector<DuzenAdi> sonuc;
  // Needed because bol returns one empty field for empty input, which would otherwise become a
  // nameless layout.
  if (duzenler.empty()) return sonuc;
  const auto d = bol(duzenler, ",");
  const auto c = cesitler.empty() ? std::vector<std::string_view>{} : bol(cesitler, ",");
  for (std::size_t i = 0; i < d.size() && i < 4; ++i)
    sonuc.push_back(DuzenAdi{std::string(d[i]), i < c.size() ? std::string(c[i]) : std::string()});
  return sonuc;
}

// Variant "basic" counts as no variant. Turkish Q and F have fixed codes, a plain layout in the
// table takes its Windows value, and everything else is hashed by name. Another Turkish variant
// therefore falls through to the hash, as does "us(intl)", even though plain "us" is in the table.
std::string duzen_kodu(const DuzenAdi& d) {
  const std::string_view cesit = d.cesit == "basic" ? std::string_view() : std::string_view(d.cesit);
  if (d.duzen == "tr") {
    if (cesit.empty()) return "tr-q";
    if (cesit == "f") return "tr-f";
  }
  if (cesit.empty()) {
    const auto& t = windows_duzenleri();
    if (const auto k = t.find(d.duzen); k != t.end()) return klavye_duzeni_kodu(k->second);
  }
  const std::string ad = cesit.empty() ? d.duzen : fmt::format("{}({})", d.duzen, cesit);
  return fmt::format("{:08x}", ad_ozeti(ad));
}

std::string_view tarama_tus_adi(std::uint16_t tarama, bool genis) {
  const TusAdi* t = tus_adi_bul(tarama, genis);
  return t ? t->ad : std::string_view();
}

// Returns 0 for an unknown position; X keycodes start at 8, so 0 cannot be mistaken for a key.
unsigned tarama_evdev_kodu(std::uint16_t tarama, bool genis) {
  const TusAdi* t = tus_adi_bul(tarama, genis);
  return t ? t->evdev : 0;
}

// A result of 0 covers both NoSymbol and symbols without a character, such as arrow keys.
char32_t simge_karakteri(std::uint32_t simge) {
  if (simge == NoSymbol) return 0;
  return static_cast<char32_t>(xkb_keysym_to_utf32(simge));
}

std::uint32_t karakter_simgesi(char32_t c) { return xkb_utf32_to_keysym(static_cast<std::uint32_t>(c)); }

bool olu_simge_mi(std::uint32_t simge) { return simge >= XK_dead_grave && simge <= 0xfe93; }

// The range test comes first because the XKB macros index the map arrays without checking. For a
// key with 2 groups, group 2 becomes 1 when clamped and 0 when wrapped.
int etkin_grup(XkbDescPtr x, int kc, int grup) {
  if (!x || !x->map || kc < x->min_key_code || kc > x->max_key_code) return -1;
  const int n = XkbKeyNumGroups(x, kc);
  if (n == 0) return -1;
  if (grup < n) return grup;
  const unsigned bilgi = XkbKeyGroupInfo(x, kc);
  switch (XkbOutOfRangeGroupAction(bilgi)) {
    case XkbRedirectIntoRange: {
      const int g = XkbOutOfRangeGroupNumber(bilgi);
      // The redirect target may itself exceed this key's group count, in which case the first
      // group is used.
      return g < n ? g : 0;
    }
    case XkbClampIntoRange: return n - 1;
    default: return grup % n;
  }
}

KeySym duzey_simgesi(XkbDescPtr x, int kc, int grup, int duzey) {
  const int g = etkin_grup(x, kc, grup);
  if (g < 0) return NoSymbol;
  XkbKeyTypePtr tur = XkbKeyKeyType(x, kc, g);
  // Symbols of all groups lie in one flat array per key, so a level beyond the type's count could
  // read another group's symbol or run past the key's entries.
  if (!tur || duzey < 0 || duzey >= tur->num_levels) return NoSymbol;
  return XkbKeySymEntry(x, kc, duzey, g);
}

int secilen_duzey(XkbDescPtr x, int kc, int grup, unsigned degistiriciler, unsigned* tuketilen) {
  const int g = etkin_grup(x, kc, grup);
  if (g < 0) return -1;
  XkbKeyTypePtr tur = XkbKeyKeyType(x, kc, g);
  if (!tur) return -1;
  // Modifiers the type does not know are ignored. If the type uses Shift alone, Shift with Caps
  // Lock held is reduced to Shift and still finds the Shift level.
  const unsigned m = degistiriciler & tur->mods.mask;
  if (tuketilen) *tuketilen = tur->mods.mask;
  for (int i = 0; i < tur->map_count; ++i) {
    const auto& e = tur->map[i];
    // The remaining modifiers must equal the entry exactly; a partial match does not count.
    // Inactive entries depend on virtual modifiers that are currently unbound.
    if (!e.active || e.mods.mask != m) continue;
    // Preserved modifiers take part in choosing the level but remain visible to the application,
    // so they are not reported as consumed.
    if (tuketilen && tur->preserve) *tuketilen &= ~tur->preserve[i].mask;
    return e.level;
  }
  // XKB gives the first level to combinations without an entry, so this is a normal result, unlike
  // -1.
  return 0;
}

KeySym cozulen_simge(XkbDescPtr x, int kc, int grup, unsigned degistiriciler) {
  unsigned tuketilen = 0;
  const int duzey = secilen_duzey(x, kc, grup, degistiriciler, &tuketilen);
  if (duzey < 0) return NoSymbol;
  KeySym s = duzey_simgesi(x, kc, grup, duzey);
  // If the type consumes Lock, the level already reflects Caps Lock and a second conversion would
  // be wrong. Otherwise "é" becomes "É", while a symbol without case, such as "1", comes back
  // unchanged.
  if (s != NoSymbol && (degistiriciler & ~tuketilen & LockMask)) {
    KeySym kucuk = NoSymbol, buyuk = NoSymbol;
    XConvertCase(s, &kucuk, &buyuk);
    s = buyuk;
  }
  return s;
}

int ad_kodu(XkbDescPtr x, std::string_view ad) {
  if (!x || !x->names || !x->names->keys || ad.size() > XkbKeyNameLength) return 0;
  for (int kc = x->min_key_code; kc <= x->max_key_code; ++kc) {
    const char* n = x->names->keys[kc].name;
    // A four-letter name such as "AC01" fills the field and has no closing zero, so the length
    // must be bounded. If several keycodes share the name, the lowest is returned.
    if (std::string_view(n, strnlen(n, XkbKeyNameLength)) == ad) return kc;
  }
  return 0;
}

// Needs a description with both names and server parts loaded. The two `vmods` arrays share their
// index: one holds the name atoms, the other the real modifier masks.
unsigned sanal_degistirici(Display* d, XkbDescPtr x, const char* ad) {
  if (!x || !x->names || !x->server) return 0;
  const Atom a = XInternAtom(d, ad, True);
  if (a == None) return 0;
  for (int i = 0; i < XkbNumVirtualMods; ++i)
    if (x->names->vmods[i] == a) return x->server->vmods[i];
  return 0;
}

std::string sunucu_duzen_kodu(Display* d) {
  const int grup = sunucu_grubu(d);
  std::optional<DuzenAdi> duzen;
  if (XkbDescPtr x = XkbAllocKeyboard()) {
    if (XkbGetNames(d, XkbSymbolsNameMask, x) == Success && x->names && x->names->symbols != None) {
      if (char* ad = XGetAtomName(d, x->names->symbols)) {
        const auto gruplar = simge_duzenleri(ad);
        // The group wraps over the number of layouts: group 3 with 2 layouts selects index 1. The
        // chosen entry may be empty, and then the property below is tried. The names are copied
        // into strings, so `ad` can be freed afterwards.
        if (!gruplar.empty()) duzen = gruplar[static_cast<std::size_t>(grup) % gruplar.size()];
        XFree(ad);
      }
    }
    XkbFreeKeyboard(x, 0, True);
  }
  if (!duzen) {
    const auto alanlar = kural_adlari(d);
    // Field 2 holds the layouts and is required; field 3 holds the variants and may be absent.
    if (alanlar.size() >= 3) {
      const auto gruplar = kural_duzenleri(alanlar[2], alanlar.size() > 3 ? alanlar[3] : "");
      if (!gruplar.empty()) duzen = gruplar[static_cast<std::size_t>(grup) % gruplar.size()];
    }
  }
  // Adı okunamayan düzen: adsız düzenlerin hepsi aynı koddadır (yine de bir düzen numarası biçiminde).
  if (!duzen) return klavye_duzeni_kodu(std::uint32_t{0});
  return duzen_kodu(*duzen);
}

// Looks at the unshifted symbol of the right Alt key in the current group, so the answer can
// change when the group does. Failure to read the map counts as no AltGr.
bool sag_alt_altgr_mi(Display* d) {
  XkbDescPtr x = XkbGetMap(d, XkbAllClientInfoMask, XkbUseCoreKbd);
  if (!x) return false;
  int kc = 0;
  if (XkbGetNames(d, XkbKeyNamesMask, x) == Success) kc = ad_kodu(x, "RALT");
  // If the server gives no key names, or none is RALT, the table's keycode 108 is used.
  if (kc == 0) kc = static_cast<int>(tarama_evdev_kodu(0x38, true));
  const KeySym s = duzey_simgesi(x, kc, sunucu_grubu(d), 0);
  XkbFreeKeyboard(x, 0, True);
  return s == XK_ISO_Level3_Shift || s == XK_Mode_switch;
}

// If the display cannot be opened, `d_` stays null and nothing is read; degisti then reports no
// change.
DuzenIzleyici::DuzenIzleyici(const char* ekran) {
  x11::hata_isleyicisini_kur();
  d_ = XOpenDisplay(ekran);
  if (!d_) return;
  int kod = 0, hata = 0, ana = XkbMajorVersion, alt = XkbMinorVersion;
  if (XkbQueryExtension(d_, &kod, &olay_tabani_, &hata, &ana, &alt)) {
    const unsigned olaylar = XkbNewKeyboardNotifyMask | XkbMapNotifyMask | XkbNamesNotifyMask | XkbStateNotifyMask;
    XkbSelectEvents(d_, XkbUseCoreKbd, olaylar, olaylar);
    // Durumdan yalnız grup: her tuşta bildirim gelmesin.
    XkbSelectEventDetails(d_, XkbUseCoreKbd, XkbStateNotify, XkbAllStateComponentsMask, XkbGroupStateMask);
  } else {
    // Without XKB no event type may be compared with the base, so -1 leaves MappingNotify as the
    // only trigger.
    olay_tabani_ = -1;
  }
  // Read after the events are selected: a change that happens in between is then still queued and
  // picked up by degisti, not lost.
  oku();
}

DuzenIzleyici::~DuzenIzleyici() {
  if (d_) XCloseDisplay(d_);
}

// Requires an open display. It makes several round trips to the server, so it runs at construction
// and after a notification, not on every poll.
void DuzenIzleyici::oku() {
  kod_ = sunucu_duzen_kodu(d_);
  altgr_ = sag_alt_altgr_mi(d_);
}

// Meant for polling: the XPending test keeps XNextEvent from blocking. All waiting events are
// drained first, so a burst from one layout change costs a single read.
bool DuzenIzleyici::degisti() {
  if (!d_) return false;
  bool yeniden = false;
  while (XPending(d_) > 0) {
    XEvent o;
    XNextEvent(d_, &o);
    if (o.type == MappingNotify) {
      // Xlib caches the keyboard mapping per connection; this call brings that cache up to date.
      XRefreshKeyboardMapping(&o.xmapping);
      yeniden = true;
    } else if (olay_tabani_ >= 0 && o.type == olay_tabani_) {
      yeniden = true;
    }
  }
  if (!yeniden) return false;
  const std::string eski_kod = kod_;
  const bool eski_altgr = altgr_;
  oku();
  // A notification alone is not a change. Remapping a key that affects neither the code nor right
  // Alt gives false, while switching from us to Turkish Q gives true.
  return kod_ != eski_kod || altgr_ != eski_altgr;
}

}  // namespace kestrova::xkb
