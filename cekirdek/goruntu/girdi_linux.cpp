// X11 girdi yürütücüsü: kayıtlar XTest ile uygulanır; klavye düzeni XKB'den okunur (`XkbDuzeni`).
// XTest kitaplığı (libXtst) yalnız burada, hostta gerekir: ilk yürütücü kurulurken yüklenir
// (cekirdek/tel/gec_kitaplik.hpp); öbür süreçlerin açılışı onu beklemez.
//
// Tarama kodu klavyedeki yeri söyler: tuş, sunucunun XKB tuş adlarıyla (AE01, AC01, RALT…) aynı
// yerdeki tuş kodudur (adları olmayan sunucuda evdev tuş kodu). Karakterin düzeyi (`DuzeyKaydi`)
// şimdiki haritanın Shift'i ve üçüncü düzey kaydırmasıyla (ISO_Level3_Shift) basılır; o sırada basılı
// tutulan başka değiştiriciler (görüntüleyiciden gelen Ctrl, Alt, Windows tuşu ya da istenmeyen
// Shift) bırakılır ve karakterden sonra yeniden basılır. Düzende olmayan karakterler boş bir tuş
// koduna geçici olarak o karakter atanarak yazılır.
//
// X sunucusu basılı tutulan tuşu kendisi de tekrarlar; görüntüleyici tekrarları zaten basış olarak
// gönderdiğinden, uzaktan basılı tutulan tuşun sunucudaki tekrarı basılı kaldığı sürece kapatılır
// (tuş başına tekrar denetimi). Yoksa ağda gecikmiş bir bırakış fazladan karakter yazdırırdı.
// Görüntüleyicinin tekrarları bırakış ve yeniden basış olarak uygulanır.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "cekirdek/goruntu/girdi.hpp"
#include "cekirdek/goruntu/girdi_xkb_ic.hpp"
#include "cekirdek/goruntu/girdi_xkb_linux.hpp"
#include "cekirdek/goruntu/x11_ortak_linux.hpp"
#include "cekirdek/tel/gec_kitaplik.hpp"

namespace kestrova {

namespace {

// XTest'in kullanılan işlevleri (başlığındaki bildirimleriyle).
struct XTestIslevleri {
  decltype(&XTestQueryExtension) eklenti_sorgula = nullptr;
  decltype(&XTestFakeKeyEvent) tus = nullptr;
  decltype(&XTestFakeButtonEvent) dugme = nullptr;
  decltype(&XTestFakeMotionEvent) hareket = nullptr;
};

const Sonuc<XTestIslevleri>& xtest_islevleri() {
  static const auto t = gec_islevler<XTestIslevleri>("libXtst.so.6", "libXtst", [](GecKitaplik& k, XTestIslevleri& i) {
    k.bul(i.eklenti_sorgula, "XTestQueryExtension")
        .bul(i.tus, "XTestFakeKeyEvent")
        .bul(i.dugme, "XTestFakeButtonEvent")
        .bul(i.hareket, "XTestFakeMotionEvent");
  });
  return t;
}

class XTestYurutucu final : public GirdiYurutucu {
 public:
  XTestYurutucu(x11::EkranBaglantisi d, const XTestIslevleri& x) : d_(std::move(d)), x_(x), duzen_(d_.get()) {}

  // Hâlâ basılı tuttuğu tuşları bırakır, tekrarlarını açar, geçici atanan tuş kodlarını boşaltır.
  ~XTestYurutucu() override {
    hepsini_birak();
    if (denetimler_) XkbFreeKeyboard(denetimler_, 0, True);
    duzen_.guncelle(true);
    duzen_.gecicileri_bosalt(true);
    XSync(d_.get(), False);
  }

  SanalMasaustu sanal_masaustu() override {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d_.get(), DefaultRootWindow(d_.get()), &a)) return {};
    return {0, 0, a.width, a.height};
  }

  KlavyeDuzeni& klavye_duzeni() override { return duzen_; }

  void hepsini_birak() override {
    duzey_geri_al();
    const std::set<int> kalan = basili_;
    for (int kc : kalan) bas(kc, false);
    const std::set<int> kapali = tekrari_kapali_;
    for (int kc : kapali) tekrari_ac(kc);
    const std::set<unsigned> dugmeler = basili_dugmeler_;
    for (unsigned b : dugmeler) dugme(b, false);
    XFlush(d_.get());
  }

