// Oturumda dosya aktarımı ve pano: oturumun aktarım durumu `AktarimDurumu`, iki oturum yanının
// denetim akışı okuyucularının çağırdığı ileti işleyicileri (etiket 11-15, 21, 22; hostta ayrıca
// 23 ve 25), dosya verisi akışının alınması, yükleme istekleri, pano gönderici görevi ve pano
// işçisinin başlatılması.
//
// Bir dosya: gönderen `DosyaTeklifi` yollar; alan `DosyaRed` ya da yarım dosyasının boyundan
// `DosyaKabul` ile yanıtlar; gönderen tek yönlü bir akış açar (tür baytı 2, çerçeveli başlık
// {kimlik, konum}, konumdan sonraki baytlar, bütün dosyanın SHA-256'sı); alan özeti denetler,
// dosyayı yerine koyar ve `DosyaSonucu` yollar. Veri akışları −5 önceliklidir; oturum başına en
// çok iki dosya aynı anda gönderilir. Teklifler yanıt beklenmeden art arda gider; alan onları
// geliş sırasıyla, kuyrukta birikenleri birlikte değerlendirir.
//
// Oturum ve ağ kodudur (Asio); saf modüller bunu içermez.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <asio/experimental/concurrent_channel.hpp>
#include <asio/steady_timer.hpp>

#include "cekirdek/aktarim/aktarim_dosya.hpp"
#include "cekirdek/aktarim/aktarim_paylasimi.hpp"
#include "cekirdek/aktarim/pano.hpp"
#include "cekirdek/tasima/tasima.hpp"
#include "cekirdek/tel/akis.hpp"
#include "cekirdek/tel/asenkron.hpp"
#include "cekirdek/tel/hata.hpp"
#include "cekirdek/tel/kilitli.hpp"
#include "cekirdek/tel/mesaj.hpp"

namespace kestrova {

// Sayan asenkron kilit (izin = 1: karşılıklı dışlama). Bekleyenler geliş sırasıyla alır.
class AktarimKilidi {
 public:
  AktarimKilidi(asio::any_io_executor ex, std::size_t izin = 1);
  Gorev<void> al();
  void birak();

  // Kapsam boyunca tutulan izin.
  class Tutucu {
   public:
    Tutucu() = default;
    explicit Tutucu(AktarimKilidi* k) : k_(k) {}
    Tutucu(Tutucu&& o) noexcept : k_(std::exchange(o.k_, nullptr)) {}
    Tutucu& operator=(Tutucu&& o) noexcept {
      if (this != &o) {
        birak();
        k_ = std::exchange(o.k_, nullptr);
      }
      return *this;
    }
    ~Tutucu() { birak(); }
    void birak() {
      if (k_) std::exchange(k_, nullptr)->birak();
    }

   private:
    AktarimKilidi* k_ = nullptr;
  };
  Gorev<Tutucu> kilitle();

 private:
  asio::experimental::concurrent_channel<void(asio::error_code, std::uint8_t)> kanal_;
};

// Denetim akışına bir bütün ileti yazan işlev. Oturumun bütün görevleri aynı kilitli yazıcıyı
// paylaşır (farklı görevlerin çerçeveleri karışmasın); oturum kendi yazıcısını buna sarar.
using MesajYazici = std::function<Gorev<Bos>(OturumMesaji)>;

// Kendi kilidiyle bir akışa yazan MesajYazici (sınamalar ve kendi yazıcısı olmayan kullanıcılar).
MesajYazici kilitli_yazici(asio::any_io_executor ex, std::shared_ptr<YazmaYarisi> akis);

// Bir dosyanın ilerlemeye (AktarimIlerlemesi'nin bir sayacına) katılmış baytları. Sayıyı yalnız
// ileri götürür ve artışı sayaca ekler: gönderim görevi, uç iş parçacığındaki onay kancası ve sonuç
// işleyicisi aynı dosyayı birlikte sayabilir, bir baytı iki kez saymazlar. İş parçacığı güvenlidir.
class IlerlemeSayaci {
 public:
  IlerlemeSayaci(std::shared_ptr<AktarimIlerlemesi> ilerleme, std::atomic<std::uint64_t> AktarimIlerlemesi::*alan)
      : ilerleme_(std::move(ilerleme)), alan_(alan) {}
  // Sayılanı en az `n`e çıkarır.
  void en_az(std::uint64_t n);
  std::uint64_t sayilan() const { return sayilan_.load(); }

