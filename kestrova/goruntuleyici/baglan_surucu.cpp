/*
 * Keeps one viewer connection going across several attempts: it finds a path, obtains a ticket
 * where one applies, runs the session and decides whether its end means a retry or the final
 * event. Each attempt has its own channels, and forwarding tasks link them to the window's
 * longer-lived queues. When an attempt ends, those tasks are stopped first and undelivered items
 * are then gathered for the next one. The driver and its tasks share one strand, which
 * cancellation depends on. Helpers at the end translate window commands, recognise IP targets,
 * hand over pictures and drive the periodic tick.
 */
#include "kestrova/goruntuleyici/baglan_surucu.hpp"

#include <cstdio>
#include <exception>
#include <set>
#include <thread>

#include <fmt/core.h>

#include "kestrova/kayitlar/bilinen_bilgisayarlar.hpp"
#include "kestrova/kayitlar/metinler_platform.hpp"

namespace kestrova {

namespace {

namespace go = goruntuleyici_olayi;
namespace pi = pencere_istegi;

const auto baslat = gorev_baslat;
Gorev<void> bitmesini_bekle(std::shared_ptr<CalisanGorev> c) { return gorev_bitmesini_bekle(std::move(c)); }
Gorev<void> durdur(std::shared_ptr<CalisanGorev> c) { return gorev_durdur(std::move(c)); }

// --- Aktarıcılar ---

// Bir aktarıcının süreç boyu yuvaları: bir sonraki denemeye taşınanlar ve elde tutulan öğe.
template <class T>
struct Tasima {
  std::deque<T> tasinan;
  // Filled before the wait on the target channel. If that wait is cancelled or the channel closes,
  // the item is still here and can be gathered.
  std::optional<T> eldeki;
};

// Taşınacaklar: denemenin kanalında kalanlar, eldeki, henüz verilemeyen eski taşınanlar; bu sırayla.
template <class T>
void tasinanlari_topla(Tasima<T>& t, AsenkronKanal<T>& hedef) {
  // Call only after the forwarder has stopped, or it could still change these containers. With
  // item 1 in the channel, 2 in hand and 3, 4 still carried, the result is 1, 2, 3, 4: the order
  // in which they arrived.
  std::deque<T> kalan = hedef.kalanlari_al();
  if (t.eldeki) {
    kalan.push_back(std::move(*t.eldeki));
    t.eldeki.reset();
  }
  for (auto& x : t.tasinan) kalan.push_back(std::move(x));
  t.tasinan = std::move(kalan);
}

// Eldeki boşsa önce taşınanlardan, sonra kaynaktan bir öğe alır; kaynak kapandıysa false.
template <class T>
Gorev<bool> sonrakini_al(Tasima<T>& t, AsenkronKanal<T>& kaynak) {
  if (t.eldeki) co_return true;
  if (!t.tasinan.empty()) {
    t.eldeki = std::move(t.tasinan.front());
    t.tasinan.pop_front();
    co_return true;
  }
  // A cancelled `al` leaves its item in the source queue, so stopping the forwarder during this
  // wait loses nothing.
  auto g = co_await kaynak.al();
  if (!g) co_return false;
  t.eldeki = std::move(*g);
  co_return true;
}

using TusKimligi = std::pair<std::uint16_t, bool>;

struct GirdiTasimasi {
  Tasima<GirdiOlayi> t;
  std::set<TusKimligi> basili;  // basışı bir oturuma verilmiş, bırakışı verilmemiş tuşlar
};

// Applies a key event to the held set, or undoes it when `ileri` is false. A press going forward
// and a release being undone both insert the key; the other two cases erase it. Events other than
// keys change nothing.
void basili_guncelle(std::set<TusKimligi>& basili, const GirdiOlayi& o, bool ileri) {
  const auto* t = o.al<GirdiOlayi::Tus>();
  if (!t) return;
  const TusKimligi k{t->scancode, t->genis};
  if (t->basili == ileri) basili.insert(k);
  else basili.erase(k);
}

Gorev<void> girdileri_aktar(std::shared_ptr<AsenkronKanal<GirdiOlayi>> kaynak, std::shared_ptr<GirdiTasimasi> gt,
                            std::shared_ptr<AsenkronKanal<GirdiOlayi>> hedef) {
  for (;;) {
    const bool var = co_await sonrakini_al(gt->t, *kaynak);
    if (!var) co_return;
    // Copied beforehand because a successful send empties `eldeki`, and the held set may only
    // change once the channel has accepted the event.
    const GirdiOlayi o = *gt->t.eldeki;
    const bool gitti = co_await hedef->yerden_gonder(gt->t.eldeki);
    if (!gitti) co_return;
    basili_guncelle(gt->basili, o, true);
  }
}

// Deneme bitti: oturuma ulaşmamış girdilerden yalnız hâlâ basılı tuşların bırakışları kalır.
void girdileri_topla(GirdiTasimasi& gt, AsenkronKanal<GirdiOlayi>& hedef, AsenkronKanal<GirdiOlayi>& pencere) {
  // The forwarder and the session must be finished with the channel by now. What is still in it
  // never reached the session, although `girdileri_aktar` already counted it.
  std::deque<GirdiOlayi> kalan = hedef.kalanlari_al();
  // Kanalda kalanlar verilmiş sayılmıştı: etkileri geri alınır.
  for (auto it = kalan.rbegin(); it != kalan.rend(); ++it) basili_guncelle(gt.basili, *it, false);
  // Gathered in order of age: channel, item in hand, earlier carried items, then whatever the
  // window has queued since.
  if (gt.t.eldeki) {
    kalan.push_back(std::move(*gt.t.eldeki));
    gt.t.eldeki.reset();
  }
  for (auto& x : gt.t.tasinan) kalan.push_back(std::move(x));
  while (auto o = pencere.hemen_al()) kalan.push_back(std::move(*o));
  gt.t.tasinan.clear();
  // Works on a copy, so each held key matches one release and further ones are dropped. `basili`
  // itself keeps the key until the next attempt delivers that release. Without it the key would
  // stay down on the host; an old press or mouse movement would act on a new session too late.
  std::set<TusKimligi> bekleyen = gt.basili;
  for (auto& o : kalan) {
    const auto* t = o.al<GirdiOlayi::Tus>();
    if (!t || t->basili) continue;
    if (bekleyen.erase({t->scancode, t->genis})) gt.t.tasinan.push_back(std::move(o));
  }
}

Gorev<void> yuklemeleri_aktar(std::shared_ptr<AsenkronKanal<PencereYuklemesi>> kaynak,
                              std::shared_ptr<Tasima<PencereYuklemesi>> t,
                              std::shared_ptr<AsenkronKanal<PencereYuklemesi>> hedef) {
  for (;;) {
    // An upload taken from the queue waits in `t->eldeki` until the attempt accepts it, so a
    // dropped connection carries it over instead of losing it.
    const bool var = co_await sonrakini_al(*t, *kaynak);
    if (!var) co_return;
    const bool gitti = co_await hedef->yerden_gonder(t->eldeki);
    if (!gitti) co_return;
  }
}

// Pencere isteğinin hosta giden iletisi; ileti gitmeyen istekler için yok.
std::optional<OturumMesaji> istegin_iletisi(PencereIstegi& istek, const SurucuGirdisi& g) {
  // Consumes the request: paths are moved out of it. The final branch takes every remaining type
  // as an upload, so a new request type needs its own branch above.
  return std::visit(
      [&](auto& i) -> std::optional<OturumMesaji> {
        using T = std::decay_t<decltype(i)>;
        if constexpr (std::is_same_v<T, pi::Yetki>) return OturumMesaji::YetkiIste{};
        else if constexpr (std::is_same_v<T, pi::Bitir>) return OturumMesaji::OturumuBitir{};
        else if constexpr (std::is_same_v<T, pi::Ekran>) return OturumMesaji::EkranSec{i.sira};
        else if constexpr (std::is_same_v<T, pi::CtrlAltDel>) return OturumMesaji::SasIste{};
        else if constexpr (std::is_same_v<T, pi::DosyalariIste>) {
          if (g.dosya_istegi) g.dosya_istegi();
          return std::nullopt;
        } else if constexpr (std::is_same_v<T, pi::KlasorAc>) return OturumMesaji::KlasorIste{std::move(i.yol)};
        else if constexpr (std::is_same_v<T, pi::Indir>) return OturumMesaji::IndirIste{std::move(i.yollar)};
        else {
          // Yükleme isteği olduğu gibi süreç boyu yükleme kuyruğuna (sınırsız: beklemez).
          if (g.yukleme_kuyrugu) (void)g.yukleme_kuyrugu->hemen_gonder(std::move(i));
          return std::nullopt;
        }
      },
      istek);
}

// `g` refers to the driver's own state, so this task must have ended before the driver returns;
// `aktaricilari_durdur` sees to that.
Gorev<void> istekleri_aktar(const SurucuGirdisi& g, std::shared_ptr<Tasima<OturumMesaji>> t,
                            std::shared_ptr<AsenkronKanal<OturumMesaji>> hedef) {
  for (;;) {
    // Requests are converted as soon as they are taken, so what is carried over is finished
    // messages. A request that gets repeated by a retry therefore does not trigger its side
    // effects in `istegin_iletisi` again.
    if (!t->eldeki && t->tasinan.empty()) {
      auto istek = co_await g.pencere_istekleri->al();
      if (!istek) co_return;
      t->eldeki = istegin_iletisi(*istek, g);
      // The request was dealt with locally and has no message, so move on to the next.
      if (!t->eldeki) continue;
    } else if (!t->eldeki) {
      t->eldeki = std::move(t->tasinan.front());
      t->tasinan.pop_front();
    }
    const bool gitti = co_await hedef->yerden_gonder(t->eldeki);
    if (!gitti) co_return;
  }
}

void olay_yolla(const SurucuGirdisi& g, GoruntuleyiciOlayi o) {
  if (g.olay) (void)g.olay(std::move(o));
}

// Runs until the channel is closed and drained, turning host messages into window events. The two
// flags are read by the driver after the session to choose between retrying and ending; other
// message types are ignored.
Gorev<void> host_mesajlarini_aktar(const SurucuGirdisi& g, std::shared_ptr<AsenkronKanal<OturumMesaji>> gelen,
                                   std::shared_ptr<std::atomic<bool>> yetki_verildi,
                                   std::shared_ptr<std::atomic<bool>> hizmette) {
  for (;;) {
    auto m = co_await gelen->al();
    if (!m) co_return;
    if (auto* y = m->al<OturumMesaji::YetkiYaniti>()) {
      // The latest answer counts: a refusal after a grant clears the flag again.
      yetki_verildi->exchange(y->basarili);
      olay_yolla(g, go::YetkiSonucu{y->hata, y->basarili});
    } else if (auto* e = m->al<OturumMesaji::EkranListesi>()) {
      // The event carries the count in eight bits; 300 screens would be reported as 255 instead of
      // wrapping to 44.
      const auto adet = static_cast<std::uint8_t>(std::min<std::size_t>(e->ekranlar.size(), 255));
      olay_yolla(g, go::Ekranlar{adet, e->secili});
    } else if (auto* h = m->al<OturumMesaji::HizmetModu>()) {
      hizmette->exchange(h->hizmet);
      olay_yolla(g, go::SasIzni{h->hizmet});
    } else if (auto* k = m->al<OturumMesaji::KlasorListesi>()) {
      olay_yolla(g, go::KlasorListesi{std::move(k->yol), std::move(k->girdiler), std::move(k->hata)});
    } else if (auto* o = m->al<OturumMesaji::OnayBekleniyor>()) {
      olay_yolla(g, go::OnayBekleniyor{o->sure});
    }
  }
}

// Oturum görevinin sarmalayıcısı: sonucu ya da (beklenmedik bir çıkışta) onun metni.
struct OturumSonu {
  // Empty when the session ended without an error; the driver then neither treats it as a drop nor
  // shows an error text.
  std::optional<std::string> metin;
};

// Turns every way a session can end into `son`, so no exception reaches the completion handler.
// The arguments are taken by value because the coroutine runs on after the call that created it;
// `oturum` in particular must live as long as the task it produced.
Gorev<void> oturumu_yurut(OturumIslevi oturum, OturumIstegi istek, std::shared_ptr<OturumSonu> son) {
  try {
    auto gorev = oturum(std::move(istek));
    Bos r = co_await std::move(gorev);
    if (!r) son->metin = r.hata().mesaj;
  } catch (const std::exception& e) {
    son->metin = fmt::format("oturum görevi beklenmedik biçimde bitti: {}", e.what());
  } catch (...) {
    son->metin = std::string("oturum görevi beklenmedik biçimde bitti");
  }
}

void standart_ciktiya(std::string_view s) {
  std::fwrite(s.data(), 1, s.size(), stdout);
  // Output to a pipe is buffered in blocks; without the flush a reader would see the line much
  // later.
  std::fflush(stdout);
}

// State that lasts for the whole process of connecting: the carried items and the host's service
// mode survive from one attempt to the next, unlike everything in `Deneme`.
struct Surucu {
  SurucuGirdisi g;
  asio::any_io_executor ex;
  std::shared_ptr<Saat> saat;
  std::shared_ptr<GirdiTasimasi> girdi_tasima = std::make_shared<GirdiTasimasi>();
  std::shared_ptr<Tasima<PencereYuklemesi>> yukleme_tasima = std::make_shared<Tasima<PencereYuklemesi>>();
  std::shared_ptr<Tasima<OturumMesaji>> istek_tasima = std::make_shared<Tasima<OturumMesaji>>();
  std::shared_ptr<std::atomic<bool>> hizmette = std::make_shared<std::atomic<bool>>(false);

