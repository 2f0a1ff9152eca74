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
    return std::exchange(y, BoruYaniti{});
  });
}

}  // namespace

Bos hizmet_durum_komutu(const std::vector<std::string>& sozcukler, const HizmetKomutuSureleri& sureler) {
  KomutCalismasi c;
  auto b = c.baglan();
  if (!b) return Hata(fmt::format("Bu oturumda hizmete bağlanılamadı (kurulu: {})", hizmet_kurulu_mu()));
  const bool kalici = b->kalici->ile([](const std::optional<std::string>& k) { return k.has_value(); });
  fmt::print("Hizmet bağlı · numara {} · şifre {} · kalıcı şifre {}\n", numara_bicimle(b->numara->load()),
             b->gecici->oku(), kalici ? "var" : "yok");
  if (auto i = b->internet->oku()) fmt::print("İnternet: {}\n", i->metin);
  std::fflush(stdout);
  if (std::find(sozcukler.begin(), sozcukler.end(), "--pano") != sozcukler.end()) {
    istek_gonder(*b->boru_ucu, istemciden::PanoTani{});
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

}  // namespace kestrova
