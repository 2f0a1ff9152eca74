// Güncellemenin indirilmesi, geri döngüde gerçek HTTPS üzerinden: `guncellemeyi_indir` (imzalı
// bilginin denetimi, akışlı SHA-256, dosyaya yazma, boy ve özet karşılaştırması) MB/sn ve en yüksek
// bellek artışı; karşılaştırma için aynı koşuda aynı sunucudan düz libcurl ile /dev/null'a indirme.
// Sunucu (tests/sunucular/hesap_sunucusu) ayrı bir süreçte çalışır: onun belleği ve işlemcisi
// ölçülen sürece karışmaz.
//
// KESTROVA_OLCUM_KISA=1: 8 MiB, birer tur; yoksa 100 MiB, üçer tur (en iyisi ve ortancası yazılır).
// Güven dosyası (sunucunun atılacak kökü ve sınama anahtarı) yalnız kök hesabında geçerli olduğu
// için ölçüm başka bir hesapta kendini atlar.
//
// Ölçülenler (8 çekirdekli, başka derlemelerle yüklü bir sanal makine, yük ortalaması 12-15; koşudan
// koşuya oynar; 100 MiB, dosya /tmp'nin diskinde). Ağdan gelen her parça ayrı özetlenip yazılırken:
// düz libcurl 369-521 MB/sn, guncellemeyi_indir 241-318 MB/sn (ortancaların oranı %53-69). Parçalar
// 64 KiB'lık bloklarda birleşince: düz libcurl 395-469 MB/sn, guncellemeyi_indir 262-345 MB/sn
// (%60-75). En yüksek RSS artışı iki durumda da 4-48 KiB.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <fmt/core.h>
#include <gnutls/crypto.h>

#include "bench/ortak/olcum.hpp"
#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/hesap/guncelleme.hpp"
#include "tests/sunucular/hesap_sunucusu.hpp"

namespace kestrova {
namespace {

using Saat = std::chrono::steady_clock;

constexpr std::size_t DESEN = 1u << 20;

// İndirilecek içerik: 1 MiB'lık belirlenimli bir desenin tekrarı.
const std::vector<std::uint8_t>& desen() {
  static const std::vector<std::uint8_t> d = [] {
    std::vector<std::uint8_t> v(DESEN);
    std::uint32_t x = 2463534242u;
    for (auto& b : v) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      b = static_cast<std::uint8_t>(x);
    }
    return v;
  }();
  return d;
}

void doldur(std::uint64_t konum, std::span<std::uint8_t> tampon) {
  const auto& d = desen();
  for (std::size_t i = 0; i < tampon.size();) {
    const std::size_t bas = static_cast<std::size_t>((konum + i) % DESEN);
    const std::size_t n = std::min(tampon.size() - i, DESEN - bas);
    std::memcpy(tampon.data() + i, d.data() + bas, n);
    i += n;
  }
}

std::string ozet_hex(std::uint64_t boy) {
  gnutls_hash_hd_t h;
  gnutls_hash_init(&h, GNUTLS_DIG_SHA256);
  std::vector<std::uint8_t> t(64 * 1024);
  for (std::uint64_t k = 0; k < boy;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(t.size(), boy - k));
    doldur(k, std::span<std::uint8_t>(t.data(), n));
    gnutls_hash(h, t.data(), n);
    k += n;
  }
  Bayt32 o{};
  gnutls_hash_deinit(h, o.data());
  return onaltilik_yaz(o);
}

// Sunucu çocuk süreçte: tabanını ve kök yolunu boruya yazar, boru kapanınca (ya da üst süreç
// ölünce) biter.
struct SunucuSureci {
  pid_t pid = -1;
  std::string taban;
  std::filesystem::path kok;
};

SunucuSureci sunucu_baslat(const std::filesystem::path& klasor, std::uint64_t boy, const std::string& belge) {
  int yukari[2], asagi[2];
  if (::pipe(yukari) != 0 || ::pipe(asagi) != 0) std::exit(1);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::close(yukari[0]);
    ::close(asagi[1]);
    test::HesapSunucusu sunucu(klasor);
    sunucu.indirme_akisi_koy(boy, doldur);
    sunucu.surum_yayinla(belge);
    const std::string satir = sunucu.taban() + "\n" + sunucu.ca_yolu().string() + "\n";
    (void)!::write(yukari[1], satir.data(), satir.size());
    char c;
    while (::read(asagi[0], &c, 1) > 0) {
    }
    sunucu.durdur();
    ::_exit(0);
  }
  ::close(yukari[1]);
  ::close(asagi[0]);
  std::string okunan;
  char t[512];
  ssize_t n;
  while (std::count(okunan.begin(), okunan.end(), '\n') < 2 && (n = ::read(yukari[0], t, sizeof t)) > 0)
    okunan.append(t, static_cast<std::size_t>(n));
  ::close(yukari[0]);
  const auto ayrac = okunan.find('\n');
  SunucuSureci s;
  s.pid = pid;
  s.taban = okunan.substr(0, ayrac);
  s.kok = okunan.substr(ayrac + 1, okunan.size() - ayrac - 2);
  // Yazma ucu açık kalır: çocuk onun kapanmasını bekler (süreç bitince kendiliğinden kapanır).
  (void)asagi[1];
  return s;
}

