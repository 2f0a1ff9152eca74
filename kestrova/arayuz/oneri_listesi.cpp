/*
 * Paints the suggestion rows, their section headings and the footer into the current ImGui window,
 * and turns a click into an action. Each block reserves its space with an ImGui item, then paints
 * at screen coordinates read before that item moved the cursor. Texts, headings and highlight
 * ranges come from the model functions. A click has two results: the action goes into `eylemler`,
 * and the open flag and query text change through the references in `OneriListesiDurumu`.
 */
#include "kestrova/arayuz/oneri_listesi.hpp"

#include <chrono>

#include "kestrova/arayuz/arayuz_ic.hpp"
#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/uygulama.hpp"

namespace kestrova::ana {

namespace {

constexpr float SATIR_YUKSEKLIGI = 56;

// Tam genişlikte bir şerit ayırır; sol üst köşesini döndürür.
ImVec2 serit(float genislik, float yukseklik) {
  const ImVec2 ust = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(genislik, yukseklik));
  return ust;
}

// Metni soldan `x`, dikeyde `orta_y` üstünde sol-orta dayalı yazar; genişliğini döndürür.
float sol_orta(Yazi y, RenkRgba renk, float x, float orta_y, const char* m, const char* son = nullptr) {
  const ImVec2 o = yazi_olcusu(y, m, son);
  ImGui::GetWindowDrawList()->AddText(y.font, y.boy, ImVec2(x, orta_y - o.y / 2), im_renk(renk), m, son);
  return o.x;
}

// Rozetin içindeki küçük ekran: 1,5'lik çizgiler, merkeze göre.
void kucuk_ekran(ImDrawList* c, float cx, float cy, RenkRgba renk) {
  const ImU32 r = im_renk(renk);
  c->AddRect(ImVec2(cx - 6.5f, cy - 5.5f), ImVec2(cx + 6.5f, cy + 3), r, 1, 0, 1.5f);
  c->AddLine(ImVec2(cx, cy + 3), ImVec2(cx, cy + 6), r, 1.5f);
  c->AddLine(ImVec2(cx - 2.5f, cy + 6), ImVec2(cx + 2.5f, cy + 6), r, 1.5f);
}

}  // namespace

bool oneri_satiri(const Palet& p, const Oneri& o, bool secili, float genislik, std::string_view sorgu) {
  // Read before the button, which moves the cursor on to the next row; all painting below is
  // placed from this corner.
  const ImVec2 ust = ImGui::GetCursorScreenPos();
  // The label is the same for each row, so without the caller's PushID the rows would share one
  // ImGui ID. ImGui also requires a width other than zero here.
  const bool tik = ImGui::InvisibleButton("##oneri", ImVec2(genislik, SATIR_YUKSEKLIGI));
  const bool ustunde = ImGui::IsItemHovered();
  ImDrawList* c = ImGui::GetWindowDrawList();
  const float sag = ust.x + genislik;
  const float cy = ust.y + SATIR_YUKSEKLIGI / 2;
  if (secili || ustunde) {
    c->AddRectFilled(ImVec2(ust.x + 6, ust.y + 1), ImVec2(sag - 6, ust.y + SATIR_YUKSEKLIGI - 1),
                     im_renk(secili ? p[10] : p[2]), 9);
  }
  // Rozet: 36 × 36, merkezi soldan 36.
  const float rx = ust.x + 36;
  c->AddRectFilled(ImVec2(rx - 18, cy - 18), ImVec2(rx + 18, cy + 18), im_renk(p[3]), 9);
  // Chosen by position in the `Oneri::Deger` variant; 1 and 3 share the small screen. Reordering
  // the variant would change the icons without a compile error.
  switch (o.deger.index()) {
    case 0: simge_ciz(c, rx, cy, static_cast<std::uint8_t>(SimgeTuru::Buyutec), p[18], 15); break;
    case 2: simge_ciz(c, rx, cy, static_cast<std::uint8_t>(SimgeTuru::Saat), p[7], 15); break;
    default: kucuk_ekran(c, rx, cy, p[7]); break;
  }
  const OneriMetni m = oneri_metni(o, simdi_unix());
  // Başlık: rozetin 12 sağında, üst kenarı ortanın 17 üstünde; sorgunun ilk geçtiği yer vurgulu.
  const float bx = rx + 18 + 12;
  const Yazi baslik = kalin_yazi(14);
  const char* b = m.baslik.c_str();
  // Painted before the title so that the text lies on top. For the title "KDK-MUDUR-PC" and the
  // query "mudur" the range is {4, 5}: the width of "KDK-" gives the left edge, the width of
  // "MUDUR" the box.
  if (const auto v = vurgu_araligi(m.baslik, sorgu)) {
    const float x0 = bx + yazi_olcusu(baslik, b, b + v->first).x;
    const ImVec2 o2 = yazi_olcusu(baslik, b + v->first, b + v->first + v->second);
    c->AddRectFilled(ImVec2(x0, cy - 17), ImVec2(x0 + o2.x, cy - 17 + o2.y), im_renk(p[16]), 3);
  }
  c->AddText(baslik.font, baslik.boy, ImVec2(bx, cy - 17), im_renk(p[6]), b);
  sol_orta(orantili_yazi(12), p[8], bx, cy + 10, m.ayrinti.c_str());
  if (secili) {
    const ImVec2 h1(sag - 18, cy + 13), h0(h1.x - 82, cy - 13);
    c->AddRectFilled(h0, h1, im_renk(p[9]), 7);
    const Yazi y = kalin_yazi(12);
    const ImVec2 o2 = yazi_olcusu(y, "Bağlan ↵");
    c->AddText(y.font, y.boy, ImVec2((h0.x + h1.x - o2.x) / 2, cy - o2.y / 2), im_renk(RenkRgba{255, 255, 255, 255}),
               "Bağlan ↵");
  }
  const float x0 = sag - 114;
  if (m.durum && *m.durum != 2) {
    const bool acik = *m.durum == 1;
    c->AddCircleFilled(ImVec2(x0 - 70, cy), 3.5f, im_renk(acik ? p[11] : p[12]));
    sol_orta(orantili_yazi(12), p[7], x0 - 62, cy, acik ? "Çevrimiçi" : "Kapalı");
  }
  // A present `durum` keeps its column even when it is 2 and nothing is drawn there. With sag =
  // 600, x0 is 486, the dot sits at 416, its label starts at 424 and this text ends at 394;
  // without `durum` it ends at 486.
  if (m.sag) {
    const Yazi y = esaralikli_yazi(12.5f);
    const float sag_x = m.durum ? x0 - 92 : x0;
    sol_orta(y, p[7], sag_x - yazi_olcusu(y, m.sag->c_str()).x, cy, m.sag->c_str());
  }
  if (ustunde) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return tik;
}

