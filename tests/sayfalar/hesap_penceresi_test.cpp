// Hesap, paylaşım ve Hesap ayarları pencereleri başsız karelerde, sınama hesap sunucusuyla: kullanıcı
// gibi tıklanır ve yazılır; işlerin sonuçları kabuğun uyguladığı gibi uygulanır.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <fstream>

#include <fmt/core.h>

#include "kestrova/arayuz/eylem_isleme.hpp"
#include "kestrova/arayuz/menuler.hpp"
#include "kestrova/arayuz/sonuclar.hpp"
#include "kestrova/arayuz/ust_cubuk_modeli.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/defter/anahtar_deposu.hpp"
#include "kestrova/hesap/uzak_bag.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/sayfalar/girisler.hpp"
#include "kestrova/sayfalar/hesap_modeli.hpp"
#include "kestrova/sayfalar/paylas_modeli.hpp"
#include "tests/ortak/basliksiz_arayuz.hpp"
#include "tests/ortak/hesap_ortami.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/sahte_dis_islemler.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova::ana {
namespace {

using namespace std::chrono_literals;
namespace p = pencereler;
namespace kt = kestrova::test;
using kt::BasliksizArayuz;

// The number is only a slot in ImGui's legacy KeysDown array. The driver's constructor maps
// ImGuiKey_Enter to it and enter() flips the same slot, so the two uses must share this constant.
constexpr int ENTER_TUSU = 13;

// Bir iletişim penceresini kabuğun yaptığı gibi çizen sürücü: kayıt `acik_pencere`de kalır,
// `kapansin` onu kaldırır, eylemler toplanır.
class Surucu {
 public:
  // The body runs after a_ is initialized, so the key map is written into the ImGui context that
  // the headless frames use.
  explicit Surucu(Uygulama& u) : u_(u) { ImGui::GetIO().KeyMap[ImGuiKey_Enter] = ENTER_TUSU; }

  // Draws at most one window per frame. The visitor compiles for each alternative in the variant,
  // and a type without a branch here draws nothing, so a new kind of window needs its own line
  // before it can be tested.
  void kare() {
    a_.kare([&] {
      if (!u_.acik_pencere) return;
      bool kapansin = false;
      const Palet pl = palet_yap(false);
      std::visit(
          [&](auto& d) {
            using T = std::decay_t<decltype(d)>;
            // The check has to be if constexpr: d has a different type in each instantiation, and
            // a call with the wrong record type would not compile.
            if constexpr (std::is_same_v<T, p::Hesap>) hesap_penceresi(u_, pl, d, kapansin, eylemler);
            if constexpr (std::is_same_v<T, p::Paylas>) paylas_penceresi(u_, pl, d, kapansin, eylemler);
            if constexpr (std::is_same_v<T, p::SifreKaydet>) sifre_kaydet_penceresi(u_, pl, d, kapansin, eylemler);
          },
          u_.acik_pencere->deger);
      // The record is dropped only after the visit returns, because d refers into it while the
      // window is being drawn.
      if (kapansin) u_.acik_pencere.reset();
    });
  }
  // Kökteki bir öğenin (etiketiyle) tıklanabilir noktası: fare ızgarada gezdirilir.
  std::optional<ImVec2> bul(const char* etiket) {
    // The id is computed with no PushID in effect, so only labels drawn at the root of the window
    // can match. A widget inside an id scope is never found this way.
    ImGuiID id = 0;
    a_.kare([&] { id = ImGui::GetID(etiket); });
    // Up to 250 rows of 44 points are tried, and each point costs a full frame. Anything lower
    // than 4 pixels or narrower than 16 can fall between the points.
    for (float y = 2; y < 1000; y += 4) {
      for (float x = 6; x < 700; x += 16) {
        a_.fare(x, y);
        kare();
        // ImGui sets HoveredId while it handles the items, so it is read after the frame. The
        // first hit is in the topmost matching row at its leftmost grid column, which in a text
        // field puts the caret near the start of the text.
        if (GImGui->HoveredId == id) return ImVec2(x, y);
      }
    }
    return std::nullopt;
  }
  // Press and release need separate frames, because ImGui compares the mouse state from one frame
  // to the next. True means only that the widget was found: a disabled button gives true as well.
  bool tikla(const char* etiket) {
    const auto n = bul(etiket);
    if (!n) return false;
    a_.fare(n->x, n->y, true);
    kare();
    a_.fare(n->x, n->y, false);
    kare();
    // Moving the mouse outside the display ends the hover, so the next frames are not drawn with
    // this widget highlighted.
    a_.fare(-100, -100);
    kare();
    return true;
  }
  // The click gives the field the focus and the characters then go in at the caret. Existing text
  // is kept, so a caller who wants to replace it must empty the field first.
  bool yaz(const char* alan, const std::string& metin) {
    if (!tikla(alan)) return false;
    ImGui::GetIO().AddInputCharactersUTF8(metin.c_str());
    kare();
    return true;
  }
  // The press is seen on the frame where the key goes down. The second frame sees it released, so
  // that a later call counts as a new press.
  void enter() {
    ImGui::GetIO().KeysDown[ENTER_TUSU] = true;
    kare();
    ImGui::GetIO().KeysDown[ENTER_TUSU] = false;
    kare();
  }
  // Bir sonuç gelene dek bekler ve uygular.
  bool sonuc_uygula(std::chrono::seconds sure = 30s) {
    // Takes one result from the channel, applies it on the test's own thread and draws a frame, so
    // that the window already shows the outcome when this returns. It is false when nothing
    // arrives in time, and then nothing is applied or drawn.
    std::optional<IsSonucu> s;
    // The condition stores what it took in s, so the value that ended the wait is the one applied
    // below.
    if (!kt::bekle([&] { return (s = u_.sonuc_kanali->hemen_al()).has_value(); }, sure)) return false;
    sonucu_uygula(u_, std::move(*s));
    kare();
    return true;
  }
  // Null both when no window is open and when another kind is open. The pointer leads into
  // acik_pencere, so tests fetch it again after a step that may replace or close the window.
  p::Hesap* hesap() { return u_.acik_pencere ? u_.acik_pencere->al<p::Hesap>() : nullptr; }
  p::Paylas* paylas() { return u_.acik_pencere ? u_.acik_pencere->al<p::Paylas>() : nullptr; }

