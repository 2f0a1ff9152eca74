// Hesap sunucusunun yanıt katmanı: yanıt gövdesinin JSON olarak okunması (`yanit_json_oku`) ve
// başarısız bir çağrının kullanıcı metni (`sunucu_hata_metni`). İlk bayt yanıtın türünü, gövdenin
// okunamayıp okunamadığını ve durum kodunu seçer; kalanı gövdedir. Her girdide çökme ya da sınırsız
// bellek olmamalı; okunan değer yazılıp yeniden okununca aynı olmalı; hata metinleri belgelenen
// biçimlerden biri olmalı.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "kestrova/hesap/api_istemcisi.hpp"
#include "kestrova/kayitlar/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  using namespace kestrova;
  if (boy == 0) return 0;
  const std::uint8_t kip = veri[0];
  ApiYaniti y;
  y.tur = static_cast<ApiYaniti::Tur>((kip & 3) % 3);
  y.durum = y.tur == ApiYaniti::Tur::Basari ? 200 : y.tur == ApiYaniti::Tur::HataDurumu ? 400 + (kip >> 3) : 0;
  y.govde.assign(reinterpret_cast<const char*>(veri + 1), boy - 1);
  if (kip & 4) y.govde_hatasi = "Gövde okunamadı: bağlantı kesildi";

  auto d = yanit_json_oku(y);
  if (y.govde_hatasi) {
    if (d || d.hata().mesaj != *y.govde_hatasi) std::abort();
  } else if (!d) {
    if (!d.hata().mesaj.starts_with(JSON_OKUNAMADI)) std::abort();
  } else {
    auto e = json_deger_oku(json_degeri_yaz(*d));
    if (!e || !(*e == *d)) std::abort();
    (void)json_metin_uyesi(*d, "belge");
    (void)json_metin_uyesi(*d, "message");
  }

  const std::string metin = sunucu_hata_metni(y);
  if (y.tur == ApiYaniti::Tur::Ulasilamadi) {
    if (metin != SUNUCUYA_ULASILAMADI) std::abort();
  } else if (metin != fmt::format("sunucu {} döndü", y.durum)) {
    // Yalnız hata durumunda ve okunan gövdenin `message` metninden gelebilir.
    if (y.tur != ApiYaniti::Tur::HataDurumu || y.govde_hatasi) std::abort();
  }
  return 0;
}
