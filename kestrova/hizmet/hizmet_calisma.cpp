#include "kestrova/hizmet/hizmet_calisma.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include <fmt/core.h>

#include "kestrova/kayitlar/surum.hpp"
#include "kestrova/hizmet/eski_veri.hpp"
#include "kestrova/hizmet/hizmet_calisma_platform.hpp"
#include "kestrova/hizmet/hizmet_gunlugu.hpp"
#include "kestrova/hizmet/hizmet_yoneticisi.hpp"
#include "kestrova/hizmet/host_hizmet.hpp"
#include "kestrova/hizmet/kimlik_devri.hpp"
#include "kestrova/hizmet/oturum_tablosu.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

namespace kestrova {

namespace {

using namespace std::chrono_literals;

constexpr auto KAPANMA_PAYI = 2000ms;
constexpr auto BASLATMA_HATASI_BEKLEMESI = 5s;
constexpr auto KARARLI_CALISMA = 120s;
constexpr auto TUR_BEKLEMESI = 1000ms;
constexpr std::uint32_t BEKLEME_IPUCU_MS = 10000;

}  // namespace

std::chrono::seconds yeniden_baslatma_beklemesi(std::uint32_t bitis_sayisi) {
  const std::uint32_t us = std::min<std::uint32_t>(bitis_sayisi, 5);
  return std::chrono::seconds(std::min<std::uint32_t>(2u << us, 60));
}

HostGozetmeni::HostGozetmeni(GozetimOrtami ortam) : o_(std::move(ortam)), sonraki_baslatma_(o_.simdi()) {}

void HostGozetmeni::tur() {
  const std::uint32_t s = o_.oturum_sec();
  // Ekranı olmayan oturuma host başlatılmaz (başlasa da X ekranına bağlanamadan biterdi); nedeni
  // bu oturum için bir kez yazılır.
  const bool ekranli = s != OTURUM_YOK && (!o_.ekrani_var || o_.ekrani_var(s));
  if (s == OTURUM_YOK || ekranli) {
    ekransiz_bildirilen_.reset();
  } else if (ekransiz_bildirilen_ != s) {
    o_.gunluk(fmt::format(fmt::runtime(EKRANSIZ_OTURUM), s));
    ekransiz_bildirilen_ = s;
  }
  bool birak = false;
  if (host_) {
    if (host_->calisiyor()) {
      if (s != host_oturumu_) {
        // Oturum değişti: host kapanış olayıyla uyarılır, süresi dolarsa sonlandırılır; yeni oturumda
        // aynı turda yeniden başlar.
        if (o_.kapan_kur) o_.kapan_kur();
        if (!host_->bitmesini_bekle(KAPANMA_PAYI)) host_->sonlandir();
        o_.gunluk(fmt::format("oturum değişti ({} → {}); host yenileniyor", host_oturumu_, s));
        birak = true;
      }
    } else {
      o_.gunluk("host süreci bitti");
      ++bitis_sayisi_;
      sonraki_baslatma_ = o_.simdi() + birim(yeniden_baslatma_beklemesi(bitis_sayisi_).count());
      birak = true;
    }
    if (birak) host_.reset();
  }
  if (!host_ && ekranli && o_.simdi() >= sonraki_baslatma_) {
    if (o_.kapan_sifirla) o_.kapan_sifirla();
    auto h = o_.host_baslat(s);
    if (h) {
      host_ = std::move(*h);
      host_oturumu_ = s;
      o_.gunluk(fmt::format("host oturum {} için başlatıldı", s));
    } else {
      o_.gunluk(fmt::format("host başlatılamadı: {}", h.hata().mesaj));
      sonraki_baslatma_ = o_.simdi() + birim(BASLATMA_HATASI_BEKLEMESI.count());
    }
  }
  // Planlanan başlangıcından 120 s sonra hâlâ çalışan host beklemeyi baştan başlatır.
  if (host_ && bitis_sayisi_ != 0 && o_.simdi() > sonraki_baslatma_ + birim(KARARLI_CALISMA.count())) bitis_sayisi_ = 0;
  bekle(s, ekranli);
}

void HostGozetmeni::bekle(std::uint32_t oturum, bool baslatilabilir) {
  // Ctrl+Alt+Del olayı en çok bir saniye beklenir; kurulursa dizi gönderilir ve tur biter. Host
  // beklenen bir başlatma varsa tur o anda, çalışan host biterse kısa bir yoklama aralığında biter:
  // yeniden başlatma beklemesi bitişten sayılır, başlatma beklemesi dolar dolmaz yapılır.
  const auto bas = o_.simdi();
  auto son = bas + TUR_BEKLEMESI;
  const bool bekleyen_baslatma = !host_ && baslatilabilir && oturum != OTURUM_YOK;
  if (bekleyen_baslatma) son = std::min(son, std::max(bas, sonraki_baslatma_));
  for (;;) {
    const auto kalan = std::chrono::ceil<std::chrono::milliseconds>(son - o_.simdi());
    if (kalan <= std::chrono::milliseconds::zero()) return;
    const auto dilim = host_ ? std::min(kalan, HOST_YOKLAMA_ARALIGI) : kalan;
    if (o_.sas_bekle) {
      if (o_.sas_bekle(dilim)) {
        const bool gonderildi = o_.sas_gonder && o_.sas_gonder();
        o_.gunluk(fmt::format("Ctrl+Alt+Del gönderildi ({})", gonderildi));
        return;
      }
    } else if (o_.uyu) {
      o_.uyu(dilim);
    } else {
      return;
    }
    if (host_ && !host_->calisiyor()) return;
  }
}

void HostGozetmeni::bitir() {
  if (host_ && host_->calisiyor()) host_->sonlandir();
  host_.reset();
}

namespace {

// Sınamaların kısalttığı süre birimi (milisaniye, 1..1000); yoksa 1 s.
std::chrono::milliseconds sure_birimi() {
  if (auto d = ortam_metni("KESTROVA_HIZMET_SURE_BIRIMI"))
    if (auto ms = u32_ayristir(*d); ms && *ms > 0 && *ms <= 1000) return std::chrono::milliseconds(*ms);
  return std::chrono::milliseconds(1000);
}

// Oturumun X ekranı var mı; host deneme görüntüsüyle (KESTROVA_SENTETIK) çalışıyorsa ekran gerekmez.
bool oturumun_ekrani_var(std::uint32_t oturum) {
  if (ortam_metni("KESTROVA_SENTETIK")) return true;
  const OturumTablosu t = oturum_tablosunu_oku();
  const OturumBilgisi* b = t.bul(oturum);
  return b != nullptr && b->ekran.has_value();
}

// Yöneticisi giden hizmet onu yeniden başlatır (hostu önceden bitmiştir): yeni yönetici yeni bir
// hizmet süreci başlatır. Silinmek üzere işaretli ya da kaydı okunamayan hizmet başlatılmaz.
void yoneticiyi_yeniden_baslat() {
  hizmet_gunlugune_yaz("hizmet yöneticisiyle bağlantı koptu; yönetici yeniden başlatılıyor");
  auto yonetici = HizmetYoneticisi::baglan(false);
  if (!yonetici) return;
  auto h = yonetici->ac(HIZMET_ADI);
  if (!h) return;
  if (auto r = h->baslat(); !r) hizmet_gunlugune_yaz(fmt::format("hizmet yöneticisi başlatılamadı: {}", r.hata().mesaj));
}

void hizmeti_yurut(HizmetKanali& kanal, const EskiVeriYeri& eski) {
  // 1. Hizmet klasörü (yaratılamasa da sürer; günlük satırları o zaman düşer).
  platform::hizmet_klasorunu_yarat();
  // 2. Denetim işleyicisi: DURDUR ve KAPAT durma bayrağını kurar, SORGULA yanıtlanır.
  auto dur = std::make_shared<std::atomic<bool>>(false);
  auto kayit = kanal.isleyici_kaydet(HIZMET_ADI, [dur](std::uint32_t denetim) -> std::uint32_t {
    if (denetim == DENETIM_DURDUR || denetim == DENETIM_KAPAT) {
      dur->store(true);
      return 0;
    }
    if (denetim == DENETIM_SORGULA) return 0;
    return HATA_GERCEKLENMEDI;
  });
  if (!kayit) {
    hizmet_gunlugune_yaz(fmt::format("hizmet denetimi kaydedilemedi: {}", kayit.hata().mesaj));
    if (kanal.yonetici_kayboldu()) yoneticiyi_yeniden_baslat();
    return;
  }
  // 3–4.
  kanal.durum_bildir(HizmetDurumu{HizmetHali::Calisiyor, KABUL_DURDUR | KABUL_KAPAT, 0, BEKLEME_IPUCU_MS, std::nullopt});
  hizmet_gunlugune_yaz(fmt::format("hizmet başladı ({})", SURUM_METNI));
  // Eski sürümlerin, hizmeti başlatanın ev klasörüne yazdığı veri bir kez sistem hesabının
  // profiline taşınır; ardından kurulumun bıraktığı kimlik (5).
  eski_veriyi_tasi(eski);
  devri_devral();
  // 6. Olaylar; yaratılamayanın adımları atlanır.
  auto sas = AdliOlay::yarat(SAS_OLAYI);
  auto kapan = AdliOlay::yarat(HOST_KAPAN_OLAYI);
  GozetimOrtami o;
  o.simdi = [] { return std::chrono::steady_clock::now(); };
  o.oturum_sec = [] { return host_oturumu_sec(); };
  o.ekrani_var = oturumun_ekrani_var;
  o.host_baslat = [](std::uint32_t s) { return platform::hostu_oturumda_baslat(s); };
  o.gunluk = [](std::string_view m) { hizmet_gunlugune_yaz(m); };
  if (sas) o.sas_bekle = [&sas](std::chrono::milliseconds sure) { return sas->bekle_ve_sifirla(sure); };
  o.uyu = [](std::chrono::milliseconds sure) { std::this_thread::sleep_for(sure); };
  o.sas_gonder = platform::guvenli_dikkat_dizisi_gonder;
  if (kapan) {
    o.kapan_kur = [&kapan] { kapan->kur(); };
    o.kapan_sifirla = [&kapan] { kapan->sifirla(); };
  }
  o.sure_birimi = sure_birimi();
  // 7. Gözetim döngüsü.
  HostGozetmeni gozetmen(std::move(o));
  while (!dur->load()) gozetmen.tur();
  // 8–9.
  gozetmen.bitir();
  hizmet_gunlugune_yaz("hizmet durdu");
  kanal.durum_bildir(HizmetDurumu{HizmetHali::Durdu, 0, 0, BEKLEME_IPUCU_MS, std::nullopt});
  if (kanal.yonetici_kayboldu()) yoneticiyi_yeniden_baslat();
}

}  // namespace

Bos hizmet_olarak_calis() {
  auto kanal = HizmetKanali::ac();
  if (!kanal) return Hata(fmt::format(fmt::runtime(HIZMET_OLARAK_BASLATILAMADI), kanal.hata().mesaj));
  const EskiVeriYeri eski = eski_veri_yerini_al();
  hizmeti_yurut(**kanal, eski);
  return {};
}

}  // namespace kestrova
