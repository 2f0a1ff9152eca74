// QUIC taşıması: uç noktalar, TLS 1.3 ayarları, akışlar, datagramlar.
//
// Her uç noktanın kendi iş parçacığı vardır; QUIC ve TLS durumu yalnız orada yaşar. Buradaki
// bütün işlemler herhangi bir yürütücüdeki eşyordamlardan güvenle çağrılabilir; bekleyen
// işlemler çağıranın yürütücüsünde tamamlanır ve Asio iptal sinyaline (örneğin süreli bir
// beklemenin sona ermesine) uyar.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cekirdek/tel/akis.hpp"
#include "cekirdek/tel/asenkron.hpp"
#include "cekirdek/tel/bekleme.hpp"
#include "cekirdek/tel/hata.hpp"

namespace kestrova {

// Protokol etiketleri (ALPN): her uç bir etiket sunar ve yalnız onu kabul eder.
inline constexpr std::string_view OTURUM_ETIKETI = "kestrova/1";
inline constexpr std::string_view SINYAL_ETIKETI = "kestrova-sinyal/1";
// Her bağlantının TLS sunucu adı ve sunucu sertifikasının tek alternatif adı.
inline constexpr std::string_view SUNUCU_ADI = "kestrova";

using SoketAdresi = asio::ip::udp::endpoint;

// Bütün uçların paylaştığı taşıma ayarları.
struct TasimaAyari {
  // İki taraf da bu kadar süre hiçbir şey göndermezse bağlantı biter. Bağlantılar kendiliğinden
  // canlı tutulmaz; isteyen `Baglanti::canli_tut` ile açar.
  std::chrono::milliseconds bosta_kalma_suresi{15000};
  // İstenen ilk tıkanma penceresi (BBR). QUIC kitaplığı bunu ayarlatmıyor; kullanılan değer
  // kitaplığın kendi başlangıç penceresidir (bkz. `gercek_ilk_pencere`).
  std::uint64_t ilk_tikanma_penceresi = 240000;
  bool datagram = true;
};
std::shared_ptr<const TasimaAyari> tasima_ayari();

namespace ic {
struct SunucuTlsIc;
struct IstemciTlsIc;
struct UcTutucu;
struct BaglantiPaylasilan;
struct AkisTutamak;
}  // namespace ic

// Sunucu TLS ayarları: her kurulduğunda yeni, yalnız bellekte duran bir ECDSA P-256 anahtarı ve
// "kestrova" adlı, kendinden imzalı bir sertifika.
class SunucuTlsAyari {
 public:
  const std::string& etiket() const;
  // Sunucunun göstereceği sertifika (DER).
  const std::vector<std::uint8_t>& sertifika_der() const;
  std::shared_ptr<const TasimaAyari> tasima;

  std::shared_ptr<const ic::SunucuTlsIc> ic_;
};
Sonuc<SunucuTlsAyari> sunucu_tls_ayari(std::string_view etiket);

// İstemci TLS ayarları: istemci sertifikası yok, sunucu sertifikaları `HerSertifika` ile.
class IstemciTlsAyari {
 public:
  const std::string& etiket() const;
  std::shared_ptr<const TasimaAyari> tasima;

  std::shared_ptr<const ic::IstemciTlsIc> ic_;
};
Sonuc<IstemciTlsAyari> istemci_tls_ayari(std::string_view etiket);

// TLS 1.3 imza şemaları (IANA numaralarıyla).
enum class ImzaSemasi : std::uint16_t {
  EcdsaP384Sha384 = 0x0503,
  EcdsaP256Sha256 = 0x0403,
  Ed25519 = 0x0807,
  RsaPssSha512 = 0x0806,
  RsaPssSha384 = 0x0805,
  RsaPssSha256 = 0x0804,
  RsaPkcs1Sha512 = 0x0601,
  RsaPkcs1Sha384 = 0x0501,
  RsaPkcs1Sha256 = 0x0401,
};

// İstemcinin sunucu sertifikası doğrulayıcısı: sertifikanın kendisini yargılamaz (zincir, ad,
// süre bakılmaz), ama sunucu el sıkışmayı sertifikanın anahtarıyla imzalamak zorundadır.
// Karşı tarafın kim olduğunu sonraki el sıkışma kanıtlar.
class HerSertifika {
 public:
  HerSertifika();
  // "HerSertifika(...)": sağlayıcının imza algoritması tablosunun tanımıyla.
  std::string her_sertifika_goster() const;
  // Her sertifikayı kabul eder.
  Bos sertifikayi_kabul_et(std::span<const std::uint8_t> sertifika_der) const;
  // TLS 1.2 hiç kabul edilmez.
  Bos tls12_imzasini_reddet() const;
  // CertificateVerify imzasını sertifikanın açık anahtarıyla doğrular.
  Bos tls13_imzasini_dogrula(std::span<const std::uint8_t> ileti,
                             std::span<const std::uint8_t> sertifika_der, ImzaSemasi sema,
                             std::span<const std::uint8_t> imza) const;
  // Sunulan şemalar, tablonun sırasıyla.
  const std::vector<ImzaSemasi>& imza_semalari() const;

