// Adres defteri sayfasının yan sütunu (görünümler, kendi ve paylaşılan bilgisayarlar, şubeler, bu
// bilgisayarın kartı) ve ayrıntı sütununun çerçevesi.
#include "kestrova/sayfalar/defter_sayfasi.hpp"

#include <imgui.h>

#include <algorithm>
#include <chrono>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/kucuk_gorunumler.hpp"
#include "kestrova/arayuz/menuler.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/sayfalar/alan_yardimcilari.hpp"
#include "kestrova/sayfalar/baglan_sayfasi.hpp"
#include "kestrova/sayfalar/defter_parcalari.hpp"
#include "kestrova/sayfalar/girisler.hpp"

namespace kestrova::ana {

namespace {

// Pencerenin içerik alanının bir yanında, üstten ve alttan taşan 1 px dikey çizgi.
void kenar_cizgisi(const Palet& p, bool sagda, float uzaklik, float tasma) {
  const ImVec2 pos = ImGui::GetWindowPos();
  const ImVec2 ic_ust(pos.x + ImGui::GetWindowContentRegionMin().x, pos.y + ImGui::GetWindowContentRegionMin().y);
  const ImVec2 ic_alt(pos.x + ImGui::GetWindowContentRegionMax().x, pos.y + ImGui::GetWindowContentRegionMax().y);
  // Window content limits are relative to the window, so they were turned into screen coordinates
  // above. The line lies outside the content area: with a right edge at 300 and `uzaklik` 10, it
  // is centred on x = 310.
  const float x = sagda ? ic_alt.x + uzaklik : ic_ust.x - uzaklik;
  ImDrawList* c = ImGui::GetWindowDrawList();
  // The window's own clip rectangle could cut off a line drawn outside its content area, so
  // clipping is widened to the full screen while this rectangle is added.
  c->PushClipRectFullScreen();
  c->AddRectFilled(ImVec2(x - 0.5f, ic_ust.y - tasma), ImVec2(x + 0.5f, ic_alt.y + tasma), im_renk(p.kenar));
  c->PopClipRect();
}

// Kimlik kartının kopyalama bağlantısı (bağlan sayfasınınkiyle aynı), satırın sağ ucuna (`sag`) yaslı.
void kimlik_kopyala_dugmesi(Uygulama& u, const Palet& p, float sag, std::vector<Eylem>& eylemler) {
  // The width comes from the fixed word "Kopyalandı", not from whatever the link shows now, so the
  // link's left edge stays put between frames. The max keeps the link from moving left over the
  // password when the card is narrow.
  const float w = yazi_olcusu(orantili_yazi(12), "Kopyalandı").x;
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), sag - w));
  kopyala_baglantisi(u, p, eylemler);
}

// Draws the number, then one row holding the optional password on the left and the copy link on
// the right. `w` is the inner width handed over by the card, so `sol + w` is the inner right edge
// in window coordinates.
void bu_bilgisayar_karti(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler) {
  const BuBilgisayar b = bu_bilgisayar(u);
  const KartBicimi k{bu_bilgisayar_dolgusu(p), p.kenar, 10, ImVec2(12, 10)};
  kart_ciz(k, [&](float w) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 2));
    renkli_metin(orantili_yazi(10.5f), p.yazi_soluk, "BU BİLGİSAYAR");
    renkli_metin(orantili_yazi(15.5f), p.yazi, b.numara.c_str());
    const float sol = ImGui::GetCursorPosX();
    const float y0 = ImGui::GetCursorPosY();
    if (b.sifre) {
      // The password label and value start 6 px below `y0`, while the taller row position itself
      // is kept for the copy link.
      ImGui::SetCursorPosY(y0 + 6);
      renkli_metin(orantili_yazi(12), p.yazi_soluk, "Şifre");
      ImGui::SameLine();
      ImGui::SetCursorPosY(y0 + 6);
      renkli_metin(orantili_yazi(12.5f), p.yazi, b.sifre->c_str());
      ImGui::SameLine();
    }
    // Undoes the 6 px shift so the link sits at the same height with or without a password.
    // Without one the cursor is already at `y0`, and the link has the row to itself.
    ImGui::SetCursorPosY(y0);
    kimlik_kopyala_dugmesi(u, p, sol + w, eylemler);
    ImGui::PopStyleVar();
  });
}

