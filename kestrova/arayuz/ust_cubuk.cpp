/*
 * Draws the top bar as a borderless ImGui window across the full display width and turns clicks
 * into queued actions. ust_cubuk reads the application state into a UstCubukGirdisi, and
 * ust_cubuk_ciz draws from that: tabs first, then the mark and name on the left, then the
 * right-hand group. The right side is laid out from its edge inwards, so each drawing function
 * there receives the right edge and the account part returns the width it used. Positions are
 * screen coordinates, which holds because the window sits at (0, 0).
 */
#include "kestrova/arayuz/ust_cubuk.hpp"

#include <array>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/isaret.hpp"
#include "kestrova/arayuz/menuler.hpp"
#include "kestrova/arayuz/uygulama.hpp"

namespace kestrova::ana {

namespace {

// With a bar height of 58 this is 29, the line on which items are centred vertically.
constexpr float ORTA_Y = UST_CUBUK_YUKSEKLIGI / 2;

ImVec2 im(Nokta n) { return ImVec2(n.x, n.y); }

// Metni (x, orta y) soluna, dikeyde ortalı yazar; genişliğini döndürür.
float metin_yaz(Yazi y, RenkRgba renk, float x, const char* m) {
  const ImVec2 o = yazi_olcusu(y, m);
  ImGui::SetCursorScreenPos(ImVec2(x, ORTA_Y - o.y / 2));
  renkli_metin(y, renk, m);
  return o.x;
}

void sekmeleri_ciz(const Palet& p, const UstCubukGirdisi& g, std::vector<Eylem>& eylemler, Dikdortgen alan) {
  ImDrawList* c = ImGui::GetWindowDrawList();
  // Alt kenarda, pencerenin bütün genişliğince 1 px ayırıcı.
  // Pencerenin kırpma alanı iç kenarların yarısını dışarıda bırakır; çizgi onun dışına da taşar.
  // Tam bir piksel satırı olsun diye ince dikdörtgen.
  const ImVec2 sol(alan.ust.x - UST_CUBUK_YAN_KENAR, alan.ust.y), sag(alan.alt.x + UST_CUBUK_YAN_KENAR, alan.alt.y);
  c->PushClipRect(sol, sag, false);
  c->AddRectFilled(ImVec2(sol.x, sag.y - 1), sag, im_renk(p.cizgi));
  c->PopClipRect();

  const Yazi duz = orantili_yazi(13), kalin = kalin_yazi(13);
  std::array<float, SEKMELER.size()> genislikler{};
  // All labels are measured in the regular font, even though the active one is drawn bold, so the
  // tabs do not shift when the active tab changes.
  for (std::size_t i = 0; i < SEKMELER.size(); ++i) genislikler[i] = yazi_olcusu(duz, SEKMELER[i]).x;
  const Nokta merkez{(alan.ust.x + alan.alt.x) / 2, (alan.ust.y + alan.alt.y) / 2};
  const SekmeYerlesimi y = sekme_yerlesimi(genislikler, merkez);
  // The radius 18 is half the strip's height of 36, which gives fully round ends; the tabs use 15
  // for their height of 30.
  c->AddRectFilled(im(y.serit.ust), im(y.serit.alt), im_renk(p.koyu ? p.yuzey : p.yuzey_ic), 18);

  const std::uint8_t etkin = g.sayfa.sekme();
  ImGui::PushID("sekme");
  for (std::uint8_t i = 0; i < SEKMELER.size(); ++i) {
    const Dikdortgen& r = y.sekmeler[i];
    // Every tab button has the same label, so the index on the ID stack is what keeps their ImGui
    // identities apart.
    ImGui::PushID(i);
    ImGui::SetCursorScreenPos(im(r.ust));
    const bool tik = ImGui::InvisibleButton("##sekme", ImVec2(r.alt.x - r.ust.x, r.alt.y - r.ust.y));
    // IsItemHovered refers to the last submitted item, so it has to be read before another item is
    // added.
    const bool ustunde = ImGui::IsItemHovered();
    ImGui::PopID();
    if (i == etkin) {
      // The shadow is the same shape moved one pixel down. It goes in first so that the tab's fill
      // covers all but its lower edge.
      c->AddRectFilled(ImVec2(r.ust.x, r.ust.y + 1), ImVec2(r.alt.x, r.alt.y + 1),
                       im_renk(RenkRgba{0, 0, 0, static_cast<std::uint8_t>(p.koyu ? 60 : 18)}), 15);
      c->AddRectFilled(im(r.ust), im(r.alt), im_renk(p.koyu ? p.yuzey_ic : onaltilik(0xFFFFFF)), 15);
    } else if (ustunde) {
      c->AddRectFilled(im(r.ust), im(r.alt), im_renk(p.koyu ? p.yuzey_ust : onaltilik(0xE6E8F0)), 15);
    }
    const Yazi yazi = i == etkin ? kalin : duz;
    const ImVec2 o = yazi_olcusu(yazi, SEKMELER[i]);
    c->AddText(yazi.font, yazi.boy,
               ImVec2((r.ust.x + r.alt.x - o.x) / 2, (r.ust.y + r.alt.y - o.y) / 2),
               im_renk(i == etkin ? p.yazi : p.yazi_soluk), SEKMELER[i]);
    if (ustunde) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (tik) {
      // A click on the active tab yields no page and therefore no action. Otherwise the change is
      // only queued, and the rest of this frame still draws the old page.
      if (auto s = sekme_sayfasi(i, g.sayfa, g.son_defter_sayfasi)) eylemler.push_back(Eylem{eylemler::SayfaAc{*s}});
    }
  }
  ImGui::PopID();
}

// Açılır menüyü düğmenin sağ alt köşesinin altına yerleştirir.
bool menu_basla(const char* kimlik, ImVec2 sag_alt) {
  // The pivot (1, 0) puts the popup's top right corner at the given point, so the menu grows
  // leftwards and stays under its button. The position is set only when the popup appears. The
  // caller must call EndPopup only if this function returned true.
  ImGui::SetNextWindowPos(ImVec2(sag_alt.x, sag_alt.y + 6), ImGuiCond_Appearing, ImVec2(1, 0));
  return ImGui::BeginPopup(kimlik);
}

// Hesap düğmesi; sağ kenarı `sag`da. Kapladığı genişliği döndürür.
float hesap_dugmesi(kestrova::Pencere& arayuz, const UstCubukGirdisi& g, const Uygulama* u, const Palet& p,
                    std::vector<Eylem>& eylemler, float sag) {
  // Signed out, two buttons take the place of the avatar: sign-in at the right edge and the theme
  // button to its left. The theme button is needed here because the account menu is not available.
  if (!g.hesap) {
    DugmeBicimi giris;
    giris.yazi = kalin_yazi(13);
    giris.yazi_rengi = p.koyu ? p.zemin : onaltilik(0xFFFFFF);
    giris.dolgu = p.yazi;
    giris.kenarli = false;
    giris.kose = 8;
    giris.en_az = ImVec2(0, 32);
    // The width must be known before drawing because the button is placed by its right edge. It is
    // the text width plus the frame padding on both sides.
    const float gw = yazi_olcusu(giris.yazi, "Giriş yap").x + ImGui::GetStyle().FramePadding.x * 2;
    ImGui::SetCursorScreenPos(ImVec2(sag - gw, ORTA_Y - 16));
    const Tepki t = dugme_ciz(p, "Giriş yap", giris);
    if (t.ustunde) ImGui::SetTooltip("Destek vermek ve adres defteri için firma hesabıyla girin");
    if (t) eylemler.push_back(Eylem{eylemler::PencereAc{Pencere{pencereler::Hesap{}}}});

    DugmeBicimi tema;
    tema.yazi = orantili_yazi(12.5f);
    tema.yazi_rengi = p.yazi_ikincil;
    tema.kose = 8;
    tema.en_az = ImVec2(0, 32);
    const float tw = yazi_olcusu(tema.yazi, "Tema").x + ImGui::GetStyle().FramePadding.x * 2;
    const float tx = sag - gw - 14 - tw;
    ImGui::SetCursorScreenPos(ImVec2(tx, ORTA_Y - 16));
    if (dugme_ciz(p, "Tema##tema-dugmesi", tema)) ImGui::OpenPopup("tema-menusu");
    // OpenPopup and BeginPopup must see the same ID stack, so both are called at this level.
    // BeginPopup runs on every frame, not just the one with the click.
    if (menu_basla("tema-menusu", ImVec2(tx + tw, ORTA_Y + 16))) {
      tema_menusu(arayuz, p);
      ImGui::EndPopup();
    }
    // The caller places the badge left of this total. With widths of 80 and 50 the result is 80 +
    // 14 + 50 = 144.
    return gw + 14 + tw;
  }

  const float x = sag - 34;
  DugmeBicimi avatar;
  avatar.yazi = orantili_yazi(13);
  avatar.yazi_rengi = p.yazi;
  avatar.dolgu = p.koyu ? p.yuzey_ic : p.yazi;
  avatar.kenarli = false;
  avatar.kose = 17;
  avatar.boyut = ImVec2(34, 34);
  ImGui::SetCursorScreenPos(ImVec2(x, ORTA_Y - 17));
  // The label is only spaces, since the initials are painted over the button afterwards in their
  // own font; the part after ## supplies the identity.
  const Tepki t = dugme_ciz(p, "     ##hesap-dugmesi", avatar);
  const std::string harfler = g.hesap->kullanici ? bas_harfler(g.hesap->kullanici->ad) : std::string();
  if (!harfler.empty()) {
    const Yazi y = kalin_yazi(12);
    const ImVec2 o = yazi_olcusu(y, harfler.c_str());
    ImGui::GetWindowDrawList()->AddText(y.font, y.boy, ImVec2(x + 17 - o.x / 2, ORTA_Y - o.y / 2),
                                        im_renk(p.koyu ? p.yazi : onaltilik(0xFFFFFF)), harfler.c_str());
  }
  const std::string ipucu = hesap_ipucu(*g.hesap);
  // The text contains the user's name, so it goes through "%s"; a percent sign in it would
  // otherwise be read as a format.
  if (t.ustunde && !ipucu.empty()) ImGui::SetTooltip("%s", ipucu.c_str());
  if (t) ImGui::OpenPopup("hesap-menusu");
  if (menu_basla("hesap-menusu", ImVec2(sag, ORTA_Y + 17))) {
    if (u) hesap_menusu(arayuz, p, *u, eylemler);
    ImGui::EndPopup();
  }
  return 34;
}

// Durum rozeti; sağ kenarı `sag`da.
void baglanti_durumu_rozeti(const UstCubukGirdisi& g, const Palet& p, float sag) {
  const std::optional<DurumRozeti> r = durum_rozeti(g.rozet, p);
  if (!r) return;
  const Yazi y = orantili_yazi(12.5f);
  const ImVec2 o = yazi_olcusu(y, r->etiket.c_str());
  float sol = sag - o.x;
  metin_yaz(y, r->nokta ? p.yazi_ikincil : p.yazi_soluk, sol, r->etiket.c_str());
  if (r->nokta) {
    // Sağdan sola düzende etiket sağda, 8 × 8'lik noktanın yeri 7 solunda.
    sol -= 7 + 8;
    // If sag is 500 and the label is 40 wide, the label starts at 460 and sol moves to 445. The
    // dot's centre is then 449, the middle of its 8-wide box. Moving sol also makes the hover area
    // below include the dot.
    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(sol + 4, ORTA_Y), 3.5f, im_renk(*r->nokta));
  }
  const float ust = ORTA_Y - o.y / 2;
  if (!r->ipucu.empty() && ImGui::IsMouseHoveringRect(ImVec2(sol, ust), ImVec2(sag, ust + o.y))) {
    ImGui::SetTooltip("%s", r->ipucu.c_str());
  }
}

// Sağ grup, sağdan sola, aralık 14: önce hesap düğmesi, solunda durum rozeti.
void ust_cubuk_sag_grubu(kestrova::Pencere& arayuz, const UstCubukGirdisi& g, const Uygulama* u, const Palet& p,
                         std::vector<Eylem>& eylemler, float sag) {
  constexpr float ARALIK = 14;
  const float hesap_w = hesap_dugmesi(arayuz, g, u, p, eylemler, sag);
  baglanti_durumu_rozeti(g, p, sag - hesap_w - ARALIK);
}

void sol_grup(kestrova::Pencere& arayuz, const UstCubukGirdisi& g, const Uygulama* u, const Palet& p,
              std::vector<Eylem>& eylemler, Dikdortgen alan) {
  float x = alan.ust.x;
  const Nokta isaret = isaret_alani(30);
  ImGui::SetCursorScreenPos(ImVec2(x, ORTA_Y - isaret.y / 2));
  const IsaretTepkisi t = vorn_isareti_ciz(30, p.vurgu, false, 2.5f);
  arayuz.sonraki_kare(t.yenile);
  x += isaret.x + 9;
  // Adın iki parçası arasında grubun 9'luk aralığına −6 eklenir: 3 nokta.
  x += metin_yaz(kalin_yazi(17), p.yazi, x, "vorn") + 9 - 6;
  metin_yaz(orantili_yazi(15), p.vurgu_yazi, x, "Kestrova");

  ust_cubuk_sag_grubu(arayuz, g, u, p, eylemler, alan.alt.x);
}

}  // namespace

