/*
 * Runs one scripted session against a remote host, from reaching it to saving the last picture.
 * betikli_sina puts the work on one strand; there the client reaches the target, fills a request
 * with channels, starts the session coroutine with it and waits for the connection report. Then it
 * either runs the permission script or plays the input steps while two helper coroutines print
 * host messages and keep the newest picture. Client and session talk through the channels and a
 * shared end record, and the session's end closes the channels the client sends on.
 */
#include "kestrova/goruntuleyici/sina_istemci.hpp"

#include <cstdio>
#include <mutex>

#include <fmt/core.h>

#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/metinler_platform.hpp"

namespace kestrova {

namespace {

using namespace asio::experimental::awaitable_operators;

struct Istemci {
  SinaGirdisi g;
  std::shared_ptr<Saat> saat;
  asio::any_io_executor ex;

  void yaz(std::string_view s) const {
    if (g.cikti) {
      g.cikti(s);
    } else {
      std::fwrite(s.data(), 1, s.size(), stdout);
      std::fflush(stdout);
    }
  }
  Sonuc<CihazKimligi> kimlik() const {
    if (g.kimlik_yukle) return g.kimlik_yukle();
    return kimlik_yukle(kimlik_yolu());
  }
};

// Kanaldan en çok `sure` kadar bekleyerek alır; süre geçtiyse ya da kanal kapandıysa yok.
template <class T>
Gorev<std::optional<T>> sureli_al(std::shared_ptr<AsenkronKanal<T>> k, std::shared_ptr<Saat> saat,
                                  std::chrono::nanoseconds sure) {
  auto alis = k->al();
  auto uyku = saat->uyu(sure);
  // The || operator cancels the side that loses, so neither a receive nor a sleep stays pending.
  auto yaris = std::move(alis) || std::move(uyku);
  auto r = co_await std::move(yaris);
  // Index 0 is the receive. Its own empty result for a closed channel is passed on, so callers
  // cannot tell closing from a timeout.
  if (r.index() == 0) co_return std::move(std::get<0>(r));
  co_return std::nullopt;
}

struct SinaOturumSonu {
  std::optional<std::string> metin;
};

// Arguments are held by value because the coroutine runs on after oturumu_baslat returns. Failures
// and exceptions become text in son; if metin is still empty afterwards, the session ended without
// an error.
Gorev<void> oturumu_yurut(SinaOturumIslevi oturum, SinaOturumIstegi istek, std::shared_ptr<SinaOturumSonu> son) {
  try {
    auto gorev = oturum(std::move(istek));
    Bos r = co_await std::move(gorev);
    if (!r) son->metin = r.hata().mesaj;
  } catch (const std::exception& e) {
    son->metin = fmt::format("oturum görevi yarıda kesildi: {}", e.what());
  } catch (...) {
    son->metin = std::string("oturum görevi yarıda kesildi");
  }
}

// Oturum görevi bitince (nasıl biterse bitsin) istemcinin ona giden kanalları kapanır: gönderim
// beklemez, kapalı kanal hatasıyla döner; kabul kanalı da kapanır.
std::shared_ptr<CalisanGorev> oturumu_baslat(const Istemci& c, const SinaOturumIstegi& istek,
                                             std::shared_ptr<SinaOturumSonu> son) {
  auto o = std::make_shared<CalisanGorev>();
  auto kabul = istek.kabul;
  auto girdi = istek.girdi;
  auto giden = istek.giden;
  // The handler keeps o alive, and with it the signal whose slot is bound here, until the
  // coroutine ends. Closing kabul ends the wait for the report at once when the session fails
  // early.
  asio::co_spawn(c.ex, oturumu_yurut(c.g.oturum, istek, son),
                 asio::bind_cancellation_slot(o->iptal.slot(), [o, kabul, girdi, giden](const std::exception_ptr&) {
                   kabul->kapat();
                   girdi->kapat();
                   // Reconnection attempts set no giden, so it may be null.
                   if (giden) giden->kapat();
                   o->bitis->kapat();
                 }));
  return o;
}

Gorev<Bos> gonder(std::shared_ptr<AsenkronKanal<OturumMesaji>> k, OturumMesaji m) {
  const bool gitti = co_await k->gonder(std::move(m));
  if (!gitti) co_return basarisiz(Hata(std::string(sina_metni::OTURUM_KAPANDI)));
  co_return Bos{};
}

// c is a reference used across suspensions, so istemciyi_yurut has to stop this coroutine before
// its own frame goes away.
Gorev<void> host_mesajlarini_yazdir(const Istemci& c, std::shared_ptr<AsenkronKanal<OturumMesaji>> gelen) {
  for (;;) {
    auto m = co_await gelen->al();
    if (!m) co_return;
    if (auto satir = host_iletisi_satiri(*m)) c.yaz(*satir);
  }
}

struct SonKare {
  std::mutex m;
  std::optional<Resim> kare;
};

Gorev<void> son_kareyi_tut(std::shared_ptr<AsenkronKanal<Resim>> kareler, std::shared_ptr<SonKare> son) {
  for (;;) {
    auto k = co_await kareler->al();
    if (!k) co_return;
    // Locked only after the await, so the mutex is not held while suspended.
    std::lock_guard l(son->m);
    (void)resme_uygula(son->kare, std::move(*k));  // fark, tutulan resmin üstüne
  }
}

const char* evet_hayir(bool b) { return b ? "true" : "false"; }

// Yetki betiği: istek, yanıt ve (verildiyse) yeniden bağlanma denemeleri.
Gorev<Bos> yetki_betigi(Istemci& c, SinaOturumIstegi ana, std::shared_ptr<CalisanGorev> oturum) {
  auto gonderim = gonder(ana.giden, OturumMesaji::YetkiIste{});
  Bos g = co_await std::move(gonderim);
  if (!g) co_return g;
  c.yaz(std::string(platform::metinler().sina_yetki_bekleniyor) + "\n");
  std::optional<OturumMesaji::YetkiYaniti> yanit;
  while (!yanit) {
    auto alis = sureli_al(ana.gelen, c.saat, c.g.sureler.yetki_yaniti);
    auto m = co_await std::move(alis);
    if (!m) {
      co_await gorev_durdur(oturum);
      co_return basarisiz(Hata(std::string(sina_metni::YANIT_GELMEDI)));
    }
    if (auto* y = m->al<OturumMesaji::YetkiYaniti>()) yanit = *y;
  }
  c.yaz(fmt::format("Yanıt: {} {}\n", yanit->basarili ? "onaylandı" : "olmadı:", yanit->hata.value_or("")));
  co_await gorev_durdur(oturum);
  // A refusal still counts as success; a missing answer above does not.
  if (!yanit->basarili) co_return Bos{};
  for (std::uint32_t deneme = 1; deneme <= c.g.sureler.deneme_sayisi; ++deneme) {
    co_await c.saat->uyu(c.g.sureler.deneme_arasi);
    SinaOturumIstegi istek;
    istek.ulasim = ana.ulasim;
    auto kimlik = c.kimlik();
    if (!kimlik) co_return basarisiz(kimlik.hata());
    istek.kimlik = std::make_shared<CihazKimligi>(std::move(*kimlik));
    istek.sifre = ana.sifre;
    istek.yeniden_deneme = true;
    // Each attempt needs new channels, since the end of a session closes its kabul and girdi.
    // giden and gelen are left unset here.
    istek.kabul = std::make_shared<AsenkronKanal<BaglantiBilgisi>>(1);
    istek.kareler = std::make_shared<AsenkronKanal<Resim>>(4);
    istek.girdi = std::make_shared<AsenkronKanal<GirdiOlayi>>(4);
    auto son = std::make_shared<SinaOturumSonu>();
    auto gorev = oturumu_baslat(c, istek, son);
    auto alis = sureli_al(istek.kabul, c.saat, c.g.sureler.deneme_raporu);
    auto bilgi = co_await std::move(alis);
    // Stopped before the result is looked at, so that no attempt runs on into the next one or past
    // the return.
    co_await gorev_durdur(gorev);
    if (bilgi) {
      c.yaz(fmt::format("Yeniden bağlandı ({}. deneme): {} — yönetici: {}\n", deneme, bilgi->ad,
                        evet_hayir(bilgi->yonetici)));
      co_return Bos{};
    }
  }
  co_return basarisiz(Hata(std::string(sina_metni::YENIDEN_BAGLANILAMADI)));
}

// adimlar is taken by value because callers pass temporaries that are gone before the coroutine is
// awaited. A closed channel ends playback at that step; an empty list succeeds at once.
Gorev<Bos> adimlari_oynat(Istemci& c, std::shared_ptr<AsenkronKanal<GirdiOlayi>> girdi,
                          std::vector<BetikAdimi> adimlar) {
  for (auto& a : adimlar) {
    if (auto* ms = std::get_if<std::chrono::milliseconds>(&a)) {
      co_await c.saat->uyu(*ms);
      continue;
    }
    const bool gitti = co_await girdi->gonder(std::get<GirdiOlayi>(a));
    if (!gitti) co_return basarisiz(Hata(std::string(sina_metni::OTURUM_KAPANDI)));
  }
  co_return Bos{};
}

Gorev<Bos> istemciyi_yurut(Istemci c) {
  const SinaSecenekleri sec = sina_secenekleri_oku(c.g.sozcukler);

  auto yol_gorevi = c.g.hedefe_ulas(c.g.sunucu, c.g.hedef);
  auto ulasim = co_await std::move(yol_gorevi);
  if (!ulasim) co_return basarisiz(ulasim.hata());

  SinaOturumIstegi ana;
  ana.kabul = std::make_shared<AsenkronKanal<BaglantiBilgisi>>(1);
  ana.kareler = std::make_shared<AsenkronKanal<Resim>>(4);
  ana.girdi = std::make_shared<AsenkronKanal<GirdiOlayi>>(512);
  auto kimlik = c.kimlik();
  if (!kimlik) co_return basarisiz(kimlik.hata());
  ana.kimlik = std::make_shared<CihazKimligi>(std::move(*kimlik));
  ana.giden = std::make_shared<AsenkronKanal<OturumMesaji>>(4);
  ana.gelen = std::make_shared<AsenkronKanal<OturumMesaji>>();
  ana.sifre = c.g.sifre;
  ana.ulasim = std::move(*ulasim);
  // A ticket is asked for only when the target was reached with a number and a ticket source is
  // given; otherwise ana.bilet keeps its default.
  if (ana.ulasim.numara && c.g.bilet_al) {
    const SabitAnahtar acik = ana.kimlik->acik;
    const std::uint32_t numara = *ana.ulasim.numara;
    auto bilet_gorevi = bileti_al(c.g.bilet_al, acik, numara);
    ana.bilet = co_await std::move(bilet_gorevi);
  }

  auto son = std::make_shared<SinaOturumSonu>();
  auto oturum = oturumu_baslat(c, ana, son);

  auto rapor_alisi = sureli_al(ana.kabul, c.saat, c.g.sureler.baglanma);
  auto bilgi = co_await std::move(rapor_alisi);
  if (!bilgi) {
    // son->metin is read after this wait so that the reason stored at the session's end is
    // included; a session ending without an error gives "bitti".
    co_await gorev_bitmesini_bekle(oturum);
    co_return basarisiz(Hata(fmt::format("bağlanılamadı: {}", son->metin.value_or("bitti"))));
  }
  c.yaz(fmt::format("Bağlandı: {} (klavye düzeni {}, yönetici: {})\n", bilgi->ad, bilgi->klavye,
                    evet_hayir(bilgi->yonetici)));

  // This branch comes before the helpers start: yetki_betigi reads ana.gelen itself, and the
  // printing helper could take the answer from it.
  if (sec.betik == SinaBetigi::Yetki) {
    auto yetki = yetki_betigi(c, ana, oturum);
    Bos r = co_await std::move(yetki);
    // yetki_betigi returns without stopping the session when its request cannot be sent, so the
    // stop is repeated here.
    co_await gorev_durdur(oturum);
    co_return r;
  }

  Bos sonuc;
  if (sec.ekran) {
    auto e = gonder(ana.giden, OturumMesaji::EkranSec{*sec.ekran});
    sonuc = co_await std::move(e);
  }
  if (sonuc && sec.ctrl_alt_del) {
    co_await c.saat->uyu(std::chrono::milliseconds(500));
    auto s = gonder(ana.giden, OturumMesaji::SasIste{});
    sonuc = co_await std::move(s);
  }
  if (!sonuc) {
    co_await gorev_durdur(oturum);
    co_return sonuc;
  }

  auto son_kare = std::make_shared<SonKare>();
  // Both helpers start before the first step, so that kareler, made with room for 4, is emptied
  // while the script plays.
  auto yazici = gorev_baslat(c.ex, host_mesajlarini_yazdir(c, ana.gelen));
  auto tutucu = gorev_baslat(c.ex, son_kareyi_tut(ana.kareler, son_kare));

  auto oynatma = adimlari_oynat(c, ana.girdi, betik_adimlari(sec));
  sonuc = co_await std::move(oynatma);
  // Oturum betik bitmeden kendiliğinden bittiyse (host kesti, bağlantı koptu) sonuç onun nedenidir:
  // betiğin gönderemediği adım ya da yarım kalan betiğin son karesi değil.
  if (oturum->bitis->bitti() && son->metin) sonuc = basarisiz(Hata(*son->metin));
  if (sonuc) {
    std::optional<Resim> kare;
    {
      // The picture is swapped out and the lock released before the conversion and the awaits
      // below, so son_kareyi_tut is not blocked meanwhile.
      std::lock_guard l(son_kare->m);
      kare.swap(son_kare->kare);
    }
    if (!kare) {
      sonuc = basarisiz(Hata(std::string(sina_metni::HIC_KARE)));
    } else {
      const std::string ppm = ppm_yap(kare->pikseller, kare->genislik, kare->yukseklik);
      sonuc = dosya_atomik_yaz(c.g.cikti_yolu, std::string_view(ppm));
      if (sonuc) {
        c.yaz(fmt::format("Son kare kaydedildi: {} ({}×{})\n", c.g.cikti_yolu.string(), kare->genislik,
                          kare->yukseklik));
        (void)ana.giden->hemen_gonder(OturumMesaji::OturumuBitir{});
        co_await c.saat->uyu(std::chrono::milliseconds(400));
        // The picture is already on disk, so the result of these steps leaves sonuc as it is.
        auto kapanis = adimlari_oynat(c, ana.girdi, betik_kapanis_adimlari(sec));
        (void)co_await std::move(kapanis);
      }
    }
  }
  co_await gorev_durdur(oturum);
  // Kanalları kapanan iki yardımcı kendiliğinden biter; beklenmez, yine de durdurulur.
  co_await gorev_durdur(yazici);
  co_await gorev_durdur(tutucu);
  co_return sonuc;
}

}  // namespace

Gorev<Bos> betikli_sina(SinaGirdisi girdi) {
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  Istemci c{std::move(girdi), nullptr, strand};
  // Read from c.g because girdi was moved into c above. A clock given in the input replaces the
  // real one for the waits and time limits here.
  c.saat = c.g.saat ? c.g.saat : gercek_saat();
  auto yurutme = asio::co_spawn(strand, istemciyi_yurut(std::move(c)), asio::use_awaitable);
  Bos r = co_await std::move(yurutme);
  co_return r;
}

}  // namespace kestrova
