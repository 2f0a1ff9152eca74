// XKB haritası üzerinde küçük sorular ve hostun klavye düzeni (yalnız bu klasörün Linux kaynakları
// içerir): tuşun etkin grubu, bir düzeyin simgesi, değiştiricilerin seçtiği düzey, tuş adının tuş
// kodu, sanal değiştiricinin gerçek değiştiricileri; `XkbDuzeni`.
#pragma once

#include <X11/XKBlib.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cekirdek/goruntu/girdi.hpp"

namespace kestrova::xkb {

// Tuşun bu gruptaki etkin grubu (grup tuşun grup sayısını aşınca tuşun kuralıyla sarılır,
// sıkıştırılır ya da yönlendirilir); tuşun hiç grubu yoksa -1.
int etkin_grup(XkbDescPtr x, int kc, int grup);
// Tuşun bu grup ve düzeydeki simgesi; yoksa NoSymbol.
KeySym duzey_simgesi(XkbDescPtr x, int kc, int grup, int duzey);
// Bu değiştirici durumunun (basılı ve kilitli gerçek değiştiriciler) tuşta seçtiği düzey; tuşun bu
// grupta türü yoksa -1. `tuketilen` verilirse türün düzey seçerken tükettiği değiştiriciler.
int secilen_duzey(XkbDescPtr x, int kc, int grup, unsigned degistiriciler, unsigned* tuketilen = nullptr);
// Uygulamanın bu tuş ve değiştirici durumuyla aldığı simge (Xlib'in çözüşü): seçilen düzeyin simgesi;
// Caps Lock açık ve tuşun türü onu tüketmiyorsa simgenin büyük hâli.
KeySym cozulen_simge(XkbDescPtr x, int kc, int grup, unsigned degistiriciler);
// XKB tuş adının ("AC01", "RALT") tuş kodu; harita adları taşımıyorsa ya da ad yoksa 0.
int ad_kodu(XkbDescPtr x, std::string_view ad);
// Sanal değiştiricinin ("LevelThree") eşlendiği gerçek değiştiriciler; yoksa 0.
unsigned sanal_degistirici(Display* d, XkbDescPtr x, const char* ad);

}  // namespace kestrova::xkb

namespace kestrova {

// Hostun klavye düzeni ve durumu: XKB haritası ve durumu bir kez okunur, sonra XKB'nin
// bildirimleriyle güncel tutulur (oturum sürerken düzen değişebilir: setxkbmap, masaüstünün düzen
// seçicisi, grup değiştiren kısayol). Her sorudan önce sunucuyla eşitlenip bekleyen bildirimler
// işlenir; böylece soru, ondan önce yapılmış her değişikliği görür.
//
// Karakterler şimdiki grubun herhangi bir tuşunda ve düzeyinde aranır; tuşun türü, kilitlerin
// (Caps Lock, Num Lock) şimdiki hâli ve basılabilen değiştiriciler (Shift, üçüncü düzey) o düzeyi
// seçiyorsa o tuş o değiştiricilerle basılır. Düzende olmayan karakterler boş bir tuş koduna o
// karakter geçici olarak atanarak yazılır; atama bir süre kullanılmayınca geri alınır.
class XkbDuzeni final : public KlavyeDuzeni {
 public:
  using Saat = std::chrono::steady_clock;
  // Boş tuşun ataması bu kadar kullanılmayınca geri alınır (tuşu okuyan istemciler bu arada
  // bildirimini işlemiş olur).
  static constexpr std::chrono::milliseconds ATAMA_OMRU{1500};

  explicit XkbDuzeni(Display* d);
  ~XkbDuzeni() override;
  XkbDuzeni(const XkbDuzeni&) = delete;
  XkbDuzeni& operator=(const XkbDuzeni&) = delete;

  // Bekleyen bildirimleri işler; `esitle` ise önce sunucuyla eşitlenir (o ana dek yapılmış
  // değişikliklerin bildirimleri gelsin).
  void guncelle(bool esitle);

  std::optional<TusVurusu> tus_bul(char16_t birim) override;
  std::uint16_t tarama_kodu(std::uint8_t vk) override { return vk; }
  // Ölü tuş simgeleri karakter sayılmadığından `tus_bul` onları hiç vermez.
  bool olu_tus_mu(std::uint8_t, std::uint8_t) override { return false; }
  bool caps_lock_acik() override;
  std::string duzen_kodu() override;
  std::string bildir() override;
  std::optional<char32_t> bildirilen_karakter(std::uint16_t tarama, bool genis, bool shift, bool altgr) override;
  std::optional<std::uint8_t> bildirilen_tus(std::uint16_t tarama, bool genis) override;

  // Tarama kodunun (klavyedeki yerinin) şimdiki haritadaki tuş kodu; yoksa 0.
  int konum_kodu(std::uint16_t tarama, bool genis) const;
  // Tuşun basınca etkin kıldığı gerçek değiştiriciler (eylemi ya da modmap'i); değiştirici değilse 0.
  unsigned degistirici_maskesi(int kc) const;
  // Kilit tuşu mu (Caps Lock, Num Lock, …): bırakılıp yeniden basılırsa kilit döner.
  bool kilit_tusu_mu(int kc) const;
  unsigned ucuncu_duzey_maskesi() const { return l3_maske_; }
  int shift_kodu() const { return shift_kc_; }
  int ucuncu_duzey_kodu() const { return l3_kc_; }

  // Düzende olmayan karakteri bir boş tuş koduna atar (en uzun süredir kullanılmayanı): tuş o
  // karakteri değiştiricilerden ve kilitlerden bağımsız yazar. Boş tuş yoksa boş.
  std::optional<KeyCode> gecici_ata(char32_t c);
  // Ömrü dolan (ya da `hepsi` ise bütün) geçici atamaları geri alır.
  void gecicileri_bosalt(bool hepsi);

 private:
  void haritayi_yukle();
  void bos_tuslari_bul();
  bool yalniz_gecici_tuslar(const XkbMapNotifyEvent& e) const;
  // Harita ya da grup, bildirilenden sonra değişti mi.
  bool bildirilenden_farkli() const;
  // Bu haritada tuşun (Shift/AltGr ve kilitlerle) yazdığı simge.
  KeySym konum_simgesi(XkbDescPtr x, int kc, int grup, bool shift, bool altgr) const;

  struct Atama {
    KeySym simge = NoSymbol;
    Saat::time_point son;
  };

  Display* d_;
  int olay_tabani_ = -1;
  XkbDescPtr xkb_ = nullptr;
  XkbDescPtr bildirilen_ = nullptr;
  int bildirilen_grup_ = 0;
  // Haritanın her yeniden okunuşunda artar; bildirilen haritanınki ayrıca tutulur.
  std::uint64_t harita_surumu_ = 0;
  std::uint64_t bildirilen_surumu_ = 0;
  int grup_ = 0;
  unsigned kilitli_ = 0;
  unsigned l3_maske_ = 0;
  int shift_kc_ = 0;
  int l3_kc_ = 0;
  std::vector<KeyCode> bos_;
  std::unordered_map<KeyCode, Atama> atanan_;
};

}  // namespace kestrova
