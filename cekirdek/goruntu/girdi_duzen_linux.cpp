// Hostun XKB düzeni (`XkbDuzeni`): karakterin tuşu ve düzeyi, bildirilen düzen, geçici tuşlar.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>

#include "cekirdek/goruntu/girdi.hpp"
#include "cekirdek/goruntu/girdi_xkb_ic.hpp"
#include "cekirdek/goruntu/girdi_xkb_linux.hpp"

namespace kestrova {

namespace {

// Haritadan okunanlar: türler, simgeler, modmap, sanal değiştiriciler, tuş eylemleri.
constexpr unsigned HARITA_PARCALARI = XkbAllClientInfoMask | XkbVirtualModsMask | XkbKeyActionsMask;
// En çok bu kadar boş tuş kodu geçici atamaya ayrılır.
constexpr std::size_t BOS_TUS_SAYISI = 16;

XkbDescPtr harita_oku(Display* d) {
  XkbDescPtr x = XkbGetMap(d, HARITA_PARCALARI, XkbUseCoreKbd);
  if (x) XkbGetNames(d, XkbKeyNamesMask | XkbVirtualModNamesMask, x);
  return x;
}

// Tuşun birinci düzeyinin eylemi (şimdiki grupta); yoksa boş.
XkbAction* tus_eylemi(XkbDescPtr x, int kc, int grup) {
  if (!x || !x->server || kc < x->min_key_code || kc > x->max_key_code || !XkbKeyHasActions(x, kc)) return nullptr;
  const int g = xkb::etkin_grup(x, kc, grup);
  if (g < 0) return nullptr;
  return XkbKeyActionEntry(x, kc, 0, g);
}

// Tuşun bastığında etkin kıldığı gerçek değiştiriciler: eylemi (değiştirici kurma ya da
// mandallama) ya da modmap'i. Sağ Alt'ın ISO_Level3_Shift'i gibi kendi modmap'i boş olup eylemiyle
// değiştirici kuran tuşlar da sayılır.
unsigned tus_degistiricileri(XkbDescPtr x, int kc, int grup) {
  if (!x || !x->map || kc < x->min_key_code || kc > x->max_key_code) return 0;
  unsigned m = x->map->modmap[kc];
  if (const XkbAction* a = tus_eylemi(x, kc, grup); a && (a->type == XkbSA_SetMods || a->type == XkbSA_LatchMods))
    m |= (a->mods.flags & XkbSA_UseModMapMods) ? x->map->modmap[kc] : a->mods.mask;
  return m;
}

// Şimdiki grupta birinci düzeyi `simge` olan ve bir değiştirici kuran tuş: önce adı verilen tuş, yoksa
// ilk bulunan.
int simgeli_tus(XkbDescPtr x, int grup, std::string_view ad, std::initializer_list<KeySym> simgeler) {
  if (!x || !x->map) return 0;
  const auto uyar = [&](int kc) {
    const KeySym s = xkb::duzey_simgesi(x, kc, grup, 0);
    return kc != 0 && tus_degistiricileri(x, kc, grup) != 0 &&
           std::find(simgeler.begin(), simgeler.end(), s) != simgeler.end();
  };
  if (const int kc = xkb::ad_kodu(x, ad); uyar(kc)) return kc;
  for (int kc = x->min_key_code; kc <= x->max_key_code; ++kc)
    if (uyar(kc)) return kc;
  return 0;
}

}  // namespace

XkbDuzeni::XkbDuzeni(Display* d) : d_(d) {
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
  // Bildirilen düzen: host bir oturuma bildirene dek şimdiki harita ve grup.
  bildirilen_ = harita_oku(d_);
  bildirilen_grup_ = grup_;
  bildirilen_surumu_ = harita_surumu_;
}

XkbDuzeni::~XkbDuzeni() {
  if (xkb_) XkbFreeKeyboard(xkb_, 0, True);
  if (bildirilen_) XkbFreeKeyboard(bildirilen_, 0, True);
}

void XkbDuzeni::guncelle(bool esitle) {
  if (esitle) XSync(d_, False);
  bool yeniden = false;
  bool grup_degisti = false;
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
        grup_degisti = grup_degisti || grup_ != x->state.group;
        grup_ = x->state.group;
        kilitli_ = x->state.locked_mods;
        break;
      default:
        break;
    }
  }
  if (yeniden) {
    haritayi_yukle();
  } else if (grup_degisti) {
    shift_kc_ = simgeli_tus(xkb_, grup_, "LFSH", {XK_Shift_L, XK_Shift_R});
    l3_kc_ = simgeli_tus(xkb_, grup_, "RALT", {XK_ISO_Level3_Shift});
  }
}

