// X11 girdi yürütücüsü: kayıtlar XTest ile uygulanır; klavye düzeni XKB'den okunur.
//
// Tuş kodları evdev düzenindedir (X tuş kodu = Linux tuş kodu + 8; Linux tuş kodu genişletilmemiş
// tarama kodlarının çoğuyla aynıdır, genişletilmişler tablodadır). Düzende bulunmayan karakterler
// boş bir tuş koduna geçici olarak o karakter atanarak yazılır.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>

#include "cekirdek/goruntu/girdi.hpp"
#include "cekirdek/goruntu/x11_ortak_linux.hpp"

namespace kestrova {

namespace {

// Windows tarama kodundan (ve genişletilmiş bayrağından) X tuş koduna; 0: karşılığı yok.
unsigned tarama_x_kodu(std::uint16_t tarama, bool genis) {
  if (!genis) {
    if (tarama >= 0x01 && tarama <= 0x58 && tarama != 0x54 && tarama != 0x55) return tarama + 8u;
    switch (tarama) {
      case 0x54: return 99 + 8;   // SysRq
      case 0x56: return 86 + 8;   // 102. tuş (< >)
      case 0x70: return 93 + 8;   // Katakana/Hiragana
      case 0x73: return 89 + 8;   // RO
      case 0x79: return 92 + 8;   // Henkan
      case 0x7B: return 94 + 8;   // Muhenkan
      case 0x7D: return 124 + 8;  // Yen
      default: return 0;
    }
  }
  switch (tarama) {
    case 0x1C: return 96 + 8;   // tuş takımı Enter
    case 0x1D: return 97 + 8;   // sağ Ctrl
    case 0x35: return 98 + 8;   // tuş takımı /
    case 0x37: return 99 + 8;   // Print Screen
    case 0x38: return 100 + 8;  // sağ Alt (AltGr)
    case 0x45: return 119 + 8;  // Pause
    case 0x46: return 119 + 8;  // Ctrl+Break
    case 0x47: return 102 + 8;  // Home
    case 0x48: return 103 + 8;  // yukarı
    case 0x49: return 104 + 8;  // Page Up
    case 0x4B: return 105 + 8;  // sol
    case 0x4D: return 106 + 8;  // sağ
    case 0x4F: return 107 + 8;  // End
    case 0x50: return 108 + 8;  // aşağı
    case 0x51: return 109 + 8;  // Page Down
    case 0x52: return 110 + 8;  // Insert
    case 0x53: return 111 + 8;  // Delete
    case 0x5B: return 125 + 8;  // sol Windows
    case 0x5C: return 126 + 8;  // sağ Windows
    case 0x5D: return 127 + 8;  // menü
    case 0x5E: return 116 + 8;  // güç
    case 0x5F: return 142 + 8;  // uyku
    case 0x20: return 113 + 8;  // sessiz
    case 0x2E: return 114 + 8;  // ses azalt
    case 0x30: return 115 + 8;  // ses artır
    case 0x22: return 164 + 8;  // oynat/duraklat
    case 0x24: return 166 + 8;  // dur
    case 0x10: return 165 + 8;  // önceki parça
    case 0x19: return 163 + 8;  // sonraki parça
    default: return 0;
  }
}

// Windows'un değiştirici tarama kodları: bunlarla gelen sanal tuş kaydı değiştiricidir.
constexpr std::uint16_t kShiftTarama = 0x2A, kCtrlTarama = 0x1D, kAltTarama = 0x38;

// Eski (Unicode olmayan) tuş simgelerinden birkaçının karakteri; gerisi Latin-1 ya da
// 0x01000000 + kod noktası biçimindedir.
const std::unordered_map<KeySym, char32_t>& eski_simgeler() {
  static const std::unordered_map<KeySym, char32_t> t = {
      {0x2bb, 0x11F}, {0x2ab, 0x11E}, {0x1ba, 0x15F}, {0x1aa, 0x15E}, {0x2b9, 0x131},
      {0x2a9, 0x130}, {0x20ac, 0x20AC}, {0x1b1, 0x105}, {0x1a1, 0x104}, {0x1e6, 0x107},
      {0x1c6, 0x106}, {0x1ea, 0x119}, {0x1ca, 0x118}, {0x1b3, 0x142}, {0x1a3, 0x141},
      {0x1f1, 0x144}, {0x1d1, 0x143}, {0x1b6, 0x15B}, {0x1a6, 0x15A}, {0x1bc, 0x17A},
      {0x1ac, 0x179}, {0x1bf, 0x17C}, {0x1af, 0x17B}, {0x1b9, 0x161}, {0x1a9, 0x160},
      {0x1be, 0x17E}, {0x1ae, 0x17D}, {0x1e8, 0x10D}, {0x1c8, 0x10C}, {0x1ec, 0x11B},
      {0x1cc, 0x11A}, {0x1f8, 0x159}, {0x1d8, 0x158}, {0x1f9, 0x16F}, {0x1d9, 0x16E},
      {0x1f0, 0x111}, {0x1d0, 0x110}, {0x1f5, 0x151}, {0x1d5, 0x150}, {0x1fb, 0x171},
      {0x1db, 0x170}, {0xff0d, U'\r'}, {0xff09, U'\t'}, {0xff08, 0x08},
  };
  return t;
}

char32_t simge_karakteri(KeySym s) {
  if ((s >= 0x20 && s <= 0x7E) || (s >= 0xA0 && s <= 0xFF)) return static_cast<char32_t>(s);
  if ((s & 0xFF000000) == 0x01000000) return static_cast<char32_t>(s & 0x00FFFFFF);
  const auto& t = eski_simgeler();
  const auto k = t.find(s);
  return k == t.end() ? 0 : k->second;
}

KeySym karakter_simgesi(char32_t c) {
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return c;
  return 0x01000000 | c;
}

// Düzenin adından Windows düzen değerine (bilinenler; öbürleri 0).
std::uint32_t duzen_adi_degeri(const std::string& duzen, const std::string& cesit) {
  if (duzen == "tr") return cesit == "f" ? 0x0001041Fu : 0x041F041Fu;
  static const std::unordered_map<std::string, std::uint32_t> t = {
      {"us", 0x04090409}, {"gb", 0x08090809}, {"de", 0x04070407}, {"fr", 0x040C040C},
      {"es", 0x040A040A}, {"it", 0x04100410}, {"ru", 0x04190419}, {"nl", 0x04130413},
      {"pl", 0x04150415}, {"pt", 0x08160816}, {"br", 0x04160416}, {"se", 0x041D041D},
      {"no", 0x04140414}, {"dk", 0x04060406}, {"fi", 0x040B040B}, {"ch", 0x08070807},
      {"at", 0x0C070C07}, {"be", 0x080C080C}, {"gr", 0x04080408}, {"ua", 0x04220422},
      {"az", 0x042C042C}, {"jp", 0x04110411}, {"ara", 0x04010401}, {"il", 0x040D040D},
  };
  const auto k = t.find(duzen);
  return k == t.end() ? 0 : k->second;
}

std::vector<std::string> virgulle_bol(const std::string& s) {
  std::vector<std::string> p;
  std::size_t bas = 0;
  for (;;) {
    const auto v = s.find(',', bas);
    p.push_back(s.substr(bas, v == std::string::npos ? std::string::npos : v - bas));
    if (v == std::string::npos) return p;
    bas = v + 1;
  }
}

// Klavye düzeni ve durumu: XKB haritası ve durumu bir kez okunur, sonra XKB'nin bildirimleriyle
// güncel tutulur (oturum sürerken düzen değişebilir: setxkbmap, masaüstünün düzen seçicisi, grup
// değiştiren kısayol). Her sorudan önce sunucuyla eşitlenip bekleyen bildirimler işlenir; böylece
// soru, ondan önce yapılmış her değişikliği görür. Düzende olmayan karakterler için geçici tuş
// kodlarını da bu nesne tutar: harita değişince hangilerinin hâlâ boş (ya da bizim) olduğu
// yeniden bulunur.
class XkbDuzeni final : public KlavyeDuzeni {
 public:
  explicit XkbDuzeni(Display* d) : d_(d) {
    int kod = 0, hata = 0, ana = XkbMajorVersion, alt = XkbMinorVersion;
    if (XkbQueryExtension(d_, &kod, &olay_tabani_, &hata, &ana, &alt)) {
      const unsigned olaylar = XkbNewKeyboardNotifyMask | XkbMapNotifyMask | XkbStateNotifyMask;
      XkbSelectEvents(d_, XkbUseCoreKbd, olaylar, olaylar);
      // Durumdan yalnız grup ve kilitli değiştiriciler: her tuş basışında bildirim gelmesin.
      const unsigned durum = XkbGroupStateMask | XkbModifierLockMask;
      XkbSelectEventDetails(d_, XkbUseCoreKbd, XkbStateNotify, XkbAllStateComponentsMask, durum);
    } else {
      olay_tabani_ = -1;
    }
    haritayi_yukle();
    // Bildirilen düzen: şimdiki harita ve grup (ayrı bir kopya; canlı harita değiştikçe yenilenir).
    bildirilen_ = XkbGetMap(d_, XkbAllClientInfoMask, XkbUseCoreKbd);
    bildirilen_grup_ = grup_;
  }
  ~XkbDuzeni() override {
    if (xkb_) XkbFreeKeyboard(xkb_, 0, True);
    if (bildirilen_) XkbFreeKeyboard(bildirilen_, 0, True);
  }
  XkbDuzeni(const XkbDuzeni&) = delete;
  XkbDuzeni& operator=(const XkbDuzeni&) = delete;

