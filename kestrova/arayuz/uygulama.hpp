// Ana pencerenin bütün durumu `Uygulama`, açılış seçenekleri ve durumun küçük ortak işlevleri.
//
// Durumun sahibi UI iş parçacığıdır: yalnız kurucusu ve kare güncellemesi (`kare_guncelle`)
// değiştirir. İşler ve ağ görevleri yalnız `IsSonucu` gönderir (bir sonraki karenin başında
// uygulanır); bileşenler çizerken `Eylem` koyar (karenin sonunda yürütülür). Başlık ImGui'siz ve
// Asio'suzdur.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cekirdek/tel/hata.hpp"
#include "cekirdek/tel/ikili.hpp"
#include "kestrova/arayuz/bildirim_simgesi.hpp"
#include "kestrova/arayuz/dis_islemler.hpp"
#include "kestrova/arayuz/pencere.hpp"
#include "kestrova/arayuz/uygulama_turleri.hpp"
#include "kestrova/boru/host_durumu.hpp"

namespace kestrova {
class CalismaZamani;
class Bildirim;
}  // namespace kestrova

namespace kestrova::ana {

class AramaOnbellegi;
class BoruBekcisi;

// Bu yapının yapı numarası (`surum` komutunun yazdığı).
std::uint64_t bu_yapi();

// Pencerenin kendi hostunun seçenekleri (açılışın verdiği).
struct PencereHostSecenekleri {
  std::optional<std::string> sunucu;
  std::uint16_t port = 7070;
  bool sinama = false;
  bool sentetik = false;
  bool pano = true;
  bool kapi_beklenir = false;  // yeniden açılış: önceki pencerenin hostu kapıyı biraz daha tutabilir
};

// Açılışın pencerenin kurucusuna verdiği.
struct AcilisSecenekleri {
  PencereHostSecenekleri host;
  std::optional<Devam> devam;
  std::optional<std::string> hedef;
  bool arka = false;
  bool kurulu_eski = false;
};

// Kurucunun ve kare güncellemesinin dış dünyası; sınamalar kendi parçalarını verir.
struct UygulamaCevresi {
  std::shared_ptr<DisIslemler> dis;
  std::function<bool()> hizmet_kurulu_mu;
  // Hizmetin hostu bu sürecin oturumunda mı (öyleyse açılışta kanal 20 kez daha denenir).
  std::function<bool()> hizmet_bu_oturumda_mi;
  // Bir kanal denemesi (çağıranı en çok birkaç saniye bekletir).
  std::function<std::optional<HostDurumu>(CalismaZamani&, std::shared_ptr<HostOlayKanali>)> boruya_baglan;
  int boru_ek_deneme = 20;
  std::chrono::milliseconds boru_deneme_araligi{500};
  // Hizmet kuruluyken kanal bağı koparsa ya da yoksa yeniden bağlanma aralığı (kanal bekçisi).
  std::chrono::milliseconds boru_bekci_araligi{250};
  // Pencerenin kendi hostunu başlatır; `kes` verildiğinde süren gelen oturumu bitirir.
  std::function<Sonuc<HostDurumu>(CalismaZamani&, const PencereHostSecenekleri&, const std::optional<Devam>&,
                                  std::shared_ptr<HostOlayKanali>, std::shared_ptr<Bildirim> kes)>
      host_baslat;
  // Kendi tepsi simgesinin resmi (noktasız); yoksa simge kurulmaz.
  std::function<std::optional<RgbaResim>()> tepsi_simgesi;
  // Açılıştaki yerel ağ taraması ve çevrimiçi görevi (sınamalar ağ ad alanı dışında kapatır).
  bool ag_gorevleri = true;
  // Yerel ağ taraması (KESTROVA_YEREL_YOK verilmişse kapalı: keşfin öteki kullanıcıları gibi).
  bool yerel_tarama = true;
  std::uint16_t tarama_kapisi = 7071;
  // Çalışan program dosyası (görüntüleyici, tepsi ve yeniden başlatma onunla başlatılır).
  std::optional<std::filesystem::path> program;
};

// Gerçek çevre: kanal istemcisi, hizmet denetimi, `host_baslat`, program dosyasının yolu.
// `tepsi_simgesi` boştur; giriş onu doldurur.
UygulamaCevresi varsayilan_cevre();

// Pencerenin kendi bildirim alanı simgesi (pencere kendi hostunu çalıştırırken).
struct PencereTepsisi {
  std::shared_ptr<SinirsizKanal<bool>> secimler;  // false: pencereyi aç, true: çık
  std::unique_ptr<BildirimSimgesi> simge;
  std::string ac_ogesi;
  std::optional<std::string> kapat_ogesi;
};

// Görüntüleyici alt süreçlerinden biri.
struct BaslatilanBaglanti {
  std::string hedef;
  std::string ad;
  std::optional<std::string> saklanacak_sifre;
  std::uint64_t kimlik = 0;
  bool hesapla = false;         // bağlantı şifre yerine hesapla kanıtlanır
  bool kayitli_sifreyle = false;  // şifre kayıtlı şifrelerden geldi
  std::optional<std::string> karsi_ad;  // görüntüleyicinin "@baglandi" ile bildirdiği ad
};

// Elle güncelleme denetiminin son sonucu.
struct DenetimSonucu {
  enum class Tur : std::uint8_t { Hata, YeniSurumVar, Denetleniyor, Guncel };
  Tur tur = Tur::Denetleniyor;
  std::string hata;
};

// Güncellemenin durumu.
struct GuncellemeDurumu {
  enum class Tur : std::uint8_t { SurumYok, SurumVar, Iniyor, Kuruluyor, GuncellemeHatasi };
  Tur tur = Tur::SurumYok;
  std::optional<Surum> surum;
  std::shared_ptr<std::atomic<std::uint64_t>> ilerleme;  // Iniyor
  std::string hata;                                      // GuncellemeHatasi
};

// Karenin sonunda pencereye verilecek istekler (sonuçların ve eylemlerin istedikleri).
struct PencereIstekleri {
  bool dikkat = false;
  bool odak = false;
  std::optional<std::string> panoya;  // panoya kopyalanacak metin
};

struct Uygulama {
  // Kurucu: adımlar sırayla (uygulama.cpp). Çalışma zamanı kurulamazsa hata.
  static Sonuc<std::unique_ptr<Uygulama>> kur(std::shared_ptr<Yenileyici> baglam, AcilisSecenekleri acilis,
                                             UygulamaCevresi cevre);
  ~Uygulama();
  Uygulama(const Uygulama&) = delete;
  Uygulama& operator=(const Uygulama&) = delete;

