#include "tests/sunucular/hesap_sunucusu.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/core.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <sodium.h>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/kayitlar/json.hpp"
#include "kestrova/kayitlar/koruma.hpp"
#include "tests/sunucular/defter_yollari.hpp"
#include "tests/sunucular/sunucular_ic.hpp"

namespace kestrova::test {

namespace {

using SabitSaat = std::chrono::steady_clock;

// Lowers ASCII letters only, so the result doesn't depend on the process locale; other bytes,
// including UTF-8 ones, pass unchanged.
char kucuk(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The size check comes first because the three-iterator std::equal would read past the end of a
// shorter `b`.
bool esit_harf_duyarsiz(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return kucuk(x) == kucuk(y); });
}

// GnuTLS reports errors as negative numbers, so zero and positive results pass. `ne` names the
// failed step in the exception text.
void gnutls_denetle(int r, const char* ne) {
  if (r < 0) throw std::runtime_error(fmt::format("hesap sunucusu: {}: {}", ne, gnutls_strerror(r)));
}

// ---- Atılacak sertifikalar ----

struct X509Anahtar {
  // Owned handle, freed in the destructor. The struct must not be copied, since both copies would
  // free the same key.
  gnutls_x509_privkey_t k = nullptr;
  X509Anahtar() {
    gnutls_denetle(gnutls_x509_privkey_init(&k), "anahtar");
    // GNUTLS_CURVE_TO_BITS packs the curve into the bits argument, so this makes a P-256 key
    // rather than one of a given bit length.
    gnutls_denetle(gnutls_x509_privkey_generate(k, GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0),
                   "anahtar üretimi");
  }
  ~X509Anahtar() { gnutls_x509_privkey_deinit(k); }
};

// Owns one certificate handle under the same no-copy rule as the key above. `baslat` keeps both as
// locals, so they are released on every way out, exceptions included.
struct X509Sertifika {
  gnutls_x509_crt_t c = nullptr;
  X509Sertifika() { gnutls_denetle(gnutls_x509_crt_init(&c), "sertifika"); }
  ~X509Sertifika() { gnutls_x509_crt_deinit(c); }
};

// Fills in what the root and the server certificate have in common. Neither is usable until
// `baslat` has added the extensions and the key and signed it.
void ortak_alanlar(gnutls_x509_crt_t c, std::string_view ad) {
  // Version 3 is needed because the constraints, key usage and alternative names set later are
  // X.509 v3 extensions.
  gnutls_x509_crt_set_version(c, 3);
  std::uint8_t seri[16];
  randombytes_buf(seri, sizeof seri);
  // Clears the top bit so that the serial reads as a positive DER integer: a first byte of 0xC3
  // becomes 0x43.
  seri[0] &= 0x7F;
  gnutls_x509_crt_set_serial(c, seri, sizeof seri);
  const time_t simdi = time(nullptr);
  // Starting an hour back leaves room for small clock differences. With the next line the
  // certificate is valid from one hour ago until seven days ahead.
  gnutls_x509_crt_set_activation_time(c, simdi - 3600);
  gnutls_x509_crt_set_expiration_time(c, simdi + 7 * 86400);
  gnutls_denetle(gnutls_x509_crt_set_dn_by_oid(c, GNUTLS_OID_X520_COMMON_NAME, 0, ad.data(), static_cast<unsigned>(ad.size())),
                 "ad");
}

// GnuTLS allocates the export buffer, so the bytes are copied into the string before gnutls_free
// releases it.
std::string pem(gnutls_x509_crt_t c) {
  gnutls_datum_t d{};
  gnutls_denetle(gnutls_x509_crt_export2(c, GNUTLS_X509_FMT_PEM, &d), "dışa aktarma");
  std::string s(reinterpret_cast<const char*>(d.data), d.size);
  gnutls_free(d.data);
  return s;
}

// ---- Küçük yardımcılar ----

std::string yuzde_coz(std::string_view s) {
  // Decodes one query value: "a%20b+c" becomes "a b c". A '%' without two hex digits after it is
  // kept as it stands instead of being rejected.
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto hane = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      c = kucuk(c);
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      return -1;
    };
    // `i + 2 < s.size()` makes sure both digits exist before they are read. In "%41" i is 0 and 2
    // < 3 holds, giving 'A'; in "%4" it fails and the '%' is copied.
    if (s[i] == '%' && i + 2 < s.size() && hane(s[i + 1]) >= 0 && hane(s[i + 2]) >= 0) {
      r += static_cast<char>(hane(s[i + 1]) * 16 + hane(s[i + 2]));
      i += 2;
    } else if (s[i] == '+') {
      r += ' ';
    } else {
      r += s[i];
    }
  }
  return r;
}

std::optional<std::string> sorgudan(std::string_view sorgu, std::string_view anahtar) {
  // Returns the decoded value of the first matching key. Keys are compared undecoded and with
  // case; "cc=" yields an empty string, whereas a bare "cc" without '=' counts as absent.
  std::size_t bas = 0;
  while (bas <= sorgu.size()) {
    std::size_t son = sorgu.find('&', bas);
    if (son == std::string_view::npos) son = sorgu.size();
    std::string_view parca = sorgu.substr(bas, son - bas);
    if (parca.size() > anahtar.size() && parca.starts_with(anahtar) && parca[anahtar.size()] == '=')
      return yuzde_coz(parca.substr(anahtar.size() + 1));
    // Steps over the '&'. For "a=1&b=2" the parts start at 0 and 4, then `bas` becomes 8, which is
    // past the size of 7 and ends the loop.
    bas = son + 1;
  }
  return std::nullopt;
}

