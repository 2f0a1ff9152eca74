// Ekran yakalama arayüzü: kareler, ekran bilgileri ve yakalama kaynakları.
//
// Host ekranın resmini tek bir arayüzden, `Yakalayici`'dan alır. İki uygulaması var: gerçek
// ekranı yakalayan platform yakalayıcısı (`yakalayici_kur`) ve ekran donanımı gerektirmeyen,
// hareketli bir deneme deseni çizen `SentetikKaynak`.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cekirdek/tel/hata.hpp"
#include "cekirdek/tel/mesaj.hpp"

namespace kestrova {

class SeritOzetleri;

// Bir karede piksel dikdörtgeni.
struct KareAlani {
  std::uint32_t x = 0, y = 0, genislik = 0, yukseklik = 0;
  bool operator==(const KareAlani&) const = default;
};

// Yakalanmış bir resim: satırlar yukarıdan aşağıya, dolgusuz (satır uzunluğu genislik × 4);
// her piksel mavi, yeşil, kırmızı, alfa sırasında dört bayt. Sahibi alandır; kopyalanmaz, taşınır.
//
// Kaynak kareleri numaralar (`surum`, 1'den artar; 0: numarasız) ve bir önceki numaralı kareden bu
// yana değişen alanları bildirir; böylece kareyi işleyen (karo planı, kodlayıcı) yalnız değişen
// yerleri yeniden işler. `degisen_tam`: bütün kare değişmiş sayılır (ilk kare, boyut ya da ekran
// değişikliği, numarasız kaynak). Alanların dışındaki pikseller önceki karedekilerle aynıdır.
struct Kare {
  std::vector<std::uint8_t> veri;
  std::uint32_t genislik = 0;
  std::uint32_t yukseklik = 0;
  std::uint64_t surum = 0;
  bool degisen_tam = true;
  std::vector<KareAlani> degisen;
};

// `kare`, `onceki_surum` numaralı w × h kareden hemen sonra gelen ve değişen alanları bilinen kare mi.
inline bool degisim_bilinir(const Kare& kare, std::uint64_t onceki_surum, std::uint32_t w, std::uint32_t h) {
  return kare.surum != 0 && onceki_surum != 0 && kare.surum == onceki_surum + 1 && !kare.degisen_tam &&
         kare.genislik == w && kare.yukseklik == h;
}

// Ekranın çağıranda tutulan kopyası, 0x00RRGGBB sözcüklerle (satırlar dolgusuz): karo planı kareyi bu
// biçimde işler. Yakalayıcı yeni bir resmi doğrudan buraya, yalnız değişen yerleri yazar: kopya,
// `surum` numaralı karedir ve bir sonraki yakalamada yalnız ondan sonra değişen alanlar gelir (ara
// bir BGRA karesi ve dönüşümü yoktur). `surum` 0: içerik bilinmiyor, bütün ekran yazılır.
// `degisen_tam` ve `degisen` `Kare`deki gibidir: bu yazımın, bir önceki sürümden bu yana değiştirdiği.
//
// `ozetler` (isteğe bağlı, kopyanın boyunda): yakalayıcı değişen alanları yazarken her satırı
// önbellekteyken oraya da özetleyebilir (`SeritOzetleri::satir_ozetle`); `ozetlendi`, bu yazımın
// bütün alanlarının satırları özetlendi demektir (değilse saklanan özetler o satırlarda eskidir).
struct RenkKaresi {
  std::vector<std::uint32_t> pikseller;
  std::uint32_t genislik = 0;
  std::uint32_t yukseklik = 0;
  std::uint64_t surum = 0;
  bool degisen_tam = true;
  std::vector<KareAlani> degisen;
  SeritOzetleri* ozetler = nullptr;
  bool ozetlendi = false;
};

// Kareye yazılan piksellerin biçimi: BGRA (dördüncü bayt 255) ya da 0x00RRGGBB sözcükler.
enum class PikselBicimi : std::uint8_t { Bgra, Renk };

// Bir ekran (`EkranBilgisi`, cekirdek/tel/mesaj.hpp: ekran listesiyle tele de çıkan kayıt): görünen
// adı ("Ekran {}", listedeki 1'den başlayan sırası), sanal masaüstündeki sol üst köşesi, boyutu
// ve birincil olup olmadığı.

// `kare_al` sonucu: hata, ya da yeni resim yok (boş), ya da bir kare.
using KareSonucu = Sonuc<std::optional<Kare>>;

// Standart hata satırlarının gittiği yer (boş işlev: standart hata).
using SatirYazici = std::function<void(const std::string&)>;
// Satırı verilen yazıcıya, yazıcı boşsa standart hataya yazar.
void satir_yaz(const SatirYazici& yazici, const std::string& satir);

inline constexpr const char* kEkranYok = "böyle bir ekran yok";

// Yakalama kaynağı. Host onu bir kilidin arkasında tutar; her işlem o kilitle çağrılır, bu yüzden
// uygulamalar başka bir iş parçacığına taşınabilir olmalı ve `kare_al` kilidi en çok beklemesi
// kadar tutmalı.
class Yakalayici {
 public:
  virtual ~Yakalayici() = default;

