// Adres defteri sayfasının orta sütunu: arama satırı, etiket süzgeci, başlık ve sayı satırı,
// şubelere göre gruplanan kayıt satırları (durum noktası, ad, tür, adres, etiketler, son bağlantı,
// yıldız) ve ipucu satırı. Kararlar `defter_listesi_modeli`ndedir; burada yalnız yerleşim ve boya.
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/kucuk_gorunumler_modeli.hpp"
#include "kestrova/arayuz/menuler.hpp"
#include "kestrova/arayuz/menuler_modeli.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/sayfalar/arama_modeli.hpp"
#include "kestrova/sayfalar/defter_listesi.hpp"
#include "kestrova/sayfalar/defter_parcalari.hpp"
#include "kestrova/sayfalar/girisler.hpp"
#include "kestrova/sayfalar/sayfalar_ic.hpp"

namespace kestrova::ana {

namespace {

// Draws the middle column of the address book, from the search line down to the record rows.
// liste_sutunu builds a ListeModeli from the page, search text, selected tag and favourites, and
// the other functions paint from it. Selection, search text and tag are changed directly in the
// application state, while connecting, favourites and page changes are queued in eylemler. Search
// and tag edits come after the model is built, so they reach the rows in the next frame. Arrow
// keys are handled before the rows are drawn, so the highlight moves in the same frame.
constexpr float SATIR_YUKSEKLIGI = 54;
constexpr float BASLIK_YUKSEKLIGI = 32;
constexpr float BASLIK_ARASI = 10;

ImU32 renk(RenkRgba r) { return im_renk(r); }

// Key repeat is on by default in IsKeyPressed, so holding an arrow key keeps moving the selection.
bool tus(ImGuiKey k) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(k)); }

// Metni (x, merkez y) noktasına, dikeyde ortalanmış ve `sag`da kırpılmış boyar.
void metin_boya(ImDrawList* c, Yazi y, RenkRgba r, float x, float cy, const char* m, float sag) {
  const float h = yazi_olcusu(y, m).y;
  // The clip box is twice the text height, so only its right edge cuts. For a height of 16 around
  // 100 the text spans 92 to 108 and the box 84 to 116. The max keeps the box from turning inside
  // out when a column has no room left.
  const ImVec4 kirp(x, cy - h, std::max(x, sag), cy + h);
  c->AddText(y.font, y.boy, ImVec2(x, cy - h * 0.5f), renk(r), m, nullptr, 0, &kirp);
}

void arama_basligi(Uygulama& u, const DefterGorunumu& g, const Palet& p, std::vector<Eylem>& eylemler) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, ImGui::GetStyle().ItemSpacing.y));
  // Keeps 150 for the buttons at the right, within limits: 500 available gives 350, 700 is capped
  // at 420 and 300 is raised to 220.
  const float w = std::clamp(ImGui::GetContentRegionAvail().x - 150, 220.0f, 420.0f);
  const ImVec2 ust = ImGui::GetCursorScreenPos();
  {
    YaziKapsami yk(orantili_yazi(13.5f));
    // The left padding of 32 leaves room for the magnifier, which is painted over the box
    // afterwards.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(32, 9));
    ImGui::SetNextItemWidth(w);
    if (u.odak_istegi == "genel-arama") {
      // Applies to the next item, so it must come right before the input. The request is then
      // cleared; otherwise the box would take the focus back in every frame.
      ImGui::SetKeyboardFocusHere();
      u.odak_istegi.reset();
    }
    ImGui::InputTextWithHint("##defter-arama", "Ad, numara, şube ya da etiket ara", &u.arama_metni);
    ImGui::PopStyleVar();
  }
  // Kutu odaktayken Escape: ImGui düzenlemeyi geri alıp odağı bırakır; arama da boşalır.
  if ((ImGui::IsItemActive() || ImGui::IsItemDeactivated()) && tus(ImGuiKey_Escape)) u.arama_metni.clear();
  const float h = ImGui::GetItemRectSize().y;
  simge_ciz(ImGui::GetWindowDrawList(), ust.x + 17, ust.y + h * 0.5f, static_cast<std::uint8_t>(SimgeTuru::Buyutec),
            p.yazi_soluk, 13);
  ImGui::SameLine();  // düğmeler arama kutusunun satırında, sağ uçta
  defter_arac_dugmeleri(p, u.sayfa, eylemler, [&] { menu_ciz(p, defter_menusu_modeli(g), eylemler); });
  ImGui::PopStyleVar();
}

