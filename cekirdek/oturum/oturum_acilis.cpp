// Kanıtlanmış izleyicinin oturumunun açılışı: kilit sayacı, yerel kullanıcı onayı, kabul yanıtı.
#include "cekirdek/oturum/host_oturumu_ic.hpp"
#include "cekirdek/oturum/oturum_ic.hpp"

namespace kestrova {

using namespace oturum_ic;
using namespace asio::experimental::awaitable_operators;

namespace {

// Retten sonra: izleyiciye neden, ret kapanışı, "oturum yürümedi".
Gorev<OturumSonucu> onay_reddi(OturumSunucusu& s, HostOturumuGirdisi& g, std::string_view neden) {
  const OturumMesaji ret = ret_yaniti(std::string(neden));
  if (auto r = co_await ileti_yaz(*g.akis.yazma, ret); !r) co_return std::move(r).hata();
  if (auto r = co_await ret_kapanisi(s, *g.baglanti); !r) co_return std::move(r).hata();
  co_return false;
}

}  // namespace

Gorev<OturumSonucu> host_oturumu(std::shared_ptr<OturumSunucusu> sunucu, HostOturumuGirdisi& g) {
  OturumSunucusu& s = *sunucu;
  const HostBaglami& b = s.baglam;

  // Buraya gelen izleyici kendi kaynağının hatalı deneme sayısını sıfırlar.
  s.kilit.ile([&](KilitTablosu& k) { kilidi_sifirla(k, g.kaynak); });

  const OnayKancasi* kanca = nullptr;
  if (b.kancalar.onay_kancasi)
    kanca = &b.kancalar.onay_kancasi;
  else if (g.bilet && g.bilet->sor && b.kancalar.sorulu_onay_kancasi)
    kanca = &b.kancalar.sorulu_onay_kancasi;

  if (kanca) {
    // Yanıt saniyeler sürebilir: kanıt beklenirken başlamış resim işi atılır, oturum kendisininkini
    // kabulden sonra başlatır.
    co_await host_ic::resim_hazirligini_birak(s, g.baglanti.get());
    if (auto r = co_await ileti_yaz(*g.akis.yazma, OturumMesaji::OnayBekleniyor{ONAY_BILDIRILEN_SURE}); !r)
      co_return std::move(r).hata();
    auto cevap = (*kanca)(g.izleyici_adi, g.izleyici_numarasi);
    // Yanıt beklenirken iki yön de sessizdir, bekleme boşta kalma süresinden uzundur: bağlantı
    // canlı tutulur ki izleyici yanıtı (ya da yanıtsızlığı) görsün, gittiyse de anlaşılsın.
    g.baglanti->canli_tut(true);
    auto yaris = co_await (g.baglanti->kapanmayi_bekle() || std::move(cevap) || s.saat->uyu(s.sureler.onay));
    g.baglanti->canli_tut(false);
    if (yaris.index() == 0) co_return false;  // izleyici onay beklerken gitti
    if (yaris.index() == 1) {
      const std::optional<bool> cevap = std::get<1>(yaris);
      if (cevap && !*cevap) co_return co_await onay_reddi(s, g, metin::KULLANICI_REDDETTI);
      if (!cevap) co_return co_await onay_reddi(s, g, metin::KULLANICI_YANIT_VERMEDI);
    } else {
      co_return co_await onay_reddi(s, g, metin::KULLANICI_YANIT_VERMEDI);
    }
  }

  if (b.olay_gonderici) b.olay_gonderici->gonder({HostOlayi::Baglandi{g.izleyici_adi, g.izleyici_numarasi}});

  const OturumIzinleri izinler = oturum_izinleri(b, g.bilet);
  OturumMesaji::Yanit kabul{true, std::nullopt, izinler.tam_denetim, izinler.dosya_izni, izinler.pano_izni};
  if (auto r = co_await ileti_yaz(*g.akis.yazma, kabul); !r) co_return std::move(r).hata();

  if (auto r = co_await oturumu_yurut(sunucu, g, izinler); !r) co_return std::move(r).hata();
  co_return true;
}

}  // namespace kestrova
