// Sunucudaki adres defterinin iki ağır işi, geri döngüde gerçek HTTPS üzerinden sınama hesap
// sunucusuna (bu süreçte, kendi iş parçacıklarında) karşı:
//  - `kayitlari_toplu_ekle` 10 000 satır (üç şube ve şubesizler): süre, istek sayısı (⌈n / 500⌉
//    parti + yeni şubeler + sondaki okuma). Karşılaştırma aynı turda: yalnız mühürleme (aynı
//    satırlar, aynı anahtar) ve aynı parti gövdelerinin, sunucu hiçbir şey yapmadan yanıtladığı
//    bir yola düz gönderimi (taşıma tabanı).
//  - kasa şifresi değişikliği 10 000 kaydı yeniden mühürleyerek: süre ve PUT gövdesinin boyu.
//    Karşılaştırma: tek Argon2id türetmesi, yalnız açıp yeniden mühürleme, aynı gövdenin düz
//    gönderimi ve defterin bir okuması (değişiklik sonunda yeniden okur).
// KESTROVA_OLCUM_KISA=1: 1 000 satır. Güven dosyası yalnız kök hesabında geçerli olduğundan ölçüm
// başka bir hesapta kendini atlar.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "bench/ortak/olcum.hpp"
#include "kestrova/defter/defter_istemcisi.hpp"
#include "kestrova/defter/defter_yazimi.hpp"
#include "kestrova/defter/gorunum.hpp"
#include "kestrova/defter/kasa.hpp"
#include "kestrova/defter/kasa_islemleri.hpp"
#include "tests/sunucular/defter_yollari.hpp"
#include "tests/sunucular/hesap_sunucusu.hpp"

namespace kestrova {
namespace {

using Saat = std::chrono::steady_clock;

// The steady clock does not jump when the system time is corrected, so differences stay valid. The
// value is taken at the moment of the call, so the callers store it before they print or check
// anything.
double ms_gecen(Saat::time_point bas) { return std::chrono::duration<double, std::milli>(Saat::now() - bas).count(); }

// Does not return: callers read the value of a result right after the check that calls this.
void dur(const std::string& ne, const Hata& h) {
  fmt::print(stderr, "{} başarısız: {}\n", ne, h.mesaj);
  std::exit(1);
}

// Gövdeyi sunucunun hiçbir şey yapmadan yanıtladığı yola gönderir.
double duz_gonder(const Defter& d, const std::string& yontem, const std::string& govde) {
  // The request is built before the clock starts. The path `olcum` is answered only for the
  // methods `main` registers, POST and PUT; another method here needs its own route there.
  Istek istek = defter_istegi_hazirla(d, yontem, "olcum");
  istek.govde = govde;
  istek.basliklar.emplace_back("Content-Type", "application/json");
  const auto bas = Saat::now();
  // The client is created inside the timed part, so each send pays for a new connection and TLS
  // handshake, as the ledger calls it is compared with do.
  ApiIstemcisi istemci = api_istemcisi();
  const ApiYaniti y = istemci.gonder(istek);
  if (!y.basarili()) dur("düz gönderim", Hata(sunucu_hata_metni(y)));
  return ms_gecen(bas);
}

}  // namespace
}  // namespace kestrova

