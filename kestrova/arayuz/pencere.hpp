// Pencere katmanı: bir yerel pencere, onun olay döngüsü ve içinde çizilen ImGui bağlamı. Ana
// pencere, tepsinin şerit penceresi ve hızlı destek penceresi bunun üstünde çalışır.
//
// Başlık taşınabilirdir (ImGui, SDL, X11 yok); Linux gerçeklemesi pencere_linux.cpp'dedir (SDL2,
// OpenGL 3, ImGui'nin SDL2 ve OpenGL3 arka uçları, X11'e özgü birkaç ayar).
//
// Sahiplik ve iş parçacıkları: `pencereyi_calistir` çağıran iş parçacığında döner ve pencere
// kapanana dek bekler; kurucu ve her kare o iş parçacığında çalışır. Başka iş parçacıklarından
// pencereye ulaşan tek yol `Yenileyici`dir (yeniden çizim istekleri). Pencere olay olmadıkça
// çizmez: bir kare, girdiyle, bir yenileme isteğiyle ya da bir karenin istediği süre dolunca çizilir;
// görünen pencerede kareler ekranın yenileme hızını geçmez, gizli ya da küçültülmüş pencerede hiç
// çizilmez (uyanınca uygulamanın `gizliyken` kancası çalışır). Kuralların ayrıntısı ve girdinin
// karelere dağıtılışı kare_surucusu.hpp ve girdi_kuyrugu.hpp'dedir.
//
// Açılışta pencere, açıldığı ekranın çalışma alanına sığdırılır (gerekirse küçültülür, en küçük
// boyutun altına inmeden) ve ortalanır.
//
// Boyutlar nokta cinsindendir; ölçek (piksel / nokta) X11'de 1'dir. Çalışma alanı ve imleç piksel.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cekirdek/tel/hata.hpp"
#include "kestrova/arayuz/tema.hpp"

namespace kestrova {

struct ArayuzGorunumu;

struct PencereBoyutu {
  float w = 0, h = 0;
  bool operator==(const PencereBoyutu&) const = default;
};
struct PencereDikdortgeni {
  float x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PencereDikdortgeni&) const = default;
};
// Ekranın görev çubukları dışında kalan alanı, piksel (sol ve üst dahil, sağ ve alt hariç).
struct CalismaAlani {
  float sol = 0, ust = 0, sag = 0, alt = 0;
  bool operator==(const CalismaAlani&) const = default;
};

// 8 bit RGBA resim, satırlar yukarıdan aşağı.
struct RgbaResim {
  std::uint32_t genislik = 0;
  std::uint32_t yukseklik = 0;
  std::vector<std::uint8_t> rgba;
};

struct PencereSecenekleri {
  std::string baslik;
  // Uygulama adı: X11'de pencerenin sınıfı (WM_CLASS); pencereler birbirini bununla ayırır.
  std::string uygulama_adi;
  PencereBoyutu ic_boyut{800, 600};
  std::optional<PencereBoyutu> en_kucuk_boyut;
  bool kenarsiz = false;
  bool yeniden_boyutlanir = true;
  bool hep_ustte = false;
  bool gorev_cubugunda = true;
  bool gosterilince_etkinlesir = true;
  bool baslangicta_gorunur = true;
  std::optional<RgbaResim> simge;
  // Her kareden önce pencere bu renkle temizlenir (düz saydamlık).
  RenkRgba temizleme_rengi{0, 0, 0, 255};
  // Arayüz takımının kendi durumu (pencerelerin yerleri vb.) bu dosyada tutulur ve en çok bu
  // aralıkla kaydedilir; yoksa hiç tutulmaz.
  std::optional<std::filesystem::path> durum_dosyasi;
  std::chrono::seconds durum_kayit_araligi{30};
  // Ölçümler için (bir karenin bütün bedelini ölçmek): kareler kare saatini ve takas ekranın
  // yenilenmesini beklemez; her kare baştan çizilip takas edilir (yalnız değişenin çizilmesi kapalı).
  bool olcum_kipi = false;
};

enum class DikkatDuzeyi : std::uint8_t { Bilgi, Kritik };

// Pencereye herhangi bir iş parçacığından yeniden çizim isteği. Pencere kapandıktan sonra
// istekler sessizce düşer.
class Yenileyici {
 public:
  virtual ~Yenileyici() = default;
  // Hemen.
  virtual void yenile() = 0;
  // En geç `sonra` içinde (daha erken bir istek varsa o geçerlidir).
  virtual void yenile(std::chrono::milliseconds sonra) = 0;
};

// Arayüz takımına yüklenmiş bir doku.
struct Doku {
  std::uint64_t kimlik = 0;  // ImTextureID olarak kullanılır
  std::uint32_t genislik = 0;
  std::uint32_t yukseklik = 0;
};

// Kurucuya ve her kareye verilen pencere: komutlar ve sorgular. Komutlar karenin sonunda (ya da
// hemen) uygulanır; aynı karede birden çok kez verilebilir.
class Pencere {
 public:
  virtual ~Pencere() = default;

