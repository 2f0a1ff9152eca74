// Derlenmiş programı (ya da başka bir programı) alt süreç olarak çalıştırma: bitene dek çalıştırıp
// çıktılarını toplamak (`program_calistir`) ya da arka planda çalıştırıp çıktısını satır satır
// okumak (`CalisanProgram`, ör. `kestrova host`). İkisi de aynı başlatıcıyı kullanır: kabuk yok,
// program adı yol ayırıcısı içermiyorsa PATH'te aranır.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kestrova::test {

// Koşul tutana dek (en çok `sinir`) kısa aralıklarla yoklar; tuttuysa true. Sınır yalnız asılı
// kalmaya karşıdır.
bool bekle(const std::function<bool()>& kosul, std::chrono::milliseconds sinir = std::chrono::seconds(120));
// Koşul `sure` boyunca her yoklamada tutuyor mu (bir "hiç olmaz" denetimi: süre beklenen bir şey
// için değil, gözlemin kendisi içindir); ilk tutmayışta false döner.
bool hep_tutar(const std::function<bool()>& kosul, std::chrono::milliseconds sure);

struct ProgramSonucu {
  std::string cikti;  // standart çıktı
  std::string hata;   // standart hata
  int kod = -1;       // çıkış kodu (sinyalle bittiyse 128 + sinyal); başlatılamadıysa -1
};

// `program`ı argümanlarla çalıştırır; `ortam` verilirse çağıranın ortamına eklenir ("AD=değer";
// "AD" yalnız o değişkeni siler). `girdi` standart girdiye yazılır.
ProgramSonucu program_calistir(const std::filesystem::path& program, const std::vector<std::string>& argumanlar,
                               const std::vector<std::string>& ortam = {}, const std::string& girdi = "");

// Arka planda çalışan bir program: çıktısı satır satır okunur, nesne yok olurken süreç
// sonlandırılır. Standart girdisi boştur.
class CalisanProgram {
 public:
  // `ortam`: program_calistir'daki gibi.
  CalisanProgram(const std::filesystem::path& program, const std::vector<std::string>& argumanlar,
                 const std::vector<std::string>& ortam = {});
  ~CalisanProgram();
  CalisanProgram(const CalisanProgram&) = delete;
  CalisanProgram& operator=(const CalisanProgram&) = delete;

  // Standart çıktıda `satir`a eşit bir satır görülene (ya da süreç bitene, süre dolana) dek okur;
  // görüldüyse true. Sınır yalnız asılı kalmaya karşıdır.
  bool satiri_bekle(const std::string& satir, std::chrono::seconds sinir = std::chrono::seconds(60));
  // Aynısı, `bas` ile başlayan ya da `uyan`ın tuttuğu bir satır için.
  bool satir_basini_bekle(const std::string& bas, std::chrono::seconds sinir = std::chrono::seconds(60));
  bool satir_bekle(const std::function<bool(const std::string&)>& uyan,
                   std::chrono::seconds sinir = std::chrono::seconds(60));
  // Koşul tutana dek (çıktı okunarak) bekler.
  bool bekle(const std::function<bool()>& kosul, std::chrono::seconds sinir = std::chrono::seconds(60));
  // Süreç bitene dek bekler; çıkış kodu (sinyalle bittiyse 128 + sinyal), süre dolarsa yok.
  std::optional<int> bitmesini_bekle(std::chrono::seconds sinir = std::chrono::seconds(60));
  // Okunmuş standart çıktı satırları ve standart hata metni.
  const std::vector<std::string>& satirlar() const { return satirlar_; }
  const std::string& hata() const { return hata_; }
  void sonlandir();
  // Sürece bir sinyal gönderir (bitmişse bir şey yapmaz).
  void sinyal_gonder(int sinyal);
  // Sürecin kimliği (ör. /proc'tan ölçmek için).
  pid_t pid() const { return pid_; }

 private:
  void oku(int bekleme_ms);
  pid_t pid_ = -1;
  int cikti_ = -1;
  int hata_fd_ = -1;
  std::string yarim_;
  std::vector<std::string> satirlar_;
  std::string hata_;
  std::optional<int> kod_;
};

}  // namespace kestrova::test