void tema_satiri(kestrova::Pencere& arayuz, const Palet& p) {
  ArayuzGorunumu& gorunum = arayuz.gorunum();
  renkli_metin(orantili_yazi(12), p.yazi_ikincil, "Tema");
  ImGui::BeginGroup();
  struct Secenek {
    const char* ad;
    TemaTercihi t;
  };
  constexpr Secenek SECENEKLER[] = {{"Sistem", TemaTercihi::Sistem}, {"Açık", TemaTercihi::Acik}, {"Koyu", TemaTercihi::Koyu}};
  bool ilk = true;
  for (const Secenek& s : SECENEKLER) {
    if (!ilk) ImGui::SameLine();
    ilk = false;
    // An explicit size is passed because a Selectable with zero width stretches over the remaining
    // space, which would leave no room for the next option on the line.
    const ImVec2 o = ImGui::CalcTextSize(s.ad);
    if (ImGui::Selectable(s.ad, gorunum.tercih == s.t, ImGuiSelectableFlags_None, o)) {
      // The palette p of this frame stays as it is; the new preference is picked up by the next
      // kare_basi.
      temayi_kaydet(gorunum, s.t);
    }
  }
  ImGui::EndGroup();
}

void tema_menusu(kestrova::Pencere& arayuz, const Palet& p) {
  // An empty item that gives the popup its minimum width of 180.
  ImGui::Dummy(ImVec2(180, 0));
  tema_satiri(arayuz, p);
}

