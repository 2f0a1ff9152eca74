// Sınama hesap sunucusunun bilet, kişisel geçerlilik, uzak hesap bağı ve paylaşım yolları.
//
// Yollar bir `HesapSunucusu`na eklenir ve kendi modellerini (kilidin altında) tutar:
//   POST /kestrova/bilet              sınama bilet anahtarıyla imzalı zarf; `bakan` isteyen cihazın
//                                     kimliği, `hedef` gövdedeki numara, geçerlilik şimdiden 5 dk
//   POST /kestrova/kisisel-gecerli    betikli yanıt (durum ve gövde)
//   POST /kestrova/uzak-bagla/baslat  yeni bir meydan okuma, firma kimliği ve sahip
//   POST /kestrova/uzak-bagla         imza "kestrova-uzak-bag:" ‖ meydan ‖ ":" ‖ hostAcik üzerinde
//                                     hostAcik ile denetlenir; geçerse host için yeni cihaz jetonu
//   DELETE /kestrova/uzak-bagla/{n}   bağı kaldırır
//   POST /kestrova/uzak-bag-dustu     bilinen bir bağ jetonuysa bağ kalkar; değilse 401
//   GET /kestrova/bilgisayarlarim     betikli gövde
//   POST /kestrova/paylasim, GET /kestrova/paylasim/{n}, DELETE /kestrova/paylasim/{id}
// Cihaz başlıkları olmayan (ya da 64 haneli cihaz kimliği taşımayan) her istek 401 alır.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/sunucular/hesap_sunucusu.hpp"

namespace kestrova::test {

struct BagModeli {
  // Bilet yolu: biletin türü, firması ve belgeye eklenen alanlar (",\"paylasan\":\"Veli\"" gibi).
  std::string bilet_turu = "kisisel";
  std::string bilet_firmasi = "firma-1";
  std::string bilet_eki = R"(,"paylasan":"Veli","paylasimId":"pay-1","izin":"tam")";
  std::int64_t bilet_suresi = 300;  // saniye

  // Kişisel geçerlilik yanıtı.
  int gecerli_durumu = 200;
  std::string gecerli_govdesi = R"({"gecerli":true})";

  // Uzak bağ başlatma yanıtı (boşsa üretilir: meydan, firmaId, sahip).
  std::optional<std::string> baslat_govdesi;
  std::string firma_id = "firma-1";
  std::string sahip = "Ayşe Yılmaz";
  // Kayıt yanıtı (boşsa {"jeton": yeni jeton}).
  std::optional<std::string> kayit_govdesi;

  struct Bag {
    std::string host_acik;
    std::string ad;
    std::string jeton;
  };
  std::map<std::uint32_t, Bag> baglar;           // geçerli imzayla kaydedilmiş bağlar
  std::vector<std::string> verilen_meydanlar;
  std::vector<std::string> dusen_jetonlar;       // kabul edilen düşme bildirimleri
  std::vector<std::string> imza_retleri;         // geçersiz imzalı kayıt denemelerinin hostAcik'i

  // Paylaşım.
  std::string bilgisayarlarim = "{}";
  std::map<std::uint32_t, std::string> kisiler;  // numara -> gövde (yoksa "[]")
  std::vector<std::string> kaldirilan_paylasimlar;  // yoldaki kodlanmış parça
};

// Unix saniyesi sunucunun zaman damgası olarak: "2025-03-01T08:15:00Z".
std::string sunucu_zamani(std::int64_t unix_saniye);

class BagYollari {
 public:
  explicit BagYollari(HesapSunucusu& sunucu);

  void degistir(const std::function<void(BagModeli&)>& f);
  BagModeli model() const;

 private:
  struct Ic;
  std::shared_ptr<Ic> ic_;
};

}  // namespace kestrova::test