  // Bekleyen bildirimleri işler; `esitle` ise önce sunucuyla eşitlenir (o ana dek yapılmış
  // değişikliklerin bildirimleri gelsin).
  void guncelle(bool esitle) {
    if (esitle) XSync(d_, False);
    bool yeniden = false;
    while (XPending(d_) > 0) {
      XEvent o;
      XNextEvent(d_, &o);
      if (o.type == MappingNotify) {
        XRefreshKeyboardMapping(&o.xmapping);
        continue;
      }
      if (olay_tabani_ < 0 || o.type != olay_tabani_) continue;
      auto* x = reinterpret_cast<XkbEvent*>(&o);
      switch (x->any.xkb_type) {
        case XkbNewKeyboardNotify:
          yeniden = true;
          break;
        case XkbMapNotify:
          XkbRefreshKeyboardMapping(&x->map);
          if (!yalniz_gecici_tuslar(x->map)) yeniden = true;
          break;
        case XkbStateNotify:
          grup_ = x->state.group;
          kilitli_ = x->state.locked_mods;
          break;
        default:
          break;
      }
    }
    if (yeniden) haritayi_yukle();
  }

  // Düzende olmayan bir karakteri geçici olarak bir boş tuş koduna atar; boş tuş yoksa 0.
  // Boş tuşlar sırayla kullanılır: bir önceki karakterin ataması, istemciler onu okuyana kadar
  // yerinde kalsın diye hemen geri alınmaz.
  KeyCode gecici_ata(KeySym s) {
    if (bos_.empty()) return 0;
    const KeyCode kc = bos_[sonraki_++ % bos_.size()];
    // İki grupta da aynı simge: etkin grup hangisi olursa olsun (ikinci düzen seçiliyken de) yazar.
    KeySym simgeler[4] = {s, s, s, s};
    XChangeKeyboardMapping(d_, kc, 4, simgeler, 1);
    atanan_[kc] = s;
    return kc;
  }

