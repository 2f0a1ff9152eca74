// Gerçek düzenler, gerçek pencereler, gerçek tuşlar: hostun ve görüntüleyicinin kendi Xvfb
// ekranları, düzenleri setxkbmap ile (host çalışırken kurulur: masaüstü düzeni oturum açıldıktan
// sonra verir). Görüntüleyici gerçek `kestrova baglan` penceresidir; tuşlar onun ekranına XTest ile
// tuş kodlarıyla basılır. Hostun ekranında sınamanın yazı alanı gelen tuşları sıradan bir uygulama
// gibi çözer; yazılan metin bayt bayt karşılaştırılır.
//
// Her düzen çifti için: görüntüleyici düzeninin 1.–4. düzeylerindeki her yazılabilir karakter
// (AltGr'li olanlar dahil), ölü tuş ardından harf, Caps Lock açıkken harfler ve rakamlar, Enter, Tab,
// BackSpace, oklar, Home/End, Num Lock açık ve kapalıyken tuş takımı, Ctrl+C ve Ctrl+V (metin değil
// kısayol). Düzenler aynıysa görüntüleyici tuş kipindedir: hosta basılan tuş kodları görüntüleyicide
// basılanların aynısıdır. Ayrıca `sina`nın `calistir` betiğinin metni Türkçe, Almanca ve ABD
// düzenli hostlarda.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "kestrova/kayitlar/ortam.hpp"
#include "tests/ortak/iki_surec.hpp"
#include "tests/ortak/klavye_tuslari.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"
#include "tests/ortak/yazi_alani.hpp"

// X başlıkları en sonda: `None` gibi makroları başka başlıklarla çakışmasın.
#include <X11/X.h>
#include <X11/keysym.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::DuzeyliTus;

std::string utf8(char32_t c) { return utf8_yaz(std::u32string(1, c)); }

// Karşılaştırma iletisi için: görünmeyenler kaçışlı.
std::string goster(const std::string& s) {
  std::string r;
  for (unsigned char c : s) {
    if (c == '\n') r += "\\n";
    else if (c == '\t') r += "\\t";
    else if (c < 0x20) r += fmt::format("\\x{:02x}", c);
    else r.push_back(static_cast<char>(c));
  }
  return r;
}

// Ölü tuş ardından "e": Compose tablosunun birleşik harfi (e'li birleşiği olmayan ölü tuşlar yok).
std::optional<char32_t> e_ile(std::uint32_t olu) {
  switch (olu) {
    case XK_dead_grave: return U'è';
    case XK_dead_acute: return U'é';
    case XK_dead_circumflex: return U'ê';
    case XK_dead_tilde: return U'ẽ';
    case XK_dead_macron: return U'ē';
    case XK_dead_breve: return U'ĕ';
    case XK_dead_abovedot: return U'ė';
    case XK_dead_diaeresis: return U'ë';
    case XK_dead_caron: return U'ě';
    case XK_dead_cedilla: return U'ȩ';
    case XK_dead_ogonek: return U'ę';
    case XK_dead_belowdot: return U'ẹ';
    case XK_dead_hook: return U'ẻ';
    default: return std::nullopt;
  }
}

struct DuzenCifti {
  const char* ad;
  std::vector<std::string> izleyici;  // setxkbmap değiştirgeleri
  std::vector<std::string> host;
};

void PrintTo(const DuzenCifti& c, std::ostream* o) { *o << c.ad; }

