// Görüntüleyici penceresi: uzak ekranı yazılımla çizilen bir pencerede gösterir, araç çubuğunu ve
// dosya panelini üstüne boyar, yerel fare ve klavyeyi hosta giden girdi olaylarına çevirir.
//
// Pencerenin bütün durumu olay döngüsünün iş parçacığına aittir. Başka iş parçacıkları (bağlantı
// sürücüsü, oturum görevleri, yardımcı iş parçacıkları) pencereye yalnız `olay_gonder` ile ulaşır;
// pencere oturuma iki kanalla yanıt verir: girdi olayları ve oturum komutları.
//
// İşletim sistemine dokunan kısım (pencere, yüzey, olay döngüsü, dosya seçme penceresi) küçük bir
// arayüzün arkasındadır (`PencereArayuzu`, `YuzeyArayuzu`, `DonguDenetimi`); bu dosyadaki mantık
// ekransız tamponlarla sınanır.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "cekirdek/aktarim/aktarim_paylasimi.hpp"
#include "cekirdek/goruntu/kare_farki.hpp"
#include "cekirdek/goruntu/olcekleme.hpp"
#include "cekirdek/tel/hata.hpp"
#include "cekirdek/tel/mesaj.hpp"
#include "kestrova/goruntuleyici/arac_cubugu.hpp"
#include "kestrova/goruntuleyici/dosya_paneli.hpp"
#include "kestrova/goruntuleyici/tus_kodlari.hpp"

namespace kestrova {

// Çözülmüş bir resim: satır satır 0x00RRGGBB pikseller. `hucreler` ya da `kopyalar` boş değilse bir
// önceki resmin farkıdır: önce kopyalar (kaydırılan alanlar) sırayla uygulanır, sonra değişen 64 × 64
// hücreler `pikseller`deki pikselleriyle yazılır (kare_farki.hpp).
struct Resim {
  std::vector<uint32_t> pikseller;
  uint32_t genislik = 0;
  uint32_t yukseklik = 0;
  std::vector<uint32_t> hucreler{};
  std::vector<Kopya> kopyalar{};
  bool fark() const { return !hucreler.empty() || !kopyalar.empty(); }
};

// Gelen resmi (bütün ya da fark) `hedef`e uygular. Fark ancak aynı boyda bir önceki resme
// uygulanabilir; uygulanamazsa `hedef` değişmez ve false döner.
bool resme_uygula(std::optional<Resim>& hedef, Resim&& gelen);
// Art arda iki resmi birleştirir: sonuç `eski`nin üstüne `yeni`dir (yeni bütünse eskinin yerini alır).
// Eski bir farkken kopyalı yeni bir fark birleşmez (kopyaların kaynağı eskinin resmindedir): false,
// iki resim ayrı kalır.
bool resimleri_birlestir(Resim& eski, Resim&& yeni);

// Resmin değişen yerlerinin izi, hücre ızgarasında (`HucreIzi`) ama hücreden ince: her değişen
// hücrenin içinde değişen yerlerin sınır kutusu tutulur. Yazılan bir harf bütün hücreyi değil, yalnız
// kendi kutusunu yeniden ölçekletip çizdirir. Boyutlama ve "tam" iz `HucreIzi`ninkidir.
class DegisimIzi {
 public:
  using Dikdortgen = HucreIzi::Dikdortgen;
  // Izgarayı w × h resme kurar ve temizler; boyut değiştiyse iz "tam" olur.
  void boyutla(uint32_t w, uint32_t h);
  void hepsi() { iz_.hepsi(); }
  // Dikdörtgen (resmin dışında kalan kısmı yok sayılır): değdiği her hücrenin kutusu onu da kapsar.
  void alan_ekle(uint32_t x, uint32_t y, uint32_t w, uint32_t h);
  void hucre_ekle(uint32_t i);
  // Kopyanın kaynağında değişmiş yerler hedefinde de değişmiş sayılır (`kopyayla_tasi` gibi, kutularla).
  void kopyayla_tasi(const Kopya& kopya);
  void temizle() { iz_.temizle(); }

