#include "cekirdek/goruntu/karo_plan.hpp"

#include <algorithm>
#include <array>

#include "cekirdek/goruntu/kaydirma.hpp"
#include "cekirdek/goruntu/olcekleme.hpp"
#include "cekirdek/tel/bellek.hpp"
#include "cekirdek/tel/isciler.hpp"

namespace kestrova {

using Duz = KaroIcerigi::Duz;
using Palet = KaroIcerigi::Palet;
using Kayipsiz = KaroIcerigi::Kayipsiz;
using Jpeg = KaroIcerigi::Jpeg;

namespace {

// --- Tekrar eden alanlar ----------------------------------------------------------------------

// Karenin bir dikdörtgeni (piksel koordinatı).
struct Alan {
  uint32_t x = 0, y = 0, genislik = 0, yukseklik = 0;
};

// Karonun tuvalde ve karede farklı piksellerini çevreleyen dikdörtgen; fark yoksa genişliği 0.
Alan fark_kutusu(const Tuval& t, std::span<const uint32_t> kare, uint32_t sutun, uint32_t satir) {
  const KaroDikdortgeni d = karo_dikdortgeni(sutun, satir, t.genislik, t.yukseklik);
  const std::size_t g = t.genislik;
  uint32_t x0 = d.x + d.genislik, x1 = d.x, y0 = d.y + d.yukseklik, y1 = d.y;
  for (uint32_t r = 0; r < d.yukseklik; ++r) {
    const uint32_t* a = t.pikseller.data() + (d.y + r) * g + d.x;
    const uint32_t* b = kare.data() + (d.y + r) * g + d.x;
    if (std::memcmp(a, b, d.genislik * sizeof(uint32_t)) == 0) continue;
    uint32_t i = 0, j = d.genislik;
    while (a[i] == b[i]) ++i;
    while (a[j - 1] == b[j - 1]) --j;
    x0 = std::min(x0, d.x + i);
    x1 = std::max(x1, d.x + j);
    y0 = std::min(y0, d.y + r);
    y1 = d.y + r + 1;
  }
  if (x1 <= x0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

// İki dikdörtgen örtüşüyor ya da kenardan değiyor mu.
bool degiyor(const Alan& a, const Alan& b) {
  return a.x <= b.x + b.genislik && b.x <= a.x + a.genislik && a.y <= b.y + b.yukseklik &&
         b.y <= a.y + a.yukseklik;
}

// Kopya `a`nın kaynağı kopya `b`nin hedefiyle örtüşüyor mu.
bool kaynak_hedefte(const Kopya& a, const Kopya& b) {
  return a.kaynak_x < b.hedef_x + b.genislik && b.hedef_x < a.kaynak_x + a.genislik &&
         a.kaynak_y < b.hedef_y + b.yukseklik && b.hedef_y < a.kaynak_y + a.yukseklik;
}

// Alan içeriğinin sütun aralıklarına göre özeti: Q(s) = Σ_{c<s} B^c · Σ_r C^r · f(p[r][c]) (mod 2^64).
// [a, b) sütunlarının özeti (Q(b) − Q(a)) · B^−a'dır; sonuç aralığın yerinden bağımsızdır, böylece bir
// alanın sol ya da sağ parçası, başka bir alanın aynı içerikli parçasıyla aynı anahtarı verir.
// Çarpanlar tektir, 2^64 modunda tersleri vardır.
constexpr uint64_t sutun_carpani = 0x9E3779B97F4A7C15ull;
constexpr uint64_t satir_carpani = 0xC2B2AE3D27D4EB4Full;

constexpr uint64_t tek_sayinin_tersi(uint64_t a) {
  uint64_t x = a;  // Newton yinelemesi: her adım doğru bit sayısını ikiye katlar
  for (int i = 0; i < 6; ++i) x *= 2 - a * x;
  return x;
}
constexpr uint64_t sutun_carpani_tersi = tek_sayinin_tersi(sutun_carpani);
static_assert(sutun_carpani * sutun_carpani_tersi == 1);

uint64_t karistir64(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x;
}

class AlanOzeti {
 public:
  // `kare` genislik piksel enli resim; alan en çok tekrar_en_buyuk_kenar × tekrar_en_buyuk_kenar.
  AlanOzeti(std::span<const uint32_t> kare, uint32_t genislik, const Alan& a) : yukseklik_(a.yukseklik) {
    q_[0] = 0;
    uint64_t b = 1;
    for (uint32_t c = 0; c < a.genislik; ++c) {
      uint64_t sutun = 0, k = 1;
      const uint32_t* p = kare.data() + std::size_t{a.y} * genislik + a.x + c;
      for (uint32_t r = 0; r < a.yukseklik; ++r, p += genislik, k *= satir_carpani) {
        sutun += k * karistir64(*p + 0x632BE59BD9B4E019ull);
      }
      q_[c + 1] = q_[c] + b * sutun;
      b *= sutun_carpani;
    }
  }
  // [bas, son) sütunlarının anahtarı (en ve boy da içinde).
  uint64_t anahtar(uint32_t bas, uint32_t son) const {
    uint64_t ters = 1;
    for (uint32_t i = 0; i < bas; ++i) ters *= sutun_carpani_tersi;
    const uint64_t o = (q_[son] - q_[bas]) * ters;
    return karistir64(o ^ (uint64_t{son - bas} << 40) ^ (uint64_t{yukseklik_} << 20));
  }

 private:
  std::array<uint64_t, tekrar_en_buyuk_kenar + 1> q_;
  uint32_t yukseklik_;
};

}  // namespace

uint64_t karo_ozeti(std::span<const uint32_t> p, uint32_t genislik, uint32_t yukseklik, uint32_t sutun,
                    uint32_t satir) {
  static_assert(std::endian::native == std::endian::little, "iki piksel tek 64 bit sözcük olarak okunur");
  const KaroDikdortgeni d = karo_dikdortgeni(sutun, satir, genislik, yukseklik);
  const uint32_t* bas = p.data() + std::size_t{d.y} * genislik + d.x;
  uint64_t h = ozet_baslangici;
  uint32_t r = 0;
  for (; r + 4 <= d.yukseklik; r += 4) {
    uint64_t o[4];
    const uint32_t* s = bas + std::size_t{r} * genislik;
    dort_satir_ozeti(s, s + genislik, s + 2 * std::size_t{genislik}, s + 3 * std::size_t{genislik}, d.genislik, o);
    for (uint64_t v : o) h = karo_ozetine_kat(h, v);
  }
  for (; r < d.yukseklik; ++r) h = karo_ozetine_kat(h, satir_ozeti(std::span(bas + std::size_t{r} * genislik, d.genislik)));
  return h;
}

std::vector<uint32_t> dikdortgen_karolari(uint32_t tuval_genisligi, std::size_t karo_adedi, uint32_t x, uint32_t y,
                                          uint32_t genislik, uint32_t yukseklik) {
  std::vector<uint32_t> sonuc;
  if (genislik == 0 || yukseklik == 0 || karo_adedi == 0) return sonuc;
  const uint64_t sutunlar = karo_sutun_sayisi(tuval_genisligi);
  const uint64_t ilk_satir = y / karo_kenari, son_satir = (uint64_t{y} + yukseklik - 1) / karo_kenari;
  const uint64_t ilk_sutun = x / karo_kenari, son_sutun = (uint64_t{x} + genislik - 1) / karo_kenari;
  for (uint64_t r = ilk_satir; r <= son_satir; ++r) {
    for (uint64_t c = ilk_sutun; c <= son_sutun && c < sutunlar; ++c) {
      const uint64_t i = r * sutunlar + c;
      if (i >= karo_adedi) return sonuc;
      sonuc.push_back(static_cast<uint32_t>(i));
    }
  }
  return sonuc;
}

KaroPlani::KaroPlani() { tampon_.resize(karo_piksel_sayisi); }

unsigned KaroPlani::isci_sayisi() const {
  return std::max(1u, std::min({isci_siniri_, mantiksal_islemci_sayisi(), 4u}));
}

void KaroPlani::denetime_ekle(uint32_t i) {
  if (i >= denetlenecek_.size() || denetlenecek_[i]) return;
  denetlenecek_[i] = 1;
  denetim_listesi_.push_back(i);
}

void KaroPlani::hepsini_denetime_ekle() {
  denetlenecek_.assign(karolar_.size(), 1);
  denetim_listesi_.resize(karolar_.size());
  for (uint32_t i = 0; i < denetim_listesi_.size(); ++i) denetim_listesi_[i] = i;
}

void KaroPlani::kare_isle(const Kare& kare, PlanZamani simdi) {
  const bool bilinir = degisim_bilinir(kare, son_surum_, tuval_.genislik, tuval_.yukseklik) &&
                       kare_.pikseller.size() == std::size_t{kare.genislik} * kare.yukseklik &&
                       karolar_.size() == karo_sayisi(kare.genislik, kare.yukseklik);
  const std::size_t n = std::size_t{kare.genislik} * kare.yukseklik;
  if (kare.veri.size() < n * 4) return;  // eksik kare: alınmaz
  kareyi_al(kare.veri, kare.genislik, kare.yukseklik, kare.degisen, !bilinir, false, simdi);
  son_surum_ = kare.surum;
  // Bellek artık yakalayıcının bildiği bir sürüm değil: yakalama hedefi olarak bütünüyle yazılır.
  kare_.surum = 0;
}

void KaroPlani::kare_isle(std::span<const uint8_t> bgra, uint32_t genislik, uint32_t yukseklik, PlanZamani simdi) {
  if (bgra.size() < std::size_t{genislik} * yukseklik * 4) return;  // eksik kare: alınmaz
  kareyi_al(bgra, genislik, yukseklik, {}, true, false, simdi);
  son_surum_ = 0;
  kare_.surum = 0;
}

void KaroPlani::yakalanani_isle(PlanZamani simdi) {
  const RenkKaresi& k = kare_;
  if (k.pikseller.size() < std::size_t{k.genislik} * k.yukseklik) return;
  const bool bilinir = !k.degisen_tam && k.surum != 0 && son_surum_ != 0 && k.surum == son_surum_ + 1 &&
                       k.genislik == tuval_.genislik && k.yukseklik == tuval_.yukseklik &&
                       karolar_.size() == karo_sayisi(k.genislik, k.yukseklik);
  kareyi_al({}, k.genislik, k.yukseklik, k.degisen, !bilinir, k.ozetlendi, simdi);
  son_surum_ = k.surum;
}

void KaroPlani::kareyi_al(std::span<const uint8_t> bgra, uint32_t genislik, uint32_t yukseklik,
                          std::span<const KareAlani> degisen, bool tam, bool ozetli, PlanZamani simdi) {
  const std::size_t n = std::size_t{genislik} * yukseklik;
  const bool cevir = !bgra.empty();
  if (cevir) {
    buyuk_boyutla(kare_.pikseller, n);
    kare_.genislik = genislik;
    kare_.yukseklik = yukseklik;
  }
  // Kare karolarının satır özetleri karo özetiyle aynı geçişte saklanır (kaydırma araması kullanır).
  kare_seritleri_.boyutla(genislik, yukseklik);

  const uint32_t sutunlar = karo_sutun_sayisi(genislik);
  const uint32_t satirlar = karo_satir_sayisi(yukseklik);
  const std::size_t adet = std::size_t{sutunlar} * satirlar;
  const bool boyut_degisti = genislik != tuval_.genislik || yukseklik != tuval_.yukseklik || karolar_.size() != adet;
  if (boyut_degisti) {
    tuval_ = tuval_yap(genislik, yukseklik);
    tuval_seritleri_.hepsini_gecersiz_kil();
    kare_seritleri_.hepsini_gecersiz_kil();
    KaroDurumu ilk;
    ilk.degisim_zamani = simdi;
    ilk.bekleme_zamani = simdi;
    ilk.kirli = true;
    karolar_.assign(adet, ilk);
    esit_bilinen_.assign(adet, 0);
    bekleyen_kopyalar_.clear();
    gonderilenler_.clear();
    tekrar_sozlugu_.clear();
    tam = true;
  }
  // Değişen alan karenin yarısını aşıyorsa bütün kare işlenir (işçilere bölünmüş geçiş daha hızlı).
  if (!tam) {
    uint64_t alan = 0;
    for (const KareAlani& a : degisen) alan += uint64_t{a.genislik} * a.yukseklik;
    tam = alan * 2 > n;
  }
  const unsigned isci = isci_sayisi();
  yeni_ozetler_.resize(adet);
  // Kaydırma aranacak şeritler (şerit = karo sütunu); tam karede hepsi.
  std::vector<uint8_t> seritler;
  std::size_t degisen_sayisi = 0;

  if (tam) {
    // Dönüştürme ve karo özetleri aynı geçişte: her işçi art arda karo satırlarını (64 piksel
    // satırı) çevirir, sonra o satırların karolarını özetler; bant önbellekteyken iş biter.
    // Yakalayıcı değişen satırları özetlediyse geçerli karoların özeti saklanan satır özetlerinden
    // katlanır (öbür satırlar değişmedi); iş bu iş parçacığında kalır.
    const bool katla = ozetli && !cevir && !boyut_degisti;
    const std::size_t bant = std::max<std::size_t>(1, (satirlar + isci - 1) / isci);
    const std::size_t parca_sayisi = satirlar == 0 ? 0 : (satirlar + bant - 1) / bant;
    paralel_calistir(katla ? 1u : isci, parca_sayisi, [&](std::size_t parca) {
      const uint32_t ilk = static_cast<uint32_t>(parca * bant);
      const uint32_t son = static_cast<uint32_t>(std::min<std::size_t>(satirlar, (parca + 1) * bant));
      for (uint32_t r = ilk; r < son; ++r) {
        const uint32_t y0 = r * karo_kenari;
        const uint32_t y1 = std::min(yukseklik, y0 + karo_kenari);
        const std::size_t bas = std::size_t{y0} * genislik;
        const std::size_t m = std::size_t{y1 - y0} * genislik;
        if (cevir) bgra_renkleri(bgra.subspan(bas * 4, m * 4), std::span<uint32_t>(kare_.pikseller.data() + bas, m));
        for (uint32_t c = 0; c < sutunlar; ++c) {
          const std::size_t i = std::size_t{r} * sutunlar + c;
          const std::optional<uint64_t> katlanan = katla ? kare_seritleri_.karo_katla(i) : std::nullopt;
          yeni_ozetler_[i] = katlanan ? *katlanan : kare_seritleri_.karo_ozetle(kare_.pikseller, i);
        }
      }
    });
    // Bütün kare: özeti değişmeyen karonun içeriği aynıdır; denetim listesinin dışındaysa (tuvalle
    // aynı ya da son hâlinde) bütün ekranın her karesinde yeniden denetlenmez.
    std::fill(esit_bilinen_.begin(), esit_bilinen_.end(), uint8_t{0});
    if (boyut_degisti) hepsini_denetime_ekle();
    denetlenecek_.resize(adet, 0);
    for (std::size_t i = 0; i < adet; ++i) {
      if (yeni_ozetler_[i] != karolar_[i].ozet) {
        karolar_[i].ozet = yeni_ozetler_[i];
        karolar_[i].degisim_zamani = simdi;
        ++degisen_sayisi;
        denetime_ekle(static_cast<uint32_t>(i));
      }
    }
  } else {
    // Yalnız değişen alanlar çevrilir; değdikleri karolar özetlenip denetlenir. İş karo satırı
    // (64 piksel satırı) başınadır: bantta alanların kestiği satırlar uzun parçalar hâlinde çevrilir,
    // sonra bandın karoları özetlenir; bant önbellekteyken özet çıkar (değişen yer bellekten bir kez
    // okunur).
    denetlenecek_.resize(adet, 0);
    seritler.assign(sutunlar, 0);
    dokunulan_.clear();
    dokundu_.assign(adet, 0);
    bantlar_.clear();
    for (const KareAlani& a : degisen) {
      const uint32_t x1 = std::min(genislik, a.x + a.genislik), y1 = std::min(yukseklik, a.y + a.yukseklik);
      if (a.x >= x1 || a.y >= y1) continue;
      for (uint32_t i : dikdortgen_karolari(genislik, adet, a.x, a.y, x1 - a.x, y1 - a.y)) {
        if (dokundu_[i]) continue;
        dokundu_[i] = 1;
        dokunulan_.push_back(i);
        seritler[i % sutunlar] = 1;
        bantlar_.push_back(i / sutunlar);
      }
    }
    std::sort(bantlar_.begin(), bantlar_.end());
    bantlar_.erase(std::unique(bantlar_.begin(), bantlar_.end()), bantlar_.end());
    // Birkaç karoluk iş (yazı) ve yalnız özet katlaması (satırları yakalayıcı özetledi) iş
    // parçacıklarına dağıtılmaz.
    const bool katla = ozetli && !cevir;
    paralel_calistir(katla || dokunulan_.size() < paralel_ozet_karo_esigi ? 1u : isci, bantlar_.size(), [&](std::size_t j) {
      const uint32_t r = bantlar_[j];
      const uint32_t b0 = r * karo_kenari, b1 = std::min(yukseklik, b0 + karo_kenari);
      for (const KareAlani& a : degisen) {
        if (!cevir) break;
        const uint32_t x1 = std::min(genislik, a.x + a.genislik);
        const uint32_t y0 = std::max(b0, a.y), y1 = std::min({b1, yukseklik, a.y + a.yukseklik});
        if (a.x >= x1) continue;
        for (uint32_t y = y0; y < y1; ++y) {
          const std::size_t bas = std::size_t{y} * genislik + a.x;
          bgra_renkleri(bgra.subspan(bas * 4, std::size_t{x1 - a.x} * 4), std::span<uint32_t>(kare_.pikseller.data() + bas, x1 - a.x));
        }
      }
      for (uint32_t c = 0; c < sutunlar; ++c) {
        const std::size_t i = std::size_t{r} * sutunlar + c;
        if (!dokundu_[i]) continue;
        const std::optional<uint64_t> katlanan = katla ? kare_seritleri_.karo_katla(i) : std::nullopt;
        yeni_ozetler_[i] = katlanan ? *katlanan : kare_seritleri_.karo_ozetle(kare_.pikseller, i);
      }
    });
    // Bütün karedeki gibi: alanın değdiği ama özeti değişmeyen karonun içeriği aynıdır; denetim
    // listesinin dışındaysa (tuvalle aynı ya da son hâlinde) yeniden denetlenmez (hasar alanı
    // değişmeyen karoları da kaplar: videonun durağan yerleri, kayan metnin boş sağ yanı).
    for (uint32_t i : dokunulan_) {
      esit_bilinen_[i] = 0;
      if (yeni_ozetler_[i] != karolar_[i].ozet) {
        karolar_[i].ozet = yeni_ozetler_[i];
        karolar_[i].degisim_zamani = simdi;
        ++degisen_sayisi;
        denetime_ekle(i);
      }
    }
  }
  if (boyut_degisti || degisen_sayisi < kaydirma_icin_en_az_degisen) return;

  // Sınırı aşacak bir kopya bırakılır; satırları sıradan karolar olarak gider.
  for (const Kopya& k :
       kaydirma_bul(tuval_.pikseller, tuval_seritleri_, kare_.pikseller, kare_seritleri_, genislik, yukseklik, isci, seritler)) {
    (void)kopya_ekle(k);
  }
}

bool KaroPlani::karo_esit_mi(uint32_t i) const {
  const uint32_t sutunlar = karo_sutun_sayisi(tuval_.genislik);
  return esit_bilinen_[i] || karo_ayni_mi(tuval_, kare_.pikseller, i % sutunlar, i / sutunlar);
}

bool KaroPlani::kopyayi_uygula(const Kopya& k) {
  const uint32_t g = tuval_.genislik, y = tuval_.yukseklik;
  if (uint64_t{k.kaynak_x} + k.genislik > g || uint64_t{k.kaynak_y} + k.yukseklik > y ||
      uint64_t{k.hedef_x} + k.genislik > g || uint64_t{k.hedef_y} + k.yukseklik > y) {
    return false;  // kopya_uygula'nın reddettiği kopya
  }
  if (k.genislik == 0 || k.yukseklik == 0) return true;
  const uint32_t sutunlar = karo_sutun_sayisi(g);
  const uint32_t hx1 = k.hedef_x + k.genislik, hy1 = k.hedef_y + k.yukseklik;
  // Hedefin bütünüyle kapladığı karolar [c0, c1) × [r0, r1): onların her satırı taşınırken kareyle
  // karşılaştırılır (satır önbellekteyken); hepsi aynıysa karo karşılaştırılmış sayılır.
  const uint32_t c0 = (k.hedef_x + karo_kenari - 1) / karo_kenari;
  const uint32_t c1 = hx1 == g ? sutunlar : hx1 / karo_kenari;
  const uint32_t r0 = (k.hedef_y + karo_kenari - 1) / karo_kenari;
  const uint32_t r1 = hy1 == y ? karo_satir_sayisi(y) : hy1 / karo_kenari;
  const uint32_t kc = c1 > c0 ? c1 - c0 : 0;
  farkli_.assign(std::size_t{kc} * (r1 > r0 ? r1 - r0 : 0), 0);
  uint32_t* p = tuval_.pikseller.data();
  const std::size_t bayt = std::size_t{k.genislik} * sizeof(uint32_t);
  auto satir_tasi = [&](uint32_t i) {
    const std::size_t hedef = std::size_t{k.hedef_y + i} * g;
    std::memmove(p + hedef + k.hedef_x, p + std::size_t{k.kaynak_y + i} * g + k.kaynak_x, bayt);
    const uint32_t r = (k.hedef_y + i) / karo_kenari;
    if (kc == 0 || r < r0 || r >= r1) return;
    uint8_t* f = farkli_.data() + std::size_t{r - r0} * kc;
    for (uint32_t c = c0; c < c1; ++c) {
      if (f[c - c0]) continue;
      const std::size_t x = std::size_t{c} * karo_kenari;
      const std::size_t n = std::min<std::size_t>(g, x + karo_kenari) - x;
      f[c - c0] = std::memcmp(p + hedef + x, kare_.pikseller.data() + hedef + x, n * sizeof(uint32_t)) != 0;
    }
  };
  // Kaynak ve hedef örtüşebilir: satırlar kopya_uygula'daki sırayla taşınır.
  if (k.kaynak_y < k.hedef_y) {
    for (uint32_t i = k.yukseklik; i-- > 0;) satir_tasi(i);
  } else {
    for (uint32_t i = 0; i < k.yukseklik; ++i) satir_tasi(i);
  }
  for (uint32_t i : dikdortgen_karolari(g, karolar_.size(), k.hedef_x, k.hedef_y, k.genislik, k.yukseklik)) {
    const uint32_t c = i % sutunlar, r = i / sutunlar;
    const bool ic = c >= c0 && c < c1 && r >= r0 && r < r1;
    esit_bilinen_[i] = ic && !farkli_[std::size_t{r - r0} * kc + (c - c0)];
  }
  return true;
}

bool KaroPlani::kopya_ekle(const Kopya& k) {
  const uint32_t g = tuval_.genislik;
  const std::size_t adet = karolar_.size();
  uint64_t alan = uint64_t{k.genislik} * k.yukseklik;
  for (const Kopya& b : bekleyen_kopyalar_) alan += uint64_t{b.genislik} * b.yukseklik;
  if (bekleyen_kopyalar_.size() >= adet || alan > 2 * uint64_t{adet} * karo_piksel_sayisi) return false;
  bool kirli_kaynak = false;
  for (uint32_t i : dikdortgen_karolari(g, adet, k.kaynak_x, k.kaynak_y, k.genislik, k.yukseklik)) {
    kirli_kaynak = kirli_kaynak || karolar_[i].kirli;
  }
  if (!kopyayi_uygula(k)) return false;
  tuval_seritleri_.kopya_uygulandi(k);
  for (uint32_t i : dikdortgen_karolari(g, adet, k.hedef_x, k.hedef_y, k.genislik, k.yukseklik)) {
    KaroDurumu& t = karolar_[i];
    t.gonderilen_ozet = 0;
    t.gonderim = GonderimTuru::Tam;
    t.kirli = t.kirli || kirli_kaynak;
    denetime_ekle(i);
  }
  bekleyen_kopyalar_.push_back(k);
  return true;
}

void TekrarSozlugu::yaz(uint64_t anahtar, Konum k) {
  // Doluluk yarıyı geçmeden tablo iki katına çıkar (ilk yazmada 4096 yuva).
  if (2 * (adet_ + 1) > yuvalar_.size()) yeniden_kur(std::max<std::size_t>(4096, 2 * yuvalar_.size()));
  const std::size_t maske = yuvalar_.size() - 1;
  std::size_t i = anahtar & maske;
  for (; dolu_[i]; i = (i + 1) & maske) {
    if (yuvalar_[i].anahtar == anahtar) {
      yuvalar_[i].konum = k;
      return;
    }
  }
  dolu_[i] = 1;
  yuvalar_[i] = Yuva{anahtar, k};
  ++adet_;
}

void TekrarSozlugu::clear() {
  if (adet_ == 0) return;
  std::fill(dolu_.begin(), dolu_.end(), uint8_t{0});
  adet_ = 0;
}

void TekrarSozlugu::yeniden_kur(std::size_t yuva_sayisi) {
  std::vector<Yuva> eski = std::exchange(yuvalar_, std::vector<Yuva>(yuva_sayisi));
  std::vector<uint8_t> eski_dolu = std::exchange(dolu_, std::vector<uint8_t>(yuva_sayisi, 0));
  adet_ = 0;
  for (std::size_t i = 0; i < eski.size(); ++i)
    if (eski_dolu[i]) yaz(eski[i].anahtar, eski[i].konum);
}

void KaroPlani::tekrarlari_kopyala() {
  if (degisenler_.empty() || degisenler_.size() > tekrar_icin_en_cok_karo) return;
  const uint32_t g = tuval_.genislik, y = tuval_.yukseklik;
  const uint32_t sutunlar = karo_sutun_sayisi(g);
  const std::size_t adet = karolar_.size();

  // Karoların fark kutuları; değen kutular birleşir (iki karoya taşan bir harf tek alan olur).
  std::vector<Alan> alanlar;
  for (const auto& [zaman, i] : degisenler_) {
    if (karolar_[i].kirli) continue;
    const Alan a = fark_kutusu(tuval_, kare_.pikseller, i % sutunlar, i / sutunlar);
    if (a.genislik > 0) alanlar.push_back(a);
  }
  for (std::size_t i = 0; i < alanlar.size(); ++i) {
    for (std::size_t j = i + 1; j < alanlar.size(); ++j) {
      if (!degiyor(alanlar[i], alanlar[j])) continue;
      Alan& a = alanlar[i];
      const Alan b = alanlar[j];
      const uint32_t x1 = std::max(a.x + a.genislik, b.x + b.genislik);
      const uint32_t y1 = std::max(a.y + a.yukseklik, b.y + b.yukseklik);
      a.x = std::min(a.x, b.x);
      a.y = std::min(a.y, b.y);
      a.genislik = x1 - a.x;
      a.yukseklik = y1 - a.y;
      alanlar.erase(alanlar.begin() + static_cast<std::ptrdiff_t>(j));
      j = i;  // büyüyen alan öncekilere de değebilir
    }
  }

  // Kaynak tuvalde hedefin yeni içeriğini tutuyor ve izleyicideki kopyası şüpheli değil mi.
  auto kaynak_gecerli = [&](const Kopya& k) {
    if (uint64_t{k.kaynak_x} + k.genislik > g || uint64_t{k.kaynak_y} + k.yukseklik > y) return false;
    for (uint32_t i : dikdortgen_karolari(g, adet, k.kaynak_x, k.kaynak_y, k.genislik, k.yukseklik)) {
      if (karolar_[i].kirli) return false;
    }
    for (uint32_t r = 0; r < k.yukseklik; ++r) {
      if (std::memcmp(tuval_.pikseller.data() + std::size_t{k.kaynak_y + r} * g + k.kaynak_x,
                      kare_.pikseller.data() + std::size_t{k.hedef_y + r} * g + k.hedef_x, k.genislik * sizeof(uint32_t)) != 0) {
        return false;
      }
    }
    return true;
  };

  // Her alan bütün olarak ya da iki yan yana parça olarak (yazılan harf ve yanındaki imleç) aranır.
  std::vector<Kopya> adaylar;
  std::vector<AlanOzeti> ozetler;
  ozetler.reserve(alanlar.size());
  for (const Alan& a : alanlar) {
    if (a.genislik > tekrar_en_buyuk_kenar || a.yukseklik > tekrar_en_buyuk_kenar) {
      ozetler.emplace_back(kare_.pikseller, g, Alan{});
      continue;
    }
    const AlanOzeti& o = ozetler.emplace_back(kare_.pikseller, g, a);
    auto bul = [&](uint32_t bas, uint32_t son) -> std::optional<Kopya> {
      const TekrarSozlugu::Konum* kaynak = tekrar_sozlugu_.bul(o.anahtar(bas, son));
      if (!kaynak) return std::nullopt;
      const Kopya k{kaynak->x, kaynak->y, son - bas, a.yukseklik, a.x + bas, a.y};
      if (!kaynak_gecerli(k)) return std::nullopt;
      return k;
    };
    if (auto k = bul(0, a.genislik)) {
      adaylar.push_back(*k);
      continue;
    }
    for (uint32_t s = 1; s < a.genislik; ++s) {
      auto sol = bul(0, s);
      if (!sol) continue;
      auto sag = bul(s, a.genislik);
      if (!sag) continue;
      adaylar.push_back(*sol);
      adaylar.push_back(*sag);
      break;
    }
  }

  // Kaynağı başka bir adayın hedefinde kalan kopya, o adaydan önce uygulanır (imleç, yerine harf
  // yazılmadan taşınır). Uygulamadan hemen önce kaynak yeniden doğrulanır.
  bool kopya_oldu = false;
  while (!adaylar.empty()) {
    std::size_t sec = 0;
    for (std::size_t i = 0; i < adaylar.size(); ++i) {
      bool bekler = false;
      for (std::size_t j = 0; j < adaylar.size() && !bekler; ++j) {
        bekler = j != i && kaynak_hedefte(adaylar[j], adaylar[i]);
      }
      if (!bekler) {
        sec = i;
        break;
      }
    }
    const Kopya k = adaylar[sec];
    adaylar.erase(adaylar.begin() + static_cast<std::ptrdiff_t>(sec));
    if (kaynak_gecerli(k) && kopya_ekle(k)) kopya_oldu = true;
  }

  // Artık tuvalle aynı olan karolar gönderilmez.
  if (kopya_oldu) {
    std::erase_if(degisenler_, [&](const std::pair<PlanZamani, uint32_t>& d) {
      const uint32_t i = d.second;
      KaroDurumu& t = karolar_[i];
      if (t.kirli || !karo_esit_mi(i)) return false;
      t.gonderim = GonderimTuru::Tam;
      t.gonderilen_ozet = t.ozet;
      t.bekleme_zamani.reset();
      return true;
    });
  }

  // Alanlar ve parçaları sözlüğe: bir sonraki tekrarın kaynağı.
  if (tekrar_sozlugu_.size() > tekrar_sozlugu_siniri) tekrar_sozlugu_.clear();
  for (std::size_t n = 0; n < alanlar.size(); ++n) {
    const Alan& a = alanlar[n];
    if (a.genislik > tekrar_en_buyuk_kenar || a.yukseklik > tekrar_en_buyuk_kenar) continue;
    const AlanOzeti& o = ozetler[n];
    tekrar_sozlugu_.yaz(o.anahtar(0, a.genislik), {a.x, a.y});
    for (uint32_t s = 1; s < a.genislik; ++s) {
      tekrar_sozlugu_.yaz(o.anahtar(0, s), {a.x, a.y});
      tekrar_sozlugu_.yaz(o.anahtar(s, a.genislik), {a.x + s, a.y});
    }
  }
}

void KaroPlani::hepsini_kirlet(PlanZamani simdi) {
  std::fill(esit_bilinen_.begin(), esit_bilinen_.end(), uint8_t{0});
  for (KaroDurumu& t : karolar_) {
    t.kirli = true;
    if (!t.bekleme_zamani) t.bekleme_zamani = simdi;
  }
  hepsini_denetime_ekle();
}

Sonuc<std::optional<KaroGuncelleme>> KaroPlani::karo_guncellemesi_yap(uint32_t numara, uint64_t butce,
                                                                       PlanZamani simdi) {
  if (karolar_.empty()) return std::optional<KaroGuncelleme>{};
  const uint32_t g = tuval_.genislik, y = tuval_.yukseklik;
  const uint32_t sutunlar = karo_sutun_sayisi(g);

  // Yalnız denetim listesindeki karolar: listenin dışındakiler tuvalle aynı ve Tam (ya da içeriği
  // değişmemiş Jpeg90) durumdadır, onlar için bu adım bir şey değiştirmezdi. Listeler zamana ve
  // dizine göre sıralandığından dolaşma sırası sonucu değiştirmez.
  degisenler_.clear();
  tazelenecekler_.clear();
  std::size_t kalan = 0;
  for (const uint32_t i : denetim_listesi_) {
    KaroDurumu& t = karolar_[i];
    bool kalsin = true;
    if (t.kirli) {
      if (!t.bekleme_zamani) t.bekleme_zamani = simdi;
      degisenler_.emplace_back(*t.bekleme_zamani, i);
    } else if (karo_esit_mi(i)) {
      t.gonderim = GonderimTuru::Tam;
      t.gonderilen_ozet = t.ozet;
      t.bekleme_zamani.reset();
      kalsin = false;
    } else if (t.gonderim == GonderimTuru::Tam || t.gonderilen_ozet != t.ozet) {
      if (!t.bekleme_zamani) t.bekleme_zamani = simdi;
      degisenler_.emplace_back(*t.bekleme_zamani, i);
    } else if (t.gonderim == GonderimTuru::Jpeg70) {
      // 300 ms dolunca tazelenir; dolana dek zamana bağlı olduğundan listede kalır.
      if (simdi - t.degisim_zamani >= tazeleme_gecikmesi) tazelenecekler_.emplace_back(t.degisim_zamani, i);
    } else {
      kalsin = false;  // içeriği değişmemiş Jpeg90: son hâli
    }
    if (kalsin) {
      denetim_listesi_[kalan++] = i;
    } else {
      denetlenecek_[i] = 0;
    }
  }
  denetim_listesi_.resize(kalan);
  tekrarlari_kopyala();
  if (degisenler_.empty() && tazelenecekler_.empty() && bekleyen_kopyalar_.empty()) {
    return std::optional<KaroGuncelleme>{};
  }
  std::sort(degisenler_.begin(), degisenler_.end());
  std::sort(tazelenecekler_.begin(), tazelenecekler_.end());

  auto kur = karo_kodlayici_kur(g, y, std::move(bekleyen_kopyalar_));
  bekleyen_kopyalar_.clear();
  if (!kur) return kur.hata();
  KaroKodlayici kod = std::move(kur).deger();

  GonderilenGuncelleme kayit;
  kayit.numara = numara;
  auto butce_doldu = [&] {
    return kod.karo_sayisi() > 0 && kod.karo_sayisi() * 4 + kod.zstd_boyu() + kod.tahmin_toplami() +
                                            kod.kopya_sayisi() * 12 + 32 >= butce;
  };
  auto karo_gonder = [&](uint32_t i, bool tazeleme) {
    const uint32_t c = i % sutunlar, r = i / sutunlar;
    const KaroDikdortgeni d = karo_dikdortgeni(c, r, g, y);
    for (uint32_t s = 0; s < d.yukseklik; ++s) {
      std::memcpy(tampon_.data() + std::size_t{s} * d.genislik, kare_.pikseller.data() + std::size_t{d.y + s} * g + d.x,
                  d.genislik * sizeof(uint32_t));
    }
    const std::span<const uint32_t> px(tampon_.data(), std::size_t{d.genislik} * d.yukseklik);
    KaroDurumu& t = karolar_[i];
    const auto sc = static_cast<uint16_t>(c), sr = static_cast<uint16_t>(r);
    if (tazeleme) {
      const uint64_t tahmin = jpeg_kodla(px, d.genislik, d.yukseklik, jpeg_tazeleme_kalitesi).size();
      kod.jpeg_ekle(sc, sr, px, d.genislik, d.yukseklik, jpeg_tazeleme_kalitesi, tahmin);
      t.gonderim = GonderimTuru::Jpeg90;
    } else {
      karo_sinifla(px, d.genislik, d.yukseklik, sinif_);
      en_kucuk_kayipsizi_sec(px, d.genislik, d.yukseklik, sinif_);
      switch (sinif_.tur) {
        case KaroSinifi::Tur::Duz:
          kod.duz_ekle(sc, sr, sinif_.renk);
          t.gonderim = GonderimTuru::Tam;
          break;
        case KaroSinifi::Tur::Palet:
          kod.veri_ekle(sc, sr, Palet{sinif_.renk_sayisi, sinif_.bit}, sinif_.veri);
          t.gonderim = GonderimTuru::Tam;
          break;
        case KaroSinifi::Tur::Kayipsiz:
          kod.veri_ekle(sc, sr, Kayipsiz{}, sinif_.veri);
          t.gonderim = GonderimTuru::Tam;
          break;
        case KaroSinifi::Tur::Jpeg:
          kod.jpeg_ekle(sc, sr, px, d.genislik, d.yukseklik, jpeg_degisim_kalitesi, sinif_.tahmin);
          t.gonderim = GonderimTuru::Jpeg70;
          break;
      }
    }
    t.kirli = false;
    t.bekleme_zamani.reset();
    t.gonderilen_ozet = t.ozet;
    kayit.karolar.push_back(i);
    denetime_ekle(i);  // tuvaldeki hâli değişecek
  };

  bool doldu = false;
  for (const auto& [zaman, i] : degisenler_) {
    if (butce_doldu()) {
      doldu = true;
      break;
    }
    karo_gonder(i, false);
  }
  if (!doldu) {
    for (const auto& [zaman, i] : tazelenecekler_) {
      if (butce_doldu()) break;
      karo_gonder(i, true);
    }
  }

  KaroGuncelleme guncelleme = kod.bitir();
  // Kendi modelimize uygularız: JPEG şeritleri de çözülür, model izleyicinin kayıplı resmini tutar.
  const bool kareden = oz_uygulayici_ == &karolari_uygula;
  if (!(kareden ? kendine_uygula(guncelleme) : oz_uygulayici_(tuval_, guncelleme))) {
    hepsini_kirlet(simdi);
    tuval_seritleri_.hepsini_gecersiz_kil();
  } else {
    // Kopyalar tuvale `kopya_ekle`de uygulandı (özetleri de orada taşındı); burada yalnız karolar.
    const uint32_t sutun_sayisi = karo_sutun_sayisi(tuval_.genislik);
    // Kayıpsız giden karo tuvalde karenin aynısıdır: satır özetleri kareninkilerden alınır ve
    // (tuvale kareden yazıldıysa) karo kareyle aynı bilinir, sonraki denetimde karşılaştırılmaz.
    // JPEG karonun tuvaldeki hâli kareden farklıdır, yeniden özetlenir.
    for (const Karo& k : guncelleme.karolar) {
      const std::size_t i = std::size_t{k.satir} * sutun_sayisi + k.sutun;
      if (k.icerik.al<KaroIcerigi::Jpeg>()) {
        esit_bilinen_[i] = 0;
        tuval_seritleri_.karo_kayipli(i);
      } else {
        esit_bilinen_[i] = kareden;
        tuval_seritleri_.karo_al(kare_seritleri_, i);
      }
    }
  }

  if (gonderilenler_.size() >= gonderilen_kuyruk_siniri) gonderilenler_.pop_front();
  kayit.kopyalar = guncelleme.kopyalar;
  gonderilenler_.push_back(std::move(kayit));
  return std::optional<KaroGuncelleme>{std::move(guncelleme)};
}

Bos KaroPlani::kendine_uygula(KaroGuncelleme& g) {
  const uint32_t gen = tuval_.genislik, yuk = tuval_.yukseklik;
  if (g.genislik != gen || g.yukseklik != yuk || tuval_.pikseller.size() != std::size_t{gen} * yuk ||
      kare_.pikseller.size() < tuval_.pikseller.size() || kare_.genislik != gen) {
    return Hata("güncelleme tuvalle aynı boyutta değil");
  }
  // Kayıpsız karo izleyicide karenin aynısı olur (kodlama bayt bayt geri döner): zstd bloğu çözülüp
  // paletler açılmaz, karo kareden yazılır. Bir güncellemede her karo bir kez geçer; yazma sırası
  // sonucu değiştirmez.
  KaroGuncelleme jpeg;
  jpeg.genislik = gen;
  jpeg.yukseklik = yuk;
  kayipsizlar_.clear();
  for (const Karo& k : g.karolar) {
    if (k.icerik.al<KaroIcerigi::Jpeg>())
      jpeg.karolar.push_back(k);
    else
      kayipsizlar_.push_back(&k);
  }
  // Büyük güncellemede (ilk resim) karolar işçilere bölünür; birkaç karo bu iş parçacığında yazılır.
  constexpr std::size_t dilim = 32;
  const std::size_t dilim_sayisi = (kayipsizlar_.size() + dilim - 1) / dilim;
  paralel_calistir(dilim_sayisi < 2 ? 1u : isci_sayisi(), dilim_sayisi, [&](std::size_t di) {
    for (std::size_t j = di * dilim; j < std::min(kayipsizlar_.size(), (di + 1) * dilim); ++j) {
      const Karo& k = *kayipsizlar_[j];
      const KaroDikdortgeni d = karo_dikdortgeni(k.sutun, k.satir, gen, yuk);
      const auto* duz = k.icerik.al<KaroIcerigi::Duz>();  // düz karo kare okunmadan doldurulur
      for (uint32_t s = 0; s < d.yukseklik; ++s) {
        const std::size_t yer = std::size_t{d.y + s} * gen + d.x;
        if (duz)
          std::fill_n(tuval_.pikseller.data() + yer, d.genislik, duz->renk & 0x00FFFFFFu);
        else
          std::memcpy(tuval_.pikseller.data() + yer, kare_.pikseller.data() + yer, d.genislik * sizeof(uint32_t));
      }
    }
  });
  if (jpeg.karolar.empty()) return {};
  // JPEG karolar şeritleri çözülerek yazılır (izleyicinin göreceği kayıplı resim).
  jpeg.seritler = std::move(g.seritler);
  Bos r = karolari_uygula(tuval_, jpeg);
  g.seritler = std::move(jpeg.seritler);
  return r;
}

void KaroPlani::guncellemeyi_onayla(uint32_t numara) {
  for (GonderilenGuncelleme& k : gonderilenler_) {
    if (k.numara == numara) {
      k.onaylandi = true;
      break;
    }
  }
  while (!gonderilenler_.empty() && gonderilenler_.front().onaylandi) gonderilenler_.pop_front();
}

void KaroPlani::guncellemeleri_yeniden_isaretle(uint32_t numara, PlanZamani simdi) {
  auto bulunan = std::find_if(gonderilenler_.begin(), gonderilenler_.end(),
                              [&](const GonderilenGuncelleme& k) { return k.numara == numara; });
  if (bulunan == gonderilenler_.end()) return;
  const std::size_t adet = karolar_.size();
  const uint32_t g = tuval_.genislik;
  auto isaretle = [&](uint32_t i) {
    if (i >= adet) return;
    karolar_[i].kirli = true;
    if (!karolar_[i].bekleme_zamani) karolar_[i].bekleme_zamani = simdi;
    denetime_ekle(i);
  };
  auto hedefleri_isaretle = [&](const Kopya& k) {
    for (uint32_t i : dikdortgen_karolari(g, adet, k.hedef_x, k.hedef_y, k.genislik, k.yukseklik)) isaretle(i);
  };
  for (uint32_t i : bulunan->karolar) isaretle(i);
  for (auto it = bulunan; it != gonderilenler_.end(); ++it) {
    for (const Kopya& k : it->kopyalar) hedefleri_isaretle(k);
  }
  for (const Kopya& k : bekleyen_kopyalar_) hedefleri_isaretle(k);
  gonderilenler_.erase(bulunan);
  while (!gonderilenler_.empty() && gonderilenler_.front().onaylandi) gonderilenler_.pop_front();
}

}  // namespace kestrova
