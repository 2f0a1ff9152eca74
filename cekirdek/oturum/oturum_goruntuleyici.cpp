// Görüntüleyicinin el sıkışması: merhaba, hesap ya da parola kanıtı, hostun kabulünü bekleme.
#include "cekirdek/oturum/oturum_ic.hpp"
#include "cekirdek/oturum/pake.hpp"
#include "cekirdek/tel/etiketler.hpp"
#include "cekirdek/tel/kimlik.hpp"
#include "cekirdek/tel/olcum_izi.hpp"

namespace kestrova {

using namespace oturum_ic;

namespace {

inline constexpr std::size_t EN_COK_HOST_PAKE_MESAJI = 4;

// Parola kanıtının ilk adımı: izleyicinin SPAKE2 iletisi.
Gorev<Bos> pake_iletisini_yaz(KontrolAkisi& akis, const PakeDurumu& durum) {
  OturumMesaji::PakeMesajlari m;
  m.mesajlar.push_back(durum.mesaj());
  co_return co_await ileti_yaz(*akis.yazma, m);
}

// Parola kanıtının 2..6. adımları: başarıda kalıcı şifrenin eşleşip eşleşmediği.
Gorev<Sonuc<bool>> parola_adimlari(KontrolAkisi& akis, const PakeDurumu& durum, const Baglayici& e) {
  auto m = co_await ileti_oku(*akis.okuma);
  if (!m) co_return std::move(m).hata();
  if (const auto* y = m->al<OturumMesaji::Yanit>()) co_return Hata(baglanti_reddedildi_metni(y->neden));
  const auto* hostun = m->al<OturumMesaji::PakeMesajlari>();
  if (!hostun || hostun->mesajlar.empty() || hostun->mesajlar.size() > EN_COK_HOST_PAKE_MESAJI)
    co_return hata(metin::BEKLENMEYEN_EL_SIKISMA);

  std::vector<Sonuc<PakeAnahtari>> sonuclar;
  for (const auto& hm : hostun->mesajlar) {
    PakeDurumu kopya = durum;
    sonuclar.push_back(pake_bitir(kopya, hm));
  }
  OturumMesaji::PakeOnaylari bizim{onay_ozetleri(sonuclar, e)};
  auto sil = [&] {
    for (auto& s : sonuclar)
      if (s.tamam()) gizliyi_sil(*s);
  };
  if (auto r = co_await ileti_yaz(*akis.yazma, bizim); !r) {
    sil();
    co_return std::move(r).hata();
  }

  auto m2 = co_await ileti_oku(*akis.okuma);
  if (!m2) {
    sil();
    co_return std::move(m2).hata();
  }
  const auto* onaylar = m2->al<OturumMesaji::PakeOnaylari>();
  if (!onaylar) {
    sil();
    co_return hata(metin::BEKLENMEYEN_EL_SIKISMA);
  }
  std::optional<bool> kalici;
  if (!onaylar->ozetler.empty()) {
    for (std::size_t i = 0; i < sonuclar.size(); ++i) {
      if (!sonuclar[i].tamam()) continue;
      if (ozet_esit_mi(onaylar->ozetler[0], onay_ozeti(etiket::ROL_HOST, *sonuclar[i], e))) {
        kalici = (i == 1);
        break;
      }
    }
  }
  sil();
  if (!kalici) co_return hata(metin::SIFRE_YANLIS_IZLEYICI);
  co_return *kalici;
}

}  // namespace

Gorev<Sonuc<GoruntuleyiciElSikismasi>> goruntuleyici_el_sikismasi(OturumBaglantisi& baglanti,
                                                                 ElSikismaGirdisi girdi) {
  auto akis_sonucu = co_await baglanti.akis_ac();
  if (!akis_sonucu) co_return std::move(akis_sonucu).hata();
  KontrolAkisi akis = std::move(*akis_sonucu);

  OturumMesaji::Merhaba bizim;
  bizim.numara = girdi.numara ? *girdi.numara : numara_hesapla(girdi.anahtar.acik());
  bizim.ad = girdi.ad;
  bizim.acik = girdi.anahtar.acik();
  bizim.klavye_duzeni = girdi.klavye;
  bizim.yonetici = false;
  bizim.hesap = girdi.bilet.has_value();
  if (auto r = co_await ilk_ileti_yaz(*akis.yazma, bizim, girdi.protokol_surumu.value_or(PROTOKOL_SURUMU)); !r)
    co_return std::move(r).hata();
  // Biletsiz izleyici her durumda parolayla kanıtlar. Beklenen bir anahtar yoksa SPAKE2'nin ilk
  // iletisi merhabanın hemen ardından gider: host onu kendi merhabasını yazdıktan sonra okur, hostun
  // merhabası beklenmediği için el sıkışma bir gidiş dönüş kısalır. İleti bir kanıt değildir (onayı
  // olmadan parolayı sınamaya yaramaz; onaylar hostun merhabasından sonra gider). Beklenen anahtar
  // varsa hosta hiçbir şey, hostun anahtarı denetlenmeden gitmez: başlangıç hostun merhabası
  // beklenirken hazırlanır, ileti denetimden sonra gider.
  std::optional<PakeDurumu> hazir_pake;
  bool pake_gitti = false;
  if (!girdi.bilet) {
    hazir_pake.emplace(pake_baslat(girdi.sifre));
    if (!girdi.beklenen) {
      if (auto r = co_await pake_iletisini_yaz(akis, *hazir_pake); !r) co_return std::move(r).hata();
      pake_gitti = true;
    }
  }

  auto ilk = co_await ilk_ileti_oku(*akis.okuma);
  if (!ilk) co_return std::move(ilk).hata();
  olcum_izi("g.host_merhabasi");
  if (const auto* y = ilk->mesaj.al<OturumMesaji::Yanit>()) co_return Hata(baglanti_reddedildi_metni(y->neden));
  const auto* host = ilk->mesaj.al<OturumMesaji::Merhaba>();
  if (!host) co_return hata(metin::BEKLENMEYEN_YANIT);
  // Beklenen anahtar, bağlayıcı çıkarılmadan ve hiçbir kanıt gönderilmeden önce denetlenir.
  if (girdi.beklenen && *girdi.beklenen != host->acik) co_return hata(metin::ANAHTAR_UYUSMUYOR);

  GoruntuleyiciElSikismasi sonuc;
  sonuc.host_surumu = ilk->surum;
  BaglantiBilgisi& bilgi = sonuc.bilgi;
  bilgi.numara = host->numara;
  bilgi.ad = host->ad;
  bilgi.klavye = host->klavye_duzeni;
  bilgi.acik = host->acik;
  bilgi.yonetici = host->yonetici;
  const bool host_hesapli = host->hesap;

  auto e_sonucu = baglanti.baglayici_cikar();
  if (!e_sonucu) co_return std::move(e_sonucu).hata();
  const Baglayici e = *e_sonucu;

  bilgi.hesapla = host_hesapli && girdi.bilet.has_value();
  if (bilgi.hesapla) {
    const Imza imza = girdi.anahtar.imzala(hesap_kaniti_metni(e));
    OturumMesaji::HesapKaniti kanit{girdi.bilet->first, girdi.bilet->second, Baytlar(imza.begin(), imza.end())};
    if (auto r = co_await ileti_yaz(*akis.yazma, kanit); !r) co_return std::move(r).hata();
    auto m = co_await ileti_oku(*akis.okuma);
    if (!m) co_return std::move(m).hata();
    if (const auto* y = m->al<OturumMesaji::Yanit>()) co_return Hata(baglanti_reddedildi_metni(y->neden));
    const auto* hk = m->al<OturumMesaji::HostKaniti>();
    if (!hk) co_return hata(metin::BEKLENMEYEN_YANIT);
    if (!hesap_imzasini_dogrula(bilgi.acik, host_kaniti_metni(e), hk->imza))
      co_return hata(metin::KIMLIK_DOGRULANAMADI);
  } else {
    PakeDurumu durum = hazir_pake ? *hazir_pake : pake_baslat(girdi.sifre);
    hazir_pake.reset();
    if (!pake_gitti) {
      if (auto r = co_await pake_iletisini_yaz(akis, durum); !r) co_return std::move(r).hata();
    }
    auto kanit = co_await parola_adimlari(akis, durum, e);
    if (!kanit) {
      // Hostun gerekçesi (şifre yanlış, kilit, kısıtlama) bizimkinden daha açıklayıcıdır.
      Hata h = std::move(kanit).hata();
      auto son = co_await ileti_oku(*akis.okuma);
      if (son) {
        if (const auto* y = son->al<OturumMesaji::Yanit>(); y && y->neden) h = Hata(*y->neden);
      }
      co_return h;
    }
    bilgi.kalici = *kanit;
    olcum_izi("g.sifre_kanitlandi");
  }

  for (;;) {
    auto m = co_await ileti_oku(*akis.okuma);
    if (!m) co_return std::move(m).hata();
    if (const auto* ob = m->al<OturumMesaji::OnayBekleniyor>()) {
      // Hostun kullanıcısı düşünürken iki yön de sessizdir: yanıt gelene dek bağlantı canlı
      // tutulur (kabulden sonra oturum zaten canlı tutar, ret de bağlantıyı kapatır).
      baglanti.canli_tut(true);
      if (girdi.onay_bildirimi) girdi.onay_bildirimi(*ob);
      continue;
    }
    const auto* y = m->al<OturumMesaji::Yanit>();
    if (!y) co_return hata(metin::BEKLENMEYEN_YANIT);
    if (!y->kabul) co_return Hata(baglanti_reddedildi_metni(y->neden));
    bilgi.tam_denetim = y->denetim;
    bilgi.dosya_izni = y->dosya;
    bilgi.pano_izni = y->pano;
    break;
  }
  sonuc.akis = std::move(akis);
  co_return sonuc;
}

}  // namespace kestrova
