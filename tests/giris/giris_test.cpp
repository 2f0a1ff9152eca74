/*
 * Checks two layers of the program's start-up. The first tests call giris_karari and the small
 * text helpers directly with word lists, so the choice of mode, error text, target and password
 * source is tested without starting anything. The later ones run the built program with a
 * controlled environment and compare its standard output, standard error and exit code. Those runs
 * point the data folders at a temporary directory, and the quick-support test also counts
 * connections on a local listener. Most tests walk a table of cases and name the failing case in
 * the message.
 */
#include "kestrova/giris/giris.hpp"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

using Sozcukler = std::vector<std::string>;

// With nullopt as the program name, the word list alone decides the mode. Matching is exact and
// case-sensitive.
TEST(Giris, SozcuklerKipineGider) {
  struct Durum {
    Sozcukler sozcukler;
    Kip kip;
  };
  const Durum durumlar[] = {
      {{"host", "--sinama"}, Kip::Host},
      {{"baglan", "123456789", "--sifre-stdin"}, Kip::Baglan},
      {{"sina", "1.2.3.4", "--sifre", "x"}, Kip::Sina},
      {{"tepsi"}, Kip::Tepsi},
      {{"hizmet"}, Kip::Hizmet},
      {{"hizmet", "kurulum"}, Kip::Hizmet},
      {{"hizmet", "Kur"}, Kip::Hizmet},
      {{"hizmet", "kur"}, Kip::HizmetKur},
      {{"hizmet", "kaldir"}, Kip::HizmetKaldir},
      {{"hizmet", "yenile"}, Kip::HizmetYenile},
      {{"hizmet", "durum", "--pano"}, Kip::HizmetDurum},
      {{"kaldir"}, Kip::Kaldir},
      {{"giris"}, Kip::Giris},
      {{"defter", "--ad", "a"}, Kip::Defter},
      {{"pano-dosyalar", "fazla"}, Kip::PanoDosyalar},
      {{"kodlayici-sina", "--sure", "3"}, Kip::KodlayiciSina},
      {{"surum"}, Kip::Surum},
      {{"version"}, Kip::Version},
      {{"--version"}, Kip::Version},
      {{"guncelleme-imzala", "s.json", "a.key"}, Kip::GuncellemeImzala},
      {{"guncelleme-anahtar", "a.key"}, Kip::GuncellemeAnahtar},
      {{"guncelleme-denetle"}, Kip::GuncellemeDenetle},
      {{"--hedef", "123"}, Kip::AnaPencere},
      {{"--devam", "d.json"}, Kip::AnaPencere},
      {{"--yeniden"}, Kip::AnaPencere},
      {{"--port", "7071"}, Kip::AnaPencere},
      {{"--arka"}, Kip::AnaPencere},
      {{"--sinama"}, Kip::AnaPencere},
      {{"--sentetik"}, Kip::AnaPencere},
      {{"--pano-kapali"}, Kip::AnaPencere},
      {{"kestrova://123"}, Kip::AnaPencere},
      // Tanınmayanlar kullanım metnini yazar.
      {{"Host"}, Kip::Kullanim},
      {{"HOST"}, Kip::Kullanim},
      {{"surum2"}, Kip::Kullanim},
      {{""}, Kip::Kullanim},
      {{"--hizmet"}, Kip::Kullanim},
      {{"--veri"}, Kip::Kullanim},
      {{"kestrova:/"}, Kip::Kullanim},
      {{"Kestrova://1"}, Kip::Kullanim},
  };
  for (const auto& d : durumlar) {
    const auto k = giris_karari(d.sozcukler, std::nullopt);
    // Both sides are cast to int so that a failure prints plain numbers. Indexing with [0] needs
    // every row to hold at least one word, and even the empty-word row has one.
    EXPECT_EQ(static_cast<int>(k.kip), static_cast<int>(d.kip)) << d.sozcukler[0];
  }
  // Kipe giden liste: bütün sözcükler (ilki dahil).
  EXPECT_EQ(giris_karari({"host", "--port", "1"}, std::nullopt).sozcukler, (Sozcukler{"host", "--port", "1"}));
  // An unknown trailing word is passed on untouched, so the decision step does not filter what the
  // mode receives.
  EXPECT_EQ(giris_karari({"--arka", "x"}, std::nullopt).sozcukler, (Sozcukler{"--arka", "x"}));
  EXPECT_TRUE(giris_karari({"--arka"}, std::nullopt).konsoldan_ayril);
  EXPECT_FALSE(giris_karari({"host"}, std::nullopt).konsoldan_ayril);
}

