/*
 * Turns each frame's ImGui draw lists into flat, index-free copies and compares them with the
 * copies kept from the previous call. When the frames can't be matched list by list, the answer is
 * the whole screen; otherwise the triangles left between the equal head and tail of each list are
 * clipped and merged into one rectangle. Every call replaces the stored frame, so the result is
 * relative to the last call and not to the last frame drawn.
 */
#include "kestrova/arayuz/cizim_hasari.hpp"

#include <imgui.h>

#include <algorithm>
#include <cstring>

namespace kestrova {

namespace {

HasarDikdortgeni kesisim(const HasarDikdortgeni& a, const HasarDikdortgeni& b) {
  HasarDikdortgeni r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
  // Separate inputs give crossed edges: [0,10) and [20,30) yield x0=20, x1=10. All such results
  // become the same zero rectangle.
  if (r.bos()) return {};
  return r;
}

}  // namespace

HasarDikdortgeni birlesim(const HasarDikdortgeni& a, const HasarDikdortgeni& b) {
  // An empty side must be skipped, since its zero corners would stretch the union to the origin.
  if (a.bos()) return b;
  if (b.bos()) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Resolves indices into vertex copies, because inserted geometry renumbers later indices while the
// vertices themselves stay equal. `geri_cagirma` is only ever raised here, so one list is enough
// to force a full redraw for the frame.
void CizimHasari::listeyi_al(const void* ham, Liste& h, bool& geri_cagirma) {
  const ImDrawList& l = *static_cast<const ImDrawList*>(ham);
  h.sahip = l._OwnerName ? l._OwnerName : "";
  h.koseler.clear();
  h.komutlar.clear();
  for (const ImDrawCmd& c : l.CmdBuffer) {
    if (c.UserCallback) geri_cagirma = true;
    if (c.ElemCount == 0) continue;
    h.komutlar.push_back(Komut{c.ClipRect.x, c.ClipRect.y, c.ClipRect.z, c.ClipRect.w,
                               static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(c.TextureId)), c.ElemCount});
    for (unsigned i = c.IdxOffset; i < c.IdxOffset + c.ElemCount && i < static_cast<unsigned>(l.IdxBuffer.Size); ++i) {
      const unsigned k = l.IdxBuffer[static_cast<int>(i)] + c.VtxOffset;
      if (k >= static_cast<unsigned>(l.VtxBuffer.Size)) {
        geri_cagirma = true;  // bozuk dizin: karşılaştırılamaz, hepsi çizilir
        continue;
      }
      const ImDrawVert& v = l.VtxBuffer[static_cast<int>(k)];
      h.koseler.push_back(Kose{v.pos.x, v.pos.y, v.uv.x, v.uv.y, v.col});
    }
  }
}

HasarDikdortgeni CizimHasari::karsilastir(const ImDrawData& veri) {
  const HasarDikdortgeni ekran{veri.DisplayPos.x, veri.DisplayPos.y, veri.DisplayPos.x + veri.DisplaySize.x,
                               veri.DisplayPos.y + veri.DisplaySize.y};
  std::vector<Liste> simdi(static_cast<std::size_t>(std::max(0, veri.CmdListsCount)));
  bool geri_cagirma = false;
  for (int i = 0; i < veri.CmdListsCount; ++i) listeyi_al(veri.CmdLists[i], simdi[static_cast<std::size_t>(i)], geri_cagirma);

  const float yeni_ekran[4] = {veri.DisplayPos.x, veri.DisplayPos.y, veri.DisplaySize.x, veri.DisplaySize.y};
  const float yeni_olcek[2] = {veri.FramebufferScale.x, veri.FramebufferScale.y};
  bool tam = tam_ || geri_cagirma || std::memcmp(ekran_, yeni_ekran, sizeof ekran_) != 0 ||
             std::memcmp(olcek_, yeni_olcek, sizeof olcek_) != 0 || simdi.size() != onceki_.size();
  // Runs only while the list counts are known to match, which keeps `onceki_[i]` in range.
  for (std::size_t i = 0; !tam && i < simdi.size(); ++i) tam = simdi[i].sahip != onceki_[i].sahip;

  HasarDikdortgeni hasar;
  if (tam) {
    hasar = ekran;
  } else {
    for (std::size_t i = 0; i < simdi.size(); ++i) {
      const Liste& a = onceki_[i];
      const Liste& b = simdi[i];
      if (a.komutlar == b.komutlar && a.koseler == b.koseler) continue;
      // Her üçgenin komutu.
      auto komut_dizisi = [](const Liste& l) {
        // Maps each triangle to its command: commands with 6 and 3 elements give {0, 0, 1}. The
        // later resize covers lists whose index buffer ended before the element counts did.
        std::vector<std::uint32_t> d;
        d.reserve(l.koseler.size() / 3);
        for (std::size_t k = 0; k < l.komutlar.size(); ++k)
          d.insert(d.end(), l.komutlar[k].eleman / 3, static_cast<std::uint32_t>(k));
        d.resize(std::min(d.size(), l.koseler.size() / 3));
        return d;
      };
      const std::vector<std::uint32_t> ka = komut_dizisi(a), kb = komut_dizisi(b);
      const std::size_t ta = ka.size(), tb = kb.size();
      auto esit = [&](std::size_t i_a, std::size_t i_b) {
        const Komut& ca = a.komutlar[ka[i_a]];
        const Komut& cb = b.komutlar[kb[i_b]];
        // `eleman` is left out on purpose: a command that gained a triangle still draws its old
        // ones unchanged.
        if (ca.k0x != cb.k0x || ca.k0y != cb.k0y || ca.k1x != cb.k1x || ca.k1y != cb.k1y || ca.doku != cb.doku)
          return false;
        return std::memcmp(&a.koseler[i_a * 3], &b.koseler[i_b * 3], sizeof(Kose) * 3) == 0;
      };
      std::size_t bas = 0;
      while (bas < ta && bas < tb && esit(bas, bas)) ++bas;
      // The tail may not reach into the head. Old A B C D against new A X B C D gives bas=1 and
      // son=3, so the old range [1,1) is empty and the new range [1,2) is just X.
      std::size_t son = 0;
      while (son < ta - bas && son < tb - bas && esit(ta - 1 - son, tb - 1 - son)) ++son;
      auto ekle = [&](const Liste& l, const std::vector<std::uint32_t>& kd, std::size_t ilk, std::size_t bitis) {
        for (std::size_t t = ilk; t < bitis; ++t) {
          const Komut& c = l.komutlar[kd[t]];
          const Kose* k = &l.koseler[t * 3];
          HasarDikdortgeni u{std::min({k[0].x, k[1].x, k[2].x}), std::min({k[0].y, k[1].y, k[2].y}),
                             std::max({k[0].x, k[1].x, k[2].x}), std::max({k[0].y, k[1].y, k[2].y})};
          hasar = birlesim(hasar, kesisim(u, HasarDikdortgeni{c.k0x, c.k0y, c.k1x, c.k1y}));
        }
      };
      // Old triangles count as well, because the place they vacated has to be repainted.
      ekle(a, ka, bas, ta - son);
      ekle(b, kb, bas, tb - son);
    }
    hasar = kesisim(hasar, ekran);
  }

  onceki_ = std::move(simdi);
  std::memcpy(ekran_, yeni_ekran, sizeof ekran_);
  std::memcpy(olcek_, yeni_olcek, sizeof olcek_);
  tam_ = false;
  return hasar;
}

}  // namespace kestrova