int main() {
  using namespace kestrova;
  // Checked before any directory or server exists, so a skipped run leaves nothing behind and ends
  // with the success code.
  if (::geteuid() != 0) {
    fmt::print("defter istemcisi ölçümü atlandı: güven dosyası yalnız kök hesabında geçerli\n");
    return 0;
  }
  // In batches of 500 this gives 2 requests for 1000 rows and 20 for 10000.
  const std::size_t n = olcum::kisa_kip() ? 1000 : 10000;
  char sablon[] = "/tmp/kestrova-defter-olcum-XXXXXX";
  // `mkdtemp` writes the chosen name over the X characters, so the template must be a writable
  // array and `dizin` may be built only afterwards.
  if (!::mkdtemp(sablon)) return 1;
  const std::filesystem::path dizin = sablon;
  // The variables below point shared, user and runtime data into this directory, and the proxy
  // variables are cleared so that they cannot redirect the loopback requests.
  std::filesystem::create_directories(dizin / "gecici");
  ::setenv("KESTROVA_ORTAK", (dizin / "ortak").c_str(), 1);
  ::setenv("LOCALAPPDATA", (dizin / "veri").c_str(), 1);
  ::setenv("HOME", (dizin / "ev").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (dizin / "gecici").c_str(), 1);
  ::unsetenv("https_proxy");
  ::unsetenv("HTTPS_PROXY");

  {
    // The enclosing block ends the server's life before `dizin`, which holds its files, is
    // deleted.
    test::HesapSunucusu sunucu(dizin / "sunucu");
    ::setenv("KESTROVA_API", sunucu.taban().c_str(), 1);
    // Must go to the directory named by `KESTROVA_ORTAK`, and needs the running server for its CA
    // path.
    test::guven_dosyasi_yaz(dizin / "ortak", sunucu.ca_yolu());
    sunucu.yol_ekle("POST", "/kestrova/olcum", [](const test::HttpIstegi&) { return test::HttpYaniti::json(200, "{}"); });
    sunucu.yol_ekle("PUT", "/kestrova/olcum", [](const test::HttpIstegi&) { return test::HttpYaniti::json(200, "{}"); });
    const std::string cihaz(64, 'a');
    Defter d{cihaz, sunucu.cihaz_kaydet(cihaz, "firma-1"), "firma-1", std::nullopt};
    // `d` starts without `ham`; this first read comes before the vault is set up.
    if (auto g = defteri_yenile(d); !g) dur("okuma", g.hata());
    // The same function sets the first password here and changes it further down; only the second
    // call is timed.
    if (Bos k = kasa_sifresini_belirle(d, "olcum kasa sifresi"); !k) dur("kasa kurulumu", k.hata());

    std::vector<IceAktarimSatiri> satirlar;
    satirlar.reserve(n);
    // `i % 4` spreads the rows evenly: 10000 rows put 2500 on each entry.
    const char* subeler[] = {"Depo", "İzmir", "Ankara Şube", ""};
    for (std::size_t i = 0; i < n; ++i) {
      KayitIcerik k;
      k.ad = fmt::format("Yazarkasa {:05}", i);
      k.adres = std::to_string(300000000 + i);
      k.etiketler = {"Yazarkasa", "Kritik"};
      k.not_ = "Mağaza girişindeki kasa";
      satirlar.push_back({subeler[i % 4], std::move(k)});
    }

    // Toplu ekleme ve karşılaştırmaları.
    const auto kasa = kasa_anahtari_al(d);
    auto bas = Saat::now();
    // The summed size is printed later, which also keeps the sealed results in use, so the loop
    // cannot be optimised away.
    std::size_t muhur_bayti = 0;
    for (const auto& s : satirlar) muhur_bayti += json_sifrele(kasa->anahtar, s.kayit).size();
    const double muhur_ms = ms_gecen(bas);
    // Drops the requests of the setup, so the counts below belong to the bulk add alone.
    sunucu.istekleri_temizle();
    bas = Saat::now();
    auto eklenen = kayitlari_toplu_ekle(d, satirlar);
    const double toplu_ms = ms_gecen(bas);
    if (!eklenen) dur("toplu ekleme", eklenen.hata());
    // The log is copied before the plain sends, which would otherwise be counted too.
    const auto istekler = sunucu.istekler();
    const auto partiler = sunucu.istekler("POST", "/kestrova/defter/kayitlar");
    const auto yeni_subeler = sunucu.istekler("POST", "/kestrova/defter/grup");
    double duz_ms = 0;
    for (const auto& p : partiler) duz_ms += duz_gonder(d, "POST", p.govde);

    fmt::print("toplu ekleme, {} satır, geri döngü HTTPS (istek başına yeni istemci ve TLS el sıkışması)\n", n);
    fmt::print("  kayitlari_toplu_ekle        : {:.0f} ms ({:.0f} satır/sn), {} kayıt eklendi\n", toplu_ms,
               1000.0 * static_cast<double>(n) / toplu_ms, *eklenen);
    // Reads are what remains after batches and new branches. With 10000 rows, 20 batches, 3
    // branches and one read make 24; any other kind of request would also land in the last number.
    fmt::print("  istekler                    : {} = {} parti (⌈{} / 500⌉) + {} yeni şube + {} okuma\n",
               istekler.size(), partiler.size(), n, yeni_subeler.size(),
               istekler.size() - partiler.size() - yeni_subeler.size());
    fmt::print("  yalnız mühürleme            : {:.0f} ms ({} bayt mühür)\n", muhur_ms, muhur_bayti);
    fmt::print("  aynı partilerin düz gönderimi: {:.0f} ms (sunucu işlemeden yanıtlar)\n", duz_ms);

    // Kasa şifresi değişikliği ve karşılaştırmaları.
    bas = Saat::now();
    // The salt is fixed because only the cost matters here. The resulting key serves as the new
    // key in the resealing loop below and never reaches the server.
    auto turetilen = anahtar_turet("olcum kasa sifresi", std::vector<std::uint8_t>(16, 7), YENI_ANAHTAR_MALIYETI);
    const double turetme_ms = ms_gecen(bas);
    if (!turetilen) dur("türetme", turetilen.hata());
    bas = Saat::now();
    // Opens with the key fetched before the bulk add, so this loop must run before the password
    // change below.
    for (const auto& k : d.ham->kayitlar) {
      auto ic = json_sifre_coz<KayitIcerik>(kasa->anahtar, k.blob);
      if (!ic) dur("açma", ic.hata());
      (void)json_sifrele(*turetilen, *ic);
    }
    const double yeniden_ms = ms_gecen(bas);
    sunucu.istekleri_temizle();
    bas = Saat::now();
    if (Bos k = kasa_sifresini_belirle(d, "yeni olcum kasa sifresi"); !k) dur("kasa değişikliği", k.hata());
    const double degisiklik_ms = ms_gecen(bas);
    const auto put = sunucu.istekler("PUT", "/kestrova/defter/kasa");
    // `put[0]` below relies on exactly one PUT. The log was cleared just before the change, so
    // nothing older can match.
    if (put.size() != 1) dur("kasa değişikliği", Hata("PUT isteği yok"));
    const double duz_put_ms = duz_gonder(d, "PUT", put[0].govde);
    bas = Saat::now();
    // Timed on its own because the change above already contains such a read, which has to be told
    // apart from resealing and sending.
    if (auto g = defteri_yenile(d); !g) dur("okuma", g.hata());
    const double okuma_ms = ms_gecen(bas);

    fmt::print("kasa şifresi değişikliği, {} kayıt yeniden mühürlenir\n", d.ham->kayitlar.size());
    fmt::print("  kasa_sifresini_belirle      : {:.0f} ms, PUT gövdesi {} bayt ({:.1f} MiB)\n", degisiklik_ms,
               put[0].govde.size(), static_cast<double>(put[0].govde.size()) / 1048576.0);
    fmt::print("  Argon2id türetmesi (bir kez): {:.0f} ms\n", turetme_ms);
    fmt::print("  yalnız aç ve yeniden mühürle: {:.0f} ms\n", yeniden_ms);
    fmt::print("  aynı gövdenin düz gönderimi : {:.0f} ms\n", duz_put_ms);
    fmt::print("  defterin bir okuması        : {:.0f} ms\n", okuma_ms);
  }
  // With an error code the deletion does not throw, so a leftover file cannot turn a finished
  // measurement into a failure.
  std::error_code hk;
  std::filesystem::remove_all(dizin, hk);
  return 0;
}
