// Orta alan ve pencere ev sahibi, başsız karelerde: her türün Escape kuralı (beklerken ve
// beklemezken, gerçek Escape tuşuyla), çizilirken yeni pencere açanın yerine yenisinin geçmesi,
// bildirim şeridinin kuralları (hata önceliği, "Kapat", 4 s, yenileme aralıkları), bağlantı
// isteğinin geri sayımı ve düğmeleri (onay masasına giden yanıt), adres defterinin ayrıntı
// sütununun 1059/1060 eşiği, bekleyen silme onayına rastlayan defter hatası, aramanın kuralları.
#include "kestrova/sayfalar/ana_sayfalar.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "cekirdek/oturum/oturum.hpp"
#include "cekirdek/tel/asenkron.hpp"
#include "kestrova/arayuz/sonuclar.hpp"
#include "kestrova/sayfalar/ana_sayfalar_modeli.hpp"
#include "kestrova/sayfalar/arama_modeli.hpp"
#include "tests/ortak/basliksiz_arayuz.hpp"
#include "kestrova/arayuz/ust_cubuk_modeli.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/sahte_dis_islemler.hpp"

namespace kestrova::ana {
namespace {

using namespace std::chrono_literals;
namespace p = pencereler;
using SabitSaat = std::chrono::steady_clock;

// Yenileme isteklerini sayan yenileyici.
struct SayanYenileyici final : Yenileyici {
  std::vector<std::chrono::milliseconds> istekler;
  // A request without a delay is recorded as 0 ms, which makes it the shortest in en_kisa.
  void yenile() override { istekler.push_back(0ms); }
  void yenile(std::chrono::milliseconds s) override { istekler.push_back(s); }
  std::optional<std::chrono::milliseconds> en_kisa() const {
    if (istekler.empty()) return std::nullopt;
    return *std::min_element(istekler.begin(), istekler.end());
  }
};

// 16 türün her biri, sırasıyla.
std::vector<Pencere> her_tur(bool bekliyor) {
  std::vector<Pencere> v;
  auto ekle = [&](auto d) {
    Pencere pc{std::move(d)};
    // is() gives null for kinds that have no work state; those stay the same whatever bekliyor is.
    if (IsDurumu* is = pc.is()) is->bekliyor = bekliyor;
    v.push_back(std::move(pc));
  };
  ekle(p::SifreKaydet{});
  ekle(p::Hesap{});
  ekle(p::KaliciSifre{});
  ekle(p::Kayit{});
  ekle(p::Sube{});
  ekle(p::KasaSifresi{});
  ekle(p::TakmaAd{});
  ekle(p::Csv{});
  ekle(p::Varkent{});
  ekle(p::Etiketler{});
  ekle(p::NumaraYenile{});
  ekle(p::SubeSil{});
  ekle(p::GozetimsizErisim{});
  ekle(p::GorunenAd{});
  ekle(p::BaglantiIstegi{"Ayşe", 1, SabitSaat::now()});
  ekle(p::Paylas{});
  return v;
}

// Runs the page area and the window host against a real Uygulama, with external actions faked,
// network tasks off and no display. The clock is simdi_, so a test moves time by assigning to it.
class OrtaAlan : public ::testing::Test {
 protected:
  void SetUp() override {
    UygulamaCevresi c;
    c.dis = std::make_shared<test::SahteDisIslemler>();
    c.ag_gorevleri = false;
    c.program = kestrova::test::program_yolu();
    auto u = Uygulama::kur(yenileyici_, AcilisSecenekleri{}, std::move(c));
    ASSERT_TRUE(u) << u.hata().mesaj;
    u_ = std::move(*u);
    // Captures this and reads simdi_ on every call, so a later assignment takes effect in the next
    // frame.
    u_->saat = [this] { return simdi_; };
    // Escape tuşu: başsız bağlamda tuş eşlemesi yoktur.
    ImGui::GetIO().KeyMap[ImGuiKey_Escape] = ESCAPE;
  }
  // Bir kare: orta alan ve pencere ev sahibi; eylemler döner.
  std::vector<Eylem> kare(bool escape = false) {
    std::vector<Eylem> e;
    // The key is down for this frame only and is released after it, so each kare(true) is a new
    // press and not a held key.
    ImGui::GetIO().KeysDown[ESCAPE] = escape;
    a_.kare([&] {
      sayfa_ciz(*u_, palet_, e);
      acik_pencereyi_goster(*u_, palet_, e);
    });
    ImGui::GetIO().KeysDown[ESCAPE] = false;
    return e;
  }
  // Bir kare ve bu karede ImGui'nin metin kaydına giren metinler (satırlar ekrandaki sırayla).
  std::string kare_metni(std::vector<Eylem>* eylemler = nullptr) {
    std::string metin;
    std::vector<Eylem> e;
    a_.kare([&] {
      ImGui::LogToBuffer();
      sayfa_ciz(*u_, palet_, e);
      acik_pencereyi_goster(*u_, palet_, e);
      // The text must be copied before LogFinish, which clears the buffer.
      metin = ImGui::GetCurrentContext()->LogBuffer.c_str();
      ImGui::LogFinish();
    });
    if (eylemler) *eylemler = std::move(e);
    return metin;
  }
  static constexpr int ESCAPE = 41;
  // Creates the ImGui context, which SetUp already needs for its key map. The click positions and
  // the expected centre of 600, 380 in the tests below depend on this size.
  kestrova::test::BasliksizArayuz a_{1200, 760};
  kestrova::test::VeriOrtami veri_;
  std::shared_ptr<SayanYenileyici> yenileyici_ = std::make_shared<SayanYenileyici>();
  std::unique_ptr<Uygulama> u_;
  SabitSaat::time_point simdi_ = SabitSaat::now();
  Palet palet_ = palet_yap(false);
};

TEST(PencereKurallari, HerTurunDisKapanmasi) {
  // Sıra türlerin sırası: her zaman, beklemiyorsa, asla.
  using K = DisKapanma;
  const K kurallar[16] = {K::Her, K::Her, K::Her, K::BeklemiyorsaKapanir, K::BeklemiyorsaKapanir,
                          K::BeklemiyorsaKapanir, K::Her, K::BeklemiyorsaKapanir, K::BeklemiyorsaKapanir,
                          K::BeklemiyorsaKapanir, K::Her, K::Asla, K::BeklemiyorsaKapanir, K::Her, K::Her, K::Her};
  for (bool bekliyor : {false, true}) {
    auto v = her_tur(bekliyor);
    ASSERT_EQ(v.size(), 16u);
    for (std::size_t i = 0; i < v.size(); ++i) {
      EXPECT_EQ(dis_kapanma(v[i]), kurallar[i]) << i;
      // dis_kapanma gives the fixed rule of a kind, whereas disaridan_kapanir also takes the
      // current state into account. Only the middle rule changes its answer while work is pending.
      const bool beklenen = kurallar[i] == K::Her || (kurallar[i] == K::BeklemiyorsaKapanir && !bekliyor);
      EXPECT_EQ(disaridan_kapanir(v[i]), beklenen) << i << (bekliyor ? " bekliyor" : "");
    }
  }
}

TEST(PencereKurallari, HesapPenceresininKimligiAdimlariKapsar) {
  // The same object is filled in step by step and earlier fields stay set, so each later step must
  // win over the earlier ones for four different identities to appear.
  p::Hesap h;
  std::set<std::string> kimlikler{pencere_kimligi(Pencere{h})};
  h.eposta_gonderildi = true;
  kimlikler.insert(pencere_kimligi(Pencere{h}));
  h.iki_adim_bileti = "bilet";
  kimlikler.insert(pencere_kimligi(Pencere{h}));
  // The pointer only has to be non-null here. The made-up address is never read, and the empty
  // deleter keeps it from being freed.
  h.tarayici_girisi = std::shared_ptr<SosyalGiris>(reinterpret_cast<SosyalGiris*>(8), [](SosyalGiris*) {});
  kimlikler.insert(pencere_kimligi(Pencere{h}));
  EXPECT_EQ(kimlikler.size(), 4u);
  // Öteki pencereler aynı kimliği paylaşır; hiçbiri hesabınkilerle çakışmaz.
  EXPECT_EQ(pencere_kimligi(Pencere{p::TakmaAd{}}), pencere_kimligi(Pencere{p::SubeSil{}}));
  EXPECT_EQ(kimlikler.count(pencere_kimligi(Pencere{p::TakmaAd{}})), 0u);
}

TEST_F(OrtaAlan, EscapeHerTurdeKuralaGore) {
  for (bool bekliyor : {false, true}) {
    auto v = her_tur(bekliyor);
    for (std::size_t i = 0; i < v.size(); ++i) {
      SCOPED_TRACE(testing::Message() << i << (bekliyor ? " bekliyor" : ""));
      // Kalıcı şifre penceresi host durumu yokken (bu düzenekte) ilk karesinde kendini kapatır.
      if (std::holds_alternative<p::KaliciSifre>(v[i].deger)) continue;
      // Worked out before the window is moved into acik_pencere on the next line.
      const bool beklenen = disaridan_kapanir(v[i]);
      u_->acik_pencere = std::move(v[i]);
      kare();
      ASSERT_TRUE(u_->acik_pencere);  // Escape'siz kare pencereyi geri koyar
      EXPECT_EQ(u_->acik_pencere->deger.index(), i);
      kare(true);
      EXPECT_EQ(!u_->acik_pencere.has_value(), beklenen);
      u_->acik_pencere.reset();
      // An extra frame without a window lets ImGui close its popup before the next kind is opened.
      kare();
    }
  }
}

TEST_F(OrtaAlan, ArkaPlanaTiklamaKapatirPencereyeTiklamaKapatmaz) {
  u_->acik_pencere = Pencere{p::TakmaAd{}};
  kare();
  // The first frame opens the popup; the second gives ImGui a measured size to place it with, so
  // the coordinates read below are settled.
  kare();
  // ImGui recognises a click from changes of the button between frames, so moving, pressing and
  // releasing each get a frame of their own.
  auto tikla = [&](float x, float y) {
    a_.fare(x, y, false);
    kare();
    a_.fare(x, y, true);
    kare();
    a_.fare(x, y, false);
    kare();
  };
  // Pencerenin içinde, kenarının hemen içi (düğmelerin dışı).
  ImGuiWindow* w = ImGui::GetCurrentContext()->OpenPopupStack[0].Window;
  ASSERT_NE(w, nullptr);
  tikla(w->Pos.x + 4, w->Pos.y + 4);
  EXPECT_TRUE(u_->acik_pencere);
  // A point near the lower left edge, outside the centred window.
  tikla(5, 700);
  EXPECT_FALSE(u_->acik_pencere);
  // Silme onayı arka plana tıklamayla da kapanmaz.
  u_->acik_pencere = Pencere{p::SubeSil{}};
  kare();
  tikla(5, 700);
  EXPECT_TRUE(u_->acik_pencere);
}

TEST_F(OrtaAlan, KipliPencereninCercevesi) {
  u_->acik_pencere = Pencere{p::TakmaAd{}};
  kare();
  kare();
  ASSERT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 1);
  const ImGuiWindow* w = ImGui::GetCurrentContext()->OpenPopupStack[0].Window;
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w->WindowRounding, 12);
  EXPECT_FLOAT_EQ(w->WindowBorderSize, 1);
  EXPECT_FLOAT_EQ(w->WindowPadding.x, 22);
  EXPECT_FLOAT_EQ(w->WindowPadding.y, 22);
  // Ekranın ortasında.
  EXPECT_NEAR(w->Pos.x + w->Size.x / 2, 600, 1);
  EXPECT_NEAR(w->Pos.y + w->Size.y / 2, 380, 1);
}

