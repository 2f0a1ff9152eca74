// Hesap ve paylaşım pencereleri gerçek bir pencerede, Xvfb'de: sınama hesap sunucusunun istediği iki
// aşamalı kurulumun ekran resmindeki QR kodu zbarimg ile okunur ve sunucunun otpauth metnini verir;
// öteki görünümlerin resimleri iki görünümde çekilir.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <functional>

#include "kestrova/arayuz/isler.hpp"
#include "kestrova/arayuz/sonuclar.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/sayfalar/girisler.hpp"
#include "tests/ortak/hesap_ortami.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/resim_dosyasi.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova::ana {
namespace {

using namespace std::chrono_literals;
namespace p = pencereler;
namespace kt = kestrova::test;

// Adapts a plain function to the interface that the window loop calls for every frame, so the test
// can write its drawing code in place. The function is stored by value, but whatever it captures
// by reference must outlive the loop.
class IslevUygulamasi final : public PencereUygulamasi {
 public:
  explicit IslevUygulamasi(std::function<void(kestrova::Pencere&)> f) : f_(std::move(f)) {}
  void kare(kestrova::Pencere& p) override { f_(p); }

 private:
  std::function<void(kestrova::Pencere&)> f_;
};

// Bir kaydı kendi alanında (sabit konumlu, zeminli bir ImGui penceresi) çizer.
void pencerede(const char* ad, ImVec2 konum, const Palet& p, const std::function<void()>& ciz) {
  // The position is set without a condition, so it holds on every frame. The colour is pushed
  // before Begin because Begin draws the background. ImGui tells windows apart by name, so each ad
  // must be unique within a frame.
  ImGui::SetNextWindowPos(konum);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, im_renk4(p[1]));
  ImGui::Begin(ad, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
  ciz();
  ImGui::End();
  ImGui::PopStyleColor();
}

// Returns what the command printed to standard output. The exit status is dropped, so an empty
// string can mean no output, a failed command or a failed popen. That is enough for the zbarimg
// check, where empty means skip.
std::string calistir(const std::string& komut) {
  std::string r;
  if (FILE* f = ::popen(komut.c_str(), "r")) {
    char t[4096];
    std::size_t n;
    while ((n = std::fread(t, 1, sizeof t, f)) > 0) r.append(t, n);
    ::pclose(f);
  }
  return r;
}

TEST(HesapPenceresiX, KarekodZbarimgIleSunucununMetniniVerir) {
  if (!kt::HesapOrtami::kullanilabilir()) GTEST_SKIP() << "güven dosyası yalnız kök hesabında geçerli";
  if (calistir("command -v zbarimg").empty()) GTEST_SKIP() << "zbarimg yok (betikler/kur.sh kurar)";
  kt::XSunucusu x("1500x900x24");
  if (!x.hazir()) GTEST_SKIP() << "Xvfb başlatılamadı";
  x.ortama_yaz();
  // Held by pointer so that it can be destroyed in the middle of the test, once the server's
  // answer has been copied.
  auto ortam = std::make_unique<kt::HesapOrtami>();

  UygulamaCevresi c;
  c.dis = yerlesik_dis_islemler();
  c.ag_gorevleri = false;
  c.program = kt::program_yolu();
  auto ur = Uygulama::kur(nullptr, AcilisSecenekleri{}, std::move(c));
  ASSERT_TRUE(ur) << ur.hata().mesaj;
  Uygulama& u = **ur;

  // Sunucu iki aşamalı kurulum ister: kayıt sunucunun yanıtıyla dolar.
  u.acik_pencere = Pencere{p::Hesap{}};
  // The job is started directly, without a window to click in. Its result comes through the same
  // channel that the program uses, and applying it fills the open Hesap record.
  giris_isi(u, "ayse@ornek.com", "gizli parola", std::nullopt, "", false);
  std::optional<IsSonucu> s;
  ASSERT_TRUE(kt::bekle([&] { return (s = u.sonuc_kanali->hemen_al()).has_value(); }, 30s));
  sonucu_uygula(u, std::move(*s));
  // A copy, because the test draws several records side by side in one frame while acik_pencere
  // holds only one.
  p::Hesap kurulum = *u.acik_pencere->al<p::Hesap>();
  ASSERT_TRUE(kurulum.kurulum_adimi);
  const std::string otpauth = kurulum.otpauth_adresi;
  ASSERT_TRUE(otpauth.starts_with("otpauth://totp/")) << otpauth;
  // Pencereler sunucunun ortamı (HOME, XDG_RUNTIME_DIR) dışında açılır.
  ortam.reset();

  // The remaining records are filled by hand to show states that need no server: a failed sign-in,
  // a new account and a share with an error message.
  p::Hesap giris;
  giris.eposta = "ayse@ornek.com";
  giris.is.hata = "E-posta ya da şifre yanlış";
  p::Hesap kayit;
  kayit.kayit_modu = true;
  kayit.ad = "Ayşe Yılmaz";
  p::Paylas paylas;
  paylas.etiket = "KAD-KASA-01";
  paylas.numara = 111222333;
  paylas.kalici = "";
  paylas.kisiler_yuklendi = true;
  paylas.kisiler = {Kisi{"1", "can@ornek.com", std::string("Can"), "etkin", "tam", false, std::nullopt, std::nullopt},
                    Kisi{"2", "ece@ornek.com", std::nullopt, "bekliyor", "izleme", true, std::nullopt, 60}};
  paylas.eposta = "deniz@ornek.com";
  paylas.sure_dk = 180;
  paylas.mesaj = std::pair{std::string("Kalıcı şifre hatalı. Bilgisayarın kalıcı şifresini doğru yazın; adres "
                                       "defterindeki kayıtta yanlış kaldıysa orayı da düzeltin."),
                           true};
  DefterGorunumu g;
  g.kasa_acik = g.kasa_var = g.kasa_yonetebilir = true;

  for (const bool koyu : {false, true}) {
    SCOPED_TRACE(koyu ? "koyu" : "acik");
    const auto yol = kt::test_cikti_yolu(koyu ? "hesap_penceresi_koyu.png" : "hesap_penceresi_acik.png");
    // A picture left by an earlier run would satisfy the existence check below even if this run
    // saved nothing.
    std::filesystem::remove(yol);
    PencereSecenekleri ps;
    ps.baslik = "Kestrova hesap";
    ps.uygulama_adi = "KestrovaHesap";
    // The same size as the virtual screen, so the fixed positions of the five panels below are
    // laid out for exactly this area.
    ps.ic_boyut = PencereBoyutu{1500, 900};
    const Bos r = pencereyi_calistir(ps, [&](kestrova::Pencere& pc) -> Sonuc<std::unique_ptr<PencereUygulamasi>> {
      pencereyi_temalandir(pc, koyu ? TemaTercihi::Koyu : TemaTercihi::Acik);
      // The loader captures this window by reference and is therefore tied to its lifetime. The
      // second pass replaces it with one for the new window.
      u.doku_yukle = [&pc](const RgbaResim& r) { return pc.doku_yukle(r); };
      // Textures belong to the window they were loaded in. Without clearing, the second pass would
      // draw with handles from the closed window.
      u.dokular.clear();
      return std::unique_ptr<PencereUygulamasi>(std::make_unique<IslevUygulamasi>([&](kestrova::Pencere& pc2) {
        const Palet pl = palet_yap(pc2.koyu());
        // The background list lies beneath all ImGui windows, so the panels stay visible on top of
        // the filled area.
        ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), ImGui::GetIO().DisplaySize, im_renk(pl[0]));
        // Actions and the close flag are collected and thrown away: the frames are only looked at,
        // and no panel may vanish before the picture is taken.
        std::vector<Eylem> e;
        bool k = false;
        pencerede("kurulum", ImVec2(20, 20), pl, [&] { hesap_penceresi(u, pl, kurulum, k, e); });
        pencerede("giris", ImVec2(460, 20), pl, [&] { hesap_penceresi(u, pl, giris, k, e); });
        pencerede("kayit", ImVec2(20, 520), pl, [&] { hesap_penceresi(u, pl, kayit, k, e); });
        pencerede("paylas", ImVec2(900, 20), pl, [&] { paylas_penceresi(u, pl, paylas, k, e); });
        u.defter_gorunumu = g;
        pencerede("ayarlar", ImVec2(460, 690), pl, [&] {
          // The window sizes itself to its content. This item of zero height gives it a width of
          // 420 for the settings rows to fill.
          ImGui::Dummy(ImVec2(420, 0));
          hesap_ayarlari(u, pl, e);
        });
        // There is no input to wake the window, so each frame asks for the next one at once and
        // the counter can reach 22.
        pc2.sonraki_kare(std::chrono::milliseconds(0));
        // The picture is requested after the layout has had 20 frames to settle, and the window
        // closes two frames later, not in the frame of the request.
        if (pc2.kare_sayaci() == 20) pc2.ekran_goruntusu_al(yol);
        if (pc2.kare_sayaci() == 22) pc2.kapat();
      }));
    });
    ASSERT_TRUE(r.tamam()) << (r.tamam() ? "" : r.hata().mesaj);
    ASSERT_TRUE(std::filesystem::exists(yol));
    // Resimde tek bir QR kodu var: okunan metin sunucunun gönderdiğinin tam kendisi.
    std::string okunan = calistir("zbarimg --nodbus -Sbinary --raw -q '" + yol.string() + "'");
    if (okunan.ends_with('\n')) okunan.pop_back();
    EXPECT_EQ(okunan, otpauth);
  }
}

}  // namespace
}  // namespace kestrova::ana
