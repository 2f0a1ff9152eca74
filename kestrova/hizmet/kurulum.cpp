/*
 * Installs and removes the service and the program around it. hizmeti_kur stops an existing
 * service, replaces the program, prepares the handover and the traces on the machine, then creates
 * or reconfigures the service and starts it last. hizmeti_kaldir takes the service back out, and
 * programi_kaldir runs it before deleting the program itself. The main steps return their error at
 * once; side steps are logged or ignored. The stop and deletion waits give up silently, so the
 * code after them cannot assume success.
 */
#include "kestrova/hizmet/kurulum.hpp"

#include <system_error>
#include <thread>

#include <fmt/core.h>

#include "kestrova/hizmet/hizmet_calisma.hpp"
#include "kestrova/hizmet/hizmet_calisma_platform.hpp"
#include "kestrova/hizmet/hizmet_gunlugu.hpp"
#include "kestrova/hizmet/hizmet_yoneticisi.hpp"
#include "kestrova/hizmet/host_hizmet.hpp"
#include "kestrova/hizmet/kimlik_devri.hpp"
#include "kestrova/hizmet/kurulum_izleri.hpp"
#include "kestrova/hizmet/kurulum_platform.hpp"
#include "kestrova/hizmet/systemd_birimi.hpp"
#include "kestrova/hizmet/yetki.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/kayit_defteri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/metinler_platform.hpp"

