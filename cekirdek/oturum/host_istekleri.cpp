// Hostun izleyici isteklerini karşılaması (denetim akışının okuyucusu) ve izleyicinin açtığı tek
// yönlü akışlar (girdi, dosya verisi); girdi akışları girdi iş parçacığında okunur
// (host_oturumu_girdi.cpp).
#include <algorithm>

#include <fmt/format.h>

#include "cekirdek/goruntu/girdi.hpp"
#include "cekirdek/goruntu/yakalama.hpp"
#include "cekirdek/oturum/aktarim.hpp"
#include "cekirdek/oturum/host_oturumu_ic.hpp"
#include "cekirdek/tel/bloklu.hpp"

namespace kestrova {

using namespace oturum_ic;

namespace host_ic {

namespace {

// Upper bounds applied to the size a viewer asks for, each side on its own: 10000x3000 reaches the
// capture source as 7680x3000, so the aspect ratio can change.
constexpr std::uint32_t EN_BUYUK_GENISLIK = 7680;
constexpr std::uint32_t EN_BUYUK_YUKSEKLIK = 4320;

// Bir yanıt yazılamazsa yanıt düşer; okuma sürer (sonraki okuma da büyük olasılıkla başarısız olur).
Gorev<void> yanitla(std::shared_ptr<OturumOrtagi> o, OturumMesaji m) { (void)co_await o->yazici->yaz(std::move(m)); }

// Runs as its own task in the session group, so the control reader keeps going while the hook
// works. An empty hata means success in every branch, and basarili is derived from it.
Gorev<void> yetki_istegini_yanitla(std::shared_ptr<OturumOrtagi> o) {
  const HostBaglami& hb = o->sunucu->baglam;
  OturumMesaji::YetkiYaniti y;
  if (hb.yonetici) {
    y.hata = std::string(metin::ZATEN_YONETICI);
  } else if (hb.kancalar.yetki_kancasi) {
    // The hook is copied into the job because it runs on a pool thread. Two layers of optional
    // come back: the outer one is empty if the job threw, the inner one is empty if the hook
    // succeeded.
    auto is = [kanca = hb.kancalar.yetki_kancasi] {
      Bos r = kanca();
      return r ? std::optional<std::string>() : std::optional<std::string>(r.hata().mesaj);
    };
    auto r = co_await bloklu_calistir(std::move(is));
    if (!r)
      y.hata = std::string(metin::ARKA_IS_YAPILAMADI);
    else
      y.hata = *r;
  } else {
    y.hata = std::string(metin::YETKI_ISTENEMIYOR);
  }
  y.basarili = !y.hata.has_value();
  OturumMesaji m = y;
  // The restart event is sent only after the reply has been written; if the write fails, the task
  // ends here and no restart is announced.
  if (auto r = co_await o->yazici->yaz(std::move(m)); !r) co_return;
  if (y.basarili && hb.olay_gonderici) hb.olay_gonderici->gonder({HostOlayi::YenidenBaslatiliyor{}});
}

// Signs only in sessions that carry the uzak_bag hook. An oversized document is turned away before
// any signing work, and the refusal travels as hata in a normal reply.
OturumMesaji imza_yaniti(const OturumOrtagi& o, const std::string& belge) {
  OturumMesaji::ImzaYaniti y;
  if (!o.uzak_bag) {
    y.hata = std::string(metin::YALNIZ_KALICI_SIFRE);
  } else if (belge.size() > IMZA_BELGESI_SINIRI) {
    y.hata = std::string(metin::GECERSIZ_ISTEK);
  } else {
    const AnahtarCifti& anahtar = o.sunucu->baglam.anahtar;
    // The signature covers the text built from the document and this host's public key, so a
    // verifier has to build the same text from both.
    const std::string metin = uzak_bag_imza_metni(belge, anahtar.acik());
    const Imza imza = anahtar.imzala(std::span(reinterpret_cast<const std::uint8_t*>(metin.data()), metin.size()));
    y.imza = Baytlar(imza.begin(), imza.end());
  }
  return y;
}

Gorev<OturumMesaji> uzak_bag_yaniti(std::shared_ptr<OturumOrtagi> o, OturumMesaji::UzakBagIste istek) {
  OturumMesaji::UzakBagYaniti y;
  if (!o->uzak_bag) {
    y.hata = std::string(metin::YALNIZ_KALICI_SIFRE);
  } else {
    // The hook and the request are captured by value, since the job runs on a pool thread apart
    // from this coroutine.
    auto is = [kanca = o->uzak_bag, istek] { return kanca(istek.firma_id, istek.jeton, istek.sahip); };
    auto r = co_await bloklu_calistir(std::move(is));
    if (!r)
      y.hata = std::string(metin::ARKA_IS_YAPILAMADI);
    else
      y.hata = *r;
  }
  y.basarili = !y.hata.has_value();
  co_return OturumMesaji(y);
}

// Ekran seçimi: havuzda seç ve listeyi kur; ardından anahtar kare istenir ve liste gönderilir.
Gorev<void> ekran_sec(std::shared_ptr<OturumOrtagi> o, std::uint8_t ekran) {
  // The job holds the server through a shared pointer, so it stays alive until the pool has
  // finished with it.
  auto is = [sp = o->sunucu, ekran] {
    OturumSunucusu& s = *sp;
    if (s.yakalayici) {
      std::lock_guard k(s.yakalayici_kilidi);
      // A failed selection is only logged. The list is still built and sent, so the viewer learns
      // which screen is really selected.
      if (Bos r = s.yakalayici->ekran_sec(ekran); !r) host_satiri_yaz(fmt::format("ekran seçilemedi: {}", r.hata().mesaj));
    }
    // ekran_listesi_yap takes yakalayici_kilidi itself. The guard above must be gone by now,
    // because locking the same std::mutex twice on one thread would deadlock.
    return ekran_listesi_yap(s);
  };
  auto liste = co_await bloklu_calistir(std::move(is));
  if (!liste) co_return;
  {
    // The inner scope releases the lock before the co_await below; a mutex must not stay held
    // while the coroutine is suspended.
    std::lock_guard k(o->video->kilit);
    o->video->durum.anahtar_iste = true;
  }
  OturumMesaji m = std::move(*liste);
  (void)co_await o->yazici->yaz(std::move(m));
}

bool aktarim_iletisi_mi(const OturumMesaji& m) {
  using M = OturumMesaji;
  // A new transfer message needs its label here as well; without it the message matches no branch
  // of the reader and is dropped silently.
  switch (m.etiket()) {
    case M::etiketi<M::Pano>:
    case M::etiketi<M::DosyaTeklifi>:
    case M::etiketi<M::DosyaKabul>:
    case M::etiketi<M::DosyaRed>:
    case M::etiketi<M::DosyaSonucu>:
    case M::etiketi<M::AktarimOzeti>:
    case M::etiketi<M::AktarimBitti>:
    case M::etiketi<M::KlasorIste>:
    case M::etiketi<M::IndirIste>:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Handles one message at a time, so awaited branches (screen, signature, linking, transfer) hold
// back the next read. The privilege request runs in the group, while SasIste and the size request
// go to the pool without being awaited.
Gorev<void> gelen_mesajlari_isle(std::shared_ptr<OturumOrtagi> o, std::shared_ptr<OkumaYarisi> okuma) {
  using M = OturumMesaji;
  for (;;) {
    auto okunan = co_await ileti_oku(*okuma);
    if (!okunan) break;
    M& m = *okunan;

    if (m.al<M::AnahtarKareIste>()) {
      std::lock_guard k(o->video->kilit);
      o->video->durum.anahtar_iste = true;
    } else if (auto* a = m.al<M::KareAlindi>()) {
      // The RTT is read before the lock is taken, which keeps the video lock short for the threads
      // sharing it.
      const Sure rtt = o->quic.rtt();
      {
        std::lock_guard k(o->video->kilit);
        kare_alindi_isle(o->video->durum, a->sira, rtt, std::chrono::steady_clock::now());
      }
      o->video->yanit_geldi.notify_all();
    } else if (auto* k = m.al<M::GuncellemeUygulanamadi>()) {
      // Kayıp bildirimi: hız denetimine en az 1 s'lik, 0 baytlık bir örnek.
      {
        std::lock_guard kl(o->video->kilit);
        kare_kayip_isle(o->video->durum, k->sira);
      }
      o->video->yanit_geldi.notify_all();
    } else if (m.al<M::YetkiIste>()) {
      o->grup->baslat(yetki_istegini_yanitla(o));
    } else if (aktarim_iletisi_mi(m)) {
      // Aktarım, pano ve dosya yöneticisi iletilerinin işlendiği tek yer; okuma, işleyici bitince
      // sürer (uzun işler kendi görevlerinde yürür).
      if (o->aktarim) (void)co_await host_aktarim_mesaji(o->aktarim, std::move(m));
    } else if (m.al<M::OturumuBitir>()) {
      // A requested end and a failed read leave the loop the same way, so both reach the end
      // marking below.
      break;
    } else if (auto* e = m.al<M::EkranSec>()) {
      // Awaited, so two selections in a row are carried out and answered in the order they
      // arrived.
      co_await ekran_sec(o, e->ekran);
    } else if (m.al<M::SasIste>()) {
      // The pool job may wait for girdi_kilidi without stopping the reader. The viewer gets no
      // reply to this request.
      bloklu_baslat([sp = o->sunucu] {
        if (!sp->girdi) return;
        std::lock_guard k(sp->girdi_kilidi);
        (void)sp->girdi->sas_gonder();
      });
    } else if (auto* im = m.al<M::ImzaIste>()) {
      M yanit = imza_yaniti(*o, im->belge);
      co_await yanitla(o, std::move(yanit));
    } else if (auto* ub = m.al<M::UzakBagIste>()) {
      M yanit = co_await uzak_bag_yaniti(o, std::move(*ub));
      co_await yanitla(o, std::move(yanit));
    } else if (auto* b = m.al<M::GoruntuleyiciBoyutu>()) {
      const std::uint32_t g = std::min(b->genislik, EN_BUYUK_GENISLIK);
      const std::uint32_t y = std::min(b->yukseklik, EN_BUYUK_YUKSEKLIK);
      bloklu_baslat([sp = o->sunucu, g, y] {
        if (!sp->yakalayici) return;
        std::lock_guard k(sp->yakalayici_kilidi);
        sp->yakalayici->boyut_iste(g, y);
      });
    }
    // Geç gelen el sıkışma iletileri ve hostun kendi gönderdikleri okunup bırakılır.
  }
  // Without this mark, threads waiting on yanit_geldi would not learn that the viewer has left.
  oturum_bitti_isaretle(*o->video);
}

namespace {

// Tür baytı her akışın kendi görevinde okunur: baytını hiç göndermeyen bir akış sonraki akışların
// kabulünü bekletmez.
Gorev<void> akisi_ayir(std::shared_ptr<OturumOrtagi> o, AlmaAkisi gelen) {
  auto akis = std::make_shared<AlmaAkisi>(std::move(gelen));
  std::uint8_t tur = 0;
  auto r = co_await akis->oku(std::span(&tur, 1));
  // A read error or a stream that ended before its first byte leaves nothing to dispatch.
  if (!r || *r == 0) co_return;
  // The byte comes from the peer and may match no enumerator. H264 and Karo flow from host to
  // viewer, so here they land in default together with unknown values.
  switch (static_cast<AkisTuru>(tur)) {
    case AkisTuru::Girdi:
      girdi_akisini_baslat(*o, std::move(akis));
      co_return;
    case AkisTuru::Dosya:
      if (o->aktarim) {
        dosya_alimini_baslat(std::move(*akis), o->aktarim);
        co_return;
      }
      break;
    default:
      break;
  }
  // Reached for an unexpected type, or for file data in a session without aktarim: the stream is
  // stopped instead of being left open unread.
  akis->durdur(0);
}

}  // namespace

Gorev<void> akislari_karsila(std::shared_ptr<OturumOrtagi> o) {
  Baglanti b = o->quic;
  for (;;) {
    // One wake-up can deliver several streams. Each gets its own task, and a failed accept ends
    // this loop.
    auto akislar = co_await b.tek_yonlu_hepsini_kabul_et();
    if (!akislar) co_return;
    for (AlmaAkisi& akis : *akislar) o->grup->baslat(akisi_ayir(o, std::move(akis)));
  }
}

}  // namespace host_ic
}  // namespace kestrova