std::string b64url(std::span<const std::uint8_t> b) {
  // The length macro counts the closing NUL, so the string is one byte too long until the resize
  // below: 32 input bytes reserve 44 and leave 43 characters.
  std::string s(sodium_base64_ENCODED_LEN(b.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(s.data(), s.size(), b.data(), b.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  s.resize(std::strlen(s.c_str()));
  return s;
}

std::string durum_metni(int d) {
  switch (d) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Durum";
  }
}

// Builds the {"message": ...} error body shared by the built-in routes. `json_dize_yaz` writes the
// text as a JSON string, so callers pass it plain.
HttpYaniti ileti_yaniti(int durum, std::string_view ileti) {
  std::string g = "{\"message\":";
  json_dize_yaz(g, ileti);
  g += '}';
  return HttpYaniti::json(durum, std::move(g));
}

}  // namespace

// ---- Sınama anahtarları ----

const Bayt32 SINAMA_GUNCELLEME_TOHUMU = [] {
  // The seed is fixed, so every run derives the same key pair and a public key written to a trust
  // file keeps matching the signatures made here.
  Bayt32 t{};
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::uint8_t>(0xA0 + i);
  return t;
}();

const Bayt32 SINAMA_BILET_TOHUMU = [] {
  Bayt32 t{};
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::uint8_t>(0x10 + 3 * i);
  return t;
}();

// Derives the key pair from the seed and returns only the public half in hex, the counterpart of
// what `imzala` signs with for the same seed.
std::string acik_anahtar_hex(const Bayt32& tohum) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium başlatılamadı");
  std::uint8_t acik[crypto_sign_PUBLICKEYBYTES], gizli[crypto_sign_SECRETKEYBYTES];
  crypto_sign_seed_keypair(acik, gizli, tohum.data());
  return onaltilik_yaz(acik);
}

// Makes a detached Ed25519 signature over exactly the bytes of `metin`, in base64. The scheme is
// deterministic, so the same seed and text give the same signature.
std::string imzala(const Bayt32& tohum, std::string_view metin) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium başlatılamadı");
  std::uint8_t acik[crypto_sign_PUBLICKEYBYTES], gizli[crypto_sign_SECRETKEYBYTES], imza[crypto_sign_BYTES];
  crypto_sign_seed_keypair(acik, gizli, tohum.data());
  crypto_sign_detached(imza, nullptr, reinterpret_cast<const std::uint8_t*>(metin.data()), metin.size(), gizli);
  return base64_yaz(imza);
}

// The document is embedded as a JSON string, not as a nested object, so that a reader gets back
// the very bytes that were signed. Nesting it would let whitespace or key order change and break
// the signature.
std::string zarf_yaz(std::string_view belge, std::string_view imza) {
  std::string s = "{\"belge\":";
  json_dize_yaz(s, belge);
  s += ",\"imza\":";
  json_dize_yaz(s, imza);
  s += '}';
  return s;
}

void guven_dosyasi_yaz(const std::filesystem::path& klasor, const std::optional<std::filesystem::path>& kokler,
                       const std::optional<std::string>& guncelleme_anahtari,
                       const std::optional<std::string>& bilet_anahtari) {
  // Only the values that were passed are written; with none, the file holds an empty object. An
  // earlier file in the folder is replaced, not merged.
  json::Deger d = json::Deger::bos_nesne();
  if (kokler) d.koy("kokSertifikalari", kokler->string());
  if (guncelleme_anahtari) d.koy("guncellemeAnahtari", *guncelleme_anahtari);
  if (bilet_anahtari) d.koy("biletAnahtari", *bilet_anahtari);
  std::filesystem::create_directories(klasor);
  std::ofstream(klasor / "sunucu-guveni.json", std::ios::binary | std::ios::trunc) << json_degeri_yaz(d);
}

// Names match without regard to case, as HTTP requires. If a header is repeated, the first one
// wins.
std::optional<std::string> HttpIstegi::baslik(std::string_view ad) const {
  for (const auto& [a, d] : basliklar)
    if (esit_harf_duyarsiz(a, ad)) return d;
  return std::nullopt;
}

HttpYaniti HttpYaniti::json(int durum, std::string govde) {
  HttpYaniti y;
  y.durum = durum;
  y.basliklar = {{"Content-Type", "application/json"}};
  y.govde = std::move(govde);
  return y;
}

// Turns a fault kind into a ready answer. The pause kinds only mark the answer; the waiting itself
// happens in `baglanti_isle`. `yabanci_hedef` is used by the redirect case alone.
HttpYaniti ariza_yaniti(Ariza ariza, const std::string& yabanci_hedef) {
  HttpYaniti y;
  switch (ariza) {
    case Ariza::MesajMetin:
      return HttpYaniti::json(400, R"({"message":"Sınama hatası"})");
    case Ariza::MesajDizi:
      return HttpYaniti::json(422, R"({"message":["Birinci","İkinci"]})");
    case Ariza::MesajSayi:
      return HttpYaniti::json(409, R"({"message":42})");
    case Ariza::Html502:
      y.durum = 502;
      y.basliklar = {{"Content-Type", "text/html"}};
      y.govde = "<html><body><h1>502 Bad Gateway</h1></body></html>";
      return y;
    case Ariza::JsonDegil200:
      y.basliklar = {{"Content-Type", "text/html"}};
      y.govde = "<html>bakımdayız</html>";
      return y;
    case Ariza::BosGovde:
      return y;
    case Ariza::Duraklama:
      y.duraklama = HttpYaniti::Duraklama::BasliktanOnce;
      return y;
    case Ariza::GovdeDuraklamasi:
      y = HttpYaniti::json(200, R"({"status":"success","accessToken":"yarim"})");
      y.duraklama = HttpYaniti::Duraklama::GovdeOrtasinda;
      // Only the first five bytes, {"sta, go out before the pause, while Content-Length announces
      // all 42. The client is left with a body that starts well and never completes.
      y.duraklama_yeri = 5;
      return y;
    case Ariza::YabanciYonlendirme:
      y.durum = 307;
      y.basliklar = {{"Location", yabanci_hedef}};
      return y;
  }
  return y;
}

// ---- Sunucunun içi ----

struct HesapSunucusu::Ic : std::enable_shared_from_this<HesapSunucusu::Ic> {
  // One route. With `onek` false the path must match in full; with it true `yol` is a prefix.
  struct Yol {
    std::string yontem, yol;
    bool onek = false;
    Isleyici isleyici;
  };

  std::filesystem::path ca_yolu;
  gnutls_certificate_credentials_t kimlik = nullptr;
  int dinleyici = -1;
  // Pipe whose read end is polled beside the listener. One byte written to it ends the accept
  // loop.
  int durdurma_borusu[2] = {-1, -1};
  std::uint16_t port = 0;
  std::thread kabul;

