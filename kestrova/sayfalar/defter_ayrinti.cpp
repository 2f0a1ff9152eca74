// Adres defteri sayfasının ayrıntı paneli: seçili kaydın başlığı, bağlan, düzenle ve kopyala
// düğmeleri, alanları, son bağlantıları ve notu.
#include <imgui.h>

#include <algorithm>
#include <chrono>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/menuler_modeli.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/sayfalar/alan_yardimcilari.hpp"
#include "kestrova/sayfalar/defter_parcalari.hpp"
#include "kestrova/sayfalar/defter_sayfasi.hpp"
#include "kestrova/sayfalar/defter_listesi_modeli.hpp"

namespace kestrova::ana {

namespace {

// Durum noktası, durum metni ve sağ uçta yıldız.
void detay_basligi(Uygulama& u, const KayitGorunumu& k, const KayitDetayi& d, const Palet& p,
                   std::vector<Eylem>& eylemler) {
  const float sol = ImGui::GetCursorPosX();
  const float w = ImGui::GetContentRegionAvail().x;
  const float y0 = ImGui::GetCursorPosY();
  const Yazi y = orantili_yazi(12.5f);
  // The line is at least 30 high so that the star button, placed 30 from the right edge, fits
  // beside the dot and text.
  const float satir = std::max(30.0f, y.boy);
  // Centres the 8 high dot in the line: with a height of 30 it starts 11 below y0.
  ImGui::SetCursorPosY(y0 + (satir - 8) * 0.5f);
  ImGui::Dummy(ImVec2(8, 8));
  const ImVec2 a = ImGui::GetItemRectMin();
  ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(a.x + 4, a.y + 4), 3.5f, im_renk(durum_rengi(p, d.durum.renk)));
  ImGui::SameLine();
  // Height is measured on the fixed sample "Ag", so the text sits at the same level whichever
  // letters the status has.
  ImGui::SetCursorPosY(y0 + (satir - yazi_olcusu(y, "Ag").y) * 0.5f);
  renkli_metin(y, d.cevrimici == 1 ? p.basari_koyu : p.yazi_soluk, d.durum.metin.c_str());
  ImGui::SameLine();
  // Uses the left edge and width saved before anything was drawn; by now the cursor has moved past
  // the status text.
  ImGui::SetCursorPos(ImVec2(sol + w - 30, y0));
  sik_kullanilan_dugmesi(u.sik_kullanilanlar, k.id, p, eylemler);
}

// Two equal buttons with an 8 gap: a width of 300 gives 146 each. Both only queue an event. The
// copy event carries ADRES_KOPYA_ANAHTARI, the same key that kopyalandi_mi is asked about, so the
// label can change in later frames.
void detay_dugmeleri(Uygulama& u, const KayitGorunumu& k, const Palet& p, std::vector<Eylem>& eylemler) {
  const float w = ImGui::GetContentRegionAvail().x;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, ImGui::GetStyle().ItemSpacing.y));
  const ImVec2 boy((w - 8) / 2, 36);
  if (dugme(p, "Düzenle##detay-duzenle", boy)) {
    eylemler.push_back(Eylem{eylemler::PencereAc{Pencere{kayit_penceresi_hazirla(k)}}});
  }
  ImGui::SameLine();
  const bool kopyalandi = kopyalandi_mi(u, ADRES_KOPYA_ANAHTARI, std::chrono::steady_clock::now());
  if (dugme(p, kopyalandi ? "Kopyalandı##detay-kopyala" : "Adresi kopyala##detay-kopyala", boy)) {
    eylemler.push_back(Eylem{eylemler::Kopyala{k.icerik.adres, std::string(ADRES_KOPYA_ANAHTARI)}});
  }
  ImGui::PopStyleVar();
  // "Kopyalandı" kendiliğinden geri dönsün.
  if (kopyalandi && u.baglam) u.baglam->yenile(std::chrono::milliseconds(250));
}

