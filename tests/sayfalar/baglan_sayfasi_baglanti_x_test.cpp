// Bağlan sayfasından gerçek bir bağlantı (Xvfb): ayrı süreçte kalıcı şifreli `kestrova host
// --sentetik --sunucu-yok`, şifresi bu hedef için kayıtlı; sayfa başsız karelerle çizilir, adres
// kutuya yazılıp Enter'a basılır. Oturum satırı "bağlanıyor…"dan "oturum açık"a geçer, görüntüleyici
// kapanınca gider; son bağlantı kartı çıkar; şifre alt sürecin komut satırında yoktur; okuyucu iş
// parçacıkları kalmaz.
#include <imgui.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include <fmt/core.h>

#include "kestrova/arayuz/acilis.hpp"
#include "kestrova/arayuz/eylem_isleme.hpp"
#include "kestrova/arayuz/sonuclar.hpp"
#include "kestrova/defter/anahtar_deposu.hpp"
#include "kestrova/sayfalar/baglan_modeli.hpp"
#include "kestrova/sayfalar/girisler.hpp"
#include "tests/ortak/basliksiz_arayuz.hpp"
#include "tests/ortak/iki_surec.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/sahte_dis_islemler.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

// Xlib en sonda: makroları gtest'inkilerle çakışmasın.
#include <X11/Xlib.h>

namespace kestrova::ana {
namespace {

using namespace std::chrono_literals;

// Drives the connect page by hand against a host in another process and checks what the user would
// see. Nothing in the page moves by itself: the kare lambda drains finished results, draws one
// frame and then carries out the actions that frame produced, so every wait on page state has to
// keep calling it. The helpers read /proc to look at the test process from outside, at its
// children's command lines and its thread count. Setup order matters: display and data folders
// first, then the host's password, the host itself, and the same password saved under its address.
std::string dosya_metni(const std::filesystem::path& yol) {
  std::ifstream f(yol, std::ios::binary);
  // Reads to end of stream instead of asking for a size, since /proc files report a size of zero.
  // A file that cannot be opened gives an empty string.
  return std::string((std::istreambuf_iterator<char>(f)), {});
}

// Bu sürecin doğrudan çocukları olan süreçlerin komut satırları (NUL'lar boşluk).
std::vector<std::string> cocuk_komutlari() {
  std::vector<std::string> k;
  for (const auto& g : std::filesystem::directory_iterator("/proc")) {
    const std::string ad = g.path().filename().string();
    if (ad.empty() || ad.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = dosya_metni(g.path() / "stat");
    // The process name sits in parentheses and may itself contain a closing one, so the search
    // runs from the end. For "12 (a) b) S 34" the parse starts at " S 34", giving state S and
    // parent 34. A process that ended after the listing gives empty text and is skipped.
    const auto kapa = stat.rfind(')');
    if (kapa == std::string::npos) continue;
    int ust = 0;
    char durum = 0;
    if (std::sscanf(stat.c_str() + kapa + 1, " %c %d", &durum, &ust) != 2 || ust != ::getpid()) continue;
    std::string c = dosya_metni(g.path() / "cmdline");
    for (char& ch : c) ch = ch == '\0' ? ' ' : ch;
    k.push_back(std::move(c));
  }
  return k;
}

std::size_t is_parcacigi_sayisi() {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}));
}

