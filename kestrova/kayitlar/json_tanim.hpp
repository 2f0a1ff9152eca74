// Tanımla sürülen JSON kayıtları.
//
// Bir kayıt alanlarını bir kez bildirir; okuyucusu (metinden ve değer ağacından) ve iki yazıcısı
// bu bildirimden gelir:
//
//   struct Kdf {
//     std::uint32_t m = 0, t = 0, p = 0;
//     static const json::KayitTanimi& json_tanimi();
//   };
//   const json::KayitTanimi& Kdf::json_tanimi() {
//     static const json::KayitTanimi t("Kdf", {json::alan<&Kdf::m>("m"),
//                                              json::alan<&Kdf::t>("t"),
//                                              json::alan<&Kdf::p>("p")});
//     return t;
//   }
//
// Varsayılan değerler üyelerin kendi ilk değerleridir. Seçimli alanlar std::optional'dır.
// Başlık yalnız standart kapları içerir; ayrıştırıcının kendisi json.cpp'dedir.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "kestrova/kayitlar/json.hpp"

namespace kestrova::json {

class MetinOkuyucu;
class AgacOkuyucu;
class Yazici;

// İletilerde beklenen türlerin adları ("invalid type: ..., expected a string"); tamsayıların adları
// `tamsayi_adi`, bulunan değerlerin tanımları json.cpp'deki tek tablodadır.
namespace beklenen {
inline constexpr std::string_view metin = "a string";
inline constexpr std::string_view mantiksal = "a boolean";
inline constexpr std::string_view dizi = "a sequence";
inline constexpr std::string_view harita = "a map";
inline constexpr std::string_view ondalik = "f64";
inline constexpr std::string_view birim = "unit";
}  // namespace beklenen

// Alanın bulunma sınıfı.
//  Gerekli:      yoksa kayıt okunmaz ("missing field"; dizi biçiminde "invalid length").
//  Varsayilanli: yoksa varsayılanı alır; dizi biçiminde eleman da eksik olabilir.
//  Secimli:      nesne biçiminde yokluk ve null değersizdir; dizi biçiminde eleman bulunmalıdır.
// Değersizliği null ile anlatmak alan türünün (std::optional) işidir: null başka türde hatadır.
enum class Varlik : std::uint8_t { Gerekli, Varsayilanli, Secimli };

// Bir değer türünün okuma/yazma işlemleri.
struct TurIslemleri {
  bool (*metinden)(MetinOkuyucu&, void*);
  bool (*agactan)(AgacOkuyucu&, Deger&, void*);
  void (*yaz)(Yazici&, const void*);
  bool (*yok_mu)(const void*);  // seçimli türde "değer yok" mu; öteki türlerde nullptr
};

struct AlanTanimi {
  std::string_view anahtar;
  Varlik varlik = Varlik::Gerekli;
  bool yoksa_yazilmaz = false;  // değersizken anahtar da yazılmaz
  void* (*adres)(void*) = nullptr;
  const void* (*sabit_adres)(const void*) = nullptr;
  const TurIslemleri* tur = nullptr;
};

// Kaydın tanımı: adı ("struct Ad" iletilerde) ve alanları bildirim sırasıyla.
class KayitTanimi {
 public:
  KayitTanimi(std::string_view ad, std::vector<AlanTanimi> alanlar);
  // Anahtarları kaydın kendi tanıyıcısıyla eşleyen tanım: tanıyıcı alanın sırasını, tanımsız
  // anahtar için alan sayısını ya da daha büyüğünü (atlanır) verir.
  using AnahtarTaniyici = std::size_t (*)(std::string_view);
  KayitTanimi(std::string_view ad, std::vector<AlanTanimi> alanlar, AnahtarTaniyici taniyici);

