/*
 * Delivers screen images as versioned frames with lists of changed areas, from a synthetic pattern
 * or from a capture backend. With a backend, a call opens the capture if needed, waits for a
 * change, lets the backend refresh its mirror image and copies what the destination still lacks.
 * Each successful capture gets a rising version number and an entry in a short history, and the
 * version stored in a reused frame decides which areas it needs. Choosing a screen, asking for a
 * size or asking for a full frame only closes the capture; the next call reopens it.
 */
#include "cekirdek/goruntu/yakalama.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "cekirdek/goruntu/masaustu.hpp"
#include "cekirdek/tel/bellek.hpp"

namespace kestrova {

void satir_yaz(const SatirYazici& yazici, const std::string& satir) {
  if (yazici) {
    yazici(satir);
    return;
  }
  std::fprintf(stderr, "%s\n", satir.c_str());
  std::fflush(stderr);
}

// General path for sources that only offer kare_al: fetches a frame and converts it into the
// colour-only target. A false return means no new frame, and the target keeps its pixels and
// version.
Sonuc<bool> Yakalayici::renk_karesi_al(std::chrono::milliseconds bekleme, RenkKaresi& hedef) {
  hedef.ozetlendi = false;
  auto alinan = kare_al(bekleme);
  if (!alinan) {
    // Version 0 marks the target's content as unknown.
    hedef.surum = 0;
    return std::move(alinan).hata();
  }
  if (!alinan->has_value()) return false;
  Kare& k = **alinan;
  const std::size_t n = std::size_t(k.genislik) * k.yukseklik;
  // Updating only the changed areas requires that the target already has this size and that the
  // frame's bytes are complete; otherwise everything is rewritten.
  const bool bilinir = degisim_bilinir(k, hedef.surum, hedef.genislik, hedef.yukseklik) && hedef.pikseller.size() == n &&
                       k.veri.size() >= n * 4;
  auto satirlari_cevir = [&](const KareAlani& r) {
    const std::uint32_t x1 = std::min(r.x + r.genislik, k.genislik), y1 = std::min(r.y + r.yukseklik, k.yukseklik);
    for (std::uint32_t y = r.y; r.x < x1 && y < y1; ++y) {
      const std::size_t i = std::size_t(y) * k.genislik + r.x;
      renk_kopyala(k.veri.data() + i * 4, reinterpret_cast<std::uint8_t*>(hedef.pikseller.data() + i), x1 - r.x);
    }
  };
  if (bilinir) {
    for (const KareAlani& r : k.degisen) satirlari_cevir(r);
    hedef.degisen_tam = false;
    hedef.degisen = k.degisen;
  } else {
    buyuk_boyutla(hedef.pikseller, n);
    // A frame with fewer bytes than its size calls for is not read; the target becomes all zeros
    // instead.
    if (k.veri.size() >= n * 4)
      satirlari_cevir(KareAlani{0, 0, k.genislik, k.yukseklik});
    else
      std::fill(hedef.pikseller.begin(), hedef.pikseller.end(), 0u);
    hedef.degisen_tam = true;
    hedef.degisen.clear();
  }
  hedef.genislik = k.genislik;
  hedef.yukseklik = k.yukseklik;
  hedef.surum = k.surum;
  // Comes last because the frame's size, version and area list are still read above; after the
  // move they may be gone.
  kare_iade(std::move(k));
  return true;
}

SentetikKaynak::SentetikKaynak(std::uint32_t genislik, std::uint32_t yukseklik,
                               std::uint64_t ekran_sayisi)
    : ekran_sayisi_(ekran_sayisi), genislik_(genislik), yukseklik_(yukseklik) {}

Kare SentetikKaynak::sonraki_kare() {
  const std::uint64_t w = genislik_, h = yukseklik_, n = kare_no_;
  Kare k;
  k.genislik = genislik_;
  k.yukseklik = yukseklik_;
  k.veri.resize(w * h * 4);
  // Red tells the screens apart: screen 0 gets 90, screen 1 gets 150, and screen 3 wraps from 270
  // to 14.
  const auto kirmizi = static_cast<std::uint8_t>((90 + 60 * secili_) % 256);
  std::uint8_t* p = k.veri.data();
  // Mavi yalnız sütuna bağlı: bir satırı hazırlayıp her satıra kopyalamak yeterli.
  std::vector<std::uint8_t> satir(w * 4);
  for (std::uint64_t x = 0; x < w; ++x) {
    satir[x * 4 + 0] = static_cast<std::uint8_t>(x * 255 / w);
    satir[x * 4 + 2] = kirmizi;
    satir[x * 4 + 3] = 255;
  }
  for (std::uint64_t y = 0; y < h; ++y) {
    const auto yesil = static_cast<std::uint8_t>(y * 255 / h);
    // Only the green byte differs between rows, so the prepared row is patched and copied.
    for (std::uint64_t x = 0; x < w; ++x) satir[x * 4 + 1] = yesil;
    std::copy(satir.begin(), satir.end(), p + y * w * 4);
  }
  // Kenar uzunluğu, küçük boyutlarda (w veya h kenardan büyük değilse) kare görünür alana sığacak
  // şekilde kısılır; konum bölümünde sıfıra bölünmesin diye mod en az 1 alınır.
  std::uint64_t s = std::max<std::uint64_t>(8, std::min(w, h) / 6);
  // The white square moves 7 pixels right and 3 down per frame and wraps before it leaves the
  // image. At 1920 × 1080 its side is 180, so frame 10 puts it at (70, 30), and frame 249 is back
  // at x = 1743 % 1740 = 3.
  const std::uint64_t sol = w > s ? (7 * n) % (w - s) : 0;
  const std::uint64_t ust = h > s ? (3 * n) % (h - s) : 0;
  const std::uint64_t sag = std::min(w, sol + s), alt = std::min(h, ust + s);
  for (std::uint64_t y = ust; y < alt; ++y) {
    std::fill(p + (y * w + sol) * 4, p + (y * w + sag) * 4, std::uint8_t{255});
  }
  kare_no_ = kare_no_ + 1;
  // Zemin her karede aynı: değişen yalnız eski ve yeni beyaz karedir.
  const KareAlani yeni{static_cast<std::uint32_t>(sol), static_cast<std::uint32_t>(ust),
                       static_cast<std::uint32_t>(sag - sol), static_cast<std::uint32_t>(alt - ust)};
  k.surum = ++surum_;
  k.degisen_tam = !son_kare_alani_;
  // The old square's area is listed too, since the background reappears there. Without a
  // remembered square, on the first frame or after a change of screen, the whole frame counts as
  // new.
  if (son_kare_alani_) k.degisen = {*son_kare_alani_, yeni};
  son_kare_alani_ = yeni;
  return k;
}

KareSonucu SentetikKaynak::kare_al(std::chrono::milliseconds bekleme) {
  // Sleeps for at most 5 ms and not at all for a zero or negative wait; a frame is returned every
  // time.
  const auto uyku = std::min(bekleme, std::chrono::milliseconds(5));
  if (uyku.count() > 0) std::this_thread::sleep_for(uyku);
  return std::optional<Kare>(sonraki_kare());
}

std::vector<EkranBilgisi> SentetikKaynak::ekranlar() const {
  std::vector<EkranBilgisi> liste;
  // With fewer than two screens the list is empty, yet ekran_sec still accepts index 0 when there
  // is one.
  if (ekran_sayisi_ < 2) return liste;
  for (std::uint64_t i = 0; i < ekran_sayisi_; ++i) {
    EkranBilgisi e;
    e.ad = fmt::format("Ekran {}", i + 1);
    // Screens stand side by side: at a width of 1920 the third one starts at x = 3840.
    e.x = static_cast<std::int32_t>(i * genislik_);
    e.y = 0;
    e.genislik = genislik_;
    e.yukseklik = yukseklik_;
    e.birincil = i == 0;
    liste.push_back(std::move(e));
  }
  return liste;
}

Bos SentetikKaynak::ekran_sec(std::uint64_t indeks) {
  if (indeks >= ekran_sayisi_) return Hata(kEkranYok);
  if (indeks != secili_) son_kare_alani_.reset();  // kırmızı düzey değişir: bütün kare yeni
  secili_ = indeks;
  return {};
}

}  // namespace kestrova

