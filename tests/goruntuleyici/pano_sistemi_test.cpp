// Sistem panosunun kural katmanı (sahte ham panoyla): PNG çözme sınırları, büyük resmin dosya
// olarak taşınması, resim önbelleği, pano resmi dosyasının resim olarak konması, hizmet kipinde
// çocuk süreçten gelen dosya listesi; X11 panosu
// (kendi Xvfb'si altında): metin, PNG ve dosya listesi iki yönde.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <png.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <fstream>
#include <random>

#include "kestrova/goruntuleyici/pano_izleyici.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

using GeciciKlasor = test::GeciciDizin;

Baytlar gurultu(std::uint32_t g, std::uint32_t y, unsigned tohum) {
  std::mt19937 r(tohum);
  Baytlar v(std::size_t{g} * y * 4);
  for (auto& b : v) b = static_cast<std::uint8_t>(r());
  return v;
}

struct SahteHamPano : HamPano {
  std::optional<std::string> metin;
  std::optional<PanoResmi> resim;
  std::vector<std::string> dosyalar;
  int resim_okuma = 0;
  int metin_okuma = 0;
  int dosya_okuma = 0;
  bool bildirimli = false;
  std::uint64_t sayac = 0;
  std::optional<std::string> metin_oku() override {
    ++metin_okuma;
    return metin;
  }
  std::optional<PanoResmi> resim_oku() override {
    ++resim_okuma;
    return resim;
  }
  std::vector<std::string> dosyalari_oku() override {
    ++dosya_okuma;
    return dosyalar;
  }
  bool okunan_tutulabilir() override { return bildirimli; }
  bool metin_yaz(const std::string& m) override {
    bosalt();
    metin = m;
    return true;
  }
  bool resim_yaz(const PanoResmi& r) override {
    bosalt();
    resim = r;
    return true;
  }
  bool dosyalari_yaz(const std::vector<std::string>& y) override {
    bosalt();
    dosyalar = y;
    return true;
  }
  std::uint64_t degisim_sayaci() override { return sayac; }
  // Değişim beklemesine verilen sayaçlar; bekleyemeyen pano false döner.
  std::vector<std::uint64_t> beklenen;
  bool bekleyebilir = true;
  bool degisimi_bekle(std::uint64_t bilinen, PanoKanali&) override {
    beklenen.push_back(bilinen);
    return bekleyebilir;
  }
  // Her yazma panoyu yeniden sahiplenir: içerik gider, sayaç artar.
  void bosalt() {
    const std::uint64_t s = sayac;
    const bool b = bildirimli;
    *this = SahteHamPano{};
    sayac = s + 1;
    bildirimli = b;
  }
  int okuma() const { return resim_okuma + metin_okuma + dosya_okuma; }
};

TEST(PanoSistemi, PngGidipGelir) {
  const Baytlar rgba = gurultu(7, 5, 1);
  auto png = png_kodla(7, 5, rgba);
  ASSERT_TRUE(png);
  auto c = png_coz(*png, PANO_PIKSEL_SINIRI);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->genislik, 7u);
  EXPECT_EQ(c->yukseklik, 5u);
  EXPECT_EQ(c->rgba, rgba);
  EXPECT_FALSE(png_kodla(7, 5, Baytlar(10)));
  EXPECT_FALSE(png_coz(Baytlar{1, 2, 3}, PANO_PIKSEL_SINIRI));
}

// 1 bitlik gri bir PNG, elle (libpng'nin düşük düzey yazıcısıyla).
Baytlar gri_1bit(std::uint32_t g, std::uint32_t y) {
  Baytlar cikti;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop i = png_create_info_struct(p);
  png_set_write_fn(
      p, &cikti,
      [](png_structp s, png_bytep veri, png_size_t n) {
        auto* c = static_cast<Baytlar*>(png_get_io_ptr(s));
        c->insert(c->end(), veri, veri + n);
      },
      nullptr);
  png_set_IHDR(p, i, g, y, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(p, i);
  std::vector<png_byte> satir((g + 7) / 8, 0xAA);
  for (std::uint32_t k = 0; k < y; ++k) png_write_row(p, satir.data());
  png_write_end(p, nullptr);
  png_destroy_write_struct(&p, &i);
  return cikti;
}

TEST(PanoSistemi, BirBitGriOpakRgbaOlur) {
  auto c = png_coz(gri_1bit(8, 2), PANO_PIKSEL_SINIRI);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->rgba.size(), 8u * 2 * 4);
  for (std::size_t i = 0; i < c->rgba.size(); i += 4) {
    EXPECT_EQ(c->rgba[i], c->rgba[i + 1]);
    EXPECT_EQ(c->rgba[i], c->rgba[i + 2]);
    EXPECT_EQ(c->rgba[i + 3], 255);
  }
  EXPECT_EQ(c->rgba[0], 255);  // 0xAA: 1,0,1,0...
  EXPECT_EQ(c->rgba[4], 0);
}

