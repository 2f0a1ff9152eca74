/*
 * Draws the rows, controls and cards of a settings page by measuring first, painting at absolute
 * screen positions and then reserving the space with a Dummy. A control is a size plus a drawing
 * closure: the size is taken when the control is built, ayar_satiri shares out the row's width
 * from it and only then runs the closure. Measuring and drawing must therefore use the same fonts
 * and paddings. Clicks travel back through references held in the closures, so the caller's
 * variables must outlive the row call.
 */
#include "kestrova/sayfalar/ayar_satirlari.hpp"

#include <algorithm>
#include <cfloat>

#include "kestrova/arayuz/kucuk_gorunumler.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"

namespace kestrova::ana {

namespace {

constexpr const char* ROZET_METNI = "Firmanız yönetiyor";

ImVec2 topla(ImVec2 a, ImVec2 b) { return ImVec2(a.x + b.x, a.y + b.y); }

// Sarılı metnin yüksekliği (yazının kendi boyunda).
float sarili_yukseklik(Yazi y, const char* metin, float genislik) {
  ImFont* f = y.font ? y.font : ImGui::GetFont();
  // A wrap width of zero would switch wrapping off in ImGui, so the width is kept at 1 or more.
  return f->CalcTextSizeA(y.boy, FLT_MAX, std::max(genislik, 1.0f), metin).y;
}

float baslik_yuksekligi() { return ImGui::GetFrameHeight(); }

float metin_sutunu_yuksekligi(const SatirMetni& m, float genislik) {
  // Repeats the layout of satir_metni: title line, 2 points of gap, wrapped description at 12.5.
  // Change both together, or ayar_satiri will centre the text by a wrong height.
  return baslik_yuksekligi() + 2 + sarili_yukseklik(orantili_yazi(12.5f), m.aciklama.c_str(), genislik);
}

ImVec2 rozet_olcusu() {
  const ImVec2 o = yazi_olcusu(orantili_yazi(11.5f), ROZET_METNI);
  return ImVec2(o.x + 14, o.y + 4);
}

}  // namespace

void yonetiliyor_rozeti(const Palet& p) {
  const ImVec2 bas = ImGui::GetCursorScreenPos();
  const ImVec2 boyut = rozet_olcusu();
  ImDrawList* c = ImGui::GetWindowDrawList();
  c->AddRectFilled(bas, topla(bas, boyut), im_renk(rozet_zemini(p)), 5);
  const Yazi y = orantili_yazi(11.5f);
  c->AddText(y.font, y.boy, topla(bas, ImVec2(7, 2)), im_renk(p.uyari), ROZET_METNI);
  ImGui::Dummy(boyut);
}

void satir_metni(const Palet& p, const char* baslik, const char* aciklama, bool rozet, float genislik) {
  ImGui::BeginGroup();
  // Başlık satırı: arayüzün etkileşim yüksekliğinde, dikeyde ortalı.
  const float h = baslik_yuksekligi();
  const ImVec2 bas = ImGui::GetCursorScreenPos();
  const Yazi kalin = kalin_yazi(13.5f);
  const ImVec2 bo = yazi_olcusu(kalin, baslik);
  ImDrawList* c = ImGui::GetWindowDrawList();
  c->AddText(kalin.font, kalin.boy, ImVec2(bas.x, bas.y + (h - bo.y) * 0.5f), im_renk(p.yazi), baslik);
  if (rozet) {
    const ImVec2 ro = rozet_olcusu();
    ImGui::SetCursorScreenPos(ImVec2(bas.x + bo.x + SATIR_DENETIM_ARASI, bas.y + (h - ro.y) * 0.5f));
    yonetiliyor_rozeti(p);
  }
  ImGui::SetCursorScreenPos(bas);
  ImGui::Dummy(ImVec2(genislik, h));
  ImGui::SetCursorScreenPos(ImVec2(bas.x, bas.y + h + 2));
  sarili_metin(orantili_yazi(12.5f), p.yazi_soluk, aciklama, genislik);
  ImGui::EndGroup();
}

ImVec2 durum_etiketi_olcusu(const char* metin, bool noktali) {
  const ImVec2 o = yazi_olcusu(orantili_yazi(12.5f), metin);
  // The dot takes 8 points plus the style's horizontal spacing: with a spacing of 8, a text 50
  // wide measures 66. durum_etiketi shifts its text by the same sum.
  return noktali ? ImVec2(o.x + 8 + ImGui::GetStyle().ItemSpacing.x, std::max(o.y, 8.0f)) : o;
}

void durum_etiketi(RenkRgba yazi, RenkRgba nokta, const char* metin, bool noktali) {
  const ImVec2 bas = ImGui::GetCursorScreenPos();
  const ImVec2 boyut = durum_etiketi_olcusu(metin, noktali);
  const Yazi y = orantili_yazi(12.5f);
  const ImVec2 mo = yazi_olcusu(y, metin);
  ImDrawList* c = ImGui::GetWindowDrawList();
  float x = bas.x;
  if (noktali) {
    // Sağdan sola satırda nokta metnin solundadır.
    c->AddCircleFilled(ImVec2(x + 4, bas.y + boyut.y * 0.5f), 3.5f, im_renk(nokta), 16);
    x += 8 + ImGui::GetStyle().ItemSpacing.x;
  }
  c->AddText(y.font, y.boy, ImVec2(x, bas.y + (boyut.y - mo.y) * 0.5f), im_renk(yazi), metin);
  ImGui::Dummy(boyut);
}

bool acik_kapali_dugmesi(const Palet& p, const char* kimlik, bool& deger, bool etkin, kestrova::Pencere* pencere) {
  const ImVec2 bas = ImGui::GetCursorScreenPos();
  const ImVec2 boyut(ANAHTAR_GENISLIK, ANAHTAR_YUKSEKLIK);
  const ImGuiID id = ImGui::GetID(kimlik);
  const bool basildi = ImGui::InvisibleButton(kimlik, boyut);
  // The invisible button is submitted even when disabled, so the switch still occupies its place,
  // but a click then neither flips the value nor gets reported.
  const bool tiklandi = basildi && etkin;
  if (tiklandi) deger = !deger;
  // Topuzun konumu ImGui'nin saklamasında; ilk çizimde canlanmadan yerinde.
  ImGuiStorage* s = ImGui::GetStateStorage();
  // Here -1 marks a switch that has not been drawn before. ImGui keeps this pointer valid only
  // until another key is inserted, so add nothing to the storage before the last use of t.
  float* t = s->GetFloatRef(id, -1.0f);
  if (*t < 0) *t = deger ? 1.0f : 0.0f;
  *t = topuz_ilerlet(*t, deger, ImGui::GetIO().DeltaTime);
  // The exact comparison works because topuz_ilerlet clamps to exactly 0 or 1; once the knob
  // arrives, no more frames are requested.
  if (pencere && *t != (deger ? 1.0f : 0.0f)) pencere->sonraki_kare(std::chrono::milliseconds(CARK_KARE_MS));
  ImDrawList* c = ImGui::GetWindowDrawList();
  const ImVec2 son = topla(bas, boyut);
  c->AddRectFilled(bas, son, im_renk(anahtar_yolu_rengi(p, deger, etkin)), 11);
  c->AddCircleFilled(ImVec2(topuz_x(bas.x, son.x, *t), bas.y + boyut.y * 0.5f), 8, im_renk(topuz_rengi(etkin)), 24);
  return tiklandi;
}

ImVec2 parcali_secim_olcusu(std::span<const char* const> etiketler) {
  std::vector<float> g;
  g.reserve(etiketler.size());
  for (const char* e : etiketler) g.push_back(yazi_olcusu(orantili_yazi(13), e).x);
  return ImVec2(parcali_genislik(g), PARCALI_YUKSEKLIK);
}

std::ptrdiff_t parcali_secim_ciz(const Palet& p, const char* kimlik, std::ptrdiff_t secili,
                                 std::span<const char* const> etiketler) {
  // Widths come from the normal weight even for the selected segment, which is drawn bold, so
  // segments don't shift when the selection changes and the total matches parcali_secim_olcusu.
  std::vector<float> g;
  g.reserve(etiketler.size());
  for (const char* e : etiketler) g.push_back(yazi_olcusu(orantili_yazi(13), e).x);
  const auto yerler = parca_yerleri(g);
  const ImVec2 bas = ImGui::GetCursorScreenPos();
  const ImVec2 boyut(parcali_genislik(g), PARCALI_YUKSEKLIK);
  ImDrawList* c = ImGui::GetWindowDrawList();
  c->AddRectFilled(bas, topla(bas, boyut), im_renk(p.yuzey_ic), 9);
  std::ptrdiff_t tiklanan = -1;
  ImGui::PushID(kimlik);
  for (std::size_t i = 0; i < etiketler.size(); ++i) {
    const ImVec2 ps(bas.x + yerler[i].sol, bas.y + PARCALI_KENAR);
    const ImVec2 pb(yerler[i].genislik, PARCA_YUKSEKLIK);
    ImGui::SetCursorScreenPos(ps);
    ImGui::PushID("parcali");
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::InvisibleButton("##parca", pb)) tiklanan = static_cast<std::ptrdiff_t>(i);
    ImGui::PopID();
    ImGui::PopID();
    const bool ustunde = ImGui::IsItemHovered();
    if (ustunde) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const bool bu = static_cast<std::ptrdiff_t>(i) == secili;
    if (bu) {
      c->AddRectFilled(ps, topla(ps, pb), im_renk(p.yuzey), 7);
    } else if (ustunde) {
      c->AddRectFilled(ps, topla(ps, pb), im_renk(p.yuzey_ust), 7);
    }
    const Yazi y = bu ? kalin_yazi(13) : orantili_yazi(13);
    const ImVec2 o = yazi_olcusu(y, etiketler[i]);
    c->AddText(y.font, y.boy, ImVec2(ps.x + (pb.x - o.x) * 0.5f, ps.y + (pb.y - o.y) * 0.5f),
               im_renk(bu ? p.yazi : p.yazi_soluk), etiketler[i]);
  }
  ImGui::PopID();
  ImGui::SetCursorScreenPos(bas);
  ImGui::Dummy(boyut);
  return tiklanan;
}

