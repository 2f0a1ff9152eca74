// Hesaba giriş ve iki aşamalı doğrulama, cihaz kaydı, yeni hesap.
//
// Bir kullanıcı bu bilgisayarı e-posta ve parolasıyla bir hesaba sokar. Sunucu ikinci adım olarak
// zamana bağlı tek kullanımlık kod (TOTP) isteyebilir: hesabın ilk girişinde doğrulayıcının
// kurulmasını, sonrakilerde kodu. Tamamlanan giriş kısa ömürlü bir kullanıcı oturumu verir; program
// onu yalnız cihazın kaydını (`CihazKaydi`) almak için kullanır ve hemen kapatır. Kullanıcının
// jetonları hiçbir yere yazılmaz; cihaz bundan sonra kendi kaydıyla çalışır.
//
// Her adım tek bir bloklayıcı hesap çağrısıdır (api_istemcisi.hpp); adımlar arasında gerekeni
// (mfaTicket) çağıran tutar. Tarayıcıyla giriş (sosyal.hpp) aynı yanıt işleyişiyle biter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cekirdek/tel/hata.hpp"
#include "cekirdek/tel/ikili.hpp"
#include "kestrova/hesap/cihaz_kaydi.hpp"
#include "kestrova/kayitlar/json.hpp"

namespace kestrova {

inline constexpr std::string_view GIRIS_YAPILAMADI = "Giriş yapılamadı";
inline constexpr std::string_view GIRIS_YANITI_BEKLENMEDIK = "Giriş yanıtı beklenmedik";
inline constexpr std::string_view KOD_KABUL_EDILMEDI = "Doğrulama kodu kabul edilmedi";
inline constexpr std::string_view SUNUCU_YANITI_BEKLENMEDIK = "Sunucu yanıtı beklenmedik";

// Cihaz kaydının bağlamı: her adımdan değişmeden kayıt adımına geçer.
struct KayitBaglami {
  Bayt32 acik{};                       // cihazın açık anahtarı
  std::string ad;                      // bilgisayarın adı
  std::optional<std::uint32_t> numara;  // biliniyorsa cihaz numarası
};
// Bu bilgisayarın bağlamı: `bilgisayar_adi` ve `numara_oku` ile.
KayitBaglami kayit_baglami(const Bayt32& acik);

struct KurulumGerekli {
  std::string mfaTicket, secret, otpauthUrl;
};
struct KodGerekli {
  std::string mfaTicket;
};
struct GirisYapildi {
  CihazKaydi kayit;  // saklanmış yeni kayıt
};
using GirisSonucu = std::variant<KurulumGerekli, KodGerekli, GirisYapildi>;

// POST /auth/login {email: kırpılmış, password: olduğu gibi}.
Sonuc<GirisSonucu> giris_yap(std::string_view eposta, std::string_view parola, const KayitBaglami& baglam);
// KurulumGerekli'den sonra: kodun yalnız rakamları, POST /auth/totp/confirm.
Sonuc<GirisYapildi> totp_onayla(std::string_view mfa_bileti, std::string_view kod, const KayitBaglami& baglam);
// KodGerekli'den sonra: kırpılmış kod, POST /auth/totp.
Sonuc<GirisYapildi> totp_dogrula(std::string_view mfa_bileti, std::string_view kod, const KayitBaglami& baglam);
// Bir giriş yanıtının ortak işleyişi (kod takası da kullanır). "success" yanıtında cihaz kaydı
// alınır (POST /kestrova/cihaz, Bearer), kaydın yanıtı JSON okununca web oturumu kapatılır
// (POST /auth/logout) ve kayıt saklanır.
Sonuc<GirisSonucu> giris_yanitini_isle(const json::Deger& yanit, const KayitBaglami& baglam);
// POST /kestrova/kayit {ad, eposta} (ikisi de kırpılmış); başarılı durum kodu yeter, gövde okunmaz.
Bos hesap_ac(std::string_view ad, std::string_view eposta);

}  // namespace kestrova
