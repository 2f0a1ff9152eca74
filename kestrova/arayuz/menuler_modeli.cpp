/*
 * Builds the menus as plain data: each function picks the items and their order from its input,
 * and each button carries a function that makes an `Eylem` when called. Most of these functions
 * hold a ready copy of the dialog or action, while two entries of the account menu look up fresh
 * values on the click. The `_hazirla` helpers fill a dialog's starting fields from stored data.
 * Neither drawing nor carrying out actions happens here.
 */
#include "kestrova/arayuz/menuler_modeli.hpp"

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/arayuz/kayit_alanlari_modeli.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

namespace kestrova::ana {

namespace {

MenuOgesi dugme(std::string metin, std::function<Eylem()> eylem, std::string ipucu = {}) {
  return MenuOgesi{MenuOgesi::Tur::Dugme, std::move(metin), std::move(eylem), std::move(ipucu)};
}
MenuOgesi ayirici() { return MenuOgesi{MenuOgesi::Tur::Ayirici, {}, {}, {}}; }

// The dialog is stored by value in the function, so it does not depend on the arguments of the
// menu builder. Each call copies it again, leaving the stored one unchanged for another call;
// `std::function` therefore needs `P` to be copyable.
template <class P>
std::function<Eylem()> pencere_ac(P p) {
  return [p = std::move(p)] { return Eylem{eylemler::PencereAc{Pencere{p}}}; };
}
template <class E>
std::function<Eylem()> eylem(E e) {
  return [e = std::move(e)] { return Eylem{e}; };
}

}  // namespace

// Finds the first button with exactly this text; headings and other kinds are passed over, and no
// match gives null. The pointer leads into `ogeler`, so it is valid only as long as the menu lives
// and its items are not changed.
const MenuOgesi* Menu::oge(std::string_view metin) const {
  for (const MenuOgesi& o : ogeler) {
    if (o.tur == MenuOgesi::Tur::Dugme && o.metin == metin) return &o;
  }
  return nullptr;
}

std::vector<std::string> Menu::dugmeler() const {
  std::vector<std::string> v;
  for (const MenuOgesi& o : ogeler) {
    if (o.tur == MenuOgesi::Tur::Dugme) v.push_back(o.metin);
  }
  return v;
}

Menu hesap_menusu_modeli(const HesapMenusuGirdisi& g) {
  Menu m{240, false, {}};
  m.ogeler.push_back(MenuOgesi{MenuOgesi::Tur::Baslik, g.ad, {}, {}});
  m.ogeler.push_back(ayirici());
  if (g.kullanici_var) m.ogeler.push_back(dugme("Takma ad…", pencere_ac(takma_penceresi_hazirla(g.takma_ad))));
  // The name is read inside the function, not while the menu is being built, so building the menu
  // needs no file access and the dialog opens with the name as it is at the click. Without a
  // reader the field keeps its default.
  m.ogeler.push_back(dugme("Görünen ad…", [oku = g.gorunen_ad_oku] {
    pencereler::GorunenAd p;
    if (oku) p.ad = oku();
    return Eylem{eylemler::PencereAc{Pencere{std::move(p)}}};
  }));
  m.ogeler.push_back(dugme("Kalıcı şifre…", pencere_ac(pencereler::KaliciSifre{})));
  if (g.kasa_degistirilebilir) m.ogeler.push_back(dugme("Kasa şifresini değiştir…", pencere_ac(pencereler::KasaSifresi{})));
  m.ogeler.push_back(dugme(g.hizmet_kurulu ? "Gözetimsiz erişim (kurulu)…" : "Gözetimsiz erişimi kur…",
                           [sor = g.hizmet_kurulu_mu] {
                             // Hizmetin kurulu olup olmadığı pencere açılırken yeniden sorulur.
                             pencereler::GozetimsizErisim e;
                             // An unset query function counts as not installed, and the test
                             // before the call keeps an empty `std::function` from throwing.
                             e.kurulu = sor && sor();
                             return Eylem{eylemler::PencereAc{Pencere{std::move(e)}}};
                           }));
  m.ogeler.push_back(ayirici());
  m.ogeler.push_back(MenuOgesi{MenuOgesi::Tur::TemaSatiri, {}, {}, {}});
  m.ogeler.push_back(ayirici());
  m.ogeler.push_back(dugme("Numaramı yenile…", pencere_ac(pencereler::NumaraYenile{})));
  m.ogeler.push_back(dugme("Çıkış yap", eylem(eylemler::CikisYap{})));
  return m;
}

Menu defter_menusu_modeli(const DefterGorunumu& gorunum) {
  Menu m{220, false, {}};
  m.ogeler.push_back(dugme("CSV'den içe aktar…", pencere_ac(pencereler::Csv{})));
  // Unlike its neighbours, this entry does not open a dialog itself; it only issues the action.
  m.ogeler.push_back(dugme("Varkent'den al…", eylem(eylemler::MdmListesiniAl{})));
  pencereler::Etiketler e;
  // The dialog gets its own copy of the tags, so editing them there does not change `gorunum`.
  e.etiketler = gorunum.etiketler;
  m.ogeler.push_back(dugme("Etiketler…", pencere_ac(std::move(e))));
  return m;
}

Menu kayit_menusu_modeli(const KayitGorunumu& kayit, bool sik_kullanilan, const Bilgisayarlarim* bilgisayarlarim) {
  Menu m{200, false, {}};
  const KayitIcerik& k = kayit.icerik;
  m.ogeler.push_back(dugme("Bağlan", eylem(eylemler::KaydaBaglan{kayit.id})));
  m.ogeler.push_back(dugme("Düzenle…", pencere_ac(kayit_penceresi_hazirla(kayit))));
  m.ogeler.push_back(dugme(sik_kullanilan ? "Sık kullanılanlardan çıkar" : "Sık kullanılanlara ekle",
                           eylem(eylemler::SikKullanilanDegistir{kayit.id})));
  m.ogeler.push_back(dugme("Adresi kopyala", eylem(eylemler::Kopyala{k.adres, "adres"})));
  // Sharing needs three things: a list that allows it, a record of type Kestrova, and an address
  // that can be read as a number. If `numara_coz` fails, the button is left out. A null
  // `bilgisayarlarim` also means no button.
  if (bilgisayarlarim && bilgisayarlarim->paylasabilir && k.tur == KayitTuru::Kestrova) {
    if (const auto numara = numara_coz(k.adres)) {
      m.ogeler.push_back(dugme("Paylaş…", eylem(eylemler::PaylasPenceresiAc{k.ad, k.sifre, *numara})));
    }
  }
  m.ogeler.push_back(ayirici());
  m.ogeler.push_back(
      dugme("Sil…", pencere_ac(pencereler::SubeSil{{}, pencereler::SilinecekKayit{kayit.id, k.ad}})));
  return m;
}

Menu sube_menusu_modeli(const std::string& id, const std::string& ad, const SubeGorunumu* sube) {
  Menu m{210, false, {}};
  // A null `sube` is treated like a branch without a lock. Unlocked gives rename and delete;
  // locked and owned gives rename, people and delete; locked but not owned gives only rename.
  const bool ozel = sube && sube->kilit.has_value();
  const bool sahip = ozel && sube->kilit->sahip;
  // The lambda refers to the parameters but returns a complete dialog by value, so the button
  // functions hold no references to them.
  auto sube_penceresi = [&](pencereler::Sube::Kip kip) {
    pencereler::Sube s;
    s.kip = kip;
    s.id = id;
    s.ad = ad;
    s.ozel = kip == pencereler::Sube::Kip::Kisiler;  // ad değiştirmek şubeyi özel kılmaz
    return s;
  };
  m.ogeler.push_back(dugme("Adını değiştir…", pencere_ac(sube_penceresi(pencereler::Sube::Kip::YenidenAdlandir))));
  if (sahip) m.ogeler.push_back(dugme("Kişiler ve şube şifresi…", pencere_ac(sube_penceresi(pencereler::Sube::Kip::Kisiler))));
  if (!ozel || sahip) {
    m.ogeler.push_back(
        dugme("Şubeyi sil…", pencere_ac(pencereler::SubeSil{{}, pencereler::SilinecekSube{id, ad, ozel}})));
  }
  return m;
}

Menu kendi_pc_menusu_modeli(const KendiPc& pc) {
  Menu m{0, true, {}};
  // The computer the program runs on gets no "Bağlan" entry.
  if (!pc.buBilgisayar) {
    m.ogeler.push_back(dugme("Bağlan", eylem(eylemler::HedefeBaglan{numara_bicimle(pc.numara), pc.ad})));
  }
  // The text shows the current number of shares: 3 gives "Paylaşım (3 kişi)…", 0 gives "Paylaş…".
  // Both lead to the same action.
  std::string paylas = pc.paylasimSayisi > 0 ? "Paylaşım (" + std::to_string(pc.paylasimSayisi) + " kişi)…" : "Paylaş…";
  m.ogeler.push_back(dugme(std::move(paylas), eylem(eylemler::PaylasimlariAc{pc.ad, pc.numara})));
  if (pc.uzak) {
    m.ogeler.push_back(ayirici());
    m.ogeler.push_back(dugme("Hesabımdan çıkar", eylem(eylemler::UzakBagiKaldir{pc.ad, pc.numara}),
                             "Adres defterinden bağladığınız bilgisayar; paylaşımları da kaldırılır"));
  }
  return m;
}

Menu paylasilan_pc_menusu_modeli(const PaylasilanPc& pc) {
  Menu m{0, true, {}};
  // The target is passed on as formatted text, whereas removal below goes by the share's id.
  m.ogeler.push_back(dugme("Bağlan", eylem(eylemler::HedefeBaglan{numara_bicimle(pc.numara), pc.ad})));
  m.ogeler.push_back(dugme("Listemden kaldır", eylem(eylemler::PaylasimiKaldir{pc.paylasimId, pc.ad})));
  return m;
}

// Copies a stored record into the editable form of the dialog, where missing optional values
// become empty text: a port of 3390 turns into "3390", no port into "". `port_var` follows from
// the record type, not from whether a port is stored.
pencereler::Kayit kayit_penceresi_hazirla(const KayitGorunumu& kayit) {
  const KayitIcerik& k = kayit.icerik;
  pencereler::Kayit p;
  p.id = kayit.id;
  p.tur = k.tur;
  p.ad = k.ad;
  p.adres = k.adres;
  p.port = k.port ? std::to_string(*k.port) : std::string();
  p.kullanici = k.kullanici.value_or("");
  p.etiketler = k.etiketler;
  p.notlar = k.not_.value_or("");
  p.sifre = k.sifre;
  p.sube_id = kayit.sube_id;
  p.port_var = port_alir(k.tur);
  return p;
}

pencereler::TakmaAd takma_penceresi_hazirla(const std::optional<std::string>& takma_ad) {
  pencereler::TakmaAd p;
  if (!takma_ad) return p;
  p.tam = *takma_ad;
  // Keeps the part before the first '@': "kasa1@sube" gives "kasa1". Without an '@', `find`
  // returns `npos` and `substr` takes the whole text.
  p.ad = takma_ad->substr(0, takma_ad->find('@'));
  return p;
}

std::string gorunen_adi_oku() {
  auto m = metin_dosyasi_oku(gorunen_ad_yolu());
  // An unreadable file gives an empty name, so the caller cannot tell it from a blank one.
  if (!m) return {};
  // The trimmed text is copied into a new string before `m`, which owns the characters, goes away.
  return std::string(unicode_bosluk_kirp(*m));
}

}  // namespace kestrova::ana
