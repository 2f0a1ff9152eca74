/*
 * Carries out one client request against the host's shared state and builds the Durum snapshot of
 * that state. istegi_isle dispatches the request through std::visit to Isleyici, whose overloads
 * change the cells of HostDurumu, write files or call a hook, and return the reply. Hooks may be
 * empty, so each is tested before it is called. durum_olustur goes the other way and reads the
 * same cells under nested locks.
 */
#include "kestrova/boru/boru_istekleri.hpp"

#include <system_error>
#include <thread>

#include "cekirdek/tel/sifre.hpp"
#include "kestrova/hizmet/host_hizmet.hpp"
#include "kestrova/hizmet/pano_tanisi.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

namespace kestrova {

namespace {

// `SifreYenile`: ayarlardaki uzunluğa bakılmaz.
constexpr std::size_t YENI_SIFRE_UZUNLUGU = 6;

// The form is checked first; the length is then measured on the decoded text rather than on the
// raw bytes.
bool takma_ad_kabul_edilir(const std::string& ad) {
  return takma_ad_mi(ad) && utf8_coz(ad).size() <= TAKMA_AD_SINIRI;
}

// The error_code overload reports failure without throwing, and the code is dropped. A file that
// does not exist is no error for remove either.
void dosyayi_sil(const std::filesystem::path& yol) {
  std::error_code hk;
  std::filesystem::remove(yol, hk);
}

// Lives only for the duration of one visit and holds references to the caller's objects, so it
// must not be stored. The overloads take the request by non-const reference because some of them
// move fields out of it.
struct Isleyici {
  HostDurumu& host;
  bool yetkili;
  const std::optional<std::string>& sid;
  const IstekKancalari& k;

