// Adres defteri açılmadan önceki orta sütun: giriş, yükleniyor, kasayı kur ve kasayı aç kartları.
#include <imgui.h>

#include <algorithm>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/isler.hpp"
#include "kestrova/arayuz/kucuk_gorunumler.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/sayfalar/alan_yardimcilari.hpp"
#include "kestrova/sayfalar/defter_parcalari.hpp"
#include "kestrova/sayfalar/defter_sayfasi.hpp"
#include "kestrova/sayfalar/girisler.hpp"
#include "kestrova/sayfalar/panel_parcalari.hpp"

namespace kestrova::ana {

namespace {

// Draws the centred column that stands in for the address book until it can be shown.
// kasa_durumu_sutunu opens a child window at most 560 wide, and kasa_ekrani_sec asks kasa_ekrani
// which state applies: a spinner, a failure line, or a card holding the login, setup or unlock
// form. The forms edit password strings obtained from the application state, so setup and unlock
// can report just a bool and their caller reads the password from the same place. kart_ciz is the
// shared card frame, and the detail panel uses it for notes too.
void kasa_basligi(const Palet& p, const char* metin) {
  renkli_metin(kalin_yazi(18), p.yazi, metin);
  ImGui::Dummy(ImVec2(0, 4 - ImGui::GetStyle().ItemSpacing.y));
}

void govde(const Palet& p, const char* metin, float w) { sarili_metin(orantili_yazi(13), p.yazi_soluk, metin, w); }

void giris_ekrani(const Palet& p, std::vector<Eylem>& eylemler, float w) {
  kasa_basligi(p, "Adres defteri");
  govde(p,
        "Firmanızın hesabıyla girin: şubeler ve bilgisayarlar ekibinizle ortak, uçtan uca şifreli. Destek almak "
        "için giriş gerekmez.",
        w);
  bosluk(12);
  if (birincil_dugme(p, "Giriş yap")) eylemler.push_back(Eylem{eylemler::PencereAc{Pencere{pencereler::Hesap{}}}});
}

// "Kur"a basıldıysa true.
bool kasa_kurulum_ekrani(Uygulama& u, const Palet& p, bool yonetebilir, float w) {
  kasa_basligi(p, "Adres defterini kurun");
  if (!yonetebilir) {
    govde(p, "Firmanızın yöneticisi adres defterini henüz kurmadı.", w);
    return false;
  }
  govde(p,
        "Bir kasa şifresi belirleyin. Adres defteri bu şifreyle bilgisayarlarda şifrelenir; Vorn sunucusu içeriği "
        "göremez. Destek ekibinize bu şifreyi verin; unutulursa kayıtlar açılamaz.",
        w);
  bosluk(12);
  // References into the application state: the fields edit these strings directly, and
  // kasa_ekrani_sec reads the first one again after this returns true.
  std::string& sifre = kasa_sifresi_girisi(u);
  std::string& tekrar = kasa_sifresi_tekrari(u);
  (void)sifre_alani("##kasa-sifresi", sifre, "Kasa şifresi (en az 10 karakter)", w);
  (void)sifre_alani("##kasa-tekrar", tekrar, "Yeniden", w);
  bosluk(4);
  // kur_etkin gets both entries and the loading flag, so the button's enabled state follows what
  // was typed in this same frame.
  return birincil_dugme(p, "Kur", kur_etkin(sifre, tekrar, u.defter_yukleniyor)).tiklandi;
}

// Gönderildiyse true (alan boş değilken düğme ya da Enter).
bool kasa_kilit_ekrani(Uygulama& u, const Palet& p, float w) {
  kasa_basligi(p, "Adres defteri kilitli");
  govde(p, "Firmanızın kasa şifresini bu bilgisayarda bir kez girin. Şifre sunucuya gitmez.", w);
  bosluk(12);
  std::string& sifre = kasa_sifresi_girisi(u);
  // Leaves 70 at the right for the open button on the same line.
  const bool enter = sifre_alani("##kasa-sifresi", sifre, "Kasa şifresi", w - 70);
  ImGui::SameLine();
  const bool dugme = ac_dugmesi(p, "Aç##kasa-ac", kasa_ac_etkin(sifre, u.defter_yukleniyor)).tiklandi;
  if (u.defter_yukleniyor) {
    ImGui::SameLine();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 11);
    donen_cark(u.baglam.get(), 16, p.vurgu);
  }
  // Enter does not go through the button's enabled state, so the empty check is repeated here for
  // both routes.
  return (dugme || enter) && !sifre.empty();
}

void kasa_ekrani_sec(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler) {
  const KasaEkrani e = kasa_ekrani(u);
  // These two states have no form and are drawn without a card, so they leave before kart_ciz.
  if (e == KasaEkrani::Yukleniyor || e == KasaEkrani::Yuklenemedi) {
    if (e == KasaEkrani::Yukleniyor) {
      const float x = ImGui::GetCursorPosX() + (ImGui::GetContentRegionAvail().x - 20) * 0.5f;
      ImGui::SetCursorPosX(x);
      donen_cark(u.baglam.get(), 20, p.vurgu);
    } else {
      ortali_metin(orantili_yazi(13), p.yazi_soluk, "Adres defteri yüklenemedi.");
    }
    return;
  }
  const KartBicimi kart{p.yuzey, p.kenar, 16, ImVec2(26, 26)};
  kart_ciz(kart, [&](float w) {
    tam_genislik([&] {
      switch (e) {
        case KasaEkrani::Giris:
          giris_ekrani(p, eylemler, w);
          break;
        case KasaEkrani::Kurulum:
          // Dereferences the view directly: kasa_ekrani may give Kurulum only when
          // u.defter_gorunumu is filled.
          if (kasa_kurulum_ekrani(u, p, u.defter_gorunumu->kasa_yonetebilir, w)) {
            kasa_sifresi_degistir_baslat(u, kasa_sifresi_girisi(u));
          }
          break;
        case KasaEkrani::Kilit:
          if (kasa_kilit_ekrani(u, p, w)) eylemler.push_back(Eylem{eylemler::KasayiAc{kasa_sifresi_girisi(u)}});
          break;
        // Already handled by the early return above; listed so that the switch names these values
        // too.
        case KasaEkrani::Yukleniyor:
        case KasaEkrani::Yuklenemedi:
          break;
      }
    });
  });
}

}  // namespace

