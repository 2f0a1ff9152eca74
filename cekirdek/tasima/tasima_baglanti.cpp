// QUIC bağlantıları: paket alımı, kapanış, zamanlayıcılar, yazma döngüsü ve datagram yeri;
// Baglanti'nin genel yöntemleri (datagramlar dahil).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "cekirdek/tasima/tasima_cekirdek_ic.hpp"

namespace kestrova {
namespace ic {

namespace {

constexpr std::size_t GIDEN_DG_SINIRI = 4u << 20;
// Bir yazmada ngtcp2'ye verilen en çok veri parçası. Üçten çok parçalı bir akış çerçevesini
// ngtcp2 (Debian 12'nin 0.12 sürümü) kendi çerçeve havuzunun dışında ayırır; kaybolan paketin
// verisi yeniden gönderim kuyruğuna bölünerek girdiğinde bu çerçevelerin bir kısmı
// `ngtcp2_conn_del` ile de geri verilmiyor (bağlantı başına birkaç yüz bayt). Üç parçaya dek
// çerçeve havuzdadır, havuz bağlantıyla birlikte bütün bırakılır. Aynı paketteki sonraki
// parçalar aynı yazma döngüsünde ek çerçevelerle gider (NGTCP2_WRITE_STREAM_FLAG_MORE).
constexpr std::size_t VEK_EN_COK = 3;
// Hızlandırma (pacing) kuantumu dolunca sonraki grup zamanlayıcıyla gider. Zamanlayıcı geç
// uyanırsa (yüklü makinede, sanal makinede yüzlerce mikrosaniye) geçen sürenin hakkı sonraki
// gruba eklenir; yoksa gecikme her grupta hızdan yer ve hız kitaplığın hedefinin çok altında
// kalır. Üst sınır tek grubun en çok paket sayısıdır (tıkanma penceresi ayrıca sınırlar).
constexpr std::size_t GRUP_EN_COK_PAKET = 256;

}  // namespace

// ---------------------------------------------------------------- bağlantı: G/Ç

void BaglantiCekirdek::kirlet() {
  if (durum == Durum::Bitti) return;
  uc.kirli_ekle(shared_from_this());
  uc.yazmayi_planla();
}

void BaglantiCekirdek::paket_al(const std::uint8_t* veri, std::size_t n, const SoketAdresi& kaynak) {
  if (durum == Durum::Bitti) return;
  if (durum == Durum::Kapaniyor) {
    // Kapanış döneminde gelen paketlere kapanış paketini yinele (sınırlı sayıda).
    if (!kapanis_paketi.empty() && kapanis_tekrar < 8) {
      ++kapanis_tekrar;
      std::memcpy(uc.paket_yeri(), kapanis_paketi.data(), kapanis_paketi.size());
      uc.paket_ekle(kapanis_paketi.size(), uzak);
    }
    return;
  }
  ++sayac.alinan_paket;
  sayac.alinan_bayt += n;
  ngtcp2_path yol{{&yerel_sa.sa, yerel_boy},
                  {const_cast<ngtcp2_sockaddr*>(reinterpret_cast<const ngtcp2_sockaddr*>(kaynak.data())),
                   static_cast<ngtcp2_socklen>(kaynak.size())},
                  nullptr};
  ngtcp2_pkt_info pi{};
  std::uint64_t onceki_yoldaki = 0, onceki_kayip = 0;
  if (onay_bekletme && !onay_tutma_bitis) {
    ngtcp2_conn_stat cs;
    ngtcp2_conn_get_conn_stat(conn, &cs);
    onceki_yoldaki = cs.bytes_in_flight;
    if (onceki_yoldaki) onceki_kayip = akis_kaybi();
  }
  pakette_veri = false;
  int r = ngtcp2_conn_read_pkt(conn, &yol, &pi, veri, n, simdi());
  if (std::exchange(kabul_ertelendi, false)) kabul_dagit();
  if (r == 0) {
    onay_tutmayi_tart(onceki_yoldaki, onceki_kayip);
    if (kaynak != uzak && durum == Durum::Kurulu) {
      // Yol doğrulaması ngtcp2'de; etkin yolun uzak adresini izle.
      const ngtcp2_path* etkin = ngtcp2_conn_get_path(conn);
      SoketAdresi yeni;
      std::memcpy(yeni.data(), etkin->remote.addr, etkin->remote.addrlen);
      yeni.resize(etkin->remote.addrlen);
      uzak = yeni;
      std::lock_guard k(p->kilit);
      p->uzak = uzak;
    }
    uc.kirli_ekle(shared_from_this());
    return;
  }
  if (sunucu && !kripto_alindi) {
    // İstemciden henüz hiçbir şey çözülemedi (bozuk ya da uydurma İlk paket): yanıt verilmez,
    // kapanış dönemi beklenmez, kayıt hemen silinir. Böyle paketlerin seli uçta hiçbir şey
    // biriktirmez.
    sessizce_birak(ngtcp2_strerror(r));
    return;
  }
  if (r == NGTCP2_ERR_DRAINING) {
    ngtcp2_connection_close_error ce;
    ngtcp2_conn_get_connection_close_error(conn, &ce);
    KapanmaNedeni kn;
    kn.karsidan = true;
    kn.kod = ce.error_code;
    if (ce.reason && ce.reasonlen) kn.neden.assign(reinterpret_cast<const char*>(ce.reason), ce.reasonlen);
    kn.tur = ce.type == NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_APPLICATION ? KapanmaNedeni::Tur::Uygulama
                                                                           : KapanmaNedeni::Tur::Tasima;
    if (durumsuz_sifirlandi) {
      // Karşı taraf bağlantıyı tanımıyor (durumunu kaybetmiş): beklemeden bırak.
      kn.tur = KapanmaNedeni::Tur::Tasima;
      kn.kod = 0;
      kn.neden = "karşı taraf bağlantıyı tanımıyor (durumsuz sıfırlama)";
      bitir(std::move(kn));
      sil_planla(0);
      return;
    }
    bitir(std::move(kn));
    sil_planla(3 * ngtcp2_conn_get_pto(conn));
    return;
  }
  if (r == NGTCP2_ERR_RECV_VERSION_NEGOTIATION) {
    KapanmaNedeni kn;
    kn.tur = KapanmaNedeni::Tur::Tasima;
    kn.karsidan = true;
    kn.neden = "karşı taraf bu QUIC sürümünü desteklemiyor";
    bitir(std::move(kn));
    sil_planla(0);
    return;
  }
  if (r == NGTCP2_ERR_DROP_CONN || r == NGTCP2_ERR_RETRY) {
    KapanmaNedeni kn;
    kn.tur = KapanmaNedeni::Tur::Tasima;
    kn.neden = ngtcp2_strerror(r);
    bitir(std::move(kn));
    sil_planla(0);
    return;
  }
  if (r == NGTCP2_ERR_CRYPTO) {
    std::uint8_t uyari = ngtcp2_conn_get_tls_alert(conn);
    ngtcp2_connection_close_error ce;
    ngtcp2_connection_close_error_set_transport_error_tls_alert(&ce, uyari, nullptr, 0);
    kapanis_gonder(ce);
    KapanmaNedeni kn;
    kn.tur = KapanmaNedeni::Tur::Tasima;
    kn.kod = NGTCP2_CRYPTO_ERROR | uyari;
    bitir(std::move(kn));
    return;
  }
  hata_ile_kapat(r);
}

void BaglantiCekirdek::sessizce_birak(std::string neden) {
  auto tut = shared_from_this();
  KapanmaNedeni kn;
  kn.tur = KapanmaNedeni::Tur::Tasima;
  kn.neden = std::move(neden);
  bitir(std::move(kn));
  durum = Durum::Bitti;
  zamanlayici.cancel();
  uc.sil(this);
}

void BaglantiCekirdek::hata_ile_kapat(int liberr) {
  if (durum == Durum::Bitti || durum == Durum::Kapaniyor) return;
  ngtcp2_connection_close_error ce;
  ngtcp2_connection_close_error_set_transport_error_liberr(&ce, liberr, nullptr, 0);
  kapanis_gonder(ce);
  KapanmaNedeni kn;
  kn.tur = KapanmaNedeni::Tur::Tasima;
  kn.kod = ce.error_code;
  if (liberr == NGTCP2_ERR_CALLBACK_FAILURE && durum == Durum::ElSikisma)
    kn.neden = "protokol etiketi anlaşılamadı";
  else
    kn.neden = ngtcp2_strerror(liberr);
  bitir(std::move(kn));
}

void BaglantiCekirdek::kapanis_gonder(const ngtcp2_connection_close_error& ce) {
  if (durum == Durum::Bitti || durum == Durum::Kapaniyor) return;
  ngtcp2_path_storage ps;
  ngtcp2_path_storage_zero(&ps);
  ngtcp2_pkt_info pi{};
  std::uint8_t* yer = uc.paket_yeri();
  auto n = ngtcp2_conn_write_connection_close(conn, &ps.path, &pi, yer, PAKET_KAPASITESI, &ce, simdi());
  durum = Durum::Kapaniyor;
  if (n > 0) {
    kapanis_paketi.assign(yer, yer + n);
    uc.paket_ekle(static_cast<std::size_t>(n), uzak);
  }
  sil_planla(3 * ngtcp2_conn_get_pto(conn));
}

void BaglantiCekirdek::uygulama_kapat(std::uint64_t kod, std::string_view neden) {
  if (durum == Durum::Bitti || durum == Durum::Kapaniyor) return;
  ngtcp2_connection_close_error ce;
  ngtcp2_connection_close_error_set_application_error(
      &ce, kod, reinterpret_cast<const std::uint8_t*>(neden.data()), neden.size());
  kapanis_gonder(ce);
  KapanmaNedeni kn;
  kn.tur = KapanmaNedeni::Tur::Uygulama;
  kn.kod = kod;
  kn.neden = std::string(neden);
  bitir(std::move(kn));
}

void BaglantiCekirdek::sil_planla(ngtcp2_duration gecikme) {
  auto self = shared_from_this();
  auto t = std::make_shared<asio::steady_timer>(uc.io);
  t->expires_after(std::chrono::nanoseconds(gecikme));
  t->async_wait([self, t](const std::error_code&) {
    self->durum = Durum::Bitti;
    self->zamanlayici.cancel();
    self->uc.sil(self.get());
  });
}

Hata BaglantiCekirdek::kapanma_hatasi() const {
  std::lock_guard k(p->kilit);
  if (p->kapanma) return Hata(p->kapanma->metin());
  return Hata("bağlantı kapandı");
}

// Bağlantı bitti: nedeni kaydet, bekleyen her işi hatayla bitir.
void BaglantiCekirdek::bitir(KapanmaNedeni neden) {
  bool ilk = false;
  {
    std::lock_guard k(p->kilit);
    if (!p->kapanma) {
      p->kapanma = neden;
      ilk = true;
    }
    p->giden_dg.clear();
    p->giden_dg_bayt = 0;
    p->en_buyuk_dg.reset();
  }
  // Kapanış kilit altında yazıldı: bundan sonra tembel bırakılan iş yok. Öncekiler (kabul
  // beklemeleri) kapanma hatasını görsün diye çalıştırılır; burada değil, postayla: çağıranlar
  // akışlara tutunuyor olabilir, tembel bir bırakma akışı silebilir.
  if (ilk) asio::post(uc.io, [u = &uc] { u->tembelleri_calistir(); });
  if (durum == Durum::ElSikisma || durum == Durum::Kurulu) durum = Durum::Kapaniyor;
  uc.yarim_birak(*this);
  if (!ilk) return;
  Hata h = kapanma_hatasi();
  if (kurulum_bekleyen) {
    auto is = std::move(kurulum_bekleyen);
    is->tamamla(h);
  }
  auto ck = std::move(cift_kabul);
  for (auto& is : ck) is->tamamla(h);
  auto ca = std::move(cift_acma);
  for (auto& is : ca) is->tamamla(h);
  auto tk = std::move(tek_kabul);
  for (auto& is : tk) is->tamamla(h);
  auto ttk = std::move(tek_toplu_kabul);
  for (auto& is : ttk) is->tamamla(h);
  auto ta = std::move(tek_acma);
  for (auto& is : ta) is->tamamla(h);
  auto da = std::move(dg_alma);
  for (auto& is : da) is->tamamla(h);
  auto dy = std::move(dg_yer_bekleyen);
  for (auto& [v, is] : dy) is->tamamla(h);
  for (auto& [id, a] : akislar) {
    okuyani_uyandir(*a);
    yazanlari_uyandir(*a);
  }
  hazir.clear();
  auto kb = std::move(kapanma_bekleyen);
  for (auto& is : kb) is->tamamla(neden);
}

std::optional<std::size_t> BaglantiCekirdek::en_buyuk_datagram_hesapla() {
  if (!tasima->datagram || durum != Durum::Kurulu) return std::nullopt;
  const ngtcp2_transport_params* rp = ngtcp2_conn_get_remote_transport_params(conn);
  if (!rp || rp->max_datagram_frame_size == 0) return std::nullopt;
  // Datagramlar yerel yolda da standart boyu aşmaz: görüntü parçalarının hangisinin datagramla da
  // gittiği yola göre değişmesin.
  std::size_t udp = std::min(ngtcp2_conn_get_path_max_tx_udp_payload_size(conn), STANDART_UDP_YUKU);
  std::size_t dcid = ngtcp2_conn_get_dcid(conn)->datalen;
  // Kısa başlık (1 + DCID + en çok 4 baytlık paket numarası), AEAD etiketi (16) ve DATAGRAM
  // çerçevesi (tür + uzunluk, 3 bayt).
  std::size_t ek = 1 + dcid + 4 + 16 + 3;
  if (udp <= ek) return std::nullopt;
  std::size_t en = udp - ek;
  if (rp->max_datagram_frame_size < 3) return std::nullopt;
  en = std::min<std::size_t>(en, rp->max_datagram_frame_size - 3);
  return en;
}

void BaglantiCekirdek::anlik_guncelle() {
  ngtcp2_conn_stat cs;
  ngtcp2_conn_get_conn_stat(conn, &cs);
  std::uint64_t kayip = kapanan_akis_kayiplari;
  for (auto& [id, a] : akislar)
    if (!a->kapandi) kayip += ngtcp2_conn_get_stream_loss_count(conn, id);
  auto en = en_buyuk_datagram_hesapla();
  std::lock_guard k(p->kilit);
  auto& i = p->ist;
  i = sayac;
  i.dusen_datagram += p->dusen_disarida;
  i.rtt = std::chrono::nanoseconds(cs.smoothed_rtt);
  i.en_az_rtt = std::chrono::nanoseconds(cs.min_rtt == UINT64_MAX ? 0 : cs.min_rtt);
  i.tikanma_penceresi = cs.cwnd;
  i.yoldaki_bayt = cs.bytes_in_flight;
  i.kayip_paket = kayip;
  i.yol_mtu = ngtcp2_conn_get_path_max_tx_udp_payload_size(conn);
  p->en_buyuk_dg = en;
}

void BaglantiCekirdek::zamanlayiciyi_kur() {
  if (durum == Durum::Bitti || durum == Durum::Kapaniyor) return;
  zamanlayiciyi_kur(zamanlayici_ani());
}

void BaglantiCekirdek::zamanlayiciyi_kur(ngtcp2_tstamp e) {
  if (durum == Durum::Bitti || durum == Durum::Kapaniyor) return;
  // Kurulu zamanlayıcı yeni andan önce ya da tam onda çalacaksa dokunulmaz; erken çalarsa
  // suresi_doldu onu gerçek ana yeniden kurar. Süre hemen her pakette ileri kayar: her seferinde
  // yeniden kurmak (iptal, yeni bekleme, çekirdeğin zamanlayıcısı) binlerce kısa akışta uç iş
  // parçacığının önemli bir payıydı.
  // Yeni an kurulu olandan çok sonraysa (yoldaki paketlerin hepsi onaylandı; yalnız onay ya da canlı
  // tutma bekliyor) zamanlayıcı yeniden kurulur: kurulu olan boşuna çalıp uç iş parçacığını bir kez
  // daha uyandırırdı (gidiş dönüşü kısa bir bağlantıda her küçük güncellemede bir kez). Paketler
  // yoldayken an en çok bir yoklama süresi kadar ileri kayar: o yolda yeniden kurulmaz.
  constexpr ngtcp2_duration UZAK_AN = 100 * NGTCP2_MILLISECONDS;
  if (e == UINT64_MAX && !zamanlayici_erken) return;
  if (kurulu_sure != 0 && kurulu_sure <= e && e - kurulu_sure < UZAK_AN && !zamanlayici_erken) return;
  zamanlayici_erken = false;
  if (e == UINT64_MAX) {
    // Kurulu an artık gerekmiyor, yenisi yok.
    kurulu_sure = 0;
    zamanlayici.cancel();
    return;
  }
  kurulu_sure = e;
  zamanlayici.expires_at(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(e)));
  std::weak_ptr<BaglantiCekirdek> w = weak_from_this();
  zamanlayici.async_wait([w](const std::error_code& ec) {
    if (ec) return;
    if (auto b = w.lock()) b->suresi_doldu();
  });
}

void BaglantiCekirdek::suresi_doldu() {
  const ngtcp2_tstamp istenen = kurulu_sure;
  kurulu_sure = 0;
  uc.tembelleri_calistir();
  if (durum == Durum::Bitti || durum == Durum::Kapaniyor) return;
  const ngtcp2_tstamp ts = simdi();
  const std::uint64_t onceki_paket = sayac.gonderilen_paket;
  const bool kopya_var = gecikmeli_dglari_gonder(ts);
  const ngtcp2_tstamp beklenen = zamanlayici_ani();
  if (ts < beklenen) {
    // Süre kurulduktan sonra ileri kaydı (ya da yalnız gecikmeli kopyaların anıydı): kopyalar
    // yazılır, zamanlayıcı yeniden kurulur.
    if (kopya_var) {
      yaz();
      uc.cikisi_gonder();
    } else {
      zamanlayiciyi_kur();
    }
    if (sayac.gonderilen_paket == onceki_paket) bos_uyanma_say();
    return;
  }
  const ngtcp2_tstamp an = std::max(istenen, beklenen);
  gec_uyanma = istenen != 0 && ts > an ? ts - an : 0;
  if (sureyi_isle(ts)) yaz();
  uc.cikisi_gonder();
  if (sayac.gonderilen_paket == onceki_paket) bos_uyanma_say();
}

bool BaglantiCekirdek::sureyi_isle(ngtcp2_tstamp ts) {
  int r = ngtcp2_conn_handle_expiry(conn, ts);
  if (r == 0) return true;
  KapanmaNedeni kn;
  if (r == NGTCP2_ERR_IDLE_CLOSE) {
    kn.tur = KapanmaNedeni::Tur::BostaKalma;
  } else if (r == NGTCP2_ERR_HANDSHAKE_TIMEOUT) {
    kn.tur = KapanmaNedeni::Tur::BostaKalma;
    kn.neden = "el sıkışma zaman aşımına uğradı";
  } else {
    hata_ile_kapat(r);
    return false;
  }
  bitir(std::move(kn));
  sil_planla(0);
  return false;
}

void BaglantiCekirdek::bos_uyanma_say() {
  ++sayac.bos_uyanma;
  std::lock_guard k(p->kilit);
  p->ist.bos_uyanma = sayac.bos_uyanma;
}

// Tek yazma döngüsü: önce datagramlar, sonra öncelik sırasıyla akışlar (aynı öncelikte
// paket başına sırayla), gönderim kuantumu kadar paket; sonra zamanlayıcı.
void BaglantiCekirdek::yaz() {
  if (durum == Durum::Bitti || durum == Durum::Kapaniyor || !conn) return;
  if (uc.beklet) {
    uc.kirli_ekle(shared_from_this());
    return;
  }
  ngtcp2_tstamp ts = simdi();
  if (onay_tutuluyor(ts)) {
    // Yazılacak tek şey onay: kendi verimizin paketine binmesi beklenir.
    zamanlayiciyi_kur();
    return;
  }
  // Kitaplığın anı geçmişse (çoğu zaman önceki yazmanın hızlandırma anı: küçük bir paketin aralığı
  // birkaç mikrosaniyedir ve kitaplık onu yalnız süre işlenince unutur) burada işlenir; yoksa
  // zamanlayıcı geçmiş bir ana kurulur, döngünün bir sonraki turunda boşuna çalar ve yeniden kurulurdu
  // (yazıda her küçük güncellemede ve her onayda bir kez).
  if (ngtcp2_conn_get_expiry(conn) <= ts && !sureyi_isle(ts)) return;
  ngtcp2_path_storage ps;
  ngtcp2_path_storage_zero(&ps);
  ngtcp2_pkt_info pi{};
  std::size_t udp = udp_yuku;
  std::size_t kuantum = ngtcp2_conn_get_send_quantum(conn);
  if (gec_uyanma > 0) {
    // Geç uyanmanın hakkı: o sürede hızlandırma hızıyla gidecek olan bayt (bayt/ns).
    ngtcp2_conn_stat cs;
    ngtcp2_conn_get_conn_stat(conn, &cs);
    if (cs.pacing_rate > 0) {
      const double hak = cs.pacing_rate * static_cast<double>(gec_uyanma);
      kuantum += static_cast<std::size_t>(std::min(hak, static_cast<double>(GRUP_EN_COK_PAKET * udp)));
    }
    gec_uyanma = 0;
  }
  std::size_t en_cok = std::clamp<std::size_t>(kuantum / std::max<std::size_t>(udp, 1), 1, GRUP_EN_COK_PAKET);
  std::size_t giden = 0;
  bool dg_sonra = false;  // bu turda datagram yazılamadı (tıkanma): akışlara geç
  bool bitti = false;     // kitaplığın yazacağı bir şey kalmadı (ya da tıkanma penceresi doldu)
  std::array<ngtcp2_vec, VEK_EN_COK> vek;

  while (giden < en_cok) {
    if (uc.yazilabilir_bekleniyor) {
      uc.kirli_ekle(shared_from_this());
      break;
    }
    std::uint8_t* yer = uc.paket_yeri(udp);
    ngtcp2_ssize n = 0;

    if (!suanki_dg_var && !dg_sonra) {
      std::lock_guard k(p->kilit);
      if (!p->giden_dg.empty()) {
        suanki_dg = std::move(p->giden_dg.front());
        p->giden_dg.pop_front();
        p->giden_dg_bayt -= suanki_dg.size();
        suanki_dg_var = true;
        suanki_dg_deneme = 0;
      } else {
        p->yaz_istendi = false;
      }
    }
    if (suanki_dg_var && !dg_sonra) {
      int kabul = 0;
      ngtcp2_vec v{suanki_dg.data(), suanki_dg.size()};
      n = ngtcp2_conn_writev_datagram(conn, &ps.path, &pi, yer, udp, &kabul, NGTCP2_WRITE_DATAGRAM_FLAG_MORE, dg_no,
                                      &v, 1, ts);
      if (kabul) {
        ++dg_no;
        ++sayac.gonderilen_datagram;
        suanki_dg_var = false;
        datagram_yer_ac();
      } else if (n == NGTCP2_ERR_INVALID_ARGUMENT || n == NGTCP2_ERR_INVALID_STATE) {
        ++sayac.dusen_datagram;
        suanki_dg_var = false;
        continue;
      } else if (n > 0) {
        // Pakette yer kalmadı; bir kez de boş pakette dene.
        if (++suanki_dg_deneme > 2) {
          ++sayac.dusen_datagram;
          suanki_dg_var = false;
        }
      } else if (n == 0) {
        if (ngtcp2_conn_get_cwnd_left(conn) >= udp) {
          // Tıkanma yok ama sığmıyor (yol küçüldü): at.
          ++sayac.dusen_datagram;
          suanki_dg_var = false;
          continue;
        }
        dg_sonra = true;
        continue;
      }
      if (n == NGTCP2_ERR_WRITE_MORE) continue;
    } else {
      AkisCekirdek* a = nullptr;
      for (auto it = hazir.begin(); it != hazir.end() && !a; ++it)
        if (!it->second.empty()) a = it->second.front();
      std::uint32_t bayrak = NGTCP2_WRITE_STREAM_FLAG_MORE;
      std::size_t vs = 0;
      std::int64_t sid = -1;
      bool fin_verildi = false;
      if (a) {
        sid = a->id;
        std::size_t pi_ = a->imlec_parca, ic = a->imlec_ic;
        while (vs < VEK_EN_COK && pi_ < a->parcalar.size()) {
          auto& pc = a->parcalar[pi_];
          // ngtcp2 yalnız okur (paketi kendi tamponuna şifreler).
          vek[vs++] = {const_cast<std::uint8_t*>(pc.data()) + ic, pc.size() - ic};
          ++pi_;
          ic = 0;
        }
        if (a->fin_istendi && pi_ == a->parcalar.size()) {
          bayrak |= NGTCP2_WRITE_STREAM_FLAG_FIN;
          fin_verildi = true;
        }
      } else {
        bayrak = NGTCP2_WRITE_STREAM_FLAG_NONE;
      }
      ngtcp2_ssize veri_boyu = -1;
      n = ngtcp2_conn_writev_stream(conn, &ps.path, &pi, yer, udp, &veri_boyu, bayrak, sid, vs ? vek.data() : nullptr,
                                    vs, ts);
      if (a && veri_boyu >= 0) {
        std::uint64_t kalan = static_cast<std::uint64_t>(veri_boyu);
        a->gonderilen += kalan;
        while (kalan > 0 && a->imlec_parca < a->parcalar.size()) {
          std::size_t bu = a->parcalar[a->imlec_parca].size() - a->imlec_ic;
          if (kalan >= bu) {
            kalan -= bu;
            ++a->imlec_parca;
            a->imlec_ic = 0;
          } else {
            a->imlec_ic += static_cast<std::size_t>(kalan);
            kalan = 0;
          }
        }
        if (fin_verildi && a->gonderilen == a->yazilan) a->fin_gonderildi = true;
        // Aynı öncelikteki akışlar paket paket sırayla.
        akisi_kuyruktan(*a);
        akisi_kuyruga(*a);
      }
      if (n == NGTCP2_ERR_WRITE_MORE) continue;
      if (n == NGTCP2_ERR_STREAM_DATA_BLOCKED) {
        a->tikali = true;
        akisi_kuyruktan(*a);
        continue;
      }
      if (n == NGTCP2_ERR_STREAM_SHUT_WR || n == NGTCP2_ERR_STREAM_NOT_FOUND) {
        akisi_kuyruktan(*a);
        continue;
      }
    }
    if (n < 0) {
      hata_ile_kapat(static_cast<int>(n));
      return;
    }
    if (n == 0) {
      bitti = true;
      break;
    }
    ++sayac.gonderilen_paket;
    sayac.gonderilen_bayt += static_cast<std::uint64_t>(n);
    uc.paket_ekle(static_cast<std::size_t>(n), uzak);
    ++giden;
  }
  if (giden >= en_cok) uc.kirli_ekle(shared_from_this());  // kuantum doldu; kalanı sonra (hızlandırma)
  // Paketler yazıldı ve kitaplığın yazacağı başka bir şey kalmadıysa (ya da tıkanma penceresi
  // dolduysa: onaylar yeniden yazdırır) bu grubun hızlandırma anı zamanlayıcıyı kurmaz: an yalnız
  // ondan önce yeni bir şey yazılmak istenirse gerekir; o yazma kitaplıkça bekletilir (hiç paket
  // çıkmaz) ve zamanlayıcı o zaman hızlandırma anına kurulur. Kitaplık bu anı ancak bir yazmanın
  // sonundaki güncellemeyle değiştirir: yazma döngüsünün başında geçmişteyse unutulmuştur, değilse
  // ilk yazma bekletilir; döngüde paket yazıldıysa anı güncellemeden önce okunan süre onu içermez.
  const ngtcp2_tstamp hizlandirmasiz = giden > 0 && bitti ? zamanlayici_ani() : 0;
  ngtcp2_conn_update_pkt_tx_time(conn, ts);
  anlik_guncelle();
  if (hizlandirmasiz)
    zamanlayiciyi_kur(hizlandirmasiz);
  else
    zamanlayiciyi_kur();
}

std::optional<Hata> datagram_denetle(BaglantiPaylasilan& p, std::size_t boy) {
  if (p.kapanma) return Hata(p.kapanma->metin());
  if (!p.en_buyuk_dg) return Hata("karşı taraf datagram kabul etmiyor");
  if (boy > *p.en_buyuk_dg) return Hata(fmt::format("datagram çok büyük ({} bayt, en çok {})", boy, *p.en_buyuk_dg));
  return std::nullopt;
}

void datagram_kuyruga(BaglantiPaylasilan& p, std::vector<std::uint8_t> veri) {
  p.giden_dg_bayt += veri.size();
  p.giden_dg.push_back(std::move(veri));
  while (p.giden_dg_bayt > GIDEN_DG_SINIRI && p.giden_dg.size() > 1) {
    p.giden_dg_bayt -= p.giden_dg.front().size();
    p.giden_dg.pop_front();
    ++p.ist.dusen_datagram;
    ++p.dusen_disarida;
  }
}

bool BaglantiCekirdek::gecikmeli_dglari_gonder(ngtcp2_tstamp ts) {
  bool var = false;
  while (!gecikmeli_dg.empty() && gecikmeli_dg.front().an <= ts) {
    std::vector<std::uint8_t> v = std::move(gecikmeli_dg.front().veri);
    gecikmeli_dg.pop_front();
    std::lock_guard k(p->kilit);
    // O anda sığmıyorsa ya da bağlantı kapandıysa kopya gönderilmez (akış parçayı yine taşır).
    if (datagram_denetle(*p, v.size())) continue;
    datagram_kuyruga(*p, std::move(v));
    var = true;
  }
  return var;
}

void BaglantiCekirdek::gecikmeli_dg_onaylandi(std::int64_t akis) {
  for (auto it = gecikmeli_dg.begin(); it != gecikmeli_dg.end(); ++it) {
    if (it->akis != akis) continue;
    // Zamanlayıcı bu kopya için kuruluysa boşuna çalmasın: sonraki kuruluşta yeni ana alınır.
    if (kurulu_sure != 0 && kurulu_sure == it->an) zamanlayici_erken = true;
    gecikmeli_dg.erase(it);
    return;
  }
}

void BaglantiCekirdek::datagram_yer_ac() {
  while (!dg_yer_bekleyen.empty()) {
    auto& [v, is] = dg_yer_bekleyen.front();
    std::lock_guard k(p->kilit);
    if (p->giden_dg_bayt + v.size() > GIDEN_DG_SINIRI) break;
    p->giden_dg_bayt += v.size();
    p->giden_dg.push_back(std::move(v));
    auto i = is;
    dg_yer_bekleyen.pop_front();
    i->tamamla(Bos{});
  }
}

}  // namespace ic

