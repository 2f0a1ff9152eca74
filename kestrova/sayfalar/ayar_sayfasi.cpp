// Ayarlar sayfasının çerçevesi: kayıtlı ayarlar ve çalışma kopyası, kanal üstünden kaydın
// beklenişi, sol sütundaki bölüm listesi, ayırıcı, kaydedilmemiş değişiklik uyarısı ve seçili
// bölümün başlığı ile kartı.
#include <imgui.h>

#include <cfloat>

#include "kestrova/arayuz/kucuk_gorunumler.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/hizmet/yetki.hpp"
#include "kestrova/sayfalar/ayar_bolumleri.hpp"
#include "kestrova/sayfalar/girisler.hpp"

namespace kestrova::ana {

namespace {

using namespace std::chrono_literals;

// Kanalın son durumu ayar taşıyorsa o, yoksa `ayarlar.json`.
Ayarlar kayitli_ayarlar(const Uygulama& u) {
  if (u.boru_uzerinden()) {
    // The channel may not have delivered settings yet; the file is then the source.
    if (auto a = u.host_durumu->boru_ucu->son_ayarlar->oku()) return *a;
  }
  return ayarlari_oku();
}

void ayari_yeniden_baslat(Uygulama& u) {
  if (u.ayar_yeniden_baslatici) {
    u.ayar_yeniden_baslatici();
    return;
  }
  yeniden_baslat();
}

void yenile_sonra(Uygulama& u, std::chrono::milliseconds sure) {
  if (u.arayuz_penceresi) {
    u.arayuz_penceresi->sonraki_kare(sure);
  } else if (u.baglam) {
    u.baglam->yenile(sure);
  }
}

// Kayıt beklenirken: yanıt metniyse hata şeridine, 1,5 s geçtiyse yeniden başlat.
void kaydi_bekle(Uygulama& u) {
  // Needs u.ayar_kaydi_zamani to be set, as it is dereferenced below; the page checks that before
  // calling.
  std::optional<BoruYaniti> yanit;
  if (u.boru_uzerinden()) yanit = u.host_durumu->boru_ucu->son_yanit->oku();
  const KayitBeklemesi k = kayit_beklemesi(yanit, *u.ayar_kaydi_zamani, std::chrono::steady_clock::now());
  switch (k.tur) {
    case KayitBeklemesi::Tur::Hata:
      u.baglanti_hatasi = k.metin;
      // Clearing the time ends the wait, so the warning shows its buttons again and the draft can
      // be corrected or dropped.
      u.ayar_kaydi_zamani.reset();
      return;
    case KayitBeklemesi::Tur::YenidenBaslat:
      ayari_yeniden_baslat(u);
      return;
    case KayitBeklemesi::Tur::Bekle:
      yenile_sonra(u, 200ms);
      return;
  }
}

void kaydet(Uygulama& u, const Ayarlar& calisma) {
  // Over the channel the result comes later: the request is sent, the time starts the wait, and
  // kaydi_bekle decides on the following draws. Without a channel the settings are written at
  // once; an error leaves the page open with the draft, success leads straight to the restart.
  if (u.boru_uzerinden()) {
    istek_gonder(*u.host_durumu->boru_ucu, istemciden::Ayarlar{calisma});
    u.ayar_kaydi_zamani = std::chrono::steady_clock::now();
    yenile_sonra(u, 200ms);
    return;
  }
  if (auto r = ayarlari_kaydet(calisma); !r) {
    u.baglanti_hatasi = r.hata().mesaj;
    return;
  }
  ayari_yeniden_baslat(u);
}

void sol_sutun(const Palet& p, const AyarGeometrisi& g, std::size_t& secili, bool girisli) {
  ImGui::SetCursorScreenPos(ImVec2(g.sol, g.ust));
  // ImGui reads a child size of zero as all remaining space and a negative one as a distance from
  // the far edge, so the height is held at 1 or more.
  ImGui::BeginChild("ayar-sol", ImVec2(g.sol_sutun_genisligi, std::max(1.0f, g.alt - g.ust)), false,
                    ImGuiWindowFlags_NoBackground);
  renkli_metin(kalin_yazi(22), p.yazi, "Ayarlar");
  renkli_metin(orantili_yazi(12.5f), p.yazi_soluk, "Bu bilgisayardaki Kestrova");
  ImGui::Dummy(ImVec2(0, 16 - ImGui::GetStyle().ItemSpacing.y));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 2));
  ImDrawList* c = ImGui::GetWindowDrawList();
  // The index refers to AYAR_BOLUMLERI, not to the row's place in the list, so the ID and the
  // selection keep their meaning when a section is hidden.
  for (std::size_t i : gorunen_bolumler(girisli)) {
    const ImVec2 a = ImGui::GetCursorScreenPos();
    const ImVec2 b(a.x + g.sol_sutun_genisligi, a.y + 50);
    ImGui::PushID(static_cast<int>(i));
    const bool tik = ImGui::InvisibleButton("##bolum", ImVec2(g.sol_sutun_genisligi, 50));
    ImGui::PopID();
    const bool ustunde = ImGui::IsItemHovered();
    if (ustunde) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // Set before the colours are chosen, so a clicked row is highlighted in the same draw; secili
    // is a reference, and the content column drawn later already shows the new section.
    if (tik) secili = i;
    const bool bu = i == secili;
    if (bu) {
      c->AddRectFilled(a, b, im_renk(p.vurgu_zemin), 10);
      c->AddRectFilled(ImVec2(a.x, a.y + 12), ImVec2(a.x + 3, a.y + 38), im_renk(p.vurgu), 2);
    } else if (ustunde) {
      c->AddRectFilled(a, b, im_renk(p.yuzey_ust), 10);
    }
    const Yazi ad = bu ? kalin_yazi(13.5f) : orantili_yazi(13.5f);
    const Yazi alt = orantili_yazi(11.5f);
    const AyarBolumu& bolum = AYAR_BOLUMLERI[i];
    c->AddText(ad.font, ad.boy, ImVec2(a.x + 16, a.y + 17 - yazi_olcusu(ad, bolum.ad).y / 2),
               im_renk(bu ? p.yazi : p.yazi_ikincil), bolum.ad);
    c->AddText(alt.font, alt.boy, ImVec2(a.x + 16, a.y + 34 - yazi_olcusu(alt, bolum.alt_baslik).y / 2),
               im_renk(p.yazi_soluk), bolum.alt_baslik);
  }
  ImGui::PopStyleVar();
  ImGui::EndChild();
}