class KlavyeDuzenleri : public testing::TestWithParam<DuzenCifti> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(hx_.hazir() && vx_.hazir()) << "Xvfb başlatılamadı";
    host_ = std::make_unique<test::AyriHost>(dizin_.yol() / "h", hx_.gosterge());
    ASSERT_TRUE(host_->hazir()) << host_->gunluk();
    // Düzenler host çalışırken kurulur: host oturuma o anki düzeni bildirmeli.
    ASSERT_TRUE(test::duzen_kur(hx_.gosterge(), GetParam().host));
    ASSERT_TRUE(test::duzen_kur(vx_.gosterge(), GetParam().izleyici));
    alan_ = std::make_unique<test::YaziAlani>(hx_.gosterge());
    ASSERT_TRUE(alan_->hazir());
    klavye_ = std::make_unique<test::TusBasici>(vx_.gosterge());
    ASSERT_TRUE(klavye_->hazir());

    auto ortam = test::AyriHost::ortam_kur(dizin_.yol() / "v", vx_.gosterge(),
                                           {"LANG=C.UTF-8", "LC_ALL", "XMODIFIERS", "KESTROVA_YEREL_YOK=1"});
    izleyici_ = std::make_unique<test::CalisanProgram>(
        test::program_yolu(),
        std::vector<std::string>{"baglan", fmt::format("127.0.0.1:{}", host_->kapi()), "--sifre", host_->sifre(),
                                 "--sunucu-yok"},
        ortam);
    pencere_ = test::bagli_izleyici_penceresi(*izleyici_, vx_.gosterge(), 120s);
    ASSERT_TRUE(pencere_) << izleyici_->hata() << host_->gunluk();
    ASSERT_TRUE(klavye_->odakla(std::stoul(*pencere_)));
    tuslar_ = test::duzey_tuslari(klavye_->ekran());
    ASSERT_FALSE(tuslar_.empty());
  }

  void TearDown() override {
    if (izleyici_) izleyici_->sonlandir();
  }

  bool tus_kipi() const { return GetParam().izleyici == GetParam().host; }

  // Alanın metni beklenene ulaşmalı; tuş kipinde hosta aynı tuş kodları basılmış olmalı.
  void denetle(const std::string& beklenen, const char* evre) {
    klavye_->esitle();
    const bool tuttu = alan_->bekle([&](const std::string& m) { return m == beklenen; }, 60s);
    EXPECT_TRUE(tuttu) << evre << "\n  beklenen: " << goster(beklenen) << "\n  gelen   : " << goster(alan_->metin());
    if (tuttu && tus_kipi()) {
      // Metni değiştirmeyen son tuşlar (ör. Caps Lock'u kapatan) metinden sonra da gelebilir.
      const std::size_t adet = klavye_->basilanlar().size();
      (void)test::bekle([&] { return alan_->tus_kodlari().size() >= adet; }, 60s);
      EXPECT_EQ(alan_->tus_kodlari(), klavye_->basilanlar()) << evre << ": tuş kipinde hosta başka tuşlar basıldı";
    }
    alan_->temizle();
    klavye_->kaydi_sil();
  }

  DuzeyliTus tus(char32_t c) {
    const auto t = test::karakter_tusu(tuslar_, c);
    EXPECT_TRUE(t.has_value()) << "düzende yok: U+" << std::hex << static_cast<std::uint32_t>(c);
    return t.value_or(DuzeyliTus{});
  }
  unsigned ad(const char* a) {
    const unsigned k = klavye_->ad_kodu(a);
    EXPECT_NE(k, 0u) << a;
    return k;
  }

  test::XSunucusu hx_{"1280x720x24"};
  test::XSunucusu vx_{"1600x1000x24"};
  test::GeciciDizin dizin_;
  std::unique_ptr<test::AyriHost> host_;
  std::unique_ptr<test::YaziAlani> alan_;
  std::unique_ptr<test::TusBasici> klavye_;
  std::unique_ptr<test::CalisanProgram> izleyici_;
  std::optional<std::string> pencere_;
  std::vector<DuzeyliTus> tuslar_;
};

