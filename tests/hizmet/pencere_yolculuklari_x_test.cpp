// Pencereden yapılan yolculuklar kullanıcının yaptığı gibi, kökte, kendi ağ ad alanında ve kendi
// Xvfb'sinde; düğmelere gerçek fare tıklamalarıyla (XTest) basılır, yerleri ekran resminden ya da
// pencerenin bilinen yerleşiminden (1200 × 760) bulunur, her adımın resmi ciktilar/'a yazılır.
//  - "Kur": gerçek `kestrova` penceresi kendi hostuyla 0.0.0.0:7070'de; kurulum şeridinin "Kur"u,
//    açılan gözetimsiz erişim penceresinin "Kur"u. Birkaç saniye içinde 7070'i yalnız hizmetin
//    hostu tutar, numarası pencereninkidir, bir görüntüleyici (kestrova sina) 127.0.0.1:7070'e
//    bağlanır; yeniden açılan pencere (kurulu kopya, --yeniden) hizmetin hostunun durumunu kanaldan
//    gösterir (ekranda aynı numara); host.log'da hata yoktur.
//  - "Değişiklikleri kaydet" kendi hostuyla: yeniden açılan pencerenin hostu tıklamadan kısa süre
//    sonra 7070'de yanıt verir, numara aynıdır.
//  - "Değişiklikleri kaydet" hizmet kuruluyken: hizmetin hostu ayarla kapanır, hizmet ilk
//    beklemesinden sonra aynı numarayla yenisini başlatır; pencere yeniden açılır.
//  - Oturum tablosu ve logind olmayan (tek konsollu) masaüstünde pencere hizmetin hostunu izler:
//    kayıttan da host çöktükten sonra da kendi hostunu başlatmaz, yeni hostun numarasını ve
//    şifresini gösterir, bağlı görüntüleyicinin oturum şeridi ve tepsinin şeridi görünür, sonraki
//    kayıt yeni hosta ulaşır.
#include <gtest/gtest.h>

#include <signal.h>

#include <fmt/core.h>

#include "kestrova/arayuz/tema.hpp"
#include "kestrova/hizmet/host_hizmet.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"
#include "tests/ortak/ag_alani.hpp"
#include "tests/ortak/ekran_okuma.hpp"
#include "tests/ortak/hizmet_makinesi.hpp"
#include "tests/ortak/surec_tanimlayicilari.hpp"
#include "tests/ortak/x_sunucusu.hpp"

// Xlib en sonda: makroları gtest'inkilerle çakışmasın.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using Saat = std::chrono::steady_clock;

// Yeniden açılan pencereler (`--yeniden`) yalnız bu sınamanınkilerdir: ortamlarında bu sınamanın
// HOME'u vardır (aynı anda koşan başka bir yolculuğun pencereleri sayılmaz, bitişte de öldürülmez).
std::vector<pid_t> yeniden_acilanlar(const std::filesystem::path& program) {
  const char* ev = std::getenv("HOME");
  return test::program_surecleri(program, "--yeniden", ev ? std::string("HOME=") + ev : std::string());
}

// Resmin bir dikdörtgeninde (sol, üst, sağ, alt; dahil) tam bu renkteki piksellerin kutusu.
std::optional<test::RenkKutusu> bolgede_renk(const CozulmusResim& r, RenkRgba renk, int sol, int ust, int sag, int alt) {
  test::RenkKutusu k{sag + 1, alt + 1, -1, -1};
  for (int y = std::max(0, ust); y <= std::min(alt, static_cast<int>(r.yukseklik) - 1); ++y)
    for (int x = std::max(0, sol); x <= std::min(sag, static_cast<int>(r.genislik) - 1); ++x) {
      const std::uint8_t* p = &r.rgba[(static_cast<std::size_t>(y) * r.genislik + static_cast<std::size_t>(x)) * 4];
      if (p[0] != renk.r || p[1] != renk.g || p[2] != renk.b) continue;
      k.sol = std::min(k.sol, x);
      k.sag = std::max(k.sag, x);
      k.ust = std::min(k.ust, y);
      k.alt = std::max(k.alt, y);
    }
  if (k.sag < 0) return std::nullopt;
  return k;
}


