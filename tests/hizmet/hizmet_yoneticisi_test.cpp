// Hizmet yöneticisi: hata eylemlerinin seçimi ve kaydın dosya biçimi; kökte geçici bir makine
// kökünde gerçek yönetici süreçleriyle küçük bir sınama hizmeti (`sahte_hizmet`).
#include "kestrova/hizmet/hizmet_yoneticisi.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "tests/ortak/ham_boru.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using SabitSaat = std::chrono::steady_clock;
using test::OrtamDegiskeni;

using test::bekle;

// A failed status query counts as "not running", so the tests can poll this through `bekle`
// without handling errors.
bool calisiyor(const Hizmet& h) {
  auto d = h.durum_sor();
  return d && d->hal == HizmetHali::Calisiyor;
}

// Fills in just the two fields passed; name, program and arguments keep their defaults, so the
// result suits `hata_eylemi_sec` but describes no service that could be started.
HizmetYapilandirmasi eylemli(std::vector<HataEylemi> e, std::uint32_t sifirlama) {
  HizmetYapilandirmasi y;
  y.hata_eylemleri = std::move(e);
  y.sifirlama_sn = sifirlama;
  return y;
}

TEST(HizmetYoneticisi, HataEylemiSecimi) {
  const auto y = eylemli({{EYLEM_YENIDEN_BASLAT, 5000}, {EYLEM_YENIDEN_BASLAT, 5000}, {EYLEM_YENIDEN_BASLAT, 30000}}, 86400);
  // Lies far enough from the clock's zero that the largest subtraction below, 86400 s (24 h),
  // still gives a positive time point, 976 h.
  const auto t0 = SabitSaat::time_point{} + 1000h;
  // One case: failures counted so far and time since the last one go in; the new count and the
  // wait before the restart are expected back. An empty `son_hatadan` means no earlier failure.
  struct Durum {
    std::uint32_t onceki;
    std::optional<SabitSaat::duration> son_hatadan;
    std::uint32_t sayi;
    std::chrono::milliseconds bekleme;
  };
  // The new count picks the action, and counts past the list's end repeat the last one: with 3
  // earlier failures the count becomes 4, but there are three actions, so the wait stays 30000 ms.
  // The last two rows pin the reset boundary: after 86399 s the count goes on from 7 to 8, while
  // at exactly 86400 s it starts again at 1 with the first action's 5000 ms.
  const Durum durumlar[] = {
      {0, std::nullopt, 1, 5000ms}, {1, 10s, 2, 5000ms},   {2, 10s, 3, 30000ms},
      {3, 10s, 4, 30000ms},         {7, 86399s, 8, 30000ms}, {7, 86400s, 1, 5000ms},
  };
  for (const auto& d : durumlar) {
    std::optional<SabitSaat::time_point> son;
    if (d.son_hatadan) son = t0 - *d.son_hatadan;
    const auto k = hata_eylemi_sec(y, d.onceki, son, t0);
    EXPECT_EQ(k.sayi, d.sayi) << d.onceki;
    EXPECT_EQ(k.yeniden_baslat, std::optional<std::chrono::milliseconds>(d.bekleme)) << d.onceki;
  }
  // With no actions, or with an action of type 0, there is no restart; the 100 ms delay of the
  // second case does not change that.
  EXPECT_FALSE(hata_eylemi_sec(eylemli({}, 0), 0, std::nullopt, t0).yeniden_baslat);
  EXPECT_FALSE(hata_eylemi_sec(eylemli({{0, 100}}, 0), 0, std::nullopt, t0).yeniden_baslat);
}

TEST(HizmetYoneticisi, KaydinDosyaBicimi) {
  HizmetYapilandirmasi y;
  y.ad = "Kestrova";
  y.gorunen_ad = "Kestrova";
  y.program = "/opt/Kestrova/kestrova";
  y.argumanlar = {"hizmet"};
  y.aciklama = "Kestrova uzaktan destek: gözetimsiz erişim, kilit ekranı ve UAC";
  y.hata_eylemleri = {{1, 5000}, {1, 5000}, {1, 30000}};
  y.sifirlama_sn = 86400;
  // Written and read back, the record must compare equal as a whole, non-ASCII description and
  // nested action list included.
  auto geri = hizmet_yapilandirmasi_oku(hizmet_yapilandirmasi_yaz(y));
  ASSERT_TRUE(geri) << geri.hata().mesaj;
  EXPECT_EQ(*geri, y);
  EXPECT_FALSE(hizmet_yapilandirmasi_oku("{}"));
}