TEST(PencereKurallari, YenisiniAcaninKaydiDuser) {
  // Pencere ev sahibinin son adımı, saf haliyle: yeni pencere saklandıysa eskisi düşer.
  struct Durum {
    const char* ad;
    bool kapansin, yenisi;
    // Index 6 is TakmaAd, the window that was being drawn, and 0 is SifreKaydet, the new one. An
    // empty value means that nothing stays open.
    std::optional<std::size_t> kalan;  // acik_pencere'nin türü
  };
  const Durum durumlar[] = {
      {"değişmedi", false, false, 6},
      {"kapandı", true, false, std::nullopt},
      {"yenisini açtı", false, true, 0},
      {"kapandı ve yenisini açtı", true, true, 0},
  };
  for (const Durum& d : durumlar) {
    std::optional<Pencere> acik;
    // A filled slot stands for a window opened while the old one was being drawn.
    // pencereyi_geri_koy must leave it alone, whatever kapansin says.
    if (d.yenisi) acik = Pencere{p::SifreKaydet{}};
    pencereyi_geri_koy(acik, Pencere{p::TakmaAd{{}, "eski", "eski@firma"}}, d.kapansin);
    EXPECT_EQ(acik ? std::optional(acik->deger.index()) : std::nullopt, d.kalan) << d.ad;
  }
}