// Pencerenin ekranındaki numaranın resmi: bağlan sayfasının numara kartında (rengi `kart`), ilk
// satırdaki beyaz yazının kutusu; kart ya da yazı yoksa boş bir resim.
CozulmusResim ekrandaki_numara(const CozulmusResim& r, RenkRgba kart) {
  const int w = static_cast<int>(r.genislik), h = static_cast<int>(r.yukseklik);
  CozulmusResim kesit;
  const auto k = bolgede_renk(r, kart, 0, h / 2, w / 2, h - 1);
  if (!k) return kesit;
  const auto y = bolgede_renk(r, RenkRgba{255, 255, 255, 255}, k->sol, k->ust + 30, k->sol + 320, k->ust + 70);
  if (!y) return kesit;
  kesit.genislik = static_cast<std::uint32_t>(y->sag - y->sol + 1);
  kesit.yukseklik = static_cast<std::uint32_t>(y->alt - y->ust + 1);
  for (int j = y->ust; j <= y->alt; ++j) {
    const auto* satir = &r.rgba[(static_cast<std::size_t>(j) * r.genislik + static_cast<std::size_t>(y->sol)) * 4];
    kesit.rgba.insert(kesit.rgba.end(), satir, satir + kesit.genislik * 4);
  }
  return kesit;
}

// Pencerenin ekranındaki tek kullanımlık şifrenin yeri: numara kartında numaranın altındaki satırın
// eş aralıklı beyaz yazısı (18 nokta); kart yoksa boş. Satırda "Şifre" etiketinden (soluk renkte)
// sonraki ilk beyaz şifredir; sağındaki düğmelerin beyazı bölgeye girmesin diye bölge `adet` harfin
// genişliğindedir (18 noktalık eş aralıklı harf 11 pikselden dar).
std::optional<test::EkranMetni> sifre_yeri(const CozulmusResim& r, RenkRgba kart, std::size_t adet) {
  const int w = static_cast<int>(r.genislik), h = static_cast<int>(r.yukseklik);
  const auto k = bolgede_renk(r, kart, 0, h / 2, w / 2, h - 1);
  if (!k) return std::nullopt;
  const auto numara = bolgede_renk(r, RenkRgba{255, 255, 255, 255}, k->sol, k->ust + 30, k->sol + 320, k->ust + 70);
  if (!numara) return std::nullopt;
  const int ust = numara->alt + 4;
  // Ölçekle çizilen harflerin her pikseli tam beyaz olmayabilir: beyaza yakın ilk sütun.
  std::optional<int> bas;
  for (int x = k->sol; x < std::min(k->sol + 160, w) && !bas; ++x)
    for (int y = ust; y < std::min(ust + 36, h) && !bas; ++y) {
      const std::uint8_t* p = &r.rgba[(static_cast<std::size_t>(y) * r.genislik + static_cast<std::size_t>(x)) * 4];
      if (p[0] >= 230 && p[1] >= 230 && p[2] >= 230) bas = x;
    }
  if (!bas) return std::nullopt;
  test::EkranMetni m;
  m.x = *bas - 3;
  m.y = ust;
  m.genislik = static_cast<int>(adet) * 11 + 6;
  m.yukseklik = 36;
  m.yazi = RenkRgba{255, 255, 255, 255};
  m.zemin = kart;
  m.boy = 18;
  m.alfabe = "abcdefghjkmnpqrstuvwxyz23456789";
  m.adet = adet;
  return m;
}

std::string ekrandaki_sifre(const CozulmusResim& r, RenkRgba kart, std::size_t adet) {
  const auto yer = sifre_yeri(r, kart, adet);
  return yer ? test::esaralikli_metni_oku(r, *yer) : std::string();
}

struct AcikPencere {
  std::uint64_t kimlik = 0;
  test::PencereYeri yer;
};

std::optional<AcikPencere> ana_pencere(Display* d) {
  auto w = test::sinifli_pencere(d, "Kestrova");
  if (!w) return std::nullopt;
  AcikPencere a{*w, test::pencere_yeri(d, *w)};
  if (!a.yer.gorunur || a.yer.w < 600) return std::nullopt;
  return a;
}