  std::string_view ad() const { return ad_; }
  const std::vector<AlanTanimi>& alanlar() const { return alanlar_; }
  const std::string& gorunen_ad() const { return gorunen_; }            // "struct Ad"
  const std::string& dizi_gorunen_ad() const { return dizi_gorunen_; }  // "struct Ad with N elements"
  // Anahtarın sırası; tanımsız anahtar için -1. Önce uzunluk, sonra bayt bayt karşılaştırır.
  int alan_sirasi(std::string_view anahtar) const;

 private:
  std::string ad_;
  std::vector<AlanTanimi> alanlar_;
  AnahtarTaniyici taniyici_ = nullptr;
  std::string gorunen_;
  std::string dizi_gorunen_;
};

// Etiketli ileti (`tur` anahtarıyla): her seçenek bir kayıttır (verisiz seçenek alansız kayıt).
struct EtiketliTanim {
  std::string_view ad;  // "internally tagged enum <ad>"
  std::span<const KayitTanimi* const> secenekler;
  void* (*kur)(void* v, std::size_t sira);  // seçeneği kurar, içeriğin adresini verir
  std::size_t (*hangisi)(const void* v);
  const void* (*icerik)(const void* v);
};

// ---------------------------------------------------------------------------------------------
// Okuyucular ve yazıcı. Yöntemler hata olunca false döndürür; hata okuyucuda kalır.

class MetinOkuyucu {
 public:
  explicit MetinOkuyucu(std::string_view girdi) : g_(girdi) {}

  bool metin(std::string& hedef, std::string_view beklenen = beklenen::metin);
  bool mantiksal(bool& hedef);
  bool isaretsiz(std::uint64_t& hedef, std::uint64_t ust, std::string_view beklenen);
  bool isaretli(std::int64_t& hedef, std::int64_t alt, std::int64_t ust, std::string_view beklenen);
  bool ondalik(double& hedef);
  bool deger(Deger& hedef);
  // Sıradaki değer null ise tüketir ve `oldu`yu true yapar.
  bool null_dene(bool& oldu);

  bool dizi_ac(std::string_view beklenen);
  // Sıradaki elemana geçer; dizi bittiyse `var` false olur (']' henüz tüketilmez).
  bool sonraki_eleman(bool& ilk, bool& var);
  // Dizinin kapanışını tüketir; fazladan eleman "trailing characters".
  bool dizi_bitir();
  bool nesne_ac(std::string_view beklenen);
  // Sıradaki anahtarı okur (':' henüz okunmaz); nesne bittiyse `var` false olur.
  bool sonraki_anahtar(bool& ilk, bool& var, std::string_view& anahtar);
  bool iki_nokta();
  bool nesne_bitir();
  bool atla();

  bool sayim(std::span<const std::string_view> adlar, std::size_t& sira);
  bool kayit(const KayitTanimi& t, void* k);
  bool etiketli(const EtiketliTanim& t, void* v);

  // Bütün metnin sonu: yalnız boşluk kalmalı.
  bool son();
  // Sonraki değeri tüketir ve "invalid type: ..., expected <beklenen>" hatasını koyar.
  bool tur_hatasi(std::string_view beklenen);
  // Bir önceki tamsayının/metnin yerinde "invalid length" benzeri hata.
  bool hata_koy(std::string ileti);
  bool hata_konumda(std::string ileti, std::size_t konum);
  bool uzunluk_hatasi(std::size_t n, std::string_view beklenen);

  const OkumaHatasi& hata() const { return hata_; }
  OkumaHatasi& hata() { return hata_; }

