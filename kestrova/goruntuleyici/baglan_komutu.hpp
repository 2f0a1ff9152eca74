// `kestrova baglan <hedef>`: tek bir giden bağlantının görüntüleyici süreci. Seçenekleri okur,
// çalışma zamanını kurar, pencereyi bağlantı sürücüsüne bağlar ve pencere kapanana dek çalıştırır.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cekirdek/tel/hata.hpp"

namespace kestrova {

struct BaglanSecenekleri {
  std::string hedef;  // yazıldığı gibi
  std::string sifre;
};

inline constexpr std::string_view BAGLAN_KULLANIMI = "kullanım: kestrova baglan <numara|ip> --sifre <şifre>";

// `--sifre-stdin` (herhangi bir sözcük) standart girdiden bir satır okur ve `--sifre`'ye üstün
// gelir; yoksa `--sifre`'den sonraki sözcük. `satir_oku` standart girdinin kırpılmış satırıdır.
Sonuc<BaglanSecenekleri> baglan_secenekleri(const std::vector<std::string>& sozcukler,
                                            const std::function<Sonuc<std::string>()>& satir_oku);

// Komutun kendisi: pencere kapanınca (ve çalışma zamanı durunca) başarıyla döner.
Bos goruntuleyici_komutu(const std::vector<std::string>& sozcukler);

}  // namespace kestrova
