/*
 * Draws one frame of the tray window and reports what the user did in it. The mode picks the
 * connected strip, the approval prompt or an empty window. Both drawings paint straight into the
 * current window's draw list, at offsets from the window position, and place ImGui items where
 * clicks are needed. Positions on the strip come from serit_yerlesimi and the request row from
 * onay_satiri. At most one action leaves per frame, and no state is kept here between frames.
 */
#include "kestrova/tepsi/serit.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/tepsi/onay_satiri.hpp"

namespace kestrova {

namespace {

// Vertical centre line of the strip: the logo, dots, texts, transfer box (10 to 36) and close
// button (8 to 38) are all centred on it.
constexpr float ORTA = 23;

ImVec2 ekle(ImVec2 a, float x, float y) { return ImVec2(a.x + x, a.y + y); }

// Planın 0xRRGGBB renkleri için (paletin renkleri opaktır).
std::uint32_t rrggbb(RenkRgba r) {
  // Alpha is dropped: the channels 18, 52, 86 become 0x123456.
  return (std::uint32_t{r.r} << 16) | (std::uint32_t{r.g} << 8) | std::uint32_t{r.b};
}

SeritEylemi serit(const SeritIcerigi& s, float w, float& istenen) {
  const Palet& p = s.palet;
  ImDrawList* c = ImGui::GetWindowDrawList();
  const ImVec2 o = ImGui::GetWindowPos();
  c->AddRectFilled(o, ekle(o, w, SERIT_YUKSEKLIGI), im_renk(p.yuzey));

  // A zero width counts as no logo, which also protects the division below. The layout receives
  // the same flag, so drawing and placement agree.
  const bool logo = s.logo && s.logo->genislik > 0;
  if (logo) {
    // The logo is always 28 wide and its height follows the aspect ratio: a 56 by 28 image is
    // drawn 14 high.
    const float h = 28.0f * static_cast<float>(s.logo->yukseklik) / static_cast<float>(s.logo->genislik);
    c->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(s.logo->kimlik)),
                ekle(o, 14, ORTA - h / 2), ekle(o, 42, ORTA + h / 2), ImVec2(0, 0), ImVec2(1, 1), im_renk(LOGO_RENGI));
  }
  const Yazi kalin = kalin_yazi(15);
  const Yazi ince = orantili_yazi(13.5f);
  // The layout measures text through this callback with the same font helpers that the drawing
  // uses, so reserved and painted widths match.
  const MetinOlcer olcer = [&](std::string_view m, float boy, bool k) {
    const ImVec2 v = yazi_olcusu(k ? kalin_yazi(boy) : orantili_yazi(boy), m.data(), m.data() + m.size());
    return std::pair{v.x, v.y};
  };
  const SeritYerlesimi y = serit_yerlesimi(w, logo, s.ad, s.saat, s.aktarim, olcer);
  // Hands the width the content asks for back to the caller; w is the width actually available in
  // this frame.
  istenen = y.istenen_genislik;

  // The wide, faint dot goes first, because the draw list paints in order and the solid dot must
  // lie on top.
  c->AddCircleFilled(ekle(o, y.nokta_x, ORTA), 7, im_renk(carp(p.basari, 0.18f)));
  c->AddCircleFilled(ekle(o, y.nokta_x, ORTA), 4, im_renk(p.basari));
  const ImVec2 ad_olcu = yazi_olcusu(kalin, s.ad.c_str());
  c->AddText(kalin.font, kalin.boy, ekle(o, y.ad_x, ORTA - ad_olcu.y / 2), im_renk(p.yazi), s.ad.c_str());
  const ImVec2 saat_olcu = yazi_olcusu(ince, s.saat.c_str());
  c->AddText(ince.font, ince.boy, ekle(o, y.saat_x, ORTA - saat_olcu.y / 2), im_renk(p.yazi_soluk), s.saat.c_str());
  if (s.aktarim && y.aktarim_x) {
    const float x = *y.aktarim_x, pw = y.aktarim_genislik;
    c->AddRectFilled(ekle(o, x, 10), ekle(o, x + pw, 36), im_renk(p.yuzey_ic), 8);
    // The bar has 6 of padding on both sides: in a box 112 wide, 50 percent gives a bar 50 long.
    // At zero nothing is drawn.
    const float bar = (pw - 12) * static_cast<float>(s.aktarim->yuzde) / 100.0f;
    if (bar > 0) c->AddRectFilled(ekle(o, x + 6, 33), ekle(o, x + 6 + bar, 35), im_renk(p.vurgu), 1);
    const ImVec2 m = yazi_olcusu(ince, s.aktarim->metin.c_str());
    c->AddText(ince.font, ince.boy, ekle(o, x + 11, ORTA - m.y / 2), im_renk(p.yazi), s.aktarim->metin.c_str());
  }

