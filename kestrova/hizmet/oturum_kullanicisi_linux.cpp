// Linux'ta oturum: hizmetin başlattığı hostun (KESTROVA_OTURUM) oturum kullanıcısı oturum
// tablosundaki (dosya ya da logind) kullanıcıdır. Öbür süreçlerde (ve tablonun bilmediği oturumda)
// KESTROVA_OTURUM_KULLANICISI (ad ya da numara), o da yoksa X ekranını (DISPLAY) sunan X
// sunucusunun hesabıdır: sunucunun soketine bağlanılır ve dinleyen sürecin kimliği çekirdekten
// (SO_PEERCRED) alınır. Soket dosyasının sahibine bakılmaz: /tmp/.X11-unix'e herkes yazabilir, ekran
// açılmadan önce dosyayı yaratan bir hesap oturumun kullanıcısı sayılırdı. Güvenlik tanımlayıcısı
// olarak Unix hesaplarının bilinen biçimi kullanılır: "S-1-22-1-<kullanıcı numarası>".

#include "kestrova/hizmet/oturum_kullanicisi.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <sstream>

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fmt/core.h>

#include "kestrova/hizmet/oturum_hesabi_ic.hpp"
#include "kestrova/hizmet/oturum_tablosu.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/hesap_linux.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

extern char** environ;

namespace kestrova {

namespace platform {

namespace {

// X ekranının yerel soketi: ":N" ya da ":N.M" (yalnız yerel ekran; "makine:N" bir ağ ekranıdır).
std::optional<std::string> ekran_soketi() {
  const char* d = std::getenv("DISPLAY");
  if (d == nullptr || d[0] != ':') return std::nullopt;
  std::string numara;
  for (const char* p = d + 1; *p && *p != '.'; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    numara += *p;
  }
  if (numara.empty() || numara.size() > 9) return std::nullopt;
  return "/tmp/.X11-unix/X" + numara;
}

// Adrese bağlanıp dinleyen sürecin hesabını çekirdekten alır. `soyut`: Linux'un soyut ad alanı
// (adın önünde sıfır baytı; dosya sistemi yok). Bağlanılamazsa yok.
std::optional<uid_t> dinleyenin_hesabi(const std::string& yol, bool soyut) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const std::size_t bas = soyut ? 1 : 0;
  if (bas + yol.size() >= sizeof a.sun_path) return std::nullopt;
  std::copy(yol.begin(), yol.end(), a.sun_path + bas);
  const auto uzunluk = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + bas + yol.size() + (soyut ? 0 : 1));
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return std::nullopt;
  std::optional<uid_t> hesap;
  int r;
  do {
    r = ::connect(s, reinterpret_cast<const sockaddr*>(&a), uzunluk);
  } while (r != 0 && errno == EINTR);
  if (r == 0) {
    ucred kim{};
    socklen_t n = sizeof kim;
    if (::getsockopt(s, SOL_SOCKET, SO_PEERCRED, &kim, &n) == 0 && n == sizeof kim) hesap = kim.uid;
  }
  ::close(s);
  return hesap;
}

}  // namespace

std::optional<uid_t> x_sunucusunun_hesabi() {
  const auto soket = ekran_soketi();
  if (!soket) return std::nullopt;
  // X istemcileri (libxcb) önce soyut adı, sonra dosyayı dener: bağlandıkları sunucu budur.
  if (auto h = dinleyenin_hesabi(*soket, true)) return h;
  return dinleyenin_hesabi(*soket, false);
}

std::optional<Hesap> ortamdaki_oturum_hesabi() {
  if (auto ad = ortam_metni("KESTROVA_OTURUM_KULLANICISI"); ad && !ad->empty()) {
    auto h = hesap_bul(*ad);
    if (h && h->uid != 0) return h;
    return std::nullopt;
  }
  // Sunucuyu kök çalıştırıyorsa (giriş yöneticisinin ekranı) kullanıcı buradan bilinemez.
  if (auto uid = x_sunucusunun_hesabi(); uid && *uid != 0) return hesap_bul(*uid);
  return std::nullopt;
}

}  // namespace platform

