/*
 * Makes the decisions behind the address book windows without drawing anything: which mode a
 * window is in, whether it can be saved, what is sent, and how titles, confirmations and import
 * summaries read. The drawing code asks the predicates every frame and builds the content only
 * after a click. Checks and saved values use the same whitespace trimming, so both agree on what
 * counts as blank. No state is kept here; functions that change something do it through their
 * arguments.
 */
#include "kestrova/sayfalar/defter_pencereleri_modeli.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include <fmt/core.h>

#include "kestrova/defter/siralama.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "kestrova/kayitlar/metinler_platform.hpp"

namespace kestrova::ana {

namespace {

std::string kirpik(std::string_view s) { return std::string(unicode_bosluk_kirp(s)); }

}  // namespace

// Counts UTF-8 code points by skipping continuation bytes, whose top two bits are 10. "Şube" is 5
// bytes but counts as 4, so Turkish letters do not make a password look longer than it is.
std::size_t karakter_sayisi(std::string_view metin) {
  return static_cast<std::size_t>(std::count_if(metin.begin(), metin.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Neither entry is trimmed: spaces count towards the length, and the two must match byte for byte.
bool sifre_uygun(std::string_view sifre, std::string_view tekrar) {
  return karakter_sayisi(sifre) >= EN_AZ_SIFRE && sifre == tekrar;
}

// ---- Kayıt düzenleyicisi ----

std::span<const TurKarti> tur_kartlari() {
  // The returned span does not own the cards, so the array has to be static to outlive the call.
  static constexpr std::array<TurKarti, 3> KARTLAR{{
      {KayitTuru::Kestrova, "Kestrova", "Numara ya da takma ad"},
      {KayitTuru::Rdp, "Uzak Masaüstü", "RDP · Windows"},
      {KayitTuru::Ssh, "SSH", "Linux, cihazlar"},
  }};
  return KARTLAR;
}

void tur_sec(pencereler::Kayit& k, KayitTuru tur) {
  // Choosing the current type again must not reach the switch below, which would overwrite a port
  // the user typed with the default.
  if (k.tur == tur) return;
  k.tur = tur;
  switch (tur) {
    case KayitTuru::Rdp: k.port = "3389"; break;
    case KayitTuru::Ssh: k.port = "22"; break;
    default: k.port.clear(); break;
  }
  k.port_var = tur != KayitTuru::Kestrova;
}

std::optional<std::uint16_t> port_coz(std::string_view metin) {
  std::string_view s = unicode_bosluk_kirp(metin);
  // from_chars does not accept a plus sign, so a single leading one is removed by hand. The digit
  // test that follows turns away a second sign and blank input.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
  std::uint16_t deger = 0;
  const auto [son, hata] = std::from_chars(s.data(), s.data() + s.size(), deger);
  // The whole text must be a number that fits 16 bits: " +3389 " gives 3389, "70000" fails as out
  // of range, and "22a" fails because parsing stops before the end.
  if (hata != std::errc() || son != s.data() + s.size()) return std::nullopt;
  return deger;
}

bool kayit_kaydedilebilir(const pencereler::Kayit& k) {
  return !unicode_bosluk_kirp(k.ad).empty() && !unicode_bosluk_kirp(k.adres).empty();
}

KayitIcerik kaydedilecek_icerik(const pencereler::Kayit& k) {
  KayitIcerik c;
  c.tur = k.tur;
  c.ad = kirpik(k.ad);
  c.adres = kirpik(k.adres);
  c.port = port_coz(k.port);
  // Trimming only decides whether the name is blank; a name that is not blank is stored exactly as
  // typed.
  if (!unicode_bosluk_kirp(k.kullanici).empty()) c.kullanici = k.kullanici;
  c.etiketler = k.etiketler;
  if (k.tur == KayitTuru::Kestrova && k.sifre && !k.sifre->empty()) c.sifre = k.sifre;
  if (!k.notlar.empty()) c.not_ = k.notlar;
  // The window state keeps what was typed before a change of type, for instance a user name
  // entered under SSH. Both fields are dropped here so they do not end up in a Kestrova record.
  if (k.tur == KayitTuru::Kestrova) {
    c.port.reset();
    c.kullanici.reset();
  }
  return c;
}

std::string kayit_basligi(const pencereler::Kayit& k, std::string_view sube_etiketi) {
  return fmt::format("{} · {}", k.id ? "Kaydı düzenle" : "Kayıt ekle", sube_etiketi);
}

const char* sifre_notu(KayitTuru tur) {
  switch (tur) {
    case KayitTuru::Rdp:
      return platform::metinler().uzak_masaustu_sifresi;
    case KayitTuru::Ssh: return "Şifre saklanmaz: ssh her bağlantıda sorar ya da anahtarınızı kullanır.";
    // Kestrova records have no note and get a null pointer; the record window asks for one only in
    // its branch for the other types.
    default: return nullptr;
  }
}

// Lists the record's own tags first, then the firm's tags it does not have yet. A record with
// "VIP" in a firm with "VIP" and "Depo" gets "VIP  ×" and "+ Depo". The plain name travels beside
// the decorated text, so cipe_tiklandi can look it up.
std::vector<EtiketCipi> etiket_cipleri(std::span<const std::string> kayittakiler, std::span<const Etiket> firma) {
  std::vector<EtiketCipi> c;
  for (const std::string& ad : kayittakiler) {
    // Stays in place for a tag that the firm's list does not contain.
    Renk renk = Renk::Mavi;
    for (const Etiket& e : firma) {
      if (esit_harf_duyarsiz(e.ad, ad)) {
        renk = e.renk;
        break;
      }
    }
    c.push_back(EtiketCipi{ad + "  ×", ad, renk, true});
  }
  for (const Etiket& e : firma) {
    if (std::find(kayittakiler.begin(), kayittakiler.end(), e.ad) != kayittakiler.end()) continue;
    c.push_back(EtiketCipi{"+ " + e.ad, e.ad, e.renk, false});
  }
  return c;
}

void cipe_tiklandi(std::vector<std::string>& kayittakiler, const EtiketCipi& cip) {
  if (cip.kayitta) {
    if (auto i = std::find(kayittakiler.begin(), kayittakiler.end(), cip.ad); i != kayittakiler.end()) {
      kayittakiler.erase(i);
    }
  } else {
    kayittakiler.push_back(cip.ad);
  }
}

bool yeni_etiketi_ekle(std::vector<std::string>& kayittakiler, std::string& yeni) {
  std::string ad = kirpik(yeni);
  if (ad.empty()) return false;
  // Cleared before the duplicate check, so entering a tag the record already has also empties the
  // box. The result is true only if something was added.
  yeni.clear();
  if (std::find(kayittakiler.begin(), kayittakiler.end(), ad) != kayittakiler.end()) return false;
  kayittakiler.push_back(std::move(ad));
  return true;
}

// ---- Etiketler penceresi ----

bool etiket_eklenebilir(std::string_view yeni_ad) { return !unicode_bosluk_kirp(yeni_ad).empty(); }

void etiket_ekle(pencereler::Etiketler& e) {
  if (!etiket_eklenebilir(e.yeni_ad)) return;
  e.etiketler.push_back(Etiket{kirpik(e.yeni_ad), e.yeni_renk});
  // Only the name is reset; the chosen colour stays for the next tag.
  e.yeni_ad.clear();
}

RenkRgba renk_degeri(Renk r, bool koyu) {
  static constexpr std::uint32_t RENKLER[6][2] = {
      {0x1F4FD1, 0xA9BDFF}, {0x0B7A50, 0x6EE7B0}, {0x8A5A00, 0xF5C46A},
      {0xB42318, 0xFF9A90}, {0x6B3FC9, 0xC7B2FF}, {0x475467, 0xB4BBCA},
  };
  // Each row is one colour, with the light theme value first and the dark one second. The
  // remainder keeps an enum value outside the table in range: 7 would read row 1.
  return onaltilik(RENKLER[static_cast<std::size_t>(r) % 6][koyu ? 1 : 0]);
}

// ---- Şube penceresi ----

SubeKipi sube_kipi(const pencereler::Sube& s) {
  // The missing id is tested first, so a new branch is treated as new whatever `kip` holds.
  if (!s.id) return SubeKipi::Yeni;
  return s.kip == pencereler::Sube::Kip::Kisiler ? SubeKipi::OzelDuzenle : SubeKipi::AdDegistir;
}

bool ozel_bolum(const pencereler::Sube& s) {
  switch (sube_kipi(s)) {
    case SubeKipi::Yeni: return s.ozel;
    case SubeKipi::OzelDuzenle: return true;
    default: return false;
  }
}

const char* sube_basligi(const pencereler::Sube& s) {
  switch (sube_kipi(s)) {
    case SubeKipi::Yeni: return "Şube ekle";
    case SubeKipi::OzelDuzenle: return "Kişiler ve şube şifresi";
    default: return "Şubenin adı";
  }
}

// Checks just what the current mode shows: the password pair only with the private section open,
// the name only where it can be edited. Renaming is therefore not held up by empty password
// fields.
bool sube_kaydedilebilir(const pencereler::Sube& s) {
  if (ozel_bolum(s) && !sifre_uygun(s.sifre, s.sifre_tekrar)) return false;
  if (sube_kipi(s) != SubeKipi::OzelDuzenle && unicode_bosluk_kirp(s.ad).empty()) return false;
  return true;
}

SubeIsi sube_isi(const pencereler::Sube& s) {
  SubeIsi is;
  is.id = s.id.value_or("");
  is.ad = kirpik(s.ad);
  // Until the list of people has arrived there is no selection to read, and `kisiler` stays empty.
  if (s.kisiler_yuklendi) {
    for (const SubeKisisiSecimi& k : s.kisiler) {
      if (k.secili) is.kisiler.push_back(k.id);
    }
  }
  switch (sube_kipi(s)) {
    case SubeKipi::Yeni:
      is.tur = s.ozel ? SubeIsi::Tur::OzelOlustur : SubeIsi::Tur::Olustur;
      if (s.ozel) is.sifre = s.sifre;
      break;
    case SubeKipi::AdDegistir: is.tur = SubeIsi::Tur::AdDegistir; break;
    case SubeKipi::OzelDuzenle:
      is.tur = SubeIsi::Tur::OzelGuncelle;
      is.sifre = s.sifre;
      // This mode shows no name field, so no name is passed along.
      is.ad.clear();
      break;
  }
  // The people were collected before the job type was known. If the private box was ticked, people
  // were chosen and the box was cleared again, the choice is dropped here.
  if (is.tur != SubeIsi::Tur::OzelOlustur && is.tur != SubeIsi::Tur::OzelGuncelle) is.kisiler.clear();
  return is;
}

// ---- Silme onayı ----

SilmeMetinleri silme_metinleri(const pencereler::SubeSil& s) {
  if (const auto* k = std::get_if<pencereler::SilinecekKayit>(&s.hedef)) {
    return {fmt::format("“{}” silinsin mi?", k->ad), "Adres defterinden herkes için silinir."};
  }
  // std::get throws if the variant holds something else, so a further kind of target needs its own
  // case before this line, and likewise in silme_eylemi.
  const auto& b = std::get<pencereler::SilinecekSube>(s.hedef);
  return {fmt::format("“{}” şubesi silinsin mi?", b.ad),
          b.ozel ? "Özel şubedeki kayıtlar da silinir." : "Şubedeki kayıtlar silinmez, \"Şubesiz\" altında kalır."};
}

Eylem silme_eylemi(const pencereler::SubeSil& s) {
  if (const auto* k = std::get_if<pencereler::SilinecekKayit>(&s.hedef)) return Eylem{eylemler::KaydiSil{k->id}};
  return Eylem{eylemler::SubeyiSil{std::get<pencereler::SilinecekSube>(s.hedef).id}};
}

// ---- İçe aktarma ----

const char* tur_kisaltmasi(KayitTuru t) {
  switch (t) {
    case KayitTuru::Rdp: return "RDP";
    case KayitTuru::Ssh: return "SSH";
    default: return "KS";
  }
}

std::size_t ayri_sube_sayisi(std::span<const IceAktarimSatiri> satirlar) {
  std::vector<std::string> adlar;
  for (const IceAktarimSatiri& s : satirlar) {
    if (!s.sube.empty()) adlar.push_back(s.sube);
  }
  // std::unique merges only neighbours, so equal names must be brought together first. Rows with
  // "B", "A", "B" and an empty branch give A, B, B and a count of 2.
  metinleri_sirala(adlar);
  return static_cast<std::size_t>(std::unique(adlar.begin(), adlar.end()) - adlar.begin());
}

std::string csv_ozeti(std::span<const IceAktarimSatiri> satirlar) {
  return fmt::format("{} kayıt, {} şube bulundu.", satirlar.size(), ayri_sube_sayisi(satirlar));
}

std::string csv_onizleme_satiri(const IceAktarimSatiri& s) {
  std::string m = fmt::format("{} · {} · {}", tur_kisaltmasi(s.kayit.tur), s.kayit.ad, s.kayit.adres);
  if (!s.sube.empty()) m += fmt::format(" · {}", s.sube);
  return m;
}

// `satirlar` holds the computers still to be added and `toplam` all that were reported, so no rows
// with a total above zero means the address book has them all. A total of 12 with 3 rows in 2
// branches gives "12 bilgisayardan 3 yenisi, 2 şubeye eklenecek."
std::string mdm_ozeti(std::span<const IceAktarimSatiri> satirlar, std::uint64_t toplam) {
  if (satirlar.empty() && toplam == 0) {
    return "Varkent'de Kestrova numarası bildiren bilgisayar yok. Bilgisayarlarda Kestrova açık olmalı.";
  }
  if (satirlar.empty()) return fmt::format("{} bilgisayarın hepsi zaten adres defterinde.", toplam);
  return fmt::format("{} bilgisayardan {} yenisi, {} şubeye eklenecek.", toplam, satirlar.size(),
                     ayri_sube_sayisi(satirlar));
}

std::string mdm_onizleme_satiri(const IceAktarimSatiri& s) {
  return fmt::format("{} · {} · {}", s.kayit.ad, s.kayit.adres, s.sube);
}

// The job's error takes precedence over the file's. The result refers into `c` and must not
// outlive it.
const std::optional<std::string>& csv_hatasi(const pencereler::Csv& c) { return c.is.hata ? c.is.hata : c.dosya.hata; }

std::vector<std::string> dosya_secici_argumanlari() {
  return {"--file-selection", "--title=CSV'den içe aktar", "--file-filter=CSV | *.csv *.txt"};
}

std::optional<std::string> secilen_dosya(std::string_view cikti, std::optional<int> kod) {
  // A missing exit code also compares unequal to 0, so a process that gave none counts as no
  // selection.
  if (kod != 0) return std::nullopt;
  while (!cikti.empty() && (cikti.back() == '\n' || cikti.back() == '\r')) cikti.remove_suffix(1);
  // Only line ends were removed, so spaces in the path survive: "/a b.csv" followed by a newline
  // becomes "/a b.csv". Output of nothing but line ends counts as no file.
  if (cikti.empty()) return std::nullopt;
  return std::string(cikti);
}

}  // namespace kestrova::ana
