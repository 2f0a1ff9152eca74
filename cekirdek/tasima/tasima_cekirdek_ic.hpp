// QUIC taşımasının çekirdek yapıları (yalnız tasima*.cpp): ngtcp2 bağlantıları, akışlar, datagramlar
// ve uç noktaların G/Ç döngüsü. Kodları tasima_uc (uç), tasima_el_sikisma (geri çağrılar, bağlantı
// kurulumu), tasima_baglanti (bağlantının G/Ç'si, Baglanti) ve tasima_akis'tedir (akışlar).
//
// Her uç noktanın bir io_context'i ve onu çalıştıran tek bir iş parçacığı vardır. ngtcp2 ve
// GnuTLS durumu yalnız orada ele alınır. Genel işlemler `ucta` ile oraya gönderilir ve sonuçları
// çağıranın yürütücüsüne geri postalanır.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <gnutls/crypto.h>

#include "cekirdek/tasima/tasima_ic.hpp"

namespace kestrova::ic {

// Bağlantı kimliklerimizin boyu. Kısa başlıklı her pakette karşının kimliği durur: 8 bayt (64 bit
// rastgele) bir uçtaki bağlantıları ayırmaya yeter ve 18 baytlık kimliğe göre her pakette 10 bayt
// daha az gider (yazı yazarken bir güncelleme ve onayı çoğu zaman birer küçük pakettir).
inline constexpr std::size_t CID_BOYU = 8;
// Küçük denetim paketlerinin (kapanış, sürüm anlaşması, durumsuz sıfırlama) yeri.
inline constexpr std::size_t PAKET_KAPASITESI = 1500;
inline constexpr std::size_t ARENA_PAKET = 64;
// Yol MTU'su keşfinin (kitaplığın) çıkabildiği en büyük UDP yükü: uzak yollarda paketler, her
// yolda da datagramlar bundan büyük olmaz.
inline constexpr std::size_t STANDART_UDP_YUKU = 1452;
// Aynı bilgisayardaki karşıya (yolu çekirdekçe bilinen yerel yol) giden paketlerin üst sınırı:
// paket başına işler (şifreleme çağrısı, başlık koruması, onay kaydı) bu boyda 20 kat azalır.
inline constexpr std::size_t YEREL_UDP_YUKU = 32768;
// Alım yuvası: gelebilecek en büyük UDP yükü (ve GRO ile birleşmiş paketler) sığar.
inline constexpr std::size_t ALIM_YUVASI_BOYU = 65536;

inline ngtcp2_tstamp simdi() {
  return static_cast<ngtcp2_tstamp>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

inline void rastgele(std::uint8_t* p, std::size_t n) { gnutls_rnd(GNUTLS_RND_RANDOM, p, n); }

inline std::string cid_anahtari(const std::uint8_t* p, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(p), n);
}

inline Hata iptal_hatasi() { return Hata("işlem iptal edildi"); }

// Bir işi uç iş parçacığında başlatır; `baslat(islem)` orada çağrılır ve islem->tamamla(sonuç)
// çağrılana kadar çağıran eşyordam bekler. İptal sinyali islem->iptal_'i uç iş parçacığında
// çalıştırır.
// `tembel(is)` verilirse önce o denenir: işi `tembel_birak` ile bıraktıysa true döner, postalanmaz.
template <class T, class Baslat, class Tembel = std::nullptr_t>
asio::awaitable<T> ucta(UcCekirdek* uc, Baslat baslat, Tembel tembel = nullptr);

// ---------------------------------------------------------------- akış çekirdeği

// Gönderim tamponundaki bir parça: bir bayt dizisi ya da kopyalanmadan verilmiş bir akış tamponu.
struct GonderimParcasi {
  std::vector<std::uint8_t> dizi;
  AkisTamponu tampon;
  const std::uint8_t* data() const { return tampon.data() ? tampon.data() : dizi.data(); }
  std::size_t size() const { return tampon.data() ? tampon.size() : dizi.size(); }
  bool empty() const { return size() == 0; }
};

struct AkisCekirdek {
  BaglantiCekirdek& b;
  std::int64_t id;
  bool gonderir = false;  // bu uçtan veri gönderilebilir
  bool alir = false;      // bu uca veri gelebilir

