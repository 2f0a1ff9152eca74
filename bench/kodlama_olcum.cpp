// OpenH264: 1080p ekran içeriği karelerinin 2000 ve 8000 kbit/sn'de kodlanması ve çözülmesi
// (ms/kare, bayt/kare, parlaklık PSNR'si; yalnız kodlanan kareler) ve aynı karelerde, aynı turda
// süreç içinde x264 (libavcodec'in libx264'ü, ultrafast, zerolatency; yalnız kodlama çağrısı).
// Ayrıca 8000 kbit/sn'de ekran ölçümünün iki H.264 yükü: 1080p yazı (yazı dolu bir sayfada her
// karede bir harf) ve 4K video (düz zeminde sol üstte 1920 × 1080'lik bir video). Her satırda
// kodlama çağrısının duvar süresi yanında sürecin işlemci süresi (kodlayıcının iş parçacıkları
// dahil; oranı, çağrının ne kadarının dilimlere bölünüp paralel koştuğunu gösterir) ve kodlayıcının
// kurduğu iş parçacığı sayısı. Son olarak 4K video karelerinde OpenH264'ün kendisi (aynı ayarlar,
// kodlama.cpp'deki gibi; dilimler de: 4K'da iş parçacığı başına iki, en çok 8) 1, 2, 4 ve 8 iş
// parçacığıyla: her biri için duvar ve işlemci süresi ve
// kurulan iş parçacığı sayısı; 1 ve 4 iş parçacığının sürelerinden kodlamanın sırayla koşan kısmı ile
// dilimlere bölünen kısmı (tek iş parçacığındaki süresi) kestirilir (süre = sıralı + bölünen / n).
#include <dirent.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

#include <fmt/format.h>
#include <wels/codec_api.h>

#include "bench/ortak/ekran_icerigi.hpp"
#include "bench/ortak/olcum.hpp"
#include "bench/ortak/x264.hpp"
#include "cekirdek/goruntu/cozucu.hpp"
#include "cekirdek/goruntu/kodlama.hpp"
#include "cekirdek/goruntu/kodlama_openh264.hpp"
#include "cekirdek/goruntu/olcekleme.hpp"
#include "cekirdek/oturum/asama_olcumu.hpp"

