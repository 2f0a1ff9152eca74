// El sıkışmanın iki yanı bellek içi bağlantı üzerinde: parola kanıtı, kilit, hesap kanıtı,
// bozuk karşı taraflar ve aradaki adam.
#include <gtest/gtest.h>
#include <sodium.h>

#include "cekirdek/oturum/pake.hpp"
#include "cekirdek/tel/etiketler.hpp"
#include "tests/ortak/bellek_baglanti.hpp"
#include "tests/ortak/quic_cifti.hpp"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::BellekBaglantisi;
using test::SahteSaat;

using IzleyiciSonucu = Sonuc<GoruntuleyiciElSikismasi>;

using test::ElSikismaSonuclari;

// Shared fixture for the handshake tests. One host context, one host state, one event channel and
// one hand-moved clock live for a whole test, so lock counts and events carry over from one
// connection to the next inside it. Fields of baglam have to be set before the first sunucu()
// call.
class ElSikisma : public ::testing::Test {
 protected:
  ElSikisma() {
    test::ornek_host_kimligi(baglam);
    baglam.yonetici = true;
    baglam.olay_gonderici = olaylar;
  }

  // Builds the host state on first use and returns the same object afterwards. The lazy step lets
  // a test or a derived fixture finish editing baglam first; a test that changes baglam later
  // calls host_durumu_kur itself to get a fresh state.
  std::shared_ptr<OturumSunucusu> sunucu() {
    if (!sunucu_) sunucu_ = host_durumu_kur(baglam, nullptr, nullptr, saat);
    return sunucu_;
  }

  // Each viewer made here carries the fixture's own key pair, so repeated connections look like
  // the same viewer and the ticket hook in HesapKipi can compare against that key.
  ElSikismaGirdisi izleyici(std::string sifre) { return test::ornek_izleyici(std::move(sifre), izleyici_anahtari); }

  // Bir görüntüleyicinin tam bir bağlantısı: görüntüleyici sonucunu alınca bağlantıyı kapatır
  // (gerçek görüntüleyici de ya oturumu sürdürür ya da bağlantıyı bırakır).
  Gorev<ElSikismaSonuclari> baglan(ElSikismaGirdisi g) {
    auto [gb, hb] = BellekBaglantisi::cift();
    son_baglanti = gb;
    auto ex = co_await asio::this_coro::executor;
    // The host has to be running in the background before the viewer is awaited, since each side
    // waits for messages from the other and awaiting them in turn would stall.
    auto host = test::arka_planda(ex, host_el_sikismasi(sunucu(), hb));
    ElSikismaSonuclari s;
    s.izleyici = co_await goruntuleyici_el_sikismasi(*gb, g);
    // Closing comes before waiting for the host: a host that accepted the viewer may still be
    // using the connection, and bekle() would then have nothing to end it.
    gb->kapat(0, "bitti");
    co_await host->bekle();
    // deger is filled when the host coroutine finishes, so it may be dereferenced only after
    // bekle().
    s.host = std::move(*host->deger);
    co_return s;
  }

  ElSikismaSonuclari baglan_esz(ElSikismaGirdisi g) {
    ElSikismaSonuclari s;
    // The coroutine lambda captures by reference, and its captures live in the lambda object. That
    // temporary lasts until calistir returns, as do s and g, so the references hold for the whole
    // run.
    test::calistir(io, [&]() -> Gorev<void> { s = co_await baglan(std::move(g)); }());
    return s;
  }

  // Drains the channel without waiting and stops at the first empty read. Events are removed as
  // they are read, so a second call returns just what arrived in between.
  std::vector<HostOlayi> olaylari_al() {
    std::vector<HostOlayi> v;
    while (auto o = olaylar->hemen_al()) v.push_back(*o);
    return v;
  }

  asio::io_context io;
  // Handed to the host state as its clock; tests move lock time forward with ilerlet instead of
  // sleeping.
  std::shared_ptr<SahteSaat> saat = std::make_shared<SahteSaat>();
  // The same channel is stored in baglam.olay_gonderici, so what the host publishes there is what
  // olaylari_al reads.
  std::shared_ptr<HostOlayKanali> olaylar = std::make_shared<HostOlayKanali>();
  HostBaglami baglam;
  AnahtarCifti izleyici_anahtari = AnahtarCifti::uret();
  std::shared_ptr<BellekBaglantisi> son_baglanti;

 private:
  // Private so that derived fixtures go through sunucu() and cannot meet the pointer while it is
  // still null.
  std::shared_ptr<OturumSunucusu> sunucu_;
};

// Success gives a placeholder text, because hata() has meaning only on a failed result. A
// comparison with an expected error then fails with a readable message when the connection
// unexpectedly succeeds.
std::string hata_metni(const IzleyiciSonucu& s) { return s.tamam() ? std::string("(başarılı)") : s.hata().mesaj; }

// ---------------------------------------------------------------------------------------------

