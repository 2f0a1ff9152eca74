// Hizmetin gözetim döngüsü sahte saat, sahte oturum seçimi ve sahte host süreçleriyle: yeniden
// başlatma beklemeleri, kararlı çalışmadan sonra sıfırlanma, oturum değişince taşıma, başlatma
// hatası, Ctrl+Alt+Del ve durma.
#include "kestrova/hizmet/hizmet_calisma.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kestrova/hizmet/oturum_tablosu.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using SabitSaat = std::chrono::steady_clock;

TEST(HizmetCalisma, YenidenBaslatmaBeklemesi) {
  const std::pair<std::uint32_t, std::chrono::seconds> durumlar[] = {
      {1, 4s}, {2, 8s}, {3, 16s}, {4, 32s}, {5, 60s}, {6, 60s}, {100, 60s}, {0, 2s}};
  for (const auto& [n, s] : durumlar) EXPECT_EQ(yeniden_baslatma_beklemesi(n), s) << n;
}

// Sahte dünya: her tur saat 1 s ilerler (Ctrl+Alt+Del beklemesi); hostlar sınamanın dediği gibi
// biter.
struct Dunya {
  SabitSaat::time_point simdi = SabitSaat::time_point{} + 1000h;
  std::uint32_t oturum = 1;
  std::vector<std::string> gunluk;
  struct Host {
    std::uint32_t oturum = 0;
    SabitSaat::time_point baslangic;
    bool calisiyor = true;
    // Kendiliğinden biteceği an (bir turun ortasında da olabilir).
    std::optional<SabitSaat::time_point> bitis;
    bool kapanisa_uyar = true;  // kapanış olayında kendiliğinden biter mi
    bool sonlandirildi = false;
  };
  std::vector<std::shared_ptr<Host>> hostlar;
  bool kapan = false;
  int kapan_kurma = 0;
  int sas_bekleyen = 0;
  std::optional<std::string> baslatma_hatasi;
  bool sas_olayi_var = true;
  // Yeni hostların ömrü (yoksa sınama bitirene dek çalışır).
  std::optional<std::chrono::milliseconds> host_omru;
  // X ekranı olmayan oturumlar.
  std::vector<std::uint32_t> ekransiz;
  std::chrono::milliseconds sure_birimi{1000};

  GozetimOrtami ortam() {
    GozetimOrtami o;
    o.simdi = [this] { return simdi; };
    o.oturum_sec = [this] { return oturum; };
    o.host_baslat = [this](std::uint32_t s) -> Sonuc<HostSureci> {
      if (baslatma_hatasi) return Hata(*baslatma_hatasi);
      auto h = std::make_shared<Host>();
      h->oturum = s;
      h->baslangic = simdi;
      if (host_omru) h->bitis = simdi + *host_omru;
      hostlar.push_back(h);
      HostSureci p;
      p.calisiyor = [this, h] { return h->calisiyor && (!h->bitis || simdi < *h->bitis); };
      p.bitmesini_bekle = [this, h](std::chrono::milliseconds sure) {
        simdi += sure;
        if (kapan && h->kapanisa_uyar) h->calisiyor = false;
        return !h->calisiyor;
      };
      p.sonlandir = [h] {
        h->sonlandirildi = true;
        h->calisiyor = false;
      };
      return p;
    };
    o.gunluk = [this](std::string_view m) { gunluk.emplace_back(m); };
    if (sas_olayi_var) {
      o.sas_bekle = [this](std::chrono::milliseconds sure) {
        simdi += sure;
        if (sas_bekleyen == 0) return false;
        sas_bekleyen = 0;  // kendiliğinden sıfırlanır: iki kurma bir kez sayılır
        return true;
      };
    }
    o.uyu = [this](std::chrono::milliseconds sure) { simdi += sure; };
    o.sas_gonder = [] { return true; };
    o.kapan_kur = [this] {
      kapan = true;
      ++kapan_kurma;
    };
    o.kapan_sifirla = [this] { kapan = false; };
    o.ekrani_var = [this](std::uint32_t s) { return std::find(ekransiz.begin(), ekransiz.end(), s) == ekransiz.end(); };
    o.sure_birimi = sure_birimi;
    return o;
  }
};

