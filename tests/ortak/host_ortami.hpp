// Sinyal sunucusu testlerinin hostu ve izleyicisi: kaydolan bir host (gerçek oturum sunucusu,
// yakalayıcısız) ve bir Ulasim'dan el sıkışmayı sonuna dek yürüten bir izleyici.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cekirdek/baglanti/hedef.hpp"
#include "cekirdek/oturum/kayit.hpp"
#include "cekirdek/oturum/oturum.hpp"

namespace kestrova::test {

inline constexpr std::string_view HOST_SIFRESI = "abc234";

class HostOrtami {
 public:
  HostOrtami();

  // Kısa sınırlı bir kayıt ayarı; hata satırları ve saklanan numaralar bu nesneye yazılır.
  KayitAyari ayar();

  // host_kaydol'u `ex` üzerinde başlatır.
  void kaydol(asio::any_io_executor ex, std::string sunucu, KayitAyari ayar);
  // Kayıt görevini iptal eder ve bitmesini bekler.
  Gorev<void> durdur();
  // Durum hücresi `kosul`u sağlayana dek (en çok `sinir`) bekler; sağladıysa true.
  Gorev<bool> durum_bekle(std::function<bool(const std::optional<InternetDurumu>&)> kosul,
                          std::chrono::milliseconds sinir = std::chrono::seconds(20));
  // "aktarıcı: …" satırlarından biri gelene dek bekler.
  Gorev<bool> hata_satiri_bekle(std::chrono::milliseconds sinir = std::chrono::seconds(20));

  std::vector<std::string> hata_satirlari() const;
  std::vector<std::uint32_t> saklanan_numaralar() const;
  std::uint32_t numara() const { return sunucu->baglam.numara->load(); }
  const AcikAnahtar& acik() const { return sunucu->baglam.anahtar.acik(); }

  std::shared_ptr<HostOlayKanali> olaylar = std::make_shared<HostOlayKanali>();
  std::shared_ptr<OturumSunucusu> sunucu;
  std::shared_ptr<InternetHucresi> internet = internet_hucresi_kur(true);

 private:
  struct Paylasilan {
    mutable std::mutex kilit;
    std::vector<std::string> hatalar;
    std::vector<std::uint32_t> numaralar;
    asio::cancellation_signal iptal;
    bool basladi = false;
    bool bitti = false;
  };
  std::shared_ptr<Paylasilan> p_ = std::make_shared<Paylasilan>();
};

// Ulasim'daki uçla (yoksa yeni bir istemci ucuyla) bağlanır, şifreyle el sıkışır ve bağlantıyı
// "bitti" ile kapatır. `beklenen` Ulasim'dan gelir. `oturumda`, verilmişse, el sıkışmadan sonra
// bağlantı açıkken beklenir.
struct IzleyiciSonucu {
  Sonuc<GoruntuleyiciElSikismasi> el_sikisma = Hata("çalışmadı");
};
Gorev<IzleyiciSonucu> izleyici_oturumu(Ulasim u, std::string sifre,
                                       std::function<Gorev<void>()> oturumda = {});

}  // namespace kestrova::test