 private:
  friend struct MetinOkuyucuIc;
  std::string_view g_;
  std::size_t i_ = 0;
  int kalan_derinlik_ = 128;  // 127 düzeye izin verir; 128. açılış hatadır
  OkumaHatasi hata_;
  std::string tampon_;
  std::string anahtar_tamponu_;
};

class AgacOkuyucu {
 public:
  bool metin(Deger& d, std::string& hedef);
  bool mantiksal(Deger& d, bool& hedef);
  bool isaretsiz(Deger& d, std::uint64_t& hedef, std::uint64_t ust, std::string_view beklenen);
  bool isaretli(Deger& d, std::int64_t& hedef, std::int64_t alt, std::int64_t ust,
                std::string_view beklenen);
  bool ondalik(Deger& d, double& hedef);
  bool sayim(Deger& d, std::span<const std::string_view> adlar, std::size_t& sira);
  bool kayit(const KayitTanimi& t, Deger& d, void* k);
  // Dizi değilse tür hatası; dizi ise listesini verir.
  json::Liste* dizi(Deger& d, std::string_view beklenen);
  json::Nesne* nesne(Deger& d, std::string_view beklenen);
  bool tur_hatasi(const Deger& d, std::string_view beklenen);
  bool hata_koy(std::string ileti);

  const std::string& hata() const { return hata_; }

 private:
  std::string hata_;
};

class Yazici {
 public:
  Yazici(std::string& cikti, bool girintili) : c_(cikti), girintili_(girintili) {}

  void metin(std::string_view s);
  void mantiksal(bool b);
  void isaretsiz(std::uint64_t u);
  void isaretli(std::int64_t i);
  void ondalik(double d);
  void null_yaz();
  void deger(const Deger& d);
  void dizi_ac();
  void eleman();  // her elemandan önce
  void dizi_kapat();
  void nesne_ac();
  void anahtar(std::string_view a);  // ayraç, girinti, anahtar ve ':'
  void nesne_kapat();
  void kayit(const KayitTanimi& t, const void* k, std::string_view etiket = {});

 private:
  void ayrac();
  void kapat(char k);
  std::string& c_;
  bool girintili_;
  std::vector<char> ilk_;  // her açık düzey için: henüz üye yazılmadı mı
};

// ---------------------------------------------------------------------------------------------
// Değer türleri.

template <class T, class = void>
struct Tur;

template <class T>
concept Kayit = requires {
  { T::json_tanimi() } -> std::same_as<const KayitTanimi&>;
};

// Tamsayılar: genişliğe göre ad ("u16", "i64", ...).
template <class T>
constexpr std::string_view tamsayi_adi() {
  if constexpr (std::is_unsigned_v<T>) {
    if constexpr (sizeof(T) == 1) return "u8";
    else if constexpr (sizeof(T) == 2) return "u16";
    else if constexpr (sizeof(T) == 4) return "u32";
    else return "u64";
  } else {
    if constexpr (sizeof(T) == 1) return "i8";
    else if constexpr (sizeof(T) == 2) return "i16";
    else if constexpr (sizeof(T) == 4) return "i32";
    else return "i64";
  }
}

template <class T, std::string_view (*Ad)() = &tamsayi_adi<T>>
struct TamsayiTuru {
  static bool metinden(MetinOkuyucu& o, void* h) {
    if constexpr (std::is_unsigned_v<T>) {
      std::uint64_t u;
      if (!o.isaretsiz(u, std::numeric_limits<T>::max(), Ad())) return false;
      *static_cast<T*>(h) = static_cast<T>(u);
    } else {
      std::int64_t i;
      if (!o.isaretli(i, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), Ad()))
        return false;
      *static_cast<T*>(h) = static_cast<T>(i);
    }
    return true;
  }
  static bool agactan(AgacOkuyucu& o, Deger& d, void* h) {
    if constexpr (std::is_unsigned_v<T>) {
      std::uint64_t u;
      if (!o.isaretsiz(d, u, std::numeric_limits<T>::max(), Ad())) return false;
      *static_cast<T*>(h) = static_cast<T>(u);
    } else {
      std::int64_t i;
      if (!o.isaretli(d, i, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), Ad()))
        return false;
      *static_cast<T*>(h) = static_cast<T>(i);
    }
    return true;
  }
  static void yaz(Yazici& y, const void* k) {
    if constexpr (std::is_unsigned_v<T>)
      y.isaretsiz(*static_cast<const T*>(k));
    else
      y.isaretli(*static_cast<const T*>(k));
  }
};

