/*
 * Starts the application state and holds the shared operations on it. Uygulama::kur picks a host,
 * either a service reached over a pipe or one run inside this process, then loads the local data
 * and starts the background work. Everything the host reports arrives through host_olaylari, which
 * is shared with later reconnections and closed by the destructor. The outside operations come in
 * through UygulamaCevresi, and varsayilan_cevre supplies the real ones. When the watcher has found
 * a new pipe connection, yeni_boru_bagini_al puts it into the state. The rest covers the tray
 * icon, online status, recent connections, time texts and search order.
 */
#include "kestrova/arayuz/uygulama.hpp"

#include <algorithm>
#include <thread>

#include <fmt/core.h>

#include "cekirdek/oturum/oturum.hpp"
#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/arayuz/acilis.hpp"
#include "kestrova/arayuz/ag_gorevleri.hpp"
#include "kestrova/arayuz/boru_bekcisi.hpp"
#include "kestrova/arayuz/isler.hpp"
#include "kestrova/arayuz/ornek_modeli.hpp"
#include "kestrova/boru/boru_istemcisi.hpp"
#include "kestrova/defter/siralama.hpp"
#include "kestrova/hizmet/oturum_tablosu.hpp"
#include "kestrova/hizmet/yetki.hpp"
#include "kestrova/host/host_baslangic.hpp"
#include "kestrova/host/host_calisma.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/json.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "kestrova/kayitlar/surum.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

