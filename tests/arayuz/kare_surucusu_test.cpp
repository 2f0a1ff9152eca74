// Kare sürücüsü başsız: sahte saat ve sahte pencere sistemiyle yenileme kuralları (gizliyken hiç
// çizim, canlandırma kare saatinde, istek yığını tek kare), gösterilmeden yapılan düzen geçişleri
// (açılan pencere ilk görünen karesinde son yerinde ve boyunda) ve girdinin kaybolmadan karelere
// dağıtılışı (aynı karede basılıp bırakılan tuşlar ve düğmeler, tıklamanın yeri).
#include "kestrova/arayuz/kare_surucusu.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <map>

#include "tests/ortak/basliksiz_arayuz.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using Saat = KareSaati;

constexpr int TUS_ENTER = 40;
constexpr int TUS_CTRL = 224;
constexpr int TUS_A = 4;

struct Cizim {
  Saat::time_point zaman;
  std::optional<ImRect> diyalog;  // görünen diyaloğun dikdörtgeni
  bool gizli_kancadan_sonra = false;
};

// Sahte pencere sistemi: saat yalnız beklerken ilerler; olaylar zamanı gelince çalışan işlevlerdir.
class SahtePencere final : public Pencere, public KareArkaUcu {
 public:
  SahtePencere()
      : istekler_([this] { ++uyandirma; }),
        yenileyici_(std::make_shared<Y>(*this)),
        kuyruk_([](int k) { return k == TUS_CTRL; }),
        zamanlayici_(std::chrono::nanoseconds(1'000'000'000 / 60)) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = TUS_ENTER;
    io.KeyMap[ImGuiKey_A] = TUS_A;
  }

  // Sınamanın ayarları ve gözlemleri.
  Saat::time_point saat{std::chrono::seconds(1000)};
  bool gorunur = true;
  int uyandirma = 0;
  std::vector<Cizim> cizimler;
  bool gizli_kanca_calisti = false;
  std::multimap<Saat::time_point, std::function<void()>> olaylar;

  void olay(Saat::duration sonra, std::function<void()> f) { olaylar.emplace(saat + sonra, std::move(f)); }
  GirdiKuyrugu& kuyruk() { return kuyruk_; }
  YenilemeIstekleri& istekler() { return istekler_; }
  KareZamanlayicisi& zamanlayici() { return zamanlayici_; }

  // `uygulama` ile `sure` boyunca (sahte saatle) çalışır.
  // Sürücü ilk çağrıda kurulur ve sonrakilerde aynı kalır (aynı uygulamayla).
  void calistir(PencereUygulamasi& uygulama, Saat::duration sure) {
    if (!surucu_)
      surucu_ = std::make_unique<KareSurucusu>(*this, *this, uygulama, kuyruk_, zamanlayici_, istekler_,
                                               DegistiriciKodlari{{TUS_CTRL}, {}, {}, {}});
    const auto son = saat + sure;
    sinir_ = son;
    if (!basladi_) zamanlayici_.iste(saat);
    basladi_ = true;
    while (saat < son && surucu_->adim()) {
    }
  }

  // Pencere.
  void goster() override { gorunur = true; }
  void gizle() override { gorunur = false; }
  void kucult() override {}
  void geri_getir() override {}
  void odaklan() override {}
  void dikkat_iste(DikkatDuzeyi) override {}
  void kapat() override { kapat_ = true; }
  void kapatmayi_iptal_et() override {}
  void ic_boyut_ayarla(PencereBoyutu) override {}
  void konum_ayarla(float, float) override {}
  bool gorunur_mu() const override { return gorunur; }
  bool kucultulmus_mu() const override { return false; }
  bool kapatma_istendi() const override { return false; }
  std::optional<PencereDikdortgeni> dis_dikdortgen() const override { return std::nullopt; }
  float olcek() const override { return 1; }
  std::optional<CalismaAlani> calisma_alani() const override { return std::nullopt; }
  std::optional<std::pair<int, int>> imlec_konumu() const override { return std::nullopt; }
  std::optional<std::uint64_t> yerel_tutamak() const override { return std::nullopt; }
  void sonraki_kare(std::chrono::milliseconds en_gec) override { zamanlayici_.iste(saat + en_gec); }
  std::shared_ptr<Yenileyici> yenileyici() override { return yenileyici_; }
  void ekran_goruntusu_al(std::filesystem::path) override {}
  std::uint64_t kare_sayaci() const override { return surucu_ ? surucu_->sayilar().kare : 0; }
  std::uint64_t cizilen_kare_sayaci() const override { return surucu_ ? surucu_->sayilar().cizilen : 0; }
  std::optional<Doku> doku_yukle(const RgbaResim&) override { return std::nullopt; }
  ArayuzGorunumu& gorunum() override { return gorunum_; }
  bool koyu() const override { return false; }

  // Kare arka ucu.
  Saat::time_point simdi() override { return saat; }
  void olaylari_bekle(std::optional<Saat::time_point> son) override {
    // Saat sınamanın istediği sürenin sonunu geçmez.
    if (!son || *son > sinir_) son = sinir_;
    if (!olaylar.empty() && olaylar.begin()->first <= *son) {
      auto it = olaylar.begin();
      saat = std::max(saat, it->first);
      auto f = std::move(it->second);
      olaylar.erase(it);
      f();
      return;
    }
    saat = std::max(saat, *son);
  }
  bool cizilebilir() override { return gorunur; }
  void gecis_basi() override {
    ImGui::GetIO().DisplaySize = ImVec2(1200, 760);
    gizli_kanca_calisti = false;
  }
  bool gecis_sonu() override { return kapat_; }
  void ciz() override {
    Cizim c{saat, std::nullopt, false};
    if (ImGuiWindow* w = ImGui::FindWindowByName("##diyalog"); w && w->Active && !w->Hidden) c.diyalog = w->Rect();
    cizimler.push_back(c);
  }

 private:
  struct Y final : Yenileyici {
    explicit Y(SahtePencere& p) : p_(p) {}
    void yenile() override { p_.istekler_.iste(p_.saat); }
    void yenile(std::chrono::milliseconds sonra) override { p_.istekler_.iste(p_.saat + sonra); }
    SahtePencere& p_;
  };
  YenilemeIstekleri istekler_;
  std::shared_ptr<Y> yenileyici_;
  GirdiKuyrugu kuyruk_;
  KareZamanlayicisi zamanlayici_;
  std::unique_ptr<KareSurucusu> surucu_;
  ArayuzGorunumu gorunum_;
  bool kapat_ = false;
  Saat::time_point sinir_;
  bool basladi_ = false;
};

class Uygulamasi final : public PencereUygulamasi {
 public:
  std::function<void(Pencere&)> f;
  int gizli = 0;
  int kare_ = 0;
  void kare(Pencere& p) override {
    ++kare_;
    if (f) f(p);
  }
  void gizliyken(Pencere& p) override {
    ++gizli;
    p.sonraki_kare(2000ms);
  }
};

class KareSurucusuTest : public ::testing::Test {
 protected:
  test::BasliksizArayuz arayuz{1200, 760};
  SahtePencere p;
  Uygulamasi u;
};

std::size_t arada_cizilen(const SahtePencere& p, Saat::time_point bas, Saat::time_point son) {
  std::size_t n = 0;
  for (const auto& c : p.cizimler) n += c.zaman >= bas && c.zaman < son;
  return n;
}

TEST_F(KareSurucusuTest, GizliykenHicCizilmezGorununceTazeKare) {
  p.gorunur = false;
  // Her kare hemen yeni kare ister (canlandırma); başka iş parçacığı da sık sık yeniler.
  u.f = [](Pencere& pc) { pc.sonraki_kare(0ms); };
  for (int i = 1; i <= 20; ++i) p.olay(i * 100ms, [this] { p.istekler().iste(p.saat); });
  const auto bas = p.saat;
  p.calistir(u, 3s);
  EXPECT_TRUE(p.cizimler.empty());
  EXPECT_EQ(u.kare_, 0);
  // Uyanışlarda gizli kanca çalıştı; kare saatinden sık değil.
  EXPECT_GE(u.gizli, 20);
  EXPECT_LE(u.gizli, 3 * 60 + 1);
  // Görünür olunca kare hemen çizilir ve uygulamanın karesinden (gizli kancadan değil) gelir.
  std::optional<Saat::time_point> gorundu;
  p.olay(10ms, [&] {
    p.gorunur = true;
    gorundu = p.saat;
  });
  u.f = nullptr;
  p.calistir(u, 100ms);
  ASSERT_TRUE(gorundu);
  ASSERT_FALSE(p.cizimler.empty());
  EXPECT_GE(u.kare_, 1);
  EXPECT_EQ(p.cizimler.front().zaman, *gorundu);
  EXPECT_GT(p.cizimler.front().zaman, bas + 3s);
}

TEST_F(KareSurucusuTest, CanlandirmaKareSaatindenHizliCizilmez) {
  for (const int hiz : {60, 144}) {
    SCOPED_TRACE(hiz);
    p.zamanlayici().donem_ayarla(std::chrono::nanoseconds(1'000'000'000 / hiz));
    p.cizimler.clear();
    u.f = [](Pencere& pc) { pc.sonraki_kare(0ms); };
    const auto bas = p.saat;
    p.calistir(u, 1s);
    const auto n = static_cast<int>(arada_cizilen(p, bas, bas + 1s));
    EXPECT_GE(n, hiz - 1);
    EXPECT_LE(n, hiz + 1);
  }
}

TEST_F(KareSurucusuTest, BostaYalnizIstenenKareler) {
  // 2 s'lik yenileme isteyen boş bir pencere 10 s'de 5 (+ilk) kare çizer.
  u.f = [](Pencere& pc) { pc.sonraki_kare(2000ms); };
  p.calistir(u, 10s + 1ms);
  EXPECT_EQ(p.cizimler.size(), 6u);
}

TEST_F(KareSurucusuTest, YuzYenilemeIstegiTekKare) {
  u.f = [](Pencere& pc) { pc.sonraki_kare(2000ms); };
  p.olay(500ms, [this] {
    for (int i = 0; i < 100; ++i) p.yenileyici()->yenile();
  });
  const auto bas = p.saat;
  p.calistir(u, 1s);
  EXPECT_EQ(arada_cizilen(p, bas + 400ms, bas + 1s), 1u);
  // Yüz istek döngüyü bir kez uyandırır.
  EXPECT_EQ(p.uyandirma, 1);
}

// Düğmeye tıklanınca kendiliğinden boyutlanan, ortalanan bir diyalog açılır.
void diyalogu_ciz(bool& acik, int& tiklama) {

  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(1200, 760));
  ImGui::Begin("kok", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  ImGui::SetCursorPos(ImVec2(100, 100));
  if (ImGui::Button("Aç", ImVec2(120, 40))) {
    acik = true;
    ++tiklama;
  }
  if (acik) {
    ImGui::OpenPopup("##diyalog");
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal("##diyalog", nullptr,
                               ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar)) {
      ImGui::Button("içerik", ImVec2(420, 260));
      ImGui::EndPopup();
    }
  }
  ImGui::End();
}

TEST_F(KareSurucusuTest, DiyalogIlkGorunenKaresindeSonYerinde) {
  // Diyalog bir tıklamayla ya da girdisiz (bir işin sonucu gibi: durum değişir, yenileme istenir) açılır.
  for (const bool tiklamayla : {true, false}) {
    SCOPED_TRACE(tiklamayla ? "tıklamayla" : "sonuçla");
    test::BasliksizArayuz arayuz{1200, 760};
    SahtePencere p;
    Uygulamasi u;
    bool acik = false;
    int tiklama = 0;
    u.f = [&](Pencere& pc) {
      diyalogu_ciz(acik, tiklama);
      pc.sonraki_kare(2000ms);
    };
    p.calistir(u, 100ms);
    const std::size_t once = p.cizimler.size();
    if (tiklamayla) {
      // Sıfır uzunlukta bir tıklama: basış ve bırakma aynı anda kuyrukta.
      p.olay(10ms, [&] {
        p.kuyruk().ekle(PencereGirdisi::fare(160, 120));
        p.kuyruk().ekle(PencereGirdisi::fare_tusu(0, true, 160, 120));
        p.kuyruk().ekle(PencereGirdisi::fare_tusu(0, false, 160, 120));
      });
    } else {
      p.olay(10ms, [&] {
        acik = true;
        p.yenileyici()->yenile();
      });
    }
    const auto olay_zamani = p.saat + 10ms;
    p.calistir(u, 5s);
    EXPECT_EQ(tiklama, tiklamayla ? 1 : 0);
    ASSERT_GT(p.cizimler.size(), once);
    // Olaydan sonraki ilk çizilen kare diyaloğu gösterir, son dikdörtgeniyle; bir kare saati
    // dönemi içinde.
    const auto& ilk = p.cizimler[once];
    EXPECT_LE(ilk.zaman - olay_zamani, 17ms);
    ASSERT_TRUE(ilk.diyalog);
    ASSERT_TRUE(p.cizimler.back().diyalog);
    const ImRect son = *p.cizimler.back().diyalog;
    EXPECT_EQ(ilk.diyalog->Min.x, son.Min.x);
    EXPECT_EQ(ilk.diyalog->Min.y, son.Min.y);
    EXPECT_EQ(ilk.diyalog->Max.x, son.Max.x);
    EXPECT_EQ(ilk.diyalog->Max.y, son.Max.y);
    // Ortada ve içeriğe göre boyutlu.
    EXPECT_NEAR((son.Min.x + son.Max.x) / 2, 600, 1);
    EXPECT_NEAR((son.Min.y + son.Max.y) / 2, 380, 1);
    EXPECT_LT(son.GetWidth(), 500);
  }
}

TEST_F(KareSurucusuTest, AyniKaredeBasilipBirakilanlarKaybolmaz) {
  int enter = 0, tiklama = 0, ctrl_a = 0;
  std::vector<ImVec2> yerler;
  u.f = [&](Pencere& pc) {
    enter += ImGui::IsKeyPressed(TUS_ENTER, false);
    if (ImGui::IsKeyPressed(TUS_A, false) && ImGui::GetIO().KeyCtrl) ++ctrl_a;
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
      ++tiklama;
      yerler.push_back(ImGui::GetIO().MousePos);
    }
    pc.sonraki_kare(2000ms);
  };
  // Elli Enter ve elli tıklama, hepsi tek seferde kuyrukta; her tıklama başka bir yerde.
  p.olay(10ms, [this] {
    for (int i = 0; i < 50; ++i) {
      p.kuyruk().ekle(PencereGirdisi::tus(TUS_ENTER, true));
      p.kuyruk().ekle(PencereGirdisi::tus(TUS_ENTER, false));
    }
    for (int i = 0; i < 50; ++i) {
      const float x = 10.0f + static_cast<float>(i) * 7, y = 20.0f + static_cast<float>(i % 5) * 9;
      p.kuyruk().ekle(PencereGirdisi::fare(x, y));
      p.kuyruk().ekle(PencereGirdisi::fare_tusu(0, true, x, y));
      p.kuyruk().ekle(PencereGirdisi::fare_tusu(0, false, x, y));
    }
    p.kuyruk().ekle(PencereGirdisi::tus(TUS_CTRL, true));
    p.kuyruk().ekle(PencereGirdisi::tus(TUS_A, true));
    p.kuyruk().ekle(PencereGirdisi::tus(TUS_A, false));
    p.kuyruk().ekle(PencereGirdisi::tus(TUS_CTRL, false));
  });
  p.calistir(u, 10s);
  EXPECT_EQ(enter, 50);
  EXPECT_EQ(tiklama, 50);
  EXPECT_EQ(ctrl_a, 1);
  ASSERT_EQ(yerler.size(), 50u);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(yerler[i].x, 10.0f + static_cast<float>(i) * 7) << i;
    EXPECT_EQ(yerler[i].y, 20.0f + static_cast<float>(i % 5) * 9) << i;
  }
  EXPECT_TRUE(p.kuyruk().bos());
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

// Bir harf, bir tıklama ve bir fare gidişi, canlandırmanın son çizdiği kareden 3 ms sonra gelir
// (kare saatinin bir sonraki yuvası 13,7 ms sonra). Harfin ve tıklamanın karesi hemen çizilir; fare
// gidişi saati bekler. Kare saati girdinin karesinden yeniden başlar: canlandırma hızlanmaz.
TEST_F(KareSurucusuTest, TusVeTiklamaKareSaatiniBeklemez) {
  struct Durum {
    const char* ad;
    std::function<void(GirdiKuyrugu&)> girdi;
    bool hemen;
  };
  const std::vector<Durum> durumlar = {
      {"harf", [](GirdiKuyrugu& k) { k.ekle(PencereGirdisi::tus(TUS_A, true)); k.ekle(PencereGirdisi::yazi("a")); }, true},
      {"metin", [](GirdiKuyrugu& k) { k.ekle(PencereGirdisi::yazi("ğ")); }, true},
      {"tıklama", [](GirdiKuyrugu& k) { k.ekle(PencereGirdisi::fare_tusu(0, true, 50, 50)); }, true},
      {"gidiş", [](GirdiKuyrugu& k) { k.ekle(PencereGirdisi::fare(60, 70)); }, false},
  };
  const auto donem = std::chrono::nanoseconds(1'000'000'000 / 60);
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(d.ad);
    SahtePencere p;
    Uygulamasi u;
    u.f = [](Pencere& pc) { pc.sonraki_kare(0ms); };  // canlandırma: her kare hemen yenisini ister
    p.calistir(u, 500ms);
    ASSERT_FALSE(p.cizimler.empty());
    const auto son_cizim = p.cizimler.back().zaman;
    std::optional<Saat::time_point> geldi;
    p.olay(son_cizim + 3ms - p.saat, [&] {
      geldi = p.saat;
      d.girdi(p.kuyruk());
    });
    p.calistir(u, 300ms);
    ASSERT_TRUE(geldi);
    const auto sonraki = std::find_if(p.cizimler.begin(), p.cizimler.end(), [&](const Cizim& c) { return c.zaman >= *geldi; });
    ASSERT_NE(sonraki, p.cizimler.end());
    if (d.hemen)
      EXPECT_EQ(sonraki->zaman, *geldi);
    else
      EXPECT_EQ(sonraki->zaman, son_cizim + donem);
    // Girdinin karesinden sonra da iki çizim arası en az bir dönem.
    for (auto c = sonraki; c + 1 != p.cizimler.end(); ++c) EXPECT_GE((c + 1)->zaman - c->zaman, donem);
  }
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

// Bir menü düğmesi ("Aç", açılır pencere "menu" imlecin yerinde açılır, içinde "Seçenek") ve uzakta
// bir "Hedef" düğmesi.
struct MenuliPencere {
  int hedef = 0, secenek = 0, acilis = 0;
  bool acik = false;
  void ciz() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1200, 760));
    ImGui::Begin("kok", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::SetCursorPos(ImVec2(100, 100));
    if (ImGui::Button("Aç", ImVec2(120, 40))) {
      ImGui::OpenPopup("menu");
      ++acilis;
    }
    ImGui::SetCursorPos(ImVec2(700, 500));
    if (ImGui::Button("Hedef", ImVec2(120, 40))) ++hedef;
    acik = false;
    if (ImGui::BeginPopup("menu")) {
      acik = true;
      if (ImGui::Selectable("Seçenek", false, ImGuiSelectableFlags_None, ImVec2(200, 30))) ++secenek;
      ImGui::EndPopup();
    }
    ImGui::End();
  }
};