  UygulamaCevresi cevre;
  std::shared_ptr<CalismaZamani> calisma_ortami;
  std::shared_ptr<SonucKanali> sonuc_kanali = std::make_shared<SonucKanali>();
  std::shared_ptr<Yenileyici> baglam;
  std::optional<CihazKaydi> cihaz_kaydi;
  std::optional<Doku> logo;
  std::optional<PencereTepsisi> kendi_tepsisi;
  std::string hedef_metni;
  std::string arama_metni;
  std::vector<YerelBilgisayar> yerel_bilgisayarlar;
  std::vector<SonBaglanti> son_baglantilar;
  std::vector<BaslatilanBaglanti> baglantilar;
  std::array<std::string, 4> defter_metinleri;
  std::vector<Eylem> eylemler;
  std::optional<HostDurumu> host_durumu;
  std::optional<std::string> host_hatasi;
  std::optional<std::pair<std::string, std::uint32_t>> gelen_oturum;
  std::optional<std::string> sunucu;
  std::optional<std::string> baglanti_hatasi;
  std::optional<std::pair<std::string, std::chrono::steady_clock::time_point>> bildirim;
  std::optional<DefterGorunumu> defter_gorunumu;
  std::optional<std::string> defter_hatasi;
  std::optional<Bilgisayarlarim> bilgisayarlarim;
  std::optional<std::string> secili_kayit;
  std::optional<std::string> arayuz_kaydet;
  std::optional<DenetimSonucu> denetim_sonucu;
  GuncellemeDurumu guncelleme_durumu;
  Sayfa sayfa;
  Sayfa son_defter_sayfasi{Sayfa::Tur::TumBilgisayarlar, {}};
  std::optional<Pencere> acik_pencere;
  std::optional<std::uint32_t> kendi_numarasi;
  std::optional<std::chrono::steady_clock::time_point> gelen_oturum_baslangici;
  std::optional<std::pair<std::string, std::chrono::steady_clock::time_point>> kopyalanan;
  std::map<std::uint32_t, bool> cevrimici;
  std::shared_ptr<Kilitli<std::vector<std::uint32_t>>> istenen_numaralar =
      std::make_shared<Kilitli<std::vector<std::uint32_t>>>();
  std::set<std::string> sik_kullanilanlar;
  // Cihazın kimlik anahtarı; `kimlik.bin` yüklenemezse yok (o anahtarı isteyen işler başlamaz).
  std::optional<Bayt32> kimlik_anahtari;
  std::shared_ptr<DefterTutucu> defter_istemcisi;
  std::uint64_t son_baglanti_kimligi = 0;
  std::size_t secili_oneri = 0;
  std::uint32_t kare_sayaci = 0;
  bool cikiliyor = false;
  bool kurulu_eski = false;
  bool ag_taraniyor = false;
  bool oneriler_acik = false;
  bool defter_yukleniyor = false;

