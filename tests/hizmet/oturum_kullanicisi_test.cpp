#include "kestrova/hizmet/oturum_kullanicisi.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "kestrova/hizmet/oturum_tablosu.hpp"
#include "kestrova/hizmet/surec.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::OrtamDegiskeni;

TEST(OturumKullanicisi, KullaniciYoksa) {
  OrtamDegiskeni k{"KESTROVA_OTURUM_KULLANICISI", std::nullopt};
  OrtamDegiskeni d{"DISPLAY", std::nullopt};
  bool calisti = false;
  auto r = kullanici_olarak_calistir([&] { calisti = true; });
  ASSERT_FALSE(r.tamam());
  EXPECT_EQ(r.hata().mesaj, "Bu bilgisayarda oturum açmış kullanıcı yok");
  EXPECT_FALSE(calisti);
  EXPECT_FALSE(kullanici_oturumunda_baslat("/bin/true", {}).has_value());
  EXPECT_FALSE(kullanici_olarak_cikti_al("/bin/echo", {"x"}, 5s).has_value());
  EXPECT_FALSE(kullanici_olarak_standart_cikti_al("/bin/echo", {"x"}, 5s).has_value());
  EXPECT_EQ(oturum_kullanici_sid(), std::nullopt);
  // Oturum kullanıcısı bilinmiyorsa hiçbir kişisel kimlik ona ait sayılmaz.
  EXPECT_FALSE(oturum_kullanicisina_ait_mi(std::string("S-1-5-21-1")));
  EXPECT_FALSE(oturum_kullanicisina_ait_mi(std::string("S-1-22-1-0")));
  EXPECT_FALSE(oturum_kullanicisina_ait_mi(std::nullopt));
}

TEST(OturumKullanicisi, SurecSidMetni) {
  EXPECT_EQ(surec_kullanici_sid(static_cast<std::uint32_t>(getpid())), "S-1-22-1-" + std::to_string(geteuid()));
  EXPECT_EQ(surec_kullanici_sid(0xFFFFFFF0u), std::nullopt);
  EXPECT_EQ(belirtec_sid_metni(Belirtec{1000}), std::optional<std::string>("S-1-22-1-1000"));
}

class OturumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kullanici.hazir()) GTEST_SKIP() << "hesap yaratılamadı (kök değil ya da useradd yok)";
    oturum.emplace("KESTROVA_OTURUM_KULLANICISI", kullanici.ad());
  }
  test::GeciciDizin dizin;
  test::GeciciKullanici kullanici{dizin.yol()};
  std::optional<OrtamDegiskeni> oturum;
};