TEST(HizmetYoneticisi, YoneticiDisindaKanalYok) {
  OrtamDegiskeni k{"KESTROVA_HIZMET_KANALI", std::nullopt};
  auto kanal = HizmetKanali::ac();
  ASSERT_FALSE(kanal);
  EXPECT_EQ(kanal.hata().mesaj, "Hizmet işlemi hizmet denetleyicisine bağlanamadı");
  OrtamDegiskeni sahte{"KESTROVA_HIZMET_KANALI", "1"};  // soket olmayan bir tanımlayıcı
  EXPECT_FALSE(HizmetKanali::ac());
  auto r = test::program_calistir(test::program_yolu(), {"hizmet"}, {"KESTROVA_HIZMET_KANALI"});
  EXPECT_EQ(r.kod, 1);
  EXPECT_EQ(r.hata,
            "Hata: Hizmet olarak başlatılamadı (hizmet yöneticisinden çalışmalı): Hizmet işlemi hizmet denetleyicisine "
            "bağlanamadı\n");
}

// Kökte: geçici makine kökünde gerçek yönetici süreçleri.
class Yonetici : public ::testing::Test {
 protected:
  // `GTEST_SKIP` returns from here, so the test body does not run, yet `TearDown` still does. Mode
  // 0755 lets the unprivileged uid 65534 used by some tests pass through the temporary directory.
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
    ::chmod(dizin.yol().c_str(), 0755);
  }
  // Runs before the fixture's fields are destroyed, so the directory and the environment variables
  // still stand while the services stop. Names a test did not create fail to open and are passed
  // over; the wait ends after 5 s at the latest and its result is not checked.
  void TearDown() override {
    // Sınamanın bıraktığı hizmetler durdurulur.
    if (auto y = HizmetYoneticisi::baglan(false)) {
      for (const char* ad : {"Sahte", "Sahte2"}) {
        if (auto h = y->ac(ad)) (void)h->denetim_gonder(DENETIM_DURDUR);
      }
    }
    bekle([&] { return baslayanlar().empty() || !calisan_var(); }, 5s);
  }

  // The service program is looked up beside the test binary through `/proc/self/exe`, so the
  // working directory does not matter. No error actions are set: a test that wants restarts adds
  // them itself. Inside, `ad` is the parameter, not the fixture field of that name.
  HizmetYapilandirmasi yapilandirma(std::vector<std::string> argumanlar, std::string ad = "Sahte") {
    HizmetYapilandirmasi y;
    y.ad = std::move(ad);
    y.gorunen_ad = y.ad;
    y.program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "sahte_hizmet";
    y.argumanlar = std::move(argumanlar);
    return y;
  }

  // Lines of the trace file in the order they were appended: a process id for a start, or a text
  // beginning with "hata: ". The file is read afresh on every call, and a file that does not exist
  // yet gives an empty list.
  std::vector<std::string> baslayanlar() const {
    std::vector<std::string> v;
    std::ifstream f(iz_yolu);
    for (std::string s; std::getline(f, s);) v.push_back(s);
    return v;
  }
  // Signal 0 delivers nothing and just tests whether the process exists. Lines that are not
  // numbers, such as error texts, are skipped.
  bool calisan_var() const {
    for (const auto& s : baslayanlar())
      if (auto p = u32_sayi(s); p && ::kill(static_cast<pid_t>(*p), 0) == 0) return true;
    return false;
  }
  // The digit check comes first because `std::stoul` throws on text and would accept a leading
  // sign or trailing characters.
  static std::optional<std::uint32_t> u32_sayi(const std::string& s) {
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(s));
  }

  // Must stay the first field: the paths below are built from it, and as the first one constructed
  // it is destroyed last.
  test::GeciciDizin dizin;
  // Moves the machine root into the temporary directory; the tests then find service folders under
  // `makine/kestrova-hizmetler`.
  OrtamDegiskeni makine{"ProgramData", (dizin / "makine").string()};
  std::filesystem::path iz_yolu = dizin / "baslayanlar.txt";
  OrtamDegiskeni iz{"SAHTE_HIZMET_IZ", iz_yolu.string()};
  OrtamDegiskeni ad{"SAHTE_HIZMET_AD", std::nullopt};
  OrtamDegiskeni yonetici{"KESTROVA_HIZMET_YONETICISI", test::program_yolu()};
};