// ---------------------------------------------------------------- genel arayüz

using ic::BaglantiCekirdek;
using ic::IslemP;
using ic::kuyruga_bekle;
using ic::uc_c;
using ic::ucta;

std::string KapanmaNedeni::metin() const {
  auto tasima_metni = [this]() -> std::string {
    if ((kod & ~std::uint64_t{0xff}) == NGTCP2_CRYPTO_ERROR) {
      auto uyari = static_cast<gnutls_alert_description_t>(kod & 0xff);
      if (uyari == GNUTLS_A_NO_APPLICATION_PROTOCOL) return "protokol etiketi uyuşmuyor";
      const char* ad = gnutls_alert_get_strname(uyari);
      return fmt::format("TLS el sıkışması başarısız ({})", ad ? ad : std::to_string(kod & 0xff));
    }
    if (!neden.empty()) return neden;
    return fmt::format("QUIC hatası 0x{:x}", kod);
  };
  switch (tur) {
    case Tur::Uygulama:
      if (karsidan)
        return neden.empty() ? fmt::format("bağlantı karşı taraftan kapatıldı (kod {})", kod)
                             : fmt::format("bağlantı karşı taraftan kapatıldı: {}", neden);
      return neden.empty() ? "bağlantı kapatıldı" : fmt::format("bağlantı kapatıldı: {}", neden);
    case Tur::Tasima:
      return karsidan ? fmt::format("bağlantı karşı tarafça kesildi: {}", tasima_metni())
                      : fmt::format("bağlantı kurulamadı ya da koptu: {}", tasima_metni());
    case Tur::BostaKalma:
      return neden.empty() ? "bağlantı zaman aşımına uğradı" : neden;
    case Tur::UcKapandi:
      return "uç nokta kapatıldı";
  }
  return "bağlantı kapandı";
}

