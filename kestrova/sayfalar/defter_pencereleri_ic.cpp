/*
 * Supplies the shared pieces of the address book windows: wrapped text, input boxes, the button
 * row and the switch into waiting. The width sits in one file-level variable that
 * icerik_genisligi(float) sets and the other helpers read, so each window must set it before
 * drawing the rest. Saving takes two steps: dugme_satiri reports the click, then defter_isine_gec
 * raises `bekliyor`, and from the next frame the row shows a spinner in place of the button.
 */
#include "kestrova/sayfalar/defter_pencereleri_ic.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/kucuk_gorunumler.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/sayfalar/defter_pencereleri_modeli.hpp"
#include "kestrova/sayfalar/pencere_parcalari.hpp"

namespace kestrova::ana {

namespace {
// Çizilen pencerenin içerik genişliği (otomatik boyutlanan pencerede ilk karede de doğru olsun).
float genislik_ = 400;
}  // namespace

void icerik_genisligi(float genislik) {
  genislik_ = genislik;
  ImGui::Dummy(ImVec2(genislik, 0));
}

float icerik_genisligi() { return genislik_; }

void pencere_basligi_yaz(const Palet& p, const char* baslik) { renkli_metin(kalin_yazi(17), p[6], baslik); }

void aciklama(const Palet& p, const char* metin, float boy) {
  sarili_metin(orantili_yazi(boy), p[8], metin, genislik_);
}

void hata_satiri(const Palet& p, const std::optional<std::string>& hata) {
  if (hata) sarili_metin(orantili_yazi(12.5f), p[13], hata->c_str(), genislik_);  // pencerenin genişliğinde
}

void bekleme_carki(Uygulama& u, float boy, RenkRgba renk) { donen_cark(u.baglam.get(), boy, renk); }

bool dugme_satiri(Uygulama& u, const Palet& p, const char* birincil, bool etkin, bool bekliyor, bool& vazgec) {
  // Ortak düğme satırıyla aynı yerleşim; birincil düğme son öğedir (sınamaların sürücüsü ona basar).
  ImGui::Dummy(ImVec2(0, 10));
  const ImGuiStyle& st = ImGui::GetStyle();
  const float vazgec_w = yazi_olcusu(orantili_yazi(13), "Vazgeç").x + st.FramePadding.x * 2;
  const float birincil_w =
      bekliyor ? 18 : std::max(88.0f, yazi_olcusu(orantili_yazi(13.5f), birincil).x + st.FramePadding.x * 2);
  // Shifts the row to the right edge. With a width of 420, buttons of 60 and 88 and a gap of 8,
  // the shift is 264; if the buttons do not fit, the row simply starts at the left.
  const float bos = genislik_ - vazgec_w - birincil_w - st.ItemSpacing.x;
  if (bos > 0) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + bos);
  if (dugme(p, "Vazgeç")) vazgec = true;
  ImGui::SameLine();
  if (bekliyor) {
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 9);
    bekleme_carki(u, 18, p[9]);
    // While a job runs no click can be reported, so it cannot be started twice; "Vazgeç" above
    // still works.
    return false;
  }
  return birincil_dugme(p, birincil, etkin).tiklandi;
}

void kutu(const char* kimlik, const char* ipucu, std::string& deger, float genislik, float ic_x, float ic_y,
          bool gizli) {
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ic_x, ic_y));
  // A negative width is replaced here by the window's content width; ImGui itself would read it as
  // a distance from the right edge.
  ImGui::SetNextItemWidth(genislik < 0 ? genislik_ : genislik);
  ImGui::InputTextWithHint(kimlik, ipucu, &deger, gizli ? ImGuiInputTextFlags_Password : 0);
  ImGui::PopStyleVar();
}

bool defter_isine_gec(Uygulama& u, IsDurumu& is, bool hatayi_sil) {
  if (!u.defter_istemcisi) {
    is.hata = std::string(DEFTERE_ULASILAMIYOR);
    return false;
  }
  // Nothing in these helpers lowers the flag again; until whoever handles the result does so, the
  // window stays on the spinner.
  is.bekliyor = true;
  if (hatayi_sil) is.hata.reset();
  return true;
}

}  // namespace kestrova::ana
