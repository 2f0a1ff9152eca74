/*
 * Connects a client to the host's local channel and keeps a mirror of the host's state up to date.
 * boruya_baglan opens the channel, builds the mirror from the first Durum line and starts two
 * coroutines on one strand: sunucuyu_oku applies incoming lines to the mirror, isteklari_yaz sends
 * queued requests. Callers hold copies of the mirror that share its cells, and put requests in
 * through istek_gonder. When the last owner of the BoruUcu goes, its destructor closes the queue
 * and the coroutines end; a lost connection ends them through kaybet.
 */
#include "kestrova/boru/boru_istemcisi.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include <fmt/core.h>

#include "cekirdek/tel/asenkron.hpp"
#include "kestrova/boru/boru_ortak.hpp"
#include "kestrova/boru/boru_platform.hpp"
#include "kestrova/hizmet/oturum_tablosu.hpp"
#include "kestrova/hizmet/yetki.hpp"

namespace kestrova {

// Passes requests from the callers' threads to the writing coroutine. The mutex guards all the
// fields, and the wake-up callback is run only after the mutex is released, so it may use the
// queue itself without deadlock.
class IstekKuyrugu {
 public:
  bool koy(Istemciden istek) {
    std::function<void()> u;
    {
      std::lock_guard k(kilit_);
      // A closed queue accepts nothing more, and false tells the caller that the request was
      // dropped.
      if (kapali_) return false;
      kuyruk_.push_back(std::move(istek));
      u = uyandirici_;
    }
    if (u) u();
    return true;
  }
  std::optional<Istemciden> al() {
    std::lock_guard k(kilit_);
    if (kuyruk_.empty()) return std::nullopt;
    Istemciden i = std::move(kuyruk_.front());
    kuyruk_.pop_front();
    return i;
  }
  bool kapali() const {
    std::lock_guard k(kilit_);
    return kapali_;
  }
  // Requests still waiting are discarded, not sent. The callback is run one last time so that a
  // sleeping writer wakes up and sees kapali.
  void kapat() {
    std::function<void()> u;
    {
      std::lock_guard k(kilit_);
      kapali_ = true;
      kuyruk_.clear();
      u = std::move(uyandirici_);
    }
    if (u) u();
  }
  void uyandirici_kur(std::function<void()> u) {
    std::lock_guard k(kilit_);
    uyandirici_ = std::move(u);
  }

