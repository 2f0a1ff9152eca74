// Hizmet kipindeki ana pencerenin kanal bağı, gerçek bir hizmet hostuyla (`host --hizmet`, kanalı
// oturum 6'da): host ölüp yenisi başlayınca pencerenin durumu kısa sürede yeni hostun numarasını ve
// şifresini gösterir (her kare bekçinin kurduğu bağı alır); ardından kaydedilen ayarlar yeni hosta
// ulaşır (host yanıtlar ve ayarla kapanır). Hizmet kuruluyken kanal yoksa pencere kendi hostunu
// başlatmaz.
#include <gtest/gtest.h>

#include <atomic>

#include <signal.h>
#include <unistd.h>

#include <fmt/core.h>

#include "kestrova/arayuz/kare_modeli.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/boru/boru_istemcisi.hpp"
#include "tests/ortak/ham_boru.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/sahte_dis_islemler.hpp"

namespace kestrova::ana {
namespace {

using namespace std::chrono_literals;
using Saat = std::chrono::steady_clock;

constexpr std::uint32_t KANAL_OTURUMU = 6;

struct KanalOrtami {
  kestrova::test::OrtamDegiskeni oturum{"KESTROVA_OTURUM", std::to_string(KANAL_OTURUMU)};
  kestrova::test::OrtamDegiskeni olay{"KESTROVA_OLAY_ONEKI", fmt::format("sinama-kanal-{}-", ::getpid())};
  // Yerel ağ yanıtlayıcısı geri döngüde, sistemin seçtiği kapıda (7071 başka sınamalarındır).
  kestrova::test::OrtamDegiskeni kesif{"KESTROVA_KESIF_DINLEME", "127.0.0.1:0"};
};

std::unique_ptr<kestrova::test::CalisanProgram> hizmet_hostu() {
  return std::make_unique<kestrova::test::CalisanProgram>(
      kestrova::test::program_yolu(),
      std::vector<std::string>{"host", "--hizmet", "--sentetik", "--sunucu-yok", "--port", "0"});
}

// Kanalda yanıt veren hostun ilk durumu (`haric` süreci dışında bir hostun).
std::optional<Durum> hostun_durumu(std::optional<std::uint32_t> haric = std::nullopt) {
  std::optional<Durum> d;
  (void)kestrova::test::bekle(
      [&] {
        auto b = kestrova::test::HamBoru::baglan(KANAL_OTURUMU);
        if (!b) return false;
        auto s = b->satir(5s);
        if (!s || (haric && b->karsi_surec() == haric)) return false;
        auto i = sunucudan_json_oku(*s);
        if (!i || !std::holds_alternative<Durum>(*i)) return false;
        d = std::get<Durum>(*i);
        return true;
      },
      60s);
  return d;
}

UygulamaCevresi kanal_cevresi() {
  UygulamaCevresi c = varsayilan_cevre();
  c.dis = std::make_shared<test::SahteDisIslemler>();
  c.hizmet_kurulu_mu = [] { return true; };
  c.hizmet_bu_oturumda_mi = [] { return true; };
  c.ag_gorevleri = false;
  c.program = "/bin/true";  // oturumda tepsi başlatılır gibi
  return c;
}

TEST(PencereKanali, HostYenidenBaslayincaPencereYenisiniGosterirVeAyarOnaUlasir) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir (kanalın sahibi hizmet, yani kök olmalı)";
  KanalOrtami ortam;
  auto host = hizmet_hostu();
  const auto ilk = hostun_durumu();
  ASSERT_TRUE(ilk) << host->hata();
  auto u = Uygulama::kur(nullptr, AcilisSecenekleri{}, kanal_cevresi());
  ASSERT_TRUE(u) << u.hata().mesaj;
  ASSERT_TRUE((*u)->boru_uzerinden()) << (*u)->host_hatasi.value_or("");
  EXPECT_EQ((*u)->host_durumu->gecici->oku(), ilk->gecici);

  // Host çöker; hizmet yenisini başlatır (aynı kimlik ve numara, yeni tek kullanımlık şifre).
  const pid_t eski = host->pid();
  host->sinyal_gonder(SIGKILL);
  ASSERT_TRUE(host->bitmesini_bekle(20s));
  host = hizmet_hostu();
  const auto yeni = hostun_durumu(static_cast<std::uint32_t>(eski));
  ASSERT_TRUE(yeni) << host->hata();
  ASSERT_NE(yeni->gecici, ilk->gecici);
  const auto an = Saat::now();
  ASSERT_TRUE(kestrova::test::bekle(
      [&] {
        host_durumunu_al(**u, Saat::now());  // karenin host adımı
        const HostDurumu& h = *(*u)->host_durumu;
        return h.boru_ucu && !h.boru_ucu->koptu->load() && h.gecici->oku() == yeni->gecici;
      },
      30s))
      << (*u)->host_durumu->gecici->oku();
  const auto sure = Saat::now() - an;
  std::printf("host yeniden başladı → pencere yeni şifreyi gösteriyor: %.3f s\n",
              std::chrono::duration<double>(sure).count());
  EXPECT_LT(sure, 2s);
  EXPECT_EQ((*u)->kendi_numarasi, yeni->numara);
  EXPECT_FALSE((*u)->host_hatasi);

