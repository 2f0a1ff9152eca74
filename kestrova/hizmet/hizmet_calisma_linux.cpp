// Hizmetin Linux parçaları: hizmet klasörünün korunması ve hostun oturumda başlatılması.
#include "kestrova/hizmet/hizmet_calisma_platform.hpp"

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include "kestrova/hizmet/oturum_tablosu.hpp"
#include "kestrova/hizmet/surec.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"

extern char** environ;

namespace kestrova::platform {

void hizmet_klasorunu_yarat() {
  const auto k = hizmet_veri_klasoru();
  std::error_code hk;
  std::filesystem::create_directories(k.parent_path(), hk);
  if (::mkdir(k.c_str(), 0700) != 0 && errno != EEXIST) return;
}

Bos hizmet_klasorunu_koru() {
  const auto k = hizmet_veri_klasoru();
  std::error_code hk;
  std::filesystem::create_directories(k.parent_path(), hk);
  if (::mkdir(k.c_str(), 0700) != 0 && errno != EEXIST)
    return Hata(fmt::format("{}: {}", k.string(), sistem_hata_metni(errno)));
  // Bağ izlenmez: başkasının koyduğu bir sembolik bağ klasör sayılmaz.
  const int fd = ::open(k.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Hata(fmt::format("{}: {}", k.string(), sistem_hata_metni(errno)));
  Bos sonuc;
  struct stat st {};
  if (::fchown(fd, 0, 0) != 0 || ::fchmod(fd, 0700) != 0 || ::fstat(fd, &st) != 0) {
    sonuc = Hata(fmt::format("{}: {}", k.string(), sistem_hata_metni(errno)));
  } else if (st.st_uid != 0 || (st.st_mode & 07777) != 0700) {
    sonuc = Hata(fmt::format("{}: klasör yalnız yöneticilere açık yapılamadı", k.string()));
  }
  ::close(fd);
  return sonuc;
}

Sonuc<HostSureci> hostu_oturumda_baslat(std::uint32_t oturum) {
  auto program = calisan_program_yolu();
  if (!program) return std::move(program).hata();
  std::vector<std::string> taban;
  for (char** e = environ; e && *e; ++e) taban.emplace_back(*e);
  const OturumTablosu tablo = oturum_tablosunu_oku();
  SurecSecenekleri s;
  s.program = *program;
  s.argumanlar = {"host", "--hizmet"};
  s.ortam = oturum_ortami(taban, oturum, tablo.bul(oturum));
  s.ayri = true;
  // Hizmet öldürülürse hostu da biter: yeni hizmet, eski hostun tuttuğu kapı ve kanalla
  // çatışmadan kendi hostunu başlatır. (Hizmet hostu gözetim döngüsünün iş parçacığında başlatır.)
  s.ust_olunce_bitsin = true;
  s.cikti_atilsin = true;
  s.calisma_klasoru = "/";
  auto surec = Surec::baslat(s);
  if (!surec) return std::move(surec).hata();
  auto p = std::make_shared<Surec>(std::move(*surec));
  HostSureci h;
  h.calisiyor = [p] { return !p->bitti_mi().has_value(); };
  h.bitmesini_bekle = [p](std::chrono::milliseconds sure) { return p->bekle(sure).has_value(); };
  h.sonlandir = [p] { p->sonlandir(); };
  return h;
}

// Linux'ta güvenli dikkat dizisinin işlevi yoktur: hizmet günlüğüne "(false)" düşer.
bool guvenli_dikkat_dizisi_gonder() { return false; }

}  // namespace kestrova::platform