 private:
  mutable std::mutex kilit_;
  std::deque<Istemciden> kuyruk_;
  bool kapali_ = false;
  std::function<void()> uyandirici_;
};

BoruUcu::~BoruUcu() {
  // The channel task's own BoruUcu has no queue, so the pointer can be null here. Only the end of
  // the callers' BoruUcu closes the channel.
  if (istek_kuyrugu) istek_kuyrugu->kapat();
}

namespace {

using namespace std::chrono_literals;
using Soket = asio::local::stream_protocol::socket;

constexpr auto ILK_DURUM_SURESI = 3s;

struct AcilanBoru {
  int soket = -1;
  Durum ilk;
  std::string artan;  // ilk satırdan sonra okunmuş baytlar
};

// İlk satırı en çok `sure` bekler; satır ve ardından okunanlar, ya da yok.
std::optional<std::pair<std::string, std::string>> ilk_satiri_oku(int soket, std::chrono::milliseconds sure) {
  const auto son = std::chrono::steady_clock::now() + sure;
  std::string okunan;
  char tampon[8192];
  for (;;) {
    // The search comes before the size check and the next read, so a line already complete is
    // returned at once. Bytes after the LF belong to later messages and must be handed on.
    if (const auto lf = okunan.find('\n'); lf != std::string::npos)
      return std::pair{okunan.substr(0, lf), okunan.substr(lf + 1)};
    // Applies only while no LF has been found. As one read adds at most 8192 bytes, the buffer
    // cannot grow beyond the limit by more than that.
    if (okunan.size() > BORU_SATIR_SINIRI) return std::nullopt;
    // Recomputed from the fixed deadline on each turn, so neither a signal nor a peer sending
    // single bytes can prolong the wait.
    const auto kalan = std::chrono::duration_cast<std::chrono::milliseconds>(son - std::chrono::steady_clock::now());
    if (kalan.count() <= 0) return std::nullopt;
    pollfd p{soket, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(kalan.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    const ssize_t n = ::read(soket, tampon, sizeof tampon);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    okunan.append(tampon, static_cast<std::size_t>(n));
  }
}

// Tries the sessions in the given order and moves on only if the connection itself fails. Once
// connected, a wrong owner or a bad first line ends the whole search. The socket is closed on
// those paths; on success it passes to the caller inside AcilanBoru.
std::optional<AcilanBoru> boruyu_ac(const std::vector<std::uint32_t>& oturumlar) {
  for (const std::uint32_t oturum : oturumlar) {
    // Bağlanma (kanal meşgulse yer açılmasını bekleyerek) ve ilk durum satırı birlikte en çok
    // ILK_DURUM_SURESI sürer.
    const auto son = std::chrono::steady_clock::now() + ILK_DURUM_SURESI;
    auto soket = platform::boruya_baglan(oturum, son);
    if (!soket) continue;
    // Kanalın öteki ucu hizmetin (kökün) hostu olmalı; değilse başka kanal denenmez.
    const auto kimlik = platform::uc_kimligi(*soket);
    if (!kimlik || kimlik->hesap != 0) {
      fmt::print(stderr, "{}\n", BORU_SAHIBI_HIZMET_DEGIL);
      platform::soket_kapat(*soket);
      return std::nullopt;
    }
    auto satir = ilk_satiri_oku(
        *soket, std::max(std::chrono::milliseconds(1), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                           son - std::chrono::steady_clock::now())));
    std::optional<Sunucudan> ileti;
    if (satir) {
      if (auto r = sunucudan_json_oku(satir->first)) ileti = std::move(*r);
    }
    // The first message must be a Durum, because the mirror cannot be built from anything else.
    // Beyond this test satir is known to hold a value, since ileti is filled only from it.
    if (!ileti || !std::holds_alternative<Durum>(*ileti)) {
      platform::soket_kapat(*soket);
      return std::nullopt;
    }
    return AcilanBoru{*soket, std::get<Durum>(std::move(*ileti)), std::move(satir->second)};
  }
  return std::nullopt;
}

// Parses the address and prints it again, which gives its standard spelling. Text that is not an
// address becomes empty instead of throwing.
std::optional<std::string> adres_metni(const std::optional<std::string>& ip) {
  if (!ip) return std::nullopt;
  asio::error_code hk;
  const auto a = asio::ip::make_address(*ip, hk);
  if (hk) return std::nullopt;
  return a.to_string();
}

// Kanal görevinin durumu; bütün alanları yalnız görevin strand'inde kullanılır.
struct KanalGorevi {
  // The socket and the timer are built from strand, so strand must stay declared before them.
  // After assign the descriptor belongs to baglanti, which closes it.
  KanalGorevi(asio::any_io_executor ex, int soket) : strand(asio::make_strand(ex)), baglanti(strand), zil(strand) {
    baglanti.assign(asio::local::stream_protocol(), soket);
  }
  asio::strand<asio::any_io_executor> strand;
  Soket baglanti;
  asio::steady_timer zil;
  HostDurumu golge;  // aynanın hücreleri; kanal parçası istek kuyruğunu tutmaz
  std::shared_ptr<IstekKuyrugu> kuyruk;
  std::shared_ptr<HostOlayKanali> olaylar;
  // A read may end in the middle of a line, so the splitter has to live as long as the task and
  // not just for one read.
  SatirBolucu bolucu;
  bool kayboldu = false;

  void satirlari_isle(std::string_view baytlar) {
    bolucu.ekle(baytlar, [&](std::string_view satir) {
      auto ileti = sunucudan_json_oku(satir);
      if (!ileti) return;  // okunamayan satır sessizce düşer
      if (auto o = sunucu_mesajini_uygula(golge, *ileti); o && olaylar) olaylar->gonder(*o);
    });
  }

  // Both coroutines can get here, and the flag makes the second call do nothing. The mirror is
  // marked as cut off before the Bitti event is sent, so whoever reacts to the event already finds
  // koptu set. Closing the socket ends a pending read or write with an error, and cancelling the
  // timer wakes the writer.
  void kaybet() {
    if (kayboldu) return;
    kayboldu = true;
    golge.internet->yaz(InternetDurumu{false, std::string(HIZMETLE_BAGLANTI_KOPTU)});
    golge.boru_ucu->koptu->store(true);
    if (olaylar) olaylar->gonder(HostOlayi{HostOlayi::Bitti{}});
    asio::error_code hk;
    baglanti.close(hk);
    zil.cancel();
    kuyruk->kapat();
  }
};

// The coroutine holds its own shared_ptr, which keeps the task alive while a read is pending.
// Errors arrive as values through as_tuple, so a broken connection leaves the loop normally and
// reaches kaybet.
Gorev<void> sunucuyu_oku(std::shared_ptr<KanalGorevi> g) {
  std::vector<char> tampon(8192);
  for (;;) {
    auto [hk, n] = co_await g->baglanti.async_read_some(asio::buffer(tampon),
                                                         asio::experimental::as_tuple(asio::use_awaitable));
    if (hk || n == 0) break;
    g->satirlari_isle(std::string_view(tampon.data(), n));
  }
  g->kaybet();
}

// Empties the queue, then sleeps on the timer until someone cancels it. No wake-up is lost:
// between the last empty al and the start of the wait the coroutine does not leave the strand, so
// a cancel posted in that time runs only after the wait has begun.
Gorev<void> isteklari_yaz(std::shared_ptr<KanalGorevi> g) {
  std::string satir;
  satir.reserve(128);
  while (!g->kayboldu) {
    while (auto istek = g->kuyruk->al()) {
      // The buffer passed to async_write only points into satir, so the text must stay unchanged
      // until the write is finished. Waiting for each write also keeps the requests in order.
      satir = istemciden_yaz(*istek);
      satir += '\n';
      auto [hk, n] = co_await asio::async_write(g->baglanti, asio::buffer(satir),
                                                asio::experimental::as_tuple(asio::use_awaitable));
      if (hk) {
        g->kaybet();
        co_return;
      }
    }
    // Aynanın bütün kopyaları gitti: kanal da kapanır.
    if (g->kuyruk->kapali()) {
      g->kaybet();
      co_return;
    }
    // The timer is never meant to expire; it serves as a bell that cancel rings. The result of the
    // wait is ignored because the loop checks the queue and kayboldu again anyway.
    g->zil.expires_at(asio::steady_timer::time_point::max());
    (void)co_await g->zil.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
  }
}

// The host reports only whether a permanent password exists, not its text. A value already in the
// cell is therefore kept when var is true, and the placeholder goes in only if the cell was empty.
void kalici_uygula(std::optional<std::string>& kalici, bool var) {
  if (!var) {
    kalici.reset();
  } else if (!kalici) {
    kalici = std::string(KALICI_SIFRE_YER_TUTUCU);
  }
}

}  // namespace

// Applies one message to the mirror and returns an event only for Baglandi and Bitti. Replies go
// to son_yanit and approval messages to the approval queue; both are skipped if the mirror has no
// BoruUcu.
std::optional<HostOlayi> sunucu_mesajini_uygula(HostDurumu& ayna, const Sunucudan& ileti) {
  BoruUcu* uc = ayna.boru_ucu.get();
  auto yanit = [&](BoruYaniti y) {
    if (uc) uc->son_yanit->yaz(std::move(y));
  };
  auto onay = [&](OnayOlayi o) {
    if (uc && uc->onay_kuyrugu) uc->onay_kuyrugu->gonder(std::move(o));
  };
  // A local struct cannot capture variables, so the two lambdas and the mirror are handed to it as
  // members.
  struct Uygulayici {
    HostDurumu& ayna;
    BoruUcu* uc;
    decltype(yanit)& yanit_yaz;
    decltype(onay)& onay_koy;

    std::optional<HostOlayi> operator()(const Durum& d) const {
      ayna.numara->store(d.numara);
      ayna.gecici->yaz(d.gecici);
      // Kalıcı şifrenin kilidi iletinin sonuna dek tutulur; ötekiler yalnız kendi güncellemesinde.
      ayna.kalici->ile([&](std::optional<std::string>& k) {
        kalici_uygula(k, d.kalici_var);
        if (d.internet) {
          ayna.internet->yaz(InternetDurumu{d.internet->first, d.internet->second});
        } else {
          // A missing value clears the cell here, as it does for takma and bagli.
          ayna.internet->yaz(std::nullopt);
        }
        ayna.takma->yaz(d.takma);
        ayna.bagli->yaz(d.bagli);
        // Missing settings, unlike the fields above, leave the last known ones in place.
        if (d.ayarlar) {
          ayna.yerel_ag->store(d.ayarlar->yerel_ag);
          if (uc) uc->son_ayarlar->yaz(d.ayarlar);
        }
        AktarimIlerlemesi& a = *ayna.aktarim;
        // Without a transfer the counters are reset. Otherwise only the reported direction is
        // written, so {true, "a.txt", 1048576, 4000000} sets the sending side and does not touch
        // the receiving one.
        if (!d.aktarim) {
          a.sayaclari_sifirla();
        } else if (const auto& [gonderiyor, ad, biten, toplam] = *d.aktarim; gonderiyor) {
          a.gonderilen_bayt = biten;
          a.gonderilecek_bayt = toplam;
          a.gonderilen_ad.yaz(ad);
        } else {
          a.alinan_bayt = biten;
          a.alinacak_bayt = toplam;
          a.alinan_ad.yaz(ad);
        }
      });
      return std::nullopt;
    }
    std::optional<HostOlayi> operator()(const sunucudan::Baglandi& b) const {
      return HostOlayi{HostOlayi::Baglandi{b.ad, b.numara}};
    }
    std::optional<HostOlayi> operator()(const sunucudan::Bitti&) const { return HostOlayi{HostOlayi::Bitti{}}; }
    std::optional<HostOlayi> operator()(const sunucudan::Hata& h) const {
      yanit_yaz(BoruYaniti{BoruYaniti::Tur::Metin, h.mesaj});
      return std::nullopt;
    }
    std::optional<HostOlayi> operator()(const sunucudan::Tamam&) const {
      yanit_yaz(BoruYaniti{BoruYaniti::Tur::Tamam, {}});
      return std::nullopt;
    }
    std::optional<HostOlayi> operator()(const sunucudan::Bilgi& b) const {
      yanit_yaz(BoruYaniti{BoruYaniti::Tur::Metin, b.metin});
      return std::nullopt;
    }
    std::optional<HostOlayi> operator()(const sunucudan::OnayIste& o) const {
      onay_koy(OnayOlayi{o.kimlik, o.ad, o.numara});
      return std::nullopt;
    }
    std::optional<HostOlayi> operator()(const sunucudan::OnayIptal& o) const {
      // A cancellation travels in the same queue as the questions, which keeps their order. It is
      // recognised by ONAY_IPTALI in the number field, so a receiver must check that before
      // showing anything.
      onay_koy(OnayOlayi{o.kimlik, std::string(), ONAY_IPTALI});
      return std::nullopt;
    }
  };
  return std::visit(Uygulayici{ayna, uc, yanit, onay}, ileti);
}

// Sets the fields that later Durum messages do not update: name, address, port, security code and
// sinama keep their first values for the life of the mirror. The remaining cells are filled by
// sunucu_mesajini_uygula.
HostDurumu ayna_kur(const Durum& ilk, bool yonetici) {
  HostDurumu a;
  a.ad = ilk.ad;
  a.ip = adres_metni(ilk.ip);
  a.port = ilk.port;
  a.guvenlik_kodu = ilk.guvenlik_kodu;
  a.sinama = ilk.sinama;
  a.numara->store(ilk.numara);
  a.yonetici = yonetici;
  return a;
}

// The old reply is cleared before the request is queued; the other way round, a quick answer could
// be wiped out. Replies carry no request number, so son_yanit simply shows the latest one. If the
// queue is closed, the cleared value stays.
void istek_gonder(BoruUcu& uc, Istemciden istek) {
  uc.son_yanit->yaz(BoruYaniti{});
  if (uc.istek_kuyrugu) (void)uc.istek_kuyrugu->koy(std::move(istek));
}

std::optional<BoruBaglantisi> boruya_baglan(asio::any_io_executor yurutucu, std::shared_ptr<HostOlayKanali> olaylar,
                                            std::shared_ptr<SinirsizKanal<OnayOlayi>> onaylar) {
  const bool yonetici = yonetici_mi();
  std::vector<std::uint32_t> oturumlar{oturum_kimligi()};
  if (yonetici) {
    const std::uint32_t hizmetin = host_oturumu_sec();
    // An administrator may also reach the service's session, after the own one. With own session 2
    // and service session 5 the list is 2, 5; if both are 2, it is tried once.
    if (hizmetin != OTURUM_YOK && hizmetin != oturumlar.front()) oturumlar.push_back(hizmetin);
  }
  auto acilan = boruyu_ac(oturumlar);
  if (!acilan) return std::nullopt;

  HostDurumu ayna = ayna_kur(acilan->ilk, yonetici);
  auto uc = std::make_shared<BoruUcu>();
  uc->istek_kuyrugu = std::make_shared<IstekKuyrugu>();
  uc->onay_kuyrugu = std::move(onaylar);
  // Must be set before the first Durum is applied below, otherwise its settings would not reach
  // son_ayarlar.
  ayna.boru_ucu = uc;
  (void)sunucu_mesajini_uygula(ayna, acilan->ilk);

  auto g = std::make_shared<KanalGorevi>(yurutucu, acilan->soket);
  g->golge = ayna;
  // Görevin kanal parçası aynı hücreleri paylaşır ama istek kuyruğunu tutmaz (tutsaydı kuyruk
  // aynanın kopyaları gidince kapanmazdı).
  auto golge_uc = std::make_shared<BoruUcu>();
  golge_uc->son_yanit = uc->son_yanit;
  golge_uc->koptu = uc->koptu;
  golge_uc->son_ayarlar = uc->son_ayarlar;
  golge_uc->onay_kuyrugu = uc->onay_kuyrugu;
  g->golge.boru_ucu = golge_uc;
  // The task owns the queue but not the callers' BoruUcu, so that object can still be destroyed
  // and close the queue.
  g->kuyruk = uc->istek_kuyrugu;
  g->olaylar = std::move(olaylar);
  // The queue belongs to the task, so a strong pointer in its callback would form a cycle and
  // neither would be freed.
  std::weak_ptr<KanalGorevi> zayif = g;
  g->kuyruk->uyandirici_kur([zayif] {
    // Requests may come from other threads, and the timer may only be touched on the strand, hence
    // the post. If the task is already gone, nothing happens.
    if (auto gg = zayif.lock()) asio::post(gg->strand, [gg] { gg->zil.cancel(); });
  });
  // İlk satırla birlikte gelen baytlar önce işlenir.
  asio::post(g->strand, [g, artan = std::move(acilan->artan)] { g->satirlari_isle(artan); });
  // Each coroutine holds g, so the task lives until both have ended, even though nothing waits for
  // them.
  asio::co_spawn(g->strand, sunucuyu_oku(g), asio::detached);
  asio::co_spawn(g->strand, isteklari_yaz(g), asio::detached);
  return ayna;
}

}  // namespace kestrova