// Bir masaüstü: Xvfb, oturum 1'i kökün o ekrandaki oturumu gösteren makine, pencerelerin ortamı.
// `tablo` yanlışsa oturum tablosu yoktur (sınama logind'i de gizler): masaüstü tek bir konsol
// oturumudur, kullanıcısı bilinmez (X sunucusunu kök çalıştırıyor).
struct Masaustu {
  explicit Masaustu(bool tablo = true) {
    d = XOpenDisplay(x.gosterge().c_str());
    if (tablo) m.oturumlar("konsol 1\noturum 1 etkin root " + x.gosterge() + "\n");
    std::filesystem::create_directories(m.dizin / "calisma");
    ::chmod((m.dizin / "calisma").c_str(), 0700);
    ortam = {"DISPLAY=" + x.gosterge(), "KESTROVA_SENTETIK=1", "XDG_RUNTIME_DIR=" + (m.dizin / "calisma").string(),
             "KESTROVA_YEREL_YOK=1"};
  }
  ~Masaustu() {
    // Ayrı başlatılan pencereler (yeniden açılanlar) sınamayla biter.
    for (pid_t p : yeniden_acilanlar(test::program_yolu())) ::kill(p, SIGTERM);
    for (pid_t p : yeniden_acilanlar(m.kurulu())) ::kill(p, SIGTERM);
    // Yarıda kalan bir sınamanın kurulumu da kaldırılır: hizmeti ve süreçleri makinede kalmaz.
    if (std::filesystem::exists(m.kurulu())) {
      m.kaldirarak_bitir();
      for (pid_t p : test::program_surecleri(m.kurulu())) ::kill(p, SIGKILL);
      AdliOlay::kaldir(HOST_KAPAN_OLAYI);
      AdliOlay::kaldir(SAS_OLAYI);
    }
    if (d) XCloseDisplay(d);
  }
  bool hazir() const { return x.hazir() && d; }
  // Görünen ana pencere, 60 s içinde (X, biten bir istemcinin pencere kimliklerini yenisine
  // yeniden verebilir: yeniden açılan pencere, öncekinin süreci bittikten sonra aranır).
  std::optional<AcikPencere> pencere_bekle() {
    std::optional<AcikPencere> w;
    if (!test::kosul_bekle([&] { return (w = ana_pencere(d)).has_value(); }, 60s)) return std::nullopt;
    return w;
  }
  CozulmusResim resim(const AcikPencere& w) { return test::pencere_resmi(d, w.kimlik); }
  void tikla(const AcikPencere& w, int x0, int y0) { test::tikla(d, w.yer.x + x0, w.yer.y + y0); }
  // Makinenin numara dosyası (hostun yazdığı).
  std::optional<std::uint32_t> numara() {
    std::optional<std::uint32_t> n;
    test::kosul_bekle(
        [&] {
          if (auto metin = metin_dosyasi_oku(ortak_klasor() / "numara.txt")) n = u32_ayristir(bosluk_kirp(*metin));
          return n.has_value();
        },
        30s);
    return n;
  }
  // Bağlan sayfasındaki numara kartının numara yazısı, "— — —" değil (dokuz rakam ve iki boşluk,
  // 30 piksellik eş aralıklı yazıyla 150 pikselden geniş).
  std::optional<CozulmusResim> numara_resmi(const AcikPencere& w) {
    CozulmusResim r;
    if (!test::kosul_bekle([&] { return (r = ekrandaki_numara(resim(w), palet[19])).genislik > 150; }, 30s))
      return std::nullopt;
    return r;
  }

  test::XSunucusu x{"1400x900x24"};
  Display* d = nullptr;
  test::HizmetMakinesi m;
  std::vector<std::string> ortam;
  const Palet palet = palet_yap(false);
};

// 7070'in tek sahibi `haric` dışında bir süreç olup bir görüntüleyiciye yanıt verene dek bekler
// (yanlış şifreyle: "Şifre yanlış" yanıtı hostun el sıkışmayı bitirdiğidir); yanıt veren süreç.
std::optional<pid_t> yanit_veren_host(const std::vector<pid_t>& haric, std::chrono::seconds sinir,
                                      const std::filesystem::path& cikti) {
  std::optional<pid_t> sahip;
  const bool oldu = test::kosul_bekle(
      [&] {
        const auto s = test::udp_kapisi_sahipleri(7070);
        if (s.size() != 1 || std::find(haric.begin(), haric.end(), s[0]) != haric.end()) return false;
        const auto sina = test::program_calistir(test::program_yolu(),
                                                 {"sina", "127.0.0.1:7070", "--sifre", "yanlis-sifre", "--cikti", cikti.string()});
        if ((sina.cikti + sina.hata).find("Şifre yanlış") == std::string::npos) return false;
        sahip = s[0];
        return true;
      },
      sinir);
  return oldu ? sahip : std::nullopt;
}

