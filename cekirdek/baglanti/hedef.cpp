/*
 * Turns a target text into an address to connect to, along with the key expected there and, on the
 * server route, a QUIC endpoint on the punched socket. `hedefe_ulas` tries the routes from nearest
 * to farthest and returns at the first that succeeds: literal IP, local network, then the server
 * followed by `delik_ac`. A pinned key is read first and carried along; it is compared with the
 * account record and with the server's answer, and a mismatch ends the attempt. `sunucuda_bul` and
 * `cevrimici_sor` share `tek_soru`, which opens a connection for a single question.
 */
#include "cekirdek/baglanti/hedef.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "cekirdek/baglanti/sinyal_ag.hpp"
#include "cekirdek/tel/kimlik.hpp"

namespace kestrova {

namespace {

// The result is a view into the given text, so it must not outlive it. Text made up only of blanks
// gives an empty view.
std::string_view kirp(std::string_view s) {
  const auto bosluk = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && bosluk(s.front())) s.remove_prefix(1);
  while (!s.empty() && bosluk(s.back())) s.remove_suffix(1);
  return s;
}

// Takma adlar ASCII'dir ("ad@firma"); ASCII dışındaki baytlar olduğu gibi kalır.
std::string kucuk_harf(std::string_view s) {
  std::string k(s);
  for (char& c : k)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return k;
}

void satir_yaz(const HedefAyari& ayar, const std::string& satir) {
  if (ayar.cikti) {
    ayar.cikti(satir);
    return;
  }
  std::fputs(satir.c_str(), stdout);
  std::fputc('\n', stdout);
  // Makes the line visible at once even when standard output is a pipe and therefore buffered.
  std::fflush(stdout);
}

Ulasim yerel_ulasim(const YerelBulgu& b, std::optional<AcikAnahtar> beklenen, const HedefAyari& ayar) {
  Ulasim u;
  u.numara = b.duyuru.numara;
  // The IP is taken from where the announcement came from, but the port from its content; the
  // source port of the packet is not used.
  u.adres = SoketAdresi(b.kaynak.address(), b.duyuru.port);
  u.beklenen = beklenen;
  u.yol = std::string(yol::YEREL);
  satir_yaz(ayar, fmt::format("Yerel ağda bulundu: {} ({})", b.duyuru.ad, adres_metni(u.adres)));
  return u;
}

}  // namespace

std::string kimlik_degisti_metni(std::string_view hedef) {
  return fmt::format(
      "{} bilgisayarının kimliği değişti. Bilgisayar yeniden kurulduysa normaldir; emin değilseniz "
      "bağlanmayın.",
      hedef);
}

std::string yerelde_bulunamadi_metni(std::uint32_t numara) {
  return fmt::format("{} yerel ağda bulunamadı", numara_bicimle(numara));
}

// Text with a port is tried first, so ":9000" after an address is kept. A bare address gets 7070,
// and text that is no address yields nothing, which lets the caller treat it as a number or alias.
std::optional<SoketAdresi> ip_hedefi(std::string_view hedef) {
  if (auto a = udp_adresi_coz(hedef)) return soket_adresi(*a);
  // Yalnız adres: önce IPv4, sonra IPv6 okunuşu; port 7070.
  const std::string metin(hedef);
  std::error_code ec;
  (void)asio::ip::make_address_v4(metin, ec);
  if (!ec) {
    // Asio'nun okuyucusu "1.2.3" gibi kısaltmaları da alır; yalnız dört bölümlü biçimi kabul et.
    if (auto a = udp_adresi_coz(fmt::format("{}:{}", metin, HOST_PORTU))) return soket_adresi(*a);
  }
  const auto v6 = asio::ip::make_address_v6(metin, ec);
  // The port is attached to the parsed address directly, so a bare IPv6 text needs no brackets
  // here.
  if (!ec && metin.find(':') != std::string::npos) return SoketAdresi(v6, HOST_PORTU);
  return std::nullopt;
}

// The setting is phrased as a negative, hence the inversion: `yerel_yok = false` turns discovery
// on whatever the environment says.
bool yerel_kesif_acik_mi(const HedefAyari& ayar) {
  if (ayar.yerel_yok) return !*ayar.yerel_yok;
  return std::getenv("KESTROVA_YEREL_YOK") == nullptr;
}

