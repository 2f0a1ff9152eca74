// Ölçüm ortak kodunun küçük iç yardımcıları (yalnız bu klasörden içerilir).
#pragma once

#include <unistd.h>

namespace kestrova::olcum {

// Açıksa tanıtıcıyı kapatır ve -1 yapar (birden çok kez çağrılabilir).
inline void kapat(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace kestrova::olcum
