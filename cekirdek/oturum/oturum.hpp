// Uzak oturum: hostun oturum sunucusu (bağlam, kancalar, paylaşılan durum), el sıkışmanın iki
// yanı (merhaba, TLS bağlayıcısı, hesap kanıtları, parola kanıtı ve kilit) ve bağlantı kabulü
// (bir seferde bir izleyici, meşgul reddi, tek kullanımlık şifrenin yenilenmesi).
//
// Oturumun el sıkışmadan sonraki yürütülmesi (görüntü, istekler, girdi, pano, dosya) ayrı
// dosyalardadır; el sıkışma onu `host_oturumu` ile başlatır.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <asio/experimental/concurrent_channel.hpp>

#include "cekirdek/baglanti/bilet.hpp"
#include "cekirdek/baglanti/imza.hpp"
#include "cekirdek/oturum/host_olayi.hpp"
#include "cekirdek/tasima/tasima.hpp"
#include "cekirdek/tel/akis.hpp"
#include "cekirdek/tel/asenkron.hpp"
#include "cekirdek/tel/hata.hpp"
#include "cekirdek/tel/kilitli.hpp"
#include "cekirdek/tel/mesaj.hpp"
#include "cekirdek/tel/sifre.hpp"

namespace kestrova {

class Yakalayici;
class GirdiUygulayici;
namespace host_ic {
struct ResimHazirligi;
}
struct AktarimIlerlemesi;
class PanoErisimi;
class OturumBaglantisi;

// ---------------------------------------------------------------------------------------------
// Saat: uzun beklemeler ve süre ölçümleri bunun üzerinden yapılır; testler sahtesini verir.

class Saat {
 public:
  virtual ~Saat() = default;
  virtual AnZaman simdi() const = 0;
  // Verilen süre kadar bekler. İptal edilebilir (paralel beklemelerde kaybeden dal).
  virtual Gorev<void> uyu(std::chrono::nanoseconds sure) = 0;
};

std::shared_ptr<Saat> gercek_saat();

// Bekleyen herkesi uyandıran paylaşılan bildirim. Kimse beklemiyorken verilen bildirim saklanmaz.
class Bildirim {
 public:
  void bildir();
  Gorev<void> bekle();

