/*
 * Joins the plain UDP address type to Asio endpoints and runs the client side of a signalling
 * connection. Server text becomes an endpoint, directly or through a lookup on the blocking pool.
 * The endpoint then carries a connection with one stream, on which replies are awaited under a
 * time limit. The resulting object owns endpoint, connection and stream, and closes the connection
 * before the endpoint.
 */
#include "cekirdek/baglanti/sinyal_ag.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace kestrova {

// The pool is never deleted: its destructor would join the threads and make process exit wait for
// a lookup still blocked in one. A fifth job queues until one of the four threads is free.
asio::thread_pool& engelleyici_havuz() {
  // Ad çözümü ve hesap sunucusu istekleri gibi birkaç kısa engelleyici iş; süreç sonuna dek.
  static auto* havuz = new asio::thread_pool(4);
  return *havuz;
}

SoketAdresi soket_adresi(const UdpAdresi& a) {
  if (a.ipv4_mu()) {
    asio::ip::address_v4::bytes_type b{};
    std::copy_n(a.ip.begin(), 4, b.begin());
    return SoketAdresi(asio::ip::address_v4(b), a.port);
  }
  asio::ip::address_v6::bytes_type b{};
  std::copy_n(a.ip.begin(), 16, b.begin());
  SoketAdresi s(asio::ip::address_v6(b, a.kapsam), a.port);
  // Akış bilgisini Asio'nun adres yapısı taşımaz; ham sockaddr'a yazılır.
  auto* ham = reinterpret_cast<std::uint8_t*>(s.data());
  // Shifts make the byte order independent of the host: 0x00012345 is stored as 00 01 23 45.
  const std::uint32_t akis = a.akis;
  // sockaddr_in6: aile (2), port (2), akış bilgisi (4, ağ sırası).
  ham[4] = static_cast<std::uint8_t>(akis >> 24);
  ham[5] = static_cast<std::uint8_t>(akis >> 16);
  ham[6] = static_cast<std::uint8_t>(akis >> 8);
  ham[7] = static_cast<std::uint8_t>(akis);
  return s;
}

namespace {
// Reverses the write in `soket_adresi`. IPv4 must leave early, because in sockaddr_in the same
// four bytes hold the address itself.
std::uint32_t akis_bilgisi(const SoketAdresi& s) {
  if (!s.address().is_v6()) return 0;
  const auto* ham = reinterpret_cast<const std::uint8_t*>(s.data());
  return (std::uint32_t{ham[4]} << 24) | (std::uint32_t{ham[5]} << 16) | (std::uint32_t{ham[6]} << 8) |
         std::uint32_t{ham[7]};
}
}  // namespace

UdpAdresi udp_adresi(const SoketAdresi& a) {
  if (a.address().is_v4()) {
    const auto b = a.address().to_v4().to_bytes();
    return UdpAdresi::ipv4({b[0], b[1], b[2], b[3]}, a.port());
  }
  const auto v6 = a.address().to_v6();
  std::array<std::uint8_t, 16> ip{};
  const auto b = v6.to_bytes();
  std::copy(b.begin(), b.end(), ip.begin());
  return UdpAdresi::ipv6(ip, a.port(), akis_bilgisi(a), static_cast<std::uint32_t>(v6.scope_id()));
}

std::string adres_metni(const SoketAdresi& a) { return udp_adresi(a).metin(); }

// Compares the converted forms. An IPv4-mapped IPv6 address stays family 6, so it does not equal
// the plain IPv4 address.
bool ayni_adres(const SoketAdresi& a, const SoketAdresi& b) { return udp_adresi(a) == udp_adresi(b); }

// Socket, buffer and `kaynak` are held by reference and must outlive the wait.
Gorev<UdpAlma> udp_sureli_al(asio::ip::udp::socket& soket, std::span<std::uint8_t> tampon,
                             SoketAdresi& kaynak, std::chrono::steady_clock::time_point bitis) {
  using namespace asio::experimental::awaitable_operators;
  // A passed deadline ends the call even if a datagram is already queued, so a loop with a fixed
  // `bitis` stops under steady traffic.
  if (std::chrono::steady_clock::now() >= bitis) co_return UdpAlma{};
  asio::steady_timer zamanlayici(soket.get_executor(), bitis);
  // Whichever operation finishes first cancels the other. `as_tuple` turns errors into values, so
  // a failed receive also ends the race instead of throwing.
  auto sonuc = co_await (
      soket.async_receive_from(asio::buffer(tampon.data(), tampon.size()), kaynak,
                               asio::experimental::as_tuple(asio::use_awaitable)) ||
      zamanlayici.async_wait(asio::experimental::as_tuple(asio::use_awaitable)));
  if (sonuc.index() == 1) co_return UdpAlma{};
  auto [ec, n] = std::get<0>(sonuc);
  if (ec) co_return UdpAlma{UdpAlma::Tur::Hata, 0, ec};
  co_return UdpAlma{UdpAlma::Tur::Geldi, n, {}};
}

