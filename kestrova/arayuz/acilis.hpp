// Ana pencerenin açılışı: pencere seçenekleri, kurulu kopyanın devralması, oturum başına tek
// pencere, bağlantı şeması ve pencerenin açılması (`arayuzu_calistir`).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cekirdek/tel/hata.hpp"
#include "kestrova/arayuz/pencere.hpp"
#include "kestrova/arayuz/uygulama.hpp"

namespace kestrova::ana {

// Seçeneğin değeri: sözcük tam ve büyük/küçük harf ayırarak eşleşir, değer sonraki sözcüktür;
// seçenek son sözcükse yok.
std::optional<std::string> secenek_degeri(const std::vector<std::string>& sozcukler, std::string_view ad);
bool secenek_var(const std::vector<std::string>& sozcukler, std::string_view ad);
// `--port`: geçerli bir u16 (baştaki "+" olabilir), yoksa 7070.
std::uint16_t port_secenegi(const std::vector<std::string>& sozcukler);
// `--devam` dışındaki seçenekler (`--devam`ın dosyası ayrıca okunur).
AcilisSecenekleri acilis_secenekleri_oku(const std::vector<std::string>& sozcukler);

// Kurulu kopya denetiminin kararı.
enum class KuruluKopya : std::uint8_t { Yok, Kendisi, Eski, Devret };
struct KuruluKopyaSorusu {
  std::optional<std::filesystem::path> kurulu;  // kurulu program dosyası
  std::optional<std::filesystem::path> kendi;   // çalışan dosyanın mutlak yolu
  // Kurulu dosya yalnız kökün değiştirebildiği bir dosya mı (değilse çalıştırılmaz).
  std::function<bool(const std::filesystem::path&)> guvenli;
  std::function<std::uint64_t(const std::filesystem::path&)> yapi_sor;
  std::uint64_t kendi_yapi = 0;
};
KuruluKopya kurulu_kopya_karari(const KuruluKopyaSorusu& soru);

// Ana pencerenin tanımı: "Kestrova", 1200 × 760, en küçük 900 × 600, gömülü simge.
PencereSecenekleri ana_pencere_secenekleri();

// İkinci açılışın yaptığı: hedef varsa `acilis-hedefi.txt`'ye yazar, çalışan pencereyi öne getirir.
void calisan_pencereyi_uyandir(const std::optional<std::string>& hedef);

// Bu oturumun pencere kilidinin dosyası.
std::filesystem::path pencere_kilidi_yolu();
// Tepsi bu oturumda çalışıyor mu (tepsinin kilidi tutuluyor mu).
bool tepsi_calisiyor_mu();
// Tepsi çalışmıyorsa programı `tepsi` ile başlatır (hatalar yok sayılır).
void tepsi_yoksa_baslat(const std::optional<std::filesystem::path>& program);

// Pencerenin kurucusu: yazılar, iki görünüm, saklı tema, `arka` ise küçültme, durum, `hedef` ise
// bağlan kutusu ve ilk eylem.
PencereKurucu uygulama_kurucusu(AcilisSecenekleri acilis, UygulamaCevresi cevre);

// Ana pencere kipi: adımlar sırayla (acilis.cpp). `cevre` verilmezse `varsayilan_cevre`.
Bos arayuzu_calistir(const std::vector<std::string>& sozcukler, std::optional<UygulamaCevresi> cevre = std::nullopt);

}  // namespace kestrova::ana