TEST_F(OrtaAlan, BildirimSeridi) {
  // Hata: genel hata defter hatasından önce; "Kapat" ikisini de siler.
  u_->baglanti_hatasi = "genel";
  u_->defter_hatasi = "defter";
  EXPECT_EQ(bildirim_seridi(*u_, simdi_).hata, "genel");
  u_->baglanti_hatasi.reset();
  EXPECT_EQ(bildirim_seridi(*u_, simdi_).hata, "defter");
  u_->baglanti_hatasi = "genel";
  hatalari_kapat(*u_);
  EXPECT_TRUE(bildirim_seridi(*u_, simdi_).bos());
  EXPECT_EQ(bildirim_seridi(*u_, simdi_).yenile, std::nullopt);  // boşken yenileme yok

  // Geçici bildirim 4 tam saniyede gider; gelecekteki başlangıç 0 s sayılır.
  struct Durum {
    std::chrono::milliseconds yas;
    bool gorunur;
  };
  for (const Durum& d : {Durum{0ms, true}, Durum{3999ms, true}, Durum{4000ms, false}, Durum{-60000ms, true}}) {
    // The start is now minus the age, so the -60000 ms case begins a minute in the future; it
    // counts as age 0 and stays visible.
    u_->bildirim = std::pair{std::string("Kopyalandı"), simdi_ - d.yas};
    const BildirimSeridi s = bildirim_seridi(*u_, simdi_);
    EXPECT_EQ(s.gecici.has_value(), d.gorunur) << d.yas.count();
    // Asking for the strip also clears an expired notice from the application, so a call has an
    // effect beyond its return value.
    EXPECT_EQ(u_->bildirim.has_value(), d.gorunur) << d.yas.count();
    EXPECT_EQ(s.yenile, d.gorunur ? std::optional(500ms) : std::nullopt);
  }
  // Gelen oturum: süre, 1 s'lik yenileme; kanal bağlantısı yokken aktarım satırı yok.
  u_->bildirim.reset();
  u_->gelen_oturum = std::pair{std::string("DESTEK-PC"), 614207835u};
  u_->gelen_oturum_baslangici = simdi_ - 425s;
  HostDurumu h;
  // Bytes are set on purpose: the transfer line must stay absent because there is no channel
  // connection, not because there is nothing to show.
  h.aktarim->alinacak_bayt = 10;
  h.aktarim->alinan_bayt = 5;
  u_->host_durumu = h;
  BildirimSeridi s = bildirim_seridi(*u_, simdi_);
  ASSERT_TRUE(s.oturum);
  EXPECT_EQ(s.oturum->saniye, 425u);
  EXPECT_EQ(s.oturum->aktarim, std::nullopt);
  EXPECT_EQ(s.yenile, 1000ms);
  u_->bildirim = std::pair{std::string("x"), simdi_};
  // With a session and a notice both present the shorter interval wins, 500 ms over 1000 ms;
  // otherwise the notice could outstay its 4 s.
  EXPECT_EQ(bildirim_seridi(*u_, simdi_).yenile, 500ms);

  // Karede: "Kapat" tıklanınca iki hata da gider; yenileme istekleri pencereye ulaşır.
  u_->bildirim.reset();
  u_->gelen_oturum.reset();
  u_->baglanti_hatasi = "genel";
  u_->defter_hatasi = "defter";
  // Drops the requests recorded so far, so the check below sees only these two frames. Errors
  // alone need no timed refresh.
  yenileyici_->istekler.clear();
  kare();
  kare();
  EXPECT_EQ(yenileyici_->en_kisa(), std::nullopt);
  ImGuiWindow* kok = ImGui::FindWindowByName("kok");
  ASSERT_NE(kok, nullptr);
  // "Kapat" şeridin sağ ucunda (26 pt iç kenar); şerit üst çubuğun hemen altında.
  const float y = UST_CUBUK_YUKSEKLIGI + 8 + 8;
  // The horizontal position is 1200 - 26 - 12 = 1162, which is 12 units inside the right padding.
  a_.fare(1200 - 26 - 12, y, false);
  kare();
  a_.fare(1200 - 26 - 12, y, true);
  kare();
  a_.fare(1200 - 26 - 12, y, false);
  kare();
  EXPECT_FALSE(u_->baglanti_hatasi);
  EXPECT_FALSE(u_->defter_hatasi);
}

