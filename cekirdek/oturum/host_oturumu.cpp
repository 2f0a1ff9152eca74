// Host oturumunun ortak parçaları: kesilme metni, kip seçimleri, ekran listesi, denetim yazıcısı,
// bloklayan iş havuzu, görev grubu ve oturumu dışarıdan bitiren iki görev.
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "cekirdek/goruntu/girdi.hpp"
#include "cekirdek/goruntu/yakalama.hpp"
#include "cekirdek/oturum/host_oturumu_ic.hpp"
#include "cekirdek/oturum/sira_tamponu.hpp"
#include "cekirdek/tasima/tasima.hpp"

namespace kestrova {

using namespace oturum_ic;
using namespace asio::experimental::awaitable_operators;

// ---------------------------------------------------------------------------------------------

std::string kesilme_metni(bool host_kapatti, std::string_view gerekce) {
  if (host_kapatti) {
    // The longer prefix has to be tested first: "kesildi: paylasim kaldirildi" also begins with
    // "kesildi" and would otherwise get the general text. A reason shorter than 17 characters is
    // compared whole, and "oturum" falls through to BAGLANTI_KAPANDI.
    if (gerekce.substr(0, 17) == "kesildi: paylasim") return std::string(metin::PAYLASIM_KALDIRILDI);
    if (gerekce.substr(0, 7) == "kesildi") return std::string(metin::KARSIDAN_KESILDI);
  }
  return std::string(metin::BAGLANTI_KAPANDI);
}

std::string kesilme_metni(const KapanmaNedeni& neden) {
  return kesilme_metni(neden.tur == KapanmaNedeni::Tur::Uygulama && neden.karsidan, neden.neden);
}

bool karo_kipi_mi(std::uint16_t izleyici_surumu, const char* ortam) {
  // The version decides first: version 2 gives false whatever the variable holds. Version 3 gives
  // true for an unset variable or "00", and false only for "0".
  if (izleyici_surumu < 3) return false;
  return !(ortam && std::strcmp(ortam, "0") == 0);
}

bool iz_acik_mi(const char* ortam) { return ortam && utf8_gecerli(std::string_view(ortam)); }

OturumVideoDurumu oturum_video_durumu_kur(std::uint32_t ust_hiz, Sure ilk_rtt, bool karo) {
  OturumVideoDurumu d;
  d.denetleyici = hiz_denetleyici_kur(ALT_HIZ, ust_hiz);
  ilk_rtt_ver(d.denetleyici, ilk_rtt);
  d.rtt = ilk_rtt;
  // Starts set, so a key frame request is already pending when the session begins.
  d.anahtar_iste = true;
  d.oturum_bitti = false;
  d.ekran_degisti = false;
  d.karo = karo;
  return d;
}

Baytlar parca_datagrami(const ParcaKaydi& p) {
  Baytlar govde = kare_parcasi_yap(p.baslik, p.veri);
  if (!p.karo) return govde;
  Baytlar d;
  d.reserve(govde.size() + 2);
  // The mark makes a tile datagram two bytes longer than its body: 1000 bytes become 1002. Size
  // limits must allow for that.
  d.push_back(KARO_ISARETI[0]);
  d.push_back(KARO_ISARETI[1]);
  d.insert(d.end(), govde.begin(), govde.end());
  return d;
}

bool klasor_listesini_sigdir(OturumMesaji::KlasorListesi& liste, std::size_t sinir) {
  // Measures by really encoding the message with the entries it holds at that moment, so every
  // call costs a full encode.
  auto boy = [&] {
    Baytlar b;
    oturum_mesaji_kodla(OturumMesaji(liste), b);
    return b.size();
  };
  if (boy() <= sinir) return false;
  // Girdi başına boyu bilerek kaba bir kesim, sonra tek tek.
  std::size_t alt = 0, ust = liste.girdiler.size();
  auto girdiler = std::move(liste.girdiler);
  while (alt < ust) {
    // Rounding up guarantees progress: with alt=3 and ust=4 rounding down would try 3 forever. If
    // 6 of 10 entries fit, the trials are 5 (fits), 8 (no), 6 (fits), 7 (no), and alt ends at 6.
    const std::size_t orta = (alt + ust + 1) / 2;
    liste.girdiler.assign(girdiler.begin(), girdiler.begin() + static_cast<std::ptrdiff_t>(orta));
    if (boy() <= sinir)
      alt = orta;
    else
      ust = orta - 1;
  }
  // The last trial may have been one that did not fit, such as 7 above, so the list is rebuilt
  // from alt. If no entry fits, it ends up empty.
  liste.girdiler.assign(girdiler.begin(), girdiler.begin() + static_cast<std::ptrdiff_t>(alt));
  return true;
}

OturumMesaji::EkranListesi ekran_listesi_yap(OturumSunucusu& s) {
  OturumMesaji::EkranListesi liste;
  std::uint64_t secili = 0;
  if (s.yakalayici) {
    std::lock_guard k(s.yakalayici_kilidi);
    liste.ekranlar = s.yakalayici->ekranlar();
    secili = s.yakalayici->secili_ekran();
  }
  std::optional<EkranBilgisi> ekran;
  // Without a capture source the list is empty, so index 0 is already out of range and the input
  // side is told there is no screen.
  if (secili < liste.ekranlar.size()) ekran = liste.ekranlar[secili];
  if (s.girdi) {
    std::lock_guard k(s.girdi_kilidi);
    s.girdi->ekran_ayarla(ekran);
  }
  liste.secili = static_cast<std::uint8_t>(secili);
  return liste;
}

namespace {
std::mutex satir_kilidi;
SatirYazici satir_yazicisi;
}  // namespace

void host_satir_yazicisi_kur(SatirYazici yazici) {
  std::lock_guard k(satir_kilidi);
  satir_yazicisi = std::move(yazici);
}

void host_satiri_yaz(const std::string& satir) {
  SatirYazici y;
  {
    std::lock_guard k(satir_kilidi);
    // The writer is copied under the lock and called outside it, so a slow writer does not block
    // other threads and one that installs a new writer does not deadlock.
    y = satir_yazicisi;
  }
  satir_yaz(y, satir);
}

// ---------------------------------------------------------------------------------------------

namespace host_ic {

// Four threads serve all blocking work; a fifth job waits in the queue until one of them is free.
asio::thread_pool& bloklu_havuz() {
  // Süreç sonuna dek yaşar: çıkışta yok edilmesi, hâlâ çalışan işleri beklemeye zorlardı.
  static asio::thread_pool* havuz = new asio::thread_pool(4);
  return *havuz;
}

void GorevGrubu::baslat(Gorev<void> g) {
  auto sinyal = std::make_shared<asio::cancellation_signal>();
  sinyaller_.push_back(sinyal);
  // The completion handler keeps the signal alive until the task ends, even after iptal_et has
  // cleared the vector. It also swallows the exception, so a task must report its own failures.
  asio::co_spawn(ex_, std::move(g), asio::bind_cancellation_slot(sinyal->slot(), [sinyal](std::exception_ptr) {}));
}

void GorevGrubu::iptal_et() {
  for (auto& s : sinyaller_) s->emit(asio::cancellation_type::terminal);
  sinyaller_.clear();
}

void oturum_bitti_isaretle(PaylasilanVideoDurumu& v) {
  {
    std::lock_guard k(v.kilit);
    // Set under the lock before notifying, so a waiter that checks the flag under the same lock
    // cannot miss the change.
    v.durum.oturum_bitti = true;
  }
  v.yanit_geldi.notify_all();
}

Gorev<void> kesilmeyi_bekle(std::shared_ptr<OturumOrtagi> o) {
  const HostBaglami& hb = o->sunucu->baglam;
  Baglanti b = o->quic;
  // This closure must stay a named local: its coroutine reads b from the closure object, and a
  // temporary would be destroyed before the race starts.
  auto kapanma = [b]() mutable -> Gorev<void> { (void)co_await b.kapanmayi_bekle(); };
  auto bildirim = [](std::shared_ptr<Bildirim> s) -> Gorev<void> {
    if (!s) {
      // Bildirim yoksa bu dal hiç bitmez.
      asio::steady_timer t(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
      (void)co_await t.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
      co_return;
    }
    co_await s->bekle();
  };
  auto k1 = kapanma();
  auto k2 = bildirim(hb.kesme_sinyali);
  auto k3 = bildirim(hb.kapanis_sinyali);
  // The first branch to finish cancels the others. Index 0 means the connection closed, 1
  // kesme_sinyali, 2 kapanis_sinyali; only the last two close it from here, and kesilme_metni
  // gives the viewer a different text for each.
  auto yaris = co_await (std::move(k1) || std::move(k2) || std::move(k3));
  // Oturumun sonunda iptal edildiysek dallardan biri iptalle bitmiştir: kapatan biz değiliz.
  auto durum = co_await asio::this_coro::cancellation_state;
  if (durum.cancelled() != asio::cancellation_type::none) co_return;
  if (yaris.index() == 1) b.kapat(KAPANIS_KESILDI, GEREKCE_KESILDI);
  if (yaris.index() == 2) b.kapat(KAPANIS_OTURUM, GEREKCE_OTURUM);
  oturum_bitti_isaretle(*o->video);
}

Gorev<void> paylasim_kesilince_bitir(std::shared_ptr<OturumOrtagi> o, PaylasimSorgusu sorgu) {
  const HostBaglami& hb = o->sunucu->baglam;
  auto saat = o->sunucu->saat ? o->sunucu->saat : gercek_saat();
  for (;;) {
    // Sleeps before asking, so the first query comes one full interval after the task starts.
    co_await saat->uyu(hb.paylasim_araligi);
    auto denetle = [kanca = hb.kancalar.paylasim_kancasi, sorgu] { return kanca(sorgu); };
    auto yanit = co_await bloklu_calistir(std::move(denetle));
    // Only an explicit Gecersiz ends the session. If the hook threw, yanit is empty and the
    // question is simply asked again after the next interval.
    if (yanit && *yanit == Gecerlilik::Gecersiz) {
      o->quic.kapat(KAPANIS_KESILDI, GEREKCE_PAYLASIM_KALDIRILDI);
      co_return;
    }
  }
}

}  // namespace host_ic
}  // namespace kestrova
