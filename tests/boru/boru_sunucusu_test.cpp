// Yerel kanalın sunucusu bu süreçte, elle kurulmuş bir host durumuyla; istemciler gerçek Unix
// soketinden bağlanır: oturum tablosunun hostun oturumuna koyduğu sınama hesabı, başka oturumdaki
// "nobody" ve kök.
#include "kestrova/boru/boru_sunucusu.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include "kestrova/boru/boru_iletileri.hpp"
#include "kestrova/boru/boru_istekleri.hpp"
#include "kestrova/host/host_calisma.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"
#include "tests/ortak/ham_boru.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/sinama_kanali.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::HamBoru;
using test::OrtamDegiskeni;
using test::satir_turu;
using test::tur_bekle;

constexpr std::uint32_t HOSTUN_OTURUMU = test::SinamaKanali::HOSTUN_OTURUMU;
constexpr uid_t NOBODY = test::SinamaKanali::NOBODY;

// EXPECT is used because the fatal ASSERT macros work only in functions returning void. A line
// that is not a Durum is recorded as a failure and an empty Durum is returned, so the caller's
// checks carry on with default values.
Durum durumu_oku(const std::string& satir) {
  auto s = sunucudan_json_oku(satir);
  EXPECT_TRUE(s && std::holds_alternative<Durum>(*s)) << satir;
  if (!s || !std::holds_alternative<Durum>(*s)) return {};
  return std::get<Durum>(*s);
}

// Each test starts with a fresh server whose host has the temporary password abc234 and no
// permanent one. The clients exchange raw lines, so the server's exact text, its silence and the
// order of its lines can all be checked.
class Kanal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kanal.hazir()) GTEST_SKIP() << "kök ve sınama hesabı gerekir";
  }

  // Bağlanır ve ilk satırın `Durum` olduğunu denetler.
  HamBoru istemci(std::optional<uid_t> hesap) {
    // With an empty hesap the connection is made under the test's own identity, root; otherwise
    // under the given uid.
    auto b = HamBoru::baglan(HOSTUN_OTURUMU, hesap);
    EXPECT_TRUE(b);
    // Taking the first Durum here means that the next line a test reads was caused by its own
    // actions.
    auto ilk = b->satir(5s);
    EXPECT_TRUE(ilk && satir_turu(*ilk) == "Durum") << ilk.value_or("(yok)");
    // b is an optional, so returning *b would not move by itself; the connection has to be moved
    // out explicitly.
    return std::move(*b);
  }
  HamBoru kullanici_istemcisi() { return istemci(kanal.kullanici.uid()); }

  test::SinamaKanali kanal;
  // These references are shorthand into kanal. Members are initialised in declaration order, so
  // kanal has to stay declared above them.
  HostDurumu& host = kanal.host;
  test::GeciciKullanici& kullanici = kanal.kullanici;
  std::shared_ptr<Yayin<HostOlayi>>& yayin = kanal.yayin;
  // In the tests below, Kes raises this counter, an accepted Ayarlar raises cikis and TepsiKapat
  // raises tepsi_kapatilan.
  std::atomic<int>& kesilen = kanal.kesilen;
  std::atomic<int>& cikis = kanal.cikis;
  std::atomic<int>& tepsi_kapatilan = kanal.tepsi_kapatilan;
};

TEST_F(Kanal, IlkDurumSonraYalnizDegisince) {
  // Connects directly, because istemci() would consume the first line whose content is examined
  // here.
  auto b = HamBoru::baglan(HOSTUN_OTURUMU, kullanici.uid());
  ASSERT_TRUE(b);
  auto ilk = b->satir(5s);
  ASSERT_TRUE(ilk);
  const Durum d = durumu_oku(*ilk);
  EXPECT_EQ(d.numara, 123456789u);
  EXPECT_EQ(d.gecici, "abc234");
  EXPECT_EQ(d.port, 7070);
  EXPECT_FALSE(d.kalici_var);
  ASSERT_TRUE(d.ayarlar);
  EXPECT_EQ(*d.ayarlar, Ayarlar{});  // ayar dosyası yok: varsayılanlar
  // Sessiz host hiçbir şey göndermez.
  const auto bayt = b->alinan_bayt();
  // The byte count is compared as well, which also catches output that never becomes a complete
  // line.
  EXPECT_TRUE(b->satirlar(600ms).empty());
  EXPECT_EQ(b->alinan_bayt(), bayt);
  host.gecici->yaz("yeni22");
  auto ikinci = b->satir(2s);
  ASSERT_TRUE(ikinci);
  EXPECT_EQ(durumu_oku(*ikinci).gecici, "yeni22");
  // One change yields one Durum; the same state is not sent again.
  EXPECT_TRUE(b->satirlar(300ms).empty());
}