  // Hâlâ bizim atamamızı taşıyan geçici tuşları boşaltır.
  void gecicileri_bosalt() {
    guncelle(true);
    for (const auto& [kc, s] : atanan_) {
      KeySym bos[4] = {NoSymbol, NoSymbol, NoSymbol, NoSymbol};
      XChangeKeyboardMapping(d_, kc, 4, bos, 1);
    }
    atanan_.clear();
    XSync(d_, False);
  }

  std::optional<TusVurusu> tus_bul(char16_t birim) override {
    if (birim == 0 || (birim >= 0xD800 && birim <= 0xDFFF)) return std::nullopt;
    guncelle(true);
    if (!xkb_) return std::nullopt;
    const int grup = grup_;
    // AltGr yalnız sağ Alt tuşu üçüncü düzey kaydırması olduğunda kullanılabilir.
    const bool altgr = altgr_var(xkb_, grup);
    for (int duzey = 0; duzey < 4; ++duzey) {
      if (duzey >= 2 && !altgr) break;
      for (int kc = xkb_->min_key_code; kc <= xkb_->max_key_code; ++kc) {
        // Geçici atanan tuşlar düzenin parçası değildir (ataması her an değişebilir).
        if (atanan_.count(static_cast<KeyCode>(kc))) continue;
        if (!duzey_kullanilir(xkb_, kc, grup, duzey)) continue;
        const KeySym s = simge(kc, grup, duzey);
        if (s == NoSymbol || simge_karakteri(s) != birim) continue;
        std::uint8_t deg = 0;
        if (duzey & 1) deg |= DEGISTIRICI_SHIFT;
        if (duzey & 2) deg |= DEGISTIRICI_CTRL | DEGISTIRICI_ALT;
        return TusVurusu{static_cast<std::uint8_t>(kc), deg};
      }
    }
    return std::nullopt;
  }

