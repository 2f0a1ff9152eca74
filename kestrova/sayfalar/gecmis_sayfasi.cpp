// Geçmiş sayfası: son bağlantılar ve bu ağdaki bilgisayarlar; her satır tek tıklamayla bağlanır.
#include <imgui.h>

#include <ctime>

#include <fmt/core.h>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/kucuk_gorunumler.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/sayfalar/alan_yardimcilari.hpp"
#include "kestrova/sayfalar/girisler.hpp"
#include "kestrova/sayfalar/panel_parcalari.hpp"
#include "kestrova/sayfalar/pencere_parcalari.hpp"

namespace kestrova::ana {

namespace {

// While a scan runs the spinner takes the button's place, so a second scan cannot be requested
// from here.
void yeniden_tara_dugmesi(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler) {
  if (u.ag_taraniyor) {
    donen_cark(u.baglam.get(), 14, p.vurgu);
  } else if (kucuk_dugme(p, "Yeniden tara")) {
    eylemler.push_back(Eylem{eylemler::AgiTara{}});
  }
}

void bu_agda_basligi(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler) {
  // Grouping makes title, count and button count as one item, so what follows is laid out below
  // the whole row despite the cursor moves inside.
  ImGui::BeginGroup();
  renkli_metin(kalin_yazi(21), p.yazi, "Bu ağda");
  const float yukseklik = ImGui::GetItemRectSize().y;
  ImGui::SameLine();
  // Remembers the top of the title line. The smaller count is lowered from here: a 26 px title and
  // 15 px digits give 26 - 15 - 2 = 9 px.
  const ImVec2 y = ImGui::GetCursorScreenPos();
  const Yazi kucuk = orantili_yazi(12.5f);
  // Sayı başlığın taban çizgisine yakın dursun.
  ImGui::SetCursorScreenPos(ImVec2(y.x, y.y + yukseklik - yazi_olcusu(kucuk, "0").y - 2));
  renkli_metin(kucuk, p.yazi_soluk, fmt::format("{} Kestrova", u.yerel_bilgisayarlar.size()).c_str());
  ImGui::SameLine();
  // Returns to the title's top while keeping the x position after the count, so the right-aligned
  // area spans the full title height.
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, y.y));
  sagdan_sola("yeniden-tara", yukseklik, [&] { yeniden_tara_dugmesi(u, p, eylemler); });
  ImGui::EndGroup();
}

void gecmis_gorunumu(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler) {
  bos_oge(26);
  renkli_metin(kalin_yazi(21), p.yazi, "Son bağlantılar");
  renkli_metin(orantili_yazi(12.5f), p.yazi_soluk,
               "Bu bilgisayardan yapılan son 12 bağlantı · tıklayınca yeniden bağlanır");
  bos_oge(10);
  if (u.son_baglantilar.empty()) renkli_metin(orantili_yazi(13), p.yazi_soluk, "Henüz bağlantı yok.");
  // Read once, so all rows express their age relative to the same moment.
  const std::uint64_t simdi = static_cast<std::uint64_t>(std::time(nullptr));
  // Tıklama eylemi karenin sonunda yürür; liste bu karede değişmez.
  for (std::size_t i = 0; i < u.son_baglantilar.size(); ++i) {
    const SonBaglanti& s = u.son_baglantilar[i];
    ImGui::PushID(static_cast<int>(i));
    const std::string alt = fmt::format("{} · {}", tur_rozeti(s.tur), s.hedef);
    const std::string ne_zaman = ne_zaman_yaz(s.zaman, simdi);
    // The row reports a click by returning true; what to open is left to `son_baglanti_eylemi`,
    // since entries differ in type.
    if (liste_satiri(p, s.ad.c_str(), alt.c_str(), ne_zaman.c_str(), 2)) son_baglanti_eylemi(u, s, eylemler);
    ImGui::PopID();
  }
  bos_oge(26);
  bu_agda_basligi(u, p, eylemler);
  bos_oge(8);
  if (u.yerel_bilgisayarlar.empty()) {
    renkli_metin(orantili_yazi(13), p.yazi_soluk, "Bu ağda açık Kestrova bulunamadı.");
  }
  for (std::size_t i = 0; i < u.yerel_bilgisayarlar.size(); ++i) {
    const YerelBilgisayar& b = u.yerel_bilgisayarlar[i];
    // Both lists share one ID scope, and the upper one uses its indexes from 0. Starting at 1000
    // keeps row 0 here distinct from row 0 there, as long as the upper list stays below 1000
    // entries.
    ImGui::PushID(static_cast<int>(1000 + i));
    const std::string numara = numara_bicimle(b.numara);
    const std::string alt = fmt::format("{} · {}", numara, b.ip);
    // The null argument stands where the upper list passes its time text; computers on the network
    // have none.
    if (liste_satiri(p, b.ad.c_str(), alt.c_str(), nullptr, 1)) {
      eylemler.push_back(Eylem{eylemler::HedefeBaglan{numara, b.ad}});
    }
    ImGui::PopID();
  }
  bos_oge(20);
}

}  // namespace

void gecmis_sutunu(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler) {
  // The width offered by the wrapper is ignored, because the content takes its sizes from ImGui
  // while drawing.
  gecmis_kapsami([&](float) { gecmis_gorunumu(u, p, eylemler); });
}

}  // namespace kestrova::ana
