/*
 * Turns application state and the address book view into finished texts, counts, colours and
 * screen choices for the side column, the detail panel and the lock screens. Most functions only
 * read their inputs and return new values, so they can be called in any order; the password
 * accessors instead hand out references into `Uygulama`, and `secili_kayit_bul` a pointer into the
 * view. Record status comes from `cevrimici_durumu` with its three values, while own and shared
 * computers are looked up by number in `u.cevrimici`.
 */
#include "kestrova/sayfalar/defter_modeli.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include <fmt/core.h>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "kestrova/sayfalar/arama_modeli.hpp"

namespace kestrova::ana {

namespace {

std::string numara_metni(std::uint32_t n) { return numara_bicimle(n); }

// A number missing from the map gives the same answer as one known to be offline; there is no
// separate unknown state here.
bool haritada_cevrimici(const Uygulama& u, std::uint32_t numara) {
  const auto i = u.cevrimici.find(numara);
  return i != u.cevrimici.end() && i->second;
}

// `std::isspace` depends on the locale and is undefined for negative `char` values, which UTF-8
// bytes can be. Only ASCII blanks count, so a note holding just a non-breaking space still counts
// as text.
bool bosluk_mu(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// These three return the stored strings themselves, so edits land directly in the application
// state. Each slot number must stay distinct or two password fields would share their text.
std::string& kasa_sifresi_girisi(Uygulama& u) { return u.defter_metinleri[1]; }
std::string& kasa_sifresi_tekrari(Uygulama& u) { return u.defter_metinleri[2]; }
std::string& sube_sifresi_girisi(Uygulama& u) { return u.defter_metinleri[3]; }

std::string turkce_buyuk(std::string_view metin) {
  std::string ara;
  // "İ" takes two bytes where "i" takes one, so the spare 8 covers eight replacements before the
  // buffer has to grow.
  ara.reserve(metin.size() + 8);
  for (char c : metin) {
    // Plain Unicode upper-casing turns "i" into "I", which is a different letter in Turkish;
    // replaced first, "Şirket" becomes "ŞİRKET". Testing single bytes works because an ASCII byte
    // never occurs inside a multi-byte UTF-8 character.
    if (c == 'i') {
      ara += "İ";
    } else {
      ara += c;
    }
  }
  return buyuk_harfe(ara);
}

std::vector<Nokta> kilit_kemeri(float px, float cy) {
  std::vector<Nokta> n;
  for (int k = 0; k <= 8; ++k) {
    // The angle runs from π to 2π, where the sine is zero or negative, so with y growing downwards
    // the arch rises: k = 0 gives (px - 2.6, cy - 1.2), k = 4 gives (px, cy - 4), k = 8 gives (px
    // + 2.6, cy - 1.2). Dividing by 8.0 matters, as integer division would give 0 up to k = 7.
    const double t = (1.0 + k / 8.0) * std::numbers::pi;
    n.push_back(Nokta{px + 2.6f * static_cast<float>(std::cos(t)), cy - 1.2f + 2.8f * static_cast<float>(std::sin(t))});
  }
  return n;
}

std::array<GorunumSatiri, 3> gorunum_satirlari(const Uygulama& u, const DefterGorunumu& g) {
  std::size_t sik = 0, cevrimici = 0;
  for (const auto& k : g.kayitlar) {
    // Counts favourites that exist in this view rather than the size of the set, so the number
    // matches the page's rows before tag and search.
    if (u.sik_kullanilanlar.contains(k.id)) ++sik;
    if (cevrimici_durumu(u, k.icerik) == 1) ++cevrimici;
  }
  auto satir = [&](Sayfa::Tur tur, const char* baslik, std::size_t sayi) {
    Sayfa s{tur, {}};
    return GorunumSatiri{s, baslik, std::to_string(sayi), u.sayfa == s};
  };
  return {satir(Sayfa::Tur::TumBilgisayarlar, "Tüm bilgisayarlar", g.kayitlar.size()),
          satir(Sayfa::Tur::SikKullanilanlar, "Sık kullanılanlar", sik),
          satir(Sayfa::Tur::Cevrimici, "Çevrimiçi", cevrimici)};
}

std::vector<KendiSatiri> kendi_satirlari(const Uygulama& u) {
  std::vector<KendiSatiri> r;
  if (!u.bilgisayarlarim || !u.bilgisayarlarim->paylasabilir) return r;
  for (const KendiPc& pc : u.bilgisayarlarim->kendi) {
    KendiSatiri s;
    s.numara = pc.numara;
    s.ad = pc.ad;
    s.bu = pc.buBilgisayar;
    s.baslik = pc.buBilgisayar ? fmt::format("{} (bu)", pc.ad) : pc.ad;
    if (pc.paylasimSayisi > 0) s.sayi = fmt::format("{} kişi", pc.paylasimSayisi);
    s.ipucu = pc.buBilgisayar ? "Bu bilgisayar"
                              : fmt::format("{} · tıklayınca şifresiz bağlanılır", numara_metni(pc.numara));
    // This computer counts as online without a lookup, so its row does not depend on the map
    // having an entry for it.
    s.cevrimici = pc.buBilgisayar || haritada_cevrimici(u, pc.numara);
    r.push_back(std::move(s));
  }
  return r;
}

std::vector<PaylasilanSatiri> paylasilan_satirlari(const Uygulama& u) {
  std::vector<PaylasilanSatiri> r;
  if (!u.bilgisayarlarim) return r;
  for (const PaylasilanPc& pc : u.bilgisayarlarim->paylasilanlar) {
    PaylasilanSatiri s;
    s.numara = pc.numara;
    s.ad = pc.ad;
    s.alt = fmt::format("{} paylaştı", pc.paylasan);
    s.izleme = pc.izin == "izleme";
    // The parts join into one hint: a view-only share that asks reads "Yalnız izleme · her
    // bağlantıda sorulur" between the number and the click text.
    std::string erisim = s.izleme ? "Yalnız izleme" : "Tam denetim";
    if (pc.sor) erisim += " · her bağlantıda sorulur";
    s.ipucu = fmt::format("{} · {} · tıklayınca şifresiz bağlanılır", numara_metni(pc.numara), erisim);
    s.cevrimici = haritada_cevrimici(u, pc.numara);
    r.push_back(std::move(s));
  }
  return r;
}

SubeListesi sube_listesi_modeli(const Uygulama& u, const DefterGorunumu& g) {
  SubeListesi l;
  // Şube başına (toplam, çevrimiçi): kayıtlar bir kez taranır.
  std::unordered_map<std::string_view, std::pair<std::size_t, std::size_t>> sayilar;
  std::size_t subesiz = 0;
  for (const auto& k : g.kayitlar) {
    // Only records with no branch id count here, the same test the `Subesiz` page uses in
    // `liste_modeli`.
    if (!k.sube_id) {
      ++subesiz;
      continue;
    }
    auto& [toplam, cevrimici] = sayilar[*k.sube_id];
    ++toplam;
    if (cevrimici_durumu(u, k.icerik) == 1) ++cevrimici;
  }
  for (const SubeGorunumu& s : g.subeler) {
    const auto i = sayilar.find(s.id);
    // A branch without records never entered the map and shows as 0/0.
    const std::size_t toplam = i == sayilar.end() ? 0 : i->second.first;
    const std::size_t cevrimici = i == sayilar.end() ? 0 : i->second.second;
    SubeSatiri r;
    r.id = s.id;
    r.sayfa = Sayfa::sube(s.id);
    if (s.ad) {
      r.baslik = *s.ad;
      // Online comes first, then the total: two online out of five is "2/5".
      r.sayi = fmt::format("{}/{}", cevrimici, toplam);
      r.cevrimici_var = cevrimici > 0;
    } else {
      // `cevrimici_var` stays unset for a locked branch, which means no dot, unlike false, which
      // means a grey one.
      r.baslik = "Kilitli şube";
      r.sayi = "—";
    }
    // True in two cases: the name cannot be shown, or it can but the branch has a lock of its own.
    r.kilit = !s.ad || s.kilit.has_value();
    r.secili = u.sayfa == r.sayfa;
    l.satirlar.push_back(std::move(r));
  }
  if (subesiz > 0) {
    SubeSatiri r;
    r.baslik = std::string(SUBESIZ);
    r.sayi = std::to_string(subesiz);
    // The scan above gathers no status for branchless records, so this row's dot is always grey.
    r.cevrimici_var = false;
    r.sayfa = Sayfa{Sayfa::Tur::Subesiz, {}};
    r.secili = u.sayfa == r.sayfa;
    l.satirlar.push_back(std::move(r));
  }
  // Looks at the branches, not the rows, so it can be true while the "Şubesiz" row is present.
  l.sube_yok = g.subeler.empty();
  return l;
}

BuBilgisayar bu_bilgisayar(const Uygulama& u) {
  BuBilgisayar b;
  b.numara = u.kendi_numarasi ? numara_metni(*u.kendi_numarasi) : "— — —";
  if (u.host_durumu) b.sifre = u.host_durumu->gecici->oku();
  // Comes last because the copied text is built from the number and password set just above.
  b.kopya_metni = kimlik_metni(b.numara, b.sifre);
  return b;
}

bool kopyalandi_mi(const Uygulama& u, std::string_view anahtar, std::chrono::steady_clock::time_point simdi) {
  // The limit is exclusive: 1499 ms still counts, 1500 ms does not. A steady clock keeps this
  // right when the system time is changed.
  return u.kopyalanan && u.kopyalanan->first == anahtar && simdi - u.kopyalanan->second < std::chrono::milliseconds(1500);
}

// RDP and SSH return their type name and ignore `cevrimici`. For the remaining type, anything
// other than 1 or 2 reads as "Kapalı".
KayitDurumu kayit_durumu(KayitTuru tur, std::uint8_t cevrimici) {
  switch (tur) {
    case KayitTuru::Rdp: return {"Uzak Masaüstü (RDP)", DurumRengi::Vurgu};
    case KayitTuru::Ssh: return {"SSH", DurumRengi::Vurgu};
    case KayitTuru::Kestrova: break;
  }
  if (cevrimici == 1) return {"Çevrimiçi", DurumRengi::Basari};
  if (cevrimici == 2) return {"Durum bilinmiyor", DurumRengi::Pasif};
  return {"Kapalı", DurumRengi::Pasif};
}

RenkRgba durum_rengi(const Palet& p, DurumRengi r) {
  switch (r) {
    case DurumRengi::Vurgu: return p.vurgu;
    case DurumRengi::Basari: return p.basari;
    case DurumRengi::Pasif: break;
  }
  return p.pasif;
}

NotRenkleri not_renkleri(const Palet& p) {
  if (p.koyu) return {onaltilik(0x4A3D14), onaltilik(0x2A2310), p.uyari};
  return {onaltilik(0xF5E2A8), onaltilik(0xFFF8E6), onaltilik(0x92600A)};
}

RenkRgba bu_bilgisayar_dolgusu(const Palet& p) { return p.koyu ? p.yuzey : onaltilik(0xFFFFFF); }

KayitDetayi kayit_detayi(const Uygulama& u, const DefterGorunumu& g, const KayitGorunumu& k) {
  const KayitIcerik& c = k.icerik;
  KayitDetayi d;
  d.cevrimici = cevrimici_durumu(u, c);
  d.durum = kayit_durumu(c.tur, d.cevrimici);
  d.ad = c.ad;
  d.alt = fmt::format("{} · {}", sube_adi(g, k.sube_id), tur_etiketi(c));
  const bool rdp_ssh = c.tur == KayitTuru::Rdp || c.tur == KayitTuru::Ssh;
  d.satirlar.push_back({"Adres", c.adres});
  // Shown even when it is the default port, unlike `adres_metni`, which leaves the default out.
  if (c.port && rdp_ssh) d.satirlar.push_back({"Port", std::to_string(*c.port)});
  if (c.kullanici) d.satirlar.push_back({"Kullanıcı", *c.kullanici});
  if (c.tur == KayitTuru::Kestrova) {
    // Only whether a password exists goes into the row, never the password itself.
    d.satirlar.push_back({"Kalıcı şifre", c.sifre ? "Kasada kayıtlı · sorulmaz" : "Yok · bağlanırken sorulur"});
  }
  if (!c.etiketler.empty()) d.satirlar.push_back({"Etiketler", ""});
  for (const SonBaglanti& s : u.son_baglantilar) {
    // Tested before adding, so the scan stops at four matches. They are the first four in list
    // order, not sorted by time here.
    if (d.son_zamanlar.size() == 4) break;
    if (s.hedef == c.adres && s.tur == c.tur) d.son_zamanlar.push_back(s.zaman);
  }
  if (c.not_ && std::any_of(c.not_->begin(), c.not_->end(), [](char ch) { return !bosluk_mu(ch); })) {
    d.not_ = *c.not_;
  }
  return d;
}

// Searches the whole view, so the details stay available when a search or tag hides the selected
// row. The pointer is valid only while `g.kayitlar` is unchanged.
const KayitGorunumu* secili_kayit_bul(const Uygulama& u, const DefterGorunumu& g) {
  if (!u.secili_kayit) return nullptr;
  for (const auto& k : g.kayitlar) {
    if (k.id == *u.secili_kayit) return &k;
  }
  return nullptr;
}

// The order matters: `defter_gorunumu` may be dereferenced only after the test for its presence.
// `Kilit` covers every remaining state, so the caller has to decide beforehand whether a lock
// screen is needed at all.
KasaEkrani kasa_ekrani(const Uygulama& u) {
  if (!u.cihaz_kaydi) return KasaEkrani::Giris;
  if (!u.defter_gorunumu) return u.defter_yukleniyor ? KasaEkrani::Yukleniyor : KasaEkrani::Yuklenemedi;
  if (!u.defter_gorunumu->kasa_var) return KasaEkrani::Kurulum;
  return KasaEkrani::Kilit;
}

bool kur_etkin(std::string_view sifre, std::string_view tekrar, bool is_suruyor) {
  // Length is counted in decoded characters, not bytes: five "ş" take 10 bytes but count as 5 and
  // are refused.
  return !is_suruyor && sifre == tekrar && utf8_coz(sifre).size() >= 10;
}

bool kasa_ac_etkin(std::string_view sifre, bool is_suruyor) { return !is_suruyor && !sifre.empty(); }

pencereler::Kayit yeni_kayit_penceresi(const Sayfa& sayfa) {
  pencereler::Kayit k;
  // On every other page `sube_id` keeps the default of a new record.
  if (sayfa.tur == Sayfa::Tur::Sube) k.sube_id = sayfa.sube_id;
  return k;
}

}  // namespace kestrova::ana