TEST_F(Yonetici, YaratBaslatSorgulaDurdur) {
  auto y = HizmetYoneticisi::baglan(true);
  ASSERT_TRUE(y);
  EXPECT_EQ(y->ac("Sahte").hata().mesaj, "Belirtilen hizmet yüklü bir hizmet olarak yok");
  auto h = y->yarat(yapilandirma({"olagan"}));
  ASSERT_TRUE(h) << h.hata().mesaj;
  EXPECT_EQ(y->yarat(yapilandirma({"olagan"})).hata().mesaj, "Belirtilen hizmet zaten var");
  EXPECT_EQ(h->durum_sor()->hal, HizmetHali::Durdu);
  ASSERT_TRUE(h->baslat());
  // Başlatma, hizmet kaydolunca döner; "çalışıyor" bildirimi ardından gelir.
  EXPECT_TRUE(bekle([&] { return calisiyor(*h); }));
  auto d = h->durum_sor();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->hal, HizmetHali::Calisiyor);
  EXPECT_EQ(d->kabul, KABUL_DURDUR | KABUL_KAPAT);
  ASSERT_TRUE(d->surec);
  // Exactly one start was recorded, and its process is the one the manager reports.
  EXPECT_EQ(baslayanlar(), std::vector<std::string>{std::to_string(*d->surec)});
  EXPECT_EQ(h->baslat().hata().mesaj, "Hizmetin bir örneği zaten çalışıyor");
  EXPECT_TRUE(h->denetim_gonder(DENETIM_SORGULA));
  EXPECT_EQ(h->denetim_gonder(2).hata().mesaj, "İstenen denetim bu hizmet için geçerli değil");
  EXPECT_EQ(h->denetim_gonder(200).hata().mesaj, "Bu işlev bu sistemde desteklenmiyor");
  // Yönetici olmayan sorabilir ama denetleyemez.
  std::optional<HizmetDurumu> kullanici_gordu;
  // The results are carried out in these variables and checked after the call, once the test has
  // its own identity again.
  std::optional<std::string> kullanici_denetimi;
  test::kimlikle_calistir(65534, [&] {
    auto yk = HizmetYoneticisi::baglan(false);
    auto hk = yk->ac("Sahte");
    if (auto s = hk->durum_sor()) kullanici_gordu = *s;
    if (auto r = hk->denetim_gonder(DENETIM_DURDUR); !r) kullanici_denetimi = r.hata().mesaj;
  });
  ASSERT_TRUE(kullanici_gordu);
  EXPECT_EQ(kullanici_gordu->hal, HizmetHali::Calisiyor);
  EXPECT_EQ(kullanici_denetimi, std::optional<std::string>("Erişim engellendi"));
  auto sonra = h->denetim_gonder(DENETIM_DURDUR);
  ASSERT_TRUE(sonra);
  // An accepted stop request does not mean the service has stopped, so both the reported state and
  // the end of the process are polled.
  EXPECT_TRUE(bekle([&] { return h->durum_sor()->hal == HizmetHali::Durdu; }));
  EXPECT_TRUE(bekle([&] { return !calisan_var(); }));
  EXPECT_EQ(h->denetim_gonder(DENETIM_DURDUR).hata().mesaj, "Hizmet başlatılmadı");
  // Yeniden başlatılabilir (önceki yönetici denetim soketini kaldırıp çıktıktan sonra).
  EXPECT_TRUE(bekle([&] { return !std::filesystem::exists(dizin / "makine/kestrova-hizmetler/Sahte/denetim.sock"); }));
  ASSERT_TRUE(h->baslat());
  EXPECT_EQ(baslayanlar().size(), 2u);
}

