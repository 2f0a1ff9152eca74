// Görüntüleyicinin el sıkışması, kötü niyetli bir hostun denetim akışına yazdığı baytlarla: ilk
// ileti (Merhaba ve sürüm eki), kanıtlar, SPAKE2 adımları. İlk bayt kipleri seçer (bilet, beklenen
// anahtar, eski protokol sürümü); kalanı hostun baytlarıdır. El sıkışma çökmeden, hostun
// gönderdiğinden fazla okumadan bir sonuca (ya da hataya) varmalıdır.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "cekirdek/oturum/oturum.hpp"
#include "fuzz/ortak_fuzz.hpp"

namespace {

using namespace kestrova;

// Denetim akışı girdidir; bağlantının başka bir yanı yoktur.
class SabitBaglanti final : public OturumBaglantisi {
 public:
  explicit SabitBaglanti(std::span<const std::uint8_t> host) : host_(host) {}
  Gorev<Sonuc<KontrolAkisi>> akis_kabul_et() override { co_return Hata("yalnız görüntüleyici"); }
  Gorev<Sonuc<KontrolAkisi>> akis_ac() override {
    co_return KontrolAkisi{std::make_shared<fuzz::SabitOkuma>(host_, 5), std::make_shared<fuzz::Yutan>()};
  }
  Gorev<Bos> kontrolu_bitir() override { co_return Bos{}; }
  Sonuc<Baglayici> baglayici_cikar() override { return Baglayici{}; }
  void kapat(std::uint64_t, std::string_view) override {}
  Gorev<void> kapanmayi_bekle() override { co_return; }

 private:
  std::span<const std::uint8_t> host_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  if (boy == 0) return 0;
  static const AnahtarCifti anahtar = AnahtarCifti::uret();
  static const AnahtarCifti host_anahtari = AnahtarCifti::uret();
  const std::uint8_t kip = veri[0];
  ElSikismaGirdisi g;
  g.sifre = "abc234";
  g.anahtar = anahtar;
  g.ad = "izleyici";
  g.klavye = "tr-q";
  if (kip & 1) g.numara = 987654321;
  if (kip & 2) g.bilet = std::make_pair(std::string("bilet"), std::string("imza"));
  if (kip & 4) g.beklenen = host_anahtari.acik();
  if (kip & 8) g.protokol_surumu = 1;
  SabitBaglanti baglanti(std::span(veri + 1, boy - 1));
  // io_context her girdide yeniden kurulmaz (kurulumu girdinin işinden pahalıdır).
  static asio::io_context io;
  io.restart();
  asio::co_spawn(
      io,
      [](SabitBaglanti& b, ElSikismaGirdisi g) -> Gorev<void> {
        auto r = co_await goruntuleyici_el_sikismasi(b, std::move(g));
        (void)r;
      }(baglanti, std::move(g)),
      asio::detached);
  io.run();
  return 0;
}
