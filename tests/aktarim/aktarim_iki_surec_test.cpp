// Dosya aktarımı ve pano iki süreç arasında: ayrı süreçte gerçek bir `kestrova host` (kendi
// klasörleriyle), bu süreçte gerçek görüntüleyici oturumu, geri döngüde QUIC. 50 MB'lık bir dosya
// ve boş klasörlü bir ağaç iki yönde de özetleri tutarak ve klasör düzeniyle gider; ölen bir
// hostun yarım dosyası yeni hostta kaldığı yerden sürer, bozulmuş yarım dosya sezilir ve sonraki
// teklif baştan başlar; düşmanca adlar alma klasörünün içinde kalır; pano (hostun X panosu).
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

#include <fstream>
#include <thread>
#include <optional>

#include <fmt/core.h>
#include <fmt/ranges.h>

#include "cekirdek/aktarim/aktarim_dosya.hpp"
#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/goruntuleyici/pano_izleyici.hpp"
#include "tests/ortak/iki_surec.hpp"
#include "tests/ortak/ornek_mesajlar.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::AyriHost;
using test::IzleyiciAyari;
using test::TestIzleyicisi;

constexpr std::uint64_t BUYUK = 50ull * 1024 * 1024;
// Kesilen aktarımların dosyası ve kesildikleri yer: yarım dosya en az bu boya ulaşınca host ölür.
constexpr std::uint64_t KESILEN = 32ull * 1024 * 1024;
constexpr std::uint64_t KESME_ESIGI = 16ull * 1024 * 1024;

std::string agac_metni(const std::map<std::string, std::string>& m) {
  std::string s;
  for (const auto& [ad, ozet] : m) s += fmt::format("  {} {}\n", ad, ozet.substr(0, 12));
  return s;
}

// Klasörün doğrudan altındaki aktarım klasörleri (1-16 onaltılık hane).
std::vector<fs::path> aktarim_klasorleri(const fs::path& klasor) {
  std::vector<fs::path> v;
  std::error_code hk;
  for (auto it = fs::directory_iterator(klasor, hk); !hk && it != fs::directory_iterator(); it.increment(hk)) {
    const auto ad = it->path().filename().string();
    if (it->is_directory() && !ad.empty() && ad.size() <= 16 &&
        ad.find_first_not_of("0123456789abcdef") == std::string::npos)
      v.push_back(it->path());
  }
  std::sort(v.begin(), v.end());
  return v;
}

std::uint64_t yarim_boyu(const fs::path& parcalar) {
  std::uint64_t en = 0;
  std::error_code hk;
  for (auto it = fs::directory_iterator(parcalar, hk); !hk && it != fs::directory_iterator(); it.increment(hk)) {
    std::error_code e;
    const auto n = fs::file_size(it->path(), e);
    if (!e) en = std::max<std::uint64_t>(en, n);
  }
  return en;
}

std::vector<fs::path> yarim_dosyalar(const fs::path& parcalar) {
  std::vector<fs::path> v;
  std::error_code hk;
  for (auto it = fs::directory_iterator(parcalar, hk); !hk && it != fs::directory_iterator(); it.increment(hk))
    v.push_back(it->path());
  return v;
}

// Klasördeki (alt klasörler dahil) `ad` adlı ilk dosya.
std::optional<fs::path> dosya_bul(const fs::path& kok, const std::string& ad) {
  std::error_code hk;
  for (auto it = fs::recursive_directory_iterator(kok, hk); !hk && it != fs::recursive_directory_iterator();
       it.increment(hk))
    if (it->path().filename() == ad && it->is_regular_file()) return it->path();
  return std::nullopt;
}

class IkiSurec : public ::testing::Test {
 protected:
  test::GeciciDizin dizin;
  fs::path host_koku = dizin.yol() / "host";
  fs::path kaynak = dizin.yol() / "kaynak";
  fs::path izleyici_alma = dizin.yol() / "izleyici" / "gecici";
  fs::path indirilenler = dizin.yol() / "izleyici" / "indirilenler";

  IzleyiciAyari ayar(const AyriHost& h, std::shared_ptr<PanoErisimi> pano = nullptr) const {
    IzleyiciAyari a;
    a.kapi = h.kapi();
    a.sifre = h.sifre();
    a.alma_klasoru = izleyici_alma;
    a.tasima_klasoru = indirilenler;
    a.pano = std::move(pano);
    return a;
  }

  // Hostun başlaması ve görüntüleyicinin dosya izniyle kabul edilmesi.
  static void kabul_edildi(AyriHost& h, TestIzleyicisi& v) {
    auto b = v.kabulu_bekle();
    ASSERT_TRUE(b.has_value()) << v.sonuc().value_or(std::nullopt).value_or("") << "\n" << h.gunluk();
    ASSERT_TRUE(b->dosya_izni);
  }

  // Dosya görüntüleyiciden yüklenir; hostun alma klasörüne içeriği `ozet` olarak gelir.
  static void yuklenip_gelir(AyriHost& h, TestIzleyicisi& v, const fs::path& dosya,
                             const std::optional<Bayt32>& ozet) {
    v.yukle(YuklemeIstegi{{dosya.string()}, std::nullopt, false});
    std::optional<fs::path> gelen;
    const std::string ad = dosya.filename().string();
    ASSERT_TRUE(aktarim_bekle(v, [&] { return (gelen = dosya_bul(h.alma_klasoru(), ad)).has_value(); }))
        << v.ilerleme()->mesaj.oku().value_or("") << "\n" << h.gunluk();
    EXPECT_EQ(test::dosya_ozeti(*gelen), ozet);
  }

  // Bir sonuç metni (hata) gelene ya da koşul tutana dek.
  static bool aktarim_bekle(TestIzleyicisi& v, const std::function<bool()>& kosul,
                            std::chrono::seconds sinir = 300s) {
    return test::bekle([&] { return kosul() || v.ilerleme()->mesaj.oku().has_value() || v.sonuc().has_value(); },
                       sinir) &&
           kosul();
  }
};

// ---------------------------------------------------------------------------------------------

