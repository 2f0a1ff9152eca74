/*
 * Runs a browser sign-in from the start address to the finished account session. Starting opens a
 * local listener and builds an address that carries its port and the digest of a fresh verifier;
 * the caller opens that address and hands the same SosyalGiris to the waiting function. That
 * function polls the listener, answers unrelated requests with 404, and shows a result page for
 * the first request on the return path. A received code is then exchanged together with the
 * verifier, so both must come from the same start.
 */
#include "kestrova/hesap/sosyal.hpp"

#include <array>
#include <cstring>
#include <thread>

#include <fmt/core.h>
#include <sodium.h>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/hesap/api_istemcisi.hpp"
#include "kestrova/hesap/hesap_ic.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova {

namespace {

constexpr std::string_view GERI_DONUS = "/kestrova-giris?";
constexpr std::size_t ISTEK_SINIRI = 4096;
constexpr std::string_view BULUNAMADI =
    "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

std::string b64url(std::span<const std::uint8_t> b) {
  // The encoded length includes room for a terminating zero, which the resize removes. 32 bytes
  // give 43 characters without padding.
  std::string s(sodium_base64_ENCODED_LEN(b.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(s.data(), s.size(), b.data(), b.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  s.resize(std::strlen(s.c_str()));
  return s;
}

// "%" ardındaki iki bayt onaltılık bir sayı mı: iki hane ya da "+" ve bir hane.
std::optional<std::uint8_t> yuzde_degeri(char a, char b) {
  const int y = onaltilik_hane(a), d = onaltilik_hane(b);
  if (y >= 0 && d >= 0) return static_cast<std::uint8_t>(y * 16 + d);
  if (a == '+' && d >= 0) return static_cast<std::uint8_t>(d);
  return std::nullopt;
}

// The views must refer to text that outlives the page, such as literals. The paragraph owns its
// text because it can hold a message taken from the query.
struct SonucSayfasi {
  std::string_view renk, yol, baslik;
  std::string paragraf;
};

// Doubled braces are literal CSS braces for fmt. The colour is used twice, once with "1F" appended
// as its alpha byte, so it must be a six-digit hex colour. Colour and path go in unescaped;
// heading and paragraph are escaped, since the paragraph may come from the request.
std::string sayfa_yaz(const SonucSayfasi& s) {
  return fmt::format(
      "<!doctype html><html lang=\"tr\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>Kestrova</title><style>"
      ":root{{color-scheme:light dark}}"
      "body{{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
      "background:#F6F7F9;color:#14171F;font:15px/1.5 system-ui,-apple-system,\"Segoe UI\",Roboto,sans-serif}}"
      ".k{{background:#FFFFFF;border:1px solid #E3E6EC;box-shadow:0 8px 28px rgba(16,24,40,.08);"
      "border-radius:16px;padding:32px 36px;max-width:420px;margin:16px;text-align:center}}"
      ".i{{width:56px;height:56px;border-radius:50%;margin:0 auto 16px;display:flex;align-items:center;"
      "justify-content:center;background:{0}1F;color:{0}}}"
      "h1{{font-size:21px;margin:0 0 8px}}"
      "p{{margin:0;color:#475467}}"
      ".m{{margin-top:22px;font-weight:700;color:#2F5BEA}}"
      "@media (prefers-color-scheme:dark){{body{{background:#0B0D12;color:#ECEEF3}}"
      ".k{{background:#12151C;border-color:#232833;box-shadow:0 8px 28px rgba(0,0,0,.4)}}p{{color:#B4BBCA}}}}"
      "</style></head><body><div class=\"k\"><div class=\"i\">"
      "<svg width=\"28\" height=\"28\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" "
      "stroke-width=\"2.4\" stroke-linecap=\"round\" stroke-linejoin=\"round\"><path d=\"{1}\"/></svg></div>"
      "<h1>{2}</h1><p>{3}</p><div class=\"m\">Kestrova</div></div></body></html>",
      s.renk, s.yol, html_kacis(s.baslik), html_kacis(s.paragraf));
}

// Bağlantıdan isteği okur: "\r\n\r\n" görülene, karşı kapatana, okuma başarısız olana ya da
// tampon dolana dek.
std::string istegi_oku(YerelBaglanti& b) {
  std::array<char, ISTEK_SINIRI> tampon{};
  std::size_t dolu = 0;
  while (dolu < tampon.size()) {
    auto n = b.oku(std::span<char>(tampon.data() + dolu, tampon.size() - dolu));
    if (!n || *n == 0) break;
    dolu += *n;
    // The whole filled part is searched, not just the latest read, because the blank line can
    // arrive split across two reads.
    if (std::string_view(tampon.data(), dolu).find("\r\n\r\n") != std::string_view::npos) break;
  }
  return utf8_onar(std::string_view(tampon.data(), dolu));
}

// İstek satırının ikinci sözcüğü (Unicode boşluklarından bölünür).
std::optional<std::string> istek_hedefi(std::string_view istek) {
  // With no line feed, find returns npos and the whole text is taken as the request line. For "GET
  // /kestrova-giris?kod=a HTTP/1.1" the result is "/kestrova-giris?kod=a".
  std::string_view satir = istek.substr(0, istek.find('\n'));
  if (satir.ends_with('\r')) satir.remove_suffix(1);
  const std::u32string c = utf8_coz(satir);
  std::size_t i = 0;
  for (int sozcuk = 0; sozcuk < 2; ++sozcuk) {
    while (i < c.size() && unicode_bosluk_mu(c[i])) ++i;
    const std::size_t bas = i;
    while (i < c.size() && !unicode_bosluk_mu(c[i])) ++i;
    // The line ended before this word began, so there is no target; an empty request ends here
    // too.
    if (bas == i) return std::nullopt;
    if (sozcuk == 1) return utf8_yaz(std::u32string_view(c).substr(bas, i - bas));
  }
  return std::nullopt;
}

// Tells how the wait ended, so the exchange can run after the page has been sent. Iptal is the
// starting value and stays when the callback carries neither a code nor an error.
enum class Cikis : std::uint8_t { Kod, Hata, Iptal };

}  // namespace

std::pair<std::string, std::string> sosyal_giris_adresi(std::string_view saglayici, std::string_view koken) {
  if (sodium_init() < 0) std::abort();  // kriptografi kitaplığı olmadan güvenli rastgele yok
  std::array<std::uint8_t, 32> rastgele{};
  randombytes_buf(rastgele.data(), rastgele.size());
  std::string dogrulayici = b64url(rastgele);
  sodium_memzero(rastgele.data(), rastgele.size());
  // The digest is taken over the 43 encoded characters, not the 32 raw bytes, because the server
  // hashes the verifier text it later receives.
  const std::string ozet = b64url(sha256_ozeti(dogrulayici));
  std::string kacisli;
  for (char c : koken) {
    // Only the colon is escaped: "uygulama:5000" becomes "uygulama%3A5000". Other characters pass
    // through unchanged, so koken must not contain any that have a meaning in a query.
    if (c == ':') kacisli += "%3A";
    else kacisli += c;
  }
  return {fmt::format("{}/auth/sosyal/{}/baslat?koken={}&cc={}", api_adresi(), saglayici, kacisli, ozet),
          std::move(dogrulayici)};
}

Sonuc<SosyalGiris> sosyal_giris_baslat(std::string_view saglayici) {
  // The listener comes first because the address needs its port. It stays open inside the returned
  // value, so the browser can connect before waiting begins.
  auto dinleyici = YerelDinleyici::ac();
  if (!dinleyici) return std::move(dinleyici).hata();
  auto [adres, dogrulayici] = sosyal_giris_adresi(saglayici, fmt::format("uygulama:{}", dinleyici->kapi()));
  return SosyalGiris{std::move(adres), std::move(dogrulayici), std::move(*dinleyici)};
}

// Takes giris by value, so the listener is closed on every way out. The clock, the intervals and
// the time limit all come from ayar, which lets a test run without real waiting.
Sonuc<GirisSonucu> sosyal_giris_bekle(SosyalGiris giris, const std::atomic<bool>& iptal, const KayitBaglami& baglam,
                                      const SosyalBeklemeAyari& ayar) {
  const auto bas = ayar.saat();
  Cikis cikis = Cikis::Iptal;
  std::string deger;
  for (;;) {
    // Cancellation is checked before the time limit, so if both apply the caller gets the empty
    // message. Neither is checked while a connection is being read; ayar.okuma is set on each
    // connection for that.
    if (iptal.load()) return Hata(std::string());
    if (ayar.saat() - bas > ayar.sure) return Hata(std::string(TARAYICIDA_TAMAMLANMADI));
    auto kabul = giris.dinleyici.kabul();
    if (!kabul) return std::move(kabul).hata();
    // No connection is waiting yet, which is not an error; pause and poll again.
    if (!*kabul) {
      std::this_thread::sleep_for(ayar.yoklama);
      continue;
    }
    YerelBaglanti& b = **kabul;
    b.bekleme_suresi_koy(ayar.okuma);
    const auto hedef = istek_hedefi(istegi_oku(b));
    // The prefix includes "?", so the same path without a query also gets a 404 and the wait goes
    // on.
    if (!hedef || !hedef->starts_with(GERI_DONUS)) {
      // Simge ya da başka bir yol bekleyişi bitirmez.
      b.gonder(BULUNAMADI);
      continue;
    }
    const std::string_view sorgu = std::string_view(*hedef).substr(GERI_DONUS.size());
    const auto kod = sorgu_degeri(sorgu, "kod");
    const auto hata = sorgu_degeri(sorgu, "hata");
    SonucSayfasi sayfa{"#C9281C", "M7 7l10 10M17 7L7 17", "Giriş iptal edildi",
                        "Kestrova uygulamasına dönüp yeniden deneyebilirsiniz."};
    // A code takes precedence over an error, and an empty value counts as missing. If neither is
    // usable, the cancelled page prepared above is sent.
    if (kod && !kod->empty()) {
      cikis = Cikis::Kod;
      deger = *kod;
      sayfa = {"#0A8F5E", "M5 12.5l4.5 4.5L19 7.5", "Giriş yapıldı",
               "Kestrova uygulamasına dönebilirsiniz; bu sekmeyi kapatabilirsiniz."};
    } else if (hata && !hata->empty()) {
      cikis = Cikis::Hata;
      deger = *hata;
      sayfa.baslik = "Giriş tamamlanamadı";
      sayfa.paragraf = *hata;
    }
    const std::string govde = sayfa_yaz(sayfa);
    // Content-Length is the body's size in bytes, as HTTP requires, so Turkish letters count as
    // two.
    b.gonder(fmt::format("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: {}\r\n"
                         "Cache-Control: no-store\r\nConnection: close\r\n\r\n{}",
                         govde.size(), govde));
    break;
  }
  switch (cikis) {
    case Cikis::Kod: {
      auto g = sosyal_kodu_takas_et(deger, giris.dogrulayici, baglam);
      if (!g) return std::move(g).hata();
      return GirisSonucu(std::move(*g));
    }
    case Cikis::Hata:
      return Hata(std::move(deger));
    case Cikis::Iptal:
      break;
  }
  // A callback with neither value ends like a cancellation, with an empty message.
  return Hata(std::string());
}

Sonuc<GirisYapildi> sosyal_kodu_takas_et(std::string_view kod, std::string_view dogrulayici, const KayitBaglami& baglam) {
  json::Deger govde = json::Deger::bos_nesne();
  govde.koy("dogrulayici", dogrulayici);
  govde.koy("kod", kod);
  auto yanit = api_json_cagir("POST", "/auth/sosyal/takas", {}, govde);
  if (!yanit) return std::move(yanit).hata();
  auto sonuc = giris_yanitini_isle(*yanit, baglam);
  if (!sonuc) return std::move(sonuc).hata();
  // The processed reply can hold another outcome than a completed sign-in; that one becomes an
  // error because this path has no further step to offer.
  if (auto* g = std::get_if<GirisYapildi>(&*sonuc)) return std::move(*g);
  return Hata(std::string(GIRIS_TAMAMLANAMADI));
}

std::optional<std::string> sorgu_degeri(std::string_view sorgu, std::string_view anahtar) {
  std::size_t bas = 0;
  for (;;) {
    std::size_t son = sorgu.find('&', bas);
    if (son == std::string_view::npos) son = sorgu.size();
    const std::string_view parca = sorgu.substr(bas, son - bas);
    // The size test guards the index that follows. Requiring "=" right after the name keeps
    // "kodu=1" from matching "kod". The first match wins.
    if (parca.size() > anahtar.size() && parca.starts_with(anahtar) && parca[anahtar.size()] == '=') {
      const std::string_view ham = parca.substr(anahtar.size() + 1);
      std::string baytlar;
      for (std::size_t i = 0; i < ham.size(); ++i) {
        if (ham[i] == '+') {
          baytlar += ' ';
        } else if (ham[i] == '%' && i + 2 < ham.size()) {
          if (auto v = yuzde_degeri(ham[i + 1], ham[i + 2])) {
            baytlar += static_cast<char>(*v);
            i += 2;
          } else {
            baytlar += '%';
          }
        } else {
          baytlar += ham[i];
        }
      }
      // Repair waits until all bytes are decoded, because one character can span several escapes:
      // "%C5%9F" is a single "ş".
      return utf8_onar(baytlar);
    }
    if (son == sorgu.size()) return std::nullopt;
    bas = son + 1;
  }
}

// One pass over the input, so the "&" of an inserted entity is not escaped again. Working on bytes
// leaves UTF-8 intact, since these four characters never occur inside a multi-byte sequence.
std::string html_kacis(std::string_view metin) {
  std::string r;
  r.reserve(metin.size());
  for (char c : metin) {
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      default: r += c;
    }
  }
  return r;
}

}  // namespace kestrova
