// `tepsi` komutu: oturum kilidi, çalışma zamanı, yerel kanal, olay kuyruğu ve aktaranlar, sürüm
// denetimi ve tepsi penceresi.
#include <cstdio>
#include <cstdlib>
#include <stop_token>

#include <fmt/core.h>

#include "cekirdek/oturum/host_olayi.hpp"
#include "kestrova/boru/boru_istemcisi.hpp"
#include "kestrova/hesap/guncelleme.hpp"
#include "kestrova/hesap/yapi.hpp"
#include "kestrova/hizmet/oturum_tablosu.hpp"
#include "kestrova/host/host_calisma.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/tepsi/tepsi.hpp"

namespace kestrova {

namespace {

// Aktaranların beklemesi: durdurulunca kanal kapanır ve bekleme hemen biter, süre yalnız bir
// güvenlik ağıdır (eskiden 200 ms'de bir uyanıp durdurma isteğine bakıyorlardı).
constexpr auto BEKLEME = std::chrono::seconds(60);

// Kanal aynası üstünden tepsinin bağlantısı.
class BoruTepsiBaglantisi final : public TepsiBaglantisi {
 public:
  explicit BoruTepsiBaglantisi(BoruBaglantisi b) : b_(std::move(b)) {}

  HostGoruntusu oku() const override {
    HostGoruntusu g;
    g.numara = b_.numara->load();
    g.bagli = b_.bagli->oku();
    const AktarimIlerlemesi& a = *b_.aktarim;
    g.alinan = AktarimYonu{a.alinan_ad.oku(), a.alinan_bayt.load(), a.alinacak_bayt.load()};
    g.gonderilen = AktarimYonu{a.gonderilen_ad.oku(), a.gonderilen_bayt.load(), a.gonderilecek_bayt.load()};
    g.gonderici_var = b_.boru_ucu && b_.boru_ucu->istek_kuyrugu;
    g.koptu = b_.boru_ucu && b_.boru_ucu->koptu->load();
    return g;
  }

  // Kanalın istek göndereni yoksa istek sessizce düşer.
  void gonder(const TepsiIstegi& istek) override {
    if (!b_.boru_ucu || !b_.boru_ucu->istek_kuyrugu) return;
    std::visit(
        [&](const auto& i) {
          using T = std::decay_t<decltype(i)>;
          if constexpr (std::is_same_v<T, tepsi_istekleri::Kes>) {
            istek_gonder(*b_.boru_ucu, istemciden::Kes{});
          } else if constexpr (std::is_same_v<T, tepsi_istekleri::TepsiKapat>) {
            istek_gonder(*b_.boru_ucu, istemciden::TepsiKapat{});
          } else {
            istek_gonder(*b_.boru_ucu, istemciden::OnayYanit{i.kimlik, i.izin});
          }
        },
        istek);
  }

