// Pencere uygulamalarını sınamalardan ve ölçümlerden sürmek: her karesi bir işlev olan uygulama;
// bir uygulamayı sarıp her karesinden sonra bir kanca çalıştıran uygulama (pencerenin tutamağı,
// ekran görüntüsü, kare sayımı, kapatma) ve bunun kurucusu.
#pragma once

#include <functional>
#include <memory>

#include "kestrova/arayuz/pencere.hpp"

namespace kestrova::test {

// Her karesinde bir işlev çalıştıran uygulama (parçaları gerçek bir pencerede çizmek için).
class IslevUygulamasi final : public PencereUygulamasi {
 public:
  explicit IslevUygulamasi(std::function<void(Pencere&)> f) : f_(std::move(f)) {}
  void kare(Pencere& p) override { f_(p); }

 private:
  std::function<void(Pencere&)> f_;
};

class KancaliUygulama final : public PencereUygulamasi {
 public:
  using Kanca = std::function<void(Pencere&)>;
  KancaliUygulama(std::unique_ptr<PencereUygulamasi> ic, Kanca sonra) : ic_(std::move(ic)), sonra_(std::move(sonra)) {}
  void kare(Pencere& p) override {
    ic_->kare(p);
    if (sonra_) sonra_(p);
  }
  void gizliyken(Pencere& p) override {
    ic_->gizliyken(p);
    if (sonra_) sonra_(p);
  }

 private:
  std::unique_ptr<PencereUygulamasi> ic_;
  Kanca sonra_;
};

// `ic` kurucusunun uygulamasını her karesinden sonra `sonra`yı çalıştıran bir uygulamayla sarar.
inline PencereKurucu kancali_kurucu(PencereKurucu ic, KancaliUygulama::Kanca sonra) {
  return [ic = std::move(ic), sonra = std::move(sonra)](Pencere& p) -> Sonuc<std::unique_ptr<PencereUygulamasi>> {
    auto a = ic(p);
    if (!a) return std::move(a).hata();
    return std::unique_ptr<PencereUygulamasi>(std::make_unique<KancaliUygulama>(std::move(*a), sonra));
  };
}

}  // namespace kestrova::test