TEST_F(OturumTest, YalnizCagiranIsParcacigiKimligeBurunur) {
  // Önceden açılmış bir iş parçacığı, bürünme sürerken kimliğini söyler.
  std::mutex m;
  std::condition_variable cv;
  int asama = 0;
  uid_t oteki_uid = 12345;
  std::thread oteki([&] {
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return asama == 1; });
    oteki_uid = geteuid();
    asama = 2;
    cv.notify_all();
  });
  uid_t icerdeki = 0;
  const auto dosya = kullanici.ev() / "yazildi.txt";
  auto r = kullanici_olarak_calistir([&] {
    icerdeki = geteuid();
    std::ofstream(dosya) << "x";
    // Yalnız kökün yazabildiği bir klasöre yazamaz.
    std::ofstream kok(dizin.yol() / "kok.txt");
    EXPECT_FALSE(kok.is_open());
    std::unique_lock<std::mutex> l(m);
    asama = 1;
    cv.notify_all();
    cv.wait(l, [&] { return asama == 2; });
  });
  oteki.join();
  ASSERT_TRUE(r.tamam()) << (r.tamam() ? "" : r.hata().mesaj);
  EXPECT_EQ(icerdeki, kullanici.uid());
  EXPECT_EQ(oteki_uid, 0u);
  EXPECT_EQ(geteuid(), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(dosya.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kullanici.uid());
  // Dönüşten sonra kök yine her yere yazar.
  std::ofstream kok(dizin.yol() / "kok.txt");
  EXPECT_TRUE(kok.is_open());
  // İş bir istisna atarsa da kimlik geri gelir.
  EXPECT_THROW((void)kullanici_olarak_calistir([] { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_EQ(geteuid(), 0u);
}

TEST_F(OturumTest, CiktiAlinir) {
  auto r = kullanici_olarak_cikti_al("/bin/sh", {"-c", "id -u; printf 'a\\377b' >&2"}, 10s);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, std::to_string(kullanici.uid()) + "\na\xEF\xBF\xBD" "b");
  // Boruya sığmayandan çok çıktı, çocuk çalışırken okunur.
  auto buyuk = kullanici_olarak_cikti_al("/bin/sh", {"-c", "head -c 300000 /dev/zero | tr '\\000' a"}, 20s);
  ASSERT_TRUE(buyuk.has_value());
  EXPECT_EQ(buyuk->size(), 300000u);
  // Süre dolunca sonlandırılır, sonuç yok.
  auto uzun = kullanici_olarak_cikti_al("/bin/sh", {"-c", "while true; do echo x; sleep 0.05; done"}, 300ms);
  EXPECT_FALSE(uzun.has_value());
  // Çıkış kodu sıfır olmasa da çıktı döner.
  EXPECT_EQ(kullanici_olarak_cikti_al("/bin/sh", {"-c", "echo hata; exit 3"}, 10s), std::optional<std::string>("hata\n"));
  EXPECT_FALSE(kullanici_olarak_cikti_al("/yok/program", {}, 1s).has_value());
}

// Çıktısı okunacak çocuk (ör. panodaki dosya listesi): hata çıktısı karışmaz, başarısız çocuğun
// çıktısı kullanılmaz.
TEST_F(OturumTest, YalnizStandartCiktiAlinir) {
  auto r = kullanici_olarak_standart_cikti_al("/bin/sh", {"-c", "echo uyari >&2; id -u; echo son >&2"}, 10s);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, std::to_string(kullanici.uid()) + "\n");
  EXPECT_FALSE(kullanici_olarak_standart_cikti_al("/bin/sh", {"-c", "echo '[]'; exit 3"}, 10s).has_value());
  EXPECT_FALSE(
      kullanici_olarak_standart_cikti_al("/bin/sh", {"-c", "while true; do echo x; sleep 0.05; done"}, 300ms).has_value());
  EXPECT_FALSE(kullanici_olarak_standart_cikti_al("/yok/program", {}, 1s).has_value());
}

TEST_F(OturumTest, OturumundaBaslatilir) {
  const auto dosya = kullanici.ev() / "basladi.txt";
  auto s = kullanici_oturumunda_baslat(
      "/bin/sh", {"-c", "id -u > \"$1\"; echo \"$HOME\" >> \"$1\"; echo \"$USER\" >> \"$1\"", "sh", dosya.string()});
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->bekle(), 0);
  auto icerik = metin_dosyasi_oku(dosya);
  ASSERT_TRUE(icerik.tamam());
  EXPECT_EQ(*icerik, std::to_string(kullanici.uid()) + "\n" + kullanici.ev().string() + "\n" + kullanici.ad() + "\n");
}

TEST_F(OturumTest, SidVeKisiselKimlik) {
  const std::string sid = "S-1-22-1-" + std::to_string(kullanici.uid());
  EXPECT_EQ(oturum_kullanici_sid(), sid);
  EXPECT_TRUE(oturum_kullanicisina_ait_mi(sid));
  EXPECT_TRUE(oturum_kullanicisina_ait_mi("s-1-22-1-" + std::to_string(kullanici.uid())));
  EXPECT_FALSE(oturum_kullanicisina_ait_mi(std::string("S-1-22-1-0")));
  EXPECT_FALSE(oturum_kullanicisina_ait_mi(sid + "0"));
}

