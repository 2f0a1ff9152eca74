// Paylaşım: hesabın bilgisayarları (kendi bilgisayarları ve başkalarının bu kullanıcıyla
// paylaştıkları), bir bilgisayarı e-postayla paylaşmak, bir bilgisayarın paylaşıldığı kişiler ve
// paylaşımı kaldırmak; paylaşımın izin etiketi ve bitiş metni.
//
// Dört bloklayıcı çağrı, her biri kendi istemcisiyle ve cihaz başlıklarıyla; durum tutulmaz. Cihaz
// başlıkları yoksa hiçbir şey gönderilmez ve "Önce Vorn hesabınızla giriş yapın" döner. Bitiş
// saatleri bilgisayarın kendi saat diliminden bağımsız olarak sabit UTC+3'te gösterilir.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cekirdek/tel/hata.hpp"
#include "cekirdek/tel/ikili.hpp"
#include "kestrova/hesap/cihaz_kaydi.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"

namespace kestrova {

// GET /kestrova/bilgisayarlarim
Sonuc<Bilgisayarlarim> bilgisayarlarimi_al(const Bayt32& acik, const std::optional<CihazKaydi>& kayit);

// POST /kestrova/paylasim: {"eposta": Unicode boşlukları iki uçtan kırpılmış adres, "izin": "izleme"
// ya da "tam", "numara", "sor", "sure": dakika ya da null}. Yanıtın gövdesi okunmaz.
Bos paylas(const Bayt32& acik, const std::optional<CihazKaydi>& kayit, std::uint32_t numara,
           std::string_view eposta, bool yalniz_izleme, bool her_seferinde_sor,
           std::optional<std::uint32_t> sure_dk);

// GET /kestrova/paylasim/{numara}: kişiler sunucunun sırasıyla.
Sonuc<std::vector<Kisi>> paylasim_kisilerini_al(const Bayt32& acik, const std::optional<CihazKaydi>& kayit,
                                                std::uint32_t numara);

// DELETE /kestrova/paylasim/{kimlik}: kimlik tek bir yol parçası olarak yüzde kodlanır.
Bos paylasimi_kaldir(const Bayt32& acik, const std::optional<CihazKaydi>& kayit, std::string_view paylasim_id);

// Bitiş metni: "süresi doldu", "bitiş SS:DD" (aynı gün) ya da "bitiş G Ay SS:DD"; gün UTC+3'te.
// `bitis` okunmazsa (ya da saat 1970'ten önceyse) yok.
std::optional<std::string> paylasim_bitisi_yaz(std::string_view bitis);
// Aynısı, verilen "şimdi"yle (Unix saniyesi).
std::optional<std::string> paylasim_bitisi_yaz(std::string_view bitis, std::int64_t simdi);

// "Yalnız izleme" (izin tam "izleme" ise) ya da "Tam denetim"; `sor` ise ardına
// " · her bağlantıda sorulur".
std::string izin_etiketi(std::string_view izin, bool sor);

// Bir metni tek bir URL yol parçası olarak yüzde kodlar (harf, rakam ve "-._~" kalır).
std::string yol_parcasi_kodla(std::string_view metin);

}  // namespace kestrova
