// Oturum düzeyinde dosya aktarımı, gerçek QUIC bağlantısı üzerinde (geri döngü): teklif, kabul,
// veri akışı, özet, sonuç; kaldığı yerden sürme, bozuk yarım dosya, düşmanca adlar, hedefli
// teklif reddi, geçersiz konum, büyük aktarımın duyurusu.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "cekirdek/oturum/aktarim.hpp"
#include "kestrova/hizmet/dosya_sistemi.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/ortak/bellek_baglanti.hpp"
#include "tests/ortak/dosya_akislari.hpp"
#include "tests/ortak/gorev_calistir.hpp"
#include "tests/ortak/ham_izleyici.hpp"
#include "tests/ortak/quic_cifti.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova {
namespace {

using namespace asio::experimental::awaitable_operators;
using Metin = std::optional<std::string>;

using GeciciKlasor = test::GeciciDizin;

// std::mt19937 yields the same sequence for a given seed on any conforming library, so a failing
// comparison can be reproduced. The cast keeps the low 8 bits of each number, so the content
// covers arbitrary bytes, including zeros, and not just text.
std::string rastgele_icerik(std::size_t n, unsigned tohum) {
  std::mt19937 r(tohum);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(r());
  return s;
}

using test::oku;
using test::yaz;

// Bir oturum yanı: denetim akışı okuyucusu ve tek yönlü akış kabulcüsü aktarım koduna bağlı.
struct Yan {
  Baglanti baglanti;
  std::shared_ptr<AktarimDurumu> d;
  // This vector and gelenler are held by shared_ptr because the callbacks and the detached reader
  // coroutine keep appending after yan_kur has returned its Yan by value. Copies of a Yan
  // therefore see the same records.
  std::shared_ptr<std::vector<std::string>> satirlar = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<std::vector<OturumMesaji>> gelenler = std::make_shared<std::vector<OturumMesaji>>();
};

// Field order matters here: host_ayari and izleyici_ayari fill the first four members by position.
// A new member belongs at the end with a default value, otherwise those initialisers would shift
// onto the wrong fields.
struct YanAyari {
  std::optional<fs::path> alma;
  std::optional<fs::path> tasima;
  AktarimTarafi taraf = AktarimTarafi::Host;
  std::shared_ptr<PanoKanali> olaylar;
  // Varsa gelen veri akışları bu kadar bayttan sonra kesilir.
  std::optional<std::size_t> alim_kesme = std::nullopt;
  // Varsa her gelen denetim iletisi işlenmeden önce buna verilir.
  std::function<void(const OturumMesaji&)> ileti_kancasi = nullptr;
  // Dosya işlerinin çalıştırıcısı (yoksa doğrudan) ve alma klasörünün hazırlayıcısı.
  DosyaCalistirici calistirici = nullptr;
  AlmaKlasoruHazirlayici hazirla = nullptr;
};

// Reads one control message at a time until ileti_al yields nothing, then ends. Message handling
// is sequential: the next message is not read before the transfer code has finished with the
// current one. The parameters are taken by value because the coroutine is spawned detached and
// must own what it uses.
Gorev<void> denetim_oku(AlmaAkisi akis, std::shared_ptr<AktarimDurumu> d, std::shared_ptr<std::vector<OturumMesaji>> kayit,
                        std::function<void(const OturumMesaji&)> kanca) {
  while (true) {
    auto m = co_await test::ileti_al(akis);
    if (!m) co_return;
    // The record takes a copy, since the message itself is moved into the transfer code below.
    // Recording first also means that a test which sees the effect of a message will find the
    // message in gelenler.
    kayit->push_back(*m);
    // The hook runs after recording but before the transfer code reacts. Tests rely on this gap,
    // for example to delete a source file once its acceptance has arrived but before the sender
    // acts on it.
    if (kanca) kanca(*m);
    if (d->taraf == AktarimTarafi::Host) {
      (void)co_await host_aktarim_mesaji(d, std::move(*m));
    } else {
      (void)co_await goruntuleyici_aktarim_mesaji(d, std::move(*m));
    }
  }
}

// Bağlantının bir veri akışının ortasında koptuğu an: `kalan` bayttan sonra okuma hata verir.
// (Gerçek kopuşta alıcının ne kadar yazdığı zamanlamaya bağlı olurdu; burada tam bilinir.)
class KesilenAkis final : public OkumaYarisi {
 public:
  KesilenAkis(AlmaAkisi akis, std::size_t kalan) : akis_(std::move(akis)), kalan_(kalan) {}
  Gorev<Sonuc<std::size_t>> oku(std::span<std::uint8_t> tampon) override {
    // The break is reported as an error and not as a zero count, so the receiver meets a failed
    // read and not an ordinary end of data.
    if (kalan_ == 0) co_return basarisiz(Hata("bağlantı koptu"));
    // Shortening the buffer to the remaining budget keeps kalan_ from going below zero. With a
    // budget of 300000 and full reads of 65536, four reads leave 37856, and the fifth is offered a
    // span of just that size.
    const auto parca = tampon.first(std::min(tampon.size(), kalan_));
    auto n = co_await akis_.oku(parca);
    // A failed read leaves the budget alone and is passed on unchanged, so a genuine connection
    // error still reaches the caller.
    if (n && *n > 0) kalan_ -= *n;
    co_return n;
  }

 private:
  AlmaAkisi akis_;
  std::size_t kalan_;
};

// Splits the bidirectional stream: its sending half goes into the writer and its receiving half
// into denetim_oku. The transfer state is built between the two, because both spawned coroutines
// need y.d to exist.
Yan yan_kur(asio::any_io_executor ex, Baglanti b, CiftYonluAkis akis, const YanAyari& ayar) {
  Yan y;
  y.baglanti = b;
  AktarimKurulumu k;
  k.ex = ex;
  k.baglanti = b;
  // This writer is kept in the transfer state, and the tests also send their handmade messages
  // through it as d->yazici. Both kinds of message therefore leave on the same control stream.
  k.yazici = kilitli_yazici(ex, std::make_shared<GondermeAkisi>(akis.gonderme));
  k.taraf = ayar.taraf;
  k.alma_klasoru = ayar.alma;
  k.tasima_klasoru = ayar.tasima;
  // Without an executor in the settings, file work runs through dogrudan_calistirici. The service
  // host test is the one that supplies its own.
  k.calistirici = ayar.calistirici ? ayar.calistirici : dogrudan_calistirici();
  k.alma_klasoru_hazirla = ayar.hazirla;
  k.olaylar = ayar.olaylar;
  // The lambda captures a copy of the shared_ptr and not y, because y is a local that is about to
  // be returned. A reference to it would dangle once this function ends.
  auto satirlar = y.satirlar;
  k.satir_yazici = [satirlar](const std::string& s) { satirlar->push_back(s); };
  y.d = aktarim_durumu_kur(std::move(k));
  asio::co_spawn(ex, denetim_oku(akis.alma, y.d, y.gelenler, ayar.ileti_kancasi), asio::detached);
  test::DosyaAkisiBaslatici baslat = dosya_alimini_baslat;
  // With a cut configured, the normal starter is replaced by one that wraps the stream before
  // calling dosya_al. The wrapper is created per call, so each incoming file stream has its own
  // byte budget. That budget also covers the stream header, not just file data.
  if (const auto kesme = ayar.alim_kesme) {
    baslat = [kesme](AlmaAkisi a, std::shared_ptr<AktarimDurumu> d) {
      auto kesilen = std::make_shared<KesilenAkis>(std::move(a), *kesme);
      asio::co_spawn(d->ex, dosya_al(std::move(kesilen), d), asio::detached);
    };
  }
  asio::co_spawn(ex, test::dosya_akislarini_al(b, y.d, std::move(baslat)), asio::detached);
  return y;
}

// Holds both ends of one connection, which run in the same process. Closing is explicit through
// kapat, so a test can end one session while another stays open on the same fixture.
struct Oturum {
  Yan host;
  Yan izleyici;
  void kapat() {
    host.baglanti.kapat(0, "bitti");
    izleyici.baglanti.kapat(0, "bitti");
  }
};

class AktarimQuic : public ::testing::Test, public test::QuicCifti {
 protected:
  // The host has a receive folder but no move folder, so what it receives stays in a transfer
  // folder below "alma" unless the offer names a target.
  YanAyari host_ayari() { return YanAyari{host_klasoru.yol() / "alma", std::nullopt, AktarimTarafi::Host, nullptr}; }
  // The viewer receives into "alma" as well, but also has "indirilenler", where downloads
  // requested through the file manager end up.
  YanAyari izleyici_ayari() {
    return YanAyari{izleyici_klasoru.yol() / "alma", izleyici_klasoru.yol() / "indirilenler",
                    AktarimTarafi::Goruntuleyici, nullptr};
  }