namespace {

std::optional<platform::Hesap> oturum_hesabi() {
  // Oturum kullanıcısının kimliği yalnız yönetici bir süreçten alınabilir.
  if (geteuid() != 0) return std::nullopt;
  // Hizmetin bir oturum için başlattığı hostta kullanıcı oturum kaynağındandır (tablo ya da
  // logind) ve her soruşta yeniden okunur: host giriş ekranındayken başlamış olsa da sonra oturum
  // açan bulunur, çıkan gider; X ekranı soketinin sahibine bakılmaz. Oturumda kimse oturum
  // açmamışsa yok. Kaynak o oturumu hiç bilmiyorsa ortamdaki hesap.
  if (auto o = ortam_metni(OTURUM_ORTAM_DEGISKENI)) {
    if (auto k = u32_ayristir(*o); k && !o->starts_with('+')) {
      const OturumTablosu tablo = oturum_tablosunu_oku();
      if (const OturumBilgisi* b = tablo.bul(*k)) {
        const auto ad = bosluk_kirp(b->kullanici);
        if (ad.empty()) return std::nullopt;
        auto h = platform::hesap_bul(ad);
        if (h && h->uid != 0) return h;
        return std::nullopt;
      }
    }
  }
  return platform::ortamdaki_oturum_hesabi();
}

std::string sid_metni(std::uint32_t uid) { return fmt::format("S-1-22-1-{}", uid); }

// Oturum kullanıcısının ortamı: hesabın kendi değerleri, oturumun ekranı, X yetki çerezi ve dil ayarları, bir de
// programın kendi KESTROVA_ ayarları.
std::vector<std::string> kullanici_ortami(const platform::Hesap& h) {
  std::vector<std::string> o;
  o.push_back("HOME=" + h.ev.string());
  o.push_back("USER=" + h.ad);
  o.push_back("LOGNAME=" + h.ad);
  o.push_back("SHELL=" + h.kabuk);
  o.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
  const auto calisma = fmt::format("/run/user/{}", h.uid);
  struct stat st {};
  if (::stat(calisma.c_str(), &st) == 0 && st.st_uid == h.uid) o.push_back("XDG_RUNTIME_DIR=" + calisma);
  for (char** e = environ; e && *e; ++e) {
    std::string_view s(*e);
    if (s.starts_with("DISPLAY=") || s.starts_with("XAUTHORITY=") || s.starts_with("LANG=") || s.starts_with("LC_") ||
        s.starts_with("KESTROVA_"))
      o.emplace_back(s);
  }
  return o;
}

// Çağıranın ortamı; kimlik bilgileri (HOME, USER, LOGNAME) oturum kullanıcısınınki.
std::vector<std::string> cagiran_ortami(const platform::Hesap& h) {
  std::vector<std::string> o;
  for (char** e = environ; e && *e; ++e) {
    std::string_view s(*e);
    if (s.starts_with("HOME=") || s.starts_with("USER=") || s.starts_with("LOGNAME=") || s.starts_with("SUDO_") ||
        s.starts_with("PKEXEC_UID="))
      continue;
    // Çağıranın kendi klasörleri (XDG_DATA_HOME, XDG_RUNTIME_DIR, …) kullanıcınınki değildir; onunkiler
    // ev klasöründen gelir.
    if (s.starts_with("XDG_DATA_HOME=") || s.starts_with("XDG_CONFIG_HOME=") || s.starts_with("XDG_CACHE_HOME=") ||
        s.starts_with("XDG_STATE_HOME=") || s.starts_with("XDG_RUNTIME_DIR="))
      continue;
    o.emplace_back(s);
  }
  o.push_back("HOME=" + h.ev.string());
  o.push_back("USER=" + h.ad);
  o.push_back("LOGNAME=" + h.ad);
  return o;
}

}  // namespace

std::optional<Belirtec> oturum_kullanici_belirteci() {
  auto h = oturum_hesabi();
  if (!h) return std::nullopt;
  return Belirtec{h->uid};
}

