// Testlerde ortam değişkenlerini ve kullanıcı hesaplarını geçici olarak değiştiren yardımcılar.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "tests/ortak/test_ortak.hpp"

namespace kestrova::test {

// Ortam değişkenini kapsam boyunca değiştirir (ya da siler); sonra eski değerine döner.
class OrtamDegiskeni {
 public:
  OrtamDegiskeni(std::string ad, std::optional<std::string> deger);
  ~OrtamDegiskeni();
  OrtamDegiskeni(const OrtamDegiskeni&) = delete;
  OrtamDegiskeni& operator=(const OrtamDegiskeni&) = delete;

 private:
  std::string ad_;
  std::optional<std::string> eski_;
};

// Kendi klasörleriyle bir sınama ortamı: veri klasörü (LOCALAPPDATA), ev klasörü (koruma
// anahtarları) ve makine klasörü geçici bir dizinde; yükseltilmiş sürecin değişkenleri (SUDO_UID,
// PKEXEC_UID) yok. Kapsam bitince hepsi eski hâline döner.
class VeriOrtami {
 public:
  VeriOrtami();
  const std::filesystem::path& yol() const { return dizin_.yol(); }

 private:
  GeciciDizin dizin_;
  OrtamDegiskeni yerel_, ev_, makine_, sudo_, pkexec_;
};

// Sınama için yaratılan, yetkisiz bir yerel hesap (ev klasörü verilen klasörün altında); nesne
// yok olunca silinir. Kök olmayan süreçte ya da useradd yoksa `hazir()` yanlıştır.
class GeciciKullanici {
 public:
  explicit GeciciKullanici(const std::filesystem::path& ev_koku);
  ~GeciciKullanici();
  GeciciKullanici(const GeciciKullanici&) = delete;
  GeciciKullanici& operator=(const GeciciKullanici&) = delete;
  bool hazir() const { return hazir_; }
  const std::string& ad() const { return ad_; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }
  const std::filesystem::path& ev() const { return ev_; }

 private:
  std::string ad_;
  std::filesystem::path ev_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool hazir_ = false;
};

// `is`i çatallanmış bir süreçte bu hesabın kimliğiyle (HOME onun ev klasörü) çalıştırır ve
// çıkış kodunu döndürür (is'in dönüş değeri; çökme 255).
int kullanici_olarak_surecte(const GeciciKullanici& k, const std::function<int()>& is);

// Başka (saldırgan) bir hesabın kimliği: makinenin `nobody` hesabı. Kök olmayan süreçte ya da hesap
// yoksa yok.
struct BaskaHesap {
  uid_t uid = 0;
  gid_t gid = 0;
};
std::optional<BaskaHesap> baska_hesap();
// `is`i çatallanmış bir süreçte o hesabın kimliğiyle (ek grupsuz) çalıştırır; çıkış kodu (çökme ya
// da kimlik alınamazsa 255/254).
int baska_hesap_olarak(const BaskaHesap& h, const std::function<int()>& is);

}  // namespace kestrova::test