TEST(HizmetCalisma, HemenBitenHostArtanBeklemelerleBaslar) {
  Dunya d;
  HostGozetmeni g(d.ortam());
  std::vector<double> baslangiclar;  // ilkinden bu yana saniye
  for (int tur = 0; tur < 400 && d.hostlar.size() < 8; ++tur) {
    g.tur();
    if (!d.hostlar.empty()) d.hostlar.back()->calisiyor = false;  // her host hemen biter
  }
  ASSERT_EQ(d.hostlar.size(), 8u);
  std::vector<long> araliklar;
  for (std::size_t i = 1; i < d.hostlar.size(); ++i)
    araliklar.push_back(std::chrono::duration_cast<std::chrono::seconds>(d.hostlar[i]->baslangic - d.hostlar[i - 1]->baslangic).count());
  // Bitiş bir tur (1 s) sonra görülür; bekleme o andan sayılır.
  EXPECT_EQ(araliklar, (std::vector<long>{5, 9, 17, 33, 61, 61, 61}));
  EXPECT_EQ(d.gunluk.front(), "host oturum 1 için başlatıldı");
  EXPECT_EQ(d.gunluk[1], "host süreci bitti");
}

TEST(HizmetCalisma, KararliCalismaBeklemeyiSifirlar) {
  Dunya d;
  HostGozetmeni g(d.ortam());
  g.tur();
  d.hostlar.back()->calisiyor = false;
  while (d.hostlar.size() < 2) g.tur();
  EXPECT_EQ(g.bitis_sayisi(), 1u);
  // Planlanan başlangıcından 150 s sonra hâlâ çalışıyor: sayı sıfırlanır.
  for (int i = 0; i < 150; ++i) g.tur();
  EXPECT_EQ(g.bitis_sayisi(), 0u);
  d.hostlar.back()->calisiyor = false;
  const auto bitis = d.simdi;
  while (d.hostlar.size() < 3) g.tur();
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(d.hostlar.back()->baslangic - bitis).count(), 4);
}

TEST(HizmetCalisma, OturumDegisinceHostTasinir) {
  Dunya d;
  HostGozetmeni g(d.ortam());
  g.tur();
  ASSERT_EQ(d.hostlar.size(), 1u);
  EXPECT_EQ(d.hostlar[0]->oturum, 1u);
  d.oturum = 3;
  g.tur();
  // Aynı turda: kapanış olayı, host kendiliğinden bitti, yenisi yeni oturumda.
  ASSERT_EQ(d.hostlar.size(), 2u);
  EXPECT_EQ(d.kapan_kurma, 1);
  EXPECT_FALSE(d.hostlar[0]->sonlandirildi);
  EXPECT_EQ(d.hostlar[1]->oturum, 3u);
  EXPECT_FALSE(d.kapan);  // yeni host başlamadan olay sıfırlandı
  EXPECT_EQ(d.gunluk[1], "oturum değişti (1 → 3); host yenileniyor");
  EXPECT_EQ(d.gunluk[2], "host oturum 3 için başlatıldı");
  EXPECT_EQ(g.bitis_sayisi(), 0u);
  // 2 s içinde bitmeyen host sonlandırılır.
  d.hostlar[1]->kapanisa_uyar = false;
  d.oturum = OTURUM_YOK;
  g.tur();
  EXPECT_TRUE(d.hostlar[1]->sonlandirildi);
  EXPECT_EQ(d.gunluk[3], "oturum değişti (3 → 4294967295); host yenileniyor");
  EXPECT_FALSE(g.host_var());
  // Oturum yokken her tur sessizdir.
  const auto satir = d.gunluk.size();
  for (int i = 0; i < 5; ++i) g.tur();
  EXPECT_EQ(d.gunluk.size(), satir);
  EXPECT_EQ(d.hostlar.size(), 2u);
}

TEST(HizmetCalisma, BaslatmaHatasi5SaniyeSonraYenidenDenenir) {
  Dunya d;
  d.baslatma_hatasi = "izin yok";
  HostGozetmeni g(d.ortam());
  for (int i = 0; i < 11; ++i) g.tur();
  std::vector<std::string> hatalar;
  for (const auto& s : d.gunluk)
    if (s == "host başlatılamadı: izin yok") hatalar.push_back(s);
  EXPECT_EQ(hatalar.size(), 3u);  // 0., 5. ve 10. turda
  EXPECT_EQ(g.bitis_sayisi(), 0u);
  d.baslatma_hatasi.reset();
  for (int i = 0; i < 5; ++i) g.tur();
  EXPECT_TRUE(g.host_var());
}

