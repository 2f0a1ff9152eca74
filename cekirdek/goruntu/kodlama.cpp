/*
 * Turns BGRA frames into H.264 access units, on a hardware encoder or on OpenH264, with the state
 * of both kept in one `Ic`. `kare_kodla` checks the frame and tries hardware; if that path is
 * closed or fails, the same frame goes on to `yazilimla_kodla`. There the frame is shrunk if too
 * large, the running encoder gets new rates or a new size (or is rebuilt), the pixels become I420,
 * and the encoder's output is gathered into one buffer. Both paths set the key flag by scanning
 * the finished bytes. The size and slice rules are separate functions, used at creation and on a
 * resize alike.
 */
#include "cekirdek/goruntu/kodlama.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>
#include <wels/codec_api.h>

#include "cekirdek/goruntu/kodlama_openh264.hpp"
#include "cekirdek/goruntu/olcekleme.hpp"
#include "cekirdek/tel/isciler.hpp"

namespace kestrova {

namespace {

using SabitSaat = std::chrono::steady_clock;

// Bit/sn, doygun çarpım ve üst sınırla.
int bit_hizi(std::uint32_t kbit) {
  // The product is formed in 64 bits, so a large kbit value cannot wrap before the limit applies:
  // 5000 gives 5,000,000 and 50,000 gives 50,000,000, cut to 40,000,000. The limit also keeps the
  // cast to `int` in range.
  const std::uint64_t b = std::min<std::uint64_t>(std::uint64_t(kbit) * 1000, 0xFFFFFFFFull);
  return static_cast<int>(std::min<std::uint64_t>(b, kEnBuyukBitHizi));
}

// Açık bir OpenH264 kodlayıcısı.
struct YazilimKodlayici {
  // Owned by this struct and null until creation succeeds; the destructor relies on that to skip a
  // failed creation.
  ISVCEncoder* e = nullptr;
  // The parameters last given to the encoder as a whole. A resize starts from a copy of them.
  SEncParamExt param{};
  std::uint32_t genislik = 0;  // çift sayıya doldurulmuş kodlama boyutu
  std::uint32_t yukseklik = 0;

