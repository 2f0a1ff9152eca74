// İçe aktarma pencereleri: CSV dosyasından ve cihaz yönetiminin makine listesinden toplu kayıt.
// Dosya sistemin dosya açma penceresiyle (zenity) seçilir ya da ana pencereye bırakılır; dosya UI
// iş parçacığında okunur.
#include <imgui.h>

#include <algorithm>
#include <chrono>

#include <fmt/core.h>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/isler.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/hizmet/surec.hpp"
#include "kestrova/sayfalar/defter_pencereleri_ic.hpp"
#include "kestrova/sayfalar/defter_pencereleri_modeli.hpp"
#include "kestrova/sayfalar/girisler.hpp"

namespace kestrova::ana {

namespace {

using namespace std::chrono_literals;

// Sistemin dosya açma penceresi; vazgeçilirse yok. Açılamazsa `hata` yazılır.
std::optional<std::string> dosya_sec(std::optional<std::string>& hata) {
  // Looked up before anything is started, so that a missing program gets its own message instead
  // of a general start failure.
  const auto program = programi_bul("zenity");
  if (!program) {
    hata = "Dosya seçme penceresi açılamadı (zenity bulunamadı)";
    return std::nullopt;
  }
  SurecSecenekleri s;
  s.program = *program;
  s.argumanlar = dosya_secici_argumanlari();
  s.cikti_yakala = true;
  s.hata_ciktisi_atilsin = true;
  // Waits for the dialog process, with 60 minutes as the limit, because its output and exit code
  // are needed right below. The calling drawing code stands still meanwhile.
  auto r = calistir_ve_topla(std::move(s), 60min);
  if (!r) {
    hata = fmt::format("Dosya seçme penceresi açılamadı: {}", r.hata().mesaj);
    return std::nullopt;
  }
  // hata stays unset on this path, which lets the caller tell a cancelled choice (no path, no
  // error) from a dialog that could not be opened (no path, error set).
  return secilen_dosya(r->cikti, r->kod);
}

// En çok dört satır, 12 pt soluk, genişliğe kırpılarak.
template <class F>
void onizleme(const Palet& p, std::span<const IceAktarimSatiri> satirlar, F satir) {
  const std::size_t n = std::min(satirlar.size(), ONIZLEME_SATIRI);
  const Yazi y = orantili_yazi(12);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string m = satir(satirlar[i]);
    // The position is read before Dummy moves the cursor on. Text added through the draw list
    // takes no layout space, so Dummy is what reserves the row.
    const ImVec2 a = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(icerik_genisligi(), y.boy + 3));
    // The last argument intersects this rectangle with the clip area already in force, so a long
    // row can't spill outside a scrolled window either.
    ImGui::GetWindowDrawList()->PushClipRect(a, ImVec2(a.x + icerik_genisligi(), a.y + y.boy + 3), true);
    ImGui::GetWindowDrawList()->AddText(y.font, y.boy, a, im_renk(p[8]), m.c_str());
    ImGui::GetWindowDrawList()->PopClipRect();
  }
}

bool ekle_dugmesi(Uygulama& u, const Palet& p, IsDurumu& is, std::span<const IceAktarimSatiri> satirlar,
                  const std::string& metin, bool& kapansin) {
  // The order matters: no click ends here, then defter_isine_gec may refuse, and only after both
  // is the job started. True therefore means that a job was started in this call; cancelling is
  // reported through kapansin instead.
  if (!dugme_satiri(u, p, metin.c_str(), !satirlar.empty(), is.bekliyor, kapansin)) return false;
  // İstemci yoksa iş hiçbir şey yapmaz; beklemek yerine hemen söylenir.
  if (!defter_isine_gec(u, is)) return false;
  // The span only points at rows held by the window state, so the job is handed its own vector.
  kayitlari_ekle_baslat(u, std::vector<IceAktarimSatiri>(satirlar.begin(), satirlar.end()));
  return true;
}

}  // namespace

void csv_penceresi(Uygulama& u, const Palet& p, pencereler::Csv& d, bool& kapansin, std::vector<Eylem>& /*eylemler*/) {
  icerik_genisligi(480);
  pencere_basligi_yaz(p, "CSV'den içe aktar");
  aciklama(p,
           "Sütunlar: ad, şube, numara (ya da adres/IP); isteğe bağlı tür (RDP/SSH), port, kullanıcı, etiketler (| "
           "ile ayrılır). Olmayan şubeler açılır. Dosyayı pencereye de sürükleyebilirsiniz.");
  ImGui::Dummy(ImVec2(0, 10));
  // The click is only remembered here and handled after the label, so the label still shows the
  // earlier path in this frame and the new one in the next.
  const bool sec = dugme(p, "Dosya seç…").tiklandi;
  ImGui::SameLine();
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 10);
  renkli_metin(orantili_yazi(12), p[8], d.dosya.yol.empty() ? "Dosya seçilmedi" : d.dosya.yol.c_str());
  if (sec) {
    // Three outcomes: a path replaces the whole of d.dosya and clears the old job error, a failure
    // sets the error but keeps the rows already loaded, and a cancel changes nothing.
    std::optional<std::string> hata;
    if (auto yol = dosya_sec(hata)) {
      d.dosya = csv_dosyasini_oku(*yol);
      d.is.hata.reset();
    } else if (hata) {
      d.is.hata = std::move(hata);
    }
  }
  if (!d.dosya.satirlar.empty()) {
    ImGui::Dummy(ImVec2(0, 6));
    renkli_metin(orantili_yazi(13), p[6], csv_ozeti(d.dosya.satirlar).c_str());
    onizleme(p, d.dosya.satirlar, csv_onizleme_satiri);
  }
  hata_satiri(p, csv_hatasi(d));
  // The count in the label comes from the same list that is added: 12 rows give "12 kaydı ekle".
  // The return value isn't needed, as closing goes through kapansin.
  ekle_dugmesi(u, p, d.is, d.dosya.satirlar, fmt::format("{} kaydı ekle", d.dosya.satirlar.size()), kapansin);
}

void varkent_penceresi(Uygulama& u, const Palet& p, pencereler::Varkent& d, bool& kapansin,
                       std::vector<Eylem>& /*eylemler*/) {
  icerik_genisligi(460);
  pencere_basligi_yaz(p, "Varkent'den al");
  aciklama(p,
           "Varkent'de yönetilen ve Kestrova'yı açık Windows bilgisayarlar, lokasyonlarının adıyla şubelere eklenir. "
           "Adres defterinde olanlar atlanır.");
  ImGui::Dummy(ImVec2(0, 10));
  // While loading only the spinner appears, and after an error neither summary nor preview, since
  // the rows would not describe a finished list. The error line and the button row are drawn in
  // all three cases.
  if (d.yukleniyor) {
    bekleme_carki(u, 18, p[9]);
  } else if (!d.is.hata) {
    sarili_metin(orantili_yazi(13), p[6], mdm_ozeti(d.satirlar, d.makine_sayisi).c_str(), icerik_genisligi());
    onizleme(p, d.satirlar, mdm_onizleme_satiri);
  }
  hata_satiri(p, d.is.hata);
  ekle_dugmesi(u, p, d.is, d.satirlar, fmt::format("{} bilgisayarı ekle", d.satirlar.size()), kapansin);
}

}  // namespace kestrova::ana
