// Hesap penceresinin ve iki aşamalı doğrulama kurulumunun kararları: hangi görünümün çizileceği,
// formların geçerliliği, şifre yenileme adresi, elle girilecek anahtarın gruplanması, QR kodunun
// modül matrisi ve giriş sağlayıcılarının logoları. ImGui içermez.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrova/arayuz/pencere.hpp"
#include "kestrova/arayuz/uygulama_turleri.hpp"

namespace kestrova::ana {

// Pencerenin yedi görünümü, seçilme sırasıyla.
enum class HesapGorunumu : std::uint8_t { Girildi, TarayiciBekliyor, EpostaKontrol, KayitOl, Giris, Kod, Kurulum };

// Kayıttan ve bir hesabın girili olup olmadığından görünüm: koşulu tutan ilk görünüm.
HesapGorunumu hesap_gorunumu(const pencereler::Hesap& h, bool girili);

// "Giriş yap" etkin mi: e-posta (yazıldığı gibi) '@' içerir ve şifre boş değil.
bool giris_etkin(std::string_view eposta, std::string_view sifre);
// "Hesabı aç" etkin mi: iki ucu kırpılmış ad en az 2 karakter (Unicode skaler) ve e-posta '@' içerir.
bool kayit_etkin(std::string_view ad, std::string_view eposta);
// Kod tam altı ASCII rakamı içeriyor mu (öteki karakterler sayılmaz, atılmaz da).
bool kod_etkin(std::string_view kod);

// E-posta kontrol görünümünün metni (e-posta iki ucundan kırpılır).
std::string eposta_kontrol_metni(std::string_view eposta);

// Şifre yenileme sayfasının adresi: `taban`, ardından kırpılmış e-posta '@' içeriyorsa "?eposta="
// ve e-posta; '+' "%2B" olur, '&' atılır, ayrılmamış karakterler (harf, rakam, "-._~") ve '@'
// dışındaki her bayt yüzde kodlanır.
std::string sifre_yenileme_adresi(std::string_view taban, std::string_view eposta);
// Şifre yenileme sayfasının tabanı: `KESTROVA_SIFRE_YENILEME` tanımlıysa o, değilse hesap
// sunucusunun kökeninde "/sifre-yenile".
std::string sifre_yenileme_tabani();

// Elle girilecek anahtar: dörder karakterlik (Unicode skaler) gruplar, aralarında bir boşluk.
std::string anahtar_gruplari(std::string_view sir);

// QR kodu: n × n modül, satır satır; 1 koyu.
struct Karekod {
  int n = 0;
  std::vector<std::uint8_t> moduller;
};
// Metnin baytları, hata düzeltme düzeyi M, 8 bit kipte; kodlanamazsa (çok uzun) ya da QR kodu
// kitaplığı yüklenemezse yok (sayfa elle girilecek anahtarı yine gösterir).
std::optional<Karekod> karekod_yap(std::string_view metin);
// Kare 168 nokta; her kenarda 4 modüllük sessiz bölge: modül boyu 168 / (n + 8).
inline constexpr float KAREKOD_BOYU = 168.0f;
inline float karekod_modul_boyu(int n) { return KAREKOD_BOYU / static_cast<float>(n + 8); }

// Tarayıcıyla giriş sağlayıcıları, gösterim sırasıyla.
struct GirisSaglayicisi {
  std::string_view anahtar;  // sunucuya giden ve logonun adı
  std::string_view ad;       // gösterilen ad
};
inline constexpr GirisSaglayicisi GIRIS_SAGLAYICILARI[] = {{"google", "Google"}, {"apple", "Apple"}};
// Sağlayıcının 40 × 40 RGBA logosu (program kendisi çizer; "apple" beyaz, boyanarak kullanılır).
RgbaResim saglayici_logosu(std::string_view anahtar);
// Apple düğmesinin üstüne gelinmiş dolgusu: her kanal (saydamlık da) × 0,85, yuvarlanmış.
RenkRgba koyulastir(RenkRgba r);

// Ayarların "Hesap" bölümünün satırları, sırasıyla: kasa anahtarı bu bilgisayardaysa etiketler ve
// içe aktarma, kasa varsa ve kullanıcı yönetebiliyorsa kasa şifresi; her zaman çıkış.
enum class HesapSatiri : std::uint8_t { Etiketler, IceAktar, KasaSifresi, CikisYap };
std::vector<HesapSatiri> hesap_satirlari(const std::optional<DefterGorunumu>& g);
// "Adres defterindeki {} etiketin adı ve rengi."
std::string etiketler_aciklamasi(std::size_t adet);

}  // namespace kestrova::ana
