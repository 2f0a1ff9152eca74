// Hizmet yöneticisinin Linux biçimi.
//
// Veritabanı: makine kökünde (ProgramData, yoksa /var/lib) `kestrova-hizmetler/<ad>/` klasörleri;
// her birinde `yapilandirma.json` (kökün, başkasının yazamadığı dosya), çalışırken yöneticinin
// tuttuğu `calisiyor.kilit` ve denetim soketi `denetim.sock`, silinmesi bekleniyorsa `silinecek`.
//
// Yönetici (`kestrova hizmet-yoneticisi <ad>`, kök, ayrı oturumda): hizmet sürecini hesabının
// (sistem hesabının) ortamıyla ve bir soket çiftinin bir ucuyla (ortamda KESTROVA_HIZMET_KANALI)
// başlatır. Kanal satırları:
//   hizmet → yönetici: "kayit <ad>" (yanıt "tamam" ya da "hata <kod>"), "durum <hal> <kabul> <kod> <bekleme>"
//   yönetici → hizmet: "denetim <kod>" (yanıt "yanit <kod>")
// Denetim soketi satırları (herkes sorabilir; denetim ve başlatma yalnız kökten):
//   "sorgu" → "durum <hal> <kabul> <kod> <bekleme> <süreç> <kayıtlı>"
//   "baslat" → "tamam" | "hata <kod>";  "denetim <kod>" → "durum …" | "hata <kod>"
#include "kestrova/hizmet/hizmet_yoneticisi.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/core.h>

#include "kestrova/hizmet/eski_veri.hpp"
#include "kestrova/hizmet/surec.hpp"
#include "kestrova/hizmet/yerel_soket_linux.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

extern char** environ;

