// Aktarımın dosya sistemi yanı: güvenli adlar, yarım dosyalar, teklif kararı, yerleştirme,
// gruplar ve temizlik, klasör listesi, seçimlerin açılması.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <thread>
#include <fmt/core.h>

#include "cekirdek/aktarim/aktarim_dosya.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

using GeciciKlasor = test::GeciciDizin;

// Missing parent folders are made first, and a second call on the same path replaces the content
// instead of adding to it. Binary mode keeps the byte count equal to icerik, which the size checks
// below rely on.
void yaz(const fs::path& p, std::string_view icerik) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << icerik;
}

// A file that can't be opened reads as an empty string, so a missing file shows up as a failed
// comparison in the caller, not as an exception.
std::string oku(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(AktarimDosya, AdParcasiTemizlenir) {
  struct Durum {
    std::string girdi, beklenen;
  };
  // The rows fix an order of steps: forbidden and control characters turn into "_" first, then
  // spaces and dots are trimmed from both ends, then reserved names get the "dosya_" prefix. A
  // name that trims away to nothing, such as "..", ends up as the bare prefix. Reserved names are
  // matched without regard to case on the part before the first dot, so "aux.tar.gz" is caught
  // while "console" is not. "COM5.txt" and "LPT4" pass unchanged although "lpt3" does not.
  const std::vector<Durum> durumlar = {
      {"..", "dosya_"},
      {"...", "dosya_"},
      {"", "dosya_"},
      {"C:", "C_"},
      {"a<b>c?d|e*f\"g", "a_b_c_d_e_f_g"},
      {"  rapor.pdf\u00a0\u3000", "rapor.pdf"},
      {"a\tb\n", "a_b_"},  // denetim karakterleri kırpılmadan önce "_" olur
      {"..gizli..", "gizli"},
      {"ad.", "ad"},
      {"con.txt", "dosya_con.txt"},
      {"aux.tar.gz", "dosya_aux.tar.gz"},
      {"Nul", "dosya_Nul"},
      {"lpt3", "dosya_lpt3"},
      {"COM5.txt", "COM5.txt"},
      {"LPT4", "LPT4"},
      {"console", "console"},
      {std::string("a\x01\x1f", 3), "a__"},
      {"a\xc2\x85z", "a_z"},  // U+0085 denetim karakteri
      {"çalışma ğüşıö", "çalışma ğüşıö"},
  };
  for (const auto& d : durumlar) EXPECT_EQ(alinan_adi_temizle(d.girdi), d.beklenen) << d.girdi;
}

TEST(AktarimDosya, UzunAdParcasiKirpilir) {
  EXPECT_EQ(alinan_adi_temizle(std::string(200, 'a')), std::string(180, 'a'));
  // Çok baytlı karakterler: 180 karakter sınırı, dosya sisteminin bayt sınırını da aşmasın.
  std::string uzun;
  // "ş" takes two bytes in UTF-8, so 180 of them would make 360 bytes, more than the 255 that
  // common Linux file systems allow for one name.
  for (int i = 0; i < 200; ++i) uzun += "ş";
  const std::string sonuc = alinan_adi_temizle(uzun);
  // The byte limit wins over the character limit here: 240 bytes leave room for at most 120 of
  // these letters.
  EXPECT_LE(sonuc.size(), 240u);
  // An even length shows that the cut fell between two letters and did not split one in half,
  // which would leave invalid UTF-8 in the name.
  EXPECT_EQ(sonuc.size() % 2, 0u);
  EXPECT_EQ(sonuc.substr(0, 2), "ş");
}

TEST(AktarimDosya, GuvenliGoreliYol) {
  struct Durum {
    std::string girdi, beklenen;
  };
  // Both "/" and "\\" separate parts, and each part is cleaned like a single name. Empty and "."
  // parts vanish, which also drops a leading "/" and keeps the result relative. ".." becomes a
  // plain folder called "dosya_", so the path can't climb out of the folder it is joined to. If no
  // part is left, the result is "dosya_".
  const std::vector<Durum> durumlar = {
      {"../../x.txt", "dosya_/dosya_/x.txt"},
      {"..\\..\\x.txt", "dosya_/dosya_/x.txt"},
      {"C:\\Windows\\x", "C_/Windows/x"},
      {"/etc/passwd", "etc/passwd"},
      {"//./\\.", "dosya_"},
      {"a/./b//c/", "a/b/c"},
      {"klasor/alt/a.txt", "klasor/alt/a.txt"},
  };
  for (const auto& d : durumlar) EXPECT_EQ(guvenli_goreli_yol(d.girdi).generic_string(), d.beklenen) << d.girdi;

  std::string derin;
  // This gives 41 parts, d0 to d39 plus son.txt. The limit keeps the first 32, so the path ends at
  // d31 and the original file name is lost.
  for (int i = 0; i < 40; ++i) derin += fmt::format("d{}/", i);
  derin += "son.txt";
  const fs::path p = guvenli_goreli_yol(derin);
  EXPECT_EQ(std::distance(p.begin(), p.end()), 32);
  EXPECT_EQ(p.filename(), "d31");
}

TEST(AktarimDosya, YarimDosyaAdiTeklifinAdBoyutVeZamaniyla) {
  DosyaTeklifi a;
  a.ad = "x/rapor.pdf";
  a.boyut = 600;
  a.zaman = 1700000000;
  DosyaTeklifi b = a;
  b.kimlik = 99;
  b.aktarim = 1234;  // başka aktarımda aynı dosya: aynı yarım dosya
  EXPECT_EQ(yarim_dosya_adi(a), yarim_dosya_adi(b));
  // 20 characters come before the five of ".part". The length does not depend on the offered name,
  // which here even contains a separator.
  EXPECT_EQ(yarim_dosya_adi(a).size(), 25u);
  EXPECT_TRUE(yarim_dosya_adi(a).ends_with(".part"));
  // One second of difference in the modification time must give another name; otherwise a changed
  // source file would be continued on top of the old version's bytes.
  b.zaman += 1;
  EXPECT_NE(yarim_dosya_adi(a), yarim_dosya_adi(b));
  // The group folder is the transfer number in lowercase hex without padding. The cleanup tests
  // further down depend on this form.
  EXPECT_EQ(aktarim_klasor_adi(0xab), "ab");
}

TEST(AktarimDosya, BosYolUzantidanOnceSayiAlir) {
  GeciciKlasor k;
  EXPECT_EQ(bos_yol_bul(k.yol() / "a.txt"), k.yol() / "a.txt");
  yaz(k.yol() / "a.txt", "1");
  EXPECT_EQ(bos_yol_bul(k.yol() / "a.txt"), k.yol() / "a (2).txt");
  yaz(k.yol() / "a (2).txt", "2");
  EXPECT_EQ(bos_yol_bul(k.yol() / "a.txt"), k.yol() / "a (3).txt");
  yaz(k.yol() / "arsiv.tar.gz", "1");
  // The number goes before the last extension only, so "arsiv.tar.gz" becomes "arsiv.tar (2).gz"
  // and not "arsiv (2).tar.gz".
  EXPECT_EQ(bos_yol_bul(k.yol() / "arsiv.tar.gz"), k.yol() / "arsiv.tar (2).gz");
  yaz(k.yol() / ".bashrc", "1");
  // A leading dot does not start an extension: the whole of ".bashrc" counts as the stem and the
  // number goes to the end.
  EXPECT_EQ(bos_yol_bul(k.yol() / ".bashrc"), k.yol() / ".bashrc (2)");
  // Kırık bir bağ da "var" sayılır: içinden yazılmaz.
  fs::create_symlink(k.yol() / "yok", k.yol() / "bag");
  // A check that follows links would report this name as free, because the link's target is
  // missing. The link itself has to be looked at.
  EXPECT_EQ(bos_yol_bul(k.yol() / "bag"), k.yol() / "bag (2)");
}

TEST(AktarimDosya, YerlestirmeHicbirSeyinUzerineYazmaz) {
  GeciciKlasor k;
  yaz(k.yol() / "hedef" / "a.txt", "eski");
  yaz(k.yol() / "p1", "yeni1");
  yaz(k.yol() / "p2", "yeni2");
  // The wanted name is a request, not a promise. The caller must go on with the returned path,
  // because a taken name moves the file to the next free number.
  auto r1 = alinani_yerlestir(k.yol() / "hedef" / "a.txt", k.yol() / "p1");
  ASSERT_TRUE(r1) << r1.hata();
  EXPECT_EQ(*r1, k.yol() / "hedef" / "a (2).txt");
  auto r2 = alinani_yerlestir(k.yol() / "hedef" / "a.txt", k.yol() / "p2");
  ASSERT_TRUE(r2);
  EXPECT_EQ(*r2, k.yol() / "hedef" / "a (3).txt");
  EXPECT_EQ(oku(k.yol() / "hedef" / "a.txt"), "eski");
  EXPECT_EQ(oku(*r1), "yeni1");
  EXPECT_EQ(oku(*r2), "yeni2");
  // The source is moved, not copied, so no partial file stays behind after placing.
  EXPECT_FALSE(fs::exists(k.yol() / "p1"));
  // Üst klasörler açılır.
  yaz(k.yol() / "p3", "3");
  auto r3 = alinani_yerlestir(k.yol() / "yeni" / "alt" / "b.txt", k.yol() / "p3");
  ASSERT_TRUE(r3);
  EXPECT_EQ(oku(k.yol() / "yeni" / "alt" / "b.txt"), "3");
}

TEST(AktarimDosya, AyniAdaYarisanYerlestirmelerBirbirineYazmaz) {
  GeciciKlasor k;
  constexpr int N = 8;
  for (int i = 0; i < N; ++i) yaz(k.yol() / fmt::format("p{}", i), std::to_string(i));
  std::vector<std::thread> is;
  // The slots exist before the threads start and each thread writes only its own, so no lock is
  // needed. A placement that fails leaves its slot empty, and the loop after the joins catches
  // that.
  std::vector<fs::path> sonuclar(N);
  for (int i = 0; i < N; ++i)
    is.emplace_back([&, i] {
      auto r = alinani_yerlestir(k.yol() / "son" / "x.bin", k.yol() / ("p" + std::to_string(i)));
      if (r) sonuclar[static_cast<std::size_t>(i)] = *r;
    });
  for (auto& t : is) t.join();
  std::set<std::string> icerikler;
  for (const auto& p : sonuclar) {
    ASSERT_FALSE(p.empty());
    icerikler.insert(oku(p));
  }
  // Each source holds its own digit. If two threads had picked the same path, one content would
  // have replaced the other and the set would hold fewer than eight values.
  EXPECT_EQ(icerikler.size(), static_cast<std::size_t>(N));
}

// adet is the number of items in the whole group, not in this offer, and it decides when the group
// is complete. The time is fixed so that equal arguments give the same partial file name.
DosyaTeklifi teklif(std::uint64_t kimlik, std::uint64_t aktarim, std::uint32_t adet, std::string ad,
                    std::uint64_t boyut, bool klasor = false) {
  DosyaTeklifi t;
  t.kimlik = kimlik;
  t.aktarim = aktarim;
  t.adet = adet;
  t.ad = std::move(ad);
  t.boyut = boyut;
  t.zaman = 1700000000;
  t.saglayici_klasoru = klasor;
  return t;
}

TEST(AktarimDosya, TeklifYarimDosyaninBoyundanKabulEdilir) {
  GeciciKlasor k;
  AlmaDurumu a = alma_durumu_kur(k.yol());
  const auto t = teklif(1, 0xabc, 1, "rapor.pdf", 600);
  const fs::path yarim = k.yol() / ".parcalar" / yarim_dosya_adi(t);

  // With no partial file yet, the sender is told to start at byte 0. Judging the offer also
  // creates ".parcalar" and records the partial path under the offer's id.
  auto s = teklifi_degerlendir(a, t);
  ASSERT_TRUE(std::holds_alternative<teklif_sonuclari::Kabul>(s));
  EXPECT_EQ(std::get<teklif_sonuclari::Kabul>(s).konum, 0u);
  EXPECT_TRUE(fs::is_directory(k.yol() / ".parcalar"));
  EXPECT_EQ(a.teklifler.at(1).yarim_yol, yarim);

  yaz(yarim, std::string(400, 'x'));
  // Judging the same offer again updates its record. The 400 bytes on disk become the position
  // from which sending continues.
  s = teklifi_degerlendir(a, t);
  EXPECT_EQ(std::get<teklif_sonuclari::Kabul>(s).konum, 400u);
  EXPECT_EQ(a.teklifler.at(1).kabul_konumu, 400u);
  yaz(yarim, std::string(1000, 'x'));
  s = teklifi_degerlendir(a, t);
  // A partial file longer than the offer is capped at the offered size: 1000 bytes on disk against
  // 600 offered gives 600, so the position never lies past the end.
  EXPECT_EQ(std::get<teklif_sonuclari::Kabul>(s).konum, 600u);
  EXPECT_EQ(alinan_dosya_yolu(a, t), k.yol() / "abc" / "rapor.pdf");
}

// Paylaşılan (herkesin yazabildiği) bir yerde alma klasörünün adını başka bir hesap önceden almışsa o
// kullanılmaz: bir bağ (var olan bir klasöre ya da hiçbir yere) izlenmez, başka hesabın klasörüne
// yazılmaz; teklif nedenini söyleyen Türkçe bir metinle reddedilir ve hiçbir yerde hiçbir şey
// yaratılmaz.
TEST(AktarimDosya, PaylasilanYerdeBaskasininKoyduguKlasorKullanilmaz) {
  // Creating entries under another account needs root and a second account, so elsewhere the test
  // is skipped and does not fail.
  const auto saldirgan = test::baska_hesap();
  if (!saldirgan) GTEST_SKIP() << "kök ve nobody hesabı gerekir";
  GeciciKlasor k;
  const fs::path ortak = k.yol() / "ortak", hedef = k.yol() / "kokun";
  // The shared folder gets mode 01777, as /tmp has: other accounts may create entries in it, but
  // the sticky bit keeps them from removing foreign ones. The temporary folder above it is opened
  // to 0755 so that the other account can reach it at all.
  fs::create_directories(ortak);
  fs::create_directories(hedef);
  ::chmod(ortak.c_str(), 01777);
  ::chmod(k.yol().c_str(), 0755);
  ASSERT_EQ(test::baska_hesap_olarak(*saldirgan,
                                     [&] {
                                       int r = ::symlink(hedef.c_str(), (ortak / "bag").c_str());
                                       r |= ::symlink((ortak / "yok").c_str(), (ortak / "kirik").c_str());
                                       // The umask can take bits away from the mode given to
                                       // mkdir, so chmod sets 0777 afterwards. That leaves
                                       // ownership, not missing permission, as the reason for the
                                       // refusal.
                                       r |= ::mkdir((ortak / "yabanci").c_str(), 0777);
                                       r |= ::chmod((ortak / "yabanci").c_str(), 0777);
                                       return r == 0 ? 0 : 1;
                                     }),
            0);
  struct Durum {
    const char* ad;
    std::string metin;
  };
  const Durum durumlar[] = {
      {"bag", "bir klasör değil (bağ ya da dosya); kullanılmadı"},
      {"kirik", "bir klasör değil (bağ ya da dosya); kullanılmadı"},
      {"yabanci", fmt::format("klasörü başka bir hesaba ait (kullanıcı {}); kullanılmadı", saldirgan->uid)},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    AlmaDurumu a = alma_durumu_kur(ortak / d.ad);
    a.calistirici = dogrudan_calistirici();
    // A file offer and an empty folder offer are both tried, because each would create something
    // under the receive folder. Both must be refused with the same text before anything is made.
    for (const auto& t : {teklif(1, 9, 2, "a.txt", 10), teklif(2, 9, 2, "bos", 0, true)}) {
      auto s = teklifi_degerlendir(a, t);
      ASSERT_TRUE(std::holds_alternative<teklif_sonuclari::Red>(s));
      EXPECT_EQ(std::get<teklif_sonuclari::Red>(s).neden,
                fmt::format("klasör açılamadı: {} {}", (ortak / d.ad).string(), d.metin));
    }
    // Biten bir grubun temizliği de o klasöre dokunmaz.
    (void)aktarim_ogesini_kaydet(a, teklif(3, 10, 1, "b.txt", 1));
  }
  EXPECT_TRUE(fs::is_empty(hedef));
  // symlink_status does not follow links, so this would also notice a link at that name. Nothing
  // may have been created through "kirik", which points here.
  EXPECT_FALSE(fs::exists(fs::symlink_status(ortak / "yok")));
  EXPECT_TRUE(fs::is_empty(ortak / "yabanci"));
}

TEST(AktarimDosya, HedefliTeklifYalnizIzinliTarafta) {
  GeciciKlasor k;
  auto t = teklif(1, 7, 1, "a.txt", 3);
  t.hedef = (k.yol() / "yukle").string();
  // A fresh state does not accept uploads with a target: hedefe_yukleme has to be switched on, and
  // a runner has to be present as well. The three steps below try one condition, then the other,
  // then both.
  AlmaDurumu a = alma_durumu_kur(k.yol() / "alma");
  // Görüntüleyici: çalıştırıcısı olsa da hedefli yüklemeyi almaz.
  a.calistirici = dogrudan_calistirici();
  auto s = teklifi_degerlendir(a, t);
  ASSERT_TRUE(std::holds_alternative<teklif_sonuclari::Red>(s));
  EXPECT_EQ(std::get<teklif_sonuclari::Red>(s).neden, "Bu tarafta dosya yöneticisiyle yükleme kapalı");
  // The refusal comes before any disk work, so not even the receive folder appears.
  EXPECT_FALSE(fs::exists(k.yol() / "alma"));
  // Çalıştırıcısız host da.
  a.hedefe_yukleme = true;
  a.calistirici = nullptr;
  s = teklifi_degerlendir(a, t);
  EXPECT_TRUE(std::holds_alternative<teklif_sonuclari::Red>(s));
  // Çalıştırıcılı host alır; yol hedefin altındadır.
  a.calistirici = dogrudan_calistirici();
  s = teklifi_degerlendir(a, t);
  EXPECT_TRUE(std::holds_alternative<teklif_sonuclari::Kabul>(s));
  // An offer with a target lands directly in that folder. There is no group folder "7" in between,
  // and the receive folder plays no part.
  EXPECT_EQ(alinan_dosya_yolu(a, t), k.yol() / "yukle" / "a.txt");
}

TEST(AktarimDosya, CalistiriciIsiYapmazsaIslemYapilamadi) {
  GeciciKlasor k;
  AlmaDurumu a = alma_durumu_kur(k.yol());
  // This runner reports success without calling the work it was given. Its return value alone must
  // not count as a result, so the offer is refused.
  a.calistirici = [](const std::function<void()>&) -> Bos { return {}; };
  auto s = teklifi_degerlendir(a, teklif(1, 5, 1, "bos", 0, true));
  ASSERT_TRUE(std::holds_alternative<teklif_sonuclari::Red>(s));
  EXPECT_EQ(std::get<teklif_sonuclari::Red>(s).neden, "işlem yapılamadı");
  // When the runner itself fails, its text is passed on after the usual prefix, so the other side
  // sees the real reason.
  a.calistirici = [](const std::function<void()>&) -> Bos { return basarisiz(Hata("Bu bilgisayarda oturum açmış kullanıcı yok")); };
  s = teklifi_degerlendir(a, teklif(1, 5, 1, "bos", 0, true));
  EXPECT_EQ(std::get<teklif_sonuclari::Red>(s).neden, "klasör açılamadı: Bu bilgisayarda oturum açmış kullanıcı yok");
}

TEST(AktarimDosya, GrupSonOgeyleTamamlanirVeUstOgeleriVerir) {
  GeciciKlasor k;
  AlmaDurumu a = alma_durumu_kur(k.yol());
  const auto t1 = teklif(1, 0x10, 3, "klasor/a.txt", 1);
  const auto t2 = teklif(2, 0x10, 3, "klasor/alt/b.txt", 1);
  const auto t3 = teklif(3, 0x10, 3, "bos", 0, true);
  // A group of three reports nothing until its third item is recorded; the empty result means that
  // it is still running.
  EXPECT_FALSE(aktarim_ogesini_kaydet(a, t1));
  EXPECT_FALSE(aktarim_ogesini_kaydet(a, t2));
  // An empty folder has no data to wait for, so judging its offer creates it and counts it at
  // once. As the last item it also finishes the group, and the answer is Bitti instead of Kabul.
  auto s = teklifi_degerlendir(a, t3);
  ASSERT_TRUE(std::holds_alternative<teklif_sonuclari::Bitti>(s));
  auto liste = std::get<teklif_sonuclari::Bitti>(s).liste;
  ASSERT_TRUE(liste);
  // Three items give two entries: "klasor/a.txt" and "klasor/alt/b.txt" share the top item
  // "klasor". The two files were never written, so the list comes from the recorded names and not
  // from the disk.
  std::set<fs::path> beklenen = {k.yol() / "10" / "klasor", k.yol() / "10" / "bos"};
  EXPECT_EQ(std::set<fs::path>(liste->begin(), liste->end()), beklenen);
  EXPECT_TRUE(fs::is_directory(k.yol() / "10" / "bos"));
  EXPECT_TRUE(a.gruplar.empty());
}

TEST(AktarimDosya, YoneticidenGelenGrupTasimaKlasorunneTasinir) {
  GeciciKlasor k;
  AlmaDurumu a = alma_durumu_kur(k.yol() / "alma");
  a.tasima_klasoru = k.yol() / "indirilenler";
  yaz(k.yol() / "indirilenler" / "rapor.pdf", "eski");
  auto t = teklif(1, 0x20, 1, "rapor.pdf", 3);
  t.toplu_teslim = true;
  // The file is put where a finished download would lie, alma/20/rapor.pdf, because recording the
  // item only moves what is already there.
  yaz(alinan_dosya_yolu(a, t), "yen");
  auto liste = aktarim_ogesini_kaydet(a, t);
  ASSERT_TRUE(liste);
  ASSERT_EQ(liste->size(), 1u);
  // Moving to the target folder follows the same numbering as placing, so the older rapor.pdf
  // keeps its name and content.
  EXPECT_EQ(liste->front(), k.yol() / "indirilenler" / "rapor (2).pdf");
  EXPECT_EQ(oku(k.yol() / "indirilenler" / "rapor.pdf"), "eski");
  EXPECT_EQ(oku(liste->front()), "yen");
}

TEST(AktarimDosya, TemizlikEnYeniUcunuBirakirSurenGrubaDokunmaz) {
  GeciciKlasor k;
  AlmaDurumu a = alma_durumu_kur(k.yol());
  // Başka bir alıcının (ör. başka bir görüntüleyici sürecinin) sürmekte olan grubu.
  AlmaDurumu baska = alma_durumu_kur(k.yol());
  (void)teklifi_degerlendir(baska, teklif(50, 0xfff, 2, "x.bin", 10));
  ASSERT_TRUE(fs::is_directory(k.yol() / "fff"));
  // At 100 hours this is the oldest transfer folder, so by age it would go first. Only its
  // unfinished group, one of two items with baska still alive, can keep it.
  fs::last_write_time(k.yol() / "fff", fs::file_time_type::clock::now() - std::chrono::hours(100));

  // These names are not hex numbers or fall outside the pasted image pattern, except
  // Kestrova-pano-1.png, which stays because it is the only one of its kind.
  yaz(k.yol() / "adsiz-klasor" / "x", "1");
  yaz(k.yol() / "Kestrova-pano-1.png", "p");
  yaz(k.yol() / "baska.png", "p");
  auto simdi = fs::file_time_type::clock::now();
  for (std::uint64_t g = 1; g <= 4; ++g) {
    auto t = teklif(g, g, 1, "f.txt", 1);
    yaz(alinan_dosya_yolu(a, t), "x");
    // The ages run from 9 hours for group 1 down to 6 hours for group 4. They are set after the
    // write, which renews the folder's time, and before the item is recorded, which finishes the
    // group and starts the cleanup.
    fs::last_write_time(k.yol() / aktarim_klasor_adi(g), simdi - std::chrono::hours(10 - static_cast<int>(g)));
    (void)aktarim_ogesini_kaydet(a, t);
  }
  EXPECT_FALSE(fs::exists(k.yol() / "1"));
  for (const char* ad : {"2", "3", "4", "fff", "adsiz-klasor", ".parcalar", "baska.png", "Kestrova-pano-1.png"})
    EXPECT_TRUE(fs::exists(k.yol() / ad)) << ad;
}

TEST(AktarimDosya, TemizlikYeniYazilmisKlasoreDokunmaz) {
  // Başka bir süreç grubunu klasörü açıp kilidini almadan önce başlatmış olabilir: son dakikalarda
  // yazılmış, kilitsiz bir aktarım klasörü de silinmez. Eskileri yine silinir.
  GeciciKlasor k;
  const auto simdi = fs::file_time_type::clock::now();
  struct Klasor {
    const char* ad;
    fs::file_time_type zaman;
    bool kalir;
  };
  // All five names are valid hex, so all are candidates. With a limit of one, b1 stays as the
  // newest and b2 stays only because it is 30 seconds inside the protection period; a1 is 30
  // seconds past it and goes with the older ones.
  const Klasor klasorler[] = {
      {"b1", simdi, true},                                                          // en yeni: kalan 1
      {"b2", simdi - YENI_KLASOR_KORUMASI + std::chrono::seconds(30), true},        // az önce yazıldı
      {"a1", simdi - YENI_KLASOR_KORUMASI - std::chrono::seconds(30), false},
      {"a2", simdi - std::chrono::hours(2), false},
      {"a3", simdi - std::chrono::hours(24), false},
  };
  for (const auto& g : klasorler) {
    yaz(k.yol() / g.ad / "x", "1");
    // Writing the file inside renews the folder's time, so the age has to be set afterwards.
    fs::last_write_time(k.yol() / g.ad, g.zaman);
  }
  eskileri_temizle(k.yol(), 1);
  for (const auto& g : klasorler) EXPECT_EQ(fs::exists(k.yol() / g.ad / "x"), g.kalir) << g.ad;
}

TEST(AktarimDosya, YarimDosyaninTekYazicisiOlur) {
  GeciciKlasor k;
  const fs::path yarim = k.yol() / "a.part";
  auto ilk = yarim_dosyayi_ac(yarim);
  ASSERT_TRUE(ilk) << ilk.hata();
  ASSERT_TRUE(ilk->dosya);
  EXPECT_EQ(fs::status(yarim).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // Aynı süreçte başka bir alım (başka bir oturum) da kilidi alamaz.
  auto ikinci = yarim_dosyayi_ac(yarim);
  // A busy partial file is not an error: the call succeeds, mesgul is set and there is no file
  // handle. The lock must belong to the open file, since classic POSIX record locks would not stop
  // a second open in the same process.
  ASSERT_TRUE(ikinci) << ikinci.hata();
  EXPECT_TRUE(ikinci->mesgul);
  EXPECT_FALSE(ikinci->dosya);
  // Başka bir süreç de alamaz.
  int boru[2];
  ASSERT_EQ(::pipe(boru), 0);
  const pid_t cocuk = ::fork();
  // The child only tries the lock and reports one letter through the pipe. It leaves with _exit so
  // that destructors don't run there; otherwise it would delete the temporary folder the parent is
  // still using.
  if (cocuk == 0) {
    auto r = yarim_dosyayi_ac(yarim);
    const char c = (r && r->mesgul) ? 'm' : 'x';
    (void)::write(boru[1], &c, 1);
    ::_exit(0);
  }
  char gelen = 0;
  // The read blocks until the child has answered, so the parent still holds the lock while the
  // child tries it.
  ASSERT_EQ(::read(boru[0], &gelen, 1), 1);
  ::waitpid(cocuk, nullptr, 0);
  ::close(boru[0]);
  ::close(boru[1]);
  EXPECT_EQ(gelen, 'm');
  // Yazıcı dosyayı yerine taşıyıp kapatınca kilidi bekleyen yeni (boş) bir yarım dosya açar; taşınan
  // dosyaya dokunamaz.
  std::fputs("veri", ilk->dosya);
  std::fflush(ilk->dosya);
  // The rename happens while the lock is held and the close comes after it. In the opposite order
  // another receiver could lock the finished file under its partial name before it was moved away.
  fs::rename(yarim, k.yol() / "yerinde");
  std::fclose(ilk->dosya);
  auto ucuncu = yarim_dosyayi_ac(yarim);
  ASSERT_TRUE(ucuncu && ucuncu->dosya);
  EXPECT_EQ(fs::file_size(yarim), 0u);
  std::fclose(ucuncu->dosya);
  EXPECT_EQ(oku(k.yol() / "yerinde"), "veri");
}

TEST(AktarimDosya, PanoResimleriDeUcAdetKalir) {
  GeciciKlasor k;
  auto simdi = fs::file_time_type::clock::now();
  for (int i = 1; i <= 5; ++i) {
    const fs::path p = k.yol() / ("Kestrova-pano-" + std::to_string(i) + ".png");
    yaz(p, "p");
    // The images are 9 to 5 minutes old, number 5 being the newest. With a limit of three, numbers
    // 1 and 2 are removed.
    fs::last_write_time(p, simdi - std::chrono::minutes(10 - i));
  }
  eskileri_temizle(k.yol(), 3);
  EXPECT_FALSE(fs::exists(k.yol() / "Kestrova-pano-1.png"));
  EXPECT_FALSE(fs::exists(k.yol() / "Kestrova-pano-2.png"));
  EXPECT_TRUE(fs::exists(k.yol() / "Kestrova-pano-5.png"));
}

TEST(AktarimDosya, KlasorListesiOnceKlasorlerSirali) {
  GeciciKlasor k;
  yaz(k.yol() / "b.txt", "12345");
  yaz(k.yol() / "A.txt", "1");
  yaz(k.yol() / "ab.txt", "1");
  fs::create_directories(k.yol() / "zeta");
  fs::create_directories(k.yol() / "Alfa");
  auto r = klasoru_listele((k.yol() / "zeta" / "..").string());
  ASSERT_TRUE(r) << r.hata();
  // The listing returns the resolved path, so "zeta/.." comes back as the folder itself and the
  // caller never builds further paths on "..".
  EXPECT_EQ(r->yol, fs::canonical(k.yol()).string());
  std::vector<std::string> adlar;
  for (const auto& g : r->girdiler) adlar.push_back(g.ad);
  EXPECT_EQ(adlar, (std::vector<std::string>{"Alfa", "zeta", "A.txt", "ab.txt", "b.txt"}));
  EXPECT_TRUE(r->girdiler[0].klasor);
  EXPECT_EQ(r->girdiler[4].boyut, 5u);
  EXPECT_EQ(r->girdiler[0].boyut, 0u);

  auto yok = klasoru_listele((k.yol() / "yok").string());
  ASSERT_FALSE(yok);
  // 2 is ENOENT on Linux. The number is part of the text, so a change of wording has to keep it.
  EXPECT_NE(yok.hata().find("(os error 2)"), std::string::npos) << yok.hata();
  auto kok = klasoru_listele("");
  ASSERT_TRUE(kok);
  EXPECT_EQ(kok->yol, "");
  ASSERT_EQ(kok->girdiler.size(), 1u);
  EXPECT_TRUE(kok->girdiler[0].klasor);
}

// Bir bağ gösterdiği gibi listelenir: klasöre gideni klasör (açılınca gösterdiği listelenir), dosyaya
// gideni o dosyanın boyu ve zamanıyla; gösterdiği olmayan (kırık) bağ okunamayan bir girdidir ve
// listede yoktur. Bağı kullanıcı kendisi seçerse gösterdiği gönderilir.
TEST(AktarimDosya, BagGosterdigiGibiListelenir) {
  GeciciKlasor k;
  const fs::path l = k.yol() / "liste";
  yaz(k.yol() / "hedefler" / "rapor.pdf", std::string(1234, 'r'));
  yaz(k.yol() / "hedefler" / "klasor" / "ic.txt", "ic");
  // The target gets a time far in the past. The link was created just now, so a listing that read
  // the link's own time would not match.
  fs::last_write_time(k.yol() / "hedefler" / "rapor.pdf",
                      std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1600000000))));
  fs::create_directories(l);
  fs::create_directory_symlink(k.yol() / "hedefler" / "klasor", l / "klasorbag");
  fs::create_symlink(k.yol() / "hedefler" / "rapor.pdf", l / "dosyabag");
  fs::create_symlink(k.yol() / "yok", l / "kirik");
  auto r = klasoru_listele(l.string());
  ASSERT_TRUE(r) << r.hata();
  struct Beklenen {
    const char* ad;
    bool klasor;
    std::uint64_t boyut;
    std::uint64_t zaman;  // 0: denetlenmez
  };
  // "klasorbag" comes first although "dosyabag" is earlier by name, because a link to a folder
  // sorts as a folder. The count of two also shows that "kirik" was left out.
  const Beklenen beklenen[] = {{"klasorbag", true, 0, 0}, {"dosyabag", false, 1234, 1600000000}};
  ASSERT_EQ(r->girdiler.size(), std::size(beklenen));
  for (std::size_t i = 0; i < std::size(beklenen); ++i) {
    SCOPED_TRACE(beklenen[i].ad);
    EXPECT_EQ(r->girdiler[i].ad, beklenen[i].ad);
    EXPECT_EQ(r->girdiler[i].klasor, beklenen[i].klasor);
    EXPECT_EQ(r->girdiler[i].boyut, beklenen[i].boyut);
    if (beklenen[i].zaman) {
      EXPECT_EQ(r->girdiler[i].zaman, beklenen[i].zaman);
    }
  }
  // Klasöre giden bağ açılır: gösterdiği klasör listelenir.
  auto ic = klasoru_listele((l / "klasorbag").string());
  ASSERT_TRUE(ic) << ic.hata();
  ASSERT_EQ(ic->girdiler.size(), 1u);
  EXPECT_EQ(ic->girdiler[0].ad, "ic.txt");
  // Seçilen bağlar gösterdiklerini bağın adıyla gönderir; kırık bağ hiçbir şey.
  auto ogeler = secilenleri_listele({l / "dosyabag", l / "klasorbag", l / "kirik"}, 1, 0, true, std::nullopt);
  std::vector<std::pair<std::string, std::uint64_t>> gidenler;
  for (const auto& o : ogeler) gidenler.emplace_back(o.teklif.ad, o.teklif.boyut);
  // The names come from the links, not from their targets: "dosyabag" is sent instead of
  // "rapor.pdf", and the folder's content goes under "klasorbag/".
  EXPECT_EQ(gidenler, (std::vector<std::pair<std::string, std::uint64_t>>{{"dosyabag", 1234}, {"klasorbag/ic.txt", 2}}));
}

