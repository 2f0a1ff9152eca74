/*
 * Serves the address book, alias and device management routes of the test account server from
 * memory. A request for a firm's book is matched to a device, then handled under one lock on that
 * firm's book: the body is checked for its exact shape, the key version is compared with the
 * stored one, and only then is anything changed. Blobs, salts and wrapped keys are stored and
 * returned as opaque text. Replies pass through the modifiers a test has registered, so failures
 * can be staged. Tests prepare and inspect the same state through the public methods, under the
 * same lock.
 */
#include "tests/sunucular/defter_yollari.hpp"

#include <algorithm>
#include <limits>
#include <mutex>
#include <set>

#include <fmt/core.h>

#include "kestrova/kayitlar/json.hpp"
#include "tests/sunucular/sunucular_ic.hpp"

namespace kestrova::test {

namespace {

// Ends in a slash, so route names are appended without one, and yaniti_gecir cuts exactly this
// length off a path.
constexpr std::string_view KOK = "/kestrova/";
// The refusal text in toplu_ekle spells out the same number, so the two have to change together.
constexpr std::size_t PARTI_SINIRI = 500;

HttpYaniti json_yanit(const json::Deger& d) { return HttpYaniti::json(200, json_degeri_yaz(d)); }

HttpYaniti gecersiz(std::string_view neden) { return ileti(400, fmt::format("Geçersiz istek: {}", neden)); }

// The value of a hexadecimal digit in either case, or -1 for any other character, which parca_coz
// uses as its validity test.
int hane(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Yol parçasının yüzde kodlaması çözülür ("+" olduğu gibi kalır); bozuk kodlama yok.
std::optional<std::string> parca_coz(std::string_view s) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      r += s[i];
      continue;
    }
    // Both digits must exist before they are read: "%4" has size 2, so 0 + 2 >= 2 rejects it,
    // while "%41" passes.
    if (i + 2 >= s.size() || hane(s[i + 1]) < 0 || hane(s[i + 2]) < 0) return std::nullopt;
    // "%41" gives 4 × 16 + 1 = 65, the letter A.
    r += static_cast<char>(hane(s[i + 1]) * 16 + hane(s[i + 2]));
    // Skips the two digits; the loop's own increment steps over the percent sign.
    i += 2;
  }
  return r;
}

// Gövdenin nesnesi: üyeleri tam olarak `gerekli` ile (varsa) `secimli`den oluşmalı.
std::optional<json::Deger> govde_nesnesi(const std::string& govde, std::initializer_list<std::string_view> gerekli,
                                         std::initializer_list<std::string_view> secimli = {}) {
  auto d = json_deger_oku(govde);
  if (!d || d->tur() != json::Deger::Tur::Nesne) return std::nullopt;
  // Unknown members are refused as well as missing ones, so a client that sends a misspelt or
  // extra field fails its test instead of being quietly accepted.
  for (const auto& u : d->nesne())
    if (std::find(gerekli.begin(), gerekli.end(), u.anahtar) == gerekli.end() &&
        std::find(secimli.begin(), secimli.end(), u.anahtar) == secimli.end())
      return std::nullopt;
  for (std::string_view a : gerekli)
    if (!d->bul(a)) return std::nullopt;
  return std::move(*d);
}

// A missing member and one of the wrong type give the same empty result; callers answer both with
// 400.
std::optional<std::string> metin(const json::Deger& d, std::string_view a) {
  const json::Deger* v = d.bul(a);
  if (!v || !v->metin_mi()) return std::nullopt;
  return *v->metin_mi();
}

