#include "kestrova/host/host_komutu.hpp"

#include <cstdio>
#include <thread>

#include <unistd.h>

#include <fmt/core.h>

#include "cekirdek/goruntu/masaustu.hpp"
#include "cekirdek/tel/kimlik.hpp"
#include "cekirdek/tel/yayin.hpp"
#include "kestrova/boru/boru_sunucusu.hpp"
#include "kestrova/boru/hizmet_komutlari.hpp"
#include "kestrova/giris/giris.hpp"
#include "kestrova/giris/surum.hpp"
#include "kestrova/hizmet/devir.hpp"
#include "kestrova/hizmet/host_hizmet.hpp"
#include "kestrova/hizmet/yetki.hpp"
#include "kestrova/host/host_baslangic.hpp"
#include "kestrova/host/host_calisma.hpp"
#include "kestrova/host/host_kancalari.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

namespace kestrova {

std::uint16_t host_kapisi_ayristir(const std::optional<std::string>& deger) {
  if (!deger) return VARSAYILAN_HOST_KAPISI;
  auto s = sayi_ayristir(*deger);
  if (!s || *s > 65535) return VARSAYILAN_HOST_KAPISI;
  return static_cast<std::uint16_t>(*s);
}

HostKomutuSecenekleri host_secenekleri_oku(const std::vector<std::string>& sozcukler) {
  HostKomutuSecenekleri s;
  s.kalici_belirle = secenek_degeri(sozcukler, "--kalici-sifre-belirle");
  s.kalici_sil = bayrak_var_mi(sozcukler, "--kalici-sifre-sil");
  if (auto d = secenek_degeri(sozcukler, "--devam")) s.devam = std::filesystem::path(*d);
  s.port = host_kapisi_ayristir(secenek_degeri(sozcukler, "--port"));
  s.sinama = bayrak_var_mi(sozcukler, "--sinama");
  s.sentetik = bayrak_var_mi(sozcukler, "--sentetik");
  s.pano = !bayrak_var_mi(sozcukler, "--pano-kapali");
  s.sunucu = sunucu_adresi_bul(sozcukler);
  s.hizmet = bayrak_var_mi(sozcukler, "--hizmet");
  return s;
}

std::vector<std::string> afis_satirlari(const HostDurumu& d, bool sifreyi_gizle) {
  std::vector<std::string> v;
  v.push_back(fmt::format("Kestrova {}{}", SURUM_METNI, d.yonetici ? " (yönetici)" : ""));
  v.push_back(fmt::format("  Numara : {}", numara_bicimle(d.numara->load())));
  const std::string gecici = d.gecici->oku();
  v.push_back(fmt::format("  Şifre  : {}", sifreyi_gizle ? std::string(GIZLI_SIFRE) : gecici));
  if (d.kalici->ile([](const std::optional<std::string>& k) { return k.has_value(); }))
    v.emplace_back("  Kalıcı şifre tanımlı (gözetimsiz erişim açık)");
  v.push_back(fmt::format("  Adres  : {}:{}", d.ip.value_or("?"), d.port));
  v.push_back(fmt::format("  Güvenlik kodu: {}", d.guvenlik_kodu));
  if (d.sinama) v.emplace_back("  Sınama kipi: fare ve klavye uygulanmaz");
  if (auto i = d.internet->oku()) v.push_back(fmt::format("  İnternet: {}", i->metin));
  v.emplace_back("Bağlantı bekleniyor…");
  return v;
}

namespace {

// Kalıcı şifre seçenekleri; işlendiyse komutun sonucu.
std::optional<Bos> kalici_sifre_secenekleri(const HostKomutuSecenekleri& s) {
  if (!s.kalici_belirle && !s.kalici_sil) return std::nullopt;
  // Silmek de gözetimsiz erişimi değiştirir: ikisi de yönetici ister.
  if (!yonetici_mi()) return Bos(Hata(std::string(KALICI_SIFRE_YONETICI_GEREKIR)));
  std::optional<std::string> yeni = s.kalici_belirle;
  // "-": şifre komut satırında değil, standart girdinin ilk satırında (yankısız).
  if (yeni == KALICI_SIFRE_STDIN) {
    auto satir = sifre_oku();
    if (!satir) return Bos(std::move(satir).hata());
    yeni = std::move(*satir);
  }
  Bos sonuc;
  if (hizmet_kurulu_mu()) {
    // Gözetimsiz erişim kuruluyken şifre hizmetin hostunundur (kullanıcının kendi klasörüne yazılan
    // şifreyi çalışan hiçbir host okumazdı): kanaldan ona gider.
    sonuc = hizmetin_kalici_sifresini_ayarla(yeni);
  } else {
    // Yükseltilmiş süreç, onu isteyen kullanıcının hostunun okuduğu yere yazar.
    platform::isteyen_kullanici_adina([&] { sonuc = kalici_sifreyi_yaz(yeni); });
  }
  if (!sonuc) return sonuc;
  fmt::print("{}\n", yeni ? KALICI_SIFRE_KAYDEDILDI : KALICI_SIFRE_SILINDI);
  return Bos();
}

// Hizmetin hostu bittiğinde (başlatılamadı ya da konsol döngüsü döndü): günlüğe yazılanlar diske
// iner ve süreç hemen biter. Tepsi bekçisi, kapanış bekçisi ve günlük bekçisi süreç boyunca yaşayan
// iş parçacıklarıdır; olağan çıkış (statik nesnelerin yok edilişi, çalışma zamanının iş
// parçacıklarının beklenmesi) onları beklerken asılı kalabilirdi. Hizmet biten hostu görür ve
// beklemesinden sonra yenisini başlatır.
[[noreturn]] void hizmet_hostu_biter(const Bos& sonuc) {
  if (!sonuc) fmt::print(stderr, "Hata: {}\n", sonuc.hata().zincir());
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(sonuc ? 0 : 1);
}

// Hostu başlatır ve konsol döngüsünü çalıştırır.
Bos hostu_calistir(const HostKomutuSecenekleri& s) {
  std::optional<Devam> devam;
  if (s.devam) devam = devam_oku(*s.devam);

  HostSecenekleri hs;
  hs.sunucu = s.sunucu;
  hs.port = s.port;
  hs.sinama = s.sinama;
  hs.sentetik = s.sentetik;
  hs.pano = s.pano;
  hs.hizmet = s.hizmet;
  // Hizmetin hostu, onu kuran ya da ondan önce çalışan bir pencerenin bıraktığı kapıyı bekler.
  hs.kapi_beklenir = s.hizmet;

  auto kes = std::make_shared<Bildirim>();
  if (s.hizmet) {
    host_gunlugunu_yonlendir();
    // Ctrl+Alt+Del isteği hizmetin olayına gider; hizmet güvenli dikkat dizisini gönderir.
    sas_olay_kurucusu_ayarla([](std::string_view ad) {
      auto olay = AdliOlay::ac(ad);
      if (!olay) return false;
      olay->kur();
      return true;
    });
    hizmet_kipini_kur();
    tepsi_bekcisini_baslat();
    // Kapanışta süren oturum da biter.
    std::thread([kes] { kapanis_olayini_bekle([kes] { kes->bildir(); }); }).detach();
  }

  auto calisma = CalismaZamani::kur();
  if (!calisma) return calisma.hata();
  auto olaylar = std::make_shared<HostOlayKanali>();
  auto durum = host_baslat(**calisma, hs, devam, olaylar, kes);
  if (!durum) return durum.hata();

  // Hizmet kipinde yerel kanalın sunucusu bu yayına abone olur; alıcısı yoksa olaylar düşer.
  auto yayin = std::make_shared<Yayin<HostOlayi>>(HOST_OLAY_YAYINI_ODASI);
  if (s.hizmet) {
    BoruSunucuAyari ayar;
    ayar.bloklu = (*calisma)->bloklu();
    ayar.kancalar = hostun_istek_kancalari([kes] { kes->bildir(); });
    boru_hesap_kancalarini_kur(ayar.kancalar, durum->kalici);
    asio::co_spawn((*calisma)->yurutucu(), boruyu_dinle(*durum, yayin, std::move(ayar)), asio::detached);
  }

  for (const auto& satir : afis_satirlari(*durum, s.hizmet)) fmt::print("{}\n", satir);
  std::fflush(stdout);

  konsol_host_calistir(*olaylar, [yayin](const HostOlayi& o) { yayin->gonder(o); }, *durum->bagli,
                       konsol_cikisi(s.hizmet));
  return {};
}

}  // namespace

Bos host_komutu(const std::vector<std::string>& sozcukler) {
  const HostKomutuSecenekleri s = host_secenekleri_oku(sozcukler);
  if (auto k = kalici_sifre_secenekleri(s)) return *k;
  if (s.hizmet) hizmet_hostu_biter(hostu_calistir(s));
  return hostu_calistir(s);
}

}  // namespace kestrova