namespace {

struct SunucuYaniti {
  SoketAdresi sunucu;
  SinyalMesaji yanit;
};

// Tek soruluk sinyal bağlantısı: çöz, bağlan (sınırlı), soruyu gönder, bir yanıt oku (sınırlı),
// yanıt ne olursa olsun bağlantıyı "tamam" ile kapat.
Gorev<Sonuc<SunucuYaniti>> tek_soru(std::string sunucu_adresi, SinyalMesaji soru, HedefAyari ayar) {
  auto sunucu = co_await sunucu_adresi_cozumle(std::move(sunucu_adresi), ayar.ad_cozucu);
  if (!sunucu) co_return basarisiz(std::move(sunucu).hata());
  const std::string ulasilamadi(metin::SUNUCUYA_ULASILAMADI);
  auto baglanti = co_await sinyal_baglan(*sunucu, ayar.baglanti_siniri, ulasilamadi, ayar.uc_secenekleri);
  if (!baglanti) co_return basarisiz(std::move(baglanti).hata());
  auto& b = **baglanti;
  auto yazildi = co_await sinyal_mesaji_yaz(b.akis.gonderme, soru);
  if (!yazildi) co_return basarisiz(std::move(yazildi).hata());
  const std::string yanitsiz(metin::SUNUCU_YANIT_VERMEDI);
  auto yanit = co_await sinyal_yaniti_bekle(b, ayar.yanit_siniri, yanitsiz);
  // Comes before the error check so that a timed-out or unreadable answer closes the connection
  // too.
  b.kapat(SINYAL_KAPANIS_KODU, SINYAL_KAPANIS_NEDENI);
  if (!yanit) co_return basarisiz(std::move(yanit).hata());
  // The resolved address is returned with the answer because `hedefe_ulas` later combines its IP
  // with the relay port.
  co_return SunucuYaniti{*sunucu, std::move(*yanit)};
}

Hata beklenmeyen_yanit(const SinyalMesaji& m) {
  return Hata(fmt::format("beklenmeyen yanıt: {}", sinyal_mesaji_goster(m)));
}

}  // namespace

Gorev<Sonuc<SunucuBulgusu>> sunucuda_bul(std::string sunucu_adresi, std::uint32_t numara, HedefAyari ayar) {
  const SinyalMesaji bul{SinyalMesaji::Bul{numara}};
  auto y = co_await tek_soru(std::move(sunucu_adresi), bul, ayar);
  if (!y) co_return basarisiz(std::move(y).hata());
  const SinyalMesaji& m = y->yanit;
  if (const auto* bulundu = m.al<SinyalMesaji::Bulundu>()) co_return SunucuBulgusu{y->sunucu, *bulundu};
  // The server's own wording is passed on as the error, both for an unknown number and for a
  // refusal.
  if (const auto* yok = m.al<SinyalMesaji::Yok>()) co_return basarisiz(Hata(yok->metin));
  if (const auto* hata = m.al<SinyalMesaji::Hata>()) co_return basarisiz(Hata(hata->metin));
  co_return basarisiz(beklenmeyen_yanit(m));
}

Gorev<Sonuc<std::vector<bool>>> cevrimici_sor(std::string sunucu_adresi, std::vector<std::uint32_t> numaralar,
                                             HedefAyari ayar) {
  // Must be read before the list is moved into the question; afterwards its size could no longer
  // be relied on.
  const std::size_t sayi = numaralar.size();
  const SinyalMesaji durum{SinyalMesaji::Durum{std::move(numaralar)}};
  auto y = co_await tek_soru(std::move(sunucu_adresi), durum, ayar);
  if (!y) co_return basarisiz(std::move(y).hata());
  const SinyalMesaji& m = y->yanit;
  // Bayraklar sorulan numaralarla sırayla eşleşir; sayısı tutmayan yanıt eşleştirilemez.
  if (const auto* d = m.al<SinyalMesaji::Durumlar>(); d && d->bayraklar.size() == sayi) co_return d->bayraklar;
  if (const auto* hata = m.al<SinyalMesaji::Hata>()) co_return basarisiz(Hata(hata->metin));
  // A status answer of the wrong length ends up here as well: two flags for three numbers are
  // reported as an unexpected answer.
  co_return basarisiz(beklenmeyen_yanit(m));
}