TEST_F(IkiSurec, ElliMegabaytVeBosKlasorluAgacIkiYondeGider) {
  test::ornek_dosya_yaz(kaynak / "buyuk.bin", BUYUK, 1);
  test::ornek_dosya_yaz(kaynak / "agac" / "a.txt", 1234, 2);
  test::ornek_dosya_yaz(kaynak / "agac" / "alt" / "b.bin", 300000, 3);
  test::ornek_dosya_yaz(kaynak / "agac" / "alt" / "derin" / "c.txt", 0, 4);
  fs::create_directories(kaynak / "agac" / "bos");
  fs::create_directories(kaynak / "agac" / "alt" / "bos2");
  const auto beklenen = test::agac_ozeti(kaynak);
  const auto beklenen_agac = test::agac_ozeti(kaynak / "agac");

  AyriHost host(host_koku);
  ASSERT_TRUE(host.hazir()) << host.gunluk();
  TestIzleyicisi v(ayar(host));
  kabul_edildi(host, v);
  if (HasFatalFailure()) return;

  // Görüntüleyiciden hosta (pencereye bırakılmış gibi): hostun alma klasöründe aktarımın kendi
  // klasörüne.
  v.yukle(YuklemeIstegi{{(kaynak / "buyuk.bin").string(), (kaynak / "agac").string()}, std::nullopt, false});
  std::map<std::string, std::string> gelen;
  const bool yuklendi = aktarim_bekle(v, [&] {
    const auto k = aktarim_klasorleri(host.alma_klasoru());
    if (k.size() != 1) return false;
    gelen = test::agac_ozeti(k[0]);
    return gelen == beklenen;
  });
  ASSERT_TRUE(yuklendi) << v.ilerleme()->mesaj.oku().value_or("") << "\nbeklenen:\n"
                        << agac_metni(beklenen) << "gelen:\n"
                        << agac_metni(gelen) << host.gunluk();
  EXPECT_TRUE(test::bekle([&] { return yarim_dosyalar(host.parcalar_klasoru()).empty(); }, 60s));

  // Dosya yöneticisinden bir host klasörüne yükleme: hedefin içine, aktarım klasörü olmadan.
  const fs::path hedef = host_koku / "hedef";
  v.yukle(YuklemeIstegi{{(kaynak / "agac").string()}, hedef.string(), true});
  std::map<std::string, std::string> hedefteki;
  const bool hedefe = aktarim_bekle(v, [&] {
    hedefteki = test::agac_ozeti(hedef / "agac");
    return hedefteki == beklenen_agac;
  });
  ASSERT_TRUE(hedefe) << v.ilerleme()->mesaj.oku().value_or("") << "\n" << agac_metni(hedefteki) << host.gunluk();
  EXPECT_EQ(aktarim_klasorleri(host.alma_klasoru()).size(), 1u);

  // Hosttan görüntüleyiciye: klasör gezilir, seçilenler istenir; bitince indirilenler klasörüne
  // taşınır.
  v.gonder(OturumMesaji::KlasorIste{kaynak.string()});
  auto liste = v.ileti_bekle([](const OturumMesaji& m) { return m.tur_mu<OturumMesaji::KlasorListesi>(); });
  ASSERT_TRUE(liste.has_value()) << host.gunluk();
  const auto& kl = *liste->al<OturumMesaji::KlasorListesi>();
  ASSERT_FALSE(kl.hata) << *kl.hata;
  EXPECT_EQ(kl.yol, kaynak.string());
  ASSERT_EQ(kl.girdiler.size(), 2u);
  EXPECT_EQ(kl.girdiler[0].ad, "agac");  // önce klasörler
  EXPECT_TRUE(kl.girdiler[0].klasor);
  EXPECT_EQ(kl.girdiler[1].ad, "buyuk.bin");
  EXPECT_EQ(kl.girdiler[1].boyut, BUYUK);

  v.gonder(OturumMesaji::IndirIste{{(kaynak / "buyuk.bin").string(), (kaynak / "agac").string()}});
  std::map<std::string, std::string> inen;
  const bool indi = aktarim_bekle(v, [&] {
    inen = test::agac_ozeti(indirilenler);
    return inen == beklenen;
  });
  ASSERT_TRUE(indi) << v.ilerleme()->mesaj.oku().value_or("") << "\nbeklenen:\n"
                    << agac_metni(beklenen) << "inen:\n"
                    << agac_metni(inen) << host.gunluk();
  // Taşınan aktarımın klasörü boş kalır; yarım dosya kalmaz.
  EXPECT_TRUE(yarim_dosyalar(izleyici_alma / ".parcalar").empty());
  EXPECT_TRUE(v.ilerleme()->son_alinan.oku().has_value());
  EXPECT_FALSE(v.ilerleme()->mesaj.oku()) << *v.ilerleme()->mesaj.oku();

  // Aynı ağaç yeniden istenince indirilenlerdekinin üzerine yazılmaz: " (2)" adını alır.
  v.gonder(OturumMesaji::IndirIste{{(kaynak / "agac").string()}});
  std::map<std::string, std::string> ikinci;
  ASSERT_TRUE(aktarim_bekle(v, [&] {
    ikinci = test::agac_ozeti(indirilenler / "agac (2)");
    return ikinci == beklenen_agac;
  })) << v.ilerleme()->mesaj.oku().value_or("") << "\n" << agac_metni(test::agac_ozeti(indirilenler)) << host.gunluk();
  EXPECT_EQ(test::agac_ozeti(indirilenler / "agac"), beklenen_agac);

  v.bitir();
  EXPECT_EQ(v.sonuc(), std::optional<std::optional<std::string>>(std::optional<std::string>{}));
}

// Yarım dosyası `esik`e ulaşınca hostu öldürür (haber vermeden) ve görüntüleyiciyi bitirir.
::testing::AssertionResult yarida_oldur(AyriHost& h, TestIzleyicisi& v, const fs::path& parcalar) {
  if (!test::bekle([&] { return yarim_boyu(parcalar) >= KESME_ESIGI || v.sonuc().has_value(); }, 300s) ||
      v.sonuc().has_value())
    return ::testing::AssertionFailure() << "yarım dosya büyümedi: " << yarim_boyu(parcalar) << " bayt; "
                                         << v.ilerleme()->mesaj.oku().value_or("") << "\n"
                                         << h.gunluk();
  h.oldur();
  v.bitir();
  return ::testing::AssertionSuccess();
}

void bayt_boz(const fs::path& yol, std::uint64_t konum) {
  std::fstream f(yol, std::ios::binary | std::ios::in | std::ios::out);
  f.seekg(static_cast<std::streamoff>(konum));
  char c = 0;
  f.read(&c, 1);
  c = static_cast<char>(c ^ 0x5A);
  f.seekp(static_cast<std::streamoff>(konum));
  f.write(&c, 1);
}

