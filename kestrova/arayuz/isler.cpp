/*
 * Runs slow work such as address book, sharing, update, service and login calls on detached
 * threads. The threads get copies of what they need instead of a reference to Uygulama; a job puts
 * its outcome, with failures as message texts, into the shared result channel and then asks for a
 * redraw. Address book calls share one client and take turns on its lock, and edits to the book
 * end by sending a new view or an error. Renewing the number is the exception: it runs on the
 * calling thread and can end the process.
 */
#include "kestrova/arayuz/isler.hpp"

#include <cstdlib>
#include <thread>

#include <fmt/core.h>

#include "kestrova/hesap/sosyal.hpp"
#include "kestrova/hizmet/surec.hpp"
#include "kestrova/hizmet/yetki.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/surum.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

namespace kestrova::ana {

namespace {

using namespace std::chrono_literals;

template <class T>
YaDaHata<T> metinli(Sonuc<T> s) {
  if (!s) return s.hata().mesaj;
  return std::move(*s);
}

// Adsız, ayrık bir iş parçacığı: `is` bir sonuç verirse gönderilir; ardından yenileme istenir.
template <class F>
void is_baslat(Uygulama& u, F is) {
  // Copied before the thread starts: it is detached and may still run after this call has
  // returned, so capturing u would tie it to the caller's object.
  auto kanal = u.sonuc_kanali;
  auto baglam = u.baglam;
  std::thread([kanal, baglam, is = std::move(is)]() mutable {
    std::optional<IsSonucu> s = is();
    // Sent before the redraw request, so the frame it triggers can already find the result; an
    // empty s still requests the redraw.
    if (s) kanal->gonder(std::move(*s));
    if (baglam) baglam->yenile();
  }).detach();
}

// Adres defteri işinin gövdesi; `DefterSonucu` kilit bırakılmadan gönderilir.
void defter_isini_calistir(DefterTutucu& t, const DefterIslemi& islem, SonucKanali& kanal, Yenileyici* baglam) {
  // Held until the result is in the channel, so views arrive in the order the jobs ran; if it were
  // released earlier, an older view could be sent after a newer one.
  std::lock_guard k(t.kilit);
  DefterIstemcisi& d = *t.istemci;
  const auto sonuc = [&]() -> YaDaHata<DefterGorunumu> {
    bool okundu = false;
    // The raw book is loaded before the operation when the client has none, and the view is then
    // built from the client's state afterwards; otherwise the book is fetched again after the
    // operation. Either way a job calls defteri_yenile at most once, and a failed operation sends
    // its message instead of a view.
    if (!d.ham_var()) {
      auto r = d.defteri_yenile();
      if (!r) return r.hata().mesaj;
      okundu = true;
    }
    if (islem) {
      if (auto r = islem(d); !r) return r.hata().mesaj;
    }
    if (okundu) return d.gorunum_kur();
    return metinli(d.defteri_yenile());
  }();
  kanal.gonder(IsSonucu{sonuclar::DefterSonucu{sonuc}});
  if (baglam) baglam->yenile();
}

// Called before the thread starts, since it reads Uygulama. Empty without a device record or key;
// the caller decides whether to report that or to stop.
std::optional<KisiselKimlik> kisisel_kimlik(Uygulama& u) {
  if (!u.cihaz_kaydi || !u.kimlik_anahtari) return std::nullopt;
  return u.cevre.dis->kisisel_kimlik_yap(*u.cihaz_kaydi, *u.kimlik_anahtari);
}

}  // namespace

void defteri_yukle_baslat(Uygulama& u) {
  std::unique_ptr<DefterIstemcisi> d;
  if (u.kimlik_anahtari) d = u.cevre.dis->defter_ac(*u.kimlik_anahtari);
  // Without a key, or when defter_ac yields no client, the old client and view are cleared and no
  // job is started.
  if (!d) {
    u.defter_istemcisi.reset();
    u.defter_gorunumu.reset();
    return;
  }
  auto t = std::make_shared<DefterTutucu>();
  t->istemci = std::move(d);
  // Replacing the pointer does not disturb running jobs: they hold their own reference, so the old
  // holder lives until the last of them ends.
  u.defter_istemcisi = t;
  defter_isini_baslat(u, {});
}

void defter_isini_baslat(Uygulama& u, DefterIslemi islem) {
  if (!u.defter_istemcisi) return;
  u.defter_yukleniyor = true;
  auto t = u.defter_istemcisi;
  auto kanal = u.sonuc_kanali;
  auto baglam = u.baglam;
  // Not started through is_baslat, which sends after the closure has returned and so after a lock
  // taken inside it is gone; here the send must happen under the lock.
  std::thread([t, kanal, baglam, islem = std::move(islem)] { defter_isini_calistir(*t, islem, *kanal, baglam.get()); })
      .detach();
}

void kaydi_kaydet_baslat(Uygulama& u, std::optional<std::string> id, std::optional<std::string> sube, KayitIcerik icerik) {
  defter_isini_baslat(u, [id, sube, icerik](DefterIstemcisi& d) -> Bos {
    // The value returned on success is dropped, since the job sends a view of the whole book
    // afterwards; only the error is passed on.
    auto r = d.kayit_kaydet(id, sube, icerik);
    if (!r) return std::move(r).hata();
    return {};
  });
}

void kayitlari_ekle_baslat(Uygulama& u, std::vector<IceAktarimSatiri> satirlar) {
  defter_isini_baslat(u, [satirlar](DefterIstemcisi& d) -> Bos {
    auto r = d.kayitlari_toplu_ekle(satirlar);
    if (!r) return std::move(r).hata();
    return {};
  });
}

void kasa_sifresi_degistir_baslat(Uygulama& u, std::string sifre) {
  defter_isini_baslat(u, [sifre](DefterIstemcisi& d) { return d.kasa_sifresini_belirle(sifre); });
}

void subeyi_guncelle_baslat(Uygulama& u, std::string id, std::string sifre, std::vector<std::string> kisiler) {
  defter_isini_baslat(u, [id, sifre, kisiler](DefterIstemcisi& d) { return d.subeyi_ozellestir(id, sifre, kisiler); });
}

void sube_islemi_baslat(Uygulama& u, std::string id, std::string ad) {
  defter_isini_baslat(u, [id, ad](DefterIstemcisi& d) -> Bos {
    auto r = d.sube_kaydet(id, ad);
    if (!r) return std::move(r).hata();
    return {};
  });
}

void ozel_sube_olustur_baslat(Uygulama& u, std::string ad, std::string sifre, std::vector<std::string> kisiler) {
  defter_isini_baslat(u, [ad, sifre, kisiler](DefterIstemcisi& d) { return d.ozel_sube_olustur(ad, sifre, kisiler); });
}

void sube_olustur_baslat(Uygulama& u, std::string ad) {
  defter_isini_baslat(u, [ad](DefterIstemcisi& d) -> Bos {
    auto r = d.sube_kaydet(std::nullopt, ad);
    if (!r) return std::move(r).hata();
    return {};
  });
}

void etiketleri_kaydet_baslat(Uygulama& u, std::vector<Etiket> etiketler) {
  defter_isini_baslat(u, [etiketler](DefterIstemcisi& d) { return d.etiketleri_kaydet(etiketler); });
}

void sube_kisilerini_getir_baslat(Uygulama& u) {
  if (!u.defter_istemcisi) return;
  is_baslat(u, [t = u.defter_istemcisi]() -> std::optional<IsSonucu> {
    Sonuc<std::vector<DefterKisisi>> r = [&] {
      std::lock_guard k(t->kilit);
      return t->istemci->kisileri_al();
    }();
    return IsSonucu{sonuclar::SubeKisileri{metinli(std::move(r))}};
  });
}

void takma_ad_kaydet_baslat(Uygulama& u, std::optional<std::string> ad) {
  if (!u.defter_istemcisi) return;
  // Read here because the thread does not see Uygulama; an unknown own number is passed as 0.
  const std::uint32_t numara = u.kendi_numarasi.value_or(0);
  is_baslat(u, [t = u.defter_istemcisi, ad, numara]() -> std::optional<IsSonucu> {
    std::lock_guard k(t->kilit);
    sonuclar::TakmaAd s;
    if (ad) {
      auto r = t->istemci->takma_ad_kaydet(*ad, numara);
      if (r) {
        // takma has three outcomes: a filled optional is the saved name, an empty optional means
        // it was removed, and a bare string is an error. The explicit optional keeps a saved name
        // from being taken for an error message.
        s.takma = std::optional<std::string>(std::move(*r));
      } else {
        s.takma = r.hata().mesaj;
      }
    } else {
      auto r = t->istemci->takma_adi_sil();
      if (r) {
        s.takma = std::optional<std::string>();
      } else {
        s.takma = r.hata().mesaj;
      }
    }
    return IsSonucu{std::move(s)};
  });
}

void mdm_listesini_al_baslat(Uygulama& u) {
  if (!u.defter_istemcisi) return;
  is_baslat(u, [t = u.defter_istemcisi]() -> std::optional<IsSonucu> {
    auto r = [&] {
      std::lock_guard k(t->kilit);
      return t->istemci->mdm_makineleri_al();
    }();
    return IsSonucu{sonuclar::MdmListesi{metinli(std::move(r))}};
  });
}

void paylas_baslat(Uygulama& u, std::uint32_t numara, std::string eposta, bool tam_izin, bool sor,
                   std::optional<std::uint32_t> sure_dk, std::optional<std::string> kalici, std::string basari_metni) {
  auto kimlik = kisisel_kimlik(u);
  is_baslat(u, [dis = u.cevre.dis, kimlik, numara, eposta, tam_izin, sor, sure_dk, kalici,
                basari_metni]() -> std::optional<IsSonucu> {
    auto hata = [&](std::string m) { return IsSonucu{sonuclar::PaylasimIslemi{std::move(m), true, numara}}; };
    if (!kimlik) return hata("Hesaba giriş yapılmamış");
    // uzak_bag_baslat runs first, and its failure ends the job before paylas is called, so no
    // share is requested when the link that was asked for could not be made.
    if (kalici) {
      if (auto r = dis->uzak_bag_baslat(*kimlik, numara, *kalici); !r) return hata(r.hata().mesaj);
    }
    if (auto r = dis->paylas(*kimlik, numara, eposta, tam_izin ? "tam" : "izleme", sor, sure_dk); !r) {
      return hata(r.hata().mesaj);
    }
    return IsSonucu{sonuclar::PaylasimIslemi{basari_metni, false, numara}};
  });
}

void paylasimi_kaldir_baslat(Uygulama& u, std::uint32_t numara, std::string paylasim_id, std::string basari_metni) {
  auto kimlik = kisisel_kimlik(u);
  is_baslat(u, [dis = u.cevre.dis, kimlik, numara, paylasim_id, basari_metni]() -> std::optional<IsSonucu> {
    if (!kimlik) return IsSonucu{sonuclar::PaylasimIslemi{"Hesaba giriş yapılmamış", true, numara}};
    auto r = dis->paylasimi_kaldir(*kimlik, paylasim_id);
    if (!r) return IsSonucu{sonuclar::PaylasimIslemi{r.hata().mesaj, true, numara}};
    return IsSonucu{sonuclar::PaylasimIslemi{basari_metni, false, numara}};
  });
}

void paylasimlari_yukle_baslat(Uygulama& u, std::uint32_t numara) {
  auto kimlik = kisisel_kimlik(u);
  is_baslat(u, [dis = u.cevre.dis, kimlik, numara]() -> std::optional<IsSonucu> {
    if (!kimlik) return IsSonucu{sonuclar::Paylasimlar{std::string("Hesaba giriş yapılmamış"), numara}};
    return IsSonucu{sonuclar::Paylasimlar{metinli(dis->paylasim_kisilerini_al(*kimlik, numara)), numara}};
  });
}

void bilgisayarlarimi_yukle_baslat(Uygulama& u) {
  auto kimlik = kisisel_kimlik(u);
  // Unlike the sharing jobs, a missing login ends this one quietly, with no result sent.
  if (!kimlik) return;
  is_baslat(u, [dis = u.cevre.dis, kimlik]() -> std::optional<IsSonucu> {
    return IsSonucu{sonuclar::Bilgisayarlar{metinli(dis->bilgisayarlarimi_al(*kimlik))}};
  });
}

void uzak_bagi_kaldir_baslat(Uygulama& u, std::uint32_t numara, std::string basari_metni) {
  auto kimlik = kisisel_kimlik(u);
  is_baslat(u, [dis = u.cevre.dis, kimlik, numara, basari_metni]() -> std::optional<IsSonucu> {
    if (!kimlik) return IsSonucu{sonuclar::PaylasimIslemi{"Hesaba giriş yapılmamış", true, numara}};
    auto r = dis->uzak_bagi_kaldir(*kimlik, numara);
    if (!r) return IsSonucu{sonuclar::PaylasimIslemi{r.hata().mesaj, true, numara}};
    return IsSonucu{sonuclar::PaylasimIslemi{basari_metni, false, numara}};
  });
}

void paylasimi_kaldir_ve_yenile_baslat(Uygulama& u, std::string paylasim_id) {
  auto kimlik = kisisel_kimlik(u);
  is_baslat(u, [dis = u.cevre.dis, kimlik, paylasim_id]() -> std::optional<IsSonucu> {
    if (!kimlik) return IsSonucu{sonuclar::Bilgisayarlar{std::string("Hesaba giriş yapılmamış")}};
    if (auto r = dis->paylasimi_kaldir(*kimlik, paylasim_id); !r) {
      return IsSonucu{sonuclar::Bilgisayarlar{r.hata().mesaj}};
    }
    return IsSonucu{sonuclar::Bilgisayarlar{metinli(dis->bilgisayarlarimi_al(*kimlik))}};
  });
}

void guncellemeleri_denetle_baslat(Uygulama& u) {
  using G = GuncellemeDurumu::Tur;
  // One check at a time, and none during a download or installation. The state is set before the
  // thread starts, so a second call returns at once.
  if (u.denetim_sonucu && u.denetim_sonucu->tur == DenetimSonucu::Tur::Denetleniyor) return;
  if (u.guncelleme_durumu.tur == G::Iniyor || u.guncelleme_durumu.tur == G::Kuruluyor) return;
  u.denetim_sonucu = DenetimSonucu{DenetimSonucu::Tur::Denetleniyor, {}};
  is_baslat(u, [dis = u.cevre.dis]() -> std::optional<IsSonucu> {
    return IsSonucu{sonuclar::SurumDenetimi{metinli(dis->guncelleme_var_mi())}};
  });
}

void guncellemeyi_kur_baslat(Uygulama& u) {
  if (u.guncelleme_durumu.tur != GuncellemeDurumu::Tur::SurumVar || !u.guncelleme_durumu.surum) return;
  // Copied out because the assignment below replaces guncelleme_durumu, which holds it. Leaving
  // SurumVar there also makes a second call return at the check above.
  const Surum surum = *u.guncelleme_durumu.surum;
  auto ilerleme = std::make_shared<std::atomic<std::uint64_t>>(0);
  u.guncelleme_durumu = GuncellemeDurumu{GuncellemeDurumu::Tur::Iniyor, surum, ilerleme, {}};
  is_baslat(u, [dis = u.cevre.dis, surum, ilerleme]() -> std::optional<IsSonucu> {
    return IsSonucu{sonuclar::Indirme{metinli(dis->guncellemeyi_indir(surum, *ilerleme))}};
  });
  // İlerlemenin görünmesi için 5 dakika boyunca yarım saniyede bir yenileme.
  std::thread([baglam = u.baglam] {
    // The loop does not watch the download: after 600 rounds of 500 ms it stops, and a longer
    // download gets its next redraw from is_baslat when it ends.
    for (int i = 0; i < 600; ++i) {
      std::this_thread::sleep_for(500ms);
      if (baglam) baglam->yenile();
    }
  }).detach();
}

void guncelleme_kurulumunu_baslat(Uygulama& u, std::filesystem::path dosya) {
  is_baslat(u, [dis = u.cevre.dis, dosya]() -> std::optional<IsSonucu> {
    auto r = dis->guncellemeyi_kur(dosya);
    if (r) return std::nullopt;  // yeni program devralır
    return IsSonucu{sonuclar::Indirme{r.hata().mesaj}};
  });
}

void surum_kontrol_dongusunu_baslat(Uygulama& u) {
  // Runs for the life of the process, so each call adds another endless thread.
  std::thread([dis = u.cevre.dis, kanal = u.sonuc_kanali, baglam = u.baglam] {
    for (;;) {
      if (auto s = dis->surum_denetle()) {
        std::optional<Surum> yeni;
        // An equal or lower build number sends an empty value, so the receiver also learns that
        // nothing newer exists: if YAPI_NUMARASI were 100, 100 would give empty and 101 would be
        // passed on. When surum_denetle yields nothing, no result is sent.
        if (s->yapi > YAPI_NUMARASI) yeni = std::move(*s);
        kanal->gonder(IsSonucu{sonuclar::SurumKontrolu{yeni}});
        if (baglam) baglam->yenile();
      }
      std::this_thread::sleep_for(std::chrono::seconds(21600));
    }
  }).detach();
}

std::vector<std::string> hizmet_isi_argumanlari(bool kur, const std::filesystem::path& veri) {
  if (kur) return {"hizmet", "kur", "--veri", veri.string()};
  return {"hizmet", "kaldir"};
}

std::string hizmet_isi_hata_metni(int kod, const std::filesystem::path& hizmet_klasoru) {
  return fmt::format("İşlem tamamlanamadı (kod {}); ayrıntı: {}", kod, hizmet_klasoru.string());
}

void hizmeti_kur_kaldir(Uygulama& u, bool kur) {
  auto argumanlar = hizmet_isi_argumanlari(kur, veri_klasoru());
  is_baslat(u, [argumanlar]() -> std::optional<IsSonucu> {
    auto r = yonetici_olarak_calistir(argumanlar);
    if (!r) return IsSonucu{sonuclar::YoneticiIsi{r.hata().mesaj}};
    if (*r == 0) return IsSonucu{sonuclar::YoneticiIsi{std::nullopt}};
    return IsSonucu{sonuclar::YoneticiIsi{hizmet_isi_hata_metni(*r, hizmet_veri_klasoru())}};
  });
}

void hesap_acma_isi(Uygulama& u, std::string ad, std::string eposta) {
  is_baslat(u, [dis = u.cevre.dis, ad, eposta]() -> std::optional<IsSonucu> {
    auto r = dis->hesap_ac(ad, eposta);
    return IsSonucu{sonuclar::HesapAcildi{r ? std::nullopt : std::optional(r.hata().mesaj)}};
  });
}

void tarayici_girisi_isi(Uygulama& u, std::shared_ptr<SosyalGiris> giris, std::shared_ptr<std::atomic<bool>> iptal) {
  if (!u.kimlik_anahtari) return;
  is_baslat(u, [dis = u.cevre.dis, giris, iptal, anahtar = *u.kimlik_anahtari]() -> std::optional<IsSonucu> {
    auto r = dis->sosyal_giris_bekle(giris, iptal, bilgisayar_adi(), anahtar);
    if (!r) return IsSonucu{sonuclar::Giris{r.hata().mesaj}};
    return IsSonucu{sonuclar::Giris{std::optional<CihazKaydi>(std::move(*r))}};
  });
}

void giris_isi(Uygulama& u, std::string eposta, std::string parola, std::optional<std::string> bilet, std::string kod,
               bool kurulum_adimi) {
  if (!u.kimlik_anahtari) return;
  is_baslat(u, [dis = u.cevre.dis, anahtar = *u.kimlik_anahtari, eposta, parola, bilet, kod,
                kurulum_adimi]() -> std::optional<IsSonucu> {
    const std::string ad = bilgisayar_adi();
    auto girildi = [](Sonuc<CihazKaydi> r) {
      if (!r) return IsSonucu{sonuclar::Giris{r.hata().mesaj}};
      return IsSonucu{sonuclar::Giris{std::optional<CihazKaydi>(std::move(*r))}};
    };
    // Login can take two calls. The first, without bilet, uses eposta and parola, and may come
    // back as KodGerekli or IkiAdimKurulumu carrying a bilet. The next call brings that bilet with
    // kod, and eposta and parola are then unused; kurulum_adimi selects totp_onayla instead of
    // totp_dogrula.
    if (bilet) {
      return girildi(kurulum_adimi ? dis->totp_onayla(*bilet, kod, ad, anahtar)
                                   : dis->totp_dogrula(*bilet, kod, ad, anahtar));
    }
    auto r = dis->giris_yap(eposta, parola, ad, anahtar);
    if (!r) return IsSonucu{sonuclar::Giris{r.hata().mesaj}};
    switch (r->tur) {
      case GirisCevabi::Tur::KodGerekli:
        return IsSonucu{sonuclar::KodGerekli{r->bilet}};
      case GirisCevabi::Tur::KurulumGerekli:
        return IsSonucu{sonuclar::IkiAdimKurulumu{r->bilet, r->sir, r->otpauth}};
      case GirisCevabi::Tur::Girildi:
        break;
    }
    return IsSonucu{sonuclar::Giris{std::optional<CihazKaydi>(r->kayit)}};
  });
}

void numarayi_yenile(Uygulama& u, const std::function<void()>& cik) {
  if (u.boru_uzerinden()) {
    u.baglanti_hatasi = "Gözetimsiz erişim (hizmet) kuruluyken numara yenilenemez; önce hizmeti kaldırın";
    return;
  }
  if (u.defter_istemcisi) {
    // Waits on the calling thread for any address book job in progress. The removal comes before
    // the files are deleted, and its outcome is ignored so that a failure does not hold up the
    // renewal.
    std::unique_lock k(u.defter_istemcisi->kilit);
    (void)u.defter_istemcisi->istemci->takma_adi_sil();
  }
  std::error_code hk;
  // The error_code overload reports failures without throwing, and a file that does not exist is
  // not an error, so each deletion is tried whatever happened to the one before.
  std::filesystem::remove(veri_klasoru() / "kimlik.bin", hk);
  std::filesystem::remove(numara_yolu(), hk);
  std::filesystem::remove(takma_ad_yolu(), hk);
  if (cik) {
    cik();
    return;
  }
  // Comes after the deletions, so that the new process does not start from the old files.
  if (u.cevre.program) {
    SurecSecenekleri s;
    s.program = *u.cevre.program;
    s.ayri = true;
    (void)Surec::baslat(s);
  }
  // _Exit runs no static destructors or atexit handlers, so detached threads do not meet destroyed
  // globals, but it is not guaranteed to flush streams either; the flush has to come first.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace kestrova::ana
