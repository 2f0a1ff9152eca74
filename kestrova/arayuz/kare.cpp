// Ana pencerenin karesi: sonuçlar, tepsi seçimleri, kapatma isteği, host durumu, çizim, bırakılan
// dosyalar, eylemler; bu sırayla.
#include <imgui.h>

#include "kestrova/arayuz/acilis.hpp"
#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/eylem_isleme.hpp"
#include "kestrova/arayuz/kare_modeli.hpp"
#include "kestrova/arayuz/sonuclar.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/arayuz/ust_cubuk.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/defter/ice_aktarim.hpp"
#include "kestrova/sayfalar/ana_sayfalar.hpp"

namespace kestrova::ana {

namespace {

using namespace std::chrono_literals;

// ImGui 1.86'nın SDL arka ucu tuşları SDL tarama kodlarıyla dizinler.
constexpr int TUS_F = 9;
constexpr int TUS_K = 14;

// Tuş bu karede basıldıysa tüketir (hiçbir bileşen görmez).
bool kisayol(int tus) {
  ImGuiIO& io = ImGui::GetIO();
  if (!io.KeyCtrl || !ImGui::IsKeyPressed(tus, false)) return false;
  io.KeysDown[tus] = false;
  io.KeysDownDuration[tus] = -1.0f;
  return true;
}

class AnaPencere final : public PencereUygulamasi {
 public:
  explicit AnaPencere(std::unique_ptr<Uygulama> u) : u_(std::move(u)) {}
  void kare(kestrova::Pencere& p) override { kare_guncelle(*u_, p); }
  void gizliyken(kestrova::Pencere& p) override { gizli_kare_guncelle(*u_, p); }

 private:
  std::unique_ptr<Uygulama> u_;
};

}  // namespace

std::unique_ptr<PencereUygulamasi> ana_pencere_uygulamasi(std::unique_ptr<Uygulama> u) {
  return std::make_unique<AnaPencere>(std::move(u));
}

namespace {

// 1.–4. adımlar: sonuçlar, tepsi seçimleri, kapatma isteği, host durumu.
void kareye_al(Uygulama& u, kestrova::Pencere& pencere) {
  u.arayuz_penceresi = &pencere;
  // 1. Sonuçlar.
  sonuclari_uygula(u);
  // 2. Tepsi seçimleri.
  if (u.kendi_tepsisi) {
    while (auto s = u.kendi_tepsisi->secimler->hemen_al()) {
      if (*s) {
        u.cikiliyor = true;
        pencere.kapat();
      } else {
        pencere.goster();
        pencere.geri_getir();
        pencere.odaklan();
      }
    }
  }
  // 3. Kapatma isteği.
  if (pencere.kapatma_istendi() && !u.cikiliyor) {
    switch (kapatma_karari(u)) {
      case KapatmaKarari::Gizle:
        pencere.kapatmayi_iptal_et();
        pencere.gizle();
        break;
      case KapatmaKarari::TepsiyiBaslatKapat:
        tepsi_yoksa_baslat(u.cevre.program);
        break;
      case KapatmaKarari::Kapat:
        break;
    }
  }
  // 4. Host durumu.
  host_durumunu_al(u, std::chrono::steady_clock::now());
}

// 11. adım ve sonuçların ve eylemlerin pencereden istedikleri.
void eylemleri_yurut(Uygulama& u, kestrova::Pencere& pencere) {
  eylemleri_isle(u);
  if (u.istekler.dikkat) pencere.dikkat_iste(DikkatDuzeyi::Bilgi);
  if (u.istekler.odak) pencere.odaklan();
  if (u.istekler.panoya) ImGui::SetClipboardText(u.istekler.panoya->c_str());
  u.istekler = {};
}

}  // namespace

void gizli_kare_guncelle(Uygulama& u, kestrova::Pencere& pencere) {
  kareye_al(u, pencere);
  pencere.sonraki_kare(2s);
  eylemleri_yurut(u, pencere);
}

void kare_guncelle(Uygulama& u, kestrova::Pencere& pencere) {
  // 1.–4.
  kareye_al(u, pencere);
  // 5. Arayüz resmi.
  if (u.arayuz_kaydet) {
    ++u.kare_sayaci;
    pencere.sonraki_kare(0ms);
    if (u.kare_sayaci == 30) pencere.ekran_goruntusu_al(*u.arayuz_kaydet);
  }
  // 6. Palet. 7. En geç 2 s sonra yeniden çiz.
  const Palet palet = palet_yap(pencere.koyu());
  pencere.sonraki_kare(2s);
  // 8. Kısayollar.
  if (kisayol(TUS_F)) kisayol_f(u);
  if (kisayol(TUS_K)) kisayol_k(u);
  // 9. Çizim.
  std::vector<Eylem> eylemler;
  {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::GetBackgroundDrawList()->AddRectFilled(vp->Pos, ImVec2(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y),
                                                  im_renk(palet.zemin));
    ust_cubuk(pencere, u, palet, eylemler);
    TamPencere kok("ana", 22);
    ImGui::SetCursorPosY(UST_CUBUK_YUKSEKLIGI + 22);  // sayfa üst çubuğun altından başlar
    sayfa_ciz(u, palet, eylemler);
    acik_pencereyi_goster(u, palet, eylemler);
  }
  for (auto& e : eylemler) u.eylemler.push_back(std::move(e));
  // 10. Bırakılan dosyalar.
  birakilan_dosyalari_al(u, pencere.birakilan_dosyalar());
  // 11. Eylemler.
  eylemleri_yurut(u, pencere);
}

}  // namespace kestrova::ana
