// QUIC taşıması: ngtcp2 bağlantıları, akışlar, datagramlar ve uç noktaların G/Ç döngüsü.
//
// Her uç noktanın bir io_context'i ve onu çalıştıran tek bir iş parçacığı vardır. ngtcp2 ve
// GnuTLS durumu yalnız orada ele alınır. Genel işlemler `ucta` ile oraya gönderilir ve sonuçları
// çağıranın yürütücüsüne geri postalanır.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>

#include <fmt/format.h>
#include <gnutls/crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include "cekirdek/tasima/tasima_ic.hpp"
#include "cekirdek/tel/etiketler.hpp"

namespace kestrova {
namespace ic {

namespace {

constexpr std::size_t CID_BOYU = 18;
constexpr std::size_t PAKET_KAPASITESI = 1500;
constexpr std::size_t ARENA_PAKET = 64;
constexpr std::size_t GSO_EN_COK_BAYT = 65000;
constexpr std::size_t GSO_EN_COK_PARCA = 64;
constexpr std::uint64_t AKIS_TAMPON_SINIRI = 4u << 20;
constexpr std::size_t GIDEN_DG_SINIRI = 4u << 20;
constexpr std::size_t GELEN_DG_SINIRI = 4u << 20;
constexpr std::size_t EN_COK_YARIM = 256;
constexpr std::size_t EN_COK_KABUL_KUYRUGU = 64;
constexpr std::size_t ALIM_YUVASI = 64;
constexpr std::size_t VEK_EN_COK = 16;
// Hızlandırma (pacing) kuantumu dolunca sonraki grup zamanlayıcıyla gider. Zamanlayıcı geç
// uyanırsa (yüklü makinede, sanal makinede yüzlerce mikrosaniye) geçen sürenin hakkı sonraki
// gruba eklenir; yoksa gecikme her grupta hızdan yer ve hız kitaplığın hedefinin çok altında
// kalır. Üst sınır tek grubun en çok paket sayısıdır (tıkanma penceresi ayrıca sınırlar).
constexpr std::size_t GRUP_EN_COK_PAKET = 256;
// Gelen akış verisi bu boyda bloklarda biriktirilir (paket başına ayrı ayırma yapılmaz).
constexpr std::size_t GELEN_BLOK = 64u << 10;
// Bağlantı kurabilecek en küçük ilk paket (RFC 9000 14.1): sürüm anlaşması yalnız buna yanıtlanır.
constexpr std::size_t EN_KUCUK_ILK_PAKET = 1200;
// Durumsuz sıfırlama boyu: tetikleyen paketten küçük (döngü olmasın), karşının kısa başlık
// olarak çözebileceği kadar büyük (1 + CID + 4 + 16) ve daha fazla değil.
constexpr std::size_t EN_KUCUK_SIFIRLAMA = 1 + CID_BOYU + 4 + 16 + 2;
constexpr std::size_t EN_BUYUK_SIFIRLAMA = 64;
// İstenmemiş yanıtlar (sürüm anlaşması, durumsuz sıfırlama) için pencere başına sınır: sahte
// kaynaklı bir paket selinde uç başkasına paket yağdırmaz.
constexpr int YANIT_PENCERE_SINIRI = 256;
constexpr std::chrono::milliseconds YANIT_PENCERESI{100};

ngtcp2_tstamp simdi() {
  return static_cast<ngtcp2_tstamp>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

void rastgele(std::uint8_t* p, std::size_t n) { gnutls_rnd(GNUTLS_RND_RANDOM, p, n); }

std::string cid_anahtari(const std::uint8_t* p, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(p), n);
}

Hata iptal_hatasi() { return Hata("işlem iptal edildi"); }

// IPv6 soketinde IPv4 hedefi, IPv4 eşlemli adrese çevrilir.
std::optional<SoketAdresi> hedefi_uydur(const SoketAdresi& hedef, const SoketAdresi& yerel) {
  if (yerel.address().is_v6() && hedef.address().is_v4()) {
    auto v6 = asio::ip::make_address_v6(asio::ip::v4_mapped, hedef.address().to_v4());
    return SoketAdresi(v6, hedef.port());
  }
  if (yerel.address().is_v4() && hedef.address().is_v6()) {
    auto v6 = hedef.address().to_v6();
    if (!v6.is_v4_mapped()) return std::nullopt;
    return SoketAdresi(asio::ip::make_address_v4(asio::ip::v4_mapped, v6), hedef.port());
  }
  return hedef;
}

}  // namespace

// Bir işi uç iş parçacığında başlatır; `baslat(islem)` orada çağrılır ve islem->tamamla(sonuç)
// çağrılana kadar çağıran eşyordam bekler. İptal sinyali islem->iptal_'i uç iş parçacığında
// çalıştırır.
template <class T, class Baslat>
asio::awaitable<T> ucta(UcCekirdek* uc, Baslat baslat);

// ---------------------------------------------------------------- akış çekirdeği

struct AkisCekirdek {
  BaglantiCekirdek& b;
  std::int64_t id;
  bool gonderir = false;  // bu uçtan veri gönderilebilir
  bool alir = false;      // bu uca veri gelebilir

  // Gönderim
  std::deque<std::vector<std::uint8_t>> parcalar;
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

  // Alım
  std::deque<std::vector<std::uint8_t>> gelen;
  std::size_t gelen_ic = 0;  // gelen[0]'ın tüketilen kısmı
  std::uint64_t gelen_bayt = 0;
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
  std::vector<std::string> cidler;

  IslemP<Sonuc<Baglanti>> kurulum_bekleyen;  // istemci: baglan
  bool yarim_sayildi = false;

  std::unordered_map<std::int64_t, std::unique_ptr<AkisCekirdek>> akislar;
  std::deque<std::int64_t> gelen_cift, gelen_tek;
  std::deque<IslemP<Sonuc<CiftYonluAkis>>> cift_kabul, cift_acma;
  std::deque<IslemP<Sonuc<AlmaAkisi>>> tek_kabul;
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

  BaglantiCekirdek(UcCekirdek& u, bool s);
  ~BaglantiCekirdek();

  bool istemci_kur(const SoketAdresi& hedef, const std::string& sunucu_adi, Hata& hata);
  bool sunucu_kur(const ngtcp2_pkt_hd& hd, const SoketAdresi& kaynak, Hata& hata);
  bool tls_kur(const std::string& sunucu_adi, Hata& hata);
  void ayarlar(ngtcp2_settings& s, ngtcp2_transport_params& tp);
  void cid_kaydet(const std::uint8_t* p, std::size_t n);

  void paket_al(const std::uint8_t* veri, std::size_t n, const SoketAdresi& kaynak);
  void yaz();
  void kirlet();
  void zamanlayiciyi_kur();
  void suresi_doldu();
  void anlik_guncelle();

  void uygulama_kapat(std::uint64_t kod, std::string_view neden);
  void hata_ile_kapat(int liberr);
  void kapanis_gonder(const ngtcp2_connection_close_error& ce);
  void bitir(KapanmaNedeni neden);
  void sil_planla(ngtcp2_duration gecikme);

  void el_sikisma_bitti();
  Baglanti tutamak();
  GondermeAkisi gonderme_tutamagi(AkisCekirdek& a);
  AlmaAkisi alma_tutamagi(AkisCekirdek& a);
  AkisCekirdek* akis(std::int64_t id) {
    auto it = akislar.find(id);
    return it == akislar.end() ? nullptr : it->second.get();
  }
  AkisCekirdek& akis_ekle(std::int64_t id);
  void akisi_kuyruga(AkisCekirdek& a);
  void akisi_kuyruktan(AkisCekirdek& a);
  void akisi_temizle_belki(AkisCekirdek& a);
  void uzak_tek_bitti(AkisCekirdek& a);
  void akis_acma_dene();
  void kabul_dagit();
  void onaylananlari_birak(AkisCekirdek& a);
  void yazanlari_uyandir(AkisCekirdek& a);
  void okuyani_uyandir(AkisCekirdek& a);
  std::size_t okunani_ver(AkisCekirdek& a, std::span<std::uint8_t> hedef);
  void datagram_yer_ac();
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
  TopluYetenek yetenek;
  bool kapali = false;
  bool beklet = false;  // test kancası
  bool kendini_sil = false;  // son tutamak bu iş parçacığında bırakıldı
  // Durumsuz sıfırlama jetonlarının anahtarı: uç yaşadıkça aynı, böylece durumunu kaybettiğimiz
  // bir bağlantının karşısına (uç hâlâ açıkken) geçerli bir sıfırlama gönderebiliriz.
  std::array<std::uint8_t, 32> sifirlama_sirri{};
  std::chrono::steady_clock::time_point yanit_penceresi{};
  int yanit_sayisi = 0;
  std::atomic<std::size_t> baglanti_sayaci{0};

  std::unordered_map<std::string, std::shared_ptr<BaglantiCekirdek>> cid_haritasi;
  std::unordered_map<BaglantiCekirdek*, std::shared_ptr<BaglantiCekirdek>> baglantilar;
  std::deque<std::shared_ptr<BaglantiCekirdek>> kabul_kuyrugu;
  std::deque<IslemP<Sonuc<Baglanti>>> kabul_bekleyenler;
  std::size_t yarim = 0;

  std::vector<std::uint8_t> alim_bellegi;
  std::vector<AlimYuvasi> yuvalar;

  std::vector<std::uint8_t> arena = std::vector<std::uint8_t>(ARENA_PAKET * PAKET_KAPASITESI);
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

  void baslat() {
    rastgele(sifirlama_sirri.data(), sifirlama_sirri.size());
    yetenek = toplu_hazirla(soket);
    if (!toplu) yetenek = {};
    std::size_t yuva_boyu = yetenek.gro ? 65536 : 2048;
    alim_bellegi.resize(ALIM_YUVASI * yuva_boyu);
    yuvalar.resize(ALIM_YUVASI);
    for (std::size_t i = 0; i < ALIM_YUVASI; ++i) {
      yuvalar[i].tampon = alim_bellegi.data() + i * yuva_boyu;
      yuvalar[i].kapasite = yuva_boyu;
    }
    okumayi_kur();
    is_parcacigi = std::thread([this] {
      io.run();
      // kendini_sil yalnız bu iş parçacığında (io.run içinde) yazılır.
      if (kendini_sil) delete this;
    });
  }

  void okumayi_kur() {
    if (kapali) return;
    soket.async_wait(asio::socket_base::wait_read, [this](const std::error_code& ec) {
      if (ec || kapali) return;
      hepsini_oku();
      okumayi_kur();
    });
  }

  void hepsini_oku() {
    for (int tur = 0; tur < 16; ++tur) {
      std::size_t n = 0;
      std::error_code ec;
      if (toplu) {
        n = toplu_al(soket, yuvalar, ec);
      } else {
        auto& y = yuvalar[0];
        y.boy = soket.receive_from(asio::buffer(y.tampon, y.kapasite), y.kaynak, 0, ec);
        y.parca_boyu = 0;
        n = ec ? 0 : 1;
      }
      if (n == 0) break;
      for (std::size_t i = 0; i < n; ++i) {
        auto& y = yuvalar[i];
        if (y.boy == 0) continue;
        if (y.parca_boyu > 0 && y.parca_boyu < y.boy) {
          for (std::size_t o = 0; o < y.boy; o += y.parca_boyu)
            paket_isle(y.tampon + o, std::min(y.parca_boyu, y.boy - o), y.kaynak);
        } else {
          paket_isle(y.tampon, y.boy, y.kaynak);
        }
      }
      if (n < yuvalar.size() && toplu) break;
    }
    kirlileri_yaz();
  }

  void paket_isle(const std::uint8_t* veri, std::size_t n, const SoketAdresi& kaynak) {
    if (n == 0) return;  // ngtcp2 boş paketi çözümlemeye kalkmaz (iddia ile durur)
    if (suzgec && suzgec(false, std::span<const std::uint8_t>(veri, n))) return;
    ngtcp2_version_cid vc{};
    int rv = ngtcp2_pkt_decode_version_cid(&vc, veri, n, CID_BOYU);
    if (rv == NGTCP2_ERR_VERSION_NEGOTIATION) {
      // Desteklemediğimiz bir sürümle bağlantı denemesi: desteklediklerimizi bildir, durum kurma.
      if (sunucu_tls && !kapali && n >= EN_KUCUK_ILK_PAKET) surum_anlasmasi_gonder(vc, kaynak);
      return;
    }
    if (rv != 0) return;  // bozuk paket: sessizce atılır
    auto it = cid_haritasi.find(cid_anahtari(vc.dcid, vc.dcidlen));
    if (it != cid_haritasi.end()) {
      auto b = it->second;
      b->paket_al(veri, n, kaynak);
      return;
    }
    if (kapali) return;
    if (veri[0] & 0x80) {
      if (sunucu_tls && vc.version != 0) yeni_sunucu_baglantisi(veri, n, kaynak);
      return;
    }
    // Tanımadığımız bir kimliğe kısa başlıklı paket. Karşının durumsuz sıfırlaması olabilir
    // (onun hedef kimliği rastgeledir): o adresteki bağlantılarımız jetonu denetler.
    if (sifirlama_mi(veri, n, kaynak)) return;
    // Değilse durumunu kaybettiğimiz bir bağlantının karşısı olabilir; durumsuz sıfırlamayla
    // onu boşta kalma süresini beklemeden bitirtiriz.
    durumsuz_sifirlama_gonder(vc, n, kaynak);
  }