TEST_F(ElSikisma, ParolaDurumlari) {
  // One row of the table: the host's two passwords, what the viewer types, and the expected
  // outcome. An empty kalici means the host has no permanent password, and hata matters only when
  // kabul is false.
  struct Durum {
    const char* ad;
    const char* gecici;
    std::optional<std::string> kalici;
    const char* sifre;
    bool kabul;
    bool kalici_mi;
    const char* hata;
  };
  // When both passwords are equal ("esit99"), the match is reported as the one-time password, so
  // kalici_mi is false. The "yanlis" row differs from the one-time password in its last character
  // alone.
  const Durum durumlar[] = {
      {"tek kullanimlik", "abc234", std::nullopt, "abc234", true, false, ""},
      {"kalici", "abc234", "Uzun-Kalici-9", "Uzun-Kalici-9", true, true, ""},
      {"ikisi esit", "esit99", "esit99", "esit99", true, false, ""},
      {"yanlis", "abc234", "Uzun-Kalici-9", "abc235", false, false, "Şifre yanlış"},
      {"bos parola", "abc234", std::nullopt, "", false, false, "Şifre yanlış"},
      // Boş bir tek kullanımlık şifre hiçbir zaman aday olmaz (boş parolalı izleyici girmez).
      {"bos gecici", "", std::nullopt, "", false, false, "Şifre yanlış"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    asio::io_context io2;
    // New password holders are put into baglam before the state is built, so each row starts with
    // its own pair.
    baglam.gecici_sifre = std::make_shared<Kilitli<std::string>>(d.gecici);
    baglam.kalici_sifre = std::make_shared<Kilitli<std::optional<std::string>>>(d.kalici);
    // Built directly rather than through sunucu(), which would return the state cached from an
    // earlier row. A fresh state also keeps the wrong tries of one row from counting towards the
    // lock in the next.
    auto s = host_durumu_kur(baglam, nullptr, nullptr, saat);
    ElSikismaSonuclari r;
    test::calistir(io2, [&]() -> Gorev<void> {
      auto [gb, hb] = BellekBaglantisi::cift();
      auto host = test::arka_planda(co_await asio::this_coro::executor, host_el_sikismasi(s, hb));
      r.izleyici = co_await goruntuleyici_el_sikismasi(*gb, izleyici(d.sifre));
      gb->kapat(0, "bitti");
      co_await host->bekle();
      r.host = std::move(*host->deger);
    }());
    // A refused password is still a completed handshake for the host: the result is ok and holds
    // false. Errors are kept for broken protocol or transport, so this assertion applies to the
    // refused rows too.
    ASSERT_TRUE(r.host.tamam()) << r.host.hata().mesaj;
    EXPECT_EQ(*r.host, d.kabul);
    if (d.kabul) {
      ASSERT_TRUE(r.izleyici.tamam()) << hata_metni(r.izleyici);
      const auto& b = r.izleyici->bilgi;
      EXPECT_EQ(b.kalici, d.kalici_mi);
      EXPECT_FALSE(b.hesapla);
      EXPECT_EQ(b.numara, 123456789u);
      EXPECT_EQ(b.ad, "host-pc");
      EXPECT_EQ(b.klavye, "tr-q");
      EXPECT_TRUE(b.yonetici);
      // The viewer must end up with the host's real public key, the one it can pin as beklenen on
      // a later connection.
      EXPECT_EQ(b.acik, baglam.anahtar.acik());
      // Full control does not bring file or clipboard permission with it; the three flags are
      // reported separately, and here just the first is granted.
      EXPECT_TRUE(b.tam_denetim);
      EXPECT_FALSE(b.dosya_izni);
      EXPECT_FALSE(b.pano_izni);
      EXPECT_EQ(r.izleyici->host_surumu, 3);
    } else {
      EXPECT_EQ(hata_metni(r.izleyici), d.hata);
    }
  }
}

TEST_F(ElSikisma, KisitlamaParolayiHemenReddeder) {
  // Set before baglan_esz, whose first use of sunucu() builds the state. The password sent below
  // is the right one, so the refusal can come only from the restriction, and its text reaches the
  // viewer unchanged.
  baglam.kisitlama = "Bu bilgisayara yalnız hesapla bağlanılabilir";
  auto r = baglan_esz(izleyici("abc234"));
  ASSERT_TRUE(r.host.tamam());
  EXPECT_FALSE(*r.host);
  EXPECT_EQ(hata_metni(r.izleyici), "Bu bilgisayara yalnız hesapla bağlanılabilir");
}

TEST_F(ElSikisma, KabuldeOlaylarVeKilitSifirlanir) {
  // Seeds three earlier failures with no lock end time. The empty string is the source key under
  // which these in-memory connections are counted, as the later reads of kaynak("") show.
  sunucu()->kilit.ile([](KilitTablosu& t) { t.kaynaklar[""].kayit = KilitKaydi{std::nullopt, 3}; });
  auto r = baglan_esz(izleyici("abc234"));
  ASSERT_TRUE(r.izleyici.tamam()) << hata_metni(r.izleyici);
  // An accepted password clears the earlier failures: the count goes from 3 to 0, not to 2 or 4.
  EXPECT_EQ(sunucu()->kilit.oku().kaynak("").sayac, 0u);
  auto o = olaylari_al();
  // Exactly one event is expected, so a duplicate connection notice would fail here.
  ASSERT_EQ(o.size(), 1u);
  ASSERT_NE(o[0].al<HostOlayi::Baglandi>(), nullptr);
  EXPECT_EQ(o[0].al<HostOlayi::Baglandi>()->ad, "izleyici");
  EXPECT_EQ(o[0].al<HostOlayi::Baglandi>()->numara, 987654321u);
}

TEST_F(ElSikisma, KilitSahteSaatle) {
  // Four wrong tries, one second apart, bring the count to 4. That is one short of the lock, so
  // bitis must still be empty after the loop.
  for (int i = 0; i < 4; ++i) {
    auto r = baglan_esz(izleyici("yanlis"));
    EXPECT_EQ(hata_metni(r.izleyici), "Şifre yanlış");
    saat->ilerlet(1s);
  }
  EXPECT_FALSE(sunucu()->kilit.oku().kaynak("").bitis);
  // The fifth wrong try starts the lock but still gets the ordinary wrong-password text; the lock
  // message appears from the next try on.
  auto besinci = baglan_esz(izleyici("yanlis"));
  EXPECT_EQ(hata_metni(besinci.izleyici), "Şifre yanlış");
  ASSERT_TRUE(sunucu()->kilit.oku().kaynak("").bitis);

  // Kilitteyken doğru şifre de reddedilir ve sayılmaz.
  saat->ilerlet(5s);
  // Five seconds into the lock, 595 seconds remain. That is 9.9 minutes, which the message rounds
  // up to 10.
  auto altinci = baglan_esz(izleyici("abc234"));
  EXPECT_EQ(hata_metni(altinci.izleyici), "Çok fazla hatalı deneme; 10 dakika sonra yeniden deneyin");
  // The count stays at 5: a try made during the lock is refused without being counted, so it does
  // not lengthen the lock.
  EXPECT_EQ(sunucu()->kilit.oku().kaynak("").sayac, 5u);

  // Süre dolunca kayıt temizlenir; yanlış şifre yeniden 1'den sayılır.
  saat->ilerlet(595s);
  // 5 s + 595 s puts the clock exactly 600 seconds after the fifth try, which checks that the lock
  // is already over at its end moment and not one tick later.
  auto sonra = baglan_esz(izleyici("yanlis"));
  EXPECT_EQ(hata_metni(sonra.izleyici), "Şifre yanlış");
  // A count of 1 rather than 6 shows that the expired record was dropped before this failure was
  // added.
  EXPECT_EQ(sunucu()->kilit.oku().kaynak("").sayac, 1u);
  EXPECT_FALSE(sunucu()->kilit.oku().kaynak("").bitis);
  auto dogru = baglan_esz(izleyici("abc234"));
  EXPECT_TRUE(dogru.izleyici.tamam()) << hata_metni(dogru.izleyici);
}

// ---------------------------------------------------------------------------------------------
// Betikli karşı taraflar: kurallara uymayan bir izleyici ya da host.

class BetikliIzleyici : public ElSikisma {
 protected:
  // Host tarafı gerçek; izleyici betiği ham iletileri kendisi yazar ve okur.
  OturumSonucu calistir_betik(std::function<Gorev<void>(KontrolAkisi&, BellekBaglantisi&)> betik) {
    // Runs a hand-written viewer against the real host and returns the host's result. It uses the
    // cached sunucu(), so a test can look at the lock table after the script has ended.
    OturumSonucu sonuc = false;
    test::calistir(io, [&]() -> Gorev<void> {
      auto [gb, hb] = BellekBaglantisi::cift();
      auto host = test::arka_planda(co_await asio::this_coro::executor, host_el_sikismasi(sunucu(), hb));
      // The viewer's side opens the control stream and the host accepts it, so a script must write
      // first for the host to have something to read.
      auto akis = co_await gb->akis_ac();
      co_await betik(*akis, *gb);
      gb->kapat(0, "bitti");
      co_await host->bekle();
      sonuc = std::move(*host->deger);
    }());
    return sonuc;
  }

  // A valid greeting from the fixture's viewer. Setting hesap announces account proof instead of a
  // password.
  OturumMesaji merhaba(bool hesap = false) {
    OturumMesaji::Merhaba m;
    m.numara = 987654321;
    m.ad = "betik";
    m.acik = izleyici_anahtari.acik();
    m.hesap = hesap;
    return m;
  }
};

TEST_F(BetikliIzleyici, IlkMesajMerhabaDegilse) {
  // Starts as true so that a script which stops before its last read makes the test fail instead
  // of passing by accident.
  bool cevap_geldi = true;
  auto r = calistir_betik([&](KontrolAkisi& a, BellekBaglantisi& b) -> Gorev<void> {
    {
      // A well-formed message of the wrong kind: it decodes, so what is tested is the order of
      // messages and not the parsing.
      const OturumMesaji m_ = OturumMesaji::Yanit{false, std::nullopt, false, false, false};
      (void)co_await test::ileti_gonder(*a.yazma, m_);
    }
    (void)co_await b.kontrolu_bitir();
    // The host must give up without replying, so this read is expected to fail.
    auto m = co_await test::ileti_al(*a.okuma);
    cevap_geldi = m.tamam();
  });
  ASSERT_FALSE(r.tamam());
  EXPECT_EQ(r.hata().mesaj, "beklenmeyen ilk mesaj");
  EXPECT_FALSE(cevap_geldi);
}

TEST_F(BetikliIzleyici, SurumEkiVeIkiPakeMesaji) {
  // surum is the version suffix appended to the greeting, and beklenen is the version the host
  // should derive from it. No suffix means version 1.
  struct {
    std::optional<std::uint16_t> surum;
    bool fazladan;
    std::uint16_t beklenen;
  } const durumlar[] = {{std::nullopt, false, 1}, {2, false, 2}, {3, true, 3}};
  for (const auto& d : durumlar) {
    asio::io_context io2;
    auto s = sunucu();
    // Stays empty until the host side has finished, which keeps "never ran" apart from "ran and
    // failed" in the assertion below.
    std::optional<Sonuc<KanitSonucu>> kanit_sonucu;
    test::calistir(io2, [&]() -> Gorev<void> {
      auto [gb, hb] = BellekBaglantisi::cift();
      // Calls host_kanitlari directly, because the test needs the proof result itself and not the
      // bool of the full handshake. The lambda captures nothing: s and hb are parameters, copied
      // into the coroutine frame, so they outlive the lambda object, which is gone after this
      // statement.
      auto kanit = test::arka_planda(co_await asio::this_coro::executor, [](auto s, auto hb) -> Gorev<Sonuc<KanitSonucu>> {
        auto akis = co_await hb->akis_kabul_et();
        co_return co_await host_kanitlari(*s, *akis, *hb->baglayici_cikar());
      }(s, hb));
      auto akis = co_await gb->akis_ac();
      Baytlar govde;
      // The body is built by hand in wire order: message, then version, then two surplus bytes. In
      // the third row the host must still read version 3, so bytes after the version are ignored.
      oturum_mesaji_kodla(merhaba(), govde);
      if (d.surum) surum_ekle(govde, *d.surum);
      if (d.fazladan) govde.insert(govde.end(), {0xde, 0xad});
      (void)co_await test::ham_gonder(*akis->yazma, govde);
      auto host_merhaba = co_await test::ilk_ileti_al(*akis->okuma);
      EXPECT_TRUE(host_merhaba.tamam());
      // The host announces its own version 3 whatever the viewer sent, even to a viewer with no
      // suffix.
      EXPECT_EQ(host_merhaba->second, 3);
      // Kalıcı şifre yokken de host iki SPAKE2 mesajı gönderir.
      auto durum = pake_baslat("abc234");
      OturumMesaji::PakeMesajlari pm;
      pm.mesajlar.push_back(durum.mesaj());
      (void)co_await test::ileti_gonder(*akis->yazma, pm);
      auto hostun = co_await test::ileti_al(*akis->okuma);
      const auto* hm = hostun->al<OturumMesaji::PakeMesajlari>();
      // Two messages also come from a host with no permanent password, so the count does not tell
      // the viewer whether one is set.
      EXPECT_EQ(hm->mesajlar.size(), 2u);
      std::vector<Sonuc<PakeAnahtari>> anahtarlar;
      // The same viewer state is finished against both host messages, giving two candidate keys.
      // The viewer cannot yet tell which one is right, so it sends a digest for each.
      for (auto& x : hm->mesajlar) anahtarlar.push_back(pake_bitir(durum, x));
      // The digests also cover the binder taken from this end of the connection, which ties the
      // proof to this one channel.
      OturumMesaji::PakeOnaylari po{onay_ozetleri(anahtarlar, *gb->baglayici_cikar())};
      (void)co_await test::ileti_gonder(*akis->yazma, po);
      co_await kanit->bekle();
      kanit_sonucu = std::move(kanit->deger);
    }());
    ASSERT_TRUE(kanit_sonucu && kanit_sonucu->tamam());
    // Unwraps the optional, then the result, and takes the address of the variant inside; get_if
    // returns null if the proof ended in another alternative.
    const auto* girdi = std::get_if<HostOturumuGirdisi>(&**kanit_sonucu);
    ASSERT_NE(girdi, nullptr);
    EXPECT_EQ(girdi->izleyici_surumu, d.beklenen);
    EXPECT_EQ(girdi->izleyici_adi, "betik");
    EXPECT_EQ(girdi->izleyici_numarasi, 987654321u);
    EXPECT_FALSE(girdi->kalici);
  }
}

TEST_F(BetikliIzleyici, PakeMesajSayisiYanlis) {
  // The viewer must send exactly one message, so the counts on both sides of one are tried.
  for (std::size_t adet : {0u, 2u}) {
    bool cevap_geldi = true;
    auto r = calistir_betik([&](KontrolAkisi& a, BellekBaglantisi&) -> Gorev<void> {
      {
        const OturumMesaji m_ = merhaba();
        (void)co_await test::ileti_gonder(*a.yazma, m_, 3);
      }
      (void)co_await test::ilk_ileti_al(*a.okuma);
      OturumMesaji::PakeMesajlari pm;
      for (std::size_t i = 0; i < adet; ++i) pm.mesajlar.push_back(pake_baslat("abc234").mesaj());
      (void)co_await test::ileti_gonder(*a.yazma, pm);
      auto m = co_await test::ileti_al(*a.okuma);
      cevap_geldi = m.tamam();
    });
    // Unlike a wrong password, which gives an ok result holding false, a wrong message count is a
    // protocol error and fails the result.
    ASSERT_FALSE(r.tamam());
    EXPECT_EQ(r.hata().mesaj, "beklenmeyen el sıkışma mesajı");
    EXPECT_FALSE(cevap_geldi);
  }
}

TEST_F(BetikliIzleyici, BosOnayListesiYanlisSifredir) {
  std::optional<std::string> neden;
  auto r = calistir_betik([&](KontrolAkisi& a, BellekBaglantisi&) -> Gorev<void> {
    {
      const OturumMesaji m_ = merhaba();
      (void)co_await test::ileti_gonder(*a.yazma, m_, 3);
    }
    (void)co_await test::ilk_ileti_al(*a.okuma);
    OturumMesaji::PakeMesajlari pm;
    pm.mesajlar.push_back(pake_baslat("abc234").mesaj());
    (void)co_await test::ileti_gonder(*a.yazma, pm);
    (void)co_await test::ileti_al(*a.okuma);
    {
      // An empty list is a valid message that proves nothing. The host must treat it as a failed
      // password and not as a protocol error.
      const OturumMesaji m_ = OturumMesaji::PakeOnaylari{};
      (void)co_await test::ileti_gonder(*a.yazma, m_);
    }
    auto onay = co_await test::ileti_al(*a.okuma);
    // Even then the host sends its own single digest first, and the refusal follows as a separate
    // message.
    EXPECT_TRUE(onay.tamam() && onay->al<OturumMesaji::PakeOnaylari>() &&
                onay->al<OturumMesaji::PakeOnaylari>()->ozetler.size() == 1);
    auto y = co_await test::ileti_al(*a.okuma);
    if (y.tamam() && y->al<OturumMesaji::Yanit>()) neden = y->al<OturumMesaji::Yanit>()->neden;
  });
  ASSERT_TRUE(r.tamam());
  EXPECT_FALSE(*r);
  // neden stays empty if no answer arrived, and an empty optional differs from the text, so a
  // missing reply fails here as well.
  EXPECT_EQ(neden, "Şifre yanlış");
  // The try counts towards the lock, so leaving the digests out does not give free guesses.
  EXPECT_EQ(sunucu()->kilit.oku().kaynak("").sayac, 1u);
}

TEST_F(BetikliIzleyici, IkinciMesajOnayDegilse) {
  auto r = calistir_betik([&](KontrolAkisi& a, BellekBaglantisi&) -> Gorev<void> {
    {
      const OturumMesaji m_ = merhaba();
      (void)co_await test::ileti_gonder(*a.yazma, m_, 3);
    }
    (void)co_await test::ilk_ileti_al(*a.okuma);
    // The same message is sent twice. The first copy is in its proper place; the second arrives
    // where the digests are due and must end the handshake with an error.
    OturumMesaji::PakeMesajlari pm;
    pm.mesajlar.push_back(pake_baslat("abc234").mesaj());
    (void)co_await test::ileti_gonder(*a.yazma, pm);
    (void)co_await test::ileti_al(*a.okuma);
    (void)co_await test::ileti_gonder(*a.yazma, pm);
    (void)co_await test::ileti_al(*a.okuma);
  });
  ASSERT_FALSE(r.tamam());
  EXPECT_EQ(r.hata().mesaj, "beklenmeyen el sıkışma mesajı");
}

TEST_F(BetikliIzleyici, CokBuyukCerceve) {
  auto r = calistir_betik([&](KontrolAkisi& a, BellekBaglantisi&) -> Gorev<void> {
    // The length prefix is big-endian: 0x00100001 is 1048576 + 1 = 1048577, one byte over 1 MiB.
    // No body follows, so the host has to refuse on the prefix alone instead of waiting for the
    // data.
    const std::uint8_t uzunluk[] = {0x00, 0x10, 0x00, 0x01};
    (void)co_await a.yazma->yaz(uzunluk);
    (void)co_await test::ileti_al(*a.okuma);
  });
  ASSERT_FALSE(r.tamam());
  EXPECT_EQ(r.hata().mesaj, "çerçeve çok büyük (1048577 bayt)");
}

// ---------------------------------------------------------------------------------------------
// Betikli host: görüntüleyici tarafı gerçek.

class BetikliHost : public ElSikisma {
 protected:
  // The mirror of the viewer script: the real viewer runs against a hand-written host, and the
  // viewer's result is returned.
  IzleyiciSonucu calistir_betik(ElSikismaGirdisi g,
                                std::function<Gorev<void>(KontrolAkisi&, BellekBaglantisi&)> betik) {
    // This text shows up in a failed comparison if the coroutine never reached the assignment.
    IzleyiciSonucu sonuc = Hata("çalışmadı");
    test::calistir(io, [&]() -> Gorev<void> {
      auto [gb, hb] = BellekBaglantisi::cift();
      // The connection end and the script are passed as parameters, so the background coroutine
      // holds its own copies after the lambda object is gone.
      auto host = test::arka_planda(co_await asio::this_coro::executor,
                                    [](auto hb, auto betik) -> Gorev<void> {
                                      auto akis = co_await hb->akis_kabul_et();
                                      // Once the script returns, the control stream is finished,
                                      // so a viewer still expecting a message sees the end of the
                                      // stream instead of waiting on.
                                      co_await betik(*akis, *hb);
                                      (void)co_await hb->kontrolu_bitir();
                                    }(hb, betik));
      sonuc = co_await goruntuleyici_el_sikismasi(*gb, g);
      gb->kapat(0, "bitti");
      co_await host->bekle();
    }());
    return sonuc;
  }

  // Carries the public key from baglam, so a viewer with no pinned key accepts it as the host's
  // identity.
  OturumMesaji host_merhaba(bool hesap = false) {
    OturumMesaji::Merhaba m;
    m.numara = 123456789;
    m.ad = "betik-host";
    m.acik = baglam.anahtar.acik();
    m.hesap = hesap;
    return m;
  }
};

TEST_F(BetikliHost, MesajSayisiVeYanitlar) {
  struct Durum {
    const char* ad;
    std::size_t pake_adedi;
    bool bos_onay;
    std::optional<std::string> son_neden;  // hata sonrası gelen Yanit'ın gerekçesi
    const char* beklenen;
  };
  // The pairs of rows show which text wins. With five messages the viewer reports its own protocol
  // error, but if the host also sends a reason, that reason replaces it. The lower-case "şifre
  // yanlış" is the viewer's own wording for missing digests; the capitalised one comes from the
  // host.
  const Durum durumlar[] = {
      {"bes mesaj", 5, false, std::nullopt, "beklenmeyen el sıkışma mesajı"},
      {"sifir mesaj", 0, false, std::nullopt, "beklenmeyen el sıkışma mesajı"},
      {"bes mesaj ve gerekce", 5, false, "Şifre yanlış", "Şifre yanlış"},
      {"bos onay", 1, true, std::nullopt, "şifre yanlış"},
      {"bos onay ve gerekce", 1, true, "Çok fazla hatalı deneme; 3 dakika sonra yeniden deneyin",
       "Çok fazla hatalı deneme; 3 dakika sonra yeniden deneyin"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    asio::io_context io2;
    IzleyiciSonucu sonuc = Hata("çalışmadı");
    test::calistir(io2, [&]() -> Gorev<void> {
      auto [gb, hb] = BellekBaglantisi::cift();
      // This lambda captures d by reference and is itself a coroutine, so it must stay a named
      // local that lives until host->bekle() has returned. Started as a temporary, it would leave
      // the captures dangling.
      auto host_betigi = [&](std::shared_ptr<BellekBaglantisi> hb) -> Gorev<void> {
        auto akis = co_await hb->akis_kabul_et();
        auto& a = *akis;
        (void)co_await test::ilk_ileti_al(*a.okuma);
        {
          const OturumMesaji m_ = host_merhaba();
          (void)co_await test::ileti_gonder(*a.yazma, m_, 3);
        }
        (void)co_await test::ileti_al(*a.okuma);
        OturumMesaji::PakeMesajlari pm;
        // The password "x" has no influence on the outcome: the viewer either rejects the count or
        // receives no digest to compare.
        for (std::size_t i = 0; i < d.pake_adedi; ++i) pm.mesajlar.push_back(pake_baslat("x").mesaj());
        (void)co_await test::ileti_gonder(*a.yazma, pm);
        // Only this branch reads the viewer's digests, because a viewer that rejected the message
        // count does not send them.
        if (d.bos_onay) {
          (void)co_await test::ileti_al(*a.okuma);
          {
            const OturumMesaji m_ = OturumMesaji::PakeOnaylari{};
            (void)co_await test::ileti_gonder(*a.yazma, m_);
          }
        }
        if (d.son_neden)
          {
            const OturumMesaji m_ = OturumMesaji::Yanit{false, d.son_neden, false, false, false};
            (void)co_await test::ileti_gonder(*a.yazma, m_);
          }
        (void)co_await hb->kontrolu_bitir();
      };
      auto host = test::arka_planda(co_await asio::this_coro::executor, host_betigi(hb));
      sonuc = co_await goruntuleyici_el_sikismasi(*gb, izleyici("abc234"));
      gb->kapat(0, "bitti");
      co_await host->bekle();
    }());
    EXPECT_EQ(hata_metni(sonuc), d.beklenen);
  }
}

TEST_F(BetikliHost, IlkYanitVeBeklenmeyen) {
  // A refusal may arrive in place of the host's greeting, and its reason is shown to the user as
  // it is.
  auto r = calistir_betik(izleyici("abc234"), [&](KontrolAkisi& a, BellekBaglantisi&) -> Gorev<void> {
    (void)co_await test::ilk_ileti_al(*a.okuma);
    {
      const OturumMesaji m_ = OturumMesaji::Yanit{false, std::string(metin::MESGUL), false, false, false};
      (void)co_await test::ileti_gonder(*a.yazma, m_);
    }
  });
  EXPECT_EQ(hata_metni(r), "Bu bilgisayara şu an başka biri bağlı");
  // The same refusal without a reason falls back to the viewer's general text.
  r = calistir_betik(izleyici("abc234"), [&](KontrolAkisi& a, BellekBaglantisi&) -> Gorev<void> {
    (void)co_await test::ilk_ileti_al(*a.okuma);
    {
      const OturumMesaji m_ = OturumMesaji::Yanit{false, std::nullopt, false, false, false};
      (void)co_await test::ileti_gonder(*a.yazma, m_);
    }
  });
  EXPECT_EQ(hata_metni(r), "bağlantı reddedildi");
  // Waiting for approval makes sense only after a proof, so as a first answer it is an error even
  // though the message itself is valid.
  r = calistir_betik(izleyici("abc234"), [&](KontrolAkisi& a, BellekBaglantisi&) -> Gorev<void> {
    (void)co_await test::ilk_ileti_al(*a.okuma);
    {
      const OturumMesaji m_ = OturumMesaji::OnayBekleniyor{30};
      (void)co_await test::ileti_gonder(*a.yazma, m_);
    }
  });
  EXPECT_EQ(hata_metni(r), "beklenmeyen yanıt");
}

TEST_F(BetikliHost, BeklenenAnahtarBaglayicidanOnceDenetlenir) {
  auto g = izleyici("abc234");
  // A freshly generated key, so it cannot match the one the scripted host announces.
  g.beklenen = AnahtarCifti::uret().acik();
  bool kanit_geldi = false;
  // Keeps the viewer's end alive after the coroutine has finished, so that its call counter can be
  // read below.
  std::shared_ptr<BellekBaglantisi> gb_tut;
  IzleyiciSonucu sonuc = Hata("çalışmadı");
  test::calistir(io, [&]() -> Gorev<void> {
    auto [gb, hb] = BellekBaglantisi::cift();
    gb_tut = gb;
    auto host_betigi = [&](std::shared_ptr<BellekBaglantisi> hb) -> Gorev<void> {
      auto akis = co_await hb->akis_kabul_et();
      (void)co_await test::ilk_ileti_al(*akis->okuma);
      {
        const OturumMesaji m_ = host_merhaba();
        (void)co_await test::ileti_gonder(*akis->yazma, m_, 3);
      }
      // After the mismatch the viewer must send nothing more. This read ends when the viewer's
      // side closes the connection, and it has to end in failure.
      kanit_geldi = (co_await test::ileti_al(*akis->okuma)).tamam();
    };
    auto host = test::arka_planda(co_await asio::this_coro::executor, host_betigi(hb));
    sonuc = co_await goruntuleyici_el_sikismasi(*gb, g);
    gb->kapat(0, "bitti");
    co_await host->bekle();
  }());
  EXPECT_EQ(hata_metni(sonuc), "Karşı bilgisayarın anahtarı sunucudaki kayıtla uyuşmuyor; bağlantı kesildi");
  // Zero calls show that the key check comes before the binder is even derived, so no proof is
  // prepared for the wrong host.
  EXPECT_EQ(gb_tut->baglayici_cagrisi(), 0);
  EXPECT_FALSE(kanit_geldi);
}

// Beklenen anahtar yoksa izleyicinin SPAKE2 iletisi hostun merhabasını beklemez (host onu kendi
// merhabasından önce okuyabilir); beklenen anahtar varsa ileti denetimden önce gitmez (yukarıda).
TEST_F(BetikliHost, ParolaIletisiHostunMerhabasiniBeklemez) {
  bool erken = false;
  auto r = calistir_betik(izleyici("abc234"), [&](KontrolAkisi& a, BellekBaglantisi&) -> Gorev<void> {
    (void)co_await test::ilk_ileti_al(*a.okuma);
    // Read before the script sends its greeting. A viewer that waited for that greeting would
    // leave both sides waiting here.
    auto m = co_await test::ileti_al(*a.okuma);
    // A failed read gives a null pointer instead of being dereferenced, and erken then stays
    // false.
    const auto* pm = m ? m->al<OturumMesaji::PakeMesajlari>() : nullptr;
    erken = pm && pm->mesajlar.size() == 1;
    {
      const OturumMesaji m_ = host_merhaba();
      (void)co_await test::ileti_gonder(*a.yazma, m_, 3);
    }
    {
      const OturumMesaji m_ = OturumMesaji::Yanit{false, std::string("Şifre yanlış"), false, false, false};
      (void)co_await test::ileti_gonder(*a.yazma, m_);
    }
  });
  EXPECT_TRUE(erken);
  EXPECT_EQ(hata_metni(r), "Şifre yanlış");
}

TEST_F(BetikliHost, OnayBekleniyorIletilirVeKabulBayraklari) {
  auto g = izleyici("abc234");
  std::vector<std::uint32_t> bildirimler;
  g.onay_bildirimi = [&](const OturumMesaji::OnayBekleniyor& o) { bildirimler.push_back(o.sure); };
  auto r = calistir_betik(g, [&](KontrolAkisi& a, BellekBaglantisi& b) -> Gorev<void> {
    (void)co_await test::ilk_ileti_al(*a.okuma);
    {
      const OturumMesaji m_ = host_merhaba();
      (void)co_await test::ileti_gonder(*a.yazma, m_, 2);
    }
    auto pm = co_await test::ileti_al(*a.okuma);
    // The script plays a host whose permanent password is "abc234" and derives the key from the
    // viewer's single message.
    auto durum = pake_baslat("abc234");
    auto k = pake_bitir(durum, pm->al<OturumMesaji::PakeMesajlari>()->mesajlar[0]);
    OturumMesaji::PakeMesajlari bizim;
    // Position carries the meaning: the first message stands for the one-time password and the
    // second for the permanent one. The first is made from another password, so only the second
    // can match.
    bizim.mesajlar.push_back(pake_baslat("baska").mesaj());
    bizim.mesajlar.push_back(durum.mesaj());
    (void)co_await test::ileti_gonder(*a.yazma, bizim);
    (void)co_await test::ileti_al(*a.okuma);
    const Baglayici e = *b.baglayici_cikar();
    // One digest is enough, computed with the host's role label over the matching key. The viewer
    // has to find which of its two keys it belongs to, and that gives kalici.
    OturumMesaji::PakeOnaylari onay{{onay_ozeti(etiket::ROL_HOST, *k, e)}};
    (void)co_await test::ileti_gonder(*a.yazma, onay);
    // Several waiting messages may come before the final answer; each must reach the callback, in
    // order and with its own remaining time.
    for (std::uint32_t s : {30u, 29u, 7u}) {
      const OturumMesaji m_ = OturumMesaji::OnayBekleniyor{s};
      (void)co_await test::ileti_gonder(*a.yazma, m_);
    }
    {
      // The last three flags are full control, files and clipboard, in that order. Files are off
      // between two set flags, so a swap with a neighbour would show.
      const OturumMesaji m_ = OturumMesaji::Yanit{true, std::nullopt, true, false, true};
      (void)co_await test::ileti_gonder(*a.yazma, m_);
    }
  });
  ASSERT_TRUE(r.tamam()) << hata_metni(r);
  EXPECT_EQ(bildirimler, (std::vector<std::uint32_t>{30, 29, 7}));
  EXPECT_TRUE(r->bilgi.kalici);  // ikinci mesaj eşleşti
  EXPECT_TRUE(r->bilgi.tam_denetim);
  EXPECT_FALSE(r->bilgi.dosya_izni);
  EXPECT_TRUE(r->bilgi.pano_izni);
  EXPECT_EQ(r->host_surumu, 2);
}

TEST_F(BetikliHost, GecersizHostKaniti) {
  auto g = izleyici("");
  g.bilet = std::make_pair(std::string("belge"), std::string("imza"));
  // Not const, because the signature of the second row is filled in below.
  struct {
    const char* ad;
    Baytlar imza;
  } durumlar[] = {{"63 bayt", Baytlar(63, 1)}, {"baska anahtar", {}}, {"bos", Baytlar{}}};
  {
    Baglayici e{};
    // A signature of full length made with a key other than the one in host_merhaba, so this row
    // gets past a length check and has to fail in verification.
    auto baska = AnahtarCifti::uret().imzala(host_kaniti_metni(e));
    durumlar[1].imza.assign(baska.begin(), baska.end());
  }
  for (auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    asio::io_context io2;
    IzleyiciSonucu sonuc = Hata("çalışmadı");
    test::calistir(io2, [&]() -> Gorev<void> {
      auto [gb, hb] = BellekBaglantisi::cift();
      auto host_betigi = [&](std::shared_ptr<BellekBaglantisi> hb) -> Gorev<void> {
        auto akis = co_await hb->akis_kabul_et();
        (void)co_await test::ilk_ileti_al(*akis->okuma);
        {
          // The host must announce account mode too; only then does the viewer answer with its
          // ticket and signature instead of a password message.
          const OturumMesaji m_ = host_merhaba(true);
          (void)co_await test::ileti_gonder(*akis->yazma, m_, 3);
        }
        auto hk = co_await test::ileti_al(*akis->okuma);
        EXPECT_TRUE(hk.tamam() && hk->al<OturumMesaji::HesapKaniti>());
        {
          const OturumMesaji m_ = OturumMesaji::HostKaniti{d.imza};
          (void)co_await test::ileti_gonder(*akis->yazma, m_);
        }
      };
      auto host = test::arka_planda(co_await asio::this_coro::executor, host_betigi(hb));
      sonuc = co_await goruntuleyici_el_sikismasi(*gb, g);
      gb->kapat(0, "bitti");
      co_await host->bekle();
    }());
    // Wrong length, wrong key and empty all give the same text, so a malformed signature is
    // treated as a failed identity and not as a decoding error.
    EXPECT_EQ(hata_metni(sonuc), "Karşı bilgisayarın kimliği doğrulanamadı; bağlantı kesildi");
  }
}

// ---------------------------------------------------------------------------------------------
// Hesap kipi.

class HesapKipi : public ElSikisma {
 protected:
  HesapKipi() {
    // Accepts one fixed ticket and signature, and only with the fixture viewer's key. It captures
    // this and reads bilet_sonucu at call time, so a test can still change the result after
    // construction.
    baglam.kancalar.bilet_kancasi = [this](const std::string& bilet, const std::string& imza,
                                           const AcikAnahtar& acik) -> std::optional<BiletSonucu> {
      // Counted before the checks, so refused tickets count too, and zero means that the host
      // never got as far as asking.
      ++bilet_cagrisi;
      if (bilet != "gecerli-bilet" || imza != "bilet-imzasi" || acik != izleyici_anahtari.acik()) return std::nullopt;
      return bilet_sonucu;
    };
    bilet_sonucu.gorunen_ad = "Ayşe (Firma)";
  }
  // The password is left empty, so success can come only from the ticket.
  ElSikismaGirdisi biletli(std::string bilet = "gecerli-bilet") {
    auto g = izleyici("");
    g.bilet = std::make_pair(std::move(bilet), std::string("bilet-imzasi"));
    return g;
  }
  BiletSonucu bilet_sonucu;
  int bilet_cagrisi = 0;
};

TEST_F(HesapKipi, GecerliBiletKabulEdilir) {
  auto r = baglan_esz(biletli());
  ASSERT_TRUE(r.izleyici.tamam()) << hata_metni(r.izleyici);
  EXPECT_TRUE(r.izleyici->bilgi.hesapla);
  EXPECT_FALSE(r.izleyici->bilgi.kalici);
  EXPECT_TRUE(r.izleyici->bilgi.tam_denetim);
  EXPECT_TRUE(*r.host);
  auto o = olaylari_al();
  ASSERT_FALSE(o.empty());
  ASSERT_NE(o[0].al<HostOlayi::Baglandi>(), nullptr);
  // The name in the event is the one the ticket check returned, not the one the viewer gave in its
  // greeting.
  EXPECT_EQ(o[0].al<HostOlayi::Baglandi>()->ad, "Ayşe (Firma)");
}

TEST_F(HesapKipi, YalnizIzlemeBayraklari) {
  bilet_sonucu.yalniz_izleme = true;
  // Even with a receiving folder set, a view-only ticket must give neither control nor file or
  // clipboard permission.
  baglam.alma_klasoru = "/tmp/alinan";
  auto r = baglan_esz(biletli());
  ASSERT_TRUE(r.izleyici.tamam()) << hata_metni(r.izleyici);
  EXPECT_FALSE(r.izleyici->bilgi.tam_denetim);
  EXPECT_FALSE(r.izleyici->bilgi.dosya_izni);
  EXPECT_FALSE(r.izleyici->bilgi.pano_izni);
}

TEST_F(HesapKipi, ReddedilenBiletParolayaDusmez) {
  auto r = baglan_esz(biletli("sahte"));
  EXPECT_EQ(hata_metni(r.izleyici), "Hesabınız bu bilgisayara şifresiz bağlanamaz; şifreyle bağlanın");
  ASSERT_TRUE(r.host.tamam());
  EXPECT_FALSE(*r.host);
  // A refused ticket is not a password guess: it leaves the lock count at 0, so it cannot lock out
  // password users.
  EXPECT_EQ(sunucu()->kilit.oku().kaynak("").sayac, 0u);
}

TEST_F(HesapKipi, SorLuBiletOnayKancasiIster) {
  // A ticket that asks for approval needs someone to ask. This fixture sets no approval hook, so
  // the otherwise valid ticket is refused instead of let through.
  bilet_sonucu.sor = true;
  auto r = baglan_esz(biletli());
  EXPECT_EQ(hata_metni(r.izleyici), "Hesabınız bu bilgisayara şifresiz bağlanamaz; şifreyle bağlanın");
}

TEST_F(HesapKipi, BiletsizIzleyiciVeKancasizHostParolaKullanir) {
  auto r = baglan_esz(izleyici("abc234"));
  ASSERT_TRUE(r.izleyici.tamam()) << hata_metni(r.izleyici);
  EXPECT_FALSE(r.izleyici->bilgi.hesapla);
  EXPECT_EQ(bilet_cagrisi, 0);

  // The cached state was built with the hook, so after this change a new one is built below rather
  // than reusing sunucu().
  baglam.kancalar.bilet_kancasi = nullptr;
  auto g = biletli();
  // The viewer offers both a ticket and a password. A host without the hook does not take part in
  // account mode, so the password decides and hesapla stays false.
  g.sifre = "abc234";
  asio::io_context io2;
  auto s = host_durumu_kur(baglam, nullptr, nullptr, saat);
  IzleyiciSonucu sonuc = Hata("");
  test::calistir(io2, [&]() -> Gorev<void> {
    auto [gb, hb] = BellekBaglantisi::cift();
    auto host = test::arka_planda(co_await asio::this_coro::executor, host_el_sikismasi(s, hb));
    sonuc = co_await goruntuleyici_el_sikismasi(*gb, g);
    gb->kapat(0, "bitti");
    co_await host->bekle();
  }());
  ASSERT_TRUE(sonuc.tamam()) << hata_metni(sonuc);
  EXPECT_FALSE(sonuc->bilgi.hesapla);
}

TEST_F(HesapKipi, KisaImzaRetMetniAlir) {
  // 63 baytlık bir hesap imzası hata değil, hesap reddi alır.
  std::optional<std::string> neden;
  test::calistir(io, [&]() -> Gorev<void> {
    auto [gb, hb] = BellekBaglantisi::cift();
    auto host = test::arka_planda(co_await asio::this_coro::executor, host_el_sikismasi(sunucu(), hb));
    auto a = co_await gb->akis_ac();
    OturumMesaji::Merhaba m;
    m.numara = 987654321;
    m.acik = izleyici_anahtari.acik();
    m.hesap = true;
    (void)co_await test::ileti_gonder(*a->yazma, m, 3);
    (void)co_await test::ilk_ileti_al(*a->okuma);
    // The signature is genuine and covers this connection's binder; only its last byte is cut off
    // below, leaving 63 of 64. The length is thus the one thing wrong.
    auto imza = izleyici_anahtari.imzala(hesap_kaniti_metni(*gb->baglayici_cikar()));
    OturumMesaji::HesapKaniti hk{"gecerli-bilet", "bilet-imzasi", Baytlar(imza.begin(), imza.end() - 1)};
    (void)co_await test::ileti_gonder(*a->yazma, hk);
    auto y = co_await test::ileti_al(*a->okuma);
    if (y.tamam() && y->al<OturumMesaji::Yanit>()) neden = y->al<OturumMesaji::Yanit>()->neden;
    gb->kapat(0, "bitti");
    co_await host->bekle();
    EXPECT_TRUE(host->deger->tamam());
  }());
  EXPECT_EQ(neden, "Hesabınız bu bilgisayara şifresiz bağlanamaz; şifreyle bağlanın");
  // The viewer's signature is checked before the ticket, so the hook is not called at all.
  EXPECT_EQ(bilet_cagrisi, 0);
}

// ---------------------------------------------------------------------------------------------
// Aradaki adam: iki ayrı TLS oturumunu sonlandırıp iletileri olduğu gibi aktaran bir aracı.
// Her bacağın bağlayıcısı farklıdır; hiçbir kanıt öbür bacakta tutmaz.

Gorev<void> aktar(OkumaYarisi& o, YazmaYarisi& y) {
  // Copies bytes in one direction until the stream ends, a read fails or the other side no longer
  // accepts data. It works on raw chunks and ignores message boundaries, so a message longer than
  // 512 bytes simply crosses in several pieces.
  for (;;) {
    std::array<std::uint8_t, 512> t;
    auto n = co_await o.oku(t);
    if (!n || *n == 0) co_return;
    // Passes on only the n bytes just read; the rest of the buffer was never filled.
    if (!(co_await y.yaz(std::span(t).first(*n)))) co_return;
  }
}

class AradakiAdam : public HesapKipi {
 protected:
  ElSikismaSonuclari aracili_baglan(ElSikismaGirdisi g) {
    ElSikismaSonuclari s;
    test::calistir(io, [&]() -> Gorev<void> {
      Baglayici e1, e2;
      randombytes_buf(e1.data(), e1.size());
      randombytes_buf(e2.data(), e2.size());
      // Both ends of one leg share a binder, as the two ends of a real TLS session would, while
      // the two legs differ because e1 and e2 are drawn separately.
      auto [gb, ab1] = BellekBaglantisi::cift(e1, e1);  // görüntüleyici - aracı
      auto [ab2, hb] = BellekBaglantisi::cift(e2, e2);  // aracı - host
      auto ex = co_await asio::this_coro::executor;
      auto host = test::arka_planda(ex, host_el_sikismasi(sunucu(), hb));
      auto aracı = test::arka_planda(ex, [](auto ab1, auto ab2) -> Gorev<void> {
        auto yukari = co_await ab1->akis_kabul_et();
        // Opened only after the viewer's stream has been accepted, so the host sees a stream once
        // there is a viewer behind it.
        auto asagi = co_await ab2->akis_ac();
        using namespace asio::experimental::awaitable_operators;
        // Both directions run at the same time, since the handshake alternates between the sides;
        // copying one direction to its end first would block the replies.
        co_await (aktar(*yukari->okuma, *asagi->yazma) && aktar(*asagi->okuma, *yukari->yazma));
      }(ab1, ab2));
      s.izleyici = co_await goruntuleyici_el_sikismasi(*gb, g);
      gb->kapat(0, "bitti");
      // Closing gb ends only the viewer's leg. The host sits on the second one, so that has to be
      // closed as well before waiting for the host.
      ab2->kapat(0, "bitti");
      co_await host->bekle();
      s.host = std::move(*host->deger);
    }());
    return s;
  }
};

TEST_F(AradakiAdam, ParolaKanitiTutmaz) {
  // The password is correct and every message arrives unchanged, yet the viewer's digests cover e1
  // while the host computes its own over e2, so they do not match.
  auto r = aracili_baglan(izleyici("abc234"));
  EXPECT_EQ(hata_metni(r.izleyici), "Şifre yanlış");
  ASSERT_TRUE(r.host.tamam());
  EXPECT_FALSE(*r.host);
}

TEST_F(AradakiAdam, HesapKanitiTutmaz) {
  auto r = aracili_baglan(biletli());
  EXPECT_EQ(hata_metni(r.izleyici), "Hesabınız bu bilgisayara şifresiz bağlanamaz; şifreyle bağlanın");
  // The account signature covers e1 and the host checks it against e2. It fails there, before the
  // ticket is looked at, although the ticket itself is valid.
  EXPECT_EQ(bilet_cagrisi, 0);
}

}  // namespace
}  // namespace kestrova