void tema_onizlemesi(ImDrawList* c, ImVec2 a, ImVec2 b, float xa, float xb, bool koyu) {
  const OnizlemeRenkleri r = onizleme_renkleri(koyu);
  // The picture is laid out over the whole box but only the strip from xa to xb shows, so two
  // calls can join a light and a dark half: in a box from 0 to 200, xa = 100 and xb = 200 leave
  // the right half.
  c->PushClipRect(ImVec2(std::max(xa, a.x), a.y), ImVec2(std::min(xb, b.x), b.y), true);
  const float x = a.x, y = a.y, sag = b.x;
  c->AddRectFilled(a, b, im_renk(r.zemin), 8);
  c->AddRectFilled(ImVec2(x + 10, y + 10), ImVec2(sag - 10, y + 24), im_renk(r.cubuk), 7);
  c->AddRectFilled(ImVec2(x + 10, y + 34), ImVec2(sag - 10, y + 52), im_renk(r.kutu), 5);
  c->AddRect(ImVec2(x + 10, y + 34), ImVec2(sag - 10, y + 52), im_renk(r.kutu_kenari), 5, 0, 1);
  c->AddRectFilled(ImVec2(x + 10, y + 62), ImVec2(x + 64, y + 82), im_renk(r.dugme), 5);
  c->AddRectFilled(ImVec2(x + 70, y + 62), ImVec2(sag - 10, y + 82), im_renk(r.satir), 5);
  c->PopClipRect();
}

