// Menülerin öğeleri ve koydukları eylemler (çizmeden), görünen adın okunması, pencere
// hazırlıkları ve başsız bir karede menü ile iletişim penceresi gövdesi.
#include "kestrova/arayuz/menuler.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "kestrova/kayitlar/veri_dosyalari.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "tests/ortak/basliksiz_arayuz.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/sahte_dis_islemler.hpp"
#include "tests/ortak/sahte_arayuz_penceresi.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova::ana {
namespace {

using Liste = std::vector<std::string>;

// Checks the menus mostly without drawing them: a model function turns a record, branch, account
// or computer into a Menu, the test compares its button texts, then runs an item's callback and
// inspects the Eylem it returns. Those actions are only data here; the tests look at them and do
// not carry them out. Many of them open a dialog, so the prepared dialog state is checked through
// the action as well. The last test draws a real menu and then each dialog body in headless
// frames.
KayitGorunumu kayit(KayitTuru tur, std::string adres, std::optional<std::string> sifre = std::nullopt) {
  KayitGorunumu k;
  k.id = "k1";
  k.sube_id = "g6";
  k.icerik.tur = tur;
  k.icerik.ad = "KDK-KASA-01";
  k.icerik.adres = std::move(adres);
  k.icerik.sifre = std::move(sifre);
  return k;
}

// Finds an item by its visible text and runs its callback. A missing item records a failure
// without ending the test and returns an empty Eylem instead of calling through null. al() points
// into the returned Eylem, so callers keep it in a variable whenever they use that pointer beyond
// one statement.
Eylem bas(const Menu& m, std::string_view metin) {
  const MenuOgesi* o = m.oge(metin);
  EXPECT_NE(o, nullptr) << metin;
  return o ? o->eylem() : Eylem{};
}

TEST(Menuler, KayitMenusuPaylasKosullari) {
  Bilgisayarlarim izinli;
  izinli.paylasabilir = true;
  Bilgisayarlarim izinsiz;
  struct Durum {
    const char* ad;
    KayitTuru tur;
    const char* adres;
    const Bilgisayarlarim* b;
    bool paylas;
  };
  // Sharing needs three things at once: the product's own record type, an address that is a number
  // once spaces or dashes are dropped, and a loaded list that permits sharing. Each false row
  // breaks one of them, and nullptr stands for a list that is not loaded.
  const Durum durumlar[] = {
      {"kendi tur, bosluklu numara, izinli", KayitTuru::Kestrova, "987 654 321", &izinli, true},
      {"tireli numara", KayitTuru::Kestrova, "987-654-321", &izinli, true},
      {"izinsiz", KayitTuru::Kestrova, "987 654 321", &izinsiz, false},
      {"liste yuklenmedi", KayitTuru::Kestrova, "987 654 321", nullptr, false},
      {"IP adresi", KayitTuru::Kestrova, "10.7.1.10", &izinli, false},
      {"takma ad", KayitTuru::Kestrova, "kasa@firma", &izinli, false},
      {"RDP", KayitTuru::Rdp, "987 654 321", &izinli, false},
      {"SSH", KayitTuru::Ssh, "987654321", &izinli, false},
  };
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const Menu m = kayit_menusu_modeli(kayit(d.tur, d.adres), false, d.b);
    EXPECT_EQ(m.oge("Paylaş…") != nullptr, d.paylas);
    EXPECT_FLOAT_EQ(m.en_az_genislik, 200);
  }
  // The second argument marks the record as a favourite, so the menu offers removal instead of
  // adding.
  const Menu m = kayit_menusu_modeli(kayit(KayitTuru::Kestrova, "987 654 321", "gizli"), true, &izinli);
  EXPECT_EQ(m.dugmeler(), (Liste{"Bağlan", "Düzenle…", "Sık kullanılanlardan çıkar", "Adresi kopyala", "Paylaş…", "Sil…"}));
  const Eylem paylas = bas(m, "Paylaş…");
  const auto* p = paylas.al<eylemler::PaylasPenceresiAc>();
  ASSERT_NE(p, nullptr);
  // The address "987 654 321" reaches the dialog as the number 987654321, and the record's sifre
  // is passed along as metin.
  EXPECT_EQ(p->numara, 987654321u);
  EXPECT_EQ(p->etiket, "KDK-KASA-01");
  EXPECT_EQ(p->metin, std::optional<std::string>("gizli"));
}