  // Guards the members below it. It isn't recursive, so code that already holds it, such as a
  // built-in handler, must not call a method that locks it again.
  mutable std::mutex kilit;
  std::condition_variable durdu_kosulu;
  bool durduruldu = false;
  std::vector<Yol> yollar;
  std::vector<HttpIstegi> gunluk;
  // Sockets still owned by a connection thread. `durdur` shuts these down to unblock reads and
  // writes, so a descriptor must leave the set before it is closed.
  std::set<int> acik_baglantilar;
  // Finished threads stay here too, until `durdur` joins them.
  std::vector<std::thread> baglantilar;

  // Hesap modeli ve durumu.
  HesapModeli model;
  std::map<std::string, std::string> mfa_biletleri;   // bilet → e-posta
  std::set<std::string> erisim_jetonlari;
  std::map<std::string, std::string> sosyal_kodlar;   // kod → cc
  std::map<std::string, SinamaCihazi> cihaz_jetonlari;  // jeton → cihaz
  std::optional<std::string> zarf;
  std::optional<HttpYaniti> indirme;
  // Shared by all token kinds, so every token is distinct even across prefixes.
  std::uint64_t sayac = 0;

  // The accept and connection threads hold a shared pointer to this object, so it can't be
  // destroyed under them. The null and -1 checks cover a `baslat` that threw halfway.
  ~Ic() {
    if (kimlik) gnutls_certificate_free_credentials(kimlik);
    for (int fd : {dinleyici, durdurma_borusu[0], durdurma_borusu[1]})
      if (fd >= 0) ::close(fd);
  }

  void baslat(const std::filesystem::path& klasor);
  void kabul_dongusu();
  void baglanti_isle(int fd);
  HttpYaniti yonlendir(const HttpIstegi& istek);
  void hazir_yollari_kur();
  void durdur();
  // Sunucu durana ya da süre dolana dek bekler.
  void duraklat(std::chrono::milliseconds sure) {
    // Waits with the mutex released, so other connections go on being served during a pause. The
    // predicate handles spurious wakeups and a stop that came before the wait.
    std::unique_lock<std::mutex> k(kilit);
    durdu_kosulu.wait_for(k, sure, [&] { return durduruldu; });
  }

  // The caller must hold `kilit`, since `sayac` is a plain integer. The first login with refresh
  // tokens enabled gives "erisim-1-…" and then "yenileme-2-…".
  std::string jeton(std::string_view onek) { return fmt::format("{}-{}-{}", onek, ++sayac, rastgele_hex(12)); }
  // `eposta`: giriş yapan kullanıcı; modelde adı varsa yanıt "user" nesnesini de taşır.
  HttpYaniti giris_basarisi(const std::string& eposta = {}) {
    // Records the access token before handing it out, which is what lets `bearer_gecerli` accept
    // it later. The refresh token is only returned and isn't stored.
    const std::string erisim = jeton("erisim");
    erisim_jetonlari.insert(erisim);
    json::Deger d = json::Deger::bos_nesne();
    d.koy("status", "success");
    d.koy("accessToken", erisim);
    if (auto k = model.kullanicilar.find(eposta); k != model.kullanicilar.end() && !k->second.ad.empty()) {
      json::Deger u = json::Deger::bos_nesne();
      u.koy("name", k->second.ad);
      u.koy("email", eposta);
      d.koy("user", std::move(u));
    }
    if (model.yenileme_jetonu) d.koy("refreshToken", jeton("yenileme"));
    return HttpYaniti::json(200, json_degeri_yaz(d));
  }
  bool bearer_gecerli(const HttpIstegi& i) {
    auto b = i.baslik("Authorization");
    // "Bearer " is seven characters long, so substr(7) is the bare token. The scheme is matched
    // with case.
    return b && b->starts_with("Bearer ") && erisim_jetonlari.count(b->substr(7));
  }
};