  // En çok yaklaşık `bekleme` kadar, son verilenden farklı bir resim bekler. Yeni resim yoksa
  // boş döner (olağan durum; çağıran yeniden dener). Hata yalnız kaynağın kendiliğinden
  // toparlanamayacağı durumlarda döner.
  virtual KareSonucu kare_al(std::chrono::milliseconds bekleme) = 0;
  // Güncel ekran listesinin kopyası, kararlı sırasıyla.
  virtual std::vector<EkranBilgisi> ekranlar() const = 0;
  // Sonraki `kare_al` çağrılarının yakalayacağı ekranı seçer; dizin ekran sayısından küçük
  // değilse "böyle bir ekran yok".
  virtual Bos ekran_sec(std::uint64_t indeks) = 0;
  virtual std::uint64_t secili_ekran() const = 0;
  // Ekran listesi her değiştiğinde bir artan sayaç.
  virtual std::uint32_t ekran_surumu() const = 0;
  // Görüntüleyicinin istediği çözünürlüğü kaydeder; yalnız başsız bir hostta, yakalamanın bir
  // sonraki açılışında etkili olur.
  virtual void boyut_iste(std::uint32_t genislik, std::uint32_t yukseklik) = 0;
  // İşi biten bir kareyi geri verir: kaynak onun belleğini sonraki karelerde yeniden kullanabilir
  // (yalnız değişen alanları yazar, her karede yeni bellek ayırıp sıfırlamaz). İsteğe bağlıdır.
  virtual void kare_iade(Kare&& kare) { (void)kare; }
  // Sonraki `kare_al` beklemeden bütün ekranı versin (yeni bir alıcı, örneğin yeni bir oturum, önceki
  // resmi bilmez; durgun bir ekranda değişiklik beklenirse hiç resim almaz).
  virtual void tam_kare_iste() {}
  // `kare_al` gibi bekler; yeni bir resim gelirse onu `hedef`e yazar (true): hedef, yakalayıcının bir
  // önceki resmiyse yalnız değişen alanlar, değilse bütün ekran. Yeni resim yoksa false, hedef
  // değişmez. Hata dönerse hedefin içeriği belirsizdir (`surum` 0 olur). Öntanımlısı `kare_al`ın
  // karesini çevirir; gerçek yakalayıcı ekranı ara kare olmadan doğrudan hedefe alır.
  virtual Sonuc<bool> renk_karesi_al(std::chrono::milliseconds bekleme, RenkKaresi& hedef);

