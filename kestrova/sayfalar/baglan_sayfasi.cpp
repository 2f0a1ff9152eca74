// Bağlan sayfası: altta numara kartı ve kartlar, ortada "Nereye bağlanalım?" ve bağlan kutusu.
// Sayfa durum tutmaz; her karede `Uygulama`dan yeniden kurulur, tıklamalar eylem olur.
#include <imgui.h>

#include <chrono>

#include <fmt/core.h>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/kucuk_gorunumler.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/sayfalar/baglan_modeli.hpp"
#include "kestrova/sayfalar/baglan_sayfasi.hpp"
#include "kestrova/sayfalar/girisler.hpp"
#include "kestrova/sayfalar/pencere_parcalari.hpp"
#include "kestrova/sayfalar/sayfalar_ic.hpp"

namespace kestrova::ana {

namespace {

// Harfler arasına `aralik` eklenerek yazılan metin (bir öğe olarak).
void aralikli_metin(Yazi y, RenkRgba renk, std::string_view m, float aralik) {
  // Letters go straight to the draw list, which does not move the layout cursor, so the position
  // is tracked in x and the space is claimed at the end.
  const ImVec2 bas = ImGui::GetCursorScreenPos();
  ImDrawList* c = ImGui::GetWindowDrawList();
  float x = bas.x;
  const char* p = m.data();
  const char* son = m.data() + m.size();
  while (p < son) {
    // Steps over UTF-8 continuation bytes (10xxxxxx), so a two-byte letter such as "İ" is drawn
    // whole instead of being split.
    const char* q = p + 1;
    while (q < son && (static_cast<unsigned char>(*q) & 0xC0) == 0x80) ++q;
    c->AddText(y.font, y.boy, ImVec2(x, bas.y), im_renk(renk), p, q);
    x += yazi_olcusu(y, p, q).x + aralik;
    p = q;
  }
  // Makes the text count as one item for SameLine and line breaks. The width includes the gap
  // after the last letter.
  ImGui::Dummy(ImVec2(x - bas.x, y.boy));
}

// Metni (x, orta_y)'de sol-orta dayalı yazar.
void sol_orta(ImDrawList* c, Yazi y, RenkRgba renk, float x, float orta_y, const std::string& m) {
  // Half the measured height is subtracted: text 14 high centred on 20 starts at 13.
  const ImVec2 o = yazi_olcusu(y, m.c_str());
  c->AddText(y.font, y.boy, ImVec2(x, orta_y - o.y / 2), im_renk(renk), m.c_str());
}

// "Kopyalandı" yazısı 1,5 sn sonra kendiliğinden geri dönsün.
bool kopyalandi_goster(Uygulama& u) {
  const auto simdi = std::chrono::steady_clock::now();
  const bool k = kopyalandi_mi(u.kopyalanan, KOPYALAMA_ANAHTARI, simdi);
  if (k && u.baglam) {
    const auto kalan = KOPYALANDI_SURESI - (simdi - u.kopyalanan->second);
    // Asks for a redraw when the label expires, since an idle window might otherwise keep it.
    // Rounding up matters: 0.4 ms left becomes 1 ms, while rounding down would wake the page
    // before the time is over.
    u.baglam->yenile(std::chrono::ceil<std::chrono::milliseconds>(std::max(kalan, std::chrono::nanoseconds(0))));
  }
  return k;
}

void kopyala(Uygulama& u, std::vector<Eylem>& eylemler) {
  // The text is built at the moment of the click and queued as an action under the key that
  // kopyalandi_goster looks for. Without an own number nothing is queued.
  if (auto m = kopyalama_metni(u)) eylemler.push_back(Eylem{eylemler::Kopyala{std::move(*m), std::string(KOPYALAMA_ANAHTARI)}});
}

void numara_karti(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler) {
  // Stays in force for both branches below and is popped once at the end, so an early return in
  // between would unbalance the ImGui style stack.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, 6));
  aralikli_metin(orantili_yazi(11), p[21], "DESTEK ALMAK İÇİN BU NUMARAYI VERİN", 0.6f);
  // numara_satiri
  ImGui::BeginGroup();
  const std::string numara = u.kendi_numarasi ? numara_bicimle(*u.kendi_numarasi) : std::string("— — —");
  renkli_metin(esaralikli_yazi(30), BEYAZ, numara.c_str());
  if (auto takma = kendi_takma_ad(u)) {
    ImGui::SameLine();
    // Moves the 12-point alias down by 9, half the height difference, to centre it beside the
    // 30-point number.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (30 - 12) / 2);
    renkli_metin(orantili_yazi(12), p[21], takma->c_str());
  }
  ImGui::EndGroup();
  // Until the host state exists there is no password to show, so the buttons are left out and the
  // error or a waiting text takes their place.
  if (!u.host_durumu) {
    renkli_metin(orantili_yazi(12), p[21], u.host_hatasi ? u.host_hatasi->c_str() : "Hazırlanıyor…");
  } else {
    // sifre_satiri: şifre kilidin altında kopyalanır, o karenin değeri gösterilir.
    const std::string sifre = u.host_durumu->gecici->oku();
    ImGui::AlignTextToFramePadding();
    // The three parts differ in height, so they are placed from this common top. Offsets 9 and 6
    // bring the 13 and 18-point texts close to the middle of the 32-high buttons.
    const float y0 = ImGui::GetCursorPosY();
    ImGui::SetCursorPosY(y0 + 9);
    renkli_metin(orantili_yazi(13), p[21], "Şifre");
    ImGui::SameLine();
    ImGui::SetCursorPosY(y0 + 6);
    renkli_metin(esaralikli_yazi(18), BEYAZ, sifre.c_str());
    ImGui::SameLine();
    ImGui::SetCursorPosY(y0);
    kimlik_karti_dugmeleri(u, p, eylemler);
  }
  ImGui::PopStyleVar();
}

void kart(const BaglanKarti& k, float w, float h, const Palet& p, std::vector<Eylem>& eylemler) {
  const ImVec2 a = ImGui::GetCursorScreenPos();
  // The button reserves the space and takes the clicks; the visible card is painted over its
  // rectangle. Its id is the same for every card, so the caller must push a distinct id around
  // each call.
  const bool tik = ImGui::InvisibleButton("##kart", ImVec2(w, h));
  const bool ustunde = ImGui::IsItemHovered();
  const ImVec2 b(a.x + w, a.y + h);
  ImDrawList* c = ImGui::GetWindowDrawList();
  c->AddRectFilled(a, b, im_renk(p[1]), 14);
  c->AddRect(a, b, im_renk(ustunde ? p[9] : p[4]), 14, 0, 1);
  // Sığmayan yazı kartın içinde "…" ile biter: soldan 16, sağdan 16 (noktanın yanında noktaya 8).
  const float ic = w - 32;
  // With a dot, 30 is kept free on the right: 18 to its centre, 4 for its radius and 8 of gap. A
  // card 180 wide leaves 134 for the context line, or 148 without a dot.
  const float baglam_ic = k.durum <= 1 ? w - 16 - (18 + 4 + 8) : ic;
  c->PushClipRect(a, b, true);
  const Yazi baglam_yazisi = orantili_yazi(11.5f), ad_yazisi = kalin_yazi(13.5f), adres_yazisi = esaralikli_yazi(12);
  sol_orta(c, baglam_yazisi, p[8], a.x + 16, a.y + 20, sigdirilmis(baglam_yazisi, k.baglam, baglam_ic));
  if (k.durum <= 1) c->AddCircleFilled(ImVec2(b.x - 18, a.y + 20), 4, im_renk(k.durum == 1 ? p[11] : p[12]));
  sol_orta(c, ad_yazisi, p[6], a.x + 16, b.y - 36, sigdirilmis(ad_yazisi, k.ad, ic));
  sol_orta(c, adres_yazisi, p[7], a.x + 16, b.y - 18, sigdirilmis(adres_yazisi, k.adres, ic));
  c->PopClipRect();
  if (ustunde) {
    ImGui::SetTooltip("Bağlan");
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  // The click is only queued here; the action is not carried out while the page is being drawn.
  if (tik) eylemler.push_back(k.eylem);
}

void baglan_listeleri(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler) {
  const std::optional<BaglanBolumu> bolum = baglan_bolumu(u, simdi_unix());
  if (!bolum) {
    ImGui::Dummy(ImVec2(0, 26));
    // data() can be used as a C string because the view covers a whole string literal, which ends
    // in a null byte.
    renkli_metin(orantili_yazi(13), p[8], BOS_KARTLAR.data());
    if (!hesapla_girildi(u)) renkli_metin(orantili_yazi(12.5f), p[8], BOS_KARTLAR_GIRISSIZ.data());
    return;
  }
  // liste_basligi
  const float genislik = ImGui::GetContentRegionAvail().x;
  // Start and width are taken before the heading is drawn, because the right-aligned link is
  // positioned from them.
  const float x0 = ImGui::GetCursorPosX();
  aralikli_metin(orantili_yazi(11), p[8], buyuk_harfe(bolum->baslik), 0.6f);
  ImGui::SameLine();
  const ImVec2 tumu = yazi_olcusu(orantili_yazi(12), "Tümü");
  ImGui::SetCursorPosX(x0 + genislik - tumu.x);
  tumu_baglantisi(bolum->sayfa, p, eylemler);
  ImGui::Dummy(ImVec2(0, 4));
  // kart_sirasi
  const ImVec2 kalan = ImGui::GetContentRegionAvail();
  // Measured after the heading and spacer, so the height is what is really left. The width is
  // always that of a quarter row: two cards do not stretch to fill it.
  const auto [w, h] = kart_olcusu(kalan.x, kalan.y);
  for (std::size_t i = 0; i < bolum->kartlar.size(); ++i) {
    // This gap must agree with the 36 subtracted in kart_olcusu, or four cards would no longer
    // fill the row exactly.
    if (i) ImGui::SameLine(0, 12);
    ImGui::PushID(static_cast<int>(i));
    kart(bolum->kartlar[i], w, h, p, eylemler);
    ImGui::PopID();
  }
}

void alt_serit(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler, float h) {
  const float w = ImGui::GetContentRegionAvail().x;
  // A width of 1000 gives the card 390 and, after the gap of 22, leaves 588 for the lists.
  const float kart_w = numara_karti_genisligi(w);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, im_renk4(p[19]));
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 16);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(22, 18));
  // ImGui ignores the padding of a child without a border unless AlwaysUseWindowPadding is set;
  // the 22 by 18 inset depends on that flag.
  ImGui::BeginChild("numara-karti", ImVec2(kart_w, h), false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_AlwaysUseWindowPadding);
  numara_karti(u, p, eylemler);
  ImGui::EndChild();
  // Popped before the second child opens, so the card's background, rounding and padding do not
  // carry over to the lists.
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();
  ImGui::SameLine(0, 22);
  ImGui::BeginChild("baglan-listeleri", ImVec2(w - kart_w - 22, h), false, ImGuiWindowFlags_NoScrollbar);
  baglan_listeleri(u, p, eylemler);
  ImGui::EndChild();
}

