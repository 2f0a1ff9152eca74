// Bu süreçte çalışan bir yerel kanal sunucusu: elle kurulmuş bir host durumu, geçici klasörler
// (kanal, makine, veri), oturum tablosunda hostun oturumu (5) için bir sınama hesabı ve 6
// numaralı oturumda "nobody". Kök gerektirir (`hazir()`).
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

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

  SinamaKanali();
  bool hazir() const { return hazir_; }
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
  bool hazir_ = false;
};

}  // namespace kestrova::test