// ---- Gerçek ekran yakalayıcısı ----

namespace kestrova {

namespace {
constexpr auto kEnUzunYenidenAcmaUykusu = std::chrono::milliseconds(100);
}

std::vector<EkranBilgisi> ekranlari_sirala(std::vector<HamEkran> ham) {
  // Orders screens from left to right, then from top to bottom. Numbers follow this order while
  // the primary is the one at (0, 0), so with a screen at x = -1280 the primary is "Ekran 2".
  std::stable_sort(ham.begin(), ham.end(), [](const HamEkran& a, const HamEkran& b) {
    return a.x != b.x ? a.x < b.x : a.y < b.y;
  });
  std::vector<EkranBilgisi> liste;
  liste.reserve(ham.size());
  for (std::size_t i = 0; i < ham.size(); ++i) {
    const HamEkran& h = ham[i];
    liste.push_back({fmt::format("Ekran {}", i + 1), h.x, h.y, h.genislik, h.yukseklik,
                     h.x == 0 && h.y == 0});
  }
  return liste;
}

EkranYakalayici::EkranYakalayici(std::unique_ptr<YakalamaArkasi> arka, SatirYazici satir,
                                 Uyuyucu uyu)
    : arka_(std::move(arka)), satir_(std::move(satir)), uyu_(std::move(uyu)) {
  if (!uyu_) uyu_ = [](std::chrono::milliseconds s) { std::this_thread::sleep_for(s); };
}

// Returns an object only once its capture is open. The primary screen is chosen beforehand because
// yakalamayi_ac looks up the selection by its position in `ekranlar_`.
Sonuc<std::unique_ptr<EkranYakalayici>> EkranYakalayici::kur(std::unique_ptr<YakalamaArkasi> arka,
                                                            SatirYazici satir, Uyuyucu uyu) {
  std::unique_ptr<EkranYakalayici> y(
      new EkranYakalayici(std::move(arka), std::move(satir), std::move(uyu)));
  auto ham = y->arka_->ekranlari_bul();
  if (!ham) return std::move(ham).hata().hata;
  y->ekranlar_ = ekranlari_sirala(std::move(*ham));
  y->secili_ = 0;
  for (std::size_t i = 0; i < y->ekranlar_.size(); ++i) {
    if (y->ekranlar_[i].birincil) {
      y->secili_ = i;
      break;
    }
  }
  // İlk açılış her hatayı döndürür: host çalışan bir yakalama olmadan başlamaz.
  if (auto a = y->yakalamayi_ac(); !a) return std::move(a).hata().hata;
  return y;
}

// Can be called repeatedly, as the backend is closed only if it was open. Clearing `acik_` makes
// degisiklik_bekle open the capture again.
void EkranYakalayici::kapat() {
  if (acik_) arka_->kapat();
  acik_ = false;
}

Bos EkranYakalayici::ekran_sec(std::uint64_t indeks) {
  if (indeks >= ekranlar_.size()) return Hata(kEkranYok);
  // Only the index is stored; the backend switches when the next wait reopens the capture.
  secili_ = indeks;
  kapat();
  return {};
}

void EkranYakalayici::boyut_iste(std::uint32_t genislik, std::uint32_t yukseklik) {
  istenen_boyut_ = std::pair{genislik, yukseklik};
  kapat();
}

// Yeniden açılan yakalama ilk çağrıda bütün ekranı alır (paylaşılan bellek aynı boyda kalır).
void EkranYakalayici::tam_kare_iste() { kapat(); }

ArkaSonucu<void> EkranYakalayici::yakalamayi_ac() {
  girdi_masaustune_gec();
  if (auto b = arka_->kucuk_ekrani_buyut()) {
    satir_yaz(satir_, fmt::format("ekran küçüktü; {}×{} yapıldı", b->first, b->second));
  }
  // İstenen boyut, uygulansa da uygulanmasa da bu açılışta tüketilir.
  if (auto istek = std::exchange(istenen_boyut_, std::nullopt)) {
    auto ham = arka_->ekranlari_bul();
    if (!ham) return std::move(ham).hata();
    // With several screens, or when bassiz_mi is false, the request is dropped without effect.
    if (ham->size() == 1 && arka_->bassiz_mi()) {
      if (auto b = arka_->cozunurlugu_degistir(istek->first, istek->second)) {
        satir_yaz(satir_, fmt::format("başsız sunucu: çözünürlük görüntüleyiciye göre {}×{} yapıldı",
                                      b->first, b->second));
      }
    }
  }
  // Read again because the steps above may have changed the resolution, and the backend is opened
  // with these sizes.
  auto ham = arka_->ekranlari_bul();
  if (!ham) return std::move(ham).hata();
  auto yeni = ekranlari_sirala(std::move(*ham));
  // The false marks the error as not temporary, so degisiklik_bekle returns it to the caller
  // instead of trying again later.
  if (yeni.empty()) return ArkaHatasi{Hata("monitör bulunamadı"), false};

  // Eski seçim aynı konumda bir ekranda sürer; yoksa birincil, o da yoksa ilk ekran.
  std::optional<std::size_t> secim;
  if (secili_ < ekranlar_.size()) {
    // The index alone is not enough, since a new screen can shift it: if (1920, 0) was index 1 and
    // a screen appears at x = -1280, the same screen is now index 2.
    const auto& eski = ekranlar_[secili_];
    for (std::size_t i = 0; i < yeni.size() && !secim; ++i) {
      if (yeni[i].x == eski.x && yeni[i].y == eski.y) secim = i;
    }
  }
  for (std::size_t i = 0; i < yeni.size() && !secim; ++i) {
    if (yeni[i].birincil) secim = i;
  }
  secili_ = secim.value_or(0);
  // Must run before the move below, which overwrites the old list. The counter rises only when the
  // list really differs.
  if (yeni != ekranlar_) ++ekran_surumu_;
  ekranlar_ = std::move(yeni);

  // `acik_` is set only after the backend has opened; after a failure the next wait goes through
  // the whole opening again.
  if (auto a = arka_->ac(ekranlar_[secili_]); !a) return a;
  acik_ = true;
  return {};
}

// True means only that there is something new to capture. False covers a timeout, a movement of
// the cursor alone and a lost capture, which the next call reopens.
Sonuc<bool> EkranYakalayici::degisiklik_bekle(std::chrono::milliseconds bekleme) {
  if (bekleme.count() < 0) bekleme = std::chrono::milliseconds(0);
  if (!acik_) {
    auto a = yakalamayi_ac();
    if (!a) {
      // Keeps a caller that retries in a loop from spinning while opening fails: a wait of 500 ms
      // sleeps 100 ms, one of 20 ms sleeps 20 ms.
      uyu_(std::min(bekleme, kEnUzunYenidenAcmaUykusu));
      if (a.hata().gecici) return false;
      return std::move(a).hata().hata;
    }
  }
  auto b = arka_->bekle(bekleme);
  if (!b) {
    // A temporary error closes the capture and looks like "no change" to the caller; other errors
    // are passed on.
    if (!b.hata().gecici) return std::move(b).hata().hata;
    kapat();
    return false;
  }
  switch (*b) {
    case BeklemeSonucu::ZamanAsimi:
    case BeklemeSonucu::YalnizImlec:
      return false;
    case BeklemeSonucu::ErisimKayboldu:
      kapat();
      return false;
    case BeklemeSonucu::Degisti:
      break;
  }
  return true;
}

KareSonucu EkranYakalayici::kare_al(std::chrono::milliseconds bekleme) {
  auto d = degisiklik_bekle(bekleme);
  if (!d) return std::move(d).hata();
  if (!*d) return std::optional<Kare>();
  // Kare belleği yakalamadan önce seçilir: geri verilmiş kare yalnız bu yakalamanın alanlarıyla
  // güncellenecekse arka uç onları aynaya alırken aynı geçişte kareye de yazar.
  const EkranBilgisi& e = ekranlar_[secili_];
  KareHazirligi h = kareyi_hazirla(e.genislik, e.yukseklik);
  // Without a reusable frame there is nothing to write into, so the backend only refreshes its
  // mirror and kareyi_kur copies all of it.
  auto k = h.tam ? arka_->yakala() : arka_->hedefle_yakala(h.kare.veri, h.guncel);
  if (!k) {
    // Hedefe yarım yazılmış olabilecek kare bir daha kullanılmaz.
    if (!k.hata().gecici) return std::move(k).hata().hata;
    kapat();
    return std::optional<Kare>();
  }
  return std::optional<Kare>(kareyi_kur(*k, std::move(h)));
}

namespace {
// The history bounds how far behind a reused frame may be, and the second number limits how many
// returned frames are kept.
constexpr std::size_t kGecmisUzunlugu = 4;
constexpr std::size_t kEnCokYedek = 2;
}  // namespace

namespace {
// Piksel sözcüklerini `maske` ile (VE `ve`, sonra VEYA `veya`) kopyalar.
void maskeli_kopyala(const std::uint8_t* kaynak, std::uint8_t* hedef, std::uint32_t adet, std::uint32_t ve,
                     std::uint32_t veya) {
  std::uint32_t x = 0;
#if defined(__SSE2__)
  const __m128i v_ve = _mm_set1_epi32(static_cast<int>(ve));
  const __m128i v_veya = _mm_set1_epi32(static_cast<int>(veya));
  // Rows go in steps of 8, then 4, then single pixels: 15 pixels are done as 8 + 4 + 3. Without
  // SSE2 the last loop does them all, with the same result.
  for (; x + 8 <= adet; x += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kaynak + std::size_t(x) * 4));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kaynak + std::size_t(x) * 4 + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hedef + std::size_t(x) * 4), _mm_or_si128(_mm_and_si128(a, v_ve), v_veya));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hedef + std::size_t(x) * 4 + 16),
                     _mm_or_si128(_mm_and_si128(b, v_ve), v_veya));
  }
  for (; x + 4 <= adet; x += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kaynak + std::size_t(x) * 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hedef + std::size_t(x) * 4), _mm_or_si128(_mm_and_si128(a, v_ve), v_veya));
  }
