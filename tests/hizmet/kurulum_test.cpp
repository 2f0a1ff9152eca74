// Kurulum ve kaldırma gerçek süreçlerle, kökte, geçici makine köklerinde ve kendi ağ ad alanında
// (hizmetin hostu 7070 kapısını açar): `kestrova hizmet kur` hizmeti kurar ve başlatır, hizmet
// oturum tablosunun oturumunda bir host çalıştırır, ölen hostu yeniden başlatır, oturum değişince
// taşır; `hizmet kaldir` hostu kapanış olayı kurmadan bitirir. Kullanıcının kimliği hizmete geçer.
#include "kestrova/hizmet/kurulum.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "kestrova/boru/boru_iletileri.hpp"
#include "kestrova/hizmet/host_hizmet.hpp"
#include "kestrova/hizmet/kurulum_izleri.hpp"
#include "kestrova/kayitlar/kayit_defteri.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/koruma.hpp"
#include "kestrova/kayitlar/otomatik_baslatma_platform.hpp"
#include "tests/ortak/ag_alani.hpp"
#include "tests/ortak/ham_boru.hpp"
#include "tests/ortak/hizmet_makinesi.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using SabitSaat = std::chrono::steady_clock;
using test::OrtamDegiskeni;

using test::bekle;

using test::kac_kez;

// Sınamanın makinesi (geçici kökler, hizmetin ortamı, programın çalıştırılışı); ekransız makinede
// hizmetin hostu deneme görüntüsünü verir.
struct Makine : test::HizmetMakinesi {
  OrtamDegiskeni sentetik{"KESTROVA_SENTETIK", "1"};
};

