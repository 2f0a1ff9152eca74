// H.264 çözücüsü: 1920×1080 ve 3840×2160 akışların çözme hızı (kare/sn). Akış bir kez OpenH264
// kodlayıcısıyla kodlanır (bir IDR, kalanı P resimleri), sonra aynı kalıcı çözücüye birkaç tur
// verilir; her tur IDR'yle başladığından çözücü her turda baştan başlar. İki yol ölçülür:
// görüntüleyicinin yolu (`h264_coz_yerinde`: kalıcı resim, yalnız değişen hücreler çevrilir) ve
// bütün resmi her karede çeviren `h264_coz`. İki içerik: kayan bir pencereli masaüstü ve her
// karede bütünüyle değişen gürültülü bir geçiş (videonun yükü). Hız bir de sürecin harcadığı
// işlemci süresiyle verilir (çözücü tek iş parçacığında, renk dönüşümü işçilerle; yüklü makinede kararlı).
#include <time.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/ortak/ekran_icerigi.hpp"
#include "bench/ortak/olcum.hpp"
#include "cekirdek/goruntu/cozucu.hpp"
#include "cekirdek/goruntu/kodlama.hpp"

namespace kestrova {
namespace {

using Saat = std::chrono::steady_clock;

Sonuc<std::vector<std::vector<std::uint8_t>>> kodla(const std::vector<Kare>& kareler, std::uint32_t kbit) {
  Kodlayici kod(false, mf_kodlayici_ac, [](const std::string&) {});
  std::vector<std::vector<std::uint8_t>> akis;
  for (std::size_t i = 0; i < kareler.size(); ++i) {
    auto b = kare_kodla(kod, kareler[i], kbit, 30, i == 0);
    if (!b) return std::move(b).hata();
    if (!b->veri.empty()) akis.push_back(std::move(b->veri));
  }
  return akis;
}

// Sürecin işlemci süresi (sn, bütün iş parçacıkları): paylaşılan, yüklü bir makinede duvar
// saatinden kararlı.
double islemci_suresi() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Hiz {
  double duvar = 0, islemci = 0;  // kare/sn
};

// Akışı `tur` kez çözer. Bir resim çıkmazsa ya da hata olursa yok.
std::optional<Hiz> coz_olc(const std::vector<std::vector<std::uint8_t>>& akis, int tur, bool yerinde) {
  auto c = cozucu_kur();
  if (!c) {
    fmt::print("çözücü kurulamadı: {}\n", c.hata().zincir());
    return std::nullopt;
  }
  HucreIzi iz;
  std::size_t resim = 0;
  const auto t0 = Saat::now();
  const double i0 = islemci_suresi();
  for (int t = 0; t < tur; ++t) {
    for (const auto& au : akis) {
      if (yerinde) {
        auto r = h264_coz_yerinde(**c, au, 0, 0, iz);
        if (!r || !*r) return std::nullopt;
        iz.temizle();
      } else {
        auto r = h264_coz(**c, au);
        if (!r || !r->has_value()) return std::nullopt;
      }
      ++resim;
    }
  }
  const double sn = std::chrono::duration<double>(Saat::now() - t0).count();
  return Hiz{double(resim) / sn, double(resim) / (islemci_suresi() - i0)};
}

int olc(const char* ad, const std::vector<Kare>& kareler, std::uint32_t kbit, int tur) {
  const auto& k = kareler.front();
  auto akis = kodla(kareler, kbit);
  if (!akis) {
    fmt::print("kodlama hatası: {}\n", akis.hata().zincir());
    return 1;
  }
  std::size_t bayt = 0;
  for (const auto& au : *akis) bayt += au.size();
  const auto yerinde = coz_olc(*akis, tur, true);
  const auto tam = coz_olc(*akis, tur, false);
  if (!yerinde || !tam) {
    fmt::print("{} {}×{}: çözme hatası\n", ad, k.genislik, k.yukseklik);
    return 1;
  }
  fmt::print("{:<9} {}×{} ({} kare, {:.0f} bayt/kare, {} kbit/sn): görüntüleyici yolu {:6.1f} kare/sn "
             "(işlemci süresiyle {:6.1f}), bütün resim {:6.1f} kare/sn (işlemci süresiyle {:6.1f})\n",
             ad, k.genislik, k.yukseklik, akis->size(), double(bayt) / double(akis->size()), kbit, yerinde->duvar,
             yerinde->islemci, tam->duvar, tam->islemci);
  return 0;
}

}  // namespace
}  // namespace kestrova

int main() {
  using namespace kestrova;
  const bool kisa = olcum::kisa_kip();
  const int adet = kisa ? 4 : 60;
  const int tur = kisa ? 1 : 3;
  int hata = 0;
  struct Boy {
    std::uint32_t w, h, kbit;
  };
  for (const Boy b : {Boy{1920, 1080, 8000}, Boy{3840, 2160, 20000}}) {
    hata |= olc("masaüstü", olcum::masaustu_kareleri(b.w, b.h, adet), b.kbit, tur);
    std::vector<Kare> video;
    for (int i = 0; i < adet; ++i) video.push_back(olcum::video_karesi(b.w, b.h, i));
    hata |= olc("video", video, b.kbit, tur);
  }
  return hata;
}