// A known command with missing arguments becomes GirisHatasi with its own text, not the general
// usage mode.
TEST(Giris, KomutlarinKendiHatalari) {
  struct Durum {
    Sozcukler sozcukler;
    const char* hata;
  };
  const Durum durumlar[] = {
      {{"sina"}, "hedef gerekli"},
      {{"sina", "1.2.3.4"}, "--sifre gerekli"},
      {{"sina", "1.2.3.4", "--sifre"}, "--sifre gerekli"},
      {{"guncelleme-imzala"}, "kullanım: guncelleme-imzala <surum.json> <anahtar>"},
      {{"guncelleme-imzala", "s.json"}, "kullanım: guncelleme-imzala <surum.json> <anahtar>"},
      {{"guncelleme-anahtar"}, "anahtar yolu gerekli"},
  };
  for (const auto& d : durumlar) {
    const auto k = giris_karari(d.sozcukler, std::nullopt);
    EXPECT_EQ(k.kip, Kip::GirisHatasi) << d.hata;
    EXPECT_EQ(k.hata_metni, d.hata);
  }
  // --sifre-stdin: şifre standart girdiden okunacak; --sifre'ye üstün gelir.
  for (const Sozcukler& s : {Sozcukler{"sina", "h", "--sifre-stdin"}, Sozcukler{"sina", "h", "--sifre", "x", "--sifre-stdin"}}) {
    // The second list also carries "--sifre x", yet the password must come back empty with
    // sifre_stdin set, so the order or presence of the plain option makes no difference here.
    const auto k = giris_karari(s, std::nullopt);
    ASSERT_EQ(k.kip, Kip::Sina);
    EXPECT_EQ(k.hedef, "h");
    EXPECT_TRUE(k.sifre_stdin);
    EXPECT_EQ(k.sifre, "");
  }
  EXPECT_FALSE(giris_karari({"sina", "h", "--sifre", "x"}, std::nullopt).sifre_stdin);
  // sina --sifre x: hedef "--sifre", şifre "x".
  const auto k = giris_karari({"sina", "--sifre", "x"}, std::nullopt);
  // The word right after sina is taken as the target whatever it looks like, while the option
  // search still finds the same word and reads "x" after it.
  ASSERT_EQ(k.kip, Kip::Sina);
  EXPECT_EQ(k.hedef, "--sifre");
  EXPECT_EQ(k.sifre, "x");
  // Without --cikti the picture name falls back to this default.
  EXPECT_EQ(k.cikti, "sina.ppm");
  EXPECT_EQ(giris_karari({"sina", "h", "--sifre", "s", "--cikti", "c.ppm"}, std::nullopt).cikti, "c.ppm");
  EXPECT_EQ(giris_karari({"hizmet", "kur", "--veri", "/x"}, std::nullopt).veri, std::optional<std::string>("/x"));
  // A trailing --veri with nothing after it counts as not given; it is neither an error nor an
  // empty path.
  EXPECT_EQ(giris_karari({"hizmet", "kur", "--veri"}, std::nullopt).veri, std::nullopt);
}

// Komut satırında şifre varsa tek satırlık uyarı; standart girdiden gelen şifrede yok.
TEST(Giris, KomutSatiriSifresiUyarisi) {
  struct Durum {
    Sozcukler sozcukler;
    const char* icerik;  // boş: uyarı yok
  };
  // The expected fragment is the standard-input alternative the warning must offer. Adding
  // --sifre-stdin does not silence it when --sifre x is also present, since the password is
  // already on the command line. A value of "-" or a missing value exposes nothing, so those rows
  // expect no warning. The giris command gets none even with --sifre x.
  const Durum durumlar[] = {
      {{"sina", "h", "--sifre", "x"}, "--sifre-stdin"},
      {{"baglan", "h", "--sifre", "x"}, "--sifre-stdin"},
      {{"baglan", "h", "--sifre", "x", "--sifre-stdin"}, "--sifre-stdin"},
      {{"host", "--kalici-sifre-belirle", "uzun-sifre-1"}, "--kalici-sifre-belirle -"},
      {{"sina", "h", "--sifre-stdin"}, ""},
      {{"baglan", "h", "--sifre-stdin"}, ""},
      {{"baglan", "h", "--sifre"}, ""},
      {{"host", "--kalici-sifre-belirle", "-"}, ""},
      {{"host", "--kalici-sifre-belirle"}, ""},
      {{"giris", "a@b", "--sifre", "x"}, ""},
  };
  for (const auto& d : durumlar) {
    const auto u = komut_satiri_sifresi_uyarisi(d.sozcukler);
    // An empty fragment marks the rows without a warning; the loop moves on here because the
    // checks below dereference the optional.
    if (std::string_view(d.icerik).empty()) {
      EXPECT_FALSE(u.has_value()) << d.sozcukler[0] << " " << d.sozcukler.back();
      continue;
    }
    ASSERT_TRUE(u.has_value()) << d.sozcukler[0];
    EXPECT_TRUE(u->starts_with("Uyarı: ")) << *u;
    EXPECT_NE(u->find("öteki kullanıcılara görünür"), std::string_view::npos) << *u;
    EXPECT_NE(u->find(d.icerik), std::string_view::npos) << *u;
    // The text carries no line break of its own; whoever prints it adds one.
    EXPECT_EQ(u->find('\n'), std::string_view::npos);
  }
}