 private:
  std::vector<ImzaSemasi> semalar_;
};

// Bir bağlantının nasıl bittiği.
struct KapanmaNedeni {
  enum class Tur {
    Uygulama,    // bir taraf uygulama koduyla kapattı
    Tasima,      // QUIC ya da TLS hatası (el sıkışma başarısızlığı dahil)
    BostaKalma,  // boşta kalma süresi doldu
    UcKapandi,   // uç nokta kapatıldı
  };
  Tur tur = Tur::UcKapandi;
  bool karsidan = false;  // kapatan karşı taraf
  std::uint64_t kod = 0;
  std::string neden;  // uygulama kapanışında karşının verdiği neden metni
  // Kullanıcıya gösterilebilecek kısa Türkçe metin.
  std::string metin() const;
};

struct BaglantiIstatistigi {
  std::chrono::nanoseconds rtt{0};      // düzgünleştirilmiş gidiş-dönüş süresi
  std::chrono::nanoseconds en_az_rtt{0};
  std::uint64_t tikanma_penceresi = 0;
  std::uint64_t yoldaki_bayt = 0;
  std::uint64_t gonderilen_paket = 0;
  std::uint64_t alinan_paket = 0;
  std::uint64_t gonderilen_bayt = 0;
  std::uint64_t alinan_bayt = 0;
  std::uint64_t kayip_paket = 0;  // kaybolduğu anlaşılıp yeniden gönderilen veriyi taşıyanlar
  std::uint64_t gonderilen_datagram = 0;
  std::uint64_t alinan_datagram = 0;
  std::uint64_t kayip_datagram = 0;   // yolda kaybolduğu bildirilenler
  std::uint64_t dusen_datagram = 0;   // kuyruk dolduğu için gönderilmeden atılanlar
  std::size_t yol_mtu = 0;            // yolun şu anki en büyük UDP yükü
  // Bağlantının zamanlayıcısının çalıp hiçbir paket göndermediği kezler (erken ya da boşuna
  // uyanmalar; onay, yoklama ve canlı tutma paketleri gönderdiğinden sayılmaz).
  std::uint64_t bos_uyanma = 0;
};

// Akışa kopyalanmadan verilebilen, ilklendirilmemiş bir bayt tamponu (taşınabilir, kopyalanamaz).
// Büyük tamponlar süreç genelinde yeniden kullanılır: tampon bırakılınca (akış onu karşı
// onaylayınca bırakır) aynı kapasitede yenisi istenene verilir; büyük dosyalarda her parça için
// yeni bellek sayfaları açılıp sıfırlanmaz.
class AkisTamponu {
 public:
  AkisTamponu() = default;
  explicit AkisTamponu(std::size_t kapasite);
  ~AkisTamponu();
  AkisTamponu(AkisTamponu&& o) noexcept;
  AkisTamponu& operator=(AkisTamponu&& o) noexcept;
  AkisTamponu(const AkisTamponu&) = delete;
  AkisTamponu& operator=(const AkisTamponu&) = delete;
  std::uint8_t* data() { return p_; }
  const std::uint8_t* data() const { return p_; }
  std::size_t size() const { return boy_; }
  std::size_t kapasite() const { return kapasite_; }
  // Geçerli bayt sayısı (en çok kapasite).
  void boyutla(std::size_t n);
  std::span<std::uint8_t> span() { return {p_, boy_}; }