// "Vazgeç": 13 pt beyaz, saydam, 1 pt açık lacivert (20) kenar, köşe 8, en az 36 yüksek.
bool uyari_vazgec_dugmesi(const Palet& p) {
  DugmeBicimi b;
  b.yazi = orantili_yazi(13);
  b.yazi_rengi = onaltilik(0xFFFFFF);
  b.dolgu = RenkRgba{0, 0, 0, 0};
  b.kenarli = false;
  b.kose = 8;
  b.en_az = ImVec2(0, 36);
  const ImVec2 a = ImGui::GetCursorScreenPos();
  const Tepki t = dugme_ciz(p, "Vazgeç##ayar", b);
  ImGui::GetWindowDrawList()->AddRect(a, ImGui::GetItemRectMax(), im_renk(p.lacivert_acik), 8, 0, 1);
  return t.tiklandi;
}

// Kaydedilmemiş değişiklik uyarısı; kaydetme ya da vazgeçme çalışma kopyasını değiştirir.
void kaydedilmemis_uyarisi(Uygulama& u, const Palet& p, const Ayarlar& kayitli, Ayarlar& calisma) {
  ImDrawList* c = ImGui::GetWindowDrawList();
  // The box height depends on the wrapped text, so the content goes to the front channel first and
  // the dark ground is put behind it at the end.
  c->ChannelsSplit(2);
  c->ChannelsSetCurrent(1);
  const ImVec2 a = ImGui::GetCursorScreenPos();
  const float genislik = ImGui::GetContentRegionAvail().x;
  // Read once: while a save is pending the buttons give way to the wheel, so a second save can't
  // be started here, and a click below doesn't change the layout of this draw.
  const bool bekliyor = u.ayar_kaydi_zamani.has_value();
  // Düğmelerin genişliği önce: metin kalan genişlikte sarılır.
  const float ara = ImGui::GetStyle().ItemSpacing.x;
  const ImVec2 ic = ImGui::GetStyle().FramePadding;
  const float kaydet_w = std::max(88.0f, yazi_olcusu(orantili_yazi(13.5f), "Değişiklikleri kaydet").x + 2 * ic.x);
  const float vazgec_w = yazi_olcusu(orantili_yazi(13), "Vazgeç").x + 2 * ic.x;
  const float dugmeler_w = bekliyor ? 18 : kaydet_w + ara + vazgec_w;
  // Leaves 18 points of padding on each side and 12 before the buttons: a width of 700 with 248 of
  // buttons gives 700 - 36 - 248 - 12 = 404 for text.
  const float metin_w = std::max(60.0f, genislik - 36 - dugmeler_w - 12);
  const Yazi y = orantili_yazi(12.5f);
  ImFont* f = y.font ? y.font : ImGui::GetFont();
  const float metin_h = f->CalcTextSizeA(y.boy, FLT_MAX, metin_w, KAYDEDILMEMIS_METNI).y;
  const float ic_h = std::max(metin_h, bekliyor ? 18.0f : 36.0f);
  ImGui::SetCursorScreenPos(ImVec2(a.x + 18, a.y + 12 + (ic_h - metin_h) / 2));
  sarili_metin(y, onaltilik(0xFFFFFF), KAYDEDILMEMIS_METNI, metin_w);
  const float sag = a.x + genislik - 18;
  if (bekliyor) {
    ImGui::SetCursorScreenPos(ImVec2(sag - 18, a.y + 12 + (ic_h - 18) / 2));
    // Çark kendi yenilemesini istemez: bekleyiş 200 ms'de bir çizer (saniyede beş uyanma).
    cark_denetimi(nullptr, 18, p.vurgu).ciz();
  } else {
    ImGui::SetCursorScreenPos(ImVec2(sag - kaydet_w, a.y + 12 + (ic_h - 36) / 2));
    const bool kaydet_tik = birincil_dugme(p, "Değişiklikleri kaydet").tiklandi;
    ImGui::SetCursorScreenPos(ImVec2(sag - kaydet_w - ara - vazgec_w, a.y + 12 + (ic_h - 36) / 2));
    const bool vazgec_tik = uyari_vazgec_dugmesi(p);
    // Writes through the reference, so the section drawn below shows the saved values in this same
    // draw.
    if (vazgec_tik) calisma = kayitli;
    if (kaydet_tik) kaydet(u, calisma);
  }
  // The 24 is 12 above and 12 below: one line of text 15 high beside the 36-high buttons makes a
  // box of 60.
  const ImVec2 b(a.x + genislik, a.y + ic_h + 24);
  c->ChannelsSetCurrent(0);
  c->AddRectFilled(a, b, im_renk(p.lacivert), 12);
  c->ChannelsMerge();
  ImGui::SetCursorScreenPos(a);
  ImGui::Dummy(ImVec2(genislik, b.y - a.y));
}