// Ayarlar sayfasında geçici şifrenin uzunluğunu değiştirip (`secenek_x`: güvenlik bölümünün
// "Geçici şifre" satırında 8 ya da 10) "Değişiklikleri kaydet"e basar; tıklamanın anı.
std::optional<Saat::time_point> ayari_degistirip_kaydet(Masaustu& m, const AcikPencere& w, const std::string& ad,
                                                        int secenek_x = 1000) {
  m.tikla(w, 721, 29);  // üst çubukta "Ayarlar"
  // Sayfa değişti: bağlan sayfasının numara kartı gitti.
  if (!test::kosul_bekle(
          [&] {
            const CozulmusResim r = m.resim(w);
            return !bolgede_renk(r, m.palet[19], 0, w.yer.h / 2, w.yer.w / 2, w.yer.h - 1).has_value();
          },
          20s))
    return std::nullopt;
  m.tikla(w, secenek_x, 244);
  std::optional<test::RenkKutusu> kaydet;
  CozulmusResim r;
  if (!test::kosul_bekle(
          [&] {
            r = m.resim(w);
            kaydet = bolgede_renk(r, m.palet.vurgu, 800, 70, 1100, 150);
            return kaydet && kaydet->sag - kaydet->sol + 1 >= 100;
          },
          20s))
    return std::nullopt;
  test::ciktiya_yaz(r, ad);
  const auto an = Saat::now();
  m.tikla(w, kaydet->orta_x(), kaydet->orta_y());
  return an;
}

TEST(PencereYolculugu, KurTiklamasiylaHizmetinHostuAyniNumarayla) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  KESTROVA_AG_ALANINDA();
  Masaustu m;
  ASSERT_TRUE(m.hazir());

  // Pencere kendi hostuyla 7070'de; numarası kartta.
  test::CalisanProgram pencere(test::program_yolu(), {"--sunucu-yok"}, m.ortam);
  auto w = m.pencere_bekle();
  ASSERT_TRUE(w) << pencere.hata();
  ASSERT_TRUE(test::kosul_bekle(
      [&] { return test::udp_kapisi_sahipleri(7070) == std::vector<pid_t>{pencere.pid()}; }, 30s))
      << pencere.hata();
  const auto numara = m.numara();
  ASSERT_TRUE(numara);
  const auto numara_resmi = m.numara_resmi(*w);
  ASSERT_TRUE(numara_resmi);
  CozulmusResim resim = m.resim(*w);
  test::ciktiya_yaz(resim, "kur-1-pencere.png");

  // Kurulum şeridinin "Kur"u (şeridin yeşil düğmesi, pencerenin sağ yarısında).
  auto serit_kur = bolgede_renk(resim, m.palet[11], w->yer.w / 2, 80, w->yer.w - 1, w->yer.h / 2);
  ASSERT_TRUE(serit_kur);
  m.tikla(*w, serit_kur->orta_x(), serit_kur->orta_y());
  // Gözetimsiz erişim penceresinin "Kur"u: vurgu renginde birincil düğme.
  std::optional<test::RenkKutusu> kur;
  ASSERT_TRUE(test::kosul_bekle(
      [&] {
        resim = m.resim(*w);
        kur = bolgede_renk(resim, m.palet.vurgu, 0, 80, w->yer.w - 1, w->yer.h - 1);
        return kur && kur->sag - kur->sol + 1 >= 80;
      },
      20s));
  test::ciktiya_yaz(resim, "kur-2-gozetimsiz-erisim.png");
  const auto tiklama = Saat::now();
  m.tikla(*w, kur->orta_x(), kur->orta_y());

  // Pencere kurulu kopyayı --yeniden ile açıp biter; hizmetin hostu 7070'i alır.
  EXPECT_EQ(pencere.bitmesini_bekle(60s), std::optional<int>(0)) << pencere.hata();
  std::optional<std::uint32_t> host;
  ASSERT_TRUE(test::kosul_bekle([&] { return (host = m.m.hostun_sureci(1)).has_value(); }, 30s)) << m.m.gunluk();
  ASSERT_TRUE(test::kosul_bekle(
      [&] { return test::udp_kapisi_sahipleri(7070) == std::vector<pid_t>{static_cast<pid_t>(*host)}; }, 30s))
      << m.m.host_gunlugu();
  const auto durum = m.m.hostun_durumu(1);
  ASSERT_TRUE(durum);
  EXPECT_EQ(durum->numara, *numara);
  EXPECT_EQ(durum->port, 7070);
  // Bir görüntüleyici hizmetin hostuna bağlanır.
  test::CalisanProgram sina(test::program_yolu(), {"sina", "127.0.0.1:7070", "--sifre", durum->gecici, "--cikti",
                                                   (m.m.dizin / "sina.ppm").string()});
  EXPECT_TRUE(sina.satir_basini_bekle("Bağlandı:", 30s))
      << sina.hata();
  const auto yanit_suresi = Saat::now() - tiklama;
  sina.sonlandir();
  EXPECT_LT(yanit_suresi, 20s);
  std::printf("Kur tıklaması → hizmetin hostu görüntüleyiciye yanıt verdi: %.2f s\n",
              std::chrono::duration<double>(yanit_suresi).count());

  // Yeniden açılan pencere kurulu kopyadır ve hizmetin hostunun numarasını gösterir: kartın
  // numara yazısı piksel piksel öncekidir.
  std::vector<pid_t> yeni;
  ASSERT_TRUE(test::kosul_bekle([&] { return !(yeni = yeniden_acilanlar(m.m.kurulu())).empty(); }, 30s));
  EXPECT_EQ(yeni.size(), 1u);
  ASSERT_TRUE(test::kosul_bekle(
      [&] {
        w = ana_pencere(m.d);
        if (!w) return false;
        const CozulmusResim n = ekrandaki_numara(resim = m.resim(*w), m.palet[19]);
        return n.genislik == numara_resmi->genislik && n.rgba == numara_resmi->rgba;
      },
      30s));
  test::ciktiya_yaz(resim, "kur-3-yeniden-acilan.png");
  EXPECT_EQ(test::udp_kapisi_sahipleri(7070), std::vector<pid_t>{static_cast<pid_t>(*host)});
  EXPECT_EQ(m.m.host_gunlugu().find("Hata"), std::string::npos) << m.m.host_gunlugu();
  EXPECT_EQ(m.m.host_gunlugu().find("Address already in use"), std::string::npos) << m.m.host_gunlugu();

  for (pid_t y : yeni) ::kill(y, SIGTERM);
  EXPECT_EQ(m.m.calistir({"hizmet", "kaldir"}).kod, 0);
  EXPECT_EQ(m.m.calistir({"kaldir"}).kod, 0);
  EXPECT_TRUE(test::kosul_bekle([&] { return test::program_surecleri(m.m.kurulu()).empty(); }, 15s));
  AdliOlay::kaldir(HOST_KAPAN_OLAYI);
  AdliOlay::kaldir(SAS_OLAYI);
}

