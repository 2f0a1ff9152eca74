// H.264 döngüsünün ön yakalaması: kodlama bir kare aralığından uzun sürünce (4K'da kodlayıcının
// kendi çağrısı ~40 ms) sıradaki kare, kodlama bitmeden hemen önce ayrı bir iş parçacığında
// yakalanır; kodlama biter bitmez kare teslim edilir ve yakalanmış kare beklemeden kodlanır. Kare
// süresi yakalama ile kodlamanın toplamı yerine yalnız kodlamadır.
//
// Yakalama kodlamanın tahmini bitişinden yakalamanın tahmini süresi kadar önce başlar: sıradaki
// kodlamaya giden kare yine son yakalanan karedir ve kodlama bitmeden çok önce yakalanmış
// (bayatlamış) bir kare değildir. Kaynak, istek işlemede olduğu gibi kendi kilidi altında çağrılır.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "cekirdek/goruntu/yakalama.hpp"
#include "cekirdek/oturum/hiz.hpp"

namespace kestrova {

// Ön yakalamanın sonucu.
struct OnYakalanan {
  KareSonucu kare = std::optional<Kare>{};
  std::uint32_t surum = 0;  // yakalamadan hemen sonra okunan ekran sürümü
  TekduzeAn bas{};          // yakalamanın başladığı an (turun başı sayılır)
  Sure sure{0};             // yakalamanın işlemci süresi (kaynağın beklemesi sayılmaz)
};

// Ön yakalamanın kodlamanın başından ne kadar sonra başlayacağı, ya da gerekmiyorsa yok.
// `turdan_gecen`: kodlanan karenin yakalamasının başından kodlamanın başına geçen süre. Sıradaki
// yakalama kare aralığından önce başlamaz (kare hızı) ve kodlamanın tahmini bitişinden yakalamanın
// tahmini süresi kadar öncesinden önce başlamaz; bu an kodlamanın tahmini bitişinden önce değilse
// (kodlama aralığa sığıyor) ön yakalama yoktur: döngü kodlamadan sonra her zamanki gibi yakalar.
std::optional<Sure> on_yakalama_gecikmesi(Sure turdan_gecen, Sure aralik, Sure tahmini_kodlama,
                                          Sure tahmini_yakalama);

// Tek bir bekleyen ön yakalamayı yürüten iş parçacığı (ilk planlamada kurulur).
class OnYakalayici {
 public:
  using Saat = std::function<TekduzeAn()>;
  OnYakalayici(std::mutex& kilit, std::shared_ptr<Yakalayici> kaynak, Saat saat = {});
  ~OnYakalayici();  // başlamamış yakalama iptal edilir, süren yakalama beklenir
  OnYakalayici(const OnYakalayici&) = delete;
  OnYakalayici& operator=(const OnYakalayici&) = delete;

  // `gecikme` sonra en çok `bekleme` bekleyen bir `kare_al`; önce `iade` kaynağa verilir.
  // Bekleyen bir plan varken çağrılmaz.
  void planla(Sure gecikme, std::chrono::milliseconds bekleme, std::optional<Kare> iade);
  bool planli() const;
  // Planın sonucu: henüz başlamadıysa iptal edilir (yok döner, `iade` geri verilir), başladıysa
  // bitmesi beklenir. Plan yoksa yok.
  std::optional<OnYakalanan> al(std::optional<Kare>& iade);
  // `al`, ardından bayat kare denetimi: yakalamanın başından `aralik`tan uzun geçtiyse (önceki kare
  // pencereyi bekledi) kaynak kendi kilidi altında bir kez daha, beklemeden yoklanır. O arada yeni
  // bir kare geldiyse sonuç odur (`bas` bu yoklamanın başı, `surum` onun sürümü) ve ön yakalanan
  // kare `iade`ye konur; gelmediyse ön yakalanan kare son resimdir. Yoklamanın hatası sonucun
  // karesinde döner. `sure` her durumda ön yakalamanın işlemci süresidir.
  std::optional<OnYakalanan> taze_al(std::optional<Kare>& iade, Sure aralik);

 private:
  void calis();
  TekduzeAn simdi() const { return saat_ ? saat_() : std::chrono::steady_clock::now(); }

  std::mutex& kaynak_kilidi_;
  std::shared_ptr<Yakalayici> kaynak_;
  Saat saat_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  bool durdur_ = false;
  bool planli_ = false, basladi_ = false, bitti_ = false;
  std::chrono::steady_clock::time_point zaman_{};
  std::chrono::milliseconds bekleme_{0};
  std::optional<Kare> iade_;
  std::optional<OnYakalanan> sonuc_;
  std::thread is_;
};

}  // namespace kestrova
