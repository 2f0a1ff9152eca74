// Sınamaların hesap sunucusu: 127.0.0.1 üzerinde gerçek HTTPS (GnuTLS, HTTP/1.1) konuşur.
//
// Her başlatılışta atılacak bir kök sertifika ve ona bağlı bir sunucu sertifikası (127.0.0.1 ve
// localhost için) üretilir; kökün PEM'i verilen klasöre `ca.pem` olarak yazılır. İstemci bu köke
// güven dosyasıyla (`guven_dosyasi_yaz`) güvenir; başka hiçbir kök bu sunucuyu doğrulamaz.
//
// Yol tablosu: yöntem ve tabana ("/api") göre yol ile bir işleyici; testler kendi işleyicilerini
// ekler ya da var olanın yerine koyar. Hazır yollar küçük bir hesap modelini konuşur: oturum açma ve
// iki aşamalı doğrulama, cihaz kaydı, oturum kapatma, yeni hesap, tarayıcıyla giriş (başlatma
// yönlendirmesi ve kod takası), imzalı sürüm bilgisi ve indirme; adres defteri ve takma ad yolları
// `defter_yollari.hpp`dedir (cihaz başlıkları verilen jetonlarla denetlenir). Her istek (yöntem, hedef,
// başlıklar, gövde, varış anı) kaydedilir. Arızalar istenince: `message` metin, dizi ya da sayı
// olarak, HTML 502, JSON olmayan 200, boş gövde, yanıtsız bekleme, gövde ortasında bekleme,
// başka bir kökene yönlendirme.
//
// Kendi iş parçacıklarında çalışır; sınamalar süreç içinde kurar, `hesap_sunucusu` programı da
// tek başına çalıştırır.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cekirdek/tel/ikili.hpp"

namespace kestrova::test {

using HttpBasliklari = std::vector<std::pair<std::string, std::string>>;

struct HttpIstegi {
  std::string yontem;
  std::string hedef;  // istek satırındaki hedef (sorgusuyla)
  std::string yol;    // sorgusuz, tabanın ardından ("/auth/login")
  std::string sorgu;  // "?"dan sonrası
  HttpBasliklari basliklar;
  std::string govde;
  std::chrono::steady_clock::time_point zaman;

  // Başlığın değeri (adı harf duyarsız); yoksa yok.
  std::optional<std::string> baslik(std::string_view ad) const;
};

struct HttpYaniti {
  int durum = 200;
  HttpBasliklari basliklar;
  std::string govde;
  // Akışlı gövde (büyük indirmeler): verilirse `govde` yerine `akis_boyu` bayt, `akis` tamponu
  // gövdenin `konum`undan doldurur.
  std::uint64_t akis_boyu = 0;
  std::function<void(std::uint64_t konum, std::span<std::uint8_t> tampon)> akis;
  // Arızalar: yanıt hiç gönderilmez ya da gövdenin ilk `duraklama_yeri` baytından sonra durur;
  // bağlantı sunucu durana (ya da `duraklama_suresi` dolana) dek açık kalır.
  enum class Duraklama : std::uint8_t { Yok, BasliktanOnce, GovdeOrtasinda };
  Duraklama duraklama = Duraklama::Yok;
  std::size_t duraklama_yeri = 0;
  std::chrono::milliseconds duraklama_suresi = std::chrono::seconds(60);

