/*
 * Runs one planned capture at a time on a worker thread while the caller is busy with other work.
 * The caller and the worker share the plan, its stage flags and the result under m_: planla sets a
 * plan, calis sleeps until its time and captures, and al withdraws the plan or collects the
 * result. The capture source has a separate mutex, which the worker takes only after releasing m_.
 */
#include "cekirdek/oturum/on_yakalama.hpp"

#include <algorithm>

#include "cekirdek/oturum/asama_olcumu.hpp"

namespace kestrova {

std::optional<Sure> on_yakalama_gecikmesi(Sure turdan_gecen, Sure aralik, Sure tahmini_kodlama,
                                          Sure tahmini_yakalama) {
  // Example in ms: 5 elapsed, interval 16, encoding 40 and capture 8 give max(11, 32, 0) = 32,
  // which is below 40, so capture starts at 32. With encoding 10 the maximum is 11, and no early
  // capture is made.
  const Sure d = std::max({aralik - turdan_gecen, tahmini_kodlama - tahmini_yakalama, Sure::zero()});
  if (d >= tahmini_kodlama) return std::nullopt;
  return d;
}

OnYakalayici::OnYakalayici(std::mutex& kilit, std::shared_ptr<Yakalayici> kaynak, Saat saat)
    : kaynak_kilidi_(kilit), kaynak_(std::move(kaynak)), saat_(std::move(saat)) {}

OnYakalayici::~OnYakalayici() {
  {
    std::lock_guard k(m_);
    // Set under m_, so the worker cannot miss it between testing its condition and going to sleep.
    durdur_ = true;
  }
  cv_.notify_all();
  if (is_.joinable()) is_.join();
}

void OnYakalayici::planla(Sure gecikme, std::chrono::milliseconds bekleme, std::optional<Kare> iade) {
  {
    std::lock_guard k(m_);
    planli_ = true;
    basladi_ = bitti_ = false;
    zaman_ = std::chrono::steady_clock::now() + gecikme;
    bekleme_ = bekleme;
    iade_ = std::move(iade);
    sonuc_.reset();
  }
  if (!is_.joinable()) is_ = std::thread([this] { calis(); });
  cv_.notify_all();
}

bool OnYakalayici::planli() const {
  std::lock_guard k(m_);
  return planli_;
}

std::optional<OnYakalanan> OnYakalayici::al(std::optional<Kare>& iade) {
  std::unique_lock k(m_);
  if (!planli_) return std::nullopt;
  if (!basladi_) {
    // Henüz başlamadı: iş parçacığı zamanını bekliyor; plan geri alınır.
    planli_ = false;
    if (iade_) iade = std::move(iade_);
    iade_.reset();
    k.unlock();
    cv_.notify_all();
    return std::nullopt;
  }
  cv_.wait(k, [&] { return bitti_; });
  planli_ = basladi_ = bitti_ = false;
  return std::exchange(sonuc_, std::nullopt);
}

std::optional<OnYakalanan> OnYakalayici::taze_al(std::optional<Kare>& iade, Sure aralik) {
  std::optional<OnYakalanan> s = al(iade);
  // An absent result, a capture error, a result without a frame and a frame that is recent enough
  // are passed on unchanged.
  if (!s || !s->kare || !s->kare->has_value() || simdi() - s->bas <= aralik) return s;
  const TekduzeAn bas = simdi();
  std::lock_guard k(kaynak_kilidi_);
  // The caller's old frame goes back to the source before the new request, which frees iade to
  // receive the replaced frame.
  if (iade) kaynak_->kare_iade(std::move(*std::exchange(iade, std::nullopt)));
  KareSonucu taze = kaynak_->kare_al(std::chrono::milliseconds{0});
  if (taze && !taze->has_value()) return s;
  if (taze) iade = std::move(**s->kare);
  s->kare = std::move(taze);
  s->surum = kaynak_->ekran_surumu();
  s->bas = bas;
  return s;
}

void OnYakalayici::calis() {
  std::unique_lock k(m_);
  for (;;) {
    cv_.wait(k, [&] { return durdur_ || (planli_ && !basladi_); });
    if (durdur_) return;
    // Zamanı gelene dek; bu arada plan geri alınabilir ya da yenisi konabilir.
    const auto zaman = zaman_;
    // True means the plan changed or a stop was requested, so the loop starts over. Comparing the
    // time catches a plan that was withdrawn and replaced during the sleep, when planli_ is true
    // again.
    if (cv_.wait_until(k, zaman, [&] { return durdur_ || !planli_ || zaman_ != zaman; })) continue;
    // Set before m_ is released: from here on al waits for the result instead of withdrawing the
    // plan.
    basladi_ = true;
    std::optional<Kare> iade = std::exchange(iade_, std::nullopt);
    const std::chrono::milliseconds bekleme = bekleme_;
    k.unlock();
    OnYakalanan s;
    s.bas = simdi();
    {
      std::lock_guard kk(kaynak_kilidi_);
      const Sure islemci = iplik_islemci_suresi();
      if (iade) kaynak_->kare_iade(std::move(*iade));
      s.kare = kaynak_->kare_al(bekleme);
      s.surum = kaynak_->ekran_surumu();
      s.sure = iplik_islemci_suresi() - islemci;
    }
    k.lock();
    sonuc_ = std::move(s);
    bitti_ = true;
    cv_.notify_all();
  }
}

}  // namespace kestrova