// Paylaşılan bilgisayarın satırı: 42 yüksekliğinde, nokta, ad, "{} paylaştı", belki "izleme" hapı.
void paylasilan_satiri(const Palet& p, const PaylasilanSatiri& s, const PaylasilanPc& pc,
                       std::vector<Eylem>& eylemler) {
  // One invisible button covers the row and everything visible is painted over it through the draw
  // list. Painting submits no items, so the button remains the last item of this window, which the
  // context menu at the end depends on. The caller must push a distinct ID for each row, because
  // the button and menu names are constant.
  const float w = ImGui::GetContentRegionAvail().x;
  const ImVec2 ust = ImGui::GetCursorScreenPos();
  // ImGui asserts on an invisible button of zero size, so the width is held at 1 px or more.
  const bool tiklandi = ImGui::InvisibleButton("paylasilan", ImVec2(std::max(w, 1.0f), 42));
  const bool ustunde = ImGui::IsItemHovered();
  const ImVec2 alt(ust.x + w, ust.y + 42);
  const float cy = (ust.y + alt.y) * 0.5f;
  ImDrawList* c = ImGui::GetWindowDrawList();
  if (ustunde) {
    c->AddRectFilled(ust, alt, im_renk(p.koyu ? p.yuzey : p.yuzey_ic), 8);
    // The text goes through "%s" because SetTooltip takes a format string; a percent sign in the
    // data would otherwise be read as a format specifier.
    ImGui::SetTooltip("%s", s.ipucu.c_str());
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  // The row has two text lines around its middle `cy`. With a top at 100, `cy` is 121, the dot and
  // the name are centred on 114 and the lower line on 130.
  c->AddCircleFilled(ImVec2(ust.x + 15, cy - 7), 3.5f, im_renk(s.cevrimici ? p.basari : p.pasif));
  float kirp = alt.x - 16;
  if (s.izleme) {
    const Yazi hy = orantili_yazi(11);
    const ImVec2 o = yazi_olcusu(hy, "izleme");
    // The pill ends 10 px from the row's right edge and has 5 px of padding on both sides of the
    // word. A 36 px wide word gives a 46 px pill, starting 56 px from that edge.
    const ImVec2 hap_ust(alt.x - 10 - (o.x + 10), cy - 16);
    const ImVec2 hap_alt(alt.x - 10, hap_ust.y + o.y + 4);
    c->AddRectFilled(hap_ust, hap_alt, im_renk(p.koyu ? p.yuzey_ic : p.yuzey_ust), 5);
    c->AddText(hy.font, hy.boy, ImVec2(hap_ust.x + 5, hap_ust.y + 2), im_renk(p.yazi_soluk), "izleme");
    kirp -= o.x;
  }
  // Long names are cut at `kirp` instead of running to the row's edge. Passing true intersects
  // this with the current clip rectangle, so text stays inside the scrolled area.
  c->PushClipRect(ust, ImVec2(kirp, alt.y), true);
  const Yazi ay = orantili_yazi(13), py = orantili_yazi(11.5f);
  // Heights are measured on the sample "Ag" rather than the actual text, so the baseline is the
  // same in all rows.
  c->AddText(ay.font, ay.boy, ImVec2(ust.x + 27, cy - 7 - yazi_olcusu(ay, "Ag").y * 0.5f), im_renk(p.yazi_ikincil),
             s.ad.c_str());
  c->AddText(py.font, py.boy, ImVec2(ust.x + 27, cy + 9 - yazi_olcusu(py, "Ag").y * 0.5f), im_renk(p.yazi_soluk),
             s.alt.c_str());
  c->PopClipRect();
  if (tiklandi) eylemler.push_back(Eylem{eylemler::HedefeBaglan{numara_bicimle(s.numara), s.ad}});
  if (ImGui::BeginPopupContextItem("paylasilan-menu")) {
    menu_ciz(p, paylasilan_pc_menusu_modeli(pc), eylemler);
    ImGui::EndPopup();
  }
}

// Rows get their ID from their position, so two branches with the same title still react
// separately.
void sube_listesi(Uygulama& u, const DefterGorunumu& g, const Palet& p, std::vector<Eylem>& eylemler) {
  const SubeListesi l = sube_listesi_modeli(u, g);
  int sira = 0;
  for (const SubeSatiri& s : l.satirlar) {
    ImGui::PushID(sira++);
    // Three states: online and offline each pass a dot colour, while a row with no known state
    // leaves `nokta` empty.
    std::optional<RenkRgba> nokta;
    if (s.cevrimici_var) nokta = *s.cevrimici_var ? p.basari : p.pasif;
    if (yan_satir(p, nokta, s.baslik, s.sayi, s.secili, s.kilit)) eylemler.push_back(Eylem{eylemler::SayfaAc{s.sayfa}});
    ImGui::PopID();
  }
  if (l.sube_yok) {
    bosluk(6);
    sarili_metin(orantili_yazi(12), p.yazi_soluk, "Henüz şube yok. CSV'den içe aktarın ya da şube ekleyin.",
                 ImGui::GetContentRegionAvail().x);
  }
}

void sol_sutun(Uygulama& u, const DefterGorunumu& g, const Palet& p, std::vector<Eylem>& eylemler) {
  (void)bolum_basligi(p, "Görünüm");
  for (const GorunumSatiri& s : gorunum_satirlari(u, g)) {
    // These rows are identified by title, so two views with the same title would clash.
    ImGui::PushID(s.baslik.c_str());
    if (yan_satir(p, std::nullopt, s.baslik, s.sayi, s.secili, false)) {
      eylemler.push_back(Eylem{eylemler::SayfaAc{s.sayfa}});
    }
    ImGui::PopID();
  }
  const std::vector<KendiSatiri> kendi = kendi_satirlari(u);
  if (!kendi.empty()) {
    bosluk(12);
    (void)bolum_basligi(p, "Bilgisayarlarım");
    // The index is shared with `u.bilgisayarlarim->kendi`, so `kendi_satirlari` must keep that
    // list's length and order; filtering or sorting there would attach menus to the wrong
    // computer.
    for (std::size_t i = 0; i < kendi.size(); ++i) {
      const KendiSatiri& s = kendi[i];
      ImGui::PushID(static_cast<int>(i));
      const Tepki t = yan_satir(p, s.cevrimici ? p.basari : p.pasif, s.baslik, s.sayi, false, false);
      if (t.ustunde) ImGui::SetTooltip("%s", s.ipucu.c_str());
      // Clicking the row marked `bu` starts no connection, though its tooltip and context menu
      // still work.
      if (t && !s.bu) eylemler.push_back(Eylem{eylemler::HedefeBaglan{numara_bicimle(s.numara), s.ad}});
      if (ImGui::BeginPopupContextItem("kendi-menu")) {
        menu_ciz(p, kendi_pc_menusu_modeli(u.bilgisayarlarim->kendi[i]), eylemler);
        ImGui::EndPopup();
      }
      ImGui::PopID();
    }
  }
  const std::vector<PaylasilanSatiri> paylasilan = paylasilan_satirlari(u);
  if (!paylasilan.empty()) {
    bosluk(12);
    (void)bolum_basligi(p, "Benimle paylaşılanlar");
    // As with the list above, row i and `paylasilanlar[i]` must describe the same computer.
    for (std::size_t i = 0; i < paylasilan.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      paylasilan_satiri(p, paylasilan[i], u.bilgisayarlarim->paylasilanlar[i], eylemler);
      ImGui::PopID();
    }
  }
  bosluk(12);
  if (bolum_basligi(p, "Şubeler", std::string("Şube ekle"))) {
    eylemler.push_back(Eylem{eylemler::PencereAc{Pencere{pencereler::Sube{}}}});
  }
  // A size of 0 × 0 takes the space that is left, so the branches scroll on their own below the
  // headings. EndChild stands outside the condition because ImGui requires it even when BeginChild
  // returns false.
  if (ImGui::BeginChild("subeler", ImVec2(0, 0), false, ImGuiWindowFlags_NoBackground)) {
    sube_listesi(u, g, p, eylemler);
  }
  ImGui::EndChild();
}

}  // namespace

