/*
 * Works out one frame's record list without drawing: which rows the page shows, how they are
 * grouped and titled, and what the count line says. `liste_modeli` takes the page's rows, collects
 * the tag chips, applies tag and search, sorts grouped pages by branch, then adds headings and
 * counts. Its rows point into `g.kayitlar`, so a model is usable only while that vector stays
 * unchanged. Key handling and selection repair then run on the finished rows and rewrite the
 * caller's selected id. The search cache is the only state kept from one call to the next.
 */
#include "kestrova/sayfalar/defter_listesi_modeli.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <fmt/core.h>

#include "kestrova/kayitlar/ortam.hpp"
#include "kestrova/sayfalar/arama_modeli.hpp"

namespace kestrova::ana {

namespace {

// A branch page and the branchless page hold one group each, so a heading there would only repeat
// the page title.
bool gruplu_mu(Sayfa::Tur t) {
  return t != Sayfa::Tur::Sube && t != Sayfa::Tur::Subesiz;
}

// Şube kimliğinden ad: kimliği eşit ilk şube (`sube_adi`nın kuralı), bir kez kurulur.
class SubeAdlari {
 public:
  // Keys and names are views into the strings of `g`, which must outlive this object.
  // `try_emplace` keeps the first entry when an id repeats, and a locked branch without a name is
  // stored under the `SUBESIZ` label.
  explicit SubeAdlari(const DefterGorunumu& g) {
    adlar_.reserve(g.subeler.size());
    for (const auto& s : g.subeler) adlar_.try_emplace(s.id, s.ad ? std::string_view(*s.ad) : SUBESIZ);
  }
  std::string_view operator()(const std::optional<std::string>& id) const {
    if (!id) return SUBESIZ;
    const auto it = adlar_.find(*id);
    return it == adlar_.end() ? SUBESIZ : it->second;
  }

 private:
  std::unordered_map<std::string_view, std::string_view> adlar_;
};

// With no tag chosen every record passes. The match is byte for byte, while the colour lookup in
// `etiket_rengi_bul` ignores ASCII case.
bool etiketi_var(const KayitIcerik& k, const std::optional<std::string>& etiket) {
  return !etiket || std::find(k.etiketler.begin(), k.etiketler.end(), *etiket) != k.etiketler.end();
}

// Only A to Z change. Bytes of multi-byte UTF-8 letters pass through untouched, so "Ş" and "ş"
// remain different.
char ascii_kucuk(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ascii_esit(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_kucuk(a[i]) != ascii_kucuk(b[i])) return false;
  }
  return true;
}

// Grupların başlıkları: şube kimliği öncekinden farklı her satırın önünde; sayılar bütün listenin
// o şube kimliğini taşıyan satırlarından.
std::vector<std::optional<GrupBasligi>> basliklari_kur(const SubeAdlari& adlar,
                                                       const std::vector<ListeSatiri>& satirlar) {
  std::vector<std::optional<GrupBasligi>> basliklar(satirlar.size());
  struct Sayi {
    std::size_t toplam = 0, cevrimici = 0;
  };
  std::unordered_map<std::string_view, Sayi> subeli;
  Sayi subesiz;
  // `operator[]` starts a branch at zero the first time it is seen. The keys are views into the
  // records' own ids, so nothing is copied.
  auto sayi = [&](const KayitGorunumu* k) -> Sayi& { return k->sube_id ? subeli[*k->sube_id] : subesiz; };
  for (const ListeSatiri& s : satirlar) {
    Sayi& n = sayi(s.kayit);
    ++n.toplam;
    if (s.durum == 1) ++n.cevrimici;
  }
  for (std::size_t i = 0; i < satirlar.size(); ++i) {
    const KayitGorunumu* k = satirlar[i].kayit;
    // Only the previous row is compared, so the rows must already be sorted by branch: ids A, A, B
    // give headings at 0 and 2, but A, B, A would show A twice, each time with its full total.
    if (i > 0 && satirlar[i - 1].kayit->sube_id == k->sube_id) continue;
    const Sayi& n = sayi(k);
    basliklar[i] = GrupBasligi{std::string(adlar(k->sube_id)), grup_sayaci(n.toplam, n.cevrimici)};
  }
  return basliklar;
}

}  // namespace

