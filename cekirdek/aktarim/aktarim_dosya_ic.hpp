// Dosya aktarımının işletim sistemine özgü küçük işleri (aktarim_dosya_<platform>.cpp).
//
// Alma yanı klasörlerini adıyla değil açık tutamağıyla kullanır: alma klasörü bir kez açılıp
// denetlenir (bağ değil, sahibi bu kimlik, başkası yazamaz), içindeki her şey ona göre ve bağ
// izlenmeden açılır, yaratılır, taşınır ve silinir. Klasörün yolu sonradan başka bir yeri gösterse
// de (üst klasörü paylaşılan bir yerdeyse başkası değiştirebilir) yazılan yer değişmez.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cekirdek/aktarim/aktarim_dosya.hpp"

namespace kestrova::aktarim_ic {

int hedef_var_kodu();
int birim_farkli_kodu();

// Klasörü (yoksa üstleriyle, kendisi yalnız sahibine açık yaratıp) bağ izlemeden açar ve denetler: bir klasördür,
// sahibi bu kimliktir (bürünülmüşse bürünülen hesap) ve başka hesaplar yazamaz. Değilse hata
// metni; başka bir hesaba ait klasörün metni onu söyler.
Sonuc<KlasorTutamagi, std::string> kok_klasoru_ac(const std::filesystem::path& yol);
// Yolu izleyerek açar (kullanıcının seçtiği hedef klasör); `yarat` ise yoksa üstleriyle yaratır.
Sonuc<KlasorTutamagi, int> yol_klasoru_ac(const std::filesystem::path& yol, bool yarat);
// Bir klasörün içindeki alt klasör (bağ izlenmez); `yarat` ise yoksa yalnız sahibine açık yaratılır.
Sonuc<KlasorTutamagi, int> alt_klasor(const KlasorTutamagi& ust, const std::string& ad, bool yarat);

// Adda bir şey (kırık bir bağ da) var mı.
bool var_mi(const KlasorTutamagi& k, const std::string& ad);
// Sıradan bir dosyanın boyu (bağ izlenmez); yoksa ya da sıradan değilse yok.
std::optional<std::uint64_t> dosya_boyu(const KlasorTutamagi& k, const std::string& ad);
// Klasörün dosya sisteminde yetkisiz bir hesabın kullanabileceği boş yer.
std::optional<std::uint64_t> bos_yer(const KlasorTutamagi& k);
// Bir dosyayı (ya da bağı) siler; errno benzeri kod.
int dosya_sil(const KlasorTutamagi& k, const std::string& ad);
// Bir girdiyi bütün içeriğiyle siler; hiçbir bağ izlenmez, hatalar yok sayılır.
void agaci_sil(const KlasorTutamagi& k, const std::string& ad);

// `kaynak`taki adı `hedef`e taşır; hedefte bir şey varsa hiç dokunmadan EEXIST; taşıma bu yolla
// olamıyorsa (başka birim) EXDEV.
int yeni_ada_tasi(const KlasorTutamagi& kaynak, const std::string& kaynak_ad, const KlasorTutamagi& hedef,
                  const std::string& hedef_ad);
// `kaynak`taki dosyayı yeni bir `hedef` dosyasına kopyalar; hedef varsa EEXIST ile hiç yazmadan döner.
int dislamali_kopyala(const KlasorTutamagi& kaynak, const std::string& kaynak_ad, const KlasorTutamagi& hedef,
                      const std::string& hedef_ad);

// Bir klasörün girdileri (bağlar izlenmeden), son yazılma zamanlarıyla.
struct KlasorGirdisi {
  std::string ad;
  bool klasor = false;
  bool dosya = false;  // sıradan dosya
  std::filesystem::file_time_type zaman{};
};
std::vector<KlasorGirdisi> girdileri_oku(const KlasorTutamagi& k);

// Sembolik bağın gösterdiği (bağ izlenerek): klasör mü, sıradan dosyaysa boyu ve son yazılma
// zamanı (Unix saniyesi). Gösterdiği yok ya da okunamıyorsa yok.
struct BagHedefi {
  bool klasor = false;
  std::uint64_t boyut = 0;
  std::uint64_t zaman = 0;
};
std::optional<BagHedefi> bag_hedefi(const std::filesystem::path& bag);

// Bir aktarım klasörünün "sürüyor" kilidi: tutulduğu sürece temizlik (bu ya da başka süreçte)
// klasörü silmez. Klasör yoksa açılır.
std::shared_ptr<void> grup_kilidi_tut(const KlasorTutamagi& k, const std::string& ad);
// Klasörü şu an bir süreç (bu süreç dahil) sürmekte olan grup diye tutuyor mu.
bool grup_kilitli_mi(const KlasorTutamagi& k, const std::string& ad);

// Yarım dosyayı okuma-yazma için açar (yoksa yalnız sahibine açık oluşturur; bağ izlenmez) ve
// yazıcı kilidini alır; kilit dosya kapanınca bırakılır. Başka bir yazıcı tutuyorsa boş döner,
// `mesgul` true olur; başka bir hatada boş döner ve `hata` errno benzeri koddur. Kilit alındığında
// ad hâlâ aynı dosyayı gösterir (önceki yazıcı onu yerine taşıdıysa ya da sildiyse yeni dosya açılır).
std::FILE* yarim_dosyayi_kilitle(const KlasorTutamagi& k, const std::string& ad, bool& mesgul, int& hata);

}  // namespace kestrova::aktarim_ic