  // Collects the actions of all frames. The driver neither carries them out nor clears them, so a
  // size check in a test covers everything since the driver was built.
  std::vector<Eylem> eylemler;

 private:
  // The display size matches the limits of the search in bul(). Change both together, or part of
  // the window is never searched.
  BasliksizArayuz a_{700, 1000};
  Uygulama& u_;
};

// ASSERT macros cannot be used in a function that returns a value, so a failed setup is recorded
// with EXPECT and reported as null. Each caller asserts on the pointer before using it.
std::unique_ptr<Uygulama> uygulama(std::shared_ptr<DisIslemler> dis) {
  UygulamaCevresi c;
  c.dis = std::move(dis);
  c.ag_gorevleri = false;
  c.program = kt::program_yolu();
  auto u = Uygulama::kur(nullptr, AcilisSecenekleri{}, std::move(c));
  EXPECT_TRUE(u) << u.hata().mesaj;
  return u ? std::move(*u) : nullptr;
}

// Tarayıcının yerine PATH'in başındaki `xdg-open`: adresi alır ve (verilirse) yönlendirmeleri
// yerel dinleyiciye dek izler.
class TarayiciYerine {
 public:
  // The temporary directory goes in front of the old PATH, so the script wins over a real xdg-open
  // while curl and sh are still found. If PATH is unset, /usr/bin:/bin stands in for it.
  TarayiciYerine(const std::filesystem::path& ca, bool izle)
      : yol_("PATH", (dizin_.yol().string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"))) {
    const auto betik = dizin_ / "xdg-open";
    std::ofstream f(betik);
    // Each call appends its first argument as one line, so the file shows how often the program
    // opened a browser as well as with what address.
    f << "#!/bin/sh\n"
      << "printf '%s\\n' \"$1\" >> '" << (dizin_ / "acilanlar").string() << "'\n";
    // curl follows the redirects with the test server's own certificate authority and bypasses any
    // proxy. Its 20 second limit is below the 30 seconds that sonuc_uygula() waits. Without this
    // line the address is only recorded and no one calls back.
    if (izle) f << "exec curl -s -L --noproxy '*' --max-time 20 --cacert '" << ca.string() << "' \"$1\" > /dev/null\n";
    // Closing flushes the script to disk, and Linux refuses to execute a file that is still open
    // for writing.
    f.close();
    std::filesystem::permissions(betik, std::filesystem::perms::owner_all);
  }
  // If the script never ran, the file is missing, the stream yields nothing and the result is an
  // empty string.
  std::string acilanlar() const {
    std::ifstream f(dizin_ / "acilanlar");
    return std::string((std::istreambuf_iterator<char>(f)), {});
  }

 private:
  // Must stay above yol_: members are initialized in the order of declaration, and yol_ is built
  // from this directory's path.
  kt::GeciciDizin dizin_;
  kt::OrtamDegiskeni yol_;
};

// Runs the account window against the test server. SetUp leaves an empty Hesap window open with
// one frame drawn. A skip or a failed assertion there keeps the test body from running, so the
// tests use the members without checking them.
class HesapPenceresiSunucuyla : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kt::HesapOrtami::kullanilabilir()) GTEST_SKIP() << "güven dosyası yalnız kök hesabında geçerli";
    // The server environment comes before the program, which is set up inside it. The members are
    // declared in the same order, so they are destroyed in reverse: driver, program, environment.
    ortam_ = std::make_unique<kt::HesapOrtami>();
    u_ = uygulama(yerlesik_dis_islemler());
    ASSERT_TRUE(u_);
    ASSERT_TRUE(u_->kimlik_anahtari);
    u_->acik_pencere = Pencere{p::Hesap{}};
    s_ = std::make_unique<Surucu>(*u_);
    s_->kare();
  }
  std::unique_ptr<kt::HesapOrtami> ortam_;
  std::unique_ptr<Uygulama> u_;
  std::unique_ptr<Surucu> s_;
};

