// Ölçümlerin başlattığı süreçler: program, ortam ve yönlendirmeleriyle bir alt süreç, kendi
// ekranını -displayfd ile bildiren bir X sunucusu (Xvfb, Xvnc) ve bir sürecin işlemci süresi.
//
// Her süreç nesnesi kendi alt sürecine sahiptir: nesne yok olurken süreç (kimliğiyle) sonlandırılır
// ve beklenir. Hiçbir süreç adıyla aranmaz ya da öldürülmez.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::olcum {

struct SurecTanimi {
  std::vector<std::string> argv;                               // argv[0] PATH'te aranır
  std::vector<std::pair<std::string, std::string>> ortam;      // eklenen ya da değiştirilen
  std::vector<std::string> silinecek_ortam;
  std::string cikti_dosyasi;       // boşsa /dev/null
  std::string hata_dosyasi;        // boşsa /dev/null
  bool girdi_borusu = false;       // true: standart girdi bir borudan (`yaz` ile)
  bool cikti_borusu = false;       // true: standart çıktı bir boruya (`satir_bekle` ile)
  // true: süreç kendi oturumunu açar (başka bir kullanıcının oturumu gibi ayrı bir zamanlama grubu;
  // sistemin otomatik grupları açıksa işlemci payını ölçümün süreçleriyle paylaşmaz).
  bool yeni_oturum = false;
};

class Surec {
 public:
  Surec() = default;
  ~Surec();
  Surec(Surec&& o) noexcept;
  Surec& operator=(Surec&& o) noexcept;
  Surec(const Surec&) = delete;
  Surec& operator=(const Surec&) = delete;

  // Başlatır; başlatılamazsa boş.
  static std::optional<Surec> baslat(const SurecTanimi& t);

  pid_t pid() const { return pid_; }
  bool yasiyor();
  // Standart girdiye yazar (girdi borusu varsa).
  bool yaz(const std::string& s);
  void girdiyi_kapat();
  // Çıktı borusundan, `icerik`i içeren bir satır gelene dek okur (en çok `sure`); satırı verir.
  std::optional<std::string> satir_bekle(const std::string& icerik, std::chrono::milliseconds sure);
  // Sinyal gönderir, en çok `sure` bekler; süreç hâlâ yaşıyorsa SIGKILL ile bitirir.
  void bitir(int sinyal, std::chrono::milliseconds sure);
  // Kendiliğinden bitmesini en çok `sure` bekler.
  bool bitmesini_bekle(std::chrono::milliseconds sure);

 private:
  pid_t pid_ = -1;
  int girdi_ = -1;
  int cikti_ = -1;
  std::string okunan_;
};

// -displayfd ile başlayan bir X sunucusu. `argv` programı ve ekran dışı seçenekleri içerir
// ("Xvfb", "-screen", "0", "1920x1080x24", …); -displayfd eklenir.
class XSunucusu {
 public:
  static std::optional<XSunucusu> baslat(std::vector<std::string> argv, const std::string& gunluk = {});
  const std::string& ekran() const { return ekran_; }
  pid_t pid() const { return surec_.pid(); }
  Surec& surec() { return surec_; }

 private:
  Surec surec_;
  std::string ekran_;
};

// Sürecin (bütün iş parçacıklarıyla, bitenler dahil) kullanıcı + çekirdek işlemci süresi, saniye;
// süreç yoksa boş.
std::optional<double> islemci_suresi(pid_t pid);

// Geri döngüde boş bir TCP kapısı (bağlanıp bırakılır; küçük bir yarış payı kalır).
int bos_tcp_kapisi();

// Geri döngüde bu TCP kapısı bağlantı kabul edene dek (en çok `sure`) bekler; kabul ettiyse true.
bool tcp_kapisi_bekle(int kapi, std::chrono::milliseconds sure);

// Komut PATH'te var mı.
bool program_var_mi(const std::string& ad);

}  // namespace kestrova::olcum
