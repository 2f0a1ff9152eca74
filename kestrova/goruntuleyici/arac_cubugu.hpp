// Oturum içi araç çubuğu, bildirim ve onay kartları ile onları boyayan ilkel çizim işlemleri.
//
// Her şey pencerenin CPU yüzeyine (0x00RRGGBB pikseller) yazılımla çizilir. Boyutlar mantıksal
// pikseldir ve pencere ölçeğiyle (s) çarpılır. Tıklanabilir alanlar boyama sırasında kaydedilir;
// tıklamalar son boyamaya karşı sınanır.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova {

// Boyanan yüzey: satırları art arda dizilmiş 0x00RRGGBB pikseller. Bütün ilkel işlemler buna kırpar.
struct Yuzey {
  uint32_t* pikseller = nullptr;
  std::size_t adet = 0;
  uint32_t genislik = 0;
  uint32_t yukseklik = 0;
};

struct Dikdortgen {
  double x = 0, y = 0, w = 0, h = 0;
  bool icinde_mi(double px, double py) const { return px >= x && px <= x + w && py >= y && py <= y + h; }
  bool operator==(const Dikdortgen&) const = default;
};

// Bir TrueType yazı tipi yüzü (FreeType ile). Ölçüler yazı tipi birimindedir.
class YaziTipi {
 public:
  // Bellekteki yazı tipi verisini açar (veri nesneden uzun yaşamalı); açılamazsa boş döner.
  static std::unique_ptr<YaziTipi> ac(std::span<const unsigned char> veri);
  ~YaziTipi();
  YaziTipi(const YaziTipi&) = delete;
  YaziTipi& operator=(const YaziTipi&) = delete;

  int yukselis() const;  // ascent
  int inis() const;      // descent (negatif)
  uint32_t glif(char32_t karakter) const;
  double ilerleme(uint32_t glif) const;
  double aralik(uint32_t onceki, uint32_t glif) const;  // kerning

  struct Ic;
  Ic& ic() const { return *ic_; }

 private:
  explicit YaziTipi(std::unique_ptr<Ic> ic);
  std::unique_ptr<Ic> ic_;
};

// Programa gömülü yazı tipi (DejaVu Sans) baytları.
std::span<const unsigned char> gomulu_yazi_tipi();

// Sistemin yazı tipi dosyası varsa onu, yoksa gömülü olanı açar; gömülü de açılamazsa durur.
std::shared_ptr<YaziTipi> yazi_tipi_yukle();
// Süreç boyu ortak yazı tipi (ilk kullanımda aynı kuralla yüklenir).
std::shared_ptr<YaziTipi> ortak_yazi_tipi();

void yuvarlak_dortgen_doldur(Yuzey& yuzey, double x, double y, double w, double h, uint32_t renk,
                             double yaricap);
// Merkezi (cx, cy) olan dolu daire: merkezi yarıçap içinde kalan pikseller.
void daire_doldur(Yuzey& yuzey, double cx, double cy, double yaricap, uint32_t renk);
double metin_genisligi(const YaziTipi& yazi, float boy, std::string_view metin);
// x sol kenar, y dikey orta; çizilen genişliği döndürür.
double metin_ciz(Yuzey& yuzey, const YaziTipi& yazi, float boy, double x, double y, std::string_view metin,
                 uint32_t renk);
// Metin sığmıyorsa başından kısaltır ("…" ve en az 4 karakter kalır).
std::string basi_kisalt(std::string_view metin, const YaziTipi& yazi, double en_cok, float boy);
// Metin sığmıyorsa sonundan kısaltır: sonuna "…" eklenmiş en uzun sığan baş (en az 3 karakter).
std::string sonu_kisalt(std::string_view metin, const YaziTipi& yazi, double en_cok, float boy);
// "1,0 KB", "99,9 KB", "150 KB", "1,5 GB"; bayt birimi yoktur.
std::string boyut_metni(uint64_t bayt);

// "…" ve k[bas..]; k[..n] ve "…".
std::string uc_noktali_son(std::u32string_view k, std::size_t bas);
std::string uc_noktali_bas(std::u32string_view k, std::size_t n);

// --- Araç çubuğu ---

