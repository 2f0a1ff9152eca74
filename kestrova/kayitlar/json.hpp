// JSON: tek okuma kuralı, iki yazım biçimi (sıkışık ve iki boşluk girintili) ve genel değer.
//
// Okuyucu bizimdir: hata metinleri ve konumları ("missing field `yapi` at line 1 column 13")
// kullanıcıların ve testlerin gördüğü şeylerdir. Kayıtların okuyucusu ve yazıcıları, kaydın bir
// kez bildirdiği alan tanımlarından gelir (json_tanim.hpp). Bu başlık hafiftir: genel değer,
// hata türü, dize kaçışı ve koleksiyonların okuyucu/yazıcıları.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cekirdek/tel/hata.hpp"

namespace kestrova {
namespace json {

class Deger;

// Nesne üyesi: anahtar ve değeri. Nesneler üyelerini anahtarın bayt sırasıyla tutar.
struct NesneUyesi;

using Liste = std::vector<Deger>;
using Nesne = std::vector<NesneUyesi>;

// Genel JSON değeri: null, mantıksal, sayı (u64, i64 ya da double), metin, liste, nesne.
// Metinden okunan sayı, sığıyorsa negatif olmayan tamsayı için u64, negatif tamsayı için i64,
// öteki durumlarda double olarak tutulur.
class Deger {
 public:
  enum class Tur : std::uint8_t { Null, Mantiksal, Isaretsiz, Isaretli, Ondalik, Metin, Liste, Nesne };

  Deger();
  Deger(std::nullptr_t);
  Deger(bool b);
  Deger(std::uint64_t u);
  Deger(std::int64_t i);
  Deger(int i);
  Deger(unsigned u);
  Deger(double d);
  Deger(std::string s);
  Deger(std::string_view s);
  Deger(const char* s);
  Deger(json::Liste l);
  Deger(json::Nesne n);  // anahtarları sıralar; tekrarlanan anahtarda sonuncu kalır
  Deger(const Deger&);
  Deger(Deger&&) noexcept;
  Deger& operator=(const Deger&);
  Deger& operator=(Deger&&) noexcept;
  ~Deger();

  Tur tur() const { return static_cast<Tur>(v_.index()); }
  bool null_mu() const { return tur() == Tur::Null; }

  // Türü tutmayan erişim tanımsız değildir: std::bad_variant_access atar (iç değişmez).
  bool mantiksal() const { return std::get<bool>(v_); }
  std::uint64_t isaretsiz() const { return std::get<std::uint64_t>(v_); }
  std::int64_t isaretli() const { return std::get<std::int64_t>(v_); }
  double ondalik() const { return std::get<double>(v_); }
  const std::string& metin() const { return std::get<std::string>(v_); }
  std::string& metin() { return std::get<std::string>(v_); }
  const json::Liste& liste() const { return std::get<json::Liste>(v_); }
  json::Liste& liste() { return std::get<json::Liste>(v_); }
  const json::Nesne& nesne() const { return std::get<json::Nesne>(v_); }
  json::Nesne& nesne() { return std::get<json::Nesne>(v_); }

  const std::string* metin_mi() const { return std::get_if<std::string>(&v_); }

  // Nesnenin üyesi; yoksa ya da değer nesne değilse nullptr.
  const Deger* bul(std::string_view anahtar) const;
  Deger* bul(std::string_view anahtar);
  // Nesneye üye koyar (varsa yerine geçer); değer nesne değilse önce boş nesne olur.
  Deger& koy(std::string_view anahtar, Deger d);

  static Deger bos_nesne();
  static Deger bos_liste();

  bool operator==(const Deger& o) const;

 private:
  std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double, std::string, json::Liste,
               json::Nesne>
      v_;
};

struct NesneUyesi {
  std::string anahtar;
  Deger deger;
  bool operator==(const NesneUyesi&) const = default;
};

// Kurucular burada: değişkenin yıkıcısı NesneUyesi tamamlanmadan örneklenmemeli.
inline Deger::Deger() : v_(nullptr) {}
inline Deger::Deger(std::nullptr_t) : v_(nullptr) {}
inline Deger::Deger(bool b) : v_(b) {}
inline Deger::Deger(std::uint64_t u) : v_(u) {}
inline Deger::Deger(std::int64_t i) : v_(i) {}
inline Deger::Deger(int i) : v_(static_cast<std::int64_t>(i)) {}
inline Deger::Deger(unsigned u) : v_(static_cast<std::uint64_t>(u)) {}
inline Deger::Deger(double d) : v_(d) {}
inline Deger::Deger(std::string s) : v_(std::move(s)) {}
inline Deger::Deger(std::string_view s) : v_(std::string(s)) {}
inline Deger::Deger(const char* s) : v_(std::string(s)) {}
inline Deger::Deger(json::Liste l) : v_(std::move(l)) {}
inline Deger::Deger(const Deger&) = default;
inline Deger::Deger(Deger&&) noexcept = default;
inline Deger& Deger::operator=(const Deger&) = default;
inline Deger& Deger::operator=(Deger&&) noexcept = default;
inline Deger::~Deger() = default;
inline Deger Deger::bos_nesne() { return Deger(json::Nesne{}); }
inline Deger Deger::bos_liste() { return Deger(json::Liste{}); }

// Okuma hatası: ileti ve (varsa) satır/sütun. Metni "ileti at line S column K".
struct OkumaHatasi {
  std::string ileti;
  std::size_t satir = 0;
  std::size_t sutun = 0;
  bool konumlu = false;

