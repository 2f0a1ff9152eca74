/*
 * Opens Remote Desktop and SSH connections through programs installed on the machine. `rdp_ac`
 * checks its texts, writes an .rdp file and passes the path on; `ssh_ac` gets a checked target
 * from `ssh_hedefi`. Both take candidate commands from the platform part and give them to
 * `ilkini_baslat`, which returns without waiting for the started program to end.
 */
#include "kestrova/arayuz/baslaticilar.hpp"

#include <unicode/uchar.h>

#include <fmt/core.h>

#include "kestrova/arayuz/baslaticilar_platform.hpp"
#include "kestrova/hizmet/surec.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"
#include "kestrova/kayitlar/kayit_defteri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova::ana {

namespace {

constexpr std::string_view RDP_ANAHTARI = "Software\\Microsoft\\Terminal Server Client";
constexpr std::string_view RDP_DEGERI = "RemoteDesktop_SuppressWhenMinimized";

// Komutlardan PATH'te ilk bulunanı başlatır ve bırakır (beklemez). Hiçbiri yoksa ya da
// başlamazsa `onek` ile hata.
Bos ilkini_baslat(const platform::Komutlar& komutlar, std::string_view onek) {
  std::string adlar;
  for (const auto& k : komutlar) {
    // Each command must hold at least its program name. Names that are not found are collected for
    // the final error, as in `a, b bulunamadı`.
    const auto program = programi_bul(k.front());
    if (!program) {
      adlar += (adlar.empty() ? "" : ", ") + k.front();
      continue;
    }
    SurecSecenekleri s;
    s.program = *program;
    s.argumanlar.assign(k.begin() + 1, k.end());
    s.ayri = true;
    auto surec = Surec::baslat(s);
    // Only a missing program leads to the next candidate; one that is found but fails to start
    // ends the search with its error.
    if (!surec) return Hata(fmt::format("{}: {}", onek, surec.hata().mesaj));
    return {};  // tutamaç bırakılır; sürecin sonu arka planda toplanır
  }
  return Hata(fmt::format("{}: {} bulunamadı", onek, adlar));
}

}  // namespace

bool denetim_karakteri_var(std::string_view metin) {
  // Invalid UTF-8 counts as a control character, so `utf8_coz` below gets only well-formed text.
  if (!gecerli_utf8(metin)) return true;
  for (char32_t c : utf8_coz(metin)) {
    if (c <= 0x1F || c == 0x7F || c == 0x2028 || c == 0x2029) return true;
  }
  return false;
}

std::string rdp_dosya_adi(std::string_view adres) { return "kestrova-" + dosya_adi_temizle(adres) + ".rdp"; }

std::filesystem::path rdp_dosya_yolu(std::string_view adres) { return gecici_klasor() / rdp_dosya_adi(adres); }

// The values go in unescaped, each on a line of its own, so the caller must first rule out line
// breaks, as `rdp_ac` does.
std::string rdp_icerigi(std::string_view adres, std::optional<std::uint16_t> port,
                        const std::optional<std::string>& kullanici) {
  std::string tam(adres);
  // 3389 is the RDP default and is left out: `pc` with 3390 gives `pc:3390`, with 3389 just `pc`.
  if (port && *port != 3389) tam += fmt::format(":{}", *port);
  std::string m = fmt::format("full address:s:{}\r\n", tam);
  m += "prompt for credentials:i:1\r\n";
  m += "screen mode id:i:1\r\n";
  m += "smart sizing:i:1\r\n";
  if (kullanici && !kullanici->empty()) m += fmt::format("username:s:{}\r\n", *kullanici);
  return m;
}

Bos rdp_ac(const std::string& adres, std::optional<std::uint16_t> port, const std::optional<std::string>& kullanici) {
  // Satır sonu taşıyan bir adres ya da kullanıcı dosyaya satır ekleyemesin.
  if (denetim_karakteri_var(adres) || (kullanici && denetim_karakteri_var(*kullanici))) {
    return Hata(std::string(ADRES_GECERSIZ));
  }
  (void)dword_yaz(KayitKoku::GecerliKullanici, std::string(RDP_ANAHTARI), std::string(RDP_DEGERI), 2);
  // Kullanıcıya özel (0700) geçici klasör; dosya 0600, geçici dosya + yeniden adlandırmayla
  // yazılır: hedefteki bir bağ izlenmez, bağın kendisi değişir.
  if (auto r = ozel_klasor_hazirla(gecici_klasor()); !r) return r;
  const auto yol = rdp_dosya_yolu(adres);
  if (auto r = dosya_atomik_yaz(yol, std::string_view(rdp_icerigi(adres, port, kullanici)), 0600); !r) return r;
  return ilkini_baslat(platform::rdp_komutlari(yol.string()), "Uzak Masaüstü açılamadı");
}

Sonuc<std::string> ssh_hedefi(const std::string& adres, const std::optional<std::string>& kullanici) {
  // A user already named in the address wins: `root` with `pc` gives `root@pc`, but with
  // `admin@pc` the target stays `admin@pc`.
  const bool kullanicili = kullanici && !kullanici->empty() && adres.find('@') == std::string::npos;
  std::string hedef = kullanicili ? *kullanici + "@" + adres : adres;
  // An empty target ends here, which `hedef.front()` below relies on.
  if (denetim_karakteri_var(hedef) || hedef.empty()) return Hata(std::string(ADRES_GECERSIZ));
  for (char32_t c : utf8_coz(hedef)) {
    if (u_isUWhiteSpace(static_cast<UChar32>(c)) || std::u32string_view(U";&|`$\"'").find(c) != std::u32string_view::npos) {
      return Hata(std::string(ADRES_GECERSIZ));
    }
  }
  // ssh '-' ile başlayan argümanı seçenek sayar ("-oProxyCommand=…"); makine kısmı da öyle.
  const auto at = hedef.rfind('@');
  // The last `@` marks where the machine begins, so `root@-x` has the machine `-x` and is refused
  // by the next test.
  const std::string_view makine = at == std::string::npos ? std::string_view(hedef) : std::string_view(hedef).substr(at + 1);
  if (hedef.front() == '-' || makine.starts_with('-')) return Hata(std::string(ADRES_GECERSIZ));
  return hedef;
}

Bos ssh_ac(const std::string& adres, std::optional<std::uint16_t> port, const std::optional<std::string>& kullanici) {
  auto hedef = ssh_hedefi(adres, kullanici);
  if (!hedef) return std::move(hedef).hata();
  return ilkini_baslat(platform::ssh_komutlari(std::to_string(port.value_or(22)), *hedef), "SSH açılamadı");
}

}  // namespace kestrova::ana
