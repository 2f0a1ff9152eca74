/*
 * Sends sharing requests to the account server and turns a share's permission and end time into
 * Turkish text. Each network function first builds the device headers and returns early if there
 * are none. The listing calls then pass the response body to a record reader, while sharing and
 * removing return only success or failure. The text half needs no network: an end time is parsed,
 * shifted to UTC+3, split into day and time of day, and compared with the current moment.
 */
#include "kestrova/hesap/paylasim.hpp"

#include <array>
#include <chrono>

#include <fmt/core.h>

#include "kestrova/hesap/api_istemcisi.hpp"
#include "kestrova/hesap/kisisel.hpp"
#include "kestrova/hesap/uzak_bag.hpp"
#include "kestrova/kayitlar/json.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova {

namespace {

constexpr std::int64_t UTC3 = 3 * 3600;
constexpr std::int64_t GUN = 86400;

// Without device headers the request is never made; the caller gets the sign-in message as an
// ordinary error.
Sonuc<Basliklar> basliklar(const Bayt32& acik, const std::optional<CihazKaydi>& kayit) {
  auto b = cihaz_basliklari(acik, kayit);
  if (!b) return Hata(std::string(metin::ONCE_GIRIS));
  return b->basliklar();
}

// Gövdeyi kayıt okuyucusuyla okur; okunmazsa "Failed to read JSON: " ve okuyucunun iletisi.
template <class T, class Oku>
Sonuc<T> govdeyi_oku(const std::string& govde, Oku oku) {
  auto r = oku(govde);
  if (!r) return Hata(fmt::format("{}{}", JSON_OKUNAMADI, r.hata().mesaj));
  return std::move(*r);
}

// Division rounding towards minus infinity, where C++ rounds towards zero. Times before 1970 need
// it: for -1 and 86400 the quotient is 0 with remainder -1, the signs differ, so the result is -1,
// the day before the epoch.
std::int64_t taban_bol(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// 1970-01-01'den gün sayısından (proleptik Gregoryen) ay ve gün.
std::pair<unsigned, unsigned> ay_ve_gun(std::int64_t gunler) {
  // Shifts the count to start at 1 March of year 0, so the leap day falls at the end of a year.
  // Day 0 gives z = 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, hence day 1 of month 1.
  const std::int64_t z = gunler + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const auto d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  // Months are counted from March here: 0 to 9 become March to December, 10 and 11 become January
  // and February.
  const auto m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return {m, d};
}

constexpr std::array<std::string_view, 12> AYLAR = {"Oca", "Şub", "Mar", "Nis", "May", "Haz",
                                                    "Tem", "Ağu", "Eyl", "Eki", "Kas", "Ara"};

}  // namespace

Sonuc<Bilgisayarlarim> bilgisayarlarimi_al(const Bayt32& acik, const std::optional<CihazKaydi>& kayit) {
  auto b = basliklar(acik, kayit);
  if (!b) return basarisiz(std::move(b).hata());
  auto govde = api_govde_cagir("GET", "/kestrova/bilgisayarlarim", *b, std::nullopt);
  if (!govde) return basarisiz(std::move(govde).hata());
  return govdeyi_oku<Bilgisayarlarim>(*govde, bilgisayarlarim_oku);
}

Bos paylas(const Bayt32& acik, const std::optional<CihazKaydi>& kayit, std::uint32_t numara,
           std::string_view eposta, bool yalniz_izleme, bool her_seferinde_sor,
           std::optional<std::uint32_t> sure_dk) {
  auto b = basliklar(acik, kayit);
  if (!b) return basarisiz(std::move(b).hata());
  json::Deger govde = json::Deger::bos_nesne();
  govde.koy("eposta", std::string(unicode_bosluk_kirp(eposta)));
  govde.koy("izin", yalniz_izleme ? "izleme" : "tam");
  govde.koy("numara", static_cast<std::uint64_t>(numara));
  govde.koy("sor", her_seferinde_sor);
  // The key is sent even without a duration, as null; a duration of 0 goes out as the number 0.
  govde.koy("sure", sure_dk ? json::Deger(static_cast<std::uint64_t>(*sure_dk)) : json::Deger(nullptr));
  return api_cagir("POST", "/kestrova/paylasim", *b, govde);
}

Sonuc<std::vector<Kisi>> paylasim_kisilerini_al(const Bayt32& acik, const std::optional<CihazKaydi>& kayit,
                                                std::uint32_t numara) {
  auto b = basliklar(acik, kayit);
  if (!b) return basarisiz(std::move(b).hata());
  auto govde = api_govde_cagir("GET", fmt::format("/kestrova/paylasim/{}", numara), *b, std::nullopt);
  if (!govde) return basarisiz(std::move(govde).hata());
  return govdeyi_oku<std::vector<Kisi>>(*govde, kisi_listesi_oku);
}

Bos paylasimi_kaldir(const Bayt32& acik, const std::optional<CihazKaydi>& kayit, std::string_view paylasim_id) {
  auto b = basliklar(acik, kayit);
  if (!b) return basarisiz(std::move(b).hata());
  // Encoding keeps a "/" or "?" inside the identifier from changing the path.
  return api_cagir("DELETE", "/kestrova/paylasim/" + yol_parcasi_kodla(paylasim_id), *b, std::nullopt);
}

std::string yol_parcasi_kodla(std::string_view metin) {
  static constexpr char H[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(metin.size());
  for (char c : metin) {
    // Without the unsigned cast a byte above 127 could be negative and index outside H. UTF-8 is
    // encoded byte by byte: "ş" becomes "%C5%9F".
    const auto u = static_cast<unsigned char>(c);
    const bool kalir = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' ||
                       u == '.' || u == '_' || u == '~';
    if (kalir) {
      s += c;
    } else {
      s += '%';
      s += H[u >> 4];
      s += H[u & 15];
    }
  }
  return s;
}

std::optional<std::string> paylasim_bitisi_yaz(std::string_view bitis, std::int64_t simdi) {
  auto b = zaman_coz(bitis);
  if (!b) return std::nullopt;
  std::int64_t yerel = 0, yerel_simdi = 0;
  // Both sums are checked before use, because signed overflow is undefined; an extreme time yields
  // no text, even if it has already passed.
  if (__builtin_add_overflow(*b, UTC3, &yerel) || __builtin_add_overflow(simdi, UTC3, &yerel_simdi))
    return std::nullopt;
  // The comparison uses unshifted times, and a share ending exactly now counts as expired.
  if (simdi >= *b) return std::string("süresi doldu");
  // Seconds since local midnight, from 0 to 86399. An end at 22:30 UTC is 5400 seconds into the
  // next local day and prints as "01:30".
  const std::int64_t gun_ici = yerel - taban_bol(yerel, GUN) * GUN;
  const std::string saat = fmt::format("{:02}:{:02}", gun_ici / 3600, (gun_ici % 3600) / 60);
  const std::int64_t gun = taban_bol(yerel, GUN);
  if (gun == taban_bol(yerel_simdi, GUN)) return fmt::format("bitiş {}", saat);
  const auto [ay, gun_no] = ay_ve_gun(gun);
  // ay runs from 1 to 12 while AYLAR starts at index 0.
  return fmt::format("bitiş {} {} {}", gun_no, AYLAR[ay - 1], saat);
}

std::optional<std::string> paylasim_bitisi_yaz(std::string_view bitis) {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  if (s.count() < 0) return std::nullopt;
  return paylasim_bitisi_yaz(bitis, static_cast<std::int64_t>(s.count()));
}

std::string izin_etiketi(std::string_view izin, bool sor) {
  std::string s = izin == "izleme" ? "Yalnız izleme" : "Tam denetim";
  if (sor) s += " · her bağlantıda sorulur";
  return s;
}

}  // namespace kestrova