TEST(Kurulum, HizmetHostuGozetirTasirVeKaldirilir) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  KESTROVA_AG_ALANINDA();
  Makine m;
  test::GeciciKullanici a(m.dizin.yol()), b(m.dizin.yol());
  ASSERT_TRUE(a.hazir() && b.hazir());
  m.oturumlar("konsol 1\noturum 1 etkin " + a.ad() + " -\noturum 2 etkin " + b.ad() + " -\n");

  auto kur = m.calistir({"hizmet", "kur"});
  ASSERT_EQ(kur.kod, 0) << kur.hata;
  EXPECT_EQ(kur.cikti, "Kestrova hizmeti kuruldu ve başlatıldı\n");
  EXPECT_TRUE(std::filesystem::exists(m.kurulu()));
  ASSERT_TRUE(bekle([&] { return m.gunluk().find("host oturum 1 için başlatıldı") != std::string::npos; })) << m.gunluk();
  EXPECT_NE(m.gunluk().find(" hizmet başladı (0.1.0)\n"), std::string::npos);
  EXPECT_NE(m.gunluk().find(" kur: tamam\n"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat((m.dizin / "pd" / "Kestrova" / "hizmet").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, 0u);

  std::optional<std::uint32_t> host;
  ASSERT_TRUE(bekle([&] { return (host = m.hostun_sureci(1)).has_value(); })) << m.gunluk();

  // Ölen host beklemeden sonra yeniden başlar.
  const auto oldurulme = SabitSaat::now();
  ::kill(static_cast<pid_t>(*host), SIGKILL);
  ASSERT_TRUE(bekle([&] { return kac_kez(m.gunluk(), "host oturum 1 için başlatıldı") == 2; })) << m.gunluk();
  EXPECT_GE(SabitSaat::now() - oldurulme, 3500ms);
  EXPECT_NE(m.gunluk().find(" host süreci bitti\n"), std::string::npos);
  std::optional<std::uint32_t> yeni;
  ASSERT_TRUE(bekle([&] { return (yeni = m.hostun_sureci(1)).has_value(); }));
  EXPECT_NE(*yeni, *host);

  // Konsol giriş ekranına döndü: host kullanıcısı olan oturuma taşınır.
  m.oturumlar("konsol 1\noturum 1 etkin - -\noturum 2 etkin " + b.ad() + " -\n");
  ASSERT_TRUE(bekle([&] { return m.gunluk().find("host oturum 2 için başlatıldı") != std::string::npos; })) << m.gunluk();
  EXPECT_NE(m.gunluk().find(" oturum değişti (1 → 2); host yenileniyor\n"), std::string::npos);
  EXPECT_TRUE(bekle([&] { return ::kill(static_cast<pid_t>(*yeni), 0) != 0; }, 5s));
  std::optional<std::uint32_t> tasinan;
  ASSERT_TRUE(bekle([&] { return (tasinan = m.hostun_sureci(2)).has_value(); }));

  // Konsoldaki yönetici kendi oturumunda kanal bulamaz, hizmetin hostunun oturumuna bağlanır.
  auto durum = m.calistir({"hizmet", "durum"});
  EXPECT_EQ(durum.kod, 0) << durum.hata;
  EXPECT_TRUE(durum.cikti.starts_with("Hizmet bağlı · numara ")) << durum.cikti;
  // Yenile: host aynı ayarlarla kapanır, hizmet yenisini başlatır.
  auto ayarlar_once = m.hostun_durumu(2);
  ASSERT_TRUE(ayarlar_once);
  auto yenile = m.calistir({"hizmet", "yenile"});
  EXPECT_EQ(yenile.kod, 0) << yenile.hata;
  EXPECT_EQ(yenile.cikti, "Hizmet yeniden başlatılıyor\n");
  ASSERT_TRUE(bekle([&] { return kac_kez(m.gunluk(), "host oturum 2 için başlatıldı") == 2; })) << m.gunluk();
  EXPECT_TRUE(bekle([&] { return ::kill(static_cast<pid_t>(*tasinan), 0) != 0; }, 5s));
  ASSERT_TRUE(bekle([&] {
    tasinan = m.hostun_sureci(2);
    return tasinan && ::kill(static_cast<pid_t>(*tasinan), 0) == 0;
  }));
  auto ayarlar_sonra = m.hostun_durumu(2);
  ASSERT_TRUE(ayarlar_sonra);
  EXPECT_EQ(ayarlar_sonra->ayarlar, ayarlar_once->ayarlar);

  // Durdurma: host kapanış olayı kurulmadan biter; hizmetin olayları onunla birlikte kaldırılır.
  auto kapan = AdliOlay::ac(HOST_KAPAN_OLAYI);
  ASSERT_TRUE(kapan);
  auto kaldir = m.calistir({"hizmet", "kaldir"});
  ASSERT_EQ(kaldir.kod, 0) << kaldir.hata;
  EXPECT_EQ(kaldir.cikti, "Kestrova hizmeti kaldırıldı\n");
  EXPECT_TRUE(bekle([&] { return ::kill(static_cast<pid_t>(*tasinan), 0) != 0; }, 10s));
  EXPECT_NE(m.gunluk().find(" hizmet durdu\n"), std::string::npos);
  EXPECT_FALSE(kapan->kurulu_mu());
  EXPECT_FALSE(AdliOlay::ac(HOST_KAPAN_OLAYI));
  EXPECT_FALSE(AdliOlay::ac(SAS_OLAYI));
  // Kaldırma, çalışırken silinen hizmetin kaydını yöneticisi kaldırana dek bekler: hemen ardından
  // gelen kurma ya da programın kaldırılması kaydı yarı silinmiş bulmaz.
  EXPECT_FALSE(std::filesystem::exists(m.dizin / "pd" / "kestrova-hizmetler" / "Kestrova"));
  EXPECT_TRUE(degerleri_oku(KayitKoku::YerelMakine, GUVENLIK_DUVARI_ANAHTARI).empty());
  EXPECT_EQ(m.calistir({"kaldir"}).kod, 0);
}

TEST(Kurulum, KullanicininKimligiHizmeteGecerGuncellemeKorur) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  KESTROVA_AG_ALANINDA();
  Makine m;
  test::GeciciKullanici u(m.dizin.yol());
  ASSERT_TRUE(u.hazir());
  m.oturumlar("konsol 1\n");  // hostun oturumu giriş ekranında
  const Baytlar anahtar(32, 0x42);
  // Kullanıcının kendi veri klasörü: kendi anahtarıyla korunmuş kimlik ve takma ad, kalıcı şifre yok.
  const int r = test::kullanici_olarak_surecte(u, [&] {
    const auto k = u.ev() / ".local" / "share" / "Kestrova";
    std::filesystem::create_directories(k);
    if (!korumali_dosya_yaz(k / "kimlik.bin", anahtar)) return 1;
    if (!dosya_atomik_yaz(k / "takma-ad.txt", "ofis@firma")) return 2;
    return 0;
  });
  ASSERT_EQ(r, 0);
  // Yükseltilmiş kurulum, onu isteyen kullanıcının veri klasöründen okur (kökünkinden değil).
  auto kur = m.calistir({"hizmet", "kur"}, {"SUDO_UID=" + std::to_string(u.uid())});
  ASSERT_EQ(kur.kod, 0) << kur.hata;
  ASSERT_TRUE(bekle([&] { return m.gunluk().find(" kimlik devralındı\n") != std::string::npos; })) << m.gunluk();
  // Hizmetin kimliği sistem hesabının anahtarıyla korunur.
  auto hizmetin_kimligi = [&]() -> std::optional<Baytlar> {
    test::SistemHesabiGibi sistem;
    auto k = korumali_dosya_oku(m.hizmetin_verisi() / "kimlik.bin");
    if (!k) return std::nullopt;
    return k->baytlar;
  };
  EXPECT_EQ(hizmetin_kimligi(), std::optional<Baytlar>(anahtar));
  EXPECT_EQ(metin_dosyasi_oku(m.hizmetin_verisi() / "takma-ad.txt").deger_yoksa(""), "ofis@firma");
  EXPECT_FALSE(std::filesystem::exists(m.hizmetin_verisi() / "kalici-sifre.bin"));
  EXPECT_FALSE(std::filesystem::exists(m.dizin / "pd" / "Kestrova" / "hizmet" / "devir.bin"));

  // Yeniden kurulum (güncelleme) hizmetin kendi anahtarını korur.
  ASSERT_EQ(test::kullanici_olarak_surecte(u, [&] {
              return korumali_dosya_yaz(u.ev() / ".local" / "share" / "Kestrova" / "kimlik.bin", Baytlar(32, 0x43)) ? 0 : 1;
            }),
            0);
  auto yeniden = m.calistir({"hizmet", "kur"}, {"SUDO_UID=" + std::to_string(u.uid())});
  ASSERT_EQ(yeniden.kod, 0) << yeniden.hata;
  ASSERT_TRUE(bekle([&] { return m.gunluk().find(" güncelleme: hizmetin kimliği") != std::string::npos; })) << m.gunluk();
  EXPECT_EQ(hizmetin_kimligi(), std::optional<Baytlar>(anahtar));
  EXPECT_EQ(m.calistir({"kaldir"}).kod, 0);
  AdliOlay::kaldir(HOST_KAPAN_OLAYI);
  AdliOlay::kaldir(SAS_OLAYI);
}

