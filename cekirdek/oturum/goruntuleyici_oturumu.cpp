// Görüntüleyici oturumu: bağlantı, el sıkışma, kabul bildirimi, oturum görevleri ve alma döngüsü.
#include "cekirdek/oturum/goruntuleyici_oturumu.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <limits>
#include <set>
#include <system_error>

#include "cekirdek/goruntu/karo.hpp"
#include "cekirdek/goruntu/cozucu.hpp"
#include "cekirdek/oturum/hiz.hpp"
#include "cekirdek/oturum/oturum_ic.hpp"
#include "cekirdek/tel/bellek.hpp"
#include "cekirdek/tel/olcum_izi.hpp"

namespace kestrova {

namespace {

using namespace asio::experimental::awaitable_operators;
using Saniye = std::chrono::steady_clock;

using oturum_ic::sorunsuz;

// Kanala sığmayan bir resim varken alma döngüsü bu aralıkla yeniden dener; başka bekleyen iş yokken
// yalnız güvenlik ağı olarak BOSTA_BEKLEME'de bir uyanır (parça gelince ya da okuyucular bitince
// zaten uyanır).
constexpr std::chrono::milliseconds ALMA_BEKLEMESI{50};
constexpr std::chrono::seconds BOSTA_BEKLEME{1};
constexpr std::chrono::milliseconds BOYUT_BEKLEMESI{5};
constexpr int BOYUT_DENEMESI = 200;
constexpr std::chrono::milliseconds EK_BEKLEME{300};
constexpr std::chrono::seconds IZ_ARALIGI{1};
constexpr std::size_t PARCA_KANALI_KAPASITESI = 64;
// İz için görülen numaraların kümesi: kopyalar birkaç yüz ms içinde gelir; eskiler atılır.
constexpr std::size_t IZ_KUMESI_SINIRI = 4096;

// İlk karo güncellemesinin tuvali (1080p'de 8 MB) ayrı bir iş parçacığında önceden kurulur: bellek
// sayfalarının ilk dokunuşta kurulması (bu makinelerde 5–25 ms) ilk resmin yolundan çıkar. Sayfalar
// oturumun başında, bağlantı kurulurken en yaygın ekran boyu kadar kurulur; hostun ekran listesi
// (ilk parçadan önce gelir) gelince tuval seçili ekranın boyuna getirilir (büyükse yeniden ayrılır).
// İş parçacığı da oturumun başında açılır: pencere sistemi kitaplıkları yüklenirken süreçte iş
// parçacığı açmak yükleyicinin kilidini bekletir. Boş tuvalin aynı boyda siyah bir tuvalle
// değiştirilmesi sonucu değiştirmez: boş tuval ilk güncellemenin boyunda siyah bir tuval olurdu.
constexpr std::size_t ONCEDEN_KURULAN_PIKSEL = std::size_t{1920} * 1080;

class TuvalHazirligi {
 public:
  TuvalHazirligi() {
    // İş parçacığı açılamazsa hazırlık yoktur; ilk güncelleme tuvalini kendisi kurar.
    try {
      tuval_ = std::async(std::launch::async, [f = boyut_.get_future()]() mutable -> std::optional<Tuval> {
        Tuval t;
        buyuk_doldur(t.pikseller, ONCEDEN_KURULAN_PIKSEL, std::uint32_t{0});
        const auto [w, h] = f.get();
        if (w == 0 || h == 0) return std::nullopt;
        buyuk_doldur(t.pikseller, std::size_t{w} * h, std::uint32_t{0});
        t.genislik = w;
        t.yukseklik = h;
        return t;
      });
    } catch (const std::system_error&) {
    }
  }
  TuvalHazirligi(const TuvalHazirligi&) = delete;
  TuvalHazirligi& operator=(const TuvalHazirligi&) = delete;
  // İstenmemişse iş parçacığı boş bir boyutla biter; gelecek onu bekler.
  ~TuvalHazirligi() { boyut_ver(0, 0); }

  // İlk ekran listesinin seçili ekranı; sonrakiler bir şey değiştirmez.
  void ekran_listesi(const OturumMesaji& m) {
    const auto* l = m.al<OturumMesaji::EkranListesi>();
    if (!l || l->secili >= l->ekranlar.size()) return;
    const EkranBilgisi& e = l->ekranlar[l->secili];
    if (e.genislik > en_buyuk_ekran_genisligi || e.yukseklik > en_buyuk_ekran_yuksekligi) return;
    boyut_ver(e.genislik, e.yukseklik);
  }