 private:
  void birak();
  std::uint8_t* p_ = nullptr;
  std::size_t boy_ = 0;
  std::size_t kapasite_ = 0;
};

// QUIC akışının gönderme yarısı.
class GondermeAkisi final : public YazmaYarisi {
 public:
  GondermeAkisi() = default;
  std::uint64_t kimlik() const;
  // Baytları akışın gönderim tamponuna koyar; tampon doluysa karşı taraf aldıkça bekler.
  Gorev<Bos> yaz(std::span<const std::uint8_t> veri) override;
  // `yaz` gibi, ama baytların kendisini akışa verir: kopyalanmadan, karşı onaylayana dek gönderim
  // tamponunda dururlar (dosya parçaları gibi büyük yazmalar için).
  Gorev<Bos> sahipli_yaz(std::vector<std::uint8_t> veri) override;
  Gorev<Bos> sahipli_yaz(AkisTamponu veri);
  // Son baytlar: `sahipli_yaz` ve `bitir` tek işlemde (bitiş son veriyle aynı pakette gidebilir).
  Gorev<Bos> bitirerek_yaz(AkisTamponu veri);
  // Akışı bitirir (FIN); beklemez.
  Gorev<Bos> bitir();
  // Karşı taraf bütün veriyi (ve bitişi) alıp onaylayana kadar bekler.
  Gorev<Bos> alinmasini_bekle();
  // Akışı bir kodla sıfırlar; gönderilmemiş veri atılır.
  void sifirla(std::uint64_t kod);
  // Büyük sayı önce gönderilir; varsayılan 0.
  void oncelik_ver(std::int32_t oncelik);
  // Karşının onayladığı bayt sayısı (akışın başından, kesintisiz) her ilerlediğinde, kurulduğunda
  // da bir kez çağrılır. Uç iş parçacığında çalışır: kısa sürmeli ve beklememeli. Akış bitince ya
  // da sıfırlanınca çağrılmaz olur.
  void onay_izle(std::function<void(std::uint64_t onaylanan)> kanca);
  explicit operator bool() const { return t_ != nullptr; }

  std::shared_ptr<ic::AkisTutamak> t_;
};

// QUIC akışının alma yarısı.
class AlmaAkisi final : public OkumaYarisi {
 public:
  AlmaAkisi() = default;
  std::uint64_t kimlik() const;
  // Küçük okumalar (çerçeve başlıkları, kısa iletiler) bir gidişte alınan bir önbellekten verilir:
  // okuma başına uç iş parçacığına gidilmez.
  Gorev<Sonuc<std::size_t>> oku(std::span<std::uint8_t> tampon) override;
  // Karşı tarafa bu akıştan artık okumayacağımızı bir kodla bildirir.
  void durdur(std::uint64_t kod);
  // Akışın bütün verisi bitişiyle birlikte kabulde bu tutamağa geldiyse ve henüz hiç okunmadıysa o
  // baytlar; değilse boş. Uca gidilmez, hiçbir şey tüketilmez (sonraki okumalar aynı baytları verir).
  std::optional<std::span<const std::uint8_t>> eldeki_tamami() const;
  explicit operator bool() const { return t_ != nullptr; }

  std::shared_ptr<ic::AkisTutamak> t_;
};

struct CiftYonluAkis {
  GondermeAkisi gonderme;
  AlmaAkisi alma;
};

// Bir QUIC bağlantısı. Kopyalanabilir bir tutamaktır.
class Baglanti {
 public:
  Baglanti() = default;
  Gorev<Sonuc<CiftYonluAkis>> cift_yonlu_ac();
  Gorev<Sonuc<GondermeAkisi>> tek_yonlu_ac();
  // Tek yönlü yeni bir akışta `veri`yi gönderip akışı bitirir: açma (akış kredisi yoksa gelene dek
  // beklenir), öncelik, yazma ve bitiş uç iş parçacığına tek gidişte. `kopya` boş değilse
  // `kopya_gecikmesi` sonra, akışın bütün baytları o ana dek onaylanmamışsa datagram olarak da
  // gönderilir (o anda sığmıyorsa ya da bağlantı kapandıysa gönderilmez; bekleyen bir zamanlayıcı
  // ya da görev yoktur, onaylanan parçanın kopyası uç iş parçacığını da uyandırmaz). Akış, veri
  // gönderim tamponuna girince döner (tampon sınırını aşan veri, `bitirerek_yaz` gibi, karşı
  // aldıkça).
  Gorev<Sonuc<GondermeAkisi>> tek_yonlu_gonder(AkisTamponu veri, std::int32_t oncelik,
                                               std::vector<std::uint8_t> kopya = {},
                                               std::chrono::nanoseconds kopya_gecikmesi = {});
  Gorev<Sonuc<CiftYonluAkis>> cift_yonlu_kabul_et();
  Gorev<Sonuc<AlmaAkisi>> tek_yonlu_kabul_et();
  // Karşının açtığı ve henüz kabul edilmemiş bütün tek yönlü akışlar, açılış sırasıyla; hiç yoksa
  // ilki gelene dek bekler. Çok sayıda kısa akışta akış başına uç iş parçacığına gidiş dönüş olmaz.
  Gorev<Sonuc<std::vector<AlmaAkisi>>> tek_yonlu_hepsini_kabul_et();

