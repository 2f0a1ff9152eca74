// Hostun el sıkışması, karşı taraftan gelen rastgele baytlarla: ilk bayt kipleri seçer (hesap
// kancası, kısıtlama, kalıcı şifre), kalanı görüntüleyicinin denetim akışına yazdığı baytlardır.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "cekirdek/oturum/oturum.hpp"
#include "fuzz/ortak_fuzz.hpp"

namespace {

using namespace kestrova;

using fuzz::SabitOkuma;
using fuzz::Yutan;

// Bits 1, 2 and 4 of kip turn on the permanent password, the restriction and the ticket hook; 5
// gives password and hook without restriction.
std::shared_ptr<OturumSunucusu> sunucu_kur(std::uint8_t kip) {
  HostBaglami b;
  b.ad = "fuzz";
  b.klavye = "tr-q";
  b.numara->store(123456789);
  // Static, so the key pair is generated once and shared by later inputs.
  static const AnahtarCifti anahtar = AnahtarCifti::uret();
  b.anahtar = anahtar;
  b.gecici_sifre->yaz("abc234");
  if (kip & 1) b.kalici_sifre->yaz(std::string("kalici-sifre"));
  if (kip & 2) b.kisitlama = "kısıtlı";
  if (kip & 4) {
    b.kancalar.bilet_kancasi = [](const std::string& bilet, const std::string&, const AcikAnahtar&) {
      std::optional<BiletSonucu> s;
      if (bilet == "gecerli") s.emplace().gorunen_ad = "fuzz";
      return s;
    };
  }
  return host_durumu_kur(std::move(b), nullptr, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  if (boy == 0) return 0;
  auto s = sunucu_kur(veri[0]);
  if (veri[0] & 8) {
    s->kilit.ile([&](KilitTablosu& t) {
      // Must use the source name given to host_kanitlari below; the count of 5 equals KILIT_ESIGI,
      // as a record with bitis set requires.
      t.kaynaklar["fuzz"].kayit = KilitKaydi{s->saat->simdi() + std::chrono::seconds(100), 5};
    });
  }
  KontrolAkisi akis{std::make_shared<SabitOkuma>(std::span(veri + 1, boy - 1), 7), std::make_shared<Yutan>()};
  Baglayici e{};
  // io_context her girdide yeniden kurulmaz (kurulumu girdinin işinden pahalıdır).
  static asio::io_context io;
  // run() leaves the context stopped once work runs out; without this, later inputs would execute
  // nothing.
  io.restart();
  asio::co_spawn(
      io,
      [](auto s, auto akis, auto e) -> Gorev<void> {
        // State arrives as parameters, not captures, so it lives in the coroutine frame after the
        // temporary lambda is gone.
        auto r = co_await host_kanitlari(*s, std::move(akis), e, "fuzz");
        (void)r;
      }(s, akis, e),
      asio::detached);
  io.run();
  return 0;
}