  void yaz(std::string_view s) const {
    if (g.cikti) g.cikti(s);
    else standart_ciktiya(s);
  }
};

// Bir denemenin görevleri ve kanalları.
struct Deneme {
  // A closed channel cannot be opened again, so every attempt needs a fresh set.
  DenemeKanallari k;
  std::shared_ptr<std::atomic<bool>> yetki_verildi = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<CalisanGorev> girdi, yukleme, istek, mesaj;
};

// Runs before the path is known, so input and requests already collect in the attempt's channels.
// Sources that are absent leave their task null, which `durdur` accepts.
void aktaricilari_baslat(Surucu& s, Deneme& d) {
  if (s.g.pencere_girdisi) d.girdi = baslat(s.ex, girdileri_aktar(s.g.pencere_girdisi, s.girdi_tasima, d.k.girdi));
  if (s.g.yukleme_kuyrugu)
    d.yukleme = baslat(s.ex, yuklemeleri_aktar(s.g.yukleme_kuyrugu, s.yukleme_tasima, d.k.yukleme));
  if (s.g.pencere_istekleri) d.istek = baslat(s.ex, istekleri_aktar(s.g, s.istek_tasima, d.k.giden));
  d.mesaj = baslat(s.ex, host_mesajlarini_aktar(s.g, d.k.gelen, d.yetki_verildi, s.hizmette));
}

// Denemenin kanallarını kapatır, aktarıcıları durdurur ve oturuma ulaşmamış öğeleri taşır. Host
// iletilerinin aktarıcısı durdurulmaz, kanalını sonuna dek boşaltır: oturumun son anda verdiği
// bir yetki yanıtı kaybolmasın.
Gorev<void> aktaricilari_durdur(Surucu& s, Deneme& d) {
  // Closing comes first: a forwarder blocked on a full channel gets false and keeps its item.
  // Those waiting on the window's queues, which stay open, are ended by the cancellation below.
  d.k.girdi->kapat();
  d.k.giden->kapat();
  d.k.yukleme->kapat();
  d.k.gelen->kapat();
  d.k.kabul->kapat();
  co_await durdur(d.girdi);
  co_await durdur(d.yukleme);
  co_await durdur(d.istek);
  if (d.mesaj) co_await bitmesini_bekle(d.mesaj);
  // Only now, with the forwarders finished, can the leftovers be gathered without anything moving
  // underneath.
  if (s.g.pencere_girdisi) girdileri_topla(*s.girdi_tasima, *d.k.girdi, *s.g.pencere_girdisi);
  tasinanlari_topla(*s.yukleme_tasima, *d.k.yukleme);
  tasinanlari_topla(*s.istek_tasima, *d.k.giden);
  d.girdi = d.yukleme = d.istek = d.mesaj = nullptr;
}

// Kabul raporunu bekler: yeniden bağlanırken en çok `sinir` kadar; oturum raporsuz biterse yok.
Gorev<std::optional<BaglantiBilgisi>> raporu_bekle(Surucu& s, Deneme& d, std::optional<std::chrono::nanoseconds> sinir) {
  // Without a limit the wait still ends, because the session's completion handler closes `kabul`.
  if (!sinir) {
    auto b = co_await d.k.kabul->al();
    co_return b;
  }
  using namespace asio::experimental::awaitable_operators;
  auto rapor = d.k.kabul->al();
  auto uyku = s.saat->uyu(*sinir);
  // The first to finish cancels the other. Index 0 also covers a `kabul` closed without a report;
  // its value is then empty, the same result as a timeout.
  auto yaris = std::move(rapor) || std::move(uyku);
  auto r = co_await std::move(yaris);
  if (r.index() == 0) co_return std::move(std::get<0>(r));
  co_return std::nullopt;
}

// Decides by searching the message text, so rewording those messages changes when the driver
// reconnects.
bool yeniden_baglanmayi_engeller(const std::string& metin) {
  return metin.find("kesildi") != std::string::npos || metin.find("mesgul") != std::string::npos;
}

// The main loop; each pass is one attempt. `yeniden` is false for the first connection and after
// each accepted one, and `deneme` counts failures since then. The loop is left only through a
// `break`, so `BaglantiBitti` is sent once, at the end.
Gorev<void> surucuyu_yurut(Surucu s) {
  bool yeniden = false;
  std::uint32_t deneme = 0;
  const SurucuSureleri& su = s.g.sureler;
  std::string bitis_metni;
  for (;;) {
    Deneme d;
    aktaricilari_baslat(s, d);

    // Yol.
    auto yol_gorevi = s.g.hedefe_ulas(s.g.sunucu, s.g.hedef);
    auto ulasim = co_await std::move(yol_gorevi);
    if (!ulasim) {
      co_await aktaricilari_durdur(s, d);
      // A first connection that finds no path ends at once with the error; only a reconnection
      // tries again, up to the limit.
      if (yeniden && deneme < su.deneme_siniri) {
        ++deneme;
        co_await s.saat->uyu(su.tekrar_arasi);
        continue;
      }
      bitis_metni = ulasim.hata().mesaj;
      break;
    }
    // Copied now, because `ulasim` is moved into the session request below.
    const std::string yol = ulasim->yol;

    // Bilet (yalnız numaralı hedeflerde).
    std::optional<ImzaliBilet> bilet;
    // A missing ticket does not stop the attempt: the session then starts with an empty one.
    if (ulasim->numara && s.g.bilet_al) {
      const std::uint32_t numara = *ulasim->numara;
      auto bilet_gorevi = bileti_al(s.g.bilet_al, s.g.acik, numara);
      bilet = co_await std::move(bilet_gorevi);
    }

    // Oturum.
    auto son = std::make_shared<OturumSonu>();
    OturumIstegi istek{std::move(*ulasim), std::move(bilet), d.k};
    auto kabul = d.k.kabul;
    auto oturum = std::make_shared<CalisanGorev>();
    {
      // Not started through `baslat`, since completion must close `kabul` as well as `bitis`. The
      // handler holds `oturum`, which keeps the cancellation signal alive while the task runs.
      asio::co_spawn(s.ex, oturumu_yurut(s.g.oturum, std::move(istek), son),
                     asio::bind_cancellation_slot(oturum->iptal.slot(), [oturum, kabul](const std::exception_ptr&) {
                       kabul->kapat();  // raporu bekleyen, raporsuz bitişi görür
                       oturum->bitis->kapat();
                     }));
    }

    std::optional<std::chrono::nanoseconds> sinir;
    // Only reconnections have a time limit; a first connection waits until it is accepted or its
    // session ends.
    if (yeniden) sinir = su.rapor_siniri;
    auto bilgi = co_await raporu_bekle(s, d, sinir);
    std::optional<std::string> son_metin;
    const bool bilgi_geldi = bilgi.has_value();
    if (!bilgi) {
      if (yeniden) {
        // On a timeout the session may still be running. It has to be over before the next attempt
        // starts, and its own error text gives way to the fixed one.
        co_await durdur(oturum);
        son_metin = std::string(surucu_metni::YENIDEN_BAGLANILAMADI);
      } else {
        co_await bitmesini_bekle(oturum);
        son_metin = son->metin;
      }
    } else {
      s.yaz(fmt::format("@baglandi {} {}\n", bilgi->numara, bilgi->ad));
      if (bilgi->kalici) s.yaz("@kalici\n");
      // Keys are remembered only for targets that are not plain IP addresses. `anahtar_kaydet`,
      // when set, takes the place of the default store.
      if (!ip_hedefi_mi(s.g.hedef)) {
        if (s.g.anahtar_kaydet) s.g.anahtar_kaydet(s.g.hedef, bilgi->acik);
        else bilinen_anahtar_kaydet(s.g.hedef, bilgi->acik);
      }
      olay_yolla(s.g, go::BaglantiKuruldu{bilgi->ad, bilgi->klavye, bilgi->numara, bilgi->yonetici});
      olay_yolla(s.g, go::BaglantiYolu{yol});
      s.yaz(fmt::format("@yol {}\n", yol));
      olay_yolla(s.g, go::DosyaErisimi{true});
      // Accepted, so a later drop starts with the full number of retries.
      yeniden = false;
      deneme = 0;
      co_await bitmesini_bekle(oturum);
      son_metin = son->metin;
    }

    // Oturumdan sonra.
    co_await aktaricilari_durdur(s, d);
    // A grant outranks the way the session ended: the driver reconnects even if there was an
    // error.
    if (d.yetki_verildi->load()) {
      olay_yolla(s.g, go::DurumMetni{std::string(surucu_metni::YETKIYLE_YENIDEN), false});
      yeniden = true;
      co_await s.saat->uyu(su.yetki_sonrasi);
      continue;
    }
    // An accepted connection is retried only if the host was in service mode and the session ended
    // with an error that does not rule it out. A clean end has no text and falls through to the
    // finish.
    if (!yeniden && bilgi_geldi && s.hizmette->load() && son_metin && !yeniden_baglanmayi_engeller(*son_metin)) {
      olay_yolla(s.g, go::DurumMetni{std::string(platform::metinler().oturum_degisiyor), false});
      yeniden = true;
      deneme = 0;
      co_await s.saat->uyu(su.kopma_sonrasi);
      continue;
    }
    if (yeniden) {
      // With a limit of 3, the third failed reconnection session makes `deneme` 3 and ends the
      // loop.
      ++deneme;
      if (deneme < su.deneme_siniri) {
        co_await s.saat->uyu(su.tekrar_arasi);
        continue;
      }
    }
    bitis_metni = son_metin.value_or(std::string(surucu_metni::KAPATILDI));
    break;
  }
  olay_yolla(s.g, go::BaglantiBitti{bitis_metni});
}

}  // namespace

std::shared_ptr<AsenkronKanal<GirdiOlayi>> pencere_girdi_kanali() { return std::make_shared<AsenkronKanal<GirdiOlayi>>(); }

// Empty only for `KareIste`, which has no counterpart for the driver; the caller treats that as
// handled. Payloads are moved out of the command, and the last branch takes whatever is left as an
// upload.
std::optional<PencereIstegi> komuttan_istege(OturumKomutu komut) {
  namespace ok = oturum_komutu;
  return std::visit(
      [](auto& k) -> std::optional<PencereIstegi> {
        using T = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<T, ok::YetkiIste>) return pi::Yetki{};
        else if constexpr (std::is_same_v<T, ok::KareIste>) return std::nullopt;
        else if constexpr (std::is_same_v<T, ok::EkranSec>) return pi::Ekran{k.sira};
        else if constexpr (std::is_same_v<T, ok::SasIste>) return pi::CtrlAltDel{};
        else if constexpr (std::is_same_v<T, ok::PanoAktarimiOnayla>) return pi::DosyalariIste{};
        else if constexpr (std::is_same_v<T, ok::KlasorIste>) return pi::KlasorAc{std::move(k.yol)};
        else if constexpr (std::is_same_v<T, ok::IndirIste>) return pi::Indir{std::move(k.yollar)};
        else return pi::Yukle{std::move(k)};
      },
      komut);
}

