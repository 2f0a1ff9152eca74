// Ayarlar sayfasının ölçümleri (başsız ImGui, GPU'suz): her bölümün bir karesinin süresi ("Güvenlik"
// 50 kayıtlı şifreyle: şifre deposu her karede çözülür), karedeki okuma/yazma sistem çağrıları
// (/proc/self/io), bekleyen kayıtta ve boştayken sayfanın istediği yeniden çizim aralığı.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include <fmt/core.h>

#include "bench/ortak/olcum.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/defter/anahtar_deposu.hpp"
#include "kestrova/sayfalar/ayar_sayfasi_modeli.hpp"
#include "kestrova/sayfalar/girisler.hpp"
#include "tests/ortak/basliksiz_arayuz.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/sahte_arayuz_penceresi.hpp"

namespace kestrova {
namespace {

using Saat = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Bu sürecin okuma ve yazma sistem çağrıları (syscr + syscw).
std::uint64_t sistem_cagrilari() {
  std::ifstream f("/proc/self/io");
  std::string ad;
  std::uint64_t deger = 0, toplam = 0;
  while (f >> ad >> deger) {
    if (ad == "syscr:" || ad == "syscw:") toplam += deger;
  }
  return toplam;
}

void olc() {
  test::VeriOrtami veri;
  for (int i = 0; i < 50; ++i) (void)kayitli_sifre_yaz(fmt::format("{}", 100000000 + i), fmt::format("sifre-{:04}", i));
  ana::UygulamaCevresi c;
  c.ag_gorevleri = false;
  c.program = test::program_yolu();
  c.hizmet_kurulu_mu = [] { return false; };
  auto ur = ana::Uygulama::kur(nullptr, ana::AcilisSecenekleri{}, std::move(c));
  if (!ur) {
    fmt::print("uygulama kurulamadı: {}\n", ur.hata().mesaj);
    return;
  }
  auto& u = **ur;
  u.host_durumu = HostDurumu{};
  u.host_durumu->guvenlik_kodu = "34A1·9907·C802";
  u.kendi_numarasi = 123456789;
  u.cihaz_kaydi = CihazKaydi{"f1", std::nullopt};
  u.ayar_yeniden_baslatici = [] {};
  test::BasliksizArayuz a(1280, 820);
  test::SahteArayuzPenceresi pencere(a.gorunum());
  u.arayuz_penceresi = &pencere;
  const Palet p = palet_yap(false);
  std::vector<ana::Eylem> eylemler;
  const int kare = olcum::kisa_kip() ? 20 : 300;
  fmt::print("ayarlar sayfası, bir kare (ortanca / en çok; hedef ≤ 2 ms), okuma+yazma çağrısı / kare:\n");
  for (std::uint32_t b = 0; b < ana::AYAR_BOLUMLERI.size(); ++b) {
    if (b == ana::HESAP_BOLUMU) continue;  // hesap bölümü başka bir çalışmanın
    u.ayar_sekmesi = b;
    std::vector<double> sureler;
    std::uint64_t cagri = 0;
    for (int i = 0; i < kare; ++i) {
      const std::uint64_t c0 = sistem_cagrilari();
      const auto t0 = Saat::now();
      a.kare([&] {
        eylemler.clear();
        ana::ayar_sayfasi_ciz(u, p, eylemler);
      });
      sureler.push_back(std::chrono::duration<double, std::milli>(Saat::now() - t0).count());
      cagri += sistem_cagrilari() - c0 - 2;  // ölçümün kendi iki okuması düşülür
    }
    std::sort(sureler.begin(), sureler.end());
    fmt::print("  {:<18} {:6.3f} ms / {:6.3f} ms, {:.1f} çağrı{}\n", ana::AYAR_BOLUMLERI[b].ad,
               sureler[sureler.size() / 2], sureler.back(), static_cast<double>(cagri) / kare,
               b == 0 ? " (50 kayıtlı şifre)" : "");
  }
  // Boşta: sayfa kendisi yenileme istemez (kabuğun 2 s'lik yenilemesi dışında).
  u.ayar_sekmesi = 3;
  pencere.en_erken.reset();
  a.kare([&] { ana::ayar_sayfasi_ciz(u, p, eylemler); });
  fmt::print("boşta sayfanın istediği yenileme: {}\n",
             pencere.en_erken ? fmt::format("{} ms", pencere.en_erken->count()) : std::string("yok"));
  // Kayıt beklerken: 200 ms'de bir (saniyede 5 uyanma).
  u.ayar_kaydi_zamani = Saat::now() + 1h;  // yanıt gelmez, süre dolmaz
  u.ayar_taslagi = Ayarlar{};
  u.ayar_taslagi->onay = true;
  pencere.en_erken.reset();
  a.kare([&] { ana::ayar_sayfasi_ciz(u, p, eylemler); });
  fmt::print("kayıt beklenirken istenen en erken yenileme: {} (saniyede {} uyanma)\n",
             pencere.en_erken ? fmt::format("{} ms", pencere.en_erken->count()) : std::string("yok"),
             pencere.en_erken && pencere.en_erken->count() > 0 ? 1000 / pencere.en_erken->count() : 0);
}

}  // namespace
}  // namespace kestrova

int main() {
  kestrova::olc();
  return 0;
}