TEST(BaglanSayfasiBaglantisi, YazEnterOturumSatiriVeSonKart) {
  kestrova::test::XSunucusu x("1280x800x24");
  ASSERT_TRUE(x.hazir());
  x.ortama_yaz();
  kestrova::test::GeciciDizin kok;
  kestrova::test::VeriOrtami veri;
  constexpr const char* KALICI = "kalici-sifre-7391";
  {
    const auto ortam = kestrova::test::AyriHost::ortam_kur(kok / "host", std::nullopt, {});
    // Runs in the same environment folder the host is started from below, so the password is
    // already stored when the host comes up.
    const auto r = kestrova::test::program_calistir(kestrova::test::program_yolu(), {"host", "--kalici-sifre-belirle", KALICI}, ortam);
    ASSERT_EQ(r.kod, 0) << r.hata;
  }
  kestrova::test::AyriHost host(kok / "host");
  ASSERT_TRUE(host.hazir()) << host.gunluk();
  const std::string hedef = fmt::format("127.0.0.1:{}", host.kapi());
  // The key is exactly the text typed into the box later; a different spelling of the address
  // would not be the same key.
  ASSERT_TRUE(kayitli_sifre_yaz(hedef, std::string(KALICI)));

  UygulamaCevresi c;
  c.dis = std::make_shared<test::SahteDisIslemler>();
  c.ag_gorevleri = false;
  c.program = kestrova::test::program_yolu();
  c.hizmet_kurulu_mu = [] { return true; };
  auto uk = Uygulama::kur(nullptr, AcilisSecenekleri{}, std::move(c));
  ASSERT_TRUE(uk) << uk.hata().mesaj;
  Uygulama& u = **uk;
  // Starts from an empty list so that the single card expected at the end can come from this
  // connection alone.
  u.son_baglantilar.clear();

  kestrova::test::BasliksizArayuz a(1100, 720);
  // Maps Enter to slot 1 of KeysDown, which is why the key press below sets index 1.
  ImGui::GetIO().KeyMap[ImGuiKey_Enter] = 1;
  const Palet p = palet_yap(false);
  // Bir kare: sonuçlar, sayfa, eylemler (ana pencerenin sırası).
  auto kare = [&] {
    while (auto s = u.sonuc_kanali->hemen_al()) sonucu_uygula(u, std::move(*s));
    // Actions are collected while the page is drawn and run after the frame has ended, so the
    // state the page is reading does not change under it.
    std::vector<Eylem> eylemler;
    a.kare([&] { baglan_sayfasi(u, p, eylemler); });
    for (auto& e : eylemler) u.eylemler.push_back(std::move(e));
    eylemleri_isle(u);
  };
  // Baseline taken before the connection starts; the last check compares against it.
  const std::size_t once = is_parcacigi_sayisi();
  // The focus request needs drawn frames to take effect, and ImGui gives typed characters to the
  // active input box, so two frames pass before the text is sent.
  u.odak_istegi = "hedef-kutusu";
  kare();
  kare();
  ImGui::GetIO().AddInputCharactersUTF8(hedef.c_str());
  kare();
  ImGui::GetIO().KeysDown[1] = true;
  kare();
  ImGui::GetIO().KeysDown[1] = false;
  ASSERT_EQ(u.baglantilar.size(), 1u) << u.baglanti_hatasi.value_or("");
  EXPECT_TRUE(u.hedef_metni.empty());
  EXPECT_EQ(oturum_satiri_metni(u.baglantilar[0]), hedef + " bağlanıyor…");

  // Şifre yalnız standart girdiden gider.
  const auto komutlar = cocuk_komutlari();
  bool goruntuleyici = false;
  for (const auto& k : komutlar) {
    EXPECT_EQ(k.find(KALICI), std::string::npos) << k;
    goruntuleyici = goruntuleyici || (k.find(" baglan " + hedef + " --sifre-stdin") != std::string::npos);
  }
  EXPECT_TRUE(goruntuleyici) << ::testing::PrintToString(komutlar);

  ASSERT_TRUE(kestrova::test::bekle(
      [&] {
        kare();
        // An emptied list also ends the wait, so a failed connection is reported at once with its
        // error text instead of after 120 s.
        return u.baglantilar.empty() || u.baglantilar[0].karsi_ad.has_value();
      },
      120s));
  ASSERT_EQ(u.baglantilar.size(), 1u) << u.baglanti_hatasi.value_or("");
  const std::string ad = *u.baglantilar[0].karsi_ad;
  EXPECT_EQ(oturum_satiri_metni(u.baglantilar[0]), ad + ": oturum açık (ayrı pencerede)");
  // Son bağlantı kartı.
  const auto bolum = baglan_bolumu(u, 0);
  ASSERT_TRUE(bolum);
  EXPECT_EQ(bolum->baslik, "Son bağlantılar");
  ASSERT_EQ(bolum->kartlar.size(), 1u);
  EXPECT_EQ(bolum->kartlar[0].adres, hedef);
  EXPECT_EQ(bolum->kartlar[0].ad, ad);

  // Görüntüleyicinin penceresi kapanınca satır gider, okuyucular biter.
  Display* d = XOpenDisplay(x.gosterge().c_str());
  ASSERT_NE(d, nullptr);
  std::optional<std::uint64_t> w;
  ASSERT_TRUE(kestrova::test::bekle([&] { return (w = kestrova::test::sinifli_pencere(d, "kestrova")).has_value(); }, 60s));
  kestrova::test::kapatma_iletisi_gonder(d, *w);
  // Frames must keep running here, because the row is removed when a drained result is applied.
  ASSERT_TRUE(kestrova::test::bekle(
      [&] {
        kare();
        return u.baglantilar.empty();
      },
      60s));
  XCloseDisplay(d);
  EXPECT_FALSE(u.baglanti_hatasi) << *u.baglanti_hatasi;
  EXPECT_TRUE(kestrova::test::bekle([&] { return is_parcacigi_sayisi() <= once; }, 10s))
      << is_parcacigi_sayisi() << " > " << once;
}

}  // namespace
}  // namespace kestrova::ana
