// X11 ekran yakalama arka ucu: XShm ile alma, XDamage ile değişen dikdörtgenler, XRandR ile
// ekranlar ve düzen değişiklikleri, XFixes ile imleç değişiklikleri.
//
// Hasar fark dikdörtgenleriyle bildirilir: sunucu hasarı bir bölgede biriktirir ve her olay yalnız
// bölgeye yeni eklenen dikdörtgeni taşır. Her alma, görüntü alma isteklerinden hemen önce (aynı
// gönderimde, yanıtsız) bölgeyi sıfırlar: sıfırlamadan sonraki her çizim yeniden bildirilir, bildirilmeden
// kalan bir çizim ise bildirilmiş (ve bir sonraki almada alınacak) bir dikdörtgenin içindedir. Bölgeyi
// almak (XFixesFetchRegion) her değişimde bir gidiş dönüştü ve iki süreçte de bir uyanmaydı; olaylar
// çizimi yapan istemcinin istekleri işlenirken zaten yazılır. Sunucu istekleri sırayla işlediğinden
// olayı okunan çizim, ondan sonra gönderilen görüntü alma isteğinden önce bitmiştir. Kimse okumazken
// (oturum yokken) olaylar bölge ekranı kaplayana dek birikir, sonra kesilir.
//
// Paylaşılan bellekteki resim ekranın kalıcı aynasıdır: açılıştan sonra bir kez bütün ekran, sonra
// yalnız hasar gören bantlar (satır aralığı ve hasarların yatay kapsamı) alınır; hasar yoksa hiçbir
// şey alınmaz. Tam genişlikteki bant doğrudan yerine alınır; dar bant, X sunucusu resmi bitişik
// satırlarla yazdığından, bölütün ikinci yarısındaki ara bölgeye alınıp aynadaki yerine kopyalanır.
//
// Başsız host: bağlı çıkışların hiçbiri EDID bildirmiyorsa (fiziksel bir monitör takılı değil;
// Xvfb gibi sanal çerçeve tamponları da böyledir), hiç bağlı çıkış yoksa ya da RandR yoksa,
// ya da çıkış adı sanal bir ekran kartını gösteriyorsa ("Virtual-1": virtio, qxl, vmware).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <span>
#include <thread>

#include <fmt/format.h>

#include "cekirdek/goruntu/kaydirma.hpp"
#include "cekirdek/goruntu/masaustu.hpp"
#include "cekirdek/goruntu/x11_ortak_linux.hpp"
#include "cekirdek/goruntu/yakalama.hpp"
#include "cekirdek/tel/bellek.hpp"

namespace kestrova {

namespace {

using SabitSaat = std::chrono::steady_clock;

ArkaHatasi kalici(std::string m) { return ArkaHatasi{Hata(std::move(m)), false}; }
ArkaHatasi gecici(std::string m) { return ArkaHatasi{Hata(std::move(m)), true}; }

class X11Arkasi final : public YakalamaArkasi {
 public:
  explicit X11Arkasi(x11::EkranBaglantisi d) : d_(std::move(d)) {
    Display* d_p = d_.get();
    kok_ = DefaultRootWindow(d_p);
    int hata;
    randr_var_ = XRRQueryExtension(d_p, &randr_olay_, &hata) != 0;
    if (randr_var_) {
      int ana = 0, alt = 0;
      XRRQueryVersion(d_p, &ana, &alt);
      monitorler_var_ = ana > 1 || (ana == 1 && alt >= 5);
      XRRSelectInput(d_p, kok_, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask);
    }
    int fix_hata;
    xfixes_var_ = XFixesQueryExtension(d_p, &xfixes_olay_, &fix_hata) != 0;
    if (xfixes_var_) {
      int ana = 2, alt = 0;
      XFixesQueryVersion(d_p, &ana, &alt);
      XFixesSelectCursorInput(d_p, kok_, XFixesDisplayCursorNotifyMask);
    }
    int dmg_hata;
    if (xfixes_var_ && XDamageQueryExtension(d_p, &hasar_olay_, &dmg_hata)) {
      hasar_ = XDamageCreate(d_p, kok_, XDamageReportDeltaRectangles);
    }
    shm_var_ = XShmQueryExtension(d_p);
    XFlush(d_p);
  }

  ~X11Arkasi() override {
    kapat();
    shm_birak();
    Display* d = d_.get();
    if (hasar_) XDamageDestroy(d, hasar_);
    XSync(d, False);
  }