// Must be called on an object already owned by a shared_ptr, because it uses shared_from_this. Any
// failure throws, and the destructor then releases what was already opened.
void HesapSunucusu::Ic::baslat(const std::filesystem::path& klasor) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium başlatılamadı");
  // Kök ve sunucu sertifikası.
  X509Anahtar kok_anahtari, sunucu_anahtari;
  X509Sertifika kok, sunucu;
  ortak_alanlar(kok.c, "Kestrova Sınama Kökü");
  // Marks the root as a CA; -1 means no limit on the path length. Without the CA flag a client
  // would refuse the server certificate that it signs.
  gnutls_denetle(gnutls_x509_crt_set_basic_constraints(kok.c, 1, -1), "kök kısıtı");
  gnutls_denetle(gnutls_x509_crt_set_key_usage(kok.c, GNUTLS_KEY_KEY_CERT_SIGN | GNUTLS_KEY_CRL_SIGN), "kök kullanımı");
  gnutls_denetle(gnutls_x509_crt_set_key(kok.c, kok_anahtari.k), "kök anahtarı");
  std::uint8_t kimlik_no[64];
  std::size_t kimlik_boyu = sizeof kimlik_no;
  // The root's key id is set on the root as subject key id and below on the server certificate as
  // authority key id, which lets a verifier link the two.
  gnutls_denetle(gnutls_x509_crt_get_key_id(kok.c, 0, kimlik_no, &kimlik_boyu), "anahtar kimliği");
  gnutls_denetle(gnutls_x509_crt_set_subject_key_id(kok.c, kimlik_no, kimlik_boyu), "özne anahtar kimliği");
  // Issuer and subject are the same certificate, so the root is self-signed. Signing comes last,
  // as fields changed afterwards wouldn't be covered.
  gnutls_denetle(gnutls_x509_crt_sign2(kok.c, kok.c, kok_anahtari.k, GNUTLS_DIG_SHA256, 0), "kök imzası");

  ortak_alanlar(sunucu.c, "127.0.0.1");
  gnutls_denetle(gnutls_x509_crt_set_basic_constraints(sunucu.c, 0, -1), "sunucu kısıtı");
  gnutls_denetle(gnutls_x509_crt_set_key_usage(sunucu.c, GNUTLS_KEY_DIGITAL_SIGNATURE), "sunucu kullanımı");
  gnutls_denetle(gnutls_x509_crt_set_key_purpose_oid(sunucu.c, GNUTLS_KP_TLS_WWW_SERVER, 0), "sunucu amacı");
  // An IP alternative name holds the four raw address bytes, not text. Clients connecting to the
  // address from `koken` check this entry; the DNS entry below serves "localhost".
  const std::uint8_t ip[4] = {127, 0, 0, 1};
  gnutls_denetle(gnutls_x509_crt_set_subject_alt_name(sunucu.c, GNUTLS_SAN_IPADDRESS, ip, sizeof ip, GNUTLS_FSAN_APPEND),
                 "IP adı");
  gnutls_denetle(gnutls_x509_crt_set_subject_alt_name(sunucu.c, GNUTLS_SAN_DNSNAME, "localhost", 9, GNUTLS_FSAN_APPEND),
                 "DNS adı");
  gnutls_denetle(gnutls_x509_crt_set_authority_key_id(sunucu.c, kimlik_no, kimlik_boyu), "yetkili anahtar kimliği");
  gnutls_denetle(gnutls_x509_crt_set_key(sunucu.c, sunucu_anahtari.k), "sunucu anahtarı");
  gnutls_denetle(gnutls_x509_crt_sign2(sunucu.c, kok.c, kok_anahtari.k, GNUTLS_DIG_SHA256, 0), "sunucu imzası");

  std::filesystem::create_directories(klasor);
  // Only the root certificate is written out, for clients to trust. Its private key lives in a
  // local of this method and is gone once the method returns.
  ca_yolu = klasor / "ca.pem";
  {
    std::ofstream f(ca_yolu, std::ios::binary | std::ios::trunc);
    f << pem(kok.c);
    if (!f) throw std::runtime_error("hesap sunucusu: ca.pem yazılamadı");
  }
  gnutls_denetle(gnutls_certificate_allocate_credentials(&kimlik), "kimlik bilgileri");
  gnutls_x509_crt_t zincir[1] = {sunucu.c};
  gnutls_denetle(gnutls_certificate_set_x509_key(kimlik, zincir, 1, sunucu_anahtari.k), "sunucu kimliği");

  // Dinleyici.
  dinleyici = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (dinleyici < 0) throw std::runtime_error("hesap sunucusu: soket açılamadı");
  // The zeroed port asks the kernel for a free one, so several servers can run side by side.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(dinleyici, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(dinleyici, 64) != 0)
    throw std::runtime_error(fmt::format("hesap sunucusu: dinlenemedi: {}", std::strerror(errno)));
  // Reads back the port the kernel chose and stores it in host byte order.
  socklen_t uz = sizeof a;
  ::getsockname(dinleyici, reinterpret_cast<sockaddr*>(&a), &uz);
  port = ntohs(a.sin_port);
  if (::pipe2(durdurma_borusu, O_CLOEXEC) != 0) throw std::runtime_error("hesap sunucusu: boru açılamadı");
  // Fills `yollar` without the lock, which is allowed only because no other thread exists yet. The
  // accept thread therefore has to start after this.
  hazir_yollari_kur();
  kabul = std::thread([self = shared_from_this()] { self->kabul_dongusu(); });
}

void HesapSunucusu::Ic::kabul_dongusu() {
  for (;;) {
    // Waits without a timeout for either a new connection or the stop byte. The pipe is checked
    // first, so a stop wins when both are ready.
    pollfd p[2] = {{dinleyici, POLLIN, 0}, {durdurma_borusu[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents) return;
    if (!(p[0].revents & POLLIN)) continue;
    const int fd = ::accept4(dinleyici, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // The stop check and the registration share one lock. A connection is thus either in
    // `acik_baglantilar` when `durdur` walks it, or sees `durduruldu` here and is closed at once.
    std::lock_guard<std::mutex> k(kilit);
    if (durduruldu) {
      ::close(fd);
      return;
    }
    acik_baglantilar.insert(fd);
    // The captured `self` keeps the inner object alive as long as the thread runs.
    baglantilar.emplace_back([self = shared_from_this(), fd] { self->baglanti_isle(fd); });
  }
}

namespace {

struct Oturum {
  gnutls_session_t s = nullptr;
  ~Oturum() {
    if (s) gnutls_deinit(s);
  }
};

// A single call may send only part of the data, since a TLS record holds at most 16 KB, so the
// loop advances by what was accepted. A zero length sends nothing and counts as success.
bool hepsini_gonder(gnutls_session_t s, const void* veri, std::size_t boy) {
  const auto* p = static_cast<const std::uint8_t*>(veri);
  while (boy > 0) {
    const ssize_t n = gnutls_record_send(s, p, boy);
    if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) continue;
    if (n <= 0) return false;
    p += n;
    boy -= static_cast<std::size_t>(n);
  }
  return true;
}

// Başlıklar ve (Content-Length kadar) gövde; okunamazsa yok.
std::optional<HttpIstegi> istek_oku(gnutls_session_t s) {
  // Reads until the blank line that ends the headers. Since data arrives in arbitrary pieces, the
  // buffer may already hold the start of the body by then.
  std::string tampon;
  char parca[16384];
  std::size_t baslik_sonu = std::string::npos;
  while ((baslik_sonu = tampon.find("\r\n\r\n")) == std::string::npos) {
    // Tested before each read, so the buffer can pass 64 KB by at most one 16 KB piece.
    if (tampon.size() > 64 * 1024) return std::nullopt;
    const ssize_t n = gnutls_record_recv(s, parca, sizeof parca);
    if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) continue;
    if (n <= 0) return std::nullopt;
    tampon.append(parca, static_cast<std::size_t>(n));
  }
  HttpIstegi i;
  i.zaman = SabitSaat::now();
  // A view into `tampon`. It stays valid because body data read later is appended to `i.govde` and
  // the buffer isn't changed again.
  std::string_view basliklar(tampon.data(), baslik_sonu);
  std::size_t satir_sonu = basliklar.find("\r\n");
  std::string_view istek_satiri = basliklar.substr(0, satir_sonu);
  const auto b1 = istek_satiri.find(' ');
  // For "GET /api/x?a=1 HTTP/1.1" the spaces are at 3 and 14, giving "GET" and the ten characters
  // "/api/x?a=1". The conditional keeps the search defined when there is no first space.
  const auto b2 = istek_satiri.find(' ', b1 == std::string_view::npos ? 0 : b1 + 1);
  if (b1 == std::string_view::npos || b2 == std::string_view::npos) return std::nullopt;
  i.yontem = std::string(istek_satiri.substr(0, b1));
  i.hedef = std::string(istek_satiri.substr(b1 + 1, b2 - b1 - 1));
  while (satir_sonu != std::string_view::npos) {
    // `satir_sonu` always points at the CRLF before the next line and moves forward before the
    // colon test, so skipping a line without a colon can't loop forever.
    const std::size_t bas = satir_sonu + 2;
    satir_sonu = basliklar.find("\r\n", bas);
    std::string_view satir = basliklar.substr(bas, satir_sonu == std::string_view::npos ? std::string_view::npos : satir_sonu - bas);
    const auto iki = satir.find(':');
    if (iki == std::string_view::npos) continue;
    std::string_view deger = satir.substr(iki + 1);
    while (!deger.empty() && (deger.front() == ' ' || deger.front() == '\t')) deger.remove_prefix(1);
    i.basliklar.emplace_back(std::string(satir.substr(0, iki)), std::string(deger));
  }
  // The body is delimited by Content-Length alone; without that header it counts as empty.
  std::size_t uzunluk = 0;
  if (auto u = i.baslik("Content-Length")) uzunluk = std::stoull(*u);
  if (uzunluk > 64u * 1024 * 1024) return std::nullopt;
  // Such a client may hold its body back until it sees this interim answer, so it has to go out
  // before the body is read.
  if (auto e = i.baslik("Expect"); e && esit_harf_duyarsiz(*e, "100-continue")) {
    static constexpr std::string_view DEVAM = "HTTP/1.1 100 Continue\r\n\r\n";
    if (!hepsini_gonder(s, DEVAM.data(), DEVAM.size())) return std::nullopt;
  }
  // Skips the four bytes of the blank line and keeps whatever part of the body came along with the
  // headers.
  i.govde = tampon.substr(baslik_sonu + 4);
  while (i.govde.size() < uzunluk) {
    const ssize_t n = gnutls_record_recv(s, parca, sizeof parca);
    if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) continue;
    if (n <= 0) return std::nullopt;
    i.govde.append(parca, static_cast<std::size_t>(n));
  }
  // Drops bytes beyond the announced length. They can't be a next request to serve, because each
  // connection carries only one.
  i.govde.resize(uzunluk);
  return i;
}

}  // namespace

