// `kestrova tepsi` süreci kendi Xvfb'sinde, Python ile yazılmış sahte bir hostun yerel kanalına
// karşı (tests/tepsi/sahte_host.py) ve simge kaydedicisiyle: tepsi kendini `Tepsi` ile tanıtır;
// `bagli` ["MUHASEBE-PC", 111222333] gelince ipucu "Kestrova · MUHASEBE-PC bağlı", "Bağlantıyı kes"
// etkin, simgede nokta ve üst kenarda 46 noktalık şerit; kırmızı kareye gerçek bir tıklama tek bir
// `Kes`; `OnayIste` istemi açar ve "Reddet"e gerçek bir tıklama
// {"tur":"OnayYanit","kimlik":…,"izin":false} yollar; ikinci bir `tepsi` hemen 0 koduyla biter;
// kanal kopunca tepsi 0 koduyla biter. Kanal yoksa "Kestrova hizmetine bağlanılamadı".
#include <gtest/gtest.h>

#include <algorithm>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <thread>

#include "kestrova/arayuz/tema.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/json.hpp"
#include "kestrova/tepsi/serit.hpp"
#include "tests/ortak/ekran_okuma.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

const char* const ILK_DURUM =
    R"({"tur":"Durum","numara":123456789,"ad":"vm","ip":null,"port":7070,"guvenlik_kodu":"AB12","gecici":"abc234",)"
    R"("kalici_var":false,"internet":null,"takma":null,"sinama":false,"bagli":null,"aktarim":null,)"
    R"("ayarlar":{"sifre_uzunlugu":6,"oturumdan_sonra_yenile":true,"sifre_omru_dk":60,"onay":true,"pano":true,)"
    R"("dosya":true,"yetki_istenebilir":true,"yerel_ag":true,"hesapla_sifresiz":true}})";

std::string bagli_durum() {
  std::string d = ILK_DURUM;
  const std::string eski = R"("bagli":null)";
  d.replace(d.find(eski), eski.size(), R"("bagli":["MUHASEBE-PC",111222333])");
  return d;
}

