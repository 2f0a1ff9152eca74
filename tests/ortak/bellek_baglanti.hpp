// Sınamalar için bellek içi oturum bağlantısı çifti ve sahte saat.
#pragma once

#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <asio/experimental/concurrent_channel.hpp>

#include "cekirdek/oturum/oturum.hpp"

namespace kestrova::test {

// Koşul değişince bekleyenleri uyandıran küçük yardımcı (tek ya da çok iş parçacıklı).
class Uyandirici {
 public:
  // `kosul` kilit altında değerlendirilir; doğru olana dek bekler.
  template <class F>
  Gorev<void> bekle(std::mutex& kilit, F kosul);
  void uyandir(std::mutex& kilit);

 private:
  using Kanal = asio::experimental::concurrent_channel<void(asio::error_code, int)>;
  std::vector<std::shared_ptr<Kanal>> bekleyenler_;
};

// Zamanı yalnız `ilerlet` ile ilerleyen saat.
class SahteSaat final : public Saat {
 public:
  AnZaman simdi() const override;
  Gorev<void> uyu(std::chrono::nanoseconds sure) override;
  void ilerlet(std::chrono::nanoseconds sure);
  // Şu an uyuyan görev sayısı.
  std::size_t uyuyan() const;
  // En az `n` görev uyuyana dek (gerçek zamanla kısa aralıklarla yoklayarak) bekler.
  Gorev<void> uyuyan_olana_dek(std::size_t n = 1);
  // Tam `sure` kadar uyumak isteyen ve sıra numarası en az `en_az` olan bir görev uyuyana dek
  // bekler; onun sıra numarasını verir (sonraki turu beklemek için +1 ile yeniden çağrılır).
  Gorev<std::uint64_t> uyuyan_bekle(std::chrono::nanoseconds sure, std::uint64_t en_az = 0);

 private:
  mutable std::mutex kilit_;
  AnZaman simdi_{std::chrono::hours(1000)};
  std::size_t uyuyan_ = 0;
  std::uint64_t sonraki_ = 0;
  std::vector<std::pair<std::uint64_t, std::chrono::nanoseconds>> aktif_;
  Uyandirici uyandirici_;
};

// Bellek içi bağlantının iki ucu arasında paylaşılan durum.
struct BellekOrtak;

class BellekBaglantisi final : public OturumBaglantisi {
 public:
  // İki uç: [0] görüntüleyici (akış açar), [1] host (akış kabul eder). E değerleri ayrı
  // verilebilir (aradaki adam sınaması için); verilmezse ikisi aynı rastgele değerdir.
  static std::pair<std::shared_ptr<BellekBaglantisi>, std::shared_ptr<BellekBaglantisi>> cift(
      std::optional<Baglayici> e_goruntuleyici = std::nullopt, std::optional<Baglayici> e_host = std::nullopt);

  Gorev<Sonuc<KontrolAkisi>> akis_kabul_et() override;
  Gorev<Sonuc<KontrolAkisi>> akis_ac() override;
  Gorev<Bos> kontrolu_bitir() override;
  Sonuc<Baglayici> baglayici_cikar() override;
  void kapat(std::uint64_t kod, std::string_view neden) override;
  Gorev<void> kapanmayi_bekle() override;

  bool kapali() const;
  // Sınama kancası: bu uçta `kapat` her çağrıldığında, kapatmadan önce, çağıranın içinde çalışır
  // (çağıran kanca dönene dek bekler).
  void kapat_kancasi(std::function<void()> kanca) { kapat_kancasi_ = std::move(kanca); }
  // İlk kapatmanın kodu ve gerekçesi.
  std::optional<std::pair<std::uint64_t, std::string>> kapanis() const;
  int baglayici_cagrisi() const { return baglayici_cagrisi_; }

