// `kestrova sina`: penceresiz uçtan uca sınama istemcisi. Hedefe bir görüntüleyici gibi ulaşır,
// şifreyle oturum açar, uzak bilgisayarı sabit bir girdi betiğiyle sürer ve son ekran resmini
// PPM dosyasına yazar. Bu başlık betiklerin ve çıktıların saf parçalarını da verir (sınanır).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cekirdek/tel/mesaj.hpp"

namespace kestrova {

enum class SinaBetigi : std::uint8_t { Notepad, Yetki, Calistir, Yok, Hiz };

struct SinaSecenekleri {
  SinaBetigi betik = SinaBetigi::Notepad;
  std::optional<std::uint8_t> ekran;            // gönderilecek EkranSec değeri (0 tabanlı)
  bool ctrl_alt_del = false;
  std::optional<std::pair<double, double>> tikla;  // ekranın oranları
};

// Seçenekler: `--betik`, `--ekran`, `--ctrl-alt-del`, `--tikla`; okunamayanlar sessizce yok sayılır.
SinaSecenekleri sina_secenekleri_oku(const std::vector<std::string>& sozcukler);
bool ctrl_alt_del_secenegi(const std::vector<std::string>& sozcukler);

// Betiğin bir adımı: bir girdi olayı ya da bir bekleme.
using BetikAdimi = std::variant<GirdiOlayi, std::chrono::milliseconds>;

// Seçili betiğin resim kaydından önceki adımları (`yetki` için boş).
std::vector<BetikAdimi> betik_adimlari(const SinaSecenekleri& s);
// Resim kaydedildikten ve veda gönderildikten sonraki adımlar (yalnız `calistir`: Escape, 0,3 s).
std::vector<BetikAdimi> betik_kapanis_adimlari(const SinaSecenekleri& s);

// "P6 {w} {h} 255\n", ardından her piksel için kırmızı, yeşil, mavi (0x00RRGGBB).
std::string ppm_yap(const std::vector<std::uint32_t>& pikseller, std::uint32_t genislik, std::uint32_t yukseklik);

// Hostun iletisinin konsol satırı ("Monitörler: …", "Karşı taraf …"); öteki iletiler için yok.
std::optional<std::string> host_iletisi_satiri(const OturumMesaji& m);

namespace sina_metni {
inline constexpr std::string_view HIC_KARE = "hiç kare gelmedi";
inline constexpr std::string_view YANIT_GELMEDI = "yanıt gelmedi";
inline constexpr std::string_view YENIDEN_BAGLANILAMADI = "yeniden bağlanılamadı";
inline constexpr std::string_view OTURUM_KAPANDI = "oturum kapandı; gönderilemedi";
inline constexpr std::string_view KLAVYE = "bilinmiyor";
}  // namespace sina_metni

}  // namespace kestrova
