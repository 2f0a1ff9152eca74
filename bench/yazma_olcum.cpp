// Uzaktan yazma gecikmesi: görüntüleyicinin ekranında bir tuşa basılmasından (XTest, tuş koduyla)
// karakterin hostun ekranındaki yazı alanına ulaşmasına dek geçen süre, p50 ve p99; her basış bir
// öncekinin karakteri alana ulaştıktan 30 ms sonra yapılır. Aynı turda yan yana:
//   - bizim `baglan` penceremizle hostumuz, iki tarafta ABD düzeni (tuş kipi),
//   - aynısı görüntüleyici Türkçe Q, host ABD düzeniyle (metin kipi: karakterler gider),
//   - TigerVNC: vncviewer → Xvnc (Xvnc kendisi hostun X sunucusu; yazı alanı onun ekranında).
// Yazı alanı ve tuşlar testlerinkidir (tests/ortak/yazi_alani, klavye_tuslari); alan ölçümün kendi
// sürecinde koşar, iki uçtaki zaman aynı saatten okunur.
//
// Ortam: KESTROVA_OLCUM_KISA=1 kısa tur (CI): 20 basış; TigerVNC kurulu değilse karşılaştırma atlanır
// (`betikler/kur.sh --olcum` kurar). KESTROVA_OLCUM_BASIS basış sayısı (200).
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/ortak/olcum.hpp"
#include "bench/ortak/surecler.hpp"
#include "tests/ortak/klavye_tuslari.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/yazi_alani.hpp"

