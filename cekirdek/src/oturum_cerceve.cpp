/*
 * Carries session messages over a byte stream as frames: a four-byte big-endian length, then the
 * body. Reading climbs from tam_oku through cerceve_al to ileti_oku or ilk_ileti_oku, which decode
 * the body; an error at any step goes straight back to the caller.
 */
#include <fmt/format.h>
#include <sodium.h>

#include <array>

#include "oturum_ic.hpp"

namespace kestrova::oturum_ic {

namespace {

// One read may return fewer bytes than asked, hence the loop. A stream that ends before the buffer
// is full is an error, while an empty buffer succeeds without reading, so a frame of length 0
// works.
Gorev<Bos> tam_oku(OkumaYarisi& okuma, std::span<std::uint8_t> tampon) {
  std::size_t dolu = 0;
  while (dolu < tampon.size()) {
    auto n = co_await okuma.oku(tampon.subspan(dolu));
    if (!n) co_return std::move(n).hata();
    if (*n == 0) co_return Hata("early eof");
    dolu += *n;
  }
  co_return Bos{};
}

}  // namespace

Gorev<Sonuc<Baytlar>> cerceve_al(OkumaYarisi& okuma) {
  std::array<std::uint8_t, 4> uzunluk;
  if (auto r = co_await tam_oku(okuma, uzunluk); !r) co_return std::move(r).hata();
  const std::uint32_t l = (std::uint32_t{uzunluk[0]} << 24) | (std::uint32_t{uzunluk[1]} << 16) |
                          (std::uint32_t{uzunluk[2]} << 8) | std::uint32_t{uzunluk[3]};
  // Checked before the body is allocated, so the announced length cannot claim more memory than
  // the limit.
  if (l > CERCEVE_SINIRI) co_return Hata(fmt::format("çerçeve çok büyük ({} bayt)", l));
  Baytlar govde(l);
  if (auto r = co_await tam_oku(okuma, govde); !r) co_return std::move(r).hata();
  co_return govde;
}

Gorev<Bos> cerceve_gonder(YazmaYarisi& yazma, std::span<const std::uint8_t> govde) {
  const auto l = static_cast<std::uint32_t>(govde.size());
  // Length and body are joined so that they go out in a single write.
  Baytlar cerceve;
  cerceve.reserve(4 + govde.size());
  cerceve.push_back(static_cast<std::uint8_t>(l >> 24));
  cerceve.push_back(static_cast<std::uint8_t>(l >> 16));
  cerceve.push_back(static_cast<std::uint8_t>(l >> 8));
  cerceve.push_back(static_cast<std::uint8_t>(l));
  cerceve.insert(cerceve.end(), govde.begin(), govde.end());
  co_return co_await yazma.yaz(cerceve);
}

Gorev<Sonuc<OturumMesaji>> ileti_oku(OkumaYarisi& okuma) {
  auto govde = co_await cerceve_al(okuma);
  if (!govde) co_return std::move(govde).hata();
  IkiliOkuyucu o(*govde);
  auto m = oturum_mesaji_coz(o);
  if (!m) co_return m.hata().hata();
  co_return std::move(m).deger();
}

// Taking govde by value keeps the bytes in this coroutine's frame until the send ends;
// cerceve_gonder holds only a view.
Gorev<Bos> govdeyi_gonder(YazmaYarisi& yazma, Baytlar govde) { co_return co_await cerceve_gonder(yazma, govde); }

Gorev<Sonuc<IlkIleti>> ilk_ileti_oku(OkumaYarisi& okuma) {
  auto govde = co_await cerceve_al(okuma);
  if (!govde) co_return std::move(govde).hata();
  IkiliOkuyucu o(*govde);
  auto m = oturum_mesaji_coz(o);
  if (!m) co_return m.hata().hata();
  // Bytes left after the message go to surum_eki_oku; ileti_oku does not look at them.
  IlkIleti ilk{std::move(m).deger(), surum_eki_oku(o.kalan_baytlar())};
  co_return ilk;
}

OturumMesaji ret_yaniti(std::string neden) {
  return OturumMesaji::Yanit{false, std::move(neden), false, false, false};
}

void metni_sil(std::string& s) {
  // Overwritten before clear, which only resets the length; sodium_memzero is not optimised away
  // as a plain memset could be.
  if (!s.empty()) sodium_memzero(s.data(), s.size());
  s.clear();
}

}  // namespace kestrova::oturum_ic