  bool sifirlama_mi(const std::uint8_t* veri, std::size_t n, const SoketAdresi& kaynak);

  bool yanit_verilebilir() {
    auto simdi_ = std::chrono::steady_clock::now();
    if (simdi_ - yanit_penceresi >= YANIT_PENCERESI) {
      yanit_penceresi = simdi_;
      yanit_sayisi = 0;
    }
    return ++yanit_sayisi <= YANIT_PENCERE_SINIRI;
  }

  void surum_anlasmasi_gonder(const ngtcp2_version_cid& vc, const SoketAdresi& kaynak) {
    if (!yanit_verilebilir()) return;
    std::uint8_t r = 0;
    rastgele(&r, 1);
    const std::uint32_t surumler[] = {NGTCP2_PROTO_VER_V1};
    std::uint8_t* yer = paket_yeri();
    // Yanıtın hedef kimliği istemcinin kaynak kimliği, kaynağı da istemcinin seçtiği hedef kimliktir.
    auto n = ngtcp2_pkt_write_version_negotiation(yer, PAKET_KAPASITESI, r, vc.scid, vc.scidlen, vc.dcid, vc.dcidlen,
                                                  surumler, std::size(surumler));
    if (n > 0) paket_ekle(static_cast<std::size_t>(n), kaynak);
  }

  void sifirlama_jetonu(const std::uint8_t* cid, std::size_t boy, std::uint8_t* jeton) {
    ngtcp2_cid c;
    ngtcp2_cid_init(&c, cid, boy);
    if (ngtcp2_crypto_generate_stateless_reset_token(jeton, sifirlama_sirri.data(), sifirlama_sirri.size(), &c) != 0)
      rastgele(jeton, NGTCP2_STATELESS_RESET_TOKENLEN);  // yalnız bu bağlantı sıfırlanamaz olur
  }

  void durumsuz_sifirlama_gonder(const ngtcp2_version_cid& vc, std::size_t gelen_boy, const SoketAdresi& kaynak) {
    if (vc.dcidlen != CID_BOYU || gelen_boy <= EN_KUCUK_SIFIRLAMA) return;
    if (!yanit_verilebilir()) return;
    std::size_t boy = std::min(gelen_boy - 1, EN_BUYUK_SIFIRLAMA);
    std::array<std::uint8_t, NGTCP2_STATELESS_RESET_TOKENLEN> jeton;
    sifirlama_jetonu(vc.dcid, vc.dcidlen, jeton.data());
    std::array<std::uint8_t, EN_BUYUK_SIFIRLAMA> rs;
    std::size_t rs_boy = boy - NGTCP2_STATELESS_RESET_TOKENLEN;  // ilk bayt da rastgeledir
    rastgele(rs.data(), rs_boy);
    std::uint8_t* yer = paket_yeri();
    auto n = ngtcp2_pkt_write_stateless_reset(yer, PAKET_KAPASITESI, jeton.data(), rs.data(), rs_boy);
    if (n > 0) paket_ekle(static_cast<std::size_t>(n), kaynak);
  }

  void sayaci_guncelle() { baglanti_sayaci.store(baglantilar.size(), std::memory_order_relaxed); }

  // Test kancası: bağlantıların hepsi karşıya haber verilmeden unutulur (çöken bir taraf gibi).
  void baglantilari_unut();

  void yeni_sunucu_baglantisi(const std::uint8_t* veri, std::size_t n, const SoketAdresi& kaynak);

  // Gönderim: ngtcp2 paketi arena'nın sonuna yazar, biz de kaydederiz.
  std::uint8_t* paket_yeri() {
    // Arena dolunca ya da hedef tablosu dolunca (küçük paketler arenayı doldurmadan 64 hedefi
    // aşabilir) önce bekleyenler gönderilir.
    if (arena.size() - arena_bayt < PAKET_KAPASITESI || hedef_sayisi >= ARENA_PAKET) cikisi_gonder();
    return arena.data() + arena_bayt;
  }

  void paket_ekle(std::size_t n, const SoketAdresi& hedef) {
    const std::uint8_t* p = arena.data() + arena_bayt;
    if (suzgec && suzgec(true, std::span<const std::uint8_t>(p, n))) return;
    arena_bayt += n;
    if (yetenek.gso && grup_acik && !ogeler.empty() && hedefler[hedef_sayisi - 1] == hedef &&
        n <= grup_parca && ogeler.back().boy + n <= GSO_EN_COK_BAYT &&
        ogeler.back().boy / grup_parca < GSO_EN_COK_PARCA) {
      ogeler.back().boy += n;
      if (n < grup_parca) grup_acik = false;
      return;
    }
    hedefler[hedef_sayisi] = hedef;
    GonderimOgesi o;
    o.veri = p;
    o.boy = n;
    o.hedef = &hedefler[hedef_sayisi];
    o.parca_boyu = n;
    ++hedef_sayisi;
    ogeler.push_back(o);
    grup_acik = true;
    grup_parca = n;
  }

  void cikisi_gonder() {
    if (ogeler.empty()) {
      arena_bayt = 0;
      return;
    }
    std::size_t giden = 0;
    std::error_code ec;
    if (toplu) {
      giden = toplu_gonder(soket, ogeler, ec);
      if (ec == std::errc::io_error && yetenek.gso) yetenek.gso = false;  // GSO gönderimde reddedildi
    } else {
      for (; giden < ogeler.size(); ++giden) {
        auto& o = ogeler[giden];
        soket.send_to(asio::buffer(o.veri, o.boy), *o.hedef, 0, ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again) break;
      }
    }
    for (std::size_t i = giden; i < ogeler.size(); ++i) {
      auto& o = ogeler[i];
      bekleyen_gonderim.push_back({std::vector<std::uint8_t>(o.veri, o.veri + o.boy), *o.hedef, o.parca_boyu});
    }
    ogeler.clear();
    arena_bayt = 0;
    hedef_sayisi = 0;
    grup_acik = false;
    if (!bekleyen_gonderim.empty() && !yazilabilir_bekleniyor) yazilabilirligi_bekle();
  }

  void yazilabilirligi_bekle() {
    yazilabilir_bekleniyor = true;
    soket.async_wait(asio::socket_base::wait_write, [this](const std::error_code& ec) {
      if (ec || kapali) {
        yazilabilir_bekleniyor = false;
        bekleyen_gonderim.clear();
        return;
      }
      while (!bekleyen_gonderim.empty()) {
        auto& b = bekleyen_gonderim.front();
        GonderimOgesi o{b.veri.data(), b.veri.size(), &b.hedef, yetenek.gso ? b.parca : b.veri.size()};
        std::error_code e2;
        std::size_t g = 0;
        if (toplu) {
          g = toplu_gonder(soket, std::span<const GonderimOgesi>(&o, 1), e2);
        } else {
          soket.send_to(asio::buffer(o.veri, o.boy), b.hedef, 0, e2);
          g = (e2 == asio::error::would_block || e2 == asio::error::try_again) ? 0 : 1;
        }
        if (g == 0) {
          yazilabilirligi_bekle();
          return;
        }
        bekleyen_gonderim.pop_front();
      }
      yazilabilir_bekleniyor = false;
      kirlileri_yaz();
    });
  }

  void kirli_ekle(std::shared_ptr<BaglantiCekirdek> b) {
    if (std::find(kirli.begin(), kirli.end(), b) == kirli.end()) kirli.push_back(std::move(b));
  }

  // Bir API çağrısından sonra: tek bir yazma turu planlar, böylece çağrılar paketleri paylaşır.
  void yazmayi_planla() {
    if (yazma_postalandi) return;
    yazma_postalandi = true;
    asio::post(io, [this] {
      yazma_postalandi = false;
      kirlileri_yaz();
    });
  }

  void kirlileri_yaz() {
    if (yazilabilir_bekleniyor) return;
    auto liste = std::move(kirli);
    kirli.clear();
    for (auto& b : liste) {
      b->yaz();
      if (yazilabilir_bekleniyor) {
        // Soket doldu: kalanlar yazılabilir olunca.
        for (auto& k : liste) kirli_ekle(k);
        break;
      }
    }
    cikisi_gonder();
  }

  void kabul_dagit() {
    while (!kabul_kuyrugu.empty() && !kabul_bekleyenler.empty()) {
      auto b = kabul_kuyrugu.front();
      kabul_kuyrugu.pop_front();
      auto is = kabul_bekleyenler.front();
      kabul_bekleyenler.pop_front();
      if (b->durum != BaglantiCekirdek::Durum::Kurulu) {
        kabul_bekleyenler.push_front(is);
        continue;
      }
      is->tamamla(b->tutamak());
    }
  }

  void hepsini_kapat() {
    if (kapali) return;
    std::vector<std::shared_ptr<BaglantiCekirdek>> liste;
    for (auto& [k, b] : baglantilar) liste.push_back(b);
    for (auto& b : liste) {
      if (b->durum == BaglantiCekirdek::Durum::Kurulu || b->durum == BaglantiCekirdek::Durum::ElSikisma)
        b->uygulama_kapat(0, "");
    }
    cikisi_gonder();
    kapali = true;
    for (auto& b : liste) {
      KapanmaNedeni n;
      n.tur = KapanmaNedeni::Tur::UcKapandi;
      b->bitir(n);
    }
    kabul_kuyrugu.clear();
    auto bekleyenler = std::move(kabul_bekleyenler);
    for (auto& is : bekleyenler) is->tamamla(Hata("uç nokta kapatıldı"));
    std::error_code hk;
    soket.close(hk);
  }

  void sil(BaglantiCekirdek* b) {
    auto it = baglantilar.find(b);
    if (it == baglantilar.end()) return;
    auto tut = it->second;
    for (auto& c : b->cidler) {
      auto ci = cid_haritasi.find(c);
      if (ci != cid_haritasi.end() && ci->second.get() == b) cid_haritasi.erase(ci);
    }
    b->cidler.clear();
    if (b->yarim_sayildi) {
      b->yarim_sayildi = false;
      --yarim;
    }
    std::erase(kabul_kuyrugu, tut);
    std::erase(kirli, tut);
    baglantilar.erase(it);
    sayaci_guncelle();
  }

  ~UcCekirdek() {
    // İş parçacığı durdu; bağlantılar burada, tek başımıza yıkılır.
    kirli.clear();
    kabul_kuyrugu.clear();
    cid_haritasi.clear();
    baglantilar.clear();
  }
};

template <class T, class Baslat>
asio::awaitable<T> ucta(UcCekirdek* uc, Baslat baslat) {
  // İş, paylaşılan bir göstericiyle taşınır: eşyordam parametresi olarak kopyalanan kendine
  // gösterici tutan nesneler (kısa std::string gibi) g++ 12'de bozulabiliyor.
  auto bp = std::make_shared<Baslat>(std::move(baslat));
  auto baslatici = [uc](auto handler, std::shared_ptr<Baslat> b) {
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
        asio::post(uc->io, [w] {
          if (auto s = w.lock()) s->iptal();
        });
      });
    }
    asio::post(uc->io, [is, b = std::move(b)]() mutable { (*b)(is); });
  };
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(T)>(std::move(baslatici), asio::use_awaitable,
                                                                       std::move(bp));
}

// ---------------------------------------------------------------- ngtcp2 geri çağrıları