TEST_F(Kanal, SifreYenileTamamVeHemenDurum) {
  Ayarlar a;
  // The default length is 6, the same as the size expected below, so only a different saved value
  // can show that the setting is not used.
  a.sifre_uzunlugu = 10;
  ASSERT_TRUE(ayarlari_kaydet(a));
  auto b = kullanici_istemcisi();
  ASSERT_TRUE(b.yaz(R"({"tur":"SifreYenile"})"));
  // The reply comes first, and the Durum with the new password follows as the next line.
  EXPECT_EQ(b.satir(5s), std::optional<std::string>(R"({"tur":"Tamam"})"));
  auto d = b.satir(2s);
  ASSERT_TRUE(d);
  const Durum durum = durumu_oku(*d);
  EXPECT_EQ(durum.gecici.size(), 6u);  // ayardaki uzunluğa bakılmaz
  EXPECT_NE(durum.gecici, "abc234");
  // Being different from the old password is not enough: client and host must hold the same new
  // one.
  EXPECT_EQ(host.gecici->oku(), durum.gecici);
}

TEST_F(Kanal, TepsiKurallari) {
  auto tepsi = kullanici_istemcisi();
  ASSERT_TRUE(tepsi.yaz(R"({"tur":"Tepsi"})"));
  // The pause also gives the server time to register the client, so the count can be checked on
  // the next line without polling.
  EXPECT_TRUE(tepsi.satirlar(400ms).empty());  // ilk Tepsi yanıtsız
  EXPECT_EQ(host.onaylar->gosteren_sayisi(), 1u);
  // A repeated Tepsi does get a reply, but the client is not counted twice.
  ASSERT_TRUE(tepsi.yaz(R"({"tur":"Tepsi"})"));
  EXPECT_EQ(tepsi.satir(5s), std::optional<std::string>(R"({"tur":"Tamam"})"));
  EXPECT_EQ(host.onaylar->gosteren_sayisi(), 1u);
  // Başka oturumdaki yönetici istemci tepsi olamaz.
  auto kok = istemci(std::nullopt);
  // Sent twice on purpose: had the first been accepted, the second would draw a Tamam. Silence
  // after both shows that neither was.
  ASSERT_TRUE(kok.yaz(R"({"tur":"Tepsi"})"));
  ASSERT_TRUE(kok.yaz(R"({"tur":"Tepsi"})"));
  EXPECT_TRUE(kok.satirlar(400ms).empty());
  EXPECT_EQ(host.onaylar->gosteren_sayisi(), 1u);
  // Son tepsi gidince sayı sıfırlanır, yeni istek hemen yanıtsızdır.
  tepsi.kapat();
  // The server notices the closed connection in its own time, so the count is polled for about two
  // seconds, 200 times 10 ms.
  for (int i = 0; i < 200 && host.onaylar->gosteren_sayisi() != 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(host.onaylar->gosteren_sayisi(), 0u);
  // With nobody to ask, the request gets kimlik 0; requests that are really shown count up from 1.
  auto y = host.onaylar->onay_iste("Ali", 1);
  EXPECT_EQ(y.kimlik(), 0u);
}

TEST_F(Kanal, OnaylarYalnizTepsiyeGiderYalnizTepsidenYanitlanir) {
  auto tepsi = kullanici_istemcisi();
  ASSERT_TRUE(tepsi.yaz(R"({"tur":"Tepsi"})"));
  // Same account and same session as tepsi. The one difference is that this client never sends
  // Tepsi.
  auto oteki = kullanici_istemcisi();
  // The first Tepsi has no reply to wait for, so the host's count tells when the registration is
  // done. A request made earlier would end at once without being shown.
  for (int i = 0; i < 200 && host.onaylar->gosteren_sayisi() == 0; ++i) std::this_thread::sleep_for(10ms);
  // -1 means no result yet, 0 refused, 1 allowed and 2 ended without an answer. It is declared
  // before y so that it outlives the request whose callback writes to it.
  std::atomic<int> sonuc{-1};
  auto y = host.onaylar->onay_iste("Muhasebe", 123456789);
  y.sonucta([&](std::optional<bool> c) { sonuc = c ? (*c ? 1 : 0) : 2; });
  EXPECT_EQ(tur_bekle(tepsi, "OnayIste"),
            std::optional<std::string>(R"({"tur":"OnayIste","kimlik":1,"ad":"Muhasebe","numara":123456789})"));
  EXPECT_FALSE(tur_bekle(oteki, "OnayIste", 500ms));
  // Tepsi olmayanın yanıtı sayılmaz ve yanıtsız kalır.
  ASSERT_TRUE(oteki.yaz(R"({"tur":"OnayYanit","kimlik":1,"izin":true})"));
  EXPECT_FALSE(tur_bekle(oteki, "Tamam", 500ms));
  // The request must still be open at this point, otherwise the answer from tepsi below would no
  // longer count.
  EXPECT_EQ(sonuc.load(), -1);
  ASSERT_TRUE(tepsi.yaz(R"({"tur":"OnayYanit","kimlik":1,"izin":false})"));
  EXPECT_TRUE(tur_bekle(tepsi, "Tamam"));
  // Checked without waiting, so the server has to apply the answer before it sends Tamam.
  EXPECT_EQ(sonuc.load(), 0);
  // Vazgeçilen istek tepsiden geri çekilir.
  {
    // y2 leaves its scope unanswered, and that is what triggers the withdrawal; it is the second
    // request of this test, hence kimlik 2 below.
    auto y2 = host.onaylar->onay_iste("Veli", 222222222);
    EXPECT_TRUE(tur_bekle(tepsi, "OnayIste"));
  }
  EXPECT_EQ(tur_bekle(tepsi, "OnayIptal"), std::optional<std::string>(R"({"tur":"OnayIptal","kimlik":2})"));
  EXPECT_FALSE(tur_bekle(oteki, "OnayIptal", 300ms));
}

TEST_F(Kanal, BaskaOturumdanYetkisizReddedilirYoneticiyeHizmetVerilir) {
  // istemci() would expect a Durum, so this one connects directly. The server must close before it
  // has sent a single byte, so no state reaches this account.
  auto b = HamBoru::baglan(HOSTUN_OTURUMU, NOBODY);
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->kapandi(5s));
  EXPECT_EQ(b->alinan_bayt(), 0u);
  // Reddedilen istemci sonrakini engellemez.
  auto kok = istemci(std::nullopt);
  // Root is not in the host's session either, but as administrator it is served and may set the
  // permanent password.
  ASSERT_TRUE(kok.yaz(R"({"tur":"Kalici","sifre":"uzun-kalici-sifre"})"));
  EXPECT_EQ(kok.satir(5s), std::optional<std::string>(R"({"tur":"Tamam"})"));
  auto d = kok.satir(2s);
  ASSERT_TRUE(d);
  // The new password has to show up in three places: as a flag in Durum, in the running host and
  // in the stored file. The text itself is not part of Durum.
  EXPECT_TRUE(durumu_oku(*d).kalici_var);
  EXPECT_EQ(host.kalici->oku(), std::optional<std::string>("uzun-kalici-sifre"));
  EXPECT_EQ(kalici_sifreyi_oku(), std::optional<std::string>("uzun-kalici-sifre"));
  // Aynı oturumdan ama yönetici olmayan istemci kalıcı şifreyi değiştiremez.
  auto k = kullanici_istemcisi();
  // Kalici without sifre asks for the password to be removed. After the refusal it must still be
  // there, which the check on host.kalici confirms.
  ASSERT_TRUE(k.yaz(R"({"tur":"Kalici"})"));
  EXPECT_EQ(k.satir(5s), std::optional<std::string>(R"({"tur":"Hata","mesaj":"Kalıcı şifreyi yalnız yönetici değiştirebilir"})"));
  EXPECT_TRUE(host.kalici->oku());
  // Four characters, so the minimum of eight refuses it even from an administrator.
  ASSERT_TRUE(kok.yaz(R"({"tur":"Kalici","sifre":"kisa"})"));
  EXPECT_EQ(tur_bekle(kok, "Hata"), std::optional<std::string>(R"({"tur":"Hata","mesaj":"Kalıcı şifre en az 8 karakter olmalı"})"));
  ASSERT_TRUE(kok.yaz(R"({"tur":"Kalici"})"));
  EXPECT_TRUE(tur_bekle(kok, "Tamam"));
  EXPECT_FALSE(host.kalici->oku());
}

