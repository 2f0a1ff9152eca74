// Hostun çalışma zamanı, QUIC uç noktasının açılışı ve konsol hostunun döngüsü.
//
// Çalışma zamanı süreç başına birdir: her mantıksal işlemciye bir işçi (ağ görevleri, zamanlayıcılar)
// ve engelleyen işler için ayrı bir havuz (yükseltilmiş yeniden başlatma, dosya işleri). Süreç
// bitene dek yaşar.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "cekirdek/oturum/oturum.hpp"
#include "cekirdek/tasima/tasima.hpp"
#include "cekirdek/tel/asenkron.hpp"
#include "cekirdek/tel/hata.hpp"
#include "cekirdek/tel/kilitli.hpp"
#include "kestrova/boru/host_durumu.hpp"

namespace kestrova {

class CalismaZamani {
 public:
  // `isci` 0: mantıksal işlemci sayısı.
  static Sonuc<std::shared_ptr<CalismaZamani>> kur(std::size_t isci = 0);
  ~CalismaZamani();
  CalismaZamani(const CalismaZamani&) = delete;
  CalismaZamani& operator=(const CalismaZamani&) = delete;

  asio::any_io_executor yurutucu();
  // Engelleyen işlerin havuzu.
  asio::any_io_executor bloklu();

  // Görevi işçilerde sonuna kadar çalıştırır; bu iş parçacığı bekler.
  template <class T>
  T bekle(Gorev<T> gorev) {
    // Sonuc varsayılanla kurulamadığından sonuç görevin içinden verilir.
    auto soz = std::make_shared<std::promise<T>>();
    auto gelecek = soz->get_future();
    asio::co_spawn(yurutucu(), sona_dek(std::move(gorev), soz), asio::detached);
    return gelecek.get();
  }

 private:
  CalismaZamani() = default;
  template <class T>
  static Gorev<void> sona_dek(Gorev<T> gorev, std::shared_ptr<std::promise<T>> soz) {
    try {
      soz->set_value(co_await std::move(gorev));
    } catch (...) {
      soz->set_exception(std::current_exception());
    }
  }
  struct Ic;
  std::unique_ptr<Ic> ic_;
};

// Yeni süreç eski sürecin bıraktığı kapıyı bu aralıkla ve bu kadar ek denemeyle bekler.
inline constexpr std::chrono::milliseconds UC_DENEME_ARALIGI{250};
inline constexpr int UC_DENEME_SINIRI = 40;

// Uç açma denemesi (sınamalarda değiştirilebilir): verilen kapıda bir sunucu ucu.
using UcKurucu = std::function<Sonuc<Uc>(std::uint16_t kapi)>;
// 0.0.0.0:kapi üzerinde "kestrova/1" sunucu ucu.
Sonuc<Uc> host_ucu_ac(std::uint16_t kapi);

// Hostun QUIC ucunu açar. Devir yoksa tek deneme; devirde (eski süreç kapıyı daha tutarken) ilk
// denemeden sonra en çok 40 deneme daha, 250 ms arayla. Son denemenin hatası döner.
Gorev<Sonuc<Uc>> host_uc_noktasi_ac(std::uint16_t kapi, bool devir_var, UcKurucu kurucu = host_ucu_ac,
                                    std::chrono::milliseconds aralik = UC_DENEME_ARALIGI);

// Konsol döngüsünün dış dünyası: satır yazıcı ve yeniden başlatmada süreci bitiren işlev
// (sınamalar kendilerininkini verir).
struct KonsolCikisi {
  std::function<void(const std::string&)> satir_yaz;  // satır sonu dahil değildir
  std::function<void()> yeniden_baslatmada_bitir;
  // Çıktı bir günlük dosyasına gidiyorsa (hizmet kipi) şifreler orada açık durmaz.
  bool sifreyi_gizle = false;
};
// Standart çıktı; yeniden başlatmada 800 ms sonra süreç 0 koduyla hemen biter.
KonsolCikisi konsol_cikisi(bool sifreyi_gizle);

// Günlüğe giden şifrenin yerine yazılan metin (uzunluğu da belli etmez).
inline constexpr std::string_view GIZLI_SIFRE = "******";

// Olay yayını: konsol döngüsünün her olayı yeniden yayımladığı yer (hizmet kipinde boru dinler).
// Alıcı yoksa kopya düşer.
using OlayYayini = std::function<void(const HostOlayi&)>;

// Olay kanalı kapanıp boşalana dek olayları yazar, yayımlar ve bağlı hücresini günceller.
void konsol_host_calistir(HostOlayKanali& kanal, const OlayYayini& yayin, BagliHucresi& bagli,
                          const KonsolCikisi& cikis);

// Bir olayın konsol satırı.
std::string olay_satiri(const HostOlayi& olay, bool sifreyi_gizle);

}  // namespace kestrova
