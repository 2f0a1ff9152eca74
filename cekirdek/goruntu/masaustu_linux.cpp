// X11 masaüstü denetimi: ekran modları XRandR ile; güvenli masaüstü ve DPI ayarı yok;
// Ctrl+Alt+Del'in doğrudan yolu kaydedilen, etkisiz bir istektir.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>

#include "cekirdek/goruntu/masaustu.hpp"
#include "cekirdek/goruntu/x11_ortak_linux.hpp"

namespace kestrova {

namespace {

// Birincil CRTC'yi süren çıkış (birincil işaretli, yoksa bir CRTC'ye bağlı ilk çıkış).
class XrandrModDenetimi final : public ModDenetimi {
 public:
  explicit XrandrModDenetimi(x11::EkranBaglantisi d) : d_(std::move(d)) {}

  std::optional<EkranModu> gecerli_mod() override {
    auto s = durum();
    if (!s) return std::nullopt;
    EkranModu m{s->crtc_gen, s->crtc_yuk, derinlik()};
    return m;
  }

  std::vector<EkranModu> modlar() override {
    std::vector<EkranModu> liste;
    auto s = durum();
    if (!s) return liste;
    // RandR modes carry no colour depth, so each one gets the screen's default depth. On a 16-bit
    // screen the 24-bit filters in the mode choice therefore reject the whole list.
    for (const auto& m : s->modlar) liste.push_back({m.second.first, m.second.second, derinlik()});
    return liste;
  }