TEST(Menuler, KayitMenusununEylemleri) {
  const Menu m = kayit_menusu_modeli(kayit(KayitTuru::Rdp, "10.7.1.10"), false, nullptr);
  EXPECT_EQ(m.dugmeler(), (Liste{"Bağlan", "Düzenle…", "Sık kullanılanlara ekle", "Adresi kopyala", "Sil…"}));
  EXPECT_EQ(bas(m, "Bağlan").al<eylemler::KaydaBaglan>()->kayit_id, "k1");
  EXPECT_EQ(bas(m, "Sık kullanılanlara ekle").al<eylemler::SikKullanilanDegistir>()->kayit_id, "k1");
  const Eylem kopya = bas(m, "Adresi kopyala");
  EXPECT_EQ(kopya.al<eylemler::Kopyala>()->metin, "10.7.1.10");
  EXPECT_EQ(kopya.al<eylemler::Kopyala>()->anahtar, "adres");
  // Düzenle: kayıttan doldurulmuş düzenleyici; RDP kapı alır.
  Eylem duzenle = bas(m, "Düzenle…");
  // ac and k point into duzenle, which therefore has to stay alive until the last check on them.
  const auto* ac = duzenle.al<eylemler::PencereAc>();
  ASSERT_NE(ac, nullptr);
  const auto* k = ac->pencere.al<pencereler::Kayit>();
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->id, std::optional<std::string>("k1"));
  EXPECT_EQ(k->sube_id, std::optional<std::string>("g6"));
  EXPECT_EQ(k->adres, "10.7.1.10");
  EXPECT_TRUE(k->port_var);
  // Sil: kaydın silme onayı.
  Eylem sil = bas(m, "Sil…");
  // The same delete dialog serves records and branches. The variant in hedef tells which one is
  // meant, so the test checks the alternative before reading its fields.
  const auto* s = sil.al<eylemler::PencereAc>()->pencere.al<pencereler::SubeSil>();
  ASSERT_NE(s, nullptr);
  const auto* hedef = std::get_if<pencereler::SilinecekKayit>(&s->hedef);
  ASSERT_NE(hedef, nullptr);
  EXPECT_EQ(hedef->id, "k1");
  EXPECT_EQ(hedef->ad, "KDK-KASA-01");
}

TEST(Menuler, SubeMenusu) {
  // A branch without a kilit value is shared. With one it is private, and sahip decides whether
  // the user may manage its people and delete it; otherwise only renaming is left.
  SubeGorunumu paylasilan{"g1", "Ataşehir", std::nullopt, 0};
  SubeGorunumu sahibim{"g2", "Kasa", Ozel{}, 0};
  sahibim.kilit->sahip = true;
  SubeGorunumu baskasinin{"g3", "Müdür", Ozel{}, 0};
  struct Durum {
    const char* ad;
    const SubeGorunumu* s;
    Liste ogeler;
  };
  const Durum durumlar[] = {
      {"paylasilan", &paylasilan, {"Adını değiştir…", "Şubeyi sil…"}},
      {"sahibi oldugum ozel", &sahibim, {"Adını değiştir…", "Kişiler ve şube şifresi…", "Şubeyi sil…"}},
      {"baskasinin ozeli", &baskasinin, {"Adını değiştir…"}},
  };
  for (const Durum& d : durumlar) {
    // The name is optional and is dereferenced here, so each row must use a branch that has one.
    const Menu m = sube_menusu_modeli(d.s->id, *d.s->ad, d.s);
    EXPECT_EQ(m.dugmeler(), d.ogeler) << d.ad;
    EXPECT_FLOAT_EQ(m.en_az_genislik, 210);
  }
  const Menu m = sube_menusu_modeli("g2", "Kasa", &sahibim);
  Eylem kisiler = bas(m, "Kişiler ve şube şifresi…");
  const auto* s = kisiler.al<eylemler::PencereAc>()->pencere.al<pencereler::Sube>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kip, pencereler::Sube::Kip::Kisiler);
  EXPECT_EQ(s->id, std::optional<std::string>("g2"));
  EXPECT_TRUE(s->ozel);
  Eylem sil = bas(m, "Şubeyi sil…");
  const auto* hedef = std::get_if<pencereler::SilinecekSube>(
      &sil.al<eylemler::PencereAc>()->pencere.al<pencereler::SubeSil>()->hedef);
  ASSERT_NE(hedef, nullptr);
  EXPECT_EQ(hedef->id, "g2");
  // The deletion target carries the private flag along, so the confirmation can tell the two kinds
  // of branch apart.
  EXPECT_TRUE(hedef->ozel);
}

