// Yönetici yetkisi: sürecin yönetici olup olmadığı, programı yönetici olarak yeniden çalıştırma
// (beklemeden ya da bekleyip çıkış kodunu alarak), bir bağlantıyı ya da dosyayı varsayılan
// programla açma, kurulu program ve hizmet soruları.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cekirdek/tel/hata.hpp"

namespace kestrova {

inline constexpr std::string_view YONETICI_IZNI_VERILMEDI_YENIDEN = "Kullanıcı yönetici iznini vermedi";
inline constexpr std::string_view YONETICI_IZNI_VERILMEDI = "Yönetici izni verilmedi";

bool yonetici_mi();

// Programın kendisini yönetici olarak bu argümanlarla başlatır ve beklemez. Kullanıcı izni
// vermezse "Kullanıcı yönetici iznini vermedi"; başka bir sorunda
// "Yönetici olarak başlatılamadı: {}".
Bos yonetici_olarak_yeniden_baslat(const std::vector<std::string>& argumanlar);
// Programın kendisini yönetici olarak çalıştırır ve bitmesini bekler: çıkış kodu (okunamazsa 1).
Sonuc<int> yonetici_olarak_calistir(const std::vector<std::string>& argumanlar);
// Herhangi bir programı yönetici olarak çalıştırır ve bekler. İzin verilmezse
// "Yönetici izni verilmedi"; başka bir sorunda sistemin hata metni.
Sonuc<int> yonetici_olarak_bekle(const std::filesystem::path& program, const std::vector<std::string>& argumanlar);

// Yükseltmenin iç adımları (testler, yönetici olmayan bir süreç gibi davranmak için kullanır).
namespace yukseltme {
// `yonetici`: çağıran zaten yönetici mi.
Bos baslat(const std::filesystem::path& program, const std::vector<std::string>& argumanlar, bool yonetici);
Sonuc<int> bekle(const std::filesystem::path& program, const std::vector<std::string>& argumanlar, bool yonetici);
}  // namespace yukseltme

// Bağlantıyı ya da dosyayı varsayılan programıyla açar (beklemez). Hata: "Tarayıcı açılamadı: {}".
Bos varsayilanla_ac(const std::string& hedef);

// Kurulu program dosyasının yolu (var olsun olmasın) ve varsa yolu.
std::filesystem::path kurulu_program_yolu();
std::optional<std::filesystem::path> kurulu_program_varsa();

// Programı `--yeniden` ile yeniden başlatır: `program` verilmişse onu, yoksa kurulu program
// dosyası varsa onu, o da yoksa çalışan dosyayı. Çalışan dosya yerinden taşındıysa (güncelleme onu
// ".eski" yapar) /proc/self/exe taşınmış eskiyi gösterir; yerine konan yeni dosya için çağıran yolu
// verir. Başlatma tutsun tutmasın süreç 0 koduyla biter.
[[noreturn]] void yeniden_baslat(std::optional<std::filesystem::path> program = std::nullopt);

// Hizmet kurulu mu; cevap 2 s saklanır (pencere her karede sorar).
bool hizmet_kurulu_mu();

// Önbellekli hizmet sorusu: saat ve asıl sorgu verilebilir (testler için).
class HizmetSorusu {
 public:
  using Saat = std::function<std::chrono::steady_clock::time_point()>;
  using Sorgu = std::function<bool()>;
  HizmetSorusu(Saat saat, Sorgu sorgu) : saat_(std::move(saat)), sorgu_(std::move(sorgu)) {}
  bool sor();

 private:
  Saat saat_;
  Sorgu sorgu_;
  std::optional<std::chrono::steady_clock::time_point> son_;
  bool cevap_ = false;
  std::mutex kilit_;
};

}  // namespace kestrova
