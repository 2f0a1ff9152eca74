/*
 * Runs the socket side of local discovery: a responder coroutine that answers queries in a loop,
 * and a query loop that broadcasts, waits and repeats until a deadline. Both searches share that
 * query loop and differ only in the callback they pass, whose return value decides whether
 * collecting stops at once. Received bytes are checked for length before they are interpreted, and
 * setup failures come back as results with a message.
 */
#include "cekirdek/baglanti/kesif_ag.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "cekirdek/baglanti/sinyal_ag.hpp"
#include "cekirdek/tel/soket.hpp"
#include "cekirdek/tel/ikili.hpp"

namespace kestrova {

namespace {

// Tampon bir bayt büyük tutulur: 128 bayttan uzun bir datagram kesik sayılır ve yanıtsız kalır.
constexpr std::size_t ALMA_TAMPONU = KESIF_TAMPONU + 1;

// Uses the error_code overload, so malformed text becomes a failed result rather than an
// exception. Host names are not resolved here.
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
  // A missing alias cell is replaced with a new one so that the reference taken below is valid. A
  // missing number has no usable substitute and ends the coroutine.
  if (!takma_ad) takma_ad = std::make_shared<TakmaAdHucresi>();
  if (!numara) co_return basarisiz(Hata("yerel keşif: numara yok"));
  auto ip = ip_coz(ayar.dinleme_adresi);
  if (!ip) co_return basarisiz(std::move(ip).hata());
  auto ex = co_await asio::this_coro::executor;
  asio::ip::udp::socket soket(ex);
  std::error_code ec;
  const SoketAdresi yerel(*ip, ayar.port);
  ec = udp_soketi_ac(soket, yerel.protocol());
  // Binding runs only if opening succeeded, so ec keeps the first failure and the single check
  // below covers both steps.
  if (!ec) soket.bind(yerel, ec);
  if (ec) co_return basarisiz(Hata(fmt::format("UDP {} dinlenemedi: {}", adres_metni(yerel), ec.message())));
  // The port is read back from the socket because a configured port of 0 lets the system choose
  // one. It is reported only after binding, when queries can already arrive.
  if (hazir) hazir(soket.local_endpoint(ec).port());