  virtual void goster() = 0;
  virtual void gizle() = 0;
  virtual void kucult() = 0;
  virtual void geri_getir() = 0;
  // Öne getirir ve klavye odağını ister; küçültülmüş pencerede bir şey yapmaz.
  virtual void odaklan() = 0;
  // Kullanıcının dikkatini ister (görev çubuğunda yanıp sönme); pencere odak alınca biter.
  virtual void dikkat_iste(DikkatDuzeyi duzey) = 0;
  // Pencereyi kapatır (döngü bu kareden sonra biter).
  virtual void kapat() = 0;
  // Bu karede gelen kapatma isteğini geri çevirir.
  virtual void kapatmayi_iptal_et() = 0;
  virtual void ic_boyut_ayarla(PencereBoyutu boyut) = 0;
  // Dış sol üst köşeyi (çerçeve dahil) taşır.
  virtual void konum_ayarla(float x, float y) = 0;

  virtual bool gorunur_mu() const = 0;
  virtual bool kucultulmus_mu() const = 0;
  // Bu karede kullanıcı pencereyi kapatmak istedi mi.
  virtual bool kapatma_istendi() const = 0;
  // Bu karede pencereye bırakılan dosyalar.
  virtual std::vector<std::filesystem::path> birakilan_dosyalar() const { return {}; }
  // Çerçeve dahil dış dikdörtgen, nokta; bilinmiyorsa yok.
  virtual std::optional<PencereDikdortgeni> dis_dikdortgen() const = 0;
  virtual float olcek() const = 0;
  virtual std::optional<CalismaAlani> calisma_alani() const = 0;
  // İmlecin ekrandaki yeri, piksel.
  virtual std::optional<std::pair<int, int>> imlec_konumu() const = 0;
  // İşletim sisteminin pencere tutamağı (X11: pencere kimliği).
  virtual std::optional<std::uint64_t> yerel_tutamak() const = 0;

  // Sonraki kare en geç bu süre içinde çizilsin.
  virtual void sonraki_kare(std::chrono::milliseconds en_gec) = 0;
  virtual std::shared_ptr<Yenileyici> yenileyici() = 0;
  // Bu karenin resmi, kare çizildikten sonra PNG olarak bu yola (bütün dosya olarak) yazılır.
  virtual void ekran_goruntusu_al(std::filesystem::path yol) = 0;
  // 0'dan başlayan kare sayacı: bu kareden önce biten kareler. Bir karede düzen oturana dek
  // uygulamanın karesi birden çok kez çağrılabilir (geçişler); sayaç o geçişlerde aynıdır.
  virtual std::uint64_t kare_sayaci() const = 0;
  // Çizilen kareler (son geçişi çizime giden kareler).
  virtual std::uint64_t cizilen_kare_sayaci() const { return 0; }
  // Bunlardan ekrana gerçekten gidenler (takas edilenler; önceki kareden farkı olmayan kare takas
  // edilmez) ve onlardan yalnız değişen bölgesi yeniden çizilenler.
  struct TakasSayilari {
    std::uint64_t takas = 0;
    std::uint64_t parcali = 0;
  };
  virtual TakasSayilari takas_sayilari() const { return {}; }

  virtual std::optional<Doku> doku_yukle(const RgbaResim& resim) = 0;
  // Bu pencerenin tema durumu; her kare başında onun seçtiği görünüm uygulanır.
  virtual ArayuzGorunumu& gorunum() = 0;
  // Bu karede kullanılan görünüm koyu mu.
  virtual bool koyu() const = 0;
};

// Pencerede çalışan uygulama: her kare, ImGui'nin karesi açıkken çağrılır.
class PencereUygulamasi {
 public:
  virtual ~PencereUygulamasi() = default;
  virtual void kare(Pencere& pencere) = 0;
  // Pencere gizli ya da küçültülmüşken uyanınca, yine ImGui'nin karesi içinde; hiçbir şey
  // gösterilmez. Olağanı bütün karedir.
  virtual void gizliyken(Pencere& pencere) { kare(pencere); }
};

// Pencere hazır olunca bir kez çağrılır (yazıları ve görünümü kurar, uygulamayı yaratır).
using PencereKurucu = std::function<Sonuc<std::unique_ptr<PencereUygulamasi>>(Pencere&)>;

// Pencereyi açar, kurucuyu çalıştırır ve pencere kapanana dek kareleri çizer. Pencere sistemi
// açılamazsa ya da kurucu başarısız olursa hata; pencere kapanınca başarı.
Bos pencereyi_calistir(const PencereSecenekleri& secenekler, const PencereKurucu& kurucu);

// Bu karenin düzeni önceki karede ölçülen bir boya dayanıyordu ve o boy bu karede değişti (ör. sağa
// dayalı bir öğe grubunun genişliği): pencere katmanı bu kareyi göstermeden bir kez daha geçer.
// Çizim kodu, UI iş parçacığında, her yerden çağırabilir.
void duzen_degisti();

// Metni ve bir satır sonunu standart hataya yazar, sonra "Kestrova" başlıklı bir hata kutusunda
// gösterir ve kullanıcı kutuyu kapatınca döner (pencere sistemi yoksa yalnız yazar).
void hata_kutusu_goster(std::string_view metin);

}  // namespace kestrova
