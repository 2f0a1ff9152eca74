#pragma once

#include <string>
#include <vector>

namespace kestrova {

// Programın girişi: ilk sözcüğe göre kipi seçer; çıkış kodunu döndürür.
int kestrova_ana(const std::vector<std::string>& sozcukler);

}  // namespace kestrova