  // Sayfaların seçim durumu (sayfa değişince sıfırlanır).
  std::optional<std::string> secili_yan_oge;
  bool secim_bayragi = false;
  std::array<std::string, 2> sayfa_metinleri;
  // Örnek kipte ayarlar sayfasının seçili bölümü (ilk karede arayüz bağlamına konur).
  std::optional<std::uint32_t> ayar_sekmesi;
  // Klavye odağı istenen bileşenin kimliği ("genel-arama", "hedef-kutusu"); bileşen kendini
  // çizerken odağı alır ve isteği siler.
  std::optional<std::string> odak_istegi;

  PencereIstekleri istekler;
  // Host olaylarının kuyruğu (kanal ya da kendi host doldurur).
  std::shared_ptr<HostOlayKanali> host_olaylari = std::make_shared<HostOlayKanali>();
  std::shared_ptr<Bildirim> kes_sinyali;

  // ---- Orta alan ve pencereler ----
  // Bildirimlerin, gelen oturum süresinin ve bağlantı isteği geri sayımının tekdüze saati
  // (sınamalar kendi saatini verir).
  std::function<std::chrono::steady_clock::time_point()> saat = [] { return std::chrono::steady_clock::now(); };

  // Adres defteri listesi: aramanın kayıt başına küçültülmüş metinleri (sayfalar/defter_listesi_modeli).
  std::shared_ptr<AramaOnbellegi> arama_onbellegi;

  // Host kanal üstünden mi (hizmet kipi).
  bool boru_uzerinden() const;

  // ---- Hesap penceresi ----
  // Arayüz takımına doku yükler (pencere kurulurken verilir; başsız karelerde yok).
  std::function<std::optional<Doku>(const RgbaResim&)> doku_yukle;
  // İlk kullanımda yüklenen dokular, adlarıyla ("logo-google", "logo-apple").
  std::map<std::string, Doku> dokular;

  // ---- Ayarlar sayfası ve kimlik pencereleri ----
  // Ayarların çalışma kopyası; kayıtlı ayarlara eşitken yok.
  std::optional<Ayarlar> ayar_taslagi;
  // Kanal üstünden son kaydetme isteğinin gönderildiği an; bekleyen kayıt yokken yok.
  std::optional<std::chrono::steady_clock::time_point> ayar_kaydi_zamani;
  // Bu karenin pencere katmanı (kare güncellemesi her karede koyar; başsız sınamalarda yok):
  // dönen çarkın ve zamanlı yenilemenin, temanın kaydı için.
  kestrova::Pencere* arayuz_penceresi = nullptr;
  // Ayarlar kaydedilince ve izlenen hizmet kaldırılınca çağrılır; yoksa `yeniden_baslat` (sınamalar
  // kendilerininkini koyar).
  std::function<void()> ayar_yeniden_baslatici;
  // Kimlik pencereleri süreci bitirecekken ("Yönetici olarak aç", numarayı yenile) çağrılır; yoksa
  // süreç 0 koduyla biter (sınamalar kendilerininkini koyar).
  std::function<void()> kimlik_cikisi;