TEST_F(IkiSurec, OlenHostunYarimDosyasiYeniHostaKaldigiYerdenSurer) {
  const fs::path dosya = kaynak / "yarim.bin";
  test::ornek_dosya_yaz(dosya, KESILEN, 7);
  const auto ozet = test::dosya_ozeti(dosya);

  std::uint64_t yarim = 0;
  {
    AyriHost h(host_koku);
    ASSERT_TRUE(h.hazir()) << h.gunluk();
    TestIzleyicisi v(ayar(h));
    kabul_edildi(h, v);
    if (HasFatalFailure()) return;
    v.yukle(YuklemeIstegi{{dosya.string()}, std::nullopt, false});
    ASSERT_TRUE(yarida_oldur(h, v, h.parcalar_klasoru()));
  }
  yarim = yarim_boyu(host_koku / "calisma" / "Kestrova" / ".parcalar");
  ASSERT_GT(yarim, 0u);
  ASSERT_LT(yarim, KESILEN);

  // Aynı klasörlerle yeni bir host süreci; aynı dosyanın yeni teklifi yarım dosyanın boyundan sürer:
  // görüntüleyici yalnız eksik kısmı gönderir.
  AyriHost h(host_koku);
  ASSERT_TRUE(h.hazir()) << h.gunluk();
  TestIzleyicisi v(ayar(h));
  kabul_edildi(h, v);
  if (HasFatalFailure()) return;
  const std::uint64_t once = v.giden_bayt();
  ASSERT_NO_FATAL_FAILURE(yuklenip_gelir(h, v, dosya, ozet));
  const std::uint64_t giden = v.giden_bayt() - once;
  fmt::print("yarım dosya {} bayt; sürdüren bağlantı {} bayt gönderdi (dosya {} bayt)\n", yarim, giden, KESILEN);
  EXPECT_GE(giden, KESILEN - yarim);
  EXPECT_LT(giden, KESILEN - yarim / 2) << "yarım dosya " << yarim << " bayt";
  EXPECT_TRUE(yarim_dosyalar(h.parcalar_klasoru()).empty());
}

TEST_F(IkiSurec, BozulmusYarimDosyaSezilirSonrakiTeklifBastanBaslar) {
  const fs::path dosya = kaynak / "bozuk.bin";
  test::ornek_dosya_yaz(dosya, KESILEN, 8);
  const auto ozet = test::dosya_ozeti(dosya);
  const fs::path parcalar = host_koku / "calisma" / "Kestrova" / ".parcalar";
  {
    AyriHost h(host_koku);
    ASSERT_TRUE(h.hazir()) << h.gunluk();
    TestIzleyicisi v(ayar(h));
    kabul_edildi(h, v);
    if (HasFatalFailure()) return;
    v.yukle(YuklemeIstegi{{dosya.string()}, std::nullopt, false});
    ASSERT_TRUE(yarida_oldur(h, v, h.parcalar_klasoru()));
  }
  const auto yarimlar = yarim_dosyalar(parcalar);
  ASSERT_EQ(yarimlar.size(), 1u);
  const std::uint64_t yarim = fs::file_size(yarimlar[0]);
  ASSERT_GT(yarim, 0u);
  bayt_boz(yarimlar[0], yarim / 2);

  AyriHost h(host_koku);
  ASSERT_TRUE(h.hazir()) << h.gunluk();
  TestIzleyicisi v(ayar(h));
  kabul_edildi(h, v);
  if (HasFatalFailure()) return;

  // Teklif yarım dosyadan sürer; bütün dosyanın özeti tutmaz: host yarım dosyayı siler ve
  // sonucu hatayla bildirir.
  std::uint64_t once = v.giden_bayt();
  v.yukle(YuklemeIstegi{{dosya.string()}, std::nullopt, false});
  ASSERT_TRUE(test::bekle([&] { return v.ilerleme()->mesaj.oku().has_value() || v.sonuc().has_value(); }, 300s))
      << h.gunluk();
  EXPECT_EQ(v.ilerleme()->mesaj.oku(), std::optional<std::string>(bozuk_geldi_metni("bozuk.bin")));
  fmt::print("bozulan yarım dosya {} bayt; sürdüren bağlantı {} bayt gönderdi\n", yarim, v.giden_bayt() - once);
  EXPECT_LT(v.giden_bayt() - once, KESILEN - yarim / 2);
  EXPECT_TRUE(test::bekle([&] { return yarim_dosyalar(parcalar).empty(); }, 60s));
  EXPECT_FALSE(dosya_bul(h.alma_klasoru(), "bozuk.bin"));

  // Sonraki teklif baştan başlar ve dosya doğru gelir.
  v.ilerleme()->mesaj.yaz(std::nullopt);
  once = v.giden_bayt();
  ASSERT_NO_FATAL_FAILURE(yuklenip_gelir(h, v, dosya, ozet));
  fmt::print("baştan gönderen bağlantı {} bayt gönderdi\n", v.giden_bayt() - once);
  EXPECT_GE(v.giden_bayt() - once, KESILEN);
}

TEST_F(IkiSurec, IndirmeOlenHosttanSonraKaldigiYerdenSurer) {
  const fs::path dosya = kaynak / "indirilen.bin";
  test::ornek_dosya_yaz(dosya, KESILEN, 9);
  const auto ozet = test::dosya_ozeti(dosya);
  const fs::path parcalar = izleyici_alma / ".parcalar";
  {
    AyriHost h(host_koku);
    ASSERT_TRUE(h.hazir()) << h.gunluk();
    TestIzleyicisi v(ayar(h));
    kabul_edildi(h, v);
    if (HasFatalFailure()) return;
    v.gonder(OturumMesaji::IndirIste{{dosya.string()}});
    ASSERT_TRUE(yarida_oldur(h, v, parcalar));
  }
  // Görüntüleyici bittiğinde yarım dosya kapanmıştır.
  const std::uint64_t yarim = yarim_boyu(parcalar);
  ASSERT_GT(yarim, 0u);
  ASSERT_LT(yarim, KESILEN);

  AyriHost h(host_koku);
  ASSERT_TRUE(h.hazir()) << h.gunluk();
  TestIzleyicisi v(ayar(h));
  kabul_edildi(h, v);
  if (HasFatalFailure()) return;
  // Gelen trafik görüntü parçalarını da taşır (süreyle artar): ölçü, aynı boyda bir dosyanın baştan
  // indirilmesidir.
  const fs::path olcu = kaynak / "olcu.bin";
  test::ornek_dosya_yaz(olcu, KESILEN, 10);
  std::uint64_t once = v.gelen_bayt();
  v.gonder(OturumMesaji::IndirIste{{olcu.string()}});
  ASSERT_TRUE(aktarim_bekle(v, [&] { return fs::exists(indirilenler / "olcu.bin"); }))
      << v.ilerleme()->mesaj.oku().value_or("") << "\n" << h.gunluk();
  const std::uint64_t bastan = v.gelen_bayt() - once;
  EXPECT_EQ(test::dosya_ozeti(indirilenler / "olcu.bin"), test::dosya_ozeti(olcu));

  once = v.gelen_bayt();
  v.gonder(OturumMesaji::IndirIste{{dosya.string()}});
  ASSERT_TRUE(aktarim_bekle(v, [&] { return fs::exists(indirilenler / "indirilen.bin"); }))
      << v.ilerleme()->mesaj.oku().value_or("") << "\n" << h.gunluk();
  EXPECT_EQ(test::dosya_ozeti(indirilenler / "indirilen.bin"), ozet);
  const std::uint64_t surdurulen = v.gelen_bayt() - once;
  fmt::print("yarım dosya {} bayt; baştan indirme {} bayt, sürdürülen {} bayt aldı\n", yarim, bastan, surdurulen);
  EXPECT_LT(surdurulen + yarim / 2, bastan);
  EXPECT_TRUE(yarim_dosyalar(parcalar).empty());
}

