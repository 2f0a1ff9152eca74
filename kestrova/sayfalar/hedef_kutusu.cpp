// Bağlan kutusu: yazı alanı, "↵ Bağlan" düğmesi ve kutunun altında, sayfanın üstünde yüzen öneri
// penceresi. Öneriler her karede yeniden kurulur (baglan_modeli); kutu kendisi bağlanmaz, tek bir
// eylem koyar.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <cfloat>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/oneri_listesi.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"
#include "kestrova/sayfalar/baglan_modeli.hpp"
#include "kestrova/sayfalar/baglan_sayfasi.hpp"

namespace kestrova::ana {

namespace {

constexpr const char* ALAN = "##hedef-kutusu";
constexpr const char* IPUCU = "Numara, takma ad (ad@firma), IP ya da adres defterinde bir ad";
// The left inset leaves room for the magnifier centred 24 in from the edge. The right one covers
// the button, 82 wide and 14 from the edge, plus a gap of 12: 82 + 14 + 12 = 108. Height comes to
// 2 × 17 + 24 = 58.
constexpr float SOL_KENAR = 46, SAG_KENAR = 108, DIKEY_KENAR = 17, ALAN_YUKSEKLIGI = 24;

// Returns an owned copy, so the result stays usable after the field's text is cleared. Text made
// only of these blanks becomes empty, which callers treat as no target.
std::string kirp(std::string_view s) {
  const auto bosluk = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && bosluk(s.front())) s.remove_prefix(1);
  while (!s.empty() && bosluk(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Tuş bu karede basıldı mı; basıldıysa yazı alanı onu görmesin diye girdiden çıkarılır.
bool tusu_al(ImGuiKey tus) {
  ImGuiIO& io = ImGui::GetIO();
  // KeyMap holds -1 for a key the backend has not mapped, and that counts as not pressed.
  // IsKeyPressed also reports repeats, so a held arrow keeps moving the selection.
  const int i = io.KeyMap[tus];
  if (i < 0 || !ImGui::IsKeyPressed(i)) return false;
  io.KeysDown[i] = false;
  // A negative duration means "not down", so later IsKeyPressed calls in this frame no longer see
  // the key either. This must therefore run before the InputText that would react to it.
  io.KeysDownDuration[i] = -1.0f;
  return true;
}

// Arrows combined with a modifier are left to the text field, where they have their own editing
// meaning.
bool alt_tuslar_yok() {
  const ImGuiIO& io = ImGui::GetIO();
  return !io.KeyCtrl && !io.KeyShift && !io.KeyAlt && !io.KeySuper;
}

// Half-open test: the left and top edges belong to the box, the right and bottom ones do not.
bool icinde(ImVec2 a, ImVec2 b, ImVec2 m) { return m.x >= a.x && m.x < b.x && m.y >= a.y && m.y < b.y; }

// Açılır pencerenin gölgesi: 14 aşağıda, 40 bulanıklıkta; artan saydamlıkla büyüyen katmanlar.
// Açılır pencerenin kendi çizim listesine, zemininden önce çizilir: alttaki pencerenin listesine
// çizilen gölgeyi ondan sonra çizilen kardeş pencereler keskin bir çizgiyle keserdi.
void golge(ImDrawList* c, ImVec2 a, ImVec2 b, bool koyu) {
  const float alfa = koyu ? 150.0f : 34.0f;
  constexpr int KATMAN = 10;
  // The shadow reaches beyond the popup, whose own clip rectangle would cut it off.
  c->PushClipRectFullScreen();
  for (int i = KATMAN; i >= 1; --i) {
    const float yay = 20.0f * static_cast<float>(i) / KATMAN;
    // Each layer gets a tenth of the total, slightly reduced and truncated: 150 / 10 × 0.9 = 13.5
    // gives 13 in the dark theme, 3.06 gives 3 in the light one. All ten overlap close to the
    // panel and only the widest reaches 20 out, which makes the fade.
    const auto a8 = static_cast<std::uint8_t>(alfa / KATMAN * 0.9f);
    c->AddRectFilled(ImVec2(a.x - yay, a.y + 14 - yay), ImVec2(b.x + yay, b.y + 14 + yay), IM_COL32(0, 0, 0, a8), 14 + yay);
  }
  c->PopClipRect();
}

}  // namespace

// Order matters here: suggestions are built from the text as it stood before this frame's input,
// keys are taken before the field can see them, and the popup comes last, once the field's
// reactions are settled. Text typed now therefore changes the list in the next frame.
void hedef_kutusu(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler, float genislik) {
  // Öneriler (kutudan önce).
  const std::string q = kirp(u.hedef_metni);
  const std::vector<Oneri> oneriler = onerileri_kur(u, q);
  // The list is rebuilt each frame and may have shrunk, so an index past its end falls back to the
  // first row.
  if (q.empty() || u.secili_oneri >= oneriler.size()) u.secili_oneri = 0;
  // Fixed before the field runs: a list opened further down first appears in the next frame, while
  // one closed further down disappears in this one.
  const bool gosterilebilir = !oneriler.empty() && u.oneriler_acik;

  // Has to be computed in the same ID scope as the InputText below, otherwise the two IDs differ
  // and focus is never detected.
  const ImGuiID alan_kimligi = ImGui::GetID(ALAN);
  const bool odakta = ImGui::GetActiveID() == alan_kimligi;
  bool kacis = false;
  if (odakta) {
    if (gosterilebilir && alt_tuslar_yok()) {
      if (tusu_al(ImGuiKey_DownArrow)) u.secili_oneri = secimi_kaydir(u.secili_oneri, oneriler.size(), +1);
      if (tusu_al(ImGuiKey_UpArrow)) u.secili_oneri = secimi_kaydir(u.secili_oneri, oneriler.size(), -1);
    }
    // Kaçış yazıyı geri almasın: alan onu görmez, yazı kalır.
    kacis = tusu_al(ImGuiKey_Escape);
  } else {
    // Without focus Escape is only read, not removed, so other code can still react to it.
    kacis = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
  }

  // Çerçeve, hale, simge (alanın altında kalır).
  ImDrawList* c = ImGui::GetWindowDrawList();
  const ImVec2 a = ImGui::GetCursorScreenPos();
  const ImVec2 b(a.x + genislik, a.y + DIKEY_KENAR * 2 + ALAN_YUKSEKLIGI);
  const float cy = (a.y + b.y) / 2;
  if (odakta) c->AddRectFilled(ImVec2(a.x - 4, a.y - 4), ImVec2(b.x + 4, b.y + 4), im_renk(carp(p[9], 0.08f)), 17);
  c->AddRectFilled(a, b, im_renk(p[15]), 14);
  c->AddRect(a, b, im_renk(odakta ? p[9] : p[4]), 14, 0, odakta ? 2.0f : 1.0f);
  simge_ciz(c, a.x + 24, cy, static_cast<std::uint8_t>(SimgeTuru::Buyutec), odakta ? p[9] : p[8], 17);

  // Yazı alanı.
  if (u.odak_istegi == "hedef-kutusu") {
    ImGui::SetCursorScreenPos(ImVec2(a.x + SOL_KENAR, cy - ALAN_YUKSEKLIGI / 2));
    // Applies to the next item submitted, so no other widget may come between this and the
    // InputText. The request is then cleared; left set, it would pull focus back every frame.
    ImGui::SetKeyboardFocusHere();
    u.odak_istegi.reset();
  }
  ImGui::SetCursorScreenPos(ImVec2(a.x + SOL_KENAR, cy - ALAN_YUKSEKLIGI / 2));
  const Yazi y18 = orantili_yazi(18);
  ImGui::PushFont(y18.font);
  // Centres the text vertically in the field: with a font height of 18 the padding is (24 - 18) /
  // 2 = 3.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, (ALAN_YUKSEKLIGI - y18.boy) / 2));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, im_renk(p[6]));
  ImGui::SetNextItemWidth(genislik - SOL_KENAR - SAG_KENAR);
  const bool degisti = ImGui::InputText(ALAN, &u.hedef_metni);
  // Both queries refer to the last submitted item, so they must be read before the button is
  // created.
  const bool kazandi = ImGui::IsItemActivated();
  const bool birakti = ImGui::IsItemDeactivated();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(2);
  ImGui::PopFont();
  if (u.hedef_metni.empty()) {
    const Yazi y15 = orantili_yazi(15);
    const ImVec2 o = yazi_olcusu(y15, IPUCU);
    // Clipped to the field's span so that a long hint cannot run under the button in a narrow box.
    c->PushClipRect(ImVec2(a.x + SOL_KENAR, a.y), ImVec2(b.x - SAG_KENAR, b.y), true);
    c->AddText(y15.font, y15.boy, ImVec2(a.x + SOL_KENAR + 1, cy - o.y / 2), im_renk(p[8]), IPUCU);
    c->PopClipRect();
  }

  // Düğme.
  const ImVec2 d1(b.x - 14, cy + 13), d0(d1.x - 82, cy - 13);
  ImGui::SetCursorScreenPos(d0);
  const bool dugme = ImGui::InvisibleButton("hedef-baglan", ImVec2(82, 26));
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  c->AddRectFilled(d0, d1, im_renk(p[2]), 7);
  c->AddRect(d0, d1, im_renk(p[4]), 7, 0, 1);
  {
    const Yazi y = orantili_yazi(12);
    const ImVec2 o = yazi_olcusu(y, "↵ Bağlan");
    c->AddText(y.font, y.boy, ImVec2((d0.x + d1.x - o.x) / 2, cy - o.y / 2), im_renk(p[7]), "↵ Bağlan");
  }
  ImGui::SetCursorScreenPos(a);
  // The parts were placed at absolute positions; going back to the corner and reserving the full
  // box makes the following layout start below it.
  ImGui::Dummy(ImVec2(genislik, b.y - a.y));

  // Alanın tepkileri, sırayla.
  if (degisti) {
    u.oneriler_acik = true;
    // The old index pointed into the list for the previous text. Merely activating the field keeps
    // the selection.
    u.secili_oneri = 0;
  } else if (kazandi) {
    u.oneriler_acik = true;
  }
  // Losing focus through Tab or a click also deactivates the field, so the key itself is checked
  // as well.
  const bool enter = birakti && (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
                                 ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter)));
  if (kacis) u.oneriler_acik = false;
  bool baglandi = false;
  if (enter || dugme) {
    // Trimmed again because the InputText may have changed the text since q was taken. A blank
    // target does nothing and leaves the box as it is.
    const std::string q2 = kirp(u.hedef_metni);
    if (!q2.empty()) {
      // While the list is showing, the highlighted row wins over the typed text. Once Escape has
      // closed it, the text itself becomes the target.
      if (gosterilebilir && u.secili_oneri < oneriler.size()) {
        oneri_sec(oneriler[u.secili_oneri], eylemler);
      } else {
        eylemler.push_back(Eylem{eylemler::HedefeBaglan{q2, {}}});
      }
      u.oneriler_acik = false;
      u.hedef_metni.clear();
      baglandi = true;
    }
  }

