/*
 * Draws the small immediate-mode pieces of the address book page and reports clicks by appending
 * to the caller's `eylemler` vector or returning them, never by acting on them. The section
 * heading, sidebar row and star share a pattern: remember the cursor's screen position, submit an
 * item that takes up the layout space, then paint over that rectangle through the window draw
 * list. Nothing is kept between frames here: typed text lives in the caller's string and popup
 * state in ImGui, found again by ID.
 */
#include "kestrova/sayfalar/defter_parcalari.hpp"

#include <imgui_stdlib.h>

#include <algorithm>

#include "kestrova/arayuz/menuler.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/sayfalar/defter_modeli.hpp"

namespace kestrova::ana {

namespace {

// Reads the global key state, not that of one widget, so a caller has to combine it with a test on
// its own item, as sifre_alani does.
bool enter_basildi() {
  return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
         ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter));
}

}  // namespace

Tepki ac_dugmesi(const Palet& p, const char* metin, bool etkin) {
  DugmeBicimi b;
  b.yazi = orantili_yazi(13.5f);
  b.yazi_rengi = onaltilik(0xFFFFFF);
  b.dolgu = p.vurgu;
  b.kenarli = false;
  b.kose = 8;
  b.en_az = ImVec2(60, 38);
  b.etkin = etkin;
  return dugme_ciz(p, metin, b);
}

bool bolum_basligi(const Palet& p, const std::string& baslik, const std::optional<std::string>& ipucu) {
  const float w = ImGui::GetContentRegionAvail().x;
  const ImVec2 ust = ImGui::GetCursorScreenPos();
  // The heading is painted through the draw list, which does not move the cursor; this Dummy is
  // what reserves the 26 px row for it.
  ImGui::Dummy(ImVec2(w, 26));
  const ImVec2 alt(ust.x + w, ust.y + 26);
  const float cy = (ust.y + alt.y) * 0.5f;
  ImDrawList* c = ImGui::GetWindowDrawList();
  const std::string metin = turkce_buyuk(baslik);
  const Yazi y = orantili_yazi(10.5f);
  const ImVec2 olcu = yazi_olcusu(y, metin.c_str());
  c->AddText(y.font, y.boy, ImVec2(ust.x + 10, cy - olcu.y * 0.5f), im_renk(p.yazi_soluk), metin.c_str());
  if (!ipucu) return false;
  const ImVec2 merkez(alt.x - 14, cy);
  // The plus button is placed back inside the row already reserved, so the cursor below the row is
  // saved here and restored afterwards. Without that, the next content would start at the button.
  const ImVec2 onceki = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(merkez.x - 11, merkez.y - 11));
  // Every heading uses the same button label "arti"; the heading text on the ID stack keeps them
  // apart, so two headings with equal text under one parent ID would clash.
  ImGui::PushID(baslik.c_str());
  const bool tiklandi = ImGui::InvisibleButton("arti", ImVec2(22, 22));
  ImGui::PopID();
  const bool ustunde = ImGui::IsItemHovered();
  ImGui::SetCursorScreenPos(onceki);
  RenkRgba arti = p.yazi_soluk;
  if (ustunde) {
    c->AddRectFilled(ImVec2(merkez.x - 11, merkez.y - 11), ImVec2(merkez.x + 11, merkez.y + 11), im_renk(p.yuzey_ic),
                     6);
    arti = p.yazi;
    ImGui::SetTooltip("%s", ipucu->c_str());
  }
  c->AddLine(ImVec2(merkez.x - 5, merkez.y), ImVec2(merkez.x + 5, merkez.y), im_renk(arti), 1.6f);
  c->AddLine(ImVec2(merkez.x, merkez.y - 5), ImVec2(merkez.x, merkez.y + 5), im_renk(arti), 1.6f);
  return tiklandi;
}

