// Hata değerleri ve sonuç türü.
//
// Sıradan başarısızlıklar değer olarak taşınır: `Sonuc<T>` ya bir T ya da bir `Hata` tutar.
// Hata kullanıcıya kısa Türkçe bir cümle olarak ulaşır (`mesaj`); günlük satırları
// nedenlerin zincirini de gösterir (`zincir()`).
#pragma once

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace kestrova {

struct Hata {
  std::string mesaj;
  std::vector<std::string> nedenler;  // dıştan içe

  Hata() = default;
  explicit Hata(std::string m) : mesaj(std::move(m)) {}
  Hata(std::string m, std::string neden) : mesaj(std::move(m)) { nedenler.push_back(std::move(neden)); }

  // Bu hatayı neden olarak kullanan yeni bir hata: yeni mesaj, eski mesaj ve nedenleri zincirde.
  Hata sarmala(std::string yeni_mesaj) const;
  // "mesaj: neden1: neden2"
  std::string zincir() const;

  bool operator==(const Hata&) const = default;
};

// Bir hata değerini açıkça işaretler; T ile E aynı tür olduğunda da belirsizlik kalmaz.
template <class E>
struct Basarisiz {
  E hata;
};
template <class E>
Basarisiz<std::decay_t<E>> basarisiz(E&& e) {
  return {std::forward<E>(e)};
}

template <class T, class E = Hata>
class [[nodiscard]] Sonuc {
 public:
  using deger_turu = T;
  using hata_turu = E;

  Sonuc(const T& t) : v_(std::in_place_index<0>, t) {}
  Sonuc(T&& t) : v_(std::in_place_index<0>, std::move(t)) {}
  template <class U, class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                              !std::is_same_v<std::decay_t<U>, Sonuc> &&
                                              !std::is_same_v<std::decay_t<U>, T> &&
                                              !std::is_same_v<std::decay_t<U>, E>>>
  Sonuc(U&& u) : v_(std::in_place_index<0>, std::forward<U>(u)) {}
  template <class U = E, class = std::enable_if_t<!std::is_same_v<T, U>>>
  Sonuc(const E& e) : v_(std::in_place_index<1>, e) {}
  template <class U = E, class = std::enable_if_t<!std::is_same_v<T, U>>>
  Sonuc(E&& e) : v_(std::in_place_index<1>, std::move(e)) {}
  template <class F>
  Sonuc(Basarisiz<F> b) : v_(std::in_place_index<1>, std::move(b.hata)) {}

  bool tamam() const { return v_.index() == 0; }
  explicit operator bool() const { return tamam(); }

  T& deger() & { assert(tamam()); return std::get<0>(v_); }
  const T& deger() const& { assert(tamam()); return std::get<0>(v_); }
  T&& deger() && { assert(tamam()); return std::get<0>(std::move(v_)); }
  T& operator*() & { return deger(); }
  const T& operator*() const& { return deger(); }
  T&& operator*() && { return std::move(*this).deger(); }
  T* operator->() { return &deger(); }
  const T* operator->() const { return &deger(); }

  E& hata() & { assert(!tamam()); return std::get<1>(v_); }
  const E& hata() const& { assert(!tamam()); return std::get<1>(v_); }
  E&& hata() && { assert(!tamam()); return std::get<1>(std::move(v_)); }

  template <class U>
  T deger_yoksa(U&& varsayilan) const& {
    return tamam() ? std::get<0>(v_) : static_cast<T>(std::forward<U>(varsayilan));
  }

 private:
  std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Sonuc<void, E> {
 public:
  using deger_turu = void;
  using hata_turu = E;

  Sonuc() = default;
  Sonuc(const E& e) : h_(e), var_(true) {}
  Sonuc(E&& e) : h_(std::move(e)), var_(true) {}
  template <class F>
  Sonuc(Basarisiz<F> b) : h_(std::move(b.hata)), var_(true) {}

  bool tamam() const { return !var_; }
  explicit operator bool() const { return tamam(); }
  E& hata() & { assert(var_); return h_; }
  const E& hata() const& { assert(var_); return h_; }
  E&& hata() && { assert(var_); return std::move(h_); }

 private:
  E h_{};
  bool var_ = false;
};

using Bos = Sonuc<void>;

}  // namespace kestrova