TEST(Menuler, HesapMenusu) {
  HesapMenusuGirdisi g;
  g.ad = "Ayşe Yılmaz";
  g.gorunen_ad_oku = [] { return std::string("DESTEK-PC"); };
  // Counts how often the service state is queried, to show that building the menu does not ask.
  int soruldu = 0;
  g.hizmet_kurulu_mu = [&] {
    ++soruldu;
    return true;
  };
  // Kullanıcı kaydı yok, kasa yönetilemez, hizmet kurulu değil.
  Menu m = hesap_menusu_modeli(g);
  EXPECT_FLOAT_EQ(m.en_az_genislik, 240);
  EXPECT_EQ(m.dugmeler(), (Liste{"Görünen ad…", "Kalıcı şifre…", "Gözetimsiz erişimi kur…", "Numaramı yenile…", "Çıkış yap"}));
  ASSERT_EQ(m.ogeler[0].tur, MenuOgesi::Tur::Baslik);
  EXPECT_EQ(m.ogeler[0].metin, "Ayşe Yılmaz");
  // Tema satırı iki ayırıcı arasında.
  bool tema = false;
  // Starts at 1 and stops before the last item, so both neighbours exist when they are read.
  for (std::size_t i = 1; i + 1 < m.ogeler.size(); ++i) {
    if (m.ogeler[i].tur == MenuOgesi::Tur::TemaSatiri) {
      tema = true;
      EXPECT_EQ(m.ogeler[i - 1].tur, MenuOgesi::Tur::Ayirici);
      EXPECT_EQ(m.ogeler[i + 1].tur, MenuOgesi::Tur::Ayirici);
    }
  }
  EXPECT_TRUE(tema);

  // The model is a snapshot: changing g does not alter m, so the menu is built again. These flags
  // add the alias and vault password items, and hizmet_kurulu changes the text of the unattended
  // access item.
  g.kullanici_var = true;
  g.takma_ad = "kasa1@anadolu";
  g.kasa_degistirilebilir = true;
  g.hizmet_kurulu = true;
  m = hesap_menusu_modeli(g);
  EXPECT_EQ(m.dugmeler(), (Liste{"Takma ad…", "Görünen ad…", "Kalıcı şifre…", "Kasa şifresini değiştir…",
                                 "Gözetimsiz erişim (kurulu)…", "Numaramı yenile…", "Çıkış yap"}));
  Eylem takma = bas(m, "Takma ad…");
  const auto* t = takma.al<eylemler::PencereAc>()->pencere.al<pencereler::TakmaAd>();
  ASSERT_NE(t, nullptr);
  // The dialog edits only the part before '@' and keeps the full alias beside it.
  EXPECT_EQ(t->ad, "kasa1");
  EXPECT_EQ(t->tam, "kasa1@anadolu");
  Eylem gorunen = bas(m, "Görünen ad…");
  // The name comes from the gorunen_ad_oku callback, not from g.ad, which is only the menu
  // heading.
  EXPECT_EQ(gorunen.al<eylemler::PencereAc>()->pencere.al<pencereler::GorunenAd>()->ad, "DESTEK-PC");
  // Two models have been built and two other items run by now, still without a query. The label
  // relies on the stored hizmet_kurulu, while the click asks for the current state.
  EXPECT_EQ(soruldu, 0);
  Eylem gozetimsiz = bas(m, "Gözetimsiz erişim (kurulu)…");
  const auto* ge = gozetimsiz.al<eylemler::PencereAc>()->pencere.al<pencereler::GozetimsizErisim>();
  ASSERT_NE(ge, nullptr);
  EXPECT_TRUE(ge->kurulu);  // kaldırma kipinde açılır
  EXPECT_EQ(soruldu, 1);  // tıklanınca yeniden sorulur
  EXPECT_NE(bas(m, "Çıkış yap").al<eylemler::CikisYap>(), nullptr);
}

