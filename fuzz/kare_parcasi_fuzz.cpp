// Görüntüleyicinin datagram çözücüsü ve sıralama tamponları, hostun gönderdiği her baytla.
#include <cstddef>
#include <cstdint>
#include <span>

#include "cekirdek/oturum/sira_tamponu.hpp"

// Splits the input into datagrams, queues the parsed ones in one of two buffers and drains both
// after every datagram on a simulated clock.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boyut) {
  using namespace kestrova;
  using namespace std::chrono_literals;
  auto h264 = SiraTamponu::h264_tamponu();
  auto karo = SiraTamponu::karo_tamponu();
  auto simdi = SiraTamponu::An{} + 1h;
  std::span<const std::uint8_t> kalan(veri, boyut);
  // Girdi, her biri bir bayt uzunluk önekli datagramlara bölünür.
  while (!kalan.empty()) {
    // Clamped to the bytes left: prefix 5 with 3 bytes remaining gives n = 2.
    const std::size_t n = std::min<std::size_t>(kalan[0], kalan.size() - 1);
    auto d = kalan.subspan(1, n);
    kalan = kalan.subspan(1 + n);
    // A leading FF FF pair selects karo and is stripped before parsing.
    bool karo_mu = d.size() >= 2 && d[0] == 0xFF && d[1] == 0xFF;
    if (karo_mu) d = d.subspan(2);
    if (auto p = kare_parcasi_coz(d)) {
      (karo_mu ? karo : h264).siraya_ekle(p->first, Baytlar(p->second.begin(), p->second.end()), simdi);
    }
    // Advances even after a failed parse; four steps reach the 400ms passed below.
    simdi += 100ms;
    (void)h264.sira_tamponunu_bosalt(400ms, simdi);
    (void)karo.sirali_olanlari_al(400ms, simdi);
  }
  return 0;
}
