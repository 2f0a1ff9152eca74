/*
 * Carries out the actions the interface has queued: `eylemleri_isle` drains the queue and
 * `Yurutucu` picks the handler by the action's type. Handlers change the `Uygulama` state directly
 * and leave address book, sharing and scanning work to background starters. A typed target is
 * classified, checked against this computer, then matched with the address book and the saved
 * passwords. Kestrova connections all end in `hedefe_baglan`, which launches the viewer and
 * records the connection, while RDP and SSH records open their own programs. Connection failures
 * are shown through `baglanti_hatasi`.
 */
#include "kestrova/arayuz/eylem_isleme.hpp"

#include <unicode/uchar.h>

#include <algorithm>

#include <fmt/core.h>

#include "cekirdek/tel/kimlik.hpp"
#include "cekirdek/tel/sifre.hpp"
#include "kestrova/arayuz/ag_gorevleri.hpp"
#include "kestrova/arayuz/baslaticilar.hpp"
#include "kestrova/arayuz/goruntuleyici_sureci.hpp"
#include "kestrova/arayuz/isler.hpp"
#include "kestrova/boru/boru_istemcisi.hpp"
#include "kestrova/defter/anahtar_deposu.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/json.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

namespace kestrova::ana {

namespace {

namespace p = pencereler;
namespace e = eylemler;

// Folds only A to Z, so the result doesn't depend on the locale; bytes of non-ASCII letters must
// match exactly.
bool ascii_esit(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto k = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (k(a[i]) != k(b[i])) return false;
  }
  return true;
}

// Reads up to three digits per part, so the value can't pass 999 before the 255 check. "1.2.3"
// fails for having three parts, "1.2.3." for its empty last part and "1234" because a dot must
// follow the third digit.
bool ipv4_mu(std::string_view s) {
  int parca = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t bas = i;
    unsigned deger = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - bas < 3) deger = deger * 10 + static_cast<unsigned>(s[i++] - '0');
    if (i == bas || deger > 255) return false;
    ++parca;
    if (i == s.size()) return parca == 4;
    if (s[i] != '.' || parca == 4) return false;
    ++i;
  }
}

// Counts groups and allows "::" once. Without it there must be exactly 8 groups; with it at most
// 7, since it stands for at least one. "1::8" has 2 groups and passes. A zone suffix such as
// "%eth0" is refused.
bool ipv6_mu(std::string_view s) {
  if (s.empty()) return false;
  int gruplar = 0;
  bool cift = false;
  std::size_t i = 0;
  if (s.starts_with("::")) {
    cift = true;
    i = 2;
    if (i == s.size()) return true;
  } else if (s[0] == ':') {
    return false;
  }
  while (i < s.size()) {
    const std::size_t bas = i;
    while (i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i])) && i - bas < 5) ++i;
    if (i < s.size() && s[i] == '.') {  // sonda gömülü IPv4
      if (!ipv4_mu(s.substr(bas))) return false;
      gruplar += 2;
      break;
    }
    // The scan above takes up to five digits so that a group that is too long shows up here.
    if (i == bas || i - bas > 4) return false;
    ++gruplar;
    if (i == s.size()) break;
    if (s[i] != ':') return false;
    ++i;
    if (i < s.size() && s[i] == ':') {
      if (cift) return false;
      cift = true;
      ++i;
      if (i == s.size()) break;
    } else if (i == s.size()) {
      return false;
    }
  }
  return cift ? gruplar <= 7 : gruplar == 8;
}

bool port_mu(std::string_view s) {
  // Five digits at most keep the sum below 100000, so it can't overflow before the range check.
  if (s.empty() || s.size() > 5) return false;
  unsigned d = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    d = d * 10 + static_cast<unsigned>(c - '0');
  }
  return d <= 65535;
}

bool ip_hedefi_mi(std::string_view s) {
  // Bare addresses come first, because the colons in "::1" would otherwise look like a port
  // separator.
  if (ipv4_mu(s) || ipv6_mu(s)) return true;
  if (auto k = s.rfind(':'); k != std::string_view::npos && ipv4_mu(s.substr(0, k)) && port_mu(s.substr(k + 1))) {
    return true;
  }
  if (s.starts_with('[')) {
    // An IPv6 address takes a port only in brackets: in "[::1]:80" the "]:" is at 4, leaving "::1"
    // and "80". Brackets without a port are refused.
    auto k = s.find("]:");
    return k != std::string_view::npos && ipv6_mu(s.substr(1, k - 1)) && port_mu(s.substr(k + 2));
  }
  return false;
}

// The pointer leads into the current address book view and is valid only until that view is
// replaced or changed.
const KayitGorunumu* kayit_bul(const Uygulama& u, const std::string& id) {
  if (!u.defter_gorunumu) return nullptr;
  for (const auto& k : u.defter_gorunumu->kayitlar) {
    if (k.id == id) return &k;
  }
  return nullptr;
}

