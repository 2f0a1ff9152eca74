// Sıkı ikili kodlama: tele çıkan her kaydın ortak kuralları.
//
// Varint (işaretsiz LEB128) 16, 32 ve 64 bit için en çok 3, 5 ve 10 bayt; işaretliler zigzag;
// 8 bitlik sayılar ham bayt; mantıksal değerler ve seçeneğin varlığı 0/1 baytı; sabit diziler
// ham; metinler ve bayt dizileri uzunluk + baytlar; karakter UTF-8 biçimiyle bir metin gibi;
// listeler sayı + öğeler; kayıtlar alanların bildirim sırasıyla; birleşimler 32 bit varint sıra
// numarası + o değişkenin alanları.
//
// Saf bir başlıktır (Asio yok). Kayıtlar `KESTROVA_IKILI_ALANLAR(...)` ile alanlarını, birleşimler
// `KESTROVA_IKILI_BIRLESIM(Ad, ...)` ile değişkenlerini bildirir; genel `alan_yaz` / `alan_oku`
// onları bu kurallarla yazar ve okur. `ikili_ic::ozel_kodlayici<T>` true olan bir tür için kendi
// `ikili_yaz(Baytlar&, const T&)` ve `ikili_oku(IkiliOkuyucu&, T&)` işlevleri kullanılır.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "cekirdek/tel/hata.hpp"

namespace kestrova {

using Baytlar = std::vector<std::uint8_t>;
using Bayt32 = std::array<std::uint8_t, 32>;

// Okumanın başarısızlık türleri; her biri bir görünen metin taşır (oturum bozuk bir iletiyle
// bittiğinde neden olarak bu metin gösterilir).
enum class IkiliHataTuru : std::uint8_t {
  BeklenmedikSon,   // "Hit the end of buffer, expected more data"
  GecersizVarint,   // "Found a varint that didn't terminate"
  GecersizBool,     // "Found a bool that wasn't 0 or 1"
  GecersizKarakter, // "Found an invalid unicode char"
  GecersizUtf8,     // "Tried to parse invalid utf-8"
  GecersizSecenek,  // "Found an Option discriminant that wasn't 0 or 1"
  GecersizVeri,     // "Deserialization error" (birleşimin bildirmediği sıra numarası)
};

struct IkiliHata {
  IkiliHataTuru tur = IkiliHataTuru::GecersizVeri;

  // Görünen metin.
  std::string_view metin() const;
  // Aynı metinli genel hata değeri (mesaj okuyucuları bunu yukarı taşır).
  Hata hata() const { return Hata(std::string(metin())); }

  bool operator==(const IkiliHata&) const = default;
};

template <class T>
using IkiliSonuc = Sonuc<T, IkiliHata>;

// Bir listenin ya da bayt dizisinin okunmadan önce ayrılabilecek en büyük yeri (bayt).
inline constexpr std::size_t ON_AYIRMA_SINIRI = 1048576;

// Baytların geçerli UTF-8 olup olmadığı (aşırı uzun biçimler, vekiller ve U+10FFFF üstü geçersiz).
bool utf8_gecerli(const std::uint8_t* p, std::size_t n);
inline bool utf8_gecerli(std::string_view s) {
  return utf8_gecerli(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// ---------------------------------------------------------------------------------------------
// Yazıcı: hepsi büyüyebilen bir tamponun sonuna ekler; yazmak başarısız olamaz.

inline void bayt_yaz(Baytlar& b, std::uint8_t v) { b.push_back(v); }
inline void bool_yaz(Baytlar& b, bool v) { b.push_back(v ? 1 : 0); }

// En kısa biçimiyle varint; en çok 10 baytlık bir karalama alanında kurulup tek parça eklenir.
inline void varint_yaz(Baytlar& b, std::uint64_t v) {
  if (v < 0x80) {
    b.push_back(static_cast<std::uint8_t>(v));
    return;
  }
  std::uint8_t gecici[10];
  std::size_t n = 0;
  do {
    std::uint8_t x = static_cast<std::uint8_t>(v & 0x7F);
    v >>= 7;
    if (v != 0) x |= 0x80;
    gecici[n++] = x;
  } while (v != 0);
  b.insert(b.end(), gecici, gecici + n);
}

inline constexpr std::uint16_t zigzag16(std::int16_t n) {
  return static_cast<std::uint16_t>((static_cast<std::uint16_t>(n) << 1) ^
                                    static_cast<std::uint16_t>(n >> 15));
}
inline constexpr std::uint32_t zigzag32(std::int32_t n) {
  return (static_cast<std::uint32_t>(n) << 1) ^ static_cast<std::uint32_t>(n >> 31);
}
inline constexpr std::int16_t zigzag16_coz(std::uint16_t u) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>((u >> 1) ^ (0u - (u & 1u))));
}
inline constexpr std::int32_t zigzag32_coz(std::uint32_t u) {
  return static_cast<std::int32_t>((u >> 1) ^ (0u - (u & 1u)));
}

inline void ham_yaz(Baytlar& b, std::span<const std::uint8_t> v) { b.insert(b.end(), v.begin(), v.end()); }
inline void bayt_dizisi_yaz(Baytlar& b, std::span<const std::uint8_t> v) {
  varint_yaz(b, v.size());
  ham_yaz(b, v);
}
inline void metin_yaz(Baytlar& b, std::string_view s) {
  varint_yaz(b, s.size());
  b.insert(b.end(), s.begin(), s.end());
}
// Karakterin UTF-8 biçimi (1-4 bayt) bir metin gibi. Geçersiz bir kod noktası (vekil ya da
// U+10FFFF üstü) U+FFFD olarak yazılır: yazmak başarısız olamaz.
void karakter_yaz(Baytlar& b, char32_t c);

// ---------------------------------------------------------------------------------------------
// Okuyucu: ödünç alınmış bir bayt dizisi ve ilerleyen bir konum. Her okuma başarıda true döndürür;
// başarısızlıkta hatayı saklar ve false döndürür (çağıran hemen durur; ilk hata geçerlidir).

class IkiliOkuyucu {
 public:
  IkiliOkuyucu() = default;
  explicit IkiliOkuyucu(std::span<const std::uint8_t> veri)
      : bas_(veri.data()), p_(veri.data()), son_(veri.data() + veri.size()) {}
  // Okuyucu baytları ödünç alır: geçici bir tampondan kurulamaz.
  explicit IkiliOkuyucu(Baytlar&&) = delete;