// The whole text is tried as an address first, because a bare IPv6 address contains colons and
// would otherwise be split at its last one.
bool ip_hedefi_mi(std::string_view hedef) {
  asio::error_code ec;
  (void)asio::ip::make_address(std::string(hedef), ec);
  if (!ec) return true;
  // Adres ve kapı: "a.b.c.d:kapı" ya da "[v6]:kapı".
  const auto iki_nokta = hedef.rfind(':');
  if (iki_nokta == std::string_view::npos) return false;
  std::string_view adres = hedef.substr(0, iki_nokta);
  const std::string_view kapi = hedef.substr(iki_nokta + 1);
  // Five digits at most keep `deger` at or below 99999, so it cannot overflow before the range
  // check; 70000 is then refused.
  if (kapi.empty() || kapi.size() > 5) return false;
  unsigned deger = 0;
  for (char c : kapi) {
    if (c < '0' || c > '9') return false;
    deger = deger * 10 + static_cast<unsigned>(c - '0');
  }
  if (deger > 65535) return false;
  // With a port, IPv6 needs brackets and IPv4 must not have them; the checks on the address kind
  // enforce both.
  if (adres.size() >= 2 && adres.front() == '[' && adres.back() == ']') {
    adres = adres.substr(1, adres.size() - 2);
    const auto a = asio::ip::make_address(std::string(adres), ec);
    return !ec && a.is_v6();
  }
  const auto a = asio::ip::make_address(std::string(adres), ec);
  return !ec && a.is_v4();
}

