// Hostun hesap kancaları: hangi kancanın hangi kipte kurulduğu, bilet denetiminin sırası (şirket
// bileti, kişisel kimlik, hesap bağı), bağın bu bilgisayara ait olması, paylaşım denetiminin
// birleşim kuralı ve bağ yazıcısı. Biletler sınama bilet anahtarıyla imzalanır (güven dosyası).
#include "kestrova/host/host_kancalari.hpp"

#include <gtest/gtest.h>

#include <ctime>

#include <fmt/core.h>

#include "cekirdek/baglanti/imza.hpp"
#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/boru/boru_istekleri.hpp"
#include "kestrova/hesap/kisisel.hpp"
#include "kestrova/hesap/uzak_bag.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "tests/ortak/hesap_ortami.hpp"
#include "tests/ortak/iki_surec.hpp"
#include "tests/sunucular/hesap_bag_yollari.hpp"

namespace kestrova {
namespace {

using test::BagModeli;
using test::HesapOrtami;

constexpr std::uint32_t NUMARA = 123456789;
// Parentheses matter here: they give thirty 'j' characters, while braces would pick the
// initializer list and give a string of two characters.
const std::string JETON(30, 'j');

// Checks just which hooks are set; none is called. In each row the first three values are input
// and the last three are the expected presence. The sharing and bond hooks follow `hesap`, while
// the ticket hook appears as soon as one of the three inputs is given: a quick code "K1" with
// `hesap` false yields a ticket hook and nothing else.
TEST(HostKancalari, VarOlmaKurallari) {
  auto numara = std::make_shared<std::atomic<std::uint32_t>>(NUMARA);
  auto kalici = std::make_shared<Kilitli<std::optional<std::string>>>();
  struct Durum {
    std::optional<std::string> hizli, firma;
    bool hesap;
    bool bilet, paylasim, bag;
  } durumlar[] = {
      {std::nullopt, std::nullopt, false, false, false, false},
      {std::nullopt, "f", false, true, false, false},
      {std::nullopt, std::nullopt, true, true, true, true},
      {std::nullopt, "f", true, true, true, true},
      {"K1", "f", false, true, false, false},
  };
  for (const auto& d : durumlar) {
    // A fresh object for each row, so a hook set by an earlier row cannot make a later one pass.
    HostKancasi k;
    hesap_kancalarini_kur(k, HesapKancaAyari{numara, kalici, {}, false, d.hizli, d.firma, d.hesap});
    EXPECT_EQ(static_cast<bool>(k.bilet_kancasi), d.bilet);
    EXPECT_EQ(static_cast<bool>(k.paylasim_kancasi), d.paylasim);
    EXPECT_EQ(static_cast<bool>(k.uzak_bag_kancasi), d.bag);
  }
}

// The stronger answer wins: Gecerli beats both others and Belirsiz beats Gecersiz. An empty side
// adds nothing, so empty with Belirsiz stays Belirsiz, and two empty sides count as Gecersiz, not
// as unknown.
TEST(HostKancalari, GecerlilikBirlesimi) {
  using G = Gecerlilik;
  const std::optional<G> yok;
  struct Durum {
    std::optional<G> a, b;
    G beklenen;
  } durumlar[] = {
      {yok, yok, G::Gecersiz},          {G::Gecersiz, yok, G::Gecersiz},   {yok, G::Belirsiz, G::Belirsiz},
      {G::Gecersiz, G::Belirsiz, G::Belirsiz}, {G::Belirsiz, G::Gecerli, G::Gecerli}, {G::Gecerli, G::Gecersiz, G::Gecerli},
      {G::Gecersiz, G::Gecersiz, G::Gecersiz},
  };
  for (const auto& d : durumlar) EXPECT_EQ(gecerlilikleri_birlestir(d.a, d.b), d.beklenen);
}

// The hooks under test share the `numara` and `kalici` cells with the fixture, so a test can
// change either one after the hooks are built and watch the effect. `paylasim` and `bag_yazici`
// stay empty until `hesap_kancasi` has run; a test that uses them must call it first, even if it
// drops the returned ticket hook.
class HostKancaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves SetUp at once with `ortam` and `yollar` still null. The test body does
    // not run but TearDown does, so TearDown must not touch them.
    if (!HesapOrtami::kullanilabilir()) GTEST_SKIP() << "güven dosyası yalnız kök hesabında geçerli";
    ortam = std::make_unique<HesapOrtami>();
    yollar = std::make_unique<test::BagYollari>(ortam->sunucu);
    // The identity cache belongs to the process, not to the fixture, so it is emptied at both
    // ends; otherwise an identity saved by one test could answer in the next.
    kisisel_onbellegi_bosalt();
    kalici->yaz(std::string("kalici-1"));
    bu = host_anahtari.acik();
    izleyici_acik = izleyici.acik();
  }
  void TearDown() override { kisisel_onbellegi_bosalt(); }