  // Datagram gönderir. Şu anki en büyük boydan büyüğü ya da karşı destek vermiyorsa hemen
  // reddedilir. Gönderim kuyruğu doluysa en eskisi atılır (görüntü için taze olan önemlidir).
  Bos datagram_gonder(std::span<const std::uint8_t> veri);
  // Aynısı, ama kuyrukta yer açılana kadar bekler.
  Gorev<Bos> datagram_gonder_bekle(std::span<const std::uint8_t> veri);
  Gorev<Sonuc<std::vector<std::uint8_t>>> datagram_al();
  // Bekleyen datagramların hepsini (en çok `en_cok` tane, en az bir) alır.
  Gorev<Sonuc<std::vector<std::vector<std::uint8_t>>>> datagramlari_al(std::size_t en_cok);
  // Gönderim kuyruğunda bekleyen datagram baytları.
  std::size_t datagram_kuyrugu() const;
  // Karşı datagram kabul etmiyorsa boş; ederse şu anda gönderilebilecek en büyük yük.
  std::optional<std::size_t> en_buyuk_datagram() const;

  std::chrono::nanoseconds rtt() const;
  BaglantiIstatistigi istatistik() const;
  SoketAdresi uzak_adres() const;
  // Anlaşılan protokol etiketi.
  std::string etiket() const;

  // Açıkken bağlantı, uygulama hiçbir şey göndermese de boşta kalma süresinin üçte birinde bir
  // QUIC PING'iyle canlı tutulur (karşı taraf gittiyse yine boşta kalma süresiyle biter); kapatınca
  // sessiz bağlantı yeniden boşta kalma süresiyle biter.
  void canli_tut(bool acik = true);
  // Bağlantıyı bir uygulama kodu ve nedenle kapatır.
  void kapat(std::uint64_t kod, std::string_view neden);
  // Kapandıysa nedeni.
  std::optional<KapanmaNedeni> kapanma_nedeni() const;
  Gorev<KapanmaNedeni> kapanmayi_bekle();

  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const Baglanti& o) const { return p_ == o.p_; }

  std::shared_ptr<ic::UcTutucu> uc_;
  std::shared_ptr<ic::BaglantiPaylasilan> p_;
};

// Paketlerin test için düşürülmesi: true dönerse paket ne gönderilir ne işlenir.
using PaketSuzgeci = std::function<bool(bool giden, std::span<const std::uint8_t> paket)>;

// Sunucu ucunun yarım kalan el sıkışma seline karşı sınırları.
// - Süren el sıkışmaların tablosu `tablo` kadardır. Dolunca yeni gelen geri çevrilmez: en çok
//   el sıkışması olan kaynağın en eski kanıtsız el sıkışması (istemci henüz el sıkışma
//   anahtarlarıyla bir şey göndermedi) kesilir. Bir kaynağın payı `kaynak_basina` ile tablonun
//   etkin kaynaklara düşen bölümünün büyüğüdür; payını dolduran kaynağın yenisi kendi en eskisinin
//   yerini alır (aynı adresin arkasındaki ikinci istemci, örneğin aynı NAT'ın ardındaki, yer bulur).
// - Tablo yarıdan çok dolunca kanıtsız el sıkışmaların süresi kısalır (`dolu_sure`, dörtte üçten
//   çok dolunca `cok_dolu_sure`); tablo boşken kitaplığın el sıkışma süresi (10 s) geçerlidir.
// - Adresi kanıtlanmamış el sıkışmalar bir kaynaktan `kaynak_basina` kadardır; toplam
//   `dogrulama_esigi`ne varınca yeni istemciler önce adreslerini kanıtlar (Retry jetonu, istemcinin
//   adresine bağlı ve kısa ömürlü), böylece sahte kaynaklı paketler uçta durum kuramaz.
struct ElSikismaSinirlari {
  std::size_t dogrulama_esigi = 32;
  std::size_t kaynak_basina = 8;
  std::chrono::milliseconds jeton_omru{10000};
  std::size_t tablo = 256;
  std::chrono::milliseconds dolu_sure{3000};
  std::chrono::milliseconds cok_dolu_sure{1000};
};

struct UcSecenekleri {
  std::shared_ptr<const TasimaAyari> tasima;  // boş: tasima_ayari()
  ElSikismaSinirlari el_sikisma;
  PaketSuzgeci paket_suzgeci;
  // false: paket başına bir sistem çağrısı (karşılaştırma için); true: toplu G/Ç.
  bool toplu_gc = true;
  // Karşı aynı bilgisayardaysa (geri döngü ya da makinenin kendi adresi) paketler yolun
  // çekirdekçe bilinen MTU'suna göre büyür (en çok 32 KiB; datagram sınırı değişmez). Delik
  // açılmış ya da aktarıcılı soketlerde (`ucu_sokete_kur`) hiç kullanılmaz: oradaki yerel adres bir
  // aracının olabilir.
  bool yerel_buyuk_paket = true;
  // Test kancası: sunucu el sıkışmayı sertifikasındakinden başka bir anahtarla imzalar.
  bool yanlis_anahtarla_imzala = false;
};

