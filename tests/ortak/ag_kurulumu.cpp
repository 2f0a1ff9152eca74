/*
 * Runs a program again inside a fresh network namespace, wires that namespace up and empties it
 * afterwards. The outer process probes unshare, then spawns itself through it with an environment
 * marker; the copy sees the marker and can build the veth pair. The copy also spawns the same
 * executable once more as a watcher, which sleeps until the copy dies and then kills what is left
 * in the namespace. The neighbour class needs the veth pair to exist already, because it moves one
 * end into a second namespace held open by a sleeping process.
 */
#include "tests/ortak/ag_kurulumu.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tests/ortak/program_ortak.hpp"

extern char** environ;

namespace kestrova::test {

namespace {

// Only the presence of this variable counts, whereas the next one carries the process id of the
// test as its value.
constexpr const char* ICERIDE = "KESTROVA_TEST_AG_ALANI_ICINDE";
constexpr const char* BEKCI = "KESTROVA_TEST_AG_ALANI_BEKCISI";

// Programı bekler, standart girdi, çıktı ve hatası bu sürecinkidir (`sessiz`: çıktı ve hata
// /dev/null'a); ek ortam değişkenleriyle. Çıkış durumu (sinyalle bittiyse -1, başlatılamadıysa -2).
int calistir(const std::vector<std::string>& arg, const std::vector<std::string>& ek_ortam, bool sessiz) {
  std::vector<char*> argv;
  for (const auto& a : arg) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> ortam_metni;
  // The child gets exactly this list, so the whole current environment is copied first. Extra
  // entries are appended, not merged: a name already set would appear twice.
  for (char** e = environ; *e; ++e) ortam_metni.emplace_back(*e);
  for (const auto& e : ek_ortam) ortam_metni.push_back(e);
  std::vector<char*> envp;
  // Pointers are taken only once ortam_metni is complete, since a later push_back could move the
  // strings and leave them dangling.
  for (auto& e : ortam_metni) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (sessiz) {
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -2;
  int durum = 0;
  // A signal can interrupt waitpid, so the wait is repeated until the child's status has been
  // collected.
  while (waitpid(pid, &durum, 0) < 0) {
  }
  return WIFEXITED(durum) ? WEXITSTATUS(durum) : -1;
}

bool calisti(const std::string& program, const std::vector<std::string>& argumanlar) {
  std::vector<std::string> arg{program};
  arg.insert(arg.end(), argumanlar.begin(), argumanlar.end());
  return calistir(arg, {}, true) == 0;
}

std::vector<std::string> bosluklara_bol(const std::string& satir) {
  std::vector<std::string> v;
  std::size_t i = 0;
  // Single spaces separate the pieces and there is no quoting: "link set lo up" gives four
  // arguments, while two adjacent spaces give an empty one between them.
  while (i <= satir.size()) {
    const auto j = satir.find(' ', i);
    v.push_back(satir.substr(i, j == std::string::npos ? std::string::npos : j - i));
    if (j == std::string::npos) break;
    i = j + 1;
  }
  return v;
}

}  // namespace

bool ip_komutu(const std::string& satir) {
  std::vector<std::string> arg{"ip"};
  for (auto& a : bosluklara_bol(satir)) arg.push_back(std::move(a));
  return calistir(arg, {}, false) == 0;
}

std::optional<std::string> veth_cifti_kur(bool yalniz_geri_dongu) {
  std::vector<const char*> kurulum = {"link set lo up"};
  if (!yalniz_geri_dongu) {
    kurulum.insert(kurulum.end(), {"link add kv0 type veth peer name kv1", "addr add 10.71.0.1/24 dev kv0",
                                   "addr add 10.71.0.2/24 dev kv1", "link set kv0 up", "link set kv1 up",
                                   "route add default dev kv0"});
  }
  // The order matters: the pair must exist before it gets addresses, and kv0 must be up before a
  // route can use it. The first failing step ends the setup, and earlier steps stay in place.
  for (const char* k : kurulum) {
    if (!ip_komutu(k)) return std::string("ip ") + k;
  }
  return std::nullopt;
}

bool ag_alaninda_mi() { return std::getenv(ICERIDE) != nullptr; }

namespace {

// Sürecin ağ ad alanının düğümü (yoksa 0).
ino_t ag_dugumu(const std::string& pid) {
  struct stat st{};
  // Processes share a network namespace when these inode numbers match. A process that has already
  // exited also yields 0.
  return ::stat(("/proc/" + pid + "/ns/net").c_str(), &st) == 0 ? st.st_ino : 0;
}

// Bu ad alanındaki (kendisi dışındaki) süreçlere SIGKILL; kaç sürece gönderildiği.
int ad_alanini_bosalt(ino_t ad_alani) {
  int sayi = 0;
  const pid_t ben = ::getpid();
  DIR* d = ::opendir("/proc");
  if (!d) return 0;
  while (const dirent* g = ::readdir(d)) {
    char* son = nullptr;
    const long pid = std::strtol(g->d_name, &son, 10);
    // Skips entries that are not process ids: "self" parses as 0, and a name with trailing letters
    // stops before its end. Skipping our own id keeps the watcher from killing itself.
    if (pid <= 0 || *son != '\0' || pid == ben) continue;
    // Only signals that were delivered count, so a process we may not signal does not keep the
    // caller's loop going.
    if (ag_dugumu(g->d_name) == ad_alani && ::kill(static_cast<pid_t>(pid), SIGKILL) == 0) ++sayi;
  }
  ::closedir(d);
  return sayi;
}

}  // namespace

void ag_alani_bekcisini_baslat() {
  static bool basladi = false;
  if (basladi || !ag_alaninda_mi()) return;
  // Set before the spawn, so a failed start is not tried again.
  basladi = true;
  // The watcher compares this id with its own parent to learn whether the test is still alive.
  const std::string isaret = std::string(BEKCI) + "=" + std::to_string(::getpid());
  std::vector<std::string> ortam_metni;
  for (char** e = environ; *e; ++e) ortam_metni.emplace_back(*e);
  ortam_metni.push_back(isaret);
  std::vector<char*> envp;
  for (auto& e : ortam_metni) envp.push_back(e.data());
  envp.push_back(nullptr);
  char ad[] = "ag-alani-bekcisi";
  char* argv[] = {ad, nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  // The watcher outlives the test, so it must not keep the test's standard output open; a reader
  // of that pipe would otherwise wait longer for its end.
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // Başlatılamazsa test yine koşar; yalnız kötü bir bitişte artakalanlar temizlenmez.
  if (posix_spawn(&pid, "/proc/self/exe", &fa, nullptr, argv, envp.data()) != 0)
    std::fprintf(stderr, "ağ ad alanı bekçisi başlatılamadı\n");
  posix_spawn_file_actions_destroy(&fa);
}

bool bekci_olarak_calis() {
  const char* isaret = std::getenv(BEKCI);
  if (!isaret) return false;
  const pid_t ebeveyn = static_cast<pid_t>(std::strtol(isaret, nullptr, 10));
  sigset_t k;
  sigemptyset(&k);
  sigaddset(&k, SIGUSR1);
  // Blocked before the death signal is requested: an unblocked SIGUSR1 would terminate the watcher
  // by default, whereas a blocked one stays pending until sigwait takes it.
  sigprocmask(SIG_BLOCK, &k, nullptr);
  // Testin süreci (onu başlatan iş parçacığı) bitince SIGUSR1 gelir; o an zaten bittiyse beklenmez.
  ::prctl(PR_SET_PDEATHSIG, SIGUSR1);
  // If the test died before prctl, no signal will come, but the parent id has then changed and the
  // wait is skipped.
  if (::getppid() == ebeveyn) {
    int s = 0;
    while (sigwait(&k, &s) != 0) {
    }
  }
  const ino_t ad_alani = ag_dugumu("self");
  // Yalnız testin kendi ad alanı boşaltılır: makinenin ad alanındaysak (işaret yanlışlıkla
  // kalıtıldıysa) hiçbir şeye dokunulmaz. Öldürülürken çatallanan süreçler sonraki turlarda yakalanır.
  if (ad_alani == 0 || ad_alani == ag_dugumu("1")) return true;
  (void)bekle([&] { return ad_alanini_bosalt(ad_alani) == 0; }, std::chrono::seconds(10));
  return true;
}

std::optional<int> ag_alaninda_yeniden_calistir(const std::vector<std::string>& argumanlar, bool bagla) {
  // The -r forms add a user namespace in which the caller is mapped to root. They are tried
  // second, when the plain form fails for lack of privilege.
  const std::string secenek = bagla ? "-nm" : "-n", k_secenek = bagla ? "-rnm" : "-rn";
  std::vector<std::string> onek;
  if (calisti("unshare", {secenek, "true"}))
    onek = {secenek, "--"};
  else if (calisti("unshare", {k_secenek, "true"}))
    onek = {k_secenek, "--"};
  // An empty result means the namespace could not be tried at all, which callers must tell apart
  // from a nonzero exit code.
  if (onek.empty() || !calisti("ip", {"-V"})) return std::nullopt;
  char yol[4096];
  // Resolved here because inside unshare the link would name unshare itself. readlink adds no
  // terminating zero, so the string is built from the returned length.
  const auto n = ::readlink("/proc/self/exe", yol, sizeof yol - 1);
  onek.push_back(n > 0 ? std::string(yol, static_cast<std::size_t>(n)) : std::string("/proc/self/exe"));
  onek.insert(onek.end(), argumanlar.begin(), argumanlar.end());
  // With bagla set and no root rights the command becomes: unshare -rnm -- <program> <arguments>.
  onek.insert(onek.begin(), "unshare");
  // Without the marker the copy would take itself for the outer process and rerun itself again and
  // again. The value can also be -1 or -2 from calistir.
  return calistir(onek, {std::string(ICERIDE) + "=1"}, false);
}

KomsuAgAlani::KomsuAgAlani() {
  // Tutucu yalnız ad alanını açık tutar; exec ettiği için kimliği ad alanının sahibidir.
  tutucu_ = std::make_unique<CalisanProgram>("unshare", std::vector<std::string>{"-n", "--", "sleep", "infinity"});
  const std::string pid = std::to_string(tutucu_->pid());
  // unshare ad alanını açıp sleep'i exec edene dek tutucunun ağ ad alanı bizimkidir.
  const bool ayrildi = bekle(
      [&] {
        std::ifstream f("/proc/" + pid + "/comm");
        std::string ad;
        return std::getline(f, ad) && ad == "sleep";
      },
      std::chrono::seconds(20));
  if (!ayrildi) {
    hata_ = "komşu ağ ad alanı açılamadı: " + tutucu_->hata();
    return;
  }
  // Moving kv1 to another namespace drops its address and takes it down, so both are set again
  // from inside through nsenter. Loopback starts down in a new namespace too.
  const std::vector<std::vector<std::string>> adimlar = {
      {"ip", "route", "del", "default"},
      {"ip", "link", "set", "kv1", "netns", pid},
      {"nsenter", "-t", pid, "-n", "--", "ip", "link", "set", "lo", "up"},
      {"nsenter", "-t", pid, "-n", "--", "ip", "addr", "add", adres() + "/24", "dev", "kv1"},
      {"nsenter", "-t", pid, "-n", "--", "ip", "link", "set", "kv1", "up"},
  };
  for (const auto& a : adimlar) {
    const auto s = program_calistir(a[0], std::vector<std::string>(a.begin() + 1, a.end()));
    // A nonempty hata_ makes hazir() false; steps already done are not rolled back.
    if (s.kod != 0) {
      hata_ = "komşu ağ ad alanı kurulamadı: " + a[0] + " " + a[1] + " …: " + s.hata;
      return;
    }
  }
}

KomsuAgAlani::~KomsuAgAlani() = default;

// The list leaves out "nsenter" itself: komut("ping", {"-c", "1"}) gives -t <pid> -n -- ping -c 1.
std::vector<std::string> KomsuAgAlani::komut(const std::string& program, const std::vector<std::string>& argumanlar) const {
  std::vector<std::string> v{"-t", std::to_string(tutucu_->pid()), "-n", "--", program};
  v.insert(v.end(), argumanlar.begin(), argumanlar.end());
  return v;
}

}  // namespace kestrova::test