// Durdurulan hizmetin yöneticisi denetim soketini kaldırdıktan sonra kilidini bırakıp çıkana dek
// kısa bir an geçer; o anda istenen başlatma eski yöneticinin çıkmasını bekleyip yenisini açar.
TEST_F(Yonetici, CikmaktaOlanYoneticiBeklenipYenisiBaslatilir) {
  auto y = HizmetYoneticisi::baglan(true);
  auto h = y->yarat(yapilandirma({"olagan"}));
  ASSERT_TRUE(h);
  // The test holds the running lock itself and so plays the old manager that has not exited yet.
  auto kilit = DosyaKilidi::dene(dizin / "makine/kestrova-hizmetler/Sahte/calisiyor.kilit");
  ASSERT_TRUE(kilit);
  // Kept in an `optional` so that the thread can release the lock with `reset()`. The thread is
  // declared later, so it is joined before this variable is destroyed.
  std::optional<DosyaKilidi> eski{std::move(*kilit)};
  std::jthread cikis([&] {
    std::this_thread::sleep_for(300ms);
    eski.reset();
  });
  const auto bas = SabitSaat::now();
  auto r = h->baslat();
  ASSERT_TRUE(r) << r.hata().mesaj;
  // The lock is released after 300 ms, but the thread starts its sleep slightly before `bas` is
  // taken; the bound of 250 ms allows for that difference.
  EXPECT_GE(SabitSaat::now() - bas, 250ms);
  EXPECT_TRUE(bekle([&] { return calisiyor(*h); }));
  EXPECT_EQ(baslayanlar().size(), 1u);
}

TEST_F(Yonetici, CokenHizmetHataEylemleriyleYenidenBaslar) {
  auto y = HizmetYoneticisi::baglan(true);
  auto cfg = yapilandirma({"coker", "100"});
  // Starts 2 and 3 follow a wait of 100 ms, start 4 one of 700 ms; start 5 is past the end of the
  // list and repeats the 700 ms.
  cfg.hata_eylemleri = {{EYLEM_YENIDEN_BASLAT, 100}, {EYLEM_YENIDEN_BASLAT, 100}, {EYLEM_YENIDEN_BASLAT, 700}};
  cfg.sifirlama_sn = 86400;
  auto h = y->yarat(cfg);
  ASSERT_TRUE(h);
  const auto bas = SabitSaat::now();
  ASSERT_TRUE(h->baslat());
  // İlk üç yeniden başlatma hızlı, dördüncüsü son eylemin beklemesiyle.
  EXPECT_TRUE(bekle([&] { return baslayanlar().size() >= 3; }));
  const auto uc = SabitSaat::now() - bas;
  EXPECT_TRUE(bekle([&] { return baslayanlar().size() >= 5; }));
  // Two waits of 700 ms lie between the third and fifth starts, 1400 ms in all; the bound of 1000
  // ms leaves room for the third start being noticed late.
  EXPECT_GE(SabitSaat::now() - bas, uc + 1000ms);
  auto d = h->durum_sor();
  ASSERT_TRUE(d);
  // Durdurma, bekleme arasında da hizmeti (yeniden başlamadan) durdurur: sonra başlayan olmaz.
  // Durdurma ya çalışan sürece gider (süreç sonra çökse de yeniden başlatılmaz) ya da bekleme
  // arasında yöneticide kalır; ikisinde de hizmet durur ve yönetici çıkar.
  EXPECT_TRUE(bekle([&] { return static_cast<bool>(h->denetim_gonder(DENETIM_DURDUR)); }));
  // The state alone is not enough: no process may be left either. A query that fails is also
  // accepted as an end.
  EXPECT_TRUE(bekle([&] {
    auto d = h->durum_sor();
    return !d || (d->hal == HizmetHali::Durdu && !d->surec);
  }));
  const auto sayi = baslayanlar().size();
  // 1500 ms is longer than two of the 700 ms waits, so a restart still pending would show up as a
  // new line.
  EXPECT_TRUE(test::hep_tutar([&] { return baslayanlar().size() == sayi; }, 1500ms));
}