namespace {

BaglantiCekirdek& B(void* ud) { return *static_cast<BaglantiCekirdek*>(ud); }

void iz_yaz(void*, const char* bicim, ...) {
  va_list ap;
  va_start(ap, bicim);
  std::vfprintf(stderr, bicim, ap);
  va_end(ap);
  std::fputc('\n', stderr);
}

bool iz_acik() {
  static const bool acik = std::getenv("KESTROVA_QUIC_IZ") != nullptr;
  return acik;
}

void rastgele_cb(std::uint8_t* hedef, std::size_t n, const ngtcp2_rand_ctx*) { rastgele(hedef, n); }

int yeni_cid_cb(ngtcp2_conn*, ngtcp2_cid* cid, std::uint8_t* jeton, std::size_t boy, void* ud) {
  rastgele(cid->data, boy);
  cid->datalen = boy;
  B(ud).uc.sifirlama_jetonu(cid->data, cid->datalen, jeton);
  B(ud).cid_kaydet(cid->data, cid->datalen);
  return 0;
}

int cid_sil_cb(ngtcp2_conn*, const ngtcp2_cid* cid, void* ud) {
  auto& b = B(ud);
  auto k = cid_anahtari(cid->data, cid->datalen);
  auto it = b.uc.cid_haritasi.find(k);
  if (it != b.uc.cid_haritasi.end() && it->second.get() == &b) b.uc.cid_haritasi.erase(it);
  std::erase(b.cidler, k);
  return 0;
}

int el_sikisma_cb(ngtcp2_conn*, void* ud) {
  auto& b = B(ud);
  gnutls_datum_t secilen{};
  if (gnutls_alpn_get_selected_protocol(b.tls, &secilen) != 0 ||
      std::string_view(reinterpret_cast<const char*>(secilen.data), secilen.size) != b.etiket)
    return NGTCP2_ERR_CALLBACK_FAILURE;
  b.el_sikisma_bitti();
  return 0;
}

int akis_verisi_cb(ngtcp2_conn* conn, std::uint32_t bayrak, std::int64_t id, std::uint64_t ofset, const std::uint8_t* veri,
                   std::size_t n, void* ud, void*) {
  auto& b = B(ud);
  auto* a = b.akis(id);
  if (!a) a = &b.akis_ekle(id);
  if (a->okuma_durduruldu || a->sifirlama_kodu) {
    ngtcp2_conn_extend_max_offset(conn, n);
    ngtcp2_conn_extend_max_stream_offset(conn, id, n);
  } else if (n > 0) {
    // Sondaki blokta yer varsa ona eklenir; yoksa yeni bir blok (okuyucu baştan tüketir). Blok
    // akışın şimdiye dek getirdiğiyle büyür: küçük akışlar (tek ileti, küçük resim parçası) büyük
    // blok ayırmaz.
    if (a->gelen.empty() || a->gelen.back().capacity() - a->gelen.back().size() < n) {
      const std::size_t blok = static_cast<std::size_t>(std::clamp<std::uint64_t>(ofset, 4096, GELEN_BLOK));
      a->gelen.emplace_back();
      a->gelen.back().reserve(std::max(n, blok));
    }
    a->gelen.back().insert(a->gelen.back().end(), veri, veri + n);
    a->gelen_bayt += n;
  }
  if (bayrak & NGTCP2_STREAM_DATA_FLAG_FIN) a->fin_alindi = true;
  b.okuyani_uyandir(*a);
  return 0;
}

int onay_cb(ngtcp2_conn*, std::int64_t id, std::uint64_t ofset, std::uint64_t boy, void* ud, void*) {
  auto& b = B(ud);
  auto* a = b.akis(id);
  if (!a) return 0;
  a->onaylanan = std::max(a->onaylanan, ofset + boy);
  b.onaylananlari_birak(*a);
  b.yazanlari_uyandir(*a);
  return 0;
}

int akis_acildi_cb(ngtcp2_conn*, std::int64_t id, void* ud) {
  auto& b = B(ud);
  if (!b.akis(id)) b.akis_ekle(id);
  return 0;
}

int akis_kapandi_cb(ngtcp2_conn* conn, std::uint32_t bayrak, std::int64_t id, std::uint64_t kod, void* ud, void*) {
  auto& b = B(ud);
  if (iz_acik()) std::fprintf(stderr, "[tasima] akış %lld kapandı (%s)\n", static_cast<long long>(id), b.sunucu ? "sunucu" : "istemci");
  auto* a = b.akis(id);
  if (!ngtcp2_conn_is_local_stream(conn, id) && !(a && a->kredi_verildi)) {
    if (id & 0x2)
      ngtcp2_conn_extend_max_streams_uni(conn, 1);
    else
      ngtcp2_conn_extend_max_streams_bidi(conn, 1);
  }
  if (!a) return 0;
  b.kapanan_akis_kayiplari += ngtcp2_conn_get_stream_loss_count(conn, id);
  a->kapandi = true;
  if (a->alir && !a->fin_alindi && !a->sifirlama_kodu && (bayrak & NGTCP2_STREAM_CLOSE_FLAG_APP_ERROR_CODE_SET))
    a->sifirlama_kodu = kod;
  b.akisi_kuyruktan(*a);
  b.okuyani_uyandir(*a);
  b.yazanlari_uyandir(*a);
  b.akisi_temizle_belki(*a);
  return 0;
}

int akis_sifirlandi_cb(ngtcp2_conn* conn, std::int64_t id, std::uint64_t, std::uint64_t kod, void* ud, void*) {
  auto& b = B(ud);
  auto* a = b.akis(id);
  // Hiç veri gelmeden sıfırlanan karşı akışı: kabul eden onu görsün ve sıfırlamayı okusun
  // (yoksa kabul sonsuza dek bekler).
  if (!a && !ngtcp2_conn_is_local_stream(conn, id)) a = &b.akis_ekle(id);
  if (!a) return 0;
  a->sifirlama_kodu = kod;
  // Okunmamış veri atılır; akış kredisini bağlantıya geri ver.
  std::uint64_t atilan = a->gelen_bayt;
  a->gelen.clear();
  a->gelen_ic = 0;
  a->gelen_bayt = 0;
  if (atilan) ngtcp2_conn_extend_max_offset(conn, atilan);
  b.okuyani_uyandir(*a);
  b.uzak_tek_bitti(*a);
  return 0;
}

int akis_durduruldu_cb(ngtcp2_conn*, std::int64_t id, std::uint64_t kod, void* ud, void*) {
  auto& b = B(ud);
  auto* a = b.akis(id);
  if (!a) return 0;
  a->durdurma_kodu = kod;
  b.akisi_kuyruktan(*a);
  b.yazanlari_uyandir(*a);
  return 0;
}

int akis_sayisi_arti_cb(ngtcp2_conn*, std::uint64_t, void* ud) {
  auto& b = B(ud);
  auto self = b.shared_from_this();
  asio::post(b.zamanlayici.get_executor(), [self] { self->akis_acma_dene(); });
  return 0;
}

int akis_kredisi_cb(ngtcp2_conn*, std::int64_t id, std::uint64_t, void* ud, void*) {
  auto& b = B(ud);
  auto* a = b.akis(id);
  if (a && a->tikali) {
    a->tikali = false;
    b.akisi_kuyruga(*a);
  }
  return 0;
}

int datagram_cb(ngtcp2_conn*, std::uint32_t, const std::uint8_t* veri, std::size_t n, void* ud) {
  auto& b = B(ud);
  ++b.sayac.alinan_datagram;
  if (!b.dg_alma.empty()) {
    auto is = b.dg_alma.front();
    b.dg_alma.pop_front();
    is->tamamla(std::vector<std::uint8_t>(veri, veri + n));
    return 0;
  }
  b.gelen_dg.emplace_back(veri, veri + n);
  b.gelen_dg_bayt += n;
  while (b.gelen_dg_bayt > GELEN_DG_SINIRI && !b.gelen_dg.empty()) {
    b.gelen_dg_bayt -= b.gelen_dg.front().size();
    b.gelen_dg.pop_front();
  }
  return 0;
}

int durumsuz_sifirlama_cb(ngtcp2_conn*, const ngtcp2_pkt_stateless_reset*, void* ud) {
  B(ud).durumsuz_sifirlandi = true;
  return 0;
}

int datagram_kayip_cb(ngtcp2_conn*, std::uint64_t, void* ud) {
  ++B(ud).sayac.kayip_datagram;
  return 0;
}

ngtcp2_conn* conn_al_cb(ngtcp2_crypto_conn_ref* r) { return static_cast<BaglantiCekirdek*>(r->user_data)->conn; }

int dogrula_cb(gnutls_session_t s) {
  auto* r = static_cast<ngtcp2_crypto_conn_ref*>(gnutls_session_get_ptr(s));
  auto& b = *static_cast<BaglantiCekirdek*>(r->user_data);
  unsigned n = 0;
  const gnutls_datum_t* sertifikalar = gnutls_certificate_get_peers(s, &n);
  if (!sertifikalar || n == 0) return -1;
  auto& d = *b.uc.istemci_tls->dogrulayici;
  if (gnutls_protocol_get_version(s) != GNUTLS_TLS1_3) return d.tls12_imzasini_reddet() ? 0 : -1;
  return d.sertifikayi_kabul_et({sertifikalar[0].data, sertifikalar[0].size}) ? 0 : -1;
}

ngtcp2_callbacks geri_cagrilar(bool sunucu) {
  ngtcp2_callbacks cb{};
  if (sunucu) {
    cb.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
  } else {
    cb.client_initial = ngtcp2_crypto_client_initial_cb;
    cb.recv_retry = ngtcp2_crypto_recv_retry_cb;
  }
  cb.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
  cb.encrypt = ngtcp2_crypto_encrypt_cb;
  cb.decrypt = ngtcp2_crypto_decrypt_cb;
  cb.hp_mask = ngtcp2_crypto_hp_mask_cb;
  cb.update_key = ngtcp2_crypto_update_key_cb;
  cb.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
  cb.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
  cb.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
  cb.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
  cb.rand = rastgele_cb;
  cb.get_new_connection_id = yeni_cid_cb;
  cb.remove_connection_id = cid_sil_cb;
  cb.handshake_completed = el_sikisma_cb;
  cb.recv_stream_data = akis_verisi_cb;
  cb.acked_stream_data_offset = onay_cb;
  cb.stream_open = akis_acildi_cb;
  cb.stream_close = akis_kapandi_cb;
  cb.stream_reset = akis_sifirlandi_cb;
  cb.stream_stop_sending = akis_durduruldu_cb;
  cb.extend_max_local_streams_bidi = akis_sayisi_arti_cb;
  cb.extend_max_local_streams_uni = akis_sayisi_arti_cb;
  cb.extend_max_stream_data = akis_kredisi_cb;
  cb.recv_datagram = datagram_cb;
  cb.lost_datagram = datagram_kayip_cb;
  cb.recv_stateless_reset = durumsuz_sifirlama_cb;
  return cb;
}

}  // namespace

// ---------------------------------------------------------------- bağlantı: kurulum

BaglantiCekirdek::BaglantiCekirdek(UcCekirdek& u, bool s) : uc(u), sunucu(s), zamanlayici(u.io) {
  p = std::make_shared<BaglantiPaylasilan>();
  p->cekirdek = this;
  p->uc = &u;
  tasima = u.tasima;
  std::memcpy(&yerel_sa, u.yerel.data(), u.yerel.size());
  yerel_boy = static_cast<ngtcp2_socklen>(u.yerel.size());
}

BaglantiCekirdek::~BaglantiCekirdek() {
  p->cekirdek = nullptr;
  akislar.clear();
  if (conn) ngtcp2_conn_del(conn);
  if (tls) gnutls_deinit(tls);
}

void BaglantiCekirdek::ayarlar(ngtcp2_settings& s, ngtcp2_transport_params& tp) {
  ngtcp2_settings_default(&s);
  s.initial_ts = simdi();
  s.cc_algo = NGTCP2_CC_ALGO_BBR;
  s.max_window = 32u << 20;
  s.max_stream_window = 16u << 20;
  s.handshake_timeout = 10 * NGTCP2_SECONDS;
  s.rand_ctx.native_handle = nullptr;
  if (std::getenv("KESTROVA_QUIC_IZ")) s.log_printf = iz_yaz;  // ngtcp2'nin kendi izi (hata ayıklama)
  ngtcp2_transport_params_default(&tp);
  tp.initial_max_data = 4u << 20;
  tp.initial_max_stream_data_bidi_local = 1u << 20;
  tp.initial_max_stream_data_bidi_remote = 1u << 20;
  tp.initial_max_stream_data_uni = 1u << 20;
  tp.initial_max_streams_bidi = 100;
  tp.initial_max_streams_uni = 100;
  tp.max_idle_timeout = static_cast<ngtcp2_duration>(tasima->bosta_kalma_suresi.count()) * NGTCP2_MILLISECONDS;
  tp.max_datagram_frame_size = tasima->datagram ? 65535 : 0;
  tp.active_connection_id_limit = 4;
}

void BaglantiCekirdek::cid_kaydet(const std::uint8_t* c, std::size_t n) {
  auto k = cid_anahtari(c, n);
  uc.cid_haritasi[k] = shared_from_this();
  cidler.push_back(std::move(k));
}

bool BaglantiCekirdek::tls_kur(const std::string& sunucu_adi, Hata& hata) {
  int r = gnutls_init(&tls, (sunucu ? GNUTLS_SERVER : GNUTLS_CLIENT) | GNUTLS_NO_END_OF_EARLY_DATA);
  if (r < 0) {
    hata = Hata("TLS oturumu açılamadı: " + tls_hatasi(r));
    return false;
  }
  r = gnutls_priority_set_direct(tls, TLS_ONCELIGI, nullptr);
  if (r < 0) {
    hata = Hata("TLS öncelikleri ayarlanamadı: " + tls_hatasi(r));
    return false;
  }
  r = sunucu ? ngtcp2_crypto_gnutls_configure_server_session(tls)
             : ngtcp2_crypto_gnutls_configure_client_session(tls);
  if (r != 0) {
    hata = Hata("TLS oturumu QUIC için hazırlanamadı");
    return false;
  }
  ref.get_conn = conn_al_cb;
  ref.user_data = this;
  gnutls_session_set_ptr(tls, &ref);
  auto kimlik = sunucu ? uc.sunucu_tls->kimlik : uc.istemci_tls->kimlik;
  r = gnutls_credentials_set(tls, GNUTLS_CRD_CERTIFICATE, kimlik);
  if (r < 0) {
    hata = Hata("TLS kimlik bilgisi verilemedi: " + tls_hatasi(r));
    return false;
  }
  gnutls_datum_t alpn{reinterpret_cast<unsigned char*>(etiket.data()), static_cast<unsigned>(etiket.size())};
  r = gnutls_alpn_set_protocols(tls, &alpn, 1, GNUTLS_ALPN_MANDATORY);
  if (r < 0) {
    hata = Hata("protokol etiketi ayarlanamadı: " + tls_hatasi(r));
    return false;
  }
  if (!sunucu) {
    gnutls_session_set_verify_function(tls, dogrula_cb);
    gnutls_server_name_set(tls, GNUTLS_NAME_DNS, sunucu_adi.data(), sunucu_adi.size());
  }
  ngtcp2_conn_set_tls_native_handle(conn, tls);
  return true;
}