namespace renk {
inline constexpr uint32_t zemin = 0x1B1F27;
inline constexpr uint32_t kenar = 0x2A303B;
inline constexpr uint32_t yazi = 0xE8EAEF;
inline constexpr uint32_t ikincil = 0x8F96A3;
inline constexpr uint32_t olumlu = 0x34C76A;
inline constexpr uint32_t vurgu = 0x5B82FF;
inline constexpr uint32_t tehlike = 0xE5484D;
inline constexpr uint32_t uyari = 0xF5B544;
inline constexpr uint32_t beyaz = 0xFFFFFF;
}  // namespace renk

enum class DugmeTuru : uint8_t {
  Yetki = 0,
  Bitir = 1,
  Ekran = 2,
  CtrlAltDel = 3,
  PanoAktar = 4,
  BildirimKapat = 5,
  Dosyalar = 6,
  Iptal = 7,
  Yok = 255,
};

struct Dugme {
  DugmeTuru tur = DugmeTuru::Yok;
  uint8_t sira = 0;  // yalnız ekran düğmelerinde: ekranın 0'dan başlayan sırası
  double x = 0, y = 0, w = 0, h = 0;
};

struct AracCubugu {
  std::vector<Dugme> dugmeler;
  std::string karsi_ad;
  std::string karsi_numara;
  std::optional<std::string> durum;
  bool durum_hata = false;
  std::shared_ptr<YaziTipi> yazi_tipi;
  std::string yol;
  int32_t gecikme = 0;
  bool yonetici = false;
  bool yetki_istendi = false;
  bool sas = false;
  bool dosya_erisimi = false;
  bool dosyalar_acik = false;
  uint8_t ekran_sayisi = 0;
  uint8_t secili_ekran = 0;
};

// AracBildirimi kartının içeriği: büyük bir pano dosya listesi teklifi ya da süren bir aktarım.
struct PanoTeklifiBildirimi {
  uint8_t taraf = 0;  // 0 bu bilgisayarda, 1 karşı bilgisayarda kopyalandı
  uint64_t boyut = 0;
  uint32_t adet = 0;
};
struct AktarimBildirimi {
  std::string ad;
  std::optional<std::string> hata;
  uint64_t toplam = 0;
  uint64_t biten = 0;
  double hiz = 0;
  bool aliniyor = true;
};
struct AracBildirimi {
  std::optional<PanoTeklifiBildirimi> pano;  // varsa pano teklifi, yoksa aktarım
  AktarimBildirimi aktarim;
};

AracCubugu arac_cubugu_kur(std::string karsi_metin);
void arac_cubugu_ciz(AracCubugu& cubuk, Yuzey& yuzey, uint32_t W, uint32_t H, double s);
Dikdortgen bildirim_ciz(AracCubugu& cubuk, Yuzey& yuzey, uint32_t W, uint32_t H, double s, const AracBildirimi& b);
// `sistem_ms`: 1970'ten beri milisaniye (bekleme noktalarının hangisinin yandığını seçer).
void onay_paneli_ciz(AracCubugu& cubuk, Yuzey& yuzey, uint32_t W, uint32_t H, double s, uint32_t kalan_sn,
                     int64_t sistem_ms);
struct DugmeBulgusu {
  DugmeTuru tur = DugmeTuru::Yok;
  uint8_t sira = 0;
};
DugmeBulgusu dugme_bul(const AracCubugu& cubuk, double x, double y);

// Çubuktaki ve karttaki küçük kararlar (boyamadan ayrı sınanabilsin diye dışarıda).
uint32_t gecikme_rengi(int32_t ms);
uint32_t yol_rengi(std::string_view yol);
std::string yuzde_metni(uint64_t biten, uint64_t toplam);
// Aktarım kartının başlığı: bir hata varsa ve aktarım bittiyse başarısızlıktır (başlık hatanın
// kendisi, kırmızı; yüzde ve yeşil çubuk yok), bittiyse "Aktarım tamamlandı" (yeşil), sürüyorsa yönü.
struct AktarimBasligi {
  std::string metin;
  uint32_t renk = 0;
  bool tamam = false;
  bool basarisiz = false;
};
AktarimBasligi aktarim_basligi(const AktarimBildirimi& a);
// Kalan süre eki: " · 2 dk kaldı", " · 59 sn kaldı" ya da boş.
std::string kalan_sure_eki(uint64_t toplam, uint64_t biten, double hiz);
// Hız eki: " · 1,5 MB/sn"; hız henüz ölçülmediyse boş.
std::string hiz_eki(double hiz);

}  // namespace kestrova