void orta_sutun(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler, float sayfa_yuksekligi) {
  ImGui::Dummy(ImVec2(0, ust_bosluk(sayfa_yuksekligi)));
  ortali_metin(kalin_yazi(28), p[6], "Nereye bağlanalım?");
  ImGui::Dummy(ImVec2(0, 14));
  const float w = ImGui::GetContentRegionAvail().x;
  const float c = orta_sutun_genisligi(w);
  // With 1000 available the column is 760 and moves right by 120. When the column is wider than
  // the space, the offset stays at 0.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (w - c) / 2));
  // The group keeps the following lines at the shifted position; without it ImGui would return to
  // the left edge after the first item.
  ImGui::BeginGroup();
  hedef_ve_oturumlar(c, u, p, eylemler);
  ImGui::EndGroup();
}

}  // namespace

void kimlik_karti_dugmeleri(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, ImGui::GetStyle().ItemSpacing.y));
  DugmeBicimi y;
  y.yazi = orantili_yazi(12.5f);
  y.yazi_rengi = BEYAZ;
  y.dolgu = RenkRgba{0, 0, 0, 0};
  y.ustunde_dolgu = RenkRgba{255, 255, 255, 20};
  y.kenarli = false;
  y.kose = 8;
  y.en_az = ImVec2(0, 32);
  const Tepki yenile = dugme_ciz(p, "Yenile##kart-yenile", y);
  // The outline uses the rectangle of the last item, so it has to directly follow the button it
  // surrounds.
  ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), im_renk(p[20]), 8, 0, 1);
  if (yenile.ustunde) ImGui::SetTooltip("Yeni şifre üret");
  if (yenile) eylemler.push_back(Eylem{eylemler::SifreyiYenile{}});
  ImGui::SameLine();
  DugmeBicimi k;
  k.yazi = kalin_yazi(12.5f);
  k.yazi_rengi = p[19];
  k.dolgu = BEYAZ;
  k.ustunde_dolgu = RenkRgba{235, 238, 246, 255};
  k.kenarli = false;
  k.kose = 8;
  k.en_az = ImVec2(0, 32);
  // Choosing the label also schedules the redraw that later turns it back.
  const Tepki kopya = dugme_ciz(p, kopyalandi_goster(u) ? "Kopyalandı ✓##kart-kopyala" : "Kopyala##kart-kopyala", k);
  if (kopya.ustunde) ImGui::SetTooltip("ID ve şifreyi kopyalar; karşı tarafa gönderin");
  if (kopya) kopyala(u, eylemler);
  ImGui::PopStyleVar();
}