  // Tutamak bütün şerittir; kesme düğmesi onun üstündedir ve tıklamayı o alır.
  SeritEylemi eylem = SeritEylemi::Yok;
  ImGui::SetCursorScreenPos(o);
  // Üstüne binen kesme düğmesi önceki karede imlecin altındaysa tutamak basılmaz.
  ImGui::InvisibleButton("tut", ImVec2(w, SERIT_YUKSEKLIGI), ImGuiButtonFlags_AllowItemOverlap);
  ImGui::SetItemAllowOverlap();
  // These queries refer to the last submitted item, so they must come before the close button.
  // Activation is tested first because the item is also active in that frame and would otherwise
  // report Surukle.
  if (ImGui::IsItemActivated()) {
    eylem = SeritEylemi::SurukleBasla;
  } else if (ImGui::IsItemDeactivated()) {
    eylem = SeritEylemi::SurukleBitti;
  } else if (ImGui::IsItemActive()) {
    eylem = SeritEylemi::Surukle;
  }
  ImGui::SetCursorScreenPos(ekle(o, y.kes_x, 8));
  // Submitted before its background is drawn, because the hover result selects the fill colour.
  const bool kes = ImGui::InvisibleButton("kes", ImVec2(30, 30));
  const bool ustunde = ImGui::IsItemHovered();
  c->AddRectFilled(ekle(o, y.kes_x, 8), ekle(o, y.kes_x + 30, 38), im_renk(ustunde ? KES_USTUNDE_RENGI : KES_RENGI), 9);
  const float cx = y.kes_x + 15;
  const ImU32 beyaz = im_renk(onaltilik(0xFFFFFF));
  c->AddLine(ekle(o, cx - 5.5f, 17.5f), ekle(o, cx + 5.5f, 28.5f), beyaz, 2);
  c->AddLine(ekle(o, cx + 5.5f, 17.5f), ekle(o, cx - 5.5f, 28.5f), beyaz, 2);
  if (ustunde) ImGui::SetTooltip("Bağlantıyı kes");
  // Comes last so that a close click overrides a drag action from the same frame.
  if (kes) eylem = SeritEylemi::Kes;
  return eylem;
}

SeritEylemi onay_istemi(const SeritIcerigi& s) {
  const Palet& p = s.palet;
  ImDrawList* c = ImGui::GetWindowDrawList();
  const ImVec2 o = ImGui::GetWindowPos();
  c->AddRectFilled(o, ekle(o, ONAY_BOYUTU.w, ONAY_BOYUTU.h), im_renk(p.yuzey));
  // Leaves a margin of 22 on both sides, matching the cursor offset below.
  const float icerik_w = ONAY_BOYUTU.w - 44;
  ImGui::SetCursorScreenPos(ekle(o, 22, 22));
  // The group makes 22 the line start for everything inside; without it, new lines would fall back
  // to the window's own left edge.
  ImGui::BeginGroup();

  // Bekleyen isteğin satırı (rozet ve iki renkli etiket) kendi planından.
  const OnaySatiri satir = onay_satiri(s.onay_adi, rrggbb(p.vurgu), rrggbb(p.yazi), rrggbb(p.yazi_ikincil));

  // Başlık satırı: rozet, başlık ve alt başlık.
  const OnayRozeti& r = satir.rozet;
  const ImVec2 a = ImGui::GetCursorScreenPos();
  const float orta = r.kenar / 2;
  c->AddCircleFilled(ekle(a, orta, orta), r.yaricap, im_renk(onaltilik(r.renk)));
  const Yazi harf_yazisi = yazi_sec(r.yazi_ailesi, r.yazi_boyu);
  const ImVec2 ho = yazi_olcusu(harf_yazisi, r.harfler.c_str());
  // Half the measured text size is subtracted so that the letters sit centred in the circle.
  c->AddText(harf_yazisi.font, harf_yazisi.boy, ekle(a, orta - ho.x / 2, orta - ho.y / 2),
             im_renk(onaltilik(r.yazi_rengi)), r.harfler.c_str());
  ImGui::Dummy(ImVec2(r.kenar, r.kenar));
  ImGui::SameLine(0, 4);
  // The inner group stacks the two title lines to the right of the badge as one block.
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::Dummy(ImVec2(1, 1));
  renkli_metin(kalin_yazi(16.5f), p.yazi, "Bağlantı isteği");
  renkli_metin(orantili_yazi(13), p.yazi_soluk, "Kestrova uzaktan destek");
  ImGui::PopStyleVar();
  ImGui::EndGroup();

  // Vertical spacing is zero, so the gaps between message, countdown and buttons come from the
  // Dummy heights alone. It is popped before the buttons, which use the regular spacing.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
  ImGui::Dummy(ImVec2(1, 10));
  const auto parca = [](const EtiketParcasi& e) {
    return MetinParcasi{yazi_sec(e.aile, e.boy), onaltilik(e.renk), e.metin};
  };
  const MetinParcasi ileti[] = {parca(satir.etiket[0]), parca(satir.etiket[1])};
  karisik_sarili_metin(ileti, icerik_w);
  ImGui::Dummy(ImVec2(1, 12));
  renkli_metin(orantili_yazi(12.5f), p.yazi_soluk, geri_sayim_metni(s.kalan_saniye).c_str());
  ImGui::Dummy(ImVec2(1, 8));
  ImGui::PopStyleVar();

  SeritEylemi eylem = SeritEylemi::Yok;
  // Both buttons are submitted in every frame, whatever the first returns, because an
  // immediate-mode item exists only while it is submitted.
  if (birincil_dugme(p, "İzin ver")) eylem = SeritEylemi::IzinVer;
  ImGui::SameLine();
  if (dugme(p, "Reddet", ImVec2(88, 36))) eylem = SeritEylemi::Reddet;
  ImGui::EndGroup();
  return eylem;
}

}  // namespace

SeritCizimi seridi_ciz(const SeritIcerigi& s) {
  SeritCizimi sonuc;
  // Must exist before the switch, since both drawing functions ask ImGui for the current window.
  TamPencere pencere("tepsi");
  switch (s.kip) {
    case SeritKipi::Bagli:
      // Only this mode fills in the wanted width; in the others the field keeps its default.
      sonuc.eylem = serit(s, ImGui::GetIO().DisplaySize.x, sonuc.istenen_genislik);
      break;
    case SeritKipi::Onay:
      sonuc.eylem = onay_istemi(s);
      break;
    case SeritKipi::Bos:
      break;
  }
  return sonuc;
}

}  // namespace kestrova
