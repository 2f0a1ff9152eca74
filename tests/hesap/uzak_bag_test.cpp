// Uzak hesap bağı: hostun bağ yazıcısı, denetimi ve düşme bildirimi (dosyalar ve sınama hesap
// sunucusu), görüntüleyici akışı bu süreçteki gerçek bir oturum sunucusuna karşı (geri döngüde
// QUIC, kalıcı şifreyle gerçek el sıkışma) ve imza isteğini yanıtlamayan ham bir hosta karşı.
#include "kestrova/hesap/uzak_bag.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/host/host_kancalari.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/json.hpp"
#include "kestrova/kayitlar/koruma.hpp"
#include "tests/ortak/bellek_baglanti.hpp"
#include "tests/ortak/hesap_ortami.hpp"
#include "tests/ortak/iki_surec.hpp"
#include "tests/ortak/quic_cifti.hpp"
#include "tests/sunucular/hesap_bag_yollari.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::BagModeli;
using test::HesapOrtami;

constexpr std::string_view KALICI = "kalici-sifre-1";
// Twenty-four characters, inside the 20 to 200 that the link writer accepts (see the table in
// BagYazicisiKurallari), so a rejection in that table cannot come from this token's length.
const std::string JETON(24, 'j');

// Gives each test its own account environment and link routes. yollar is built on ortam->sunucu
// and declared after ortam, so it is destroyed before the server it was registered on; keep that
// order.
class UzakBagTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from this function with ortam and yollar still null. A derived SetUp
    // carries on after calling this one, so it has to ask IsSkipped() before it uses either of
    // them.
    if (!HesapOrtami::kullanilabilir()) GTEST_SKIP() << "güven dosyası yalnız kök hesabında geçerli";
    ortam = std::make_unique<HesapOrtami>();
    yollar = std::make_unique<test::BagYollari>(ortam->sunucu);
    acik.fill(0x3c);
  }
  // Sunucunun tanıdığı bir bağ (düşme bildirimi kabul edilsin diye) ve onun dosyası.
  void bag_kur(std::string_view sifre = KALICI) {
    // The number 5 is arbitrary. The drop notice identifies the link by the token and the device
    // key in its headers and carries an empty body, so just those two values have to match what is
    // written to the file below.
    yollar->degistir([&](BagModeli& m) { m.baglar[5] = BagModeli::Bag{onaltilik_yaz(acik), "pc", JETON}; });
    // gtest allows one stderr capture at a time. The writer's success line is swallowed here and
    // the capture closed again, so a test that wants to compare stderr exactly must start its own
    // capture after this helper has returned.
    testing::internal::CaptureStderr();
    ASSERT_EQ(uzak_bagi_yaz("firma-1", JETON, "Ayşe", std::string(sifre), acik), std::nullopt);
    (void)testing::internal::GetCapturedStderr();
  }
  // A file that cannot be read comes back as an empty string, so a missing file and an empty one
  // look alike here. Tests that care about the difference ask std::filesystem::exists as well.
  std::string dosya(const std::filesystem::path& y) { return metin_dosyasi_oku(y).deger_yoksa(std::string()); }

  std::unique_ptr<HesapOrtami> ortam;
  std::unique_ptr<test::BagYollari> yollar;
  Bayt32 acik{};
};