  bool mod_ayarla(std::uint32_t w, std::uint32_t h) override {
    auto s = durum();
    if (!s || s->etkin_crtc != 1) return false;  // birden çok etkin ekranda boyut değiştirilmez
    RRMode mod = None;
    // Modes of the same size can differ in refresh rate; the first in the output's list is taken.
    for (const auto& m : s->modlar) {
      if (m.second.first == w && m.second.second == h) {
        mod = m.first;
        break;
      }
    }
    if (mod == None) return false;
    Display* d = d_.get();
    Window kok = DefaultRootWindow(d);
    int enk_w, enk_h, enb_w, enb_h;
    if (!XRRGetScreenSizeRange(d, kok, &enk_w, &enk_h, &enb_w, &enb_h) ||
        w > static_cast<std::uint32_t>(enb_w) || h > static_cast<std::uint32_t>(enb_h)) {
      return false;
    }
    XRRScreenResources* k = XRRGetScreenResourcesCurrent(d, kok);
    if (!k) return false;
    // X errors arrive asynchronously and Xlib's default handler ends the process, so the trap must
    // be in place before the first changing request.
    x11::HataTuzagi tuzak(d);
    // Other clients cannot act between switching off, resizing and switching on again.
    XGrabServer(d);
    // The CRTC is switched off first, because the server refuses a screen size that does not
    // contain an active CRTC.
    XRRSetCrtcConfig(d, k, s->crtc, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
    // Physical size at 96 dpi, 25.4 mm to the inch in whole numbers: 1920 pixels give 508 mm and
    // 1080 give 285. Very small values are raised to 1.
    const int mm_w = std::max(1, static_cast<int>(w * 254 / 960));
    const int mm_h = std::max(1, static_cast<int>(h * 254 / 960));
    XRRSetScreenSize(d, kok, static_cast<int>(w), static_cast<int>(h), mm_w, mm_h);
    RROutput cikis = s->cikis;
    const Status st = XRRSetCrtcConfig(d, k, s->crtc, CurrentTime, 0, 0, mod, RR_Rotate_0, &cikis, 1);
    XUngrabServer(d);
    const int hata = tuzak.bitir();
    XRRFreeScreenResources(k);
    // Both checks are needed: the trap reports protocol errors, while `st` reports a configuration
    // the server declined.
    return hata == 0 && st == RRSetConfigSuccess;
  }

 private:
  // A snapshot of plain values and ids, read anew for each call, so it stays usable after the
  // RandR structures are freed.
  struct Durum {
    RRCrtc crtc = None;
    RROutput cikis = None;
    std::uint32_t crtc_gen = 0, crtc_yuk = 0;
    int etkin_crtc = 0;
    std::vector<std::pair<RRMode, Boyut>> modlar;
  };

  std::uint32_t derinlik() const {
    return static_cast<std::uint32_t>(DefaultDepth(d_.get(), DefaultScreen(d_.get())));
  }

  std::optional<Durum> durum() {
    Display* d = d_.get();
    Window kok = DefaultRootWindow(d);
    XRRScreenResources* k = XRRGetScreenResourcesCurrent(d, kok);
    if (!k) return std::nullopt;
    Durum s;
    const RROutput birincil = XRRGetOutputPrimary(d, kok);
    for (int i = 0; i < k->ncrtc; ++i) {
      XRRCrtcInfo* c = XRRGetCrtcInfo(d, k, k->crtcs[i]);
      // Counts the CRTCs that show a picture; `mod_ayarla` works only when there is exactly one.
      if (c && c->mode != None) ++s.etkin_crtc;
      if (c) XRRFreeCrtcInfo(c);
    }
    for (int i = 0; i < k->noutput; ++i) {
      XRROutputInfo* o = XRRGetOutputInfo(d, k, k->outputs[i]);
      if (!o) continue;
      const bool uygun = o->crtc != None && o->connection == RR_Connected;
      // The first usable output is taken and a later one replaces it only if it is the primary. A
      // primary output that is disconnected or has no CRTC is passed over.
      if (uygun && (s.cikis == None || k->outputs[i] == birincil)) {
        s.cikis = k->outputs[i];
        s.crtc = o->crtc;
        // Drops the modes of the output chosen earlier, which would otherwise mix with those of
        // the primary.
        s.modlar.clear();
        for (int j = 0; j < o->nmode; ++j) {
          for (int m = 0; m < k->nmode; ++m) {
            // An output lists only mode ids; the sizes are in the shared resource table and are
            // matched by id.
            if (k->modes[m].id == o->modes[j]) {
              s.modlar.push_back({k->modes[m].id, {k->modes[m].width, k->modes[m].height}});
            }
          }
        }
      }
      XRRFreeOutputInfo(o);
    }
    if (s.crtc != None) {
      XRRCrtcInfo* c = XRRGetCrtcInfo(d, k, s.crtc);
      if (c) {
        s.crtc_gen = c->width;
        s.crtc_yuk = c->height;
        XRRFreeCrtcInfo(c);
      }
    }
    XRRFreeScreenResources(k);
    // Without a connected output on a CRTC there is no state, so the callers report no mode, an
    // empty list or failure.
    if (s.crtc == None) return std::nullopt;
    return s;
  }

  x11::EkranBaglantisi d_;
};

}  // namespace

std::unique_ptr<ModDenetimi> mod_denetimi_ac() {
  auto d = x11::baglan();
  if (!d) return nullptr;
  int olay, hata;
  // A server without RandR is treated like a missing screen, so the object is created only where
  // its calls can work.
  if (!XRRQueryExtension(d.get(), &olay, &hata)) return nullptr;
  return std::make_unique<XrandrModDenetimi>(std::move(d));
}

bool girdi_masaustune_gec() { return false; }

std::optional<std::string> masaustu_adi(MasaustuTutamagi masaustu) {
  auto* d = static_cast<Display*>(masaustu.yerel);
  if (!d) return std::nullopt;
  const char* ad = DisplayString(d);
  if (!ad) return std::nullopt;
  // Returns a copy, because the text belongs to the connection and goes away with it.
  return std::string(ad);
}

// `sas_iste` passes this false on to its caller, so on this platform success can come only from
// the event callback.
bool sas_dogrudan() {
  std::fprintf(stderr,
               "Ctrl+Alt+Del istendi; bu platformda güvenli dikkat dizisi yok, istek kaydedildi\n");
  std::fflush(stderr);
  // Dizi gönderilmedi.
  return false;
}

Bos dpi_farkindaligini_ac() { return {}; }

}  // namespace kestrova
