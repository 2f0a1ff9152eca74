// Hostun süreç içi parçaları: konsol döngüsü, afiş, kapı seçeneği, QUIC ucunun devirde yeniden
// denenmesi, yükseltilmiş yeniden başlatmanın devir dosyası ve adlı olay.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <fmt/core.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cekirdek/tel/yayin.hpp"
#include "kestrova/hizmet/devir.hpp"
#include "kestrova/hizmet/host_hizmet.hpp"
#include "kestrova/host/host_baslangic.hpp"
#include "kestrova/host/host_calisma.hpp"
#include "kestrova/host/host_komutu.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/koruma.hpp"
#include "tests/ortak/gorev_calistir.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

using test::GeciciDizin;
using test::OrtamDegiskeni;

// ---------------------------------------------------------------------------------------------
// Konsol döngüsü

struct Konsol {
  std::vector<std::string> satirlar;
  int bitirme = 0;
  // The callbacks hold `this`, so the `Konsol` must outlive the returned value. Ending the process
  // is replaced by a counter, which lets the test look at the state afterwards.
  KonsolCikisi cikis(bool gizle) {
    KonsolCikisi c;
    c.satir_yaz = [this](const std::string& s) { satirlar.push_back(s); };
    c.yeniden_baslatmada_bitir = [this] { ++bitirme; };
    c.sifreyi_gizle = gizle;
    return c;
  }
};

TEST(KonsolHost, OlaylariSirasiylaYazarYayimlarVeBagliHucresiniTutar) {
  HostOlayKanali kanal;
  kanal.gonder({HostOlayi::Baglandi{"Ayşe", 123456789}});
  kanal.gonder({HostOlayi::Bitti{}});
  kanal.gonder({HostOlayi::YeniSifre{"k7m2pq"}});
  // 4294967295 is the largest 32-bit number: it needs four groups of digits and would show up as
  // negative if it were handled as signed.
  kanal.gonder({HostOlayi::Baglandi{"Can", 4294967295u}});
  kanal.kapat();
  BagliHucresi bagli;
  std::vector<HostOlayi> yayinlanan;
  Konsol k;
  // Kanal kapandı ve boşaldı: döngü her olayı işleyip döner.
  konsol_host_calistir(kanal, [&](const HostOlayi& o) { yayinlanan.push_back(o); }, bagli, k.cikis(false));
  EXPECT_EQ(k.satirlar, (std::vector<std::string>{"Bağlandı: Ayşe (123 456 789)", "Bağlantı bitti",
                                                   "Yeni şifre: k7m2pq", "Bağlandı: Can (4 294 967 295)"}));
  EXPECT_EQ(yayinlanan.size(), 4u);
  // The cell follows the last event: it was filled by the first connection, emptied by `Bitti` and
  // filled again by the second.
  EXPECT_EQ(bagli.oku(), (std::optional<std::pair<std::string, std::uint32_t>>{{"Can", 4294967295u}}));
  EXPECT_EQ(k.bitirme, 0);
}

TEST(KonsolHost, BaglandiSonraBittiHucreyiBosaltir) {
  HostOlayKanali kanal;
  kanal.gonder({HostOlayi::Baglandi{"Ayşe", 123456789}});
  kanal.gonder({HostOlayi::Bitti{}});
  kanal.kapat();
  BagliHucresi bagli;
  Konsol k;
  // Yayını dinleyen yoksa (hizmet kipi değil) satırlar yine yazılır.
  konsol_host_calistir(kanal, OlayYayini{}, bagli, k.cikis(false));
  // An empty `OlayYayini` must be skipped and not called, since calling an empty `std::function`
  // throws.
  EXPECT_EQ(bagli.oku(), std::nullopt);
  EXPECT_EQ(k.satirlar.size(), 2u);
}

TEST(KonsolHost, GunlugeGidenSifreGizlenir) {
  // The flag changes just the printed text. The same event without it shows the password in full,
  // as the console needs.
  EXPECT_EQ(olay_satiri({HostOlayi::YeniSifre{"k7m2pq"}}, true), "Yeni şifre: ******");
  EXPECT_EQ(olay_satiri({HostOlayi::YeniSifre{"k7m2pq"}}, false), "Yeni şifre: k7m2pq");
  EXPECT_EQ(olay_satiri({HostOlayi::YenidenBaslatiliyor{}}, false), "Yönetici yetkisiyle yeniden başlatılıyor…");
}