TEST(BagParmakIzi, SifreOlduguGibi) {
  const std::string p = bag_parmak_izi("sifre");
  EXPECT_EQ(p.size(), 64u);
  // 64 lower-case hex digits are the 32 bytes of a SHA-256 digest.
  EXPECT_EQ(p.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(p, bag_parmak_izi("sifre"));
  // The password is neither trimmed nor case-folded before hashing: one trailing space or one
  // capital letter gives another fingerprint, which the check would take for a changed password.
  EXPECT_NE(p, bag_parmak_izi("sifre "));
  EXPECT_NE(p, bag_parmak_izi("Sifre"));
  // Pins the exact input of the hash, a fixed prefix followed by the password. With a different
  // prefix the fingerprints in existing link files would stop matching and those links would be
  // dropped as if the password had changed.
  EXPECT_EQ(p, onaltilik_yaz(sha256_ozeti(std::string("kestrova-uzak-bag-parmak:sifre"))));
}

TEST_F(UzakBagTest, BagYazicisiKurallari) {
  // beklenen holds the error text, or nullopt when the link must be accepted. The rows sit on both
  // sides of each limit: a company id of 64 characters passes while 0 and 65 fail, and a token of
  // 20 or 200 passes while 19 and 201 fail. A missing password has its own message.
  struct Durum {
    std::string firma, jeton;
    std::optional<std::string> sifre;
    std::optional<std::string> beklenen;
  } durumlar[] = {
      {"f", JETON, std::nullopt, "Bu bilgisayarda kalıcı şifre yok"},
      {"", JETON, "s", "geçersiz istek"},
      {std::string(65, 'f'), JETON, "s", "geçersiz istek"},
      {"f", std::string(19, 'j'), "s", "geçersiz istek"},
      {"f", std::string(201, 'j'), "s", "geçersiz istek"},
      {std::string(64, 'f'), std::string(200, 'j'), "s", std::nullopt},
      {"f", std::string(20, 'j'), "s", std::nullopt},
  };
  for (const auto& d : durumlar) {
    // An accepted row leaves its file behind. Without this removal the existence check below could
    // be answered by an earlier row instead of the current one.
    std::filesystem::remove(uzak_bag_yolu());
    testing::internal::CaptureStderr();
    EXPECT_EQ(uzak_bagi_yaz(d.firma, d.jeton, "Ayşe", d.sifre, acik), d.beklenen) << d.firma.size() << d.jeton.size();
    (void)testing::internal::GetCapturedStderr();
    // A refused request must leave no file at all, not even a partial one, and an accepted one
    // must leave it in place by the time the call returns.
    EXPECT_EQ(std::filesystem::exists(uzak_bag_yolu()), !d.beklenen.has_value());
  }

  // Sahip adı ilk 80 karakterine (bayt değil) kesilir; anahtar sırası, koruma ve izinler.
  std::string sahip;
  // The letter takes two bytes in UTF-8, so the name is 100 characters and 200 bytes. Cutting by
  // characters keeps 80 letters, or 160 bytes; cutting at 80 bytes would keep just 40 letters and
  // fail the comparisons below.
  for (int i = 0; i < 100; ++i) sahip += "ş";
  testing::internal::CaptureStderr();
  ASSERT_EQ(uzak_bagi_yaz("firma-1", JETON, sahip, std::string(KALICI), acik), std::nullopt);
  const std::string hata = testing::internal::GetCapturedStderr();
  std::string kesik;
  for (int i = 0; i < 80; ++i) kesik += "ş";
  EXPECT_EQ(hata, "bu bilgisayar uzaktan " + kesik + " hesabına bağlandı (adres defterinden paylaşım)\n");
  const std::string ham = dosya(uzak_bag_yolu());
  // Only the two ends of the file are compared literally. The stored token between them is checked
  // by its dp1: prefix and, two lines down, by the absence of the plain token. Both ends also fix
  // the key order: firmaId, cihaz, jeton, sahip, parmak.
  EXPECT_TRUE(ham.starts_with(R"({"firmaId":"firma-1","cihaz":")" + onaltilik_yaz(acik) + R"(","jeton":"dp1:)")) << ham;
  EXPECT_TRUE(ham.ends_with(R"(","sahip":")" + kesik + R"(","parmak":")" + bag_parmak_izi(KALICI) + "\"}")) << ham;
  EXPECT_EQ(ham.find(JETON), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(uzak_bag_yolu().c_str(), &st), 0);
  // The mask removes the file type bits from st_mode. What remains must be exactly read and write
  // for the owner, with nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(UzakBagTest, DenetimTutanSifredeBagiVerir) {
  bag_kur();
  auto b = uzak_bagi_denetle(std::string(KALICI));
  ASSERT_TRUE(b);
  // The file holds the token in its protected form, so getting the original text back shows that
  // the check undoes the protection and does not just return the stored field.
  EXPECT_EQ(b->jeton, JETON);
  EXPECT_EQ(b->firmaId, "firma-1");
  EXPECT_EQ(b->sahip, "Ayşe");
  EXPECT_TRUE(std::filesystem::exists(uzak_bag_yolu()));
  // A matching password is settled from the local file alone; the server is contacted when a link
  // drops, not when it holds.
  EXPECT_TRUE(ortam->sunucu.istekler().empty());
}

// Geçerli kayıt olmayan bağ dosyası da çözülemeyen jeton da "bağ yok"tur ve dosyaya dokunulmaz.
TEST_F(UzakBagTest, BozukBagDosyasinaDokunulmaz) {
  // The third content below carries the right fingerprint on purpose. Its password comparison
  // would succeed, so the token that cannot be decoded is what makes the check return nothing.
  const std::string parmak = bag_parmak_izi(KALICI);
  // Three ways to fail: text that is not JSON, a record without parmak, and a complete record
  // whose protected token does not decode.
  for (const std::string& icerik :
       {std::string("{bozuk"), std::string(R"({"firmaId":"f","cihaz":"c","jeton":"j","sahip":"s"})"),
        R"({"firmaId":"f","cihaz":"c","jeton":"dp1:AAEC","sahip":"s","parmak":")" + parmak + "\"}"}) {
    ASSERT_TRUE(dosya_atomik_yaz(uzak_bag_yolu(), icerik, 0600));
    EXPECT_EQ(uzak_bagi_denetle(std::string(KALICI)), std::nullopt) << icerik;
    EXPECT_EQ(dosya(uzak_bag_yolu()), icerik);
    // A record that cannot be used is not a changed password. No pending file may appear, because
    // that file is what leads to a drop notice being sent.
    EXPECT_FALSE(std::filesystem::exists(bag_dustu_yolu()));
  }
  ASSERT_TRUE(dosya_atomik_yaz(uzak_bag_yolu(), "{bozuk", 0600));
  EXPECT_EQ(uzak_bagi_denetle(std::nullopt), std::nullopt);  // bozuk dosya şifresizken de kalır
  EXPECT_TRUE(std::filesystem::exists(uzak_bag_yolu()));
}

// Başka bir şifre ya da şifresizlik bağı düşürür: dosya kenara alınır, bildirim sunucuya gider,
// kabul edilince bekleyen dosya silinir ve başarı satırı yazılır.
TEST_F(UzakBagTest, SifreDegisinceBagDuserVeBildirilir) {
  // The first round replaces the permanent password and the second removes it. Both must end in
  // the same drop, with the same line on stderr and the same request.
  for (const std::optional<std::string>& yeni : {std::optional<std::string>("yeni-sifre"), std::optional<std::string>()}) {
    bag_kur();
    const std::string eski = dosya(uzak_bag_yolu());
    testing::internal::CaptureStderr();
    EXPECT_EQ(uzak_bagi_denetle(yeni), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(uzak_bag_yolu()));
    // The first check has already moved the link file aside, so this one has nothing to compare.
    // The request count of 1 further down confirms that it does not send a second notice.
    EXPECT_EQ(uzak_bagi_denetle(yeni), std::nullopt);  // ikinci denetim bağ bulmaz
    // The check does not promise that the notice has gone out by the time it returns, so the
    // results are polled: first the removal of the pending file, then the token's arrival in the
    // server model.
    EXPECT_TRUE(test::bekle([&] { return !std::filesystem::exists(bag_dustu_yolu()); }, 30s));
    EXPECT_TRUE(test::bekle([&] { return !yollar->model().dusen_jetonlar.empty(); }, 30s));
    // The pending file can disappear before the success line has reached stderr. The pause gives
    // that line time to arrive before the capture is closed and compared in full.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "uzak hesap bağı düştü (kalıcı şifre değişti); paylaşımlar kaldırıldı\n");
    auto istekler = ortam->sunucu.istekler("POST", "/kestrova/uzak-bag-dustu");
    ASSERT_EQ(istekler.size(), 1u);
    EXPECT_EQ(istekler[0].baslik("X-Kestrova-Jeton"), JETON);
    EXPECT_EQ(istekler[0].baslik("X-Kestrova-Cihaz"), onaltilik_yaz(acik));
    EXPECT_EQ(istekler[0].govde, "");
    // Both records are emptied for the second round. Otherwise the request count would be 2, and
    // the wait on dusen_jetonlar would be satisfied at once by the first round's token.
    ortam->sunucu.istekleri_temizle();
    yollar->degistir([](BagModeli& m) { m.dusen_jetonlar.clear(); });
    (void)eski;
  }
}

// Here bag_dustu_bildir is called directly instead of through the password check, so the file and
// the stderr text can be examined as soon as it returns, without polling.
TEST_F(UzakBagTest, DusmeBildirimiYanitlari) {
  // Bekleyen yok: hiçbir şey.
  bag_dustu_bildir();
  EXPECT_TRUE(ortam->sunucu.istekler().empty());
  // Okunmayan bekleyen dosya kalır, gönderilmez.
  ASSERT_TRUE(dosya_atomik_yaz(bag_dustu_yolu(), "{bozuk", 0600));
  bag_dustu_bildir();
  EXPECT_EQ(dosya(bag_dustu_yolu()), "{bozuk");
  // Jetonu çözülemeyen: silinir, gönderilmez, satır yok.
  ASSERT_TRUE(dosya_atomik_yaz(bag_dustu_yolu(), R"({"firmaId":"f","cihaz":"c","jeton":"dp1:AAEC","sahip":"s","parmak":"p"})", 0600));
  testing::internal::CaptureStderr();
  bag_dustu_bildir();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(std::filesystem::exists(bag_dustu_yolu()));
  EXPECT_TRUE(ortam->sunucu.istekler().empty());

  // The status decides the fate of the pending file. 401 and 403 end the matter just as 200 does,
  // with the same line on stderr; 404 and 500 keep the file for a later attempt and append the
  // server's own message, here "Yok".
  struct Durum {
    int durum;
    bool silinir;
    std::string satir;
  } durumlar[] = {
      {200, true, "uzak hesap bağı düştü (kalıcı şifre değişti); paylaşımlar kaldırıldı\n"},
      {401, true, "uzak hesap bağı düştü (kalıcı şifre değişti); paylaşımlar kaldırıldı\n"},
      {403, true, "uzak hesap bağı düştü (kalıcı şifre değişti); paylaşımlar kaldırıldı\n"},
      {404, false, "uzak bağ düştü bildirimi gönderilemedi (sonra yeniden denenecek): Yok\n"},
      {500, false, "uzak bağ düştü bildirimi gönderilemedi (sonra yeniden denenecek): Yok\n"},
  };
  for (const auto& d : durumlar) {
    ortam->sunucu.yol_ekle("POST", "/kestrova/uzak-bag-dustu",
                           [&](const test::HttpIstegi&) { return test::HttpYaniti::json(d.durum, R"({"message":"Yok"})"); });
    bag_kur();
    // Puts the link file where the password check would have moved it; the pending file has the
    // same format. rename replaces an existing target, so the file kept by the 404 round gives way
    // to the one for the 500 round.
    ASSERT_EQ(std::rename(uzak_bag_yolu().c_str(), bag_dustu_yolu().c_str()), 0);
    testing::internal::CaptureStderr();
    bag_dustu_bildir();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), d.satir);
    EXPECT_EQ(std::filesystem::exists(bag_dustu_yolu()), !d.silinir) << d.durum;
  }
  // Sunucuya ulaşılamıyor: dosya kalır, sonraki deneme gönderir.
  {
    // The pending file used here is the one the 500 round left behind. The address override lasts
    // until the end of this block, after which the calls reach the test server again.
    test::OrtamDegiskeni kapali("KESTROVA_API", "https://127.0.0.1:9/api");
    testing::internal::CaptureStderr();
    bag_dustu_bildir();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "uzak bağ düştü bildirimi gönderilemedi (sonra yeniden denenecek): Kestrova sunucusuna ulaşılamadı\n");
    EXPECT_TRUE(std::filesystem::exists(bag_dustu_yolu()));
  }
  ortam->sunucu.yol_ekle("POST", "/kestrova/uzak-bag-dustu",
                         [](const test::HttpIstegi&) { return test::HttpYaniti::json(200, "{}"); });
  testing::internal::CaptureStderr();
  bag_dustu_bildir();
  (void)testing::internal::GetCapturedStderr();
  // The same file has now survived a server error and an unreachable server and goes away with the
  // first accepted notice, which shows that keeping it really allows a retry.
  EXPECT_FALSE(std::filesystem::exists(bag_dustu_yolu()));
}

