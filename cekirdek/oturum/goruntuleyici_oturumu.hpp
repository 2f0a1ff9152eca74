// Görüntüleyicinin bir bağlantı denemesi: hosta bağlanır, el sıkışır, kabulü bildirir, oturum
// görevlerini başlatır; görüntü parçalarını alır, sıraya koyar, H.264 karelerini çözer ve karo
// güncellemelerini tuvale uygular, bitmiş resimleri çağırana verir ve her kareyi hosta onaylar
// (host bit hızını bu onaylarla ayarlar).
//
// Bütün oturum (alma döngüsü ve yan görevleri) tek bir strand üzerinde yürür: sıralama tamponları,
// çözücü ve tuval yalnız alma döngüsünündür; denetim akışının gönderme yanı `KontrolYazici` ile
// paylaşılır. Çağıranla konuşma kanallar üzerindendir; çağıran kanalları istediği iş parçacığından
// kullanabilir. Resimler kanal yerine bir alıcı işleve de verilebilir: işlev oturumun strand'inde
// çağrılır.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <asio/experimental/concurrent_channel.hpp>

#include "cekirdek/baglanti/imza.hpp"
#include "cekirdek/oturum/aktarim.hpp"
#include "cekirdek/oturum/oturum.hpp"
#include "cekirdek/oturum/sira_tamponu.hpp"
#include "cekirdek/tasima/tasima.hpp"
#include "cekirdek/tel/asenkron.hpp"
#include "cekirdek/tel/hata.hpp"
#include "cekirdek/tel/mesaj.hpp"

namespace kestrova {

// İş parçacıkları arasında güvenli, sınırlı kanal. Kapasiteyi kuran seçer; `close()` kanalı
// kapatır (gönderimler ve bekleyen alımlar hatayla biter).
template <class T>
using Kanal = asio::experimental::concurrent_channel<void(asio::error_code, T)>;

// Çağırana verilen bitmiş bir resim.
struct GelenKare {
  std::vector<std::uint32_t> pikseller;  // 0x00RRGGBB, satırlar yukarıdan aşağı, dolgusuz
  std::uint64_t damga = 0;                // parçanın başlığındaki zaman (µs, hostun saati)
  std::uint32_t sira = 0;                 // kare numarası (karo güncellemelerinde bit 31 kurulu)
  std::uint32_t genislik = 0;
  std::uint32_t yukseklik = 0;
  // Yalnız fark kipinde (`GoruntuleyiciOturumGirdisi::farklar`): `hucreler` ya da `kopyalar` boş
  // değilse resim bir önceki verilen resmin farkıdır: önce `kopyalar` sırayla uygulanır (kaydırılan
  // alanlar), sonra değişen 64 × 64 hücreler (kare_farki.hpp) `pikseller`deki pikselleriyle yazılır;
  // ikisi de boşsa `pikseller` bütün resimdir.
  std::vector<std::uint32_t> hucreler{};
  std::vector<Kopya> kopyalar{};
};

// Bitmiş bir resmin çağırana teslimi (`GoruntuleyiciOturumGirdisi::kare_alici`).
enum class KareTeslimi { Alindi, Dolu, Kapali };

// Görüntü parçası kanalı: datagram ve resim akışı okuyucularından alma döngüsüne, sınırlı.
// Oturumun bütün görevleri aynı strand'de yürüdüğünden kilit tutmaz: bütün işlemleri o strand'den
// çağrılmalıdır. Alıcının süre sınırlı beklemesi bitince hiçbir değer kaybolmaz (değerler kuyruktan
// yalnız eşzamanlı alınır).
class ParcaKanali {
 public:
  ParcaKanali(asio::any_io_executor ex, std::size_t kapasite);
  // Kanal doluysa yer açılana dek bekler. Kanal kapalıysa (ya da beklerken kapanırsa) parça düşer
  // ve false döner.
  Gorev<bool> gonder(GelenParca parca);
  // Kanal açıksa ve yer varsa parçayı hemen koyar (true); yoksa parçaya dokunmadan false.
  bool yer_varsa_gonder(GelenParca& parca);
  // Bekleyen bir parça varsa hemen verir; yoksa en çok `sure` bekler. Süre dolduysa ya da kanal
  // kapandıysa boş.
  Gorev<std::optional<GelenParca>> al(std::chrono::nanoseconds sure);
  void kapat();
  // Bekleyen alıcıyı bir parça vermeden uyandırır (ör. okuyucu bitti: alıcı bağlantının durumuna
  // baksın).
  void uyandir() {
    uyandirma_ = true;
    alici_.cancel();
  }
  bool kapali() const { return kapali_; }
  std::size_t bekleyen() const { return kuyruk_.size(); }