TEST_F(OrtaAlan, KesmeDugmesiKendiHostunSinyaliniVerir) {
  // A precondition: the test covers the case in which the application holds the host's signal
  // itself and does not go through a pipe.
  ASSERT_FALSE(u_->boru_uzerinden());
  u_->kes_sinyali = std::make_shared<Bildirim>();
  bool uyandi = false;
  asio::io_context io;
  asio::co_spawn(
      io,
      [](std::shared_ptr<Bildirim> b, bool& u) -> Gorev<void> {
        // The lambda takes the signal as a parameter instead of capturing it, because parameters
        // live in the coroutine frame while captures would be lost with the temporary lambda.
        co_await b->bekle();
        u = true;
      }(u_->kes_sinyali, uyandi),
      asio::detached);
  io.poll();  // bekleyen kaydolsun
  baglantiyi_kes(*u_);
  // Returns as soon as the coroutine has finished; the 2 s only limit how long a missing signal
  // can hold up the test.
  io.run_for(2s);
  EXPECT_TRUE(uyandi);
}

TEST_F(OrtaAlan, BaglantiIstegiGeriSayimi) {
  const auto t0 = simdi_;
  struct Durum {
    std::chrono::milliseconds gecen;
    std::uint64_t kalan;
  };
  // What remains of 30 s is rounded down to whole seconds and kept between 0 and 30. After 300 ms,
  // 29.7 s are left and 29 is shown; at 29400 ms the remaining 0.6 s already shows as 0.
  const Durum durumlar[] = {{0ms, 30}, {300ms, 29}, {10000ms, 20}, {10001ms, 19}, {29400ms, 0},
                            {29999ms, 0}, {30000ms, 0}, {120000ms, 0}, {-5000ms, 30}};
  for (const Durum& d : durumlar) EXPECT_EQ(kalan_saniye(t0, t0 + d.gecen), d.kalan) << d.gecen.count();
  EXPECT_EQ(baglanti_istegi_metni("Ayşe", 20),
            "Ayşe bu bilgisayara bağlanmak istiyor. İzin verirseniz ekranınızı görür ve kullanabilir. (20 sn)");

  // Karede: 10,0 s'de açık ve 500 ms'lik yenileme; 30,0 s'de yanıtsız kapanır.
  HostDurumu h;
  h.onaylar->gosteren_ekle();
  OnayYaniti yanit = h.onaylar->onay_iste("Ayşe", 1);
  // The outer optional says whether the callback ran at all, the inner one holds the answer. A
  // single optional could not tell no call yet from a call without an answer.
  std::optional<std::optional<bool>> sonuc;
  yanit.sonucta([&](std::optional<bool> s) { sonuc = s; });
  // Request and window are linked by the identity, and the answer travels through the onaylar
  // object of h, so the application must be given this same host state.
  u_->host_durumu = h;
  u_->acik_pencere = Pencere{p::BaglantiIstegi{"Ayşe", yanit.kimlik(), t0}};
  simdi_ = t0 + 10s;
  yenileyici_->istekler.clear();
  kare();
  EXPECT_TRUE(u_->acik_pencere);
  EXPECT_EQ(yenileyici_->en_kisa(), 500ms);
  // The application's clock is moved and no real time passes; the next frame finds the request
  // expired.
  simdi_ = t0 + 30s;
  kare();
  EXPECT_FALSE(u_->acik_pencere);
  EXPECT_FALSE(sonuc);  // yanıt gönderilmedi: host kendi süresinde reddeder
}