  // X düzeninde sanal tuş X tuş kodunun kendisidir; değiştiriciler Windows tarama kodlarıyla
  // işaretlenir ki yürütücü onları tuş kodlarından ayırsın.
  std::uint16_t tarama_kodu(std::uint8_t vk) override {
    switch (vk) {
      case VK_SOL_SHIFT: return kShiftTarama;
      case VK_SOL_CTRL: return kCtrlTarama;
      case VK_SAG_ALT: return kAltTarama;
      default: return vk;
    }
  }

  bool olu_tus_mu(std::uint8_t vk, std::uint8_t deg) override {
    guncelle(true);
    int duzey = (deg & DEGISTIRICI_SHIFT) ? 1 : 0;
    if ((deg & DEGISTIRICI_CTRL) && (deg & DEGISTIRICI_ALT)) duzey += 2;
    const KeySym s = simge(vk, grup_, duzey);
    return s >= XK_dead_grave && s <= 0xfe93;  // ölü tuş simgeleri
  }

  bool caps_lock_acik() override {
    guncelle(true);
    return (kilitli_ & LockMask) != 0;
  }

  std::uint32_t duzen_degeri() override {
    guncelle(true);
    const int grup = grup_;
    const Atom ozellik = XInternAtom(d_, "_XKB_RULES_NAMES", True);
    if (ozellik == None) return 0;
    Atom tur;
    int bicim;
    unsigned long adet = 0, kalan = 0;
    unsigned char* veri = nullptr;
    if (XGetWindowProperty(d_, DefaultRootWindow(d_), ozellik, 0, 1024, False, XA_STRING, &tur,
                           &bicim, &adet, &kalan, &veri) != Success || !veri) {
      return 0;
    }
    // Sıfırla ayrılmış beş metin: kurallar, model, düzenler, çeşitler, seçenekler.
    std::vector<std::string> alanlar;
    std::string alan;
    for (unsigned long i = 0; i < adet; ++i) {
      if (veri[i] == 0) {
        alanlar.push_back(alan);
        alan.clear();
      } else {
        alan.push_back(static_cast<char>(veri[i]));
      }
    }
    if (!alan.empty()) alanlar.push_back(alan);
    XFree(veri);
    if (alanlar.size() < 3) return 0;
    const auto duzenler = virgulle_bol(alanlar[2]);
    const auto cesitler = alanlar.size() > 3 ? virgulle_bol(alanlar[3]) : std::vector<std::string>{};
    const auto g = static_cast<std::size_t>(grup);
    if (g >= duzenler.size()) return 0;
    return duzen_adi_degeri(duzenler[g], g < cesitler.size() ? cesitler[g] : "");
  }