 protected:
  Yakalayici() = default;
  Yakalayici(const Yakalayici&) = default;
  Yakalayici& operator=(const Yakalayici&) = default;
};

// Deneme kaynağı: yatay mavi, dikey yeşil rampa, seçili ekrana göre sabit kırmızı ve her karede
// 7 piksel sağa, 3 piksel aşağı kayan beyaz bir kare.
class SentetikKaynak final : public Yakalayici {
 public:
  // Host 1280 × 720 ve tek ekranla, kodlayıcı ölçümü 1920 × 1080 ile kurar.
  SentetikKaynak(std::uint32_t genislik, std::uint32_t yukseklik, std::uint64_t ekran_sayisi = 1);

  KareSonucu kare_al(std::chrono::milliseconds bekleme) override;
  std::vector<EkranBilgisi> ekranlar() const override;
  Bos ekran_sec(std::uint64_t indeks) override;
  std::uint64_t secili_ekran() const override { return secili_; }
  std::uint32_t ekran_surumu() const override { return 0; }
  void boyut_iste(std::uint32_t, std::uint32_t) override {}
  void tam_kare_iste() override { son_kare_alani_.reset(); }

  // Beklemeden, sıradaki kareyi çizer (kare_al'ın uykusuz hâli; ölçümler ve testler için). Değişen
  // alanlar: önceki karenin ve bu karenin beyaz kareleri.
  Kare sonraki_kare();
  std::uint32_t kare_no() const { return kare_no_; }
  void kare_no_ayarla(std::uint32_t n) { kare_no_ = n; }

