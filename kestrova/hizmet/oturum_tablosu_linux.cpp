// Oturum tablosunun Linux parçaları: dosyanın güvenle okunuşu, tablo yokken ortamdan kurulan konsol
// oturumu, hesap adlarının numaraya çevrilişi ve hostun ortamı.
#include "kestrova/hizmet/oturum_tablosu.hpp"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include "kestrova/hizmet/logind.hpp"
#include "kestrova/hizmet/oturum_hesabi_ic.hpp"
#include "kestrova/kayitlar/hesap_linux.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

namespace kestrova {

namespace {

// Tablo birkaç satırdır; bundan büyüğü okunmaz.
constexpr std::size_t TABLO_SINIRI = 256 * 1024;

// Yalnız kökün sahibi olduğu, grubun ve başkalarının yazamadığı sıradan bir dosya (bağ izlenmez).
std::optional<std::string> guvenilir_tablo_oku(const std::filesystem::path& yol) {
  // O_NOFOLLOW makes open fail on a symbolic link, and O_NONBLOCK keeps it from hanging on a FIFO
  // that has no writer. The checks below go through fstat on this descriptor, so they describe the
  // very file that is read, even if the path is replaced meanwhile.
  const int fd = ::open(yol.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> sonuc;
  // 022 covers the write bits of group and others: mode 0644 passes, while 0664 leaves 020 and is
  // refused.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 && (st.st_mode & 022) == 0 &&
      static_cast<std::uint64_t>(st.st_size) <= TABLO_SINIRI) {
    std::string m(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t okunan = 0;
    bool tamam = true;
    // read may deliver less than asked, so it repeats until the size from fstat is reached. End of
    // file before that, or an error other than EINTR, discards everything rather than returning
    // half a table. An empty file skips the loop and gives an empty string, not nullopt.
    while (okunan < m.size()) {
      const ssize_t n = ::read(fd, m.data() + okunan, m.size() - okunan);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        tamam = false;
        break;
      }
      okunan += static_cast<std::size_t>(n);
    }
    if (tamam) sonuc = std::move(m);
  }
  ::close(fd);
  return sonuc;
}

// An empty user name and an account that can't be found both give nullopt, which callers treat as
// belonging to nobody.
std::optional<uid_t> oturum_hesabi(const OturumBilgisi& o) {
  const auto ad = bosluk_kirp(o.kullanici);
  if (ad.empty()) return std::nullopt;
  auto h = platform::hesap_bul(ad);
  if (!h) return std::nullopt;
  return h->uid;
}

}  // namespace

OturumTablosu varsayilan_oturum_tablosu() {
  OturumTablosu t;
  t.konsol = VARSAYILAN_KONSOL_OTURUMU;
  t.tek_konsol = true;
  OturumBilgisi o;
  o.kimlik = VARSAYILAN_KONSOL_OTURUMU;
  o.etkin = true;
  // If no account is found the user stays empty, which the rest of the code reads as a console at
  // the login screen.
  if (auto h = platform::ortamdaki_oturum_hesabi()) o.kullanici = h->ad;
  if (auto d = ortam_metni("DISPLAY"); d && !d->empty()) o.ekran = *d;
  t.oturumlar.push_back(std::move(o));
  return t;
}

OturumTablosu oturum_tablosunu_oku() {
  // An accepted file wins even when it holds no usable line; the result is then a table without
  // sessions or console, and logind isn't asked.
  if (auto m = guvenilir_tablo_oku(oturum_tablosu_yolu())) return oturum_tablosu_coz(*m);
  if (auto l = platform::logind_oturum_tablosu()) return std::move(*l);
  return varsayilan_oturum_tablosu();
}

std::uint32_t hesabin_oturumu(const OturumTablosu& tablo, std::uint32_t hesap) {
  if (tablo.tek_konsol && hesap == 0) return tablo.konsol;
  // An empty optional is unequal to every uid, so a session without a known user doesn't match
  // even account 0.
  auto onun = [&](const OturumBilgisi& o) { return oturum_hesabi(o) == static_cast<uid_t>(hesap); };
  if (const OturumBilgisi* k = tablo.bul(tablo.konsol); k && onun(*k)) return k->kimlik;
  std::optional<std::uint32_t> etkin, herhangi;
  for (const auto& o : tablo.oturumlar) {
    if (!onun(o)) continue;
    if (!herhangi || o.kimlik < *herhangi) herhangi = o.kimlik;
    if (o.etkin && (!etkin || o.kimlik < *etkin)) etkin = o.kimlik;
  }
  // If an account has sessions 4 (not active), 7 and 9 (both active) and isn't on the console,
  // etkin is 7 and herhangi is 4, so 7 is returned.
  return etkin.value_or(herhangi.value_or(OTURUM_YOK));
}

std::uint32_t surecin_oturumu() {
  if (auto o = ortam_metni(OTURUM_ORTAM_DEGISKENI)) {
    // A value that doesn't parse or starts with a plus is ignored, and the lookup goes on with the
    // table.
    if (auto k = u32_ayristir(*o); k && !o->starts_with('+')) return *k;
  }
  const OturumTablosu tablo = oturum_tablosunu_oku();
  if (tablo.tek_konsol) return tablo.konsol;
  const std::uint32_t oturum = hesabin_oturumu(tablo, platform::adina_calisilan_uid());
  return oturum == OTURUM_YOK ? 0 : oturum;
}

std::vector<std::string> oturum_ortami(const std::vector<std::string>& taban, std::uint32_t oturum,
                                       const OturumBilgisi* bilgi) {
  // The equals sign is part of each prefix, so a variable whose name merely begins with DISPLAY is
  // kept.
  const std::string kaldirilanlar[] = {"DISPLAY=", "XAUTHORITY=", std::string(OTURUM_ORTAM_DEGISKENI) + "=",
                                       std::string(OTURUM_KULLANICISI_ORTAM_DEGISKENI) + "="};
  std::vector<std::string> o;
  o.reserve(taban.size() + 4);
  for (const auto& s : taban) {
    if (std::none_of(std::begin(kaldirilanlar), std::end(kaldirilanlar),
                     [&](const std::string& k) { return s.starts_with(k); }))
      o.push_back(s);
  }
  o.push_back(fmt::format("{}={}", OTURUM_ORTAM_DEGISKENI, oturum));
  // Without session details only the session number is added; the caller's display and cookie are
  // already gone, so the host doesn't inherit a screen of another session.
  if (bilgi == nullptr) return o;
  if (bilgi->ekran) o.push_back("DISPLAY=" + *bilgi->ekran);
  if (bilgi->ekran && bilgi->yetki_cerezi) o.push_back("XAUTHORITY=" + *bilgi->yetki_cerezi);
  const auto ad = bosluk_kirp(bilgi->kullanici);
  if (ad.empty()) return o;
  o.push_back(fmt::format("{}={}", OTURUM_KULLANICISI_ORTAM_DEGISKENI, ad));
  // Kök süreç kullanıcının X ekranına onun yetki çereziyle bağlanır.
  if (auto h = platform::hesap_bul(ad); h && bilgi->ekran && !bilgi->yetki_cerezi) {
    // Reached only when the session names no cookie file itself, so XAUTHORITY is added at most
    // once. The file must be a regular one owned by that account, otherwise the variable stays
    // unset.
    const auto cerez = h->ev / ".Xauthority";
    struct stat st {};
    if (::stat(cerez.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == h->uid)
      o.push_back("XAUTHORITY=" + cerez.string());
  }
  return o;
}

}  // namespace kestrova