 private:
  std::shared_ptr<AktarimIlerlemesi> ilerleme_;
  std::atomic<std::uint64_t> AktarimIlerlemesi::*alan_;
  std::atomic<std::uint64_t> sayilan_{0};
};

struct GonderilenTeklif {
  fs::path yol;
  std::uint64_t boyut = 0;
  std::uint64_t aktarim = 0;
  // gonderilen_bayt'a katılan: karşının onayladığı baytlar (kuyruğa konanlar değil), sonuçta kalanı.
  std::shared_ptr<IlerlemeSayaci> sayac;
};

// Dosya yöneticisinden başlatılmış bir yüklemenin yanıt bekleyen dosyaları (gönderen yan).
struct YuklemeTakibi {
  std::uint32_t kalan = 0;
  std::uint32_t adet = 0;
  std::optional<std::string> hata;
};

struct BekleyenSecim {
  std::uint64_t aktarim = 0;
  std::vector<SecimOgesi> ogeler;
};

// Panodan ya da dosya yöneticisinden gönderilecek yerel dosyalar.
struct YuklemeIstegi {
  std::vector<std::string> yollar;
  std::optional<std::string> hedef;  // karşı taraftaki klasör (dosya yöneticisinden yükleme)
  bool yoneticiden = false;
};

enum class AktarimTarafi : std::uint8_t { Host, Goruntuleyici };

struct AktarimKurulumu {
  asio::any_io_executor ex;
  // Veri akışları bunun üzerinde açılır; boşsa (bellek içi sınama bağlantısı) dosya gönderilemez.
  Baglanti baglanti;
  MesajYazici yazici;
  AktarimTarafi taraf = AktarimTarafi::Host;
  // Yoksa bu taraf dosya almaz.
  std::optional<fs::path> alma_klasoru;
  // Varsa alma klasörünün yolu ilk teklifte bununla bulunur (hizmetin hostu: oturum kullanıcısının
  // kendi klasörü); `alma_klasoru` o zaman yalnız alma yanının açık olduğunu söyler.
  AlmaKlasoruHazirlayici alma_klasoru_hazirla;
  // Dosya yöneticisinden istenen aktarımların sonunda taşındığı klasör (görüntüleyici: indirilenler).
  std::optional<fs::path> tasima_klasoru;
  // Dosya işlerinin çalıştırıcısı; boşsa yok (o zaman dosya yöneticisi kapalıdır).
  DosyaCalistirici calistirici;
  // Oturumun dosya izni (hostta Yanit'ın dosya_izni; görüntüleyicide karşının izni).
  bool dosya_izni = true;
  // Pano işçisinin içerik kanalı (işçi çalışıyorsa): karşıdan gelen Pano içerikleri ve biten pano
  // aktarımlarının dosyaları buraya konur.
  std::shared_ptr<PanoKanali> olaylar;
  // Boşsa yeni bir kayıt kurulur.
  std::shared_ptr<AktarimIlerlemesi> ilerleme;
  // "dosya gönderilemedi: ..." gibi satırlar (varsayılan: standart hata).
  std::function<void(const std::string&)> satir_yazici;
};

// Alan yanda karar bekleyen teklifler. Denetim akışının okuyucusu teklifi buraya koyup sıradaki
// iletiye geçer; tek bir görev kuyruktakileri geliş sırasıyla, birlikte tek kısa işte değerlendirir
// ve yanıtlarını aynı sırayla yazar (binlerce küçük dosyada teklif başına bir gidiş-dönüş yok).
struct TeklifKuyrugu {
  std::deque<DosyaTeklifi> bekleyen;
  bool isleniyor = false;
};

struct AktarimDurumu {
  explicit AktarimDurumu(asio::any_io_executor e);
  // İstek bekleyen görevi uyandırır: durum gidince beklemeden biter.
  ~AktarimDurumu();
  AktarimDurumu(const AktarimDurumu&) = delete;
  AktarimDurumu& operator=(const AktarimDurumu&) = delete;

  asio::any_io_executor ex;
  Baglanti baglanti;
  MesajYazici yazici;
  AktarimTarafi taraf = AktarimTarafi::Host;
  std::shared_ptr<AktarimIlerlemesi> ilerleme;
  std::shared_ptr<PanoKanali> olaylar;
  bool dosya_izni = true;

  // Alma yanı (yoksa bu taraf dosya almaz); `alma_kilidi` teklif kararı ve tablo işleri boyunca
  // tutulur, veri aktarılırken hiç.
  std::optional<AlmaDurumu> alma;
  AktarimKilidi alma_kilidi;
  Kilitli<TeklifKuyrugu> gelen_teklifler;

  Kilitli<std::map<std::uint64_t, GonderilenTeklif>> gonderilenler;
  Kilitli<std::optional<BekleyenSecim>> bekleyen_secim;
  AktarimKilidi gonderim_siniri;  // 2 izin
  // Küçük dosyaların izin beklerken önden okunanları (bellekte en çok bu kadar dosya).
  AktarimKilidi on_okuma_siniri;
  Kilitli<DosyaCalistirici> calistirici;
  // Yükleme istekleri geliş sırasıyla işlenir.
  AktarimKilidi yukleme_sirasi;

  // Dosya yöneticisinden yüklemeler, aktarım kimliğiyle.
  Kilitli<std::map<std::uint64_t, YuklemeTakibi>> yuklemeler;

  // Sürmekte olan alımlar: aynı teklif için ikinci akış düşer. (Aynı yarım dosyaya iki yazıcı
  // — başka bir oturumdan ya da süreçten de — dosyanın kendi kilidiyle sırayla yazar.)
  std::mutex alim_kilidi;
  std::set<std::uint64_t> alinan_teklifler;

