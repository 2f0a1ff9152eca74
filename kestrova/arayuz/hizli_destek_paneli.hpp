// Hızlı destek ekranının orta paneli: beyaz rozet (logo ya da baş harf), başlık, alt başlık ve
// ardından hostun durumu: başlatılamadıysa hatası; bir ileti varsa çerçeveli ileti; bir kart
// (onay isteği ya da oturum) gösterilecekse hiçbir şey (kartı çağıran çizer); yoksa numara, şifre ve
// durum satırı. Renkler ekranın kendi koyu lacivert zeminine göre sabittir.
//
// Başlık ImGui içermez: panelin girdisi ve kararları saf değerlerdir.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "kestrova/arayuz/bilesenler_modeli.hpp"
#include "kestrova/arayuz/pencere.hpp"
#include "kestrova/arayuz/tema.hpp"

namespace kestrova {

// Ekranın sabit renkleri.
namespace hizli_renk {
inline constexpr RenkRgba ZEMIN = onaltilik(0x0E1636);
inline constexpr RenkRgba ROZET = onaltilik(0xFFFFFF);
inline constexpr RenkRgba ROZET_HARFI = onaltilik(0x0E1636);
inline constexpr RenkRgba SOLUK = onaltilik(0x98A2C3);
inline constexpr RenkRgba BEYAZ = onaltilik(0xFFFFFF);
inline constexpr RenkRgba UYARI = onaltilik(0xF2C24B);
inline constexpr RenkRgba HAZIR = onaltilik(0x3DD68C);
inline constexpr RenkRgba SIFRE = onaltilik(0x9DB4FF);
inline constexpr RenkRgba CERCEVE = onaltilik(0x16204A);
inline constexpr RenkRgba CERCEVE_KENARI = onaltilik(0x9DB4FF);
}  // namespace hizli_renk

struct HizliPanel {
  std::optional<Doku> logo;
  std::string baslik;
  std::optional<std::string> alt_baslik;
  // Host çalışıyor mu; çalışmıyorsa başlatma hatası (yoksa "Başlatılamadı").
  bool host_var = false;
  std::optional<std::string> hata;
  std::uint32_t numara = 0;
  std::optional<std::string> ileti;
  // Sinyal sunucusuna bağ: yoksa henüz bilinmiyor.
  std::optional<std::pair<bool, std::string>> internet;
  bool sifre_gizli = false;
  std::string sifre;
  // Bu karede bir kart (onay isteği ya da oturum) gösterilecek mi.
  bool kart_var = false;
};

// Panelin göstereceği bölüm.
enum class HizliBolum : std::uint8_t { Hata, Ileti, Kart, Bos };
HizliBolum hizli_bolumu(const HizliPanel& p);

// Durum satırının metni ("● " ile) ve rengi.
struct DurumSatiri {
  std::string metin;
  RenkRgba renk;
};
DurumSatiri durum_satiri(const std::optional<std::pair<bool, std::string>>& internet);

// Logonun 72 × 72'ye oranı korunarak sığdırılmış ölçüsü.
Nokta rozet_olcusu(std::uint32_t genislik, std::uint32_t yukseklik);

// Paneli geçerli ImGui penceresine, yatayda ortalayarak çizer. Hata bölümünde false döner (altbilgi
// çizilmez).
bool hizli_destek_paneli(const HizliPanel& p);

// Kartların ve iletinin çerçevesi: #16204A dolgu, köşe 18, iç kenar 14, 1 nokta #9DB4FF kenar; tam
// genişlik. Nesnenin ömrü boyunca çizilenler çerçevenin içindedir; yüksekliği içeriğe göredir.
class HizliCerceve {
 public:
  HizliCerceve();
  ~HizliCerceve();
  HizliCerceve(const HizliCerceve&) = delete;
  HizliCerceve& operator=(const HizliCerceve&) = delete;
  // İçeriğin genişliği (iç kenarlar düşülmüş).
  float ic_genislik() const { return ic_genislik_; }

 private:
  float x_ = 0, y_ = 0, genislik_ = 0, ic_genislik_ = 0;
};

}  // namespace kestrova