Bos kullanici_olarak_calistir(const std::function<void()>& is) {
  auto h = oturum_hesabi();
  if (!h) return Hata(std::string(OTURUM_KULLANICISI_YOK));
  const auto gruplar = platform::hesap_gruplari(*h);
  // Sürecin kendi kimliği; dönüşte geri yüklenir.
  const gid_t eski_gid = getegid();
  std::vector<gid_t> eski_gruplar(static_cast<std::size_t>(std::max(0, ::getgroups(0, nullptr))));
  if (!eski_gruplar.empty() && ::getgroups(static_cast<int>(eski_gruplar.size()), eski_gruplar.data()) < 0)
    eski_gruplar.clear();
  // glibc'nin setuid ailesi sürecin bütün iş parçacıklarını değiştirir; ham sistem çağrıları yalnız
  // bu iş parçacığını. Gerçek ve saklı kimlik kök kalır, dönüş böyle mümkün olur.
  auto geri_don = [&] {
    (void)syscall(SYS_setresuid, -1, 0, -1);
    (void)syscall(SYS_setresgid, -1, eski_gid, -1);
    (void)syscall(SYS_setgroups, eski_gruplar.size(), eski_gruplar.data());
  };
  if (syscall(SYS_setgroups, gruplar.size(), gruplar.data()) != 0 ||
      syscall(SYS_setresgid, -1, h->gid, -1) != 0 || syscall(SYS_setresuid, -1, h->uid, -1) != 0) {
    const int k = errno;
    geri_don();
    return Hata(sistem_hata_metni(k));
  }
  struct Donus {
    decltype(geri_don)& f;
    ~Donus() { f(); }
  } donus{geri_don};
  is();
  return {};
}

std::optional<Surec> kullanici_oturumunda_baslat(const std::vector<std::string>& argumanlar) {
  auto program = calisan_program_yolu();
  if (!program) return std::nullopt;
  return kullanici_oturumunda_baslat(*program, argumanlar);
}

std::optional<Surec> kullanici_oturumunda_baslat(const std::filesystem::path& program,
                                                const std::vector<std::string>& argumanlar) {
  auto h = oturum_hesabi();
  if (!h) return std::nullopt;
  SurecSecenekleri s;
  s.program = program;
  s.argumanlar = argumanlar;
  s.hesap = h->uid;
  s.ortam = kullanici_ortami(*h);
  s.ayri = true;
  // Çıktısı çağıranınkine (hizmetin hostunda host.log) karışmaz.
  s.cikti_atilsin = true;
  s.calisma_klasoru = "/";
  auto surec = Surec::baslat(s);
  if (!surec) return std::nullopt;
  return std::move(*surec);
}

namespace {

// Oturum kullanıcısı olarak çalıştırıp çıktıyı toplar. `yalniz_standart`: hata çıktısı atılır ve
// yalnız 0 koduyla biten çocuğun çıktısı geçerlidir.
std::optional<std::string> kullanici_olarak_topla(const std::filesystem::path& program,
                                                  const std::vector<std::string>& argumanlar,
                                                  std::chrono::milliseconds sure, bool yalniz_standart) {
  auto h = oturum_hesabi();
  if (!h) return std::nullopt;
  SurecSecenekleri s;
  s.program = program;
  s.argumanlar = argumanlar;
  s.hesap = h->uid;
  s.ortam = cagiran_ortami(*h);
  s.calisma_klasoru = "/";
  s.hata_ciktisi_atilsin = yalniz_standart;
  auto sonuc = calistir_ve_topla(std::move(s), sure);
  if (!sonuc || !sonuc->kod || sonuc->sinir_asildi) return std::nullopt;
  if (yalniz_standart && *sonuc->kod != 0) return std::nullopt;
  return utf8_onar(sonuc->cikti);
}

std::optional<std::string> kendisi_olarak_topla(const std::vector<std::string>& argumanlar,
                                                std::chrono::milliseconds sure, bool yalniz_standart) {
  auto program = calisan_program_yolu();
  if (!program) return std::nullopt;
  return kullanici_olarak_topla(*program, argumanlar, sure, yalniz_standart);
}

}  // namespace

std::optional<std::string> kullanici_olarak_cikti_al(const std::vector<std::string>& argumanlar,
                                                    std::chrono::milliseconds sure) {
  return kendisi_olarak_topla(argumanlar, sure, false);
}

std::optional<std::string> kullanici_olarak_cikti_al(const std::filesystem::path& program,
                                                    const std::vector<std::string>& argumanlar,
                                                    std::chrono::milliseconds sure) {
  return kullanici_olarak_topla(program, argumanlar, sure, false);
}

