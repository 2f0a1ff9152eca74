#include "tests/ortak/surec_tanimlayicilari.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace kestrova::test {

namespace {

bool sayi_mi(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

std::string dosya(const std::filesystem::path& yol) {
  std::ifstream f(yol, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), {});
}

std::vector<pid_t> surecler() {
  std::vector<pid_t> v;
  std::error_code hk;
  for (const auto& g : std::filesystem::directory_iterator("/proc", hk)) {
    const std::string ad = g.path().filename().string();
    if (sayi_mi(ad)) v.push_back(static_cast<pid_t>(std::stol(ad)));
  }
  return v;
}

}  // namespace

std::map<int, std::string> tanimlayicilar(pid_t pid) {
  std::map<int, std::string> m;
  std::error_code hk;
  const std::filesystem::path klasor = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& g : std::filesystem::directory_iterator(klasor, hk)) {
    const std::string ad = g.path().filename().string();
    if (!sayi_mi(ad)) continue;
    std::error_code e;
    const auto hedef = std::filesystem::read_symlink(g.path(), e);
    if (!e) m[std::stoi(ad)] = hedef.string();
  }
  return m;
}

std::vector<std::string> paylasilan_nesneler(const std::map<int, std::string>& ust,
                                             const std::map<int, std::string>& cocuk, const std::set<int>& izinli) {
  std::set<std::string> ustunkiler;
  for (const auto& [fd, h] : ust) ustunkiler.insert(h);
  std::vector<std::string> v;
  for (const auto& [fd, h] : cocuk) {
    if (izinli.count(fd)) continue;
    if (!h.starts_with("socket:") && !h.starts_with("pipe:")) continue;
    if (ustunkiler.count(h)) v.push_back(std::to_string(fd) + " → " + h);
  }
  return v;
}

pid_t ust_sureci(pid_t pid) {
  const std::string stat = dosya("/proc/" + std::to_string(pid) + "/stat");
  const auto kapa = stat.rfind(')');
  if (kapa == std::string::npos) return 0;
  char durum = 0;
  int ust = 0;
  if (std::sscanf(stat.c_str() + kapa + 1, " %c %d", &durum, &ust) != 2) return 0;
  return static_cast<pid_t>(ust);
}

std::optional<pid_t> cocuk_sureci(pid_t ust, const std::string& ad) {
  for (pid_t p : surecler()) {
    if (ust_sureci(p) != ust) continue;
    std::string c = dosya("/proc/" + std::to_string(p) + "/comm");
    while (!c.empty() && c.back() == '\n') c.pop_back();
    if (c == ad) return p;
  }
  return std::nullopt;
}

namespace {

// Süreç, sahiplerden birinin çatallanıp henüz exec etmemiş çocuğu mu: üst süreci sahiplerdendir,
// programı ve komut satırı üst sürecinkidir.
bool exec_etmemis_cocuk(pid_t p, const std::vector<pid_t>& sahipler) {
  const pid_t ust = ust_sureci(p);
  if (ust <= 0 || std::find(sahipler.begin(), sahipler.end(), ust) == sahipler.end()) return false;
  std::error_code e1, e2;
  const auto program = std::filesystem::read_symlink("/proc/" + std::to_string(p) + "/exe", e1);
  const auto ust_programi = std::filesystem::read_symlink("/proc/" + std::to_string(ust) + "/exe", e2);
  if (e1 || e2 || program != ust_programi) return false;
  return dosya("/proc/" + std::to_string(p) + "/cmdline") == dosya("/proc/" + std::to_string(ust) + "/cmdline");
}

std::vector<pid_t> kapinin_o_anki_sahipleri(std::uint16_t kapi) {
  // Kapıya bağlı soketlerin düğüm numaraları.
  std::set<std::string> dugumler;
  for (const char* tablo : {"/proc/net/udp", "/proc/net/udp6"}) {
    std::istringstream s(dosya(tablo));
    std::string satir;
    std::getline(s, satir);
    while (std::getline(s, satir)) {
      std::istringstream a(satir);
      std::string sira, yerel, uzak, hal, kuyruk, zaman, yeniden, uid, zaman_asimi, dugum;
      if (!(a >> sira >> yerel >> uzak >> hal >> kuyruk >> zaman >> yeniden >> uid >> zaman_asimi >> dugum)) continue;
      const auto iki = yerel.rfind(':');
      if (iki == std::string::npos) continue;
      if (std::stoul(yerel.substr(iki + 1), nullptr, 16) == kapi) dugumler.insert("socket:[" + dugum + "]");
    }
  }
  std::vector<pid_t> v;
  if (dugumler.empty()) return v;
  for (pid_t p : surecler()) {
    for (const auto& [fd, h] : tanimlayicilar(p)) {
      if (dugumler.count(h)) {
        v.push_back(p);
        break;
      }
    }
  }
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace

std::vector<pid_t> udp_kapisi_sahipleri(std::uint16_t kapi, std::chrono::milliseconds sinir) {
  const auto son = std::chrono::steady_clock::now() + sinir;
  while (true) {
    auto v = kapinin_o_anki_sahipleri(kapi);
    const bool gecici_var =
        std::any_of(v.begin(), v.end(), [&](pid_t p) { return exec_etmemis_cocuk(p, v); });
    if (!gecici_var || std::chrono::steady_clock::now() > son) return v;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace kestrova::test