  // The responder keeps references to the two cells. The shared_ptr parameters live in this
  // coroutine's frame and keep the cells alive for as long as the loop runs.
  const KesifYaniticisi yanitici(*numara, port, ad, *takma_ad, tarama);
  std::array<std::uint8_t, ALMA_TAMPONU> tampon{};
  SoketAdresi kaynak;
  for (;;) {
    auto [aec, n] = co_await soket.async_receive_from(asio::buffer(tampon), kaynak,
                                                      asio::experimental::as_tuple(asio::use_awaitable));
    if (aec) co_return basarisiz(Hata(fmt::format("yerel keşif soketi okunamadı: {}", aec.message())));
    // The buffer holds 129 bytes, so n = 129 means the datagram exceeded the 128-byte limit,
    // whereas n = 128 is still complete. The span below is capped at 128 in either case.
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

std::vector<asio::ip::address> yayin_hedefleri(const asio::ip::address& verilen,
                                               const std::vector<platform::AgArayuzu>& arayuzler) {
  std::vector<asio::ip::address> hedefler{verilen};
  // Only the limited broadcast address is expanded. A specific target, such as one set for a test,
  // stays the sole destination.
  if (verilen != asio::ip::address(asio::ip::address_v4::broadcast())) return hedefler;
  for (const auto& a : arayuzler) {
    if (!a.yayin) continue;
    const asio::ip::address y(*a.yayin);
    // Two interfaces on the same network share a broadcast address; without this check each round
    // would send the query there twice.
    if (std::find(hedefler.begin(), hedefler.end(), y) == hedefler.end()) hedefler.push_back(y);
  }
  return hedefler;
}

bool bu_makinenin_adresi(std::string_view ip, const std::vector<platform::AgArayuzu>& arayuzler) {
  std::error_code ec;
  const auto a = asio::ip::make_address(std::string(ip), ec);
  if (ec || a.is_loopback()) return true;
  // is_v4 must be tested first because to_v4 throws for an IPv6 address. A non-loopback IPv6
  // address therefore gives false.
  return a.is_v4() && std::any_of(arayuzler.begin(), arayuzler.end(),
                                  [&](const platform::AgArayuzu& y) { return y.adres == a.to_v4(); });
}

namespace {

// Sorguyu her hedefe gönderir; en az birine gittiyse doğru.
Gorev<bool> sorguyu_gonder(asio::ip::udp::socket& soket, const std::string& sorgu,
                           const std::vector<SoketAdresi>& hedefler) {
  bool giden = false;
  for (const auto& h : hedefler) {
    // as_tuple delivers a send error as a value, so one unreachable target does not end the loop
    // before the others are tried.
    auto [ec, n] = co_await soket.async_send_to(asio::buffer(sorgu), h,
                                                asio::experimental::as_tuple(asio::use_awaitable));
    (void)n;
    if (!ec) giden = true;
  }
  co_return giden;
}

// Sorgunun yayını ve yanıtların toplanışı (`yerelde_ara` ile `yerelde_tara`nın ortak döngüsü). Her
// geçerli duyuru `geldi`ye verilir; o doğru dönerse döngü hemen biter.
Gorev<Bos> sorgu_dongusu(const std::string& sorgu, const KesifAgAyari& ayar,
                         const std::function<bool(YerelBulgu)>& geldi) {
  auto verilen = ip_coz(ayar.yayin_adresi);
  if (!verilen) co_return basarisiz(std::move(verilen).hata());
  std::vector<SoketAdresi> hedefler;
  for (const auto& a : yayin_hedefleri(*verilen, platform::ag_arayuzleri())) hedefler.emplace_back(a, ayar.port);
  auto ex = co_await asio::this_coro::executor;
  asio::ip::udp::socket soket(ex);
  std::error_code ec;
  ec = udp_soketi_ac(soket, asio::ip::udp::v4());
  // Port 0 asks the system for a free port. Replies come back to it because the responder answers
  // the sender's address.
  if (!ec) soket.bind(SoketAdresi(asio::ip::address_v4::any(), 0), ec);
  if (ec) co_return basarisiz(Hata(fmt::format("yerel ağ sorgusu için UDP soketi açılamadı: {}", ec.message())));
  // Without this option the system refuses to send to broadcast addresses.
  soket.set_option(asio::socket_base::broadcast(true), ec);
  if (ec) co_return basarisiz(Hata(fmt::format("UDP yayını açılamadı: {}", ec.message())));

  using Saat = std::chrono::steady_clock;
  // The deadline is fixed once on the monotonic clock, so neither repeats nor changes to the wall
  // clock extend the wait.
  const auto son = Saat::now() + ayar.toplam_bekleme;
  std::array<std::uint8_t, ALMA_TAMPONU> tampon{};
  SoketAdresi kaynak;
  bool giden_var = false;
  while (Saat::now() < son) {
    // Hiçbir hedefe gidemeyen ilk sorgu (yayını ya da yolu olmayan makine: "Network is
    // unreachable") yerel ağda bulunamamak demektir. Sonraki bir turun gidememesi yalnız kaybolan
    // bir yinelemedir: yanıtlar süre dolana dek beklenir.
    const bool gitti = co_await sorguyu_gonder(soket, sorgu, hedefler);
    if (!gitti && !giden_var) co_return Bos{};
    giden_var = true;
    // A round never runs past the overall deadline. With the defaults of 1200 ms and 200 ms, the
    // query goes out about six times.
    const auto tur_sonu = std::min(son, Saat::now() + ayar.yineleme);
    for (;;) {
      const auto alma = co_await udp_sureli_al(soket, tampon, kaynak, tur_sonu);
      if (alma.tur != UdpAlma::Tur::Geldi) break;  // süre ya da alma hatası: sorgu yeniden gider
      // Unusable datagrams are skipped with continue rather than break, so stray traffic neither
      // ends the round nor triggers an early resend.
      if (alma.boy > KESIF_TAMPONU) continue;
      const std::span<const std::uint8_t> veri(tampon.data(), alma.boy);
      if (!utf8_gecerli(veri.data(), veri.size())) continue;
      auto duyuru = duyuru_coz(veri);
      if (!duyuru) continue;
      if (geldi(YerelBulgu{std::move(*duyuru), kaynak})) co_return Bos{};
    }
  }
  co_return Bos{};
}

}  // namespace

Gorev<Sonuc<std::optional<YerelBulgu>>> yerelde_ara(std::string sorgu, std::optional<std::uint32_t> istenen,
                                                    KesifAgAyari ayar) {
  std::optional<YerelBulgu> bulunan;
  // The callback captures locals by reference. That holds because sorgu_dongusu is awaited here,
  // so this frame outlives each call.
  const std::function<bool(YerelBulgu)> geldi = [&](YerelBulgu b) {
    // Returning false keeps the loop listening, so a reply from another host does not hide the one
    // being sought.
    if (istenen && b.duyuru.numara != *istenen) return false;
    bulunan = std::move(b);
    return true;
  };
  auto r = co_await sorgu_dongusu(sorgu, ayar, geldi);
  if (!r) co_return basarisiz(std::move(r).hata());
  co_return bulunan;
}

Gorev<Sonuc<std::vector<YerelBulgu>>> yerelde_tara(KesifAgAyari ayar) {
  std::vector<YerelBulgu> bulunanlar;
  const std::function<bool(YerelBulgu)> geldi = [&](YerelBulgu b) {
    // A host may answer each repeated query and may be reached through several broadcast
    // addresses, so replies are merged by number and the first source address is kept.
    const auto ayni = [&](const YerelBulgu& o) { return o.duyuru.numara == b.duyuru.numara; };
    if (std::none_of(bulunanlar.begin(), bulunanlar.end(), ayni)) bulunanlar.push_back(std::move(b));
    // Never stops early: how many hosts will answer is unknown, so the scan uses the full waiting
    // time.
    return false;
  };
  const std::string sorgu(TARAMA_SORGUSU);
  auto r = co_await sorgu_dongusu(sorgu, ayar, geldi);
  if (!r) co_return basarisiz(std::move(r).hata());
  co_return bulunanlar;
}

}  // namespace kestrova
