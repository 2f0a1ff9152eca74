// Karo kipi ölçümü: 1920 × 1080 karelerde planlayıcı + kodlayıcı süresi ve güncelleme boyu, izleyici
// tarafında uygulayıcının süresi; aynı kareler aynı koşuda H.264 (OpenH264, 8000 kbit/sn) yolundan
// da geçer, bayt/kare ve resmin PSNR'ı yan yana basılır.
//
// İş yükleri (tekrarlanabilir):
//   durgun   : değişmeyen metin sayfası
//   yazma    : sayfanın bir satırına her karede bir harf eklenir
//   terminal : terminalde her karede bir harf yazılır (imleç ilerler; tekrar eden harfler kopyadır)
//   kaydirma : sayfa her karede 20 satır kayar
//   video    : bütün ekran her karede değişen gürültülü renk geçişi
//   sentetik : yakalama modülünün sentetik kaynağı (renk geçişi üstünde kayan kare)
// Her iş yükünün ilk karesi (tam ekran boyama) ısınmadır, ortalamaya girmez. Sonunda yalnız kodlayıcının
// karo başına süresi: her iş yükünün bir karesinin bütün karoları sınıflandırılıp kodlanır.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/ortak/olcum.hpp"
#include "cekirdek/goruntu/karo.hpp"
#include "cekirdek/goruntu/karo_plan.hpp"
#include "cekirdek/goruntu/cozucu.hpp"
#include "cekirdek/goruntu/kodlama.hpp"
#include "cekirdek/goruntu/yakalama.hpp"
#include "cekirdek/tel/mesaj.hpp"
#include "tests/ortak/ornek_ekran.hpp"

