// Tepsi penceresi: kurucu, her kare (kuyruk, model, menü ve simge, çizim, eylemler, yerleşim),
// olay işleyicileri, sürüm denetimi, ana pencerenin başlatılması.
#include "kestrova/tepsi/tepsi.hpp"

#include <imgui.h>

#include <fmt/core.h>

#include "kestrova/arayuz/gomulu.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/goruntuleyici/pano_izleyici.hpp"
#include "kestrova/hizmet/surec.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/tepsi/serit.hpp"
#include "kestrova/tepsi/tepsi_platform.hpp"

namespace kestrova {

namespace {

constexpr auto KAPATMA_BEKLEMESI = std::chrono::milliseconds(300);

// One frame runs in a fixed order: drain the queue, update the model, refresh the icon, draw,
// apply the action, then place the window. The mode is decided before drawing, so a click on the
// consent prompt clears `bekleyen_onay` at once, while the window leaves prompt mode only in the
// next frame.
class TepsiPenceresi final : public PencereUygulamasi {
 public:
  TepsiPenceresi(TepsiPenceresiGirdisi g, std::unique_ptr<BildirimSimgesi> simge, std::optional<Doku> logo,
                 std::shared_ptr<std::atomic<bool>> gizli, std::jthread gizleyici)
      : g_(std::move(g)), simge_(std::move(simge)), logo_(logo), gizli_(std::move(gizli)),
        gizleyici_(std::move(gizleyici)) {
    // The model keeps its own copy because it ignores a close command from the menu when that item
    // is not offered.
    durum_.kapat_ogesi_var = g_.kapat_ogesi_var;
  }

  void kare(Pencere& p) override {
    // One clock reading serves the whole frame, so the 30 second expiry and the countdown drawn on
    // the prompt agree.
    const TepsiZamani simdi = g_.cevre.saat();
    std::vector<TepsiOlayi> olaylar;
    while (auto o = g_.olaylar->hemen_al()) olaylar.push_back(std::move(*o));
    // Read after the queue is drained, and only once: the model and the strip's content both work
    // from this same snapshot.
    const HostGoruntusu host = g_.baglanti->oku();
    const KareKarari k = tepsi_guncelle(durum_, std::move(olaylar), host, simdi);
    // Requests go out before the exit checks below; the close request is among them and would be
    // lost if the process ended first.
    for (const auto& istek : k.istekler) g_.baglanti->gonder(istek);
    if (k.kapatip_cik) {
      // İsteğin yola çıkması için kısa bir bekleme.
      g_.cevre.uyu(KAPATMA_BEKLEMESI);
      g_.cevre.cik(0);
      return;
    }
    if (k.cik) {
      g_.cevre.cik(0);
      return;
    }
    // This is a count, not a flag: two icon clicks drained in the same frame start the main window
    // twice.
    for (int i = 0; i < k.ana_pencere_ac; ++i) g_.cevre.ana_pencereyi_baslat();
    if (k.odak_iste) p.odaklan();
    simgeyi_tazele(k);
    // Sets the normal pace, 500 ms or 5 s when idle. During the opening frames `yerles` asks again
    // at the end of the frame, with 150 ms.
    p.sonraki_kare(kare_araligi(durum_, k.kip));

    SeritIcerigi icerik;
    icerik.kip = k.kip;
    icerik.logo = logo_;
    if (host.bagli) icerik.ad = host.bagli->first;
    if (durum_.bagli_beri)
      icerik.saat = oturum_suresi_metni(std::chrono::duration_cast<std::chrono::seconds>(simdi - *durum_.bagli_beri));
    icerik.aktarim = aktarim_satiri(host);
    if (durum_.bekleyen_onay) {
      icerik.onay_adi = durum_.bekleyen_onay->ad;
      icerik.kalan_saniye = kalan_saniye(durum_.bekleyen_onay->geldi, simdi);
    }
    const SeritCizimi cizim = seridi_ciz(icerik);
    eylemi_uygula(p, cizim.eylem);
    yerles(p, k.kip, cizim.istenen_genislik);
  }

