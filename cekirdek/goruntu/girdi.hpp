// Girdi uygulayıcı: görüntüleyicinin fare, klavye ve metin olaylarını hostta yeniden oynatır.
//
// İki katman var. Saf kurucu (`girdi_adimlari`) her `GirdiOlayi`'ndan enjeksiyon kayıtları ve
// aralarındaki beklemeleri çıkarır; kayıtlar Windows'un girdi kayıtlarının alanlarını ve bayrak
// değerlerini taşır, böylece her platform yürütücüsü aynı kayıtları kendi aracıyla uygular
// (Linux'ta XTest); bir karakterin düzeyi (Shift, AltGr) platformun kendi biçimiyle basılır
// (`DuzeyKaydi`). Metnin hangi tuşlarla yazılacağını klavye düzeni söyler (`KlavyeDuzeni`;
// Linux'ta XKB, testlerde tablo sahteleri).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cekirdek/tel/hata.hpp"
#include "cekirdek/tel/mesaj.hpp"

namespace kestrova {

// ---- Girdi kayıtları ----

// Fare bayrakları.
inline constexpr std::uint32_t FARE_HAREKET = 0x0001;
inline constexpr std::uint32_t FARE_SOL_BAS = 0x0002;
inline constexpr std::uint32_t FARE_SOL_BIRAK = 0x0004;
inline constexpr std::uint32_t FARE_SAG_BAS = 0x0008;
inline constexpr std::uint32_t FARE_SAG_BIRAK = 0x0010;
inline constexpr std::uint32_t FARE_ORTA_BAS = 0x0020;
inline constexpr std::uint32_t FARE_ORTA_BIRAK = 0x0040;
inline constexpr std::uint32_t FARE_TEKER = 0x0800;
inline constexpr std::uint32_t FARE_YATAY_TEKER = 0x1000;
inline constexpr std::uint32_t FARE_SANAL_MASAUSTU = 0x4000;
inline constexpr std::uint32_t FARE_MUTLAK = 0x8000;
// Klavye bayrakları.
inline constexpr std::uint32_t TUS_GENIS = 0x0001;
inline constexpr std::uint32_t TUS_BIRAK = 0x0002;
inline constexpr std::uint32_t TUS_UNICODE = 0x0004;
inline constexpr std::uint32_t TUS_TARAMA_KODU = 0x0008;
// Değiştirici sanal tuş kodları.
inline constexpr std::uint16_t VK_SOL_SHIFT = 0xA0;
inline constexpr std::uint16_t VK_SOL_CTRL = 0xA2;
inline constexpr std::uint16_t VK_SAG_ALT = 0xA5;

struct FareKaydi {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  std::int32_t veri = 0;  // tekerde hareket miktarı (çentik başına 120)
  std::uint32_t bayraklar = 0;
  bool operator==(const FareKaydi&) const = default;
};

struct KlavyeKaydi {
  std::uint16_t vk = 0;      // sanal tuş kodu (tarama kodu ve Unicode kayıtlarında 0)
  std::uint16_t tarama = 0;  // tarama kodu, ya da Unicode kaydında UTF-16 birimi
  std::uint32_t bayraklar = 0;
  bool operator==(const KlavyeKaydi&) const = default;
};

// Karakterin düzeyi: yürütücü bu düzeyin değiştiricilerini (Shift, AltGr) tam olarak basılı kılar,
// `geri_al` ile önceki hâline döndürür. Windows'ta Shift sol Shift, AltGr sol Ctrl ile sağ Alt'tır; X'te
// AltGr ISO_Level3_Shift'tir ve basılı başka değiştiriciler (Ctrl, Alt, Windows tuşu) tuş süresince
// bırakılır: uygulama karakteri kısayol diye almaz.
struct DuzeyKaydi {
  bool shift = false;
  bool altgr = false;
  bool geri_al = false;
  bool operator==(const DuzeyKaydi&) const = default;
};

using GirdiKaydi = std::variant<FareKaydi, KlavyeKaydi, DuzeyKaydi>;

// Tek bir gönderimde birlikte uygulanan kayıtlar.
struct Gonderim {
  std::vector<GirdiKaydi> kayitlar;
  bool operator==(const Gonderim&) const = default;
};
// Gönderimler arasında bekleme (uygulamalar değiştiricileri tuştan önce ve sonra görsün).
struct Bekleme {
  std::chrono::milliseconds sure{0};
  bool operator==(const Bekleme&) const = default;
};
using GirdiAdimi = std::variant<Gonderim, Bekleme>;

// ---- Klavye düzeni ----

// Değiştirici bitleri (bir karakteri yazan tuşun yanında gerekenler).
inline constexpr std::uint8_t DEGISTIRICI_SHIFT = 0x01;
inline constexpr std::uint8_t DEGISTIRICI_CTRL = 0x02;
inline constexpr std::uint8_t DEGISTIRICI_ALT = 0x04;
// Üçüncü düzey kendi adıyla (X'te ISO_Level3_Shift); Windows düzenleri onu Ctrl + Alt diye verir.
inline constexpr std::uint8_t DEGISTIRICI_ALTGR = 0x08;

struct TusVurusu {
  std::uint8_t vk = 0;
  std::uint8_t degistiriciler = 0;
  // Değiştiriciler kilitlerin (Caps Lock, Num Lock) şimdiki hâline göre hesaplandı: Caps Lock açıkken
  // Shift ayrıca tersine çevrilmez.
  bool kilitler_dahil = false;
};

// Ön plandaki uygulamanın klavye düzeni.
class KlavyeDuzeni {
 public:
  virtual ~KlavyeDuzeni() = default;
  // Bu UTF-16 birimini yazan tuş ve değiştiricileri; hiçbir tuş yazmıyorsa boş.
  virtual std::optional<TusVurusu> tus_bul(char16_t birim) = 0;
  // Sanal tuşun tarama kodu.
  virtual std::uint16_t tarama_kodu(std::uint8_t vk) = 0;
  // Bu tuş bu değiştiricilerle bir ölü tuş mu.
  virtual bool olu_tus_mu(std::uint8_t vk, std::uint8_t degistiriciler) = 0;
  virtual bool caps_lock_acik() = 0;
  // Şimdiki düzenin kodu (`klavye_duzeni_kodu`).
  virtual std::string duzen_kodu() = 0;
  // Host şimdiki düzeni bir oturuma bildirir: kodu döner ve düzeni bildirilen düzen diye saklar.
  virtual std::string bildir() { return duzen_kodu(); }

