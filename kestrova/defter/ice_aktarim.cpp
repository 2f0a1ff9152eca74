/*
 * Turns outside lists, CSV text or machines described in JSON, into rows ready to be added to the
 * book. For CSV the separator is chosen from the first line, the first record maps column names to
 * positions, and each later record becomes a row. The reader keeps its position between calls, so
 * the header has to be read before the data. A quote that is never closed ends the whole import
 * with an error, while a row without a name or address is just skipped. Nothing is sent or saved
 * here.
 */
#include "kestrova/defter/ice_aktarim.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova {

namespace {

// Küçük CSV okuyucusu: her çağrıda bir kayıt.
class CsvOkuyucu {
 public:
  CsvOkuyucu(std::string_view metin, char ayrac) : m_(metin), ayrac_(ayrac) {}

  // Sıradaki kaydın hücreleri; metin bittiyse false.
  Sonuc<bool> sonraki(std::vector<std::string>& hucreler) {
    hucreler.clear();
    // A line break at the end of the text adds no record, but a blank line in the middle gives a
    // record with one empty cell.
    if (i_ >= m_.size()) return false;
    for (;;) {
      // Added before the end of the text is checked, so "a;" with a semicolon separator gives "a"
      // and an empty cell.
      std::string& h = hucreler.emplace_back();
      // A quote opens a quoted field only as the very first character; in `a"b`, or after a
      // leading space, it is ordinary text.
      if (i_ < m_.size() && m_[i_] == '"') {
        if (Bos r = tirnakli(h); !r) return std::move(r).hata();
      } else {
        const std::size_t son = m_.find_first_of(bitirenler(), i_);
        const std::size_t e = son == std::string_view::npos ? m_.size() : son;
        h.assign(m_.substr(i_, e - i_));
        i_ = e;
      }
      if (i_ >= m_.size()) return true;
      const char c = m_[i_++];
      if (c == ayrac_) continue;
      // Takes "\r\n" as one line end; otherwise each such line would be followed by a blank
      // record.
      if (c == '\r' && i_ < m_.size() && m_[i_] == '\n') ++i_;
      return true;
    }
  }

 private:
  std::string_view bitirenler() const { return {bitiren_.data(), bitiren_.size()}; }

  // Açılış tırnağındayken. Kapanış tırnağından sonra ayraca ya da satır sonuna kadar gelenler alana
  // olduğu gibi eklenir (`"ab" ,` → "ab "); kapanmayan tırnak kaydı okunmaz kılar.
  Bos tirnakli(std::string& h) {
    ++i_;
    for (;;) {
      // Only quotes are searched for, so separators and line breaks inside the quotes become part
      // of the field.
      const std::size_t t = m_.find('"', i_);
      if (t == std::string_view::npos) return Hata("tırnaklı alan kapanmadan metin bitti");
      h.append(m_.substr(i_, t - i_));
      i_ = t + 1;
      // A doubled quote stands for one: `"a""b"` adds a, then a quote, then goes round again for
      // b.
      if (i_ < m_.size() && m_[i_] == '"') {
        h.push_back('"');
        ++i_;
        continue;
      }
      break;
    }
    // When nothing is found the search returns npos, the largest value, and the minimum turns that
    // into the end of the text.
    const std::size_t son = std::min(m_.find_first_of(bitirenler(), i_), m_.size());
    h.append(m_.substr(i_, son - i_));
    i_ = son;
    return {};
  }