  // Gönderim
  std::deque<GonderimParcasi> parcalar;
  std::uint64_t bas_ofset = 0;   // parcalar[0]'ın akıştaki konumu
  std::uint64_t yazilan = 0;     // uygulamanın verdiği toplam
  std::uint64_t gonderilen = 0;  // ngtcp2'ye verilen
  std::uint64_t onaylanan = 0;   // karşının onayladığı
  std::size_t imlec_parca = 0;   // gonderilen'in bulunduğu parça (parcalar içinde)
  std::size_t imlec_ic = 0;
  bool fin_istendi = false;
  bool fin_gonderildi = false;
  bool gonderme_sifirlandi = false;   // biz sıfırladık
  std::optional<std::uint64_t> durdurma_kodu;  // karşı STOP_SENDING gönderdi
  std::int32_t oncelik = 0;
  bool kuyrukta = false;
  bool tikali = false;
  std::deque<IslemP<Bos>> yazma_bekleyenler;
  std::deque<IslemP<Bos>> alinma_bekleyenler;
  std::function<void(std::uint64_t)> onay_kancasi;
  std::shared_ptr<GonderimSayaci> gonderim = std::make_shared<GonderimSayaci>();

  // Alım
  std::deque<std::vector<std::uint8_t>> gelen;
  std::size_t gelen_ic = 0;  // gelen[0]'ın tüketilen kısmı
  std::uint64_t gelen_bayt = 0;
  // Kabulle tutamağın önbelleğine verilmiş baytlar: kredileri okuyucunun uca sonraki gidişinde
  // (okuma, durdurma ya da tutamağın bırakılması) geri verilir, okunmadan önce değil.
  std::uint64_t kredisiz_teslim = 0;
  bool fin_alindi = false;
  std::optional<std::uint64_t> sifirlama_kodu;  // karşı RESET_STREAM gönderdi
  bool okuma_durduruldu = false;
  IslemP<Sonuc<std::size_t>> okuma_bekleyen;
  std::span<std::uint8_t> okuma_tamponu;

  bool kapandi = false;  // ngtcp2 akışı kapattı
  bool kredi_verildi = false;  // karşının tek yönlü akışı için yeni akış kredisi verildi
  bool gonderme_tutamagi = false;
  bool alma_tutamagi = false;

  AkisCekirdek(BaglantiCekirdek& bc, std::int64_t i) : b(bc), id(i) {}

  bool gonderecek() const {
    return !gonderme_sifirlandi && !durdurma_kodu && (gonderilen < yazilan || (fin_istendi && !fin_gonderildi));
  }
  bool hepsi_onaylandi() const { return fin_gonderildi && onaylanan >= yazilan; }
};

// ---------------------------------------------------------------- bağlantı çekirdeği

struct BaglantiCekirdek : std::enable_shared_from_this<BaglantiCekirdek> {
  enum class Durum { ElSikisma, Kurulu, Kapaniyor, Bitti };

  UcCekirdek& uc;
  bool sunucu;
  ngtcp2_conn* conn = nullptr;
  gnutls_session_t tls = nullptr;
  ngtcp2_crypto_conn_ref ref{};
  asio::steady_timer zamanlayici;
  ngtcp2_tstamp kurulu_sure = 0;
  // Zamanlayıcının istenen andan ne kadar geç uyandığı (hızlandırma hakkı için); yaz() tüketir.
  ngtcp2_duration gec_uyanma = 0;
  Durum durum = Durum::ElSikisma;
  std::shared_ptr<BaglantiPaylasilan> p;
  std::string etiket;
  std::shared_ptr<const TasimaAyari> tasima;

  ngtcp2_sockaddr_union yerel_sa{};
  ngtcp2_socklen yerel_boy = 0;
  SoketAdresi uzak;
  // Gönderilen paketlerin en büyük UDP yükü (kurulumda seçilir, bağlantı boyunca aynı).
  std::size_t udp_yuku = STANDART_UDP_YUKU;
  std::vector<std::string> cidler;

  IslemP<Sonuc<Baglanti>> kurulum_bekleyen;  // istemci: baglan
  // Sunucu: el sıkışması sürerken uçun yarım sayacında (ve kaynağının sayacında) durur.
  bool yarim_sayildi = false;
  bool yarim_dogrulanmis = false;
  std::string yarim_kaynak;
  ngtcp2_tstamp yarim_bas = 0;
  // İstemci el sıkışma anahtarlarıyla veri gönderdi (el sıkışmayı bitirmek üzere): tablo dolsa da
  // kesilmez.
  bool el_sikisma_kanitli = false;
  // Karşıdan çözülebilmiş bir kripto verisi geldi (sunucuda: istemcinin ilk paketi gerçekti).
  bool kripto_alindi = false;

