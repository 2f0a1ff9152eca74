// Linux'ta program bir konsol programıdır: standart tutamaçları üst süreçten zaten devralır, bu
// yüzden bağlanacak ya da bırakılacak ayrı bir konsol yoktur. Şifre okunurken uçbirimin yankısı
// termios ile kapatılır.

#include "kestrova/giris/konsol.hpp"

#include <csignal>
#include <cstddef>
#include <iterator>

#include <termios.h>
#include <unistd.h>

namespace kestrova {

void konsola_baglan() {}
void konsoldan_ayril() {}

namespace {

// Yankı kapalıyken gelen bitirici sinyaller uçbirimi eski hâline getirip süreci öntanımlı
// davranışla bitirir (kapalı kalan yankı kabuğa geçmesin). Sinyal işleyicisinin okuduğu durum.
struct termios eski_ayar {};
volatile std::sig_atomic_t yanki_kapali = 0;
constexpr int BITIRICI_SINYALLER[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction eski_islemler[sizeof BITIRICI_SINYALLER / sizeof BITIRICI_SINYALLER[0]];

void sinyalde_geri_al(int sinyal) {
  if (yanki_kapali) ::tcsetattr(STDIN_FILENO, TCSANOW, &eski_ayar);
  ::signal(sinyal, SIG_DFL);
  ::raise(sinyal);
}

}  // namespace

YankiKapali::YankiKapali() {
  if (yanki_kapali || !::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &eski_ayar) != 0) return;
  struct sigaction islem {};
  islem.sa_handler = sinyalde_geri_al;
  sigemptyset(&islem.sa_mask);
  for (std::size_t i = 0; i < std::size(BITIRICI_SINYALLER); ++i)
    ::sigaction(BITIRICI_SINYALLER[i], &islem, &eski_islemler[i]);
  struct termios yeni = eski_ayar;
  yeni.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  yeni.c_lflag |= ECHONL;
  // TCSANOW: önceden yazılmış girdi atılmaz.
  yanki_kapali = 1;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &yeni) != 0) {
    yanki_kapali = 0;
    for (std::size_t i = 0; i < std::size(BITIRICI_SINYALLER); ++i)
      ::sigaction(BITIRICI_SINYALLER[i], &eski_islemler[i], nullptr);
    return;
  }
  kapatti_ = true;
}

YankiKapali::~YankiKapali() {
  if (!kapatti_) return;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &eski_ayar);
  yanki_kapali = 0;
  for (std::size_t i = 0; i < std::size(BITIRICI_SINYALLER); ++i)
    ::sigaction(BITIRICI_SINYALLER[i], &eski_islemler[i], nullptr);
}

}  // namespace kestrova