  bool tam() const { return iz_.tam(); }
  bool bos() const { return iz_.bos(); }
  uint32_t genislik() const { return iz_.genislik(); }
  uint32_t yukseklik() const { return iz_.yukseklik(); }
  // Değişen yerler: hücrelerin kutuları; aynı satırda yan yana iki hücrenin kutuları ortak
  // kenarlarında buluşuyorsa (hücre sınırını aşan bir değişiklik, kaydırılan bir şerit) tek
  // dikdörtgende (tam izde bütün resim).
  std::vector<Dikdortgen> dikdortgenler() const;

 private:
  struct Kutu {
    uint32_t x0, y0, x1, y1;  // [x0, x1) × [y0, y1), resim koordinatlarında
  };
  void kutuya_ekle(uint32_t i, Kutu k);
  HucreIzi iz_;
  std::vector<Kutu> kutular_;  // hücre başına; yalnız izdeki hücrelerinki anlamlı
};

// Farkın (kopyasız) hücrelerinin `eski`den gerçekten değişen yerleri: hücre başına değişen
// piksellerin sınır kutusu; hiç değişmeyen hücre eklenmez. Fark bu resme uymuyorsa (boy, hücre
// dizini, piksel sayısı) false.
bool degisen_kutular(const Resim& eski, const Resim& fark, std::vector<HucreIzi::Dikdortgen>& kutular);

// --- Pencereye gelen olaylar (sıra numaraları sabittir; yeniler yalnız sona eklenir) ---
namespace goruntuleyici_olayi {
struct OneGetir {};
struct BaglantiKuruldu {
  std::string ad;
  std::optional<std::string> klavye;
  uint32_t numara = 0;
  bool yonetici = false;
};
struct YeniKare {
  Resim kare;
  // Kuyrukta bekleyen eski kareler bu kareyle değiştirildiyse onların sayısı (kare sayacı hepsini sayar).
  uint32_t yerine_gecen = 0;
};
struct DurumMetni {
  std::optional<std::string> metin;
  bool hata = false;
};
struct YetkiSonucu {
  std::optional<std::string> hata;
  bool basarili = false;
};
struct Ekranlar {
  uint8_t sayi = 0;
  uint8_t secili = 0;
};
struct SasIzni {
  bool deger = false;
};
struct Tik {};
struct DosyaErisimi {
  bool deger = false;
};
struct KlasorListesi {
  std::string yol;
  std::vector<DizinGirdisi> girdiler;
  std::optional<std::string> hata;
};
struct OnayBekleniyor {
  uint32_t sure = 0;
};
struct BaglantiYolu {
  std::string metin;
};
struct Gecikme {
  int32_t ms = 0;
};
struct BaglantiBitti {
  std::string neden;
};
}  // namespace goruntuleyici_olayi

using GoruntuleyiciOlayi =
    std::variant<goruntuleyici_olayi::OneGetir, goruntuleyici_olayi::BaglantiKuruldu, goruntuleyici_olayi::YeniKare,
                 goruntuleyici_olayi::DurumMetni, goruntuleyici_olayi::YetkiSonucu, goruntuleyici_olayi::Ekranlar,
                 goruntuleyici_olayi::SasIzni, goruntuleyici_olayi::Tik, goruntuleyici_olayi::DosyaErisimi,
                 goruntuleyici_olayi::KlasorListesi, goruntuleyici_olayi::OnayBekleniyor,
                 goruntuleyici_olayi::BaglantiYolu, goruntuleyici_olayi::Gecikme, goruntuleyici_olayi::BaglantiBitti>;
static_assert(std::variant_size_v<GoruntuleyiciOlayi> == 14);

// --- Pencereden oturuma komutlar ---
namespace oturum_komutu {
struct YetkiIste {
  bool operator==(const YetkiIste&) const = default;
};
struct KareIste {
  bool operator==(const KareIste&) const = default;
};
struct EkranSec {
  uint8_t sira = 0;
  bool operator==(const EkranSec&) const = default;
};
struct SasIste {
  bool operator==(const SasIste&) const = default;
};
struct PanoAktarimiOnayla {
  bool operator==(const PanoAktarimiOnayla&) const = default;
};
struct KlasorIste {
  std::string yol;
  bool operator==(const KlasorIste&) const = default;
};
struct IndirIste {
  std::vector<std::string> yollar;
  bool operator==(const IndirIste&) const = default;
};
struct Yukle {
  std::vector<std::string> dosyalar;
  std::string hedef;
  bool operator==(const Yukle&) const = default;
};
}  // namespace oturum_komutu

using OturumKomutu =
    std::variant<oturum_komutu::YetkiIste, oturum_komutu::KareIste, oturum_komutu::EkranSec, oturum_komutu::SasIste,
                 oturum_komutu::PanoAktarimiOnayla, oturum_komutu::KlasorIste, oturum_komutu::IndirIste,
                 oturum_komutu::Yukle>;
static_assert(std::variant_size_v<OturumKomutu> == 8);

// Oturuma giden kanalların gönderen uçları: kanal kapalıysa false döner (gönderilen düşer).
using GirdiGonderici = std::function<bool(GirdiOlayi)>;
using KomutGonderici = std::function<bool(OturumKomutu)>;

// Hostdan istenen resim boyutu: (genişlik << 32) | yükseklik, mantıksal piksel; yazılana dek 0.
std::atomic<uint64_t>& goruntu_boyutu_ipucu();

// --- Olayların başka iş parçacıklarından pencereye taşınması ---

// Pencere olay kuyruğu: her iş parçacığından doldurulur, olay döngüsü boşaltır. Döngü bitince
// kapanır ve sonraki gönderimler olayı geri vererek başarısız olur.
class OlayKuyrugu {
 public:
  // `uyandir`: döngüyü uyandırır (iş parçacığı güvenli olmalı); kilit altında çağrılır.
  explicit OlayKuyrugu(std::function<bool()> uyandir = {});
  // Başarıda boş; kuyruk kapalıysa olayın kendisi geri döner.
  std::optional<GoruntuleyiciOlayi> gonder(GoruntuleyiciOlayi olay);
  std::deque<GoruntuleyiciOlayi> bosalt();
  // Bekleyenleri `hedef`in sonuna alır. Boş bir hedefle yer değiştirir: döngü işlediği olayları
  // temizleyip aynı hedefi yeniden verirse iki taraf da belleğini korur (resim başına ayırma yok).
  void bosalt(std::deque<GoruntuleyiciOlayi>& hedef);
  // Kuyrukta bekleyen (birleşmemiş) resimlerin sayısı.
  std::size_t resim_sayisi() const;
  void kapat();
  bool kapali() const;
  void uyandirici_ayarla(std::function<bool()> uyandir);

