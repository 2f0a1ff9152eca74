// Linux (X11): açılış yerleşiminin pencere sistemi yanı (pencere_linux'un iç başlığı).
//
// - Gösterilmeden: pencere yöneticisinden çerçevenin kenarları istenir (_NET_REQUEST_FRAME_EXTENTS,
//   yanıt en çok 300 ms beklenir; gecikirse kenarsız sayılır) ve iç boy ile yer onlarla verilir.
// - Gösterildikten sonra `AcilisDenetimi`: pencere eşlenince (SDL gösterirken eşlenmeyi bekler)
//   gerçek çerçeve ölçülür; alana taşıyorsa yer tek bir yapılandırma isteğiyle düzeltilir (yer ve
//   değişiyorsa boy birlikte: yanıtı tek bildirimdir) ve istekten sonra doğan ilk yapılandırma
//   bildiriminde yeniden bakılır. Süre sınırı yoktur: yönetici gecikse de (yüklü makine, duran
//   yönetici) yanıtı gelince bakılır.
// - Yöneticilerin bir kısmı (evilwm) istenen yeri iç pencerenin yeri sayar: bir istekten sonra iç
//   pencere tam istenen yerdeyse sonraki istekler kenarlar kadar kaydırılır.
// - Boyu değişmeyen pencere (yeniden boyutlanmaz) küçültülmez; yalnız yeri verilir.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <utility>

#include "kestrova/arayuz/pencere.hpp"
#include "kestrova/arayuz/pencere_yerlesimi.hpp"

struct SDL_Window;

namespace kestrova {

// Dış dikdörtgen (çerçeve dahil) ve çerçevenin kenarları, sunucudan: kenarlar _NET_FRAME_EXTENTS'ten,
// o yoksa kökün çocuğu olan atanın (pencere yöneticisinin çerçeve penceresinin) yerinden ve
// boyundan; pencere kökün çocuğuysa kenarsız. İç pencerenin boyu da ölçülür.
struct XDisDikdortgen {
  PencereDikdortgeni dis;
  CerceveKenarlari kenar;
  PencereBoyutu ic;
};
std::optional<XDisDikdortgen> x_dis_dikdortgen(Display* d, ::Window pencere);

// Pencerenin açıldığı ekranın çalışma alanı (_NET_WORKAREA'nın o ekranla kesişimi; SDL okur).
std::optional<CalismaAlani> ekranin_calisma_alani(SDL_Window* w);

class XAcilisYerlesimi {
 public:
  XAcilisYerlesimi(SDL_Window* w, Display* d, ::Window pencere, const PencereSecenekleri& s);

  // Gösterilmeden önce: açılış boyu ve yeri, bilinen (ya da istenen) kenarlarla.
  void gosterilmeden();
  // İlk gösterilişin hemen ardından: denetim başlar (pencere eşlenmişse hemen bakılır).
  void gosterildi();
  // Pencereye gelen X olayı (eşlenme, açığa çıkma, yapılandırma bildirimleri).
  void x_olayi(const XEvent& e);
  // Uygulama yeri ya da boyu kendisi verdi: denetim biter.
  void birak() { denetim_.bitir(); }

 private:
  void eslendiyse_bak();
  void bak();
  PencereYerlesimi yerlesim(CerceveKenarlari k, CalismaAlani alan) const;

  SDL_Window* w_;
  Display* d_;
  ::Window pencere_;
  PencereBoyutu ic_;
  std::optional<PencereBoyutu> en_kucuk_;
  bool boyutlanir_;
  AcilisDenetimi denetim_;
  std::optional<std::pair<int, int>> son_istek_;  // son istenen nokta
  bool istemci_konumu_ = false;
};

}  // namespace kestrova