  ArkaSonucu<std::vector<HamEkran>> ekranlari_bul() override {
    Display* d = d_.get();
    std::vector<HamEkran> liste;
    if (monitorler_var_) {
      int n = 0;
      XRRMonitorInfo* m = XRRGetMonitors(d, kok_, True, &n);
      for (int i = 0; m && i < n; ++i) {
        if (m[i].width <= 0 || m[i].height <= 0) continue;
        liste.push_back({m[i].x, m[i].y, static_cast<std::uint32_t>(m[i].width),
                         static_cast<std::uint32_t>(m[i].height)});
      }
      if (m) XRRFreeMonitors(m);
    }
    if (liste.empty()) {
      // RandR yoksa ya da monitör bildirmiyorsa bütün kök pencere tek ekrandır.
      XWindowAttributes a;
      if (XGetWindowAttributes(d, kok_, &a) && a.width > 0 && a.height > 0) {
        liste.push_back({0, 0, static_cast<std::uint32_t>(a.width), static_cast<std::uint32_t>(a.height)});
      }
    }
    return liste;
  }

  bool bassiz_mi() override {
    if (!randr_var_) return true;
    Display* d = d_.get();
    XRRScreenResources* k = XRRGetScreenResourcesCurrent(d, kok_);
    if (!k) return true;
    const Atom edid = XInternAtom(d, RR_PROPERTY_RANDR_EDID, True);
    bool fiziksel = false;
    for (int i = 0; i < k->noutput && !fiziksel; ++i) {
      XRROutputInfo* o = XRRGetOutputInfo(d, k, k->outputs[i]);
      if (!o) continue;
      std::string ad(o->name, static_cast<std::size_t>(std::max(0, o->nameLen)));
      std::transform(ad.begin(), ad.end(), ad.begin(), [](unsigned char c) { return std::tolower(c); });
      if (o->connection == RR_Connected && ad.rfind("virtual", 0) != 0 && edid != None) {
        int n = 0;
        Atom* ozellikler = XRRListOutputProperties(d, k->outputs[i], &n);
        for (int j = 0; j < n; ++j) fiziksel = fiziksel || ozellikler[j] == edid;
        if (ozellikler) XFree(ozellikler);
      }
      XRRFreeOutputInfo(o);
    }
    XRRFreeScreenResources(k);
    return !fiziksel;
  }

  std::optional<std::pair<std::uint32_t, std::uint32_t>> kucuk_ekrani_buyut() override {
    auto m = mod_denetimi_ac();
    if (!m) return std::nullopt;
    return kestrova::kucuk_ekrani_buyut(*m);
  }

  std::optional<std::pair<std::uint32_t, std::uint32_t>> cozunurlugu_degistir(
      std::uint32_t w, std::uint32_t h) override {
    auto m = mod_denetimi_ac();
    if (!m) return std::nullopt;
    return kestrova::cozunurlugu_degistir(*m, w, h);
  }

  ArkaSonucu<void> ac(const EkranBilgisi& e) override {
    kapat();
    Display* d = d_.get();
    const int ekran = DefaultScreen(d);
    Visual* gorsel = DefaultVisual(d, ekran);
    const int derinlik = DefaultDepth(d, ekran);
    if ((derinlik != 24 && derinlik != 32) || gorsel->red_mask != 0xFF0000 ||
        gorsel->green_mask != 0xFF00 || gorsel->blue_mask != 0xFF) {
      return kalici(fmt::format("desteklenmeyen ekran biçimi ({} bit)", derinlik));
    }
    alan_ = e;
    // Aynı boyda yeniden açılışta (görüntüleyicinin boyut isteği, ekran seçimi, yeni oturum) önceki
    // paylaşılan bellek kalır: sayfaları iki tarafta da yeniden kurulmaz, ilk tam alma hızlıdır.
    const bool ayni_boy = shm_ && shm_->width == static_cast<int>(alan_.genislik) &&
                          shm_->height == static_cast<int>(alan_.yukseklik);
    if (!ayni_boy) {
      shm_birak();
      if (shm_var_ && !shm_kur(gorsel, derinlik)) shm_birak();
    }
    const std::size_t boy = std::size_t(alan_.genislik) * alan_.yukseklik * 4;
    if (shm_) {
      ayna_.clear();
      ayna_.shrink_to_fit();
    } else if (ayna_.size() != boy) {
      ayna_.clear();
      buyuk_doldur(ayna_, boy, std::uint8_t{0});
    }
    // Eski hasar: ilk tam alma sunucunun bölgesini sıfırlar, sıfırlamadan önceki olayları atar.
    bekleyen_.clear();
    ertelenen_ = Olaylar{};
    ayna_eksik_.clear();
    ilk_ = true;
    tam_gerekli_ = true;
    acik_ = true;
    return {};
  }

