// Yerel kanalın ham sınama istemcisi: bir oturumun kanalına (istenirse başka bir hesabın kimliğiyle)
// bağlanır, satır yazar ve gelen satırları süre sınırıyla okur. Kanalın ne gönderdiği bayt bayt
// görülür.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kestrova::test {

class HamBoru {
 public:
  // `hesap`: bağlanırken bu iş parçacığının etkin kimliği (kanal ucun kimliğini bağlanırken görür).
  static std::optional<HamBoru> baglan(std::uint32_t oturum, std::optional<uid_t> hesap = std::nullopt);
  HamBoru(HamBoru&& o) noexcept;
  HamBoru& operator=(HamBoru&& o) noexcept;
  ~HamBoru();

  // Satırı ve bir LF'yi yazar.
  bool yaz(const std::string& satir);
  // Ham baytları yazar.
  bool ham_yaz(const std::string& baytlar);
  // Sıradaki satır; süre dolarsa ya da kanal kapanırsa yok.
  std::optional<std::string> satir(std::chrono::milliseconds sure = std::chrono::seconds(10));
  // Süre boyunca gelen bütün satırlar.
  std::vector<std::string> satirlar(std::chrono::milliseconds sure);
  // Kanal süre içinde kapandı mı (öncesinde gelen satırlar atlanır).
  bool kapandi(std::chrono::milliseconds sure = std::chrono::seconds(10));
  std::uint64_t alinan_bayt() const { return alinan_; }
  // Kanalın öteki ucunu dinleyen süreç (hostun süreç numarası).
  std::optional<std::uint32_t> karsi_surec() const;
  void kapat();

 private:
  explicit HamBoru(int fd) : fd_(fd) {}
  int fd_ = -1;
  std::string tampon_;
  bool kapali_ = false;
  std::uint64_t alinan_ = 0;
};

// Ayrı süreçte kanal sunucusu taklidi: `oturum`un kanalını verilen hesapla dinler (uç, dinleyenin
// kimliğini görür), her bağlanana `ilk` satırını yazar; `kapat` ise ardından bağlantıyı kapatır.
// Nesne yok olunca süreç öldürülür.
class SahteBoruSunucusu {
 public:
  SahteBoruSunucusu(std::uint32_t oturum, uid_t hesap, std::string ilk, bool kapat);
  ~SahteBoruSunucusu();
  SahteBoruSunucusu(const SahteBoruSunucusu&) = delete;
  SahteBoruSunucusu& operator=(const SahteBoruSunucusu&) = delete;

 private:
  pid_t pid_ = -1;
};

// `is`i ayrı bir iş parçacığında, etkin kimliği `hesap` (birincil grubuyla, ek grupsuz) olarak
// çalıştırır ve bitmesini bekler. Yalnız kökte; kimlik yalnız o iş parçacığında değişir.
void kimlikle_calistir(uid_t hesap, const std::function<void()>& is);

// Satırın `tur`u ("{\"tur\":\"Durum\"…" → "Durum"); JSON değilse boş.
std::string satir_turu(const std::string& satir);

}  // namespace kestrova::test