// Bir QUIC uç noktası (bir UDP soketi). Kopyalanabilir bir tutamaktır; son tutamak (uçtan açılmış
// bağlantılarınkiler dahil) bırakılınca soket ve bağlantılar kapanır.
class Uc {
 public:
  Uc() = default;
  // Ucun varsayılan istemci ayarlarıyla bağlanır ve el sıkışmanın bitmesini bekler.
  Gorev<Sonuc<Baglanti>> baglan(SoketAdresi hedef, std::string sunucu_adi = std::string(SUNUCU_ADI));
  // Gelen bir bağlantının el sıkışması bitene kadar bekler (yalnız sunucu ayarlı uçlarda).
  Gorev<Sonuc<Baglanti>> kabul_et();
  SoketAdresi yerel_adres() const;
  bool sunucu() const;
  bool istemci() const;
  // Ucun iş parçacığının şimdiye dek harcadığı işlemci süresi.
  std::chrono::nanoseconds islemci_suresi() const;
  // Test kancası: true iken uç hiç paket göndermez (yazılan veri kuyrukta bekler).
  void gonderimi_beklet(bool beklet);
  // Bütün bağlantıları kapatır, soketi bırakır.
  void kapat();
  // Uçta kaydı duran bağlantılar (el sıkışmadakiler ve kapanış dönemindekiler dahil).
  std::size_t baglanti_sayisi() const;
  // Test kancası: bütün bağlantılar karşıya haber verilmeden unutulur (durumunu kaybeden taraf).
  void baglantilari_unut();
  // Test ve fuzz kancası: paketi `kaynak`tan gelmiş gibi işler, işlenene kadar bekler; paket
  // işlendikten hemen sonra (ertelenmiş işler çalışmadan) uçtaki bağlantı kaydı sayısını verir.
  // Ucun kendi iş parçacığında çağrılmamalı.
  std::size_t paketi_isle(std::span<const std::uint8_t> paket, SoketAdresi kaynak);
  explicit operator bool() const { return uc_ != nullptr; }

  std::shared_ptr<ic::UcTutucu> uc_;
};

Sonuc<Uc> istemci_ucu_kur(std::string_view etiket, UcSecenekleri secenek = {});
Sonuc<Uc> es_ucu_kur(UcSecenekleri secenek = {});
Sonuc<Uc> sinyal_ucu_kur(UcSecenekleri secenek = {});
// Önceden bağlanmış bir soket üzerinde uç; soket her başarısızlıkta kapatılır.
Sonuc<Uc> ucu_sokete_kur(asio::ip::udp::socket soket, bool sunucu, UcSecenekleri secenek = {});
Sonuc<Uc> host_ucu_kur(SoketAdresi adres, UcSecenekleri secenek = {});
// Verilen etiketle, verilen adreste bir sunucu ucu (test sunucuları ve sinyal sunucusu için).
Sonuc<Uc> sunucu_ucu_kur(SoketAdresi adres, std::string_view etiket, UcSecenekleri secenek = {});

// 32 baytlık TLS 1.3 dışa aktarımı (sabit etiket, boş bağlam). Kurulmuş bir bağlantıda
// başarısız olamaz; olursa program durur.
std::array<std::uint8_t, 32> pake_baglayicisi_cikar(const Baglanti& baglanti);

// İstemci ucunu `adres`e "kestrova" sunucu adıyla ve ucun varsayılan istemci ayarlarıyla bağlar ve
// el sıkışmanın bitmesini bekler; hepsi tek bir süre sınırlı beklemedir (sinirli_bekle). Sonuç:
// zaman aşımı, ya da bağlantı veya hata (istemci ayarı olmayan uç, uçla kullanılamayan adres,
// başarısız el sıkışma; taşımanın metniyle). Zaman aşımında yarım kalan bağlantı kapatılır.
Gorev<SinirliSonuc<Sonuc<Baglanti>>> baglantiyi_bekle(Uc uc, SoketAdresi adres, BeklemeSuresi sinir);

// Kitaplığın uyguladığı ilk tıkanma penceresi (bayt), verilen UDP yükü boyu için.
std::uint64_t gercek_ilk_pencere(std::size_t udp_yuku);

}  // namespace kestrova
