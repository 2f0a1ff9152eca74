// Oturum sunucusunun paylaşılan durumu, saat, bildirim ve ortak küçük işler.
#include "cekirdek/oturum/oturum.hpp"

#include <algorithm>

#include <asio/experimental/concurrent_channel.hpp>

#include "cekirdek/oturum/oturum_ic.hpp"

namespace kestrova {

namespace {

class GercekSaat final : public Saat {
 public:
  AnZaman simdi() const override { return std::chrono::steady_clock::now(); }
  Gorev<void> uyu(std::chrono::nanoseconds sure) override {
    // Zamanlayıcının taşmaması için çok uzun beklemeler bir güne kırpılır (döngüde yeniden uyunur).
    constexpr std::chrono::nanoseconds EN_COK = std::chrono::hours(24);
    auto ex = co_await asio::this_coro::executor;
    asio::steady_timer t(ex);
    while (sure > std::chrono::nanoseconds::zero()) {
      auto parca = std::min(sure, EN_COK);
      t.expires_after(parca);
      co_await t.async_wait(asio::use_awaitable);
      sure -= parca;
    }
  }
};

}  // namespace

std::shared_ptr<Saat> gercek_saat() {
  static const std::shared_ptr<Saat> saat = std::make_shared<GercekSaat>();
  return saat;
}

struct Bildirim::Bekleyen {
  explicit Bekleyen(asio::any_io_executor ex) : kanal(ex, 1) {}
  // Başka iş parçacıklarından güvenle gönderilebilir; alım başlamadan gelen bildirim tamponda kalır.
  asio::experimental::concurrent_channel<void(asio::error_code, int)> kanal;
};

void Bildirim::bildir() {
  std::vector<std::shared_ptr<Bekleyen>> uyanacak;
  {
    std::lock_guard k(kilit_);
    uyanacak.swap(bekleyenler_);
  }
  for (auto& b : uyanacak) (void)b->kanal.try_send(asio::error_code{}, 0);
}

Gorev<void> Bildirim::bekle() {
  auto b = std::make_shared<Bekleyen>(co_await asio::this_coro::executor);
  {
    std::lock_guard k(kilit_);
    bekleyenler_.push_back(b);
  }
  auto [hata, yok] = co_await b->kanal.async_receive(asio::experimental::as_tuple(asio::use_awaitable));
  {
    std::lock_guard k(kilit_);
    std::erase(bekleyenler_, b);
  }
  if (hata) throw asio::system_error(hata);
}

std::shared_ptr<OturumSunucusu> host_durumu_kur(HostBaglami baglam, std::shared_ptr<Yakalayici> yakalayici,
                                               std::shared_ptr<GirdiUygulayici> girdi,
                                               std::shared_ptr<Saat> saat) {
  auto s = std::make_shared<OturumSunucusu>();
  s->baglam = std::move(baglam);
  s->yakalayici = std::move(yakalayici);
  s->girdi = std::move(girdi);
  s->saat = saat ? std::move(saat) : gercek_saat();
  s->sifre_yenilenme.yaz(s->saat->simdi());
  return s;
}

std::string baglanti_reddedildi_metni(const std::optional<std::string>& neden) {
  return neden ? *neden : std::string(metin::BAGLANTI_REDDEDILDI);
}

OturumIzinleri oturum_izinleri(const HostBaglami& baglam, const std::optional<BiletSonucu>& bilet) {
  OturumIzinleri i;
  i.tam_denetim = !(bilet && bilet->yalniz_izleme);
  i.dosya_izni = i.tam_denetim && baglam.alma_klasoru.has_value();
  i.pano_izni = i.tam_denetim && static_cast<bool>(baglam.pano_erisimi);
  return i;
}

}  // namespace kestrova
