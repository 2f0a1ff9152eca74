// Paylaşım penceresinin kararları: bilgisayar hesaba bağlı mı, kalıcı şifre gerekiyor mu,
// "Paylaş" etkin mi, sonuç ve açıklama metinleri, süre seçenekleri. ImGui içermez.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kestrova/arayuz/uygulama_turleri.hpp"

namespace kestrova::ana {

// Numara hesabın kendi bilgisayarları arasında mı (bağlı sayılır).
bool hesaba_bagli(const std::optional<Bilgisayarlarim>& b, std::uint32_t numara);
// Kalıcı şifre gerekir: pencere bir kalıcı şifre taşıyor ve bilgisayar bağlı değil.
bool kalici_sifre_gerekli(const pencereler::Paylas& p, bool bagli);
// "Paylaş" etkin mi: e-posta '@' içerir, iki ucu kırpılmış hâli en az 5 bayt, gerekiyorsa kalıcı
// şifre boş değil.
bool paylas_etkin(const pencereler::Paylas& p, bool bagli);
// "Onay için {} adresine e-posta gönderdik. Onaylayınca davet {} adresine gider."; hesabın
// e-postası bilinmiyorsa "e-posta".
std::string paylasim_basari_metni(const std::optional<std::string>& hesap_epostasi, std::string_view davetli);
// Paylaşım geri alındığında gösterilecek metin (etkin paylaşımda kişinin adı ya da e-postasıyla).
std::string kaldirma_metni(const Kisi& k);
// Onay kutusunun altındaki satır.
std::string paylasim_aciklamasi(bool yalniz_izleme, std::optional<std::uint32_t> sure_dk);
// Kişi satırının düğmesi ("Kaldır" etkin paylaşımda, "Geri al" bekleyen davette); satırın metni
// `kisi_satiri_metni`nindir (pencere_parcalari).
std::string_view kaldir_dugmesi_metni(const Kisi& k);

// Süre çipleri, sırasıyla; `dk` yoksa süresiz.
struct SureSecenegi {
  std::string_view metin;
  std::optional<std::uint32_t> dk;
};
inline constexpr SureSecenegi SURE_SECENEKLERI[] = {
    {"30 dk", 30}, {"1 saat", 60}, {"3 saat", 180}, {"1 gün", 1440}, {"Süresiz", std::nullopt}};

// Kayıtlı şifre penceresindeki onay kutusunun ipucu.
std::string sifre_kaydet_ipucu(bool defter_istemcisi_var);

}  // namespace kestrova::ana