TEST_P(KlavyeDuzenleri, YazilanKarsidaAynenCikar) {
  // 1. Her düzeyin her yazılabilir karakteri; sırayla, on ikişer tuşluk öbeklerle.
  std::string beklenen;
  for (std::size_t i = 0; i < tuslar_.size(); ++i) {
    klavye_->yaz(tuslar_[i]);
    beklenen += utf8(tuslar_[i].karakter);
    if ((i + 1) % 12 != 0 && i + 1 != tuslar_.size()) continue;
    klavye_->esitle();
    if (!alan_->bekle([&](const std::string& m) { return m == beklenen; }, 60s)) break;
  }
  denetle(beklenen, "düzeylerin karakterleri");

  // 2. Ölü tuş ve ardından "e".
  beklenen.clear();
  const DuzeyliTus e = tus(U'e');
  for (const auto& olu : test::olu_tuslar(klavye_->ekran())) {
    const auto birlesik = e_ile(olu.simge);
    if (!birlesik) continue;
    klavye_->yaz(olu);
    klavye_->yaz(e);
    beklenen += utf8(*birlesik);
  }
  if (!beklenen.empty()) denetle(beklenen, "ölü tuşlar");

  // 3. Caps Lock açıkken yalın ve Shift'li düzeyler.
  beklenen.clear();
  const unsigned caps = ad("CAPS");
  klavye_->vur(caps);
  for (const auto& t : test::duzey_tuslari(klavye_->ekran(), LockMask)) {
    if (t.altgr) continue;
    klavye_->yaz(t);
    beklenen += utf8(t.karakter);
  }
  klavye_->vur(caps);
  denetle(beklenen, "Caps Lock");

  // 4. Düzenleme tuşları ve tuş takımı (Num Lock açık: rakam, kapalı: Home ve End).
  for (char32_t c : {U'a', U'b', U'c'}) klavye_->yaz(tus(c));
  klavye_->vur(ad("LEFT"));
  klavye_->vur(ad("LEFT"));
  klavye_->yaz(tus(U'X'));
  klavye_->vur(ad("HOME"));
  klavye_->yaz(tus(U'S'));
  klavye_->vur(ad("END"));
  klavye_->yaz(tus(U'E'));
  klavye_->vur(ad("BKSP"));
  klavye_->vur(ad("RTRN"));
  klavye_->vur(ad("TAB"));
  klavye_->yaz(tus(U't'));
  klavye_->vur(ad("UP"));
  klavye_->yaz(tus(U'u'));
  klavye_->vur(ad("DOWN"));
  klavye_->vur(ad("NMLK"));
  klavye_->vur(ad("KP1"));
  klavye_->vur(ad("KP2"));
  klavye_->vur(ad("NMLK"));
  klavye_->vur(ad("KP7"));
  klavye_->yaz(tus(U'h'));
  klavye_->vur(ad("KP1"));
  klavye_->yaz(tus(U'z'));
  denetle("SauXbc\nh\tt12z", "düzenleme tuşları");

  // 5. Ctrl+C ve Ctrl+V kısayol olarak.
  const unsigned ctrl = ad("LCTL");
  klavye_->bas(ctrl, true);
  klavye_->vur(tus(U'c').kod);
  klavye_->vur(tus(U'v').kod);
  klavye_->bas(ctrl, false);
  denetle("<C-c><C-v>", "Ctrl+C, Ctrl+V");

  // Oturumun penceresi, bakılabilsin diye.
  test::ciktiya_yaz(test::pencere_resmi(klavye_->ekran(), std::stoul(*pencere_)),
                    fmt::format("klavye_duzenleri_{}.png", GetParam().ad));
}

const DuzenCifti CIFTLER[] = {
    {"tr_tr", {"tr"}, {"tr"}},
    {"de_de", {"de"}, {"de"}},
    {"us_us", {"us"}, {"us"}},
    {"fr_fr", {"fr"}, {"fr"}},
    {"trf_trf", {"-layout", "tr", "-variant", "f"}, {"-layout", "tr", "-variant", "f"}},
    {"tr_us", {"tr"}, {"us"}},
    {"us_tr", {"us"}, {"tr"}},
    {"de_tr", {"de"}, {"tr"}},
};

INSTANTIATE_TEST_SUITE_P(Ciftler, KlavyeDuzenleri, testing::ValuesIn(CIFTLER),
                         [](const testing::TestParamInfo<DuzenCifti>& i) { return std::string(i.param.ad); });

// `sina` (pencere yok, olaylar doğrudan): Win+R, sonra betiğin metni karakter olarak.
class SinaYazisi : public testing::TestWithParam<const char*> {};

TEST_P(SinaYazisi, CalistirBetigininMetniAlandaAynen) {
  test::XSunucusu hx("1280x720x24");
  ASSERT_TRUE(hx.hazir()) << "Xvfb başlatılamadı";
  test::GeciciDizin dizin;
  test::AyriHost host(dizin.yol() / "h", hx.gosterge());
  ASSERT_TRUE(host.hazir()) << host.gunluk();
  ASSERT_TRUE(test::duzen_kur(hx.gosterge(), {GetParam()}));
  test::YaziAlani alan(hx.gosterge());
  ASSERT_TRUE(alan.hazir());
  auto ortam = test::AyriHost::ortam_kur(dizin.yol() / "v", std::nullopt, {"KESTROVA_YEREL_YOK=1"});
  test::CalisanProgram sina(test::program_yolu(),
                            {"sina", fmt::format("127.0.0.1:{}", host.kapi()), "--sifre", host.sifre(), "--betik",
                             "calistir", "--sunucu-yok", "--cikti", (dizin.yol() / "son.ppm").string()},
                            ortam);
  const std::string beklenen = "<W-r>Kestrova: İıĞğŞşÇçÖöÜü @ \\ € ~ ABC def XYZ";
  EXPECT_TRUE(alan.bekle([&](const std::string& m) { return m == beklenen; }, 120s))
      << "\n  beklenen: " << goster(beklenen) << "\n  gelen   : " << goster(alan.metin()) << "\n"
      << sina.hata() << host.gunluk();
  EXPECT_EQ(sina.bitmesini_bekle(120s), std::optional<int>(0)) << sina.hata();
}

INSTANTIATE_TEST_SUITE_P(Hostlar, SinaYazisi, testing::Values("tr", "de", "us"),
                         [](const testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace
}  // namespace kestrova
