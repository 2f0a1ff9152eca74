// Hızlı destek kaydının alınışı: GET "{taban}/kestrova/hizli/{kod}" (en çok 3 deneme; yalnız
// taşıma hatasında 2 s arayla yeniden; 400 ve üstü hemen vazgeçer), `logo` JSON true ise bir kez
// "{taban}/kestrova/hizli/{kod}/logo" (gövdenin en çok 524288 baytı; çözülemeyen resim logo yok
// demektir), `ad` bir JSON metni olmalı (ilk 60 karakteri), `metin` metinse ilk 160 karakteri,
// `yalnizFirma` JSON mantıksalsa değeri, değilse true. Karakterler Unicode karakteridir.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kestrova/arayuz/pencere.hpp"
#include "kestrova/kayitlar/json.hpp"

namespace kestrova {

struct HizliBilgi {
  std::string kod;
  std::string ad;
  std::optional<std::string> metin;
  std::optional<RgbaResim> logo;
  bool yalniz_firma = true;
};

inline constexpr std::size_t LOGO_BAYT_SINIRI = 524288;
// Logonun çözülme sınırı (piksel): küçük bir dosyanın dev bir resim bildirmesi belleği büyütemez.
inline constexpr unsigned long long LOGO_PIKSEL_SINIRI = 1024ull * 1024;
inline constexpr std::chrono::seconds HIZLI_DENEME_ARALIGI{2};

// Kaydın alanları, çözülmüş yanıttan ve (varsa) logonun baytlarından. `ad` metin değilse yok.
std::optional<HizliBilgi> hizli_bilgi_coz(std::string_view kod, const json::Deger& yanit,
                                          const std::optional<std::string>& logo_png);
// Yanıtın `logo` üyesi JSON true mu.
bool logo_istendi(const json::Deger& yanit);

struct HizliAlmaCevresi {
  // Denemeler arasındaki bekleme (sınamalar kısaltır).
  std::function<void(std::chrono::milliseconds)> uyu;
};

// Kaydı alır; vazgeçilirse yok (hiçbir şey yazılmaz, gösterilmez).
std::optional<HizliBilgi> hizli_bilgi_al(std::string_view kod, const HizliAlmaCevresi& cevre = {});

}  // namespace kestrova