TEST_F(OrtaAlan, BaglantiIstegiDugmeleriYanitlar) {
  for (bool izin : {true, false}) {
    SCOPED_TRACE(izin ? "İzin ver" : "Vazgeç");
    HostDurumu h;
    h.onaylar->gosteren_ekle();
    OnayYaniti yanit = h.onaylar->onay_iste("Ayşe", 1);
    std::optional<std::optional<bool>> sonuc;
    yanit.sonucta([&](std::optional<bool> s) { sonuc = s; });
    u_->host_durumu = h;
    u_->acik_pencere = Pencere{p::BaglantiIstegi{"Ayşe", yanit.kimlik(), simdi_}};
    kare();
    kare();
    // Pencerenin düğme satırı: sağ uçta "İzin ver", solunda "Vazgeç".
    ImGuiWindow* w = ImGui::GetCurrentContext()->OpenPopupStack.Size
                         ? ImGui::GetCurrentContext()->OpenPopupStack[0].Window
                         : nullptr;
    ASSERT_NE(w, nullptr);
    // The inner right edge of the window: its right side less the padding of 22.
    const float sag = w->Pos.x + w->Size.x - 22;
    const float alt = w->Pos.y + w->Size.y - 22 - 18;
    // 30 units in from the edge lies on the right button. Going 88 + 8 + 20 = 116 units in passes
    // that button and the gap and lands on the left one.
    const float x = izin ? sag - 30 : sag - 88 - 8 - 20;
    a_.fare(x, alt, false);
    kare();
    a_.fare(x, alt, true);
    kare();
    a_.fare(x, alt, false);
    kare();
    ASSERT_TRUE(sonuc);
    // Comparing with a filled optional also rules out a callback that ran without an answer.
    EXPECT_EQ(*sonuc, std::optional<bool>(izin));
    EXPECT_FALSE(u_->acik_pencere);
  }
  // Host durumu yokken düğmeler bir şey yapmaz, pencere kalır.
  u_->host_durumu.reset();
  // The identity 5 belongs to no request, and there is no host state through which an answer could
  // be given.
  u_->acik_pencere = Pencere{p::BaglantiIstegi{"Ayşe", 5, simdi_}};
  kare();
  kare();
  ImGuiWindow* w = ImGui::GetCurrentContext()->OpenPopupStack[0].Window;
  const float x = w->Pos.x + w->Size.x - 22 - 30, y = w->Pos.y + w->Size.y - 22 - 18;
  a_.fare(x, y, false);
  kare();
  a_.fare(x, y, true);
  kare();
  a_.fare(x, y, false);
  kare();
  EXPECT_TRUE(u_->acik_pencere);
}