namespace kestrova {
namespace {

using Saat = std::chrono::steady_clock;

double ms(Saat::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double luma_psnr(const Kare& k, const CozulmusKare& r) {
  double toplam = 0;
  for (std::uint32_t y = 0; y < k.yukseklik; ++y) {
    for (std::uint32_t x = 0; x < k.genislik; ++x) {
      const auto* p = &k.veri[(std::size_t(y) * k.genislik + x) * 4];
      const std::uint32_t q = r.pikseller[std::size_t(y) * r.genislik + x];
      const double a = 0.257 * p[2] + 0.504 * p[1] + 0.098 * p[0];
      const double c = 0.257 * ((q >> 16) & 0xFF) + 0.504 * ((q >> 8) & 0xFF) + 0.098 * (q & 0xFF);
      toplam += (a - c) * (a - c);
    }
  }
  const double mse = toplam / (double(k.genislik) * k.yukseklik);
  return mse <= 1e-9 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Sürecin iş parçacığı sayısı.
int is_parcacigi_sayisi() {
  int n = 0;
  DIR* d = ::opendir("/proc/self/task");
  if (!d) return 0;
  while (const dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
  ::closedir(d);
  return n;
}

int openh264_olc(const std::vector<Kare>& kareler, std::uint32_t kbit, const char* ad = "") {
  Kodlayici kod(false, mf_kodlayici_ac, [](const std::string&) {});
  const int onceki_is = is_parcacigi_sayisi();
  auto coz = cozucu_kur();
  if (!coz) {
    fmt::print("çözücü kurulamadı: {}\n", coz.hata().zincir());
    return 1;
  }
  // Süreler ve baytlar yalnız kodlanan (atlanmayan) karelerden; ilk kare (IDR) ayrı.
  Saat::duration kodlama{}, cozme{}, ilk_kodlama{};
  std::chrono::nanoseconds kendi{0}, islemci{0};
  int kodlayici_is = 0;
  std::size_t bayt = 0, ilk_bayt = 0;
  double psnr = 0;
  int cozulen = 0, kodlanan = 0, atlanan = 0;
  for (std::size_t i = 0; i < kareler.size(); ++i) {
    const auto k0 = yazilim_kodlama_suresi(kod);
    const auto c0 = surec_islemci_suresi();
    const auto t0 = Saat::now();
    auto b = kare_kodla(kod, kareler[i], kbit, 30, i == 0);
    const auto t1 = Saat::now();
    const auto c1 = surec_islemci_suresi();
    if (i == 0) kodlayici_is = is_parcacigi_sayisi() - onceki_is;
    if (!b) {
      fmt::print("kodlama hatası: {}\n", b.hata().zincir());
      return 1;
    }
    if (b->veri.empty()) {
      ++atlanan;
      continue;
    }
    if (i == 0) {
      ilk_kodlama = t1 - t0;
      ilk_bayt = b->veri.size();
    } else {
      kodlama += t1 - t0;
      kendi += yazilim_kodlama_suresi(kod) - k0;
      islemci += c1 - c0;
      bayt += b->veri.size();
      ++kodlanan;
    }
    const auto t2 = Saat::now();
    auto r = h264_coz(**coz, b->veri);
    cozme += Saat::now() - t2;
    if (!r || !r->has_value()) {
      fmt::print("çözme hatası\n");
      return 1;
    }
    psnr += luma_psnr(kareler[i], **r);
    ++cozulen;
  }
  const double p = std::max(1, kodlanan);
  fmt::print("OpenH264 {}{:>5} kbit/sn: kodlama {:6.2f} ms/kare (OpenH264 çağrısı {:6.2f} ms; IDR {:6.2f} ms, {} bayt), "
             "işlemci {:6.2f} ms/kare ({} iş parçacığı), {:8.0f} bayt/kare, çözme {:5.2f} ms/kare, PSNR-Y {:5.2f} dB "
             "({} kodlanan, {} atlanan kare)\n",
             ad, kbit, ms(kodlama) / p, ms(kendi) / p, ms(ilk_kodlama), ilk_bayt, ms(islemci) / p, kodlayici_is,
             double(bayt) / p, ms(cozme) / std::max(1, cozulen), psnr / std::max(1, cozulen), kodlanan, atlanan);
  return 0;
}

// x264 süreç içinde: süre yalnız kodlama çağrısı; ilk kare (IDR) ortalamaya girmez.
int x264_olc(const std::vector<I420Resim>& resimler, std::uint32_t kbit, int is) {
  auto x = olcum::X264::ac(resimler[0].genislik, resimler[0].yukseklik, kbit, is);
  if (!x) {
    fmt::print("x264 {:>5} kbit/sn: {}\n", kbit, x.hata().zincir());
    return 0;
  }
  std::size_t bayt = 0;
  int kodlanan = 0;
  std::chrono::nanoseconds ilk{0};
  for (std::size_t i = 0; i < resimler.size(); ++i) {
    auto b = (*x)->kodla(resimler[i]);
    if (!b) {
      fmt::print("x264 kodlama hatası: {}\n", b.hata().zincir());
      return 1;
    }
    if (i == 0) {
      ilk = (*x)->sure();
    } else if (*b != 0) {
      bayt += *b;
      ++kodlanan;
    }
  }
  const double p = std::max(1, kodlanan);
  fmt::print("x264     {:>5} kbit/sn, {} iş parçacığı: kodlama {:6.2f} ms/kare (libx264 ultrafast zerolatency, "
             "I420'den), {:8.0f} bayt/kare ({} kodlanan kare)\n",
             kbit, is, ms((*x)->sure() - ilk) / p, double(bayt) / p, kodlanan);
  return 0;
}

// 1080p yazı: yazı dolu bir sayfanın boş son satırına her karede bir harf (8 × 14 piksellik koyu bir
// leke) eklenir.
std::vector<Kare> yazi_kareleri(int adet) {
  Kare k = olcum::yazi_sayfasi(1920, 1080, 16, 7);
  const std::uint32_t satir = 1080 - 40;
  for (std::uint32_t y = satir - 4; y < satir + 20; ++y)
    std::memset(&k.veri[(std::size_t(y) * k.genislik) * 4], 0xFF, std::size_t(k.genislik) * 4);
  std::vector<Kare> v;
  for (int i = 0; i < adet; ++i) {
    const std::uint32_t x0 = 16 + static_cast<std::uint32_t>(i) * 10;
    for (std::uint32_t y = satir; y < satir + 14; ++y)
      for (std::uint32_t x = x0; x < x0 + 8; ++x)
        if ((x * 7 + y * 3 + static_cast<std::uint32_t>(i)) % 3 != 0) std::memset(&k.veri[(std::size_t(y) * k.genislik + x) * 4], 0x20, 3);
    // Yakalayıcının verdiği gibi numaralı, değişen alanıyla: yalnız harf yeniden çevrilir.
    v.push_back(Kare{k.veri, k.genislik, k.yukseklik, static_cast<std::uint64_t>(i) + 1, i == 0, {KareAlani{x0, satir, 8, 14}}});
  }
  return v;
}

// 4K video: ekran ölçümünün iş yükü zemininde (0x2E5A88) sol üstte 1920 × 1080'lik video.
std::vector<Kare> dort_k_video_kareleri(int adet) {
  constexpr std::uint32_t W = 3840, H = 2160;
  std::vector<Kare> v;
  for (int i = 0; i < adet; ++i) {
    Kare k;
    k.genislik = W;
    k.yukseklik = H;
    k.veri.resize(std::size_t(W) * H * 4);
    for (std::size_t p = 0; p < std::size_t(W) * H; ++p) {
      k.veri[p * 4 + 0] = 0x88;
      k.veri[p * 4 + 1] = 0x5A;
      k.veri[p * 4 + 2] = 0x2E;
      k.veri[p * 4 + 3] = 0xFF;
    }
    k.surum = static_cast<std::uint64_t>(i) + 1;
    k.degisen_tam = i == 0;
    k.degisen = {KareAlani{0, 0, 1920, 1080}};
    const Kare video = olcum::video_karesi(1920, 1080, i);
    for (std::uint32_t y = 0; y < 1080; ++y)
      std::memcpy(&k.veri[std::size_t(y) * W * 4], &video.veri[std::size_t(y) * 1920 * 4], 1920 * 4);
    v.push_back(std::move(k));
  }
  return v;
}

// Kodlayıcının kendi OpenH264 ayarları, iş parçacığı ve dilim sayısı `is` (işlemci sayısı yerine).
ISVCEncoder* dogrudan_kur(std::uint32_t w, std::uint32_t h, std::uint32_t kbit, int is) {
  ISVCEncoder* e = nullptr;
  if (WelsCreateSVCEncoder(&e) != 0 || !e) return nullptr;
  int iz = WELS_LOG_QUIET;
  e->SetOption(ENCODER_OPTION_TRACE_LEVEL, &iz);
  SEncParamExt p{};
  e->GetDefaultParams(&p);
  openh264_ayarlari(p, w, h, kbit, 30, static_cast<unsigned>(is));
  if (e->InitializeExt(&p) != 0) {
    WelsDestroySVCEncoder(e);
    return nullptr;
  }
  e->SetOption(ENCODER_OPTION_TRACE_LEVEL, &iz);
  int bicim = videoFormatI420;
  e->SetOption(ENCODER_OPTION_DATAFORMAT, &bicim);
  return e;
}

// Kodlama çağrısının ortalama duvar süresi (ms; ilk iki kare sayılmaz), -1: kurulamadı.
double dogrudan_olc(const std::vector<I420Resim>& resimler, int is) {
  const std::uint32_t w = resimler[0].genislik, h = resimler[0].yukseklik;
  const int onceki = is_parcacigi_sayisi();
  ISVCEncoder* e = dogrudan_kur(w, h, 8000, is);
  if (!e) {
    fmt::print("OpenH264 4K video, {} iş parçacığı: kurulamadı\n", is);
    return -1;
  }
  const int kurulan = is_parcacigi_sayisi() - onceki;
  Saat::duration duvar{};
  std::chrono::nanoseconds islemci{0};
  int kodlanan = 0;
  for (std::size_t i = 0; i < resimler.size(); ++i) {
    SSourcePicture r{};
    r.iColorFormat = videoFormatI420;
    r.iPicWidth = static_cast<int>(w);
    r.iPicHeight = static_cast<int>(h);
    r.iStride[0] = static_cast<int>(w);
    r.iStride[1] = r.iStride[2] = static_cast<int>(w / 2);
    r.pData[0] = const_cast<std::uint8_t*>(resimler[i].y.data());
    r.pData[1] = const_cast<std::uint8_t*>(resimler[i].u.data());
    r.pData[2] = const_cast<std::uint8_t*>(resimler[i].v.data());
    SFrameBSInfo bilgi{};
    const auto c0 = surec_islemci_suresi();
    const auto t0 = Saat::now();
    e->EncodeFrame(&r, &bilgi);
    const auto t1 = Saat::now();
    const auto c1 = surec_islemci_suresi();
    if (i < 2 || bilgi.eFrameType == videoFrameTypeSkip) continue;
    duvar += t1 - t0;
    islemci += c1 - c0;
    ++kodlanan;
  }
  e->Uninitialize();
  WelsDestroySVCEncoder(e);
  const double p = std::max(1, kodlanan);
  fmt::print("OpenH264 4K video, {} iş parçacığı istendi ({} kuruldu): kodlama çağrısı {:6.2f} ms/kare, "
             "işlemci {:6.2f} ms/kare ({} kodlanan kare)\n",
             is, kurulan, ms(duvar) / p, ms(islemci) / p, kodlanan);
  return ms(duvar) / p;
}

}  // namespace
}  // namespace kestrova

int main() {
  using namespace kestrova;
  const int adet = olcum::kisa_kip() ? 6 : 90;
  const auto kareler = olcum::masaustu_kareleri(1920, 1080, adet);
  fmt::print("{} adet 1920×1080 ekran içeriği karesi (kayan bir pencere)\n", adet);
  int hata = 0;
  // Büyük alanların dönüşüm işçileri ilk kodlamanın iş parçacığı sayısına girmesin.
  (void)bgra_i420_cevir(kareler[0].veri, kareler[0].genislik, kareler[0].yukseklik);
  for (std::uint32_t kbit : {2000u, 8000u}) hata |= openh264_olc(kareler, kbit);
  {
    const auto yazi = yazi_kareleri(olcum::kisa_kip() ? 6 : 60);
    hata |= openh264_olc(yazi, 8000, "1080p yazı ");
  }
  {
    const auto video = dort_k_video_kareleri(olcum::kisa_kip() ? 4 : 30);
    hata |= openh264_olc(video, 8000, "4K video   ");
    std::vector<I420Resim> resimler;
    for (const auto& k : video) resimler.push_back(bgra_i420_cevir(k.veri, k.genislik, k.yukseklik));
    double sure[9] = {};
    for (int is : {1, 2, 4, 8}) sure[is] = dogrudan_olc(resimler, is);
    if (sure[1] > 0 && sure[4] > 0) {
      const double sirali = (4 * sure[4] - sure[1]) / 3;
      fmt::print("OpenH264 4K video: sırayla koşan {:.1f} ms/kare, dilimlere bölünen (tek iş parçacığında) {:.1f} ms/kare\n",
                 sirali, sure[1] - sirali);
    }
  }

  std::vector<I420Resim> resimler;
  for (const auto& k : kareler) resimler.push_back(bgra_i420_cevir(k.veri, k.genislik, k.yukseklik));
  for (std::uint32_t kbit : {2000u, 8000u}) {
    for (int is : {1, 2}) hata |= x264_olc(resimler, kbit, is);
  }
  return hata;
}