 private:
  struct Bekleyen;
  std::mutex kilit_;
  std::vector<std::shared_ptr<Bekleyen>> bekleyenler_;
};


// ---------------------------------------------------------------------------------------------
// Hostun kancaları: host başlangıcının verdiği, her biri isteğe bağlı geri çağrılar.

// Onay: izleyicinin görünen adı ve numarası -> izin (true), ret (false) ya da yanıtsız kapanma (boş).
// Dönen görev iptal edilirse (izleyici gitti, süre doldu) istek geri çekilmelidir.
using OnayKancasi = std::function<Gorev<std::optional<bool>>(std::string ad, std::uint32_t numara)>;
using BiletKancasi = std::function<std::optional<BiletSonucu>(
    const std::string& bilet, const std::string& bilet_imzasi, const AcikAnahtar& izleyici)>;
// Kişisel biletle açılmış oturumun paylaşımı hâlâ geçerli mi (hesap sunucusuna sorar, bloklar).
using PaylasimKancasi = std::function<Gecerlilik(const PaylasimSorgusu&)>;
using YetkiKancasi = std::function<Bos()>;
// firma kimliği, cihaz jetonu, sahip adı -> başarıda boş, yoksa hata metni.
using UzakBagKancasi =
    std::function<std::optional<std::string>(const std::string&, const std::string&, const std::string&)>;
// Bir dosya sistemi işini (gerekirse oturum kullanıcısı adına) çalıştırır.
using DosyaCalistirici = std::function<Bos(const std::function<void()>& is)>;
// Alma klasörünü hazırlayıp yolunu verir (aktarim_dosya.hpp'deki adla aynı).
using AlmaKlasoruHazirlayici = std::function<Sonuc<std::filesystem::path, std::string>()>;

struct HostKancasi {
  OnayKancasi onay_kancasi;
  OnayKancasi sorulu_onay_kancasi;
  BiletKancasi bilet_kancasi;
  PaylasimKancasi paylasim_kancasi;
  YetkiKancasi yetki_kancasi;
  UzakBagKancasi uzak_bag_kancasi;
  DosyaCalistirici calistirici;
  // Varsa alma klasörü oturumun ilk teklifinde bununla hazırlanır (hizmetin hostu: oturum
  // kullanıcısının kendi klasörü).
  AlmaKlasoruHazirlayici alma_klasoru_hazirla;
};

// ---------------------------------------------------------------------------------------------
// Oturum sunucusunun bağlamı ve paylaşılan durumu.

// Host başlangıcının bir kez doldurduğu kayıt; sonradan değişen alanlar kendi kilitleriyle
// paylaşılan nesnelerdir.
struct HostBaglami {
  std::string ad;
  std::string klavye;
  std::shared_ptr<std::atomic<std::uint32_t>> numara = std::make_shared<std::atomic<std::uint32_t>>(0);
  AnahtarCifti anahtar;
  bool yonetici = false;
  bool hizmet = false;
  std::shared_ptr<Kilitli<std::string>> gecici_sifre = std::make_shared<Kilitli<std::string>>();
  std::shared_ptr<Kilitli<std::optional<std::string>>> kalici_sifre =
      std::make_shared<Kilitli<std::optional<std::string>>>();
  std::size_t sifre_uzunlugu = 6;
  // sifre_omru_dk × 60 s; 0 dakika: en büyük süre (şifre hiç eskimez).
  std::chrono::nanoseconds sifre_omru = std::chrono::nanoseconds::max();
  bool oturumdan_sonra_yenile = false;
  // Varsa parolalı bağlantılar bu metinle reddedilir (cihaz yönetimi kısıtlaması).
  std::optional<std::string> kisitlama;
  std::optional<std::filesystem::path> alma_klasoru;
  std::chrono::nanoseconds paylasim_araligi = std::chrono::seconds(60);
  std::uint32_t ust_hiz = 8000;
  std::shared_ptr<HostOlayKanali> olay_gonderici;
  std::shared_ptr<Bildirim> kesme_sinyali;
  // Host süreci kapanmadan hemen önce bildirilir: açık oturum "oturum" gerekçesiyle kapanır.
  std::shared_ptr<Bildirim> kapanis_sinyali;
  std::shared_ptr<AktarimIlerlemesi> aktarim_ilerlemesi;
  // Bir oturumun pano erişimini kurar (her oturuma yenisi; önceki oturumun işçisi kendi erişimiyle
  // biraz daha sürebilir). Yalnız bu hostta pano paylaşımı açıksa verilir; boş dönerse (panoya
  // bağlanılamadı) o oturum panosuz sürer.
  std::function<std::shared_ptr<PanoErisimi>()> pano_erisimi;
  HostKancasi kancalar;
};

// Kabul öncesi beklemelerin üst sınırları. Dürüst bir izleyici bunları hiç görmez; yalnız
// doğrulanmamış bir karşı tarafın kaynakları süresiz tutmasını önler.
struct OturumSureleri {
  // Kabulden kanıta (şifre ya da bilet) ya da rede kadar el sıkışma. Kanıtsız el sıkışmalar tek
  // oturum yerini tutmaz; bu süre yalnız onların kendi yerlerini sınırlar.
  std::chrono::nanoseconds el_sikisma = std::chrono::seconds(10);
  // Her retten sonra izleyicinin bağlantıyı kapatması için beklenen en uzun süre.
  std::chrono::nanoseconds red_sonrasi = std::chrono::seconds(5);
  // Meşgul yanıtından sonra bağlantı kapatılmadan önceki bekleme.
  std::chrono::nanoseconds mesgul_bekleme = std::chrono::milliseconds(500);
  // Yerel kullanıcının onayı için en uzun bekleme (izleyiciye 30 s bildirilir).
  std::chrono::nanoseconds onay = std::chrono::seconds(32);
};

// Yan yana yürüyen kanıtsız el sıkışmaların sınırları. Yer kalmayınca yeni gelen geri
// çevrilmez: en kalabalık kaynağın en eski el sıkışması kesilir (bir kaynak kendi payını aşınca
// kendi en eskisi). Böylece susan ya da yavaş karşı taraflar dürüst izleyiciyi dışarıda bırakamaz.
struct KanitsizSinirlar {
  std::size_t toplam = 32;
  std::size_t kaynak_basina = 8;
};

// Kanıt bekleyen bir el sıkışma (bağlantı kabulünün tablosunda).
struct KanitsizElSikisma {
  std::uint64_t sira = 0;
  // İzleyicinin kaynağı (`izleyici_kaynagi`): kilit sayımı ve pay bununla.
  std::string kaynak;
  std::shared_ptr<OturumBaglantisi> baglanti;
  // Yenilerine yer açmak için kesildi.
  std::atomic<bool> kesildi{false};
  // Kanıtlandı ve tek oturum yerini aldı.
  bool yer_aldi = false;
};

class KanitsizTablosu {
 public:
  // Yeni el sıkışmayı ekler; sınır aşılacaksa çıkardığı (kesilecek) el sıkışmayı verir.
  std::shared_ptr<KanitsizElSikisma> ekle(std::shared_ptr<KanitsizElSikisma> yeni, const KanitsizSinirlar& sinir);
  void cikar(const KanitsizElSikisma* kayit);
  std::size_t sayi() const { return liste_.size(); }

