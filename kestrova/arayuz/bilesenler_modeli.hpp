// Temalı bileşenlerin çizimden ayrı kararları: metinler, ölçüler ve simgelerin geometrisi. ImGui
// içermez; çizim bilesenler.hpp'dedir ve buradaki şekilleri olduğu gibi boyar.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrova/arayuz/tema.hpp"

namespace kestrova {

struct Nokta {
  float x = 0, y = 0;
  bool operator==(const Nokta&) const = default;
};

// Boyanacak tek bir şekil. Koordinatlar ekran noktasıdır.
struct Sekil {
  enum class Tur : std::uint8_t {
    DoluDaire,      // merkez noktalar[0], yarıçap
    Halka,          // merkez noktalar[0], yarıçap, kalınlık
    Cizgi,          // noktalar açık çizgi, kalınlık
    KapaliCizgi,    // noktalar kapalı çizgi, kalınlık
    DoluCokgen,     // noktalar dışbükey çokgen
    YuvarlakCerceve // noktalar[0] sol üst, noktalar[1] sağ alt, yarıçap köşe, kalınlık
  };
  Tur tur = Tur::Cizgi;
  std::vector<Nokta> noktalar;
  float yaricap = 0;
  float kalinlik = 0;
  RenkRgba renk;
};
using Sekiller = std::vector<Sekil>;

// `simge_ciz`in türleri; başka her değer `YildizBos` çizer.
enum class SimgeTuru : std::uint8_t { YildizDolu = 0, YildizBos = 1, Saat = 2, Buyutec = 3, UcNokta = 4 };

// 16 birimlik ızgarada çizilen simge: s = boy / 16; her koordinat s ile çarpılıp merkeze eklenir,
// çizgi kalınlığı 1,5 × max(s, 0,9).
Sekiller simge_sekilleri(float cx, float cy, std::uint8_t tur, RenkRgba renk, float boy);
// Bilgisayar ekranı çerçevesi (aynı ızgarada): çerçeve, ayak ve taban.
Sekiller ekran_simgesi_sekilleri(float cx, float cy, RenkRgba renk, float boy);
// Çevrim içi durumu işareti: 1 dolu `basari`, 0 dolu `pasif`, 2 (bilinmiyor) yarıçapı 0,5 küçük,
// 1,2 px kalınlıkta `pasif` halka.
Sekiller durum_noktasi_sekilleri(const Palet& p, float cx, float cy, std::uint8_t durum, float yaricap);

// Yıldızın beş dış ve beş iç noktası (ızgara biriminde, sırayla dış, iç, dış, …).
const std::vector<Nokta>& yildiz_noktalari();

// Seçim çipinin ölçüsü: metin genişliği + 22 (+13 noktalıysa) × 26.
Nokta secim_cipi_boyutu(float metin_genisligi, bool noktali);

// Kimlik kartının panoya kopyaladığı metin: "ID: {}" ya da "ID: {}\nŞifre: {}".
std::string kimlik_metni(std::string_view numara, const std::optional<std::string>& sifre);

// Her karakterin sıradan Unicode büyük harf karşılığı (birden çok karakter olabilir; Türkçe
// kuralı yok: "i" → "I").
std::string buyuk_harfe(std::string_view metin);
// Her karakterin sıradan Unicode küçük harf karşılığı (Türkçe kuralı yok: "I" → "i").
std::string kucuk_harfe(std::string_view metin);
// Metnin ilk karakterinin büyük harfi; boş metinde boş.
std::string ilk_harf_buyuk(std::string_view metin);

// Numaranın en az dokuz haneli (baştan sıfırla doldurulmuş) yazımının ilk dokuz hanesi, üçerli
// gruplar halinde: 123456789 → "123 456 789", 5 → "000 000 005".
std::string ucerli_grupla(std::uint32_t numara);

// Metnin ilk `n` karakteri (bayt değil; bir harfin ortasından kesilmez).
std::string ilk_karakterler(std::string_view metin, std::size_t n);

// Tek satırlık bir metni `genislik`e sığdırır: sığıyorsa olduğu gibi; sığmıyorsa "…" ile biten,
// sığan en uzun baş (karakter sınırında kesilir, "…"dan önceki boşluklar atılır); "…" bile
// sığmıyorsa "…". `olc` bir metnin çizildiği genişliği verir.
std::string sigdir(std::string_view metin, float genislik, const std::function<float(std::string_view)>& olc);

}  // namespace kestrova
