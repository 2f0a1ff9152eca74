/*
 * Brings two peers together over one UDP socket with the server's help and settles whether a
 * direct path or the relay will be used. `delik_ac` runs phases A to E in order, each waiting
 * against its own deadline, and the token ties the packets of one meeting together. The same
 * socket is kept throughout and handed to the caller at the end, so the path that was probed is
 * the one later used. Failing to open, join or read from the server is an error, while a silent
 * peer or unanswered probes still give a result, just without a direct address.
 */
#include "cekirdek/baglanti/aktarma.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdlib>

#include "cekirdek/baglanti/sinyal.hpp"
#include "cekirdek/baglanti/sinyal_ag.hpp"
#include "cekirdek/tel/soket.hpp"

namespace kestrova {

namespace {

using Saat = std::chrono::steady_clock;

// Gönderim sonucu: başarısızsa işletim sisteminin hatası.
Gorev<std::error_code> gonder(asio::ip::udp::socket& s, std::span<const std::uint8_t> veri,
                              const SoketAdresi& hedef) {
  // `as_tuple` delivers the error as a value instead of an exception, which lets the probing
  // phases ignore a failed send with a plain `(void)`.
  auto [ec, n] = co_await s.async_send_to(asio::buffer(veri.data(), veri.size()), hedef,
                                          asio::experimental::as_tuple(asio::use_awaitable));
  (void)n;
  co_return ec;
}

Hata soket_hatasi(std::string_view ne, const std::error_code& ec) {
  return Hata(fmt::format("{}: {}", ne, ec.message()));
}

}  // namespace

// An explicit setting wins over the environment: `delik_yok = false` keeps hole punching on even
// when the variable is defined.
bool delik_acma_kapali_mi(const DelikAyari& ayar) {
  if (ayar.delik_yok) return *ayar.delik_yok;
  return std::getenv("KESTROVA_DELIK_YOK") != nullptr;
}

std::string aktarici_baglanilamadi_metni(std::uint16_t port) {
  return fmt::format("aktarıcıya bağlanılamadı (UDP {} kapalı olabilir)", port);
}

Gorev<Sonuc<DelikSonucu>> delik_ac(SoketAdresi sunucu, std::uint64_t belirtec, bool host, DelikAyari ayar) {
  const auto& s = ayar.sureler;
  auto ex = co_await asio::this_coro::executor;
  asio::ip::udp::socket soket(ex);
  std::error_code ec;
  // The wildcard address must be of the server's family, otherwise the socket could not send to
  // it. Port 0 lets the system pick a free port.
  const SoketAdresi yerel = sunucu.address().is_v6() ? SoketAdresi(asio::ip::address_v6::any(), 0)
                                                     : SoketAdresi(asio::ip::address_v4::any(), 0);
  ec = udp_soketi_ac(soket, yerel.protocol());
  if (!ec) soket.bind(yerel, ec);
  if (ec) co_return basarisiz(soket_hatasi("UDP soketi açılamadı", ec));

  // A. Aktarıcıya katıl.
  const auto katilma = aktarici_paketi_yap(belirtec, host);
  {
    std::array<std::uint8_t, KATILMA_TAMPONU> tampon{};
    SoketAdresi kaynak;
    // With the default 6000 ms limit and 250 ms rounds, silence leads to about 24 join packets
    // before the error is returned.
    const auto son = Saat::now() + s.katilma;
    bool katildi = false;
    while (!katildi) {
      if (Saat::now() >= son) co_return basarisiz(Hata(aktarici_baglanilamadi_metni(sunucu.port())));
      const auto gec = co_await gonder(soket, katilma, sunucu);
      if (gec) co_return basarisiz(soket_hatasi("aktarıcıya katılma paketi gönderilemedi", gec));
      const auto tur_sonu = std::min(son, Saat::now() + s.onay);
      for (;;) {
        // `tur_sonu` is a fixed point in time, so stray packets skipped below cannot lengthen the
        // round. A timeout leaves the inner loop and the join packet is sent again.
        const auto a = co_await udp_sureli_al(soket, tampon, kaynak, tur_sonu);
        if (a.tur != UdpAlma::Tur::Geldi) break;
        if (!ayni_adres(kaynak, sunucu)) continue;
        if (bulusma_onayi_mi(std::span<const std::uint8_t>(tampon.data(), a.boy), belirtec)) {
          katildi = true;
          break;
        }
      }
    }
  }
  // Set before the first successful return, because every result from here on hands the socket
  // over in this mode.
  soket.non_blocking(true, ec);
  if (ec) co_return basarisiz(soket_hatasi("UDP soketi bloklamayan kipe alınamadı", ec));

  // B. Delik açma kapalıysa doğrudan aktarıcı.
  if (delik_acma_kapali_mi(ayar)) co_return DelikSonucu{std::move(soket), std::nullopt, std::nullopt};

  std::array<std::uint8_t, DELIK_TAMPONU> tampon{};
  SoketAdresi kaynak;

  // C. Karşının adresini bekle; sessizlikte katılma paketi yinelenir.
  std::optional<SoketAdresi> karsi;
  {
    // By default the host waits 4000 ms and the viewer 800 ms, which is four 200 ms rounds for the
    // viewer.
    const auto son = Saat::now() + (host ? s.karsi_host : s.karsi_goruntuleyici);
    while (!karsi) {
      // Running out of time here is not an error: both addresses stay empty and the caller goes on
      // through the relay.
      if (Saat::now() >= son) co_return DelikSonucu{std::move(soket), std::nullopt, std::nullopt};
      const auto tur_sonu = std::min(son, Saat::now() + s.yeniden_katilma);
      const auto a = co_await udp_sureli_al(soket, tampon, kaynak, tur_sonu);
      if (a.tur == UdpAlma::Tur::Sure) {
        if (Saat::now() < son) (void)co_await gonder(soket, katilma, sunucu);
        continue;
      }
      if (a.tur == UdpAlma::Tur::Hata) co_return basarisiz(soket_hatasi("aktarıcıdan okunamadı", a.hata));
      if (!ayni_adres(kaynak, sunucu)) continue;
      // Another packet from the server, such as a late join acknowledgement, does not parse as a
      // peer address, so `karsi` stays empty and the wait goes on.
      if (auto k = karsi_adres_coz(std::span<const std::uint8_t>(tampon.data(), a.boy), belirtec))
        karsi = soket_adresi(*k);
    }
  }

  // D. Delik aç.
  std::optional<DelikTuru> son_tur;  // görüntüleyicinin son paketi
  {
    const auto yoklama = delik_paketi_yap(belirtec, DelikTuru::Yokla);
    const auto yanit = delik_paketi_yap(belirtec, DelikTuru::Yanit);
    const auto son = Saat::now() + s.delik;
    // Starting at the current time sends the first probe on the first pass. With 40 ms spacing and
    // a 1000 ms limit, at most about 25 go out.
    auto sonraki_yoklama = Saat::now();
    while (!son_tur) {
      if (Saat::now() >= son) {
        // The host has nothing to announce and returns at once. The viewer instead records
        // `Vazgec` and goes on to phase E, so that the host hears of the decision.
        if (host) co_return DelikSonucu{std::move(soket), std::nullopt, karsi};
        son_tur = DelikTuru::Vazgec;
        break;
      }
      if (Saat::now() >= sonraki_yoklama) {
        (void)co_await gonder(soket, yoklama, *karsi);
        sonraki_yoklama = Saat::now() + s.yoklama;
      }
      const auto tur_sonu = std::min(son, sonraki_yoklama);
      const auto a = co_await udp_sureli_al(soket, tampon, kaynak, tur_sonu);
      if (a.tur != UdpAlma::Tur::Geldi) continue;
      const std::span<const std::uint8_t> veri(tampon.data(), a.boy);
      // The token check alone does not prove the direct path. The packet must also have come from
      // the address the server reported.
      const bool karsidan = ayni_adres(kaynak, *karsi);
      if (auto tur = delik_paketi_denetle(veri, belirtec)) {
        switch (*tur) {
          case DelikTuru::Yokla:
            if (karsidan) (void)co_await gonder(soket, yanit, *karsi);
            break;
          case DelikTuru::Yanit:
            // Only the viewer decides. A reply shows that its probe arrived and that the answer
            // found its way back; the host ignores replies and keeps answering probes until a
            // final packet or QUIC traffic shows up.
            if (karsidan && !host) son_tur = DelikTuru::Dogrudan;
            break;
          case DelikTuru::Dogrudan:
          case DelikTuru::Vazgec:
            // `Vazgec` is sent to the server's address rather than to the peer, so this case
            // cannot require `karsidan`. Both kinds end the host's wait with the same result.
            if (host) co_return DelikSonucu{std::move(soket), std::nullopt, karsi};
            break;
        }
        continue;
      }
      // Görüntüleyicinin QUIC trafiği başladı (doğrudan ya da aktarıcıdan): host aktarıcı
      // sonucuyla döner; bu datagram düşer, QUIC onu yeniden gönderir.
      if (host && veri.size() > DELIK_BOYU && (karsidan || ayni_adres(kaynak, sunucu)))
        co_return DelikSonucu{std::move(soket), std::nullopt, karsi};
    }
  }

  // E. Bitiş (yalnız görüntüleyici): türü üç kez gönder, kısa bekle.
  const bool dogrudan = *son_tur == DelikTuru::Dogrudan;
  const auto son_paket = delik_paketi_yap(belirtec, *son_tur);
  // A direct decision travels over the path just confirmed; giving up goes to the server, since no
  // direct path answered.
  const SoketAdresi hedef = dogrudan ? *karsi : sunucu;
  // UDP may drop packets, so the packet is repeated and send errors are ignored; one arrival is
  // enough for the host.
  for (int i = 0; i < SON_PAKET_SAYISI; ++i) (void)co_await gonder(soket, son_paket, hedef);
  // Holds back the return, and with it the start of the caller's QUIC traffic on this socket.
  asio::steady_timer bekleme(ex, s.son_bekleme);
  co_await bekleme.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
  if (dogrudan) co_return DelikSonucu{std::move(soket), *karsi, karsi};
  co_return DelikSonucu{std::move(soket), std::nullopt, karsi};
}

}  // namespace kestrova
