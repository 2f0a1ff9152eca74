// Kısa tutulan bir iş parçacığı kilidinin ardındaki değer.
#pragma once

#include <mutex>
#include <utility>

namespace kestrova {

template <class T>
class Kilitli {
 public:
  Kilitli() = default;
  explicit Kilitli(T deger) : deger_(std::move(deger)) {}

  T oku() const {
    std::lock_guard k(kilit_);
    return deger_;
  }
  void yaz(T yeni) {
    std::lock_guard k(kilit_);
    deger_ = std::move(yeni);
  }
  // Kilit tutulurken f(değer); dönen değeri verir. f bekleme yapmamalı.
  template <class F>
  auto ile(F&& f) {
    std::lock_guard k(kilit_);
    return std::forward<F>(f)(deger_);
  }

 private:
  mutable std::mutex kilit_;
  T deger_{};
};

}  // namespace kestrova
