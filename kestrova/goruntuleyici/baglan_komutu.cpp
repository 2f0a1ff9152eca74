#include "kestrova/goruntuleyici/baglan_komutu.hpp"

#include "cekirdek/tel/calisma_sonu.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "cekirdek/goruntu/cozucu.hpp"
#include "cekirdek/goruntu/girdi.hpp"
#include "cekirdek/goruntu/olcekleme.hpp"
#include "cekirdek/tel/bellek.hpp"
#include "cekirdek/tel/olcum_izi.hpp"
#include "cekirdek/tel/isciler.hpp"
#include "kestrova/giris/giris.hpp"
#include "kestrova/goruntuleyici/baglan_platform.hpp"
#include "kestrova/goruntuleyici/baglan_surucu.hpp"
#include "kestrova/goruntuleyici/baglan_yolu.hpp"
#include "kestrova/goruntuleyici/goruntuleyici.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

namespace kestrova {

namespace go = goruntuleyici_olayi;

namespace {

struct OnHazirlik {
  std::string klavye;  // merhabaya giren klavye düzeni kodu
  bool ekran_yok = false;
  std::optional<double> olcek;  // pencerenin açılacağı monitörün ölçeği
};

OnHazirlik on_hazirlik() {
  OnHazirlik h;
  h.klavye = klavye_duzeni_kodu();
  const PencereOnBilgisi p = pencere_on_bilgisi();
  h.ekran_yok = p.ulasilamaz;
  // Oturum el sıkışmadan hemen sonra pencerenin boyutunu hosta bildirir; pencere sistemi o sırada
  // hâlâ açılıyor olabilir. İpucu pencerenin açılacağı monitörden şimdi yazılır (pencere daha önce
  // açıldıysa onunki kalır); pencere açılınca kendi monitörüne göre yeniden yazılır.
  if (p.monitor) {
    h.olcek = p.monitor->olcek;
    if (const auto ipucu = boyut_ipucu_hesapla(*p.monitor)) {
      std::uint64_t bos = 0;
      (void)goruntu_boyutu_ipucu().compare_exchange_strong(bos, *ipucu);
    }
  }
  return h;
}

}  // namespace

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
  olcum_izi("g.komut");
  auto sec = baglan_secenekleri(sozcukler, [] { return satir_oku(); });
  if (!sec) return basarisiz(sec.hata());
  pencere_ortamini_hazirla();

  // İlk resmin tamponları (tuval, kopyası, ölçekli resim) ortak yığından ayrılır ve bırakılınca
  // yığında kalır; önceden sayfalanmaz. Tamponlar büyük sayfa ister, ilk yazılışları birkaç sayfa
  // hatasıdır. 48 MB'ın bağlantı kurulurken baştan yazılması ise bir çekirdeği meşgul ediyordu:
  // pencere sisteminin yüklenip açılması ve QUIC el sıkışması onunla yarışıyor, ilk resim geç
  // görünüyordu.
  buyuk_tamponlari_hazirla(0);
  // Pencere sisteminden önce, ayrı bir iş parçacığında (birkaç ms; bağlantı beklemez): klavye düzeni,
  // X ekranına ulaşılıp ulaşılamadığı ve görüntü boyutu ipucu. Bu, süreçte X'e ilk dokunuştur;
  // pencere sistemi bunun sonucunu aldıktan sonra açılır.
  std::shared_future<OnHazirlik> hazirlik = std::async(std::launch::async, on_hazirlik).share();

  // Çalışma zamanı: tek işçi iş parçacığı. Oturumun görevleri zaten tek strand'de sırayla çalışır
  // (çözme, uygulama, girdi); dosya işleri bloklu havuzlara gider. İkinci bir işçi yalnız işi iş
  // parçacıkları arasında taşıyordu: her parça ve her alma beklemesi bir uyandırma daha demekti.
  asio::io_context io(1);
  auto is_tutucu = asio::make_work_guard(io);
  std::vector<std::thread> isciler;
  isciler.emplace_back([&io] { io.run(); });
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

  // Olay kuyruğu şimdi, pencere sistemi döngünün başında açılır: bağlantı o sırada kurulur.
  auto dongu = olay_dongusu_kur();
  if (!dongu) return basarisiz(dongu.hata());
  OlayVekili vekil = (*dongu)->vekil();
  OlayGonderici olay = [vekil](GoruntuleyiciOlayi o) { return !olay_gonder(vekil, std::move(o)).has_value(); };

  auto girdi = pencere_girdi_kanali();
  auto istekler = std::make_shared<AsenkronKanal<PencereIstegi>>();
  auto yuklemeler = std::make_shared<AsenkronKanal<PencereYuklemesi>>();
  auto aktarim = std::make_shared<AktarimPaylasimi>();
  auto gecikme = std::make_shared<std::atomic<std::uint32_t>>(0);

  // Yarım saniyelik tik gecikme değerini de götürür: iki olay art arda gider, pencere ikisini tek
  // uyanışta işler (ayrı zamanlayıcılarla pencere yarım saniyede iki kez uyanıyordu).
  OlayGonderici tik_ve_gecikme = [olay, gecikme](GoruntuleyiciOlayi o) {
    if (!olay(std::move(o))) return false;
    return olay(go::Gecikme{static_cast<std::int32_t>(gecikme->load())});
  };
  asio::co_spawn(io, yenileme_tiki(std::move(tik_ve_gecikme), nullptr), asio::detached);