// Draws one label and value line. The label is painted into a fixed 96 by 20 box, which makes the
// values of successive lines start in the same column.
void detay_satiri(const Palet& p, const DetaySatiri& s, const KayitGorunumu& k, const DefterGorunumu& g) {
  const Yazi ey = orantili_yazi(12.5f);
  const ImVec2 ust = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(96, 20));
  ImDrawList* c = ImGui::GetWindowDrawList();
  c->AddText(ey.font, ey.boy, ImVec2(ust.x, ust.y + (20 - yazi_olcusu(ey, s.etiket.c_str()).y) * 0.5f),
             im_renk(p.yazi_soluk), s.etiket.c_str());
  ImGui::SameLine(0, 0);
  // The tag line is recognised by its label text, so the model must spell it exactly like this.
  // Its chips come from the record itself and s.deger is not read.
  if (s.etiket == "Etiketler") {
    const float w = ImGui::GetContentRegionAvail().x;
    const ImVec2 a = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(w, 22));
    // Chips are painted straight into the draw list, which does not wrap them; the clip cuts those
    // that run past the value column.
    c->PushClipRect(a, ImVec2(a.x + w, a.y + 22), true);
    float x = a.x;
    for (const std::string& e : k.icerik.etiketler) {
      x += etiket_cipi(c, p, x, a.y + 11, e.c_str(), etiket_rengi_bul(g.etiketler, e)) + 5;
    }
    c->PopClipRect();
    return;
  }
  const Yazi dy = orantili_yazi(13);
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (20 - yazi_olcusu(dy, "Ag").y) * 0.5f);
  renkli_metin(dy, p.yazi, s.deger.c_str());
}

}  // namespace

// Draws the panel from top to bottom out of a KayitDetayi built anew on each call. The caller must
// pass a record; having no selection is not handled here.
void kayit_detayi_ciz(Uygulama& u, const DefterGorunumu& g, const KayitGorunumu& k, const Palet& p,
                      std::vector<Eylem>& eylemler) {
  const KayitDetayi d = kayit_detayi(u, g, k);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6));
  // Scopes the widget IDs by record, so pressed or hover state does not carry over when another
  // record is selected.
  ImGui::PushID(k.id.c_str());
  detay_basligi(u, k, d, p, eylemler);
  const float w = ImGui::GetContentRegionAvail().x;
  // The wrap position is a window coordinate, not a width, hence the cursor position is added.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
  renkli_metin(kalin_yazi(21), p.yazi, d.ad.c_str());
  renkli_metin(orantili_yazi(12.5f), p.yazi_soluk, d.alt.c_str());
  ImGui::PopTextWrapPos();
  bosluk(10);
  DugmeBicimi bagla;
  bagla.yazi = kalin_yazi(15);
  bagla.yazi_rengi = onaltilik(0xFFFFFF);
  bagla.dolgu = p.vurgu;
  bagla.kenarli = false;
  bagla.kose = 11;
  bagla.boyut = ImVec2(w, 44);
  if (dugme_ciz(p, "Bağlan   ↵##detay-baglan", bagla)) eylemler.push_back(Eylem{eylemler::KaydaBaglan{k.id}});
  detay_dugmeleri(u, k, p, eylemler);
  bosluk(12);
  for (const DetaySatiri& s : d.satirlar) detay_satiri(p, s, k, g);
  bosluk(12);
  renkli_metin(orantili_yazi(10.5f), p.yazi_soluk, "SON BAĞLANTILAR");
  if (d.son_zamanlar.empty()) {
    renkli_metin(orantili_yazi(12.5f), p.yazi_soluk, "Bu bilgisayardan henüz bağlanılmadı.");
  }
  for (std::uint64_t z : d.son_zamanlar) renkli_metin(orantili_yazi(12.5f), p.yazi_ikincil, ne_zaman_yaz(z).c_str());
  // The note is optional and the card is left out without one. With 12 padding on each side, a 300
  // wide panel passes 276 to the callback as iw.
  if (d.not_) {
    bosluk(12);
    const NotRenkleri r = not_renkleri(p);
    kart_ciz(KartBicimi{r.dolgu, r.kenar, 10, ImVec2(12, 12)}, [&](float iw) {
      renkli_metin(orantili_yazi(10.5f), r.baslik, "NOT");
      sarili_metin(orantili_yazi(12.5f), p.yazi_ikincil, d.not_->c_str(), iw);
    });
  }
  ImGui::PopID();
  ImGui::PopStyleVar();
}

}  // namespace kestrova::ana