  // Returns the JSON body and its signature. The signature covers the exact bytes, so the text
  // must be handed on unchanged. `ek` is pasted raw before the closing brace and therefore has to
  // start with a comma, as in `,"hizli":"K1"`. The ticket names `izleyici_acik` as the viewer and
  // lasts 300 seconds from now.
  std::pair<std::string, std::string> bilet(std::string_view tur, std::string_view firma, std::string_view ek = "",
                                            std::uint32_t hedef = NUMARA) {
    const std::int64_t t = static_cast<std::int64_t>(std::time(nullptr));
    const std::string b = fmt::format(
        R"({{"tur":"{}","firmaId":"{}","firma":"F","kullanici":{{"ad":"Ayşe","eposta":"a@b"}},"bakan":"{}","hedef":{},"verildi":"{}","gecerli":"{}"{}}})",
        tur, firma, onaltilik_yaz(izleyici_acik), hedef, test::sunucu_zamani(t), test::sunucu_zamani(t + 300), ek);
    return {b, test::imzala(test::SINAMA_BILET_TOHUMU, b)};
  }
  // Besides returning the ticket hook, this replaces `paylasim` and `bag_yazici` with the ones
  // from the same setup. A second call in a test therefore changes those two as well.
  BiletKancasi hesap_kancasi(bool hizmet = false, std::optional<std::string> firma = std::nullopt) {
    HostKancasi k;
    hesap_kancalarini_kur(k, HesapKancaAyari{numara, kalici, bu, hizmet, std::nullopt, firma, true});
    paylasim = k.paylasim_kancasi;
    bag_yazici = k.uzak_bag_kancasi;
    return k.bilet_kancasi;
  }
  // Presents the ticket with the same viewer key that `bilet` wrote into it, so a refusal comes
  // from another field. An empty result means refused; otherwise it is the name to display.
  std::optional<std::string> sonuc(const BiletKancasi& k, const std::pair<std::string, std::string>& b) {
    auto r = k(b.first, b.second, izleyici_acik);
    if (!r) return std::nullopt;
    return r->gorunen_ad;
  }
  // Ties the bond to whatever password `kalici` holds at that moment, so the cell must be filled
  // before the call. An empty return from `uzak_bagi_yaz` means success; stderr is captured
  // because the write announces itself there.
  void bag_yaz(std::string firma = "firma-bag") {
    testing::internal::CaptureStderr();
    ASSERT_EQ(uzak_bagi_yaz(firma, JETON, "Sahip", kalici->oku(), bu), std::nullopt);
    (void)testing::internal::GetCapturedStderr();
  }

