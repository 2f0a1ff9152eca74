// Ana pencerenin değer türleri: sayfa (`Sayfa`), bekleyen iletişim penceresi (`Pencere`), pencere
// eylemi (`Eylem`) ve arka plan işlerinin sonucu (`IsSonucu`).
//
// Bu türler `kestrova::ana` ad alanındadır: pencere katmanının yerel penceresi de `Pencere` adını
// taşır (`kestrova::Pencere`, pencere.hpp); ana pencerenin kodunda yalın `Pencere` iletişim
// penceresidir. Başlık ImGui'siz ve Asio'suzdur; sayfalar, menüler ve sınamalar içerebilir.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cekirdek/oturum/host_olayi.hpp"
#include "kestrova/defter/gorunum.hpp"
#include "kestrova/defter/ice_aktarim.hpp"
#include "kestrova/hesap/cihaz_kaydi.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"

namespace kestrova {
struct SosyalGiris;
}

namespace kestrova::ana {

// Başarılı değer ya da kullanıcıya gösterilecek hata metni.
template <class T>
using YaDaHata = std::variant<T, std::string>;

// ---- Sayfa ----

// Orta alanda gösterilen sayfa. `Sube` bir şube kimliği taşır.
struct Sayfa {
  enum class Tur : std::uint8_t { Baglan, TumBilgisayarlar, SikKullanilanlar, Cevrimici, Gecmis, Sube, Subesiz, Ayarlar };
  Tur tur = Tur::Baglan;
  std::string sube_id;  // yalnız `Sube`de