std::vector<std::string> etiket_cipleri(const std::vector<ListeSatiri>& satirlar) {
  // Önce ayrı adlar (bir etiketi çoğu zaman birçok kayıt taşır), sonra ortak sıra: hepsini sıralayıp
  // eşit komşuları atmakla aynı liste, her karede binlerce kopya ve karşılaştırma olmadan.
  std::unordered_set<std::string_view> gorulen;
  std::vector<std::string> etiketler;
  for (const ListeSatiri& s : satirlar) {
    for (const std::string& e : s.kayit->icerik.etiketler) {
      // The set holds views of the records' strings, not of the copies in `etiketler`, because
      // growing that vector can move short strings and leave views dangling.
      if (gorulen.insert(e).second) etiketler.push_back(e);
    }
  }
  etiketleri_sirala(etiketler);
  return etiketler;
}

ListeModeli liste_modeli(const DefterGorunumu& g, const Sayfa& sayfa, std::string_view arama,
                         const std::optional<std::string>& secili_etiket, const std::set<std::string>& sik,
                         const CevrimiciBilgisi& cevrimici, AramaOnbellegi* onbellek) {
  ListeModeli m;
  Sayfa::Tur tur = sayfa.tur;
  if (tur == Sayfa::Tur::Sube) {
    const auto it = std::find_if(g.subeler.begin(), g.subeler.end(),
                                 [&](const SubeGorunumu& s) { return s.id == sayfa.sube_id; });
    // Both early returns leave title, rows and headings empty, so the caller has to look at
    // `m.tur` before using the rest.
    if (it == g.subeler.end()) {
      m.tur = ListeTuru::SubeYok;
      return m;
    }
    if (!it->ad) {
      m.tur = ListeTuru::KilitliSube;
      return m;
    }
  } else if (tur != Sayfa::Tur::SikKullanilanlar && tur != Sayfa::Tur::Cevrimici && tur != Sayfa::Tur::Subesiz) {
    // From here on `tur` is one of five values, which is what the `default` branches of the two
    // switches below rely on.
    tur = Sayfa::Tur::TumBilgisayarlar;
  }
  switch (tur) {
    case Sayfa::Tur::SikKullanilanlar: m.baslik = "Sık kullanılanlar"; break;
    case Sayfa::Tur::Cevrimici: m.baslik = "Çevrimiçi"; break;
    case Sayfa::Tur::Sube: m.baslik = sube_adi(g, sayfa.sube_id); break;
    case Sayfa::Tur::Subesiz: m.baslik = SUBESIZ; break;
    default: m.baslik = "Tüm bilgisayarlar"; break;
  }
  m.gruplu = gruplu_mu(tur);

  // Görünümün listesi, görünümün kayıt sırasıyla.
  std::vector<ListeSatiri> gorunum;
  gorunum.reserve(g.kayitlar.size());
  for (const KayitGorunumu& k : g.kayitlar) {
    bool kalir = true;
    switch (tur) {
      case Sayfa::Tur::SikKullanilanlar: kalir = sik.contains(k.id); break;
      case Sayfa::Tur::Sube: kalir = k.sube_id == sayfa.sube_id; break;
      case Sayfa::Tur::Subesiz: kalir = !k.sube_id; break;
      default: break;
    }
    if (!kalir) continue;
    // The status is looked up only for records that passed the page test. The online page needs it
    // as well, so its test comes after the switch and drops status 2 along with 0.
    const auto durum = static_cast<std::uint8_t>(cevrimici_durumu(cevrimici, k.icerik));
    if (tur == Sayfa::Tur::Cevrimici && durum != 1) continue;
    gorunum.push_back({&k, durum});
  }
  // Chips come from the rows before tag and search are applied. Taken from the filtered rows, the
  // other chips could vanish once one is selected.
  m.etiketler = etiket_cipleri(gorunum);

  // Süzgeç ve arama. Sorgu boşsa arama hiç çalışmaz; sorgu ve şube adları karede bir kez hazırlanır.
  const AramaSorgusu sorgu = arama_sorgusu(arama);
  const bool aranir = !sorgu.sozcukler.empty();
  const SubeAdlari adlar(g);
  // The limit uses the record count of the whole view, not of this page, so moving to a small page
  // does not empty the cache.
  if (aranir && onbellek) onbellek->kirp(g.kayitlar.size());
  m.satirlar.reserve(gorunum.size());
  for (const ListeSatiri& s : gorunum) {
    if (!etiketi_var(s.kayit->icerik, secili_etiket)) continue;
    if (aranir) {
      const std::string_view sube = adlar(s.kayit->sube_id);
      const bool uyar = onbellek ? sorguya_uyar(sorgu, onbellek->samanlik(*s.kayit, sube), s.kayit->icerik.ad)
                                 : sorguya_uyar(sorgu, arama_samanligi(s.kayit->icerik, sube), s.kayit->icerik.ad);
      if (!uyar) continue;
    }
    m.satirlar.push_back(s);
  }

  if (m.gruplu && m.satirlar.size() >= 2) {
    // Sıralama kayıt göstergeleriyle çalışır; durumlar görünümdeki yerlerinden geri alınır.
    std::vector<std::uint8_t> durumlar(g.kayitlar.size(), 2);
    std::vector<const KayitGorunumu*> sirali;
    sirali.reserve(m.satirlar.size());
    for (const ListeSatiri& s : m.satirlar) {
      sirali.push_back(s.kayit);
      // Subtracting `data()` gives the record's index in the view. Rows for records 4 and 1 with
      // statuses 1 and 0 set `durumlar[4]` to 1 and `durumlar[1]` to 0; if sorting puts record 1
      // first, the loop below writes back 0, then 1.
      durumlar[static_cast<std::size_t>(s.kayit - g.kayitlar.data())] = s.durum;
    }
    satirlari_subeye_gore_sirala(sirali, g);
    for (std::size_t i = 0; i < sirali.size(); ++i) {
      m.satirlar[i] = {sirali[i], durumlar[static_cast<std::size_t>(sirali[i] - g.kayitlar.data())]};
    }
  }
  if (m.gruplu) {
    // Must follow the sort, since headings are placed by comparing neighbouring rows.
    m.basliklar = basliklari_kur(adlar, m.satirlar);
  } else {
    m.basliklar.assign(m.satirlar.size(), std::nullopt);
  }
  m.sayac = sayac_metni(arama, m.satirlar);
  return m;
}

