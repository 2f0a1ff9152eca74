// Programın girişi: komut satırının ilk sözcüğüne göre süreci tek bir kipe verir.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cekirdek/tel/hata.hpp"

namespace kestrova {

// Programın girişi: ilk sözcüğe göre kipi seçer, çalıştırır; çıkış kodunu döndürür. Başarısız bir
// kip "Hata: {}" satırıyla ve 1 koduyla biter.
int kestrova_ana(const std::vector<std::string>& sozcukler);

// Girişin verdiği karar (kip ve ona giden sözcükler), çalıştırılmadan önce.
enum class Kip : std::uint8_t {
  AnaPencere,     // sozcukler: pencereye giden liste
  HizliDestek,    // hizli_kod
  Host,
  Baglan,
  Sina,           // hedef, sifre, cikti
  Tepsi,
  Hizmet,         // hizmet olarak çalış
  HizmetKur,      // veri_klasoru (isteğe bağlı)
  HizmetKaldir,
  HizmetYoneticisi,  // sozcukler: ilk sözcük ve varsa hizmetin adı
  HizmetYenile,
  HizmetDurum,
  Kaldir,
  Giris,
  Defter,
  PanoDosyalar,
  KodlayiciSina,
  Surum,
  Version,
  GuncellemeImzala,   // surum dosyası, anahtar dosyası
  GuncellemeAnahtar,  // anahtar dosyası
  GuncellemeDenetle,
  Kullanim,
  GirisHatasi,  // hata_metni
};

struct GirisKarari {
  Kip kip = Kip::Kullanim;
  std::vector<std::string> sozcukler;  // kipe giden liste
  std::string hizli_kod;
  std::string hedef, sifre, cikti;     // sina
  bool sifre_stdin = false;            // sina: şifre standart girdiden (--sifre-stdin)
  std::optional<std::string> veri;     // hizmet kur --veri
  std::string surum_dosyasi, anahtar_dosyasi;
  std::string hata_metni;
  bool konsoldan_ayril = false;  // pencere kipleri: konsolu başka süreç paylaşmıyorsa bırak
};

// `program_adi`: çalışan program dosyasının adı (uzantısıyla), sözcüksüz başlangıçta hızlı destek
// denetimi için; bilinmiyorsa yok.
GirisKarari giris_karari(const std::vector<std::string>& sozcukler, const std::optional<std::string>& program_adi);

// Kullanım metni (standart hataya yazılır).
std::string_view kullanim_metni();

// Bir seçeneğin değeri: adına eşit ilk sözcükten sonraki sözcük.
std::optional<std::string> secenek_degeri(const std::vector<std::string>& sozcukler, std::string_view ad);
// Komut satırında şifre taşıyan sözcüklerin sırası: `sina` ve `baglan` için `--sifre`, `host` için
// `--kalici-sifre-belirle` değeri (`secenek_degeri`'nin okuduğu sözcük). Süreç listesinde her
// hesap okuyabilmesin diye giriş bu sözcükleri kopyalar kopyalamaz sürecin argüman alanında siler.
std::vector<std::size_t> gizli_sozcukler(const std::vector<std::string>& sozcukler);
// `host --kalici-sifre-belirle` değeri bu olunca şifre standart girdinin ilk satırından okunur.
inline constexpr std::string_view KALICI_SIFRE_STDIN = "-";
// Şifre komut satırındaysa standart hataya yazılan tek satırlık uyarı: süreç listesindeki kopyası
// giriş onu silene dek her hesaba görünür. Şifre standart girdiden geliyorsa yok.
std::optional<std::string_view> komut_satiri_sifresi_uyarisi(const std::vector<std::string>& sozcukler);
// Bayrak: herhangi bir sözcük adına eşitse.
bool bayrak_var_mi(const std::vector<std::string>& sozcukler, std::string_view ad);

// Standart girdiden bir satır, iki ucu kırpılmış.
Sonuc<std::string> satir_oku();
// Standart girdiden bir satır, yalnız satır sonu (\r, \n) atılmış.
Sonuc<std::string> satir_oku_bosluklu();
// Şifreler: `satir_oku` ve `satir_oku_bosluklu` gibi, ama standart girdi bir uçbirimse yazılan
// yankılanmaz.
Sonuc<std::string> sifre_oku();
Sonuc<std::string> sifre_oku_bosluklu();
// İlk `sinir` tane ASCII harf, rakam ya da ".:@-" karakteri; gerisi atılır.
std::string hedef_temizle(std::string_view metin, std::size_t sinir);
// İşaretsiz 32 bit ondalık sayı ("+" olabilir).
Sonuc<std::uint32_t> sayi_ayristir(std::string_view metin);
std::string_view yetki_verilmedi_metni();
std::string_view tamam_metni();

// Hızlı destek kodu: program adındaki "Destek-" sonrası 8 karakter (küçük harfler büyütülür), hepsi
// kodun alfabesindense.
std::optional<std::string> hizli_destek_kodu(std::string_view program_adi);

// Bağlantı biçimi: "kestrova://" ve "baglan/" ön ekleri ve sondaki "/" atılır, 80 karaktere
// temizlenir.
std::string baglantidan_hedef(std::string_view baglanti);

}  // namespace kestrova