 private:
  mutable std::mutex m_;
  std::deque<GoruntuleyiciOlayi> olaylar_;
  std::function<bool()> uyandir_;
  bool kapali_ = false;
  bool uyandirildi_ = false;  // döngü kuyruğu boşaltana dek ikinci uyandırma gerekmez
};

// İş parçacıklarına dağıtılan, kopyalanabilir gönderici.
class OlayVekili {
 public:
  OlayVekili() = default;
  explicit OlayVekili(std::shared_ptr<OlayKuyrugu> k) : kuyruk_(std::move(k)) {}
  std::optional<GoruntuleyiciOlayi> gonder(GoruntuleyiciOlayi olay) const;
  std::size_t resim_sayisi() const { return kuyruk_ ? kuyruk_->resim_sayisi() : 0; }

 private:
  std::shared_ptr<OlayKuyrugu> kuyruk_;
};

// Pencereye bir olay gönderir; döngü bittiyse olayı geri verir (gönderenin döngüsü o zaman biter).
std::optional<GoruntuleyiciOlayi> olay_gonder(const OlayVekili& vekil, GoruntuleyiciOlayi olay);

// --- Platform arayüzü ---

struct MonitorBilgisi {
  uint32_t genislik = 0;  // fiziksel piksel, monitörün bütün alanı
  uint32_t yukseklik = 0;
  double olcek = 1.0;     // etkin DPI / 96
};

// Yüzeyde bir dikdörtgen (piksel).
struct YuzeyAlani {
  uint32_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const YuzeyAlani&) const = default;
};

// Pencereye bağlı yazılım çerçeve tamponu.
class YuzeyArayuzu {
 public:
  virtual ~YuzeyArayuzu() = default;
  // Tamponu w × h yapar ve boyanacak pikselleri verir; olmazsa boş.
  virtual std::optional<Yuzey> boyutla(uint32_t w, uint32_t h) = 0;
  // Boyanan kareyi pencereye koyar.
  virtual bool sun() = 0;
  // Tampon, boyu değişmedikçe pikselleri çizimden çizime koruyor mu (koruyorsa yalnız değişen
  // yerler yeniden boyanıp sunulabilir).
  virtual bool kalici() const { return false; }
  // Yalnız bu dikdörtgenleri pencereye koyar (öntanımlı olarak bütün kare).
  virtual bool kismen_sun(std::span<const YuzeyAlani> alanlar) {
    (void)alanlar;
    return sun();
  }
};

