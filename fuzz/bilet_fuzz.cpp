// Görüntüleyicinin gösterdiği bilet, JSON katmanının ötesinde: imza metni, imza, zamanlar, tür
// kuralları (şirket, hızlı, kişisel), bakan anahtarı ve pencereler. İlk bayt kipi seçer; kalanı
// belgedir. Kip imzalı ise belge bu hedefin bildiği anahtarla imzalanır (girdiler imzanın ötesine
// geçsin), değilse belgenin ilk satır sonundan sonrası imza metnidir. Doğrulayıcı çökmemeli ve
// bilinen anahtarla imzalanmamış hiçbir belgeyi kabul etmemelidir; kabul ettiği biletin sahibi
// istenen türe ve bakan anahtarına uymalıdır.
#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cekirdek/tel/kimlik.hpp"
#include "fuzz/ortak_fuzz.hpp"
#include "kestrova/hesap/bilet.hpp"
#include "kestrova/hesap/sunucu_guveni.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"
#include "kestrova/kayitlar/koruma.hpp"

namespace {

using namespace kestrova;

// Sabit tohumlardan anahtarlar: tohum dosyaları bakan ve bu bilgisayarın onaltılık anahtarlarını
// içerebilsin. Bakanın tohumu 0x01'ler, bu bilgisayarınki 0x02'ler, imzalayanınki 0x03'ler.
struct SinamaAnahtarlari {
  std::array<std::uint8_t, 32> imza_acik{};
  std::array<std::uint8_t, 64> imza_gizli{};
  Bayt32 bakan{};
  Bayt32 bu{};
};

SinamaAnahtarlari anahtarlar_kur() {
  if (sodium_init() < 0) std::abort();
  SinamaAnahtarlari a;
  std::array<std::uint8_t, 32> tohum{};
  std::array<std::uint8_t, 64> gizli{};
  tohum.fill(1);
  crypto_sign_seed_keypair(a.bakan.data(), gizli.data(), tohum.data());
  tohum.fill(2);
  crypto_sign_seed_keypair(a.bu.data(), gizli.data(), tohum.data());
  tohum.fill(3);
  crypto_sign_seed_keypair(a.imza_acik.data(), a.imza_gizli.data(), tohum.data());
  return a;
}

const SinamaAnahtarlari& anahtarlar() {
  static const SinamaAnahtarlari a = anahtarlar_kur();
  return a;
}

std::string imzala(std::string_view belge) {
  std::array<std::uint8_t, 64> imza{};
  crypto_sign_detached(imza.data(), nullptr, reinterpret_cast<const unsigned char*>(belge.data()), belge.size(),
                       anahtarlar().imza_gizli.data());
  return base64_yaz(imza);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Kişisel biletin doğrulama anahtarı güven dosyasından: ortak klasör geçici klasörde, dosya bu
  // hedefin imza anahtarını adlandırır.
  const auto kok = fuzz::gecici_klasorlere_al();
  std::filesystem::create_directories(kok / "ortak");
  ::setenv("KESTROVA_ORTAK", (kok / "ortak").c_str(), 1);
  const std::string guven = R"({"biletAnahtari":")" + onaltilik_yaz(anahtarlar().imza_acik) + "\"}";
  fuzz::dosyaya_yaz(kok / "ortak" / std::string(SUNUCU_GUVENI_DOSYASI),
                    reinterpret_cast<const std::uint8_t*>(guven.data()), guven.size());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  if (boy == 0) return 0;
  const SinamaAnahtarlari& a = anahtarlar();
  const std::uint8_t kip = veri[0];
  std::string_view belge(reinterpret_cast<const char*>(veri + 1), boy - 1);
  std::string imza;
  const bool imzali = (kip & 1) != 0;
  if (imzali) {
    imza = imzala(belge);
  } else {
    const auto nl = belge.find('\n');
    if (nl != std::string_view::npos) {
      imza = std::string(belge.substr(nl + 1));
      belge = belge.substr(0, nl);
    }
  }
  const std::string bu_hex = onaltilik_yaz(a.bu);
  BiletTuru tur = BiletFirma{"f1"};
  switch ((kip >> 1) % 3) {
    case 0: tur = BiletFirma{"f1"}; break;
    case 1: tur = BiletHizli{"123456789"}; break;
    case 2: tur = BiletKisisel{"f1", bu_hex}; break;
  }
  constexpr std::int64_t simdi = 1740816900;  // 2025-03-01T08:15:00Z
  constexpr std::uint32_t numara = 123456789;
  auto r = bilet_dogrula(belge, imza, a.imza_acik, a.bakan, tur, numara, simdi);
  if (r && !imzali) {
    // İmza metni girdiden geldiyse yalnız bilinen anahtarın bu belgeye imzası kabul edilebilir.
    if (imza != imzala(belge)) std::abort();
  }
  if (r) {
    auto b = bilet_json_oku(belge);
    if (!b) std::abort();  // kabul edilen belge bilet olarak okunur
    if (b->hedef != numara) std::abort();
    if (b->bakan != onaltilik_yaz(a.bakan)) std::abort();
  }
  // Başka bir bakan anahtarıyla aynı bilet kabul edilmemeli.
  if (r) {
    Bayt32 baska = a.bakan;
    baska[0] ^= 1;
    if (bilet_dogrula(belge, imza, a.imza_acik, baska, tur, numara, simdi)) std::abort();
  }
  // Hostun kişisel bilet yolu: güven dosyasından anahtar, sistem saati.
  if (kip & 0x80) (void)kisisel_bileti_dogrula(belge, imza, a.bakan, "f1", a.bu, numara);
  return 0;
}