TEST(HizmetCalisma, CtrlAltDelBirKezGonderilir) {
  Dunya d;
  HostGozetmeni g(d.ortam());
  g.tur();
  d.sas_bekleyen = 2;  // iki kez kuruldu
  g.tur();
  g.tur();
  EXPECT_EQ(std::count(d.gunluk.begin(), d.gunluk.end(), "Ctrl+Alt+Del gönderildi (true)"), 1);
}

TEST(HizmetCalisma, OlaySuzTurBirSaniyeUyur) {
  Dunya d;
  d.sas_olayi_var = false;
  HostGozetmeni g(d.ortam());
  const auto once = d.simdi;
  g.tur();
  EXPECT_EQ(d.simdi - once, 1s);
}

TEST(HizmetCalisma, DururkenHostKapanisOlayiOlmadanSonlandirilir) {
  Dunya d;
  HostGozetmeni g(d.ortam());
  g.tur();
  g.bitir();
  EXPECT_TRUE(d.hostlar[0]->sonlandirildi);
  EXPECT_EQ(d.kapan_kurma, 0);
  EXPECT_FALSE(g.host_var());
}

// Tur ortasında biten host: bitiş bir yoklama aralığında görülür, yeni host bitişten tam bekleme
// kadar sonra başlar (bir sonraki tam turu ve ardından gelen turu beklemez).
TEST(HizmetCalisma, BitenHostBeklemesiBitistenSayilir) {
  Dunya d;
  HostGozetmeni g(d.ortam());
  g.tur();
  ASSERT_EQ(d.hostlar.size(), 1u);
  d.hostlar[0]->bitis = d.simdi + 300ms;
  while (d.hostlar.size() < 2 && d.simdi < d.hostlar[0]->baslangic + 30s) g.tur();
  ASSERT_EQ(d.hostlar.size(), 2u);
  const auto gecen = d.hostlar[1]->baslangic - *d.hostlar[0]->bitis;
  EXPECT_GE(gecen, 4s);
  EXPECT_LE(gecen, 4s + HOST_YOKLAMA_ARALIGI);
}

// Süre birimi (sınamaların kısalttığı saniye) beklemeleri birlikte kısaltır: hemen biten hostlar
// bitişlerinden (bir yoklama sonra görülür) 4, 8, 16, 32, 60, 60 birim sonra yeniden başlar.
TEST(HizmetCalisma, SureBirimiBeklemeleriKisaltir) {
  Dunya d;
  d.sure_birimi = 10ms;
  d.host_omru = 0ms;
  HostGozetmeni g(d.ortam());
  for (int tur = 0; tur < 200 && d.hostlar.size() < 7; ++tur) g.tur();
  ASSERT_EQ(d.hostlar.size(), 7u);
  std::vector<long> araliklar;
  for (std::size_t i = 1; i < d.hostlar.size(); ++i)
    araliklar.push_back(
        std::chrono::duration_cast<std::chrono::milliseconds>(d.hostlar[i]->baslangic - d.hostlar[i - 1]->baslangic).count());
  EXPECT_EQ(araliklar, (std::vector<long>{140, 180, 260, 420, 700, 700}));
}

// Ekranı olmayan oturuma (metin konsolu, ekransız açılış) host başlatılmaz; günlük nedenini o oturum
// için bir kez yazar. Ekran gelince host başlar; host ekransız bir oturuma taşınacaksa eskisi biter,
// yenisi başlamaz.
TEST(HizmetCalisma, EkransizOturumaHostYokNedeniBirKezYazilir) {
  Dunya d;
  d.ekransiz = {1, 2};
  HostGozetmeni g(d.ortam());
  for (int i = 0; i < 10; ++i) g.tur();
  EXPECT_TRUE(d.hostlar.empty());
  EXPECT_EQ(d.gunluk, (std::vector<std::string>{"oturum 1 için X ekranı yok; host başlatılmıyor"}));
  d.ekransiz = {2};
  g.tur();
  ASSERT_EQ(d.hostlar.size(), 1u);
  d.oturum = 2;
  for (int i = 0; i < 10; ++i) g.tur();
  EXPECT_EQ(d.hostlar.size(), 1u);
  EXPECT_FALSE(g.host_var());
  EXPECT_EQ(d.gunluk, (std::vector<std::string>{"oturum 1 için X ekranı yok; host başlatılmıyor", "host oturum 1 için başlatıldı",
                                                "oturum 2 için X ekranı yok; host başlatılmıyor",
                                                "oturum değişti (1 → 2); host yenileniyor"}));
  EXPECT_EQ(g.bitis_sayisi(), 0u);
}

}  // namespace
}  // namespace kestrova