 private:
  std::vector<std::shared_ptr<KanitsizElSikisma>> liste_;  // geliş sırasıyla
  std::uint64_t sonraki_ = 0;
};

struct OturumSunucusu {
  HostBaglami baglam;
  Kilitli<KilitTablosu> kilit;
  std::mutex yakalayici_kilidi;
  std::shared_ptr<Yakalayici> yakalayici;
  std::mutex girdi_kilidi;
  std::shared_ptr<GirdiUygulayici> girdi;
  // Tek oturum yeri: kanıtlanmış bir izleyici aldığı andan oturumu bitene dek true.
  std::atomic<bool> mesgul{false};
  // Yerin alınışı ve bırakılışı (bırakılışla birlikte Bitti olayı) bu kilit altındadır: yer
  // boşalıp Bitti gönderilmeden yeni bir izleyici yeri alamaz, onun Baglandi'si eskinin
  // Bitti'sinden önce gelmez.
  std::mutex yer_kilidi;
  // Kanıt beklenirken başlatılmış resim işi (en çok bir tane) ve kullanılmadan bırakılan sonuncusunun
  // anı; ikisi de yer kilidi altında (cekirdek/oturum/host_oturumu_ic.hpp).
  std::shared_ptr<host_ic::ResimHazirligi> hazirlik;
  std::optional<AnZaman> hazirlik_birakildi;
  Kilitli<KanitsizTablosu> kanitsizlar;
  // Süren bağlantı işleri (`baglantiyi_karsila`, dağıtımdan sonuna dek): testler ve ölçümler
  // bekler.
  std::atomic<std::size_t> karsilanan{0};
  Kilitli<AnZaman> sifre_yenilenme;
  std::shared_ptr<Saat> saat;
  OturumSureleri sureler;
  KanitsizSinirlar sinirlar;
};

// İzleyicinin kaynağı: kilit sayımının ve el sıkışma payının anahtarı. IPv4 adresi (IPv4 eşlemli
// IPv6 da) olduğu gibi; IPv6'da /64 öneki (bir bağlantı noktasının bütün adresleri tek kaynaktır).
std::string izleyici_kaynagi(const asio::ip::address& adres);
// Aktarıcı üzerinden gelen bağlantı: sunucunun bildirdiği karşı adres biliniyorsa onun kaynağı
// (doğrudan gelseydi alacağı anahtar), bilinmiyorsa aktarıcının adresiyle ayrı bir kaynak.
std::string aktarilan_kaynak(const std::optional<SoketAdresi>& karsi, const SoketAdresi& aktarici);

std::shared_ptr<OturumSunucusu> host_durumu_kur(HostBaglami baglam, std::shared_ptr<Yakalayici> yakalayici,
                                               std::shared_ptr<GirdiUygulayici> girdi,
                                               std::shared_ptr<Saat> saat = nullptr);

// ---------------------------------------------------------------------------------------------
// Oturumun taşıdığı bağlantı. QUIC bağlantısı da bellek içi sınama bağlantısı da bunu gerçekler.

struct KontrolAkisi {
  std::shared_ptr<OkumaYarisi> okuma;
  std::shared_ptr<YazmaYarisi> yazma;
};

class OturumBaglantisi {
 public:
  virtual ~OturumBaglantisi() = default;
  // Host: izleyicinin açtığı çift yönlü denetim akışını bekler.
  virtual Gorev<Sonuc<KontrolAkisi>> akis_kabul_et() = 0;
  // İzleyici: denetim akışını açar.
  virtual Gorev<Sonuc<KontrolAkisi>> akis_ac() = 0;
  // Denetim akışının gönderme yanını bitirir (karşı taraf akış sonunu görür).
  virtual Gorev<Bos> kontrolu_bitir() = 0;
  // TLS oturumundan dışa aktarılan 32 baytlık bağlayıcı değer.
  virtual Sonuc<Baglayici> baglayici_cikar() = 0;
  // Bağlantıyı bir uygulama koduyla ve gerekçeyle kapatır.
  virtual void kapat(std::uint64_t kod, std::string_view neden) = 0;
  // Bağlantı herhangi bir nedenle kapanınca döner.
  virtual Gorev<void> kapanmayi_bekle() = 0;
  // Bir taraf bir insanın yanıtını beklerken (onay) ikisi de sessiz kalır: açıkken bağlantı boşta
  // kalma süresiyle kopmasın diye canlı tutulur. Bellek içi bağlantının boşta kalma süresi yoktur.
  virtual void canli_tut(bool acik) { (void)acik; }
  // Altta bir QUIC bağlantısı varsa onun tutamağı (görüntü datagramları, tek yönlü akışlar,
  // RTT). Bellek içi sınama bağlantısında boştur.
  virtual Baglanti* quic() { return nullptr; }
};

// QUIC bağlantısı üzerinde oturum bağlantısı.
std::shared_ptr<OturumBaglantisi> quic_oturum_baglantisi(Baglanti baglanti);

// Denetim akışının el sıkışmadan sonraki gönderme yanı. Onu kullanan her görev (alma döngüsü,
// giden iletiler, pano, dosya aktarımı) bir bütün ileti için asenkron kilidi tutar; böylece iki
// iletinin baytları hiç karışmaz.
class KontrolYazici {
 public:
  KontrolYazici(asio::any_io_executor ex, std::shared_ptr<YazmaYarisi> yazma);

