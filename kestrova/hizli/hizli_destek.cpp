/*
 * Runs the quick support window and a host inside one process. The record is fetched first, then a
 * factory builds the application object and starts the host from it. Two threads wait on host
 * events: approval events reach the window through a queue that each frame drains, while the
 * connected viewer goes into a shared cell that the frame reads. Each frame turns this state into
 * a screen model, draws it and applies the action the drawing returned. On closing, the watcher
 * threads are joined and the host is parked in a global pointer before the process exits.
 */
#include "kestrova/hizli/hizli_destek.hpp"

#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <fmt/core.h>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/gomulu.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/goruntuleyici/pano_izleyici.hpp"
#include "kestrova/host/host_baslangic.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"
#include "kestrova/sayfalar/hizli_kartlar.hpp"

namespace kestrova {

namespace {

using namespace std::chrono_literals;

// The longest a watcher waits for one event, and so roughly how long it takes to notice a stop
// request.
constexpr auto BEKLEME = 200ms;
// Compared for equality in kare, so the capture is requested only in the frame whose counter is
// 40.
constexpr std::uint64_t GORUNTU_KARESI = 40;

using HizliOnayKuyrugu = SinirsizKanal<HizliOnay>;

// Host olaylarından bağlı görüntüleyici hücresi; kanal kapanıp boşalınca biter.
void host_olaylarini_izle(std::stop_token dur, std::shared_ptr<HostOlayKanali> kanal,
                          std::shared_ptr<BagliHucresi> bagli, std::shared_ptr<Yenileyici> yenileyici) {
  while (!dur.stop_requested() && !kanal->kapali_ve_bos()) {
    auto o = kanal->al(BEKLEME);
    if (!o) continue;
    if (const auto* b = o->al<HostOlayi::Baglandi>()) {
      bagli->yaz(std::pair{b->ad, b->numara});
    } else if (o->al<HostOlayi::Bitti>()) {
      bagli->yaz(std::nullopt);
    } else {
      // Other events do not change the cell, so they skip the redraw request below.
      continue;
    }
    // Comes after the write to the cell, so the frame it causes already reads the new value.
    yenileyici->yenile();
  }
}

// Onay masasının olaylarını pencerenin kuyruğuna aktarır: numarası ONAY_IPTALI olan geri
// çekilmedir. Yayın kapanır ya da bu alıcı geride kalıp olay kaçırırsa biter.
void onay_olaylarini_ilet(std::stop_token dur, std::shared_ptr<Yayin<OnayOlayi>::Alici> alici,
                          std::shared_ptr<HizliOnayKuyrugu> kuyruk, std::shared_ptr<Yenileyici> yenileyici) {
  while (!dur.stop_requested()) {
    auto o = alici->al(BEKLEME);
    if (alici->kacirilan() > 0) return;
    if (!o) continue;
    if (o->numara == ONAY_IPTALI) {
      (void)kuyruk->gonder(HizliOnay{HizliOnay::Geri{o->kimlik}});
    } else {
      (void)kuyruk->gonder(HizliOnay{HizliOnay::Istek{o->kimlik, o->ad}});
    }
    yenileyici->yenile();
  }
}

// Pencereden sonra sürecin sonuna dek yaşayanlar: host durdurulamaz, çalışma zamanı da onunla kalır.
struct SurecBoyuKalan {
  std::shared_ptr<CalismaZamani> calisma;
  std::variant<std::string, HostDurumu> host;
};
// Filled by the window's destructor and never deleted, so the destructors of the host and the
// runtime do not run.
SurecBoyuKalan* surec_boyu_kalan = nullptr;

// Starts without a host; until hostu_baslat succeeds, kare shows the text held in host_. bekleyen_
// is used only by kare and its helpers and has no lock, whereas what the threads share is held
// through shared pointers.
class HizliUygulama final : public PencereUygulamasi {
 public:
  HizliUygulama(HizliBilgi bilgi, std::optional<Doku> logo, std::shared_ptr<CalismaZamani> calisma)
      : bilgi_(std::move(bilgi)), logo_(logo), calisma_(std::move(calisma)) {
    // If the variable is set, its value is the screenshot path, and kare then draws without
    // pausing.
    if (auto g = ortam_metni("KESTROVA_GORUNTU")) goruntu_yolu_ = *g;
  }
  // İzleyiciler durur; host ve çalışma zamanı yıkılmaz (iş parçacıkları hâlâ onları kullanır),
  // süreç pencere kapanınca biter.
  ~HizliUygulama() override {
    // Assigning an empty jthread asks the old thread to stop and joins it, so both watchers have
    // ended before host_ is moved away below.
    onay_izleyici_ = {};
    olay_izleyici_ = {};
    surec_boyu_kalan = new SurecBoyuKalan{std::move(calisma_), std::move(host_)};
  }
  HizliUygulama(const HizliUygulama&) = delete;
  HizliUygulama& operator=(const HizliUygulama&) = delete;