TEST_F(HesapPenceresiSunucuyla, IkiAsamaliKurulumYanlisSonraDogruKod) {
  // Sunucu yanlış kodu yeniden kod isteyerek geri çevirir.
  ortam_->sunucu.modeli_degistir([](kt::HesapModeli& m) { m.yanlis_kodda_yeniden_sor = true; });
  ASSERT_TRUE(s_->yaz("##hesap-eposta", "ayse@ornek.com"));
  ASSERT_TRUE(s_->yaz("##hesap-sifre", "gizli parola"));
  // Şifre alanında Enter gönderir.
  s_->enter();
  // The waiting flag is set in the same frame that handles Enter, before the server has answered.
  ASSERT_TRUE(s_->hesap()->is.bekliyor);
  ASSERT_TRUE(s_->sonuc_uygula());
  auto* h = s_->hesap();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(hesap_gorunumu(*h, false), HesapGorunumu::Kurulum);
  EXPECT_EQ(h->otpauth_adresi, "otpauth://totp/Kestrova:ayse@ornek.com?secret=JBFHX9CSUMMI2IFV&issuer=Kestrova");
  // Copied, because the comparison after the wrong code needs the value from before the second
  // request.
  const std::string bilet = h->iki_adim_bileti;
  // Kurulum görünümü odağı kendiliğinden almaz: tıklamadan yazılanlar alana gitmez.
  ImGui::GetIO().AddInputCharactersUTF8("9");
  // No field has the focus, so ImGui drops the queued character at the end of this frame.
  s_->kare();
  EXPECT_EQ(s_->hesap()->kod, "");

  // Yanlış kod: hata satırı, bilet ve kurulum kalır; yazılan kod da.
  ASSERT_TRUE(s_->yaz("##hesap-kod", "000 000"));
  ASSERT_TRUE(s_->tikla("Kur ve giriş yap"));
  ASSERT_TRUE(s_->sonuc_uygula());
  h = s_->hesap();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->is.hata, "Doğrulama kodu kabul edilmedi");
  EXPECT_EQ(h->iki_adim_bileti, bilet);
  EXPECT_EQ(hesap_gorunumu(*h, false), HesapGorunumu::Kurulum);
  EXPECT_FALSE(h->is.bekliyor);
  // Checked before the second attempt, so the count of two at the end proves that each click sent
  // exactly one request.
  ASSERT_EQ(ortam_->sunucu.istekler("POST", "/auth/totp/confirm").size(), 1u);

  // Doğru kod girişi tamamlar, pencere kapanır.
  h->kod.clear();
  // The field was emptied first because typing inserts at the caret: with the old code left in,
  // the two would be joined into one text.
  ASSERT_TRUE(s_->yaz("##hesap-kod", "123456"));
  ASSERT_TRUE(s_->tikla("Kur ve giriş yap"));
  ASSERT_TRUE(s_->sonuc_uygula());
  EXPECT_TRUE(u_->cihaz_kaydi);
  EXPECT_FALSE(u_->acik_pencere);
  EXPECT_EQ(ortam_->sunucu.istekler("POST", "/auth/totp/confirm").size(), 2u);
}