  std::optional<char32_t> bildirilen_karakter(std::uint16_t tarama, bool genis, bool shift, bool altgr) override {
    const auto kc = static_cast<int>(tarama_x_kodu(tarama, genis));
    if (kc == 0 || !bildirilen_) return std::nullopt;
    guncelle(true);
    const bool caps = (kilitli_ & LockMask) != 0;
    const KeySym s = konum_simgesi(bildirilen_, kc, bildirilen_grup_, shift, altgr, caps);
    const char32_t c = simge_karakteri(s);
    // Denetim karakterleri (Enter, Tab, geri silme) ve karakter yazmayan tuşlar konumuyla gider.
    if (c < 0x20 || c == 0x7F) return std::nullopt;
    if (konum_simgesi(xkb_, kc, grup_, shift, altgr, caps) == s) return std::nullopt;
    return c;
  }

  std::optional<std::uint8_t> bildirilen_tus(std::uint16_t tarama, bool genis) override {
    const auto kc = static_cast<int>(tarama_x_kodu(tarama, genis));
    if (kc == 0 || !bildirilen_) return std::nullopt;
    guncelle(true);
    const KeySym s = simge(bildirilen_, kc, bildirilen_grup_, 0);
    const char32_t c = simge_karakteri(s);
    if (c < 0x20 || c == 0x7F || !xkb_) return std::nullopt;
    if (simge(kc, grup_, 0) == s) return std::nullopt;
    for (int k = xkb_->min_key_code; k <= std::min<int>(xkb_->max_key_code, 255); ++k) {
      if (atanan_.count(static_cast<KeyCode>(k))) continue;
      if (simge(k, grup_, 0) == s) return static_cast<std::uint8_t>(k);
    }
    return std::nullopt;
  }

 private:
  // Haritayı ve durumu sunucudan yeniden okur, geçici tuşları yeniden bulur.
  void haritayi_yukle() {
    if (xkb_) XkbFreeKeyboard(xkb_, 0, True);
    xkb_ = XkbGetMap(d_, XkbAllClientInfoMask, XkbUseCoreKbd);
    XkbStateRec durum;
    if (XkbGetState(d_, XkbUseCoreKbd, &durum) == Success) {
      grup_ = durum.group;
      kilitli_ = durum.locked_mods;
    }
    bos_tuslari_bul();
  }

  // Boş tuş kodları (en çok 8): hiç simgesi olmayanlar ya da hâlâ bizim atamamızı taşıyanlar.
  // Yeni düzenin kullandığı eski geçici tuşlar artık bizim değildir.
  void bos_tuslari_bul() {
    bos_.clear();
    if (!xkb_) {
      atanan_.clear();
      return;
    }
    std::unordered_map<KeyCode, KeySym> hala_bizim;
    // Yüksekten aşağı: boş kodlar genelde sondadır ve gerçek tuşlarla çakışmaz.
    for (int kc = xkb_->max_key_code; kc >= xkb_->min_key_code && bos_.size() < 8; --kc) {
      const auto k = static_cast<KeyCode>(kc);
      const KeySym* simgeler = XkbKeySymsPtr(xkb_, kc);
      bool bos = true;
      for (int j = 0; j < XkbKeyNumSyms(xkb_, kc) && bos; ++j) bos = simgeler[j] == NoSymbol;
      const auto a = atanan_.find(k);
      const bool bizim = a != atanan_.end() && simge(kc, 0, 0) == a->second;
      if (!bos && !bizim) continue;
      bos_.push_back(k);
      // Kendi atamamızın yankısı haritaya işlenmemiş olabilir: boş görünen eski geçici tuş da
      // bizimdir.
      if (a != atanan_.end()) hala_bizim.emplace(k, a->second);
    }
    atanan_ = std::move(hala_bizim);
  }

