// Konsol bağlantısı: pencereli olarak derlenen program, konsol komutları yazabilsin diye onu
// başlatan programın konsoluna bağlanır; pencere kipleri, konsolu başka süreç paylaşmıyorsa onu
// bırakır.
#pragma once

namespace kestrova {

// Standart çıktı yoksa üst sürecin konsoluna bağlanır; hatalar yok sayılır.
void konsola_baglan();
// Konsolu yalnız bu süreç kullanıyorsa bırakır; hatalar yok sayılır.
void konsoldan_ayril();

}  // namespace kestrova
