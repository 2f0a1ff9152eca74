/*
 * Opens the main window for the given command line words, or leaves the work to a copy that is
 * already there. `arayuzu_calistir` goes through the steps in order: it asks `kurulu_kopya_karari`
 * whether the installed program takes over, waits for a window that is closing, takes the
 * session's lock file, writes the link scheme and reads the remaining options. The closure from
 * `uygulama_kurucusu` then builds the application inside the new window. The lock comes before the
 * scheme and the window, so an ordinary second start ends there after waking the first window.
 */
#include "kestrova/arayuz/acilis.hpp"
#include "kestrova/arayuz/acilis_platform.hpp"

#include <chrono>
#include <system_error>
#include <thread>

#include <fmt/core.h>

#include "kestrova/arayuz/gomulu.hpp"
#include "kestrova/arayuz/ornek_modeli.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"
#include "kestrova/goruntuleyici/pano_izleyici.hpp"
#include "kestrova/hesap/guncelleme.hpp"
#include "kestrova/hizmet/oturum_tablosu.hpp"
#include "kestrova/hizmet/surec.hpp"
#include "kestrova/hizmet/yetki.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/kayit_defteri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "kestrova/kayitlar/surum.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"
#include "kestrova/kayitlar/veri_dosyalari_platform.hpp"