TEST(Giris, Baglanti) {
  struct Durum {
    const char* baglanti;
    const char* hedef;
  };
  const Durum durumlar[] = {
      {"kestrova://baglan/123456789/", "123456789"},
      {"kestrova://kestrova://123456789", "123456789"},
      {"kestrova://192.168.1.20:7070/", "192.168.1.20:7070"},
      {"kestrova://ab%20c", "ab20c"},
      {"kestrova://baglan/baglan/ad@firma//", "ad@firma"},
      {"kestrova://ğüş/ /\\", ""},
      {"kestrova://", ""},
  };
  for (const auto& d : durumlar) {
    const auto k = giris_karari({d.baglanti, "sonra", "gelen"}, std::nullopt);
    ASSERT_EQ(k.kip, Kip::AnaPencere) << d.baglanti;
    // The link is rewritten as a --hedef option and the words after it are dropped, so "sonra" and
    // "gelen" must not reach the window.
    EXPECT_EQ(k.sozcukler, (Sozcukler{"--hedef", d.hedef})) << d.baglanti;
    EXPECT_TRUE(k.konsoldan_ayril);
  }
  // The 80-character limit applies after cleaning. The slash between the two runs is removed
  // first, so 50 a's leave room for 30 b's; cutting before cleaning would leave only 29.
  const std::string uzun = "kestrova://" + std::string(50, 'a') + "/" + std::string(50, 'b');
  EXPECT_EQ(baglantidan_hedef(uzun), std::string(50, 'a') + std::string(30, 'b'));
}

TEST(Giris, HizliDestekAdi) {
  struct Durum {
    const char* ad;
    std::optional<std::string> kod;
  };
  // The "Destek-" prefix is case-sensitive and may stand in the middle of the name, while the code
  // after it is folded to upper case. Four or seven characters are too few, and AB1OCD45 shows
  // that eight letters and digits are not enough when one of them is outside the accepted set.
  const Durum durumlar[] = {
      {"Destek-AB23CD45.exe", "AB23CD45"},
      {"Destek-ab23cd45.exe", "AB23CD45"},
      {"Kurulum Destek-AB23CD45 (1).exe", "AB23CD45"},
      {"Destek-AB23CD45", "AB23CD45"},
      {"Destek-AB23.exe", std::nullopt},
      {"Destek-AB1OCD45.exe", std::nullopt},
      {"Destek-AB23CD4", std::nullopt},
      {"destek-AB23CD45.exe", std::nullopt},
      {"Destek-AB23CDğ5.exe", std::nullopt},
      {"kestrova", std::nullopt},
  };
  for (const auto& d : durumlar) {
    EXPECT_EQ(hizli_destek_kodu(d.ad), d.kod) << d.ad;
    // The file name counts only because the word list is empty. A name without a valid code leads
    // to the main window, not to an error.
    const auto k = giris_karari({}, std::string(d.ad));
    EXPECT_EQ(k.kip, d.kod ? Kip::HizliDestek : Kip::AnaPencere) << d.ad;
    if (d.kod) {
      EXPECT_EQ(k.hizli_kod, *d.kod);
    }
    EXPECT_TRUE(k.sozcukler.empty());
  }
  EXPECT_EQ(giris_karari({}, std::nullopt).kip, Kip::AnaPencere);
}

