// Ana pencerenin bekleyen iletişim penceresini başsız karelerde sürmek: pencere gövdesi her karede
// `acik_pencere` ile çizilir; birincil düğmeye (düğme satırının son öğesi) ya da kaydedilen bir
// öğeye tıklanır; işlerin sonuçları beklenip uygulanır.
#pragma once

#include <imgui.h>

#include <chrono>
#include <optional>
#include <vector>

#include "kestrova/arayuz/menuler.hpp"
#include "kestrova/arayuz/sonuclar.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "tests/ortak/basliksiz_arayuz.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova::ana::test {

// kestrova::ana içindeki `test::` bu ad alanını bulur; ortak yardımcılar (kestrova::test) da buradan
// görünür: `test::GeciciDizin` bu başlık içerilmiş olsun olmasın aynı yardımcıdır.
using namespace kestrova::test;

// Sınamanın penceresiz uygulaması: verilen dış işlemlerle, ağ görevleri kapalı. Kurulamazsa yok.
inline std::unique_ptr<Uygulama> sinama_uygulamasi(std::shared_ptr<DisIslemler> dis) {
  UygulamaCevresi c;
  c.dis = std::move(dis);
  c.ag_gorevleri = false;
  c.program = kestrova::test::program_yolu();
  auto u = Uygulama::kur(nullptr, AcilisSecenekleri{}, std::move(c));
  if (!u) return nullptr;
  return std::move(*u);
}

// Açılışın işleri (adres defterinin ilk okuması; kayıtlı bir girişte `bilgisayarlar` ise hesabın
// bilgisayarları) ayrı iş parçacıklarında koşar, sonuçları sırasız gelir: ikisi de gelene dek gelen
// sonuçları uygular. Sonra gelen her sonuç sınamanın kendi isteğinindir.
inline bool acilis_sonuclarini_uygula(Uygulama& u, bool bilgisayarlar,
                                      std::chrono::seconds sinir = std::chrono::seconds(30)) {
  bool defter = false, hesap = !bilgisayarlar;
  return kestrova::test::bekle(
      [&] {
        while (auto s = u.sonuc_kanali->hemen_al()) {
          defter = defter || std::holds_alternative<sonuclar::DefterSonucu>(s->deger);
          hesap = hesap || std::holds_alternative<sonuclar::Bilgisayarlar>(s->deger);
          ana::sonucu_uygula(u, std::move(*s));
        }
        return defter && hesap;
      },
      sinir);
}

class AcikPencereSurucusu {
 public:
  explicit AcikPencereSurucusu(Uygulama& u, bool koyu = false) : u_(u), arayuz_(900, 900, koyu), p_(palet_yap(koyu)) {}

  // Bir kare; pencere kapandıysa (kapansin ya da sonuç) `acik_pencere` boşalır.
  void kare() { arayuz_.kare([this] { ciz(); }); }
  // Birincil düğmenin (son öğe) ortasına tıklar.
  void birincile_bas() {
    // İki kare: bazı pencereler ölçülerini bir önceki kareden alır; düzen oturunca basılır.
    kare();
    kare();
    const ImVec2 m = son_orta_;
    arayuz_.tikla(m.x, m.y, [this] { ciz(); });
  }
  void tikla(ImVec2 m) { arayuz_.tikla(m.x, m.y, [this] { ciz(); }); }
  // Kanaldaki bir sonucu bekleyip uygular; `sinir` içinde gelmezse false.
  bool sonucu_uygula(std::chrono::seconds sinir = std::chrono::seconds(30)) {
    std::optional<IsSonucu> s;
    if (!kestrova::test::bekle([&] { return (s = u_.sonuc_kanali->hemen_al()).has_value(); }, sinir)) return false;
    ana::sonucu_uygula(u_, std::move(*s));
    return true;
  }
  std::vector<Eylem> eylemler;
  bool kapandi = false;
  const Palet& palet() const { return p_; }
  kestrova::test::BasliksizArayuz& arayuz() { return arayuz_; }

 private:
  void ciz() {
    if (!u_.acik_pencere) return;
    bool kapansin = false;
    pencere_govdesi(*u_.acik_pencere, u_, p_, kapansin, eylemler);
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    son_orta_ = ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2);
    if (kapansin) {
      kapandi = true;
      u_.acik_pencere.reset();
    }
  }
  Uygulama& u_;
  kestrova::test::BasliksizArayuz arayuz_;
  Palet p_;
  ImVec2 son_orta_{};
};

}  // namespace kestrova::ana::test
