// Masaüstü girdileri (XDG Desktop Entry: menünün kısayolu, oturumla başlatma girdisi) için metin
// biçimi (yalnız *_linux.cpp dosyaları kullanır).
#pragma once

#include <string>
#include <string_view>

namespace kestrova::platform {

// Exec değerinde tek bir argüman: çift tırnak içinde, ", `, $ ve \ ters bölüyle kaçışlı, % iki
// kez; ardından girdi dosyasının metin kaçışları (\ → \\, satır sonu → \n, sekme → \t, satır başı
// → \r). Boşluklu ya da özel karakterli bir yol da tek argüman olarak okunur.
std::string exec_argumani(std::string_view arguman);

}  // namespace kestrova::platform
