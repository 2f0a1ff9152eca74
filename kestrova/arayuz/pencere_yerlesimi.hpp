// Açılışta pencerenin yeri ve boyu: pencere yöneticisinin çerçevesi dahil dış dikdörtgen ekranın
// çalışma alanına (görev çubukları dışı) sığdırılır. Dış boy alandan büyükse iç boy küçülür, en
// küçük boyun altına inmeden; dış dikdörtgen alanın ortasına konur. En küçük boy bile sığmıyorsa
// dış dikdörtgenin sol üst köşesi alanın sol üst köşesindedir (başlık çubuğu ve sol kenar görünür
// kalır, taşan sağ ve alttır).
//
// Gösterilişten sonraki denetim (`AcilisDenetimi`): pencere yöneticisi pencereyi kendi çerçevesine
// alıp yerini kendi kurallarıyla verir; çerçevenin gerçek kenarları ancak o zaman bilinir. Denetim
// süreye değil yöneticinin yanıtlarına bağlıdır: pencere eşlenince (yönetici onu yerleştirip
// gösterince) bir kez, sonra her düzeltme isteğinin yanıtında bir kez bakılır. Yanıt, istekten sonra
// doğan ilk yapılandırma bildirimidir (yönetici her yapılandırma isteğine gerçek ya da yapay bir
// bildirimle yanıt verir): istekten önce doğan bildirimler yöneticinin eski işlerinindir, onlarda
// bakılan yer eskidir. Çerçeve alana sığınca ya da üç düzeltmeden sonra denetim biter; kullanıcının
// sonraki taşımalarına karışılmaz.
//
// Saf işlevler (pencere sistemi yok); birimler pikseldir.
#pragma once

#include <optional>

#include "kestrova/arayuz/pencere.hpp"

namespace kestrova {

// Pencere yöneticisinin çerçevesinin dört kenarı (başlık çubuğu üsttedir).
struct CerceveKenarlari {
  float sol = 0, sag = 0, ust = 0, alt = 0;
  bool operator==(const CerceveKenarlari&) const = default;
};

struct PencereYerlesimi {
  PencereBoyutu ic;  // iç boy
  float dis_x = 0;   // dış dikdörtgenin sol üst köşesi
  float dis_y = 0;
  bool operator==(const PencereYerlesimi&) const = default;
};

PencereYerlesimi calisma_alanina_yerlestir(PencereBoyutu ic, std::optional<PencereBoyutu> en_kucuk,
                                           CerceveKenarlari kenar, CalismaAlani alan);

// Dış dikdörtgen çalışma alanının içinde mi (yarım piksel payla).
bool alanin_icinde(const PencereDikdortgeni& dis, CalismaAlani alan);

// Dış dikdörtgen, yerleştirmenin vereceği yerde ve boyda mı (yarım piksel payla); değilse yeniden
// yerleştirilmelidir.
bool yerlesime_uyuyor(const PencereDikdortgeni& dis, const PencereYerlesimi& y, CerceveKenarlari kenar);

// Gösterilişten sonraki yer denetiminin kararları. İsteklerin ve bildirimlerin sıra numaraları
// pencere sisteminin bağlantısınındır: bir bildirimin numarası, sunucunun o bildirim doğarken işlemiş
// olduğu son isteğimizinkidir.
class AcilisDenetimi {
 public:
  static constexpr int EN_COK_DUZELTME = 3;

  // İlk gösteriliş: denetim eşlenmeyi bekler (uygulama yeri kendisi verirse `bitir`).
  void baslat() { durum_ = Durum::EslenmeBekliyor; }
  // Pencere eşlendi; şimdi bakılmalıysa true (yalnız ilk eşlenişte).
  bool eslendi();
  // Bakılan yer alana uygun mu. Değilse ve düzeltme hakkı varsa true: çağıran yeni yeri ister,
  // isteğin sıra numarasıyla `istek_gonderildi`yi çağırır. Öteki durumlarda denetim biter.
  bool bakildi(bool uygun);
  void istek_gonderildi(unsigned long sira);
  // Pencerenin bir yapılandırma bildirimi: bekleyen düzeltmenin yanıtıysa true (şimdi bakılmalı).
  bool bildirim(unsigned long sira);
  void bitir() { durum_ = Durum::Bitti; }
  bool acik() const { return durum_ != Durum::Yok && durum_ != Durum::Bitti; }
  bool eslenme_bekliyor() const { return durum_ == Durum::EslenmeBekliyor; }
  int duzeltme() const { return duzeltme_; }

 private:
  enum class Durum { Yok, EslenmeBekliyor, Bakiliyor, YanitBekliyor, Bitti };
  Durum durum_ = Durum::Yok;
  int duzeltme_ = 0;
  unsigned long bekleyen_ = 0;
};

}  // namespace kestrova
