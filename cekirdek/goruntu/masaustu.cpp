/*
 * Chooses and applies screen modes, passes on Ctrl+Alt+Del requests and decodes desktop names. The
 * two mode changers read the state through `ModDenetimi`, let a pure function choose, and call
 * `mod_ayarla` only when there is a choice; an empty result means nothing was changed. The event
 * callback is shared by the whole process and guarded by a mutex.
 */
#include "cekirdek/goruntu/masaustu.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "cekirdek/tel/baytlar.hpp"

namespace kestrova {

namespace {
std::uint64_t alan(std::uint32_t w, std::uint32_t h) { return std::uint64_t(w) * h; }

// A local static is built on first use, so the lock is ready even for a call made during static
// initialisation.
std::mutex& kurucu_kilidi() {
  static std::mutex m;
  return m;
}
OlayKurucu& kurucu() {
  static OlayKurucu k;
  return k;
}
}  // namespace

std::optional<Boyut> kucuk_mod_sec(std::span<const EkranModu> modlar, Boyut gecerli) {
  if (gecerli.first >= 1024 && gecerli.second >= 720) return std::nullopt;
  std::optional<Boyut> secim;
  for (const auto& m : modlar) {
    if (m.genislik > 1920 || m.yukseklik > 1080 || m.bit_derinligi < 24) continue;
    // The strict comparison keeps the first of several modes with equal area.
    if (!secim || alan(m.genislik, m.yukseklik) > alan(secim->first, secim->second)) {
      secim = Boyut{m.genislik, m.yukseklik};
    }
  }
  // Prevents a step down: from 1280 × 600 (768,000 pixels) a lone 1024 × 720 mode (737,280) is
  // refused.
  if (!secim || alan(secim->first, secim->second) <= alan(gecerli.first, gecerli.second)) {
    return std::nullopt;
  }
  return secim;
}

std::optional<Boyut> sanal_mod_sec(std::span<const Boyut> modlar, std::uint32_t W, std::uint32_t H,
                                   std::uint32_t gw, std::uint32_t gh) {
  const std::uint32_t sw = std::min<std::uint32_t>(W, 2560), sh = std::min<std::uint32_t>(H, 1600);
  std::optional<Boyut> secim;
  for (const auto& [w, h] : modlar) {
    // The request is a ceiling on each side: for 1600 × 1200, a 1600 × 900 mode beats 1280 × 1024
    // by area, and 1920 × 1080 is out. A request below 1024 × 720 finds nothing.
    if (w > sw || h > sh || w < 1024 || h < 720) continue;
    if (!secim) {
      secim = Boyut{w, h};
      continue;
    }
    const auto a = alan(w, h), b = alan(secim->first, secim->second);
    if (a > b || (a == b && w >= secim->first)) secim = Boyut{w, h};
  }
  if (!secim || (secim->first == gw && secim->second == gh)) return std::nullopt;
  return secim;
}

std::optional<Boyut> kucuk_ekrani_buyut(ModDenetimi& d) {
  const auto g = d.gecerli_mod();
  if (!g) return std::nullopt;
  if (g->genislik >= 1024 && g->yukseklik >= 720) return std::nullopt;
  const auto modlar = d.modlar();
  const auto secim = kucuk_mod_sec(modlar, {g->genislik, g->yukseklik});
  if (!secim || !d.mod_ayarla(secim->first, secim->second)) return std::nullopt;
  return secim;
}

std::optional<Boyut> cozunurlugu_degistir(ModDenetimi& d, std::uint32_t W, std::uint32_t H) {
  const auto g = d.gecerli_mod();
  if (!g) return std::nullopt;
  std::vector<Boyut> boyutlar;
  for (const auto& m : d.modlar()) {
    // The depth is filtered here because `sanal_mod_sec` receives sizes only.
    if (m.bit_derinligi >= 24) boyutlar.emplace_back(m.genislik, m.yukseklik);
  }
  const auto secim = sanal_mod_sec(boyutlar, W, H, g->genislik, g->yukseklik);
  if (!secim || !d.mod_ayarla(secim->first, secim->second)) return std::nullopt;
  return secim;
}

void sas_olay_kurucusu_ayarla(OlayKurucu k) {
  std::lock_guard kilit(kurucu_kilidi());
  kurucu() = std::move(k);
}

bool sas_iste() {
  OlayKurucu k;
  {
    // The callback is copied under the lock and called outside it; otherwise one that calls
    // `sas_olay_kurucusu_ayarla` would deadlock.
    std::lock_guard kilit(kurucu_kilidi());
    k = kurucu();
  }
  if (k && k(kSasOlayi)) {
    std::fprintf(stderr, "Ctrl+Alt+Del istendi; hizmetin olayı kuruldu\n");
    std::fflush(stderr);
    return true;
  }
  return sas_dogrudan();
}

std::string masaustu_adini_coz(std::span<const std::uint8_t> tampon, std::size_t bayt_sayisi) {
  // For "Default" the system reports 16 bytes: 16 / 2 - 1 = 7 units, without the closing zero. The
  // next line also keeps the count within the buffer.
  std::size_t birim = bayt_sayisi >= 2 ? bayt_sayisi / 2 - 1 : 0;
  birim = std::min(birim, tampon.size() / 2);
  std::vector<std::uint16_t> birimler(birim);
  for (std::size_t i = 0; i < birim; ++i)
    birimler[i] = static_cast<std::uint16_t>(tampon[2 * i] | (tampon[2 * i + 1] << 8));
  std::string ad;
  genis_metni_coz(birimler, ad);
  return ad;
}

}  // namespace kestrova
