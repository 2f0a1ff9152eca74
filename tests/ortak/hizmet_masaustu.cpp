/*
 * Builds a desktop on which the installed service, its host and the user's copy of the program run
 * together, and lets tests wait for their windows. The constructor prepares the display and,
 * except for TekKonsol, the session table and user folders; kur then installs the service, and
 * onayi_ac needs the host that kur waited for. Waiting is done by polling real state, either the
 * host's first status on channel 1 or the window's geometry.
 */
#include "tests/ortak/hizmet_masaustu.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include "kestrova/hizmet/host_hizmet.hpp"
#include "tests/ortak/surec_tanimlayicilari.hpp"

// Xlib en sonda: makroları öbür başlıklarınkilerle çakışmasın.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kestrova::test {

namespace {

using namespace std::chrono_literals;

// Sent as a single channel line by onayi_ac, which later looks for the `onay` value set here.
const char* const ONAYLI_AYARLAR =
    R"({"tur":"Ayarlar","ayarlar":{"sifre_uzunlugu":6,"oturumdan_sonra_yenile":true,"sifre_omru_dk":60,"onay":true,)"
    R"("pano":true,"dosya":true,"yetki_istenebilir":true,"yerel_ag":true,"hesapla_sifresiz":true}})";

}  // namespace

HizmetMasaustu::HizmetMasaustu(Tur tur) : tur_(tur) {
  if (!x.hazir() || (tur == Tur::Kullanici && !a.hazir())) return;
  // Kullanıcının süreçleri (hesabı başka) ekrana bağlanabilsin.
  if (komut_calistir({"env", "DISPLAY=" + x.gosterge(), "xhost", "+"}).durum != 0) return;
  // Ağaç gezilirken kapanan bir pencerenin BadWindow hatası sınamayı bitirmesin.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  d = XOpenDisplay(x.gosterge().c_str());
  // TekKonsol stops here: it has no session table and no separate user, so kur passes DISPLAY
  // itself.
  if (tur == Tur::TekKonsol) return;
  m.oturumlar("konsol 1\noturum 1 etkin " + a.ad() + " " + x.gosterge() + "\n");
  // kullanici_ortami names these as XDG_RUNTIME_DIR and TMPDIR. They are created by the test's
  // account, so they must be handed to the user before mode 0700 shuts others out.
  for (const char* k : {"calisma", "tmp"}) {
    const auto yol = a.ev() / k;
    std::filesystem::create_directories(yol);
    (void)::chown(yol.c_str(), a.uid(), a.gid());
    ::chmod(yol.c_str(), 0700);
  }
}

HizmetMasaustu::~HizmetMasaustu() {
  // Running copies are killed before the uninstall, and the wait after it lets the remaining
  // processes go before the events and the display are released.
  for (pid_t p : program_surecleri(m.kurulu())) ::kill(p, SIGKILL);
  m.kaldirarak_bitir();
  (void)bekle([&] { return program_surecleri(m.kurulu()).empty(); }, 15s);
  AdliOlay::kaldir(HOST_KAPAN_OLAYI);
  AdliOlay::kaldir(SAS_OLAYI);
  if (d) XCloseDisplay(d);
}

bool HizmetMasaustu::kur() {
  // Tablosuz masaüstünde hizmet (ve hostu) ekranı kendi ortamından bilir.
  auto k = m.calistir({"hizmet", "kur"}, {"DISPLAY=" + x.gosterge()});
  if (k.kod != 0) {
    ADD_FAILURE() << k.hata;
    return false;
  }
  // A zero exit code is not enough: the setup counts as done once a host answers on session 1 with
  // its status.
  return bekle([&] { return m.hostun_durumu(1).has_value(); });
}

bool HizmetMasaustu::onayi_ac() {
  // The process number is taken before the settings are sent, so that the old host can be told
  // from its successor.
  const auto host = m.hostun_sureci(1);
  if (!host) return false;
  {
    auto b = HamBoru::baglan(1);
    if (!b || !b->satir(5s) || !b->yaz(ONAYLI_AYARLAR)) return false;
  }
  return bekle([&] {
    // Signal 0 only tests whether the process exists. While the old host lives its status is not
    // asked for, so success means a new host reports `onay` as true.
    if (::kill(static_cast<pid_t>(*host), 0) == 0) return false;
    const auto d2 = m.hostun_durumu(1);
    return d2 && d2->ayarlar && d2->ayarlar->onay;
  });
}

std::vector<pid_t> HizmetMasaustu::tepsiler() const { return program_surecleri(m.kurulu(), "tepsi"); }

std::vector<std::string> HizmetMasaustu::kullanici_ortami() const {
  if (tur_ == Tur::TekKonsol) return {"DISPLAY=" + x.gosterge(), "KESTROVA_YEREL_YOK=1"};
  return {"HOME=" + a.ev().string(),
          "USER=" + a.ad(),
          "LOGNAME=" + a.ad(),
          "DISPLAY=" + x.gosterge(),
          "XDG_RUNTIME_DIR=" + (a.ev() / "calisma").string(),
          "TMPDIR=" + (a.ev() / "tmp").string(),
          "KESTROVA_YEREL_YOK=1"};
}

std::unique_ptr<CalisanProgram> HizmetMasaustu::kurulu_kopyayi_ac(const std::vector<std::string>& argumanlar,
                                                          const std::vector<std::string>& ek_ortam) {
  auto ortam = kullanici_ortami();
  ortam.insert(ortam.end(), ek_ortam.begin(), ek_ortam.end());
  if (tur_ == Tur::TekKonsol) return std::make_unique<CalisanProgram>(m.kurulu(), argumanlar, ortam);
  // setpriv switches to the user's uid, gid and supplementary groups, then executes the installed
  // program in its own place; argumanlar must therefore follow the program path.
  std::vector<std::string> arg{"--reuid=" + std::to_string(a.uid()), "--regid=" + std::to_string(a.gid()),
                               "--init-groups", m.kurulu().string()};
  arg.insert(arg.end(), argumanlar.begin(), argumanlar.end());
  return std::make_unique<CalisanProgram>("setpriv", arg, ortam);
}

std::optional<std::uint64_t> HizmetMasaustu::ana_pencere_bekle(std::chrono::seconds sinir) {
  std::optional<std::uint64_t> w;
  if (!bekle(
          [&] {
            w = sinifli_pencere(d, "Kestrova");
            if (!w) return false;
            const PencereYeri y = pencere_yeri(d, *w);
            // A hidden window of this class, or one narrower than 600 pixels, keeps the wait
            // going.
            return y.gorunur && y.w >= 600;
          },
          sinir))
    return std::nullopt;
  return w;
}

std::optional<HizmetMasaustu::Istem> HizmetMasaustu::istem_bekle(std::chrono::seconds sinir) {
  Istem i;
  if (!bekle(
          [&] {
            auto w = agactaki_sinifli_pencere(d, "Kestrova tepsi");
            if (!w) return false;
            i.pencere = *w;
            i.yer = pencere_yeri(d, *w);
            // Position and size are measured anew on each poll, so the returned `yer` is the one
            // that met this exact 520 by 226 check.
            return i.yer.gorunur && i.yer.w == 520 && i.yer.h == 226;
          },
          sinir))
    return std::nullopt;
  return i;
}

}  // namespace kestrova::test
