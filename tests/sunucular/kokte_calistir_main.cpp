// Bir komutu sınamaların makine kökleriyle çalıştırır (tests/ortak/makine_kokleri.hpp): komut ve
// başlattıkları makinenin kendi yerlerine (kurulu program, makine klasörü, ev klasörü, yerel kanal,
// adlı olaylar) dokunmaz; kök komut bitince silinir. Test takımı ölçümleri ve fuzz hedeflerini
// böyle çalıştırır.
//   kokte_calistir <program> [argüman…]     çıkış kodu programınkidir
#include <cstdio>
#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/ortak/makine_kokleri.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "kullanım: kokte_calistir <program> [argüman…]\n");
    return 2;
  }
  // Komutun KESTROVA_ ayarları (KESTROVA_OLCUM_KISA, …) çağıranındır; makinenin kökleri değişir.
  kestrova::test::disaridan_gelenleri_sil(false);
  kestrova::test::MakineKokleri kokler;
  // Hizmet yöneticisi öntanımlı olarak çalışan programın kendisidir (sınamalar derlenmiş
  // programı verir; burada komutun kendi programı geçerlidir).
  ::unsetenv("KESTROVA_HIZMET_YONETICISI");
  const pid_t pid = ::fork();
  if (pid < 0) {
    std::perror("fork");
    return 127;
  }
  if (pid == 0) {
    ::execvp(argv[1], argv + 1);
    std::perror(argv[1]);
    ::_exit(127);
  }
  int durum = 0;
  while (::waitpid(pid, &durum, 0) < 0) {
  }
  if (WIFSIGNALED(durum)) return 128 + WTERMSIG(durum);
  return WIFEXITED(durum) ? WEXITSTATUS(durum) : 1;
}
