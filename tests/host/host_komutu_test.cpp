// `kestrova host` ayrı bir süreç olarak, geçici veri klasörleriyle: afiş, şifre seçenekleri,
// geri döngüde gerçek bir görüntüleyici el sıkışması, dolu kapı, devir ve hizmet kipi.
#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <iterator>
#include <thread>

#include <sodium.h>
#include <unistd.h>

#include <fmt/core.h>
#include <fmt/format.h>

#include "cekirdek/baglanti/imza.hpp"
#include "cekirdek/baglanti/kesif_ag.hpp"
#include "cekirdek/oturum/oturum.hpp"
#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/giris/giris.hpp"
#include "kestrova/hizmet/devir.hpp"
#include "kestrova/hizmet/host_hizmet.hpp"
#include "kestrova/host/host_komutu.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"
#include "tests/ortak/gorev_calistir.hpp"
#include "tests/ortak/ham_izleyici.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/quic_cifti.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/sunucular/sinyal_sunucusu.hpp"

namespace kestrova {
namespace {

using test::CalisanProgram;
using test::GeciciDizin;
using test::OrtamDegiskeni;
using namespace asio::experimental::awaitable_operators;

// The line that tells the tests the host is up. In service mode it is looked for in the log file
// instead of the output, and its absence shows that startup failed before this point.
constexpr std::string_view BEKLENIYOR = "Bağlantı bekleniyor…";

// Reads the file as raw bytes. A file that cannot be opened gives an empty string, so waiting
// loops may call this before the host has created it.
std::string dosya_metni(const std::filesystem::path& yol) {
  std::ifstream f(yol, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Şu an boş bir UDP kapısı (hemen bırakılır).
std::uint16_t bos_kapi() {
  // Port 0 lets the system pick a free port, which `local_endpoint` then reveals; the socket
  // closes on return so that the child process can bind the number.
  asio::io_context io;
  asio::ip::udp::socket s(io, asio::ip::udp::endpoint(asio::ip::address_v4::any(), 0));
  return s.local_endpoint().port();
}

// Her test kendi veri, makine ve ortak klasörüyle; aynı klasörler bu süreçte de geçerlidir (test
// kimliği ve devir dosyası hazırlayabilsin diye).
class HostKomutu : public ::testing::Test {
 protected:
  // Must stay the first member: `degerler` builds its paths from it, and members are initialised
  // in the order they are declared.
  GeciciDizin dizin;
  // Yerel ağ yanıtlayıcısı yalnız geri döngüde, her sınamanın kendi kapısında dinler.
  std::uint16_t kesif_kapisi = bos_kapi();
  // An empty value means that the variable has to be absent, not blank. The event prefix joins the
  // process id with a counter, so two tests do not share event names. The language is fixed to
  // C.UTF-8 so that system error texts are predictable.
  std::vector<std::pair<std::string, std::optional<std::string>>> degerler = {
      {"KESTROVA_KESIF_DINLEME", fmt::format("127.0.0.1:{}", kesif_kapisi)},
      {"HOME", (dizin.yol() / "ev").string()},
      {"LOCALAPPDATA", (dizin.yol() / "yerel").string()},
      {"ProgramData", (dizin.yol() / "makine").string()},
      {"KESTROVA_ORTAK", (dizin.yol() / "ortak").string()},
      {"PUBLIC", (dizin.yol() / "genel").string()},
      {"XDG_RUNTIME_DIR", (dizin.yol() / "calisma").string()},
      {"KESTROVA_OLAY_ONEKI", fmt::format("sinama-{}-{}-", ::getpid(), sayac++)},
      {"KESTROVA_SUNUCU", std::nullopt},
      {"KESTROVA_SENTETIK", std::nullopt},
      {"DISPLAY", std::nullopt},
      {"XDG_DATA_HOME", std::nullopt},
      {"LC_ALL", std::nullopt},
      {"LC_MESSAGES", std::nullopt},
      {"LANGUAGE", std::nullopt},
      {"LANG", "C.UTF-8"},
      {"SUDO_UID", std::nullopt},
      {"PKEXEC_UID", std::nullopt},
  };
  std::vector<std::unique_ptr<OrtamDegiskeni>> ortamlar;

  // Applies the values to the test process. Entries that a test adds to `degerler` later reach the
  // child processes alone, through `ortam()`.
  void SetUp() override {
    for (const auto& [ad, deger] : degerler) ortamlar.push_back(std::make_unique<OrtamDegiskeni>(ad, deger));
  }

  // Builds the child's environment: "LANG=C.UTF-8" for a set variable and the bare name "DISPLAY"
  // for one to be removed. Tests append further entries to the result to override earlier ones of
  // the same name.
  std::vector<std::string> ortam() const {
    std::vector<std::string> v;
    for (const auto& [ad, deger] : degerler) v.push_back(deger ? ad + "=" + *deger : ad);
    return v;
  }

  // Starts the host and returns while it is still running, for tests that watch its output;
  // `calistir` waits for the end and returns exit code and texts.
  std::unique_ptr<CalisanProgram> baslat(const std::vector<std::string>& argumanlar) {
    std::vector<std::string> a{"host"};
    a.insert(a.end(), argumanlar.begin(), argumanlar.end());
    return std::make_unique<CalisanProgram>(test::program_yolu(), a, ortam());
  }

  test::ProgramSonucu calistir(const std::vector<std::string>& argumanlar) {
    std::vector<std::string> a{"host"};
    a.insert(a.end(), argumanlar.begin(), argumanlar.end());
    return test::program_calistir(test::program_yolu(), a, ortam());
  }

  static inline int sayac = 0;
};

// Afiş satırları arasından ön eki taşıyanın geri kalanı.
std::optional<std::string> alan(const std::vector<std::string>& satirlar, std::string_view onek) {
  // The first match wins. If the prefix is the whole line, the result is an empty string that
  // still has a value, so `has_value()` also serves to test for fixed lines.
  for (const auto& s : satirlar)
    if (s.starts_with(onek)) return s.substr(onek.size());
  return std::nullopt;
}

struct Baglanti {
  // Starts out as an error, so an attempt that stops early cannot be mistaken for a successful
  // handshake.
  Sonuc<GoruntuleyiciElSikismasi> sonuc = Hata("çalışmadı");
};

// Geri döngüde gerçek QUIC üzerinde görüntüleyici el sıkışması; bağlantı sonra kapatılır.
Baglanti izleyici_baglan(std::uint16_t kapi, std::string sifre) {
  // Failures at each stage (endpoint, connection, handshake) end up in the same `sonuc`, so the
  // caller needs to check one value. A wrong password shows up there as well.
  Baglanti b;
  auto uc = istemci_ucu_kur(OTURUM_ETIKETI);
  if (!uc) {
    b.sonuc = uc.hata();
    return b;
  }
  // The lambda captures by reference, which works because the task is run to its end here, before
  // `b` and `uc` go out of scope.
  test::gorev_calistir([&]() -> Gorev<int> {
    auto hedef = SoketAdresi(asio::ip::make_address("127.0.0.1"), kapi);
    auto q = co_await uc->baglan(hedef);
    if (!q) {
      b.sonuc = q.hata();
      co_return 0;
    }
    auto ob = quic_oturum_baglantisi(*q);
    // A new key pair for every call, so the host meets a different viewer each time and the
    // password alone has to decide.
    ElSikismaGirdisi g = test::ornek_izleyici(std::move(sifre), AnahtarCifti::uret());
    g.klavye = "tr-q";
    b.sonuc = co_await goruntuleyici_el_sikismasi(*ob, std::move(g));
    if (b.sonuc) {
      // Oturumu düzgünce bitir: host kapatana dek (en çok birkaç saniye) bekle.
      Baytlar govde;
      oturum_mesaji_kodla(OturumMesaji{OturumMesaji::OturumuBitir{}}, govde);
      (void)co_await b.sonuc->akis.yazma->yaz(test::ham_cerceve(govde));
      // The `||` ends the wait as soon as either side finishes: the host closing the connection or
      // ten seconds passing. A host that does not close therefore cannot hang the test.
      asio::steady_timer sinir(co_await asio::this_coro::executor, std::chrono::seconds(10));
      (void)co_await (ob->kapanmayi_bekle() || sinir.async_wait(asio::use_awaitable));
    }
    ob->kapat(KAPANIS_BITTI, GEREKCE_BITTI);
    co_return 0;
  });
  // The endpoint is closed after the task is done, since the connection inside the task depends on
  // it.
  uc->kapat();
  return b;
}

// Ekran yokken (DISPLAY ayarsız) `--sentetik` verilmeden host başlamaz: deneme resmini sessizce
// sunmaz, yakalamanın hatasını söyler.
TEST_F(HostKomutu, EkransizVeSentetiksizHostBaslamaz) {
  // The fixture removes DISPLAY, so there is no screen to capture. Port 0 keeps the test clear of
  // ports already in use, leaving the screen as the reason for the failure.
  const auto r = calistir({"--sunucu-yok", "--port", "0"});
  EXPECT_EQ(r.kod, 1);
  EXPECT_EQ(r.hata, "Hata: X ekranına bağlanılamadı (DISPLAY ayarlı mı?)\n");
  EXPECT_EQ(r.cikti.find(BEKLENIYOR), std::string::npos);
}

// Kimlik yazılamazsa hata yazılamayan dosyayı ve sistemin nedenini, kullanıcının dilinde söyler
// (yalnız iletilerin dili ortamdan gelir); koruma anahtarı bozuksa kimlik dosyasını değil anahtar
// dosyasını adlandırır.
TEST_F(HostKomutu, BaslatamayanHataDosyaninAdiVeNedeniyle) {
  // The call is used as a probe: it returns null if the locale is not installed. The next line
  // sets the test process back to "C".
  if (!std::setlocale(LC_MESSAGES, "tr_TR.UTF-8")) GTEST_SKIP() << "tr_TR.UTF-8 yereli kurulu değil";
  std::setlocale(LC_MESSAGES, "C");
  // Veri klasörünün yerinde sıradan bir dosya: kimlik yazılamaz.
  const auto dosya = dizin.yol() / "dosya";
  std::ofstream(dosya) << "x";
  struct Durum {
    const char* dil;
    std::string neden;
  };
  for (const Durum& d : {Durum{"tr_TR.UTF-8", "Bir dizin değil"}, Durum{"C.UTF-8", "Not a directory"}}) {
    // The appended LOCALAPPDATA and LANG follow the fixture's own values and override them for
    // this child. `calistir` cannot be used here because it passes the plain environment.
    auto o = ortam();
    o.push_back("LOCALAPPDATA=" + dosya.string());
    o.push_back(std::string("LANG=") + d.dil);
    const auto r = test::program_calistir(test::program_yolu(), {"host", "--sentetik", "--sunucu-yok", "--port", "0"}, o);
    EXPECT_EQ(r.kod, 1);
    // The path named is that of the lock file, which lies below a plain file instead of a folder.
    // The sentence stays Turkish in both runs and only the system's reason changes language.
    EXPECT_EQ(r.hata, fmt::format("Hata: Kimlik dosyası yazılamadı: {}: {}\n", (dosya / "Kestrova" / "kimlik.bin.kilit").string(),
                                  d.neden));
  }
  // Bozuk koruma anahtarı: yeni kimlik korunamaz; hata anahtar dosyasını adlandırır.
  const auto anahtar = dizin.yol() / "ev" / ".config" / "Kestrova" / "koruma-anahtari.bin";
  std::filesystem::create_directories(anahtar.parent_path());
  std::ofstream(anahtar) << "bozuk";
  // Back to the normal environment, where the data folder is usable, so the broken key file is
  // what makes this start fail.
  const auto r = calistir({"--sentetik", "--sunucu-yok", "--port", "0"});
  EXPECT_EQ(r.kod, 1);
  EXPECT_EQ(r.hata, fmt::format("Hata: Kimlik dosyası yazılamadı: veri korunamadı: {}: geçerli bir koruma anahtarı değil\n",
                                anahtar.string()));
}

TEST_F(HostKomutu, AfisKimliktenGelirParolaylaBaglanilirDoluKapiReddedilir) {
  // Verilen (düz) kimlik dosyası: numara ve güvenlik kodu ondan hesaplanır, dosya korunur.
  std::array<std::uint8_t, 32> tohum{};
  // A random seed means the expected number and code have to be computed from the file's content;
  // fixed values in the host could not pass.
  randombytes_buf(tohum.data(), tohum.size());
  const auto kimlik = veri_klasoru() / "kimlik.bin";
  std::ofstream(kimlik, std::ios::binary).write(reinterpret_cast<const char*>(tohum.data()), 32);
  const auto anahtar = AnahtarCifti::tohumdan(tohum);
  const std::uint32_t numara = numara_hesapla(anahtar.acik());

  const std::uint16_t kapi = bos_kapi();
  auto host = baslat({"--sentetik", "--sinama", "--sunucu-yok", "--port", std::to_string(kapi)});
  ASSERT_TRUE(host->satiri_bekle(std::string(BEKLENIYOR))) << host->hata();
  // Also read further down for the "Bağlandı" line, which the host prints after this point, so it
  // must remain a reference to the growing list and not become a copy.
  const auto& s = host->satirlar();
  // The title depends on the effective user, so the test accepts whichever form fits the account
  // it runs under.
  EXPECT_EQ(s.front(), ::geteuid() == 0 ? "Kestrova 0.1.0 (yönetici)" : "Kestrova 0.1.0");
  EXPECT_EQ(alan(s, "  Numara : "), numara_bicimle(numara));
  EXPECT_EQ(alan(s, "  Güvenlik kodu: "), parmak_izi_yaz(anahtar.acik()));
  EXPECT_TRUE(alan(s, "  Sınama kipi: fare ve klavye uygulanmaz").has_value());
  // Neither line may appear: the host was started without a server and no permanent password is
  // stored.
  EXPECT_FALSE(alan(s, "  İnternet: ").has_value());
  EXPECT_FALSE(alan(s, "  Kalıcı şifre").has_value());
  const auto adres = alan(s, "  Adres  : ");
  ASSERT_TRUE(adres.has_value());
  EXPECT_TRUE(adres->ends_with(fmt::format(":{}", kapi))) << *adres;
  const auto sifre = alan(s, "  Şifre  : ");
  ASSERT_TRUE(sifre.has_value());
  EXPECT_EQ(sifre->size(), 6u);
  // The file held 32 raw bytes at the start; the "KSK1" beginning shows that the host has
  // rewritten it in another form.
  EXPECT_TRUE(dosya_metni(kimlik).starts_with("KSK1"));

  // Aynı kapıda ikinci host hemen "Hata: …" ile biter; sistemin hata metni kullanıcının dilinde.
  const auto ikinci = calistir({"--sentetik", "--sunucu-yok", "--port", std::to_string(kapi)});
  EXPECT_EQ(ikinci.kod, 1);
  EXPECT_TRUE(ikinci.hata.starts_with("Hata: ")) << ikinci.hata;
  EXPECT_TRUE(ikinci.hata.ends_with(": Address already in use\n")) << ikinci.hata;
  EXPECT_EQ(ikinci.cikti.find(BEKLENIYOR), std::string::npos);
  if (std::setlocale(LC_MESSAGES, "tr_TR.UTF-8")) {
    std::setlocale(LC_MESSAGES, "C");
    auto o = ortam();
    // Overrides the C.UTF-8 of the fixture for this run. The block is left out where the Turkish
    // locale is not installed.
    o.push_back("LANG=tr_TR.UTF-8");
    const auto turkce = test::program_calistir(test::program_yolu(),
                                               {"host", "--sentetik", "--sunucu-yok", "--port", std::to_string(kapi)}, o);
    EXPECT_EQ(turkce.kod, 1);
    EXPECT_TRUE(turkce.hata.ends_with(": Adres zaten kullanımda\n")) << turkce.hata;
  }

  // Afişteki şifreyle gerçek bir görüntüleyici bağlanır; bitince konsol yeni şifreyi yazar.
  auto b = izleyici_baglan(kapi, *sifre);
  ASSERT_TRUE(b.sonuc.tamam()) << b.sonuc.hata().zincir();
  EXPECT_EQ(b.sonuc->bilgi.numara, numara);
  ASSERT_TRUE(host->satiri_bekle("Bağlantı bitti")) << host->hata();
  EXPECT_TRUE(alan(s, "Bağlandı: ") == std::optional<std::string>("izleyici (987 654 321)"));
  // A separate wait is needed because the new password may be printed after the "Bağlantı bitti"
  // line.
  ASSERT_TRUE(host->bekle([&] { return alan(host->satirlar(), "Yeni şifre: ").has_value(); }))
      << fmt::format("{}", fmt::join(host->satirlar(), "\n")) << host->hata();
  const auto yeni = alan(host->satirlar(), "Yeni şifre: ");
  EXPECT_NE(yeni, sifre);
  // Eski şifre artık geçmez, yenisi geçer.
  EXPECT_FALSE(izleyici_baglan(kapi, *sifre).sonuc.tamam());
  // Comes right after a refused attempt on purpose: a wrong password must not use up or replace
  // the current one.
  EXPECT_TRUE(izleyici_baglan(kapi, *yeni).sonuc.tamam());
}

// Sunucu adresiyle başlayan host sinyal sunucusuna kaydolur ve sunucunun verdiği numarayı numara
// dosyasına yazar; ayrı bir `kestrova sina` süreci o numarayla, sunucu üzerinden bağlanıp hostun
// resmini alır.
TEST_F(HostKomutu, SunucuyaKaydolurVerilenNumarayaSunucuUzerindenBaglanilir) {
  constexpr std::uint32_t VERILEN = 555000111;
  test::SinyalSunucusuAyari ayar;
  // Gives the same number whatever key registers, so the test knows in advance a number that does
  // not come from the host's identity.
  ayar.numara_ver = [](const AcikAnahtar&) { return VERILEN; };
  test::SinyalSunucusu sunucu(ayar);

  auto host = baslat({"--sentetik", "--port", "0", "--sunucu", sunucu.adres()});
  ASSERT_TRUE(host->satiri_bekle(std::string(BEKLENIYOR))) << host->hata();
  // The waiting line appears before registration is finished, so the banner can only say that the
  // connection is being made.
  EXPECT_EQ(alan(host->satirlar(), "  İnternet: "), std::optional<std::string>("Sunucuya bağlanılıyor…"));
  const auto sifre = alan(host->satirlar(), "  Şifre  : ");
  ASSERT_TRUE(sifre.has_value());

  bool kayitli = false;
  // Polls for up to 1200 × 50 ms, about a minute. Both conditions are needed, since the server may
  // know the number before the host has written it to the file.
  for (int i = 0; i < 1200 && !kayitli; ++i) {
    kayitli = sunucu.kayitli_mi(VERILEN) && dosya_metni(ortak_klasor() / "numara.txt") == std::to_string(VERILEN);
    if (!kayitli) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(kayitli) << host->hata();

  // Yerel ağda da sunucunun verdiği numarayla bulunur (başlangıçtaki türetilmiş numarayla değil).
  KesifAgAyari kesif;
  // Sends the search to the loopback address and to this fixture's own port, where the host was
  // told to listen through the environment.
  kesif.yayin_adresi = "127.0.0.1";
  kesif.port = kesif_kapisi;
  const auto bulgu = test::gorev_calistir([&]() -> Gorev<std::optional<YerelDuyuru>> {
    auto r = co_await yerelde_ara(numara_sorgusu_yap(VERILEN), VERILEN, kesif);
    // Two layers are checked: the search may fail, or it may succeed and find nothing. Both become
    // an empty result.
    if (!r || !*r) co_return std::nullopt;
    co_return (*r)->duyuru;
  });
  ASSERT_TRUE(bulgu.has_value()) << "yerel ağda verilen numara yanıtlanmadı";
  EXPECT_EQ(bulgu->numara, VERILEN);

  const auto resim = dizin.yol() / "resim.ppm";
  const auto sina = test::program_calistir(
      test::program_yolu(),
      {"sina", std::to_string(VERILEN), "--sifre", *sifre, "--betik", "yok", "--cikti", resim.string(), "--sunucu",
       sunucu.adres()},
      ortam());
  ASSERT_EQ(sina.kod, 0) << sina.cikti << sina.hata;
  // The header proves that a full picture of 1280 × 720 arrived, not just that the command ended
  // with code 0.
  EXPECT_TRUE(dosya_metni(resim).starts_with("P6 1280 720 255\n"));
  // At least one lookup reached the signalling server, so the number was resolved there.
  EXPECT_GE(sunucu.gozlem().bul, 1u);
  ASSERT_TRUE(host->satiri_bekle("Bağlantı bitti")) << host->hata();
}

TEST_F(HostKomutu, KaliciSifreSecenekleri) {
  if (::geteuid() != 0) GTEST_SKIP() << "yönetici olarak çalışmalı";
  struct Durum {
    std::vector<std::string> argumanlar;
    int kod;
    std::string cikti;
    std::string hata;
    bool dosya_var;
  };
  // Komut satırındaki şifre için önce tek satırlık uyarı gelir.
  const std::string uyari = std::string(*komut_satiri_sifresi_uyarisi({"host", "--kalici-sifre-belirle", "x"})) + "\n";
  // The rows depend on their order, because they share one password file: the second creates it,
  // the third overwrites it, the fourth deletes it, and the fifth shows that deleting a missing
  // password still succeeds.
  const std::vector<Durum> durumlar = {
      // Uzunluk yönetici denetiminden sonra bakılır.
      {{"--kalici-sifre-belirle", "kisa"}, 1, "", uyari + "Hata: Kalıcı şifre en az 8 karakter olmalı\n", false},
      {{"--kalici-sifre-belirle", "uzun-sifre-1"}, 0, "Kalıcı şifre kaydedildi\n", uyari, true},
      // İkisi birlikte: şifre yazılır, silinmez.
      {{"--kalici-sifre-sil", "--kalici-sifre-belirle", "uzun-sifre-2"}, 0, "Kalıcı şifre kaydedildi\n", uyari, true},
      {{"--kalici-sifre-sil"}, 0, "Kalıcı şifre silindi\n", "", false},
      {{"--kalici-sifre-sil"}, 0, "Kalıcı şifre silindi\n", "", false},
  };
  for (const auto& d : durumlar) {
    const auto r = calistir(d.argumanlar);
    EXPECT_EQ(r.kod, d.kod) << d.argumanlar[0];
    EXPECT_EQ(r.cikti, d.cikti) << d.argumanlar[0];
    EXPECT_EQ(r.hata, d.hata) << d.argumanlar[0];
    EXPECT_EQ(std::filesystem::exists(kalici_sifre_yolu()), d.dosya_var) << d.argumanlar[0];
  }
  // Kaydedilen şifre hostta okunur: afişte yalnız tanımlı olduğu yazılır.
  ASSERT_EQ(calistir({"--kalici-sifre-belirle", "gizli-kalici-9"}).kod, 0);
  auto host = baslat({"--sentetik", "--sunucu-yok", "--port", "0"});
  ASSERT_TRUE(host->satiri_bekle(std::string(BEKLENIYOR))) << host->hata();
  EXPECT_TRUE(alan(host->satirlar(), "  Kalıcı şifre tanımlı (gözetimsiz erişim açık)").has_value());
  // The banner may say that a password exists, but no line may contain the password itself.
  for (const auto& s : host->satirlar()) EXPECT_EQ(s.find("gizli-kalici-9"), std::string::npos);
}

TEST_F(HostKomutu, YoneticiOlmayanKaliciSifreyiNeKoyarNeSiler) {
  test::GeciciKullanici kullanici(dizin.yol());
  if (!kullanici.hazir()) GTEST_SKIP() << "hesap yaratılamadı";
  // "x" is far below the minimum of 8 characters, yet the expected error is the one about
  // administrator rights; this fixes the order of the two checks.
  for (const std::vector<std::string>& a : {std::vector<std::string>{"host", "--kalici-sifre-belirle", "x"},
                                            std::vector<std::string>{"host", "--kalici-sifre-sil"}}) {
    // The check runs in another process under the temporary account, so the outcome has to travel
    // as an exit code: 0 for the expected refusal, 1 if the command succeeded, 2 for some other
    // error.
    const int kod = test::kullanici_olarak_surecte(kullanici, [&] {
      ::setenv("LOCALAPPDATA", (kullanici.ev() / "yerel").c_str(), 1);
      const Bos r = host_komutu(a);
      if (r.tamam()) return 1;
      return r.hata().mesaj == KALICI_SIFRE_YONETICI_GEREKIR ? 0 : 2;
    });
    EXPECT_EQ(kod, 0) << a[1];
  }
}

TEST_F(HostKomutu, DevirleBaslayanHostSifreyiVeKapiyiDevralir) {
  const std::uint16_t kapi = bos_kapi();
  auto eski = baslat({"--sentetik", "--sunucu-yok", "--port", std::to_string(kapi)});
  ASSERT_TRUE(eski->satiri_bekle(std::string(BEKLENIYOR))) << eski->hata();
  const auto numara = alan(eski->satirlar(), "  Numara : ");

  // Eski sürecin yükseltme isteği: devir dosyası yazılır, yeni süreç onunla başlatılır.
  std::vector<std::string> argumanlar;
  // The callback stands where the elevated start would happen. It stores the arguments and reports
  // success, so the test can start the new process itself.
  ASSERT_TRUE(yonetici_olarak_devam_et(veri_klasoru() / "kimlik.bin", "dv7k2m", std::nullopt, kapi, false, true,
                                       false, [&](const std::vector<std::string>& a) {
                                         argumanlar = a;
                                         return Bos{};
                                       })
                  .tamam());
  ASSERT_EQ(argumanlar.size(), 3u);
  // The arguments are used just as they were handed over. `baslat` would put one more "host" in
  // front of them.
  auto yeni = std::make_unique<CalisanProgram>(test::program_yolu(), argumanlar, ortam());
  // Eski süreç kapıyı biraz daha tutar; yeni süreç bırakılınca onu alır.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  eski->sonlandir();
  ASSERT_TRUE(yeni->satiri_bekle(std::string(BEKLENIYOR))) << yeni->hata();
  // The password is the one handed over and not the one in the old banner, which shows that it
  // came through the file.
  EXPECT_EQ(alan(yeni->satirlar(), "  Şifre  : "), "dv7k2m");
  EXPECT_EQ(alan(yeni->satirlar(), "  Numara : "), numara);
  const auto adres = alan(yeni->satirlar(), "  Adres  : ");
  ASSERT_TRUE(adres.has_value());
  EXPECT_TRUE(adres->ends_with(fmt::format(":{}", kapi))) << *adres;
  // The last argument is the path of the handover file, which holds the password; it must be gone
  // once the new host is running.
  EXPECT_FALSE(std::filesystem::exists(argumanlar.back()));
  EXPECT_TRUE(izleyici_baglan(kapi, "dv7k2m").sonuc.tamam());
}

TEST_F(HostKomutu, OlmayanDevirDosyasiylaOlagandisiBaslar) {
  // The path points to a file that was not created. The host must still reach the waiting line
  // instead of ending with an error.
  auto host = baslat({"--sentetik", "--sunucu-yok", "--port", "0", "--devam",
                      (veri_klasoru() / "devam-abcdef.json").string()});
  ASSERT_TRUE(host->satiri_bekle(std::string(BEKLENIYOR))) << host->hata();
}

TEST_F(HostKomutu, HizmetKipiYalnizGunlugeYazarVeKapanOlayindaBiter) {
  // Hizmetin yaratacağı olay (hizmet olmadan sınamanın kendisi).
  auto olay = AdliOlay::yarat(HOST_KAPAN_OLAYI);
  ASSERT_TRUE(olay.tamam()) << olay.hata().mesaj;
  const auto gunluk = hizmet_veri_klasoru() / "host.log";
  std::filesystem::create_directories(gunluk.parent_path());
  // 1048577 bytes is one more than 1024 × 1024. A log of this size is moved to host.1.log at
  // startup, and the comparison below checks that its content arrives there complete.
  const std::string eski(1048577, 'e');
  std::ofstream(gunluk, std::ios::binary) << eski;

  auto host = baslat({"--hizmet", "--sentetik", "--sunucu-yok", "--port", "0"});
  ASSERT_TRUE(host->bekle([&] { return dosya_metni(gunluk).find(BEKLENIYOR) != std::string::npos; }))
      << host->hata();
  EXPECT_EQ(dosya_metni(hizmet_veri_klasoru() / "host.1.log"), eski);
  const std::string metin = dosya_metni(gunluk);
  // The log outlives the session, so the one-time password is written there as six stars.
  EXPECT_NE(metin.find("  Şifre  : ******\n"), std::string::npos) << metin;
  olay->kur();
  // Setting the event must lead to an orderly exit with code 0. The output is compared after this,
  // when nothing more can be written.
  EXPECT_EQ(host->bitmesini_bekle(), 0);
  // Konsol hiçbir şey görmez.
  EXPECT_TRUE(host->satirlar().empty());
  EXPECT_EQ(host->hata(), "");
  AdliOlay::kaldir(HOST_KAPAN_OLAYI);
}

TEST_F(HostKomutu, HizmetKipiOlayYokkenBekler) {
  // Olay sonradan yaratılır: bekçi onu yeniden deneyerek bulur.
  AdliOlay::kaldir(HOST_KAPAN_OLAYI);
  auto host = baslat({"--hizmet", "--sentetik", "--sunucu-yok", "--port", "0"});
  const auto gunluk = hizmet_veri_klasoru() / "host.log";
  // Waiting for the log line first makes sure that the host was already running when the event is
  // created.
  ASSERT_TRUE(host->bekle([&] { return dosya_metni(gunluk).find(BEKLENIYOR) != std::string::npos; }));
  auto olay = AdliOlay::yarat(HOST_KAPAN_OLAYI);
  ASSERT_TRUE(olay.tamam());
  olay->kur();
  EXPECT_EQ(host->bitmesini_bekle(), 0);
  // There was no earlier log in this fresh folder, so nothing may have been moved aside.
  EXPECT_FALSE(std::filesystem::exists(hizmet_veri_klasoru() / "host.1.log"));
  AdliOlay::kaldir(HOST_KAPAN_OLAYI);
}


// Yerel ağ sorgusuna (geri döngüde) numara, QUIC kapısı ve adla yanıt verir.
TEST_F(HostKomutu, YerelAgSorgusunaDuyuruylaYanitVerir) {
  // Added after SetUp, so it reaches the child alone. The semicolon is deliberate: the same
  // character separates the fields of the reply.
  degerler.push_back({"COMPUTERNAME", "MASA;1"});
  const std::uint16_t kapi = bos_kapi();
  auto host = baslat({"--sentetik", "--sunucu-yok", "--port", std::to_string(kapi)});
  ASSERT_TRUE(host->satiri_bekle(std::string(BEKLENIYOR))) << host->hata();
  // Turns the grouped number from the banner back into digits. A missing line becomes an empty
  // text, which the ASSERT below then catches.
  const auto numara = numara_coz(alan(host->satirlar(), "  Numara : ").value_or(""));
  ASSERT_TRUE(numara.has_value());

  asio::io_context io;
  asio::ip::udp::socket s(io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const asio::ip::udp::endpoint hedef(asio::ip::make_address("127.0.0.1"), kesif_kapisi);
  std::optional<std::string> yanit;
  // Yanıtlayıcı afişten hemen sonra dinlemeye başlamamış olabilir: birkaç kez sorulur.
  for (int deneme = 0; deneme < 100 && !yanit; ++deneme) {
    const std::string sorgu = fmt::format("KSTV?{}", *numara);
    s.send_to(asio::buffer(sorgu), hedef);
    char tampon[256];
    // Without this, a lost reply would block the loop for good. Each query is followed by up to
    // ten looks 20 ms apart, so 100 queries take about 20 seconds at most.
    s.non_blocking(true);
    for (int bekle = 0; bekle < 10 && !yanit; ++bekle) {
      std::error_code ec;
      asio::ip::udp::endpoint kaynak;
      const auto n = s.receive_from(asio::buffer(tampon), kaynak, 0, ec);
      // Only the first `n` bytes belong to the reply; the buffer is not terminated by a zero.
      if (!ec) yanit = std::string(tampon, n);
      else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ASSERT_TRUE(yanit.has_value());
  // "MASA;1" arrives as "MASA1". If the semicolon were kept, the name would split into a fourth
  // field.
  EXPECT_EQ(*yanit, fmt::format("KSTV!{};{};MASA1", *numara, kapi));
}

}  // namespace
}  // namespace kestrova