  void gonder(const Gonderim& g) override {
    // Bildirimler burada da işlenir: yalnız fare ya da tuş gönderilen uzun bir oturumda da
    // kuyrukta birikmesinler. Ömrü dolan geçici atamalar da burada geri alınır.
    duzen_.guncelle(false);
    duzen_.gecicileri_bosalt(false);
    std::u16string unicode;
    for (const auto& k : g.kayitlar) {
      if (const auto* f = std::get_if<FareKaydi>(&k)) {
        fare(*f);
      } else if (const auto* d = std::get_if<DuzeyKaydi>(&k)) {
        if (d->geri_al) {
          duzey_geri_al();
        } else {
          duzey_ayarla(d->shift, d->altgr);
        }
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
    XFlush(d_.get());
  }

 private:
  void fare(const FareKaydi& f) {
    Display* d = d_.get();
    if (f.bayraklar & FARE_MUTLAK) {
      const auto v = sanal_masaustu();
      const std::int64_t x = std::clamp<std::int64_t>(f.dx, 0, 65535);
      const std::int64_t y = std::clamp<std::int64_t>(f.dy, 0, 65535);
      const std::int64_t gx = std::max(v.genislik, 1) - 1, gy = std::max(v.yukseklik, 1) - 1;
      x_.hareket(d, -1, static_cast<int>((x * gx + 32767) / 65535), static_cast<int>((y * gy + 32767) / 65535),
                 CurrentTime);
    }
    const std::pair<std::uint32_t, std::pair<unsigned, bool>> dugmeler[] = {
        {FARE_SOL_BAS, {1, true}},  {FARE_SOL_BIRAK, {1, false}}, {FARE_SAG_BAS, {3, true}},
        {FARE_SAG_BIRAK, {3, false}}, {FARE_ORTA_BAS, {2, true}}, {FARE_ORTA_BIRAK, {2, false}},
    };
    for (const auto& [bayrak, olay] : dugmeler) {
      if (f.bayraklar & bayrak) dugme(olay.first, olay.second);
    }
    // Teker: 120 birimlik çentikler; kalan bir sonraki harekete eklenir.
    if (f.bayraklar & FARE_TEKER) teker(dikey_kalan_, f.veri, 4, 5);
    if (f.bayraklar & FARE_YATAY_TEKER) teker(yatay_kalan_, f.veri, 7, 6);
  }

  void dugme(unsigned b, bool basili) {
    x_.dugme(d_.get(), b, basili ? True : False, CurrentTime);
    if (basili) {
      basili_dugmeler_.insert(b);
    } else {
      basili_dugmeler_.erase(b);
    }
  }

  void teker(std::int32_t& kalan, std::int32_t miktar, unsigned arti, unsigned eksi) {
    Display* d = d_.get();
    kalan += miktar;
    while (kalan >= 120) {
      x_.dugme(d, arti, True, CurrentTime);
      x_.dugme(d, arti, False, CurrentTime);
      kalan -= 120;
    }
    while (kalan <= -120) {
      x_.dugme(d, eksi, True, CurrentTime);
      x_.dugme(d, eksi, False, CurrentTime);
      kalan += 120;
    }
  }

  // Tarama koduyla gelen tuş yerindeki tuş koduna, öbürleri (karakter adımlarının tuşu) doğrudan
  // tuş koduna basılır. Uzaktan basılı tutulan tuşun sunucudaki tekrarı bırakılana dek kapalıdır.
  void klavye(const KlavyeKaydi& t) {
    const bool uzaktan = (t.bayraklar & TUS_TARAMA_KODU) != 0;
    const int kc = uzaktan ? duzen_.konum_kodu(t.tarama, (t.bayraklar & TUS_GENIS) != 0) : t.vk;
    if (kc < 8 || kc > 255) return;
    const bool basili = (t.bayraklar & TUS_BIRAK) == 0;
    if (uzaktan && basili && basili_.count(kc)) {
      // Görüntüleyicinin tekrarı. Sunucu, tekrarı kapalı ve basılı bir tuşun yeni basışını atar:
      // tuş bırakılıp yeniden basılır (tekrarı kendi üretmeyen sunucunun tekrarı da böyle görünür).
      // Değiştiriciler ve kilitler tekrarlanmaz (Caps Lock yeniden basılsa kilidi çevirirdi).
      if (duzen_.degistirici_maskesi(kc) != 0) return;
      bas(kc, false);
      bas(kc, true);
      return;
    }
    if (uzaktan && basili) tekrari_kapat(kc);
    bas(kc, basili);
    if (uzaktan && !basili) tekrari_ac(kc);
  }

  void bas(int kc, bool basili) {
    x_.tus(d_.get(), static_cast<unsigned>(kc), basili ? True : False, CurrentTime);
    if (basili) {
      basili_.insert(kc);
    } else {
      basili_.erase(kc);
    }
  }

  // Düzeyin değiştiricileri: istenen Shift ve üçüncü düzey basılı, başka değiştirici basılı değil.
  void duzey_ayarla(bool shift, bool altgr) {
    duzey_geri_al();
    const unsigned l3 = duzen_.ucuncu_duzey_maskesi();
    const auto istenen = [&](unsigned m) {
      return (shift && m == ShiftMask) || (altgr && l3 != 0 && (m & ~l3) == 0);
    };
    const std::set<int> basili = basili_;
    for (int kc : basili) {
      const unsigned m = duzen_.degistirici_maskesi(kc);
      if (m == 0 || istenen(m) || duzen_.kilit_tusu_mu(kc)) continue;
      bas(kc, false);
      birakilan_.push_back(kc);
    }
    const auto tutuluyor = [&](unsigned maske) {
      return std::any_of(basili_.begin(), basili_.end(),
                         [&](int kc) { return (duzen_.degistirici_maskesi(kc) & maske) != 0; });
    };
    const auto basarak = [&](int kc) {
      if (kc == 0) return;
      bas(kc, true);
      basilan_.push_back(kc);
    };
    if (shift && !tutuluyor(ShiftMask)) basarak(duzen_.shift_kodu());
    if (altgr && l3 != 0 && !tutuluyor(l3)) basarak(duzen_.ucuncu_duzey_kodu());
  }

  void duzey_geri_al() {
    for (auto k = basilan_.rbegin(); k != basilan_.rend(); ++k) bas(*k, false);
    for (int kc : birakilan_) bas(kc, true);
    basilan_.clear();
    birakilan_.clear();
  }

  // Tuş başına tekrar bitleri yürütücü kurulurken bir kez okunur ve sonra yerinde değiştirilir
  // (tuş başına sunucuya soru sorulmaz); kapatılan bit bırakışta eski hâline döner.
  void tekrari_kapat(int kc) {
    if (tekrari_kapali_.count(kc)) return;
    if (!denetimler_) {
      denetimler_ = XkbAllocKeyboard();
      if (denetimler_ && XkbGetControls(d_.get(), XkbPerKeyRepeatMask, denetimler_) != Success) {
        XkbFreeKeyboard(denetimler_, 0, True);
        denetimler_ = nullptr;
      }
    }
    if (!denetimler_) return;
    unsigned char& bayt = denetimler_->ctrls->per_key_repeat[kc / 8];
    const unsigned char bit = static_cast<unsigned char>(1u << (kc % 8));
    if (!(bayt & bit)) return;
    bayt &= static_cast<unsigned char>(~bit);
    XkbSetControls(d_.get(), XkbPerKeyRepeatMask, denetimler_);
    tekrari_kapali_.insert(kc);
  }

  void tekrari_ac(int kc) {
    if (!tekrari_kapali_.erase(kc) || !denetimler_) return;
    denetimler_->ctrls->per_key_repeat[kc / 8] |= static_cast<unsigned char>(1u << (kc % 8));
    XkbSetControls(d_.get(), XkbPerKeyRepeatMask, denetimler_);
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
      const auto kod = duzen_.gecici_ata(c);
      if (!kod) return;
      // Atama sunucuda işlensin: tuş basışı ondan sonra gelir, istemci bildirimi basıştan önce alır.
      XSync(d, False);
      // Basılı değiştiriciler (Ctrl, Alt) karakteri kısayol yapmasın.
      duzey_ayarla(false, false);
      bas(*kod, true);
      bas(*kod, false);
      duzey_geri_al();
      XSync(d, False);
      // Kendi atamamızın bildirimleri kuyrukta birikmesin.
      duzen_.guncelle(false);
    }
  }

  x11::EkranBaglantisi d_;
  const XTestIslevleri& x_;
  XkbDuzeni duzen_;
  std::int32_t dikey_kalan_ = 0, yatay_kalan_ = 0;
  // XTest ile basılı tuttuğumuz tuş kodları ve fare düğmeleri.
  std::set<int> basili_;
  std::set<unsigned> basili_dugmeler_;
  // Son düzey için bastıklarımız ve bıraktıklarımız (geri alınacak).
  std::vector<int> basilan_, birakilan_;
  // Tekrarını kapattığımız tuşlar.
  std::set<int> tekrari_kapali_;
  XkbDescPtr denetimler_ = nullptr;

 public:
  XTestYurutucu(const XTestYurutucu&) = delete;
  XTestYurutucu& operator=(const XTestYurutucu&) = delete;
};

}  // namespace