bool BaglantiCekirdek::istemci_kur(const SoketAdresi& hedef, const std::string& sunucu_adi, Hata& hata) {
  etiket = uc.istemci_tls->etiket;
  uzak = hedef;
  ngtcp2_cid dcid, scid;
  dcid.datalen = scid.datalen = CID_BOYU;
  rastgele(dcid.data, CID_BOYU);
  rastgele(scid.data, CID_BOYU);
  ngtcp2_settings s;
  ngtcp2_transport_params tp;
  ayarlar(s, tp);
  ngtcp2_path yol{{&yerel_sa.sa, yerel_boy},
                  {const_cast<ngtcp2_sockaddr*>(reinterpret_cast<const ngtcp2_sockaddr*>(uzak.data())),
                   static_cast<ngtcp2_socklen>(uzak.size())},
                  nullptr};
  auto cb = geri_cagrilar(false);
  int r = ngtcp2_conn_client_new(&conn, &dcid, &scid, &yol, NGTCP2_PROTO_VER_V1, &cb, &s, &tp, nullptr, this);
  if (r != 0) {
    hata = Hata(fmt::format("QUIC bağlantısı kurulamadı: {}", ngtcp2_strerror(r)));
    return false;
  }
  if (!tls_kur(sunucu_adi, hata)) return false;
  cid_kaydet(scid.data, scid.datalen);
  {
    std::lock_guard k(p->kilit);
    p->etiket = etiket;
    p->uzak = uzak;
  }
  return true;
}

bool BaglantiCekirdek::sunucu_kur(const ngtcp2_pkt_hd& hd, const SoketAdresi& kaynak, Hata& hata) {
  etiket = uc.sunucu_tls->etiket;
  uzak = kaynak;
  ngtcp2_cid scid;
  scid.datalen = CID_BOYU;
  rastgele(scid.data, CID_BOYU);
  ngtcp2_settings s;
  ngtcp2_transport_params tp;
  ayarlar(s, tp);
  tp.original_dcid = hd.dcid;
  tp.stateless_reset_token_present = 1;
  uc.sifirlama_jetonu(scid.data, scid.datalen, tp.stateless_reset_token);
  ngtcp2_path yol{{&yerel_sa.sa, yerel_boy},
                  {const_cast<ngtcp2_sockaddr*>(reinterpret_cast<const ngtcp2_sockaddr*>(uzak.data())),
                   static_cast<ngtcp2_socklen>(uzak.size())},
                  nullptr};
  auto cb = geri_cagrilar(true);
  int r = ngtcp2_conn_server_new(&conn, &hd.scid, &scid, &yol, hd.version, &cb, &s, &tp, nullptr, this);
  if (r != 0) {
    hata = Hata(fmt::format("QUIC bağlantısı kurulamadı: {}", ngtcp2_strerror(r)));
    return false;
  }
  if (!tls_kur("", hata)) return false;
  cid_kaydet(scid.data, scid.datalen);
  cid_kaydet(hd.dcid.data, hd.dcid.datalen);  // istemci ilk paketleri bu kimliğe yeniden gönderir
  {
    std::lock_guard k(p->kilit);
    p->etiket = etiket;
    p->uzak = uzak;
  }
  return true;
}

void UcCekirdek::yeni_sunucu_baglantisi(const std::uint8_t* veri, std::size_t n, const SoketAdresi& kaynak) {
  if (yarim >= EN_COK_YARIM || kabul_kuyrugu.size() >= EN_COK_KABUL_KUYRUGU) return;
  ngtcp2_pkt_hd hd{};
  if (ngtcp2_accept(&hd, veri, n) != 0) return;
  auto b = std::make_shared<BaglantiCekirdek>(*this, true);
  Hata hata;
  baglantilar[b.get()] = b;
  sayaci_guncelle();
  if (!b->sunucu_kur(hd, kaynak, hata)) {
    sil(b.get());
    return;
  }
  b->yarim_sayildi = true;
  ++yarim;
  b->paket_al(veri, n, kaynak);
}

// ---------------------------------------------------------------- bağlantı: G/Ç

void BaglantiCekirdek::kirlet() {
  if (durum == Durum::Bitti) return;
  uc.kirli_ekle(shared_from_this());
  uc.yazmayi_planla();
}

void BaglantiCekirdek::paket_al(const std::uint8_t* veri, std::size_t n, const SoketAdresi& kaynak) {
  if (durum == Durum::Bitti) return;
  if (durum == Durum::Kapaniyor) {
    // Kapanış döneminde gelen paketlere kapanış paketini yinele (sınırlı sayıda).
    if (!kapanis_paketi.empty() && kapanis_tekrar < 8) {
      ++kapanis_tekrar;
      std::memcpy(uc.paket_yeri(), kapanis_paketi.data(), kapanis_paketi.size());
      uc.paket_ekle(kapanis_paketi.size(), uzak);
    }
    return;
  }
  ++sayac.alinan_paket;
  sayac.alinan_bayt += n;
  ngtcp2_path yol{{&yerel_sa.sa, yerel_boy},
                  {const_cast<ngtcp2_sockaddr*>(reinterpret_cast<const ngtcp2_sockaddr*>(kaynak.data())),
                   static_cast<ngtcp2_socklen>(kaynak.size())},
                  nullptr};
  ngtcp2_pkt_info pi{};
  int r = ngtcp2_conn_read_pkt(conn, &yol, &pi, veri, n, simdi());
  if (r == 0) {
    if (kaynak != uzak && durum == Durum::Kurulu) {
      // Yol doğrulaması ngtcp2'de; etkin yolun uzak adresini izle.
      const ngtcp2_path* etkin = ngtcp2_conn_get_path(conn);
      SoketAdresi yeni;
      std::memcpy(yeni.data(), etkin->remote.addr, etkin->remote.addrlen);
      yeni.resize(etkin->remote.addrlen);
      uzak = yeni;
      std::lock_guard k(p->kilit);
      p->uzak = uzak;
    }
    uc.kirli_ekle(shared_from_this());
    return;
  }
  if (r == NGTCP2_ERR_DRAINING) {
    ngtcp2_connection_close_error ce;
    ngtcp2_conn_get_connection_close_error(conn, &ce);
    KapanmaNedeni kn;
    kn.karsidan = true;
    kn.kod = ce.error_code;
    if (ce.reason && ce.reasonlen) kn.neden.assign(reinterpret_cast<const char*>(ce.reason), ce.reasonlen);
    kn.tur = ce.type == NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_APPLICATION ? KapanmaNedeni::Tur::Uygulama
                                                                           : KapanmaNedeni::Tur::Tasima;
    if (durumsuz_sifirlandi) {
      // Karşı taraf bağlantıyı tanımıyor (durumunu kaybetmiş): beklemeden bırak.
      kn.tur = KapanmaNedeni::Tur::Tasima;
      kn.kod = 0;
      kn.neden = "karşı taraf bağlantıyı tanımıyor (durumsuz sıfırlama)";
      bitir(std::move(kn));
      sil_planla(0);
      return;
    }
    bitir(std::move(kn));
    sil_planla(3 * ngtcp2_conn_get_pto(conn));
    return;
  }
  if (r == NGTCP2_ERR_RECV_VERSION_NEGOTIATION) {
    KapanmaNedeni kn;
    kn.tur = KapanmaNedeni::Tur::Tasima;
    kn.karsidan = true;
    kn.neden = "karşı taraf bu QUIC sürümünü desteklemiyor";
    bitir(std::move(kn));
    sil_planla(0);
    return;
  }
  if (r == NGTCP2_ERR_DROP_CONN || r == NGTCP2_ERR_RETRY) {
    KapanmaNedeni kn;
    kn.tur = KapanmaNedeni::Tur::Tasima;
    kn.neden = ngtcp2_strerror(r);
    bitir(std::move(kn));
    sil_planla(0);
    return;
  }
  if (r == NGTCP2_ERR_CRYPTO) {
    std::uint8_t uyari = ngtcp2_conn_get_tls_alert(conn);
    ngtcp2_connection_close_error ce;
    ngtcp2_connection_close_error_set_transport_error_tls_alert(&ce, uyari, nullptr, 0);
    kapanis_gonder(ce);
    KapanmaNedeni kn;
    kn.tur = KapanmaNedeni::Tur::Tasima;
    kn.kod = NGTCP2_CRYPTO_ERROR | uyari;
    bitir(std::move(kn));
    return;
  }
  hata_ile_kapat(r);
}

void BaglantiCekirdek::hata_ile_kapat(int liberr) {
  if (durum == Durum::Bitti || durum == Durum::Kapaniyor) return;
  ngtcp2_connection_close_error ce;
  ngtcp2_connection_close_error_set_transport_error_liberr(&ce, liberr, nullptr, 0);
  kapanis_gonder(ce);
  KapanmaNedeni kn;
  kn.tur = KapanmaNedeni::Tur::Tasima;
  kn.kod = ce.error_code;
  if (liberr == NGTCP2_ERR_CALLBACK_FAILURE && durum == Durum::ElSikisma)
    kn.neden = "protokol etiketi anlaşılamadı";
  else
    kn.neden = ngtcp2_strerror(liberr);
  bitir(std::move(kn));
}

void BaglantiCekirdek::kapanis_gonder(const ngtcp2_connection_close_error& ce) {
  if (durum == Durum::Bitti || durum == Durum::Kapaniyor) return;
  ngtcp2_path_storage ps;
  ngtcp2_path_storage_zero(&ps);
  ngtcp2_pkt_info pi{};
  std::uint8_t* yer = uc.paket_yeri();
  auto n = ngtcp2_conn_write_connection_close(conn, &ps.path, &pi, yer, PAKET_KAPASITESI, &ce, simdi());
  durum = Durum::Kapaniyor;
  if (n > 0) {
    kapanis_paketi.assign(yer, yer + n);
    uc.paket_ekle(static_cast<std::size_t>(n), uzak);
  }
  sil_planla(3 * ngtcp2_conn_get_pto(conn));
}

void BaglantiCekirdek::uygulama_kapat(std::uint64_t kod, std::string_view neden) {
  if (durum == Durum::Bitti || durum == Durum::Kapaniyor) return;
  ngtcp2_connection_close_error ce;
  ngtcp2_connection_close_error_set_application_error(
      &ce, kod, reinterpret_cast<const std::uint8_t*>(neden.data()), neden.size());
  kapanis_gonder(ce);
  KapanmaNedeni kn;
  kn.tur = KapanmaNedeni::Tur::Uygulama;
  kn.kod = kod;
  kn.neden = std::string(neden);
  bitir(std::move(kn));
}

void BaglantiCekirdek::sil_planla(ngtcp2_duration gecikme) {
  auto self = shared_from_this();
  auto t = std::make_shared<asio::steady_timer>(uc.io);
  t->expires_after(std::chrono::nanoseconds(gecikme));
  t->async_wait([self, t](const std::error_code&) {
    self->durum = Durum::Bitti;
    self->zamanlayici.cancel();
    self->uc.sil(self.get());
  });
}

Hata BaglantiCekirdek::kapanma_hatasi() const {
  std::lock_guard k(p->kilit);
  if (p->kapanma) return Hata(p->kapanma->metin());
  return Hata("bağlantı kapandı");
}

// Bağlantı bitti: nedeni kaydet, bekleyen her işi hatayla bitir.
void BaglantiCekirdek::bitir(KapanmaNedeni neden) {
  bool ilk = false;
  {
    std::lock_guard k(p->kilit);
    if (!p->kapanma) {
      p->kapanma = neden;
      ilk = true;
    }
    p->giden_dg.clear();
    p->giden_dg_bayt = 0;
    p->en_buyuk_dg.reset();
  }
  if (durum == Durum::ElSikisma || durum == Durum::Kurulu) durum = Durum::Kapaniyor;
  if (yarim_sayildi) {
    yarim_sayildi = false;
    --uc.yarim;
  }
  if (!ilk) return;
  Hata h = kapanma_hatasi();
  if (kurulum_bekleyen) {
    auto is = std::move(kurulum_bekleyen);
    is->tamamla(h);
  }
  auto ck = std::move(cift_kabul);
  for (auto& is : ck) is->tamamla(h);
  auto ca = std::move(cift_acma);
  for (auto& is : ca) is->tamamla(h);
  auto tk = std::move(tek_kabul);
  for (auto& is : tk) is->tamamla(h);
  auto ta = std::move(tek_acma);
  for (auto& is : ta) is->tamamla(h);
  auto da = std::move(dg_alma);
  for (auto& is : da) is->tamamla(h);
  auto dy = std::move(dg_yer_bekleyen);
  for (auto& [v, is] : dy) is->tamamla(h);
  for (auto& [id, a] : akislar) {
    okuyani_uyandir(*a);
    yazanlari_uyandir(*a);
  }
  hazir.clear();
  auto kb = std::move(kapanma_bekleyen);
  for (auto& is : kb) is->tamamla(neden);
}

bool UcCekirdek::sifirlama_mi(const std::uint8_t* veri, std::size_t n, const SoketAdresi& kaynak) {
  if (n < 1 + NGTCP2_MIN_STATELESS_RESET_RANDLEN + NGTCP2_STATELESS_RESET_TOKENLEN) return false;
  std::vector<std::shared_ptr<BaglantiCekirdek>> adaylar;
  for (auto& [k, b] : baglantilar)
    if (b->uzak == kaynak && b->durum == BaglantiCekirdek::Durum::Kurulu) adaylar.push_back(b);
  for (auto& b : adaylar) {
    b->paket_al(veri, n, kaynak);
    if (b->durumsuz_sifirlandi) return true;
  }
  return false;
}

