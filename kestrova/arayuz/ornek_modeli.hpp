// Örnek kip: `KESTROVA_ORNEK` kuruluyken pencere hesap sunucusuyla konuşmak yerine uydurma veriler
// gösterir; her sayfa, liste ve pencere hesapsız, ağsız ve hostsuz görülebilir (ve resmi
// çekilebilir). Veriler adres defteri sayfasının dolduracağı aynı görünüm türlerindedir
// (`DefterGorunumu`, `Bilgisayarlarim`); ayrı bir örnek modeli yoktur.
//
// Değişkenin değerinde aranan sözcükler (her biri ayrı sınanır, ayırıcı gerekmez): "sube", "ara",
// "defter", "yaz", "gecmis", "bagli", "ekle", "giris", "bekle", "paylasim", "firma", "pencere",
// "kilitli", "ozel" (anahtarı bu bilgisayarda olmayan özel bir şube ve onun sayfası). Durumlar
// bu sırayla uygulanır; iki sayfa ayarından sonraki kazanır.
//
// Başlık ImGui içermez.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kestrova/arayuz/tema.hpp"
#include "kestrova/arayuz/uygulama_turleri.hpp"

namespace kestrova::ana {

struct Uygulama;

// Örnek adres defteri ve çevresi.
struct OrnekVeri {
  DefterGorunumu defter;                      // 12 şube, 60 kayıt, 7 etiket; kasa açık ve yönetilebilir
  std::set<std::string> sik_kullanilanlar;    // "k6-1", "m1", "r1"
  std::vector<YerelBilgisayar> yerel;         // MUHASEBE-01
  std::map<std::uint32_t, bool> cevrimici;    // numara başına çevrimiçi bayrağı
};
OrnekVeri ornek_verisi();

// Şube adının ilk üç harfi (harf olmayanlar atlanır), büyük harfle ve İ, Ş, Ğ, Ç, Ö, Ü yerine
// I, S, G, C, O, U: "Kadıköy Mağaza" → "KAD".
std::string ornek_kodu(std::string_view sube_adi);

// Değerde bulunan sözcükler.
struct OrnekSozcukleri {
  bool sube = false, ara = false, defter = false, yaz = false, gecmis = false, bagli = false, ekle = false,
       giris = false, bekle = false, paylasim = false, firma = false, pencere = false, kilitli = false,
       ozel = false;
};
OrnekSozcukleri ornek_sozcukleri(std::string_view deger);

// "paylasim"ın hesap bilgisayarları (firma: yalnız firma içi paylaşım).
Bilgisayarlarim ornek_bilgisayarlarim(bool firma);
// "pencere"nin EV-PC için iki paylaşımı.
std::vector<Kisi> ornek_paylasimlari();

// `KESTROVA_TEMA`: tam "acik" açık, tam "koyu" koyu görünüm; başka her değer (ya da yokluğu) dokunmaz.
std::optional<TemaTercihi> ornek_temasi(const std::optional<std::string>& deger);

// Örnek veriyi ve değerdeki durumları pencerenin sıradan alanlarına yazar: adres defteri istemcisi
// kaldırılır (hiçbir istek gitmez). Pencerenin uygulaması gereken görünüm (`KESTROVA_TEMA`) döner.
std::optional<TemaTercihi> ornek_durumu_kur(Uygulama& u, std::string_view deger);
// Aynısı, `KESTROVA_TEMA`yı verilen değerden okuyarak.
std::optional<TemaTercihi> ornek_durumu_kur(Uygulama& u, std::string_view deger,
                                            const std::optional<std::string>& tema);

}  // namespace kestrova::ana
