#include "cekirdek/aktarim/aktarim_dosya.hpp"

#include <fmt/format.h>
#include <sodium.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <system_error>

#include "cekirdek/aktarim/aktarim_dosya_ic.hpp"

namespace kestrova {

namespace {

// UTF-8 metni kod noktalarına çözer; geçersiz bir bayt U+FFFD olur.
std::u32string utf8_coz(std::string_view s) {
  std::u32string r;
  r.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0;
    std::size_t n = 0;
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      n = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      n = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      n = 4;
    }
    bool iyi = n > 0 && i + n <= s.size();
    for (std::size_t k = 1; iyi && k < n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) iyi = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (iyi) {
      static constexpr char32_t en_kucuk[] = {0, 0, 0x80, 0x800, 0x10000};
      if (cp < en_kucuk[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) iyi = false;
    }
    if (!iyi) {
      r.push_back(0xFFFD);
      ++i;
      continue;
    }
    r.push_back(cp);
    i += n;
  }
  return r;
}

std::string utf8_yaz(std::u32string_view s) {
  std::string r;
  r.reserve(s.size());
  for (char32_t c : s) {
    if (c < 0x80) {
      r.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      r.push_back(static_cast<char>(0xC0 | (c >> 6)));
      r.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      r.push_back(static_cast<char>(0xE0 | (c >> 12)));
      r.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      r.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      r.push_back(static_cast<char>(0xF0 | (c >> 18)));
      r.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      r.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      r.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return r;
}

bool unicode_bosluk(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool yasak_karakter(char32_t c) {
  switch (c) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
      return true;
    default:
      return c < 0x20 || (c >= 0x7F && c <= 0x9F);
  }
}

// Bir dosya adı parçasının bayt üst sınırı: çoğu dosya sistemi 255 bayttan uzun adı kabul etmez;
// " (n)" eki için pay bırakılır.
constexpr std::size_t AD_BAYT_SINIRI = 240;

std::string bayt_sinirina_kirp(std::u32string s) {
  while (true) {
    std::string u = utf8_yaz(s);
    if (u.size() <= AD_BAYT_SINIRI || s.empty()) return u;
    s.pop_back();
  }
}

}  // namespace

DosyaCalistirici dogrudan_calistirici() {
  return [](const std::function<void()>& is) -> Bos {
    is();
    return {};
  };
}

std::string yarida_kaldi_metni(std::uint64_t eksik) {
  return fmt::format("aktarım yarıda kaldı ({} bayt eksik); yeniden denenince kaldığı yerden sürer", eksik);
}
std::string bozuk_geldi_metni(std::string_view ad) { return fmt::format("{} bozuk geldi (SHA-256 tutmadı)", ad); }
std::string klasor_acilamadi_metni(std::string_view neden) { return fmt::format("klasör açılamadı: {}", neden); }

namespace {
// Bayt sayısının okunur biçimi: "512 bayt", "1,5 KB", "12,0 MB" (1024'lük birimler).
std::string okunur_boyut(std::uint64_t bayt) {
  if (bayt < 1024) return fmt::format("{} bayt", bayt);
  static constexpr const char* BIRIMLER[] = {"KB", "MB", "GB", "TB"};
  double d = static_cast<double>(bayt) / 1024.0;
  std::size_t i = 0;
  while (d >= 1024.0 && i + 1 < std::size(BIRIMLER)) {
    d /= 1024.0;
    ++i;
  }
  std::string m = fmt::format("{:.1f} {}", d, BIRIMLER[i]);
  std::replace(m.begin(), m.end(), '.', ',');
  return m;
}
}  // namespace

std::string yer_yok_metni(const fs::path& klasor, std::uint64_t gerekli, std::uint64_t bos) {
  return fmt::format("Yer yok: {} klasöründe {} gerekli, {} boş", klasor.string(), okunur_boyut(gerekli),
                     okunur_boyut(bos));
}

std::string os_hata_metni(int kod) {
  return fmt::format("{} (os error {})", std::error_code(kod, std::system_category()).message(), kod);
}
std::string os_hata_metni(const std::error_code& e) {
  if (e.category() == std::system_category() || e.category() == std::generic_category())
    return os_hata_metni(e.value());
  return e.message();
}

std::string alinan_adi_temizle(std::string_view parca) {
  std::u32string s = utf8_coz(parca);
  for (char32_t& c : s)
    if (yasak_karakter(c)) c = U'_';
  auto bas = std::find_if_not(s.begin(), s.end(), unicode_bosluk);
  auto son = std::find_if_not(s.rbegin(), std::u32string::reverse_iterator(bas), unicode_bosluk).base();
  s = std::u32string(bas, son);
  const auto ilk = s.find_first_not_of(U'.');
  if (ilk == std::u32string::npos) {
    s.clear();
  } else {
    s = s.substr(ilk, s.find_last_not_of(U'.') - ilk + 1);
  }
  if (s.size() > AD_PARCASI_SINIRI) s.resize(AD_PARCASI_SINIRI);
  std::string ad = bayt_sinirina_kirp(s);

  std::string kok = ad.substr(0, ad.find('.'));
  for (char& c : kok)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  static constexpr std::array<std::string_view, 11> ayrilmis = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                                                "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
  if (ad.empty() || std::find(ayrilmis.begin(), ayrilmis.end(), kok) != ayrilmis.end()) {
    // Önek eklenince de bayt sınırı aşılmasın.
    return bayt_sinirina_kirp(utf8_coz("dosya_" + ad));
  }
  return ad;
}

fs::path guvenli_goreli_yol(std::string_view ad) {
  fs::path sonuc;
  std::size_t eklenen = 0;
  std::size_t i = 0;
  while (i <= ad.size() && eklenen < GORELI_YOL_PARCA_SINIRI) {
    std::size_t j = ad.find_first_of("/\\", i);
    if (j == std::string_view::npos) j = ad.size();
    const std::string_view parca = ad.substr(i, j - i);
    i = j + 1;
    if (parca.empty() || parca == ".") continue;
    sonuc /= alinan_adi_temizle(parca);
    ++eklenen;
  }
  if (eklenen == 0) return fs::path("dosya_");
  return sonuc;
}

std::string yarim_dosya_adi(const DosyaTeklifi& t) {
  const std::string metin = fmt::format("{}|{}|{}", t.ad, t.boyut, t.zaman);
  std::array<unsigned char, crypto_hash_sha256_BYTES> ozet{};
  crypto_hash_sha256(ozet.data(), reinterpret_cast<const unsigned char*>(metin.data()), metin.size());
  std::string r;
  for (int i = 0; i < 10; ++i) r += fmt::format("{:02x}", ozet[static_cast<std::size_t>(i)]);
  return r + ".part";
}

std::string aktarim_klasor_adi(std::uint64_t aktarim) { return fmt::format("{:x}", aktarim); }

namespace {
bool var_mi(const fs::path& p) {
  std::error_code ec;
  (void)fs::symlink_status(p, ec);
  return !ec;
}
}  // namespace

fs::path bos_yol_bul(const fs::path& yol) {
  if (!var_mi(yol)) return yol;
  const fs::path klasor = yol.parent_path();
  const std::string ad = yol.filename().string();
  std::string kok = ad, uzanti;
  if (ad != "..") {
    const auto nokta = ad.rfind('.');
    if (nokta != std::string::npos && nokta != 0) {
      kok = ad.substr(0, nokta);
      uzanti = ad.substr(nokta);
    }
  }
  for (std::uint64_t n = 2;; ++n) {
    fs::path aday = klasor / fmt::format("{} ({}){}", kok, n, uzanti);
    if (!var_mi(aday)) return aday;
  }
}

Sonuc<fs::path, std::string> uzerine_yazmadan_tasi(const fs::path& kaynak, const fs::path& hedef) {
  // Boş ad bulunduktan sonra başka biri aynı adı alabilir; taşıma hiçbir zaman üzerine yazmaz ve
  // ad alınmışsa arama yeniden yapılır.
  for (int deneme = 0; deneme < 1000; ++deneme) {
    // İlk deneme adın kendisi: taşıma zaten üzerine yazmaz, ad alınmışsa boş ad aranır.
    const fs::path aday = deneme == 0 ? hedef : bos_yol_bul(hedef);
    int e = aktarim_ic::yeni_ada_tasi(kaynak, aday);
    if (e == 0) return aday;
    if (e == aktarim_ic::hedef_var_kodu()) continue;
    if (e != aktarim_ic::birim_farkli_kodu()) return basarisiz(os_hata_metni(e));
    e = aktarim_ic::dislamali_kopyala(kaynak, aday);
    if (e == aktarim_ic::hedef_var_kodu()) continue;
    if (e != 0) return basarisiz(os_hata_metni(e));
    std::error_code ec;
    fs::remove(kaynak, ec);
    return aday;
  }
  return basarisiz(os_hata_metni(aktarim_ic::hedef_var_kodu()));
}

Sonuc<fs::path, std::string> alinani_yerlestir(const fs::path& hedef, const fs::path& yarim) {
  std::error_code ec;
  if (hedef.has_parent_path()) {
    fs::create_directories(hedef.parent_path(), ec);
    if (ec) return basarisiz(os_hata_metni(ec));
  }
  return uzerine_yazmadan_tasi(yarim, hedef);
}

namespace {
bool onaltilik_ad(std::string_view ad) {
  if (ad.empty() || ad.size() > 16) return false;
  return std::all_of(ad.begin(), ad.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}
bool pano_resmi_adi(std::string_view ad) {
  return ad.size() > 13 && ad.starts_with(PANO_RESMI_ONEKI) && ad.ends_with(".png");
}
}  // namespace

void eskileri_temizle(const fs::path& klasor, std::size_t kalan) {
  std::error_code ec;
  fs::directory_iterator it(klasor, ec);
  if (ec) return;
  using Girdi = std::pair<fs::file_time_type, fs::path>;
  std::vector<Girdi> klasorler, dosyalar;
  // Az önce yazılmış bir aktarım klasörü silinmez: başka bir süreç onu açmış ama grubunun kilidini
  // daha almamış olabilir (ya da kilitsiz bir alıcı hâlâ içine yazıyordur).
  const auto koruma_siniri = fs::file_time_type::clock::now() - YENI_KLASOR_KORUMASI;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path yol = it->path();
    const std::string ad = yol.filename().string();
    std::error_code e2;
    const auto durum = fs::symlink_status(yol, e2);
    if (e2 || fs::is_symlink(durum)) continue;
    const auto zaman = fs::last_write_time(yol, e2);
    if (e2) continue;
    if (fs::is_directory(durum) && onaltilik_ad(ad)) {
      // Bir sürecin sürmekte olan grubu temizlenmez.
      if (aktarim_ic::grup_kilitli_mi(yol)) continue;
      klasorler.emplace_back(zaman, yol);
    } else if (fs::is_regular_file(durum) && pano_resmi_adi(ad)) {
      dosyalar.emplace_back(zaman, yol);
    }
  }
  auto temizle = [&](std::vector<Girdi>& v, std::optional<fs::file_time_type> koru) {
    std::sort(v.begin(), v.end(), [](const Girdi& a, const Girdi& b) { return a.first > b.first; });
    for (std::size_t i = kalan; i < v.size(); ++i) {
      if (koru && v[i].first > *koru) continue;
      std::error_code e3;
      fs::remove_all(v[i].second, e3);
    }
  };
  temizle(klasorler, koruma_siniri);
  temizle(dosyalar, std::nullopt);
}

// ---------------------------------------------------------------------------------------------

AlmaDurumu alma_durumu_kur(fs::path klasor) {
  AlmaDurumu a;
  a.klasor = std::move(klasor);
  return a;
}

namespace {
fs::path grup_klasoru(const AlmaDurumu& a, const DosyaTeklifi& t) {
  if (t.hedef) return fs::path(*t.hedef);
  return a.klasor / aktarim_klasor_adi(t.aktarim);
}

AktarimGrubu& grubu_bul(AlmaDurumu& a, const DosyaTeklifi& t) {
  auto [it, yeni] = a.gruplar.try_emplace(t.aktarim);
  if (yeni) {
    it->second.sayi = t.adet;
    if (!t.hedef) it->second.kilit = aktarim_ic::grup_kilidi_tut(grup_klasoru(a, t));
  }
  return it->second;
}
}  // namespace

fs::path alinan_dosya_yolu(const AlmaDurumu& a, const DosyaTeklifi& t) {
  return grup_klasoru(a, t) / guvenli_goreli_yol(t.ad);
}

TeklifSonucu teklifi_degerlendir(AlmaDurumu& a, const DosyaTeklifi& t) {
  using namespace teklif_sonuclari;
  if (t.hedef && (!a.calistirici || !a.hedefe_yukleme))
    return Red{std::string(aktarim_metni::YONETICIYLE_YUKLEME_KAPALI)};
  if (t.saglayici_klasoru) {
    const fs::path yol = alinan_dosya_yolu(a, t);
    std::error_code ec;
    auto r = calistirici_ile(a.calistirici, [&] { fs::create_directories(yol, ec); });
    if (!r) {
      if (r.hata() == aktarim_metni::ISLEM_YAPILAMADI) return Red{r.hata()};
      return Red{klasor_acilamadi_metni(r.hata())};
    }
    if (ec) return Red{klasor_acilamadi_metni(os_hata_metni(ec))};
    return Bitti{aktarim_ogesini_kaydet(a, t)};
  }
  const fs::path parcalar = a.klasor / PARCALAR_KLASORU;
  std::error_code ec;
  fs::create_directories(parcalar, ec);
  if (ec) return Red{klasor_acilamadi_metni(os_hata_metni(ec))};
  fs::permissions(parcalar, fs::perms::owner_all, fs::perm_options::replace, ec);
  const fs::path yarim = parcalar / yarim_dosya_adi(t);
  std::uint64_t uzunluk = 0;
  {
    std::error_code e2;
    const auto durum = fs::symlink_status(yarim, e2);
    if (!e2 && fs::is_regular_file(durum)) {
      const auto n = fs::file_size(yarim, e2);
      if (!e2) uzunluk = n;
    }
  }
  const std::uint64_t konum = std::min(t.boyut, uzunluk);
  // Kalan veri alma klasörüne sığmıyorsa teklif baştan reddedilir: yazma yarıda "yer yok" ile
  // kesilip her sonraki aktarımı da düşürecek bir yarım dosya bırakmasın.
  if (const std::uint64_t gerekli = t.boyut - konum; gerekli > 0) {
    std::error_code e3;
    const auto yer = fs::space(parcalar, e3);
    if (!e3 && yer.available < gerekli) return Red{yer_yok_metni(a.klasor, gerekli, yer.available)};
  }
  grubu_bul(a, t);
  a.teklifler[t.kimlik] = AlinanTeklif{t, yarim, konum};
  return Kabul{konum};
}

Sonuc<YarimDosya, std::string> yarim_dosyayi_ac(const fs::path& yol) {
  YarimDosya y;
  int hata = 0;
  y.dosya = aktarim_ic::yarim_dosyayi_kilitle(yol, y.mesgul, hata);
  if (!y.dosya && !y.mesgul) return basarisiz(os_hata_metni(hata));
  return y;
}

bool kayit_dosyaya_dokunur(const AlmaDurumu& a, const DosyaTeklifi& t) {
  auto it = a.gruplar.find(t.aktarim);
  return it == a.gruplar.end() || it->second.biten + 1 >= it->second.sayi;
}

std::optional<std::vector<fs::path>> aktarim_ogesini_kaydet(AlmaDurumu& a, const DosyaTeklifi& t) {
  const fs::path goreli = guvenli_goreli_yol(t.ad);
  const fs::path ust = grup_klasoru(a, t) / *goreli.begin();
  AktarimGrubu& g = grubu_bul(a, t);
  g.biten += 1;
  g.ogeler.insert(ust);
  if (g.biten < g.sayi) return std::nullopt;
  std::vector<fs::path> liste(g.ogeler.begin(), g.ogeler.end());
  a.gruplar.erase(t.aktarim);  // grubun kilidi de bırakılır
  if (!t.hedef) eskileri_temizle(a.klasor, TEMIZLIKTE_KALAN);
  if (t.toplu_teslim && a.tasima_klasoru) {
    std::error_code ec;
    fs::create_directories(*a.tasima_klasoru, ec);
    for (fs::path& oge : liste) {
      auto r = uzerine_yazmadan_tasi(oge, *a.tasima_klasoru / oge.filename());
      if (r) oge = *r;
    }
  }
  return liste;
}

// ---------------------------------------------------------------------------------------------

std::uint64_t unix_saniyesi(fs::file_time_type t) {
  const auto sys = std::chrono::file_clock::to_sys(t);
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

namespace {
std::string kucuk_harf(const std::string& ad) {
  std::string r;
  icu::UnicodeString::fromUTF8(ad).toLower(icu::Locale::getRoot()).toUTF8String(r);
  return r;
}

struct SiraAnahtari {
  bool klasor;
  std::string kucuk;
};
}  // namespace

void girdileri_sirala(std::vector<DizinGirdisi>& girdiler) {
  std::vector<std::pair<SiraAnahtari, DizinGirdisi>> v;
  v.reserve(girdiler.size());
  for (auto& g : girdiler) v.push_back({SiraAnahtari{g.klasor, kucuk_harf(g.ad)}, std::move(g)});
  std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
    if (a.first.klasor != b.first.klasor) return a.first.klasor;
    return a.first.kucuk < b.first.kucuk;  // bayt sırası; önek önce gelir
  });
  girdiler.clear();
  for (auto& [_, g] : v) girdiler.push_back(std::move(g));
}

Sonuc<KlasorIcerigi, std::string> klasoru_listele(std::string_view yol) {
  KlasorIcerigi r;
  if (yol.empty()) {
    // Bu platformda tek kök vardır.
    r.girdiler.push_back(DizinGirdisi{"/", true, 0, 0});
    return r;
  }
  const fs::path p{std::string(yol)};
  std::error_code ec;
  fs::directory_iterator it(p, ec);
  if (ec) return basarisiz(os_hata_metni(ec));
  for (; it != fs::directory_iterator() && r.girdiler.size() < KLASOR_LISTESI_SINIRI; it.increment(ec)) {
    if (ec) break;
    std::error_code e2;
    const auto durum = it->symlink_status(e2);
    if (e2) continue;
    DizinGirdisi g;
    g.ad = it->path().filename().string();
    // Klasöre giden bir bağ klasör sayılmaz (gezilmez, seçimde de gönderilmez).
    g.klasor = fs::is_directory(durum);
    if (fs::is_symlink(durum)) {
      // Bağın kendi boyu ve zamanı (gösterdiği dosyanınki değil).
      const auto b = aktarim_ic::bag_bilgisi(it->path());
      g.boyut = b ? b->boyut : 0;
      g.zaman = b ? b->zaman : 0;
    } else {
      if (!g.klasor && fs::is_regular_file(durum)) {
        const auto n = it->file_size(e2);
        g.boyut = e2 ? 0 : n;
      }
      const auto zaman = it->last_write_time(e2);
      g.zaman = e2 ? 0 : unix_saniyesi(zaman);
    }
    r.girdiler.push_back(std::move(g));
  }
  girdileri_sirala(r.girdiler);
  const fs::path kanonik = fs::canonical(p, ec);
  r.yol = ec ? std::string(yol) : kanonik.string();
  return r;
}

namespace {
void secileni_gez(const std::string& goreli, const fs::path& yol, std::vector<SeciliGirdi>& liste) {
  if (liste.size() >= SECIM_SINIRI) return;
  std::error_code ec;
  const auto durum = fs::symlink_status(yol, ec);
  if (ec || fs::is_symlink(durum)) return;
  if (fs::is_directory(durum)) {
    std::vector<std::string> adlar;
    fs::directory_iterator it(yol, ec);
    if (!ec) {
      for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        adlar.push_back(it->path().filename().string());
      }
    }
    if (adlar.empty()) {
      liste.push_back(SeciliGirdi{goreli, yol, 0, 0, true});
      return;
    }
    std::sort(adlar.begin(), adlar.end());
    for (const auto& ad : adlar) {
      if (liste.size() >= SECIM_SINIRI) return;
      secileni_gez(goreli + "/" + ad, yol / ad, liste);
    }
    return;
  }
  // Yalnız sıradan dosyalar gönderilir: bir FIFO ya da aygıt okununca bitmeyebilir.
  if (!fs::is_regular_file(durum)) return;
  const auto boyut = fs::file_size(yol, ec);
  if (ec) return;
  const auto zaman = fs::last_write_time(yol, ec);
  liste.push_back(SeciliGirdi{goreli, yol, boyut, ec ? 0 : unix_saniyesi(zaman), false});
}
}  // namespace