TEST(KonsolHost, YenidenBaslatmadaSurecBiterSonrakiOlaylarIslenmez) {
  HostOlayKanali kanal;
  kanal.gonder({HostOlayi::YenidenBaslatiliyor{}});
  // Stays unprocessed: the loop returns after the restart event even though the callback came back
  // here, so no new password is printed or published by a process that is about to end. The
  // restart event itself is still published, hence one call below.
  kanal.gonder({HostOlayi::YeniSifre{"sonraki"}});
  BagliHucresi bagli;
  int yayin = 0;
  Konsol k;
  // Kanal kapalı değil: döngü yalnız yeniden başlatma yüzünden döner.
  konsol_host_calistir(kanal, [&](const HostOlayi&) { ++yayin; }, bagli, k.cikis(false));
  EXPECT_EQ(k.bitirme, 1);
  EXPECT_EQ(k.satirlar, (std::vector<std::string>{"Yönetici yetkisiyle yeniden başlatılıyor…"}));
  EXPECT_EQ(yayin, 1);
}

// ---------------------------------------------------------------------------------------------
// Afiş

HostDurumu ornek_durum() {
  // Builds a state without a permanent password and with the internet cell in its initial state,
  // so the banner contains the basic lines alone. The cells are created here because `HostDurumu`
  // holds them through shared pointers that the banner reads.
  HostDurumu d;
  d.gecici = std::make_shared<Kilitli<std::string>>("ab12cd");
  d.kalici = std::make_shared<Kilitli<std::optional<std::string>>>();
  d.numara = std::make_shared<std::atomic<std::uint32_t>>(272030147);
  d.internet = internet_hucresi_kur(false);
  d.port = 7070;
  d.guvenlik_kodu = "34A1·9907·C802";
  d.ip = "192.0.2.7";
  return d;
}

TEST(HostAfisi, IstegeBagliSatirlar) {
  {
    const auto d = ornek_durum();
    EXPECT_EQ(afis_satirlari(d, false),
              (std::vector<std::string>{"Kestrova 0.1.0", "  Numara : 272 030 147", "  Şifre  : ab12cd",
                                        "  Adres  : 192.0.2.7:7070", "  Güvenlik kodu: 34A1·9907·C802",
                                        "Bağlantı bekleniyor…"}));
  }
  {
    auto d = ornek_durum();
    d.yonetici = true;
    d.sinama = true;
    // Without an address the line stays and shows "?" before the port.
    d.ip.reset();
    d.kalici->yaz("uzun-kalici-sifre");
    d.internet->yaz(InternetDurumu{false, "Sunucuya bağlanılıyor…"});
    const auto v = afis_satirlari(d, true);
    EXPECT_EQ(v, (std::vector<std::string>{
                     "Kestrova 0.1.0 (yönetici)", "  Numara : 272 030 147", "  Şifre  : ******",
                     "  Kalıcı şifre tanımlı (gözetimsiz erişim açık)", "  Adres  : ?:7070",
                     "  Güvenlik kodu: 34A1·9907·C802", "  Sınama kipi: fare ve klavye uygulanmaz",
                     "  İnternet: Sunucuya bağlanılıyor…", "Bağlantı bekleniyor…"}));
    // The banner may say that a permanent password exists, but its text must not appear in any
    // line.
    for (const auto& s : v) EXPECT_EQ(s.find("uzun-kalici-sifre"), std::string::npos);
  }
}

// ---------------------------------------------------------------------------------------------
// Seçenekler

TEST(HostSecenekleri, KapiDegeri) {
  // Accepted are digits with at most one leading plus, up to 65535; everything else falls back to
  // 7070. So 65536 and 70000 are out of range, "8080x" and " 80" are not trimmed or cut short, and
  // "0" is a valid value that must not be mistaken for a missing one.
  const std::vector<std::pair<std::optional<std::string>, std::uint16_t>> durumlar = {
      {std::nullopt, 7070}, {"8080", 8080}, {"+8080", 8080}, {"70000", 7070}, {"abc", 7070}, {"-1", 7070},
      {"", 7070},           {"+", 7070},    {"-", 7070},     {"65535", 65535}, {"65536", 7070}, {"0", 0},
      {"8080x", 7070},      {" 80", 7070},
  };
  for (const auto& [deger, beklenen] : durumlar)
    EXPECT_EQ(host_kapisi_ayristir(deger), beklenen) << deger.value_or("(yok)");
}

