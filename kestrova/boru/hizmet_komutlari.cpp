/*
 * Runs the console commands that talk to the service's host of this session over the local
 * channel. A command builds a small thread pool, connects through it and gets a mirror of the
 * host's state; it then reads cells of that mirror or sends a request with istek_gonder. A reply,
 * where one is awaited, lands in a single slot on the mirror, which the command polls with short
 * sleeps until its time runs out.
 */
#include "kestrova/boru/hizmet_komutlari.hpp"

#include <algorithm>
#include <thread>

#include <fmt/core.h>

#include "cekirdek/tel/asenkron.hpp"
#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/boru/boru_istemcisi.hpp"
#include "kestrova/hizmet/yetki.hpp"

namespace kestrova {

namespace {

// Komutların çalışma zamanı: kanal görevi için çok iş parçacıklı bir havuz.
class KomutCalismasi {
 public:
  KomutCalismasi() : havuz_(2) {}
  ~KomutCalismasi() {
    // stop() comes first because join() alone would wait for the channel's outstanding work. In
    // the commands the connection is declared after this object, so it is destroyed while the pool
    // still exists.
    havuz_.stop();
    havuz_.join();
  }
  std::optional<BoruBaglantisi> baglan() {
    return boruya_baglan(havuz_.get_executor(), std::make_shared<HostOlayKanali>());
  }

 private:
  asio::thread_pool havuz_;
};

// Yanıt yuvasından bir yanıt alır (ve yuvayı yanıtsıza döndürür); yoksa yok.
std::optional<BoruYaniti> yanit_al(BoruUcu& uc) {
  return uc.son_yanit->ile([](BoruYaniti& y) -> std::optional<BoruYaniti> {
    if (y.tur == BoruYaniti::Tur::Yanitsiz) return std::nullopt;
    // Taking the reply and emptying the slot happen in one ile call, so one reply is handed out at
    // most once.
    return std::exchange(y, BoruYaniti{});
  });
}

}  // namespace

Bos hizmet_durum_komutu(const std::vector<std::string>& sozcukler, const HizmetKomutuSureleri& sureler) {
  KomutCalismasi c;
  auto b = c.baglan();
  if (!b) return Hata(fmt::format("Bu oturumda hizmete bağlanılamadı (kurulu: {})", hizmet_kurulu_mu()));
  // Only whether a password exists leaves the cell; the password itself is not copied out.
  const bool kalici = b->kalici->ile([](const std::optional<std::string>& k) { return k.has_value(); });
  fmt::print("Hizmet bağlı · numara {} · şifre {} · kalıcı şifre {}\n", numara_bicimle(b->numara->load()),
             b->gecici->oku(), kalici ? "var" : "yok");
  if (auto i = b->internet->oku()) fmt::print("İnternet: {}\n", i->metin);
  std::fflush(stdout);
  if (std::find(sozcukler.begin(), sozcukler.end(), "--pano") != sozcukler.end()) {
    istek_gonder(*b->boru_ucu, istemciden::PanoTani{});
    // Sleeps before looking, so a reply is printed after one interval at the earliest. If no look
    // finds one, the command still succeeds and just leaves this part out.
    for (int i = 0; i < sureler.pano_bakisi; ++i) {
      std::this_thread::sleep_for(sureler.pano_araligi);
      if (auto y = yanit_al(*b->boru_ucu)) {
        fmt::print("Hizmetin panosu:\n{}\n", y->metin);
        break;
      }
    }
  }
  return {};
}

Bos hizmet_yenile_komutu(const HizmetKomutuSureleri& sureler) {
  KomutCalismasi c;
  auto b = c.baglan();
  if (!b) return Hata("Bu oturumda hizmete bağlanılamadı");
  const Ayarlar ayarlar = b->boru_ucu->son_ayarlar->oku().value_or(Ayarlar{});
  istek_gonder(*b->boru_ucu, istemciden::Ayarlar{ayarlar});
  // Yanıt beklenmez: host ayarları kaydedince kapanır, hizmet yenisini başlatır. Reddetse ya da
  // yazamasa da komut aynı süre bekleyip satırını yazar.
  std::this_thread::sleep_for(sureler.yenile_beklemesi);
  fmt::print("Hizmet yeniden başlatılıyor\n");
  return {};
}

Bos hizmetin_kalici_sifresini_ayarla(std::optional<std::string> sifre, const HizmetKomutuSureleri& sureler) {
  using Saat = std::chrono::steady_clock;
  KomutCalismasi c;
  const auto kanal_sonu = Saat::now() + sureler.kanal_beklemesi;
  auto b = c.baglan();
  // The first attempt is made even with a zero wait. With the default 6000 ms and pauses of 250
  // ms, at most 24 more follow.
  while (!b && Saat::now() < kanal_sonu) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    b = c.baglan();
  }
  if (!b) return Hata("Bu oturumda hizmetin hostuna bağlanılamadı; kalıcı şifre değişmedi");
  istek_gonder(*b->boru_ucu, istemciden::Kalici{std::move(sifre)});
  // Counted from after the request is sent, so time spent finding the channel does not shorten the
  // wait for the reply.
  const auto yanit_sonu = Saat::now() + sureler.yanit_beklemesi;
  while (Saat::now() < yanit_sonu) {
    if (auto y = yanit_al(*b->boru_ucu)) {
      if (y->tur == BoruYaniti::Tur::Tamam) return {};
      return Hata(y->metin);
    }
    // Checked after the slot, so a reply already there still counts when the channel has dropped.
    // Leaving here gives the same error as running out of time.
    if (b->boru_ucu->koptu->load()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return Hata("Hizmetin hostu yanıt vermedi; kalıcı şifre değişmedi");
}

}  // namespace kestrova