void HesapSunucusu::Ic::baglanti_isle(int fd) {
  timeval sure{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &sure, sizeof sure);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sure, sizeof sure);
  // Removes the descriptor from the set before closing it. In the other order the kernel could
  // reuse the number for a new connection, and `durdur` would shut down the wrong socket.
  auto kapat = [&] {
    {
      std::lock_guard<std::mutex> k(kilit);
      acik_baglantilar.erase(fd);
    }
    ::close(fd);
  };
  Oturum o;
  if (gnutls_init(&o.s, GNUTLS_SERVER | GNUTLS_NO_SIGNAL) < 0 || gnutls_set_default_priority(o.s) < 0 ||
      gnutls_credentials_set(o.s, GNUTLS_CRD_CERTIFICATE, kimlik) < 0) {
    kapat();
    return;
  }
  // No client certificate is asked for; devices identify themselves by headers, see
  // `cihaz_dogrula`.
  gnutls_certificate_server_set_request(o.s, GNUTLS_CERT_IGNORE);
  gnutls_transport_set_int(o.s, fd);
  gnutls_handshake_set_timeout(o.s, 10000);
  int r;
  // Non-fatal results such as an interruption or a warning alert are retried; only a fatal error
  // or success ends the loop.
  do {
    r = gnutls_handshake(o.s);
  } while (r < 0 && gnutls_error_is_fatal(r) == 0);
  if (r < 0) {
    kapat();
    return;
  }
  auto istek = istek_oku(o.s);
  if (!istek) {
    kapat();
    return;
  }
  // Tabanın ardındaki yol ve sorgu.
  const auto soru = istek->hedef.find('?');
  std::string yol = istek->hedef.substr(0, soru);
  if (soru != std::string::npos) istek->sorgu = istek->hedef.substr(soru + 1);
  // Cutting four characters keeps the slash: "/api/auth/login" becomes "/auth/login". Routes and
  // log lookups therefore use paths without "/api".
  istek->yol = yol.starts_with("/api/") ? yol.substr(4) : yol;
  {
    std::lock_guard<std::mutex> k(kilit);
    // Logged before dispatch, so the log also holds requests that end in a 404 or a pause. The
    // lock is released first because `yonlendir` takes it again.
    gunluk.push_back(*istek);
  }
  HttpYaniti y = yonlendir(*istek);

  // Not one byte of the answer is sent: the client waits until the pause runs out or the server
  // stops, then sees the connection close.
  if (y.duraklama == HttpYaniti::Duraklama::BasliktanOnce) {
    duraklat(y.duraklama_suresi);
    kapat();
    return;
  }
  const bool akisli = static_cast<bool>(y.akis);
  const std::uint64_t boy = akisli ? y.akis_boyu : y.govde.size();
  std::string bas = fmt::format("HTTP/1.1 {} {}\r\n", y.durum, durum_metni(y.durum));
  for (const auto& [a, d] : y.basliklar) bas += fmt::format("{}: {}\r\n", a, d);
  // The length is that of the complete body even when the next step sends only part of it; that
  // mismatch is what makes the mid-body pause visible to the client.
  bas += fmt::format("Content-Length: {}\r\nConnection: close\r\n\r\n", boy);
  bool tamam = hepsini_gonder(o.s, bas.data(), bas.size());
  if (tamam && y.duraklama == HttpYaniti::Duraklama::GovdeOrtasinda) {
    // The minimum keeps a pause position beyond the end of the body from reading past it.
    hepsini_gonder(o.s, y.govde.data(), std::min(y.duraklama_yeri, y.govde.size()));
    duraklat(y.duraklama_suresi);
    kapat();
    return;
  }
  if (tamam && akisli) {
    std::vector<std::uint8_t> tampon(64 * 1024);
    // Produces the body in pieces of up to 64 KB, so a large download never sits in memory whole.
    // 150000 bytes go out as 65536, 65536 and 18928. The callback runs on this thread without the
    // lock.
    for (std::uint64_t konum = 0; konum < boy && tamam;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(tampon.size(), boy - konum));
      y.akis(konum, std::span<std::uint8_t>(tampon.data(), n));
      tamam = hepsini_gonder(o.s, tampon.data(), n);
      konum += n;
    }
  } else if (tamam) {
    tamam = hepsini_gonder(o.s, y.govde.data(), y.govde.size());
  }
  // Sends the TLS close notice without waiting for the peer's, so the client can tell a finished
  // answer from a cut one.
  if (tamam) gnutls_bye(o.s, GNUTLS_SHUT_WR);
  kapat();
}

