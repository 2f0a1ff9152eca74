#include "kestrova/goruntuleyici/baglan_yolu.hpp"

#include <fmt/core.h>

#include "cekirdek/baglanti/hedef.hpp"
#include "cekirdek/oturum/goruntuleyici_oturumu.hpp"
#include "cekirdek/tasima/tasima.hpp"
#include "kestrova/defter/takma_ad.hpp"
#include "kestrova/goruntuleyici/goruntuleyici.hpp"
#include "kestrova/goruntuleyici/pano_izleyici.hpp"
#include "kestrova/hesap/bilet.hpp"
#include "kestrova/kayitlar/bilinen_bilgisayarlar.hpp"
#include "kestrova/kayitlar/klasorler.hpp"

namespace kestrova {

namespace {

using asio::experimental::as_tuple;

// --- Oturumun kanallarıyla sürücünün kanalları arasındaki köprüler ---
//
// Oturuma giden girdi ve ileti kanalları sıfır kapasitelidir: bir öğe ya oturumun eline geçmiştir ya
// da köprüdedir. Gönderim başarısız olursa (oturum bitti) köprü öğeyi sürücünün deneme kanalının
// başına geri koyar; böylece sürücü onu bir sonraki denemeye taşıyabilir.

template <class T>
Gorev<void> oturuma_kopru(std::shared_ptr<AsenkronKanal<T>> kaynak, std::shared_ptr<Kanal<T>> hedef) {
  for (;;) {
    auto oge = co_await kaynak->al();
    if (!oge) co_return;
    T kopya = *oge;
    auto [h] = co_await hedef->async_send(asio::error_code{}, std::move(*oge), as_tuple(asio::use_awaitable));
    if (h) {
      kaynak->geri_koy(std::move(kopya));
      co_return;
    }
  }
}

template <class T>
Gorev<void> oturumdan_kopru(std::shared_ptr<Kanal<T>> kaynak, std::shared_ptr<AsenkronKanal<T>> hedef) {
  for (;;) {
    auto [h, oge] = co_await kaynak->async_receive(as_tuple(asio::use_awaitable));
    if (h) co_return;
    (void)hedef->hemen_gonder(std::move(oge));
  }
}

// Pencerenin yükleme isteği oturumun yükleme isteğine çevrilir; dosya yöneticisinden gelen
// (hedef klasörü olan) yükleme sonunda yöneticiden sayılır.
YuklemeIstegi yukleme_istegi(const PencereYuklemesi& y) {
  YuklemeIstegi i;
  i.yollar = y.dosyalar;
  if (!y.hedef.empty()) {
    i.hedef = y.hedef;
    i.yoneticiden = true;
  }
  return i;
}

Gorev<void> yukleme_koprusu(std::shared_ptr<AsenkronKanal<PencereYuklemesi>> kaynak,
                            std::shared_ptr<Kanal<YuklemeIstegi>> hedef) {
  for (;;) {
    auto oge = co_await kaynak->al();
    if (!oge) co_return;
    YuklemeIstegi istek = yukleme_istegi(*oge);
    auto [h] = co_await hedef->async_send(asio::error_code{}, std::move(istek), as_tuple(asio::use_awaitable));
    if (h) {
      kaynak->geri_koy(std::move(*oge));
      co_return;
    }
  }
}

// Resimler: süreç boyu resim kanalına yer olana dek bekler (bu sırada oturumun kendi tek yerlik
// kanalı dolar ve oturum H.264 resimlerini düşürür). Süreç boyu kanal kapandıysa oturumun resim
// kanalı da kapanır: oturum hatasız biter.
Gorev<void> resim_koprusu(std::shared_ptr<Kanal<GelenKare>> kaynak, std::shared_ptr<AsenkronKanal<Resim>> hedef) {
  for (;;) {
    auto [h, k] = co_await kaynak->async_receive(as_tuple(asio::use_awaitable));
    if (h) co_return;
    Resim r{std::move(k.pikseller), k.genislik, k.yukseklik, std::move(k.hucreler), std::move(k.kopyalar)};
    const bool gitti = co_await hedef->gonder(std::move(r));
    if (!gitti) {
      kaynak->close();
      co_return;
    }
  }
}

Gorev<void> oturumu_sonuca_yaz(GoruntuleyiciOturumGirdisi g, std::shared_ptr<std::optional<Bos>> yer) {
  auto oturum = goruntuleyici_oturumu(std::move(g));
  Bos r = co_await std::move(oturum);
  *yer = std::move(r);
}

// Oturumun kendi kanalları ve köprüleri; oturum bitince (ya da görev iptal edilince) kapanır.
struct OturumKanallari {
  std::shared_ptr<Kanal<BaglantiBilgisi>> kabul;
  std::shared_ptr<Kanal<GelenKare>> kare;
  std::shared_ptr<Kanal<GirdiOlayi>> girdi;
  std::shared_ptr<Kanal<OturumMesaji>> giden;
  std::shared_ptr<Kanal<OturumMesaji>> gelen;
  std::shared_ptr<Kanal<YuklemeIstegi>> yukleme;
  std::vector<std::shared_ptr<CalisanGorev>> kopruler;
  bool bitti = false;

