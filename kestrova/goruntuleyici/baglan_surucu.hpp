// Görüntüleyicinin bağlantı sürücüsü: hedefe ulaşır, gerekiyorsa bağlantı bileti alır, her deneme
// için görüntüleyici oturumunu kendi görevinde yürütür, bağlantıyı üst sürece durum satırlarıyla
// ve pencereye olaylarla bildirir, hostun anahtarını sabitler ve oturum bitince yeniden bağlanıp
// bağlanmayacağına karar verir.
//
// Pencere her bağlantıdan uzun yaşar: onun kanalları (girdi, istekler, yükleme kuyruğu) süreç
// boyunca birdir, oturumunkiler her denemede yenidir. Aradaki dört aktarıcı görev öğeleri taşır.
// Bir deneme bittiğinde henüz oturuma ulaşmamış istekler (aktarıcının elindeki ya da denemenin
// kanalında kalan bir indirme, yükleme, klasör isteği…) kaybolmaz, sırasıyla sonraki denemeye
// geçer. Girdiden ise yalnız hâlâ basılı tuşların bırakışları geçer: bir tıklama ya da tuş basışı
// sonraki oturumda asla yeniden oynatılmaz.
//
// Yol (`hedefe_ulas`), bilet ve oturumun kendisi çağrılabilir nesnelerle verilir; sınamalar
// bunları ve saati sahteleriyle değiştirir.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cekirdek/oturum/goruntuleyici_oturumu.hpp"
#include "cekirdek/oturum/oturum.hpp"
#include "cekirdek/tel/asenkron.hpp"
#include "cekirdek/tel/hata.hpp"
#include "cekirdek/tel/mesaj.hpp"
#include "kestrova/goruntuleyici/baglan_kanal.hpp"
#include "kestrova/goruntuleyici/goruntuleyici.hpp"

namespace kestrova {

using SabitAnahtar = std::array<std::uint8_t, 32>;

// --- Pencerenin istekleri ---
namespace pencere_istegi {
struct Yetki {
  bool operator==(const Yetki&) const = default;
};
struct Bitir {
  bool operator==(const Bitir&) const = default;
};
struct Ekran {
  std::uint8_t sira = 0;
  bool operator==(const Ekran&) const = default;
};
struct CtrlAltDel {
  bool operator==(const CtrlAltDel&) const = default;
};
struct DosyalariIste {
  bool operator==(const DosyalariIste&) const = default;
};
struct KlasorAc {
  std::string yol;
  bool operator==(const KlasorAc&) const = default;
};
struct Indir {
  std::vector<std::string> yollar;
  bool operator==(const Indir&) const = default;
};
using Yukle = oturum_komutu::Yukle;
}  // namespace pencere_istegi

using PencereIstegi =
    std::variant<pencere_istegi::Yetki, pencere_istegi::Bitir, pencere_istegi::Ekran, pencere_istegi::CtrlAltDel,
                 pencere_istegi::DosyalariIste, pencere_istegi::KlasorAc, pencere_istegi::Indir,
                 pencere_istegi::Yukle>;
using PencereYuklemesi = pencere_istegi::Yukle;

// Pencerenin oturum komutunun istek karşılığı. (Pencerenin "kare iste" komutu bir anahtar kare
// isteğidir ve isteğin kendisi olarak değil, doğrudan ileti olarak gider: yok döner.)
std::optional<PencereIstegi> komuttan_istege(OturumKomutu komut);

// --- Yolun sürücüye verdiği ---
struct SurucuUlasimi {
  std::optional<std::uint32_t> numara;  // IP hedefinde yok
  std::string yol;                      // yol etiketi ("IP ile doğrudan", "Yerel ağ", …)
  // Yolun kendi sonucu (adres, uç, beklenen anahtar); sürücü dokunmadan oturuma verir.
  std::shared_ptr<void> ayrinti;
};
using HedefeUlasIslevi =
    std::function<Gorev<Sonuc<SurucuUlasimi>>(std::optional<std::string> sunucu, std::string hedef)>;

// Bilet: cihazın açık anahtarı ve hostun numarası -> (bilet, bilet_imzasi) ya da yok. Bekletir
// (hesap sunucusuna gider): sürücü onu kendi iş parçacığında çağırır.
using ImzaliBilet = std::pair<std::string, std::string>;
using BiletAlici = std::function<std::optional<ImzaliBilet>(const SabitAnahtar& acik, std::uint32_t numara)>;
// Bileti ayrı bir iş parçacığında alır; bekleyen çalışma zamanı tıkanmaz. Başarısızlık (istisna
// dahil) biletsiz demektir.
Gorev<std::optional<ImzaliBilet>> bileti_al(BiletAlici al, SabitAnahtar acik, std::uint32_t numara);

// Pencerenin süreç boyu girdi kanalı: sınırsızdır; pencere bir olayı hiç düşürmez, hiç beklemez.
// Sınır denemenin kanalındadır (256): aktarıcı, o doluyken bekler ve olaylar burada birikir.
std::shared_ptr<AsenkronKanal<GirdiOlayi>> pencere_girdi_kanali();

// --- Bir denemenin kanalları (oturum ucundan bakışla) ---
struct DenemeKanallari {
  std::shared_ptr<AsenkronKanal<BaglantiBilgisi>> kabul = std::make_shared<AsenkronKanal<BaglantiBilgisi>>(1);
  std::shared_ptr<AsenkronKanal<GirdiOlayi>> girdi = std::make_shared<AsenkronKanal<GirdiOlayi>>(256);
  std::shared_ptr<AsenkronKanal<OturumMesaji>> giden = std::make_shared<AsenkronKanal<OturumMesaji>>(8);
  std::shared_ptr<AsenkronKanal<OturumMesaji>> gelen = std::make_shared<AsenkronKanal<OturumMesaji>>();
  std::shared_ptr<AsenkronKanal<PencereYuklemesi>> yukleme = std::make_shared<AsenkronKanal<PencereYuklemesi>>();
};

struct OturumIstegi {
  SurucuUlasimi ulasim;
  std::optional<ImzaliBilet> bilet;
  DenemeKanallari kanallar;
};
// Bir denemenin oturumu (`oturum_gorevi`): kabulde `kabul`e bir BaglantiBilgisi koyar; sonucu
// hatasız bitiş ya da bitiş metni. Süreç boyu girdileri (şifre, kimlik, kare kanalı…) kapanışta
// taşır.
using OturumIslevi = std::function<Gorev<Bos>(OturumIstegi istek)>;

using OlayGonderici = std::function<bool(GoruntuleyiciOlayi)>;

// --- Sabitler ---
struct SurucuSureleri {
  std::chrono::nanoseconds rapor_siniri = std::chrono::seconds(4);
  std::chrono::nanoseconds yetki_sonrasi = std::chrono::milliseconds(1500);
  std::chrono::nanoseconds kopma_sonrasi = std::chrono::milliseconds(800);
  std::chrono::nanoseconds tekrar_arasi = std::chrono::seconds(1);
  std::uint32_t deneme_siniri = 8;
};

namespace surucu_metni {
inline constexpr std::string_view YETKIYLE_YENIDEN = "Yönetici yetkisiyle yeniden bağlanılıyor…";
inline constexpr std::string_view YENIDEN_BAGLANILAMADI = "yeniden bağlanılamadı";
inline constexpr std::string_view KAPATILDI = "kapatıldı";
}  // namespace surucu_metni

// Sürücünün girdileri; görüntüleyici komutu bir kez kurar.
struct SurucuGirdisi {
  OlayGonderici olay;  // pencereye olay; sonucu yok sayılır
  std::string hedef;
  std::optional<std::string> sunucu;
  SabitAnahtar acik{};  // cihazın açık anahtarı (bilet için)