// The card's height is known only after its content is laid out, yet the background must lie
// beneath it. So the content goes to channel 1 first, the fill and border go to channel 0
// afterwards, and the merge puts channel 0 underneath. ImGui does not allow nested splits on one
// draw list, so the callback must not draw another card in the same window.
void kart_ciz(const KartBicimi& b, const std::function<void(float genislik)>& icerik) {
  ImDrawList* c = ImGui::GetWindowDrawList();
  const float w = ImGui::GetContentRegionAvail().x;
  const ImVec2 ust = ImGui::GetCursorScreenPos();
  c->ChannelsSplit(2);
  c->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos(ImVec2(ust.x + b.ic.x, ust.y + b.ic.y));
  ImGui::BeginGroup();
  // Tek sütunlu tablo: içeriğin kullanılabilir genişliği kartın iç genişliği olur.
  const float ic_w = std::max(1.0f, w - 2 * b.ic.x);
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(0, 0));
  if (ImGui::BeginTable("##kart", 1, ImGuiTableFlags_None, ImVec2(ic_w, 0))) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    icerik(ic_w);
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
  ImGui::EndGroup();
  // The group just closed is the last item, so its bottom plus the padding is the card's bottom
  // edge.
  const float alt = ImGui::GetItemRectMax().y + b.ic.y;
  c->ChannelsSetCurrent(0);
  c->AddRectFilled(ust, ImVec2(ust.x + w, alt), im_renk(b.dolgu), b.kose);
  c->AddRect(ust, ImVec2(ust.x + w, alt), im_renk(b.kenar), b.kose, 0, 1.0f);
  c->ChannelsMerge();
  // Goes back to the top corner and reserves the whole card as one item, so what follows starts
  // below the bottom padding too.
  ImGui::SetCursorScreenPos(ust);
  ImGui::Dummy(ImVec2(w, alt - ust.y));
}

void kasa_durumu_sutunu(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler) {
  // ImGui adds the item spacing after the Dummy, so subtracting it here makes the gap exactly 70.
  ImGui::Dummy(ImVec2(0, 70 - ImGui::GetStyle().ItemSpacing.y));
  const float bos = ImGui::GetContentRegionAvail().x;
  const float w = std::min(bos, 560.0f);
  // With 900 available the column is 560 wide and shifted by 170.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (bos - w) * 0.5f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(1, 1));
  const bool acik = ImGui::BeginChild("kasa-durumu", ImVec2(w, 0), false, ImGuiWindowFlags_NoBackground);
  ImGui::PopStyleVar();
  if (acik) kasa_ekrani_sec(u, p, eylemler);
  // EndChild has to be called even when BeginChild returned false.
  ImGui::EndChild();
}

}  // namespace kestrova::ana
