// Yerel ağ keşfi testlerinin yardımcıları: yanıtlayıcıyı bir görev olarak başlatıp durdurmak.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cekirdek/baglanti/kesif_ag.hpp"
#include "tests/ortak/gorev_calistir.hpp"

namespace kestrova::test {

// gorev_calistir gibi, ama sonucun varsayılan kurucusu olmasa da olur (Sonuc<T> gibi).
template <class F>
auto sonuc_calistir(F f, std::chrono::seconds sinir = std::chrono::seconds(120)) {
  using T = typename decltype(f())::value_type;
  std::optional<T> sonuc;
  gorev_calistir(
      [&]() -> Gorev<int> {
        sonuc.emplace(co_await f());
        co_return 0;
      },
      sinir);
  return std::move(*sonuc);
}

// Çalışan bir yanıtlayıcı; yok edilirken (ya da `durdur` ile) görevi iptal edilir.
class CalisanYanitici {
 public:
  CalisanYanitici() = default;
  CalisanYanitici(const CalisanYanitici&) = delete;
  CalisanYanitici& operator=(const CalisanYanitici&) = delete;
  ~CalisanYanitici() { durdur(); }

  // Yanıtlayıcıyı başlatır ve soketi bağlanana dek bekler. Bağlanamazsa port 0 kalır ve `bitti`
  // ile `sonuc` dolar.
  Gorev<void> baslat(std::uint32_t numara, std::uint16_t port, std::string ad,
                     std::shared_ptr<TakmaAdHucresi> takma_ad, bool tarama, KesifAgAyari ayar) {
    auto ex = co_await asio::this_coro::executor;
    auto durum = durum_;
    asio::co_spawn(
        ex,
        yerel_kesif_yanitla(std::make_shared<const NumaraHucresi>(numara), port, std::move(ad), std::move(takma_ad), tarama, std::move(ayar),
                            [durum](std::uint16_t p) { durum->port = p; }),
        asio::bind_cancellation_slot(durum->iptal.slot(), [durum](std::exception_ptr, Bos s) {
          durum->bitti = true;
          if (!s) durum->hata = s.hata().zincir();
        }));
    asio::steady_timer t(ex);
    while (durum->port == 0 && !durum->bitti) {
      t.expires_after(std::chrono::milliseconds(1));
      co_await t.async_wait(asio::use_awaitable);
    }
  }
  void durdur() {
    if (!durum_->bitti) durum_->iptal.emit(asio::cancellation_type::terminal);
  }
  std::uint16_t port() const { return durum_->port; }
  bool bitti() const { return durum_->bitti; }
  const std::string& hata() const { return durum_->hata; }

 private:
  struct Durum {
    asio::cancellation_signal iptal;
    std::uint16_t port = 0;
    bool bitti = false;
    std::string hata;
  };
  std::shared_ptr<Durum> durum_ = std::make_shared<Durum>();
};

}  // namespace kestrova::test
