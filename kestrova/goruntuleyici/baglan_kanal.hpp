// Bağlantı sürücüsünün kanalı: eşyordamlar arasında sıralı, isteğe bağlı sınırlı, kapatılabilir
// kuyruk. Ağır başlıktır (Asio); yalnız görüntüleyici ve sınama istemcisi kodu içerir.
//
// Kanal iptale dayanıklıdır: bekleyen bir `al` ya da `yerden_gonder` iptal edilirse hiçbir öğe
// kaybolmaz. `al` öğeyi yalnız dönerken kuyruktan çıkarır; `yerden_gonder` çağıranın yuvasından
// öğeyi yalnız kuyruğa koyarken alır, iptalde ya da kapalı kanalda öğe yuvada kalır. Bağlantı
// sürücüsü yeniden bağlanırken kuyrukta ya da elde kalanları bu sayede bir sonraki denemeye taşır.
#pragma once

#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <asio/experimental/concurrent_channel.hpp>

#include "cekirdek/tel/asenkron.hpp"

namespace kestrova {

template <class T>
class AsenkronKanal {
 public:
  // `sig` 0: sınırsız.
  explicit AsenkronKanal(std::size_t sig = 0) : sig_(sig) {}
  AsenkronKanal(const AsenkronKanal&) = delete;
  AsenkronKanal& operator=(const AsenkronKanal&) = delete;

  // Yer olana dek bekler, sonra `yer`deki öğeyi kuyruğa alır ve `yer`i boşaltır. Kanal kapalıysa
  // (ya da kapanırsa) false döner ve öğe `yer`de kalır. `yer` çağrı süresince yaşamalıdır.
  Gorev<bool> yerden_gonder(std::optional<T>& yer) {
    const auto ex = co_await asio::this_coro::executor;
    for (;;) {
      std::shared_ptr<Sinyal> s;
      {
        std::lock_guard k(kilit_);
        if (kapali_) co_return false;
        if (sig_ == 0 || kuyruk_.size() < sig_) {
          kuyruk_.push_back(std::move(*yer));
          yer.reset();
          uyandir_(alicilar_);
          co_return true;
        }
        s = yeni_sinyal_(ex);
        gonderenler_.push_back(s);
      }
      Birak b{*this, gonderenler_, s};
      co_await s->async_receive(asio::use_awaitable);
    }
  }

  // Beklemeden gönderir: sığdıysa true (öğe alınır), değilse false (öğe yerinde kalır).
  bool hemen_gonder(std::optional<T>& yer) {
    std::lock_guard k(kilit_);
    if (kapali_ || (sig_ != 0 && kuyruk_.size() >= sig_)) return false;
    kuyruk_.push_back(std::move(*yer));
    yer.reset();
    uyandir_(alicilar_);
    return true;
  }
  bool hemen_gonder(T deger) {
    std::optional<T> y(std::move(deger));
    return hemen_gonder(y);
  }
  // Sınırsız kanala ya da yer varken değer gönderir; kapalıysa false.
  Gorev<bool> gonder(T deger) {
    std::optional<T> y(std::move(deger));
    const bool gitti = co_await yerden_gonder(y);
    co_return gitti;
  }

  // Sıradaki öğe; kanal kapanıp boşaldıysa yok.
  Gorev<std::optional<T>> al() {
    const auto ex = co_await asio::this_coro::executor;
    for (;;) {
      std::shared_ptr<Sinyal> s;
      {
        std::lock_guard k(kilit_);
        if (!kuyruk_.empty()) {
          std::optional<T> d(std::move(kuyruk_.front()));
          kuyruk_.pop_front();
          uyandir_(gonderenler_);
          co_return d;
        }
        if (kapali_) co_return std::nullopt;
        s = yeni_sinyal_(ex);
        alicilar_.push_back(s);
      }
      Birak b{*this, alicilar_, s};
      co_await s->async_receive(asio::use_awaitable);
    }
  }

  std::optional<T> hemen_al() {
    std::lock_guard k(kilit_);
    if (kuyruk_.empty()) return std::nullopt;
    std::optional<T> d(std::move(kuyruk_.front()));
    kuyruk_.pop_front();
    uyandir_(gonderenler_);
    return d;
  }

