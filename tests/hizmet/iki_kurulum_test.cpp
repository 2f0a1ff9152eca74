// İki kapsayıcıda (ayrı bağlama ve ağ ad alanları, `unshare`) aynı yollarda iki kurulum: her birinin
// makine kökleri (program, makine ve kanal klasörleri, olaylar) kendi tmpfs'indedir, kurulu
// program dosyasının yolu ikisinde aynıdır. İkinci kurulum birincinin süreçlerine dokunmaz;
// birincinin kaldırılması yalnız onun süreçlerini bitirir, yerel kanal klasöründe soket ve kilit
// dosyası, olay klasöründe olay bırakmaz; ikincinin hostu hizmet vermeyi sürdürür.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/core.h>

#include "tests/ortak/hizmet_makinesi.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

// Kapsayıcının kabuğu: kökleri tmpfs'e alır, kurar, hostun kanalı açılınca "kuruldu" yazar ve
// komutları ($3 FIFO'sundan) satır satır yürütür.
constexpr const char* KAPSAYICI = R"(set -u
KOK="$1"; PROGRAM="$2"; KOMUT="$3"
mount -t tmpfs -o mode=0755 kestrova-kap "$KOK" || { echo "bağlanamadı"; exit 1; }
mkdir -p "$KOK/pd/Kestrova" "$KOK/kok-ev" "$KOK/genel" "$KOK/calisma" && chmod 700 "$KOK/calisma"
printf 'konsol 1\noturum 1 etkin - -\n' > "$KOK/pd/Kestrova/oturumlar.txt"
chmod 644 "$KOK/pd/Kestrova/oturumlar.txt"
"$PROGRAM" hizmet kur > /dev/null 2>&1 || { echo "kurulamadı"; exit 1; }
i=0
until "$PROGRAM" hizmet durum > /dev/null 2>&1; do
  i=$((i + 1)); [ "$i" -gt 600 ] && { echo "host yok"; exit 1; }; sleep 0.1
done
echo kuruldu
exec 3< "$KOMUT"
while read -r komut <&3; do
  case "$komut" in
    durum) "$PROGRAM" hizmet durum > /dev/null 2>&1 && echo "durum: hizmet veriyor" || echo "durum: yok" ;;
    kaldir)
      "$PROGRAM" hizmet kaldir > /dev/null 2>&1; "$PROGRAM" kaldir > /dev/null 2>&1
      echo "kaldırıldı: kanal[$(ls -A "$KOK/boru" 2>/dev/null | tr '\n' ' ')] olaylar[$(ls -A "$KOK/olaylar" 2>/dev/null | tr '\n' ' ')]" ;;
    bitir) exit 0 ;;
  esac
done
)";

