#include "baglan_yolu.hpp"

#include <fmt/core.h>

#include "bilinen_bilgisayarlar.hpp"

namespace kestrova {

namespace {
constexpr std::uint16_t VARSAYILAN_KAPI = 7070;
}  // namespace

std::optional<asio::ip::udp::endpoint> ip_hedefi_coz(std::string_view hedef) {
  if (!ip_hedefi_mi(hedef)) return std::nullopt;
  asio::error_code ec;
  const auto tam = asio::ip::make_address(std::string(hedef), ec);
  if (!ec) return asio::ip::udp::endpoint(tam, VARSAYILAN_KAPI);
  const auto iki_nokta = hedef.rfind(':');
  std::string_view adres = hedef.substr(0, iki_nokta);
  if (adres.starts_with('[')) adres = adres.substr(1, adres.size() - 2);
  const auto a = asio::ip::make_address(std::string(adres), ec);
  if (ec) return std::nullopt;
  unsigned kapi = 0;
  for (char c : hedef.substr(iki_nokta + 1)) kapi = kapi * 10 + static_cast<unsigned>(c - '0');
  return asio::ip::udp::endpoint(a, static_cast<std::uint16_t>(kapi));
}

HedefeUlasIslevi varsayilan_hedefe_ulas() {
  return [](std::optional<std::string>, std::string hedef) -> Gorev<Sonuc<SurucuUlasimi>> {
    auto adres = ip_hedefi_coz(hedef);
    if (!adres) co_return basarisiz(Hata(fmt::format("{} için yol bulunamadı: bu sürüm yalnız IP adresine bağlanır", hedef)));
    auto ayrinti = std::make_shared<IpUlasimi>();
    ayrinti->adres = *adres;
    ayrinti->beklenen = bilinen_anahtar_bul(hedef);
    SurucuUlasimi u;
    u.yol = "IP ile doğrudan";
    u.ayrinti = ayrinti;
    co_return u;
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