TEST(AktarimDosya, KlasorListesiSinirli) {
  GeciciKlasor k;
  // 5100 entries exceed the limit of 5000. The list is cut there and the call still succeeds.
  for (int i = 0; i < 5100; ++i) std::ofstream(k.yol() / fmt::format("f{}", i));
  auto r = klasoru_listele(k.yol().string());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->girdiler.size(), 5000u);
}

TEST(AktarimDosya, TurkceAdlarKucukHarfSirasiyla) {
  std::vector<DizinGirdisi> g = {{"Zil", false, 0, 0}, {"ışık", false, 0, 0}, {"İz", false, 0, 0},
                                 {"iz", true, 0, 0},   {"a", false, 0, 0},    {"ab", false, 0, 0}};
  girdileri_sirala(g);
  std::vector<std::string> adlar;
  for (const auto& x : g) adlar.push_back(x.ad);
  // "iz" klasör olduğundan önde; sonra bayt sırası (ı > z, İ → i̇).
  EXPECT_EQ(adlar, (std::vector<std::string>{"iz", "a", "ab", "İz", "Zil", "ışık"}));
}

TEST(AktarimDosya, SecimAcilirBaglarAtlanir) {
  GeciciKlasor k;
  yaz(k.yol() / "a" / "b.txt", "123");
  fs::create_directories(k.yol() / "a" / "c");
  yaz(k.yol() / "a" / "B.txt", "1");
  yaz(k.yol() / "disarida" / "gizli.txt", "s");
  // Links found inside a chosen folder are skipped, unlike a link the user picks directly.
  // Otherwise gizli.txt, which lies outside the selection, would be sent along.
  fs::create_directory_symlink(k.yol() / "disarida", k.yol() / "a" / "bag");
  fs::create_symlink(k.yol() / "disarida" / "gizli.txt", k.yol() / "a" / "dosyabag");
  yaz(k.yol() / "tek.bin", "12345");

  auto ogeler = secilenleri_listele({k.yol() / "a", k.yol() / "tek.bin", "/", k.yol() / "yok"}, 77, 5000, true,
                                    std::string("/hedef"));
  std::vector<std::string> adlar;
  for (const auto& o : ogeler) adlar.push_back(o.teklif.ad);
  // Folder "a" gets no item of its own because its files carry its name in their paths. "a/c" is
  // empty and needs one, or it would not exist on the other side. "/" and the missing path add
  // nothing.
  EXPECT_EQ(adlar, (std::vector<std::string>{"a/B.txt", "a/b.txt", "a/c", "tek.bin"}));
  ASSERT_EQ(ogeler.size(), 4u);
  for (std::size_t i = 0; i < ogeler.size(); ++i) {
    // The ids count up from the given start, 5000 to 5003, without gaps for the skipped entries.
    EXPECT_EQ(ogeler[i].teklif.kimlik, 5000 + i);
    EXPECT_EQ(ogeler[i].teklif.aktarim, 77u);
    EXPECT_EQ(ogeler[i].teklif.adet, 4u);
    // The total covers the whole group and is the same in each item: 1 + 3 + 0 + 5 = 9 bytes.
    EXPECT_EQ(ogeler[i].teklif.toplam, 9u);
    EXPECT_TRUE(ogeler[i].teklif.toplu_teslim);
    EXPECT_EQ(ogeler[i].teklif.hedef, "/hedef");
  }
  EXPECT_TRUE(ogeler[2].teklif.saglayici_klasoru);
  EXPECT_EQ(ogeler[2].teklif.boyut, 0u);
  EXPECT_EQ(ogeler[3].kaynak, k.yol() / "tek.bin");
  EXPECT_EQ(ogeler[1].teklif.boyut, 3u);

  // Sondaki ayırıcı adı silmez; yalnız kökler hiç öğe vermez.
  auto ikinci = secilenleri_listele({fs::path((k.yol() / "a").string() + "/")}, 1, 0, false, std::nullopt);
  // A path that ends in "/" has an empty filename(), so the name must be taken after removing the
  // separator. Without that the items would lose their "a/" prefix.
  ASSERT_FALSE(ikinci.empty());
  EXPECT_EQ(ikinci[0].teklif.ad, "a/B.txt");
  EXPECT_TRUE(secilenleri_listele({"/"}, 1, 0, false, std::nullopt).empty());
}

TEST(AktarimDosya, UnixSaniyesi1970OncesiSifir) {
  const auto once = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(-100)));
  // The result is unsigned, so -100 converted directly would become a huge time far in the future;
  // earlier times are held at 0.
  EXPECT_EQ(unix_saniyesi(once), 0u);
  const auto sonra = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1700000000)));
  EXPECT_EQ(unix_saniyesi(sonra), 1700000000u);
}

}  // namespace
}  // namespace kestrova