namespace kestrova {

namespace {

using namespace std::chrono_literals;

constexpr auto DURMA_SURESI = 20s;
constexpr auto DURUM_ARALIGI = 300ms;
constexpr auto KOPYALAR_BITSIN = 500ms;

HizmetYapilandirmasi yapilandirma(const std::filesystem::path& program) {
  HizmetYapilandirmasi y;
  y.ad = std::string(HIZMET_ADI);
  y.gorunen_ad = "Kestrova";
  y.tur = KENDI_SURECINDE;
  y.baslatma = KENDILIGINDEN_BASLAR;
  y.hata_denetimi = OLAGAN_HATA_DENETIMI;
  y.program = program;
  y.argumanlar = {"hizmet"};
  y.hesap = "LocalSystem";
  return y;
}

const std::vector<HataEylemi>& hata_eylemleri() {
  static const std::vector<HataEylemi> e{{EYLEM_YENIDEN_BASLAT, 5000}, {EYLEM_YENIDEN_BASLAT, 5000}, {EYLEM_YENIDEN_BASLAT, 30000}};
  return e;
}
constexpr std::uint32_t HATA_SIFIRLAMA_SN = 86400;

// Compares text only: /opt/a/../b/x equals /opt/b/x, but a symbolic link to the same file counts
// as different.
bool ayni_dosya_yolu(const std::filesystem::path& a, const std::filesystem::path& b) {
  return a.native() == b.native() || a.lexically_normal() == b.lexically_normal();
}

void sil(const std::filesystem::path& yol) {
  std::error_code hk;
  std::filesystem::remove(yol, hk);
}

// Adım 4: çalışan program kurulu yerinde değilse oraya kopyalanır.
Bos programi_yerine_koy() {
  auto calisan = calisan_program_yolu();
  if (!calisan) return std::move(calisan).hata();
  const auto kurulu = kurulu_program_yolu();
  if (ayni_dosya_yolu(*calisan, kurulu)) return {};
  kopyalari_sonlandir(kurulu);
  std::this_thread::sleep_for(KOPYALAR_BITSIN);
  std::error_code hk;
  std::filesystem::create_directories(kurulu.parent_path(), hk);
  if (hk) return Hata(fmt::format("{}: {}", kurulu.parent_path().string(), hk.message()));
  return programi_kopyala(*calisan, kurulu);
}

}  // namespace

void hizmeti_durdur_bekle(Hizmet& hizmet) {
  (void)hizmet.denetim_gonder(DENETIM_DURDUR);
  const auto son = std::chrono::steady_clock::now() + DURMA_SURESI;
  while (std::chrono::steady_clock::now() < son) {
    auto d = hizmet.durum_sor();
    // A failed query ends the wait just like a stopped service, since there is then no state left
    // to follow.
    if (!d || d->hal == HizmetHali::Durdu) return;
    std::this_thread::sleep_for(DURUM_ARALIGI);
  }
}

namespace {

// Recognised by message text alone, so an error whose message has been wrapped or prefixed would
// no longer match.
bool silinmek_uzere(const Hata& h) { return h.mesaj == yonetici_hata_metni(HATA_SILINMEK_UZERE); }

// Çalışırken silinen hizmetin kaydını yöneticisi, hizmet durup kendisi çıkarken kaldırır. Ardından
// gelen işlem (programın kaldırılması, yeniden kurma) kaydı yarı silinmiş bulmasın diye beklenir.
void silinmesini_bekle(const HizmetYoneticisi& yonetici) {
  const auto son = std::chrono::steady_clock::now() + DURMA_SURESI;
  while (yonetici.ac(HIZMET_ADI) && std::chrono::steady_clock::now() < son) std::this_thread::sleep_for(DURUM_ARALIGI);
}

}  // namespace

Bos programi_kopyala(const std::filesystem::path& kaynak, const std::filesystem::path& hedef,
                     std::chrono::milliseconds aralik) {
  // Starts as success, but the loop runs at least once, so after it son holds the last error. 21
  // attempts have 20 pauses between them, 10 s at the default 500 ms.
  Bos son;
  for (int deneme = 0; deneme < KOPYALAMA_DENEMESI; ++deneme) {
    if (deneme > 0) std::this_thread::sleep_for(aralik);
    son = platform::dosyayi_yerine_kopyala(kaynak, hedef);
    if (son) return {};
  }
  return Hata(fmt::format("Program kopyalanamadı ({}): {}", hedef.string(), son.hata().mesaj));
}

Bos hizmeti_kur(const std::optional<std::filesystem::path>& veri) {
  // 1–3.
  if (!yonetici_mi()) return Hata(std::string(KURULUM_YONETICI_ISTER));
  auto yonetici = HizmetYoneticisi::baglan(true);
  if (!yonetici) return std::move(yonetici).hata();
  // Recorded before anything changes and later passed to devri_yaz as the update flag, so
  // installing over an existing service does not replace that service's own key.
  bool vardi = false;
  if (auto h = yonetici->ac(HIZMET_ADI)) {
    hizmeti_durdur_bekle(*h);
    vardi = true;
  }
  // 4. Program.
  if (auto r = programi_yerine_koy(); !r) return r;
  const auto program = kurulu_program_yolu();
  // 5–6. Hizmet klasörü yalnız yöneticilere açık olmalı: devir düz anahtar ve şifre taşır.
  if (auto r = platform::hizmet_klasorunu_koru(); !r) return r;
  if (auto r = devri_yaz(veri ? *veri : veri_klasoru(), vardi); !r) return r;
  // 7–9.
  if (auto r = guvenlik_duvari_kuralini_ayarla(program); !r)
    return Hata(fmt::format("Güvenlik duvarı izni eklenemedi: {}", r.hata().mesaj));
  if (auto r = kisayol_ve_kayit_yaz(program); !r) hizmet_gunlugune_yaz("kısayol/kayıt: " + r.hata().zincir());
  (void)dword_yaz(KayitKoku::YerelMakine, SISTEM_ILKE_ANAHTARI, "SoftwareSASGeneration", 1);
  // 10–12.
  const HizmetYapilandirmasi y = yapilandirma(program);
  auto h = yonetici->ac(HIZMET_ADI);
  if (h) {
    HizmetYapilandirmasi yeni = y;
    // yapilandir receives a whole configuration, so the existing description and failure actions
    // are carried over rather than sent unset. If reading them fails, the values from y are used.
    if (auto eski = h->yapilandirma()) {
      yeni.aciklama = eski->aciklama;
      yeni.hata_eylemleri = eski->hata_eylemleri;
      yeni.sifirlama_sn = eski->sifirlama_sn;
    }
    if (auto r = h->yapilandir(yeni); !r) {
      if (!silinmek_uzere(r.hata())) return r;
      // Az önce kaldırılan hizmet: kaydı kalkınca yenisi yaratılır.
      silinmesini_bekle(*yonetici);
      h = yonetici->yarat(y);
    }
  } else {
    h = yonetici->yarat(y);
  }
  if (!h) return std::move(h).hata();
  (void)h->aciklama_yaz(std::string(platform::metinler().hizmet_aciklamasi));
  (void)h->hata_eylemleri_yaz(hata_eylemleri(), HATA_SIFIRLAMA_SN);
  // Başlatma türü "kendiliğinden": açılışta hizmet yöneticisini systemd başlatır.
  if (auto r = systemd_birimini_kur(program); !r) hizmet_gunlugune_yaz("systemd birimi: " + r.hata().zincir());
  // Started last: on starting, the service takes in the handover, so the program, handover and
  // settings must already be in place.
  return h->baslat();
}

Bos hizmeti_kaldir() {
  if (!yonetici_mi()) return Hata(std::string(KALDIRMA_YONETICI_ISTER));
  auto yonetici = HizmetYoneticisi::baglan(false);
  if (!yonetici) return std::move(yonetici).hata();
  auto h = yonetici->ac(HIZMET_ADI);
  // A service that is not installed is an error here, which is why programi_kaldir asks
  // hizmet_kurulu_mu first.
  if (!h) return std::move(h).hata();
  hizmeti_durdur_bekle(*h);
  if (auto r = h->sil(); !r && !silinmek_uzere(r.hata())) return r;
  silinmesini_bekle(*yonetici);
  if (auto r = systemd_birimini_kaldir(); !r) hizmet_gunlugune_yaz("systemd birimi: " + r.hata().zincir());
  // A handover the service has not adopted still carries the key and perhaps the password, so it
  // must not remain.
  sil(devir_yolu());
  // Hizmetin olayları ve hostlarının kanal dosyaları da gider (hizmet durdu; hostu da bitti).
  AdliOlay::kaldir(HOST_KAPAN_OLAYI);
  AdliOlay::kaldir(SAS_OLAYI);
  platform::yerel_kanal_klasorunu_temizle();
  (void)guvenlik_duvari_kuralini_ayarla(std::nullopt);
  return {};
}

Bos programi_kaldir() {
  if (!yonetici_mi()) {
    // The elevated process runs this same function and takes the branch below; its exit code
    // decides the outcome here, so code 1 gives an error naming 1.
    auto kod = yonetici_olarak_calistir({"kaldir"});
    if (!kod) return std::move(kod).hata();
    if (*kod != 0) return Hata(fmt::format("Kaldırma tamamlanamadı (kod {})", *kod));
    // Oturumla başlatma girdisi kullanıcınındır: onun kendi yerinden de (XDG_CONFIG_HOME) silinir.
    (void)otomatik_baslatmayi_ayarla(false);
    return {};
  }
  // If removing the service fails, the program and shortcuts stay, so the removal can be run
  // again.
  if (hizmet_kurulu_mu()) {
    if (auto r = hizmeti_kaldir(); !r) return r;
  }
  const auto program = kurulu_program_yolu();
  kopyalari_sonlandir(program);
  platform::yerel_kanal_klasorunu_temizle();
  const auto [girdi, simge] = kisayol_yollari();
  sil(girdi);
  // The icon lies in the program's folder and must go before that folder is removed below.
  sil(simge);
  (void)anahtar_sil(KayitKoku::YerelMakine, KALDIRMA_ANAHTARI);
  // Kaldırmayı isteyen kullanıcının oturumla başlatma girdisi (yükseltilmiş süreç onu o kullanıcının
  // kimliğiyle siler).
  (void)otomatik_baslatmayi_ayarla(false);
  (void)guvenlik_duvari_kuralini_ayarla(std::nullopt);
  // Linux'ta çalışan program dosyası da hemen silinebilir (süreç bitene dek içeriği yaşar).
  std::error_code hk;
  // remove deletes a folder only when it is empty, so other files there keep it in place. If the
  // program file was already missing, the folder is not tried.
  if (std::filesystem::remove(program, hk) && !hk) std::filesystem::remove(program.parent_path(), hk);
  hizmet_gunlugune_yaz("kaldırıldı (program, kısayollar, kayıt)");
  return {};
}

}  // namespace kestrova