TEST_F(HesapPenceresiSunucuyla, KodGorunumuOdagiAlirEnterleGirer) {
  ortam_->sunucu.modeli_degistir([](kt::HesapModeli& m) {
    m.kullanicilar["can@ornek.com"] = {"parola-2", kt::HesapModeli::IkiAdim::Kurulu};
    // Pencere kodu yazıldığı gibi (boşluğuyla) gönderir; boşluğu ayıklamak sunucunun işi.
    m.dogru_kod = "123 456";
  });
  ASSERT_TRUE(s_->yaz("##hesap-eposta", "can@ornek.com"));
  ASSERT_TRUE(s_->yaz("##hesap-sifre", "parola-2"));
  ASSERT_TRUE(s_->tikla("Giriş yap"));
  ASSERT_TRUE(s_->sonuc_uygula());
  ASSERT_EQ(hesap_gorunumu(*s_->hesap(), false), HesapGorunumu::Kod);
  // Tıklamadan yazılanlar kod alanına gider (odak istendiği karenin ardından); boşluklu kod olduğu
  // gibi gönderilir.
  s_->kare();
  // The code is typed in two parts over two frames, which also shows that the field keeps the
  // focus after its first input.
  ImGui::GetIO().AddInputCharactersUTF8("123 ");
  s_->kare();
  ImGui::GetIO().AddInputCharactersUTF8("456");
  s_->kare();
  EXPECT_EQ(s_->hesap()->kod, "123 456");
  s_->enter();
  ASSERT_TRUE(s_->sonuc_uygula());
  EXPECT_TRUE(u_->cihaz_kaydi);
  EXPECT_FALSE(u_->acik_pencere);
  const auto totp = ortam_->sunucu.istekler("POST", "/auth/totp");
  ASSERT_EQ(totp.size(), 1u);
  // The quotes are part of the search, so a body with the space removed or with extra characters
  // around the code does not match.
  EXPECT_NE(totp[0].govde.find("\"123 456\""), std::string::npos) << totp[0].govde;
}

TEST_F(HesapPenceresiSunucuyla, KapandiktanSonraGelenGirisYineGirer) {
  ortam_->sunucu.modeli_degistir([](kt::HesapModeli& m) {
    m.kullanicilar["tek@ornek.com"] = {"parola-3", kt::HesapModeli::IkiAdim::Yok};
  });
  ASSERT_TRUE(s_->yaz("##hesap-eposta", "tek@ornek.com"));
  ASSERT_TRUE(s_->yaz("##hesap-sifre", "parola-3"));
  ASSERT_TRUE(s_->tikla("Giriş yap"));
  // Makes sure the job is really under way before the window is taken away. Otherwise the test
  // would not cover the late result.
  ASSERT_TRUE(s_->hesap()->is.bekliyor);
  // Esc gibi: pencere iş sürerken kapanır; geç gelen giriş yine hesaba yazılır, pencere kapalı kalır.
  u_->acik_pencere.reset();
  ASSERT_TRUE(s_->sonuc_uygula());
  EXPECT_TRUE(u_->cihaz_kaydi);
  EXPECT_FALSE(u_->acik_pencere);
  // Yeniden açılan pencere girilmiş görünümü gösterir ve "Çıkış yap" eylemi koyar.
  u_->acik_pencere = Pencere{p::Hesap{}};
  s_->kare();
  EXPECT_EQ(hesap_gorunumu(*s_->hesap(), true), HesapGorunumu::Girildi);
  // ImGui hashes the whole label, including the part after ## that is not displayed, so the search
  // needs the complete string.
  ASSERT_TRUE(s_->tikla("Çıkış yap##hesap-cikis"));
  EXPECT_FALSE(u_->acik_pencere);
  // The window only queues the action. The driver does not run it, so the program is still signed
  // in here and one entry is all that is expected.
  ASSERT_EQ(s_->eylemler.size(), 1u);
  EXPECT_NE(s_->eylemler[0].al<eylemler::CikisYap>(), nullptr);
}

// Girişin yanıtındaki kullanıcı (ad, e-posta) hesap düğmesini ve menünün başlığını doldurur ve
// cihaz kaydıyla saklanır: yeniden açılan uygulamada da görünür.
TEST_F(HesapPenceresiSunucuyla, GiristenSonraHesapDugmesiDoluYenidenAcilistaDa) {
  ortam_->sunucu.modeli_degistir([](kt::HesapModeli& m) {
    m.kullanicilar["tek@ornek.com"] = {"parola-3", kt::HesapModeli::IkiAdim::Yok, "Tekin Aksoy"};
  });
  EXPECT_FALSE(ust_cubuk_girdisi(*u_).hesap);
  ASSERT_TRUE(s_->yaz("##hesap-eposta", "tek@ornek.com"));
  ASSERT_TRUE(s_->yaz("##hesap-sifre", "parola-3"));
  ASSERT_TRUE(s_->tikla("Giriş yap"));
  ASSERT_TRUE(s_->sonuc_uygula());
  ASSERT_TRUE(u_->cihaz_kaydi);
  // Used on both the live and the reopened program. An ASSERT inside the lambda leaves only the
  // lambda, so a failure is recorded and the test carries on.
  const auto denetle = [](const Uygulama& u) {
    const UstCubukGirdisi g = ust_cubuk_girdisi(u);
    ASSERT_TRUE(g.hesap);
    ASSERT_TRUE(g.hesap->kullanici);
    EXPECT_EQ(g.hesap->kullanici->ad, "Tekin Aksoy");
    EXPECT_EQ(g.hesap->kullanici->eposta, "tek@ornek.com");
    EXPECT_EQ(bas_harfler(g.hesap->kullanici->ad), "TA");
    const HesapMenusuGirdisi m = hesap_menusu_girdisi(u, false);
    EXPECT_TRUE(m.kullanici_var);
    EXPECT_EQ(m.ad, "Tekin Aksoy");
  };
  denetle(*u_);
  // Yeniden açılış: kayıt dosyadan okunur.
  u_.reset();
  // The first program is gone by now, and s_ still refers to it. The driver must not be used from
  // this point on, so the second program is checked through its model functions alone.
  auto yeni = uygulama(yerlesik_dis_islemler());
  ASSERT_TRUE(yeni);
  denetle(*yeni);
}

