// Görüntüleyici ve sınama istemcisinin gerçek bağlantıları: yol (`hedefe_ulas`), bilet ve oturum
// (`goruntuleyici_oturumu`) bu dosyada sürücünün ve istemcinin çağrılabilir biçimlerine bağlanır.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cekirdek/aktarim/aktarim_paylasimi.hpp"
#include "kestrova/goruntuleyici/baglan_surucu.hpp"
#include "kestrova/goruntuleyici/sina_istemci.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

namespace kestrova {

// Görüntüleyici sürecinin her denemede oturuma verdiği süreç boyu girdiler.
struct GoruntuleyiciBaglami {
  std::string sifre;
  // Bu bilgisayarın klavye düzeni kodu (merhabaya girer). Süreç açılırken ayrı bir iş parçacığında
  // sorulur; her deneme onu istemci ucunu kurduktan sonra alır (sorgu sürüyorsa bekler). Hata:
  // pencere açılamayacak (pencere sistemine ulaşılamıyor), deneme bağlanmadan biter.
  std::function<Sonuc<std::string>()> klavye;
  // Oturumun kendi iş parçacığında açtığı iş parçacıkları (tuval hazırlığı, pano erişimi) kurulunca
  // bir kez çağrılır; pencere sistemi kitaplıkları ancak ondan sonra yüklenir (yükleme sürerken yeni
  // iş parçacığı kurulamaz, oturumun iş parçacığı beklerdi).
  std::function<void()> oturum_kuruldu;
  std::shared_ptr<CihazKimligi> kimlik;
  std::optional<std::uint32_t> kendi_numara;
  std::shared_ptr<AsenkronKanal<Resim>> kareler;
  // Verilmişse resimler `kareler` yerine doğrudan buna gider (pencere).
  ResimTeslimIslevi resim_teslimi;
  std::shared_ptr<std::atomic<std::uint32_t>> gecikme;
  std::shared_ptr<AktarimPaylasimi> aktarim;
};

HedefeUlasIslevi varsayilan_hedefe_ulas();
// Cihaz kaydı varsa hesap sunucusundan bağlantı bileti (`bilet_al`); kayıt yoksa ya da çağrı
// herhangi bir biçimde başarısızsa yok (oturum şifreyle kanıtlar).
BiletAlici varsayilan_bilet_al();
OturumIslevi goruntuleyici_oturum_islevi(GoruntuleyiciBaglami b);
std::function<void()> dosya_istegi_islevi(const GoruntuleyiciBaglami& b);
SinaOturumIslevi sina_oturum_islevi();

}  // namespace kestrova
