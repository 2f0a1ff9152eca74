// Görüntüleyicinin (ve sinyal istemcisinin) QUIC istemci ucu, kötü niyetli bir sunucuya karşı: uç
// gerçek bir geri döngü soketinden "kestrova" adıyla bağlanır; karşısındaki sunucu bu dosyanın
// kendi ngtcp2 + GnuTLS sunucusudur ve el sıkışma iletilerini (ServerHello, EncryptedExtensions ve
// içindeki taşıma parametreleri, Certificate, CertificateVerify, Finished, sonrakiler) girdiye göre
// değiştirerek doğru şifrelenmiş paketlerle gönderir; böylece istemcinin TLS ayrıştırması, sertifika
// doğrulayıcısı (`HerSertifika`) ve taşıma parametreleri kötü niyetli içerikle sınanır. Girdi ayrıca
// ham bir datagram da taşıyabilir (sürüm anlaşması, Retry, durumsuz sıfırlama, bozuk başlıklar);
// istenirse hedef bağlantı kimliği istemcinin gerçek kimliğiyle değiştirilir ki paket bağlantıya
// ulaşsın. İstemci ucu bütün girdiler boyunca yaşar.
//
// Biçim: [bayraklar][2 bayt ham datagram boyu R][R bayt][iletiler...]; her ileti için 2 bayt büyük
// uçlu boy L ve L bayt (iletinin yerine geçer; 4 baytlık el sıkışma başlığı dahil); L = 0xFFFF
// iletiyi olduğu gibi bırakır, L = 0xFFFE iletiyi hiç göndermez; girdi bitince kalanlar olduğu
// gibidir. Bayraklar: 1 ham datagram sunucunun ilk yanıtından önce, 2 sonra gider; 4 ham datagramın
// hedef kimliği istemcininkiyle değiştirilir.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include "cekirdek/tasima/tasima.hpp"

namespace {

using namespace kestrova;
using Saat = std::chrono::steady_clock;

// Sabit sunucu kimliği (ECDSA P-256, "kestrova"): iletiler her çalıştırmada aynı sertifikayı taşır.
constexpr char ANAHTAR[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgC1jVnxZLjFu5HXmJ\n"
    "Dk+x/MZEFZluAF6LL3Y3o62spaChRANCAARI8yFs6E4HO+ZTyZoamq2GQcEWt3gZ\n"
    "Bg9EAphma3tjXVaFTLAnVpgbvouaOU7xBO1CER1t5cjtWq1EaMcCKr0k\n"
    "-----END PRIVATE KEY-----\n";
constexpr char SERTIFIKA[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBnzCCAUWgAwIBAgIUCRgzASYGNSPNSySxkd2ERmRje5QwCgYIKoZIzj0EAwIw\n"
    "EzERMA8GA1UEAwwIa2VzdHJvdmEwIBcNMjYxMjI0MjMwMDIwWhgPMjEyNjExMzAy\n"
    "MzAwMjBaMBMxETAPBgNVBAMMCGtlc3Ryb3ZhMFkwEwYHKoZIzj0CAQYIKoZIzj0D\n"
    "AQcDQgAESPMhbOhOBzvmU8maGpqthkHBFrd4GQYPRAKYZmt7Y11WhUywJ1aYG76L\n"
    "mjlO8QTtQhEdbeXI7VqtRGjHAiq9JKN1MHMwHQYDVR0OBBYEFJe9Hn0qe+HIDWPs\n"
    "jzAGw7jFzRTzMB8GA1UdIwQYMBaAFJe9Hn0qe+HIDWPsjzAGw7jFzRTzMA8GA1Ud\n"
    "EwEB/wQFMAMBAf8wEwYDVR0RBAwwCoIIa2VzdHJvdmEwCwYDVR0PBAQDAgeAMAoG\n"
    "CCqGSM49BAMCA0gAMEUCIQCDHWV4Cn67qD5aky5T6hZj6trQYICQ+oze2EyxCvpt\n"
    "CQIgdSwSCp6GpzZpBemzAh9Q6NqmspcvYf5MMGkLMDF1gL4=\n"
    "-----END CERTIFICATE-----\n";
constexpr char ONCELIK[] =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:+CHACHA20-POLY1305:+AES-128-CCM:"
    "-GROUP-ALL:+GROUP-X25519:+GROUP-SECP256R1:+GROUP-SECP384R1:%DISABLE_TLS13_COMPAT_MODE";
constexpr char ETIKET[] = "kestrova/1";
constexpr std::size_t CID = 18;
// İstemcinin yanıtı bu kadar gecikirse (çözemediği paketleri sessizce atar) girdi biter.
constexpr auto SESSIZLIK = std::chrono::milliseconds(30);
constexpr auto EN_UZUN = std::chrono::milliseconds(1500);

std::uint64_t simdi() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Saat::now().time_since_epoch()).count());
}

