/*
 * Sends HTTPS requests through libcurl and turns each outcome into an ApiYaniti. The free
 * functions at the end build a request, send it with a fresh client and hand the reply to the
 * error-text or JSON reader. Ic::gonder validates the request, then loops: tek_istek performs one
 * exchange without following redirects, and the loop decides whether to go on. During an exchange
 * the header callback chooses a mode in Aktarim, the body callback acts on it, and gonder reads it
 * afterwards. One curl handle serves the whole client, so a client can carry only one request at a
 * time.
 */
#include "kestrova/hesap/api_istemcisi.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/core.h>

#include "kestrova/hesap/curl_kitapligi.hpp"
#include "kestrova/hesap/sunucu_guveni.hpp"
#include "kestrova/hesap/yapi.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova {

namespace {

using SabitSaat = std::chrono::steady_clock;

// Ten redirects are followed and the eleventh is refused, so one call makes at most eleven
// exchanges.
constexpr int EN_COK_YONLENDIRME = 10;

// Yalnız kitaplık yüklendikten sonra (bir tutamak kurulduysa) çağrılır.
const CurlKitapligi& curl() { return *curl_kitapligi(); }

// Folds ASCII letters only, so the result does not depend on the locale.
char kucuk(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool harf_duyarsiz_basliyor(std::string_view s, std::string_view onek) {
  if (s.size() < onek.size()) return false;
  for (std::size_t i = 0; i < onek.size(); ++i)
    if (kucuk(s[i]) != kucuk(onek[i])) return false;
  return true;
}

// Bir adresin kökeni: şema, ana bilgisayar (küçük harfle) ve kapı (yazılmadıysa şemanınki).
struct Koken {
  std::string sema, ana, kapi;
  bool operator==(const Koken&) const = default;
};

// Parses with libcurl's own URL API. Under https, a host written ANA with no port and one written
// ana with port 443 give equal origins. An address that cannot be parsed, or lacks one of the
// three parts, gives an empty result.
std::optional<Koken> koken_coz(const std::string& url) {
  CURLU* u = curl().url();
  if (!u) return std::nullopt;
  std::optional<Koken> sonuc;
  if (curl().url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char *sema = nullptr, *ana = nullptr, *kapi = nullptr;
    if (curl().url_get(u, CURLUPART_SCHEME, &sema, 0) == CURLUE_OK &&
        curl().url_get(u, CURLUPART_HOST, &ana, 0) == CURLUE_OK &&
        curl().url_get(u, CURLUPART_PORT, &kapi, CURLU_DEFAULT_PORT) == CURLUE_OK) {
      Koken k{sema, ana, kapi};
      std::transform(k.sema.begin(), k.sema.end(), k.sema.begin(), kucuk);
      std::transform(k.ana.begin(), k.ana.end(), k.ana.begin(), kucuk);
      sonuc = std::move(k);
    }
    // url_get allocates these strings, so libcurl's own free must release them. Pointers that were
    // never filled are still null, which that function accepts.
    curl().bellek_birak(sema);
    curl().bellek_birak(ana);
    curl().bellek_birak(kapi);
  }
  curl().url_cleanup(u);
  return sonuc;
}

// Gövde okunurken çıkan hatanın metni.
std::string govde_hata_metni(CURLcode kod) {
  switch (kod) {
    case CURLE_OPERATION_TIMEDOUT:
      return "yanıt okunurken süre doldu";
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return "bağlantı yanıt bitmeden kesildi";
    default:
      return fmt::format("yanıt okunamadı: {}", curl().easy_strerror(kod));
  }
}

// Bir aktarımın (tek bir isteğin) durumu; libcurl'ün geri çağrıları doldurur.
struct Aktarim {
  // Baslik lasts until the blank line that ends a final response's headers; the other three say
  // what to do with the body that follows.
  enum class Kip : std::uint8_t { Baslik, Yonlendirme, Hata, Govde };
  GovdeAlici* alici = nullptr;  // yoksa gövde `govde`ye
  std::string* govde = nullptr;
  std::size_t govde_siniri = 0;
  // Must not be zero: it is the step of the loop that cuts the body into pieces. gonder raises it
  // to at least 1.
  std::size_t parca_boyu = 0;

  // Okuma süresi: bu kadar süre hiç bayt gelmezse aktarım kesilir.
  std::optional<SabitSaat::duration> okuma_suresi;
  SabitSaat::time_point son_veri = SabitSaat::now();
  bool okuma_suresi_doldu = false;

  long durum = 0;
  bool konum_var = false;
  Kip kip = Kip::Baslik;
  std::string hata_govdesi;
  bool sinir_asildi = false;
  bool alici_durdurdu = false;
};

// libcurl aktarım sürerken (boştayken de saniyede en az bir kez) çağırır.
int ilerleme_geldi(void* kullanici, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& a = *static_cast<Aktarim*>(kullanici);
  if (a.okuma_suresi && SabitSaat::now() - a.son_veri > *a.okuma_suresi) {
    // A nonzero return makes easy_perform fail as aborted by a callback; this flag lets gonder
    // report it as a timeout instead.
    a.okuma_suresi_doldu = true;
    return 1;
  }
  return 0;
}

// libcurl calls this once per complete header line. Returning anything other than n aborts the
// transfer.
std::size_t baslik_geldi(char* veri, std::size_t boy, std::size_t adet, void* kullanici) {
  auto& a = *static_cast<Aktarim*>(kullanici);
  const std::size_t n = boy * adet;
  a.son_veri = SabitSaat::now();
  std::string_view satir(veri, n);
  if (satir.starts_with("HTTP/")) {
    // Yeni bir yanıt (ara yanıtlar ve yönlendirmeler dahil): durum satırı.
    const auto bosluk = satir.find(' ');
    long kod = 0;
    if (bosluk != std::string_view::npos) {
      // Reads at most three digits after the first space, so "HTTP/1.1 404 Not Found" gives 404. A
      // line without a space or digits leaves 0.
      for (std::size_t i = bosluk + 1; i < satir.size() && i < bosluk + 4; ++i) {
        if (satir[i] < '0' || satir[i] > '9') break;
        kod = kod * 10 + (satir[i] - '0');
      }
    }
    a.durum = kod;
    // One exchange can bring several responses, such as a 100 before the 200, so what the earlier
    // one left behind is cleared.
    a.konum_var = false;
    a.kip = Aktarim::Kip::Baslik;
    a.hata_govdesi.clear();
  } else if (satir == "\r\n" || satir == "\n") {
    if (a.durum / 100 == 1) return n;  // ara yanıt; asıl yanıt arkadan gelir
    // A 3xx without a Location value is not a redirect: a 304 ends in the last branch and counts
    // as a success.
    if (a.durum / 100 == 3 && a.konum_var) {
      a.kip = Aktarim::Kip::Yonlendirme;
    } else if (a.durum >= 400) {
      a.kip = Aktarim::Kip::Hata;
    } else {
      a.kip = Aktarim::Kip::Govde;
      // The receiver hears of the start here, before the first body byte, and therefore also when
      // the body turns out to be empty.
      if (a.alici && !a.alici->basla(a.durum)) {
        a.alici_durdurdu = true;
        return 0;
      }
    }
  } else if (harf_duyarsiz_basliyor(satir, "location:")) {
    a.konum_var = !bosluk_kirp(satir.substr(9)).empty();
  }
  return n;
}

std::size_t govde_geldi(char* veri, std::size_t boy, std::size_t adet, void* kullanici) {
  auto& a = *static_cast<Aktarim*>(kullanici);
  const std::size_t n = boy * adet;
  a.son_veri = SabitSaat::now();
  switch (a.kip) {
    case Aktarim::Kip::Hata:
      // Hata gövdesi yalnız metni için okunur; sınırın ötesi atılır.
      if (a.hata_govdesi.size() < a.govde_siniri)
        a.hata_govdesi.append(veri, std::min(n, a.govde_siniri - a.hata_govdesi.size()));
      // The full n is reported even when bytes were dropped; a smaller number would abort the
      // transfer and add a body error to the reply.
      return n;
    case Aktarim::Kip::Govde:
      if (a.alici) {
        // With parca_boyu 1000, a block of 2500 bytes is passed on as 1000, 1000 and 500.
        for (std::size_t i = 0; i < n; i += a.parca_boyu) {
          const std::size_t k = std::min(a.parca_boyu, n - i);
          if (!a.alici->parca({reinterpret_cast<const std::uint8_t*>(veri) + i, k})) {
            a.alici_durdurdu = true;
            return 0;
          }
        }
        return n;
      }
      // The stored body never exceeds the limit, so this subtraction cannot wrap, whereas adding n
      // to the size could. With a limit of 100 and 90 bytes stored, 10 more fit; 11 abort the
      // transfer and none of them is kept.
      if (n > a.govde_siniri - a.govde->size()) {
        a.sinir_asildi = true;
        return 0;
      }
      a.govde->append(veri, n);
      return n;
    // Redirect bodies are swallowed but reported as consumed, so the exchange ends normally and
    // gonder can go on to the target.
    case Aktarim::Kip::Yonlendirme:
    case Aktarim::Kip::Baslik:
      return n;
  }
  return n;
}

// A CR or LF would start another header line, and a NUL would cut the text at c_str(). The
// explicit length 3 keeps the NUL in the search set.
bool baslik_guvenli(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Owns the header list. libcurl does not copy it, so the object has to outlive easy_perform.
struct BaslikListesi {
  curl_slist* l = nullptr;
  ~BaslikListesi() { curl().slist_free_all(l); }
  bool ekle(const std::string& satir) {
    // A failed append returns null and leaves the old list intact, so l is replaced only on
    // success and the destructor still frees everything.
    curl_slist* y = curl().slist_append(l, satir.c_str());
    if (!y) return false;
    l = y;
    return true;
  }
};

ApiYaniti ulasilamadi(std::string ayrinti) {
  ApiYaniti y;
  y.tur = ApiYaniti::Tur::Ulasilamadi;
  y.ayrinti = std::move(ayrinti);
  return y;
}

}  // namespace

struct ApiIstemcisi::Ic {
  IstemciAyari ayar;
  SunucuGuveni guven;
  CURL* tutamak = nullptr;
  std::string kurulum_hatasi;  // libcurl yüklenemediyse nedeni
  ~Ic() {
    // The check also guards curl(), which dereferences the library pointer and may be used only
    // once loading has succeeded.
    if (tutamak) curl().easy_cleanup(tutamak);
  }

  ApiYaniti gonder(const Istek& istek, GovdeAlici* alici);
  // Tek bir isteği (yönlendirme izlemeden) gönderir.
  CURLcode tek_istek(const std::string& url, const std::string& yontem, const std::optional<std::string>& govde,
                     const Istek& istek, Aktarim& a, std::optional<std::chrono::milliseconds> kalan, char* hata);
};

std::string api_adresi() {
  if (auto d = ortam_metni("KESTROVA_API")) return *d;
  return std::string(YERLESIK_API_ADRESI);
}

ApiIstemcisi::ApiIstemcisi(IstemciAyari ayar) : ic_(std::make_unique<Ic>()) {
  ic_->ayar = ayar;
  // The trust settings are read once per client; later changes to them reach only clients built
  // afterwards.
  ic_->guven = sunucu_guvenini_oku();
  // On failure the handle stays null and the constructor reports nothing; the first gonder call
  // returns the reason.
  if (curl_kitapligi(&ic_->kurulum_hatasi)) ic_->tutamak = curl().easy_init();
}

// These are defaulted here because unique_ptr needs the complete Ic. A moved-from client has no Ic
// left and must not send.
ApiIstemcisi::~ApiIstemcisi() = default;
ApiIstemcisi::ApiIstemcisi(ApiIstemcisi&&) noexcept = default;
ApiIstemcisi& ApiIstemcisi::operator=(ApiIstemcisi&&) noexcept = default;

ApiYaniti ApiIstemcisi::gonder(const Istek& istek) { return ic_->gonder(istek, nullptr); }
ApiYaniti ApiIstemcisi::gonder(const Istek& istek, GovdeAlici& alici) { return ic_->gonder(istek, &alici); }

ApiIstemcisi api_istemcisi() { return ApiIstemcisi(IstemciAyari{}); }

CURLcode ApiIstemcisi::Ic::tek_istek(const std::string& url, const std::string& yontem,
                                     const std::optional<std::string>& govde, const Istek& istek, Aktarim& a,
                                     std::optional<std::chrono::milliseconds> kalan, char* hata) {
  CURL* h = tutamak;
  // Drops every option of the previous exchange, including pointers to its Aktarim and header list
  // that are no longer valid. Open connections survive the reset, so a redirect can reuse one.
  curl().easy_reset(h);
  BaslikListesi basliklar;
  bool tur_var = false;
  for (const auto& [ad, deger] : istek.basliklar) {
    // A matching prefix plus a length of 12 means the whole name is equal.
    if (harf_duyarsiz_basliyor(ad, "content-type") && ad.size() == 12) tur_var = true;
    if (!basliklar.ekle(fmt::format("{}: {}", ad, deger))) return CURLE_OUT_OF_MEMORY;
  }
  // libcurl'ün kendiliğinden eklediği form türü ve "Expect: 100-continue" gönderilmez.
  if (!tur_var && !basliklar.ekle("Content-Type:")) return CURLE_OUT_OF_MEMORY;
  if (!basliklar.ekle("Expect:")) return CURLE_OUT_OF_MEMORY;

  curl().easy_setopt(h, CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals for its timeouts, which matters in a process with several
  // threads.
  curl().easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl().easy_setopt(h, CURLOPT_ERRORBUFFER, hata);
  // Vekil yok: boş metin ortamdaki *_proxy değişkenlerini de devre dışı bırakır.
  curl().easy_setopt(h, CURLOPT_PROXY, "");
  curl().easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl().easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // Redirects are left to gonder, which compares origins before anything is sent to the target.
  curl().easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl().easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 requires the certificate to match the host name, in addition to the chain check
  // above.
  curl().easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (guven.kok_sertifikalari) {
    // Güven dosyasının kökleri tek köklerdir: sistemin deposu ve klasörü kullanılmaz.
    curl_blob kok{guven.kok_sertifikalari->data(), guven.kok_sertifikalari->size(), CURL_BLOB_COPY};
    curl().easy_setopt(h, CURLOPT_CAINFO, nullptr);
    curl().easy_setopt(h, CURLOPT_CAPATH, nullptr);
    curl().easy_setopt(h, CURLOPT_CAINFO_BLOB, &kok);
  }
  curl().easy_setopt(h, CURLOPT_USERAGENT, fmt::format("Kestrova/{}", SURUM_METNI).c_str());
  curl().easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ayar.baglanma_suresi.count()));
  // Zero would mean "no limit" to libcurl, hence the floor of 1 ms.
  if (kalan) curl().easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(1, kalan->count())));
  if (ayar.okuma_suresi) {
    a.okuma_suresi = *ayar.okuma_suresi;
    // The idle clock restarts here, so time spent before this exchange does not count as silence.
    a.son_veri = SabitSaat::now();
    // Without this, libcurl never calls the progress function and the read timeout would not work.
    curl().easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl().easy_setopt(h, CURLOPT_XFERINFOFUNCTION, ilerleme_geldi);
    curl().easy_setopt(h, CURLOPT_XFERINFODATA, &a);
  }
  curl().easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(std::clamp<std::size_t>(ayar.parca_boyu, 1024, 512 * 1024)));
  curl().easy_setopt(h, CURLOPT_HTTPHEADER, basliklar.l);
  curl().easy_setopt(h, CURLOPT_HEADERFUNCTION, baslik_geldi);
  curl().easy_setopt(h, CURLOPT_HEADERDATA, &a);
  curl().easy_setopt(h, CURLOPT_WRITEFUNCTION, govde_geldi);
  curl().easy_setopt(h, CURLOPT_WRITEDATA, &a);

  // A body-less POST needs a non-null pointer with size 0; given null, libcurl would try to fetch
  // the body through its read callback.
  static const char BOS[] = "";
  if (yontem == "GET" && !govde) {
    curl().easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    // This only replaces the method name. A DELETE without a body therefore stops here, while a
    // PUT with one also takes the POST path below for its data.
    if (yontem != "POST") curl().easy_setopt(h, CURLOPT_CUSTOMREQUEST, yontem.c_str());
    if (govde || yontem == "POST") {
      curl().easy_setopt(h, CURLOPT_POST, 1L);
      // libcurl keeps this pointer without copying, so the body must stay unchanged until
      // easy_perform returns; gonder owns it for that long.
      curl().easy_setopt(h, CURLOPT_POSTFIELDS, govde ? govde->data() : BOS);
      curl().easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(govde ? govde->size() : 0));
    }
  }
  return curl().easy_perform(h);
}

