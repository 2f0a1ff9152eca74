/*
 * Makes the connect page's decisions from the application state: sizes, the text to copy, the card
 * section, the suggestions for typed text and the strips. The functions read the state without
 * changing it and return fresh values, with clicks carried as ready-made actions inside the cards.
 * Cards and suggestions look into the address book only while the vault is open, and take online
 * status from one snapshot per call. The suggestion list is built in a fixed order, because later
 * sources are checked against the rows already in it.
 */
#include "kestrova/sayfalar/baglan_modeli.hpp"

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include <fmt/core.h>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/arayuz/bilesenler_modeli.hpp"
#include "kestrova/arayuz/eylem_isleme.hpp"
#include "kestrova/defter/gorunum.hpp"
#include "kestrova/defter/siralama.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "kestrova/kayitlar/surum.hpp"
#include "kestrova/sayfalar/arama_modeli.hpp"
#include "kestrova/sayfalar/pencere_parcalari_modeli.hpp"
#include "kestrova/sayfalar/sayfalar_ic.hpp"
#include "kestrova/kayitlar/metinler_platform.hpp"

namespace kestrova::ana {

namespace {

// Son bağlantının kaydı: adresi bayt bayt eşit ve türü aynı ilk yüklü kayıt (öneri satırı onunla bağlanır).
const KayitGorunumu* son_baglantinin_kaydi(const Uygulama& u, const SonBaglanti& s) {
  // The returned pointer refers into the loaded address book, so it lasts only as long as that
  // list stays unchanged; the caller copies the id out at once.
  if (!u.defter_gorunumu) return nullptr;
  for (const auto& k : u.defter_gorunumu->kayitlar) {
    if (k.icerik.adres == s.hedef && k.icerik.tur == s.tur) return &k;
  }
  return nullptr;
}

// U+0020'leri atıp Unicode küçük harfe çevirir (adres eşitliği için).
std::string bosluksuz_kucuk(std::string_view s) {
  std::string b;
  b.reserve(s.size());
  for (char c : s) {
    // Removing the space byte is harmless in UTF-8, since it never occurs inside a multi-byte
    // character. "123 456 789" and "123456789" become equal.
    if (c != ' ') b.push_back(c);
  }
  return kucult(b);
}

// True also guarantees that the address book view exists; baglan_bolumu and onerileri_kur
// dereference it on that basis.
bool kasa_acik(const Uygulama& u) { return u.defter_gorunumu && u.defter_gorunumu->kasa_acik; }

}  // namespace

// ---- Ölçüler ----

float alt_serit_yuksekligi(float h) { return h < 560 ? 150.0f : 178.0f; }
float ust_bosluk(float h) { return h < 600 ? 22.0f : 40.0f; }
float numara_karti_genisligi(float w) { return std::min(0.45f * w, 390.0f); }
// A width of 800 gives 728. At 400 the lower bound gives 420, wider than the space, so the caller
// has to keep its centring offset from going negative.
float orta_sutun_genisligi(float w) { return std::clamp(w - 72.0f, 420.0f, 760.0f); }
// The 36 is three gaps of 12 between four cards: a width of 756 gives cards of 180.
std::pair<float, float> kart_olcusu(float a, float b) { return {(a - 36.0f) / 4.0f, std::clamp(b - 2.0f, 84.0f, 112.0f)}; }

// ---- Numara kartı ----

std::optional<std::string> kopyalama_metni(const Uygulama& u) {
  if (!u.kendi_numarasi) return std::nullopt;
  std::optional<std::string> sifre;
  if (u.host_durumu) {
    std::string s = u.host_durumu->gecici->oku();
    // An empty password counts as unknown, so the text then carries the ID alone.
    if (!s.empty()) sifre = std::move(s);
  }
  return kimlik_metni(numara_bicimle(*u.kendi_numarasi), sifre);
}

bool kopyalandi_mi(const std::optional<std::pair<std::string, std::chrono::steady_clock::time_point>>& son,
                   std::string_view anahtar, std::chrono::steady_clock::time_point simdi) {
  // The key must match too, so a copy made under another key does not switch this label.
  if (!son || son->first != anahtar) return false;
  return simdi - son->second < KOPYALANDI_SURESI;  // geri giden saatte fark eksidir: kopyalandı sayılır
}

// ---- Kartlar ----

bool hesapla_girildi(const Uygulama& u) { return u.cihaz_kaydi.has_value(); }

std::optional<BaglanBolumu> baglan_bolumu(const Uygulama& u, std::uint64_t simdi) {
  constexpr std::size_t EN_COK = 4;
  if (kasa_acik(u) && !u.sik_kullanilanlar.empty()) {
    BaglanBolumu b{"Sık kullanılanlar", Sayfa{Sayfa::Tur::SikKullanilanlar, {}}, {}};
    const CevrimiciBilgisi bilgi = cevrimici_bilgisi(u);
    for (const auto& k : u.defter_gorunumu->kayitlar) {
      if (b.kartlar.size() == EN_COK) break;
      // Walking the address book rather than the favourites gives cards in book order and drops
      // favourites whose record is not loaded.
      if (!u.sik_kullanilanlar.contains(k.id)) continue;
      // The numeric value of the online status is passed straight into the card, so the enum has
      // to keep matching the card's codes 0, 1 and 2.
      b.kartlar.push_back(BaglanKarti{sube_adi(*u.defter_gorunumu, k.sube_id), k.icerik.ad, k.icerik.adres,
                                      static_cast<std::uint8_t>(cevrimici_durumu(bilgi, k.icerik)),
                                      Eylem{eylemler::KaydaBaglan{k.id}}});
    }
    // If no favourite matched a loaded record, the choice moves on to recent connections instead
    // of showing an empty section.
    if (!b.kartlar.empty()) return b;
  }
  if (!u.son_baglantilar.empty()) {
    BaglanBolumu b{"Son bağlantılar", Sayfa{Sayfa::Tur::Gecmis, {}}, {}};
    for (std::size_t i = 0; i < u.son_baglantilar.size() && i < EN_COK; ++i) {
      const SonBaglanti& s = u.son_baglantilar[i];
      b.kartlar.push_back(BaglanKarti{ne_zaman_yaz(s.zaman, simdi), s.ad, s.hedef, 2, son_baglanti_eylemi(u.defter_gorunumu, s)});
    }
    return b;
  }
  if (!u.yerel_bilgisayarlar.empty()) {
    BaglanBolumu b{"Bu ağda", Sayfa{Sayfa::Tur::Gecmis, {}}, {}};
    for (std::size_t i = 0; i < u.yerel_bilgisayarlar.size() && i < EN_COK; ++i) {
      const YerelBilgisayar& y = u.yerel_bilgisayarlar[i];
      const std::string n = numara_bicimle(y.numara);
      // The grouped number is both the address shown and the target of the action. Computers found
      // on the local network get the online dot.
      b.kartlar.push_back(BaglanKarti{y.ip, y.ad, n, 1, Eylem{eylemler::HedefeBaglan{n, y.ad}}});
    }
    return b;
  }
  return std::nullopt;
}

// ---- Bağlan kutusu ----

bool dogrudan_hedef_mi(std::string_view q) {
  if (q.empty()) return false;
  if (numara_coz(q)) return true;
  if (q.find('@') != std::string_view::npos) return true;
  if (ip_adresi_mi(q)) return true;
  // A plain word without a dot stays a search text. Past this point "pc-1.ofis:5000" passes, while
  // a space or a non-ASCII letter such as "ş" fails.
  if (q.find('.') == std::string_view::npos) return false;
  return std::all_of(q.begin(), q.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == ':';
  });
}