class PencereArayuzu {
 public:
  virtual ~PencereArayuzu() = default;
  virtual void baslik_ayarla(const std::string& baslik) = 0;
  virtual double olcek() const = 0;
  // İstemci alanı, fiziksel piksel.
  virtual void istemci_boyutu(uint32_t& w, uint32_t& h) const = 0;
  virtual void cizim_iste() = 0;
  virtual std::optional<MonitorBilgisi> monitor_bilgisi() const = 0;
  virtual Sonuc<std::unique_ptr<YuzeyArayuzu>> yuzey_olustur() = 0;
  // Öne getirme adımları.
  virtual bool gorunur() const = 0;
  virtual bool simge_durumunda() const = 0;
  virtual bool on_planda() const = 0;
  virtual void goster() = 0;
  virtual void one_zorla() = 0;
  // Birden çok dosya seçilen açma penceresi; sonuç daha sonra döngü iş parçacığında `bitince`e
  // verilir (vazgeçilirse boş liste; pencere açılamadıysa, ör. seçici program yoksa, hata).
  virtual void dosyalari_sec(const std::string& baslik,
                             std::function<void(Sonuc<std::vector<std::string>>)> bitince) = 0;
};

// Olay döngüsünün işleyicilere sunduğu denetim.
class DonguDenetimi {
 public:
  virtual ~DonguDenetimi() = default;
  virtual Sonuc<std::shared_ptr<PencereArayuzu>> pencere_olustur(const std::string& baslik, uint32_t genislik,
                                                               uint32_t yukseklik) = 0;
  virtual void cikis_iste() = 0;
};

// --- Pencere olayları (platformdan bağımsız biçimde) ---
namespace pencere_olayi {
struct Boyutlandi {};
struct KapatmaIstendi {};
struct Klavye {
  std::optional<FizikselTus> tus;  // bilinen fiziksel tuş yoksa boş (tuşsuz metin: giriş yönteminin)
  bool basili = false;
  bool tekrar = false;
  bool yapay = false;   // pencere sisteminin yapay diye işaretlediği olay
  std::string metin;    // tuşun ürettiği metin (yoksa boş)
  // Basış metinsiz bir yazı tuşunun: yerelde bir bileşim sürüyor (ölü tuş), karakteri bileşimi
  // bitiren tuşla gelir.
  bool bilesim = false;
};
// Bu bilgisayarın klavye düzeni değişti (başka düzen ya da grup).
struct DuzenDegisti {
  std::string kod;
};
struct Degistiriciler {
  uint32_t tuslar = 0;  // 0x4 Shift, 0x20 Control, 0x100 Alt, 0x800 Windows
};
struct ImlecHareketi {
  double x = 0, y = 0;
};
struct Tekerlek {
  bool piksel = false;  // false: satır adımı
  double x = 0, y = 0;
};
enum class FareDugmesi : uint8_t { Sol, Sag, Orta, Geri, Ileri, Diger };
struct FareTiklamasi {
  FareDugmesi dugme = FareDugmesi::Sol;
  bool basili = false;
};
struct CizimIstendi {};
}  // namespace pencere_olayi

using PencereOlayi =
    std::variant<pencere_olayi::Boyutlandi, pencere_olayi::KapatmaIstendi, pencere_olayi::Klavye,
                 pencere_olayi::Degistiriciler, pencere_olayi::ImlecHareketi, pencere_olayi::Tekerlek,
                 pencere_olayi::FareTiklamasi, pencere_olayi::CizimIstendi, pencere_olayi::DuzenDegisti>;

namespace tus_maskesi {
inline constexpr uint32_t shift = 0x4;
inline constexpr uint32_t ctrl = 0x20;
inline constexpr uint32_t alt = 0x100;
inline constexpr uint32_t windows = 0x800;
}  // namespace tus_maskesi

// --- Pencere durumu ---

namespace cizim_kapsami {
inline constexpr uint8_t resim = 0x1;  // yalnız resmin değişen hücreleri
inline constexpr uint8_t cubuk = 0x2;  // yalnız araç çubuğu şeridi
inline constexpr uint8_t tam = 0x4;    // bütün istemci alanı
}  // namespace cizim_kapsami

