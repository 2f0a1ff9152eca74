// "Kur" yolculuğu kullanıcının yaptığı gibi, kökte, kendi ağ ad alanında ve kendi Xvfb'sinde:
// gerçek `kestrova` penceresi kendi hostuyla 0.0.0.0:7070'de açılır; kurulum şeridinin "Kur"una,
// açılan gözetimsiz erişim penceresinin "Kur"una gerçek fare tıklamalarıyla (XTest) basılır,
// yerleri ekran resminden bulunur. Birkaç saniye içinde 7070'i yalnız hizmetin hostu tutar,
// numarası pencereninkidir ve bir görüntüleyici (kestrova sina) 127.0.0.1:7070'e bağlanır; yeniden
// açılan pencere (kurulu kopya, --yeniden) hizmetin hostunun durumunu kanaldan gösterir (ekranda
// aynı numara); host.log'da hata yoktur.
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

// Komut satırı `program` ile başlayan süreçler; `sozcuk` verilirse onu da içerenler.
std::vector<pid_t> program_surecleri(const std::filesystem::path& program, const std::string& sozcuk = "") {
  std::vector<pid_t> v;
  std::error_code hk;
  for (const auto& g : std::filesystem::directory_iterator("/proc", hk)) {
    const auto ad = g.path().filename().string();
    if (ad.empty() || ad.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto satir = metin_dosyasi_oku(g.path() / "cmdline").deger_yoksa("");
    std::vector<std::string> s;
    for (std::size_t b = 0; b < satir.size();) {
      const auto e = satir.find('\0', b);
      s.push_back(satir.substr(b, e == std::string::npos ? std::string::npos : e - b));
      if (e == std::string::npos) break;
      b = e + 1;
    }
    if (s.empty() || s[0] != program.string()) continue;
    if (!sozcuk.empty() && std::find(s.begin(), s.end(), sozcuk) == s.end()) continue;
    v.push_back(static_cast<pid_t>(std::stol(ad)));
  }
  return v;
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

TEST(PenceredenKur, KurTiklamasiylaHizmetinHostuAyniNumarayla) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  KESTROVA_AG_ALANINDA();
  test::XSunucusu x{"1400x900x24"};
  ASSERT_TRUE(x.hazir());
  Display* d = XOpenDisplay(x.gosterge().c_str());
  ASSERT_NE(d, nullptr);
  test::HizmetMakinesi m;
  m.oturumlar("konsol 1\noturum 1 etkin root " + x.gosterge() + "\n");
  std::filesystem::create_directories(m.dizin / "calisma");
  ::chmod((m.dizin / "calisma").c_str(), 0700);
  const std::vector<std::string> ortam = {"DISPLAY=" + x.gosterge(), "KESTROVA_SENTETIK=1",
                                          "XDG_RUNTIME_DIR=" + (m.dizin / "calisma").string(), "KESTROVA_YEREL_YOK=1"};

  // Pencere kendi hostuyla 7070'de.
  test::CalisanProgram pencere(test::program_yolu(), {"--sunucu-yok"}, ortam);
  std::optional<AcikPencere> w;
  ASSERT_TRUE(test::kosul_bekle([&] { return (w = ana_pencere(d)).has_value(); }, 60s)) << pencere.hata();
  ASSERT_TRUE(test::kosul_bekle(
      [&] { return test::udp_kapisi_sahipleri(7070) == std::vector<pid_t>{pencere.pid()}; }, 30s))
      << pencere.hata();
  const Palet p = palet_yap(false);
  // Pencerenin numarası (hostunun yazdığı makinenin numara dosyası) ekranda, kartta.
  std::optional<std::uint32_t> numara;
  ASSERT_TRUE(test::kosul_bekle(
      [&] {
        auto metin = metin_dosyasi_oku(ortak_klasor() / "numara.txt");
        if (metin) numara = u32_ayristir(bosluk_kirp(*metin));
        return numara.has_value();
      },
      30s));
  CozulmusResim resim, numara_resmi;
  ASSERT_TRUE(test::kosul_bekle(
      [&] {
        resim = test::pencere_resmi(d, w->kimlik);
        numara_resmi = ekrandaki_numara(resim, p[19]);
        // "— — —" değil: dokuz rakam ve iki boşluk, 30 piksellik eş aralıklı yazıyla 150 pikselden geniş.
        return numara_resmi.genislik > 150;
      },
      30s));
  test::ciktiya_yaz(resim, "pencereden-kur-1-pencere.png");

  // Kurulum şeridinin "Kur"u (şeridin yeşil düğmesi, pencerenin sağ yarısında).
  auto serit_kur = bolgede_renk(resim, p[11], w->yer.w / 2, 80, w->yer.w - 1, w->yer.h / 2);
  ASSERT_TRUE(serit_kur);
  test::tikla(d, w->yer.x + serit_kur->orta_x(), w->yer.y + serit_kur->orta_y());
  // Gözetimsiz erişim penceresinin "Kur"u: vurgu renginde birincil düğme.
  std::optional<test::RenkKutusu> kur;
  ASSERT_TRUE(test::kosul_bekle(
      [&] {
        resim = test::pencere_resmi(d, w->kimlik);
        kur = bolgede_renk(resim, p.vurgu, 0, 80, w->yer.w - 1, w->yer.h - 1);
        return kur && kur->sag - kur->sol + 1 >= 80;
      },
      20s));
  test::ciktiya_yaz(resim, "pencereden-kur-2-gozetimsiz-erisim.png");
  const auto tiklama = Saat::now();
  test::tikla(d, w->yer.x + kur->orta_x(), w->yer.y + kur->orta_y());

  // Pencere kurulu kopyayı --yeniden ile açıp biter; hizmetin hostu 7070'i alır.
  EXPECT_EQ(pencere.bitmesini_bekle(60s), std::optional<int>(0)) << pencere.hata();
  std::optional<std::uint32_t> host;
  ASSERT_TRUE(test::kosul_bekle([&] { return (host = m.hostun_sureci(1)).has_value(); }, 30s)) << m.gunluk();
  ASSERT_TRUE(test::kosul_bekle(
      [&] { return test::udp_kapisi_sahipleri(7070) == std::vector<pid_t>{static_cast<pid_t>(*host)}; }, 30s))
      << m.host_gunlugu();
  const auto durum = m.hostun_durumu(1);
  ASSERT_TRUE(durum);
  EXPECT_EQ(durum->numara, *numara);
  EXPECT_EQ(durum->port, 7070);
  // Bir görüntüleyici hizmetin hostuna bağlanır.
  test::CalisanProgram sina(test::program_yolu(), {"sina", "127.0.0.1:7070", "--sifre", durum->gecici, "--cikti",
                                                   (m.dizin / "sina.ppm").string()});
  EXPECT_TRUE(sina.bekle([&] {
    for (const auto& s : sina.satirlar())
      if (s.starts_with("Bağlandı:")) return true;
    return false;
  }, 30s)) << sina.hata();
  const auto yanit_suresi = Saat::now() - tiklama;
  sina.sonlandir();
  EXPECT_LT(yanit_suresi, 20s);
  std::printf("Kur tıklaması → hizmetin hostu görüntüleyiciye yanıt verdi: %.2f s\n",
              std::chrono::duration<double>(yanit_suresi).count());

  // Yeniden açılan pencere kurulu kopyadır ve hizmetin hostunun numarasını gösterir.
  std::vector<pid_t> yeni;
  ASSERT_TRUE(test::kosul_bekle([&] { return !(yeni = program_surecleri(m.kurulu(), "--yeniden")).empty(); }, 30s));
  EXPECT_EQ(yeni.size(), 1u);
  // Aynı numara aynı yerde aynı yazıyla: kesit piksel piksel öncekidir.
  ASSERT_TRUE(test::kosul_bekle(
      [&] {
        w = ana_pencere(d);
        if (!w) return false;
        resim = test::pencere_resmi(d, w->kimlik);
        const CozulmusResim yeni = ekrandaki_numara(resim, p[19]);
        return yeni.genislik == numara_resmi.genislik && yeni.rgba == numara_resmi.rgba;
      },
      30s));
  test::ciktiya_yaz(resim, "pencereden-kur-3-yeniden-acilan.png");
  EXPECT_EQ(test::udp_kapisi_sahipleri(7070), std::vector<pid_t>{static_cast<pid_t>(*host)});
  EXPECT_EQ(m.host_gunlugu().find("Hata"), std::string::npos) << m.host_gunlugu();
  EXPECT_EQ(m.host_gunlugu().find("Address already in use"), std::string::npos) << m.host_gunlugu();

  for (pid_t y : yeni) ::kill(y, SIGTERM);
  EXPECT_EQ(m.calistir({"hizmet", "kaldir"}).kod, 0);
  EXPECT_EQ(m.calistir({"kaldir"}).kod, 0);
  EXPECT_TRUE(test::kosul_bekle([&] { return program_surecleri(m.kurulu()).empty(); }, 15s));
  AdliOlay::kaldir(HOST_KAPAN_OLAYI);
  AdliOlay::kaldir(SAS_OLAYI);
  XCloseDisplay(d);
}

}  // namespace
}  // namespace kestrova
