/*
 * Runs captured pictures through the encoder and straight back through a decoder, and turns the
 * counters into one report line. kodlayici_sinamasi picks the source and supplies the clock and
 * the printer; kodlayici_sina_calistir does the work on the calling thread. The loop lives on
 * local counters and the last captured picture, so an unchanged screen still produces frames. A
 * capture, encode or decode error ends the run without a report; otherwise the report is written
 * first and cozulen_yeterli_mi then decides the result.
 */
#include "kestrova/host/kodlayici_sina.hpp"

#include <cstdio>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>

#include <fmt/core.h>

#include "cekirdek/goruntu/cozucu.hpp"
#include "kestrova/giris/giris.hpp"

namespace kestrova {

namespace {

constexpr std::uint8_t kKareHizi = 30;
// One period at 30 frames per second, rounded down (1000 / 30 = 33.3). The measuring loop has no
// sleep of its own, so this wait inside kare_al is its only pacing.
constexpr std::chrono::milliseconds kKareBeklemesi{33};
constexpr std::uint32_t kSentetikGenislik = 1920;
constexpr std::uint32_t kSentetikYukseklik = 1080;

// İşaretsiz onluk sayı, isteğe bağlı baştaki "+" ile; T'ye sığmayan ya da rakam dışı bir karakter
// taşıyan metin çözülemez.
template <class T>
std::optional<T> isaretsiz_coz(std::string_view metin) {
  if (!metin.empty() && metin.front() == '+') metin.remove_prefix(1);
  if (metin.empty()) return std::nullopt;
  T deger = 0;
  for (const char c : metin) {
    if (c < '0' || c > '9') return std::nullopt;
    const T rakam = static_cast<T>(c - '0');
    // Tested before multiplying, so the value cannot wrap. For 32 bits, 429496729 followed by 5
    // passes and gives 4294967295; followed by 6 the limit drops to 429496728 and the text is
    // rejected.
    if (deger > (std::numeric_limits<T>::max() - rakam) / 10) return std::nullopt;
    deger = static_cast<T>(deger * 10 + rakam);
  }
  return deger;
}

template <class T>
std::optional<T> sayi_secenegi(const std::vector<std::string>& sozcukler, std::string_view ad) {
  const auto deger = secenek_degeri(sozcukler, ad);
  if (!deger) return std::nullopt;
  return isaretsiz_coz<T>(*deger);
}

double saniye(std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); }

// Başlangıçtan beri geçen süre `sure` saniyeden az mı. Tam saniyeler karşılaştırılır: tam sayı bir
// sınır için ikisi aynıdır ve çok büyük `--sure` değerleri taşmaz.
bool sure_dolmadi(std::chrono::steady_clock::duration gecen, std::uint64_t sure) {
  const auto tam = std::chrono::duration_cast<std::chrono::seconds>(gecen).count();
  // The cast drops the fraction: with a limit of 5, 4.9 s counts as 4 and continues, while 5.0 s
  // stops. A negative count is caught first, because as an unsigned number it would look like a
  // huge elapsed time.
  return tam < 0 || static_cast<std::uint64_t>(tam) < sure;
}

}  // namespace

KodlayiciSinaAyarlari kodlayici_sina_ayarlari(const std::vector<std::string>& sozcukler) {
  KodlayiciSinaAyarlari a;
  a.sure = sayi_secenegi<std::uint64_t>(sozcukler, "--sure").value_or(a.sure);
  a.kbit = sayi_secenegi<std::uint32_t>(sozcukler, "--kbit").value_or(a.kbit);
  a.sentetik = bayrak_var_mi(sozcukler, "--sentetik");
  a.ekran = sayi_secenegi<std::uint64_t>(sozcukler, "--ekran");
  return a;
}

std::string kodlayici_sina_satiri(const KodlayiciSinaSayaclari& s,
                                  std::chrono::nanoseconds kare_suresi,
                                  std::chrono::nanoseconds bit_suresi) {
  const double n = s.kodlanan;
  // With no encoded frame the averages are divided by 1 instead of 0.
  const double m = s.kodlanan == 0 ? 1.0 : n;
  const double kare_sn = saniye(kare_suresi);
  const double bit_sn = saniye(bit_suresi);
  // Sıfır süreye bölmek "nan"/"inf" yazardı; süre sıfırsa hız 0'dır.
  const double kare_hizi = kare_sn > 0 ? n / kare_sn : 0.0;
  const double ort_ms = saniye(s.kodlama_suresi) * 1000.0 / m;
  const double ort_kb = static_cast<double>(s.bayt) / 1024.0 / m;
  // Bits use 1000 and kilobytes 1024: 2,500,000 bytes in 5 s over 150 frames print as 4000 kbit/s
  // and 16.3 KB per frame.
  const double kbit_sn = bit_sn > 0 ? static_cast<double>(s.bayt) * 8.0 / 1000.0 / bit_sn : 0.0;
  return fmt::format(
      "{} kare ({:.1f}/sn) · kodlama ort. {:.1f} ms · ort. {:.1f} KB/kare · {:.0f} kbit/sn · "
      "anahtar {} · çözülen {}",
      s.kodlanan, kare_hizi, ort_ms, ort_kb, kbit_sn, s.anahtar, s.cozulen);
}

