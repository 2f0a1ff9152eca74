// Başsız ImGui kareleri için pencere katmanının sahtesi: komutları ve yenileme isteklerini sayar,
// tema durumu olarak başsız arayüzün görünümünü verir. Pencereyi alan çizim işlevlerinin
// (üst çubuk, dönen çark) sınanması için.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "kestrova/arayuz/pencere.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"

namespace kestrova::test {

// Needs no display: calls are either recorded in public fields or ignored, and most queries give
// fixed answers. A test calls kare_basi(), draws a frame, then reads en_erken for that frame. The
// view is held by reference, so it must outlive this object.
class SahteArayuzPenceresi final : public Pencere {
 public:
  explicit SahteArayuzPenceresi(ArayuzGorunumu& g) : gorunum_(g) {}

  // Grows over all frames; kare_basi() doesn't clear it.
  std::vector<std::chrono::milliseconds> kare_istekleri;
  std::vector<DikkatDuzeyi> dikkat_istekleri;
  bool gorunur = true;
  // Set from outside to play a close request. kapatmayi_iptal_et() leaves it as it is.
  bool kapatma_istegi = false;
  // Bu karedeki en erken istek; `kare_basi` sıfırlar.
  std::optional<std::chrono::milliseconds> en_erken;
  void kare_basi() { en_erken.reset(); }

  void goster() override { gorunur = true; }
  void gizle() override { gorunur = false; }
  void kucult() override {}
  void geri_getir() override {}
  void odaklan() override {}
  void dikkat_iste(DikkatDuzeyi d) override { dikkat_istekleri.push_back(d); }
  void kapat() override {}
  void kapatmayi_iptal_et() override {}
  void ic_boyut_ayarla(PencereBoyutu) override {}
  void konum_ayarla(float, float) override {}
  bool gorunur_mu() const override { return gorunur; }
  bool kucultulmus_mu() const override { return false; }
  bool kapatma_istendi() const override { return kapatma_istegi; }
  // The empty answers here and below send callers down their path for a missing value.
  std::optional<PencereDikdortgeni> dis_dikdortgen() const override { return std::nullopt; }
  float olcek() const override { return 1; }
  std::optional<CalismaAlani> calisma_alani() const override { return std::nullopt; }
  std::optional<std::pair<int, int>> imlec_konumu() const override { return std::nullopt; }
  std::optional<std::uint64_t> yerel_tutamak() const override { return std::nullopt; }
  void sonraki_kare(std::chrono::milliseconds en_gec) override {
    kare_istekleri.push_back(en_gec);
    // Keeps the shortest wait of the frame: requests of 100, 16 and 50 ms leave 16.
    if (!en_erken || en_gec < *en_erken) en_erken = en_gec;
  }
  // Always null, so code tested with this window has to cope without one.
  std::shared_ptr<Yenileyici> yenileyici() override { return nullptr; }
  void ekran_goruntusu_al(std::filesystem::path) override {}
  std::uint64_t kare_sayaci() const override { return 0; }
  std::optional<Doku> doku_yukle(const RgbaResim&) override { return std::nullopt; }
  ArayuzGorunumu& gorunum() override { return gorunum_; }
  // Worked out from the preference at each call, so a change to gorunum_.tercih shows at once.
  bool koyu() const override { return koyu_mu(gorunum_.tercih); }

 private:
  ArayuzGorunumu& gorunum_;
};

}  // namespace kestrova::test
