// Oturum testlerinin ortak kurulumu: geri döngü adresinde bir host ucu ile bir istemci ucu, ikisi
// arasında kurulmuş bir bağlantı çifti, testlerin bildik host kimliği ("host-pc", 123456789,
// geçici şifre "abc234") ve şifreyle bağlanan izleyicinin girdisi.
#pragma once

#include <cstdint>
#include <string>

#include "cekirdek/oturum/oturum.hpp"
#include "cekirdek/tasima/tasima.hpp"

namespace kestrova::test {

inline constexpr std::string_view ORNEK_HOST_ADI = "host-pc";
inline constexpr std::uint32_t ORNEK_HOST_NUMARASI = 123456789;
inline constexpr std::string_view ORNEK_SIFRE = "abc234";
inline constexpr std::uint32_t ORNEK_IZLEYICI_NUMARASI = 987654321;

// 127.0.0.1, verilen kapıyla (0: sistem seçer).
SoketAdresi geri_dongu(std::uint16_t kapi = 0);
// Ucun geri döngüdeki adresi: 127.0.0.1 ve ucun yerel kapısı.
SoketAdresi adresi(const Uc& u);

// Geri döngüde dinleyen host ucu ve oturum etiketli istemci ucu; kurulamazsa istisna. Nesne yok
// olurken iki uç da kapanır; uçların işleri başka nesnelere (ör. bir io_context'e) sonuç
// gönderiyorsa o nesneler yok olmadan önce `kapat` çağrılmalı.
class QuicCifti {
 public:
  QuicCifti();
  ~QuicCifti();
  QuicCifti(const QuicCifti&) = delete;
  QuicCifti& operator=(const QuicCifti&) = delete;

  // Host ucunu yenisiyle değiştirir (eskisi kapanır).
  void yeni_host();
  // İki ucu kapatır (birden çok kez çağrılabilir).
  void kapat();
  // İstemcinin bağlanacağı yer: host ucunun geri döngüdeki adresi.
  SoketAdresi hedef() const;

  Uc host;
  Uc istemci;
};

// İstemci hosta bağlanır, host bağlantıyı kabul eder; bağlanamazsa istisna.
struct BaglantiCifti {
  Baglanti host;
  Baglanti istemci;
};
Gorev<BaglantiCifti> baglanti_cifti_kur(Uc host, Uc istemci, SoketAdresi hedef);

// Taşıma testlerinin çifti: geri döngüde dinleyen sunucu ucu (host_ucu_kur), eş ucu (es_ucu_kur)
// ve aralarında kurulu bağlantının iki yanı (s: sunucununki, i: istemcininki).
struct TasimaCifti {
  Uc sunucu, istemci;
  Baglanti s, i;
};
// Uçları verilen seçeneklerle kurar, istemci sunucuya bağlanır, sunucu kabul eder; ilk hata döner.
Gorev<Sonuc<TasimaCifti>> tasima_cifti_kur(UcSecenekleri ss = {}, UcSecenekleri is = {});

// Testlerin bildik host kimliği: ad, klavye düzeni "tr-q", numara, yeni bir anahtar ve geçici şifre.
void ornek_host_kimligi(HostBaglami& b);
// Şifreyle bağlanan izleyici: "izleyici", "en-us" ve numarası.
ElSikismaGirdisi ornek_izleyici(std::string sifre, AnahtarCifti anahtar);

// Bir el sıkışmanın iki yanının sonuçları.
struct ElSikismaSonuclari {
  OturumSonucu host = false;
  Sonuc<GoruntuleyiciElSikismasi> izleyici = Hata("çalışmadı");
};
// İzleyici yanının sonucu metin olarak: "(başarılı)" ya da hatanın iletisi.
inline std::string metni(const Sonuc<GoruntuleyiciElSikismasi>& s) { return s.tamam() ? "(başarılı)" : s.hata().mesaj; }

}  // namespace kestrova::test
