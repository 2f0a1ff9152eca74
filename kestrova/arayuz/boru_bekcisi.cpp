/*
 * Runs a reconnect loop on its own thread and hands results over through one locked slot. The loop
 * holds the latest connection's break flag and dials again once that flag is set; `al` empties the
 * slot.
 */
#include "kestrova/arayuz/boru_bekcisi.hpp"

#include <condition_variable>
#include <mutex>

#include "kestrova/boru/boru_istemcisi.hpp"

namespace kestrova::ana {

BoruBekcisi::BoruBekcisi(std::function<std::optional<HostDurumu>()> baglan,
                         std::shared_ptr<const std::atomic<bool>> koptu, std::function<void()> haber,
                         std::chrono::milliseconds aralik)
    : baglan_(std::move(baglan)), haber_(std::move(haber)), aralik_(aralik) {
  is_ = std::jthread([this, koptu = std::move(koptu)](std::stop_token dur) mutable { calis(dur, std::move(koptu)); });
}

BoruBekcisi::~BoruBekcisi() {
  is_.request_stop();
  if (is_.joinable()) is_.join();
}

std::optional<HostDurumu> BoruBekcisi::al() {
  return yuva_.ile([](std::optional<HostDurumu>& y) { return std::exchange(y, std::nullopt); });
}

void BoruBekcisi::calis(std::stop_token dur, std::shared_ptr<const std::atomic<bool>> koptu) {
  std::mutex kilit;
  std::condition_variable_any kosul;
  while (!dur.stop_requested()) {
    // An empty flag means no connection yet, so the first round dials at once.
    if (!koptu || koptu->load()) {
      if (auto b = baglan_ ? baglan_() : std::nullopt; b && b->boru_ucu) {
        // Read before `b` is moved from; the slot is filled before `haber_` runs.
        koptu = b->boru_ucu->koptu;
        yuva_.yaz(std::move(b));
        if (haber_) haber_();
      }
    }
    std::unique_lock k(kilit);
    // The predicate is constant, so only the interval or a stop request ends the wait.
    kosul.wait_for(k, dur, aralik_, [] { return false; });
  }
}

}  // namespace kestrova::ana