TEST(HostSecenekleri, BayraklarVeDegerler) {
  // Cleared so that a server set in the tester's environment cannot influence the check for an
  // absent one.
  OrtamDegiskeni sunucu{"KESTROVA_SUNUCU", std::nullopt};
  const auto s = host_secenekleri_oku({"host", "--sinama", "--port", "+9000", "--pano-kapali", "--sunucu-yok",
                                       "--kalici-sifre-belirle"});
  EXPECT_TRUE(s.sinama);
  EXPECT_FALSE(s.sentetik);
  EXPECT_FALSE(s.pano);
  EXPECT_EQ(s.port, 9000);
  EXPECT_EQ(s.sunucu, std::nullopt);
  // Son sözcük olan --kalici-sifre-belirle değersizdir: yok sayılır.
  EXPECT_EQ(s.kalici_belirle, std::nullopt);
  EXPECT_FALSE(s.kalici_sil);
  const auto t = host_secenekleri_oku({"host", "--sunucu", "ornek.test:7000", "--devam", "/x/devam-abcdef.json"});
  EXPECT_EQ(t.sunucu, "ornek.test:7000");
  EXPECT_EQ(t.devam, std::filesystem::path("/x/devam-abcdef.json"));
  EXPECT_TRUE(t.pano);
}

// ---------------------------------------------------------------------------------------------
// QUIC ucunun açılışı

struct SayanKurucu {
  int cagri = 0;
  int basarisiz_kalan = 0;  // bu kadar çağrı başarısız, sonra gerçek uç
  UcKurucu kurucu() {
    return [this](std::uint16_t) -> Sonuc<Uc> {
      ++cagri;
      // Each call uses up one failure. With 3, the calls 1 to 3 fail and the fourth opens an
      // endpoint, so `cagri` ends at 4.
      if (basarisiz_kalan-- > 0) return Hata("kapı kullanımda");
      // Ignores the requested port and lets the system choose one on loopback, so the test does
      // not depend on 7070 being free.
      return host_ucu_kur(SoketAdresi(asio::ip::make_address("127.0.0.1"), 0));
    };
  }
};

TEST(HostUcu, DevirsizTekDenemeDevirdeEnCok41) {
  struct Durum {
    bool devir;
    int basarisiz;
    int beklenen_cagri;
    bool acilir;
  };
  // Without a handover there is one attempt. With one there are at most 41, the first and 40
  // repeats: 40 failures still succeed on the last attempt, while 1000 failures give up after the
  // 41st.
  const std::vector<Durum> durumlar = {
      {false, 0, 1, true}, {false, 1, 1, false}, {true, 3, 4, true}, {true, 40, 41, true}, {true, 1000, 41, false},
  };
  for (const auto& d : durumlar) {
    SayanKurucu k;
    k.basarisiz_kalan = d.basarisiz;
    auto uc = test::gorev_calistir([&]() -> Gorev<std::optional<Uc>> {
      // The last argument shortens the pause between attempts to 1 ms, so the cases with 40 pauses
      // finish quickly.
      auto r = co_await host_uc_noktasi_ac(7070, d.devir, k.kurucu(), std::chrono::milliseconds(1));
      if (!r) {
        EXPECT_EQ(r.hata().mesaj, "kapı kullanımda");
        co_return std::nullopt;
      }
      co_return *r;
    });
    EXPECT_EQ(k.cagri, d.beklenen_cagri) << d.devir << " " << d.basarisiz;
    EXPECT_EQ(uc.has_value(), d.acilir) << d.devir << " " << d.basarisiz;
    if (uc) uc->kapat();
  }
}

TEST(HostUcu, DevirdeBosalanKapiyiAlir) {
  // Eski sürecin tuttuğu kapı: bir UDP soketi, yeni sürecin ikinci başarısız denemesinden sonra
  // kapatılır (eski süreç kapıyı yeni başladıktan bir süre sonra bırakır).
  asio::io_context io;
  asio::ip::udp::socket eski(io, asio::ip::udp::endpoint(asio::ip::address_v4::any(), 0));
  // Binding to port 0 let the system choose a free port, so the real number has to be read back
  // before it can be asked for again.
  const std::uint16_t kapi = eski.local_endpoint().port();
  // Proves that the held port really blocks a second endpoint; if it did not, the test would pass
  // without a single retry.
  ASSERT_FALSE(host_ucu_ac(kapi)) << "kapı tutulurken uç açılmamalı";
  int basarisiz = 0;
  const UcKurucu kurucu = [&](std::uint16_t k) {
    auto r = host_ucu_ac(k);
    // The first two attempts fail against the held socket. The second failure closes it, so the
    // third attempt succeeds and `basarisiz` stays at 2.
    if (!r && ++basarisiz == 2) eski.close();
    return r;
  };
  auto uc = test::gorev_calistir([&]() -> Gorev<std::optional<Uc>> {
    auto r = co_await host_uc_noktasi_ac(kapi, true, kurucu);
    if (!r) co_return std::nullopt;
    co_return *r;
  });
  EXPECT_EQ(basarisiz, 2);
  ASSERT_TRUE(uc.has_value());
  EXPECT_EQ(uc->yerel_adres().port(), kapi);
  uc->kapat();
}

