// Oturum bağlantısının QUIC gerçeklemesi: denetim akışı bağlantının ilk çift yönlü akışıdır.
#include <mutex>

#include "cekirdek/oturum/oturum.hpp"

namespace kestrova {
namespace {

// Adapts a QUIC connection to the session interface. Opening and accepting a control stream both
// end in sakla, which keeps shared handles to its two halves, so kontrolu_bitir can later finish
// the send half without being given the stream.
class QuicOturumBaglantisi final : public OturumBaglantisi {
 public:
  explicit QuicOturumBaglantisi(Baglanti b) : b_(std::move(b)) {}

  Gorev<Sonuc<KontrolAkisi>> akis_kabul_et() override {
    auto a = co_await b_.cift_yonlu_kabul_et();
    if (!a) co_return basarisiz(a.hata());
    co_return sakla(std::move(*a));
  }
  Gorev<Sonuc<KontrolAkisi>> akis_ac() override {
    auto a = co_await b_.cift_yonlu_ac();
    if (!a) co_return basarisiz(a.hata());
    co_return sakla(std::move(*a));
  }
  Gorev<Bos> kontrolu_bitir() override {
    std::shared_ptr<GondermeAkisi> g;
    {
      // Only the pointer copy is locked, so the mutex is not held across the co_await; the copy
      // keeps the send half alive if sakla replaces gonderme_ meanwhile.
      std::lock_guard k(kilit_);
      g = gonderme_;
    }
    // Before any stream is stored, finishing counts as success.
    if (!g) co_return Bos{};
    co_return co_await g->bitir();
  }
  Sonuc<Baglayici> baglayici_cikar() override { return pake_baglayicisi_cikar(b_); }
  void kapat(std::uint64_t kod, std::string_view neden) override { b_.kapat(kod, neden); }
  Gorev<void> kapanmayi_bekle() override {
    // The wait runs on a copy in the coroutine frame, not on the member.
    Baglanti b = b_;
    (void)co_await b.kapanmayi_bekle();
  }
  void canli_tut(bool acik) override { b_.canli_tut(acik); }
  Baglanti* quic() override { return &b_; }

 private:
  KontrolAkisi sakla(CiftYonluAkis a) {
    auto g = std::make_shared<GondermeAkisi>(std::move(a.gonderme));
    auto o = std::make_shared<AlmaAkisi>(std::move(a.alma));
    {
      std::lock_guard k(kilit_);
      // A later stream replaces the earlier one, so kontrolu_bitir acts on the latest.
      gonderme_ = g;
      alma_ = o;
    }
    return KontrolAkisi{std::move(o), std::move(g)};
  }

  Baglanti b_;
  std::mutex kilit_;
  std::shared_ptr<GondermeAkisi> gonderme_;
  std::shared_ptr<AlmaAkisi> alma_;
};

}  // namespace

std::shared_ptr<OturumBaglantisi> quic_oturum_baglantisi(Baglanti baglanti) {
  return std::make_shared<QuicOturumBaglantisi>(std::move(baglanti));
}

}  // namespace kestrova