void XkbDuzeni::haritayi_yukle() {
  if (xkb_) XkbFreeKeyboard(xkb_, 0, True);
  xkb_ = harita_oku(d_);
  ++harita_surumu_;
  XkbStateRec durum;
  if (XkbGetState(d_, XkbUseCoreKbd, &durum) == Success) {
    grup_ = durum.group;
    kilitli_ = durum.locked_mods;
  }
  shift_kc_ = simgeli_tus(xkb_, grup_, "LFSH", {XK_Shift_L, XK_Shift_R});
  l3_kc_ = simgeli_tus(xkb_, grup_, "RALT", {XK_ISO_Level3_Shift});
  l3_maske_ = xkb::sanal_degistirici(d_, xkb_, "LevelThree");
  if (l3_maske_ == 0 && l3_kc_ != 0) l3_maske_ = tus_degistiricileri(xkb_, l3_kc_, grup_);
  bos_tuslari_bul();
}

std::optional<TusVurusu> XkbDuzeni::tus_bul(char16_t birim) {
  if (birim == 0 || (birim >= 0xD800 && birim <= 0xDFFF)) return std::nullopt;
  guncelle(true);
  if (!xkb_ || !xkb_->map) return std::nullopt;
  // Basılabilen değiştiricilerin en azıyla: önce yalın, sonra Shift, AltGr, ikisi. Karakter,
  // uygulamanın o tuş ve kilitlerle aldığıdır (Caps Lock tüketilmeyen düzeyi büyük harfe çevirir).
  static constexpr std::array<std::pair<bool, bool>, 4> yollar = {{{false, false}, {true, false}, {false, true}, {true, true}}};
  for (const auto& [shift, altgr] : yollar) {
    if (altgr && (l3_kc_ == 0 || l3_maske_ == 0)) continue;
    if (shift && shift_kc_ == 0) continue;
    const unsigned d = kilitli_ | (shift ? ShiftMask : 0u) | (altgr ? l3_maske_ : 0u);
    for (int kc = xkb_->min_key_code; kc <= static_cast<int>(xkb_->max_key_code); ++kc) {
      // Geçici atanan tuşlar düzenin parçası değildir (ataması her an değişebilir).
      if (atanan_.count(static_cast<KeyCode>(kc))) continue;
      if (xkb::simge_karakteri(xkb::cozulen_simge(xkb_, kc, grup_, d)) != birim) continue;
      std::uint8_t deg = 0;
      if (shift) deg |= DEGISTIRICI_SHIFT;
      if (altgr) deg |= DEGISTIRICI_ALTGR;
      return TusVurusu{static_cast<std::uint8_t>(kc), deg, true};
    }
  }
  return std::nullopt;
}

bool XkbDuzeni::caps_lock_acik() {
  guncelle(true);
  return (kilitli_ & LockMask) != 0;
}

std::string XkbDuzeni::duzen_kodu() {
  guncelle(true);
  return xkb::sunucu_duzen_kodu(d_);
}

std::string XkbDuzeni::bildir() {
  std::string kod = duzen_kodu();
  if (bildirilen_) XkbFreeKeyboard(bildirilen_, 0, True);
  bildirilen_ = harita_oku(d_);
  bildirilen_grup_ = grup_;
  bildirilen_surumu_ = harita_surumu_;
  return kod;
}

int XkbDuzeni::konum_kodu(std::uint16_t tarama, bool genis) const {
  const std::string_view ad = xkb::tarama_tus_adi(tarama, genis);
  if (ad.empty()) return static_cast<int>(xkb::tarama_evdev_kodu(tarama, genis));
  if (const int kc = xkb::ad_kodu(xkb_, ad); kc != 0) return kc;
  return static_cast<int>(xkb::tarama_evdev_kodu(tarama, genis));
}