  std::unordered_map<std::int64_t, std::unique_ptr<AkisCekirdek>> akislar;
  std::deque<std::int64_t> gelen_cift, gelen_tek;
  std::deque<IslemP<Sonuc<CiftYonluAkis>>> cift_kabul, cift_acma;
  std::deque<IslemP<Sonuc<AlmaAkisi>>> tek_kabul;
  std::deque<IslemP<Sonuc<std::vector<AlmaAkisi>>>> tek_toplu_kabul;
  std::deque<IslemP<Sonuc<GondermeAkisi>>> tek_acma;
  std::deque<std::vector<std::uint8_t>> gelen_dg;
  std::size_t gelen_dg_bayt = 0;
  std::deque<IslemP<Sonuc<std::vector<std::uint8_t>>>> dg_alma;
  std::deque<std::pair<std::vector<std::uint8_t>, IslemP<Bos>>> dg_yer_bekleyen;
  std::deque<IslemP<KapanmaNedeni>> kapanma_bekleyen;
  std::map<std::int32_t, std::deque<AkisCekirdek*>, std::greater<>> hazir;

  std::vector<std::uint8_t> suanki_dg;
  bool suanki_dg_var = false;
  int suanki_dg_deneme = 0;
  std::uint64_t dg_no = 0;

  std::vector<std::uint8_t> kapanis_paketi;
  int kapanis_tekrar = 0;
  bool durumsuz_sifirlandi = false;  // karşıdan durumsuz sıfırlama geldi
  std::uint64_t kapanan_akis_kayiplari = 0;
  BaglantiIstatistigi sayac;

  // Akışlarıyla yarışan gecikmeli datagram kopyaları (`Baglanti::tek_yonlu_gonder`), gönderim
  // sırasıyla; gecikmeleri aynı olduğundan anları da sıralıdır. Akışın bütün baytları an gelmeden
  // onaylanırsa kopya atılır (`gecikmeli_dg_onaylandi`), gelince datagram kuyruğuna girer.
  struct GecikmeliDatagram {
    ngtcp2_tstamp an = 0;
    std::int64_t akis = -1;
    std::vector<std::uint8_t> veri;
  };
  std::deque<GecikmeliDatagram> gecikmeli_dg;
  // Kurulu zamanlayıcının anı atılan bir kopyanındı: sonraki kuruluş onu yeni ana taşır.
  bool zamanlayici_erken = false;

  // Yalnız onaydan oluşacak paketin bekletilmesi (tasima_onay.cpp). `onay_bekletme` 0 ise
  // kitaplığın kendi kuralı geçer; değilse karşıya bildirilen en uzun onay gecikmesidir.
  ngtcp2_duration onay_bekletme = 0;
  ngtcp2_tstamp onay_tutma_bitis = 0;  // 0: onay tutulmuyor
  ngtcp2_tstamp onay_tutma_basi = 0;   // tutulan onayın paketinin okunduğu an
  bool pakette_veri = false;           // okunan pakette akış verisi, datagram ya da akış kredisi vardı
  // Paketin okunması sırasında karşı yeni akış açtı: kabuller paketin bütün verisi akışlara
  // konduktan sonra dağıtılır (küçük bir akış verisiyle birlikte kabul edilir).
  bool kabul_ertelendi = false;

  BaglantiCekirdek(UcCekirdek& u, bool s);
  ~BaglantiCekirdek();

  bool istemci_kur(const SoketAdresi& hedef, const std::string& sunucu_adi, Hata& hata);
  // `asil_dcid`: istemci adresini Retry jetonuyla kanıtladıysa jetondaki ilk hedef kimliği.
  bool sunucu_kur(const ngtcp2_pkt_hd& hd, const SoketAdresi& kaynak, const ngtcp2_cid* asil_dcid, Hata& hata);
  bool tls_kur(const std::string& sunucu_adi, Hata& hata);
  void ayarlar(ngtcp2_settings& s, ngtcp2_transport_params& tp);
  void cid_kaydet(const std::uint8_t* p, std::size_t n);