  // Declared before `yollar`, which is built on its server: members are destroyed in reverse
  // order, so the routes go away first.
  std::unique_ptr<HesapOrtami> ortam;
  std::unique_ptr<test::BagYollari> yollar;
  AnahtarCifti host_anahtari = AnahtarCifti::uret();
  AnahtarCifti izleyici = AnahtarCifti::uret();
  Bayt32 bu{}, izleyici_acik{};
  PaylasilanNumara numara = std::make_shared<std::atomic<std::uint32_t>>(NUMARA);
  KaliciHucresi kalici = std::make_shared<Kilitli<std::optional<std::string>>>();
  PaylasimKancasi paylasim;
  UzakBagKancasi bag_yazici;
};

TEST_F(HostKancaTest, SirketVeHizliBiletleri) {
  auto firma = firma_bileti_denetle("firma-mdm", numara);
  EXPECT_EQ(sonuc(firma, bilet("bilet", "firma-mdm")), "Ayşe (F)");
  // Only the company id differs from the accepted ticket above; on the next line only the type
  // does. Each refusal thus has a single cause.
  EXPECT_EQ(sonuc(firma, bilet("bilet", "firma-baska")), std::nullopt);
  EXPECT_EQ(sonuc(firma, bilet("kisisel", "firma-mdm")), std::nullopt);
  // Numara hücresi çağrı anında okunur.
  numara->store(NUMARA + 1);
  // The same hook now refuses the same kind of ticket, because the ticket targets 123456789 and
  // the cell holds 123456790.
  EXPECT_EQ(sonuc(firma, bilet("bilet", "firma-mdm")), std::nullopt);
  // Put back so that the number matches again and the quick-ticket refusals below come from the
  // code or the type.
  numara->store(NUMARA);
  auto hizli = hizli_bileti_denetle("K1", numara);
  EXPECT_EQ(sonuc(hizli, bilet("hizli", "", R"(,"hizli":"K1")")), "Ayşe (F)");
  EXPECT_EQ(sonuc(hizli, bilet("hizli", "", R"(,"hizli":"K2")")), std::nullopt);
  EXPECT_EQ(sonuc(hizli, bilet("bilet", "firma-mdm")), std::nullopt);
}

// Sıra: şirket bileti, sonra kişisel kimlik, sonra hesap bağı; her adım kendi firmasıyla.
TEST_F(HostKancaTest, HesapBiletiSirasi) {
  // One hook serves the whole test. The identity and the bond are stored after it was built and
  // still take effect, so they are looked up at each call and not at setup.
  auto k = hesap_kancasi(false, "firma-mdm");
  EXPECT_EQ(sonuc(k, bilet("bilet", "firma-mdm")), "Ayşe (F)");
  EXPECT_EQ(sonuc(k, bilet("kisisel", "firma-kisisel")), std::nullopt);  // kimlik de bağ da yok
  kisisel_kimlik_kaydet(KisiselKimlik{"firma-kisisel", onaltilik_yaz(bu), "kimlik-jetonu", std::nullopt});
  EXPECT_EQ(sonuc(k, bilet("kisisel", "firma-kisisel")), "Ayşe (kendi hesabınız)");
  // The stored identity belongs to "firma-kisisel", so it must not vouch for another company, and
  // no bond exists yet.
  EXPECT_EQ(sonuc(k, bilet("kisisel", "firma-bag")), std::nullopt);
  bag_yaz();
  // A `paylasan` field in the ticket changes the label from "kendi hesabınız" to the name of the
  // sharer.
  EXPECT_EQ(sonuc(k, bilet("kisisel", "firma-bag", R"(,"paylasan":"Veli")")), "Ayşe (paylaşan: Veli)");
  EXPECT_EQ(sonuc(k, bilet("kisisel", "firma-kisisel")), "Ayşe (kendi hesabınız)");
  // Bağ kalıcı şifreye bağlı: şifre değişince bağ düşer, o firmanın biletleri geçmez.
  kalici->yaz(std::string("kalici-2"));
  EXPECT_EQ(sonuc(k, bilet("kisisel", "firma-bag")), std::nullopt);
  // Must come after the ticket check: writing straight to the cell does not look at the bond, and
  // it is the check that finds the mismatch and deletes the file.
  EXPECT_FALSE(std::filesystem::exists(uzak_bag_yolu()));
}