  // Haritanın bildirilen değişikliği yalnız geçici tuşlarımıza mı (kendi atamamızın yankısı).
  bool yalniz_gecici_tuslar(const XkbMapNotifyEvent& e) const {
    if (e.changed & (XkbKeyTypesMask | XkbVirtualModsMask)) return false;
    const auto bizim = [&](int ilk, int adet) {
      for (int i = 0; i < adet; ++i) {
        const auto kc = static_cast<KeyCode>(ilk + i);
        if (std::find(bos_.begin(), bos_.end(), kc) == bos_.end()) return false;
      }
      return true;
    };
    return bizim(e.first_key_sym, e.num_key_syms) && bizim(e.first_key_act, e.num_key_acts) &&
           bizim(e.first_key_behavior, e.num_key_behaviors) && bizim(e.first_key_explicit, e.num_key_explicit) &&
           bizim(e.first_modmap_key, e.num_modmap_keys) && bizim(e.first_vmodmap_key, e.num_vmodmap_keys);
  }

  // Tuşun bu gruptaki etkin grubu (grup tuşun grup sayısını aşınca tuşun kuralıyla sarılır,
  // sıkıştırılır ya da yönlendirilir); grubu yoksa -1.
  static int etkin_grup(XkbDescPtr x, int kc, int grup) {
    const int n = XkbKeyNumGroups(x, kc);
    if (n == 0) return -1;
    if (grup < n) return grup;
    const unsigned bilgi = XkbKeyGroupInfo(x, kc);
    switch (XkbOutOfRangeGroupAction(bilgi)) {
      case XkbRedirectIntoRange: {
        const int g = XkbOutOfRangeGroupNumber(bilgi);
        return g < n ? g : 0;
      }
      case XkbClampIntoRange: return n - 1;
      default: return grup % n;
    }
  }

  static KeySym simge(XkbDescPtr x, int kc, int grup, int duzey) {
    if (!x || kc < x->min_key_code || kc > x->max_key_code) return NoSymbol;
    const int g = etkin_grup(x, kc, grup);
    if (g < 0) return NoSymbol;
    XkbKeyTypePtr tur = XkbKeyKeyType(x, kc, g);
    if (!tur || duzey >= tur->num_levels) return NoSymbol;
    return XkbKeySymEntry(x, kc, duzey, g);
  }
  KeySym simge(int kc, int grup, int duzey) const { return simge(xkb_, kc, grup, duzey); }

  // Bu düzey yalnız Shift ve/veya üçüncü düzey kaydırmasıyla (Mod5) mı seçiliyor (tuş takımı gibi
  // NumLock isteyen düzeyler atlanır).
  static bool duzey_kullanilir(XkbDescPtr x, int kc, int grup, int duzey) {
    const int g = etkin_grup(x, kc, grup);
    if (g < 0) return false;
    XkbKeyTypePtr tur = XkbKeyKeyType(x, kc, g);
    if (!tur || duzey >= tur->num_levels) return false;
    if (duzey == 0) return true;
    const unsigned istenen = ((duzey & 1) ? ShiftMask : 0u) | ((duzey & 2) ? Mod5Mask : 0u);
    for (int i = 0; i < tur->map_count; ++i) {
      const auto& e = tur->map[i];
      if (e.active && e.level == duzey && e.mods.mask == istenen) return true;
    }
    return false;
  }

  // Haritada AltGr (sağ Alt üçüncü düzey kaydırması) var mı.
  static bool altgr_var(XkbDescPtr x, int grup) {
    return simge(x, static_cast<int>(tarama_x_kodu(kAltTarama, true)), grup, 0) == XK_ISO_Level3_Shift;
  }

