#include "kestrova/arayuz/oneri_listesi.hpp"

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/uygulama.hpp"

namespace kestrova::ana {

namespace {

constexpr float SATIR_YUKSEKLIGI = 44;

// Tam genişlikte bir şerit ayırır; sol üst köşesini döndürür.
ImVec2 serit(float genislik, float yukseklik) {
  const ImVec2 ust = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(genislik, yukseklik));
  return ust;
}

// Metni soldan `x`, dikeyde `orta_y` üstünde sol-orta dayalı yazar.
void sol_orta(Yazi y, RenkRgba renk, float x, float orta_y, const char* m) {
  const ImVec2 o = yazi_olcusu(y, m);
  ImGui::GetWindowDrawList()->AddText(y.font, y.boy, ImVec2(x, orta_y - o.y / 2), im_renk(renk), m);
}

}  // namespace

bool oneri_satiri(const Palet& p, const Oneri& o, bool secili, float genislik) {
  const ImVec2 ust = ImGui::GetCursorScreenPos();
  const bool tik = ImGui::InvisibleButton("##oneri", ImVec2(genislik, SATIR_YUKSEKLIGI));
  const bool ustunde = ImGui::IsItemHovered();
  ImDrawList* c = ImGui::GetWindowDrawList();
  const ImVec2 alt(ust.x + genislik, ust.y + SATIR_YUKSEKLIGI);
  if (secili || ustunde) {
    c->AddRectFilled(ImVec2(ust.x + 6, ust.y + 2), ImVec2(alt.x - 6, alt.y - 2),
                     im_renk(secili ? p.vurgu_zemin : p.yuzey_ust), 10);
  }
  // Rozet: türün simgesi yuvarlak bir karenin içinde.
  const float cy = ust.y + SATIR_YUKSEKLIGI / 2;
  const ImVec2 r0(ust.x + 16, cy - 13), r1(ust.x + 42, cy + 13);
  c->AddRectFilled(r0, r1, im_renk(secili ? p.yuzey : p.yuzey_ic), 8);
  const RenkRgba simge_rengi = secili ? p.vurgu : p.yazi_ikincil;
  const float sx = ust.x + 29;
  switch (o.deger.index()) {
    case 2: simge_ciz(c, sx, cy, static_cast<std::uint8_t>(SimgeTuru::Saat), simge_rengi, 14); break;
    case 0: simge_ciz(c, sx, cy, static_cast<std::uint8_t>(SimgeTuru::Buyutec), simge_rengi, 14); break;
    default: ekran_simgesi_ciz(c, sx, cy, simge_rengi, 14); break;
  }
  if (const auto* d = std::get_if<DefterOnerisi>(&o.deger)) durum_noktasi(c, p, r1.x - 2, r1.y - 2, d->cevrimici, 3.5f);
  const OneriMetni m = oneri_metni(o);
  sol_orta(orantili_yazi(13.5f), p.yazi, ust.x + 54, cy - 8, m.baslik.c_str());
  sol_orta(orantili_yazi(12), p.yazi_soluk, ust.x + 54, cy + 9, m.ayrinti.c_str());
  if (ustunde) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return tik;
}

void oneri_sec(const Oneri& o, std::vector<Eylem>& eylemler) { eylemler.push_back(oneri_eylemi(o)); }

void oneri_listesi(float genislik, std::span<const Oneri> oneriler, const Palet& p, OneriListesiDurumu d,
                   std::vector<Eylem>& eylemler) {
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
    const bool tik = oneri_satiri(p, oneriler[i], i == d.secili, genislik);
    ImGui::PopID();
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
  sol_orta(orantili_yazi(11.5f), p.yazi_soluk, ust.x + 18, orta, ONERI_IPUCU.data());
  ImGui::PopStyleVar();
}

void oneri_listesi(float genislik, std::span<const Oneri> oneriler, const Palet& p, Uygulama& u,
                   std::vector<Eylem>& eylemler) {
  oneri_listesi(genislik, oneriler, p, OneriListesiDurumu{u.secili_oneri, u.oneriler_acik, u.hedef_metni}, eylemler);
}

}  // namespace kestrova::ana