 private:
  std::deque<GelenParca> kuyruk_;
  std::size_t kapasite_;
  bool kapali_ = false;
  bool uyandirma_ = false;  // alıcı beklemiyorken istenen uyandırma: sonraki alım beklemez
  asio::steady_timer alici_;        // alıcının süre sınırlı beklemesi; gönderim iptal ederek uyandırır
  asio::steady_timer gondericiler_;  // süresi hiç dolmaz; alım iptal ederek yer bekleyenleri uyandırır
};

// Bir denemenin girdileri; hepsi oturum boyunca oturumundur. Boş bırakılan isteğe bağlılar
// kullanılmaz.
struct GoruntuleyiciOturumGirdisi {
  std::string sifre;  // parola kanıtı için (boş olabilir)
  AnahtarCifti anahtar;
  std::string ad;
  std::string klavye;
  std::optional<std::uint32_t> numara;                      // yoksa açık anahtardan
  std::optional<std::pair<std::string, std::string>> bilet;  // bilet, bilet_imzasi
  SoketAdresi adres;
  // Delinmiş ya da aktarıcıya bağlı bir soket üzerindeki uç; yoksa oturum kendi istemci ucunu kurar.
  std::optional<Uc> uc;
  std::optional<AcikAnahtar> beklenen;
  std::optional<std::uint16_t> protokol_surumu;

  // Kabul bildirimi (tek değer). Alıcı gitmişse ya da kanal doluysa bildirim düşer.
  std::shared_ptr<Kanal<BaglantiBilgisi>> kabul_kanali;
  // Bitmiş resimler. Dolu kanal resmi bekletmez (H.264 resmi düşer, karo resmi sonraki tura
  // kalır); kapatılmış kanal oturumu hatasız bitirir.
  std::shared_ptr<Kanal<GelenKare>> kare_kanali;
  // Kanalın yerine (ikisi birlikte verilmez): bitmiş resmi oturumun strand'inde hemen alan işlev.
  // Resim kanaldan bir görevin alıp ilettiği yerde doğrudan çağıranın kuyruğuna gider; her resim
  // için iş parçacığında iki görev uyanışı ve kanalın kilidi eksilir. `Dolu` dolu kanal, `Kapali`
  // kapatılmış kanal gibidir; işlev resmi yalnız `Alindi` dediğinde tutar.
  std::function<KareTeslimi(GelenKare&&)> kare_alici;
  // true: resimler bir öncekinin farkı olarak gider (ilk resim, boyut ya da kip değişikliği dışında
  // yalnız değişen hücreler); çağıran onları kendi kopyasına yazar. Bu kipte hiçbir resim düşmez:
  // kanal doluysa en yeni resim (biriken farklarıyla) sonraki tura kalır.
  bool farklar = false;
  // Gönderilecek yerel girdi olayları.
  std::shared_ptr<Kanal<GirdiOlayi>> girdi_kanali;
  // Pencerenin hosta göndermek istediği iletiler.
  std::shared_ptr<Kanal<OturumMesaji>> giden_kanali;
  // Oturumun kendisinin işlemediği host iletileri ve onay beklenirken OnayBekleniyor.
  std::shared_ptr<Kanal<OturumMesaji>> gelen_kanali;

  // Pano: sistem panosuna erişimi kuran işlev (host izin verirse pano işçisi onunla çalışır).
  std::function<std::shared_ptr<PanoErisimi>()> pano_erisimi;
  // Alınan dosyaların klasörü (yalnız host dosya izni verdiyse kullanılır).
  std::optional<std::filesystem::path> alma_klasoru;
  // Dosya yöneticisinden istenen aktarımların sonunda taşındığı klasör.
  std::optional<std::filesystem::path> tasima_klasoru;
  // Pencereyle paylaşılan aktarım ilerlemesi; yoksa yenisi kurulur.
  std::shared_ptr<AktarimIlerlemesi> ilerleme;
  // Hosta gönderilecek yerel dosyalar.
  std::shared_ptr<Kanal<YuklemeIstegi>> yukleme_kanali;

  // Pencerenin boyutu: üst 32 bit genişlik, alt 32 bit yükseklik; pencere açılana dek 0.
  const std::atomic<std::uint64_t>* boyut_kaynagi = nullptr;
  // Gidiş-dönüş süresi (ms) buraya yazılır: alma döngüsünün her turunda, boştayken de en az
  // saniyede bir (ayrı bir zamanlayıcı boştaki iş parçacığını yarım saniyede bir uyandırırdı).
  std::shared_ptr<std::atomic<std::uint32_t>> gecikme_hucresi;