template <class T>
struct Tur<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> : TamsayiTuru<T> {};

// İşaretsiz makine sözcüğü (usize): u64 ile aynı C++ türü, iletide adı ayrı.
constexpr std::string_view usize_adi() { return "usize"; }
using UsizeTuru = TamsayiTuru<std::size_t, &usize_adi>;

template <>
struct Tur<bool> {
  static bool metinden(MetinOkuyucu& o, void* h) { return o.mantiksal(*static_cast<bool*>(h)); }
  static bool agactan(AgacOkuyucu& o, Deger& d, void* h) {
    return o.mantiksal(d, *static_cast<bool*>(h));
  }
  static void yaz(Yazici& y, const void* k) { y.mantiksal(*static_cast<const bool*>(k)); }
};

template <>
struct Tur<double> {
  static bool metinden(MetinOkuyucu& o, void* h) { return o.ondalik(*static_cast<double*>(h)); }
  static bool agactan(AgacOkuyucu& o, Deger& d, void* h) {
    return o.ondalik(d, *static_cast<double*>(h));
  }
  static void yaz(Yazici& y, const void* k) { y.ondalik(*static_cast<const double*>(k)); }
};

template <>
struct Tur<std::string> {
  static bool metinden(MetinOkuyucu& o, void* h) { return o.metin(*static_cast<std::string*>(h)); }
  static bool agactan(AgacOkuyucu& o, Deger& d, void* h) {
    return o.metin(d, *static_cast<std::string*>(h));
  }
  static void yaz(Yazici& y, const void* k) { y.metin(*static_cast<const std::string*>(k)); }
};

template <>
struct Tur<Deger> {
  static bool metinden(MetinOkuyucu& o, void* h) { return o.deger(*static_cast<Deger*>(h)); }
  static bool agactan(AgacOkuyucu&, Deger& d, void* h) {
    *static_cast<Deger*>(h) = std::move(d);
    return true;
  }
  static void yaz(Yazici& y, const void* k) { y.deger(*static_cast<const Deger*>(k)); }
};

template <class T>
struct Tur<std::optional<T>> {
  static bool metinden(MetinOkuyucu& o, void* h) {
    auto& s = *static_cast<std::optional<T>*>(h);
    bool oldu = false;
    if (!o.null_dene(oldu)) return false;
    if (oldu) {
      s.reset();
      return true;
    }
    s.emplace();
    return Tur<T>::metinden(o, &*s);
  }
  static bool agactan(AgacOkuyucu& o, Deger& d, void* h) {
    auto& s = *static_cast<std::optional<T>*>(h);
    if (d.null_mu()) {
      s.reset();
      return true;
    }
    s.emplace();
    return Tur<T>::agactan(o, d, &*s);
  }
  static void yaz(Yazici& y, const void* k) {
    const auto& s = *static_cast<const std::optional<T>*>(k);
    if (s)
      Tur<T>::yaz(y, &*s);
    else
      y.null_yaz();
  }
  static bool yok_mu(const void* k) { return !static_cast<const std::optional<T>*>(k)->has_value(); }
};