Bos cozulen_yeterli_mi(std::uint32_t cozulen, std::uint32_t kodlanan) {
  // Two frames may be missing: of 150 encoded, 148 decoded pass and 147 fail. Zero decoded fails
  // even when nothing was encoded. The sum is widened to 64 bits so that adding 2 cannot wrap.
  if (cozulen == 0 || static_cast<std::uint64_t>(cozulen) + 2 < kodlanan) {
    return Hata(fmt::format("OpenH264 kareleri çözemedi ({}/{})", cozulen, kodlanan));
  }
  return {};
}

Bos kodlayici_sina_calistir(const KodlayiciSinaAyarlari& ayarlar, Yakalayici& kaynak,
                            const KodlayiciSinaSaati& saat, const SatirYazici& cikti) {
  // Ekran listesi bir kez alınır; işaret, seçimden önceki seçili ekranı gösterir.
  const auto ekranlar = kaynak.ekranlar();
  for (std::size_t i = 0; i < ekranlar.size(); ++i) {
    const auto& e = ekranlar[i];
    const bool secili = kaynak.secili_ekran() == i;
    cikti(fmt::format("{} {}: {}x{} @ ({}, {}){}", secili ? "*" : " ", e.ad, e.genislik,
                      e.yukseklik, e.x, e.y, e.birincil ? " birincil" : ""));
  }
  if (ayarlar.ekran) {
    const std::uint64_t n = *ayarlar.ekran;
    // The option counts from 1 and the source from 0. Both 0 and 1 select the first screen, which
    // keeps n - 1 from wrapping.
    if (auto s = kaynak.ekran_sec(n == 0 ? 0 : n - 1); !s) return std::move(s).hata();
  }

  Kodlayici kodlayici = kodlayici_kur();
  auto cozucu = cozucu_kur();
  if (!cozucu) return std::move(cozucu).hata();

  KodlayiciSinaSayaclari say;
  std::optional<Kare> son;
  // Taken after the encoder and decoder are set up, so their start-up time does not use up the
  // run.
  const auto baslangic = saat();
  while (sure_dolmadi(saat() - baslangic, ayarlar.sure)) {
    auto alinan = kaynak.kare_al(kKareBeklemesi);
    if (!alinan) return std::move(alinan).hata();
    if (alinan->has_value()) {
      son = std::move(**alinan);
    } else if (!son) {
      // Nothing to encode before the first picture, but time keeps running: a source that yields
      // none ends with zero frames and fails the final check.
      continue;
    }
    // Ekran değişmediyse son resim yeniden kodlanır; yalnız kodlama çağrısı ölçülür.
    const auto once = saat();
    // The last argument stays true until a non-empty output raises the counter, not merely for the
    // first call.
    auto kod = kare_kodla(kodlayici, *son, ayarlar.kbit, kKareHizi, say.kodlanan == 0);
    say.kodlama_suresi += std::chrono::duration_cast<std::chrono::nanoseconds>(saat() - once);
    if (!kod) return std::move(kod).hata();
    // Empty output is not a frame, though its encoding time is already in the total.
    if (kod->veri.empty()) continue;
    ++say.kodlanan;
    if (kod->anahtar || idr_var_mi(kod->veri)) ++say.anahtar;
    auto cozulen = h264_coz(**cozucu, kod->veri);
    if (!cozulen) return std::move(cozulen).hata();
    if (cozulen->has_value()) ++say.cozulen;
    say.bayt += kod->veri.size();
  }

  cikti(fmt::format("Kodlayıcı: {} · {}", kodlayici_adi(kodlayici),
                    son ? fmt::format("{}x{}", son->genislik, son->yukseklik) : std::string()));
  const auto kare_suresi = saat() - baslangic;
  const auto bit_suresi = saat() - baslangic;
  cikti(kodlayici_sina_satiri(say,
                              std::chrono::duration_cast<std::chrono::nanoseconds>(kare_suresi),
                              std::chrono::duration_cast<std::chrono::nanoseconds>(bit_suresi)));
  return cozulen_yeterli_mi(say.cozulen, say.kodlanan);
}

Bos kodlayici_sinamasi(const std::vector<std::string>& sozcukler) {
  const auto ayarlar = kodlayici_sina_ayarlari(sozcukler);
  std::unique_ptr<Yakalayici> kaynak;
  if (ayarlar.sentetik) {
    kaynak = std::make_unique<SentetikKaynak>(kSentetikGenislik, kSentetikYukseklik);
  } else {
    auto kurulan = yakalayici_kur();
    if (!kurulan) return std::move(kurulan).hata();
    kaynak = std::move(*kurulan);
  }
  const auto cikti = [](const std::string& satir) {
    fmt::print("{}\n", satir);
    std::fflush(stdout);
  };
  return kodlayici_sina_calistir(ayarlar, *kaynak, [] { return std::chrono::steady_clock::now(); },
                                 cikti);
}

}  // namespace kestrova
