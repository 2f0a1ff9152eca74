// Linux: Uzak Masaüstü için FreeRDP ya da Remmina, SSH için sistemin uçbirimi ya da xterm.
#include "kestrova/arayuz/baslaticilar_platform.hpp"

namespace kestrova::ana::platform {

Komutlar rdp_komutlari(const std::string& dosya) { return {{"xfreerdp", dosya}, {"remmina", "-c", dosya}}; }

Komutlar ssh_komutlari(const std::string& port, const std::string& hedef) {
  Komutlar k;
  for (const char* ucbirim : {"x-terminal-emulator", "xterm"}) {
    k.push_back({ucbirim, "-T", "Kestrova SSH", "-e", "ssh", "-p", port, hedef});
  }
  return k;
}

}  // namespace kestrova::ana::platform
