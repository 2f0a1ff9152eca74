// Tepsi penceresinin içeriği: oturum şeridi (logo, durum noktası, görüntüleyicinin adı, oturum
// saati, aktarım hapı, kırmızı kesme düğmesi) ya da onay istemi. Yalnız çizer; kullanıcının ne
// yaptığını bir eylem olarak döndürür. Renkler paletin koyu satırından ve birkaç sabit renkten.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kestrova/arayuz/pencere.hpp"
#include "kestrova/arayuz/tema.hpp"
#include "kestrova/tepsi/tepsi_modeli.hpp"

namespace kestrova {

struct SeritIcerigi {
  SeritKipi kip = SeritKipi::Bos;
  Palet palet = palet_yap(true);
  std::optional<Doku> logo;
  // Şerit.
  std::string ad;
  std::string saat;
  std::optional<AktarimSatiri> aktarim;
  // Onay istemi.
  std::string onay_adi;
  int kalan_saniye = 30;
};

enum class SeritEylemi : std::uint8_t { Yok, Kes, SurukleBasla, Surukle, SurukleBitti, IzinVer, Reddet };

struct SeritCizimi {
  SeritEylemi eylem = SeritEylemi::Yok;
  // Şeridin bu içerikle istediği genişlik (yerleşim kuralları bunu uygular).
  float istenen_genislik = SERIT_EN_AZ;
};

// Pencerenin bütün alanını kaplayan çerçevesiz bir ImGui penceresinde içeriği çizer.
SeritCizimi seridi_ciz(const SeritIcerigi& icerik);

// Şeridin sabit renkleri.
inline constexpr RenkRgba LOGO_RENGI = onaltilik(0x9CB3FF);
inline constexpr RenkRgba KES_RENGI = onaltilik(0xE5484D);
inline constexpr RenkRgba KES_USTUNDE_RENGI = onaltilik(0xF04E48);

}  // namespace kestrova