  // The reader does not own the text; the caller must keep it alive while reading.
  std::string_view m_;
  char ayrac_;
  // Must stay declared after `ayrac_`: members are initialised in declaration order and this one
  // reads it.
  std::array<char, 3> bitiren_{ayrac_, '\r', '\n'};
  std::size_t i_ = 0;
};

// A semicolon must win outright, so a tie, such as a line with neither, gives a comma. Separators
// inside quotes are counted too.
char ayrac_sec(std::string_view metin) {
  std::string_view ilk = metin.substr(0, metin.find('\n'));
  if (!ilk.empty() && ilk.back() == '\r') ilk.remove_suffix(1);
  const auto say = [&](char c) { return std::count(ilk.begin(), ilk.end(), c); };
  return say(';') > say(',') ? ';' : ',';
}

// `SUTUN_SAYISI` must stay last, because it sets the size of the array that the other values
// index.
enum Sutun : std::size_t { Ad, Adres, Sube, Tur, Port, KullaniciAdi, Etiketler, SUTUN_SAYISI };

struct SutunAdi {
  std::string_view ad;
  Sutun sutun;
};
// Names must be written in lower case without outer spaces, since headers are trimmed and lowered
// before the comparison.
constexpr SutunAdi SUTUN_ADLARI[] = {
    {"ad", Ad},          {"isim", Ad},           {"name", Ad},           {"bilgisayar", Ad},
    {"adres", Adres},    {"address", Adres},     {"numara", Adres},      {"ip", Adres},
    {"id", Adres},       {"sube", Sube},         {"şube", Sube},         {"grup", Sube},
    {"group", Sube},     {"branch", Sube},       {"tur", Tur},           {"tür", Tur},
    {"type", Tur},       {"port", Port},         {"user", KullaniciAdi},    {"username", KullaniciAdi},
    {"kullanici", KullaniciAdi}, {"kullanıcı", KullaniciAdi}, {"tags", Etiketler}, {"etiket", Etiketler},
    {"etiketler", Etiketler},
};

using Sutunlar = std::array<std::optional<std::size_t>, SUTUN_SAYISI>;

Sutunlar sutunlari_bul(const std::vector<std::string>& basliklar) {
  Sutunlar s;
  for (std::size_t i = 0; i < basliklar.size(); ++i) {
    const std::string ad = kucult(unicode_bosluk_kirp(basliklar[i]));
    for (const SutunAdi& a : SUTUN_ADLARI) {
      // The first matching header keeps the column: with "ad;isim;adres", `Ad` is 0, "isim" is
      // ignored and `Adres` is 2. Unknown headers are passed over.
      if (a.ad == ad && !s[a.sutun]) s[a.sutun] = i;
    }
  }
  return s;
}

KayitTuru tur_oku(std::string_view hucre) {
  const std::string t = kucult(hucre);
  if (t == "rdp" || t == "uzak masaüstü") return KayitTuru::Rdp;
  if (t == "ssh") return KayitTuru::Ssh;
  // Empty or unknown text is not an error; it falls to this type.
  return KayitTuru::Kestrova;
}

// İsteğe bağlı tek '+', sonra yalnız rakamlar; 0..65535.
std::optional<std::uint16_t> port_oku(std::string_view hucre) {
  if (hucre.starts_with('+')) hucre.remove_prefix(1);
  if (hucre.empty() || !std::all_of(hucre.begin(), hucre.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint16_t p = 0;
  const auto [son, hk] = std::from_chars(hucre.data(), hucre.data() + hucre.size(), p);
  // "65535" is accepted, while "65536" overflows the 16-bit type and gives no port. The caller
  // still keeps the row.
  if (hk != std::errc() || son != hucre.data() + hucre.size()) return std::nullopt;
  return p;
}

std::vector<std::string> etiketleri_ayir(std::string_view hucre) {
  std::vector<std::string> r;
  while (!hucre.empty()) {
    const std::size_t k = hucre.find_first_of("|/");
    // Without a further separator k is npos and the piece runs to the end. "a | b//c" gives a, b
    // and c, the empty piece being dropped.
    const std::string_view parca = unicode_bosluk_kirp(hucre.substr(0, k));
    if (!parca.empty()) r.emplace_back(parca);
    if (k == std::string_view::npos) break;
    hucre.remove_prefix(k + 1);
  }
  return r;
}

std::optional<std::string> bos_degilse(std::string_view s) {
  if (s.empty()) return std::nullopt;
  return std::string(s);
}

}  // namespace

Sonuc<std::vector<IceAktarimSatiri>> csv_ice_aktar(std::string_view metin) {
  CsvOkuyucu okuyucu(metin, ayrac_sec(metin));
  std::vector<std::string> h;
  // Only an error is checked. For empty text the reader returns false with no cells, so no column
  // is found and the next check reports it.
  if (auto r = okuyucu.sonraki(h); !r) return std::move(r).hata();
  const Sutunlar sutun = sutunlari_bul(h);
  if (!sutun[Ad] || !sutun[Adres]) return Hata(std::string(CSV_SUTUNLARI_EKSIK));

  // Kırpılmış hücre; sütun ya da hücre yoksa boş.
  const auto hucre = [&](Sutun s) -> std::string_view {
    // A row may have fewer cells than the header; its missing columns read as empty.
    if (!sutun[s] || *sutun[s] >= h.size()) return {};
    return unicode_bosluk_kirp(h[*sutun[s]]);
  };
  std::vector<IceAktarimSatiri> satirlar;
  for (std::size_t sira = 0;; ++sira) {
    auto r = okuyucu.sonraki(h);
    // The header is record 1, so the first data record, with `sira` 0, is reported as 2. Skipped
    // rows count as well, but line breaks inside quoted fields do not.
    if (!r) return Hata(fmt::format("{}. satır: {}", sira + 2, r.hata().mesaj));
    if (!*r) break;
    // These views point into `h`, which the next read refills, so whatever is kept is copied into
    // strings below.
    const std::string_view ad = hucre(Ad), adres = hucre(Adres);
    if (ad.empty() || adres.empty()) continue;
    IceAktarimSatiri s;
    s.sube = std::string(hucre(Sube));
    s.kayit.tur = tur_oku(hucre(Tur));
    s.kayit.ad = std::string(ad);
    s.kayit.adres = std::string(adres);
    s.kayit.port = port_oku(hucre(Port));
    s.kayit.kullanici = bos_degilse(hucre(KullaniciAdi));
    s.kayit.etiketler = etiketleri_ayir(hucre(Etiketler));
    satirlar.push_back(std::move(s));
  }
  return satirlar;
}

CsvDosyasi csv_dosyasini_oku(const std::filesystem::path& yol) {
  CsvDosyasi d;
  // Set before the file is read, so a result that carries an error still names its file.
  d.yol = utf8_onar(yol.string());
  auto baytlar = metin_dosyasi_oku(yol);
  if (!baytlar) {
    d.hata = baytlar.hata().mesaj;
    return d;
  }
  std::string metin = utf8_onar(*baytlar);
  constexpr std::string_view BOM = "\xEF\xBB\xBF";
  // Every leading mark is skipped, since one left in place could stick to the first header and
  // keep it from being recognised.
  std::size_t bas = 0;
  while (std::string_view(metin).substr(bas).starts_with(BOM)) bas += BOM.size();
  auto satirlar = csv_ice_aktar(std::string_view(metin).substr(bas));
  if (!satirlar)
    d.hata = satirlar.hata().mesaj;
  else
    d.satirlar = std::move(*satirlar);
  return d;
}

std::optional<IceAktarimSatiri> mdm_satiri(const std::set<std::uint32_t>& bilinen, const json::Deger& makine) {
  const json::Deger* numara = makine.bul("numara");
  // Yalnız negatif olmayan tamsayı; 32 biti aşan numara başka bir bilgisayarı adlandırırdı.
  if (!numara || numara->tur() != json::Deger::Tur::Isaretsiz ||
      numara->isaretsiz() > std::numeric_limits<std::uint32_t>::max())
    return std::nullopt;
  const auto n = static_cast<std::uint32_t>(numara->isaretsiz());
  if (bilinen.contains(n)) return std::nullopt;
  IceAktarimSatiri s;
  const json::Deger* lokasyon = makine.bul("lokasyon");
  // Only a missing or non-text location takes the fallback name. An empty text stays empty, and
  // `kayitlari_toplu_ekle` then adds the record without a branch.
  s.sube = lokasyon && lokasyon->metin_mi() ? *lokasyon->metin_mi() : std::string(MDM_URUNU);
  const json::Deger* ad = makine.bul("ad");
  // Unlike a CSV row, a machine without a name is kept, with an empty name.
  s.kayit.ad = ad && ad->metin_mi() ? *ad->metin_mi() : std::string();
  s.kayit.adres = std::to_string(n);
  s.kayit.tur = KayitTuru::Kestrova;
  return s;
}

}  // namespace kestrova