std::uint64_t simdi_unix() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// Kayıtlı şifre, hesap ya da şifre penceresi (yazılan hedefin ve kaydın son iki adımı).
void sifresiz_baglan(Uygulama& u, const std::string& hedef, const std::string& ad) {
  // Without a sign-in token the account can't vouch for the connection, so the user is asked for a
  // password.
  if (!u.cihaz_kaydi || !u.cihaz_kaydi->jeton || u.cihaz_kaydi->jeton->empty()) {
    sifre_penceresini_ac(u, hedef, ad);
    return;
  }
  // The password stays empty and `hesapla` is true: this attempt relies on the account.
  hedefe_baglan(u, hedef, ad, "", true, std::nullopt, false);
}

// Tries the sources in a fixed order: the address book record first, since it brings its own name
// and password, then a password saved for this target, and finally the account or the password
// window.
void hedefe_baglan_eylemi(Uygulama& u, const e::HedefeBaglan& h) {
  const HedefTuru tur = hedef_turu(h.hedef);
  if (tur == HedefTuru::Gecersiz) {
    u.baglanti_hatasi = std::string(HEDEF_GECERSIZ);
    return;
  }
  const auto numara = numara_coz(h.hedef);
  const auto takma = kendi_takma_ad(u);
  // Numbers are compared by parsed value, so two spellings of one number match; the alias is
  // compared without regard to ASCII case.
  if ((numara && u.kendi_numarasi && *numara == *u.kendi_numarasi) || (takma && ascii_esit(h.hedef, *takma))) {
    u.baglanti_hatasi = std::string(KENDISI);
    return;
  }
  u.baglanti_hatasi.reset();
  if (u.defter_gorunumu) {
    for (const auto& k : u.defter_gorunumu->kayitlar) {
      // RDP and SSH records are passed over even if the address matches, because a typed target
      // means a Kestrova connection. The first matching record wins.
      if (k.icerik.tur != KayitTuru::Kestrova) continue;
      const auto kn = numara_coz(k.icerik.adres);
      if (ascii_esit(k.icerik.adres, h.hedef) || (numara && kn && *kn == *numara)) {
        kayda_baglan(u, k.id);
        return;
      }
    }
  }
  if (auto s = kayitli_sifre_al(h.hedef)) {
    hedefe_baglan(u, h.hedef, h.ad, *s, false, std::nullopt, true);
    return;
  }
  sifresiz_baglan(u, h.hedef, h.ad);
}

// Holds one overload for each action type, which `std::visit` requires: a new alternative without
// a handler doesn't compile. Arguments are mutable references so that handlers can move pages and
// windows out.
struct Yurutucu {
  Uygulama& u;

