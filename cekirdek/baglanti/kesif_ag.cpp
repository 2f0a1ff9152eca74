#include "cekirdek/baglanti/kesif_ag.hpp"

#include <fmt/format.h>

#include <array>

#include "cekirdek/baglanti/sinyal_ag.hpp"
#include "cekirdek/tel/soket.hpp"
#include "cekirdek/tel/ikili.hpp"

namespace kestrova {

namespace {

// Tampon bir bayt büyük tutulur: 128 bayttan uzun bir datagram kesik sayılır ve yanıtsız kalır.
constexpr std::size_t ALMA_TAMPONU = KESIF_TAMPONU + 1;

Sonuc<asio::ip::address> ip_coz(const std::string& metin) {
  std::error_code ec;
  auto a = asio::ip::make_address(metin, ec);
  if (ec) return basarisiz(Hata(fmt::format("geçersiz IP adresi: {}", metin)));
  return a;
}

}  // namespace

Gorev<Bos> yerel_kesif_yanitla(std::shared_ptr<const NumaraHucresi> numara, std::uint16_t port, std::string ad,
                               std::shared_ptr<TakmaAdHucresi> takma_ad, bool tarama, KesifAgAyari ayar,
                               std::function<void(std::uint16_t)> hazir) {
  if (!takma_ad) takma_ad = std::make_shared<TakmaAdHucresi>();
  if (!numara) co_return basarisiz(Hata("yerel keşif: numara yok"));
  auto ip = ip_coz(ayar.dinleme_adresi);
  if (!ip) co_return basarisiz(std::move(ip).hata());
  auto ex = co_await asio::this_coro::executor;
  asio::ip::udp::socket soket(ex);
  std::error_code ec;
  const SoketAdresi yerel(*ip, ayar.port);
  ec = udp_soketi_ac(soket, yerel.protocol());
  if (!ec) soket.bind(yerel, ec);
  if (ec) co_return basarisiz(Hata(fmt::format("UDP {} dinlenemedi: {}", adres_metni(yerel), ec.message())));
  if (hazir) hazir(soket.local_endpoint(ec).port());

  const KesifYaniticisi yanitici(*numara, port, ad, *takma_ad, tarama);
  std::array<std::uint8_t, ALMA_TAMPONU> tampon{};
  SoketAdresi kaynak;
  for (;;) {
    auto [aec, n] = co_await soket.async_receive_from(asio::buffer(tampon), kaynak,
                                                      asio::experimental::as_tuple(asio::use_awaitable));
    if (aec) co_return basarisiz(Hata(fmt::format("yerel keşif soketi okunamadı: {}", aec.message())));
    const bool kesik = n > KESIF_TAMPONU;
    const auto yanit = yanitici.yanit(std::span<const std::uint8_t>(tampon.data(), std::min(n, KESIF_TAMPONU)), kesik);
    if (!yanit) continue;
    // Gönderim sonucu önemsenmez: yanıt alamayan sorgulayan yeniden sorar.
    auto [gec, gn] = co_await soket.async_send_to(asio::buffer(yanit->data(), yanit->size()), kaynak,
                                                  asio::experimental::as_tuple(asio::use_awaitable));
    (void)gec;
    (void)gn;
  }
}

Gorev<Sonuc<std::optional<YerelBulgu>>> yerelde_ara(std::string sorgu, std::optional<std::uint32_t> istenen,
                                                    KesifAgAyari ayar) {
  auto hedef_ip = ip_coz(ayar.yayin_adresi);
  if (!hedef_ip) co_return basarisiz(std::move(hedef_ip).hata());
  const SoketAdresi hedef(*hedef_ip, ayar.port);
  auto ex = co_await asio::this_coro::executor;
  asio::ip::udp::socket soket(ex);
  std::error_code ec;
  ec = udp_soketi_ac(soket, asio::ip::udp::v4());
  if (!ec) soket.bind(SoketAdresi(asio::ip::address_v4::any(), 0), ec);
  if (ec) co_return basarisiz(Hata(fmt::format("yerel ağ sorgusu için UDP soketi açılamadı: {}", ec.message())));
  soket.set_option(asio::socket_base::broadcast(true), ec);
  if (ec) co_return basarisiz(Hata(fmt::format("UDP yayını açılamadı: {}", ec.message())));

  using Saat = std::chrono::steady_clock;
  const auto son = Saat::now() + ayar.toplam_bekleme;
  std::array<std::uint8_t, ALMA_TAMPONU> tampon{};
  SoketAdresi kaynak;
  bool giden_var = false;
  for (;;) {
    if (Saat::now() >= son) co_return std::optional<YerelBulgu>{};
    auto [gec, gn] = co_await soket.async_send_to(asio::buffer(sorgu), hedef,
                                                  asio::experimental::as_tuple(asio::use_awaitable));
    (void)gn;
    // Gönderilemeyen sorgu (yayın ya da öntanımlı yolu olmayan makine: "Network is unreachable")
    // yerel ağda bulunamamak demektir; yol sunucuyla sürer. Daha önce giden bir sorgu varsa bu
    // yalnız kaybolan bir yinelemedir: yanıtlar süre dolana dek beklenir.
    if (gec && !giden_var) co_return std::optional<YerelBulgu>{};
    if (!gec) giden_var = true;
    const auto tur_sonu = std::min(son, Saat::now() + ayar.yineleme);
    for (;;) {
      const auto alma = co_await udp_sureli_al(soket, tampon, kaynak, tur_sonu);
      if (alma.tur != UdpAlma::Tur::Geldi) break;  // süre ya da alma hatası: sorgu yeniden gider
      if (alma.boy > KESIF_TAMPONU) continue;
      const std::span<const std::uint8_t> veri(tampon.data(), alma.boy);
      if (!utf8_gecerli(veri.data(), veri.size())) continue;
      auto duyuru = duyuru_coz(veri);
      if (!duyuru) continue;
      if (istenen && duyuru->numara != *istenen) continue;
      co_return std::optional<YerelBulgu>(YerelBulgu{std::move(*duyuru), kaynak});
    }
  }
}

}  // namespace kestrova
