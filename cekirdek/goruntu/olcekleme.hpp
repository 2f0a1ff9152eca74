// Görüntü ölçekleme ve piksel dönüşümleri.
//
// `olcekle` 32 bitlik piksellerden oluşan bir resmi ayrılabilir bir süzgeçle yeniden boyutlar
// (küçültürken alan ortalaması, büyütürken doğrusal ara değer), sabit noktalı aritmetikle ve
// satırları işçilere bölerek. Dönüşümler yakalanan BGRA kareleri kodlayıcıların aldığı YUV
// düzenlerine (NV12, I420), çözülen YUV'yi de görüntüleyicinin piksellerine çevirir.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "cekirdek/goruntu/yakalama.hpp"

namespace kestrova {

// Bir eksende bir çıktı örneğinin süzgeç katsayıları: ilk kaynak örneğinin dizini ve 14 kesir
// bitli sabit noktalı ağırlıklar (16384 = 1,0). Boş olmayan bir listenin toplamı tam 16384'tür.
struct AgirlikSatiri {
  std::size_t baslangic = 0;
  std::vector<std::uint32_t> agirliklar;

  bool operator==(const AgirlikSatiri&) const = default;
};

// Bir eksenin ağırlık tablosu: `oran` = kaynak boyu / hedef boyu; çıktı konumları 0 … hedef−1.
std::vector<AgirlikSatiri> agirliklari_hesapla(double oran, std::size_t kaynak_boyu,
                                               std::size_t hedef_boyu);

// Ölçekleme işçilerinin sayısı: mantıksal işlemci sayısı, en az 1, en çok 8.
unsigned olcekleme_isci_sayisi();
// Piksel dönüşümü işçilerinin sayısı: mantıksal işlemci sayısı, en az 1, en çok 4.
unsigned donusum_isci_sayisi();

// Pikselleri w × h'den W × H'ye ölçekler. Üç düşük bayt ayrı ayrı kanal sayılır; üst bayt
// sonuçta 0'dır. Boyutlardan biri 0 ise ya da kaynak w × h pikselden kısaysa W × H sıfır döner.
std::vector<std::uint32_t> olcekle(std::span<const std::uint32_t> kaynak, std::uint32_t w,
                                   std::uint32_t h, std::uint32_t W, std::uint32_t H);
// Aynısı, işçi sayısı verilerek (ölçümler için).
std::vector<std::uint32_t> olcekle(std::span<const std::uint32_t> kaynak, std::uint32_t w,
                                   std::uint32_t h, std::uint32_t W, std::uint32_t H,
                                   unsigned isci_sayisi);

// Bir w × h → W × H ölçeklemenin iki ağırlık tablosu: bir kez kurulur, aynı boyutlar için tekrar
// tekrar kullanılır (örneğin görüntüleyicinin ölçekli önbelleği).
struct OlcekTablosu {
  std::uint32_t w = 0, h = 0, W = 0, H = 0;
  std::vector<AgirlikSatiri> yatay, dikey;
};
OlcekTablosu olcek_tablosu(std::uint32_t w, std::uint32_t h, std::uint32_t W, std::uint32_t H);

// Kaynağın `alan`ı değişince hedefte yeniden hesaplanması gereken dikdörtgen: süzgeci o alana
// dokunan bütün sütunlar ve satırlar. Hiçbiri dokunmuyorsa boş (genişlik ya da yükseklik 0).
KareAlani etkilenen_alan(const OlcekTablosu& t, KareAlani alan);

// `olcekle`nin hedefinin yalnız `alan` dikdörtgenini (hedef koordinatlarında) yeniden hesaplar;
// `hedef` W × H pikseldir. Yazılan değerler bütün ölçeklemedekilerle bayt bayt aynıdır (aynı
// ağırlıklar, aynı sıra, aynı yuvarlama). Kaynak ve boyut sınır durumları `olcekle`deki gibidir.
void olcekle_bolge(std::span<const std::uint32_t> kaynak, const OlcekTablosu& t, std::span<std::uint32_t> hedef,
                   KareAlani alan, unsigned isci_sayisi = 1);

// İki geçiş ayrı ayrı (görüntüleyici yatay geçişin sonucunu kaynakla birlikte tutar: kaydırılan
// satırların yatay geçişi de kayar, yeniden hesaplanmaz). Ara resim kaynağın h satırı × hedefin W
// sütunudur; değerleri `olcekle_bolge`nin ara değerleriyle aynıdır, iki geçişin sonucu da onun
// sonucuyla bayt bayt aynıdır. Yalnız iki geçişli tablolar içindir (`iki_gecisli`: boyutlar sıfır
// değil, ölçek 1:1 değil); öbürlerinde bu işlevler bir şey yazmaz.
bool iki_gecisli(const OlcekTablosu& t);
// Kaynak sütunların [x0, x1) aralığına dokunan hedef sütunları [X0, X1) (hiçbiri yoksa boş).
std::pair<std::uint32_t, std::uint32_t> yatay_dokunan_ciktilar(const OlcekTablosu& t, std::uint32_t x0,
                                                               std::uint32_t x1);
// Bütün dokunuşları kaynak sütunların [x0, x1) aralığında kalan hedef sütunlarının ilk bitişik dizisi.
std::pair<std::uint32_t, std::uint32_t> yatay_icerideki_ciktilar(const OlcekTablosu& t, std::uint32_t x0,
                                                                 std::uint32_t x1);
// Kaynağın [y0, y1) satırlarının hedefin [X0, X1) sütunlarındaki yatay geçişini `ara`ya yazar.
void yatay_gecis(std::span<const std::uint32_t> kaynak, const OlcekTablosu& t, std::span<std::uint32_t> ara,
                 std::uint32_t y0, std::uint32_t y1, std::uint32_t X0, std::uint32_t X1, unsigned isci_sayisi = 1);
// Hedefin `alan`ını (hedef koordinatları) ara resimden dikey geçişle yazar.
void dikey_gecis(std::span<const std::uint32_t> ara, const OlcekTablosu& t, std::span<std::uint32_t> hedef,
                 KareAlani alan, unsigned isci_sayisi = 1);

// Kareyi `carpan` ile küçültür: her kenar (kenar × carpan) aşağı yuvarlanır, en az 16 yapılır ve
// çift sayıya indirilir. Aynı boyut çıkarsa kopyası döner; yoksa pikseller opaktır (alfa 255).
Kare kareyi_olcekle(const Kare& kare, float carpan);

// Bir kare dizisini hep aynı çarpanla küçülten kalıcı ölçekleyici: sonuç `kareyi_olcekle`ninkiyle
// bayt bayt aynıdır, ama bir önceki kareden hemen sonra gelen ve değişen alanlarını bildiren bir
// karede yalnız onların etkilediği yer yeniden hesaplanır ve yeni bellek ayrılmaz. Verilen kare
// numaralanır ve küçültülmüş değişen alanlarını bildirir (kodlayıcı da yalnız onları çevirsin).
class KareKucultucu {
 public:
  // Sonuç bir sonraki çağrıya dek geçerlidir.
  const Kare& kucult(const Kare& kaynak, float carpan);