  // Tuşun bu haritada (Shift/AltGr ve Caps Lock ile) yazdığı simge; düzey kullanılmıyorsa yok.
  static KeySym konum_simgesi(XkbDescPtr x, int kc, int grup, bool shift, bool altgr, bool caps) {
    if (altgr && !altgr_var(x, grup)) return NoSymbol;
    // Caps Lock harflerde Shift'i tersine çevirir (harf: yalın ve büyük hâli ayrı).
    if (caps) {
      KeySym kucuk = NoSymbol, buyuk = NoSymbol;
      XConvertCase(simge(x, kc, grup, altgr ? 2 : 0), &kucuk, &buyuk);
      if (kucuk != buyuk) shift = !shift;
    }
    const int duzey = (shift ? 1 : 0) + (altgr ? 2 : 0);
    if (!duzey_kullanilir(x, kc, grup, duzey)) return NoSymbol;
    return simge(x, kc, grup, duzey);
  }

  Display* d_;
  int olay_tabani_ = -1;
  XkbDescPtr xkb_ = nullptr;
  XkbDescPtr bildirilen_ = nullptr;
  int bildirilen_grup_ = 0;
  int grup_ = 0;
  unsigned kilitli_ = 0;
  std::vector<KeyCode> bos_;
  std::unordered_map<KeyCode, KeySym> atanan_;
  std::size_t sonraki_ = 0;
};

class XTestYurutucu final : public GirdiYurutucu {
 public:
  explicit XTestYurutucu(x11::EkranBaglantisi d) : d_(std::move(d)), duzen_(d_.get()) {}

  // Geçici atanan tuş kodlarını boşaltır.
  ~XTestYurutucu() override { duzen_.gecicileri_bosalt(); }

  SanalMasaustu sanal_masaustu() override {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d_.get(), DefaultRootWindow(d_.get()), &a)) return {};
    return {0, 0, a.width, a.height};
  }

  KlavyeDuzeni& klavye_duzeni() override { return duzen_; }

  void gonder(const Gonderim& g) override {
    Display* d = d_.get();
    // Bildirimler burada da işlenir: yalnız fare ya da tuş gönderilen uzun bir oturumda da
    // kuyrukta birikmesinler.
    duzen_.guncelle(false);
    std::u16string unicode;
    for (const auto& k : g.kayitlar) {
      if (const auto* f = std::get_if<FareKaydi>(&k)) {
        fare(*f);
      } else {
        const auto& t = std::get<KlavyeKaydi>(k);
        if (t.bayraklar & TUS_UNICODE) {
          if (!(t.bayraklar & TUS_BIRAK)) unicode.push_back(static_cast<char16_t>(t.tarama));
        } else {
          klavye(t);
        }
      }
    }
    if (!unicode.empty()) unicode_yaz(unicode);
    XFlush(d);
  }

 private:
  void fare(const FareKaydi& f) {
    Display* d = d_.get();
    if (f.bayraklar & FARE_MUTLAK) {
      const auto v = sanal_masaustu();
      const std::int64_t x = std::clamp<std::int64_t>(f.dx, 0, 65535);
      const std::int64_t y = std::clamp<std::int64_t>(f.dy, 0, 65535);
      const std::int64_t gx = std::max(v.genislik, 1) - 1, gy = std::max(v.yukseklik, 1) - 1;
      XTestFakeMotionEvent(d, -1, static_cast<int>((x * gx + 32767) / 65535),
                           static_cast<int>((y * gy + 32767) / 65535), CurrentTime);
    }
    const std::pair<std::uint32_t, std::pair<unsigned, bool>> dugmeler[] = {
        {FARE_SOL_BAS, {1, true}},  {FARE_SOL_BIRAK, {1, false}}, {FARE_SAG_BAS, {3, true}},
        {FARE_SAG_BIRAK, {3, false}}, {FARE_ORTA_BAS, {2, true}}, {FARE_ORTA_BIRAK, {2, false}},
    };
    for (const auto& [bayrak, dugme] : dugmeler) {
      if (f.bayraklar & bayrak) XTestFakeButtonEvent(d, dugme.first, dugme.second, CurrentTime);
    }
    // Teker: 120 birimlik çentikler; kalan bir sonraki harekete eklenir.
    if (f.bayraklar & FARE_TEKER) teker(dikey_kalan_, f.veri, 4, 5);
    if (f.bayraklar & FARE_YATAY_TEKER) teker(yatay_kalan_, f.veri, 7, 6);
  }