  // Bellek (paylaşılan bölüt ya da ayna) bir sonraki açılış için kalır; yok edilirken bırakılır.
  void kapat() override { acik_ = false; }

  ArkaSonucu<BeklemeSonucu> bekle(std::chrono::milliseconds sure) override {
    if (!acik_) return gecici("yakalama açık değil");
    if (ilk_) {
      ilk_ = false;
      return BeklemeSonucu::Degisti;
    }
    Display* d = d_.get();
    if (!hasar_) {
      // XDamage yoksa her bekleme sonunda bütün ekran yeniden alınır.
      std::this_thread::sleep_for(sure);
      olaylari_isle();
      tam_gerekli_ = true;
      return BeklemeSonucu::Degisti;
    }
    // Yakalama sırasında okunmuş olaylar: düzen değişimi önce bildirilir.
    const Olaylar onceki = std::exchange(ertelenen_, Olaylar{});
    if (onceki.duzen) return BeklemeSonucu::ErisimKayboldu;
    // Bekleyen hasar (önceki yakalamanın ardından gelen) varsa beklemeden.
    if (!bekleyen_.empty() || tam_gerekli_) return BeklemeSonucu::Degisti;
    const auto son = SabitSaat::now() + sure;
    bool imlec = onceki.imlec;
    // XFlush çağrılmaz: bağlantıyı da okur; çıkış tamponu burada hep boştur (son istek yanıtlı
    // istekti: görüntü alma).
    for (;;) {
      // Boş bir ekranda her aralıkta tek bir sistem çağrısı: Xlib'in kuyruğu boşsa doğrudan
      // bağlantıda beklenir; okunacak bir şey gelince bir kez okunur.
      if (XEventsQueued(d, QueuedAlready) == 0) {
        const auto kalan = std::chrono::duration_cast<std::chrono::milliseconds>(son - SabitSaat::now());
        if (kalan.count() <= 0) return imlec ? BeklemeSonucu::YalnizImlec : BeklemeSonucu::ZamanAsimi;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        const int r = poll(&p, 1, static_cast<int>(std::min<std::int64_t>(kalan.count(), 1000)));
        if (r < 0 && errno != EINTR) return kalici("X sunucusu beklenirken hata oluştu");
        if (r > 0 && (p.revents & (POLLHUP | POLLERR))) return kalici("X sunucusuyla bağlantı koptu");
        if (r <= 0) continue;
        XEventsQueued(d, QueuedAfterReading);
      }
      const Olaylar o = olaylari_isle();
      imlec = imlec || o.imlec;
      if (o.duzen) return BeklemeSonucu::ErisimKayboldu;
      if (!bekleyen_.empty()) return BeklemeSonucu::Degisti;
    }
  }

  ArkaSonucu<AynaGoruntusu> yakala() override { return hedefle_yakala({}, false); }