void tikla(SahtePencere& p, Uygulamasi& u, float x, float y) {
  p.olay(5ms, [&p, x, y] {
    p.kuyruk().ekle(PencereGirdisi::fare(x, y));
    p.kuyruk().ekle(PencereGirdisi::fare_tusu(0, true, x, y));
    p.kuyruk().ekle(PencereGirdisi::fare_tusu(0, false, x, y));
  });
  p.calistir(u, 200ms);
}

TEST_F(KareSurucusuTest, MenuDisinaTiklamaMenuyuKapatirVeHedefineGider) {
  MenuliPencere m;
  u.f = [&](Pencere& pc) {
    m.ciz();
    pc.sonraki_kare(2000ms);
  };
  p.calistir(u, 100ms);
  tikla(p, u, 160, 120);
  ASSERT_TRUE(m.acik);
  // Menünün dışındaki düğme: menü kapanır, tıklama düğmeye gider.
  tikla(p, u, 760, 520);
  EXPECT_FALSE(m.acik);
  EXPECT_EQ(m.hedef, 1);
  // Menüyü açan düğmeye yeniden basmak menüyü kapatır, yeniden açmaz.
  tikla(p, u, 160, 120);
  ASSERT_TRUE(m.acik);
  EXPECT_EQ(m.acilis, 2);
  tikla(p, u, 160, 120);
  EXPECT_FALSE(m.acik);
  EXPECT_EQ(m.acilis, 2);
  // Bir sonraki tıklama yine açar; menünün içindeki seçim menüyü kapatır.
  tikla(p, u, 160, 120);
  ASSERT_TRUE(m.acik);
  const ImGuiWindow* menu = GImGui->OpenPopupStack.Size ? GImGui->OpenPopupStack[0].Window : nullptr;
  ASSERT_NE(menu, nullptr);
  tikla(p, u, menu->Pos.x + 40, menu->Pos.y + 20);
  EXPECT_EQ(m.secenek, 1);
  EXPECT_FALSE(m.acik);
  EXPECT_EQ(m.hedef, 1);
}

}  // namespace
}  // namespace kestrova
