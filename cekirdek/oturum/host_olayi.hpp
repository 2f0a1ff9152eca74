// Host olayları (oturum başladı, bitti, yeni şifre, yönetici olarak yeniden başlatma) ve sınırsız,
// çok üreticili kanal. Hafif başlık: olayları tüketen uygulama parçaları Asio'suz içerir.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace kestrova {

namespace host_olaylari {
struct Baglandi {
  std::string ad;
  std::uint32_t numara = 0;
  bool operator==(const Baglandi&) const = default;
};
struct Bitti {
  bool operator==(const Bitti&) const = default;
};
struct YeniSifre {
  std::string sifre;
  bool operator==(const YeniSifre&) const = default;
};
struct YenidenBaslatiliyor {
  bool operator==(const YenidenBaslatiliyor&) const = default;
};
}  // namespace host_olaylari

struct HostOlayi {
  using Baglandi = host_olaylari::Baglandi;
  using Bitti = host_olaylari::Bitti;
  using YeniSifre = host_olaylari::YeniSifre;
  using YenidenBaslatiliyor = host_olaylari::YenidenBaslatiliyor;
  std::variant<Baglandi, Bitti, YeniSifre, YenidenBaslatiliyor> deger;

  template <class T>
  const T* al() const {
    return std::get_if<T>(&deger);
  }
  bool operator==(const HostOlayi&) const = default;
};

// Sınırsız, çok üreticili kanal. Gönderim hiç beklemez; kapalı kanala gönderilen düşer.
template <class T>
class SinirsizKanal {
 public:
  bool gonder(T deger) {
    {
      std::lock_guard k(kilit_);
      if (kapali_) return false;
      kuyruk_.push_back(std::move(deger));
    }
    kosul_.notify_all();
    return true;
  }
  void kapat() {
    {
      std::lock_guard k(kilit_);
      kapali_ = true;
    }
    kosul_.notify_all();
  }
  // Kanal kapatıldı ve içinde bekleyen değer kalmadı.
  bool kapali_ve_bos() {
    std::lock_guard k(kilit_);
    return kapali_ && kuyruk_.empty();
  }
  // Bekleyen bir değer varsa hemen verir.
  std::optional<T> hemen_al() {
    std::lock_guard k(kilit_);
    if (kuyruk_.empty()) return std::nullopt;
    T d = std::move(kuyruk_.front());
    kuyruk_.pop_front();
    return d;
  }
  // Bu iş parçacığını en çok `sure` bekletir; kanal kapanıp boşaldıysa ya da süre geçtiyse boş.
  std::optional<T> al(std::chrono::nanoseconds sure) {
    std::unique_lock k(kilit_);
    kosul_.wait_for(k, sure, [&] { return !kuyruk_.empty() || kapali_; });
    if (kuyruk_.empty()) return std::nullopt;
    T d = std::move(kuyruk_.front());
    kuyruk_.pop_front();
    return d;
  }

 private:
  std::mutex kilit_;
  std::condition_variable kosul_;
  std::deque<T> kuyruk_;
  bool kapali_ = false;
};

using HostOlayKanali = SinirsizKanal<HostOlayi>;

}  // namespace kestrova
