// Karo kipinin kodlayıcısı ve uygulayıcısı.
//
// Ekran 64 × 64 piksellik karolara bölünür. Değişen karolar dört biçimden biriyle gider: tek renk
// (`Duz`), palet (`Palet`), kayıpsız (`Kayipsiz`) ya da JPEG şeridi hücresi (`Jpeg`). Palet ve
// kayıpsız karoların verisi tek bir zstd çerçevesinde, JPEG karolar en çok 256 hücrelik şeritlerde
// taşınır. Uygulayıcı hem izleyicide hem de host'un kendi modelinde aynı kodla çalışır; böylece iki
// taraf, güncelleme kaybolmadıkça bit bit aynı resmi tutar.
//
// Pikseller 32 bit 0x00RRGGBB değerleridir.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "cekirdek/tel/hata.hpp"
#include "cekirdek/tel/mesaj.hpp"

namespace kestrova {

inline constexpr uint32_t karo_kenari = KARO_BOYU;
inline constexpr uint32_t karo_piksel_sayisi = karo_kenari * karo_kenari;
inline constexpr uint32_t en_buyuk_ekran_genisligi = 7680;
inline constexpr uint32_t en_buyuk_ekran_yuksekligi = 4320;
// Bir JPEG şeridinde en çok bu kadar hücre olur (16384 piksel genişlik).
inline constexpr uint32_t seritteki_en_fazla_hucre = 256;
inline constexpr uint32_t serit_en_buyuk_genislik = seritteki_en_fazla_hucre * karo_kenari;
inline constexpr uint32_t serit_en_buyuk_yukseklik = karo_kenari;
// Değişen karolar 70, hareketsiz kalınca tazelenenler 90 kalitesiyle gider.
inline constexpr int jpeg_degisim_kalitesi = 70;
inline constexpr int jpeg_tazeleme_kalitesi = 90;
// Kayıpsız verinin zstd boyu bunu aşarsa JPEG denenir.
inline constexpr std::size_t kayipsiz_jpeg_esigi = 2500;

// Karo ızgarası.
// (karo_sutun_sayisi ve karo_satir_sayisi tel kaydıyla birlikte mesaj.hpp'dedir.)
inline uint64_t karo_sayisi(uint32_t genislik, uint32_t yukseklik) {
  return uint64_t{karo_sutun_sayisi(genislik)} * karo_satir_sayisi(yukseklik);
}

// Bir karonun piksel dikdörtgeni (kenar karolar dar ya da alçak olabilir).
struct KaroDikdortgeni {
  uint32_t x = 0, y = 0, genislik = 0, yukseklik = 0;
  bool operator==(const KaroDikdortgeni&) const = default;
};
KaroDikdortgeni karo_dikdortgeni(uint32_t sutun, uint32_t satir, uint32_t ekran_genisligi,
                                 uint32_t ekran_yuksekligi);

// ---------------------------------------------------------------------------------------------
// Tuval ve uygulayıcı

struct Tuval {
  std::vector<uint32_t> pikseller;  // satır satır, genislik × yukseklik
  uint32_t genislik = 0;
  uint32_t yukseklik = 0;
  bool operator==(const Tuval&) const = default;
};

// Siyahla dolu yeni tuval.
Tuval tuval_yap(uint32_t genislik, uint32_t yukseklik);

// Tuvale yeni boyut verir; eski resim en yakın komşuyla gerilerek kalır. Boyut aynıysa bir şey olmaz.
void tuvali_boyutla(Tuval& tuval, uint32_t genislik, uint32_t yukseklik);

// Tuval içinde bir dikdörtgeni taşır (kaynak ve hedef örtüşebilir); sığmazsa "kopya ekran dışında".
Bos kopya_uygula(Tuval& tuval, const Kopya& kopya);

// Karo (sutun, satir) tuvalde ve `kare`de (tuval boyunda piksel listesi) satır satır aynı mı?
bool karo_ayni_mi(const Tuval& tuval, std::span<const uint32_t> kare, uint32_t sutun, uint32_t satir);

// Güncellemenin tamamı: boyut sınırları, boyutlandırma, kopyalar, karolar. İzleyici bunu kullanır.
Bos karo_guncellemesini_uygula(Tuval& tuval, const KaroGuncelleme& guncelleme);

// Yalnız karo geçişi (boyutlandırma ve kopya yok); host kendi modeline bunu uygular.
Bos karolari_uygula(Tuval& tuval, const KaroGuncelleme& guncelleme);

// Çözülmüş JPEG şeridi.
struct CozulmusSerit {
  uint16_t genislik = 0;
  uint16_t yukseklik = 0;
  std::vector<uint32_t> pikseller;
};
Sonuc<CozulmusSerit> jpeg_serit_coz(std::span<const uint8_t> baytlar);

// ---------------------------------------------------------------------------------------------
// Kodlayıcı

// Bir karonun sınıflandırılması. Ara bellek (`veri`) yeniden kullanılabilsin diye düz bir kayıt.
struct KaroSinifi {
  enum class Tur : uint8_t { Duz, Palet, Kayipsiz, Jpeg };
  Tur tur = Tur::Duz;
  uint32_t renk = 0;           // Duz
  std::vector<uint8_t> veri;   // Palet ve Kayipsiz: Karo'nun sıkıştırılmamış yükü
  uint8_t bit = 0;             // Palet
  uint16_t renk_sayisi = 0;    // Palet
  uint64_t tahmin = 0;         // Jpeg: 70 kalitesindeki JPEG'in bayt sayısı
};

// w × h piksellik bir karoyu (satırlar w genişlikte bitişik) sınıflandırır; w, h 1..64.
KaroSinifi karo_sinifla(std::span<const uint32_t> pikseller, uint32_t w, uint32_t h);
// Aynısı, `sonuc`un ara belleklerini yeniden kullanarak.
void karo_sinifla(std::span<const uint32_t> pikseller, uint32_t w, uint32_t h, KaroSinifi& sonuc);

// Çok renkli (8 bitlik) bir palet karosunun kayıpsız planları zstd ile daha küçük çıkıyorsa onu
// `Kayipsiz`a çevirir; kenarları yumuşatılmış metin çoğunlukla böyledir (gri tonlarda üç plan aynı
// olduğundan zstd ikisini birincinin tekrarı diye yazar). Başka türlere dokunmaz; iki seçenek de
// kayıpsızdır, izleyici ikisini de çözer.
void en_kucuk_kayipsizi_sec(std::span<const uint32_t> pikseller, uint32_t w, uint32_t h, KaroSinifi& sinif);

// Kayıpsız yükün zstd boyu `kayipsiz_boy` iken JPEG'in seçilip seçilmeyeceği (JPEG ancak
// belirgin biçimde küçükse seçilir). `jpeg_boyu` yalnız gerekirse çağrılır.
template <class F>
bool jpeg_secilsin_mi(std::size_t kayipsiz_boy, F&& jpeg_boyu) {
  if (kayipsiz_boy <= kayipsiz_jpeg_esigi) return false;
  return kayipsiz_boy > 2 * static_cast<std::size_t>(jpeg_boyu());
}

// Tek bir temel (baseline) JPEG; 90 ve üstünde 4:4:4, altında 4:2:0. Kodlama başarısızsa boş döner.
std::vector<uint8_t> jpeg_kodla(std::span<const uint32_t> pikseller, uint32_t w, uint32_t h, int kalite);
// Aynı kodlamanın yalnız bayt sayısı (boyut tahmini; baytlar kopyalanmaz). Başarısızsa 0.
std::size_t jpeg_boyu(std::span<const uint32_t> pikseller, uint32_t w, uint32_t h, int kalite);

// Büyütülürken yeni öğeleri sıfırlamayan ayırıcı (`resize` yalnız yer açar): içeriği hemen
// üzerine yazılacak ara bellekler (JPEG hücreleri, şerit resmi) her büyüyüşte bir kez de
// sıfırlanmaz.
template <class T>
struct SifirlamayanAyirici : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = SifirlamayanAyirici<U>;
  };
  SifirlamayanAyirici() = default;
  template <class U>
  SifirlamayanAyirici(const SifirlamayanAyirici<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};