TEST(PanoSistemi, DevBoyutluPngCozulmez) {
  // Başlığı 20000 × 1 ve 16384 × 16384 (1 GiB piksel) diyen küçük dosyalar: bellek ayrılmadan reddedilir.
  for (auto [g, y] : {std::pair<std::uint32_t, std::uint32_t>{20000, 1}, {16384, 16384}}) {
    const Baytlar png = gri_1bit(g, y);
    EXPECT_LT(png.size(), 2u * 1024 * 1024);
    EXPECT_FALSE(png_coz(png, PANO_PIKSEL_SINIRI)) << g << "x" << y;
  }
  EXPECT_TRUE(png_coz(gri_1bit(16384, 1), PANO_PIKSEL_SINIRI));
}

TEST(PanoSistemi, PikselSiniriCaginaninkidir) {
  // Sınır piksel sayısıdır ve bellek ayrılmadan denetlenir: aynı resim küçük bir sınırla (logo,
  // simge) reddedilir, panonun sınırıyla çözülür; 5120 × 1440'lık bir ekran görüntüsü panoya sığar.
  struct Durum {
    std::uint32_t g, y;
    std::uint64_t sinir;
    bool cozulur;
  };
  for (const auto& d : {Durum{40, 40, 1599, false}, Durum{40, 40, 1600, true}, Durum{2048, 1024, 1024 * 1024, false},
                        Durum{5120, 1440, PANO_PIKSEL_SINIRI, true}})
    EXPECT_EQ(png_coz(gri_1bit(d.g, d.y), d.sinir).has_value(), d.cozulur) << d.g << "x" << d.y << " / " << d.sinir;
}

TEST(PanoSistemi, KucukResimPngBuyukResimDosyaOlur) {
  GeciciKlasor k;
  auto ham = std::make_unique<SahteHamPano>();
  auto* h = ham.get();
  SistemPanosu pano(std::move(ham), k.yol());
  h->resim = PanoResmi{64, 64, gurultu(64, 64, 2), std::nullopt};
  auto icerik = pano.pano_oku();
  ASSERT_TRUE(icerik);
  ASSERT_TRUE(icerik->al<PanoIcerigi::Resim>());
  EXPECT_TRUE(pano.dosya_listesini_oku().empty());

  // Gürültülü 600 × 600: PNG'si 921600 baytı aşar.
  h->resim = PanoResmi{600, 600, gurultu(600, 600, 3), std::nullopt};
  EXPECT_FALSE(pano.pano_oku());
  auto liste = pano.dosya_listesini_oku();
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_TRUE(pano_resmi_dosyasi_mi(liste[0]));
  EXPECT_GT(fs::file_size(liste[0]), PANO_RESIM_SINIRI);
  // Aynı resme tekrar tekrar bakmak yeni dosya yazmaz.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pano.dosya_listesini_oku(), liste);
  std::size_t dosya = 0;
  for ([[maybe_unused]] const auto& g : fs::directory_iterator(k.yol())) ++dosya;
  EXPECT_EQ(dosya, 1u);
  // Parmak izi örneklese de önbellek tam karşılaştırır: tek pikseli değişen resim yeni dosyadır.
  h->resim->rgba[5] ^= 1;
  auto yeni = pano.dosya_listesini_oku();
  ASSERT_EQ(yeni.size(), 1u);
  EXPECT_NE(yeni, liste);
}

