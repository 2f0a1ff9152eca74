// Veri korumasının Linux biçimi: kullanıcı kapsamının anahtarı kullanıcının yapılandırma yerinde
// (XDG_CONFIG_HOME ya da ~/.config, Kestrova klasörü), yalnız ona açık bir anahtar dosyasıdır;
// koruduğu verinin (veri klasörü) yanında durmaz, veri klasörünün bir kopyası anahtarsız açılmaz.
// Makine kapsamının anahtarı makine klasöründe, her hesabın okuyabildiği tek bir dosyadır.

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>
#include <sodium.h>

#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/hesap_linux.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/klasorler_platform.hpp"
#include "kestrova/kayitlar/koruma_platform.hpp"

namespace kestrova::platform {

namespace {

constexpr const char* KULLANICI_ANAHTARI = "koruma-anahtari.bin";
constexpr const char* MAKINE_ANAHTARI = "makine-anahtari.bin";

Hata sistem_hatasi(const std::filesystem::path& yol, int kod) {
  return Hata(fmt::format("{}: {}", yol.string(), sistem_hata_metni(kod)));
}

// Anahtar dosyasını okur: sıradan dosya, tam 32 bayt, sembolik bağ izlenmez; `sahip` verilmişse
// dosya o hesaba ait olmalıdır.
Sonuc<std::optional<KorumaAnahtari>> anahtar_oku(const std::filesystem::path& yol, std::optional<uid_t> sahip) {
  const int fd = ::open(yol.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<KorumaAnahtari>();
    return sistem_hatasi(yol, errno);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 32 ||
      (sahip && st.st_uid != *sahip)) {
    ::close(fd);
    return Hata(fmt::format("{}: geçerli bir koruma anahtarı değil", yol.string()));
  }
  KorumaAnahtari a{};
  std::size_t okunan = 0;
  while (okunan < a.size()) {
    const ssize_t n = ::read(fd, a.data() + okunan, a.size() - okunan);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    okunan += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (okunan != a.size()) return Hata(fmt::format("{}: koruma anahtarı okunamadı", yol.string()));
  return std::optional<KorumaAnahtari>(a);
}

// Anahtarı yola yazar; aynı anda yazan süreçlerden yalnız biri kazanır: geçici dosya yazılır ve
// link() ile son adına bağlanır; ad zaten varsa onu yazmış olanın anahtarı okunur.
Sonuc<KorumaAnahtari> anahtar_yaz(const std::filesystem::path& yol, KorumaAnahtari a, unsigned kip,
                                  std::optional<uid_t> sahip) {
  const std::string gecici = fmt::format("{}.{:08x}.yeni", yol.string(), randombytes_random());
  const int fd = ::open(gecici.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return sistem_hatasi(yol, errno);
  bool tamam = ::fchmod(fd, static_cast<mode_t>(kip)) == 0 &&
               ::write(fd, a.data(), a.size()) == static_cast<ssize_t>(a.size()) && ::fsync(fd) == 0;
  const int yazma_hatasi = errno;
  tamam = (::close(fd) == 0) && tamam;
  if (!tamam) {
    ::unlink(gecici.c_str());
    sodium_memzero(a.data(), a.size());
    return sistem_hatasi(yol, yazma_hatasi);
  }
  const int bag = ::link(gecici.c_str(), yol.c_str());
  const int bag_hatasi = errno;
  ::unlink(gecici.c_str());
  if (bag == 0) return a;
  sodium_memzero(a.data(), a.size());
  if (bag_hatasi != EEXIST) return sistem_hatasi(yol, bag_hatasi);
  auto var_olan = anahtar_oku(yol, sahip);
  if (!var_olan) return std::move(var_olan).hata();
  if (!*var_olan) return Hata(fmt::format("{}: koruma anahtarı okunamadı", yol.string()));
  return **var_olan;
}

Sonuc<KorumaAnahtari> anahtar_yarat(const std::filesystem::path& yol, unsigned kip, std::optional<uid_t> sahip) {
  KorumaAnahtari a{};
  randombytes_buf(a.data(), a.size());
  return anahtar_yaz(yol, a, kip, sahip);
}

// Anahtarın klasörü: yoksa yaratılır; hesabın olmalı (bağlantı izlenmez), yalnız ona açık (0700).
Bos anahtar_klasoru_hazirla(const std::filesystem::path& klasor, uid_t uid) {
  klasor_yarat(klasor, 0700);
  const int fd = ::open(klasor.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return sistem_hatasi(klasor, errno);
  struct stat st {};
  Bos sonuc;
  if (::fstat(fd, &st) != 0) {
    sonuc = sistem_hatasi(klasor, errno);
  } else if (st.st_uid != uid) {
    sonuc = Hata(fmt::format("{}: klasör başka bir hesaba ait", klasor.string()));
  } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
    sonuc = sistem_hatasi(klasor, errno);
  }
  ::close(fd);
  return sonuc;
}

// Eski sürümler anahtarı veri yerinde (veri klasörünün öntanımlısında, koruduklarının yanında)
// tutuyordu. Oradaki anahtar yeni yerine taşınır: önce yenisi yazılır, eskisi ancak sonra silinir
// (taşıma yarıda kalırsa eski anahtar yerinde kalır, hiçbir kap açılmaz olmaz). Eski anahtar yoksa
// boş.
Sonuc<std::optional<KorumaAnahtari>> eski_anahtari_tasi(const std::filesystem::path& yeni_klasor,
                                                         const std::filesystem::path& yeni, uid_t uid) {
  const auto kok = kullanici_veri_koku();
  if (kok.empty()) return std::optional<KorumaAnahtari>();
  const auto eski = kok / std::string(URUN_KLASORU) / KULLANICI_ANAHTARI;
  auto var_olan = anahtar_oku(eski, uid);
  if (!var_olan) return std::move(var_olan).hata();
  if (!*var_olan) return std::optional<KorumaAnahtari>();
  if (auto r = anahtar_klasoru_hazirla(yeni_klasor, uid); !r) return **var_olan;  // taşınamadı: eski yerinde kullanılır
  auto tasinan = anahtar_yaz(yeni, **var_olan, 0600, uid);
  if (!tasinan) return **var_olan;
  // Yeni yerdeki anahtar (aynı anda taşıyan başka bir süreç de aynısını yazmıştır) eskisiyle aynıysa
  // eskisi silinir.
  if (*tasinan == **var_olan) ::unlink(eski.c_str());
  return std::optional<KorumaAnahtari>(*tasinan);
}

Sonuc<KorumaAnahtari> kullanici_anahtari(bool yarat) {
  const uid_t uid = adina_calisilan_uid();
  auto hesap = hesap_bul(uid);
  const gid_t gid = hesap ? hesap->gid : getegid();
  // Anahtar, kullanıcının yapılandırma yerindedir: kendi adına çalışan süreç XDG_CONFIG_HOME'a ve
  // HOME'a uyar; başkası adına çalışan (yükseltilmiş ya da kimliğe bürünmüş) süreç hesabın
  // kaydındaki ev klasörünü kullanır.
  const auto kok = kullanici_yapilandirma_koku();
  if (kok.empty()) return Hata("kullanıcının ev klasörü bulunamadı");
  const auto klasor = kok / std::string(URUN_KLASORU);
  const auto yol = klasor / KULLANICI_ANAHTARI;
  // Kökün başka bir hesap adına açtığı dosyalar o hesabın kimliğiyle açılır: hesabın kendi
  // klasöründeki bir bağlantı kökü başka bir dosyaya yönlendiremez.
  DosyaKimligi kimlik(uid, gid);
  auto var_olan = anahtar_oku(yol, uid);
  if (!var_olan) return std::move(var_olan).hata();
  if (*var_olan) return **var_olan;
  auto tasinan = eski_anahtari_tasi(klasor, yol, uid);
  if (!tasinan) return std::move(tasinan).hata();
  if (*tasinan) return **tasinan;
  if (!yarat) return Hata("bu hesabın koruma anahtarı yok");
  if (auto r = anahtar_klasoru_hazirla(klasor, uid); !r) return std::move(r).hata();
  return anahtar_yarat(yol, 0600, uid);
}

Sonuc<KorumaAnahtari> makine_anahtari(bool yarat) {
  const auto klasor = urun_makine_klasoru() / "anahtar";
  const auto yol = klasor / MAKINE_ANAHTARI;
  auto var_olan = anahtar_oku(yol, std::nullopt);
  if (!var_olan) return std::move(var_olan).hata();
  if (*var_olan) return **var_olan;
  if (!yarat) return Hata("bu makinenin koruma anahtarı yok");
  // Klasör herkesin yazabildiği, yapışkan bitli bir klasördür: yönetici olmayan bir süreç de ilk
  // anahtarı yaratabilir, ama başkasının dosyasını silemez ya da değiştiremez.
  klasor_yarat(klasor.parent_path(), 0755);
  klasor_yarat(klasor, 01777);
  return anahtar_yarat(yol, 0644, std::nullopt);
}

}  // namespace

Sonuc<KorumaAnahtari> koruma_anahtari(KorumaKapsami kapsam, bool yarat) {
  return kapsam == KorumaKapsami::Kullanici ? kullanici_anahtari(yarat) : makine_anahtari(yarat);
}

}  // namespace kestrova::platform