  // Bildirilen düzen: hostun son oturuma bildirdiği düzen. Görüntüleyici tarama kodlarını o düzene
  // göre gönderir; düzen oturum sürerken değiştiyse aynı konum başka bir şey yazar. Bu iki soru o
  // farkı kapatır (düzen değişmediyse ya da konum aynı kaldıysa boş).
  //
  // Bu konumdaki tuşun bildirilen düzende (Shift ve/veya AltGr ile, Caps Lock'un şimdiki hâliyle)
  // yazdığı karakter, şimdiki düzende aynı tuş başka bir şey yazıyorsa.
  virtual std::optional<char32_t> bildirilen_karakter(std::uint16_t tarama, bool genis, bool shift, bool altgr) {
    (void)tarama, (void)genis, (void)shift, (void)altgr;
    return std::nullopt;
  }
  // Kısayollar için: bildirilen düzende bu konumdaki tuşun yalın simgesini şimdiki düzende taşıyan
  // tuş (sanal tuş), bu konumdaki tuştan başkaysa.
  virtual std::optional<std::uint8_t> bildirilen_tus(std::uint16_t tarama, bool genis) {
    (void)tarama, (void)genis;
    return std::nullopt;
  }
};

// ---- Saf kurucu ----

// Sanal masaüstü dikdörtgeni.
struct SanalMasaustu {
  std::int32_t sol = 0;
  std::int32_t ust = 0;
  std::int32_t genislik = 0;
  std::int32_t yukseklik = 0;
};

// Ekrana göre 0 … 65535 bir konumu sanal masaüstünün 0 … 65535 mutlak birimlerine çevirir.
std::pair<std::int32_t, std::int32_t> isaretci_konumu(std::uint16_t x, std::uint16_t y,
                                                      const EkranBilgisi& ekran,
                                                      const SanalMasaustu& masaustu);

// Bir karakterin UTF-16 birimleri (bir ya da iki).
std::vector<char16_t> utf16_birimleri(char32_t c);

// Caps Lock'un etkilediği harf mi (A–Z, a–z ve U+00AA'dan sonra büyük/küçük harf olanlar).
bool caps_etkiler_mi(char32_t c);

// Bir olayın adımları. `ekran` hedef ekran (yoksa konum olduğu gibi), `masaustu` sanal masaüstü.
std::vector<GirdiAdimi> girdi_adimlari(const GirdiOlayi& olay, const std::optional<EkranBilgisi>& ekran,
                                       const SanalMasaustu& masaustu, KlavyeDuzeni& duzen);
// Karakter olayının adımları.
std::vector<GirdiAdimi> karakter_adimlari(char32_t c, KlavyeDuzeni& duzen);

// Düzen değerinin kısa kodu: "tr-f", "tr-q", "en-us", yoksa 8 küçük onaltılık rakam.
std::string klavye_duzeni_kodu(std::uint32_t duzen_degeri);
// Bu bilgisayarın geçerli klavye düzeninin kodu.
std::string klavye_duzeni_kodu();

// ---- Uygulayıcı ----

class GirdiUygulayici {
 public:
  virtual ~GirdiUygulayici() = default;
  // Bir olayı uygular; başarısızlıklar yok sayılır.
  virtual void olay_uygula(const GirdiOlayi& olay) = 0;
  // İşaretçi konumlarının ait olduğu ekran (yoksa bütün sanal masaüstü).
  virtual void ekran_ayarla(const std::optional<EkranBilgisi>& ekran) = 0;
  // Ctrl+Alt+Del ister; istek yapıldıysa true.
  virtual bool sas_gonder() = 0;
  // Oturuma bildirilecek klavye düzeni: şimdiki düzenin kodu; bundan sonra gelen tarama kodları bu
  // düzenin tuşları sayılır. Düzeni bilmeyen uygulayıcıda boş (host başlangıçtaki kodu bildirir).
  virtual std::optional<std::string> klavye_duzeni_bildir() { return std::nullopt; }
  // Oturum bitti: oturumun basıp bırakmadığı tuşlar ve fare düğmeleri bırakılır (görüntüleyici
  // bir tuş basılıyken kapandıysa ya da bağlantı koptuysa hostta basılı kalmasınlar).
  virtual void hepsini_birak() {}
};

// Adımları uygulayan platform yürütücüsü.
class GirdiYurutucu {
 public:
  virtual ~GirdiYurutucu() = default;
  virtual SanalMasaustu sanal_masaustu() = 0;
  virtual KlavyeDuzeni& klavye_duzeni() = 0;
  // Bir gönderimi uygular.
  virtual void gonder(const Gonderim& g) = 0;
  // Basılı tuttuğu tuşları ve fare düğmelerini bırakır.
  virtual void hepsini_birak() {}
};

// Kurucu ile bir yürütücüyü birleştiren uygulayıcı. `uyu` beklemeleri yapar (testler sayar).
class AdimliGirdiUygulayici final : public GirdiUygulayici {
 public:
  using Uyuyucu = std::function<void(std::chrono::milliseconds)>;
  explicit AdimliGirdiUygulayici(std::unique_ptr<GirdiYurutucu> yurutucu, Uyuyucu uyu = {});
  void olay_uygula(const GirdiOlayi& olay) override;
  void ekran_ayarla(const std::optional<EkranBilgisi>& ekran) override { hedef_ekran_ = ekran; }
  bool sas_gonder() override;
  std::optional<std::string> klavye_duzeni_bildir() override { return yurutucu_->klavye_duzeni().bildir(); }
  void hepsini_birak() override;

