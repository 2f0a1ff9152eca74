// Hizmet yolculuklarının makinesi: geçici makine kökleri (ProgramFiles, ProgramData, PUBLIC, HOME,
// XDG, boru klasörü, olay öneki, systemd kökü, uygulamalar klasörü), programın çalıştırılışı,
// hizmet günlüğü ve oturum kanalındaki host. Yerleşik hiçbir şey sonucu değiştirmez.
#pragma once

#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "kestrova/boru/boru_iletileri.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "tests/ortak/ham_boru.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/surec_tanimlayicilari.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova::test {

// `bekle`, hizmet yolculuklarının öntanımlı sınırıyla.
inline bool kosul_bekle(const std::function<bool()>& kosul, std::chrono::milliseconds sure = std::chrono::seconds(60)) {
  return bekle(kosul, sure);
}

// Metinde `parca` kaç kez geçiyor (üst üste binmeden).
inline std::size_t kac_kez(const std::string& metin, const std::string& parca) {
  std::size_t n = 0;
  for (auto i = metin.find(parca); i != std::string::npos; i = metin.find(parca, i + parca.size())) ++n;
  return n;
}

// Sürecin ortamındaki bir değişken; okunamazsa ya da yoksa yok.
inline std::optional<std::string> surecin_ortami(pid_t pid, std::string_view ad) {
  auto blok = metin_dosyasi_oku("/proc/" + std::to_string(pid) + "/environ");
  if (!blok) return std::nullopt;
  std::string_view kalan(*blok);
  while (!kalan.empty()) {
    const auto son = kalan.find('\0');
    const std::string_view satir = kalan.substr(0, son);
    kalan = son == std::string_view::npos ? std::string_view() : kalan.substr(son + 1);
    if (satir.size() > ad.size() && satir.starts_with(ad) && satir[ad.size()] == '=') return std::string(satir.substr(ad.size() + 1));
  }
  return std::nullopt;
}

// Sınama sürecinin kendisi, bu nesne yaşarken hizmetin (sistem hesabının) ortamıyla çalışır:
// hizmetin verisini (korunmuş dosyalar sistem hesabının anahtarıyla) hizmetin okuduğu gibi okur.
class SistemHesabiGibi {
 public:
  // Profil yoksa hizmet yöneticisinin yaptığı gibi yalnız sahibine açık yaratılır.
  SistemHesabiGibi() {
    std::filesystem::create_directories(sistem_profili_klasoru().parent_path());
    ::mkdir(sistem_profili_klasoru().c_str(), 0700);
  }

 private:
  OrtamDegiskeni ev_{"HOME", sistem_profili_klasoru().string()};
  OrtamDegiskeni veri_{"LOCALAPPDATA", std::nullopt};
  OrtamDegiskeni xdg_{"XDG_DATA_HOME", std::nullopt};
  OrtamDegiskeni xdg_ayar_{"XDG_CONFIG_HOME", std::nullopt};
};

// Makine kökü `pd` olan bir makinede hizmetin (sistem hesabının) veri klasörü.
inline std::filesystem::path hizmetin_veri_klasoru(const std::filesystem::path& pd) {
  return pd / "Kestrova" / "sistem" / ".local" / "share" / "Kestrova";
}