// ---- Baglanti

using ic::baglantida;

Gorev<Sonuc<CiftYonluAkis>> Baglanti::cift_yonlu_ac() {
  return baglantida<Sonuc<CiftYonluAkis>>(*this, [](BaglantiCekirdek& bc, auto is) {
    kuyruga_bekle(bc.cift_acma, is);
    bc.akis_acma_dene();
  });
}

Gorev<Sonuc<GondermeAkisi>> Baglanti::tek_yonlu_ac() {
  return baglantida<Sonuc<GondermeAkisi>>(*this, [](BaglantiCekirdek& bc, auto is) {
    kuyruga_bekle(bc.tek_acma, is);
    bc.akis_acma_dene();
  });
}

Gorev<Sonuc<CiftYonluAkis>> Baglanti::cift_yonlu_kabul_et() {
  return baglantida<Sonuc<CiftYonluAkis>>(*this, [](BaglantiCekirdek& bc, auto is) {
    kuyruga_bekle(bc.cift_kabul, is);
    bc.kabul_dagit();
  });
}

// Gelmiş akış yoksa bekleyenin kaydı uç iş parçacığını uyandırmaz (`kabul_tembel`): görüntüleyici
// her güncellemenin akışını alınca yeniden kabule girer, uç o sırada çoğu zaman uyumaktadır.
Gorev<Sonuc<std::vector<AlmaAkisi>>> Baglanti::tek_yonlu_hepsini_kabul_et() {
  return baglantida<Sonuc<std::vector<AlmaAkisi>>>(
      *this,
      [](BaglantiCekirdek& bc, auto is) {
        kuyruga_bekle(bc.tek_toplu_kabul, is);
        bc.kabul_dagit();
      },
      ic::kabul_tembel(*this));
}