  static Sayfa baglan() { return {}; }
  static Sayfa sube(std::string id) { return {Tur::Sube, std::move(id)}; }
  // Üst çubuktaki sekmesi: 0 "Bağlan", 1 "Adres defteri", 2 "Geçmiş", 3 "Ayarlar".
  std::uint8_t sekme() const;
  // Adres defterinin görünümlerinden biri mi (tüm, sık, çevrimiçi, şube, şubesiz).
  bool defter_gorunumu_mu() const;
  bool operator==(const Sayfa&) const = default;
};

// ---- Pencereler ----

// İş başlatan her pencerenin bekleme bayrağı ve hata metni.
struct IsDurumu {
  bool bekliyor = false;
  std::optional<std::string> hata;
  bool operator==(const IsDurumu&) const = default;
};

// Şube penceresinin kişi listesinin bir satırı.
struct SubeKisisiSecimi {
  std::string id;
  std::string ad;
  bool ben = false;
  bool secili = false;
  bool operator==(const SubeKisisiSecimi&) const = default;
};

namespace pencereler {
// 0: karşı tarafın şifresini sorar, hatırlama seçenekleriyle.
struct SifreKaydet {
  IsDurumu is;
  std::string hedef;
  std::string sifre;
  std::string ad;
  bool hatirla = true;       // bağlanınca şifreyi sakla
  bool kasaya_yaz = true;    // kasa açıksa adres defterine
  bool odak = true;          // şifre alanı bir sonraki karede klavye odağını alır
};
// 1: hesap (giriş ve öteki hesap panelleri).
struct Hesap {
  IsDurumu is;
  std::shared_ptr<SosyalGiris> tarayici_girisi;  // bekleyen tarayıcıyla giriş
  std::shared_ptr<std::atomic<bool>> tarayici_iptal;
  std::string iki_adim_bileti;
  std::string kurulum_sirri;
  std::string otpauth_adresi;
  bool eposta_gonderildi = false;
  bool kurulum_adimi = false;  // iki adımlı doğrulamanın kurulum adımı
  std::string eposta, parola, kod, ad;
  bool kayit_modu = false;      // giriş yerine hesap açma formu
  std::string tarayici_adresi;  // tarayıcıda açılan giriş adresi (bekleme görünümünün bağlantısı)
  std::string saglayici_adi;    // "Google" ya da "Apple"
};
// 2: kalıcı şifre.
struct KaliciSifre {
  IsDurumu is;
  std::string sifre, tekrar;
};
// 3: adres defteri kaydının düzenleyicisi.
struct Kayit {
  IsDurumu is;
  std::optional<std::string> id;
  KayitTuru tur = KayitTuru::Kestrova;
  std::string ad, adres, port;
  std::string kullanici;
  std::vector<std::string> etiketler;
  std::string notlar;
  std::optional<std::string> sifre;
  std::optional<std::string> sube_id;
  std::string sube_metni;  // kapalı şube seçicisinde görünen
  bool port_var = false;   // Uzak Masaüstü ve SSH türlerinde
  std::vector<SubeGorunumu> subeler;
  std::string yeni_etiket;  // etiket düzenleyicisinde yazılan yeni etiket
};
// 4: şube oluşturma ya da düzenleme.
struct Sube {
  enum class Kip : std::uint8_t { YenidenAdlandir, Kisiler };
  IsDurumu is;
  Kip kip = Kip::YenidenAdlandir;
  std::optional<std::string> id;
  std::string ad;
  std::string sifre;
  std::string sifre_tekrar;
  bool kisiler_yuklendi = false;
  std::vector<SubeKisisiSecimi> kisiler;
  bool ozel = false;
};
// 5: kasa şifresini değiştir.
struct KasaSifresi {
  IsDurumu is;
  std::string sifre, tekrar;
};
// 6: takma ad.
struct TakmaAd {
  IsDurumu is;
  std::string ad;    // '@' öncesi
  std::string tam;   // karşılaştırma için tam metin
};
// 7: CSV içe aktarımı.
struct Csv {
  IsDurumu is;
  CsvDosyasi dosya;
};
// 8: cihaz yönetimi içe aktarımı.
struct Varkent {
  IsDurumu is;
  std::vector<IceAktarimSatiri> satirlar;
  std::uint64_t makine_sayisi = 0;
  bool yukleniyor = false;
};
// 9: etiketler.
struct Etiketler {
  IsDurumu is;
  std::vector<Etiket> etiketler;
  std::string yeni_ad;  // eklenecek etiket
  Renk yeni_renk = Renk::Mavi;
};
// 10: bu bilgisayarın numarasını yenile.
struct NumaraYenile {
  IsDurumu is;
};
// 11: silme onayı (şube ya da kayıt).
struct SilinecekSube {
  std::string id, ad;
  bool ozel = false;
};
struct SilinecekKayit {
  std::string id, ad;
};
struct SubeSil {
  IsDurumu is;
  std::variant<SilinecekSube, SilinecekKayit> hedef;
};
// 12: gözetimsiz erişim (hizmet).
struct GozetimsizErisim {
  IsDurumu is;
  bool kurulu = false;  // pencere açılırken hizmet kuruluydu (kaldırma kipi)
};
// 13: görünen ad.
struct GorunenAd {
  IsDurumu is;
  std::string ad;
};
// 14: gelen bağlantı isteği (host pencerenin kendi sürecindeyken).
struct BaglantiIstegi {
  std::string ad;
  std::uint64_t kimlik = 0;
  std::chrono::steady_clock::time_point acilis{};
};
// 15: bir bilgisayarı paylaş.
struct Paylas {
  IsDurumu is;
  std::uint32_t numara = 0;
  std::string etiket;
  bool yalniz_firma_ici = false;
  std::optional<std::string> on_metin;
  std::optional<std::uint32_t> sure_dk;
  std::vector<Kisi> kisiler;
  std::optional<std::pair<std::string, bool>> mesaj;  // metin, hata mı
  std::optional<std::string> kalici;                 // kalıcı şifre girişi
  bool kalici_gerekli = false;
  std::string eposta;
  bool tam_izin = true;
  bool sor = false;
  bool kisiler_yuklendi = false;  // kişi listesi geldi (gelene dek çark)
};
}  // namespace pencereler

// Ana pencerenin bekleyen iletişim penceresi; 16 tür, bu sırayla.
struct Pencere {
  using Deger = std::variant<pencereler::SifreKaydet, pencereler::Hesap, pencereler::KaliciSifre, pencereler::Kayit,
                             pencereler::Sube, pencereler::KasaSifresi, pencereler::TakmaAd, pencereler::Csv,
                             pencereler::Varkent, pencereler::Etiketler, pencereler::NumaraYenile,
                             pencereler::SubeSil, pencereler::GozetimsizErisim, pencereler::GorunenAd,
                             pencereler::BaglantiIstegi, pencereler::Paylas>;
  Deger deger;

