// Yerel kanalın istemcisi: bu süreçteki gerçek sunucuya (sınama kanalı) oturumun kullanıcısı olarak
// bağlanan ayna, ve kanalın sahibini ya da ilk satırını yanlış veren sahte sunucular.
#include "kestrova/boru/boru_istemcisi.hpp"

#include <gtest/gtest.h>

#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "kestrova/boru/boru_platform.hpp"
#include "tests/ortak/ham_boru.hpp"
#include "tests/ortak/sinama_kanali.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::OrtamDegiskeni;

// Polls every 10 ms until the condition holds or the time is up. The condition is tested before
// the clock, so it runs at least once, and a change during the last sleep still counts. The mirror
// is updated asynchronously, so tests wait here instead of checking at once.
bool bekle(const std::function<bool()>& kosul, std::chrono::milliseconds sure = 5s) {
  const auto son = std::chrono::steady_clock::now() + sure;
  while (!kosul()) {
    if (std::chrono::steady_clock::now() > son) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Each test gets its own server and host state through kanal, and one event queue that is handed
// to the client. A test either connects to that server as the session's user, or sets
// KESTROVA_OTURUM to 9 and connects as root, with or without a fake server waiting there.
class Istemci : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the bodies can use kanal.kullanici
    // without checking it.
    if (!kanal.hazir()) GTEST_SKIP() << "kök ve sınama hesabı gerekir";
  }

  // Oturumun kullanıcısı olarak bağlanır (yönetici olmayan, hostun oturumundaki süreç gibi).
  std::optional<BoruBaglantisi> kullanici_olarak_baglan(std::shared_ptr<SinirsizKanal<OnayOlayi>> onaylar = nullptr) {
    // Just the connect call runs inside kimlikle_calistir; b carries the connection out to the
    // test body.
    std::optional<BoruBaglantisi> b;
    test::kimlikle_calistir(kanal.kullanici.uid(), [&] { b = boruya_baglan(kanal.calisma->yurutucu(), olaylar, onaylar); });
    return b;
  }

  test::SinamaKanali kanal;
  std::shared_ptr<HostOlayKanali> olaylar = std::make_shared<HostOlayKanali>();
};

TEST_F(Istemci, AynaIlkDurumdanKurulurVeGuncelKalir) {
  // Set before connecting, so both values have to arrive with the first Durum; that is why the
  // checks below need no waiting.
  kanal.host.kalici->yaz("gizli-kalici-sifre");
  kanal.host.internet->yaz(InternetDurumu{true, "İnternetten bağlanılabilir"});
  auto b = kullanici_olarak_baglan();
  ASSERT_TRUE(b);
  ASSERT_TRUE(b->boru_ucu);
  EXPECT_FALSE(b->yonetici);
  EXPECT_EQ(b->ad, "pc");
  EXPECT_EQ(b->port, 7070);
  EXPECT_EQ(b->guvenlik_kodu, "34A1·9907·C802");
  EXPECT_EQ(b->numara->load(), 123456789u);
  EXPECT_EQ(b->gecici->oku(), "abc234");
  // Gerçek kalıcı şifre kanaldan geçmez.
  EXPECT_EQ(b->kalici->oku(), std::optional<std::string>("********"));
  EXPECT_EQ(b->internet->oku(), std::optional<InternetDurumu>(InternetDurumu{true, "İnternetten bağlanılabilir"}));
  EXPECT_EQ(b->boru_ucu->son_ayarlar->oku(), std::optional<Ayarlar>(Ayarlar{}));
  // No request has been sent yet, so the reply slot is still in its initial state.
  EXPECT_EQ(b->boru_ucu->son_yanit->oku().tur, BoruYaniti::Tur::Yanitsiz);

  kanal.host.kalici->yaz(std::nullopt);
  kanal.host.bagli->yaz(std::pair<std::string, std::uint32_t>{"Ayşe", 42});
  kanal.host.aktarim->gonderilen_ad.yaz("a.bin");
  kanal.host.aktarim->gonderilecek_bayt = 5000000;
  kanal.host.aktarim->gonderilen_bayt = 3145727;
  // The host's 3145727 shows up as 2097152 because the sent count is rounded down to whole steps
  // of 1048576; the total of 5000000 arrives unrounded.
  EXPECT_TRUE(bekle([&] { return !b->kalici->oku() && b->aktarim->gonderilen_bayt == 2097152; }));
  EXPECT_EQ(b->aktarim->gonderilecek_bayt.load(), 5000000u);
  EXPECT_EQ(b->aktarim->gonderilen_ad.oku(), "a.bin");
  EXPECT_EQ(b->bagli->oku(), (std::optional<std::pair<std::string, std::uint32_t>>{{"Ayşe", 42}}));
  // Gönderme biter, alma başlar: gönderme sayaçları son değerlerinde kalır.
  kanal.host.aktarim->gonderilen_bayt = 5000000;
  kanal.host.aktarim->alinan_ad.yaz("b.bin");
  kanal.host.aktarim->alinacak_bayt = 3000000;
  kanal.host.aktarim->alinan_bayt = 1048576;
  EXPECT_TRUE(bekle([&] { return b->aktarim->alinan_bayt == 1048576; }));
  // Durum has room for one transfer. Once it describes the receiving side, the sending counters
  // get no further update and stay at 2097152, although the host has reached 5000000.
  EXPECT_EQ(b->aktarim->gonderilen_bayt.load(), 2097152u);
  // Now receiving has reached its total too, no transfer is left to report, and the mirror sets
  // the counters of both directions back to 0.
  kanal.host.aktarim->alinan_bayt = 3000000;
  EXPECT_TRUE(bekle([&] { return b->aktarim->alinan_bayt == 0 && b->aktarim->gonderilen_bayt == 0; }));
}