// ---------------------------------------------------------------------------------------------
// Devir dosyası

class DevirTest : public ::testing::Test {
 protected:
  GeciciDizin dizin;
  // These variables move the data folders under the temporary directory, so the tests leave the
  // tester's own files alone. `dizin` has to be declared first because their values are built from
  // it.
  OrtamDegiskeni ev{"HOME", (dizin.yol() / "ev").string()};
  OrtamDegiskeni yerel{"LOCALAPPDATA", (dizin.yol() / "yerel").string()};
  OrtamDegiskeni makine{"ProgramData", (dizin.yol() / "makine").string()};
  // sudo and pkexec set these variables for the programs they run. They are cleared so that the
  // result does not depend on how the tests were started.
  OrtamDegiskeni sudo{"SUDO_UID", std::nullopt};
  OrtamDegiskeni pkexec{"PKEXEC_UID", std::nullopt};

  // Başlatıcının aldığı argümanlar ve o anki devir dosyası.
  std::vector<std::string> argumanlar;
  // The path is the last argument in both forms of the command line. It is empty until the
  // launcher has been called.
  std::filesystem::path yol() const { return argumanlar.empty() ? std::filesystem::path() : std::filesystem::path(argumanlar.back()); }

  // Runs the real handover with a launcher that records its arguments and returns `sonuc` instead
  // of raising privileges. The fixed values 7070, true and false come back from `devam_oku` as
  // `port`, `sinama` and `sentetik`.
  Bos devret(const std::optional<std::string>& kalici, bool arayuz, Bos sonuc = {}) {
    return yonetici_olarak_devam_et(dizin.yol() / "kimlik.bin", "ab12cd", kalici, 7070, true, false, arayuz,
                                    [&, sonuc](const std::vector<std::string>& a) {
                                      argumanlar = a;
                                      return sonuc;
                                    });
  }
};