TEST(PanoSistemi, BestenSonraUcResimDosyasiKalir) {
  GeciciKlasor k;
  auto ham = std::make_unique<SahteHamPano>();
  auto* h = ham.get();
  SistemPanosu pano(std::move(ham), k.yol());
  for (unsigned i = 0; i < 5; ++i) {
    h->resim = PanoResmi{600, 600, gurultu(600, 600, 10 + i), std::nullopt};
    EXPECT_EQ(pano.dosya_listesini_oku().size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));  // ad milisaniyeden
  }
  std::size_t dosya = 0;
  for ([[maybe_unused]] const auto& g : fs::directory_iterator(k.yol())) ++dosya;
  EXPECT_EQ(dosya, 3u);
}

TEST(PanoSistemi, PanoResmiDosyasiResimOlarakKonur) {
  GeciciKlasor k;
  auto ham = std::make_unique<SahteHamPano>();
  auto* h = ham.get();
  SistemPanosu pano(std::move(ham), k.yol());
  const Baytlar rgba = gurultu(600, 600, 4);
  const Baytlar png = *png_kodla(600, 600, rgba);
  const fs::path dosya = k.yol() / "Kestrova-pano-123.png";
  std::ofstream(dosya, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<long>(png.size()));
  pano.dosya_listesini_yaz({dosya.string()});
  ASSERT_TRUE(h->resim);
  EXPECT_EQ(h->resim->rgba, rgba);
  EXPECT_TRUE(h->dosyalar.empty());
  // İzleyici resmi geri okuyunca aynı dosyayı bulur.
  EXPECT_EQ(pano.dosya_listesini_oku(), std::vector<std::string>{dosya.string()});

  // Önekisiz PNG ve çözülemeyen pano resmi dosya olarak konur.
  const fs::path adi = k.yol() / "ekran.png";
  fs::copy_file(dosya, adi);
  pano.dosya_listesini_yaz({adi.string()});
  EXPECT_EQ(h->dosyalar, std::vector<std::string>{adi.string()});
  const fs::path bozuk = k.yol() / "Kestrova-pano-9.png";
  std::ofstream(bozuk) << "png değil";
  pano.dosya_listesini_yaz({bozuk.string()});
  EXPECT_EQ(h->dosyalar, std::vector<std::string>{bozuk.string()});
}

TEST(PanoSistemi, CozulemeyenGelenResimDuserDosyaListesiIcerigeUstun) {
  GeciciKlasor k;
  auto ham = std::make_unique<SahteHamPano>();
  auto* h = ham.get();
  SistemPanosu pano(std::move(ham), k.yol());
  h->metin = "önceki";
  pano.pano_yaz(PanoIcerigi{PanoIcerigi::Resim{Baytlar{1, 2, 3}}});
  EXPECT_EQ(h->metin, "önceki");
  h->dosyalar = {"/tmp/a"};
  h->metin = "/tmp/a";
  EXPECT_FALSE(pano.pano_oku());
}

// Hizmet kipinde panoda dosya listesi yoksa liste çocuk süreçten gelir; çocuk yalnız panonun
// değişim sayacı değişince çalışır ve sonucu (başarısızsa boş liste) sayaç değişene dek kullanılır.
TEST(PanoSistemi, HizmetKipindeListeCocuktanSayacDegisinceSorulur) {
  GeciciKlasor k;
  auto ham = std::make_unique<SahteHamPano>();
  auto* h = ham.get();
  int cagri = 0;
  std::optional<std::string> cikti;
  SistemPanosu pano(std::move(ham), k.yol(), [&]() -> std::optional<std::string> {
    ++cagri;
    return cikti;
  });
  using Liste = std::vector<std::string>;
  struct Durum {
    std::optional<std::string> cikti;
    Liste beklenen;
  };
  const Durum durumlar[] = {
      {R"(["/ev/a.txt","/ev/b klasör"])" "\n", {"/ev/a.txt", "/ev/b klasör"}},
      {"[]\n", {}},
      {std::nullopt, {}},  // çocuk başarısız ya da süresi doldu
      {R"(["/ev/c"])", {"/ev/c"}},
      {"Hata: pano açılamadı\n", {}},
      {R"(["/ev/a",5])", {}},
      {R"({"yol":"/ev/a"})", {}},
      {"", {}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.cikti.value_or("(yok)"));
    ++h->sayac;
    cikti = d.cikti;
    const int once = cagri;
    EXPECT_EQ(pano.dosya_listesini_oku(), d.beklenen);
    EXPECT_EQ(cagri, once + 1);
    // Sayaç aynıyken çocuk yeniden çalışmaz; tutulan liste (çocuk artık başka şey verse de) döner.
    cikti = R"(["/baska"])";
    EXPECT_EQ(pano.dosya_listesini_oku(), d.beklenen);
    EXPECT_EQ(pano.dosya_listesini_oku(), d.beklenen);
    EXPECT_EQ(cagri, once + 1);
  }

  // Panonun kendi dosya listesi varsa çocuk sorulmaz.
  h->dosyalar = {"/yerel/x"};
  ++h->sayac;
  const int once = cagri;
  EXPECT_EQ(pano.dosya_listesini_oku(), Liste{"/yerel/x"});
  EXPECT_EQ(cagri, once);
  // Panoda metin de olsa çocuğun listesi döner (resim sorulmaz).
  h->dosyalar.clear();
  h->metin = "metin";
  h->resim_okuma = 0;
  cikti = R"(["/ev/d"])";
  EXPECT_EQ(pano.dosya_listesini_oku(), Liste{"/ev/d"});
  EXPECT_EQ(cagri, once + 1);
  EXPECT_EQ(h->resim_okuma, 0);
  // Bu tarafın kendi yazması da sayacı değiştirir.
  pano.pano_yaz(PanoIcerigi{PanoIcerigi::Metin{"yeni"}});
  cikti = "[]";
  EXPECT_EQ(pano.dosya_listesini_oku(), Liste{});
  EXPECT_EQ(cagri, once + 2);
}