void UcCekirdek::baglantilari_unut() {
  std::vector<std::shared_ptr<BaglantiCekirdek>> liste;
  for (auto& [k, b] : baglantilar) liste.push_back(b);
  for (auto& b : liste) {
    KapanmaNedeni n;
    n.tur = KapanmaNedeni::Tur::UcKapandi;
    b->bitir(n);
    b->durum = BaglantiCekirdek::Durum::Bitti;
    b->zamanlayici.cancel();
    sil(b.get());
  }
}

void BaglantiCekirdek::el_sikisma_bitti() {
  if (durum != Durum::ElSikisma) return;
  durum = Durum::Kurulu;
  if (yarim_sayildi) {
    yarim_sayildi = false;
    --uc.yarim;
  }
  std::array<std::uint8_t, 32> d{};
  int r = gnutls_prf_rfc5705(tls, etiket::TLS_DISA_AKTARIM.size(), etiket::TLS_DISA_AKTARIM.data(), 0, nullptr,
                             d.size(), reinterpret_cast<char*>(d.data()));
  {
    std::lock_guard k(p->kilit);
    p->baglayici = d;
    if (r < 0) p->baglayici_hatasi = tls_hatasi(r);
  }
  if (sunucu) {
    uc.kabul_kuyrugu.push_back(shared_from_this());
    uc.kabul_dagit();
  } else if (kurulum_bekleyen) {
    auto is = std::move(kurulum_bekleyen);
    is->tamamla(tutamak());
  }
}

Baglanti BaglantiCekirdek::tutamak() {
  Baglanti b;
  b.uc_ = uc.tutucu.lock();
  b.p_ = p;
  return b;
}

std::optional<std::size_t> BaglantiCekirdek::en_buyuk_datagram_hesapla() {
  if (!tasima->datagram || durum != Durum::Kurulu) return std::nullopt;
  const ngtcp2_transport_params* rp = ngtcp2_conn_get_remote_transport_params(conn);
  if (!rp || rp->max_datagram_frame_size == 0) return std::nullopt;
  std::size_t udp = ngtcp2_conn_get_path_max_tx_udp_payload_size(conn);
  std::size_t dcid = ngtcp2_conn_get_dcid(conn)->datalen;
  // Kısa başlık (1 + DCID + en çok 4 baytlık paket numarası), AEAD etiketi (16) ve DATAGRAM
  // çerçevesi (tür + uzunluk, 3 bayt).
  std::size_t ek = 1 + dcid + 4 + 16 + 3;
  if (udp <= ek) return std::nullopt;
  std::size_t en = udp - ek;
  if (rp->max_datagram_frame_size < 3) return std::nullopt;
  en = std::min<std::size_t>(en, rp->max_datagram_frame_size - 3);
  return en;
}

void BaglantiCekirdek::anlik_guncelle() {
  ngtcp2_conn_stat cs;
  ngtcp2_conn_get_conn_stat(conn, &cs);
  std::uint64_t kayip = kapanan_akis_kayiplari;
  for (auto& [id, a] : akislar)
    if (!a->kapandi) kayip += ngtcp2_conn_get_stream_loss_count(conn, id);
  auto en = en_buyuk_datagram_hesapla();
  std::lock_guard k(p->kilit);
  auto& i = p->ist;
  i = sayac;
  i.dusen_datagram += p->dusen_disarida;
  i.rtt = std::chrono::nanoseconds(cs.smoothed_rtt);
  i.en_az_rtt = std::chrono::nanoseconds(cs.min_rtt == UINT64_MAX ? 0 : cs.min_rtt);
  i.tikanma_penceresi = cs.cwnd;
  i.yoldaki_bayt = cs.bytes_in_flight;
  i.kayip_paket = kayip;
  i.yol_mtu = ngtcp2_conn_get_path_max_tx_udp_payload_size(conn);
  p->en_buyuk_dg = en;
}

void BaglantiCekirdek::zamanlayiciyi_kur() {
  if (durum == Durum::Bitti || durum == Durum::Kapaniyor) return;
  ngtcp2_tstamp e = ngtcp2_conn_get_expiry(conn);
  if (e == kurulu_sure) return;
  kurulu_sure = e;
  if (e == UINT64_MAX) {
    zamanlayici.cancel();
    return;
  }
  zamanlayici.expires_at(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(e)));
  std::weak_ptr<BaglantiCekirdek> w = weak_from_this();
  zamanlayici.async_wait([w](const std::error_code& ec) {
    if (ec) return;
    if (auto b = w.lock()) b->suresi_doldu();
  });
}

void BaglantiCekirdek::suresi_doldu() {
  const ngtcp2_tstamp istenen = kurulu_sure;
  kurulu_sure = 0;
  if (durum == Durum::Bitti || durum == Durum::Kapaniyor) return;
  const ngtcp2_tstamp ts = simdi();
  gec_uyanma = istenen != 0 && ts > istenen ? ts - istenen : 0;
  int r = ngtcp2_conn_handle_expiry(conn, ts);
  if (r != 0) {
    KapanmaNedeni kn;
    if (r == NGTCP2_ERR_IDLE_CLOSE) {
      kn.tur = KapanmaNedeni::Tur::BostaKalma;
    } else if (r == NGTCP2_ERR_HANDSHAKE_TIMEOUT) {
      kn.tur = KapanmaNedeni::Tur::BostaKalma;
      kn.neden = "el sıkışma zaman aşımına uğradı";
    } else {
      hata_ile_kapat(r);
      uc.cikisi_gonder();
      return;
    }
    bitir(std::move(kn));
    sil_planla(0);
    return;
  }
  yaz();
  uc.cikisi_gonder();
}

void BaglantiCekirdek::akisi_kuyruga(AkisCekirdek& a) {
  if (a.kuyrukta || a.tikali || !a.gonderecek()) return;
  hazir[a.oncelik].push_back(&a);
  a.kuyrukta = true;
}

void BaglantiCekirdek::akisi_kuyruktan(AkisCekirdek& a) {
  if (!a.kuyrukta) return;
  auto it = hazir.find(a.oncelik);
  if (it != hazir.end()) {
    std::erase(it->second, &a);
    if (it->second.empty()) hazir.erase(it);
  }
  a.kuyrukta = false;
}

// Tek yazma döngüsü: önce datagramlar, sonra öncelik sırasıyla akışlar (aynı öncelikte
// paket başına sırayla), gönderim kuantumu kadar paket; sonra zamanlayıcı.
void BaglantiCekirdek::yaz() {
  if (durum == Durum::Bitti || durum == Durum::Kapaniyor || !conn) return;
  if (uc.beklet) {
    uc.kirli_ekle(shared_from_this());
    return;
  }
  ngtcp2_tstamp ts = simdi();
  ngtcp2_path_storage ps;
  ngtcp2_path_storage_zero(&ps);
  ngtcp2_pkt_info pi{};
  std::size_t udp = ngtcp2_conn_get_max_tx_udp_payload_size(conn);
  std::size_t kuantum = ngtcp2_conn_get_send_quantum(conn);
  if (gec_uyanma > 0) {
    // Geç uyanmanın hakkı: o sürede hızlandırma hızıyla gidecek olan bayt (bayt/ns).
    ngtcp2_conn_stat cs;
    ngtcp2_conn_get_conn_stat(conn, &cs);
    if (cs.pacing_rate > 0) {
      const double hak = cs.pacing_rate * static_cast<double>(gec_uyanma);
      kuantum += static_cast<std::size_t>(std::min(hak, static_cast<double>(GRUP_EN_COK_PAKET * udp)));
    }
    gec_uyanma = 0;
  }
  std::size_t en_cok = std::clamp<std::size_t>(kuantum / std::max<std::size_t>(udp, 1), 1, GRUP_EN_COK_PAKET);
  std::size_t giden = 0;
  bool dg_sonra = false;  // bu turda datagram yazılamadı (tıkanma): akışlara geç
  std::array<ngtcp2_vec, VEK_EN_COK> vek;

  while (giden < en_cok) {
    if (uc.yazilabilir_bekleniyor) {
      uc.kirli_ekle(shared_from_this());
      break;
    }
    std::uint8_t* yer = uc.paket_yeri();
    ngtcp2_ssize n = 0;

    if (!suanki_dg_var && !dg_sonra) {
      std::lock_guard k(p->kilit);
      if (!p->giden_dg.empty()) {
        suanki_dg = std::move(p->giden_dg.front());
        p->giden_dg.pop_front();
        p->giden_dg_bayt -= suanki_dg.size();
        suanki_dg_var = true;
        suanki_dg_deneme = 0;
      } else {
        p->yaz_istendi = false;
      }
    }
    if (suanki_dg_var && !dg_sonra) {
      int kabul = 0;
      ngtcp2_vec v{suanki_dg.data(), suanki_dg.size()};
      n = ngtcp2_conn_writev_datagram(conn, &ps.path, &pi, yer, udp, &kabul, NGTCP2_WRITE_DATAGRAM_FLAG_MORE, dg_no,
                                      &v, 1, ts);
      if (kabul) {
        ++dg_no;
        ++sayac.gonderilen_datagram;
        suanki_dg_var = false;
        datagram_yer_ac();
      } else if (n == NGTCP2_ERR_INVALID_ARGUMENT || n == NGTCP2_ERR_INVALID_STATE) {
        ++sayac.dusen_datagram;
        suanki_dg_var = false;
        continue;
      } else if (n > 0) {
        // Pakette yer kalmadı; bir kez de boş pakette dene.
        if (++suanki_dg_deneme > 2) {
          ++sayac.dusen_datagram;
          suanki_dg_var = false;
        }
      } else if (n == 0) {
        if (ngtcp2_conn_get_cwnd_left(conn) >= udp) {
          // Tıkanma yok ama sığmıyor (yol küçüldü): at.
          ++sayac.dusen_datagram;
          suanki_dg_var = false;
          continue;
        }
        dg_sonra = true;
        continue;
      }
      if (n == NGTCP2_ERR_WRITE_MORE) continue;
    } else {
      AkisCekirdek* a = nullptr;
      for (auto it = hazir.begin(); it != hazir.end() && !a; ++it)
        if (!it->second.empty()) a = it->second.front();
      std::uint32_t bayrak = NGTCP2_WRITE_STREAM_FLAG_MORE;
      std::size_t vs = 0;
      std::int64_t sid = -1;
      bool fin_verildi = false;
      if (a) {
        sid = a->id;
        std::size_t pi_ = a->imlec_parca, ic = a->imlec_ic;
        while (vs < VEK_EN_COK && pi_ < a->parcalar.size()) {
          auto& pc = a->parcalar[pi_];
          vek[vs++] = {pc.data() + ic, pc.size() - ic};
          ++pi_;
          ic = 0;
        }
        if (a->fin_istendi && pi_ == a->parcalar.size()) {
          bayrak |= NGTCP2_WRITE_STREAM_FLAG_FIN;
          fin_verildi = true;
        }
      } else {
        bayrak = NGTCP2_WRITE_STREAM_FLAG_NONE;
      }
      ngtcp2_ssize veri_boyu = -1;
      n = ngtcp2_conn_writev_stream(conn, &ps.path, &pi, yer, udp, &veri_boyu, bayrak, sid, vs ? vek.data() : nullptr,
                                    vs, ts);
      if (a && veri_boyu >= 0) {
        std::uint64_t kalan = static_cast<std::uint64_t>(veri_boyu);
        a->gonderilen += kalan;
        while (kalan > 0 && a->imlec_parca < a->parcalar.size()) {
          std::size_t bu = a->parcalar[a->imlec_parca].size() - a->imlec_ic;
          if (kalan >= bu) {
            kalan -= bu;
            ++a->imlec_parca;
            a->imlec_ic = 0;
          } else {
            a->imlec_ic += static_cast<std::size_t>(kalan);
            kalan = 0;
          }
        }
        if (fin_verildi && a->gonderilen == a->yazilan) a->fin_gonderildi = true;
        // Aynı öncelikteki akışlar paket paket sırayla.
        akisi_kuyruktan(*a);
        akisi_kuyruga(*a);
      }
      if (n == NGTCP2_ERR_WRITE_MORE) continue;
      if (n == NGTCP2_ERR_STREAM_DATA_BLOCKED) {
        a->tikali = true;
        akisi_kuyruktan(*a);
        continue;
      }
      if (n == NGTCP2_ERR_STREAM_SHUT_WR || n == NGTCP2_ERR_STREAM_NOT_FOUND) {
        akisi_kuyruktan(*a);
        continue;
      }
    }
    if (n < 0) {
      hata_ile_kapat(static_cast<int>(n));
      return;
    }
    if (n == 0) break;
    ++sayac.gonderilen_paket;
    sayac.gonderilen_bayt += static_cast<std::uint64_t>(n);
    uc.paket_ekle(static_cast<std::size_t>(n), uzak);
    ++giden;
  }
  if (giden >= en_cok) uc.kirli_ekle(shared_from_this());  // kuantum doldu; kalanı sonra (hızlandırma)
  ngtcp2_conn_update_pkt_tx_time(conn, ts);
  anlik_guncelle();
  zamanlayiciyi_kur();
}

void BaglantiCekirdek::datagram_yer_ac() {
  while (!dg_yer_bekleyen.empty()) {
    auto& [v, is] = dg_yer_bekleyen.front();
    std::lock_guard k(p->kilit);
    if (p->giden_dg_bayt + v.size() > GIDEN_DG_SINIRI) break;
    p->giden_dg_bayt += v.size();
    p->giden_dg.push_back(std::move(v));
    auto i = is;
    dg_yer_bekleyen.pop_front();
    i->tamamla(Bos{});
  }
}

