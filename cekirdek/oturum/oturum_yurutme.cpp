// Kabul edilmiş oturumun yürütülmesi: açılış iletileri (ekran listesi, hizmet kipi), hız durumu,
// oturumun görevleri, host iş parçacığı ve çerçeve göndericisi; sonunda her şey sırayla durur ve
// bağlantı "bitti" ile kapanır.
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "cekirdek/goruntu/yakalama.hpp"
#include "cekirdek/oturum/aktarim.hpp"
#include "cekirdek/oturum/host_oturumu_ic.hpp"
#include "cekirdek/tel/olcum_izi.hpp"

namespace kestrova {

using namespace oturum_ic;
using namespace host_ic;
using namespace asio::experimental::awaitable_operators;

namespace {

// Oturumun QUIC'siz (bellek içi sınama bağlantısı) hâli: resim ve akış yoktur; bağlantı
// kapanana ya da yerel kullanıcı kesene dek sürer.
Gorev<Bos> yalniz_kapanisi_bekle(std::shared_ptr<OturumSunucusu> sunucu, std::shared_ptr<OturumBaglantisi> b) {
  const HostBaglami& hb = sunucu->baglam;
  if (hb.kesme_sinyali) {
    auto yaris = co_await (b->kapanmayi_bekle() || hb.kesme_sinyali->bekle());
    if (yaris.index() == 1) b->kapat(KAPANIS_KESILDI, GEREKCE_KESILDI);
  } else {
    co_await b->kapanmayi_bekle();
  }
  b->kapat(KAPANIS_BITTI, GEREKCE_BITTI);
  co_return Bos{};
}

// Birincil ekranı seç (başka biri seçiliyse); hata yok sayılır.
bool birincili_sec(OturumSunucusu& s) {
  if (!s.yakalayici) return true;
  std::lock_guard k(s.yakalayici_kilidi);
  const auto ekranlar = s.yakalayici->ekranlar();
  for (std::size_t i = 0; i < ekranlar.size(); ++i) {
    if (!ekranlar[i].birincil) continue;
    if (s.yakalayici->secili_ekran() != i) (void)s.yakalayici->ekran_sec(i);
    break;
  }
  return true;
}

// Resim iş parçacıkları oturumdan oturuma yaşar: bir oturumun işi bitince iş parçacığı boşa çıkar ve
// bir sonraki oturumun işini o alır. Karo planının ekran boyundaki tamponları (kare, tuval, özetler)
// iş parçacığının kendi yığın bölgesinden ayrılır; iş parçacığı her oturumda yeniden kurulunca yeni
// iş parçacığı çoğu kez başka bir bölge alıyor, ilk karenin tamponlarının sayfaları (~20 MB) yeniden
// kuruluyordu (bağlanmada ilk resmin yakalanıp işlenmesi 4 ms yerine 20 ms). Aynı iş parçacığında
// bırakılan bellek aynı bölgede kalır; zstd ve JPEG bağlamları da yeniden kurulmaz. Boştaki iş
// parçacığı yoksa (önceki oturumunki henüz bitmedi) yenisi kurulur; en çok iki tanesi boşta bekler.
class ResimIsParcaciklari {
 public:
  // Süreç sonuna dek yaşar: boşta bekleyen iş parçacıkları çıkışta beklenmez.
  static ResimIsParcaciklari& ortak() {
    static auto* h = new ResimIsParcaciklari();
    return *h;
  }

  void calistir(std::function<void()> is) {
    std::shared_ptr<Isci> isci;
    {
      std::lock_guard k(kilit_);
      if (!bosta_.empty()) {
        isci = std::move(bosta_.back());
        bosta_.pop_back();
      }
    }
    if (!isci) {
      isci = std::make_shared<Isci>();
      std::thread([this, isci] { dongu(isci); }).detach();
    }
    {
      std::lock_guard k(isci->kilit);
      isci->is = std::move(is);
    }
    isci->uyandir.notify_one();
  }