TEST(Menuler, DefterVeBilgisayarMenuleri) {
  DefterGorunumu g;
  g.etiketler = {{"Yazarkasa", Renk::Mavi}, {"Sunucu", Renk::Gri}};
  const Menu d = defter_menusu_modeli(g);
  EXPECT_EQ(d.dugmeler(), (Liste{"CSV'den içe aktar…", "Varkent'den al…", "Etiketler…"}));
  EXPECT_NE(bas(d, "Varkent'den al…").al<eylemler::MdmListesiniAl>(), nullptr);
  Eylem etiket = bas(d, "Etiketler…");
  EXPECT_EQ(etiket.al<eylemler::PencereAc>()->pencere.al<pencereler::Etiketler>()->etiketler, g.etiketler);

  // bu, with true and 0, gets no connect item and a plain share item. A share count of 2 shows up
  // in the label as "(2 kişi)", and the last flag adds the item that removes the computer from the
  // account.
  KendiPc bu{614207835, "DESTEK-PC", true, 0, false};
  KendiPc ev{482915307, "EV-PC", false, 2, false};
  KendiPc depo{605995819, "DEPO-SUNUCU", false, 1, true};
  EXPECT_EQ(kendi_pc_menusu_modeli(bu).dugmeler(), (Liste{"Paylaş…"}));
  EXPECT_EQ(kendi_pc_menusu_modeli(ev).dugmeler(), (Liste{"Bağlan", "Paylaşım (2 kişi)…"}));
  const Menu dm = kendi_pc_menusu_modeli(depo);
  EXPECT_TRUE(dm.kendisi_kapatir);
  EXPECT_EQ(dm.dugmeler(), (Liste{"Bağlan", "Paylaşım (1 kişi)…", "Hesabımdan çıkar"}));
  EXPECT_EQ(dm.oge("Hesabımdan çıkar")->ipucu, "Adres defterinden bağladığınız bilgisayar; paylaşımları da kaldırılır");
  const Eylem baglan = bas(kendi_pc_menusu_modeli(ev), "Bağlan");
  // The target is the number as text in groups of three, 482915307 becoming "482 915 307". The
  // removal action further down keeps the plain number instead.
  EXPECT_EQ(baglan.al<eylemler::HedefeBaglan>()->hedef, "482 915 307");
  EXPECT_EQ(baglan.al<eylemler::HedefeBaglan>()->ad, "EV-PC");
  const Eylem kaldir = bas(dm, "Hesabımdan çıkar");
  EXPECT_EQ(kaldir.al<eylemler::UzakBagiKaldir>()->numara, 605995819u);

  PaylasilanPc anne;
  anne.paylasimId = "p1";
  anne.numara = 905318260;
  anne.ad = "ANNEMIN-PC";
  const Menu pm = paylasilan_pc_menusu_modeli(anne);
  EXPECT_EQ(pm.dugmeler(), (Liste{"Bağlan", "Listemden kaldır"}));
  EXPECT_EQ(bas(pm, "Bağlan").al<eylemler::HedefeBaglan>()->hedef, "905 318 260");
  const Eylem l = bas(pm, "Listemden kaldır");
  // A computer shared by someone else is removed by the id of the share, not by its number.
  EXPECT_EQ(l.al<eylemler::PaylasimiKaldir>()->paylasim_id, "p1");
  EXPECT_EQ(l.al<eylemler::PaylasimiKaldir>()->ad, "ANNEMIN-PC");
}

TEST(Menuler, PencereHazirliklari) {
  EXPECT_EQ(takma_penceresi_hazirla(std::nullopt).ad, "");
  EXPECT_EQ(takma_penceresi_hazirla(std::string("ofis")).ad, "ofis");
  // The cut is at the first '@'. Cutting at the last one would leave "ofis@a".
  EXPECT_EQ(takma_penceresi_hazirla(std::string("ofis@a@b")).ad, "ofis");
  KayitGorunumu k = kayit(KayitTuru::Ssh, "admin@10.7.1.5");
  k.icerik.port = 2222;
  k.icerik.kullanici = "admin";
  k.icerik.not_ = "arka oda";
  const pencereler::Kayit p = kayit_penceresi_hazirla(k);
  // The port is a number in the record but text in the dialog, because it is edited in a text box.
  EXPECT_EQ(p.port, "2222");
  EXPECT_EQ(p.kullanici, "admin");
  EXPECT_EQ(p.notlar, "arka oda");
  EXPECT_TRUE(p.port_var);
  EXPECT_FALSE(kayit_penceresi_hazirla(kayit(KayitTuru::Kestrova, "1")).port_var);
}

