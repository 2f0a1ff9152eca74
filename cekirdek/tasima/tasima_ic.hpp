// QUIC taşımasının iç yapıları (yalnız tasima*.cpp).
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include "cekirdek/tasima/tasima.hpp"
#include "cekirdek/tasima/tasima_soket.hpp"

namespace kestrova::ic {

extern const char* const TLS_ONCELIGI;
std::string tls_hatasi(int kod);

struct SunucuTlsIc {
  std::string etiket;
  std::vector<std::uint8_t> sertifika;
  gnutls_certificate_credentials_t kimlik = nullptr;
  ~SunucuTlsIc();
};

struct IstemciTlsIc {
  std::string etiket;
  gnutls_certificate_credentials_t kimlik = nullptr;
  std::shared_ptr<const HerSertifika> dogrulayici;
  ~IstemciTlsIc();
};

// yanlis_anahtar: yalnız testler için, sertifikanın anahtarıyla imzalayamayan sunucu.
Sonuc<std::shared_ptr<SunucuTlsIc>> sunucu_tls_kur(std::string_view etiket, bool yanlis_anahtar);
Sonuc<std::shared_ptr<IstemciTlsIc>> istemci_tls_kur(std::string_view etiket);

// Uç iş parçacığında yürüyen, çağıranın yürütücüsünde biten bir işlem.
template <class T>
struct Islem {
  std::function<void(T)> bitir_;
  std::function<void()> iptal_;  // uç iş parçacığında çağrılır; tamamla'yı çağırmalı
  bool bitti = false;
  void tamamla(T t) {
    if (bitti) return;
    bitti = true;
    iptal_ = nullptr;
    auto f = std::move(bitir_);
    f(std::move(t));
  }
  void iptal() {
    if (!bitti && iptal_) {
      auto f = iptal_;
      f();
    }
  }
};
template <class T>
using IslemP = std::shared_ptr<Islem<T>>;

struct UcCekirdek;
struct BaglantiCekirdek;
struct AkisCekirdek;

struct UcTutucu {
  std::unique_ptr<UcCekirdek> c;
  ~UcTutucu();
};

// Bağlantının tutamaklarla paylaştığı, kilitli durum.
struct BaglantiPaylasilan {
  mutable std::mutex kilit;
  BaglantiIstatistigi ist;
  std::optional<KapanmaNedeni> kapanma;
  std::optional<std::size_t> en_buyuk_dg;
  std::array<std::uint8_t, 32> baglayici{};
  std::string baglayici_hatasi;
  std::string etiket;
  SoketAdresi uzak;
  std::deque<std::vector<std::uint8_t>> giden_dg;
  std::size_t giden_dg_bayt = 0;
  bool yaz_istendi = false;
  // Karşının açtığı, henüz kabul edilmemiş tek yönlü akış var (uç akışı kaydederken kurar; kabul
  // dağıtılınca iner). Uç iş parçacığı dışından yalnız `kabul_tembel` okur.
  bool gelen_tek_var = false;
  std::uint64_t dusen_disarida = 0;  // gönderim kuyruğu dolunca atılanlar

  // Yalnız uç iş parçacığında.
  BaglantiCekirdek* cekirdek = nullptr;
  UcCekirdek* uc = nullptr;
};

// Gönderme yarısının uç iş parçacığına gitmeden bakılan durumu: tutamak ile akış çekirdeği paylaşır.
// Tampon sınırın altındayken yazmalar uca yalnız postalanır, yanıt beklenmez.
struct GonderimSayaci {
  std::atomic<std::uint64_t> bekleyen{0};  // yazılmış, karşıca onaylanmamış (yoldaki yazmalar dahil)
  std::atomic<bool> yazilamaz{false};      // sıfırlandı, karşı durdurdu ya da bağlantı bitti
  // ngtcp2 akışı kapattı (bütün veri ve bitiş onaylandı ya da sıfırlama bitti): sıfırlama bir şey
  // yapmaz, tutamağın bırakılması da yalnız kaydı siler; ikisi için de uç uyandırılmaz.
  std::atomic<bool> kapandi{false};
};

struct AkisTutamak {
  std::shared_ptr<UcTutucu> uc;
  std::shared_ptr<BaglantiPaylasilan> b;
  std::int64_t kimlik = -1;
  bool gonderme = false;  // true: gönderme yarısı, false: alma yarısı
  // Gönderme yarısı: paylaşılan sayaç ve yazanın bitişi istediği (tek yazan dokunur).
  std::shared_ptr<GonderimSayaci> gonderim;
  bool bitis_istendi = false;
  // Alma yarısının okuma önbelleği: yalnız okuyan görev dokunur (akışın tek okuyucusu vardır);
  // kabul edilen akışta uç, tutamağı vermeden önce gelmiş küçük veriyi buraya koyar.
  std::vector<std::uint8_t> onbellek;
  std::size_t onbellek_bas = 0;
  // Kabulde akışın bütün verisi ve bitişi önbelleğe verildi: uçta bu akış için yapılacak tek iş
  // bırakılınca kredilerin geri verilmesidir, uç iş parçacığını uyandırmadan bırakılır.
  bool hepsi_teslim = false;
  ~AkisTutamak();
};

}  // namespace kestrova::ic
