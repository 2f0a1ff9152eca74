// Sinyal sunucusuyla konuşmanın ağ yarısı: engelleyici işlerin havuzu, adres dönüşümleri, sunucu
// adresinin asenkron çözümü, sinyal bağlantısı (QUIC, "kestrova-sinyal/1", tek çift yönlü akış).
//
// Ağır bir başlıktır (Asio): yalnız bağlantı kodu içersin.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "cekirdek/baglanti/sinyal.hpp"
#include "cekirdek/tasima/tasima.hpp"
#include "cekirdek/tel/asenkron.hpp"
#include "cekirdek/tel/bekleme.hpp"
#include "cekirdek/tel/cerceve.hpp"  // sinyal_mesaji_oku, sinyal_mesaji_yaz
#include "cekirdek/tel/hata.hpp"
#include "cekirdek/tel/mesaj.hpp"

namespace kestrova {

// Sunucu bağlantısının ve her yanıtın üst sınırı.
inline constexpr std::chrono::seconds SINYAL_BEKLEME_SINIRI{8};
// Bakma ve durum sorgusunun kapanışı.
inline constexpr std::uint64_t SINYAL_KAPANIS_KODU = 0;
inline constexpr std::string_view SINYAL_KAPANIS_NEDENI = "tamam";

// Çalışma zamanının engelleyici işler için havuzu (süreç boyunca tek; birkaç iş parçacığı).
asio::thread_pool& engelleyici_havuz();

// `is`i engelleyici havuzda çalıştırır ve sonucunu çağıranın yürütücüsünde verir; çağıran görev
// beklerken hiçbir çalışma zamanı iş parçacığı bloklanmaz. İşin istisnası yeniden fırlatılır.
template <class F>
auto engelleyici_calistir(F is) -> Gorev<std::invoke_result_t<F&>> {
  using T = std::invoke_result_t<F&>;
  auto ex = co_await asio::this_coro::executor;
  struct Ortak {
    std::optional<T> deger;
    std::exception_ptr istisna;
  };
  auto ortak = std::make_shared<Ortak>();
  // g++ 12: co_await ifadesinin içinde lambda kurulmaz; başlatıcı önce adlı bir değişkene.
  auto baslatici = [ortak, ex, is = std::move(is)](auto isleyici) mutable {
    asio::post(engelleyici_havuz(), [ortak, ex, is = std::move(is), isleyici = std::move(isleyici)]() mutable {
      try {
        ortak->deger.emplace(is());
      } catch (...) {
        ortak->istisna = std::current_exception();
      }
      asio::post(ex, std::move(isleyici));
    });
  };
  auto bekleme = asio::async_initiate<const asio::use_awaitable_t<>&, void()>(std::move(baslatici),
                                                                               asio::use_awaitable);
  co_await std::move(bekleme);
  if (ortak->istisna) std::rethrow_exception(ortak->istisna);
  co_return std::move(*ortak->deger);
}

// İşletim sistemi türü taşımayan adres ile Asio adresi arasında.
SoketAdresi soket_adresi(const UdpAdresi& a);
UdpAdresi udp_adresi(const SoketAdresi& a);
// "1.2.3.4:5" ya da "[::1]:5".
std::string adres_metni(const SoketAdresi& a);
// İki adres aynı mı: aile, adres ve port; IPv6'da akış bilgisi ve kapsam da.
bool ayni_adres(const SoketAdresi& a, const SoketAdresi& b);

// Süreli UDP alma: `bitis`e dek bir datagram bekler.
struct UdpAlma {
  enum class Tur { Geldi, Sure, Hata } tur = Tur::Sure;
  std::size_t boy = 0;
  std::error_code hata;
};
Gorev<UdpAlma> udp_sureli_al(asio::ip::udp::socket& soket, std::span<std::uint8_t> tampon,
                             SoketAdresi& kaynak, std::chrono::steady_clock::time_point bitis);

// Sunucu adresi metnini çözer: metin bir soket adresiyse çözücü hiç çağrılmaz; değilse çözücü
// engelleyici havuzda çalışır. Boş çözücü: işletim sisteminin çözücüsü.
Gorev<Sonuc<SoketAdresi>> sunucu_adresi_cozumle(std::string metin, AdCozucu cozucu = {});

// Kurulmuş bir sinyal bağlantısı: uç, bağlantı ve iletilerin geçtiği tek akış. Yok edilince
// bağlantı ve uç kapanır.
struct SinyalBaglantisi {
  Uc uc;
  Baglanti baglanti;
  CiftYonluAkis akis;

  SinyalBaglantisi() = default;
  SinyalBaglantisi(SinyalBaglantisi&&) = default;
  SinyalBaglantisi& operator=(SinyalBaglantisi&&) = default;
  ~SinyalBaglantisi();
  // Hemen kapatır (beklemez).
  void kapat(std::uint64_t kod, std::string_view neden);
  // Akışı bırakır, bağlantıyı kapatır ve kapanışın bitmesini (en çok birkaç saniye) bekler, sonra
  // ucu kapatır. Bitmiş her bağlantı bununla kapatılmalı: kapanış sürerken kapatılan bir uç
  // taşımada kayıt bırakabiliyor.
  Gorev<void> kapat_bekle(std::uint64_t kod, std::string neden);
};

// İstemci ucu kurar, `hedef`e "kestrova" adıyla bağlanır (en çok `sinir`; geçerse `zaman_asimi`
// metniyle başarısız) ve çift yönlü akışı açar.
Gorev<Sonuc<std::unique_ptr<SinyalBaglantisi>>> sinyal_baglan(SoketAdresi hedef, BeklemeSuresi sinir,
                                                             std::string zaman_asimi,
                                                             UcSecenekleri secenek = {});

// Akıştan bir sinyal iletisi okur, en çok `sinir` kadar bekler; süre geçerse `zaman_asimi`.
Gorev<Sonuc<SinyalMesaji>> sinyal_yaniti_bekle(SinyalBaglantisi& b, BeklemeSuresi sinir,
                                              std::string zaman_asimi);

}  // namespace kestrova