// Girdinin ayrıştırılmış hâli.
struct Girdi {
  std::uint8_t bayrak = 0;
  std::vector<std::uint8_t> ham;
  std::span<const std::uint8_t> iletiler;

  // Sıradaki el sıkışma iletisinin yerine geçecek bayt: yok (olduğu gibi), boş vektör ve `atla`
  // (hiç gönderme) ya da yeni baytlar.
  std::optional<std::vector<std::uint8_t>> sonraki(bool& atla) {
    atla = false;
    if (iletiler.size() < 2) return std::nullopt;
    const std::size_t boy = (std::size_t{iletiler[0]} << 8) | iletiler[1];
    iletiler = iletiler.subspan(2);
    if (boy == 0xFFFF) return std::nullopt;
    if (boy == 0xFFFE) {
      atla = true;
      return std::vector<std::uint8_t>();
    }
    const std::size_t n = std::min(boy, iletiler.size());
    std::vector<std::uint8_t> v(iletiler.begin(), iletiler.begin() + static_cast<std::ptrdiff_t>(n));
    iletiler = iletiler.subspan(n);
    return v;
  }
};

Girdi girdiyi_ayir(std::span<const std::uint8_t> v) {
  Girdi g;
  if (v.empty()) return g;
  g.bayrak = v[0];
  v = v.subspan(1);
  if (v.size() >= 2) {
    const std::size_t r = std::min((std::size_t{v[0]} << 8) | v[1], v.size() - 2);
    g.ham.assign(v.begin() + 2, v.begin() + 2 + static_cast<std::ptrdiff_t>(r));
    v = v.subspan(2 + r);
  } else {
    v = {};
  }
  g.iletiler = v;
  return g;
}

// Kötü niyetli sunucunun tek bağlantısı.
struct SahteSunucu {
  ngtcp2_conn* conn = nullptr;
  gnutls_session_t tls = nullptr;
  ngtcp2_crypto_conn_ref ref{};
  Girdi* girdi = nullptr;
  ~SahteSunucu() {
    if (conn) ngtcp2_conn_del(conn);
    if (tls) gnutls_deinit(tls);
  }
};

ngtcp2_conn* conn_al(ngtcp2_crypto_conn_ref* r) { return static_cast<SahteSunucu*>(r->user_data)->conn; }

void rastgele(std::uint8_t* v, std::size_t n, const ngtcp2_rand_ctx*) { gnutls_rnd(GNUTLS_RND_NONCE, v, n); }

int yeni_cid(ngtcp2_conn*, ngtcp2_cid* cid, std::uint8_t* jeton, std::size_t boy, void*) {
  gnutls_rnd(GNUTLS_RND_NONCE, cid->data, boy);
  cid->datalen = boy;
  gnutls_rnd(GNUTLS_RND_NONCE, jeton, NGTCP2_STATELESS_RESET_TOKENLEN);
  return 0;
}

// GnuTLS'in göndermek istediği her el sıkışma iletisi girdiye göre değiştirilip QUIC'e verilir.
int ileti_gonder(gnutls_session_t s, gnutls_record_encryption_level_t seviye, gnutls_handshake_description_t tur,
                 const void* veri, std::size_t boy) {
  auto* r = static_cast<ngtcp2_crypto_conn_ref*>(gnutls_session_get_ptr(s));
  auto& h = *static_cast<SahteSunucu*>(r->user_data);
  if (tur == GNUTLS_HANDSHAKE_CHANGE_CIPHER_SPEC) return 0;
  bool atla = false;
  auto yeni = h.girdi->sonraki(atla);
  if (atla) return 0;
  const auto* p = static_cast<const std::uint8_t*>(veri);
  if (yeni) {
    p = yeni->data();
    boy = yeni->size();
  }
  const int rv = ngtcp2_conn_submit_crypto_data(h.conn, ngtcp2_crypto_gnutls_from_gnutls_record_encryption_level(seviye),
                                                p, boy);
  if (rv != 0) {
    ngtcp2_conn_set_tls_error(h.conn, rv);
    return -1;
  }
  return 0;
}