// Reddedilen bağlantılar günlüğü doldurmaz: her aralığın ilk beşi kendi satırıyla yazılır, gerisi
// aralığın sonunda tek bir özet satırında sayılır; hiçbir ret kaybolmaz.
TEST(KanalGunlugu, RetSatirlariAralikBasinaSinirli) {
  // Builds its own channel instead of using the fixture, because the log limit is set through the
  // callback while the server is being set up: five single lines per interval of one second.
  test::SinamaKanali kanal([](BoruSunucuAyari& a) { a.ret_gunlugu = RetGunlugu::Ayar{5, 1s}; });
  if (!kanal.hazir()) GTEST_SKIP() << "kök ve sınama hesabı gerekir";
  constexpr std::size_t RET = 300;
  const auto bas = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < RET; ++i) {
    auto b = HamBoru::baglan(HOSTUN_OTURUMU, NOBODY);
    ASSERT_TRUE(b);
    // Waiting for the close means each refusal has happened before the next connection starts, so
    // there are exactly RET of them to account for.
    ASSERT_TRUE(b->kapandi(5s));
  }
  const auto gecen = std::chrono::steady_clock::now() - bas;
  const std::string tek = "başka oturumdan yetkisiz bağlantı reddedildi (6)";
  const std::string ozet_onu = "başka oturumdan ";
  const std::string ozet_sonu = " yetkisiz bağlantı daha reddedildi (son 1 saniyede)";
  std::size_t tekler = 0, ozetler = 0, sayilan = 0;
  // Reads the whole log again on every poll, so the counters start from zero each time. It
  // succeeds when single lines and summarised refusals add up to RET, for example 5 single lines
  // and one summary of 295.
  auto say = [&] {
    tekler = ozetler = sayilan = 0;
    for (const auto& s : kanal.gunluk_satirlari()) {
      if (s == tek) {
        ++tekler;
      } else if (s.starts_with(ozet_onu) && s.ends_with(ozet_sonu)) {
        ++ozetler;
        // The number is what remains between the fixed beginning and end of the summary line.
        sayilan += std::stoul(s.substr(ozet_onu.size(), s.size() - ozet_onu.size() - ozet_sonu.size()));
      } else {
        ADD_FAILURE() << "beklenmeyen satır: " << s;
      }
    }
    return tekler + sayilan == RET;
  };
  // A summary is written only at the end of its interval, so the last refusals may appear in the
  // log some time after the loop has finished.
  ASSERT_TRUE(test::bekle(say, 20s)) << tekler << " + " << sayilan;
  // Upper bound for the number of intervals touched: the cast drops the fraction of a second, and
  // the 2 makes up for that and for a partial interval at the edge. If the loop took 2.4 s, aralik
  // is 4, which allows at most 20 single lines and 4 summaries.
  const auto aralik = static_cast<std::size_t>(std::chrono::duration_cast<std::chrono::seconds>(gecen).count()) + 2;
  EXPECT_GE(tekler, 5u);
  EXPECT_LE(tekler, 5 * aralik);
  EXPECT_GE(ozetler, 1u);
  EXPECT_LE(ozetler, aralik);
}