unsigned XkbDuzeni::degistirici_maskesi(int kc) const { return tus_degistiricileri(xkb_, kc, grup_); }

bool XkbDuzeni::kilit_tusu_mu(int kc) const {
  if (const XkbAction* a = tus_eylemi(xkb_, kc, grup_); a && a->type == XkbSA_LockMods) return true;
  const KeySym s = xkb::duzey_simgesi(xkb_, kc, grup_, 0);
  return s == XK_Caps_Lock || s == XK_Shift_Lock || s == XK_Num_Lock || s == XK_Scroll_Lock;
}

KeySym XkbDuzeni::konum_simgesi(XkbDescPtr x, int kc, int grup, bool shift, bool altgr) const {
  if (altgr && l3_maske_ == 0) return NoSymbol;
  return xkb::cozulen_simge(x, kc, grup, kilitli_ | (shift ? ShiftMask : 0u) | (altgr ? l3_maske_ : 0u));
}

bool XkbDuzeni::bildirilenden_farkli() const { return harita_surumu_ != bildirilen_surumu_ || grup_ != bildirilen_grup_; }

// Tarama kodlarının yolunda sunucuyla eşitlenilmez (her tuşta bir gidiş dönüş olurdu): gelmiş
// bildirimler işlenir; düzen değişikliğinin bildirimi ondan sonra basılan tuştan çok önce gelir.
std::optional<char32_t> XkbDuzeni::bildirilen_karakter(std::uint16_t tarama, bool genis, bool shift, bool altgr) {
  guncelle(false);
  if (!bildirilenden_farkli()) return std::nullopt;
  const int kc = konum_kodu(tarama, genis);
  if (kc == 0 || !bildirilen_ || !xkb_) return std::nullopt;
  const KeySym s = konum_simgesi(bildirilen_, kc, bildirilen_grup_, shift, altgr);
  const char32_t c = xkb::simge_karakteri(s);
  // Denetim karakterleri (Enter, Tab, geri silme) ve karakter yazmayan tuşlar konumuyla gider.
  if (c < 0x20 || c == 0x7F) return std::nullopt;
  if (konum_simgesi(xkb_, kc, grup_, shift, altgr) == s) return std::nullopt;
  return c;
}

std::optional<std::uint8_t> XkbDuzeni::bildirilen_tus(std::uint16_t tarama, bool genis) {
  guncelle(false);
  if (!bildirilenden_farkli()) return std::nullopt;
  const int kc = konum_kodu(tarama, genis);
  if (kc == 0 || !bildirilen_ || !xkb_) return std::nullopt;
  const KeySym s = xkb::duzey_simgesi(bildirilen_, kc, bildirilen_grup_, 0);
  const char32_t c = xkb::simge_karakteri(s);
  if (c < 0x20 || c == 0x7F) return std::nullopt;
  if (xkb::duzey_simgesi(xkb_, kc, grup_, 0) == s) return std::nullopt;
  for (int k = xkb_->min_key_code; k <= static_cast<int>(xkb_->max_key_code); ++k) {
    if (atanan_.count(static_cast<KeyCode>(k))) continue;
    if (xkb::duzey_simgesi(xkb_, k, grup_, 0) == s) return static_cast<std::uint8_t>(k);
  }
  return std::nullopt;
}