  void teker(std::int32_t& kalan, std::int32_t miktar, unsigned arti, unsigned eksi) {
    Display* d = d_.get();
    kalan += miktar;
    while (kalan >= 120) {
      XTestFakeButtonEvent(d, arti, True, CurrentTime);
      XTestFakeButtonEvent(d, arti, False, CurrentTime);
      kalan -= 120;
    }
    while (kalan <= -120) {
      XTestFakeButtonEvent(d, eksi, True, CurrentTime);
      XTestFakeButtonEvent(d, eksi, False, CurrentTime);
      kalan += 120;
    }
  }

  void klavye(const KlavyeKaydi& t) {
    Display* d = d_.get();
    unsigned kc = 0;
    if (t.bayraklar & TUS_TARAMA_KODU) {
      kc = tarama_x_kodu(t.tarama, (t.bayraklar & TUS_GENIS) != 0);
    } else if (t.vk == VK_SOL_SHIFT && t.tarama == kShiftTarama) {
      kc = XKeysymToKeycode(d, XK_Shift_L);
    } else if (t.vk == VK_SOL_CTRL && t.tarama == kCtrlTarama) {
      kc = XKeysymToKeycode(d, XK_Control_L);
    } else if (t.vk == VK_SAG_ALT && t.tarama == kAltTarama) {
      kc = tarama_x_kodu(kAltTarama, true);
    } else {
      kc = t.vk;
    }
    if (kc < 8 || kc > 255) return;
    XTestFakeKeyEvent(d, kc, (t.bayraklar & TUS_BIRAK) ? False : True, CurrentTime);
  }

  void unicode_yaz(const std::u16string& birimler) {
    Display* d = d_.get();
    // Atamadan önce güncel harita: düzen değiştiyse boş tuşlar yeniden bulunmuştur.
    duzen_.guncelle(true);
    for (std::size_t i = 0; i < birimler.size(); ++i) {
      char32_t c = birimler[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < birimler.size() && birimler[i + 1] >= 0xDC00 &&
          birimler[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (birimler[i + 1] - 0xDC00);
        ++i;
      }
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      const KeyCode kc = duzen_.gecici_ata(karakter_simgesi(c));
      if (kc == 0) return;
      XSync(d, False);
      XTestFakeKeyEvent(d, kc, True, CurrentTime);
      XTestFakeKeyEvent(d, kc, False, CurrentTime);
      XSync(d, False);
      // Kendi atamamızın bildirimleri kuyrukta birikmesin.
      duzen_.guncelle(false);
    }
  }

  x11::EkranBaglantisi d_;
  XkbDuzeni duzen_;
  std::int32_t dikey_kalan_ = 0, yatay_kalan_ = 0;
};

}  // namespace

Sonuc<std::unique_ptr<GirdiYurutucu>> girdi_yurutucusu_kur() {
  auto d = x11::baglan();
  if (!d) return Hata("X ekranına bağlanılamadı (DISPLAY ayarlı mı?)");
  int olay, hata, ana, alt;
  if (!XTestQueryExtension(d.get(), &olay, &hata, &ana, &alt)) {
    return Hata("X sunucusunda XTEST eklentisi yok; girdi uygulanamaz");
  }
  int xkb_ana = XkbMajorVersion, xkb_alt = XkbMinorVersion, kod, xo, xh;
  if (!XkbQueryExtension(d.get(), &kod, &xo, &xh, &xkb_ana, &xkb_alt)) {
    return Hata("X sunucusunda XKB eklentisi yok; klavye düzeni okunamaz");
  }
  return std::unique_ptr<GirdiYurutucu>(std::make_unique<XTestYurutucu>(std::move(d)));
}

std::string klavye_duzeni_kodu() {
  auto d = x11::baglan();
  if (!d) return klavye_duzeni_kodu(0);
  XkbDuzeni duzen(d.get());
  return klavye_duzeni_kodu(duzen.duzen_degeri());
}

}  // namespace kestrova
