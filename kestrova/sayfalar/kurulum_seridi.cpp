// Kurulum ve güncelleme şeritleri: başlık, açıklama ve sağda en çok iki denetim. Şerit durum
// tutmaz; her karede güncelleme durumunu, hizmeti ve işaret dosyasını okur.
#include <imgui.h>

#include <functional>
#include <system_error>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/isler.hpp"
#include "kestrova/arayuz/kucuk_gorunumler.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "kestrova/sayfalar/baglan_modeli.hpp"
#include "kestrova/sayfalar/baglan_sayfasi.hpp"
#include "kestrova/sayfalar/sayfalar_ic.hpp"

namespace kestrova::ana {

namespace {

RenkRgba ton_rengi(const Palet& p, SeritTonu t) {
  switch (t) {
    case SeritTonu::Yesil: return p[11];
    case SeritTonu::Kirmizi: return p[13];
    default: return p[9];
  }
}

// Şeridin eylem düğmesi: kalın 13,5 beyaz, tonla dolu, köşe 8, en az 72 × 32.
Tepki serit_dugmesi(const Palet& p, const char* metin, RenkRgba dolgu) {
  DugmeBicimi b;
  b.yazi = kalin_yazi(13.5f);
  b.yazi_rengi = BEYAZ;
  b.dolgu = dolgu;
  b.ustunde_dolgu = carp(dolgu, 0.85f);
  b.kenarli = false;
  b.kose = 8;
  b.en_az = ImVec2(72, 32);
  return dugme_ciz(p, metin, b);
}

// Şeridin denetim grubu, ölçüsü bilinerek: grubu
// `satir` genişliğindeki satırın sağ ucuna dayar; `grup` grubun ölçülmüş genişliği.
void serit_satiri(float satir, float grup, const std::function<void()>& icerik) {
  // With a row of 400 and a group of 120 the cursor moves right by 280. A group wider than the row
  // is left where it is, so it never starts before the row's left edge.
  if (satir > grup) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + satir - grup);
  ImGui::BeginGroup();
  icerik();
  ImGui::EndGroup();
}

// İndirme işareti: tonla dolu 32'lik kare ve beyaz ok.
void isaret(const Palet&, RenkRgba ton) {
  const ImVec2 a = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(32, 32));
  ImDrawList* c = ImGui::GetWindowDrawList();
  c->AddRectFilled(a, ImVec2(a.x + 32, a.y + 32), im_renk(ton), 8);
  const float cx = a.x + 16, cy = a.y + 16;
  const ImU32 r = im_renk(BEYAZ);
  c->AddLine(ImVec2(cx, cy - 7), ImVec2(cx, cy + 4), r, 1.8f);
  // The two slanted strokes meet the shaft at its lower end, (cx, cy + 4), and form the arrow
  // head; the last line is the base beneath it.
  c->AddLine(ImVec2(cx - 4.5f, cy - 0.5f), ImVec2(cx, cy + 4), r, 1.8f);
  c->AddLine(ImVec2(cx + 4.5f, cy - 0.5f), ImVec2(cx, cy + 4), r, 1.8f);
  c->AddLine(ImVec2(cx - 6, cy + 8), ImVec2(cx + 6, cy + 8), r, 1.8f);
}

// Bir şerit: 12 boşluk, tonlu çerçeve; solda işaret ve metinler, sağda `denetim_genisligi`
// genişliğindeki denetimler.
void serit_kutusu(const Palet& p, RenkRgba ton, const std::string& baslik, const std::string& metin, float genislik,
                  float denetim_genisligi, const std::function<void()>& denetimler) {
  ImGui::Dummy(ImVec2(0, 12));
  const ImVec2 a = ImGui::GetCursorScreenPos();
  ImDrawList* c = ImGui::GetWindowDrawList();
  // The box height is known only after the content is laid out, yet the background must lie under
  // it. Content therefore goes to channel 1, and the frame is added later to channel 0, which the
  // merge puts first.
  c->ChannelsSplit(2);
  c->ChannelsSetCurrent(1);
  // İç kenar: sol 14, sağ 10, üst ve alt 11.
  ImGui::SetCursorScreenPos(ImVec2(a.x + 14, a.y + 11));
  // 24 is the left margin of 14 plus the right margin of 10.
  const float ic = genislik - 24;
  // What is left beside the 32 wide mark, the gaps and the controls: a strip of 600 with controls
  // of 100 gives 576 - 50 - 100 = 426. The floor of 40 keeps the wrapping width positive in a
  // narrow window.
  const float metin_genisligi = std::max(40.0f, ic - 32 - 4 - 6 - 8 - denetim_genisligi);
  ImGui::BeginGroup();
  isaret(p, ton);
  ImGui::SameLine(0, 4);
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 2));
  sarili_metin(kalin_yazi(13.5f), p[6], baslik.c_str(), metin_genisligi);
  if (!metin.empty()) sarili_metin(orantili_yazi(12.5f), p[7], metin.c_str(), metin_genisligi);
  ImGui::PopStyleVar();
  ImGui::EndGroup();
  ImGui::EndGroup();
  const float icerik_y = ImGui::GetItemRectMax().y;
  // Middle of the text block, from which the 32 high controls start 16 higher. With a.y = 100 and
  // content ending at 151 the middle is 131 and the controls begin at 115.
  const float orta = (a.y + 11 + icerik_y) / 2;
  // Denetimler sağda, dikeyde ortalı.
  ImGui::SetCursorScreenPos(ImVec2(a.x + 14, orta - 16));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
  serit_satiri(ic, denetim_genisligi, denetimler);
  ImGui::PopStyleVar();
  // The lower edge follows whichever reaches further down, text or controls, plus the margin of
  // 11: in the example above max(151, 147) + 11 = 162.
  const ImVec2 b(a.x + genislik, std::max(icerik_y, orta + 16) + 11);
  c->ChannelsSetCurrent(0);
  c->AddRectFilled(a, b, im_renk(serit_dolgusu(ton)), 10);
  c->AddRect(a, b, im_renk(serit_kenari(ton)), 10, 0, 1);
  c->ChannelsMerge();
  // The cursor was placed by hand several times, so it returns to the corner and a single item of
  // the full box size is laid down; what follows then starts below the strip.
  ImGui::SetCursorScreenPos(a);
  ImGui::Dummy(ImVec2(genislik, b.y - a.y));
}

