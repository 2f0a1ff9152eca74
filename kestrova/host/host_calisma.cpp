/*
 * Runs the host's background work: two thread pools, the opening of the QUIC endpoint, and the
 * loop that turns host events into console lines. Blocking jobs have a pool of their own, so a
 * slow one does not hold up the network workers. The console loop blocks its calling thread on the
 * event channel; it publishes an event first, then updates the connected-peer cell, then prints.
 */
#include "kestrova/host/host_calisma.hpp"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include <fmt/core.h>

#include "cekirdek/tel/isciler.hpp"
#include "cekirdek/tel/kimlik.hpp"

namespace kestrova {

struct CalismaZamani::Ic {
  Ic(std::size_t isci, std::size_t bloklu) : isciler(isci), bloklu_havuz(bloklu) {}
  asio::thread_pool isciler;
  asio::thread_pool bloklu_havuz;
};

Sonuc<std::shared_ptr<CalismaZamani>> CalismaZamani::kur(std::size_t isci) {
  if (isci == 0) isci = mantiksal_islemci_sayisi();
  try {
    // The constructor is private, so make_shared cannot call it. If creating the pools throws, c
    // is destroyed with ic_ still null.
    std::shared_ptr<CalismaZamani> c(new CalismaZamani());
    // Engelleyen işler kısa ve seyrektir (yükseltme, dosya işleri); birkaç iş parçacığı yeter.
    c->ic_ = std::make_unique<Ic>(isci, 4);
    return c;
  } catch (const std::exception& e) {
    return Hata(fmt::format("çalışma zamanı kurulamadı: {}", e.what()));
  }
}

// Both pools are stopped before either is joined, so work still queued is abandoned rather than
// finished. ic_ is null when kur failed while creating the pools.
CalismaZamani::~CalismaZamani() {
  if (!ic_) return;
  ic_->isciler.stop();
  ic_->bloklu_havuz.stop();
  ic_->isciler.join();
  ic_->bloklu_havuz.join();
}

asio::any_io_executor CalismaZamani::yurutucu() { return ic_->isciler.get_executor(); }
asio::any_io_executor CalismaZamani::bloklu() { return ic_->bloklu_havuz.get_executor(); }

Sonuc<Uc> host_ucu_ac(std::uint16_t kapi) {
  return host_ucu_kur(SoketAdresi(asio::ip::address_v4::any(), kapi));
}

Gorev<Sonuc<Uc>> host_uc_noktasi_ac(std::uint16_t kapi, bool devir_var, UcKurucu kurucu,
                                    std::chrono::milliseconds aralik) {
  Sonuc<Uc> son = kurucu(kapi);
  // Eski süreç (yükseltilmiş yeniden başlatmada) kapıyı 0,8 s kadar daha tutar.
  for (int deneme = 0; deneme < UC_DENEME_SINIRI && !son && devir_var; ++deneme) {
    // The timer suspends the coroutine instead of blocking a worker. With the defaults the waits
    // add up to 40 × 250 ms = 10 s, well beyond the old process's 0.8 s.
    asio::steady_timer zamanlayici(co_await asio::this_coro::executor, aralik);
    co_await zamanlayici.async_wait(asio::use_awaitable);
    son = kurucu(kapi);
  }
  co_return son;
}

std::string olay_satiri(const HostOlayi& olay, bool sifreyi_gizle) {
  if (auto* b = olay.al<HostOlayi::Baglandi>()) return fmt::format("Bağlandı: {} ({})", b->ad, numara_bicimle(b->numara));
  if (olay.al<HostOlayi::Bitti>()) return "Bağlantı bitti";
  if (auto* y = olay.al<HostOlayi::YeniSifre>())
    return fmt::format("Yeni şifre: {}", sifreyi_gizle ? std::string(GIZLI_SIFRE) : y->sifre);
  return "Yönetici yetkisiyle yeniden başlatılıyor…";
}

KonsolCikisi konsol_cikisi(bool sifreyi_gizle) {
  KonsolCikisi c;
  c.satir_yaz = [](const std::string& satir) {
    std::fwrite(satir.data(), 1, satir.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  };
  c.yeniden_baslatmada_bitir = [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    std::fflush(stdout);
    std::fflush(stderr);
    // Yeni (yükseltilmiş) süreç kapıyı bekliyor; öteki görevler beklenmez.
    ::_exit(0);
  };
  c.sifreyi_gizle = sifreyi_gizle;
  return c;
}

void konsol_host_calistir(HostOlayKanali& kanal, const OlayYayini& yayin, BagliHucresi& bagli,
                          const KonsolCikisi& cikis) {
  for (;;) {
    auto olay = kanal.al(std::chrono::hours(1));
    if (!olay) {
      // An empty result can also mean that an hour passed without an event, so the loop ends only
      // when the channel is closed and drained.
      if (kanal.kapali_ve_bos()) return;
      continue;
    }
    // Subscribers get the event as it is, with a new password unmasked; sifreyi_gizle affects only
    // the printed line.
    if (yayin) yayin(*olay);
    if (auto* b = olay->al<HostOlayi::Baglandi>()) {
      bagli.yaz(std::pair{b->ad, b->numara});
    } else if (olay->al<HostOlayi::Bitti>()) {
      bagli.yaz(std::nullopt);
    }
    cikis.satir_yaz(olay_satiri(*olay, cikis.sifreyi_gizle));
    if (olay->al<HostOlayi::YenidenBaslatiliyor>()) {
      // Bekleme sırasında gelen olaylar ne yazılır ne yayımlanır.
      cikis.yeniden_baslatmada_bitir();
      return;
    }
  }
}

}  // namespace kestrova