  // Builds a connected session with the viewer side first. The host can accept the stream only
  // after something has been written on it, so the first message must be sent before
  // cift_yonlu_kabul_et is awaited; the reverse order would leave that accept waiting. Failures
  // throw, since there is no usable Oturum to return.
  Gorev<Oturum> kur(YanAyari host_ayar, YanAyari izleyici_ayar) {
    auto ex = co_await asio::this_coro::executor;
    auto cift = co_await test::baglanti_cifti_kur(host, istemci, hedef());
    // Ürünün oturumları gibi canlı tutulur: yüklü bir makinede sınamanın adımları arasında
    // bağlantı boşta kalma süresiyle kendiliğinden bitmez.
    cift.host.canli_tut();
    cift.istemci.canli_tut();
    auto ia = co_await cift.istemci.cift_yonlu_ac();
    if (!ia) throw std::runtime_error(ia.hata().zincir());
    Oturum o;
    o.izleyici = yan_kur(ex, cift.istemci, *ia, izleyici_ayar);
    // Karşı tarafın akışı görmesi için ilk ileti (aktarım kodu onu işlemez).
    OturumMesaji ilk = OturumMesaji::KareAlindi{0};
    (void)co_await o.izleyici.d->yazici(ilk);
    auto ha = co_await cift.host.cift_yonlu_kabul_et();
    if (!ha) throw std::runtime_error(ha.hata().zincir());
    o.host = yan_kur(ex, cift.host, *ha, host_ayar);
    co_return o;
  }

  // Koşulu bekler, oturumu kapatır ve kapanışın yerleşmesine izin verir.
  Gorev<void> kapat(Oturum& o) {
    // The coroutines started by yan_kur are detached, so nothing can be awaited to learn that they
    // have ended. Closing makes their pending reads fail, and the 20 ms pause gives them a turn on
    // the executor before the test goes on.
    o.kapat();
    asio::steady_timer t(co_await asio::this_coro::executor);
    t.expires_after(std::chrono::milliseconds(20));
    co_await t.async_wait(asio::use_awaitable);
  }