  template <class T>
  T* al() {
    return std::get_if<T>(&deger);
  }
  template <class T>
  const T* al() const {
    return std::get_if<T>(&deger);
  }
  // İş başlatan pencerenin iş durumu; onay isteği penceresinde yok.
  IsDurumu* is();
};

// Metin o pencerenin hata metni olur, bekleme bayrağı iner.
void pencereye_hata_yaz(Pencere& pencere, std::string metin);

// ---- Eylemler ----

namespace eylemler {
struct SayfaAc {
  Sayfa sayfa;
};
struct KaydaBaglan {
  std::string kayit_id;
};
struct HedefeBaglan {
  std::string hedef;
  std::string ad;
};
struct SikKullanilanDegistir {
  std::string kayit_id;
};
struct PencereAc {
  Pencere pencere;
};
struct MdmListesiniAl {};
struct Kopyala {
  std::string metin;
  std::string anahtar;
};
struct SifreyiYenile {};
struct AgiTara {};
struct KaydiSil {
  std::string kayit_id;
};
struct SubeyiSil {
  std::string sube_id;
};
struct KasayiAc {
  std::string sifre;
};
struct SubeKilidiniAc {
  std::string sube_id;
  std::string sifre;
};
struct CikisYap {};
struct PaylasimlariAc {
  std::string etiket;
  std::uint32_t numara = 0;
};
struct PaylasPenceresiAc {
  std::string etiket;
  std::optional<std::string> metin;
  std::uint32_t numara = 0;
};
struct UzakBagiKaldir {
  std::string ad;
  std::uint32_t numara = 0;
};
struct PaylasimiKaldir {
  std::string paylasim_id;
  std::string ad;
};
}  // namespace eylemler

// Pencerenin eylemi; 18 tür, bu sırayla. Bileşenler çizerken durumu değiştirmez, eylem koyar.
struct Eylem {
  using Deger = std::variant<eylemler::SayfaAc, eylemler::KaydaBaglan, eylemler::HedefeBaglan,
                             eylemler::SikKullanilanDegistir, eylemler::PencereAc, eylemler::MdmListesiniAl,
                             eylemler::Kopyala, eylemler::SifreyiYenile, eylemler::AgiTara, eylemler::KaydiSil,
                             eylemler::SubeyiSil, eylemler::KasayiAc, eylemler::SubeKilidiniAc, eylemler::CikisYap,
                             eylemler::PaylasimlariAc, eylemler::PaylasPenceresiAc, eylemler::UzakBagiKaldir,
                             eylemler::PaylasimiKaldir>;
  Deger deger;