 private:
  BoruBaglantisi b_;
};

// Kanalın oturum olaylarını tepsinin kuyruğuna aktarır; kanal görevi bitince (kanal kapanıp
// boşalınca) biter.
void oturum_olaylarini_ilet(std::stop_token dur, std::shared_ptr<HostOlayKanali> kanal,
                            std::shared_ptr<TepsiKuyrugu> olaylar, std::shared_ptr<PencereHucresi> hucre) {
  const std::stop_callback kapat(dur, [&kanal] { kanal->kapat(); });
  while (!dur.stop_requested() && !kanal->kapali_ve_bos()) {
    auto o = kanal->al(BEKLEME);
    if (!o) continue;
    TepsiOlayi::Oturum oturum;
    if (const auto* b = o->al<HostOlayi::Baglandi>()) oturum.baglandi = std::pair{b->ad, b->numara};
    (void)olaylar->gonder(TepsiOlayi{oturum});
    hucre->yenile();
  }
}

// Onay olaylarını aktarır: numarası ONAY_IPTALI olan geri çekilmedir. Bu kanalın göndereni kanal
// bağlantısındadır, pencere yaşadıkça açık kalır.
void onay_olaylarini_ilet(std::stop_token dur, std::shared_ptr<SinirsizKanal<OnayOlayi>> kanal,
                          std::shared_ptr<TepsiKuyrugu> olaylar, std::shared_ptr<PencereHucresi> hucre) {
  const std::stop_callback kapat(dur, [&kanal] { kanal->kapat(); });
  while (!dur.stop_requested() && !kanal->kapali_ve_bos()) {
    auto o = kanal->al(BEKLEME);
    if (!o) continue;
    if (o->numara == ONAY_IPTALI) {
      (void)olaylar->gonder(TepsiOlayi{TepsiOlayi::OnayIptali{o->kimlik}});
    } else {
      (void)olaylar->gonder(TepsiOlayi{TepsiOlayi::OnayIstegi{o->ad, o->kimlik, o->numara}});
    }
    hucre->yenile();
  }
}

// Süreç buradan çıkar (menüden "Kapat", kopan kanal): bekleyen çıktı yazılır, yıkıcılar
// çalışmaz (iş parçacıkları ve kanal görevi hâlâ yürüyor).
[[noreturn]] void surecten_cik(int kod) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(kod);
}

}  // namespace

Bos tepsiyi_calistir() {
  // 1. Oturum başına tek tepsi: başkası tutuyorsa hemen başarı.
  auto kilit = DosyaKilidi::bossa_al(veri_klasoru() / fmt::format("KestrovaTepsi-{}.kilit", surecin_oturumu()));
  if (!kilit) return std::move(kilit).hata();
  if (!*kilit) return {};

  // 2–3. Çalışma zamanı ve kanal.
  auto calisma = CalismaZamani::kur();
  if (!calisma) return std::move(calisma).hata();
  auto oturum_kanali = std::make_shared<HostOlayKanali>();
  auto onay_kanali = std::make_shared<SinirsizKanal<OnayOlayi>>();
  auto baglanti = boruya_baglan((*calisma)->yurutucu(), oturum_kanali, onay_kanali);
  if (!baglanti) return Hata(std::string(HIZMETE_BAGLANILAMADI));

  // 4. Tepsi olarak tanıtma: yalnız tepsinin onay yanıtları sayılır.
  if (baglanti->boru_ucu) istek_gonder(*baglanti->boru_ucu, istemciden::Tepsi{});

  // 5–7. Kuyruk, pencere hücresi, simge işleyicileri, aktaranlar ve sürüm denetimi.
  auto olaylar = std::make_shared<TepsiKuyrugu>();
  auto hucre = std::make_shared<PencereHucresi>();
  simge_isleyicilerini_kur(tepsi_isleyicileri(olaylar, hucre));
  std::jthread oturum_aktarici(oturum_olaylarini_ilet, oturum_kanali, olaylar, hucre);
  std::jthread onay_aktarici(onay_olaylarini_ilet, onay_kanali, olaylar, hucre);
  std::jthread surum([olaylar, hucre](std::stop_token dur) {
    surum_izle(dur, [] { return surum_denetle(); }, YAPI_NUMARASI, *olaylar, *hucre);
  });

  // 8–9. Pencere; ilke varken menüde "Kapat" yok.
  TepsiPenceresiGirdisi g;
  g.olaylar = olaylar;
  g.hucre = hucre;
  g.baglanti = std::make_unique<BoruTepsiBaglantisi>(std::move(*baglanti));
  g.kapat_ogesi_var = !mdm_ayarini_oku().has_value();
  g.cevre.cik = surecten_cik;
  g.cevre.ana_pencereyi_baslat = ana_pencereyi_baslat;
  Bos r = pencereyi_calistir(tepsi_pencere_secenekleri(), tepsi_penceresi_kurucusu(std::move(g)));
  simge_isleyicilerini_kur({});
  olaylar->kapat();
  return r;
}

}  // namespace kestrova