Gorev<Sonuc<AlmaAkisi>> Baglanti::tek_yonlu_kabul_et() {
  return baglantida<Sonuc<AlmaAkisi>>(
      *this,
      [](BaglantiCekirdek& bc, auto is) {
        kuyruga_bekle(bc.tek_kabul, is);
        bc.kabul_dagit();
      },
      ic::kabul_tembel(*this));
}

namespace {

using ic::datagram_denetle;

void yazmayi_iste(const std::shared_ptr<ic::BaglantiPaylasilan>& p) {
  ic::ucta_isle(p->uc, [p] {
    if (auto* bc = p->cekirdek) bc->kirlet();
  });
}

}  // namespace

Bos Baglanti::datagram_gonder(std::span<const std::uint8_t> veri) {
  bool iste = false;
  {
    std::lock_guard k(p_->kilit);
    if (auto h = datagram_denetle(*p_, veri.size())) return *h;
    ic::datagram_kuyruga(*p_, std::vector<std::uint8_t>(veri.begin(), veri.end()));
    if (!p_->yaz_istendi) {
      p_->yaz_istendi = true;
      iste = true;
    }
  }
  if (iste) yazmayi_iste(p_);
  return {};
}

Gorev<Bos> Baglanti::datagram_gonder_bekle(std::span<const std::uint8_t> veri) {
  std::vector<std::uint8_t> kopya(veri.begin(), veri.end());
  return baglantida<Bos>(*this, [kopya = std::move(kopya)](BaglantiCekirdek& bc, IslemP<Bos> is) mutable {
    {
      std::lock_guard k(bc.p->kilit);
      if (auto h = datagram_denetle(*bc.p, kopya.size())) return is->tamamla(*h);
    }
    bc.dg_yer_bekleyen.emplace_back(std::move(kopya), is);
    std::weak_ptr<ic::Islem<Bos>> w = is;
    auto* b = &bc;
    is->iptal_ = [b, w] {
      auto i = w.lock();
      if (!i) return;
      std::erase_if(b->dg_yer_bekleyen, [&](auto& e) { return e.second == i; });
      i->tamamla(ic::iptal_hatasi());
    };
    bc.datagram_yer_ac();
    bc.kirlet();
  });
}

