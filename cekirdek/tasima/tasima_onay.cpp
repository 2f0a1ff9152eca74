// Yalnız onaydan oluşacak paketin bekletilmesi (görüntüleyici tarafında).
//
// ngtcp2 (0.12) onay gecikmesini kendisi seçer: en çok min(bildirilen en uzun gecikme, yumuşatılmış
// RTT / 8). Aynı bilgisayarda ya da yerel ağda RTT milisaniyenin altındadır; onay, karşının tek bir
// paketi gelir gelmez (yüzlerce mikrosaniye içinde) kendi küçük paketiyle gider. Görüntüleyici her
// uygulanan güncellemeye kısa süre sonra `KareAlindi` ile yanıt verir: onay o yanıtın paketine
// binerse her güncellemede görüntüleyiciden bir küçük paket eksilir.
//
// Kural: kurulu bir bağlantıda, gönderdiklerimizin hepsi onaylanmışken (yolda paket yok, yeni kayıp
// yok) akış verisi, datagram ya da yeni akış kredisi taşıyan tek bir paket gelirse, yazma döngüsü
// kendi verimiz çıkana dek en çok `onay_bekletme` süresince paket yazmaz; kendi verimizin ilk paketi
// onayı da taşır; biten akışların geri verilen akış kredisi (MAX_STREAMS) de ona biner. İkinci bir
// paket gelince, büyük bir bayt kredisi geri verilince ya da akış durdurma/sıfırlama gibi denetim
// çerçeveleri gerekince bekletme biter ve kitaplığın kuralı geçer (iki pakette bir onay).
// Karşıya bildirilen en uzun onay gecikmesi (taşıma parametresi) bekletmeden biraz uzundur: karşının
// kayıp zamanlayıcısı (PTO) onu hesaba katar, onay beklenirken boşuna yoklama paketi göndermez.
// Kitaplık onayı bir veri paketine yalnız kendi onay gecikmesi dolmuşsa koyar; veri paketin hemen
// ardından hazır olursa o kısa süre (RTT / 8) beklenir, onay ayrı bir pakette gitmez.
//
// Host onayı bekletmez. `KareAlindi`nın onayı hostun bir sonraki güncellemesine (yazıda ~100 ms
// sonra) binseydi, görüntüleyicinin RTT örnekleri bozulurdu: kitaplık bildirilen onay gecikmesini
// örnekten yalnız örnek, en küçük RTT + gecikmeden büyükse düşer (RFC 9002); yolun gerçek payı en
// küçük RTT'nin altında kalınca örnek olduğu gibi (~100 ms) sayılır, görüntüleyicinin yumuşatılmış
// RTT'si (gösterilen gecikme, sıralama beklemesi, kayıp zamanlayıcısı) bekletme süresine tırmanır.
// Host onaylanacak her paketi hemen onaylar (kitaplığın onay eşiği 1): onay, paketin okunduğu turun
// sonundaki yazmada gider. Kitaplığın kuralıyla (RTT / 8, geri döngüde onlarca mikrosaniye) onay
// yine yalnız giderdi, ama ayrı bir zamanlayıcı kuruluşu ve uyanmasıyla (güncelleme başına iki üç
// sistem çağrısı daha); bu sürede yazılan veri paketine de binmezdi (kitaplık onayı veri paketine
// ancak gecikmesi dolunca koyar). Karşının kayıp zamanlayıcısı için bildirilen en uzun onay
// gecikmesi değişmez.
#include <algorithm>
#include <cstdint>

#include "cekirdek/tasima/tasima_cekirdek_ic.hpp"