void yan_sutun(Uygulama& u, const DefterGorunumu& g, const Palet& p, std::vector<Eylem>& eylemler) {
  // Must come before the child windows begin, since the line is measured from the current window,
  // which has to be the column itself.
  kenar_cizgisi(p, true, 10, 14);
  const float alt_h = 92;
  // The upper part gets what the 92 px card and one item gap leave over: a column of 700 with a
  // gap of 4 gives 604.
  const float ust_h = std::max(0.0f, ImGui::GetContentRegionAvail().y - alt_h - ImGui::GetStyle().ItemSpacing.y);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  const bool ust_acik = ImGui::BeginChild("defter-yan-ust", ImVec2(0, ust_h), false, ImGuiWindowFlags_NoBackground);
  // The padding is read when the child begins. Popping it at once keeps it from reaching popups
  // and tooltips opened inside.
  ImGui::PopStyleVar();
  if (ust_acik) {
    // Tightens the vertical gap to 1 px for the rows only. It is pushed inside the child, after
    // the height calculation, which needs the normal gap between the two parts.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 1));
    sol_sutun(u, g, p, eylemler);
    ImGui::PopStyleVar();
  }
  ImGui::EndChild();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(1, 1));
  const bool alt_acik = ImGui::BeginChild("defter-yan-alt", ImVec2(0, alt_h), false,
                                          ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
  ImGui::PopStyleVar();
  if (alt_acik) bu_bilgisayar_karti(u, p, eylemler);
  ImGui::EndChild();
}

void detay_sutunu(Uygulama& u, const DefterGorunumu& g, const Palet& p, std::vector<Eylem>& eylemler) {
  kenar_cizgisi(p, false, 22, 22);
  const KayitGorunumu* k = secili_kayit_bul(u, g);
  // With no selected record the placeholder is drawn and the function leaves before any style or
  // child window is opened, so there is nothing to close.
  if (!k) {
    bosluk(40);
    secim_yok(p);
    return;
  }
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  const bool acik = ImGui::BeginChild("detay-kaydir", ImVec2(0, 0), false, ImGuiWindowFlags_NoBackground);
  ImGui::PopStyleVar();
  if (acik) kayit_detayi_ciz(u, g, *k, p, eylemler);
  ImGui::EndChild();
}

}  // namespace kestrova::ana
