#include "kestrova/hizmet/hizmet_calisma.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include <fmt/core.h>

#include "kestrova/kayitlar/surum.hpp"
#include "kestrova/hizmet/hizmet_calisma_platform.hpp"
#include "kestrova/hizmet/hizmet_gunlugu.hpp"
#include "kestrova/hizmet/hizmet_yoneticisi.hpp"
#include "kestrova/hizmet/host_hizmet.hpp"
#include "kestrova/hizmet/kimlik_devri.hpp"
#include "kestrova/hizmet/oturum_tablosu.hpp"
#include "kestrova/kayitlar/klasorler.hpp"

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
      sonraki_baslatma_ = o_.simdi() + yeniden_baslatma_beklemesi(bitis_sayisi_);
      birak = true;
    }
    if (birak) host_.reset();
  }
  if (!host_ && s != OTURUM_YOK && o_.simdi() >= sonraki_baslatma_) {
    if (o_.kapan_sifirla) o_.kapan_sifirla();
    auto h = o_.host_baslat(s);
    if (h) {
      host_ = std::move(*h);
      host_oturumu_ = s;
      o_.gunluk(fmt::format("host oturum {} için başlatıldı", s));
    } else {
      o_.gunluk(fmt::format("host başlatılamadı: {}", h.hata().mesaj));
      sonraki_baslatma_ = o_.simdi() + BASLATMA_HATASI_BEKLEMESI;
    }
  }
  // Planlanan başlangıcından 120 s sonra hâlâ çalışan host beklemeyi baştan başlatır.
  if (host_ && bitis_sayisi_ != 0 && o_.simdi() > sonraki_baslatma_ + KARARLI_CALISMA) bitis_sayisi_ = 0;
  if (o_.sas_bekle) {
    if (o_.sas_bekle(TUR_BEKLEMESI)) {
      const bool gonderildi = o_.sas_gonder && o_.sas_gonder();
      o_.gunluk(fmt::format("Ctrl+Alt+Del gönderildi ({})", gonderildi));
    }
  } else if (o_.uyu) {
    o_.uyu(TUR_BEKLEMESI);
  }
}

void HostGozetmeni::bitir() {
  if (host_ && host_->calisiyor()) host_->sonlandir();
  host_.reset();
}

namespace {

void hizmeti_yurut(HizmetKanali& kanal) {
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
    return;
  }
  // 3–4.
  kanal.durum_bildir(HizmetDurumu{HizmetHali::Calisiyor, KABUL_DURDUR | KABUL_KAPAT, 0, BEKLEME_IPUCU_MS, std::nullopt});
  hizmet_gunlugune_yaz(fmt::format("hizmet başladı ({})", SURUM_METNI));
  // 5. Kurulumun bıraktığı kimlik.
  devri_devral();
  // 6. Olaylar; yaratılamayanın adımları atlanır.
  auto sas = AdliOlay::yarat(SAS_OLAYI);
  auto kapan = AdliOlay::yarat(HOST_KAPAN_OLAYI);
  GozetimOrtami o;
  o.simdi = [] { return std::chrono::steady_clock::now(); };
  o.oturum_sec = [] { return host_oturumu_sec(); };
  o.host_baslat = [](std::uint32_t s) { return platform::hostu_oturumda_baslat(s); };
  o.gunluk = [](std::string_view m) { hizmet_gunlugune_yaz(m); };
  if (sas) o.sas_bekle = [&sas](std::chrono::milliseconds sure) { return sas->bekle_ve_sifirla(sure); };
  o.uyu = [](std::chrono::milliseconds sure) { std::this_thread::sleep_for(sure); };
  o.sas_gonder = platform::guvenli_dikkat_dizisi_gonder;
  if (kapan) {
    o.kapan_kur = [&kapan] { kapan->kur(); };
    o.kapan_sifirla = [&kapan] { kapan->sifirla(); };
  }
  // 7. Gözetim döngüsü.
  HostGozetmeni gozetmen(std::move(o));
  while (!dur->load()) gozetmen.tur();
  // 8–9.
  gozetmen.bitir();
  hizmet_gunlugune_yaz("hizmet durdu");
  kanal.durum_bildir(HizmetDurumu{HizmetHali::Durdu, 0, 0, BEKLEME_IPUCU_MS, std::nullopt});
}

}  // namespace

Bos hizmet_olarak_calis() {
  auto kanal = HizmetKanali::ac();
  if (!kanal) return Hata(fmt::format(fmt::runtime(HIZMET_OLARAK_BASLATILAMADI), kanal.hata().mesaj));
  hizmeti_yurut(**kanal);
  return {};
}

}  // namespace kestrova
