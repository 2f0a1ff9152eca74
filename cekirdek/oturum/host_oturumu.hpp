// Hostun kabul edilmiş oturumu: kapanış kodları ve izleyicinin gösterdiği kesilme metni, tek
// yönlü akışların tür baytları, host iş parçacığının resim üretimi (H.264 ve karo döngüleri) ve
// çerçeve göndericisinin saf parçaları.
//
// Hafif bir başlıktır (Asio yok): görüntüleyici tarafı da `kesilme_metni` için bunu içerir.
// Oturumun görevleri (istekler, girdi akışı, çerçeve göndericisi) cekirdek/oturum/host_oturumu*.cpp
// ve kare_gonderici.cpp içindedir; el sıkışma onları `oturumu_yurut` ile başlatır.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cekirdek/goruntu/yakalama.hpp"
#include "cekirdek/oturum/hiz.hpp"
#include "cekirdek/tel/hata.hpp"
#include "cekirdek/tel/mesaj.hpp"

namespace kestrova {

struct KapanmaNedeni;
struct OturumSunucusu;

// ---------------------------------------------------------------------------------------------
// Kapanış kodları ve gerekçeleri (0 "bitti" ve 0 "mesgul" cekirdek/oturum/oturum.hpp'dedir).

inline constexpr std::uint64_t KAPANIS_KESILDI = 1;
inline constexpr std::string_view GEREKCE_KESILDI = "kesildi";
inline constexpr std::string_view GEREKCE_PAYLASIM_KALDIRILDI = "kesildi: paylasim kaldirildi";
inline constexpr std::uint64_t KAPANIS_OTURUM = 2;
inline constexpr std::string_view GEREKCE_OTURUM = "oturum";

namespace metin {
inline constexpr std::string_view PAYLASIM_KALDIRILDI = "Paylaşım kaldırıldı; bağlantı kesildi";
inline constexpr std::string_view KARSIDAN_KESILDI = "Bağlantı karşı taraftan kesildi";
inline constexpr std::string_view BAGLANTI_KAPANDI = "bağlantı kapandı";
inline constexpr std::string_view YALNIZ_KALICI_SIFRE = "Bu bilgisayar yalnız kalıcı şifreyle hesaba bağlanabilir";
inline constexpr std::string_view GECERSIZ_ISTEK = "geçersiz istek";
inline constexpr std::string_view ZATEN_YONETICI = "Bu bilgisayarda Kestrova zaten yönetici yetkisiyle çalışıyor";
inline constexpr std::string_view YETKI_ISTENEMIYOR = "Bu sürüm yönetici yetkisi isteyemiyor";
inline constexpr std::string_view DOSYA_AKTARIMI_KAPALI = "Bu bilgisayarda dosya aktarımı kapalı";
inline constexpr std::string_view ARKA_IS_YAPILAMADI = "arka plan işi tamamlanamadı";
}  // namespace metin

// İzleyicinin hostun kapanış gerekçesi için gösterdiği metin. Yalnız karşı tarafın (hostun)
// uygulama kapanışında gerekçeye bakılır; kod bakılmaz.
std::string kesilme_metni(const KapanmaNedeni& neden);
// Aynı kural, yalın değerlerle: `host_kapatti` karşı tarafın uygulama kapanışı mı.
std::string kesilme_metni(bool host_kapatti, std::string_view gerekce);

// ---------------------------------------------------------------------------------------------
// Tek yönlü akışların ilk baytı.

enum class AkisTuru : std::uint8_t {
  Girdi = 0,  // izleyiciden hosta, çerçeveli GirdiOlayi'lar
  H264 = 1,   // hosttan izleyiciye, bir H.264 parçası
  Dosya = 2,  // iki yönde de dosya verisi
  Karo = 3,   // hosttan izleyiciye, bir karo güncellemesi parçası
};
inline constexpr std::int32_t GIRDI_AKISI_ONCELIGI = 10;
inline constexpr std::int32_t RESIM_AKISI_ONCELIGI = 0;
inline constexpr std::int32_t DOSYA_AKISI_ONCELIGI = -5;

// Karo kipi: izleyicinin sürümü en az 3 ve `KESTROVA_KARO` tam olarak "0" değil (`ortam` boş:
// değişken yok).
bool karo_kipi_mi(std::uint16_t izleyici_surumu, const char* ortam);
// `KESTROVA_IZ` kurulu ve geçerli bir UTF-8 metni mi.
bool iz_acik_mi(const char* ortam);

// Açılıştaki hız durumu: tavan ust/4 (120…1500), ilk RTT 40 ms'den kısaysa min(ust, 3000)'e dek.
OturumVideoDurumu oturum_video_durumu_kur(std::uint32_t ust_hiz, Sure ilk_rtt, bool karo);

// ---------------------------------------------------------------------------------------------
// Host iş parçacığı: resim üretimi.

// Çerçeve göndericisine verilen bir parça.
struct ParcaKaydi {
  Baytlar veri;
  ParcaBasligi baslik;
  bool karo = false;
};

enum class DonguSonucu { Bitti, KaroyaGec, H264eGec };

// Host iş parçacığının bir kez aldıkları. Saat ve uyku testlerde sahtelenir.
struct UretimOrtami {
  std::shared_ptr<PaylasilanVideoDurumu> video;
  std::mutex* yakalayici_kilidi = nullptr;  // yakalama kaynağının kilidi (oturum sunucusunda)
  std::shared_ptr<Yakalayici> yakalayici;
  // Parçayı çerçeve göndericisine verir; kanal doluyken bekler. false: gönderici gitti.
  std::function<bool(ParcaKaydi)> teslim;
  std::uint32_t ust_hiz = UST_HIZ;
  bool karo = false;  // bu oturumda karo kipine geçilebilir
  bool iz = false;    // saniyede bir istatistik satırı
  SatirYazici iz_yazici;
  // Boş değilse H.264 döngüsü aşama sürelerini bu dosyaya yazar (asama_olcumu.hpp).
  std::string olcum_dosyasi;
  std::function<TekduzeAn()> simdi;                            // boş: steady_clock
  std::function<void(Sure)> uyu;                               // boş: this_thread::sleep_for
  std::function<std::uint64_t()> duvar_saati;                  // boş: sistem saati, µs
};

// Döngülerin sayaçları; kip geçişlerinde korunur.
struct UretimSayaclari {
  std::uint32_t h264 = 0;
  std::uint32_t karo = 0;
};

// H.264 döngüsü ve karo döngüsü: her biri kendi kodlayıcısıyla / planlayıcısıyla başlar.
Sonuc<DonguSonucu> h264_kare_dongusu(UretimOrtami& o, std::uint32_t& sayac);
Sonuc<DonguSonucu> karo_kare_dongusu(UretimOrtami& o, std::uint32_t& sayac);
// İş parçacığının gövdesi: karo izinliyse karo döngüsüyle başlar, geçişleri yürütür.
Bos resim_uret(UretimOrtami& o);

// ---------------------------------------------------------------------------------------------
// Çerçeve göndericisinin saf parçaları.

// Bir parçanın datagramı: karo güncellemesinde önde FF FF, sonra kare_parcasi_yap biçimi.
Baytlar parca_datagrami(const ParcaKaydi& p);

// Açık resim akışları, gönderim sırasıyla. `Akis`ın `sifirla(kod)` işlemi olmalı.
template <class Akis>
struct AcikAkis {
  std::uint32_t sira = 0;
  Akis akis;
};

// Yoldakiler listesinde artık olmayan parçaların akışlarını 0 koduyla sıfırlar ve listeden
// çıkarır; kalanların sırası korunur. Liste yerinde süzülür (her parçada yeni bir kuyruk kurulmaz).
template <class Akis>
void bayat_akislari_sifirla(std::deque<AcikAkis<Akis>>& acik, const std::vector<std::uint32_t>& yolda) {
  std::erase_if(acik, [&](AcikAkis<Akis>& a) {
    if (std::find(yolda.begin(), yolda.end(), a.sira) != yolda.end()) return false;
    a.akis.sifirla(0);
    return true;
  });
}

// ---------------------------------------------------------------------------------------------
// Oturumun ortak işleri.

// Ekran listesi: kaynağın kilidi altında ekranlar ve seçili dizin; sonra (kilitler hiç birlikte
// tutulmadan) girdi uygulayıcısına seçili ekran ya da, dizin listenin dışındaysa, hiçbiri.
OturumMesaji::EkranListesi ekran_listesi_yap(OturumSunucusu& sunucu);

// Oturumun standart hata satırlarının ("oturum bitti: …", "ekran seçilemedi: …") gittiği yer;
// boş: standart hata.
void host_satir_yazicisi_kur(SatirYazici yazici);
void host_satiri_yaz(const std::string& satir);

// ---------------------------------------------------------------------------------------------
// Denetim akışına yazılan iletilerin boyu.

// Kodlanmış bir ileti bir çerçeveye sığmazsa karşının okuyucusu akışı bırakır: gönderenler önce
// bakar. Klasör listesi sığana dek sondan kısaltılır (true: kısaltıldı).
bool klasor_listesini_sigdir(OturumMesaji::KlasorListesi& liste, std::size_t sinir);

}  // namespace kestrova
