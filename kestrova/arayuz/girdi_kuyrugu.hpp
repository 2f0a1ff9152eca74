// Pencerenin girdi kuyruğu: pencere sisteminden gelen olaylar (fare, tekerlek, tuş, metin, odak)
// sırayla kuyruğa girer, her kare kuyruğun başından bir parça alır. Arayüz takımı tuşların ve fare
// düğmelerinin durumunu karede bir kez okur; bir tuşun basılıp bırakılması iki kare arasına
// sığarsa kaybolur. Bu yüzden bir karenin parçası şu kurallarla kesilir:
// - her tuş ve her fare düğmesi karede en çok bir kez durum değiştirir (ikincisi sonraki karede);
// - bir fare düğmesi durum değiştirince farenin yeri o karede sabittir: düğme olayının kendi yeri
//   geçerlidir, başka bir yere gidiş sonraki kareye kalır;
// - basış, farenin önceki karedeki yerinden başka bir yerdeyse önce bir kare fare oraya gelir
//   (arayüz takımı üst üste binen öğelerde önceki karenin imleç altındakine bakar), basış sonrakinde;
// - fare düğmeleri ile klavye (tuşlar ve metin) aynı karede karışmaz: odak değişimi sırası korunur;
// - metin, kendisini üreten basış dışında bir tuş basışından sonra gelirse sonraki kareye kalır
//   (arayüz takımı bir karede metni tuşlardan önce işler; sıra böyle bozulmaz);
// - bir değiştirici (Ctrl, Shift, Alt, Süper) tuşu, karede başka bir tuş basıldıktan sonra durum
//   değiştirirse sonraki kareye kalır (değiştiriciler karede bir kez okunur);
// - odak kaybı basılı her tuşu ve düğmeyi bırakır ve kareyi bitirir.
// Ardışık fare gidişleri ve tekerlek dönüşleri birleştirilir; zaten basılı bir tuşun yeniden
// basılması (otomatik yineleme) durum değiştirmez, yalnız bir kare ister.
//
// ImGui ve pencere sistemi içermez; tuş kodları pencere sisteminin tarama kodlarıdır (değiştirici
// olanları kurucuya verilen işlev söyler). Tek iş parçacığından kullanılır.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrova {

inline constexpr int GIRDI_TUS_SAYISI = 512;
inline constexpr int GIRDI_FARE_TUSU_SAYISI = 5;  // sol, sağ, orta, iki yan düğme

struct PencereGirdisi {
  enum class Tur : std::uint8_t { FareKonumu, FareAyrildi, FareTusu, Teker, Tus, Metin, Odak };
  Tur tur = Tur::FareKonumu;
  int kod = 0;          // Tus: tarama kodu; FareTusu: 0 sol, 1 sağ, 2 orta, 3, 4
  bool basili = false;  // Tus, FareTusu: basıldı mı bırakıldı mı; Odak: odak geldi mi
  float x = 0, y = 0;   // FareKonumu, FareTusu: pencere içinde nokta; Teker: yatay ve dikey dönüş
  std::string metin;    // Metin: UTF-8
  // FareTusu: olayın ekrandaki yeri, piksel (pencere sistemi verdiyse).
  std::optional<std::pair<int, int>> ekran;

  static PencereGirdisi fare(float x, float y) { return {Tur::FareKonumu, 0, false, x, y, {}, {}}; }
  static PencereGirdisi fare_ayrildi() { return {Tur::FareAyrildi, 0, false, 0, 0, {}, {}}; }
  static PencereGirdisi fare_tusu(int tus, bool basili, float x, float y,
                                  std::optional<std::pair<int, int>> ekran = std::nullopt) {
    return {Tur::FareTusu, tus, basili, x, y, {}, ekran};
  }
  static PencereGirdisi teker(float yatay, float dikey) { return {Tur::Teker, 0, false, yatay, dikey, {}, {}}; }
  static PencereGirdisi tus(int kod, bool basili) { return {Tur::Tus, kod, basili, 0, 0, {}, {}}; }
  static PencereGirdisi yazi(std::string m) { return {Tur::Metin, 0, false, 0, 0, std::move(m), {}}; }
  static PencereGirdisi odak(bool var) { return {Tur::Odak, 0, var, 0, 0, {}, {}}; }
};