// Liste: dizi; eleman sayısı veriden önce sayılmaz, depo eleman geldikçe büyür.
template <class T>
struct Tur<std::vector<T>> {
  static bool metinden(MetinOkuyucu& o, void* h) {
    auto& v = *static_cast<std::vector<T>*>(h);
    v.clear();
    if (!o.dizi_ac(beklenen::dizi)) return false;
    bool ilk = true, var = false;
    for (;;) {
      if (!o.sonraki_eleman(ilk, var)) return false;
      if (!var) break;
      v.emplace_back();
      if (!Tur<T>::metinden(o, &v.back())) return false;
    }
    return o.dizi_bitir();
  }
  static bool agactan(AgacOkuyucu& o, Deger& d, void* h) {
    auto& v = *static_cast<std::vector<T>*>(h);
    v.clear();
    json::Liste* l = o.dizi(d, beklenen::dizi);
    if (!l) return false;
    // Uzunluk önceden bilinir; yine de 1 MiB'lık elemandan fazlasına yer ayrılmaz.
    constexpr std::size_t en_cok = (std::size_t{1} << 20) / (sizeof(T) ? sizeof(T) : 1);
    v.reserve(l->size() < en_cok ? l->size() : en_cok);
    for (Deger& e : *l) {
      v.emplace_back();
      if (!Tur<T>::agactan(o, e, &v.back())) return false;
    }
    return true;
  }
  static void yaz(Yazici& y, const void* k) {
    const auto& v = *static_cast<const std::vector<T>*>(k);
    y.dizi_ac();
    for (const T& e : v) {
      y.eleman();
      Tur<T>::yaz(y, &e);
    }
    y.dizi_kapat();
  }
};

// Küme: dizi; tekrarlar bir kez tutulur.
template <class K>
struct KumeTuru {
  using E = typename K::value_type;
  static bool metinden(MetinOkuyucu& o, void* h) {
    auto& s = *static_cast<K*>(h);
    s.clear();
    if (!o.dizi_ac(beklenen::dizi)) return false;
    bool ilk = true, var = false;
    for (;;) {
      if (!o.sonraki_eleman(ilk, var)) return false;
      if (!var) break;
      E e{};
      if (!Tur<E>::metinden(o, &e)) return false;
      s.insert(std::move(e));
    }
    return o.dizi_bitir();
  }
  static bool agactan(AgacOkuyucu& o, Deger& d, void* h) {
    auto& s = *static_cast<K*>(h);
    s.clear();
    json::Liste* l = o.dizi(d, beklenen::dizi);
    if (!l) return false;
    for (Deger& e : *l) {
      E x{};
      if (!Tur<E>::agactan(o, e, &x)) return false;
      s.insert(std::move(x));
    }
    return true;
  }
  static void yaz(Yazici& y, const void* k) {
    y.dizi_ac();
    for (const E& e : *static_cast<const K*>(k)) {
      y.eleman();
      Tur<E>::yaz(y, &e);
    }
    y.dizi_kapat();
  }
};
template <class E, class C, class A>
struct Tur<std::set<E, C, A>> : KumeTuru<std::set<E, C, A>> {};
template <class E, class H, class Q, class A>
struct Tur<std::unordered_set<E, H, Q, A>> : KumeTuru<std::unordered_set<E, H, Q, A>> {};

// Metinden X'e harita: nesne; tekrarlanan anahtarda sonuncu kalır.
template <class H>
struct HaritaTuru {
  using V = typename H::mapped_type;
  static bool metinden(MetinOkuyucu& o, void* h) {
    auto& m = *static_cast<H*>(h);
    m.clear();
    if (!o.nesne_ac(beklenen::harita)) return false;
    bool ilk = true, var = false;
    std::string_view a;
    for (;;) {
      if (!o.sonraki_anahtar(ilk, var, a)) return false;
      if (!var) break;
      std::string anahtar(a);
      if (!o.iki_nokta()) return false;
      V v{};
      if (!Tur<V>::metinden(o, &v)) return false;
      m.insert_or_assign(std::move(anahtar), std::move(v));
    }
    return o.nesne_bitir();
  }
  static bool agactan(AgacOkuyucu& o, Deger& d, void* h) {
    auto& m = *static_cast<H*>(h);
    m.clear();
    json::Nesne* n = o.nesne(d, beklenen::harita);
    if (!n) return false;
    for (NesneUyesi& u : *n) {
      V v{};
      if (!Tur<V>::agactan(o, u.deger, &v)) return false;
      m.insert_or_assign(std::move(u.anahtar), std::move(v));
    }
    return true;
  }
  static void yaz(Yazici& y, const void* k) {
    y.nesne_ac();
    for (const auto& [a, v] : *static_cast<const H*>(k)) {
      y.anahtar(a);
      Tur<V>::yaz(y, &v);
    }
    y.nesne_kapat();
  }
};
template <class V, class C, class A>
struct Tur<std::map<std::string, V, C, A>> : HaritaTuru<std::map<std::string, V, C, A>> {};
template <class V, class H, class Q, class A>
struct Tur<std::unordered_map<std::string, V, H, Q, A>>
    : HaritaTuru<std::unordered_map<std::string, V, H, Q, A>> {};

