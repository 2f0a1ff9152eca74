#include "cekirdek/tel/calisma_sonu.hpp"

#include <gtest/gtest.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <atomic>
#include <future>

namespace kestrova {
namespace {

std::vector<std::thread> calistir(asio::io_context& io, int n) {
  std::vector<std::thread> v;
  for (int i = 0; i < n; ++i) v.emplace_back([&io] { io.run(); });
  return v;
}

// Başka bir iş parçacığı (bir QUIC ucu gibi) bekleyen bir işin sonucunu asıl iş bittikten sonra
// postalar: sonuç io_context yaşarken işlenir, bekleme süreyi doldurmadan biter.
TEST(CalismaSonu, DisaridanBitenIsBeklenir) {
  asio::io_context io;
  auto tutucu = asio::make_work_guard(io);
  auto isciler = calistir(io, 2);
  std::atomic<bool> islendi{false};
  std::thread uc([is = asio::make_work_guard(io), &io, &islendi]() mutable {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    asio::post(io, [&islendi] { islendi = true; });
    is.reset();
  });
  tutucu.reset();
  EXPECT_TRUE(kalan_isleri_bekle(io, isciler, std::chrono::seconds(30)));
  EXPECT_TRUE(islendi.load());
  uc.join();
}

// Hiç bitmeyen bir iş süre dolunca io_context'i durdurur; dönüşte iş parçacıkları birleşmiştir.
TEST(CalismaSonu, BitmeyenIsSureDolunca) {
  asio::io_context io;
  auto tutucu = asio::make_work_guard(io);
  auto asili = asio::make_work_guard(io);
  auto isciler = calistir(io, 2);
  tutucu.reset();
  EXPECT_FALSE(kalan_isleri_bekle(io, isciler, std::chrono::milliseconds(100)));
  for (auto& t : isciler) EXPECT_FALSE(t.joinable());
  EXPECT_TRUE(io.stopped());
}

}  // namespace
}  // namespace kestrova