TEST_F(OrtaAlan, OnayIstegiPencereyiAcarDikkatCekerGeriAlmaYalnizKendiKimligini) {
  u_->acik_pencere = Pencere{p::TakmaAd{}};
  // The request takes the place of the TakmaAd window that was open.
  sonucu_uygula(*u_, IsSonucu{sonuclar::OnayIstegi{7, "Ayşe", 1}});
  ASSERT_TRUE(u_->acik_pencere && u_->acik_pencere->al<p::BaglantiIstegi>());
  // The opening time comes from the application's clock, which lets a test control the countdown.
  EXPECT_EQ(u_->acik_pencere->al<p::BaglantiIstegi>()->acilis, simdi_);
  EXPECT_TRUE(u_->istekler.dikkat);
  EXPECT_TRUE(u_->istekler.odak);
  // Withdrawing a different identity must not close the window; only 7, the one on display, does.
  sonucu_uygula(*u_, IsSonucu{sonuclar::OnayGeriAlindi{8}});
  EXPECT_TRUE(u_->acik_pencere);
  sonucu_uygula(*u_, IsSonucu{sonuclar::OnayGeriAlindi{7}});
  EXPECT_FALSE(u_->acik_pencere);
}

TEST_F(OrtaAlan, BekleyenSilmeOnayinaRastlayanHataKaybolmaz) {
  p::SubeSil s;
  s.hedef = p::SilinecekSube{"g1", "Ataşehir", false};
  u_->acik_pencere = Pencere{s};
  // The open window is a delete confirmation, so the error goes to the general address book error
  // and the window's own error field stays empty.
  sonucu_uygula(*u_, IsSonucu{sonuclar::DefterSonucu{std::string("Şube silinemedi")}});
  EXPECT_EQ(u_->defter_hatasi, "Şube silinemedi");
  ASSERT_TRUE(u_->acik_pencere);
  EXPECT_FALSE(u_->acik_pencere->is()->hata);
}

TEST_F(OrtaAlan, DefterDetaySutunu1060Esigi) {
  DefterGorunumu g;
  g.kasa_var = g.kasa_acik = true;
  u_->defter_gorunumu = g;
  u_->sayfa = Sayfa{Sayfa::Tur::TumBilgisayarlar, {}};
  // Searches by part of the name, since ImGui builds a child window's name from its parent's. The
  // Active test is needed because windows that are no longer drawn remain in the list.
  auto gorunur = [](const char* ad) {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
      if (std::string_view(w->Name).find(ad) != std::string_view::npos && w->Active) return w;
    }
    return static_cast<ImGuiWindow*>(nullptr);
  };
  for (float genislik : {1059.0f, 1060.0f, 1400.0f, 900.0f}) {
    SCOPED_TRACE(genislik);
    ImGui::GetIO().DisplaySize = ImVec2(genislik, 760);
    kare();
    ImGuiWindow* yan = gorunur("defter-yan");
    ASSERT_NE(yan, nullptr);
    EXPECT_FLOAT_EQ(yan->Size.x, 244);
    ImGuiWindow* detay = gorunur("defter-detay");
    // The column appears from 1060 inclusive; at 1059 it is absent.
    EXPECT_EQ(detay != nullptr, genislik >= 1060);
    if (detay) {
      EXPECT_FLOAT_EQ(detay->Size.x, 318);
      EXPECT_FLOAT_EQ(detay->Pos.x + detay->Size.x, genislik);
    }
    ImGuiWindow* orta = gorunur("defter-orta");
    ASSERT_NE(orta, nullptr);
    EXPECT_FLOAT_EQ(orta->Pos.x, 244);
    // The middle takes what the side columns leave: 1059 - 244 = 815 without the detail column,
    // but 1060 - 244 - 318 = 498 with it.
    EXPECT_FLOAT_EQ(orta->Size.x, genislik - 244 - (detay ? 318 : 0));
  }
  // Kasa kapalıyken durum sütunu.
  u_->defter_gorunumu->kasa_acik = false;
  kare();
  EXPECT_EQ(gorunur("defter-yan"), nullptr);
  EXPECT_NE(gorunur("defter-durum"), nullptr);
}