  void paket_al(const std::uint8_t* veri, std::size_t n, const SoketAdresi& kaynak);
  void yaz();
  void kirlet();
  void zamanlayiciyi_kur();
  void zamanlayiciyi_kur(ngtcp2_tstamp an);
  // Kitaplığın süresi dolan zamanlayıcılarını işler; bağlantı bununla bittiyse false.
  bool sureyi_isle(ngtcp2_tstamp ts);
  void suresi_doldu();
  void bos_uyanma_say();
  void anlik_guncelle();
  void onay_ayari(ngtcp2_settings& s, ngtcp2_transport_params& tp);
  void onay_tutmayi_tart(std::uint64_t onceki_yoldaki, std::uint64_t onceki_kayip);
  bool onay_tutuluyor(ngtcp2_tstamp ts);
  // Bekletme biter; zamanlayıcı bekletmenin sonuna kuruluysa sonraki kuruluş onu yeni ana taşır
  // (kurulu an boşuna çalmasın: görüntüleyicinin yanıtı onayı bekletmenin sonundan önce götürür).
  void onay_tutmayi_bitir() {
    if (onay_tutma_bitis && kurulu_sure == onay_tutma_bitis) zamanlayici_erken = true;
    onay_tutma_bitis = 0;
  }
  void kredi_verildi(std::size_t bayt);
  ngtcp2_tstamp zamanlayici_ani();
  std::uint64_t akis_kaybi();

  void uygulama_kapat(std::uint64_t kod, std::string_view neden);
  void hata_ile_kapat(int liberr);
  // Karşıya bir şey göndermeden ve kapanış dönemi beklemeden bitirip uçtan siler.
  void sessizce_birak(std::string neden);
  void kapanis_gonder(const ngtcp2_connection_close_error& ce);
  void bitir(KapanmaNedeni neden);
  void sil_planla(ngtcp2_duration gecikme);

  void el_sikisma_bitti();
  Baglanti tutamak();
  GondermeAkisi gonderme_tutamagi(AkisCekirdek& a);
  AlmaAkisi alma_tutamagi(AkisCekirdek& a);
  // Kabul edilen karşı akışının alma yarısı; gelmiş küçük veri tutamağın önbelleğine konur.
  AlmaAkisi kabul_tutamagi(AkisCekirdek& a);
  // Kabulle verilmiş baytların akış ve bağlantı kredisini geri verir.
  void teslim_kredisini_ver(AkisCekirdek& a);
  AkisCekirdek* akis(std::int64_t id) {
    auto it = akislar.find(id);
    return it == akislar.end() ? nullptr : it->second.get();
  }
  AkisCekirdek& akis_ekle(std::int64_t id);
  void akisi_kuyruga(AkisCekirdek& a);
  void akisi_kuyruktan(AkisCekirdek& a);
  void akisi_temizle_belki(AkisCekirdek& a);
  // Kaydı ngtcp2 akışı kapatmadan silinen karşı akışının (okuma yarısı bırakılmış, kredisi verilmiş
  // tek yönlü akış) ngtcp2'deki akış verisi: sonradan gelen veri, sıfırlama ve kapanış onu yeniden
  // kabul edilecek yeni bir akış sanmaz.
  static inline char bitmis_akis = 0;
  void uzak_tek_bitti(AkisCekirdek& a);
  void akis_acma_dene();
  void kabul_dagit();
  void onaylananlari_birak(AkisCekirdek& a);
  void yazanlari_uyandir(AkisCekirdek& a);
  void okuyani_uyandir(AkisCekirdek& a);
  std::size_t okunani_ver(AkisCekirdek& a, std::span<std::uint8_t> hedef);
  void datagram_yer_ac();
  // Anı gelen gecikmeli kopyaları datagram kuyruğuna koyar; koyduysa true.
  bool gecikmeli_dglari_gonder(ngtcp2_tstamp ts);
  void gecikmeli_dg_onaylandi(std::int64_t akis);
  Hata kapanma_hatasi() const;
  std::optional<std::size_t> en_buyuk_datagram_hesapla();
};

// ---------------------------------------------------------------- uç çekirdeği

struct UcCekirdek {
  asio::io_context io{1};
  asio::executor_work_guard<asio::io_context::executor_type> calisma{io.get_executor()};
  asio::ip::udp::socket soket{io};
  std::thread is_parcacigi;
  std::weak_ptr<UcTutucu> tutucu;
  SoketAdresi yerel;
  std::shared_ptr<const SunucuTlsIc> sunucu_tls;
  std::shared_ptr<const IstemciTlsIc> istemci_tls;
  std::shared_ptr<const TasimaAyari> tasima;
  PaketSuzgeci suzgec;
  bool toplu = true;
  // Aynı bilgisayardaki karşılara büyük paketler (doğrudan bağlantı uçlarında).
  bool yerel_buyuk = false;
  TopluYetenek yetenek;
  bool kapali = false;
  bool beklet = false;  // test kancası
  bool kendini_sil = false;  // son tutamak bu iş parçacığında bırakıldı
  // Durumsuz sıfırlama jetonlarının anahtarı: uç yaşadıkça aynı, böylece durumunu kaybettiğimiz
  // bir bağlantının karşısına (uç hâlâ açıkken) geçerli bir sıfırlama gönderebiliriz.
  std::array<std::uint8_t, 32> sifirlama_sirri{};
  // İstenmemiş yanıtların (sürüm anlaşması, durumsuz sıfırlama) ve Retry'ların pencere sayaçları.
  struct YanitPenceresi {
    std::chrono::steady_clock::time_point bas{};
    int sayi = 0;
  };
  YanitPenceresi yanit_penceresi, retry_penceresi;
  // Retry jetonlarının anahtarı (uç yaşadıkça aynı).
  std::array<std::uint8_t, 32> jeton_sirri{};
  ElSikismaSinirlari el_sikisma_siniri;
  std::atomic<std::size_t> baglanti_sayaci{0};

