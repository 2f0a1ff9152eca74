// Sınamaların makine çapındaki kökleri: programın okuduğu her makine, kullanıcı ve hizmet yeri
// (program ve makine klasörleri, ev ve XDG klasörleri, yerel kanal klasörü, adlı olayların öneki,
// hizmet yöneticisi, oturum tablosu) her sınama için kendi geçici kökünün altındadır.
//
// Test programlarının ana işlevi (`test_ana.cpp`) her sınamadan önce yeni bir kök kurar ve
// sınama bitince kaldırır (sınama takımının SetUpTestSuite'i kökten önce çalışır: orada kurulan
// ortak bir X sunucusu bütün sınamalarca paylaşılır). Sınamanın başlattığı her alt süreç (`kestrova`, sınama sunucuları) bu
// ortamı devralır: makinede kurulu bir kopya (/opt/Kestrova), kurulu bir hizmet, geliştiricinin
// kabuğundaki KESTROVA_ değişkenleri ya da aynı anda koşan başka bir sınama sonucu değiştirmez.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova::test {

// Kökün ortamdaki bir değişkeni ve sınamadaki değeri.
struct KokDegiskeni {
  enum class Tur {
    klasor,    // kökün altındaki `alt` klasörü (kurulur)
    yol,       // kökün altındaki `alt` yolu (kurulmaz: programın kendisi kurar)
    sil,       // silinir: programın öntanımlısı kökün altındaki başka bir değişkenden gelir
    onek,      // sınamaya özgü bir ad öneki (adlı olaylar)
    program,   // derlenmiş `kestrova` programı
    sabit,     // `alt`ın kendisi (bir yer değil, sınamadaki değer)
  };
  std::string_view ad;
  Tur tur;
  std::string_view alt = {};
};

// Programın okuduğu makine çapındaki yerlerin değişkenleri ve sınamadaki yerleri.
std::span<const KokDegiskeni> kok_degiskenleri();

// Sınamanın sonucunu dışarıdan değiştirebilecek, test programı açılırken ortamdan silinen
// değişkenler (ekran, oturum veriyolu, yükseltilmiş sürecin kimliği).
std::span<const std::string_view> silinen_degiskenler();

// Test programı açılırken bir kez: `silinen_degiskenler` ve her KESTROVA_ değişkeni
// (geliştiricinin kabuğundan gelen KESTROVA_IZ, KESTROVA_SUNUCU, …) silinir. KESTROVA_TEST ile
// başlayanlar sınamaların kendi değişkenleridir, kalır.
// `kestrova_ayarlari` yanlışsa KESTROVA_ değişkenleri kalır (kökte çalıştırıcının komutu onları
// bilerek alır, ör. KESTROVA_OLCUM_KISA).
void disaridan_gelenleri_sil(bool kestrova_ayarlari = true);

// Bir sınamanın makine kökleri. Kurulunca ortamı değiştirir; yok olunca eski ortamı geri yükler
// ve kökü siler.
class MakineKokleri {
 public:
  MakineKokleri();
  ~MakineKokleri();
  MakineKokleri(const MakineKokleri&) = delete;
  MakineKokleri& operator=(const MakineKokleri&) = delete;

  const std::filesystem::path& kok() const { return kok_; }
  // ProgramFiles: kurulu programın kökü (<kok>/Kestrova/kestrova).
  std::filesystem::path program_dosyalari() const;
  // ProgramData: makine klasörünün (ürün klasörü, hizmet veritabanı, oturum tablosu) kökü.
  std::filesystem::path program_verisi() const;
  // Ev klasörü (HOME).
  std::filesystem::path ev() const;

 private:
  std::filesystem::path kok_;
  std::vector<std::pair<std::string, std::optional<std::string>>> eski_;
};

// Koşan sınamanın kökleri (test programının ana işlevi kurduysa); yoksa nullptr.
const MakineKokleri* makine_kokleri();

}  // namespace kestrova::test