  std::size_t kalan() const { return static_cast<std::size_t>(son_ - p_); }
  std::size_t konum() const { return static_cast<std::size_t>(p_ - bas_); }
  std::span<const std::uint8_t> kalan_baytlar() const { return {p_, kalan()}; }
  const IkiliHata& hata() const { return hata_; }

  bool hata_ver(IkiliHataTuru t) {
    hata_.tur = t;
    return false;
  }

  bool bayt_oku(std::uint8_t& v) {
    if (p_ == son_) return hata_ver(IkiliHataTuru::BeklenmedikSon);
    v = *p_++;
    return true;
  }

  // U: uint16_t, uint32_t ya da uint64_t. En çok 3, 5, 10 bayt; izin verilen son bayt en çok
  // 3, 15, 1 (bit 7'si kurulu bir son bayt da geçersizdir). Gereğinden uzun biçimler kabul edilir.
  template <class U>
  bool varint_oku(U& v) {
    static_assert(std::is_same_v<U, std::uint16_t> || std::is_same_v<U, std::uint32_t> ||
                  std::is_same_v<U, std::uint64_t>);
    constexpr int W = static_cast<int>(sizeof(U) * 8);
    constexpr int N = (W + 6) / 7;
    constexpr unsigned SON_SINIR = (1u << (W - 7 * (N - 1))) - 1u;
    if (p_ != son_ && *p_ < 0x80) {
      v = *p_++;
      return true;
    }
    U sonuc = 0;
    for (int k = 0; k < N; ++k) {
      if (p_ == son_) return hata_ver(IkiliHataTuru::BeklenmedikSon);
      const std::uint8_t b = *p_++;
      if (k == N - 1) {
        if (b > SON_SINIR) return hata_ver(IkiliHataTuru::GecersizVarint);
        v = static_cast<U>(sonuc | (static_cast<U>(b) << (7 * k)));
        return true;
      }
      sonuc = static_cast<U>(sonuc | (static_cast<U>(b & 0x7F) << (7 * k)));
      if ((b & 0x80) == 0) {
        v = sonuc;
        return true;
      }
    }
    return hata_ver(IkiliHataTuru::GecersizVarint);  // ulaşılmaz
  }

  bool bool_oku(bool& v) {
    if (p_ == son_) return hata_ver(IkiliHataTuru::BeklenmedikSon);
    const std::uint8_t b = *p_;
    if (b > 1) return hata_ver(IkiliHataTuru::GecersizBool);
    ++p_;
    v = b == 1;
    return true;
  }

