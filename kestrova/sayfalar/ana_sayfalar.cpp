// Orta alan: bildirim şeridi, geçerli sayfa (geçmiş ve ayarlar panelleri, adres defterinin üç
// sütunlu çerçevesi), pencere ev sahibi ve bağlantı isteği penceresi.
#include "kestrova/sayfalar/ana_sayfalar.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/kucuk_gorunumler.hpp"
#include "kestrova/arayuz/menuler.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/arayuz/ust_cubuk.hpp"
#include "kestrova/sayfalar/ana_sayfalar_modeli.hpp"
#include "kestrova/sayfalar/girisler.hpp"
#include "kestrova/sayfalar/panel_parcalari.hpp"

namespace kestrova::ana {

namespace {

using namespace std::chrono_literals;

// Sonraki kare en geç bu kadar sonra (daha erken bir istek varsa o geçerlidir).
void yeniden_ciz(Uygulama& u, std::chrono::milliseconds ms) {
  if (u.baglam) u.baglam->yenile(ms);
}

struct Kenarlar {
  float sol = 0, sag = 0, ust = 0, alt = 0;
};

// Orta alanın bir paneli: verilen dikdörtgende, dolgulu, iç kenarlı bir çocuk pencere; `ayirici`
// verilmişse o kenarında 1 px ayırıcı çizgi. ImGui'nin iç kenarı iki yanda eşittir: sol ve üst
// kenar verilir, alt kenar içeriğin sonuna boşlukla eklenir.
enum class Ayirici : std::uint8_t { Yok, Sag, Sol, Alt };
void panel(const char* kimlik, ImVec2 sol_ust, ImVec2 boyut, RenkRgba dolgu, Kenarlar k, Ayirici ayirici,
           const Palet& p, const std::function<void()>& icerik, ImGuiWindowFlags bayraklar = 0) {
  ImGui::SetCursorScreenPos(sol_ust);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, im_renk4(dolgu));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(k.sol, std::min(k.ust, k.alt)));
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0);
  const bool acik = ImGui::BeginChild(kimlik, boyut, false, bayraklar | ImGuiWindowFlags_AlwaysUseWindowPadding);
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor();
  if (acik) {
    if (k.ust > k.alt) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (k.ust - k.alt));
    {
      // Sağ iç kenar soldakinden farklıysa kullanılabilir genişlik ona göre.
      std::optional<SagSinir> sinir;
      if (k.sag != k.sol) sinir.emplace(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x - k.sag);
      icerik();
    }
    if (k.alt > k.ust) ImGui::Dummy(ImVec2(0, k.alt - k.ust));
  }
  ImGui::EndChild();
  ImDrawList* d = ImGui::GetWindowDrawList();
  const ImU32 cizgi = im_renk(p.cizgi);
  const ImVec2 sag_alt(sol_ust.x + boyut.x, sol_ust.y + boyut.y);
  switch (ayirici) {
    case Ayirici::Yok:
      break;
    case Ayirici::Sag:
      d->AddLine(ImVec2(sag_alt.x - 0.5f, sol_ust.y), ImVec2(sag_alt.x - 0.5f, sag_alt.y), cizgi);
      break;
    case Ayirici::Sol:
      d->AddLine(ImVec2(sol_ust.x + 0.5f, sol_ust.y), ImVec2(sol_ust.x + 0.5f, sag_alt.y), cizgi);
      break;
    case Ayirici::Alt:
      d->AddLine(ImVec2(sol_ust.x, sag_alt.y - 0.5f), ImVec2(sag_alt.x, sag_alt.y - 0.5f), cizgi);
      break;
  }
}

// Dolgulu bir şerit: içerik kenarların içinde, dolgu şeridin bütün genişliğinde; şeridin
// yüksekliğini döndürür.
float dolgulu_serit(ImVec2 sol_ust, float genislik, RenkRgba dolgu, float kx, float ky,
                    const std::function<void()>& icerik) {
  ImDrawList* d = ImGui::GetWindowDrawList();
  d->ChannelsSplit(2);
  d->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos(ImVec2(sol_ust.x + kx, sol_ust.y + ky));
  float yukseklik = 0;
  {
    SagSinir sinir(sol_ust.x + genislik - kx);
    ImGui::BeginGroup();
    icerik();
    ImGui::EndGroup();
    yukseklik = ImGui::GetItemRectSize().y + 2 * ky;
  }
  d->ChannelsSetCurrent(0);
  d->AddRectFilled(sol_ust, ImVec2(sol_ust.x + genislik, sol_ust.y + yukseklik), im_renk(dolgu));
  d->ChannelsMerge();
  return yukseklik;
}

