// Bir programı sözde uçbirimde çalıştırma: standart girdi, çıktı ve hata uçbirimin ikinci ucudur.
// Sınama kullanıcının yazdığını uçbirime yazar ve ekranda görüneni (programın çıktısı ve
// uçbirimin yankısı) okur; programın yankıyı kapatıp kapatmadığı uçbirimin ayarından görülür.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace kestrova::test {

class UcBirimdekiProgram {
 public:
  // `ortam`: program_calistir'daki gibi ("AD=değer" ekler, "AD" siler).
  UcBirimdekiProgram(const std::filesystem::path& program, const std::vector<std::string>& argumanlar,
                     const std::vector<std::string>& ortam = {});
  ~UcBirimdekiProgram();
  UcBirimdekiProgram(const UcBirimdekiProgram&) = delete;
  UcBirimdekiProgram& operator=(const UcBirimdekiProgram&) = delete;

  bool basladi() const { return pid_ > 0; }
  // Uçbirimin yankısı açık mı (kullanıcının yazdığı ekranda görünür mü).
  bool yanki_acik() const;
  // Yankı kapanana (program şifreyi okumaya başlayana) ya da süreç bitene dek bekler, bu arada
  // ekranda görüneni okur; yankı kapandıysa true. Sınır yalnız asılı kalmaya karşıdır.
  bool yanki_kapanmasini_bekle(std::chrono::seconds sinir = std::chrono::seconds(60));
  // Ekranda `metin` görünene (ya da süreç bitene) dek okur; göründüyse true.
  bool ekranda_bekle(std::string_view metin, std::chrono::seconds sinir = std::chrono::seconds(60));
  // Kullanıcı yazar (satır sonuyla birlikte verilir).
  void yaz(std::string_view metin);
  // Süreç bitene dek ekranda görüneni okur; çıkış kodu (sinyalle bittiyse 128 + sinyal), süre
  // dolarsa yok.
  std::optional<int> bitmesini_bekle(std::chrono::seconds sinir = std::chrono::seconds(60));
  // Şimdiye dek ekranda görünen her şey.
  const std::string& ekran() const { return ekran_; }

 private:
  void oku(int bekleme_ms);
  pid_t pid_ = -1;
  int ana_ = -1;
  std::string ekran_;
  std::optional<int> kod_;
};

}  // namespace kestrova::test
