#include "kestrova/host/host_baslangic.hpp"

#include <algorithm>
#include <cstdio>
#include <thread>

#include <asio/experimental/concurrent_channel.hpp>
#include <fmt/core.h>

#include "cekirdek/baglanti/kesif_ag.hpp"
#include "cekirdek/goruntu/girdi.hpp"
#include "cekirdek/goruntu/yakalama.hpp"
#include "cekirdek/tel/kimlik.hpp"
#include "cekirdek/tel/sifre.hpp"
#include "kestrova/goruntuleyici/pano_izleyici.hpp"
#include "kestrova/hesap/uzak_bag.hpp"
#include "kestrova/hizmet/devir.hpp"
#include "kestrova/hizmet/dosya_sistemi.hpp"
#include "kestrova/hizmet/yetki.hpp"
#include "kestrova/host/host_kancalari.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

namespace kestrova {

namespace {

// Tek kullanımlık şifrenin kabul edilen boyu: elle düzenlenmiş bir ayar dosyası boş ya da
// devasa bir şifre istetemez (kaydedilen ayarlar da bu aralığa çekilir).
constexpr std::uint64_t EN_KISA_SIFRE = 6;
constexpr std::uint64_t EN_UZUN_SIFRE = 12;

std::string_view bosluk_kirp(std::string_view s) {
  auto bosluk = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && bosluk(s.front())) s.remove_prefix(1);
  while (!s.empty() && bosluk(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<std::string> takma_adi_oku() {
  auto m = metin_dosyasi_oku(takma_ad_yolu(), 4096);
  if (!m) return std::nullopt;
  auto k = bosluk_kirp(*m);
  if (k.empty()) return std::nullopt;
  return std::string(k);
}

// Girdi uygulanamayan bir ortamda (ekran yok) olayları sessizce bırakan uygulayıcı.
class BosUygulayici final : public GirdiUygulayici {
 public:
  void olay_uygula(const GirdiOlayi&) override {}
  void ekran_ayarla(const std::optional<EkranBilgisi>&) override {}
  bool sas_gonder() override { return false; }
};

bool ekran_var() {
  auto d = ortam_metni("DISPLAY");
  return d && !d->empty();
}

// Yerel ağ yanıtlayıcısının dinlediği yer: KESTROVA_KESIF_DINLEME ("ip" ya da "ip:kapı"; sınamalar
// onu geri döngüye alır), yoksa 0.0.0.0:7071.
KesifAgAyari kesif_ayari() {
  KesifAgAyari a;
  auto d = ortam_metni("KESTROVA_KESIF_DINLEME");
  if (!d || d->empty()) return a;
  const auto iki_nokta = d->rfind(':');
  if (iki_nokta == std::string::npos) {
    a.dinleme_adresi = *d;
    return a;
  }
  a.dinleme_adresi = d->substr(0, iki_nokta);
  if (auto k = u32_ayristir(std::string_view(*d).substr(iki_nokta + 1)); k && *k <= 65535)
    a.port = static_cast<std::uint16_t>(*k);
  return a;
}

// Onay kancası: istek hostun onay masasına girer, yanıt (ya da yanıtsızlık) beklenir. Bekleyen
// görev bırakılınca (izleyici gitti, süre doldu) yanıt ucu da bırakılır ve istek geri çekilir.
OnayKancasi onay_kancasi(std::shared_ptr<OnayMasasi> masa) {
  return [masa](std::string ad, std::uint32_t numara) -> Gorev<std::optional<bool>> {
    using Kanal = asio::experimental::concurrent_channel<void(asio::error_code, std::optional<bool>)>;
    auto kanal = std::make_shared<Kanal>(co_await asio::this_coro::executor, 1);
    OnayYaniti yanit = masa->onay_iste(std::move(ad), numara);
    yanit.sonucta([kanal](std::optional<bool> c) { kanal->try_send(asio::error_code(), c); });
    auto [hk, cevap] = co_await kanal->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
    if (hk) co_return std::nullopt;
    co_return cevap;
  };
}

Gorev<void> kesif_yanitlayicisi(std::shared_ptr<const NumaraHucresi> numara, std::uint16_t kapi, std::string ad,
                                std::shared_ptr<TakmaAdHucresi> takma, bool tarama) {
  // Bağlanamazsa (ör. kapıyı başka bir host tutuyor) host yerel ağ keşfi olmadan sürer; bir şey
  // gösterilmez.
  (void)co_await yerel_kesif_yanitla(numara, kapi, std::move(ad), std::move(takma), tarama, kesif_ayari());
}

}  // namespace

std::string girdi_olayi_dokumu(const GirdiOlayi& olay) {
  struct Dokucu {
    std::string operator()(const GirdiOlayi::FareKonum& o) const {
      return fmt::format("FareKonum {{ x: {}, y: {} }}", o.x, o.y);
    }
    std::string operator()(const GirdiOlayi::FareTus& o) const {
      return fmt::format("FareTus {{ tus: {}, basili: {} }}", o.tus, o.basili);
    }
    std::string operator()(const GirdiOlayi::Teker& o) const {
      return fmt::format("Teker {{ dx: {}, dy: {} }}", o.dx, o.dy);
    }
    std::string operator()(const GirdiOlayi::Tus& o) const {
      return fmt::format("Tus {{ scancode: {}, genis: {}, basili: {} }}", o.scancode, o.genis, o.basili);
    }
    std::string operator()(const GirdiOlayi::Karakter& o) const {
      return fmt::format("Karakter {{ karakter: U+{:04X} }}", static_cast<std::uint32_t>(o.karakter));
    }
  };
  return std::visit(Dokucu{}, olay.deger);
}

void SinamaUygulayici::olay_uygula(const GirdiOlayi& olay) {
  if (olay.tur_mu<GirdiOlayi::FareKonum>()) return;
  const std::string satir = fmt::format("[sınama] girdi: {}", girdi_olayi_dokumu(olay));
  if (yazici_) return yazici_(satir);
  std::fwrite(satir.data(), 1, satir.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

Sonuc<HostDurumu> host_baslat(CalismaZamani& calisma, const HostSecenekleri& secenekler,
                              const std::optional<Devam>& devam, std::shared_ptr<HostOlayKanali> olaylar,
                              std::shared_ptr<Bildirim> kes) {
  // 1. Dosya adı kipi; oturumdaki ikinci host ve hızlı destek kapıyı sisteme seçtirir.
  const bool hizmet_kurulu = !secenekler.hizmet && hizmet_kurulu_mu();
  if (secenekler.hizli) {
    dosya_kipini_ayarla(DosyaKipi::Hizli);
  } else if (hizmet_kurulu) {
    dosya_kipini_ayarla(DosyaKipi::Oturum);
  } else {
    dosya_kipini_ayarla(DosyaKipi::Asil);
  }
  const bool sistem_kapisi = hizmet_kurulu || secenekler.hizli.has_value();

  // 2–3. Kimlik.
  const std::filesystem::path kimlik_dosyasi = devam ? std::filesystem::path(devam->kimlik) : kimlik_yolu();
  auto kimlik = kimlik_yukle(kimlik_dosyasi);
  if (!kimlik) return basarisiz(std::move(kimlik).hata());

  // 4. Etkin değerler: devir varsa ondan.
  const std::uint16_t istenen_kapi = devam ? devam->port : (sistem_kapisi ? std::uint16_t{0} : secenekler.port);
  const bool sentetik = devam ? devam->sentetik : secenekler.sentetik;
  const bool sinama = devam ? devam->sinama : secenekler.sinama;

  // 5–6. İlke ve ayarlar.
  const auto ilke = mdm_ayarini_oku();
  const Ayarlar ayarlar = ayarlari_oku();
  HostBaslatma baslatma;
  baslatma.hizli_destek = secenekler.hizli.has_value();
  baslatma.hizmet = secenekler.hizmet;
  baslatma.pano_izinli = secenekler.pano;
  const EtkinAyarlar etkin = ayarlari_birlestir(ayarlar, ilke, baslatma);

  // 7–8. Numara ve takma ad.
  const std::uint32_t numara = numara_oku().value_or(anahtardan_numara(kimlik->acik));
  auto takma = std::make_shared<TakmaAdHucresi>(takma_adi_oku());

  // 9. Sunucu durumu.
  auto internet = internet_hucresi_kur(secenekler.sunucu.has_value());

  // 10–11. Şifreler.
  const std::size_t sifre_uzunlugu =
      static_cast<std::size_t>(std::clamp(etkin.sifre_uzunlugu, EN_KISA_SIFRE, EN_UZUN_SIFRE));
  HostBaglami b;
  b.gecici_sifre->yaz(devam ? devam->gecici : gecici_sifre_uret(sifre_uzunlugu));
  b.kalici_sifre->yaz(devam && devam->kalici ? devam->kalici : kalici_sifreyi_oku());

  // 12. Yetki, ad, adres, güvenlik kodu.
  HostDurumu d;
  d.yonetici = yonetici_mi();
  d.ad = bilgisayar_adi();
  d.ip = yerel_adres_bul();
  Bayt32 acik{};
  std::copy(kimlik->acik.begin(), kimlik->acik.end(), acik.begin());
  d.guvenlik_kodu = parmak_izi_yaz(acik);

  // 13. Paylaşılan hücreler.
  d.yerel_ag->store(etkin.yerel_ag);
  d.host = std::make_shared<HostIcerigi>();

  // 14. Yakalama kaynağı: deneme kaynağı yalnız istendiğinde; ekran yakalanamıyorsa (ör. DISPLAY
  // yok) host başlamaz, yakalamanın hatası kullanıcıya gider.
  std::shared_ptr<Yakalayici> yakalayici;
  if (sentetik || ortam_metni("KESTROVA_SENTETIK").has_value()) {
    yakalayici = std::make_shared<SentetikKaynak>(1280, 720);
  } else {
    auto y = yakalayici_kur();
    if (!y) return basarisiz(std::move(y).hata());
    yakalayici = std::shared_ptr<Yakalayici>(std::move(*y));
  }

  // 15. Girdi uygulayıcısı.
  std::shared_ptr<GirdiUygulayici> girdi;
  if (sinama) {
    girdi = std::make_shared<SinamaUygulayici>();
  } else if (!ekran_var()) {
    girdi = std::make_shared<BosUygulayici>();
  } else if (auto g = girdi_uygulayici_kur()) {
    girdi = std::shared_ptr<GirdiUygulayici>(std::move(*g));
  } else {
    fmt::print(stderr, "girdi uygulanamayacak: {}\n", g.hata().mesaj);
    girdi = std::make_shared<BosUygulayici>();
  }

  // 16, 19. Yönetici olarak yeniden başlatma: istenen kapıyla (bağlanılanla değil).
  if (etkin.yetki_istenebilir) {
    auto gecici = b.gecici_sifre;
    auto kalici = b.kalici_sifre;
    const bool arayuz = secenekler.arayuz;
    // Devir dosyası yazılıp yükseltilmiş süreç başlatılırken iki şifre de değişmesin: önce tek
    // kullanımlık şifrenin, sonra kalıcı şifrenin kilidi; ters sırayla bırakılır.
    b.kancalar.yetki_kancasi = [kimlik_dosyasi, gecici, kalici, istenen_kapi, sinama, sentetik, arayuz]() -> Bos {
      return gecici->ile([&](const std::string& g) {
        return kalici->ile([&](const std::optional<std::string>& k) {
          return yonetici_olarak_devam_et(kimlik_dosyasi, g, k, istenen_kapi, sinama, sentetik, arayuz);
        });
      });
    };
  }

  // 17. QUIC ucu; devirde eski süreç kapıyı bırakana dek yeniden denenir.
  auto uc = calisma.bekle(host_uc_noktasi_ac(istenen_kapi, devam.has_value() || secenekler.kapi_beklenir));
  if (!uc) return basarisiz(std::move(uc).hata());
  d.host->uc = *uc;
  d.port = uc->yerel_adres().port();
  if (d.port == 0) d.port = istenen_kapi;

  // 18. Yerel ağ keşfine yanıt: bağlanılan kapıyla; numara her sorguda hücreden (sinyal
  // sunucusunun sonradan verdiği numara da bulunur).
  b.numara->store(numara);
  asio::co_spawn(calisma.yurutucu(),
                 kesif_yanitlayicisi(b.numara, d.port, d.ad, takma,
                                     tarama_acik_mi(etkin.yerel_ag, secenekler.hizli.has_value())),
                 asio::detached);

  // Hesap bağı kalıcı şifreyle karşılaştırılır (düştüyse bildirimi gider) ve önceden gönderilemeyen
  // bir düşme bildirimi yeniden denenir; ikisi de ağ beklediği için kendi iş parçacığında, sonuç
  // kullanılmaz. Süreç boyunca yaşar; ayrılır.
  std::thread([kalici = b.kalici_sifre->oku()] {
    (void)uzak_bagi_denetle(kalici);
    bag_dustu_bildir();
  }).detach();

  // 20–27. Oturum sunucusunun bağlamı.
  b.ad = d.ad;
  b.klavye = klavye_duzeni_kodu();
  b.anahtar = AnahtarCifti::tohumdan(kimlik->tohum);
  b.yonetici = d.yonetici;
  b.hizmet = secenekler.hizmet;
  b.sifre_uzunlugu = sifre_uzunlugu;
  b.sifre_omru = etkin.sifre_omru_sn ? std::chrono::nanoseconds(std::chrono::seconds(*etkin.sifre_omru_sn))
                                     : std::chrono::nanoseconds::max();
  b.oturumdan_sonra_yenile = etkin.oturumdan_sonra_yenile;
  // Pano ve dosya aktarımı: `--pano-kapali` ikisini de kapatır. Her oturum sistem panosuna kendi
  // bağlantısını açar; pano resimlerinin dosyaları alınan dosyalarla aynı klasöre.
  // Hizmetin hostu dışında klasör kullanıcının geçici klasörüdür ve yalnız ona açık hazırlanır
  // (paylaşılan /tmp'de başkası önceden yaratamaz, alınan dosyaları okuyamaz). Hizmetin hostunda
  // paylaşılan klasör bu sürecindir ve yalnız o yazabilir (pano resimleri); alınan dosyalar onun
  // içinde oturum kullanıcısının kendi klasörüne, onun kimliğiyle yazılır. Klasör başka bir hesabın
  // ya da bir bağsa kullanılmaz; hazırlanamazsa dosya alma ve pano kapalıdır.
  const std::filesystem::path alma = secenekler.hizmet ? genel_klasor() : gecici_klasor();
  bool alma_hazir = true;
  if (secenekler.pano && (etkin.pano || etkin.dosya)) {
    if (Bos r = secenekler.hizmet ? paylasilan_klasor_hazirla(alma) : ozel_klasor_hazirla(alma); !r) {
      alma_hazir = false;
      fmt::print(stderr, "dosya alma ve pano kapalı: {}\n", r.hata().zincir());
    }
  }
  if (alma_hazir && secenekler.pano && etkin.pano) b.pano_erisimi = [alma] { return sistem_panosu_ac(alma); };
  if (alma_hazir && secenekler.pano && etkin.dosya) b.alma_klasoru = alma;
  if (secenekler.hizli && secenekler.hizli->yalniz_firma)
    b.kisitlama = fmt::format("Bu bilgisayara yalnız {} destek ekibi bağlanabilir", secenekler.hizli->ad);
  b.kancalar.calistirici = host_dosya_calistiricisi(secenekler.hizmet);
  b.kancalar.alma_klasoru_hazirla = host_alma_klasoru_hazirlayicisi(secenekler.hizmet, alma);
  HesapKancaAyari hesap;
  hesap.numara = b.numara;
  hesap.kalici = b.kalici_sifre;
  hesap.acik = acik;
  hesap.hizmet = secenekler.hizmet;
  if (secenekler.hizli) hesap.hizli_kodu = secenekler.hizli->kod;
  hesap.firma_bileti = etkin.firma_bileti;
  hesap.hesap_kanitlari = etkin.hesap_kanitlari;
  hesap_kancalarini_kur(b.kancalar, hesap);
  // Onaylar onay masasından tepsiye gider. Aynı kanca iki yerde: ayarların istediği onay ve onay
  // isteyen (`sor`) kişisel biletler.
  OnayKancasi onay = onay_kancasi(d.onaylar);
  if (etkin.onay) b.kancalar.onay_kancasi = onay;
  if (!secenekler.hizli) b.kancalar.sorulu_onay_kancasi = onay;
  // Kişisel biletle açılan oturumun paylaşım denetimi 60 s'de bir; sınamalar aralığı
  // KESTROVA_PAYLASIM_ARALIGI (milisaniye) ile kısaltır.
  if (auto a = ortam_metni("KESTROVA_PAYLASIM_ARALIGI"))
    if (auto ms = u32_ayristir(*a); ms && *ms > 0) b.paylasim_araligi = std::chrono::milliseconds(*ms);
  b.aktarim_ilerlemesi = d.aktarim;
  b.olay_gonderici = std::move(olaylar);
  b.kesme_sinyali = std::move(kes);

  d.gecici = b.gecici_sifre;
  d.kalici = b.kalici_sifre;
  d.numara = b.numara;
  d.internet = internet;
  d.takma = takma;
  d.sinama = sinama;
  d.host->kimlik_yolu = kimlik_dosyasi;

  // 30. Numara ortak klasöre (yalnız makinenin asıl hostu).
  numara_yaz(numara);

  // 32–33. Oturum sunucusu ve bağlantı kabulü.
  auto sunucu = host_durumu_kur(std::move(b), std::move(yakalayici), std::move(girdi));
  d.host->oturum_sunucusu = sunucu;
  asio::co_spawn(calisma.yurutucu(), baglantilari_kabul_et(sunucu, d.host->uc), asio::detached);

  // 34. Sinyal sunucusuna kayıt: süreç boyunca sürer, verilen numara numara dosyasına da yazılır.
  if (secenekler.sunucu) {
    KayitAyari ayar;
    ayar.numara_kaydet = [](std::uint32_t n) { numara_yaz(n); };
    asio::co_spawn(calisma.yurutucu(), host_kaydol(*secenekler.sunucu, sunucu, internet, std::move(ayar)),
                   asio::detached);
  }
  return d;
}

}  // namespace kestrova