// The returned view points into the cache entry. Map growth does not move entries, so it holds
// until this record's text is rebuilt or `kirp` clears the map.
std::string_view AramaOnbellegi::samanlik(const KayitGorunumu& k, std::string_view sube_adi) {
  const KayitIcerik& ic = k.icerik;
  auto [it, yeni] = girdiler_.try_emplace(k.id);
  Girdi& g = it->second;
  // `yeni` is needed because a fresh entry has empty fields and would look up to date for a record
  // whose fields are all empty. Anything else that goes into the search text must also be stored
  // and compared here.
  if (yeni || g.ad != ic.ad || g.adres != ic.adres || g.sube != sube_adi || g.etiketler != ic.etiketler) {
    g.ad = ic.ad;
    g.adres = ic.adres;
    g.sube = sube_adi;
    g.etiketler = ic.etiketler;
    g.samanlik = arama_samanligi(ic, sube_adi);
  }
  return g.samanlik;
}

void AramaOnbellegi::kirp(std::size_t kayit_sayisi) {
  // Entries are never removed singly, so those of deleted records pile up until this limit. With
  // 100 records 264 entries stay and 265 clear the map; the added 64 spares small books from
  // frequent rebuilding.
  if (girdiler_.size() > 2 * kayit_sayisi + 64) girdiler_.clear();
}

std::string grup_sayaci(std::size_t toplam, std::size_t cevrimici) {
  return fmt::format("{} bilgisayar · {} çevrimiçi", toplam, cevrimici);
}

std::string sayac_metni(std::string_view arama, const std::vector<ListeSatiri>& satirlar) {
  const std::string_view kirpik = unicode_bosluk_kirp(arama);
  // A search of only blanks trims to nothing and falls through to the ordinary counts. Both forms
  // count the filtered rows.
  if (!kirpik.empty()) return fmt::format("\"{}\" için {} sonuç", kirpik, satirlar.size());
  const auto cevrimici =
      std::count_if(satirlar.begin(), satirlar.end(), [](const ListeSatiri& s) { return s.durum == 1; });
  return grup_sayaci(satirlar.size(), static_cast<std::size_t>(cevrimici));
}

std::optional<std::string> cipe_tiklandi(const std::optional<std::string>& secili, const std::string& ad) {
  if (secili == ad) return std::nullopt;
  return ad;
}