gnutls_certificate_credentials_t kimlik() {
  static gnutls_certificate_credentials_t k = [] {
    gnutls_certificate_credentials_t c = nullptr;
    if (gnutls_certificate_allocate_credentials(&c) < 0) std::abort();
    gnutls_datum_t sertifika{reinterpret_cast<unsigned char*>(const_cast<char*>(SERTIFIKA)), sizeof SERTIFIKA - 1};
    gnutls_datum_t anahtar{reinterpret_cast<unsigned char*>(const_cast<char*>(ANAHTAR)), sizeof ANAHTAR - 1};
    if (gnutls_certificate_set_x509_key_mem(c, &sertifika, &anahtar, GNUTLS_X509_FMT_PEM) < 0) std::abort();
    return c;
  }();
  return k;
}

// İstemcinin ilk paketine sunucu bağlantısını kurar.
bool sunucu_kur(SahteSunucu& h, const ngtcp2_pkt_hd& hd, const ngtcp2_path& yol) {
  ngtcp2_settings s;
  ngtcp2_settings_default(&s);
  s.initial_ts = simdi();
  ngtcp2_transport_params tp;
  ngtcp2_transport_params_default(&tp);
  tp.initial_max_data = 1u << 20;
  tp.initial_max_stream_data_bidi_local = tp.initial_max_stream_data_bidi_remote = 1u << 18;
  tp.initial_max_streams_bidi = 8;
  tp.max_idle_timeout = 2 * NGTCP2_SECONDS;
  tp.max_datagram_frame_size = 65535;
  tp.original_dcid = hd.dcid;
  ngtcp2_cid scid;
  scid.datalen = CID;
  gnutls_rnd(GNUTLS_RND_NONCE, scid.data, CID);
  ngtcp2_callbacks cb{};
  cb.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
  cb.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
  cb.encrypt = ngtcp2_crypto_encrypt_cb;
  cb.decrypt = ngtcp2_crypto_decrypt_cb;
  cb.hp_mask = ngtcp2_crypto_hp_mask_cb;
  cb.update_key = ngtcp2_crypto_update_key_cb;
  cb.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
  cb.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
  cb.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
  cb.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
  cb.rand = rastgele;
  cb.get_new_connection_id = yeni_cid;
  if (ngtcp2_conn_server_new(&h.conn, &hd.scid, &scid, &yol, hd.version, &cb, &s, &tp, nullptr, &h) != 0) return false;
  if (gnutls_init(&h.tls, GNUTLS_SERVER | GNUTLS_NO_END_OF_EARLY_DATA) < 0) return false;
  if (gnutls_priority_set_direct(h.tls, ONCELIK, nullptr) < 0) return false;
  if (ngtcp2_crypto_gnutls_configure_server_session(h.tls) != 0) return false;
  gnutls_handshake_set_read_function(h.tls, ileti_gonder);
  h.ref.get_conn = conn_al;
  h.ref.user_data = &h;
  gnutls_session_set_ptr(h.tls, &h.ref);
  if (gnutls_credentials_set(h.tls, GNUTLS_CRD_CERTIFICATE, kimlik()) < 0) return false;
  gnutls_datum_t alpn{reinterpret_cast<unsigned char*>(const_cast<char*>(ETIKET)), sizeof ETIKET - 1};
  if (gnutls_alpn_set_protocols(h.tls, &alpn, 1, GNUTLS_ALPN_MANDATORY) < 0) return false;
  ngtcp2_conn_set_tls_native_handle(h.conn, h.tls);
  return true;
}

// Geri döngüde sunucunun soketi.
struct Soket {
  int fd = -1;
  sockaddr_in adres{};
  Soket() {
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    adres.sin_family = AF_INET;
    adres.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof adres;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&adres), n) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&adres), &n) != 0)
      std::abort();
  }
};

struct Istemci {
  asio::io_context io;
  Uc uc;
  Istemci() {
    auto u = es_ucu_kur();
    if (!u) std::abort();
    uc = *u;
  }
};

void gonder(const Soket& s, const sockaddr_in& hedef, std::span<const std::uint8_t> v) {
  (void)::sendto(s.fd, v.data(), v.size(), 0, reinterpret_cast<const sockaddr*>(&hedef), sizeof hedef);
}

// Sunucunun yazacağı bütün paketler.
void yaz(SahteSunucu& h, const Soket& s, const sockaddr_in& hedef) {
  std::uint8_t paket[1500];
  for (int i = 0; i < 64; ++i) {
    ngtcp2_path_storage ps;
    ngtcp2_path_storage_zero(&ps);
    ngtcp2_pkt_info pi{};
    const auto n = ngtcp2_conn_write_pkt(h.conn, &ps.path, &pi, paket, sizeof paket, simdi());
    if (n <= 0) return;
    gonder(s, hedef, {paket, static_cast<std::size_t>(n)});
  }
}

