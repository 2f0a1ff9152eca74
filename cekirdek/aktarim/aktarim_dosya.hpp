// Dosya aktarımının dosya sistemi yanı: karşıdan gelen adların güvenli göreli yollara
// çevrilmesi, yarım dosyalar (".parcalar"), teklif kararı, üzerine yazmadan yerleştirme
// (" (n)" eki), aktarım grupları ve temizlik, klasör listesi ve seçimlerin açılması.
//
// Karşıdan gelen hiçbir ad, kendisi için ayrılan klasörün dışını göstermez; alınan dosyalar hiçbir
// şeyin üzerine yazmaz. Alma klasörü bir kez açılıp denetlenir, içindekiler adıyla değil o açık
// klasöre göre ve bağ izlenmeden kullanılır (paylaşılan bir yerde yolu sonradan başka bir yeri
// gösterse de yazılan yer değişmez). İşler eşzamanlıdır; asenkron çağıranlar onları bloklu tarafta
// çalıştırır. Saf başlıktır (Asio yok).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cekirdek/tel/hata.hpp"
#include "cekirdek/tel/ikili.hpp"
#include "cekirdek/tel/mesaj.hpp"

namespace kestrova {

namespace fs = std::filesystem;

namespace aktarim_ic {
struct AcikKlasor;
}
// Açık bir klasör (platformun dizin tutamağı): içindekiler adıyla değil buna göre açılır.
using KlasorTutamagi = std::shared_ptr<const aktarim_ic::AcikKlasor>;

// Bir dosya sistemi işini (gerekirse oturum kullanıcısı adına) çalıştırır (oturum.hpp'deki adla aynı).
using DosyaCalistirici = std::function<Bos(const std::function<void()>& is)>;

// Doğrudan çalıştıran (hizmet dışı host ve görüntüleyici için).
DosyaCalistirici dogrudan_calistirici();

namespace aktarim_metni {
inline constexpr std::string_view ALMA_KAPALI = "Bu tarafta dosya alma kapalı";
inline constexpr std::string_view YONETICIYLE_YUKLEME_KAPALI = "Bu tarafta dosya yöneticisiyle yükleme kapalı";
inline constexpr std::string_view ISLEM_YAPILAMADI = "işlem yapılamadı";
inline constexpr std::string_view TEKLIFSIZ = "teklifsiz dosya";
inline constexpr std::string_view GECERSIZ_KONUM = "geçersiz konum";
inline constexpr std::string_view YARIM_OKUNAMADI = "yarım dosya okunamadı";
inline constexpr std::string_view OZET_GELMEDI = "aktarım yarıda kaldı (özet gelmedi)";
inline constexpr std::string_view KUCULMUS = "dosya küçülmüş";
inline constexpr std::string_view AKTARIMDA_KUCULDU = "dosya aktarım sırasında küçüldü";
inline constexpr std::string_view SECILENLER_OKUNAMADI = "Seçilenler okunamadı";
inline constexpr std::string_view YARIM_MESGUL = "yarım dosyaya başka bir aktarım yazıyor";
}  // namespace aktarim_metni

std::string yarida_kaldi_metni(std::uint64_t eksik);  // "aktarım yarıda kaldı ({} bayt eksik); ..."
std::string bozuk_geldi_metni(std::string_view ad);   // "{} bozuk geldi (SHA-256 tutmadı)"
std::string klasor_acilamadi_metni(std::string_view neden);
// "Yer yok: {klasör} klasöründe {gerekli} gerekli, {boş} boş" (boylar okunur birimlerle).
std::string yer_yok_metni(const fs::path& klasor, std::uint64_t gerekli, std::uint64_t bos);

inline constexpr std::size_t GORELI_YOL_PARCA_SINIRI = 32;
inline constexpr std::size_t AD_PARCASI_SINIRI = 180;  // Unicode karakteri
inline constexpr std::size_t KLASOR_LISTESI_SINIRI = 5000;
inline constexpr std::size_t SECIM_SINIRI = 100000;
inline constexpr std::size_t TEMIZLIKTE_KALAN = 3;
// Temizlik bu kadar süre içinde yazılmış aktarım klasörlerine dokunmaz.
inline constexpr std::chrono::minutes YENI_KLASOR_KORUMASI{5};
inline constexpr std::string_view PARCALAR_KLASORU = ".parcalar";
inline constexpr std::string_view PANO_RESMI_ONEKI = "Kestrova-pano-";

// Bir ad parçasını temizler: yasak karakterler '_', baştaki/sondaki boşluk ve noktalar gider,
// en çok 180 karakter, boş ad ve ayrılmış aygıt adları "dosya_" önekini alır.
std::string alinan_adi_temizle(std::string_view parca);
// Alınan adı klasörün içinde kalan göreli bir yola çevirir ("/" ve "\" ayırıcı, en çok 32 parça).
fs::path guvenli_goreli_yol(std::string_view ad);

// Yarım dosyanın adı: SHA-256("ad|boyut|zaman")'ın ilk 10 baytı küçük onaltılık + ".part".
std::string yarim_dosya_adi(const DosyaTeklifi& t);
// Bir aktarım kimliğinin klasör adı: küçük onaltılık, baştaki sıfırlar yok.
std::string aktarim_klasor_adi(std::uint64_t aktarim);

// Var olmayan bir yol: yolun kendisi ya da "kök (n).uzantı", n = 2, 3, ...
fs::path bos_yol_bul(const fs::path& yol);

// `kaynak`ı `hedef`e taşır; hedef varsa hiçbir şeyin üzerine yazmadan bir sonraki boş adı dener
// (ad arada alınmışsa arama yeniden yapılır). Kullanılan yolu ya da hata metnini verir.
Sonuc<fs::path, std::string> uzerine_yazmadan_tasi(const fs::path& kaynak, const fs::path& hedef);

// Bitmiş yarım dosyayı hedefine koyar: üst klasörler açılır, boş ad seçilir, yeniden adlandırılır
// (olmazsa kopyalanıp yarım dosya silinir).
Sonuc<fs::path, std::string> alinani_yerlestir(const fs::path& hedef, const fs::path& yarim);

// Alma yanında bir dosyanın yeri: açık bir klasör ve içindeki ad.
struct KlasordekiDosya {
  KlasorTutamagi klasor;
  std::string ad;
};
// Klasördeki dosyayı siler (bağ izlenmez); errno benzeri kod.
int klasordeki_dosyayi_sil(const KlasordekiDosya& d);
// Açık dosyanın boyu ve kesilmesi (yolu değil kendisi); kesmenin sonucu errno benzeri kod.
std::optional<std::uint64_t> acik_dosya_boyu(std::FILE* f);
int acik_dosyayi_kes(std::FILE* f, std::uint64_t boy);
// Hata kodu yerin ya da kotanın bittiği mi.
bool yer_yok_hatasi_mi(int kod);

// Klasörün en yeni `kalan` aktarım klasörünü (1-16 onaltılık hane) ve en yeni `kalan` pano resmi
// dosyasını bırakır, eskilerini siler. Başka bir sürecin sürmekte olan grubu (kilitli klasör) ve
// son dakikalarda yazılmış bir aktarım klasörü (açılmış ama kilidi henüz alınmamış olabilir)
// silinmez.
void eskileri_temizle(const fs::path& klasor, std::size_t kalan);

// İşletim sisteminin hata metni: "<metin> (os error <kod>)".
std::string os_hata_metni(int kod);
std::string os_hata_metni(const std::error_code& e);

// ---------------------------------------------------------------------------------------------
// Alma yanı.

struct AlinanTeklif {
  DosyaTeklifi teklif;
  fs::path yarim_yol;
  // Yarım dosya açık `.parcalar` klasöründe (yolu yalnız gösterim içindir).
  KlasordekiDosya yarim;
  // Gönderene bildirilen konum; veri başlığı bunun ötesini isteyemez.
  std::uint64_t kabul_konumu = 0;
};

struct AktarimGrubu {
  std::uint32_t sayi = 0;
  std::uint32_t biten = 0;
  std::set<fs::path> ogeler;
  // Grup sürerken aktarım klasörünü temizlikten koruyan kilit (hedefsiz gruplarda).
  std::shared_ptr<void> kilit;
};

// Alma klasörünü oturumun kullanıcısı için hazırlayıp yolunu veren iş (hizmetin hostu: paylaşılan
// klasörde kullanıcının kendi klasörü). Çalıştırıcının dışında, sürecin kendi kimliğiyle çalışır.
using AlmaKlasoruHazirlayici = std::function<Sonuc<fs::path, std::string>()>;

// Alma yanının durumu. Dosya sistemi işlerinin hepsi (alma klasörünün açılıp denetlenmesi,
// `.parcalar`, yarım dosyalar, aktarım klasörleri, yerleştirme ve temizlik) çalıştırıcıyla, yani
// hizmetin hostunda oturum kullanıcısının kimliğiyle yapılır: yarattıkları onundur ve süreç başka
// bir hesabın klasöründe kendi yetkisiyle hiçbir şey yapmaz.
struct AlmaDurumu {
  fs::path klasor;
  std::optional<fs::path> tasima_klasoru;
  std::map<std::uint64_t, AlinanTeklif> teklifler;
  std::map<std::uint64_t, AktarimGrubu> gruplar;
  DosyaCalistirici calistirici;
  // Hedef klasörlü (dosya yöneticisinden yükleme) teklifleri yalnız gezilen taraf (host) alır.
  bool hedefe_yukleme = false;
  // Varsa `klasor` ilk kullanımda bununla bulunur (bulunamazsa teklif onun metniyle reddedilir).
  AlmaKlasoruHazirlayici klasor_hazirla;
  // İlk kullanımda açılıp denetlenen alma klasörü ve `.parcalar`.
  KlasorTutamagi kok;
  KlasorTutamagi parcalar;
};

AlmaDurumu alma_durumu_kur(fs::path klasor);

// Bir yarım dosyanın yazılmak üzere açılışı. Yazıcı kilidi dosya açık kaldıkça aynı yarım dosyaya
// yazacak başka her alımı (başka oturumların ve süreçlerin alımlarını da) dışarıda tutar: kopan bir
// oturumun geç kalan yazıcısı ile kaldığı yerden süren yeni aktarım aynı dosyaya birlikte yazmaz.
struct YarimDosya {
  std::FILE* dosya = nullptr;  // sahibi çağırandır; kapanınca kilit de bırakılır
  bool mesgul = false;         // başka bir yazıcı tutuyor: dosyaya dokunulmadı
};
Sonuc<YarimDosya, std::string> yarim_dosyayi_ac(const KlasordekiDosya& yarim);
// Aynısı, yolla (klasörü bağ izlenmeden açılır).
Sonuc<YarimDosya, std::string> yarim_dosyayi_ac(const fs::path& yol);
// Yarım dosyayı yerine koyar: hedefin üst klasörleri (alma klasöründe bağ izlenmeden) açılır, boş ad
// seçilir, taşınır (olmazsa kopyalanıp yarım dosya silinir). `klasor` ve `kok`: alma klasörünün
// yolu ve açık tutamağı. Son yolu ya da hata metnini verir. Çalıştırıcının içinde çağrılır.
Sonuc<fs::path, std::string> yarimi_yerlestir(const fs::path& klasor, const KlasorTutamagi& kok,
                                              const DosyaTeklifi& t, const KlasordekiDosya& yarim);

namespace teklif_sonuclari {
struct Kabul {
  std::uint64_t konum = 0;
  bool operator==(const Kabul&) const = default;
};
struct Red {
  std::string neden;
  bool operator==(const Red&) const = default;
};
// Klasör açıldı; grup tamamlandıysa üst öğeleri.
struct Bitti {
  std::optional<std::vector<fs::path>> liste;
  bool operator==(const Bitti&) const = default;
};
}  // namespace teklif_sonuclari
using TeklifSonucu = std::variant<teklif_sonuclari::Kabul, teklif_sonuclari::Red, teklif_sonuclari::Bitti>;

// Öğenin son yolu: hedef klasör ya da alma klasörü/<aktarım>, ardından güvenli göreli yol.
fs::path alinan_dosya_yolu(const AlmaDurumu& a, const DosyaTeklifi& t);
// Tek bir teklif hakkında karar (alma yanı kilitliyken çağrılır). Bir aktarımın ilk teklifi
// aktarımın bütün boyuyla alma klasörünün boş yerine bakar: sığmayan aktarımın her teklifi baştan
// "Yer yok" ile reddedilir, hiçbir şey yazılmaz.
TeklifSonucu teklifi_degerlendir(AlmaDurumu& a, const DosyaTeklifi& t);
// Biten bir öğeyi grubunda sayar; grup tamamlandıysa üst öğelerinin listesi.
std::optional<std::vector<fs::path>> aktarim_ogesini_kaydet(AlmaDurumu& a, const DosyaTeklifi& t);
// Öğenin kaydı dosya sistemine dokunur mu (grup bununla tamamlanır ya da grup yok): dokunmuyorsa
// kayıt yalnız bellekte bir sayımdır, bloklu tarafa gitmesi gerekmez.
bool kayit_dosyaya_dokunur(const AlmaDurumu& a, const DosyaTeklifi& t);

// ---------------------------------------------------------------------------------------------
// Klasör listesi ve seçimler.

struct KlasorIcerigi {
  std::string yol;
  std::vector<DizinGirdisi> girdiler;
};
// Bir klasörün listesi (boş yol: kök). En çok 5000 girdi; önce klasörler, sonra dosyalar,
// her biri küçük harfe çevrilmiş adın bayt sırasıyla.
Sonuc<KlasorIcerigi, std::string> klasoru_listele(std::string_view yol);
void girdileri_sirala(std::vector<DizinGirdisi>& girdiler);

struct SeciliGirdi {
  std::string ad;
  fs::path yol;
  std::uint64_t boyut = 0;
  std::uint64_t zaman = 0;
  bool klasor = false;
};

struct SecimOgesi {
  DosyaTeklifi teklif;
  fs::path kaynak;
};

// Seçilen yolları tekliflere açar (derinlik önce, adların bayt sırası, bağlar atlanır, en çok
// 100000 girdi; yalnız boş ya da okunamayan klasör kendi girdisini verir).
std::vector<SecimOgesi> secilenleri_listele(const std::vector<fs::path>& yollar, std::uint64_t aktarim,
                                            std::uint64_t taban, bool yoneticiden,
                                            const std::optional<std::string>& hedef);

// Dosyanın son yazılma zamanı, Unix saniyesi (1970 öncesi 0).
std::uint64_t unix_saniyesi(fs::file_time_type t);

// İşi çalıştırıcı üzerinden (yoksa doğrudan) çalıştırır; çalıştırıcının hatası ya da
// "işlem yapılamadı".
template <class F>
auto calistirici_ile(const DosyaCalistirici& c, F&& is) -> Sonuc<std::invoke_result_t<F&>, std::string> {
  using T = std::invoke_result_t<F&>;
  using S = Sonuc<T, std::string>;
  if constexpr (std::is_void_v<T>) {
    if (!c) {
      std::invoke(is);
      return S{};
    }
    bool calisti = false;
    auto r = c([&] {
      if (calisti) return;
      calisti = true;
      std::invoke(is);
    });
    if (!r) return basarisiz(r.hata().mesaj);
    if (!calisti) return basarisiz(std::string(aktarim_metni::ISLEM_YAPILAMADI));
    return S{};
  } else {
    if (!c) return S(std::invoke(is));
    std::optional<T> deger;
    auto r = c([&] {
      if (!deger) deger.emplace(std::invoke(is));
    });
    if (!r) return basarisiz(r.hata().mesaj);
    if (!deger) return basarisiz(std::string(aktarim_metni::ISLEM_YAPILAMADI));
    return S(std::move(*deger));
  }
}

}  // namespace kestrova
