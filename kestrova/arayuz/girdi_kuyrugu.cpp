/*
 * Turns a stream of window events into per-frame input summaries. ekle appends at the back and
 * folds adjacent motion or wheel events together; kare_girdisi takes from the front through
 * parca_al, which stops before the first event that does not fit the frame and leaves it queued.
 * The key and button tables change only as events are taken, so they describe what the frames
 * handed out so far add up to, not what is still waiting. hepsini_birak drops the queue and
 * releases whatever those tables hold.
 */
#include "kestrova/arayuz/girdi_kuyrugu.hpp"

#include <algorithm>

#include <utility>

namespace kestrova {

namespace {

bool tus_gecerli(int kod) { return kod >= 0 && kod < GIRDI_TUS_SAYISI; }
bool fare_tusu_gecerli(int tus) { return tus >= 0 && tus < GIRDI_FARE_TUSU_SAYISI; }

}  // namespace

GirdiKuyrugu::GirdiKuyrugu(DegistiriciMi degistirici_mi) : degistirici_mi_(std::move(degistirici_mi)) {}

bool GirdiKuyrugu::beklenen_girdi_var() const {
  return std::any_of(olaylar_.begin(), olaylar_.end(), [](const PencereGirdisi& o) {
    return o.tur == PencereGirdisi::Tur::Tus || o.tur == PencereGirdisi::Tur::Metin ||
           o.tur == PencereGirdisi::Tur::FareTusu;
  });
}

void GirdiKuyrugu::ekle(PencereGirdisi o) {
  // Looks only at the last entry: with move, press, move all three stay, so the press keeps its
  // place in the order.
  if (!olaylar_.empty()) {
    PencereGirdisi& son = olaylar_.back();
    // Ardışık gidişlerden yalnız sonuncusu, ardışık tekerlek dönüşlerinin toplamı önemlidir.
    if (o.tur == PencereGirdisi::Tur::FareKonumu && son.tur == PencereGirdisi::Tur::FareKonumu) {
      son = std::move(o);
      return;
    }
    if (o.tur == PencereGirdisi::Tur::Teker && son.tur == PencereGirdisi::Tur::Teker) {
      son.x += o.x;
      son.y += o.y;
      return;
    }
  }
  olaylar_.push_back(std::move(o));
}

KareGirdisi GirdiKuyrugu::kare_girdisi() {
  KareGirdisi g = parca_al();
  son_dugme_ekranda_ = g.dugme_ekranda;
  // Without a mouse event the last position is kept; parca_al compares the next press with it.
  if (g.fare) fare_yeri_ = g.fare;
  else if (g.fare_disarida) fare_yeri_.reset();
  return g;
}

KareGirdisi GirdiKuyrugu::parca_al() {
  KareGirdisi g;
  enum class Grup { Yok, Fare, Klavye } grup = Grup::Yok;
  std::array<bool, GIRDI_TUS_SAYISI> tus_degisti{};
  std::array<bool, GIRDI_FARE_TUSU_SAYISI> dugme_degisti{};
  bool fare_sabit = false;  // bir düğme durum değiştirdi: farenin yeri bu karede değişmez
  int sayilan_basis = 0;    // değiştirici olmayan, metin üretmemiş basışlar
  bool tus_basildi = false; // değiştirici olmayan bir tuş basıldı
  bool onceki_basis = false;  // bir önceki olay değiştirici olmayan bir basıştı
  const auto ayni_yer = [&](float x, float y) { return g.fare && g.fare->first == x && g.fare->second == y; };

  while (!olaylar_.empty()) {
    // A reference into the queue, valid until pop_front at the end of the loop; an early return
    // before that leaves the event as the first one of the next frame.
    const PencereGirdisi& o = olaylar_.front();
    bool bu_basis = false;
    bool sonra_bitir = false;
    switch (o.tur) {
      case PencereGirdisi::Tur::FareKonumu:
        if (fare_sabit && !ayni_yer(o.x, o.y)) return g;
        g.fare = std::pair{o.x, o.y};
        g.fare_disarida = false;
        break;
      case PencereGirdisi::Tur::FareAyrildi:
        if (fare_sabit) return g;
        g.fare.reset();
        g.fare_disarida = true;
        break;
      case PencereGirdisi::Tur::FareTusu: {
        // The range check must come first, since the code indexes the table. An unknown button, or
        // one already in that state, only updates the mouse position.
        const bool gecis = fare_tusu_gecerli(o.kod) && fare_tuslari_[o.kod] != o.basili;
        if (fare_sabit && !ayni_yer(o.x, o.y)) return g;
        if (gecis && o.basili && !fare_sabit && !(fare_yeri_ && fare_yeri_->first == o.x && fare_yeri_->second == o.y)) {
          // Arayüz takımı imleci başka yerde sanıyor (pencere durağan imlecin altında taşındı):
          // önce bir kare imleç basışın yerine gelir, basış sonraki karede.
          g.fare = std::pair{o.x, o.y};
          g.fare_disarida = false;
          return g;
        }
        if (gecis) {
          if (dugme_degisti[o.kod] || grup == Grup::Klavye) return g;
          grup = Grup::Fare;
          dugme_degisti[o.kod] = true;
          fare_tuslari_[o.kod] = o.basili;
          g.fare_tuslari.emplace_back(o.kod, o.basili);
          if (o.ekran) g.dugme_ekranda = o.ekran;
          fare_sabit = true;
        }
        g.fare = std::pair{o.x, o.y};
        g.fare_disarida = false;
        break;
      }
      case PencereGirdisi::Tur::Teker:
        g.teker_yatay += o.x;
        g.teker_dikey += o.y;
        break;
      case PencereGirdisi::Tur::Tus: {
        if (!tus_gecerli(o.kod)) break;
        if (tuslar_[o.kod] == o.basili) {
          // Otomatik yineleme (ya da eşi olmayan bırakma): durum aynı kalır.
          if (o.basili) g.yineleme = true;
          break;
        }
        const bool degistirici = degistirici_mi_ && degistirici_mi_(o.kod);
        if (tus_degisti[o.kod] || grup == Grup::Fare) return g;
        if (degistirici && tus_basildi) return g;
        grup = Grup::Klavye;
        tus_degisti[o.kod] = true;
        tuslar_[o.kod] = o.basili;
        g.tuslar.emplace_back(o.kod, o.basili);
        if (!degistirici && o.basili) {
          tus_basildi = true;
          ++sayilan_basis;
          bu_basis = true;
        }
        break;
      }
      case PencereGirdisi::Tur::Metin: {
        if (grup == Grup::Fare) return g;
        // Hemen önceki basış bu metni üretmiştir; ondan başka basış varsa metin sonraki kareye.
        const int diger = sayilan_basis - (onceki_basis ? 1 : 0);
        if (diger > 0) return g;
        if (onceki_basis) --sayilan_basis;
        grup = Grup::Klavye;
        g.metin += o.metin;
        break;
      }
      case PencereGirdisi::Tur::Odak:
        if (o.basili) {
          g.odak = true;
          break;
        }
        // Focus loss waits for the next frame if anything other than mouse position or a key
        // repeat is already collected; otherwise a press and its forced release could share one
        // frame.
        if (g.durum_degisti()) return g;
        basililari_birak(g);
        g.odak = false;
        sonra_bitir = true;
        break;
    }
    onceki_basis = bu_basis;
    olaylar_.pop_front();
    if (sonra_bitir) break;
  }
  return g;
}

KareGirdisi GirdiKuyrugu::hepsini_birak() {
  olaylar_.clear();
  son_dugme_ekranda_.reset();
  KareGirdisi g;
  basililari_birak(g);
  return g;
}

void GirdiKuyrugu::basililari_birak(KareGirdisi& g) {
  // exchange clears the entry and tells whether it was down, so releases are reported just for
  // held keys and a second call adds none.
  for (int k = 0; k < GIRDI_TUS_SAYISI; ++k)
    if (std::exchange(tuslar_[k], false)) g.tuslar.emplace_back(k, false);
  for (int b = 0; b < GIRDI_FARE_TUSU_SAYISI; ++b)
    if (std::exchange(fare_tuslari_[b], false)) g.fare_tuslari.emplace_back(b, false);
}

}  // namespace kestrova