ApiYaniti ApiIstemcisi::Ic::gonder(const Istek& istek, GovdeAlici* alici) {
  if (!tutamak)
    return ulasilamadi(kurulum_hatasi.empty() ? std::string("HTTP istemcisi kurulamadı")
                                              : fmt::format("HTTP istemcisi kurulamadı (libcurl: {})", kurulum_hatasi));
  if (guven.kokler_okunamadi) return ulasilamadi("güven dosyasının kök sertifikaları okunamadı");
  // A colon inside a name would move the border between name and value once the two are joined
  // into one line.
  for (const auto& [ad, deger] : istek.basliklar)
    if (!baslik_guvenli(ad) || !baslik_guvenli(deger) || ad.find(':') != std::string::npos)
      return ulasilamadi("istek başlığı geçersiz");
  // Redirect targets are compared with this first origin, not with the previous hop.
  auto koken = koken_coz(istek.url);
  if (!koken) return ulasilamadi("adres okunamadı");

  // Taken once, so all hops share a single budget: with 10 s in total and 4 s used, the next
  // exchange gets 6 s.
  const auto baslangic = SabitSaat::now();
  std::string url = istek.url;
  std::string yontem = istek.yontem;
  std::optional<std::string> govde = istek.govde;
  char hata[CURL_ERROR_SIZE];
  for (int yonlendirme = 0;; ++yonlendirme) {
    std::optional<std::chrono::milliseconds> kalan;
    if (ayar.toplam_sure) {
      kalan = *ayar.toplam_sure - std::chrono::duration_cast<std::chrono::milliseconds>(SabitSaat::now() - baslangic);
      if (kalan->count() <= 0) return ulasilamadi("süre doldu");
    }
    ApiYaniti y;
    // A new Aktarim and ApiYaniti for each hop keep one response's state out of the next. The body
    // pointer refers to y, which lives exactly as long as the iteration.
    Aktarim a;
    a.alici = alici;
    a.govde = &y.govde;
    a.govde_siniri = ayar.govde_siniri;
    a.parca_boyu = std::max<std::size_t>(1, ayar.parca_boyu);
    // Some failures may leave the buffer unwritten; emptying it lets the last return tell whether
    // there is a detailed message.
    hata[0] = '\0';
    CURLcode kod = tek_istek(url, yontem, govde, istek, a, kalan, hata);
    if (a.okuma_suresi_doldu) kod = CURLE_OPERATION_TIMEDOUT;

    if (a.kip == Aktarim::Kip::Yonlendirme && kod == CURLE_OK) {
      char* hedef = nullptr;
      // libcurl gives the absolute target here, with a relative Location already resolved against
      // the current address.
      curl().easy_getinfo(tutamak, CURLINFO_REDIRECT_URL, &hedef);
      if (!hedef) return ulasilamadi("yönlendirmenin hedefi okunamadı");
      if (yonlendirme >= EN_COK_YONLENDIRME) return ulasilamadi("çok fazla yönlendirme");
      // The string belongs to the handle, so it is copied before the next exchange reuses that
      // handle.
      const std::string yeni = hedef;
      // An unreadable target yields an empty origin, which also differs from koken and is refused.
      if (koken_coz(yeni) != koken) return ulasilamadi(fmt::format("başka bir kökene yönlendirme reddedildi: {}", yeni));
      // 303 her yöntemi, 301 ve 302 POST'u gövdesiz GET'e çevirir; 307 ve 308 isteği olduğu gibi tekrarlar.
      if (a.durum == 303 || ((a.durum == 301 || a.durum == 302) && yontem == "POST")) {
        yontem = "GET";
        govde.reset();
      }
      url = yeni;
      continue;
    }
    y.durum = a.durum;
    switch (a.kip) {
      case Aktarim::Kip::Hata:
        y.tur = ApiYaniti::Tur::HataDurumu;
        y.govde = std::move(a.hata_govdesi);
        // The status code has already arrived, so a broken body does not turn this into a
        // transport failure.
        if (kod != CURLE_OK) y.govde_hatasi = govde_hata_metni(kod);
        return y;
      case Aktarim::Kip::Govde:
        y.tur = ApiYaniti::Tur::Basari;
        // Stopping from a callback also makes kod an error, so the two deliberate stops are tested
        // before the general case.
        if (a.alici_durdurdu) {
          y.durduruldu = true;
        } else if (a.sinir_asildi) {
          y.govde_hatasi = fmt::format("yanıt çok büyük (en çok {} bayt)", ayar.govde_siniri);
        } else if (kod != CURLE_OK) {
          y.govde_hatasi = govde_hata_metni(kod);
        }
        return y;
      case Aktarim::Kip::Baslik:
      case Aktarim::Kip::Yonlendirme:
        break;
    }
    if (a.alici_durdurdu) {
      y.tur = ApiYaniti::Tur::Basari;
      y.durduruldu = true;
      return y;
    }
    // No final response was completed, or a redirect failed midway. The status is discarded and
    // durum stays 0.
    return ulasilamadi(hata[0] ? fmt::format("{}: {}", curl().easy_strerror(kod), hata)
                               : std::string(curl().easy_strerror(kod)));
  }
}