  void kapat() {
    if (kabul) kabul->close();
    if (kare) kare->close();
    if (girdi) girdi->close();
    if (giden) giden->close();
    if (yukleme) yukleme->close();
  }
  // Çerçeve iptalle yok edilirken bekleyemeyiz: köprüleri yalnız iptal eder.
  ~OturumKanallari() {
    if (bitti) return;
    kapat();
    if (gelen) gelen->close();
    for (auto& k : kopruler)
      if (k && !k->bitis->bitti()) k->iptal.emit(asio::cancellation_type::terminal);
  }
};

struct KopruGirdisi {
  std::shared_ptr<AsenkronKanal<BaglantiBilgisi>> kabul;
  std::shared_ptr<AsenkronKanal<Resim>> kareler;
  std::shared_ptr<AsenkronKanal<GirdiOlayi>> girdi;
  std::shared_ptr<AsenkronKanal<OturumMesaji>> giden;  // boş olabilir
  std::shared_ptr<AsenkronKanal<OturumMesaji>> gelen;  // boş olabilir
  std::shared_ptr<AsenkronKanal<PencereYuklemesi>> yukleme;  // boş olabilir
  ResimTeslimIslevi resim_teslimi;  // varsa resimler `kareler` yerine buna
};

// Oturumun resim alıcısı: teslim işlevine oturumun strand'inde, köprüsüz.
std::function<KareTeslimi(GelenKare&&)> kare_alicisi(ResimTeslimIslevi teslim) {
  return [teslim = std::move(teslim)](GelenKare&& k) {
    Resim r{std::move(k.pikseller), k.genislik, k.yukseklik, std::move(k.hucreler), std::move(k.kopyalar)};
    return teslim(std::move(r));
  };
}

// Oturumu köprüleriyle yürütür; bitince köprüleri durdurur ve oturumun son host iletilerini de
// sürücüye verir.
Gorev<Bos> kopruyle_yurut(GoruntuleyiciOturumGirdisi g, KopruGirdisi k) {
  auto ex = co_await asio::this_coro::executor;
  OturumKanallari o;
  o.kabul = std::make_shared<Kanal<BaglantiBilgisi>>(ex, 1);
  o.girdi = std::make_shared<Kanal<GirdiOlayi>>(ex, 0);
  g.kabul_kanali = o.kabul;
  if (k.resim_teslimi) {
    g.kare_alici = kare_alicisi(k.resim_teslimi);
  } else {
    o.kare = std::make_shared<Kanal<GelenKare>>(ex, 1);
    g.kare_kanali = o.kare;
  }
  // Pencere (ve sınama istemcisi) resmin kendi kopyasını tutar: yalnız değişen hücreler gelir.
  g.farklar = true;
  g.girdi_kanali = o.girdi;
  if (k.giden) {
    o.giden = std::make_shared<Kanal<OturumMesaji>>(ex, 0);
    g.giden_kanali = o.giden;
  }
  if (k.gelen) {
    o.gelen = std::make_shared<Kanal<OturumMesaji>>(ex, 4096);
    g.gelen_kanali = o.gelen;
  }
  if (k.yukleme) {
    o.yukleme = std::make_shared<Kanal<YuklemeIstegi>>(ex, 0);
    g.yukleme_kanali = o.yukleme;
  }
  o.kopruler.push_back(gorev_baslat(ex, oturumdan_kopru(o.kabul, k.kabul)));
  if (k.yukleme) o.kopruler.push_back(gorev_baslat(ex, yukleme_koprusu(k.yukleme, o.yukleme)));
  if (o.kare) o.kopruler.push_back(gorev_baslat(ex, resim_koprusu(o.kare, k.kareler)));
  o.kopruler.push_back(gorev_baslat(ex, oturuma_kopru(k.girdi, o.girdi)));
  if (k.giden) o.kopruler.push_back(gorev_baslat(ex, oturuma_kopru(k.giden, o.giden)));
  std::shared_ptr<CalisanGorev> gelen_koprusu;
  if (k.gelen) {
    gelen_koprusu = gorev_baslat(ex, oturumdan_kopru(o.gelen, k.gelen));
    o.kopruler.push_back(gelen_koprusu);
  }

  // Oturum kendi görevinde: bu görev iptal edilirse (sürücü 4 s içinde rapor alamadı) oturumun
  // bitmesi beklenmez; kanalları kapanır (resim kanalı kapanan oturum kendiliğinden biter).
  auto sonuc_yeri = std::make_shared<std::optional<Bos>>();
  auto bitis = std::make_shared<AsenkronKanal<char>>(1);
  asio::co_spawn(
      ex,
      oturumu_sonuca_yaz(std::move(g), sonuc_yeri),
      [bitis, sonuc_yeri](std::exception_ptr e) {
        if (e && !*sonuc_yeri) {
          try {
            std::rethrow_exception(e);
          } catch (const std::exception& x) {
            *sonuc_yeri = Bos(Hata(fmt::format("oturum beklenmedik biçimde bitti: {}", x.what())));
          } catch (...) {
            *sonuc_yeri = Bos(Hata("oturum beklenmedik biçimde bitti"));
          }
        }
        bitis->kapat();
      });
  (void)co_await bitis->al();
  Bos sonuc = sonuc_yeri->value_or(Bos{});

  o.kapat();
  for (auto& kopru : o.kopruler)
    if (kopru != gelen_koprusu) co_await gorev_durdur(kopru);
  if (gelen_koprusu) {
    co_await gorev_durdur(gelen_koprusu);
    // Köprünün henüz almadığı son iletiler (ör. bitişten hemen önceki bir yetki yanıtı).
    for (;;) {
      bool var = false;
      o.gelen->try_receive([&](asio::error_code h, OturumMesaji m) {
        if (h) return;
        var = true;
        (void)k.gelen->hemen_gonder(std::move(m));
      });
      if (!var) break;
    }
    o.gelen->close();
  }
  o.bitti = true;
  co_return sonuc;
}

}  // namespace

HedefeUlasIslevi varsayilan_hedefe_ulas() {
  return [](std::optional<std::string> sunucu, std::string hedef) -> Gorev<Sonuc<SurucuUlasimi>> {
    HedefAyari ayar;
    ayar.bilinen_anahtar = [](std::string_view h) -> std::optional<AcikAnahtar> { return bilinen_anahtar_bul(h); };
    // Takma ad hesap sunucusunda çözülür; hedefe_ulas bunu engelleyici havuzda çalıştırır.
    ayar.takma_adi_coz = [](const std::string& ad) -> Sonuc<TakmaAdKaydi> {
      auto c = takma_adi_coz(ad);
      if (!c) return std::move(c).hata();
      return TakmaAdKaydi{c->numara, c->acik};
    };
    auto gorev = hedefe_ulas(std::move(sunucu), std::move(hedef), std::move(ayar));
    auto u = co_await std::move(gorev);
    if (!u) co_return basarisiz(u.hata());
    SurucuUlasimi s;
    s.numara = u->numara;
    s.yol = u->yol;
    s.ayrinti = std::make_shared<Ulasim>(std::move(*u));
    co_return s;
  };
}

BiletAlici varsayilan_bilet_al() {
  return [](const SabitAnahtar& acik, std::uint32_t numara) -> std::optional<ImzaliBilet> {
    auto z = bilet_al(acik, numara);
    if (!z) return std::nullopt;
    return ImzaliBilet{std::move(z->belge), std::move(z->imza)};
  };
}

namespace {

Gorev<Bos> deneme_oturumu(std::shared_ptr<GoruntuleyiciBaglami> b, OturumIstegi istek) {
  auto ulasim = std::static_pointer_cast<Ulasim>(istek.ulasim.ayrinti);
  GoruntuleyiciOturumGirdisi g;
  g.sifre = b->sifre;
  g.anahtar = AnahtarCifti::tohumdan(b->kimlik->tohum);
  g.ad = gorunen_ad_bul();
  g.numara = b->kendi_numara;
  g.bilet = istek.bilet;
  if (ulasim) {
    g.adres = ulasim->adres;
    g.uc = std::move(ulasim->uc);
    ulasim->uc.reset();
    g.beklenen = ulasim->beklenen;
  }
  // Yol bir uç vermediyse (IP hedefi) istemci ucu burada, klavye sorgusu biterken kurulur;
  // kurulamazsa oturum kendisi dener ve hatasını verir.
  if (!g.uc) {
    if (auto uc = istemci_ucu_kur(OTURUM_ETIKETI)) g.uc = std::move(*uc);
  }
  if (b->klavye) {
    auto klavye = b->klavye();
    if (!klavye) co_return basarisiz(klavye.hata());
    g.klavye = std::move(*klavye);
  }
  g.boyut_kaynagi = &goruntu_boyutu_ipucu();
  g.gecikme_hucresi = b->gecikme;
  g.ilerleme = b->aktarim;
  // Alınan dosyalar ve pano resimleri kullanıcının yalnız kendisine açık geçici klasörüne; dosya
  // yöneticisinden indirilenler sonunda indirilenler klasörüne taşınır.
  const auto gecici = gecici_klasor();
  if (Bos r = ozel_klasor_hazirla(gecici); r) {
    g.alma_klasoru = gecici;
    // Bu işlev çalışmaya başladığında oturum, kendi iş parçacığında açtığı iş parçacıklarını (tuval
    // hazırlığı ve bu) kurmuştur: pencere sistemi kitaplıkları şimdi yüklenebilir. Panonun kendi iş
    // parçacığı yükleme sürerken açılırsa biraz bekler; ilk resmin yolunda değildir.
    g.pano_erisimi = [gecici, kuruldu = b->oturum_kuruldu] {
      if (kuruldu) kuruldu();
      return sistem_panosu_ac(gecici);
    };
  } else {
    std::fputs(fmt::format("dosya alma ve pano kapalı: {}\n", r.hata().zincir()).c_str(), stderr);
  }
  g.tasima_klasoru = indirilenler_klasoru();
  if (!g.pano_erisimi && b->oturum_kuruldu) b->oturum_kuruldu();
  KopruGirdisi k{istek.kanallar.kabul, b->kareler,          istek.kanallar.girdi,
                 istek.kanallar.giden, istek.kanallar.gelen, istek.kanallar.yukleme, b->resim_teslimi};
  auto yurutme = kopruyle_yurut(std::move(g), std::move(k));
  Bos r = co_await std::move(yurutme);
  co_return r;
}

Gorev<Bos> sina_denemesi(SinaOturumIstegi istek) {
  auto ulasim = std::static_pointer_cast<Ulasim>(istek.ulasim.ayrinti);
  GoruntuleyiciOturumGirdisi g;
  g.sifre = istek.sifre;
  g.anahtar = AnahtarCifti::tohumdan(istek.kimlik->tohum);
  g.klavye = std::string(sina_metni::KLAVYE);
  if (ulasim) g.adres = ulasim->adres;
  if (istek.yeniden_deneme) {
    // Saklanan adrese kendi ucuyla; hostun anahtarı beklenmez, adı bilgisayarın adıdır.
    g.ad = bilgisayar_adi();
  } else {
    g.ad = gorunen_ad_bul();
    g.bilet = istek.bilet;
    if (ulasim) {
      g.uc = std::move(ulasim->uc);
      ulasim->uc.reset();
      g.beklenen = ulasim->beklenen;
    }
  }
  KopruGirdisi k{istek.kabul, istek.kareler, istek.girdi, istek.giden, istek.gelen, nullptr, nullptr};
  auto yurutme = kopruyle_yurut(std::move(g), std::move(k));
  Bos r = co_await std::move(yurutme);
  co_return r;
}

}  // namespace

OturumIslevi goruntuleyici_oturum_islevi(GoruntuleyiciBaglami b) {
  auto ortak = std::make_shared<GoruntuleyiciBaglami>(std::move(b));
  return [ortak](OturumIstegi istek) { return deneme_oturumu(ortak, std::move(istek)); };
}

std::function<void()> dosya_istegi_islevi(const GoruntuleyiciBaglami& b) {
  return [a = b.aktarim] {
    if (a) a->istek.ver();
  };
}

SinaOturumIslevi sina_oturum_islevi() {
  return [](SinaOturumIstegi istek) { return sina_denemesi(std::move(istek)); };
}

}  // namespace kestrova