Gorev<Sonuc<std::vector<std::uint8_t>>> Baglanti::datagram_al() {
  return baglantida<Sonuc<std::vector<std::uint8_t>>>(*this, [](BaglantiCekirdek& bc, auto is) {
    if (!bc.gelen_dg.empty()) {
      auto v = std::move(bc.gelen_dg.front());
      bc.gelen_dg.pop_front();
      bc.gelen_dg_bayt -= v.size();
      return is->tamamla(std::move(v));
    }
    kuyruga_bekle(bc.dg_alma, is);
  });
}

Gorev<Sonuc<std::vector<std::vector<std::uint8_t>>>> Baglanti::datagramlari_al(std::size_t en_cok) {
  using T = Sonuc<std::vector<std::vector<std::uint8_t>>>;
  return baglantida<T>(*this, [en_cok](BaglantiCekirdek& bc, IslemP<T> is) {
    if (!bc.gelen_dg.empty()) {
      std::vector<std::vector<std::uint8_t>> v;
      while (!bc.gelen_dg.empty() && v.size() < std::max<std::size_t>(en_cok, 1)) {
        bc.gelen_dg_bayt -= bc.gelen_dg.front().size();
        v.push_back(std::move(bc.gelen_dg.front()));
        bc.gelen_dg.pop_front();
      }
      return is->tamamla(std::move(v));
    }
    // Boşsa bir tane gelene kadar bekle.
    auto tek = std::make_shared<ic::Islem<Sonuc<std::vector<std::uint8_t>>>>();
    tek->bitir_ = [is](Sonuc<std::vector<std::uint8_t>> d) {
      if (!d) return is->tamamla(d.hata());
      std::vector<std::vector<std::uint8_t>> v;
      v.push_back(std::move(*d));
      is->tamamla(std::move(v));
    };
    kuyruga_bekle(bc.dg_alma, tek);
    std::weak_ptr<ic::Islem<Sonuc<std::vector<std::uint8_t>>>> w = tek;
    is->iptal_ = [w] {
      if (auto t = w.lock()) t->iptal();
    };
  });
}

