// Ağ ad alanlarının kurulumu (GoogleTest'siz; sınamalar ve ölçümler kullanır): testin ad alanındaki
// veth çifti, çiftin öteki ucunu kendi ad alanına taşıyan komşu ve bir programın kendini yeni bir
// ağ ad alanında yeniden çalıştırması. Yerel ağ yayınları yalnız bunların içinde yapılır.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/ortak/program_ortak.hpp"

namespace kestrova::test {

// `ip` komutu (boşlukla ayrılmış argümanlar); başarılıysa true.
bool ip_komutu(const std::string& satir);

// Bu sürecin ağ ad alanında geri döngüyü, veth çiftini (kv0 10.71.0.1/24, kv1 10.71.0.2/24) ve
// kv0'dan öntanımlı yolu kurar. Olmayan adım hata metni olarak döner.
std::optional<std::string> veth_cifti_kur(bool yalniz_geri_dongu = false);

// Süreç `unshare -n` ile yeniden çalıştırılmış bir kopyada mı (ortamdaki işaretle).
bool ag_alaninda_mi();
// Bu programı (`/proc/self/exe`, verilen argümanlarla) yeni bir ağ ad alanında yeniden çalıştırır
// ve çıkış kodunu verir; ad alanı açılamıyorsa (unshare ya da ip yok) boş. `bagla`: bağlama ad
// alanı da (`unshare -n -m`). Root değilse kullanıcı ad alanıyla denenir.
std::optional<int> ag_alaninda_yeniden_calistir(const std::vector<std::string>& argumanlar, bool bagla = false);

// Ad alanındaki kopyanın bekçisi: kopya nasıl biterse bitsin (dönüş, exit(), sinyal) ad alanında
// kalan bütün süreçleri öldürür; yoksa exit() ile biten bir testin host'ları, X sunucuları ve
// servisleri sonraki testlerin yanında çalışmayı sürdürürdü. İçerideki kopya bir kez başlatır
// (ikinci çağrı bir şey yapmaz); bekçi bu programın kendisidir, `bekci_olarak_calis` ile ayırt edilir.
void ag_alani_bekcisini_baslat();
// Ortamda bekçi işareti varsa bekçi olarak çalışır ve true döner (programın ana işlevi çıkar).
bool bekci_olarak_calis();

// veth çiftinin kv1 ucunu yeni bir ağ ad alanına taşıyan komşu: iki ad alanı öntanımlı yolu
// olmayan tek bir yerel ağdır (10.71.0.0/24, yayın geçer). Bu yandaki öntanımlı yol kaldırılır.
// `veth_cifti_kur`dan sonra, testin kendi ad alanında kurulur; nesne yok olunca komşu ad alanı
// (tutucu süreciyle) kapanır, içinde başlatılan programlar onu kendileri bitene dek tutar.
class KomsuAgAlani {
 public:
  KomsuAgAlani();
  KomsuAgAlani(const KomsuAgAlani&) = delete;
  KomsuAgAlani& operator=(const KomsuAgAlani&) = delete;
  ~KomsuAgAlani();

  bool hazir() const { return hata_.empty(); }
  const std::string& hata() const { return hata_; }
  // Komşunun adresi: "10.71.0.2".
  static std::string adres() { return "10.71.0.2"; }
  // Komşu ad alanında çalışacak bir komutun argümanları: nsenter ile, programın kendi argümanları
  // sonda (`CalisanProgram("nsenter", komut(...))`).
  std::vector<std::string> komut(const std::string& program, const std::vector<std::string>& argumanlar) const;

 private:
  std::unique_ptr<CalisanProgram> tutucu_;
  std::string hata_;
};

}  // namespace kestrova::test
