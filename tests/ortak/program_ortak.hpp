// Derlenmiş programı (ya da başka bir programı) alt süreç olarak çalıştırıp çıktılarını toplar.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::test {

struct ProgramSonucu {
  std::string cikti;  // standart çıktı
  std::string hata;   // standart hata
  int kod = -1;
};

// `program`ı argümanlarla çalıştırır (kabuk yok); `ortam` verilirse çağıranın ortamına eklenir
// ("AD=değer"; "AD" yalnız o değişkeni siler). `girdi` standart girdiye yazılır.
ProgramSonucu program_calistir(const std::filesystem::path& program, const std::vector<std::string>& argumanlar,
                               const std::vector<std::string>& ortam = {}, const std::string& girdi = "");

// Kendi Xvfb sunucusu (boş bir ekran numarasıyla); nesne yok olunca durdurulur.
class SanalEkran {
 public:
  SanalEkran();
  ~SanalEkran();
  SanalEkran(const SanalEkran&) = delete;
  SanalEkran& operator=(const SanalEkran&) = delete;
  bool hazir() const { return !ad_.empty(); }
  const std::string& ad() const { return ad_; }  // ":N"

 private:
  int pid_ = -1;
  std::string ad_;
};

}  // namespace kestrova::test