  // İz satırlarının yazıldığı yer; boşsa `KESTROVA_IZ` ortamda varken standart hata.
  std::function<void(const std::string&)> iz_yazici;
};

// Bir denemeyi sonuna dek yürütür. Hatasız bitiş: çağıran resim almayı bıraktı (kare kanalı
// kapandı). Hata: el sıkışma hatası, çözücü kurulamadı ya da kapanan bağlantının son metni.
Gorev<Bos> goruntuleyici_oturumu(GoruntuleyiciOturumGirdisi girdi);

// Hostun kapanış gerekçesinden kullanıcıya gösterilen son metin: "kesildi: paylasim" ile
// başlıyorsa "Paylaşım kaldırıldı; bağlantı kesildi", "kesildi" ile başlıyorsa "Bağlantı karşı
// taraftan kesildi", öteki her durumda (bitti, oturum, mesgul, taşıma hatası, zaman aşımı)
// "bağlantı kapandı". Yalnız karşı tarafın uygulama kapanışı gerekçesine göre seçilir.
std::string kesilme_metni(const std::optional<KapanmaNedeni>& neden);
std::string kesilme_metni(const Baglanti& baglanti);

// ---------------------------------------------------------------------------------------------
// Oturum görevleri (ayrı ayrı sınanabilsinler diye açık).

// Pencere boyutu iletisi kuralı: genişlik en az 640 ve yükseklik en az 480 ise ileti.
std::optional<OturumMesaji::GoruntuleyiciBoyutu> pencere_boyutu_iletisi(std::uint64_t boyut);

// Bir resim akışının türü okunduktan sonraki kısmı: çerçeveli başlık, 4 baytlık yük uzunluğu
// (en çok 8388608; fazlası "kare çok büyük"), yük.
Gorev<Sonuc<GelenParca>> resim_parcasi_oku(OkumaYarisi& akis, bool karo);
// Bütünü eldeki bir resim akışının (tür baytı dahil) parçası: `resim_parcasi_oku`nun başarıyla
// okuyacağı bir akışsa onun parçası; başka türde, eksik ya da bozuk akışta boş (o akışı okuyucusu
// okur ve hatasını o verir).
std::optional<GelenParca> eldeki_resim_parcasi(std::span<const std::uint8_t> akis);

// Kuyruktaki iletileri denetim akışına yazar; kuyruk kapanınca ya da yazma başarısız olunca biter.
Gorev<void> giden_mesajlari_yaz(std::shared_ptr<Kanal<OturumMesaji>> kuyruk, std::shared_ptr<KontrolYazici> yazici);
// Girdi akışını açar (öncelik 10, tür baytı 0) ve kanalın olaylarını çerçeveler halinde yazar.
Gorev<void> girdileri_yaz(Baglanti baglanti, std::shared_ptr<Kanal<GirdiOlayi>> kanal);
// Datagramları okur ve görüntü parçası kanalına verir; bağlantı bitince biter.
Gorev<void> datagramlari_oku(Baglanti baglanti, std::shared_ptr<ParcaKanali> kanal);
// Hostun açtığı tek yönlü akışları kabul eder; her biri kendi görevinde okunur. Dosya verisi
// akışları `aktarim`a gider (yoksa düşer).
Gorev<void> akislari_kabul_et(Baglanti baglanti, std::shared_ptr<ParcaKanali> kanal,
                              std::shared_ptr<AktarimDurumu> aktarim = nullptr);
// Denetim akışını okur ve iletileri etiketlerine göre dağıtır: pano ve aktarım iletileri
// `aktarim`a (yoksa düşer), hostun bu bilgisayardan klasör ya da dosya istemesi hiçbir zaman
// yanıtlanmaz, ötekiler `gelen`e. `gozle` (varsa) `gelen`e gidecek her iletiyi önce görür.
Gorev<void> dosya_mesajini_isle(std::shared_ptr<OkumaYarisi> okuma, std::shared_ptr<AktarimDurumu> aktarim,
                                std::shared_ptr<Kanal<OturumMesaji>> gelen,
                                std::function<void(const OturumMesaji&)> gozle = {});
// Yükleme isteklerini geliş sırasıyla hosta teklif eder; kanal kapanınca biter.
Gorev<void> yukleme_isteklerini_isle(std::shared_ptr<Kanal<YuklemeIstegi>> kanal, std::shared_ptr<AktarimDurumu> aktarim);

}  // namespace kestrova