TEST_F(DevirTest, YazilirOkunurVeSilinir) {
  ASSERT_TRUE(devret("kalici-sifre", false).tamam());
  ASSERT_EQ(argumanlar.size(), 3u);
  EXPECT_EQ(argumanlar[0], "host");
  EXPECT_EQ(argumanlar[1], "--devam");
  EXPECT_TRUE(devam_dosyasi_adi_mi(yol().filename().string())) << yol();
  EXPECT_EQ(yol().parent_path(), veri_klasoru());
  struct stat st {};
  // `lstat` looks at the entry itself, so a link would not pass on the mode of its target. The
  // mode must be 0600 because the file carries both passwords.
  ASSERT_EQ(::lstat(yol().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto d = devam_oku(yol());
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->kimlik, (dizin.yol() / "kimlik.bin").string());
  EXPECT_EQ(d->gecici, "ab12cd");
  EXPECT_EQ(d->kalici, "kalici-sifre");
  EXPECT_EQ(d->port, 7070);
  EXPECT_TRUE(d->sinama);
  EXPECT_FALSE(d->sentetik);
  EXPECT_FALSE(d->arayuz);
  // Bir devir dosyası iki kez okunmaz.
  EXPECT_FALSE(std::filesystem::exists(yol()));
  EXPECT_EQ(devam_oku(yol()), std::nullopt);
}

TEST_F(DevirTest, KalicisizVePencereDevri) {
  ASSERT_TRUE(devret(std::nullopt, true).tamam());
  // A window is continued without the "host" word, so there are two arguments here and three for
  // the console host.
  ASSERT_EQ(argumanlar.size(), 2u);
  EXPECT_EQ(argumanlar[0], "--devam");
  auto d = devam_oku(yol());
  ASSERT_TRUE(d.has_value());
  // A missing permanent password must come back as missing, not as an empty string.
  EXPECT_EQ(d->kalici, std::nullopt);
  EXPECT_TRUE(d->arayuz);
}

TEST_F(DevirTest, ReddedilenYukseltmeDosyaBirakmaz) {
  // The launcher receives the path and then fails. No new process will read the file, so
  // `yonetici_olarak_devam_et` has to delete it itself and pass the error on unchanged.
  const Bos r = devret("x", false, Hata("Kullanıcı yönetici iznini vermedi"));
  ASSERT_FALSE(r.tamam());
  EXPECT_EQ(r.hata().mesaj, "Kullanıcı yönetici iznini vermedi");
  EXPECT_FALSE(std::filesystem::exists(yol()));
  // Looks through the folder as well, in case a handover file was left under another name.
  for (const auto& g : std::filesystem::directory_iterator(veri_klasoru()))
    EXPECT_FALSE(devam_dosyasi_adi_mi(g.path().filename().string())) << g.path();
}

TEST_F(DevirTest, BeklenmeyenDosyalarKabulEdilmezVeSilinmez) {
  ASSERT_TRUE(devret("kalici-sifre", false).tamam());
  const auto asil = yol();
  const auto klasor = veri_klasoru();
  // Aynı içerik, her biri bir kuralı çiğneyen yerlerde.
  const auto bag = klasor / "devam-bbbbbb.json";
  // The link has a valid name in the right folder, so it can be refused just for being a link. The
  // next two copies break the name rule and the folder rule in the same way.
  std::filesystem::create_symlink(asil, bag);
  const auto yanlis_ad = klasor / "devam-1.json";
  std::filesystem::copy_file(asil, yanlis_ad);
  const auto baska_klasor = dizin.yol() / "devam-cccccc.json";
  std::filesystem::copy_file(asil, baska_klasor);
  std::vector<std::filesystem::path> reddedilenler = {bag, yanlis_ad, baska_klasor};
  // Giving a file to another owner needs root, so the ownership rule is checked in that case
  // alone.
  if (::geteuid() == 0) {
    const auto yabanci = klasor / "devam-dddddd.json";
    std::filesystem::copy_file(asil, yabanci);
    ASSERT_EQ(::chown(yabanci.c_str(), 12345, 12345), 0);
    reddedilenler.push_back(yabanci);
  }
  for (const auto& y : reddedilenler) {
    EXPECT_EQ(devam_oku(y), std::nullopt) << y;
    // `symlink_status` does not follow links, so this checks that the link itself is still there
    // and not merely its target.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(y))) << y;
  }
  // Bağ, hedefindeki asıl dosyayı tüketmedi.
  EXPECT_TRUE(devam_oku(asil).has_value());
}

TEST_F(DevirTest, BozukIcerikYokSayilirAmaSilinir) {
  const auto y = veri_klasoru() / "devam-eeeeee.json";
  // Valid JSON without the needed fields. Name, folder and owner are in order here, so unlike the
  // refused files above this one is deleted even though its content is rejected.
  std::ofstream(y) << "{}";
  EXPECT_EQ(devam_oku(y), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(y));
  EXPECT_EQ(devam_oku(veri_klasoru() / "devam-ffffff.json"), std::nullopt);
}

TEST(DevirAdi, Bicim) {
  // The accepted form is "devam-", six characters and ".json". "abc10l" has the right length and
  // is still refused, so the characters come from a limited set; capitals and a slash are outside
  // it too.
  const std::vector<std::pair<std::string, bool>> durumlar = {
      {"devam-abc234.json", true}, {"devam-ABC234.json", false}, {"devam-abc23.json", false},
      {"devam-abc2345.json", false}, {"devam-abc10l.json", false}, {"devam-abc234.jso", false},
      {"xdevam-abc234.json", false}, {"devam-abc/34.json", false},
  };
  for (const auto& [ad, beklenen] : durumlar) EXPECT_EQ(devam_dosyasi_adi_mi(ad), beklenen) << ad;
}

// ---------------------------------------------------------------------------------------------
// Adlı olay

TEST(AdliOlayTest, KurulunaBekleyenUyanir) {
  // The process number in the prefix keeps test runs that happen at the same time from sharing one
  // event.
  OrtamDegiskeni onek{"KESTROVA_OLAY_ONEKI", fmt::format("sinama-{}-", ::getpid())};
  const std::string ad = "Global\\Kestrova-Sinama";
  AdliOlay::kaldir(ad);
  // Opening must not create: after the removal above there is no such event, so `ac` has to fail
  // until `yarat` has run.
  EXPECT_FALSE(AdliOlay::ac(ad).tamam());
  auto yaratilan = AdliOlay::yarat(ad);
  ASSERT_TRUE(yaratilan.tamam()) << yaratilan.hata().mesaj;
  auto acilan = AdliOlay::ac(ad);
  ASSERT_TRUE(acilan.tamam()) << acilan.hata().mesaj;
  EXPECT_FALSE(acilan->kurulu_mu());
  EXPECT_FALSE(acilan->bekle(std::chrono::milliseconds(1)));
  // Waits without a limit through the second handle. It does not matter whether `kur` comes before
  // or after the wait begins, because the event stays set; if the signal were lost, `join` would
  // hang.
  std::thread bekleyen([&] { acilan->bekle(); });
  yaratilan->kur();
  bekleyen.join();
  EXPECT_TRUE(acilan->kurulu_mu());
  // Elle sıfırlanır: kurulu kalır, sıfırlanınca beklemek yine bekletir.
  EXPECT_TRUE(acilan->bekle(std::chrono::milliseconds(1)));
  yaratilan->sifirla();
  EXPECT_FALSE(acilan->kurulu_mu());
  AdliOlay::kaldir(ad);
}

// Hizmet kipindeki hostun günlüğü çalışırken de sınırlıdır: sınırı aşan yazıdan hemen sonra
// `host.1.log` olur ve yeni günlük açılır; iki parça da sınırı en çok bir yazı kadar geçer.
TEST(HostGunlugu, CalisirkenSinirdaDondurulur) {
  constexpr std::size_t PARCA = 64 * 1024;
  // `host_gunlugunu_yonlendir` redirects the standard error of the whole process, so it runs in a
  // child and the test runner keeps its own output.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    host_gunlugunu_yonlendir();
    std::string satir(PARCA, 'x');
    satir.back() = '\n';
    for (int i = 0; i < 48; ++i) {  // 3 MiB
      // The child reports through its exit code: 2 for a failed or short write, 3 for a log that
      // was not rotated in time, 4 for a failed `fstat`. `_exit` skips the exit handlers and
      // buffered output copied from the parent.
      if (::write(STDERR_FILENO, satir.data(), satir.size()) != static_cast<ssize_t>(satir.size())) ::_exit(2);
      // Yazar bekçiden yavaştır (reddedilen bağlantıların satırları gibi): günlük sınırın altına
      // inene dek beklenir; inmezse döndürülmüyor demektir.
      const auto son = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      for (;;) {
        struct stat st {};
        // Measures the file behind the descriptor and not the one at a path, so the size drops
        // when standard error itself has moved on to the new log.
        if (::fstat(STDERR_FILENO, &st) != 0) ::_exit(4);
        if (static_cast<std::uintmax_t>(st.st_size) <= HOST_GUNLUGU_SINIRI) break;
        if (std::chrono::steady_clock::now() > son) ::_exit(3);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    ::_exit(0);
  }
  int durum = 0;
  ASSERT_EQ(::waitpid(pid, &durum, 0), pid);
  ASSERT_TRUE(WIFEXITED(durum));
  EXPECT_EQ(WEXITSTATUS(durum), 0) << "günlük sınırı aştı ve döndürülmedi";
  const auto klasor = hizmet_veri_klasoru();
  std::error_code hk;
  // If the file is missing, `file_size` returns the largest possible value, so this check fails as
  // well. The next call overwrites `hk`, which is why it is examined after that one.
  EXPECT_LE(std::filesystem::file_size(klasor / "host.log", hk), HOST_GUNLUGU_SINIRI);
  const auto eski = std::filesystem::file_size(klasor / "host.1.log", hk);
  EXPECT_FALSE(hk);
  EXPECT_GT(eski, HOST_GUNLUGU_SINIRI);
  // A write starts only while the log is at or below the limit, so a rotated file can exceed it by
  // at most one piece of 65,536 bytes.
  EXPECT_LE(eski, HOST_GUNLUGU_SINIRI + PARCA);
}

// Yetkisiz bir hesap hizmetin "kapan" olayını önceden kurulu yaratıp hostu düşüremez, kökün olayını
// açıp kilidini de tutamaz: genel olaylar yalnız kökün 0700 klasöründedir. Başka bir hesabın klasörü
// ya da o klasördeki yabancı bir dosya da olay diye açılmaz.
TEST(AdliOlayTest, BaskaHesapGenelOlayiTutamaz) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  GeciciDizin dizin;
  ::chmod(dizin.yol().c_str(), 0755);
  test::GeciciKullanici kullanici(dizin.yol());
  if (!kullanici.hazir()) GTEST_SKIP() << "sınama hesabı yaratılamadı";
  const char* k = std::getenv("KESTROVA_OLAY_KLASORU");
  ASSERT_NE(k, nullptr);
  const std::filesystem::path klasor(k);

  // Hizmetten önce: hesap olayı yaratamaz (kökün klasörüne yazamaz).
  EXPECT_EQ(test::kullanici_olarak_surecte(kullanici, [] {
              // Runs in a process of the other account. The result 0 means that creation was
              // refused; 1 would mean that the account had made the event and set it in advance.
              auto o = AdliOlay::yarat(HOST_KAPAN_OLAYI);
              if (!o) return 0;
              o->kur();
              return 1;
            }),
            0);
  // Hizmet yaratır: kurulu değildir, klasör yalnız kökündür; hesap olayı açamaz.
  auto kapan = AdliOlay::yarat(HOST_KAPAN_OLAYI);
  ASSERT_TRUE(kapan) << kapan.hata().mesaj;
  EXPECT_FALSE(kapan->kurulu_mu());
  struct stat st {};
  ASSERT_EQ(::stat(klasor.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  // The mask 07777 also covers the setuid, setgid and sticky bits, so none of them may be set
  // either.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(test::kullanici_olarak_surecte(kullanici, [] { return AdliOlay::ac(HOST_KAPAN_OLAYI) ? 1 : 0; }), 0);
  EXPECT_EQ(test::kullanici_olarak_surecte(kullanici, [] { return AdliOlay::yarat(HOST_KAPAN_OLAYI) ? 1 : 0; }), 0);
  EXPECT_FALSE(kapan->kurulu_mu());
  AdliOlay::kaldir(HOST_KAPAN_OLAYI);
  EXPECT_FALSE(std::filesystem::exists(klasor));  // son olayla klasör de gider

  // Klasördeki yabancı dosya (sahibi hesap): kök onu açmaz, yerine olay da yaratmaz.
  auto sas = AdliOlay::yarat(SAS_OLAYI);
  ASSERT_TRUE(sas) << sas.hata().mesaj;
  // The name has to be exactly the one that the `HOST_KAPAN_OLAYI` event uses; with another name
  // the two refusals below would prove nothing.
  const auto yabanci = klasor / (std::string(std::getenv("KESTROVA_OLAY_ONEKI")) + "Global-Kestrova-HostKapan");
  const int fd = ::open(yabanci.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 4096), 0);
  ASSERT_EQ(::fchown(fd, kullanici.uid(), kullanici.gid()), 0);
  ::close(fd);
  EXPECT_FALSE(AdliOlay::yarat(HOST_KAPAN_OLAYI));
  EXPECT_FALSE(AdliOlay::ac(HOST_KAPAN_OLAYI));
  std::filesystem::remove(yabanci);
  AdliOlay::kaldir(SAS_OLAYI);

  // Hesabın kendi klasörü olay klasörü diye verilirse: kök oraya olay koymaz.
  const auto acik = dizin.yol() / "acik";
  // Gets mode 01777, like /tmp, so that the account can create a folder of its own inside it.
  std::filesystem::create_directories(acik);
  ::chmod(acik.c_str(), 01777);
  const auto hesabin = acik / "olaylar";
  ASSERT_EQ(test::kullanici_olarak_surecte(kullanici, [&] { return ::mkdir(hesabin.c_str(), 0700) == 0 ? 0 : 1; }), 0);
  OrtamDegiskeni baska{"KESTROVA_OLAY_KLASORU", hesabin.string()};
  EXPECT_FALSE(AdliOlay::yarat(HOST_KAPAN_OLAYI));
  // The refusal must come before anything is written: not even a partial file may remain in the
  // account's folder.
  EXPECT_TRUE(std::filesystem::is_empty(hesabin));
}


// ---------------------------------------------------------------------------------------------
// Tepsi bekçisi

TEST(TepsiBekcisiTest, BitenTepsiYenidenBaslarKapatilaniBaslamaz) {
  int baslatilan = 0;
  bool calisiyor = false;
  bool oturum_var = false;
  TepsiBekcisi b;
  // Stands in for starting the tray. It returns a function that tells whether the tray is still
  // running, or an empty one if nothing could be started, and the next round then tries again.
  // `calisiyor` is captured by reference, so the test can end the tray from outside.
  b.baslat = [&]() -> TepsiBekcisi::Yoklama {
    if (!oturum_var) return {};
    ++baslatilan;
    calisiyor = true;
    return [&] { return calisiyor; };
  };
  // Giriş ekranında (oturum yok) tepsi başlamaz; oturum açılınca sonraki tur başlatır.
  b.tur(false);
  EXPECT_EQ(baslatilan, 0);
  oturum_var = true;
  b.tur(false);
  EXPECT_EQ(baslatilan, 1);
  // Çalışırken yenisi başlatılmaz; çökünce sonraki turda başlatılır.
  b.tur(false);
  EXPECT_EQ(baslatilan, 1);
  calisiyor = false;
  // One round both notices that the tray has ended and starts the next one, so the count goes from
  // 1 to 2.
  b.tur(false);
  EXPECT_EQ(baslatilan, 2);
  // Kullanıcı tepsiyi kapattı: bekçi yalnız izler.
  calisiyor = false;
  // Two rounds, so that a restart delayed by one round would be noticed as well.
  b.tur(true);
  b.tur(true);
  EXPECT_EQ(baslatilan, 2);
  EXPECT_FALSE(b.tepsi);
}


// ---------------------------------------------------------------------------------------------
// Sınama kipinin girdi uygulayıcısı

TEST(SinamaUygulayiciTest, IsaretciHareketiDisindakiOlaylarYazilir) {
  std::vector<std::string> satirlar;
  SinamaUygulayici u([&](const std::string& s) { satirlar.push_back(s); });
  // Pointer movement is left out of the output, as it would otherwise flood it with lines.
  u.olay_uygula({GirdiOlayi::FareKonum{10, 20}});
  EXPECT_TRUE(satirlar.empty());
  // Scan codes are printed in decimal, so 0x1C appears as 28, while characters appear as
  // hexadecimal code points, so ğ becomes U+011F.
  const std::vector<std::pair<GirdiOlayi, std::string>> durumlar = {
      {GirdiOlayi::FareTus{0, true}, "[sınama] girdi: FareTus { tus: 0, basili: true }"},
      {GirdiOlayi::Teker{-1, 3}, "[sınama] girdi: Teker { dx: -1, dy: 3 }"},
      {GirdiOlayi::Tus{0x1C, true, false}, "[sınama] girdi: Tus { scancode: 28, genis: true, basili: false }"},
      {GirdiOlayi::Karakter{U'ğ'}, "[sınama] girdi: Karakter { karakter: U+011F }"},
  };
  for (const auto& [olay, satir] : durumlar) {
    satirlar.clear();
    u.olay_uygula(olay);
    EXPECT_EQ(satirlar, std::vector<std::string>{satir});
  }
  EXPECT_FALSE(u.sas_gonder());
}


// ---------------------------------------------------------------------------------------------
// Olay yayını

TEST(HostYayini, AlicilarSonrakiOlaylariAlirGeridekiEnEskileriKaybeder) {
  // Room for 16 waiting events per receiver. `gonder` returns the number of receivers, which is 0
  // here, and the event is not kept for those who subscribe later: the first value `hizli` reads
  // is 1.
  Yayin<int> y(16);
  // Alıcı yokken olay düşer.
  EXPECT_EQ(y.gonder(0), 0u);
  auto hizli = y.abone_ol();
  auto yavas = y.abone_ol();
  for (int i = 1; i <= 3; ++i) {
    y.gonder(i);
    EXPECT_EQ(hizli->al(std::chrono::nanoseconds(0)), i);
  }
  for (int i = 4; i <= 20; ++i) y.gonder(i);
  // Yavaş alıcı 20 olay geride: ilk 4'ü düştü, son 16'sı sırasıyla kaldı.
  EXPECT_EQ(yavas->kacirilan(), 4u);
  // 20 events were sent and 16 fit, so 1 to 4 are lost and reading starts at 5. The zero wait
  // makes `al` return at once, with nullopt when nothing is left.
  for (int i = 5; i <= 20; ++i) EXPECT_EQ(yavas->al(std::chrono::nanoseconds(0)), i);
  EXPECT_EQ(yavas->al(std::chrono::nanoseconds(0)), std::nullopt);
  // Bırakılan alıcı artık sayılmaz.
  yavas.reset();
  // Just `hizli` is counted now. It has not read since event 3, but falling behind costs a
  // receiver old events and not its subscription.
  EXPECT_EQ(y.gonder(21), 1u);
}

}  // namespace
}  // namespace kestrova