struct Goruntuleyici {
  // Pencere ve yüzey.
  std::shared_ptr<PencereArayuzu> pencere;
  std::unique_ptr<YuzeyArayuzu> yuzey;
  std::string baslik;
  std::string yazilan_baslik;  // pencereye son yazılan başlık (kare hızıyla)

  // Resim.
  std::optional<Resim> son_kare;
  uint32_t kare_sayisi = 0;
  std::chrono::steady_clock::time_point fps_baslangic;
  uint32_t fps_sayac = 0;
  uint32_t fps = 0;
  std::optional<Dikdortgen> resim_alani;
  struct OlcekliOnbellek {
    // Elle yazılmış kurucu: clang, sınıf içindeki ilk değerli iç yapıyı sınıf bitmeden
    // varsayılan kurulamaz sayar (std::optional::emplace() derlenmez).
    OlcekliOnbellek() {}
    std::vector<uint32_t> pikseller;
    uint32_t genislik = 0, yukseklik = 0;
    uint32_t kare_no = 0;
    OlcekTablosu tablo;  // resmin boyundan bu boya
    // Ölçeklemenin yatay geçişi (resmin her satırı, bu boyun sütunlarında), `ara_gecerli` iken son
    // resimle her an uyumlu: fark gelir gelmez ilerletilir. Kaydırılan satırların yatay geçişi de
    // kayar; çizimde değişen yer için yalnız dikey geçiş kalır.
    std::vector<uint32_t> ara;
    bool ara_gecerli = false;
    DegisimIzi ara_izi;  // bir farkta yatay geçişi yeniden hesaplanacak yerler (yeniden kullanılır)
  };
  std::optional<OlcekliOnbellek> olcekli_onbellek;
  // Ölçekli önbellek yapıldığından beri resmin değişen yerleri: önbellek yalnız onların değdiği
  // yerde yeniden ölçeklenir.
  DegisimIzi resim_izi;
  bool dokum_yapildi = false;
  // Pencerenin açılacağı monitörün ölçeği, pencere sistemi açılmadan önce okunmuşsa: pencere
  // sistemi açılırken gelen ilk resim bu ölçekle pencerenin boyuna ölçeklenir.
  std::optional<double> acilis_olcegi;
  // Ölçüm izi: ilk resmin olayı ve ilk sunumu geçildi mi.
  bool iz_ilk_resim = false;
  bool iz_ilk_sunum = false;

  // Bir sonraki çizimde neyin yeniden çizileceği (`cizim_kapsami::…` bitleri) ve son bütün
  // çizimin boyu, ölçeği ve resim yeri: ikisi aynıysa ve üstte kaplama yoksa yalnız değişen
  // resim satırları ya da yalnız araç çubuğu yeniden çizilip sunulur.
  uint8_t cizim_kapsami = 0;
  struct SonCizim {
    uint32_t W = 0, H = 0;
    double s = 0;
    std::optional<Dikdortgen> resim_alani;
    uint32_t resim_genislik = 0, resim_yukseklik = 0;
  };
  std::optional<SonCizim> son_cizim;

  AracCubugu arac_cubugu;

  // Onay bekleme.
  std::optional<std::chrono::steady_clock::time_point> onay_baslangic;
  uint32_t onay_suresi = 0;

  // Klavye.
  std::string klavye_duzeni;
  std::optional<std::string> karsi_klavye_duzeni;
  std::set<FizikselTus> metin_kipinde_basilan;  // basışı karakter olarak gitmiş tuşlar: bırakışları gönderilmez

  // Girdi.
  struct Nokta {
    double x = 0, y = 0;
  } imlec;
  uint32_t tuslar = 0;
  std::set<uint8_t> hostta_basili;  // basışı hosta gönderilmiş fare düğmeleri

  // AracBildirimi.
  std::optional<Dikdortgen> bildirim_alani;
  std::optional<uint64_t> kapatilan_toplam;
  std::optional<std::chrono::steady_clock::time_point> hiz_olcum_zamani;
  uint64_t hiz_olcum_bayti = 0;
  std::optional<std::chrono::steady_clock::time_point> bitis_zamani;
  double hiz = 0;