TEST_F(Kanal, TakmaAdIkiIstemciyeDeGider) {
  auto a = kullanici_istemcisi();
  auto b = kullanici_istemcisi();
  ASSERT_TRUE(a.yaz(R"({"tur":"Takma","ad":"ofis@firma"})"));
  EXPECT_EQ(a.satir(5s), std::optional<std::string>(R"({"tur":"Tamam"})"));
  // Only the client that asked gets Tamam, but the changed state goes to both, so b sees the name
  // without having asked.
  for (HamBoru* i : {&a, &b}) {
    auto d = tur_bekle(*i, "Durum");
    ASSERT_TRUE(d);
    EXPECT_EQ(durumu_oku(*d).takma, std::optional<std::string>("ofis@firma"));
  }
  EXPECT_EQ(metin_dosyasi_oku(takma_ad_yolu()).deger_yoksa(""), "ofis@firma");
  ASSERT_TRUE(b.yaz(R"({"tur":"Takma","ad":null})"));
  EXPECT_TRUE(tur_bekle(b, "Tamam"));
  auto d = tur_bekle(a, "Durum");
  ASSERT_TRUE(d);
  EXPECT_FALSE(durumu_oku(*d).takma);
  // Clearing the name removes the file; an empty one is not left behind.
  EXPECT_FALSE(std::filesystem::exists(takma_ad_yolu()));
}