Tepki yan_satir(const Palet& p, std::optional<RenkRgba> nokta, const std::string& baslik, const std::string& sayi,
                bool secili, bool kilitli) {
  const float w = ImGui::GetContentRegionAvail().x;
  const ImVec2 ust = ImGui::GetCursorScreenPos();
  Tepki t;
  // InvisibleButton does not accept a zero width, hence the minimum of 1. The label "satir" is the
  // same for every row, so the caller must push its own ID around each one.
  t.tiklandi = ImGui::InvisibleButton("satir", ImVec2(std::max(w, 1.0f), 31));
  t.ustunde = ImGui::IsItemHovered();
  const ImVec2 alt(ust.x + w, ust.y + 31);
  const float cy = (ust.y + alt.y) * 0.5f;
  ImDrawList* c = ImGui::GetWindowDrawList();
  // In the light theme a faint black rectangle, one pixel lower, goes under the white one and
  // shows as a thin shadow at the bottom edge. The order of the two calls matters.
  if (secili && !p.koyu) {
    c->AddRectFilled(ImVec2(ust.x, ust.y + 1), ImVec2(alt.x, alt.y + 1), IM_COL32(0, 0, 0, 14), 8);
    c->AddRectFilled(ust, alt, IM_COL32(255, 255, 255, 255), 8);
  } else if (secili) {
    c->AddRectFilled(ust, alt, im_renk(p.yuzey_ic), 8);
  } else if (t.ustunde) {
    c->AddRectFilled(ust, alt, im_renk(p.koyu ? p.yuzey : p.yuzey_ic), 8);
  }
  float x = ust.x + 12;
  if (nokta) {
    c->AddCircleFilled(ImVec2(x + 3, cy), 3.5f, im_renk(*nokta));
    x += 15;
  }
  const Yazi sy = orantili_yazi(12);
  const ImVec2 sayi_olcu = yazi_olcusu(sy, sayi.c_str());
  // The count is aligned to the right edge and the title is clipped 16 px before it. With the
  // row's right edge at 200 and a count 14 wide, the count starts at 176 and the title ends at 160
  // at the latest. Without a count the title may run to the edge.
  const float sayi_sol = alt.x - 10 - sayi_olcu.x;
  const Yazi by = secili ? kalin_yazi(13) : orantili_yazi(13);
  const ImVec2 baslik_olcu = yazi_olcusu(by, baslik.c_str());
  c->PushClipRect(ust, ImVec2(sayi.empty() ? alt.x : sayi_sol - 16, alt.y), true);
  c->AddText(by.font, by.boy, ImVec2(x, cy - baslik_olcu.y * 0.5f), im_renk(secili ? p.yazi : p.yazi_ikincil),
             baslik.c_str());
  c->PopClipRect();
  if (kilitli) {
    // Centre of the lock, measured from the end of the title. The body is 9 wide, so 5.5 px stay
    // free between the two.
    const float px = x + baslik_olcu.x + 10;
    c->AddRectFilled(ImVec2(px - 4.5f, cy - 1.25f), ImVec2(px + 4.5f, cy + 5.25f), im_renk(p.yazi_soluk), 1);
    std::vector<ImVec2> kemer;
    for (const Nokta& n : kilit_kemeri(px, cy)) kemer.emplace_back(n.x, n.y);
    c->AddPolyline(kemer.data(), static_cast<int>(kemer.size()), im_renk(p.yazi_soluk), 0, 1.3f);
  }
  if (!sayi.empty()) {
    c->AddText(sy.font, sy.boy, ImVec2(sayi_sol, cy - sayi_olcu.y * 0.5f), im_renk(p.yazi_soluk), sayi.c_str());
  }
  if (t.ustunde) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return t;
}

void sube_duzenle_menusu(const Palet& p, const std::vector<SubeGorunumu>& subeler, const std::string& sube_id,
                         std::vector<Eylem>& eylemler) {
  const auto s = std::find_if(subeler.begin(), subeler.end(), [&](const SubeGorunumu& g) { return g.id == sube_id; });
  // An id that is not in the list, such as one whose branch has just gone from the view, draws no
  // button and no popup.
  if (s == subeler.end()) return;
  const std::string ad = s->ad.value_or("");
  DugmeBicimi b;
  b.yazi = orantili_yazi(12.5f);
  b.yazi_rengi = p.vurgu_yazi;
  b.cercevesiz = true;
  b.kenarli = false;
  // The button is exactly as large as its visible text; the part after ## only feeds the ID, so it
  // is left out of the measurement.
  b.boyut = yazi_olcusu(b.yazi, "Şubeyi düzenle");
  if (dugme_ciz(p, "Şubeyi düzenle##sube-menusu", b)) ImGui::OpenPopup("sube-menusu");
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // Runs every frame, not only on the click: ImGui keeps the popup open under this name, and
  // EndPopup may only be called when BeginPopup returned true. The model gets a pointer into
  // `subeler`, so that vector must not change while the menu is drawn.
  if (ImGui::BeginPopup("sube-menusu")) {
    menu_ciz(p, sube_menusu_modeli(sube_id, ad, &*s), eylemler);
    ImGui::EndPopup();
  }
}

void sube_menusu_ciz(const Palet& p, const std::vector<SubeGorunumu>& subeler, const std::string& sube_id,
                     std::vector<Eylem>& eylemler) {
  sube_duzenle_menusu(p, subeler, sube_id, eylemler);
}

