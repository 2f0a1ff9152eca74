#include "kestrova/goruntuleyici/baglan_komutu.hpp"

#include "cekirdek/tel/calisma_sonu.hpp"

#include <atomic>
#include <chrono>
#include <thread>

#include "cekirdek/goruntu/girdi.hpp"
#include "kestrova/giris/giris.hpp"
#include "kestrova/goruntuleyici/baglan_surucu.hpp"
#include "kestrova/goruntuleyici/baglan_yolu.hpp"
#include "kestrova/goruntuleyici/goruntuleyici.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

namespace kestrova {

namespace go = goruntuleyici_olayi;

Sonuc<BaglanSecenekleri> baglan_secenekleri(const std::vector<std::string>& sozcukler,
                                            const std::function<Sonuc<std::string>()>& satir_oku) {
  if (sozcukler.size() < 2) return Hata(std::string(BAGLAN_KULLANIMI));
  BaglanSecenekleri s;
  s.hedef = sozcukler[1];
  if (bayrak_var_mi(sozcukler, "--sifre-stdin")) {
    auto satir = satir_oku();
    if (!satir) return basarisiz(satir.hata());
    s.sifre = std::move(*satir);
    return s;
  }
  auto sifre = secenek_degeri(sozcukler, "--sifre");
  if (!sifre) return Hata("--sifre gerekli");
  s.sifre = std::move(*sifre);
  return s;
}

Bos goruntuleyici_komutu(const std::vector<std::string>& sozcukler) {
  auto sec = baglan_secenekleri(sozcukler, [] { return satir_oku(); });
  if (!sec) return basarisiz(sec.hata());

  // Çalışma zamanı: iki işçi iş parçacığı (sürücü ve oturumu kendi strand'lerinde çalışır).
  asio::io_context io;
  auto is_tutucu = asio::make_work_guard(io);
  std::vector<std::thread> isciler;
  for (int i = 0; i < 2; ++i) isciler.emplace_back([&io] { io.run(); });
  struct Durdurucu {
    asio::io_context& io;
    std::vector<std::thread>& isciler;
    decltype(is_tutucu)& tutucu;
    ~Durdurucu() {
      // Oturumun kapanan akışlarının okuyucuları ve ucun bekleyen işlemleri bu io_context'e döner:
      // io ancak onlar bitince (ya da süre dolunca) durur.
      tutucu.reset();
      (void)kalan_isleri_bekle(io, isciler, std::chrono::seconds(2));
    }
  } durdurucu{io, isciler, is_tutucu};

  const std::optional<std::string> sunucu = sunucu_adresi_bul(sozcukler);
  const std::optional<std::uint32_t> kendi_numara = numara_oku();
  auto kimlik = kimlik_yukle(kimlik_yolu());
  if (!kimlik) return basarisiz(kimlik.hata());
  auto kimlik_ortak = std::make_shared<CihazKimligi>(std::move(*kimlik));

  auto dongu = olay_dongusu_kur();
  if (!dongu) return basarisiz(dongu.hata());
  OlayVekili vekil = (*dongu)->vekil();
  OlayGonderici olay = [vekil](GoruntuleyiciOlayi o) { return !olay_gonder(vekil, std::move(o)).has_value(); };

  // Pencereyi bir kez öne getir (1,5 s sonra).
  std::thread([olay] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    (void)olay(go::OneGetir{});
  }).detach();

  auto girdi = std::make_shared<AsenkronKanal<GirdiOlayi>>(256);
  auto istekler = std::make_shared<AsenkronKanal<PencereIstegi>>();
  auto yuklemeler = std::make_shared<AsenkronKanal<PencereYuklemesi>>();
  auto kareler = std::make_shared<AsenkronKanal<Resim>>(2);
  auto aktarim = std::make_shared<AktarimPaylasimi>();
  auto gecikme = std::make_shared<std::atomic<std::uint32_t>>(0);

  // Gecikme değeri yarım saniyede bir pencereye; pencere gidince biter.
  std::thread([olay, gecikme] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      if (!olay(go::Gecikme{static_cast<std::int32_t>(gecikme->load())})) return;
    }
  }).detach();

  const std::string klavye = klavye_duzeni_kodu();
  asio::co_spawn(io, kareleri_ilet(olay, kareler), asio::detached);
  asio::co_spawn(io, yenileme_tiki(olay, nullptr), asio::detached);

  SurucuGirdisi sg;
  sg.olay = olay;
  sg.hedef = sec->hedef;
  sg.sunucu = sunucu;
  sg.acik = kimlik_ortak->acik;
  sg.pencere_girdisi = girdi;
  sg.pencere_istekleri = istekler;
  sg.yukleme_kuyrugu = yuklemeler;
  sg.hedefe_ulas = varsayilan_hedefe_ulas();
  sg.bilet_al = varsayilan_bilet_al();
  GoruntuleyiciBaglami gb;
  gb.sifre = sec->sifre;
  gb.klavye = klavye;
  gb.kimlik = kimlik_ortak;
  gb.kendi_numara = kendi_numara;
  gb.kareler = kareler;
  gb.gecikme = gecikme;
  gb.aktarim = aktarim;
  sg.dosya_istegi = dosya_istegi_islevi(gb);
  sg.oturum = goruntuleyici_oturum_islevi(std::move(gb));
  asio::co_spawn(io, goruntuleyici_baglan(std::move(sg)), asio::detached);

  Goruntuleyici g = goruntuleyici_kur(
      sec->hedef, klavye, [girdi](GirdiOlayi o) { return girdi->hemen_gonder(std::move(o)); },
      [istekler](OturumKomutu k) {
        auto istek = komuttan_istege(std::move(k));
        if (!istek) return true;
        return istekler->hemen_gonder(std::move(*istek));
      },
      aktarim);
  Bos calisma = (*dongu)->calistir(g);

  // Pencere kapandı: oturumun bitmesini iste, kısa bir süre tanı, sonra çalışma zamanını durdur.
  (void)istekler->hemen_gonder(pencere_istegi::Bitir{});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kareler->kapat();
  return calisma;
}

}  // namespace kestrova
