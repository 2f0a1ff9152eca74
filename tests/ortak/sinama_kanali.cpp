/*
 * Runs a channel server inside the test process on a hand-filled host state. The constructor
 * writes the session table and host values, starts the listener as a detached coroutine, then
 * probes it until a connection succeeds. If any step fails, hazir_ stays false. The close, exit
 * and tray hooks only count their calls in atomics, which a test reads afterwards.
 */
#include "tests/ortak/sinama_kanali.hpp"

#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "kestrova/host/host_kancalari.hpp"
#include "kestrova/kayitlar/klasorler.hpp"

namespace kestrova::test {

using namespace std::chrono_literals;

SinamaKanali::SinamaKanali(std::function<void(BoruSunucuAyari&)> ayarla) : ayarla_(std::move(ayarla)) {
  if (geteuid() != 0 || !kullanici.hazir()) return;
  std::filesystem::create_directories(urun_makine_klasoru());
  std::ofstream(urun_makine_klasoru() / "oturumlar.txt")
      << "konsol 5\noturum 5 etkin " << kullanici.ad() << " -\noturum 6 etkin nobody -\n";
  ::chmod((urun_makine_klasoru() / "oturumlar.txt").c_str(), 0644);
  host.ad = "pc";
  host.gecici->yaz("abc234");
  host.numara->store(123456789);
  host.port = 7070;
  host.guvenlik_kodu = "34A1·9907·C802";
  auto c = CalismaZamani::kur(SINAMA_KANALI_ISCISI);
  if (!c) return;
  calisma = *c;
  asio::co_spawn(calisma->yurutucu(), boruyu_dinle(host, yayin, ayar()), asio::detached);
  // Kanal hazır olana dek.
  for (int i = 0; i < 200 && !hazir_; ++i) {
    // The listener starts on other threads, so early attempts may fail; 200 tries with 10 ms
    // sleeps allow about 2 s.
    hazir_ = HamBoru::baglan(HOSTUN_OTURUMU).has_value();
    if (!hazir_) std::this_thread::sleep_for(10ms);
  }
}

BoruSunucuAyari SinamaKanali::ayar() {
  BoruSunucuAyari a;
  // Needs calisma to be set.
  a.bloklu = calisma->bloklu();
  a.kancalar.kes = [this] { ++kesilen; };
  a.kancalar.kisa_surede_cik = [this] { ++cikis; };
  a.kancalar.tepsi_kapat = [this] { ++tepsi_kapatilan; };
  a.kancalar.pano_tanisi = [] { return std::string("biçimler: \nmetin: Err(x)"); };
  // Hesap istekleri hostun gerçek kancalarıyla (kişisel kimlik önbellekten geçerek saklanır).
  boru_hesap_kancalarini_kur(a.kancalar, host.kalici);
  a.durum_araligi = 100ms;
  // Captures the shared log, not this, so the log lives as long as the callback.
  a.gunluk = [g = gunluk_](const std::string& satir) { g->ile([&](std::vector<std::string>& v) { v.push_back(satir); }); };
  // Runs last, so a test can override each default above.
  if (ayarla_) ayarla_(a);
  return a;
}

void SinamaKanali::ikinci_sunucuyu_calistir() {
  auto ikinci = CalismaZamani::kur(1);
  if (!ikinci) return;
  (*ikinci)->bekle([](SinamaKanali& k) -> Gorev<int> {
    co_await boruyu_dinle(k.host, k.yayin, k.ayar());
    co_return 0;
  }(*this));
}

}  // namespace kestrova::test
