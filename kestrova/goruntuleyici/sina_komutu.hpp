// `kestrova sina` komutunun girişi: çalışma zamanını kurar ve sınama istemcisini sonuna dek yürütür.
#pragma once

#include <string>
#include <vector>

#include "cekirdek/tel/hata.hpp"

namespace kestrova {

Bos sina_komutu(const std::string& hedef, const std::string& sifre, const std::string& cikti,
                const std::vector<std::string>& sozcukler);

}  // namespace kestrova
