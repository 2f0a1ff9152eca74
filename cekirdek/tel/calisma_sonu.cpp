/*
 * Joins the workers while a watchdog thread waits on a condition variable, and stops the
 * io_context if the time runs out first.
 */
#include "cekirdek/tel/calisma_sonu.hpp"

#include <condition_variable>
#include <mutex>

#include <asio/io_context.hpp>

namespace kestrova {

bool kalan_isleri_bekle(asio::io_context& io, std::vector<std::thread>& isciler, std::chrono::milliseconds sure) {
  std::mutex m;
  std::condition_variable cv;
  bool dondu = false;
  bool durduruldu = false;
  std::thread bekci([&] {
    std::unique_lock l(m);
    if (!cv.wait_for(l, sure, [&] { return dondu; })) {
      durduruldu = true;
      io.stop();
    }
  });
  for (auto& t : isciler)
    if (t.joinable()) t.join();
  {
    std::lock_guard l(m);
    dondu = true;
  }
  cv.notify_all();
  bekci.join();
  // Read without the lock: joining the watchdog has already made its write visible here.
  return !durduruldu;
}

}  // namespace kestrova
