// Yerel kanalın iletileri: hosttan istemciye `Sunucudan`, istemciden hosta `Istemciden` ve her
// istemcinin aynasını tuttuğu host durumu `Durum`.
//
// Satır biçimi: her ileti tek satırda sıkışık bir JSON nesnesidir ve ardından tek bir LF gelir.
// Seçeneğin adı `tur` anahtarındadır; yazan önce `tur`u, sonra seçeneğin anahtarlarını bildirim
// sırasıyla, değersizleri `null` olarak yazar (iç içe `KisiselKimlik`in `windowsKullanici`si yalnız
// değeri varsa yazılır). Okuyan `tur`u her yerde kabul eder, tanımadığı anahtarları atlar, diziyle
// verilmiş iletide değerleri anahtar sırasıyla okur (yalnız `Durum`un son üç anahtarı eksik
// kalabilir) ve değerden sonra yalnız boşluğa izin verir. Okunamayan satır okuyan tarafından
// sessizce bırakılır.
//
// Başlık hafiftir; kayıtların okuyucusu ve yazıcısı boru_iletileri.cpp'dedir.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>

#include "cekirdek/tel/hata.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"

namespace kestrova {

namespace json {
class KayitTanimi;
}

#define KESTROVA_BORU_KAYDI static const json::KayitTanimi& json_tanimi()

// Hostun durumu: on üç anahtar, yazım sırasıyla.
struct Durum {
  std::uint32_t numara = 0;
  std::string ad;
  std::optional<std::string> ip;
  std::uint16_t port = 0;
  std::string guvenlik_kodu;
  std::string gecici;
  bool kalici_var = false;
  // (ulaşılabilir mi, metin)
  std::optional<std::pair<bool, std::string>> internet;
  std::optional<std::string> takma;
  bool sinama = false;
  // (görüntüleyicinin adı, numarası)
  std::optional<std::pair<std::string, std::uint32_t>> bagli;
  // (bu bilgisayar gönderiyor mu, dosya adı, biten bayt, toplam bayt)
  std::optional<std::tuple<bool, std::string, std::uint64_t, std::uint64_t>> aktarim;
  std::optional<Ayarlar> ayarlar;
  bool operator==(const Durum&) const = default;
  KESTROVA_BORU_KAYDI;
};

namespace sunucudan {
struct Baglandi {
  std::string ad;
  std::uint32_t numara = 0;
  bool operator==(const Baglandi&) const = default;
  KESTROVA_BORU_KAYDI;
};
struct Bitti {
  bool operator==(const Bitti&) const = default;
  KESTROVA_BORU_KAYDI;
};
struct Hata {
  std::string mesaj;
  bool operator==(const Hata&) const = default;
  KESTROVA_BORU_KAYDI;
};
struct Tamam {
  bool operator==(const Tamam&) const = default;
  KESTROVA_BORU_KAYDI;
};
struct Bilgi {
  std::string metin;
  bool operator==(const Bilgi&) const = default;
  KESTROVA_BORU_KAYDI;
};
struct OnayIste {
  std::uint64_t kimlik = 0;
  std::string ad;
  std::uint32_t numara = 0;
  bool operator==(const OnayIste&) const = default;
  KESTROVA_BORU_KAYDI;
};
struct OnayIptal {
  std::uint64_t kimlik = 0;
  bool operator==(const OnayIptal&) const = default;
  KESTROVA_BORU_KAYDI;
};
}  // namespace sunucudan

// Hosttan istemciye; seçenek sırası sabittir.
using Sunucudan = std::variant<Durum, sunucudan::Baglandi, sunucudan::Bitti, sunucudan::Hata, sunucudan::Tamam,
                               sunucudan::Bilgi, sunucudan::OnayIste, sunucudan::OnayIptal>;
static_assert(std::variant_size_v<Sunucudan> == 8);

namespace istemciden {
struct SifreYenile {
  bool operator==(const SifreYenile&) const = default;
  KESTROVA_BORU_KAYDI;
};
struct Kalici {
  std::optional<std::string> sifre;  // yok: kalıcı şifre silinir
  bool operator==(const Kalici&) const = default;
  KESTROVA_BORU_KAYDI;
};
struct Takma {
  std::optional<std::string> ad;  // yok: takma ad silinir
  bool operator==(const Takma&) const = default;
  KESTROVA_BORU_KAYDI;
};
struct Kes {
  bool operator==(const Kes&) const = default;
  KESTROVA_BORU_KAYDI;
};
struct PanoTani {
  bool operator==(const PanoTani&) const = default;
  KESTROVA_BORU_KAYDI;
};
struct Tepsi {
  bool operator==(const Tepsi&) const = default;
  KESTROVA_BORU_KAYDI;
};
struct OnayYanit {
  std::uint64_t kimlik = 0;
  bool izin = false;
  bool operator==(const OnayYanit&) const = default;
  KESTROVA_BORU_KAYDI;
};
struct Ayarlar {
  kestrova::Ayarlar ayarlar;
  bool operator==(const Ayarlar&) const = default;
  KESTROVA_BORU_KAYDI;
};
struct TepsiKapat {
  bool operator==(const TepsiKapat&) const = default;
  KESTROVA_BORU_KAYDI;
};
struct Hesap {
  std::optional<KisiselKimlik> kimlik;  // yok: saklanan kişisel kimlik silinir
  bool operator==(const Hesap&) const = default;
  KESTROVA_BORU_KAYDI;
};
}  // namespace istemciden

// İstemciden hosta; seçenek sırası sabittir.
using Istemciden =
    std::variant<istemciden::SifreYenile, istemciden::Kalici, istemciden::Takma, istemciden::Kes, istemciden::PanoTani,
                 istemciden::Tepsi, istemciden::OnayYanit, istemciden::Ayarlar, istemciden::TepsiKapat,
                 istemciden::Hesap>;
static_assert(std::variant_size_v<Istemciden> == 10);

// İletinin sıkışık JSON metni (satır sonu olmadan).
std::string sunucudan_yaz(const Sunucudan& ileti);
std::string istemciden_yaz(const Istemciden& ileti);

// Bir satırın baytlarından ileti; satır okunamazsa hata (hata metni kimseye gösterilmez).
Sonuc<Sunucudan> sunucudan_json_oku(std::string_view satir);
Sonuc<Istemciden> istemciden_json_oku(std::string_view satir);

// Etiket metninden seçeneğin sırası (tam karşılaştırma); başka her metin yok.
std::optional<std::size_t> sunucudan_turu_coz(std::string_view tur);
std::optional<std::size_t> istemciden_turu_coz(std::string_view tur);
// `Durum` anahtarının sırası (0..12); tanımsız anahtar yok (atlanır).
std::optional<std::size_t> durum_alani_coz(std::string_view anahtar);

// Aktarımın durumdaki biten baytı: 1048576'nın katına aşağı yuvarlanır.
inline constexpr std::uint64_t AKTARIM_ADIMI = 1048576;
inline constexpr std::uint64_t aktarim_adimina_yuvarla(std::uint64_t biten) { return biten / AKTARIM_ADIMI * AKTARIM_ADIMI; }

}  // namespace kestrova

#undef KESTROVA_BORU_KAYDI