class TepsiSureciX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x.hazir()) GTEST_SKIP() << "Xvfb başlatılamadı";
    d = XOpenDisplay(x.gosterge().c_str());
    ASSERT_NE(d, nullptr);
    std::filesystem::create_directories(dizin / "boru");
    ::chmod((dizin / "boru").c_str(), 0755);
    fifo = dizin / "denetim";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  }
  void TearDown() override {
    if (denetim >= 0) ::close(denetim);
    if (d) XCloseDisplay(d);
  }
  std::vector<std::string> ortam() const {
    return {"DISPLAY=" + x.gosterge(),
            "LOCALAPPDATA=" + (dizin / "veri").string(),
            "HOME=" + (dizin / "ev").string(),
            "KESTROVA_ORTAK=" + (dizin / "ortak").string(),
            "KESTROVA_BORU_KLASORU=" + (dizin / "boru").string(),
            "KESTROVA_SIMGE_KAYDI=" + (dizin / "simge.json").string(),
            "KESTROVA_OTURUM_KULLANICISI=root"};
  }
  void host_baslat() {
    host = std::make_unique<test::CalisanProgram>(
        "python3",
        std::vector<std::string>{std::string(KESTROVA_KAYNAK_DIZINI) + "/tests/tepsi/sahte_host.py",
                                 (dizin / "boru" / "Kestrova-1").string(), fifo.string(), ILK_DURUM});
    ASSERT_TRUE(host->satiri_bekle("hazir", 20s)) << host->hata();
    denetim = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(denetim, 0);
  }
  void hosta_yaz(const std::string& satir) {
    const std::string s = satir + "\n";
    ASSERT_EQ(::write(denetim, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  // Sahte hostun şimdiye dek okunmuş çıktısındaki istemci satırları.
  std::vector<std::string> gelenler() const {
    std::vector<std::string> v;
    for (const auto& s : host->satirlar())
      if (s.starts_with("istemci: ")) v.push_back(s.substr(9));
    return v;
  }
  // Sahte hostun çıktısını okuyarak koşulu bekler.
  bool hostta_bekle(const std::function<bool()>& kosul) { return host->bekle(kosul, 60s); }
  // Sahte hostun çıktısını bir süre okur: gelmemesi gerekenin gelmediğini görmek için.
  void hostu_dinle(std::chrono::seconds sure) { (void)host->bekle([] { return false; }, sure); }
  std::optional<json::Deger> simge() {
    auto m = metin_dosyasi_oku(dizin / "simge.json");
    if (!m) return std::nullopt;
    auto j = json_deger_oku(*m);
    if (!j) return std::nullopt;
    return *j;
  }
  std::optional<std::uint64_t> tepsi_penceresi() { return test::sinifli_pencere(d, "Kestrova tepsi", false); }
  test::PencereYeri geometri(std::uint64_t w) { return test::pencere_yeri(d, w); }
  void tikla(int px, int py) { test::tikla(d, px, py); }

  test::XSunucusu x{"1280x800x24"};
  Display* d = nullptr;
  test::GeciciDizin dizin;
  std::filesystem::path fifo;
  int denetim = -1;
  std::unique_ptr<test::CalisanProgram> host;
};

TEST_F(TepsiSureciX, SeritKesOnayVeIkinciTepsi) {
  host_baslat();
  test::CalisanProgram tepsi(test::program_yolu(), {"tepsi"}, ortam());
  ASSERT_TRUE(hostta_bekle([&] { return !gelenler().empty(); })) << tepsi.hata();
  EXPECT_EQ(gelenler()[0], R"({"tur":"Tepsi"})");
  ASSERT_TRUE(test::bekle([&] {
    auto s = simge();
    return s && s->bul("ipucu")->metin() == "Kestrova · 123 456 789";
  })) << tepsi.hata();

  // Görüntüleyici bağlandı.
  hosta_yaz(bagli_durum());
  ASSERT_TRUE(test::bekle([&] {
    auto s = simge();
    return s && s->bul("ipucu")->metin() == "Kestrova · MUHASEBE-PC bağlı";
  })) << tepsi.hata();
  {
    const auto s = *simge();
    const auto& menu = s.bul("menu")->liste();
    ASSERT_EQ(menu.size(), 6u);
    EXPECT_EQ(menu[3].bul("metin")->metin(), "Bağlantıyı kes");
    EXPECT_TRUE(menu[3].bul("etkin")->mantiksal());
    EXPECT_EQ(menu[5].bul("metin")->metin(), "Kapat");
    EXPECT_EQ(s.bul("resim")->metin().substr((24 * 32 + 24) * 8, 8), "2f5beaff");
  }
  std::optional<std::uint64_t> w;
  ASSERT_TRUE(test::bekle([&] { return (w = tepsi_penceresi()).has_value() && geometri(*w).gorunur; }));
  ASSERT_TRUE(test::bekle([&] { return geometri(*w).h == 46 && geometri(*w).y == 0; }));
  const test::PencereYeri serit = geometri(*w);
  // Kırmızı kare pencerenin sağ ucunda çizilince (boyut değişiminden önceki genişlikle çizilmiş bir
  // kare olabilir) görüntü alınır ve kareye gerçek bir tıklama yapılır: tek bir Kes.
  std::optional<test::RenkKutusu> kare;
  ASSERT_TRUE(test::bekle([&] {
    kare = test::renk_kutusu(test::pencere_resmi(d, *w), KES_RENGI);
    return kare && std::abs(kare->orta_x() - (serit.w - 27)) <= 1;
  }));
  test::ciktiya_yaz(test::pencere_resmi(d, *w), "tepsi-sureci-serit.png");
  tikla(serit.x + kare->orta_x(), serit.y + kare->orta_y());
  ASSERT_TRUE(hostta_bekle([&] { return gelenler().size() == 2; }));
  hostu_dinle(1s);
  EXPECT_EQ(gelenler(), (std::vector<std::string>{R"({"tur":"Tepsi"})", R"({"tur":"Kes"})"}));

  // Onay isteği: istem; "Reddet"e gerçek tıklama.
  hosta_yaz(R"({"tur":"OnayIste","kimlik":5,"ad":"Ayşe Yılmaz","numara":444555666})");
  // Boy ve yer ayrı isteklerdir; ikisi de oturup istem yeni boyla çizilene dek beklenir. "İzin ver"
  // avatarın altındaki vurgu renkli bölge (en az 86 geniş); "Reddet" 8 sağında, 88 genişlikte.
  test::PencereYeri istem;
  ASSERT_TRUE(test::bekle(
      [&] {
        istem = geometri(*w);
        return istem.gorunur && istem.w == 520 && istem.h == 226 && istem.x == (1280 - 520) / 2 &&
               istem.y == (800 - 226) / 2;
      },
      10s))
      << istem.x << "," << istem.y << " " << istem.w << "x" << istem.h;
  std::optional<test::RenkKutusu> izin;
  CozulmusResim r;
  EXPECT_TRUE(test::bekle(
      [&] {
        r = test::pencere_resmi(d, *w);
        izin = test::renk_kutusu(r, palet_yap(true).vurgu, 80);
        return izin && izin->sag - izin->sol + 1 >= 86;
      },
      10s));
  test::ciktiya_yaz(r, "tepsi-sureci-onay.png");
  ASSERT_TRUE(izin);
  tikla(istem.x + izin->sag + 8 + 44, istem.y + izin->orta_y());
  ASSERT_TRUE(hostta_bekle([&] { return gelenler().size() == 3; }));
  EXPECT_EQ(gelenler()[2], R"({"tur":"OnayYanit","kimlik":5,"izin":false})");
  // İstem kalkar, şerit döner.
  ASSERT_TRUE(test::bekle([&] { return geometri(*w).h == 46; }));

  // İkinci bir tepsi hemen çıkar ve kanala bağlanmaz.
  const auto t0 = std::chrono::steady_clock::now();
  const auto ikinci = test::program_calistir(test::program_yolu(), {"tepsi"}, ortam());
  EXPECT_EQ(ikinci.kod, 0) << ikinci.hata;
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  hostu_dinle(1s);
  int baglanan = 0;
  for (const auto& s : host->satirlar()) baglanan += s == "baglandi";
  EXPECT_EQ(baglanan, 1);
  // "Reddet" tam bir yanıt gönderdi (istem ilk tıklamada kalktı).
  const std::vector<std::string> tum = gelenler();
  EXPECT_EQ(std::count_if(tum.begin(), tum.end(),
                          [](const std::string& g) { return g.find(R"("tur":"OnayYanit")") != std::string::npos; }),
            1);

  // Kanal koptu: tepsi 0 koduyla biter.
  hosta_yaz("!kapat");
  EXPECT_EQ(tepsi.bitmesini_bekle(20s), 0) << tepsi.hata();
}

TEST_F(TepsiSureciX, KanalYoksaHata) {
  const auto r = test::program_calistir(test::program_yolu(), {"tepsi"}, ortam());
  EXPECT_EQ(r.kod, 1);
  EXPECT_EQ(r.hata, "Hata: Kestrova hizmetine bağlanılamadı\n");
}

}  // namespace
}  // namespace kestrova
