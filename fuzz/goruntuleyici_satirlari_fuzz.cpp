// Görüntüleyici alt sürecinin ana pencereye yazdığı satırlar: standart çıktının "@baglandi" ve
// "@kalici" satırları, standart hatanın "Hata: " ve "Bağlantı bitti: " satırları. Bunlar hostun
// adını ve metinlerini taşır; girdi alt sürecin yazdığı baytlardır ve pencerenin iki okuyucusuna
// (satırlara bölme, 64 KiB sınırı) bir dosyadan verilir. Her girdide çökme ya da sınırsız bellek
// olmamalı; çıkan her ad ve hata metni tek bir satırın parçası olmalı ve en çok 64 KiB olmalı;
// okunan bağlantı satırı yeniden yazılınca aynı değerleri vermeli.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "kestrova/arayuz/goruntuleyici_sureci.hpp"

namespace {

using namespace kestrova;
using namespace kestrova::ana;

constexpr std::size_t EN_UZUN = 65536;

// Girdinin baytlarını taşıyan, başına sarılmış bir bellek dosyası.
int dosya_yap(std::string_view girdi) {
  const int fd = ::memfd_create("satirlar", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  std::size_t yazilan = 0;
  while (yazilan < girdi.size()) {
    const ssize_t n = ::write(fd, girdi.data() + yazilan, girdi.size() - yazilan);
    if (n <= 0) std::abort();
    yazilan += static_cast<std::size_t>(n);
  }
  if (::lseek(fd, 0, SEEK_SET) != 0) std::abort();
  return fd;
}

void tek_satir_parcasi(std::string_view girdi, std::string_view parca) {
  if (parca.size() > EN_UZUN || parca.find('\n') != std::string_view::npos) std::abort();
  if (girdi.find(parca) == std::string_view::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  const std::string_view girdi(reinterpret_cast<const char*>(veri), boy);

  // Tek satır olarak: ayrıştırılan bağlantı satırı yeniden yazılınca aynı değerler.
  if (auto b = baglandi_satiri(girdi)) {
    auto yeniden = baglandi_satiri(fmt::format("@baglandi {} {}", b->numara, b->ad));
    if (!yeniden || yeniden->numara != b->numara || yeniden->ad != b->ad) std::abort();
  }
  if (auto h = hata_satiri(girdi); h && !girdi.ends_with(*h)) std::abort();

  // Pencerenin okuyucuları.
  SonucKanali kanal;
  const int cikti = dosya_yap(girdi);
  goruntuleyici_ciktisini_oku(cikti, 7, kanal, nullptr);
  ::close(cikti);
  std::size_t satir = 1;
  for (char c : girdi) satir += c == '\n';
  std::size_t sonuc = 0;
  while (auto s = kanal.hemen_al()) {
    ++sonuc;
    if (const auto* b = std::get_if<sonuclar::GoruntuleyiciBaglandi>(&s->deger)) {
      if (b->kimlik != 7) std::abort();
      tek_satir_parcasi(girdi, b->ad);
    } else if (const auto* k = std::get_if<sonuclar::KaliciKullanildi>(&s->deger)) {
      if (k->kimlik != 7) std::abort();
    } else {
      std::abort();
    }
  }
  if (sonuc > satir) std::abort();

  auto kilit = std::make_shared<std::mutex>();
  auto son = std::make_shared<std::optional<std::string>>();
  goruntuleyici_hatalarini_oku(dosya_yap(girdi), kilit, son);
  if (*son) tek_satir_parcasi(girdi, **son);
  return 0;
}