std::size_t Baglanti::datagram_kuyrugu() const {
  std::lock_guard k(p_->kilit);
  return p_->giden_dg_bayt;
}

std::optional<std::size_t> Baglanti::en_buyuk_datagram() const {
  std::lock_guard k(p_->kilit);
  return p_->en_buyuk_dg;
}

std::chrono::nanoseconds Baglanti::rtt() const {
  std::lock_guard k(p_->kilit);
  return p_->ist.rtt;
}

BaglantiIstatistigi Baglanti::istatistik() const {
  std::lock_guard k(p_->kilit);
  return p_->ist;
}

SoketAdresi Baglanti::uzak_adres() const {
  std::lock_guard k(p_->kilit);
  return p_->uzak;
}

std::string Baglanti::etiket() const {
  std::lock_guard k(p_->kilit);
  return p_->etiket;
}

void Baglanti::canli_tut(bool acik) {
  auto p = p_;
  asio::post(uc_c(uc_)->io, [p, acik] {
    auto* bc = p->cekirdek;
    if (!bc || !bc->conn) return;
    const auto aralik = std::chrono::duration_cast<std::chrono::nanoseconds>(bc->tasima->bosta_kalma_suresi) / 3;
    // 0: canlı tutma kapalı.
    ngtcp2_conn_set_keep_alive_timeout(bc->conn, acik ? static_cast<ngtcp2_duration>(aralik.count()) : 0);
    bc->zamanlayiciyi_kur();
  });
}

