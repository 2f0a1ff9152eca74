// Defterin okunması ve yazımları: defteri sunucudan istemciye okumak, şube adı, kayıt, bağlantı
// şifresi, toplu ekleme ve firmanın etiket listesi; cihaz yönetimi içe aktarımının listesi.
//
// Her kayıt bu bilgisayarda, görünümün anahtar aramalarının (`sube_anahtari_al`,
// `kasa_anahtari_al`) verdiği anahtarla mühürlenir ve o anahtarın sürümüyle gönderilir; sunucu
// adları, adresleri, etiketleri ve şifreleri hiç düz görmez. İstemcinin önbelleğini yalnız
// `defteri_yenile` değiştirir (toplu ekleme ve etiketler kendi okumalarıyla biter, `numarayi_kaydet`
// önbellek yoksa önce okur). Hiçbir şey geri alınmaz: birkaç istekten oluşan bir işlem yarıda
// kalırsa sunucuda kabul edilenler kalır. Hiçbiri yinelenmez.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cekirdek/tel/hata.hpp"
#include "kestrova/defter/defter.hpp"
#include "kestrova/defter/gorunum.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"

namespace kestrova {

// Toplu eklemenin bir isteğindeki en çok satır.
inline constexpr std::size_t TOPLU_PARTI = 500;

// GET defter; okunan `Ham` istemcide öncekinin yerine geçer ve görünüm döner. Yanıt okunamazsa
// okuyucunun iletisi döner ve önbellek olduğu gibi kalır.
Sonuc<DefterGorunumu> defteri_yenile(Defter& defter);

// Kimliksiz: yeni paylaşılan şube; kimlikle: o şubenin adını değiştirir (özel şube kendi
// anahtarıyla). Ad iki uçtan kırpılır. Yanıtın `id`si, yoksa boş metin.
Sonuc<std::string> sube_kaydet(const Defter& defter, const std::optional<std::string>& sube_id, std::string_view ad);

// Kimliksiz: yeni kayıt; kimlikle: o kaydın içeriğini ve şubesini değiştirir.
Bos kayit_kaydet(const Defter& defter, const std::optional<std::string>& kayit_id,
                 const std::optional<std::string>& sube_id, const KayitIcerik& icerik);

// Başarılı bir bağlantıdan sonra şifreyi deftere koyar: hedefin (ürün türündeki) kaydına, yoksa
// şubesiz yeni bir kayda.
Bos numarayi_kaydet(Defter& defter, std::string_view hedef, std::string_view gorunen_ad, std::string_view sifre);

// Satırları ekler: eksik şubeleri kurar, her satırı şubesinin anahtarıyla mühürler ve 500'erlik
// partilerle gönderir (kasa anahtarıyla mühürlenenler bir sırada, açık özel şubelerinkiler şube
// başına ayrı partilerde, o şubenin anahtar sürümüyle), sonra defteri yeniden okur. Sonuç
// sunucunun eklediğini bildirdiği kayıt sayısı.
Sonuc<std::uint64_t> kayitlari_toplu_ekle(Defter& defter, const std::vector<IceAktarimSatiri>& satirlar);

// Firmanın etiket listesini değiştirir (kasa anahtarıyla), sonra defteri yeniden okur.
Bos etiketleri_kaydet(Defter& defter, const std::vector<Etiket>& etiketler);

// Cihaz yönetimi ürününün makineleri: defterde olmayanların satırları ve yanıttaki makine sayısı.
struct MdmListesi {
  std::vector<IceAktarimSatiri> satirlar;
  std::size_t makine_sayisi = 0;
};
Sonuc<MdmListesi> mdm_makineleri_al(const Defter& defter);

}  // namespace kestrova