TEST(Giris, KucukIslemler) {
  // When an option is repeated, the first value wins.
  EXPECT_EQ(secenek_degeri({"a", "--x", "1", "--x", "2"}, "--x"), std::optional<std::string>("1"));
  EXPECT_EQ(secenek_degeri({"a", "--x"}, "--x"), std::nullopt);
  EXPECT_EQ(secenek_degeri({"a"}, "--x"), std::nullopt);
  // An empty word after the option is a real value and differs from a missing one, which gives
  // nullopt.
  EXPECT_EQ(secenek_degeri({"--x", ""}, "--x"), std::optional<std::string>(""));
  EXPECT_TRUE(bayrak_var_mi({"a", "--b"}, "--b"));
  EXPECT_FALSE(bayrak_var_mi({"a", "--B"}, "--b"));

  // Letters, digits and the marks . : @ - survive; the spaces, the slash, ğ and the underscore are
  // dropped without a replacement.
  EXPECT_EQ(hedef_temizle(" ab c/ğ1.2:3@x-y_z ", 80), "abc1.2:3@x-yz");
  EXPECT_EQ(hedef_temizle("abcdef", 3), "abc");

  struct Sayi {
    const char* metin;
    std::optional<std::uint32_t> deger;
  };
  // The accepted range is that of an unsigned 32-bit number: 4294967295 passes and 4294967296
  // fails instead of wrapping to 0. One leading plus is allowed; a minus, a space, a trailing
  // letter or a lone sign is refused.
  const Sayi sayilar[] = {{"0", 0u},           {"+7", 7u},           {"4294967295", 4294967295u},
                          {"4294967296", {}},  {"", {}},             {"+", {}},
                          {"-", {}},           {"-1", {}},           {"1a", {}},
                          {" 1", {}},          {"99999999999999999999", {}}};
  for (const auto& s : sayilar) {
    auto r = sayi_ayristir(s.metin);
    // Stops on a mismatch, so in the branch below a successful result guarantees that the expected
    // value is present as well.
    ASSERT_EQ(r.tamam(), s.deger.has_value()) << s.metin;
    if (r) {
      EXPECT_EQ(*r, *s.deger);
    }
  }
  EXPECT_EQ(yetki_verilmedi_metni(), "Yönetici izni verilmedi");
  EXPECT_EQ(tamam_metni(), "tamam");
}

// Ekransız bir makinede görüntüleyici penceresi açılamaz: tek bir Türkçe hata satırı, kitaplıkların
// kendi uyarıları (ör. Wayland'ın XDG_RUNTIME_DIR uyarısı) kullanıcıya ulaşmaz.
TEST(Program, EkransizGoruntuleyiciTekHataSatiri) {
  test::GeciciDizin dizin;
  const std::vector<std::string> ortam = {"ProgramData=" + (dizin.yol() / "makine").string(),
                                          "LOCALAPPDATA=" + (dizin.yol() / "yerel").string(),
                                          "HOME=" + (dizin.yol() / "ev").string(),
                                          "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER",
                                          "LANG=C.UTF-8", "LC_ALL", "LC_MESSAGES", "LANGUAGE"};
  // The password is fed through standard input, so no command-line warning can add a second line
  // to the error output.
  auto r = test::program_calistir(test::program_yolu(), {"baglan", "127.0.0.1:9", "--sifre-stdin"}, ortam, "abc234\n");
  EXPECT_EQ(r.kod, 1);
  // Full equality is the point of the test: a single extra line from any library would make it
  // fail.
  EXPECT_EQ(r.hata, "Hata: Pencere sistemi açılamadı: X ekranı yok (DISPLAY ayarlı mı?)\n");
  EXPECT_EQ(r.cikti, "");
}

constexpr std::string_view HIZMET_DISINDA =
    "Hata: Hizmet olarak başlatılamadı (hizmet yöneticisinden çalışmalı): Hizmet işlemi hizmet denetleyicisine bağlanamadı\n";

