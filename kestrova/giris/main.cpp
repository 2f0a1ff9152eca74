#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include <libintl.h>

#include "cekirdek/tel/olcum_izi.hpp"
#include "kestrova/giris/giris.hpp"

int main(int argc, char** argv) {
  kestrova::olcum_izi("ana");
  // Yalnız iletilerin dili ortamdan (LC_ALL, LC_MESSAGES, LANG): C kitaplığının hata metinleri
  // ("Adres zaten kullanımda") kullanıcının dilinde çıkar. Sayı biçimi ve karakter türü C
  // yerelinde kalır; sayı yazma ve ayrıştırma hiçbir dilde değişmez. Karakter türü C olduğundan
  // metinler UTF-8 olarak istenir (yoksa ASCII dışı harfler '?' olurdu).
  std::setlocale(LC_MESSAGES, "");
  bind_textdomain_codeset("libc", "UTF-8");
  std::vector<std::string> sozcukler(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Komut satırındaki şifre kopyalandı; sürecin argüman alanındaki baytları silinir ki
  // /proc/<pid>/cmdline (ps) onu her hesaba göstermesin. Uzunluk aynı kalır.
  for (const std::size_t i : kestrova::gizli_sozcukler(sozcukler)) {
    char* s = argv[i + 1];
    std::memset(s, '*', std::strlen(s));
  }
  return kestrova::kestrova_ana(sozcukler);
}