 private:
  void adimlari_uygula(const std::vector<GirdiAdimi>& adimlar);
  // Tarama koduyla gelen tuşu, düzen bildirilenden farklıysa çevirir; çevirdiyse true.
  bool tus_cevir(const GirdiOlayi::Tus& t);

  std::unique_ptr<GirdiYurutucu> yurutucu_;
  Uyuyucu uyu_;
  std::optional<EkranBilgisi> hedef_ekran_;
  // Görüntüleyiciden tarama koduyla gelip basılı duran değiştiriciler (tarama | genis << 16).
  std::map<std::uint32_t, bool> degistiriciler_;
  // Çevrilerek basılan tuşlar: başka bir sanal tuşa (bırakışı da ona) ya da karakter olarak
  // yazılan (boş: bırakışı yutulur).
  std::map<std::uint32_t, std::optional<std::uint8_t>> cevrilen_;
};

// Bu platformun yürütücüsü (Linux'ta DISPLAY'deki X sunucusuna XTest).
Sonuc<std::unique_ptr<GirdiYurutucu>> girdi_yurutucusu_kur();
// Bu platformun uygulayıcısı, hedef ekran olmadan.
Sonuc<std::unique_ptr<GirdiUygulayici>> girdi_uygulayici_kur();

}  // namespace kestrova