TEST_F(HesapPenceresiSunucuyla, DugmeKapaliykenEnterGonderirHataSatiriGosterir) {
  ASSERT_TRUE(s_->yaz("##hesap-eposta", "ayse"));
  ASSERT_TRUE(s_->yaz("##hesap-sifre", "x"));
  // An address without an @ and a one-letter password leave the button disabled. Enter does not go
  // through this check, which is why the request below is still sent.
  EXPECT_FALSE(giris_etkin(s_->hesap()->eposta, s_->hesap()->parola));
  // Kapalı düğmeye tıklamak bir şey yapmaz.
  ASSERT_TRUE(s_->tikla("Giriş yap"));
  EXPECT_FALSE(s_->hesap()->is.bekliyor);
  // The click on the button took the focus away from the field, so it has to come back before
  // Enter means anything.
  ASSERT_TRUE(s_->tikla("##hesap-sifre"));
  s_->enter();
  ASSERT_TRUE(s_->hesap()->is.bekliyor);
  ASSERT_TRUE(s_->sonuc_uygula());
  ASSERT_TRUE(s_->hesap()->is.hata);
  EXPECT_FALSE(s_->hesap()->is.bekliyor);
  EXPECT_EQ(s_->hesap()->eposta, "ayse");
}

TEST_F(HesapPenceresiSunucuyla, TarayiciylaGirisGeriCagrildigindaGirer) {
  // Must exist before the click, because the sign-in looks up xdg-open through PATH as soon as it
  // starts.
  TarayiciYerine t(ortam_->sunucu.ca_yolu(), true);
  ASSERT_TRUE(s_->tikla("##saglayici-google"));
  auto* h = s_->hesap();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(hesap_gorunumu(*h, false), HesapGorunumu::TarayiciBekliyor);
  EXPECT_EQ(h->saglayici_adi, "Google");
  EXPECT_TRUE(h->is.bekliyor);
  // Copied now, because the window and its record are gone once the result has been applied.
  const std::string adres = h->tarayici_adresi;
  ASSERT_TRUE(s_->sonuc_uygula());
  EXPECT_TRUE(u_->cihaz_kaydi);
  EXPECT_FALSE(u_->acik_pencere);
  EXPECT_TRUE(u_->istekler.odak);  // tarayıcıdan dönünce pencere öne gelir
  // xdg-open adresi tek argüman olarak aldı.
  EXPECT_EQ(t.acilanlar(), adres + "\n");
  EXPECT_EQ(ortam_->sunucu.istekler("POST", "/auth/sosyal/takas").size(), 1u);
}

TEST_F(HesapPenceresiSunucuyla, TarayiciBeklemesindenVazgecmekHataBirakmaz) {
  TarayiciYerine t(ortam_->sunucu.ca_yolu(), false);
  ASSERT_TRUE(s_->tikla("##saglayici-apple"));
  auto* h = s_->hesap();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(hesap_gorunumu(*h, false), HesapGorunumu::TarayiciBekliyor);
  // The handle is copied first so that the flag can still be read after the window has gone back
  // to the sign-in view.
  const auto iptal = h->tarayici_iptal;
  ASSERT_TRUE(s_->tikla("Vazgeç"));
  h = s_->hesap();
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(iptal->load());
  // The window returns to the sign-in view at once, without waiting for the job to end.
  EXPECT_EQ(hesap_gorunumu(*h, false), HesapGorunumu::Giris);
  EXPECT_FALSE(h->is.bekliyor);
  // İş bayrağı görüp boş bir hatayla biter: hata satırı yok.
  ASSERT_TRUE(s_->sonuc_uygula());
  h = s_->hesap();
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(h->is.hata);
  EXPECT_FALSE(u_->cihaz_kaydi);
}