  // Seçeneğin etiketi: 0 yok, 1 var.
  bool secenek_oku(bool& var) {
    if (p_ == son_) return hata_ver(IkiliHataTuru::BeklenmedikSon);
    const std::uint8_t b = *p_;
    if (b > 1) return hata_ver(IkiliHataTuru::GecersizSecenek);
    ++p_;
    var = b == 1;
    return true;
  }

  // Liste öğe sayısı ya da uzunluk (64 bitlik varint).
  bool sayi_oku(std::uint64_t& n) { return varint_oku(n); }

  // Tam n ham baytı ödünç verir (kopyalamaz).
  bool ham_al(std::size_t n, const std::uint8_t*& p) {
    if (kalan() < n) return hata_ver(IkiliHataTuru::BeklenmedikSon);
    p = p_;
    p_ += n;
    return true;
  }

  template <std::size_t N>
  bool sabit_oku(std::array<std::uint8_t, N>& v) {
    const std::uint8_t* p;
    if (!ham_al(N, p)) return false;
    std::copy(p, p + N, v.begin());
    return true;
  }

  bool bayt_dizisi_oku(Baytlar& v);
  bool metin_oku(std::string& v);
  bool karakter_oku(char32_t& v);

 private:
  const std::uint8_t* bas_ = nullptr;
  const std::uint8_t* p_ = nullptr;
  const std::uint8_t* son_ = nullptr;
  IkiliHata hata_{};
};

// ---------------------------------------------------------------------------------------------
// Kayıt ve birleşim bildirimleri.

// Bir kaydın alanları, tel sırasıyla: KESTROVA_IKILI_ALANLAR(a, b, c); alansız kayıt: ().
#define KESTROVA_IKILI_ALANLAR(...)                      \
  auto alanlar() { return std::tie(__VA_ARGS__); }        \
  auto alanlar() const { return std::tie(__VA_ARGS__); }

namespace ikili_ic {

template <class T, class V>
struct sira_bul;
template <class T, class... Ts>
struct sira_bul<T, std::variant<Ts...>> {
  static constexpr std::size_t bul() {
    constexpr bool eslesme[] = {std::is_same_v<T, Ts>...};
    std::size_t bulunan = sizeof...(Ts);
    std::size_t adet = 0;
    for (std::size_t i = 0; i < sizeof...(Ts); ++i) {
      if (eslesme[i]) {
        bulunan = i;
        ++adet;
      }
    }
    return adet == 1 ? bulunan : sizeof...(Ts);
  }
  static constexpr std::size_t deger = bul();
  static_assert(deger < sizeof...(Ts), "tür bu birleşimde tam bir kez bulunmalı");
};

}  // namespace ikili_ic

// Bir birleşim türünün üyeleri: `Degisken` (std::variant), `deger`, değişkenlerden örtük kurulum,
// `etiket()` (tel sıra numarası), `etiketi<T>`, `tur_mu<T>()`, `al<T>()`.
#define KESTROVA_IKILI_BIRLESIM(Ad, ...)                                                         \
  using Degisken = std::variant<__VA_ARGS__>;                                                    \
  Degisken deger;                                                                                \
  Ad() = default;                                                                                \
  template <class T_, class = std::enable_if_t<!std::is_same_v<std::decay_t<T_>, Ad> &&          \
                                               std::is_constructible_v<Degisken, T_&&>>>         \
  Ad(T_&& t) : deger(std::forward<T_>(t)) {}                                                     \
  std::uint32_t etiket() const { return static_cast<std::uint32_t>(deger.index()); }             \
  template <class T_>                                                                            \
  static constexpr std::uint32_t etiketi =                                                       \
      static_cast<std::uint32_t>(::kestrova::ikili_ic::sira_bul<T_, Degisken>::deger);           \
  template <class T_>                                                                            \
  bool tur_mu() const { return std::holds_alternative<T_>(deger); }                              \
  template <class T_>                                                                            \
  T_* al() { return std::get_if<T_>(&deger); }                                                   \
  template <class T_>                                                                            \
  const T_* al() const { return std::get_if<T_>(&deger); }                                       \
  bool operator==(const Ad&) const = default;

// ---------------------------------------------------------------------------------------------
// Genel alan yazma ve okuma.

namespace ikili_ic {

template <class T>
struct secenek_mi : std::false_type {};
template <class T>
struct secenek_mi<std::optional<T>> : std::true_type {};
template <class T>
struct liste_mi : std::false_type {};
template <class T, class A>
struct liste_mi<std::vector<T, A>> : std::true_type {};
template <class T>
struct sabit_dizi_mi : std::false_type {};
template <std::size_t N>
struct sabit_dizi_mi<std::array<std::uint8_t, N>> : std::true_type {};
template <class T>
inline constexpr bool hep_yanlis = false;

template <class T>
concept Kayit = requires(const T& t) { t.alanlar(); };
template <class T>
concept Birlesim = requires(const T& t) {
  typename T::Degisken;
  t.deger;
};
// Kendi derlenmiş yazıcısı ve okuyucusu olan türler bunu true yapar (bkz. mesaj.hpp); genel
// yol o zaman `ikili_yaz(Baytlar&, const T&)` ve `ikili_oku(IkiliOkuyucu&, T&)` çağırır.
// (ADL ile kendiliğinden bulmak, birleşimlere örtük dönüşen türlerde yanlış aşırı yüklemeyi seçerdi.)
template <class T>
inline constexpr bool ozel_kodlayici = false;

template <class T>
void alan_yaz(Baytlar& b, const T& v);
template <class T>
bool alan_oku(IkiliOkuyucu& o, T& v);

template <class T>
void kayit_yaz(Baytlar& b, const T& v) {
  std::apply([&b](const auto&... a) { (alan_yaz(b, a), ...); }, v.alanlar());
}
template <class T>
bool kayit_oku(IkiliOkuyucu& o, T& v) {
  return std::apply([&o](auto&... a) { return (alan_oku(o, a) && ...); }, v.alanlar());
}

template <class T>
void birlesim_yaz(Baytlar& b, const T& v) {
  varint_yaz(b, v.deger.index());
  std::visit([&b](const auto& d) { alan_yaz(b, d); }, v.deger);
}

template <std::size_t I, class T>
bool birlesim_degiskeni_oku(IkiliOkuyucu& o, T& v) {
  std::variant_alternative_t<I, typename T::Degisken> d{};
  if (!alan_oku(o, d)) return false;
  v.deger.template emplace<I>(std::move(d));
  return true;
}

template <class T, std::size_t... I>
bool birlesim_oku_sirali(IkiliOkuyucu& o, T& v, std::uint32_t sira, std::index_sequence<I...>) {
  using Okuyucu = bool (*)(IkiliOkuyucu&, T&);
  static constexpr Okuyucu tablo[] = {&birlesim_degiskeni_oku<I, T>...};
  if (sira >= sizeof...(I)) return o.hata_ver(IkiliHataTuru::GecersizVeri);
  return tablo[sira](o, v);
}

template <class T>
bool birlesim_oku(IkiliOkuyucu& o, T& v) {
  std::uint32_t sira;
  if (!o.varint_oku(sira)) return false;
  return birlesim_oku_sirali(o, v, sira,
                             std::make_index_sequence<std::variant_size_v<typename T::Degisken>>{});
}

template <class T>
void alan_yaz(Baytlar& b, const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    bool_yaz(b, v);
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    bayt_yaz(b, v);
  } else if constexpr (std::is_same_v<T, std::uint16_t> || std::is_same_v<T, std::uint32_t> ||
                       std::is_same_v<T, std::uint64_t>) {
    varint_yaz(b, v);
  } else if constexpr (std::is_same_v<T, std::int16_t>) {
    varint_yaz(b, zigzag16(v));
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    varint_yaz(b, zigzag32(v));
  } else if constexpr (std::is_same_v<T, char32_t>) {
    karakter_yaz(b, v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    metin_yaz(b, v);
  } else if constexpr (std::is_same_v<T, Baytlar>) {
    bayt_dizisi_yaz(b, v);
  } else if constexpr (sabit_dizi_mi<T>::value) {
    ham_yaz(b, v);
  } else if constexpr (secenek_mi<T>::value) {
    if (v) {
      b.push_back(1);
      alan_yaz(b, *v);
    } else {
      b.push_back(0);
    }
  } else if constexpr (std::is_same_v<T, std::vector<bool>>) {
    varint_yaz(b, v.size());
    for (bool x : v) bool_yaz(b, x);
  } else if constexpr (liste_mi<T>::value) {
    varint_yaz(b, v.size());
    for (const auto& x : v) alan_yaz(b, x);
  } else if constexpr (ozel_kodlayici<T>) {
    ikili_yaz(b, v);
  } else if constexpr (Birlesim<T>) {
    birlesim_yaz(b, v);
  } else if constexpr (Kayit<T>) {
    kayit_yaz(b, v);
  } else {
    static_assert(hep_yanlis<T>, "bu tür sıkı ikili kodlamada yazılamaz");
  }
}

// Liste okumasında önceden ayrılacak öğe sayısı: girdi n öğeyi taşıyamıyorsa hiç, yoksa n ile
// ON_AYIRMA_SINIRI baytlık öğenin küçüğü.
inline std::size_t on_ayrilacak(std::uint64_t n, std::size_t kalan, std::size_t oge_boyu) {
  if (n > kalan) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(n, ON_AYIRMA_SINIRI / oge_boyu));
}

template <class T>
bool alan_oku(IkiliOkuyucu& o, T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return o.bool_oku(v);
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    return o.bayt_oku(v);
  } else if constexpr (std::is_same_v<T, std::uint16_t> || std::is_same_v<T, std::uint32_t> ||
                       std::is_same_v<T, std::uint64_t>) {
    return o.varint_oku(v);
  } else if constexpr (std::is_same_v<T, std::int16_t>) {
    std::uint16_t u;
    if (!o.varint_oku(u)) return false;
    v = zigzag16_coz(u);
    return true;
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    std::uint32_t u;
    if (!o.varint_oku(u)) return false;
    v = zigzag32_coz(u);
    return true;
  } else if constexpr (std::is_same_v<T, char32_t>) {
    return o.karakter_oku(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return o.metin_oku(v);
  } else if constexpr (std::is_same_v<T, Baytlar>) {
    return o.bayt_dizisi_oku(v);
  } else if constexpr (sabit_dizi_mi<T>::value) {
    return o.sabit_oku(v);
  } else if constexpr (secenek_mi<T>::value) {
    bool var;
    if (!o.secenek_oku(var)) return false;
    if (!var) {
      v.reset();
      return true;
    }
    v.emplace();
    return alan_oku(o, *v);
  } else if constexpr (std::is_same_v<T, std::vector<bool>>) {
    std::uint64_t n;
    if (!o.sayi_oku(n)) return false;
    v.clear();
    v.reserve(on_ayrilacak(n, o.kalan(), 1));
    for (std::uint64_t i = 0; i < n; ++i) {
      bool x;
      if (!o.bool_oku(x)) return false;
      v.push_back(x);
    }
    return true;
  } else if constexpr (liste_mi<T>::value) {
    std::uint64_t n;
    if (!o.sayi_oku(n)) return false;
    v.clear();
    v.reserve(on_ayrilacak(n, o.kalan(), sizeof(typename T::value_type)));
    for (std::uint64_t i = 0; i < n; ++i) {
      v.emplace_back();
      if (!alan_oku(o, v.back())) return false;
    }
    return true;
  } else if constexpr (ozel_kodlayici<T>) {
    return ikili_oku(o, v);
  } else if constexpr (Birlesim<T>) {
    return birlesim_oku(o, v);
  } else if constexpr (Kayit<T>) {
    return kayit_oku(o, v);
  } else {
    static_assert(hep_yanlis<T>, "bu tür sıkı ikili kodlamada okunamaz");
  }
}

}  // namespace ikili_ic