// "Tümü" ve en çok 12 etiket çipi, sarılarak.
void etiket_suzgeci(const Palet& p, std::optional<std::string>& secili, const std::vector<std::string>& etiketler,
                    const DefterGorunumu& g) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 6));
  const float sag = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  // No selected tag means no filter, so this chip is lit exactly when the optional is empty.
  if (secim_cipi(p, "Tümü##etiket-tumu", !secili)) secili.reset();
  const std::size_t n = std::min(etiketler.size(), EN_COK_CIP);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& ad = etiketler[i];
    const RenkRgba nokta = etiket_renkleri(etiket_rengi_bul(g.etiketler, ad), p.koyu).yazi;
    // The chip is measured before it is drawn to decide on wrapping. If the row ends at 500 and
    // the last chip at 430, a 60 wide chip ends at 496 and stays, while a 70 wide one would reach
    // 506 and wraps.
    const float w = secim_cipi_boyutu(yazi_olcusu(orantili_yazi(12), ad.c_str()).x, true).x;
    // Sığmayan çip alt satıra geçer.
    if (ImGui::GetItemRectMax().x + 6 + w <= sag) ImGui::SameLine();
    ImGui::PushID(static_cast<int>(i));
    if (secim_cipi(p, ad.c_str(), secili == ad, nokta)) secili = cipe_tiklandi(secili, ad);
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
}

// Başlık (kalın 21) ve sayı satırı; şube sayfasında sağda "Şubeyi düzenle".
void liste_basligi(const Uygulama& u, const ListeModeli& m, const DefterGorunumu& g, const Palet& p,
                   std::vector<Eylem>& eylemler) {
  // The group turns both lines into one item, so what comes next can be placed against the whole
  // block.
  ImGui::BeginGroup();
  renkli_metin(kalin_yazi(21), p.yazi, m.baslik.c_str());
  renkli_metin(orantili_yazi(12.5f), p.yazi_soluk, m.sayac.c_str());
  ImGui::EndGroup();
  if (u.sayfa.tur == Sayfa::Tur::Sube) sube_menusu_ciz(p, g.subeler, u.sayfa.sube_id, eylemler);
}

void grup_basligi_ciz(const GrupBasligi& b, float genislik, const Palet& p) {
  ImGui::Dummy(ImVec2(0, BASLIK_ARASI));
  const ImVec2 ust = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(genislik, BASLIK_YUKSEKLIGI));
  // The space is already reserved, so skipping the paint for a scrolled out heading does not
  // change the scroll height.
  if (!ImGui::IsItemVisible()) return;
  ImDrawList* c = ImGui::GetWindowDrawList();
  const float cy = ust.y + BASLIK_YUKSEKLIGI * 0.5f;
  const Yazi kalin = kalin_yazi(14.5f);
  const ImVec2 ad = yazi_olcusu(kalin, b.ad.c_str());
  c->AddText(kalin.font, kalin.boy, ImVec2(ust.x + 4, cy - ad.y * 0.5f), renk(p.yazi), b.ad.c_str());
  const Yazi y = orantili_yazi(12);
  const float h = yazi_olcusu(y, b.sayac.c_str()).y;
  // The counter starts 12 after the name: 4 of left inset plus the name's width plus 12.
  c->AddText(y.font, y.boy, ImVec2(ust.x + 16 + ad.x, cy + 1 - h * 0.5f), renk(p.yazi_soluk), b.sayac.c_str());
}

// Tek satır: yıldız önce yerleşir ki üstündeyken satır tıklamayı almasın.
// Tuşlarla seçilen satır kaydırma alanında tam görünmüyorsa alanı ona kaydırır (satırın öğesinden
// hemen sonra çağrılır).
void gorunur_kil(float ust, float alt) {
  // The window position and the row's edges are both screen coordinates, so they compare directly.
  // A row cut off even partly is brought to the middle of the area.
  const float pencere_ust = ImGui::GetWindowPos().y;
  if (ust < pencere_ust || alt > pencere_ust + ImGui::GetWindowHeight()) ImGui::SetScrollHereY(0.5f);
}

