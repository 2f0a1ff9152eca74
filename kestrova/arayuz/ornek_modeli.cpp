/*
 * Builds a fixed set of made-up data and writes it into the ordinary fields of `Uygulama`.
 * `ornek_verisi` makes the base data, `ornek_sozcukleri` turns the given value into flags, and
 * `ornek_durumu_kur` stores the data first and then runs the blocks the flags switch on. That
 * order matters: the blocks edit data already stored, and a later one may replace the page,
 * selection or window set by an earlier one. Record and branch ids such as "k6-1" and "g6" link
 * the parts, so the generated ids and the ones written out must keep matching.
 */
#include "kestrova/arayuz/ornek_modeli.hpp"

#include <array>
#include <cstdio>
#include <ctime>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/arayuz/bilesenler_modeli.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova::ana {

namespace {

constexpr std::array<std::string_view, 12> SUBELER{"Merkez Ofis", "Ataşehir", "Bağcılar", "Bakırköy",
                                                   "Beylikdüzü", "Esenyurt", "Kadıköy Mağaza", "Kartal",
                                                   "Maltepe", "Pendik", "Sancaktepe", "Tuzla Depo"};
constexpr std::size_t KADIKOY = 6;
constexpr std::uint32_t TABAN_NUMARA = 300000000;
constexpr std::uint32_t MUDUR_NUMARASI = 905318260;
constexpr std::uint32_t EV_PC = 482915307;

// Accepts ASCII letters and the twelve Turkish ones listed; a letter such as é counts as no letter
// and is skipped in the code.
bool harf_mi(char32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  constexpr std::u32string_view TURKCE = U"çÇğĞıİöÖşŞüÜ";
  return TURKCE.find(c) != std::u32string_view::npos;
}

// Knows capitals only, so the caller must convert to upper case first; a small ş would pass
// through unchanged.
char32_t turkcesiz(char32_t c) {
  switch (c) {
    case U'İ': return U'I';
    case U'Ş': return U'S';
    case U'Ğ': return U'G';
    case U'Ç': return U'C';
    case U'Ö': return U'O';
    case U'Ü': return U'U';
    default: return c;
  }
}

KayitGorunumu kayit(std::string id, std::string sube, KayitTuru tur, std::string ad, std::string adres,
                    std::vector<std::string> etiketler) {
  KayitGorunumu k;
  k.id = std::move(id);
  k.sube_id = std::move(sube);
  k.icerik.tur = tur;
  k.icerik.ad = std::move(ad);
  k.icerik.adres = std::move(adres);
  k.icerik.etiketler = std::move(etiketler);
  return k;
}

bool icerir(std::string_view deger, std::string_view sozcuk) { return deger.find(sozcuk) != std::string_view::npos; }

void sayfa_ac(Uygulama& u, Sayfa s) {
  // The copy must come before the move below. A page that is not an address book view leaves
  // `son_defter_sayfasi` as it was.
  if (s.defter_gorunumu_mu()) u.son_defter_sayfasi = s;
  u.sayfa = std::move(s);
}

}  // namespace

std::string ornek_kodu(std::string_view sube_adi) {
  std::u32string kod;
  for (char32_t c : utf8_coz(sube_adi)) {
    if (!harf_mi(c)) continue;
    // Upper-casing works on strings and may give more than one character, hence the inner loop and
    // the final cut to three. "Bağcılar" gives B, A, Ğ and so "BAG"; a name with fewer than three
    // letters gives a shorter code.
    for (char32_t b : utf8_coz(buyuk_harfe(utf8_yaz(std::u32string(1, c))))) kod += turkcesiz(b);
    if (kod.size() >= 3) break;
  }
  return utf8_yaz(kod.substr(0, 3));
}