Gorev<Sonuc<Ulasim>> hedefe_ulas(std::optional<std::string> sunucu_adresi, std::string hedef, HedefAyari ayar) {
  // 1. Sabitlenmiş anahtar.
  const std::optional<AcikAnahtar> sabit = ayar.bilinen_anahtar ? ayar.bilinen_anahtar(hedef) : std::nullopt;

  // 2. IP adresi: ağa dokunmadan.
  if (auto ip = ip_hedefi(hedef)) {
    // `numara` and `uc` stay empty: no number is known, and the session sets up its own endpoint.
    Ulasim u;
    u.adres = *ip;
    u.beklenen = sabit;
    u.yol = std::string(yol::IP);
    co_return u;
  }

  // 3. Yerel ağ keşfi.
  const bool yerel = yerel_kesif_acik_mi(ayar);

  // 4. Numara ya da takma ad.
  std::uint32_t numara = 0;
  // Kept apart from `sabit` because it may be filled from the account record below, while `sabit`
  // must go on meaning a key that was pinned beforehand.
  std::optional<AcikAnahtar> beklenen = sabit;
  if (auto n = numara_coz(hedef)) {
    numara = *n;
  } else {
    const std::string takma_ad = kucuk_harf(kirp(hedef));
    // Starts out as a failure, so having no resolver follows the same path as a lookup that
    // failed.
    Sonuc<TakmaAdKaydi> kayit = basarisiz(Hata(std::string(metin::TAKMA_AD_COZULEMIYOR)));
    if (ayar.takma_adi_coz) {
      auto coz = ayar.takma_adi_coz;
      try {
        // Captures by value, so the work on the blocking pool uses its own copies and not the
        // coroutine's variables.
        auto is = [coz, takma_ad]() { return coz(takma_ad); };
        auto gorev = engelleyici_calistir(std::move(is));
        kayit = co_await std::move(gorev);
      } catch (const std::exception& e) {
        // An exception ends the whole attempt, whereas an error returned by the resolver still
        // leaves the local search below.
        co_return basarisiz(Hata(e.what()));
      }
    }
    if (!kayit) {
      if (yerel) {
        const std::string sorgu = takma_ad_sorgusu_yap(takma_ad);
        // The number is unknown without an account record, so the search goes by alias alone.
        auto bulgu = co_await yerelde_ara(sorgu, std::nullopt, ayar.kesif);
        // Two levels are checked: an error means the search itself failed, an empty value means
        // that nobody answered. Only the second lets the flow go on.
        if (!bulgu) co_return basarisiz(std::move(bulgu).hata());
        if (*bulgu) co_return yerel_ulasim(**bulgu, sabit, ayar);
      }
      // The caller sees why the alias could not be resolved, not that the local search came up
      // empty.
      co_return basarisiz(std::move(kayit).hata());
    }
    // A pinned key that differs from the account's stops here, before any search. Without a pinned
    // key, the account's key becomes the expected one.
    if (sabit && *sabit != kayit->acik) co_return basarisiz(Hata(kimlik_degisti_metni(hedef)));
    numara = kayit->numara;
    if (!beklenen) beklenen = kayit->acik;
  }

  // 5. Numarayla yerel ağ.
  if (yerel) {
    const std::string sorgu = numara_sorgusu_yap(numara);
    auto bulgu = co_await yerelde_ara(sorgu, numara, ayar.kesif);
    if (!bulgu) co_return basarisiz(std::move(bulgu).hata());
    if (*bulgu) co_return yerel_ulasim(**bulgu, beklenen, ayar);
  }

  // 6. Sunucu yoksa burada biter.
  if (!sunucu_adresi) co_return basarisiz(Hata(yerelde_bulunamadi_metni(numara)));

  // 7. Sunucuda ara.
  auto bulgu = co_await sunucuda_bul(*sunucu_adresi, numara, ayar);
  if (!bulgu) co_return basarisiz(std::move(bulgu).hata());
  const auto& bulundu = bulgu->bulundu;

  // 8. Anahtar denetimi: delik açmadan önce.
  if (beklenen && *beklenen != bulundu.acik) co_return basarisiz(Hata(kimlik_degisti_metni(hedef)));

  // 9-10. Buluşma, delik açma ya da aktarıcı.
  const SoketAdresi aktarici(bulgu->sunucu.address(), bulundu.aktarici);
  // `false` joins as the viewer, the side that makes the final choice between direct and relay.
  auto delik = co_await delik_ac(aktarici, bulundu.belirtec, false, ayar.delik);
  if (!delik) co_return basarisiz(std::move(delik).hata());
  Ulasim u;
  u.numara = numara;
  // No direct address is a normal outcome; the same socket then talks to the relay address.
  u.adres = delik->dogrudan ? *delik->dogrudan : aktarici;
  u.yol = std::string(delik->dogrudan ? yol::DOGRUDAN : yol::AKTARICI);

  // 11.
  satir_yaz(ayar, fmt::format("Sunucu üzerinden bulundu: {} · {} ({})", bulundu.ad, u.yol, adres_metni(u.adres)));

  // 12-13.
  auto uc = ucu_sokete_kur(std::move(delik->soket), false, ayar.uc_secenekleri);
  if (!uc) co_return basarisiz(std::move(uc).hata());
  u.uc = *uc;
  // After the check in step 8 this equals any key expected earlier. When there was none, the
  // server's key fills the gap, so this route always returns an expected key.
  u.beklenen = bulundu.acik;
  co_return u;
}

}  // namespace kestrova
