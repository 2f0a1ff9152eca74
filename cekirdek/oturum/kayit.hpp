// Hostun sinyal sunucusuna kaydı ve sunucunun buluşmasından gelen (aktarılan) oturumlar.
//
// `host_kaydol` host süreci boyunca çalışır: sunucuya bağlanır, kaydolur, bağlantıyı açık tutup
// `Gelen` belirteçlerini bekler; her belirteç için bağımsız bir `aktarici_oturumu` başlar.
// Başarısız her deneme (ya da biten bir kayıt) durum metnine yazılır ve artan bir beklemeden sonra
// yeniden denenir: 3 s'den başlar, her beklemeden sonra iki katına çıkar, en çok 15 s; her bekleme
// ±%20 sarsılır. Kaydı kabul edilmiş bir deneme bitince bekleme yeniden 3 s olur.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cekirdek/baglanti/aktarma.hpp"
#include "cekirdek/baglanti/imza.hpp"
#include "cekirdek/baglanti/sinyal.hpp"
#include "cekirdek/oturum/internet_durumu.hpp"
#include "cekirdek/oturum/oturum.hpp"
#include "cekirdek/tasima/tasima.hpp"
#include "cekirdek/tel/asenkron.hpp"
#include "cekirdek/tel/bekleme.hpp"
#include "cekirdek/tel/kilitli.hpp"

namespace kestrova {

inline constexpr std::string_view KAYIT_SURUMU = "0.1.0";
inline constexpr std::size_t KAYIT_IMZA_GIRDISI_BOYU = 47;

namespace metin {
inline constexpr std::string_view SUNUCUYA_BAGLANILIYOR = "Sunucuya bağlanılıyor…";
inline constexpr std::string_view INTERNETTEN_BAGLANILABILIR = "İnternetten bağlanılabilir";
inline constexpr std::string_view KAYIT_SUNUCUYA_ULASILAMADI = "sunucuya ulaşılamadı";
inline constexpr std::string_view AKTARICIDAN_BAGLANTI_GELMEDI = "aktarıcıdan bağlantı gelmedi";
inline constexpr std::string_view UC_KAPANDI = "uç kapandı";
}  // namespace metin

// "İnternet bağlantısı yok ({})"
std::string internet_yok_metni(std::string_view hata);

std::shared_ptr<InternetHucresi> internet_hucresi_kur(bool sunucu_var);

// Kayıt imzasının girdisi: kayıt etiketi ‖ kayıt bağlantısından dışa aktarılan 32 bayt (47 bayt).
std::array<std::uint8_t, KAYIT_IMZA_GIRDISI_BOYU> kayit_imza_girdisi(const Baglayici& e);

struct KayitAyari {
  // Yeniden deneme beklemeleri bu saatle; boş: gerçek saat.
  std::shared_ptr<Saat> saat;
  // Her beklemenin çarpanı, [0.8, 1.2) aralığından; boş: her bekleme için yeni bir tekdüze çekiliş.
  std::function<double()> carpan;
  BeklemeSuresi baglanti_siniri = std::chrono::seconds(8);
  // Kayıt yanıtının üst sınırı.
  BeklemeSuresi yanit_siniri = std::chrono::seconds(8);
  // Aktarılan oturumda görüntüleyicinin bağlantısı için en uzun bekleme.
  BeklemeSuresi aktarici_bekleme = std::chrono::seconds(15);
  DelikAyari delik;
  AdCozucu ad_cozucu;  // boş: işletim sisteminin çözücüsü
  // Sunucunun verdiği numarayı bir sonraki başlangıç için saklar (numara dosyaları); sonucu
  // önemsenmez. Boş: saklanmaz.
  std::function<void(std::uint32_t)> numara_kaydet;
  // "aktarıcı: {}" satırları; boş: standart hataya.
  std::function<void(const std::string&)> hata_yazici;
  UcSecenekleri uc_secenekleri;
};

// Kayıt görevi: iptal edilene dek sürer, hiçbir hata onu bitirmez. `host` hostun adı, anahtarı,
// numara hücresi, meşgul bayrağı ve bağlantı dağıtımı için; `internet` durum hücresi.
Gorev<void> host_kaydol(std::string sunucu_adresi, std::shared_ptr<OturumSunucusu> host,
                        std::shared_ptr<InternetHucresi> internet, KayitAyari ayar = {});

// Bir `Gelen` belirteci için aktarılan oturum: buluşma (host rolüyle), o sokette sunucu ucu,
// görüntüleyicinin bağlantısı (en çok `aktarici_bekleme`), bağlantının dağıtımı ve kapanana dek
// ucun açık tutulması. Kurulum başarısızsa "aktarıcı: {}" satırı yazılır.
Gorev<void> aktarici_oturumu(SoketAdresi aktarici, std::uint64_t belirtec, std::shared_ptr<OturumSunucusu> host,
                             KayitAyari ayar = {});

}  // namespace kestrova