// Holds references to locals of ayar_sayfasi_ciz, so it must not be kept beyond the draw; sections
// edit calisma through it.
struct BolumGirdisi {
  Ayarlar& calisma;
  const IlkeKilitleri& kilitler;
  bool hizmet;
};

void ayar_bolumu_ciz(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler, std::size_t secili,
                     const BolumGirdisi& g) {
  const AyarBolumu& b = AYAR_BOLUMLERI[secili];
  renkli_metin(kalin_yazi(22), p.yazi, b.ad);
  renkli_metin(orantili_yazi(13), p.yazi_soluk, b.alt_baslik);
  ImGui::Dummy(ImVec2(0, 14 - ImGui::GetStyle().ItemSpacing.y));
  ayar_karti("ayar-kart", p, [&] {
    // The numbers are positions in AYAR_BOLUMLERI, so reordering that table means changing the
    // cases too; an index not listed falls to hakkinda_bolumu.
    switch (secili) {
      case 0:
        guvenlik_bolumu(u, p, eylemler, g.calisma, g.kilitler);
        break;
      case 1:
        gelen_baglantilar_bolumu(p, g.calisma, g.kilitler, g.hizmet, u.arayuz_penceresi);
        break;
      case 2:
        baslangic_bolumu(u, p, g.hizmet, eylemler);
        break;
      case 3:
        kimlik_bolumu(u, p, eylemler);
        break;
      case 4:
        gorunum_bolumu(u, p);
        break;
      case HESAP_BOLUMU:
        // Without a device record the account card stays empty.
        if (u.cihaz_kaydi) hesap_ayarlari(u, p, eylemler);
        break;
      default:
        hakkinda_bolumu(u, p);
        break;
    }
  });
  ImGui::Dummy(ImVec2(0, 16));
}

}  // namespace