TEST(Menuler, GorunenAdDosyasi) {
  kestrova::test::GeciciDizin d;
  ::setenv("LOCALAPPDATA", d.yol().c_str(), 1);
  // The path depends on LOCALAPPDATA, so the variable is set first. remove does not fail when the
  // file is absent, and the next check covers the missing file, which reads as an empty name.
  std::filesystem::remove(gorunen_ad_yolu());
  EXPECT_EQ(gorunen_adi_oku(), "");
  // The temporary stream closes at the end of this statement, so the text is on disk before it is
  // read. Outer spaces and the line ending are trimmed, the space between the words stays.
  std::ofstream(gorunen_ad_yolu()) << "  Kasa Bilgisayarı \r\n";
  EXPECT_EQ(gorunen_adi_oku(), "Kasa Bilgisayarı");
  ::unsetenv("LOCALAPPDATA");
}

TEST(Menuler, BasliksizMenuVeGovde) {
  kestrova::test::BasliksizArayuz a;
  kestrova::test::SahteArayuzPenceresi arayuz(a.gorunum());
  const Palet p = palet_yap(false);
  std::vector<Eylem> eylemler;
  const Menu m = kayit_menusu_modeli(kayit(KayitTuru::Kestrova, "987 654 321"), false, nullptr);
  // The popup is opened once only. Opening it in every frame would bring it back after the click
  // has closed it.
  bool acik = false;
  ImVec2 ilk_oge;
  auto ciz = [&] {
    if (!acik) {
      ImGui::OpenPopup("menu");
      acik = true;
    }
    ImGui::SetNextWindowPos(ImVec2(100, 100));
    if (ImGui::BeginPopup("menu")) {
      menu_ciz(arayuz, p, m, eylemler);
      ImGui::EndPopup();
    }
  };
  a.kare(ciz);
  // ImGui learns the size of a new popup from its first frame, so a second one is drawn before the
  // click is aimed.
  a.kare(ciz);
  // İlk düğme ("Bağlan"): menünün iç kenarından sonra, en az genişlik satırının altında.
  a.tikla(130, 100 + 8 + 8 + 8, ciz);
  // Exactly one action shows that the click is not queued again by further frames.
  ASSERT_EQ(eylemler.size(), 1u);
  EXPECT_EQ(eylemler[0].al<eylemler::KaydaBaglan>()->kayit_id, "k1");

  // Gövde: her türün gerçek gövdesi çizilir (kimlik çakışması, Begin/End dengesi).
  kestrova::test::VeriOrtami veri;
  // The application is built with fake outside operations and without network tasks. c is moved
  // into kur, so it has to be filled in before that call.
  UygulamaCevresi c;
  c.dis = std::make_shared<test::SahteDisIslemler>();
  c.ag_gorevleri = false;
  auto ur = Uygulama::kur(nullptr, AcilisSecenekleri{}, std::move(c));
  ASSERT_TRUE(ur) << ur.hata().mesaj;
  // The order must follow the alternatives of Pencere::Deger. The size check catches a dialog type
  // that was added but not listed here, and the index check in the loop catches a wrong position.
  std::vector<Pencere> hepsi{
      {pencereler::SifreKaydet{}},  {pencereler::Hesap{}},       {pencereler::KaliciSifre{}},
      {pencereler::Kayit{}},        {pencereler::Sube{}},        {pencereler::KasaSifresi{}},
      {pencereler::TakmaAd{}},      {pencereler::Csv{}},         {pencereler::Varkent{}},
      {pencereler::Etiketler{}},    {pencereler::NumaraYenile{}},
      {pencereler::SubeSil{{}, pencereler::SilinecekKayit{"k1", "KDK"}}},
      {pencereler::GozetimsizErisim{}}, {pencereler::GorunenAd{}}, {pencereler::BaglantiIstegi{}},
      {pencereler::Paylas{}}};
  ASSERT_EQ(hepsi.size(), std::variant_size_v<Pencere::Deger>);
  for (std::size_t i = 0; i < hepsi.size(); ++i) {
    EXPECT_EQ(hepsi[i].deger.index(), i);
    // Each body gets a frame of its own, so an imbalance can be traced to one dialog. The close
    // flag and the action list are new each time and are discarded afterwards.
    a.kare([&] {
      bool kapansin = false;
      std::vector<Eylem> ey;
      pencere_govdesi(hepsi[i], **ur, p, kapansin, ey);
    });
  }
  // Positions 15 and 3 hold Paylas and Kayit, which the index check above has already confirmed.
  EXPECT_STREQ(pencere_basligi(hepsi[15]), "Paylaş");
  EXPECT_STREQ(pencere_basligi(hepsi[3]), "Bilgisayar");
}

}  // namespace
}  // namespace kestrova::ana