TEST_F(Istemci, YanitYuvasi) {
  auto b = kullanici_olarak_baglan();
  ASSERT_TRUE(b);
  BoruUcu& uc = *b->boru_ucu;
  // The slot keeps the latest reply and does not say which request it belongs to, so each request
  // here expects a reply that differs from the one before. Information and error texts both arrive
  // as Metin.
  istek_gonder(uc, istemciden::PanoTani{});
  EXPECT_TRUE(bekle([&] { return uc.son_yanit->oku() == BoruYaniti{BoruYaniti::Tur::Metin, "biçimler: \nmetin: Err(x)"}; }));
  istek_gonder(uc, istemciden::Kalici{"uzun-kalici-sifre"});
  EXPECT_TRUE(bekle([&] {
    return uc.son_yanit->oku() == BoruYaniti{BoruYaniti::Tur::Metin, "Kalıcı şifreyi yalnız yönetici değiştirebilir"};
  }));
  // Read before the request goes out, since the mirror may change right after it. The reply and
  // the new password come as separate lines, hence the two waits.
  const std::string eski = b->gecici->oku();
  istek_gonder(uc, istemciden::SifreYenile{});
  EXPECT_TRUE(bekle([&] { return uc.son_yanit->oku().tur == BoruYaniti::Tur::Tamam; }));
  EXPECT_TRUE(bekle([&] { return b->gecici->oku() != eski; }));
  EXPECT_EQ(b->gecici->oku(), kanal.host.gecici->oku());
}

TEST_F(Istemci, OnaylarYalnizOnayKuyruguVerenIstemciye) {
  auto onaylar = std::make_shared<SinirsizKanal<OnayOlayi>>();
  auto tepsi = kullanici_olarak_baglan(onaylar);
  auto pencere = kullanici_olarak_baglan();
  ASSERT_TRUE(tepsi && pencere);
  istek_gonder(*tepsi->boru_ucu, istemciden::Tepsi{});
  istek_gonder(*pencere->boru_ucu, istemciden::Tepsi{});  // tepsi sayılır ama kuyruğu yok: düşer
  // Both registrations must have reached the host before it asks: with nobody registered,
  // onay_iste has no one to send the request to.
  ASSERT_TRUE(bekle([&] { return kanal.host.onaylar->gosteren_sayisi() == 2; }));
  std::optional<bool> sonuc;
  {
    // y is destroyed at the end of this block without an answer, which withdraws the request. The
    // client then gets an event with the same kimlik 1, an empty name and ONAY_IPTALI in place of
    // the number.
    auto y = kanal.host.onaylar->onay_iste("Muhasebe", 123456789);
    auto o = onaylar->al(5s);
    ASSERT_TRUE(o);
    EXPECT_EQ(*o, (OnayOlayi{1, "Muhasebe", 123456789}));
  }
  auto iptal = onaylar->al(5s);
  ASSERT_TRUE(iptal);
  EXPECT_EQ(*iptal, (OnayOlayi{1, "", ONAY_IPTALI}));
  auto y = kanal.host.onaylar->onay_iste("Veli", 1);
  y.sonucta([&](std::optional<bool> c) { sonuc = c; });
  // Taking the event first makes sure the request has reached this client before it is answered.
  ASSERT_TRUE(onaylar->al(5s));
  istek_gonder(*tepsi->boru_ucu, istemciden::OnayYanit{y.kimlik(), true});
  EXPECT_TRUE(bekle([&] { return sonuc.has_value(); }));
  EXPECT_EQ(sonuc, std::optional<bool>(true));
}