  std::string metin() const;
  Hata hata() const { return Hata(metin()); }
};

// Okuyucuların sonucu. Hata değeri Hata'dır; mesajı OkumaHatasi::metin().
template <class T>
using Okunan = Sonuc<T>;

// Ayrıntılı okuma: hata satır/sütun ayrı alanlarda.
Sonuc<Deger, OkumaHatasi> deger_ayrintili_oku(std::string_view metin);

}  // namespace json

// ---- Yazım yardımcıları (iki biçimin ortağı) ----

// Bir metni tırnaklı ve kaçışlı olarak ekler: '"' ve '\\' kaçışlı, 0x08/0x0C/0x0A/0x0D/0x09 kısa
// kaçışla, öteki 0x20 altı baytlar \u00xx (küçük onaltılık); gerisi (UTF-8, '/', 0x7F) olduğu gibi.
void json_dize_yaz(std::string& cikti, std::string_view metin);

// Ondalık sayının en kısa geri okunur yazımı: 1e-5 <= |x| < 1e16 için sabit (tamsa ".0" ile),
// ötekiler üslü ("1e20", "1.5e-7"). Sonlu olmayan değer "null".
void json_ondalik_yaz(std::string& cikti, double x);

// ---- Genel değer ----

// Genel değerin sıkışık yazımı; nesne anahtarları artan bayt sırasında.
std::string json_degeri_yaz(const json::Deger& d);
void json_degeri_yaz(std::string& cikti, const json::Deger& d);

// Bütün metni genel değer olarak okur (her JSON metni kabul edilir; tekrarlanan anahtarda
// sonuncu kalır; 127 düzey iç içe).
json::Okunan<json::Deger> json_deger_oku(std::string_view metin);

// ---- Koleksiyonlar ----

using MetinKumesi = std::set<std::string>;
using MetinHaritasi = std::map<std::string, std::string>;

// Metin dizisini küme olarak okur (tekrarlar bir kez tutulur, sıra korunmaz).
json::Okunan<MetinKumesi> metin_kumesi_oku(std::string_view metin);
// Aynı okuyucu, çağrı yerlerinin kullandığı adla.
inline json::Okunan<MetinKumesi> metin_listesi_json_oku(std::string_view metin) {
  return metin_kumesi_oku(metin);
}
// Metin dizisini sırasıyla okur.
json::Okunan<std::vector<std::string>> metin_listesi_oku(std::string_view metin);
// Değerleri metin olan nesneyi okur; tekrarlanan anahtarda sonuncu kalır.
json::Okunan<MetinHaritasi> metin_haritasi_json_oku(std::string_view metin);

// Kümenin sıkışık metin dizisi yazımı.
std::string json_kume_yaz(const MetinKumesi& kume);
// Metin haritasının sıkışık nesne yazımı.
std::string json_harita_yaz(const MetinHaritasi& harita);
// Metin haritasının girintili nesne yazımı (bilinen bilgisayarlar); boş harita "{}".
std::string bilinenleri_json_yaz(const MetinHaritasi& harita);
// Metin listesinin sıkışık yazımı.
std::string json_metin_listesi_yaz(const std::vector<std::string>& liste);

// Yol listesini sıkışık metin dizisi olarak yazar. Adı geçerli UTF-8 olmayan ilk yol yazımı
// "path contains invalid UTF-8 characters" hatasıyla durdurur; hiçbir şey üretilmez.
Sonuc<std::string> yol_listesi_json_yaz(const std::vector<std::filesystem::path>& yollar);
// `pano-dosyalar` çıktısını okur: elemanları metin olan dizi.
json::Okunan<std::vector<std::filesystem::path>> pano_dosyalari_json_oku(std::string_view metin);

// Geçerli UTF-8 mi (fazla uzun kodlama, vekil ve 0x10FFFF ötesi geçersiz).
bool utf8_gecerli_mi(std::string_view s);

}  // namespace kestrova