// ---------------------------------------------------------------------------------------------
// Görüntüleyici akışı

// Bu süreçte kendi iş parçacığında gerçek bir oturum sunucusu: kalıcı şifre, bağ yazıcısı kancası.
class IcHost {
 public:
  IcHost() {
    HostBaglami b;
    test::ornek_host_kimligi(b);
    b.kalici_sifre->yaz(std::string(KALICI));
    b.anahtar = anahtar;
    Bayt32 a = anahtar.acik();
    // The hook receives the password store and a copy of the public key, and is set before b is
    // moved into the server state below; after that move b must not be used to configure anything.
    b.kancalar.uzak_bag_kancasi = uzak_bag_kaydet(b.kalici_sifre, a);
    sunucu = host_durumu_kur(std::move(b), nullptr, nullptr);
    auto u = host_ucu_kur(test::geri_dongu());
    // gtest's fatal ASSERT macros return from the function and cannot be used in a constructor, so
    // a failed endpoint is reported by throwing.
    if (!u) throw std::runtime_error(u.hata().zincir());
    uc = *u;
    // The accept loop is queued before the thread starts. io.run() returns as soon as it has no
    // work, so starting the thread first could end it before the first connection.
    asio::co_spawn(io, baglantilari_kabul_et(sunucu, uc), asio::detached);
    is = std::thread([this] {
      io.run();
      bitti = true;
    });
  }
  // Uç kapanınca bekleyen kabul io_context'e tamamlanır; io_context o iş bitmeden durdurulup yok
  // edilseydi ucun iş parçacığı yok olmuş bir yürütücüye iş koyardı. Kabul ve oturumlar bitince
  // io_context kendiliğinden durur.
  ~IcHost() {
    uc.kapat();
    (void)test::bekle([&] { return bitti.load(); }, 30s);
    // After a normal close the run loop has already ended and this changes nothing. If the 30 s
    // wait ran out, it makes run() return so that the join below cannot block for good.
    io.stop();
    is.join();
  }
  std::string hedef() const { return "127.0.0.1:" + std::to_string(uc.yerel_adres().port()); }
  std::uint32_t numara() const { return sunucu->baglam.numara->load(); }

