// Ed25519 cihaz anahtarı ve hesap kipi kanıtları: imza, doğrulama, kanıt metinleri.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "cekirdek/tel/baytlar.hpp"

namespace kestrova {

using Baytlar = std::vector<std::uint8_t>;
using AcikAnahtar = std::array<std::uint8_t, 32>;
using Imza = std::array<std::uint8_t, 64>;
// TLS oturumundan dışa aktarılan 32 baytlık bağlayıcı değer (E).
using Baglayici = std::array<std::uint8_t, 32>;

// Cihazın Ed25519 anahtar çifti: 32 baytlık açık yarı ve 32 baytlık gizli tohum.
// Gizli yarı nesne yok olurken sıfırlanır.
class AnahtarCifti {
 public:
  AnahtarCifti() = default;
  AnahtarCifti(const AnahtarCifti&);
  AnahtarCifti& operator=(const AnahtarCifti&);
  ~AnahtarCifti();

  // İşletim sisteminin rastgele kaynağından yeni bir çift.
  static AnahtarCifti uret();
  // Verilen 32 baytlık tohumdan türetilen çift.
  static AnahtarCifti tohumdan(std::span<const std::uint8_t, 32> tohum);

  const AcikAnahtar& acik() const { return acik_; }
  std::span<const std::uint8_t, 32> gizli() const { return tohum_; }

  // RFC 8032 Ed25519 imzası.
  Imza imzala(std::span<const std::uint8_t> mesaj) const;

 private:
  AcikAnahtar acik_{};
  std::array<std::uint8_t, 32> tohum_{};
};

// Bağlananın hesap kanıtının imzalandığı metin: hesap etiketi ‖ E (47 bayt).
Baytlar hesap_kaniti_metni(const Baglayici& e);
// Host kanıtının imzalandığı metin: host etiketi ‖ E (46 bayt).
Baytlar host_kaniti_metni(const Baglayici& e);

// Anahtar geçerli bir Ed25519 noktası değilse, imza tam 64 bayt değilse ya da doğrulama
// tutmazsa false; hiçbir zaman hata vermez.
bool hesap_imzasini_dogrula(std::span<const std::uint8_t> anahtar, std::span<const std::uint8_t> mesaj,
                            std::span<const std::uint8_t> imza);

}  // namespace kestrova
