// Sınamaların sinyal ve aktarıcı sunucusu: gerçek protokolü geri döngüde konuşur.
//
// QUIC ("kestrova-sinyal/1") üzerinde kayıt (imzası denetlenir), bakma ve durum sorgusu; UDP
// portunda buluşma (KSRL → KSRK, iki taraf katılınca KSKA) ve iki taraf arasında aktarma. Her
// başarısızlık dalını sınayabilmek için arıza anahtarları vardır. Kendi iş parçacığında çalışır;
// sınamalar süreç içinde kurar, `sinyal_sunucusu` programı da tek başına çalıştırır.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cekirdek/baglanti/imza.hpp"
#include "cekirdek/tasima/tasima.hpp"
#include "cekirdek/tel/mesaj.hpp"

namespace kestrova::test {

struct SinyalSunucusuAyari {
  std::string ip = "127.0.0.1";
  std::uint16_t quic_portu = 0;  // 0: boş bir port
  std::uint16_t udp_portu = 0;
  // Kayıtlı hosta verilecek numara; boş: anahtardan türetilen numara.
  std::function<std::uint32_t(const AcikAnahtar&)> numara_ver;

  // Arıza anahtarları.
  enum class Onay { Dogru, Yok, YanlisBelirtec, BaskaAdresten };
  Onay onay = Onay::Dogru;                 // katılma onayı
  bool karsi_adres_yok = false;            // KSKA hiç gönderilmez
  bool kara_delik = false;                 // KSKA, hiçbir şeyin yanıt vermediği adresleri taşır
  std::optional<std::string> kayit_hatasi; // Kayit'a Hata ile yanıt
  std::optional<SinyalMesaji> kayit_yaniti;  // Kayit'a bu iletiyle yanıt (ör. Kayitli'den önce Gelen)
  bool kayit_yanitsiz = false;             // Kayit'a hiç yanıt yok
  bool bul_yanitsiz = false;               // Bul'a hiç yanıt yok
  std::chrono::milliseconds yanit_gecikmesi{0};   // Kayit, Bul ve Durum yanıtları bu kadar geç
  double aktarma_kaybi = 0.0;              // aktarılan her datagramın düşme olasılığı
  std::chrono::milliseconds aktarma_gecikmesi{0};
  std::optional<std::chrono::milliseconds> kayit_omru;  // kabul edilen kayıtlar bu süre sonra kapanır
  // Kayıtlı bağlantıya boşta kalmasın diye arada bir yollanan (host'un yok saydığı) ileti.
  std::chrono::milliseconds canli_tutma{4000};
  // Kayitli/Bulundu'da bildirilen aktarıcı portu; 0: gerçek UDP portu.
  std::uint16_t bildirilen_aktarici = 0;
};

class SinyalSunucusu {
 public:
  // Kurulamazsa std::runtime_error.
  explicit SinyalSunucusu(SinyalSunucusuAyari ayar = {});
  ~SinyalSunucusu();
  SinyalSunucusu(const SinyalSunucusu&) = delete;
  SinyalSunucusu& operator=(const SinyalSunucusu&) = delete;

  SoketAdresi quic_adresi() const;
  // "127.0.0.1:port": sunucu_adresi_bul'un verdiği biçim.
  std::string adres() const;
  std::uint16_t udp_portu() const;

  // Gözlem (her iş parçacığından).
  struct Gozlem {
    std::size_t kayit = 0;               // kabul edilen kayıtlar
    std::size_t imza_reddi = 0;          // imzası tutmayan kayıtlar
    std::size_t bul = 0;
    std::vector<std::string> kapanis_nedenleri;  // bakma bağlantılarını istemcinin kapatış nedenleri
    std::size_t katilma_host = 0, katilma_izleyici = 0;
    std::size_t aktarilan = 0;           // aktarılan datagramlar
    std::size_t vazgec = 0;              // aktarıcıdan geçen '~' paketleri
    std::vector<std::uint32_t> kayitli_numaralar;  // şu an kayıtlı numaralar
    std::vector<std::size_t> durum_sorulari;       // her Durum sorusundaki numara sayısı
  };
  Gozlem gozlem() const;
  bool kayitli_mi(std::uint32_t numara) const;

  // Kayıtlı bütün bağlantıları şimdi kapatır (sunucu kaydı bitirdi).
  void kayitlari_kapat();
  // Kayıtlı bir hosta Hata gönderir.
  void kayitliya_hata(std::uint32_t numara, std::string metin);
  // Bir hostun kayıt bağlantısına elle ileti (ör. kayıtlıyken tanınmayan iletiler).
  void kayitliya_gonder(std::uint32_t numara, SinyalMesaji ileti);

  struct Ic;

 private:
  std::shared_ptr<Ic> ic_;
};

}  // namespace kestrova::test