// Shares its copy action and key with the card's button, so a click on either one switches both
// labels to the copied state.
void kopyala_baglantisi(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler) {
  const Tepki t = yazi_dugmesi(p[18], kopyalandi_goster(u) ? "Kopyalandı##kopyala-bag" : "Kopyala##kopyala-bag");
  if (t.ustunde) ImGui::SetTooltip("ID ve şifreyi kopyalar");
  if (t) kopyala(u, eylemler);
}

void oturum_satiri(Uygulama& u, const BaslatilanBaglanti& b, const Palet& p) {
  donen_cark(u.baglam.get(), 12, p[9]);
  ImGui::SameLine();
  renkli_metin(orantili_yazi(12.5f), p[8], oturum_satiri_metni(b).c_str());
}

void hedef_ve_oturumlar(float genislik, Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler) {
  // An item of zero height that fixes the width of the surrounding group before its contents are
  // added.
  ImGui::Dummy(ImVec2(genislik, 0));
  hedef_kutusu(u, p, eylemler, genislik);
  for (const BaslatilanBaglanti& b : u.baglantilar) {
    ImGui::Dummy(ImVec2(0, 8));
    // The connection's own id is used rather than its position, so a row keeps its ImGui identity
    // when an earlier one disappears.
    ImGui::PushID(static_cast<int>(b.kimlik));
    oturum_satiri(u, b, p);
    ImGui::PopID();
  }
  kurulum_seridi(u, p, eylemler, genislik);
}

