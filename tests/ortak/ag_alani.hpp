// Testin kendi kurduğu ağ ad alanı: yerel ağ yayınları yalnız orada yapılır.
//
// Kullanım, testin başında: KESTROVA_AG_ALANINDA();
// Dışarıda çağrıldığında aynı testi `unshare -n` ile yeni bir ağ ad alanında yeniden çalıştırır,
// sonucunu bu testin sonucu yapar ve false döner. İçeride (yeniden çalıştırılan süreçte) bir veth
// çifti kurar (10.71.0.1/24 ve 10.71.0.2/24, öntanımlı yol ilkinden) test gövdesi orada
// koşar; KESTROVA_YALNIZ_GERI_DONGUDE() ile yalnız geri döngü açılır. Ad alanı kurulamıyorsa test
// atlanır.
//
// KESTROVA_AG_VE_BAGLAMA_ALANINDA() aynısını kendi bağlama ad alanıyla da yapar (`unshare -n -m`,
// bağlamalar özel): test oraya sistem klasörlerinin yerine kendi klasörlerini bağlayabilir
// (örneğin /run/systemd), dışarıdaki makine görmez.
#pragma once

namespace kestrova::test {

enum class AgAlani { Icinde, Disarida, Kurulamaz };
// `yalniz_geri_dongu`: ad alanında yalnız geri döngü vardır (veth yok, yayın ve öntanımlı yol yok).
AgAlani ag_alanina_gir(bool baglama_alani = false, bool yalniz_geri_dongu = false);

// Yalnız kendi bağlama ad alanında (KESTROVA_AG_VE_BAGLAMA_ALANINDA): makinenin logind'i görünmesin
// diye /run/systemd'nin yerine boş bir klasör bağlanır (logind'siz bir masaüstü). Olduysa true.
bool logindi_gizle();

}  // namespace kestrova::test

#define KESTROVA_AG_ALANINDA_KUR(baglama_alani, yalniz_geri_dongu, neden)              \
  do {                                                                                \
    const auto ag_alani_ = ::kestrova::test::ag_alanina_gir(baglama_alani, yalniz_geri_dongu); \
    if (ag_alani_ == ::kestrova::test::AgAlani::Kurulamaz) GTEST_SKIP() << neden;     \
    if (ag_alani_ == ::kestrova::test::AgAlani::Disarida) return;                     \
  } while (0)

#define KESTROVA_AG_ALANINDA() \
  KESTROVA_AG_ALANINDA_KUR(false, false, "ağ ad alanı kurulamıyor (unshare ya da ip yok)")
// Yerel ağa hiç yolu olmayan bir makine: yalnız geri döngü.
#define KESTROVA_YALNIZ_GERI_DONGUDE() \
  KESTROVA_AG_ALANINDA_KUR(false, true, "ağ ad alanı kurulamıyor (unshare ya da ip yok)")
#define KESTROVA_AG_VE_BAGLAMA_ALANINDA() \
  KESTROVA_AG_ALANINDA_KUR(true, false, "ağ ve bağlama ad alanı kurulamıyor (unshare ya da ip yok)")