// ---------------------------------------------------------------- akışlar

AkisCekirdek& BaglantiCekirdek::akis_ekle(std::int64_t id) {
  auto a = std::make_unique<AkisCekirdek>(*this, id);
  bool yerel = ngtcp2_conn_is_local_stream(conn, id);
  bool tek = id & 0x2;
  a->gonderir = !tek || yerel;
  a->alir = !tek || !yerel;
  auto& r = *a;
  akislar[id] = std::move(a);
  if (!yerel) {
    // Karşının açtığı akış kabul edilene kadar yarıları bizde.
    r.gonderme_tutamagi = r.gonderir;
    r.alma_tutamagi = r.alir;
    (tek ? gelen_tek : gelen_cift).push_back(id);
    kabul_dagit();
  }
  return r;
}

GondermeAkisi BaglantiCekirdek::gonderme_tutamagi(AkisCekirdek& a) {
  GondermeAkisi g;
  g.t_ = std::make_shared<AkisTutamak>();
  g.t_->uc = uc.tutucu.lock();
  g.t_->b = p;
  g.t_->kimlik = a.id;
  g.t_->gonderme = true;
  a.gonderme_tutamagi = true;
  return g;
}

AlmaAkisi BaglantiCekirdek::alma_tutamagi(AkisCekirdek& a) {
  AlmaAkisi g;
  g.t_ = std::make_shared<AkisTutamak>();
  g.t_->uc = uc.tutucu.lock();
  g.t_->b = p;
  g.t_->kimlik = a.id;
  g.t_->gonderme = false;
  a.alma_tutamagi = true;
  return g;
}

void BaglantiCekirdek::kabul_dagit() {
  while (!gelen_cift.empty() && !cift_kabul.empty()) {
    auto* a = akis(gelen_cift.front());
    gelen_cift.pop_front();
    if (!a) continue;
    auto is = cift_kabul.front();
    cift_kabul.pop_front();
    CiftYonluAkis c{gonderme_tutamagi(*a), alma_tutamagi(*a)};
    is->tamamla(std::move(c));
  }
  while (!gelen_tek.empty() && !tek_kabul.empty()) {
    auto* a = akis(gelen_tek.front());
    gelen_tek.pop_front();
    if (!a) continue;
    auto is = tek_kabul.front();
    tek_kabul.pop_front();
    is->tamamla(alma_tutamagi(*a));
  }
}

void BaglantiCekirdek::akis_acma_dene() {
  if (durum != Durum::Kurulu) return;
  while (!cift_acma.empty()) {
    std::int64_t id;
    if (ngtcp2_conn_open_bidi_stream(conn, &id, nullptr) != 0) break;
    auto& a = akis_ekle(id);
    auto is = cift_acma.front();
    cift_acma.pop_front();
    is->tamamla(CiftYonluAkis{gonderme_tutamagi(a), alma_tutamagi(a)});
  }
  while (!tek_acma.empty()) {
    std::int64_t id;
    if (ngtcp2_conn_open_uni_stream(conn, &id, nullptr) != 0) break;
    auto& a = akis_ekle(id);
    auto is = tek_acma.front();
    tek_acma.pop_front();
    is->tamamla(gonderme_tutamagi(a));
  }
}

void BaglantiCekirdek::onaylananlari_birak(AkisCekirdek& a) {
  while (!a.parcalar.empty() && a.imlec_parca > 0 && a.bas_ofset + a.parcalar.front().size() <= a.onaylanan) {
    a.bas_ofset += a.parcalar.front().size();
    a.parcalar.pop_front();
    --a.imlec_parca;
  }
}

void BaglantiCekirdek::yazanlari_uyandir(AkisCekirdek& a) {
  auto hata_var = [&]() -> std::optional<Hata> {
    if (a.durdurma_kodu) return Hata(fmt::format("akış karşı tarafça durduruldu (kod {})", *a.durdurma_kodu));
    if (a.gonderme_sifirlandi) return Hata("akış sıfırlandı");
    if (durum != Durum::Kurulu) return kapanma_hatasi();
    return std::nullopt;
  };
  auto h = hata_var();
  while (!a.yazma_bekleyenler.empty() && (h || a.yazilan - a.onaylanan <= AKIS_TAMPON_SINIRI)) {
    auto is = a.yazma_bekleyenler.front();
    a.yazma_bekleyenler.pop_front();
    if (h)
      is->tamamla(*h);
    else
      is->tamamla(Bos{});
  }
  if (!a.alinma_bekleyenler.empty()) {
    bool tamam = a.hepsi_onaylandi() && (a.kapandi || a.onaylanan >= a.yazilan);
    if (tamam || h || a.kapandi) {
      auto liste = std::move(a.alinma_bekleyenler);
      for (auto& is : liste) {
        if (tamam)
          is->tamamla(Bos{});
        else if (h)
          is->tamamla(*h);
        else
          is->tamamla(Hata("akış tamamlanmadan kapandı"));
      }
    }
  }
}

std::size_t BaglantiCekirdek::okunani_ver(AkisCekirdek& a, std::span<std::uint8_t> hedef) {
  std::size_t verilen = 0;
  while (verilen < hedef.size() && !a.gelen.empty()) {
    auto& ilk = a.gelen.front();
    std::size_t n = std::min(hedef.size() - verilen, ilk.size() - a.gelen_ic);
    std::memcpy(hedef.data() + verilen, ilk.data() + a.gelen_ic, n);
    verilen += n;
    a.gelen_ic += n;
    if (a.gelen_ic == ilk.size()) {
      a.gelen.pop_front();
      a.gelen_ic = 0;
    }
  }
  a.gelen_bayt -= verilen;
  if (verilen > 0 && !a.kapandi) {
    ngtcp2_conn_extend_max_stream_offset(conn, a.id, verilen);
    ngtcp2_conn_extend_max_offset(conn, verilen);
    kirlet();
  } else if (verilen > 0) {
    ngtcp2_conn_extend_max_offset(conn, verilen);
    kirlet();
  }
  return verilen;
}

void BaglantiCekirdek::okuyani_uyandir(AkisCekirdek& a) {
  if (!a.okuma_bekleyen) return;
  if (a.gelen_bayt > 0) {
    auto is = std::move(a.okuma_bekleyen);
    std::size_t n = okunani_ver(a, a.okuma_tamponu);
    is->tamamla(n);
    return;
  }
  if (a.sifirlama_kodu) {
    auto is = std::move(a.okuma_bekleyen);
    is->tamamla(Hata(fmt::format("akış karşı tarafça sıfırlandı (kod {})", *a.sifirlama_kodu)));
    return;
  }
  if (a.fin_alindi) {
    auto is = std::move(a.okuma_bekleyen);
    is->tamamla(std::size_t{0});
    uzak_tek_bitti(a);
    return;
  }
  if (durum != Durum::Kurulu || a.kapandi) {
    auto is = std::move(a.okuma_bekleyen);
    is->tamamla(a.kapandi && durum == Durum::Kurulu ? Hata("akış kapandı") : kapanma_hatasi());
  }
}

// ngtcp2 0.12 karşının açtığı tek yönlü akışı hiç kapatmıyor (gönderme yarısının bitişi
// onaylanmadı sayılıyor), dolayısıyla akış kredisini de kendisi geri vermiyor. Akış bizim için
// bittiğinde (sonuna kadar okundu, sıfırlandı ya da durduruldu) krediyi biz veririz.
void BaglantiCekirdek::uzak_tek_bitti(AkisCekirdek& a) {
  if (a.kredi_verildi || !(a.id & 0x2) || ngtcp2_conn_is_local_stream(conn, a.id)) return;
  if (durum != Durum::Kurulu) return;
  a.kredi_verildi = true;
  a.kapandi = true;
  ngtcp2_conn_extend_max_streams_uni(conn, 1);
  kirlet();
}

void BaglantiCekirdek::akisi_temizle_belki(AkisCekirdek& a) {
  if (!a.kapandi || a.gonderme_tutamagi || a.alma_tutamagi) return;
  if (a.okuma_bekleyen || !a.yazma_bekleyenler.empty() || !a.alinma_bekleyenler.empty()) return;
  std::erase(gelen_cift, a.id);
  std::erase(gelen_tek, a.id);
  akisi_kuyruktan(a);
  akislar.erase(a.id);
}

AkisTutamak::~AkisTutamak() {
  if (!uc || !b) return;
  auto bp = b;
  auto id = kimlik;
  bool g = gonderme;
  asio::post(uc->c->io, [bp, id, g] {
    auto* bc = bp->cekirdek;
    if (!bc) return;
    auto* a = bc->akis(id);
    if (!a) return;
    if (g) {
      a->gonderme_tutamagi = false;
      // Bırakılan gönderme yarısı bitirilir: yazılan veri yine de gider.
      if (!a->fin_istendi && !a->gonderme_sifirlandi && bc->durum == BaglantiCekirdek::Durum::Kurulu) {
        a->fin_istendi = true;
        bc->akisi_kuyruga(*a);
        bc->kirlet();
      }
    } else {
      a->alma_tutamagi = false;
      if (!a->fin_alindi && !a->sifirlama_kodu && !a->okuma_durduruldu && !a->kapandi &&
          bc->durum == BaglantiCekirdek::Durum::Kurulu) {
        a->okuma_durduruldu = true;
        ngtcp2_conn_shutdown_stream_read(bc->conn, id, 0);
        if (a->gelen_bayt) ngtcp2_conn_extend_max_offset(bc->conn, a->gelen_bayt);
        a->gelen.clear();
        a->gelen_bayt = 0;
        a->gelen_ic = 0;
        bc->kirlet();
      }
      bc->uzak_tek_bitti(*a);
    }
    bc->akisi_temizle_belki(*a);
  });
}

UcTutucu::~UcTutucu() {
  if (!c) return;
  auto* k = c.get();
  asio::post(k->io, [k] {
    k->hepsini_kapat();
    k->calisma.reset();
    k->io.stop();
  });
  if (k->is_parcacigi.get_id() == std::this_thread::get_id()) {
    // Son tutamak ucun kendi iş parçacığında bırakıldı (örneğin orada biten bir işin taşıdığı
    // tutamak): burada beklenemez. Kapanış yukarıda sıraya kondu; iş parçacığı io.run()'dan
    // dönünce çekirdeği kendisi siler.
    k->kendini_sil = true;
    k->is_parcacigi.detach();
    (void)c.release();
    return;
  }
  if (k->is_parcacigi.joinable()) k->is_parcacigi.join();
  c.reset();
}

}  // namespace ic

// ---------------------------------------------------------------- genel arayüz

using ic::BaglantiCekirdek;
using ic::IslemP;
using ic::ucta;

namespace {

ic::UcCekirdek* uc_c(const std::shared_ptr<ic::UcTutucu>& t) { return t->c.get(); }

}  // namespace

std::string KapanmaNedeni::metin() const {
  auto tasima_metni = [this]() -> std::string {
    if ((kod & ~std::uint64_t{0xff}) == NGTCP2_CRYPTO_ERROR) {
      auto uyari = static_cast<gnutls_alert_description_t>(kod & 0xff);
      if (uyari == GNUTLS_A_NO_APPLICATION_PROTOCOL) return "protokol etiketi uyuşmuyor";
      const char* ad = gnutls_alert_get_strname(uyari);
      return fmt::format("TLS el sıkışması başarısız ({})", ad ? ad : std::to_string(kod & 0xff));
    }
    if (!neden.empty()) return neden;
    return fmt::format("QUIC hatası 0x{:x}", kod);
  };
  switch (tur) {
    case Tur::Uygulama:
      if (karsidan)
        return neden.empty() ? fmt::format("bağlantı karşı taraftan kapatıldı (kod {})", kod)
                             : fmt::format("bağlantı karşı taraftan kapatıldı: {}", neden);
      return neden.empty() ? "bağlantı kapatıldı" : fmt::format("bağlantı kapatıldı: {}", neden);
    case Tur::Tasima:
      return karsidan ? fmt::format("bağlantı karşı tarafça kesildi: {}", tasima_metni())
                      : fmt::format("bağlantı kurulamadı ya da koptu: {}", tasima_metni());
    case Tur::BostaKalma:
      return neden.empty() ? "bağlantı zaman aşımına uğradı" : neden;
    case Tur::UcKapandi:
      return "uç nokta kapatıldı";
  }
  return "bağlantı kapandı";
}

// ---- Uc

SoketAdresi Uc::yerel_adres() const { return uc_c(uc_)->yerel; }
bool Uc::sunucu() const { return uc_c(uc_)->sunucu_tls != nullptr; }
bool Uc::istemci() const { return uc_c(uc_)->istemci_tls != nullptr; }

std::chrono::nanoseconds Uc::islemci_suresi() const {
  return std::chrono::nanoseconds(ic::is_parcacigi_suresi(uc_c(uc_)->is_parcacigi));
}

void Uc::gonderimi_beklet(bool beklet) {
  auto* k = uc_c(uc_);
  asio::post(k->io, [k, beklet] {
    k->beklet = beklet;
    if (!beklet) {
      for (auto& [p, b] : k->baglantilar) k->kirli_ekle(b);
      k->kirlileri_yaz();
    }
  });
}

std::size_t Uc::baglanti_sayisi() const { return uc_c(uc_)->baglanti_sayaci.load(std::memory_order_relaxed); }

