// Tepsi süreci (`tepsi` komutu): kullanıcı oturumu başına bir tane. Hostun yerel kanalına istemci
// olarak bağlanır ve kendini tepsi olarak tanıtır (onay yanıtları yalnız tepsiden sayılır); bildirim
// alanı simgesini ve menüsünü gösterir; tek bir küçük, hep üstte pencere tutar: gizli, oturum şeridi
// ya da onay istemi.
//
// İş parçacıkları: pencerenin olay döngüsü (ana iş parçacığı; `TepsiDurumu`nun sahibi), kanal
// istemcisinin çalışma zamanı, kanal olaylarını kuyruğa aktaranlar, sürüm denetimi (her 21600 s)
// ve şeridi gizli tutan iş parçacığı (her 200 ms). Birbirlerine yalnız `TepsiOlayi` kuyruğu, bir
// kez yazılan pencere hücresi (yenileme istekleri için), şeridin gizli bayrağı (atomik) ve kanal
// aynasının kendi kilitleriyle dokunurlar.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "cekirdek/oturum/host_olayi.hpp"
#include "cekirdek/tel/hata.hpp"
#include "kestrova/arayuz/bildirim_simgesi.hpp"
#include "kestrova/arayuz/pencere.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"
#include "kestrova/tepsi/tepsi_modeli.hpp"

namespace kestrova {

inline constexpr std::string_view HIZMETE_BAGLANILAMADI = "Kestrova hizmetine bağlanılamadı";
inline constexpr std::chrono::seconds SURUM_DENETIM_ARALIGI{21600};

// Pencere hazır olunca bir kez yazılan hücre: üreticiler olay koyduktan sonra pencereyi yeniler;
// pencere daha yokken yenileme atlanır, olay kuyrukta bekler.
class PencereHucresi {
 public:
  void koy(std::shared_ptr<Yenileyici> y) {
    std::lock_guard k(kilit_);
    if (!y_) y_ = std::move(y);
  }
  void yenile() const {
    std::shared_ptr<Yenileyici> y;
    {
      std::lock_guard k(kilit_);
      y = y_;
    }
    if (y) y->yenile();
  }

 private:
  mutable std::mutex kilit_;
  std::shared_ptr<Yenileyici> y_;
};

using TepsiKuyrugu = SinirsizKanal<TepsiOlayi>;

// Tepsinin host bağlantısı: her karede aynadan okunanlar ve istek gönderme (göndereni yoksa istek
// sessizce düşer).
class TepsiBaglantisi {
 public:
  virtual ~TepsiBaglantisi() = default;
  virtual HostGoruntusu oku() const = 0;
  virtual void gonder(const TepsiIstegi& istek) = 0;
};

// Tepsi penceresinin dış dünyası (sınamalar kendilerininkini verir).
struct TepsiCevresi {
  std::function<TepsiZamani()> saat = [] { return TepsiSaati::now(); };
  // Süreci bitirir (gerçekte döndürmez).
  std::function<void(int kod)> cik;
  std::function<void()> ana_pencereyi_baslat;
  std::function<void(std::chrono::milliseconds)> uyu = [](std::chrono::milliseconds s) {
    std::this_thread::sleep_for(s);
  };
};

struct TepsiPenceresiGirdisi {
  std::shared_ptr<TepsiKuyrugu> olaylar;
  std::shared_ptr<PencereHucresi> hucre;
  std::unique_ptr<TepsiBaglantisi> baglanti;
  bool kapat_ogesi_var = true;
  TepsiCevresi cevre;
};

// Tepsi penceresinin seçenekleri: "Kestrova", uygulama adı "Kestrova tepsi", 300 × 46, kenarsız,
// boyutlanmaz, hep üstte, görev çubuğunda yok, gösterilince etkinleşmez, gizli başlar, saydam
// temizlenir; arayüz takımının durumu veri klasöründe, 30 s'de bir kaydedilir.
PencereSecenekleri tepsi_pencere_secenekleri();

// Pencerenin kurucusu: yazılar, görünüm, hücre, şeridi gizli tutan iş parçacığı, simge ve menü,
// logo dokusu.
PencereKurucu tepsi_penceresi_kurucusu(TepsiPenceresiGirdisi girdi);

// Bildirim alanı simgesinin ve menünün işleyicileri: olayı kuyruğa koyar ve pencereyi yeniler.
SimgeIsleyicileri tepsi_isleyicileri(std::shared_ptr<TepsiKuyrugu> olaylar, std::shared_ptr<PencereHucresi> hucre);

// Sürüm denetimi: hemen, sonra her 21600 s. İmzalı yapı numarası bu programınkinden büyükse
// `YeniSurum` koyar. Hatalar sessizdir.
using SurumDenetleyici = std::function<Sonuc<Surum>()>;
void surum_izle(std::stop_token dur, const SurumDenetleyici& denetle, std::uint64_t yapi_numarasi,
                TepsiKuyrugu& olaylar, const PencereHucresi& hucre,
                std::chrono::milliseconds aralik = SURUM_DENETIM_ARALIGI);

// Bu programın kendisini argümansız başlatır ve bırakır; program yolu bulunamazsa bir şey olmaz.
void ana_pencereyi_baslat();

// `tepsi` komutu. Oturumda başka bir tepsi çalışıyorsa hemen başarı; kanal yoksa
// "Kestrova hizmetine bağlanılamadı". "Kapat" ya da kopan kanal süreci 0 koduyla bitirir.
Bos tepsiyi_calistir();

}  // namespace kestrova
