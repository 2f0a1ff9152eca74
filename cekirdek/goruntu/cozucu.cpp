#include "cekirdek/goruntu/cozucu.hpp"

#include <algorithm>
#include <climits>
#include <cstring>

#include <fmt/format.h>
#include <wels/codec_api.h>

#include "cekirdek/goruntu/olcekleme.hpp"

namespace kestrova {

struct H264Cozucu::Ic {
  ISVCDecoder* d = nullptr;
  // Son çözülen resim (gösterilen boyda) ve onun YUV düzlemleri: sonraki resimde yalnız düzlemleri
  // değişen hücreler yeniden çevrilir.
  CozulmusKare resim;
  std::vector<std::uint8_t> y, u, v;
  bool gecerli = false;
  ~Ic() {
    if (d) {
      d->Uninitialize();
      WelsDestroyDecoder(d);
    }
  }
};

H264Cozucu::H264Cozucu() : ic_(std::make_unique<Ic>()) {}
H264Cozucu::~H264Cozucu() = default;
H264Cozucu::H264Cozucu(H264Cozucu&&) noexcept = default;
H264Cozucu& H264Cozucu::operator=(H264Cozucu&&) noexcept = default;

Sonuc<std::unique_ptr<H264Cozucu>> cozucu_kur() {
  auto c = std::make_unique<H264Cozucu>();
  if (WelsCreateDecoder(&c->ic_->d) != 0 || !c->ic_->d) {
    c->ic_->d = nullptr;
    return Hata("H.264 çözücüsü oluşturulamadı");
  }
  ISVCDecoder* d = c->ic_->d;
  int iz = WELS_LOG_QUIET;
  d->SetOption(DECODER_OPTION_TRACE_LEVEL, &iz);
  SDecodingParam p{};
  p.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
  if (const long rv = d->Initialize(&p); rv != 0) {
    return Hata(fmt::format("H.264 çözücüsü kurulamadı (kod {})", rv));
  }
  d->SetOption(DECODER_OPTION_TRACE_LEVEL, &iz);
  int gizleme = 0;
  d->SetOption(DECODER_OPTION_ERROR_CON_IDC, &gizleme);
  return c;
}

namespace {

// Çözücünün verdiği düzlemler.
struct Duzlemler {
  const std::uint8_t *y = nullptr, *u = nullptr, *v = nullptr;
  std::size_t y_adim = 0, uv_adim = 0;
  std::uint32_t genislik = 0, yukseklik = 0;
};

Sonuc<std::optional<Duzlemler>> coz(H264Cozucu::Ic& c, std::span<const std::uint8_t> baytlar) {
  if (baytlar.empty()) return std::optional<Duzlemler>();
  if (baytlar.size() > static_cast<std::size_t>(INT_MAX)) return Hata("H.264 kare çok büyük");
  ISVCDecoder* d = c.d;
  unsigned char* duzlem[3] = {nullptr, nullptr, nullptr};
  SBufferInfo bilgi{};
  const DECODING_STATE durum =
      d->DecodeFrameNoDelay(baytlar.data(), static_cast<int>(baytlar.size()), duzlem, &bilgi);
  if (durum != dsErrorFree) {
    return Hata(fmt::format("H.264 çözülemedi (durum {:#x})", static_cast<unsigned>(durum)));
  }
  if (bilgi.iBufferStatus != 1) {
    int kalan = 0;
    d->GetOption(DECODER_OPTION_NUM_OF_FRAMES_REMAINING_IN_BUFFER, &kalan);
    if (kalan <= 0) return std::optional<Duzlemler>();
    duzlem[0] = duzlem[1] = duzlem[2] = nullptr;
    bilgi = SBufferInfo{};
    d->FlushFrame(duzlem, &bilgi);
    if (bilgi.iBufferStatus != 1) return Hata("H.264 çözücüsü beklenen resmi vermedi");
  }
  const auto& sb = bilgi.UsrData.sSystemBuffer;
  if (sb.iWidth <= 0 || sb.iHeight <= 0 || !duzlem[0] || !duzlem[1] || !duzlem[2] ||
      sb.iStride[0] < sb.iWidth || sb.iStride[1] < (sb.iWidth + 1) / 2) {
    return Hata("H.264 çözücüsü geçersiz bir resim verdi");
  }
  const auto w = static_cast<std::uint32_t>(sb.iWidth), h = static_cast<std::uint32_t>(sb.iHeight);
  if (w > kCozucuEnBuyukGenislik || h > kCozucuEnBuyukYukseklik) {
    return Hata(fmt::format("çözülen resim çok büyük ({}×{})", w, h));
  }
  return std::optional<Duzlemler>(Duzlemler{duzlem[0], duzlem[1], duzlem[2], static_cast<std::size_t>(sb.iStride[0]),
                                            static_cast<std::size_t>(sb.iStride[1]), w, h});
}

// Düzlemin bir dikdörtgenini kayıtlı kopyayla karşılaştırır ve farklıysa kopyayı yeniler.
bool duzlem_yenile(const std::uint8_t* kaynak, std::size_t adim, std::vector<std::uint8_t>& kopya, std::size_t kopya_adimi,
                   std::size_t x0, std::size_t y0, std::size_t w, std::size_t h) {
  bool farkli = false;
  for (std::size_t y = y0; y < y0 + h; ++y) {
    const std::uint8_t* a = kaynak + y * adim + x0;
    std::uint8_t* b = kopya.data() + y * kopya_adimi + x0;
    if (std::memcmp(a, b, w) != 0) {
      std::memcpy(b, a, w);
      farkli = true;
    }
  }
  return farkli;
}

}  // namespace

Sonuc<const CozulmusKare*> h264_coz_yerinde(H264Cozucu& c, std::span<const std::uint8_t> baytlar, std::uint32_t gw,
                                           std::uint32_t gh, HucreIzi& degisen) {
  H264Cozucu::Ic& s = *c.ic_;
  auto cozulen = coz(s, baytlar);
  if (!cozulen) return std::move(cozulen).hata();
  if (!cozulen->has_value()) return static_cast<const CozulmusKare*>(nullptr);
  const Duzlemler& d = **cozulen;
  const std::uint32_t w = gw == 0 ? d.genislik : std::min(gw, d.genislik);
  const std::uint32_t h = gh == 0 ? d.yukseklik : std::min(gh, d.yukseklik);
  const std::size_t cw = (std::size_t{w} + 1) / 2, ch = (std::size_t{h} + 1) / 2;
  CozulmusKare& r = s.resim;
  if (!s.gecerli || r.genislik != w || r.yukseklik != h) {
    r.genislik = w;
    r.yukseklik = h;
    r.pikseller.resize(std::size_t{w} * h);
    s.y.resize(std::size_t{w} * h);
    s.u.resize(cw * ch);
    s.v.resize(cw * ch);
    for (std::size_t y = 0; y < h; ++y) std::memcpy(s.y.data() + y * w, d.y + y * d.y_adim, w);
    for (std::size_t y = 0; y < ch; ++y) {
      std::memcpy(s.u.data() + y * cw, d.u + y * d.uv_adim, cw);
      std::memcpy(s.v.data() + y * cw, d.v + y * d.uv_adim, cw);
    }
    yuv_piksellere(d.y, d.y_adim, d.u, d.v, d.uv_adim, KareAlani{0, 0, w, h}, r.pikseller.data(), w);
    s.gecerli = true;
    degisen.boyutla(w, h);
    degisen.hepsi();
    return static_cast<const CozulmusKare*>(&r);
  }
  if (degisen.genislik() != w || degisen.yukseklik() != h) {
    degisen.boyutla(w, h);
    degisen.hepsi();
  }
  const std::uint32_t sutunlar = (w + hucre_kenari - 1) / hucre_kenari, satirlar = (h + hucre_kenari - 1) / hucre_kenari;
  for (std::uint32_t sr = 0; sr < satirlar; ++sr) {
    for (std::uint32_t sc = 0; sc < sutunlar; ++sc) {
      const std::uint32_t x0 = sc * hucre_kenari, y0 = sr * hucre_kenari;
      const std::uint32_t hw = std::min(hucre_kenari, w - x0), hh = std::min(hucre_kenari, h - y0);
      const std::size_t ux0 = x0 / 2, uy0 = y0 / 2;
      const std::size_t uw = std::min<std::size_t>(cw, (std::size_t{x0} + hw + 1) / 2) - ux0;
      const std::size_t uh = std::min<std::size_t>(ch, (std::size_t{y0} + hh + 1) / 2) - uy0;
      bool farkli = duzlem_yenile(d.y, d.y_adim, s.y, w, x0, y0, hw, hh);
      farkli = duzlem_yenile(d.u, d.uv_adim, s.u, cw, ux0, uy0, uw, uh) || farkli;
      farkli = duzlem_yenile(d.v, d.uv_adim, s.v, cw, ux0, uy0, uw, uh) || farkli;
      if (!farkli) continue;
      yuv_piksellere(d.y, d.y_adim, d.u, d.v, d.uv_adim, KareAlani{x0, y0, hw, hh}, r.pikseller.data(), w);
      degisen.hucre_ekle(sr * sutunlar + sc);
    }
  }
  return static_cast<const CozulmusKare*>(&r);
}

Sonuc<std::optional<CozulmusKare>> h264_coz(H264Cozucu& c, std::span<const std::uint8_t> baytlar) {
  HucreIzi iz;
  auto r = h264_coz_yerinde(c, baytlar, 0, 0, iz);
  if (!r) return std::move(r).hata();
  if (!*r) return std::optional<CozulmusKare>();
  return std::optional<CozulmusKare>(**r);
}

void resmi_kirp(CozulmusKare& r, std::uint32_t w, std::uint32_t h) {
  if (w == 0 || h == 0 || (w >= r.genislik && h >= r.yukseklik)) return;
  w = std::min(w, r.genislik);
  h = std::min(h, r.yukseklik);
  if (w != r.genislik) {
    for (std::size_t y = 1; y < h; ++y) {
      std::copy_n(r.pikseller.begin() + y * r.genislik, w, r.pikseller.begin() + y * w);
    }
  }
  r.pikseller.resize(std::size_t(w) * h);
  r.genislik = w;
  r.yukseklik = h;
}

}  // namespace kestrova