 private:
  std::uint64_t ekran_sayisi_;
  std::uint64_t secili_ = 0;
  std::uint32_t genislik_;
  std::uint32_t yukseklik_;
  std::uint32_t kare_no_ = 0;
  std::uint64_t surum_ = 0;
  std::optional<KareAlani> son_kare_alani_;
};

// ---- Gerçek ekran yakalayıcısı ----
//
// Yakalayıcının kuralları (ekranların sıralanması ve adlandırılması, seçimin yeniden açılışta
// korunması, sürüm sayacı, küçük ekranın büyütülmesi, başsız hostta çözünürlük isteği, zaman
// aşımları ve yeniden açılış) `EkranYakalayici`dadır; platforma dokunan her şey küçük bir arka uç
// arayüzünün, `YakalamaArkasi`nın arkasındadır.

// Arka uç hatası: `gecici` olanlar (ör. mod değişikliği sırasında reddedilen bir istek) yeni resim
// yok sayılır ve yeniden denenir; geçici olmayanlar çağırana döner.
struct ArkaHatasi {
  Hata hata;
  bool gecici = true;
};
template <class T>
using ArkaSonucu = Sonuc<T, ArkaHatasi>;

// Platformun bildirdiği bir ekran dikdörtgeni (sıralama, ad ve birincil işaret sonra verilir).
struct HamEkran {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t genislik = 0;
  std::uint32_t yukseklik = 0;
};

enum class BeklemeSonucu {
  ZamanAsimi,      // süre içinde seçili ekranda değişiklik yok
  Degisti,         // yakalanacak yeni bir resim var
  ErisimKayboldu,  // ekran düzeni değişti: yakalama yeniden açılmalı
  YalnizImlec,     // yalnız fare imleci değişti
};

// Arka ucun kalıcı resmi (yakaladığı her şeyi içine yazdığı ayna): bir sonraki arka uç çağrısına
// dek geçerli. Pikseller BGRA, alfa 255 (`dolgusuz` ise dördüncü bayt kurulmamıştır: kareye
// kopyalanırken 255 yapılır, aynanın üstünden ayrıca bir geçiş yapılmaz). `tam` değilse `degisen` bir
// önceki yakalamadan bu yana yenilenen alanlardır.
struct AynaGoruntusu {
  const std::uint8_t* veri = nullptr;
  std::size_t satir_adimi = 0;  // bayt
  std::uint32_t genislik = 0;
  std::uint32_t yukseklik = 0;
  bool tam = true;
  bool dolgusuz = false;
  std::vector<KareAlani> degisen;
  // Bu yakalamanın aldığı yerler (`tam` ise bütün ekran, değilse `degisen`) çağıranın verdiği kare
  // belleğine de, aynaya alınırken aynı geçişte yazıldı (alfa 255).
  bool hedefe_yazildi = false;
  // Hedefe yazılan her satır aynı geçişte verilen şerit özetlerine de özetlendi.
  bool ozetlendi = false;
};

class YakalamaArkasi {
 public:
  virtual ~YakalamaArkasi() = default;
  // Masaüstüne bağlı ekranlar, platformun sırasıyla.
  virtual ArkaSonucu<std::vector<HamEkran>> ekranlari_bul() = 0;
  // Host başsız mı (fiziksel bir monitör bağlı değil ya da sanal bir ekran kartı).
  virtual bool bassiz_mi() = 0;
  virtual std::optional<std::pair<std::uint32_t, std::uint32_t>> kucuk_ekrani_buyut() = 0;
  virtual std::optional<std::pair<std::uint32_t, std::uint32_t>> cozunurlugu_degistir(
      std::uint32_t genislik, std::uint32_t yukseklik) = 0;
  // Verilen ekranın yakalanmasını hazırlar (öncekini bırakır); ilk bekleme hemen Degisti döner.
  virtual ArkaSonucu<void> ac(const EkranBilgisi& ekran) = 0;
  virtual void kapat() = 0;
  virtual ArkaSonucu<BeklemeSonucu> bekle(std::chrono::milliseconds sure) = 0;
  // Değişen yerleri (açılıştan sonraki ilk çağrıda bütün ekranı) aynaya alır.
  virtual ArkaSonucu<AynaGoruntusu> yakala() = 0;
  // Aynısı; `hedef` (genislik × yukseklik × 4 bayt, dolgusuz) boş değilse alınan yerler aynaya
  // alınırken aynı geçişte oraya da yazılır (`hedefe_yazildi`): kare aynadan ayrıca kopyalanmaz.
  // `guncel`: hedef, son yakalamanın karesidir (aynanın son hâli). Öyleyse arka uç bu yakalamanın
  // yerlerini yalnız hedefe yazıp aynayı orada eksik bırakabilir; eksik yerleri, aynanın gerektiği
  // ilk yakalamada (hedefsiz ya da güncel olmayan hedefle) yeniden alır ve değişen alanlara katar.
  // Öntanımlısı hedefe yazmaz. Hata dönerse hedefin içeriği belirsizdir.
  // `bicim`: hedefe yazılan piksellerin biçimi. `ozetler` boş değilse (hedefin boyunda, biçim
  // `Renk`) hedefe yazılan satırlar oraya da özetlenebilir (`ozetlendi`).
  virtual ArkaSonucu<AynaGoruntusu> hedefle_yakala(std::span<std::uint8_t> hedef, bool guncel,
                                                   PikselBicimi bicim = PikselBicimi::Bgra,
                                                   SeritOzetleri* ozetler = nullptr) {
    (void)hedef;
    (void)guncel;
    (void)bicim;
    (void)ozetler;
    return yakala();
  }

 protected:
  YakalamaArkasi() = default;
};

// Ham ekranları x'e, sonra y'ye göre (eşitlerde platform sırası korunarak) sıralar, "Ekran {}"
// diye adlandırır; sol ve üst kenarı 0 olan birincildir.
std::vector<EkranBilgisi> ekranlari_sirala(std::vector<HamEkran> ham);

class EkranYakalayici final : public Yakalayici {
 public:
  using Uyuyucu = std::function<void(std::chrono::milliseconds)>;

  // Ekranları bulur, birincili seçer ve ilk açılışı yapar; ilk açılış her hatayı döndürür.
  static Sonuc<std::unique_ptr<EkranYakalayici>> kur(std::unique_ptr<YakalamaArkasi> arka,
                                                     SatirYazici satir = {}, Uyuyucu uyu = {});

