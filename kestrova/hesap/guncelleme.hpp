// Güncelleyici: imzalı sürüm bilgisi, doğrulanmış indirme ve program dosyasının değiştirilmesi.
//
// Hesap sunucusu `kestrova/surum` yolunda imzalı bir zarf yayımlar: {"belge": sürüm belgesinin
// metni, "imza": o metnin baytları üzerinde Ed25519 imzası (dolgulu standart base64)}. İmza
// güncelleme anahtarıyla (sunucu_guveni.hpp) belge okunmadan önce denetlenir; imzasız bir belgenin
// hiçbir şeyi okuyucuya ulaşmaz. İndirme (`kestrova/indir`) 64 KiB'lık parçalarla akar, SHA-256'sı
// aynı parçalarla hesaplanır; boyu ve özeti imzalı bilgiyle karşılaştırılır ve kurulumdan hemen
// önce yeniden denetlenir.
//
// İndirme klasörü kullanıcıya özel geçici klasördeki `Kestrova-guncelleme` (0700, sahibi denetlenir;
// paylaşılan /tmp değil); dosya "Kestrova {yapı}.exe", bağlantı izlenmeden açılır. Aynı anda tek
// indirme yapılır (süreçler arası kilit). Kurulum: gözetimsiz erişim hizmeti kuruluysa yeni dosya
// yönetici olarak `hizmet kur --veri <veri klasörü>` ile çalıştırılır; değilse çalışan program
// dosyası ".eski" uzantısına taşınır, yenisi onun yerine kopyalanır (0755; kopya olmazsa eskisi
// geri taşınır). İki durumda da program `--yeniden` ile yeniden başlar; artıklar ana pencerenin
// bir sonraki açılışında silinir (`guncelleme_artiklarini_sil`).
//
// Her işlem bloklayıcıdır ve pencerenin ya da tepsinin bir iş parçacığında veya bir konsol
// komutunda çalışır. `ilerleme` tek paylaşılan nesnedir: indirme yazar, pencere okur.
//
// Linux'ta program dosyasının sürüm kaynağı (Windows'un PE sürüm bilgisi) yoktur; yapı numarası
// yalnız `surum` komutunun çıktısıyla öğrenilir.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cekirdek/tel/hata.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"

namespace kestrova {

inline constexpr std::string_view GUNCELLEME_ANAHTARI_YOK = "güncelleme anahtarı yok";
inline constexpr std::string_view IMZA_GECERSIZ = "Sürüm bilgisinin imzası geçersiz; güncelleme yapılmadı";
inline constexpr std::string_view OZET_TUTMUYOR =
    "İndirilen dosya imzalı sürüm bilgisiyle tutmuyor (değiştirilmiş olabilir); kurulmadı";
inline constexpr std::string_view ANAHTAR_BOYU_HATASI = "anahtar 32 bayt olmalı";
inline constexpr std::string_view SURUM_BILGISI_GECERSIZ = "sürüm bilgisi geçersiz";

// Bu yapının numarası ve sürüm metni ("0.1.0 (1794833193)").
std::uint64_t yapi_numarasi();
std::string surum_metni();
// UTC takvim günü "GG.AA.YYYY" (ayarlar sayfası yapı numarasını böyle gösterir; dosya panelinin
// `tarih_metni`si yerel saatle ve başka kurallarla çalışır).
std::string utc_tarih_metni(std::uint64_t saniye);

// Yayımlanmış ve doğrulanmış sürüm bilgisi.
Sonuc<Surum> surum_denetle();
// Bu yapıdan yeni (yapı numarası büyük) bilgi; yoksa yok.
Sonuc<std::optional<Surum>> guncelleme_var_mi();

// Doğrulanmış indirme: dosyanın yolu ve doğrulandığı boy ile özet.
struct IndirilenGuncelleme {
  std::filesystem::path dosya;
  std::uint64_t boyut = 0;
  std::string sha256;
};

struct IndirmeAyari {
  int deneme = 3;
  std::chrono::milliseconds ara = std::chrono::seconds(2);        // denemeler arası
  std::chrono::milliseconds baglanma = std::chrono::seconds(10);  // bağlantı kurma
  std::chrono::milliseconds okuma = std::chrono::seconds(30);     // bir okumada en çok bekleme
};

// En çok üç deneme; her deneme sürüm bilgisini yeniden sorar. `ilerleme` her denemenin başında 0
// olur ve yazılan her parçadan sonra toplamı tutar.
Sonuc<IndirilenGuncelleme> guncellemeyi_indir(const Surum& surum, std::atomic<std::uint64_t>& ilerleme,
                                             const IndirmeAyari& ayar = {});

// Kurulumun dış dünyası (sınamalar kendi programlarını ve yeniden başlatmalarını verir).
struct KurulumOrtami {
  std::function<bool()> hizmet_kurulu;
  std::function<Sonuc<std::filesystem::path>()> program;  // çalışan program dosyası
  std::function<Sonuc<int>(const std::filesystem::path&, const std::vector<std::string>&)> yonetici_olarak;
  // Verilen program dosyasını (yoksa kurulu ya da çalışan programı) `--yeniden` ile başlatır;
  // gerçekte dönmez.
  std::function<void(const std::optional<std::filesystem::path>&)> yeniden_baslat;
};
KurulumOrtami kurulum_ortami();

// Dosyayı yeniden doğrular ve kurar; başarıda `yeniden_baslat` (süreç biter). Yalnız başarısızlıkta
// döner (sınamanın `yeniden_baslat`'ı dönerse başarıyla).
Bos guncellemeyi_kur(const IndirilenGuncelleme& indirilen, const KurulumOrtami& ortam = kurulum_ortami());

// İndirme klasörü ve eski program dosyasının yolu.
std::filesystem::path guncelleme_klasoru();
std::filesystem::path eski_program_yolu(const std::filesystem::path& program);
// Eski program dosyasını ve indirme klasörünü siler; hiçbir zaman başarısız olmaz.
void guncelleme_artiklarini_sil();

// Başka bir program dosyasının yapı numarası (`<program> surum` çıktısından); öğrenilemezse 0.
std::uint64_t yapi_numarasi_sor(const std::filesystem::path& program);

// Yapımcının imza anahtarı: dosya yoksa yaratılır (32 rastgele bayt, yalnız sahibine açık), varsa
// hiçbir zaman değiştirilmez. Açık anahtar, 64 küçük onaltılık hane.
Sonuc<std::string> guncelleme_anahtari_hazirla(const std::filesystem::path& anahtar_yolu);
// Belgeyi (okunduğu baytlarla) imzalar; imza dolgulu standart base64.
Sonuc<std::string> surum_imzala(const std::filesystem::path& surum_yolu, const std::filesystem::path& anahtar_yolu);

}  // namespace kestrova