namespace kestrova {

namespace {

using namespace std::chrono_literals;
using SabitSaat = std::chrono::steady_clock;

constexpr const char* KANAL_DEGISKENI = "KESTROVA_HIZMET_KANALI";
// Longest unfinished line kept in a buffer. A client that exceeds it is disconnected, while on the
// service channel the buffer is emptied and the channel stays open.
constexpr std::size_t SATIR_SINIRI = 4096;
// One deadline for the whole of Hizmet::baslat, shared by its retries and by the wait in
// yonetici_baslat; a retry does not start a new 30 s.
constexpr auto BASLAMA_SURESI = 30s;
constexpr auto KAPANMA_SURESI = 20s;

// Yöneticinin çıkış kodları (başlatan, hizmet kaydolmadan biten yöneticiden bunu okur).
constexpr int CIKIS_PROGRAM_BASLAMADI = 2;
// yonetici_baslat translates these codes into messages, so a new code needs a branch there too;
// otherwise the user sees only its number.
constexpr int CIKIS_SUREC_BITTI = 3;
constexpr int CIKIS_BASKA_YONETICI = 4;  // kilidi başka bir yönetici tutuyordu
constexpr const char* BASKA_YONETICI = "hizmetin başka bir yöneticisi var";

std::filesystem::path veritabani() {
  std::filesystem::path kok = "/var/lib";
  if (auto p = ortam_metni("ProgramData"); p && !p->empty()) kok = *p;
  return kok / "kestrova-hizmetler";
}

// The name becomes a folder name under the database, so a slash is refused, as are "." and "..",
// which would point outside the service's own folder. "Kestrova" passes; "a/b", an empty name and
// a name of 257 characters do not.
bool ad_gecerli(std::string_view ad) {
  if (ad.empty() || ad.size() > 256 || ad == "." || ad == "..") return false;
  return std::all_of(ad.begin(), ad.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
  });
}

std::filesystem::path klasor(std::string_view ad) { return veritabani() / std::string(ad); }
std::filesystem::path yapilandirma_yolu(std::string_view ad) { return klasor(ad) / "yapilandirma.json"; }
std::filesystem::path kilit_yolu(std::string_view ad) { return klasor(ad) / "calisiyor.kilit"; }
std::filesystem::path soket_yolu(std::string_view ad) { return klasor(ad) / "denetim.sock"; }
std::filesystem::path silme_imi(std::string_view ad) { return klasor(ad) / "silinecek"; }

// Uses lstat, so a symbolic link counts as present even when its target is missing.
bool var_mi(const std::filesystem::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// Yapılandırma; `guvenli`: yalnız kökün sahibi olduğu, başkasının yazamadığı dosyaya güvenilir
// (yönetici bu dosyadaki programı kök olarak çalıştırır).
Sonuc<HizmetYapilandirmasi> yapilandirma_oku(std::string_view ad, bool guvenli) {
  const auto yol = yapilandirma_yolu(ad);
  const int fd = ::open(yol.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return yonetici_hatasi(HATA_HIZMET_YOK);
  struct stat st {};
  // The mask 022 covers the write bits of group and others: 0644 & 022 is 0 and passes, 0664 & 022
  // is 020 and is refused. Without guvenli, being a regular file is enough.
  const bool uygun = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (!guvenli || (st.st_uid == 0 && (st.st_mode & 022) == 0));
  ::close(fd);
  if (!uygun) return Hata(fmt::format("{}: hizmet kaydına güvenilmiyor", yol.string()));
  auto m = metin_dosyasi_oku(yol, 1024 * 1024);
  if (!m) return std::move(m).hata();
  auto y = hizmet_yapilandirmasi_oku(*m);
  if (!y) return Hata(fmt::format("{}: {}", yol.string(), y.hata().mesaj));
  return y;
}

// The target folder comes from y.ad, so callers must have the right name in it. Mode 0644 lets
// everyone read the record, yet still passes the write-bit test in yapilandirma_oku.
Bos yapilandirma_yaz(const HizmetYapilandirmasi& y) {
  if (geteuid() != 0) return yonetici_hatasi(HATA_ERISIM_ENGELLENDI);
  return dosya_atomik_yaz(yapilandirma_yolu(y.ad), hizmet_yapilandirmasi_yaz(y), 0644);
}

bool hepsini_yaz(int fd, std::string_view s) {
  while (!s.empty()) {
    // send may take only part of the text, hence the loop. MSG_NOSIGNAL makes a closed peer show
    // up as an error here instead of a SIGPIPE, whose default action would end the process.
    const ssize_t n = ::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    s.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Bir satırı en çok `sure` bekler (tampon satır sonrasını tutar).
std::optional<std::string> satir_oku(int fd, std::string& tampon, std::chrono::milliseconds sure) {
  // The end time is fixed once, so a peer that sends single bytes cannot stretch the wait; each
  // turn polls only for what is left of it.
  const auto son = SabitSaat::now() + sure;
  for (;;) {
    // The buffer is searched before waiting, because one read may bring several lines. From
    // "tamam\ndenetim 1\n" this call returns "tamam" and the next returns "denetim 1" without
    // touching the socket.
    if (const auto lf = tampon.find('\n'); lf != std::string::npos) {
      std::string s = tampon.substr(0, lf);
      tampon.erase(0, lf + 1);
      return s;
    }
    if (tampon.size() > SATIR_SINIRI) return std::nullopt;
    const auto kalan = std::chrono::duration_cast<std::chrono::milliseconds>(son - SabitSaat::now());
    if (kalan.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(kalan.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    char t[512];
    const ssize_t n = ::read(fd, t, sizeof t);
    if (n < 0 && errno == EINTR) continue;
    // End of stream: an unfinished line still in the buffer is not returned.
    if (n <= 0) return std::nullopt;
    tampon.append(t, static_cast<std::size_t>(n));
  }
}

// The pieces are views into s, so the text must outlive them. Repeated spaces produce no empty
// pieces: "durum  4" gives two words. The word counts tested by the callers rely on that.
std::vector<std::string_view> parcala(std::string_view s) {
  std::vector<std::string_view> v;
  while (!s.empty()) {
    const auto b = s.find(' ');
    if (b != 0) v.push_back(s.substr(0, b));
    if (b == std::string_view::npos) break;
    s.remove_prefix(b + 1);
  }
  return v;
}

std::uint32_t sayi(std::string_view s) { return u32_ayristir(s).value_or(0); }

// A running service with kabul 5 and process 812 gives "durum 4 5 0 0 812 1". That is seven words,
// the number yanit_coz insists on; the line the service itself sends on its channel has only five.
// A missing process is written as 0.
std::string durum_satiri(const HizmetDurumu& d, bool kayitli) {
  return fmt::format("durum {} {} {} {} {} {}", static_cast<std::uint32_t>(d.hal), d.kabul, d.cikis_kodu,
                     d.bekleme_ipucu_ms, d.surec.value_or(0), kayitli ? 1 : 0);
}

struct Sorgu {
  HizmetDurumu durum;
  bool kayitli = false;
};

// "durum …" ya da "hata <kod>" satırı.
Sonuc<Sorgu> yanit_coz(const std::string& satir) {
  const auto p = parcala(satir);
  if (p.size() == 2 && p[0] == "hata") return yonetici_hatasi(sayi(p[1]));
  if (p.size() != 7 || p[0] != "durum") return Hata("hizmet yöneticisinden anlaşılmayan yanıt");
  Sorgu s;
  s.durum.hal = static_cast<HizmetHali>(sayi(p[1]));
  s.durum.kabul = sayi(p[2]);
  s.durum.cikis_kodu = sayi(p[3]);
  s.durum.bekleme_ipucu_ms = sayi(p[4]);
  // Reverses durum_satiri: 0 stands for no process and leaves surec empty.
  if (const auto pid = sayi(p[5])) s.durum.surec = pid;
  s.kayitli = p[6] == "1";
  return s;
}

// Hizmetin çalışan yöneticisine bir satır sorar; yönetici yoksa yok.
std::optional<std::string> yoneticiye_sor(std::string_view ad, const std::string& satir, std::chrono::milliseconds sure) {
  // Opens a new connection for each question, since the manager closes it after answering. A
  // missing socket, a refused connection and a late answer all come back as the same empty result;
  // the caller decides what that means. The time limit covers the wait for the answer.
  sockaddr_un a{};
  if (!soket_adresi(soket_yolu(ad), a)) return std::nullopt;
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return std::nullopt;
  std::optional<std::string> yanit;
  if (::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 && hepsini_yaz(s, satir + "\n")) {
    std::string tampon;
    yanit = satir_oku(s, tampon, sure);
  }
  ::close(s);
  return yanit;
}

// Yönetici çalışıyor mu (kilidini tutuyor mu).
bool yonetici_calisiyor(std::string_view ad) {
  // Probes by trying to take the lock itself; a failed attempt counts as a running manager. The
  // lock must be let go again when k goes out of scope, because baslat may start a manager right
  // after this and that manager needs it.
  auto k = DosyaKilidi::dene(kilit_yolu(ad));
  return !k;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// İstemci yanı

Sonuc<HizmetYoneticisi> HizmetYoneticisi::baglan(bool yarat) {
  HizmetYoneticisi y;
  // Opening existing services needs neither root nor the database folder, so this path cannot
  // fail. Only the create path checks rights and prepares the folder.
  if (!yarat) return y;
  if (geteuid() != 0) return yonetici_hatasi(HATA_ERISIM_ENGELLENDI);
  std::error_code hk;
  std::filesystem::create_directories(veritabani(), hk);
  if (hk) return Hata(fmt::format("{}: {}", veritabani().string(), hk.message()));
  ::chmod(veritabani().c_str(), 0755);
  y.yaratabilir_ = true;
  return y;
}

Sonuc<Hizmet> HizmetYoneticisi::ac(std::string_view ad) const {
  if (!ad_gecerli(ad) || !var_mi(yapilandirma_yolu(ad))) return yonetici_hatasi(HATA_HIZMET_YOK);
  return Hizmet(std::string(ad));
}

Sonuc<Hizmet> HizmetYoneticisi::yarat(const HizmetYapilandirmasi& y) const {
  if (!yaratabilir_) return yonetici_hatasi(HATA_ERISIM_ENGELLENDI);
  if (!ad_gecerli(y.ad)) return Hata(fmt::format("geçersiz hizmet adı: {}", y.ad));
  // Checked before the record: a running service marked for deletion still has its
  // yapilandirma.json, and the caller should hear that it is being deleted, not that it exists.
  if (var_mi(silme_imi(y.ad))) return yonetici_hatasi(HATA_SILINMEK_UZERE);
  if (var_mi(yapilandirma_yolu(y.ad))) return yonetici_hatasi(HATA_ZATEN_VAR);
  std::error_code hk;
  std::filesystem::create_directories(klasor(y.ad), hk);
  if (hk) return Hata(fmt::format("{}: {}", klasor(y.ad).string(), hk.message()));
  ::chmod(klasor(y.ad).c_str(), 0755);
  // The record is written last because its presence is what makes the service exist for ac,
  // durum_sor and denetim_gonder. If an earlier step fails, at most a folder without a record is
  // left, and a new attempt can go on from there.
  if (auto r = yapilandirma_yaz(y); !r) return std::move(r).hata();
  return Hizmet(y.ad);
}

Sonuc<HizmetYapilandirmasi> Hizmet::yapilandirma() const { return yapilandirma_oku(ad_, false); }

Bos Hizmet::yapilandir(const HizmetYapilandirmasi& yeni) {
  if (var_mi(silme_imi(ad_))) return yonetici_hatasi(HATA_SILINMEK_UZERE);
  HizmetYapilandirmasi y = yeni;
  // The name is forced back to this service's own. yapilandirma_yaz builds the path from it, so
  // another name in yeni would overwrite another service's record. A manager already running keeps
  // the copy it read at its start, so the change reaches the next manager.
  y.ad = ad_;
  return yapilandirma_yaz(y);
}

Bos Hizmet::aciklama_yaz(const std::string& aciklama) {
  auto y = yapilandirma();
  if (!y) return std::move(y).hata();
  y->aciklama = aciklama;
  return yapilandirma_yaz(*y);
}

Bos Hizmet::hata_eylemleri_yaz(const std::vector<HataEylemi>& eylemler, std::uint32_t sifirlama_sn) {
  auto y = yapilandirma();
  if (!y) return std::move(y).hata();
  y->hata_eylemleri = eylemler;
  y->sifirlama_sn = sifirlama_sn;
  return yapilandirma_yaz(*y);
}

Sonuc<HizmetDurumu> Hizmet::durum_sor() const {
  if (!var_mi(yapilandirma_yolu(ad_))) return yonetici_hatasi(HATA_HIZMET_YOK);
  // The manager answers this from its own state without asking the service, so a short limit is
  // enough.
  auto yanit = yoneticiye_sor(ad_, "sorgu", 2000ms);
  if (!yanit) return HizmetDurumu{};  // yöneticisi yok: durmuş
  auto s = yanit_coz(*yanit);
  if (!s) return std::move(s).hata();
  return s->durum;
}

Sonuc<HizmetDurumu> Hizmet::denetim_gonder(std::uint32_t denetim) {
  if (!var_mi(yapilandirma_yolu(ad_))) return yonetici_hatasi(HATA_HIZMET_YOK);
  // Unlike a status question, this is answered only when the service replies on its channel or its
  // process ends, hence the longer limit. No answer within it is reported as not running.
  auto yanit = yoneticiye_sor(ad_, fmt::format("denetim {}", denetim), 25000ms);
  if (!yanit) return yonetici_hatasi(HATA_CALISMIYOR);
  auto s = yanit_coz(*yanit);
  if (!s) return std::move(s).hata();
  return s->durum;
}

namespace {

// Yöneticinin kilidi tutuluyor ama denetim soketi yanıt vermiyor: yönetici ya yeni açılıyor ya
// hizmet durduktan sonra çıkıyor. Bu geçiş kısadır; başlatma onu bekleyip yeniden dener.
constexpr auto GECIS_ARALIGI = 20ms;

// Hizmetin yöneticisini başlatır ve hizmet süreci ona kaydolana dek bekler.
Bos yonetici_baslat(const std::string& ad, const HizmetYapilandirmasi& y, SabitSaat::time_point son) {
  // Yönetici bu programın kendisidir (sınamalar KESTROVA_HIZMET_YONETICISI ile programı verir).
  std::filesystem::path program;
  // An empty value is treated like an unset one and falls back to this program's own path.
  if (auto p = ortam_metni("KESTROVA_HIZMET_YONETICISI"); p && !p->empty()) {
    program = *p;
  } else {
    auto c = calisan_program_yolu();
    if (!c) return std::move(c).hata();
    program = *c;
  }
  SurecSecenekleri s;
  s.program = program;
  // The name must be the second word: hizmet_yoneticisini_calistir reads it from sozcukler[1] and,
  // without it, would start all automatic services instead.
  s.argumanlar = {"hizmet-yoneticisi", ad};
  s.ayri = true;
  s.cikti_atilsin = true;
  s.calisma_klasoru = "/";
  auto yonetici = Surec::baslat(s);
  if (!yonetici) return std::move(yonetici).hata();
  // Hizmet süreci yöneticiye kaydolana dek.
  while (SabitSaat::now() < son) {
    // The exit code is looked at before the socket, so a manager that failed early is reported
    // with its cause at once instead of after the full wait.
    if (auto kod = yonetici->bitti_mi()) {
      if (*kod == CIKIS_PROGRAM_BASLAMADI) return Hata(fmt::format("{} başlatılamadı", y.program.string()));
      if (*kod == CIKIS_SUREC_BITTI) return Hata("Hizmet süreci beklenmedik biçimde bitti");
      if (*kod == CIKIS_BASKA_YONETICI) return Hata(BASKA_YONETICI);
      if (*kod != 0) return Hata(fmt::format("hizmet yöneticisi bitti (kod {})", *kod));
    }
    if (auto yanit = yoneticiye_sor(ad, "sorgu", 1000ms)) {
      auto q = yanit_coz(*yanit);
      // An answer alone is not enough. The manager replies as soon as it has launched the process,
      // with hal Basliyor and kayitli 0; only registration shows that the service has opened its
      // channel.
      if (q && (q->kayitli || q->durum.hal == HizmetHali::Calisiyor)) return {};
    }
    std::this_thread::sleep_for(GECIS_ARALIGI);
  }
  return yonetici_hatasi(HATA_ZAMANINDA_YANIT_YOK);
}

}  // namespace

Bos Hizmet::baslat() {
  if (geteuid() != 0) return yonetici_hatasi(HATA_ERISIM_ENGELLENDI);
  if (var_mi(silme_imi(ad_))) return yonetici_hatasi(HATA_SILINMEK_UZERE);
  // Read with guvenli set, so an unsuitable record is refused here with a clear message before a
  // manager is launched; the manager repeats the same check for itself.
  auto y = yapilandirma_oku(ad_, true);
  if (!y) return std::move(y).hata();
  const auto son = SabitSaat::now() + BASLAMA_SURESI;
  while (SabitSaat::now() < son) {
    if (yonetici_calisiyor(ad_)) {
      // Yönetici yaşıyor (ör. yeniden başlatmayı bekliyor): ona başlatması söylenir.
      if (auto yanit = yoneticiye_sor(ad_, "baslat", 5000ms)) {
        if (*yanit == "tamam") return {};
        // The other answers to "baslat" have the form "hata <kod>"; "hata 1056", for example,
        // becomes the text for a service that is already running.
        return yanit_coz(*yanit).hata();
      }
      std::this_thread::sleep_for(GECIS_ARALIGI);
      continue;
    }
    auto r = yonetici_baslat(ad_, *y, son);
    // The case is recognised by its message text, so yonetici_baslat must return exactly
    // BASKA_YONETICI for it. Every other failure is final and goes straight to the caller.
    if (r || r.hata().mesaj != BASKA_YONETICI) return r;
    // Kilidi bizden önce başka bir yönetici aldı (ya da eskisi hâlâ çıkıyor): baştan.
    std::this_thread::sleep_for(GECIS_ARALIGI);
  }
  return yonetici_hatasi(HATA_ZAMANINDA_YANIT_YOK);
}

Bos Hizmet::sil() {
  if (geteuid() != 0) return yonetici_hatasi(HATA_ERISIM_ENGELLENDI);
  if (var_mi(silme_imi(ad_))) return yonetici_hatasi(HATA_SILINMEK_UZERE);
  if (!var_mi(yapilandirma_yolu(ad_))) return yonetici_hatasi(HATA_HIZMET_YOK);
  // Çalışan hizmet durunca yöneticisi klasörü siler.
  if (yonetici_calisiyor(ad_)) return dosya_atomik_yaz(silme_imi(ad_), std::string_view(), 0644);
  std::error_code hk;
  // Reached only when no manager holds the lock, so nobody is using the folder's socket or record
  // as a manager.
  std::filesystem::remove_all(klasor(ad_), hk);
  if (hk) return Hata(fmt::format("{}: {}", klasor(ad_).string(), hk.message()));
  return {};
}

// ---------------------------------------------------------------------------------------------
// Hizmet yanı

struct HizmetKanali::Ic {
  int fd = -1;
  // Guards writing: durum_bildir runs on the service's threads while the reader thread sends
  // "yanit" lines. A line may need several send calls, and without the lock two lines could mix.
  std::mutex yazma;
  // Set by the destructor so that the reader can tell our own shutdown from a manager that went
  // away.
  std::atomic<bool> kapaniyor{false};
  std::atomic<bool> kayboldu{false};
  std::thread okuyucu;
  // Used first by isleyici_kaydet and then by the reader thread, never by both at once. Sharing it
  // keeps a control line that arrived together with "tamam".
  std::string tampon;

  bool yaz(const std::string& satir) {
    std::lock_guard k(yazma);
    return hepsini_yaz(fd, satir + "\n");
  }
};

Sonuc<std::unique_ptr<HizmetKanali>> HizmetKanali::ac() {
  const auto neden = yonetici_hatasi(HATA_YONETICIYE_BAGLANAMADI);
  // The variable holds the descriptor number as text. It is removed once read, so a second call in
  // this process fails and child processes do not take themselves for the service.
  auto d = ortam_metni(KANAL_DEGISKENI);
  if (!d) return neden;
  ::unsetenv(KANAL_DEGISKENI);
  const auto fd = u32_ayristir(*d);
  struct stat st {};
  // The number comes from the environment, so it is tested before use: 0 to 2 are the standard
  // streams, and a descriptor that is closed or not a socket is refused. The object takes
  // ownership only after this.
  if (!fd || *fd < 3 || *fd > 65535 || ::fstat(static_cast<int>(*fd), &st) != 0 || !S_ISSOCK(st.st_mode)) return neden;
  // Hizmetin başlattığı süreçler kanalı devralmaz.
  ::fcntl(static_cast<int>(*fd), F_SETFD, FD_CLOEXEC);
  std::unique_ptr<HizmetKanali> k(new HizmetKanali());
  k->ic_ = std::make_unique<Ic>();
  k->ic_->fd = static_cast<int>(*fd);
  return k;
}

HizmetKanali::~HizmetKanali() {
  if (!ic_) return;
  // Must be set before the shutdown below, which wakes the reader with end of stream. Otherwise
  // the reader would report a lost manager and call the handler with DENETIM_KAPAT during normal
  // teardown.
  ic_->kapaniyor = true;
  ::shutdown(ic_->fd, SHUT_RDWR);
  // Joined before the descriptor is closed, so the reader cannot poll a number that has since been
  // reused. The handler must therefore not destroy the channel: it runs on this very thread, which
  // would then join itself.
  if (ic_->okuyucu.joinable()) ic_->okuyucu.join();
  ::close(ic_->fd);
}

Bos HizmetKanali::isleyici_kaydet(std::string_view ad, Isleyici isleyici) {
  // The registration answer is read here, before the reader thread exists, so the two never
  // compete for input. Controls arriving from now on wait in the buffer or the socket until the
  // thread starts.
  auto yanit = ic_->yaz(fmt::format("kayit {}", ad)) ? satir_oku(ic_->fd, ic_->tampon, 10000ms) : std::nullopt;
  if (!yanit) {
    ic_->kayboldu = true;
    return yonetici_hatasi(HATA_YONETICIYE_BAGLANAMADI);
  }
  if (*yanit != "tamam") {
    const auto p = parcala(*yanit);
    return yonetici_hatasi(p.size() == 2 ? sayi(p[1]) : HATA_YONETICIYE_BAGLANAMADI);
  }
  // The thread uses a bare pointer; this holds because the destructor joins it before ic_ is
  // released.
  Ic* ic = ic_.get();
  ic->okuyucu = std::thread([ic, isleyici = std::move(isleyici)] {
    for (;;) {
      auto satir = satir_oku(ic->fd, ic->tampon, std::chrono::hours(24 * 365));
      if (!satir) {
        // Yönetici gitti: hizmet kapatılır gibi durur.
        if (!ic->kapaniyor) {
          // Set before the handler is called, so code that the handler wakes already sees
          // yonetici_kayboldu() as true.
          ic->kayboldu = true;
          (void)isleyici(DENETIM_KAPAT);
        }
        return;
      }
      const auto p = parcala(*satir);
      if (p.size() != 2 || p[0] != "denetim") continue;
      // The handler runs on the reader thread, so a slow one delays the next control. If it calls
      // durum_bildir before returning, that line goes out ahead of "yanit", and the manager's
      // answer to the client already carries the new state.
      const std::uint32_t sonuc = isleyici(sayi(p[1]));
      (void)ic->yaz(fmt::format("yanit {}", sonuc));
    }
  });
  return {};
}

bool HizmetKanali::yonetici_kayboldu() const { return ic_->kayboldu.load(); }

// Sends four values only; the manager fills in the process number and the registered flag itself.
// It ignores these lines until the service has registered, so isleyici_kaydet must have succeeded
// first.
void HizmetKanali::durum_bildir(const HizmetDurumu& d) {
  (void)ic_->yaz(fmt::format("durum {} {} {} {}", static_cast<std::uint32_t>(d.hal), d.kabul, d.cikis_kodu,
                             d.bekleme_ipucu_ms));
}

// ---------------------------------------------------------------------------------------------
// Yöneticinin kendisi

namespace {

// Hizmetin ortamı, hesabının (sistem hesabının) ortamıdır: yöneticiyi başlatanın kişisel yerleri
// (HOME, LOCALAPPDATA, USERPROFILE, XDG_DATA/CONFIG/CACHE/STATE_HOME, USER, LOGNAME) ve yükseltmenin
// izleri geçmez; ev klasörü sistem hesabının profilidir (yoksa yalnız köke açık yaratılır).
// Açılışta systemd, bir kabukta `sudo` ya da başka bir HOME'la başlatılan yönetici hizmete aynı
// ortamı verir: hizmet ve hostu hep aynı kimliği, numarayı ve kalıcı şifreyi okur. Makinenin
// yerlerini ve davranışını veren öbür değişkenler (PATH, ProgramData, …) olduğu gibi geçer. Eski
// sürümlerin bu yöneticinin ortamından bulduğu veri yeri hizmete bildirilir (bir kez taşınır).
std::vector<std::string> hizmet_hesabinin_ortami() {
  // Each entry ends in "=", so "USER=" does not also match "USERPROFILE=", which needs its own
  // entry.
  constexpr std::string_view KISISEL[] = {"HOME=", "LOCALAPPDATA=", "USERPROFILE=", "XDG_DATA_HOME=",
                                          "XDG_CONFIG_HOME=", "XDG_CACHE_HOME=", "XDG_STATE_HOME=",
                                          "USER=", "LOGNAME="};
  const auto profil = sistem_profili_klasoru();
  std::error_code hk;
  std::filesystem::create_directories(profil.parent_path(), hk);
  (void)::mkdir(profil.c_str(), 0700);
  struct stat st {};
  // Tightens an existing folder only if it is a real directory owned by root: lstat does not
  // follow a link. Mode 0755 & 077 gives 055, so it becomes 0700; mode 0700 gives 0 and is left
  // alone.
  if (::lstat(profil.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & 077) != 0)
    (void)::chmod(profil.c_str(), 0700);
  std::vector<std::string> ortam;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view s(*e);
    // The channel and old-data variables must not be inherited: fresh values are appended later,
    // and an old entry standing earlier in the list could hide the new one.
    if (s.starts_with(KANAL_DEGISKENI) || s.starts_with(ESKI_VERI_DEGISKENI) || s.starts_with(ESKI_YAPILANDIRMA_DEGISKENI) ||
        s.starts_with("SUDO_") || s.starts_with("PKEXEC_UID="))
      continue;
    if (std::any_of(std::begin(KISISEL), std::end(KISISEL), [&](std::string_view k) { return s.starts_with(k); })) continue;
    ortam.emplace_back(s);
  }
  ortam.push_back("HOME=" + profil.string());
  ortam.push_back("USER=root");
  ortam.push_back("LOGNAME=root");
  for (auto& d : eski_veri_degiskenleri()) ortam.push_back(std::move(d));
  return ortam;
}

// Bağlı bir denetim istemcisi.
struct Istemci {
  // Becomes -1 once closed; the entry itself stays in the list until calis sweeps it out.
  int fd = -1;
  std::string tampon;
  bool yetkili = false;
};

// Runs one service from a single thread: calis polls the control socket, the signals, the service
// channel and the clients, and the other methods change the shared state between polls. No locks
// are needed as long as nothing here blocks for long or is called from another thread. The object
// outlives single service processes: after a crash it waits out the restart delay and launches the
// next one, keeping the failure count.
class Yonetici {
 public:
  Yonetici(HizmetYapilandirmasi y, int dinleyici, int sinyal) : y_(std::move(y)), dinleyici_(dinleyici), sinyal_(sinyal) {}

  int calis() {
    if (!hizmeti_baslat()) return CIKIS_PROGRAM_BASLAMADI;
    for (;;) {
      // The first three positions are fixed and the code below relies on them; clients start at
      // index 3. When the channel is closed kanal_ is -1, and poll ignores negative descriptors.
      std::vector<pollfd> p{{dinleyici_, POLLIN, 0}, {sinyal_, POLLIN, 0}, {kanal_, POLLIN, 0}};
      for (const auto& i : istemciler_) p.push_back({i.fd, POLLIN, 0});
      // The end of the process, the restart time and the shutdown limit are not poll events, so
      // the loop wakes at least every 100 ms to check them.
      if (::poll(p.data(), p.size(), 100) < 0 && errno != EINTR) return 1;
      if (p[1].revents & POLLIN) kapanisi_baslat();
      if (p[0].revents & POLLIN) istemci_kabul_et();
      if (kanal_ >= 0 && (p[2].revents & (POLLIN | POLLHUP | POLLERR))) kanali_oku();
      for (std::size_t i = 3; i < p.size(); ++i)
        if (p[i].revents & (POLLIN | POLLHUP | POLLERR)) istemciyi_oku(p[i].fd);
      // Clients are removed only here, after the loop over p, so closing one while its neighbours
      // are handled does not disturb the list.
      std::erase_if(istemciler_, [](const Istemci& i) { return i.fd < 0; });
      // Comes after the channel has been read, so that a Durdu line taken in this turn already
      // counts when the end is judged.
      if (auto son = surecin_sonu()) return *son;
      if ((kapanis_ || bitti_) && !surec_) return 0;
      // surec_ is set here, because the line above returned if it was empty. A service that
      // ignores KAPAT, or was never sent it, is ended once 20 s have passed.
      if (kapanis_ && SabitSaat::now() > *kapanis_ + KAPANMA_SURESI) surec_->sonlandir();
      // A restart reuses y_, the configuration read when this manager began; the record is read
      // again only to see that it still exists and may be used.
      if (yeniden_ && SabitSaat::now() >= *yeniden_ && !kapanis_) {
        yeniden_.reset();
        // Kaydı silinmiş (ya da okunamayan) hizmet yeniden başlatılmaz.
        if (!yapilandirma_oku(y_.ad, true) || var_mi(silme_imi(y_.ad))) return 0;
        if (!hizmeti_baslat()) return 0;
      }
    }
  }

 private:
  bool hizmeti_baslat() {
    int cift[2];
    // One pair per process: the manager keeps cift[0], the service gets cift[1]. The manager's
    // copy of cift[1] is closed after the launch; while it stayed open, the service's exit would
    // not show up as end of stream on kanal_.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, cift) != 0) return false;
    std::vector<std::string> ortam = hizmet_hesabinin_ortami();
    ortam.push_back(fmt::format("{}={}", KANAL_DEGISKENI, cift[1]));
    SurecSecenekleri s;
    s.program = y_.program;
    s.argumanlar = y_.argumanlar;
    s.ortam = std::move(ortam);
    s.ayri = true;
    s.cikti_atilsin = true;
    s.calisma_klasoru = "/";
    // Hizmetin ucu çocuğa geçen tek tanımlayıcıdır.
    s.aktarilacaklar = {cift[1]};
    auto surec = Surec::baslat(s);
    ::close(cift[1]);
    if (!surec) {
      ::close(cift[0]);
      durum_ = HizmetDurumu{};
      return false;
    }
    surec_.emplace(std::move(*surec));
    kanal_ = cift[0];
    // State tied to one process is cleared here. hata_sayisi_ and son_hata_ are deliberately left,
    // since hata_eylemi_sec needs them across restarts.
    kanal_tamponu_.clear();
    kayitli_ = false;
    durdurma_istendi_ = false;
    durum_ = HizmetDurumu{HizmetHali::Basliyor, 0, 0, 0, static_cast<std::uint32_t>(surec_->kimlik())};
    return true;
  }

  void kapanisi_baslat() {
    signalfd_siginfo bilgi{};
    (void)!::read(sinyal_, &bilgi, sizeof bilgi);
    // The signal has been read by now, otherwise poll would keep reporting it. Further signals
    // change nothing, so repeating SIGTERM does not extend the 20 s.
    if (kapanis_) return;
    kapanis_ = SabitSaat::now();
    yeniden_.reset();
    // A service that has not registered, or did not announce KABUL_KAPAT, gets no message and runs
    // until the time limit in calis.
    if (surec_ && kayitli_ && (durum_.kabul & KABUL_KAPAT)) (void)hepsini_yaz(kanal_, fmt::format("denetim {}\n", DENETIM_KAPAT));
  }

  void istemci_kabul_et() {
    // Non-blocking, so a client that does not read its answer makes the write fail instead of
    // stopping the whole loop.
    const int c = ::accept4(dinleyici_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0) return;
    ucred k{};
    socklen_t n = sizeof k;
    // The socket is open to all users with mode 0666, so root is told apart here, by the peer
    // identity the kernel reports.
    const bool yetkili = ::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &k, &n) == 0 && k.uid == 0;
    istemciler_.push_back(Istemci{c, {}, yetkili});
  }

  void yanit_ver(int fd, const std::string& satir) {
    (void)hepsini_yaz(fd, satir + "\n");
    kapat(fd);
  }

  void kapat(int fd) {
    for (auto& i : istemciler_) {
      if (i.fd == fd) {
        ::close(fd);
        i.fd = -1;
      }
    }
    // Forgets a client waiting for a control answer. Its descriptor number may soon belong to a
    // new connection, which would otherwise receive that answer.
    std::erase_if(bekleyen_denetimler_, [&](int b) { return b == fd; });
  }

  void istemciyi_oku(int fd) {
    auto it = std::find_if(istemciler_.begin(), istemciler_.end(), [&](const Istemci& i) { return i.fd == fd; });
    if (it == istemciler_.end()) return;
    char t[512];
    const ssize_t n = ::read(fd, t, sizeof t);
    if (n <= 0) return kapat(fd);
    it->tampon.append(t, static_cast<std::size_t>(n));
    const auto lf = it->tampon.find('\n');
    // The request may arrive in pieces: keep what came and wait for the next poll.
    if (lf == std::string::npos) {
      if (it->tampon.size() > SATIR_SINIRI) kapat(fd);
      return;
    }
    const std::string satir = it->tampon.substr(0, lf);
    const bool yetkili = it->yetkili;
    const auto p = parcala(satir);
    // Stands before the rights check because any user may ask for the status; everything below
    // needs root.
    if (p.size() == 1 && p[0] == "sorgu") return yanit_ver(fd, durum_satiri(durum_, kayitli_));
    if (!yetkili) return yanit_ver(fd, fmt::format("hata {}", HATA_ERISIM_ENGELLENDI));
    if (p.size() == 1 && p[0] == "baslat") {
      if (surec_) return yanit_ver(fd, fmt::format("hata {}", HATA_ZATEN_CALISIYOR));
      if (kapanis_ || var_mi(silme_imi(y_.ad))) return yanit_ver(fd, fmt::format("hata {}", HATA_SILINMEK_UZERE));
      // Cancels the waiting restart; left in place, the timer would launch a second process beside
      // the one started here.
      yeniden_.reset();
      if (!hizmeti_baslat()) return yanit_ver(fd, fmt::format("hata {}", HATA_ZAMANINDA_YANIT_YOK));
      return yanit_ver(fd, "tamam");
    }
    if (p.size() == 2 && p[0] == "denetim") {
      const std::uint32_t d = sayi(p[1]);
      // Çöken hizmetin yeniden başlatılmasını beklerken durdurma: bekleme iptal, hizmet durmuş kalır.
      if (!surec_ && yeniden_ && d == DENETIM_DURDUR) {
        yeniden_.reset();
        // Makes calis return in this same turn, once the answer has been sent.
        bitti_ = true;
        return yanit_ver(fd, durum_satiri(durum_, false));
      }
      if (!surec_ || !kayitli_) return yanit_ver(fd, fmt::format("hata {}", HATA_CALISMIYOR));
      // Compares control codes with accept bits, which are separate numberings: DENETIM_SORGULA
      // and KABUL_KAPAT are both 4. With kabul 1, DURDUR passes (1 & 1) and KAPAT is refused (1 &
      // 4 is 0). SORGULA and codes from 128 up need no bit, and a code such as 2 is refused.
      const bool kabul = (d == DENETIM_DURDUR && (durum_.kabul & KABUL_DURDUR)) ||
                         (d == DENETIM_KAPAT && (durum_.kabul & KABUL_KAPAT)) || d == DENETIM_SORGULA ||
                         (d != DENETIM_DURDUR && d != DENETIM_KAPAT && d >= 128);
      if (!kabul) return yanit_ver(fd, fmt::format("hata {}", HATA_GECERSIZ_DENETIM));
      if (!hepsini_yaz(kanal_, fmt::format("denetim {}\n", d))) return yanit_ver(fd, fmt::format("hata {}", HATA_CALISMIYOR));
      // Durdurulması istenen hizmet sonra çökse de yeniden başlatılmaz.
      if (d == DENETIM_DURDUR) durdurma_istendi_ = true;
      // The answer is put off and the connection stays open. kanal_satiri sends it when the
      // service replies, or surecin_sonu does if the process ends first. Replies are taken from
      // the front, in the order the controls were sent.
      bekleyen_denetimler_.push_back(fd);
      return;
    }
    yanit_ver(fd, fmt::format("hata {}", HATA_GECERSIZ_DENETIM));
  }

  void kanali_oku() {
    char t[512];
    const ssize_t n = ::read(kanal_, t, sizeof t);
    if (n <= 0) {
      ::close(kanal_);
      // A closed channel does not yet mean the service has ended; that is decided by surecin_sonu
      // from the process itself. Until then, controls fail when written to -1 and are answered
      // with HATA_CALISMIYOR.
      kanal_ = -1;
      return;
    }
    kanal_tamponu_.append(t, static_cast<std::size_t>(n));
    for (;;) {
      const auto lf = kanal_tamponu_.find('\n');
      if (lf == std::string::npos) break;
      const std::string satir = kanal_tamponu_.substr(0, lf);
      kanal_tamponu_.erase(0, lf + 1);
      kanal_satiri(satir);
    }
    if (kanal_tamponu_.size() > SATIR_SINIRI) kanal_tamponu_.clear();
  }

  void kanal_satiri(const std::string& satir) {
    const auto p = parcala(satir);
    if (p.size() == 2 && p[0] == "kayit") {
      // Registration succeeds once per process and only under the name this manager runs; a second
      // attempt or another name gets HATA_HIZMET_YOK.
      const bool uygun = !kayitli_ && p[1] == y_.ad;
      if (uygun) kayitli_ = true;
      (void)hepsini_yaz(kanal_, uygun ? std::string("tamam\n") : fmt::format("hata {}\n", HATA_HIZMET_YOK));
    } else if (p.size() == 5 && p[0] == "durum" && kayitli_) {
      // "durum 4 5 0 0" sets Calisiyor with kabul 5, that is KABUL_DURDUR and KABUL_KAPAT together
      // (1 + 4). surec keeps the number the manager stored at launch.
      durum_.hal = static_cast<HizmetHali>(sayi(p[1]));
      durum_.kabul = sayi(p[2]);
      durum_.cikis_kodu = sayi(p[3]);
      durum_.bekleme_ipucu_ms = sayi(p[4]);
    } else if (p.size() == 2 && p[0] == "yanit" && !bekleyen_denetimler_.empty()) {
      const int fd = bekleyen_denetimler_.front();
      bekleyen_denetimler_.pop_front();
      const std::uint32_t kod = sayi(p[1]);
      yanit_ver(fd, kod == 0 ? durum_satiri(durum_, kayitli_) : fmt::format("hata {}", kod));
    }
  }

  // Hizmet süreci bittiyse ne olacağı: yöneticinin çıkış kodu ya da (sürüyorsa) yok.
  std::optional<int> surecin_sonu() {
    if (!surec_ || !surec_->bitti_mi()) return std::nullopt;
    // Must be worked out before durum_ is overwritten below. A wanted stop is either reported by
    // the service itself or was requested through this manager; an exit without either is a
    // failure.
    const bool durduruldu = durum_.hal == HizmetHali::Durdu || durdurma_istendi_;
    const bool hic_kaydolmadi = !kayitli_;
    surec_.reset();
    if (kanal_ >= 0) ::close(kanal_);
    kanal_ = -1;
    // Ends because yanit_ver closes the client through kapat, which also takes it out of this
    // queue. The waiting clients are told that the service has stopped.
    while (!bekleyen_denetimler_.empty()) {
      yanit_ver(bekleyen_denetimler_.front(), durum_satiri(HizmetDurumu{}, false));
    }
    durum_.surec.reset();
    const bool silinecek = var_mi(silme_imi(y_.ad));
    if (durduruldu || kapanis_ || silinecek) {
      durum_.hal = HizmetHali::Durdu;
      return 0;
    }
    // Durum bildirmeden biten hizmet: hata eylemleri.
    const auto simdi = SabitSaat::now();
    const HataKarari k = hata_eylemi_sec(y_, hata_sayisi_, son_hata_, simdi);
    hata_sayisi_ = k.sayi;
    son_hata_ = simdi;
    durum_ = HizmetDurumu{HizmetHali::Durdu, 0, 1067, 0, std::nullopt};
    // Without a restart the manager exits. Code 3 tells yonetici_baslat that the process never
    // registered; after a registered run the code is 0.
    if (!k.yeniden_baslat) return hic_kaydolmadi ? CIKIS_SUREC_BITTI : 0;
    yeniden_ = simdi + *k.yeniden_baslat;
    // No exit code keeps calis running through the delay. Meanwhile "baslat" can start the service
    // at once and DURDUR can cancel the wait.
    return std::nullopt;
  }

  HizmetYapilandirmasi y_;
  // dinleyici_ and sinyal_ are borrowed: hizmetin_yoneticisi_ol opens them and closes them after
  // calis returns.
  int dinleyici_;
  int sinyal_;
  int kanal_ = -1;
  std::string kanal_tamponu_;
  std::optional<Surec> surec_;
  bool kayitli_ = false;
  HizmetDurumu durum_;
  std::vector<Istemci> istemciler_;
  // Client descriptors whose control has gone to the service and is not yet answered, oldest
  // first.
  std::deque<int> bekleyen_denetimler_;
  std::uint32_t hata_sayisi_ = 0;
  std::optional<SabitSaat::time_point> son_hata_;
  std::optional<SabitSaat::time_point> yeniden_;
  std::optional<SabitSaat::time_point> kapanis_;
  bool bitti_ = false;  // beklerken durduruldu: yönetici çıkar
  bool durdurma_istendi_ = false;  // bu sürece durdurma iletildi
};

Bos hizmetin_yoneticisi_ol(const std::string& ad) {
  if (geteuid() != 0) return yonetici_hatasi(HATA_ERISIM_ENGELLENDI);
  // Yönetici kimse adına çalışmaz: onu `sudo` ile başlatan kullanıcının izleri silinir (başka iş
  // parçacığı yokken).
  for (const char* d : {"SUDO_UID", "SUDO_GID", "SUDO_USER", "SUDO_COMMAND", "PKEXEC_UID"}) ::unsetenv(d);
  if (!ad_gecerli(ad)) return yonetici_hatasi(HATA_HIZMET_YOK);
  // Taken before anything in the folder is changed and kept in scope to the end, so the socket
  // and, on deletion, the folder are handled by one manager at a time.
  auto kilit = DosyaKilidi::dene(kilit_yolu(ad));
  if (!kilit) {
    // Yöneticisi zaten çalışıyor (ya da eskisi çıkıyor): başlatan bunu çıkış kodundan anlar.
    std::fflush(stdout);
    ::_exit(CIKIS_BASKA_YONETICI);
  }
  auto y = yapilandirma_oku(ad, true);
  if (!y) return std::move(y).hata();
  sockaddr_un a{};
  if (!soket_adresi(soket_yolu(ad), a)) return Hata("denetim soketinin yolu çok uzun");
  // A socket file left from an earlier run would make bind fail, so it is removed first. This must
  // come after the lock: a second manager would otherwise remove the socket of the one still
  // running.
  const int dinleyici = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ::unlink(soket_yolu(ad).c_str());
  if (dinleyici < 0 || ::bind(dinleyici, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
      ::chmod(soket_yolu(ad).c_str(), 0666) != 0 || ::listen(dinleyici, 16) != 0)
    return Hata(fmt::format("{}: {}", soket_yolu(ad).string(), sistem_hata_metni(errno)));
  sigset_t sinyaller;
  sigemptyset(&sinyaller);
  sigaddset(&sinyaller, SIGTERM);
  sigaddset(&sinyaller, SIGINT);
  // The signals must be blocked, or their default action would end the process before signalfd
  // could deliver them to calis.
  sigprocmask(SIG_BLOCK, &sinyaller, nullptr);
  const int sinyal = ::signalfd(-1, &sinyaller, SFD_CLOEXEC);
  Yonetici yonetici(std::move(*y), dinleyici, sinyal);
  const int kod = yonetici.calis();
  ::unlink(soket_yolu(ad).c_str());
  ::close(dinleyici);
  ::close(sinyal);
  // Hizmet::sil only leaves the mark while a manager is running; the deletion is finished here,
  // after the service has ended.
  if (var_mi(silme_imi(ad))) {
    std::error_code hk;
    std::filesystem::remove_all(klasor(ad), hk);
  }
  if (kod != 0) {
    // _exit does not flush stdio buffers, so this is done by hand. The exact code matters because
    // the starter turns it into a message.
    std::fflush(stdout);
    ::_exit(kod);
  }
  return {};
}

}  // namespace

Bos hizmet_yoneticisini_calistir(const std::vector<std::string>& sozcukler) {
  if (sozcukler.size() > 1) return hizmetin_yoneticisi_ol(sozcukler[1]);
  // Açılış: kendiliğinden başlayan bütün hizmetler.
  auto yonetici = HizmetYoneticisi::baglan(false);
  std::error_code hk;
  // If the database folder does not exist, the error goes into hk and the iterator is already at
  // its end, so there is simply nothing to start.
  for (const auto& g : std::filesystem::directory_iterator(veritabani(), hk)) {
    const std::string ad = g.path().filename().string();
    auto y = yapilandirma_oku(ad, true);
    if (!y || y->baslatma != KENDILIGINDEN_BASLAR) continue;
    // Used without a check because baglan(false) returns before any step that could fail.
    auto h = yonetici->ac(ad);
    if (!h) continue;
    // Services are started one after another, each taking up to the limit in baslat. A failure is
    // printed and the rest still get their turn.
    if (auto r = h->baslat(); !r) fmt::print(stderr, "{}: {}\n", ad, r.hata().mesaj);
  }
  return {};
}

}  // namespace kestrova