Gorev<void> goruntuleyici_baglan(SurucuGirdisi girdi) {
  // Sürücü, aktarıcıları ve oturum tek bir strand'de: iptal sinyalleri görevleriyle aynı sırada.
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  Surucu s{std::move(girdi), strand, nullptr};
  s.saat = s.g.saat ? s.g.saat : gercek_saat();
  // Spawning on the strand makes it the driver's executor, so its channel waits and tasks resume
  // there too. The caller stays suspended until the driver has finished.
  auto yurutme = asio::co_spawn(strand, surucuyu_yurut(std::move(s)), asio::use_awaitable);
  co_await std::move(yurutme);
}

ResimTeslimIslevi pencereye_teslim(OlayGonderici olay, std::function<std::size_t()> bekleyen_resimler) {
  constexpr std::size_t KUYRUK_SINIRI = 4;
  return [olay = std::move(olay), bekleyen = std::move(bekleyen_resimler)](Resim&& r) {
    // With four pictures waiting, `Dolu` is returned before `r` is touched, so the caller still
    // has the picture. After the next line it has been moved away, even when the answer is
    // `Kapali`.
    if (bekleyen && bekleyen() >= KUYRUK_SINIRI) return ResimTeslimi::Dolu;
    return olay(go::YeniKare{std::move(r), 0}) ? ResimTeslimi::Alindi : ResimTeslimi::Kapali;
  };
}

