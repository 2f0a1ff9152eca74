// Yerel ağ taramasının ölçümü: Geçmiş › "Yeniden tara"dan (pencerenin AgiTara eylemi) "Bu ağda"
// listesinde yerel ağdaki bir hostun görünmesine. Ölçüm kendini yeni bir ağ ad alanında yeniden
// çalıştırır; host (`kestrova host`) komşu bir ad alanındadır, iki ad alanı öntanımlı yolu olmayan
// tek bir yerel ağdır. Pencerenin uygulaması süreçte, çizimsiz kurulur: eylem, tarama görevi ve
// sonucun uygulanışı pencerenin kendi yoludur. Hedef: host 1,5 s'lik tarama bitince, her turda
// listede.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <fmt/core.h>

#include "bench/ortak/olcum.hpp"
#include "kestrova/arayuz/dis_islemler.hpp"
#include "kestrova/arayuz/eylem_isleme.hpp"
#include "kestrova/arayuz/sonuclar.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "tests/ortak/ag_kurulumu.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

using Saat = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double TARAMA_MS = 1500;
// Yüklü iki işlemcili makinede zamanlayıcıların ve iş parçacıklarının gecikmesine pay.
constexpr double PAY_MS = 500;

double ms(Saat::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::uint32_t host_numarasi(const test::CalisanProgram& host) {
  std::uint32_t n = 0;
  for (const auto& s : host.satirlar()) {
    if (!s.starts_with("  Numara : ")) continue;
    for (char c : s.substr(11))
      if (c >= '0' && c <= '9') n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return n;
}

int olc() {
  if (const auto eksik = test::veth_cifti_kur()) {
    fmt::print(stderr, "ağ ad alanı kurulamadı: {}\n", *eksik);
    return 1;
  }
  test::KomsuAgAlani komsu;
  if (!komsu.hazir()) {
    fmt::print(stderr, "{}\n", komsu.hata());
    return 1;
  }
  // Host kendi veri ve kanal klasörüyle: pencerenin numara dosyası onun numarasını taşımasın.
  test::GeciciDizin dizin;
  for (const char* k : {"veri", "boru", "calisma"}) std::filesystem::create_directories(dizin / k);
  ::chmod((dizin / "calisma").c_str(), 0700);
  test::CalisanProgram host("nsenter", komsu.komut(test::program_yolu(), {"host", "--sentetik", "--sunucu-yok", "--port", "0"}),
                            {"LOCALAPPDATA=" + (dizin / "veri").string(), "KESTROVA_BORU_KLASORU=" + (dizin / "boru").string(),
                             "XDG_RUNTIME_DIR=" + (dizin / "calisma").string(), "DISPLAY"});
  if (!host.satiri_bekle("Bağlantı bekleniyor…")) {
    fmt::print(stderr, "host başlamadı: {}\n", host.hata());
    return 1;
  }
  const std::uint32_t numara = host_numarasi(host);

  ana::UygulamaCevresi c;
  c.dis = ana::yerlesik_dis_islemler();
  c.ag_gorevleri = false;  // açılış taraması yok: her tur "Yeniden tara" ile başlar
  c.program = test::program_yolu();
  auto u = ana::Uygulama::kur(nullptr, ana::AcilisSecenekleri{}, std::move(c));
  if (!u) {
    fmt::print(stderr, "uygulama kurulamadı: {}\n", u.hata().mesaj);
    return 1;
  }
  ana::Uygulama& a = **u;

  const int tur = olcum::kisa_kip() ? 3 : 20;
  std::vector<double> sureler;
  int listelenen = 0;
  for (int i = 0; i < tur; ++i) {
    const auto bas = Saat::now();
    ana::eylemi_isle(a, ana::Eylem{ana::eylemler::AgiTara{}});
    // Pencerenin her karesi gibi: gelen sonuçlar uygulanır; tarama bitince bayrak iner.
    while (a.ag_taraniyor && Saat::now() - bas < 10s) {
      ana::sonuclari_uygula(a);
      std::this_thread::sleep_for(1ms);
    }
    const auto sure = Saat::now() - bas;
    const bool var = std::any_of(a.yerel_bilgisayarlar.begin(), a.yerel_bilgisayarlar.end(),
                                 [&](const ana::YerelBilgisayar& y) { return y.numara == numara; });
    if (var) {
      ++listelenen;
      sureler.push_back(ms(sure));
    }
  }
  std::sort(sureler.begin(), sureler.end());
  const double ortanca = sureler.empty() ? 0 : sureler[sureler.size() / 2];
  const double en_cok = sureler.empty() ? 0 : sureler.back();
  fmt::print("\"Yeniden tara\" → host listede: {}/{} turda; ortanca {:.0f} ms, en az {:.0f}, en çok {:.0f} ms "
             "(hedef: {:.0f} ms'lik tarama bitince, her turda)\n",
             listelenen, tur, ortanca, sureler.empty() ? 0 : sureler.front(), en_cok, TARAMA_MS);
  if (listelenen != tur || en_cok > TARAMA_MS + PAY_MS) {
    fmt::print("BAŞARISIZ: host her turda {:.0f} ms içinde listelenmedi\n", TARAMA_MS + PAY_MS);
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace kestrova

int main() {
  if (!kestrova::test::ag_alaninda_mi()) {
    const auto kod = kestrova::test::ag_alaninda_yeniden_calistir({});
    if (!kod) {
      std::fprintf(stderr, "ağ ad alanı kurulamıyor (unshare ya da ip yok)\n");
      return 1;
    }
    return *kod;
  }
  return kestrova::olc();
}