// Hizmet kipinde kimliği bu oturumun kullanıcısına ait olmayan (ya da kullanıcısı yazılmamış)
// kişisel kimlik atlanır; hesap bağı yine denenir.
TEST_F(HostKancaTest, HizmetKipindeSahipDenetimi) {
  auto k = hesap_kancasi(true);
  kisisel_kimlik_kaydet(KisiselKimlik{"firma-kisisel", onaltilik_yaz(bu), "kimlik-jetonu", std::nullopt});
  EXPECT_EQ(sonuc(k, bilet("kisisel", "firma-kisisel")), std::nullopt);
  bag_yaz();
  EXPECT_EQ(sonuc(k, bilet("kisisel", "firma-bag")), "Ayşe (kendi hesabınız)");
  // The identity refused above passes once the hook is built outside service mode, which shows
  // that the mode decides and not the stored data.
  EXPECT_EQ(sonuc(hesap_kancasi(false), bilet("kisisel", "firma-kisisel")), "Ayşe (kendi hesabınız)");
}

TEST_F(HostKancaTest, BagBuBilgisayaraAitOlmali) {
  bag_yaz();
  ASSERT_TRUE(uzak_bagi_bul(*kalici, bu));
  // Büyük harfli cihaz kimliği de bu bilgisayardır; başka bir anahtarın bağı sayılmaz.
  std::string buyuk = onaltilik_yaz(bu);
  for (char& c : buyuk) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  testing::internal::CaptureStderr();
  ASSERT_EQ(uzak_bagi_yaz("firma-bag", JETON, "Sahip", kalici->oku(), bu), std::nullopt);
  (void)testing::internal::GetCapturedStderr();
  auto b = uzak_bag_json_oku(*metin_dosyasi_oku(uzak_bag_yolu()));
  ASSERT_TRUE(b);
  // Changes the device field alone, so the fingerprint and the other fields stay valid. Note the
  // two similar names: `uzak_bag_yaz` turns a bond into text, `uzak_bagi_yaz` stores one.
  b->cihaz = buyuk;
  ASSERT_TRUE(dosya_atomik_yaz(uzak_bag_yolu(), uzak_bag_yaz(*b), 0600));
  EXPECT_TRUE(uzak_bagi_bul(*kalici, bu));
  Bayt32 baska = bu;
  // Flips a single bit of the key, so one hex digit differs; even so close a key must not match.
  baska[3] ^= 0x10;
  EXPECT_FALSE(uzak_bagi_bul(*kalici, baska));
  // A foreign device hides the bond but leaves the file in place, unlike a wrong password, which
  // deletes it.
  EXPECT_TRUE(std::filesystem::exists(uzak_bag_yolu()));
}

