// Adres defteri çekirdeğinin hızı:
//  - `anahtar_turet` {65536 KiB, 3, 1}: süre ve tepe bellek (RSS), aynı turda düz libsodium
//    `crypto_pwhash` ile yan yana; her yöntem kendi alt sürecinde (tepe RSS süreç başınadır),
//    sırayla dönüşümlü koşar; boş bir alt sürecin RSS'i taban olarak verilir.
//  - `gorunum_kur` 100 / 1 000 / 10 000 kayıtlık defterde (pencere iş parçacığı her sonuçta kurar).
//  - `csv_ice_aktar` 10 000 satır (satır/sn).
// KESTROVA_OLCUM_KISA=1 ile her ölçüm bir kez koşar.
#include <sodium.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/ortak/olcum.hpp"
#include "kestrova/defter/anahtar_deposu.hpp"
#include "kestrova/defter/gorunum.hpp"
#include "kestrova/defter/ice_aktarim.hpp"
#include "kestrova/defter/kasa.hpp"
#include "kestrova/kayitlar/koruma.hpp"

namespace kestrova {
namespace {

using Saat = std::chrono::steady_clock;

double ms_gecen(Saat::time_point bas) { return std::chrono::duration<double, std::milli>(Saat::now() - bas).count(); }

// Takes a copy, so the caller's order is kept. With 7 values it returns index 3, the true middle;
// with an even count, the upper of the two middle values. Empty input gives 0.
double ortanca(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// A field left at -1 means that no valid measurement arrived; `turetme_olc` tests for a negative
// `ms`.
struct AltSurecOlcumu {
  double ms = -1;          // bir türetmenin süresi
  long tepe_rss_kib = -1;  // alt sürecin tepe RSS'i
};

// `is`i çatallanmış süreçte bir kez koşar; süreyi borudan, tepe RSS'i wait4'ten alır.
AltSurecOlcumu alt_surecte(const std::function<bool()>& is) {
  // The child has its own memory after the fork, so the time has to come back through a pipe.
  int boru[2];
  if (pipe(boru) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(boru[0]);
    const auto bas = Saat::now();
    const bool tamam = is();
    const double ms = tamam ? ms_gecen(bas) : -1;
    (void)!write(boru[1], &ms, sizeof ms);
    // `_exit` skips exit handlers and stdio flushing; otherwise text still buffered in the parent
    // at the fork could be printed twice.
    _exit(tamam ? 0 : 1);
  }
  // The parent must close its write end before reading. Otherwise a child that dies without
  // writing would never produce end of file and `read` would block forever.
  close(boru[1]);
  AltSurecOlcumu o;
  double ms = -1;
  // Waits until the child writes or ends. A short read leaves -1, the same value the child sends
  // when `is` fails.
  if (read(boru[0], &ms, sizeof ms) == static_cast<ssize_t>(sizeof ms)) o.ms = ms;
  close(boru[0]);
  int durum = 0;
  rusage r{};
  // `wait4` reports this child alone, whereas `RUSAGE_CHILDREN` would keep the largest of all
  // children waited for so far. Linux gives `ru_maxrss` in KiB.
  if (wait4(pid, &durum, 0, &r) == pid && WIFEXITED(durum) && WEXITSTATUS(durum) == 0) o.tepe_rss_kib = r.ru_maxrss;
  return o;
}

// Both methods get the same password, salt and cost, and alternate within each round, so a slow
// drift of the machine affects both. `tur` must be at least 1, because the minimum of an empty
// list is dereferenced below.
void turetme_olc(int tur) {
  const std::string sifre = "Şifre ğüşıöç 12";
  std::array<std::uint8_t, 16> tuz{};
  randombytes_buf(tuz.data(), tuz.size());
  const Kdf kdf = YENI_ANAHTAR_MALIYETI;
  auto bizim = [&] { return anahtar_turet(sifre, tuz, kdf).tamam(); };
  auto sodyum = [&] {
    std::array<std::uint8_t, 32> cikti{};
    // libsodium wants the memory limit in bytes: 65536 KiB * 1024 = 67108864. Its parallelism is
    // fixed at 1, so only `t` and `m` are passed.
    return crypto_pwhash(cikti.data(), cikti.size(), sifre.data(), sifre.size(), tuz.data(), kdf.t,
                         std::size_t{kdf.m} * 1024, crypto_pwhash_ALG_ARGON2ID13) == 0;
  };
  // Shows how much RSS a forked child has without any derivation, as the floor for the other two
  // figures.
  const AltSurecOlcumu taban = alt_surecte([] { return true; });
  std::vector<double> a_ms, b_ms;
  long a_rss = 0, b_rss = 0;
  for (int i = 0; i < tur; ++i) {
    const AltSurecOlcumu a = alt_surecte(bizim);
    const AltSurecOlcumu b = alt_surecte(sodyum);
    // Checked before the values are stored, so a -1 never enters the median or the minimum.
    if (a.ms < 0 || b.ms < 0) {
      std::printf("türetme başarısız\n");
      return;
    }
    a_ms.push_back(a.ms);
    b_ms.push_back(b.ms);
    // Memory keeps the highest peak over all rounds, while time uses the median.
    a_rss = std::max(a_rss, a.tepe_rss_kib);
    b_rss = std::max(b_rss, b.tepe_rss_kib);
  }
  const double a = ortanca(a_ms), b = ortanca(b_ms);
  std::printf("Argon2id {m 65536 KiB, t 3, p 1}, %d tur, ortanca (en iyi):\n", tur);
  std::printf("  anahtar_turet   %7.1f ms (%6.1f)   tepe RSS %6.1f MiB\n", a, *std::min_element(a_ms.begin(), a_ms.end()),
              static_cast<double>(a_rss) / 1024);
  std::printf("  crypto_pwhash   %7.1f ms (%6.1f)   tepe RSS %6.1f MiB\n", b, *std::min_element(b_ms.begin(), b_ms.end()),
              static_cast<double>(b_rss) / 1024);
  std::printf("  boş alt süreç                          tepe RSS %6.1f MiB\n",
              static_cast<double>(taban.tepe_rss_kib) / 1024);
  // Positive values mean that `anahtar_turet` needs more: 110 ms against 100 ms prints +10.0 %.
  std::printf("  fark: süre %+.1f %%, RSS %+.1f MiB\n", (a / b - 1) * 100, static_cast<double>(a_rss - b_rss) / 1024);
}

// Geçici veri klasörü: anahtar deposu ve koruma anahtarları oraya.
struct GeciciKlasor {
  std::filesystem::path yol;
  GeciciKlasor() {
    std::string s = (std::filesystem::temp_directory_path() / "kestrova-defter-olcum-XXXXXX").string();
    // `mkdtemp` changes the string in place, so `s` holds the real name only after the call.
    if (mkdtemp(s.data())) yol = s;
    setenv("LOCALAPPDATA", (yol / "yerel").c_str(), 1);
    setenv("HOME", (yol / "ev").c_str(), 1);
    setenv("ProgramData", (yol / "makine").c_str(), 1);
    unsetenv("SUDO_UID");
    unsetenv("PKEXEC_UID");
  }
  // Uses the error code form so that the destructor cannot throw.
  ~GeciciKlasor() {
    std::error_code hk;
    if (!yol.empty()) std::filesystem::remove_all(yol, hk);
  }
};

// Random bytes instead of a password derivation, so building the test ledger costs no Argon2id
// run.
KasaAnahtari rastgele_anahtar() {
  std::array<std::uint8_t, 32> b{};
  randombytes_buf(b.data(), b.size());
  return KasaAnahtari(b);
}

// n kayıt: 20 paylaşılan şube ve bir açık özel şube, kayıtların onda biri şubesiz.
Defter defter_kur(std::size_t n, const KasaAnahtari& kasa, const KasaAnahtari& ozel) {
  Defter d{"cihaz", "jeton", "firma", Ham{}};
  Ham& h = *d.ham;
  // The version 4 here and on the shared branches matches the firm key that `gorunum_olc` stores;
  // the private branch below uses 2, like its own stored key. Change them together.
  h.kasa = HamKasa{"tuz", YENI_ANAHTAR_MALIYETI, "sarili", 4, json_sifrele(kasa, Meta{{{"kritik", Renk::Kirmizi}}})};
  h.kasaYonetebilir = true;
  for (int i = 0; i < 20; ++i)
    h.gruplar.push_back({"g" + std::to_string(i), json_sifrele(kasa, GrupIcerik{"Şube " + std::to_string(i)}), 4, std::nullopt});
  h.gruplar.push_back({"ozel", json_sifrele(ozel, GrupIcerik{"Yönetim"}), 2,
                       Ozel{true, std::nullopt, "tuz", YENI_ANAHTAR_MALIYETI, "sarili"}});
  for (std::size_t i = 0; i < n; ++i) {
    // 7919 is prime and shares no factor with 100, 1000 or 10000, so each number below `n` occurs
    // once in the names but out of order: with `n` = 100, i = 1 gives 19 and i = 2 gives 38. The
    // records thus arrive unsorted.
    KayitIcerik k{i % 7 == 0 ? KayitTuru::Rdp : KayitTuru::Kestrova,
                  (i % 3 ? "Bilgisayar " : "İstasyon ") + std::to_string((i * 7919) % n),
                  std::to_string(100000000 + i),
                  std::nullopt,
                  std::nullopt,
                  {"ofis", "kat " + std::to_string(i % 5)},
                  i % 4 == 0 ? std::optional<std::string>("kalıcı-şifre") : std::nullopt,
                  std::nullopt};
    std::optional<std::string> grup;
    // The private branch is decided first. With `n` = 100 it takes 0, 25, 50 and 75; of the
    // multiples of 10, 8 remain without a branch, and the other 88 records go to shared branches.
    const bool ozelde = i % 25 == 0;
    if (ozelde)
      grup = "ozel";
    else if (i % 10 != 0)
      grup = "g" + std::to_string(i % 20);
    // The sealing key must follow the branch: private records use `ozel`, all others, including
    // those without a branch, use `kasa`.
    h.kayitlar.push_back({"k" + std::to_string(i), grup, json_sifrele(ozelde ? ozel : kasa, k)});
  }
  return d;
}

void gorunum_olc(int tur) {
  // Must come before the key store is written, since its constructor redirects the data
  // directories; as the first local it is also removed last.
  GeciciKlasor klasor;
  const KasaAnahtari kasa = rastgele_anahtar(), ozel = rastgele_anahtar();
  Anahtarlar depo;
  depo.firma = SurumluAnahtar{4, base64_yaz(kasa.baytlar())};
  depo.gruplar["ozel"] = {2, base64_yaz(ozel.baytlar())};
  // The firm name is the one `defter_kur` puts into the ledger. One save serves all three sizes
  // because they share the keys.
  if (!anahtarlari_kaydet("firma", depo)) {
    std::printf("anahtar deposu yazılamadı\n");
    return;
  }
  std::printf("gorunum_kur, %d tur, ortanca (en iyi):\n", tur);
  for (std::size_t n : {100u, 1000u, 10000u}) {
    const Defter d = defter_kur(n, kasa, ozel);
    std::vector<double> ms;
    std::size_t kayit = 0;
    for (int i = 0; i < tur; ++i) {
      const auto bas = Saat::now();
      const DefterGorunumu g = gorunum_kur(d);
      // Taken while `g` is still alive, so destroying the view is not part of the time.
      ms.push_back(ms_gecen(bas));
      kayit = g.kayitlar.size();
    }
    std::printf("  %6zu kayıt   %8.2f ms (%7.2f)   %zu açıldı\n", n, ortanca(ms), *std::min_element(ms.begin(), ms.end()),
                kayit);
  }
}

void csv_olc(int tur) {
  constexpr std::size_t SATIR = 10000;
  std::string metin = "Ad;Adres;Şube;Tür;Port;Kullanıcı;Etiketler\r\n";
  // Every fifth row is RDP with port and user, the others leave both empty but keep all seven
  // columns. Row 5 reads "Bilgisayar 5";100000005;Şube 5;RDP;3389;yönetici;ofis | kat 5/kritik.
  for (std::size_t i = 0; i < SATIR; ++i) {
    metin += "\"Bilgisayar " + std::to_string(i) + "\";" + std::to_string(100000000 + i) + ";Şube " +
             std::to_string(i % 40) + (i % 5 ? ";Kestrova;;" : ";RDP;3389;yönetici") + ";ofis | kat " +
             std::to_string(i % 7) + "/kritik\r\n";
  }
  std::vector<double> ms;
  for (int i = 0; i < tur; ++i) {
    const auto bas = Saat::now();
    auto r = csv_ice_aktar(metin);
    ms.push_back(ms_gecen(bas));
    // The count must match exactly, so a parser that drops rows cannot pass as a fast one. The
    // heading line is not among the rows.
    if (!r || r->size() != SATIR) {
      std::printf("CSV okunamadı\n");
      return;
    }
  }
  const double o = ortanca(ms);
  // `o` is in milliseconds: a median of 20 ms would give 10000 / 0.02 = 500000 rows per second.
  std::printf("csv_ice_aktar %zu satır (%.1f KiB), %d tur: ortanca %.2f ms, %.0f satır/sn\n", SATIR,
              static_cast<double>(metin.size()) / 1024, tur, o, static_cast<double>(SATIR) / (o / 1000));
}

}  // namespace
}  // namespace kestrova

int main() {
  // Must precede the use of libsodium below. A return of 1 only means it was already initialised,
  // so just negative values are errors.
  if (sodium_init() < 0) return 1;
  const bool kisa = kestrova::olcum::kisa_kip();
  // Runs first, while the process is still small: forked children inherit its pages, and the large
  // ledgers built later would raise their RSS. The odd round counts give the median a true middle
  // value.
  kestrova::turetme_olc(kisa ? 1 : 7);
  kestrova::gorunum_olc(kisa ? 1 : 15);
  kestrova::csv_olc(kisa ? 1 : 15);
  return 0;
}