  // Hazırlanan tuval bu boydaysa onu verir (kurulması sürüyorsa bitmesini bekler); bir kez.
  std::optional<Tuval> al(std::uint32_t genislik, std::uint32_t yukseklik) {
    if (alindi_ || !istendi_ || !tuval_.valid()) return std::nullopt;
    alindi_ = true;
    std::optional<Tuval> t = tuval_.get();
    if (!t || t->genislik != genislik || t->yukseklik != yukseklik) return std::nullopt;
    return t;
  }

 private:
  void boyut_ver(std::uint32_t w, std::uint32_t h) {
    if (std::exchange(istendi_, true)) return;
    boyut_.set_value({w, h});
  }

  std::promise<std::pair<std::uint32_t, std::uint32_t>> boyut_;
  std::future<std::optional<Tuval>> tuval_;
  bool istendi_ = false;
  bool alindi_ = false;
};

// Eşyordam sonuçları varsayılan kurulabilir olmalı (co_spawn); hata isteğe bağlı tutulur.
struct Sonuclanan {
  std::optional<Hata> hata;
};

// Alma döngüsünün kendine ait durumu.
struct AlmaDurumu {
  std::uint16_t host_surumu = 1;
  std::shared_ptr<KontrolYazici> yazici;
  std::shared_ptr<ParcaKanali> parcalar;
  std::shared_ptr<Kanal<GelenKare>> kare_kanali;
  std::function<KareTeslimi(GelenKare&&)> kare_alici;
  bool alici_kapandi = false;  // kare_alici bir kez Kapali dedi
  std::shared_ptr<std::atomic<std::uint32_t>> gecikme_hucresi;
  SiraTamponu h264 = SiraTamponu::h264_tamponu();
  SiraTamponu karo = SiraTamponu::karo_tamponu();
  std::unique_ptr<H264Cozucu> cozucu;
  std::shared_ptr<TuvalHazirligi> tuval_hazirligi;

  // Son çözülen H.264 resmi (çözücünün kalıcı resmi) ve karo tuvali. Karo tuvalinin temeli son
  // H.264 resmidir: ilk karo güncellemesi gelince ondan kopyalanır.
  const CozulmusKare* h264_resmi = nullptr;
  Tuval tuval;
  bool taban_bekliyor = false;

  // Çağırana verilmeyi bekleyen resim: hangi kaynaktan, numarası ve damgası.
  enum class Kaynak { Yok, H264, Karo };
  struct BekleyenResim {
    Kaynak kaynak = Kaynak::Yok;
    std::uint32_t sira = 0;
    std::uint64_t damga = 0;
  };
  std::optional<BekleyenResim> bekleyen_resim;

  // Fark kipi: çağıranın elindeki resmin kaynağı ve ondan bu yana değişen hücreler. Ondan bu yana
  // uygulanan kopyalar, önlerinde değişen hücre yokken, pikselleriyle değil kopya olarak verilir
  // (kaydırılan alanın pikselleri pencerenin resminde zaten vardır).
  bool farklar = false;
  Kaynak verilen = Kaynak::Yok;
  HucreIzi degisen;
  std::vector<Kopya> bekleyen_kopyalar;

  std::uint64_t son_damga = 0;