  ArkaSonucu<AynaGoruntusu> hedefle_yakala(std::span<std::uint8_t> hedef, bool guncel,
                                           PikselBicimi bicim = PikselBicimi::Bgra,
                                           SeritOzetleri* ozetler = nullptr) override {
    if (!acik_) return gecici("yakalama açık değil");
    const auto w = alan_.genislik, h = alan_.yukseklik;
    // Hasar beklemede alındı; ondan sonra gelen hasarın olayları sonraki beklemede okunur.
    AynaGoruntusu a;
    a.genislik = w;
    a.yukseklik = h;
    a.tam = tam_gerekli_;
    hedef_ = hedef.size() == std::size_t(w) * h * 4 ? hedef.data() : nullptr;
    hedef_bicimi_ = bicim;
    // Satır özetleri yalnız 0x00RRGGBB kopyada ve onun boyundaki tablolarda.
    ozetler_ = hedef_ && bicim == PikselBicimi::Renk && ozetler && ozetler->genislik() == w && ozetler->yukseklik() == h
                   ? ozetler
                   : nullptr;
    // Hedef son karenin kendisiyse ara bölgeye alınan dar bantlar aynaya kopyalanmaz (kare aynanın
    // yerini tutar); değilse aynanın eksik yerleri bu yakalamada yeniden alınır.
    ayna_atla_ = hedef_ && guncel && shm_;
    if (!ayna_atla_ && !ayna_eksik_.empty()) {
      bekleyen_.insert(bekleyen_.end(), ayna_eksik_.begin(), ayna_eksik_.end());
      ayna_eksik_.clear();
    }
    // Satırlar kopyada, birkaç karoluk ya da büyük değişimde özetlenir; bütün ekranı (ilk resim) ve
    // aradaki büyüklükleri planın işçileri özetler.
    if (ozetler_ && (a.tam || !kopyada_ozetlenir(bekleyen_, std::uint64_t{w} * h))) ozetler_ = nullptr;
    if (a.tam) {
      ayna_eksik_.clear();
      bekleyen_.clear();
      const KareAlani hepsi{0, 0, w, h};
      hedef_alanlari_ = std::span(&hepsi, 1);
      sifirlama_bekliyor_ = hasar_ != None;
      if (auto r = bant_al(Bant{0, w, 0, h}); !r) return std::move(r).hata();
      // Sıfırlamadan önceki çizimler (açılıştan önce ve alma başlarken bitenler) bu resimdedir:
      // hasarları yeniden alınmaz. Sonrakilerinki sunucunun bölgesinde kaldığından alınır.
      if (hasar_) ertelenen_ = birlestir(ertelenen_, olaylari_isle(sifirlama_sirasi_));
    } else {
      a.degisen = std::move(bekleyen_);
      bekleyen_.clear();
      if (auto r = alanlari_al(a.degisen); !r) return std::move(r).hata();
      // Alma isteğinin yanıtından önce gelen hasar olaylarının çizimleri sunucuda o istekten önce
      // bitmiştir: aynı karede alınır. Bir tuşun yankısını uygulama birkaç parçada çizer (harf,
      // sonra imleç); ayrı bir kare olsalardı izleyiciye iki güncelleme giderdi.
      for (int tur = 0; tur < EK_ALMA_TURU && hasar_; ++tur) {
        ertelenen_ = birlestir(ertelenen_, olaylari_isle());
        if (bekleyen_.empty() || ertelenen_.duzen) break;
        ek_alanlar_.swap(bekleyen_);
        bekleyen_.clear();
        if (auto r = alanlari_al(ek_alanlar_); !r) return std::move(r).hata();
        a.degisen.insert(a.degisen.end(), ek_alanlar_.begin(), ek_alanlar_.end());
      }
    }
    tam_gerekli_ = false;
    // Çok parçalı eksik (uzun süre aynasız giden kareler) tek dikdörtgene indirilir.
    if (ayna_eksik_.size() > 256) ayna_eksik_.assign(1, kapsayan(ayna_eksik_));
    a.hedefe_yazildi = hedef_ != nullptr;
    a.ozetlendi = ozetler_ != nullptr;
    hedef_ = nullptr;
    ozetler_ = nullptr;
    hedef_alanlari_ = {};
    a.dolgusuz = true;
    a.veri = shm_ ? reinterpret_cast<const std::uint8_t*>(shm_->data) : ayna_.data();
    a.satir_adimi = shm_ ? static_cast<std::size_t>(shm_->bytes_per_line) : std::size_t(w) * 4;
    return a;
  }

 private:
  struct Olaylar {
    bool duzen = false, imlec = false;
  };
  static Olaylar birlestir(Olaylar a, Olaylar b) { return Olaylar{a.duzen || b.duzen, a.imlec || b.imlec}; }

  // Yakalamanın bir yanıtı beklenirken gelen hasar olayları en çok bu kadar kez aynı karede alınır.
  static constexpr int EK_ALMA_TURU = 2;

  // Alanları (yakalamanın hedefine de yazılacak yerler) bantlar hâlinde alır.
  ArkaSonucu<void> alanlari_al(const std::vector<KareAlani>& alanlar) {
    hedef_alanlari_ = alanlar;
    sifirlama_bekliyor_ = hasar_ != None;
    for (const Bant& b : bantlar(alanlar, alan_.genislik)) {
      if (auto r = bant_al(b); !r) {
        // Alınamayan bant kaybolmasın: bir sonraki yakalama bütün ekranı alır.
        tam_gerekli_ = true;
        return r;
      }
    }
    return {};
  }