TEST_F(Kanal, TakmaAdBicimineVeBoyunaUymayanReddedilir) {
  auto a = kullanici_istemcisi();
  ASSERT_TRUE(a.yaz(R"({"tur":"Takma","ad":"ofis@firma"})"));
  EXPECT_EQ(a.satir(5s), std::optional<std::string>(R"({"tur":"Tamam"})"));
  // 99990 characters plus the 10 of "@firma.com" make 100000. The line stays well below the limit
  // of 1 MiB, so it is the name that is refused, not the line.
  const std::string yuz_bin = std::string(99990, 'a') + "@firma.com";
  // 58 plus the 6 of "@firma" make 64, the longest name accepted. With one more x it has 65 and is
  // refused below.
  const std::string altmis_dort = std::string(58, 'a') + "@firma";
  // After the two overlong names come three that break the format: one with a space, one without @
  // and one with a slash.
  for (const std::string& ad : {yuz_bin, std::string(altmis_dort + "x"), std::string("ofis firma"),
                                std::string("ofis"), std::string("ofis@firma/x")}) {
    // Cut to 70 characters so that a failure does not print the name of 100000 characters.
    SCOPED_TRACE(ad.substr(0, 70));
    ASSERT_TRUE(a.yaz(fmt::format(R"({{"tur":"Takma","ad":"{}"}})", ad)));
    EXPECT_EQ(tur_bekle(a, "Hata"),
              std::optional<std::string>(fmt::format(R"({{"tur":"Hata","mesaj":"{}"}})", TAKMA_AD_GECERSIZ)));
    // Eski ad yerinde kalır.
    EXPECT_EQ(metin_dosyasi_oku(takma_ad_yolu()).deger_yoksa(""), "ofis@firma");
  }
  // Exactly at the limit: accepted, and stored uncut.
  ASSERT_TRUE(a.yaz(fmt::format(R"({{"tur":"Takma","ad":"{}"}})", altmis_dort)));
  EXPECT_TRUE(tur_bekle(a, "Tamam"));
  EXPECT_EQ(metin_dosyasi_oku(takma_ad_yolu()).deger_yoksa(""), altmis_dort);
}

TEST_F(Kanal, AyarlarOnayiYalnizYoneticiKapatir) {
  Ayarlar acik;
  acik.onay = true;
  ASSERT_TRUE(ayarlari_kaydet(acik));
  auto k = kullanici_istemcisi();
  ASSERT_TRUE(k.yaz(R"({"tur":"Ayarlar","ayarlar":{"onay":false}})"));
  EXPECT_EQ(k.satir(5s),
            std::optional<std::string>(R"({"tur":"Hata","mesaj":"Bağlanırken onay istemeyi yalnız yönetici kapatabilir"})"));
  // A refused message must leave no trace, so the counter does not move until the accepted one
  // below.
  EXPECT_EQ(cikis.load(), 0);
  // With onay left on, an ordinary user may change the other settings. The length 20 is not
  // refused but stored as 12.
  ASSERT_TRUE(k.yaz(R"({"tur":"Ayarlar","ayarlar":{"onay":true,"sifre_uzunlugu":20}})"));
  EXPECT_TRUE(tur_bekle(k, "Tamam"));
  EXPECT_EQ(cikis.load(), 1);
  EXPECT_EQ(ayarlari_oku().sifre_uzunlugu, 12u);
  auto kok = istemci(std::nullopt);
  // The same message that the user was refused above is accepted from root.
  ASSERT_TRUE(kok.yaz(R"({"tur":"Ayarlar","ayarlar":{"onay":false}})"));
  EXPECT_TRUE(tur_bekle(kok, "Tamam"));
  EXPECT_FALSE(ayarlari_oku().onay);
  // Durum ayarları dosyadan okur.
  auto d = tur_bekle(kok, "Durum");
  ASSERT_TRUE(d);
  EXPECT_FALSE(durumu_oku(*d).ayarlar->onay);
}