// Takes the request by value, so the caller's copy keeps its own body and headers; a body already
// set in it is replaced.
ApiYaniti json_gonder(ApiIstemcisi& istemci, Istek istek, const json::Deger& deger) {
  istek.govde = json_degeri_yaz(deger);
  const bool tur_var = std::any_of(istek.basliklar.begin(), istek.basliklar.end(), [](const auto& b) {
    return b.first.size() == 12 && harf_duyarsiz_basliyor(b.first, "content-type");
  });
  if (!tur_var) istek.basliklar.emplace_back("Content-Type", "application/json");
  return istemci.gonder(istek);
}

std::string sunucu_hata_metni(const ApiYaniti& yanit) {
  if (yanit.tur == ApiYaniti::Tur::Ulasilamadi) return std::string(SUNUCUYA_ULASILAMADI);
  // A body that was cut short is not parsed. A 502 with an HTML page fails to parse and gives
  // "sunucu 502 döndü", while a message list of "a" and "b" gives "a".
  if (yanit.tur == ApiYaniti::Tur::HataDurumu && !yanit.govde_hatasi) {
    if (auto d = json_deger_oku(yanit.govde)) {
      if (const json::Deger* m = d->bul("message")) {
        if (const std::string* s = m->metin_mi()) return *s;
        if (m->tur() == json::Deger::Tur::Liste && !m->liste().empty())
          if (const std::string* s = m->liste().front().metin_mi()) return *s;
      }
    }
  }
  return fmt::format("sunucu {} döndü", yanit.durum);
}