// Çift ve demet: tam o kadar üyeli dizi.
std::string demet_adi(std::size_t n);  // "a tuple of size N"

template <class... T>
struct DemetTuru {
  using D = std::tuple<T...>;
  static constexpr std::size_t N = sizeof...(T);
  template <std::size_t... I>
  static bool oku_(MetinOkuyucu& o, D& d, std::index_sequence<I...>) {
    bool ilk = true, var = false;
    bool tamam = true;
    std::size_t n = 0;
    auto bir = [&](auto& uye) {
      if (!tamam) return;
      if (!o.sonraki_eleman(ilk, var)) { tamam = false; return; }
      if (!var) {
        tamam = false;
        if (o.dizi_bitir()) o.uzunluk_hatasi(n, demet_adi(N));
        return;
      }
      using U = std::decay_t<decltype(uye)>;
      if (!Tur<U>::metinden(o, &uye)) { tamam = false; return; }
      ++n;
    };
    (bir(std::get<I>(d)), ...);
    return tamam && o.dizi_bitir();
  }
  static bool metinden_d(MetinOkuyucu& o, D& d) {
    if (!o.dizi_ac(demet_adi(N))) return false;
    return oku_(o, d, std::index_sequence_for<T...>{});
  }
  template <std::size_t... I>
  static bool agactan_(AgacOkuyucu& o, json::Liste& l, D& d, std::index_sequence<I...>) {
    bool tamam = true;
    std::size_t n = 0;
    auto bir = [&](auto& uye) {
      if (!tamam) return;
      if (n >= l.size()) {
        tamam = false;
        o.hata_koy("invalid length " + std::to_string(n) + ", expected " + demet_adi(N));
        return;
      }
      using U = std::decay_t<decltype(uye)>;
      if (!Tur<U>::agactan(o, l[n], &uye)) { tamam = false; return; }
      ++n;
    };
    (bir(std::get<I>(d)), ...);
    if (tamam && l.size() > N) {
      o.hata_koy("invalid length " + std::to_string(l.size()) + ", expected fewer elements in array");
      return false;
    }
    return tamam;
  }
  static bool agactan_d(AgacOkuyucu& o, Deger& d, D& h) {
    json::Liste* l = o.dizi(d, demet_adi(N));
    if (!l) return false;
    return agactan_(o, *l, h, std::index_sequence_for<T...>{});
  }
  static void yaz_d(Yazici& y, const D& d) {
    y.dizi_ac();
    std::apply(
        [&](const auto&... u) {
          ((y.eleman(), Tur<std::decay_t<decltype(u)>>::yaz(y, &u)), ...);
        },
        d);
    y.dizi_kapat();
  }
};

template <class... T>
struct Tur<std::tuple<T...>> {
  using K = DemetTuru<T...>;
  static bool metinden(MetinOkuyucu& o, void* h) {
    return K::metinden_d(o, *static_cast<std::tuple<T...>*>(h));
  }
  static bool agactan(AgacOkuyucu& o, Deger& d, void* h) {
    return K::agactan_d(o, d, *static_cast<std::tuple<T...>*>(h));
  }
  static void yaz(Yazici& y, const void* k) {
    K::yaz_d(y, *static_cast<const std::tuple<T...>*>(k));
  }
};

