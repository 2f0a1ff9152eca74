/*
 * Turns messages into length-prefixed frames on a stream and back. Reading goes from the typed
 * reader through cerceve_oku to tam_oku, which loops over partial reads; writing puts prefix and
 * body in one buffer and hands it to a single sahipli_yaz. The explicit instantiations give the
 * header's extern templates their one definition.
 */
#include "cekirdek/tel/cerceve.hpp"

#include <fmt/format.h>

namespace kestrova {

Hata kaydedilemedi_hatasi(std::string_view dosya_adi, std::string neden) {
  return Hata(fmt::format("{} kaydedilemedi: {}", dosya_adi, neden));
}

Hata ozet_gelmedi_hatasi(const Hata&) { return Hata("aktarım yarıda kaldı (özet gelmedi)"); }

Gorev<Bos> tam_oku(OkumaYarisi& akis, std::span<std::uint8_t> tampon) {
  std::size_t dolu = 0;
  while (dolu < tampon.size()) {
    auto n = co_await akis.oku(tampon.subspan(dolu));
    if (!n.tamam()) co_return std::move(n).hata();
    // A read of 0 must leave the loop: dolu would not grow, so it would never end.
    if (*n == 0) co_return Hata(std::string(ERKEN_SON));
    dolu += *n;
  }
  co_return Bos{};
}

Gorev<Sonuc<Baytlar>> cerceve_oku(OkumaYarisi& akis) {
  std::uint8_t uzunluk[4];
  auto u = co_await tam_oku(akis, uzunluk);
  if (!u.tamam()) co_return std::move(u).hata();
  // Bytes 00 00 01 02 give 1 * 256 + 2 = 258.
  const std::uint32_t boy = (std::uint32_t(uzunluk[0]) << 24) | (std::uint32_t(uzunluk[1]) << 16) |
                            (std::uint32_t(uzunluk[2]) << 8) | std::uint32_t(uzunluk[3]);
  // Comes before the allocation, so four received bytes can claim 1 MiB at most; exactly 1048576
  // still passes.
  if (boy > CERCEVE_SINIRI) co_return Hata(fmt::format("çerçeve çok büyük ({} bayt)", boy));
  Baytlar govde(boy);
  // With boy 0 this returns at once without touching the stream, and the result is an empty body.
  auto g = co_await tam_oku(akis, govde);
  if (!g.tamam()) co_return std::move(g).hata();
  co_return govde;
}

void cerceve_ekle(Baytlar& hedef, std::span<const std::uint8_t> govde) {
  // 4 GiB ve üstü uzunluk alana sığmaz; hiçbir ileti o boya yaklaşmaz, alan düşük 32 biti taşır.
  const auto boy = static_cast<std::uint32_t>(govde.size());
  hedef.reserve(hedef.size() + 4 + govde.size());
  hedef.push_back(static_cast<std::uint8_t>(boy >> 24));
  hedef.push_back(static_cast<std::uint8_t>(boy >> 16));
  hedef.push_back(static_cast<std::uint8_t>(boy >> 8));
  hedef.push_back(static_cast<std::uint8_t>(boy));
  hedef.insert(hedef.end(), govde.begin(), govde.end());
}

namespace {
// Uzunluk ve gövde tek tamponda: akışa tek yazma (tek paket, tek gidiş).
Baytlar cerceveli(std::span<const std::uint8_t> govde) {
  Baytlar c;
  cerceve_ekle(c, govde);
  return c;
}
}  // namespace

// Not a coroutine: govde is copied into the frame before the call returns, so the caller's span
// need not outlive it.
Gorev<Bos> cerceve_yaz(YazmaYarisi& akis, std::span<const std::uint8_t> govde) {
  return akis.sahipli_yaz(cerceveli(govde));
}

Gorev<Bos> sahipli_cerceve_yaz(YazmaYarisi& akis, Baytlar govde) { return akis.sahipli_yaz(cerceveli(govde)); }

template Gorev<Sonuc<OturumMesaji>> mesaj_oku<OturumMesaji>(OkumaYarisi&);
template Gorev<Bos> mesaj_yaz<OturumMesaji>(YazmaYarisi&, const OturumMesaji&);
template Gorev<Sonuc<GirdiOlayi>> mesaj_oku<GirdiOlayi>(OkumaYarisi&);
template Gorev<Bos> mesaj_yaz<GirdiOlayi>(YazmaYarisi&, const GirdiOlayi&);

Gorev<Sonuc<SinyalMesaji>> sinyal_mesaji_oku(OkumaYarisi& akis) {
  co_return co_await mesaj_oku<SinyalMesaji>(akis);
}

Gorev<Bos> sinyal_mesaji_yaz(YazmaYarisi& akis, const SinyalMesaji& ileti) {
  return mesaj_yaz(akis, ileti);
}

}  // namespace kestrova