  // Xlib'in kuyruğundaki olayları (yeniden okumadan) işler; hasar dikdörtgenleri bekleyenlere eklenir
  // (`en_eski_sira`dan önceki isteklerin arasında üretilmiş olanlar atılır).
  Olaylar olaylari_isle(unsigned long en_eski_sira = 0) {
    Display* d = d_.get();
    Olaylar s;
    while (XEventsQueued(d, QueuedAlready) > 0) {
      XEvent o;
      XNextEvent(d, &o);
      if (hasar_ && o.type == hasar_olay_ + XDamageNotify) {
        if (o.xany.serial >= en_eski_sira) hasar_ekle(reinterpret_cast<const XDamageNotifyEvent&>(o).area);
      } else if (randr_var_ && (o.type == randr_olay_ + RRScreenChangeNotify || o.type == randr_olay_ + RRNotify)) {
        XRRUpdateConfiguration(&o);
        s.duzen = true;
      } else if (xfixes_var_ && o.type == xfixes_olay_ + XFixesCursorNotify) {
        s.imlec = true;
      }
    }
    return s;
  }

  // Kök pencerenin bir hasar dikdörtgeninin seçili ekrana düşen kısmı (ekranın kendi koordinatlarında)
  // bekleyenlere eklenir.
  void hasar_ekle(const XRectangle& r) {
    const long sx = alan_.x, sy = alan_.y;
    const long ex = sx + long(alan_.genislik), ey = sy + long(alan_.yukseklik);
    const long x0 = std::max<long>(r.x, sx), y0 = std::max<long>(r.y, sy);
    const long x1 = std::min<long>(long(r.x) + r.width, ex), y1 = std::min<long>(long(r.y) + r.height, ey);
    if (x0 >= x1 || y0 >= y1) return;
    bekleyen_.push_back({static_cast<std::uint32_t>(x0 - sx), static_cast<std::uint32_t>(y0 - sy),
                         static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0)});
    // Çok parçalı bir hasar (binlerce küçük dikdörtgen) tek dikdörtgene indirilir.
    if (bekleyen_.size() > 256) bekleyen_.assign(1, kapsayan(bekleyen_));
  }

  // Değişim kopyada özetlenecek mi (`paralel_ozet_karo_esigi`nin yanındaki açıklama): değdiği karolar
  // (örtüşen alanların ortak karoları yeniden sayılır) eşikten az ya da alanların toplamı ekranın
  // yarısından (planın bütün kareyi işlediği gibi) ya da piksel eşiğinden çok.
  static bool kopyada_ozetlenir(const std::vector<KareAlani>& alanlar, std::uint64_t ekran) {
    std::uint64_t karolar = 0, alan = 0;
    for (const KareAlani& a : alanlar) {
      if (a.genislik == 0 || a.yukseklik == 0) continue;
      const std::uint64_t x1 = std::uint64_t{a.x} + a.genislik, y1 = std::uint64_t{a.y} + a.yukseklik;
      karolar += ((x1 - 1) / 64 - a.x / 64 + 1) * ((y1 - 1) / 64 - a.y / 64 + 1);
      alan += std::uint64_t{a.genislik} * a.yukseklik;
    }
    return karolar < paralel_ozet_karo_esigi || alan * 2 > ekran || alan >= kopyada_ozet_piksel_esigi;
  }

  static KareAlani kapsayan(const std::vector<KareAlani>& alanlar) {
    KareAlani b = alanlar.front();
    std::uint32_t x1 = b.x + b.genislik, y1 = b.y + b.yukseklik;
    for (const KareAlani& k : alanlar) {
      b.x = std::min(b.x, k.x);
      b.y = std::min(b.y, k.y);
      x1 = std::max(x1, k.x + k.genislik);
      y1 = std::max(y1, k.y + k.yukseklik);
    }
    b.genislik = x1 - b.x;
    b.yukseklik = y1 - b.y;
    return b;
  }

  // Ekranın alınacak bir parçası: [x0, x1) × [y0, y1).
  struct Bant {
    std::uint32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  };