void ust_cubuk_ciz(kestrova::Pencere& arayuz, const UstCubukGirdisi& g, const Uygulama* u, const Palet& p,
                   std::vector<Eylem>& eylemler) {
  const float genislik = ImGui::GetIO().DisplaySize.x;
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(genislik, UST_CUBUK_YUKSEKLIGI));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(UST_CUBUK_YAN_KENAR, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, im_renk4(p.zemin));
  ImGui::Begin("ust", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoScrollWithMouse);
  // Begin has already taken these values. Popping them here keeps them away from the popups opened
  // inside the bar.
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  // At a display width of 1280 this runs from x 22 to 1258. The tabs are centred in it,
  // independent of how wide the side groups are.
  const Dikdortgen alan{{UST_CUBUK_YAN_KENAR, 0}, {genislik - UST_CUBUK_YAN_KENAR, UST_CUBUK_YUKSEKLIGI}};
  sekmeleri_ciz(p, g, eylemler, alan);
  sol_grup(arayuz, g, u, p, eylemler, alan);
  // ImGui requires End after every Begin, whatever Begin returned, which is why its result is not
  // checked.
  ImGui::End();
}

void ust_cubuk(kestrova::Pencere& arayuz, Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler) {
  ust_cubuk_ciz(arayuz, ust_cubuk_girdisi(u), &u, p, eylemler);
}

}  // namespace kestrova::ana
