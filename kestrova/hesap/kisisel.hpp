// Kişisel kimlik: bu bilgisayarın kişisel biletler için hangi hesabın firmasına ait olduğu
// (`KisiselKimlik`). Dosya veri klasöründe `kisisel.json`: sıkışık JSON, sonunda satır sonu yok,
// anahtarlar `firmaId`, `cihaz`, `jeton`, `windowsKullanici` sırasıyla; jeton "dp1:" korumalı
// biçimde, dosya bütün olarak ve yalnız sahibine açık (0600) yazılır. Linux'ta `windowsKullanici`
// kimliği gönderen kanal istemcisinin uid'sinin metnidir.
//
// Süreç geneli önbellek: düz jetonlu tek bir isteğe bağlı kimlik, bir kilidin ardında; kilit
// yalnız önbelleğe bakarken ya da onu değiştirirken tutulur, dosya okunurken ve jeton çözülürken
// hiçbir zaman. Kimliği yalnız host süreci yazar (yerel kanalın hesap iletisi); hostun bilet ve
// geçerlilik kancaları okur.
//
// Ağ çağrıları bloklayıcıdır ve çağıranın iş parçacığında yürür; hiçbir kilit tutulmaz. Denetimler
// kullanıcı metni üretmez: reddi çağıran kendi sözleriyle bildirir.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cekirdek/baglanti/bilet.hpp"
#include "kestrova/hesap/bilet.hpp"
#include "cekirdek/tel/ikili.hpp"
#include "kestrova/hesap/cihaz_kaydi.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"

namespace kestrova {

inline constexpr std::string_view KISISEL_DOSYASI = "kisisel.json";

// Paylaşım hâlâ geçerli mi (POST /kestrova/kisisel-gecerli, verilen cihaz kimliği ve jetonuyla).
// `gecerli` mantıksal değeri: Gecerli ya da Gecersiz; 401 ve 403: Gecersiz; başka her şey
// (taşıma hatası, başka hata durumu, beklenmeyen gövde): Belirsiz.
Gecerlilik kisisel_gecerli_mi(const std::string& cihaz, const std::string& jeton, const PaylasimSorgusu& sorgu);

// Cihaz kaydından kişisel kimlik: jetonsuz (ya da kayıtsız) yok; `windowsKullanici` yok.
std::optional<KisiselKimlik> kisisel_kimlik_yap(const std::optional<CihazKaydi>& kayit, const Bayt32& acik);

std::filesystem::path kisisel_yolu();

// Önbellekte varsa onun kopyası; yoksa `kisisel.json`: okunur ve kimlikse jetonu çözülür (çözülemezse
// yok, başka kaynağa bakılmaz) ve önbelleğe girer. Dosya yoksa ya da okunmazsa cihaz kaydından
// `kisisel_kimlik_yap` (önbelleğe girmez).
std::optional<KisiselKimlik> kisisel_kimlik_yukle(const Bayt32& acik);

// Yok: dosyayı siler (hata, yokluk da, yok sayılır) ve önbelleği boşaltır. Kimlik: jetonu korur,
// dosyayı yazar, önbelleğe koyar; jeton korunamazsa hiçbir şey yazılmaz ama önbellek yine kurulur.
// Yazma hataları bildirilmez.
void kisisel_kimlik_kaydet(const std::optional<KisiselKimlik>& kimlik);

// Önbelleği boşaltır (yalnız sınamalar: bir süreçte birden çok veri klasörü denerler).
void kisisel_onbellegi_bosalt();

}  // namespace kestrova