void Uc::baglantilari_unut() {
  auto* k = uc_c(uc_);
  asio::post(k->io, [k] { k->baglantilari_unut(); });
}

void Uc::paketi_isle(std::span<const std::uint8_t> paket, SoketAdresi kaynak) {
  auto* k = uc_c(uc_);
  std::vector<std::uint8_t> kopya(paket.begin(), paket.end());
  std::promise<void> bitti;
  auto bekle = bitti.get_future();
  asio::post(k->io, [k, &kopya, &kaynak, &bitti] {
    if (!k->kapali) {
      k->paket_isle(kopya.data(), kopya.size(), kaynak);
      k->kirlileri_yaz();
    }
    bitti.set_value();
  });
  bekle.wait();
}

void Uc::kapat() {
  auto* k = uc_c(uc_);
  asio::post(k->io, [k] { k->hepsini_kapat(); });
}

Gorev<Sonuc<Baglanti>> Uc::baglan(SoketAdresi hedef, std::string sunucu_adi) {
  auto* k = uc_c(uc_);
  return ucta<Sonuc<Baglanti>>(k, [k, hedef, sunucu_adi](IslemP<Sonuc<Baglanti>> is) {
    if (k->kapali) return is->tamamla(Hata("uç nokta kapatıldı"));
    if (!k->istemci_tls) return is->tamamla(Hata("bu uçta istemci ayarı yok"));
    auto uygun = ic::hedefi_uydur(hedef, k->yerel);
    if (!uygun) return is->tamamla(Hata(fmt::format("adres bu uçla kullanılamaz: {}", hedef.address().to_string())));
    auto b = std::make_shared<BaglantiCekirdek>(*k, false);
    k->baglantilar[b.get()] = b;
    k->sayaci_guncelle();
    Hata h;
    if (!b->istemci_kur(*uygun, sunucu_adi, h)) {
      k->sil(b.get());
      return is->tamamla(h);
    }
    b->kurulum_bekleyen = is;
    std::weak_ptr<BaglantiCekirdek> w = b;
    is->iptal_ = [w] {
      auto b = w.lock();
      if (!b) return;
      auto i = std::move(b->kurulum_bekleyen);
      b->uygulama_kapat(0, "");
      b->uc.cikisi_gonder();
      if (i) i->tamamla(ic::iptal_hatasi());
    };
    b->kirlet();
  });
}

Gorev<Sonuc<Baglanti>> Uc::kabul_et() {
  auto* k = uc_c(uc_);
  return ucta<Sonuc<Baglanti>>(k, [k](IslemP<Sonuc<Baglanti>> is) {
    if (k->kapali) return is->tamamla(Hata("uç nokta kapatıldı"));
    if (!k->sunucu_tls) return is->tamamla(Hata("bu uçta sunucu ayarı yok"));
    k->kabul_bekleyenler.push_back(is);
    std::weak_ptr<ic::Islem<Sonuc<Baglanti>>> w = is;
    is->iptal_ = [k, w] {
      auto i = w.lock();
      if (!i) return;
      std::erase(k->kabul_bekleyenler, i);
      i->tamamla(ic::iptal_hatasi());
    };
    k->kabul_dagit();
  });
}

// ---- Baglanti

namespace {

// Bağlantı çekirdeğinde çalışan bir iş; bağlantı gitmişse kapanma hatasıyla biter.
template <class T, class F>
Gorev<T> baglantida(const Baglanti& b, F f) {
  auto* k = uc_c(b.uc_);
  auto p = b.p_;
  return ucta<T>(k, [p, f = std::move(f)](IslemP<T> is) mutable {
    auto* bc = p->cekirdek;
    if (!bc || bc->durum != BaglantiCekirdek::Durum::Kurulu) {
      std::lock_guard kl(p->kilit);
      return is->tamamla(Hata(p->kapanma ? p->kapanma->metin() : std::string("bağlantı kapandı")));
    }
    f(*bc, is);
  });
}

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

}  // namespace

Gorev<Sonuc<CiftYonluAkis>> Baglanti::cift_yonlu_ac() {
  return baglantida<Sonuc<CiftYonluAkis>>(*this, [](BaglantiCekirdek& bc, auto is) {
    kuyruga_bekle(bc.cift_acma, is);
    bc.akis_acma_dene();
  });
}

Gorev<Sonuc<GondermeAkisi>> Baglanti::tek_yonlu_ac() {
  return baglantida<Sonuc<GondermeAkisi>>(*this, [](BaglantiCekirdek& bc, auto is) {
    kuyruga_bekle(bc.tek_acma, is);
    bc.akis_acma_dene();
  });
}

Gorev<Sonuc<CiftYonluAkis>> Baglanti::cift_yonlu_kabul_et() {
  return baglantida<Sonuc<CiftYonluAkis>>(*this, [](BaglantiCekirdek& bc, auto is) {
    kuyruga_bekle(bc.cift_kabul, is);
    bc.kabul_dagit();
  });
}

Gorev<Sonuc<AlmaAkisi>> Baglanti::tek_yonlu_kabul_et() {
  return baglantida<Sonuc<AlmaAkisi>>(*this, [](BaglantiCekirdek& bc, auto is) {
    kuyruga_bekle(bc.tek_kabul, is);
    bc.kabul_dagit();
  });
}

namespace {

std::optional<Hata> datagram_denetle(ic::BaglantiPaylasilan& p, std::size_t boy) {
  if (p.kapanma) return Hata(p.kapanma->metin());
  if (!p.en_buyuk_dg) return Hata("karşı taraf datagram kabul etmiyor");
  if (boy > *p.en_buyuk_dg) return Hata(fmt::format("datagram çok büyük ({} bayt, en çok {})", boy, *p.en_buyuk_dg));
  return std::nullopt;
}

void yazmayi_iste(const std::shared_ptr<ic::BaglantiPaylasilan>& p) {
  auto* u = p->uc;
  asio::post(u->io, [p] {
    if (auto* bc = p->cekirdek) bc->kirlet();
  });
}

}  // namespace

Bos Baglanti::datagram_gonder(std::span<const std::uint8_t> veri) {
  bool iste = false;
  {
    std::lock_guard k(p_->kilit);
    if (auto h = datagram_denetle(*p_, veri.size())) return *h;
    p_->giden_dg.emplace_back(veri.begin(), veri.end());
    p_->giden_dg_bayt += veri.size();
    while (p_->giden_dg_bayt > ic::GIDEN_DG_SINIRI && p_->giden_dg.size() > 1) {
      p_->giden_dg_bayt -= p_->giden_dg.front().size();
      p_->giden_dg.pop_front();
      ++p_->ist.dusen_datagram;
      ++p_->dusen_disarida;
    }
    if (!p_->yaz_istendi) {
      p_->yaz_istendi = true;
      iste = true;
    }
  }
  if (iste) yazmayi_iste(p_);
  return {};
}

Gorev<Bos> Baglanti::datagram_gonder_bekle(std::span<const std::uint8_t> veri) {
  std::vector<std::uint8_t> kopya(veri.begin(), veri.end());
  return baglantida<Bos>(*this, [kopya = std::move(kopya)](BaglantiCekirdek& bc, IslemP<Bos> is) mutable {
    {
      std::lock_guard k(bc.p->kilit);
      if (auto h = datagram_denetle(*bc.p, kopya.size())) return is->tamamla(*h);
    }
    bc.dg_yer_bekleyen.emplace_back(std::move(kopya), is);
    std::weak_ptr<ic::Islem<Bos>> w = is;
    auto* b = &bc;
    is->iptal_ = [b, w] {
      auto i = w.lock();
      if (!i) return;
      std::erase_if(b->dg_yer_bekleyen, [&](auto& e) { return e.second == i; });
      i->tamamla(ic::iptal_hatasi());
    };
    bc.datagram_yer_ac();
    bc.kirlet();
  });
}

Gorev<Sonuc<std::vector<std::uint8_t>>> Baglanti::datagram_al() {
  return baglantida<Sonuc<std::vector<std::uint8_t>>>(*this, [](BaglantiCekirdek& bc, auto is) {
    if (!bc.gelen_dg.empty()) {
      auto v = std::move(bc.gelen_dg.front());
      bc.gelen_dg.pop_front();
      bc.gelen_dg_bayt -= v.size();
      return is->tamamla(std::move(v));
    }
    kuyruga_bekle(bc.dg_alma, is);
  });
}

Gorev<Sonuc<std::vector<std::vector<std::uint8_t>>>> Baglanti::datagramlari_al(std::size_t en_cok) {
  using T = Sonuc<std::vector<std::vector<std::uint8_t>>>;
  return baglantida<T>(*this, [en_cok](BaglantiCekirdek& bc, IslemP<T> is) {
    if (!bc.gelen_dg.empty()) {
      std::vector<std::vector<std::uint8_t>> v;
      while (!bc.gelen_dg.empty() && v.size() < std::max<std::size_t>(en_cok, 1)) {
        bc.gelen_dg_bayt -= bc.gelen_dg.front().size();
        v.push_back(std::move(bc.gelen_dg.front()));
        bc.gelen_dg.pop_front();
      }
      return is->tamamla(std::move(v));
    }
    // Boşsa bir tane gelene kadar bekle.
    auto tek = std::make_shared<ic::Islem<Sonuc<std::vector<std::uint8_t>>>>();
    tek->bitir_ = [is](Sonuc<std::vector<std::uint8_t>> d) {
      if (!d) return is->tamamla(d.hata());
      std::vector<std::vector<std::uint8_t>> v;
      v.push_back(std::move(*d));
      is->tamamla(std::move(v));
    };
    kuyruga_bekle(bc.dg_alma, tek);
    std::weak_ptr<ic::Islem<Sonuc<std::vector<std::uint8_t>>>> w = tek;
    is->iptal_ = [w] {
      if (auto t = w.lock()) t->iptal();
    };
  });
}

std::size_t Baglanti::datagram_kuyrugu() const {
  std::lock_guard k(p_->kilit);
  return p_->giden_dg_bayt;
}

std::optional<std::size_t> Baglanti::en_buyuk_datagram() const {
  std::lock_guard k(p_->kilit);
  return p_->en_buyuk_dg;
}

std::chrono::nanoseconds Baglanti::rtt() const {
  std::lock_guard k(p_->kilit);
  return p_->ist.rtt;
}

BaglantiIstatistigi Baglanti::istatistik() const {
  std::lock_guard k(p_->kilit);
  return p_->ist;
}

SoketAdresi Baglanti::uzak_adres() const {
  std::lock_guard k(p_->kilit);
  return p_->uzak;
}

std::string Baglanti::etiket() const {
  std::lock_guard k(p_->kilit);
  return p_->etiket;
}

void Baglanti::canli_tut() {
  auto p = p_;
  asio::post(uc_c(uc_)->io, [p] {
    auto* bc = p->cekirdek;
    if (!bc || !bc->conn) return;
    const auto aralik = std::chrono::duration_cast<std::chrono::nanoseconds>(bc->tasima->bosta_kalma_suresi) / 3;
    ngtcp2_conn_set_keep_alive_timeout(bc->conn, static_cast<ngtcp2_duration>(aralik.count()));
    bc->zamanlayiciyi_kur();
  });
}

void Baglanti::kapat(std::uint64_t kod, std::string_view neden) {
  auto p = p_;
  std::string n(neden);
  asio::post(uc_c(uc_)->io, [p, kod, n] {
    if (auto* bc = p->cekirdek) {
      bc->uygulama_kapat(kod, n);
      bc->uc.cikisi_gonder();
    }
  });
}

std::optional<KapanmaNedeni> Baglanti::kapanma_nedeni() const {
  std::lock_guard k(p_->kilit);
  return p_->kapanma;
}

Gorev<KapanmaNedeni> Baglanti::kapanmayi_bekle() {
  auto* k = uc_c(uc_);
  auto p = p_;
  return ucta<KapanmaNedeni>(k, [p](IslemP<KapanmaNedeni> is) {
    {
      std::lock_guard kl(p->kilit);
      if (p->kapanma) return is->tamamla(*p->kapanma);
    }
    auto* bc = p->cekirdek;
    if (!bc) return is->tamamla(KapanmaNedeni{});
    bc->kapanma_bekleyen.push_back(is);
    std::weak_ptr<ic::Islem<KapanmaNedeni>> w = is;
    is->iptal_ = [p, w] {
      auto i = w.lock();
      if (!i) return;
      if (auto* b = p->cekirdek) std::erase(b->kapanma_bekleyen, i);
      KapanmaNedeni n;
      n.neden = "iptal edildi";
      i->tamamla(n);
    };
  });
}

std::array<std::uint8_t, 32> pake_baglayicisi_cikar(const Baglanti& baglanti) {
  std::lock_guard k(baglanti.p_->kilit);
  if (!baglanti.p_->baglayici_hatasi.empty()) {
    std::fprintf(stderr, "TLS 1.3 dışa aktarım başarısız: %s\n", baglanti.p_->baglayici_hatasi.c_str());
    std::abort();
  }
  return baglanti.p_->baglayici;
}

// ---- akış yarıları