TEST(PencereYolculugu, AyarKaydiKendiHostuylaYenidenAcilir) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  KESTROVA_AG_ALANINDA();
  Masaustu m;
  ASSERT_TRUE(m.hazir());
  test::CalisanProgram pencere(test::program_yolu(), {"--sunucu-yok"}, m.ortam);
  auto w = m.pencere_bekle();
  ASSERT_TRUE(w) << pencere.hata();
  ASSERT_TRUE(test::kosul_bekle(
      [&] { return test::udp_kapisi_sahipleri(7070) == std::vector<pid_t>{pencere.pid()}; }, 30s));
  const auto numara = m.numara();
  ASSERT_TRUE(numara);
  const auto numara_resmi = m.numara_resmi(*w);
  ASSERT_TRUE(numara_resmi);

  const auto tiklama = ayari_degistirip_kaydet(m, *w, "ayar-1-kaydedilmemis.png");
  ASSERT_TRUE(tiklama);
  // Yeniden açılan pencerenin hostu 7070'de yanıt verir (yükte geniş bir sınır; gerçek süre ölçümde).
  const auto host = yanit_veren_host({pencere.pid()}, 60s, m.m.dizin / "sina.ppm");
  ASSERT_TRUE(host) << pencere.hata();
  const auto sure = Saat::now() - *tiklama;
  std::printf("Değişiklikleri kaydet → yeniden açılan pencerenin hostu yanıt verdi: %.2f s\n",
              std::chrono::duration<double>(sure).count());
  EXPECT_LT(sure, 10s);
  EXPECT_EQ(pencere.bitmesini_bekle(10s), std::optional<int>(0));
  const auto yeni = yeniden_acilanlar(test::program_yolu());
  EXPECT_EQ(yeni, std::vector<pid_t>{*host});
  // Aynı numara: dosyada ve yeni pencerenin kartında.
  EXPECT_EQ(m.numara(), numara);
  w = m.pencere_bekle();
  ASSERT_TRUE(w);
  const auto yeni_resim = m.numara_resmi(*w);
  ASSERT_TRUE(yeni_resim);
  EXPECT_TRUE(yeni_resim->genislik == numara_resmi->genislik && yeni_resim->rgba == numara_resmi->rgba);
  test::ciktiya_yaz(m.resim(*w), "ayar-2-yeniden-acilan.png");
}