#endif
  for (; x < adet; ++x) {
    std::uint32_t v;
    // memcpy makes the access valid for addresses that are not aligned to 4 bytes.
    std::memcpy(&v, kaynak + std::size_t(x) * 4, 4);
    v = (v & ve) | veya;
    std::memcpy(hedef + std::size_t(x) * 4, &v, 4);
  }
}
}  // namespace

void dolgulu_kopyala(const std::uint8_t* kaynak, std::uint8_t* hedef, std::uint32_t adet) {
  // Sets the top byte and keeps the colour: 0x00123456 becomes 0xFF123456.
  maskeli_kopyala(kaynak, hedef, adet, 0xFFFFFFFFu, 0xFF000000u);
}

void renk_kopyala(const std::uint8_t* kaynak, std::uint8_t* hedef, std::uint32_t adet) {
  // Clears the top byte, so pixels of equal colour are equal as 32-bit words: 0xFF123456 becomes
  // 0x00123456.
  maskeli_kopyala(kaynak, hedef, adet, 0x00FFFFFFu, 0);
}

void bicimle_kopyala(PikselBicimi bicim, const std::uint8_t* kaynak, std::uint8_t* hedef, std::uint32_t adet) {
  if (bicim == PikselBicimi::Renk)
    renk_kopyala(kaynak, hedef, adet);
  else
    dolgulu_kopyala(kaynak, hedef, adet);
}