// `is`i kendi bağlama ad alanındaki bir iş parçacığında çalıştırır: orada `klasor` `boy` baytlık bir
// bellek dosya sistemidir (makinenin diskleri dolmaz). İş parçacığının başlattığı süreçler (host) ve
// iş parçacıkları (görüntüleyici) aynı ad alanındadır. Kurulamazsa false.
bool kucuk_diskte(const fs::path& klasor, std::uint64_t boy, const std::function<void()>& is) {
  bool kuruldu = false;
  std::thread t([&] {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
    fs::create_directories(klasor);
    if (::mount("tmpfs", klasor.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                fmt::format("size={},mode=0700", boy).c_str()) != 0)
      return;
    kuruldu = true;
    is();
    ::umount2(klasor.c_str(), MNT_DETACH);
  });
  t.join();
  return kuruldu;
}

// Klasörün dosya sistemini ENOSPC'ye dek dolduran dosya.
void diski_doldur(const fs::path& yol) {
  std::FILE* f = std::fopen(yol.c_str(), "wb");
  if (!f) return;
  const std::vector<char> blok(64 * 1024, 'd');
  while (std::fwrite(blok.data(), 1, blok.size(), f) == blok.size()) {
  }
  std::setvbuf(f, nullptr, _IONBF, 0);
  while (std::fwrite(blok.data(), 1, 1, f) == 1) {
  }
  std::fclose(f);
}

// Hostun alma klasörü küçük bir dosya sistemindedir (hizmet dışı hostun geçici klasörü gibi). Boş
// yerden büyük teklif baştan, klasörü adıyla anan bir metinle reddedilir ve yarım dosya bırakmaz;
// kabul edilmiş bir aktarım yazarken yer biterse o aktarım düşer ve yarım dosyası da gider; yer
// açılınca sonraki aktarım tamamlanır.
TEST_F(IkiSurec, DoluDiskIyilesir) {
  constexpr std::uint64_t DISK = 8ull << 20;
  const fs::path buyuk = kaynak / "sigmaz.bin", orta = kaynak / "orta.bin", kucuk = kaynak / "kucuk.bin";
  test::ornek_dosya_yaz(buyuk, 16ull << 20, 3);
  test::ornek_dosya_yaz(orta, 6ull << 20, 4);
  test::ornek_dosya_yaz(kucuk, 1ull << 20, 5);
  const bool kuruldu = kucuk_diskte(host_koku / "calisma", DISK, [&] {
    AyriHost h(host_koku);
    ASSERT_TRUE(h.hazir()) << h.gunluk();
    TestIzleyicisi v(ayar(h));
    kabul_edildi(h, v);
    if (HasFatalFailure()) return;

    // Sığmayan teklif: baştan ret, yarım dosya yok.
    v.yukle(YuklemeIstegi{{buyuk.string()}, std::nullopt, false});
    ASSERT_TRUE(test::bekle([&] { return v.ilerleme()->mesaj.oku().has_value(); })) << h.gunluk();
    const std::string ret = v.ilerleme()->mesaj.oku().value_or("");
    EXPECT_NE(ret.find(fmt::format("Yer yok: {} klasöründe 16,0 MB gerekli", h.alma_klasoru().string())),
              std::string::npos)
        << ret;
    EXPECT_TRUE(yarim_dosyalar(h.parcalar_klasoru()).empty());
    EXPECT_FALSE(dosya_bul(h.alma_klasoru(), "sigmaz.bin"));

    // Sığan teklif; yazılırken disk dolar (başka bir yazan doldurmuş gibi): aktarım düşer, yarım
    // dosyası kalmaz.
    v.ilerleme()->mesaj.yaz(std::nullopt);
    v.yukle(YuklemeIstegi{{orta.string()}, std::nullopt, false});
    ASSERT_TRUE(test::bekle([&] { return yarim_boyu(h.parcalar_klasoru()) >= (1u << 20) || v.sonuc().has_value(); }))
        << h.gunluk();
    v.gonderimi_beklet(true);
    diski_doldur(h.alma_klasoru() / "dolgu");
    v.gonderimi_beklet(false);
    ASSERT_TRUE(test::bekle([&] { return v.ilerleme()->mesaj.oku().has_value() || v.sonuc().has_value(); }))
        << h.gunluk();
    EXPECT_FALSE(dosya_bul(h.alma_klasoru(), "orta.bin")) << "disk doluyken aktarım tamamlandı";
    EXPECT_TRUE(test::bekle([&] { return yarim_dosyalar(h.parcalar_klasoru()).empty(); }, 30s))
        << "bitirilemeyen yarım dosya kaldı: " << yarim_boyu(h.parcalar_klasoru()) << " bayt";

    // Yer açılınca (doldurucu gider) sonraki aktarım tamamlanır.
    fs::remove(h.alma_klasoru() / "dolgu");
    v.ilerleme()->mesaj.yaz(std::nullopt);
    ASSERT_NO_FATAL_FAILURE(yuklenip_gelir(h, v, kucuk, test::dosya_ozeti(kucuk)));
    v.bitir();
  });
  if (!kuruldu) GTEST_SKIP() << "bağlama ad alanı kurulamadı (kök gerekir)";
}