  void operator()(e::SayfaAc& s) {
    // Must come before the move on the next line, which empties `s.sayfa`.
    if (s.sayfa.defter_gorunumu_mu()) u.son_defter_sayfasi = s.sayfa;
    u.sayfa = std::move(s.sayfa);
    u.secili_kayit.reset();
    u.secili_yan_oge.reset();
    u.secim_bayragi = false;
    for (auto& m : u.sayfa_metinleri) m.clear();
    u.defter_metinleri[3].clear();  // şube şifresi alanı
  }
  void operator()(e::KaydaBaglan& k) { kayda_baglan(u, k.kayit_id); }
  void operator()(e::HedefeBaglan& h) { hedefe_baglan_eylemi(u, h); }
  void operator()(e::SikKullanilanDegistir& s) {
    // `erase` returns 0 when the record wasn't in the set, and only then is it added; this makes
    // the action a toggle.
    if (!u.sik_kullanilanlar.erase(s.kayit_id)) u.sik_kullanilanlar.insert(s.kayit_id);
    sik_kullanilanlari_yaz(u);
  }
  void operator()(e::PencereAc& a) {
    u.acik_pencere = std::move(a.pencere);
    // Looked up in the stored window, because `a.pencere` has been moved from. Members are fetched
    // only for a private branch that doesn't have them yet.
    if (auto* sp = u.acik_pencere->al<p::Sube>(); sp && sp->ozel && !sp->kisiler_yuklendi) sube_kisilerini_getir_baslat(u);
  }
  void operator()(e::MdmListesiniAl&) {
    if (!u.defter_istemcisi) return;
    p::Varkent v;
    v.yukleniyor = true;
    // The window opens in its loading state before the job starts, so the job's result has a
    // window to land in.
    u.acik_pencere = Pencere{std::move(v)};
    mdm_listesini_al_baslat(u);
  }
  void operator()(e::Kopyala& k) {
    u.istekler.panoya = k.metin;
    u.kopyalanan = std::pair{k.anahtar, std::chrono::steady_clock::now()};
  }
  void operator()(e::SifreyiYenile&) {
    if (!u.host_durumu) return;
    // With the host behind the pipe, the password belongs to that process and can only be
    // requested; otherwise it is written straight into the shared slot.
    if (u.boru_uzerinden()) {
      istek_gonder(*u.host_durumu->boru_ucu, istemciden::SifreYenile{});
    } else {
      u.host_durumu->gecici->yaz(gecici_sifre_uret(6));
    }
  }
  void operator()(e::AgiTara&) {
    if (u.ag_taraniyor || !u.cevre.yerel_tarama) return;
    // Raised before the scan starts, so further requests are ignored while it is set.
    u.ag_taraniyor = true;
    yerel_agi_tara(*u.calisma_ortami, GorevBaglami{u.sonuc_kanali, u.baglam}, u.kendi_numarasi, u.cevre.tarama_kapisi);
  }
  void operator()(e::KaydiSil& k) {
    // The id is captured by value because the action is destroyed when `eylemi_isle` returns,
    // which the job may outlast.
    defter_isini_baslat(u, [id = k.kayit_id](DefterIstemcisi& d) { return d.kaydi_sil(id); });
  }
  void operator()(e::SubeyiSil& s) {
    // Leaves the branch's page first, so the window doesn't stay on a branch that is being
    // deleted.
    u.sayfa = Sayfa::baglan();
    defter_isini_baslat(u, [id = s.sube_id](DefterIstemcisi& d) { return d.subeyi_sil(id); });
  }
  void operator()(e::KasayiAc& k) {
    defter_isini_baslat(u, [s = k.sifre](DefterIstemcisi& d) { return d.kasayi_ac(s); });
  }
  void operator()(e::SubeKilidiniAc& k) {
    defter_isini_baslat(u, [id = k.sube_id, s = k.sifre](DefterIstemcisi& d) { return d.sube_kilidini_ac(id, s); });
  }
  void operator()(e::CikisYap&) {
    // Önce cihazın hesaptaki kaydı: kalırsa sonraki açılış hesabı yeniden girili sayar.
    std::error_code hata;
    // The `error_code` form keeps a file system error from throwing and cutting the rest of the
    // sign-out short.
    std::filesystem::remove(cihaz_kaydi_yolu(), hata);
    anahtar_dosyasini_sil();
    u.cihaz_kaydi.reset();
    u.bilgisayarlarim.reset();
    // An empty account tells the host process to drop its sign-in as well.
    if (u.boru_uzerinden()) istek_gonder(*u.host_durumu->boru_ucu, istemciden::Hesap{std::nullopt});
    u.defter_istemcisi.reset();
    u.defter_gorunumu.reset();
    u.sayfa = Sayfa::baglan();
    bildirim_yaz(u, "Çıkış yapıldı");
  }
  void operator()(e::PaylasimlariAc& a) {
    p::Paylas pp;
    pp.numara = a.numara;
    pp.etiket = a.etiket;
    pp.yalniz_firma_ici = u.bilgisayarlarim && u.bilgisayarlarim->yalnizFirmaIci;
    u.acik_pencere = Pencere{std::move(pp)};
    paylasimlari_yukle_baslat(u, a.numara);
  }
  void operator()(e::PaylasPenceresiAc& a) {
    p::Paylas pp;
    pp.numara = a.numara;
    pp.etiket = a.etiket;
    pp.on_metin = a.metin;
    // Bağlı değilse bilgisayar paylaşırken kalıcı şifresiyle bağlanır: kayıttaki şifre (yoksa boş
    // alan) kalıcı şifredir.
    pp.kalici = a.metin.value_or("");
    pp.sure_dk = 60;
    pp.yalniz_firma_ici = u.bilgisayarlarim && u.bilgisayarlarim->yalnizFirmaIci;
    const bool kendi = u.bilgisayarlarim && std::any_of(u.bilgisayarlarim->kendi.begin(), u.bilgisayarlarim->kendi.end(),
                                                        [&](const KendiPc& k) { return k.numara == a.numara; });
    // Bağlı olmayan bilgisayarın paylaşımı yoktur: liste boş olarak bilinir.
    pp.kisiler_yuklendi = !kendi;
    u.acik_pencere = Pencere{std::move(pp)};
    if (kendi) paylasimlari_yukle_baslat(u, a.numara);
  }
  void operator()(e::UzakBagiKaldir& k) {
    // The first text travels with the job, while the one below is shown at once.
    uzak_bagi_kaldir_baslat(u, k.numara, fmt::format("{} hesabınızdan çıkarıldı", k.ad));
    bildirim_yaz(u, fmt::format("{} hesabınızdan çıkarılıyor; paylaşımları da kaldırılır", k.ad));
  }
  void operator()(e::PaylasimiKaldir& k) {
    paylasimi_kaldir_ve_yenile_baslat(u, k.paylasim_id);
    bildirim_yaz(u, fmt::format("{} listenizden kaldırıldı", k.ad));
  }
};

}  // namespace