  // The folders belong to the fixture and not to a session. A test can call kur repeatedly and
  // find the partial files of an earlier session still on disk, which the resume tests depend on.
  GeciciKlasor host_klasoru;
  GeciciKlasor izleyici_klasoru;
};

// True when no offer sent by this side is still open. It is also true before the first offer is
// registered, so a wait needs it combined with another sign of progress, such as a result count,
// unless the offer was registered beforehand.
bool gonderim_bitti(const Yan& y) {
  return y.d->gonderilenler.ile([](auto& m) { return m.empty(); });
}

// Counts results received by this side, which the peer reported. For an upload from the viewer the
// results therefore appear on the viewer's Yan. The number is cumulative over the session, as
// gelenler is never cleared.
std::size_t sonuc_sayisi(const Yan& y) {
  std::size_t n = 0;
  for (const auto& m : *y.gelenler)
    if (m.al<OturumMesaji::DosyaSonucu>()) ++n;
  return n;
}

// Returns copies in order of arrival. Pointers into gelenler could not be kept, because the vector
// may reallocate when the next message is appended.
std::vector<OturumMesaji::DosyaSonucu> sonuclar(const Yan& y) {
  std::vector<OturumMesaji::DosyaSonucu> r;
  for (const auto& m : *y.gelenler)
    if (auto* s = m.al<OturumMesaji::DosyaSonucu>()) r.push_back(*s);
  return r;
}

// Alma klasöründe verilen öğeyi taşıyan aktarım klasörü (yarıda kalan aktarımların klasörleri
// de durur).
fs::path aktarim_klasoru(const fs::path& alma, const fs::path& oge) {
  // Skips ".parcalar", since partial files are not a finished transfer, and returns the first
  // folder holding the item. Directory iteration order is unspecified, so the item should exist in
  // just one transfer folder. Without a match the result is an empty path, and lookups built on it
  // become relative and fail.
  for (const auto& g : fs::directory_iterator(alma))
    if (g.is_directory() && g.path().filename() != ".parcalar" && fs::exists(g.path() / oge)) return g.path();
  return {};
}

// Sends a tree to the host and then downloads the host's received copy back. The second half thus
// works on files that went through the receiving code, and a loss in either direction shows up in
// the final comparison.
TEST_F(AktarimQuic, AgacIkiYondeGider) {
  const fs::path kaynak = izleyici_klasoru.yol() / "kaynak";
  // The extra 17 bytes make the size 3145745, which is not a multiple of any power-of-two block,
  // so the last piece of the file is a short one.
  const std::string buyuk = rastgele_icerik(3 * 1024 * 1024 + 17, 1);
  yaz(kaynak / "agac" / "buyuk.bin", buyuk);
  yaz(kaynak / "agac" / "alt" / "k.txt", "küçük");
  yaz(kaynak / "agac" / "sifir", "");
  fs::create_directories(kaynak / "agac" / "bos");

  test::gorev_calistir([&]() -> Gorev<int> {
    YanAyari ha_ = host_ayari(), ia_ = izleyici_ayari();
    Oturum o = co_await kur(ha_, ia_);
    // Görüntüleyiciden hosta (pencereye bırakılmış gibi: hedefsiz, yöneticiden değil).
    {
      YuklemeIstegi istek_{{(kaynak / "agac").string()}, std::nullopt, false};
      co_await yukleme_istegini_isle(o.izleyici.d, std::move(istek_));
    }
    // Four results are expected: the three files and the empty folder "bos". The folder "alt"
    // gives no result of its own, because it comes into being with the file inside it.
    KOSUL_BEKLE([&] { return sonuc_sayisi(o.izleyici) == 4 && gonderim_bitti(o.izleyici); });
    for (const auto& s : sonuclar(o.izleyici)) EXPECT_TRUE(s.basarili) << s.hata.value_or("");
    const fs::path gelen = aktarim_klasoru(host_klasoru.yol() / "alma", "agac");
    EXPECT_TRUE(oku(gelen / "agac" / "buyuk.bin") == buyuk) << "içerik farklı";
    EXPECT_EQ(oku(gelen / "agac" / "alt" / "k.txt"), "küçük");
    EXPECT_TRUE(fs::is_regular_file(gelen / "agac" / "sifir"));
    EXPECT_EQ(fs::file_size(gelen / "agac" / "sifir"), 0u);
    EXPECT_TRUE(fs::is_directory(gelen / "agac" / "bos"));
    // Counters are in bytes, not characters: "küçük" takes 8 bytes in UTF-8, so the total is
    // 3145745 + 8 = 3145753. The empty file and the empty folder add nothing.
    EXPECT_EQ(o.izleyici.d->ilerleme->gonderilen_bayt.load(), buyuk.size() + std::string("küçük").size());
    EXPECT_EQ(o.host.d->ilerleme->alinan_bayt.load(), buyuk.size() + std::string("küçük").size());

    // Hosttan görüntüleyiciye, dosya yöneticisinden indirme: sonunda indirilenler klasörüne taşınır.
    OturumMesaji indir = OturumMesaji::IndirIste{{(gelen / "agac").string()}};
    (void)co_await o.izleyici.d->yazici(indir);
    KOSUL_BEKLE([&] { return sonuc_sayisi(o.host) == 4 && gonderim_bitti(o.host); });
    // The result count on the host does not show that the viewer has finished putting the tree in
    // its download folder, so son_alinan is awaited as well before the folder is examined.
    KOSUL_BEKLE([&] { return o.izleyici.d->ilerleme->son_alinan.oku().has_value(); });
    const fs::path indirilen = izleyici_klasoru.yol() / "indirilenler" / "agac";
    EXPECT_TRUE(oku(indirilen / "buyuk.bin") == buyuk) << "içerik farklı";
    EXPECT_EQ(oku(indirilen / "alt" / "k.txt"), "küçük");
    EXPECT_TRUE(fs::is_directory(indirilen / "bos"));
    EXPECT_EQ(o.izleyici.d->ilerleme->son_alinan.oku(), std::optional<std::string>("agac"));
    co_await kapat(o);
    co_return 0;
  });
}

// Hizmetin hostu (kök) dosyaları oturum kullanıcısı için alır: paylaşılan klasörde onun kendi
// klasörüne, onun kimliğiyle; yarım dosyalar, aktarım klasörleri ve yerine konan dosyalar onundur ve
// kullanıcının klasöründe kökün yarattığı hiçbir şey yoktur. Dosya yöneticisinden kullanıcının
// klasörüne yükleme de onun olur.
TEST_F(AktarimQuic, HizmetHostundaAlinanlarOturumKullanicisininOlur) {
  // Without root the process could neither create the account nor hand files over to another user,
  // so the test is skipped and not failed. The same applies when the account cannot be created.
  if (geteuid() != 0) GTEST_SKIP() << "kök gerekir";
  test::GeciciKullanici kullanici{host_klasoru.yol()};
  if (!kullanici.hazir()) GTEST_SKIP() << "hesap yaratılamadı (useradd yok)";
  test::OrtamDegiskeni oturum{"KESTROVA_OTURUM_KULLANICISI", kullanici.ad()};
  test::OrtamDegiskeni oturum_no{"KESTROVA_OTURUM", std::nullopt};
  ::chmod(host_klasoru.yol().c_str(), 0755);
  const fs::path genel = host_klasoru.yol() / "genel" / "Kestrova";
  // The receiving folder is expected directly under the shared one and named after the numeric
  // user id, not the user name.
  const fs::path kullanicinin = genel / std::to_string(kullanici.uid());
  const fs::path masaustu = kullanici.ev() / "Masaustu";
  const fs::path kaynak = izleyici_klasoru.yol() / "kaynak";
  const std::string buyuk = rastgele_icerik(3 * 1024 * 1024 + 5, 7);
  yaz(kaynak / "agac" / "buyuk.bin", buyuk);
  yaz(kaynak / "agac" / "alt" / "k.txt", "küçük");
  yaz(kaynak / "not.txt", "not");

  test::gorev_calistir([&]() -> Gorev<int> {
    YanAyari ha_ = host_ayari(), ia_ = izleyici_ayari();
    // These three settings turn the ordinary host into the service variant: a shared receive
    // folder, file work through the host's own executor, and a preparer that sets up the user's
    // folder inside the shared one.
    ha_.alma = genel;
    ha_.calistirici = host_dosya_calistiricisi(true);
    ha_.hazirla = host_alma_klasoru_hazirlayicisi(true, genel);
    Oturum o = co_await kur(ha_, ia_);
    {
      YuklemeIstegi istek_{{(kaynak / "agac").string()}, std::nullopt, false};
      co_await yukleme_istegini_isle(o.izleyici.d, std::move(istek_));
    }
    // Two results this time, as the tree holds two files and no empty folder. The later wait for
    // three includes these two, because results accumulate over the session.
    KOSUL_BEKLE([&] { return sonuc_sayisi(o.izleyici) == 2 && gonderim_bitti(o.izleyici); });
    {
      YuklemeIstegi istek_{{(kaynak / "not.txt").string()}, masaustu.string(), true};
      co_await yukleme_istegini_isle(o.izleyici.d, std::move(istek_));
    }
    KOSUL_BEKLE([&] { return sonuc_sayisi(o.izleyici) == 3 && gonderim_bitti(o.izleyici); });
    for (const auto& s : sonuclar(o.izleyici)) EXPECT_TRUE(s.basarili) << s.hata.value_or("");
    co_await kapat(o);
    co_return 0;
  });
  const fs::path gelen = aktarim_klasoru(kullanicinin, "agac");
  // ASSERT macros expand to a plain return, which is not allowed inside a coroutine. That is why
  // the coroutine bodies use EXPECT, with a co_return where going on makes no sense, and the
  // ASSERT checks come after gorev_calistir.
  ASSERT_FALSE(gelen.empty());
  EXPECT_TRUE(oku(gelen / "agac" / "buyuk.bin") == buyuk) << "içerik farklı";
  EXPECT_EQ(oku(gelen / "agac" / "alt" / "k.txt"), "küçük");
  EXPECT_EQ(oku(masaustu / "not.txt"), "not");
  // Paylaşılan klasör kökün ve yalnız onun yazabildiği; içindeki kullanıcı klasörü ve altındaki her
  // şey kullanıcının.
  struct stat st {};
  ASSERT_EQ(::lstat(genel.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  // st_mode also carries the file type bits. Masking with 07777 leaves the permission, setuid,
  // setgid and sticky bits, so the comparison would also notice an unexpected special bit.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ASSERT_EQ(::lstat(kullanicinin.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kullanici.uid());
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  std::size_t sayilan = 0;
  for (const auto& g : fs::recursive_directory_iterator(kullanicinin)) {
    // lstat reports on the entry itself. With stat, a symbolic link would be judged by the owner
    // of its target.
    ASSERT_EQ(::lstat(g.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kullanici.uid()) << g.path();
    ++sayilan;
  }
  // Guards against the loop passing because it visited almost nothing. The lower bound leaves room
  // for additional entries.
  EXPECT_GE(sayilan, 5u);  // .parcalar, aktarım klasörü, agac, alt, dosyalar
  ASSERT_EQ(::lstat((masaustu / "not.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kullanici.uid());
}

TEST_F(AktarimQuic, YarimDosyaKaldigiYerdenSurer) {
  const fs::path kaynak = izleyici_klasoru.yol() / "kaynak" / "veri.bin";
  const std::string icerik = rastgele_icerik(2 * 1024 * 1024, 2);
  yaz(kaynak, icerik);

  test::gorev_calistir([&]() -> Gorev<int> {
    // Önce bağlantı aktarımın ortasında kesilir. Alıcının sonucu gelince yarım dosya son hâlindedir
    // (alım bitmiş, dosyası kapanmıştır).
    {
      YanAyari ha_ = host_ayari(), ia_ = izleyici_ayari();
      // The limit counts bytes read from the stream, including its header, so the partial file
      // must end up smaller than 300000 bytes. The strict comparison below checks that.
      ha_.alim_kesme = 300000;
      Oturum o = co_await kur(ha_, ia_);
      {
        YuklemeIstegi istek_{{kaynak.string()}, std::nullopt, false};
        co_await yukleme_istegini_isle(o.izleyici.d, std::move(istek_));
      }
      KOSUL_BEKLE([&] { return sonuc_sayisi(o.izleyici) == 1; });
      auto s = sonuclar(o.izleyici);
      EXPECT_FALSE(s.at(0).basarili);
      co_await kapat(o);
    }
    const fs::path parcalar = host_klasoru.yol() / "alma" / ".parcalar";
    std::uint64_t yarim_boy = 0;
    // One transfer was interrupted, so one partial file is expected here. If there is none,
    // yarim_boy stays 0 and the next check fails.
    for (const auto& g : fs::directory_iterator(parcalar)) yarim_boy = fs::file_size(g.path());
    EXPECT_GT(yarim_boy, 0u);
    EXPECT_LT(yarim_boy, 300000u);
    // Yeniden teklif: kabul, yarım dosyanın boyundan.
    {
      // A fresh session on the same folders, this time without a cut. Its transfer state is new,
      // so resuming can draw on nothing but the partial file on disk.
      YanAyari ha_ = host_ayari(), ia_ = izleyici_ayari();
      Oturum o = co_await kur(ha_, ia_);
      {
        YuklemeIstegi istek_{{kaynak.string()}, std::nullopt, false};
        co_await yukleme_istegini_isle(o.izleyici.d, std::move(istek_));
      }
      KOSUL_BEKLE([&] { return sonuc_sayisi(o.izleyici) == 1; });
      std::optional<std::uint64_t> konum;
      for (const auto& m : *o.izleyici.gelenler)
        if (auto* k = m.al<OturumMesaji::DosyaKabul>()) konum = k->konum;
      EXPECT_TRUE(konum);
      if (!konum) co_return 1;
      EXPECT_GT(*konum, 0u);
      // The accepted position may be below the partial size but not above it, since going beyond
      // would leave a gap. Zero is ruled out by the check before, because it would mean a restart.
      EXPECT_LE(*konum, yarim_boy);
      auto s = sonuclar(o.izleyici);
      EXPECT_TRUE(s.at(0).basarili) << s.at(0).hata.value_or("");
      // Yalnız eksik kısım aktarıldı.
      EXPECT_EQ(o.host.d->ilerleme->alinan_bayt.load(), icerik.size());
      const fs::path gelen = aktarim_klasoru(host_klasoru.yol() / "alma", "veri.bin");
      EXPECT_TRUE(oku(gelen / "veri.bin") == icerik) << "içerik farklı";
      EXPECT_TRUE(fs::is_empty(parcalar));
      co_await kapat(o);
    }
    co_return 0;
  });
}

TEST_F(AktarimQuic, BozukYarimDosyaSilinirSonrakiTeklifSifirdanBaslar) {
  const fs::path kaynak = izleyici_klasoru.yol() / "kaynak" / "v.bin";
  const std::string icerik = rastgele_icerik(700000, 3);
  yaz(kaynak, icerik);
  // This offer is never sent. It exists to compute the name under which the receiver will look for
  // a partial file, and therefore needs the same name, size and modification time as the real
  // upload. The time must be read after the file has been written.
  DosyaTeklifi t;
  t.ad = "v.bin";
  t.boyut = icerik.size();
  t.zaman = unix_saniyesi(fs::last_write_time(kaynak));
  const fs::path yarim = host_klasoru.yol() / "alma" / ".parcalar" / yarim_dosya_adi(t);
  std::string bozuk = icerik.substr(0, 1000);
  // One flipped bit within the kept prefix is enough to make the digest differ. The planted file
  // is 1000 + 800000 = 801000 bytes long, against 700000 offered.
  bozuk[10] ^= 1;
  // Teklif edilen boydan uzun yarım dosya: boyuna kesilir, bozuk kısım özeti tutturmaz.
  yaz(yarim, bozuk + std::string(800000, 'z'));

  test::gorev_calistir([&]() -> Gorev<int> {
    YanAyari ha_ = host_ayari(), ia_ = izleyici_ayari();
    Oturum o = co_await kur(ha_, ia_);
    {
      YuklemeIstegi istek_{{kaynak.string()}, std::nullopt, false};
      co_await yukleme_istegini_isle(o.izleyici.d, std::move(istek_));
    }
    KOSUL_BEKLE([&] { return sonuc_sayisi(o.izleyici) == 1; });
    auto s = sonuclar(o.izleyici);
    EXPECT_FALSE(s.at(0).basarili);
    EXPECT_EQ(s.at(0).hata, Metin("v.bin bozuk geldi (SHA-256 tutmadı)"));
    EXPECT_EQ(o.izleyici.d->ilerleme->mesaj.oku(), Metin("v.bin bozuk geldi (SHA-256 tutmadı)"));
    // Deleting the partial file is what allows recovery. If it stayed, the next offer would resume
    // from the same damaged bytes and fail again.
    EXPECT_FALSE(fs::exists(yarim));
    // Aynı dosyanın yeni teklifi 0'dan başlar ve tutar.
    {
      YuklemeIstegi istek_{{kaynak.string()}, std::nullopt, false};
      co_await yukleme_istegini_isle(o.izleyici.d, std::move(istek_));
    }
    KOSUL_BEKLE([&] { return sonuc_sayisi(o.izleyici) == 2; });
    s = sonuclar(o.izleyici);
    EXPECT_TRUE(s.at(1).basarili) << s.at(1).hata.value_or("");
    std::vector<std::uint64_t> konumlar;
    for (const auto& m : *o.izleyici.gelenler)
      if (auto* k = m.al<OturumMesaji::DosyaKabul>()) konumlar.push_back(k->konum);
    // The first position equals the full 700000 bytes: the overlong partial file was cut to the
    // offered size, so no data was left to send and the digest decided. The second is 0, since the
    // partial file was gone by then.
    EXPECT_EQ(konumlar, (std::vector<std::uint64_t>{icerik.size(), 0}));
    co_await kapat(o);
    co_return 0;
  });
}

// Karşı taraf gibi davranıp elle teklif eder: kaynak, teklifin adından bağımsızdır.
Gorev<void> elle_teklif_et(Yan& gonderen, DosyaTeklifi t, fs::path kaynak) {
  // The offer is registered before it is sent, because the sender needs this entry to find the
  // source when the acceptance comes back. As the source path is stored separately, t.ad can be
  // any string.
  gonderen.d->gonderilenler.ile([&](auto& m) { m[t.kimlik] = gonderilen_teklif(*gonderen.d, kaynak, t); });
  OturumMesaji m = t;
  (void)co_await gonderen.d->yazici(m);
}

TEST_F(AktarimQuic, DusmancaAdlarAlmaKlasorununIcindeKalir) {
  const fs::path kaynak = izleyici_klasoru.yol() / "k.txt";
  yaz(kaynak, "abc");
  std::string derin;
  // Yields a path with 40 nested folders and a file at the end, to exercise depth and not just odd
  // characters.
  for (int i = 0; i < 40; ++i) derin += "d/";
  derin += "x.txt";
  const std::vector<std::string> adlar = {"../../x", "..\\..\\kacis.txt", "/etc/kestrova-deneme", "con.txt",
                                          "C:\\Windows\\x", derin, "....", "a/../../../b"};

  test::gorev_calistir([&]() -> Gorev<int> {
    YanAyari ha_ = host_ayari(), ia_ = izleyici_ayari();
    Oturum o = co_await kur(ha_, ia_);
    for (std::size_t i = 0; i < adlar.size(); ++i) {
      DosyaTeklifi t;
      // The id is the key in gonderilenler and must differ for each offer. The transfer number is
      // shared, so the files land together in one transfer folder, whose name is the number in
      // hexadecimal: 0x55 becomes "55".
      t.kimlik = 100 + i;
      t.aktarim = 0x55;
      t.adet = static_cast<std::uint32_t>(adlar.size());
      // Each offer carries the same 3-byte source, so eight names announce a total of 24 bytes.
      t.toplam = 3 * adlar.size();
      t.ad = adlar[i];
      t.boyut = 3;
      co_await elle_teklif_et(o.izleyici, t, kaynak);
    }
    KOSUL_BEKLE([&] { return sonuc_sayisi(o.izleyici) == adlar.size(); });
    for (const auto& s : sonuclar(o.izleyici)) EXPECT_TRUE(s.basarili) << s.hata.value_or("");
    co_await kapat(o);
    co_return 0;
  });
  const fs::path alma = fs::canonical(host_klasoru.yol() / "alma");
  std::size_t dosya = 0;
  for (const auto& g : fs::recursive_directory_iterator(host_klasoru.yol())) {
    if (!g.is_regular_file()) continue;
    ++dosya;
    const fs::path p = fs::canonical(g.path());
    // Compares path components and not characters: if alma is a prefix of p, std::mismatch runs
    // through it to the end. A sibling such as "alma2" would not pass. Files found below
    // host_klasoru have at least as many components as alma, which the three-iterator form
    // requires of the second range.
    EXPECT_TRUE(std::mismatch(alma.begin(), alma.end(), p.begin()).first == alma.end()) << p;
  }
  // The count must equal the number of names. Two names mapped to the same file would lower it,
  // and a file written outside the temporary folder would be missing from it.
  EXPECT_EQ(dosya, adlar.size());
  EXPECT_FALSE(fs::exists("/etc/kestrova-deneme"));
  // Shows the mapping for three of the names: each ".." component becomes "dosya_", a name
  // reserved on Windows gets that prefix, and an absolute path loses its leading slash and
  // continues below the transfer folder.
  EXPECT_TRUE(fs::exists(alma / "55" / "dosya_" / "dosya_" / "x"));
  EXPECT_TRUE(fs::exists(alma / "55" / "dosya_con.txt"));
  EXPECT_TRUE(fs::exists(alma / "55" / "etc" / "kestrova-deneme"));
}

TEST_F(AktarimQuic, HedefliTeklifGoruntuleyicideReddedilir) {
  const fs::path kaynak = host_klasoru.yol() / "k.txt";
  yaz(kaynak, "abc");
  const fs::path hedef = izleyici_klasoru.yol() / "buraya-yazilmamali";

  test::gorev_calistir([&]() -> Gorev<int> {
    YanAyari ha_ = host_ayari(), ia_ = izleyici_ayari();
    Oturum o = co_await kur(ha_, ia_);
    DosyaTeklifi t;
    t.kimlik = 1;
    t.aktarim = 9;
    t.adet = 1;
    t.ad = "k.txt";
    t.boyut = 3;
    t.hedef = hedef.string();
    co_await elle_teklif_et(o.host, t, kaynak);
    // The entry was registered by elle_teklif_et before sending, so an empty map here means that
    // the refusal has arrived and closed the offer.
    KOSUL_BEKLE([&] { return gonderim_bitti(o.host); });
    EXPECT_EQ(o.host.d->ilerleme->mesaj.oku(), Metin("Reddedildi: Bu tarafta dosya yöneticisiyle yükleme kapalı"));
    EXPECT_EQ(*o.host.satirlar, std::vector<std::string>{"dosya reddedildi: Bu tarafta dosya yöneticisiyle yükleme kapalı"});
    // Görüntüleyiciden hosta aynısı dosya yöneticisinin yüklemesidir ve hedefe iner.
    t.hedef = (host_klasoru.yol() / "yukleme").string();
    yaz(izleyici_klasoru.yol() / "u.txt", "xyz");
    const fs::path u = izleyici_klasoru.yol() / "u.txt";
    co_await elle_teklif_et(o.izleyici, t, u);
    KOSUL_BEKLE([&] { return sonuc_sayisi(o.izleyici) == 1; });
    co_await kapat(o);
    co_return 0;
  });
  EXPECT_FALSE(fs::exists(hedef));
  EXPECT_EQ(oku(host_klasoru.yol() / "yukleme" / "k.txt"), "xyz");
}

TEST_F(AktarimQuic, KabulEdilenKonumunOtesiGecersiz) {
  test::gorev_calistir([&]() -> Gorev<int> {
    YanAyari ha_ = host_ayari(), ia_ = izleyici_ayari();
    Oturum o = co_await kur(ha_, ia_);
    DosyaTeklifi t;
    t.kimlik = 5;
    t.aktarim = 6;
    t.adet = 1;
    t.ad = "z.bin";
    // Sıfırla doldurulursa 64 MiB'lık dosya kalırdı (daha büyüğü boş yer denetiminde reddedilir).
    t.boyut = 64ull << 20;
    // The offer is written directly and not through elle_teklif_et, so the viewer has no source
    // registered for id 5 and the test can supply the data stream itself.
    OturumMesaji m = t;
    (void)co_await o.izleyici.d->yazici(m);
    // The data stream must not be opened before the acceptance: the case under test is a header
    // that contradicts a position already agreed upon.
    KOSUL_BEKLE([&] {
      for (const auto& g : *o.izleyici.gelenler)
        if (g.al<OturumMesaji::DosyaKabul>()) return true;
      return false;
    });
    // Elle veri akışı: kabul edilen 0 yerine dev bir konum.
    auto akis = co_await o.izleyici.baglanti.tek_yonlu_ac();
    EXPECT_TRUE(akis);
    Baytlar govde;
    // The position 67108854 lies inside the offered 67108864 bytes, so a check against the file
    // size alone would let it through. It is wrong because the accepted position was 0.
    akis_basligi_kodla(DosyaAkisBasligi{5, (64ull << 20) - 10}, govde);
    // Akış türü (2) ve uzunluk önekli başlık.
    Baytlar bas(1, 2);
    const auto cerceve = test::ham_cerceve(govde);
    // Makes room behind the type byte and copies the framed header there, so that both leave in
    // one write.
    bas.resize(1 + cerceve.size());
    std::copy(cerceve.begin(), cerceve.end(), bas.begin() + 1);
    (void)co_await akis->yaz(bas);
    KOSUL_BEKLE([&] { return sonuc_sayisi(o.izleyici) == 1; });
    auto s = sonuclar(o.izleyici);
    EXPECT_FALSE(s.at(0).basarili);
    EXPECT_EQ(s.at(0).hata, Metin("geçersiz konum"));
    co_await kapat(o);
    co_return 0;
  });
  // file_size gives the logical length, so even a sparse file stretched to the claimed position
  // would show up here with about 64 MiB.
  for (const auto& g : fs::recursive_directory_iterator(host_klasoru.yol()))
    if (g.is_regular_file()) {
      EXPECT_LT(g.file_size(), 1024u) << g.path();
    }
}

// Follows a clipboard transfer above the threshold: the host first announces a summary, the viewer
// asks for it, and only then do offers go out. The viewer's stage moves from 1 to 2, while the
// host's own summary stays at 0.
TEST_F(AktarimQuic, BuyukPanoAktarimiIstenenceGonderilir) {
  const fs::path kaynak = host_klasoru.yol() / "kopyalanan";
  // Seyrek dosyalar: 200 MiB'ın bir bayt üstü.
  yaz(kaynak / "a.bin", "");
  // Growing an empty file with resize_file gives it its length without writing the content, so the
  // test stays quick. The one-byte second file lifts the total to threshold + 1.
  fs::resize_file(kaynak / "a.bin", AKTARIM_OZETI_ESIGI);
  yaz(kaynak / "b.bin", "1");
  auto izleyici = izleyici_ayari();
  izleyici.alma.reset();  // veri aktarılmasın: görüntüleyici teklifleri reddeder

  test::gorev_calistir([&]() -> Gorev<int> {
    YanAyari ha_ = host_ayari(), ia_ = izleyici;
    Oturum o = co_await kur(ha_, ia_);
    {
      std::vector<std::string> yollar_{kaynak.string()};
      co_await pano_dosyalarini_gonder(o.host.d, std::move(yollar_));
    }
    KOSUL_BEKLE([&] { return o.izleyici.d->ilerleme->ozet.oku().asama == 1; });
    const auto ozet = o.izleyici.d->ilerleme->ozet.oku();
    EXPECT_EQ(ozet.toplam, AKTARIM_OZETI_ESIGI + 1);
    EXPECT_EQ(ozet.adet, 2u);
    EXPECT_EQ(o.host.d->ilerleme->ozet.oku().asama, 0);
    for (const auto& m : *o.izleyici.gelenler) EXPECT_FALSE(m.al<OturumMesaji::DosyaTeklifi>());
    // Görüntüleyicinin kullanıcısı ister: AktarimIste gider, host teklif eder.
    o.izleyici.d->ilerleme->istek.ver();
    // Neither condition is enough alone. The sent map is already empty before the request takes
    // effect, and the message appears with the first refusal, while the second offer may still be
    // open.
    KOSUL_BEKLE([&] { return o.host.d->ilerleme->mesaj.oku().has_value() && gonderim_bitti(o.host); });
    EXPECT_EQ(o.host.d->ilerleme->mesaj.oku(), Metin("Reddedildi: Bu tarafta dosya alma kapalı"));
    std::size_t teklifler = 0;
    for (const auto& m : *o.izleyici.gelenler)
      if (m.al<OturumMesaji::DosyaTeklifi>()) ++teklifler;
    EXPECT_EQ(teklifler, 2u);
    EXPECT_EQ(o.izleyici.d->ilerleme->ozet.oku().asama, 2);
    // İkinci istek bir şey teklif etmez.
    OturumMesaji yine = OturumMesaji::AktarimBitti{ozet.aktarim};
    (void)co_await o.izleyici.d->yazici(yine);
    co_await kapat(o);
    teklifler = 0;
    for (const auto& m : *o.izleyici.gelenler)
      if (m.al<OturumMesaji::DosyaTeklifi>()) ++teklifler;
    EXPECT_EQ(teklifler, 2u);
    co_return 0;
  });
}

TEST_F(AktarimQuic, EsikteKiPanoAktarimiHemenTeklifEdilir) {
  const fs::path kaynak = host_klasoru.yol() / "esik.bin";
  yaz(kaynak, "");
  // Exactly at the threshold, one byte less than in the previous test. Together the two pin down
  // the comparison: a transfer is announced when its total exceeds the threshold, and offered at
  // once when it equals it.
  fs::resize_file(kaynak, AKTARIM_OZETI_ESIGI);
  auto izleyici = izleyici_ayari();
  izleyici.alma.reset();
  test::gorev_calistir([&]() -> Gorev<int> {
    YanAyari ha_ = host_ayari(), ia_ = izleyici;
    Oturum o = co_await kur(ha_, ia_);
    {
      std::vector<std::string> yollar_{kaynak.string()};
      co_await pano_dosyalarini_gonder(o.host.d, std::move(yollar_));
    }
    KOSUL_BEKLE([&] { return o.host.d->ilerleme->mesaj.oku().has_value(); });
    // Stage 2 is reached without any request from the viewer, which shows that the transfer did
    // not wait for one.
    EXPECT_EQ(o.izleyici.d->ilerleme->ozet.oku().asama, 2);
    co_await kapat(o);
    co_return 0;
  });
}

TEST_F(AktarimQuic, PanoDosyalariBitinceIsciyeGider) {
  const fs::path kaynak = izleyici_klasoru.yol() / "pano.txt";
  yaz(kaynak, "panodan");
  auto host = host_ayari();
  // The settings are copied into the session, but the channel is shared through its pointer. The
  // test can therefore take events from host.olaylar while the session puts them in.
  host.olaylar = std::make_shared<PanoKanali>();
  test::gorev_calistir([&]() -> Gorev<int> {
    YanAyari ha_ = host, ia_ = izleyici_ayari();
    Oturum o = co_await kur(ha_, ia_);
    {
      std::vector<std::string> yollar_{kaynak.string()};
      co_await pano_dosyalarini_gonder(o.izleyici.d, std::move(yollar_));
    }
    KOSUL_BEKLE([&] { return sonuc_sayisi(o.izleyici) == 1; });
    std::optional<PanoDegisikligi> oge;
    // The result is stored from within the condition because hemen_al takes the item out of the
    // channel. Calling it again after the wait would not return the same item.
    KOSUL_BEKLE([&] { return (oge = host.olaylar->hemen_al()).has_value(); });
    if (oge) {
      auto* d = std::get_if<PanoDegisikligi::Dosyalar>(&oge->deger);
      EXPECT_TRUE(d);
      // The size is checked before indexing, since a failed EXPECT does not stop the coroutine.
      // The path is the host's received copy, so its content is read and compared, not its name.
      if (d && d->yollar.size() == 1) {
        EXPECT_EQ(oku(d->yollar[0]), "panodan");
      }
    }
    // Karşıdan gelen Pano içeriği de aynı kanala.
    OturumMesaji p = OturumMesaji::Pano{PanoIcerigi{PanoIcerigi::Metin{"merhaba"}}};
    (void)co_await o.izleyici.d->yazici(p);
    KOSUL_BEKLE([&] { return (oge = host.olaylar->hemen_al()).has_value(); });
    if (oge) {
      EXPECT_EQ(std::get<PanoIcerigi>(oge->deger), PanoIcerigi{PanoIcerigi::Metin{"merhaba"}});
    }
    co_await kapat(o);
    co_return 0;
  });
}

TEST_F(AktarimQuic, KlasorIstegiYanitlanir) {
  yaz(host_klasoru.yol() / "gez" / "a.txt", "1");
  fs::create_directories(host_klasoru.yol() / "gez" / "alt");
  test::gorev_calistir([&]() -> Gorev<int> {
    YanAyari ha_ = host_ayari(), ia_ = izleyici_ayari();
    Oturum o = co_await kur(ha_, ia_);
    OturumMesaji iste = OturumMesaji::KlasorIste{(host_klasoru.yol() / "gez").string()};
    (void)co_await o.izleyici.d->yazici(iste);
    OturumMesaji yok = OturumMesaji::KlasorIste{(host_klasoru.yol() / "yok").string()};
    (void)co_await o.izleyici.d->yazici(yok);
    std::vector<OturumMesaji::KlasorListesi> listeler;
    KOSUL_BEKLE([&] {
      // The condition is evaluated repeatedly and rebuilds the list from the full record. Without
      // clearing it, answers seen in an earlier round would be counted twice.
      listeler.clear();
      for (const auto& m : *o.izleyici.gelenler)
        if (auto* l = m.al<OturumMesaji::KlasorListesi>()) listeler.push_back(*l);
      return listeler.size() == 2;
    });
    co_await kapat(o);
    for (const auto& l : listeler) {
      // The answers are told apart by their error field and not by position, so the check does not
      // depend on which request is answered first.
      if (l.hata) {
        EXPECT_NE(l.hata->find("os error"), std::string::npos);
        EXPECT_TRUE(l.girdiler.empty());
      } else {
        EXPECT_EQ(l.girdiler.size(), 2u);
        if (l.girdiler.size() != 2) continue;
        // Folders come before files. Plain byte order would put "a.txt" first, because '.' sorts
        // before 'l', so this pair can tell the two orderings apart.
        EXPECT_EQ(l.girdiler[0].ad, "alt");
        EXPECT_EQ(l.girdiler[1].ad, "a.txt");
      }
    }
    co_return 0;
  });
}

TEST_F(AktarimQuic, ListelendiktenSonraSilinenDosyaIndirmeyiBitirir) {
  // Dosya yöneticisinden indirme: host iki dosyayı listeler, ikincisi kabulünden önce silinir. Host
  // sonucu görüntüleyiciye bildirir: panel "İndiriliyor…"da kalmaz, ilerleme sonuna varır.
  const fs::path kaynak = host_klasoru.yol() / "paylasim";
  yaz(kaynak / "a.txt", "birinci");
  yaz(kaynak / "b.txt", "ikinci dosya");
  auto host = host_ayari();
  int kabuller = 0;
  host.ileti_kancasi = [&](const OturumMesaji& m) {
    // The second acceptance belongs to b.txt. Deleting the file in the hook, before the host
    // handles that acceptance, makes the failure happen on each run at the same point: after
    // listing and offering, but before the file is opened.
    if (m.al<OturumMesaji::DosyaKabul>() && ++kabuller == 2) fs::remove(kaynak / "b.txt");
  };
  test::gorev_calistir([&]() -> Gorev<int> {
    YanAyari ha_ = host, ia_ = izleyici_ayari();
    Oturum o = co_await kur(ha_, ia_);
    OturumMesaji indir = OturumMesaji::IndirIste{{kaynak.string()}};
    (void)co_await o.izleyici.d->yazici(indir);
    KOSUL_BEKLE([&] { return o.izleyici.d->ilerleme->panel_durumu.oku().has_value() && gonderim_bitti(o.host); });
    const std::string yok = "No such file or directory (os error 2)";
    EXPECT_EQ(o.izleyici.d->ilerleme->panel_durumu.oku(), Metin("İndirilemedi: " + yok));
    EXPECT_EQ(o.izleyici.d->ilerleme->mesaj.oku(), Metin(yok));
    EXPECT_EQ(o.host.d->ilerleme->mesaj.oku(), Metin("Gönderilemedi: " + yok));
    EXPECT_EQ(*o.host.satirlar, std::vector<std::string>{"dosya gönderilemedi: " + yok});
    // Birinci dosya geldi; iki yanın ilerlemesi de toplamına vardı (kart takılı kalmaz).
    KOSUL_BEKLE([&] { return sonuc_sayisi(o.host) == 1; });
    EXPECT_TRUE(sonuclar(o.host).at(0).basarili);
    const auto& a = *o.izleyici.d->ilerleme;
    // The totals match even though b.txt never arrived: its bytes are counted as dealt with when
    // the failure is reported. Otherwise progress would stop short of its end.
    EXPECT_EQ(a.alinan_bayt.load(), a.alinacak_bayt.load());
    const auto& h = *o.host.d->ilerleme;
    EXPECT_EQ(h.gonderilen_bayt.load(), h.gonderilecek_bayt.load());
    // The sum of both files: "birinci" has 7 bytes and "ikinci dosya" has 12. The failed file
    // stays in the total and is not subtracted from it.
    EXPECT_EQ(h.gonderilecek_bayt.load(), 19u);
    co_await kapat(o);
    co_return 0;
  });
}

TEST_F(AktarimQuic, YoneticiYuklemesiBitincePanelDurumuDegisir) {
  yaz(izleyici_klasoru.yol() / "u.txt", "yüklenen");
  yaz(host_klasoru.yol() / "dosya-klasor-degil", "x");
  test::gorev_calistir([&]() -> Gorev<int> {
    YanAyari ha_ = host_ayari(), ia_ = izleyici_ayari();
    Oturum o = co_await kur(ha_, ia_);
    {
      YuklemeIstegi istek_{{(izleyici_klasoru.yol() / "u.txt").string()}, (host_klasoru.yol() / "hedef").string(), true};
      co_await yukleme_istegini_isle(o.izleyici.d, std::move(istek_));
    }
    KOSUL_BEKLE([&] { return o.izleyici.d->ilerleme->panel_durumu.oku().has_value(); });
    EXPECT_EQ(o.izleyici.d->ilerleme->panel_durumu.oku(), Metin("1 dosya yüklendi"));
    // The target folder did not exist before the upload, so this also shows that it is created on
    // the way.
    EXPECT_EQ(oku(host_klasoru.yol() / "hedef" / "u.txt"), "yüklenen");
    // Hedefte yerine konamayan yükleme: satır hatayı söyler.
    o.izleyici.d->ilerleme->panel_durumu.yaz(std::nullopt);
    {
      // The target names an existing regular file, so no folder can be made there and the data,
      // though transferred, cannot be put in place. The panel state was cleared just before,
      // otherwise the next wait would be satisfied by the first upload's text.
      YuklemeIstegi istek_{{(izleyici_klasoru.yol() / "u.txt").string()},
                           (host_klasoru.yol() / "dosya-klasor-degil").string(), true};
      co_await yukleme_istegini_isle(o.izleyici.d, std::move(istek_));
    }
    KOSUL_BEKLE([&] { return o.izleyici.d->ilerleme->panel_durumu.oku().has_value(); });
    const auto durum = o.izleyici.d->ilerleme->panel_durumu.oku().value_or("");
    // Only the beginning is compared; the reason after the last colon is left open.
    EXPECT_TRUE(durum.starts_with("Yüklenemedi: u.txt kaydedilemedi: ")) << durum;
    co_await kapat(o);
    co_return 0;
  });
}

TEST_F(AktarimQuic, GonderilenBaytKarsininOnayladigiylaIlerler) {
  // Karşının onayları gelmezken (yavaş ya da tıkanan yol) dosya kuyruğa konmuş olsa da gönderildi
  // sayılmaz: hız "0,0 KB/sn" ile "bitti" arasında sıçramaz.
  std::atomic<bool> onay_yok{false};
  UcSecenekleri sec;
  // Matches incoming packets, and only while the flag is set. The viewer can then go on sending
  // but hears no acknowledgements. The flag is atomic because the filter need not run on the
  // test's thread.
  sec.paket_suzgeci = [&onay_yok](bool giden, std::span<const std::uint8_t>) { return !giden && onay_yok.load(); };
  // Replaces the fixture's client endpoint. This has to happen before kur, which builds the
  // connection from it.
  istemci = *es_ucu_kur(sec);
  const fs::path kaynak = izleyici_klasoru.yol() / "yavas.bin";
  const std::string icerik = rastgele_icerik(2 * 1024 * 1024, 7);
  yaz(kaynak, icerik);
  auto izleyici = izleyici_ayari();
  izleyici.ileti_kancasi = [&](const OturumMesaji& m) {
    // The flag is set when the acceptance arrives and before the viewer reacts to it, so no file
    // data can have been acknowledged by then.
    if (m.al<OturumMesaji::DosyaKabul>()) onay_yok = true;
  };
  test::gorev_calistir([&]() -> Gorev<int> {
    YanAyari ha_ = host_ayari(), ia_ = izleyici;
    Oturum o = co_await kur(ha_, ia_);
    {
      YuklemeIstegi istek_{{kaynak.string()}, std::nullopt, false};
      co_await yukleme_istegini_isle(o.izleyici.d, std::move(istek_));
    }
    KOSUL_BEKLE([&] { return onay_yok.load(); });
    asio::steady_timer t(co_await asio::this_coro::executor);
    // A check that something does not happen needs a fixed wait: 300 ms is ample time to queue
    // data locally, and the counter must still be 0 afterwards.
    t.expires_after(std::chrono::milliseconds(300));
    co_await t.async_wait(asio::use_awaitable);
    EXPECT_EQ(o.izleyici.d->ilerleme->gonderilen_bayt.load(), 0u);
    // Once packets are let in again, QUIC's loss recovery resends what is missing. The transfer
    // then completes in the same session and the counter reaches the full size.
    onay_yok = false;
    KOSUL_BEKLE([&] { return sonuc_sayisi(o.izleyici) == 1; });
    EXPECT_TRUE(sonuclar(o.izleyici).at(0).basarili);
    EXPECT_EQ(o.izleyici.d->ilerleme->gonderilen_bayt.load(), icerik.size());
    co_await kapat(o);
    co_return 0;
  });
}

bool kabul_geldi(const Yan& y) {
  for (const auto& m : *y.gelenler)
    if (m.al<OturumMesaji::DosyaKabul>()) return true;
  return false;
}

// Tek dosyalık bir aktarımın elle kurulan teklifi (ad kaynağınki).
DosyaTeklifi tek_dosya_teklifi(std::uint64_t kimlik, std::uint64_t aktarim, const fs::path& kaynak) {
  DosyaTeklifi t;
  t.kimlik = kimlik;
  t.aktarim = aktarim;
  t.adet = 1;
  t.boyut = fs::file_size(kaynak);
  // With a single file the transfer total equals its size. Name, size and modification time are
  // taken from the source as in a real upload, so that yarim_dosya_adi gives the same partial file
  // name for both.
  t.toplam = t.boyut;
  t.ad = kaynak.filename().string();
  t.zaman = unix_saniyesi(fs::last_write_time(kaynak));
  return t;
}

TEST_F(AktarimQuic, YarimDosyayaIkiOturumBirlikteYazmaz) {
  // Kopan bir oturumun alımı henüz bitmemişken aynı dosya yeni bir oturumda kaldığı yerden sürer:
  // yeni alım, eskisinin yazıcısı yarım dosyayı bırakana dek ona yazmaz.
  const fs::path kaynak = izleyici_klasoru.yol() / "ortak.bin";
  const std::string icerik = rastgele_icerik(1024 * 1024, 8);
  // Half of 1 MiB is 524288 bytes: the size at which the first session's writer stalls and the
  // position from which the second must resume.
  const std::size_t yari = icerik.size() / 2;
  yaz(kaynak, icerik);
  DosyaTeklifi t = tek_dosya_teklifi(77, 0x77, kaynak);
  const fs::path yarim = host_klasoru.yol() / "alma" / ".parcalar" / yarim_dosya_adi(t);
  test::gorev_calistir([&]() -> Gorev<int> {
    YanAyari ha1 = host_ayari(), ia1 = izleyici_ayari();
    Oturum eski = co_await kur(ha1, ia1);
    // Sent without an entry in gonderilenler, so the test plays the sender itself and can stop
    // halfway while keeping the stream open.
    OturumMesaji m = t;
    (void)co_await eski.izleyici.d->yazici(m);
    KOSUL_BEKLE([&] { return kabul_geldi(eski.izleyici); });
    // Veri akışı yarıda durur, akış açık kalır.
    auto akis = co_await eski.izleyici.baglanti.tek_yonlu_ac();
    EXPECT_TRUE(akis);
    if (!akis) co_return 1;
    Baytlar govde;
    akis_basligi_kodla(DosyaAkisBasligi{77, 0}, govde);
    // Akış türü (2) ve uzunluk önekli başlık.
    Baytlar bas(1, 2);
    const auto cerceve = test::ham_cerceve(govde);
    bas.resize(1 + cerceve.size());
    std::copy(cerceve.begin(), cerceve.end(), bas.begin() + 1);
    // Header and first half of the content go out in one write. The stream is not finished
    // afterwards, so the host's receiver keeps waiting with the partial file still in use.
    bas.insert(bas.end(), icerik.begin(), icerik.begin() + static_cast<std::ptrdiff_t>(yari));
    (void)co_await akis->yaz(bas);
    KOSUL_BEKLE([&] {
      std::error_code ec;
      // The error_code overload does not throw while the file is still missing. It then returns
      // the largest uintmax_t value, which cannot equal yari, so the wait simply goes on.
      return fs::file_size(yarim, ec) == yari;
    });

    YanAyari ha2 = host_ayari(), ia2 = izleyici_ayari();
    Oturum yeni = co_await kur(ha2, ia2);
    {
      // The second session uses the regular upload path. It meets the same partial file because
      // the file on disk is the same, although its ids differ from the handmade offer.
      YuklemeIstegi istek_{{kaynak.string()}, std::nullopt, false};
      co_await yukleme_istegini_isle(yeni.izleyici.d, std::move(istek_));
    }
    KOSUL_BEKLE([&] { return kabul_geldi(yeni.izleyici); });
    asio::steady_timer bekle(co_await asio::this_coro::executor);
    // The acceptance has already arrived, so data may be on its way. The half second gives an
    // early write the time to show up as a result or as a changed file size.
    bekle.expires_after(std::chrono::milliseconds(500));
    co_await bekle.async_wait(asio::use_awaitable);
    // Eski oturum hâlâ açık (yazıcısı yarım dosyayı tutuyor): aşağıdaki sonuç yalnız ondandır.
    EXPECT_FALSE(eski.izleyici.baglanti.kapanma_nedeni().has_value());
    EXPECT_FALSE(eski.host.baglanti.kapanma_nedeni().has_value());
    EXPECT_EQ(sonuc_sayisi(yeni.izleyici), 0u)
        << "eski yazıcı açıkken yarım dosyaya yazıldı: "
        << (sonuc_sayisi(yeni.izleyici) ? sonuclar(yeni.izleyici).at(0).hata.value_or("başarılı") : "");
    EXPECT_EQ(fs::file_size(yarim), yari);
    // Eski oturum kopar: yazıcısı biter, yeni alım kaldığı yerden sürer.
    eski.kapat();
    KOSUL_BEKLE([&] { return sonuc_sayisi(yeni.izleyici) == 1; });
    EXPECT_TRUE(sonuclar(yeni.izleyici).at(0).basarili) << sonuclar(yeni.izleyici).at(0).hata.value_or("");
    std::uint64_t konum = 0;
    for (const auto& g : *yeni.izleyici.gelenler)
      if (auto* k = g.al<OturumMesaji::DosyaKabul>()) konum = k->konum;
    EXPECT_EQ(konum, yari);
    const fs::path gelen = aktarim_klasoru(host_klasoru.yol() / "alma", "ortak.bin");
    EXPECT_TRUE(oku(gelen / "ortak.bin") == icerik) << "içerik farklı";
    co_await kapat(yeni);
    co_return 0;
  });
}

// Bir klasörde `n` dosya: boyları sırayla `boylar`dan, içerikleri dosyaya özgü.
std::vector<std::pair<fs::path, std::string>> dosyalar_yaz(const fs::path& klasor, std::size_t n,
                                                          const std::vector<std::size_t>& boylar) {
  std::vector<std::pair<fs::path, std::string>> r;
  for (std::size_t i = 0; i < n; ++i) {
    // Puts 50 files in each folder: i = 60 gives "a01/d0060.bin". Zero padding makes name order
    // match index order, so a test can relate the n-th acceptance to entry n - 1 of the returned
    // list.
    const fs::path goreli = fs::path(fmt::format("a{:02}", i / 50)) / fmt::format("d{:04}.bin", i);
    // Sizes repeat cyclically, while the seed 1000 + i differs per file. Two swapped files of
    // equal size would therefore be noticed, apart from the empty and one-byte ones.
    std::string icerik = rastgele_icerik(boylar[i % boylar.size()], static_cast<unsigned>(1000 + i));
    yaz(klasor / goreli, icerik);
    r.emplace_back(goreli, std::move(icerik));
  }
  return r;
}

// Collects the ids from messages of type T in order of arrival, so the offers seen by one side can
// be compared with the acceptances seen by the other. T needs a kimlik member.
template <class T>
std::vector<std::uint64_t> kimlikler(const Yan& y) {
  std::vector<std::uint64_t> r;
  for (const auto& m : *y.gelenler)
    if (auto* v = m.template al<T>()) r.push_back(v->kimlik);
  return r;
}

TEST_F(AktarimQuic, CokSayidaKucukDosyaButunVeSiraylaGelir) {
  // Teklifler yanıt beklemeden art arda gider, alan onları toplu değerlendirir: kabuller tekliflerin
  // sırasıyla döner, her dosya bütün gelir. Boylar tek yazmanın sınırını ve boş dosyayı kapsar.
  const fs::path kaynak = izleyici_klasoru.yol() / "kucukler";
  // The six sizes repeat over 300 files, 50 of each, for a total of 31534500 bytes. 262144 and
  // 262145 sit on either side of 256 KiB.
  const auto dosyalar = dosyalar_yaz(kaynak, 300, {100 * 1024, 0, 1, 262144, 262145, 4000});
  std::uint64_t toplam = 0;
  for (const auto& [_, icerik] : dosyalar) toplam += icerik.size();
  test::gorev_calistir([&]() -> Gorev<int> {
    YanAyari ha_ = host_ayari(), ia_ = izleyici_ayari();
    Oturum o = co_await kur(ha_, ia_);
    {
      YuklemeIstegi istek_{{kaynak.string()}, std::nullopt, false};
      co_await yukleme_istegini_isle(o.izleyici.d, std::move(istek_));
    }
    KOSUL_BEKLE([&] { return sonuc_sayisi(o.izleyici) == dosyalar.size() && gonderim_bitti(o.izleyici); });
    for (const auto& s : sonuclar(o.izleyici)) EXPECT_TRUE(s.basarili) << s.hata.value_or("");
    // Compares the sequences and not just the counts: the ids accepted must come back in exactly
    // the order in which the host saw them offered.
    EXPECT_EQ(kimlikler<OturumMesaji::DosyaKabul>(o.izleyici), kimlikler<OturumMesaji::DosyaTeklifi>(o.host));
    const fs::path gelen = aktarim_klasoru(host_klasoru.yol() / "alma", "kucukler");
    // Differences are counted first and checked once, so a systematic error gives one failure and
    // not hundreds.
    std::size_t farkli = 0;
    for (const auto& [goreli, icerik] : dosyalar)
      if (oku(gelen / "kucukler" / goreli) != icerik) ++farkli;
    EXPECT_EQ(farkli, 0u);
    EXPECT_EQ(o.host.d->ilerleme->alinan_bayt.load(), toplam);
    EXPECT_EQ(o.host.d->ilerleme->alinacak_bayt.load(), toplam);
    EXPECT_EQ(o.izleyici.d->ilerleme->gonderilen_bayt.load(), toplam);
    EXPECT_TRUE(fs::is_empty(host_klasoru.yol() / "alma" / ".parcalar"));
    co_await kapat(o);
    co_return 0;
  });
}

TEST_F(AktarimQuic, ToplulukOrtasindaBasarisizDosyaDigerleriniDurdurmaz) {
  // Kabulü gelmeden kaynağı silinen dosya: başarısızlığı iki yanda bildirilir, sıradakiler gelir.
  const fs::path kaynak = izleyici_klasoru.yol() / "kucukler";
  const auto dosyalar = dosyalar_yaz(kaynak, 120, {50 * 1024, 3000});
  const fs::path silinen = kaynak / dosyalar.at(60).first;
  auto izleyici = izleyici_ayari();
  int kabuller = 0;
  izleyici.ileti_kancasi = [&](const OturumMesaji& m) {
    // The 61st acceptance belongs to index 60, counted from zero, as offers follow name order and
    // acceptances follow the offers. The hook deletes the file before the viewer acts on that
    // acceptance.
    if (m.al<OturumMesaji::DosyaKabul>() && ++kabuller == 61) fs::remove(silinen);
  };
  test::gorev_calistir([&]() -> Gorev<int> {
    YanAyari ha_ = host_ayari(), ia_ = izleyici;
    Oturum o = co_await kur(ha_, ia_);
    {
      YuklemeIstegi istek_{{kaynak.string()}, std::nullopt, false};
      co_await yukleme_istegini_isle(o.izleyici.d, std::move(istek_));
    }
    // Gönderenin bildirdiği sonuç hosta, alanın bildirdikleri görüntüleyiciye gelir.
    KOSUL_BEKLE([&] {
      // Of the 120 files, 119 results are reported to the viewer by the receiver, and the one
      // failure is reported to the host by the sender.
      return sonuc_sayisi(o.izleyici) == dosyalar.size() - 1 && sonuc_sayisi(o.host) == 1 && gonderim_bitti(o.izleyici);
    });
    const std::string yok = "No such file or directory (os error 2)";
    EXPECT_EQ(sonuclar(o.host).at(0).hata, Metin(yok));
    for (const auto& s : sonuclar(o.izleyici)) EXPECT_TRUE(s.basarili) << s.hata.value_or("");
    EXPECT_EQ(*o.izleyici.satirlar, std::vector<std::string>{"dosya gönderilemedi: " + yok});
    const fs::path gelen = aktarim_klasoru(host_klasoru.yol() / "alma", "kucukler");
    for (std::size_t i = 0; i < dosyalar.size(); ++i) {
      const fs::path yol = gelen / "kucukler" / dosyalar[i].first;
      if (i == 60) {
        EXPECT_FALSE(fs::exists(yol));
      } else {
        EXPECT_TRUE(oku(yol) == dosyalar[i].second) << yol;
      }
    }
    // İki yanın ilerlemesi de toplamına vardı.
    const auto& h = *o.host.d->ilerleme;
    // The deleted file counts towards both progress totals, so equality here means that its
    // failure moved the counters on as well.
    EXPECT_EQ(h.alinan_bayt.load(), h.alinacak_bayt.load());
    const auto& g = *o.izleyici.d->ilerleme;
    EXPECT_EQ(g.gonderilen_bayt.load(), g.gonderilecek_bayt.load());
    co_await kapat(o);
    co_return 0;
  });
}

TEST_F(AktarimQuic, ToplulukOrtasindaKopanBaglantiYarimDosyaBirakmaz) {
  // Dosyalar akarken bağlantı kopar: alma klasörüne konmuş her dosya bütündür; yarım kalanlar
  // yalnız ".parcalar"da durur.
  const fs::path kaynak = izleyici_klasoru.yol() / "kucukler";
  // 400 files of alternately 64 and 200 KiB come to 54067200 bytes, enough for the transfer to be
  // still under way when the fortieth result arrives.
  const auto dosyalar = dosyalar_yaz(kaynak, 400, {64 * 1024, 200 * 1024});
  test::gorev_calistir([&]() -> Gorev<int> {
    YanAyari ha_ = host_ayari(), ia_ = izleyici_ayari();
    Oturum o = co_await kur(ha_, ia_);
    {
      YuklemeIstegi istek_{{kaynak.string()}, std::nullopt, false};
      co_await yukleme_istegini_isle(o.izleyici.d, std::move(istek_));
    }
    KOSUL_BEKLE([&] { return sonuc_sayisi(o.izleyici) >= 40; });
    co_await kapat(o);
    asio::steady_timer t(co_await asio::this_coro::executor);
    // Waits longer than kapat does, because file work already begun on the receiving side may
    // outlast the connection, and the folder should no longer change while it is examined.
    t.expires_after(std::chrono::milliseconds(300));
    co_await t.async_wait(asio::use_awaitable);
    const fs::path gelen = aktarim_klasoru(host_klasoru.yol() / "alma", "kucukler");
    std::size_t butun = 0, bozuk = 0;
    for (const auto& [goreli, icerik] : dosyalar) {
      const fs::path yol = gelen / "kucukler" / goreli;
      // Files that had not arrived are expected and skipped. What must not occur is a file that is
      // present but differs from its source.
      if (!fs::exists(yol)) continue;
      (oku(yol) == icerik ? butun : bozuk)++;
    }
    EXPECT_GE(butun, 40u);
    // Checks the test's own premise: if everything had arrived before the close, the run would say
    // nothing about an interrupted transfer.
    EXPECT_LT(butun, dosyalar.size()) << "bağlantı aktarım bitmeden kopmadı";
    EXPECT_EQ(bozuk, 0u);
    co_return 0;
  });
}

TEST_F(AktarimQuic, KucukDosyaYaridaKesilinceKaldigiYerdenSurer) {
  // Tek yazmada gelen küçük dosya: akış verinin ortasında ya da özetin ortasında biterse gelen
  // baytlar yarım dosyada kalır, sonraki teklif oradan sürer.
  const std::string icerik = rastgele_icerik(100000, 9);
  const fs::path kaynak = izleyici_klasoru.yol() / "k.bin";
  yaz(kaynak, icerik);
  // Akış başlığı (uzunluk + {kimlik 5, konum 0}) 6 bayt.
  struct Durum {
    std::size_t kesme;
    std::uint64_t yarim_boy;
    std::string hata_basi;
  };
  // In the first case the stream ends after 40006 bytes, leaving 40000 of data and 60000 missing.
  // In the second it ends after 100016, so the data is complete but the digest breaks off after 10
  // bytes.
  const std::vector<Durum> durumlar = {
      {6 + 40000, 40000, "aktarım yarıda kaldı (60000 bayt eksik)"},
      {6 + 100000 + 10, 100000, std::string(aktarim_metni::OZET_GELMEDI)},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.kesme);
    // Both cases use the same source and thus the same partial file name. Clearing the receive
    // folder keeps the first case from influencing the second.
    fs::remove_all(host_klasoru.yol() / "alma");
    DosyaTeklifi t = tek_dosya_teklifi(5, 0x55, kaynak);
    const fs::path yarim = host_klasoru.yol() / "alma" / ".parcalar" / yarim_dosya_adi(t);
    test::gorev_calistir([&]() -> Gorev<int> {
      {
        YanAyari ha_ = host_ayari(), ia_ = izleyici_ayari();
        ha_.alim_kesme = d.kesme;
        Oturum o = co_await kur(ha_, ia_);
        co_await elle_teklif_et(o.izleyici, t, kaynak);
        KOSUL_BEKLE([&] { return sonuc_sayisi(o.izleyici) == 1; });
        const auto s = sonuclar(o.izleyici).at(0);
        EXPECT_FALSE(s.basarili);
        EXPECT_TRUE(s.hata.value_or("").starts_with(d.hata_basi)) << s.hata.value_or("");
        EXPECT_EQ(fs::file_size(yarim), d.yarim_boy);
        EXPECT_TRUE(oku(yarim) == icerik.substr(0, d.yarim_boy));
        co_await kapat(o);
      }
      YanAyari ha_ = host_ayari(), ia_ = izleyici_ayari();
      Oturum o = co_await kur(ha_, ia_);
      // The id changes but name, size and time do not, so the partial file is found again under
      // the same name.
      t.kimlik = 6;
      co_await elle_teklif_et(o.izleyici, t, kaynak);
      KOSUL_BEKLE([&] { return sonuc_sayisi(o.izleyici) == 1; });
      const auto s = sonuclar(o.izleyici).at(0);
      EXPECT_TRUE(s.basarili) << s.hata.value_or("");
      for (const auto& m : *o.izleyici.gelenler)
        if (auto* k = m.al<OturumMesaji::DosyaKabul>()) {
          // In the second case the position equals the file size of 100000: no data is left to
          // send, and what remains is the check of the digest.
          EXPECT_EQ(k->konum, d.yarim_boy);
        }
      EXPECT_EQ(o.host.d->ilerleme->alinan_bayt.load(), icerik.size());
      EXPECT_TRUE(oku(aktarim_klasoru(host_klasoru.yol() / "alma", "k.bin") / "k.bin") == icerik);
      EXPECT_FALSE(fs::exists(yarim));
      co_await kapat(o);
      co_return 0;
    });
  }
}

}  // namespace
}  // namespace kestrova
