// Diskte bulunan (başkasının değiştirmiş olabileceği) dosyaların okuyucuları, dosya katmanıyla
// birlikte: sahibine ait dosya okuyucusu, cihaz kaydı, sunucu güven dosyası (ve ondan bilet
// doğrulama anahtarı), kimlik dosyası, yönetim ilkesi (mdm.json). İlk bayt okuyucuyu seçer, kalanı
// dosyanın içeriğidir. Okuyucular çökmemeli; sahipli okuyucu içeriği değiştirmeden (sınırı
// aşanı hiç) vermeli; okunan cihaz kaydı yazılıp okununca aynı olmalı; kimlik dosyası okunduysa
// (ya da yerine yenisi yazıldıysa) ikinci okuyuş aynı kimliği vermeli ve açık anahtar tohumdan
// gelmeli.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/ortak_fuzz.hpp"
#include "kestrova/hesap/bilet.hpp"
#include "kestrova/hesap/cihaz_kaydi.hpp"
#include "kestrova/hesap/sunucu_guveni.hpp"
#include "kestrova/hizmet/devir.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

namespace {

using namespace kestrova;

std::filesystem::path klasor;  // her girdide boşaltılan dosya klasörü
std::filesystem::path ortak;

void bosalt(const std::filesystem::path& k) {
  std::error_code hk;
  for (const auto& g : std::filesystem::directory_iterator(k, hk)) std::filesystem::remove_all(g.path(), hk);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const auto kok = fuzz::gecici_klasorlere_al();
  klasor = kok / "dosyalar";
  ortak = kok / "ortak";
  std::filesystem::create_directories(klasor);
  std::filesystem::create_directories(ortak);
  ::setenv("KESTROVA_ORTAK", ortak.c_str(), 1);
  // Yönetici dosyası kuralı bu klasörlerde tutmalı: yoksa hedef ilke ve güven okuyucularına hiç
  // ulaşmaz.
  const std::string mdm = R"({"firmaId":"f1"})";
  fuzz::dosyaya_yaz(ortak / "mdm.json", reinterpret_cast<const std::uint8_t*>(mdm.data()), mdm.size());
  if (!mdm_metni_oku()) std::abort();
  bosalt(ortak);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  if (boy == 0) return 0;
  const std::uint8_t* icerik = veri + 1;
  const std::size_t n = boy - 1;
  bosalt(klasor);
  bosalt(ortak);
  switch (veri[0] % 5) {
    case 0: {
      const auto yol = klasor / "sahipli.json";
      fuzz::dosyaya_yaz(yol, icerik, n);
      const std::size_t sinir = 64;
      auto r = platform::sahipli_dosya_oku(yol, sinir);
      if (r && (r->size() > sinir || *r != Baytlar(icerik, icerik + n))) std::abort();
      break;
    }
    case 1: {
      const auto yol = klasor / std::string(CIHAZ_KAYDI_DOSYASI);
      fuzz::dosyaya_yaz(yol, icerik, n);
      auto k = cihaz_kaydini_oku(yol);
      if (!k) break;
      if (!cihaz_kaydini_yaz(*k, yol)) break;  // jetonu korunamazsa yazılmaz
      auto k2 = cihaz_kaydini_oku(yol);
      if (!k2 || !(*k2 == *k)) std::abort();
      break;
    }
    case 2: {
      fuzz::dosyaya_yaz(ortak / std::string(SUNUCU_GUVENI_DOSYASI), icerik, n);
      const SunucuGuveni g = sunucu_guvenini_oku();
      if (g.kokler_okunamadi && g.kok_sertifikalari) std::abort();
      auto a = bilet_dogrulama_anahtari();
      if (a && ed25519_anahtari_coz(g.bilet_anahtari) != a) std::abort();
      break;
    }
    case 3: {
      const auto yol = klasor / "kimlik.bin";
      fuzz::dosyaya_yaz(yol, icerik, n);
      auto k = kimlik_yukle(yol);
      if (!k) break;
      if (CihazKimligi::tohumdan(k->tohum).acik != k->acik) std::abort();
      auto k2 = kimlik_yukle(yol);
      if (!k2 || k2->tohum != k->tohum) std::abort();
      break;
    }
    case 4: {
      fuzz::dosyaya_yaz(ortak / "mdm.json", icerik, n);
      auto m = mdm_metni_oku();
      if (!m) break;  // metin değil ya da çok büyük
      if (*m != std::string(reinterpret_cast<const char*>(icerik), n)) std::abort();
      (void)mdm_json_oku(*m);
      (void)mdm_ayarini_oku(ortak);
      break;
    }
  }
  return 0;
}
