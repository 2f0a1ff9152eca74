#include "cekirdek/tel/isciler.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrova {

unsigned mantiksal_islemci_sayisi() {
  // Bir kez okunur: kitaplık her çağrıda bir sistem dosyasını açıp okuyor (kare başına işlerde
  // birkaç kez çağrılır).
  static const unsigned n = izinli_islemci_sayisi();
  return n;
}

namespace {

// Bir `paralel_calistir` çağrısının işi: parçalar sırayla kapılır; çağıran, bütün parçalar bitince
// döner. Yardımcılar iş parçacığı havuzundandır: her karede yeni iş parçacığı açılıp kapanmaz, ama
// çağrı yine kendi işleri bitmeden dönmez.
struct Is {
  const std::function<void(std::size_t)>* govde = nullptr;
  std::size_t parca_sayisi = 0;
  std::atomic<std::size_t> sonraki{0};
  std::atomic<std::size_t> biten{0};
  std::size_t yardimci_siniri = 0;  // bu işe en çok kaç havuz iş parçacığı katılır
  std::size_t yardimci = 0;         // havuzun kilidi altında
  std::mutex m;
  std::condition_variable bitti;

  // Parça kalmayana dek çalışır.
  void calis() {
    for (std::size_t i = sonraki.fetch_add(1, std::memory_order_relaxed); i < parca_sayisi;
         i = sonraki.fetch_add(1, std::memory_order_relaxed)) {
      (*govde)(i);
      if (biten.fetch_add(1, std::memory_order_acq_rel) + 1 == parca_sayisi) {
        std::lock_guard k(m);
        bitti.notify_all();
      }
    }
  }
};

class Havuz {
 public:
  static Havuz& ortak() {
    static Havuz h(mantiksal_islemci_sayisi() > 1 ? mantiksal_islemci_sayisi() - 1 : 0);
    return h;
  }

  std::size_t boyut() const { return iplikler_.size(); }

  void ekle(const std::shared_ptr<Is>& is) {
    {
      std::lock_guard k(m_);
      kuyruk_.push_back(is);
    }
    // Yalnız işe katılabilecek kadar yardımcı uyandırılır: fazlası kuyruğu boş bulup yeniden uyur,
    // her uyandırma da (sanal makinelerde pahalı) bir sistem çağrısıdır.
    const std::size_t gerek = std::min(is->yardimci_siniri, is->parca_sayisi - 1);
    for (std::size_t i = 0; i < gerek; ++i) cv_.notify_one();
  }

  void cikar(const std::shared_ptr<Is>& is) {
    std::lock_guard k(m_);
    kuyruk_.erase(std::remove(kuyruk_.begin(), kuyruk_.end(), is), kuyruk_.end());
  }

  ~Havuz() {
    {
      std::lock_guard k(m_);
      dur_ = true;
    }
    cv_.notify_all();
    for (auto& t : iplikler_) t.join();
  }

 private:
  explicit Havuz(unsigned n) {
    for (unsigned i = 0; i < n; ++i) iplikler_.emplace_back([this] { dongu(); });
  }

  void dongu() {
    for (;;) {
      std::shared_ptr<Is> is;
      {
        std::unique_lock k(m_);
        cv_.wait(k, [&] { return dur_ || !kuyruk_.empty(); });
        if (dur_) return;
        // Yardımcı sınırına ulaşan ya da parçası kalmayan iş kuyruktan çıkar.
        is = kuyruk_.front();
        if (++is->yardimci >= is->yardimci_siniri || is->sonraki.load(std::memory_order_relaxed) >= is->parca_sayisi)
          kuyruk_.pop_front();
      }
      is->calis();
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<Is>> kuyruk_;
  bool dur_ = false;
  std::vector<std::thread> iplikler_;
};

}  // namespace

void paralel_calistir(unsigned isci_sayisi, std::size_t parca_sayisi,
                      const std::function<void(std::size_t)>& is) {
  if (parca_sayisi == 0) return;
  const std::size_t isci = std::min<std::size_t>(std::max(isci_sayisi, 1u), parca_sayisi);
  Havuz& havuz = Havuz::ortak();
  if (isci <= 1 || havuz.boyut() == 0) {
    for (std::size_t i = 0; i < parca_sayisi; ++i) is(i);
    return;
  }
  auto ortak = std::make_shared<Is>();
  ortak->govde = &is;
  ortak->parca_sayisi = parca_sayisi;
  ortak->yardimci_siniri = std::min(isci - 1, havuz.boyut());
  havuz.ekle(ortak);
  ortak->calis();
  havuz.cikar(ortak);
  // Çağıranın kapmadığı parçaları yardımcılar bitirir; hepsi bitmeden dönülmez.
  std::unique_lock k(ortak->m);
  ortak->bitti.wait(k, [&] { return ortak->biten.load(std::memory_order_acquire) == parca_sayisi; });
}

}  // namespace kestrova