// Hizmetin paylaşılan klasöründe oturum kullanıcısının kendi klasörü: paylaşılan klasör kökün ve
// yalnız onun yazabildiği, kullanıcınınki onun ve yalnız ona açık; kullanıcı olarak içine yazılır.
// Paylaşılan klasörün adını başka bir hesap almışsa (bağ, kendi klasörü) o kenara alınır.
TEST_F(OturumTest, PaylasilanKlasordeKullanicininKendiKlasoru) {
  const auto kok = dizin.yol() / "genel" / "Kestrova";
  auto r = oturum_kullanicisinin_klasoru(kok);
  ASSERT_TRUE(r.tamam()) << r.hata();
  EXPECT_EQ(*r, kok / std::to_string(kullanici.uid()));
  struct stat st {};
  ASSERT_EQ(::lstat(kok.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ASSERT_EQ(::lstat(r->c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kullanici.uid());
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // Yeniden istenince aynı klasör; kullanıcı olarak içine yazılır.
  ASSERT_EQ(oturum_kullanicisinin_klasoru(kok).deger_yoksa(std::filesystem::path()), *r);
  ASSERT_TRUE(kullanici_olarak_calistir([&] { std::ofstream(*r / "yazildi") << "x"; }).tamam());
  ASSERT_EQ(::lstat((*r / "yazildi").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kullanici.uid());

  const auto saldirgan = test::baska_hesap();
  ASSERT_TRUE(saldirgan.has_value());
  const auto ortak = dizin.yol() / "ortak";
  std::filesystem::create_directories(ortak);
  ::chmod(ortak.c_str(), 01777);
  ::chmod(dizin.yol().c_str(), 0755);
  const auto hedef = dizin.yol() / "hedef";
  std::filesystem::create_directories(hedef);
  ASSERT_EQ(test::baska_hesap_olarak(*saldirgan,
                                     [&] {
                                       int e = ::symlink(hedef.c_str(), (ortak / "bag").c_str());
                                       e |= ::mkdir((ortak / "onun").c_str(), 0777);
                                       return e == 0 ? 0 : 1;
                                     }),
            0);
  // Başkasının koyduğu bağ ve klasör kenara alınır, adında kökün klasörü kurulur: bağın gösterdiği
  // yere ve o hesabın klasörüne hiçbir şey yazılmaz, kenara alınan ikisi olduğu gibi kalır.
  for (const char* ad : {"bag", "onun"}) {
    SCOPED_TRACE(ad);
    auto r2 = oturum_kullanicisinin_klasoru(ortak / ad);
    ASSERT_TRUE(r2.tamam()) << r2.hata();
    EXPECT_EQ(*r2, ortak / ad / std::to_string(kullanici.uid()));
    ASSERT_EQ(::lstat((ortak / ad).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    std::vector<std::filesystem::path> kenarda;
    for (const auto& g : std::filesystem::directory_iterator(ortak))
      if (g.path().filename().string().starts_with(std::string(ad) + ".yabanci-")) kenarda.push_back(g.path());
    ASSERT_EQ(kenarda.size(), 1u);
    ASSERT_EQ(::lstat(kenarda[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, saldirgan->uid);
  }
  EXPECT_TRUE(std::filesystem::is_empty(hedef));
  // Kökün kendi koyduğu bağ kenara alınmaz, izlenmez de: klasör kullanılmaz.
  ASSERT_EQ(::symlink(hedef.c_str(), (ortak / "kokun").c_str()), 0);
  auto kokun = oturum_kullanicisinin_klasoru(ortak / "kokun");
  ASSERT_FALSE(kokun.tamam());
  EXPECT_EQ(kokun.hata(), (ortak / "kokun").string() + " bir klasör değil (bağ ya da dosya); kullanılmadı");
  EXPECT_TRUE(std::filesystem::is_empty(hedef));
  // Oturumda kullanıcı yoksa klasör de yok.
  OrtamDegiskeni yok{"KESTROVA_OTURUM_KULLANICISI", std::nullopt};
  OrtamDegiskeni ekran{"DISPLAY", std::nullopt};
  auto kimse = oturum_kullanicisinin_klasoru(kok);
  ASSERT_FALSE(kimse.tamam());
  EXPECT_EQ(kimse.hata(), OTURUM_KULLANICISI_YOK);
}

// Hizmetin hostu oturumun kullanıcısını oturum tablosundan alır: ortamında kullanıcı ve ekran
// olmasa da (giriş ekranında başlamış host) başka bir hesabın kişisel kimliği ona ait sayılmaz.
// Bilinmeyen kullanıcı yalnız oturumda kimse oturum açmamışken vardır.
TEST(OturumKullanicisi, HizmetHostundaKullaniciOturumTablosundan) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  test::GeciciDizin dizin;
  test::GeciciKullanici kullanici{dizin.yol()};
  if (!kullanici.hazir()) GTEST_SKIP() << "hesap yaratılamadı (useradd yok)";
  OrtamDegiskeni k{"KESTROVA_OTURUM_KULLANICISI", std::nullopt};
  OrtamDegiskeni d{"DISPLAY", std::nullopt};
  OrtamDegiskeni o{"KESTROVA_OTURUM", "2"};
  auto tablo = [](const std::string& metin) {
    std::filesystem::create_directories(oturum_tablosu_yolu().parent_path());
    std::ofstream(oturum_tablosu_yolu()) << metin;
    ::chmod(oturum_tablosu_yolu().c_str(), 0644);
  };
  const std::string sid = "S-1-22-1-" + std::to_string(kullanici.uid());
  struct Vaka {
    const char* ad;
    std::string tablo;
    std::optional<std::string> beklenen;  // oturumun kullanıcısının tanımlayıcısı
  };
  const Vaka vakalar[] = {
      {"oturum açılmış", "konsol 2\noturum 2 etkin " + kullanici.ad() + " -\n", sid},
      {"giriş ekranı", "konsol 2\noturum 2 etkin - -\n", std::nullopt},
      {"kök hesabı sayılmaz", "konsol 2\noturum 2 etkin root -\n", std::nullopt},
  };
  for (const auto& v : vakalar) {
    SCOPED_TRACE(v.ad);
    tablo(v.tablo);
    EXPECT_EQ(oturum_kullanici_sid(), v.beklenen);
    // Kullanıcı bilinmiyorsa (giriş ekranı) hiçbir kimlik onun değildir.
    EXPECT_EQ(oturum_kullanicisina_ait_mi(v.beklenen.value_or("S-1-5-21-1")), v.beklenen.has_value());
    EXPECT_FALSE(oturum_kullanicisina_ait_mi(std::string("S-1-5-21-1")));
  }
  // Oturumda sonradan oturum açan kullanıcı olarak çalışılır.
  tablo("konsol 2\noturum 2 etkin " + kullanici.ad() + " -\n");
  uid_t icerdeki = 0;
  ASSERT_TRUE(kullanici_olarak_calistir([&] { icerdeki = geteuid(); }).tamam());
  EXPECT_EQ(icerdeki, kullanici.uid());
}

// Oturum kaynağı yokken oturumun kullanıcısı X ekranını sunan sunucunun hesabıdır, sunucunun
// kendisinden (soketine bağlanıp): ekran açılmadan önce soket dosyasını yaratan bir hesap oturumun
// kullanıcısı sayılmaz. Sunucu bilinmiyorsa kimse değildir.
TEST(OturumKullanicisi, XEkranininKullanicisiSunucununHesabi) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  test::GeciciDizin dizin;
  test::GeciciKullanici kullanici{dizin.yol()};
  if (!kullanici.hazir()) GTEST_SKIP() << "hesap yaratılamadı (useradd yok)";
  OrtamDegiskeni k{"KESTROVA_OTURUM_KULLANICISI", std::nullopt};
  OrtamDegiskeni o{"KESTROVA_OTURUM", std::nullopt};
  const std::string sid = "S-1-22-1-" + std::to_string(kullanici.uid());
  std::string gosterge;
  {
    // Sunucuyu öbür hesap çalıştırır: oturumun kullanıcısı odur.
    test::XSunucusu x("640x480x24", {},
                      {"setpriv", "--reuid=" + std::to_string(kullanici.uid()),
                       "--regid=" + std::to_string(kullanici.gid()), "--clear-groups"});
    ASSERT_TRUE(x.hazir());
    gosterge = x.gosterge();
    OrtamDegiskeni d{"DISPLAY", gosterge};
    EXPECT_EQ(oturum_kullanici_sid(), sid);
    EXPECT_TRUE(oturum_kullanicisina_ait_mi(sid));
  }
  // Sunucu gitti; öbür hesap aynı ekranın soket dosyasını kendisi yaratır (dinlemeden).
  const std::filesystem::path soket = "/tmp/.X11-unix/X" + gosterge.substr(1);
  std::filesystem::remove(soket);
  ASSERT_EQ(test::kullanici_olarak_surecte(kullanici,
                                          [&] {
                                            const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
                                            sockaddr_un a{};
                                            a.sun_family = AF_UNIX;
                                            std::strcpy(a.sun_path, soket.c_str());
                                            const int r = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
                                            ::close(s);
                                            return r == 0 ? 0 : 1;
                                          }),
            0);
  struct stat st {};
  ASSERT_EQ(::stat(soket.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kullanici.uid());
  {
    OrtamDegiskeni d{"DISPLAY", gosterge};
    EXPECT_EQ(oturum_kullanici_sid(), std::nullopt);
    EXPECT_FALSE(oturum_kullanicisina_ait_mi(sid));
    // Kimliğe bürünme de reddedilir.
    auto r = kullanici_olarak_calistir([] {});
    ASSERT_FALSE(r.tamam());
    EXPECT_EQ(r.hata().mesaj, OTURUM_KULLANICISI_YOK);
  }
  std::filesystem::remove(soket);
}

TEST(Surec, SureVeKod) {
  SurecSecenekleri s;
  s.program = "/bin/sh";
  s.argumanlar = {"-c", "exit 7"};
  auto r = calistir_ve_topla(s, 10s);
  ASSERT_TRUE(r.tamam());
  EXPECT_EQ(r->kod, std::optional<int>(7));
  // Arka planda kalan bir torun boruyu açık tutsa da süreç bitince beklenmez.
  s.argumanlar = {"-c", "sleep 3 & echo tamam"};
  auto t = calistir_ve_topla(s, 20s);
  ASSERT_TRUE(t.tamam());
  EXPECT_EQ(t->kod, std::optional<int>(0));
  EXPECT_EQ(t->cikti, "tamam\n");
  // Sınırı aşan çıktı işaretlenir.
  s.argumanlar = {"-c", "head -c 10000 /dev/zero"};
  auto b = calistir_ve_topla(s, 10s, 100);
  ASSERT_TRUE(b.tamam());
  EXPECT_TRUE(b->sinir_asildi);
  EXPECT_EQ(b->cikti.size(), 100u);
  s.program = "/yok/program";
  EXPECT_FALSE(calistir_ve_topla(s, 1s).tamam());
  auto yol = calisan_program_yolu();
  ASSERT_TRUE(yol.tamam());
  EXPECT_EQ(*yol, std::filesystem::read_symlink("/proc/self/exe"));
}

}  // namespace
}  // namespace kestrova