  // Açılır pencere.
  const bool basildi = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  const ImVec2 fare = ImGui::GetIO().MousePos;
  bool pencerede = false;
  if (gosterilebilir && !baglandi && u.oneriler_acik) {
    const ImVec2 konum(a.x, b.y + 8);
    ImGui::SetNextWindowPos(konum);
    // Equal minimum and maximum widths lock the popup to the box, while its height follows the
    // rows.
    ImGui::SetNextWindowSizeConstraints(ImVec2(genislik, 0), ImVec2(genislik, FLT_MAX));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 6));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 14);
    // Zemin ve kenar pencerenin kendisinde değil, gölgenin üstüne elle çizilir.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    if (ImGui::Begin("hedef-oneriler", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing |
                         ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoBackground)) {
      // The window does not take focus when it appears, so it has to be raised explicitly to stay
      // above its siblings.
      ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
      const ImVec2 wp = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
      const ImVec2 we(wp.x + ws.x, wp.y + ws.y);
      ImDrawList* l = ImGui::GetWindowDrawList();
      golge(l, wp, we, p.koyu);
      l->AddRectFilled(wp, we, im_renk(p[1]), 14);
      l->AddRect(wp, we, im_renk(p[4]), 14, 0, 1);
      pencerede = icinde(wp, ImVec2(wp.x + ws.x, wp.y + ws.y), fare);
      oneri_listesi(genislik, oneriler, p, OneriListesiDurumu{u.secili_oneri, u.oneriler_acik, u.hedef_metni, q},
                    eylemler);
    }
    // End is required even when Begin returns false, so it stays outside the if.
    ImGui::End();
    ImGui::PopStyleVar(3);
  }
  // Kutunun ve açılır pencerenin dışına birincil basış listeyi kapatır.
  if (basildi && !pencerede && !icinde(ImVec2(a.x, a.y), b, fare)) u.oneriler_acik = false;
}

}  // namespace kestrova::ana