std::vector<Oneri> onerileri_kur(const Uygulama& u, std::string_view q) {
  constexpr std::size_t KAYIT_SINIRI = 6, SON_SINIRI = 3, TOPLAM = 8;
  std::vector<Oneri> liste;
  // Needed because an empty search text would be found in every recent connection and local
  // computer below.
  if (q.empty()) return liste;
  const std::string f = turkce_kucult(q);

  // Kayıtlar: uyanlar sıralanır (önek, çevrimiçi, ad; eşitlikte defterdeki sıra), ilk altısı.
  std::vector<DefterOnerisi> kayitlar;
  if (kasa_acik(u)) {
    const DefterGorunumu& g = *u.defter_gorunumu;
    const CevrimiciBilgisi bilgi = cevrimici_bilgisi(u);
    // Sort key of a matching record. The flags are negated because false sorts before true, which
    // puts name prefixes first and online computers next. The position makes keys unique, so the
    // order does not vary between frames. The name is a view into the address book and must not
    // outlive it.
    struct Aday {
      bool onek_degil, cevrimici_degil;
      std::string_view ad;
      std::size_t sira;
      std::string sube;
      auto anahtar() const { return std::tie(onek_degil, cevrimici_degil, ad, sira); }
    };
    std::vector<Aday> adaylar;
    const AramaSorgusu sorgu = arama_sorgusu(q);
    for (std::size_t i = 0; i < g.kayitlar.size(); ++i) {
      const KayitGorunumu& k = g.kayitlar[i];
      std::string sube = sube_adi(g, k.sube_id);
      if (!aramaya_uyar(sorgu, k.icerik, sube)) continue;
      // Ürün türünden olmayan ya da adresi numara olmayan kayıt çevrimiçi sayılmaz (durumu belirsiz).
      const bool cevrimici = cevrimici_durumu(bilgi, k.icerik) == CevrimiciDurumu::Cevrimici;
      adaylar.push_back(Aday{!turkce_kucult(k.icerik.ad).starts_with(f), !cevrimici, k.icerik.ad, i, std::move(sube)});
    }
    const std::size_t n = std::min(adaylar.size(), KAYIT_SINIRI);
    // Only the first n places are ordered, enough for the rows taken below. With no candidates n
    // is 0 and the range is empty.
    std::partial_sort(adaylar.begin(), adaylar.begin() + static_cast<std::ptrdiff_t>(n), adaylar.end(),
                      [](const Aday& a, const Aday& b) { return a.anahtar() < b.anahtar(); });
    for (std::size_t i = 0; i < n; ++i) {
      const KayitGorunumu& k = g.kayitlar[adaylar[i].sira];
      kayitlar.push_back(DefterOnerisi{k.id, k.icerik.ad, k.icerik.adres,
                                       static_cast<std::uint8_t>(cevrimici_durumu(bilgi, k.icerik)),
                                       std::move(adaylar[i].sube), k.icerik.tur, k.icerik.etiketler});
    }
  }

  // Yazılanın kendisi, bir kaydın adresi ona eşit değilse.
  const std::string q_esit = bosluksuz_kucuk(q);
  // Must run before the records are moved into the list. It sees just the records that made the
  // first six, not the whole address book.
  const bool esit_adres = std::any_of(kayitlar.begin(), kayitlar.end(),
                                      [&](const DefterOnerisi& d) { return bosluksuz_kucuk(d.adres) == q_esit; });
  const bool dogrudan = dogrudan_hedef_mi(q) && !esit_adres;
  if (dogrudan) liste.push_back(Oneri{YazilanOneri{std::string(q)}});
  for (auto& d : kayitlar) liste.push_back(Oneri{std::move(d)});

  // Son bağlantılar: uyan ilk üçü; listedeki bir kaydın adresi ya da yazılanın kendisi olanlar düşer.
  std::size_t alinan = 0;
  for (const SonBaglanti& s : u.son_baglantilar) {
    if (alinan == SON_SINIRI) break;
    if (turkce_kucult(s.ad + " " + s.hedef).find(f) == std::string::npos) continue;
    // Counted before the duplicate tests, so a dropped row still uses up one of the three places:
    // if the first of four matches is already listed, the second and third are added and the
    // fourth is not.
    ++alinan;
    const bool kayitta = std::any_of(liste.begin(), liste.end(), [&](const Oneri& o) {
      // Compares with address book rows alone, byte for byte; two recent connections to the same
      // target can both stay.
      const auto* d = std::get_if<DefterOnerisi>(&o.deger);
      return d && d->adres == s.hedef;
    });
    if (kayitta || (dogrudan && bosluksuz_kucuk(s.hedef) == q_esit)) continue;
    const KayitGorunumu* k = son_baglantinin_kaydi(u, s);
    // The record id is attached when the address and type match a loaded record, otherwise the
    // suggestion has none.
    liste.push_back(Oneri{SonOnerisi{s, k ? std::optional(k->id) : std::nullopt}});
  }

  // Bu ağ: ad, gruplu numara ve yalın numara.
  for (const YerelBilgisayar& y : u.yerel_bilgisayarlar) {
    if (liste.size() >= TOPLAM) break;
    // Holding the number in both forms lets it be found whether it is typed with or without
    // grouping.
    const std::string samanlik = turkce_kucult(fmt::format("{} {} {}", y.ad, numara_bicimle(y.numara), y.numara));
    if (samanlik.find(f) != std::string::npos) liste.push_back(Oneri{YerelOneri{y}});
  }
  // The sources above can give 1 typed row, 6 records and 3 recent connections, ten in total, so
  // the last ones are cut.
  if (liste.size() > TOPLAM) liste.resize(TOPLAM);
  return liste;
}

