// Bu süreçte çalışan bir yerel kanal sunucusu: elle kurulmuş bir host durumu, geçici klasörler
// (kanal, makine, veri), oturum tablosunda hostun oturumu (5) için bir sınama hesabı ve 6
// numaralı oturumda "nobody". Kök gerektirir (`hazir()`).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cekirdek/tel/kilitli.hpp"
#include "kestrova/boru/boru_sunucusu.hpp"
#include "kestrova/host/host_calisma.hpp"
#include "tests/ortak/ham_boru.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova::test {

// Kanal sunucusunun (ve ona bağlanan sınama istemcilerinin) yürütücüsündeki işçi sayısı.
inline constexpr int SINAMA_KANALI_ISCISI = 2;

class SinamaKanali {
 public:
  static constexpr std::uint32_t HOSTUN_OTURUMU = 5;
  static constexpr uid_t NOBODY = 65534;  // tabloda 6 numaralı oturumda

  // `ayarla`: sunucunun ayarlarına sınamanın eklediği (ör. ret günlüğünün aralığı).
  explicit SinamaKanali(std::function<void(BoruSunucuAyari&)> ayarla = {});
  bool hazir() const { return hazir_; }
  // Sunucunun günlüğe yazdığı satırlar (reddedilen bağlantılar), yazılış sırasıyla.
  std::vector<std::string> gunluk_satirlari() const { return gunluk_->oku(); }
  // Aynı host durumuyla bu süreçte bir sunucu daha (kanalı alamaması beklenir); döndüğünde biter.
  void ikinci_sunucuyu_calistir();
  BoruSunucuAyari ayar();

  GeciciDizin dizin;
  OrtamDegiskeni boru_klasoru{"KESTROVA_BORU_KLASORU", (dizin / "boru").string()};
  OrtamDegiskeni makine{"ProgramData", (dizin / "makine").string()};
  OrtamDegiskeni veri{"LOCALAPPDATA", (dizin / "veri").string()};
  OrtamDegiskeni oturum{"KESTROVA_OTURUM", std::to_string(HOSTUN_OTURUMU)};
  GeciciKullanici kullanici{dizin.yol()};
  HostDurumu host;
  std::shared_ptr<Yayin<HostOlayi>> yayin = std::make_shared<Yayin<HostOlayi>>(16);
  std::atomic<int> kesilen{0}, cikis{0}, tepsi_kapatilan{0};
  std::shared_ptr<CalismaZamani> calisma;

 private:
  std::function<void(BoruSunucuAyari&)> ayarla_;
  std::shared_ptr<Kilitli<std::vector<std::string>>> gunluk_ = std::make_shared<Kilitli<std::vector<std::string>>>();
  bool hazir_ = false;
};

}  // namespace kestrova::test