HttpYaniti HesapSunucusu::Ic::yonlendir(const HttpIstegi& istek) {
  // The handler is copied under the lock and called after it is released. Built-in handlers take
  // the same mutex, and `yol_ekle` may replace the route meanwhile.
  Isleyici isleyici;
  {
    std::lock_guard<std::mutex> k(kilit);
    std::size_t en_uzun = 0;
    for (const Yol& y : yollar) {
      if (y.yontem != istek.yontem) continue;
      // An exact match ends the search and overrides any prefix found so far, whatever the order
      // of the routes.
      if (!y.onek && y.yol == istek.yol) {
        isleyici = y.isleyici;
        break;
      }
      // The longest matching prefix wins. `>=` rather than `>` also lets an empty prefix, of
      // length 0, serve as a catch-all.
      if (y.onek && istek.yol.starts_with(y.yol) && y.yol.size() >= en_uzun) {
        en_uzun = y.yol.size();
        isleyici = y.isleyici;
      }
    }
  }
  if (!isleyici) return ileti_yaniti(404, "Böyle bir yol yok");
  return isleyici(istek);
}

// Later calls return at once, so the destructor may follow an explicit stop. It must not run on a
// connection thread, which would then have to join itself.
void HesapSunucusu::Ic::durdur() {
  std::vector<std::thread> bekleyenler;
  {
    std::lock_guard<std::mutex> k(kilit);
    if (durduruldu) return;
    durduruldu = true;
    // Shutdown, unlike close, unblocks a thread waiting on the socket and leaves the closing to
    // that thread.
    for (int fd : acik_baglantilar) ::shutdown(fd, SHUT_RDWR);
  }
  durdu_kosulu.notify_all();
  const char c = 0;
  (void)!::write(durdurma_borusu[1], &c, 1);
  // Once the accept thread has ended, no connection thread can be added, so the swap below takes
  // the full list.
  if (kabul.joinable()) kabul.join();
  {
    std::lock_guard<std::mutex> k(kilit);
    bekleyenler.swap(baglantilar);
  }
  // Joined without the lock, since each connection thread needs it to deregister its socket;
  // holding it here would deadlock.
  for (auto& t : bekleyenler) t.join();
}

// ---- Hazır yollar: küçük hesap modeli ----

