// Orta alanın ve pencere ev sahibinin kararları (ImGui'siz): bildirim şeritleri, pencerenin
// kimliği ve dışarıdan (Escape, arka plan) kapanma kuralı, bağlantı isteğinin geri sayımı, adres
// defteri sayfasının düzeni, gelen oturumu kesmek.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "kestrova/arayuz/uygulama_turleri.hpp"

namespace kestrova::ana {

struct Uygulama;

// ---- Bildirim şeridi ----

struct OturumSeridi {
  std::string ad;
  std::uint32_t numara = 0;
  std::uint64_t saniye = 0;
  std::optional<std::string> aktarim;
};
struct BildirimSeridi {
  std::optional<OturumSeridi> oturum;
  std::optional<std::string> hata;    // `baglanti_hatasi`, yoksa `defter_hatasi`
  std::optional<std::string> gecici;  // 4 s dolmamış bildirim
  // Kendiliğinden değişen bir şey varsa yeniden çizimin en geç gecikmesi: oturum 1 s, bildirim 0,5 s.
  std::optional<std::chrono::milliseconds> yenile;
  bool bos() const { return !oturum && !hata && !gecici; }
};
// Geçici bildirim 4 tam saniyede gider (gelecekteki başlangıç 0 s sayılır).
bool bildirim_suresi_doldu(std::chrono::steady_clock::time_point zaman, std::chrono::steady_clock::time_point simdi);
// Şeridin bu karedeki içeriği; süresi dolan bildirimi siler. Aktarım satırı yalnız kanal
// bağlantısında (host kanalın ardındayken) okunur.
BildirimSeridi bildirim_seridi(Uygulama& u, std::chrono::steady_clock::time_point simdi);
// "Kapat": iki hata metni de silinir.
void hatalari_kapat(Uygulama& u);

// Gelen oturumu bitirir: kanal bağlantısı varsa `Kes` gönderir, yoksa kendi hostun kesme
// sinyalini verir.
void baglantiyi_kes(Uygulama& u);

// ---- Pencere ev sahibi ----

enum class DisKapanma : std::uint8_t { Her, BeklemiyorsaKapanir, Asla };
// Escape ya da arka plana tıklama: türün kuralı.
DisKapanma dis_kapanma(const Pencere& pencere);
// Kurala ve bekleme bayrağına göre bu pencere dışarıdan kapanır mı.
bool disaridan_kapanir(Pencere& pencere);
// Kipli pencerenin kimliği: her pencere için aynı, yalnız hesap penceresinde adımını belirleyen
// değerleri de kapsar (adım değişince pencere yeniden yerleşir).
std::string pencere_kimligi(const Pencere& pencere);

// Pencere ev sahibinin son adımı: kapandıysa ya da çizilirken `acik` yeni bir pencere aldıysa
// çıkarılan kayıt düşer; değilse geri konur.
void pencereyi_geri_koy(std::optional<Pencere>& acik, Pencere alinan, bool kapansin);

// ---- Bağlantı isteği ----

inline constexpr std::chrono::seconds ONAY_SURESI{30};
// 30 s eksi geçen süre, aşağı yuvarlanmış tam saniye; 30 s dolunca 0.
std::uint64_t kalan_saniye(std::chrono::steady_clock::time_point acilis, std::chrono::steady_clock::time_point simdi);
std::string baglanti_istegi_metni(const std::string& ad, std::uint64_t kalan);

// ---- Adres defteri sayfası ----

inline constexpr float DEFTER_YAN_GENISLIGI = 244;
inline constexpr float DEFTER_DETAY_GENISLIGI = 318;
inline constexpr float DEFTER_DETAY_ESIGI = 1060;
// Ayrıntı sütunu, herhangi bir panelden önce ölçülen genişlik eşiği aşınca.
inline bool defter_detayi_gorunur(float genislik) { return genislik >= DEFTER_DETAY_ESIGI; }

}  // namespace kestrova::ana
