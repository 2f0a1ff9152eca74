// Uygulamanın JSON kayıtları: ayarlar ve cihaz yönetimi ilkesi, devir kayıtları, son bağlantılar
// ve sürüm bilgisi, bağlantı bileti, hesap bağları, adres defterinin içerikleri ve ham kayıtları,
// yerel anahtar deposu, paylaşım kayıtları; sıralama ve metin yardımcıları.
//
// Her kayıt alanlarını bir kez bildirir (kayit_bicimleri.cpp); okuyucusu ve iki yazıcısı o
// bildirimden gelir (json_tanim.hpp). Bu başlık yalnız kayıtları ve adlı işlemleri bildirir.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cekirdek/baglanti/bilet.hpp"
#include "cekirdek/tel/hata.hpp"
#include "kestrova/kayitlar/json.hpp"

namespace kestrova {

namespace json {
class KayitTanimi;
}

#define KESTROVA_JSON_KAYDI static const json::KayitTanimi& json_tanimi()

// ---- Sayımlar ----

// Adres defteri kaydının türü.
enum class KayitTuru : std::uint8_t { Kestrova, Rdp, Ssh };
// Etiket rengi.
enum class Renk : std::uint8_t { Mavi, Yesil, Sari, Kirmizi, Mor, Gri };

std::string_view kayit_turu_adi(KayitTuru t);
std::string_view renk_adi(Renk r);

// ---- Ayarlar ve cihaz yönetimi ilkesi ----

struct Ayarlar {
  std::uint64_t sifre_uzunlugu = 6;
  bool oturumdan_sonra_yenile = true;
  std::uint32_t sifre_omru_dk = 60;
  bool onay = false;
  bool pano = true;
  bool dosya = true;
  bool yetki_istenebilir = true;
  bool yerel_ag = true;
  bool hesapla_sifresiz = true;
  bool operator==(const Ayarlar&) const = default;
  KESTROVA_JSON_KAYDI;
};

struct MdmAyari {
  std::string firmaId;
  bool gozetimsiz = false;
  bool pano = true;
  bool dosya = true;
  bool onay = false;
  bool operator==(const MdmAyari&) const = default;
  KESTROVA_JSON_KAYDI;
};

inline constexpr std::string_view AYARLAR_DOSYASI = "ayarlar.json";
inline constexpr std::string_view MDM_DOSYASI = "mdm.json";

// Ayarlar kaydının anahtarı: dokuz alandan birinin sırası (0–8), tam bayt eşleşmesiyle (önce
// uzunluk, sonra içerik; büyük/küçük harf ve boşluk ayrıdır); başka her anahtar 9 (okuyucular
// değeriyle atlar). Borunun ve `ayarlar.json`'un okuyucuları bunu kullanır; iki biçimi aynıdır.
inline constexpr std::size_t AYARLAR_BILINMEYEN_ALAN = 9;
std::size_t ayarlar_alanini_tani(std::string_view anahtar);
std::size_t ayarlar_alanini_tani(std::span<const std::uint8_t> anahtar);

json::Okunan<Ayarlar> ayarlar_json_oku(std::string_view metin);
// Boru iletileri için sıkışık yazım: dokuz anahtar, bildirim sırasıyla.
std::string ayarlar_yaz(const Ayarlar& a);
// `ayarlar.json` biçimi: iki boşluk girintili, son satır sonu yok.
std::string ayarlar_girintili_yaz(const Ayarlar& a);
// `sifre_uzunlugu` 6..12'ye çekilir (yalnız kaydederken).
Ayarlar ayarlari_kirp(Ayarlar a);

// `klasor`/ayarlar.json; okunamayan ya da okunmayan dosya varsayılanları verir (tek bir kötü değer
// de). Hiçbir şey bildirmez, dosyaya dokunmaz.
Ayarlar ayarlari_oku(const std::filesystem::path& klasor);
Ayarlar ayarlari_oku();  // veri_klasoru()
// Kırpar, girintili yazar, bütün dosya olarak (geçici dosya + yeniden adlandırma) kaydeder:
// yarıda kalan bir yazım okuyanlara hiçbir zaman yırtık (ve varsayılanlarla onayı kapatan) bir
// dosya göstermez. Hata, işletim sisteminin metnidir.
Bos ayarlari_kaydet(const std::filesystem::path& klasor, const Ayarlar& a);
Bos ayarlari_kaydet(const Ayarlar& a);

// Borudan gelen ayar isteği: yönetici olmayan bir istemci, kayıtlı `onay` açıkken onu kapatamaz.
// Reddedilirse kullanıcıya gidecek metin.
std::optional<std::string> ayar_istegini_denetle(const Ayarlar& kayitli, const Ayarlar& istenen,
                                                 bool yonetici);

json::Okunan<MdmAyari> mdm_json_oku(std::string_view metin);
// `klasor`/mdm.json; okunamazsa, okunmazsa ya da `firmaId` boşsa ilke yoktur.
std::optional<MdmAyari> mdm_ayarini_oku(const std::filesystem::path& klasor);
std::optional<MdmAyari> mdm_ayarini_oku();  // ortak_klasor()

// Host başlarken ayarlarla ilkenin birleşimi.
struct HostBaslatma {
  bool hizli_destek = false;  // hızlı destek kipi
  bool hizmet = false;        // hizmetin başlattığı host (--hizmet)
  bool pano_izinli = true;    // başlatma seçenekleri panoya izin veriyor
};
struct EtkinAyarlar {
  bool onay = false;
  bool pano = true;
  bool dosya = true;
  bool yetki_istenebilir = true;  // yönetici olarak yeniden başlama kancası kurulur
  bool yerel_ag = true;           // yerel ağ listeleme sorgusuna yanıt
  bool hesap_kanitlari = true;    // kişisel bilet kancası ve kimlik geçerlilik denetimi
  std::optional<std::string> firma_bileti;  // şirket biletleri bu firmaId için
  std::uint64_t sifre_uzunlugu = 6;
  std::optional<std::uint64_t> sifre_omru_sn;  // yoksa süresiz
  bool oturumdan_sonra_yenile = true;
  bool operator==(const EtkinAyarlar&) const = default;
};
EtkinAyarlar ayarlari_birlestir(const Ayarlar& a, const std::optional<MdmAyari>& ilke,
                                const HostBaslatma& b);

// ---- Devir kayıtları ----

struct Devam {
  std::string kimlik;
  std::string gecici;
  std::optional<std::string> kalici;
  std::uint16_t port = 0;
  bool sinama = false;
  bool sentetik = false;
  bool arayuz = false;
  bool operator==(const Devam&) const = default;
  KESTROVA_JSON_KAYDI;
};

struct Devir {
  std::vector<std::uint8_t> kimlik;
  std::optional<std::string> kalici;
  std::optional<std::string> numara;
  std::optional<std::string> takma;
  bool guncelleme = false;
  bool operator==(const Devir&) const = default;
  KESTROVA_JSON_KAYDI;
};

json::Okunan<Devam> devam_json_oku(std::string_view metin);
std::string devam_yaz(const Devam& d);
json::Okunan<Devir> devir_json_oku(std::string_view metin);
std::string devir_yaz(const Devir& d);

// `devam-<kod>.json`: sıkışık JSON, makine kapsamında korunmuş kap (ön eksiz), bütün dosya.
// Koruma olmazsa hiçbir şey yazılmaz.
Bos devam_dosyasi_yaz(const std::filesystem::path& yol, const Devam& d);
// Dosyayı okur, okunsun okunmasın siler, korumayı çözer ve okur; bir adım tutmazsa yok.
std::optional<Devam> devam_dosyasi_oku(const std::filesystem::path& yol);
// `devir.bin`: sıkışık JSON, makine kapsamında korunmuş kap, bütün dosya.
Bos devir_dosyasi_yaz(const std::filesystem::path& yol, const Devir& d);

// ---- Son bağlantılar ve sürüm bilgisi ----

struct SonBaglanti {
  std::string hedef;
  std::string ad;
  std::optional<std::uint32_t> numara;
  std::uint64_t zaman = 0;
  KayitTuru tur = KayitTuru::Kestrova;
  bool operator==(const SonBaglanti&) const = default;
  KESTROVA_JSON_KAYDI;
};

struct Surum {
  std::string surum;
  std::uint64_t yapi = 0;
  std::uint64_t boyut = 0;
  std::string sha256;
  std::string notlar;
  bool operator==(const Surum&) const = default;
  KESTROVA_JSON_KAYDI;
};

inline constexpr std::string_view SON_BAGLANTILAR_DOSYASI = "son-baglantilar.json";
inline constexpr std::size_t SON_BAGLANTI_SINIRI = 12;

json::Okunan<std::vector<SonBaglanti>> son_baglantilar_json_oku(std::string_view metin);
std::string son_baglanti_yaz(const SonBaglanti& s);  // girintili
std::string son_baglantilar_yaz(const std::vector<SonBaglanti>& l);  // girintili
// Aynı hedefi (ve numarası varsa aynı numarayı) taşıyanları çıkarır, yenisini başa koyar,
// 12'den sonrakileri bırakır.
void son_baglanti_ekle(std::vector<SonBaglanti>& liste, SonBaglanti yeni);
// Okunamayan dosya boş listedir.
std::vector<SonBaglanti> son_baglantilari_oku(const std::filesystem::path& klasor);
Bos son_baglantilari_kaydet(const std::filesystem::path& klasor, const std::vector<SonBaglanti>& l);

json::Okunan<Surum> surum_json_oku(std::string_view metin);

// ---- Bağlantı bileti ----

struct Kullanici {
  std::string ad;
  std::string eposta;
  bool operator==(const Kullanici&) const = default;
  KESTROVA_JSON_KAYDI;
};

struct Bilet {
  std::string tur;
  std::string firmaId;
  std::string firma;
  Kullanici kullanici;
  std::string bakan;
  std::uint32_t hedef = 0;
  std::string verildi;
  std::string gecerli;
  std::optional<std::string> hizli;
  std::optional<std::string> paylasimId;
  std::optional<std::string> paylasan;
  std::optional<std::string> izin;
  bool sor = false;
  std::optional<std::string> hedefAcik;
  bool operator==(const Bilet&) const = default;
  KESTROVA_JSON_KAYDI;
};

json::Okunan<Bilet> bilet_json_oku(std::string_view metin);

// Belge bir nesne ve `tur` anahtarı tam "hizli" metni mi (başka hiçbir şey denetlenmez).
bool bilet_hizli_mi(std::string_view belge);

// UTC tarih ve saat ("2025-03-01T08:15:00Z", kesir ve Z isteğe bağlı) → Unix saniyesi.
// Parçalar aralık denetimine girmez; bir parça tamsayı okunmazsa yok.
std::optional<std::int64_t> zaman_coz(std::string_view metin);

// İki metin aynı boyda ve ASCII harflerinin büyük-küçüklüğü dışında eşit mi.
bool esit_harf_duyarsiz(std::string_view a, std::string_view b);

// Beklenen bilet türü.
struct BiletFirma {
  std::string firma_id;
};
struct BiletHizli {
  std::string kod;
};
struct BiletKisisel {
  std::string firma_id;
  std::string bu_bilgisayar_hex;  // bu bilgisayarın açık anahtarı, 64 küçük onaltılık rakam
};
using BiletTuru = std::variant<BiletFirma, BiletHizli, BiletKisisel>;

// Biletin kabul kuralları (saf işlev): imza metni kanonik base64 ile tam 64 bayt, belgenin
// baytları üzerinde Ed25519 imzası, belge Bilet olarak okunur, zamanlar okunur, tür kuralı,
// `bakan` izleyicinin anahtarı, zaman pencereleri (denetimli 64 bit aritmetik: taşma reddeder).
std::optional<BiletSonucu> bilet_dogrula(std::string_view belge, std::string_view imza,
                                         std::span<const std::uint8_t, 32> dogrulama_anahtari,
                                         std::span<const std::uint8_t, 32> bakan_anahtari,
                                         const BiletTuru& beklenen, std::uint32_t numara,
                                         std::int64_t simdi);

// ---- Hesap bağları ----

struct KisiselKimlik {
  std::string firmaId;
  std::string cihaz;
  std::string jeton;
  std::optional<std::string> windowsKullanici;
  bool operator==(const KisiselKimlik&) const = default;
  KESTROVA_JSON_KAYDI;
};

struct UzakBag {
  std::string firmaId;
  std::string cihaz;
  std::string jeton;
  std::string sahip;
  std::string parmak;
  bool operator==(const UzakBag&) const = default;
  KESTROVA_JSON_KAYDI;
};

json::Okunan<KisiselKimlik> kisisel_kimlik_json_oku(std::string_view metin);
// Sıkışık; `windowsKullanici` yalnız değeri varsa yazılır (null yazılmaz).
std::string kisisel_kimlik_yaz(const KisiselKimlik& k);
json::Okunan<UzakBag> uzak_bag_json_oku(std::string_view metin);
std::string uzak_bag_yaz(const UzakBag& b);

// Dosyada `jeton` "dp1:" + base64(koru(jeton)) olarak durur; bellekteki kayıt düz jetonu tutar.
// Koruma olmazsa hiçbir şey yazılmaz ve hata döner.
Bos kisisel_kimlik_dosyasi_yaz(const std::filesystem::path& yol, const KisiselKimlik& k);
// Okunamazsa, okunmazsa ya da "dp1:" jetonu çözülemezse yok.
std::optional<KisiselKimlik> kisisel_kimlik_dosyasi_oku(const std::filesystem::path& yol);
Bos uzak_bag_dosyasi_yaz(const std::filesystem::path& yol, const UzakBag& b);
std::optional<UzakBag> uzak_bag_dosyasi_oku(const std::filesystem::path& yol);

// ---- Adres defteri içerikleri ----

struct KayitIcerik {
  KayitTuru tur = KayitTuru::Kestrova;
  std::string ad;
  std::string adres;
  std::optional<std::uint16_t> port;
  std::optional<std::string> kullanici;
  std::vector<std::string> etiketler;
  std::optional<std::string> sifre;
  std::optional<std::string> not_;
  bool operator==(const KayitIcerik&) const = default;
  KESTROVA_JSON_KAYDI;
};

struct GrupIcerik {
  std::string ad;
  bool operator==(const GrupIcerik&) const = default;
  KESTROVA_JSON_KAYDI;
};

struct Etiket {
  std::string ad;
  Renk renk = Renk::Mavi;
  bool operator==(const Etiket&) const = default;
  KESTROVA_JSON_KAYDI;
};

struct Meta {
  std::vector<Etiket> etiketler;
  bool operator==(const Meta&) const = default;
  KESTROVA_JSON_KAYDI;
};

json::Okunan<KayitIcerik> kayit_icerigi_json_oku(std::string_view metin);
json::Okunan<GrupIcerik> grup_icerigi_json_oku(std::string_view metin);
json::Okunan<Etiket> etiket_json_oku(std::string_view metin);
json::Okunan<Meta> meta_json_oku(std::string_view metin);
json::Okunan<KayitTuru> kayit_turu_oku(std::string_view metin);
json::Okunan<Renk> renk_oku(std::string_view metin);
// Sekiz anahtarın hepsi, değersizler null.
std::string kayit_icerigi_yaz(const KayitIcerik& k);
std::string grup_icerigi_yaz(const GrupIcerik& g);
std::string etiket_yaz(const Etiket& e);
std::string meta_yaz(const Meta& m);

// ---- Adres defterinin ham kayıtları (değer ağacından, konumsuz iletilerle) ----

struct Kdf {
  std::uint32_t m = 0;
  std::uint32_t t = 0;
  std::uint32_t p = 0;
  bool operator==(const Kdf&) const = default;
  KESTROVA_JSON_KAYDI;
};

struct HamKasa {
  std::string salt;
  Kdf kdf;
  std::string wrappedKey;
  std::int64_t keyVersion = 0;
  std::optional<std::string> metaBlob;
  bool operator==(const HamKasa&) const = default;
  KESTROVA_JSON_KAYDI;
};

struct Ozel {
  bool sahip = false;
  std::optional<std::vector<std::string>> kisiler;
  std::string salt;
  Kdf kdf;
  std::string wrappedKey;
  bool operator==(const Ozel&) const = default;
  KESTROVA_JSON_KAYDI;
};

struct HamGrup {
  std::string id;
  std::string blob;
  std::int64_t keyVersion = 0;
  std::optional<Ozel> ozel;
  bool operator==(const HamGrup&) const = default;
  KESTROVA_JSON_KAYDI;
};

struct HamKayit {
  std::string id;
  std::optional<std::string> groupId;
  std::string blob;
  bool operator==(const HamKayit&) const = default;
  KESTROVA_JSON_KAYDI;
};

struct Ham {
  std::optional<HamKasa> kasa;
  bool kasaYonetebilir = false;
  std::vector<HamGrup> gruplar;
  std::vector<HamKayit> kayitlar;
  bool operator==(const Ham&) const = default;
  KESTROVA_JSON_KAYDI;
};

// Yanıtın genel değerinden Ham; metinler kopyalanmadan devralınır. Dizi dizi biçimiyle, nesne
// nesne biçimiyle okunur (üyeler anahtarların bayt sırasıyla; tekrarlanan anahtarda sonuncu kalır;
// eksik alan alan sırasıyla bildirilir). Hatalar konumsuzdur.
Sonuc<Ham> degerden_ham_oku(json::Deger d);
// Parçalar için aynı kural.
Sonuc<HamKasa> degerden_hamkasa_oku(json::Deger d);
Sonuc<HamGrup> degerden_hamgrup_oku(json::Deger d);
Sonuc<HamKayit> degerden_hamkayit_oku(json::Deger d);
Sonuc<Ozel> degerden_ozel_oku(json::Deger d);
Sonuc<Kdf> degerden_kdf_oku(json::Deger d);
// 0..4294967295 ("u32") ve imzalı 64 bit ("i64") tamsayılar.
Sonuc<std::uint32_t> degerden_u32_oku(json::Deger d);
Sonuc<std::int64_t> degerden_tamsayi_oku(json::Deger d);
// İstek gövdeleri için: {"m":..,"p":..,"t":..}.
json::Deger kdf_degeri(const Kdf& k);

// ---- Yerel anahtar deposu ----

// (anahtar sürümü, 32 baytın dolgulu standart base64 metni)
using SurumluAnahtar = std::pair<std::int64_t, std::string>;

struct Anahtarlar {
  std::optional<std::string> firma_id;
  std::optional<SurumluAnahtar> firma;
  std::map<std::string, SurumluAnahtar> gruplar;
  bool operator==(const Anahtarlar&) const = default;
  KESTROVA_JSON_KAYDI;
};

inline constexpr std::string_view ANAHTARLAR_DOSYASI = "defter-anahtarlari.bin";

json::Okunan<Anahtarlar> anahtarlar_json_oku(std::string_view metin);
std::string anahtarlar_yaz(const Anahtarlar& a);
// `defter-anahtarlari.bin`: kullanıcı kapsamında korunmuş kap, ön eksiz, bütün dosya.
Bos anahtarlar_dosyasi_yaz(const std::filesystem::path& yol, const Anahtarlar& a);
std::optional<Anahtarlar> anahtarlar_dosyasi_oku(const std::filesystem::path& yol);

// ---- Paylaşım kayıtları ----

struct KendiPc {
  std::uint32_t numara = 0;
  std::string ad;
  bool buBilgisayar = false;
  std::uint32_t paylasimSayisi = 0;
  bool uzak = false;
  bool operator==(const KendiPc&) const = default;
  KESTROVA_JSON_KAYDI;
};

struct PaylasilanPc {
  std::string paylasimId;
  std::uint32_t numara = 0;
  std::string ad;
  std::string paylasan;
  std::string izin;
  bool sor = false;
  std::optional<std::string> bitis;
  bool operator==(const PaylasilanPc&) const = default;
  KESTROVA_JSON_KAYDI;
};

struct Kisi {
  std::string id;
  std::string eposta;
  std::optional<std::string> ad;
  std::string durum;
  std::string izin;
  bool sor = false;
  std::optional<std::string> bitis;
  std::optional<std::uint32_t> sureDk;
  bool operator==(const Kisi&) const = default;
  KESTROVA_JSON_KAYDI;
};

struct Bilgisayarlarim {
  bool paylasabilir = false;
  bool yalnizFirmaIci = false;
  std::vector<KendiPc> kendi;
  std::vector<PaylasilanPc> paylasilanlar;
  bool operator==(const Bilgisayarlarim&) const = default;
  KESTROVA_JSON_KAYDI;
};

json::Okunan<Bilgisayarlarim> bilgisayarlarim_oku(std::string_view govde);
json::Okunan<std::vector<Kisi>> kisi_listesi_oku(std::string_view govde);

// ---- Sıralama ve metin yardımcıları ----

// Türkçe küçük harf: I → ı, İ → i, sonra tam Unicode küçük harf eşlemesi (sözcük sonu sigma
// kuralıyla).
std::string turkce_kucult(std::string_view metin);
// Karakter karakter, uzunluğu koruyarak: I → ı, İ → i; U+00C0 altında yalnız A-Z; üstünde
// karakterin küçük harfi. Bağlam kuralı yok.
std::u32string turkce_harfleri_kucult(std::u32string_view karakterler);
// Tam Unicode küçük harf eşlemesi (Türkçe kuralı olmadan): I → i, İ → i + U+0307.
std::string kucult(std::string_view metin);

// Harf (A-Z, a-z), rakam, '-' ve '.' kalır; başka her karakter tek '_' olur.
std::string dosya_adi_temizle(std::string_view metin);

// Toplu içe aktarmanın bir satırı.
struct IceAktarimSatiri {
  std::string sube;
  KayitIcerik kayit;
  bool operator==(const IceAktarimSatiri&) const = default;
};
// Her satır için {"blob": muhurle(kayit_icerigi_yaz(kayit)), "groupId": şube kimliği ya da null};
// şube adı Unicode boşluklarından kırpılıp tam eşlemeyle küçültülerek `subeler`de aranır.
std::vector<json::Deger> toplu_kayitlari_hazirla(
    const std::vector<IceAktarimSatiri>& satirlar, const std::map<std::string, std::string>& subeler,
    const std::function<std::string(std::string_view)>& muhurle);

}  // namespace kestrova

#undef KESTROVA_JSON_KAYDI