void HesapSunucusu::Ic::hazir_yollari_kur() {
  // Gövdeyi JSON nesnesi olarak okur; okunmazsa yok.
  auto govde_nesnesi = [](const HttpIstegi& i) -> std::optional<json::Deger> {
    auto d = json_deger_oku(i.govde);
    if (!d || d->tur() != json::Deger::Tur::Nesne) return std::nullopt;
    return std::move(*d);
  };
  // A missing field and one that isn't a string both read as "", so handlers don't tell the two
  // apart.
  auto metin = [](const json::Deger& d, std::string_view a) {
    const json::Deger* v = d.bul(a);
    return v && v->metin_mi() ? *v->metin_mi() : std::string();
  };
  auto ekle = [this](std::string yontem, std::string yol, std::function<HttpYaniti(const HttpIstegi&)> f) {
    yollar.push_back(Yol{std::move(yontem), std::move(yol), false, std::move(f)});
  };
  // The handlers are stored inside the object they use. A shared pointer here would form a cycle
  // and the object would never be freed.
  std::weak_ptr<Ic> zayif = weak_from_this();
  // Her işleyici modelin kilidini kendisi alır.
  auto kilitli = [zayif](auto f) {
    return [zayif, f](const HttpIstegi& i) -> HttpYaniti {
      auto ic = zayif.lock();
      if (!ic) return ileti_yaniti(503, "sunucu duruyor");
      // Declared after `ic`, so the mutex is unlocked before the last reference could go. The
      // wrapped function runs locked and may touch the model freely, but must not call the locking
      // public methods.
      std::lock_guard<std::mutex> k(ic->kilit);
      return f(*ic, i);
    };
  };

  // With two-step login off, the tokens come straight away. Otherwise the password only earns an
  // MFA ticket tied to the e-mail, which the TOTP routes exchange. An unknown user and a wrong
  // password get the same 401.
  ekle("POST", "/auth/login", kilitli([=](Ic& ic, const HttpIstegi& i) {
         auto g = govde_nesnesi(i);
         if (!g) return ileti_yaniti(400, "Geçersiz istek");
         auto k = ic.model.kullanicilar.find(metin(*g, "email"));
         if (k == ic.model.kullanicilar.end() || k->second.parola != metin(*g, "password"))
           return ileti_yaniti(401, "E-posta ya da şifre yanlış");
         if (k->second.iki_adim == HesapModeli::IkiAdim::Yok) return ic.giris_basarisi(k->first);
         const std::string bilet = ic.jeton("mfa");
         ic.mfa_biletleri[bilet] = k->first;
         json::Deger d = json::Deger::bos_nesne();
         d.koy("status", k->second.iki_adim == HesapModeli::IkiAdim::Kurulacak ? "needs_totp_setup" : "needs_totp");
         d.koy("mfaTicket", bilet);
         return HttpYaniti::json(200, json_degeri_yaz(d));
       }));
  // Looks the ticket up without using it up, as the confirm step needs the same one.
  ekle("POST", "/auth/totp/setup", kilitli([=](Ic& ic, const HttpIstegi& i) {
         auto g = govde_nesnesi(i);
         if (!g) return ileti_yaniti(400, "Geçersiz istek");
         auto b = ic.mfa_biletleri.find(metin(*g, "mfaTicket"));
         if (b == ic.mfa_biletleri.end()) return ileti_yaniti(401, "Oturumun süresi doldu");
         json::Deger d = json::Deger::bos_nesne();
         d.koy("secret", ic.model.totp_sirri);
         d.koy("otpauthUrl", fmt::format("otpauth://totp/Kestrova:{}?secret={}&issuer=Kestrova", b->second,
                                         ic.model.totp_sirri));
         return HttpYaniti::json(200, json_degeri_yaz(d));
       }));
  // Makes the handler for both code steps; only the `kurulum` variant also marks the user's second
  // step as set up. A wrong code leaves the ticket valid, so the client can retry with it.
  auto kod_adimi = [=](bool kurulum) {
    return kilitli([=](Ic& ic, const HttpIstegi& i) {
      auto g = govde_nesnesi(i);
      if (!g) return ileti_yaniti(400, "Geçersiz istek");
      auto b = ic.mfa_biletleri.find(metin(*g, "mfaTicket"));
      if (b == ic.mfa_biletleri.end()) return ileti_yaniti(401, "Oturumun süresi doldu");
      if (metin(*g, "code") != ic.model.dogru_kod) {
        if (!ic.model.yanlis_kodda_yeniden_sor) return ileti_yaniti(400, "Doğrulama kodu yanlış");
        json::Deger d = json::Deger::bos_nesne();
        d.koy("status", "needs_totp");
        d.koy("mfaTicket", b->first);
        return HttpYaniti::json(200, json_degeri_yaz(d));
      }
      if (kurulum) ic.model.kullanicilar[b->second].iki_adim = HesapModeli::IkiAdim::Kurulu;
      // Copied before the erase, which destroys the map entry that `b` refers to.
      const std::string eposta = b->second;
      ic.mfa_biletleri.erase(b);
      return ic.giris_basarisi(eposta);
    });
  };
  ekle("POST", "/auth/totp/confirm", kod_adimi(true));
  ekle("POST", "/auth/totp", kod_adimi(false));
  ekle("POST", "/auth/logout", kilitli([](Ic& ic, const HttpIstegi& i) {
         if (!ic.bearer_gecerli(i)) return ileti_yaniti(401, "Yetkisiz");
         // `bearer_gecerli` has just shown that the header exists and is long enough, so the
         // optional can be dereferenced.
         ic.erisim_jetonlari.erase(i.baslik("Authorization")->substr(7));
         return HttpYaniti::json(200, "{}");
       }));
  ekle("POST", "/kestrova/cihaz", kilitli([=](Ic& ic, const HttpIstegi& i) {
         if (!ic.bearer_gecerli(i)) return ileti_yaniti(401, "Yetkisiz");
         auto g = govde_nesnesi(i);
         // Checks only the length of the device id, not that it is hex. A missing field reads as
         // "" and fails here too.
         if (!g || metin(*g, "cihaz").size() != 64) return ileti_yaniti(400, "Geçersiz istek");
         const std::string jeton = ic.jeton("cihaz-jetonu");
         ic.cihaz_jetonlari[jeton] = SinamaCihazi{metin(*g, "cihaz"), ic.model.firma_id};
         json::Deger d = json::Deger::bos_nesne();
         d.koy("firmaId", ic.model.firma_id);
         d.koy("jeton", jeton);
         return HttpYaniti::json(200, json_degeri_yaz(d));
       }));
  ekle("POST", "/kestrova/kayit", [](const HttpIstegi&) { return HttpYaniti{}; });
  // Tarayıcıyla giriş: tarayıcıyı uygulamanın geri dönüş adresine kodla yönlendirir.
  yollar.push_back(Yol{"GET", "/auth/sosyal/", true, kilitli([](Ic& ic, const HttpIstegi& i) {
                         // The part of the path between the prefix and "/baslat" isn't checked. A
                         // `koken` of "uygulama:53124" loses its nine-character prefix and
                         // redirects to port 53124 on 127.0.0.1.
                         auto koken = sorgudan(i.sorgu, "koken");
                         auto cc = sorgudan(i.sorgu, "cc");
                         if (!koken || !cc || !koken->starts_with("uygulama:") || !i.yol.ends_with("/baslat"))
                           return ileti_yaniti(400, "Geçersiz istek");
                         const std::string kod = ic.jeton("kod");
                         // Remembers the challenge with the code, so that only whoever knows the
                         // matching verifier can exchange it.
                         ic.sosyal_kodlar[kod] = *cc;
                         HttpYaniti y;
                         y.durum = 302;
                         y.basliklar = {{"Location", fmt::format("http://127.0.0.1:{}/kestrova-giris?kod={}",
                                                                 koken->substr(9), kod)}};
                         return y;
                       })});
  ekle("POST", "/auth/sosyal/takas", kilitli([=](Ic& ic, const HttpIstegi& i) {
         auto g = govde_nesnesi(i);
         if (!g) return ileti_yaniti(400, "Geçersiz istek");
         auto k = ic.sosyal_kodlar.find(metin(*g, "kod"));
         const std::string dogrulayici = metin(*g, "dogrulayici");
         // The same check as the S256 method of PKCE: the unpadded base64url SHA-256 of the
         // verifier must equal the stored challenge. A failed try keeps the code; a successful one
         // uses it up.
         if (k == ic.sosyal_kodlar.end() || b64url(sha256_ozeti(dogrulayici)) != k->second)
           return ileti_yaniti(400, "Giriş kodu geçersiz");
         ic.sosyal_kodlar.erase(k);
         return ic.giris_basarisi();
       }));
  ekle("GET", "/kestrova/surum", kilitli([](Ic& ic, const HttpIstegi&) {
         if (!ic.zarf) return ileti_yaniti(404, "Yayımlanmış sürüm yok");
         return HttpYaniti::json(200, *ic.zarf);
       }));
  ekle("GET", "/kestrova/indir", kilitli([](Ic& ic, const HttpIstegi&) {
         if (!ic.indirme) return ileti_yaniti(404, "İndirilecek dosya yok");
         // Returns a copy. For a streamed download that copy carries the callback, which
         // `baglanti_isle` runs after the lock is gone.
         return *ic.indirme;
       }));
}