Gorev<Sonuc<SoketAdresi>> sunucu_adresi_cozumle(std::string metin, AdCozucu cozucu) {
  if (auto dogrudan = udp_adresi_coz(metin)) co_return soket_adresi(*dogrudan);
  if (!cozucu) cozucu = sistem_ad_cozucu();
  // The closure owns both the text and the resolver, so the pool thread uses no locals of this
  // coroutine.
  auto is = [metin = std::move(metin), cozucu = std::move(cozucu)]() { return sunucu_adresi_coz(metin, cozucu); };
  auto gorev = engelleyici_calistir(std::move(is));
  auto sonuc = co_await std::move(gorev);
  if (!sonuc) co_return basarisiz(std::move(sonuc).hata());
  co_return soket_adresi(*sonuc);
}

SinyalBaglantisi::~SinyalBaglantisi() { kapat(SINYAL_KAPANIS_KODU, ""); }

// Emptying both handles makes a repeated call harmless, such as the destructor's after
// `kapat_bekle`.
void SinyalBaglantisi::kapat(std::uint64_t kod, std::string_view neden) {
  if (baglanti) baglanti.kapat(kod, neden);
  if (uc) uc.kapat();
  baglanti = Baglanti{};
  uc = Uc{};
}

// The object must stay alive until this finishes. The result of the wait is ignored: the endpoint
// is closed even when three seconds were not enough.
Gorev<void> SinyalBaglantisi::kapat_bekle(std::uint64_t kod, std::string neden) {
  akis = CiftYonluAkis{};
  if (baglanti) {
    baglanti.kapat(kod, neden);
    auto kapanis = baglanti.kapanmayi_bekle();
    (void)co_await sinirli_bekle(std::move(kapanis), std::chrono::seconds(3));
  }
  kapat(kod, neden);
}

Gorev<Sonuc<std::unique_ptr<SinyalBaglantisi>>> sinyal_baglan(SoketAdresi hedef, BeklemeSuresi sinir,
                                                             std::string zaman_asimi,
                                                             UcSecenekleri secenek) {
  auto uc = sinyal_ucu_kur(std::move(secenek));
  if (!uc) co_return basarisiz(std::move(uc).hata());
  // Created before connecting so that every early return below destroys it, and its destructor
  // closes whatever was already set up.
  auto b = std::make_unique<SinyalBaglantisi>();
  b->uc = *uc;
  auto baglanma = b->uc.baglan(hedef);
  auto kurulan = co_await sinirli_bekle(std::move(baglanma), sinir);
  // The timeout is tested first, since only a finished wait has a connection result to look at.
  if (kurulan.zaman_asimi()) co_return basarisiz(Hata(std::move(zaman_asimi)));
  if (!kurulan.deger()) co_return basarisiz(std::move(kurulan.deger()).hata());
  b->baglanti = *kurulan.deger();
  auto acma = b->baglanti.cift_yonlu_ac();
  auto akis = co_await std::move(acma);
  if (!akis) co_return basarisiz(std::move(akis).hata());
  b->akis = std::move(*akis);
  co_return std::move(b);
}

// `b` is held by reference and must outlive the wait. Nothing is closed here on timeout; that is
// left to the caller.
Gorev<Sonuc<SinyalMesaji>> sinyal_yaniti_bekle(SinyalBaglantisi& b, BeklemeSuresi sinir,
                                              std::string zaman_asimi) {
  auto okuma = sinyal_mesaji_oku(b.akis.alma);
  auto yanit = co_await sinirli_bekle(std::move(okuma), sinir);
  if (yanit.zaman_asimi()) co_return basarisiz(Hata(std::move(zaman_asimi)));
  co_return std::move(yanit).deger();
}

}  // namespace kestrova