class HizmetMakinesi {
 public:
  HizmetMakinesi() {
    ::chmod(dizin.yol().c_str(), 0755);
    std::filesystem::create_directories(dizin / "pd" / "Kestrova");
  }
  // Sınama yarıda kalsa da (ASSERT) kurulu kalan hizmet ve program kaldırılır: makinenin kökleri
  // gitmeden önce, çalışan hiçbir süreç kalmaz.
  ~HizmetMakinesi() {
    std::error_code h;
    if (std::filesystem::exists(kurulu(), h)) kaldirarak_bitir();
  }
  HizmetMakinesi(const HizmetMakinesi&) = delete;
  HizmetMakinesi& operator=(const HizmetMakinesi&) = delete;
  ProgramSonucu calistir(const std::vector<std::string>& sozcukler, const std::vector<std::string>& ek = {}) {
    return program_calistir(program_yolu(), sozcukler, ek);
  }
  void oturumlar(const std::string& tablo) {
    const auto yol = dizin / "pd" / "Kestrova" / "oturumlar.txt";
    const auto gecici = yol.string() + ".yeni";
    std::ofstream(gecici) << tablo;
    ::chmod(gecici.c_str(), 0644);
    std::filesystem::rename(gecici, yol);
  }
  std::filesystem::path hizmet_klasoru() const { return dizin / "pd" / "Kestrova" / "hizmet"; }
  std::string gunluk() const { return metin_dosyasi_oku(hizmet_klasoru() / "hizmet.log").deger_yoksa(""); }
  std::string host_gunlugu() const { return metin_dosyasi_oku(hizmet_klasoru() / "host.log").deger_yoksa(""); }
  std::filesystem::path kurulu() const { return dizin / "pf" / "Kestrova" / "kestrova"; }
  std::filesystem::path hizmetin_verisi() const { return hizmetin_veri_klasoru(dizin / "pd"); }
  // Oturumun kanalında hizmet veren hostun ilk durumu.
  std::optional<Durum> hostun_durumu(std::uint32_t oturum) {
    auto b = HamBoru::baglan(oturum);
    if (!b) return std::nullopt;
    auto s = b->satir(std::chrono::seconds(5));
    if (!s) return std::nullopt;
    auto d = sunucudan_json_oku(*s);
    if (!d || !std::holds_alternative<Durum>(*d)) return std::nullopt;
    return std::get<Durum>(*d);
  }
  // Oturumun kanalında hizmet veren hostun süreci.
  std::optional<std::uint32_t> hostun_sureci(std::uint32_t oturum) {
    auto b = HamBoru::baglan(oturum);
    if (!b || !b->satir(std::chrono::seconds(5))) return std::nullopt;
    return b->karsi_surec();
  }
  // Bu makinenin hizmet yöneticileri (derlenmiş ya da kurulu programdan, bu makinenin kökleriyle).
  std::vector<pid_t> yoneticiler() const {
    auto v = program_surecleri(program_yolu(), "hizmet-yoneticisi");
    for (pid_t p : program_surecleri(kurulu(), "hizmet-yoneticisi")) v.push_back(p);
    std::erase_if(v, [&](pid_t p) { return surecin_ortami(p, "ProgramData") != (dizin / "pd").string(); });
    return v;
  }
  // Hizmeti ve programı kaldırır (sonuçlarına bakılmaz).
  void kaldirarak_bitir() {
    (void)calistir({"hizmet", "kaldir"});
    (void)calistir({"kaldir"});
  }

  GeciciDizin dizin;
  OrtamDegiskeni pf{"ProgramFiles", (dizin / "pf").string()};
  OrtamDegiskeni pd{"ProgramData", (dizin / "pd").string()};
  OrtamDegiskeni genel{"PUBLIC", (dizin / "genel").string()};
  OrtamDegiskeni ev{"HOME", (dizin / "kok-ev").string()};
  OrtamDegiskeni veri{"LOCALAPPDATA", std::nullopt};
  OrtamDegiskeni xdg{"XDG_DATA_HOME", std::nullopt};
  OrtamDegiskeni xdg_ayar{"XDG_CONFIG_HOME", std::nullopt};
  OrtamDegiskeni ekran{"DISPLAY", std::nullopt};
  OrtamDegiskeni cerez{"XAUTHORITY", std::nullopt};
  OrtamDegiskeni oturum{"KESTROVA_OTURUM", std::nullopt};
  OrtamDegiskeni oturum_kullanicisi{"KESTROVA_OTURUM_KULLANICISI", std::nullopt};
  OrtamDegiskeni yonetici{"KESTROVA_HIZMET_YONETICISI", std::nullopt};
  OrtamDegiskeni sudo{"SUDO_UID", std::nullopt};
  OrtamDegiskeni pkexec{"PKEXEC_UID", std::nullopt};
  OrtamDegiskeni olay{"KESTROVA_OLAY_ONEKI", "sinama-" + std::to_string(::getpid()) + "-"};
  OrtamDegiskeni boru{"KESTROVA_BORU_KLASORU", (dizin / "boru").string()};
  OrtamDegiskeni systemd{"KESTROVA_SYSTEMD_KOKU", (dizin / "systemd").string()};
  OrtamDegiskeni uygulamalar{"KESTROVA_UYGULAMALAR_KLASORU", (dizin / "uygulamalar").string()};
};


}  // namespace kestrova::test
