// Bağlan sayfasının başka yerlerden de çağrılan parçaları: numara kartının düğmeleri, kopyalama
// bağlantısı (adres defterinin yan sütunu), bağlan kutusu, giden oturum satırları ve kurulum ve
// güncelleme şeritleri. Kararları `baglan_modeli`ndedir.
#pragma once

#include <vector>

#include "kestrova/arayuz/tema.hpp"
#include "kestrova/arayuz/uygulama.hpp"

namespace kestrova::ana {

// "Yenile" (yeni geçici şifre) ve "Kopyala" (numara ve şifre).
void kimlik_karti_dugmeleri(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler);
// Aynı kopyalama, bağlantı görünümünde ("Kopyala" / "Kopyalandı").
void kopyala_baglantisi(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler);

// Bağlan kutusu ve öneri açılır penceresi; en çok bir eylem koyar.
void hedef_kutusu(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler, float genislik);
// Orta sütunun gövdesi: bağlan kutusu, her giden oturum için bir satır, şeritler.
void hedef_ve_oturumlar(float genislik, Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler);
// Bir giden oturumun satırı: çark ve durum metni.
void oturum_satiri(Uygulama& u, const BaslatilanBaglanti& b, const Palet& p);

// Güncelleme şeridi (en çok bir) ve kurulum şeridi; düğmelerin işlerini de yapar.
void kurulum_seridi(Uygulama& u, const Palet& p, std::vector<Eylem>& eylemler, float genislik);

}  // namespace kestrova::ana