std::optional<KeyCode> XkbDuzeni::gecici_ata(char32_t c) {
  if (bos_.empty() || !xkb_ || !xkb_->map) return std::nullopt;
  const KeySym s = xkb::karakter_simgesi(c);
  // Aynı karakter zaten bir tuştaysa harita değişmeden o tuş.
  for (auto& [kc, a] : atanan_) {
    if (a.simge != s) continue;
    a.son = Saat::now();
    return kc;
  }
  // Boş tuş ya da en uzun süredir kullanılmayan atama.
  KeyCode secilen = 0;
  std::optional<Saat::time_point> en_eski;
  for (KeyCode kc : bos_) {
    const auto a = atanan_.find(kc);
    if (a == atanan_.end()) {
      secilen = kc;
      break;
    }
    if (!en_eski || a->second.son < *en_eski) {
      en_eski = a->second.son;
      secilen = kc;
    }
  }
  // Tek grup, iki düzeyde de aynı simge, alfabetik tür: tür Shift'i ve Caps Lock'u tüketir, karakter
  // değiştiriciler ve kilitler ne olursa olsun olduğu gibi çıkar (Caps Lock onu büyütmez). Etkin grup
  // hangisi olursa olsun tek grup kullanılır.
  int tur = XkbAlphabeticIndex;
  XkbMapChangesRec degisim{};
  if (XkbChangeTypesOfKey(xkb_, secilen, 1, XkbGroup1Mask, &tur, &degisim) != Success) return std::nullopt;
  KeySym* simgeler = XkbResizeKeySyms(xkb_, secilen, 2);
  if (!simgeler) return std::nullopt;
  simgeler[0] = simgeler[1] = s;
  degisim.changed |= XkbKeySymsMask;
  degisim.first_key_sym = secilen;
  degisim.num_key_syms = 1;
  XkbChangeMap(d_, xkb_, &degisim);
  atanan_[secilen] = Atama{s, Saat::now()};
  return secilen;
}

void XkbDuzeni::gecicileri_bosalt(bool hepsi) {
  if (atanan_.empty() || !xkb_ || !xkb_->map) return;
  const auto simdi = Saat::now();
  bool bosaltildi = false;
  for (auto a = atanan_.begin(); a != atanan_.end();) {
    if (!hepsi && simdi - a->second.son < ATAMA_OMRU) {
      ++a;
      continue;
    }
    XkbMapChangesRec degisim{};
    if (XkbChangeTypesOfKey(xkb_, a->first, 0, XkbGroup1Mask, nullptr, &degisim) == Success) {
      degisim.changed |= XkbKeySymsMask;
      degisim.first_key_sym = a->first;
      degisim.num_key_syms = 1;
      XkbChangeMap(d_, xkb_, &degisim);
      bosaltildi = true;
    }
    a = atanan_.erase(a);
  }
  if (bosaltildi) XFlush(d_);
}

// Boş tuş kodları: hiç simgesi olmayanlar ya da hâlâ bizim atamamızı taşıyanlar. Yeni düzenin
// kullandığı eski geçici tuşlar artık bizim değildir.
void XkbDuzeni::bos_tuslari_bul() {
  bos_.clear();
  if (!xkb_ || !xkb_->map) {
    atanan_.clear();
    return;
  }
  std::unordered_map<KeyCode, Atama> hala_bizim;
  // Yüksekten aşağı: boş kodlar genelde sondadır ve gerçek tuşlarla çakışmaz.
  for (int kc = static_cast<int>(xkb_->max_key_code); kc >= xkb_->min_key_code && bos_.size() < BOS_TUS_SAYISI; --kc) {
    const auto k = static_cast<KeyCode>(kc);
    const KeySym* simgeler = XkbKeySymsPtr(xkb_, kc);
    bool bos = true;
    for (int j = 0; j < XkbKeyNumSyms(xkb_, kc) && bos; ++j) bos = simgeler[j] == NoSymbol;
    const auto a = atanan_.find(k);
    const bool bizim = a != atanan_.end() && xkb::duzey_simgesi(xkb_, kc, 0, 0) == a->second.simge;
    if (!bos && !bizim) continue;
    bos_.push_back(k);
    // Harita her okunuşta atamalarımızı da taşır (atamalar okumadan önce sunucuya ulaşır): boş
    // görünen eski geçici tuşun ataması yeni haritayla gitmiştir.
    if (bizim) hala_bizim.emplace(k, a->second);
  }
  atanan_ = std::move(hala_bizim);
}

// Haritanın bildirilen değişikliği yalnız geçici tuşlarımıza mı (kendi atamamızın yankısı).
bool XkbDuzeni::yalniz_gecici_tuslar(const XkbMapNotifyEvent& e) const {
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

}  // namespace kestrova