OrnekVeri ornek_verisi() {
  OrnekVeri v;
  DefterGorunumu& d = v.defter;
  for (std::size_t i = 0; i < SUBELER.size(); ++i) {
    d.subeler.push_back(SubeGorunumu{"g" + std::to_string(i), std::string(SUBELER[i]), std::nullopt, 0});
  }
  for (std::size_t i = 0; i < SUBELER.size(); ++i) {
    // i % 4 + 3 gives 3 to 6 records per branch and Kadıköy gets 7, 56 in all; the four records
    // added after the loop make 60.
    const std::size_t sayi = i == KADIKOY ? 7 : i % 4 + 3;
    const std::string kod = ornek_kodu(SUBELER[i]);
    for (std::size_t n = 1; n <= sayi; ++n) {
      char ad[32];
      std::snprintf(ad, sizeof(ad), "%s-KASA-%02zu", kod.c_str(), n);
      // A block of 1000 per branch keeps the numbers distinct: i = 6, n = 1 gives 300006001. The
      // share window in `ornek_durumu_kur` repeats this sum to name the same record.
      const auto numara = static_cast<std::uint32_t>(TABAN_NUMARA + i * 1000 + n);
      std::vector<std::string> etiketler{"Yazarkasa"};
      if (i == KADIKOY && n == 2) etiketler.push_back("Arızalı");
      if (i == KADIKOY && n == 4) etiketler.push_back("Bakımda");
      d.kayitlar.push_back(kayit("k" + std::to_string(i) + "-" + std::to_string(n), "g" + std::to_string(i),
                                 KayitTuru::Kestrova, ad, numara_bicimle(numara), std::move(etiketler)));
      // The fourth record of a branch is offline, so both states appear in the lists.
      v.cevrimici[numara] = n % 4 != 0;
    }
  }
  // The address is `MUDUR_NUMARASI` written out by hand; the two must change together, or the
  // online flag set below would belong to another number.
  d.kayitlar.push_back(kayit("m1", "g6", KayitTuru::Kestrova, "KDK-MUDUR-PC", "905 318 260", {"Müdür"}));
  KayitGorunumu r = kayit("r1", "g6", KayitTuru::Rdp, "KDK-POS-SUNUCU", "10.7.1.10", {"Kritik", "Sunucu"});
  r.icerik.port = 3389;
  r.icerik.kullanici = "ANADOLU\\destek";
  d.kayitlar.push_back(std::move(r));
  d.kayitlar.push_back(kayit("s1", "g6", KayitTuru::Ssh, "KDK-KAMERA-NVR", "admin@10.7.1.5", {"Kamera"}));
  d.kayitlar.push_back(kayit("s2", "g6", KayitTuru::Ssh, "KDK-YAZICI-SRV", "root@10.7.1.6", {"Sunucu"}));
  v.cevrimici[MUDUR_NUMARASI] = true;
  // Yeni bir kasanın dört öntanımlı etiketi ve örneğin üç etiketi.
  d.etiketler = {{"Yazarkasa", Renk::Mavi}, {"Sunucu", Renk::Gri},     {"Kritik", Renk::Kirmizi},
                 {"Bakımda", Renk::Sari},   {"Arızalı", Renk::Kirmizi}, {"Müdür", Renk::Mor},
                 {"Kamera", Renk::Gri}};
  d.okunamayan = 0;
  d.kasa_var = true;
  d.kasa_acik = true;
  d.kasa_yonetebilir = true;
  // These ids must exist among the records above; "k6-1" is the first one generated for Kadıköy.
  v.sik_kullanilanlar = {"k6-1", "m1", "r1"};
  // Yerel ağdaki bilgisayarın numarası hesabın EV-PC'siyle aynıdır.
  v.yerel.push_back(YerelBilgisayar{"192.168.1.40", 7070, EV_PC, "MUHASEBE-01"});
  return v;
}

OrnekSozcukleri ornek_sozcukleri(std::string_view d) {
  using S = OrnekSozcukleri;
  // Pairs a flag with its word through a pointer to member. A new word needs both a field and a
  // row here; without the row its flag stays false.
  struct Sozcuk {
    bool S::*alan;
    std::string_view metin;
  };
  static constexpr Sozcuk SOZCUKLER[] = {
      {&S::sube, "sube"},       {&S::ara, "ara"},           {&S::defter, "defter"}, {&S::yaz, "yaz"},
      {&S::gecmis, "gecmis"},   {&S::bagli, "bagli"},       {&S::ekle, "ekle"},     {&S::giris, "giris"},
      {&S::bekle, "bekle"},     {&S::paylasim, "paylasim"}, {&S::firma, "firma"},   {&S::pencere, "pencere"},
      {&S::kilitli, "kilitli"}, {&S::ozel, "ozel"}};
  S s;
  // A plain substring search, so words may overlap: "bekle" contains "ekle" and sets both flags.
  // With "girisbekle" the record window is therefore built first and then replaced by the sign-in
  // window, which relies on the order of the blocks in `ornek_durumu_kur`.
  for (const Sozcuk& z : SOZCUKLER) s.*z.alan = icerir(d, z.metin);
  return s;
}

