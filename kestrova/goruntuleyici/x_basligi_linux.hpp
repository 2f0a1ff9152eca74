// X11 pencere başlığı, programın her penceresi için (ana pencere, görüntüleyici, tepsinin şeridi ve
// istemi, bildirim simgesi ve menüleri): _NET_WM_NAME ve _NET_WM_ICON_NAME (UTF8_STRING, metnin
// kendisi) ve ICCCM'in WM_NAME'i ile WM_ICON_NAME'i. ICCCM metni Latin-1'e sığıyorsa STRING (Latin-1
// baytları), sığmıyorsa COMPOUND_TEXT'tir: ASCII ve Latin-1 kendi yerlerinde, öteki karakterler UTF-8
// parçalarında (ESC % G … ESC % @).
//
// SDL'in yazdığı WM_NAME yerelin kodlamasıyladır: C yerelinde UTF-8 baytlarını Latin-1 sayar
// ("Kestrova â€” …" görünür) ve yerel UTF-8'i desteklemiyorsa _NET_WM_NAME'i hiç yazmaz. Başlık SDL'e
// verildikten sonra bununla yeniden yazılır.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <string_view>

namespace kestrova {

struct IcccmMetni {
  bool latin1 = true;  // STRING; değilse COMPOUND_TEXT
  std::string bayt;
};

// UTF-8 metnin ICCCM biçimi (bozuk UTF-8 dizileri ve denetim karakterleri atılır).
IcccmMetni icccm_metni(std::string_view utf8);

// Pencerenin dört başlık özelliğini yazar (istekler kuyruğa girer; çağıran boşaltır).
void x_basligi_yaz(Display* d, ::Window pencere, std::string_view utf8);

}  // namespace kestrova