  // Hizmet kuruluyken kanal bekçisi (hizmetin hostu yeniden başlayınca pencere yenisine bağlanır).
  // Son üye: önce o durur (çalışma zamanını kullanır).
  std::shared_ptr<BoruBekcisi> boru_bekcisi;

 private:
  Uygulama() = default;
};

// Kare güncellemesi: bir kare, sırayla (kare.cpp).
void kare_guncelle(Uygulama& u, kestrova::Pencere& pencere);
// Pencere gizli ya da küçültülmüşken uyanınca: yalnız sonuçlar, tepsi seçimleri, kapatma isteği,
// host durumu, 2 s'lik yenileme ve eylemler; hiçbir şey çizilmez.
void gizli_kare_guncelle(Uygulama& u, kestrova::Pencere& pencere);
// Pencere katmanına verilen uygulama: her karede `kare_guncelle`, gizliyken `gizli_kare_guncelle`.
std::unique_ptr<PencereUygulamasi> ana_pencere_uygulamasi(std::unique_ptr<Uygulama> u);

// Pencerenin kendi bildirim alanı simgesi (kurucunun 13. adımı); simge kurulamazsa yok.
void kendi_tepsisini_kur(Uygulama& u);
// Kanal bekçisinin kurduğu yeni bağı alır (her karede, host durumundan önce): pencere hizmetin
// şimdiki hostunu gösterir, istekler ona gider; oturumda tepsi yoksa başlatılır.
void yeni_boru_bagini_al(Uygulama& u);

// ---- Durumun ortak işlevleri ----

// Bir adres defteri kaydının çevrimiçi durumu: 0 çevrimdışı, 1 çevrimiçi, 2 bilinmiyor.
std::uint8_t cevrimici_durumu(const Uygulama& u, const KayitIcerik& kayit);
// Kaydı son bağlantıların başına koyar ve dosyayı yazar.
Bos son_baglanti_ekle(Uygulama& u, SonBaglanti kayit);
// Bu bilgisayarın takma adı (host durumundan).
std::optional<std::string> kendi_takma_ad(const Uygulama& u);
void sifreyle_baglan(Uygulama& u, const std::string& hedef, const std::string& ad, const std::string& sifre,
                     bool sakla);
void kayda_baglan(Uygulama& u, const std::string& kayit_id);
// "az önce", "{} dk önce", "{} sa önce", "dün", "{} gün önce".
std::string ne_zaman_yaz(std::uint64_t unix_saniye, std::uint64_t simdi);
std::string ne_zaman_yaz(std::uint64_t unix_saniye);

bool ada_gore_once(const std::optional<std::string>& a, const std::optional<std::string>& b);
bool metne_gore_once(std::string_view a, std::string_view b);
struct AramaAnahtari {
  bool onek_degil = true;
  bool cevrimici_degil = true;
  std::string ad;
  auto operator<=>(const AramaAnahtari&) const = default;
};
AramaAnahtari arama_anahtari(const Uygulama& u, std::string_view arama, const KayitIcerik& kayit);
bool arama_sirasi_once(const Uygulama& u, std::string_view arama, const KayitIcerik& a, const KayitIcerik& b);

// Geçici bildirimi yazar (öncekinin yerine).
void bildirim_yaz(Uygulama& u, std::string metin);

// Dosyaların yolları.
std::filesystem::path son_baglantilar_yolu();
std::filesystem::path sik_kullanilanlar_yolu();

}  // namespace kestrova::ana
