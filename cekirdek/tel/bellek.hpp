#pragma once

#include <cstddef>
#include <vector>

namespace kestrova {

// Büyük bir tamponun (ekran boyunda resimler) bellek sayfaları ilk dokunuşta tek tek kurulur; bir
// sanal makinede 8 MB'lık yeni bir resmin sayfaları 30 ms sürebilir. Çekirdekten bu alan için büyük
// sayfa istenir (olmazsa hiçbir şey değişmez).
void buyuk_sayfa_iste(void* bas, std::size_t boy);

// Kısa ömürlü, ekran boyunda tamponlarla çalışan bir süreç (görüntüleyici) için: büyük ayırmalar
// sürecin ortak yığınından yapılır, bırakılan bellek sisteme geri verilmez ve `bayt` kadarı bir arka
// iş parçacığında önceden sayfalanır. İlk resmin tamponları (tuval, kopyası, ölçekli resim) o
// sayfalara düşer; bağlantı beklenirken kurulmuş olurlar.
void buyuk_tamponlari_hazirla(std::size_t bayt);

// Uzun ömürlü, oturum oturum ekran boyunda tamponlar kuran bir süreç (host) için: ekran boyundaki
// ayırmalar (en çok 32 MB) yığından yapılır ve bırakılınca sayfalarıyla yığında kalır; sonraki
// oturumun resimleri o sayfalara düşer, yeniden kurulmaz. `buyuk_tamponlari_hazirla` bunu da yapar.
void buyuk_tamponlari_tut();

inline constexpr std::size_t BUYUK_TAMPON_ESIGI = std::size_t{2} << 20;

// Boş bir vektöre `n` öğelik, büyük sayfa istenmiş (henüz dokunulmamış) bellek ayırır.
template <class T>
std::vector<T> buyuk_ayir(std::size_t n) {
  std::vector<T> v;
  v.reserve(n);
  buyuk_sayfa_iste(v.data(), n * sizeof(T));
  return v;
}

template <class T>
bool buyuk_ayrilmali(const std::vector<T>& v, std::size_t n) {
  return n > v.capacity() && n * sizeof(T) >= BUYUK_TAMPON_ESIGI;
}

// `v.resize(n)` gibi; yeni bir büyük bellek ayrılacaksa önce büyük sayfa istenir.
template <class T>
void buyuk_boyutla(std::vector<T>& v, std::size_t n) {
  if (buyuk_ayrilmali(v, n)) {
    std::vector<T> yeni = buyuk_ayir<T>(n);
    yeni.insert(yeni.end(), v.begin(), v.end());
    v.swap(yeni);
  }
  v.resize(n);
}

// `v.assign(n, deger)` gibi.
template <class T>
void buyuk_doldur(std::vector<T>& v, std::size_t n, const T& deger) {
  if (buyuk_ayrilmali(v, n)) v = buyuk_ayir<T>(n);
  v.assign(n, deger);
}

}  // namespace kestrova