// The order decides when a text fits several kinds: number, then address, then alias.
HedefTuru hedef_turu(std::string_view metin) {
  if (numara_coz(metin)) return HedefTuru::Numara;
  if (ip_hedefi_mi(metin)) return HedefTuru::Ip;
  if (takma_ad_mi(metin)) return HedefTuru::TakmaAd;
  return HedefTuru::Gecersiz;
}

bool ip_adresi_mi(std::string_view metin) { return ipv4_mu(metin) || ipv6_mu(metin); }

void eylemi_isle(Uygulama& u, Eylem eylem) { std::visit(Yurutucu{u}, eylem.deger); }

void eylemleri_isle(Uygulama& u) {
  // The queue is emptied before the loop, so actions added by a handler wait for the next call and
  // can't invalidate the iteration.
  auto liste = std::exchange(u.eylemler, {});
  for (auto& e : liste) eylemi_isle(u, std::move(e));
}

void sifre_penceresini_ac(Uygulama& u, const std::string& hedef, const std::string& ad) {
  p::SifreKaydet s;
  s.hedef = hedef;
  s.ad = ad;
  u.acik_pencere = Pencere{std::move(s)};
}

void hedefe_baglan(Uygulama& u, const std::string& hedef, const std::string& ad, const std::string& sifre, bool hesapla,
                   std::optional<std::string> saklanacak, bool kayitli_sifreyle) {
  // Counted up even if the launch fails, so an id is never shared by two attempts. The viewer gets
  // the same id as the entry added to `baglantilar`.
  const std::uint64_t kimlik = ++u.son_baglanti_kimligi;
  if (!u.cevre.program) {
    u.baglanti_hatasi = "Görüntüleyici açılamadı: program dosyası bulunamadı";
    return;
  }
  auto r = goruntuleyici_ac(*u.cevre.program, kimlik, hedef, sifre, u.sonuc_kanali, u.baglam);
  if (!r) {
    u.baglanti_hatasi = r.hata().mesaj;
    return;
  }
  u.baglantilar.push_back(BaslatilanBaglanti{hedef, ad, std::move(saklanacak), kimlik, hesapla, kayitli_sifreyle, {}});
}

void sifreyle_baglan(Uygulama& u, const std::string& hedef, const std::string& ad, const std::string& sifre, bool sakla) {
  // Nothing is saved here: the password to keep only travels with the connection entry.
  hedefe_baglan(u, hedef, ad, sifre, false, sakla ? std::optional(sifre) : std::nullopt, false);
}

void kayda_baglan(Uygulama& u, const std::string& kayit_id) {
  const KayitGorunumu* k = kayit_bul(u, kayit_id);
  if (!k) return;
  // Copied, since `k` points into the address book view and the steps below change `u`.
  const KayitIcerik ic = k->icerik;
  if (ic.tur == KayitTuru::Rdp || ic.tur == KayitTuru::Ssh) {
    const bool rdp = ic.tur == KayitTuru::Rdp;
    auto r = rdp ? rdp_ac(ic.adres, ic.port, ic.kullanici) : ssh_ac(ic.adres, ic.port, ic.kullanici);
    if (!r) {
      u.baglanti_hatasi = r.hata().mesaj;
      return;
    }
    (void)son_baglanti_ekle(u, SonBaglanti{ic.adres, ic.ad, std::nullopt, simdi_unix(), ic.tur});
    bildirim_yaz(u, fmt::format("{} açılıyor: {}", rdp ? "Uzak Masaüstü" : "SSH", ic.ad));
    return;
  }
  // An empty password counts as none and falls through to the account or the password window.
  if (ic.sifre && !ic.sifre->empty()) {
    hedefe_baglan(u, ic.adres, ic.ad, *ic.sifre, false, std::nullopt, false);
    return;
  }
  sifresiz_baglan(u, ic.adres, ic.ad);
}

void sik_kullanilanlari_yaz(const Uygulama& u) {
  (void)dosya_atomik_yaz(sik_kullanilanlar_yolu(), std::string_view(json_kume_yaz(u.sik_kullanilanlar)));
}

// Holds the lock for the whole request, so other address book work waits. The holder must already
// contain a client.
Bos takma_adi_sunucudan_sil(DefterTutucu& tutucu) {
  std::lock_guard k(tutucu.kilit);
  return tutucu.istemci->takma_adi_sil();
}

}  // namespace kestrova::ana
