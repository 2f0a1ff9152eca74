// Görüntüleyici alt sürecinin Linux'taki başlatılışı (posix_spawn, üç boru) ve okuyucuları.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include <fmt/core.h>

#include "kestrova/arayuz/goruntuleyici_sureci.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"

extern char** environ;

namespace kestrova::ana {

namespace {

constexpr std::size_t TAMPON = 8192;
constexpr std::size_t EN_UZUN_SATIR = 65536;

// Satır satır okur (satır sonu '\n'; önündeki '\r' satıra dahil değil); akış bitince ya da okuma
// hatasında döner.
template <class F>
void satirlari_oku(int uc, F&& satir) {
  char tampon[TAMPON];
  std::string birikim;
  // Satır sonu gelmeyen dev bir satır belleği doldurmasın: 64 KiB'yi aşan satır atılır, ama sonu
  // (bir sonraki satır sonuna dek) de onundur; yeni bir satır sanılmaz.
  bool atliyor = false;
  for (;;) {
    const ssize_t n = ::read(uc, tampon, sizeof tampon);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    birikim.append(tampon, static_cast<std::size_t>(n));
    std::size_t bas = 0;
    // Handles each complete line in the buffer; s points into birikim, so the callback must copy
    // what it wants to keep before erase moves the bytes.
    for (std::size_t k; (k = birikim.find('\n', bas)) != std::string::npos; bas = k + 1) {
      // The first line end after a discard closes the oversized line: its tail is skipped and
      // normal reading resumes with the next one.
      if (std::exchange(atliyor, false)) continue;
      std::string_view s(birikim.data() + bas, k - bas);
      if (s.ends_with('\r')) s.remove_suffix(1);
      satir(s);
    }
    birikim.erase(0, bas);
    if (birikim.size() > EN_UZUN_SATIR) {
      birikim.clear();
      atliyor = true;
    }
  }
  if (!birikim.empty() && !atliyor) {
    std::string_view s(birikim);
    if (s.ends_with('\r')) s.remove_suffix(1);
    satir(s);
  }
}

// Holds the child's id and the parent's read ends. It does not close them itself: cikti_oku closes
// cikti, goruntuleyici_hatalarini_oku closes hata.
struct Cocuk {
  pid_t pid = -1;
  int cikti = -1;
  int hata = -1;
};

// Starts the program with three pipes on its descriptors 0, 1 and 2. On success girdi is the write
// end and belongs to the caller; on failure the pipes opened here are closed and girdi is
// untouched.
Sonuc<Cocuk> baslat(const std::filesystem::path& program, const std::vector<std::string>& arg, int& girdi) {
  int g[2], c[2], h[2];
  if (::pipe2(g, O_CLOEXEC) != 0) return Hata(sistem_hata_metni(errno));
  if (::pipe2(c, O_CLOEXEC) != 0) {
    const int e = errno;
    ::close(g[0]), ::close(g[1]);
    return Hata(sistem_hata_metni(e));
  }
  if (::pipe2(h, O_CLOEXEC) != 0) {
    const int e = errno;
    ::close(g[0]), ::close(g[1]), ::close(c[0]), ::close(c[1]);
    return Hata(sistem_hata_metni(e));
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The pipes are close-on-exec, but the copies made by dup2 are not, so 0, 1 and 2 survive into
  // the child.
  posix_spawn_file_actions_adddup2(&fa, g[0], 0);
  posix_spawn_file_actions_adddup2(&fa, c[1], 1);
  posix_spawn_file_actions_adddup2(&fa, h[1], 2);
  // Çocuk yalnız üç borusunu alır: pencerenin öteki tanımlayıcıları (hostunun soketi gibi) kapanır.
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  std::vector<std::string> tam{program.string()};
  tam.insert(tam.end(), arg.begin(), arg.end());
  std::vector<char*> argv;
  // argv holds pointers into the strings of tam, so tam must be complete before this loop and
  // outlive the spawn.
  for (auto& a : tam) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // Returns the error number itself and does not report through errno.
  const int r = ::posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
  // The child's pipe ends are closed here as well; a write end left open in this process would
  // keep the readers from seeing end of file.
  posix_spawn_file_actions_destroy(&fa);
  ::close(g[0]), ::close(c[1]), ::close(h[1]);
  if (r != 0) {
    ::close(g[1]), ::close(c[0]), ::close(h[0]);
    return Hata(sistem_hata_metni(r));
  }
  girdi = g[1];
  return Cocuk{pid, c[0], h[0]};
}

// Runs in its own thread and reports the end of the viewer. It drains the output until that
// closes, reaps the process, joins the error reader and only then takes the last error, so
// GoruntuleyiciBitti is sent after the results read from the output.
void cikti_oku(Cocuk cocuk, std::uint64_t kimlik, std::shared_ptr<SonucKanali> kanal, std::shared_ptr<Yenileyici> baglam,
               std::thread hata_okuyucu, std::shared_ptr<std::mutex> kilit,
               std::shared_ptr<std::optional<std::string>> son_hata) {
  goruntuleyici_ciktisini_oku(cocuk.cikti, kimlik, *kanal, baglam.get());
  // Önce süreç biter, sonra hata okuyucusu; böylece son hata tamamdır.
  int durum = 0;
  while (::waitpid(cocuk.pid, &durum, 0) < 0 && errno == EINTR) {
  }
  hata_okuyucu.join();
  std::optional<std::string> hata;
  {
    std::lock_guard k(*kilit);
    hata = std::exchange(*son_hata, std::nullopt);
  }
  // This message is reported as an ending without an error.
  if (hata == "kapatıldı") hata.reset();
  kanal->gonder(IsSonucu{sonuclar::GoruntuleyiciBitti{std::move(hata), kimlik}});
  if (baglam) baglam->yenile();
  ::close(cocuk.cikti);
}

}  // namespace

void goruntuleyici_ciktisini_oku(int cikti_ucu, std::uint64_t kimlik, SonucKanali& kanal, Yenileyici* baglam) {
  satirlari_oku(cikti_ucu, [&](std::string_view s) {
    if (s == "@kalici") {
      kanal.gonder(IsSonucu{sonuclar::KaliciKullanildi{kimlik}});
    } else if (auto b = baglandi_satiri(s)) {
      kanal.gonder(IsSonucu{sonuclar::GoruntuleyiciBaglandi{std::move(b->ad), kimlik, b->numara}});
    } else {
      return;
    }
    if (baglam) baglam->yenile();
  });
}

void goruntuleyici_hatalarini_oku(int hata_ucu, std::shared_ptr<std::mutex> kilit,
                                  std::shared_ptr<std::optional<std::string>> son_hata) {
  satirlari_oku(hata_ucu, [&](std::string_view s) {
    if (auto h = hata_satiri(s)) {
      std::lock_guard k(*kilit);
      *son_hata = std::move(*h);
    }
  });
  ::close(hata_ucu);
}

// Spawns the viewer, hands over the password and leaves the rest to two threads. Success means
// only that the process started; later errors arrive through gonderici as GoruntuleyiciBitti.
Bos goruntuleyici_ac(const std::filesystem::path& program, std::uint64_t kimlik, const std::string& hedef,
                     const std::string& sifre, std::shared_ptr<SonucKanali> gonderici,
                     std::shared_ptr<Yenileyici> baglam) {
  if (!goruntuleyici_hedefi_gecerli(hedef)) return Hata("Adres geçersiz");
  int girdi = -1;
  auto c = baslat(program, {"baglan", hedef, "--sifre-stdin"}, girdi);
  if (!c) return Hata(fmt::format("Görüntüleyici açılamadı: {}", c.hata().mesaj));
  // Şifre ve satır sonu; yazma hatası yok sayılır (çocuk kendi hatasını yazar). Çocuk okumadan
  // biterse SIGPIPE süreci düşürmesin.
  {
    const std::string satir = sifre + "\n";
    sigset_t eski, boru;
    sigemptyset(&boru);
    sigaddset(&boru, SIGPIPE);
    // Blocked only in this thread, so a write to a closed pipe returns an error and leaves the
    // signal pending.
    pthread_sigmask(SIG_BLOCK, &boru, &eski);
    std::size_t yazilan = 0;
    bool koptu = false;
    while (yazilan < satir.size()) {
      const ssize_t n = ::write(girdi, satir.data() + yazilan, satir.size() - yazilan);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        koptu = true;
        break;
      }
      yazilan += static_cast<std::size_t>(n);
    }
    if (koptu) {
      // The zero timeout collects the pending SIGPIPE without waiting; otherwise restoring the old
      // mask would deliver it.
      struct timespec sifir{0, 0};
      siginfo_t bilgi;
      (void)sigtimedwait(&boru, &bilgi, &sifir);
    }
    pthread_sigmask(SIG_SETMASK, &eski, nullptr);
    ::close(girdi);
  }
  auto kilit = std::make_shared<std::mutex>();
  auto son_hata = std::make_shared<std::optional<std::string>>();
  std::thread hata_okuyucu(goruntuleyici_hatalarini_oku, c->hata, kilit, son_hata);
  // The error reader moves into the output thread, which joins it; the output thread is detached,
  // so the caller does not wait for the viewer to end.
  std::thread(cikti_oku, *c, kimlik, std::move(gonderici), std::move(baglam), std::move(hata_okuyucu), kilit, son_hata)
      .detach();
  return {};
}

}  // namespace kestrova::ana
