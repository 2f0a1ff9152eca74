/*
 * Host-side rate control: each acknowledged or lost piece becomes one sample that moves a single
 * send ceiling in kbit/s, and frame rate, scale, tile budget and the in-flight window are derived
 * from that ceiling. The sender's records wait in `yoldakiler`, oldest first; an acknowledgement,
 * a loss report or a timeout takes a record out and feeds the controller, so one record gives at
 * most one sample. Nothing here locks; callers hold the lock around the shared state.
 */
#include "cekirdek/oturum/hiz.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

namespace kestrova {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t KARAR_PENCERESI = 6;
constexpr std::uint32_t PENCERE_YENILEME = 200;
constexpr Sure TIKANIKLIK_PAYI = 150ms;

// Tek duyarlıklı çarpım, sıfıra doğru kesilip u32'ye doyurularak.
std::uint32_t tek_duyarlikli_carp(std::uint32_t deger, float carpan) {
  const float sonuc = static_cast<float>(deger) * carpan;
  // The negated test also catches NaN; converting NaN or an out-of-range float to an integer is
  // undefined, hence both guards.
  if (!(sonuc > 0.0f)) return 0;
  if (sonuc >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(sonuc);
}

}  // namespace

HizDenetleyici hiz_denetleyici_kur(std::uint32_t alt, std::uint32_t ust) {
  if (alt > ust) {
    std::fprintf(stderr, "min > max. min = %u, max = %u\n", alt, ust);
    std::abort();
  }
  HizDenetleyici d;
  d.alt = alt;
  d.ust = ust;
  // Starts at a quarter of the upper limit, but no higher than 1500: `ust` 8000 gives 2000, cut to
  // 1500; `ust` 2000 gives 500.
  d.tavan = std::min<std::uint32_t>(std::max(ust / 4, alt), 1500);
  return d;
}

void ilk_rtt_ver(HizDenetleyici& d, Sure rtt) {
  d.en_az_rtt = rtt;
  // A short round trip can only raise the start: with `ust` 8000, 1500 becomes 3000.
  if (rtt < 40ms) d.tavan = std::max(d.tavan, std::min<std::uint32_t>(d.ust, 3000));
}

Sure serilestirme_suresi(std::uint64_t bayt, std::uint32_t tavan) {
  // kbit/s times 1000 is bits per second: 15000 bytes at 1500 kbit/s take 80 ms.
  const double saniye =
      static_cast<double>(bayt) * 8.0 / (static_cast<double>(std::max<std::uint32_t>(tavan, 1)) * 1000.0);
  return Sure(static_cast<Sure::rep>(std::llround(saniye * 1e9)));
}

void kuyruk_gecikmesi_olc(HizDenetleyici& d, std::uint64_t bayt, Sure gecen, Sure rtt) {
  // 1. Gidiş-dönüş en küçüğü: bu örnek önceki değeri kullanır.
  Sure m;
  if (!d.en_az_rtt) {
    m = rtt;
    d.en_az_rtt = rtt;
  } else {
    m = *d.en_az_rtt;
    if (rtt < m) d.en_az_rtt = rtt;
  }
  // 2. Kuyruk gecikmesi.
  Sure q = gecen - serilestirme_suresi(bayt, d.tavan);
  if (q < Sure::zero()) q = Sure::zero();
  // 3. Pencere en küçüğü.
  if (!d.en_az_gecikme || d.pencere_sayaci >= PENCERE_YENILEME || q < *d.en_az_gecikme) {
    d.en_az_gecikme = q;
    d.pencere_sayaci = 0;
  } else {
    d.pencere_sayaci += 1;
  }
  // 4. Karar.
  const Sure taban = std::min(m, *d.en_az_gecikme);
  // Example: 15000 bytes acknowledged after 300 ms at 1500 kbit/s leave q = 220 ms; with m = 20 ms
  // and a minimum delay of 10 ms the limit is 160 ms, so the sample counts as congested.
  const bool tikali = q > taban + TIKANIKLIK_PAYI || rtt > m + TIKANIKLIK_PAYI;
  // 5. Son altı karar.
  d.son_durumlar.push_back(tikali);
  if (d.son_durumlar.size() > KARAR_PENCERESI) d.son_durumlar.pop_front();
  // 6-8. Tavan.
  const auto tikali_sayisi = std::count(d.son_durumlar.begin(), d.son_durumlar.end(), true);
  // The third congested sample among the last six cuts the ceiling, 1500 to 1200. Clearing the
  // history keeps the same samples from cutting again; three new ones are needed.
  if (tikali_sayisi > 2) {
    d.tavan = std::max(d.alt, tek_duyarlikli_carp(d.tavan, 0.8f));
    d.iyi_seri = 0;
    d.son_durumlar.clear();
  } else if (!tikali) {
    d.iyi_seri += 1;
    if (d.iyi_seri > 5) {
      const std::uint32_t artmis = tek_duyarlikli_carp(d.tavan, 1.08f);
      // The sixth calm sample in a row raises 1500 to 1621. The +1 keeps tiny ceilings growing
      // where truncation would undo the 8%, and the 64-bit sum cannot wrap before `ust` limits it.
      d.tavan = std::min<std::uint64_t>(d.ust, static_cast<std::uint64_t>(artmis) + 1);
      d.iyi_seri = 0;
    }
  } else {
    d.iyi_seri = 0;
  }
}

// The 1 s floor applies up to a round trip of about 133 ms; at 200 ms the threshold is 1.2 s.
Sure kayip_esigi(Sure rtt) { return std::max<Sure>(3 * rtt + 600ms, 1s); }

OturumVideoDurumu OturumVideoDurumu::kur(std::uint32_t ust, Sure baglanti_rtt, bool karo_kipi) {
  OturumVideoDurumu d;
  d.denetleyici = hiz_denetleyici_kur(ALT_HIZ, ust);
  ilk_rtt_ver(d.denetleyici, baglanti_rtt);
  d.rtt = baglanti_rtt;
  d.karo = karo_kipi;
  return d;
}

std::uint64_t OturumVideoDurumu::yoldaki_bayt() const {
  std::uint64_t toplam = 0;
  for (const auto& k : yoldakiler) toplam += k.bayt;
  return toplam;
}

namespace {

std::optional<GonderimKaydi> kaydi_cikar(OturumVideoDurumu& d, std::uint32_t sira) {
  auto it = std::find_if(d.yoldakiler.begin(), d.yoldakiler.end(),
                         [&](const GonderimKaydi& k) { return k.sira == sira; });
  if (it == d.yoldakiler.end()) return std::nullopt;
  GonderimKaydi k = *it;
  d.yoldakiler.erase(it);
  return k;
}

void kayip_ornegi(OturumVideoDurumu& d) {
  // Zero bytes means no serialization time is subtracted, so the whole threshold counts as queue
  // delay.
  kuyruk_gecikmesi_olc(d.denetleyici, 0, kayip_esigi(d.rtt), d.rtt);
}

}  // namespace

void kare_alindi_isle(OturumVideoDurumu& d, std::uint32_t sira, Sure guncel_rtt, TekduzeAn simdi) {
  d.rtt = guncel_rtt;
  // A piece already dropped has no record, so its late acknowledgement refreshes `rtt` but gives
  // no second sample.
  if (auto k = kaydi_cikar(d, sira)) {
    Sure gecen = simdi > k->gonderildi ? std::chrono::duration_cast<Sure>(simdi - k->gonderildi) : Sure::zero();
    kuyruk_gecikmesi_olc(d.denetleyici, k->bayt, gecen, d.rtt);
  }
  if ((sira & KARO_BITI) && d.karo) d.karo_yanitlari.emplace_back(sira, true);
}

void kare_kayip_isle(OturumVideoDurumu& d, std::uint32_t sira) {
  if (kaydi_cikar(d, sira)) kayip_ornegi(d);
  if ((sira & KARO_BITI) && d.karo) d.karo_yanitlari.emplace_back(sira, false);
}

// Does not look at the clock; the caller decides that the wait is over. An empty queue gives no
// sample.
std::optional<GonderimKaydi> en_eskiyi_birak(OturumVideoDurumu& d) {
  if (d.yoldakiler.empty()) return std::nullopt;
  GonderimKaydi k = d.yoldakiler.front();
  d.yoldakiler.pop_front();
  kayip_ornegi(d);
  return k;
}

std::vector<GonderimKaydi> gecikenleri_birak(OturumVideoDurumu& d, TekduzeAn simdi) {
  std::vector<GonderimKaydi> birakilanlar;
  const Sure esik = kayip_esigi(d.rtt);
  while (!d.yoldakiler.empty()) {
    const GonderimKaydi& en_eski = d.yoldakiler.front();
    // Recomputed each turn because the loss sample below may lower the ceiling and so lengthen the
    // next piece's allowance: 15000 bytes need 80 ms at 1500 but 100 ms at 1200. The loop stops at
    // the first piece still within its limit.
    const Sure sinir = esik + serilestirme_suresi(en_eski.bayt, d.denetleyici.tavan);
    if (!(simdi > en_eski.gonderildi && simdi - en_eski.gonderildi > sinir)) break;
    birakilanlar.push_back(en_eski);
    d.yoldakiler.pop_front();
    kuyruk_gecikmesi_olc(d.denetleyici, 0, esik, d.rtt);
  }
  return birakilanlar;
}

Pencere pencere_durumu(const OturumVideoDurumu& d) {
  const std::uint64_t yolda = d.yoldaki_bayt();
  if (yolda == 0) return Pencere::Bos;
  const double rtt_sn = std::chrono::duration<double>(d.rtt).count();
  // 125 turns kbit/s into bytes per second. At 1500 kbit/s and a 10 ms round trip the 20 ms floor
  // applies, giving 3750 bytes.
  const double butce = std::max(rtt_sn, 0.02) * static_cast<double>(d.denetleyici.tavan) * 125.0;
  return static_cast<double>(yolda) < butce ? Pencere::Acik : Pencere::Dolu;
}

Hedef hedef_sec(std::uint32_t tavan) {
  Hedef h;
  h.kbit = tavan;
  // Rate and scale change at different ceilings: 200 gives 20 fps at 0.5, 300 gives 20 fps at
  // 0.75.
  h.fps = tavan < 150 ? 12 : tavan < 400 ? 20 : 30;
  h.olcek = tavan < 250 ? 0.5f : tavan < 700 ? 0.75f : 1.0f;
  return h;
}

std::chrono::milliseconds kare_araligi(const Hedef& h) {
  return std::chrono::milliseconds(1000 / std::max<unsigned>(h.fps, 1));
}

std::uint64_t karo_butcesi(const Hedef& h) {
  const std::uint64_t aralik = static_cast<std::uint64_t>(kare_araligi(h).count());
  // Milliseconds × kbit/s × 125 / 1000 is bytes: 33 ms at 3000 gives 12375, while 1500 gives 6187
  // and is lifted to 8192.
  return std::max<std::uint64_t>(aralik * h.kbit * 125 / 1000, 8192);
}

std::string hedef_metni(const Hedef& h) {
  // Ölçek en kısa gidiş-dönüş biçimiyle; tam sayılar ".0" ile.
  std::string olcek = fmt::format("{}", h.olcek);
  if (olcek.find_first_of(".eE") == std::string::npos) olcek += ".0";
  return fmt::format("Hedef {{ kbit: {}, fps: {}, olcek: {} }}", h.kbit, h.fps, olcek);
}

std::string sure_metni(Sure s) {
  if (s < Sure::zero()) s = Sure::zero();
  const std::uint64_t ns = static_cast<std::uint64_t>(s.count());
  const std::uint64_t saniye = ns / 1'000'000'000;
  const std::uint64_t kalan = ns % 1'000'000'000;
  // Tam kısım ve kesir basamakları; sondaki sıfırlar atılır.
  auto bicimle = [](std::uint64_t tam, std::uint64_t kesir, int basamak, const char* birim) {
    // Zero padding keeps the fraction's place value: 1.05 s has the remainder 050000000, trimmed
    // to "05"; unpadded it would read as 1.5s.
    std::string k = fmt::format("{:0{}}", kesir, basamak);
    while (!k.empty() && k.back() == '0') k.pop_back();
    return k.empty() ? fmt::format("{}{}", tam, birim) : fmt::format("{}.{}{}", tam, k, birim);
  };
  if (saniye > 0) return bicimle(saniye, kalan, 9, "s");
  if (kalan >= 1'000'000) return bicimle(kalan / 1'000'000, kalan % 1'000'000, 6, "ms");
  if (kalan >= 1'000) return bicimle(kalan / 1'000, kalan % 1'000, 3, "\u00b5s");
  return fmt::format("{}ns", kalan);
}

bool GecisSayaci::guncelle(bool kosul, Sure gereken, TekduzeAn simdi) {
  if (!kosul) {
    basladi.reset();
    return false;
  }
  // The start time is set only on the first true call, so later calls measure the whole unbroken
  // run; the result stays true until the condition fails.
  if (!basladi) basladi = simdi;
  return simdi - *basladi >= gereken;
}

}  // namespace kestrova