// ---- Satır ----

SatirDenetimi dugme_denetimi(const Palet& p, const char* metin, bool& tiklandi) {
  const ImVec2 o = yazi_olcusu(orantili_yazi(12.5f), metin);
  const ImVec2 ic = ImGui::GetStyle().FramePadding;
  // kucuk_dugme stands left of the ||, because the other order would skip drawing the button once
  // tiklandi is true. The palette, label and flag are not copied, so they must live until the row
  // is drawn.
  return SatirDenetimi{ImVec2(o.x + ic.x * 2, std::max(28.0f, o.y + ic.y * 2)),
                       [&p, metin, &tiklandi] { tiklandi = kucuk_dugme(p, metin).tiklandi || tiklandi; }};
}

SatirDenetimi etiket_denetimi(RenkRgba yazi, RenkRgba nokta, std::string metin, bool noktali) {
  // Measure before the string is moved into the closure; afterwards metin can no longer be relied
  // on.
  const ImVec2 o = durum_etiketi_olcusu(metin.c_str(), noktali);
  return SatirDenetimi{o, [yazi, nokta, m = std::move(metin), noktali] { durum_etiketi(yazi, nokta, m.c_str(), noktali); }};
}

SatirDenetimi deger_denetimi(Yazi yazi, RenkRgba renk, std::string metin) {
  const ImVec2 o = yazi_olcusu(yazi, metin.c_str());
  return SatirDenetimi{o, [yazi, renk, m = std::move(metin)] { renkli_metin(yazi, renk, m.c_str()); }};
}

SatirDenetimi anahtar_denetimi(const Palet& p, const char* kimlik, bool& deger, bool etkin, bool* tiklandi,
                               kestrova::Pencere* pencere) {
  return SatirDenetimi{ImVec2(ANAHTAR_GENISLIK, ANAHTAR_YUKSEKLIK), [&p, kimlik, &deger, etkin, tiklandi, pencere] {
                         const bool t = acik_kapali_dugmesi(p, kimlik, deger, etkin, pencere);
                         // Adds to the flag instead of overwriting it, so several switches can
                         // share one; the pointer may be null.
                         if (tiklandi) *tiklandi = *tiklandi || t;
                       }};
}

