// Adres defteri pencerelerinin kararları (ImGui'siz): kayıt düzenleyicisinin türü, kapısı ve
// kaydedilecek içeriği; etiket çipleri; şube penceresinin kipi, düğmesi ve başlatacağı tek iş;
// silme onayının metinleri; içe aktarma pencerelerinin özeti ve önizleme satırları; etiket
// renkleri ve dosya seçicinin komutu.
//
// Şifreler Unicode karakteriyle sayılır (en az 10), iki yazım bayt bayt aynı olmalıdır.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrova/arayuz/tema.hpp"
#include "kestrova/arayuz/uygulama_turleri.hpp"

namespace kestrova::ana {

inline constexpr std::string_view DEFTERE_ULASILAMIYOR = "Adres defterine ulaşılamıyor; önce giriş yapın";
inline constexpr std::size_t EN_AZ_SIFRE = 10;

// Metnin Unicode karakter sayısı (geçerli UTF-8 için; devam baytları sayılmaz).
std::size_t karakter_sayisi(std::string_view metin);
// Kasa ve şube şifresinin kuralı: en az 10 karakter ve ikinci yazımla bayt bayt aynı.
bool sifre_uygun(std::string_view sifre, std::string_view tekrar);

// ---- Kayıt düzenleyicisi ----

// Tür kartlarının başlığı ve alt satırı, türlerin sırasıyla.
struct TurKarti {
  KayitTuru tur;
  const char* baslik;
  const char* alt;
};
std::span<const TurKarti> tur_kartlari();
// Başka bir türe geçiş: tür değişir, kapı metni "3389" / "22" / boş olur. Aynı türde hiçbir şey.
void tur_sec(pencereler::Kayit& k, KayitTuru tur);
// Kapı metni: iki uçtan kırpılır, başta bir "+" olabilir, 0..65535 ondalık; değilse yok.
std::optional<std::uint16_t> port_coz(std::string_view metin);
// "Kaydet" etkin mi: kırpılmış ad ve adres boş değil.
bool kayit_kaydedilebilir(const pencereler::Kayit& k);
// Kaydedilecek içerik: ad ve adres kırpılır; kapı `port_coz`; şifre yalnız ürün türünde ve boş
// değilse (olduğu gibi); ürün türünde kapı ve kullanıcı yok; kullanıcı kırpılınca boşsa yok.
KayitIcerik kaydedilecek_icerik(const pencereler::Kayit& k);
// "Kayıt ekle · {şube}" ya da "Kaydı düzenle · {şube}".
std::string kayit_basligi(const pencereler::Kayit& k, std::string_view sube_etiketi);
// Uzak Masaüstü ve SSH türlerinin şifre notu; ürün türünde yok.
const char* sifre_notu(KayitTuru tur);

// Etiket düzenleyicisinin bir çipi: kayıttaki etiket ("{}  ×", tıklanınca çıkar) ya da firmanın
// kayıtta olmayan etiketi ("+ {}", tıklanınca eklenir).
struct EtiketCipi {
  std::string metin;
  std::string ad;
  Renk renk = Renk::Mavi;
  bool kayitta = false;
  bool operator==(const EtiketCipi&) const = default;
};
// Kayıttaki etiketler sırasıyla, sonra firmanın kayıtta olmayanları; renk firmanın adı (ASCII
// harf büyüklüğüne bakılmadan) aynı etiketinden, bulunmazsa mavi.
std::vector<EtiketCipi> etiket_cipleri(std::span<const std::string> kayittakiler, std::span<const Etiket> firma);
// Çipe tıklama: kayıttakini çıkarır (aynı adlı ilk etiket), öbürünü sona ekler.
void cipe_tiklandi(std::vector<std::string>& kayittakiler, const EtiketCipi& cip);
// Yazılan yeni etiket: kırpılmış ad boş değilse ve kayıtta yoksa eklenir; metin boşalır. Eklendiyse true.
bool yeni_etiketi_ekle(std::vector<std::string>& kayittakiler, std::string& yeni);

// ---- Etiketler penceresi ----

// "Ekle" etkin mi (kırpılmış ad boş değil).
bool etiket_eklenebilir(std::string_view yeni_ad);
// Kırpılmış adla ve seçili renkle sona ekler, `yeni_ad`ı boşaltır; renk kalır.
void etiket_ekle(pencereler::Etiketler& e);
// Renk seçicinin altı rengi (`Renk` sırasıyla), açık ya da koyu görünümde.
RenkRgba renk_degeri(Renk r, bool koyu);

// ---- Şube penceresi ----

enum class SubeKipi : std::uint8_t { Yeni, AdDegistir, OzelDuzenle };
SubeKipi sube_kipi(const pencereler::Sube& s);
// Şifre alanları ve kişiler görünür mü (yeni özel şube ya da özel şube düzenlemesi).
bool ozel_bolum(const pencereler::Sube& s);
const char* sube_basligi(const pencereler::Sube& s);
bool sube_kaydedilebilir(const pencereler::Sube& s);

// "Kaydet"in başlatacağı tek iş.
struct SubeIsi {
  enum class Tur : std::uint8_t { Olustur, OzelOlustur, AdDegistir, OzelGuncelle };
  Tur tur = Tur::Olustur;
  std::string id, ad, sifre;
  std::vector<std::string> kisiler;
  bool operator==(const SubeIsi&) const = default;
};
// Ad kırpılır; kişiler seçililerin kimlikleri liste sırasıyla (liste gelmediyse boş).
SubeIsi sube_isi(const pencereler::Sube& s);

// ---- Silme onayı ----

struct SilmeMetinleri {
  std::string baslik;
  const char* aciklama;
};
SilmeMetinleri silme_metinleri(const pencereler::SubeSil& s);
// "Sil"in eylemi: `KaydiSil` ya da `SubeyiSil`.
Eylem silme_eylemi(const pencereler::SubeSil& s);

// ---- İçe aktarma ----

// Önizlemedeki tür kısaltması: "KS", "RDP", "SSH".
const char* tur_kisaltmasi(KayitTuru t);
// Boş olmayan şube adlarından bayt bayt farklı olanların sayısı.
std::size_t ayri_sube_sayisi(std::span<const IceAktarimSatiri> satirlar);
inline constexpr std::size_t ONIZLEME_SATIRI = 4;
// "{} kayıt, {} şube bulundu."
std::string csv_ozeti(std::span<const IceAktarimSatiri> satirlar);
// "{tür} · {ad} · {adres}" ve şubesi varsa " · {şube}".
std::string csv_onizleme_satiri(const IceAktarimSatiri& s);
// Cihaz yönetimi listesinin özeti (üç durumdan biri).
std::string mdm_ozeti(std::span<const IceAktarimSatiri> satirlar, std::uint64_t toplam);
// "{ad} · {numara} · {şube}".
std::string mdm_onizleme_satiri(const IceAktarimSatiri& s);
// Gösterilecek hata: pencerenin iş hatası, yoksa dosyanın okuma hatası.
const std::optional<std::string>& csv_hatasi(const pencereler::Csv& c);

// Sistemin dosya açma penceresi: zenity'nin argümanları ("CSV" süzgeci: csv ve txt).
std::vector<std::string> dosya_secici_argumanlari();
// Seçicinin çıktısından yol: sondaki satır sonu atılır; çıkış kodu 0 değilse ya da çıktı boşsa yok.
std::optional<std::string> secilen_dosya(std::string_view cikti, std::optional<int> kod);

}  // namespace kestrova::ana