// Bir karenin girdisi: kuyruğun başından alınan parçanın özeti, olay sırasıyla.
struct KareGirdisi {
  // Farenin bu karedeki yeri (yoksa değişmedi); `fare_disarida` pencerenin dışına çıktı.
  std::optional<std::pair<float, float>> fare;
  bool fare_disarida = false;
  std::vector<std::pair<int, bool>> tuslar;        // (tarama kodu, basılı)
  std::vector<std::pair<int, bool>> fare_tuslari;  // (düğme, basılı)
  float teker_yatay = 0, teker_dikey = 0;
  std::string metin;
  std::optional<bool> odak;
  bool yineleme = false;  // basılı bir tuş yinelendi
  // Bu karede durum değiştiren fare düğmesi olayının ekrandaki yeri (pencere sistemi verdiyse).
  std::optional<std::pair<int, int>> dugme_ekranda;

  // Arayüzün durumunu değiştiren bir şey var mı (tuş, düğme, metin, tekerlek, odak).
  bool durum_degisti() const {
    return !tuslar.empty() || !fare_tuslari.empty() || !metin.empty() || teker_yatay != 0 || teker_dikey != 0 ||
           odak.has_value();
  }
  bool bos() const { return !durum_degisti() && !fare && !fare_disarida && !yineleme; }
};

class GirdiKuyrugu {
 public:
  using DegistiriciMi = std::function<bool(int kod)>;
  explicit GirdiKuyrugu(DegistiriciMi degistirici_mi);

  void ekle(PencereGirdisi o);
  bool bos() const { return olaylar_.empty(); }
  std::size_t boyut() const { return olaylar_.size(); }
  // Kuyrukta bir tuş, metin ya da fare düğmesi olayı var mı: kullanıcının sonucunu beklediği girdi
  // (fare gidişi ve tekerlek sürekli akar, onlar değil).
  bool beklenen_girdi_var() const;
  // Kuyruğun başından bir karelik parça (kuyruk boşsa boş girdi). En az bir olay alınır.
  KareGirdisi kare_girdisi();
  // Bekleyen olaylar atılır, basılı her şey bırakılmış sayılır; bırakılanlar döner (pencere
  // gizlenince arayüz takımına verilmek üzere).
  KareGirdisi hepsini_birak();

  bool tus_basili(int kod) const { return kod >= 0 && kod < GIRDI_TUS_SAYISI && tuslar_[kod]; }
  bool fare_tusu_basili(int tus) const { return tus >= 0 && tus < GIRDI_FARE_TUSU_SAYISI && fare_tuslari_[tus]; }
  // Son alınan parçada durum değiştiren fare düğmesi olayının ekrandaki yeri (yoksa yok): o karede
  // imlecin yeri odur, şimdiki yer değil.
  std::optional<std::pair<int, int>> son_dugme_ekranda() const { return son_dugme_ekranda_; }

 private:
  // Basılı bütün tuşları ve düğmeleri bırakılmış sayar, bırakışları `g`ye ekler.
  void basililari_birak(KareGirdisi& g);
  KareGirdisi parca_al();

  DegistiriciMi degistirici_mi_;
  std::deque<PencereGirdisi> olaylar_;
  // Alınan parçaların sonundaki durum (kuyruktakiler henüz sayılmaz).
  std::array<bool, GIRDI_TUS_SAYISI> tuslar_{};
  std::array<bool, GIRDI_FARE_TUSU_SAYISI> fare_tuslari_{};
  std::optional<std::pair<int, int>> son_dugme_ekranda_;
  std::optional<std::pair<float, float>> fare_yeri_;  // alınan parçaların sonunda farenin yeri
};

}  // namespace kestrova
