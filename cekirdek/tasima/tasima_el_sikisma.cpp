// QUIC bağlantıları: ngtcp2 geri çağrıları, bağlantının kurulumu (ayarlar, TLS, istemci ve sunucu
// yanı) ve el sıkışmanın bitişi.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include "cekirdek/tasima/tasima_cekirdek_ic.hpp"
#include "cekirdek/tel/etiketler.hpp"

namespace kestrova {
namespace ic {

namespace {

// 4 MiB of datagrams that no receiver has taken yet, per connection; above it datagram_cb drops
// from the oldest end.
constexpr std::size_t GELEN_DG_SINIRI = 4u << 20;
// Checked only when a first packet arrives. Handshakes already running may still finish and push
// the queue past 64, since el_sikisma_bitti does not test it.
constexpr std::size_t EN_COK_KABUL_KUYRUGU = 64;
// Gelen akış verisi bu boyda bloklarda biriktirilir (paket başına ayrı ayırma yapılmaz).
constexpr std::size_t GELEN_BLOK = 64u << 10;

}  // namespace

// ---------------------------------------------------------------- ngtcp2 geri çağrıları

namespace {

// ud is the `this` pointer passed as the last argument of ngtcp2_conn_client_new and
// ngtcp2_conn_server_new.
BaglantiCekirdek& B(void* ud) { return *static_cast<BaglantiCekirdek*>(ud); }

// ngtcp2 hands over its log lines without a line ending, so one is added here.
void iz_yaz(void*, const char* bicim, ...) {
  va_list ap;
  va_start(ap, bicim);
  std::vfprintf(stderr, bicim, ap);
  va_end(ap);
  std::fputc('\n', stderr);
}

// The environment is read once, at the first call; a variable set later has no effect here, while
// ayarlar looks it up again for each connection.
bool iz_acik() {
  static const bool acik = std::getenv("KESTROVA_QUIC_IZ") != nullptr;
  return acik;
}

void rastgele_cb(std::uint8_t* hedef, std::size_t n, const ngtcp2_rand_ctx*) { rastgele(hedef, n); }

// İstemcinin el sıkışma anahtarlarıyla gelen verisi: el sıkışmayı bitirmek üzere olan (kanıtlı)
// bir istemci; el sıkışma tablosu dolsa da kesilmez.
int kripto_verisi_cb(ngtcp2_conn* conn, ngtcp2_crypto_level seviye, std::uint64_t ofset, const std::uint8_t* veri,
                     std::size_t n, void* ud) {
  // Reaching this point means the packet was decrypted. yeni_sunucu_baglantisi reads the flag
  // right after paket_al to decide whether the record is worth keeping.
  B(ud).kripto_alindi = true;
  if (seviye == NGTCP2_CRYPTO_LEVEL_HANDSHAKE) B(ud).el_sikisma_kanitli = true;
  return ngtcp2_crypto_recv_crypto_data_cb(conn, seviye, ofset, veri, n, ud);
}

// The reset token is derived from the ID by the endpoint, not stored with the connection, so the
// endpoint can compute it again once the connection is gone. Registering the ID in the map is what
// lets packets sent to it find this connection.
int yeni_cid_cb(ngtcp2_conn*, ngtcp2_cid* cid, std::uint8_t* jeton, std::size_t boy, void* ud) {
  rastgele(cid->data, boy);
  cid->datalen = boy;
  B(ud).uc.sifirlama_jetonu(cid->data, cid->datalen, jeton);
  B(ud).cid_kaydet(cid->data, cid->datalen);
  return 0;
}

int cid_sil_cb(ngtcp2_conn*, const ngtcp2_cid* cid, void* ud) {
  auto& b = B(ud);
  auto k = cid_anahtari(cid->data, cid->datalen);
  auto it = b.uc.cid_haritasi.find(k);
  // cid_kaydet overwrites an existing entry, so the same key may belong to another connection by
  // now; the pointer comparison keeps that one's entry in place.
  if (it != b.uc.cid_haritasi.end() && it->second.get() == &b) b.uc.cid_haritasi.erase(it);
  std::erase(b.cidler, k);
  return 0;
}

// The negotiated protocol must equal etiket exactly. Otherwise the callback fails, ngtcp2 reports
// an error to its caller, and el_sikisma_bitti is never reached, so no handle is given out for
// such a connection.
int el_sikisma_cb(ngtcp2_conn*, void* ud) {
  auto& b = B(ud);
  gnutls_datum_t secilen{};
  if (gnutls_alpn_get_selected_protocol(b.tls, &secilen) != 0 ||
      std::string_view(reinterpret_cast<const char*>(secilen.data), secilen.size) != b.etiket)
    return NGTCP2_ERR_CALLBACK_FAILURE;
  b.el_sikisma_bitti();
  return 0;
}

int akis_verisi_cb(ngtcp2_conn* conn, std::uint32_t bayrak, std::int64_t id, std::uint64_t ofset, const std::uint8_t* veri,
                   std::size_t n, void* ud, void* akis_ud) {
  auto& b = B(ud);
  // Bırakılmış akışa yolda kalmış veri: atılır, kredisi geri verilir.
  if (akis_ud == &BaglantiCekirdek::bitmis_akis) {
    // Discarded bytes have used up both the connection window and the stream window. Without
    // giving both back, dropped data would slowly stall the other streams of the connection.
    ngtcp2_conn_extend_max_offset(conn, n);
    ngtcp2_conn_extend_max_stream_offset(conn, id, n);
    return 0;
  }
  auto* a = b.akis(id);
  if (!a) a = &b.akis_ekle(id);
  // Nobody will read these bytes, so their credit is returned at once. Bytes stored in the other
  // branch get no credit here; holding it back is what slows down a sender whose reader lags.
  if (a->okuma_durduruldu || a->sifirlama_kodu) {
    ngtcp2_conn_extend_max_offset(conn, n);
    ngtcp2_conn_extend_max_stream_offset(conn, id, n);
  } else if (n > 0) {
    // Sondaki blokta yer varsa ona eklenir; yoksa yeni bir blok (okuyucu baştan tüketir). Blok
    // akışın şimdiye dek getirdiğiyle büyür: küçük akışlar (tek ileti, küçük resim parçası) büyük
    // blok ayırmaz.
    if (a->gelen.empty() || a->gelen.back().capacity() - a->gelen.back().size() < n) {
      // The block size follows the stream offset: at offset 0 it is 4096, at 20000 it is 20000,
      // and from 65536 on it stays 65536. Taking the larger of n and blok makes a payload bigger
      // than the block fit as well.
      const std::size_t blok = static_cast<std::size_t>(std::clamp<std::uint64_t>(ofset, 4096, GELEN_BLOK));
      a->gelen.emplace_back();
      a->gelen.back().reserve(std::max(n, blok));
    }
    // The check above guarantees room for n bytes, so this insert does not reallocate the block.
    a->gelen.back().insert(a->gelen.back().end(), veri, veri + n);
    a->gelen_bayt += n;
  }
  // Outside the branches because FIN can arrive with n equal to 0, or on a stream whose data is
  // being discarded.
  if (bayrak & NGTCP2_STREAM_DATA_FLAG_FIN) a->fin_alindi = true;
  b.pakette_veri = true;
  b.okuyani_uyandir(*a);
  return 0;
}

// Only the part beyond onaylanan counts. With onaylanan at 1000, a report of offset 1000 and
// length 500 lowers bekleyen by 500 and moves onaylanan to 1500; a report ending at or below 1500
// then changes no counter.
int onay_cb(ngtcp2_conn*, std::int64_t id, std::uint64_t ofset, std::uint64_t boy, void* ud, void*) {
  auto& b = B(ud);
  auto* a = b.akis(id);
  if (!a) return 0;
  if (ofset + boy > a->onaylanan) {
    a->gonderim->bekleyen -= ofset + boy - a->onaylanan;
    a->onaylanan = ofset + boy;
    if (a->onay_kancasi) a->onay_kancasi(a->onaylanan);
    // hepsi_onaylandi also requires FIN to have been sent, so a delayed datagram copy is not
    // cancelled while the application may still add bytes to the stream.
    if (!b.gecikmeli_dg.empty() && a->hepsi_onaylandi()) b.gecikmeli_dg_onaylandi(id);
  }
  b.onaylananlari_birak(*a);
  b.yazanlari_uyandir(*a);
  return 0;
}

int akis_acildi_cb(ngtcp2_conn*, std::int64_t id, void* ud) {
  auto& b = B(ud);
  if (!b.akis(id)) b.akis_ekle(id);
  return 0;
}

int akis_kapandi_cb(ngtcp2_conn* conn, std::uint32_t bayrak, std::int64_t id, std::uint64_t kod, void* ud, void* akis_ud) {
  auto& b = B(ud);
  // Kaydı silinmiş akışın yeni akış kredisi kaydı silinmeden verildi: ikinci kez verilmez.
  if (akis_ud == &BaglantiCekirdek::bitmis_akis) return 0;
  if (iz_acik()) std::fprintf(stderr, "[tasima] akış %lld kapandı (%s)\n", static_cast<long long>(id), b.sunucu ? "sunucu" : "istemci");
  auto* a = b.akis(id);
  // Peer streams are limited by count (100 of each kind at the start), so a closed one must be
  // replaced by a new permit or the peer would eventually be unable to open more. kredi_verildi
  // marks streams whose permit was already given.
  if (!ngtcp2_conn_is_local_stream(conn, id) && !(a && a->kredi_verildi)) {
    // Bit 0x2 of a QUIC stream ID marks a unidirectional stream: IDs 2, 3 and 6 take this branch,
    // while 0, 1 and 4 take the other.
    if (id & 0x2)
      ngtcp2_conn_extend_max_streams_uni(conn, 1);
    else
      ngtcp2_conn_extend_max_streams_bidi(conn, 1);
  }
  if (!a) return 0;
  // Collected now because ngtcp2 discards the stream, and its loss count with it, after this
  // callback.
  b.kapanan_akis_kayiplari += ngtcp2_conn_get_stream_loss_count(conn, id);
  a->kapandi = true;
  a->gonderim->kapandi.store(true, std::memory_order_release);
  // A stream closed with an application error before its end was seen is treated as reset, so the
  // reader gets the code instead of taking the data so far as complete. A reset code that arrived
  // earlier is kept.
  if (a->alir && !a->fin_alindi && !a->sifirlama_kodu && (bayrak & NGTCP2_STREAM_CLOSE_FLAG_APP_ERROR_CODE_SET))
    a->sifirlama_kodu = kod;
  // hazir holds raw pointers to stream records, so the stream has to leave that queue before its
  // record can be deleted.
  b.akisi_kuyruktan(*a);
  b.okuyani_uyandir(*a);
  b.yazanlari_uyandir(*a);
  b.akisi_temizle_belki(*a);
  return 0;
}

int akis_sifirlandi_cb(ngtcp2_conn* conn, std::int64_t id, std::uint64_t, std::uint64_t kod, void* ud, void* akis_ud) {
  auto& b = B(ud);
  // Okuma yarısı bırakılmış akışın sıfırlanması (çoğu kez durdurma isteğimizin yanıtı): kayıt
  // yeniden açılmaz, yoksa bir sonraki kabul bu ölü akışı verirdi.
  if (akis_ud == &BaglantiCekirdek::bitmis_akis) return 0;
  auto* a = b.akis(id);
  // Hiç veri gelmeden sıfırlanan karşı akışı: kabul eden onu görsün ve sıfırlamayı okusun
  // (yoksa kabul sonsuza dek bekler).
  if (!a && !ngtcp2_conn_is_local_stream(conn, id)) a = &b.akis_ekle(id);
  if (!a) return 0;
  a->sifirlama_kodu = kod;
  // Okunmamış veri atılır; akış kredisini bağlantıya geri ver.
  std::uint64_t atilan = a->gelen_bayt;
  // The byte count was saved above because it is cleared here together with the blocks.
  a->gelen.clear();
  a->gelen_ic = 0;
  a->gelen_bayt = 0;
  // Only the connection window is given back: a reset stream accepts no further data, so its own
  // window no longer matters.
  if (atilan) ngtcp2_conn_extend_max_offset(conn, atilan);
  b.okuyani_uyandir(*a);
  b.uzak_tek_bitti(*a);
  return 0;
}

// Once the code is stored, gonderecek() returns false for this stream. Waiting writers are woken
// so that they can see the refusal instead of waiting for credit that no longer helps.
int akis_durduruldu_cb(ngtcp2_conn*, std::int64_t id, std::uint64_t kod, void* ud, void*) {
  auto& b = B(ud);
  auto* a = b.akis(id);
  if (!a) return 0;
  a->durdurma_kodu = kod;
  b.akisi_kuyruktan(*a);
  b.yazanlari_uyandir(*a);
  return 0;
}

int akis_sayisi_arti_cb(ngtcp2_conn*, std::uint64_t, void* ud) {
  auto& b = B(ud);
  if (b.durum == BaglantiCekirdek::Durum::Kurulu) b.pakette_veri = true;  // onayı bizim paketimize binebilir
  auto self = b.shared_from_this();
  // Opening the waiting streams is posted so that it runs after ngtcp2 has left this callback. The
  // captured shared_ptr keeps the connection alive until then.
  asio::post(b.zamanlayici.get_executor(), [self] { self->akis_acma_dene(); });
  return 0;
}

int akis_kredisi_cb(ngtcp2_conn*, std::int64_t id, std::uint64_t, void* ud, void*) {
  auto& b = B(ud);
  auto* a = b.akis(id);
  // Only a stream marked as blocked goes back into the send queue; for others a larger window
  // changes nothing.
  if (a && a->tikali) {
    a->tikali = false;
    b.akisi_kuyruga(*a);
  }
  return 0;
}

int datagram_cb(ngtcp2_conn*, std::uint32_t, const std::uint8_t* veri, std::size_t n, void* ud) {
  auto& b = B(ud);
  ++b.sayac.alinan_datagram;
  b.pakette_veri = true;
  // A waiting receiver takes the datagram directly and it never enters the queue. The bytes are
  // copied in both cases, since ngtcp2 lends veri only for the duration of the callback.
  if (!b.dg_alma.empty()) {
    auto is = b.dg_alma.front();
    b.dg_alma.pop_front();
    is->tamamla(std::vector<std::uint8_t>(veri, veri + n));
    return 0;
  }
  b.gelen_dg.emplace_back(veri, veri + n);
  b.gelen_dg_bayt += n;
  // Old datagrams give way to new ones. With 4,194,000 bytes queued, an arrival of 1,200 makes
  // 4,195,200, above the limit of 4,194,304, so entries are removed from the front until the total
  // fits.
  while (b.gelen_dg_bayt > GELEN_DG_SINIRI && !b.gelen_dg.empty()) {
    b.gelen_dg_bayt -= b.gelen_dg.front().size();
    b.gelen_dg.pop_front();
  }
  return 0;
}

// Only a flag is set: the connection must not be torn down while ngtcp2 is still working inside
// it.
int durumsuz_sifirlama_cb(ngtcp2_conn*, const ngtcp2_pkt_stateless_reset*, void* ud) {
  B(ud).durumsuz_sifirlandi = true;
  return 0;
}

int datagram_kayip_cb(ngtcp2_conn*, std::uint64_t, void* ud) {
  ++B(ud).sayac.kayip_datagram;
  return 0;
}

// The crypto helpers of ngtcp2 know only the TLS session; through this function they get from the
// reference stored there to the connection.
ngtcp2_conn* conn_al_cb(ngtcp2_crypto_conn_ref* r) { return static_cast<BaglantiCekirdek*>(r->user_data)->conn; }

// Runs inside the client's handshake; a nonzero result aborts it. The decision belongs to
// dogrulayici, which receives only the first certificate of the list, the peer's own, in DER form.
// A peer that shows no certificate is refused.
int dogrula_cb(gnutls_session_t s) {
  auto* r = static_cast<ngtcp2_crypto_conn_ref*>(gnutls_session_get_ptr(s));
  auto& b = *static_cast<BaglantiCekirdek*>(r->user_data);
  unsigned n = 0;
  const gnutls_datum_t* sertifikalar = gnutls_certificate_get_peers(s, &n);
  if (!sertifikalar || n == 0) return -1;
  auto& d = *b.uc.istemci_tls->dogrulayici;
  if (gnutls_protocol_get_version(s) != GNUTLS_TLS1_3) return d.tls12_imzasini_reddet() ? 0 : -1;
  return d.sertifikayi_kabul_et({sertifikalar[0].data, sertifikalar[0].size}) ? 0 : -1;
}

// Zero initialisation leaves the callbacks not assigned here null, which ngtcp2 takes as not
// wanted. The ngtcp2_crypto_* entries work through the TLS session and the reference that tls_kur
// sets, so tls_kur must succeed before a packet is processed.
ngtcp2_callbacks geri_cagrilar(bool sunucu) {
  ngtcp2_callbacks cb{};
  if (sunucu) {
    cb.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
  } else {
    cb.client_initial = ngtcp2_crypto_client_initial_cb;
    cb.recv_retry = ngtcp2_crypto_recv_retry_cb;
  }
  cb.recv_crypto_data = kripto_verisi_cb;
  cb.encrypt = ngtcp2_crypto_encrypt_cb;
  cb.decrypt = ngtcp2_crypto_decrypt_cb;
  cb.hp_mask = ngtcp2_crypto_hp_mask_cb;
  cb.update_key = ngtcp2_crypto_update_key_cb;
  cb.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
  cb.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
  cb.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
  cb.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
  cb.rand = rastgele_cb;
  cb.get_new_connection_id = yeni_cid_cb;
  cb.remove_connection_id = cid_sil_cb;
  cb.handshake_completed = el_sikisma_cb;
  cb.recv_stream_data = akis_verisi_cb;
  cb.acked_stream_data_offset = onay_cb;
  cb.stream_open = akis_acildi_cb;
  cb.stream_close = akis_kapandi_cb;
  cb.stream_reset = akis_sifirlandi_cb;
  cb.stream_stop_sending = akis_durduruldu_cb;
  cb.extend_max_local_streams_bidi = akis_sayisi_arti_cb;
  cb.extend_max_local_streams_uni = akis_sayisi_arti_cb;
  cb.extend_max_stream_data = akis_kredisi_cb;
  cb.recv_datagram = datagram_cb;
  cb.lost_datagram = datagram_kayip_cb;
  cb.recv_stateless_reset = durumsuz_sifirlama_cb;
  return cb;
}

}  // namespace

// ---------------------------------------------------------------- bağlantı: kurulum

BaglantiCekirdek::BaglantiCekirdek(UcCekirdek& u, bool s) : uc(u), sunucu(s), zamanlayici(u.io) {
  p = std::make_shared<BaglantiPaylasilan>();
  // A raw back pointer: p is shared with the handles and can outlive this object. The destructor
  // clears it, and baglantida tests it before use.
  p->cekirdek = this;
  p->uc = &u;
  tasima = u.tasima;
  std::memcpy(&yerel_sa, u.yerel.data(), u.yerel.size());
  yerel_boy = static_cast<ngtcp2_socklen>(u.yerel.size());
}

// Handles are cut off first. The streams go next because they hold a reference to this object, and
// the TLS session goes after the ngtcp2 connection that uses it. The null checks cover a setup
// that stopped halfway.
BaglantiCekirdek::~BaglantiCekirdek() {
  p->cekirdek = nullptr;
  akislar.clear();
  if (conn) ngtcp2_conn_del(conn);
  if (tls) gnutls_deinit(tls);
}

// uzak must be set before this call, since the packet size is chosen from the path to it, and the
// results must be ready before the ngtcp2 connection is created.
void BaglantiCekirdek::ayarlar(ngtcp2_settings& s, ngtcp2_transport_params& tp) {
  ngtcp2_settings_default(&s);
  s.initial_ts = simdi();
  s.cc_algo = NGTCP2_CC_ALGO_BBR;
  // These are ceilings for window growth. A connection starts with the 4 MiB and 1 MiB values set
  // below, and ngtcp2 enlarges them while the reader keeps up.
  s.max_window = 32u << 20;
  s.max_stream_window = 16u << 20;
  s.handshake_timeout = 10 * NGTCP2_SECONDS;
  s.rand_ctx.native_handle = nullptr;
  if (std::getenv("KESTROVA_QUIC_IZ")) s.log_printf = iz_yaz;  // ngtcp2'nin kendi izi (hata ayıklama)
  ngtcp2_transport_params_default(&tp);
  // Has to follow both default calls, which overwrite the whole structures.
  onay_ayari(s, tp);
  tp.initial_max_data = 4u << 20;
  tp.initial_max_stream_data_bidi_local = 1u << 20;
  tp.initial_max_stream_data_bidi_remote = 1u << 20;
  tp.initial_max_stream_data_uni = 1u << 20;
  tp.initial_max_streams_bidi = 100;
  tp.initial_max_streams_uni = 100;
  // The setting counts milliseconds while ngtcp2 works in nanoseconds: 30000 becomes
  // 30,000,000,000.
  tp.max_idle_timeout = static_cast<ngtcp2_duration>(tasima->bosta_kalma_suresi.count()) * NGTCP2_MILLISECONDS;
  // A value of 0 tells the peer that datagrams are not accepted.
  tp.max_datagram_frame_size = tasima->datagram ? 65535 : 0;
  tp.active_connection_id_limit = 4;
  // Aynı bilgisayardaki karşıya yolun MTU'su kesin bilinir: paketler baştan o boydadır (kitaplığın
  // yoklaması 1452'nin üstüne çıkmaz). Karşının alabileceği boyu (taşıma parametresi) kitaplık
  // ayrıca gözetir.
  udp_yuku = STANDART_UDP_YUKU;
  if (uc.yerel_buyuk) {
    const std::size_t mtu = yerel_yol_mtu(uzak);
    // IP and UDP headers: 20 + 8 bytes for IPv4, 40 + 8 for IPv6. A mapped address travels as
    // IPv4.
    const std::size_t baslik = (uzak.address().is_v4() || uzak.address().to_v6().is_v4_mapped()) ? 28 : 48;
    // An MTU of 65536 over IPv4 leaves 65508 and is cut to 32768; an MTU of 1500 gives 1472. The
    // first test prevents the unsigned subtraction from wrapping when the MTU is 0 or tiny.
    if (mtu > baslik && mtu - baslik > STANDART_UDP_YUKU) udp_yuku = std::min(mtu - baslik, YEREL_UDP_YUKU);
  }
  if (udp_yuku > STANDART_UDP_YUKU) {
    s.max_tx_udp_payload_size = udp_yuku;
    // Without this, ngtcp2 would hold packets to its small starting size and raise it only through
    // path discovery.
    s.no_tx_udp_payload_size_shaping = 1;
  }
}

// shared_from_this requires that a shared_ptr already owns the connection, so this cannot be
// called from the constructor. The map entry is a strong reference: the connection stays alive
// until its IDs are removed.
void BaglantiCekirdek::cid_kaydet(const std::uint8_t* c, std::size_t n) {
  auto k = cid_anahtari(c, n);
  uc.cid_haritasi[k] = shared_from_this();
  cidler.push_back(std::move(k));
}

// Needs conn to exist, because the last step attaches the session to it. After a failure the
// partly prepared session stays in tls and the destructor releases it.
bool BaglantiCekirdek::tls_kur(const std::string& sunucu_adi, Hata& hata) {
  // QUIC does not use the TLS EndOfEarlyData message, hence the extra flag.
  int r = gnutls_init(&tls, (sunucu ? GNUTLS_SERVER : GNUTLS_CLIENT) | GNUTLS_NO_END_OF_EARLY_DATA);
  if (r < 0) {
    hata = Hata("TLS oturumu açılamadı: " + tls_hatasi(r));
    return false;
  }
  r = gnutls_priority_set_direct(tls, TLS_ONCELIGI, nullptr);
  if (r < 0) {
    hata = Hata("TLS öncelikleri ayarlanamadı: " + tls_hatasi(r));
    return false;
  }
  r = sunucu ? ngtcp2_crypto_gnutls_configure_server_session(tls)
             : ngtcp2_crypto_gnutls_configure_client_session(tls);
  if (r != 0) {
    hata = Hata("TLS oturumu QUIC için hazırlanamadı");
    return false;
  }
  ref.get_conn = conn_al_cb;
  ref.user_data = this;
  // GnuTLS keeps only the address, so ref must be a member that lives as long as the session.
  // dogrula_cb and the ngtcp2 helpers both read it back.
  gnutls_session_set_ptr(tls, &ref);
  auto kimlik = sunucu ? uc.sunucu_tls->kimlik : uc.istemci_tls->kimlik;
  r = gnutls_credentials_set(tls, GNUTLS_CRD_CERTIFICATE, kimlik);
  if (r < 0) {
    hata = Hata("TLS kimlik bilgisi verilemedi: " + tls_hatasi(r));
    return false;
  }
  gnutls_datum_t alpn{reinterpret_cast<unsigned char*>(etiket.data()), static_cast<unsigned>(etiket.size())};
  // With the mandatory flag the handshake fails when the two sides share no protocol;
  // el_sikisma_cb compares the result once more.
  r = gnutls_alpn_set_protocols(tls, &alpn, 1, GNUTLS_ALPN_MANDATORY);
  if (r < 0) {
    hata = Hata("protokol etiketi ayarlanamadı: " + tls_hatasi(r));
    return false;
  }
  if (!sunucu) {
    gnutls_session_set_verify_function(tls, dogrula_cb);
    gnutls_server_name_set(tls, GNUTLS_NAME_DNS, sunucu_adi.data(), sunucu_adi.size());
  }
  ngtcp2_conn_set_tls_native_handle(conn, tls);
  return true;
}

// The order matters: ayarlar needs uzak, tls_kur needs conn, and our ID enters the map only after
// both succeeded, so a failed setup leaves no entry behind.
bool BaglantiCekirdek::istemci_kur(const SoketAdresi& hedef, const std::string& sunucu_adi, Hata& hata) {
  etiket = uc.istemci_tls->etiket;
  uzak = hedef;
  ngtcp2_cid dcid, scid;
  dcid.datalen = scid.datalen = CID_BOYU;
  // The client does not know the server's ID yet, so it starts with a random one, which the
  // server's own choice later replaces.
  rastgele(dcid.data, CID_BOYU);
  rastgele(scid.data, CID_BOYU);
  ngtcp2_settings s;
  ngtcp2_transport_params tp;
  ayarlar(s, tp);
  ngtcp2_path yol{{&yerel_sa.sa, yerel_boy},
                  {const_cast<ngtcp2_sockaddr*>(reinterpret_cast<const ngtcp2_sockaddr*>(uzak.data())),
                   static_cast<ngtcp2_socklen>(uzak.size())},
                  nullptr};
  auto cb = geri_cagrilar(false);
  int r = ngtcp2_conn_client_new(&conn, &dcid, &scid, &yol, NGTCP2_PROTO_VER_V1, &cb, &s, &tp, nullptr, this);
  if (r != 0) {
    hata = Hata(fmt::format("QUIC bağlantısı kurulamadı: {}", ngtcp2_strerror(r)));
    return false;
  }
  if (!tls_kur(sunucu_adi, hata)) return false;
  cid_kaydet(scid.data, scid.datalen);
  {
    // Handles read these fields from other threads, hence the lock.
    std::lock_guard k(p->kilit);
    p->etiket = etiket;
    p->uzak = uzak;
  }
  return true;
}

bool BaglantiCekirdek::sunucu_kur(const ngtcp2_pkt_hd& hd, const SoketAdresi& kaynak, const ngtcp2_cid* asil_dcid,
                                  Hata& hata) {
  etiket = uc.sunucu_tls->etiket;
  uzak = kaynak;
  ngtcp2_cid scid;
  scid.datalen = CID_BOYU;
  rastgele(scid.data, CID_BOYU);
  ngtcp2_settings s;
  ngtcp2_transport_params tp;
  ayarlar(s, tp);
  if (asil_dcid) {
    // Retry'dan sonra: istemcinin ilk hedef kimliği jetondan, Retry'ın kaynak kimliği bu paketin
    // hedefidir; adres kanıtlandığı için ngtcp2 gönderimi üç katla sınırlamaz.
    tp.original_dcid = *asil_dcid;
    tp.retry_scid = hd.dcid;
    tp.retry_scid_present = 1;
    s.token = hd.token;
  } else {
    tp.original_dcid = hd.dcid;
  }
  tp.stateless_reset_token_present = 1;
  // The token for our first ID travels in the transport parameters; IDs issued later get theirs in
  // yeni_cid_cb from the same function.
  uc.sifirlama_jetonu(scid.data, scid.datalen, tp.stateless_reset_token);
  ngtcp2_path yol{{&yerel_sa.sa, yerel_boy},
                  {const_cast<ngtcp2_sockaddr*>(reinterpret_cast<const ngtcp2_sockaddr*>(uzak.data())),
                   static_cast<ngtcp2_socklen>(uzak.size())},
                  nullptr};
  auto cb = geri_cagrilar(true);
  int r = ngtcp2_conn_server_new(&conn, &hd.scid, &scid, &yol, hd.version, &cb, &s, &tp, nullptr, this);
  if (r != 0) {
    hata = Hata(fmt::format("QUIC bağlantısı kurulamadı: {}", ngtcp2_strerror(r)));
    return false;
  }
  if (!tls_kur("", hata)) return false;
  cid_kaydet(scid.data, scid.datalen);
  cid_kaydet(hd.dcid.data, hd.dcid.datalen);  // istemci ilk paketleri bu kimliğe yeniden gönderir
  {
    std::lock_guard k(p->kilit);
    p->etiket = etiket;
    p->uzak = uzak;
  }
  return true;
}

namespace {

// Kaynağın kapısız adresi (IPv4 eşlemli IPv6 adresi IPv4 olarak): aynı adresten başka
// kapılarla gelen denemeler bir sayılır.
std::string kaynak_anahtari(const SoketAdresi& a) {
  // IPv4 keys are 4 bytes and IPv6 keys 16, so the two families cannot collide.
  auto ad = a.address();
  if (ad.is_v6() && ad.to_v6().is_v4_mapped()) ad = asio::ip::make_address_v4(asio::ip::v4_mapped, ad.to_v6());
  if (ad.is_v4()) {
    const auto b = ad.to_v4().to_bytes();
    return std::string(b.begin(), b.end());
  }
  const auto b = ad.to_v6().to_bytes();
  return std::string(b.begin(), b.end());
}

const ngtcp2_sockaddr* sa(const SoketAdresi& a) { return reinterpret_cast<const ngtcp2_sockaddr*>(a.data()); }

}  // namespace

// Checks run from cheap to costly, and a connection object is created only after the packet has
// passed them all. Except for the Retry branch, a refused packet gets no answer here.
void UcCekirdek::yeni_sunucu_baglantisi(const std::uint8_t* veri, std::size_t n, const SoketAdresi& kaynak) {
  if (kabul_kuyrugu.size() >= EN_COK_KABUL_KUYRUGU) return;
  ngtcp2_pkt_hd hd{};
  if (ngtcp2_accept(&hd, veri, n) != 0) return;
  // Retry jetonu taşıyan ilk paket: jeton bu adrese, bu hedef kimliğe verilmiş ve süresi geçmemiş
  // olmalı; değilse paket atılır (istemci ikinci bir Retry kabul etmez). Başka türden jetonlar
  // (biz vermeyiz) yokmuş gibi sayılır.
  ngtcp2_cid asil_dcid{};
  bool dogrulandi = false;
  if (hd.type == NGTCP2_PKT_INITIAL && hd.token.len > 0 && hd.token.base[0] == NGTCP2_CRYPTO_TOKEN_MAGIC_RETRY) {
    const auto omur = static_cast<ngtcp2_duration>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(el_sikisma_siniri.jeton_omru).count());
    if (ngtcp2_crypto_verify_retry_token(&asil_dcid, hd.token.base, hd.token.len, jeton_sirri.data(),
                                         jeton_sirri.size(), hd.version, sa(kaynak),
                                         static_cast<ngtcp2_socklen>(kaynak.size()), &hd.dcid, omur, simdi()) != 0)
      return;
    dogrulandi = true;
  }
  auto anahtar = kaynak_anahtari(kaynak);
  KaynakYarimi bu_kaynak;
  if (auto it = kaynak_yarim.find(anahtar); it != kaynak_yarim.end()) bu_kaynak = it->second;
  // An unproven address is asked to prove itself when the whole table is busy or when its own
  // unproven share is used up. A packet with a valid token skips this test; otherwise it would be
  // sent a Retry again and again.
  if (!dogrulandi && (yarim >= el_sikisma_siniri.dogrulama_esigi ||
                      bu_kaynak.dogrulanmamis >= el_sikisma_siniri.kaynak_basina)) {
    retry_gonder(hd, kaynak);
    return;
  }
  if (!yarim_yer_ac(anahtar)) return;
  auto b = std::make_shared<BaglantiCekirdek>(*this, true);
  Hata hata;
  baglantilar[b.get()] = b;
  sayaci_guncelle();
  if (!b->sunucu_kur(hd, kaynak, dogrulandi ? &asil_dcid : nullptr, hata)) {
    sil(b.get());
    return;
  }
  // Must come before paket_al: that call may already end the handshake, and yarim_birak ignores a
  // connection that has not been counted. Counting afterwards would leave a slot occupied for
  // good.
  yarim_say(*b, std::move(anahtar), dogrulandi);
  b->paket_al(veri, n, kaynak);
  // İlk paketten hiçbir şey çözülemediyse (kitaplık paketi yalnız attıysa) kayıt tutulmaz: aynı
  // bozuk paketlerin seli tabloyu doldurup belleği şişirmesin.
  if (b->durum == BaglantiCekirdek::Durum::ElSikisma && !b->kripto_alindi) b->sessizce_birak("ilk paket çözülemedi");
}

// The queue is in order of arrival, so the first match is the oldest. A null kaynak searches all
// sources; the result is null when the remaining handshakes are all proven.
std::shared_ptr<BaglantiCekirdek> UcCekirdek::en_eski_kanitsiz(const std::string* kaynak) {
  for (auto& w : yarim_sirasi) {
    auto b = w.lock();
    if (!b || !b->yarim_sayildi || b->el_sikisma_kanitli) continue;
    if (kaynak && b->yarim_kaynak != *kaynak) continue;
    return b;
  }
  return nullptr;
}

void UcCekirdek::yarim_kes(BaglantiCekirdek& b) {
  // Karşıya bir şey gönderilmez: gerçek bir istemciyse kendi süresiyle yeniden dener, selci ise
  // yanıtla beslenmez.
  b.sessizce_birak("el sıkışma tablosu doldu");
}

// Works in three stages: cut expired handshakes, enforce the share of this source, then make room
// in a full table. True promises a place for one new handshake, which the caller then takes with
// yarim_say.
bool UcCekirdek::yarim_yer_ac(const std::string& kaynak) {
  const auto& s = el_sikisma_siniri;
  const ngtcp2_tstamp an = simdi();
  // Sıra başındaki bitmişleri at; sıra canlılarının çok katına çıktıysa sıkıştır.
  while (!yarim_sirasi.empty()) {
    auto b = yarim_sirasi.front().lock();
    if (b && b->yarim_sayildi) break;
    yarim_sirasi.pop_front();
  }
  // The loop above stops at the first live entry, so finished ones pile up behind a slow
  // handshake. With tablo 1000 the sweep starts above 4000 entries, with tablo 10 above 256.
  if (yarim_sirasi.size() > 4 * std::max<std::size_t>(s.tablo, 64)) {
    std::erase_if(yarim_sirasi, [](const std::weak_ptr<BaglantiCekirdek>& w) {
      auto b = w.lock();
      return !b || !b->yarim_sayildi;
    });
  }
  // Tablo doldukça kanıtsız el sıkışmaların süresi kısalır.
  auto kisa_sure = [&]() -> std::optional<std::chrono::milliseconds> {
    // With tablo 1000, the very short limit applies from 750 handshakes and the short one from
    // 500; below that nothing is cut for its age.
    if (4 * yarim >= 3 * s.tablo) return s.cok_dolu_sure;
    if (2 * yarim >= s.tablo) return s.dolu_sure;
    return std::nullopt;
  };
  // The limit is worked out again after each cut, as the table may have emptied enough to relax
  // it. The loop depends on yarim_kes clearing yarim_sayildi; otherwise the same connection would
  // be found again.
  for (auto sure = kisa_sure(); sure; sure = kisa_sure()) {
    const auto sinir = static_cast<ngtcp2_tstamp>(std::chrono::nanoseconds(*sure).count());
    auto b = en_eski_kanitsiz(nullptr);
    if (!b || an - b->yarim_bas <= sinir) break;
    yarim_kes(*b);
  }
  // Kaynağın payı: en az `kaynak_basina`, tablo etkin kaynaklar arasında bölününce düşen kadar.
  const auto it = kaynak_yarim.find(kaynak);
  const std::size_t bu = it == kaynak_yarim.end() ? 0 : it->second.dogrulanmis + it->second.dogrulanmamis;
  // A source not yet in the map is counted too, so the divisor below is at least 1. With tablo
  // 1000 and four other sources, a new one gets 1000 / 5 = 200 places, or kaynak_basina if that is
  // larger.
  const std::size_t kaynak_sayisi = kaynak_yarim.size() + (it == kaynak_yarim.end() ? 1 : 0);
  const std::size_t pay = std::max(s.kaynak_basina, s.tablo / kaynak_sayisi);
  // A source at its share can only replace one of its own unproven handshakes, so it does not push
  // out others. If all of its handshakes are proven, the newcomer is refused.
  if (bu >= pay) {
    auto b = en_eski_kanitsiz(&kaynak);
    if (!b) return false;
    yarim_kes(*b);
    return true;
  }
  if (yarim < s.tablo) return true;
  // Tablo dolu: en kalabalık kaynağın (eşitlikte en eski el sıkışması daha eski olanın) en eski
  // kanıtsızı.
  std::shared_ptr<BaglantiCekirdek> kesilecek;
  std::size_t en = 0;
  for (auto& w : yarim_sirasi) {
    auto b = w.lock();
    if (!b || !b->yarim_sayildi || b->el_sikisma_kanitli) continue;
    const auto k = kaynak_yarim.find(b->yarim_kaynak);
    const std::size_t sayi = k == kaynak_yarim.end() ? 0 : k->second.dogrulanmis + k->second.dogrulanmamis;
    // The strict comparison settles ties: of two sources with 5 handshakes each, the one met first
    // in the queue, and so the older, stays chosen.
    if (sayi > en) {
      en = sayi;
      kesilecek = b;
    }
  }
  if (!kesilecek) return false;
  yarim_kes(*kesilecek);
  return true;
}

// Adres doğrulaması: istemciye bu adrese ve ilk hedef kimliğine bağlı bir jetonla Retry
// gönderilir; uçta durum kurulmaz. Retry ilk paketten küçüktür (yansıtma büyütmez) ve ayrı bir
// pencere sayacıyla sınırlıdır.
void UcCekirdek::retry_gonder(const ngtcp2_pkt_hd& hd, const SoketAdresi& kaynak) {
  // The type is tested first, so other packet types do not reach the window counter.
  if (hd.type != NGTCP2_PKT_INITIAL || !yanit_verilebilir(retry_penceresi)) return;
  ngtcp2_cid yeni;
  yeni.datalen = CID_BOYU;
  // The client sends its next packet to this ID. It therefore returns as hd.dcid when
  // yeni_sunucu_baglantisi verifies the token, while the original ID is recovered from the token
  // itself.
  rastgele(yeni.data, CID_BOYU);
  std::array<std::uint8_t, NGTCP2_CRYPTO_MAX_RETRY_TOKENLEN> jeton;
  const auto jn = ngtcp2_crypto_generate_retry_token(jeton.data(), jeton_sirri.data(), jeton_sirri.size(), hd.version,
                                                     sa(kaynak), static_cast<ngtcp2_socklen>(kaynak.size()), &yeni,
                                                     &hd.dcid, simdi());
  if (jn < 0) return;
  std::uint8_t* yer = paket_yeri();
  const auto n = ngtcp2_crypto_write_retry(yer, PAKET_KAPASITESI, hd.version, &hd.scid, &yeni, &hd.dcid, jeton.data(),
                                           static_cast<std::size_t>(jn));
  if (n > 0) paket_ekle(static_cast<std::size_t>(n), kaynak);
}

// The counterpart of yarim_birak. The connection remembers its source and which of the two
// counters was raised, so that the same one is lowered later.
void UcCekirdek::yarim_say(BaglantiCekirdek& b, std::string kaynak, bool dogrulanmis) {
  auto& k = kaynak_yarim[kaynak];
  ++(dogrulanmis ? k.dogrulanmis : k.dogrulanmamis);
  ++yarim;
  b.yarim_sayildi = true;
  b.yarim_dogrulanmis = dogrulanmis;
  b.yarim_kaynak = std::move(kaynak);
  b.yarim_bas = simdi();
  // A weak reference, so waiting in the queue does not keep a finished connection alive.
  yarim_sirasi.push_back(b.weak_from_this());
}

void UcCekirdek::yarim_birak(BaglantiCekirdek& b) {
  // Makes a repeated call harmless: the counters go down once per counted connection.
  if (!b.yarim_sayildi) return;
  b.yarim_sayildi = false;
  --yarim;
  auto it = kaynak_yarim.find(b.yarim_kaynak);
  if (it == kaynak_yarim.end()) return;
  auto& k = it->second;
  --(b.yarim_dogrulanmis ? k.dogrulanmis : k.dogrulanmamis);
  // Removing empty entries keeps kaynak_yarim.size() equal to the number of active sources, which
  // yarim_yer_ac divides the table by.
  if (k.dogrulanmis == 0 && k.dogrulanmamis == 0) kaynak_yarim.erase(it);
}

// The state check makes this take effect once. The handshake slot is released and the exported
// value stored before the connection is offered to anyone, so whoever receives the handle finds
// both done.
void BaglantiCekirdek::el_sikisma_bitti() {
  if (durum != Durum::ElSikisma) return;
  durum = Durum::Kurulu;
  uc.yarim_birak(*this);
  std::array<std::uint8_t, 32> d{};
  // The TLS exporter gives both ends the same 32 bytes for the same label, unique to this session.
  // A failure does not end the connection; its text is stored beside the value, so readers must
  // check baglayici_hatasi first.
  int r = gnutls_prf_rfc5705(tls, etiket::TLS_DISA_AKTARIM.size(), etiket::TLS_DISA_AKTARIM.data(), 0, nullptr,
                             d.size(), reinterpret_cast<char*>(d.data()));
  {
    std::lock_guard k(p->kilit);
    p->baglayici = d;
    if (r < 0) p->baglayici_hatasi = tls_hatasi(r);
  }
  if (sunucu) {
    uc.kabul_kuyrugu.push_back(shared_from_this());
    uc.kabul_dagit();
  } else if (kurulum_bekleyen) {
    // Moved out before completion so that the waiting operation cannot be completed a second time
    // from this member.
    auto is = std::move(kurulum_bekleyen);
    is->tamamla(tutamak());
  }
}

Baglanti BaglantiCekirdek::tutamak() {
  Baglanti b;
  // The endpoint knows its holder only weakly, while the handle takes a strong reference and so
  // keeps the endpoint alive. uc_ is empty if the holder is already gone.
  b.uc_ = uc.tutucu.lock();
  b.p_ = p;
  return b;
}

}  // namespace ic
}  // namespace kestrova