// Bir seçim (aktarım) bütün boyuyla alma klasörünün boş yerine bakar: iki 4 MB'lık dosya 6 MB boş
// yere dosya dosya kabul edilip ikisi de ortasında "yer yok" ile düşmez; ikisi de baştan, klasörü ve
// gereken yeri söyleyen Türkçe metinle reddedilir, hiçbir şey yazılmaz.
TEST_F(IkiSurec, SigmayanSecimBastanReddedilir) {
  constexpr std::uint64_t DISK = 8ull << 20;
  const fs::path a = kaynak / "secim" / "a.bin", b = kaynak / "secim" / "b.bin";
  test::ornek_dosya_yaz(a, 4ull << 20, 11);
  test::ornek_dosya_yaz(b, 4ull << 20, 12);
  const bool kuruldu = kucuk_diskte(host_koku / "calisma", DISK, [&] {
    // Diskin 2 MB'ı dolu: 6 MB boş.
    test::ornek_dosya_yaz(host_koku / "calisma" / "dolgu", 2ull << 20, 13);
    AyriHost h(host_koku);
    ASSERT_TRUE(h.hazir()) << h.gunluk();
    TestIzleyicisi v(ayar(h));
    kabul_edildi(h, v);
    if (HasFatalFailure()) return;
    v.yukle(YuklemeIstegi{{a.string(), b.string()}, std::nullopt, false});
    // İki ret de gelince gönderilen bayt seçimin tamamına varır.
    ASSERT_TRUE(test::bekle([&] {
      return v.ilerleme()->gonderilecek_bayt.load() == (8ull << 20) &&
             v.ilerleme()->gonderilen_bayt.load() == (8ull << 20);
    })) << h.gunluk();
    const std::string ret = v.ilerleme()->mesaj.oku().value_or("");
    EXPECT_NE(ret.find(fmt::format("Yer yok: {} klasöründe 8,0 MB gerekli", h.alma_klasoru().string())),
              std::string::npos)
        << ret;
    EXPECT_EQ(ret.find("os error"), std::string::npos) << ret;
    EXPECT_TRUE(yarim_dosyalar(h.parcalar_klasoru()).empty());
    EXPECT_FALSE(dosya_bul(h.alma_klasoru(), "a.bin"));
    EXPECT_FALSE(dosya_bul(h.alma_klasoru(), "b.bin"));
    // Sığan tek dosya yine gelir.
    v.ilerleme()->mesaj.yaz(std::nullopt);
    ASSERT_NO_FATAL_FAILURE(yuklenip_gelir(h, v, a, test::dosya_ozeti(a)));
    v.bitir();
  });
  if (!kuruldu) GTEST_SKIP() << "bağlama ad alanı kurulamadı (kök gerekir)";
}

// Alma klasörünün üstü herkesin yazabildiği (yapışkan bitsiz) bir klasördeyse başka bir hesap aktarım
// sürerken klasörü başka bir ada taşıyıp yerine kendi klasörüne giden bir bağ koyabilir: host
// yazmayı ve yerleştirmeyi açtığı klasörde sürdürür, dosya orada tamamlanır; bağın gösterdiği yere
// (başka hesabın klasörüne) hiçbir şey yazılmaz.
TEST_F(IkiSurec, AktarimSurerkenAlmaKlasoruDegistirilemez) {
  const auto saldirgan = test::baska_hesap();
  if (!saldirgan) GTEST_SKIP() << "kök ve nobody hesabı gerekir";
  const fs::path dosya = kaynak / "kesilen.bin";
  test::ornek_dosya_yaz(dosya, KESILEN, 31);
  AyriHost h(host_koku);
  ASSERT_TRUE(h.hazir()) << h.gunluk();
  const fs::path calisma = h.alma_klasoru().parent_path();
  for (const fs::path& p : {dizin.yol(), host_koku}) ::chmod(p.c_str(), 0755);
  ::chmod(calisma.c_str(), 0777);
  TestIzleyicisi v(ayar(h));
  kabul_edildi(h, v);
  if (HasFatalFailure()) return;
  v.yukle(YuklemeIstegi{{dosya.string()}, std::nullopt, false});
  ASSERT_TRUE(test::bekle([&] { return yarim_boyu(h.parcalar_klasoru()) >= (1u << 20) || v.sonuc().has_value(); }))
      << h.gunluk();
  v.gonderimi_beklet(true);
  const fs::path eski = calisma / "Kestrova.eski", tuzak = calisma / "tuzak";
  ASSERT_EQ(test::baska_hesap_olarak(*saldirgan,
                                     [&] {
                                       if (::rename(h.alma_klasoru().c_str(), eski.c_str()) != 0) return 1;
                                       if (::mkdir(tuzak.c_str(), 0777) != 0 || ::chmod(tuzak.c_str(), 0777) != 0) return 2;
                                       return ::symlink(tuzak.c_str(), h.alma_klasoru().c_str()) == 0 ? 0 : 3;
                                     }),
            0);
  v.gonderimi_beklet(false);
  std::optional<fs::path> gelen;
  EXPECT_TRUE(aktarim_bekle(v, [&] { return (gelen = dosya_bul(eski, "kesilen.bin")).has_value(); }))
      << v.ilerleme()->mesaj.oku().value_or("") << "\n" << h.gunluk();
  if (gelen) {
    EXPECT_EQ(test::dosya_ozeti(*gelen), test::dosya_ozeti(dosya));
  }
  EXPECT_TRUE(fs::is_empty(tuzak)) << "bağın gösterdiği yere yazıldı";
  v.bitir();
}

// Karşıdan gelen adlar alma klasörünün dışını gösteremez: ters bölülü ".." parçaları, ayrılmış
// aygıt adları, 40 düzeyli yollar, mutlak yollar ve sürücü harfleri.
class DusmancaAdlar : public IkiSurec {
 protected:
  void SetUp() override {
    const fs::path d = kaynak / "dusman";
    test::ornek_dosya_yaz(d / "..\\..\\kacak.txt", 100, 20);
    test::ornek_dosya_yaz(d / "con.txt", 101, 21);
    test::ornek_dosya_yaz(d / "aux.tar.gz", 102, 22);
    test::ornek_dosya_yaz(d / "COM5.txt", 103, 23);
    test::ornek_dosya_yaz(d / "nul", 104, 24);
    test::ornek_dosya_yaz(d / "a:b|c?.txt", 105, 25);
    test::ornek_dosya_yaz(d / " . nokta. ", 106, 26);
    fs::path derin = d / "derin";
    std::string beklenen_derin = "dusman/derin";
    for (int i = 1; i < 40; ++i) {
      derin /= fmt::format("d{:02}", i);
      // 32 parça kalır: "dusman", "derin" ve d01..d30; son parça dosyanın kendisi olur.
      if (i <= 30) beklenen_derin += fmt::format("/d{:02}", i);
    }
    test::ornek_dosya_yaz(derin / "son.txt", 107, 27);
    auto oz = [&](const fs::path& p) { return onaltilik_yaz(*test::dosya_ozeti(p)); };
    beklenen = {
        {"dusman/", ""},
        {"dusman/dosya_/", ""},
        {"dusman/dosya_/dosya_/", ""},
        {"dusman/dosya_/dosya_/kacak.txt", oz(d / "..\\..\\kacak.txt")},
        {"dusman/dosya_con.txt", oz(d / "con.txt")},
        {"dusman/dosya_aux.tar.gz", oz(d / "aux.tar.gz")},
        {"dusman/COM5.txt", oz(d / "COM5.txt")},
        {"dusman/dosya_nul", oz(d / "nul")},
        {"dusman/a_b_c_.txt", oz(d / "a:b|c?.txt")},
        {"dusman/ nokta", oz(d / " . nokta. ")},
        {beklenen_derin, oz(derin / "son.txt")},
    };
    std::string yol = "dusman/derin";
    beklenen[yol + "/"] = "";
    for (int i = 1; i < 30; ++i) {
      yol += fmt::format("/d{:02}", i);
      beklenen[yol + "/"] = "";
    }
  }

