// Kendiliğinden başlatmanın Linux biçimi: XDG autostart girdisi. Masaüstü oturumu açılırken
// (GNOME, KDE, Xfce, LXQt, openbox'ın xdg-autostart'ı …) `$XDG_CONFIG_HOME/autostart` (öntanımlı
// `~/.config/autostart`) altındaki girdilerin Exec satırını çalıştırır. Yükseltilmiş süreç (sudo,
// pkexec) girdiyi isteyen kullanıcının klasöründe onun kimliğiyle yazar ve siler: dosya onun olur,
// kök başkasının klasöründe kendi yetkisiyle bir şey yapmaz.
#include "kestrova/kayitlar/otomatik_baslatma_platform.hpp"

#include <optional>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include <fmt/core.h>

#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/hesap_linux.hpp"
#include "kestrova/kayitlar/klasorler_platform.hpp"
#include "kestrova/kayitlar/masaustu_girdisi_linux.hpp"

namespace kestrova::platform {

namespace {

// Süreç başkası adına çalışıyorsa o kullanıcının dosya kimliği (yoksa boş bırakılır).
void kullanici_kimligine_gec(std::optional<DosyaKimligi>& kimlik) {
  const uid_t kim = adina_calisilan_uid();
  if (kim == ::geteuid()) return;
  if (auto h = hesap_bul(kim)) kimlik.emplace(h->uid, h->gid);
}

}  // namespace

std::filesystem::path otomatik_baslatma_girdisi_yolu() {
  const auto kok = kullanici_yapilandirma_koku();
  if (kok.empty()) return {};
  return kok / "autostart" / "kestrova.desktop";
}

bool otomatik_baslatma_girdisi_var_mi() {
  const auto yol = otomatik_baslatma_girdisi_yolu();
  if (yol.empty()) return false;
  auto metin = metin_dosyasi_oku(yol);
  if (!metin) return false;
  // "Hidden=true": kullanıcı girdiyi masaüstünün ayarlarından kapatmıştır (silinmiş sayılır).
  std::string_view kalan(*metin);
  while (!kalan.empty()) {
    const auto son = kalan.find('\n');
    std::string_view satir = kalan.substr(0, son);
    kalan = son == std::string_view::npos ? std::string_view{} : kalan.substr(son + 1);
    while (!satir.empty() && (satir.back() == '\r' || satir.back() == ' ')) satir.remove_suffix(1);
    if (satir == "Hidden=true") return false;
  }
  return true;
}

Bos otomatik_baslatma_girdisini_yaz(const std::filesystem::path& program) {
  const auto yol = otomatik_baslatma_girdisi_yolu();
  if (yol.empty()) return Hata("kullanıcının yapılandırma klasörü bulunamadı (HOME yok)");
  std::optional<DosyaKimligi> kimlik;
  kullanici_kimligine_gec(kimlik);
  klasor_yarat(yol.parent_path(), 0700);
  const std::string metin = fmt::format(
      "[Desktop Entry]\nType=Application\nName=Kestrova\nComment=Oturum açınca Kestrova küçültülmüş başlar ve "
      "bağlantı kabul eder.\nExec={} --arka\nTerminal=false\n",
      exec_argumani(program.string()));
  return dosya_atomik_yaz(yol, metin, 0644);
}

void otomatik_baslatma_girdisini_sil() {
  const auto yol = otomatik_baslatma_girdisi_yolu();
  if (yol.empty()) return;
  std::optional<DosyaKimligi> kimlik;
  kullanici_kimligine_gec(kimlik);
  (void)::unlink(yol.c_str());
}

}  // namespace kestrova::platform