namespace kestrova::ana {

namespace {

constexpr std::string_view HIZMET_YANIT_VERMIYOR = "Kestrova hizmeti yanıt vermiyor; bilgisayarı yeniden başlatmayı deneyin";

std::set<std::string> sik_kullanilanlari_oku() {
  auto b = dosya_oku(sik_kullanilanlar_yolu());
  // A missing file and unreadable content both give an empty set, so favourites never stop the
  // start.
  if (!b) return {};
  auto k = metin_listesi_json_oku(std::string_view(reinterpret_cast<const char*>(b->data()), b->size()));
  if (!k) return {};
  return std::move(*k);
}

// Hizmet kuruluyken kanal bekçisi: bağ koparsa (host yeniden başladı) ya da hiç kurulamadıysa
// yeniden bağlanır.
void kanal_bekcisini_kur(Uygulama& u) {
  if (!u.cevre.boruya_baglan) return;
  // Stays null when no pipe connection exists yet, so the watcher has no break signal to observe
  // and starts out unconnected.
  std::shared_ptr<const std::atomic<bool>> koptu;
  if (u.host_durumu && u.host_durumu->boru_ucu) koptu = u.host_durumu->boru_ucu->koptu;
  // The functions capture their own handles instead of u, so the watcher does not depend on a
  // reference to the application object. The same event channel is reused, so the forwarder
  // started in kur also serves a later connection.
  auto baglan = [b = u.cevre.boruya_baglan, z = u.calisma_ortami, o = u.host_olaylari] { return b(*z, o); };
  auto haber = [y = u.baglam] {
    if (y) y->yenile();
  };
  u.boru_bekcisi = std::make_shared<BoruBekcisi>(std::move(baglan), std::move(koptu), std::move(haber),
                                                 u.cevre.boru_bekci_araligi);
}

}  // namespace

std::uint64_t bu_yapi() { return YAPI_NUMARASI; }

std::filesystem::path son_baglantilar_yolu() { return veri_klasoru() / SON_BAGLANTILAR_DOSYASI; }
std::filesystem::path sik_kullanilanlar_yolu() { return veri_klasoru() / "sik-kullanilanlar.json"; }

// Wires the environment to the real system. kur checks most of these functions for being empty
// before calling them, so a caller can leave some out to switch that part off.
UygulamaCevresi varsayilan_cevre() {
  UygulamaCevresi c;
  c.dis = yerlesik_dis_islemler();
  c.hizmet_kurulu_mu = [] { return kestrova::hizmet_kurulu_mu(); };
  c.hizmet_bu_oturumda_mi = [] { return host_oturumu_sec() == surecin_oturumu(); };
  c.boruya_baglan = [](CalismaZamani& z, std::shared_ptr<HostOlayKanali> olaylar) {
    return kestrova::boruya_baglan(z.yurutucu(), std::move(olaylar));
  };
  c.host_baslat = [](CalismaZamani& z, const PencereHostSecenekleri& p, const std::optional<Devam>& devam,
                     std::shared_ptr<HostOlayKanali> olaylar, std::shared_ptr<Bildirim> kes) -> Sonuc<HostDurumu> {
    HostSecenekleri s;
    s.sunucu = p.sunucu;
    s.port = p.port;
    s.sinama = p.sinama;
    s.sentetik = p.sentetik;
    s.pano = p.pano;
    s.kapi_beklenir = p.kapi_beklenir;
    // These two are fixed here: this host always belongs to a window and never acts as the
    // service.
    s.arayuz = true;
    s.hizmet = false;
    return kestrova::host_baslat(z, s, devam, std::move(olaylar), std::move(kes));
  };
  // The presence of the variable turns the local scan off; its content is not looked at.
  c.yerel_tarama = !ortam_metni("KESTROVA_YEREL_YOK").has_value();
  if (auto p = calisan_program_yolu()) c.program = *p;
  return c;
}

bool Uygulama::boru_uzerinden() const { return host_durumu && host_durumu->boru_ucu != nullptr; }

Uygulama::~Uygulama() {
  // Aktarıcılar kanal kapanınca biter.
  host_olaylari->kapat();
}

// The order of the steps matters: the runtime comes before everything that runs on it, the host
// before the number and the tray, and the sign-in record before the loaders. Only a failing
// runtime makes the whole call fail; a host that cannot start leaves a message in host_hatasi and
// the window opens anyway.
Sonuc<std::unique_ptr<Uygulama>> Uygulama::kur(std::shared_ptr<Yenileyici> baglam, AcilisSecenekleri acilis,
                                             UygulamaCevresi cevre) {
  std::unique_ptr<Uygulama> u(new Uygulama());
  u->cevre = std::move(cevre);
  u->baglam = std::move(baglam);
  // Filled in here because later steps use dis without checking it.
  if (!u->cevre.dis) u->cevre.dis = yerlesik_dis_islemler();
  // 1. Çalışma zamanı.
  auto c = CalismaZamani::kur();
  if (!c) return std::move(c).hata();
  u->calisma_ortami = std::move(*c);
  // 2. Sonuç kanalı (üye). 3. Host seçimi. Hizmet kuruluyken pencere hiçbir zaman kendi hostunu
  // çalıştırmaz: oturum kaynağının verdiği numaralar ne olursa olsun hizmetin hostu kanaldan
  // gösterilir; kendi hostu yerel ağ kapısını (7071) ve numarayı hizmetin hostundan alırdı.
  const GorevBaglami gb{u->sonuc_kanali, u->baglam};
  const bool hizmet = u->cevre.hizmet_kurulu_mu && u->cevre.hizmet_kurulu_mu();
  std::optional<HostDurumu> boru;
  // The pipe is tried first even when no service is reported as installed; any host that answers
  // there is used instead of starting one.
  if (u->cevre.boruya_baglan) boru = u->cevre.boruya_baglan(*u->calisma_ortami, u->host_olaylari);
  if (boru) {
    u->host_durumu = std::move(boru);
  } else if (hizmet) {
    if (u->cevre.hizmet_bu_oturumda_mi && u->cevre.hizmet_bu_oturumda_mi()) {
      // These retries sleep on the calling thread, so the start can be held up by boru_ek_deneme
      // times boru_deneme_araligi plus the connection attempts. They happen only when the service
      // belongs to this session.
      for (int i = 0; i < u->cevre.boru_ek_deneme && !u->host_durumu; ++i) {
        std::this_thread::sleep_for(u->cevre.boru_deneme_araligi);
        if (u->cevre.boruya_baglan) u->host_durumu = u->cevre.boruya_baglan(*u->calisma_ortami, u->host_olaylari);
      }
    }
    if (!u->host_durumu) u->host_hatasi = std::string(HIZMET_YANIT_VERMIYOR);
  }
  // Set up after a successful connection as well, since that connection can still break later.
  if (hizmet) kanal_bekcisini_kur(*u);
  if (!hizmet && !u->host_durumu && u->cevre.host_baslat) {
    // "Bağlantıyı kes" bu sinyalle kendi hostun oturumunu bitirir.
    u->kes_sinyali = std::make_shared<Bildirim>();
    auto h = u->cevre.host_baslat(*u->calisma_ortami, acilis.host, acilis.devam, u->host_olaylari, u->kes_sinyali);
    if (h) {
      u->host_durumu = std::move(*h);
      // Pencere istemleri kendisi gösterir: istekler tepsi yok diye geri çevrilmez.
      u->host_durumu->onaylar->gosteren_ekle();
      onay_olaylarini_aktar(*u->calisma_ortami, gb, u->host_durumu->onaylar->onay_olaylarina_abone_ol());
    } else {
      u->host_hatasi = h.hata().mesaj;
    }
  }
  // 4. Host olaylarının aktarıcısı.
  host_olaylarini_aktar(*u->calisma_ortami, gb, u->host_olaylari);
  // 5. Logo kurucuda (pencerenin dokusu). 6. Kimlik anahtarı: yüklenemezse yok (sıfır anahtar
  // herkesin bildiği bir tohum olurdu).
  if (auto k = kimlik_yukle(veri_klasoru() / "kimlik.bin")) u->kimlik_anahtari = k->tohum;
  // 7. Numara.
  if (u->host_durumu) {
    u->kendi_numarasi = u->host_durumu->numara->load();
  } else {
    u->kendi_numarasi = numara_bul();
  }
  // 8. Dosyalar.
  u->sik_kullanilanlar = sik_kullanilanlari_oku();
  u->son_baglantilar = son_baglantilari_oku(veri_klasoru());
  // 9. Arayüz resmi.
  u->arayuz_kaydet = ortam_metni("KESTROVA_ARAYUZ_KAYDET");
  // 10. Kalan alanlar; giriş kaydı.
  u->sunucu = acilis.host.sunucu;
  u->cihaz_kaydi = u->cevre.dis->giris_kaydi();
  // 11. Örnek kip.
  const auto ornek = ortam_metni("KESTROVA_ORNEK");
  if (ornek) {
    ornek_durumu_kur(*u, *ornek);
    if (ornek->find("ayarlar") != std::string::npos) u->sayfa = Sayfa{Sayfa::Tur::Ayarlar, {}};
    // Reads a single digit after "ayarlar-": "ayarlar-3" selects tab 3 and "ayarlar-12" selects
    // tab 1. Without a digit the tab stays unchanged.
    if (auto p = ornek->find("ayarlar-"); p != std::string::npos && p + 8 < ornek->size()) {
      const char c = (*ornek)[p + 8];
      if (c >= '0' && c <= '9') u->ayar_sekmesi = static_cast<std::uint32_t>(c - '0');
    }
  } else {
    // 12. İlk okuma, tarama ve çevrimiçi görevi. Kayıtlı bir giriş varsa hesabın bilgisayarları
    // ("Bilgisayarlarım", "Benimle paylaşılanlar") da yüklenir; yoksa yeniden girişe dek görünmezlerdi.
    defteri_yukle_baslat(*u);
    bilgisayarlarimi_yukle_baslat(*u);
    if (u->cevre.ag_gorevleri) {
      if (u->cevre.yerel_tarama) {
        u->ag_taraniyor = true;
        yerel_agi_tara(*u->calisma_ortami, gb, u->kendi_numarasi, u->cevre.tarama_kapisi);
      }
      if (u->sunucu) sinyal_durumu_sor(*u->calisma_ortami, gb, *u->sunucu, u->istenen_numaralar);
    }
  }
  // 13. Tepsi.
  if (u->host_durumu) {
    // A host behind the pipe lives in another process, so a separate tray program is started if
    // none is running. For a host in this process the window creates its own icon.
    if (u->boru_uzerinden()) {
      tepsi_yoksa_baslat(u->cevre.program);
    } else {
      kendi_tepsisini_kur(*u);
    }
  }
  // 14–16.
  u->kurulu_eski = acilis.kurulu_eski;
  u->cevre.dis->guncelleme_artiklarini_sil();
  // The sample mode skips this loop, just as it skips the loading and network tasks above.
  if (!ornek) surum_kontrol_dongusunu_baslat(*u);
  return u;
}

// Does nothing unless the watcher has a finished connection waiting. The host is replaced before
// the number is read, so the number belongs to the new host, and the old error is cleared so that
// it does not outlive the reconnection.
void yeni_boru_bagini_al(Uygulama& u) {
  if (!u.boru_bekcisi) return;
  auto yeni = u.boru_bekcisi->al();
  if (!yeni) return;
  u.host_durumu = std::move(*yeni);
  u.host_hatasi.reset();
  u.kendi_numarasi = u.host_durumu->numara->load();
  // Eski hostun tepsisi kanalıyla birlikte bitti; hizmetin bekçisi yenisini başlatamıyorsa (oturumun
  // kullanıcısı bilinmiyor) istemleri gösterecek tepsi pencereden gelir.
  tepsi_yoksa_baslat(u.cevre.program);
}

// Leaves kendi_tepsisi unset if the image or the icon cannot be obtained; the window then simply
// has no icon of its own.
void kendi_tepsisini_kur(Uygulama& u) {
  if (!u.cevre.tepsi_simgesi) return;
  auto resim = u.cevre.tepsi_simgesi();
  if (!resim) return;
  PencereTepsisi t;
  t.secimler = std::make_shared<SinirsizKanal<bool>>();
  t.ac_ogesi = "ac";
  SimgeKurulumu k;
  k.kimlik = "kestrova-pencere";
  k.resim = std::move(*resim);
  k.ipucu = "Kestrova";
  k.menu.push_back(kestrova::MenuOgesi{t.ac_ogesi, "Kestrova'yı aç"});
  // When an MDM setting is present the close entry is left out and kapat_ogesi stays empty, so the
  // menu handler below cannot send a close request.
  if (!mdm_ayarini_oku()) {
    t.kapat_ogesi = "kapat";
    k.menu.push_back(kestrova::MenuOgesi{*t.kapat_ogesi, "Kapat"});
  }
  auto simge = bildirim_simgesi_kur(std::move(k));
  if (!simge) return;
  t.simge = std::move(*simge);
  // The handlers share the channel and hold copies of the identifiers, since t is moved into u at
  // the end and references to it would dangle.
  auto secimler = t.secimler;
  auto baglam = u.baglam;
  SimgeIsleyicileri is;
  is.menu = [secimler, baglam, ac = t.ac_ogesi, kapat = t.kapat_ogesi](const std::string& kimlik) {
    if (kapat && kimlik == *kapat) {
      // In this channel true asks to close and false asks to open. The refresh afterwards wakes
      // the window so that it reads the choice.
      secimler->gonder(true);
    } else if (kimlik == ac) {
      secimler->gonder(false);
    }
    if (baglam) baglam->yenile();
  };
  is.simge = [secimler, baglam](const SimgeOlayi& o) {
    // A click arrives as a press and a release; reacting only to the left button's release opens
    // the window once per click.
    if (o.tur == SimgeOlayi::Tur::Tik && o.tus == SimgeOlayi::Tus::Sol && o.durum == SimgeOlayi::TusDurumu::Birakildi) {
      secimler->gonder(false);
    }
    if (baglam) baglam->yenile();
  };
  simge_isleyicilerini_kur(std::move(is));
  u.kendi_tepsisi = std::move(t);
}

// ---- Durumun ortak işlevleri ----

std::uint8_t cevrimici_durumu(const Uygulama& u, const KayitIcerik& kayit) {
  // Kural yalnız kaydın numarasına bakar: haritanın ve yerel listenin yalnız o numarası kopyalanır
  // (her karede her kayıt için çağrılır).
  CevrimiciBilgisi b;
  // An address that does not parse as a number leaves both sets empty, so the decision is made
  // without any online information.
  if (const auto n = numara_coz(kayit.adres)) {
    for (const auto& y : u.yerel_bilgisayarlar) {
      if (y.numara == *n) b.yerel_numaralar.insert(*n);
    }
    if (const auto i = u.cevrimici.find(*n); i != u.cevrimici.end()) b.cevrimici_haritasi.insert(*i);
  }
  return static_cast<std::uint8_t>(kestrova::cevrimici_durumu(b, kayit));
}

Bos son_baglanti_ekle(Uygulama& u, SonBaglanti kayit) {
  // The entry joins the list in memory before saving. If writing fails, the caller gets that
  // result but the entry stays visible.
  kestrova::son_baglanti_ekle(u.son_baglantilar, std::move(kayit));
  return son_baglantilari_kaydet(veri_klasoru(), u.son_baglantilar);
}

std::optional<std::string> kendi_takma_ad(const Uygulama& u) {
  if (!u.host_durumu) return std::nullopt;
  return u.host_durumu->takma->oku();
}

std::string ne_zaman_yaz(std::uint64_t unix_saniye, std::uint64_t simdi) {
  // A timestamp in the future, for example after the clock was set back, counts as zero and reads
  // "az önce" instead of wrapping around to a huge unsigned value.
  const std::uint64_t fark = simdi > unix_saniye ? simdi - unix_saniye : 0;
  if (fark < 60) return "az önce";
  if (fark < 3600) return fmt::format("{} dk önce", fark / 60);
  if (fark < 86400) return fmt::format("{} sa önce", fark / 3600);
  // Measured in elapsed hours, not calendar days: 86399 seconds give "23 sa önce", 86400 give
  // "dün" and 172800 give "2 gün önce".
  if (fark < 172800) return "dün";
  return fmt::format("{} gün önce", fark / 86400);
}

std::string ne_zaman_yaz(std::uint64_t unix_saniye) {
  const auto simdi = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  return ne_zaman_yaz(unix_saniye, static_cast<std::uint64_t>(simdi));
}

bool metne_gore_once(std::string_view a, std::string_view b) { return kucuk_harfle_once_mi(a, b); }

bool ada_gore_once(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  // A missing name compares as an empty one. The temporary strings live until the comparison
  // returns, so the views passed on stay valid.
  return kucuk_harfle_once_mi(a.value_or(""), b.value_or(""));
}

// The flags are negated because false orders before true, which favours prefix matches and online
// entries. Only the entry's name is lowercased here, so arama must already be in Turkish
// lowercase. An empty search text is a prefix of every name.
AramaAnahtari arama_anahtari(const Uygulama& u, std::string_view arama, const KayitIcerik& kayit) {
  AramaAnahtari k;
  k.onek_degil = !turkce_kucult(kayit.ad).starts_with(arama);
  k.cevrimici_degil = cevrimici_durumu(u, kayit) != 1;
  k.ad = kayit.ad;
  return k;
}

bool arama_sirasi_once(const Uygulama& u, std::string_view arama, const KayitIcerik& a, const KayitIcerik& b) {
  return arama_anahtari(u, arama, a) < arama_anahtari(u, arama, b);
}

void bildirim_yaz(Uygulama& u, std::string metin) {
  // A new message replaces the current one and restarts its time. The steady clock keeps its age
  // correct when the system time is changed.
  u.bildirim = std::pair{std::move(metin), std::chrono::steady_clock::now()};
}

}  // namespace kestrova::ana