TEST_F(Yonetici, KaydolmadanBitenHizmetBaslatilamaz) {
  auto y = HizmetYoneticisi::baglan(true);
  auto h = y->yarat(yapilandirma({"kayitsiz"}));
  ASSERT_TRUE(h);
  auto r = h->baslat();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.hata().mesaj, "Hizmet süreci beklenmedik biçimde bitti");
  auto yanlis = y->yarat(yapilandirma({"yanlis-ad"}, "Sahte2"));
  ASSERT_TRUE(yanlis);
  EXPECT_FALSE(yanlis->baslat());
  // Both services append to the same trace file; waiting for the third line keeps `back()` from
  // reading before the error text has arrived.
  EXPECT_TRUE(bekle([&] { return baslayanlar().size() >= 3; }));
  EXPECT_EQ(baslayanlar().back(), "hata: Belirtilen hizmet yüklü bir hizmet olarak yok");
}

TEST_F(Yonetici, CalisirkenSilinenHizmetDurunca) {
  auto y = HizmetYoneticisi::baglan(true);
  auto h = y->yarat(yapilandirma({"olagan"}));
  ASSERT_TRUE(h && h->baslat());
  // Deleting a running service only marks it: it can still be opened, but a second delete and a
  // new service of the same name are refused until it stops.
  ASSERT_TRUE(h->sil());
  EXPECT_EQ(h->sil().hata().mesaj, "Belirtilen hizmet silinmek üzere işaretlendi");
  EXPECT_EQ(y->yarat(yapilandirma({"olagan"})).hata().mesaj, "Belirtilen hizmet silinmek üzere işaretlendi");
  EXPECT_TRUE(y->ac("Sahte"));
  (void)h->denetim_gonder(DENETIM_DURDUR);
  EXPECT_TRUE(bekle([&] { return !y->ac("Sahte"); }));
  // Yapılandırma silindikten sonra yönetici klasörü de kaldırır.
  EXPECT_TRUE(bekle([&] { return !std::filesystem::exists(dizin / "makine" / "kestrova-hizmetler" / "Sahte"); }));
}

TEST_F(Yonetici, YoneticiyeKapanSinyaliHizmetiKapatir) {
  auto y = HizmetYoneticisi::baglan(true);
  auto h = y->yarat(yapilandirma({"olagan"}));
  ASSERT_TRUE(h && h->baslat());
  // Yöneticinin süreci: hizmetin üst süreci.
  const auto pid = h->durum_sor()->surec;
  ASSERT_TRUE(pid);
  std::ifstream durum("/proc/" + std::to_string(*pid) + "/stat");
  std::string s;
  std::getline(durum, s);
  // The name in parentheses may itself hold spaces or `)`, so the fields are counted from the last
  // `)`. In "4711 (a b) S 4700 ..." skipping two characters from there leaves "S 4700 ...": state,
  // then parent id.
  const auto kapanis = s.rfind(')');
  std::istringstream alanlar(s.substr(kapanis + 2));
  std::string hal;
  pid_t ust = 0;
  alanlar >> hal >> ust;
  // Guards the `kill` below: id 0 would signal the test's own process group, and 1 is the init
  // process.
  ASSERT_GT(ust, 1);
  ::kill(ust, SIGTERM);
  EXPECT_TRUE(bekle([&] { return !calisan_var(); }));
  EXPECT_TRUE(bekle([&] { return h->durum_sor()->hal == HizmetHali::Durdu; }));
}

TEST_F(Yonetici, YonetimHakkiYalnizKokte) {
  // Stays empty if the connection succeeds, which then fails the comparison below.
  std::optional<std::string> hata;
  test::kimlikle_calistir(65534, [&] {
    if (auto y = HizmetYoneticisi::baglan(true); !y) hata = y.hata().mesaj;
  });
  EXPECT_EQ(hata, std::optional<std::string>("Erişim engellendi"));
}

}  // namespace
}  // namespace kestrova