namespace {
// Aynanın `r` alanını w × h boyundaki, dolgusuz satırlı `hedef`e kopyalar.
void alani_kopyala(const AynaGoruntusu& a, const KareAlani& r, std::uint8_t* hedef, std::uint32_t w, std::uint32_t h,
                   PikselBicimi bicim) {
  // The area is clipped to the target, and one that lies wholly outside copies nothing.
  const std::uint32_t x1 = std::min(r.x + r.genislik, w), y1 = std::min(r.y + r.yukseklik, h);
  if (r.x >= x1 || r.y >= y1) return;
  const std::size_t boy = std::size_t(x1 - r.x) * 4;
  for (std::uint32_t y = r.y; y < y1; ++y) {
    std::uint8_t* satir = hedef + (std::size_t(y) * w + r.x) * 4;
    // Source rows are `satir_adimi` bytes apart, while target rows follow each other without a
    // gap, so the copy goes row by row.
    const std::uint8_t* kaynak = a.veri + std::size_t(y) * a.satir_adimi + std::size_t(r.x) * 4;
    // Pixels are copied byte for byte only for Bgra output from a mirror that is not marked
    // `dolgusuz`; otherwise the top byte has to be set or cleared.
    if (a.dolgusuz || bicim == PikselBicimi::Renk)
      bicimle_kopyala(bicim, kaynak, satir, x1 - r.x);
    else
      std::memcpy(satir, kaynak, boy);
  }
}

void alani_kopyala(const AynaGoruntusu& a, const KareAlani& r, Kare& k) {
  alani_kopyala(a, r, k.veri.data(), k.genislik, k.yukseklik, PikselBicimi::Bgra);
}
}  // namespace