  KareSonucu kare_al(std::chrono::milliseconds bekleme) override;
  std::vector<EkranBilgisi> ekranlar() const override { return ekranlar_; }
  Bos ekran_sec(std::uint64_t indeks) override;
  std::uint64_t secili_ekran() const override { return secili_; }
  std::uint32_t ekran_surumu() const override { return ekran_surumu_; }
  void boyut_iste(std::uint32_t genislik, std::uint32_t yukseklik) override;
  void kare_iade(Kare&& kare) override;
  void tam_kare_iste() override;
  Sonuc<bool> renk_karesi_al(std::chrono::milliseconds bekleme, RenkKaresi& hedef) override;

  bool acik() const { return acik_; }

 private:
  EkranYakalayici(std::unique_ptr<YakalamaArkasi> arka, SatirYazici satir, Uyuyucu uyu);
  ArkaSonucu<void> yakalamayi_ac();
  void kapat();
  // Açar (gerekirse) ve bekler: yakalanacak yeni bir resim varsa true; yoksa false; kalıcı hatada hata.
  Sonuc<bool> degisiklik_bekle(std::chrono::milliseconds bekleme);
  // Bu yakalamanın kaydı: yeni kare numarası ve geçmişe eklenen alanlar.
  std::uint64_t yakalamayi_kaydet(const AynaGoruntusu& a);
  // Yakalamadan önce: yeni karenin belleği (aynı boyda geri verilmiş bir kare varsa o) ve onu
  // güncel kılmak için aynadan kopyalanacak eski alanlar.
  struct KareHazirligi {
    Kare kare;
    bool tam = true;  // bütün ayna kopyalanmalı (yedek yok ya da geçmiş yetmiyor)
    bool guncel = false;  // bellek son yakalamanın karesi: yalnız bu yakalamanın alanları yazılır
    std::vector<KareAlani> eski_alanlar;
  };
  KareHazirligi kareyi_hazirla(std::uint32_t genislik, std::uint32_t yukseklik);
  Kare kareyi_kur(const AynaGoruntusu& ayna, KareHazirligi h);

  // Son yakalamaların değişen alanları: geri verilen eski bir kare bunlarla güncellenir.
  struct GecmisKaydi {
    std::uint64_t surum = 0;
    bool tam = true;
    std::vector<KareAlani> alanlar;
  };

  std::unique_ptr<YakalamaArkasi> arka_;
  SatirYazici satir_;
  Uyuyucu uyu_;
  std::vector<EkranBilgisi> ekranlar_;
  std::uint64_t secili_ = 0;
  bool acik_ = false;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> istenen_boyut_;
  std::uint32_t ekran_surumu_ = 0;
  std::uint64_t kare_surumu_ = 0;
  std::vector<GecmisKaydi> gecmis_;  // en eskisi başta
  std::vector<Kare> yedekler_;
};

// `adet` pikseli kopyalar ve her piksel sözcüğünün üst baytını (dolgu) 255 yapar.
void dolgulu_kopyala(const std::uint8_t* kaynak, std::uint8_t* hedef, std::uint32_t adet);
// `adet` pikseli 0x00RRGGBB sözcük olarak kopyalar (üst bayt 0).
void renk_kopyala(const std::uint8_t* kaynak, std::uint8_t* hedef, std::uint32_t adet);
// Biçime göre biri.
void bicimle_kopyala(PikselBicimi bicim, const std::uint8_t* kaynak, std::uint8_t* hedef, std::uint32_t adet);

// Bu platformun arka ucu (Linux'ta X11: DISPLAY'deki sunucu).
ArkaSonucu<std::unique_ptr<YakalamaArkasi>> yakalama_arkasi_kur();

// Bu platformun gerçek ekran yakalayıcısı (Linux'ta X11). İlk açılış her hatayı döndürür: host
// çalışan bir ilk yakalama olmadan başlamaz.
Sonuc<std::unique_ptr<Yakalayici>> yakalayici_kur();

}  // namespace kestrova