namespace kestrova::ana {

namespace {

using namespace std::chrono_literals;

// Together these bound the wait for the previous window: 20 tries 300 ms apart make about 6
// seconds.
constexpr int YENIDEN_DENEME = 20;
constexpr auto YENIDEN_ARALIK = 300ms;
constexpr const char* SEMA_ANAHTARI = "Software\\Classes\\kestrova";
constexpr const char* SEMA_KOMUTU = "Software\\Classes\\kestrova\\shell\\open\\command";

// Bağlantı şeması: varsayılan değer, "URL Protocol", komut; hatalar yok sayılır.
void baglanti_semasini_yaz(const std::filesystem::path& program) {
  (void)metin_degeri_yaz(KayitKoku::GecerliKullanici, SEMA_ANAHTARI, std::nullopt, "URL:Kestrova");
  (void)metin_degeri_yaz(KayitKoku::GecerliKullanici, SEMA_ANAHTARI, std::string("URL Protocol"), "");
  (void)metin_degeri_yaz(KayitKoku::GecerliKullanici, SEMA_KOMUTU, std::nullopt,
                         fmt::format("\"{}\" \"%1\"", program.string()));
}

// The path is normalised because `kurulu_kopya_karari` compares it without looking at the disk, so
// `/a/../b` and `/b` must come out equal. On failure there is no path and the comparison is
// skipped.
std::optional<std::filesystem::path> kendi_mutlak_yolu() {
  auto p = calisan_program_yolu();
  if (!p) return std::nullopt;
  std::error_code hk;
  auto m = std::filesystem::absolute(*p, hk);
  if (hk) return std::nullopt;
  return m.lexically_normal();
}

std::optional<RgbaResim> simge_resmi() {
  auto r = png_coz(uygulama_simgesi(), GOMULU_RESIM_PIKSEL_SINIRI);
  if (!r) return std::nullopt;
  return RgbaResim{r->genislik, r->yukseklik, std::move(r->rgba)};
}

}  // namespace

// The first match decides, even when the option occurs again later. The next word is taken
// whatever it is: `--hedef --arka` gives `--arka` as the value.
std::optional<std::string> secenek_degeri(const std::vector<std::string>& sozcukler, std::string_view ad) {
  for (std::size_t i = 0; i < sozcukler.size(); ++i) {
    if (sozcukler[i] == ad) return i + 1 < sozcukler.size() ? std::optional(sozcukler[i + 1]) : std::nullopt;
  }
  return std::nullopt;
}

bool secenek_var(const std::vector<std::string>& sozcukler, std::string_view ad) {
  for (const auto& s : sozcukler) {
    if (s == ad) return true;
  }
  return false;
}

// Text that is no number and a number over 65535 both fall back to the default. The range check
// has to come before the cast, which would otherwise cut 70000 down to 4464.
std::uint16_t port_secenegi(const std::vector<std::string>& sozcukler) {
  auto d = secenek_degeri(sozcukler, "--port");
  if (!d) return 7070;
  auto n = u32_ayristir(*d);
  if (!n || *n > 65535) return 7070;
  return static_cast<std::uint16_t>(*n);
}

AcilisSecenekleri acilis_secenekleri_oku(const std::vector<std::string>& sozcukler) {
  AcilisSecenekleri a;
  a.hedef = secenek_degeri(sozcukler, "--hedef");
  a.host.port = port_secenegi(sozcukler);
  a.host.sinama = secenek_var(sozcukler, "--sinama");
  a.host.sentetik = secenek_var(sozcukler, "--sentetik");
  a.host.pano = !secenek_var(sozcukler, "--pano-kapali");
  a.host.sunucu = sunucu_adresi_bul(sozcukler);
  // Yeniden açılışta önceki pencerenin hostu kapıyı bitene dek tutar.
  a.host.kapi_beklenir = secenek_var(sozcukler, "--yeniden");
  a.arka = secenek_var(sozcukler, "--arka");
  return a;
}

// The order of the tests matters. The running file is recognised first, so that it does not hand
// over to itself; then the installed file must pass `guvenli`, and only after that is its build
// asked. With own build 120, an installed 119 gives `Eski`, while 120 or 121 gives `Devret`.
KuruluKopya kurulu_kopya_karari(const KuruluKopyaSorusu& soru) {
  if (!soru.kurulu) return KuruluKopya::Yok;
  std::error_code hk;
  const auto kurulu = std::filesystem::absolute(*soru.kurulu, hk).lexically_normal();
  if (soru.kendi && !hk && *soru.kendi == kurulu) return KuruluKopya::Kendisi;
  // Başkasının değiştirebildiği bir dosya bu hesabın adına çalıştırılmaz.
  if (!soru.guvenli || !soru.guvenli(kurulu)) return KuruluKopya::Yok;
  // Without `yapi_sor` the build counts as 0, so the installed copy is `Eski` for every own build
  // above 0.
  const std::uint64_t yapi = soru.yapi_sor ? soru.yapi_sor(kurulu) : 0;
  return yapi < soru.kendi_yapi ? KuruluKopya::Eski : KuruluKopya::Devret;
}

PencereSecenekleri ana_pencere_secenekleri() {
  PencereSecenekleri s;
  s.baslik = "Kestrova";
  s.uygulama_adi = "Kestrova";
  s.ic_boyut = {1200, 760};
  s.en_kucuk_boyut = PencereBoyutu{900, 600};
  s.simge = simge_resmi();
  return s;
}

std::filesystem::path pencere_kilidi_yolu() {
  return veri_klasoru() / fmt::format("KestrovaArayuz-{}.kilit", surecin_oturumu());
}

bool tepsi_calisiyor_mu() {
  const auto yol = veri_klasoru() / fmt::format("KestrovaTepsi-{}.kilit", surecin_oturumu());
  std::error_code hk;
  if (!std::filesystem::exists(yol, hk)) return false;
  // Kilidi alabiliyorsak tutan yok (bırakılır).
  return !DosyaKilidi::dene(yol);
}

void tepsi_yoksa_baslat(const std::optional<std::filesystem::path>& program) {
  if (tepsi_calisiyor_mu() || !program) return;
  SurecSecenekleri s;
  s.program = *program;
  s.argumanlar = {"tepsi"};
  s.ayri = true;
  (void)Surec::baslat(s);
}

void calisan_pencereyi_uyandir(const std::optional<std::string>& hedef) {
  // The target is written before the window is raised, so the file is in place when the window
  // comes forward. A failed write is ignored and the window is still raised.
  if (hedef) (void)dosya_atomik_yaz(veri_klasoru() / "acilis-hedefi.txt", std::string_view(*hedef), 0600);
  (void)platform::kestrova_penceresini_one_getir();
}

PencereKurucu uygulama_kurucusu(AcilisSecenekleri acilis, UygulamaCevresi cevre) {
  // Copies of the returned closure share this one pair. The first call moves its contents out, so
  // the closure is good for building one window only.
  auto paylasilan = std::make_shared<std::pair<AcilisSecenekleri, UygulamaCevresi>>(std::move(acilis), std::move(cevre));
  return [paylasilan](kestrova::Pencere& p) -> Sonuc<std::unique_ptr<PencereUygulamasi>> {
    auto [a, c] = std::move(*paylasilan);
    // 1–2. Yazılar, iki görünüm ve saklı tema.
    pencereyi_temalandir(p);
    // 3. Küçültülmüş açılış.
    if (a.arka) p.kucult();
    // Copied now because `a` is moved into `Uygulama::kur` below, while the target is still needed
    // after that.
    const auto hedef = a.hedef;
    // 4. Durum.
    auto u = Uygulama::kur(p.yenileyici(), std::move(a), std::move(c));
    if (!u) return std::move(u).hata();
    if (ortam_metni("KESTROVA_ORNEK")) if (auto t = ornek_temasi(ortam_metni("KESTROVA_TEMA"))) p.gorunum().tercih = *t;
    (*u)->doku_yukle = [&p](const RgbaResim& r) { return p.doku_yukle(r); };
    if (auto logo = png_coz(serit_logosu(), GOMULU_RESIM_PIKSEL_SINIRI)) {
      (*u)->logo = p.doku_yukle(RgbaResim{logo->genislik, logo->yukseklik, std::move(logo->rgba)});
    }
    // 5. Hedef: ilk kare bağlantıyı başlatır.
    if (hedef) {
      (*u)->hedef_metni = *hedef;
      (*u)->eylemler.push_back(Eylem{eylemler::HedefeBaglan{*hedef, {}}});
    }
    return ana_pencere_uygulamasi(std::move(*u));
  };
}

// An empty result does not prove that this process showed a window: it is also returned after
// handing over to the installed copy and after waking a running window.
Bos arayuzu_calistir(const std::vector<std::string>& sozcukler, std::optional<UygulamaCevresi> cevre_verilen) {
  // 1. Hedef.
  const auto hedef = secenek_degeri(sozcukler, "--hedef");
  const bool ornek = ortam_metni("KESTROVA_ORNEK").has_value();
  const auto devam_yolu = secenek_degeri(sozcukler, "--devam");
  bool kurulu_eski = false;

  // 2. Kurulu kopya.
  if (!ornek && !devam_yolu) {
    KuruluKopyaSorusu soru;
    soru.kurulu = kurulu_program_varsa();
    soru.kendi = kendi_mutlak_yolu();
    soru.guvenli = kestrova::platform::yalniz_yonetici_yazabilir;
    soru.yapi_sor = yapi_numarasi_sor;
    soru.kendi_yapi = YAPI_NUMARASI;
    switch (kurulu_kopya_karari(soru)) {
      case KuruluKopya::Eski:
        kurulu_eski = true;
        break;
      case KuruluKopya::Devret: {
        SurecSecenekleri s;
        s.program = *soru.kurulu;
        s.argumanlar = sozcukler;
        s.ayri = true;
        // If the installed copy does not start, the switch is left and this copy goes on to open
        // the window itself.
        if (Surec::baslat(s)) return {};
        break;
      }
      default:
        break;
    }
  }

  // 3. Yeniden başlatmada öncekinin bitmesini bekle.
  if (secenek_var(sozcukler, "--yeniden")) {
    // When the tries run out the start simply goes on; if the lock is still held, the attempt in
    // step 4 fails and the other window is woken instead.
    for (int i = 0; i < YENIDEN_DENEME; ++i) {
      std::error_code hk;
      if (!std::filesystem::exists(pencere_kilidi_yolu(), hk)) break;
      if (DosyaKilidi::dene(pencere_kilidi_yolu())) break;  // önceki bitmiş (kilit hemen bırakılır)
      std::this_thread::sleep_for(YENIDEN_ARALIK);
    }
  }

  // 4. Oturum başına tek pencere; süreç bitene dek tutulur.
  std::optional<DosyaKilidi> kilit;
  if (!ornek && !devam_yolu) {
    std::error_code hk;
    std::filesystem::create_directories(veri_klasoru(), hk);
    auto k = DosyaKilidi::dene(pencere_kilidi_yolu());
    // There are three outcomes: the lock is obtained and kept; it is refused although the file
    // exists, which is taken as a running window; or there is no file at all, for example because
    // the folder could not be made, and the window opens without a lock.
    if (k) {
      kilit.emplace(std::move(*k));
    } else if (std::filesystem::exists(pencere_kilidi_yolu(), hk)) {
      calisan_pencereyi_uyandir(hedef);
      return {};
    }
  }

  // 5. Bağlantı şeması.
  if (auto p = calisan_program_yolu()) baglanti_semasini_yaz(*p);

  // 6. Kalan seçenekler.
  AcilisSecenekleri a = acilis_secenekleri_oku(sozcukler);
  a.kurulu_eski = kurulu_eski;
  if (devam_yolu) a.devam = devam_dosyasi_oku(*devam_yolu);

  // 7. Pencere.
  UygulamaCevresi cevre = cevre_verilen ? std::move(*cevre_verilen) : varsayilan_cevre();
  Bos r = pencereyi_calistir(ana_pencere_secenekleri(), uygulama_kurucusu(std::move(a), std::move(cevre)));
  if (!r) {
    const std::string metin = fmt::format("Kestrova açılamadı: {}", r.hata().mesaj);
    hata_kutusu_goster(metin);
    return Hata(metin);
  }
  return {};
}

}  // namespace kestrova::ana