  std::unordered_map<std::string, std::shared_ptr<BaglantiCekirdek>> cid_haritasi;
  std::unordered_map<BaglantiCekirdek*, std::shared_ptr<BaglantiCekirdek>> baglantilar;
  std::deque<std::shared_ptr<BaglantiCekirdek>> kabul_kuyrugu;
  std::deque<IslemP<Sonuc<Baglanti>>> kabul_bekleyenler;
  std::size_t yarim = 0;
  // Kaynak adresi (kapısız) başına süren el sıkışmalar: adresi kanıtlanmamış ve kanıtlanmış
  // olanlar ayrı sayılır (başkasının adresiyle gelen sahte paketler o adresin gerçek sahibini
  // kanıtlanmış yuvalarından etmez).
  struct KaynakYarimi {
    std::size_t dogrulanmamis = 0;
    std::size_t dogrulanmis = 0;
  };
  std::unordered_map<std::string, KaynakYarimi> kaynak_yarim;
  // Sunucu el sıkışmaları geliş sırasıyla (bitenler sıra başına gelince ya da sıkıştırmada atılır).
  std::deque<std::weak_ptr<BaglantiCekirdek>> yarim_sirasi;

  // Sıfırlanmaz: 4 MB'lık yuvaların yalnız gelen paketlerin yazdığı sayfaları belleğe girer.
  std::unique_ptr<std::uint8_t[]> alim_bellegi;
  std::vector<AlimYuvasi> yuvalar;

  std::vector<std::uint8_t> arena = std::vector<std::uint8_t>(ARENA_PAKET * YEREL_UDP_YUKU);
  std::size_t arena_bayt = 0;
  std::vector<GonderimOgesi> ogeler;
  std::array<SoketAdresi, ARENA_PAKET> hedefler;
  std::size_t hedef_sayisi = 0;
  bool grup_acik = false;
  std::size_t grup_parca = 0;
  struct Bekleyen {
    std::vector<std::uint8_t> veri;
    SoketAdresi hedef;
    std::size_t parca = 0;
  };
  std::deque<Bekleyen> bekleyen_gonderim;
  bool yazilabilir_bekleniyor = false;

  std::vector<std::shared_ptr<BaglantiCekirdek>> kirli;
  bool yazma_postalandi = false;
  // Başka iş parçacıklarından uca postalanmış, henüz başlamamış işler (`ucta_isle`).
  std::atomic<std::size_t> bekleyen_dis_is{0};
  // Sonunda yazma yapılan bir iş sürüyor (dış iş ya da gelen paketlerin okunması): bu arada istenen
  // yazma kendine postalanmaz, işin sonuna kalır.
  bool yazan_is_suruyor = false;
  bool sonda_yazma_istendi = false;
  // Uç iş parçacığını uyandırmadan bırakılan dış işler (`tembel_birak`): ucun bir sonraki işinin
  // (gelen paketler, dış iş, zamanlayıcı, kabul dağıtımı, bağlantının bitişi) başında, bırakılış
  // sırasıyla çalışır. Yalnız hemen yapılması gerekmeyen işler içindir: gelmiş akışı olmayan
  // bağlantıda kabul beklemesinin kaydı, bütünüyle teslim edilmiş akışın bırakılması.
  std::mutex tembel_kilit;
  std::vector<std::function<void()>> tembel_isler;
  std::atomic<bool> tembel_var{false};
  bool tembeller_calisiyor = false;  // yalnız uç iş parçacığında

