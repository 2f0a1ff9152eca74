// Ana pencerenin adres defteri istemcisi ve hesap, paylaşım ve güncelleme çağrıları: pencerenin
// işleri bunları yalnız bu arayüzlerden çağırır. Yerleşik gerçekleme (`yerlesik_dis_islemler`)
// adres defteri istemcisini cihazın hesap kaydından açar (`sunucu_defteri`); paylaşım ve güncelleme
// çağrılarını hatayla yanıtlar. Sınamalar bellekte çalışan bir gerçeklemeyle
// (`tests/ortak/sahte_dis_islemler.hpp`) kendilerininkini verir.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cekirdek/tel/hata.hpp"
#include "cekirdek/tel/ikili.hpp"
#include "kestrova/arayuz/uygulama_turleri.hpp"

namespace kestrova::ana {

// Hesap sunucusundaki adres defterinin istemcisi. Düz nesnedir; pencere onu `DefterTutucu`nun
// kilidinin arkasında tutar ve her adres defteri işi kilidi işi boyunca tutar.
class DefterIstemcisi {
 public:
  virtual ~DefterIstemcisi() = default;
  // İstemci ham defteri tutuyor mu (ilk başarılı okumadan sonra).
  virtual bool ham_var() const = 0;
  // Bütün defteri okur, ham defteri saklar ve görünümü kurar.
  virtual Sonuc<DefterGorunumu> defteri_yenile() = 0;
  // Saklanan ham defterden görünüm (istek yok).
  virtual DefterGorunumu gorunum_kur() = 0;
  virtual Sonuc<std::string> kayit_kaydet(const std::optional<std::string>& id, const std::optional<std::string>& sube,
                                          const KayitIcerik& icerik) = 0;
  virtual Bos kaydi_sil(const std::string& id) = 0;
  virtual Bos subeyi_sil(const std::string& id) = 0;
  virtual Sonuc<std::string> sube_kaydet(const std::optional<std::string>& id, const std::string& ad) = 0;
  virtual Bos ozel_sube_olustur(const std::string& ad, const std::string& sifre,
                                const std::vector<std::string>& kisiler) = 0;
  virtual Bos subeyi_ozellestir(const std::string& id, const std::string& sifre,
                                const std::vector<std::string>& kisiler) = 0;
  virtual Bos kasayi_ac(const std::string& sifre) = 0;
  virtual Bos sube_kilidini_ac(const std::string& id, const std::string& sifre) = 0;
  virtual Bos kasa_sifresini_belirle(const std::string& sifre) = 0;
  virtual Bos etiketleri_kaydet(const std::vector<Etiket>& etiketler) = 0;
  virtual Sonuc<std::vector<DefterKisisi>> kisileri_al() = 0;
  virtual Sonuc<std::uint64_t> kayitlari_toplu_ekle(const std::vector<IceAktarimSatiri>& satirlar) = 0;
  // (defterde numarası olmayan makineler, sunucunun listelediği makine sayısı)
  virtual Sonuc<std::pair<std::vector<IceAktarimSatiri>, std::uint64_t>> mdm_makineleri_al() = 0;
  virtual Bos numarayi_kaydet(const std::string& hedef, const std::string& ad, const std::string& sifre) = 0;
  // Sunucunun sakladığı tam takma ad.
  virtual Sonuc<std::string> takma_ad_kaydet(const std::string& ad, std::uint32_t numara) = 0;
  // "DELETE" "ad": bu bilgisayarın takma adını sunucudan siler.
  virtual Bos takma_adi_sil() = 0;
};

// Pencerenin ve işlerin paylaştığı kilitli istemci.
struct DefterTutucu {
  std::mutex kilit;
  std::unique_ptr<DefterIstemcisi> istemci;
};

// Hesap girişinin sonucu.
struct GirisCevabi {
  enum class Tur : std::uint8_t { Girildi, KodGerekli, KurulumGerekli };
  Tur tur = Tur::Girildi;
  CihazKaydi kayit;  // Girildi
  std::string bilet, sir, otpauth;
};

// Adres defterinin açılışı ve hesap, paylaşım, güncelleme çağrıları. Hepsi engelleyicidir ve iş
// iş parçacıklarından çağrılır (yalnız `defter_ac` ve `kisisel_kimlik_yap` UI iş parçacığından).
class DisIslemler {
 public:
  virtual ~DisIslemler() = default;
  // Cihazın hesaptaki kaydından adres defteri istemcisi; kayıt yoksa yok.
  virtual std::unique_ptr<DefterIstemcisi> defter_ac(const Bayt32& kimlik_anahtari) = 0;
  // Saklanan giriş kaydı (pencere açılırken).
  virtual std::optional<CihazKaydi> giris_kaydi() = 0;
  virtual std::optional<KisiselKimlik> kisisel_kimlik_yap(const CihazKaydi& kayit, const Bayt32& kimlik_anahtari) = 0;

  virtual Sonuc<GirisCevabi> giris_yap(const std::string& eposta, const std::string& parola,
                                       const std::string& bilgisayar, const Bayt32& kimlik_anahtari) = 0;
  virtual Sonuc<CihazKaydi> totp_dogrula(const std::string& bilet, const std::string& kod,
                                         const std::string& bilgisayar, const Bayt32& kimlik_anahtari) = 0;
  virtual Sonuc<CihazKaydi> totp_onayla(const std::string& bilet, const std::string& kod,
                                        const std::string& bilgisayar, const Bayt32& kimlik_anahtari) = 0;
  virtual Sonuc<CihazKaydi> sosyal_giris_bekle(std::shared_ptr<SosyalGiris> giris,
                                               std::shared_ptr<std::atomic<bool>> iptal,
                                               const std::string& bilgisayar, const Bayt32& kimlik_anahtari) = 0;
  virtual Bos hesap_ac(const std::string& ad, const std::string& eposta) = 0;

  virtual Sonuc<Bilgisayarlarim> bilgisayarlarimi_al(const KisiselKimlik& kimlik) = 0;
  virtual Bos paylas(const KisiselKimlik& kimlik, std::uint32_t numara, const std::string& eposta,
                     const std::string& izin, bool sor, std::optional<std::uint32_t> sure_dk) = 0;
  virtual Sonuc<std::vector<Kisi>> paylasim_kisilerini_al(const KisiselKimlik& kimlik, std::uint32_t numara) = 0;
  virtual Bos paylasimi_kaldir(const KisiselKimlik& kimlik, const std::string& paylasim_id) = 0;
  virtual Bos uzak_bag_baslat(const KisiselKimlik& kimlik, std::uint32_t numara, const std::string& kalici) = 0;
  virtual Bos uzak_bagi_kaldir(const KisiselKimlik& kimlik, std::uint32_t numara) = 0;

  virtual Sonuc<Surum> surum_denetle() = 0;
  virtual Sonuc<std::optional<Surum>> guncelleme_var_mi() = 0;
  virtual Sonuc<std::filesystem::path> guncellemeyi_indir(const Surum& surum, std::atomic<std::uint64_t>& ilerleme) = 0;
  virtual Bos guncellemeyi_kur(const std::filesystem::path& dosya) = 0;
  virtual void guncelleme_artiklarini_sil() = 0;
};

// Bu yapının gerçeklemesi: adres defteri istemcisi yok, giriş kaydı `cihaz-kaydi.json`dan; giriş,
// hesap açma, bilgisayarlar ve paylaşımlar hesap sunucusuyla (kestrova/hesap), sürüm denetimi,
// indirme ve kurulum güncelleme sunucusuyla.
std::shared_ptr<DisIslemler> yerlesik_dis_islemler();

}  // namespace kestrova::ana