// Sends a tick every half second, the first after one interval, and ends once `olay` reports that
// events are no longer accepted.
Gorev<void> yenileme_tiki(OlayGonderici olay, std::shared_ptr<Saat> saat) {
  if (!saat) saat = gercek_saat();
  for (;;) {
    co_await saat->uyu(std::chrono::milliseconds(500));
    if (!olay(go::Tik{})) co_return;
  }
}

// `al` may block, so it runs on a thread of its own and the strand stays free. The thread is
// detached and owns copies of everything it uses, so it can finish even if this coroutine is gone.
Gorev<std::optional<ImzaliBilet>> bileti_al(BiletAlici al, SabitAnahtar acik, std::uint32_t numara) {
  auto kanal = std::make_shared<AsenkronKanal<std::optional<ImzaliBilet>>>(1);
  std::thread([al = std::move(al), acik, numara, kanal] {
    std::optional<ImzaliBilet> b;
    try {
      b = al(acik, numara);
    } catch (...) {
      // An exception leaving the thread would end the process; it counts as having no ticket.
      b.reset();
    }
    (void)kanal->hemen_gonder(std::move(b));
    // Closing after the send is harmless, since `al` hands out queued items before it reports the
    // end. An empty outer value means closed with nothing sent, an empty inner one means no
    // ticket; both come back as none.
    kanal->kapat();
  }).detach();
  auto r = co_await kanal->al();
  if (!r) co_return std::nullopt;
  co_return std::move(*r);
}


}  // namespace kestrova