std::size_t secimi_kaydir(std::size_t secili, std::size_t uzunluk, int yon) {
  if (uzunluk == 0) return 0;
  // With 5 rows, moving down from index 4 stays at 4. A yon of zero takes the upward path below.
  if (yon > 0) return std::min(uzunluk - 1, secili + 1);
  return secili > 0 ? secili - 1 : 0;
}

// ---- Giden oturumlar ----

std::string oturum_satiri_metni(const BaslatilanBaglanti& b) {
  if (b.karsi_ad) return fmt::format("{}: oturum açık (ayrı pencerede)", *b.karsi_ad);
  return fmt::format("{} bağlanıyor…", b.hedef);
}

// ---- Şeritler ----

std::uint64_t indirme_yuzdesi(std::uint64_t indirilen, std::uint64_t boyut) {
  // A size of 0 is treated as 1, which avoids dividing by zero: nothing downloaded gives 0, a
  // single byte gives 100.
  const std::uint64_t bolen = std::max<std::uint64_t>(boyut, 1);
  if (indirilen >= bolen) return 100;
  // ⌊100·a / b⌋ iki onlu basamakla, çarpım taşmadan (a < b): 10·a'nın bölümü ve kalanı toplamayla.
  const auto on_kat = [bolen](std::uint64_t x) {
    std::uint64_t bolum = 0, kalan = 0;
    for (int i = 0; i < 10; ++i) {
      // Adds x to the remainder ten times and counts how often the divisor is reached. Comparing
      // with bolen - x avoids forming a sum that could overflow. It requires x < bolen, which the
      // early return ensures, and the remainder stays below bolen as well.
      if (kalan >= bolen - x) {
        kalan -= bolen - x;
        ++bolum;
      } else {
        kalan += x;
      }
    }
    return std::pair{bolum, kalan};
  };
  const auto [onlar, kalan] = on_kat(indirilen);
  // The first pass gives the tens, the second the units from what remained. For 3 of 8: 30 / 8 is
  // 3 remainder 6, then 60 / 8 is 7, so 37.
  return onlar * 10 + on_kat(kalan).first;
}