void satir_ciz(Uygulama& u, const ListeSatiri& s, const KolonDuzeni& d, const DefterGorunumu& g, const Palet& p,
               std::uint64_t simdi, bool secileni_goster, std::vector<Eylem>& eylemler) {
  const KayitGorunumu& k = *s.kayit;
  const KayitIcerik& ic = k.icerik;
  const ImVec2 ust = ImGui::GetCursorScreenPos();
  const ImVec2 alt(ust.x + d.genislik, ust.y + SATIR_YUKSEKLIGI);
  // True only in a frame where a key moved the selection. Scrolling to the selected row in every
  // frame would stop the user from scrolling away from it.
  const bool goster = secileni_goster && u.secili_kayit == k.id;
  // Rows out of view reserve the same height and stop before any measuring or painting. The Dummy
  // also gives gorunur_kil an item to scroll to, so arrow keys can reach rows outside the view.
  // Returning before PushID keeps the ID stack balanced.
  if (!ImGui::IsRectVisible(ust, alt)) {
    ImGui::Dummy(ImVec2(d.genislik, SATIR_YUKSEKLIGI));
    if (goster) gorunur_kil(ust.y, alt.y);
    return;
  }
  ImGui::PushID(k.id.c_str());
  const float cy = ust.y + SATIR_YUKSEKLIGI * 0.5f;
  const bool sik = u.sik_kullanilanlar.contains(k.id);

  const ImVec2 yildiz(alt.x - 20, cy);
  // The star's 26 by 26 hit area lies around a centre 20 from the right edge, so it spans from 33
  // to 7 before that edge.
  ImGui::SetCursorScreenPos(ImVec2(yildiz.x - 13, yildiz.y - 13));
  const bool yildiz_tik = ImGui::InvisibleButton(yildiz_kimligi(k.id).c_str(), ImVec2(26, 26));
  const bool yildiz_ustunde = ImGui::IsItemHovered();
  if (yildiz_ustunde) ImGui::SetTooltip("%s", yildiz_ipucu(sik));

  ImGui::SetCursorScreenPos(ust);
  const bool tik = ImGui::InvisibleButton("satir", ImVec2(d.genislik, SATIR_YUKSEKLIGI));
  const bool ustunde = ImGui::IsItemHovered();
  // Must stay directly after the row button, because SetScrollHereY works from the last item.
  if (goster) gorunur_kil(ust.y, alt.y);
  if (tik) u.secili_kayit = k.id;
  // The first click of a double click has already selected the row; the second one adds the
  // connect event.
  if (ustunde && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
    eylemler.push_back(Eylem{eylemler::KaydaBaglan{k.id}});
  }
  // The popup opens inside the record's ID scope, so each row has its own menu; the BeginPopup
  // below must stay in the same scope. A right click leaves the selection as it is.
  if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("kayit-menusu");
  if (yildiz_tik) eylemler.push_back(Eylem{eylemler::SikKullanilanDegistir{k.id}});
  // Read again after the click handling, so a clicked row is highlighted in this frame.
  const bool secili = u.secili_kayit == k.id;

  ImDrawList* c = ImGui::GetWindowDrawList();
  if (secili) {
    c->AddRectFilled(ust, alt, renk(p.vurgu_zemin), 10);
  } else if (ustunde || yildiz_ustunde) {
    c->AddRectFilled(ust, alt, renk(p.yuzey_ust), 10);
  } else {
    c->AddLine(ImVec2(ust.x + 4, ust.y + 0.5f), ImVec2(alt.x - 4, ust.y + 0.5f), renk(p.cizgi), 1);
  }
  durum_noktasi(c, p, ust.x + 18, cy, s.durum, 4);

  const float adres_x = ust.x + d.adres_x;
  // The address may run up to the next column that is shown, which is the last connection when the
  // tag column is dropped.
  const float sonraki_x = ust.x + (d.etiketler_var ? d.etiketler_x : d.son_baglanti_x);
  metin_boya(c, kalin_yazi(13.5f), ad_soluk(s.durum) ? p.yazi_ikincil : p.yazi, ust.x + 34, cy - 9, ic.ad.c_str(),
             adres_x - 14);
  metin_boya(c, orantili_yazi(12), p.yazi_soluk, ust.x + 34, cy + 10, tur_etiketi(ic).c_str(), adres_x - 14);
  metin_boya(c, orantili_yazi(12.5f), p.yazi_ikincil, adres_x, cy, adres_metni(ic).c_str(), sonraki_x - 10);
  if (d.etiketler_var && !ic.etiketler.empty()) {
    const float sinir = ust.x + d.son_baglanti_x - 10;
    // The max keeps the clip from inverting when the tag column has no width. Chips starting past
    // the limit are skipped by the loop, and one crossing it is cut.
    c->PushClipRect(ImVec2(ust.x + d.etiketler_x, ust.y), ImVec2(std::max(sinir, ust.x + d.etiketler_x), alt.y), true);
    float x = ust.x + d.etiketler_x;
    for (const std::string& e : ic.etiketler) {
      if (x >= sinir) break;
      x += etiket_cipi(c, p, x, cy, e.c_str(), etiket_rengi_bul(g.etiketler, e)) + 5;
    }
    c->PopClipRect();
  }
  if (d.son_baglanti_var) {
    if (const auto z = son_baglanti_zamani(u.son_baglantilar, ic)) {
      // The text ends 40 before the right edge, clear of the star's hit area, which begins at 33.
      metin_boya(c, orantili_yazi(12), p.yazi_soluk, ust.x + d.son_baglanti_x, cy, ne_zaman_yaz(*z, simdi).c_str(),
                 alt.x - 40);
    }
  }
  // A row under the mouse or selected can show a star even if it is not a favourite. The row is
  // not hovered while the star is, so that state is passed separately.
  switch (yildiz_cizimi(sik, secili || ustunde, yildiz_ustunde)) {
    case YildizCizimi::Yok: break;
    case YildizCizimi::Dolu:
      simge_ciz(c, yildiz.x, yildiz.y, static_cast<std::uint8_t>(SimgeTuru::YildizDolu), p.uyari, 15);
      break;
    case YildizCizimi::BosGri:
      simge_ciz(c, yildiz.x, yildiz.y, static_cast<std::uint8_t>(SimgeTuru::YildizBos), p.pasif, 15);
      break;
    case YildizCizimi::BosAmber:
      simge_ciz(c, yildiz.x, yildiz.y, static_cast<std::uint8_t>(SimgeTuru::YildizBos), p.uyari, 15);
      break;
  }
  if (ImGui::BeginPopup("kayit-menusu")) {
    menu_ciz(p, kayit_menusu_modeli(k, sik, u.bilgisayarlarim ? &*u.bilgisayarlarim : nullptr), eylemler);
    ImGui::EndPopup();
  }
  ImGui::PopID();
}

}  // namespace

