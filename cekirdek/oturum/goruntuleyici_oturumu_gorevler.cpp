// Görüntüleyici oturumunun yan görevleri: giden iletiler, girdi akışı,
// datagram ve resim akışı okuyucuları, denetim akışının okuyucusu; bir de kapanış metni.
#include <array>

#include "cekirdek/oturum/goruntuleyici_oturumu.hpp"
#include "cekirdek/oturum/oturum_ic.hpp"
#include "cekirdek/tel/cerceve.hpp"

namespace kestrova {

namespace {

using oturum_ic::sorunsuz;

// Tür baytları (tek yönlü akışların ilk baytı).
constexpr std::uint8_t AKIS_GIRDI = 0;
constexpr std::uint8_t AKIS_H264 = 1;
constexpr std::uint8_t AKIS_DOSYA = 2;
constexpr std::uint8_t AKIS_KARO = 3;
constexpr std::int32_t GIRDI_ONCELIGI = 10;

constexpr std::size_t TOPLU_DATAGRAM = 64;
// Yük geldikçe bu kadarlık adımlarla büyütülür: duyurulan uzunluk tek başına bellek ayırtmaz.
constexpr std::size_t YUK_ADIMI = 256 * 1024;

// Karo işaretini ayırıp datagramı bir parçaya çevirir; bozuksa boş.
std::optional<GelenParca> datagram_parcasi(std::span<const std::uint8_t> d) {
  bool karo = false;
  if (d.size() >= 2 && d[0] == KARO_ISARETI[0] && d[1] == KARO_ISARETI[1]) {
    karo = true;
    d = d.subspan(2);
  }
  auto cozulen = kare_parcasi_coz(d);
  if (!cozulen) return std::nullopt;
  GelenParca p;
  p.baslik = cozulen->first;
  p.veri.assign(cozulen->second.begin(), cozulen->second.end());
  p.datagramla = true;
  p.karo = karo;
  return p;
}

// Tek bir resim akışı: tür baytı, parça, kanala gönderim. Hatalar kimseye bildirilmez; akış düşer.
Gorev<void> akisi_oku(AlmaAkisi akis, std::shared_ptr<ParcaKanali> kanal, std::shared_ptr<AktarimDurumu> aktarim) {
  std::array<std::uint8_t, 1> tur{};
  if (auto r = co_await tam_oku(akis, tur); !r) co_return;
  if (tur[0] == AKIS_DOSYA) {
    if (aktarim)
      dosya_alimini_baslat(std::move(akis), std::move(aktarim));
    else
      akis.durdur(0);
    co_return;
  }
  if (tur[0] != AKIS_H264 && tur[0] != AKIS_KARO) {
    akis.durdur(0);
    co_return;
  }
  auto parca = co_await resim_parcasi_oku(akis, tur[0] == AKIS_KARO);
  if (!parca) {
    akis.durdur(0);
    co_return;
  }
  GelenParca p = std::move(*parca);
  (void)co_await kanal->gonder(std::move(p));  // alma döngüsü gittiyse parça düşer
}

}  // namespace

ParcaKanali::ParcaKanali(asio::any_io_executor ex, std::size_t kapasite)
    : kapasite_(kapasite), alici_(ex), gondericiler_(ex, std::chrono::steady_clock::time_point::max()) {}

Gorev<bool> ParcaKanali::gonder(GelenParca parca) {
  // Uyandırma iptalle olur ve sürenin hiç dolmadığı bir zamanlayıcıda: her uyanan koşulu yeniden
  // sınar, birbirini uyandırıp durmazlar.
  while (!kapali_ && kuyruk_.size() >= kapasite_) (void)co_await gondericiler_.async_wait(sorunsuz);
  if (kapali_) co_return false;
  kuyruk_.push_back(std::move(parca));
  alici_.cancel();
  co_return true;
}

bool ParcaKanali::yer_varsa_gonder(GelenParca& parca) {
  if (kapali_ || kuyruk_.size() >= kapasite_) return false;
  kuyruk_.push_back(std::move(parca));
  alici_.cancel();
  return true;
}

Gorev<std::optional<GelenParca>> ParcaKanali::al(std::chrono::nanoseconds sure) {
  if (kuyruk_.empty() && !kapali_ && !uyandirma_) {
    alici_.expires_after(sure);
    (void)co_await alici_.async_wait(sorunsuz);
  }
  uyandirma_ = false;
  if (kuyruk_.empty()) co_return std::nullopt;
  GelenParca p = std::move(kuyruk_.front());
  kuyruk_.pop_front();
  gondericiler_.cancel();
  co_return p;
}

void ParcaKanali::kapat() {
  kapali_ = true;
  alici_.cancel();
  gondericiler_.cancel();
}

std::string kesilme_metni(const std::optional<KapanmaNedeni>& neden) {
  if (neden && neden->tur == KapanmaNedeni::Tur::Uygulama && neden->karsidan) {
    const std::string_view n = neden->neden;
    if (n.starts_with("kesildi: paylasim")) return "Paylaşım kaldırıldı; bağlantı kesildi";
    if (n.starts_with("kesildi")) return "Bağlantı karşı taraftan kesildi";
  }
  return "bağlantı kapandı";
}

std::string kesilme_metni(const Baglanti& baglanti) { return kesilme_metni(baglanti.kapanma_nedeni()); }

std::optional<OturumMesaji::GoruntuleyiciBoyutu> pencere_boyutu_iletisi(std::uint64_t boyut) {
  const auto genislik = static_cast<std::uint32_t>(boyut >> 32);
  const auto yukseklik = static_cast<std::uint32_t>(boyut);
  if (genislik < 640 || yukseklik < 480) return std::nullopt;
  return OturumMesaji::GoruntuleyiciBoyutu{genislik, yukseklik};
}

Gorev<Sonuc<GelenParca>> resim_parcasi_oku(OkumaYarisi& akis, bool karo) {
  auto baslik_govdesi = co_await oturum_ic::cerceve_al(akis);
  if (!baslik_govdesi) co_return std::move(baslik_govdesi).hata();
  auto baslik = ikili_coz<ParcaBasligi>(*baslik_govdesi);
  if (!baslik) co_return baslik.hata().hata();
  std::array<std::uint8_t, 4> u{};
  if (auto r = co_await tam_oku(akis, u); !r) co_return std::move(r).hata();
  const std::uint32_t boy = (std::uint32_t{u[0]} << 24) | (std::uint32_t{u[1]} << 16) |
                            (std::uint32_t{u[2]} << 8) | std::uint32_t{u[3]};
  if (boy > EN_BUYUK_KARE_YUKU) co_return Hata("kare çok büyük");
  GelenParca p;
  p.baslik = *baslik;
  p.karo = karo;
  p.datagramla = false;
  while (p.veri.size() < boy) {
    const std::size_t eski = p.veri.size();
    const std::size_t ek = std::min<std::size_t>(YUK_ADIMI, boy - eski);
    p.veri.resize(eski + ek);
    auto bolum = std::span<std::uint8_t>(p.veri).subspan(eski, ek);
    if (auto r = co_await tam_oku(akis, bolum); !r) co_return std::move(r).hata();
  }
  co_return p;
}

std::optional<GelenParca> eldeki_resim_parcasi(std::span<const std::uint8_t> b) {
  const auto u32 = [&](std::size_t i) {
    return (std::uint32_t{b[i]} << 24) | (std::uint32_t{b[i + 1]} << 16) | (std::uint32_t{b[i + 2]} << 8) |
           std::uint32_t{b[i + 3]};
  };
  if (b.size() < 5 || (b[0] != AKIS_H264 && b[0] != AKIS_KARO)) return std::nullopt;
  const std::uint32_t h = u32(1);
  if (h > oturum_ic::CERCEVE_SINIRI || b.size() - 5 < std::size_t{h} + 4) return std::nullopt;
  auto baslik = ikili_coz<ParcaBasligi>(b.subspan(5, h));
  if (!baslik) return std::nullopt;
  const std::uint32_t n = u32(5 + std::size_t{h});
  if (n > EN_BUYUK_KARE_YUKU || b.size() - 9 - h < n) return std::nullopt;
  GelenParca p;
  p.baslik = *baslik;
  p.karo = b[0] == AKIS_KARO;
  p.datagramla = false;
  const auto yuk = b.subspan(9 + std::size_t{h}, n);
  p.veri.assign(yuk.begin(), yuk.end());
  return p;
}

Gorev<void> giden_mesajlari_yaz(std::shared_ptr<Kanal<OturumMesaji>> kuyruk, std::shared_ptr<KontrolYazici> yazici) {
  for (;;) {
    auto [e, ileti] = co_await kuyruk->async_receive(sorunsuz);
    if (e) co_return;
    // Çerçeveye sığmayan ileti yazılmaz ama akış sağlam kalır; yalnız gerçek yazma hatası bitirir.
    Baytlar govde = ikili_kodla(ileti);
    if (govde.size() > oturum_ic::CERCEVE_SINIRI) continue;
    if (auto r = co_await yazici->govde_yaz(std::move(govde)); !r) co_return;
  }
}

Gorev<void> girdileri_yaz(Baglanti baglanti, std::shared_ptr<Kanal<GirdiOlayi>> kanal) {
  auto acilan = co_await baglanti.tek_yonlu_ac();
  if (!acilan) co_return;
  GondermeAkisi akis = std::move(*acilan);
  akis.oncelik_ver(GIRDI_ONCELIGI);
  const std::array<std::uint8_t, 1> tur{AKIS_GIRDI};
  if (auto r = co_await akis.yaz(tur); !r) co_return;
  for (;;) {
    auto [e, olay] = co_await kanal->async_receive(sorunsuz);
    if (e) co_return;
    const Baytlar govde = ikili_kodla(olay);
    if (auto r = co_await oturum_ic::cerceve_gonder(akis, govde); !r) co_return;
  }
}

Gorev<void> datagramlari_oku(Baglanti baglanti, std::shared_ptr<ParcaKanali> kanal) {
  for (;;) {
    auto gelenler = co_await baglanti.datagramlari_al(TOPLU_DATAGRAM);
    if (!gelenler) {
      kanal->uyandir();  // bağlantı kapandıysa alma döngüsü beklemeden görsün
      co_return;
    }
    for (const auto& d : *gelenler) {
      auto parca = datagram_parcasi(d);
      if (!parca) continue;
      GelenParca p = std::move(*parca);
      // Alma döngüsü gittiyse parça düşer; okuma bağlantı bitene dek sürer.
      (void)co_await kanal->gonder(std::move(p));
    }
  }
}

Gorev<void> akislari_kabul_et(Baglanti baglanti, std::shared_ptr<ParcaKanali> kanal,
                              std::shared_ptr<AktarimDurumu> aktarim) {
  auto ex = co_await asio::this_coro::executor;
  for (;;) {
    auto akislar = co_await baglanti.tek_yonlu_hepsini_kabul_et();
    if (!akislar) {
      kanal->uyandir();
      co_return;
    }
    // Bütünü kabulle gelmiş bir resim akışı (yazı yazarken her güncelleme) burada, görev açmadan
    // çözülüp kanala konur; tutamak bırakılınca akış uçta bitmiş sayılır. Öteki her akış kendi
    // görevinde okunur: tür baytını göndermeyen bir akış ötekileri bekletmez. Okuyucular bağlantı
    // ya da kanal kapanınca biter.
    for (AlmaAkisi& akis : *akislar) {
      if (const auto tamami = akis.eldeki_tamami()) {
        if (auto parca = eldeki_resim_parcasi(*tamami); parca && kanal->yer_varsa_gonder(*parca)) continue;
      }
      asio::co_spawn(ex, akisi_oku(std::move(akis), kanal, aktarim), asio::detached);
    }
  }
}

Gorev<void> dosya_mesajini_isle(std::shared_ptr<OkumaYarisi> okuma, std::shared_ptr<AktarimDurumu> aktarim,
                                std::shared_ptr<Kanal<OturumMesaji>> gelen,
                                std::function<void(const OturumMesaji&)> gozle) {
  for (;;) {
    auto ileti = co_await oturum_ic::ileti_oku(*okuma);
    if (!ileti) co_return;
    switch (ileti->etiket()) {
      // Pano ve dosya aktarımı iletileri aktarım durumunun işleyicilerine gider; iletiler sırayla,
      // biri bitmeden öteki okunmadan işlenir.
      case OturumMesaji::etiketi<OturumMesaji::Pano>:
      case OturumMesaji::etiketi<OturumMesaji::DosyaTeklifi>:
      case OturumMesaji::etiketi<OturumMesaji::DosyaKabul>:
      case OturumMesaji::etiketi<OturumMesaji::DosyaRed>:
      case OturumMesaji::etiketi<OturumMesaji::DosyaSonucu>:
      case OturumMesaji::etiketi<OturumMesaji::AktarimOzeti>:
      case OturumMesaji::etiketi<OturumMesaji::AktarimBitti>:
        if (aktarim) {
          OturumMesaji m = std::move(*ileti);
          (void)co_await goruntuleyici_aktarim_mesaji(aktarim, std::move(m));
        }
        break;
      // Hostun bu bilgisayardan klasör listesi ya da dosya istemesi: görüntüleyici kendi
      // dosyalarını hiçbir zaman hosta sunmaz, istekler yanıtsız düşer.
      case OturumMesaji::etiketi<OturumMesaji::KlasorIste>:
      case OturumMesaji::etiketi<OturumMesaji::IndirIste>:
        break;
      default:
        if (gozle) gozle(*ileti);
        if (gelen) {
          OturumMesaji m = std::move(*ileti);
          auto [e] = co_await gelen->async_send(asio::error_code{}, std::move(m), sorunsuz);
          (void)e;
        }
        break;
    }
  }
}

Gorev<void> yukleme_isteklerini_isle(std::shared_ptr<Kanal<YuklemeIstegi>> kanal, std::shared_ptr<AktarimDurumu> aktarim) {
  for (;;) {
    auto [e, istek] = co_await kanal->async_receive(sorunsuz);
    if (e) co_return;
    co_await yukleme_istegini_isle(aktarim, std::move(istek));
  }
}

}  // namespace kestrova