  bool iz = false;
  std::function<void(const std::string&)> iz_yazici;
  // Ölçüm izinin ilk kez geçilen adımları.
  std::atomic<bool> iz_ilk_parca{false}, iz_ilk_karo{false}, iz_ilk_resim{false};
  std::uint64_t iz_datagram = 0;
  std::uint64_t iz_akis = 0;
  std::set<std::uint32_t> gorulen;
  Saniye::time_point son_iz{};
};

Gorev<void> ileti_gonder(KontrolYazici& yazici, const OturumMesaji& ileti) {
  // Onay yazılamazsa yok sayılır: kopan bağlantıyı döngü kapanış nedeninden anlar.
  (void)co_await yazici.yaz(ileti);
}

Gorev<void> bos_gorev() { co_return; }

Gorev<void> sonsuz_bekle() {
  asio::steady_timer t(co_await asio::this_coro::executor, Saniye::time_point::max());
  (void)co_await t.async_wait(sorunsuz);
}

void iz_satiri(AlmaDurumu& d) {
  const auto simdi = Saniye::now();
  if (simdi - d.son_iz < IZ_ARALIGI) return;
  d.son_iz = simdi;
  const std::string satir = fmt::format("[iz-goruntuleyici] ilk gelen: datagram {}, akış {}\n", d.iz_datagram, d.iz_akis);
  d.iz_datagram = 0;
  d.iz_akis = 0;
  if (d.iz_yazici)
    d.iz_yazici(satir);
  else
    std::fputs(satir.c_str(), stderr);
}

void izde_say(AlmaDurumu& d, const GelenParca& p) {
  if (!d.gorulen.insert(p.baslik.sira).second) return;
  if (d.gorulen.size() > IZ_KUMESI_SINIRI) d.gorulen.erase(d.gorulen.begin());
  if (p.datagramla)
    ++d.iz_datagram;
  else
    ++d.iz_akis;
}

void sirala(AlmaDurumu& d, GelenParca p) {
  // Numaranın 31. biti türünü söyler; türüyle çelişen numara bozuk bir hostundur. Kabul edilse
  // tamponun `son`unu öbür türün sayı aralığına atlatır ve sonraki bütün parçalar atılırdı.
  const bool karo_numarasi = (p.baslik.sira & KARO_BITI) != 0;
  if (karo_numarasi != p.karo) return;
  auto& tampon = p.karo ? d.karo : d.h264;
  tampon.siraya_ekle(p.baslik, std::move(p.veri), Saniye::now());
}

void resmi_ver(AlmaDurumu& d);

Gorev<void> h264_ogesini_isle(AlmaDurumu& d, SiraOgesi oge) {
  if (std::holds_alternative<SiraOgesi::Kayip>(oge.oge)) {
    const OturumMesaji iste = OturumMesaji::AnahtarKareIste{};
    co_await ileti_gonder(*d.yazici, iste);
    co_return;
  }
  auto& parca = std::get<SiraOgesi::Parca>(oge.oge);
  // Çözücü kendi resmini yerinde günceller; değişen hücreler bekleyen farka eklenir.
  auto cozulen = h264_coz_yerinde(*d.cozucu, parca.veri, parca.baslik.genislik, parca.baslik.yukseklik, d.degisen);
  if (!cozulen) {
    const OturumMesaji iste = OturumMesaji::AnahtarKareIste{};
    co_await ileti_gonder(*d.yazici, iste);
  } else if (*cozulen) {
    d.h264_resmi = *cozulen;
    if (d.verilen != AlmaDurumu::Kaynak::H264) d.degisen.hepsi();
    if (parca.baslik.zaman >= d.son_damga) {
      d.son_damga = parca.baslik.zaman;
      if (d.host_surumu >= 3) d.taban_bekliyor = true;
      d.bekleyen_resim = AlmaDurumu::BekleyenResim{AlmaDurumu::Kaynak::H264, parca.sira, parca.baslik.zaman};
      // Bütün resim kipinde her H.264 resmi onaydan önce verilir ya da düşer.
      if (!d.farklar) resmi_ver(d);
    }
  }
  const OturumMesaji alindi = OturumMesaji::KareAlindi{parca.sira};
  co_await ileti_gonder(*d.yazici, alindi);
}

// Uygulanan bir karo güncellemesinin değiştirdiği hücreler (karo ızgarası hücre ızgarasıdır).
// `tamam`: güncelleme bütünüyle uygulandı; değilse kopyaları da hücre sayılır.
void karo_degisikligini_isle(AlmaDurumu& d, const KaroGuncelleme& g, bool boyut_degisti, bool tamam = true) {
  if (boyut_degisti || d.degisen.genislik() != d.tuval.genislik || d.degisen.yukseklik() != d.tuval.yukseklik) {
    d.degisen.boyutla(d.tuval.genislik, d.tuval.yukseklik);
    d.degisen.hepsi();
  }
  if (d.verilen != AlmaDurumu::Kaynak::Karo) d.degisen.hepsi();
  // Kopya verilen resmin üstünde de aynı sonucu verir, kaynağında henüz verilmemiş bir değişiklik
  // yoksa; varsa o yerler kopyanın hedefinde de değişmiş sayılır (hücre olarak gider). Pencere
  // geride kalıp güncellemeler birikince de kaydırmalar kopya olarak kalır, kaydırılan alanın
  // bütün hücreleri gitmez.
  const bool kopya_kalir = tamam && d.farklar && !d.degisen.tam();
  const std::uint32_t sutunlar = karo_sutun_sayisi(d.tuval.genislik);
  for (const Kopya& k : g.kopyalar) {
    if (kopya_kalir) {
      kopyayla_tasi(d.degisen, k);
      d.bekleyen_kopyalar.push_back(k);
    } else {
      d.degisen.alan_ekle(k.hedef_x, k.hedef_y, k.genislik, k.yukseklik);
    }
  }
  for (const Karo& k : g.karolar) d.degisen.hucre_ekle(std::uint32_t{k.satir} * sutunlar + k.sutun);
}

// Karo öğesini uygular; hosta gidecek bildirimi (onay ya da uygulanamadı) `iletiler`e ekler: alma döngüsü
// onları resmi verdikten sonra gönderir.
void karo_ogesini_isle(AlmaDurumu& d, SiraOgesi oge, std::vector<OturumMesaji>& iletiler) {
  if (const auto* kayip = std::get_if<SiraOgesi::Kayip>(&oge.oge)) {
    iletiler.emplace_back(OturumMesaji::GuncellemeUygulanamadi{kayip->sira.value_or(0)});
    return;
  }
  auto& parca = std::get<SiraOgesi::Parca>(oge.oge);
  bool taban_kondu = false;
  if (d.taban_bekliyor && d.h264_resmi) {
    // H.264'ten karolara geçişte ilk güncelleme son H.264 resminin üstüne uygulanır.
    const CozulmusKare& r = *d.h264_resmi;
    d.tuval = Tuval{r.pikseller, r.genislik, r.yukseklik};
    d.taban_bekliyor = false;
    taban_kondu = true;
  }
  bool uygulandi = false;
  const std::uint32_t eski_g = d.tuval.genislik, eski_y = d.tuval.yukseklik;
  auto guncelleme = ikili_coz<KaroGuncelleme>(parca.veri);
  if (guncelleme && d.tuval.pikseller.empty() && d.tuval_hazirligi) {
    if (auto t = d.tuval_hazirligi->al(guncelleme->genislik, guncelleme->yukseklik)) d.tuval = std::move(*t);
  }
  if (guncelleme) uygulandi = karo_guncellemesini_uygula(d.tuval, *guncelleme).tamam();
  if (taban_kondu || (guncelleme && (d.tuval.genislik != eski_g || d.tuval.yukseklik != eski_y))) {
    d.degisen.boyutla(d.tuval.genislik, d.tuval.yukseklik);
    d.degisen.hepsi();
  }
  if (!uygulandi) {
    // Başarısız bir uygulama tuvalin bir kısmını değiştirmiş olabilir.
    if (guncelleme) karo_degisikligini_isle(d, *guncelleme, false, false);
    iletiler.emplace_back(OturumMesaji::GuncellemeUygulanamadi{parca.sira});
    return;
  }
  karo_degisikligini_isle(d, *guncelleme, false);
  olcum_izi_ilk(d.iz_ilk_karo, "g.ilk_karo_uygulandi");
  d.bekleyen_resim = AlmaDurumu::BekleyenResim{AlmaDurumu::Kaynak::Karo, parca.sira, parca.baslik.zaman};
  iletiler.emplace_back(OturumMesaji::KareAlindi{parca.sira});
}

// Resimleri alan taraf hâlâ açık mı (kanal ya da alıcı işlev).
bool teslim_acik(const AlmaDurumu& d) {
  if (d.kare_alici) return !d.alici_kapandi;
  return d.kare_kanali && d.kare_kanali->is_open();
}

// Resmi kanala ya da alıcı işleve verir; alındıysa true.
bool teslim_et(AlmaDurumu& d, GelenKare&& kare) {
  if (!d.kare_alici) return d.kare_kanali->try_send(asio::error_code{}, std::move(kare));
  const KareTeslimi t = d.kare_alici(std::move(kare));
  if (t == KareTeslimi::Kapali) d.alici_kapandi = true;
  return t == KareTeslimi::Alindi;
}

// Bekleyen resmi çağırana verir. Bütün resim kipinde: H.264 resmi yer yoksa düşer, karo resmi sonraki
// tura kalır. Fark kipinde hiçbir resim düşmez; değişen hücreler verilince sıfırlanır.
void resmi_ver(AlmaDurumu& d) {
  if (!d.bekleyen_resim) return;
  const AlmaDurumu::BekleyenResim b = *d.bekleyen_resim;
  if (b.kaynak == AlmaDurumu::Kaynak::Karo && b.damga < d.son_damga) {
    d.bekleyen_resim.reset();
    return;
  }
  if (!teslim_acik(d)) return;
  const bool karo = b.kaynak == AlmaDurumu::Kaynak::Karo;
  if (!karo && !d.h264_resmi) {
    d.bekleyen_resim.reset();
    return;
  }
  const std::vector<std::uint32_t>& p = karo ? d.tuval.pikseller : d.h264_resmi->pikseller;
  const std::uint32_t w = karo ? d.tuval.genislik : d.h264_resmi->genislik;
  const std::uint32_t h = karo ? d.tuval.yukseklik : d.h264_resmi->yukseklik;
  GelenKare kare{{}, b.damga, b.sira, w, h, {}};
  const bool fark = d.farklar && d.verilen == b.kaynak && !d.degisen.tam() && d.degisen.genislik() == w &&
                    d.degisen.yukseklik() == h;
  if (fark) {
    kare.hucreler = d.degisen.hucreler();
    if (kare.hucreler.empty() && d.bekleyen_kopyalar.empty()) {
      d.bekleyen_resim.reset();  // değişen bir şey yok: verilecek resim öncekinin aynısı
      return;
    }
    kare.kopyalar = d.bekleyen_kopyalar;
    hucreleri_cikar(p, w, h, kare.hucreler, kare.pikseller);
  } else {
    // Kaynak yerinde kalır (sonraki güncellemeler onun üstüne); kopyası gider.
    buyuk_boyutla(kare.pikseller, p.size());
    std::copy(p.begin(), p.end(), kare.pikseller.begin());
  }
  // Pencere resmi kanaldan hemen alıp kendi adımını yazabilir: an resim verilmeden önce alınır.
  const OlcumAni verildi = olcum_ani();
  if (teslim_et(d, std::move(kare))) {
    olcum_izi_ilk(d.iz_ilk_resim, "g.ilk_resim_verildi", verildi);
    if (karo) d.son_damga = b.damga;
    d.bekleyen_resim.reset();
    d.verilen = b.kaynak;
    d.degisen.boyutla(w, h);
    d.degisen.temizle();
    d.bekleyen_kopyalar.clear();
  } else if (!karo && !d.farklar) {
    d.bekleyen_resim.reset();
  }
}

// Alma döngüsünün bir sonraki beklemesi: parça gelince zaten uyanır; bunun dışında yalnız sıralama
// tamponlarından birinde kayıp kuralının işleyeceği an ya da kanala sığmamış bir resim onu bekletir.
std::chrono::nanoseconds bekleme_suresi(const AlmaDurumu& d, std::chrono::nanoseconds sinir, Saniye::time_point simdi) {
  if (d.bekleyen_resim) return ALMA_BEKLEMESI;
  std::optional<Saniye::time_point> an = d.h264.kayip_ani(sinir);
  if (const auto k = d.karo.kayip_ani(sinir); k && (!an || *k < *an)) an = k;
  if (!an) return BOSTA_BEKLEME;
  return std::clamp<std::chrono::nanoseconds>(*an - simdi, std::chrono::nanoseconds(0), BOSTA_BEKLEME);
}

// Gidiş-dönüş süresi, ms.
void gecikmeyi_yaz(std::chrono::nanoseconds rtt, std::atomic<std::uint32_t>& hucre) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(rtt).count();
  hucre.store(static_cast<std::uint32_t>(std::clamp<std::int64_t>(ms, 0, std::numeric_limits<std::uint32_t>::max())),
              std::memory_order_relaxed);
}

// Alma döngüsü: çağıran resim almayı bırakınca hatasız, bağlantı kapanınca kapanış metniyle biter.
Gorev<void> alma_dongusu(Baglanti baglanti, AlmaDurumu& d, Sonuclanan& sonuc) {
  d.son_iz = Saniye::now();
  for (;;) {
    if (d.iz) iz_satiri(d);
    // Gidiş-dönüş süresi turda bir kez okunur (bağlantının kilidini taşıma iş parçacığıyla
    // paylaşır): hem hücreye yazılır hem tamponların kayıp sınırıdır.
    const auto rtt = baglanti.rtt();
    if (d.gecikme_hucresi) gecikmeyi_yaz(rtt, *d.gecikme_hucresi);
    const auto sinir = 2 * rtt + std::chrono::nanoseconds(EK_BEKLEME);

    const auto bekleme = bekleme_suresi(d, sinir, Saniye::now());
    std::optional<GelenParca> parca = co_await d.parcalar->al(bekleme);
    if (parca) {
      resim_parcasi_geldi();
      olcum_izi_ilk(d.iz_ilk_parca, "g.ilk_parca");
      if (d.iz) izde_say(d, *parca);
      sirala(d, std::move(*parca));
    }

    if (baglanti.kapanma_nedeni()) {
      sonuc.hata = Hata(kesilme_metni(baglanti));
      co_return;
    }

    const auto simdi = Saniye::now();
    auto h264_ogeleri = d.h264.sira_tamponunu_bosalt(sinir, simdi);
    auto karo_ogeleri = d.karo.sirali_olanlari_al(sinir, simdi);
    for (auto& oge : h264_ogeleri) co_await h264_ogesini_isle(d, std::move(oge));
    std::vector<OturumMesaji> karo_iletileri;
    for (auto& oge : karo_ogeleri) karo_ogesini_isle(d, std::move(oge), karo_iletileri);
    // Resim onaylardan önce verilir: pencere çizmeye başlarken onayları taşıma iş parçacığı gönderir
    // (önce onay yazılsaydı iki iş parçacığı aynı anda uyanır, pencere işlemciyi onunla paylaşırdı).
    resmi_ver(d);
    for (const OturumMesaji& m : karo_iletileri) co_await ileti_gonder(*d.yazici, m);

    if ((d.kare_kanali || d.kare_alici) && !teslim_acik(d)) {
      const OturumMesaji bitir = OturumMesaji::OturumuBitir{};
      co_await ileti_gonder(*d.yazici, bitir);
      co_return;
    }
  }
}

struct YanGorevGirdisi {
  Baglanti baglanti;
  std::shared_ptr<OkumaYarisi> okuma;
  std::shared_ptr<KontrolYazici> yazici;
  std::shared_ptr<ParcaKanali> parcalar;
  std::shared_ptr<AktarimDurumu> aktarim;
  std::shared_ptr<PanoKanali> yerel_pano;
  bool dosya_izni = false;
  std::shared_ptr<TuvalHazirligi> tuval_hazirligi;
};

Gorev<void> yan_gorevler(const GoruntuleyiciOturumGirdisi& g, const YanGorevGirdisi& y) {
  auto yuklemeler = g.yukleme_kanali ? yukleme_isteklerini_isle(g.yukleme_kanali, y.aktarim) : bos_gorev();
  auto okuyucu = dosya_mesajini_isle(y.okuma, y.aktarim, g.gelen_kanali,
                                     [h = y.tuval_hazirligi](const OturumMesaji& m) { h->ekran_listesi(m); });
  auto pano = pano_gonder(y.yerel_pano, y.aktarim, y.dosya_izni);
  auto giden = g.giden_kanali ? giden_mesajlari_yaz(g.giden_kanali, y.yazici) : bos_gorev();
  auto girdi = g.girdi_kanali ? girdileri_yaz(y.baglanti, g.girdi_kanali) : bos_gorev();
  auto akislar = akislari_kabul_et(y.baglanti, y.parcalar, y.aktarim);
  auto datagramlar = datagramlari_oku(y.baglanti, y.parcalar);
  // Görevler tek tek bitebilir; grup, alma döngüsü bitip onu iptal edene dek sürer.
  auto bekle = sonsuz_bekle();
  co_await (std::move(yuklemeler) && std::move(okuyucu) && std::move(pano) &&
            std::move(giden) && std::move(girdi) && std::move(akislar) && std::move(datagramlar) &&
            std::move(bekle));
}

Gorev<Sonuclanan> oturum_govdesi(std::shared_ptr<GoruntuleyiciOturumGirdisi> gp) {
  GoruntuleyiciOturumGirdisi& g = *gp;
  auto ex = co_await asio::this_coro::executor;
  Sonuclanan sonuc;

  // Pano erişimi (yerel pencere sistemine iki bağlantı) bağlantı kurulurken, ayrı bir iş parçacığında
  // açılır: ilk resmin yolunda beklenmez. Oturum nasıl biterse bitsin gelecek beklenir.
  auto tuval_hazirligi = std::make_shared<TuvalHazirligi>();
  std::future<std::shared_ptr<PanoErisimi>> pano_acilisi;
  if (g.pano_erisimi) pano_acilisi = std::async(std::launch::async, g.pano_erisimi);
  Uc uc;
  if (g.uc) {
    uc = *g.uc;
  } else {
    auto kurulan = istemci_ucu_kur(OTURUM_ETIKETI);
    if (!kurulan) {
      sonuc.hata = kurulan.hata();
      co_return sonuc;
    }
    uc = *kurulan;
  }
  auto kurulan_baglanti = co_await uc.baglan(g.adres);
  if (!kurulan_baglanti) {
    sonuc.hata = kurulan_baglanti.hata();
    co_return sonuc;
  }
  Baglanti baglanti = *kurulan_baglanti;
  olcum_izi("g.quic_kuruldu");
  auto ob = quic_oturum_baglantisi(baglanti);

  ElSikismaGirdisi eg;
  eg.sifre = g.sifre;
  eg.anahtar = g.anahtar;
  eg.ad = g.ad;
  eg.klavye = g.klavye;
  eg.numara = g.numara;
  eg.bilet = g.bilet;
  eg.beklenen = g.beklenen;
  eg.protokol_surumu = g.protokol_surumu;
  eg.onay_bildirimi = [gelen = g.gelen_kanali](const OturumMesaji::OnayBekleniyor& o) {
    if (gelen) (void)gelen->try_send(asio::error_code{}, OturumMesaji(o));
  };
  auto el_sikisma = co_await goruntuleyici_el_sikismasi(*ob, std::move(eg));
  if (!el_sikisma) {
    baglanti.kapat(KAPANIS_BITTI, GEREKCE_BITTI);
    sonuc.hata = el_sikisma.hata();
    co_return sonuc;
  }
  olcum_izi("g.kabul_edildi");

  if (g.kabul_kanali) (void)g.kabul_kanali->try_send(asio::error_code{}, el_sikisma->bilgi);
  // Duran bir ekranda ve girdisiz bir oturumda iki yön de sessiz kalabilir: oturum boşta kalma
  // süresiyle kopmasın.
  baglanti.canli_tut();

  auto yazici = std::make_shared<KontrolYazici>(ex, el_sikisma->akis.yazma);

  // Pencere boyutu: ancak sürüm 2'den itibaren hosta anlamlıdır; pencere henüz açılmadıysa
  // kısa bir süre beklenir.
  if (el_sikisma->host_surumu >= 2 && g.boyut_kaynagi) {
    std::uint64_t boyut = g.boyut_kaynagi->load();
    asio::steady_timer t(ex);
    for (int i = 0; boyut == 0 && i < BOYUT_DENEMESI; ++i) {
      t.expires_after(BOYUT_BEKLEMESI);
      (void)co_await t.async_wait(sorunsuz);
      boyut = g.boyut_kaynagi->load();
    }
    if (auto ileti = pencere_boyutu_iletisi(boyut)) {
      const OturumMesaji m = *ileti;
      co_await ileti_gonder(*yazici, m);
    }
  }

  // Pano: host izin verdiyse ve bir pano erişimi varsa işçi çalışır. İşçi başlatılamazsa oturum
  // panosuz sürer (satırı standart hataya).
  const BaglantiBilgisi& bilgi = el_sikisma->bilgi;
  PanoOturumu pano;
  {
    std::shared_ptr<PanoErisimi> erisim = pano_acilisi.valid() ? pano_acilisi.get() : nullptr;
    auto kurulan_pano = pano_iscisi_baslat(std::move(erisim), bilgi.pano_izni);
    if (kurulan_pano)
      pano = std::move(*kurulan_pano);
    else
      std::fputs(fmt::format("pano başlatılamadı: {}\n", kurulan_pano.hata().zincir()).c_str(), stderr);
  }
  AktarimKurulumu kurulum;
  kurulum.ex = ex;
  kurulum.baglanti = baglanti;
  kurulum.yazici = [yazici](OturumMesaji m) { return yazici->yaz(m); };
  kurulum.taraf = AktarimTarafi::Goruntuleyici;
  if (bilgi.dosya_izni) kurulum.alma_klasoru = g.alma_klasoru;
  kurulum.tasima_klasoru = g.tasima_klasoru;
  kurulum.calistirici = dogrudan_calistirici();  // görüntüleyicide dosya işleri bu süreçte, hemen
  kurulum.dosya_izni = bilgi.dosya_izni;
  kurulum.olaylar = pano.gelenler;
  kurulum.ilerleme = g.ilerleme;
  auto aktarim = aktarim_durumu_kur(std::move(kurulum));
  // Oturum nasıl biterse bitsin (dışarıdan iptal dahil) pano işçisi durur, aktarım biter.
  struct AktarimBitirici {
    PanoOturumu& pano;
    std::shared_ptr<AktarimDurumu> aktarim;
    ~AktarimBitirici() { aktarimi_bitir(pano, *aktarim); }
  } aktarim_bitirici{pano, aktarim};

  auto cozucu = cozucu_kur();
  if (!cozucu) {
    baglanti.kapat(KAPANIS_BITTI, GEREKCE_BITTI);
    (void)co_await ob->kontrolu_bitir();
    sonuc.hata = cozucu.hata();
    co_return sonuc;
  }

  auto parcalar = std::make_shared<ParcaKanali>(ex, PARCA_KANALI_KAPASITESI);
  AlmaDurumu d;
  d.host_surumu = el_sikisma->host_surumu;
  d.yazici = yazici;
  d.parcalar = parcalar;
  d.kare_kanali = g.kare_kanali;
  d.kare_alici = g.kare_alici;
  d.gecikme_hucresi = g.gecikme_hucresi;
  d.farklar = g.farklar;
  d.cozucu = std::move(*cozucu);
  d.tuval_hazirligi = tuval_hazirligi;
  d.iz = std::getenv("KESTROVA_IZ") != nullptr;
  d.iz_yazici = g.iz_yazici;

  olcum_izi("g.alma_basladi");
  {
    auto alma = alma_dongusu(baglanti, d, sonuc);
    YanGorevGirdisi y{baglanti, el_sikisma->akis.okuma, yazici, parcalar, aktarim, pano.yerel_degisiklikler,
                      bilgi.dosya_izni, tuval_hazirligi};
    auto yanlar = yan_gorevler(g, y);
    (void)co_await (std::move(alma) || std::move(yanlar));
  }

  // Kapanış: pano işçisi durur, okuyucular kanaldan ve bağlantıdan kopar, host "bitti"yi görür.
  aktarimi_bitir(pano, *aktarim);
  parcalar->kapat();
  baglanti.kapat(KAPANIS_BITTI, GEREKCE_BITTI);
  (void)co_await ob->kontrolu_bitir();
  co_return sonuc;
}

Gorev<Bos> oturumu_calistir(std::shared_ptr<GoruntuleyiciOturumGirdisi> girdi) {
  // Oturumun bütün görevleri tek strand'de: çok iş parçacıklı bir çalışma zamanında da
  // iptaller ve paylaşılan durum sıralı kalır. Çağıran zaten bir strand'deyse (görüntüleyicinin
  // sürücüsü) oturum onun üstünde çalışır: strand içinde strand her işleyiciyi (resim başına
  // onlarcası) iki sıradan geçirirdi, sıralama yine tek strand'inkidir.
  auto ex = co_await asio::this_coro::executor;
  const asio::any_io_executor strand =
      ex.target<asio::strand<asio::any_io_executor>>() ? ex : asio::any_io_executor(asio::make_strand(ex));
  Sonuclanan s = co_await asio::co_spawn(strand, oturum_govdesi(std::move(girdi)), asio::use_awaitable);
  if (s.hata) co_return std::move(*s.hata);
  co_return Bos{};
}

}  // namespace

Gorev<Bos> goruntuleyici_oturumu(GoruntuleyiciOturumGirdisi girdi) {
  // Girdi (içinde kısa metinler var) eşyordama bir işaretçiyle geçer: geçici bir kayıt da güvenle
  // verilebilir.
  return oturumu_calistir(std::make_shared<GoruntuleyiciOturumGirdisi>(std::move(girdi)));
}

}  // namespace kestrova