// ---- Dış yüz ----

HesapSunucusu::HesapSunucusu(const std::filesystem::path& klasor) : ic_(std::make_shared<Ic>()) {
  // The server is already accepting connections when the next line hands it to `DefterYollari`.
  ic_->baslat(klasor);
  defter_ = std::make_unique<DefterYollari>(*this);
}

HesapSunucusu::~HesapSunucusu() { durdur(); }

void HesapSunucusu::durdur() { ic_->durdur(); }

// Read without the lock: the port is set before the accept thread starts and doesn't change
// afterwards.
std::uint16_t HesapSunucusu::port() const { return ic_->port; }
std::string HesapSunucusu::koken() const { return fmt::format("https://127.0.0.1:{}", ic_->port); }
std::string HesapSunucusu::taban() const { return koken() + "/api"; }
const std::filesystem::path& HesapSunucusu::ca_yolu() const { return ic_->ca_yolu; }

// Replaces a route with the same method, path and kind, so a test can override a built-in one. The
// handler runs without the lock and possibly on several threads at once, so it must guard its own
// state.
void HesapSunucusu::yol_ekle(const std::string& yontem, const std::string& yol, Isleyici isleyici, bool onek) {
  std::lock_guard<std::mutex> k(ic_->kilit);
  auto& yollar = ic_->yollar;
  yollar.erase(std::remove_if(yollar.begin(), yollar.end(),
                              [&](const Ic::Yol& y) { return y.yontem == yontem && y.yol == yol && y.onek == onek; }),
               yollar.end());
  yollar.push_back(Ic::Yol{yontem, yol, onek, std::move(isleyici)});
}

void HesapSunucusu::ariza_koy(const std::string& yontem, const std::string& yol, Ariza ariza,
                              const std::string& yabanci_hedef) {
  // Built once and copied for each request. The fault stays in place until another route is set
  // for the same method and path.
  HttpYaniti y = ariza_yaniti(ariza, yabanci_hedef);
  yol_ekle(yontem, yol, [y](const HttpIstegi&) { return y; });
}

// Issues a device token directly, with the same effect as POST /kestrova/cihaz but without a login
// and with a firm of the caller's choice.
std::string HesapSunucusu::cihaz_kaydet(const std::string& cihaz, const std::string& firma) {
  std::lock_guard<std::mutex> k(ic_->kilit);
  const std::string jeton = ic_->jeton("cihaz-jetonu");
  ic_->cihaz_jetonlari[jeton] = SinamaCihazi{cihaz, firma};
  return jeton;
}

// Both headers must be present and the token must have been issued to that very device. It takes
// the lock, so it fits handlers added through `yol_ekle`, not code already holding the mutex.
std::optional<SinamaCihazi> HesapSunucusu::cihaz_dogrula(const HttpIstegi& istek) const {
  auto cihaz = istek.baslik("X-Kestrova-Cihaz");
  auto jeton = istek.baslik("X-Kestrova-Jeton");
  if (!cihaz || !jeton) return std::nullopt;
  std::lock_guard<std::mutex> k(ic_->kilit);
  auto it = ic_->cihaz_jetonlari.find(*jeton);
  if (it == ic_->cihaz_jetonlari.end() || it->second.cihaz != *cihaz) return std::nullopt;
  return it->second;
}

DefterYollari& HesapSunucusu::defter() { return *defter_; }

// The callback runs under the lock, so no request sees a half-made change. It must not call this
// object's other locking methods, or it would deadlock.
void HesapSunucusu::modeli_degistir(const std::function<void(HesapModeli&)>& degistir) {
  std::lock_guard<std::mutex> k(ic_->kilit);
  degistir(ic_->model);
}

void HesapSunucusu::surum_yayinla(const std::string& belge) {
  // Signs the exact text given, with the fixed test seed for updates.
  zarf_yayinla(zarf_yaz(belge, imzala(SINAMA_GUNCELLEME_TOHUMU, belge)));
}

// Stores the envelope as it is, with no check of form or signature, so a test can also publish a
// broken one.
void HesapSunucusu::zarf_yayinla(const std::string& zarf) {
  std::lock_guard<std::mutex> k(ic_->kilit);
  ic_->zarf = zarf;
}

void HesapSunucusu::indirme_koy(std::string icerik) {
  HttpYaniti y;
  y.basliklar = {{"Content-Type", "application/octet-stream"}};
  y.govde = std::move(icerik);
  std::lock_guard<std::mutex> k(ic_->kilit);
  ic_->indirme = std::move(y);
}

void HesapSunucusu::indirme_akisi_koy(std::uint64_t boy, std::function<void(std::uint64_t, std::span<std::uint8_t>)> akis) {
  HttpYaniti y;
  y.basliklar = {{"Content-Type", "application/octet-stream"}};
  // `baglanti_isle` takes the length from here, not from `govde`. The callback gets an offset and
  // a span and has to fill the whole span, as all of it is sent.
  y.akis_boyu = boy;
  y.akis = std::move(akis);
  std::lock_guard<std::mutex> k(ic_->kilit);
  ic_->indirme = std::move(y);
}

std::vector<HttpIstegi> HesapSunucusu::istekler() const {
  std::lock_guard<std::mutex> k(ic_->kilit);
  return ic_->gunluk;
}

std::vector<HttpIstegi> HesapSunucusu::istekler(const std::string& yontem, const std::string& yol) const {
  std::vector<HttpIstegi> r;
  // Works on the copy returned by the other overload, which lives until the loop ends, so moving
  // entries out leaves the log intact. `yol` is compared without "/api" and without the query.
  for (auto& i : istekler())
    if (i.yontem == yontem && i.yol == yol) r.push_back(std::move(i));
  return r;
}

void HesapSunucusu::istekleri_temizle() {
  std::lock_guard<std::mutex> k(ic_->kilit);
  ic_->gunluk.clear();
}

}  // namespace kestrova::test
