/*
 * Does the window's network work in the background and delivers what it finds as `IsSonucu`
 * values, asking for a refresh after each one. The online query and the local scan are coroutines
 * spawned detached on the runtime's executor: `sinyal_gorevi` repeats in a loop, `tarama_gorevi`
 * runs once. Approval and host events come from blocking channels, so each kind is forwarded by a
 * detached thread of its own and does not hold up the executor.
 */
#include "kestrova/arayuz/ag_gorevleri.hpp"

#include <algorithm>
#include <thread>

#include "cekirdek/baglanti/kesif_ag.hpp"
#include "cekirdek/baglanti/sinyal_ag.hpp"
#include "cekirdek/tel/asenkron.hpp"
#include "kestrova/host/host_calisma.hpp"

namespace kestrova::ana {

namespace {

using namespace std::chrono_literals;

constexpr auto SORU_ARALIGI = 30s;
constexpr auto TARAMA_SURESI = 1500ms;
constexpr auto TARAMA_YINELEME = 300ms;

void gonder(const GorevBaglami& g, IsSonucu s) {
  g.gonderici->gonder(std::move(s));
  if (g.baglam) g.baglam->yenile();
}

Gorev<void> uyu(std::chrono::steady_clock::duration sure) {
  auto ex = co_await asio::this_coro::executor;
  asio::steady_timer t(ex, sure);
  co_await t.async_wait(asio::use_awaitable);
}

// Bir parçanın sorusu; her hata sessizce yok sayılır.
Gorev<void> parcayi_sor(GorevBaglami g, SoketAdresi sunucu, std::vector<std::uint32_t> parca) {
  std::string ulasilamadi = "sunucuya ulaşılamadı";
  auto b = co_await sinyal_baglan(sunucu, SINYAL_BEKLEME_SINIRI, std::move(ulasilamadi));
  if (!b) co_return;
  auto& baglanti = **b;
  // g++ 12: co_await ifadesinin içindeki geçici değer iki kez yok ediliyor; ileti önce adlı bir değişkene.
  const SinyalMesaji soru{SinyalMesaji::Durum{parca}};
  auto yazildi = co_await sinyal_mesaji_yaz(baglanti.akis.gonderme, soru);
  std::optional<SinyalMesaji> yanit;
  if (yazildi) {
    std::string yanitsiz = "sunucu yanıt vermedi";
    auto y = co_await sinyal_yaniti_bekle(baglanti, SINYAL_BEKLEME_SINIRI, std::move(yanitsiz));
    if (y) yanit = std::move(*y);
  }
  std::string neden(SINYAL_KAPANIS_NEDENI);
  // Reached after a failed write or a missing answer too, so an opened connection is closed before
  // the answer is looked at.
  co_await baglanti.kapat_bekle(SINYAL_KAPANIS_KODU, std::move(neden));
  if (!yanit) co_return;
  const auto* d = yanit->al<SinyalMesaji::Durumlar>();
  if (!d) co_return;
  sonuclar::CevrimiciDurumlar s;
  // Flags belong to the numbers by position. With 1000 numbers and 990 flags only the first 990
  // get a state, and neither list is read past its end.
  const std::size_t n = std::min(parca.size(), d->bayraklar.size());
  for (std::size_t i = 0; i < n; ++i) s.durumlar[parca[i]] = d->bayraklar[i];
  gonder(g, IsSonucu{std::move(s)});
}

// The list is read afresh in each round and the server address is resolved again whenever there
// are numbers, so a changed list takes effect in the next round. Parts are asked one after
// another, and the 30 s pause starts only when the last one is done.
Gorev<void> sinyal_gorevi(GorevBaglami g, std::string sunucu, std::shared_ptr<Kilitli<std::vector<std::uint32_t>>> liste) {
  for (;;) {
    const auto numaralar = liste->oku();
    if (!numaralar.empty()) {
      std::string metin = sunucu;
      auto adres = co_await sunucu_adresi_cozumle(std::move(metin));
      if (adres) {
        auto parcalar = parcalara_bol(numaralar);
        for (auto& parca : parcalar) co_await parcayi_sor(g, *adres, std::move(parca));
      }
    }
    co_await uyu(SORU_ARALIGI);
  }
}

Gorev<std::vector<YerelBilgisayar>> tara(std::uint16_t kapi) {
  KesifAgAyari ayar;
  ayar.port = kapi;
  ayar.toplam_bekleme = TARAMA_SURESI;
  ayar.yineleme = TARAMA_YINELEME;
  auto bulunanlar = co_await yerelde_tara(std::move(ayar));
  std::vector<YerelBilgisayar> sonuc;
  if (!bulunanlar) co_return sonuc;  // soket ya da yayın açılamadı: boş liste
  for (auto& b : *bulunanlar)
    sonuc.push_back(YerelBilgisayar{b.kaynak.address().to_string(), b.duyuru.port, b.duyuru.numara,
                                    std::move(b.duyuru.ad)});
  yerel_bilgisayarlari_sirala(sonuc);
  co_return sonuc;
}

// Without an own number nothing is filtered out. An empty list is sent as well, so the window also
// hears of a scan that found nothing.
Gorev<void> tarama_gorevi(GorevBaglami g, std::optional<std::uint32_t> kendi, std::uint16_t kapi) {
  auto liste = co_await tara(kapi);
  if (kendi) std::erase_if(liste, [&](const YerelBilgisayar& y) { return y.numara == *kendi; });
  gonder(g, IsSonucu{sonuclar::YerelAg{std::move(liste)}});
}

}  // namespace

// `Ali` comes before `Ali2`, and `Zeki` before `ali`; equal names keep the order in which they
// were found.
void yerel_bilgisayarlari_sirala(std::vector<YerelBilgisayar>& liste) {
  // Bayt sırası, kararlı (önek önce gelir).
  std::stable_sort(liste.begin(), liste.end(), [](const auto& a, const auto& b) { return a.ad < b.ad; });
}

// 2500 numbers give the index ranges 0 to 1000, 1000 to 2000 and 2000 to 2500, each without its
// end; an empty list gives no part.
std::vector<std::vector<std::uint32_t>> parcalara_bol(const std::vector<std::uint32_t>& numaralar) {
  std::vector<std::vector<std::uint32_t>> parcalar;
  for (std::size_t i = 0; i < numaralar.size(); i += CEVRIMICI_PARCASI) {
    const std::size_t son = std::min(numaralar.size(), i + CEVRIMICI_PARCASI);
    parcalar.emplace_back(numaralar.begin() + static_cast<std::ptrdiff_t>(i),
                          numaralar.begin() + static_cast<std::ptrdiff_t>(son));
  }
  return parcalar;
}

void sinyal_durumu_sor(CalismaZamani& c, GorevBaglami g, std::string sunucu,
                       std::shared_ptr<Kilitli<std::vector<std::uint32_t>>> numaralar) {
  asio::co_spawn(c.yurutucu(), sinyal_gorevi(std::move(g), std::move(sunucu), std::move(numaralar)), asio::detached);
}

void yerel_agi_tara(CalismaZamani& c, GorevBaglami g, std::optional<std::uint32_t> kendi_numara, std::uint16_t kapi) {
  asio::co_spawn(c.yurutucu(), tarama_gorevi(std::move(g), kendi_numara, kapi), asio::detached);
}

// İki aktarıcı kanallarda bekleyen iş parçacıklarıdır (kanallar Asio'suzdur).
void onay_olaylarini_aktar(CalismaZamani&, GorevBaglami g, std::shared_ptr<Yayin<OnayOlayi>::Alici> alici) {
  // Only a weak reference is kept, so this thread does not hold the window's result channel alive.
  // The 5 s limit on `al` lets it notice a closed window even when no event comes.
  std::weak_ptr<SonucKanali> zayif = g.gonderici;
  std::thread([zayif, baglam = g.baglam, alici] {
    for (;;) {
      auto o = alici->al(5s);
      auto kanal = zayif.lock();
      if (!kanal) return;  // pencere gitti
      if (!o) continue;
      if (o->numara == ONAY_IPTALI) {
        kanal->gonder(IsSonucu{sonuclar::OnayGeriAlindi{o->kimlik}});
      } else {
        kanal->gonder(IsSonucu{sonuclar::OnayIstegi{o->kimlik, o->ad, o->numara}});
      }
      if (baglam) baglam->yenile();
    }
  }).detach();
}

void host_olaylarini_aktar(CalismaZamani&, GorevBaglami g, std::shared_ptr<HostOlayKanali> kanal) {
  std::thread([g, kanal] {
    // The loop ends only when the channel is both closed and empty, so events queued before the
    // closing are still handled.
    while (!kanal->kapali_ve_bos()) {
      auto o = kanal->al(std::chrono::hours(1));
      if (!o) continue;
      if (o->al<HostOlayi::YenidenBaslatiliyor>()) {
        std::this_thread::sleep_for(800ms);
        // `std::_Exit` runs no destructors and does not promise to flush streams, so open output
        // is flushed by hand first.
        std::fflush(nullptr);
        std::_Exit(0);
      }
      gonder(g, IsSonucu{sonuclar::HostOlayi{std::move(*o)}});
    }
  }).detach();
}

}  // namespace kestrova::ana