TEST_F(HesapPenceresiSunucuyla, HesapAcmaEpostaKontroluneVarir) {
  ASSERT_TRUE(s_->tikla("Ücretsiz hesap açın"));
  ASSERT_EQ(hesap_gorunumu(*s_->hesap(), false), HesapGorunumu::KayitOl);
  // Ö is one character but two bytes in UTF-8, so this also shows that the minimum length is
  // counted in characters and not in bytes.
  ASSERT_TRUE(s_->yaz("##hesap-ad", "Ö"));
  ASSERT_TRUE(s_->yaz("##hesap-eposta", "  can@ornek.com "));
  // Tek karakterlik ad: Enter göndermez.
  ASSERT_TRUE(s_->tikla("##hesap-eposta"));
  s_->enter();
  EXPECT_FALSE(s_->hesap()->is.bekliyor);
  // İmleç alanın başında: ad "üÖ" olur; iki ASCII olmayan harf yeter.
  ASSERT_TRUE(s_->yaz("##hesap-ad", "ü"));
  ASSERT_TRUE(s_->tikla("Hesabı aç"));
  ASSERT_TRUE(s_->hesap()->is.bekliyor);
  ASSERT_TRUE(s_->sonuc_uygula());
  EXPECT_EQ(hesap_gorunumu(*s_->hesap(), false), HesapGorunumu::EpostaKontrol);
  const auto kayit = ortam_->sunucu.istekler("POST", "/kestrova/kayit");
  ASSERT_EQ(kayit.size(), 1u);
  // The address was typed with spaces around it. The quotes in the search prove that it is sent
  // trimmed, while the field itself keeps the spaces, as the last check shows.
  EXPECT_NE(kayit[0].govde.find("\"can@ornek.com\""), std::string::npos) << kayit[0].govde;
  EXPECT_NE(kayit[0].govde.find("\"üÖ\""), std::string::npos) << kayit[0].govde;
  ASSERT_TRUE(s_->tikla("Girişe dön"));
  EXPECT_EQ(hesap_gorunumu(*s_->hesap(), false), HesapGorunumu::Giris);
  EXPECT_EQ(s_->hesap()->eposta, "  can@ornek.com ");
}

// Paylaşım: hesap sunucusunun kalıcı şifre hatası.
class KaliciSifreHatali final : public test::SahteDisIslemler {
 public:
  // Keeps the password it was given and then fails every time. The test reads denenen only after
  // the result has arrived, when this call has finished.
  Bos uzak_bag_baslat(const KisiselKimlik&, std::uint32_t, const std::string& kalici) override {
    denenen = kalici;
    return Hata(std::string(metin::KALICI_SIFRE_HATALI));
  }
  std::string denenen;
};

TEST(PaylasPenceresi, KaliciSifreHatasiAlaniBosaltirPaylasKapanir) {
  kt::VeriOrtami veri;
  auto dis = std::make_shared<KaliciSifreHatali>();
  auto u = uygulama(dis);
  ASSERT_TRUE(u);
  u->cihaz_kaydi = CihazKaydi{"firma-1", std::string("jeton")};
  u->bilgisayarlarim = Bilgisayarlarim{};
  // The window is opened through the real action handler, so its starting state is the program's
  // own. No permanent password is passed, hence the field that asks for one.
  eylemi_isle(*u, Eylem{eylemler::PaylasPenceresiAc{"Ofis", std::nullopt, 123456789}});
  Surucu s(*u);
  s.kare();
  ASSERT_NE(s.paylas(), nullptr);
  EXPECT_TRUE(s.paylas()->kalici_gerekli) << "boş kalıcı şifrenin alanı gösterilir";
  ASSERT_TRUE(s.yaz("##paylas-kalici", "yanlis-sifre"));
  ASSERT_TRUE(s.yaz("##paylas-eposta", " can@ornek.com "));
  ASSERT_TRUE(s.tikla("Yalnız izleme"));
  ASSERT_TRUE(s.tikla("Süresiz"));
  ASSERT_TRUE(s.tikla("Paylaş"));
  ASSERT_TRUE(s.paylas()->is.bekliyor);
  // The address is cleared as soon as the share is sent, not when the result arrives, so it is
  // empty while the job is still waiting.
  EXPECT_EQ(s.paylas()->eposta, "");
  EXPECT_FALSE(s.paylas()->tam_izin);
  EXPECT_EQ(s.paylas()->sure_dk, std::nullopt);
  ASSERT_TRUE(s.sonuc_uygula());
  EXPECT_EQ(dis->denenen, "yanlis-sifre");
  auto* pp = s.paylas();
  ASSERT_NE(pp, nullptr) << "pencere paylaşımdan sonra açık kalır";
  EXPECT_FALSE(pp->is.bekliyor);
  ASSERT_TRUE(pp->mesaj);
  EXPECT_EQ(pp->mesaj->first, metin::KALICI_SIFRE_HATALI);
  EXPECT_TRUE(pp->mesaj->second);
  // A refused password is removed and stays required, so the same wrong value cannot be sent again
  // by another click.
  EXPECT_EQ(pp->kalici, "");
  EXPECT_TRUE(pp->kalici_gerekli);
  // Alan boş görünür; e-posta yeniden yazılsa da "Paylaş" kapalıdır.
  ASSERT_TRUE(s.yaz("##paylas-eposta", "can@ornek.com"));
  // The address is filled in again, so the empty password is what keeps the button disabled.
  // Typing one below enables it.
  EXPECT_FALSE(paylas_etkin(*s.paylas(), false));
  ASSERT_TRUE(s.tikla("Paylaş"));
  EXPECT_FALSE(s.paylas()->is.bekliyor);
  ASSERT_TRUE(s.yaz("##paylas-kalici", "dogru-sifre"));
  EXPECT_TRUE(paylas_etkin(*s.paylas(), false));
}