TEST_F(OrtaAlan, GecmisSayfasi) {
  u_->sayfa = Sayfa{Sayfa::Tur::Gecmis, {}};
  u_->son_baglantilar.clear();
  u_->yerel_bilgisayarlar.clear();
  auto var = [](const std::string& metin, std::string_view aranan) { return metin.find(aranan) != std::string::npos; };
  // Boş: iki boş metin ve 0 sayısı.
  kare();
  std::string m = kare_metni();
  EXPECT_TRUE(var(m, "Henüz bağlantı yok.")) << m;
  EXPECT_TRUE(var(m, "Bu ağda açık Kestrova bulunamadı.")) << m;
  EXPECT_TRUE(var(m, "0 Kestrova")) << m;

  // Üç son bağlantı (biri defterdeki bir kayıtla aynı adres ve türde Uzak Masaüstü) ve iki bilgisayar.
  DefterGorunumu g;
  // Has the address and kind of the second recent connection below. This match is what makes a
  // click on that row connect to the record r1 instead of to a bare address.
  KayitGorunumu k;
  k.id = "r1";
  k.icerik.tur = KayitTuru::Rdp;
  k.icerik.adres = "10.7.1.10";
  g.kayitlar.push_back(k);
  u_->defter_gorunumu = g;
  u_->son_baglantilar = {
      SonBaglanti{"482 615 903", "KAD-KASA-01", 482615903, 0, KayitTuru::Kestrova},
      SonBaglanti{"10.7.1.10", "KDK-POS-SUNUCU", std::nullopt, 0, KayitTuru::Rdp},
      SonBaglanti{"10.7.1.11", "SSH-KUTU", std::nullopt, 0, KayitTuru::Ssh},
  };
  u_->yerel_bilgisayarlar = {YerelBilgisayar{"192.168.1.40", 7070, 482915307, "MUHASEBE-01"},
                             YerelBilgisayar{"fe80::1", 7070, 905118342, "SATIS-LAPTOP"}};
  kare();
  m = kare_metni();
  for (const char* beklenen : {"Son bağlantılar", "KAD-KASA-01", "KS · 482 615 903", "RDP · 10.7.1.10",
                               "SSH · 10.7.1.11", "Bu ağda", "2 Kestrova", "482 915 307 · 192.168.1.40",
                               "905 118 342 · fe80::1"}) {
    EXPECT_TRUE(var(m, beklenen)) << beklenen << "\n" << m;
  }
  EXPECT_FALSE(var(m, "Henüz bağlantı yok.")) << m;

  // Satırlar: 40 pt; "Son bağlantılar"ın ilk satırı ve ağdaki ilk bilgisayar. Tıklamalar eylem olur.
  ImGuiWindow* gecmis = nullptr;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (std::string_view(w->Name).find("gecmis") != std::string_view::npos && w->Active) gecmis = w;
  }
  ASSERT_NE(gecmis, nullptr);
  // Clicks at a point and gathers the actions of all three frames. kare_metni replaces e each
  // time, so its contents are moved out after every frame. The actions are only collected and not
  // carried out, so the page stays the same between clicks.
  auto tikla = [&](float x, float y) {
    std::vector<Eylem> e, hepsi;
    for (bool basili : {false, true, false}) {
      a_.fare(x, y, basili);
      kare_metni(&e);
      for (auto& x : e) hepsi.push_back(std::move(x));
    }
    return hepsi;
  };
  // Satırların yeri: başlık (26 + 21 pt) ve alt yazı (12,5 pt + 10) sonrası; ikinci satırı
  // (RDP) bulmak için y taranır.
  std::optional<Eylem> rdp, lan;
  const float x = 600;
  // Steps of 10 can't jump over a row 40 high, so the scan needs no exact row positions. It stops
  // once both actions have been seen.
  for (float y = UST_CUBUK_YUKSEKLIGI; y < 700 && !(rdp && lan); y += 10) {
    auto e = tikla(x, y);
    for (auto& a : e) {
      if (a.al<eylemler::KaydaBaglan>()) rdp = a;
      // The name is checked as well, because other rows also produce HedefeBaglan.
      if (const auto* h = a.al<eylemler::HedefeBaglan>(); h && h->ad == "MUHASEBE-01") lan = a;
    }
  }
  ASSERT_TRUE(rdp);
  EXPECT_EQ(rdp->al<eylemler::KaydaBaglan>()->kayit_id, "r1");
  ASSERT_TRUE(lan);
  EXPECT_EQ(lan->al<eylemler::HedefeBaglan>()->hedef, "482 915 307");  // IP değil, numara

  // Tarama sürerken "Yeniden tara" yerine çark: sağ uçta tıklama tarama başlatmaz.
  auto tara_var = [&](bool taraniyor) {
    u_->ag_taraniyor = taraniyor;
    bool var = false;
    for (float y = UST_CUBUK_YUKSEKLIGI; y < 700 && !var; y += 6) {
      for (auto& a : tikla(gecmis->Pos.x + gecmis->Size.x / 2 + 400, y)) var = var || a.al<eylemler::AgiTara>();
    }
    return var;
  };
  // The positive case comes first and proves that the sweep reaches the button; without it,
  // finding nothing in the second call would show nothing.
  EXPECT_TRUE(tara_var(false));
  EXPECT_FALSE(tara_var(true));
}