namespace {

template <class T, class F>
Gorev<T> akista(const std::shared_ptr<ic::AkisTutamak>& t, F f) {
  auto* k = uc_c(t->uc);
  // İş, ucun tutamağını değil yalnız bağlantının paylaşılan durumunu taşır: iş uç iş
  // parçacığında yıkılır ve ucun son tutamağı orada bırakılmamalı.
  auto bp = t->b;
  auto id = t->kimlik;
  return ucta<T>(k, [bp, id, f = std::move(f)](IslemP<T> is) mutable {
    auto* bc = bp->cekirdek;
    ic::AkisCekirdek* a = bc ? bc->akis(id) : nullptr;
    if (!bc || !a) {
      std::lock_guard kl(bp->kilit);
      return is->tamamla(Hata(bp->kapanma ? bp->kapanma->metin() : std::string("akış kapandı")));
    }
    f(*bc, *a, is);
  });
}

template <class F>
void akista_hemen(const std::shared_ptr<ic::AkisTutamak>& t, F f) {
  auto bp = t->b;
  auto id = t->kimlik;
  asio::post(uc_c(t->uc)->io, [bp, id, f = std::move(f)]() mutable {
    auto* bc = bp->cekirdek;
    ic::AkisCekirdek* a = bc ? bc->akis(id) : nullptr;
    if (bc && a) f(*bc, *a);
  });
}

}  // namespace

std::uint64_t GondermeAkisi::kimlik() const { return static_cast<std::uint64_t>(t_->kimlik); }
std::uint64_t AlmaAkisi::kimlik() const { return static_cast<std::uint64_t>(t_->kimlik); }

Gorev<Bos> GondermeAkisi::yaz(std::span<const std::uint8_t> veri) {
  std::vector<std::uint8_t> kopya(veri.begin(), veri.end());
  return akista<Bos>(
      t_, [kopya = std::move(kopya)](BaglantiCekirdek& bc, ic::AkisCekirdek& a, IslemP<Bos> is) mutable {
        if (kopya.empty()) return is->tamamla(Bos{});
        if (a.durdurma_kodu)
          return is->tamamla(Hata(fmt::format("akış karşı tarafça durduruldu (kod {})", *a.durdurma_kodu)));
        if (a.gonderme_sifirlandi) return is->tamamla(Hata("akış sıfırlandı"));
        if (a.fin_istendi) return is->tamamla(Hata("akış bitirildi"));
        if (bc.durum != BaglantiCekirdek::Durum::Kurulu) return is->tamamla(bc.kapanma_hatasi());
        a.yazilan += kopya.size();
        a.parcalar.push_back(std::move(kopya));
        bc.akisi_kuyruga(a);
        bc.kirlet();
        if (a.yazilan - a.onaylanan <= ic::AKIS_TAMPON_SINIRI) return is->tamamla(Bos{});
        kuyruga_bekle(a.yazma_bekleyenler, is);
      });
}

Gorev<Bos> GondermeAkisi::bitir() {
  return akista<Bos>(t_, [](BaglantiCekirdek& bc, ic::AkisCekirdek& a, IslemP<Bos> is) {
    if (a.gonderme_sifirlandi) return is->tamamla(Hata("akış sıfırlandı"));
    if (!a.fin_istendi) {
      a.fin_istendi = true;
      bc.akisi_kuyruga(a);
      bc.kirlet();
    }
    is->tamamla(Bos{});
  });
}

Gorev<Bos> GondermeAkisi::alinmasini_bekle() {
  return akista<Bos>(t_, [](BaglantiCekirdek& bc, ic::AkisCekirdek& a, IslemP<Bos> is) {
    kuyruga_bekle(a.alinma_bekleyenler, is);
    bc.yazanlari_uyandir(a);
  });
}

void GondermeAkisi::sifirla(std::uint64_t kod) {
  akista_hemen(t_, [kod](BaglantiCekirdek& bc, ic::AkisCekirdek& a) {
    if (a.gonderme_sifirlandi || a.kapandi) return;
    a.gonderme_sifirlandi = true;
    ngtcp2_conn_shutdown_stream_write(bc.conn, a.id, kod);
    bc.akisi_kuyruktan(a);
    bc.yazanlari_uyandir(a);
    bc.kirlet();
  });
}

void GondermeAkisi::oncelik_ver(std::int32_t oncelik) {
  akista_hemen(t_, [oncelik](BaglantiCekirdek& bc, ic::AkisCekirdek& a) {
    bool kuyrukta = a.kuyrukta;
    bc.akisi_kuyruktan(a);
    a.oncelik = oncelik;
    if (kuyrukta) bc.akisi_kuyruga(a);
  });
}

Gorev<Sonuc<std::size_t>> AlmaAkisi::oku(std::span<std::uint8_t> tampon) {
  return akista<Sonuc<std::size_t>>(
      t_, [tampon](BaglantiCekirdek& bc, ic::AkisCekirdek& a, IslemP<Sonuc<std::size_t>> is) {
        if (tampon.empty()) return is->tamamla(std::size_t{0});
        if (a.okuma_bekleyen) return is->tamamla(Hata("akış zaten okunuyor"));
        if (a.okuma_durduruldu) return is->tamamla(Hata("akış durduruldu"));
        a.okuma_bekleyen = is;
        a.okuma_tamponu = tampon;
        auto* ap = &a;
        std::weak_ptr<ic::Islem<Sonuc<std::size_t>>> w = is;
        is->iptal_ = [ap, w] {
          auto i = w.lock();
          if (!i || ap->okuma_bekleyen != i) return;
          ap->okuma_bekleyen.reset();
          i->tamamla(ic::iptal_hatasi());
        };
        bc.okuyani_uyandir(a);
      });
}

void AlmaAkisi::durdur(std::uint64_t kod) {
  akista_hemen(t_, [kod](BaglantiCekirdek& bc, ic::AkisCekirdek& a) {
    if (a.okuma_durduruldu || a.kapandi) return;
    a.okuma_durduruldu = true;
    ngtcp2_conn_shutdown_stream_read(bc.conn, a.id, kod);
    if (a.gelen_bayt) ngtcp2_conn_extend_max_offset(bc.conn, a.gelen_bayt);
    a.gelen.clear();
    a.gelen_bayt = 0;
    a.gelen_ic = 0;
    if (a.okuma_bekleyen) {
      auto is = std::move(a.okuma_bekleyen);
      is->tamamla(Hata("akış durduruldu"));
    }
    bc.uzak_tek_bitti(a);
    bc.kirlet();
  });
}

// ---------------------------------------------------------------- uç kurucuları

namespace {

Sonuc<Uc> uc_olustur(asio::ip::udp::socket::native_handle_type tutamak, asio::ip::udp proto,
                     std::shared_ptr<const ic::SunucuTlsIc> sunucu, std::shared_ptr<const ic::IstemciTlsIc> istemci,
                     UcSecenekleri secenek) {
  auto tutucu = std::make_shared<ic::UcTutucu>();
  tutucu->c = std::make_unique<ic::UcCekirdek>();
  auto& c = *tutucu->c;
  std::error_code ec;
  c.soket.assign(proto, tutamak, ec);
  if (ec) {
    ic::tutamak_kapat(tutamak);
    c.calisma.reset();
    return Hata("UDP soketi kullanılamadı: " + ec.message());
  }
  c.yerel = c.soket.local_endpoint(ec);
  if (ec) {
    c.calisma.reset();
    return Hata("UDP soketinin adresi okunamadı: " + ec.message());
  }
  c.sunucu_tls = std::move(sunucu);
  c.istemci_tls = std::move(istemci);
  c.tasima = secenek.tasima ? secenek.tasima : tasima_ayari();
  c.suzgec = std::move(secenek.paket_suzgeci);
  c.toplu = secenek.toplu_gc;
  c.tutucu = tutucu;
  c.baslat();
  Uc u;
  u.uc_ = std::move(tutucu);
  return u;
}

// Soketin sahipliğini kendi io_context'imize taşır.
Sonuc<Uc> sokette_kur(asio::ip::udp::socket soket, std::shared_ptr<const ic::SunucuTlsIc> sunucu,
                      std::shared_ptr<const ic::IstemciTlsIc> istemci, UcSecenekleri secenek) {
  std::error_code ec;
  auto yerel = soket.local_endpoint(ec);
  if (ec) {
    soket.close(ec);
    return Hata("UDP soketinin adresi okunamadı: " + ec.message());
  }
  auto proto = yerel.protocol();
  auto tutamak = soket.release(ec);
  if (ec) {
    soket.close(ec);
    return Hata("UDP soketi devralınamadı: " + ec.message());
  }
  return uc_olustur(tutamak, proto, std::move(sunucu), std::move(istemci), std::move(secenek));
}

Sonuc<asio::ip::udp::socket> soket_bagla(asio::io_context& io, const SoketAdresi& adres, bool cift_yigin) {
  asio::ip::udp::socket s(io);
  std::error_code ec;
  s.open(adres.protocol(), ec);
  if (!ec && cift_yigin) s.set_option(asio::ip::v6_only(false), ec);
  if (!ec) s.bind(adres, ec);
  if (ec) return Hata(fmt::format("UDP soketi {} adresine bağlanamadı: {}", fmt::format("{}:{}", adres.address().to_string(), adres.port()), ec.message()));
  return s;
}

asio::io_context& gecici_io() {
  static asio::io_context io;
  return io;
}

}  // namespace

Sonuc<Uc> istemci_ucu_kur(std::string_view etiket, UcSecenekleri secenek) {
  auto s = soket_bagla(gecici_io(), SoketAdresi(asio::ip::address_v6::any(), 0), true);
  if (!s) {
    s = soket_bagla(gecici_io(), SoketAdresi(asio::ip::address_v4::any(), 0), false);
    if (!s) return basarisiz(std::move(s).hata());
  }
  auto tls = ic::istemci_tls_kur(etiket);
  if (!tls) {
    std::error_code hk;
    s->close(hk);
    return basarisiz(std::move(tls).hata());
  }
  return sokette_kur(std::move(*s), nullptr, std::move(*tls), std::move(secenek));
}

Sonuc<Uc> es_ucu_kur(UcSecenekleri secenek) { return istemci_ucu_kur(OTURUM_ETIKETI, std::move(secenek)); }
Sonuc<Uc> sinyal_ucu_kur(UcSecenekleri secenek) { return istemci_ucu_kur(SINYAL_ETIKETI, std::move(secenek)); }

Sonuc<Uc> ucu_sokete_kur(asio::ip::udp::socket soket, bool sunucu, UcSecenekleri secenek) {
  if (sunucu) {
    auto tls = ic::sunucu_tls_kur(OTURUM_ETIKETI, secenek.yanlis_anahtarla_imzala);
    if (!tls) {
      std::error_code hk;
      soket.close(hk);
      return basarisiz(std::move(tls).hata());
    }
    return sokette_kur(std::move(soket), std::move(*tls), nullptr, std::move(secenek));
  }
  auto tls = ic::istemci_tls_kur(OTURUM_ETIKETI);
  if (!tls) {
    std::error_code hk;
    soket.close(hk);
    return basarisiz(std::move(tls).hata());
  }
  return sokette_kur(std::move(soket), nullptr, std::move(*tls), std::move(secenek));
}

Sonuc<Uc> sunucu_ucu_kur(SoketAdresi adres, std::string_view etiket, UcSecenekleri secenek) {
  auto tls = ic::sunucu_tls_kur(etiket, secenek.yanlis_anahtarla_imzala);
  if (!tls) return basarisiz(std::move(tls).hata());
  auto s = soket_bagla(gecici_io(), adres, false);
  if (!s) return basarisiz(std::move(s).hata());
  return sokette_kur(std::move(*s), std::move(*tls), nullptr, std::move(secenek));
}

Sonuc<Uc> host_ucu_kur(SoketAdresi adres, UcSecenekleri secenek) {
  return sunucu_ucu_kur(adres, OTURUM_ETIKETI, std::move(secenek));
}

namespace {

// Sınırlı beklemenin işlemi. Bekleme bırakılırsa (zaman aşımı) ve bağlantı yine de kurulduysa
// açık kalmasın: kimse onu kullanmayacak.
Gorev<Sonuc<Baglanti>> baglan_ya_da_kapat(Uc uc, SoketAdresi adres) {
  std::string ad(SUNUCU_ADI);
  auto b = co_await uc.baglan(adres, ad);
  auto durum = co_await asio::this_coro::cancellation_state;
  if (b && durum.cancelled() != asio::cancellation_type::none) b->kapat(0, "");
  co_return b;
}

}  // namespace

Gorev<SinirliSonuc<Sonuc<Baglanti>>> baglantiyi_bekle(Uc uc, SoketAdresi adres, BeklemeSuresi sinir) {
  using S = SinirliSonuc<Sonuc<Baglanti>>;
  // Hemen bilinen hatalar beklemeden döner: işlem önce ilerletilir, bitmişse sonucu verilir.
  if (!uc) co_return S(Sonuc<Baglanti>(Hata("uç nokta yok")));
  auto* k = uc_c(uc.uc_);
  if (!k->istemci_tls) co_return S(Sonuc<Baglanti>(Hata("bu uçta istemci ayarı yok")));
  if (!ic::hedefi_uydur(adres, k->yerel))
    co_return S(Sonuc<Baglanti>(Hata(fmt::format("adres bu uçla kullanılamaz: {}", adres.address().to_string()))));
  auto islem = baglan_ya_da_kapat(std::move(uc), adres);
  co_return co_await sinirli_bekle(std::move(islem), sinir);
}

std::uint64_t gercek_ilk_pencere(std::size_t udp_yuku) {
  // RFC 9002: en çok 10 paket, en az 2 paket ya da 14720 bayt.
  return std::min<std::uint64_t>(10 * udp_yuku, std::max<std::uint64_t>(2 * udp_yuku, 14720));
}

}  // namespace kestrova
