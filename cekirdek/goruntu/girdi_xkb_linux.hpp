// XKB'nin klavye bilgileri: sunucunun düzen adlarından klavye düzeni kodu, tarama kodlarının XKB
// tuş adları (tuşun klavyedeki yeri), tuş simgeleriyle karakterler arası çeviri ve bir X ekranının
// düzenini izleyen küçük bir bağlantı (görüntüleyici kendi klavyesi için kullanır).
//
// Düzen kodu: "tr" → "tr-q", "tr(f)" → "tr-f", "us" → "en-us"; Windows'ta karşılığı olan öbür
// düzenler o düzenin 32 bitlik değerinin sekiz onaltılık rakamı ("de" → "04070407"), karşılığı
// olmayan düzen ya da çeşit (us(dvorak), de(nodeadkeys), …) adından türetilen sabit bir sayınınki:
// iki taraf yalnız kodları karşılaştırır, başka başka düzenlerin kodu aynı çıkmamalıdır.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _XDisplay Display;

namespace kestrova::xkb {

struct DuzenAdi {
  std::string duzen;  // "tr"
  std::string cesit;  // "f"; çeşitsiz düzende boş
  bool operator==(const DuzenAdi&) const = default;
};

// Sunucunun derlediği simge bileşenlerinden ("pc+us+tr(f):2+inet(evdev)+group(alt_shift_toggle)")
// her grubun düzeni; dizinin sırası grup sırasıdır (en çok 4), düzeni bulunamayan grup boş.
std::vector<std::optional<DuzenAdi>> simge_duzenleri(std::string_view simgeler);
// _XKB_RULES_NAMES'in düzen ve çeşit listelerinden ("us,tr" ve ",f") grupların düzenleri.
std::vector<DuzenAdi> kural_duzenleri(std::string_view duzenler, std::string_view cesitler);
// Düzenin kodu (yukarıdaki kural).
std::string duzen_kodu(const DuzenAdi& d);

// Tarama kodunun (genişletilmiş bayrağıyla) XKB tuş adı, ör. 0x1E → "AC01"; tabloda yoksa boş.
std::string_view tarama_tus_adi(std::uint16_t tarama, bool genis);
// Tuş adı bilinmeyen sunucular için evdev tuş kodu (Linux tuş kodu + 8); karşılığı yoksa 0.
unsigned tarama_evdev_kodu(std::uint16_t tarama, bool genis);

// Tuş simgesinin yazdığı karakter (Unicode, Latin ve eski ulusal simgeler; Return, Tab, BackSpace
// denetim karakterleridir); karakter yazmayan simgede 0.
char32_t simge_karakteri(std::uint32_t simge);
// Karakterin tuş simgesi (eski bir ulusal simgesi varsa o; yoksa 0x01000000 + kod noktası).
std::uint32_t karakter_simgesi(char32_t c);
// Ölü tuş simgesi mi (dead_acute, dead_circumflex, …).
bool olu_simge_mi(std::uint32_t simge);

// Ekranın şimdiki grubunun düzen kodu (sunucunun simge adlarından, olmazsa _XKB_RULES_NAMES'ten).
std::string sunucu_duzen_kodu(Display* d);
// Ekranın sağ Alt tuşu şimdiki grupta üçüncü düzey kaydırması mı (AltGr; ABD düzeninde Alt'tır).
bool sag_alt_altgr_mi(Display* d);

// Bir X ekranının klavye düzenini kendi bağlantısıyla izler: düzen ya da grup değişince yeniden
// okur. Bildirimler bloklamadan, `degisti` çağrılınca işlenir.
class DuzenIzleyici {
 public:
  // `ekran` boşsa DISPLAY. Bağlanamazsa `hazir()` yanlıştır.
  explicit DuzenIzleyici(const char* ekran = nullptr);
  ~DuzenIzleyici();
  DuzenIzleyici(const DuzenIzleyici&) = delete;
  DuzenIzleyici& operator=(const DuzenIzleyici&) = delete;
  bool hazir() const { return d_ != nullptr; }
  // Bekleyen bildirimleri işler; düzen ya da grup değiştiyse kodu ve AltGr bilgisini yeniden okur ve
  // true döndürür.
  bool degisti();
  const std::string& kod() const { return kod_; }
  bool sag_alt_altgr() const { return altgr_; }

 private:
  void oku();
  Display* d_ = nullptr;
  int olay_tabani_ = -1;
  std::string kod_;
  bool altgr_ = false;
};

}  // namespace kestrova::xkb