// `firma` changes one flag; the computers are the same either way. The list mixes online states,
// share counts and end dates so that the different row forms can be seen.
Bilgisayarlarim ornek_bilgisayarlarim(bool firma) {
  Bilgisayarlarim b;
  b.paylasabilir = true;
  b.yalnizFirmaIci = firma;
  b.kendi = {KendiPc{614207835, "DESTEK-PC", true, 0, false}, KendiPc{EV_PC, "EV-PC", false, 2, false},
             KendiPc{377120448, "ATOLYE-PC", false, 0, false}, KendiPc{605995819, "DEPO-SUNUCU", false, 1, true}};
  b.paylasilanlar = {PaylasilanPc{"p1", MUDUR_NUMARASI, "ANNEMIN-PC", "Elif Örnek", "tam", false, std::nullopt},
                     PaylasilanPc{"p2", 731004512, "OFIS-SUNUCU", "Mert Örnek", "izleme", true,
                                  std::string("2026-11-08T14:30:00.000Z")}};
  return b;
}

std::vector<Kisi> ornek_paylasimlari() {
  // The first person has both optional texts filled in and the second has neither, which shows the
  // row with and without them.
  return {Kisi{"1", "deniz@ornek.invalid", std::string("Deniz Örnek"), "etkin", "tam", false,
               std::string("2099-11-08T13:30:00.000Z"), 180},
          Kisi{"2", "cem@ornek.invalid", std::nullopt, "onay", "izleme", true, std::nullopt, 60}};
}

std::optional<TemaTercihi> ornek_temasi(const std::optional<std::string>& deger) {
  // An empty optional compares unequal to any text, so a missing value falls through to nullopt
  // without a separate check.
  if (deger == "acik") return TemaTercihi::Acik;
  if (deger == "koyu") return TemaTercihi::Koyu;
  return std::nullopt;
}