EkranYakalayici::KareHazirligi EkranYakalayici::kareyi_hazirla(std::uint32_t genislik, std::uint32_t yukseklik) {
  // Aynı boyda geri verilmiş bir kare varsa onun belleği kullanılır: ondan bu yana değişen
  // alanlar (geçmişte varsa) yazılır, yoksa bütün ayna kopyalanır. Geçmiş, bu yakalamanın kaydı
  // eklendiğinde en eski kaydı düşeceğinden son kGecmisUzunlugu - 1 kayıttır.
  KareHazirligi h;
  bool yedek = false;
  for (auto it = yedekler_.begin(); it != yedekler_.end(); ++it) {
    if (it->genislik == genislik && it->yukseklik == yukseklik &&
        it->veri.size() == std::size_t(genislik) * yukseklik * 4) {
      h.kare = std::move(*it);
      yedekler_.erase(it);
      yedek = true;
      break;
    }
  }
  const Kare& k = h.kare;
  // Version 0 or one above the current counter cannot be placed in the history, so the whole image
  // is needed.
  h.tam = !yedek || k.surum == 0 || k.surum > kare_surumu_;
  if (!h.tam) {
    // Takes the last three entries at most. With the counter at 10, a spare of version 7 needs
    // entries 8, 9 and 10 and can be patched; one of version 6 finds only three of its four and is
    // copied whole.
    const std::size_t bas = gecmis_.size() >= kGecmisUzunlugu ? gecmis_.size() - (kGecmisUzunlugu - 1) : 0;
    std::uint64_t adet = 0;
    for (std::size_t i = bas; i < gecmis_.size(); ++i) {
      const GecmisKaydi& g = gecmis_[i];
      // Changes up to the spare's own version are already in its pixels.
      if (g.surum <= k.surum) continue;
      h.tam = h.tam || g.tam;
      ++adet;
      h.eski_alanlar.insert(h.eski_alanlar.end(), g.alanlar.begin(), g.alanlar.end());
    }
    // A count below the version difference means a change list has dropped out, and patching would
    // leave stale pixels.
    h.tam = h.tam || adet != kare_surumu_ - k.surum;
  }
  if (h.tam) h.eski_alanlar.clear();
  // True when the spare already equals the last recorded capture, so no older areas have to be
  // caught up.
  h.guncel = !h.tam && k.surum == kare_surumu_;
  return h;
}