void kes_dugmesi(Uygulama& u, const Palet& p) {
  DugmeBicimi b;
  b.yazi = kalin_yazi(12.5f);
  b.yazi_rengi = p.tehlike;
  b.dolgu = onaltilik(0xFFFFFF);
  b.kenarli = false;
  b.kose = 7;
  b.en_az = ImVec2(0, 28);
  if (dugme_ciz(p, "Bağlantıyı kes##kes", b)) baglantiyi_kes(u);
}

// Bildirim şeridi "bildirimler": oturum, hata, geçici bildirim; alt ucunun y'sini döndürür.
float bildirim_seridi_ciz(Uygulama& u, const Palet& p, ImVec2 sol_ust, float genislik) {
  const BildirimSeridi s = bildirim_seridi(u, u.saat());
  if (s.yenile) yeniden_ciz(u, *s.yenile);
  if (s.bos()) return sol_ust.y;
  ImGui::PushID("bildirimler");
  float y = sol_ust.y;
  if (s.oturum) {
    y += dolgulu_serit(ImVec2(sol_ust.x, y), genislik, p.tehlike, 20, 10, [&] {
      oturum_seridi_metni(s.oturum->ad, s.oturum->numara, s.oturum->saniye, s.oturum->aktarim,
                          [&] { kes_dugmesi(u, p); });
    });
  }
  if (s.hata) {
    bool kapat = false;
    const RenkRgba dolgu = p.koyu ? onaltilik(0x33191A) : onaltilik(0xFDECEA);
    y += dolgulu_serit(ImVec2(sol_ust.x, y), genislik, dolgu, 26, 8, [&] { hata_satiri(p, *s.hata, kapat); });
    if (kapat) hatalari_kapat(u);
  }
  if (s.gecici) {
    y += dolgulu_serit(ImVec2(sol_ust.x, y), genislik, p.vurgu_zemin, 26, 8, [&] { bildirim_satiri(p, *s.gecici); });
  }
  ImGui::GetWindowDrawList()->AddLine(ImVec2(sol_ust.x, y - 0.5f), ImVec2(sol_ust.x + genislik, y - 0.5f),
                                      im_renk(p.cizgi));
  ImGui::PopID();
  return y;
}

void defter_sayfasi(Uygulama& u, const Palet& p, ImVec2 sol_ust, ImVec2 boyut, std::vector<Eylem>& eylemler) {
  if (!u.defter_gorunumu || !u.defter_gorunumu->kasa_acik) {
    panel("defter-durum", sol_ust, boyut, p.zemin, {}, Ayirici::Yok, p, [&] { kasa_durumu_sutunu(u, p, eylemler); });
    return;
  }
  const DefterGorunumu g = *u.defter_gorunumu;  // karenin başındaki kopya
  const float genislik = boyut.x;              // herhangi bir panelden önce
  const bool detay = defter_detayi_gorunur(genislik);
  panel("defter-yan", sol_ust, ImVec2(DEFTER_YAN_GENISLIGI, boyut.y), p.zemin_ikincil, {10, 10, 14, 12},
        Ayirici::Sag, p, [&] { yan_sutun(u, g, p, eylemler); });
  float orta_sag = sol_ust.x + genislik;
  if (detay) {
    orta_sag -= DEFTER_DETAY_GENISLIGI;
    panel("defter-detay", ImVec2(orta_sag, sol_ust.y), ImVec2(DEFTER_DETAY_GENISLIGI, boyut.y),
          p.koyu ? p.zemin_ikincil : p.yuzey_ust, {22, 22, 22, 18}, Ayirici::Sol, p,
          [&] { detay_sutunu(u, g, p, eylemler); });
  }
  const float orta_sol = sol_ust.x + DEFTER_YAN_GENISLIGI;
  panel("defter-orta", ImVec2(orta_sol, sol_ust.y), ImVec2(std::max(0.0f, orta_sag - orta_sol), boyut.y), p.zemin,
        {22, 22, 16, 10}, Ayirici::Yok, p, [&] { liste_sutunu(u, g, p, eylemler); });
}

}  // namespace

