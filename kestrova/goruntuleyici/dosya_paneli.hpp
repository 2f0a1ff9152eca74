// Uzak dosya paneli: hostun klasörlerini gezen, pencerenin sağ kenarındaki panel.
//
// Panel yalnız durum tutar ve boyar; listeleme, indirme ve yükleme pencerenin oturuma
// gönderdiği komutlarla yürür, yanıtlar `KlasorListesi` olayıyla geri gelir.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cekirdek/tel/mesaj.hpp"
#include "kestrova/goruntuleyici/arac_cubugu.hpp"

namespace kestrova {

struct PanelDugmesi {
  std::string kimlik;  // "kapat", "yukari", "indir", "yukle"
  double x = 0, y = 0, w = 0, h = 0;
};

struct DosyaPaneli {
  std::string yol;  // "" = hostun sürücü listesi
  std::vector<DizinGirdisi> girdiler;
  std::optional<std::string> hata;
  std::optional<std::string> durum;
  struct Tiklama {
    std::size_t satir = 0;
    std::chrono::steady_clock::time_point zaman;
  };
  std::optional<Tiklama> son_tiklama;
  std::set<std::size_t> secim;
  std::size_t ilk_satir = 0;
  Dikdortgen alan;
  double liste_ustu = 0;
  std::size_t gorunen_satir = 0;
  bool acik = false;
  bool yukleniyor = false;
  std::vector<PanelDugmesi> panel_dugmeleri;
};

namespace panel_eylemi {
struct Yok {
  bool operator==(const Yok&) const = default;
};
struct Git {
  std::string yol;
  bool operator==(const Git&) const = default;
};
struct Indir {
  std::vector<std::string> yollar;
  bool operator==(const Indir&) const = default;
};
struct YukleSec {
  std::string klasor;
  bool operator==(const YukleSec&) const = default;
};
struct Kapat {
  bool operator==(const Kapat&) const = default;
};
}  // namespace panel_eylemi
using PanelEylemi =
    std::variant<panel_eylemi::Yok, panel_eylemi::Git, panel_eylemi::Indir, panel_eylemi::YukleSec, panel_eylemi::Kapat>;

// Paneli açar ve listelenmesi gereken yolu döndürür.
std::string paneli_ac(DosyaPaneli& panel);
void klasor_listesi_uygula(DosyaPaneli& panel, std::string yol, std::vector<DizinGirdisi> girdiler,
                           std::optional<std::string> hata);
void panel_ciz(DosyaPaneli& panel, Yuzey& yuzey, uint32_t W, uint32_t H, double ust, double s, const YaziTipi& yazi);
// Panelin içinde bir sol basış; `coklu`: Ctrl ya da Windows tuşu basılı.
PanelEylemi panel_tikla(DosyaPaneli& panel, double x, double y, bool coklu, double s,
                        std::chrono::steady_clock::time_point simdi);
void panel_kaydir(DosyaPaneli& panel, double dy);

// Hostun saatiyle (UTC+3) "gg.aa.yyyy"; 0 boş metin verir.
std::string tarih_metni(uint64_t unix_saniye);
std::string yol_birlestir(std::string_view klasor, std::string_view ad);
// Bir üst klasör: sürücü kökünden ve boş yoldan sürücü listesine ("") çıkılır.
std::string ust_klasor(std::string_view yol);

}  // namespace kestrova