TEST(PencereYolculugu, AyarKaydiHizmetKuruluykenHizmetinHostuAyniNumaraylaDoner) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  KESTROVA_AG_ALANINDA();
  Masaustu m;
  ASSERT_TRUE(m.hazir());
  auto kur = m.m.calistir({"hizmet", "kur"}, m.ortam);
  ASSERT_EQ(kur.kod, 0) << kur.hata;
  std::optional<std::uint32_t> host;
  ASSERT_TRUE(test::kosul_bekle([&] { return (host = m.m.hostun_sureci(1)).has_value(); }, 60s)) << m.m.gunluk();
  const auto ilk = m.m.hostun_durumu(1);
  ASSERT_TRUE(ilk);
  // Kurulu kopyanın penceresi hizmetin hostunu kanaldan gösterir.
  test::CalisanProgram pencere(m.m.kurulu(), {}, m.ortam);
  auto w = m.pencere_bekle();
  ASSERT_TRUE(w) << pencere.hata();
  const auto numara_resmi = m.numara_resmi(*w);
  ASSERT_TRUE(numara_resmi);

  const auto tiklama = ayari_degistirip_kaydet(m, *w, "hizmet-ayar-1-kaydedilmemis.png");
  ASSERT_TRUE(tiklama);
  // Hizmetin hostu ayarla kapanır; hizmet ilk beklemeden sonra yenisini başlatır (0,6 s kapanış +
  // yaklaşık 4 s; yükte geniş bir sınır).
  const auto yeni_host = yanit_veren_host({static_cast<pid_t>(*host)}, 60s, m.m.dizin / "sina.ppm");
  ASSERT_TRUE(yeni_host) << m.m.gunluk();
  const auto sure = Saat::now() - *tiklama;
  std::printf("Değişiklikleri kaydet (hizmet) → hizmetin yeni hostu yanıt verdi: %.2f s\n",
              std::chrono::duration<double>(sure).count());
  EXPECT_LT(sure, 15s);
  EXPECT_EQ(::kill(static_cast<pid_t>(*host), 0), -1);
  const auto sonra = m.m.hostun_durumu(1);
  ASSERT_TRUE(sonra);
  EXPECT_EQ(sonra->numara, ilk->numara);
  ASSERT_TRUE(sonra->ayarlar);
  EXPECT_EQ(sonra->ayarlar->sifre_uzunlugu, 8u);
  // Pencere yeniden açılır (kurulu kopya, --yeniden) ve aynı numarayı gösterir.
  EXPECT_EQ(pencere.bitmesini_bekle(30s), std::optional<int>(0));
  std::vector<pid_t> yeni;
  ASSERT_TRUE(test::kosul_bekle([&] { return !(yeni = yeniden_acilanlar(m.m.kurulu())).empty(); }, 30s));
  w = m.pencere_bekle();
  ASSERT_TRUE(w);
  const auto yeni_resim = m.numara_resmi(*w);
  ASSERT_TRUE(yeni_resim);
  EXPECT_TRUE(yeni_resim->genislik == numara_resmi->genislik && yeni_resim->rgba == numara_resmi->rgba);
  test::ciktiya_yaz(m.resim(*w), "hizmet-ayar-2-yeniden-acilan.png");
  EXPECT_EQ(m.m.host_gunlugu().find("Address already in use"), std::string::npos) << m.m.host_gunlugu();

  for (pid_t y : yeni) ::kill(y, SIGTERM);
  EXPECT_EQ(m.m.calistir({"hizmet", "kaldir"}).kod, 0);
  EXPECT_EQ(m.m.calistir({"kaldir"}).kod, 0);
  EXPECT_TRUE(test::kosul_bekle([&] { return test::program_surecleri(m.m.kurulu()).empty(); }, 15s));
  AdliOlay::kaldir(HOST_KAPAN_OLAYI);
  AdliOlay::kaldir(SAS_OLAYI);
}