  // Hostu başlatır ve olaylarını izleyen iş parçacıklarını kurar.
  void hostu_baslat(Pencere& p) {
    HostSecenekleri s;
    s.sunucu = sunucu_adresi_bul({});
    s.hizli = HizliSecenekleri{bilgi_.kod, bilgi_.ad, bilgi_.yalniz_firma};
    s.port = 0;
    s.sinama = false;
    s.sentetik = ortam_metni("KESTROVA_SENTETIK").has_value();
    s.pano = true;
    s.arayuz = true;
    s.hizmet = false;
    // Created before the host starts, so events sent during start-up wait in the channel for the
    // watcher thread.
    auto olaylar = std::make_shared<HostOlayKanali>();
    auto h = host_baslat(*calisma_, s, std::nullopt, olaylar, kes_);
    if (!h) {
      // Neither thread is started in this case, and ekran puts the message on the panel.
      host_ = h.hata().mesaj;
      return;
    }
    host_ = std::move(*h);
    // Taken only after the assignment: before it host_ holds a string and std::get would throw.
    HostDurumu& d = std::get<HostDurumu>(host_);
    onaylari_izle(d, p.yenileyici());
    olay_izleyici_ = std::jthread(host_olaylarini_izle, olaylar, d.bagli, p.yenileyici());
  }

  void kare(Pencere& p) override {
    // Drained completely before drawing, so a request and its withdrawal that arrive between two
    // frames show nothing.
    while (auto o = onaylar_->hemen_al()) {
      if (auto* i = std::get_if<HizliOnay::Istek>(&o->deger)) {
        // There is one slot, so a newer request takes the place of the one shown. Withdrawals are
        // matched by id: if 7 was replaced by 8, withdrawing 7 leaves 8 on screen.
        bekleyen_ = std::pair{i->kimlik, i->ad};
      } else if (auto* g = std::get_if<HizliOnay::Geri>(&o->deger); g && bekleyen_ && bekleyen_->first == g->kimlik) {
        bekleyen_.reset();
      }
    }
    if (bekleyen_) p.dikkat_iste(DikkatDuzeyi::Kritik);
    // The number, password and internet state have no watcher here that asks for a redraw; this
    // regular frame picks up their changes.
    p.sonraki_kare(1s);
    if (goruntu_yolu_) {
      // Keeps frames coming without input, so that the counter reaches GORUNTU_KARESI.
      p.sonraki_kare(0ms);
      if (p.kare_sayaci() == GORUNTU_KARESI) p.ekran_goruntusu_al(*goruntu_yolu_);
    }

    HizliEylem e = HizliEylem::Yok;
    {
      // Zemin pencerenin temizleme rengidir; içerik 24 noktalık kenarın içinde.
      TamPencere pencere("hizli", 24);
      e = hizli_ekrani(ekran());
    }
    // Applied after the scope of TamPencere has ended, so the state changes only once the drawing
    // based on it is complete.
    eylemi_uygula(e);
  }

 private:
  // Builds the model anew on each call. If host_ holds text, it returns early with only the
  // record's fields and the error; the cells of HostDurumu exist only in the other case.
  HizliEkrani ekran() const {
    HizliEkrani e;
    HizliPanel& p = e.panel;
    p.logo = logo_;
    p.baslik = bilgi_.ad;
    p.alt_baslik = bilgi_.metin;
    p.sifre_gizli = bilgi_.yalniz_firma;
    if (const auto* hata = std::get_if<std::string>(&host_)) {
      p.host_var = false;
      p.hata = *hata;
      return e;
    }
    const HostDurumu& d = std::get<HostDurumu>(host_);
    p.host_var = true;
    p.numara = d.numara->load();
    p.sifre = d.gecici->oku();
    if (auto i = d.internet->oku()) p.internet = std::pair{i->ulasilabilir, i->metin};
    if (bekleyen_) e.istek_adi = bekleyen_->second;
    if (auto b = d.bagli->oku()) e.oturum_adi = b->first;
    return e;
  }

  void eylemi_uygula(HizliEylem e) {
    switch (e) {
      case HizliEylem::Yok:
        break;
      case HizliEylem::IzinVer:
      case HizliEylem::Reddet: {
        // Önce istek ekrandan kalkar, sonra (host çalışıyorsa) yanıtlanır.
        auto b = std::exchange(bekleyen_, std::nullopt);
        // Without a pending request nothing is answered; both buttons share this path and differ
        // only in the flag.
        if (b) onay_yanitla(b->first, e == HizliEylem::IzinVer);
        break;
      }
      case HizliEylem::Kes:
        // Only signals the host; the viewer's name leaves the screen later, when a Bitti event
        // empties the cell.
        kes_->bildir();
        break;
    }
  }

