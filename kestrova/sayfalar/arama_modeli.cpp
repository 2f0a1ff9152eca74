/*
 * Matches address book records against typed text. The query is lowered and split once, a record
 * is flattened into one lowered string, and sorguya_uyar tests the words against that string or,
 * for short numbers, against the digit runs of the name. The query also carries a cache of lowered
 * branch names that const calls fill, so using one query from several threads needs outside
 * locking.
 */
#include "kestrova/sayfalar/arama_modeli.hpp"

#include <optional>
#include <vector>

#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova::ana {

namespace {

bool ascii_rakam(char c) { return c >= '0' && c <= '9'; }

// 007 becomes 7, while 0 and 00 both become empty and so equal each other.
std::string_view sifirlari_at(std::string_view s) {
  while (!s.empty() && s.front() == '0') s.remove_prefix(1);
  return s;
}

// Adın en uzun ASCII rakam dizileri, baştaki sıfırları atılmış.
std::vector<std::string_view> ad_sayilari(std::string_view ad) {
  // The views point into ad, which must outlive them. PC-012 kat 3 yields 12 and 3.
  std::vector<std::string_view> sayilar;
  std::size_t i = 0;
  while (i < ad.size()) {
    if (!ascii_rakam(ad[i])) {
      ++i;
      continue;
    }
    const std::size_t bas = i;
    while (i < ad.size() && ascii_rakam(ad[i])) ++i;
    sayilar.push_back(sifirlari_at(ad.substr(bas, i - bas)));
  }
  return sayilar;
}

// Unicode boşluklarında bölünmüş, boş olmayan sözcükler.
std::vector<std::string> sozcukler(std::string_view metin) {
  std::vector<std::string> sonuc;
  std::u32string sozcuk;
  for (char32_t c : utf8_coz(metin)) {
    if (unicode_bosluk_mu(c)) {
      if (!sozcuk.empty()) sonuc.push_back(utf8_yaz(sozcuk));
      sozcuk.clear();
    } else {
      sozcuk.push_back(c);
    }
  }
  // The last word has no blank after it to trigger the push in the loop.
  if (!sozcuk.empty()) sonuc.push_back(utf8_yaz(sozcuk));
  return sonuc;
}

bool yalniz_rakam(std::string_view s) {
  for (char c : s) {
    if (!ascii_rakam(c)) return false;
  }
  return true;
}

}  // namespace

AramaSorgusu arama_sorgusu(std::string_view sorgu) { return AramaSorgusu{sozcukler(turkce_kucult(sorgu)), {}}; }

const std::string& AramaSorgusu::kucuk_sube(std::string_view ad) const {
  for (const auto& [a, k] : subeler) {
    if (a == ad) return k;
  }
  // Emptying at 64 entries bounds the linear search. The returned reference points into the
  // vector, so it holds only until the next call that adds a name.
  if (subeler.size() >= 64) subeler.clear();
  subeler.emplace_back(std::string(ad), turkce_kucult(ad));
  return subeler.back().second;
}

std::string arama_samanligi(const KayitIcerik& kayit, std::string_view sube_adi, const AramaSorgusu* sorgu) {
  // Parçalar ayrı ayrı küçültülüp boşlukla birleşir (boşlukta kesilen küçültme bütününkiyle aynıdır);
  // ASCII parçalar ICU'suz, şube adı (az sayıda ve çoğu Türkçe harfli) varsa sorgunun belleğinden.
  std::string saman = turkce_kucult(kayit.ad);
  // Query words contain no blanks, so this separator stops a word from matching across two fields.
  saman += ' ';
  saman += turkce_kucult(kayit.adres);
  saman += ' ';
  std::string bosluksuz;
  for (char c : kayit.adres) {
    // Lets 123456789 find an address stored as 123 456 789.
    if (c != ' ') bosluksuz += c;
  }
  saman += turkce_kucult(bosluksuz);
  saman += ' ';
  for (std::size_t i = 0; i < kayit.etiketler.size(); ++i) {
    if (i > 0) saman += ' ';
    saman += turkce_kucult(kayit.etiketler[i]);
  }
  saman += ' ';
  saman += sorgu ? sorgu->kucuk_sube(sube_adi) : turkce_kucult(sube_adi);
  return saman;
}

bool sorguya_uyar(const AramaSorgusu& sorgu, std::string_view saman, std::string_view ad) {
  std::optional<std::vector<std::string_view>> sayilar;  // yalnız kısa bir sayı aranırsa
  for (const std::string& k : sorgu.sozcukler) {
    // Short numbers must equal a whole digit run: 5 finds Kasa 05 but not Kasa 15, nor an address
    // containing a 5. Three digits or more use the substring search.
    if (k.size() <= 2 && yalniz_rakam(k)) {
      if (!sayilar) sayilar = ad_sayilari(ad);
      const std::string_view aranan = sifirlari_at(k);
      bool bulundu = false;
      for (std::string_view s : *sayilar) bulundu = bulundu || s == aranan;
      if (!bulundu) return false;
    } else if (saman.find(k) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

bool aramaya_uyar(std::string_view sorgu, const KayitIcerik& kayit, std::string_view sube_adi) {
  return aramaya_uyar(arama_sorgusu(sorgu), kayit, sube_adi);
}

bool aramaya_uyar(const AramaSorgusu& sorgu, const KayitIcerik& kayit, std::string_view sube_adi) {
  // Spares building the haystack; with no words sorguya_uyar would accept the record anyway.
  if (sorgu.sozcukler.empty()) return true;
  return sorguya_uyar(sorgu, arama_samanligi(kayit, sube_adi, &sorgu), kayit.ad);
}

std::string tur_etiketi(const KayitIcerik& kayit) {
  switch (kayit.tur) {
    case KayitTuru::Kestrova:
      return "Kestrova";
    case KayitTuru::Rdp:
      return kayit.kullanici ? "Uzak Masaüstü · " + *kayit.kullanici : std::string("Uzak Masaüstü");
    case KayitTuru::Ssh:
      return "SSH";
  }
  return "Kestrova";
}

}  // namespace kestrova::ana
