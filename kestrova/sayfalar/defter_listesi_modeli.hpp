// Adres defteri sayfasının kayıt listesinin kararları (ImGui'siz): görünümün listesi, etiket
// süzgeci ve arama, şubeye göre gruplama, başlık ve sayı satırları, klavyeyle seçim, seçimin
// düzeltilmesi, sütun düzeni ve satırların metinleri, renkleri ve yıldızı. Çizim
// `defter_listesi.cpp`'dedir ve buradakileri olduğu gibi boyar.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kestrova/arayuz/uygulama_turleri.hpp"
#include "kestrova/defter/siralama.hpp"

namespace kestrova::ana {

// Çip satırında "Tümü"den sonra en çok bu kadar etiket görünür.
inline constexpr std::size_t EN_COK_CIP = 12;

// Listenin bir satırı: kayıt ve bu karedeki çevrimiçi durumu (0, 1, 2).
struct ListeSatiri {
  const KayitGorunumu* kayit = nullptr;
  std::uint8_t durum = 2;
};

// Satırlardan önce çizilen şube başlığı.
struct GrupBasligi {
  std::string ad;     // `sube_adi`
  std::string sayac;  // "{} bilgisayar · {} çevrimiçi"
};

// Satır listesine verilen sütun düzeni; konumlar satırın sol kenarından.
struct KolonDuzeni {
  bool gruplu = false;
  float genislik = 0;
  float adres_x = 0;
  bool etiketler_var = false;
  float etiketler_x = 0;
  bool son_baglanti_var = false;
  float son_baglanti_x = 0;
  bool operator==(const KolonDuzeni&) const = default;
};

// Orta sütunun bu karede ne göstereceği.
enum class ListeTuru : std::uint8_t {
  Liste,        // başlık, süzgeç ve satırlar
  SubeYok,      // şube sayfasının şubesi gitti: `TumBilgisayarlar`a dönülür
  KilitliSube,  // özel şubenin anahtarı bu bilgisayarda yok: kilit uyarısı ve şifre satırı
};

// Bir karenin listesi.
struct ListeModeli {
  ListeTuru tur = ListeTuru::Liste;
  std::string baslik;
  bool gruplu = false;                // tüm, sık kullanılanlar, çevrimiçi
  std::vector<std::string> etiketler;  // görünüm listesinin ayrı etiketleri, bayt sırasıyla (hepsi)
  std::vector<ListeSatiri> satirlar;   // süzülmüş ve (grupluysa) şubeye göre sıralı
  // Her satırın önündeki şube başlığı (gruplu değilken hep boş); satirlar ile aynı uzunlukta.
  std::vector<std::optional<GrupBasligi>> basliklar;
  std::string sayac;  // başlığın altındaki sayı satırı
};

// Aramanın kayıt başına Türkçe küçültülmüş metinleri (her karede yeniden küçültülmesin diye).
// Bir kaydın adı, adresi, etiketleri ya da şube adı değişince onunki yeniden kurulur; görünümden
// çıkan kayıtlarınki birikince hepsi atılır. Pencere durumunda (`Uygulama::arama_onbellegi`) durur.
class AramaOnbellegi {
 public:
  std::string_view samanlik(const KayitGorunumu& k, std::string_view sube_adi);
  // Kayıt sayısının iki katından çok girdi birikmişse boşaltır.
  void kirp(std::size_t kayit_sayisi);
  std::size_t boyut() const { return girdiler_.size(); }

 private:
  struct Girdi {
    std::string ad, adres, sube;
    std::vector<std::string> etiketler;
    std::string samanlik;
  };
  std::unordered_map<std::string, Girdi> girdiler_;
};

// Görünüm, sayfa, arama metni, seçili etiket ve sık kullanılanlardan bu karenin listesi.
// `Sube`/`Subesiz` dışındaki her defter dışı sayfa `TumBilgisayarlar` gibi çizilir. Önbellek
// verilmezse arama her kaydı yeniden küçültür.
ListeModeli liste_modeli(const DefterGorunumu& g, const Sayfa& sayfa, std::string_view arama,
                         const std::optional<std::string>& secili_etiket, const std::set<std::string>& sik,
                         const CevrimiciBilgisi& cevrimici, AramaOnbellegi* onbellek = nullptr);

// Görünüm listesinin ayrı etiketleri, bayt sırasıyla.
std::vector<std::string> etiket_cipleri(const std::vector<ListeSatiri>& satirlar);
// "\"{}\" için {} sonuç" (kırpılmış arama varken) ya da "{} bilgisayar · {} çevrimiçi".
std::string sayac_metni(std::string_view arama, const std::vector<ListeSatiri>& satirlar);
std::string grup_sayaci(std::size_t toplam, std::size_t cevrimici);

// Bir çipe tıklanınca seçili etiket: seçiliyse hiçbiri, değilse o.
std::optional<std::string> cipe_tiklandi(const std::optional<std::string>& secili, const std::string& ad);

// Bu karede basılan tuşlar.
struct ListeTuslari {
  bool asagi = false, yukari = false, enter = false;
};
// Aşağı, sonra yukarı (ikisi de başlangıçtaki yerden; yukarı kazanır), sonra Enter: seçili kayıt
// varsa `KaydaBaglan`. Çağıran yalnız odakta bileşen ve bekleyen pencere yokken çağırır.
void tuslari_isle(const std::vector<ListeSatiri>& satirlar, ListeTuslari t, std::optional<std::string>& secili,
                  std::vector<Eylem>& eylemler);
// Seçim yoksa ya da listede değilse ilk satır seçilir (boş listede dokunulmaz).
void secimi_duzelt(const std::vector<ListeSatiri>& satirlar, std::optional<std::string>& secili);

// Sütunun kullanılabilir genişliğinden düzen.
KolonDuzeni kolon_duzeni(float genislik, bool gruplu);

// ---- Satırlar ----

// Satırın adres sütunu: varsayılandan (Uzak Masaüstü 3389, SSH 22) başka kapılı Uzak Masaüstü
// ve SSH kayıtlarında "{}:{}", öteki her durumda adres.
std::string adres_metni(const KayitIcerik& k);
// Firma etiketlerinden adı ASCII harf büyüklüğü gözetmeden eşit ilkinin rengi; yoksa `Gri`.
Renk etiket_rengi_bul(const std::vector<Etiket>& etiketler, std::string_view ad);
// Hedefi kaydın adresine bayt bayt, türü kaydın türüne eşit son bağlantıların en büyük zamanı.
std::optional<std::uint64_t> son_baglanti_zamani(const std::vector<SonBaglanti>& son, const KayitIcerik& k);

// Satırın yıldızı.
enum class YildizCizimi : std::uint8_t { Yok, Dolu, BosGri, BosAmber };
// Sık kullanılan: dolu; değilse satır seçili ya da üstündeyse ya da yıldızın üstündeyse boş
// (yıldızın üstündeyken amber), yoksa çizilmez.
YildizCizimi yildiz_cizimi(bool sik, bool satir_secili_ya_da_ustunde, bool yildiz_ustunde);
const char* yildiz_ipucu(bool sik);
// Yıldızın kendi öğe kimliği (satırın kimliğinden ayrı): "yildiz:" + kayıt kimliği.
std::string yildiz_kimligi(std::string_view kayit_id);
// Ad çevrimdışı kayıtta ikincil renkte.
inline bool ad_soluk(std::uint8_t durum) { return durum == 0; }

}  // namespace kestrova::ana
