// Hesap dosyalarının ortak küçük iç yardımcıları (yalnız bu klasörden içerilir).
#pragma once

namespace kestrova {

// Bir onaltılık hanenin değeri (küçük ya da büyük harf); hane değilse -1.
inline int onaltilik_hane(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace kestrova
