// Çerçeveler ve ileti akışları. Güvenilir, sıralı bir akıştaki her ileti bir çerçevededir:
// 4 baytlık büyük uçlu gövde uzunluğu L, ardından L baytlık gövde. Gövde sıkı ikili kodlamada tek
// bir iletidir; iletinin ardındaki baytlar okuyucularca yok sayılır (ilk ileti arkasında protokol
// sürümünü taşır). Okuyucu L > 1048576'yı gövdeden tek bayt okumadan reddeder; yazıcı sınırı
// denetlemez.
//
// Akış hataları: akış çerçeve arasında ya da ortasında temiz biterse "early eof"; sıfırlanan ya da
// kopan akışın hatası taşımanın metniyle gelir. Bir okuma hatasından (ya da bırakılmış bir süre
// sınırlı okumadan) sonra akış bir daha okunmaz. Çözme hatasında çerçeve tüketilmiştir.
#pragma once

#include <cstdint>
#include <span>

#include "cekirdek/tel/akis.hpp"
#include "cekirdek/tel/bekleme.hpp"
#include "cekirdek/tel/bloklu.hpp"
#include "cekirdek/tel/mesaj.hpp"

namespace kestrova {

inline constexpr std::uint32_t CERCEVE_SINIRI = 1048576;
inline constexpr std::string_view ERKEN_SON = "early eof";

// Bir akışın iki yarısını tek nesnede birleştirir (host el sıkışması ikisini birlikte taşır).
// (Adı taşımanın `CiftYonluAkis` yapısından ayrıdır: iki başlık birlikte kullanılabilsin.)
class BirlesikAkis : public OkumaYarisi, public YazmaYarisi {
 public:
  BirlesikAkis(OkumaYarisi& okuma, YazmaYarisi& yazma) : okuma_(okuma), yazma_(yazma) {}
  Gorev<Sonuc<std::size_t>> oku(std::span<std::uint8_t> tampon) override { return okuma_.oku(tampon); }
  Gorev<Bos> yaz(std::span<const std::uint8_t> veri) override { return yazma_.yaz(veri); }

 private:
  OkumaYarisi& okuma_;
  YazmaYarisi& yazma_;
};

// Tamponu doldurana dek okur; 0 dönen okuma "early eof".
Gorev<Bos> tam_oku(OkumaYarisi& akis, std::span<std::uint8_t> tampon);

// Bir çerçeve okur ve gövdesini verir.
Gorev<Sonuc<Baytlar>> cerceve_oku(OkumaYarisi& akis);

// Gövdeyi bir çerçeve olarak (4 uzunluk baytı ve gövde) `hedef`in sonuna ekler.
void cerceve_ekle(Baytlar& hedef, std::span<const std::uint8_t> govde);

// Gövdeyi bir çerçeve olarak yazar: 4 uzunluk baytı ve gövde, akışa tek yazmada.
Gorev<Bos> cerceve_yaz(YazmaYarisi& akis, std::span<const std::uint8_t> govde);

// Bir çerçeve okur ve başından bir M iletisi çözer; çözme hatası IkiliHata'nın metniyle döner.
template <class M>
Gorev<Sonuc<M>> mesaj_oku(OkumaYarisi& akis) {
  auto govde = co_await cerceve_oku(akis);
  if (!govde.tamam()) co_return std::move(govde).hata();
  auto ileti = ikili_coz<M>(*govde);
  if (!ileti.tamam()) co_return ileti.hata().hata();
  co_return std::move(ileti).deger();
}

// Gövdesini kendisi tutan cerceve_yaz.
Gorev<Bos> sahipli_cerceve_yaz(YazmaYarisi& akis, Baytlar govde);

// M iletisini kodlar ve bir çerçeve olarak yazar; akış açık kalır. İleti çağrı anında kodlanır
// (eşyordam değildir): dönen görev iletiye başvurmaz, geçici bir iletiyle de güvenle başlatılır.
template <class M>
Gorev<Bos> mesaj_yaz(YazmaYarisi& akis, const M& ileti) {
  return sahipli_cerceve_yaz(akis, ikili_kodla(ileti));
}

extern template Gorev<Sonuc<OturumMesaji>> mesaj_oku<OturumMesaji>(OkumaYarisi&);
extern template Gorev<Bos> mesaj_yaz<OturumMesaji>(YazmaYarisi&, const OturumMesaji&);
extern template Gorev<Sonuc<GirdiOlayi>> mesaj_oku<GirdiOlayi>(OkumaYarisi&);
extern template Gorev<Bos> mesaj_yaz<GirdiOlayi>(YazmaYarisi&, const GirdiOlayi&);

// Sinyal iletileri için mesaj_oku / mesaj_yaz.
Gorev<Sonuc<SinyalMesaji>> sinyal_mesaji_oku(OkumaYarisi& akis);
Gorev<Bos> sinyal_mesaji_yaz(YazmaYarisi& akis, const SinyalMesaji& ileti);

}  // namespace kestrova
