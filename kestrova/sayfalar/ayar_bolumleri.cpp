// Ayarlar sayfasının bölüm gövdeleri: güvenlik, gelen bağlantılar, başlangıç, kimlik, görünüm,
// hakkında. Her satır `ayar_satiri`yla; ilk satır dışındakilerin üstünde ayırıcı.
#include "kestrova/sayfalar/ayar_bolumleri.hpp"

#include <imgui.h>

#include <filesystem>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/arayuz/isler.hpp"
#include "kestrova/arayuz/menuler_modeli.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/defter/anahtar_deposu.hpp"
#include "kestrova/kayitlar/kayit_defteri.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"
#include "kestrova/kayitlar/metinler_platform.hpp"

namespace kestrova::ana {

namespace {

// The sections do not open windows themselves; they queue this action in the caller's list.
Eylem pencere_ac(Pencere::Deger d) { return Eylem{eylemler::PencereAc{Pencere{std::move(d)}}}; }

// Asks the store again on each call, so the row follows a change by the next frame. Without a host
// state the answer is no.
bool kalici_tanimli(const Uygulama& u) { return u.host_durumu && u.host_durumu->kalici->oku().has_value(); }

// Tema seçiminin bir karosu.
struct TemaKarosu {
  // Serves as the caption and also as the ImGui ID of the tile, so the texts must differ from each
  // other.
  const char* metin;
  TemaTercihi tercih;
};
// The order here is the order on screen.
constexpr TemaKarosu TEMA_KAROLARI[] = {
    {"Sistem", TemaTercihi::Sistem}, {"Açık", TemaTercihi::Acik}, {"Koyu", TemaTercihi::Koyu}};

// Bir karo (176 × 150); tıklandıysa true.
constexpr float TEMA_KAROSU_GENISLIGI = 176;

// One invisible button of full tile size takes the input; everything visible is painted over its
// rectangle through the draw list, which neither moves the layout cursor nor catches clicks.
// secili only changes the look, and storing the choice is left to gorunum_bolumu.
bool tema_karosu(const Palet& p, const TemaKarosu& k, bool secili) {
  // Must be read before the button is submitted, because that moves the cursor.
  const ImVec2 a = ImGui::GetCursorScreenPos();
  const ImVec2 b(a.x + TEMA_KAROSU_GENISLIGI, a.y + 150);
  // The button label is the same for each tile; the pushed caption keeps their IDs apart.
  ImGui::PushID(k.metin);
  const bool tik = ImGui::InvisibleButton("##tema", ImVec2(TEMA_KAROSU_GENISLIGI, 150));
  ImGui::PopID();
  // Asks about the last submitted item, so no other item may come between the button and this
  // call.
  const bool ustunde = ImGui::IsItemHovered();
  if (ustunde) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ImDrawList* c = ImGui::GetWindowDrawList();
  c->AddRectFilled(a, b, im_renk(p.yuzey), 14);
  if (secili) {
    // Selection wins over hovering: a selected tile keeps the full accent border of 2 px, others
    // get 1 px that turns to half accent under the mouse.
    c->AddRect(a, b, im_renk(p.vurgu), 14, 0, 2);
  } else {
    c->AddRect(a, b, im_renk(ustunde ? carp(p.vurgu, 0.5f) : p.kenar), 14, 0, 1);
  }
  // The preview is inset by 12 px and measures 152 × 92. It ends 104 px below the top, leaving a
  // strip of 46 px for the marker and the caption.
  const ImVec2 pa(a.x + 12, a.y + 12), pb(b.x - 12, a.y + 12 + 92);
  const float orta = (pa.x + pb.x) / 2;
  switch (k.tercih) {
    case TemaTercihi::Acik:
      tema_onizlemesi(c, pa, pb, pa.x, pb.x, false);
      break;
    case TemaTercihi::Koyu:
      tema_onizlemesi(c, pa, pb, pa.x, pb.x, true);
      break;
    case TemaTercihi::Sistem:
      // Both calls get the same outer rectangle but different horizontal limits, so the left half
      // is drawn light and the right half dark, meeting at orta.
      tema_onizlemesi(c, pa, pb, pa.x, orta, false);
      tema_onizlemesi(c, pa, pb, orta, pb.x, true);
      break;
  }
  // Drawn after the preview, so the preview cannot cover the frame.
  c->AddRect(pa, pb, im_renk(p.kenar), 8, 0, 1);
  // 23 px above the bottom is the middle of the 46 px strip under the preview.
  const ImVec2 isaret(a.x + 22, b.y - 23);
  if (secili) {
    c->AddCircle(isaret, 7, im_renk(p.vurgu), 24, 1.5f);
    c->AddCircleFilled(isaret, 4, im_renk(p.vurgu), 16);
  } else {
    c->AddCircle(isaret, 7, im_renk(p.pasif), 24, 1.5f);
  }
  const Yazi y = kalin_yazi(13);
  // Subtracting half the text height centres the caption on the marker. The 14 px offset leaves 7
  // px beyond the ring, whose radius is 7.
  c->AddText(y.font, y.boy, ImVec2(isaret.x + 14, isaret.y - yazi_olcusu(y, k.metin).y / 2), im_renk(p.yazi),
             k.metin);
  return tik;
}

}  // namespace

// Switches and segmented choices edit calisma, and nothing here saves it. Buttons work
// differently: each sets a local flag while its row is drawn, and the flag is acted on right after
// the row. Deleting saved passwords therefore takes effect at once, independent of calisma.
void guvenlik_bolumu(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler, Ayarlar& calisma,
                     const IlkeKilitleri& kilitler) {
  kestrova::Pencere* pc = u.arayuz_penceresi;
  // 1. Kalıcı şifre.
  const bool tanimli = kalici_tanimli(u);
  // Has to be declared before the row and start as false, since the button control reports the
  // click through it.
  bool belirle = false;
  ayar_satiri("kalici", p,
              {"Kalıcı şifre",
               "Ekran başında kimse yokken bu şifreyle bağlanılır. En az 8 karakter. Değiştirmek yönetici izni ister."},
              {dugme_denetimi(p, tanimli ? "Değiştir" : "Belirle", belirle),
               etiket_denetimi(p.yazi_soluk, p.basari, tanimli ? "Tanımlı" : "Tanımlı değil", tanimli)},
              false);
  if (belirle) eylemler.push_back(pencere_ac(pencereler::KaliciSifre{}));
  // 2. Kaydedilen şifreler (her karede çözülür; yalnız sayısı kullanılır).
  if (const std::size_t sayi = kayitli_sifreleri_yukle().size(); sayi > 0) {
    bool sil = false;
    ayar_satiri("kayitli", p, {"Kaydedilen şifreler", kayitli_sifreler_metni(sayi)}, {dugme_denetimi(p, "Sil", sil)},
                true);
    if (sil) {
      // With an error_code the removal does not throw. The count is read again in the next frame,
      // so the row disappears once the file is gone.
      std::error_code hk;
      std::filesystem::remove(sifre_dosyasi_yolu(), hk);
    }
  }
  // 3. Geçici şifrenin uzunluğu.
  ayar_satiri("uzunluk", p,
              {"Geçici şifre", "Ekranda görünen, değişen şifre. Uzun şifre tahmin edilmeye daha dayanıklıdır."},
              {parcali_denetimi(p, "uzunluk", calisma.sifre_uzunlugu, SIFRE_UZUNLUKLARI)}, true);
  // 4. Her bağlantıdan sonra yenile.
  ayar_satiri("sonra", p,
              {"Geçici şifreyi her bağlantıdan sonra yenile",
               "Aynı şifreyle ikinci kez bağlanılamaz. Kapalıysa yalnız aşağıdaki süre dolunca yenilenir."},
              {anahtar_denetimi(p, "sonra", calisma.oturumdan_sonra_yenile, true, nullptr, pc)}, true);
  // 5. Kendiliğinden yenileme süresi.
  ayar_satiri("omur", p,
              {"Geçici şifreyi kendiliğinden yenile",
               "Kimse bağlanmasa da bu süre dolunca yeni şifre gelir. Bağlı olan kişi kopmaz."},
              {parcali_denetimi(p, "omur", calisma.sifre_omru_dk, SIFRE_OMURLERI)}, true);
  // 6. Onay: ilke zorluyorsa açık ve kilitli, çalışma kopyası değerini korur.
  bool onay = kilitler.onay_zorunlu || calisma.onay;
  bool onay_tik = false;
  ayar_satiri("onay", p,
              {"Bağlanırken onay iste",
               kilitler.onay_zorunlu ? ILKE_ACIK_TUTUYOR
                                     : "Biri bağlanmak istediğinde ekranın ortasında “İzin ver / Reddet” sorulur; "
                                       "30 sn yanıt yoksa reddedilir.",
               kilitler.onay_zorunlu},
              {anahtar_denetimi(p, "onay", onay, !kilitler.onay_zorunlu, &onay_tik, pc)}, true);
  // Copied back only on a click. With the policy on and calisma.onay false, onay is true here; an
  // unconditional copy would store that forced value and lose the user's own choice.
  if (onay_tik) calisma.onay = onay;
  // 7. Hesapla şifresiz.
  ayar_satiri("hesapla", p,
              {"Hesabımla şifresiz bağlanılabilsin",
               "Kendi bilgisayarlarınızdan ve bu bilgisayarı paylaştığınız kişilerden şifre sorulmadan bağlanılır. "
               "Kapalıysa yalnız şifreyle bağlanılır."},
              {anahtar_denetimi(p, "hesapla", calisma.hesapla_sifresiz, true, nullptr, pc)}, true);
}

// The two policy locks here work the other way round from the approval lock: they force a switch
// off instead of on. The remaining rows have no lock and bind directly to calisma.
void gelen_baglantilar_bolumu(const Palet& p, Ayarlar& calisma, const IlkeKilitleri& kilitler, bool hizmet_kurulu,
                              kestrova::Pencere* pc) {
  // 1–2. Pano ve dosya: ilke kapatıyorsa kapalı ve kilitli görünür; çalışma kopyası değişmez.
  bool pano = calisma.pano && !kilitler.pano_kapali;
  bool pano_tik = false;
  ayar_satiri("pano", p,
              {"Pano paylaşımı",
               kilitler.pano_kapali ? ILKE_KAPALI_TUTUYOR : "Bağlanan kişiyle kopyala-yapıştır (metin, resim, dosya).",
               kilitler.pano_kapali},
              {anahtar_denetimi(p, "pano", pano, !kilitler.pano_kapali, &pano_tik, pc)}, false);
  // If calisma.pano is true and the policy forbids it, pano is false. Waiting for a click keeps
  // the stored true, which shows again when the policy is lifted.
  if (pano_tik) calisma.pano = pano;
  // Same pattern as pano: the shown value is the stored wish combined with the permission, and
  // only a click writes it back.
  bool dosya = calisma.dosya && !kilitler.dosya_kapali;
  bool dosya_tik = false;
  ayar_satiri("dosya", p,
              {"Dosya aktarımı ve dosya yöneticisi",
               kilitler.dosya_kapali ? ILKE_KAPALI_TUTUYOR
                                     : "Bağlanan kişi dosya gönderip alabilir, klasörlerinizde gezinebilir (yalnız "
                                       "sizin erişebildiğiniz yerlerde).",
               kilitler.dosya_kapali},
              {anahtar_denetimi(p, "dosya", dosya, !kilitler.dosya_kapali, &dosya_tik, pc)}, true);
  if (dosya_tik) calisma.dosya = dosya;
  // 3. Yerel ağ listesi.
  ayar_satiri("yerel", p,
              {"Ağda bulunanlar listesinde görünsün",
               "Aynı ağdaki Kestrova'ların “Ağda bulunanlar” listesinde çıkar. Kapalıysa listede görünmez; numarayla "
               "bağlanan aynı ağdaysa yine doğrudan (aktarıcısız) gelir."},
              {anahtar_denetimi(p, "yerel", calisma.yerel_ag, true, nullptr, pc)}, true);
  // 4. Yönetici izni isteği (hizmet yokken).
  if (!hizmet_kurulu) {
    // When the service is installed the row is left out and calisma.yetki_istenebilir keeps its
    // value.
    ayar_satiri("yetki", p,
                {"Bağlanan kişi yönetici izni isteyebilsin",
                 platform::metinler().yetki_istenebilir},
                {anahtar_denetimi(p, "yetki", calisma.yetki_istenebilir, true, nullptr, pc)}, true);
  }
}

// Nothing here goes through the working copy of the settings. The startup switch acts on the
// system immediately, while unattended access is handed to a window through eylemler.
void baslangic_bolumu(Uygulama& u, const Palet& p, bool hizmet_kurulu, std::vector<Eylem>& eylemler) {
  // 1–2. Açılışta başlatma: hizmet kuruluyken açık ve kilitli; değilse her karede oturumla başlatma
  // girdisi (Linux'ta XDG autostart girdisi).
  const bool run_var = !hizmet_kurulu && otomatik_baslatma_acik_mi();
  // With the service installed run_var is false because the entry was not even queried, so the
  // service flag has to be passed along for the switch to show as on.
  bool otomatik = otomatik_baslatma_gorunumu(hizmet_kurulu, run_var);
  bool cevrildi = false;
  ayar_satiri("otomatik", p, {platform::metinler().otomatik_baslat, baslangic_aciklamasi(hizmet_kurulu)},
              {anahtar_denetimi(p, "otomatik", otomatik, !hizmet_kurulu, &cevrildi, u.arayuz_penceresi)}, false);
  if (cevrildi) {
    // otomatik already holds the new position. A failure text goes into baglanti_hatasi, which the
    // notification strip prefers over an address book error; on success the old text is left
    // alone.
    if (auto h = baslangic_hatasi(otomatik, otomatik_baslatmayi_ayarla(otomatik))) u.baglanti_hatasi = std::move(*h);
  }
  // 3–4. Gözetimsiz erişim: yalnız pencereyi açar.
  bool ac = false;
  ayar_satiri("gozetimsiz", p,
              {"Gözetimsiz erişim", platform::metinler().gozetimsiz_satiri},
              {dugme_denetimi(p, hizmet_kurulu ? "Kaldır" : "Kur", ac),
               etiket_denetimi(p.yazi_soluk, p.basari, hizmet_kurulu ? "Kurulu" : "Kurulu değil", hizmet_kurulu)},
              true);
  if (ac) {
    pencereler::GozetimsizErisim g;
    // The same window serves installing and removing, and this flag tells it which state it starts
    // from.
    g.kurulu = hizmet_kurulu;
    eylemler.push_back(pencere_ac(std::move(g)));
  }
}

// The buttons only queue windows; the number, the name and the alias are not changed here.
void kimlik_bolumu(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler) {
  // 1. Numara.
  bool yenile = false;
  // A missing number and a stored 0 both give empty text, so a zero is not shown as if it were a
  // number.
  const std::string numara =
      u.kendi_numarasi && *u.kendi_numarasi != 0 ? numara_bicimle(*u.kendi_numarasi) : std::string();
  ayar_satiri("numara", p, {"Numara", "Bu bilgisayarın Kestrova numarası. Yenilerseniz eski numara çalışmaz."},
              {dugme_denetimi(p, "Yenile", yenile), deger_denetimi(esaralikli_yazi(15), p.yazi, numara)}, false);
  if (yenile) eylemler.push_back(pencere_ac(pencereler::NumaraYenile{}));
  // 2. Görünen ad: her karede dosyadan (ya da bilgisayarın adından).
  bool degistir = false;
  ayar_satiri("gorunen", p, {"Görünen ad", "Başka bir bilgisayara bağlandığınızda karşı tarafta görünen ad."},
              {dugme_denetimi(p, "Değiştir", degistir), etiket_denetimi(p.yazi_soluk, p.basari, gorunen_ad_bul(), false)},
              true);
  if (degistir) {
    pencereler::GorunenAd g;
    // The window is filled from gorunen_adi_oku and not from the text in the row, which may be the
    // computer's name.
    g.ad = gorunen_adi_oku();
    eylemler.push_back(pencere_ac(std::move(g)));
  }
  // 3. Takma ad: yalnız bir firma hesabıyla.
  if (u.cihaz_kaydi && !u.cihaz_kaydi->firmaId.empty()) {
    // Read once per frame, so the button caption, the shown alias and the window's starting value
    // agree with each other.
    const auto takma = kendi_takma_ad(u);
    bool takma_tik = false;
    ayar_satiri("takma", p, {"Takma ad", "Numara yerine bu adla bağlanılır (ad@firma)."},
                {dugme_denetimi(p, takma ? "Değiştir" : "Ekle", takma_tik),
                 deger_denetimi(esaralikli_yazi(13), p.yazi_ikincil, takma.value_or("—"))},
                true);
    if (takma_tik) eylemler.push_back(pencere_ac(takma_penceresi_hazirla(takma)));
  }
}

// The theme is applied and stored on click, outside Ayarlar. With an interface window the choice
// is read and saved through its ArayuzGorunumu; without one, temayi_oku and temayi_yaz take over.
void gorunum_bolumu(Uygulama& u, const Palet& p) {
  ArayuzGorunumu* g = u.arayuz_penceresi ? &u.arayuz_penceresi->gorunum() : nullptr;
  const TemaTercihi simdiki = g ? g->tercih : temayi_oku();
  ImGui::Dummy(ImVec2(0, SATIR_IC_Y));
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + SATIR_IC_X);
  // The group fixes the left edge after the indent, so a wrapped tile and the text below start
  // under the first tile.
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(14, 14));
  // Sığmayan karo alt satıra geçer (900 px'lik pencerede üçüncüsü kartın dışında kalırdı).
  const float sag = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x - SATIR_IC_X;
  for (std::size_t i = 0; i < std::size(TEMA_KAROLARI); ++i) {
    if (i) {
      ImGui::SameLine();
      // SameLine has moved the cursor to where the tile would start, so its right edge can be
      // tested before drawing. Three tiles need 3 × 176 + 2 × 14 = 556 px; with 500 px up to sag,
      // the second ends at 366 and the third wraps.
      if (ImGui::GetCursorScreenPos().x + TEMA_KAROSU_GENISLIGI > sag) ImGui::NewLine();
    }
    const TemaKarosu& k = TEMA_KAROLARI[i];
    if (tema_karosu(p, k, k.tercih == simdiki)) {
      if (g) {
        temayi_kaydet(*g, k.tercih);
      } else {
        temayi_yaz(k.tercih);
      }
    }
  }
  ImGui::PopStyleVar();
  // ImGui adds the item spacing after the dummy, so subtracting it makes the step exactly 10 px; a
  // spacing of 4 gives a height of 6. The tile spacing must be popped first, or 14 would be read
  // here.
  ImGui::Dummy(ImVec2(0, 10 - ImGui::GetStyle().ItemSpacing.y));
  sarili_metin(orantili_yazi(12.5f), p.yazi_soluk,
               platform::metinler().sistem_gorunumu,
               std::max(100.0f, ImGui::GetContentRegionAvail().x - SATIR_IC_X));
  ImGui::EndGroup();
  ImGui::Dummy(ImVec2(0, SATIR_IC_Y));
}

