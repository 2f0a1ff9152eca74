// Kayıt deposunun (kayıt defteri değerlerinin dosyası) okuyucusu, diskte bulunan her içerikle:
// okuyucu çökmemeli; girdiden türeyen anahtar ve değer adları aranır; okunan bir değer yazılıp
// yeniden okununca aynı çıkmalıdır.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/ortak_fuzz.hpp"
#include "kestrova/kayitlar/kayit_defteri.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)kestrova::fuzz::gecici_klasorlere_al();
  if (!kestrova::anahtar_ac(kestrova::KayitKoku::YerelMakine, "A")) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  using namespace kestrova;
  constexpr auto M = KayitKoku::YerelMakine;
  fuzz::dosyaya_yaz(kayit_dosyasi(M), veri, boy);
  // Girdinin ilk satırının ilk iki alanı anahtar ve ad olarak da aranır.
  const std::string metin(reinterpret_cast<const char*>(veri), boy);
  const auto s1 = metin.find('\t');
  const std::string anahtar = metin.substr(0, s1);
  const std::string ad = s1 == std::string::npos ? std::string() : metin.substr(s1 + 1, metin.find('\t', s1 + 1) - s1 - 1);
  for (const auto& [a, d] : {std::pair<std::string, std::string>{"A", "ad"}, {anahtar, ad}}) {
    const auto v = deger_oku(M, a, d);
    (void)deger_var_mi(M, a, d);
    (void)deger_oku(M, a, std::nullopt);
    if (!v || a.find_first_of("\t\n\r\\") != std::string::npos || d.find_first_of("\t\n\r\\") != std::string::npos) continue;
    // Okunan değer geri yazılıp okununca aynı kalır (depo bütün olarak yeniden yazılır).
    const bool yazildi = std::holds_alternative<std::uint32_t>(*v)
                             ? dword_yaz(M, a, d, std::get<std::uint32_t>(*v)).tamam()
                             : metin_degeri_yaz(M, a, d, std::get<std::string>(*v)).tamam();
    if (!yazildi || deger_oku(M, a, d) != v) std::abort();
  }
  return 0;
}
