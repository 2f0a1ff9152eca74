// UDP buluşma paketlerinin okuyucuları, sunucudan ya da karşı taraftan gelebilecek her baytla.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "cekirdek/baglanti/sinyal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boyut) {
  using namespace kestrova;
  const std::span<const std::uint8_t> girdi(veri, boyut);
  // Belirteç girdinin 4. baytından okunur ki çözücüler eşleşen belirteçle de denensin.
  std::uint64_t belirtec = 0;
  for (std::size_t i = 4; i < 12 && i < boyut; ++i) belirtec = (belirtec << 8) | veri[i];

  if (auto a = karsi_adres_coz(girdi, belirtec)) {
    const auto p = karsi_adres_paketi_yap(belirtec, *a);
    if (p.size() != boyut || !std::equal(p.begin(), p.end(), veri)) std::abort();
    if (udp_adresi_coz(a->metin()) != a) std::abort();
  }
  if (auto t = delik_paketi_denetle(girdi, belirtec)) {
    const auto p = delik_paketi_yap(belirtec, *t);
    if (boyut != p.size() || !std::equal(p.begin(), p.end(), veri)) std::abort();
  }
  if (bulusma_onayi_mi(girdi, belirtec) && boyut != ONAY_BOYU) std::abort();
  if (auto k = aktarici_paketi_coz(girdi)) {
    const auto p = aktarici_paketi_yap(k->belirtec, k->host);
    if (!std::equal(p.begin(), p.end(), veri)) std::abort();
  }
  // Adres metni çözücüsü: çözülen adresin metni aynı adrese döner.
  const std::string_view metin(reinterpret_cast<const char*>(veri), boyut);
  if (auto a = udp_adresi_coz(metin)) {
    if (udp_adresi_coz(a->metin()) != a) std::abort();
  }
  return 0;
}
