// `kestrova kodlayici-sina`: hostun görüntü yolunun bu bilgisayardaki konsol ölçümü.
//
// Ekranı (ya da `--sentetik` ile deneme kaynağını) yakalar, her resmi hostun kullandığı kodlayıcı
// tutucusuyla sabit bit hızında ve 30 kare/sn ile H.264'e kodlar, her kodlanmış kareyi yazılım
// çözücüsüyle yeniden çözer ve bir satır ölçüm yazar. Çözülen kareler çok azsa başarısız olur; böylece
// kodlayıcı ile çözücünün birlikte çalıştığını da sınar. Ağ, kimlik ve eşzamansız çalışma ortamı
// gerekmez; her şey sürecin ilk iş parçacığında çalışır.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cekirdek/goruntu/kodlama.hpp"
#include "cekirdek/goruntu/yakalama.hpp"
#include "cekirdek/tel/hata.hpp"

namespace kestrova {

struct KodlayiciSinaAyarlari {
  std::uint64_t sure = 5;       // `--sure`: çalışma süresi, tam saniye
  std::uint32_t kbit = 4000;    // `--kbit`: kodlayıcıya verilen hedef bit hızı (kbit/sn)
  bool sentetik = false;        // `--sentetik`: ekran yerine 1920 × 1080 deneme kaynağı
  std::optional<std::uint64_t> ekran;  // `--ekran`: yakalanacak ekranın 1'den başlayan sırası
};

// Komut satırı sözcüklerinden (ilk sözcük dahil) ayarlar. Bayrak, herhangi bir sözcük adına eşitse
// açıktır; bir seçeneğin değeri adının ilk geçtiği yerden sonraki sözcüktür. Çözülemeyen sayısal
// değer (boş, yalnız işaret, "-", başka karakter, genişliğine sığmayan) sessizce öntanımlıya döner;
// `--ekran` için ekran seçilmemiş demektir. Baştaki "+" kabul edilir.
KodlayiciSinaAyarlari kodlayici_sina_ayarlari(const std::vector<std::string>& sozcukler);

// Ölçüm sırasında tutulan sayaçlar.
struct KodlayiciSinaSayaclari {
  std::uint32_t kodlanan = 0;
  std::uint32_t anahtar = 0;
  std::uint32_t cozulen = 0;
  std::uint64_t bayt = 0;
  std::chrono::nanoseconds kodlama_suresi{0};
};

// Ölçüm satırı. `kare_suresi` kare hızının, `bit_suresi` bit hızının bölündüğü, başlangıçtan beri
// geçen süredir (ikincisi bir an sonra yeniden alınır). Süre sıfırsa o hız 0 yazılır.
std::string kodlayici_sina_satiri(const KodlayiciSinaSayaclari& s,
                                  std::chrono::nanoseconds kare_suresi,
                                  std::chrono::nanoseconds bit_suresi);

// Hiç kare çözülmediyse ya da çözülen + 2 kodlanandan azsa "OpenH264 kareleri çözemedi (c/k)".
Bos cozulen_yeterli_mi(std::uint32_t cozulen, std::uint32_t kodlanan);

using KodlayiciSinaSaati = std::function<std::chrono::steady_clock::time_point()>;

// Ölçümün kendisi, verilen kaynak, saat ve çıktıyla (her satır satır sonu olmadan verilir). Ekran
// satırları, ekran seçimi, kodlama döngüsü, "Kodlayıcı" satırı, ölçüm satırı ve çözüm denetimi.
Bos kodlayici_sina_calistir(const KodlayiciSinaAyarlari& ayarlar, Yakalayici& kaynak,
                            const KodlayiciSinaSaati& saat, const SatirYazici& cikti);

// Komutun girişi: ayarları okur, kaynağı kurar (gerçek ekran ya da deneme kaynağı) ve ölçümü
// tekdüze saat ve standart çıktıyla çalıştırır.
Bos kodlayici_sinamasi(const std::vector<std::string>& sozcukler);

}  // namespace kestrova
