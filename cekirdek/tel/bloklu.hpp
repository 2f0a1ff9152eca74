// Dosya aktarımının dosya sistemi işleri: oturum açmış kullanıcı adına çalıştırma kancası
// (`bloklu_isle`) ve alma görevinin iki hata kurucusu. Saf başlık (Asio yok).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "cekirdek/tel/hata.hpp"

namespace kestrova {

// İşi (argümansız bir çağrılabilir) çalıştıran kanca: hostta işi oturumdaki kullanıcının kimliğiyle
// çalıştırır. Başarı ya da bir hata metni döner (ör. oturum açmış kullanıcı yok). Birden çok
// iş parçacığından çağrılabilir olmalıdır.
using IsKancasi = std::function<Sonuc<void, std::string>(const std::function<void()>& is)>;

inline constexpr std::string_view ISLEM_YAPILAMADI = "işlem yapılamadı";

// İşi kanca üzerinden (yoksa doğrudan) çalıştırır ve değerini ya da bir hata metnini verir.
// Kanca başarısızsa metni değişmeden döner, işin ürettiği değer atılır; kanca başarılı dönüp işi
// çalıştırmadıysa "işlem yapılamadı". Kanca işi birden çok kez çağırsa da iş bir kez çalışır.
// Çağıran iş parçacığını iş bitene dek bloklar.
template <class F>
auto bloklu_isle(const std::shared_ptr<const IsKancasi>& kanca, F&& is)
    -> Sonuc<std::invoke_result_t<F&>, std::string> {
  using T = std::invoke_result_t<F&>;
  using S = Sonuc<T, std::string>;
  if constexpr (std::is_void_v<T>) {
    if (!kanca || !*kanca) {
      std::invoke(is);
      return S{};
    }
    bool calisti = false;
    auto sonuc = (*kanca)([&] {
      if (calisti) return;
      calisti = true;
      std::invoke(is);
    });
    if (!sonuc.tamam()) return basarisiz(std::move(sonuc).hata());
    if (!calisti) return basarisiz(std::string(ISLEM_YAPILAMADI));
    return S{};
  } else {
    if (!kanca || !*kanca) return S(std::invoke(is));
    std::optional<T> deger;
    auto sonuc = (*kanca)([&] {
      if (!deger) deger.emplace(std::invoke(is));
    });
    if (!sonuc.tamam()) return basarisiz(std::move(sonuc).hata());
    if (!deger) return basarisiz(std::string(ISLEM_YAPILAMADI));
    return S(std::move(*deger));
  }
}

// "{dosya} kaydedilemedi: {neden}"
Hata kaydedilemedi_hatasi(std::string_view dosya_adi, std::string neden);
// Dosyanın verisinden sonraki 32 baytlık özet tam okunamadı. Akışın hatası atılır.
Hata ozet_gelmedi_hatasi(const Hata& akis_hatasi);

}  // namespace kestrova
