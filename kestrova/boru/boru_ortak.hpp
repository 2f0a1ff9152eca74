// Yerel kanalın iki ucunun ortağı: kanalın adı ve satır bölücü.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrova {

// Bir oturumun kanalının adı: "Kestrova-" ve oturum kimliği.
std::string boru_adi(std::uint32_t oturum);
// Bu sürecin oturumunun kanalı.
std::string boru_adi();
// Bu sürecin oturum kimliği (bulunamazsa 0).
std::uint32_t oturum_kimligi();

// Bir satırın en çok bu kadarı tutulur; fazlası bir sonraki LF'ye dek atılır ve satır reddedilir.
inline constexpr std::size_t BORU_SATIR_SINIRI = 1024 * 1024;

// Gelen baytları LF'lerden satırlara böler. Tamamlanan her satır için `f(satir)` çağrılır; sınırı
// aşan satır hiç verilmez (yalnız `reddedilen()` sayacı artar) ve bellekte sınır kadar yer tutar.
class SatirBolucu {
 public:
  explicit SatirBolucu(std::size_t sinir = BORU_SATIR_SINIRI) : sinir_(sinir) {}

  template <class F>
  void ekle(std::string_view baytlar, F&& f) {
    while (!baytlar.empty()) {
      const auto lf = baytlar.find('\n');
      const std::string_view parca = baytlar.substr(0, lf);
      if (!asildi_) {
        if (yarim_.size() + parca.size() > sinir_) {
          asildi_ = true;
          yarim_.clear();
          yarim_.shrink_to_fit();
        } else {
          yarim_.append(parca);
        }
      }
      if (lf == std::string_view::npos) return;
      baytlar.remove_prefix(lf + 1);
      if (asildi_) {
        ++reddedilen_;
      } else {
        f(std::string_view(yarim_));
      }
      yarim_.clear();
      asildi_ = false;
    }
  }
  std::size_t reddedilen() const { return reddedilen_; }
  // Henüz tamamlanmamış satırın tutulan baytları.
  std::size_t bekleyen() const { return yarim_.size(); }

 private:
  std::size_t sinir_;
  std::string yarim_;
  bool asildi_ = false;
  std::size_t reddedilen_ = 0;
};

}  // namespace kestrova