  AnahtarCifti anahtar = AnahtarCifti::uret();
  std::shared_ptr<OturumSunucusu> sunucu;
  Uc uc;
  asio::io_context io;
  // Set by the io thread once run() has returned and read by the destructor on the test thread,
  // hence atomic.
  std::atomic<bool> bitti{false};
  std::thread is;
};

class UzakBagAkisiTest : public UzakBagTest {
 protected:
  void SetUp() override {
    UzakBagTest::SetUp();
    // GTEST_SKIP in the base class leaves only the base SetUp; without this check a host would
    // still be started for a test that is being skipped.
    if (IsSkipped()) return;
    host = std::make_unique<IcHost>();
    ayar.hedef = host->hedef();
    ayar.baglanti = 10s;
    ayar.ileti = 5s;
  }
  // Folds both outcomes into one string, the error message or "(başarılı)", so tests can compare
  // results directly. The default record stands for a signed-in user. The host runs in this
  // process, so its stderr lands in the same capture and is kept in stderr_.
  std::string calistir(const std::string& sifre, std::optional<CihazKaydi> k = CihazKaydi{"firma-1", "cihaz-jetonu"}) {
    testing::internal::CaptureStderr();
    Bos r = uzak_bag_baslat(k, host->numara(), sifre, "Ofis PC", ayar);
    stderr_ = testing::internal::GetCapturedStderr();
    return r ? std::string("(başarılı)") : r.hata().mesaj;
  }