  // Hasarlar satır aralıklarına göre bantlara toplanır (16 satırdan yakın aralıklar birleşir, her bant
  // tek alma isteğidir); bandın yatay kapsamı içindeki hasarlarınkidir.
  static std::vector<Bant> bantlar(const std::vector<KareAlani>& alanlar, std::uint32_t genislik) {
    std::vector<Bant> v;
    for (const KareAlani& a : alanlar) {
      const std::uint32_t x1 = std::min<std::uint64_t>(genislik, std::uint64_t{a.x} + a.genislik);
      if (a.x >= x1 || a.yukseklik == 0) continue;
      v.push_back(Bant{a.x, x1, a.y, a.y + a.yukseklik});
    }
    std::sort(v.begin(), v.end(), [](const Bant& a, const Bant& b) { return a.y0 < b.y0; });
    std::vector<Bant> s;
    for (const Bant& b : v) {
      if (!s.empty() && b.y0 <= s.back().y1 + 16) {
        s.back().y1 = std::max(s.back().y1, b.y1);
        s.back().x0 = std::min(s.back().x0, b.x0);
        s.back().x1 = std::max(s.back().x1, b.x1);
      } else {
        s.push_back(b);
      }
    }
    return s;
  }

  // Bandı aynaya alır (dördüncü bayt X sunucusunun yazdığı gibi kalır). Paylaşılan bellekte tam
  // genişlikteki bant doğrudan yerine, dar bant ara bölgeye (sığmayan bant satır parçalarıyla) alınır.
  ArkaSonucu<void> bant_al(const Bant& b) {
    if (b.y0 >= b.y1 || b.x0 >= b.x1) return {};
    const std::uint32_t bw = b.x1 - b.x0;
    if (!shm_ || bw == alan_.genislik) return parca_al(b);
    const std::size_t ara_satir = ara_boyu_ / (std::size_t(bw) * 4);
    for (std::uint32_t y = b.y0; y < b.y1;) {
      const std::uint32_t son = static_cast<std::uint32_t>(std::min<std::size_t>(b.y1, y + ara_satir));
      if (auto r = parca_al(Bant{b.x0, b.x1, y, son}); !r) return r;
      y = son;
    }
    return {};
  }

  ArkaSonucu<void> parca_al(const Bant& b) {
    Display* d = d_.get();
    const std::uint32_t bw = b.x1 - b.x0, bh = b.y1 - b.y0;
    const bool dogrudan = shm_ && bw == alan_.genislik;
    XImage* resim = nullptr;
    XImage serit{};
    {
      x11::HataTuzagi tuzak(d);
      // Almanın ilk isteğinden önce sunucunun hasar bölgesi sıfırlanır (yanıtsız; görüntü alma
      // isteğiyle aynı gönderimde gider, tuzak onun yanıtıyla biter).
      if (std::exchange(sifirlama_bekliyor_, false)) {
        sifirlama_sirasi_ = NextRequest(d);
        XDamageSubtract(d, hasar_, None, None);
      }
      bool tamam = false;
      if (shm_) {
        serit = *shm_;
        serit.width = static_cast<int>(bw);
        serit.height = static_cast<int>(bh);
        // Yerinde alınan bant aynanın satır uzunluğuyla, ara bölgedeki bitişik satırlarla yazılır.
        serit.bytes_per_line = dogrudan ? shm_->bytes_per_line : static_cast<int>(bw * 4);
        serit.data = dogrudan ? shm_->data + std::size_t(b.y0) * static_cast<std::size_t>(shm_->bytes_per_line) : ara_;
        tamam = XShmGetImage(d, kok_, &serit, alan_.x + static_cast<int>(b.x0), alan_.y + static_cast<int>(b.y0), AllPlanes);
        resim = &serit;
      } else {
        resim = XGetImage(d, kok_, alan_.x + static_cast<int>(b.x0), alan_.y + static_cast<int>(b.y0), bw, bh, AllPlanes,
                          ZPixmap);
        tamam = resim != nullptr;
      }
      if (tuzak.bitir() != 0 || !tamam) {
        if (resim && resim != &serit) XDestroyImage(resim);
        return gecici("ekran görüntüsü alınamadı");
      }
    }
    if (resim->bits_per_pixel != 32 || resim->width < static_cast<int>(bw) || resim->height < static_cast<int>(bh)) {
      const int bpp = resim->bits_per_pixel;
      if (resim != &serit) XDestroyImage(resim);
      return kalici(fmt::format("desteklenmeyen ekran biçimi ({} bit/piksel)", bpp));
    }
    const bool ters = resim->byte_order != LSBFirst;
    // Ara bölgeye alınan bant, hedef son kareyse yalnız hedefe yazılır.
    const bool aynasiz = ayna_atla_ && shm_ && !dogrudan && !ters;
    const std::size_t adim = shm_ ? static_cast<std::size_t>(shm_->bytes_per_line) : std::size_t(alan_.genislik) * 4;
    std::uint8_t* taban = shm_ ? reinterpret_cast<std::uint8_t*>(shm_->data) : ayna_.data();
    for (std::uint32_t y = b.y0; y < b.y1; ++y) {
      std::uint8_t* hedef = taban + std::size_t(y) * adim + std::size_t(b.x0) * 4;
      const auto* kaynak = reinterpret_cast<const std::uint8_t*>(resim->data) +
                           std::size_t(y - b.y0) * static_cast<std::size_t>(resim->bytes_per_line);
      if (ters) {
        for (std::uint32_t x = 0; x < bw; ++x) {
          const std::uint8_t mavi = kaynak[x * 4 + 3], yesil = kaynak[x * 4 + 2], kirmizi = kaynak[x * 4 + 1];
          hedef[x * 4 + 0] = mavi;
          hedef[x * 4 + 1] = yesil;
          hedef[x * 4 + 2] = kirmizi;
          hedef[x * 4 + 3] = 255;
        }
        continue;
      }
      // Dördüncü bayt dolgu: aynada olduğu gibi kalır, kareye kopyalanırken 255 yapılır.
      if (hedef != kaynak && !aynasiz) std::memcpy(hedef, kaynak, std::size_t(bw) * 4);
    }
    if (hedef_) hedefe_yaz(b, resim, ters, aynasiz);
    if (resim != &serit) XDestroyImage(resim);
    return {};
  }