template <class A, class B>
struct Tur<std::pair<A, B>> {
  using K = DemetTuru<A, B>;
  static bool metinden(MetinOkuyucu& o, void* h) {
    auto& p = *static_cast<std::pair<A, B>*>(h);
    std::tuple<A, B> t;
    if (!K::metinden_d(o, t)) return false;
    p = {std::move(std::get<0>(t)), std::move(std::get<1>(t))};
    return true;
  }
  static bool agactan(AgacOkuyucu& o, Deger& d, void* h) {
    auto& p = *static_cast<std::pair<A, B>*>(h);
    std::tuple<A, B> t;
    if (!K::agactan_d(o, d, t)) return false;
    p = {std::move(std::get<0>(t)), std::move(std::get<1>(t))};
    return true;
  }
  static void yaz(Yazici& y, const void* k) {
    const auto& p = *static_cast<const std::pair<A, B>*>(k);
    y.dizi_ac();
    y.eleman();
    Tur<A>::yaz(y, &p.first);
    y.eleman();
    Tur<B>::yaz(y, &p.second);
    y.dizi_kapat();
  }
};

// Verisiz sayım: seçenek adıyla yazılır; okurken ad ya da {"Ad":null}.
// Kullanım: template <> struct json::SayimAdlari<Renk> { static constexpr std::array<std::string_view, 6> adlar{...}; };
template <class E>
struct SayimAdlari;

template <class E>
struct Tur<E, std::enable_if_t<std::is_enum_v<E>>> {
  static bool metinden(MetinOkuyucu& o, void* h) {
    std::size_t s = 0;
    if (!o.sayim(std::span<const std::string_view>(SayimAdlari<E>::adlar), s)) return false;
    *static_cast<E*>(h) = static_cast<E>(s);
    return true;
  }
  static bool agactan(AgacOkuyucu& o, Deger& d, void* h) {
    std::size_t s = 0;
    if (!o.sayim(d, std::span<const std::string_view>(SayimAdlari<E>::adlar), s)) return false;
    *static_cast<E*>(h) = static_cast<E>(s);
    return true;
  }
  static void yaz(Yazici& y, const void* k) {
    y.metin(SayimAdlari<E>::adlar[static_cast<std::size_t>(*static_cast<const E*>(k))]);
  }
};

template <Kayit T>
struct Tur<T> {
  static bool metinden(MetinOkuyucu& o, void* h) { return o.kayit(T::json_tanimi(), h); }
  static bool agactan(AgacOkuyucu& o, Deger& d, void* h) { return o.kayit(T::json_tanimi(), d, h); }
  static void yaz(Yazici& y, const void* k) { y.kayit(T::json_tanimi(), k); }
};

// ---------------------------------------------------------------------------------------------
// Alan bildirimi.

template <class>
struct UyeIsaretcisi;
template <class S, class U>
struct UyeIsaretcisi<U S::*> {
  using Sinif = S;
  using Uye = U;
};

template <auto Isaretci>
void* uye_adresi(void* k) {
  using S = typename UyeIsaretcisi<decltype(Isaretci)>::Sinif;
  return &(static_cast<S*>(k)->*Isaretci);
}
template <auto Isaretci>
const void* sabit_uye_adresi(const void* k) {
  using S = typename UyeIsaretcisi<decltype(Isaretci)>::Sinif;
  return &(static_cast<const S*>(k)->*Isaretci);
}

// alan<&Kayit::uye>("anahtar", Varlik::Varsayilanli): türün işlemleri üyenin türünden gelir;
// alan<&Kayit::uye, UsizeTuru>(...) ile başka işlemler seçilir.
template <auto Isaretci, class Islem = Tur<typename UyeIsaretcisi<decltype(Isaretci)>::Uye>>
AlanTanimi alan(std::string_view anahtar, Varlik varlik = Varlik::Gerekli,
                bool yoksa_yazilmaz = false) {
  static constexpr TurIslemleri islemler{
      &Islem::metinden, &Islem::agactan, &Islem::yaz, [] {
        if constexpr (requires(const void* p) { Islem::yok_mu(p); })
          return &Islem::yok_mu;
        else
          return static_cast<bool (*)(const void*)>(nullptr);
      }()};
  return AlanTanimi{anahtar, varlik, yoksa_yazilmaz, &uye_adresi<Isaretci>,
                    &sabit_uye_adresi<Isaretci>, &islemler};
}