void oneri_sec(const Oneri& o, std::vector<Eylem>& eylemler) { eylemler.push_back(oneri_eylemi(o)); }

void oneri_listesi(float genislik, std::span<const Oneri> oneriler, const Palet& p, OneriListesiDurumu d,
                   std::vector<Eylem>& eylemler) {
  // No vertical gap, so headings, rows and footer take up exactly their own heights. The matching
  // pop is at the end, so an early return would leave the style stack unbalanced.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
  const std::vector<std::string_view> basliklar = oneri_basliklari(oneriler);
  for (std::size_t i = 0; i < oneriler.size(); ++i) {
    if (!basliklar[i].empty()) {
      const ImVec2 ust = serit(genislik, ONERI_BASLIK_YUKSEKLIGI);
      const std::string b(basliklar[i]);
      sol_orta(orantili_yazi(10.5f), p.yazi_soluk, ust.x + 18, ust.y + ONERI_BASLIK_YUKSEKLIGI / 2 + 2, b.c_str());
    }
    // Öneriler her karede yeniden kurulur; satırın kimliği sırasıdır.
    ImGui::PushID(static_cast<int>(i));
    const bool tik = oneri_satiri(p, oneriler[i], i == d.secili, genislik, d.sorgu);
    ImGui::PopID();
    // The loop goes on after a click, so the rest of the list is still drawn in this frame. `d` is
    // a copy, but `acik` and `hedef` are references, so these writes reach the caller.
    if (tik) {
      oneri_sec(oneriler[i], eylemler);
      d.acik = false;
      d.hedef.clear();
    }
  }
  const ImVec2 ust = serit(genislik, ONERI_ALTBILGI_YUKSEKLIGI);
  ImGui::GetWindowDrawList()->AddLine(ImVec2(ust.x, ust.y + 4.5f), ImVec2(ust.x + genislik, ust.y + 4.5f),
                                      im_renk(p.cizgi), 1.0f);
  // Çizginin altındaki parçanın ortasının 3 altı.
  const float orta = ust.y + 4 + (ONERI_ALTBILGI_YUKSEKLIGI - 4) / 2 + 3;
  // Passing data() works because the constant views a whole literal, which ends in a null
  // character.
  sol_orta(orantili_yazi(11.5f), p.yazi_soluk, ust.x + 18, orta, ONERI_IPUCU.data());
  ImGui::PopStyleVar();
}

// Passes an empty `sorgu`, for which `vurgu_araligi` returns no range, so titles drawn through
// this overload have no highlight.
void oneri_listesi(float genislik, std::span<const Oneri> oneriler, const Palet& p, Uygulama& u,
                   std::vector<Eylem>& eylemler) {
  oneri_listesi(genislik, oneriler, p, OneriListesiDurumu{u.secili_oneri, u.oneriler_acik, u.hedef_metni, {}},
                eylemler);
}

}  // namespace kestrova::ana
