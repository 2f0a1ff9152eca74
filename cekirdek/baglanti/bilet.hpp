// Kabul edilmiş bir bağlantı biletinin sonucu (hesap kipi) ve kişisel biletle açılmış bir oturumun
// paylaşım denetimi.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kestrova {

struct BiletSonucu {
  // Oturumda izleyicinin adı olarak gösterilen metin.
  std::string gorunen_ad;
  // Bileti tanıtan alanlar (paylaşım denetimine olduğu gibi verilir): kişisel biletlerde
  // paylaşım kimliği ve izleyicinin açık anahtarı.
  std::optional<std::string> paylasim_id;
  std::optional<std::array<std::uint8_t, 32>> bakan;
  // Yalnız izleme (tam denetim bunun tersidir).
  bool yalniz_izleme = false;
  // Her bağlantıda yerel kullanıcıya sorulsun.
  bool sor = false;

  bool operator==(const BiletSonucu&) const = default;
};

// Kişisel biletle açılmış oturumun dönemli denetiminde sorulan: biletin paylaşım kimliği (yoksa
// yok) ve izleyicinin açık anahtarı.
struct PaylasimSorgusu {
  std::optional<std::string> paylasimId;
  std::array<std::uint8_t, 32> bakan{};
  bool operator==(const PaylasimSorgusu&) const = default;
};

// Denetimin yanıtı: paylaşım artık geçersiz, geçerli ya da (sunucuya sorulamadı, yanıt
// kullanılamadı) belirsiz. Yalnız Gecersiz oturumu kapatır.
enum class Gecerlilik : std::uint8_t { Gecersiz = 0, Gecerli = 1, Belirsiz = 2 };

// Kişisel biletin sonucu dönemli denetime girer: paylaşım bilgisi yalnız onda bulunur.
inline std::optional<PaylasimSorgusu> paylasim_sorgusu(const BiletSonucu& b) {
  if (!b.bakan) return std::nullopt;
  return PaylasimSorgusu{b.paylasim_id, *b.bakan};
}

}  // namespace kestrova