// Etiketli ileti tanımı: std::variant<S...>, her S bir kayıt.
template <class V>
struct EtiketliYardim;
template <class... S>
struct EtiketliYardim<std::variant<S...>> {
  using V = std::variant<S...>;
  template <std::size_t... I>
  static void* kur_(void* v, std::size_t sira, std::index_sequence<I...>) {
    void* sonuc = nullptr;
    ((sira == I ? (sonuc = &static_cast<V*>(v)->template emplace<I>(), 0) : 0), ...);
    return sonuc;
  }
  static void* kur(void* v, std::size_t sira) {
    return kur_(v, sira, std::index_sequence_for<S...>{});
  }
  static std::size_t hangisi(const void* v) { return static_cast<const V*>(v)->index(); }
  static const void* icerik(const void* v) {
    return std::visit([](const auto& x) -> const void* { return &x; }, *static_cast<const V*>(v));
  }
  static EtiketliTanim tanim(std::string_view ad) {
    static const std::array<const KayitTanimi*, sizeof...(S)> secenekler{&S::json_tanimi()...};
    return EtiketliTanim{ad, secenekler, &kur, &hangisi, &icerik};
  }
};

// ---------------------------------------------------------------------------------------------
// Bütün metin okuyucuları ve yazıcılar.

// Okuyucunun hatasını sonuca çevirir (json.cpp).
Hata okuma_hatasi(const MetinOkuyucu& o);

template <class T, class Islem = Tur<T>>
Okunan<T> oku(std::string_view metin) {
  MetinOkuyucu o(metin);
  T t{};
  if (!Islem::metinden(o, &t) || !o.son()) return basarisiz(okuma_hatasi(o));
  return t;
}

template <class T, class Islem = Tur<T>>
Okunan<T> agactan_oku(Deger d) {
  AgacOkuyucu o;
  T t{};
  if (!Islem::agactan(o, d, &t)) return basarisiz(Hata(o.hata()));
  return t;
}

template <class T, class Islem = Tur<T>>
std::string yaz(const T& t) {
  std::string s;
  Yazici y(s, false);
  Islem::yaz(y, &t);
  return s;
}

template <class T, class Islem = Tur<T>>
std::string girintili_yaz(const T& t) {
  std::string s;
  Yazici y(s, true);
  Islem::yaz(y, &t);
  return s;
}

template <class V>
Okunan<V> etiketli_oku(std::string_view metin, std::string_view enum_adi) {
  MetinOkuyucu o(metin);
  V v{};
  if (!o.etiketli(EtiketliYardim<V>::tanim(enum_adi), &v) || !o.son())
    return basarisiz(okuma_hatasi(o));
  return v;
}

// Etiketli iletiyi sıkışık yazar: önce `tur`, sonra seçeneğin alanları.
template <class V>
std::string etiketli_yaz(const V& v) {
  const EtiketliTanim t = EtiketliYardim<V>::tanim({});
  std::string s;
  Yazici y(s, false);
  std::size_t i = t.hangisi(&v);
  y.kayit(*t.secenekler[i], t.icerik(&v), t.secenekler[i]->ad());
  return s;
}

// Kaydı genel değere çevirir (istek gövdeleri için): anahtarlar sıralı nesne olur.
template <class T>
Deger degere_cevir(const T& t) {
  auto d = json_deger_oku(yaz(t));
  return d ? std::move(*d) : Deger();
}

}  // namespace kestrova::json
