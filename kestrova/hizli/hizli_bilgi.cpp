/*
 * Fetches a quick support record over HTTP and turns its JSON into a HizliBilgi. hizli_bilgi_al
 * retries the record request, then asks for the logo only if the reply calls for it, and hands
 * both to hizli_bilgi_coz, which does no network work. A failed logo never costs the record: it
 * just arrives without a picture.
 */
#include "kestrova/hizli/hizli_bilgi.hpp"

#include <thread>

#include "kestrova/arayuz/bilesenler_modeli.hpp"
#include "kestrova/goruntuleyici/pano_izleyici.hpp"
#include "kestrova/hesap/api_istemcisi.hpp"

namespace kestrova {

namespace {

constexpr int DENEME_SAYISI = 3;

// Logonun gövdesi: en çok LOGO_BAYT_SINIRI bayt; ötesi okunmaz.
class LogoAlici final : public GovdeAlici {
 public:
  bool basla(long) override { return true; }
  bool parca(std::span<const std::uint8_t> veri) override {
    // baytlar never grows past the limit, so this cannot wrap around. With 524000 bytes held, a
    // 1000-byte chunk adds only 288, and the return value then asks for the transfer to stop.
    const std::size_t kalan = LOGO_BAYT_SINIRI - baytlar.size();
    baytlar.append(reinterpret_cast<const char*>(veri.data()), std::min(kalan, veri.size()));
    return baytlar.size() < LOGO_BAYT_SINIRI;
  }
  std::string baytlar;
};

std::optional<std::string> logo_al(const std::string& taban, std::string_view kod) {
  ApiIstemcisi istemci = api_istemcisi();
  Istek istek;
  istek.url = taban + "/kestrova/hizli/" + std::string(kod) + "/logo";
  LogoAlici alici;
  const ApiYaniti y = istemci.gonder(istek, alici);
  if (!y.basarili()) return std::nullopt;
  // Sınırda durdurulan gövde kesiktir; kesik bir resim çözülmez ve logo olmaz.
  if (y.govde_hatasi && !y.durduruldu) return std::nullopt;
  // The move is needed because a member is not moved implicitly on return; without it the bytes
  // would be copied.
  return std::move(alici.baytlar);
}

}  // namespace

bool logo_istendi(const json::Deger& yanit) {
  const json::Deger* l = yanit.bul("logo");
  // The type is checked before the value is read, so a JSON string "true" or a number 1 counts as
  // no logo.
  return l && l->tur() == json::Deger::Tur::Mantiksal && l->mantiksal();
}

std::optional<HizliBilgi> hizli_bilgi_coz(std::string_view kod, const json::Deger& yanit,
                                          const std::optional<std::string>& logo_png) {
  const json::Deger* ad = yanit.bul("ad");
  if (!ad || !ad->metin_mi()) return std::nullopt;
  HizliBilgi b;
  b.kod = std::string(kod);
  b.ad = ilk_karakterler(ad->metin(), 60);
  if (const json::Deger* m = yanit.bul("metin"); m && m->metin_mi()) b.metin = ilk_karakterler(m->metin(), 160);
  // A missing or non-boolean value leaves the default of true, the restrictive choice.
  if (const json::Deger* y = yanit.bul("yalnizFirma"); y && y->tur() == json::Deger::Tur::Mantiksal)
    b.yalniz_firma = y->mantiksal();
  if (logo_png) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(logo_png->data());
    // If decoding fails, b.logo stays empty and the record is still returned.
    if (auto r = png_coz(std::span(p, logo_png->size()), LOGO_PIKSEL_SINIRI))
      b.logo = RgbaResim{r->genislik, r->yukseklik, std::move(r->rgba)};
  }
  return b;
}

std::optional<HizliBilgi> hizli_bilgi_al(std::string_view kod, const HizliAlmaCevresi& cevre) {
  const std::string taban = api_adresi();
  std::optional<ApiYaniti> yanit;
  // Three attempts have at most two pauses between them, 4 s in all; the last failure returns
  // without waiting.
  for (int deneme = 1; deneme <= DENEME_SAYISI; ++deneme) {
    ApiIstemcisi istemci = api_istemcisi();
    Istek istek;
    istek.url = taban + "/kestrova/hizli/" + std::string(kod);
    ApiYaniti y = istemci.gonder(istek);
    if (y.tur == ApiYaniti::Tur::Basari) {
      yanit = std::move(y);
      break;
    }
    // Yanıt geldiyse (400 ve üstü) yeniden denenmez; yalnız taşıma hatası yeniden denenir.
    if (y.tur == ApiYaniti::Tur::HataDurumu || deneme == DENEME_SAYISI) return std::nullopt;
    if (cevre.uyu) {
      cevre.uyu(HIZLI_DENEME_ARALIGI);
    } else {
      std::this_thread::sleep_for(HIZLI_DENEME_ARALIGI);
    }
  }
  // A success status with a broken body ends here, since the loop has already stopped and does not
  // retry it.
  if (!yanit || yanit->govde_hatasi) return std::nullopt;
  auto deger = json_deger_oku(yanit->govde);
  if (!deger) return std::nullopt;
  std::optional<std::string> logo;
  if (logo_istendi(*deger)) logo = logo_al(taban, kod);
  return hizli_bilgi_coz(kod, *deger, logo);
}

}  // namespace kestrova