// Program dosyası çalıştırılarak: çıktılar ve çıkış kodları baytı baytına.
TEST(Program, CiktilarVeKodlar) {
  test::GeciciDizin dizin;
  // The data and home folders point into the temporary directory, so the runs neither read nor
  // change the real settings of the machine.
  const std::vector<std::string> ortam = {"ProgramData=" + (dizin.yol() / "makine").string(),
                                          "LOCALAPPDATA=" + (dizin.yol() / "yerel").string(), "DISPLAY",
                                          "KESTROVA_HIZMET_KANALI", "HOME=" + (dizin.yol() / "ev").string()};
  // An unknown command prints this on standard error, yet the exit code is 0; command errors use
  // code 1.
  const std::string kullanim =
      "kullanım:\n"
      "  kestrova host [--sinama] [--sentetik] [--port 7070]\n"
      "  kestrova baglan <numara|ip[:port]> --sifre <şifre>\n";
  struct Durum {
    Sozcukler sozcukler;
    std::string cikti, hata;
    int kod;
  };
  // Rows give the words, standard output, standard error and exit code. Only {"surum"} prints the
  // bare number; both version spellings add the program name and version around it.
  const Durum durumlar[] = {
      {{"surum"}, "1794833193\n", "", 0},
      {{"version"}, "kestrova 0.1.0 (1794833193)\n", "", 0},
      {{"--version"}, "kestrova 0.1.0 (1794833193)\n", "", 0},
      {{"Host"}, "", kullanim, 0},
      {{"surum2"}, "", kullanim, 0},
      {{""}, "", kullanim, 0},
      {{"sina"}, "", "Hata: hedef gerekli\n", 1},
      {{"sina", "h"}, "", "Hata: --sifre gerekli\n", 1},
      {{"baglan"}, "", "Hata: kullanım: kestrova baglan <numara|ip> --sifre <şifre>\n", 1},
      {{"baglan", "1"}, "", "Hata: --sifre gerekli\n", 1},
      {{"guncelleme-anahtar"}, "", "Hata: anahtar yolu gerekli\n", 1},
      {{"guncelleme-imzala", "a"}, "", "Hata: kullanım: guncelleme-imzala <surum.json> <anahtar>\n", 1},
      {{"pano-dosyalar"}, "[]\n", "", 0},
      {{"giris"}, "", "Hata: kullanım: kestrova giris <e-posta>\n", 1},
      // Hizmet yöneticisinin başlatmadığı süreç hizmet olamaz (başka bir ikinci sözcük de aynı).
      {{"hizmet"}, "", std::string(HIZMET_DISINDA), 1},
      {{"hizmet", "kurulum"}, "", std::string(HIZMET_DISINDA), 1},
      // Tepsi yerel kanalsız çalışamaz.
      {{"tepsi"}, "", "Hata: Kestrova hizmetine bağlanılamadı\n", 1},
  };
  for (const auto& d : durumlar) {
    auto r = test::program_calistir(test::program_yolu(), d.sozcukler, ortam);
    EXPECT_EQ(r.cikti, d.cikti) << d.sozcukler[0];
    EXPECT_EQ(r.hata, d.hata) << d.sozcukler[0];
    EXPECT_EQ(r.kod, d.kod) << d.sozcukler[0];
  }
  // Pencere seçenekleri ve bağlantılar ana pencereyi açar; ekran yoksa pencere açılamaz.
  for (const Sozcukler& s : {Sozcukler{"--arka"}, Sozcukler{"kestrova://1"}, Sozcukler{"--sunucu-yok"}}) {
    auto r = test::program_calistir(test::program_yolu(), s, ortam);
    EXPECT_EQ(r.kod, 1) << s[0];
    EXPECT_TRUE(r.cikti.empty()) << s[0];
    // The failure must show up twice: once at the very start of the error output and once more,
    // after a line break, as the "Hata: " line.
    EXPECT_TRUE(r.hata.starts_with("Kestrova açılamadı: ")) << r.hata;
    EXPECT_NE(r.hata.find("\nHata: Kestrova açılamadı: "), std::string::npos) << r.hata;
  }
  // hizmet kaldir: sonucu (hizmet klasörü varsa) hizmet günlüğüne de yazılır.
  std::filesystem::create_directories(dizin.yol() / "makine/Kestrova/hizmet");
  // The expected reason depends on who runs the test: root gets as far as finding no installed
  // service, any other user is stopped by the missing privilege.
  const std::string neden = geteuid() == 0 ? "Belirtilen hizmet yüklü bir hizmet olarak yok" : "Hizmeti kaldırmak yönetici yetkisi ister";
  auto r = test::program_calistir(test::program_yolu(), {"hizmet", "kaldir"}, ortam);
  EXPECT_EQ(r.kod, 1);
  EXPECT_EQ(r.hata, "Hata: " + neden + "\n");
  auto gunluk = test::program_calistir("/bin/cat", {(dizin.yol() / "makine/Kestrova/hizmet/hizmet.log").string()});
  // The same reason must stand in the log, searched as a substring since the line may begin with
  // other text.
  EXPECT_NE(gunluk.cikti.find(" kaldir: " + neden + "\n"), std::string::npos) << gunluk.cikti;
}

