// Linux hesap yardımcıları (yalnız *_linux.cpp dosyaları kullanır).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace kestrova::platform {

struct Hesap {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string ad;
  std::filesystem::path ev;
  std::string kabuk;
};

std::optional<Hesap> hesap_bul(uid_t uid);
// Ad ya da ondalık kullanıcı numarası.
std::optional<Hesap> hesap_bul(std::string_view ad_ya_da_numara);
// Hesabın ek grupları (birincil grup dahil).
std::vector<gid_t> hesap_gruplari(const Hesap& h);

// Süreç kimin adına çalışıyor: etkin kimlik kök ise ve kök yetkisi pkexec ya da sudo ile
// istenmişse (PKEXEC_UID / SUDO_UID) isteyen kullanıcı; değilse bu iş parçacığının etkin kimliği.
uid_t adina_calisilan_uid();

// Bu iş parçacığının dosya sistemi kimliğini geçici olarak değiştirir (yalnız kök, ve yalnız bu
// iş parçacığı); nesne yok olunca eski kimlik geri gelir.
class DosyaKimligi {
 public:
  DosyaKimligi(uid_t uid, gid_t gid);
  ~DosyaKimligi();
  DosyaKimligi(const DosyaKimligi&) = delete;
  DosyaKimligi& operator=(const DosyaKimligi&) = delete;

 private:
  bool degisti_ = false;
  uid_t eski_uid_ = 0;
  gid_t eski_gid_ = 0;
};

}  // namespace kestrova::platform
