// Tek başına çalışan sınama sunucularının ana döngüsü: SIGINT ve SIGTERM engellenir (sunucunun iş
// parçacıkları almaz), sunucu kurulur, sinyal gelene dek beklenir.
#pragma once

#include <functional>
#include <memory>

namespace kestrova::test {

// `baslat` sunucuyu kurar, adresini yazar ve onu tutan nesneyi döndürür; nesne sinyal gelene dek
// yaşar. Kurulamazsa (istisna) hatasını yazıp 1, yoksa 0 döner.
int sinyale_dek_calistir(const std::function<std::shared_ptr<void>()>& baslat);

}  // namespace kestrova::test
