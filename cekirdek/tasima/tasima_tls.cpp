// QUIC taşımasının TLS tarafı: sertifika üretimi, sunucu/istemci ayarları, doğrulayıcı.
#include "cekirdek/tasima/tasima_ic.hpp"

#include <ctime>

#include <fmt/format.h>
#include <gnutls/abstract.h>
#include <gnutls/crypto.h>
#include <gnutls/x509.h>

namespace kestrova {

namespace ic {

// Starts from NORMAL, empties the version, cipher, group and signature lists, then adds back the
// wanted entries, so library defaults for these cannot slip in. QUIC requires TLS 1.3 and forbids
// its compatibility mode. The RSA-SHA entries can serve certificate signatures;
// tls13_imzasini_dogrula refuses them for the handshake.
const char* const TLS_ONCELIGI =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:+CHACHA20-POLY1305:"
    "+AES-128-CCM:-GROUP-ALL:+GROUP-X25519:+GROUP-SECP256R1:+GROUP-SECP384R1:-SIGN-ALL:"
    "+SIGN-ECDSA-SECP384R1-SHA384:+SIGN-ECDSA-SECP256R1-SHA256:+SIGN-EDDSA-ED25519:"
    "+SIGN-RSA-PSS-RSAE-SHA512:+SIGN-RSA-PSS-RSAE-SHA384:+SIGN-RSA-PSS-RSAE-SHA256:"
    "+SIGN-RSA-SHA512:+SIGN-RSA-SHA384:+SIGN-RSA-SHA256:%DISABLE_TLS13_COMPAT_MODE";

std::string tls_hatasi(int kod) { return gnutls_strerror(kod); }

// kimlik may still be null here, for example when sunucu_tls_kur returned early because the
// credentials could not be allocated.
SunucuTlsIc::~SunucuTlsIc() {
  if (kimlik) gnutls_certificate_free_credentials(kimlik);
}

IstemciTlsIc::~IstemciTlsIc() {
  if (kimlik) gnutls_certificate_free_credentials(kimlik);
}

namespace {

// Owns a key and a certificate so that the many early returns in sunucu_tls_kur release whatever
// was created up to that point. Handles stay null until their init call succeeds.
struct Sertifika {
  gnutls_x509_privkey_t anahtar = nullptr;
  gnutls_x509_crt_t crt = nullptr;
  ~Sertifika() {
    if (crt) gnutls_x509_crt_deinit(crt);
    if (anahtar) gnutls_x509_privkey_deinit(anahtar);
  }
};

Hata tls_yapilandirma_hatasi(const char* ne, int kod) {
  return Hata(fmt::format("TLS yapılandırılamadı ({}): {}", ne, gnutls_strerror(kod)));
}

}  // namespace

// Creates a fresh P-256 key and a self-signed certificate in memory, keeps the DER form in
// sertifika, and loads certificate and key into the credentials. A checked step that fails ends
// the function with an error naming that step.
Sonuc<std::shared_ptr<SunucuTlsIc>> sunucu_tls_kur(std::string_view etiket, bool yanlis_anahtar) {
  Sertifika s;
  int r = gnutls_x509_privkey_init(&s.anahtar);
  if (r < 0) return basarisiz(tls_yapilandirma_hatasi("anahtar", r));
  r = gnutls_x509_privkey_generate(s.anahtar, GNUTLS_PK_ECDSA,
                                   GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0);
  if (r < 0) return basarisiz(tls_yapilandirma_hatasi("anahtar üretimi", r));
  r = gnutls_x509_crt_init(&s.crt);
  if (r < 0) return basarisiz(tls_yapilandirma_hatasi("sertifika", r));
  gnutls_x509_crt_set_version(s.crt, 3);
  std::uint8_t seri[16];
  gnutls_rnd(GNUTLS_RND_NONCE, seri, sizeof seri);
  // DER integers are signed and a serial number must be positive, so the top bit is cleared: 0xff
  // becomes 0x7f.
  seri[0] &= 0x7f;
  gnutls_x509_crt_set_serial(s.crt, seri, sizeof seri);
  std::time_t t = std::time(nullptr);
  // Validity starts one day (86400 s) in the past so that a peer whose clock runs somewhat behind
  // does not see a certificate from the future. It ends 3650 days ahead.
  gnutls_x509_crt_set_activation_time(s.crt, t - 86400);
  gnutls_x509_crt_set_expiration_time(s.crt, t + 10LL * 365 * 86400);
  gnutls_x509_crt_set_dn_by_oid(s.crt, GNUTLS_OID_X520_COMMON_NAME, 0, SUNUCU_ADI.data(),
                                static_cast<unsigned>(SUNUCU_ADI.size()));
  // The name is stored here as well as in the common name, because host name checks look at the
  // alternative name first.
  r = gnutls_x509_crt_set_subject_alt_name(s.crt, GNUTLS_SAN_DNSNAME, SUNUCU_ADI.data(),
                                           static_cast<unsigned>(SUNUCU_ADI.size()), GNUTLS_FSAN_SET);
  if (r < 0) return basarisiz(tls_yapilandirma_hatasi("alternatif ad", r));
  gnutls_x509_crt_set_key_usage(s.crt, GNUTLS_KEY_DIGITAL_SIGNATURE);
  r = gnutls_x509_crt_set_key(s.crt, s.anahtar);
  if (r < 0) return basarisiz(tls_yapilandirma_hatasi("sertifika anahtarı", r));
  // Passing the same certificate as subject and issuer makes it self-signed. The signature covers
  // the fields set above, so changes to them belong before this call.
  r = gnutls_x509_crt_sign2(s.crt, s.crt, s.anahtar, GNUTLS_DIG_SHA256, 0);
  if (r < 0) return basarisiz(tls_yapilandirma_hatasi("imza", r));

  auto ic = std::make_shared<SunucuTlsIc>();
  ic->etiket = std::string(etiket);
  gnutls_datum_t der{};
  r = gnutls_x509_crt_export2(s.crt, GNUTLS_X509_FMT_DER, &der);
  if (r < 0) return basarisiz(tls_yapilandirma_hatasi("sertifika dışa aktarımı", r));
  // The export allocated the buffer, so the bytes are copied into the vector and the buffer goes
  // back through gnutls_free.
  ic->sertifika.assign(der.data, der.data + der.size);
  gnutls_free(der.data);

  r = gnutls_certificate_allocate_credentials(&ic->kimlik);
  if (r < 0) return basarisiz(tls_yapilandirma_hatasi("kimlik bilgisi", r));
  if (yanlis_anahtar) {
    // Yalnız testler: sertifikadakinden başka bir anahtarla imzalayan sunucu.
    Sertifika baska;
    gnutls_x509_privkey_init(&baska.anahtar);
    gnutls_x509_privkey_generate(baska.anahtar, GNUTLS_PK_ECDSA,
                                 GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0);
    // Must be set before the key is loaded: without the flag GnuTLS compares the key with the
    // certificate and rejects the mismatched pair.
    gnutls_certificate_set_flags(ic->kimlik, GNUTLS_CERTIFICATE_SKIP_KEY_CERT_MATCH);
    r = gnutls_certificate_set_x509_key(ic->kimlik, &s.crt, 1, baska.anahtar);
  } else {
    // The credentials keep what they need, so s can free its certificate and key when the function
    // returns.
    r = gnutls_certificate_set_x509_key(ic->kimlik, &s.crt, 1, s.anahtar);
  }
  if (r < 0) return basarisiz(tls_yapilandirma_hatasi("sertifika zinciri", r));
  // Öncelik dizgesini bir kez dene: yapılandırma hatası burada görünsün.
  gnutls_priority_t p;
  r = gnutls_priority_init(&p, TLS_ONCELIGI, nullptr);
  if (r < 0) return basarisiz(tls_yapilandirma_hatasi("protokol sürümleri", r));
  gnutls_priority_deinit(p);
  return ic;
}

// The client side loads no certificate of its own. It tries the priority string just as the server
// does, then attaches the HerSertifika verifier.
Sonuc<std::shared_ptr<IstemciTlsIc>> istemci_tls_kur(std::string_view etiket) {
  auto ic = std::make_shared<IstemciTlsIc>();
  ic->etiket = std::string(etiket);
  int r = gnutls_certificate_allocate_credentials(&ic->kimlik);
  if (r < 0) return basarisiz(tls_yapilandirma_hatasi("kimlik bilgisi", r));
  gnutls_priority_t p;
  r = gnutls_priority_init(&p, TLS_ONCELIGI, nullptr);
  if (r < 0) return basarisiz(tls_yapilandirma_hatasi("protokol sürümleri", r));
  gnutls_priority_deinit(p);
  ic->dogrulayici = std::make_shared<const HerSertifika>();
  return ic;
}

}  // namespace ic

// The default settings are one immutable object shared by its users. The function-local static is
// initialised once even when several threads call at the same time.
std::shared_ptr<const TasimaAyari> tasima_ayari() {
  static const auto ayar = std::make_shared<const TasimaAyari>();
  return ayar;
}

const std::string& SunucuTlsAyari::etiket() const { return ic_->etiket; }
const std::vector<std::uint8_t>& SunucuTlsAyari::sertifika_der() const { return ic_->sertifika; }
const std::string& IstemciTlsAyari::etiket() const { return ic_->etiket; }

// Public form of sunucu_tls_kur: yanlis_anahtar is fixed to false here, so the mismatched key is
// out of reach through this path.
Sonuc<SunucuTlsAyari> sunucu_tls_ayari(std::string_view etiket) {
  auto ic = ic::sunucu_tls_kur(etiket, false);
  if (!ic) return basarisiz(std::move(ic).hata());
  SunucuTlsAyari a;
  a.ic_ = std::move(*ic);
  a.tasima = tasima_ayari();
  return a;
}

Sonuc<IstemciTlsAyari> istemci_tls_ayari(std::string_view etiket) {
  auto ic = ic::istemci_tls_kur(etiket);
  if (!ic) return basarisiz(std::move(ic).hata());
  IstemciTlsAyari a;
  a.ic_ = std::move(*ic);
  a.tasima = tasima_ayari();
  return a;
}

// ---------------------------------------------------------------- HerSertifika

namespace {

// There is no default branch, which lets the compiler warn when a new scheme lacks a mapping. A
// value outside the enumeration falls through to UNKNOWN.
gnutls_sign_algorithm_t gnutls_imzasi(ImzaSemasi s) {
  switch (s) {
    case ImzaSemasi::EcdsaP384Sha384: return GNUTLS_SIGN_ECDSA_SECP384R1_SHA384;
    case ImzaSemasi::EcdsaP256Sha256: return GNUTLS_SIGN_ECDSA_SECP256R1_SHA256;
    case ImzaSemasi::Ed25519: return GNUTLS_SIGN_EDDSA_ED25519;
    case ImzaSemasi::RsaPssSha512: return GNUTLS_SIGN_RSA_PSS_RSAE_SHA512;
    case ImzaSemasi::RsaPssSha384: return GNUTLS_SIGN_RSA_PSS_RSAE_SHA384;
    case ImzaSemasi::RsaPssSha256: return GNUTLS_SIGN_RSA_PSS_RSAE_SHA256;
    case ImzaSemasi::RsaPkcs1Sha512: return GNUTLS_SIGN_RSA_SHA512;
    case ImzaSemasi::RsaPkcs1Sha384: return GNUTLS_SIGN_RSA_SHA384;
    case ImzaSemasi::RsaPkcs1Sha256: return GNUTLS_SIGN_RSA_SHA256;
  }
  return GNUTLS_SIGN_UNKNOWN;
}

}  // namespace

HerSertifika::HerSertifika()
    : semalar_{ImzaSemasi::EcdsaP384Sha384, ImzaSemasi::EcdsaP256Sha256, ImzaSemasi::Ed25519,
               ImzaSemasi::RsaPssSha512,    ImzaSemasi::RsaPssSha384,    ImzaSemasi::RsaPssSha256,
               ImzaSemasi::RsaPkcs1Sha512,  ImzaSemasi::RsaPkcs1Sha384,  ImzaSemasi::RsaPkcs1Sha256} {}

std::string HerSertifika::her_sertifika_goster() const {
  std::string tablo = fmt::format("GnuTLS {} imza algoritmaları: ", gnutls_check_version(nullptr));
  for (std::size_t i = 0; i < semalar_.size(); ++i) {
    if (i) tablo += ", ";
    const char* ad = gnutls_sign_get_name(gnutls_imzasi(semalar_[i]));
    tablo += ad ? ad : "?";
  }
  return "HerSertifika(" + tablo + ")";
}

Bos HerSertifika::sertifikayi_kabul_et(std::span<const std::uint8_t>) const { return {}; }

Bos HerSertifika::tls12_imzasini_reddet() const { return Hata("TLS 1.2 desteklenmez"); }

// Checks that the peer holds the private key of the certificate it presented. The scheme must be
// in semalar_ and allowed in a TLS 1.3 handshake; then the public key is taken from the DER
// certificate and the signature over ileti is verified with it.
Bos HerSertifika::tls13_imzasini_dogrula(std::span<const std::uint8_t> ileti,
                                         std::span<const std::uint8_t> sertifika_der, ImzaSemasi sema,
                                         std::span<const std::uint8_t> imza) const {
  bool tabloda = false;
  for (auto s : semalar_) tabloda = tabloda || s == sema;
  if (!tabloda) return Hata("desteklenmeyen imza şeması");
  // PKCS#1 v1.5 schemes are in the table because certificates may be signed with them, but TLS 1.3
  // does not allow them for the handshake signature.
  if (sema == ImzaSemasi::RsaPkcs1Sha256 || sema == ImzaSemasi::RsaPkcs1Sha384 ||
      sema == ImzaSemasi::RsaPkcs1Sha512)
    return Hata("bu imza şeması TLS 1.3 el sıkışmasında kullanılamaz");
  gnutls_x509_crt_t crt = nullptr;
  gnutls_pubkey_t acik = nullptr;
  // Both handles start as null, so this works wherever the chain of calls below stopped.
  auto temizle = [&] {
    if (acik) gnutls_pubkey_deinit(acik);
    if (crt) gnutls_x509_crt_deinit(crt);
  };
  gnutls_datum_t der{const_cast<unsigned char*>(sertifika_der.data()),
                     static_cast<unsigned>(sertifika_der.size())};
  if (gnutls_x509_crt_init(&crt) < 0 || gnutls_x509_crt_import(crt, &der, GNUTLS_X509_FMT_DER) < 0 ||
      gnutls_pubkey_init(&acik) < 0 || gnutls_pubkey_import_x509(acik, crt, 0) < 0) {
    temizle();
    return Hata("sunucu sertifikası okunamadı");
  }
  gnutls_datum_t veri{const_cast<unsigned char*>(ileti.data()), static_cast<unsigned>(ileti.size())};
  gnutls_datum_t im{const_cast<unsigned char*>(imza.data()), static_cast<unsigned>(imza.size())};
  int r = gnutls_pubkey_verify_data2(acik, gnutls_imzasi(sema), 0, &veri, &im);
  // r is a plain error code, so the handles can be freed before it is examined and both outcomes
  // share one cleanup.
  temizle();
  if (r < 0) return Hata(fmt::format("el sıkışma imzası doğrulanamadı: {}", gnutls_strerror(r)));
  return {};
}

const std::vector<ImzaSemasi>& HerSertifika::imza_semalari() const { return semalar_; }

}  // namespace kestrova