  DosyaPaneli dosya_paneli;

  GirdiGonderici girdi_kanali;
  KomutGonderici komut_kanali;
  std::shared_ptr<AktarimPaylasimi> ortak_aktarim;

  // Saatler (sınamalar değiştirir).
  std::function<std::chrono::steady_clock::time_point()> saat = [] { return std::chrono::steady_clock::now(); };
  std::function<int64_t()> sistem_ms;  // 1970'ten beri milisaniye; boşsa sistem saati
};

// Görüntüleyici komutunun kurduğu başlangıç durumu.
Goruntuleyici goruntuleyici_kur(const std::string& hedef, std::string klavye_duzeni, GirdiGonderici girdi,
                                KomutGonderici komut, std::shared_ptr<AktarimPaylasimi> ortak_aktarim);

// Pencerenin açılış boyu (mantıksal piksel; pencere sistemi ölçekle büyütür).
inline constexpr uint32_t PENCERE_GENISLIGI = 1280;
inline constexpr uint32_t PENCERE_YUKSEKLIGI = 760;

// Olay döngüsünün uygulama tarafı.
Bos pencere_ac(Goruntuleyici& g, DonguDenetimi& dongu);
void kullanici_olayi_isle(Goruntuleyici& g, DonguDenetimi& dongu, GoruntuleyiciOlayi olay);
void pencere_olayi_isle(Goruntuleyici& g, DonguDenetimi& dongu, const PencereOlayi& olay);
void one_getir(Goruntuleyici& g);

// Bir sonraki çizimin bildirimi (aktarım ve pano teklifi durumundan); hız örneklemesini ilerletir.
std::optional<AracBildirimi> bildirim_modeli(Goruntuleyici& g);
// İstemci alanını W × H yüzeyine baştan çizer (resim, panel, çubuk, bildirim, onay kartı).
void kareyi_olustur(Goruntuleyici& g, Yuzey& yuzey, uint32_t W, uint32_t H, double s,
                    const std::optional<AracBildirimi>& bildirim);
// Önceki çizimi koruyan bir yüzeyde yalnız `kapsam`daki değişenleri (resmin değişen satırları,
// araç çubuğu) yeniden çizer ve değişen dikdörtgenleri `alanlar`a ekler. Sonuç `kareyi_olustur`un
// vereceğiyle bayt bayt aynıdır. Olmuyorsa (ilk çizim; boy, ölçek ya da resmin yeri değişti; panel,
// bildirim ya da onay kartı var; bütün çizim istendi) hiçbir şey yapmadan false.
bool kareyi_kismen_olustur(Goruntuleyici& g, Yuzey& yuzey, uint32_t W, uint32_t H, double s, uint8_t kapsam,
                           const std::optional<AracBildirimi>& bildirim, std::vector<YuzeyAlani>& alanlar);
// Pencere henüz yokken gelen resmi, pencerenin açılınca alacağı W × H istemci alanına ve s ölçeğine
// göre ölçekli önbelleğe koyar (en çok `isci` iş parçacığıyla): ilk çizim yalnız kopyalar. Pencere
// başka boyda açılırsa ilk çizim yine baştan ölçekler (sonuç aynıdır). Pencere varken ya da resim
// yokken hiçbir şey yapmaz.
void olcekli_onbellegi_hazirla(Goruntuleyici& g, uint32_t W, uint32_t H, double s, unsigned isci);
// KESTROVA_EKRAN_KAYDET dökümünü gerekiyorsa bir kez yazar.
void ekran_dokumu(Goruntuleyici& g, const Yuzey& yuzey);

// Monitörden resim boyutu ipucu: (round(w ÷ s), round(max(h ÷ s − 110, 0))); biri 0 ise yok.
std::optional<uint64_t> boyut_ipucu_hesapla(const MonitorBilgisi& m);

// Platformun olay döngüsü: pencere sistemini açar, `g` ile çalışır, çıkış istenince döner.
class OlayDongusu {
 public:
  virtual ~OlayDongusu() = default;
  virtual OlayVekili vekil() = 0;
  virtual Bos calistir(Goruntuleyici& g) = 0;
};
// Bu platformun olay döngüsünü kurar (Linux'ta SDL2, yazılım yüzeyiyle).
Sonuc<std::unique_ptr<OlayDongusu>> olay_dongusu_kur();

}  // namespace kestrova