std::vector<SecimOgesi> secilenleri_listele(const std::vector<fs::path>& yollar, std::uint64_t aktarim,
                                            std::uint64_t taban, bool yoneticiden,
                                            const std::optional<std::string>& hedef) {
  std::vector<SeciliGirdi> girdiler;
  for (fs::path p : yollar) {
    // "klasor/" gibi sondaki ayırıcı son parçayı silmez; kök ise hiç parçası yoktur.
    while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    const fs::path ad = p.filename();
    if (ad.empty() || ad == "." || ad == "..") continue;
    secileni_gez(ad.string(), p, girdiler);
  }
  std::uint64_t toplam = 0;
  for (const auto& g : girdiler) toplam += g.boyut;
  std::vector<SecimOgesi> r;
  r.reserve(girdiler.size());
  for (std::size_t i = 0; i < girdiler.size(); ++i) {
    const auto& g = girdiler[i];
    DosyaTeklifi t;
    t.kimlik = taban + i;
    t.aktarim = aktarim;
    t.adet = static_cast<std::uint32_t>(girdiler.size());
    t.toplam = toplam;
    t.ad = g.ad;
    t.boyut = g.boyut;
    t.zaman = g.zaman;
    t.saglayici_klasoru = g.klasor;
    t.toplu_teslim = yoneticiden;
    t.hedef = hedef;
    r.push_back(SecimOgesi{std::move(t), g.yol});
  }
  return r;
}

}  // namespace kestrova
