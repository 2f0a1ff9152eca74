// Sunucunun verdiği sarılmış kasa anahtarı kaydı (kasanın ve özel şubenin), JSON ağacından anahtarın
// açılışına kadar: tuz metni, Argon2id maliyetleri, mühürlü anahtar. İlk bayt kipi seçer, kalanı
// kaydın JSON metnidir. Kip mühürlü ise kaydın `wrappedKey` metninin baytları bu hedefin şifreden
// türettiği anahtarla mühürlenip yerine konur (girdiler mührün ötesine geçsin): 32 baytlık içerik
// anahtarın kendisi olarak açılmalı, başka boy "kasa bozuk" vermelidir. Yanlış şifre hiçbir zaman
// anahtar açmamalıdır. Pahalı maliyetli kayıtlar (türetme saniyeler sürerdi) türetmeye gitmez.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kestrova/defter/kasa.hpp"
#include "kestrova/kayitlar/json.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"
#include "kestrova/kayitlar/koruma.hpp"

namespace {

using namespace kestrova;

constexpr std::string_view SIFRE = "dogru-sifre-1234";

// Bir türetme 64 KiB ve 2 geçişi aşarsa atlanır (yalnız öncesindeki denetimler sınanır).
bool ucuz(const Kdf& k) { return k.m <= 64 && k.t <= 2 && k.p <= 4; }

void sina(SarilmisAnahtar s, bool muhurle) {
  if (!ucuz(s.kdf)) {
    // Maliyet denetimleri türetmeden önce: sınırı aşan kayıt bellek ayırmadan reddedilmeli.
    if (s.kdf.m > TURETME_BELLEK_SINIRI_KIB || s.kdf.t > TURETME_GECIS_SINIRI) {
      if (kasa_anahtarini_coz(SIFRE, s)) std::abort();
    }
    return;
  }
  std::string icerik = s.wrappedKey;
  if (muhurle) {
    auto tuz = base64_oku(s.salt);
    if (!tuz) return;
    auto turetilen = anahtar_turet(SIFRE, *tuz, s.kdf);
    if (!turetilen) {
      if (kasa_anahtarini_coz(SIFRE, s)) std::abort();
      return;
    }
    s.wrappedKey = sifrele(*turetilen, std::string_view(icerik));
  }
  auto r = kasa_anahtarini_coz(SIFRE, s);
  if (muhurle) {
    if (icerik.size() == KASA_ANAHTARI_BOYU) {
      if (!r) std::abort();
      const auto b = r->baytlar();
      if (std::string(b.begin(), b.end()) != icerik) std::abort();
    } else if (r || r.hata().mesaj != KASA_BOZUK) {
      std::abort();
    }
  }
  if (r && kasa_anahtarini_coz("yanlis-sifre-1234", s)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  if (boy == 0) return 0;
  const bool muhurle = (veri[0] & 1) != 0;
  const bool sube = (veri[0] & 2) != 0;
  auto d = json_deger_oku(std::string_view(reinterpret_cast<const char*>(veri + 1), boy - 1));
  if (!d) return 0;
  if (sube) {
    auto o = degerden_ozel_oku(std::move(*d));
    if (!o) return 0;
    sina(SarilmisAnahtar{o->salt, o->kdf, o->wrappedKey}, muhurle);
  } else {
    auto k = degerden_hamkasa_oku(std::move(*d));
    if (!k) return 0;
    sina(SarilmisAnahtar{k->salt, k->kdf, k->wrappedKey}, muhurle);
  }
  return 0;
}