TEST_F(Istemci, OturumOlaylariKuyrugaGider) {
  auto b = kullanici_olarak_baglan();
  ASSERT_TRUE(b);
  // The events cross the channel as separate lines and must leave the queue in the order they were
  // sent.
  kanal.yayin->gonder(HostOlayi{HostOlayi::Baglandi{"Ayşe", 42}});
  kanal.yayin->gonder(HostOlayi{HostOlayi::Bitti{}});
  EXPECT_EQ(olaylar->al(5s), std::optional<HostOlayi>(HostOlayi{HostOlayi::Baglandi{"Ayşe", 42}}));
  EXPECT_EQ(olaylar->al(5s), std::optional<HostOlayi>(HostOlayi{HostOlayi::Bitti{}}));
}

// The smallest Durum the reader accepts: required fields only. The fake servers send it when the
// first line itself should be valid.
constexpr std::string_view DURUM_SATIRI =
    R"({"tur":"Durum","numara":1,"ad":"a","port":1,"guvenlik_kodu":"k","gecici":"g","kalici_var":false,"sinama":false})";

TEST_F(Istemci, SahibiHizmetOlmayanKanalKullanilmazSonrakiDenenmez) {
  // Kök istemci önce kendi oturumunu (9), sonra hizmetin hostunun oturumunu (5, kabul edilebilir)
  // dener; 9'un sahibi sıradan bir hesap olduğundan 5'e hiç geçilmez.
  OrtamDegiskeni oturum{"KESTROVA_OTURUM", "9"};
  // The fake would send a valid Durum, so the refusal can come only from the owner of the channel,
  // here NOBODY.
  test::SahteBoruSunucusu sahte(9, test::SinamaKanali::NOBODY, std::string(DURUM_SATIRI), false);
  // All of stderr is compared, so the message has to appear once and alone.
  testing::internal::CaptureStderr();
  auto b = boruya_baglan(kanal.calisma->yurutucu(), olaylar);
  const std::string hata = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(b);
  EXPECT_EQ(hata, "Kestrova kanalının sahibi hizmet değil; kullanılmadı\n");
}

TEST_F(Istemci, YoneticiKendiOturumundaKanalYoksaHizmetinkineBaglanir) {
  // Nobody listens on session 9. A missing channel, unlike one with the wrong owner, lets the
  // client go on to the next candidate. It connects as root, hence yonetici.
  OrtamDegiskeni oturum{"KESTROVA_OTURUM", "9"};
  auto b = boruya_baglan(kanal.calisma->yurutucu(), olaylar);
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->yonetici);
  EXPECT_EQ(b->ad, "pc");
}

TEST_F(Istemci, IlkSatiriDurumOlmayanKanalKullanilmaz) {
  OrtamDegiskeni oturum{"KESTROVA_OTURUM", "9"};
  OrtamDegiskeni makine{"ProgramData", (kanal.dizin / "bos").string()};  // oturum tablosu yok: başka ad denenmez
  // Owner 0 is root and passes the owner check, so here it is the first line, Tamam instead of
  // Durum, that leads to the refusal.
  test::SahteBoruSunucusu sahte(9, 0, R"({"tur":"Tamam"})", false);
  EXPECT_FALSE(boruya_baglan(kanal.calisma->yurutucu(), olaylar));
}

TEST_F(Istemci, KanalKopunca) {
  OrtamDegiskeni oturum{"KESTROVA_OTURUM", "9"};
  test::SahteBoruSunucusu sahte(9, 0, std::string(DURUM_SATIRI), true);
  auto b = boruya_baglan(kanal.calisma->yurutucu(), olaylar);
  ASSERT_TRUE(b);
  EXPECT_TRUE(bekle([&] { return b->boru_ucu->koptu->load(); }));
  // Read without a further wait once koptu is seen, so the client has to store this message before
  // it raises koptu.
  EXPECT_EQ(b->internet->oku(),
            std::optional<InternetDurumu>(InternetDurumu{false, "Kestrova hizmetiyle bağlantı koptu; uygulamayı yeniden açın"}));
  // The fake sent nothing but its Durum line; the client produces this Bitti itself when the
  // channel breaks.
  EXPECT_EQ(olaylar->al(5s), std::optional<HostOlayi>(HostOlayi{HostOlayi::Bitti{}}));
  // Kopmuş kanala giden istek düşer, yuva yanıtsız kalır.
  istek_gonder(*b->boru_ucu, istemciden::SifreYenile{});
  // The absence of a reply cannot be waited for, so a fixed pause gives an unwanted one time to
  // show up.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(b->boru_ucu->son_yanit->oku().tur, BoruYaniti::Tur::Yanitsiz);
}

TEST_F(Istemci, KanalYoksaIletisizYok) {
  OrtamDegiskeni oturum{"KESTROVA_OTURUM", "9"};
  // Without a session table nothing leads the client to the server in kanal. Finding no channel at
  // all gives an empty result and no output, unlike the wrong owner above.
  OrtamDegiskeni makine{"ProgramData", (kanal.dizin / "bos").string()};
  testing::internal::CaptureStderr();
  EXPECT_FALSE(boruya_baglan(kanal.calisma->yurutucu(), olaylar));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace kestrova
