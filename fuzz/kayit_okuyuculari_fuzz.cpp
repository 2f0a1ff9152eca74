// Diskteki ve ağdan gelen türlü kayıtların okuyucuları: devir ve devam dosyaları, uzak bağ
// kayıtları, yönetim ilkesi (mdm.json), sürüm kaydı, kişisel kimlik, adres defterinin grup, etiket
// ve meta kayıtları. İlk bayt okuyucuyu seçer, kalanı metindir. Okunan her kayıt yazılıp yeniden
// okununca aynı kayıt çıkmalı ve ikinci yazım birincisiyle aynı olmalıdır.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kestrova/kayitlar/kayit_bicimleri.hpp"

namespace {

using namespace kestrova;

template <class Oku, class Yaz>
void gidip_gel(std::string_view metin, Oku oku, Yaz yaz) {
  auto r = oku(metin);
  if (!r) return;
  const std::string bir = yaz(*r);
  auto r2 = oku(bir);
  if (!r2 || !(*r2 == *r)) std::abort();
  if (yaz(*r2) != bir) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  if (boy == 0) return 0;
  const std::string_view g(reinterpret_cast<const char*>(veri + 1), boy - 1);
  switch (veri[0] % 10) {
    case 0: gidip_gel(g, devir_json_oku, devir_yaz); break;
    case 1: gidip_gel(g, devam_json_oku, devam_yaz); break;
    case 2: gidip_gel(g, uzak_bag_json_oku, uzak_bag_yaz); break;
    case 3: (void)mdm_json_oku(g); break;
    case 4: (void)surum_json_oku(g); break;
    case 5: gidip_gel(g, kisisel_kimlik_json_oku, kisisel_kimlik_yaz); break;
    case 6: gidip_gel(g, grup_icerigi_json_oku, grup_icerigi_yaz); break;
    case 7: gidip_gel(g, etiket_json_oku, etiket_yaz); break;
    case 8: gidip_gel(g, meta_json_oku, meta_yaz); break;
    case 9: gidip_gel(g, kayit_icerigi_json_oku, kayit_icerigi_yaz); break;
  }
  return 0;
}