  // Pencerenin süreç boyu kanalları.
  std::shared_ptr<AsenkronKanal<GirdiOlayi>> pencere_girdisi;
  std::shared_ptr<AsenkronKanal<PencereIstegi>> pencere_istekleri;
  std::shared_ptr<AsenkronKanal<PencereYuklemesi>> yukleme_kuyrugu;
  // "Dosyaları iste": aktarım ilerlemesinin istek işaretini kaldırır.
  std::function<void()> dosya_istegi;

  HedefeUlasIslevi hedefe_ulas;
  BiletAlici bilet_al;  // boşsa hiç bilet istenmez
  OturumIslevi oturum;

  // Üst sürecin okuduğu satırlar (her satır tek yazımda); boşsa standart çıktı.
  std::function<void(std::string_view)> cikti;
  // Başarılı bağlantıdan sonra hostun anahtarını sabitler; boşsa bilinen bilgisayarlar deposu.
  std::function<void(const std::string& hedef, const SabitAnahtar& acik)> anahtar_kaydet;
  std::shared_ptr<Saat> saat;  // boşsa gerçek saat
  SurucuSureleri sureler;
};

// Hedef yazıldığı gibi bir IPv4 ya da IPv6 adresi, ya da adres ve kapı mı ("1.2.3.4:7070",
// "[::1]:7070"). Böyle hedeflerin anahtarı sabitlenmez.
bool ip_hedefi_mi(std::string_view hedef);

// Sürücü: `BaglantiBitti` gönderene dek çalışır.
Gorev<void> goruntuleyici_baglan(SurucuGirdisi girdi);

// Bitmiş bir resmin pencereye teslimi; oturumun iş parçacığında, beklemeden çağrılır. Dolu: resim
// alınmadı, oturumda kalır (sonraki resimler onunla birleşir, oturum kısa süre sonra yeniden dener);
// Kapali: pencere gitti, oturum biter. Oturumun kendi teslim sonucudur.
using ResimTeslimi = KareTeslimi;
using ResimTeslimIslevi = std::function<ResimTeslimi(Resim&&)>;

// Resmi pencereye olay olarak gönderen teslim işlevi (aradaki kanal ve görev olmadan: oturum resmi
// verdiği anda pencerenin kuyruğundadır). `bekleyen_resimler` verilmişse pencerenin kuyruğunda o
// kadar (birleşemeyen) resim varken yenisi alınmaz: geride kalan bir pencere için resimler kuyrukta
// değil oturumda birikir (orada birleşirler).
ResimTeslimIslevi pencereye_teslim(OlayGonderici olay, std::function<std::size_t()> bekleyen_resimler = {});
// Yarım saniyede bir pencereyi yoklar (gönderim başarısız olunca biter).
Gorev<void> yenileme_tiki(OlayGonderici olay, std::shared_ptr<Saat> saat);

}  // namespace kestrova