// One pair of update states feeds both the description and the busy test, so the text and the
// choice between spinner and button come from the same moment.
void hakkinda_bolumu(Uygulama& u, const Palet& p) {
  // Without a host state there is no code to show and the row stays with an empty value.
  const std::string kod = u.host_durumu ? u.host_durumu->guvenlik_kodu : std::string();
  const std::string durum = surum_durumu_metni(u.guncelleme_durumu, u.denetim_sonucu);
  const bool mesgul = surum_mesgul(u.guncelleme_durumu, u.denetim_sonucu);
  bool istendi = false;
  const std::uint64_t yapi = bu_yapi();
  // metin is built from a raw pointer into this string, so it has to stay alive and unchanged
  // until the row is drawn.
  const std::string baslik = surum_basligi(yapi);
  const SatirMetni metin{baslik.c_str(), surum_aciklamasi(yapi, durum)};
  // While busy the spinner replaces the button, so istendi stays false and no second check can be
  // started from this row.
  if (mesgul) {
    ayar_satiri("surum", p, metin, {cark_denetimi(u.arayuz_penceresi, 16, p.vurgu)}, false);
  } else {
    ayar_satiri("surum", p, metin, {dugme_denetimi(p, "Güncellemeleri denetle", istendi)}, false);
  }
  if (istendi) guncellemeleri_denetle_baslat(u);
  ayar_satiri("kod", p,
              {"Güvenlik kodu", "Bağlanan kişi aynı kodu görüyorsa doğru bilgisayardadır."},
              {deger_denetimi(esaralikli_yazi(16), p.yazi, kod)}, true);
}

}  // namespace kestrova::ana
