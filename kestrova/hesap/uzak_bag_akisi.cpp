// Uzak hesap bağının görüntüleyici akışı (`uzak_bag_kur`): kendi çalışma zamanı, hosta kalıcı
// şifreyle oturum, imza isteği, sunucuya kayıt, bağ isteği ve oturumun bitirilmesi.
//
// Eşyordam çağrıları önce adlı bir göreve alınır, sonra beklenir: g++ 12, co_await ifadesinin
// içindeki geçici argümanları (varsayılan argümanlar dahil) yanlış yok eder.
#include <optional>

#include <fmt/core.h>

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/thread_pool.hpp>

#include "cekirdek/baglanti/hedef.hpp"
#include "cekirdek/oturum/goruntuleyici_oturumu.hpp"
#include "cekirdek/tel/bekleme.hpp"
#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/hesap/uzak_bag.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

namespace kestrova {

namespace {

using namespace asio::experimental::awaitable_operators;
using asio::experimental::as_tuple;

// Akışla oturum görevinin paylaştıkları: kanallar ve oturumun sonucu.
struct AkisOrtagi {
  explicit AkisOrtagi(const asio::any_io_executor& ex)
      : kabul(std::make_shared<Kanal<BaglantiBilgisi>>(ex, 1)),
        kare(std::make_shared<Kanal<GelenKare>>(ex, 1)),
        girdi(std::make_shared<Kanal<GirdiOlayi>>(ex, 0)),
        giden(std::make_shared<Kanal<OturumMesaji>>(ex, 8)),
        gelen(std::make_shared<Kanal<OturumMesaji>>(ex, 256)),
        bitis(std::make_shared<Kanal<char>>(ex, 0)) {}

  void kanallari_kapat() {
    kabul->close();
    kare->close();
    girdi->close();
    giden->close();
  }