  template <class T>
  const T* al() const {
    return std::get_if<T>(&deger);
  }
};

// ---- İş sonuçları ----

// Yerel ağ taramasının bulduğu bir host: yanıtın geldiği adres ve duyurudaki kapı, numara, ad.
struct YerelBilgisayar {
  std::string ip;  // IPv4 ya da IPv6 metni
  std::uint16_t port = 0;
  std::uint32_t numara = 0;
  std::string ad;
  bool operator==(const YerelBilgisayar&) const = default;
};

// Adres defterindeki bir kişi (şube kişileri).
struct DefterKisisi {
  std::string id;
  std::string ad;
  bool ben = false;
  bool operator==(const DefterKisisi&) const = default;
};

namespace sonuclar {
struct HostOlayi {
  kestrova::HostOlayi olay;
};
struct YerelAg {
  std::vector<YerelBilgisayar> bilgisayarlar;
};
struct GoruntuleyiciBaglandi {
  std::string ad;
  std::uint64_t kimlik = 0;
  std::uint32_t numara = 0;
};
struct KaliciKullanildi {
  std::uint64_t kimlik = 0;
};
struct GoruntuleyiciBitti {
  std::optional<std::string> hata;
  std::uint64_t kimlik = 0;
};
// Giriş yapıldı (kayıt), çıkış yapıldı (kayıt yok) ya da hata metni.
struct Giris {
  YaDaHata<std::optional<CihazKaydi>> durum;
};
struct KodGerekli {
  std::string bilet;
};
struct IkiAdimKurulumu {
  std::string bilet, sir, otpauth;
};
struct HesapAcildi {
  std::optional<std::string> hata;
};
struct DefterSonucu {
  YaDaHata<DefterGorunumu> gorunum;
};
struct SubeKisileri {
  YaDaHata<std::vector<DefterKisisi>> kisiler;
};
struct MdmListesi {
  YaDaHata<std::pair<std::vector<IceAktarimSatiri>, std::uint64_t>> liste;
};
struct YoneticiIsi {
  std::optional<std::string> hata;
};
struct OnayIstegi {
  std::uint64_t kimlik = 0;
  std::string ad;
  std::uint32_t numara = 0;
};
struct OnayGeriAlindi {
  std::uint64_t kimlik = 0;
};
struct SurumKontrolu {
  std::optional<Surum> surum;
};
struct SurumDenetimi {
  YaDaHata<std::optional<Surum>> surum;
};
struct Indirme {
  YaDaHata<std::filesystem::path> dosya;
};
// Yeni takma ad, takma adın kaldırıldığı (yok) ya da hata.
struct TakmaAd {
  YaDaHata<std::optional<std::string>> takma;
};
struct CevrimiciDurumlar {
  std::map<std::uint32_t, bool> durumlar;
};
struct Bilgisayarlar {
  YaDaHata<Bilgisayarlarim> liste;
};
struct Paylasimlar {
  YaDaHata<std::vector<Kisi>> kisiler;
  std::uint32_t numara = 0;
};
struct PaylasimIslemi {
  std::string metin;
  bool hata = false;
  std::uint32_t numara = 0;
};
}  // namespace sonuclar

// İşlerin, görüntüleyici okuyucularının ve ağ görevlerinin UI iş parçacığına tek iletisi; 23 tür.
struct IsSonucu {
  using Deger = std::variant<sonuclar::HostOlayi, sonuclar::YerelAg, sonuclar::GoruntuleyiciBaglandi,
                             sonuclar::KaliciKullanildi, sonuclar::GoruntuleyiciBitti, sonuclar::Giris,
                             sonuclar::KodGerekli, sonuclar::IkiAdimKurulumu, sonuclar::HesapAcildi,
                             sonuclar::DefterSonucu, sonuclar::SubeKisileri, sonuclar::MdmListesi,
                             sonuclar::YoneticiIsi, sonuclar::OnayIstegi, sonuclar::OnayGeriAlindi,
                             sonuclar::SurumKontrolu, sonuclar::SurumDenetimi, sonuclar::Indirme, sonuclar::TakmaAd,
                             sonuclar::CevrimiciDurumlar, sonuclar::Bilgisayarlar, sonuclar::Paylasimlar,
                             sonuclar::PaylasimIslemi>;
  Deger deger;
};

using SonucKanali = SinirsizKanal<IsSonucu>;

}  // namespace kestrova::ana
