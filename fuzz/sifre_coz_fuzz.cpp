// Sunucudan gelen mühürlü metinler: açma her girdide çökmeden ya "şifreli içerik bozuk" ya etiket
// hatası vermeli; girdinin kendisi bayt dizisi olarak mühür sayılınca uzunluğa göre doğru hata
// gelmeli; bu anahtarla mühürlenmiş girdi kayıt olarak okunursa yeniden mühürlenip aynı kayda açılmalı.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kestrova/defter/kasa.hpp"
#include "kestrova/kayitlar/koruma.hpp"

namespace {

const kestrova::KasaAnahtari& anahtar() {
  static const kestrova::KasaAnahtari k = [] {
    std::array<std::uint8_t, 32> b{};
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return kestrova::KasaAnahtari(b);
  }();
  return k;
}

template <class T>
void kayit_sina(std::string_view duz) {
  using namespace kestrova;
  auto k = json_sifre_coz<T>(anahtar(), sifrele(anahtar(), duz));
  if (!k) return;
  auto yeniden = json_sifre_coz<T>(anahtar(), json_sifrele(anahtar(), *k));
  if (!yeniden || !(*yeniden == *k)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  using namespace kestrova;
  const std::string_view metin(reinterpret_cast<const char*>(veri), boy);
  auto acilan = sifre_coz(anahtar(), metin);
  if (acilan) {
    const auto kap = base64_oku(metin);
    if (!kap || acilan->size() + MUHUR_EN_AZ != kap->size()) std::abort();
  } else if (acilan.hata().mesaj != MUHUR_BOZUK && acilan.hata().mesaj != MUHUR_ACILAMADI) {
    std::abort();
  }
  // Girdi baytları nonce ‖ şifreli metin ‖ etiket olarak.
  auto ham = sifre_coz(anahtar(), base64_yaz(std::span<const std::uint8_t>(veri, boy)));
  if (ham || ham.hata().mesaj != (boy < MUHUR_EN_AZ ? MUHUR_BOZUK : MUHUR_ACILAMADI)) std::abort();
  kayit_sina<KayitIcerik>(metin);
  kayit_sina<GrupIcerik>(metin);
  kayit_sina<Meta>(metin);
  return 0;
}