  // Parçanın, bu yakalamanın alanlarına düşen yerleri kareye (istenen biçimde): satır az önce
  // aynaya alındığından önbellektedir; bayt sırası ters resimde ayna (çevrilmiş hâli) okunur.
  // Şerit özetleri istendiyse kare satır satır yazılır: satırın bütün kesitleri yazılınca değdikleri
  // şerit parçaları, satır önbellekteyken özetlenir (kare bir daha okunmaz).
  void hedefe_yaz(const Bant& b, const XImage* resim, bool ters, bool aynasiz) {
    const std::size_t adim = shm_ ? static_cast<std::size_t>(shm_->bytes_per_line) : std::size_t(alan_.genislik) * 4;
    const std::uint8_t* taban = shm_ ? reinterpret_cast<const std::uint8_t*>(shm_->data) : ayna_.data();
    const std::size_t hedef_adimi = std::size_t(alan_.genislik) * 4;
    kesitler_.clear();
    std::uint32_t ilk = b.y1, son = b.y0;
    for (const KareAlani& r : hedef_alanlari_) {
      const std::uint32_t x0 = std::max(b.x0, r.x), x1 = std::min<std::uint64_t>(b.x1, std::uint64_t{r.x} + r.genislik);
      const std::uint32_t y0 = std::max(b.y0, r.y), y1 = std::min<std::uint64_t>(b.y1, std::uint64_t{r.y} + r.yukseklik);
      if (x0 >= x1 || y0 >= y1) continue;
      if (aynasiz) ayna_eksik_.push_back({x0, y0, x1 - x0, y1 - y0});
      kesitler_.push_back(Bant{x0, x1, y0, y1});
      ilk = std::min(ilk, y0);
      son = std::max(son, y1);
    }
    if (kesitler_.empty()) return;
    auto kesit_yaz = [&](const Bant& k, std::uint32_t y) {
      const std::uint8_t* kaynak =
          ters ? taban + std::size_t(y) * adim + std::size_t(k.x0) * 4
               : reinterpret_cast<const std::uint8_t*>(resim->data) +
                     std::size_t(y - b.y0) * static_cast<std::size_t>(resim->bytes_per_line) + std::size_t(k.x0 - b.x0) * 4;
      bicimle_kopyala(hedef_bicimi_, kaynak, hedef_ + std::size_t(y) * hedef_adimi + std::size_t(k.x0) * 4, k.x1 - k.x0);
    };
    if (!ozetler_) {
      for (const Bant& k : kesitler_)
        for (std::uint32_t y = k.y0; y < k.y1; ++y) kesit_yaz(k, y);
      return;
    }
    // Özetlenecek yatay aralıklar soldan sağa: örtüşen ya da aynı şeride düşen kesitlerin şeritleri
    // bir kez özetlenir.
    std::sort(kesitler_.begin(), kesitler_.end(), [](const Bant& a, const Bant& c) { return a.x0 < c.x0; });
    for (std::uint32_t y = ilk; y < son; ++y) {
      for (const Bant& k : kesitler_)
        if (y >= k.y0 && y < k.y1) kesit_yaz(k, y);
      const auto* satir = reinterpret_cast<const std::uint32_t*>(hedef_ + std::size_t(y) * hedef_adimi);
      std::uint32_t ozetli = 0;  // bu satırda özetlenmiş şeritlerin sonu (piksel)
      for (const Bant& k : kesitler_) {
        if (y < k.y0 || y >= k.y1 || k.x1 <= ozetli) continue;
        ozetler_->satir_ozetle(satir, y, std::max(k.x0, ozetli), k.x1);
        ozetli = std::min<std::uint64_t>(alan_.genislik, (std::uint64_t{k.x1} + 63) / 64 * 64);
      }
    }
  }