TEST_F(Kanal, KucukIstekler) {
  auto k = kullanici_istemcisi();
  ASSERT_TRUE(k.yaz(R"({"tur":"PanoTani"})"));
  // The delimiter j is needed because the text itself contains a closing parenthesis followed by a
  // quote, which would end a plain raw string early.
  EXPECT_EQ(k.satir(5s), std::optional<std::string>(R"j({"tur":"Bilgi","metin":"biçimler: \nmetin: Err(x)"})j"));
  ASSERT_TRUE(k.yaz(R"({"tur":"Kes"})"));
  EXPECT_TRUE(tur_bekle(k, "Tamam"));
  EXPECT_EQ(kesilen.load(), 1);
  ASSERT_TRUE(k.yaz(R"({"tur":"TepsiKapat"})"));
  EXPECT_TRUE(tur_bekle(k, "Tamam"));
  EXPECT_EQ(tepsi_kapatilan.load(), 1);
  ASSERT_TRUE(k.yaz(R"({"tur":"OnayYanit","kimlik":9,"izin":true})"));  // tepsi değil: yanıtsız
  // The OnayYanit before it draws no reply, so the next Tamam belongs to this line, and the file
  // can be read as soon as it arrives.
  ASSERT_TRUE(k.yaz(R"({"tur":"Hesap","kimlik":{"firmaId":"f1","cihaz":"c1","jeton":"j1","windowsKullanici":"S-1-5-18"}})"));
  auto t = tur_bekle(k, "Tamam");
  EXPECT_TRUE(t);
  auto kimlik = kisisel_kimlik_dosyasi_oku(veri_klasoru() / "kisisel.json");
  ASSERT_TRUE(kimlik);
  // The server does not keep the windowsKullanici sent by the client but puts in one built from
  // the uid of the connection; uid 1001 would give S-1-22-1-1001.
  EXPECT_EQ(kimlik->windowsKullanici, std::optional<std::string>("S-1-22-1-" + std::to_string(kullanici.uid())));
  EXPECT_EQ(kimlik->jeton, "j1");
  // An explicit null removes the stored identity together with its file.
  ASSERT_TRUE(k.yaz(R"({"tur":"Hesap","kimlik":null})"));
  EXPECT_TRUE(tur_bekle(k, "Tamam"));
  EXPECT_FALSE(std::filesystem::exists(veri_klasoru() / "kisisel.json"));
  // Okunamayan satırlar yanıtsız düşer, bağlantı sürer.
  (void)k.satirlar(300ms);
  // Not JSON, a message of the opposite direction, and an empty line. An error reply to one of
  // them would arrive before the Tamam of SifreYenile and fail the comparison.
  ASSERT_TRUE(k.yaz("bozuk"));
  ASSERT_TRUE(k.yaz(R"({"tur":"Tamam"})"));
  ASSERT_TRUE(k.yaz(""));
  ASSERT_TRUE(k.yaz(R"({"tur":"SifreYenile"})"));
  EXPECT_EQ(k.satir(5s), std::optional<std::string>(R"({"tur":"Tamam"})"));
}