  std::function<void(const std::string&)> satir_yazici;
  std::atomic<bool> bitti{false};
  // `aktarim_istegini_bekle`nin zamanlayıcısı (görev onu tutar); kurulumda bir kez yazılır.
  std::weak_ptr<asio::steady_timer> istek_zamanlayicisi;
};

// Gönderilen bir teklifin tablo kaydı: kaynağı ve ilerleme sayacı.
GonderilenTeklif gonderilen_teklif(AktarimDurumu& d, fs::path kaynak, const DosyaTeklifi& t);

// Oturumun aktarım durumunu kurar ve arka plan görevi `aktarim_istegini_bekle`yi başlatır.
std::shared_ptr<AktarimDurumu> aktarim_durumu_kur(AktarimKurulumu k);

// Çalıştırıcının kilit altında alınmış kopyası.
DosyaCalistirici calistiriciyi_al(AktarimDurumu& d);
// Dosya yöneticisi açık mı (dosya izni ve çalıştırıcı var).
bool dosya_yoneticisi_acik(AktarimDurumu& d);

// Denetim akışı okuyucularının giriş noktaları. Aktarım ve pano iletilerini (hostta 11-15, 21, 22,
// 23, 25; görüntüleyicide 11-15, 21, 22) işler ve true döner; başka etiketler için hemen false.
// Okuyucu bir sonraki iletiyi bu görev bitince okur.
Gorev<bool> host_aktarim_mesaji(std::shared_ptr<AktarimDurumu> d, OturumMesaji m);
Gorev<bool> goruntuleyici_aktarim_mesaji(std::shared_ptr<AktarimDurumu> d, OturumMesaji m);

// Tür baytı (2) okunmuş bir dosya verisi akışı: kendi görevinde alır.
void dosya_alimini_baslat(AlmaAkisi akis, std::shared_ptr<AktarimDurumu> d);
// Aynısı, soyut akışla (sınamalar ve bellek içi bağlantılar).
Gorev<void> dosya_al(std::shared_ptr<OkumaYarisi> akis, std::shared_ptr<AktarimDurumu> d);

// Yerel dosyaları karşıya teklif eder (pencereden bırakılanlar, dosya yöneticisinden yükleme).
// İstekler geliş sırasıyla işlenir. `yukleme_iste` beklemeden kendi görevinde başlatır.
Gorev<void> yukleme_istegini_isle(std::shared_ptr<AktarimDurumu> d, YuklemeIstegi istek);
void yukleme_iste(std::shared_ptr<AktarimDurumu> d, YuklemeIstegi istek);

// Panoya kopyalanmış dosyalar: 200 MiB'a kadar hemen teklif edilir, büyüğü AktarimOzeti ile
// duyurulur ve karşı taraf (AktarimIste) ya da bu tarafın kullanıcısı (`ilerleme->istek`) isteyince
// gönderilir.
Gorev<void> pano_dosyalarini_gonder(std::shared_ptr<AktarimDurumu> d, std::vector<std::string> yollar);

// Pano gönderici görevi: yerel değişiklik kanalındaki içerikleri Pano iletisi olarak yazar,
// dosya listelerini (dosya izni varsa) aktarım olarak gönderir. Kanal kapanınca ya da yazma
// başarısız olunca biter.
Gorev<void> pano_gonder(std::shared_ptr<PanoKanali> yerel_degisiklikler, std::shared_ptr<AktarimDurumu> d,
                        bool dosya_izni);

// Oturumun pano nesneleri: işçi çalışıyorsa `gelenler` (içerik kanalı) doludur; `dur` oturum
// bitince kurulur.
struct PanoOturumu {
  std::shared_ptr<PanoKanali> yerel_degisiklikler = std::make_shared<PanoKanali>();
  std::shared_ptr<PanoKanali> gelenler;
  std::shared_ptr<std::atomic<bool>> dur = std::make_shared<std::atomic<bool>>(false);
  // Oturum sonu: durdurma bayrağı ve kanalların kapanışı.
  void bitir();
};

// Pano işçisini başlatır (pano erişimi varsa ve izin verilmişse); işçi çalışmıyorsa `gelenler` boş
// kalır. İş parçacığı başlatılamazsa hata.
Sonuc<PanoOturumu> pano_iscisi_baslat(std::shared_ptr<PanoErisimi> pano, bool izin, PanoIzleyiciAyari ayar = {});

// Oturum sonu: pano işçisini durdurur ve aktarımı bitirir. Pano kanalı ile paylaşılan ilerleme
// kaydı oturumdan uzun yaşayabilir (işçi iş parçacığı, pencere, hostun bağlamı): içlerindeki
// uyandırıcılar oturumun yürütücüsünü tutar, o yürütücü yok olduktan sonra çağrılmasınlar ve
// orada yıkılmasınlar diye önce sökülür. Birden çok kez çağrılabilir.
void aktarimi_bitir(PanoOturumu& pano, AktarimDurumu& aktarim);

}  // namespace kestrova
