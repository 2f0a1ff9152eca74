// Yerel ağda host bulma: sorgu ve duyuru metinleri, duyuru çözücüsü ve yanıtlayıcının kararı.
//
// Görüntüleyici UDP 7071'e kısa bir sorgu yayınlar; eşleşen host "KSTV!numara;port;ad" duyurusuyla
// yanıt verir. Buradaki işlevler soket açmaz: yanıtlayıcının döngüsü gelen datagramı
// `KesifYaniticisi::yanit` ile değerlendirir ve yalnız dönen duyuruyu gönderir.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cekirdek/tel/kilitli.hpp"

namespace kestrova {

inline constexpr std::uint16_t KESIF_PORTU = 7071;
// Yanıtlayıcının alma tamponu; geçerli her sorgu buna sığar.
inline constexpr std::size_t KESIF_TAMPONU = 128;
// Duyurudaki adın en çok Unicode skaler değeri.
inline constexpr std::size_t DUYURU_AD_SINIRI = 64;

inline constexpr std::string_view SORGU_ONEKI = "KSTV?";
inline constexpr std::string_view TAKMA_AD_ONEKI = "KSTV?@";
inline constexpr std::string_view TARAMA_SORGUSU = "KSTV?*";
inline constexpr std::string_view DUYURU_ONEKI = "KSTV!";

// Bir hostun çözülmüş yerel ağ duyurusu.
struct YerelDuyuru {
  std::uint32_t numara = 0;
  std::uint16_t port = 0;  // hostun QUIC dinleyicisi
  std::string ad;          // bilgisayar adı (boş olabilir)
  bool operator==(const YerelDuyuru&) const = default;
};

// Hostun takma adı: host çalışırken değişebilir, her takma ad sorgusunda yeniden okunur.
using TakmaAdHucresi = Kilitli<std::optional<std::string>>;

// "KSTV?{numara}", numara düz onlu biçimde (gruplama yok).
std::string numara_sorgusu_yap(std::uint32_t numara);
// "KSTV?@{takma ad}", takma ad olduğu gibi (küçük harfe çevirmek sorgulayanın işi).
std::string takma_ad_sorgusu_yap(std::string_view takma_ad);

// "KSTV!{numara};{port};{ad}": addaki her ';' atılır, kalanın ilk 64 karakteri tutulur.
std::string duyuru_metni_yap(std::uint32_t numara, std::uint16_t port, std::string_view ad);

// Bir duyuru metnini çözer; bozuk her metin için yok (hiç başarısız olmaz).
std::optional<YerelDuyuru> duyuru_coz(std::string_view metin);
std::optional<YerelDuyuru> duyuru_coz(std::span<const std::uint8_t> baytlar);

// Tarama sorgusuna yanıt verilip verilmeyeceği: `yerel_ag` ayarı açık ve host hızlı destek
// kipinde değilse.
constexpr bool tarama_acik_mi(bool yerel_ag, bool hizli_destek) { return yerel_ag && !hizli_destek; }

// Hostun numarası: sinyal sunucusu başka bir numara verince değişir.
using NumaraHucresi = std::atomic<std::uint32_t>;

// Yanıtlayıcının soketsiz yarısı. Port ve ad başlangıçtaki değerlerdir; numara ve takma ad her
// sorguda hücrelerinden okunur (sunucunun sonradan verdiği numara da yanıtlanır). Hücreler
// paylaşılır ve yanıtlayıcıdan uzun yaşamalıdır.
class KesifYaniticisi {
 public:
  KesifYaniticisi(const NumaraHucresi& numara, std::uint16_t port, std::string_view ad, TakmaAdHucresi& takma_ad,
                  bool tarama);

  // Gelen datagrama yanıt verilecekse gönderilecek duyuru, değilse yok. `kesik`: datagram alma
  // tamponundan uzundu (hiçbir geçerli sorgu o kadar uzun değildir; yanıtsız kalır).
  std::optional<std::string> yanit(std::span<const std::uint8_t> datagram, bool kesik = false) const;
  std::optional<std::string> yanit(std::string_view datagram, bool kesik = false) const;

  // Şu anki numarayla duyuru ve numara sorgusu.
  std::string duyuru() const;
  std::string numara_sorgusu() const;

 private:
  const NumaraHucresi& numara_;
  std::uint16_t port_;
  std::string ad_;
  TakmaAdHucresi& takma_ad_;
  bool tarama_;
};

}  // namespace kestrova
