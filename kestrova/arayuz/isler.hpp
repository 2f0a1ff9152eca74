// Arka plan işleri: her başlatıcı UI iş parçacığında ön koşulunu denetler, durumu işaretler,
// sonuç göndericisini ve yenileyiciyi kopyalar ve adsız, ayrık bir iş parçacığı başlatır. İş
// parçacığı bir işlem çalıştırır, sonucu tek bir `IsSonucu` olarak gönderir ve yenileme ister.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kestrova/arayuz/uygulama.hpp"

namespace kestrova::ana {

// Adres defteri işinin işlemi: başarı ya da hata metni.
using DefterIslemi = std::function<Bos(DefterIstemcisi&)>;

// Adres defteri istemcisini açar ve ilk okumayı başlatır (istemci yoksa istemciyi ve görünümü boşaltır).
void defteri_yukle_baslat(Uygulama& u);
// Kilit altında: ham defter yoksa önce okur, sonra işlem, sonra görünüm; `DefterSonucu` gönderir.
void defter_isini_baslat(Uygulama& u, DefterIslemi islem);
void kaydi_kaydet_baslat(Uygulama& u, std::optional<std::string> id, std::optional<std::string> sube, KayitIcerik icerik);
void kayitlari_ekle_baslat(Uygulama& u, std::vector<IceAktarimSatiri> satirlar);
void kasa_sifresi_degistir_baslat(Uygulama& u, std::string sifre);
void subeyi_guncelle_baslat(Uygulama& u, std::string id, std::string sifre, std::vector<std::string> kisiler);
void sube_islemi_baslat(Uygulama& u, std::string id, std::string ad);
void ozel_sube_olustur_baslat(Uygulama& u, std::string ad, std::string sifre, std::vector<std::string> kisiler);
void sube_olustur_baslat(Uygulama& u, std::string ad);
void etiketleri_kaydet_baslat(Uygulama& u, std::vector<Etiket> etiketler);
void sube_kisilerini_getir_baslat(Uygulama& u);
void takma_ad_kaydet_baslat(Uygulama& u, std::optional<std::string> ad);
void mdm_listesini_al_baslat(Uygulama& u);
void paylas_baslat(Uygulama& u, std::uint32_t numara, std::string eposta, bool tam_izin, bool sor,
                   std::optional<std::uint32_t> sure_dk, std::optional<std::string> kalici, std::string basari_metni);
void paylasimi_kaldir_baslat(Uygulama& u, std::uint32_t numara, std::string paylasim_id, std::string basari_metni);
void paylasimlari_yukle_baslat(Uygulama& u, std::uint32_t numara);
void bilgisayarlarimi_yukle_baslat(Uygulama& u);
void uzak_bagi_kaldir_baslat(Uygulama& u, std::uint32_t numara, std::string basari_metni);
void paylasimi_kaldir_ve_yenile_baslat(Uygulama& u, std::string paylasim_id);
void guncellemeleri_denetle_baslat(Uygulama& u);
void guncellemeyi_kur_baslat(Uygulama& u);
void guncelleme_kurulumunu_baslat(Uygulama& u, std::filesystem::path dosya);
void surum_kontrol_dongusunu_baslat(Uygulama& u);
void hizmeti_kur_kaldir(Uygulama& u, bool kur);
// Hesap penceresinin işleri.
void hesap_acma_isi(Uygulama& u, std::string ad, std::string eposta);
void tarayici_girisi_isi(Uygulama& u, std::shared_ptr<SosyalGiris> giris, std::shared_ptr<std::atomic<bool>> iptal);
void giris_isi(Uygulama& u, std::string eposta, std::string parola, std::optional<std::string> bilet,
               std::string kod, bool kurulum_adimi);

// Hizmetin kurulum ya da kaldırma işinin argümanları ve başarısızlık metni.
std::vector<std::string> hizmet_isi_argumanlari(bool kur, const std::filesystem::path& veri);
std::string hizmet_isi_hata_metni(int kod, const std::filesystem::path& hizmet_klasoru);

// Bu bilgisayarın kimliğini yeniler; hizmet kuruluyken yalnız bağlantı hatasını yazar. Yenilemede
// süreç biter (`cik` verilirse o çağrılır: sınamalar için).
void numarayi_yenile(Uygulama& u, const std::function<void()>& cik = {});

}  // namespace kestrova::ana