TEST_F(Kanal, UzunSatirReddedilirBaglantiSurer) {
  auto k = kullanici_istemcisi();
  // 2 MiB'lik bir satır (sınır 1 MiB): reddedilir, fazlası atılır.
  ASSERT_TRUE(k.ham_yaz(std::string(2 * 1024 * 1024, 'x') + "\n"));
  // Would be a valid SifreYenile if the size did not matter, since the unknown key dolgu is
  // skipped. The filler alone is 1 MiB, so the JSON around it takes the line over the limit.
  ASSERT_TRUE(k.ham_yaz(R"({"tur":"SifreYenile","dolgu":")" + std::string(1024 * 1024, 'y') + "\"}\n"));
  ASSERT_TRUE(k.yaz(R"({"tur":"Kes"})"));
  // The first line to come back belongs to Kes. Neither long line is answered, and what is left of
  // them up to the newline must not be read as further messages.
  EXPECT_EQ(k.satir(10s), std::optional<std::string>(R"({"tur":"Tamam"})"));
  EXPECT_EQ(kesilen.load(), 1);
  EXPECT_EQ(host.gecici->oku(), "abc234");  // sınırı aşan SifreYenile işlenmedi
}

TEST_F(Kanal, OturumOlaylariIletilir) {
  auto k = kullanici_istemcisi();
  // YeniSifre has no line of its own on the channel, so the first thing the client sees is
  // Baglandi.
  yayin->gonder(HostOlayi{HostOlayi::YeniSifre{"x"}});
  yayin->gonder(HostOlayi{HostOlayi::Baglandi{"Ayşe", 42}});
  yayin->gonder(HostOlayi{HostOlayi::Bitti{}});
  EXPECT_EQ(k.satir(5s), std::optional<std::string>(R"({"tur":"Baglandi","ad":"Ayşe","numara":42})"));
  EXPECT_EQ(k.satir(5s), std::optional<std::string>(R"({"tur":"Bitti"})"));
}

TEST_F(Kanal, AyniOturumdaIkinciSunucuKanaliAlamaz) {
  testing::internal::CaptureStderr();
  // The name of the channel is already taken in this session. The call must give up instead of
  // waiting, otherwise the test would hang here.
  kanal.ikinci_sunucuyu_calistir();  // hemen döner
  const std::string hata = testing::internal::GetCapturedStderr();
  EXPECT_NE(hata.find("yerel kanal açılamadı: "), std::string::npos) << hata;
  // İlk sunucu çalışmayı sürdürür.
  auto b = kullanici_istemcisi();
  EXPECT_TRUE(b.yaz(R"({"tur":"Kes"})"));
  EXPECT_TRUE(tur_bekle(b, "Tamam"));
}

// Bir hesabın aynı anda en çok 32 bağlantısı olur: fazlası hiçbir şey almadan kapanır, öteki hesaplar
// (burada kök) yine bağlanır; bağlantılarından biri biten hesap yeniden bağlanabilir.
TEST_F(Kanal, HesapBasinaBaglantiSiniri) {
  constexpr int SINIR = 32;
  std::vector<HamBoru> acik;
  // Each of these clients has received its Durum, so the server has counted all 32 before the next
  // one arrives. The vector keeps them open, since a destroyed HamBoru closes its connection.
  for (int i = 0; i < SINIR; ++i) acik.push_back(kullanici_istemcisi());
  auto fazla = HamBoru::baglan(HOSTUN_OTURUMU, kullanici.uid());
  ASSERT_TRUE(fazla);
  EXPECT_TRUE(fazla->kapandi(5s));
  EXPECT_EQ(fazla->alinan_bayt(), 0u);
  // The limit counts per account, so root still gets through while the other account is full.
  auto kok = istemci(std::nullopt);
  EXPECT_TRUE(kok.yaz(R"({"tur":"Kes"})"));
  EXPECT_TRUE(tur_bekle(kok, "Tamam"));
  // Biten konuşmanın yeri sunucuda kapanışı görülünce boşalır: yeni bağlantı durumunu alana dek.
  acik.pop_back();
  EXPECT_TRUE(test::bekle(
      [&] {
        // Every try opens a new connection. A refused one closes without a line and leads to
        // another try, and b closes at the end of the call, so the tries do not pile up against
        // the limit themselves.
        auto b = HamBoru::baglan(HOSTUN_OTURUMU, kullanici.uid());
        auto ilk = b ? b->satir(5s) : std::nullopt;
        return ilk && satir_turu(*ilk) == "Durum";
      },
      30s));
}

}  // namespace
}  // namespace kestrova
