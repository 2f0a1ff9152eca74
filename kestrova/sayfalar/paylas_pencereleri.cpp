// Paylaşım ve kayıtlı şifre pencereleri.
#include <imgui.h>
#include <imgui_stdlib.h>

#include <fmt/core.h>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/isler.hpp"
#include "kestrova/arayuz/kucuk_gorunumler.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/hesap/paylasim.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "kestrova/sayfalar/alan_yardimcilari.hpp"
#include "kestrova/sayfalar/girisler.hpp"
#include "kestrova/sayfalar/paylas_modeli.hpp"
#include "kestrova/sayfalar/paylasim_parcalari.hpp"
#include "kestrova/sayfalar/pencere_parcalari.hpp"

namespace kestrova::ana {

namespace {

// İçeriği (iç kenarlı) çizer, sonra arkasına dolgu ve kenar boyar.
void cerceve(float genislik, ImVec2 ic, std::optional<RenkRgba> dolgu, std::optional<RenkRgba> kenar,
             const std::function<void()>& icerik) {
  ImDrawList* c = ImGui::GetWindowDrawList();
  // The box's height is known only after the content is drawn, yet its fill must lie behind it.
  // Content therefore goes to channel 1 and the background later to channel 0. ImGui does not
  // allow nested splits on one draw list, so icerik must not call cerceve again.
  c->ChannelsSplit(2);
  c->ChannelsSetCurrent(1);
  const ImVec2 a = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(a.x + ic.x, a.y + ic.y));
  ImGui::BeginGroup();
  // Parts inside read this width through CalcItemWidth: 460 with a padding of 12 leaves 436. The
  // Dummy below holds the group at that width even if the content is narrower.
  ImGui::PushItemWidth(genislik - 2 * ic.x);
  ImGui::Dummy(ImVec2(genislik - 2 * ic.x, 0));
  icerik();
  ImGui::PopItemWidth();
  ImGui::EndGroup();
  const ImVec2 b(a.x + genislik, ImGui::GetItemRectMax().y + ic.y);
  c->ChannelsSetCurrent(0);
  if (dolgu) c->AddRectFilled(a, b, im_renk(*dolgu), 9);
  if (kenar) c->AddRect(a, b, im_renk(*kenar), 9, 0, 1);
  c->ChannelsMerge();
  // The group ended inside the padding, so the cursor goes back to the corner and one item of the
  // full box size moves the layout past the bottom edge.
  ImGui::SetCursorScreenPos(a);
  ImGui::Dummy(ImVec2(genislik, b.y - a.y));
}

}  // namespace

// Draws the password prompt and starts the connection at most once per frame, from the button or
// from Enter. Both ways need a non-empty password, and both close the window before the result is
// known.
void sifre_kaydet_penceresi(Uygulama& u, const Palet& p, pencereler::SifreKaydet& s, bool& kapansin,
                            std::vector<Eylem>& /*eylemler*/) {
  constexpr float W = 340;
  ImGui::Dummy(ImVec2(W, 0));
  renkli_metin(kalin_yazi(17), p.yazi, s.ad.empty() ? s.hedef.c_str() : s.ad.c_str());
  sarili_metin(orantili_yazi(13), p[8], "Karşı ekrandaki şifreyi ya da kalıcı şifreyi yazın", W);
  ImGui::Dummy(ImVec2(0, 10));
  bool enter = false;
  {
    YaziKapsami y(orantili_yazi(18));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 9));
    ImGui::SetNextItemWidth(W);
    // SetKeyboardFocusHere targets the next widget, so it must stand directly before the input.
    // The flag is cleared because repeating this each frame would pull the focus back from the
    // checkbox and the buttons.
    if (s.odak) {
      ImGui::SetKeyboardFocusHere();
      s.odak = false;
    }
    ImGui::InputText("##sifre-kaydet", &s.sifre, ImGuiInputTextFlags_Password);
    ImGui::PopStyleVar();
    enter = enterla_birakildi() && !s.sifre.empty();
  }
  ImGui::Dummy(ImVec2(0, 8));
  {
    YaziKapsami y(orantili_yazi(13));
    ImGui::Checkbox("Şifreyi kaydet", &s.hatirla);
  }
  // Refers to the last submitted item, the checkbox; another widget placed between them would take
  // over the tooltip.
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", sifre_kaydet_ipucu(u.defter_istemcisi != nullptr).c_str());
  bool onay = false, vazgec = false;
  pencere_dugmeleri(u.baglam.get(), false, p, !s.sifre.empty(), "Bağlan", onay, vazgec);
  if (onay || enter) {
    // Local copies keep the arguments independent of the window's own state while the connection
    // is being started.
    const auto hedef = s.hedef, ad = s.ad, sifre = s.sifre;
    const bool sakla = s.hatirla;
    kapansin = true;
    sifreyle_baglan(u, hedef, ad, sifre, sakla);
  } else if (vazgec) {
    kapansin = true;
  }
}