void baglan_sayfasi(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler) {
  const ImVec2 alan = ImGui::GetContentRegionAvail();
  const ImVec2 ust_sol = ImGui::GetCursorScreenPos();
  // A page 800 high gives the strip 178 and the middle 622; below 560 the strip shrinks to 150.
  // The strip keeps its height, so the middle area gives way first.
  const float alt_h = alt_serit_yuksekligi(alan.y);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, im_renk4(p[0]));
  ImGui::BeginChild("baglan-orta", ImVec2(alan.x, std::max(0.0f, alan.y - alt_h)), false);
  // Receives the height of the whole page, not of this child, because the top gap is chosen by
  // page height.
  orta_sutun(u, p, eylemler, alan.y);
  ImGui::EndChild();
  // Alt şerit orta alanın hemen altında (öğe aralığı eklenmeden), sayfanın dibine dek.
  ImGui::SetCursorScreenPos(ImVec2(ust_sol.x, ust_sol.y + std::max(0.0f, alan.y - alt_h)));
  // Alt şerit: iç kenar solda ve sağda 36, altta 28.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(36, 0));
  ImGui::BeginChild("baglan-alt", ImVec2(alan.x, alt_h), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_AlwaysUseWindowPadding);
  // Leaving out 28 creates the bottom margin, since the padding pushed above is horizontal only:
  // 178 becomes 150 for the contents.
  alt_serit(u, p, eylemler, alt_h - 28);
  ImGui::EndChild();
  // Undoes the strip's padding, then the background and the zero padding set at the top. The
  // counts must match the pushes, or the styles would leak into whatever is drawn next.
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
}

}  // namespace kestrova::ana