// Paylaşılan kişilerin satırları: kalın başlık (ad, yoksa e-posta) ve ayrıntı satırı (e-posta, durum,
// izin, süre) kişi satırı metniyle çizilir.
TEST(PaylasPenceresi, KisiSatirlariBaslikVeAyrintiSatiriyla) {
  kt::VeriOrtami veri;
  auto u = uygulama(std::make_shared<test::SahteDisIslemler>());
  ASSERT_TRUE(u);
  u->cihaz_kaydi = CihazKaydi{"firma-1", std::string("jeton")};
  p::Paylas pp;
  pp.numara = 123456789;
  pp.etiket = "Ofis";
  pp.kisiler_yuklendi = true;
  // The two people cover both title cases. The first has a name, so the address moves to the
  // detail line, and 60 minutes is shown as "1 saat". The second has none, so the address is the
  // title and is not repeated below it.
  pp.kisiler = {Kisi{"k1", "ayse@ornek.com", std::string("Ayşe Yılmaz"), "bekliyor", "tam", false, std::nullopt, 60},
                Kisi{"k2", "can@ornek.com", std::nullopt, "etkin", "izleme", true, std::nullopt, std::nullopt}};
  u->acik_pencere = Pencere{pp};
  Surucu s(*u);
  for (int i = 0; i < 3; ++i) s.kare();
  // This data belongs to the last frame and is valid only until the next one begins, so all the
  // text checks run before another frame is drawn.
  ImDrawData* d = ImGui::GetDrawData();
  const Yazi baslik = kalin_yazi(13.5f), ayrinti = orantili_yazi(12);
  EXPECT_TRUE(kt::metin_cizildi(d, baslik, "Ayşe Yılmaz"));
  EXPECT_TRUE(kt::metin_cizildi(d, ayrinti, "ayse@ornek.com · Davet bekliyor · Tam denetim · 1 saat"));
  EXPECT_TRUE(kt::metin_cizildi(d, baslik, "can@ornek.com"));
  EXPECT_TRUE(kt::metin_cizildi(d, ayrinti, "Erişebiliyor · Yalnız izleme · her bağlantıda sorulur"));
  // Guards against name and address being joined in a single line of plain text.
  EXPECT_FALSE(kt::metin_cizildi(d, orantili_yazi(13), "Ayşe Yılmaz · ayse@ornek.com"));
}

TEST(SifreKaydetPenceresi, EnterYalnizSifreyleBaglanir) {
  kt::VeriOrtami veri;
  auto u = uygulama(std::make_shared<test::SahteDisIslemler>());
  ASSERT_TRUE(u);
  p::SifreKaydet sk;
  sk.hedef = "987 654 321";
  u->acik_pencere = Pencere{sk};
  Surucu s(*u);
  s.kare();
  // Açılışta alan odağı alır: Enter boş alanla bir şey yapmaz.
  EXPECT_FALSE(u->acik_pencere->al<p::SifreKaydet>()->odak);
  s.enter();
  ASSERT_TRUE(u->acik_pencere);
  // Nothing is clicked in between, so the field must still accept text after the Enter it ignored.
  ImGui::GetIO().AddInputCharactersUTF8("abc123");
  s.kare();
  s.enter();
  EXPECT_FALSE(u->acik_pencere) << "şifreyle Enter bağlanır ve kapatır";
}

