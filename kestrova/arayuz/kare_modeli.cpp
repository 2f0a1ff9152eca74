#include "kestrova/arayuz/kare_modeli.hpp"

#include "kestrova/boru/boru_istemcisi.hpp"
#include "kestrova/defter/ice_aktarim.hpp"
#include "kestrova/hizmet/yetki.hpp"

namespace kestrova::ana {

KapatmaKarari kapatma_karari(const Uygulama& u) {
  if (u.kendi_tepsisi) return KapatmaKarari::Gizle;
  if (u.boru_uzerinden()) return KapatmaKarari::TepsiyiBaslatKapat;
  return KapatmaKarari::Kapat;
}

void host_durumunu_al(Uygulama& u, std::chrono::steady_clock::time_point simdi) {
  yeni_boru_bagini_al(u);
  if (!u.host_durumu) return;
  u.kendi_numarasi = u.host_durumu->numara->load();
  if (!u.boru_uzerinden()) return;
  // Pencere hizmetin hostunu izlerken hizmet kaldırıldı (kanal koptu, hizmet artık kurulu değil;
  // ör. konsolda `hizmet kaldir`): bu bilgisayarın hostu artık pencerenin kendisindedir. Pencere
  // yeniden açılır ve kendi hostunu başlatır; yoksa ölü hostun numarası ve şifresi ekranda kalır,
  // kimse bağlanamazdı. Hostun yeniden başlaması ya da oturum değişimi (hizmet kurulu) bunu yapmaz.
  if (u.host_durumu->boru_ucu->koptu->load() && u.cevre.hizmet_kurulu_mu && !u.cevre.hizmet_kurulu_mu()) {
    if (u.ayar_yeniden_baslatici) {
      u.ayar_yeniden_baslatici();
    } else {
      yeniden_baslat();
    }
    return;
  }
  auto bagli = u.host_durumu->bagli->oku();
  if (bagli && !u.gelen_oturum) u.gelen_oturum_baslangici = simdi;
  if (!bagli) u.gelen_oturum_baslangici.reset();
  u.gelen_oturum = std::move(bagli);
}

void kisayol_f(Uygulama& u) {
  if (!u.sayfa.defter_gorunumu_mu() && u.defter_gorunumu) u.sayfa = u.son_defter_sayfasi;
  u.odak_istegi = "genel-arama";
}

void kisayol_k(Uygulama& u) {
  u.sayfa = Sayfa::baglan();
  u.odak_istegi = "hedef-kutusu";
}

std::optional<std::string> dosya_uzantisi(const std::filesystem::path& yol) {
  const std::string ad = yol.filename().string();
  const auto nokta = ad.rfind('.');
  if (nokta == std::string::npos || ad == "..") return std::nullopt;
  if (nokta == 0 && ad.find('.', 1) == std::string::npos) return std::nullopt;
  std::string u = ad.substr(nokta + 1);
  for (char& c : u) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return u;
}

void birakilan_dosyalari_al(Uygulama& u, const std::vector<std::filesystem::path>& dosyalar) {
  for (const auto& d : dosyalar) {
    if (d.empty()) continue;
    const auto uz = dosya_uzantisi(d);
    if (uz != "csv" && uz != "txt") continue;
    pencereler::Csv c;
    c.dosya = csv_dosyasini_oku(d);
    u.acik_pencere = Pencere{std::move(c)};
  }
}

}  // namespace kestrova::ana
