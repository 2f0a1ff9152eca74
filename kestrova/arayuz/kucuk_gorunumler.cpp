/*
 * Draws small shared pieces of pages and dialogs: labels, the waiting spinner, the button row,
 * empty states and a two column layout. Each call draws for the current frame from its arguments,
 * and clicks go back through the caller's flags or a return value. The spinner also asks for
 * another frame, since its angle depends on the time at which it is drawn. The window and
 * `Yenileyici` overloads share the same drawing code and differ only in whom they ask.
 */
#include "kestrova/arayuz/kucuk_gorunumler.hpp"

#include <algorithm>

#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/hizmet/yetki.hpp"

namespace kestrova {

void pencere_metni(const char* metin, const Palet& p) {
  sarili_metin(orantili_yazi(12), p.yazi_ikincil, metin, ImGui::GetContentRegionAvail().x);
}

namespace {

void cark_ciz(float boy, RenkRgba renk) {
  // The dummy item reserves the square in the layout; the shapes go straight to the draw list,
  // which does not move the cursor, so their centre is taken from the rectangle of that item.
  ImGui::Dummy(ImVec2(boy, boy));
  const ImVec2 a = ImGui::GetItemRectMin();
  sekilleri_ciz(ImGui::GetWindowDrawList(),
                donen_cark_sekilleri(Nokta{a.x + boy / 2, a.y + boy / 2}, boy, renk, ImGui::GetTime()));
}

}  // namespace

void donen_cark(Pencere& pencere, float boy, RenkRgba renk) {
  cark_ciz(boy, renk);
  pencere.sonraki_kare(std::chrono::milliseconds(CARK_KARE_MS));
}

void donen_cark(Yenileyici* yenileyici, float boy, RenkRgba renk) {
  cark_ciz(boy, renk);
  // With a null pointer the spinner is still drawn, but it only moves when something else causes a
  // new frame.
  if (yenileyici) yenileyici->yenile(std::chrono::milliseconds(CARK_KARE_MS));
}

namespace {

// Düğme satırı; `cark` meşgulken 18'lik çarkı çizer.
template <class Cark>
void dugme_satiri(Cark&& cark, bool mesgul, const Palet& p, bool etkin, const char* birincil, bool& onay,
                  bool& vazgec) {
  // 10 pt boşluk, sonra sağdan sola: sağ uçta birincil düğme (ya da çark), solunda "Vazgeç".
  const ImVec2 bas(ImGui::GetCursorScreenPos().x, ImGui::GetCursorScreenPos().y + 10);
  const float sag = bas.x + ImGui::GetContentRegionAvail().x;
  const float ara = ImGui::GetStyle().ItemSpacing.x;
  const float pay = ImGui::GetStyle().FramePadding.x * 2;
  // The button is measured with its own text and padding but never counted as narrower than 88;
  // the spinner takes exactly 18.
  const float birincil_w = mesgul ? 18 : std::max(88.0f, yazi_olcusu(orantili_yazi(13.5f), birincil).x + pay);
  const float vazgec_w = yazi_olcusu(orantili_yazi(13), "Vazgeç").x + pay;
  // Right aligned, but never so far left that "Vazgeç" would start before the row. With a left
  // edge of 0, a gap of 8, a cancel width of 60 and a primary width of 88, a 400 wide row gives x
  // = 312 and cancel at 244; a 120 wide row gives max(68, 32) = 68 and cancel at 0.
  const float birincil_x = std::max(bas.x + vazgec_w + ara, sag - birincil_w);
  ImGui::SetCursorScreenPos(ImVec2(birincil_x, mesgul ? bas.y + 9 : bas.y));
  if (mesgul) {
    cark();
  } else if (birincil_dugme(p, birincil, etkin)) {
    onay = true;
  }
  ImGui::SameLine();
  // Placed by absolute position, because the primary item on its right has already been drawn.
  ImGui::SetCursorScreenPos(ImVec2(birincil_x - ara - vazgec_w, bas.y));
  if (vazgec_dugmesi(p)) vazgec = true;
}

}  // namespace

void pencere_dugmeleri(Pencere& pencere, bool mesgul, const Palet& p, bool etkin, const char* birincil,
                       bool& onay, bool& vazgec) {
  // The lambda holds references, which is fine because `dugme_satiri` runs it at most once, before
  // it returns.
  dugme_satiri([&] { donen_cark(pencere, 18, p.vurgu); }, mesgul, p, etkin, birincil, onay, vazgec);
}

void pencere_dugmeleri(Yenileyici* yenileyici, bool mesgul, const Palet& p, bool etkin, const char* birincil,
                       bool& onay, bool& vazgec) {
  dugme_satiri([&] { donen_cark(yenileyici, 18, p.vurgu); }, mesgul, p, etkin, birincil, onay, vazgec);
}

void tarayici_girisi_bekleniyor(Pencere& pencere, const Palet& p, std::string_view saglayici,
                                const std::string& adres) {
  ImGui::Dummy(ImVec2(0, 6));
  donen_cark(pencere, 28, p.vurgu);
  ImGui::Dummy(ImVec2(0, 12));
  renkli_metin(kalin_yazi(17), p.yazi, tarayici_giris_basligi(saglayici).c_str());
  sarili_metin(orantili_yazi(13), p.yazi_soluk,
               "Tarayıcınızda açılan sayfada girişi tamamlayın. Bitince buraya kendiliğinden döneceğiz.",
               ImGui::GetContentRegionAvail().x);
  ImGui::Dummy(ImVec2(0, 8));
  if (yazi_dugmesi(p.vurgu, "Tarayıcı açılmadıysa buraya tıklayın")) {
    // Açılamazsa kullanıcı yine bu düğmeyi deneyebilir; hata metni burada gösterilmez.
    (void)varsayilanla_ac(adres);
  }
}

bool vazgec_dugmesi(const Palet& p) { return dugme(p, "Vazgeç").tiklandi; }

void defter_durumu(Pencere& pencere, bool mesgul, const Palet& p) {
  if (mesgul) {
    donen_cark(pencere, 20, p.vurgu);
  } else {
    renkli_metin(orantili_yazi(13), p.yazi_soluk, "Adres defteri yüklenemedi.");
  }
}

void secim_yok(const Palet& p) {
  renkli_metin(orantili_yazi(14), p.yazi_ikincil, "Bir bilgisayar seçin");
  renkli_metin(orantili_yazi(12.5f), p.yazi_soluk, "Ayrıntılar ve bağlantı burada görünür.");
}

void liste_bos(std::string_view arama, const Palet& p) {
  // `data()` can serve as a C string here because `liste_bos_metni` returns one of two views over
  // whole string literals.
  renkli_metin(orantili_yazi(13.5f), p.yazi_soluk, liste_bos_metni(arama).data());
}

void baglan_sutunlari(float sol_genislik, float yukseklik, const std::function<void()>& sol,
                      const std::function<void()>& sag) {
  if (ImGui::BeginChild("baglan-sol", ImVec2(sol_genislik, yukseklik))) sol();
  // `EndChild` is needed even when `BeginChild` returns false; only the column's content is
  // skipped then.
  ImGui::EndChild();
  ImGui::SameLine(0, 22);
  if (ImGui::BeginChild("baglan-sag", ImVec2(0, yukseklik))) sag();
  ImGui::EndChild();
}

}  // namespace kestrova