// Both capture paths must call this once per successful capture. A capture left out would be
// missing from the change lists with which older spares are patched.
std::uint64_t EkranYakalayici::yakalamayi_kaydet(const AynaGoruntusu& a) {
  ++kare_surumu_;
  gecmis_.push_back({kare_surumu_, a.tam, a.degisen});
  if (gecmis_.size() > kGecmisUzunlugu) gecmis_.erase(gecmis_.begin());
  return kare_surumu_;
}

Kare EkranYakalayici::kareyi_kur(const AynaGoruntusu& a, KareHazirligi h) {
  // Comes first, because the frame below takes the version number assigned here.
  yakalamayi_kaydet(a);

  Kare k = std::move(h.kare);
  const std::size_t boy = std::size_t(a.genislik) * a.yukseklik * 4;
  // Hedef yalnız bellek aynanın boyundaysa yazılmıştır.
  const bool yazildi = a.hedefe_yazildi && !h.tam && k.veri.size() == boy;
  k.genislik = a.genislik;
  k.yukseklik = a.yukseklik;
  // A size that differs from the mirror also forces a full copy, as the buffer was chosen from the
  // screen list before the capture.
  if (h.tam || k.veri.size() != boy || (a.tam && !yazildi)) {
    buyuk_boyutla(k.veri, boy);
    alani_kopyala(a, KareAlani{0, 0, a.genislik, a.yukseklik}, k);
  } else {
    // Eski alanlar güncel aynadan kopyalanır: bu yakalamanın alanlarıyla örtüşen yerlerine de
    // aynanın güncel (hedefe yazılanla aynı) içeriği gelir.
    for (const KareAlani& r : h.eski_alanlar) alani_kopyala(a, r, k);
    // If the backend has already written this capture's areas into the frame, only the older ones
    // had to be added.
    if (!yazildi)
      for (const KareAlani& r : a.degisen) alani_kopyala(a, r, k);
  }
  k.surum = kare_surumu_;
  // Describes the change since the previous capture, not how much was copied here: a frame filled
  // completely for lack of a spare can still carry a short area list.
  k.degisen_tam = a.tam;
  k.degisen = a.degisen;
  return k;
}