TEST(HesapAyarlari, CikisYapSiraylaSilerSifrelerKalir) {
  kt::VeriOrtami veri;
  auto u = uygulama(std::make_shared<test::SahteDisIslemler>());
  ASSERT_TRUE(u);
  u->cihaz_kaydi = CihazKaydi{"firma-1", std::string("jeton")};
  u->bilgisayarlarim = Bilgisayarlarim{};
  u->sayfa = Sayfa{Sayfa::Tur::Ayarlar, {}};
  DefterGorunumu g;
  g.kasa_acik = g.kasa_var = g.kasa_yonetebilir = true;
  g.etiketler = {Etiket{"Kasa", Renk::Mavi}};
  u->defter_gorunumu = g;
  // The temporary stream is closed at the end of its statement, so the file is complete before the
  // path is returned. The content is a dummy: the test looks only at whether the files exist.
  const auto yaz = [](const std::filesystem::path& yol) {
    std::ofstream(yol) << "x";
    return yol;
  };
  const auto kayit = yaz(cihaz_kaydi_yolu());
  const auto anahtarlar = yaz(veri_klasoru() / "defter-anahtarlari.bin");
  const auto sifreler = yaz(veri_klasoru() / "kayitli-sifreler.bin");

  // Bölüm dört satırı çizer; "Çıkış yap" eylemi koyar.
  BasliksizArayuz a(800, 600);
  std::vector<Eylem> eylemler;
  const auto ciz = [&] { hesap_ayarlari(*u, palet_yap(false), eylemler); };
  a.kare(ciz);
  ImGuiID cikis = 0, etiket = 0;
  a.kare([&] {
    // Satır takımı her satırın ve denetimin kimliğini kendi kapsamında kurar.
    ImGui::PushID("ayar-cikis");
    ImGui::PushID(0);
    cikis = ImGui::GetID("Çıkış yap##ayar-cikis");
    ImGui::PopID();
    ImGui::PopID();
    ImGui::PushID("ayar-etiketler");
    ImGui::PushID(0);
    etiket = ImGui::GetID("Düzenle##ayar-etiketler");
    ImGui::PopID();
    ImGui::PopID();
  });
  std::optional<ImVec2> nokta, etiket_noktasi;
  // The search ends at the sign-out button, so the label button is found only if it lies on the
  // way there. Only the right half is scanned, where the controls of the rows are.
  for (float y = 2; y < 600 && !nokta; y += 4) {
    for (float x = 400; x < 800 && !nokta; x += 8) {
      a.fare(x, y);
      a.kare(ciz);
      if (GImGui->HoveredId == cikis) nokta = ImVec2(x, y);
      if (GImGui->HoveredId == etiket) etiket_noktasi = ImVec2(x, y);
    }
  }
  // Both points are needed before any click. If a row or its id scope changes, the test stops here
  // instead of clicking at the wrong place.
  ASSERT_TRUE(nokta && etiket_noktasi);
  eylemler.clear();
  a.tikla(etiket_noktasi->x, etiket_noktasi->y, ciz);
  ASSERT_EQ(eylemler.size(), 1u);
  const auto* ac = eylemler[0].al<eylemler::PencereAc>();
  ASSERT_NE(ac, nullptr);
  ASSERT_NE(ac->pencere.al<p::Etiketler>(), nullptr);
  EXPECT_EQ(ac->pencere.al<p::Etiketler>()->etiketler, g.etiketler);
  eylemler.clear();
  a.tikla(nokta->x, nokta->y, ciz);
  ASSERT_EQ(eylemler.size(), 1u);
  ASSERT_NE(eylemler[0].al<eylemler::CikisYap>(), nullptr);

  // This time the action is carried out: the device record and the address book keys are deleted
  // from disk, the saved passwords are left alone, and the state that belongs to the account is
  // cleared from memory.
  eylemi_isle(*u, std::move(eylemler[0]));
  EXPECT_FALSE(std::filesystem::exists(kayit));
  EXPECT_FALSE(std::filesystem::exists(anahtarlar));
  EXPECT_TRUE(std::filesystem::exists(sifreler));
  EXPECT_FALSE(u->cihaz_kaydi);
  EXPECT_FALSE(u->bilgisayarlarim);
  EXPECT_FALSE(u->defter_gorunumu);
  EXPECT_EQ(u->sayfa, Sayfa::baglan());
  ASSERT_TRUE(u->bildirim);
  EXPECT_EQ(u->bildirim->first, "Çıkış yapıldı");
  // Sonraki açılış hesabı girili saymaz.
  EXPECT_FALSE(yerlesik_dis_islemler()->giris_kaydi());
}

}  // namespace
}  // namespace kestrova::ana