// Makine kökündeki dosyalar ve içerikleri (hizmet günlüğü dışında).
std::map<std::string, std::string> agac(const std::filesystem::path& kok) {
  std::map<std::string, std::string> v;
  std::error_code hk;
  for (auto it = std::filesystem::recursive_directory_iterator(kok, hk); it != std::filesystem::recursive_directory_iterator();
       it.increment(hk)) {
    if (it->path().filename() == "hizmet.log") continue;
    v[it->path().string()] = it->is_regular_file() ? metin_dosyasi_oku(it->path()).deger_yoksa("?") : "/";
  }
  return v;
}

TEST(Kurulum, YetkisizKurulumVeKaldirilmisHizmet) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  Makine m;
  test::GeciciKullanici u(m.dizin.yol());
  ASSERT_TRUE(u.hazir());
  auto r = test::program_calistir("setpriv", {"--reuid=" + std::to_string(u.uid()), "--regid=" + std::to_string(u.gid()),
                                              "--clear-groups", test::program_yolu(), "hizmet", "kur"});
  EXPECT_EQ(r.kod, 1);
  EXPECT_EQ(r.hata, "Hata: Hizmet kurulumu yönetici yetkisi ister\n");
  EXPECT_EQ(r.cikti, "");
  // Yönetici olmayan `kaldir` kendini yükseltilmiş çalıştırmaya çalışır; parolasız sudo izni yoksa
  // (pkexec de yoksa) izin verilmemiş sayılır.
  if (!std::filesystem::exists("/usr/bin/pkexec") && std::filesystem::exists("/usr/bin/sudo")) {
    auto k = test::program_calistir("setpriv", {"--reuid=" + std::to_string(u.uid()), "--regid=" + std::to_string(u.gid()),
                                                "--clear-groups", test::program_yolu(), "kaldir"});
    EXPECT_EQ(k.kod, 1);
    EXPECT_EQ(k.hata, "Hata: Yönetici izni verilmedi\n");
  }
  auto kaldir = m.calistir({"kaldir"});
  EXPECT_EQ(kaldir.kod, 0) << kaldir.hata;
  EXPECT_EQ(kaldir.cikti, "Kestrova kaldırıldı\n");
  const auto once = agac(m.dizin.yol());
  auto h = m.calistir({"hizmet", "kaldir"});
  EXPECT_EQ(h.kod, 1);
  EXPECT_EQ(h.hata, "Hata: Belirtilen hizmet yüklü bir hizmet olarak yok\n");
  EXPECT_EQ(agac(m.dizin.yol()), once);
}