  void onaylari_izle(HostDurumu& d, std::shared_ptr<Yenileyici> yenileyici);
  void onay_yanitla(std::uint64_t kimlik, bool izin);

  HizliBilgi bilgi_;
  std::optional<Doku> logo_;
  std::optional<std::string> goruntu_yolu_;
  std::shared_ptr<CalismaZamani> calisma_;
  std::shared_ptr<Bildirim> kes_ = std::make_shared<Bildirim>();
  std::shared_ptr<HizliOnayKuyrugu> onaylar_ = std::make_shared<HizliOnayKuyrugu>();
  // The alternative held tells the states apart: text means no host, with the reason to show.
  std::variant<std::string, HostDurumu> host_ = std::string("Başlatılamadı");
  std::optional<std::pair<std::uint64_t, std::string>> bekleyen_;
  std::jthread olay_izleyici_;
  std::jthread onay_izleyici_;
};

// Pencere onay isteklerini kendisi gösterir: masanın gösterenlerine bir kez eklenir (hiç çıkmaz) ve
// masanın olaylarını pencerenin kuyruğuna aktaran iş parçacığını başlatır.
void HizliUygulama::onaylari_izle(HostDurumu& d, std::shared_ptr<Yenileyici> yenileyici) {
  d.onaylar->gosteren_ekle();
  // The subscription is made on the calling thread while the arguments are built, so it does not
  // depend on when the new thread starts running.
  onay_izleyici_ = std::jthread(onay_olaylarini_ilet, d.onaylar->onay_olaylarina_abone_ol(), onaylar_, yenileyici);
}

void HizliUygulama::onay_yanitla(std::uint64_t kimlik, bool izin) {
  if (auto* d = std::get_if<HostDurumu>(&host_)) d->onaylar->onay_yanitla(kimlik, izin);
}

std::optional<RgbaResim> simge_resmi() {
  // An icon that cannot be decoded is left out; it does not keep the window from opening.
  auto r = png_coz(uygulama_simgesi(), GOMULU_RESIM_PIKSEL_SINIRI);
  if (!r) return std::nullopt;
  return RgbaResim{r->genislik, r->yukseklik, std::move(r->rgba)};
}

}  // namespace

PencereSecenekleri hizli_pencere_secenekleri(const HizliBilgi& bilgi) {
  PencereSecenekleri s;
  s.uygulama_adi = "Kestrova Destek";
  s.baslik = fmt::format("{} · Uzaktan destek", bilgi.ad);
  s.ic_boyut = {420, 560};
  s.en_kucuk_boyut = PencereBoyutu{360, 480};
  s.simge = simge_resmi();
  s.temizleme_rengi = hizli_renk::ZEMIN;
  return s;
}

// Copies of the returned function share one record, and a call moves that record out, so the
// factory is meant for a single call.
PencereKurucu hizli_uygulama_kurucusu(HizliBilgi bilgi) {
  auto paylasilan = std::make_shared<HizliBilgi>(std::move(bilgi));
  return [paylasilan](Pencere& p) -> Sonuc<std::unique_ptr<PencereUygulamasi>> {
    HizliBilgi b = std::move(*paylasilan);
    pencereyi_temalandir(p, TemaTercihi::Koyu);
    auto calisma = CalismaZamani::kur();
    // A runtime failure stops the window from opening, whereas a host failure in hostu_baslat is
    // shown inside the open window.
    if (!calisma) return std::move(calisma).hata();
    std::optional<Doku> logo;
    if (b.logo) logo = p.doku_yukle(*b.logo);
    // Only the texture is needed from here on; the image would otherwise stay in bilgi_ as long as
    // the window lives.
    b.logo.reset();
    auto u = std::make_unique<HizliUygulama>(std::move(b), logo, std::move(*calisma));
    u->hostu_baslat(p);
    return std::unique_ptr<PencereUygulamasi>(std::move(u));
  };
}

Bos hizli_destek_calistir(const std::string& kod, const HizliCevre& cevre) {
  auto bilgi = hizli_bilgi_al(kod, cevre.alma);
  if (!bilgi) return cevre.ana_pencere ? cevre.ana_pencere() : Bos{};
  // Must come before the next statement, which moves the record out of bilgi.
  const PencereSecenekleri s = hizli_pencere_secenekleri(*bilgi);
  Bos r = pencereyi_calistir(s, hizli_uygulama_kurucusu(std::move(*bilgi)));
  if (!r) {
    hata_kutusu_goster(fmt::format("Destek uygulaması açılamadı: {}", r.hata().mesaj));
    return Hata(r.hata().mesaj);
  }
  // Host hâlâ çalışıyor: süreç yıkıcılar çalışmadan biter.
  std::fflush(stdout);
  std::fflush(stderr);
  // Skips static destructors and atexit handlers, which could pull down objects the host's threads
  // still use. It need not flush streams either, hence the two calls above.
  std::_Exit(0);
}

}  // namespace kestrova