using HucreBellegi = std::vector<uint32_t, SifirlamayanAyirici<uint32_t>>;

// Bir güncellemeyi kuran nesne.
class KaroKodlayici {
 public:
  KaroKodlayici(KaroKodlayici&&) noexcept;
  KaroKodlayici& operator=(KaroKodlayici&&) noexcept;
  ~KaroKodlayici();

  void duz_ekle(uint16_t sutun, uint16_t satir, uint32_t renk);
  // `icerik` Palet ya da Kayipsiz olmalı; yük zstd akışına yazılıp akış boşaltılır.
  void veri_ekle(uint16_t sutun, uint16_t satir, const KaroIcerigi& icerik, std::span<const uint8_t> yuk);
  // w × h karoyu 64 × 64 hücreye genişletip kalitesinin (70 ya da 90) listesine ekler.
  void jpeg_ekle(uint16_t sutun, uint16_t satir, std::span<const uint32_t> pikseller, uint32_t w,
                 uint32_t h, int kalite, uint64_t tahmin);
  // Akışı bitirir, şeritleri kodlar, güncellemeyi verir. Sonra nesne boştur.
  KaroGuncelleme bitir();

  // Bütçe kuralının okuduğu sayaçlar.
  std::size_t karo_sayisi() const { return karolar_.size(); }
  std::size_t zstd_boyu() const { return zstd_cikti_.size(); }
  uint64_t tahmin_toplami() const { return tahmin_toplami_; }
  std::size_t kopya_sayisi() const { return kopyalar_.size(); }

 private:
  friend Sonuc<KaroKodlayici> karo_kodlayici_kur(uint32_t, uint32_t, std::vector<Kopya>);
  struct ZstdAkisi;
  KaroKodlayici(std::unique_ptr<ZstdAkisi> akis, uint32_t genislik, uint32_t yukseklik,
                std::vector<Kopya> kopyalar);
  void seritleri_kur(HucreBellegi& hucreler, std::vector<uint32_t>& indeksler, int kalite);

  std::unique_ptr<ZstdAkisi> akis_;
  std::vector<uint8_t> zstd_cikti_;
  std::vector<Kopya> kopyalar_;
  std::vector<Karo> karolar_;
  std::vector<std::vector<uint8_t>> seritler_;
  uint32_t genislik_ = 0;
  uint32_t yukseklik_ = 0;
  bool veri_var_ = false;
  // Hücreler: 4096 piksellik bloklar art arda; indeksler: her hücrenin karolar_ içindeki yeri.
  // Hücre bellekleri iş parçacığının havuzundan gelir, kodlayıcı yok edilince oraya döner.
  HucreBellegi hucre70_, hucre90_;
  std::vector<uint32_t> indeks70_, indeks90_;
  uint64_t tahmin_toplami_ = 0;
};

// Ekran boyu ve kopyalarla yeni bir kodlayıcı. zstd bağlamı kurulamazsa "zstd kurulamadı".
Sonuc<KaroKodlayici> karo_kodlayici_kur(uint32_t genislik, uint32_t yukseklik, std::vector<Kopya> kopyalar);

}  // namespace kestrova