namespace kestrova {
namespace {

using Saat = std::chrono::steady_clock;
constexpr uint32_t G = 1920, Y = 1080;
constexpr uint32_t kbit = 8000;
constexpr uint8_t fps = 30;

double ms(Saat::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double psnr(std::span<const uint32_t> a, std::span<const uint32_t> b) {
  double toplam = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (int k = 0; k < 24; k += 8) {
      const double d = double((a[i] >> k) & 255) - double((b[i] >> k) & 255);
      toplam += d * d;
    }
  }
  const double mse = toplam / (3.0 * a.size());
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

using KareUretici = std::function<std::vector<uint8_t>(int)>;  // kare no -> BGRA

struct Sonuclar {
  double plan_ms = 0, plan_en_cok_ms = 0, uygula_ms = 0, karo_bayt = 0, karo_psnr = 0;
  double h264_bayt = 0, h264_psnr = 0, h264_ms = 0;
  bool h264_var = false;
};

Sonuclar olc(const KareUretici& uret, int kare_sayisi, unsigned isci, bool h264, uint64_t butce) {
  Sonuclar s;
  KaroPlani plan;
  plan.isci_siniri_koy(isci);
  Tuval izleyici;
  PlanZamani t = PlanZamani{} + std::chrono::hours(1);
  uint32_t sayac = 0;

  std::optional<Kodlayici> kodlayici;
  Sonuc<std::unique_ptr<H264Cozucu>> cozucu = Hata("yok");
  if (h264) {
    kodlayici.emplace(false);
    cozucu = cozucu_kur();
  }
  int olculen = 0, h264_olculen = 0;
  std::vector<uint32_t> kaynak(std::size_t{G} * Y);
  std::vector<uint32_t> son_resim;  // H.264 yolunda izleyicinin gösterdiği son resim
  for (int i = 0; i <= kare_sayisi; ++i) {
    Kare kare;
    kare.veri = uret(i);
    kare.genislik = G;
    kare.yukseklik = Y;
    const auto b0 = Saat::now();
    plan.kare_isle(kare, t);
    // Isınma karesi bütçesiz: ölçülen kareler tam boyanmış bir ekranın değişikliklerini gönderir.
    auto g = plan.karo_guncellemesi_yap(0x80000000u | (sayac + 1), i == 0 ? uint64_t{1} << 30 : butce, t);
    Baytlar tel;
    if (g.tamam() && g->has_value()) {
      ++sayac;
      karo_guncellemesi_kodla(**g, tel);
    }
    const auto b1 = Saat::now();
    double uygula = 0;
    if (g.tamam() && g->has_value()) {
      const auto u0 = Saat::now();
      if (!karo_guncellemesini_uygula(izleyici, **g).tamam()) std::fprintf(stderr, "uygulanamadı\n");
      uygula = ms(Saat::now() - u0);
      plan.guncellemeyi_onayla(0x80000000u | sayac);
    }
    for (std::size_t p = 0; p < kaynak.size(); ++p) {
      kaynak[p] = kare.veri[4 * p] | (uint32_t{kare.veri[4 * p + 1]} << 8) | (uint32_t{kare.veri[4 * p + 2]} << 16);
    }
    if (i > 0) {
      ++olculen;
      s.plan_ms += ms(b1 - b0);
      s.plan_en_cok_ms = std::max(s.plan_en_cok_ms, ms(b1 - b0));
      s.uygula_ms += uygula;
      s.karo_bayt += double(tel.size());
      s.karo_psnr += izleyici.pikseller.size() == kaynak.size() ? psnr(izleyici.pikseller, kaynak) : 0;
    }
    if (kodlayici && cozucu.tamam()) {
      const auto h0 = Saat::now();
      auto k = kare_kodla(*kodlayici, kare, kbit, fps, i == 0);
      const auto h1 = Saat::now();
      if (k.tamam()) {
        // Her kare çözülür (sonrakiler ilkine dayanır); ortalamaya ısınma karesinden sonrakiler girer.
        auto r = h264_coz(**cozucu, k->veri);
        if (i == 0 && r.tamam() && r->has_value()) {
          resmi_kirp(**r, G, Y);
          son_resim = std::move((*r)->pikseller);
        }
        if (i > 0) {
          s.h264_bayt += double(k->veri.size());
          s.h264_ms += ms(h1 - h0);
          if (r.tamam() && r->has_value()) {
            resmi_kirp(**r, G, Y);
            son_resim = std::move((*r)->pikseller);
          }
          // Atlanan karede (0 bayt) izleyici önceki resmi göstermeye devam eder.
          if (son_resim.size() == kaynak.size()) s.h264_psnr += psnr(son_resim, kaynak);
          ++h264_olculen;
        }
      }
    }
    t += std::chrono::milliseconds(33);
  }
  if (olculen > 0) {
    s.plan_ms /= olculen;
    s.uygula_ms /= olculen;
    s.karo_bayt /= olculen;
    s.karo_psnr /= olculen;
  }
  if (h264_olculen > 0) {
    s.h264_var = true;
    s.h264_bayt /= h264_olculen;
    s.h264_psnr /= h264_olculen;
    s.h264_ms /= h264_olculen;
  }
  return s;
}

// Harf başına bayt, yazılan satırın karo ızgarasındaki yerine göre: 19 piksellik bir satır ya tek
// bir 64'lük karo sırasında kalır ya da sıra sınırını keser (her harfi iki karoya düşer). Terminal
// iş yükünün geometrisindedir (ilk satır y 122'de; iş yükü betiğinin xterm'inde yazı ilk satıra
// düşer, o da 128'i keser). Her karede bir harf, imleç ilerler.
void karo_sirasina_tasan_satirlar(const std::string& paragraf, int kare_sayisi, uint64_t butce) {
  const ornek::Terminal t{G, Y, 242, 122, 110, 40};
  double toplam[2] = {0, 0};
  int adet[2] = {0, 0};
  std::string ilkler[2];
  for (uint32_t satir = 0; satir < t.satirlar; ++satir) {
    const uint32_t ust = t.y0 + satir * ornek::Terminal::hh, alt = ust + ornek::Terminal::hh - 1;
    const int tasar = ust / karo_kenari != alt / karo_kenari ? 1 : 0;
    // Kısa turda her sınıftan ilk satır yeter.
    if (olcum::kisa_kip() && adet[tasar] > 0) continue;
    const std::string onek(satir, '\n');
    const Sonuclar s = olc([&](int i) { return ornek::bgra(t.ekran(onek + paragraf.substr(0, 20 + static_cast<std::size_t>(i)))); },
                           kare_sayisi, 1, false, butce);
    toplam[tasar] += s.karo_bayt;
    if (adet[tasar]++ == 0) ilkler[tasar] = fmt::format("{} (y {}–{})", satir, ust, alt);
  }
  fmt::print("harf başına bayt, terminal satırının karo sıralarına göre yerine göre ({} satır):\n", t.satirlar);
  const char* adlar[2] = {"tek karo sırasında", "iki karo sırasına taşan"};
  for (int k = 0; k < 2; ++k) {
    if (adet[k] == 0) continue;
    fmt::print("  {:<24} {:>2} satır, ortalama {:>6.0f} B/harf (ilki satır {})\n", adlar[k], adet[k],
               toplam[k] / adet[k], ilkler[k]);
  }
  if (adet[0] > 0 && adet[1] > 0) {
    fmt::print("  taşan satırda harf {:.2f} kat bayt tutar\n", (toplam[1] / adet[1]) / (toplam[0] / adet[0]));
  }
}


// Yalnız kodlayıcının karo başına işi: bir karenin bütün karoları, planlayıcının yaptığı gibi
// sınıflandırılır (`karo_sinifla` + `en_kucuk_kayipsizi_sec`) ve kodlayıcıya eklenir, güncelleme
// bitirilir (zstd akışı, JPEG şeritleri). Karo başına µs ve sınıfların sayısı.
void karo_kodlama_suresi(const char* ad, const std::vector<uint8_t>& bgra, int tekrar) {
  std::vector<uint32_t> px(std::size_t{G} * Y);
  for (std::size_t i = 0; i < px.size(); ++i) {
    px[i] = uint32_t(bgra[4 * i]) | uint32_t(bgra[4 * i + 1]) << 8 | uint32_t(bgra[4 * i + 2]) << 16;
  }
  const uint32_t sutunlar = karo_sutun_sayisi(G), satirlar = karo_satir_sayisi(Y);
  std::vector<uint32_t> karo(karo_piksel_sayisi);
  KaroSinifi s;
  std::size_t sayilar[4] = {};
  Saat::duration toplam{};
  for (int t = 0; t < tekrar + 1; ++t) {
    auto kod = karo_kodlayici_kur(G, Y, {});
    if (!kod) return;
    const auto bas = Saat::now();
    for (uint32_t r = 0; r < satirlar; ++r) {
      for (uint32_t c = 0; c < sutunlar; ++c) {
        const KaroDikdortgeni d = karo_dikdortgeni(c, r, G, Y);
        for (uint32_t y = 0; y < d.yukseklik; ++y) {
          std::memcpy(karo.data() + std::size_t{y} * d.genislik, px.data() + std::size_t{d.y + y} * G + d.x,
                      d.genislik * sizeof(uint32_t));
        }
        const std::span<const uint32_t> k(karo.data(), std::size_t{d.genislik} * d.yukseklik);
        karo_sinifla(k, d.genislik, d.yukseklik, s);
        en_kucuk_kayipsizi_sec(k, d.genislik, d.yukseklik, s);
        const auto sc = static_cast<uint16_t>(c), sr = static_cast<uint16_t>(r);
        switch (s.tur) {
          case KaroSinifi::Tur::Duz: kod->duz_ekle(sc, sr, s.renk); break;
          case KaroSinifi::Tur::Palet: kod->veri_ekle(sc, sr, KaroIcerigi::Palet{s.renk_sayisi, s.bit}, s.veri); break;
          case KaroSinifi::Tur::Kayipsiz: kod->veri_ekle(sc, sr, KaroIcerigi::Kayipsiz{}, s.veri); break;
          case KaroSinifi::Tur::Jpeg:
            kod->jpeg_ekle(sc, sr, k, d.genislik, d.yukseklik, jpeg_degisim_kalitesi, s.tahmin);
            break;
        }
        if (t == 0) ++sayilar[static_cast<int>(s.tur)];
      }
    }
    (void)kod->bitir();
    if (t > 0) toplam += Saat::now() - bas;  // ilk tur ısınma
  }
  const double karo_basina = ms(toplam) * 1000.0 / (double(tekrar) * sutunlar * satirlar);
  fmt::print("  {:<9} {:>7.2f} µs/karo   düz {:>4}  palet {:>4}  kayıpsız {:>4}  jpeg {:>4}\n", ad, karo_basina,
             sayilar[0], sayilar[1], sayilar[2], sayilar[3]);
}

int calistir() {
  const bool kisa = olcum::kisa_kip();
  const int kare_sayisi = kisa ? 4 : 60;
  const auto sayfa = [](uint32_t ust, uint32_t yazilan_satir, uint32_t yazilan) {
    return ornek::bgra(ornek::metin_ekrani(G, Y, ust, 42, yazilan_satir, yazilan));
  };
  const auto durgun_kare = sayfa(0, 10, 40);
  // xterm benzeri terminal: 10 × 19 hücreler, yumuşatılmış harfler, blok imleç; her karede bir harf.
  const ornek::Terminal terminal{G, Y, 242, 122, 64, 40};
  std::string paragraf;
  while (paragraf.size() < 400) {
    paragraf += "Remote desktops are judged by how they feel: a key press should show up at once, text should "
                "stay sharp, and a moving picture should keep its pace. The quick brown fox jumps over the lazy "
                "dog; 0123456789. ";
  }
  SentetikKaynak sentetik(G, Y);
  struct Is {
    const char* ad;
    KareUretici uret;
  };
  const Is isler[] = {
      {"durgun", [&](int) { return durgun_kare; }},
      {"yazma", [&](int i) { return sayfa(0, 10, 40 + static_cast<uint32_t>(i)); }},
      {"terminal", [&](int i) { return ornek::bgra(terminal.ekran(paragraf.substr(0, 20 + static_cast<std::size_t>(i)))); }},
      {"kaydirma", [&](int i) { return sayfa(20 * static_cast<uint32_t>(i), 10, 40); }},
      {"video", [&](int i) { return ornek::bgra(ornek::gurultu_ekrani(G, Y, static_cast<uint64_t>(i))); }},
      {"sentetik", [&](int i) {
         sentetik.kare_no_ayarla(static_cast<uint32_t>(i));
         return sentetik.sonraki_kare().veri;
       }},
  };

  // Karo döngüsünün bu hızdaki bütçesi: max(8192, kare aralığı ms × kbit × 125 / 1000).
  const uint64_t butce = std::max<uint64_t>(8192, uint64_t{1000 / fps} * kbit * 125 / 1000);
  fmt::print("karo kipi, {}×{}, {} kare/iş yükü (ilk kare ısınma), bütçe {} bayt; H.264: OpenH264 {} kbit/sn {} "
             "kare/sn\n",
             G, Y, kare_sayisi, butce, kbit, fps);
  fmt::print("{:<9} | {:>9} {:>9} {:>9} {:>8} {:>9} {:>7} {:>10} {:>9} | {:>9} {:>7} {:>8}\n", "iş yükü", "plan 1iş",
             "en çok", "plan 4iş", "uygula", "karo B/kr", "PSNR", "sınırsız", "ms", "H264 B/kr", "PSNR", "H264 ms");
  for (const Is& is : isler) {
    const Sonuclar bir = olc(is.uret, kare_sayisi, 1, true, butce);
    const Sonuclar dort = olc(is.uret, kare_sayisi, 4, false, butce);
    const Sonuclar tam = olc(is.uret, kare_sayisi, 1, false, uint64_t{1} << 30);
    fmt::print("{:<9} | {:>7.2f}ms {:>7.2f}ms {:>7.2f}ms {:>6.2f}ms {:>9.0f} {:>5.1f}dB {:>10.0f} {:>7.1f}ms | ", is.ad,
               bir.plan_ms, bir.plan_en_cok_ms, dort.plan_ms, bir.uygula_ms, bir.karo_bayt, bir.karo_psnr, tam.karo_bayt,
               tam.plan_ms);
    if (bir.h264_var) {
      fmt::print("{:>9.0f} {:>5.1f}dB {:>6.2f}ms\n", bir.h264_bayt, bir.h264_psnr, bir.h264_ms);
    } else {
      fmt::print("H.264 yolu kurulamadı\n");
    }
  }
  fmt::print("plan: kare_isle + karo_guncellemesi_yap + tel kodlaması (1 ve 4 işçi) bütçeyle; uygula: izleyicide "
             "karo_guncellemesini_uygula; sınırsız: bütçesiz, her kare tam gönderilince bayt/kare ve ms; "
             "PSNR 99 = kayıpsız\n");
  karo_sirasina_tasan_satirlar(paragraf, kisa ? 4 : 30, butce);
  fmt::print("karo kodlama (sınıflandırma + kodlayıcı, bütün kare, tek iş parçacığı):\n");
  for (const Is& is : isler) karo_kodlama_suresi(is.ad, is.uret(kisa ? 1 : 7), kisa ? 1 : 5);
  std::fflush(stdout);
  return 0;
}

}  // namespace
}  // namespace kestrova

int main() { return kestrova::calistir(); }