 private:
  // Without an icon there is nothing to refresh and the strip works on its own. Texts and tooltip
  // are written each frame, but the image is rebuilt only when `k.nokta` holds a value, which the
  // model sets just when the dot changes.
  void simgeyi_tazele(const KareKarari& k) {
    if (!simge_) return;
    simge_->oge_metni_ayarla(OGE_AC, k.ac_metni);
    simge_->oge_metni_ayarla(OGE_NUMARA, k.numara_metni);
    simge_->oge_etkin_ayarla(OGE_KES, k.kes_etkin);
    if (k.nokta) (void)simge_->resim_ayarla(tepsi_simgesi_yap(*k.nokta));
    (void)simge_->ipucu_ayarla(k.ipucu);
  }

  void eylemi_uygula(Pencere& p, SeritEylemi e) {
    auto alan = [&] { return p.calisma_alani().value_or(CalismaAlani{}); };
    auto imlec_x = [&] {
      auto i = p.imlec_konumu();
      return i ? i->first : 0;
    };
    switch (e) {
      case SeritEylemi::Yok:
        break;
      case SeritEylemi::Kes:
        g_.baglanti->gonder(tepsi_istekleri::Kes{});
        break;
      case SeritEylemi::IzinVer:
      case SeritEylemi::Reddet:
        // Önce istem kalkar (ikinci tıklama ikinci bir yanıt gönderemez), sonra yanıt gider.
        if (auto onay = std::exchange(durum_.bekleyen_onay, std::nullopt))
          g_.baglanti->gonder(tepsi_istekleri::OnayYanit{onay->kimlik, e == SeritEylemi::IzinVer});
        break;
      case SeritEylemi::SurukleBasla: {
        // Basışın karesinde imlecin yeri basış olayınınkidir (ekranda): basış ile bu kare arasında
        // imleç yürümüş olabilir (hızlı bir sürükleme birkaç olayda biter); pencere henüz kımıldamadı.
        surukleme_basla(durum_, imlec_x(), p.dis_dikdortgen());
        break;
      }
      case SeritEylemi::Surukle:
        surukle(p, imlec_x());
        break;
      case SeritEylemi::SurukleBitti: {
        // Bırakıldığı yere (bırakış olayının yeri) son bir kez taşınır; kaydedilen, istenen bu son
        // yerdir (pencerenin bilinen yeri, pencere yöneticisi taşımayı bildirene dek eskisidir).
        const std::optional<float> son = surukle(p, imlec_x());
        std::optional<PencereDikdortgeni> dis = p.dis_dikdortgen();
        if (dis && son) dis->x = *son;
        // The position is saved only if the window's rectangle is known; otherwise
        // `surukleme_bitti` ends the drag and returns nothing, leaving the stored position as it
        // was.
        if (auto f = surukleme_bitti(durum_, dis, alan(), p.olcek())) serit_konumunu_kaydet(*f);
        break;
      }
    }
  }

  // Sürükleniyorsa şeridi imlecin yerine taşır; istenen sol kenar (ölçeksiz).
  std::optional<float> surukle(Pencere& p, int imlec_x) {
    // With no drag running the window is not moved, and the empty result tells `SurukleBitti` to
    // keep the window's reported position.
    if (!durum_.surukleniyor) return std::nullopt;
    const CalismaAlani a = p.calisma_alani().value_or(CalismaAlani{});
    const float s = p.olcek();
    const float w = ImGui::GetIO().DisplaySize.x;
    const float x = surukleme_konumu(durum_, imlec_x, s, a, w);
    // The work area is in screen pixels and window positions are unscaled, hence the division: a
    // top edge of 60 at scale 2 becomes 30. The vertical position is pinned there, so the strip
    // slides only sideways.
    p.konum_ayarla(x, a.ust / (s > 0 ? s : 1));
    return x;
  }