  // Öğeyi kuyruğun başına koyar; sınıra ve kapalılığa bakmaz (alınıp verilemeyen bir öğenin geri
  // dönüşü: sırası korunur, kanal kapalıysa da `kalanlari_al` onu verir).
  void geri_koy(T deger) {
    std::lock_guard k(kilit_);
    kuyruk_.push_front(std::move(deger));
    uyandir_(alicilar_);
  }

  // Kuyrukta kalanların hepsi, sırasıyla.
  std::deque<T> kalanlari_al() {
    std::lock_guard k(kilit_);
    std::deque<T> d;
    d.swap(kuyruk_);
    uyandir_(gonderenler_);
    return d;
  }

  void kapat() {
    std::lock_guard k(kilit_);
    kapali_ = true;
    uyandir_(alicilar_);
    uyandir_(gonderenler_);
  }
  bool kapali() const {
    std::lock_guard k(kilit_);
    return kapali_;
  }
  // Kapalı ve boş: alıcı artık bir şey alamaz.
  bool bitti() const {
    std::lock_guard k(kilit_);
    return kapali_ && kuyruk_.empty();
  }
  std::size_t boyut() const {
    std::lock_guard k(kilit_);
    return kuyruk_.size();
  }

 private:
  using Sinyal = asio::experimental::concurrent_channel<void(asio::error_code, int)>;

  static std::shared_ptr<Sinyal> yeni_sinyal_(const asio::any_io_executor& ex) {
    return std::make_shared<Sinyal>(ex, 1);
  }
  // Bekleyenlerin hepsi uyanır ve durumu yeniden dener (iptal edilmiş bekleyenler de kuyruktan
  // böyle temizlenir). Kilit altında çağrılır.
  static void uyandir_(std::vector<std::shared_ptr<Sinyal>>& v) {
    for (auto& s : v) (void)s->try_send(asio::error_code{}, 0);
    v.clear();
  }

  // Bekleme bitince (uyanma, iptal ya da çerçevenin yok edilmesi) sinyal listeden çıkar: kanalda
  // eskimiş bekleyen kalmaz.
  struct Birak {
    AsenkronKanal& k;
    std::vector<std::shared_ptr<Sinyal>>& liste;
    std::shared_ptr<Sinyal> s;
    ~Birak() {
      std::lock_guard kl(k.kilit_);
      std::erase(liste, s);
    }
  };

  mutable std::mutex kilit_;
  std::deque<T> kuyruk_;
  std::size_t sig_ = 0;
  bool kapali_ = false;
  std::vector<std::shared_ptr<Sinyal>> alicilar_;
  std::vector<std::shared_ptr<Sinyal>> gonderenler_;
};

// --- İptal edilebilir görevler ---

// co_spawn edilmiş bir görev: iptal sinyali ve bitiş kanalı (görev bitince kapanır). İptal sinyali
// görevle aynı strand'den verilmelidir.
struct CalisanGorev {
  asio::cancellation_signal iptal;
  std::shared_ptr<AsenkronKanal<char>> bitis = std::make_shared<AsenkronKanal<char>>(1);
};

inline std::shared_ptr<CalisanGorev> gorev_baslat(const asio::any_io_executor& ex, Gorev<void> g) {
  auto c = std::make_shared<CalisanGorev>();
  // Tamamlanma işleyicisi nesneyi görev bitene dek yaşatır: iptal sinyali, ona bağlı işlem
  // sürerken yok olmamalı.
  asio::co_spawn(ex, std::move(g),
                 asio::bind_cancellation_slot(c->iptal.slot(), [c](const std::exception_ptr&) { c->bitis->kapat(); }));
  return c;
}

inline Gorev<void> gorev_bitmesini_bekle(std::shared_ptr<CalisanGorev> c) {
  if (!c) co_return;
  (void)co_await c->bitis->al();
}

// İptal eder ve bitmesini bekler.
inline Gorev<void> gorev_durdur(std::shared_ptr<CalisanGorev> c) {
  if (!c) co_return;
  if (!c->bitis->bitti()) c->iptal.emit(asio::cancellation_type::terminal);
  co_await gorev_bitmesini_bekle(c);
}

}  // namespace kestrova