// Kalıcı şifre değişince bağ yeni şifreyle denetlenir: aynı şifre bağı korur, başkası ya da şifrenin
// kaldırılması onu düşürür; hücre her durumda yeni şifreyi alır.
TEST_F(HostKancaTest, KaliciSifreDegisinceBagDenetlenir) {
  bag_yaz();
  kalici_sifre_degisti(*kalici, std::string("kalici-1"));
  EXPECT_TRUE(std::filesystem::exists(uzak_bag_yolu()));
  EXPECT_TRUE(uzak_bagi_bul(*kalici, bu));
  kalici_sifre_degisti(*kalici, std::string("kalici-2"));
  EXPECT_EQ(kalici->oku(), std::optional<std::string>("kalici-2"));
  // Here the file is gone as soon as the call returns, with no ticket check in between.
  EXPECT_FALSE(std::filesystem::exists(uzak_bag_yolu()));
  EXPECT_FALSE(uzak_bagi_bul(*kalici, bu));
  // Düşme bildirimi kendi iş parçacığında sunucuya gider (sınama sunucusu bilmediği jetona 401
  // verir: bekleyen dosya yine silinir).
  EXPECT_TRUE(test::bekle([] { return !std::filesystem::exists(bag_dustu_yolu()); }, std::chrono::seconds(30)));

  // The cell now holds "kalici-2", so this new bond is tied to that password.
  bag_yaz();
  kalici_sifre_degisti(*kalici, std::nullopt);
  EXPECT_EQ(kalici->oku(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(uzak_bag_yolu()));
  EXPECT_TRUE(test::bekle([] { return !std::filesystem::exists(bag_dustu_yolu()); }, std::chrono::seconds(30)));
}

// Yerel kanalın istekleri hostun kancalarıyla: `Kalici` bağı yeni şifreyle denetler (tutmayan şifre
// bağı düşürür, düşme bildirilir); `Hesap` kimliği önbellekten geçirerek saklar: bilet denetimi
// eski kimliği görmez, kaldırılan kimliği de.
TEST_F(HostKancaTest, YerelKanalIstekleri) {
  auto k = hesap_kancasi();
  HostDurumu host;
  // The request handler works on the same cell as the ticket hook, so a new password is seen by
  // both.
  host.kalici = kalici;
  IstekKancalari istek;
  boru_hesap_kancalarini_kur(istek, kalici);
  const Sunucudan tamam = sunucudan::Tamam{};

  bag_yaz();
  EXPECT_EQ(istegi_isle(host, istemciden::Kalici{"kalici-1"}, true, std::nullopt, istek), tamam);
  EXPECT_TRUE(std::filesystem::exists(uzak_bag_yolu()));
  EXPECT_EQ(istegi_isle(host, istemciden::Kalici{"kalici-2"}, true, std::nullopt, istek), tamam);
  EXPECT_EQ(kalici->oku(), std::optional<std::string>("kalici-2"));
  EXPECT_FALSE(std::filesystem::exists(uzak_bag_yolu()));
  EXPECT_TRUE(test::bekle([] { return !std::filesystem::exists(bag_dustu_yolu()); }, std::chrono::seconds(30)));
  const auto dusme = ortam->sunucu.istekler("POST", "/kestrova/uzak-bag-dustu");
  // Exactly one notice: the earlier request with the unchanged password must not have sent any.
  // The ASSERT also guards the index below.
  ASSERT_EQ(dusme.size(), 1u);
  EXPECT_EQ(dusme[0].baslik("X-Kestrova-Jeton"), JETON);

  const std::string cihaz = onaltilik_yaz(bu);
  kisisel_kimlik_kaydet(KisiselKimlik{"firma-eski", cihaz, "eski-jeton", std::nullopt});
  // This check also makes the old identity pass through the cache, so its refusal further down
  // proves that the cache was replaced.
  EXPECT_EQ(sonuc(k, bilet("kisisel", "firma-eski")), "Ayşe (kendi hesabınız)");
  const std::optional<std::string> sid = "S-1-22-1-1000";
  EXPECT_EQ(istegi_isle(host, istemciden::Hesap{KisiselKimlik{"firma-yeni", cihaz, "yeni-jeton", "S-uydurma"}}, false,
                        sid, istek),
            tamam);
  auto kimlik = kisisel_kimlik_yukle(bu);
  ASSERT_TRUE(kimlik);
  EXPECT_EQ(kimlik->firmaId, "firma-yeni");
  // The request claimed "S-uydurma", yet the caller's own `sid` is stored: the claimed user is
  // overwritten.
  EXPECT_EQ(kimlik->windowsKullanici, sid);
  EXPECT_EQ(sonuc(k, bilet("kisisel", "firma-eski")), std::nullopt);
  EXPECT_EQ(sonuc(k, bilet("kisisel", "firma-yeni")), "Ayşe (kendi hesabınız)");
  // Dosya da aynı kimliği tutar (sonraki başlangıç için).
  kisisel_onbellegi_bosalt();
  EXPECT_EQ(kisisel_kimlik_yukle(bu).value_or(KisiselKimlik{}).firmaId, "firma-yeni");

  // An empty `Hesap` means removal. The cache is not emptied by hand before the ticket check, so
  // the request itself must have cleared it.
  EXPECT_EQ(istegi_isle(host, istemciden::Hesap{}, false, sid, istek), tamam);
  EXPECT_FALSE(std::filesystem::exists(kisisel_yolu()));
  EXPECT_EQ(sonuc(k, bilet("kisisel", "firma-yeni")), std::nullopt);
}

TEST_F(HostKancaTest, PaylasimDenetimi) {
  (void)hesap_kancasi();
  const PaylasimSorgusu s{std::string("pay-1"), izleyici_acik};
  // Ne kimlik ne bağ: Gecersiz (sunucuya sorulmaz).
  EXPECT_EQ(paylasim(s), Gecerlilik::Gecersiz);
  EXPECT_TRUE(ortam->sunucu.istekler().empty());
  kisisel_kimlik_kaydet(KisiselKimlik{"firma-kisisel", std::string(64, 'a'), "kimlik-jetonu", std::nullopt});
  bag_yaz();
  EXPECT_EQ(paylasim(s), Gecerlilik::Gecerli);
  auto istekler = ortam->sunucu.istekler("POST", "/kestrova/kisisel-gecerli");
  // One query produces two requests, first with the token of the identity and then with that of
  // the bond.
  ASSERT_EQ(istekler.size(), 2u);
  EXPECT_EQ(istekler[0].baslik("X-Kestrova-Jeton"), "kimlik-jetonu");
  EXPECT_EQ(istekler[1].baslik("X-Kestrova-Jeton"), JETON);
  EXPECT_EQ(istekler[1].baslik("X-Kestrova-Cihaz"), onaltilik_yaz(bu));
  // A server error leaves the question open (Belirsiz), while the 403 below is a definite no
  // (Gecersiz).
  yollar->degistir([](BagModeli& m) { m.gecerli_durumu = 500; });
  EXPECT_EQ(paylasim(s), Gecerlilik::Belirsiz);
  yollar->degistir([](BagModeli& m) { m.gecerli_durumu = 403; });
  EXPECT_EQ(paylasim(s), Gecerlilik::Gecersiz);
  // Kimlik ve bağ ikisi de kalkınca Gecersiz.
  yollar->degistir([](BagModeli& m) { m.gecerli_durumu = 200; });
  // The server answers 200 again by now, so the final Gecersiz comes from the lack of sources.
  // Clearing the password is enough to void the bond.
  kisisel_kimlik_kaydet(std::nullopt);
  kalici->yaz(std::nullopt);
  EXPECT_EQ(paylasim(s), Gecerlilik::Gecersiz);
}

TEST_F(HostKancaTest, BagYazicisiSifreyiCagriAnindaOkur) {
  (void)hesap_kancasi();
  kalici->yaz(std::nullopt);
  // The writer reports failure as a text and success as an empty value.
  EXPECT_EQ(bag_yazici("firma-1", JETON, "Sahip"), "Bu bilgisayarda kalıcı şifre yok");
  kalici->yaz(std::string("kalici-3"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(bag_yazici("firma-1", JETON, "Sahip"), std::nullopt);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "bu bilgisayar uzaktan Sahip hesabına bağlandı (adres defterinden paylaşım)\n");
  auto b = uzak_bagi_denetle(std::string("kalici-3"));
  ASSERT_TRUE(b);
  // The password was set after the hook was built, so a matching fingerprint proves it was read at
  // call time.
  EXPECT_EQ(b->parmak, bag_parmak_izi("kalici-3"));
  EXPECT_EQ(b->cihaz, onaltilik_yaz(bu));
}

}  // namespace
}  // namespace kestrova
