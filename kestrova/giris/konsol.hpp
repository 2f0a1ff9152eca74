// Konsol bağlantısı: pencereli olarak derlenen program, konsol komutları yazabilsin diye onu
// başlatan programın konsoluna bağlanır; pencere kipleri, konsolu başka süreç paylaşmıyorsa onu
// bırakır.
#pragma once

namespace kestrova {

// Standart çıktı yoksa üst sürecin konsoluna bağlanır; hatalar yok sayılır.
void konsola_baglan();
// Konsolu yalnız bu süreç kullanıyorsa bırakır; hatalar yok sayılır.
void konsoldan_ayril();

// Uçbirimde yazılan şifre ekranda görünmesin: standart girdi bir uçbirimse nesne yaşadıkça yazılanın
// yankısı kapalıdır (satır sonu yine yankılanır); nesne yok olunca, süreç bir sinyalle biterken de,
// uçbirim eski hâline döner. Standart girdi boru ya da dosyaysa hiçbir şey yapmaz.
class YankiKapali {
 public:
  YankiKapali();
  ~YankiKapali();
  YankiKapali(const YankiKapali&) = delete;
  YankiKapali& operator=(const YankiKapali&) = delete;

 private:
  bool kapatti_ = false;
};

}  // namespace kestrova
