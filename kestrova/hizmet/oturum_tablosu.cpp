/*
 * Turns the text of a session table into an OturumTablosu and picks from such a table the session
 * for the host. oturum_tablosu_coz cuts the text into lines, then words, and drops what it can't
 * use, so bad input shortens the table but doesn't fail. The overloads that take no table call
 * oturum_tablosunu_oku afresh, so callers that need consistent answers should read one table and
 * pass it on.
 */
#include "kestrova/hizmet/oturum_tablosu.hpp"

#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

namespace kestrova {

namespace {

std::vector<std::string_view> sozcukler(std::string_view satir) {
  std::vector<std::string_view> s;
  std::size_t i = 0;
  while (i < satir.size()) {
    while (i < satir.size() && (satir[i] == ' ' || satir[i] == '\t' || satir[i] == '\r')) ++i;
    const std::size_t bas = i;
    while (i < satir.size() && satir[i] != ' ' && satir[i] != '\t' && satir[i] != '\r') ++i;
    // Trailing blanks leave i == bas at the end of the line; without this test "a " would yield a
    // second, empty word and upset the word counts checked later.
    if (i > bas) s.push_back(satir.substr(bas, i - bas));
  }
  return s;
}

// Yalnız rakamlar (işaretsiz), u32 sınırında.
std::optional<std::uint32_t> kimlik_coz(std::string_view s) {
  if (s.empty() || s.front() == '+') return std::nullopt;
  return u32_ayristir(s);
}

}  // namespace

const OturumBilgisi* OturumTablosu::bul(std::uint32_t kimlik) const {
  for (const auto& o : oturumlar)
    if (o.kimlik == kimlik) return &o;
  return nullptr;
}

OturumTablosu oturum_tablosu_coz(std::string_view metin) {
  OturumTablosu t;
  bool konsol_var = false;
  while (!metin.empty()) {
    const auto son = metin.find('\n');
    const std::string_view satir = metin.substr(0, son);
    // The npos case needs its own branch: npos + 1 wraps to 0, so a last line without LF would be
    // parsed forever.
    metin = son == std::string_view::npos ? std::string_view() : metin.substr(son + 1);
    const auto s = sozcukler(satir);
    if (s.empty() || s[0].starts_with('#')) continue;
    // Only a console line whose id parses sets konsol_var, so a broken first one doesn't block a
    // later good one.
    if (s[0] == "konsol" && s.size() == 2 && !konsol_var) {
      if (auto k = kimlik_coz(s[1])) {
        t.konsol = *k;
        konsol_var = true;
      }
      continue;
    }
    if (s[0] != "oturum" || s.size() != 5) continue;
    auto k = kimlik_coz(s[1]);
    if (!k || *k == OTURUM_YOK || t.bul(*k)) continue;
    OturumBilgisi o;
    o.kimlik = *k;
    o.etkin = s[2] == "etkin";
    if (s[3] != "-") o.kullanici = std::string(s[3]);
    if (s[4] != "-") o.ekran = std::string(s[4]);
    t.oturumlar.push_back(std::move(o));
  }
  return t;
}

std::filesystem::path oturum_tablosu_yolu() { return urun_makine_klasoru() / std::string(OTURUM_TABLOSU_DOSYASI); }

bool oturumda_kullanici_var_mi(const OturumTablosu& tablo, std::uint32_t oturum) {
  const OturumBilgisi* o = tablo.bul(oturum);
  return o != nullptr && !bosluk_kirp(o->kullanici).empty();
}

bool oturumda_kullanici_var_mi(std::uint32_t oturum) { return oturumda_kullanici_var_mi(oturum_tablosunu_oku(), oturum); }

std::uint32_t host_oturumu_sec(const OturumTablosu& tablo) {
  const std::uint32_t konsol = tablo.konsol;
  std::optional<std::uint32_t> en_kucuk;
  for (const auto& o : tablo.oturumlar) {
    if (!o.etkin || o.kimlik == 0 || o.kimlik == konsol) continue;
    if (!oturumda_kullanici_var_mi(tablo, o.kimlik)) continue;
    // With console 1 lacking a user and active sessions 5 and 3 having one, this ends at 3,
    // whatever their order.
    if (!en_kucuk || o.kimlik < *en_kucuk) en_kucuk = o.kimlik;
  }
  if (konsol != OTURUM_YOK && oturumda_kullanici_var_mi(tablo, konsol)) return konsol;
  if (en_kucuk) return *en_kucuk;
  return konsol;
}

std::uint32_t host_oturumu_sec() { return host_oturumu_sec(oturum_tablosunu_oku()); }

}  // namespace kestrova
