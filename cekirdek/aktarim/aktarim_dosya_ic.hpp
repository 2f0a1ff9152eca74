// Dosya aktarımının işletim sistemine özgü küçük işleri (aktarim_dosya_<platform>.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace kestrova::aktarim_ic {

// `kaynak`ı `hedef` adına, hedefte bir şey varsa hiç dokunmadan taşır. 0 ya da errno benzeri kod:
// hedef varsa EEXIST; taşıma bu yolla olamıyorsa (başka birim) EXDEV.
int yeni_ada_tasi(const std::filesystem::path& kaynak, const std::filesystem::path& hedef);
int hedef_var_kodu();
int birim_farkli_kodu();

// `kaynak`ı yeni bir `hedef` dosyasına kopyalar; hedef varsa EEXIST ile hiç yazmadan döner.
int dislamali_kopyala(const std::filesystem::path& kaynak, const std::filesystem::path& hedef);

// Sembolik bağın kendi boyu ve son yazılma zamanı (Unix saniyesi), gösterdiği dosyanınki değil;
// okunamazsa yok.
struct BagBilgisi {
  std::uint64_t boyut = 0;
  std::uint64_t zaman = 0;
};
std::optional<BagBilgisi> bag_bilgisi(const std::filesystem::path& bag);

// Bir aktarım klasörünün "sürüyor" kilidi: tutulduğu sürece temizlik (bu ya da başka süreçte)
// klasörü silmez. Klasör yoksa açılır.
std::shared_ptr<void> grup_kilidi_tut(const std::filesystem::path& klasor);
// Klasörü şu an bir süreç (bu süreç dahil) sürmekte olan grup diye tutuyor mu.
bool grup_kilitli_mi(const std::filesystem::path& klasor);

}  // namespace kestrova::aktarim_ic