// Oturum tablosu ve logind olmayan bir masaüstünde (tek konsol oturumu, kullanıcısı bilinmez; X'i
// kök çalıştırıyor), hizmet kuruluyken kökün penceresi: "Değişiklikleri kaydet" hizmetin hostunu
// yeniden başlatır, yeniden açılan pencere (--yeniden) yeniden başlama arasında da kendi hostunu
// başlatmaz (ne 7070'i ne yerel ağın 7071'ini tutar), hizmetin yeni hostuna bağlanır ve onun
// numarasını ve şifresini gösterir; 7071 yeni hostundur. Bir görüntüleyici bağlıyken pencerede
// oturum şeridi, ekranın üstünde tepsinin şeridi görünür. Host çöküp hizmet yenisini başlatınca
// pencere yeni şifreyi host yanıt verdikten sonra 2 s içinde gösterir; ardından kaydedilen ayar yeni
// hosta ulaşır.
TEST(PencereYolculugu, TekKonsolMasaustundePencereHizmetinHostunuIzler) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  KESTROVA_AG_VE_BAGLAMA_ALANINDA();
  ASSERT_TRUE(test::logindi_gizle());
  Masaustu m(false);
  ASSERT_TRUE(m.hazir());
  auto kur = m.m.calistir({"hizmet", "kur"}, m.ortam);
  ASSERT_EQ(kur.kod, 0) << kur.hata;
  std::optional<std::uint32_t> host;
  ASSERT_TRUE(test::kosul_bekle([&] { return (host = m.m.hostun_sureci(1)).has_value(); }, 60s)) << m.m.gunluk();
  test::CalisanProgram pencere(m.m.kurulu(), {}, m.ortam);
  auto w = m.pencere_bekle();
  ASSERT_TRUE(w) << pencere.hata();
  const auto numara_resmi = m.numara_resmi(*w);
  ASSERT_TRUE(numara_resmi);

  // Kendi hostu olan bir pencere 7070'i ya da 7071'i tutardı: kayıttan yeni pencere hizmetin
  // yeni hostuna bağlanıp numarasını gösterene dek kapıların sahiplerine bakılır.
  std::vector<pid_t> pencereler{pencere.pid()};
  std::vector<std::string> ihlaller;
  auto kapilara_bak = [&] {
    for (const auto& y : yeniden_acilanlar(m.m.kurulu()))
      if (std::find(pencereler.begin(), pencereler.end(), y) == pencereler.end()) pencereler.push_back(y);
    for (std::uint16_t kapi : {7070, 7071})
      for (pid_t s : test::udp_kapisi_sahipleri(kapi))
        if (std::find(pencereler.begin(), pencereler.end(), s) != pencereler.end())
          ihlaller.push_back(fmt::format("pencere {} kapı {}'i tutuyor", s, kapi));
  };
  const auto tiklama = ayari_degistirip_kaydet(m, *w, "tek-konsol-1-kaydedilmemis.png");
  ASSERT_TRUE(tiklama);
  std::optional<Durum> yeni;
  ASSERT_TRUE(test::kosul_bekle(
      [&] {
        kapilara_bak();
        const auto h = m.m.hostun_sureci(1);
        if (!h || *h == *host) return false;
        yeni = m.m.hostun_durumu(1);
        if (!yeni || !yeni->ayarlar || yeni->ayarlar->sifre_uzunlugu != 8) return false;
        auto a = ana_pencere(m.d);
        if (!a || yeniden_acilanlar(m.m.kurulu()).empty()) return false;
        w = a;
        const CozulmusResim n = ekrandaki_numara(m.resim(*w), m.palet[19]);
        return n.genislik == numara_resmi->genislik && n.rgba == numara_resmi->rgba;
      },
      60s))
      << m.m.gunluk() << pencere.hata();
  host = m.m.hostun_sureci(1);
  EXPECT_EQ(ihlaller, std::vector<std::string>{});
  // Yeni pencere yeni hostun şifresini gösterir; yerel ağın kapısı yeni hostundur.
  CozulmusResim resim;
  EXPECT_TRUE(test::kosul_bekle(
      [&] { return ekrandaki_sifre(resim = m.resim(*w), m.palet[19], yeni->gecici.size()) == yeni->gecici; }, 10s))
      << ekrandaki_sifre(resim, m.palet[19], yeni->gecici.size()) << " ≠ " << yeni->gecici;
  test::ciktiya_yaz(resim, "tek-konsol-2-yeniden-acilan.png");
  EXPECT_TRUE(test::kosul_bekle(
      [&] { return test::udp_kapisi_sahipleri(7071) == std::vector<pid_t>{static_cast<pid_t>(*host)}; }, 20s))
      << m.m.host_gunlugu();

  // Hizmetin hostuna bağlı bir görüntüleyici (bağlanınca durdurulur: oturum sürer, girdi
  // göndermez): pencerede oturum şeridi (tehlike renginde bant), ekranın üstünde tepsinin şeridi
  // (46 nokta).
  test::CalisanProgram sina(test::program_yolu(), {"sina", "127.0.0.1:7070", "--sifre", yeni->gecici, "--cikti",
                                                   (m.m.dizin / "sina.ppm").string(), "--betik", "yok"});
  ASSERT_TRUE(sina.satir_basini_bekle("Bağlandı:", 30s))
      << sina.hata();
  sina.sinyal_gonder(SIGSTOP);
  EXPECT_TRUE(test::kosul_bekle(
      [&] {
        const auto k = bolgede_renk(resim = m.resim(*w), m.palet.tehlike, 0, 60, w->yer.w - 1, w->yer.h / 2);
        return k && k->sag - k->sol + 1 >= w->yer.w / 2;
      },
      30s))
      << sina.hata();
  test::ciktiya_yaz(resim, "tek-konsol-3-oturum-seridi.png");
  EXPECT_TRUE(test::kosul_bekle(
      [&] {
        const auto t = test::sinifli_pencere(m.d, "Kestrova tepsi");
        if (!t) return false;
        const test::PencereYeri y = test::pencere_yeri(m.d, *t);
        return y.gorunur && y.h == 46 && y.y == 0;
      },
      30s));
  sina.sinyal_gonder(SIGCONT);
  sina.sonlandir();

  // Host çöker; hizmet yenisini başlatır. Pencere yeni şifreyi host yanıt verdikten sonra 2 s
  // içinde gösterir: şifrenin yerinin (yeri değişmez) küçük resmi sık alınır, değişince bütün resim
  // okunur.
  const auto sifre = sifre_yeri(m.resim(*w), m.palet[19], yeni->gecici.size());
  ASSERT_TRUE(sifre);
  auto sifre_resmi = [&] {
    return test::ekran_resmi(m.d, w->yer.x + sifre->x, w->yer.y + sifre->y, sifre->genislik, sifre->yukseklik);
  };
  const CozulmusResim eski_sifre = sifre_resmi();
  ::kill(static_cast<pid_t>(*host), SIGKILL);
  std::optional<Durum> ucuncu;
  ASSERT_TRUE(test::kosul_bekle(
      [&] {
        kapilara_bak();
        const auto h = m.m.hostun_sureci(1);
        if (!h || *h == *host) return false;
        ucuncu = m.m.hostun_durumu(1);
        return ucuncu.has_value();
      },
      60s))
      << m.m.gunluk();
  const auto yanit = Saat::now();
  ASSERT_EQ(ucuncu->gecici.size(), yeni->gecici.size());
  ASSERT_TRUE(test::kosul_bekle([&] { return sifre_resmi().rgba != eski_sifre.rgba; }, 10s));
  const auto sure = Saat::now() - yanit;
  EXPECT_EQ(ekrandaki_sifre(resim = m.resim(*w), m.palet[19], ucuncu->gecici.size()), ucuncu->gecici);
  std::printf("host yeniden başladı → pencere yeni şifreyi gösteriyor: %.2f s\n",
              std::chrono::duration<double>(sure).count());
  EXPECT_LT(sure, 2s);
  test::ciktiya_yaz(resim, "tek-konsol-4-host-yeniden-basladi.png");
  EXPECT_EQ(ihlaller, std::vector<std::string>{});

  // Bu pencereden kaydedilen ayar yeni hosta ulaşır: host ayarla kapanır, yenisi onunla gelir.
  host = m.m.hostun_sureci(1);
  ASSERT_TRUE(ayari_degistirip_kaydet(m, *w, "tek-konsol-5-ikinci-kayit.png", 1050));
  EXPECT_TRUE(test::kosul_bekle(
      [&] {
        kapilara_bak();
        const auto h = m.m.hostun_sureci(1);
        if (!h || *h == *host) return false;
        const auto d = m.m.hostun_durumu(1);
        return d && d->ayarlar && d->ayarlar->sifre_uzunlugu == 10;
      },
      60s))
      << m.m.gunluk();
  EXPECT_EQ(ihlaller, std::vector<std::string>{});

  for (pid_t y : yeniden_acilanlar(m.m.kurulu())) ::kill(y, SIGTERM);
  EXPECT_EQ(m.m.calistir({"hizmet", "kaldir"}).kod, 0);
  EXPECT_EQ(m.m.calistir({"kaldir"}).kod, 0);
  EXPECT_TRUE(test::kosul_bekle([&] { return test::program_surecleri(m.m.kurulu()).empty(); }, 15s));
  AdliOlay::kaldir(HOST_KAPAN_OLAYI);
  AdliOlay::kaldir(SAS_OLAYI);
}

}  // namespace
}  // namespace kestrova
