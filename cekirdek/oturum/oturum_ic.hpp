// Oturum dosyalarının ortak iç yardımcıları: oturum iletilerinin okunup yazılması ve ilk ileti
// sürümü. Çerçeveleme paylaşılan `cekirdek/tel/cerceve.hpp` modülündedir (1 MiB sınırı, "early eof" ve
// "çerçeve çok büyük (N bayt)" metinleri); buradakiler onun üzerine ince katmanlardır ve
// oturum_cerceve.cpp'de ona iletir. (Başlık, çerçeve modülünün adlarını içeri almaz: oturum
// dosyalarının kendi küçük yardımcılarıyla çakışmasın.)
#pragma once

#include <string>
#include <utility>

#include <asio/experimental/as_tuple.hpp>

#include "cekirdek/oturum/oturum.hpp"

namespace kestrova::oturum_ic {

inline constexpr std::uint32_t CERCEVE_SINIRI = 1048576;

// Hatayı istisna atmadan demetin ilk öğesi olarak veren tamamlama:
// `auto [e, x] = co_await k.async_receive(sorunsuz)`.
inline constexpr auto sorunsuz = asio::experimental::as_tuple(asio::use_awaitable);

Gorev<Sonuc<Baytlar>> cerceve_al(OkumaYarisi& okuma);
Gorev<Bos> cerceve_gonder(YazmaYarisi& yazma, std::span<const std::uint8_t> govde);
Gorev<Sonuc<OturumMesaji>> ileti_oku(OkumaYarisi& okuma);
// Çerçeveyi yazar; gövde eşyordamın kendi çerçevesine taşınır.
Gorev<Bos> govdeyi_gonder(YazmaYarisi& yazma, Baytlar govde);

// Not: g++ 12, `co_await` ifadesindeki geçici nesneleri (içinde kısa metin taşıyan iletiler gibi)
// eşyordam çerçevesine bayt bayt taşıyabiliyor; bu yüzden iletiler burada, eşyordam başlamadan
// kodlanır ve çağıranlar geçici ileti yerine adlandırılmış değişken verir.
template <class T>
Gorev<Bos> ileti_yaz(YazmaYarisi& yazma, const T& m) {
  Baytlar b;
  oturum_mesaji_kodla(OturumMesaji(m), b);
  return govdeyi_gonder(yazma, std::move(b));
}
template <class T>
Gorev<Bos> ilk_ileti_yaz(YazmaYarisi& yazma, const T& m, std::uint16_t surum) {
  Baytlar b;
  oturum_mesaji_kodla(OturumMesaji(m), b);
  surum_ekle(b, surum);
  return govdeyi_gonder(yazma, std::move(b));
}

struct IlkIleti {
  OturumMesaji mesaj;
  std::uint16_t surum = 1;
};
// Karşının ilk iletisi ve aynı çerçevedeki sürüm eki (yoksa ya da okunamıyorsa 1).
Gorev<Sonuc<IlkIleti>> ilk_ileti_oku(OkumaYarisi& okuma);

OturumMesaji ret_yaniti(std::string neden);

// Gizli bir metnin baytlarını siler.
void metni_sil(std::string& s);

// Hata metinleri için kısa yol.
inline Basarisiz<Hata> hata(std::string_view metin) { return basarisiz(Hata(std::string(metin))); }

}  // namespace kestrova::oturum_ic
