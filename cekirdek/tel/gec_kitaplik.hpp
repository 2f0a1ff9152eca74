// Açılışta değil, ilk kullanıldığında yüklenen paylaşılan kitaplık (dlopen).
//
// Programa bağlı her paylaşılan kitaplık her sürecin main'e varışını uzatır: dinamik yükleyici onu
// eşler ve yer değiştirmelerini çözer; bağlanırken görüntüleyicinin ilk resmi de bunu bekler. Yalnız
// hostun ya da seyrek bir işin kullandığı kitaplıklar (XTest, libqrencode, libargon2) bu yüzden ilk
// kullanıldıklarında yüklenir; libcurl da öyle (kendi hazırlığı ve kapanış bekçisiyle,
// kestrova/hesap/curl_kitapligi). Kullanan dosya işlevlerin türlü bir tablosunu bir kez kurar (işlev
// içindeki durağan değişken) ve saklar:
//
//   static const auto t = gec_islevler<QrIslevleri>("libqrencode.so.4", "QR kodu kitaplığı",
//       [](GecKitaplik& k, QrIslevleri& i) { k.bul(i.kodla, "QRcode_encodeData").bul(i.birak, "QRcode_free"); });
//
// Kitaplık süreç bitene dek açık kalır; yüklenemediyse tablo hatayı saklar, yeniden denenmez.
#pragma once

#include <string>
#include <utility>

#include "cekirdek/tel/hata.hpp"

namespace kestrova {

class GecKitaplik {
 public:
  // dosya: sürümüyle ("libXtst.so.6"); ad: hata metnindeki adı ("XTest kitaplığı").
  GecKitaplik(const char* dosya, std::string ad);

  // Bir işlevi bulur; türü kitaplığın başlığındaki bildirimdendir (decltype(&QRcode_free)).
  // Bulunamazsa işlev boş kalır ve `sonuc` hatayı verir.
  template <class F>
  GecKitaplik& bul(F& islev, const char* simge) {
    islev = reinterpret_cast<F>(simge_bul(simge));
    return *this;
  }

  // Kitaplık açıldıysa ve istenen her işlev bulunduysa boş; yoksa "<ad> yüklenemedi" ve nedeni
  // (yükleyicinin metni ya da eksik işlevin adı).
  Bos sonuc() const;

 private:
  void* simge_bul(const char* simge);

  void* tutamak_ = nullptr;
  std::string ad_;
  std::string neden_;
};

// Kitaplığı açar ve T türündeki işlev tablosunu `bul(kitaplik, tablo)` ile doldurur; kitaplık ya da
// işlevlerinden biri yoksa `GecKitaplik::sonuc`un hatası.
template <class T, class Bul>
Sonuc<T> gec_islevler(const char* dosya, std::string ad, Bul bul) {
  T t;
  GecKitaplik k(dosya, std::move(ad));
  bul(k, t);
  if (auto s = k.sonuc(); !s) return basarisiz(s.hata());
  return t;
}

}  // namespace kestrova
