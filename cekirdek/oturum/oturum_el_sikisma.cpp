// Hostun el sıkışması: merhaba, hesap kanıtı ya da parola kanıtı (SPAKE2, kilit).
#include <sodium.h>

#include <array>

#include "cekirdek/goruntu/girdi.hpp"
#include "cekirdek/oturum/host_oturumu_ic.hpp"
#include "cekirdek/oturum/oturum_ic.hpp"
#include "cekirdek/oturum/pake.hpp"
#include "cekirdek/tel/etiketler.hpp"
#include "cekirdek/tel/olcum_izi.hpp"

namespace kestrova {

using namespace oturum_ic;
using namespace asio::experimental::awaitable_operators;

namespace {

struct IzleyiciBilgisi {
  std::uint32_t numara = 0;
  std::string ad;
  AcikAnahtar acik{};
  std::uint16_t surum = 1;
  std::string kaynak;
};

HostOturumuGirdisi oturum_girdisi(KontrolAkisi akis, const IzleyiciBilgisi& izleyici, std::string ad,
                                  std::optional<BiletSonucu> bilet, bool kalici) {
  HostOturumuGirdisi g;
  g.akis = std::move(akis);
  g.izleyici_adi = std::move(ad);
  g.izleyici_numarasi = izleyici.numara;
  g.izleyici_surumu = izleyici.surum;
  g.bilet = std::move(bilet);
  g.kalici = kalici;
  g.kaynak = izleyici.kaynak;
  return g;
}

// Hesap kipi: bilet ve iki cihaz anahtarının imzaları.
Gorev<Sonuc<KanitSonucu>> hesap_kaniti(OturumSunucusu& s, KontrolAkisi akis, const Baglayici& e,
                                       const IzleyiciBilgisi& izleyici) {
  const HostBaglami& b = s.baglam;
  auto m = co_await ileti_oku(*akis.okuma);
  if (!m) co_return std::move(m).hata();
  const auto* kanit = m->al<OturumMesaji::HesapKaniti>();
  if (!kanit) co_return hata(metin::BEKLENMEYEN_MESAJ);

  std::optional<BiletSonucu> sonuc;
  if (hesap_imzasini_dogrula(izleyici.acik, hesap_kaniti_metni(e), kanit->imza))
    sonuc = b.kancalar.bilet_kancasi(kanit->bilet, kanit->bilet_imzasi, izleyici.acik);
  // Soran bir bilet, soracak kimse yoksa kabul edilemez.
  if (sonuc && sonuc->sor && !b.kancalar.onay_kancasi && !b.kancalar.sorulu_onay_kancasi) sonuc.reset();
  if (!sonuc) {
    const OturumMesaji ret = ret_yaniti(std::string(metin::HESAP_REDDI));
    if (auto r = co_await ileti_yaz(*akis.yazma, ret); !r)
      co_return std::move(r).hata();
    co_return KanitSonucu{KanitReddi{}};
  }
  const Imza imza = b.anahtar.imzala(host_kaniti_metni(e));
  OturumMesaji::HostKaniti host_kaniti{Baytlar(imza.begin(), imza.end())};
  if (auto r = co_await ileti_yaz(*akis.yazma, host_kaniti); !r) co_return std::move(r).hata();
  std::string ad = sonuc->gorunen_ad;
  co_return KanitSonucu{oturum_girdisi(std::move(akis), izleyici, std::move(ad), std::move(sonuc), false)};
}

// Anahtar dizisini siler.
void anahtarlari_sil(std::vector<Sonuc<PakeAnahtari>>& sonuclar) {
  for (auto& s : sonuclar)
    if (s.tamam()) gizliyi_sil(*s);
}

// Parola kipi: her aday parola için bir SPAKE2, TLS'e bağlı onay özetleri, hatalı deneme kilidi.
Gorev<Sonuc<KanitSonucu>> parola_kaniti(OturumSunucusu& s, KontrolAkisi akis, const Baglayici& e,
                                        const IzleyiciBilgisi& izleyici) {
  const HostBaglami& b = s.baglam;
  if (b.kisitlama) {
    const OturumMesaji ret = ret_yaniti(*b.kisitlama);
    if (auto r = co_await ileti_yaz(*akis.yazma, ret); !r) co_return std::move(r).hata();
    co_return KanitSonucu{KanitReddi{}};
  }

  // Kilit bu kaynağın (ya da bütün kaynakların genel) sayımıdır: başka adresten gelen hatalar bu
  // izleyiciyi geri çevirmez.
  const auto kalan =
      s.kilit.ile([&](KilitTablosu& k) { return kalan_kilit_suresi(k, izleyici.kaynak, s.saat->simdi()); });

  // Adaylar: tek kullanımlık, sonra kalıcı şifre. Kilitte ikisi de yok sayılır. Boş bir şifre
  // hiçbir zaman geçerli değildir: boş parolalı bir izleyiciyi kabul etmemek için o da yok sayılır.
  std::array<std::optional<std::string>, 2> adaylar;
  if (!kalan) {
    adaylar[0] = b.gecici_sifre->oku();
    adaylar[1] = b.kalici_sifre->oku();
    for (auto& a : adaylar)
      if (a && a->empty()) a.reset();
  }

  // Yok olan aday rastgele bir yer tutucuyla değişir: iş ve yanıt her durumda aynıdır. Başlangıçlar
  // izleyicinin mesajı beklenirken hazırlanır (izleyicinin mesajına bağlı değildirler).
  std::vector<PakeDurumu> durumlar;
  OturumMesaji::PakeMesajlari giden;
  for (auto& a : adaylar) {
    std::string parola = a ? *a : rastgele_aday_sifre();
    durumlar.push_back(pake_baslat(parola));
    metni_sil(parola);
    if (a) metni_sil(*a);
    giden.mesajlar.push_back(durumlar.back().mesaj());
  }

  auto m = co_await ileti_oku(*akis.okuma);
  if (!m) co_return std::move(m).hata();
  const auto* gelen = m->al<OturumMesaji::PakeMesajlari>();
  if (!gelen || gelen->mesajlar.size() != 1) co_return hata(metin::BEKLENMEYEN_EL_SIKISMA);

  if (auto r = co_await ileti_yaz(*akis.yazma, giden); !r) co_return std::move(r).hata();

  std::vector<Sonuc<PakeAnahtari>> sonuclar;
  for (const auto& d : durumlar) sonuclar.push_back(pake_bitir(d, gelen->mesajlar[0]));
  durumlar.clear();

  auto m2 = co_await ileti_oku(*akis.okuma);
  if (!m2) {
    anahtarlari_sil(sonuclar);
    co_return std::move(m2).hata();
  }
  const auto* onaylar = m2->al<OturumMesaji::PakeOnaylari>();
  if (!onaylar) {
    anahtarlari_sil(sonuclar);
    co_return hata(metin::BEKLENMEYEN_EL_SIKISMA);
  }

  std::optional<std::size_t> eslesen;
  for (std::size_t i = 0; i < onaylar->ozetler.size() && i < sonuclar.size(); ++i) {
    if (!sonuclar[i].tamam()) continue;
    if (ozet_esit_mi(onaylar->ozetler[i], onay_ozeti(etiket::ROL_BAGLANAN, *sonuclar[i], e))) {
      eslesen = i;
      break;
    }
  }

  if (eslesen) {
    olcum_izi("h.sifre_kanitlandi");
    OturumMesaji::PakeOnaylari cevap{{onay_ozeti(etiket::ROL_HOST, *sonuclar[*eslesen], e)}};
    anahtarlari_sil(sonuclar);
    if (auto r = co_await ileti_yaz(*akis.yazma, cevap); !r) co_return std::move(r).hata();
    co_return KanitSonucu{oturum_girdisi(std::move(akis), izleyici, izleyici.ad, std::nullopt, *eslesen == 1)};
  }
  anahtarlari_sil(sonuclar);

  OturumMesaji::PakeOnaylari rastgele{{Bayt32{}}};
  randombytes_buf(rastgele.ozetler[0].data(), rastgele.ozetler[0].size());
  if (auto r = co_await ileti_yaz(*akis.yazma, rastgele); !r) co_return std::move(r).hata();

  std::string neden;
  if (!kalan) {
    s.kilit.ile([&](KilitTablosu& k) { hatali_denemeyi_kaydet(k, izleyici.kaynak, s.saat->simdi()); });
    neden = std::string(metin::SIFRE_YANLIS_HOST);
  } else {
    neden = kilit_metni(*kalan);
  }
  const OturumMesaji ret = ret_yaniti(std::move(neden));
  if (auto r = co_await ileti_yaz(*akis.yazma, ret); !r) co_return std::move(r).hata();
  co_return KanitSonucu{KanitReddi{}};
}

}  // namespace

namespace {

// Oturuma bildirilen klavye düzeni: uygulayıcının şimdiki düzeni (host çalışırken düzen değişmiş
// olabilir); düzeni bilmeyen uygulayıcıda başlangıçta okunan kod.
std::string bildirilecek_duzen(OturumSunucusu& s) {
  if (s.girdi) {
    std::lock_guard<std::mutex> kilit(s.girdi_kilidi);
    if (auto kod = s.girdi->klavye_duzeni_bildir()) return std::move(*kod);
  }
  return s.baglam.klavye;
}

}  // namespace

Gorev<Sonuc<KanitSonucu>> host_kanitlari(OturumSunucusu& s, KontrolAkisi akis, const Baglayici& e,
                                         std::string kaynak, std::function<void(std::uint16_t)> merhaba_geldi) {
  const HostBaglami& b = s.baglam;
  auto ilk = co_await ilk_ileti_oku(*akis.okuma);
  if (!ilk) co_return std::move(ilk).hata();
  const auto* merhaba = ilk->mesaj.al<OturumMesaji::Merhaba>();
  if (!merhaba) co_return hata(metin::BEKLENMEYEN_ILK_MESAJ);
  if (merhaba_geldi) merhaba_geldi(ilk->surum);

  IzleyiciBilgisi izleyici{merhaba->numara, merhaba->ad, merhaba->acik, ilk->surum, std::move(kaynak)};
  const bool hesap_kipi = merhaba->hesap && static_cast<bool>(b.kancalar.bilet_kancasi);

  OturumMesaji::Merhaba bizim;
  bizim.numara = b.numara->load();
  bizim.ad = b.ad;
  bizim.acik = b.anahtar.acik();
  bizim.klavye_duzeni = bildirilecek_duzen(s);
  bizim.yonetici = b.yonetici;
  bizim.hesap = static_cast<bool>(b.kancalar.bilet_kancasi);
  if (auto r = co_await ilk_ileti_yaz(*akis.yazma, bizim, PROTOKOL_SURUMU); !r) co_return std::move(r).hata();

  if (hesap_kipi) co_return co_await hesap_kaniti(s, std::move(akis), e, izleyici);
  co_return co_await parola_kaniti(s, std::move(akis), e, izleyici);
}

Gorev<Bos> ret_kapanisi(OturumSunucusu& s, OturumBaglantisi& baglanti) {
  // Akış bitirilemiyorsa bağlantı zaten kopmuştur: izleyici reddi alıp gitmiştir, bu bir hata
  // değildir. Dürüst izleyici reddi okuyunca kapatır; kapatmayanı beklemeyi sınırlı tutarız.
  if (auto bitti = co_await baglanti.kontrolu_bitir(); bitti)
    co_await (baglanti.kapanmayi_bekle() || s.saat->uyu(s.sureler.red_sonrasi));
  baglanti.kapat(KAPANIS_BITTI, GEREKCE_BITTI);
  co_return Bos{};
}

namespace {

// Kanıtlanmış izleyici tek oturum yerini alamadı: meşgul yanıtı, 500 ms sonra "mesgul" kapanışı.
Gorev<Bos> mesgul_reddi(OturumSunucusu& s, OturumBaglantisi& baglanti, KontrolAkisi& akis) {
  const OturumMesaji ret = ret_yaniti(std::string(metin::MESGUL));
  if (auto r = co_await ileti_yaz(*akis.yazma, ret); r) {
    if (auto b = co_await baglanti.kontrolu_bitir(); b) co_await s.saat->uyu(s.sureler.mesgul_bekleme);
  }
  baglanti.kapat(KAPANIS_BITTI, GEREKCE_MESGUL);
  co_return Bos{};
}

}  // namespace

namespace {

Gorev<OturumSonucu> el_sikisma_ve_oturum(std::shared_ptr<OturumSunucusu> sunucu,
                                         std::shared_ptr<OturumBaglantisi> baglanti,
                                         std::shared_ptr<KanitsizElSikisma> kayit) {
  OturumSunucusu& s = *sunucu;
  std::string kaynak = kayit ? kayit->kaynak : std::string();
  olcum_izi("h.baglanti_kabul");
  auto ex = co_await asio::this_coro::executor;
  auto kanitlar = [&]() -> Gorev<Sonuc<KanitSonucu>> {
    auto akis = co_await baglanti->akis_kabul_et();
    if (!akis) co_return std::move(akis).hata();
    olcum_izi("h.kontrol_akisi");
    auto e = baglanti->baglayici_cikar();
    if (!e) co_return std::move(e).hata();
    // Merhaba gelince (sürümü kipi belirler), kanıt beklenirken ekran yakalanıp ilk resim kodlanır.
    // Kabulden önce ekrandan bir şey çıkmaz.
    auto hazirla = [&](std::uint16_t surum) { host_ic::resim_hazirligini_baslat(s, baglanti, surum, ex); };
    co_return co_await host_kanitlari(s, std::move(*akis), *e, std::move(kaynak), hazirla);
  };
  // Kanıta kadar olan alışveriş sınırlı sürer: kanıt vermeyen bir karşı taraf kendi yerini de
  // süresiz tutamaz (tek oturum yerini zaten hiç tutmaz).
  auto yaris = co_await (kanitlar() || s.saat->uyu(s.sureler.el_sikisma));
  // Tablodan çıkış ve kesilmiş olma aynı kilit altında: kesilen el sıkışma (sonucu ne olursa
  // olsun) burada biter.
  const bool kesildi = kayit && s.kanitsizlar.ile([&](KanitsizTablosu& t) {
    t.cikar(kayit.get());
    return kayit->kesildi.load();
  });
  if (kesildi) {
    baglanti->kapat(KAPANIS_BITTI, GEREKCE_BITTI);
    co_return hata(metin::EL_SIKISMA_KESILDI);
  }
  if (yaris.index() == 1) {
    baglanti->kapat(KAPANIS_BITTI, GEREKCE_BITTI);
    co_return hata(metin::EL_SIKISMA_ZAMAN_ASIMI);
  }
  auto sonuc = std::move(std::get<0>(yaris));
  if (!sonuc) {
    baglanti->kapat(KAPANIS_BITTI, GEREKCE_BITTI);
    co_return std::move(sonuc).hata();
  }
  if (std::holds_alternative<KanitReddi>(*sonuc)) {
    auto r = co_await ret_kapanisi(s, *baglanti);
    if (!r) co_return std::move(r).hata();
    co_return false;
  }
  auto girdi = std::get<HostOturumuGirdisi>(std::move(*sonuc));
  girdi.baglanti = baglanti;
  if (kayit) {
    // Tek oturum yeri yalnız kanıtlanmış izleyicinindir; test ve kuruluş tek atomik adımdır.
    bool bos = false;
    bool aldi = false;
    {
      std::lock_guard k(s.yer_kilidi);
      aldi = s.mesgul.compare_exchange_strong(bos, true);
    }
    if (!aldi) {
      (void)co_await mesgul_reddi(s, *baglanti, girdi.akis);
      co_return false;
    }
    kayit->yer_aldi = true;
  }
  co_return co_await host_oturumu(sunucu, girdi);
}

}  // namespace

Gorev<OturumSonucu> host_el_sikismasi(std::shared_ptr<OturumSunucusu> sunucu,
                                      std::shared_ptr<OturumBaglantisi> baglanti,
                                      std::shared_ptr<KanitsizElSikisma> kayit) {
  auto sonuc = co_await el_sikisma_ve_oturum(sunucu, baglanti, std::move(kayit));
  // Kanıt beklenirken başlamış resim işi oturuma geçmediyse (ret, zaman aşımı, meşgul, onay) durur.
  co_await host_ic::resim_hazirligini_birak(*sunucu, baglanti.get());
  co_return sonuc;
}

}  // namespace kestrova
