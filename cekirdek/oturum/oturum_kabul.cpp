// Bağlantı kabulü: bir seferde bir izleyici, meşgul reddi, şifre yenileme ve şifre ömrü.
#include <fmt/format.h>

#include <cstdio>
#include <mutex>
#include <utility>

#include "cekirdek/oturum/host_oturumu_ic.hpp"
#include "cekirdek/oturum/oturum_ic.hpp"

namespace kestrova {

using namespace oturum_ic;
using namespace asio::experimental::awaitable_operators;

namespace {

std::mutex yazici_kilidi;
std::function<void(const std::string&)> hata_yazicisi;

void oturum_hatasini_yaz(const std::string& metin) {
  const std::string satir = fmt::format("oturum bitti: {}", metin);
  std::lock_guard k(yazici_kilidi);
  if (hata_yazicisi) {
    hata_yazicisi(satir);
  } else {
    std::fprintf(stderr, "%s\n", satir.c_str());
    std::fflush(stderr);
  }
}

}  // namespace

void oturum_hatasi_yazicisi_kur(std::function<void(const std::string&)> yazici) {
  std::lock_guard k(yazici_kilidi);
  hata_yazicisi = std::move(yazici);
}

void baglantiyi_dagit(std::shared_ptr<OturumSunucusu> sunucu, std::shared_ptr<OturumBaglantisi> baglanti,
                      asio::any_io_executor ex, std::string kaynak) {
  // Oturumdaki kanıtlanmış izleyici varken yeni gelen hemen meşgul yanıtını alır (şifre sorulmaz).
  // Yer boşken herkes el sıkışmaya girer; yeri kanıtlanan ilk izleyici alır.
  if (sunucu->mesgul.load())
    asio::co_spawn(ex, mesgul_yanitla(std::move(sunucu), std::move(baglanti)), asio::detached);
  else {
    ++sunucu->karsilanan;
    asio::co_spawn(ex, baglantiyi_karsila(std::move(sunucu), std::move(baglanti), std::move(kaynak), true),
                   asio::detached);
  }
}

void baglantiyi_dagit(std::shared_ptr<OturumSunucusu> sunucu, Baglanti baglanti, asio::any_io_executor ex) {
  std::string kaynak = izleyici_kaynagi(baglanti.uzak_adres().address());
  baglantiyi_dagit(std::move(sunucu), quic_oturum_baglantisi(std::move(baglanti)), std::move(ex), std::move(kaynak));
}

namespace {

// Uç kapanana dek gelen her bağlantıyı dağıtır. QUIC el sıkışması ucun kendi iş parçacığında,
// bağlantı başına ayrı yürür; `kabul_et` yalnız kurulmuş bağlantıları verir, başarısız olanlar
// hiç görünmez (sessizce düşer). Bu yüzden bir bağlantının yavaş el sıkışması sonrakileri bekletmez.
Gorev<void> gelenleri_dagit(std::shared_ptr<OturumSunucusu> sunucu, Uc uc) {
  auto ex = co_await asio::this_coro::executor;
  for (;;) {
    auto b = co_await uc.kabul_et();
    // Tek hata nedenleri: uç kapatıldı ya da bekleme iptal edildi. İkisinde de iş biter.
    if (!b) co_return;
    baglantiyi_dagit(sunucu, std::move(*b), ex);
  }
}

}  // namespace

Gorev<void> baglantilari_kabul_et(std::shared_ptr<OturumSunucusu> sunucu, Uc uc) {
  // Kabul bitince yarış şifre ömrü izleyicisini de iptal eder.
  co_await (gelenleri_dagit(sunucu, std::move(uc)) || sifre_suresini_izle(sunucu));
}

Gorev<void> baglantiyi_karsila(std::shared_ptr<OturumSunucusu> sunucu, std::shared_ptr<OturumBaglantisi> baglanti,
                               std::string kaynak, bool sayildi) {
  OturumSunucusu& s = *sunucu;
  if (!sayildi) ++s.karsilanan;
  struct SayimiBitir {
    OturumSunucusu& s;
    ~SayimiBitir() { --s.karsilanan; }
  } sayim{s};
  auto kayit = std::make_shared<KanitsizElSikisma>();
  kayit->kaynak = std::move(kaynak);
  kayit->baglanti = baglanti;
  // Kanıtsız el sıkışmalar yan yana yürür; sınır doluysa yeni gelen değil, en kalabalık kaynağın
  // en eskisi kesilir.
  auto cikan = s.kanitsizlar.ile([&](KanitsizTablosu& t) { return t.ekle(kayit, s.sinirlar); });
  if (cikan) cikan->baglanti->kapat(KAPANIS_BITTI, GEREKCE_BITTI);
  // Yer alındıysa ne olursa olsun (istisna dahil) sonunda boşalır; olağan sonda Bitti'den önce.
  struct YeriBirak {
    OturumSunucusu& s;
    const KanitsizElSikisma& k;
    bool birakildi = false;
    // Yer kilidi tutulurken çağrılır.
    void birak() {
      if (k.yer_aldi && !std::exchange(birakildi, true)) s.mesgul.store(false);
    }
    ~YeriBirak() {
      std::lock_guard l(s.yer_kilidi);
      birak();
    }
  } birak{s, *kayit};

  OturumSonucu sonuc = false;
  try {
    sonuc = co_await host_el_sikismasi(sunucu, baglanti, kayit);
  } catch (const std::exception& e) {
    s.kanitsizlar.ile([&](KanitsizTablosu& t) { t.cikar(kayit.get()); });
    sonuc = Hata(e.what());
  }
  // El sıkışma bir istisnayla bittiyse kanıt beklenirken başlamış resim işi burada durur.
  co_await host_ic::resim_hazirligini_birak(s, baglanti.get());
  if (!sonuc) {
    oturum_hatasini_yaz(sonuc.hata().mesaj);
  } else if (*sonuc && s.baglam.oturumdan_sonra_yenile) {
    s.sifre_yenilenme.ile([&](AnZaman& t) {
      sifreyi_yenile(s.baglam);
      t = s.saat->simdi();
    });
  }
  // Bitti: yeri alan bağlantının sonu, ya da yer boşken biten bir el sıkışma. Oturum sürerken
  // biten (reddedilen, kesilen) bir el sıkışma Bitti göndermez: o, sürenin bittiği sanılırdı.
  // Yer Bitti'den önce boşalır (şifre ondan da önce yenilendi): Bitti'yi görüp hemen yeniden
  // bağlanan izleyici meşgul yanıtı almaz, eski şifreyle de giremez.
  {
    std::lock_guard l(s.yer_kilidi);
    const bool bitti = kayit->yer_aldi || !s.mesgul.load();
    birak.birak();
    if (s.baglam.olay_gonderici && bitti) s.baglam.olay_gonderici->gonder({HostOlayi::Bitti{}});
  }
  baglanti->kapat(KAPANIS_BITTI, GEREKCE_BITTI);
}

Gorev<void> mesgul_yanitla(std::shared_ptr<OturumSunucusu> sunucu, std::shared_ptr<OturumBaglantisi> baglanti) {
  OturumSunucusu& s = *sunucu;
  auto oku_ve_yanitla = [&]() -> Gorev<Bos> {
    auto akis = co_await baglanti->akis_kabul_et();
    if (!akis) co_return std::move(akis).hata();
    // İçerik (normalde izleyicinin merhabası) incelenmez.
    if (auto m = co_await cerceve_al(*akis->okuma); !m) co_return std::move(m).hata();
    const OturumMesaji ret = ret_yaniti(std::string(metin::MESGUL));
    co_return co_await ileti_yaz(*akis->yazma, ret);
  };
  try {
    auto yaris = co_await (oku_ve_yanitla() || s.saat->uyu(s.sureler.el_sikisma));
    if (yaris.index() == 0 && std::get<0>(yaris).tamam()) {
      if (auto r = co_await baglanti->kontrolu_bitir(); r) co_await s.saat->uyu(s.sureler.mesgul_bekleme);
    }
  } catch (const std::exception&) {
    // Meşgul yanıtı sessizce biter.
  }
  baglanti->kapat(KAPANIS_BITTI, GEREKCE_MESGUL);
}

void sifreyi_yenile(const HostBaglami& b) {
  std::string yeni = gecici_sifre_uret(b.sifre_uzunlugu);
  b.gecici_sifre->yaz(yeni);
  if (b.olay_gonderici) b.olay_gonderici->gonder({HostOlayi::YeniSifre{std::move(yeni)}});
}

std::chrono::nanoseconds sifre_denetim_araligi(std::chrono::nanoseconds omur) {
  using namespace std::chrono_literals;
  auto ceyrek = omur / 4;
  if (ceyrek > std::chrono::nanoseconds(30s)) ceyrek = 30s;
  if (ceyrek < std::chrono::nanoseconds(50ms)) ceyrek = 50ms;
  return ceyrek;
}

Gorev<void> sifre_suresini_izle(std::shared_ptr<OturumSunucusu> sunucu) {
  OturumSunucusu& s = *sunucu;
  const auto aralik = sifre_denetim_araligi(s.baglam.sifre_omru);
  for (;;) {
    co_await s.saat->uyu(aralik);
    if (s.mesgul.load()) continue;
    s.sifre_yenilenme.ile([&](AnZaman& t) {
      const auto simdi = s.saat->simdi();
      if (simdi - t > s.baglam.sifre_omru) {
        sifreyi_yenile(s.baglam);
        t = simdi;
      }
    });
  }
}

}  // namespace kestrova
