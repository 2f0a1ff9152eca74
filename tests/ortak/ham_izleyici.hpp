// Sınamalar için küçük, ham bir izleyici: QUIC bağlantısı üzerinde çerçeveli oturum iletilerini
// okur ve yazar, hostun resim akışlarını ve datagramlarını çözer. (Çerçeve okuyucusunun genel hâli
// cekirdek/tel/cerceve.hpp'dedir; o başlık taşıma başlığıyla birlikte içerilemediği için burada
// yalnız sınamanın gerektirdiği kadarı var.)
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cekirdek/tasima/tasima.hpp"
#include "cekirdek/tel/mesaj.hpp"

namespace kestrova::test {

inline Gorev<Bos> ham_tam_oku(OkumaYarisi& a, std::span<std::uint8_t> t) {
  std::size_t n = 0;
  while (n < t.size()) {
    auto r = co_await a.oku(t.subspan(n));
    if (!r) co_return basarisiz(r.hata());
    if (*r == 0) co_return basarisiz(Hata("early eof"));
    n += *r;
  }
  co_return Bos{};
}

inline Gorev<Sonuc<Baytlar>> ham_cerceve_oku(OkumaYarisi& a, std::uint32_t sinir = 1u << 24) {
  std::uint8_t u[4];
  if (auto r = co_await ham_tam_oku(a, u); !r) co_return basarisiz(r.hata());
  const std::uint32_t n = (std::uint32_t{u[0]} << 24) | (std::uint32_t{u[1]} << 16) | (std::uint32_t{u[2]} << 8) | u[3];
  if (n > sinir) co_return basarisiz(Hata("çerçeve çok büyük"));
  Baytlar b(n);
  if (auto r = co_await ham_tam_oku(a, b); !r) co_return basarisiz(r.hata());
  co_return b;
}

inline Gorev<Sonuc<OturumMesaji>> ham_ileti_oku(OkumaYarisi& a) {
  auto b = co_await ham_cerceve_oku(a);
  if (!b) co_return basarisiz(b.hata());
  auto m = ikili_coz<OturumMesaji>(*b);
  if (!m.tamam()) co_return basarisiz(Hata("çözülemedi"));
  co_return std::move(m).deger();
}

inline void u32_ekle(Baytlar& b, std::uint32_t v) {
  for (int k = 3; k >= 0; --k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

// Uzunluk önekli (4 bayt, büyük uçlu) çerçeve.
inline Baytlar ham_cerceve(std::span<const std::uint8_t> govde) {
  const auto l = static_cast<std::uint32_t>(govde.size());
  Baytlar b(4 + govde.size());
  for (int k = 0; k < 4; ++k) b[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(l >> (8 * (3 - k)));
  std::copy(govde.begin(), govde.end(), b.begin() + 4);
  return b;
}

inline Gorev<Bos> ham_ileti_yaz(YazmaYarisi& y, OturumMesaji m) {
  Baytlar govde;
  oturum_mesaji_kodla(m, govde);
  Baytlar c = ham_cerceve(govde);
  co_return co_await y.yaz(c);
}

// Hostun bir resim akışı: tür baytı, başlık çerçevesi, yük çerçevesi.
struct HamParca {
  std::uint8_t tur = 0;
  ParcaBasligi baslik;
  Baytlar veri;
};

inline Gorev<Sonuc<HamParca>> ham_parca_oku(AlmaAkisi akis) {
  HamParca p;
  if (auto r = co_await ham_tam_oku(akis, std::span(&p.tur, 1)); !r) co_return basarisiz(r.hata());
  auto b = co_await ham_cerceve_oku(akis);
  if (!b) co_return basarisiz(b.hata());
  auto bas = ikili_coz<ParcaBasligi>(*b);
  if (!bas.tamam()) co_return basarisiz(Hata("başlık çözülemedi"));
  p.baslik = bas.deger();
  auto v = co_await ham_cerceve_oku(akis);
  if (!v) co_return basarisiz(v.hata());
  p.veri = std::move(*v);
  co_return p;
}

}  // namespace kestrova::test
