#include "kestrova/arayuz/kucuk_gorunumler.hpp"

#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/hizmet/yetki.hpp"

namespace kestrova {

void pencere_metni(const char* metin, const Palet& p) { renkli_metin(orantili_yazi(12), p.yazi_ikincil, metin); }

namespace {
void cark_ciz(float boy, RenkRgba renk) {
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
  if (yenileyici) yenileyici->yenile(std::chrono::milliseconds(CARK_KARE_MS));
}

void pencere_dugmeleri(Pencere& pencere, bool mesgul, const Palet& p, bool etkin, const char* birincil,
                       bool& onay, bool& vazgec) {
  if (mesgul) {
    donen_cark(pencere, 18, p.vurgu);
  } else if (birincil_dugme(p, birincil, etkin)) {
    onay = true;
  }
  ImGui::SameLine();
  if (vazgec_dugmesi(p)) vazgec = true;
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
  renkli_metin(orantili_yazi(13.5f), p.yazi_soluk, liste_bos_metni(arama).data());
}

void baglan_sutunlari(float sol_genislik, float yukseklik, const std::function<void()>& sol,
                      const std::function<void()>& sag) {
  if (ImGui::BeginChild("baglan-sol", ImVec2(sol_genislik, yukseklik))) sol();
  ImGui::EndChild();
  ImGui::SameLine(0, 22);
  if (ImGui::BeginChild("baglan-sag", ImVec2(0, yukseklik))) sag();
  ImGui::EndChild();
}

}  // namespace kestrova