TEST(PanoSistemi, HizmetKipiDisindaCocukYok) {
  GeciciKlasor k;
  auto ham = std::make_unique<SahteHamPano>();
  auto* h = ham.get();
  SistemPanosu pano(std::move(ham), k.yol());
  h->sayac = 5;
  EXPECT_EQ(pano.dosya_listesini_oku(), std::vector<std::string>{});
  h->dosyalar = {"/yerel/x"};
  EXPECT_EQ(pano.dosya_listesini_oku(), std::vector<std::string>{"/yerel/x"});
}

// Değişimi bildiren panoda izleyicinin her turdaki okumaları sayaç değişene dek tekrarlanmaz;
// bildirmeyende her tur yeniden okunur (aynı programın yeni kopyası sayaçta görünmeyebilir).
TEST(PanoSistemi, SayacDegismedikceOkumaTekrarlanmaz) {
  for (const bool bildirimli : {true, false}) {
    SCOPED_TRACE(bildirimli ? "bildirimli" : "bildirimsiz");
    GeciciKlasor k;
    auto ham = std::make_unique<SahteHamPano>();
    auto* h = ham.get();
    h->bildirimli = bildirimli;
    SistemPanosu pano(std::move(ham), k.yol());
    const PanoIcerigi bir{PanoIcerigi::Metin{"bir"}};
    h->metin = "bir";
    // Bir tur: dosya listesi, sonra içerik.
    auto tur = [&] {
      const auto liste = pano.dosya_listesini_oku();
      return std::pair(liste, pano.pano_oku());
    };
    EXPECT_EQ(tur(), std::pair(std::vector<std::string>{}, std::optional(bir)));
    const int ilk = h->okuma();
    // Bildirimli: dosyalar ve metin turda birer kez (iki çağrı da aynı okumayı kullanır).
    EXPECT_EQ(ilk, bildirimli ? 2 : 4);
    EXPECT_EQ(tur(), std::pair(std::vector<std::string>{}, std::optional(bir)));
    EXPECT_EQ(h->okuma(), bildirimli ? ilk : 2 * ilk);
    // Sayaç değişti: yeniden okunur.
    h->metin = "iki";
    ++h->sayac;
    EXPECT_EQ(pano.pano_oku(), (PanoIcerigi{PanoIcerigi::Metin{"iki"}}));
    // Bu tarafın yazması da tutulanı geçersiz kılar (sayaç yazmayla artar).
    pano.pano_yaz(PanoIcerigi{PanoIcerigi::Metin{"üç"}});
    EXPECT_EQ(pano.pano_oku(), (PanoIcerigi{PanoIcerigi::Metin{"üç"}}));
    pano.dosya_listesini_yaz({"/tmp/a"});
    EXPECT_EQ(pano.dosya_listesini_oku(), std::vector<std::string>{"/tmp/a"});
    EXPECT_FALSE(pano.pano_oku());
    // Resim de sayaç değişene dek bir kez okunur.
    h->dosyalar.clear();
    h->metin.reset();
    h->resim = PanoResmi{4, 2, gurultu(4, 2, 3), std::nullopt};
    ++h->sayac;
    h->resim_okuma = 0;
    ASSERT_TRUE(pano.pano_oku());
    EXPECT_TRUE(pano.pano_oku());
    EXPECT_TRUE(pano.pano_resmi_al());
    EXPECT_EQ(h->resim_okuma, bildirimli ? 1 : 3);
  }
}