std::optional<std::string> kullanici_olarak_standart_cikti_al(const std::vector<std::string>& argumanlar,
                                                             std::chrono::milliseconds sure) {
  return kendisi_olarak_topla(argumanlar, sure, true);
}

std::optional<std::string> kullanici_olarak_standart_cikti_al(const std::filesystem::path& program,
                                                             const std::vector<std::string>& argumanlar,
                                                             std::chrono::milliseconds sure) {
  return kullanici_olarak_topla(program, argumanlar, sure, true);
}

std::optional<std::string> belirtec_sid_metni(const Belirtec& belirtec) { return sid_metni(belirtec.hesap); }

std::optional<std::string> surec_kullanici_sid(std::uint32_t surec_kimligi) {
  std::istringstream durum(metin_dosyasi_oku(fmt::format("/proc/{}/status", surec_kimligi), 65536).deger_yoksa(""));
  std::string satir;
  while (std::getline(durum, satir)) {
    if (satir.rfind("Uid:", 0) == 0) {
      std::istringstream s(satir.substr(4));
      std::uint32_t gercek = 0, etkin = 0;
      if (s >> gercek >> etkin) return sid_metni(etkin);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

namespace {

// Bir klasör tanımlayıcısı; kapsam bitince kapanır.
struct AcikDizin {
  int fd = -1;
  ~AcikDizin() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Sonuc<std::filesystem::path, std::string> oturum_kullanicisinin_klasoru(const std::filesystem::path& kok) {
  auto h = oturum_hesabi();
  if (!h) return basarisiz(std::string(OTURUM_KULLANICISI_YOK));
  auto hata = [&](const std::filesystem::path& yol, int kod) {
    return basarisiz(fmt::format("{}: {}", yol.string(), sistem_hata_metni(kod)));
  };
  // Paylaşılan klasör: yoksa kurulur, adını başka bir hesap almışsa o kenara alınır.
  if (Bos r = paylasilan_klasor_hazirla(kok); !r) return basarisiz(r.hata().mesaj);
  AcikDizin ust{::open(kok.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
  if (ust.fd < 0) {
    if (errno == ELOOP || errno == ENOTDIR)
      return basarisiz(fmt::format("{} bir klasör değil (bağ ya da dosya); kullanılmadı", kok.string()));
    return hata(kok, errno);
  }
  struct stat st {};
  if (::fstat(ust.fd, &st) != 0) return hata(kok, errno);
  if (st.st_uid != ::geteuid())
    return basarisiz(fmt::format("{} klasörü başka bir hesaba ait (kullanıcı {}); kullanılmadı", kok.string(), st.st_uid));
  if ((st.st_mode & 07777) != 0755 && ::fchmod(ust.fd, 0755) != 0) return hata(kok, errno);
  // Kullanıcının klasörü: paylaşılan klasöre yalnız bu süreç yazabildiğinden ad başkasınca alınamaz;
  // yine de bağ izlenmez ve sahibi denetlenir.
  const std::string ad = std::to_string(h->uid);
  const auto yol = kok / ad;
  if (::mkdirat(ust.fd, ad.c_str(), 0700) != 0 && errno != EEXIST) return hata(yol, errno);
  AcikDizin alt{::openat(ust.fd, ad.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
  if (alt.fd < 0) return hata(yol, errno);
  if (::fstat(alt.fd, &st) != 0) return hata(yol, errno);
  if (st.st_uid == ::geteuid() && st.st_uid != h->uid && ::fchown(alt.fd, h->uid, h->gid) != 0) return hata(yol, errno);
  if (::fstat(alt.fd, &st) != 0) return hata(yol, errno);
  if (st.st_uid != h->uid)
    return basarisiz(fmt::format("{} klasörü başka bir hesaba ait (kullanıcı {}); kullanılmadı", yol.string(), st.st_uid));
  if ((st.st_mode & 077) != 0 && ::fchmod(alt.fd, 0700) != 0) return hata(yol, errno);
  return yol;
}

std::optional<std::string> oturum_kullanici_sid() {
  auto b = oturum_kullanici_belirteci();
  if (!b) return std::nullopt;
  return belirtec_sid_metni(*b);
}

}  // namespace kestrova