std::optional<TemaTercihi> ornek_durumu_kur(Uygulama& u, std::string_view deger,
                                            const std::optional<std::string>& tema) {
  OrnekVeri v = ornek_verisi();
  // Defter istemcisi yok: örnek pencereden adres defteri isteği gitmez. Giriş kaydı jetonsuzdur,
  // hesap çağrısı yapılamaz.
  u.defter_istemcisi.reset();
  // An existing device record is kept; the placeholder is used when there is none. The "giris"
  // block below clears either one.
  if (!u.cihaz_kaydi) u.cihaz_kaydi = CihazKaydi{"ornek", std::nullopt};
  u.sik_kullanilanlar = std::move(v.sik_kullanilanlar);
  u.yerel_bilgisayarlar = std::move(v.yerel);
  u.cevrimici = std::move(v.cevrimici);
  // From here on the optional holds a value, which the blocks below rely on when they dereference
  // it unchecked.
  u.defter_gorunumu = std::move(v.defter);

  const OrnekSozcukleri s = ornek_sozcukleri(deger);
  if (s.sube) {
    sayfa_ac(u, Sayfa::sube("g6"));
    u.secili_kayit = "k6-2";
  }
  if (s.ara) u.arama_metni = "kasa 3";
  if (s.defter) {
    sayfa_ac(u, Sayfa{Sayfa::Tur::TumBilgisayarlar, {}});
    u.secili_kayit = "k6-1";
  }
  if (s.yaz) {
    u.hedef_metni = "kdk";
    u.oneriler_acik = true;
    u.odak_istegi = "hedef-kutusu";
  }
  if (s.gecmis) {
    sayfa_ac(u, Sayfa{Sayfa::Tur::Gecmis, {}});
    // Üç son bağlantı (biri Uzak Masaüstü) ve ağda ikinci bir bilgisayar.
    const auto simdi = static_cast<std::uint64_t>(std::time(nullptr));
    // Times count back from now (4 minutes, 3 hours, 26 hours), so the relative texts stay the
    // same whenever the example is opened.
    u.son_baglantilar = {
        SonBaglanti{"482 615 903", "KAD-KASA-01", 482615903, simdi - 240, KayitTuru::Kestrova},
        SonBaglanti{"10.7.1.10", "KDK-POS-SUNUCU", std::nullopt, simdi - 3 * 3600, KayitTuru::Rdp},
        SonBaglanti{"muhasebe@anadolu", "Muhasebe", 731204558, simdi - 26 * 3600, KayitTuru::Kestrova},
    };
    u.yerel_bilgisayarlar.push_back(YerelBilgisayar{"192.168.1.57", 7070, 905118342, "SATIS-LAPTOP"});
  }
  if (s.bagli) u.gelen_oturum = std::pair<std::string, std::uint32_t>{"DESTEK-PC", 614207835};
  if (s.ekle) {
    pencereler::Kayit k;
    k.tur = KayitTuru::Rdp;
    k.ad = "KDK-POS-SUNUCU";
    k.adres = "10.7.1.10";
    k.port = "3389";
    k.kullanici = "ANADOLU\\destek";
    k.etiketler = {"Kritik", "Sunucu"};
    k.sube_id = "g6";
    k.sube_metni = "Kadıköy Mağaza";
    k.port_var = true;
    // Copied at this point, so the private branch that "ozel" adds later is not in the editor's
    // list.
    k.subeler = u.defter_gorunumu->subeler;
    u.acik_pencere = Pencere{std::move(k)};
  }
  if (s.giris) {
    u.cihaz_kaydi.reset();
    pencereler::Hesap h;
    // Tarayıcıyla girişin beklenişi; sağlayıcının dinleyicisi örnekte açılmaz.
    if (s.bekle) h.is.bekliyor = true;
    u.acik_pencere = Pencere{std::move(h)};
  }
  if (s.paylasim) {
    sayfa_ac(u, Sayfa{Sayfa::Tur::TumBilgisayarlar, {}});
    u.bilgisayarlarim = ornek_bilgisayarlarim(s.firma);
    u.cevrimici[EV_PC] = true;
    u.cevrimici[MUDUR_NUMARASI] = true;
    pencereler::Paylas p;
    p.yalniz_firma_ici = s.firma;
    p.kisiler_yuklendi = true;
    // "paylasim" alone opens just the page. With "defter" the window shares an address book record
    // and starts with an empty list of people; otherwise "pencere" shares EV-PC with two people
    // listed. "defter" wins when both are given, and "pencere" has no effect without "paylasim".
    if (s.defter) {
      p.numara = TABAN_NUMARA + KADIKOY * 1000 + 1;
      p.etiket = "KAD-KASA-01";
      p.eposta = "deniz@ornek.invalid";
      p.sure_dk = 180;
      u.acik_pencere = Pencere{std::move(p)};
    } else if (s.pencere) {
      p.numara = EV_PC;
      p.etiket = "EV-PC";
      p.kisiler = ornek_paylasimlari();
      p.eposta = "yeni@ornek.invalid";
      u.acik_pencere = Pencere{std::move(p)};
    }
  }
  if (s.kilitli) u.defter_gorunumu->kasa_acik = false;
  if (s.ozel) {
    Ozel kilit;
    kilit.kisiler = std::vector<std::string>{"ornek-kisi"};
    // "g12" follows the generated g0 to g11, so it clashes with none of them. The name is left
    // empty, unlike the other branches, and the page opened next must use the same id.
    u.defter_gorunumu->subeler.push_back(SubeGorunumu{"g12", std::nullopt, std::move(kilit), 1});
    sayfa_ac(u, Sayfa::sube("g12"));
  }
  return ornek_temasi(tema);
}

// Reads the environment on each call and leaves the rest to the other overload, which takes the
// theme as an argument and so can run without that variable.
std::optional<TemaTercihi> ornek_durumu_kur(Uygulama& u, std::string_view deger) {
  return ornek_durumu_kur(u, deger, ortam_metni("KESTROVA_TEMA"));
}

}  // namespace kestrova::ana