Sonuc<bool> EkranYakalayici::renk_karesi_al(std::chrono::milliseconds bekleme, RenkKaresi& hedef) {
  auto d = degisiklik_bekle(bekleme);
  if (!d) return std::move(d).hata();
  if (!*d) return false;
  const EkranBilgisi& e = ekranlar_[secili_];
  const std::size_t n = std::size_t(e.genislik) * e.yukseklik;
  // Hedef son yakalamanın resmiyse arka uç bu yakalamanın yerlerini aynaya alırken aynı geçişte
  // oraya da yazar; değilse bütün ayna kopyalanır.
  const bool guncel = hedef.surum != 0 && hedef.surum == kare_surumu_ && hedef.genislik == e.genislik &&
                      hedef.yukseklik == e.yukseklik && hedef.pikseller.size() == n;
  hedef.ozetlendi = false;
  auto k = guncel ? arka_->hedefle_yakala(
                        std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(hedef.pikseller.data()), n * 4), true,
                        PikselBicimi::Renk, hedef.ozetler)
                  : arka_->yakala();
  if (!k) {
    // The backend may have written part of the target before failing; version 0 forces a full copy
    // next time.
    hedef.surum = 0;
    if (!k.hata().gecici) return std::move(k).hata().hata;
    kapat();
    return false;
  }
  const AynaGoruntusu& a = *k;
  // Recorded even though no Kare is produced, so that spares kept for kare_al learn of these
  // changes.
  const std::uint64_t surum = yakalamayi_kaydet(a);
  const std::size_t boy = std::size_t(a.genislik) * a.yukseklik;
  auto* p = reinterpret_cast<std::uint8_t*>(hedef.pikseller.data());
  if (!guncel || boy != n || (a.tam && !a.hedefe_yazildi)) {
    buyuk_boyutla(hedef.pikseller, boy);
    // Resizing may move the buffer, so the pointer taken above must be fetched again.
    p = reinterpret_cast<std::uint8_t*>(hedef.pikseller.data());
    alani_kopyala(a, KareAlani{0, 0, a.genislik, a.yukseklik}, p, a.genislik, a.yukseklik, PikselBicimi::Renk);
    // Unlike kareyi_kur, this reports a full change whenever the whole target was rewritten,
    // whatever the mirror says.
    hedef.degisen_tam = true;
    hedef.degisen.clear();
  } else {
    if (!a.hedefe_yazildi)
      for (const KareAlani& r : a.degisen) alani_kopyala(a, r, p, a.genislik, a.yukseklik, PikselBicimi::Renk);
    hedef.degisen_tam = a.tam;
    hedef.degisen = a.degisen;
    // The digests count only if the backend wrote the pixels itself; after a copy made here the
    // flag stays false.
    hedef.ozetlendi = a.hedefe_yazildi && a.ozetlendi;
  }
  hedef.genislik = a.genislik;
  hedef.yukseklik = a.yukseklik;
  hedef.surum = surum;
  return true;
}

void EkranYakalayici::kare_iade(Kare&& kare) {
  // Keeps at most two frames for kareyi_hazirla. One with version 0 or beyond the limit is not
  // taken over, and its memory stays with the caller's object.
  if (yedekler_.size() < kEnCokYedek && kare.surum != 0) yedekler_.push_back(std::move(kare));
}

Sonuc<std::unique_ptr<Yakalayici>> yakalayici_kur() {
  auto arka = yakalama_arkasi_kur();
  if (!arka) return std::move(arka).hata().hata;
  auto y = EkranYakalayici::kur(std::move(*arka));
  if (!y) return std::move(y).hata();
  return std::unique_ptr<Yakalayici>(std::move(*y));
}

}  // namespace kestrova
