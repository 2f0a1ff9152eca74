/*
 * Builds the function objects through which a connection is reached, ticketed and opened. Reaching
 * a target is the one with real flow: it attaches the known-key lookup, awaits hedefe_ulas and
 * repackages the result for the driver.
 */
#include "baglan_yolu.hpp"

#include "bilinen_bilgisayarlar.hpp"
#include "cekirdek/hedef.hpp"

namespace kestrova {

HedefeUlasIslevi varsayilan_hedefe_ulas() {
  // The parameters are taken by value because the coroutine frame keeps its own copies, which stay
  // valid across the co_await.
  return [](std::optional<std::string> sunucu, std::string hedef) -> Gorev<Sonuc<SurucuUlasimi>> {
    HedefAyari ayar;
    ayar.bilinen_anahtar = [](std::string_view h) -> std::optional<AcikAnahtar> { return bilinen_anahtar_bul(h); };
    auto gorev = hedefe_ulas(std::move(sunucu), std::move(hedef), std::move(ayar));
    auto u = co_await std::move(gorev);
    if (!u) co_return basarisiz(u.hata());
    SurucuUlasimi s;
    s.numara = u->numara;
    s.yol = u->yol;
    // Must come after numara and yol are read, because it moves the whole Ulasim out of u.
    s.ayrinti = std::make_shared<Ulasim>(std::move(*u));
    co_return s;
  };
}

BiletAlici varsayilan_bilet_al() {
  return [](const SabitAnahtar&, std::uint32_t) -> std::optional<Bilet> { return std::nullopt; };
}

OturumIslevi goruntuleyici_oturum_islevi(GoruntuleyiciBaglami) {
  return [](OturumIstegi) -> Gorev<Bos> { co_return basarisiz(Hata("görüntüleyici oturumu bu sürümde henüz yok")); };
}

std::function<void()> dosya_istegi_islevi(const GoruntuleyiciBaglami&) {
  return [] {};
}

SinaOturumIslevi sina_oturum_islevi() {
  return [](SinaOturumIstegi) -> Gorev<Bos> { co_return basarisiz(Hata("görüntüleyici oturumu bu sürümde henüz yok")); };
}

}  // namespace kestrova