std::optional<std::int64_t> tamsayi(const json::Deger& d, std::string_view a) {
  const json::Deger* v = d.bul(a);
  if (!v) return std::nullopt;
  if (v->tur() == json::Deger::Tur::Isaretli) return v->isaretli();
  // Unsigned values beyond the signed range are refused, since the cast would otherwise turn a
  // huge version into a negative one.
  if (v->tur() == json::Deger::Tur::Isaretsiz &&
      v->isaretsiz() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(v->isaretsiz());
  return std::nullopt;
}

std::optional<DefterKdf> kdf_oku(const json::Deger& d) {
  const json::Deger* k = d.bul("kdf");
  // Exactly three members, and the loop below requires m, p and t, so there is no room for an
  // unknown one.
  if (!k || k->tur() != json::Deger::Tur::Nesne || k->nesne().size() != 3) return std::nullopt;
  DefterKdf r;
  // Pairs each member name with the address of the field it fills, so the type check is written
  // once for all three.
  for (auto [ad, alan] : {std::pair{"m", &r.m}, std::pair{"p", &r.p}, std::pair{"t", &r.t}}) {
    const json::Deger* v = k->bul(ad);
    if (!v || v->tur() != json::Deger::Tur::Isaretsiz) return std::nullopt;
    *alan = v->isaretsiz();
  }
  return r;
}

json::Deger kdf_yaz(const DefterKdf& k) {
  json::Deger d = json::Deger::bos_nesne();
  d.koy("m", k.m);
  d.koy("p", k.p);
  d.koy("t", k.t);
  return d;
}

// {blob, id} dizisi: kimlik → blob; biçim tutmazsa yok.
std::optional<std::map<std::string, std::string>> blob_listesi(const json::Deger& d, std::string_view a) {
  const json::Deger* l = d.bul(a);
  if (!l || l->tur() != json::Deger::Tur::Liste) return std::nullopt;
  std::map<std::string, std::string> r;
  for (const json::Deger& o : l->liste()) {
    if (o.tur() != json::Deger::Tur::Nesne || o.nesne().size() != 2) return std::nullopt;
    auto id = metin(o, "id");
    auto blob = metin(o, "blob");
    // emplace reports false for an id already in the map, so a list naming the same id twice is
    // refused as a whole rather than losing one of its blobs.
    if (!id || !blob || !r.emplace(*id, *blob).second) return std::nullopt;
  }
  return r;
}

// One element that is not text makes the whole list invalid; an empty list is accepted.
std::optional<std::vector<std::string>> metin_listesi(const json::Deger& d, std::string_view a) {
  const json::Deger* l = d.bul(a);
  if (!l || l->tur() != json::Deger::Tur::Liste) return std::nullopt;
  std::vector<std::string> r;
  for (const json::Deger& o : l->liste()) {
    if (!o.metin_mi()) return std::nullopt;
    r.push_back(*o.metin_mi());
  }
  return r;
}

// Kimliği olan ya da null `groupId`; başka her şey yok (dış optional).
std::optional<std::optional<std::string>> grup_kimligi(const json::Deger& d) {
  // There are three outcomes: an empty outer value means the member is missing or of the wrong
  // type, an empty inner value means null, that is, a record outside any group, and otherwise the
  // inner value is the group id.
  const json::Deger* g = d.bul("groupId");
  if (!g) return std::nullopt;
  if (g->null_mu()) return std::optional<std::string>();
  if (!g->metin_mi()) return std::nullopt;
  return std::optional<std::string>(*g->metin_mi());
}

template <class T>
auto kimlikle(std::vector<T>& v, std::string_view id) {
  // Gives an iterator into the vector itself so callers can edit or erase in place; it is end()
  // when the id is unknown and must not be kept across an insertion.
  return std::find_if(v.begin(), v.end(), [&](const T& x) { return x.id == id; });
}

// Changes only A to Z and leaves the bytes of multibyte UTF-8 letters as they are, so unlike the
// client's own rule it does not lower "Ş".
std::string kucuk_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

// State shared by the handlers and the public methods. The handler functions taking a
// FirmaDefteri, and takma_ad_kaydet, expect the lock to be held already, whereas takma_adi_coz
// takes it itself.
struct DefterYollari::Ic {
  // Edits replies whose method is equal and whose path, without the common root, begins with the
  // given prefix.
  struct Degistirici {
    std::string yontem, onek;
    std::function<void(HttpYaniti&)> f;
  };

  HesapSunucusu* sunucu = nullptr;
  // Guards the books, aliases, modifiers and counter below. It is not recursive, and modifiers run
  // while it is held, so a modifier that called back into DefterYollari would lock it twice.
  mutable std::mutex kilit;
  std::map<std::string, FirmaDefteri> firmalar;
  // Keyed by the full alias including the firm part, across all firms.
  std::map<std::string, SunucuTakmaAdi> adlar;
  std::vector<Degistirici> degistiriciler;
  // One counter serves groups and records of all firms, so ids run on like g-1, k-2, k-3 and no
  // number is given out twice.
  std::uint64_t sayac = 0;

  std::string yeni_kimlik(std::string_view onek) { return fmt::format("{}-{}", onek, ++sayac); }

  // Anahtar sürümü: özel şubenin kayıtları şubenin, ötekiler kasanın sürümüyle.
  static std::optional<std::int64_t> beklenen_surum(const FirmaDefteri& f, const std::optional<std::string>& grup) {
    // A group id that is unknown or belongs to a shared group falls through to the vault's
    // version; only a private group answers with its own, and it does so even when there is no
    // vault.
    if (grup) {
      auto it = std::find_if(f.gruplar.begin(), f.gruplar.end(), [&](const SunucuGrubu& g) { return g.id == *grup; });
      if (it != f.gruplar.end() && it->ozel) return it->surum;
    }
    // Without a vault there is no version at all. The empty optional compares unequal to any
    // number, so callers answer 409 without a separate check.
    if (!f.kasa) return std::nullopt;
    return f.kasa->surum;
  }

  using Isleyis = std::function<HttpYaniti(FirmaDefteri&, const std::string& cihaz, const HttpIstegi&)>;

  // Cihaz başlıklı yol: başlıklar denetlenir, işleyiş firmanın defteriyle ve kilidin altında.
  Isleyici cihazli(Isleyis f);
  HttpYaniti yaniti_gecir(const HttpIstegi& i, HttpYaniti y) const;

  HttpYaniti defteri_ver(const FirmaDefteri& f, const std::string& cihaz) const;
  HttpYaniti grup_kaydet(FirmaDefteri& f, const std::string& cihaz, const HttpIstegi& i);
  HttpYaniti grubu_ozellestir(FirmaDefteri& f, const std::string& cihaz, const HttpIstegi& i);
  HttpYaniti grubu_sil(FirmaDefteri& f, const HttpIstegi& i);
  HttpYaniti kayit_kaydet(FirmaDefteri& f, const HttpIstegi& i);
  HttpYaniti kaydi_sil(FirmaDefteri& f, const HttpIstegi& i);
  HttpYaniti toplu_ekle(FirmaDefteri& f, const HttpIstegi& i);
  HttpYaniti meta_kaydet(FirmaDefteri& f, const HttpIstegi& i);
  HttpYaniti kasa_kaydet(FirmaDefteri& f, const HttpIstegi& i);
  HttpYaniti takma_ad_kaydet(const std::string& firma, const std::string& cihaz, const HttpIstegi& i);
  HttpYaniti takma_adi_coz(const HttpIstegi& i);
};

// Wraps a handler with what the device routes share. The raw this stays valid because the
// registered lambda also holds the shared pointer to the state.
Isleyici DefterYollari::Ic::cihazli(Isleyis f) {
  return [this, f = std::move(f)](const HttpIstegi& i) {
    // The device is verified before the lock is taken, so a request with bad headers never waits
    // for or touches the books.
    auto cihaz = sunucu->cihaz_dogrula(i);
    if (!cihaz) return ileti(401, "Cihaz doğrulanamadı");
    std::lock_guard<std::mutex> k(kilit);
    // Indexing creates an empty book the first time a firm is seen, so a new firm needs no setup.
    // The reply is modified while the lock is still held.
    return yaniti_gecir(i, f(firmalar[cihaz->firma], cihaz->cihaz, i));
  };
}

HttpYaniti DefterYollari::Ic::yaniti_gecir(const HttpIstegi& i, HttpYaniti y) const {
  // The minimum keeps substr from throwing on a path shorter than the root.
  // "/kestrova/defter/grup" is compared as "defter/grup".
  const std::string_view yol = std::string_view(i.yol).substr(std::min(i.yol.size(), KOK.size()));
  // Every match is applied in the order of registration. Since prefixes are compared, a modifier
  // for "defter" also changes replies under "defter/grup" for the same method.
  for (const auto& d : degistiriciler)
    if (d.yontem == i.yontem && yol.starts_with(d.onek)) d.f(y);
  return y;
}

// Builds the book as the asking device sees it. The vault, its meta blob, a shared group's lock
// and a missing group id are written as null instead of being left out, so the members are the
// same in every reply.
HttpYaniti DefterYollari::Ic::defteri_ver(const FirmaDefteri& f, const std::string& cihaz) const {
  json::Deger d = json::Deger::bos_nesne();
  if (f.kasa) {
    json::Deger k = json::Deger::bos_nesne();
    k.koy("salt", f.kasa->salt);
    k.koy("kdf", kdf_yaz(f.kasa->kdf));
    k.koy("wrappedKey", f.kasa->wrappedKey);
    k.koy("keyVersion", f.kasa->surum);
    k.koy("metaBlob", f.kasa->meta ? json::Deger(*f.kasa->meta) : json::Deger());
    d.koy("kasa", std::move(k));
  } else {
    d.koy("kasa", json::Deger());
  }
  d.koy("kasaYonetebilir", f.kasa_yonetebilir);
  json::Liste gruplar;
  for (const SunucuGrubu& g : f.gruplar) {
    json::Deger o = json::Deger::bos_nesne();
    o.koy("id", g.id);
    o.koy("blob", g.blob);
    o.koy("keyVersion", g.surum);
    if (g.ozel) {
      json::Deger z = json::Deger::bos_nesne();
      // Ownership is worked out per request: the same group is reported as owned to the device
      // that created it and as not owned to the others.
      z.koy("sahip", g.ozel->olusturan == cihaz);
      z.koy("kisiler", json::Liste(g.ozel->kisiler.begin(), g.ozel->kisiler.end()));
      z.koy("salt", g.ozel->salt);
      z.koy("kdf", kdf_yaz(g.ozel->kdf));
      z.koy("wrappedKey", g.ozel->wrappedKey);
      o.koy("ozel", std::move(z));
    } else {
      o.koy("ozel", json::Deger());
    }
    gruplar.push_back(std::move(o));
  }
  d.koy("gruplar", std::move(gruplar));
  json::Liste kayitlar;
  kayitlar.reserve(f.kayitlar.size());
  for (const SunucuKaydi& k : f.kayitlar) {
    json::Deger o = json::Deger::bos_nesne();
    o.koy("id", k.id);
    o.koy("groupId", k.grup ? json::Deger(*k.grup) : json::Deger());
    o.koy("blob", k.blob);
    kayitlar.push_back(std::move(o));
  }
  d.koy("kayitlar", std::move(kayitlar));
  return json_yanit(d);
}

HttpYaniti DefterYollari::Ic::grup_kaydet(FirmaDefteri& f, const std::string& cihaz, const HttpIstegi& i) {
  auto ham = json_deger_oku(i.govde);
  // The raw body is inspected first because the presence of this member decides which shape is
  // valid. A private group can only be created here, so that shape does not allow an id.
  const bool ozel = ham && ham->bul("ozel");
  auto g = ozel ? govde_nesnesi(i.govde, {"blob", "keyVersion", "ozel"})
                : govde_nesnesi(i.govde, {"blob", "keyVersion"}, {"id"});
  if (!g) return gecersiz("şube gövdesi");
  auto blob = metin(*g, "blob");
  auto surum = tamsayi(*g, "keyVersion");
  if (!blob || !surum) return gecersiz("şube gövdesi");
  json::Deger yanit = json::Deger::bos_nesne();
  if (ozel) {
    const json::Deger& z = *g->bul("ozel");
    // The nested object is written out and parsed again so that the same strict member check
    // applies to it.
    auto zg = govde_nesnesi(json_degeri_yaz(z), {"kdf", "kisiler", "salt", "wrappedKey"});
    std::optional<DefterKdf> kdf = zg ? kdf_oku(*zg) : std::nullopt;
    auto kisiler = zg ? metin_listesi(*zg, "kisiler") : std::nullopt;
    auto salt = zg ? metin(*zg, "salt") : std::nullopt;
    auto sarili = zg ? metin(*zg, "wrappedKey") : std::nullopt;
    if (!kdf || !kisiler || !salt || !sarili) return gecersiz("özel şube kilidi");
    // A new private group has its own key, whose versions start at 1 whatever the vault's version
    // is.
    if (*surum != 1) return ileti(409, "Yeni özel şubenin anahtar sürümü 1 olmalı");
    SunucuGrubu yeni{yeni_kimlik("g"), *blob, 1, SunucuKilidi{*kisiler, *salt, *sarili, *kdf, cihaz}};
    // The id is copied into the reply before the group is moved into the list.
    yanit.koy("id", yeni.id);
    f.gruplar.push_back(std::move(yeni));
    return json_yanit(yanit);
  }
  if (auto id = g->bul("id")) {
    if (!id->metin_mi()) return gecersiz("şube kimliği");
    auto it = kimlikle(f.gruplar, *id->metin_mi());
    if (it == f.gruplar.end()) return ileti(404, "Şube bulunamadı");
    // An existing group is checked against the key it is sealed with: its own version if private,
    // the vault's if shared.
    if (beklenen_surum(f, it->id) != *surum) return ileti(409, "Anahtar sürümü eski; defteri yenileyin");
    it->blob = *blob;
    // Only a shared group records the version sent; a private group's version changes only in
    // grubu_ozellestir.
    if (!it->ozel) it->surum = *surum;
    yanit.koy("id", it->id);
    return json_yanit(yanit);
  }
  // Tested apart from the version so that a missing vault gets its own message.
  if (!f.kasa) return ileti(409, "Adres defteri kasası kurulmadı");
  if (f.kasa->surum != *surum) return ileti(409, "Anahtar sürümü eski; defteri yenileyin");
  SunucuGrubu yeni{yeni_kimlik("g"), *blob, *surum, std::nullopt};
  yanit.koy("id", yeni.id);
  f.gruplar.push_back(std::move(yeni));
  return json_yanit(yanit);
}

HttpYaniti DefterYollari::Ic::grubu_ozellestir(FirmaDefteri& f, const std::string& cihaz, const HttpIstegi& i) {
  // "/kestrova/defter/grup/<id>/kasa"
  constexpr std::string_view ONEK = "/kestrova/defter/grup/", SON = "/kasa";
  std::string_view yol = i.yol;
  // The length test matters because the two ends can share a slash: "/kestrova/defter/grup/kasa"
  // has 26 characters and matches both, yet 22 + 5 = 27 are needed. Without it the subtraction
  // below would wrap around.
  if (!yol.starts_with(ONEK) || !yol.ends_with(SON) || yol.size() < ONEK.size() + SON.size())
    return ileti(404, "Böyle bir yol yok");
  const std::string_view parca = yol.substr(ONEK.size(), yol.size() - ONEK.size() - SON.size());
  // Slashes are looked for before decoding, so an id may contain one only when it is written as
  // %2F.
  auto id = parca.find('/') == std::string_view::npos ? parca_coz(parca) : std::nullopt;
  if (!id) return ileti(404, "Böyle bir yol yok");
  auto g = govde_nesnesi(i.govde, {"blob", "kayitlar", "kdf", "kisiler", "oncekiSurum", "salt", "wrappedKey"});
  if (!g) return gecersiz("şube kilidi gövdesi");
  auto blob = metin(*g, "blob");
  auto kayitlar = blob_listesi(*g, "kayitlar");
  auto kdf = kdf_oku(*g);
  auto kisiler = metin_listesi(*g, "kisiler");
  auto onceki = tamsayi(*g, "oncekiSurum");
  auto salt = metin(*g, "salt");
  auto sarili = metin(*g, "wrappedKey");
  if (!blob || !kayitlar || !kdf || !kisiler || !onceki || !salt || !sarili) return gecersiz("şube kilidi gövdesi");
  auto it = kimlikle(f.gruplar, *id);
  if (it == f.gruplar.end()) return ileti(404, "Şube bulunamadı");
  // For a group that is still shared the previous version is the vault's; for one already private
  // it is the group's own, so the same route also changes the key of a private group.
  if (beklenen_surum(f, it->id) != *onceki) return ileti(409, "Anahtar sürümü eski; defteri yenileyin");
  std::set<std::string> subedekiler;
  for (const SunucuKaydi& k : f.kayitlar)
    if (k.grup == it->id) subedekiler.insert(k.id);
  std::set<std::string> gelenler;
  for (const auto& [kid, b] : *kayitlar) gelenler.insert(kid);
  // The request has to carry a new blob for each record in the group and for no other. A record
  // left out would stay sealed with the old key after the switch.
  if (gelenler != subedekiler) return ileti(409, "Şubenin kayıtları eksik ya da fazla");
  // The lookup cannot throw, because the two id sets were just found equal.
  for (SunucuKaydi& k : f.kayitlar)
    if (k.grup == it->id) k.blob = kayitlar->at(k.id);
  // Changing the key of a private group keeps its first creator; the calling device becomes
  // creator only when a shared group is made private.
  const std::string olusturan = it->ozel ? it->ozel->olusturan : cihaz;
  it->blob = *blob;
  it->ozel = SunucuKilidi{*kisiler, *salt, *sarili, *kdf, olusturan};
  // Counts on from the version the group had: a shared group under vault version 3 becomes private
  // at 4. At the largest value it stays put, since signed overflow is undefined.
  it->surum = *onceki == std::numeric_limits<std::int64_t>::max() ? *onceki : *onceki + 1;
  json::Deger yanit = json::Deger::bos_nesne();
  yanit.koy("keyVersion", it->surum);
  return json_yanit(yanit);
}

namespace {

// "/kestrova/<onek><id>" yolunun tek parçalı kimliği.
std::optional<std::string> son_parca(const HttpIstegi& i, std::string_view onek) {
  // Joins the root and the route's prefix, and what follows must be a single segment:
  // "defter/grup/g-1" yields "g-1", while "defter/grup/g-1/kasa" yields nothing and ends as 404.
  const std::string tam = std::string(KOK) + std::string(onek);
  if (!i.yol.starts_with(tam)) return std::nullopt;
  const std::string_view parca = std::string_view(i.yol).substr(tam.size());
  if (parca.find('/') != std::string_view::npos) return std::nullopt;
  return parca_coz(parca);
}

}  // namespace

HttpYaniti DefterYollari::Ic::grubu_sil(FirmaDefteri& f, const HttpIstegi& i) {
  auto id = son_parca(i, "defter/grup/");
  if (!id) return ileti(404, "Böyle bir yol yok");
  auto it = kimlikle(f.gruplar, *id);
  if (it == f.gruplar.end()) return ileti(404, "Şube bulunamadı");
  // Records of a private group go with it, as their key is stored in the group. Records of a
  // shared group stay and keep the old group id, which beklenen_surum then treats like the vault's
  // own.
  if (it->ozel) std::erase_if(f.kayitlar, [&](const SunucuKaydi& k) { return k.grup == *id; });
  f.gruplar.erase(it);
  return HttpYaniti::json(200, "{}");
}

HttpYaniti DefterYollari::Ic::kayit_kaydet(FirmaDefteri& f, const HttpIstegi& i) {
  auto g = govde_nesnesi(i.govde, {"blob", "groupId", "keyVersion"}, {"id"});
  if (!g) return gecersiz("kayıt gövdesi");
  auto blob = metin(*g, "blob");
  auto grup = grup_kimligi(*g);
  auto surum = tamsayi(*g, "keyVersion");
  if (!blob || !grup || !surum) return gecersiz("kayıt gövdesi");
  // The version is checked against the group named in the request, not the one the record is in
  // now, because the new blob is sealed for the destination.
  if (beklenen_surum(f, *grup) != *surum) return ileti(409, "Anahtar sürümü eski; defteri yenileyin");
  json::Deger yanit = json::Deger::bos_nesne();
  if (auto id = g->bul("id")) {
    if (!id->metin_mi()) return gecersiz("kayıt kimliği");
    auto it = kimlikle(f.kayitlar, *id->metin_mi());
    if (it == f.kayitlar.end()) return ileti(404, "Kayıt bulunamadı");
    it->blob = *blob;
    // An update also moves the record; sending null takes it out of its group.
    it->grup = *grup;
    yanit.koy("id", it->id);
    return json_yanit(yanit);
  }
  SunucuKaydi yeni{yeni_kimlik("k"), *grup, *blob};
  yanit.koy("id", yeni.id);
  f.kayitlar.push_back(std::move(yeni));
  return json_yanit(yanit);
}

// No body or key version is needed to delete; only the id from the path counts, and a second
// delete of the same id gives 404.
HttpYaniti DefterYollari::Ic::kaydi_sil(FirmaDefteri& f, const HttpIstegi& i) {
  auto id = son_parca(i, "defter/kayit/");
  if (!id) return ileti(404, "Böyle bir yol yok");
  auto it = kimlikle(f.kayitlar, *id);
  if (it == f.kayitlar.end()) return ileti(404, "Kayıt bulunamadı");
  f.kayitlar.erase(it);
  return HttpYaniti::json(200, "{}");
}

HttpYaniti DefterYollari::Ic::toplu_ekle(FirmaDefteri& f, const HttpIstegi& i) {
  auto g = govde_nesnesi(i.govde, {"kayitlar", "keyVersion"});
  auto surum = g ? tamsayi(*g, "keyVersion") : std::nullopt;
  const json::Deger* liste = g ? g->bul("kayitlar") : nullptr;
  if (!surum || !liste || liste->tur() != json::Deger::Tur::Liste) return gecersiz("toplu kayıt gövdesi");
  // Exactly 500 rows are still accepted; 501 are refused before any row is read.
  if (liste->liste().size() > PARTI_SINIRI) return ileti(400, "Bir istekte en çok 500 kayıt");
  // Rows are gathered here and added only after the last one has passed, so one bad row leaves the
  // book unchanged.
  std::vector<SunucuKaydi> yeniler;
  for (const json::Deger& o : liste->liste()) {
    auto satir = govde_nesnesi(json_degeri_yaz(o), {"blob", "groupId"});
    auto blob = satir ? metin(*satir, "blob") : std::nullopt;
    auto grup = satir ? grup_kimligi(*satir) : std::nullopt;
    if (!blob || !grup) return gecersiz("toplu kayıt satırı");
    // A single version covers the batch, so rows for a private group and for the vault can be
    // mixed only if both happen to be at the same version.
    if (beklenen_surum(f, *grup) != *surum) return ileti(409, "Anahtar sürümü eski; defteri yenileyin");
    yeniler.push_back(SunucuKaydi{"", *grup, *blob});
  }
  for (SunucuKaydi& k : yeniler) {
    // Ids are given out only now, so a refused batch does not use up any numbers.
    k.id = yeni_kimlik("k");
    f.kayitlar.push_back(std::move(k));
  }
  json::Deger yanit = json::Deger::bos_nesne();
  // Moving the elements out leaves the vector's size as it was, so this is still the number added.
  yanit.koy("eklenen", static_cast<std::uint64_t>(yeniler.size()));
  return json_yanit(yanit);
}

HttpYaniti DefterYollari::Ic::meta_kaydet(FirmaDefteri& f, const HttpIstegi& i) {
  auto g = govde_nesnesi(i.govde, {"keyVersion", "metaBlob"});
  auto surum = g ? tamsayi(*g, "keyVersion") : std::nullopt;
  auto meta = g ? metin(*g, "metaBlob") : std::nullopt;
  if (!surum || !meta) return gecersiz("etiket gövdesi");
  // The meta blob belongs to the vault and is sealed with its key, so it needs a vault and the
  // vault's current version.
  if (!f.kasa) return ileti(409, "Adres defteri kasası kurulmadı");
  if (f.kasa->surum != *surum) return ileti(409, "Anahtar sürümü eski; defteri yenileyin");
  f.kasa->meta = *meta;
  return HttpYaniti::json(200, "{}");
}

HttpYaniti DefterYollari::Ic::kasa_kaydet(FirmaDefteri& f, const HttpIstegi& i) {
  // Permission is checked before the body, so a firm without it gets 403 even for a malformed
  // request.
  if (!f.kasa_yonetebilir) return ileti(403, "Kasayı yönetme yetkiniz yok");
  // The first setup and a later key change take different bodies: once a vault exists, the
  // previous version and the resealed groups and records are required too, and before that they
  // are refused.
  auto g = f.kasa ? govde_nesnesi(i.govde, {"gruplar", "kayitlar", "kdf", "metaBlob", "oncekiSurum", "salt", "wrappedKey"})
                  : govde_nesnesi(i.govde, {"kdf", "metaBlob", "salt", "wrappedKey"});
  if (!g) return gecersiz("kasa gövdesi");
  auto kdf = kdf_oku(*g);
  auto meta = metin(*g, "metaBlob");
  auto salt = metin(*g, "salt");
  auto sarili = metin(*g, "wrappedKey");
  if (!kdf || !meta || !salt || !sarili) return gecersiz("kasa gövdesi");
  std::int64_t surum = 1;
  if (f.kasa) {
    auto onceki = tamsayi(*g, "oncekiSurum");
    auto gruplar = blob_listesi(*g, "gruplar");
    auto kayitlar = blob_listesi(*g, "kayitlar");
    if (!onceki || !gruplar || !kayitlar) return gecersiz("kasa gövdesi");
    // Guards against two devices changing the key at once: the second still names the old version
    // and is turned away instead of overwriting the first.
    if (*onceki != f.kasa->surum) return ileti(409, "Kasa başka bir bilgisayarda değişti; defteri yenileyin");
    std::set<std::string> ozeller, paylasilanlar, gelen_gruplar, kasadakiler, gelen_kayitlar;
    for (const SunucuGrubu& x : f.gruplar) (x.ozel ? ozeller : paylasilanlar).insert(x.id);
    // The vault covers records with no group and those whose group is not private; private groups
    // have keys of their own and are left out.
    for (const SunucuKaydi& k : f.kayitlar)
      if (!k.grup || !ozeller.contains(*k.grup)) kasadakiler.insert(k.id);
    for (const auto& [id, b] : *gruplar) gelen_gruplar.insert(id);
    for (const auto& [id, b] : *kayitlar) gelen_kayitlar.insert(id);
    // Both sets must match exactly. A shared group or record missing from the request would keep a
    // blob under the old key, which the client could no longer open.
    if (gelen_gruplar != paylasilanlar || gelen_kayitlar != kasadakiler)
      return ileti(409, "Kasanın mühürlediği şubeler ya da kayıtlar eksik");
    // No refusal is possible from here on, so blobs, group versions and the vault change together.
    // Going from 1 to 2 lifts each shared group to 2, while a private group at 1 stays there.
    surum = f.kasa->surum + 1;
    for (SunucuGrubu& x : f.gruplar)
      if (!x.ozel) {
        x.blob = gruplar->at(x.id);
        x.surum = surum;
      }
    for (SunucuKaydi& k : f.kayitlar)
      if (kasadakiler.contains(k.id)) k.blob = kayitlar->at(k.id);
  }
  f.kasa = SunucuKasasi{*salt, *sarili, *kdf, surum, *meta};
  json::Deger yanit = json::Deger::bos_nesne();
  yanit.koy("keyVersion", surum);
  return json_yanit(yanit);
}

HttpYaniti DefterYollari::Ic::takma_ad_kaydet(const std::string& firma, const std::string& cihaz, const HttpIstegi& i) {
  auto g = govde_nesnesi(i.govde, {"ad", "numara"});
  auto ad = g ? metin(*g, "ad") : std::nullopt;
  const json::Deger* numara = g ? g->bul("numara") : nullptr;
  // The number must fit in 32 bits, because it is narrowed when the alias is stored.
  if (!ad || !numara || numara->tur() != json::Deger::Tur::Isaretsiz ||
      numara->isaretsiz() > std::numeric_limits<std::uint32_t>::max())
    return gecersiz("takma ad gövdesi");
  if (ad->empty()) return ileti(400, "Takma ad boş olamaz");
  // Sunucunun kuralı: küçük harf; firma kısmı yazılmadıysa firmanın kimliği.
  std::string tam = kucuk_ascii(*ad);
  // A bare name is completed with the caller's firm: "Ofis" sent from firm "f1" is stored as
  // "ofis@f1". The firm id itself is not lowered.
  if (tam.find('@') == std::string::npos) tam += "@" + firma;
  // Only another device's claim is a conflict; a device may register its own alias again, for
  // example with a new number.
  if (auto it = adlar.find(tam); it != adlar.end() && it->second.cihaz != cihaz)
    return ileti(409, "Bu takma ad başka bir bilgisayarda");
  // A device holds one alias, so its earlier ones are dropped. This comes after the conflict check
  // so that a refused request leaves the old alias in place.
  std::erase_if(adlar, [&](const auto& a) { return a.second.cihaz == cihaz; });
  adlar[tam] = SunucuTakmaAdi{static_cast<std::uint32_t>(numara->isaretsiz()), cihaz, firma};
  json::Deger yanit = json::Deger::bos_nesne();
  yanit.koy("ad", tam);
  return json_yanit(yanit);
}

// Needs no device headers, unlike the routes that go through cihazli. A malformed path returns
// before the lock and without passing the modifiers.
HttpYaniti DefterYollari::Ic::takma_adi_coz(const HttpIstegi& i) {
  auto ad = son_parca(i, "ad/");
  if (!ad) return ileti(404, "Böyle bir yol yok");
  std::lock_guard<std::mutex> k(kilit);
  // The name is looked up exactly as sent, without lowering or adding a firm, so the client has to
  // ask for the full stored form.
  auto it = adlar.find(*ad);
  if (it == adlar.end()) return yaniti_gecir(i, ileti(404, "Takma ad bulunamadı"));
  json::Deger d = json::Deger::bos_nesne();
  d.koy("numara", it->second.numara);
  d.koy("acik", it->second.cihaz);
  return yaniti_gecir(i, json_yanit(d));
}

DefterYollari::DefterYollari(HesapSunucusu& sunucu) : ic_(std::make_shared<Ic>()) {
  ic_->sunucu = &sunucu;
  // The handlers below keep this bare reference; it stays valid because the lambda registered for
  // each route also owns the shared pointer.
  Ic& ic = *ic_;
  // Registers a device route under the common root. With onek set, the route matches every path
  // that starts with it, which the routes ending in a slash need to receive an id.
  auto yol = [&](const char* yontem, std::string y, Ic::Isleyis f, bool onek = false) {
    // İşleyiciler Ic'yi paylaşır; sunucu durmadan (bağlantı iş parçacıkları bitmeden) yok olmaz.
    sunucu.yol_ekle(yontem, std::string(KOK) + y, [p = ic_, h = ic.cihazli(std::move(f))](const HttpIstegi& i) {
      return h(i);
    }, onek);
  };
  yol("GET", "defter", [&ic](FirmaDefteri& f, const std::string& c, const HttpIstegi&) { return ic.defteri_ver(f, c); });
  yol("POST", "defter/grup",
      [&ic](FirmaDefteri& f, const std::string& c, const HttpIstegi& i) { return ic.grup_kaydet(f, c, i); });
  yol("PUT", "defter/grup/",
      [&ic](FirmaDefteri& f, const std::string& c, const HttpIstegi& i) { return ic.grubu_ozellestir(f, c, i); }, true);
  yol("DELETE", "defter/grup/",
      [&ic](FirmaDefteri& f, const std::string&, const HttpIstegi& i) { return ic.grubu_sil(f, i); }, true);
  yol("POST", "defter/kayit",
      [&ic](FirmaDefteri& f, const std::string&, const HttpIstegi& i) { return ic.kayit_kaydet(f, i); });
  yol("DELETE", "defter/kayit/",
      [&ic](FirmaDefteri& f, const std::string&, const HttpIstegi& i) { return ic.kaydi_sil(f, i); }, true);
  yol("POST", "defter/kayitlar",
      [&ic](FirmaDefteri& f, const std::string&, const HttpIstegi& i) { return ic.toplu_ekle(f, i); });
  yol("PUT", "defter/meta",
      [&ic](FirmaDefteri& f, const std::string&, const HttpIstegi& i) { return ic.meta_kaydet(f, i); });
  yol("PUT", "defter/kasa",
      [&ic](FirmaDefteri& f, const std::string&, const HttpIstegi& i) { return ic.kasa_kaydet(f, i); });
  yol("GET", "defter/kisiler", [](FirmaDefteri& f, const std::string&, const HttpIstegi&) {
    json::Liste l;
    // Loops by index because only the first person is reported as the caller.
    for (std::size_t n = 0; n < f.kisiler.size(); ++n) {
      json::Deger o = json::Deger::bos_nesne();
      o.koy("id", f.kisiler[n].id);
      o.koy("name", f.kisiler[n].ad);
      o.koy("ben", n == 0);  // cihazların hepsi ilk kişinin hesabında
      l.push_back(std::move(o));
    }
    return json_yanit(json::Deger(std::move(l)));
  });
  // The stored text is sent untouched, so a test can supply any body, even one that is not valid
  // JSON.
  yol("GET", "mdm", [](FirmaDefteri& f, const std::string&, const HttpIstegi&) { return HttpYaniti::json(200, f.mdm); });
  // Takma adlar firma başına değil, bütün sunucuda tektir.
  sunucu.yol_ekle("POST", std::string(KOK) + "ad", [p = ic_](const HttpIstegi& i) {
    // Alias routes do not use cihazli, which hands over only a firm's book; they repeat its order
    // of device check, lock and modifiers.
    auto cihaz = p->sunucu->cihaz_dogrula(i);
    if (!cihaz) return ileti(401, "Cihaz doğrulanamadı");
    std::lock_guard<std::mutex> k(p->kilit);
    return p->yaniti_gecir(i, p->takma_ad_kaydet(cihaz->firma, cihaz->cihaz, i));
  });
  // Removes whatever alias the calling device holds. There is no name to send, and a device
  // without an alias also gets 200.
  sunucu.yol_ekle("DELETE", std::string(KOK) + "ad", [p = ic_](const HttpIstegi& i) {
    auto cihaz = p->sunucu->cihaz_dogrula(i);
    if (!cihaz) return ileti(401, "Cihaz doğrulanamadı");
    std::lock_guard<std::mutex> k(p->kilit);
    std::erase_if(p->adlar, [&](const auto& a) { return a.second.cihaz == cihaz->cihaz; });
    return p->yaniti_gecir(i, HttpYaniti::json(200, "{}"));
  });
  sunucu.yol_ekle("GET", std::string(KOK) + "ad/", [p = ic_](const HttpIstegi& i) { return p->takma_adi_coz(i); }, true);
}

// Runs the callback on the firm's live book with the lock held, creating the book if needed. The
// callback must not call other methods of this class, as they take the same lock.
void DefterYollari::degistir(const std::string& firma, const std::function<void(FirmaDefteri&)>& f) {
  std::lock_guard<std::mutex> k(ic_->kilit);
  f(ic_->firmalar[firma]);
}

// Returns a copy, so the caller can inspect it while requests go on. An unknown firm gives an
// empty book and is not created by asking.
FirmaDefteri DefterYollari::defter(const std::string& firma) const {
  std::lock_guard<std::mutex> k(ic_->kilit);
  auto it = ic_->firmalar.find(firma);
  if (it == ic_->firmalar.end()) return {};
  return it->second;
}

// Expects the stored form, lower case and with the firm part, as in "ofis@f1".
std::optional<SunucuTakmaAdi> DefterYollari::takma_ad(const std::string& ad) const {
  std::lock_guard<std::mutex> k(ic_->kilit);
  auto it = ic_->adlar.find(ad);
  if (it == ic_->adlar.end()) return std::nullopt;
  return it->second;
}

// Stores the entry directly, past the rules of the POST route: the name is not lowered or
// completed, an entry of the same name is overwritten and the device's other aliases remain.
void DefterYollari::takma_ad_koy(const std::string& ad, SunucuTakmaAdi kayit) {
  std::lock_guard<std::mutex> k(ic_->kilit);
  ic_->adlar[ad] = std::move(kayit);
}

void DefterYollari::yanit_degistir(const std::string& yontem, const std::string& yol_oneki,
                                   std::function<void(HttpYaniti&)> degistir) {
  std::lock_guard<std::mutex> k(ic_->kilit);
  auto& d = ic_->degistiriciler;
  // At most one modifier exists for a method and prefix pair, so a new one replaces the old, and
  // passing an empty function simply removes it.
  std::erase_if(d, [&](const Ic::Degistirici& x) { return x.yontem == yontem && x.onek == yol_oneki; });
  if (degistir) d.push_back(Ic::Degistirici{yontem, yol_oneki, std::move(degistir)});
}

}  // namespace kestrova::test
