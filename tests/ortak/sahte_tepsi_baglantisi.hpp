// Tepsi penceresinin sahte host bağlantısı: aynanın yerine elle değiştirilen bir `HostGoruntusu`,
// gönderilen isteklerin listesi. Sınamalar ve ölçümler paylaşır.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "kestrova/tepsi/tepsi.hpp"

namespace kestrova::test {

class SahteTepsiBaglantisi final : public TepsiBaglantisi {
 public:
  struct Ortak {
    std::mutex kilit;
    HostGoruntusu host;
    std::vector<TepsiIstegi> gonderilen;
  };
  explicit SahteTepsiBaglantisi(std::shared_ptr<Ortak> o) : o_(std::move(o)) {}
  HostGoruntusu oku() const override {
    std::lock_guard k(o_->kilit);
    return o_->host;
  }
  void gonder(const TepsiIstegi& i) override {
    std::lock_guard k(o_->kilit);
    o_->gonderilen.push_back(i);
  }

 private:
  std::shared_ptr<Ortak> o_;
};

}  // namespace kestrova::test