  Sunucudan operator()(istemciden::SifreYenile&) const {
    host.gecici->yaz(gecici_sifre_uret(YENI_SIFRE_UZUNLUGU));
    return sunucudan::Tamam{};
  }
  Sunucudan operator()(istemciden::Kalici& i) const {
    if (!yetkili) return sunucudan::Hata{std::string(KALICI_YALNIZ_YONETICI)};
    // The file is written before anything in memory changes, so a failed write leaves the old
    // password in force and calls no hook.
    if (auto r = kalici_sifreyi_yaz(i.sifre); !r) return sunucudan::Hata{r.hata().mesaj};
    // Has to run before the next line, which moves the password out of the request.
    if (k.kalici_degisti) k.kalici_degisti(i.sifre);
    host.kalici->yaz(std::move(i.sifre));
    return sunucudan::Tamam{};
  }
  Sunucudan operator()(istemciden::Takma& i) const {
    // Biçimine uymayan ya da sınırı aşan takma ad saklanmaz (her durum satırında gidecekti).
    if (i.ad && !takma_ad_kabul_edilir(*i.ad)) return sunucudan::Hata{std::string(TAKMA_AD_GECERSIZ)};
    // Dosyanın yazılamaması ya da silinememesi bildirilmez.
    if (i.ad) {
      (void)dosya_atomik_yaz(takma_ad_yolu(), *i.ad);
    } else {
      dosyayi_sil(takma_ad_yolu());
    }
    // Comes last because it moves the name that the file write above still needs.
    host.takma->yaz(std::move(i.ad));
    return sunucudan::Tamam{};
  }
  Sunucudan operator()(istemciden::Kes&) const {
    if (k.kes) k.kes();
    return sunucudan::Tamam{};
  }
  Sunucudan operator()(istemciden::PanoTani&) const {
    return sunucudan::Bilgi{k.pano_tanisi ? k.pano_tanisi() : std::string()};
  }
  Sunucudan operator()(istemciden::Tepsi&) const { return sunucudan::Tamam{}; }
  Sunucudan operator()(istemciden::OnayYanit& i) const {
    host.onaylar->onay_yanitla(i.kimlik, i.izin);
    return sunucudan::Tamam{};
  }
  Sunucudan operator()(istemciden::Ayarlar& i) const {
    // The request is compared with the settings now on disk. A refusal returns before the save, so
    // neither the file nor the running process is affected.
    if (auto ret = ayar_istegini_denetle(ayarlari_oku(), i.ayarlar, yetkili)) return sunucudan::Hata{*ret};
    if (auto r = ayarlari_kaydet(i.ayarlar); !r) return sunucudan::Hata{r.hata().mesaj};
    // Reached only after a successful save; a failed one keeps the host running.
    if (k.kisa_surede_cik) k.kisa_surede_cik();
    return sunucudan::Tamam{};
  }
  Sunucudan operator()(istemciden::TepsiKapat&) const {
    if (k.tepsi_kapat) k.tepsi_kapat();
    return sunucudan::Tamam{};
  }
  Sunucudan operator()(istemciden::Hesap& i) const {
    // Kimliğin kime ait olduğunu istemci değil, kanalın gördüğü süreç söyler. Kaydın sonucu
    // bildirilmez.
    if (i.kimlik) i.kimlik->windowsKullanici = sid;
    if (k.kisisel_kaydet) k.kisisel_kaydet(i.kimlik);
    return sunucudan::Tamam{};
  }
};

}  // namespace

IstekKancalari hostun_istek_kancalari(std::function<void()> kes) {
  IstekKancalari k;
  k.kes = std::move(kes);
  // Inside the lambda the name means the free function, not the hook being set. The detached
  // thread lets the hook return at once, so the reply can still go out before the process ends.
  k.kisa_surede_cik = [] { std::thread(kisa_surede_cik).detach(); };
  k.tepsi_kapat = tepsi_kapatildi_kur;
  k.pano_tanisi = [] { return pano_tanisi(); };
  return k;
}

// The request is taken by value, which gives the handlers their own copy to move from.
Sunucudan istegi_isle(HostDurumu& host, Istemciden istek, bool yetkili, const std::optional<std::string>& sid,
                      const IstekKancalari& kancalar) {
  return std::visit(Isleyici{host, yetkili, sid, kancalar}, istek);
}

// Fields without a cell are copied before the locks are taken. The nesting of the lambdas is the
// lock order: code that holds one of these cells while taking an earlier one could deadlock with
// this function.
Durum durum_olustur(const HostDurumu& host) {
  Durum d;
  d.numara = host.numara->load();
  d.ad = host.ad;
  d.ip = host.ip;
  d.port = host.port;
  d.guvenlik_kodu = host.guvenlik_kodu;
  d.sinama = host.sinama;
  host.gecici->ile([&](const std::string& gecici) {
    d.gecici = gecici;
    host.kalici->ile([&](const std::optional<std::string>& kalici) {
      d.kalici_var = kalici.has_value();
      host.internet->ile([&](const std::optional<InternetDurumu>& internet) {
        if (internet) d.internet = std::pair{internet->ulasilabilir, internet->metin};
        host.takma->ile([&](const std::optional<std::string>& takma) {
          d.takma = takma;
          host.bagli->ile([&](const std::optional<std::pair<std::string, std::uint32_t>>& bagli) {
            d.bagli = bagli;
            d.ayarlar = ayarlari_oku();
            const AktarimIlerlemesi& a = *host.aktarim;
            // The counters are copied once, so the test and the reported figures agree. Sending
            // wins when both directions are unfinished, and 0 of 0 counts as no transfer. For
            // 3500000 of 10000000 bytes the snapshot says 3145728, which is three full steps.
            const std::uint64_t giden = a.gonderilen_bayt, giden_toplam = a.gonderilecek_bayt;
            const std::uint64_t gelen = a.alinan_bayt, gelen_toplam = a.alinacak_bayt;
            if (giden < giden_toplam) {
              d.aktarim = std::tuple{true, a.gonderilen_ad.oku(), aktarim_adimina_yuvarla(giden), giden_toplam};
            } else if (gelen < gelen_toplam) {
              d.aktarim = std::tuple{false, a.alinan_ad.oku(), aktarim_adimina_yuvarla(gelen), gelen_toplam};
            }
          });
        });
      });
    });
  });
  return d;
}

}  // namespace kestrova