// ---------------------------------------------------------------------------------------------
// Giriş işlemleri.

// Değeri var olan bir tamponun sonuna ekler (tampondaki baytlar önde kalır).
template <class T>
void ikili_kodla_ekle(const T& deger, Baytlar& tampon) {
  ikili_ic::alan_yaz(tampon, deger);
}

// Değeri yeni bir tampona kodlar.
template <class T>
Baytlar ikili_kodla(const T& deger) {
  Baytlar b;
  ikili_ic::alan_yaz(b, deger);
  return b;
}

// Okuyucunun konumundan bir değer okur; hata olursa yarım değer verilmez.
template <class T>
IkiliSonuc<T> ikili_oku_degeri(IkiliOkuyucu& o) {
  T deger{};
  if (!ikili_ic::alan_oku(o, deger)) return o.hata();
  return deger;
}

// Bayt dizisinin başından beklenen türde bir değer okur; ardındaki baytlar yok sayılır.
template <class T>
IkiliSonuc<T> ikili_coz(std::span<const std::uint8_t> veri) {
  IkiliOkuyucu o(veri);
  return ikili_oku_degeri<T>(o);
}

template <class T>
struct KalanliDeger {
  T deger;
  std::span<const std::uint8_t> kalan;
};

// Bir değer okur ve okunmamış kalanı da verir.
template <class T>
IkiliSonuc<KalanliDeger<T>> ikili_coz_kalanla(std::span<const std::uint8_t> veri) {
  IkiliOkuyucu o(veri);
  T deger{};
  if (!ikili_ic::alan_oku(o, deger)) return o.hata();
  return KalanliDeger<T>{std::move(deger), o.kalan_baytlar()};
}

}  // namespace kestrova