// Bir kapsayıcı: kabuğu, komut FIFO'su ve bağlama ad alanı.
class Kapsayici {
 public:
  Kapsayici(const std::filesystem::path& kok, const std::filesystem::path& fifo) : fifo_(fifo) {
    ::mkfifo(fifo.c_str(), 0600);
    // Okuma ucu kabukta açılana dek FIFO'yu açık tutar (O_RDWR açılırken beklemez).
    yazma_ = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    kabuk_.emplace("unshare", std::vector<std::string>{"--mount", "--net", "--propagation", "private", "sh", "-c",
                                                       KAPSAYICI, "sh", kok.string(), test::program_yolu(), fifo.string()});
  }
  ~Kapsayici() {
    // Yarıda kalan bir sınama kapsayıcının süreçlerini bırakmaz.
    const auto kalanlar = surecleri();
    komut("bitir");
    (void)kabuk_->bitmesini_bekle(10s);
    for (pid_t p : kalanlar) ::kill(p, SIGKILL);
    ::close(yazma_);
  }
  void komut(const std::string& k) { (void)!::write(yazma_, (k + "\n").data(), k.size() + 1); }
  bool satir(const std::string& s, std::chrono::seconds sinir) { return kabuk_->satiri_bekle(s, sinir); }
  bool satir_gelene_dek(const std::function<bool(const std::string&)>& kosul, std::chrono::seconds sinir) {
    return kabuk_->bekle([&] { return !kabuk_->satirlar().empty() && kosul(kabuk_->satirlar().back()); }, sinir);
  }
  const std::vector<std::string>& satirlar() const { return kabuk_->satirlar(); }
  std::string hata() const { return kabuk_->hata(); }
  std::string ad_alani() const { return baglama_alani(kabuk_->pid()); }
  // Kapsayıcının bağlama ad alanındaki süreçler (kabuk dışında).
  std::vector<pid_t> surecleri() const {
    std::vector<pid_t> v;
    const std::string alan = ad_alani();
    std::error_code hk;
    for (const auto& g : std::filesystem::directory_iterator("/proc", hk)) {
      const auto ad = g.path().filename().string();
      if (ad.empty() || ad.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t p = static_cast<pid_t>(std::stol(ad));
      if (p != kabuk_->pid() && !alan.empty() && baglama_alani(p) == alan) v.push_back(p);
    }
    return v;
  }
  // Kapsayıcıda kurulu programdan çalışan, komut satırında `sozcuk` olan süreçler.
  std::vector<pid_t> kurulumun(const std::filesystem::path& kurulu, const std::string& sozcuk) const {
    auto v = test::program_surecleri(kurulu, sozcuk);
    const std::string alan = ad_alani();
    std::erase_if(v, [&](pid_t p) { return baglama_alani(p) != alan; });
    return v;
  }

  static std::string baglama_alani(pid_t pid) {
    std::error_code hk;
    return std::filesystem::read_symlink(fmt::format("/proc/{}/ns/mnt", pid), hk).string();
  }

 private:
  std::filesystem::path fifo_;
  int yazma_ = -1;
  std::optional<test::CalisanProgram> kabuk_;
};

bool hepsi_yasiyor(const std::vector<pid_t>& v) {
  return std::all_of(v.begin(), v.end(), [](pid_t p) { return ::kill(p, 0) == 0; });
}

TEST(IkiKurulum, KaldirmaYalnizKendiAdAlanindakiKurulumuBitirir) {
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  test::HizmetMakinesi m;
  test::GeciciDizin dis;
  // Olaylar ve çalışma klasörü de kapsayıcının tmpfs'inde (m.dizin).
  test::OrtamDegiskeni olaylar{"KESTROVA_OLAY_KLASORU", (m.dizin / "olaylar").string()};
  test::OrtamDegiskeni calisma{"XDG_RUNTIME_DIR", (m.dizin / "calisma").string()};
  test::OrtamDegiskeni sentetik{"KESTROVA_SENTETIK", "1"};

  Kapsayici a(m.dizin.yol(), dis / "a.fifo");
  ASSERT_TRUE(a.satir("kuruldu", 90s)) << a.hata();
  ASSERT_NE(a.ad_alani(), Kapsayici::baglama_alani(::getpid()));
  const auto a_hizmet = a.kurulumun(m.kurulu(), "hizmet");
  const auto a_host = a.kurulumun(m.kurulu(), "--hizmet");
  ASSERT_EQ(a_hizmet.size(), 1u);
  ASSERT_EQ(a_host.size(), 1u);

  // Aynı yola kurulan ikinci kurulum birincinin hizmetini ve hostunu bitirmez.
  Kapsayici b(m.dizin.yol(), dis / "b.fifo");
  ASSERT_TRUE(b.satir("kuruldu", 90s)) << b.hata();
  const auto b_hizmet = b.kurulumun(m.kurulu(), "hizmet");
  const auto b_host = b.kurulumun(m.kurulu(), "--hizmet");
  ASSERT_EQ(b_hizmet.size(), 1u);
  ASSERT_EQ(b_host.size(), 1u);
  EXPECT_TRUE(hepsi_yasiyor(a_hizmet) && hepsi_yasiyor(a_host)) << "ikinci kurulum birincinin süreçlerini bitirdi";

  // Birincinin kaldırılması: onun süreçleri biter, kanal ve olay klasörlerinde bir şey kalmaz;
  // ikincinin süreçleri aynıdır ve hostu hizmet verir.
  a.komut("kaldir");
  ASSERT_TRUE(a.satir_gelene_dek([](const std::string& s) { return s.starts_with("kaldırıldı: "); }, 90s)) << a.hata();
  EXPECT_EQ(a.satirlar().back(), "kaldırıldı: kanal[] olaylar[]");
  EXPECT_TRUE(test::kosul_bekle([&] { return a.surecleri().empty(); }, 15s)) << a.surecleri().size();
  EXPECT_TRUE(hepsi_yasiyor(b_hizmet) && hepsi_yasiyor(b_host)) << "birincinin kaldırılması ikincinin süreçlerini bitirdi";
  b.komut("durum");
  ASSERT_TRUE(b.satir_gelene_dek([](const std::string& s) { return s.starts_with("durum: "); }, 30s));
  EXPECT_EQ(b.satirlar().back(), "durum: hizmet veriyor");
  b.komut("kaldir");
  ASSERT_TRUE(b.satir_gelene_dek([](const std::string& s) { return s.starts_with("kaldırıldı: "); }, 90s)) << b.hata();
  EXPECT_EQ(b.satirlar().back(), "kaldırıldı: kanal[] olaylar[]");
  EXPECT_TRUE(test::kosul_bekle([&] { return b.surecleri().empty(); }, 15s));
}

}  // namespace
}  // namespace kestrova