// The result kind is not checked here, so callers test basarili() first. The body error comes
// before parsing because a truncated text would only yield a misleading JSON error.
Sonuc<json::Deger> yanit_json_oku(const ApiYaniti& yanit) {
  if (yanit.govde_hatasi) return Hata(*yanit.govde_hatasi);
  auto d = json_deger_oku(yanit.govde);
  if (!d) return Hata(fmt::format("{}{}", JSON_OKUNAMADI, d.hata().mesaj));
  return std::move(*d);
}

namespace {

// The client lives for this one call, so its connection is closed on return.
ApiYaniti istegi_gonder(Istek istek, const std::optional<json::Deger>& govde) {
  ApiIstemcisi istemci = api_istemcisi();
  return govde ? json_gonder(istemci, std::move(istek), *govde) : istemci.gonder(istek);
}

Istek ortak_istek(std::string_view yontem, std::string_view yol, const Basliklar& basliklar) {
  Istek istek;
  istek.yontem = std::string(yontem);
  istek.url = api_adresi() + std::string(yol);
  istek.basliklar = basliklar;
  return istek;
}

}  // namespace

Sonuc<json::Deger> istek_json_cagir(Istek istek, const std::optional<json::Deger>& govde) {
  const ApiYaniti y = istegi_gonder(std::move(istek), govde);
  if (!y.basarili()) return Hata(sunucu_hata_metni(y));
  return yanit_json_oku(y);
}

