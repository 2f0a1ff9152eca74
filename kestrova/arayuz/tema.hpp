// Pencerelerin görünümü: kayıtlı tema seçimi (`tema.txt`), renk takımı `Palet` (açık ve koyu
// satır), üç gömülü yazı tipi ailesi ve arayüz takımının iki görünümü.
//
// Bu başlık ImGui içermez: renkler, tema seçimi ve görünümün sayısal değerleri saf işlevlerdir ve
// pencere olmadan sınanır. ImGui'ye uygulanışı tema_imgui.hpp'dedir.
//
// Disk biçimi: veri klasöründe `tema.txt`, satır sonu olmadan tek sözcük: "koyu", "acik" ya da
// "sistem". Okurken baştaki ve sondaki boşluk atılır; "acik" ve "koyu" dışındaki her metin (boş
// metin ve okunamayan dosya da) `Sistem` sayılır.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

#include "kestrova/kayitlar/kayit_bicimleri.hpp"

namespace kestrova {

// 8 bit RGBA, düz (önçarpımsız) saydamlık.
struct RenkRgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const RenkRgba&) const = default;
};

// 0xRRGGBB → opak renk.
constexpr RenkRgba onaltilik(std::uint32_t rrggbb) {
  return RenkRgba{static_cast<std::uint8_t>(rrggbb >> 16), static_cast<std::uint8_t>(rrggbb >> 8),
              static_cast<std::uint8_t>(rrggbb), 255};
}

// Rengin dört kanalını (önçarpımlı olarak) k ile çarpar ve yuvarlar: düz saydamlıkta bu, rengin
// kendisinin a × k saydamlıkla hâlidir. ("vurgu %60", "hale %18" gibi.)
RenkRgba carp(RenkRgba r, float k);

// 32 bit ImGui rengi (ABGR sırası, IM_COL32 ile aynı).
constexpr std::uint32_t renk32(RenkRgba r) {
  return (std::uint32_t{r.a} << 24) | (std::uint32_t{r.b} << 16) | (std::uint32_t{r.g} << 8) | r.r;
}

enum class TemaTercihi : std::uint8_t { Koyu, Acik, Sistem };

// "koyu", "acik", "sistem".
std::string_view tema_metni(TemaTercihi t);
// Dosya içeriğinden tercih (kırpılır; "acik"/"koyu" dışı her şey `Sistem`).
TemaTercihi tema_coz(std::string_view metin);

// Veri klasöründeki `tema.txt`.
std::filesystem::path tema_yolu();
TemaTercihi temayi_oku();
// Seçimi bütün dosya olarak yazar; yazılamazsa yok sayılır.
void temayi_yaz(TemaTercihi t);

// Sistemin açık/koyu tercihi: sağlayıcı verilmezse açık. Sağlayıcı her karede sorulur.
using SistemTemasiSaglayicisi = std::function<bool()>;  // true: koyu
void sistem_temasi_saglayicisini_kur(SistemTemasiSaglayicisi saglayici);
bool sistem_koyu_mu();
// Tercihin bu karede koyu olup olmadığı.
bool koyu_mu(TemaTercihi t);

// Geçerli görünümün 23 rengi ve koyu bayrağı, bu sırayla.
struct Palet {
  RenkRgba zemin;          // pencere ve panel zemini
  RenkRgba yuzey;          // yükseltilmiş yüzey: düğmeler, açılır pencereler
  RenkRgba yuzey_ust;      // üstüne gelinen yüzey
  RenkRgba yuzey_ic;       // gömük yüzey
  RenkRgba kenar;          // kenarlar
  RenkRgba cizgi;          // ayırıcı çizgiler
  RenkRgba yazi;           // ana yazı
  RenkRgba yazi_ikincil;   // ikincil yazı
  RenkRgba yazi_soluk;     // soluk yazı
  RenkRgba vurgu;          // vurgu (birincil düğmeler, seçim, bağlantılar)
  RenkRgba vurgu_zemin;    // vurgu tonlu zemin (basılı bileşenler)
  RenkRgba basari;         // başarı, çevrim içi
  RenkRgba pasif;          // çevrim dışı ve bilinmeyen durum işaretleri
  RenkRgba tehlike;        // tehlike
  RenkRgba uyari;          // uyarı
  RenkRgba giris_zemin;    // metin girişi zemini
  RenkRgba uyari_zemin;    // uyarı zemini
  RenkRgba zemin_ikincil;  // ikinci zemin tonu
  RenkRgba vurgu_yazi;     // vurgu renkli yazı
  RenkRgba lacivert;       // lacivert yüzey
  RenkRgba lacivert_acik;  // açık lacivert
  RenkRgba lacivert_yazi;  // lacivert üstünde yazı
  RenkRgba basari_koyu;    // güçlü başarı rengi
  bool koyu = false;

  // Sıra numarasıyla renk (0..22).
  const RenkRgba& operator[](std::size_t i) const;
};

// Açık satır (false) ya da koyu satır (true).
Palet palet_yap(bool koyu);

// Adres defterinin etiket renkleri (`Renk`, kayıt biçimlerinden).
struct EtiketRenkleri {
  RenkRgba yazi;
  RenkRgba zemin;
};
EtiketRenkleri etiket_renkleri(Renk r, bool koyu);

// Görünümün arayüz takımından bağımsız değerleri (bir palet satırından).
struct GorunumDegerleri {
  RenkRgba yazi;                 // yazı rengi
  RenkRgba durgun_kenar;         // girdiye tepki vermeyen bileşenlerin 1 px kenarı
  RenkRgba etkin_olmayan_zemin;  // durgun bileşen zemini
  RenkRgba etkin_olmayan_kenar;
  RenkRgba ustunde_zemin;        // üstüne gelinen bileşen
  RenkRgba ustunde_kenar;        // vurgu %60
  RenkRgba basili_zemin;
  float kose = 7;            // bileşen köşe yarıçapı (durgun, üstünde, basılı, açık)
  RenkRgba pencere_kenari;
  // Açılır pencere gölgesi: kayma (0, 8), bulanıklık 24, yayılma 0, siyah.
  float golge_kayma_x = 0, golge_kayma_y = 8, golge_bulaniklik = 24, golge_yayilma = 0;
  RenkRgba golge;                // siyah, saydamlık 40 (açık) ya da 140 (koyu)
  RenkRgba secim_zemin;          // vurgu %35
  RenkRgba secim_kenar;          // 1 px vurgu
  RenkRgba baglanti;             // bağlantı rengi
  RenkRgba giris_zemin;          // metin girişi zemini
  RenkRgba pencere_dolgu;        // pencere dolgusu
  RenkRgba panel_dolgu;          // panel dolgusu
  float aralik_x = 8, aralik_y = 8;       // öğeler arası
  float dugme_ic_x = 12, dugme_ic_y = 6;  // düğme içi dolgu
  float govde_boyu = 13.5f, dugme_boyu = 13, kucuk_boyu = 12;
};
GorunumDegerleri gorunum_degerleri(const Palet& p);

// Gömülü yazı tiplerinin aileleri.
enum class YaziAilesi : std::uint8_t { Orantili, Kalin, EsAralikli };
// Bir ailenin atlasta hazır bulunan boyları (nokta); her çizim boyu bunlardan birine denk gelir.
std::span<const float> yazi_boylari(YaziAilesi aile);

}  // namespace kestrova
