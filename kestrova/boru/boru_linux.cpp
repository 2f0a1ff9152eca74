// Yerel kanalın Linux biçimi: Unix soketi, kilit dosyası, SO_PEERCRED.
#include <cerrno>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/core.h>

#include "kestrova/boru/boru_platform.hpp"
#include "kestrova/boru/boru_ortak.hpp"
#include "kestrova/hizmet/yerel_soket_linux.hpp"

namespace kestrova::platform {

namespace {

std::filesystem::path soket_yolu(std::uint32_t oturum) { return boru_klasoru() / boru_adi(oturum); }

// Kabul bekleyen bağlantı kuyruğu: sınırsız kanal örneğinin karşılığı olarak büyük (çekirdek
// net.core.somaxconn'a kırpar). Başka bir hesabın bağlanma döngüsü kuyruğu kolay dolduramasın.
constexpr int BEKLEYEN_BAGLANTI = 4096;
// Bir hesabın bağlantı seli sürerken kuyruk bu kadardır: yeni bağlanan sıradaki binlerce bağlantının
// alınmasını beklemez.
constexpr int SELDE_BEKLEYEN_BAGLANTI = 128;

Hata yol_hatasi(const std::filesystem::path& yol, int kod) {
  return Hata(fmt::format("{}: {}", yol.string(), sistem_hata_metni(kod)));
}

// Klasörü yaratır ve denetler: kökte sahibi kök olmalı, grup ve başkaları yazamamalı (soketi kimse
// değiştiremesin). Kök olmayan süreç (sınamalar) kendi klasörünü aynı kuralla kullanır.
Bos klasoru_hazirla(const std::filesystem::path& klasor) {
  std::error_code hk;
  std::filesystem::create_directories(klasor.parent_path(), hk);
  if (::mkdir(klasor.c_str(), 0755) != 0 && errno != EEXIST) return yol_hatasi(klasor, errno);
  const int fd = ::open(klasor.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return yol_hatasi(klasor, errno);
  struct stat st {};
  Bos sonuc;
  if (::fstat(fd, &st) != 0) {
    sonuc = yol_hatasi(klasor, errno);
  } else if (st.st_uid != geteuid()) {
    sonuc = Hata(fmt::format("{}: klasör başka bir hesaba ait", klasor.string()));
  } else if ((st.st_mode & 07777) != 0755 && ::fchmod(fd, 0755) != 0) {
    sonuc = yol_hatasi(klasor, errno);
  }
  ::close(fd);
  return sonuc;
}

}  // namespace

std::filesystem::path boru_klasoru() { return yerel_kanal_klasoru(); }

Sonuc<BoruDinleyicisi> boru_dinle(std::uint32_t oturum) {
  const auto klasor = boru_klasoru();
  if (auto r = klasoru_hazirla(klasor); !r) return std::move(r).hata();
  const auto yol = soket_yolu(oturum);
  // İlk örnek: kilidi tutan süreç kanalın sahibidir; kalmış bir soket dosyası yenisiyle değişir.
  auto kilit = DosyaKilidi::dene(yol.string() + ".kilit");
  if (!kilit) return std::move(kilit).hata();
  sockaddr_un a{};
  if (!soket_adresi(yol, a)) return Hata(fmt::format("{}: yol çok uzun", yol.string()));
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return yol_hatasi(yol, errno);
  ::unlink(yol.c_str());
  if (::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::chmod(yol.c_str(), 0666) != 0 ||
      ::listen(s, BEKLEYEN_BAGLANTI) != 0) {
    const int k = errno;
    ::close(s);
    return yol_hatasi(yol, k);
  }
  return BoruDinleyicisi{s, std::move(*kilit)};
}

std::optional<UcKimligi> uc_kimligi(int soket) {
  ucred c{};
  socklen_t n = sizeof c;
  if (::getsockopt(soket, SOL_SOCKET, SO_PEERCRED, &c, &n) != 0 || n != sizeof c) return std::nullopt;
  return UcKimligi{static_cast<std::uint32_t>(c.pid), static_cast<std::uint32_t>(c.uid)};
}

std::optional<int> boruya_baglan(std::uint32_t oturum, std::chrono::steady_clock::time_point son) {
  sockaddr_un a{};
  if (!soket_adresi(soket_yolu(oturum), a)) return std::nullopt;
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return std::nullopt;
  // Dinleyen yoksa bağlanma hemen biter. Kabul kuyruğu doluysa (meşgul kanalın Linux biçimi)
  // bağlanma kuyrukta yer açılana dek, en çok `son`a kadar bekler: gönderme süre sınırı yerel
  // soketin bağlanma beklemesini de sınırlar (dolunca EAGAIN).
  for (;;) {
    const auto kalan = std::chrono::duration_cast<std::chrono::microseconds>(son - std::chrono::steady_clock::now());
    if (kalan.count() <= 0) break;
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(kalan.count() / 1000000);
    tv.tv_usec = static_cast<suseconds_t>(kalan.count() % 1000000);
    if (::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) break;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
      const timeval sifir{};
      (void)::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &sifir, sizeof sifir);
      return s;
    }
    if (errno != EINTR && errno != EAGAIN) break;
  }
  ::close(s);
  return std::nullopt;
}

Sonuc<int> bekleyen_baglantiyi_al(int dinleyen) {
  for (;;) {
    const int s = ::accept4(dinleyen, nullptr, nullptr, SOCK_CLOEXEC);
    if (s >= 0) return s;
    // Kuyruktayken öteki ucu kapanan bağlantı atlanır.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return -1;
    return Hata(sistem_hata_metni(errno));
  }
}

void kabul_kuyrugunu_kisalt(int dinleyen, bool kisa) {
  // Dinleyen sokette yeniden listen yalnız kuyruğun boyunu değiştirir.
  (void)::listen(dinleyen, kisa ? SELDE_BEKLEYEN_BAGLANTI : BEKLEYEN_BAGLANTI);
}

void soket_kapat(int soket) {
  if (soket >= 0) ::close(soket);
}

}  // namespace kestrova::platform