  static HttpYaniti json(int durum, std::string govde);
};

enum class Ariza : std::uint8_t {
  MesajMetin,          // 400 {"message":"Sınama hatası"}
  MesajDizi,           // 422 {"message":["Birinci","İkinci"]}
  MesajSayi,           // 409 {"message":42}
  Html502,             // 502 HTML sayfası
  JsonDegil200,        // 200 "<html>…"
  BosGovde,            // 200, gövde yok
  Duraklama,           // yanıt yok
  GovdeDuraklamasi,    // başlıklar ve gövdenin bir kısmı, sonra yanıt yok
  YabanciYonlendirme,  // 307, başka bir kökene
};
// `yabanci_hedef`: YabanciYonlendirme'nin Location'ı.
HttpYaniti ariza_yaniti(Ariza ariza, const std::string& yabanci_hedef = "https://localhost:9/api");

using Isleyici = std::function<HttpYaniti(const HttpIstegi&)>;

// Sınama anahtarlarının tohumları (yalnız sınamalarda; gerçek anahtarların gizli yarıları yoktur).
extern const Bayt32 SINAMA_GUNCELLEME_TOHUMU;
extern const Bayt32 SINAMA_BILET_TOHUMU;
// Tohumun Ed25519 açık anahtarı, 64 küçük onaltılık hane.
std::string acik_anahtar_hex(const Bayt32& tohum);
// Metnin baytları üzerinde Ed25519 imzası, dolgulu standart base64.
std::string imzala(const Bayt32& tohum, std::string_view metin);
// {"belge":…,"imza":…} zarfı.
std::string zarf_yaz(std::string_view belge, std::string_view imza);

// `klasor`/sunucu-guveni.json: kök dosyası ve iki sınama anahtarı (verilmeyen alan yazılmaz).
void guven_dosyasi_yaz(const std::filesystem::path& klasor, const std::optional<std::filesystem::path>& kokler,
                       const std::optional<std::string>& guncelleme_anahtari = acik_anahtar_hex(SINAMA_GUNCELLEME_TOHUMU),
                       const std::optional<std::string>& bilet_anahtari = acik_anahtar_hex(SINAMA_BILET_TOHUMU));

class DefterYollari;

// Cihaz başlıklarıyla tanınan bir cihaz: açık anahtarı (64 küçük onaltılık hane) ve firması.
struct SinamaCihazi {
  std::string cihaz, firma;
};

// Hazır yolların hesap modeli.
struct HesapModeli {
  enum class IkiAdim : std::uint8_t { Yok, Kurulacak, Kurulu };
  struct Kullanici {
    std::string parola;
    IkiAdim iki_adim = IkiAdim::Kurulacak;
    // Girişin başarı yanıtının "user" nesnesindeki ad; boşsa yanıt "user" taşımaz.
    std::string ad = {};
  };
  std::map<std::string, Kullanici> kullanicilar{{"ayse@ornek.com", {"gizli parola", IkiAdim::Kurulacak, "Ayşe Yılmaz"}}};
  std::string dogru_kod = "123456";
  std::string totp_sirri = "JBSWY3DPEHPK3PXP";
  std::string firma_id = "firma-1";
  // success yanıtında refreshToken gönderilsin mi.
  bool yenileme_jetonu = true;
  // Yanlış kod 400 yerine yeniden kod isteyen yanıtı (aynı biletle needs_totp) alsın mı.
  bool yanlis_kodda_yeniden_sor = false;
};

class HesapSunucusu {
 public:
  // Kök sertifikanın PEM'i `klasor`/ca.pem'e yazılır. Kurulamazsa std::runtime_error.
  explicit HesapSunucusu(const std::filesystem::path& klasor);
  ~HesapSunucusu();
  HesapSunucusu(const HesapSunucusu&) = delete;
  HesapSunucusu& operator=(const HesapSunucusu&) = delete;

  std::uint16_t port() const;
  // "https://127.0.0.1:<port>/api": KESTROVA_API'nin değeri.
  std::string taban() const;
  // "https://127.0.0.1:<port>": kökeni.
  std::string koken() const;
  const std::filesystem::path& ca_yolu() const;

  // Yol tablosu: `yol` tabanın ardındaki yoldur; `onek` doğruysa o önekle başlayan her yol eşleşir
  // (en uzun önek kazanır). Aynı yöntem ve yol eskisinin yerine geçer.
  void yol_ekle(const std::string& yontem, const std::string& yol, Isleyici isleyici, bool onek = false);
  void ariza_koy(const std::string& yontem, const std::string& yol, Ariza ariza,
                 const std::string& yabanci_hedef = "https://localhost:9/api");

  // Cihaz kayıtları: `/kestrova/cihaz` her verdiği jetonu hatırlar; `cihaz_kaydet` girişsiz bir
  // cihaz jetonu verir. `cihaz_dogrula` isteğin X-Kestrova-Cihaz ve X-Kestrova-Jeton başlıklarını
  // denetler.
  std::string cihaz_kaydet(const std::string& cihaz, const std::string& firma);
  std::optional<SinamaCihazi> cihaz_dogrula(const HttpIstegi& istek) const;

  // Adres defteri ve takma ad yolları (defter_yollari.hpp).
  DefterYollari& defter();

  // Hesap modeli (kilidin altında değiştirilir).
  void modeli_degistir(const std::function<void(HesapModeli&)>& degistir);

  // Sürüm bilgisi: `belge` sınama güncelleme anahtarıyla imzalanıp zarf olarak yayımlanır.
  void surum_yayinla(const std::string& belge);
  // Zarfı olduğu gibi yayımlar.
  void zarf_yayinla(const std::string& zarf);
  // İndirmenin gövdesi.
  void indirme_koy(std::string icerik);
  void indirme_akisi_koy(std::uint64_t boy, std::function<void(std::uint64_t, std::span<std::uint8_t>)> akis);

  // İstek günlüğü.
  std::vector<HttpIstegi> istekler() const;
  std::vector<HttpIstegi> istekler(const std::string& yontem, const std::string& yol) const;
  void istekleri_temizle();

  // Durdurur; bekleyen (duraklayan) bağlantılar serbest kalır. Yıkıcı da çağırır.
  void durdur();

  struct Ic;

 private:
  std::shared_ptr<Ic> ic_;
  std::unique_ptr<DefterYollari> defter_;
};

}  // namespace kestrova::test
