/*
 * Draws the quick support panel from top to bottom: badge, title, optional subtitle, then one
 * section chosen by hizli_bolumu. The content comes from HizliPanel on each call and nothing is
 * kept here between frames. HizliCerceve puts a rounded box behind whatever is drawn during its
 * lifetime, so its scope sets the extent of the box.
 */
#include "kestrova/arayuz/hizli_destek_paneli.hpp"

#include <imgui.h>

#include <algorithm>

#include "kestrova/arayuz/bilesenler.hpp"

namespace kestrova {

namespace {

constexpr float CERCEVE_PAYI = 14;

void bosluk(float y) { ImGui::Dummy(ImVec2(1, y)); }

void rozet(const HizliPanel& p) {
  const float bos = ImGui::GetContentRegionAvail().x;
  // Centres the 88-unit badge: with 300 available the indent is 106; in a space narrower than 88
  // it stays 0.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (bos - 88) * 0.5f));
  const ImVec2 ust = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(88, 88));
  ImDrawList* c = ImGui::GetWindowDrawList();
  c->AddRectFilled(ust, ImVec2(ust.x + 88, ust.y + 88), im_renk(hizli_renk::ROZET), 18);
  if (p.logo && p.logo->genislik > 0 && p.logo->yukseklik > 0) {
    const Nokta o = rozet_olcusu(p.logo->genislik, p.logo->yukseklik);
    const ImVec2 a(ust.x + (88 - o.x) * 0.5f, ust.y + (88 - o.y) * 0.5f);
    c->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(p.logo->kimlik)), a,
                ImVec2(a.x + o.x, a.y + o.y));
    return;
  }
  // Without a usable logo the title's first letter stands in; an empty result leaves the plain
  // badge.
  const std::string harf = ilk_harf_buyuk(p.baslik);
  if (harf.empty()) return;
  const Yazi y = kalin_yazi(38);
  const ImVec2 o = yazi_olcusu(y, harf.c_str());
  c->AddText(y.font, y.boy, ImVec2(ust.x + (88 - o.x) * 0.5f, ust.y + (88 - o.y) * 0.5f),
             im_renk(hizli_renk::ROZET_HARFI), harf.c_str());
}

}  // namespace

// The order is the priority: a missing host hides everything else, and a message hides a card.
HizliBolum hizli_bolumu(const HizliPanel& p) {
  if (!p.host_var) return HizliBolum::Hata;
  if (p.ileti) return HizliBolum::Ileti;
  if (p.kart_var) return HizliBolum::Kart;
  return HizliBolum::Bos;
}

DurumSatiri durum_satiri(const std::optional<std::pair<bool, std::string>>& internet) {
  if (!internet) return {"● İnternet bağlantısı yok", hizli_renk::UYARI};
  if (internet->first) return {"● Hazır · numaranızı destek ekibine söyleyin", hizli_renk::HAZIR};
  return {"● " + internet->second, hizli_renk::UYARI};
}

Nokta rozet_olcusu(std::uint32_t genislik, std::uint32_t yukseklik) {
  if (genislik == 0 || yukseklik == 0) return Nokta{0, 0};
  // The smaller ratio keeps the aspect and fits both sides into 72: 256 × 144 gives 0.28125, so 72
  // × 40.5.
  const float k = std::min(72.0f / static_cast<float>(genislik), 72.0f / static_cast<float>(yukseklik));
  return Nokta{static_cast<float>(genislik) * k, static_cast<float>(yukseklik) * k};
}

bool hizli_destek_paneli(const HizliPanel& p) {
  // Vertical item spacing is zero while the panel is drawn, so the gaps between its parts come
  // from the bosluk calls.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
  bosluk(8);
  rozet(p);
  bosluk(14);
  ortali_sarili_metin(kalin_yazi(20), hizli_renk::BEYAZ, p.baslik.c_str(), ImGui::GetContentRegionAvail().x);
  if (p.alt_baslik) {
    bosluk(4);
    ortali_sarili_metin(orantili_yazi(13), hizli_renk::SOLUK, p.alt_baslik->c_str(), ImGui::GetContentRegionAvail().x);
  }
  bosluk(22);
  bool devam = true;
  switch (hizli_bolumu(p)) {
    case HizliBolum::Hata:
      ortali_metin(orantili_yazi(13), hizli_renk::UYARI, p.hata ? p.hata->c_str() : "Başlatılamadı");
      devam = false;
      break;
    case HizliBolum::Ileti: {
      HizliCerceve c;
      sarili_metin(orantili_yazi(13), hizli_renk::BEYAZ, p.ileti->c_str(), c.ic_genislik());
      break;
    }
    case HizliBolum::Kart:
      // Nothing is drawn here for a card, but the result is still true.
      break;
    case HizliBolum::Bos: {
      ortali_metin(orantili_yazi(12.5f), hizli_renk::SOLUK, "Numaranız");
      ortali_metin(esaralikli_yazi(32), hizli_renk::BEYAZ, ucerli_grupla(p.numara).c_str());
      if (!p.sifre_gizli) {
        bosluk(8);
        ortali_metin(orantili_yazi(12.5f), hizli_renk::SOLUK, "Şifre");
        ortali_metin(esaralikli_yazi(22), hizli_renk::SIFRE, p.sifre.c_str());
      }
      bosluk(16);
      const DurumSatiri d = durum_satiri(p.internet);
      ortali_metin(orantili_yazi(13), d.renk, d.metin.c_str());
      break;
    }
  }
  ImGui::PopStyleVar();
  return devam;
}

HizliCerceve::HizliCerceve() {
  const ImVec2 ust = ImGui::GetCursorScreenPos();
  x_ = ust.x;
  y_ = ust.y;
  genislik_ = ImGui::GetContentRegionAvail().x;
  ic_genislik_ = std::max(0.0f, genislik_ - 2 * CERCEVE_PAYI);
  ImDrawList* c = ImGui::GetWindowDrawList();
  // The box must lie behind content whose height is not yet known: content goes to channel 1 now,
  // the background to channel 0 in the destructor. Splits of one draw list cannot nest, so two of
  // these objects must not overlap in one window.
  c->ChannelsSplit(2);
  c->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos(ImVec2(x_ + CERCEVE_PAYI, y_ + CERCEVE_PAYI));
  ImGui::BeginGroup();
}

HizliCerceve::~HizliCerceve() {
  ImGui::EndGroup();
  // After EndGroup the last item is the whole group, so its lower edge gives the height of the
  // content.
  const float alt = ImGui::GetItemRectMax().y + CERCEVE_PAYI;
  ImDrawList* c = ImGui::GetWindowDrawList();
  c->ChannelsSetCurrent(0);
  c->AddRectFilled(ImVec2(x_, y_), ImVec2(x_ + genislik_, alt), im_renk(hizli_renk::CERCEVE), 18);
  c->AddRect(ImVec2(x_, y_), ImVec2(x_ + genislik_, alt), im_renk(hizli_renk::CERCEVE_KENARI), 18, 0, 1);
  c->ChannelsMerge();
  ImGui::SetCursorScreenPos(ImVec2(x_, alt));
  ImGui::Dummy(ImVec2(genislik_, 0));
}

}  // namespace kestrova
