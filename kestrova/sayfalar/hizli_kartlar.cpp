/*
 * Draws the quick support screen and reports which button was pressed during the call. The panel
 * is drawn first; if it lets the screen go on, at most one card follows, with a pending request
 * taking the place of a running session, and the footer closes the page. The pressed button
 * travels back as a return value through the card to the caller, so no choice is stored here.
 */
#include "kestrova/sayfalar/hizli_kartlar.hpp"

#include <imgui.h>

#include "kestrova/arayuz/bilesenler.hpp"

namespace kestrova {

namespace {

Tepki renkli_dugme(const char* metin, Yazi yazi, RenkRgba yazi_rengi, RenkRgba dolgu, float genislik) {
  DugmeBicimi b;
  b.yazi = yazi;
  b.yazi_rengi = yazi_rengi;
  b.dolgu = dolgu;
  b.kose = 9;
  b.boyut = ImVec2(genislik, 40);
  return dugme_ciz(palet_yap(true), metin, b);
}

}  // namespace

HizliEylem hizli_onay_dugmeleri(float genislik) {
  // The 10 taken off is the gap given to SameLine below: at a width of 310 the buttons get 150
  // each, and 150 + 10 + 150 fills the row exactly.
  const float w = (genislik - 10) / 2;
  HizliEylem e = HizliEylem::Yok;
  if (renkli_dugme("İzin ver", kalin_yazi(14), hizli_renk::BEYAZ, hizli_renk::IZIN, w)) e = HizliEylem::IzinVer;
  ImGui::SameLine(0, 10);
  if (renkli_dugme("Reddet", orantili_yazi(14), hizli_renk::RET_YAZISI, hizli_renk::RET, w)) e = HizliEylem::Reddet;
  return e;
}

HizliEylem hizli_istek_karti(const std::string& ad) {
  HizliCerceve c;
  sarili_metin(kalin_yazi(16), hizli_renk::BEYAZ, ad.c_str(), c.ic_genislik());
  renkli_metin(orantili_yazi(13), hizli_renk::SOLUK, "bilgisayarınıza bağlanmak istiyor");
  ImGui::Dummy(ImVec2(1, 12));
  return hizli_onay_dugmeleri(c.ic_genislik());
}

HizliEylem hizli_oturum_karti(const std::string& ad) {
  HizliCerceve c;
  renkli_metin(orantili_yazi(12.5f), hizli_renk::HAZIR, "● Bağlı");
  sarili_metin(kalin_yazi(16), hizli_renk::BEYAZ, ad.c_str(), c.ic_genislik());
  renkli_metin(orantili_yazi(13), hizli_renk::SOLUK, "ekranınızı görüyor ve yönetebiliyor");
  ImGui::Dummy(ImVec2(1, 12));
  return renkli_dugme("Bağlantıyı kes", kalin_yazi(14), hizli_renk::BEYAZ, hizli_renk::KES, c.ic_genislik())
             ? HizliEylem::Kes
             : HizliEylem::Yok;
}

void hizli_alt_bilgi() {
  const Yazi y = orantili_yazi(11.5f);
  // Keeps room for two text lines and the one item spacing between them: with the content ending
  // at 600, 11.5 pt text and a spacing of 4, the footer starts at 573.
  const float dip = ImGui::GetWindowContentRegionMax().y - 2 * y.boy - ImGui::GetStyle().ItemSpacing.y;
  // Alanın dibine; içerik daha aşağıdaysa onun altına.
  if (dip > ImGui::GetCursorPosY()) ImGui::SetCursorPosY(dip);
  ortali_metin(y, hizli_renk::SOLUK, "Pencereyi kapatınca bağlantı biter");
  ortali_metin(y, hizli_renk::SOLUK, "Kestrova ile · uçtan uca şifreli");
}

HizliEylem hizli_ekrani(HizliEkrani e) {
  // Has to be set before the two calls that take e.panel; whatever the caller put there is
  // overwritten.
  e.panel.kart_var = e.istek_adi.has_value() || e.oturum_adi.has_value();
  if (!hizli_destek_paneli(e.panel)) return HizliEylem::Yok;
  HizliEylem eylem = HizliEylem::Yok;
  if (hizli_bolumu(e.panel) == HizliBolum::Kart) {
    if (e.istek_adi) {
      eylem = hizli_istek_karti(*e.istek_adi);
    } else {
      eylem = hizli_oturum_karti(*e.oturum_adi);
    }
  }
  hizli_alt_bilgi();
  return eylem;
}

}  // namespace kestrova