std::uint64_t proc_kb(const char* alan) {
  std::ifstream f("/proc/self/status");
  std::string satir;
  while (std::getline(f, satir))
    if (satir.starts_with(alan)) return std::strtoull(satir.c_str() + std::strlen(alan), nullptr, 10);
  return 0;
}

// En yüksek RSS'i şimdiki değere indirir (Linux 4.0+).
void tepe_sifirla() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Tur {
  double mb_sn = 0;
  double rss_artisi_kb = 0;
};

Tur duz_curl(const std::string& url, const std::filesystem::path& kok, std::uint64_t boy) {
  CURL* h = curl_easy_init();
  std::FILE* bos = std::fopen("/dev/null", "wb");
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_CAINFO, kok.c_str());
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_WRITEDATA, bos);
  const auto bas = Saat::now();
  const CURLcode r = curl_easy_perform(h);
  const double sn = std::chrono::duration<double>(Saat::now() - bas).count();
  curl_off_t alinan = 0;
  curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &alinan);
  curl_easy_cleanup(h);
  std::fclose(bos);
  if (r != CURLE_OK || static_cast<std::uint64_t>(alinan) != boy) {
    fmt::print(stderr, "düz libcurl başarısız: {}\n", curl_easy_strerror(r));
    std::exit(1);
  }
  return {static_cast<double>(boy) / 1048576.0 / sn, 0};
}

Tur guncelleme_indir(const Surum& s) {
  std::atomic<std::uint64_t> ilerleme{0};
  tepe_sifirla();
  const std::uint64_t once = proc_kb("VmRSS:");
  const auto bas = Saat::now();
  auto i = guncellemeyi_indir(s, ilerleme);
  const double sn = std::chrono::duration<double>(Saat::now() - bas).count();
  const std::uint64_t tepe = proc_kb("VmHWM:");
  if (!i) {
    fmt::print(stderr, "guncellemeyi_indir başarısız: {}\n", i.hata().mesaj);
    std::exit(1);
  }
  std::filesystem::remove(i->dosya);
  return {static_cast<double>(s.boyut) / 1048576.0 / sn, static_cast<double>(tepe > once ? tepe - once : 0)};
}

}  // namespace
}  // namespace kestrova

int main() {
  using namespace kestrova;
  if (::geteuid() != 0) {
    fmt::print("indirme ölçümü atlandı: güven dosyası yalnız kök hesabında geçerli\n");
    return 0;
  }
  const bool kisa = olcum::kisa_kip();
  const std::uint64_t boy = (kisa ? 8u : 100u) * 1048576u;
  const int tur = kisa ? 1 : 3;
  char sablon[] = "/tmp/kestrova-indirme-XXXXXX";
  if (!::mkdtemp(sablon)) return 1;
  const std::filesystem::path dizin = sablon;
  const std::string sha = ozet_hex(boy);
  const std::string belge = fmt::format(R"({{"surum":"0.2.0","yapi":{},"boyut":{},"sha256":"{}"}})",
                                        yapi_numarasi() + 1, boy, sha);
  const auto sunucu = sunucu_baslat(dizin / "sunucu", boy, belge);
  if (sunucu.taban.empty()) return 1;
  ::setenv("KESTROVA_API", sunucu.taban.c_str(), 1);
  ::setenv("KESTROVA_ORTAK", (dizin / "ortak").c_str(), 1);
  ::setenv("LOCALAPPDATA", (dizin / "veri").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (dizin / "gecici").c_str(), 1);
  std::filesystem::create_directories(dizin / "gecici");
  test::guven_dosyasi_yaz(dizin / "ortak", sunucu.kok);
  const Surum s{"0.2.0", yapi_numarasi() + 1, boy, sha, ""};

  std::vector<double> duz, bizim, rss;
  // İlk (ısınma) indirme ölçülmez: kitaplıkların ilk ayırmaları bellek artışına karışmasın.
  (void)guncelleme_indir(s);
  for (int i = 0; i < tur; ++i) {
    duz.push_back(duz_curl(sunucu.taban + "/kestrova/indir", sunucu.kok, boy).mb_sn);
    const Tur t = guncelleme_indir(s);
    bizim.push_back(t.mb_sn);
    rss.push_back(t.rss_artisi_kb);
  }
  auto ortanca = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  fmt::print("indirme {} MiB, geri döngü HTTPS, {} tur\n", boy / 1048576, tur);
  fmt::print("  düz libcurl → /dev/null : en iyi {:.0f} MB/sn, ortanca {:.0f} MB/sn\n",
             *std::max_element(duz.begin(), duz.end()), ortanca(duz));
  fmt::print("  guncellemeyi_indir      : en iyi {:.0f} MB/sn, ortanca {:.0f} MB/sn ({:.0f}% düz libcurl'ün)\n",
             *std::max_element(bizim.begin(), bizim.end()), ortanca(bizim), 100.0 * ortanca(bizim) / ortanca(duz));
  fmt::print("  en yüksek RSS artışı    : {:.0f} KiB (en çok {:.0f} KiB)\n", ortanca(rss),
             *std::max_element(rss.begin(), rss.end()));
  ::kill(sunucu.pid, SIGTERM);
  ::waitpid(sunucu.pid, nullptr, 0);
  std::error_code hk;
  std::filesystem::remove_all(dizin, hk);
  return 0;
}