  // "Değişiklikleri kaydet": istek çalışan hosta gider; host yanıtlar ve ayarla kapanır.
  kestrova::Ayarlar a = yeni->ayarlar.value_or(kestrova::Ayarlar{});
  a.sifre_uzunlugu = a.sifre_uzunlugu == 8 ? 10 : 8;
  istek_gonder(*(*u)->host_durumu->boru_ucu, istemciden::Ayarlar{a});
  EXPECT_TRUE(kestrova::test::bekle(
      [&] { return (*u)->host_durumu->boru_ucu->son_yanit->oku().tur == BoruYaniti::Tur::Tamam; }, 20s));
  EXPECT_EQ(host->bitmesini_bekle(20s), std::optional<int>(0)) << host->hata();
  u->reset();
}

// Hizmet kuruluyken kanal yoksa (hizmetin hostu yeniden başlıyor) pencere kendi hostunu başlatmaz:
// hizmetin başka bir oturuma hizmet ettiği söylense de; host gelince ona bağlanır.
TEST(PencereKanali, HizmetKuruluykenKendiHostuYok) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir (kanalın sahibi hizmet, yani kök olmalı)";
  KanalOrtami ortam;
  UygulamaCevresi c = kanal_cevresi();
  c.hizmet_bu_oturumda_mi = [] { return false; };
  int kendi_hostu = 0;
  c.host_baslat = [&](CalismaZamani&, const PencereHostSecenekleri&, const std::optional<Devam>&,
                      std::shared_ptr<HostOlayKanali>, std::shared_ptr<Bildirim>) -> Sonuc<HostDurumu> {
    ++kendi_hostu;
    return Hata("kendi hostu başlatılmamalıydı");
  };
  auto u = Uygulama::kur(nullptr, AcilisSecenekleri{}, std::move(c));
  ASSERT_TRUE(u) << u.hata().mesaj;
  EXPECT_EQ(kendi_hostu, 0);
  EXPECT_FALSE((*u)->host_durumu);
  EXPECT_EQ((*u)->host_hatasi, std::optional<std::string>("Kestrova hizmeti yanıt vermiyor; bilgisayarı yeniden başlatmayı deneyin"));
  EXPECT_FALSE((*u)->kendi_tepsisi);
  auto host = hizmet_hostu();
  const auto d = hostun_durumu();
  ASSERT_TRUE(d) << host->hata();
  EXPECT_TRUE(kestrova::test::bekle(
      [&] {
        host_durumunu_al(**u, Saat::now());
        return (*u)->boru_uzerinden() && (*u)->host_durumu->gecici->oku() == d->gecici;
      },
      30s));
  EXPECT_FALSE((*u)->host_hatasi);
  EXPECT_EQ(kendi_hostu, 0);
  u->reset();
  host->sonlandir();
}

// Pencere hizmetin hostunu izlerken hizmet kaldırılır (konsolda `hizmet kaldir`: host biter, hizmet
// artık kurulu değil): pencere yeniden açılır ve kendi hostunu başlatır. Önceden ölü hostun numarası
// ve şifresi ekranda kalıyor, bilgisayara kimse bağlanamıyordu. Host ölse de hizmet kuruluysa
// (yeniden başlama, oturum değişimi) pencere yeniden açılmaz.
TEST(PencereKanali, HizmetKaldirilincaPencereKendiHostuylaYenidenAcilir) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir (kanalın sahibi hizmet, yani kök olmalı)";
  KanalOrtami ortam;
  auto host = hizmet_hostu();
  ASSERT_TRUE(hostun_durumu()) << host->hata();
  auto kurulu = std::make_shared<std::atomic<bool>>(true);
  UygulamaCevresi c = kanal_cevresi();
  c.hizmet_kurulu_mu = [kurulu] { return kurulu->load(); };
  auto u = Uygulama::kur(nullptr, AcilisSecenekleri{}, std::move(c));
  ASSERT_TRUE(u) << u.hata().mesaj;
  ASSERT_TRUE((*u)->boru_uzerinden()) << (*u)->host_hatasi.value_or("");
  int yeniden = 0;
  (*u)->ayar_yeniden_baslatici = [&] { ++yeniden; };
  // Host ölür, hizmet kurulu: kanal kopuk kalır ama pencere yeniden açılmaz.
  host->sinyal_gonder(SIGKILL);
  ASSERT_TRUE(host->bitmesini_bekle(20s));
  ASSERT_TRUE(kestrova::test::bekle(
      [&] {
        host_durumunu_al(**u, Saat::now());
        return (*u)->host_durumu->boru_ucu->koptu->load();
      },
      20s));
  host_durumunu_al(**u, Saat::now());
  EXPECT_EQ(yeniden, 0);
  // Hizmet kaldırıldı: sonraki kare pencereyi yeniden açar.
  kurulu->store(false);
  host_durumunu_al(**u, Saat::now());
  EXPECT_EQ(yeniden, 1);
  u->reset();
}

}  // namespace
}  // namespace kestrova::ana