  // Sınama klasöründe "kacak" ya da "son" adlı bir şey ancak kaynağın ve izin verilen alma
  // klasörlerinin içinde bulunabilir.
  std::vector<std::string> kacaklar(const std::vector<fs::path>& izinli) const {
    std::vector<std::string> v;
    std::error_code hk;
    for (auto it = fs::recursive_directory_iterator(dizin.yol(), hk); !hk && it != fs::recursive_directory_iterator();
         it.increment(hk)) {
      const auto ad = it->path().filename().string();
      if (ad.find("kacak") == std::string::npos && ad != "son.txt") continue;
      bool icinde = it->path().string().starts_with(kaynak.string() + "/");
      for (const auto& k : izinli) icinde = icinde || it->path().string().starts_with(k.string() + "/");
      if (!icinde) v.push_back(it->path().string());
    }
    return v;
  }

  std::map<std::string, std::string> beklenen;
};

TEST_F(DusmancaAdlar, HerIkiYondeAlanTarafinKlasorundeKalir) {
  AyriHost h(host_koku);
  ASSERT_TRUE(h.hazir()) << h.gunluk();
  TestIzleyicisi v(ayar(h));
  kabul_edildi(h, v);
  if (HasFatalFailure()) return;

  // Görüntüleyiciden hosta.
  v.yukle(YuklemeIstegi{{(kaynak / "dusman").string()}, std::nullopt, false});
  std::map<std::string, std::string> gelen;
  fs::path aktarim;
  ASSERT_TRUE(aktarim_bekle(v, [&] {
    const auto k = aktarim_klasorleri(h.alma_klasoru());
    if (k.size() != 1) return false;
    aktarim = k[0];
    gelen = test::agac_ozeti(aktarim);
    return gelen == beklenen;
  })) << v.ilerleme()->mesaj.oku().value_or("") << "\nbeklenen:\n"
      << agac_metni(beklenen) << "gelen:\n"
      << agac_metni(gelen) << h.gunluk();

  // Ham klasör teklifleri (veri akışı olmadan hemen açılırlar): "/" ile ".." parçaları, mutlak yol,
  // sürücü harfi, yalnız ayırıcı ve noktalardan oluşan ad, 40 parçalı yol.
  std::string kirk = "k";
  for (int i = 1; i < 40; ++i) kirk += "/k";
  const std::vector<std::string> adlar = {"../../kacak1", "/mutlak/kacak2", "C:\\Windows\\kacak3", "..", "..../\\//",
                                          kirk};
  const std::uint64_t ham_aktarim = 0xd05;
  for (std::size_t i = 0; i < adlar.size(); ++i) {
    DosyaTeklifi t;
    t.kimlik = 9000 + i;
    t.aktarim = ham_aktarim;
    t.adet = static_cast<std::uint32_t>(adlar.size());
    t.ad = adlar[i];
    t.saglayici_klasoru = true;
    v.gonder(OturumMesaji{t});
  }
  std::string kler = "d05";
  for (int i = 0; i < 32; ++i) kler += "/k";
  const fs::path ham = h.alma_klasoru() / "d05";
  const std::vector<fs::path> beklenen_klasorler = {ham / "dosya_/dosya_/kacak1", ham / "mutlak/kacak2",
                                                    ham / "C_/Windows/kacak3", ham / "dosya_",
                                                    h.alma_klasoru() / kler};
  ASSERT_TRUE(test::bekle([&] {
    return std::all_of(beklenen_klasorler.begin(), beklenen_klasorler.end(),
                       [](const fs::path& p) { return fs::is_directory(p); });
  }, 60s)) << test::agac_ozeti(ham).size() << "\n" << h.gunluk();
  EXPECT_FALSE(fs::exists(h.alma_klasoru() / kler / "k"));

  // Hosttan görüntüleyiciye: aynı adlar görüntüleyicinin klasöründe aynı biçimde kalır.
  v.gonder(OturumMesaji::IndirIste{{(kaynak / "dusman").string()}});
  std::map<std::string, std::string> inen;
  ASSERT_TRUE(aktarim_bekle(v, [&] {
    inen = test::agac_ozeti(indirilenler);
    return inen == beklenen;
  })) << v.ilerleme()->mesaj.oku().value_or("") << "\ninen:\n"
      << agac_metni(inen) << h.gunluk();

  EXPECT_EQ(kacaklar({h.alma_klasoru(), indirilenler, izleyici_alma}), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------------------
// Pano: hostun X panosu (kendi Xvfb'si) ile görüntüleyicinin sınama panosu arasında.

// Hostun X panosunu sahiplenen bir xclip (ön planda): her karşıladığı seçim isteğini yazar;
// hostun pano işçisinin panoya baktığı böyle görülür. Başka bir program panoyu alınca kendisi
// biter.
class Xclip {
 public:
  Xclip(const std::string& program, const std::string& gosterge, const std::string& hedef, const fs::path& dosya)
      : p_(program, {"-quiet", "-selection", "clipboard", "-t", hedef, "-i", dosya.string()}, {"DISPLAY=" + gosterge}) {}

  // Şimdiye dek karşılanan istekler (bekleyen çıktı bir saniye okunur).
  std::size_t karsilanan() {
    (void)p_.bekle([] { return false; }, 1s);
    return say();
  }
  bool karsilanmasini_bekle(std::size_t n) {
    return p_.bekle([&] { return say() >= n; }, 120s);
  }

 private:
  // xclip her istekten önce "Waiting for selection request number N" yazar.
  std::size_t say() const {
    std::size_t en = 0;
    auto tara = [&](const std::string& metin) {
      static constexpr std::string_view IZ = "selection request number ";
      for (auto yer = metin.find(IZ); yer != std::string::npos; yer = metin.find(IZ, yer + 1))
        en = std::max<std::size_t>(en, std::strtoul(metin.c_str() + yer + IZ.size(), nullptr, 10));
    };
    for (const auto& satir : p_.satirlar()) tara(satir);
    tara(p_.hata());
    return en > 0 ? en - 1 : 0;
  }

  test::CalisanProgram p_;
};

std::string dosyaya_yaz(const fs::path& yol, const std::string& icerik) {
  std::ofstream(yol, std::ios::binary) << icerik;
  return yol.string();
}

using test::pano_metni;

std::string icerik_metni(const std::vector<PanoIcerigi>& v) {
  std::string s;
  for (const auto& i : v) {
    if (const auto* m = i.al<PanoIcerigi::Metin>()) {
      s += fmt::format("  metin ({} bayt): {}\n", m->metin.size(), m->metin.substr(0, 40));
    } else {
      s += "  resim\n";
    }
  }
  return s;
}

TEST_F(IkiSurec, PanoHostunXPanosuylaPaylasilir) {
  test::XSunucusu x("640x480x24");
  if (!x.hazir()) GTEST_SKIP() << "Xvfb yok";
  auto nerede = test::komut_calistir({"which", "xclip"});
  while (!nerede.cikti.empty() && nerede.cikti.back() == '\n') nerede.cikti.pop_back();
  if (nerede.durum != 0 || nerede.cikti.empty()) GTEST_SKIP() << "xclip yok";
  const std::string xclip = nerede.cikti;
  x.ortama_yaz();
  auto host_panosu = [] {
    return test::komut_calistir({"timeout", "20", "xclip", "-o", "-selection", "clipboard"}).cikti;
  };
  const fs::path k = dizin.yol() / "pano";
  fs::create_directories(k);

  // Oturumdan önce hostun panosunda olan metin hiç gönderilmez.
  Xclip bastaki(xclip, x.gosterge(), "UTF8_STRING", dosyaya_yaz(k / "1.txt", "baştaki metin"));
  ASSERT_TRUE(test::bekle([&] { return host_panosu() == "baştaki metin"; }, 60s));
  const std::size_t oturumdan_once = bastaki.karsilanan();

  AyriHost h(host_koku, x.gosterge());
  ASSERT_TRUE(h.hazir()) << h.gunluk();
  auto pano = std::make_shared<test::KayitliPano>();
  TestIzleyicisi v(ayar(h, pano));
  auto b = v.kabulu_bekle();
  ASSERT_TRUE(b.has_value()) << h.gunluk();
  ASSERT_TRUE(b->pano_izni) << h.gunluk();
  // Hostun işçisi panoyu ilk turunda okudu (dosya listesi, sonra metin). Pano değişmedikçe sonraki
  // turlar sahibe yeniden sormaz.
  ASSERT_TRUE(bastaki.karsilanmasini_bekle(oturumdan_once + 2)) << h.gunluk();

  // Sonraki değişiklik gönderilir.
  Xclip ikinci(xclip, x.gosterge(), "UTF8_STRING", dosyaya_yaz(k / "2.txt", "ikinci metin"));
  ASSERT_TRUE(test::bekle([&] { return !pano->yazilan_icerikler().empty(); }, 60s)) << h.gunluk();
  EXPECT_EQ(pano->yazilan_icerikler(), std::vector<PanoIcerigi>{pano_metni("ikinci metin")});

  // Görüntüleyiciden gelen host panosuna konur ve geri gönderilmez. İkinci kopyalama panoya
  // konduğunda hostun işçisi birincisini çoktan okumuştur.
  pano->kopyala(pano_metni("görüntüleyiciden"));
  ASSERT_TRUE(test::bekle([&] { return host_panosu() == "görüntüleyiciden"; }, 60s)) << h.gunluk();
  pano->kopyala(pano_metni("yine görüntüleyiciden"));
  ASSERT_TRUE(test::bekle([&] { return host_panosu() == "yine görüntüleyiciden"; }, 60s)) << h.gunluk();
  Xclip ucuncu(xclip, x.gosterge(), "UTF8_STRING", dosyaya_yaz(k / "3.txt", "üçüncü"));
  ASSERT_TRUE(test::bekle([&] { return pano->yazilan_icerikler().size() >= 2; }, 60s)) << h.gunluk();
  EXPECT_EQ(pano->yazilan_icerikler(), (std::vector<PanoIcerigi>{pano_metni("ikinci metin"), pano_metni("üçüncü")}))
      << icerik_metni(pano->yazilan_icerikler());

  // Sınırı aşan metin (262145 karakter) gönderilmez; sınırdaki (262144) gönderilir.
  Xclip uzun(xclip, x.gosterge(), "UTF8_STRING", dosyaya_yaz(k / "4.txt", std::string(PANO_METIN_SINIRI + 1, 'x')));
  ASSERT_TRUE(uzun.karsilanmasini_bekle(2)) << h.gunluk();
  // Okundu ve tutuldu: pano değişmedikçe yeniden sorulmaz.
  const std::size_t uzun_okuma = uzun.karsilanan();
  EXPECT_TRUE(test::hep_tutar([&] { return uzun.karsilanan() == uzun_okuma; }, 1500ms)) << uzun.karsilanan();
  Xclip sinirda(xclip, x.gosterge(), "UTF8_STRING", dosyaya_yaz(k / "5.txt", std::string(PANO_METIN_SINIRI, 'y')));
  ASSERT_TRUE(test::bekle([&] { return pano->yazilan_icerikler().size() >= 3; }, 60s)) << h.gunluk();
  EXPECT_EQ(pano->yazilan_icerikler(),
            (std::vector<PanoIcerigi>{pano_metni("ikinci metin"), pano_metni("üçüncü"),
                                      pano_metni(std::string(PANO_METIN_SINIRI, 'y'))}))
      << icerik_metni(pano->yazilan_icerikler());

  // Hostta kopyalanan dosyalar aktarım olarak gelir ve görüntüleyicinin panosuna dosya listesi
  // olarak konur.
  const fs::path kaynaklar = dizin.yol() / "kopyalanan";
  test::ornek_dosya_yaz(kaynaklar / "p1.txt", 1000, 30);
  test::ornek_dosya_yaz(kaynaklar / "p2.bin", 1 << 20, 31);
  const std::string uri = fmt::format("file://{}\r\nfile://{}\r\n", (kaynaklar / "p1.txt").string(),
                                      (kaynaklar / "p2.bin").string());
  Xclip dosyalar(xclip, x.gosterge(), "text/uri-list", dosyaya_yaz(k / "6.uri", uri));
  ASSERT_TRUE(test::bekle([&] { return !pano->yazilan_listeler().empty(); }, 120s))
      << v.ilerleme()->mesaj.oku().value_or("") << "\n" << h.gunluk();
  const auto listeler = pano->yazilan_listeler();
  ASSERT_EQ(listeler.size(), 1u);
  auto liste = listeler[0];
  std::sort(liste.begin(), liste.end());
  ASSERT_EQ(liste.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const fs::path p = liste[i];
    EXPECT_EQ(p.filename(), i == 0 ? "p1.txt" : "p2.bin");
    // Görüntüleyicinin alma klasöründe, aktarımın kendi klasöründe kalır (panoya konan dosyalar
    // indirilenlere taşınmaz).
    EXPECT_EQ(p.parent_path().parent_path(), izleyici_alma) << p;
    EXPECT_EQ(test::dosya_ozeti(p), test::dosya_ozeti(kaynaklar / p.filename()));
  }
  // Panoyu alan program dosya listesini metin olarak da verir (xclip her isteğe aynı baytları
  // verir); sahip değişirken işçinin iki okuması arasına düşen bir tur bu metni bir kez
  // gönderebilir. Başka içerik gelmez.
  const auto icerikler = pano->yazilan_icerikler();
  for (std::size_t i = 3; i < icerikler.size(); ++i) {
    const auto* m = icerikler[i].al<PanoIcerigi::Metin>();
    EXPECT_TRUE(m && m->metin == uri) << icerik_metni(icerikler);
  }
}

Baytlar gurultu(std::uint32_t g, std::uint32_t y, std::uint32_t tohum) {
  Baytlar v(std::size_t{g} * y * 4);
  std::uint32_t x = tohum * 2654435761u + 1;
  for (auto& b : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return v;
}

TEST_F(IkiSurec, PanoResmiKucukseIcerikBuyukseDosyaOlarakGelir) {
  test::XSunucusu x("640x480x24");
  if (!x.hazir()) GTEST_SKIP() << "Xvfb yok";
  auto nerede = test::komut_calistir({"which", "xclip"});
  while (!nerede.cikti.empty() && nerede.cikti.back() == '\n') nerede.cikti.pop_back();
  if (nerede.durum != 0 || nerede.cikti.empty()) GTEST_SKIP() << "xclip yok";
  const fs::path k = dizin.yol() / "pano";
  fs::create_directories(k);
  auto yaz = [&](const std::string& ad, const Baytlar& b) {
    std::ofstream(k / ad, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
    return k / ad;
  };

  // Hostun pano işçisi ilk turunda panodakini başlangıç sayar ve göndermez. Resim ondan sonra
  // kopyalanmalı: işçinin ilk turu (dosya listesi, sonra metin) bu metnin sahibine sorulunca biter.
  Xclip bastaki(nerede.cikti, x.gosterge(), "UTF8_STRING", yaz("1.txt", Baytlar{'a'}));
  x.ortama_yaz();
  ASSERT_TRUE(test::bekle(
      [] { return test::komut_calistir({"timeout", "20", "xclip", "-o", "-selection", "clipboard"}).cikti == "a"; },
      60s));
  const std::size_t oturumdan_once = bastaki.karsilanan();

  AyriHost h(host_koku, x.gosterge());
  ASSERT_TRUE(h.hazir()) << h.gunluk();
  auto pano = std::make_shared<test::KayitliPano>();
  TestIzleyicisi v(ayar(h, pano));
  auto b = v.kabulu_bekle();
  ASSERT_TRUE(b.has_value()) << h.gunluk();
  ASSERT_TRUE(b->pano_izni) << h.gunluk();
  ASSERT_TRUE(bastaki.karsilanmasini_bekle(oturumdan_once + 2)) << h.gunluk();

  // Sınırın altındaki PNG olduğu gibi Pano iletisiyle gelir.
  const Baytlar kucuk = *png_kodla(48, 32, gurultu(48, 32, 1));
  ASSERT_LE(kucuk.size(), PANO_RESIM_SINIRI);
  Xclip r1(nerede.cikti, x.gosterge(), "image/png", yaz("kucuk.png", kucuk));
  ASSERT_TRUE(test::bekle([&] { return !pano->yazilan_icerikler().empty(); }, 60s)) << h.gunluk();
  const auto ilk_icerikler = pano->yazilan_icerikler();
  ASSERT_FALSE(ilk_icerikler.empty());
  for (const PanoIcerigi& i : ilk_icerikler) EXPECT_EQ(i, PanoIcerigi{PanoIcerigi::Resim{kucuk}});

  // Sınırı aşan PNG hostta bir pano resmi dosyası olur ve dosya olarak aktarılır; görüntüleyicinin
  // panosuna o tek dosyanın listesi konur.
  const Baytlar buyuk = *png_kodla(600, 600, gurultu(600, 600, 2));
  ASSERT_GT(buyuk.size(), PANO_RESIM_SINIRI);
  Xclip r2(nerede.cikti, x.gosterge(), "image/png", yaz("buyuk.png", buyuk));
  ASSERT_TRUE(test::bekle([&] { return !pano->yazilan_listeler().empty(); }, 120s))
      << v.ilerleme()->mesaj.oku().value_or("") << "\n" << h.gunluk();
  const auto listeler = pano->yazilan_listeler();
  ASSERT_EQ(listeler.size(), 1u);
  ASSERT_EQ(listeler[0].size(), 1u);
  const fs::path gelen = listeler[0][0];
  EXPECT_TRUE(gelen.filename().string().starts_with("Kestrova-pano-")) << gelen;
  EXPECT_EQ(gelen.extension(), ".png");
  EXPECT_EQ(gelen.parent_path().parent_path(), izleyici_alma) << gelen;
  EXPECT_EQ(test::dosya_ozeti(gelen), sha256_ozeti(buyuk));
  // Hostta da tek pano resmi dosyası yazıldı (aynı resim yeniden kodlanmaz, yeni dosya açılmaz).
  std::size_t host_resimleri = 0;
  for (const auto& e : fs::directory_iterator(h.alma_klasoru()))
    if (e.path().filename().string().starts_with("Kestrova-pano-")) ++host_resimleri;
  EXPECT_EQ(host_resimleri, 1u);
  EXPECT_EQ(pano->yazilan_icerikler().size(), ilk_icerikler.size());
}

}  // namespace
}  // namespace kestrova