  void yerles(Pencere& p, SeritKipi kip, float istenen) {
    // The flag must change before `goster` below. The hiding thread unmaps a visible window while
    // the flag is set, so showing first could make the strip vanish again at once.
    gizli_->store(kip == SeritKipi::Bos);
    // The saved position is passed as a function so that the file is read only when the strip is
    // about to be placed anew, not on each frame.
    const PencereKomutlari k = yerlesim_karari(durum_, kip, istenen, p.dis_dikdortgen(),
                                               p.calisma_alani().value_or(CalismaAlani{}), p.olcek(),
                                               [] { return serit_konumunu_oku(); });
    if (k.gizle) p.gizle();
    if (k.boyut) p.ic_boyut_ayarla(*k.boyut);
    if (k.konum) p.konum_ayarla(k.konum->first, k.konum->second);
    if (k.goster) p.goster();
    if (k.odaklan) p.odaklan();
    if (k.sonraki_kare) p.sonraki_kare(*k.sonraki_kare);
  }

  TepsiPenceresiGirdisi g_;
  std::unique_ptr<BildirimSimgesi> simge_;
  std::optional<Doku> logo_;
  std::shared_ptr<std::atomic<bool>> gizli_;
  TepsiDurumu durum_;
  // Declared last so that it is destroyed first: the `jthread` destructor requests a stop and
  // joins, and the thread has ended before the other members go.
  std::jthread gizleyici_;
};

}  // namespace

PencereSecenekleri tepsi_pencere_secenekleri() {
  PencereSecenekleri s;
  s.baslik = "Kestrova";
  s.uygulama_adi = "Kestrova tepsi";
  // Only the starting size; `yerlesim_karari` supplies the real one when the strip or the prompt
  // is first shown.
  s.ic_boyut = {300, SERIT_YUKSEKLIGI};
  s.kenarsiz = true;
  s.yeniden_boyutlanir = false;
  s.hep_ustte = true;
  s.gorev_cubugunda = false;
  // A strip that appears must not take the keyboard from the program in use. The consent prompt,
  // which does need attention, asks for focus explicitly.
  s.gosterilince_etkinlesir = false;
  s.baslangicta_gorunur = false;
  s.temizleme_rengi = RenkRgba{0, 0, 0, 0};
  s.durum_dosyasi = veri_klasoru() / "tepsi-arayuz.ini";
  s.durum_kayit_araligi = std::chrono::seconds(30);
  return s;
}

// The event is queued before the refresh, so the frame that the refresh wakes finds it. The
// handlers hold shared ownership of the queue and the cell and can outlive the caller.
SimgeIsleyicileri tepsi_isleyicileri(std::shared_ptr<TepsiKuyrugu> olaylar, std::shared_ptr<PencereHucresi> hucre) {
  SimgeIsleyicileri i;
  i.simge = [olaylar, hucre](const SimgeOlayi& o) {
    (void)olaylar->gonder(TepsiOlayi{o});
    hucre->yenile();
  };
  i.menu = [olaylar, hucre](const std::string& kimlik) {
    (void)olaylar->gonder(TepsiOlayi{TepsiOlayi::Menu{kimlik}});
    hucre->yenile();
  };
  return i;
}

PencereKurucu tepsi_penceresi_kurucusu(TepsiPenceresiGirdisi girdi) {
  // The input owns a `unique_ptr` and cannot be copied; holding it through a `shared_ptr` keeps
  // the returned lambda copyable.
  auto paylasilan = std::make_shared<TepsiPenceresiGirdisi>(std::move(girdi));
  return [paylasilan](Pencere& p) -> Sonuc<std::unique_ptr<PencereUygulamasi>> {
    // This empties the shared input, so the constructor function may run only once.
    TepsiPenceresiGirdisi g = std::move(*paylasilan);
    // 1. Yazılar ve görünüm; tepsinin pencereleri hep koyu.
    pencereyi_temalandir(p, TemaTercihi::Koyu);
    // 2. Bundan sonra üreticilerin yenileme istekleri pencereye ulaşır.
    g.hucre->koy(p.yenileyici());
    // 3. Şeridi gizli tutan iş parçacığı (pencerenin yerel tutamağıyla).
    auto gizli = std::make_shared<std::atomic<bool>>(true);
    std::jthread gizleyici;
    // Without a native handle `gizleyici` stays an empty `jthread`, and hiding is left to the
    // commands issued in `yerles`. The flag starts as true, so the thread keeps the window hidden
    // even before the first frame.
    if (auto t = p.yerel_tutamak()) {
      gizleyici = std::jthread([t = *t, gizli](std::stop_token dur) {
        platform::seridi_gizli_tut(dur, t, gizli);
      });
    }
    // 4. Bildirim alanı simgesi ve menüsü; yaratılamazsa simgesiz sürülür. Oturumun bildirim alanı
    // henüz yoksa (geç başlayan bir panel) simge o belirince yerleşir.
    std::unique_ptr<BildirimSimgesi> simge;
    SimgeKurulumu kurulum;
    kurulum.kimlik = "kestrova";
    kurulum.resim = tepsi_simgesi_yap(false);
    kurulum.ipucu = "Kestrova";
    kurulum.menu = ilk_menu(g.kapat_ogesi_var);
    kurulum.alani_bekle = true;
    if (auto s = bildirim_simgesi_kur(std::move(kurulum))) {
      simge = std::move(*s);
    } else {
      fmt::print(stderr, "bildirim simgesi yok: {}\n", s.hata().mesaj);
    }
    // 5. Şeridin logosu.
    std::optional<Doku> logo;
    // If the logo cannot be decoded the texture stays empty, and `serit_yerlesimi` starts the text
    // at 14 instead of 56.
    if (auto r = png_coz(serit_logosu(), GOMULU_RESIM_PIKSEL_SINIRI))
      logo = p.doku_yukle(RgbaResim{r->genislik, r->yukseklik, std::move(r->rgba)});
    return std::unique_ptr<PencereUygulamasi>(
        std::make_unique<TepsiPenceresi>(std::move(g), std::move(simge), logo, std::move(gizli), std::move(gizleyici)));
  };
}

void surum_izle(std::stop_token dur, const SurumDenetleyici& denetle, std::uint64_t yapi_numarasi,
                TepsiKuyrugu& olaylar, const PencereHucresi& hucre, std::chrono::milliseconds aralik) {
  // The mutex guards no data; it exists because the condition variable needs a lock for its
  // interruptible sleep.
  std::mutex kilit;
  std::condition_variable_any kosul;
  while (!dur.stop_requested()) {
    if (denetle) {
      // Only a strictly greater build number counts: with build 120 running, 120 is silent and 121
      // posts an event. The event repeats in later rounds, which is harmless because the model
      // just stores the version text again.
      if (auto s = denetle(); s && s->yapi > yapi_numarasi) {
        (void)olaylar.gonder(TepsiOlayi{TepsiOlayi::YeniSurum{s->surum}});
        hucre.yenile();
      }
    }
    std::unique_lock k(kilit);
    // The predicate is constantly false, so spurious wakeups do not end the wait; only the
    // interval running out or a stop request does. Shutdown therefore need not wait out the
    // interval.
    kosul.wait_for(k, dur, aralik, [] { return false; });
  }
}

void ana_pencereyi_baslat() {
  auto yol = calisan_program_yolu();
  if (!yol) return;
  SurecSecenekleri s;
  s.program = *yol;
  s.ayri = true;
  // Tutamak hemen bırakılır; sürecin sonu arka planda toplanır.
  (void)Surec::baslat(s);
}

}  // namespace kestrova