// Programın kaldırılması, onu isteyen kullanıcının oturumla başlatma girdisini (XDG autostart) de
// siler: yükseltilmiş süreç girdiyi o kullanıcının klasöründe onun kimliğiyle siler; kökün kendi
// girdisine ancak kökün kendi kaldırması dokunur.
TEST(Kurulum, KaldirmaIsteyeninOturumlaBaslatmaGirdisiniSiler) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  Makine m;
  test::GeciciKullanici u(m.dizin.yol());
  ASSERT_TRUE(u.hazir());
  const auto girdi = u.ev() / ".config" / "autostart" / "kestrova.desktop";
  ASSERT_EQ(test::kullanici_olarak_surecte(u, [] { return otomatik_baslatmayi_ayarla(true) ? 0 : 1; }), 0);
  struct stat st {};
  ASSERT_EQ(::lstat(girdi.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, u.uid());
  ASSERT_TRUE(otomatik_baslatmayi_ayarla(true).tamam());
  const auto kokun_girdisi = platform::otomatik_baslatma_girdisi_yolu();
  ASSERT_TRUE(std::filesystem::exists(kokun_girdisi));
  auto k = m.calistir({"kaldir"}, {"SUDO_UID=" + std::to_string(u.uid())});
  ASSERT_EQ(k.kod, 0) << k.hata;
  EXPECT_FALSE(std::filesystem::exists(girdi));
  EXPECT_TRUE(std::filesystem::exists(kokun_girdisi));
  ASSERT_EQ(m.calistir({"kaldir"}).kod, 0);
  EXPECT_FALSE(std::filesystem::exists(kokun_girdisi));
}

TEST(Kurulum, KopyaHedefinYanindaYazilipUstuneTasinir) {
  test::GeciciDizin d;
  const auto kaynak = d / "kaynak";
  std::ofstream(kaynak) << "yeni program";
  const auto hedef = d / "yok" / "kestrova";
  // Hedefin klasörü bir süre yok: denemeler sürer, klasör gelince kopya yerine geçer.
  std::thread klasor([&] {
    std::this_thread::sleep_for(150ms);
    std::filesystem::create_directories(hedef.parent_path());
    std::ofstream(hedef) << "eski";
  });
  ASSERT_TRUE(programi_kopyala(kaynak, hedef, 50ms));
  klasor.join();
  EXPECT_EQ(metin_dosyasi_oku(hedef).deger_yoksa(""), "yeni program");
  struct stat st {};
  ASSERT_EQ(::stat(hedef.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(hedef.parent_path()), {}), 1);  // geçici dosya kalmadı
  auto r = programi_kopyala(kaynak, d / "hic" / "yok" / "kestrova", 1ms);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.hata().mesaj.starts_with("Program kopyalanamadı (" + (d / "hic" / "yok" / "kestrova").string() + "): "))
      << r.hata().mesaj;
}

TEST(Kurulum, KopyalarTamYolaGoreSonlandirilir) {
  test::GeciciDizin d;
  std::filesystem::copy_file("/bin/sleep", d / "kestrova");
  std::filesystem::copy_file("/bin/sleep", d / "Kestrova");
  test::CalisanProgram kucuk(d / "kestrova", {"30"});
  test::CalisanProgram buyuk(d / "Kestrova", {"30"});
  // İkisi de kendi programını çalıştırıyor (exec etti).
  auto programi = [](pid_t p) {
    std::error_code e;
    return std::filesystem::read_symlink("/proc/" + std::to_string(p) + "/exe", e);
  };
  ASSERT_TRUE(bekle([&] { return programi(kucuk.pid()) == d / "kestrova" && programi(buyuk.pid()) == d / "Kestrova"; }, 10s));
  kopyalari_sonlandir(d / "Kestrova");
  EXPECT_TRUE(buyuk.bitmesini_bekle(5s).has_value());
  EXPECT_FALSE(kucuk.bitmesini_bekle(std::chrono::seconds(0)).has_value());
}

}  // namespace
}  // namespace kestrova