SatirDenetimi cark_denetimi(kestrova::Pencere* pencere, float boy, RenkRgba renk) {
  return SatirDenetimi{ImVec2(boy, boy), [pencere, boy, renk] {
                         // Without a window the wheel is drawn for the current time but requests
                         // no frame itself, so it turns only as often as something else redraws
                         // the page.
                         if (pencere) {
                           donen_cark(*pencere, boy, renk);
                           return;
                         }
                         ImGui::Dummy(ImVec2(boy, boy));
                         const ImVec2 a = ImGui::GetItemRectMin();
                         sekilleri_ciz(ImGui::GetWindowDrawList(),
                                       donen_cark_sekilleri(Nokta{a.x + boy / 2, a.y + boy / 2}, boy, renk,
                                                            ImGui::GetTime()));
                       }};
}

void ayar_satiri(const char* kimlik, const Palet& p, const SatirMetni& metin, std::span<const SatirDenetimi> denetimler,
                 bool ayiracli) {
  ImGui::PushID(kimlik);
  const ImVec2 bas = ImGui::GetCursorScreenPos();
  const float genislik = ImGui::GetContentRegionAvail().x;
  ImDrawList* c = ImGui::GetWindowDrawList();
  if (ayiracli) c->AddRectFilled(bas, ImVec2(bas.x + genislik, bas.y + 1), im_renk(p.kenar));

  float denetim_genisligi = 0, denetim_yuksekligi = 0;
  for (const auto& d : denetimler) {
    denetim_genisligi += d.boyut.x;
    denetim_yuksekligi = std::max(denetim_yuksekligi, d.boyut.y);
  }
  if (!denetimler.empty()) {
    // There is one gap fewer than controls, and the check above keeps size() - 1 from wrapping
    // around at zero. Controls 80 and 60 wide take 80 + 60 + 8 + 12 = 160, which leaves 600 - 32 -
    // 160 = 408 for text in a row 600 wide.
    denetim_genisligi += SATIR_DENETIM_ARASI * static_cast<float>(denetimler.size() - 1) + SATIR_METIN_ARASI;
  }
  const float metin_genisligi = std::max(40.0f, genislik - 2 * SATIR_IC_X - denetim_genisligi);
  const float metin_yuksekligi = metin_sutunu_yuksekligi(metin, metin_genisligi);
  const float ic_yukseklik = std::max(metin_yuksekligi, denetim_yuksekligi);
  const float ust = bas.y + SATIR_IC_Y;

  ImGui::SetCursorScreenPos(ImVec2(bas.x + SATIR_IC_X, ust + (ic_yukseklik - metin_yuksekligi) * 0.5f));
  satir_metni(p, metin.baslik, metin.aciklama.c_str(), metin.rozet, metin_genisligi);

  // Places controls from the right edge inwards: in that same row, at bas.x = 0, they start at 504
  // and 436, and the text, running from 16 to 424, ends 12 before the second.
  float x = bas.x + genislik - SATIR_IC_X;
  for (std::size_t i = 0; i < denetimler.size(); ++i) {
    const auto& d = denetimler[i];
    x -= d.boyut.x;
    ImGui::SetCursorScreenPos(ImVec2(x, ust + (ic_yukseklik - d.boyut.y) * 0.5f));
    ImGui::PushID(static_cast<int>(i));
    d.ciz();
    ImGui::PopID();
    x -= SATIR_DENETIM_ARASI;
  }
  // The controls left the cursor wherever they ended, so the row is claimed again from its corner;
  // this Dummy sets where the next row starts.
  ImGui::SetCursorScreenPos(bas);
  ImGui::Dummy(ImVec2(genislik, ic_yukseklik + 2 * SATIR_IC_Y));
  ImGui::PopID();
}

void ayar_karti(const char* kimlik, const Palet& p, const std::function<void()>& govde) {
  ImGui::PushID(kimlik);
  ImDrawList* c = ImGui::GetWindowDrawList();
  // The card's height is known only after its body has run, so the body goes to channel 1 and the
  // background to channel 0 afterwards; the merge puts it behind. ImGui doesn't support nested
  // splits, so the body must not split this same draw list.
  c->ChannelsSplit(2);
  c->ChannelsSetCurrent(1);
  const ImVec2 bas = ImGui::GetCursorScreenPos();
  const float genislik = ImGui::GetContentRegionAvail().x;
  // Only the vertical spacing becomes zero, so that rows touch; the horizontal one stays, since
  // control widths are computed from it.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
  ImGui::BeginGroup();
  ImGui::Dummy(ImVec2(genislik, 0));
  govde();
  ImGui::EndGroup();
  ImGui::PopStyleVar();
  // After EndGroup the last item is the group itself, so its lower edge is the bottom of the
  // content.
  const ImVec2 son(bas.x + genislik, ImGui::GetItemRectMax().y);
  c->ChannelsSetCurrent(0);
  c->AddRectFilled(bas, son, im_renk(p.yuzey), 14);
  c->AddRect(bas, son, im_renk(p.kenar), 14, 0, 1);
  c->ChannelsMerge();
  ImGui::PopID();
}

}  // namespace kestrova::ana