// Turlar arası bekleme: okunanlar tutuluyorsa ham panonun değişim beklemesine, tutulan okumanın
// sayacıyla gider; tutulmuyorsa (bildirimsiz pano ya da henüz okuma yok) ya da ham pano
// bekleyemiyorsa süreyle beklenir.
TEST(PanoSistemi, BeklemeTutulanOkumaninSayaciylaYaDaSureyle) {
  struct Durum {
    bool bildirimli, okundu, bekleyebilir, ham_beklenir;
  };
  for (const Durum d : {Durum{true, true, true, true}, Durum{true, false, true, false},
                        Durum{false, true, true, false}, Durum{true, true, false, true}}) {
    SCOPED_TRACE(::testing::Message() << d.bildirimli << d.okundu << d.bekleyebilir);
    GeciciKlasor k;
    auto ham = std::make_unique<SahteHamPano>();
    auto* h = ham.get();
    h->bildirimli = d.bildirimli;
    h->bekleyebilir = d.bekleyebilir;
    h->metin = "bir";
    h->sayac = 7;
    SistemPanosu pano(std::move(ham), k.yol());
    if (d.okundu) {
      EXPECT_TRUE(pano.pano_oku());
    }
    h->sayac = 8;  // okumadan sonraki değişim: beklemeye okunanın sayacı verilir
    PanoKanali gelen;
    pano.degisimi_bekle(gelen, std::chrono::milliseconds(1));
    EXPECT_EQ(h->beklenen, d.ham_beklenir ? std::vector<std::uint64_t>{7} : std::vector<std::uint64_t>{});
  }
}

// --- X11 ---

class X11Pano : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x.hazir()) GTEST_SKIP() << "Xvfb yok";
    x.ortama_yaz();
  }
  test::XSunucusu x{"640x480x24"};
  GeciciKlasor k;
};

TEST_F(X11Pano, MetinResimVeDosyalarIkiPanoArasinda) {
  auto a = sistem_panosu_ac(k.yol());
  auto b = sistem_panosu_ac(k.yol());
  ASSERT_TRUE(a && b);
  const PanoIcerigi m{PanoIcerigi::Metin{"Türkçe: ı ş ğ İ ç ö ü"}};
  a->pano_yaz(m);
  EXPECT_EQ(b->pano_oku(), m);
  EXPECT_EQ(a->pano_oku(), m);

  const Baytlar png = *png_kodla(32, 16, gurultu(32, 16, 5));
  a->pano_yaz(PanoIcerigi{PanoIcerigi::Resim{png}});
  EXPECT_EQ(b->pano_oku(), (PanoIcerigi{PanoIcerigi::Resim{png}}));

  b->dosya_listesini_yaz({"/tmp/bir dosya.txt", "/tmp/ş.txt"});
  EXPECT_EQ(a->dosya_listesini_oku(), (std::vector<std::string>{"/tmp/bir dosya.txt", "/tmp/ş.txt"}));
  EXPECT_FALSE(a->pano_oku());  // dosya listesi varken içerik yok
}

