// Bağlan sayfasının kararları (ImGui'siz): ölçüler, numara kartının kopyalama metni, kartlar
// bölümünün seçimi, bağlan kutusunun öneri listesi ve klavyesi, başlıkta vurgulanan parça, giden
// oturum satırları, kurulum ve güncelleme şeritleri. Çizim `baglan_sayfasi`, `hedef_kutusu` ve
// `kurulum_seridi` dosyalarındadır; her karede bu işlevlerin sonuçlarıyla çizilir, karede bir şey
// saklanmaz.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrova/arayuz/oneri_listesi_modeli.hpp"
#include "kestrova/arayuz/tema.hpp"
#include "kestrova/arayuz/uygulama.hpp"

namespace kestrova::ana {

// ---- Ölçüler (H: sayfanın bütün yüksekliği, W: kullanılabilir genişlik) ----

float alt_serit_yuksekligi(float sayfa_yuksekligi);  // 178; H < 560 iken 150
float ust_bosluk(float sayfa_yuksekligi);            // 40; H < 600 iken 22
float numara_karti_genisligi(float serit_genisligi);  // min(0,45 W, 390)
float orta_sutun_genisligi(float genislik);           // clamp(W − 72, 420, 760)
// Başlıktan sonra kalan genişlik ve yükseklikte bir kartın ölçüsü: (A − 36) / 4 × clamp(B − 2, 84, 112).
std::pair<float, float> kart_olcusu(float genislik, float yukseklik);

// ---- Numara kartı ----

// "ID: {}\nŞifre: {}" (host durumu şifreyi biliyorsa), "ID: {}"; numara yokken yok.
std::optional<std::string> kopyalama_metni(const Uygulama& u);
inline constexpr std::string_view KOPYALAMA_ANAHTARI = "baglanti";
inline constexpr std::chrono::nanoseconds KOPYALANDI_SURESI = std::chrono::milliseconds(1500);
// Son kopyalama bu anahtarla 1,5 sn'den kısa süre önce mi yapıldı (geri giden saat de sayılır).
bool kopyalandi_mi(const std::optional<std::pair<std::string, std::chrono::steady_clock::time_point>>& son,
                   std::string_view anahtar, std::chrono::steady_clock::time_point simdi);

// ---- Kartlar ----

struct BaglanKarti {
  std::string baglam;    // küçük bağlam satırı: şube, göreli zaman ya da IP adresi
  std::string ad;
  std::string adres;
  std::uint8_t durum = 2;  // 1 çevrimiçi, 0 kapalı, 2 noktasız
  Eylem eylem;
};
struct BaglanBolumu {
  std::string baslik;  // büyük harfe çevrilmemiş
  Sayfa sayfa;         // "Tümü" bağlantısının açtığı
  std::vector<BaglanKarti> kartlar;
};
inline constexpr std::string_view BOS_KARTLAR = "Bağlandığınız bilgisayarlar burada görünür.";
inline constexpr std::string_view BOS_KARTLAR_GIRISSIZ =
    "Firmanızın hesabıyla giriş yaparsanız ortak adres defteriniz de burada olur.";
// Tek bölüm: sık kullanılanlar, yoksa son bağlantılar, yoksa bu ağ; hiçbirinde kart yoksa yok.
std::optional<BaglanBolumu> baglan_bolumu(const Uygulama& u, std::uint64_t simdi_unix);
bool hesapla_girildi(const Uygulama& u);

// ---- Bağlan kutusu ----

// Yazılan metin bir kayda bakmadan bağlanılacak bir hedef mi (numara, "@", IP, noktalı ad).
bool dogrudan_hedef_mi(std::string_view q);
// Kutunun bu karedeki önerileri (en çok 8). `q` kırpılmış metin.
std::vector<Oneri> onerileri_kur(const Uygulama& u, std::string_view q);
// Aşağı/yukarı ok: seçili satır listenin sınırlarında kalır.
std::size_t secimi_kaydir(std::size_t secili, std::size_t uzunluk, int yon);

// ---- Giden oturumlar ----

// "{}: oturum açık (ayrı pencerede)" (karşı taraf adını bildirdiyse) ya da "{} bağlanıyor…".
std::string oturum_satiri_metni(const BaslatilanBaglanti& b);

// ---- Kurulum ve güncelleme şeritleri ----

enum class SeritTonu : std::uint8_t { Vurgu, Yesil, Kirmizi };
enum class SeritDenetimi : std::uint8_t { Yok, Guncelle, IndirVeKur, Cark, YenidenDene, KapatVeKur };
struct SeritBilgisi {
  SeritTonu ton = SeritTonu::Vurgu;
  std::string baslik;
  std::string metin;
  SeritDenetimi denetim = SeritDenetimi::Yok;
};
inline constexpr std::string_view KURULUM_ISARETI = "kurulum-seridi-kapali";
// İndirme yüzdesi: ⌊indirilen × 100 / max(boyut, 1)⌋, en çok 100.
std::uint64_t indirme_yuzdesi(std::uint64_t indirilen, std::uint64_t boyut);
// Güncelleme şeridi (en çok bir): yeni dosya yalnız güncelleme yokken, değilse güncellemenin türüne göre.
std::optional<SeritBilgisi> guncelleme_seridi(bool kurulu_eski, const GuncellemeDurumu& g);
// Kurulum şeridi: örnek değeri "kur" içeriyorsa gösterilir; değilse hizmet kuruluysa ya da işaret
// dosyası varsa gösterilmez.
bool kurulum_seridi_gorunur(const std::optional<std::string>& ornek, bool hizmet_kurulu, bool isaret_var);
SeritBilgisi kurulum_seridi_bilgisi();
std::filesystem::path kurulum_seridi_yolu();
// Şeridin dolgusu (%10) ve kenarı (%45): önçarpımlı kanallar × k + 0,5, kesilir.
RenkRgba serit_dolgusu(RenkRgba ton);
RenkRgba serit_kenari(RenkRgba ton);

}  // namespace kestrova::ana
