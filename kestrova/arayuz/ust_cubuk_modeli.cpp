/*
 * Computes what the top bar shows without drawing anything. ust_cubuk_girdisi gathers one frame's
 * values from the application, and the other functions work on plain values: tab rectangles, the
 * page behind a tab, the badge, initials and tooltip. An empty optional means there is nothing to
 * show or do.
 */
#include "kestrova/arayuz/ust_cubuk_modeli.hpp"

#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova::ana {

// Label widths 40 and 60 around centre (200, 29) give w = 70 + 90 + 6 = 166. The strip spans x 117
// to 283, and the tabs 120 to 190 and 190 to 280. Without labels only a strip 6 wide remains.
SekmeYerlesimi sekme_yerlesimi(std::span<const float> etiket_genislikleri, Nokta merkez) {
  float toplam = 0;
  for (float g : etiket_genislikleri) toplam += g + 30;
  const float w = toplam + 6, h = 36;
  SekmeYerlesimi y;
  y.serit = Dikdortgen{{merkez.x - w / 2, merkez.y - h / 2}, {merkez.x + w / 2, merkez.y + h / 2}};
  float x = y.serit.ust.x + 3;
  const float ust = y.serit.ust.y + 3;
  for (float g : etiket_genislikleri) {
    y.sekmeler.push_back(Dikdortgen{{x, ust}, {x + g + 30, ust + 30}});
    x += g + 30;
  }
  return y;
}

std::optional<Sayfa> sekme_sayfasi(std::uint8_t sekme, const Sayfa& sayfa, const Sayfa& son_defter_sayfasi) {
  if (sekme == sayfa.sekme()) return std::nullopt;
  // The case numbers follow the order of SEKMELER, so both have to change together.
  switch (sekme) {
    case 0: return Sayfa::baglan();
    case 1: return son_defter_sayfasi;
    case 2: return Sayfa{Sayfa::Tur::Gecmis, {}};
    case 3: return Sayfa{Sayfa::Tur::Ayarlar, {}};
    default: return std::nullopt;
  }
}

// The order of the checks is the priority: a missing host comes first, then an incoming session,
// then reachability. An internet state not yet reported counts as ready.
std::optional<DurumRozeti> durum_rozeti(const RozetGirdisi& g, const Palet& p) {
  if (!g.host_var) {
    if (!g.host_hatasi) return std::nullopt;
    return DurumRozeti{"Bağlantı alınamıyor", std::nullopt, *g.host_hatasi};
  }
  if (g.gelen_oturum) return DurumRozeti{"Oturum açık", p.tehlike, "Bu bilgisayara şu an bağlı biri var"};
  if (!g.internet || g.internet->ulasilabilir) {
    return DurumRozeti{"Hazır", p.basari,
                       g.yerel_ag ? "Aktarım sunucusuna bağlı; internetten ve yerel ağdan bulunur"
                                  : "Aktarım sunucusuna bağlı; internetten bulunur"};
  }
  return DurumRozeti{"Yalnız yerel ağ", p.vurgu, g.internet->metin};
}

std::string bas_harfler(std::string_view ad) {
  std::string harfler;
  int sozcuk = 0;
  const std::u32string karakterler = utf8_coz(ad);
  bool sozcukte = false;
  for (char32_t c : karakterler) {
    if (unicode_bosluk_mu(c)) {
      sozcukte = false;
      continue;
    }
    // Only the first character after whitespace is taken, so repeated or leading spaces add
    // nothing: "  ayşe nur kaya" gives "AN".
    if (sozcukte) continue;
    sozcukte = true;
    harfler += buyuk_harfe(utf8_yaz(std::u32string(1, c)));
    if (++sozcuk == 2) break;
  }
  return harfler;
}

std::string hesap_ipucu(const HesapOzeti& h) {
  if (!h.kullanici) return {};
  return h.kullanici->ad + " · " + h.firma;
}

std::optional<HesapOzeti> hesap_ozeti(const Uygulama& u) {
  if (!u.cihaz_kaydi) return std::nullopt;
  std::optional<Kullanici> kullanici;
  if (const auto& k = u.cihaz_kaydi->kullanici) kullanici = Kullanici{k->ad, k->eposta};
  return HesapOzeti{std::move(kullanici), u.cihaz_kaydi->firmaId};
}

UstCubukGirdisi ust_cubuk_girdisi(const Uygulama& u) {
  UstCubukGirdisi g;
  g.sayfa = u.sayfa;
  g.son_defter_sayfasi = u.son_defter_sayfasi;
  // Without a host the badge keeps its defaults, and durum_rozeti then looks only at host_hatasi.
  if (u.host_durumu) {
    g.rozet.host_var = true;
    g.rozet.internet = u.host_durumu->internet->oku();  // kilit altında kopyalanır
    g.rozet.yerel_ag = u.host_durumu->yerel_ag->load();
  }
  g.rozet.gelen_oturum = u.gelen_oturum.has_value();
  g.rozet.host_hatasi = u.host_hatasi;
  g.hesap = hesap_ozeti(u);
  return g;
}

}  // namespace kestrova::ana
