/*
 * Carries files and clipboard content between the two ends of a session: it lists chosen paths,
 * offers them, answers incoming offers and keeps the progress figures. AktarimDurumu is the shared
 * state; incoming messages enter through host_aktarim_mesaji or goruntuleyici_aktarim_mesaji and
 * reach their handlers in ortak_mesaj. An outgoing selection waits in bekleyen_secim, enters
 * gonderilenler as secimi_teklif_et offers it, and leaves that table on a refusal or a result.
 * Folder listing and offer decisions run through kisa_is while the coroutines wait.
 * aktarim_durumu_kur must come first, since it also starts the task that waits for transfer
 * requests.
 */
#include "cekirdek/oturum/aktarim.hpp"

#include <fmt/format.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>

#include "cekirdek/oturum/aktarim_ic.hpp"
#include "cekirdek/oturum/host_oturumu.hpp"
#include "cekirdek/oturum/oturum_ic.hpp"
#include "cekirdek/tel/bloklu.hpp"

namespace kestrova {

namespace {

std::uint64_t rastgele64() {
  std::uint64_t v = 0;
  randombytes_buf(&v, sizeof v);
  return v;
}

std::vector<std::string> yol_metinleri(const std::vector<fs::path>& v) {
  std::vector<std::string> r;
  r.reserve(v.size());
  for (const auto& p : v) r.push_back(p.string());
  return r;
}

std::vector<fs::path> yollara(const std::vector<std::string>& v) {
  return std::vector<fs::path>(v.begin(), v.end());
}

}  // namespace

namespace aktarim_ic {

// Built on the first call and shared by the whole process. The three pools are separate, so long
// jobs filling the four threads of one cannot hold up work queued on another.
asio::thread_pool& bloklu_havuz() {
  static asio::thread_pool havuz(4);
  return havuz;
}

asio::thread_pool& alma_havuzu() {
  static asio::thread_pool havuz(4);
  return havuz;
}

asio::thread_pool& kisa_is_havuzu() {
  static asio::thread_pool havuz(2);
  return havuz;
}

void satir(AktarimDurumu& d, const std::string& s) {
  if (d.satir_yazici) d.satir_yazici(s);
}

// The state is read only before the first suspension; after that the coroutine depends on its own
// copy of the writer and on the message it owns.
Gorev<Bos> mesaj_gonder(AktarimDurumu& d, OturumMesaji m) {
  if (!d.yazici) co_return basarisiz(Hata("denetim akışı yok"));
  // Yazıcının kopyası bu çerçevede yaşar: bekleme sürerken durum bırakılsa da geçerli kalır.
  MesajYazici yazici = d.yazici;
  auto gorev = yazici(std::move(m));
  co_return co_await std::move(gorev);
}

// With bildir set, the finished paths go out as a clipboard event, or nowhere if there is no event
// channel. Otherwise dosyayla decides whether the error text is cleared and the first file's name
// recorded; with both flags false nothing changes.
void tamamlandi(AktarimDurumu& d, const std::vector<fs::path>& liste, bool bildir, bool dosyayla) {
  if (d.olaylar && bildir) {
    d.olaylar->gonder(PanoDegisikligi{PanoDegisikligi::Dosyalar{yol_metinleri(liste)}});
  } else if (dosyayla && !bildir) {
    d.ilerleme->mesaj.yaz(std::nullopt);
    if (liste.empty()) {
      d.ilerleme->son_alinan.yaz(std::nullopt);
    } else {
      d.ilerleme->son_alinan.yaz(liste.front().filename().string());
    }
  }
}

// Counts down one upload per finished file. With three files, two successes take kalan from 3 to 1
// silently and the third gives "3 dosya yüklendi". A failure is reported at once and remembered in
// y.hata, so a later success that brings kalan to 0 does not replace the failure text. Unknown
// transfers are ignored.
void yukleme_sonucu(AktarimDurumu& d, std::uint64_t aktarim, const std::optional<std::string>& hata) {
  auto durum = d.yuklemeler.ile([&](std::map<std::uint64_t, YuklemeTakibi>& m) -> std::optional<std::string> {
    auto it = m.find(aktarim);
    if (it == m.end()) return std::nullopt;
    YuklemeTakibi& y = it->second;
    if (hata) y.hata = *hata;
    if (y.kalan > 0) --y.kalan;
    std::optional<std::string> r;
    if (hata) {
      r = fmt::format("Yüklenemedi: {}", *hata);
    } else if (y.kalan == 0 && !y.hata) {
      r = fmt::format("{} dosya yüklendi", y.adet);
    }
    // Erasing ends the life of the entry behind y, so the text in r has to be complete before this
    // point.
    if (y.kalan == 0) m.erase(it);
    return r;
  });
  if (durum) d.ilerleme->panel_durumu.yaz(std::move(durum));
}

// sayilan is the part of this file already added to alinan_bayt. The rest is added as if received,
// so the total can still reach its end: for 1000 bytes with 400 counted, 600 are added.
void alim_basarisiz(AktarimDurumu& d, const DosyaTeklifi& t, std::uint64_t sayilan, const std::string& hata) {
  if (sayilan < t.boyut) d.ilerleme->alinan_bayt += t.boyut - sayilan;
  d.ilerleme->mesaj.yaz(hata);
  if (t.toplu_teslim) d.ilerleme->panel_durumu.yaz(fmt::format("İndirilemedi: {}", hata));
}

}  // namespace aktarim_ic

using namespace aktarim_ic;

// Raises this file's count to at least n and adds only the difference to the shared total. From
// 300, en_az(1000) adds 700 and a later en_az(800) adds nothing.
void IlerlemeSayaci::en_az(std::uint64_t n) {
  std::uint64_t eski = sayilan_.load();
  // A failed exchange reloads eski, so the loop ends either with another caller already at n or
  // beyond, or with our exchange done and eski holding the value it replaced. Concurrent callers
  // therefore never add the same bytes twice.
  while (eski < n && !sayilan_.compare_exchange_weak(eski, n)) {
  }
  if (eski < n) ((*ilerleme_).*alan_) += n - eski;
}


// --- Kilit ve yazıcı ---

AktarimKilidi::AktarimKilidi(asio::any_io_executor ex, std::size_t izin) : kanal_(std::move(ex), izin) {}

// Each element in the channel's buffer is a permit in use. With izin 1 the first send completes at
// once and the next one waits until birak takes an element out.
Gorev<void> AktarimKilidi::al() {
  co_await kanal_.async_send(asio::error_code{}, std::uint8_t{0}, asio::use_awaitable);
}

void AktarimKilidi::birak() {
  kanal_.try_receive([](asio::error_code, std::uint8_t) {});
}

// The holder is created only once the permit has been obtained, so a caller that has a Tutucu in
// hand is past the wait.
Gorev<AktarimKilidi::Tutucu> AktarimKilidi::kilitle() {
  co_await al();
  co_return Tutucu(this);
}

namespace {
// The parameters are taken by value because the coroutine outlives the call that creates it; its
// frame keeps the lock and the stream alive until the write ends.
Gorev<Bos> kilitli_yaz(std::shared_ptr<AktarimKilidi> kilit, std::shared_ptr<YazmaYarisi> akis, OturumMesaji m) {
  Baytlar govde;
  oturum_mesaji_kodla(m, govde);
  // Karşı taraf 1 MiB'tan büyük çerçeveyi reddeder ve akışın kalanını okuyamazdı.
  if (govde.size() > oturum_ic::CERCEVE_SINIRI) co_return basarisiz(Hata(fmt::format("ileti çok büyük ({} bayt)", govde.size())));
  // The lock is taken after encoding and the size check, so a refused message never waits for it.
  // It stays held across the write, because two frames interleaved on one stream could not be read
  // back.
  auto tutucu = co_await kilit->kilitle();
  auto gorev = oturum_ic::govdeyi_gonder(*akis, std::move(govde));
  co_return co_await std::move(gorev);
}
}  // namespace

// Copies of the returned function share one lock and one stream through the captured pointers, so
// messages sent through different copies still go out one after another.
MesajYazici kilitli_yazici(asio::any_io_executor ex, std::shared_ptr<YazmaYarisi> akis) {
  auto kilit = std::make_shared<AktarimKilidi>(ex, 1);
  return [kilit, akis](OturumMesaji m) { return kilitli_yaz(kilit, akis, std::move(m)); };
}

// --- Durum ---

AktarimDurumu::AktarimDurumu(asio::any_io_executor e)
    : ex(e), alma_kilidi(e, 1), gonderim_siniri(e, 2), on_okuma_siniri(e, ON_OKUNAN_DOSYA), yukleme_sirasi(e, 1) {}

// Wakes aktarim_istegini_bekle, which then finds its weak pointer expired and ends. The cancel is
// posted so that the timer is touched on its own executor, and the captured pointer keeps the
// timer alive until then.
AktarimDurumu::~AktarimDurumu() {
  if (auto z = istek_zamanlayicisi.lock()) asio::post(ex, [z] { z->cancel(); });
}

DosyaCalistirici calistiriciyi_al(AktarimDurumu& d) { return d.calistirici.oku(); }

// Each offer starts with a fresh counter that feeds gonderilen_bayt. It is held by shared pointer,
// so copies of the record advance the same count.
GonderilenTeklif gonderilen_teklif(AktarimDurumu& d, fs::path kaynak, const DosyaTeklifi& t) {
  return GonderilenTeklif{std::move(kaynak), t.boyut, t.aktarim,
                          std::make_shared<IlerlemeSayaci>(d.ilerleme, &AktarimIlerlemesi::gonderilen_bayt)};
}

bool dosya_yoneticisi_acik(AktarimDurumu& d) { return d.dosya_izni && static_cast<bool>(calistiriciyi_al(d)); }

namespace {

// Takes the waiting selection out and offers its items one by one. The check and the exchange
// happen under one lock, so a second request for the same transfer finds nothing, and an outdated
// id leaves a newer selection in place.
Gorev<void> secimi_teklif_et(std::shared_ptr<AktarimDurumu> d, std::uint64_t aktarim) {
  auto secim = d->bekleyen_secim.ile([&](std::optional<BekleyenSecim>& b) -> std::optional<BekleyenSecim> {
    if (!b || b->aktarim != aktarim) return std::nullopt;
    return std::exchange(b, std::nullopt);
  });
  if (!secim) co_return;
  std::uint64_t toplam = 0;
  std::uint32_t dosya_sayisi = 0;
  for (const auto& o : secim->ogeler) {
    toplam += o.teklif.boyut;
    // Folder entries are offered too but are not counted as files or put in gonderilenler, so they
    // do not enter the upload countdown.
    if (!o.teklif.saglayici_klasoru) ++dosya_sayisi;
  }
  d->ilerleme->gonderilecek_bayt += toplam;
  // Dosya yöneticisinden bir klasöre yükleme: bitince (ya da bir dosyası başarısız olunca) panelin
  // durum satırı "… yükleniyor…"dan sonuca geçer.
  if (!secim->ogeler.empty() && dosya_sayisi > 0 && secim->ogeler.front().teklif.toplu_teslim &&
      secim->ogeler.front().teklif.hedef) {
    // Recorded before the first offer is sent, because answers can arrive while later offers are
    // still going out and each one lowers kalan.
    d->yuklemeler.ile([&](auto& m) { m[aktarim] = YuklemeTakibi{dosya_sayisi, dosya_sayisi, std::nullopt}; });
  }
  for (const auto& o : secim->ogeler) {
    if (!o.teklif.saglayici_klasoru) {
      // The record must be in the table before the offer leaves; kabul_geldi ignores an identifier
      // it cannot find.
      d->gonderilenler.ile([&](auto& m) { m[o.teklif.kimlik] = gonderilen_teklif(*d, o.kaynak, o.teklif); });
    }
    OturumMesaji m = o.teklif;
    auto r = co_await mesaj_gonder(*d, std::move(m));
    if (!r) co_return;
  }
}

// Seçimi listeler (çalıştırıcıyla ya da doğrudan, bloklu havuzda).
Gorev<std::optional<std::vector<SecimOgesi>>> listele(std::vector<fs::path> yollar, std::uint64_t aktarim,
                                                      std::uint64_t taban, bool yoneticiden,
                                                      std::optional<std::string> hedef, DosyaCalistirici c,
                                                      bool calistiriciyla) {
  // Captures everything by value, since the job runs apart from this coroutine. An empty optional
  // means the runner itself failed, while an empty vector means that nothing was listed; the
  // callers treat both alike.
  auto is = [=]() -> std::optional<std::vector<SecimOgesi>> {
    auto liste = [&] { return secilenleri_listele(yollar, aktarim, taban, yoneticiden, hedef); };
    if (!calistiriciyla) return liste();
    auto r = calistirici_ile(c, liste);
    if (!r) return std::nullopt;
    return std::move(*r);
  };
  co_return co_await kisa_is(std::move(is));
}

// Lists the paths through the runner and offers the result straight away, without a summary. A
// failed or empty listing leaves only an error text in the progress state.
Gorev<void> secimi_isle(std::shared_ptr<AktarimDurumu> d, std::vector<std::string> yollar, bool yoneticiden,
                        std::optional<std::string> hedef) {
  const std::uint64_t aktarim = rastgele64();
  // The cast comes before the multiplication, so the product is formed in 64 bits: the largest
  // 32-bit value times 1000 is about 4.3 × 10^12. Two different bases are at least 1000 apart.
  const std::uint64_t taban = static_cast<std::uint64_t>(randombytes_random()) * 1000;
  auto ogeler = co_await listele(yollara(yollar), aktarim, taban, yoneticiden, hedef, calistiriciyi_al(*d), true);
  if (!ogeler || ogeler->empty()) {
    d->ilerleme->mesaj.yaz(std::string(aktarim_metni::SECILENLER_OKUNAMADI));
    co_return;
  }
  // There is one slot, so this replaces any selection still waiting in it. A later request for the
  // replaced transfer no longer matches and is ignored.
  d->bekleyen_secim.yaz(BekleyenSecim{aktarim, std::move(*ogeler)});
  co_await secimi_teklif_et(d, aktarim);
}

Gorev<void> secilenleri_oku(std::shared_ptr<AktarimDurumu> d, std::vector<std::string> yollar) {
  co_await secimi_isle(std::move(d), std::move(yollar), true, std::nullopt);
}

// Each outcome produces a reply, including a closed file manager and a failed listing, so the
// asking side is not left waiting. On an error the reply keeps the requested path; on success it
// carries the path the listing returned.
Gorev<void> klasor_istegini_yanitla(std::shared_ptr<AktarimDurumu> d, std::string yol) {
  OturumMesaji::KlasorListesi yanit;
  yanit.yol = yol;
  if (!dosya_yoneticisi_acik(*d)) {
    yanit.hata = std::string(metin::DOSYA_AKTARIMI_KAPALI);
  } else {
    auto c = calistiriciyi_al(*d);
    // The result is nested: the outer level fails when the runner could not do the job, the inner
    // one when klasoru_listele itself reported an error. Both are checked in that order before the
    // value is used.
    auto is = [c, yol]() { return calistirici_ile(c, [&] { return klasoru_listele(yol); }); };
    auto r = co_await kisa_is(std::move(is));
    if (!r) {
      yanit.hata = r.hata();
    } else if (!*r) {
      yanit.hata = r->hata();
    } else {
      yanit.yol = (*r)->yol;
      yanit.girdiler = std::move((*r)->girdiler);
    }
  }
  // 5000 uzun adlı girdi bir çerçeveye sığmayabilir: sığana dek sondan kısaltılır (izleyicinin
  // okuyucusu sığmayan çerçeveyi bırakır, paneli hiç yanıt almazdı).
  klasor_listesini_sigdir(yanit, oturum_ic::CERCEVE_SINIRI);
  OturumMesaji m = std::move(yanit);
  (void)co_await mesaj_gonder(*d, std::move(m));
}

// Bir seferde değerlendirilen en çok teklif: ilk yanıtlar kuyruğun kalanını beklemez.
constexpr std::size_t TEKLIF_GRUBU = 256;

// Gelen tekliflerin bir grubu: kararlar tek kısa işte (alma yanı kilitliyken, geliş sırasıyla),
// yanıtlar aynı sırayla.
Gorev<void> teklif_grubunu_yanitla(std::shared_ptr<AktarimDurumu> d,
                                   std::shared_ptr<const std::vector<DosyaTeklifi>> grup_) {
  const auto& grup = *grup_;
  // Without a receiving state there is nowhere to put files, so each offer in the group is refused
  // individually.
  if (!d->alma) {
    for (const auto& t : grup) {
      OturumMesaji m = OturumMesaji::DosyaRed{t.kimlik, std::string(aktarim_metni::ALMA_KAPALI)};
      (void)co_await mesaj_gonder(*d, std::move(m));
    }
    co_return;
  }
  std::vector<TeklifSonucu> kararlar;
  {
    // Held while the decisions are made and released by the closing brace, so slow sending of the
    // answers does not block other users of the receiving state.
    auto k = co_await d->alma_kilidi.kilitle();
    auto* alma = &*d->alma;
    // The raw alma pointer stays valid because this coroutine holds d and the lock until the job
    // is done. The progress and group pointers are captured as shared owners.
    auto is = [alma, ilerleme = d->ilerleme, grup_]() {
      const auto& grup = *grup_;
      std::vector<TeklifSonucu> r;
      r.reserve(grup.size());
      for (const auto& t : grup) {
        // Yeni grubun toplamı, grubu kuran (kabul edilen) teklifiyle bir kez sayılır; reddedilen
        // aktarım sayılmaz.
        const bool vardi = alma->gruplar.count(t.aktarim) > 0;
        // Whether the transfer was known must be read before this call, since the call itself may
        // create the group. Of three accepted offers in one new transfer with a toplam of 900, the
        // first adds 900 and the other two add nothing.
        r.push_back(teklifi_degerlendir(*alma, t));
        if (!vardi && alma->gruplar.count(t.aktarim)) ilerleme->alinacak_bayt += t.toplam;
      }
      return r;
    };
    kararlar = co_await kisa_is(std::move(is));
  }
  // kararlar has one entry per offer in the same order, so index i links a decision to its offer.
  for (std::size_t i = 0; i < grup.size(); ++i) {
    const DosyaTeklifi& t = grup[i];
    OturumMesaji yanit;
    std::optional<std::vector<fs::path>> biten;
    if (auto* kabul = std::get_if<teklif_sonuclari::Kabul>(&kararlar[i])) {
      yanit = OturumMesaji::DosyaKabul{t.kimlik, kabul->konum};
    } else if (auto* red = std::get_if<teklif_sonuclari::Red>(&kararlar[i])) {
      yanit = OturumMesaji::DosyaRed{t.kimlik, red->neden};
    } else {
      yanit = OturumMesaji::DosyaSonucu{t.kimlik, true, std::nullopt};
      biten = std::get<teklif_sonuclari::Bitti>(kararlar[i]).liste;
    }
    (void)co_await mesaj_gonder(*d, std::move(yanit));
    // The clipboard is told only for offers that are neither a batch delivery nor aimed at a
    // folder. For the others both flags are false and the call changes nothing.
    if (biten) tamamlandi(*d, *biten, !t.toplu_teslim && !t.hedef, false);
  }
}

// Empties the queue in groups: 600 waiting offers are handled as 256, 256 and 88. Offers that
// arrive meanwhile are picked up by a later round of the same loop.
Gorev<void> teklifleri_isle(std::shared_ptr<AktarimDurumu> d) {
  while (true) {
    auto grup = d->gelen_teklifler.ile([](TeklifKuyrugu& k) {
      std::vector<DosyaTeklifi> g;
      const std::size_t n = std::min(k.bekleyen.size(), TEKLIF_GRUBU);
      g.reserve(n);
      for (std::size_t i = 0; i < n; ++i) {
        g.push_back(std::move(k.bekleyen.front()));
        k.bekleyen.pop_front();
      }
      // Cleared under the same lock that found the queue empty. An offer added just before is seen
      // by this loop, and one added just after finds the flag false and starts a new loop, so none
      // is stranded.
      if (g.empty()) k.isleniyor = false;
      return g;
    });
    if (grup.empty()) co_return;
    co_await teklif_grubunu_yanitla(d, std::make_shared<const std::vector<DosyaTeklifi>>(std::move(grup)));
  }
}

// Queues the offer and starts a worker only if none was running. This keeps a single
// teklifleri_isle per state, which preserves the order of arrival.
void teklif_geldi(const std::shared_ptr<AktarimDurumu>& d, DosyaTeklifi t) {
  const bool baslat = d->gelen_teklifler.ile([&](TeklifKuyrugu& k) {
    k.bekleyen.push_back(std::move(t));
    return !std::exchange(k.isleniyor, true);
  });
  if (baslat) asio::co_spawn(d->ex, teklifleri_isle(d), asio::detached);
}

// Copies the record instead of removing it, because the refusal or result that follows still needs
// its counter and transfer number.
void kabul_geldi(std::shared_ptr<AktarimDurumu> d, const OturumMesaji::DosyaKabul& m) {
  auto g = d->gonderilenler.ile([&](auto& tablo) -> std::optional<GonderilenTeklif> {
    auto it = tablo.find(m.kimlik);
    if (it == tablo.end()) return std::nullopt;
    return it->second;
  });
  if (!g) return;
  auto gp = std::make_shared<const GonderilenTeklif>(std::move(*g));
  asio::co_spawn(d->ex, dosya_gonder(d, m.kimlik, m.konum, std::move(gp)), asio::detached);
}

// Finds and removes in one locked step, so a repeated answer for the same file gets nothing and
// cannot lower the upload count twice.
std::optional<GonderilenTeklif> gonderilenden_cikar(AktarimDurumu& d, std::uint64_t kimlik) {
  return d.gonderilenler.ile([&](auto& tablo) -> std::optional<GonderilenTeklif> {
    auto it = tablo.find(kimlik);
    if (it == tablo.end()) return std::nullopt;
    auto v = std::move(it->second);
    tablo.erase(it);
    return v;
  });
}

// The refused file's full size is counted as sent, since its bytes are already part of
// gonderilecek_bayt and the progress would otherwise stop short. An unknown identifier still shows
// the reason but changes no counts.
void red_geldi(AktarimDurumu& d, const OturumMesaji::DosyaRed& m) {
  auto g = gonderilenden_cikar(d, m.kimlik);
  if (g) g->sayac->en_az(g->boyut);
  satir(d, fmt::format("dosya reddedildi: {}", m.neden));
  d.ilerleme->mesaj.yaz(fmt::format("Reddedildi: {}", m.neden));
  if (g) yukleme_sonucu(d, g->aktarim, m.neden);
}

// Sonuç iki yönden gelebilir: alandan (bizim gönderdiğimiz dosya) ya da, dosyası daha akış
// açılmadan başarısız olan gönderenden (bizim alacağımız dosya).
Gorev<void> sonuc_geldi(std::shared_ptr<AktarimDurumu> d, OturumMesaji::DosyaSonucu m) {
  auto g = gonderilenden_cikar(*d, m.kimlik);
  const std::string h = m.hata.value_or("");
  if (!m.basarili) {
    satir(*d, fmt::format("dosya aktarılamadı: {}", h));
    d->ilerleme->mesaj.yaz(h);
  }
  if (g) {
    // Alan bütün dosyayı aldı ya da başarısızlığını bildirdi: ilerleme dosyanın sonuna varır.
    g->sayac->en_az(g->boyut);
    yukleme_sonucu(*d, g->aktarim, m.basarili ? std::nullopt : std::optional(h));
    co_return;
  }
  // From here on the identifier is not one of our sent files. Only a failure matters, because it
  // means a file we were waiting for will not come.
  if (m.basarili || !d->alma) co_return;
  std::optional<DosyaTeklifi> alinacak;
  {
    // The offer is copied out so the lock can be released before the failure is recorded.
    auto k = co_await d->alma_kilidi.kilitle();
    auto it = d->alma->teklifler.find(m.kimlik);
    if (it != d->alma->teklifler.end()) alinacak = it->second.teklif;
  }
  // Verisi hiç gelmeyecek: kart ve panel beklemede kalmasın. Aynı anda sürmekte olan bir alımı
  // (verisi gelmiş) değil, yalnız başlamamış olanı bitirir.
  bool suruyor = false;
  {
    std::lock_guard k(d->alim_kilidi);
    suruyor = d->alinan_teklifler.count(m.kimlik) > 0;
  }
  if (alinacak && !suruyor) alim_basarisiz(*d, *alinacak, 0, h);
}

// Keeps the summary with stage 1: announced by the other side and waiting for a local request.
// Stage 0 marks a summary of our own selection, and stage 2 one that has been dealt with.
Gorev<void> ozet_geldi(std::shared_ptr<AktarimDurumu> d, const OturumMesaji::AktarimOzeti m) {
  d->ilerleme->ozet.yaz(AktarimOzetDurumu{m.aktarim, m.toplam, m.adet, 1});
  co_return;
}

// The other side asked for the selection we had summarised. Stage 2 is set first, so a local
// request arriving afterwards does not act on the same summary.
Gorev<void> aktarim_istendi(std::shared_ptr<AktarimDurumu> d, std::uint64_t aktarim) {
  d->ilerleme->ozet.ile([](AktarimOzetDurumu& o) { o.asama = 2; });
  co_await secimi_teklif_et(d, aktarim);
}

// Waits for local requests without keeping the session state alive: it holds the state weakly but
// the progress object strongly, so the request counter stays readable after the state is gone.
Gorev<void> aktarim_istegini_bekle(std::weak_ptr<AktarimDurumu> zayif, std::shared_ptr<AktarimIlerlemesi> ilerleme,
                                   std::shared_ptr<asio::steady_timer> zamanlayici, asio::any_io_executor ex) {
  std::weak_ptr<asio::steady_timer> zz = zamanlayici;
  // The callback may be called from another thread, so it posts the cancel to the executor. Its
  // weak pointer keeps a callback left in the progress object from extending the timer's life.
  ilerleme->istek.uyandirici_kur([zz, ex] {
    asio::post(ex, [zz] {
      if (auto z = zz.lock()) z->cancel();
    });
  });
  std::uint64_t gorulen = ilerleme->istek.sayac();
  while (true) {
    // A wake-up proves nothing by itself, since a cancel and a timeout both end the wait; only a
    // changed counter counts as a request.
    while (ilerleme->istek.sayac() == gorulen) {
      if (zayif.expired()) co_return;
      // İstek de durumun gidişi de uyandırıcıyla gelir (iptal, bu görevin strand'inde: kayıp
      // uyandırma olmaz); süre yalnız bir güvenlik ağıdır. Kısa bir süre, boşta her iki uçta
      // saniyede beş uyandırma demekti.
      zamanlayici->expires_after(std::chrono::seconds(1));
      (void)co_await zamanlayici->async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    }
    // Several requests made before this read are merged into one round.
    gorulen = ilerleme->istek.sayac();
    // The strong pointer lives for one round only and is released before the next wait, so the
    // state can be destroyed in between.
    auto d = zayif.lock();
    if (!d || d->bitti) co_return;
    // Reads the old stage and marks the summary as handled in one step. Stage 1 then asks the
    // other side to start, stage 0 offers our own selection, and stage 2 does nothing, so repeated
    // requests have no effect.
    const auto ozet = d->ilerleme->ozet.ile([](AktarimOzetDurumu& o) {
      auto eski = o;
      o.asama = 2;
      return eski;
    });
    if (ozet.asama == 1) {
      OturumMesaji m = OturumMesaji::AktarimBitti{ozet.aktarim};
      (void)co_await mesaj_gonder(*d, std::move(m));
    } else if (ozet.asama == 0) {
      co_await secimi_teklif_et(d, ozet.aktarim);
    }
  }
}

// Ortak işleyici: 11-15, 21, 22.
Gorev<bool> ortak_mesaj(std::shared_ptr<AktarimDurumu> d, OturumMesaji m) {
  // The pointers from al point into m, which this frame owns, so they stay valid across the waits
  // below. Returning true means the message was consumed; false leaves it to the caller.
  if (auto* p = m.al<OturumMesaji::Pano>()) {
    if (d->olaylar) d->olaylar->gonder(PanoDegisikligi{p->icerik});
    co_return true;
  }
  if (auto* t = m.al<OturumMesaji::DosyaTeklifi>()) {
    teklif_geldi(d, std::move(*t));
    co_return true;
  }
  if (auto* k = m.al<OturumMesaji::DosyaKabul>()) {
    kabul_geldi(d, *k);
    co_return true;
  }
  if (auto* r = m.al<OturumMesaji::DosyaRed>()) {
    red_geldi(*d, *r);
    co_return true;
  }
  if (auto* s = m.al<OturumMesaji::DosyaSonucu>()) {
    co_await sonuc_geldi(d, *s);
    co_return true;
  }
  if (auto* o = m.al<OturumMesaji::AktarimOzeti>()) {
    co_await ozet_geldi(d, *o);
    co_return true;
  }
  if (auto* a = m.al<OturumMesaji::AktarimBitti>()) {
    co_await aktarim_istendi(d, a->aktarim);
    co_return true;
  }
  co_return false;
}

}  // namespace

// Builds the state and starts its request watcher. Without a receiving folder alma stays empty,
// and incoming offers are then refused.
std::shared_ptr<AktarimDurumu> aktarim_durumu_kur(AktarimKurulumu k) {
  auto d = std::make_shared<AktarimDurumu>(k.ex);
  d->baglanti = std::move(k.baglanti);
  d->yazici = std::move(k.yazici);
  d->taraf = k.taraf;
  d->ilerleme = k.ilerleme ? std::move(k.ilerleme) : std::make_shared<AktarimIlerlemesi>();
  // A progress object passed in by the caller may hold earlier counts, and the handlers only ever
  // add to them.
  d->ilerleme->sayaclari_sifirla();
  d->olaylar = std::move(k.olaylar);
  d->dosya_izni = k.dosya_izni;
  if (k.alma_klasoru) {
    d->alma = alma_durumu_kur(*k.alma_klasoru);
    // The runner is copied here because it is needed again below, for the state's own calistirici.
    d->alma->calistirici = k.calistirici;
    d->alma->klasor_hazirla = std::move(k.alma_klasoru_hazirla);
    d->alma->tasima_klasoru = k.tasima_klasoru;
    d->alma->hedefe_yukleme = k.taraf == AktarimTarafi::Host;
  }
  d->calistirici.yaz(k.calistirici);
  d->satir_yazici = k.satir_yazici ? std::move(k.satir_yazici)
                                   : [](const std::string& s) { fmt::print(stderr, "{}\n", s); };
  auto zamanlayici = std::make_shared<asio::steady_timer>(k.ex);
  // The state keeps only a weak reference; the watcher task owns the timer, which disappears when
  // that task ends.
  d->istek_zamanlayicisi = zamanlayici;
  asio::co_spawn(k.ex, aktarim_istegini_bekle(d, d->ilerleme, std::move(zamanlayici), k.ex), asio::detached);
  return d;
}

// Handles the two requests that only the host answers and passes the rest on. Both run as separate
// tasks, so a slow folder listing does not hold up the reading of further messages.
Gorev<bool> host_aktarim_mesaji(std::shared_ptr<AktarimDurumu> d, OturumMesaji m) {
  if (auto* k = m.al<OturumMesaji::KlasorIste>()) {
    asio::co_spawn(d->ex, klasor_istegini_yanitla(d, k->yol), asio::detached);
    co_return true;
  }
  if (auto* i = m.al<OturumMesaji::IndirIste>()) {
    // Dosya yöneticisi kapalıyken hiç yanıt verilmez.
    if (dosya_yoneticisi_acik(*d)) asio::co_spawn(d->ex, secilenleri_oku(d, i->yollar), asio::detached);
    co_return true;
  }
  co_return co_await ortak_mesaj(std::move(d), std::move(m));
}

// Folder and download requests are not handled on this side, so for them the result is false.
Gorev<bool> goruntuleyici_aktarim_mesaji(std::shared_ptr<AktarimDurumu> d, OturumMesaji m) {
  co_return co_await ortak_mesaj(std::move(d), std::move(m));
}

// --- Yüklemeler ve pano ---

Gorev<void> yukleme_istegini_isle(std::shared_ptr<AktarimDurumu> d, YuklemeIstegi istek) {
  // Held until the offers of this upload have been sent. Uploads share the single bekleyen_secim
  // slot, so a second one running at the same time could replace a selection before it is offered.
  auto sira = co_await d->yukleme_sirasi.kilitle();
  co_await secimi_isle(d, std::move(istek.yollar), istek.yoneticiden, std::move(istek.hedef));
}

void yukleme_iste(std::shared_ptr<AktarimDurumu> d, YuklemeIstegi istek) {
  // Copied first because the order in which arguments are evaluated is not fixed: d could already
  // have been moved from when d->ex is read.
  auto ex = d->ex;
  asio::co_spawn(ex, yukleme_istegini_isle(std::move(d), std::move(istek)), asio::detached);
}

// Lists directly, without the runner, and ends quietly if nothing was found. Selections up to and
// including AKTARIM_OZETI_ESIGI are offered at once; above it only a summary goes out and the
// selection waits for a request from either side.
Gorev<void> pano_dosyalarini_gonder(std::shared_ptr<AktarimDurumu> d, std::vector<std::string> yollar) {
  const std::uint64_t aktarim = rastgele64();
  const std::uint64_t taban = static_cast<std::uint64_t>(randombytes_random()) * 1000;
  auto ogeler = co_await listele(yollara(yollar), aktarim, taban, false, std::nullopt, {}, false);
  if (!ogeler || ogeler->empty()) co_return;
  std::uint64_t toplam = 0;
  for (const auto& o : *ogeler) toplam += o.teklif.boyut;
  // Taken before the list is moved into bekleyen_secim on the next line.
  const auto adet = static_cast<std::uint32_t>(ogeler->size());
  d->bekleyen_secim.yaz(BekleyenSecim{aktarim, std::move(*ogeler)});
  if (toplam <= AKTARIM_OZETI_ESIGI) {
    co_await secimi_teklif_et(d, aktarim);
    co_return;
  }
  // Written before the summary is sent, so a quick answer that sets stage 2 is not overwritten
  // with 0.
  d->ilerleme->ozet.yaz(AktarimOzetDurumu{aktarim, toplam, adet, 0});
  OturumMesaji m = OturumMesaji::AktarimOzeti{aktarim, adet, toplam};
  (void)co_await mesaj_gonder(*d, std::move(m));
}

// Forwards local clipboard changes until the channel has ended or a send fails.
Gorev<void> pano_gonder(std::shared_ptr<PanoKanali> yerel, std::shared_ptr<AktarimDurumu> d, bool dosya_izni) {
  auto zamanlayici = std::make_shared<asio::steady_timer>(d->ex);
  std::weak_ptr<asio::steady_timer> zz = zamanlayici;
  auto ex = d->ex;
  yerel->uyandirici_kur([zz, ex] {
    asio::post(ex, [zz] {
      if (auto z = zz.lock()) z->cancel();
    });
  });
  while (true) {
    auto oge = yerel->hemen_al();
    if (!oge) {
      // Asked only after the channel gave no item, so changes already queued are taken before the
      // loop ends.
      if (yerel->bitti()) co_return;
      // Değişiklik ve kanalın kapanması uyandırıcıyla gelir; süre yalnız bir güvenlik ağıdır.
      zamanlayici->expires_after(std::chrono::seconds(1));
      (void)co_await zamanlayici->async_wait(asio::experimental::as_tuple(asio::use_awaitable));
      continue;
    }
    if (auto* dosyalar = std::get_if<PanoDegisikligi::Dosyalar>(&oge->deger)) {
      // Runs as its own task, so listing many files does not delay later clipboard changes.
      // Without permission the file list is dropped and text or other content continues.
      if (dosya_izni) asio::co_spawn(d->ex, pano_dosyalarini_gonder(d, dosyalar->yollar), asio::detached);
      continue;
    }
    OturumMesaji m = OturumMesaji::Pano{std::get<PanoIcerigi>(oge->deger)};
    // Çerçeveye sığmayan içerik (ör. çoğu dört baytlık karakterlerden oluşan en uzun metin)
    // gönderilmez; pano paylaşımı sürer.
    Baytlar kodlu;
    // Encoded here only to measure it. kilitli_yaz would refuse an oversized message with an
    // error, and the error check below would then end clipboard sharing altogether.
    oturum_mesaji_kodla(m, kodlu);
    if (kodlu.size() > oturum_ic::CERCEVE_SINIRI) continue;
    auto r = co_await mesaj_gonder(*d, std::move(m));
    if (!r) co_return;
  }
}

// The stop flag is set before the channels are closed, so a reader that reacts to the closing
// already finds it true. Either channel may be null when no clipboard worker was started.
void PanoOturumu::bitir() {
  dur->store(true);
  if (yerel_degisiklikler) yerel_degisiklikler->kapat();
  if (gelenler) gelenler->kapat();
}

// The callbacks are removed first, so that closing the channels no longer posts work to the
// session's executor. bitti then makes the request watcher leave at its next request.
void aktarimi_bitir(PanoOturumu& pano, AktarimDurumu& aktarim) {
  if (pano.yerel_degisiklikler) pano.yerel_degisiklikler->uyandirici_kur(nullptr);
  if (aktarim.ilerleme) aktarim.ilerleme->istek.uyandirici_kur(nullptr);
  pano.bitir();
  aktarim.bitti = true;
}

// A missing clipboard or a missing permission is not an error: the returned session has no
// incoming channel and no worker, and bitir accepts that. An error is returned only if the worker
// fails to start.
Sonuc<PanoOturumu> pano_iscisi_baslat(std::shared_ptr<PanoErisimi> pano, bool izin, PanoIzleyiciAyari ayar) {
  PanoOturumu o;
  if (!pano || !izin) return o;
  o.gelenler = std::make_shared<PanoKanali>();
  auto r = pano_iscisini_baslat(std::move(pano), o.yerel_degisiklikler, o.gelenler, o.dur, std::move(ayar));
  if (!r) return basarisiz(r.hata());
  return o;
}

}  // namespace kestrova
