/*
 * Builds and parses the text datagrams of local host discovery and decides, without touching a
 * socket, which queries deserve an answer. A received datagram is viewed as text and compared with
 * the accepted query forms; on a match, the reply is built from the current number plus the port
 * and name fixed at construction. The byte overloads only reinterpret their input and forward to
 * the text overloads, so both follow the same rules. Parsing is strict about the numbers and
 * lenient about the name, which is whatever follows the second separator.
 */
#include "cekirdek/baglanti/kesif.hpp"

#include <fmt/format.h>

#include <limits>

namespace kestrova {

namespace {

// Onlu sayı: boş değil, isteğe bağlı tek '+' önekinden sonra yalnız rakamlar, sıfırla başlayabilir,
// değer `sinir`ı aşmaz.
std::optional<std::uint64_t> onlu_oku(std::string_view s, std::uint64_t sinir) {
  // Removes one sign at most: "+7" reads as 7, while "++7" and "+" alone fail the checks below.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t deger = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    deger = deger * 10 + static_cast<std::uint64_t>(c - '0');
    if (deger > sinir) return std::nullopt;  // taşma: sınır 2^32'den küçük, deger*10 sığar
  }
  return deger;
}

// The view borrows the bytes without copying or validating them, so the buffer must outlive it.
std::string_view metin_olarak(std::span<const std::uint8_t> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

}  // namespace

std::string numara_sorgusu_yap(std::uint32_t numara) { return fmt::format("{}{}", SORGU_ONEKI, numara); }

std::string takma_ad_sorgusu_yap(std::string_view takma_ad) {
  return fmt::format("{}{}", TAKMA_AD_ONEKI, takma_ad);
}

std::string duyuru_metni_yap(std::uint32_t numara, std::uint16_t port, std::string_view ad) {
  std::string temiz;
  temiz.reserve(ad.size());
  std::size_t karakter = 0;
  for (char c : ad) {
    // A ';' in the name is dropped before counting, so it does not use up any of the 64
    // characters.
    if (c == ';') continue;
    // Devam baytı (10xxxxxx) olmayan her bayt yeni bir karakter başlatır; 65. karakterin ilk
    // baytında durmak çok baytlı bir karakteri bölmez.
    const bool basi = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (basi && ++karakter > DUYURU_AD_SINIRI) break;
    temiz.push_back(c);
  }
  return fmt::format("{}{};{};{}", DUYURU_ONEKI, numara, port, temiz);
}

std::optional<YerelDuyuru> duyuru_coz(std::string_view metin) {
  if (!metin.starts_with(DUYURU_ONEKI)) return std::nullopt;
  std::string_view kalan = metin.substr(DUYURU_ONEKI.size());

  const auto ilk = kalan.find(';');
  if (ilk == std::string_view::npos) return std::nullopt;
  const auto numara = onlu_oku(kalan.substr(0, ilk), std::numeric_limits<std::uint32_t>::max());
  if (!numara) return std::nullopt;
  kalan.remove_prefix(ilk + 1);

  const auto ikinci = kalan.find(';');
  // When there is no second ';', substr with npos takes the whole remainder. "KSTV!5;7000"
  // therefore gives port 7000 and an empty name, while "KSTV!5;7000;a;b" gives the name "a;b".
  const std::string_view port_metni = kalan.substr(0, ikinci);
  const auto port = onlu_oku(port_metni, std::numeric_limits<std::uint16_t>::max());
  if (!port) return std::nullopt;
  const std::string_view ad =
      ikinci == std::string_view::npos ? std::string_view{} : kalan.substr(ikinci + 1);

  return YerelDuyuru{static_cast<std::uint32_t>(*numara), static_cast<std::uint16_t>(*port),
                     std::string(ad)};
}

std::optional<YerelDuyuru> duyuru_coz(std::span<const std::uint8_t> baytlar) {
  return duyuru_coz(metin_olarak(baytlar));
}

KesifYaniticisi::KesifYaniticisi(const NumaraHucresi& numara, std::uint16_t port, std::string_view ad,
                                 TakmaAdHucresi& takma_ad, bool tarama)
    : numara_(numara), port_(port), ad_(ad), takma_ad_(takma_ad), tarama_(tarama) {}

std::string KesifYaniticisi::duyuru() const { return duyuru_metni_yap(numara_.load(), port_, ad_); }
std::string KesifYaniticisi::numara_sorgusu() const { return numara_sorgusu_yap(numara_.load()); }

std::optional<std::string> KesifYaniticisi::yanit(std::string_view d, bool kesik) const {
  if (kesik || d.size() > KESIF_TAMPONU) return std::nullopt;
  // Read once, so that the number compared with the query and the number announced in the reply
  // stay the same even if the cell changes in between.
  const std::uint32_t numara = numara_.load();
  // The match is on exact text: for number 7, "KSTV?7" is answered but "KSTV?07" and "KSTV?+7" are
  // not.
  bool uygun = d == numara_sorgusu_yap(numara);
  if (!uygun && d.starts_with(TAKMA_AD_ONEKI)) {
    const std::string_view istenen = d.substr(TAKMA_AD_ONEKI.size());
    // An unset alias matches nothing, and the comparison is case sensitive.
    uygun = takma_ad_.ile([&](const std::optional<std::string>& t) { return t && *t == istenen; });
  }
  if (!uygun && tarama_ && d == TARAMA_SORGUSU) uygun = true;
  if (!uygun) return std::nullopt;
  return duyuru_metni_yap(numara, port_, ad_);
}

std::optional<std::string> KesifYaniticisi::yanit(std::span<const std::uint8_t> d, bool kesik) const {
  return yanit(metin_olarak(d), kesik);
}

}  // namespace kestrova