  // İletiyi çağrı anında kodlar ve kilit altında tek çerçeve olarak yazar. Kodu çerçeve sınırını
  // (1 MiB) aşan ileti hiç yazılmaz ve "ileti çok büyük ({} bayt)" hatası döner: karşı taraf
  // böyle bir çerçeveyi reddeder ve akışın geri kalanını okuyamaz hale gelirdi.
  Gorev<Bos> yaz(const OturumMesaji& ileti);
  // Kodlanmış bir ileti gövdesi için aynısı.
  Gorev<Bos> govde_yaz(Baytlar govde);

 private:
  Gorev<Bos> kilitli_yaz(Baytlar govde);

  std::shared_ptr<YazmaYarisi> yazma_;
  // Bir kapasiteli kanal semafor olarak: gönderim kilidi alır, alım bırakır.
  asio::experimental::concurrent_channel<void(asio::error_code, int)> kilit_;
};

// ---------------------------------------------------------------------------------------------
// El sıkışma metinleri.

namespace metin {
inline constexpr std::string_view BEKLENMEYEN_ILK_MESAJ = "beklenmeyen ilk mesaj";
inline constexpr std::string_view BEKLENMEYEN_MESAJ = "beklenmeyen mesaj";
inline constexpr std::string_view BEKLENMEYEN_YANIT = "beklenmeyen yanıt";
inline constexpr std::string_view BEKLENMEYEN_EL_SIKISMA = "beklenmeyen el sıkışma mesajı";
inline constexpr std::string_view HESAP_REDDI = "Hesabınız bu bilgisayara şifresiz bağlanamaz; şifreyle bağlanın";
inline constexpr std::string_view SIFRE_YANLIS_HOST = "Şifre yanlış";
inline constexpr std::string_view SIFRE_YANLIS_IZLEYICI = "şifre yanlış";
inline constexpr std::string_view ANAHTAR_UYUSMUYOR =
    "Karşı bilgisayarın anahtarı sunucudaki kayıtla uyuşmuyor; bağlantı kesildi";
inline constexpr std::string_view KIMLIK_DOGRULANAMADI =
    "Karşı bilgisayarın kimliği doğrulanamadı; bağlantı kesildi";
inline constexpr std::string_view BAGLANTI_REDDEDILDI = "bağlantı reddedildi";
inline constexpr std::string_view MESGUL = "Bu bilgisayara şu an başka biri bağlı";
inline constexpr std::string_view KULLANICI_REDDETTI = "Bilgisayardaki kullanıcı bağlantıyı reddetti";
inline constexpr std::string_view KULLANICI_YANIT_VERMEDI =
    "Bilgisayardaki kullanıcı yanıt vermedi (ya da ekran başında oturum açmış kimse yok)";
inline constexpr std::string_view EL_SIKISMA_ZAMAN_ASIMI = "el sıkışma zaman aşımına uğradı";
inline constexpr std::string_view EL_SIKISMA_KESILDI =
    "kanıtsız el sıkışma çok: en eskilerden bu, yenisine yer açmak için kesildi";
}  // namespace metin

std::string baglanti_reddedildi_metni(const std::optional<std::string>& neden);

// Bağlantı kapatma kodları ve gerekçeleri.
inline constexpr std::uint64_t KAPANIS_BITTI = 0;
inline constexpr std::string_view GEREKCE_BITTI = "bitti";
inline constexpr std::string_view GEREKCE_MESGUL = "mesgul";

// Onay sırasında izleyiciye bildirilen süre (saniye).
inline constexpr std::uint32_t ONAY_BILDIRILEN_SURE = 30;

// ---------------------------------------------------------------------------------------------
// Host tarafı.

// El sıkışmanın host oturumuna verdikleri.
struct HostOturumuGirdisi {
  std::shared_ptr<OturumBaglantisi> baglanti;
  KontrolAkisi akis;
  std::string izleyici_adi;
  std::uint32_t izleyici_numarasi = 0;
  std::uint16_t izleyici_surumu = 1;
  std::optional<BiletSonucu> bilet;
  bool kalici = false;
  // İzleyicinin kaynağı: oturum başlayınca bu kaynağın kilit sayımı sıfırlanır.
  std::string kaynak;
};

// Bir oturumun sonucu: hata (yalnız açılış iletileri gönderilemezse) ya da oturumun
// gerçekten yürüyüp yürümediği.
using OturumSonucu = Sonuc<bool>;

// Kanıt aşamasının (merhabadan parola/hesap kararına kadar) sonucu.
struct KanitReddi {};  // ret Yanit'ı gönderildi; ret kapanışı gerekir
using KanitSonucu = std::variant<KanitReddi, HostOturumuGirdisi>;

// El sıkışmanın akış üzerindeki ileti alışverişi: izleyicinin merhabası, hostun merhabası,
// hesap ya da parola kanıtı. Kabul edilirse oturum girdisini, reddedilirse KanitReddi verir;
// akış ya da protokol hatasında hata. `e` bu bağlantının bağlayıcısıdır; `kaynak` izleyicinin
// kaynağıdır (kilit sayımı).
// `merhaba_geldi`: izleyicinin merhabası okununca (kanıttan önce) onun protokol sürümüyle çağrılır.
Gorev<Sonuc<KanitSonucu>> host_kanitlari(OturumSunucusu& sunucu, KontrolAkisi akis, const Baglayici& e,
                                         std::string kaynak = {},
                                         std::function<void(std::uint16_t)> merhaba_geldi = {});

// Bir bağlantının el sıkışması ve (kabulde) oturumu. Hata ya da oturumun yürüyüp yürümediği.
// `kayit` verilirse (bağlantı kabulü) el sıkışma kanıta dek onun tablosunda durur; kanıtlanınca
// tek oturum yerini almaya çalışır (`kayit->yer_aldi`), yer doluysa meşgul reddini verir. Yer
// alındıysa bırakmak çağıranındır. `kayit` yoksa yer hiç ele alınmaz.
Gorev<OturumSonucu> host_el_sikismasi(std::shared_ptr<OturumSunucusu> sunucu,
                                      std::shared_ptr<OturumBaglantisi> baglanti,
                                      std::shared_ptr<KanitsizElSikisma> kayit = nullptr);

// Kanıtlanmış izleyicinin oturumu: kilit sayacını sıfırlar, gerekirse yerel kullanıcıya sorar,
// kabul Yanit'ını gönderir ve oturumu yürütür. `girdi` oturum boyunca çağıranda yaşar.
Gorev<OturumSonucu> host_oturumu(std::shared_ptr<OturumSunucusu> sunucu, HostOturumuGirdisi& girdi);

// Kabul Yanit'ının izinleri.
struct OturumIzinleri {
  bool tam_denetim = true;
  bool dosya_izni = false;
  bool pano_izni = false;
};
OturumIzinleri oturum_izinleri(const HostBaglami& baglam, const std::optional<BiletSonucu>& bilet);

// Kabul Yanit'ı gönderildikten sonra oturumun kendisi; bağlantı bitene dek sürer.
Gorev<Bos> oturumu_yurut(std::shared_ptr<OturumSunucusu> sunucu, HostOturumuGirdisi& girdi,
                         const OturumIzinleri& izinler);

// Ret kapanışı: gönderme yanını bitirir, izleyicinin kapatmasını (en çok red_sonrasi kadar)
// bekler ve bağlantıyı kapatır.
Gorev<Bos> ret_kapanisi(OturumSunucusu& sunucu, OturumBaglantisi& baglanti);

// Bağlantı kabulü.
// Kanıtlanmış bir izleyici oturumdaysa bağlantıyı meşgul reddine, değilse el sıkışmaya
// (`baglantiyi_karsila`) verir; ikisi de `ex` üzerinde kendi görevinde çalışır. El sıkışmalar
// kanıta dek yan yana yürür (`KanitsizSinirlar`); tek oturum yerini yalnız kanıtlanan alır.
// `kaynak`: izleyicinin kaynağı (`izleyici_kaynagi`).
void baglantiyi_dagit(std::shared_ptr<OturumSunucusu> sunucu, std::shared_ptr<OturumBaglantisi> baglanti,
                      asio::any_io_executor ex, std::string kaynak = {});
// Aynısı, kurulmuş bir QUIC bağlantısı için; kaynak bağlantının uzak adresinden.
void baglantiyi_dagit(std::shared_ptr<OturumSunucusu> sunucu, Baglanti baglanti, asio::any_io_executor ex);
// Hostun kabul görevi: uç kapanana dek gelen her QUIC bağlantısını `baglantiyi_dagit`'a verir ve
// yanında şifre ömrü izleyicisini (`sifre_suresini_izle`) yürütür. Uç kapatılınca (`Uc::kapat`)
// ya da görev iptal edilince izleyiciyi de durdurup biter. Çağıranın yürütücüsünde çalışır.
Gorev<void> baglantilari_kabul_et(std::shared_ptr<OturumSunucusu> sunucu, Uc uc);
// `sayildi`: çağıran `karsilanan`ı zaten artırdı (dağıtım).
Gorev<void> baglantiyi_karsila(std::shared_ptr<OturumSunucusu> sunucu,
                               std::shared_ptr<OturumBaglantisi> baglanti, std::string kaynak = {},
                               bool sayildi = false);
Gorev<void> mesgul_yanitla(std::shared_ptr<OturumSunucusu> sunucu, std::shared_ptr<OturumBaglantisi> baglanti);
void sifreyi_yenile(const HostBaglami& baglam);
// Bir denetim aralığı: ömrün dörtte biri, 50 ms ile 30 s arasında.
std::chrono::nanoseconds sifre_denetim_araligi(std::chrono::nanoseconds omur);
Gorev<void> sifre_suresini_izle(std::shared_ptr<OturumSunucusu> sunucu);

// "oturum bitti: {}" satırlarının yazıldığı yer (varsayılan: standart hata).
void oturum_hatasi_yazicisi_kur(std::function<void(const std::string&)> yazici);

// ---------------------------------------------------------------------------------------------
// Görüntüleyici tarafı.

struct ElSikismaGirdisi {
  std::string sifre;
  AnahtarCifti anahtar;
  std::string ad;
  std::string klavye;
  std::optional<std::uint32_t> numara;
  std::optional<std::pair<std::string, std::string>> bilet;  // bilet, bilet_imzasi
  std::optional<AcikAnahtar> beklenen;
  std::optional<std::uint16_t> protokol_surumu;
  // Onay beklenirken gelen OnayBekleniyor iletileri buraya iletilir.
  std::function<void(const OturumMesaji::OnayBekleniyor&)> onay_bildirimi;
};

struct BaglantiBilgisi {
  std::uint32_t numara = 0;
  std::string ad;
  std::string klavye;
  AcikAnahtar acik{};
  bool yonetici = false;
  bool hesapla = false;
  bool kalici = false;
  bool tam_denetim = false;
  bool dosya_izni = false;
  bool pano_izni = false;
  bool operator==(const BaglantiBilgisi&) const = default;
};

struct GoruntuleyiciElSikismasi {
  BaglantiBilgisi bilgi;
  KontrolAkisi akis;
  std::uint16_t host_surumu = 1;
};

// İzleyicinin el sıkışması: denetim akışını açar, merhabalaşır, hesap ya da parola kanıtını
// yürütür ve hostun kabulünü bekler.
// (`girdi` değerle alınır: eşyordam onu kendi çerçevesine taşır.)
Gorev<Sonuc<GoruntuleyiciElSikismasi>> goruntuleyici_el_sikismasi(OturumBaglantisi& baglanti, ElSikismaGirdisi girdi);

}  // namespace kestrova
