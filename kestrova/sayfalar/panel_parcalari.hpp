// Ana pencerenin küçük panel parçaları: gelen oturum şeridinin metni, bildirimlerin hata satırı ve
// geçici bildirim satırı, geçmiş sayfasının gövdesi, kurulum şeridinin düğme satırları ve kasa
// kartlarının tam genişlik sarmalayıcısı. Durum tutmazlar; tek etkileri hata satırının kapatma
// bayrağıdır.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "kestrova/arayuz/tema.hpp"
#include "kestrova/sayfalar/panel_parcalari_modeli.hpp"

namespace kestrova::ana {

// Ömrü boyunca geçerli pencerenin sağ sınırını (kullanılabilir genişliğin ve sarmanın ucu) `sag`a
// çeker; sonra eski sınıra döner.
class SagSinir {
 public:
  explicit SagSinir(float sag);
  ~SagSinir();
  SagSinir(const SagSinir&) = delete;
  SagSinir& operator=(const SagSinir&) = delete;

 private:
  float eski_is_, eski_icerik_;
};

// İçeriği, kimliğiyle anılan bir satırın sağ ucundan sola doğru, dikeyde ortalı yerleştirir
// (genişliği bir önceki karede ölçülür; ilk karede içerik ölçülüp sağa yaslanır).
void sagdan_sola(const char* kimlik, float satir_yuksekligi, const std::function<void()>& icerik);

// Tek satır: kalın 13,5 pt beyaz "{} ({}) bu bilgisayarı kullanıyor", 12,5 pt beyaz (200) süre,
// varsa 12,5 pt beyaz (220) ek metin, sonra sağ uçta `denetimler`.
void oturum_seridi_metni(const std::string& ad, std::uint32_t numara, std::uint64_t saniye,
                         const std::optional<std::string>& ek, const std::function<void()>& denetimler);
// Bütün genişlikte tek satır: 13 pt kırmızı hata metni, sağ uçta "Kapat" (tıklanınca `kapat`).
void hata_satiri(const Palet& p, const std::string& metin, bool& kapat);
// Geçici bildirim: 13 pt vurgu renginde metin.
void bildirim_satiri(const Palet& p, const std::string& metin);
// Geçmiş sayfasının gövdesi: yukarıdan aşağı, yatayda ortalanmış, clamp(genişlik − 72, 420, 860)
// genişliğinde bir sütun; içerik sütunun genişliğini alır.
void gecmis_kapsami(const std::function<void(float)>& icerik);
// Kurulum şeridinin bir düğme grubu: kullanılabilir genişlikte, sağdan sola, dikeyde ortalı.
void serit_satiri(const char* kimlik, const std::function<void()>& icerik);
// İçeriği kullanılabilir genişlikte çalıştırır (kasa kartları sütunu doldursun diye).
void tam_genislik(const std::function<void()>& icerik);

}  // namespace kestrova::ana