void defter_arac_dugmeleri(const Palet& p, const Sayfa& sayfa, std::vector<Eylem>& eylemler,
                           const std::function<void()>& menu_icerigi) {
  DugmeBicimi ekle;
  ekle.yazi = kalin_yazi(13);
  ekle.yazi_rengi = onaltilik(0xFFFFFF);
  ekle.dolgu = p.koyu ? p.vurgu : p.yazi;
  ekle.kenarli = false;
  ekle.kose = 9;
  ekle.en_az = ImVec2(0, 36);
  const ImVec2 ic = ImGui::GetStyle().FramePadding;
  // The width is worked out before the button exists, because the cursor has to be moved to its
  // left edge first.
  const float ekle_w = yazi_olcusu(ekle.yazi, "+ Bilgisayar").x + ic.x * 2;
  const float aralik = ImGui::GetStyle().ItemSpacing.x;
  const float sag = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  // Leaves room for the 36 px menu button, one gap and the add button. With the right edge at 508,
  // a gap of 8 and an add button of 110, drawing starts at 354. In a narrow row the max keeps the
  // start from moving left of the current cursor.
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), sag - 36 - aralik - ekle_w));
  if (dugme_ciz(p, "+ Bilgisayar##yeni-kayit", ekle)) {
    eylemler.push_back(Eylem{eylemler::PencereAc{Pencere{yeni_kayit_penceresi(sayfa)}}});
  }
  ImGui::SameLine();
  DugmeBicimi menu;
  menu.yazi = orantili_yazi(12);
  menu.yazi_rengi = p.yazi;
  menu.dolgu = p.yuzey;
  menu.kose = 7;
  menu.boyut = ImVec2(36, 36);
  const Tepki t = dugme_ciz(p, "##defter-menusu", menu);
  // These calls describe the last submitted item, so they must directly follow the menu button.
  // Its label has no visible text; the three dots are painted at the centre of this rectangle.
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  simge_ciz(ImGui::GetWindowDrawList(), (a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f,
            static_cast<std::uint8_t>(SimgeTuru::UcNokta), p.yazi_ikincil, 15);
  if (t) ImGui::OpenPopup("defter-menusu");
  if (ImGui::BeginPopup("defter-menusu")) {
    // Calling an empty std::function throws, so a caller without menu content gets an empty popup
    // instead.
    if (menu_icerigi) menu_icerigi();
    ImGui::EndPopup();
  }
}

bool sifre_alani(const char* kimlik, std::string& metin, const char* ipucu, float genislik) {
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 10));
  ImGui::SetNextItemWidth(genislik);
  ImGui::InputTextWithHint(kimlik, ipucu, &metin, ImGuiInputTextFlags_Password);
  ImGui::PopStyleVar();
  // Leaving the field with Tab or a click elsewhere also deactivates it; the Enter test tells
  // submission apart from those. It looks at the last item, so no other widget may come between it
  // and the input.
  return ImGui::IsItemDeactivated() && enter_basildi();
}

void sube_sifresi_satiri(std::string& sifre, const Palet& p, std::vector<Eylem>& eylemler, const std::string& sube_id) {
  ImGui::PushID(sube_id.c_str());
  const bool enter = sifre_alani("##sube-sifresi", sifre, "Şube şifresi", 280);
  ImGui::SameLine();
  const bool dugme = ac_dugmesi(p, "Aç##sube-ac", !sifre.empty()).tiklandi;
  // Enter bypasses the button's disabled state, so the empty password is ruled out again here.
  if ((dugme || enter) && !sifre.empty()) {
    eylemler.push_back(Eylem{eylemler::SubeKilidiniAc{sube_id, sifre}});
  }
  ImGui::PopID();
}

void sik_kullanilan_dugmesi(const std::set<std::string>& sik_kullanilanlar, const std::string& kayit_id,
                            const Palet& p, std::vector<Eylem>& eylemler) {
  const bool sik = sik_kullanilanlar.contains(kayit_id);
  const ImVec2 ust = ImGui::GetCursorScreenPos();
  ImGui::PushID(kayit_id.c_str());
  const bool tiklandi = ImGui::InvisibleButton("sik-kullanilan", ImVec2(30, 30));
  ImGui::PopID();
  const bool ustunde = ImGui::IsItemHovered();
  ImDrawList* c = ImGui::GetWindowDrawList();
  RenkRgba renk = sik ? p.uyari : p.yazi_soluk;
  if (ustunde) {
    c->AddRectFilled(ust, ImVec2(ust.x + 30, ust.y + 30), im_renk(p.yuzey_ic), 8);
    renk = p.uyari;
    ImGui::SetTooltip("%s", sik ? "Sık kullanılanlardan çıkar" : "Sık kullanılanlara ekle");
  }
  const auto tur = static_cast<std::uint8_t>(sik ? SimgeTuru::YildizDolu : SimgeTuru::YildizBos);
  simge_ciz(c, ust.x + 15, ust.y + 15, tur, renk, 16);
  // The set is const here and only a request is queued, so the star keeps its old shape until the
  // caller passes in a changed set.
  if (tiklandi) eylemler.push_back(Eylem{eylemler::SikKullanilanDegistir{kayit_id}});
}

}  // namespace kestrova::ana