// Loopback'te bağlantıları kabul edip hemen kapatan ve sayan bir TCP dinleyicisi: programın
// sunucuya kaç kez bağlanmayı denediği.
class SayanDinleyici {
 public:
  // The port field stays zero, so the kernel picks a free port and getsockname reads it back. If
  // any call fails, kapi_ stays 0 and no thread starts; the test checks for that before using the
  // object.
  SayanDinleyici() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
      return;
    kapi_ = ntohs(a.sin_port);
    is_ = std::thread([this] {
      while (!dur_) {
        pollfd p{fd_, POLLIN, 0};
        // The 50 ms limit lets the loop look at dur_ again even when nobody connects; without it
        // the destructor could wait forever.
        if (::poll(&p, 1, 50) <= 0) continue;
        // SOCK_CLOEXEC keeps the accepted socket out of a program started at the same moment,
        // where a leftover copy would hold the connection open.
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        // Counted before closing, so a client that has seen the connection close is already
        // included in sayi().
        ++sayi_;
        ::close(c);
      }
    });
  }
  ~SayanDinleyici() {
    // The order matters: raise the flag, wait for the thread, then close. Closing first would
    // leave the thread polling a descriptor number that may already belong to something else.
    dur_ = true;
    if (is_.joinable()) is_.join();
    ::close(fd_);
  }
  int kapi() const { return kapi_; }
  int sayi() const { return sayi_; }

 private:
  int fd_ = -1;
  int kapi_ = 0;
  // Written by the listening thread and read by the test, hence atomic.
  std::atomic<int> sayi_{0};
  std::atomic<bool> dur_{false};
  std::thread is_;
};

// Sözcüksüz başlangıçta program dosyasının adı hızlı destek kipini seçer.
TEST(Program, HizliDestekDosyaAdi) {
  // Hızlı destek kipi kaydı, bağlantıyı hemen kapatan sunucudan üç kez, 2 s arayla dener, sonra
  // ana pencereye döner (ekran yok: açılamaz); kodsuz ad hiç denemeden ana pencereye gider.
  test::GeciciDizin dizin;
  struct Durum {
    const char* ad;
    int deneme;
  };
  // The lower-case code is valid and leads to three attempts; AB23 is only four characters long,
  // so no attempt is expected.
  for (const auto& d : {Durum{"Destek-ab23cd45", 3}, Durum{"Destek-AB23", 0}}) {
    // A new listener for each name starts the count at zero.
    SayanDinleyici sunucu;
    ASSERT_NE(sunucu.kapi(), 0);
    const auto kopya = dizin.yol() / d.ad;
    std::error_code hk;
    // A hard link gives the program another name without copying it, but cannot cross file
    // systems; the copy below covers that case.
    std::filesystem::create_hard_link(test::program_yolu(), kopya, hk);
    if (hk) std::filesystem::copy_file(test::program_yolu(), kopya);
    const auto t0 = std::chrono::steady_clock::now();
    // The empty word list is what makes the file name count. The address is https, but the
    // listener closes before any TLS handshake can finish, so every attempt fails quickly.
    auto r = test::program_calistir(kopya, {},
                                    {"KESTROVA_API=https://127.0.0.1:" + std::to_string(sunucu.kapi()) + "/api",
                                     "DISPLAY", "LOCALAPPDATA=" + (dizin.yol() / "yerel").string(),
                                     "HOME=" + (dizin.yol() / "ev").string()});
    const auto sure = std::chrono::steady_clock::now() - t0;
    EXPECT_TRUE(r.hata.starts_with("Kestrova açılamadı: ")) << d.ad << ": " << r.hata;
    EXPECT_EQ(r.kod, 1) << d.ad;
    EXPECT_EQ(sunucu.sayi(), d.deneme) << d.ad;
    // Denemeler arasındaki iki bekleme.
    if (d.deneme > 1) {
      // Three attempts have two pauses of 2 s between them, so at least 4 s must pass. There is no
      // upper bound, because start-up time varies.
      EXPECT_GE(sure, std::chrono::seconds(4)) << d.ad;
    }
    EXPECT_EQ(r.hata.find("Gtk-WARNING"), std::string::npos) << r.hata;
  }
}

}  // namespace
}  // namespace kestrova
