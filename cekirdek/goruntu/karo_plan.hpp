// Karo planlayıcısı: izleyicinin resmini modelleyip her gönderim fırsatında bütçeye sığan
// `KaroGuncelleme`yi kurar.
//
// Host'un karo iş parçacığı bir `KaroPlani`ye sahiptir ve onu kilitsiz kullanır: yakalanan her kare
// `kare_isle` ile girer, her gönderim `karo_guncellemesi_yap` ile istenir, izleyicinin her yanıtı bir
// güncellemeyi onaylar (`guncellemeyi_onayla`) ya da kayıp bildirir
// (`guncellemeleri_yeniden_isaretle`).
#pragma once

#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cekirdek/goruntu/karo.hpp"
#include "cekirdek/goruntu/kaydirma.hpp"
#include "cekirdek/goruntu/yakalama.hpp"
#include "cekirdek/tel/hata.hpp"
#include "cekirdek/tel/mesaj.hpp"

namespace kestrova {

// --- İçerik özetleri (kaydırma aramasıyla ortak) ----------------------------------------------

inline constexpr uint64_t ozet_baslangici = 0x243F6A8885A308D3ull;  // π'nin kesirli kısmının ilk 64 biti
inline constexpr uint64_t ozet_carpani = 0x9E3779B97F4A7C15ull;     // altın oran sabiti

// Bir piksel dizisinin 64 bit özeti.
inline uint64_t satir_ozeti(std::span<const uint32_t> p) {
  const std::size_t n = p.size();
  uint64_t s = uint64_t{n} ^ ozet_baslangici;
  std::size_t i = 0;
  for (; i + 1 < n; i += 2) {
    const uint64_t v = uint64_t{p[i]} | (uint64_t{p[i + 1]} << 32);
    s = std::rotl((s ^ v) * ozet_carpani, 29);
  }
  if (i < n) s = std::rotl((s ^ uint64_t{p[i]}) * ozet_carpani, 29);
  return s;
}

// Dört satırın özeti birlikte: zincirler birbirinden bağımsız olduğundan işlemci onları üst üste
// bindirir; sonuç dört ayrı `satir_ozeti` ile aynıdır. `DuzDa` ile aynı geçişte her satırın tek
// renk olup olmadığı da `duz`a yazılır (satırlar ikinci kez okunmaz; fark bitleri çarpımın
// beklediği sürede birikir).
template <bool DuzDa = false>
inline void dort_satir_ozeti(const uint32_t* a, const uint32_t* b, const uint32_t* c, const uint32_t* d,
                             std::size_t n, uint64_t* cikti, bool* duz = nullptr) {
  uint64_t s0 = uint64_t{n} ^ ozet_baslangici, s1 = s0, s2 = s0, s3 = s0;
  auto adim = [](uint64_t s, uint64_t v) { return std::rotl((s ^ v) * ozet_carpani, 29); };
  auto cift = [](uint32_t ilk) { return uint64_t{ilk} | (uint64_t{ilk} << 32); };
  std::size_t i = 0;
  // Vektör yolunun geçtiği piksellerde satırlar düz mü; kalan bir-üç piksel aşağıdaki genel yoldan.
  [[maybe_unused]] bool vektorde_duz[4] = {true, true, true, true};
#if defined(__SSE2__)
  if constexpr (DuzDa) {
    // Düz satır denetimi vektör yazmaçlarında: dört zincir, dört ilk piksel ve dört fark birikimi
    // genel yazmaçlara sığmıyor, derleyici birikimleri yığına döküyordu (her adımda bellekten
    // okunup yazılan bir bağımlılık zinciri özetin kendisinden yavaştı).
    if (n >= 4) {
      const __m128i ia = _mm_set1_epi32(static_cast<int>(a[0])), ib = _mm_set1_epi32(static_cast<int>(b[0]));
      const __m128i ic = _mm_set1_epi32(static_cast<int>(c[0])), id = _mm_set1_epi32(static_cast<int>(d[0]));
      __m128i fa = _mm_setzero_si128(), fb = fa, fc = fa, fd = fa;
      auto yukle = [](const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
      for (; i + 4 <= n; i += 4) {
        uint64_t a0, a1, b0, b1, c0, c1, d0, d1;
        std::memcpy(&a0, a + i, 8);
        std::memcpy(&b0, b + i, 8);
        std::memcpy(&c0, c + i, 8);
        std::memcpy(&d0, d + i, 8);
        std::memcpy(&a1, a + i + 2, 8);
        std::memcpy(&b1, b + i + 2, 8);
        std::memcpy(&c1, c + i + 2, 8);
        std::memcpy(&d1, d + i + 2, 8);
        s0 = adim(adim(s0, a0), a1);
        s1 = adim(adim(s1, b0), b1);
        s2 = adim(adim(s2, c0), c1);
        s3 = adim(adim(s3, d0), d1);
        fa = _mm_or_si128(fa, _mm_xor_si128(yukle(a + i), ia));
        fb = _mm_or_si128(fb, _mm_xor_si128(yukle(b + i), ib));
        fc = _mm_or_si128(fc, _mm_xor_si128(yukle(c + i), ic));
        fd = _mm_or_si128(fd, _mm_xor_si128(yukle(d + i), id));
      }
      auto sifir = [](__m128i f) { return _mm_movemask_epi8(_mm_cmpeq_epi32(f, _mm_setzero_si128())) == 0xFFFF; };
      vektorde_duz[0] = sifir(fa);
      vektorde_duz[1] = sifir(fb);
      vektorde_duz[2] = sifir(fc);
      vektorde_duz[3] = sifir(fd);
    }
  }
#endif
  uint64_t i0 = 0, i1 = 0, i2 = 0, i3 = 0, f0 = 0, f1 = 0, f2 = 0, f3 = 0;
  if constexpr (DuzDa) {
    i0 = cift(a[0]);
    i1 = cift(b[0]);
    i2 = cift(c[0]);
    i3 = cift(d[0]);
  }
  for (; i + 1 < n; i += 2) {
    uint64_t v0, v1, v2, v3;
    std::memcpy(&v0, a + i, 8);
    std::memcpy(&v1, b + i, 8);
    std::memcpy(&v2, c + i, 8);
    std::memcpy(&v3, d + i, 8);
    s0 = adim(s0, v0);
    s1 = adim(s1, v1);
    s2 = adim(s2, v2);
    s3 = adim(s3, v3);
    if constexpr (DuzDa) {
      f0 |= v0 ^ i0;
      f1 |= v1 ^ i1;
      f2 |= v2 ^ i2;
      f3 |= v3 ^ i3;
    }
  }
  if (i < n) {
    s0 = adim(s0, a[i]);
    s1 = adim(s1, b[i]);
    s2 = adim(s2, c[i]);
    s3 = adim(s3, d[i]);
    if constexpr (DuzDa) {
      f0 |= a[i] ^ a[0];
      f1 |= b[i] ^ b[0];
      f2 |= c[i] ^ c[0];
      f3 |= d[i] ^ d[0];
    }
  }
  cikti[0] = s0;
  cikti[1] = s1;
  cikti[2] = s2;
  cikti[3] = s3;
  if constexpr (DuzDa) {
    duz[0] = f0 == 0 && vektorde_duz[0];
    duz[1] = f1 == 0 && vektorde_duz[1];
    duz[2] = f2 == 0 && vektorde_duz[2];
    duz[3] = f3 == 0 && vektorde_duz[3];
  }
}

// Karo özeti, karonun satır özetlerinin yukarıdan aşağı katlanmasıdır (şerit özetleri aynı satır
// özetlerini sakladığından karo özeti onlardan da kurulabilir). Her adım çarpımla karışır: yalnız
// döndürüp XOR'lamak doğrusal olurdu ve 64 satırı aynı olan her karo (düz renk, dikey çizgiler)
// satır özetinin bit eşliğine göre yalnız iki değerden birini alırdı (64 dönüşün XOR'u her bitte
// eşliktir): siyahtan kırmızıya dönen düz karonun özeti değişmemiş görünürdü.
inline uint64_t karo_ozetine_kat(uint64_t ozet, uint64_t satir) { return (satir ^ std::rotl(ozet, 17)) * ozet_carpani; }

// Bir karonun özeti; `pikseller` genislik × yukseklik bir resim.
uint64_t karo_ozeti(std::span<const uint32_t> pikseller, uint32_t genislik, uint32_t yukseklik,
                    uint32_t sutun, uint32_t satir);

// Dikdörtgenin değdiği karoların indeksleri, satır satır soldan sağa.
std::vector<uint32_t> dikdortgen_karolari(uint32_t tuval_genisligi, std::size_t karo_adedi, uint32_t x,
                                          uint32_t y, uint32_t genislik, uint32_t yukseklik);

// --- Planlayıcı --------------------------------------------------------------------------------

enum class GonderimTuru : uint8_t { Tam = 0, Jpeg70 = 1, Jpeg90 = 2 };

using PlanSaati = std::chrono::steady_clock;
using PlanZamani = PlanSaati::time_point;

struct KaroDurumu {
  PlanZamani degisim_zamani{};                 // içerik özetinin son değiştiği an
  std::optional<PlanZamani> bekleme_zamani;    // gönderilmeyi beklediği an
  uint64_t ozet = 0;                           // son karedeki özet
  uint64_t gonderilen_ozet = 0;                // son gönderildiğindeki özet
  bool kirli = false;                          // izleyicideki kopyası şüpheli
  GonderimTuru gonderim = GonderimTuru::Tam;
};

struct GonderilenGuncelleme {
  std::vector<uint32_t> karolar;  // gönderilen karo indeksleri, gönderim sırasıyla
  std::vector<Kopya> kopyalar;
  uint32_t numara = 0;
  bool onaylandi = false;
};

// Onay bekleyen güncelleme kuyruğunun sınırı.
inline constexpr std::size_t gonderilen_kuyruk_siniri = 512;
// 70 kalitesiyle giden karo bu kadar hareketsiz kalınca 90 ile tazelenir.
inline constexpr std::chrono::milliseconds tazeleme_gecikmesi{300};
// Bu kadar karo değişmeden kaydırma aranmaz.
inline constexpr std::size_t kaydirma_icin_en_az_degisen = 6;
// Gönderilecek karo sayısı bunu aşmazsa değişen alanlar, tuvalde daha önce görülmüş içerikle aranır
// (yazılan harf, bir hücre ilerleyen imleç): bulunan alan karo yerine kopyayla gider.
inline constexpr std::size_t tekrar_icin_en_cok_karo = 16;
// Aranan alanın eni ve boyu en çok bu kadar.
inline constexpr uint32_t tekrar_en_buyuk_kenar = 128;
// Tekrar sözlüğü bu kadar kaydı aşınca boşaltılır.
inline constexpr std::size_t tekrar_sozlugu_siniri = 1u << 15;

// Tekrar sözlüğü: içerik anahtarı -> karedeki sol üst köşe. Açık adresli, doğrusal yoklamalı bir
// tablo (anahtarlar zaten karıştırılmış özetlerdir, alt bitleri yuvayı seçer): kayıt başına düğüm
// ayrılmaz, arama bitişik bellekte biter. Silme yoktur; yazılan anahtar varsa konumu değişir.
class TekrarSozlugu {
 public:
  struct Konum {
    uint32_t x = 0, y = 0;
  };
  const Konum* bul(uint64_t anahtar) const {
    if (adet_ == 0) return nullptr;
    const std::size_t maske = yuvalar_.size() - 1;
    for (std::size_t i = anahtar & maske;; i = (i + 1) & maske) {
      if (!dolu_[i]) return nullptr;
      if (yuvalar_[i].anahtar == anahtar) return &yuvalar_[i].konum;
    }
  }
  void yaz(uint64_t anahtar, Konum k);
  std::size_t size() const { return adet_; }
  void clear();

 private:
  struct Yuva {
    uint64_t anahtar = 0;
    Konum konum;
  };
  void yeniden_kur(std::size_t yuva_sayisi);
  std::vector<Yuva> yuvalar_;
  std::vector<uint8_t> dolu_;
  std::size_t adet_ = 0;
};

class KaroPlani {
 public:
  KaroPlani();

  // Yakalanan kareyi alır. Kare bir önceki işlenen kareden hemen sonra geliyor ve değişen alanlarını
  // bildiriyorsa (`degisim_bilinir`) yalnız o alanlar çevrilir, yalnız onların değdiği karolar
  // özetlenir ve kaydırma yalnız onların değdiği şeritlerde aranır; sonuç bütün karenin işlenişiyle
  // aynıdır, çünkü alanların dışı bir önceki kareyle aynıdır.
  void kare_isle(const Kare& kare, PlanZamani simdi);
  // Aynısı ham baytlarla (değişen alanlar bilinmez: bütün kare işlenir): `bgra` genislik ×
  // yukseklik × 4 bayt (mavi, yeşil, kırmızı, alfa).
  void kare_isle(std::span<const uint8_t> bgra, uint32_t genislik, uint32_t yukseklik, PlanZamani simdi);
  // Yakalayıcının kareyi planın kendi belleğine, 0x00RRGGBB olarak yazdığı yer
  // (`Yakalayici::renk_karesi_al`): ara kare ve dönüşüm yoktur. Yazılan resim `yakalanani_isle` ile
  // işlenir; arada plan başka bir kare almamalı. Yakalayıcı yazdığı satırları kare şeritlerinin
  // özetlerine de yazabilir (`RenkKaresi::ozetler`): değişen karolar o zaman yeniden okunmaz.
  RenkKaresi& yakalama_hedefi() {
    kare_.ozetler = &kare_seritleri_;
    return kare_;
  }
  // Yakalama hedefine yeni yazılmış kareyi `kare_isle` gibi işler (yalnız değişen alanları, bir
  // önceki işlenen kareden hemen sonra geliyorsa).
  void yakalanani_isle(PlanZamani simdi);

  // `numara` ile gönderilecek bir sonraki güncelleme; gönderilecek bir şey yoksa boş.
  // Yalnız zstd bağlamı kurulamazsa hata ("zstd kurulamadı").
  Sonuc<std::optional<KaroGuncelleme>> karo_guncellemesi_yap(uint32_t numara, uint64_t butce, PlanZamani simdi);

  // İzleyici `numara`yı aldı.
  void guncellemeyi_onayla(uint32_t numara);
  // `numara` kayboldu: karoları ve ondan sonraki kopyaların hedefleri yeniden gönderilir.
  void guncellemeleri_yeniden_isaretle(uint32_t numara, PlanZamani simdi);

  // Güncellemenin kendi modelimize uygulanışı (öntanımlı `karolari_uygula`); testler başarısız
  // bir uygulamayı böyle kurar.
  using OzUygulayici = Bos (*)(Tuval&, const KaroGuncelleme&);
  void oz_uygulayici_koy(OzUygulayici u) { oz_uygulayici_ = u ? u : &karolari_uygula; }

  // Kare başına işlerin (dönüştürme, özet, kaydırma araması) en çok kaç iş parçacığında koşacağı;
  // mantıksal işlemci sayısı ve 4 ile de sınırlıdır.
  void isci_siniri_koy(unsigned n) { isci_siniri_ = n == 0 ? 1 : n; }

  const Tuval& tuval() const { return tuval_; }
  std::span<const uint32_t> kare() const { return kare_.pikseller; }
  const std::vector<KaroDurumu>& karolar() const { return karolar_; }
  const std::vector<Kopya>& bekleyen_kopyalar() const { return bekleyen_kopyalar_; }
  const std::deque<GonderilenGuncelleme>& gonderilenler() const { return gonderilenler_; }
  // Bir sonraki `karo_guncellemesi_yap`ın tuvalle karşılaştıracağı karo sayısı (duran ekranda 0).
  std::size_t denetlenecek_sayisi() const { return denetim_listesi_.size(); }

 private:
  unsigned isci_sayisi() const;
  void hepsini_kirlet(PlanZamani simdi);
  // `tam` ise bütün kare; değilse yalnız `degisen` alanları (ve değdikleri karolar, şeritler).
  // `bgra` boşsa pikseller `kare_`dedir (yakalayıcı yazdı), çevrilmez. `ozetli`: değişen alanların
  // satırları kare şeritlerinin özetlerine yazıldı (geçerli karoların özeti onlardan katlanır).
  void kareyi_al(std::span<const uint8_t> bgra, uint32_t genislik, uint32_t yukseklik,
                 std::span<const KareAlani> degisen, bool tam, bool ozetli, PlanZamani simdi);
  void denetime_ekle(uint32_t i);
  void hepsini_denetime_ekle();
  // Kopya izleyicinin kabul sınırlarına (ızgara hücresi kadar kopya, ızgaranın iki katı alan) sığarsa
  // tuvale uygulanır, hedef karoları yeniden denetlenir ve kopya bekleyenlere girer.
  bool kopya_ekle(const Kopya& k);
  // `kopya_uygula` gibi tuvale uygular (aynı sınırlar, aynı sonuç); hedefin bütünüyle kapladığı
  // karoların satırlarını taşırken kareyle karşılaştırıp `esit_bilinen_`i kurar.
  bool kopyayi_uygula(const Kopya& k);
  // Karo tuvalde ve karede aynı mı (biliniyorsa karşılaştırmadan).
  bool karo_esit_mi(uint32_t i) const;
  // Gönderilecek az sayıda karonun değişen alanlarını tekrar sözlüğünde arar; bulunanlar kopya olur
  // ve artık tuvalle aynı olan karolar `degisenler_`den çıkar. Sonra alanları sözlüğe yazar.
  void tekrarlari_kopyala();
  // Güncellemenin karolarını tuvale yazar (öntanımlı uygulayıcının yerine; sonuç onunkiyle aynı):
  // kayıpsız karolar kareden kopyalanır, yalnız JPEG karolar çözülür.
  Bos kendine_uygula(KaroGuncelleme& g);

  // Son kare (0x00RRGGBB); yakalayıcı yeni resmi doğrudan buraya yazabilir (`yakalama_hedefi`).
  RenkKaresi kare_;
  Tuval tuval_;
  // Kaydırma aramasının şerit özetleri: tuvalin ve karenin değişmeyen karolarınınki saklanır.
  SeritOzetleri tuval_seritleri_, kare_seritleri_;
  std::vector<KaroDurumu> karolar_;
  std::vector<Kopya> bekleyen_kopyalar_;
  std::deque<GonderilenGuncelleme> gonderilenler_;
  std::vector<uint32_t> tampon_;
  // Yeniden kullanılan ara bellekler.
  std::vector<uint64_t> yeni_ozetler_;
  std::vector<std::pair<PlanZamani, uint32_t>> degisenler_, tazelenecekler_;
  KaroSinifi sinif_;
  // İçeriği (karede ya da tuvalde) ya da durumu son güncellemeden beri değişmiş olabilecek karolar:
  // `karo_guncellemesi_yap` yalnız bunları tuvalle karşılaştırır. Bir karo, tuvaldekiyle aynı ve
  // `Tam` (ya da içeriği değişmemiş `Jpeg90`) olunca listeden çıkar; karesi, tuvali ya da durumu
  // değişince yeniden girer. Böylece duran bir ekran hiçbir karşılaştırma yaptırmaz.
  std::vector<uint8_t> denetlenecek_;
  std::vector<uint32_t> denetim_listesi_;
  std::vector<uint32_t> dokunulan_;  // bir karenin değişen alanlarının değdiği karolar
  std::vector<uint8_t> dokundu_;     // karo başına: `dokunulan_`da mı
  std::vector<uint32_t> bantlar_;    // `dokunulan_` karolarının karo satırları, sıralı
  // Karo başına: tuvaldeki hâli karedekiyle piksel piksel aynı (o karşılaştırmadan beri ikisi de
  // değişmedi). Tuvali ya da kareyi değiştiren her yol değdiği karolarınkini siler.
  std::vector<uint8_t> esit_bilinen_;
  std::vector<uint8_t> farkli_;      // kopyayi_uygula'nın ara belleği
  std::vector<const Karo*> kayipsizlar_;  // kendine_uygula'nın ara belleği
  // Değişmiş küçük alanların (ve sol, sağ parçalarının) içerik anahtarı -> karedeki sol üst köşesi.
  // Kayıt yalnız bir ipucudur: kaynak her kullanımda tuvalde piksel piksel doğrulanır.
  TekrarSozlugu tekrar_sozlugu_;
  std::uint64_t son_surum_ = 0;       // en son işlenen karenin numarası
  unsigned isci_siniri_ = 4;
  OzUygulayici oz_uygulayici_ = &karolari_uygula;
};

}  // namespace kestrova