// Değişim sayacı: başka bir programın (burada ikinci pano nesnesinin) her kopyalaması sayacı
// değiştirir, bir şey olmadıkça sayaç yerinde durur; hizmet kipinin çocuğu buna göre çalışır.
TEST_F(X11Pano, DegisimSayaciKopyalamaylaDegisir) {
  auto a = ham_pano_ac();
  auto b = ham_pano_ac();
  ASSERT_TRUE(a && b);
  const auto ilk = a->degisim_sayaci();
  EXPECT_EQ(a->degisim_sayaci(), ilk);
  ASSERT_TRUE(b->metin_yaz("bir"));
  const auto ikinci = a->degisim_sayaci();
  EXPECT_NE(ikinci, ilk);
  EXPECT_EQ(a->metin_oku(), std::optional<std::string>("bir"));
  EXPECT_EQ(a->degisim_sayaci(), ikinci);  // okumak değiştirmez
  // Aynı sahibin yeni içeriği de değişimdir.
  ASSERT_TRUE(b->metin_yaz("iki"));
  const auto ucuncu = a->degisim_sayaci();
  EXPECT_NE(ucuncu, ikinci);
  // Sayacın kendi yazmamızla değişmesi de beklenir.
  ASSERT_TRUE(a->metin_yaz("üç"));
  EXPECT_NE(a->degisim_sayaci(), ucuncu);

  int cagri = 0;
  SistemPanosu pano(ham_pano_ac(), k.yol(), [&]() -> std::optional<std::string> {
    ++cagri;
    return R"(["/ev/a"])";
  });
  EXPECT_EQ(pano.dosya_listesini_oku(), std::vector<std::string>{"/ev/a"});
  EXPECT_EQ(pano.dosya_listesini_oku(), std::vector<std::string>{"/ev/a"});
  EXPECT_EQ(cagri, 1);
  ASSERT_TRUE(b->metin_yaz("dört"));
  EXPECT_EQ(pano.dosya_listesini_oku(), std::vector<std::string>{"/ev/a"});
  EXPECT_EQ(cagri, 2);
  // Panoda gerçek bir dosya listesi varsa çocuk sorulmaz.
  ASSERT_TRUE(b->dosyalari_yaz({"/tmp/x"}));
  EXPECT_EQ(pano.dosya_listesini_oku(), std::vector<std::string>{"/tmp/x"});
  EXPECT_EQ(cagri, 2);
}

// XFixes'li sunucuda okunan tutulur; aynı programın yeni kopyası da izleyicide görülür. Yanıt
// vermeyen bir sahipten okumanın sonucu tutulmaz: sonraki turda yeniden sorulur.
TEST_F(X11Pano, OkumalarSayacaGoreTutulurYanitsizSahipTutulmaz) {
  auto b = ham_pano_ac();
  ASSERT_TRUE(b);
  SistemPanosu a(ham_pano_ac(), k.yol());
  ASSERT_TRUE(b->metin_yaz("bir"));
  EXPECT_EQ(a.pano_oku(), (PanoIcerigi{PanoIcerigi::Metin{"bir"}}));
  EXPECT_EQ(a.pano_oku(), (PanoIcerigi{PanoIcerigi::Metin{"bir"}}));
  ASSERT_TRUE(b->metin_yaz("iki"));
  EXPECT_EQ(a.pano_oku(), (PanoIcerigi{PanoIcerigi::Metin{"iki"}}));

  auto ham = ham_pano_ac();
  ASSERT_TRUE(ham);
  EXPECT_TRUE(ham->okunan_tutulabilir());
  // Seçimi alıp isteklere hiç yanıt vermeyen bir istemci.
  Display* d = XOpenDisplay(nullptr);
  ASSERT_TRUE(d);
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False), w, CurrentTime);
  XSync(d, False);
  const auto once = ham->degisim_sayaci();
  EXPECT_TRUE(ham->okunan_tutulabilir());
  EXPECT_FALSE(ham->metin_oku());
  EXPECT_FALSE(ham->okunan_tutulabilir());
  // Sahip değişmedi; sonraki okumalar yanıtlanırsa yine tutulabilir.
  EXPECT_EQ(ham->degisim_sayaci(), once);
  EXPECT_TRUE(ham->okunan_tutulabilir());
  XCloseDisplay(d);
}