  void baslat();
  void okumayi_kur();
  void hepsini_oku();
  void paket_isle(const std::uint8_t* veri, std::size_t n, const SoketAdresi& kaynak);
  // Paketin hedef kimliği süren bir bağlantının mı.
  bool bilinen_kimlik_mi(const std::uint8_t* veri, std::size_t n) const;

  bool sifirlama_mi(const std::uint8_t* veri, std::size_t n, const SoketAdresi& kaynak);

  bool yanit_verilebilir(YanitPenceresi& pencere);
  void surum_anlasmasi_gonder(const ngtcp2_version_cid& vc, const SoketAdresi& kaynak);
  void sifirlama_jetonu(const std::uint8_t* cid, std::size_t boy, std::uint8_t* jeton);
  void durumsuz_sifirlama_gonder(const ngtcp2_version_cid& vc, std::size_t gelen_boy, const SoketAdresi& kaynak);

  void sayaci_guncelle() { baglanti_sayaci.store(baglantilar.size(), std::memory_order_relaxed); }

  // Test kancası: bağlantıların hepsi karşıya haber verilmeden unutulur (çöken bir taraf gibi).
  void baglantilari_unut();

  void yeni_sunucu_baglantisi(const std::uint8_t* veri, std::size_t n, const SoketAdresi& kaynak);
  void retry_gonder(const ngtcp2_pkt_hd& hd, const SoketAdresi& kaynak);
  void yarim_say(BaglantiCekirdek& b, std::string kaynak, bool dogrulanmis);
  void yarim_birak(BaglantiCekirdek& b);
  // Bu kaynaktan yeni bir el sıkışmaya yer: süresi (tablonun doluluğuna göre) geçenleri ve gerekirse
  // bir kanıtsızı keser. Yer açılamazsa false.
  bool yarim_yer_ac(const std::string& kaynak);
  void yarim_kes(BaglantiCekirdek& b);
  std::shared_ptr<BaglantiCekirdek> en_eski_kanitsiz(const std::string* kaynak);

  // En az `gerekli` baytlık paket yeri (gerekirse bekleyenler önce gönderilir).
  std::uint8_t* paket_yeri(std::size_t gerekli = PAKET_KAPASITESI);
  void paket_ekle(std::size_t n, const SoketAdresi& hedef);
  void cikisi_gonder();
  void yazilabilirligi_bekle();

  void kirli_ekle(std::shared_ptr<BaglantiCekirdek> b);
  void yazmayi_planla();
  void kirlileri_yaz();
  void dis_is_bitti();
  // Bırakılabildiyse true; sırada çok tembel iş varsa false (iş her zamanki gibi postalanmalı).
  bool tembel_birak(std::function<void()> is);
  void tembelleri_calistir();

  void kabul_dagit();
  void hepsini_kapat();
  void sil(BaglantiCekirdek* b);