 private:
  float carpan_ = 0;
  std::uint64_t kaynak_surumu_ = 0;
  std::vector<std::uint32_t> kaynak_;  // kaynağın pikselleri (bgra_pikselleri)
  std::vector<std::uint32_t> hedef_;
  OlcekTablosu tablo_;
  Kare sonuc_;
};

// Bayt dizilerinden piksellere ve geri. Eksik kalan son grup yok sayılır.
std::vector<std::uint32_t> bgra_pikselleri(std::span<const std::uint8_t> baytlar);
std::vector<std::uint32_t> rgb_pikselleri(std::span<const std::uint8_t> baytlar);
// BGRA baytlarını 0x00RRGGBB piksellerine yazar (alfa atılır); iki tarafın da tuttuğu kadar.
void bgra_renkleri(std::span<const std::uint8_t> baytlar, std::span<std::uint32_t> cikti);
// 0x00RRGGBB piksellerinden kırmızı, yeşil, mavi baytları.
std::vector<std::uint8_t> rgb_baytlari(std::span<const std::uint32_t> pikseller);

// Donanım kodlayıcısının NV12 resmi; tampon karelerde yeniden kullanılır ve tam w × h × 3 / 2
// bayt olur. Tek sayılı kenarda son sütun ya da satır kendi renk değerlerini almaz.
void nv12_cevir(const Kare& kare, std::vector<std::uint8_t>& tampon);
// Yalnız `alan`ın değdiği 2 × 2 blokları yeniden yazar; tampon bu karenin boyunda olmalıdır (değilse
// bir şey yazılmaz). Sonuç bütün karenin çevrilişiyle aynıdır.
void nv12_bolge_cevir(const Kare& kare, std::vector<std::uint8_t>& tampon, KareAlani alan);

// I420 düzlemleri: Y genislik × yukseklik, U ve V (genislik/2) × (yukseklik/2); satır adımları
// genislik, genislik/2, genislik/2.
struct I420Resim {
  std::vector<std::uint8_t> y, u, v;
  std::uint32_t genislik = 0;
  std::uint32_t yukseklik = 0;
};

// BGRA baytlarından I420. Kenarlar çift olmalıdır; tek sayılı bir kenar, son sütun ya da satır
// tekrarlanarak bir sonraki çift sayıya doldurulur (çözen taraf başlıktaki boyuta kırpar).
// `baytlar` en az w × h × 4 bayt olmalıdır.
void bgra_i420_cevir(std::span<const std::uint8_t> baytlar, std::uint32_t w, std::uint32_t h,
                     I420Resim& cikti);
I420Resim bgra_i420_cevir(std::span<const std::uint8_t> baytlar, std::uint32_t w,
                          std::uint32_t h);
// Yalnız `alan`ın değdiği 2 × 2 blokları (kenar doldurmasıyla) yeniden yazar; `cikti` bu boyda bir
// çevrilişin sonucu olmalıdır (değilse bir şey yazılmaz).
void bgra_i420_bolge_cevir(std::span<const std::uint8_t> baytlar, std::uint32_t w, std::uint32_t h,
                           I420Resim& cikti, KareAlani alan);

// Çözücü çıktısı I420'den RGB baytlarına (piksel başına kırmızı, yeşil, mavi); `rgb` tam
// w × h × 3 bayt yapılır.
void yuv_rgb_cevir(const std::uint8_t* y, std::size_t y_adim, const std::uint8_t* u,
                   const std::uint8_t* v, std::size_t uv_adim, std::uint32_t w, std::uint32_t h,
                   std::vector<std::uint8_t>& rgb);
// Aynı dönüşüm, doğrudan 0x00RRGGBB piksellere (`rgb_pikselleri(yuv_rgb_cevir(…))` ile bayt bayt
// aynı), yalnız `alan` dikdörtgeni: piksel (x, y) `cikti[y × cikti_adimi + x]`e yazılır.
void yuv_piksellere(const std::uint8_t* y, std::size_t y_adim, const std::uint8_t* u, const std::uint8_t* v,
                    std::size_t uv_adim, KareAlani alan, std::uint32_t* cikti, std::size_t cikti_adimi);

}  // namespace kestrova