// İzleyici (öntanımlı beklemesiyle) pano değişmedikçe tur atmaz; başka bir programın kopyalaması ve
// karşıdan gelen içerik onu hemen uyandırır; kanallar kapanınca biter.
TEST_F(X11Pano, IzleyiciBildirimleBekler) {
  struct SayanPano final : PanoErisimi {
    std::shared_ptr<PanoErisimi> p;
    std::atomic<int> tur{0};
    std::optional<PanoIcerigi> pano_oku() override { return p->pano_oku(); }
    void pano_yaz(const PanoIcerigi& i) override { p->pano_yaz(i); }
    std::vector<std::string> dosya_listesini_oku() override {
      ++tur;
      return p->dosya_listesini_oku();
    }
    void dosya_listesini_yaz(const std::vector<std::string>& y) override { p->dosya_listesini_yaz(y); }
    void degisimi_bekle(PanoKanali& g, std::chrono::milliseconds s) override { p->degisimi_bekle(g, s); }
  };
  auto sayan = std::make_shared<SayanPano>();
  sayan->p = sistem_panosu_ac(k.yol());
  auto b = ham_pano_ac();
  ASSERT_TRUE(sayan->p && b);
  ASSERT_TRUE(b->metin_yaz("ilk"));
  auto giden = std::make_shared<PanoKanali>();
  auto gelen = std::make_shared<PanoKanali>();
  auto dur = std::make_shared<std::atomic<bool>>(false);
  std::thread is(pano_izleyicisi, sayan, giden, gelen, dur, PanoIzleyiciAyari{});
  // İlk okuma gönderilmez; uyandırıcı kurulduktan sonraki tur da yapılınca izleyici bekler.
  ASSERT_TRUE(test::bekle([&] { return sayan->tur >= 2; }));
  const int bekleyen = sayan->tur;
  // Üç yoklama aralığı boyunca hiçbir şey değişmedi: tur yok.
  EXPECT_TRUE(test::hep_tutar([&] { return sayan->tur == bekleyen; }, 3 * PANO_TUR_ARALIGI)) << sayan->tur << " tur";
  EXPECT_FALSE(giden->hemen_al());

  ASSERT_TRUE(b->metin_yaz("iki"));
  auto d = giden->al(std::chrono::seconds(10));
  ASSERT_TRUE(d);
  EXPECT_EQ(std::get<PanoIcerigi>(d->deger), (PanoIcerigi{PanoIcerigi::Metin{"iki"}}));

  // Karşıdan gelen içerik panoya konur (X'te bir değişim olmadan da uyanır), geri gönderilmez.
  ASSERT_TRUE(gelen->gonder(PanoDegisikligi{PanoIcerigi{PanoIcerigi::Metin{"üç"}}}));
  EXPECT_TRUE(test::bekle([&] { return b->metin_oku() == std::optional<std::string>("üç"); }));
  EXPECT_FALSE(giden->al(2 * PANO_TUR_ARALIGI));

  dur->store(true);
  giden->kapat();
  gelen->kapat();
  is.join();
}

TEST_F(X11Pano, BaskaProgramlarlaMetin) {
  if (test::komut_calistir({"which", "xclip"}).durum != 0) GTEST_SKIP() << "xclip yok";
  auto a = sistem_panosu_ac(k.yol());
  ASSERT_TRUE(a);
  a->pano_yaz(PanoIcerigi{PanoIcerigi::Metin{"İstanbul"}});
  auto c = test::komut_calistir({"timeout", "5", "xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"});
  EXPECT_EQ(c.cikti, "İstanbul");
  // Büyük bir PNG'yi xclip INCR ile verir.
  const Baytlar png = *png_kodla(600, 600, gurultu(600, 600, 6));
  const fs::path dosya = k.yol() / "buyuk.png";
  std::ofstream(dosya, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<long>(png.size()));
  // xclip arka planda sahiplenir (test çıktı borusunu tutmasın diye doğrudan başlatılır).
  const pid_t xclip = ::fork();
  if (xclip == 0) {
    const int bos = ::open("/dev/null", O_RDWR);
    ::dup2(bos, 0);
    ::dup2(bos, 1);
    ::dup2(bos, 2);
    ::execlp("xclip", "xclip", "-selection", "clipboard", "-t", "image/png", "-i", dosya.c_str(), "-loops", "20",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::vector<std::string> liste;
  for (int i = 0; i < 100 && liste.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    liste = a->dosya_listesini_oku();
  }
  ASSERT_EQ(liste.size(), 1u);
  std::ifstream f(liste[0], std::ios::binary);
  const Baytlar okunan((std::istreambuf_iterator<char>(f)), {});
  EXPECT_TRUE(okunan == png);
  ::kill(xclip, SIGTERM);
  ::waitpid(xclip, nullptr, 0);
}

}  // namespace
}  // namespace kestrova