  ~UcCekirdek();
};

// Başka bir iş parçacığından uca bir iş. İşin istediği yazma (`kirlet`), iş bittiğinde sırada
// başka dış iş yoksa hemen yapılır; varsa (aynı paketlere binebilirler) her zamanki gibi bir yazma
// turu planlanır. Kendine postalanan yazma, uç iş parçacığının olay döngüsünü bir tur daha
// döndürürdü (bir sistem çağrısı daha, paket de o kadar geç): yazıda her güncellemede ve her yanıtta.
template <class F>
void ucta_isle(UcCekirdek* uc, F f) {
  uc->bekleyen_dis_is.fetch_add(1, std::memory_order_relaxed);
  asio::post(uc->io, [uc, f = std::move(f)]() mutable {
    uc->bekleyen_dis_is.fetch_sub(1, std::memory_order_relaxed);
    uc->yazan_is_suruyor = true;
    uc->tembelleri_calistir();
    f();
    uc->yazan_is_suruyor = false;
    uc->dis_is_bitti();
  });
}

template <class T, class Baslat, class Tembel>
asio::awaitable<T> ucta(UcCekirdek* uc, Baslat baslat, Tembel tembel) {
  // İş, paylaşılan bir göstericiyle taşınır: eşyordam parametresi olarak kopyalanan kendine
  // gösterici tutan nesneler (kısa std::string gibi) g++ 12'de bozulabiliyor.
  auto bp = std::make_shared<Baslat>(std::move(baslat));
  auto baslatici = [uc, tembel = std::move(tembel)](auto handler, std::shared_ptr<Baslat> b) mutable {
    using H = decltype(handler);
    auto slot = asio::get_associated_cancellation_slot(handler);
    auto ex = asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
    auto h = std::make_shared<H>(std::move(handler));
    auto is = std::make_shared<Islem<T>>();
    is->bitir_ = [h, ex, slot](T t) mutable {
      asio::post(ex, [h, slot, t = std::move(t)]() mutable {
        if (slot.is_connected()) slot.clear();
        std::move (*h)(std::move(t));
      });
    };
    if (slot.is_connected()) {
      std::weak_ptr<Islem<T>> w = is;
      slot.assign([uc, w](asio::cancellation_type) {
        asio::post(uc->io, [uc, w] {
          uc->tembelleri_calistir();  // iş tembel bırakıldıysa önce kaydolsun
          if (auto s = w.lock()) s->iptal();
        });
      });
    }
    auto is_ = [is, b = std::move(b)]() mutable { (*b)(is); };
    if constexpr (!std::is_same_v<Tembel, std::nullptr_t>) {
      if (tembel(is_)) return;
    }
    ucta_isle(uc, std::move(is_));
  };
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(T)>(std::move(baslatici), asio::use_awaitable,
                                                                       std::move(bp));
}

// Genel arayüzün (Uc, Baglanti, akış yarıları) ortak yardımcıları.
inline ic::UcCekirdek* uc_c(const std::shared_ptr<ic::UcTutucu>& t) { return t->c.get(); }

// Bağlantı çekirdeğinde çalışan bir iş; bağlantı gitmişse kapanma hatasıyla biter.
template <class T, class F, class Tembel = std::nullptr_t>
Gorev<T> baglantida(const Baglanti& b, F f, Tembel tembel = nullptr) {
  auto* k = uc_c(b.uc_);
  auto p = b.p_;
  return ucta<T>(
      k,
      [p, f = std::move(f)](IslemP<T> is) mutable {
        auto* bc = p->cekirdek;
        if (!bc || bc->durum != BaglantiCekirdek::Durum::Kurulu) {
          std::lock_guard kl(p->kilit);
          return is->tamamla(Hata(p->kapanma ? p->kapanma->metin() : std::string("bağlantı kapandı")));
        }
        f(*bc, is);
      },
      std::move(tembel));
}

// Tek yönlü akış kabulü: karşının açıp henüz kabul edilmemiş akışı yoksa (ve bağlantı sürüyorsa)
// bekleyenin kaydı uç iş parçacığını uyandırmaz; kayıt, akışı getiren paket okunurken yapılır.
// Denetim ve bırakma bağlantının kilidi altında: uç akışı kaydederken bayrağı da aynı kilitle
// kurar, kabulü dağıtmadan önce tembel işleri çalıştırır.
inline auto kabul_tembel(const Baglanti& b) {
  return [p = b.p_, uc = uc_c(b.uc_)](auto& is) {
    std::lock_guard k(p->kilit);
    if (p->gelen_tek_var || p->kapanma) return false;
    return uc->tembel_birak(is);
  };
}

// Datagram gönderilebilir mi (kapanmadı, karşı kabul ediyor, sığıyor); değilse nedeni. Kilit altında.
std::optional<Hata> datagram_denetle(BaglantiPaylasilan& p, std::size_t boy);
// Giden datagram kuyruğuna ekler; kuyruk sınırı aşılırsa en eskiler atılır. Kilit altında.
void datagram_kuyruga(BaglantiPaylasilan& p, std::vector<std::uint8_t> veri);

template <class T>
void kuyruga_bekle(std::deque<IslemP<T>>& kuyruk, IslemP<T> is) {
  kuyruk.push_back(is);
  std::weak_ptr<ic::Islem<T>> w = is;
  is->iptal_ = [&kuyruk, w] {
    auto i = w.lock();
    if (!i) return;
    std::erase(kuyruk, i);
    i->tamamla(ic::iptal_hatasi());
  };
}

}  // namespace kestrova::ic
