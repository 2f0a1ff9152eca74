// Hostun hesap kancaları: oturum sunucusunun programa bıraktığı kararlardan biletle şifresiz kabul
// (`bilet_denetle`'nin üç biçimi), kişisel biletle açılan oturumun dönemli paylaşım denetimi ve
// uzak hesap bağının yazılması.
//
// Kancalar host başlarken bir kez kurulur ve oturum sunucusu yaşadıkça yaşar; kendi durumları
// yoktur: okudukları her şey (numara, kalıcı şifre, kişisel kimlik, bağ, dosyalar) çağrı anında
// okunur. Her biri her iş parçacığından, aynı anda birden çok kez çağrılabilir.
//
// Kilitler: hesap bağı araması (`uzak_bagi_bul`) kalıcı şifre kilidini bütün denetim boyunca tutar;
// bağ yazıcısı onu yalnız şifreyi kopyalarken tutar. Başka hiçbir kanca kilit tutarken ikinci bir
// kilit almaz.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cekirdek/oturum/oturum.hpp"
#include "cekirdek/tel/ikili.hpp"
#include "cekirdek/tel/kilitli.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"

namespace kestrova {

struct IstekKancalari;

using PaylasilanNumara = std::shared_ptr<std::atomic<std::uint32_t>>;
using KaliciHucresi = std::shared_ptr<Kilitli<std::optional<std::string>>>;

// Şirket bileti: cihaz yönetimi ilkesinin firma kimliğiyle `bilet_dogrula` (BiletFirma).
BiletKancasi firma_bileti_denetle(std::string firma_id, PaylasilanNumara numara);
// Hızlı destek bileti: hızlı destek koduyla (BiletHizli).
BiletKancasi hizli_bileti_denetle(std::string kod, PaylasilanNumara numara);

// Hesapla şifresiz bağlantı: ilk başarı kazanır. Varsa şirket bileti; sonra kişisel kimlik (hizmet
// kipinde yalnız bu oturumun kullanıcısına aitse) ve onun firma kimliğiyle kişisel bilet; sonra
// geçerli hesap bağının firma kimliğiyle kişisel bilet.
struct HesapKancaGirdisi {
  PaylasilanNumara numara;
  KaliciHucresi kalici;
  Bayt32 acik{};
  BiletKancasi firma;  // yoksa boş
  bool hizmet = false;
};
BiletKancasi hesap_bileti_denetle(HesapKancaGirdisi g);

// Bu bilgisayar için geçerli hesap bağı: kalıcı şifre kilidi tutulurken `uzak_bagi_denetle`; bağın
// `cihaz`ı bu bilgisayarın açık anahtarıyla (ASCII harf duyarsız, aynı boyda) eşit değilse yok.
std::optional<UzakBag> uzak_bagi_bul(Kilitli<std::optional<std::string>>& kalici, const Bayt32& acik);

// İki isteğe bağlı yanıtın birleşimi: biri Gecerli ise Gecerli; değilse biri Belirsiz ise Belirsiz;
// değilse Gecersiz (hiç yanıt yoksa da).
Gecerlilik gecerlilikleri_birlestir(std::optional<Gecerlilik> a, std::optional<Gecerlilik> b);

// Paylaşım denetimi: kişisel kimlikle (A) ve hesap bağıyla (B) `kisisel_gecerli_mi`, birleşim kuralıyla.
PaylasimKancasi paylasim_gecerli_mi(KaliciHucresi kalici, Bayt32 acik, bool hizmet);

// Bağ yazıcısı: kalıcı şifre kilidi yalnız şifreyi kopyalarken tutulur, sonra `uzak_bagi_yaz`.
UzakBagKancasi uzak_bag_kaydet(KaliciHucresi kalici, Bayt32 acik);

// Kalıcı şifre kaydedildikten ya da kaldırıldıktan sonra (yerel kanalın `Kalici` isteği): hesap bağı
// yeni şifreyle denetlenir (tutmuyorsa düşer ve bildirilir; sonuç kullanılmaz), ardından hostun
// durumu yeni şifreyi alır.
void kalici_sifre_degisti(Kilitli<std::optional<std::string>>& kalici, const std::optional<std::string>& yeni);

// Yerel kanal isteklerinin hesap yanı: `Kalici`dan sonra `kalici_sifre_degisti` (hostun kalıcı şifre
// hücresiyle), `Hesap` için `kisisel_kimlik_kaydet` (dosya ve süreç geneli önbellek birlikte).
void boru_hesap_kancalarini_kur(IstekKancalari& k, KaliciHucresi kalici);

// Başlangıcın kancalara verdikleri.
struct HesapKancaAyari {
  PaylasilanNumara numara;
  KaliciHucresi kalici;
  Bayt32 acik{};
  bool hizmet = false;
  std::optional<std::string> hizli_kodu;  // hızlı destek kipinde
  std::optional<std::string> firma_bileti;  // ilkenin gözetimsiz firma kimliği
  bool hesap_kanitlari = false;             // ayar `hesapla_sifresiz` (hızlı destekte hiç)
};

// Kancaların var olma kuralları: en çok bir bilet denetimi (hızlı destek; yoksa hesap kanıtları
// açıksa hesap denetimi, şirket bileti içinde ilk adım olarak; yoksa yalnız şirket bileti);
// paylaşım denetimi ve bağ yazıcısı yalnız hesap kanıtları açıkken.
void hesap_kancalarini_kur(HostKancasi& k, const HesapKancaAyari& a);

}  // namespace kestrova
