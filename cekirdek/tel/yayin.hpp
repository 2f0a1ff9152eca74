// Olay yayını: her olay o anda abone olan her alıcıya gider. Her alıcının kuyruğu sınırlıdır; sınırı
// aşan alıcının en eski olayları düşer ve kaçırdıklarını sayar. Alıcı yoksa olay düşer. Alıcı
// beklemeyen (asenkron) bir tüketiciye, her yeni olayda çağrılan bir uyandırıcıyla haber verir.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kestrova {

template <class T>
class Yayin {
 public:
  class Alici {
   public:
    // En çok `sure` bekler; olay yoksa boş.
    std::optional<T> al(std::chrono::nanoseconds sure) {
      std::unique_lock k(kilit_);
      kosul_.wait_for(k, sure, [&] { return !kuyruk_.empty(); });
      if (kuyruk_.empty()) return std::nullopt;
      T d = std::move(kuyruk_.front());
      kuyruk_.pop_front();
      return d;
    }
    // Bekleyen bir olay varsa hemen verir.
    std::optional<T> hemen_al() {
      std::lock_guard k(kilit_);
      if (kuyruk_.empty()) return std::nullopt;
      T d = std::move(kuyruk_.front());
      kuyruk_.pop_front();
      return d;
    }
    std::uint64_t kacirilan() const {
      std::lock_guard k(kilit_);
      return kacirilan_;
    }
    // Her yeni olaydan sonra (kilit dışında, gönderenin iş parçacığında) çağrılır; kısa sürmeli.
    void uyandirici_kur(std::function<void()> u) {
      std::lock_guard k(kilit_);
      uyandirici_ = std::move(u);
    }

   private:
    friend class Yayin;
    void koy(const T& d, std::size_t oda) {
      std::function<void()> u;
      {
        std::lock_guard k(kilit_);
        kuyruk_.push_back(d);
        while (kuyruk_.size() > oda) {
          kuyruk_.pop_front();
          ++kacirilan_;
        }
        u = uyandirici_;
      }
      kosul_.notify_all();
      if (u) u();
    }
    mutable std::mutex kilit_;
    std::condition_variable kosul_;
    std::deque<T> kuyruk_;
    std::uint64_t kacirilan_ = 0;
    std::function<void()> uyandirici_;
  };

  explicit Yayin(std::size_t oda) : oda_(oda == 0 ? 1 : oda) {}

  // Yeni alıcı yalnız bundan sonraki olayları görür; bırakılınca aboneliği biter.
  std::shared_ptr<Alici> abone_ol() {
    auto a = std::make_shared<Alici>();
    std::lock_guard k(kilit_);
    alicilar_.push_back(a);
    return a;
  }

  // Olayı alıcılara verir; kaç alıcıya gittiğini döndürür.
  std::size_t gonder(const T& d) {
    std::vector<std::shared_ptr<Alici>> canli;
    {
      std::lock_guard k(kilit_);
      std::erase_if(alicilar_, [](const std::weak_ptr<Alici>& w) { return w.expired(); });
      for (const auto& w : alicilar_)
        if (auto a = w.lock()) canli.push_back(std::move(a));
    }
    for (const auto& a : canli) a->koy(d, oda_);
    return canli.size();
  }

 private:
  std::size_t oda_;
  std::mutex kilit_;
  std::vector<std::weak_ptr<Alici>> alicilar_;
};

}  // namespace kestrova