  std::unique_ptr<IcHost> host;
  UzakBagAyari ayar;
  std::string stderr_;
};

// The whole exchange: the start request brings the challenge, the host signs, the viewer registers
// the host key with the server, and the token from that answer goes back to the host, which writes
// it to its link file.
TEST_F(UzakBagAkisiTest, KaliciSifreyleBaglanir) {
  EXPECT_EQ(calistir(std::string(KALICI)), "(başarılı)");
  const BagModeli m = yollar->model();
  ASSERT_EQ(m.baglar.count(host->numara()), 1u);
  EXPECT_EQ(m.baglar.at(host->numara()).host_acik, onaltilik_yaz(host->anahtar.acik()));
  EXPECT_EQ(m.baglar.at(host->numara()).ad, "Ofis PC");
  EXPECT_TRUE(m.imza_retleri.empty());
  // Hostun yazdığı bağ (bu süreçte veri klasörü ortak): sunucunun verdiği jetonla.
  auto bag = uzak_bagi_denetle(std::string(KALICI));
  ASSERT_TRUE(bag);
  // The token was made by the server and passed through the viewer before the host stored it, so
  // equality here covers all three stations.
  EXPECT_EQ(bag->jeton, m.baglar.at(host->numara()).jeton);
  EXPECT_EQ(bag->sahip, "Ayşe Yılmaz");
  EXPECT_NE(stderr_.find("bu bilgisayar uzaktan Ayşe Yılmaz hesabına bağlandı (adres defterinden paylaşım)\n"),
            std::string::npos);
  std::vector<std::string> sira;
  for (const auto& i : ortam->sunucu.istekler()) sira.push_back(i.yontem + " " + i.yol);
  // The complete request list is compared, so an extra call, a repeated one or a changed order
  // fails too.
  EXPECT_EQ(sira, (std::vector<std::string>{"POST /kestrova/uzak-bagla/baslat", "POST /kestrova/uzak-bagla"}));
  const std::string kayit_govdesi = ortam->sunucu.istekler("POST", "/kestrova/uzak-bagla")[0].govde;
  EXPECT_TRUE(kayit_govdesi.starts_with(R"({"ad":"Ofis PC","hostAcik":")")) << kayit_govdesi;
  EXPECT_EQ(ortam->sunucu.istekler("POST", "/kestrova/uzak-bagla/baslat")[0].govde,
            R"({"numara":)" + std::to_string(host->numara()) + "}");
}

TEST_F(UzakBagAkisiTest, SifreVeSunucuHatalari) {
  // Giriş yoksa hiçbir şey gönderilmez.
  EXPECT_EQ(calistir(std::string(KALICI), std::nullopt), "Önce Vorn hesabınızla giriş yapın");
  // A device record without a token counts as not signed in, exactly like having no record.
  EXPECT_EQ(calistir(std::string(KALICI), CihazKaydi{"f", std::nullopt}), "Önce Vorn hesabınızla giriş yapın");
  EXPECT_TRUE(ortam->sunucu.istekler().empty());
  // Geçici şifre: oturum açılır, bağ kurulmaz, sunucuya kayıt gitmez.
  EXPECT_EQ(calistir(std::string(test::ORNEK_SIFRE)),
            "Bu şifre bilgisayarın geçici şifresi; paylaşmak için kalıcı (sabit) şifre gerekir.");
  EXPECT_TRUE(ortam->sunucu.istekler("POST", "/kestrova/uzak-bagla").empty());
  // Yanlış şifre: hostun reddi.
  EXPECT_EQ(calistir("yanlis-sifre"),
            "Kalıcı şifre hatalı. Bilgisayarın kalıcı şifresini doğru yazın; adres defterindeki kayıtta yanlış "
            "kaldıysa orayı da düzeltin.");
  // Ulaşılamayan hedef.
  ayar.hedef = "bilinmeyen hedef";
  // Just the start of the message is fixed; the rest is the text of the underlying connection
  // error.
  EXPECT_EQ(calistir(std::string(KALICI)).rfind("Bilgisayara ulaşılamadı: ", 0), 0u);
  ayar.hedef = host->hedef();
  // Başlatma çağrısının hataları.
  ortam->sunucu.ariza_koy("POST", "/kestrova/uzak-bagla/baslat", test::Ariza::MesajMetin);
  EXPECT_EQ(calistir(std::string(KALICI)), "Sınama hatası");
  ortam->sunucu.ariza_koy("POST", "/kestrova/uzak-bagla/baslat", test::Ariza::JsonDegil200);
  EXPECT_EQ(calistir(std::string(KALICI)).rfind("Failed to read JSON: ", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(uzak_bag_yolu()));
}

TEST_F(UzakBagAkisiTest, KayitVeBagYanitlari) {
  // Kaydın jetonu metin değil ya da yanıt dizi: beklenmedik yanıt; bağ yazılmaz.
  for (const char* govde : {R"({"jeton":5})", R"(["jeton"])"}) {
    yollar->degistir([&](BagModeli& m) { m.kayit_govdesi = govde; });
    EXPECT_EQ(calistir(std::string(KALICI)), "Sunucu yanıtı beklenmedik") << govde;
  }
  // The override must go before the next case. With it in place the registration would answer with
  // the malformed body again, and the signature check would not be reached.
  yollar->degistir([](BagModeli& m) { m.kayit_govdesi.reset(); });
  // Meydansız başlatma yanıtı: yine bağlanılır ve boş belge imzalatılır (sunucu bunu tanımaz).
  yollar->degistir([](BagModeli& m) { m.baslat_govdesi = R"({"firmaId":"firma-1","sahip":"A"})"; });
  EXPECT_EQ(calistir(std::string(KALICI)), "İmza geçersiz");
  // The model notes the host key with each signature it refuses. One entry shows that the
  // registration did reach the server and failed there, not on the way.
  EXPECT_EQ(yollar->model().imza_retleri, std::vector<std::string>{onaltilik_yaz(host->anahtar.acik())});
  // Boş firma kimliği: host bağı reddeder, metni sonuçtur.
  yollar->degistir([](BagModeli& m) {
    m.baslat_govdesi = R"({"meydan":"m1","firmaId":"","sahip":"A"})";
    // The replaced start answer hands out "m1" without the route having issued it, so it is added
    // by hand. Otherwise the server would refuse the registration and the host would not get to
    // see the empty company id.
    m.verilen_meydanlar.push_back("m1");
  });
  EXPECT_EQ(calistir(std::string(KALICI)), "geçersiz istek");
  EXPECT_FALSE(std::filesystem::exists(uzak_bag_yolu()));
}

// İmza isteğini hiç yanıtlamayan ama başka iletiler gönderen bir host: her ileti beklemeyi yeniden
// başlatır; iletiler kesilince süre dolar ve sonuç "desteklemiyor" metnidir.
TEST_F(UzakBagAkisiTest, ImzayiYanitlamayanHostIletilerleBeklemeyiUzatir) {
  // The regular host makes way for the raw one, and ayar.hedef points at the new endpoint before
  // the call.
  host.reset();
  AnahtarCifti host_anahtari = AnahtarCifti::uret();
  HostBaglami hb;
  test::ornek_host_kimligi(hb);
  hb.anahtar = host_anahtari;
  hb.kalici_sifre->yaz(std::string(KALICI));
  auto sunucu = host_durumu_kur(std::move(hb), nullptr, nullptr);
  auto uc = host_ucu_kur(test::geri_dongu());
  ASSERT_TRUE(uc);
  // Eight messages 250 ms apart take 2 s, twice the 1 s message limit set below. A wait that did
  // not restart would give up after about 1 s; one that restarts runs for about 3 s, the 2 s of
  // messages plus a full limit.
  constexpr int ILETI = 8;
  constexpr auto ARALIK = 250ms;
  std::atomic<bool> imza_istendi{false}, okuma_bitti{false};
  asio::io_context io;
  // The coroutine reaches its captures through this lambda object, so it has to be a named local
  // that lives until the io thread is joined; a temporary would be gone at the first suspension.
  auto ham_host = [&]() -> Gorev<void> {
    auto kb = co_await uc->kabul_et();
    if (!kb) co_return;
    auto ob = quic_oturum_baglantisi(*kb);
    auto akis = co_await ob->akis_kabul_et();
    if (!akis) co_return;
    auto e = ob->baglayici_cikar();
    if (!e) co_return;
    // The password proof is the real one, so the viewer gets through a genuine handshake. What
    // this host replaces is the behaviour after acceptance.
    auto k = co_await host_kanitlari(*sunucu, *akis, *e);
    if (!k || !std::holds_alternative<HostOturumuGirdisi>(*k)) co_return;
    KontrolAkisi a = std::get<HostOturumuGirdisi>(std::move(*k)).akis;
    const OturumMesaji::Yanit kabul{true, std::nullopt, true, false, false};
    (void)co_await test::ileti_gonder(*a.yazma, kabul);
    // Keeps reading for as long as the stream lives: it notes the signature request without
    // answering it, and its failing read at the end is how the test learns that the close has
    // arrived.
    auto okuyucu = [&imza_istendi, &okuma_bitti](std::shared_ptr<OkumaYarisi> o) -> Gorev<void> {
      for (;;) {
        auto m = co_await test::ileti_al(*o);
        if (!m) {
          okuma_bitti = true;
          co_return;
        }
        if (m->al<OturumMesaji::ImzaIste>()) imza_istendi = true;
      }
    };
    asio::co_spawn(co_await asio::this_coro::executor, okuyucu(a.okuma), asio::detached);
    asio::steady_timer t(co_await asio::this_coro::executor);
    for (int i = 0; i < ILETI; ++i) {
      t.expires_after(ARALIK);
      co_await t.async_wait(asio::use_awaitable);
      const OturumMesaji::HizmetModu ileti{false};
      (void)co_await test::ileti_gonder(*a.yazma, ileti);
    }
    // The stream and the okuyucu lambda belong to this coroutine, so it stays suspended while the
    // viewer waits out its last 1 s; 5 s leaves ample room for that.
    t.expires_after(5s);
    co_await t.async_wait(asio::use_awaitable);
  };
  asio::co_spawn(io, ham_host(), asio::detached);
  std::thread is([&] { io.run(); });

  ayar.hedef = "127.0.0.1:" + std::to_string(uc->yerel_adres().port());
  ayar.ileti = 1s;
  const auto bas = std::chrono::steady_clock::now();
  testing::internal::CaptureStderr();
  Bos r = uzak_bag_baslat(CihazKaydi{"firma-1", "cihaz-jetonu"}, 123456789, std::string(KALICI), "pc", ayar);
  (void)testing::internal::GetCapturedStderr();
  const auto gecen = std::chrono::steady_clock::now() - bas;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.hata().mesaj, "Bilgisayardaki Kestrova bu özelliği desteklemiyor; önce o bilgisayarı güncelleyin");
  // Shows that the viewer got as far as asking for the signature, so the timeout is the one under
  // test and not an earlier failure.
  EXPECT_TRUE(imza_istendi.load());
  // İletiler (8 × 250 ms) boyunca bekleme sürdü; her biri tek başına 1 s'yi aşmazdı.
  EXPECT_GE(gecen, ILETI * ARALIK);
  EXPECT_TRUE(ortam->sunucu.istekler("POST", "/kestrova/uzak-bagla").empty());
  // Akışın okuyucusu ucun kapanışını io_context yaşarken görmeli (bkz. IcHost).
  uc->kapat();
  (void)test::bekle([&] { return okuma_bitti.load(); }, 30s);
  io.stop();
  is.join();
}

TEST_F(UzakBagAkisiTest, BagliBilgisayarHesaptanCikarilir) {
  EXPECT_EQ(calistir(std::string(KALICI)), "(başarılı)");
  ASSERT_TRUE(uzak_bagi_kaldir(CihazKaydi{"firma-1", "cihaz-jetonu"}, host->numara()));
  EXPECT_EQ(yollar->model().baglar.count(host->numara()), 0u);
  // The number travels in the path of the DELETE request, and one call is enough to remove the
  // link from the account.
  EXPECT_EQ(ortam->sunucu.istekler("DELETE", "/kestrova/uzak-bagla/" + std::to_string(host->numara())).size(), 1u);
  EXPECT_EQ(uzak_bagi_kaldir(std::nullopt, 5).hata().mesaj, "Önce Vorn hesabınızla giriş yapın");
}

}  // namespace
}  // namespace kestrova