Sonuc<std::unique_ptr<GirdiYurutucu>> girdi_yurutucusu_kur() {
  auto d = x11::baglan();
  if (!d) return Hata("X ekranına bağlanılamadı (DISPLAY ayarlı mı?)");
  const auto& x = xtest_islevleri();
  if (!x) return basarisiz(x.hata().sarmala("XTest kitaplığı yüklenemedi; girdi uygulanamaz"));
  int olay, hata, ana, alt;
  if (!x->eklenti_sorgula(d.get(), &olay, &hata, &ana, &alt)) {
    return Hata("X sunucusunda XTEST eklentisi yok; girdi uygulanamaz");
  }
  int xkb_ana = XkbMajorVersion, xkb_alt = XkbMinorVersion, kod, xo, xh;
  if (!XkbQueryExtension(d.get(), &kod, &xo, &xh, &xkb_ana, &xkb_alt)) {
    return Hata("X sunucusunda XKB eklentisi yok; klavye düzeni okunamaz");
  }
  return std::unique_ptr<GirdiYurutucu>(std::make_unique<XTestYurutucu>(std::move(d), *x));
}

std::string klavye_duzeni_kodu() {
  auto d = x11::baglan();
  if (!d) return klavye_duzeni_kodu(std::uint32_t{0});
  return xkb::sunucu_duzen_kodu(d.get());
}

}  // namespace kestrova