// Draws the sharing window and starts at most one request at a time: removing a person and adding
// one share the pp.is.bekliyor flag, which is set here before either call. Edits go straight into
// pp, so the text and the button state further down already reflect this frame's input.
void paylas_penceresi(Uygulama& u, const Palet& p, pencereler::Paylas& pp, bool& kapansin,
                      std::vector<Eylem>& /*eylemler*/) {
  constexpr float W = 460;
  ImGui::Dummy(ImVec2(W, 0));
  renkli_metin(kalin_yazi(17), p.yazi, fmt::format("{} paylaşımı", pp.etiket).c_str());
  sarili_metin(orantili_yazi(12.5f), p[8],
               "Paylaştığınız kişi yalnız bu bilgisayara şifre girmeden bağlanır; şifreyi görmez, adres defterinizi "
               "ve diğer bilgisayarlarınızı görmez. Bağlandığında size e-posta gelir, ekranda kimin bağlı olduğu "
               "görünür.",
               W);
  ImGui::Dummy(ImVec2(0, 10));

  // Computed once, so that the warning, the button and the password sent with the request agree
  // within the frame.
  const bool bagli = hesaba_bagli(u.bilgisayarlarim, pp.numara);
  if (kalici_sifre_gerekli(pp, bagli)) {
    // Reached only when pp.kalici holds a value; bag_uyarisi edits that string in place.
    cerceve(W, ImVec2(12, 10), p[10], std::nullopt, [&] { bag_uyarisi(*pp.kalici, pp.kalici_gerekli, p); });
    ImGui::Dummy(ImVec2(0, 8));
  }

  // A click inside the loop only copies the person here. The request starts after the loop, when
  // no reference into pp.kisiler is in use any more.
  std::optional<Kisi> kaldirilacak;
  if (!pp.kisiler_yuklendi) {
    donen_cark(u.baglam.get(), 16, p[9]);
  } else if (pp.kisiler.empty()) {
    renkli_metin(orantili_yazi(13), p[7], "Henüz kimseyle paylaşılmıyor.");
  } else {
    for (std::size_t i = 0; i < pp.kisiler.size(); ++i) {
      const Kisi& k = pp.kisiler[i];
      if (i > 0) ImGui::Dummy(ImVec2(0, 6));
      cerceve(W, ImVec2(12, 9), std::nullopt, p[4], [&] {
        paylasim_satiri(
            k.id.c_str(), [&](float genislik) { kisi_satiri_metni(genislik, k, p); },
            [&] { kisi_kaldir_dugmesi(k, pp.is.bekliyor, p, kaldirilacak); });
      });
    }
  }
  if (kaldirilacak && !pp.is.bekliyor) {
    pp.is.bekliyor = true;
    pp.mesaj.reset();
    // The result text is built now from the copied person, so it does not rely on the entry still
    // being in the list when the request ends.
    paylasimi_kaldir_baslat(u, pp.numara, kaldirilacak->id, kaldirma_metni(*kaldirilacak));
  }

  ImGui::Dummy(ImVec2(0, 8));
  pencere_metni("Yeni kişi", p);
  if (pp.yalniz_firma_ici) {
    sarili_metin(orantili_yazi(12), p[8],
                 "Firmanız yalnız firma içindeki kişilerle paylaşıma izin veriyor; firmanızdaki e-posta adresini "
                 "yazın.",
                 W);
    ImGui::Dummy(ImVec2(0, 4));
  }
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10, 8));
  ImGui::SetNextItemWidth(W);
  ImGui::InputTextWithHint("##paylas-eposta", "ornek@firma.com", &pp.eposta);
  ImGui::PopStyleVar();
  ImGui::Dummy(ImVec2(0, 6));
  // The selector works with the opposite sense of tam_izin, so the value is inverted on the way in
  // and again on the way out.
  bool yalniz_izleme = !pp.tam_izin;
  izin_secici(yalniz_izleme, p);
  pp.tam_izin = !yalniz_izleme;
  ImGui::Dummy(ImVec2(0, 8));
  renkli_metin(orantili_yazi(12.5f), p[7], "Süre");
  ImGui::Dummy(ImVec2(0, 2));
  // sure_secici wraps its chips at this width, which it reads through CalcItemWidth.
  ImGui::PushItemWidth(W);
  sure_secici(pp.sure_dk, p);
  ImGui::PopItemWidth();
  ImGui::Dummy(ImVec2(0, 4));
  {
    YaziKapsami y(orantili_yazi(13));
    ImGui::Checkbox("Her bağlantıda ekrandakine sor", &pp.sor);
  }
  sarili_metin(orantili_yazi(12), p[8], paylasim_aciklamasi(yalniz_izleme, pp.sure_dk).c_str(), W);
  if (pp.mesaj) {
    ImGui::Dummy(ImVec2(0, 6));
    sarili_metin(orantili_yazi(12.5f), pp.mesaj->second ? p[13] : p[11], pp.mesaj->first.c_str(), W);
  }
  bool onay = false, vazgec = false;
  // Evaluated after the input fields, so the button follows what was typed in this same frame.
  pencere_dugmeleri(u.baglam.get(), pp.is.bekliyor, p, paylas_etkin(pp, bagli), "Paylaş", onay, vazgec);
  if (vazgec) kapansin = true;
  if (onay && !pp.is.bekliyor) {
    pp.is.bekliyor = true;
    pp.mesaj.reset();
    // An owned copy is needed because pp.eposta is cleared below, before the address is passed on.
    const std::string eposta(unicode_bosluk_kirp(pp.eposta));
    std::optional<std::string> kalici;
    // The permanent password goes along only while the computer is not linked; otherwise the
    // optional stays empty.
    if (kalici_sifre_gerekli(pp, bagli)) kalici = *pp.kalici;
    // Başarı metni hesabın e-postasıyla (giriş kaydı onu taşıyorsa); yoksa "e-posta" sözcüğüyle.
    std::optional<std::string> hesap_epostasi;
    if (u.cihaz_kaydi && u.cihaz_kaydi->kullanici && !u.cihaz_kaydi->kullanici->eposta.empty())
      hesap_epostasi = u.cihaz_kaydi->kullanici->eposta;
    std::string basari = paylasim_basari_metni(hesap_epostasi, eposta);
    // Emptying the field also makes paylas_etkin false, so the same address cannot be submitted
    // again without retyping it.
    pp.eposta.clear();
    paylas_baslat(u, pp.numara, eposta, pp.tam_izin, pp.sor, pp.sure_dk, std::move(kalici), std::move(basari));
  }
}

}  // namespace kestrova::ana
