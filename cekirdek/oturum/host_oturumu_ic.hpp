// Host oturumunun dosyaları arasında paylaşılan iç parçalar: arka plan
// (bloklayan) iş havuzu, iptal edilebilir görev grubu, oturumun paylaşılan durumu.
#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/io_context.hpp>

#include "cekirdek/oturum/host_oturumu.hpp"
#include "cekirdek/oturum/oturum_ic.hpp"

namespace kestrova {
struct AktarimDurumu;
}

namespace kestrova::host_ic {

// Bloklayan işlerin (yakalama kaynağı, girdi uygulayıcısı, kancalar) çalıştığı havuz.
asio::thread_pool& bloklu_havuz();

// `is`i havuzda çalıştırır ve bitmesini bekler; iş bir istisnayla biterse boş.
template <class F>
Gorev<std::optional<std::invoke_result_t<F&>>> bloklu_calistir(F is) {
  using T = std::invoke_result_t<F&>;
  static_assert(!std::is_void_v<T>, "bloklu iş bir değer döndürmeli");
  auto sonuc = std::make_shared<std::optional<T>>();
  auto govde = [is = std::move(is), sonuc]() mutable -> Gorev<void> {
    sonuc->emplace(is());
    co_return;
  };
  try {
    co_await asio::co_spawn(bloklu_havuz(), std::move(govde), asio::use_awaitable);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
  co_return std::move(*sonuc);
}

// Beklenmeden, havuzda çalışan iş.
template <class F>
void bloklu_baslat(F is) {
  asio::post(bloklu_havuz(), [is = std::move(is)]() mutable {
    try {
      is();
    } catch (const std::exception&) {
    }
  });
}

// Oturumun görevleri: hepsi aynı (sıralı) yürütücüde başlar ve oturumun sonunda birlikte iptal
// edilir.
class GorevGrubu {
 public:
  explicit GorevGrubu(asio::any_io_executor ex) : ex_(std::move(ex)) {}
  void baslat(Gorev<void> g);
  // Grubun yürütücüsünden çağrılmalı.
  void iptal_et();
  const asio::any_io_executor& yurutucu() const { return ex_; }

 private:
  asio::any_io_executor ex_;
  std::vector<std::shared_ptr<asio::cancellation_signal>> sinyaller_;
};

using KareKanali = asio::experimental::concurrent_channel<void(asio::error_code, ParcaKaydi)>;

// Oturumun girdi iş parçacığı. Girdi akışları burada okunur ve uygulayıcıya burada verilir: akışın
// okuması bu iş parçacığında biter (oturumun yürütücüsünden geçmez), uygulayıcının metni yazarken
// yaptığı beklemeler (karakter başına birkaç ms) yalnız bu iş parçacığını bekletir; oturumun öteki
// işleri (denetim iletileri ve yanıtları, resimler, pano, dosyalar) sürer. Tek iş parçacığı olduğundan
// olaylar akıştaki sırayla ve uygulayıcının beklemeleriyle uygulanır.
//
// Oturumun yürütücüsünden kurulur ve başlatılır; durdurulması (bekletir) iş havuzunda yapılır.
class GirdiIsi {
 public:
  GirdiIsi();
  ~GirdiIsi();
  GirdiIsi(const GirdiIsi&) = delete;
  GirdiIsi& operator=(const GirdiIsi&) = delete;

  // Bir okuyucuyu bu iş parçacığında başlatır; durdurulunca iptal edilir.
  void baslat(Gorev<void> okuyucu);
  // Durduruldu mu: okuyucular her olaydan önce bakar (önbellekten okunan olaylarda iptal noktası
  // yoktur).
  const std::shared_ptr<std::atomic<bool>>& durdu() const { return dur_; }
  // Okuyucuları iptal eder ve iş parçacığının bitmesini en çok `sure` bekler (bekletir: oturumun
  // yürütücüsünden `bloklu_calistir` ile çağrılır). Bir kez yapılır.
  void durdur(std::chrono::milliseconds sure);

 private:
  std::shared_ptr<asio::io_context> io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> tutucu_;
  std::vector<std::thread> is_;
  std::shared_ptr<std::atomic<bool>> dur_ = std::make_shared<std::atomic<bool>>(false);
  // Yalnız iş parçacığının kendisinde.
  std::vector<std::shared_ptr<asio::cancellation_signal>> sinyaller_;
};

// Bir host oturumunun görevlerinin paylaştığı durum.
struct OturumOrtagi {
  std::shared_ptr<OturumSunucusu> sunucu;
  Baglanti quic;
  std::shared_ptr<KontrolYazici> yazici;
  std::shared_ptr<PaylasilanVideoDurumu> video;
  std::shared_ptr<GorevGrubu> grup;
  bool tam_denetim = false;
  // Yalnız kalıcı şifreyle açılan oturumlarda.
  UzakBagKancasi uzak_bag;
  // Dosya aktarımı ve pano: aktarım iletileri (etiketler 11–15, 21–23, 25) ve dosya verisi
  // akışları buraya gider.
  std::shared_ptr<AktarimDurumu> aktarim;
  // İlk girdi akışı gelince kurulur; oturumun sonunda durdurulur. Durdurulduktan sonra gelen girdi
  // akışı okunmaz.
  std::shared_ptr<GirdiIsi> girdi_isi;
  bool girdi_durdu = false;
};

void oturum_bitti_isaretle(PaylasilanVideoDurumu& v);

// Host iş parçacığı ve çerçeve kanalı (kapasite 1). İş parçacığı oturumun başında (ya da kanıt
// beklenirken, `ResimHazirligi`) başlar: ilk tam yakalama ve ilk kodlama, açılış iletileri
// hazırlanırken yapılır. Çerçeve göndericisi açılış iletilerinden sonra çalışır; o zamana dek ilk
// parça kanalda bekler, ikincisi teslimde bekletir.
//
// Bırakılırsa (eşyordam yok edilirse) iş yine durdurulur; kendi ihtiyacı olan her şeyi paylaşılan
// göstergelerle tutar.
struct HostIsParcacigi {
  std::shared_ptr<KareKanali> kanal;
  std::shared_ptr<Bos> sonuc = std::make_shared<Bos>();
  std::shared_ptr<PaylasilanVideoDurumu> video;
  std::optional<std::future<void>> bitti;
  // Yalnız hazırlıkta: işin, yakalamaya başlamadan önce seçtiği birincil ekranla yaptığı liste.
  std::optional<std::future<OturumMesaji::EkranListesi>> liste;
  HostIsParcacigi() = default;
  HostIsParcacigi(const HostIsParcacigi&) = delete;
  HostIsParcacigi& operator=(const HostIsParcacigi&) = delete;
  ~HostIsParcacigi();
};

// `video`yu ve kanalı kurup resim işini bir resim iş parçacığında başlatır. `birincil`: iş önce
// birincil ekranı seçer ve ekran listesini (`liste`) yapar (oturumun kendisi seçmeden başlayan
// hazırlıkta; liste sonra yakalamanın kilidini beklemez).
void is_parcacigini_baslat(HostIsParcacigi& h, OturumSunucusu& s, std::shared_ptr<PaylasilanVideoDurumu> video,
                           std::uint32_t ust_hiz, bool karo, bool birincil, asio::any_io_executor ex);
// İşi durdurur ve bekler: oturum bitti, kanal kapandı (teslimde bekleyen de uyanır).
Gorev<void> is_parcacigini_durdur(HostIsParcacigi& h);

// Kanıt beklenirken başlatılmış resim işi: izleyicinin merhabası gelince (sürümü karo kipini
// belirler) iş parçacığı ekranı yakalamaya ve ilk resmi kodlamaya başlar; kanıt gelip izleyici
// kabul edilince oturum onu devralır, ilk resim hazırdır. Ekrandan hiçbir şey kabulden önce
// çıkmaz: parçalar çerçeve kanalında kalır, onu ancak kabulden sonra çalışan çerçeve göndericisi
// okur; kanal dolunca iş teslimde bekler (kanıtsız bir karşı taraf en çok iki parçalık iş
// yaptırır). Kanıtlanmayan el sıkışmanın hazırlığı durdurulup atılır ve o zamandan bir saniye
// geçmeden yenisi kurulmaz: kanıt vermeden bağlanıp kopan biri hostu saniyede birden çok
// yakalamaya zorlayamaz. Yerel kullanıcı onayı isteyen hostta hazırlık yapılmaz.
struct ResimHazirligi {
  const OturumBaglantisi* baglanti = nullptr;
  bool karo = false;
  HostIsParcacigi is;
};

inline constexpr std::chrono::seconds HAZIRLIK_ARALIGI{1};

// Koşullar uygunsa (QUIC bağlantısı, yakalama kaynağı, boş oturum yeri, başka hazırlık yok,
// onay kancası yok, son atılan hazırlıktan bu yana bir saniye) hazırlığı başlatır.
void resim_hazirligini_baslat(OturumSunucusu& s, const std::shared_ptr<OturumBaglantisi>& baglanti,
                              std::uint16_t izleyici_surumu, asio::any_io_executor ex);
// Yuvadaki hazırlığı alır (kimin olursa olsun); yuva boşalır.
std::shared_ptr<ResimHazirligi> resim_hazirligini_al(OturumSunucusu& s);
// Bu bağlantının hazırlığı hâlâ yuvadaysa (oturuma geçmediyse) durdurur ve atar.
Gorev<void> resim_hazirligini_birak(OturumSunucusu& s, const OturumBaglantisi* baglanti);

// Görevler.
Gorev<void> gelen_mesajlari_isle(std::shared_ptr<OturumOrtagi> o, std::shared_ptr<OkumaYarisi> okuma);
Gorev<void> akislari_karsila(std::shared_ptr<OturumOrtagi> o);
// Bir girdi akışını (tür baytından sonrası) oturumun girdi iş parçacığında okumaya başlar.
void girdi_akisini_baslat(OturumOrtagi& o, std::shared_ptr<AlmaAkisi> akis);
// Girdi iş parçacığını durdurur (varsa); oturumun sonunda.
Gorev<void> girdi_isini_durdur(OturumOrtagi& o);
Gorev<void> kesilmeyi_bekle(std::shared_ptr<OturumOrtagi> o);
Gorev<void> paylasim_kesilince_bitir(std::shared_ptr<OturumOrtagi> o, PaylasimSorgusu sorgu);
// Çerçeve göndericisi: kanal kapanınca ya da oturum bitince hatasız, gönderim hatasında hatayla.
Gorev<Bos> kareleri_gonder(std::shared_ptr<OturumOrtagi> o, std::shared_ptr<KareKanali> kanal);

}  // namespace kestrova::host_ic