namespace kestrova::ic {

namespace {

// Görüntüleyicide onayın bekleyebileceği en uzun süre. Görüntüleyici güncellemeyi uygulayınca hemen
// `KareAlindi` yazar (geri döngüde ~1 ms içinde). Bekletme hostun resim parçasının datagram kopyasını
// göndermeden önce akışın onayını beklediği süreden (15 ms) epey kısa olmalı: yüklü bir makinede
// zamanlayıcı geç çalsa da onay kopyadan önce varmalı, yoksa onay beklerken kopya yola çıkar.
constexpr ngtcp2_duration GORUNTULEYICI_ONAY_BEKLETMESI = 5 * NGTCP2_MILLISECONDS;
// Uygulamanın okuyup geri verdiği kredi bu kadarı aşarsa bekletme biter: karşı, kredi güncellemesini
// (MAX_STREAM_DATA) bekliyor olabilir.
constexpr std::size_t BEKLETMEYI_BITIREN_KREDI = 16 * 1024;
// Bu kadardan çok açık akışlı bağlantıda kayıp sayımı (akış başına) yapılmaz, onay bekletilmez.
constexpr std::size_t KAYIP_SAYILAN_EN_COK_AKIS = 64;

}  // namespace

void BaglantiCekirdek::onay_ayari(ngtcp2_settings& s, ngtcp2_transport_params& tp) {
  const bool oturum = etiket == OTURUM_ETIKETI;
  onay_bekletme = oturum && !sunucu ? GORUNTULEYICI_ONAY_BEKLETMESI : 0;
  // Karşıya biraz fazlası bildirilir: bekletmenin sonunda zamanlayıcımız geç çalsa da karşının
  // yoklama zamanlayıcısı ondan önce dolmaz.
  if (onay_bekletme) tp.max_ack_delay = onay_bekletme + onay_bekletme / 4;
  if (oturum && sunucu) s.ack_thresh = 1;
}

std::uint64_t BaglantiCekirdek::akis_kaybi() {
  if (akislar.size() > KAYIP_SAYILAN_EN_COK_AKIS) return UINT64_MAX;
  std::uint64_t kayip = kapanan_akis_kayiplari;
  for (auto& [id, a] : akislar)
    if (!a->kapandi) kayip += ngtcp2_conn_get_stream_loss_count(conn, id);
  return kayip;
}

void BaglantiCekirdek::onay_tutmayi_tart(std::uint64_t onceki_yoldaki, std::uint64_t onceki_kayip) {
  const bool veri = pakette_veri;
  pakette_veri = false;
  if (!onay_bekletme) return;
  if (onay_tutma_bitis) {
    // Tutulurken ikinci paket: kitaplığın kuralı (iki pakette bir onay, hemen).
    onay_tutmayi_bitir();
    return;
  }
  if (!veri || durum != Durum::Kurulu) return;
  ngtcp2_conn_stat cs;
  ngtcp2_conn_get_conn_stat(conn, &cs);
  if (cs.bytes_in_flight != 0) return;
  // Bu paket yoldakilerin sonuncusunu kayıp saydırdıysa yeniden gönderim beklemez.
  if (onceki_yoldaki != 0) {
    const std::uint64_t kayip = akis_kaybi();
    if (kayip == UINT64_MAX || kayip != onceki_kayip) return;
  }
  onay_tutma_basi = simdi();
  onay_tutma_bitis = onay_tutma_basi + onay_bekletme;
}

bool BaglantiCekirdek::onay_tutuluyor(ngtcp2_tstamp ts) {
  if (!onay_tutma_bitis) return false;
  bool bizim = ts >= onay_tutma_bitis || suanki_dg_var;
  if (!bizim) {
    std::lock_guard k(p->kilit);
    if (p->giden_dg.empty())
      p->yaz_istendi = false;  // sonraki datagram yazmayı yeniden ister
    else
      bizim = true;
  }
  for (auto it = hazir.begin(); !bizim && it != hazir.end(); ++it) bizim = !it->second.empty();
  if (bizim && ts < onay_tutma_bitis) {
    // Kitaplık onayı veri paketine ancak kendi onay gecikmesi (min(bildirilen, RTT / 8)) dolunca
    // koyar; veri ondan önce hazır olduysa o ana dek beklenir, yoksa onay ayrı bir pakette gider.
    ngtcp2_conn_stat cs;
    ngtcp2_conn_get_conn_stat(conn, &cs);
    const ngtcp2_tstamp onay_ani = onay_tutma_basi + std::min(onay_bekletme, cs.smoothed_rtt / 8) + 1;
    if (ts < onay_ani) {
      onay_tutma_bitis = onay_ani;
      return true;
    }
  }
  if (bizim) onay_tutmayi_bitir();
  return !bizim;
}

ngtcp2_tstamp BaglantiCekirdek::zamanlayici_ani() {
  // Tutulurken kitaplığın zamanlayıcıları (onay, yoklama, canlı tutma) bekletmenin sonuna kalır:
  // yolda paket yokken yalnız onay ve canlı tutma bekleyebilir. Gecikmeli datagram kopyaları da
  // zamanlayıcıyı kurar.
  const ngtcp2_tstamp e = onay_tutma_bitis ? onay_tutma_bitis : ngtcp2_conn_get_expiry(conn);
  return gecikmeli_dg.empty() ? e : std::min(e, gecikmeli_dg.front().an);
}

void BaglantiCekirdek::kredi_verildi(std::size_t bayt) {
  if (bayt >= BEKLETMEYI_BITIREN_KREDI) onay_tutmayi_bitir();
}

}  // namespace kestrova::ic