KayitIcerik adli(std::string ad, std::vector<std::string> etiketler = {}) {
  KayitIcerik k;
  k.ad = std::move(ad);
  k.adres = "10.0.0.1";
  k.etiketler = std::move(etiketler);
  return k;
}

TEST(Arama, RakamSozcukleriVeTurkceHarfler) {
  // One search case: the query, the record, the name of its branch and whether it should match. A
  // short number is compared as a whole number with those in the name, ignoring leading zeros, so
  // 07 finds Depo 7 but 7 does not find Depo 17. Several words must all match, though in different
  // fields: in one row the first word is found in the branch and the second in the name.
  struct Durum {
    const char* sorgu;
    KayitIcerik kayit;
    const char* sube;
    bool uyar;
  };
  const Durum durumlar[] = {
      {"7", adli("Depo 007"), "Şubesiz", true},
      {"7", adli("Depo 17"), "Şubesiz", false},
      {"07", adli("Depo 7"), "Şubesiz", true},
      {"007", adli("Depo 17"), "Şubesiz", false},  // 3 bayt: alt metin araması
      {"007", adli("Depo 007"), "Şubesiz", true},
      {"0", adli("Kasa 0"), "Şubesiz", true},  // "0" sıfırları atılınca boş: adın "0"ı da boş
      {"1", adli("Kasa"), "Şubesiz", false},  // adında sayı yok; adresteki 1 sayılmaz
      {"depo 7", adli("Depo 007"), "Şubesiz", true},
      {"depo 8", adli("Depo 007"), "Şubesiz", false},  // iki sözcük: ikisi de uymalı
      {"kadıköy kasa", adli("KASA-01"), "Kadıköy Mağaza", true},
      {"ırmak", adli("IRMAK"), "Şubesiz", true},
      {"irmak", adli("IRMAK"), "Şubesiz", false},
      {"istanbul", adli("İstanbul Şube"), "Şubesiz", true},
      {"İSTANBUL", adli("istanbul"), "Şubesiz", true},
      {"ISPARTA", adli("ısparta"), "Şubesiz", true},
      {"kritik", adli("Sunucu", {"Kritik"}), "Şubesiz", true},
      {"10.0.0.1", adli("Sunucu"), "Şubesiz", true},
      {"  \t ", adli("Sunucu"), "Şubesiz", true},  // sözcüksüz
      {"", adli("Sunucu"), "Şubesiz", true},
  };
  for (const Durum& d : durumlar) {
    // Letter case follows Turkish: dotless ı pairs with I, and i pairs with İ. That is why irmak
    // does not find IRMAK while ırmak does. A query without words matches every record.
    EXPECT_EQ(aramaya_uyar(d.sorgu, d.kayit, d.sube), d.uyar) << d.sorgu << " / " << d.kayit.ad;
  }
}

}  // namespace
}  // namespace kestrova::ana