void baglanti_istegi_penceresi(Uygulama& u, const Palet& p, pencereler::BaglantiIstegi b, bool& kapansin,
                               std::vector<Eylem>& /*eylemler*/) {
  ImGui::Dummy(ImVec2(380, 0));
  const std::uint64_t kalan = kalan_saniye(b.acilis, u.saat());
  renkli_metin(kalin_yazi(17), p.yazi, "Bağlantı isteği");
  sarili_metin(orantili_yazi(13), p.yazi_soluk, baglanti_istegi_metni(b.ad, kalan).c_str(), 380);
  yeniden_ciz(u, 500ms);
  bool izin = false, vazgec = false;
  pencere_dugmeleri(u.baglam.get(), false, p, true, "İzin ver", izin, vazgec);
  // Host durumu yoksa düğmeler bir şey yapmaz; pencere geri sayım bitene ya da Escape'e dek kalır.
  if ((izin || vazgec) && u.host_durumu) {
    u.host_durumu->onaylar->onay_yanitla(b.kimlik, izin);
    kapansin = true;
  }
  // Süre dolunca yanıtsız kapanır: host 30 s içinde yanıtlanmayan isteği kendisi reddeder.
  if (kalan == 0) kapansin = true;
}

void sayfa_ciz(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float ust = vp->Pos.y + UST_CUBUK_YUKSEKLIGI;
  const ImVec2 alan_sol_ust(vp->Pos.x, ust);
  const ImVec2 alan_sag_alt(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y);
  // Paneller pencerenin kenarlarına dek uzanır (kök pencerenin iç kenarını aşar).
  ImGui::PushClipRect(alan_sol_ust, alan_sag_alt, false);
  const float sayfa_ust = bildirim_seridi_ciz(u, p, alan_sol_ust, vp->Size.x);
  const ImVec2 sol_ust(vp->Pos.x, sayfa_ust);
  const ImVec2 boyut(vp->Size.x, std::max(0.0f, alan_sag_alt.y - sayfa_ust));
  switch (u.sayfa.tur) {
    case Sayfa::Tur::Baglan:
      // Bağlan sayfası kendi panellerini yerleştirir; alanı, öteki sayfalarınki gibi, iç kenarsız
      // bütün orta alandır.
      panel("baglan", sol_ust, boyut, p.zemin, {}, Ayirici::Yok, p, [&] { baglan_sayfasi(u, p, eylemler); },
            ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
      break;
    case Sayfa::Tur::Gecmis:
      // Yalnız dikey kayan alan.
      panel("gecmis", sol_ust, boyut, p.zemin, {}, Ayirici::Yok, p, [&] { gecmis_sutunu(u, p, eylemler); });
      break;
    case Sayfa::Tur::Ayarlar:
      panel("ayarlar", sol_ust, boyut, p.zemin, {36, 36, 22, 10}, Ayirici::Yok, p,
            [&] { ayar_sayfasi_ciz(u, p, eylemler); });
      break;
    default:
      defter_sayfasi(u, p, sol_ust, boyut, eylemler);
      break;
  }
  ImGui::PopClipRect();
}

void acik_pencereyi_goster(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler) {
  // 1. Kaydı çıkar.
  if (!u.acik_pencere) return;
  Pencere pc = std::move(*u.acik_pencere);
  u.acik_pencere.reset();
  bool kapansin = false;
  // 2. Kimlik. 3. Kipli pencere: siyah %100/255 arka plan, kart dolgusu, 1 pt kenar, köşe 12, iç kenar 22.
  const std::string kimlik = pencere_kimligi(pc);
  ImGui::OpenPopup(kimlik.c_str());
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, im_renk4(RenkRgba{0, 0, 0, 100}));
  ImGui::PushStyleColor(ImGuiCol_PopupBg, im_renk4(p.yuzey));
  ImGui::PushStyleColor(ImGuiCol_Border, im_renk4(p.kenar));
  // ImGui'de kipli pencere açılır pencerenin değil pencerenin kenarını ve köşesini kullanır.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(22, 22));
  const bool acik = ImGui::BeginPopupModal(
      kimlik.c_str(), nullptr,
      ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings);
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(3);
  if (acik) {
    pencere_govdesi(pc, u, p, kapansin, eylemler);
    // 4. Escape ya da arka plana tıklama, yalnız bu pencere en üstteyken ve açık bir açılır
    // pencere yokken; türün kuralına göre.
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const bool en_ustte = g.OpenPopupStack.Size == g.BeginPopupStack.Size;
    const ImRect kutu(ImGui::GetWindowPos(),
                      ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                             ImGui::GetWindowPos().y + ImGui::GetWindowSize().y));
    const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    const bool arka_plan = ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !kutu.Contains(ImGui::GetIO().MousePos);
    if (en_ustte && (escape || arka_plan) && disaridan_kapanir(pc)) kapansin = true;
    if (kapansin) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  // 5. Kapandıysa ya da çizilirken yeni bir pencere açıldıysa kayıt düşer; değilse geri konur.
  pencereyi_geri_koy(u.acik_pencere, std::move(pc), kapansin);
}

}  // namespace kestrova::ana
