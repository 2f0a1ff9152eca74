/*
 * Signs a user in over the account API and turns a finished sign-in into a stored device record.
 * The password step and both code steps post their form and pass the answer to
 * giris_yanitini_isle, which either reports that a second factor is needed or, on "success",
 * registers the device through cihazi_kaydet. Nothing is remembered between steps, so the caller
 * carries the mfaTicket and the KayitBaglami from one to the next. The user's tokens travel only
 * as arguments; the device's own token is what gets saved.
 */
#include "kestrova/hesap/hesap.hpp"

#include <fmt/core.h>

#include "kestrova/hesap/api_istemcisi.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

namespace kestrova {

namespace {

json::Deger nesne(std::initializer_list<std::pair<std::string_view, json::Deger>> uyeler) {
  json::Deger d = json::Deger::bos_nesne();
  for (const auto& [a, v] : uyeler) d.koy(a, v);
  return d;
}

// Web oturumunu kapatır; sonucu (hatalar dahil) önemsenmez.
void oturumu_kapat(const std::string& erisim, const std::string& yenileme) {
  (void)api_cagir("POST", "/auth/logout", {{"Authorization", "Bearer " + erisim}},
                  nesne({{"refreshToken", yenileme}}));
}

// Kayıt adımı: kullanıcının erişim jetonuyla cihazın kaydını alır ve saklar.
Sonuc<CihazKaydi> cihazi_kaydet(const std::string& erisim, const std::optional<std::string>& yenileme,
                                const KayitBaglami& baglam, std::optional<CihazKullanicisi> kullanici) {
  // The numara key is sent even when the number is unknown, with a default json::Deger as its
  // value.
  auto yanit = api_json_cagir(
      "POST", "/kestrova/cihaz", {{"Authorization", "Bearer " + erisim}},
      nesne({{"ad", baglam.ad},
             {"cihaz", cihaz_kimligi(baglam.acik)},
             {"numara", baglam.numara ? json::Deger(*baglam.numara) : json::Deger()}}));
  if (!yanit) return std::move(yanit).hata();
  // Kaydın yanıtı okundu: kullanıcı oturumunun işi bitti.
  if (yenileme) oturumu_kapat(erisim, *yenileme);
  // Checked after the logout, so an unusable answer does not keep the user's session open when a
  // refresh token was given.
  const json::Deger* firma = yanit->bul("firmaId");
  const json::Deger* jeton = yanit->bul("jeton");
  if (!firma || !firma->metin_mi() || !jeton || !jeton->metin_mi() || jeton->metin().empty())
    return Hata(std::string(SUNUCU_YANITI_BEKLENMEDIK));
  CihazKaydi kayit{firma->metin(), jeton->metin(), std::move(kullanici)};
  // A record that cannot be stored fails the whole sign-in, although the server has already
  // answered the registration.
  if (Bos y = cihaz_kaydini_yaz(kayit); !y) return Hata(fmt::format("Cihaz kaydı saklanamadı: {}", y.hata().mesaj));
  return kayit;
}

// Girişin yanıtındaki kullanıcı: "user" nesnesinin "name" ve "email" metinleri (ikisi de boşsa yok).
std::optional<CihazKullanicisi> yanit_kullanicisi(const json::Deger& yanit) {
  const json::Deger* u = yanit.bul("user");
  if (!u) return std::nullopt;
  CihazKullanicisi k{std::string(unicode_bosluk_kirp(json_metin_uyesi(*u, "name"))),
              std::string(unicode_bosluk_kirp(json_metin_uyesi(*u, "email")))};
  // Both texts are trimmed first, so a name of spaces counts as empty; one non-empty text is
  // enough to keep the user.
  if (k.ad.empty() && k.eposta.empty()) return std::nullopt;
  return k;
}

// Shared by both code steps. The answer goes through the same handler as the password step, so on
// success the device is registered and its record saved before this returns.
Sonuc<GirisYapildi> kod_adimi(std::string_view yol, std::string kod, std::string_view mfa_bileti,
                              const KayitBaglami& baglam) {
  auto yanit = api_json_cagir("POST", yol, {}, nesne({{"code", std::move(kod)}, {"mfaTicket", mfa_bileti}}));
  if (!yanit) return std::move(yanit).hata();
  auto sonuc = giris_yanitini_isle(*yanit, baglam);
  if (!sonuc) return std::move(sonuc).hata();
  // Another request for a code or for setup is a valid GirisSonucu but no finished sign-in, so it
  // ends as KOD_KABUL_EDILMEDI.
  if (auto* g = std::get_if<GirisYapildi>(&*sonuc)) return std::move(*g);
  return Hata(std::string(KOD_KABUL_EDILMEDI));
}

}  // namespace

KayitBaglami kayit_baglami(const Bayt32& acik) { return KayitBaglami{acik, bilgisayar_adi(), numara_oku()}; }

Sonuc<GirisSonucu> giris_yanitini_isle(const json::Deger& yanit, const KayitBaglami& baglam) {
  const json::Deger* durum = yanit.bul("status");
  if (!durum || !durum->metin_mi()) return Hata(std::string(GIRIS_YAPILAMADI));
  const std::string& d = durum->metin();
  if (d == "needs_totp_setup") {
    const std::string bilet = json_metin_uyesi(yanit, "mfaTicket");
    // Setup is requested at once with the same ticket, so the caller receives the secret, the URL
    // and the ticket totp_onayla needs in one result.
    auto kurulum = api_json_cagir("POST", "/auth/totp/setup", {}, nesne({{"mfaTicket", bilet}}));
    if (!kurulum) return std::move(kurulum).hata();
    return GirisSonucu(KurulumGerekli{bilet, json_metin_uyesi(*kurulum, "secret"), json_metin_uyesi(*kurulum, "otpauthUrl")});
  }
  if (d == "needs_totp") return GirisSonucu(KodGerekli{json_metin_uyesi(yanit, "mfaTicket")});
  if (d == "success") {
    const json::Deger* erisim = yanit.bul("accessToken");
    if (!erisim || !erisim->metin_mi()) return Hata(std::string(GIRIS_YANITI_BEKLENMEDIK));
    std::optional<std::string> yenileme;
    // Optional: without a refresh token the sign-in still completes, but cihazi_kaydet sends no
    // logout.
    if (const json::Deger* y = yanit.bul("refreshToken"); y && y->metin_mi()) yenileme = y->metin();
    auto kayit = cihazi_kaydet(erisim->metin(), yenileme, baglam, yanit_kullanicisi(yanit));
    if (!kayit) return std::move(kayit).hata();
    return GirisSonucu(GirisYapildi{std::move(*kayit)});
  }
  return Hata(std::string(GIRIS_YAPILAMADI));
}

Sonuc<GirisSonucu> giris_yap(std::string_view eposta, std::string_view parola, const KayitBaglami& baglam) {
  // Spaces at either end may belong to the password, so only the email is trimmed.
  auto yanit = api_json_cagir("POST", "/auth/login", {},
                              nesne({{"email", unicode_bosluk_kirp(eposta)}, {"password", parola}}));
  if (!yanit) return std::move(yanit).hata();
  return giris_yanitini_isle(*yanit, baglam);
}

Sonuc<GirisYapildi> totp_onayla(std::string_view mfa_bileti, std::string_view kod, const KayitBaglami& baglam) {
  std::string rakamlar;
  // Authenticators often show codes in groups: "123 456" is sent as "123456". Input without digits
  // is sent as an empty code and left to the server to judge.
  for (char c : kod)
    if (c >= '0' && c <= '9') rakamlar += c;
  return kod_adimi("/auth/totp/confirm", std::move(rakamlar), mfa_bileti, baglam);
}

Sonuc<GirisYapildi> totp_dogrula(std::string_view mfa_bileti, std::string_view kod, const KayitBaglami& baglam) {
  // Unlike totp_onayla, this trims only the ends, so letters and inner characters reach the
  // server: " 12-ab " becomes "12-ab".
  return kod_adimi("/auth/totp", std::string(unicode_bosluk_kirp(kod)), mfa_bileti, baglam);
}

Bos hesap_ac(std::string_view ad, std::string_view eposta) {
  return api_cagir("POST", "/kestrova/kayit", {},
                   nesne({{"ad", unicode_bosluk_kirp(ad)}, {"eposta", unicode_bosluk_kirp(eposta)}}));
}

}  // namespace kestrova
