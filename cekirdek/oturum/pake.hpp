// Parola kanıtı: Ed25519 grubunda simetrik SPAKE2 ve TLS oturumuna bağlı anahtar onayı.
//
// İki taraf da aynı rolü oynar: X = x·B + w·S, mesaj = 'S' ‖ X. Karşı mesaj Y ile
// K = x·(Y − w·S); anahtar = SHA-256(SHA-256(parola) ‖ SHA-256(kimlik) ‖ min(X,Y) ‖ max(X,Y) ‖ K).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "cekirdek/baglanti/imza.hpp"
#include "cekirdek/tel/hata.hpp"

namespace kestrova {

inline constexpr std::size_t PAKE_MESAJ_BOYU = 33;
inline constexpr std::uint8_t PAKE_YAN_ISARETI = 0x53;  // 'S'

using PakeAnahtari = std::array<std::uint8_t, 32>;
using OnayOzeti = std::array<std::uint8_t, 32>;

// Bir SPAKE2 başlangıcının gizli durumu. Kopyalanabilir (bağlanan taraf aynı durumu hostun
// her mesajıyla ayrı ayrı bitirir); her kopya yok olurken sıfırlanır.
class PakeDurumu {
 public:
  PakeDurumu(const PakeDurumu&);
  PakeDurumu& operator=(const PakeDurumu&);
  ~PakeDurumu();

  // Bu başlangıcın karşıya gidecek 33 baytlık mesajı.
  Baytlar mesaj() const;

 private:
  PakeDurumu() = default;
  friend PakeDurumu pake_baslat(std::string_view sifre);
  friend Sonuc<PakeAnahtari> pake_bitir(const PakeDurumu& durum, std::span<const std::uint8_t> karsi);

  std::array<std::uint8_t, 32> x_{};        // rastgele skaler
  std::array<std::uint8_t, 32> w_{};        // parola skaleri
  std::array<std::uint8_t, 32> nokta_{};    // X
  std::array<std::uint8_t, 32> sifre_ozeti_{};
};

// SPAKE2'yi sabit kimlikle ve verilen parolayla (UTF-8 baytları, boş olabilir) başlatır.
PakeDurumu pake_baslat(std::string_view sifre);
// Karşının mesajıyla bitirir. Yanlış uzunluk ya da yan işareti, geçersiz nokta veya
// birim öğeye düşen sonuç reddedilir.
Sonuc<PakeAnahtari> pake_bitir(const PakeDurumu& durum, std::span<const std::uint8_t> karsi);

// Karartma noktası S (sabit; testler değerini denetler).
const std::array<std::uint8_t, 32>& pake_karartma_noktasi();

// SHA-256(onay etiketi ‖ rol etiketi ‖ anahtar ‖ E).
OnayOzeti onay_ozeti(std::string_view rol, std::span<const std::uint8_t> anahtar, const Baglayici& e);
// Her anahtar için bağlananın rol etiketiyle özet, her başarısızlık için 32 sıfır bayt.
std::vector<OnayOzeti> onay_ozetleri(const std::vector<Sonuc<PakeAnahtari>>& sonuclar, const Baglayici& e);
// Sabit zamanlı karşılaştırma: 32 baytın hepsine bakar.
bool ozet_esit_mi(std::span<const std::uint8_t, 32> a, std::span<const std::uint8_t, 32> b);

// 32 baytı silen yardımcı (anahtarlar, parolalar).
void gizliyi_sil(std::span<std::uint8_t> gizli);

}  // namespace kestrova
