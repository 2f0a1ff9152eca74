// Oturum sunucusunun paylaşılan durumu, saat, bildirim ve ortak küçük işler.
#include "cekirdek/oturum/oturum.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include <asio/experimental/concurrent_channel.hpp>

#include "cekirdek/oturum/oturum_ic.hpp"

namespace kestrova {

namespace {

// Supplies the session server's real clock, its wake-up signal, the building of its shared state,
// and the rules for unproven handshakes and permissions. Setup fills one server object that the
// handshake and session tasks then share. Source keys made here from addresses feed both the
// lockout count and the table that limits handshakes running side by side. That table only picks
// and marks the handshake to cut; the marked task sees the flag later and closes its own
// connection.
class GercekSaat final : public Saat {
 public:
  AnZaman simdi() const override { return std::chrono::steady_clock::now(); }
  Gorev<void> uyu(std::chrono::nanoseconds sure) override {
    // Zamanlayıcının taşmaması için çok uzun beklemeler bir güne kırpılır (döngüde yeniden uyunur).
    constexpr std::chrono::nanoseconds EN_COK = std::chrono::hours(24);
    auto ex = co_await asio::this_coro::executor;
    asio::steady_timer t(ex);
    // A 30 hour wait runs as 24 hours, then 6; a zero or negative duration returns without
    // touching the timer.
    while (sure > std::chrono::nanoseconds::zero()) {
      auto parca = std::min(sure, EN_COK);
      t.expires_after(parca);
      co_await t.async_wait(asio::use_awaitable);
      sure -= parca;
    }
  }
};

}  // namespace

std::shared_ptr<Saat> gercek_saat() {
  static const std::shared_ptr<Saat> saat = std::make_shared<GercekSaat>();
  return saat;
}

struct Bildirim::Bekleyen {
  explicit Bekleyen(asio::any_io_executor ex) : kanal(ex, 1) {}
  // Başka iş parçacıklarından güvenle gönderilebilir; alım başlamadan gelen bildirim tamponda kalır.
  asio::experimental::concurrent_channel<void(asio::error_code, int)> kanal;
};

void Bildirim::bildir() {
  std::vector<std::shared_ptr<Bekleyen>> uyanacak;
  {
    std::lock_guard k(kilit_);
    // Taking the whole list under the lock means one signal reaches a waiter once, and sending
    // happens after the lock is released.
    uyanacak.swap(bekleyenler_);
  }
  for (auto& b : uyanacak) (void)b->kanal.try_send(asio::error_code{}, 0);
}

Gorev<void> Bildirim::bekle() {
  auto b = std::make_shared<Bekleyen>(co_await asio::this_coro::executor);
  {
    std::lock_guard k(kilit_);
    // Registering before the receive starts closes the gap: a signal arriving in between stays in
    // the channel's single slot.
    bekleyenler_.push_back(b);
  }
  auto [hata, yok] = co_await b->kanal.async_receive(asio::experimental::as_tuple(asio::use_awaitable));
  {
    std::lock_guard k(kilit_);
    // After a signal the entry is already gone; this removes it when the receive ended with an
    // error instead.
    std::erase(bekleyenler_, b);
  }
  if (hata) throw asio::system_error(hata);
}

std::shared_ptr<OturumSunucusu> host_durumu_kur(HostBaglami baglam, std::shared_ptr<Yakalayici> yakalayici,
                                               std::shared_ptr<GirdiUygulayici> girdi,
                                               std::shared_ptr<Saat> saat) {
  auto s = std::make_shared<OturumSunucusu>();
  s->baglam = std::move(baglam);
  s->yakalayici = std::move(yakalayici);
  s->girdi = std::move(girdi);
  s->saat = saat ? std::move(saat) : gercek_saat();
  // The password's age counts from setup, read from the clock chosen just above, so that must be
  // set first.
  s->sifre_yenilenme.yaz(s->saat->simdi());
  return s;
}

std::string izleyici_kaynagi(const asio::ip::address& adres) {
  asio::ip::address a = adres;
  // Mapped IPv4 addresses all share a zero upper half, so without unwrapping they would collapse
  // into one /64 source.
  if (a.is_v6() && a.to_v6().is_v4_mapped()) a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  if (a.is_v4()) return a.to_string();
  auto b = a.to_v6().to_bytes();
  std::fill(b.begin() + 8, b.end(), 0);
  return asio::ip::address_v6(b).to_string() + "/64";
}

std::string aktarilan_kaynak(const std::optional<SoketAdresi>& karsi, const SoketAdresi& aktarici) {
  if (karsi) return izleyici_kaynagi(karsi->address());
  return "aktarıcı " + izleyici_kaynagi(aktarici.address());
}

std::shared_ptr<KanitsizElSikisma> KanitsizTablosu::ekle(std::shared_ptr<KanitsizElSikisma> yeni,
                                                        const KanitsizSinirlar& sinir) {
  yeni->sira = sonraki_++;
  std::map<std::string_view, std::size_t> sayilar;
  // The keys are views into the entries' own strings, so the counts are used only while those
  // entries live.
  for (const auto& k : liste_) ++sayilar[k->kaynak];
  // Kesilecek kaynak: yeni gelenin kaynağı payını doldurduysa o, toplam dolduysa en kalabalığı
  // (eşitlikte en eski el sıkışması daha eski olan; liste geliş sırasında olduğundan ilk görülen).
  std::optional<std::string> kesilecek;
  // With a share of 8, a source's ninth handshake evicts its own oldest, even if the table has
  // room.
  if (sayilar[yeni->kaynak] >= sinir.kaynak_basina) {
    kesilecek = yeni->kaynak;
  } else if (liste_.size() >= sinir.toplam) {
    std::size_t en = 0;
    for (const auto& k : liste_) {
      const std::size_t n = sayilar[k->kaynak];
      if (n > en) {
        en = n;
        kesilecek = k->kaynak;
      }
    }
  }
  std::shared_ptr<KanitsizElSikisma> cikan;
  if (kesilecek) {
    auto it = std::find_if(liste_.begin(), liste_.end(), [&](const auto& k) { return k->kaynak == *kesilecek; });
    if (it != liste_.end()) {
      cikan = *it;
      cikan->kesildi.store(true);
      liste_.erase(it);
    }
  }
  liste_.push_back(std::move(yeni));
  return cikan;
}

void KanitsizTablosu::cikar(const KanitsizElSikisma* kayit) {
  // Does nothing if the entry was already evicted, so a cut handshake can still call it.
  std::erase_if(liste_, [&](const auto& k) { return k.get() == kayit; });
}

std::string baglanti_reddedildi_metni(const std::optional<std::string>& neden) {
  return neden ? *neden : std::string(metin::BAGLANTI_REDDEDILDI);
}

OturumIzinleri oturum_izinleri(const HostBaglami& baglam, const std::optional<BiletSonucu>& bilet) {
  OturumIzinleri i;
  // No ticket means full control; a view-only ticket also switches off files and clipboard below.
  i.tam_denetim = !(bilet && bilet->yalniz_izleme);
  i.dosya_izni = i.tam_denetim && baglam.alma_klasoru.has_value();
  i.pano_izni = i.tam_denetim && static_cast<bool>(baglam.pano_erisimi);
  return i;
}

}  // namespace kestrova
