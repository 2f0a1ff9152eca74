// `sina` komutunun eşzamansız istemcisi (`betikli_sina`): yol, oturum görevleri, betik ve resim
// kaydı. Yol ve oturum çağrılabilir nesnelerle verilir; sınamalar sahteleriyle çalıştırır.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrova/goruntuleyici/baglan_surucu.hpp"
#include "kestrova/goruntuleyici/sina.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

namespace kestrova {

// Bir sınama oturumunun girdileri (ana oturum ve yetki sonrası yeniden bağlanma denemeleri).
struct SinaOturumIstegi {
  SurucuUlasimi ulasim;
  std::shared_ptr<CihazKimligi> kimlik;
  std::string sifre;
  std::optional<ImzaliBilet> bilet;  // yalnız ana oturumda, numaralı hedefte
  bool yeniden_deneme = false;   // true: saklanan adrese kendi ucuyla, anahtar beklemeden
  std::shared_ptr<AsenkronKanal<BaglantiBilgisi>> kabul;
  std::shared_ptr<AsenkronKanal<Resim>> kareler;
  std::shared_ptr<AsenkronKanal<GirdiOlayi>> girdi;
  std::shared_ptr<AsenkronKanal<OturumMesaji>> giden;  // yeniden denemede yok
  std::shared_ptr<AsenkronKanal<OturumMesaji>> gelen;  // yeniden denemede yok
};
using SinaOturumIslevi = std::function<Gorev<Bos>(SinaOturumIstegi istek)>;

struct SinaSureleri {
  std::chrono::nanoseconds baglanma = std::chrono::seconds(10);
  std::chrono::nanoseconds yetki_yaniti = std::chrono::seconds(120);
  std::chrono::nanoseconds deneme_raporu = std::chrono::seconds(3);
  std::chrono::nanoseconds deneme_arasi = std::chrono::seconds(1);
  std::uint32_t deneme_sayisi = 30;
};

struct SinaGirdisi {
  std::string hedef;
  std::string sifre;
  std::filesystem::path cikti_yolu = "sina.ppm";
  std::vector<std::string> sozcukler;
  std::optional<std::string> sunucu;

  HedefeUlasIslevi hedefe_ulas;
  SinaOturumIslevi oturum;
  BiletAlici bilet_al;                                    // boşsa bilet istenmez
  std::function<Sonuc<CihazKimligi>()> kimlik_yukle;     // boşsa veri klasöründeki kimlik
  std::function<void(std::string_view)> cikti;           // boşsa standart çıktı
  std::shared_ptr<Saat> saat;                            // boşsa gerçek saat
  SinaSureleri sureler;
};

// Başarı ya da komutun hata metni.
Gorev<Bos> betikli_sina(SinaGirdisi girdi);

}  // namespace kestrova