  YazilimKodlayici() = default;
  // A copy would hold the same raw encoder pointer and destroy it a second time.
  YazilimKodlayici(const YazilimKodlayici&) = delete;
  YazilimKodlayici& operator=(const YazilimKodlayici&) = delete;
  ~YazilimKodlayici() {
    if (e) {
      e->Uninitialize();
      WelsDestroySVCEncoder(e);
    }
  }
};

}  // namespace

unsigned dilim_sayisi(unsigned islemci, std::uint32_t yukseklik) {
  // Her dilim en az bir makro blok satırı alır (16 piksel); sekizden fazla dilim bit hızına
  // eklenen başlıklardan başka kazandırmıyor.
  const std::uint64_t satirlar = (std::uint64_t{yukseklik} + 15) / 16;
  // With 16 processors and 1080 rows there are 68 macroblock rows, so min gives 16 and the clamp
  // 8. A 40-row picture has 3 rows and gets 3 slices. Zero processors or zero height still gives
  // 1.
  return static_cast<unsigned>(std::clamp<std::uint64_t>(std::min<std::uint64_t>(islemci, satirlar), 1, kEnCokDilim));
}

unsigned resim_dilim_sayisi(unsigned islemci, std::uint32_t w, std::uint32_t h) {
  // 1080p'den büyük resimde kodlama bir kare aralığından uzun sürüyor; dilimler iş parçacığı başına
  // iki olunca yükü dengelenir (4K masaüstünün köşesindeki bir videoda değişen dilimler birkaç
  // işçide toplanıyordu): 4K videoda kodlayıcının çağrısı aynı turlarda 48,8 → 44,5 ms. Küçük
  // resimde kodlama aralığa sığar, fazladan dilim yalnız bit akışını büyütür.
  const bool buyuk = std::uint64_t{w} * h > std::uint64_t{1920} * 1080;
  // A 3840 × 2160 picture on 2 processors asks for 4 slices, on 4 processors for 8. Exactly 1920 ×
  // 1080 does not count as large, and a single processor stays at one slice because doubling would
  // have no second thread to balance.
  return dilim_sayisi(buyuk && islemci > 1 ? 2 * islemci : islemci, h);
}

namespace {

// Resmin boyutu ve dilimleri. Resim yatay dilimlere bölünür, her dilimi OpenH264'ün kendi iş
// parçacıklarından biri kodlar: tek dilimle 1080p'lik bir kare bir çekirdekte ~18 ms, 4K ~75 ms
// sürüyor, saniyede 30 kare yetişmiyordu.
void boyut_ayarla(SEncParamExt& p, std::uint32_t w, std::uint32_t h, unsigned islemci) {
  // The size is stored twice, for the whole picture and for its only spatial layer. The two must
  // agree, so both creation and resizing go through this function.
  p.iPicWidth = static_cast<int>(w);
  p.iPicHeight = static_cast<int>(h);
  SSpatialLayerConfig& k = p.sSpatialLayers[0];
  k.iVideoWidth = static_cast<int>(w);
  k.iVideoHeight = static_cast<int>(h);
  const unsigned dilim = resim_dilim_sayisi(islemci, w, h);
  // The slice mode has to match the count: the fixed-count mode is chosen only for two or more
  // slices.
  k.sSliceArgument.uiSliceMode = dilim > 1 ? SM_FIXEDSLCNUM_SLICE : SM_SINGLE_SLICE;
  k.sSliceArgument.uiSliceNum = dilim;
}

}  // namespace

void openh264_ayarlari(SEncParamExt& p, std::uint32_t w, std::uint32_t h, std::uint32_t kbit, std::uint8_t r,
                       unsigned islemci) {
  const int b = bit_hizi(kbit);
  // A frame rate of 0 is raised to 1, so the encoder is never given a zero rate.
  const float fps = static_cast<float>(std::max<std::uint8_t>(r, 1));
  p.iUsageType = SCREEN_CONTENT_REAL_TIME;
  p.iTargetBitrate = b;
  p.iRCMode = RC_BITRATE_MODE;
  p.fMaxFrameRate = fps;
  p.iTemporalLayerNum = 1;
  p.iSpatialLayerNum = 1;
  boyut_ayarla(p, w, h, islemci);
  SSpatialLayerConfig& k = p.sSpatialLayers[0];
  k.fFrameRate = fps;
  k.iSpatialBitrate = b;
  k.iMaxSpatialBitrate = b;
  p.iComplexityMode = MEDIUM_COMPLEXITY;
  // No key pictures come on a timer. A viewer that needs one depends on `anahtar_iste`, which ends
  // in `ForceIntraFrame`.
  p.uiIntraPeriod = 0;
  p.eSpsPpsIdStrategy = CONSTANT_ID;
  // Lets rate control drop a picture to hold the bit rate. `yazilimla_kodla` must therefore accept
  // a successful call that yields no bytes.
  p.bEnableFrameSkip = true;
  p.iMinQp = 0;
  p.iMaxQp = 51;
  p.bEnableLongTermReference = false;
  p.iLtrMarkPeriod = 30;
  // Dilimleri kodlayan iş parçacıkları: resmin en çok bölünebileceği kadar (boyut değişince
  // dilim sayısı yeniden hesaplanır, iş parçacıkları kalır). libopenh264 2.3.1 dörtten fazlasını
  // dörde indirir (8 ya da 16 istense de dört işçi kurar; bench/kodlama_olcum). Kodlama çağrısının
  // büyük kısmı zaten bu işçilerde değil: ekran içeriği çözümlemesi (kaydırma ve sahne değişimi
  // arama, özellik araması için bütün başvuru resminin özellik tablosu) her karede sırayla, çağıran
  // iş parçacığında koşar; 4K videoda bir karenin ~20–25 ms'si.
  p.iMultipleThreadIdc = static_cast<unsigned short>(dilim_sayisi(islemci, UINT32_MAX));
  p.iLoopFilterDisableIdc = 0;
  p.bEnableDenoise = false;
  p.bEnableBackgroundDetection = false;
  p.bEnableAdaptiveQuant = false;
  p.bEnableSceneChangeDetect = true;
}

namespace {

// Builds and initialises an encoder for an already even size. On any failure the `unique_ptr`
// cleans up what was made, and the caller's current encoder is not touched.
Sonuc<std::unique_ptr<YazilimKodlayici>> yazilim_kur(std::uint32_t w, std::uint32_t h,
                                                     std::uint32_t kbit, std::uint8_t r) {
  auto y = std::make_unique<YazilimKodlayici>();
  if (WelsCreateSVCEncoder(&y->e) != 0 || !y->e) {
    // Keeps the destructor from calling into an encoder whose creation reported failure.
    y->e = nullptr;
    return Hata("OpenH264 kodlayıcısı oluşturulamadı");
  }
  int iz = WELS_LOG_QUIET;
  y->e->SetOption(ENCODER_OPTION_TRACE_LEVEL, &iz);
  // A reference, so the values passed to `InitializeExt` stay in the object for later resizes.
  SEncParamExt& p = y->param;
  // The defaults must come first: `openh264_ayarlari` overwrites only some fields and would be
  // undone by a later call.
  y->e->GetDefaultParams(&p);
  openh264_ayarlari(p, w, h, kbit, r, mantiksal_islemci_sayisi());
  if (const int rv = y->e->InitializeExt(&p); rv != 0) {
    return Hata(fmt::format("OpenH264 kodlayıcısı {}×{} için kurulamadı (kod {})", w, h, rv));
  }
  y->e->SetOption(ENCODER_OPTION_TRACE_LEVEL, &iz);
  int bicim = videoFormatI420;
  y->e->SetOption(ENCODER_OPTION_DATAFORMAT, &bicim);
  y->genislik = w;
  y->yukseklik = h;
  return y;
}

// Yazılım kodlayıcısının alamayacağı kadar büyük bir kareyi sığacak boyuta küçültür.
std::optional<Kare> sigdir(const Kare& kare) {
  const std::uint32_t w = kare.genislik, h = kare.yukseklik;
  const bool yatay_sigar = w <= kYazilimEnBuyukGenislik && h <= kYazilimEnBuyukYukseklik;
  const bool dik_sigar = w <= kYazilimEnBuyukYukseklik && h <= kYazilimEnBuyukGenislik;
  if (yatay_sigar || dik_sigar) return std::nullopt;
  const double gw = w >= h ? kYazilimEnBuyukGenislik : kYazilimEnBuyukYukseklik;
  const double gh = w >= h ? kYazilimEnBuyukYukseklik : kYazilimEnBuyukGenislik;
  const double f = std::min(gw / w, gh / h);
  // Clearing the lowest bit makes the side even, as I420 halves both directions. The floor of 16
  // matters for very long, thin frames: 50 rows scaled by 0.192 give 9, then 8, and are raised to
  // 16.
  const auto W = std::max<std::uint32_t>(16, static_cast<std::uint32_t>(w * f) & ~1u);
  const auto H = std::max<std::uint32_t>(16, static_cast<std::uint32_t>(h * f) & ~1u);
  const auto olcekli = olcekle(bgra_pikselleri(kare.veri), w, h, W, H);
  // Only the size and pixels are filled in; the source's frame number and changed areas are not
  // carried over, since those areas are in unscaled coordinates.
  Kare k;
  k.genislik = W;
  k.yukseklik = H;
  k.veri.resize(olcekli.size() * 4);
  for (std::size_t i = 0; i < olcekli.size(); ++i) {
    const std::uint32_t p = olcekli[i] | 0xFF000000u;
    std::memcpy(&k.veri[i * 4], &p, 4);  // küçük endian: B, G, R, A
  }
  return k;
}

}  // namespace

struct Kodlayici::Ic {
  std::unique_ptr<DonanimKodlayici> donanim;
  // Cleared at the first failure to open or encode, and not set again by `kare_kodla`. This is
  // what makes the switch to software permanent.
  bool donanim_serbest = true;
  DonanimAcici acici;
  SatirYazici satir;
  std::unique_ptr<YazilimKodlayici> yazilim;
  // The rates the encoder last accepted, not the last ones requested. A difference from the
  // request triggers another live update.
  std::uint32_t yazilim_bit_hizi = 0;
  std::uint8_t yazilim_kare_hizi = 0;
  // Time of the last build; it limits how often a rate change may cause a rebuild.
  std::optional<SabitSaat::time_point> yazilim_kurulus;
  I420Resim i420;
  // `i420`nin hangi karenin çevrilişi olduğu: numarası ve boyu. Sıradaki kare değişen alanlarını
  // bildiriyorsa yalnız onlar yeniden çevrilir; aynı kare (durgun resmin tazelenmesi) hiç çevrilmez.
  std::uint64_t i420_surumu = 0;
  std::uint32_t i420_genislik = 0, i420_yukseklik = 0;
  std::vector<std::uint8_t> cikti;
  std::chrono::nanoseconds kodlama_suresi{0};
  std::chrono::nanoseconds cevirme_suresi{0};

