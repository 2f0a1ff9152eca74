// İşletim sisteminin olanaklarını anan kullanıcı metinleri. Her metin bu makinenin gerçeğini söyler
// (hangi hizmet yöneticisi, yetki nasıl sorulur, hangi Uzak Masaüstü istemcisi); taşınabilir kod
// metni buradan alır, her platform kendi `metinler_<platform>.cpp` dosyasında verir. Linux'ta
// değişenlerin listesi ve öteki platformdaki karşılıkları kestrova/arayuz/README.md'dedir.
#pragma once

namespace kestrova::platform {

struct Metinler {
  // Ayarlar › Başlangıç: oturum açılınca pencerenin kendiliğinden açılması satırının başlığı.
  const char* otomatik_baslat;
  // Aynı satırın açıklaması, gözetimsiz erişim kuruluyken.
  const char* hizmetle_baslar;
  // Ayarlar › Başlangıç › "Gözetimsiz erişim" satırının açıklaması.
  const char* gozetimsiz_satiri;
  // Ayarlar › Güvenlik › "Bağlanan kişi yönetici izni isteyebilsin" satırının açıklaması.
  const char* yetki_istenebilir;
  // Ayarlar › Görünüm: "Sistem" seçeneğinin notu.
  const char* sistem_gorunumu;
  // Gözetimsiz erişim penceresinin açıklaması: hizmet kurulu / kurulu değil.
  const char* gozetimsiz_kurulu;
  const char* gozetimsiz_kurulmamis;
  // Bağlan sayfasının kurulum şeridinin ikinci satırı.
  const char* kurulum_seridi;
  // Adres defteri: Uzak Masaüstü kaydının şifre notu.
  const char* uzak_masaustu_sifresi;
  // Görüntüleyici: karşıda yönetici izni beklenirken araç çubuğunun durumu.
  const char* karsida_yetki_bekleniyor;
  // `sina`: yetki istendi, yanıt bekleniyor.
  const char* sina_yetki_bekleniyor;
  // Görüntüleyici: hizmetin hostu koptu, yeniden bağlanılıyor.
  const char* oturum_degisiyor;
  // Hizmet yöneticisinde gözetimsiz erişim hizmetinin açıklaması.
  const char* hizmet_aciklamasi;
};

const Metinler& metinler();

}  // namespace kestrova::platform