  bool shm_kur(Visual* gorsel, int derinlik) {
    // Bölütün ikinci kısmı dar bantların ara bölgesi (aynanın yarısı; daha büyük bant parça parça alınır).
    const auto ara = [](const XImage& r) {
      const std::size_t boy = std::size_t(r.bytes_per_line) * std::size_t(r.height);
      return std::max<std::size_t>(boy / 2, std::size_t(r.bytes_per_line) * 16);
    };
    if (!bolut_.kur(d_.get(), gorsel, derinlik, alan_.genislik, alan_.yukseklik, false, ara)) return false;
    shm_ = bolut_.resim();
    ara_ = bolut_.ek();
    ara_boyu_ = ara(*shm_);
    return true;
  }

  void shm_birak() {
    bolut_.birak();
    shm_ = nullptr;
    ara_ = nullptr;
    ara_boyu_ = 0;
  }

  x11::EkranBaglantisi d_;
  Window kok_ = None;
  bool randr_var_ = false, monitorler_var_ = false, xfixes_var_ = false, shm_var_ = false;
  int randr_olay_ = 0, xfixes_olay_ = 0, hasar_olay_ = 0;
  Damage hasar_ = None;
  x11::ShmResmi bolut_;
  XImage* shm_ = nullptr;  // bölütün resmi, kuruluysa
  char* ara_ = nullptr;  // dar bantların alındığı yer (bölütün aynadan sonraki kısmı)
  std::size_t ara_boyu_ = 0;
  EkranBilgisi alan_;
  bool acik_ = false, ilk_ = false, tam_gerekli_ = true;
  std::vector<KareAlani> bekleyen_;   // alınmayı bekleyen hasar, ekranın koordinatlarında
  std::vector<KareAlani> ek_alanlar_;  // yakalama sırasında gelen hasar (aynı karede alınır)
  Olaylar ertelenen_;                  // yakalama sırasında okunan düzen ve imleç olayları
  bool sifirlama_bekliyor_ = false;     // sıradaki görüntü alma isteğinden önce hasar bölgesi sıfırlanacak
  unsigned long sifirlama_sirasi_ = 0;  // son sıfırlama isteğinin sıra numarası
  std::vector<std::uint8_t> ayna_;    // paylaşılan bellek yoksa ekranın kalıcı kopyası
  // Süren yakalamanın kare belleği (yoksa boş) ve oraya yazılacak alanlar.
  std::uint8_t* hedef_ = nullptr;
  PikselBicimi hedef_bicimi_ = PikselBicimi::Bgra;
  std::span<const KareAlani> hedef_alanlari_;
  bool ayna_atla_ = false;
  SeritOzetleri* ozetler_ = nullptr;  // süren yakalamada hedefin satırlarının özetlendiği yer
  std::vector<Bant> kesitler_;        // hedefe_yaz'ın ara belleği
  // Aynanın eksik yerleri: yalnız karelere yazılmış (aynadaki içerikleri eski) alanlar.
  std::vector<KareAlani> ayna_eksik_;
};

}  // namespace

ArkaSonucu<std::unique_ptr<YakalamaArkasi>> yakalama_arkasi_kur() {
  auto d = x11::baglan();
  if (!d) return kalici("X ekranına bağlanılamadı (DISPLAY ayarlı mı?)");
  return std::unique_ptr<YakalamaArkasi>(std::make_unique<X11Arkasi>(std::move(d)));
}

}  // namespace kestrova