  void yaz(const std::string& s) const { satir_yaz(satir, s); }
};

Kodlayici::Kodlayici(bool donanim_serbest, DonanimAcici acici, SatirYazici satir)
    : ic_(std::make_unique<Ic>()) {
  ic_->donanim_serbest = donanim_serbest;
  ic_->acici = std::move(acici);
  ic_->satir = std::move(satir);
}
// The destructor and moves are defined here because `unique_ptr<Ic>` needs the complete `Ic` to
// delete it, and the header only declares that type.
Kodlayici::~Kodlayici() = default;
Kodlayici::Kodlayici(Kodlayici&&) noexcept = default;
Kodlayici& Kodlayici::operator=(Kodlayici&&) noexcept = default;

bool donanim_yasak_mi(const char* d) { return d && std::strcmp(d, "yazilim") == 0; }

Kodlayici kodlayici_kur() { return Kodlayici(!donanim_yasak_mi(std::getenv("KESTROVA_KODLAYICI"))); }

std::chrono::nanoseconds yazilim_kodlama_suresi(const Kodlayici& k) {
  // `ic_` is null in a holder that has been moved from; such a holder reports zero time.
  return k.ic_ ? k.ic_->kodlama_suresi : std::chrono::nanoseconds{0};
}

KodlayiciSayaclari yazilim_sayaclari(const Kodlayici& k) {
  if (!k.ic_) return {};
  return KodlayiciSayaclari{k.ic_->cevirme_suresi, k.ic_->kodlama_suresi};
}

std::string kodlayici_adi(const Kodlayici& k) {
  if (k.ic_ && k.ic_->donanim) return k.ic_->donanim->ad();
  return "OpenH264";
}

std::optional<KodlayiciHizlari> yazilim_hizlari(const Kodlayici& k) {
  if (!k.ic_ || !k.ic_->yazilim) return std::nullopt;
  ISVCEncoder* e = k.ic_->yazilim->e;
  SBitrateInfo hedef{}, en{};
  // The layer is an input to the query, so it must be set before `GetOption`.
  hedef.iLayer = en.iLayer = SPATIAL_LAYER_0;
  float kare = 0;
  if (e->GetOption(ENCODER_OPTION_BITRATE, &hedef) != 0 || e->GetOption(ENCODER_OPTION_MAX_BITRATE, &en) != 0 ||
      e->GetOption(ENCODER_OPTION_FRAME_RATE, &kare) != 0)
    return std::nullopt;
  return KodlayiciHizlari{static_cast<std::uint32_t>(hedef.iBitrate), static_cast<std::uint32_t>(en.iBitrate), kare};
}

namespace {

Sonuc<KodlanmisKare> yazilimla_kodla(Kodlayici::Ic& s, const Kare& gelen, std::uint32_t kbit,
                                     std::uint8_t r, bool a) {
  // `kare` below refers into this object when the frame was shrunk, so it must live until the end
  // of the function.
  const std::optional<Kare> kucuk = sigdir(gelen);
  const Kare& kare = kucuk ? *kucuk : gelen;
  // Tek sayılı kenarlar bir sonraki çift sayıya doldurulur.
  const std::uint32_t W = (kare.genislik + 1) & ~1u, H = (kare.yukseklik + 1) & ~1u;

  // 1. Canlı güncelleme: en büyük hız hedeften önce yükseltilir, sonra düşürülür.
  if (s.yazilim && (r != s.yazilim_kare_hizi || kbit != s.yazilim_bit_hizi)) {
    ISVCEncoder* e = s.yazilim->e;
    SBitrateInfo bi{};
    bi.iLayer = SPATIAL_LAYER_0;
    bi.iBitrate = bit_hizi(kbit);
    bool tamam;
    // Going from 2000 to 8000 kbit, setting the target first would put it above the old 2 Mbit
    // maximum. Going down, lowering the maximum first would leave it below the old target.
    if (kbit > s.yazilim_bit_hizi) {
      tamam = e->SetOption(ENCODER_OPTION_MAX_BITRATE, &bi) == 0 &&
              e->SetOption(ENCODER_OPTION_BITRATE, &bi) == 0;
    } else {
      tamam = e->SetOption(ENCODER_OPTION_BITRATE, &bi) == 0 &&
              e->SetOption(ENCODER_OPTION_MAX_BITRATE, &bi) == 0;
    }
    float fps = static_cast<float>(std::max<std::uint8_t>(r, 1));
    tamam = tamam && e->SetOption(ENCODER_OPTION_FRAME_RATE, &fps) == 0;
    // The rates are recorded only if all three options were accepted. After a refusal the old
    // values remain, so the next frame tries again and the rebuild decision below can see the gap.
    if (tamam) {
      s.yazilim_bit_hizi = kbit;
      s.yazilim_kare_hizi = r;
    }
  }

  // 2. Yeniden kurma kararı.
  const auto simdi = SabitSaat::now();
  bool kur = !s.yazilim;
  if (!kur) {
    // After an accepted update the difference is 0, so this only matters after a refusal. From
    // 4000 to 7000 kbit it is 0.75 and asks for a rebuild; to 5000 it is 0.25 and the old encoder
    // keeps running. Taking at least 1 as divisor avoids dividing by zero.
    const float fark = std::fabs(static_cast<float>(kbit) - static_cast<float>(s.yazilim_bit_hizi)) /
                       static_cast<float>(std::max<std::uint32_t>(s.yazilim_bit_hizi, 1));
    // At least five seconds must pass between such rebuilds, as each one starts a new stream with
    // a key picture.
    kur = (fark > 0.5f || r != s.yazilim_kare_hizi) &&
          (!s.yazilim_kurulus || simdi - *s.yazilim_kurulus > std::chrono::seconds(5));
  }
  if (kur) {
    auto y = yazilim_kur(W, H, kbit, r);
    // The old encoder, if there is one, stays in place, so a later frame can still use it.
    if (!y) return std::move(y).hata();
    s.yazilim = std::move(*y);
    s.yazilim_bit_hizi = kbit;
    s.yazilim_kare_hizi = r;
    s.yazilim_kurulus = simdi;
  }
  ISVCEncoder* e = s.yazilim->e;
  // A newly built encoder starts with an IDR by itself; only a running one has to be told.
  if (!kur && a) e->ForceIntraFrame(true);

  // Boyut değiştiyse çalışan kodlayıcıya yeni boyut verilir ve bir IDR zorlanır.
  if (W != s.yazilim->genislik || H != s.yazilim->yukseklik) {
    SEncParamExt p = s.yazilim->param;
    boyut_ayarla(p, W, H, mantiksal_islemci_sayisi());
    if (e->SetOption(ENCODER_OPTION_SVC_ENCODE_PARAM_EXT, &p) == 0) {
      s.yazilim->param = p;
      s.yazilim->genislik = W;
      s.yazilim->yukseklik = H;
      e->ForceIntraFrame(true);
    } else {
      // Kodlayıcı yeni boyutu almadıysa yenisini kur.
      auto y = yazilim_kur(W, H, kbit, r);
      if (!y) return std::move(y).hata();
      s.yazilim = std::move(*y);
      s.yazilim_bit_hizi = kbit;
      s.yazilim_kare_hizi = r;
      s.yazilim_kurulus = simdi;
      // The assignment above destroyed the old encoder, so the pointer taken earlier must be
      // renewed before it is used.
      e = s.yazilim->e;
    }
  }

  const auto cevirme_basi = SabitSaat::now();
  // Number 0 is never matched, so such a frame is not mistaken for the one already converted.
  if (kare.surum != 0 && kare.surum == s.i420_surumu && kare.genislik == s.i420_genislik &&
      kare.yukseklik == s.i420_yukseklik) {
    // Aynı kare: çevrilmiş hâli duruyor.
  } else if (degisim_bilinir(kare, s.i420_surumu, s.i420_genislik, s.i420_yukseklik)) {
    // Only the listed areas are rewritten; the rest of `i420` must still hold the previous frame's
    // conversion at the same size.
    for (const KareAlani& a : kare.degisen) bgra_i420_bolge_cevir(kare.veri, kare.genislik, kare.yukseklik, s.i420, a);
  } else {
    bgra_i420_cevir(kare.veri, kare.genislik, kare.yukseklik, s.i420);
  }
  // Recorded before encoding, because the buffer already holds this frame even if the encoder
  // fails afterwards.
  s.i420_surumu = kare.surum;
  s.i420_genislik = kare.genislik;
  s.i420_yukseklik = kare.yukseklik;
  s.cevirme_suresi += SabitSaat::now() - cevirme_basi;
  SSourcePicture resim{};
  resim.iColorFormat = videoFormatI420;
  resim.iPicWidth = static_cast<int>(W);
  resim.iPicHeight = static_cast<int>(H);
  // The strides follow the padded width: a 1367-column frame uses 1368 for luma and 684 for each
  // chroma plane.
  resim.iStride[0] = static_cast<int>(W);
  resim.iStride[1] = resim.iStride[2] = static_cast<int>(W / 2);
  resim.pData[0] = s.i420.y.data();
  resim.pData[1] = s.i420.u.data();
  resim.pData[2] = s.i420.v.data();
  resim.uiTimeStamp = 0;
  SFrameBSInfo bilgi{};
  const auto once = SabitSaat::now();
  const int rv = e->EncodeFrame(&resim, &bilgi);
  // Added before the result is checked, so failed calls count in the total too.
  s.kodlama_suresi += SabitSaat::now() - once;
  if (rv != 0) {
    return Hata(fmt::format("OpenH264 kareyi kodlayamadı (kod {})", rv));
  }
  KodlanmisKare sonuc;
  // This is the size after shrinking but before padding, which tells the viewer how much of the
  // decoded picture to keep.
  sonuc.genislik = kare.genislik;
  sonuc.yukseklik = kare.yukseklik;
  if (bilgi.eFrameType != videoFrameTypeSkip) {
    for (int l = 0; l < bilgi.iLayerNum; ++l) {
      const SLayerBSInfo& katman = bilgi.sLayerInfo[l];
      std::size_t boy = 0;
      // A layer's NAL units lie one after another in `pBsBuf`, so the sum of their lengths is the
      // number of bytes to copy.
      for (int n = 0; n < katman.iNalCount; ++n) boy += static_cast<std::size_t>(katman.pNalLengthInByte[n]);
      sonuc.veri.insert(sonuc.veri.end(), katman.pBsBuf, katman.pBsBuf + boy);
    }
  }
  // Anahtar bayrağı baytlardan: atlanan bir kare anahtar sayılmaz, boyut değişikliğinin IDR'si
  // sayılır.
  sonuc.anahtar = idr_var_mi(sonuc.veri);
  return sonuc;
}

}  // namespace

Sonuc<KodlanmisKare> kare_kodla(Kodlayici& k, const Kare& kare, std::uint32_t kbit,
                                std::uint8_t kare_hizi, bool anahtar_iste) {
  // `k` must not have been moved from, as `ic_` is used here without a null check.
  Kodlayici::Ic& s = *k.ic_;
  // 64 bits are needed for the size check: 32768 × 32768 × 4 is 2^32, which would wrap to 0 in 32
  // bits.
  const std::uint64_t W = kare.genislik, H = kare.yukseklik;
  if (W == 0 || H == 0 || kare.veri.size() != W * H * 4) {
    return Hata(fmt::format("kare boyutu tutarsız ({}×{}, {} bayt)", W, H, kare.veri.size()));
  }
  if (s.donanim_serbest) {
    bool anahtar = anahtar_iste;
    if (!s.donanim || s.donanim->genislik() != W || s.donanim->yukseklik() != H) {
      // The old encoder is released before the new one is opened, so the two never exist side by
      // side here.
      s.donanim.reset();
      auto d = s.acici ? s.acici(kare.genislik, kare.yukseklik, kbit, kare_hizi)
                       : Sonuc<std::unique_ptr<DonanimKodlayici>>(Hata("donanım kodlayıcısı yok"));
      if (!d) {
        s.yaz("Donanım kodlayıcısı açılamadı, OpenH264 kullanılıyor: " + d.hata().zincir());
        s.donanim_serbest = false;
      } else {
        s.donanim = std::move(*d);
        s.yaz(fmt::format("Donanım kodlayıcısı: {}", s.donanim->ad()));
        // A new encoder begins a new stream, which a decoder can only enter at a key picture.
        anahtar = true;
      }
    }
    if (s.donanim) {
      auto b = s.donanim->kare_kodla(kare, kbit, anahtar);
      if (b) {
        KodlanmisKare sonuc;
        sonuc.veri = std::move(*b);
        sonuc.anahtar = idr_var_mi(sonuc.veri);
        sonuc.genislik = kare.genislik;
        sonuc.yukseklik = kare.yukseklik;
        return sonuc;
      }
      // There is no return here: the same frame falls through to the software path, so the caller
      // does not lose it.
      s.yaz("Donanım kodlayıcısı hata verdi, OpenH264'e geçiliyor: " + b.hata().zincir());
      s.donanim.reset();
      s.donanim_serbest = false;
    }
  }
  return yazilimla_kodla(s, kare, kbit, kare_hizi, anahtar_iste);
}

bool idr_var_mi(std::span<const std::uint8_t> b) {
  const std::size_t n = b.size();
  if (n < 4) return false;
  // Looks for both start code lengths, 00 00 01 and 00 00 00 01. Buffers under four bytes,
  // including the empty one of a skipped frame, give false.
  for (std::size_t i = 0; i + 4 <= n; ++i) {
    std::size_t baslik;
    if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) {
      baslik = 3;
    } else if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 0 && b[i + 3] == 1) {
      baslik = 4;
    } else {
      continue;
    }
    // The low five bits hold the NAL type: 0x65 gives 5 (IDR), 0x67 gives 7 (parameter set). The
    // bounds check covers a start code at the very end with no header byte after it.
    if (i + baslik < n && (b[i + baslik] & 0x1F) == 5) return true;
  }
  return false;
}

}  // namespace kestrova