 private:
  std::shared_ptr<BellekOrtak> ortak_;
  int yan_ = 0;
  Baglayici e_{};
  int baglayici_cagrisi_ = 0;
  std::function<void()> kapat_kancasi_;
};

// Sınama betiklerinin ham iletileri: çerçeveli yazma (isteğe bağlı sürüm ekiyle) ve okuma.
// (İleti eşyordam başlamadan kodlanır: g++ 12'nin co_await geçicileriyle ilgili hatasından kaçınmak için.)
Gorev<Bos> ham_gonder(YazmaYarisi& y, std::span<const std::uint8_t> govde);
Gorev<Bos> govde_gonder(YazmaYarisi& y, Baytlar govde);
template <class T>
Gorev<Bos> ileti_gonder(YazmaYarisi& y, const T& m, std::optional<std::uint16_t> surum = std::nullopt) {
  Baytlar b;
  oturum_mesaji_kodla(OturumMesaji(m), b);
  if (surum) surum_ekle(b, *surum);
  return govde_gonder(y, std::move(b));
}
Gorev<Sonuc<OturumMesaji>> ileti_al(OkumaYarisi& o);
// İlk çerçevenin iletisi ve sürüm eki.
Gorev<Sonuc<std::pair<OturumMesaji, std::uint16_t>>> ilk_ileti_al(OkumaYarisi& o);

// Arka planda çalışan bir görevin sonucu; sınama bitmesini gerçek zamanla kısa aralıklarla yoklar.
template <class T>
struct Sonradan {
  std::optional<T> deger;
  std::exception_ptr hata;
  bool bitti = false;
  Gorev<void> bekle() {
    asio::steady_timer t(co_await asio::this_coro::executor);
    while (!bitti) {
      t.expires_after(std::chrono::milliseconds(1));
      co_await t.async_wait(asio::use_awaitable);
    }
    if (hata) std::rethrow_exception(hata);
  }
};

template <class T>
std::shared_ptr<Sonradan<T>> arka_planda(asio::any_io_executor ex, Gorev<T> g) {
  auto s = std::make_shared<Sonradan<T>>();
  asio::co_spawn(
      ex, [s, g = std::move(g)]() mutable -> Gorev<void> { s->deger.emplace(co_await std::move(g)); },
      [s](std::exception_ptr e) {
        s->hata = e;
        s->bitti = true;
      });
  return s;
}

inline std::shared_ptr<Sonradan<bool>> arka_planda(asio::any_io_executor ex, Gorev<void> g) {
  auto s = std::make_shared<Sonradan<bool>>();
  asio::co_spawn(ex, std::move(g), [s](std::exception_ptr e) {
    s->hata = e;
    s->deger = true;
    s->bitti = true;
  });
  return s;
}

// Koşul doğru olana dek gerçek zamanla kısa aralıklarla yoklar. (Koşul `[&]` ile yakalamalı:
// g++ 12 co_await ifadesindeki geçicileri iki kez yok edebiliyor; başvuru yakalayan bir kapanış
// bundan etkilenmez.)
template <class F>
Gorev<void> kosul_bekle(F kosul) {
  asio::steady_timer t(co_await asio::this_coro::executor);
  while (!kosul()) {
    t.expires_after(std::chrono::milliseconds(1));
    co_await t.async_wait(asio::use_awaitable);
  }
}

// Bir eşyordamı sınamanın io_context'inde sonuna dek çalıştırır; istisnasını yeniden fırlatır.
// Bitince io_context durdurulur (arka plandaki ayrık görevler de durur).
void calistir(asio::io_context& io, Gorev<void> g);


template <class F>
Gorev<void> Uyandirici::bekle(std::mutex& kilit, F kosul) {
  auto ex = co_await asio::this_coro::executor;
  for (;;) {
    auto k = std::make_shared<Kanal>(ex, 1);
    {
      std::lock_guard l(kilit);
      if (kosul()) co_return;
      bekleyenler_.push_back(k);
    }
    auto [h, yok] = co_await k->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
    if (h) {
      std::lock_guard l(kilit);
      std::erase(bekleyenler_, k);
      throw asio::system_error(h);
    }
  }
}

}  // namespace kestrova::test