void kayit_satirlari_ciz(Uygulama& u, const ListeModeli& m, const KolonDuzeni& d, const DefterGorunumu& g,
                         const Palet& p, std::vector<Eylem>& eylemler, bool secileni_goster) {
  // Read once so that all rows express their last connection against the same moment.
  const std::uint64_t simdi = simdi_unix();
  for (std::size_t i = 0; i < m.satirlar.size(); ++i) {
    // basliklar runs parallel to satirlar, and an empty entry means no heading before that row. In
    // an ungrouped layout it is not read at all.
    if (d.gruplu && m.basliklar[i]) grup_basligi_ciz(*m.basliklar[i], d.genislik, p);
    satir_ciz(u, m.satirlar[i], d, g, p, simdi, secileni_goster, eylemler);
  }
}

void liste_sutunu(Uygulama& u, const DefterGorunumu& g, const Palet& p, std::vector<Eylem>& eylemler) {
  // Created on first use and kept in the application state, so the cache outlives the model, which
  // is rebuilt on each call.
  if (!u.arama_onbellegi) u.arama_onbellegi = std::make_shared<AramaOnbellegi>();
  const ListeModeli m = liste_modeli(g, u.sayfa, u.arama_metni, u.secili_yan_oge, u.sik_kullanilanlar,
                                     cevrimici_bilgisi(u), u.arama_onbellegi.get());
  // The page's branch is not there, so the column asks for the page with all computers and draws
  // nothing in this frame.
  if (m.tur == ListeTuru::SubeYok) {
    eylemler.push_back(Eylem{eylemler::SayfaAc{Sayfa{Sayfa::Tur::TumBilgisayarlar, {}}}});
    return;
  }
  if (m.tur == ListeTuru::KilitliSube) {
    ImGui::Dummy(ImVec2(0, 10));
    renkli_metin(kalin_yazi(22), p.yazi, "Kilitli şube");
    renkli_metin(orantili_yazi(13), p.yazi_soluk,
                 "Bu özel şube kendi şifresiyle kilitli; şifreyi şubenin sahibi verir.");
    ImGui::Dummy(ImVec2(0, 12));
    sube_sifresi_satiri(u.defter_metinleri[3], p, eylemler, u.sayfa.sube_id);
    return;
  }
  arama_basligi(u, g, p, eylemler);
  if (!m.etiketler.empty()) {
    ImGui::Dummy(ImVec2(0, 10));
    etiket_suzgeci(p, u.secili_yan_oge, m.etiketler, g);
  }
  ImGui::Dummy(ImVec2(0, 14));
  liste_basligi(u, m, g, p, eylemler);
  ImGui::Dummy(ImVec2(0, 8));
  // Leaves before the key and selection handling, so a search without results does not touch
  // u.secili_kayit.
  if (m.satirlar.empty()) {
    ImGui::Dummy(ImVec2(0, 30));
    ortali_metin(orantili_yazi(13.5f), p.yazi_soluk, liste_bos_metni(u.arama_metni).data());
    return;
  }
  bool tusla_secildi = false;
  // Arrows and Enter belong to the list only when no window is open and no field or widget is in
  // use. Without this, Enter in the search box could also connect to the selected record.
  if (!u.acik_pencere && !ImGui::IsAnyItemActive() && !ImGui::GetIO().WantTextInput) {
    const ListeTuslari t{tus(ImGuiKey_DownArrow), tus(ImGuiKey_UpArrow), tus(ImGuiKey_Enter) || tus(ImGuiKey_KeyPadEnter)};
    const auto once = u.secili_kayit;
    tuslari_isle(m.satirlar, t, u.secili_kayit, eylemler);
    // Compared before secimi_duzelt runs, so a correction made there does not scroll the list.
    tusla_secildi = u.secili_kayit != once;
  }
  // Runs whenever there are rows, not just after a key, because a search or tag change may have
  // replaced the rows since the last frame.
  secimi_duzelt(m.satirlar, u.secili_kayit);
  // Without vertical spacing rows follow each other at exactly SATIR_YUKSEKLIGI, and the hover
  // areas leave no gaps.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
  // Keeps 26 for the hint line below. The lower bound matters because BeginChild reads a height of
  // 0 as all the remaining space and a negative one as a distance from the bottom.
  const float h = std::max(ImGui::GetContentRegionAvail().y - 26, 1.0f);
  if (ImGui::BeginChild("defter-satirlari", ImVec2(0, h), false, ImGuiWindowFlags_NoBackground)) {
    // Genişlik kaydırma alanının içinden: kaydırma çubuğu yıldızın üstüne binmesin.
    const KolonDuzeni d = kolon_duzeni(ImGui::GetContentRegionAvail().x, m.gruplu);
    kayit_satirlari_ciz(u, m, d, g, p, eylemler, tusla_secildi);
  }
  ImGui::EndChild();
  ImGui::PopStyleVar();
  ImGui::Dummy(ImVec2(0, 6));
  renkli_metin(orantili_yazi(11.5f), p.yazi_soluk, "Çift tık ya da Enter: bağlan · ↑↓: seç · sağ tık: düzenle, sil");
}

}  // namespace kestrova::ana
