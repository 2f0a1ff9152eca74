// Ana pencerenin sayfalarının ve iletişim pencerelerinin giriş noktaları. Orta alan
// (`sayfa_ciz`) sayfaları, pencere gövdesi (`pencere_govdesi`) pencereleri buradan çağırır.
// Her pencere işlevi kendi durum kaydını (her karede yerinde değişir) ve `kapansin`ı alır; bu
// bayrak kalkınca pencere karenin sonunda kapanır. Çizerken bağlantı başlatmak, sayfa değiştirmek
// ya da başka pencere açmak `eylemler`e bir `Eylem` eklenerek yapılır.
#pragma once

#include <vector>

#include "kestrova/arayuz/tema.hpp"
#include "kestrova/arayuz/uygulama_turleri.hpp"

namespace kestrova::ana {

struct Uygulama;

// ---- Sayfalar ----

// Bağlan sayfası (bu bilgisayarın kartı, bağlan kutusu, başlatıcılar, güncelleme şeridi).
void baglan_sayfasi(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler);
// Geçmiş sayfasının sütunu (son bağlantılar, bu ağdaki bilgisayarlar).
void gecmis_sutunu(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler);
// Ayarlar sayfası (bölümler ve kaydetme).
void ayar_sayfasi_ciz(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler);
// Ayarların "Hesap" bölümü.
void hesap_ayarlari(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler);

// Adres defteri: kasa açıkken yan sütun, ayrıntı sütunu ve kayıt listesi; görünüm yoksa ya da
// kasası kapalıysa durum sütunu (giriş, yükleniyor, kasayı aç, kasayı kur). Sütunlar karenin
// başında alınmış görünümün kopyasıyla çizilir.
void yan_sutun(Uygulama& u, const DefterGorunumu& g, const Palet& p, std::vector<Eylem>& eylemler);
void detay_sutunu(Uygulama& u, const DefterGorunumu& g, const Palet& p, std::vector<Eylem>& eylemler);
void liste_sutunu(Uygulama& u, const DefterGorunumu& g, const Palet& p, std::vector<Eylem>& eylemler);
void kasa_durumu_sutunu(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler);

// ---- İletişim pencereleri (`Pencere`'nin türleri sırasıyla) ----

void sifre_kaydet_penceresi(Uygulama& u, const Palet& p, pencereler::SifreKaydet& durum, bool& kapansin,
                            std::vector<Eylem>& eylemler);
void hesap_penceresi(Uygulama& u, const Palet& p, pencereler::Hesap& durum, bool& kapansin,
                     std::vector<Eylem>& eylemler);
void kalici_sifre_penceresi(Uygulama& u, const Palet& p, pencereler::KaliciSifre& durum, bool& kapansin,
                            std::vector<Eylem>& eylemler);
void kayit_penceresi(Uygulama& u, const Palet& p, pencereler::Kayit& durum, bool& kapansin,
                     std::vector<Eylem>& eylemler);
void sube_penceresi(Uygulama& u, const Palet& p, pencereler::Sube& durum, bool& kapansin,
                    std::vector<Eylem>& eylemler);
void kasa_sifresi_penceresi(Uygulama& u, const Palet& p, pencereler::KasaSifresi& durum, bool& kapansin,
                            std::vector<Eylem>& eylemler);
void takma_ad_penceresi(Uygulama& u, const Palet& p, pencereler::TakmaAd& durum, bool& kapansin,
                        std::vector<Eylem>& eylemler);
void csv_penceresi(Uygulama& u, const Palet& p, pencereler::Csv& durum, bool& kapansin, std::vector<Eylem>& eylemler);
void varkent_penceresi(Uygulama& u, const Palet& p, pencereler::Varkent& durum, bool& kapansin,
                       std::vector<Eylem>& eylemler);
void etiketler_penceresi(Uygulama& u, const Palet& p, pencereler::Etiketler& durum, bool& kapansin,
                         std::vector<Eylem>& eylemler);
void numara_yenile_penceresi(Uygulama& u, const Palet& p, pencereler::NumaraYenile& durum, bool& kapansin,
                             std::vector<Eylem>& eylemler);
void sube_sil_penceresi(Uygulama& u, const Palet& p, pencereler::SubeSil& durum, bool& kapansin,
                        std::vector<Eylem>& eylemler);
void gozetimsiz_erisim_penceresi(Uygulama& u, const Palet& p, pencereler::GozetimsizErisim& durum, bool& kapansin,
                                 std::vector<Eylem>& eylemler);
void gorunen_ad_penceresi(Uygulama& u, const Palet& p, pencereler::GorunenAd& durum, bool& kapansin,
                          std::vector<Eylem>& eylemler);
// Gelen bağlantı isteği kaydını değiştiremez: alanları değerle alır.
void baglanti_istegi_penceresi(Uygulama& u, const Palet& p, pencereler::BaglantiIstegi durum, bool& kapansin,
                               std::vector<Eylem>& eylemler);
void paylas_penceresi(Uygulama& u, const Palet& p, pencereler::Paylas& durum, bool& kapansin,
                      std::vector<Eylem>& eylemler);

}  // namespace kestrova::ana