void Baglanti::kapat(std::uint64_t kod, std::string_view neden) {
  auto p = p_;
  std::string n(neden);
  asio::post(uc_c(uc_)->io, [p, kod, n] {
    if (auto* bc = p->cekirdek) {
      bc->uygulama_kapat(kod, n);
      bc->uc.cikisi_gonder();
    }
  });
}

std::optional<KapanmaNedeni> Baglanti::kapanma_nedeni() const {
  std::lock_guard k(p_->kilit);
  return p_->kapanma;
}

Gorev<KapanmaNedeni> Baglanti::kapanmayi_bekle() {
  auto* k = uc_c(uc_);
  auto p = p_;
  return ucta<KapanmaNedeni>(k, [p](IslemP<KapanmaNedeni> is) {
    {
      std::lock_guard kl(p->kilit);
      if (p->kapanma) return is->tamamla(*p->kapanma);
    }
    auto* bc = p->cekirdek;
    if (!bc) return is->tamamla(KapanmaNedeni{});
    bc->kapanma_bekleyen.push_back(is);
    std::weak_ptr<ic::Islem<KapanmaNedeni>> w = is;
    is->iptal_ = [p, w] {
      auto i = w.lock();
      if (!i) return;
      if (auto* b = p->cekirdek) std::erase(b->kapanma_bekleyen, i);
      KapanmaNedeni n;
      n.neden = "iptal edildi";
      i->tamamla(n);
    };
  });
}

std::array<std::uint8_t, 32> pake_baglayicisi_cikar(const Baglanti& baglanti) {
  std::lock_guard k(baglanti.p_->kilit);
  if (!baglanti.p_->baglayici_hatasi.empty()) {
    std::fprintf(stderr, "TLS 1.3 dışa aktarım başarısız: %s\n", baglanti.p_->baglayici_hatasi.c_str());
    std::abort();
  }
  return baglanti.p_->baglayici;
}

}  // namespace kestrova