Sonuc<json::Deger> api_json_cagir(std::string_view yontem, std::string_view yol, const Basliklar& basliklar,
                                  const std::optional<json::Deger>& govde) {
  return istek_json_cagir(ortak_istek(yontem, yol, basliklar), govde);
}

Sonuc<std::string> api_govde_cagir(std::string_view yontem, std::string_view yol, const Basliklar& basliklar,
                                   const std::optional<json::Deger>& govde) {
  ApiYaniti y = istegi_gonder(ortak_istek(yontem, yol, basliklar), govde);
  if (!y.basarili()) return Hata(sunucu_hata_metni(y));
  // Success reflects only the status code, so an incomplete body has to be caught separately
  // before it is handed out.
  if (y.govde_hatasi) return Hata(*y.govde_hatasi);
  return std::move(y.govde);
}

Bos api_cagir(std::string_view yontem, std::string_view yol, const Basliklar& basliklar,
              const std::optional<json::Deger>& govde) {
  const ApiYaniti y = istegi_gonder(ortak_istek(yontem, yol, basliklar), govde);
  // Only the status decides: a reply whose body broke off midway still counts as success.
  if (!y.basarili()) return Hata(sunucu_hata_metni(y));
  return {};
}

// Callers cannot tell a missing member from one of another type or an empty text.
std::string json_metin_uyesi(const json::Deger& d, std::string_view anahtar) {
  const json::Deger* v = d.bul(anahtar);
  if (!v) return {};
  const std::string* s = v->metin_mi();
  return s ? *s : std::string();
}

}  // namespace kestrova