std::optional<SeritBilgisi> guncelleme_seridi(bool kurulu_eski, const GuncellemeDurumu& g) {
  using T = GuncellemeDurumu::Tur;
  switch (g.tur) {
    case T::SurumYok:
      if (!kurulu_eski) return std::nullopt;
      return SeritBilgisi{SeritTonu::Vurgu, "Bu dosya kurulu Kestrova'dan daha yeni",
                          fmt::format("Kurulu sürümü bununla güncelleyin ({} ({})); yönetici izni istenir.",
                                      SURUM_METNI, YAPI_NUMARASI),
                          SeritDenetimi::Guncelle};
    case T::SurumVar: {
      // Without a version record there is nothing to name or download, so no strip is shown.
      if (!g.surum) return std::nullopt;
      const Surum& s = *g.surum;
      // Release notes take precedence. The size is whole megabytes rounded down: 52428800 bytes
      // print as 50.
      std::string metin = !s.notlar.empty()
                              ? s.notlar
                              : fmt::format("{} MB · imzalı; indirildikten sonra doğrulanıp kurulur.", s.boyut / 1048576);
      return SeritBilgisi{SeritTonu::Vurgu, fmt::format("Yeni sürüm hazır: {}", s.surum), std::move(metin),
                          SeritDenetimi::IndirVeKur};
    }
    case T::Iniyor: {
      // Relaxed order is enough, as the counter is used just as a number to display. A missing
      // counter reads as 0.
      const std::uint64_t inen = g.ilerleme ? g.ilerleme->load(std::memory_order_relaxed) : 0;
      const std::uint64_t boyut = g.surum ? g.surum->boyut : 0;
      return SeritBilgisi{SeritTonu::Vurgu, fmt::format("Yeni sürüm indiriliyor · %{}", indirme_yuzdesi(inen, boyut)),
                          "Bitince doğrulanır ve kurulur; Kestrova yeniden açılır.", SeritDenetimi::Cark};
    }
    case T::Kuruluyor:
      return SeritBilgisi{SeritTonu::Vurgu, "Güncelleme kuruluyor…", "Gözetimsiz erişim kuruluysa yönetici izni istenir.",
                          SeritDenetimi::Cark};
    // Retrying is offered only when the version record is still there; otherwise the strip shows
    // the error without a control.
    case T::GuncellemeHatasi:
      return SeritBilgisi{SeritTonu::Kirmizi, "Güncelleme yapılamadı", g.hata,
                          g.surum ? SeritDenetimi::YenidenDene : SeritDenetimi::Yok};
  }
  return std::nullopt;
}

bool kurulum_seridi_gorunur(const std::optional<std::string>& ornek, bool hizmet_kurulu, bool isaret_var) {
  // This value overrides both the installed service and the marker. Text that is not valid UTF-8
  // is ignored and the normal rule applies.
  if (ornek && gecerli_utf8(*ornek) && ornek->find("kur") != std::string::npos) return true;
  return !hizmet_kurulu && !isaret_var;
}

SeritBilgisi kurulum_seridi_bilgisi() {
  return SeritBilgisi{SeritTonu::Yesil, "Kestrova bu bilgisayara kurulu değil",
                      platform::metinler().kurulum_seridi,
                      SeritDenetimi::KapatVeKur};
}

// Only builds the path; it neither creates the marker nor checks for it.
std::filesystem::path kurulum_seridi_yolu() { return veri_klasoru() / std::string(KURULUM_ISARETI); }

RenkRgba serit_dolgusu(RenkRgba ton) { return carp(ton, 0.1f); }
RenkRgba serit_kenari(RenkRgba ton) { return carp(ton, 0.45f); }

}  // namespace kestrova::ana