// Ham datagram; istenirse hedef kimliği istemcinin kaynak kimliğiyle değiştirilir.
void ham_gonder(const Girdi& g, const Soket& s, const sockaddr_in& hedef, const ngtcp2_cid& istemci_cid) {
  std::vector<std::uint8_t> v = g.ham;
  if (v.empty()) return;
  if (g.bayrak & 4) {
    if (v[0] & 0x80) {
      // Uzun başlık: bayt, 4 bayt sürüm, kimlik boyu, kimlik.
      if (v.size() < 6) v.resize(6);
      v.erase(v.begin() + 5, v.begin() + std::min<std::ptrdiff_t>(6 + v[5], static_cast<std::ptrdiff_t>(v.size())));
      v.insert(v.begin() + 5, static_cast<std::uint8_t>(istemci_cid.datalen));
      v.insert(v.begin() + 6, istemci_cid.data, istemci_cid.data + istemci_cid.datalen);
    } else {
      v.insert(v.begin() + 1, istemci_cid.data, istemci_cid.data + istemci_cid.datalen);
    }
  }
  gonder(s, hedef, v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  static Soket soket;
  static Istemci istemci;
  Girdi girdi = girdiyi_ayir({veri, boy});

  bool bitti = false;
  istemci.io.restart();
  // Uç iş parçacığından dönecek tamamlanmaya dek io boş sayılıp durmasın.
  auto is_tutucu = asio::make_work_guard(istemci.io);
  const SoketAdresi hedef(asio::ip::make_address("127.0.0.1"), ntohs(soket.adres.sin_port));
  asio::co_spawn(
      istemci.io,
      [](Uc uc, SoketAdresi hedef) -> Gorev<void> {
        auto r = co_await uc.baglan(hedef);
        if (r) r->kapat(0, "");
      }(istemci.uc, hedef),
      [&bitti](std::exception_ptr) { bitti = true; });

  SahteSunucu sunucu;
  sunucu.girdi = &girdi;
  sockaddr_in istemci_adresi{};
  ngtcp2_cid istemci_cid{};
  bool ilk_yanit = false, sunucu_bitti = false;
  const auto bas = Saat::now();
  auto son_etkinlik = bas;
  std::uint8_t tampon[65536];
  while (!bitti && !sunucu_bitti && Saat::now() - bas < EN_UZUN && Saat::now() - son_etkinlik < SESSIZLIK) {
    istemci.io.poll();
    pollfd p{soket.fd, POLLIN, 0};
    if (::poll(&p, 1, 2) != 1) continue;
    socklen_t an = sizeof istemci_adresi;
    const ssize_t n = ::recvfrom(soket.fd, tampon, sizeof tampon, 0, reinterpret_cast<sockaddr*>(&istemci_adresi), &an);
    if (n <= 0) continue;
    son_etkinlik = Saat::now();
    ngtcp2_path yol{{reinterpret_cast<sockaddr*>(&soket.adres), sizeof soket.adres},
                    {reinterpret_cast<sockaddr*>(&istemci_adresi), an},
                    nullptr};
    if (!sunucu.conn) {
      ngtcp2_pkt_hd hd;
      if (ngtcp2_accept(&hd, tampon, static_cast<std::size_t>(n)) != 0) continue;
      istemci_cid = hd.scid;
      if (!sunucu_kur(sunucu, hd, yol)) std::abort();
      if (girdi.bayrak & 1) ham_gonder(girdi, soket, istemci_adresi, istemci_cid);
    }
    ngtcp2_pkt_info pi{};
    if (ngtcp2_conn_read_pkt(sunucu.conn, &yol, &pi, tampon, static_cast<std::size_t>(n), simdi()) != 0) {
      sunucu_bitti = true;
      continue;
    }
    yaz(sunucu, soket, istemci_adresi);
    if (!ilk_yanit) {
      ilk_yanit = true;
      if (girdi.bayrak & 2) ham_gonder(girdi, soket, istemci_adresi, istemci_cid);
    }
  }
  // İstemci hâlâ bekliyorsa (çözemediği paketleri attı ya da sunucu sustu) bağlantısı unutulur; her
  // girdi istemcinin bekleyişi bitince biter.
  if (!bitti) istemci.uc.baglantilari_unut();
  while (!bitti) istemci.io.run_one_for(std::chrono::seconds(5));
  is_tutucu.reset();
  istemci.uc.baglantilari_unut();
  // Soketin dibinde kalan paketler sonraki girdiye karışmasın.
  while (::recv(soket.fd, tampon, sizeof tampon, MSG_DONTWAIT) > 0) {
  }
  return 0;
}