 private:
  static constexpr std::size_t EN_COK_BOSTA = 2;
  struct Isci {
    std::mutex kilit;
    std::condition_variable uyandir;
    std::function<void()> is;
  };

  void dongu(const std::shared_ptr<Isci>& isci) {
    for (;;) {
      std::function<void()> is;
      {
        std::unique_lock k(isci->kilit);
        isci->uyandir.wait(k, [&] { return static_cast<bool>(isci->is); });
        is = std::move(isci->is);
        isci->is = nullptr;
      }
      is();
      is = nullptr;  // işin tuttukları (oturumun durumu) iş parçacığı boşa çıkmadan bırakılır
      std::lock_guard k(kilit_);
      if (bosta_.size() >= EN_COK_BOSTA) return;
      bosta_.push_back(isci);
    }
  }

  std::mutex kilit_;
  std::vector<std::shared_ptr<Isci>> bosta_;
};

// Host iş parçacığından: parçayı kanala koyar, kanal doluyken bekler. false: kanal kapandı.
// Yer varsa (gönderici bekliyor ya da kanal boş) parça beklemeden konur: gönderimin tamamlanışı
// G/Ç iş parçacığına iş olarak düşmez, host iş parçacığı onun uyanıp sözü tutmasını beklemez.
bool kanala_ver(KareKanali& kanal, ParcaKaydi p) {
  if (kanal.try_send(asio::error_code{}, std::move(p))) return true;  // olmazsa parça taşınmamıştır
  auto soz = std::make_shared<std::promise<bool>>();
  auto sonuc = soz->get_future();
  kanal.async_send(asio::error_code{}, std::move(p), [soz](asio::error_code hk) { soz->set_value(!hk); });
  return sonuc.get();
}

struct Acilis {
  std::shared_ptr<OturumSunucusu> sunucu;
  std::shared_ptr<OturumBaglantisi> baglanti;
  Baglanti quic;
  KontrolAkisi akis;
  std::uint16_t surum = 1;
  std::optional<BiletSonucu> bilet;
  bool kalici = false;
  OturumIzinleri izinler;
};

}  // namespace

namespace host_ic {

namespace {
// Kanalı kapatır; teslimde bekleyen (kanal doluyken) gönderim de iptalle döner: kapatma yalnız
// alıcıları uyandırır.
void kanali_kapat(KareKanali& k) {
  k.close();
  k.cancel();
}
}  // namespace

HostIsParcacigi::~HostIsParcacigi() {
  if (!bitti) return;
  oturum_bitti_isaretle(*video);
  kanali_kapat(*kanal);
}

void is_parcacigini_baslat(HostIsParcacigi& h, OturumSunucusu& s, std::shared_ptr<PaylasilanVideoDurumu> video,
                           std::uint32_t ust_hiz, bool karo, bool birincil, asio::any_io_executor ex) {
  h.kanal = std::make_shared<KareKanali>(ex, 1);
  auto uretim = std::make_shared<UretimOrtami>();
  uretim->video = video;
  uretim->yakalayici_kilidi = &s.yakalayici_kilidi;
  uretim->yakalayici = s.yakalayici;
  uretim->ust_hiz = ust_hiz;
  uretim->karo = karo;
  uretim->iz = iz_acik_mi(std::getenv("KESTROVA_IZ"));
  if (const char* d = std::getenv("KESTROVA_OLCUM_H264")) uretim->olcum_dosyasi = d;
  uretim->teslim = [kanal = h.kanal](ParcaKaydi p) { return kanala_ver(*kanal, std::move(p)); };
  h.video = std::move(video);
  auto soz = std::make_shared<std::promise<void>>();
  h.bitti = soz->get_future();
  // İz adımı iş parçacığından önce: onun ilk yakalaması bu adımdan önce yazılamaz.
  olcum_izi("h.uretim_basladi");
  std::shared_ptr<std::promise<OturumMesaji::EkranListesi>> liste;
  if (birincil) {
    liste = std::make_shared<std::promise<OturumMesaji::EkranListesi>>();
    h.liste = liste->get_future();
  }
  ResimIsParcaciklari::ortak().calistir([uretim, &s, liste, kanal = h.kanal, sonuc = h.sonuc, soz]() mutable {
    try {
      if (liste) {
        try {
          birincili_sec(s);
          liste->set_value(ekran_listesi_yap(s));
        } catch (...) {
          liste->set_exception(std::current_exception());
        }
      }
      *sonuc = resim_uret(*uretim);
    } catch (const std::exception& e) {
      *sonuc = basarisiz(Hata(e.what()));
    }
    kanal->close();
    // Oturumun durumu iş parçacığı boşa çıkmadan bırakılır.
    uretim.reset();
    kanal.reset();
    soz->set_value();
  });
}

Gorev<void> is_parcacigini_durdur(HostIsParcacigi& h) {
  if (!h.bitti) co_return;
  oturum_bitti_isaretle(*h.video);
  kanali_kapat(*h.kanal);
  auto bekle = [&h] {
    h.bitti->wait();
    return true;
  };
  (void)co_await bloklu_calistir(std::move(bekle));
  h.bitti.reset();
}

void resim_hazirligini_baslat(OturumSunucusu& s, const std::shared_ptr<OturumBaglantisi>& baglanti,
                              std::uint16_t izleyici_surumu, asio::any_io_executor ex) {
  Baglanti* q = baglanti->quic();
  if (!q || !s.yakalayici || s.baglam.kancalar.onay_kancasi) return;
  std::lock_guard k(s.yer_kilidi);
  if (s.mesgul.load() || s.hazirlik) return;
  const AnZaman simdi = s.saat->simdi();
  if (s.hazirlik_birakildi && simdi - *s.hazirlik_birakildi < HAZIRLIK_ARALIGI) return;
  auto h = std::make_shared<ResimHazirligi>();
  h->baglanti = baglanti.get();
  h->karo = karo_kipi_mi(izleyici_surumu, std::getenv("KESTROVA_KARO"));
  auto video = std::make_shared<PaylasilanVideoDurumu>();
  video->durum = oturum_video_durumu_kur(s.baglam.ust_hiz, q->rtt(), h->karo);
  is_parcacigini_baslat(h->is, s, std::move(video), s.baglam.ust_hiz, h->karo, true, std::move(ex));
  s.hazirlik = std::move(h);
}

std::shared_ptr<ResimHazirligi> resim_hazirligini_al(OturumSunucusu& s) {
  std::lock_guard k(s.yer_kilidi);
  return std::move(s.hazirlik);
}

Gorev<void> resim_hazirligini_birak(OturumSunucusu& s, const OturumBaglantisi* baglanti) {
  std::shared_ptr<ResimHazirligi> h;
  {
    std::lock_guard k(s.yer_kilidi);
    if (!s.hazirlik || s.hazirlik->baglanti != baglanti) co_return;
    h = std::move(s.hazirlik);
    s.hazirlik_birakildi = s.saat->simdi();
  }
  co_await is_parcacigini_durdur(h->is);
}

}  // namespace host_ic

namespace {

Gorev<Bos> oturum_govdesi(Acilis a) {
  OturumSunucusu& s = *a.sunucu;
  const HostBaglami& hb = s.baglam;
  auto ex = co_await asio::this_coro::executor;
  olcum_izi("h.oturum_basladi");

  // Ekran durur ve izleyici girdi göndermezse iki yön de sessizdir: oturum boşta kalma süresiyle
  // kopmasın (karşı taraf gerçekten giderse bağlantı yine o süreyle biter).
  a.quic.canli_tut();

  auto o = std::make_shared<OturumOrtagi>();
  o->sunucu = a.sunucu;
  o->quic = a.quic;
  o->yazici = std::make_shared<KontrolYazici>(ex, a.akis.yazma);
  o->grup = std::make_shared<GorevGrubu>(ex);
  o->tam_denetim = a.izinler.tam_denetim;
  if (a.kalici) o->uzak_bag = hb.kancalar.uzak_bag_kancasi;

  // Kanıt beklenirken bu bağlantı için başlamış resim işi devralınır: ilk resim hazırdır, ekran
  // seçimini ve listesini de o yaptı. Başka bir bağlantınınki (o kanıtlanamadan bu kanıtlandı)
  // durdurulur: yakalama kaynağını iki iş birden kullanamaz.
  const bool karo = karo_kipi_mi(a.surum, std::getenv("KESTROVA_KARO"));
  std::shared_ptr<ResimHazirligi> hazir = resim_hazirligini_al(s);
  if (hazir && (hazir->baglanti != a.baglanti.get() || hazir->karo != karo)) {
    co_await is_parcacigini_durdur(hazir->is);
    hazir.reset();
  }
  std::optional<OturumMesaji::EkranListesi> liste;
  if (hazir) {
    o->video = hazir->is.video;
    {
      // Hız denetleyicisi bağlantının şimdiki gidiş dönüş tahminiyle yeniden kurulur (henüz hiçbir
      // parça gönderilmedi, örnek yok); hazırlanırken yoldakilere giren ilk parça kalır.
      std::lock_guard k(o->video->kilit);
      OturumVideoDurumu& v = o->video->durum;
      const OturumVideoDurumu yeni = oturum_video_durumu_kur(hb.ust_hiz, a.quic.rtt(), karo);
      v.denetleyici = yeni.denetleyici;
      v.rtt = yeni.rtt;
    }
    auto bekle = [&f = *hazir->is.liste] { return f.get(); };
    liste = co_await bloklu_calistir(std::move(bekle));
    hazir->is.liste.reset();
  } else {
    // Ekran seçimi ve listesi yakalama başlamadan: ilk kare birincil ekrandandır ve liste
    // yakalamanın kilidini beklemez.
    auto birincil = [sp = a.sunucu] { return birincili_sec(*sp); };
    (void)co_await bloklu_calistir(std::move(birincil));
    auto listele = [sp = a.sunucu] { return ekran_listesi_yap(*sp); };
    liste = co_await bloklu_calistir(std::move(listele));
  }
  if (!liste) {
    if (hazir) co_await is_parcacigini_durdur(hazir->is);
    co_return basarisiz(Hata(std::string(metin::ARKA_IS_YAPILAMADI)));
  }
  if (!hazir) {
    hazir = std::make_shared<ResimHazirligi>();
    o->video = std::make_shared<PaylasilanVideoDurumu>();
    o->video->durum = oturum_video_durumu_kur(hb.ust_hiz, a.quic.rtt(), karo);
    is_parcacigini_baslat(hazir->is, s, o->video, hb.ust_hiz, karo, false, ex);
  }
  HostIsParcacigi& is = hazir->is;

  // Pano: bu hostta pano paylaşımı açıksa ve oturum izinliyse işçi çalışır; iş parçacığı
  // başlatılamazsa oturum hatayla biter.
  std::shared_ptr<PanoErisimi> pano_erisimi;
  if (a.izinler.pano_izni && hb.pano_erisimi) pano_erisimi = hb.pano_erisimi();
  auto kurulan_pano = pano_iscisi_baslat(std::move(pano_erisimi), a.izinler.pano_izni);
  if (!kurulan_pano) {
    co_await is_parcacigini_durdur(is);
    co_return basarisiz(kurulan_pano.hata().sarmala("pano başlatılamadı"));
  }
  PanoOturumu pano = std::move(*kurulan_pano);

  // Dosya aktarımı: izin varsa karşıdan gelenler alma klasörüne; dosya yöneticisi (klasör listesi,
  // indirme) ayrıca bir dosya işi çalıştırıcısı ister (hizmetin hostunda oturumun kullanıcısı).
  AktarimKurulumu kurulum;
  kurulum.ex = ex;
  kurulum.baglanti = a.quic;
  kurulum.yazici = [y = o->yazici](OturumMesaji m) { return y->yaz(std::move(m)); };
  kurulum.taraf = AktarimTarafi::Host;
  if (a.izinler.dosya_izni) kurulum.alma_klasoru = hb.alma_klasoru;
  kurulum.calistirici = hb.kancalar.calistirici;
  kurulum.alma_klasoru_hazirla = hb.kancalar.alma_klasoru_hazirla;
  kurulum.dosya_izni = a.izinler.dosya_izni;
  kurulum.olaylar = pano.gelenler;
  kurulum.ilerleme = hb.aktarim_ilerlemesi;
  kurulum.satir_yazici = [](const std::string& satir) { host_satiri_yaz(satir); };
  o->aktarim = aktarim_durumu_kur(std::move(kurulum));
  // Oturum nasıl biterse bitsin (dışarıdan iptal dahil) pano işçisi durur, aktarım biter.
  struct AktarimBitirici {
    PanoOturumu& pano;
    std::shared_ptr<AktarimDurumu> aktarim;
    ~AktarimBitirici() { aktarimi_bitir(pano, *aktarim); }
  } aktarim_bitirici{pano, o->aktarim};

  // Açılış iletileri: ekran listesi ve hizmet kipi. Gönderilemezse oturum hatayla biter.
  OturumMesaji ilk = std::move(*liste);
  Bos acilis = co_await o->yazici->yaz(std::move(ilk));
  if (acilis) {
    OturumMesaji hizmet = OturumMesaji::HizmetModu{hb.hizmet};
    acilis = co_await o->yazici->yaz(std::move(hizmet));
  }
  if (!acilis) {
    co_await is_parcacigini_durdur(is);
    co_return acilis;
  }
  olcum_izi("h.acilis_gonderildi");

  // Paylaşım denetimi yalnız kişisel biletle açılan oturumlarda (şirket ve hızlı destek biletlerinde,
  // parolalı oturumlarda yok).
  if (auto sorgu = a.bilet ? paylasim_sorgusu(*a.bilet) : std::nullopt; sorgu && hb.kancalar.paylasim_kancasi)
    o->grup->baslat(paylasim_kesilince_bitir(o, std::move(*sorgu)));
  o->grup->baslat(kesilmeyi_bekle(o));
  o->grup->baslat(akislari_karsila(o));
  o->grup->baslat(gelen_mesajlari_isle(o, a.akis.okuma));
  o->grup->baslat(pano_gonder(pano.yerel_degisiklikler, o->aktarim, a.izinler.dosya_izni));

  Bos gonderim = co_await kareleri_gonder(o, is.kanal);

  // Son: oturum bitti, görevler iptal, kanal kapanır, iş parçacığı beklenir, bağlantı kapanır.
  oturum_bitti_isaretle(*o->video);
  o->grup->iptal_et();
  co_await girdi_isini_durdur(*o);
  aktarimi_bitir(pano, *o->aktarim);
  co_await is_parcacigini_durdur(is);
  a.quic.kapat(KAPANIS_BITTI, GEREKCE_BITTI);
  o->yazici.reset();
  if (!gonderim) host_satiri_yaz(fmt::format("oturum bitti: {}", gonderim.hata().mesaj));
  if (!*is.sonuc) host_satiri_yaz(fmt::format("oturum bitti: {}", is.sonuc->hata().mesaj));
  co_return Bos{};
}

}  // namespace

Gorev<Bos> oturumu_yurut(std::shared_ptr<OturumSunucusu> sunucu, HostOturumuGirdisi& g, const OturumIzinleri& izinler) {
  Baglanti* q = g.baglanti->quic();
  if (!q) co_return co_await yalniz_kapanisi_bekle(std::move(sunucu), g.baglanti);

  Acilis a;
  a.sunucu = std::move(sunucu);
  a.baglanti = g.baglanti;
  a.quic = *q;
  a.akis = g.akis;
  a.surum = g.izleyici_surumu;
  a.bilet = g.bilet;
  a.kalici = g.kalici;
  a.izinler = izinler;
  // Oturumun bütün görevleri tek bir sıralı yürütücüde: iptal sinyalleri güvenle verilir.
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  co_return co_await asio::co_spawn(strand, oturum_govdesi(std::move(a)), asio::use_awaitable);
}

}  // namespace kestrova
