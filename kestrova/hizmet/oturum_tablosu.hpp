// Oturum tablosu: bu makinenin kullanıcı oturumları (kimlik, hal, kullanıcı, X ekranı) ve konsol
// oturumunun kimliği; hizmet hostu hangi oturumda çalıştıracağını, yerel kanal da bir istemcinin
// hangi oturumdan geldiğini buradan öğrenir. Her okuyuş dosyayı yeniden okur.
//
// Linux'ta tablonun üç kaynağı vardır; ilk bulunan geçerlidir:
//  1. ürünün makine klasöründe `oturumlar.txt` metin dosyası (yalnız sahibi kök olan, başkasının
//     yazamadığı sıradan bir dosyaya güvenilir): sınamalar ve logind'siz makineler için;
//  2. systemd-logind (sd-login, libsystemd dlopen ile): seat0'ın oturumları, öndeki oturum konsol;
//  3. hiçbiri yoksa tek bir konsol oturumu (kimlik 1): kullanıcısı KESTROVA_OTURUM_KULLANICISI ya da
//     X ekranının (DISPLAY) soketinin sahibi, ekranı DISPLAY.
// Kullanıcısı olmayan konsol oturumu giriş ekranındadır.
//
// Dosya biçimi (satır satır; boş ve "#" ile başlayan satırlar, tanınmayan satırlar atlanır):
//   konsol <kimlik>
//   oturum <kimlik> <hal> <kullanıcı|-> <ekran|->
// Kimlik onlu bir u32'dir; 4294967295 "oturum yok" demektir. Hal `etkin` (oturum açık ve önde),
// `bagli`, `kopuk` ya da başka bir sözcüktür; yalnız `etkin` etkin sayılır. Kullanıcı bir hesap adı
// ya da numarasıdır. Bir oturum kimliği ikinci kez geçerse ilki geçerlidir.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// Oturum yok (konsol oturumu yokken de bu).
inline constexpr std::uint32_t OTURUM_YOK = 4294967295u;
// Tablo yokken konsol oturumunun kimliği.
inline constexpr std::uint32_t VARSAYILAN_KONSOL_OTURUMU = 1;
inline constexpr std::string_view OTURUM_TABLOSU_DOSYASI = "oturumlar.txt";

struct OturumBilgisi {
  std::uint32_t kimlik = 0;
  bool etkin = false;
  std::string kullanici;              // boş: oturumda kimse oturum açmamış
  std::optional<std::string> ekran;   // X ekranı (DISPLAY değeri)
  // X yetki çerezi dosyası (XAUTHORITY); yoksa kullanıcının ~/.Xauthority'si denenir.
  std::optional<std::string> yetki_cerezi;
  bool operator==(const OturumBilgisi&) const = default;
};

struct OturumTablosu {
  std::uint32_t konsol = OTURUM_YOK;
  std::vector<OturumBilgisi> oturumlar;
  // Kaynağı olmayan (dosyasız, logind'siz) tablo: masaüstü tek bir konsol oturumudur. Bu sürecin
  // oturumu hangi hesapla çalışırsa çalışsın odur; kökün süreçleri de o oturumdadır.
  bool tek_konsol = false;
  bool operator==(const OturumTablosu&) const = default;

  const OturumBilgisi* bul(std::uint32_t kimlik) const;
};

// Metinden tablo (bozuk satırlar atlanır).
OturumTablosu oturum_tablosu_coz(std::string_view metin);
std::filesystem::path oturum_tablosu_yolu();
// Dosyadan; yoksa ya da güvenilmezse logind'den; o da yoksa `varsayilan_oturum_tablosu`.
OturumTablosu oturum_tablosunu_oku();
// Tablo yokken: bu sürecin ortamından tek konsol oturumu.
OturumTablosu varsayilan_oturum_tablosu();

// Oturumun kullanıcı adı, boşluklardan kırpılınca boş değilse true; oturum yoksa false.
bool oturumda_kullanici_var_mi(const OturumTablosu& tablo, std::uint32_t oturum);
bool oturumda_kullanici_var_mi(std::uint32_t oturum);

// Hostun oturumu: kullanıcısı olan konsol oturumu; yoksa kullanıcısı olan etkin öteki oturumların
// (0 ve konsol dışında) en küçüğü; o da yoksa konsol oturumu (giriş ekranında olabilir) ya da yok.
std::uint32_t host_oturumu_sec(const OturumTablosu& tablo);
std::uint32_t host_oturumu_sec();

// Hesabın (kullanıcı numarası) oturumu: kullanıcısı o hesap olan konsol oturumu; yoksa o hesabın
// etkin oturumlarının, o da yoksa bütün oturumlarının en küçüğü; hiçbiri yoksa OTURUM_YOK. Tek
// konsollu tabloda kök de konsol oturumundadır.
std::uint32_t hesabin_oturumu(const OturumTablosu& tablo, std::uint32_t hesap);

// Bu sürecin oturumu: hizmetin başlattığı host için hizmetin verdiği KESTROVA_OTURUM; yoksa tek
// konsollu tabloda konsol oturumu, öbür tablolarda adına çalışılan hesabın oturumu. Bulunamazsa 0.
std::uint32_t surecin_oturumu();

// Hizmetin, başlattığı hosta oturumu bildirdiği ortam değişkenleri.
inline constexpr const char* OTURUM_ORTAM_DEGISKENI = "KESTROVA_OTURUM";
inline constexpr const char* OTURUM_KULLANICISI_ORTAM_DEGISKENI = "KESTROVA_OTURUM_KULLANICISI";

// Oturumda çalışacak hostun ortamı: `taban` (çağıranın "AD=değer" satırları) içinden ekran, yetki
// çerezi ve oturum değişkenleri çıkarılır, oturumunkiler eklenir.
std::vector<std::string> oturum_ortami(const std::vector<std::string>& taban, std::uint32_t oturum,
                                       const OturumBilgisi* bilgi);

}  // namespace kestrova
