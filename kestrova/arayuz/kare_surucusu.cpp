#include "kestrova/arayuz/kare_surucusu.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

namespace kestrova {

namespace {

using std::chrono::nanoseconds;

// İki geçiş arası arayüz takımına verilen en kısa süre (sıfır kabul etmez).
constexpr double EN_KISA_ADIM = 1e-4;

// Pencerenin içerik boyu, arayüz takımının bir sonraki karenin başında hesaplayacağı gibi.
void icerik_boylari(const ImGuiWindow* w, ImVec2& simdiki, ImVec2& ideal) {
  const ImVec2 en = w->DC.CursorMaxPos, ideal_en = w->DC.IdealMaxPos, bas = w->DC.CursorStartPos;
  simdiki.x = w->ContentSizeExplicit.x != 0 ? w->ContentSizeExplicit.x : IM_FLOOR(en.x - bas.x);
  simdiki.y = w->ContentSizeExplicit.y != 0 ? w->ContentSizeExplicit.y : IM_FLOOR(en.y - bas.y);
  ideal.x = w->ContentSizeExplicit.x != 0 ? w->ContentSizeExplicit.x : IM_FLOOR(ImMax(en.x, ideal_en.x) - bas.x);
  ideal.y = w->ContentSizeExplicit.y != 0 ? w->ContentSizeExplicit.y : IM_FLOOR(ImMax(en.y, ideal_en.y) - bas.y);
}

bool farkli(ImVec2 a, ImVec2 b) { return std::fabs(a.x - b.x) >= 1.0f || std::fabs(a.y - b.y) >= 1.0f; }

// `duzen_degisti`nin işareti: bir sonraki düzen denetiminde okunup sıfırlanır.
thread_local bool duzen_degisti_isareti = false;

// Kipli pencerenin arka plan karartması hâlâ açılıyor ya da kapanıyor mu.
bool karartma_suruyor() {
  const ImGuiContext& g = *GImGui;
  return g.DimBgRatio > 0.0f && g.DimBgRatio < 1.0f;
}

// Noktadaki en üstteki pencerenin kökü (ImGui'nin pencereleri önden arkaya sıralıdır); yoksa boş.
ImGuiWindow* noktadaki_kok(ImVec2 n) {
  const ImGuiContext& g = *GImGui;
  for (int i = g.Windows.Size - 1; i >= 0; --i) {
    ImGuiWindow* w = g.Windows[i];
    if (!w->Active || w->Hidden || (w->Flags & ImGuiWindowFlags_NoMouseInputs)) continue;
    if (w->OuterRectClipped.Contains(n)) return w->RootWindow;
  }
  return nullptr;
}

// Noktadaki basış açık bir açılır pencerenin (menü, seçim listesi) dışındaysa kapatılacak açılır
// pencerelerin altında kalanların sayısı: noktadaki pencereyi içeren en üstteki açılır pencereye
// dek olanlar kalır. Kapanacaklar arasında kipli bir pencere (iletişim penceresi) varsa boş: onun
// dışına tıklama arayüz takımının kuralıdır.
std::optional<int> disari_basis_duzeyi(ImVec2 n) {
  const ImGuiContext& g = *GImGui;
  if (g.OpenPopupStack.Size == 0) return std::nullopt;
  ImGuiWindow* kok = noktadaki_kok(n);
  int kalan = 0;
  for (int i = 0; i < g.OpenPopupStack.Size; ++i)
    if (kok && g.OpenPopupStack[i].Window == kok) kalan = i + 1;
  if (kalan >= g.OpenPopupStack.Size) return std::nullopt;
  for (int i = kalan; i < g.OpenPopupStack.Size; ++i) {
    const ImGuiWindow* w = g.OpenPopupStack[i].Window;
    if (!w || (w->Flags & ImGuiWindowFlags_Modal)) return std::nullopt;
  }
  return kalan;
}

}  // namespace

void YenilemeIstekleri::iste(KareSaati::time_point zaman) {
  const std::int64_t ns = zaman.time_since_epoch().count();
  std::int64_t eski = en_erken_.load();
  while (ns < eski && !en_erken_.compare_exchange_weak(eski, ns)) {
  }
  std::lock_guard k(kilit_);
  if (!acik_) return;
  if (!uyandirma_yolda_.exchange(true) && uyandir_) uyandir_();
}

std::optional<KareSaati::time_point> YenilemeIstekleri::en_erken() const {
  const std::int64_t v = en_erken_.load();
  if (v == INT64_MAX) return std::nullopt;
  return KareSaati::time_point(KareSaati::duration(v));
}

void YenilemeIstekleri::karsila(KareSaati::time_point simdi) {
  std::int64_t v = en_erken_.load();
  if (v <= simdi.time_since_epoch().count()) en_erken_.compare_exchange_strong(v, INT64_MAX);
}

void YenilemeIstekleri::kapat() {
  std::lock_guard k(kilit_);
  acik_ = false;
}

std::optional<KareSaati::time_point> KareZamanlayicisi::sonraki(std::optional<KareSaati::time_point> dis,
                                                                  bool gorunur) const {
  std::optional<KareSaati::time_point> z = istek_;
  if (dis && (!z || *dis < *z)) z = dis;
  if (!z) return std::nullopt;
  const auto& son = gorunur ? son_yuva_ : son_gizli_;
  if (son) z = std::max(*z, *son + donem_);
  return z;
}

void KareZamanlayicisi::cizildi(KareSaati::time_point simdi) {
  // Yuvalar bir ızgaraya oturur: zamanında (bir dönemden az gecikmeyle) çizilen kare bir sonraki
  // yuvayı alır; böylece kare saati uyanmadaki küçük gecikmelerle yavaşlamaz. Uzun bir boşluktan
  // sonra ızgara şimdiden yeniden başlar.
  if (son_yuva_ && simdi >= *son_yuva_ + donem_ && simdi < *son_yuva_ + 2 * donem_)
    son_yuva_ = *son_yuva_ + donem_;
  else
    son_yuva_ = simdi;
}

bool DegistiriciKodlari::iceriyor(int kod) const {
  for (const auto* v : {&ctrl, &shift, &alt, &super})
    if (std::find(v->begin(), v->end(), kod) != v->end()) return true;
  return false;
}

void duzen_degisti() { duzen_degisti_isareti = true; }

bool duzen_oturdu() {
  if (std::exchange(duzen_degisti_isareti, false)) return false;
  const ImGuiContext& g = *GImGui;
  for (const ImGuiWindow* w : g.Windows) {
    if (!w->Active) continue;
    const bool cocuk = (w->Flags & ImGuiWindowFlags_ChildWindow) != 0;
    // Ölçülmek için gizlenmiş pencere (ilk kare, yeniden açılan açılır pencere). Çocuk pencereler
    // kırpıldıklarında da gizlenir; onlarda yalnız ölçüm gizlemesi sayılır.
    if (w->HiddenFramesCannotSkipItems > 0) return false;
    if (!cocuk && (w->HiddenFramesCanSkipItems > 0 || w->HiddenFramesForRenderOnly > 0)) return false;
    if (w->AutoFitFramesX > 0 || w->AutoFitFramesY > 0) return false;
    ImVec2 simdiki, ideal;
    icerik_boylari(w, simdiki, ideal);
    if ((w->Flags & ImGuiWindowFlags_AlwaysAutoResize) && farkli(ideal, w->ContentSizeIdeal)) return false;
    // Kaydırma çubuğu bir önceki karenin içerik boyuna göre konur.
    if (!(w->Flags & ImGuiWindowFlags_NoScrollbar) && !(w->Flags & ImGuiWindowFlags_AlwaysVerticalScrollbar) &&
        !(w->Flags & ImGuiWindowFlags_AlwaysAutoResize)) {
      const float gereken = simdiki.y + w->WindowPadding.y * 2.0f;
      const float alan = w->InnerRect.GetHeight() + w->ScrollbarSizes.y;
      if ((gereken > alan) != w->ScrollbarY && alan > 0) return false;
    }
  }
  return true;
}

KareSurucusu::KareSurucusu(KareArkaUcu& arka, Pencere& pencere, PencereUygulamasi& uygulama, GirdiKuyrugu& kuyruk,
                           KareZamanlayicisi& zamanlayici, YenilemeIstekleri& istekler,
                           DegistiriciKodlari degistiriciler)
    : arka_(arka),
      pencere_(pencere),
      uygulama_(uygulama),
      kuyruk_(kuyruk),
      zamanlayici_(zamanlayici),
      istekler_(istekler),
      degistiriciler_(std::move(degistiriciler)) {}

void KareSurucusu::calistir() {
  while (adim()) {
  }
}

bool KareSurucusu::adim() {
  const auto simdi = arka_.simdi();
  const bool gorunur = arka_.cizilebilir();
  auto zaman = zamanlayici_.sonraki(istekler_.en_erken(), gorunur);
  // Kuyruktaki girdi (görünürken) ve gizliden görünüre geçiş bir kare ister. Bir tuşun, metnin ya
  // da fare düğmesinin sonucu kare saatini beklemez: kare hemen çizilir (saat ondan yeniden başlar).
  if (gorunur && (!kuyruk_.bos() || gizliydi_)) {
    zamanlayici_.iste(simdi);
    zaman = kuyruk_.beklenen_girdi_var() ? std::optional(simdi) : zamanlayici_.sonraki(istekler_.en_erken(), gorunur);
  }
  if (!zaman || *zaman > simdi) {
    arka_.olaylari_bekle(zaman);
    return true;
  }
  return kare_yap();
}

namespace {

void girdiyi_ver(const KareGirdisi& g, const GirdiKuyrugu& kuyruk, const DegistiriciKodlari& d) {
  ImGuiIO& io = ImGui::GetIO();
  if (g.fare) io.MousePos = ImVec2(g.fare->first, g.fare->second);
  else if (g.fare_disarida) io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
  for (const auto& [kod, basili] : g.tuslar)
    if (kod >= 0 && kod < IM_ARRAYSIZE(io.KeysDown)) io.KeysDown[kod] = basili;
  for (const auto& [tus, basili] : g.fare_tuslari)
    if (tus >= 0 && tus < IM_ARRAYSIZE(io.MouseDown)) io.MouseDown[tus] = basili;
  io.MouseWheel += g.teker_dikey;
  io.MouseWheelH += g.teker_yatay;
  if (!g.metin.empty()) io.AddInputCharactersUTF8(g.metin.c_str());
  if (g.odak) io.AddFocusEvent(*g.odak);
  const auto basili = [&](const std::vector<int>& kodlar) {
    return std::any_of(kodlar.begin(), kodlar.end(), [&](int k) { return kuyruk.tus_basili(k); });
  };
  io.KeyCtrl = basili(d.ctrl);
  io.KeyShift = basili(d.shift);
  io.KeyAlt = basili(d.alt);
  io.KeySuper = basili(d.super);
}

}  // namespace

// Bir açılır pencerenin dışına basış: arayüz takımı o karede açılır pencereyi kapatır ama basışı
// kimseye vermez (açık açılır pencere öteki pencereleri üstüne gelinemez kılar); kullanıcı bir
// tıklamasını kaybeder. Basıştan önce, fare basışın yerindeyken gösterilmeyen bir geçişte açılır
// pencereler kapatılır; basış sonraki geçişte hedefine gider. Yalnız açılır pencereyi açan öğenin
// üstündeki basış (menü düğmesine yeniden basmak) menüyü kapatıp yutulur: yeniden açmaz.
bool KareSurucusu::disari_basisi_isle(KareGirdisi& g) {
  const bool basis = std::any_of(g.fare_tuslari.begin(), g.fare_tuslari.end(),
                                 [](const std::pair<int, bool>& t) { return t.second && t.first <= 1; });
  if (!basis) return false;
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 yer = g.fare ? ImVec2(g.fare->first, g.fare->second) : io.MousePos;
  const std::optional<int> kalan = disari_basis_duzeyi(yer);
  if (!kalan) return false;
  std::vector<ImGuiID> acanlar;
  for (int i = *kalan; i < GImGui->OpenPopupStack.Size; ++i)
    if (auto a = acanlar_.find(GImGui->OpenPopupStack[i].PopupId); a != acanlar_.end() && a->second != 0)
      acanlar.push_back(a->second);
  KareGirdisi konum;
  konum.fare = g.fare;
  girdiyi_ver(konum, kuyruk_, degistiriciler_);
  kapatilacak_duzey_ = kalan;
  if (gecis(false)) return true;
  // Basışın yerindeki öğe menüyü açan öğeyse basış yutulur.
  if (std::find(acanlar.begin(), acanlar.end(), GImGui->HoveredId) != acanlar.end()) {
    std::erase_if(g.fare_tuslari, [](const std::pair<int, bool>& t) { return t.second && t.first <= 1; });
  }
  return false;
}

bool KareSurucusu::gecis(bool gizli) {
  const auto simdi = arka_.simdi();
  ImGuiIO& io = ImGui::GetIO();
  const double adim = son_gecis_ ? std::chrono::duration<double>(simdi - *son_gecis_).count() : 1.0 / 60.0;
  io.DeltaTime = static_cast<float>(std::max(adim, EN_KISA_ADIM));
  son_gecis_ = simdi;
  zamanlayici_.gecis_basladi();
  istekler_.karsila(simdi);
  arka_.gecis_basi();
  ImGui::NewFrame();
  if (const auto d = std::exchange(kapatilacak_duzey_, std::nullopt))
    if (*d < GImGui->OpenPopupStack.Size) ImGui::ClosePopupToLevel(*d, true);
  if (gizli)
    uygulama_.gizliyken(pencere_);
  else
    uygulama_.kare(pencere_);
  ImGui::EndFrame();
  ++sayilar_.gecis;
  acanlari_kaydet();
  return arka_.gecis_sonu();
}

// Bu geçişte bir tıklamayla açılan açılır pencerelerin açanı (tıklanan öğe); kapananlar unutulur.
void KareSurucusu::acanlari_kaydet() {
  const ImGuiContext& g = *GImGui;
  const ImGuiIO& io = ImGui::GetIO();
  bool tiklama = false;
  for (int i = 0; i < 2; ++i) tiklama = tiklama || io.MouseClicked[i] || io.MouseReleased[i];
  std::erase_if(acanlar_, [&](const auto& a) {
    for (const ImGuiPopupData& p : g.OpenPopupStack)
      if (p.PopupId == a.first) return false;
    return true;
  });
  for (const ImGuiPopupData& p : g.OpenPopupStack)
    if (p.OpenFrameCount == g.FrameCount) acanlar_[p.PopupId] = tiklama ? g.HoveredId : 0;
}

bool KareSurucusu::kare_yap() {
  if (!arka_.cizilebilir()) {
    girdiyi_ver(kuyruk_.hepsini_birak(), kuyruk_, degistiriciler_);
    gizliydi_ = true;
    const bool kapan = gecis(true);
    ++sayilar_.gizli_gecis;
    ++sayilar_.kare;
    zamanlayici_.gizli_gecis_yapildi(arka_.simdi());
    return !kapan;
  }
  gizliydi_ = false;
  bool gorunur = true;
  for (int i = 0;; ++i) {
    KareGirdisi g = kuyruk_.kare_girdisi();
    if (disari_basisi_isle(g)) return false;
    girdiyi_ver(g, kuyruk_, degistiriciler_);
    if (gecis(false)) return false;
    gorunur = arka_.cizilebilir();
    if (!gorunur) break;
    const bool daha = g.durum_degisti() || !kuyruk_.bos() || !duzen_oturdu();
    if (!daha || i + 1 >= EN_COK_GECIS) break;
  }
  ++sayilar_.kare;
  if (!gorunur) {
    // Pencere bu karede gizlendi: çizilmez; görünür olunca taze bir kare çizilir.
    gizliydi_ = true;
    return true;
  }
  ImGui::Render();
  arka_.ciz();
  ++sayilar_.cizilen;
  const auto simdi = arka_.simdi();
  zamanlayici_.cizildi(simdi);
  // Kalan girdi, oturmamış düzen ve açılan karartma bir sonraki kareyi (kare saatinde) ister.
  if (!kuyruk_.bos() || !duzen_oturdu() || karartma_suruyor()) zamanlayici_.iste(simdi);
  return true;
}

}  // namespace kestrova