// Each draw starts from the saved settings and the draft, lets the warning and the section edit a
// local copy, and stores the outcome last. The copy is compared with the saved settings before the
// section runs, so an edit made there brings up the warning on the next draw.
void ayar_sayfasi_ciz(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler) {
  // 1. Kayıtlı ayarlar, çalışma kopyası, ilke, hizmet.
  const Ayarlar kayitli = kayitli_ayarlar(u);
  Ayarlar calisma = u.ayar_taslagi.value_or(kayitli);
  const IlkeKilitleri kilitler = ilke_kilitleri(mdm_ayarini_oku());
  // An unset callback counts as service not installed.
  const bool hizmet = u.cevre.hizmet_kurulu_mu && u.cevre.hizmet_kurulu_mu();
  // 2. Bekleyen kayıt.
  if (u.ayar_kaydi_zamani) kaydi_bekle(u);
  // 3. Seçili bölüm.
  ImGuiStorage* saklama = ImGui::GetStateStorage();
  const ImGuiID sekme_kimligi = ImGui::GetID(AYAR_SEKME);
  const bool girisli = u.cihaz_kaydi.has_value();
  if (u.ayar_sekmesi) {
    // Örnek kipin istediği bölüm ilk karede konur.
    saklama->SetInt(sekme_kimligi, static_cast<int>(*u.ayar_sekmesi) + 1);
    // Cleared so that the request applies once; otherwise it would override the user's own choice
    // on every draw.
    u.ayar_sekmesi.reset();
  }
  const int saklanan = saklama->GetInt(sekme_kimligi, 0);
  // The stored value is the index plus 1, because 0 is what the storage returns for a missing key:
  // section 2 is kept as 3, and 0 becomes nullopt.
  std::size_t secili = secili_bolum(saklanan > 0 ? std::optional<std::uint64_t>(saklanan - 1) : std::nullopt, girisli);
  // 4. Geometri.
  const ImVec2 a = ImGui::GetCursorScreenPos();
  const ImVec2 bos = ImGui::GetContentRegionAvail();
  const AyarGeometrisi g = ayar_geometrisi(a.x, a.y, a.x + bos.x, a.y + bos.y);
  // 5. Sol sütun.
  sol_sutun(p, g, secili, girisli);
  // Stored after the left column has run, since a click there may have changed the selection.
  saklama->SetInt(sekme_kimligi, static_cast<int>(secili) + 1);
  // 6. Ayırıcı.
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(g.ayirac_x, g.ust), ImVec2(g.ayirac_x + 1, g.alt),
                                            im_renk(p.cizgi));
  // 7. İçerik sütunu.
  ImGui::SetCursorScreenPos(ImVec2(g.icerik_x, g.ust));
  // The user can't scroll this outer child, so the warning stays in view; the inner child takes
  // the space left below it and scrolls the section.
  ImGui::BeginChild("ayar-icerik", ImVec2(std::max(1.0f, g.icerik_genisligi), std::max(1.0f, g.alt - g.ust)), false,
                    ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  if (calisma != kayitli) {
    kaydedilmemis_uyarisi(u, p, kayitli, calisma);
    ImGui::Dummy(ImVec2(0, 14 - ImGui::GetStyle().ItemSpacing.y));
  }
  ImGui::BeginChild("ayar-kaydirma", ImVec2(0, 0), false, ImGuiWindowFlags_NoBackground);
  ayar_bolumu_ciz(u, p, eylemler, secili, BolumGirdisi{calisma, kilitler, hizmet});
  ImGui::EndChild();
  ImGui::EndChild();
  // 8. Çalışma kopyası.
  u.ayar_taslagi = taslak_sonrasi(kayitli, calisma);
}

}  // namespace kestrova::ana