  SurucuGirdisi sg;
  sg.olay = olay;
  sg.hedef = sec->hedef;
  sg.sunucu = sunucu;
  sg.acik = kimlik_ortak->acik;
  sg.pencere_girdisi = girdi;
  sg.pencere_istekleri = istekler;
  sg.yukleme_kuyrugu = yuklemeler;
  sg.hedefe_ulas = varsayilan_hedefe_ulas();
  // Şifre verildiyse bağlantı şifreyle kanıtlanır: bilet alınırsa oturum hesap kipine geçer ve
  // hesabı tanımayan bir host, bilinen şifreye rağmen bağlantıyı geri çevirir. Hesapla (şifresiz)
  // bağlanırken bilet istenir.
  if (sec->sifre.empty()) sg.bilet_al = varsayilan_bilet_al();
  GoruntuleyiciBaglami gb;
  gb.sifre = sec->sifre;
  gb.klavye = [hazirlik]() -> Sonuc<std::string> {
    const OnHazirlik& h = hazirlik.get();
    if (h.ekran_yok) return Hata("X ekranına bağlanılamadı");
    return h.klavye;
  };
  auto oturum_kuruldu = std::make_shared<std::promise<void>>();
  std::shared_future<void> oturum_kurulmasi = oturum_kuruldu->get_future().share();
  auto bir_kez = std::make_shared<std::once_flag>();
  gb.oturum_kuruldu = [oturum_kuruldu, bir_kez] { std::call_once(*bir_kez, [&] { oturum_kuruldu->set_value(); }); };
  gb.kimlik = kimlik_ortak;
  gb.kendi_numara = kendi_numara;
  // Oturum resmi doğrudan pencerenin kuyruğuna verir; pencere kapanınca (kuyruk kapalı) oturum biter.
  gb.resim_teslimi = pencereye_teslim(olay, [vekil] { return vekil.resim_sayisi(); });
  gb.gecikme = gecikme;
  gb.aktarim = aktarim;
  sg.dosya_istegi = dosya_istegi_islevi(gb);
  sg.oturum = goruntuleyici_oturum_islevi(std::move(gb));
  // H.264 çözücüsünün kitaplığı (libavcodec, onlarca bağımlılığıyla) oturum başlarken yüklenirdi:
  // yükleme ≈ 25 ms işlemci harcar ve dinamik yükleyicinin kilidini tutar; pencere sistemi (SDL'in
  // kitaplık ve işlev aramaları) onu bekler, ilk resmin ölçeklenmesi de onunla yarışırdı. Karo
  // kipinde kitaplık ilk resim sunulunca yüklenir; H.264 kipinde ilk erişim birimi yükler.
  cozucu_yuklemesini_ertele();
  asio::co_spawn(io, goruntuleyici_baglan(std::move(sg)), asio::detached);

  // Yan iş parçacıkları ve ölçekleme işçileri bağlantı kurulurken başlar.
  // Pencereyi bir kez öne getir (1,5 s sonra).
  std::thread([olay] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    (void)olay(go::OneGetir{});
  }).detach();
  // Ölçekleme işçileri de şimdi kurulur (ilk resmin ölçeklenmesinde iş parçacığı açılmaz).
  paralel_calistir(olcekleme_isci_sayisi(), olcekleme_isci_sayisi(), [](std::size_t) {});

  const OnHazirlik& on = hazirlik.get();
  const std::string klavye = on.klavye;
  Goruntuleyici g = goruntuleyici_kur(
      sec->hedef, klavye, [girdi](GirdiOlayi o) { return girdi->hemen_gonder(std::move(o)); },
      [istekler](OturumKomutu k) {
        auto istek = komuttan_istege(std::move(k));
        if (!istek) return true;
        return istekler->hemen_gonder(std::move(*istek));
      },
      aktarim);
  g.acilis_olcegi = on.olcek;
  // Pencere sistemi kitaplıkları (SDL2 ve bağımlılıkları) döngünün başında yüklenir; yükleme
  // sürerken süreçte yeni bir iş parçacığı kurulamaz (yükleyicinin kilidini bekler). Önce oturum
  // kendi iş parçacığında açtığı iş parçacıklarını (tuval hazırlığı, pano erişimi) kurar: IP
  // hedefinde bir iki ms beklenir, en çok 10 ms (sunucu üzerinden yol daha uzun sürer, pencere onu
  // beklemez). Panonun X bağlantıları beklenmez, pencere sisteminin açılışıyla aynı anda kurulur.
  (void)oturum_kurulmasi.wait_for(std::chrono::milliseconds(10));
  Bos calisma = (*dongu)->calistir(g);

  // Pencere kapandı: oturumun bitmesini iste, kısa bir süre tanı, sonra çalışma zamanını durdur.
  (void)istekler->hemen_gonder(pencere_istegi::Bitir{});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return calisma;
}

}  // namespace kestrova