void tuslari_isle(const std::vector<ListeSatiri>& satirlar, ListeTuslari t, std::optional<std::string>& secili,
                  std::vector<Eylem>& eylemler) {
  // Besides having nothing to select, an empty list would make `size() - 1` below wrap around.
  if (satirlar.empty()) return;
  std::optional<std::size_t> yer;
  if (secili) {
    for (std::size_t i = 0; i < satirlar.size(); ++i) {
      if (satirlar[i].kayit->id == *secili) {
        yer = i;
        break;
      }
    }
  }
  // Movement stops at the last row instead of wrapping, and a selection that is not in the list
  // starts at the first row.
  if (t.asagi) secili = satirlar[yer ? std::min(*yer + 1, satirlar.size() - 1) : 0].kayit->id;
  // Uses the same starting `yer` as the line above: from row 3 with both keys pressed, row 4 is
  // written first and then replaced by row 2.
  if (t.yukari) secili = satirlar[yer && *yer > 0 ? *yer - 1 : 0].kayit->id;
  // Runs after the arrows, so Enter in the same frame connects to the newly selected record.
  if (t.enter && secili) eylemler.push_back(Eylem{eylemler::KaydaBaglan{*secili}});
}

void secimi_duzelt(const std::vector<ListeSatiri>& satirlar, std::optional<std::string>& secili) {
  // Keeping the selection here lets it reappear when a search without results is cleared.
  if (satirlar.empty()) return;
  const bool listede = secili && std::any_of(satirlar.begin(), satirlar.end(),
                                             [&](const ListeSatiri& s) { return s.kayit->id == *secili; });
  if (!listede) secili = satirlar.front().kayit->id;
}

// At w = 800 the last connection starts at 654, the address at 272 and tags at 422, leaving 232,
// so tags show. At w = 400 the limits are 360, 190 and 340; only 20 remains and tags are hidden.
KolonDuzeni kolon_duzeni(float w, bool gruplu) {
  KolonDuzeni d;
  d.gruplu = gruplu;
  d.genislik = w;
  d.son_baglanti_var = w > 760;
  // Without the last connection column this position is still needed as the right limit for the
  // tags.
  d.son_baglanti_x = d.son_baglanti_var ? w - 146 : w - 40;
  d.adres_x = std::clamp(0.34f * w, 190.0f, 330.0f);
  d.etiketler_x = d.adres_x + 150;
  d.etiketler_var = d.son_baglanti_x - d.etiketler_x > 70;
  return d;
}

std::string adres_metni(const KayitIcerik& k) {
  std::optional<std::uint16_t> varsayilan;
  if (k.tur == KayitTuru::Rdp) varsayilan = 3389;
  if (k.tur == KayitTuru::Ssh) varsayilan = 22;
  // A record without a port counts as using the default: SSH with 2222 shows the port, with 22 or
  // none only the address.
  if (varsayilan && k.port && *k.port != *varsayilan) return fmt::format("{}:{}", k.adres, *k.port);
  return k.adres;
}

Renk etiket_rengi_bul(const std::vector<Etiket>& etiketler, std::string_view ad) {
  for (const Etiket& e : etiketler) {
    if (ascii_esit(e.ad, ad)) return e.renk;
  }
  return Renk::Gri;
}

std::optional<std::uint64_t> son_baglanti_zamani(const std::vector<SonBaglanti>& son, const KayitIcerik& k) {
  std::optional<std::uint64_t> en_son;
  for (const SonBaglanti& b : son) {
    // The list need not be in time order, because every match is compared. The `!en_son` test
    // admits the first match even if its time is 0.
    if (b.hedef == k.adres && b.tur == k.tur && (!en_son || b.zaman > *en_son)) en_son = b.zaman;
  }
  return en_son;
}

YildizCizimi yildiz_cizimi(bool sik, bool satir_secili_ya_da_ustunde, bool yildiz_ustunde) {
  if (sik) return YildizCizimi::Dolu;
  // Checked before the row state: with the pointer on the star of a selected row both flags are
  // true, and the other order would give grey instead of amber.
  if (yildiz_ustunde) return YildizCizimi::BosAmber;
  if (satir_secili_ya_da_ustunde) return YildizCizimi::BosGri;
  return YildizCizimi::Yok;
}

const char* yildiz_ipucu(bool sik) { return sik ? "Sık kullanılanlardan çıkar" : "Sık kullanılanlara ekle"; }

std::string yildiz_kimligi(std::string_view kayit_id) {
  std::string s = "yildiz:";
  s += kayit_id;
  return s;
}

}  // namespace kestrova::ana