// Works out the width before the button exists, because the text wrapping and the right alignment
// depend on it. The font and the minimum of 72 have to stay the same as in serit_dugmesi.
float dugme_genisligi(const char* metin) { return std::max(72.0f, yazi_olcusu(kalin_yazi(13.5f), metin).x + 2 * ImGui::GetStyle().FramePadding.x); }

}  // namespace

void kurulum_seridi(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler, float genislik) {
  ImGui::PushID("kurulum-seridi");
  // 1-2. Güncelleme şeridi ve düğmesinin işi (çizimden sonra).
  if (const auto s = guncelleme_seridi(u.kurulu_eski, u.guncelleme_durumu)) {
    const RenkRgba ton = ton_rengi(p, s->ton);
    bool tik = false;
    // Stays null for strips without a button. The same label is used for measuring and for
    // drawing, so the reserved width fits the button.
    const char* etiket = nullptr;
    switch (s->denetim) {
      case SeritDenetimi::Guncelle: etiket = "Güncelle"; break;
      case SeritDenetimi::IndirVeKur: etiket = "İndir ve kur"; break;
      case SeritDenetimi::YenidenDene: etiket = "Yeniden dene"; break;
      default: break;
    }
    // The button's measured width, 18 for the spinner drawn below at that size, or 0 when the
    // strip has no control.
    const float dw = etiket ? dugme_genisligi(etiket) : s->denetim == SeritDenetimi::Cark ? 18.0f : 0.0f;
    serit_kutusu(p, ton, s->baslik, s->metin, genislik, dw, [&] {
      if (etiket) {
        tik = serit_dugmesi(p, etiket, ton).tiklandi;
      } else if (s->denetim == SeritDenetimi::Cark) {
        donen_cark(u.baglam.get(), 18, p[9]);
      }
    });
    if (tik) {
      switch (s->denetim) {
        case SeritDenetimi::Guncelle: hizmeti_kur_kaldir(u, true); break;
        case SeritDenetimi::IndirVeKur: guncellemeyi_kur_baslat(u); break;
        case SeritDenetimi::YenidenDene:
          // A retry first goes back to the state of an available version, keeping the version and
          // emptying the remaining fields, so the details of the earlier attempt are gone before
          // the job starts.
          u.guncelleme_durumu = GuncellemeDurumu{GuncellemeDurumu::Tur::SurumVar, u.guncelleme_durumu.surum, {}, {}};
          guncellemeyi_kur_baslat(u);
          break;
        default: break;
      }
    }
  }
  // 3. Kurulum şeridi.
  const bool hizmet = u.cevre.hizmet_kurulu_mu && u.cevre.hizmet_kurulu_mu();
  std::error_code hk;
  // With the service installed the file isn't looked at. Otherwise only its existence counts,
  // which is why closing the strip writes an empty file. Links aren't followed, so a dangling link
  // counts as present, and a failed lookup counts as no marker.
  const bool isaret_var = !hizmet && std::filesystem::symlink_status(kurulum_seridi_yolu(), hk).type() !=
                                         std::filesystem::file_type::not_found && !hk;
  if (kurulum_seridi_gorunur(ortam_metni("KESTROVA_ORNEK"), hizmet, isaret_var)) {
    const SeritBilgisi s = kurulum_seridi_bilgisi();
    const RenkRgba ton = ton_rengi(p, s.ton);
    const Yazi x17 = orantili_yazi(17);
    // Has to add up to what the callback draws: the button, the spacing of 8 that serit_kutusu
    // sets, and the "×". A control added there needs its width added here, or the group no longer
    // ends at the right edge.
    const float dw = dugme_genisligi("Kur") + 8 + yazi_olcusu(x17, "×").x;
    bool kapat = false, kur = false;
    serit_kutusu(p, ton, s.baslik, s.metin, genislik, dw, [&] {
      // Sağdan sola: "×" en sağda, solunda "Kur".
      kur = serit_dugmesi(p, "Kur##kurulum-kur", ton).tiklandi;
      ImGui::SameLine();
      DugmeBicimi b;
      b.yazi = x17;
      b.yazi_rengi = p[8];
      b.cercevesiz = true;
      b.kenarli = false;
      b.boyut = ImVec2(yazi_olcusu(x17, "×").x, 32);
      const Tepki t = dugme_ciz(p, "×##kurulum-kapat", b);
      if (t.ustunde) ImGui::SetTooltip("Bir daha gösterme");
      kapat = t.tiklandi;
    });
    // Yazılamazsa şerit sonraki karede yine görünür; bildirilmez.
    if (kapat) (void)dosya_atomik_yaz(kurulum_seridi_yolu(), std::string_view(), 0644);
    // The window isn't opened from inside the drawing; the request is queued in eylemler for the
    // caller to carry out.
    if (kur) eylemler.push_back(Eylem{eylemler::PencereAc{Pencere{pencereler::GozetimsizErisim{}}}});
  }
  ImGui::PopID();
}

}  // namespace kestrova::ana