  std::shared_ptr<Kanal<BaglantiBilgisi>> kabul;
  std::shared_ptr<Kanal<GelenKare>> kare;
  std::shared_ptr<Kanal<GirdiOlayi>> girdi;
  std::shared_ptr<Kanal<OturumMesaji>> giden;
  std::shared_ptr<Kanal<OturumMesaji>> gelen;
  // Oturum görevi bitince kapanır.
  std::shared_ptr<Kanal<char>> bitis;
  std::optional<Bos> oturum_sonucu;
  asio::cancellation_signal oturum_iptali;
};

Gorev<void> oturumu_yurut(GoruntuleyiciOturumGirdisi g, std::shared_ptr<AkisOrtagi> o) {
  try {
    auto oturum = goruntuleyici_oturumu(std::move(g));
    o->oturum_sonucu = co_await std::move(oturum);
  } catch (const std::exception& e) {
    o->oturum_sonucu = Bos(Hata(e.what()));
  }
}

// Bağlantı için resim gerekmez: gelenler okunup bırakılır (oturum tıkanmasın diye).
Gorev<void> resimleri_at(std::shared_ptr<Kanal<GelenKare>> kare) {
  for (;;) {
    auto [h, k] = co_await kare->async_receive(as_tuple(asio::use_awaitable));
    if (h) co_return;
  }
}

Gorev<bool> bitisi_bekle(std::shared_ptr<Kanal<char>> bitis) {
  (void)co_await bitis->async_receive(as_tuple(asio::use_awaitable));
  co_return true;
}

// Kanaldaki ilk değer; kanal kapanırsa ya da oturum biterse yok. Bekleyen bir değer varsa (oturum
// bittikten sonra da) hemen o.
template <class T>
Gorev<std::optional<T>> al_ya_da_bitis(std::shared_ptr<Kanal<T>> kanal, std::shared_ptr<Kanal<char>> bitis) {
  std::optional<T> hazir;
  kanal->try_receive([&](asio::error_code h, T deger) {
    if (!h) hazir = std::move(deger);
  });
  if (hazir) co_return hazir;
  auto al = [](std::shared_ptr<Kanal<T>> k) -> Gorev<std::optional<T>> {
    auto [h, deger] = co_await k->async_receive(as_tuple(asio::use_awaitable));
    if (h) co_return std::nullopt;
    co_return deger;
  };
  auto deger = al(kanal);
  auto son = bitisi_bekle(bitis);
  auto r = co_await (std::move(deger) || std::move(son));
  if (r.index() == 0) co_return std::get<0>(std::move(r));
  co_return std::nullopt;
}

// Gelen kuyruğundan `T` türünde ilk ileti: her bekleme `sure` kadar, arada gelen başka iletiler
// atılır ve beklemeyi yeniden başlatır. Süre dolarsa ya da oturum biterse yok.
template <class T>
Gorev<std::optional<T>> yaniti_bekle(std::shared_ptr<AkisOrtagi> o, std::chrono::nanoseconds sure) {
  for (;;) {
    auto bekleme = sinirli_bekle(al_ya_da_bitis<OturumMesaji>(o->gelen, o->bitis), sure);
    auto r = co_await std::move(bekleme);
    if (r.zaman_asimi() || !*r) co_return std::nullopt;
    if (const T* t = (*r)->template al<T>()) co_return *t;
  }
}

Gorev<bool> kuyruga_koy(std::shared_ptr<AkisOrtagi> o, OturumMesaji m) {
  auto [h] = co_await o->giden->async_send(asio::error_code{}, std::move(m), as_tuple(asio::use_awaitable));
  co_return !h;
}

Gorev<void> uyu(std::chrono::nanoseconds sure) {
  asio::steady_timer t(co_await asio::this_coro::executor);
  t.expires_after(sure);
  (void)co_await t.async_wait(as_tuple(asio::use_awaitable));
}

struct AkisGirdisi {
  std::string sifre, meydan, ad, firma_id, sahip;
  CihazKaydi kayit;
  std::uint32_t numara = 0;
  UzakBagAyari ayar;
};

// Bağlandı bildiriminden sonraki adımlar (imza, kayıt, bağ isteği); sonucu döner.
Gorev<Bos> bagli_adimlar(std::shared_ptr<AkisOrtagi> o, const AkisGirdisi& a, const BaglantiBilgisi& bilgi,
                         asio::thread_pool& havuz) {
  if (!bilgi.kalici) co_return Hata(std::string(metin::GECICI_SIFRE_VERILDI));
  auto imza_istegi = kuyruga_koy(o, OturumMesaji::ImzaIste{a.meydan});
  if (!co_await std::move(imza_istegi)) co_return Hata(std::string(metin::KANAL_KAPALI));
  auto imza_bekleme = yaniti_bekle<OturumMesaji::ImzaYaniti>(o, a.ayar.ileti);
  auto imza = co_await std::move(imza_bekleme);
  if (!imza) co_return Hata(std::string(metin::OZELLIK_DESTEKLENMIYOR));
  if (!imza->imza) co_return Hata(imza->hata.value_or(std::string(metin::BAGLAMA_REDDEDILDI)));

  // Kayıt çağrısı bloklar: havuzda.
  auto kaydet = [&]() -> Gorev<std::optional<Sonuc<std::string>>> {
    co_return uzak_bagi_kaydet(a.kayit, a.meydan, bilgi.acik, a.numara, a.ad, *imza->imza);
  };
  std::optional<Sonuc<std::string>> jeton;
  try {
    auto kayit_gorevi = asio::co_spawn(havuz, kaydet, asio::use_awaitable);
    jeton = co_await std::move(kayit_gorevi);
  } catch (const std::exception& e) {
    co_return Hata(e.what());
  }
  if (!jeton) co_return Hata(std::string(metin::YANIT_YOK));
  if (!*jeton) co_return basarisiz(std::move(*jeton).hata());

  auto bag_istegi = kuyruga_koy(o, OturumMesaji::UzakBagIste{a.firma_id, **jeton, a.sahip});
  if (!co_await std::move(bag_istegi)) co_return Hata(std::string(metin::KANAL_KAPALI));
  auto yanit_bekleme = yaniti_bekle<OturumMesaji::UzakBagYaniti>(o, a.ayar.ileti);
  auto yanit = co_await std::move(yanit_bekleme);
  if (!yanit) co_return Hata(std::string(metin::BILGISAYAR_YANIT_VERMEDI));
  if (!yanit->basarili) co_return Hata(yanit->hata.value_or(std::string(metin::BAG_KAYDEDILEMEDI)));
  co_return Bos{};
}

Gorev<Bos> akis(AkisGirdisi a, asio::thread_pool& havuz) {
  auto ex = co_await asio::this_coro::executor;

  // 1. Hosta ulaşmak.
  const std::string hedef = a.ayar.hedef.value_or(numara_bicimle(a.numara));
  auto ulasma = hedefe_ulas(sunucu_adresi_bul({}), hedef, HedefAyari{});
  auto ulasim = co_await std::move(ulasma);
  if (!ulasim) co_return Hata(fmt::format("Bilgisayara ulaşılamadı: {}", ulasim.hata().mesaj));

  // 2. Kimlik ve görünen ad.
  auto kimlik = kimlik_yukle(kimlik_yolu());
  if (!kimlik) co_return basarisiz(std::move(kimlik).hata());

  // 3. Kanallar ve oturum görevi (parola kipinde, biletsiz).
  auto o = std::make_shared<AkisOrtagi>(ex);
  GoruntuleyiciOturumGirdisi g;
  g.sifre = a.sifre;
  g.anahtar = AnahtarCifti::tohumdan(kimlik->tohum);
  g.ad = gorunen_ad_bul();
  g.numara = numara_bul();
  g.adres = ulasim->adres;
  g.uc = ulasim->uc;
  g.beklenen = ulasim->beklenen;
  g.kabul_kanali = o->kabul;
  g.kare_kanali = o->kare;
  g.girdi_kanali = o->girdi;
  g.giden_kanali = o->giden;
  g.gelen_kanali = o->gelen;
  asio::co_spawn(ex, resimleri_at(o->kare), asio::detached);
  asio::co_spawn(ex, oturumu_yurut(std::move(g), o),
                 asio::bind_cancellation_slot(o->oturum_iptali.slot(), [o](std::exception_ptr) { o->bitis->close(); }));

  // 4. Bağlandı bildirimi.
  auto kabul_bekleme = sinirli_bekle(al_ya_da_bitis<BaglantiBilgisi>(o->kabul, o->bitis), a.ayar.baglanti);
  auto bilgi = co_await std::move(kabul_bekleme);
  Bos sonuc;
  if (bilgi.zaman_asimi() || !*bilgi) {
    auto bitis_bekleme = sinirli_bekle(bitisi_bekle(o->bitis), a.ayar.hata_bekleme);
    auto bitti = co_await std::move(bitis_bekleme);
    std::string neden(metin::YANIT_YOK);
    if (!bitti.zaman_asimi() && o->oturum_sonucu && !*o->oturum_sonucu) neden = o->oturum_sonucu->hata().mesaj;
    // Hostun yanlış şifre reddi (ya da el sıkışmanın aynı anlamdaki kendi metni).
    if (neden.find(metin::SIFRE_YANLIS_HOST) != std::string::npos ||
        neden.find(metin::SIFRE_YANLIS_IZLEYICI) != std::string::npos)
      sonuc = Hata(std::string(metin::KALICI_SIFRE_HATALI));
    else
      sonuc = Hata(fmt::format("Bilgisayara bağlanılamadı: {}", neden));
  } else {
    // 5–10, sonra 11: her sonuçta oturum bitirilir.
    auto adimlar = bagli_adimlar(o, a, **bilgi, havuz);
    sonuc = co_await std::move(adimlar);
    auto bitir = kuyruga_koy(o, OturumMesaji::OturumuBitir{});
    (void)co_await std::move(bitir);
    auto bekle = uyu(a.ayar.bitis);
    co_await std::move(bekle);
  }

  // Kanallar kapanır (resim kanalı kapanan oturum kendiliğinden biter); el sıkışmada kalmış bir
  // oturum iptal edilir. Oturumun bitmesi kısa bir süre beklenir.
  o->kanallari_kapat();
  o->oturum_iptali.emit(asio::cancellation_type::terminal);
  auto son_bekleme = sinirli_bekle(bitisi_bekle(o->bitis), std::chrono::seconds(5));
  (void)co_await std::move(son_bekleme);
  if (ulasim->uc) ulasim->uc->kapat();
  co_return sonuc;
}

}  // namespace

Bos uzak_bag_kur(const std::string& kalici_sifre, const std::string& meydan, const std::string& ad,
                 const std::string& firma_id, const std::string& sahip, const CihazKaydi& kayit,
                 std::uint32_t numara, const UzakBagAyari& ayar) {
  // Akışın kendi çalışma zamanı; kurulamazsa işletim sisteminin hata metni.
  std::optional<asio::io_context> calisma;
  std::optional<asio::thread_pool> bloklu;
  try {
    calisma.emplace();
    bloklu.emplace(1);
  } catch (const std::exception& e) {
    return Hata(e.what());
  }
  asio::io_context& io = *calisma;
  asio::thread_pool& havuz = *bloklu;
  std::optional<Bos> sonuc;
  AkisGirdisi a{kalici_sifre, meydan, ad, firma_id, sahip, kayit, numara, ayar};
  asio::co_spawn(io, akis(std::move(a), havuz), [&](std::exception_ptr e, Bos r) {
    if (!e) {
      sonuc = std::move(r);
      return;
    }
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      sonuc = Bos(Hata(x.what()));
    }
  });
  // Akış bitene dek; ardından kalan kısa işler (uçların kapanışı) en çok birkaç saniye.
  while (!sonuc && io.run_one() > 0) {
  }
  io.run_for(std::chrono::seconds(2));
  havuz.join();
  if (!sonuc) return Hata(std::string(metin::YANIT_YOK));
  return std::move(*sonuc);
}

}  // namespace kestrova
