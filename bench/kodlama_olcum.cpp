// OpenH264: 1080p ekran içeriği karelerinin 2000 ve 8000 kbit/sn'de kodlanması ve çözülmesi
// (ms/kare, bayt/kare, parlaklık PSNR'si); aynı karelerde, aynı turda x264 (Debian'ın ffmpeg'i,
// -preset ultrafast -tune zerolatency) karşılaştırması. ffmpeg yoksa karşılaştırma atlanır.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include <fmt/format.h>

#include "bench/ortak/ekran_icerigi.hpp"
#include "bench/ortak/olcum.hpp"
#include "cekirdek/goruntu/kodlama.hpp"
#include "cekirdek/goruntu/olcekleme.hpp"

namespace kestrova {
namespace {

using Saat = std::chrono::steady_clock;

double ms(Saat::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double luma_psnr(const Kare& k, const CozulmusResim& r) {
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

int openh264_olc(const std::vector<Kare>& kareler, std::uint32_t kbit) {
  Kodlayici kod(false, mf_kodlayici_ac, [](const std::string&) {});
  auto coz = cozucu_kur();
  if (!coz) {
    fmt::print("çözücü kurulamadı: {}\n", coz.hata().zincir());
    return 1;
  }
  Saat::duration kodlama{}, cozme{}, ilk_kodlama{};
  std::size_t bayt = 0, ilk_bayt = 0;
  double psnr = 0;
  int cozulen = 0;
  for (std::size_t i = 0; i < kareler.size(); ++i) {
    const auto t0 = Saat::now();
    auto b = kare_kodla(kod, kareler[i], kbit, 30, i == 0);
    const auto t1 = Saat::now();
    if (!b) {
      fmt::print("kodlama hatası: {}\n", b.hata().zincir());
      return 1;
    }
    if (i == 0) {
      ilk_kodlama = t1 - t0;
      ilk_bayt = b->veri.size();
    } else {
      kodlama += t1 - t0;
      bayt += b->veri.size();
    }
    if (b->veri.empty()) continue;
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
  const double p = static_cast<double>(kareler.size() - 1);
  fmt::print("OpenH264 {:>5} kbit/sn: kodlama {:6.2f} ms/kare (IDR {:6.2f} ms, {} bayt), "
             "{:8.0f} bayt/kare, çözme {:5.2f} ms/kare, PSNR-Y {:5.2f} dB ({} resim)\n",
             kbit, ms(kodlama) / p, ms(ilk_kodlama), ilk_bayt, double(bayt) / p,
             ms(cozme) / std::max(1, cozulen), psnr / std::max(1, cozulen), cozulen);
  return 0;
}

void x264_olc(const std::vector<Kare>& kareler, const std::string& ham, std::uint32_t kbit, int is) {
  const std::string cikti = ham + ".h264";
  const std::string gunluk = ham + ".log";
  const std::string komut = fmt::format(
      "ffmpeg -hide_banner -nostdin -y -benchmark -f rawvideo -pix_fmt bgra -s {}x{} -r 30 -i '{}' "
      "-c:v libx264 -preset ultrafast -tune zerolatency -b:v {}k -threads {} -f h264 '{}' 2>'{}'",
      kareler[0].genislik, kareler[0].yukseklik, ham, kbit, is, cikti, gunluk);
  if (std::system(komut.c_str()) != 0) {
    fmt::print("x264 {:>5} kbit/sn: ffmpeg başarısız (bkz. {})\n", kbit, gunluk);
    return;
  }
  std::ifstream g(gunluk);
  std::string satir, rtime;
  while (std::getline(g, satir)) {
    const auto k = satir.find("rtime=");
    if (k != std::string::npos) rtime = satir.substr(k + 6);
  }
  std::ifstream c(cikti, std::ios::binary | std::ios::ate);
  const double boy = c ? static_cast<double>(c.tellg()) : 0;
  const double sn = rtime.empty() ? 0 : std::atof(rtime.c_str());
  fmt::print("x264     {:>5} kbit/sn, {} iş parçacığı: {:6.2f} ms/kare (ffmpeg'in toplam süresi, "
             "BGRA dönüşümü dahil), {:8.0f} bayt/kare\n",
             kbit, is, sn * 1000 / double(kareler.size()), boy / double(kareler.size()));
}

}  // namespace
}  // namespace kestrova

int main() {
  using namespace kestrova;
  const int adet = olcum::kisa_kip() ? 6 : 90;
  const auto kareler = olcum::masaustu_kareleri(1920, 1080, adet);
  fmt::print("{} adet 1920×1080 ekran içeriği karesi (kayan bir pencere)\n", adet);
  int hata = 0;
  for (std::uint32_t kbit : {2000u, 8000u}) hata |= openh264_olc(kareler, kbit);

  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
    fmt::print("ffmpeg yok: x264 karşılaştırması atlandı (betikler/kur.sh --olcum kurar)\n");
    return hata;
  }
  char sablon[] = "/tmp/kestrova-x264-XXXXXX";
  const int fd = mkstemp(sablon);
  if (fd < 0) {
    fmt::print("geçici dosya açılamadı: x264 karşılaştırması atlandı\n");
    return hata;
  }
  close(fd);
  {
    std::ofstream ham(sablon, std::ios::binary);
    for (const auto& k : kareler) ham.write(reinterpret_cast<const char*>(k.veri.data()), std::streamsize(k.veri.size()));
  }
  for (std::uint32_t kbit : {2000u, 8000u}) {
    for (int is : {1, 2}) x264_olc(kareler, sablon, kbit, is);
  }
  std::remove(sablon);
  std::remove((std::string(sablon) + ".h264").c_str());
  std::remove((std::string(sablon) + ".log").c_str());
  return hata;
}