namespace kestrova::olcum {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Saat = std::chrono::steady_clock;

// The same text is stored as the host's permanent password and later written to the viewer's
// stdin, so both uses have to go through this constant.
const char* const SIFRE = "yazma-olcum-sifresi-1";
// Slept before each key press and outside the timed span, so it lengthens the run but not the
// latencies.
constexpr auto VURUS_ARASI = std::chrono::milliseconds(30);

// One row of the final table. A non-empty `hata` replaces the figures of that row and keeps it out
// of the ratios, even if `ms` already holds some samples.
struct Sonuc {
  std::string ad;
  std::vector<double> ms;  // basış başına gecikme
  std::string hata;
};

// Takes the nearest sample instead of interpolating, and sorts its own copy so the caller's order
// stays. With 200 samples and p = 0.99 the index is 197.01 + 0.5, cut to 197, which is the 198th
// smallest value.
double yuzdelik(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

// Görünen, adı verilen kalıba uyan ilk pencere (xdotool ile).
std::optional<unsigned long> pencere_bul(const std::string& ekran, const std::string& ad_kalibi) {
  // The window appears some time after its process starts, so the search is repeated every 50 ms
  // for up to 60 s; after that the result is empty.
  const auto son = Saat::now() + 60s;
  while (Saat::now() < son) {
    const auto r = test::program_calistir("xdotool", {"search", "--onlyvisible", "--name", ad_kalibi},
                                          {"DISPLAY=" + ekran});
    // xdotool prints one window id per line; the first line is used when several windows match.
    if (r.kod == 0 && !r.cikti.empty()) return std::stoul(r.cikti.substr(0, r.cikti.find('\n')));
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;
}

// Returns what xdotool printed without the trailing line breaks. The exit code is not looked at,
// so a call that prints nothing gives an empty name.
std::string pencere_adi(const std::string& ekran, unsigned long pencere) {
  auto r = test::program_calistir("xdotool", {"getwindowname", std::to_string(pencere)}, {"DISPLAY=" + ekran});
  while (!r.cikti.empty() && r.cikti.back() == '\n') r.cikti.pop_back();
  return r.cikti;
}

// Alan ve klavye hazırken: her basışta bir harf (sırayla a … z), karakteri alana ulaşınca sonraki.
std::optional<std::string> bas_ve_olc(test::YaziAlani& alan, test::TusBasici& klavye, int isinma, int adet,
                                      std::vector<double>& ms) {
  // The key table is read from the screen where the keys are pressed, so the codes fit the layout
  // set there. A letter without a key in that layout is left out.
  const auto tuslar = test::duzey_tuslari(klavye.ekran());
  std::vector<test::DuzeyliTus> harfler;
  for (char32_t c = U'a'; c <= U'z'; ++c)
    if (auto t = test::karakter_tusu(tuslar, c)) harfler.push_back(*t);
  if (harfler.empty()) return "düzende harf yok";
  // The first `isinma` presses are made and awaited like the others but not recorded: with 5 and
  // 200 there are 205 presses and 200 samples.
  for (int i = 0; i < isinma + adet; ++i) {
    // Basışlar arasında bir insanın en hızlı yazışı kadar ara: ölçülen, tek bir vuruşun gecikmesidir
    // (host bir karakterin arkasındaki kısa bekleyişi önceki vuruşa eklemez).
    std::this_thread::sleep_for(VURUS_ARASI);
    const auto& t = harfler[static_cast<std::size_t>(i) % harfler.size()];
    // The number of entries before the press is also the index of the entry this press will add,
    // so it must be read before the key goes out.
    const std::size_t once = alan.girisler().size();
    // Read right before the key is sent, so the time spent on sending it belongs to the latency.
    const auto t0 = Saat::now();
    klavye.vur(t.kod);
    klavye.esitle();
    // A character that does not arrive within 20 s ends the run, because later entries could no
    // longer be matched to their presses. Samples taken so far stay in `ms`.
    if (!alan.giris_bekle(once + 1, 20s))
      return fmt::format("{}. basışın karakteri alana ulaşmadı (alan: \"{}\")", i + 1, alan.metin());
    // The end time is the one stored with the entry, not the moment the wait returned, so a late
    // wake-up of this thread does not count as latency.
    const auto g = alan.girisler();
    if (i >= isinma) ms.push_back(std::chrono::duration<double, std::milli>(g[once].zaman - t0).count());
  }
  return std::nullopt;
}

// Shared by all the measurements of one run: the program under test, the temporary folder that
// holds their files, and the numbers of warm-up and measured presses.
struct Ayarlar {
  fs::path program;
  fs::path klasor;
  int isinma = 5;
  int adet = 200;
};

// Points the data, home, runtime and temporary folders below `k`. Host and viewer get different
// `k` values, so they do not share settings and do not touch those of the user running the
// measurement.
std::vector<std::pair<std::string, std::string>> kestrova_ortami(const fs::path& k) {
  return {{"LOCALAPPDATA", (k / "yerel").string()},         {"ProgramData", (k / "makine").string()},
          {"KESTROVA_ORTAK", (k / "ortak").string()},       {"HOME", (k / "ev").string()},
          {"XDG_CONFIG_HOME", (k / "ev" / ".config").string()}, {"XDG_DATA_HOME", (k / "ev" / ".local").string()},
          {"XDG_RUNTIME_DIR", (k / "calisma").string()},    {"TMPDIR", (k / "tmp").string()},
          {"KESTROVA_YEREL_YOK", "1"}};
}

// The names here must match the ones `kestrova_ortami` hands out. Permissions are set to owner
// only, which the XDG rules require of a runtime directory.
void klasorleri_kur(const fs::path& k) {
  for (const char* alt : {"yerel", "makine", "ortak", "ev", "calisma", "tmp"}) {
    fs::create_directories(k / alt);
    fs::permissions(k / alt, fs::perms::owner_all);
  }
}

// `-noreset` keeps the server from resetting when its last client leaves. Short-lived clients such
// as setxkbmap come and go here, and a reset would lose the layout they set.
std::optional<XSunucusu> xvfb(const char* boy) {
  return XSunucusu::baslat({"Xvfb", "-screen", "0", boy, "-nolisten", "tcp", "-noreset"});
}

// Bizim host ve görüntüleyicimiz; görüntüleyicinin ve hostun düzenleri verilen.
Sonuc kestrova_olc(const Ayarlar& a, const char* ad, const std::vector<std::string>& izleyici_duzeni,
                   const std::vector<std::string>& host_duzeni) {
  Sonuc s;
  s.ad = ad;
  // The row name becomes part of the folder names, so it must not contain a slash and must differ
  // between calls.
  const fs::path h = a.klasor / fmt::format("{}-h", ad), v = a.klasor / fmt::format("{}-v", ad);
  klasorleri_kur(h);
  klasorleri_kur(v);
  auto hx = xvfb("1280x720x24");
  auto vx = xvfb("1600x1000x24");
  // The comma operator stores the message in `s.hata` first and then yields `s` as the returned
  // value; the other early exits use the same form.
  if (!hx || !vx) return s.hata = "Xvfb başlatılamadı", s;
  if (!test::duzen_kur(hx->ekran(), host_duzeni) || !test::duzen_kur(vx->ekran(), izleyici_duzeni))
    return s.hata = "setxkbmap çalışmadı", s;
  {
    // The password is written by a separate run that must end before the host starts. Both use the
    // environment of folder `h`, which is how the host gets to see it.
    SurecTanimi t;
    t.argv = {a.program.string(), "host", "--kalici-sifre-belirle", SIFRE};
    t.ortam = kestrova_ortami(h);
    t.silinecek_ortam = {"DISPLAY"};
    auto k = Surec::baslat(t);
    if (!k || !k->bitmesini_bekle(30s)) return s.hata = "kalıcı şifre yazılamadı", s;
  }
  SurecTanimi ht;
  // Port 0 lets the system pick a free port; the real one is read from the host's output below,
  // which is why its stdout is piped.
  ht.argv = {a.program.string(), "host", "--sunucu-yok", "--port", "0"};
  ht.ortam = kestrova_ortami(h);
  ht.ortam.emplace_back("DISPLAY", hx->ekran());
  ht.cikti_borusu = true;
  ht.hata_dosyasi = (h / "host.err").string();
  auto host = Surec::baslat(ht);
  if (!host) return s.hata = "host başlatılamadı", s;
  const auto adres = host->satir_bekle("Adres", 60s);
  if (!adres || !host->satir_bekle("Bağlantı bekleniyor", 60s)) return s.hata = "host hazır olmadı", s;
  // The port is whatever follows the last colon, so colons earlier in the line do no harm.
  const std::string kapi = adres->substr(adres->rfind(':') + 1);
  test::YaziAlani alan(hx->ekran());
  if (!alan.hazir()) return s.hata = "yazı alanı açılamadı", s;

  SurecTanimi vt;
  vt.argv = {a.program.string(), "baglan", "127.0.0.1:" + kapi, "--sifre-stdin", "--sunucu-yok"};
  vt.ortam = kestrova_ortami(v);
  vt.ortam.emplace_back("DISPLAY", vx->ekran());
  // LC_ALL would override LANG, so it is removed. XMODIFIERS is removed so that no input method
  // from the caller's session gets between the keys and the viewer.
  vt.ortam.emplace_back("LANG", "C.UTF-8");
  vt.silinecek_ortam = {"LC_ALL", "XMODIFIERS"};
  vt.girdi_borusu = true;
  vt.hata_dosyasi = (v / "goruntuleyici.err").string();
  auto izleyici = Surec::baslat(vt);
  if (!izleyici) return s.hata = "görüntüleyici başlatılamadı", s;
  // The line break ends the password, and closing the pipe gives the viewer an end of file instead
  // of leaving it waiting for more input.
  izleyici->yaz(std::string(SIFRE) + "\n");
  izleyici->girdiyi_kapat();
  // The pattern matches the title both during and after connecting, so finding the window does not
  // yet mean the connection is up; the loop below waits for that.
  const auto pencere = pencere_bul(vx->ekran(), "^Kestrova");
  if (!pencere) return s.hata = "görüntüleyici penceresi açılmadı", s;
  // Bağlantı kurulunca (hostun düzeni bilinince) başlık "Kestrova — {ad} · {numara}" olur.
  const auto son = Saat::now() + 60s;
  while (pencere_adi(vx->ekran(), *pencere).find("bağlanıyor") != std::string::npos && Saat::now() < son)
    std::this_thread::sleep_for(50ms);
  test::TusBasici klavye(vx->ekran(), 0);
  if (!klavye.hazir() || !klavye.odakla(*pencere)) return s.hata = "görüntüleyiciye odak verilemedi", s;
  // An error is only noted here, without returning, so that the viewer and the host are still
  // stopped below.
  if (auto h = bas_ve_olc(alan, klavye, a.isinma, a.adet, s.ms)) s.hata = *h;
  izleyici->bitir(SIGTERM, 3000ms);
  host->bitir(SIGTERM, 3000ms);
  return s;
}

// TigerVNC: Xvnc (hostun X sunucusu, yazı alanı onun ekranında) ve vncviewer.
Sonuc tigervnc_olc(const Ayarlar& a) {
  // Follows the same steps as `kestrova_olc` and uses the US layout on both screens, which makes
  // it comparable with the us → us row. Xvnc is screen and server in one, so no separate host is
  // started.
  Sonuc s;
  s.ad = "TigerVNC vncviewer → Xvnc";
  const fs::path v = a.klasor / "vnc-v";
  klasorleri_kur(v);
  const int kapi = bos_tcp_kapisi();
  auto hx = XSunucusu::baslat({"Xvnc", "-geometry", "1280x720", "-depth", "24", "-rfbport", std::to_string(kapi),
                               "-SecurityTypes", "None", "-localhost", "-nolisten", "tcp", "-noreset"},
                              (v / "xvnc.log").string());
  auto vx = xvfb("1600x1000x24");
  if (!hx || !vx) return s.hata = "Xvnc ya da Xvfb başlatılamadı", s;
  if (!test::duzen_kur(hx->ekran(), {"us"}) || !test::duzen_kur(vx->ekran(), {"us"}))
    return s.hata = "setxkbmap çalışmadı", s;
  // A running X screen does not prove that the VNC port is listening yet, so the port is awaited
  // separately before the viewer starts.
  if (!tcp_kapisi_bekle(kapi, 30s)) return s.hata = "Xvnc bağlantı kabul etmedi", s;
  test::YaziAlani alan(hx->ekran());
  if (!alan.hazir()) return s.hata = "yazı alanı açılamadı", s;
  SurecTanimi vt;
  // The double colon makes vncviewer read the number as a port; after a single colon a small
  // number would be taken as a display number.
  vt.argv = {"vncviewer", "-SecurityTypes", "None", fmt::format("127.0.0.1::{}", kapi)};
  vt.ortam = {{"DISPLAY", vx->ekran()}, {"HOME", (v / "ev").string()}};
  vt.hata_dosyasi = (v / "vncviewer.log").string();
  auto izleyici = Surec::baslat(vt);
  if (!izleyici) return s.hata = "vncviewer başlatılamadı", s;
  const auto pencere = pencere_bul(vx->ekran(), "TigerVNC$");
  if (!pencere) return s.hata = "vncviewer penceresi açılmadı", s;
  test::TusBasici klavye(vx->ekran(), 0);
  if (!klavye.hazir() || !klavye.odakla(*pencere)) return s.hata = "vncviewer'a odak verilemedi", s;
  if (auto h = bas_ve_olc(alan, klavye, a.isinma, a.adet, s.ms)) s.hata = *h;
  izleyici->bitir(SIGTERM, 3000ms);
  return s;
}

void tablo_yaz(const std::vector<Sonuc>& sonuclar, int adet) {
  fmt::print("\nUzaktan yazma: görüntüleyicide tuşa basılmasından hostun yazı alanında karakterin görünmesine, "
             "{} basış\n",
             adet);
  fmt::print("{:<44} {:>9} {:>9} {:>9}\n", "sistem", "p50 ms", "p99 ms", "en çok");
  for (const auto& s : sonuclar) {
    if (!s.hata.empty()) {
      fmt::print("{:<44} {}\n", s.ad, s.hata);
      continue;
    }
    fmt::print("{:<44} {:>9.2f} {:>9.2f} {:>9.2f}\n", s.ad, yuzdelik(s.ms, 0.5), yuzdelik(s.ms, 0.99),
               s.ms.empty() ? 0.0 : *std::max_element(s.ms.begin(), s.ms.end()));
  }
  const Sonuc* vnc = nullptr;
  for (const auto& s : sonuclar)
    if (s.ad.starts_with("TigerVNC") && s.hata.empty()) vnc = &s;
  if (!vnc) return;
  const double vnc50 = yuzdelik(vnc->ms, 0.5);
  for (const auto& s : sonuclar) {
    // Skips the comparison row itself, failed rows, and a zero median that cannot be divided by.
    // Medians of 6 ms and 12 ms give 0.50, so a value below 1 means less delay than TigerVNC.
    if (&s == vnc || !s.hata.empty() || vnc50 <= 0) continue;
    fmt::print("oran p50 ({} / TigerVNC): {:.2f}\n", s.ad, yuzdelik(s.ms, 0.5) / vnc50);
  }
}

}  // namespace
}  // namespace kestrova::olcum

int main() {
  using namespace kestrova::olcum;
  Ayarlar a;
  const bool kisa = kisa_kip();
  a.adet = kisa ? 20 : 200;
  // The variable wins over the short-run count as well. Text that is not a number becomes 0 in
  // atoi and is ignored, like zero and negative values.
  if (const char* b = std::getenv("KESTROVA_OLCUM_BASIS"); b && std::atoi(b) > 0) a.adet = std::atoi(b);
  a.program = kestrova::test::program_yolu();
  // Must outlive the measurements, whose programs keep their data and logs in this folder.
  kestrova::test::GeciciDizin dizin;
  a.klasor = dizin.yol();
  std::vector<Sonuc> sonuclar;
  // The row names carry meaning: the exit code looks for the prefix "kestrova", and `tablo_yaz`
  // finds the comparison row by "TigerVNC".
  sonuclar.push_back(kestrova_olc(a, "kestrova, tuş kipi (us → us)", {"us"}, {"us"}));
  sonuclar.push_back(kestrova_olc(a, "kestrova, metin kipi (tr → us)", {"tr"}, {"us"}));
  if (program_var_mi("Xvnc") && program_var_mi("vncviewer")) {
    sonuclar.push_back(tigervnc_olc(a));
  } else {
    fmt::print("TigerVNC (Xvnc, vncviewer) yok: karşılaştırma atlandı (betikler/kur.sh --olcum kurar)\n");
  }
  tablo_yaz(sonuclar, a.adet);
  // Kendi sistemimizin ölçümü başarısızsa ölçüm başarısızdır; karşılaştırmanınki yalnız yazılır.
  for (const auto& s : sonuclar)
    if (s.ad.starts_with("kestrova") && !s.hata.empty()) return 1;
  return 0;
}
