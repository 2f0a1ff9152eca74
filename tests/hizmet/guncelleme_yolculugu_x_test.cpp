// İmzalı güncellemenin pencereden kurulması kullanıcının yaptığı gibi: kökte, kendi ağ ad alanında
// ve kendi Xvfb'sinde. Kurulu sayılan program, yapılmış `kestrova`nın geçici bir klasördeki
// kopyasıdır; pencere sınama hesap sunucusunun imzalı sürüm bilgisini (bu yapıdan yeni bir yapı)
// bulur, güncelleme şeridinin "İndir ve kur"una gerçek bir fare tıklamasıyla (XTest) basılır.
// İndirilen "yeni yapı" bir betiktir: başlatıldığında kendi yolunu ve argümanlarını bir iz dosyasına
// yazar. Yeniden başlayan, programın yerine konan bu yeni dosyadır (`<kopya> --yeniden`); ".eski"ye
// taşınmış eski program yeniden açılmaz (açılsaydı aynı güncellemeyi yeniden önerirdi).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <memory>

#include <fmt/core.h>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/arayuz/tema.hpp"
#include "kestrova/hesap/guncelleme.hpp"
#include "kestrova/hesap/yapi.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "tests/ortak/ag_alani.hpp"
#include "tests/ortak/ekran_okuma.hpp"
#include "tests/ortak/hesap_ortami.hpp"
#include "tests/ortak/hizmet_makinesi.hpp"
#include "tests/ortak/x_sunucusu.hpp"

// Xlib en sonda: makroları gtest'inkilerle çakışmasın.
#include <X11/Xlib.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;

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

// Çalıştırdığı dosyası (/proc/<pid>/exe) `program` olan süreçler; dosya silinmiş olsa da (eski
// program açılışta kendi ".eski" dosyasını artık diye siler).
std::vector<pid_t> dosyasi_olan_surecler(const std::filesystem::path& program) {
  std::vector<pid_t> v;
  std::error_code hk;
  for (const auto& g : std::filesystem::directory_iterator("/proc", hk)) {
    const auto ad = g.path().filename().string();
    if (ad.empty() || ad.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ok;
    const auto exe = std::filesystem::read_symlink(g.path() / "exe", ok);
    if (!ok && (exe == program || exe.string() == program.string() + " (deleted)"))
      v.push_back(static_cast<pid_t>(std::stol(ad)));
  }
  return v;
}

// Sınamanın başlattığı ya da yeniden açılan program süreçleri sınamayla biter.
struct SurecTemizligi {
  std::vector<std::filesystem::path> dosyalar;
  ~SurecTemizligi() {
    for (const auto& f : dosyalar)
      for (pid_t p : dosyasi_olan_surecler(f)) ::kill(p, SIGTERM);
  }
};

TEST(GuncellemeYolculugu, IndirVeKurYeniDosyayiBaslatir) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  KESTROVA_AG_ALANINDA();
  test::HesapOrtami hesap;
  test::XSunucusu x{"1400x900x24"};
  ASSERT_TRUE(x.hazir());
  const std::unique_ptr<Display, decltype(&XCloseDisplay)> baglanti(XOpenDisplay(x.gosterge().c_str()), XCloseDisplay);
  Display* d = baglanti.get();
  ASSERT_TRUE(d);
  const Palet palet = palet_yap(false);

  // Kurulu sayılan program: yapılmış programın kopyası, kendi klasöründe.
  const auto klasor = hesap.dizin / "program";
  std::filesystem::create_directories(klasor);
  const auto program = klasor / "kestrova";
  std::error_code hk;
  std::filesystem::copy_file(test::program_yolu(), program, hk);
  ASSERT_FALSE(hk) << hk.message();
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  const auto eski = klasor / "kestrova.eski";
  SurecTemizligi temizlik{{program, eski}};

  // Yayımlanan yeni yapı: başlatılınca kendi yolunu ve argümanlarını iz dosyasına yazan betik.
  const auto iz = hesap.dizin / "baslayan.txt";
  const std::string yeni = fmt::format("#!/bin/sh\necho \"$0 $*\" > '{}'\n", iz.string());
  hesap.sunucu.surum_yayinla(fmt::format(R"({{"surum":"0.2.0","yapi":{},"boyut":{},"sha256":"{}"}})", YAPI_NUMARASI + 1,
                                         yeni.size(), onaltilik_yaz(sha256_ozeti(yeni))));
  hesap.sunucu.indirme_koy(yeni);

  auto ortam = hesap.ortam();
  ortam.insert(ortam.end(), {"DISPLAY=" + x.gosterge(), "KESTROVA_SENTETIK=1", "KESTROVA_YEREL_YOK=1"});
  test::CalisanProgram pencere(program, {"--sunucu-yok"}, ortam);

  // Güncelleme şeridi: "Yeni sürüm hazır"; "İndir ve kur" şeridin vurgu renginde dolu düğmesidir
  // (şeridin solundaki işaret de vurgu renginde, ama 32 piksellik bir kare).
  std::optional<std::uint64_t> w;
  test::PencereYeri yer;
  std::optional<test::RenkKutusu> dugme;
  CozulmusResim resim;
  ASSERT_TRUE(test::kosul_bekle(
      [&] {
        if (!(w = test::sinifli_pencere(d, "Kestrova"))) return false;
        yer = test::pencere_yeri(d, *w);
        if (!yer.gorunur || yer.w < 600) return false;
        resim = test::pencere_resmi(d, *w);
        dugme = bolgede_renk(resim, palet.vurgu, yer.w / 2, 60, yer.w - 1, yer.h / 2);
        return dugme && dugme->sag - dugme->sol + 1 >= 80;
      },
      60s))
      << pencere.hata();
  test::ciktiya_yaz(resim, "guncelleme-1-surum-hazir.png");
  test::tikla(d, yer.x + dugme->orta_x(), yer.y + dugme->orta_y());

  // Pencere indirir, doğrular, programı yenisiyle değiştirir ve yeniden başlatıp biter.
  if (!test::kosul_bekle([&] { return !metin_dosyasi_oku(iz).deger_yoksa("").empty(); }, 90s)) {
    test::ciktiya_yaz(test::ekran_resmi(d, 0, 0, 1400, 900), "guncelleme-hata.png");
    FAIL() << "yeni dosya başlamadı" << (dosyasi_olan_surecler(eski).empty() ? "" : "; .eski yeniden başlatıldı")
           << "\n" << pencere.hata();
  }
  EXPECT_EQ(pencere.bitmesini_bekle(30s), std::optional<int>(0)) << pencere.hata();
  EXPECT_EQ(metin_dosyasi_oku(iz).deger_yoksa(""), program.string() + " --yeniden\n");
  // Programın yerinde yeni dosya, eskisi ".eski"de; eski program yeniden açılmadı.
  EXPECT_EQ(metin_dosyasi_oku(program).deger_yoksa(""), yeni);
  EXPECT_TRUE(std::filesystem::exists(eski));
  EXPECT_TRUE(dosyasi_olan_surecler(eski).empty());
  EXPECT_TRUE(test::kosul_bekle([&] { return !test::sinifli_pencere(d, "Kestrova").has_value(); }, 15s));
  test::ciktiya_yaz(test::ekran_resmi(d, 0, 0, 1400, 900), "guncelleme-2-yeniden-baslatildi.png");
}

}  // namespace
}  // namespace kestrova
