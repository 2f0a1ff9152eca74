/*
 * Hosts a session server inside the test process, runs its registration task against a signal
 * server, and drives one viewer through a handshake. The constructor builds the server; kaydol
 * then starts host_kaydol on the caller's executor. The hooks made by ayar and the completion
 * handler write into one record guarded by a mutex, which durdur and hata_satiri_bekle poll every
 * 2 ms, while durum_bekle polls the status cell. The callbacks hold that record by shared_ptr, so
 * a late call stays valid after the HostOrtami is gone.
 */
#include "tests/ortak/host_ortami.hpp"

#include "cekirdek/tel/bekleme.hpp"
#include "tests/ortak/quic_cifti.hpp"

namespace kestrova::test {

HostOrtami::HostOrtami() {
  HostBaglami b;
  b.ad = "host-pc";
  b.klavye = "tr-q";
  b.numara->store(111111111);
  b.anahtar = AnahtarCifti::uret();
  b.gecici_sifre->yaz(std::string(HOST_SIFRESI));
  b.olay_gonderici = olaylar;
  sunucu = host_durumu_kur(std::move(b), nullptr, nullptr);
}

KayitAyari HostOrtami::ayar() {
  KayitAyari a;
  a.carpan = [] { return 1.0; };
  a.baglanti_siniri = std::chrono::seconds(5);
  a.yanit_siniri = std::chrono::seconds(5);
  a.aktarici_bekleme = std::chrono::seconds(10);
  auto p = p_;
  a.hata_yazici = [p](const std::string& s) {
    std::lock_guard k(p->kilit);
    p->hatalar.push_back(s);
  };
  a.numara_kaydet = [p](std::uint32_t n) {
    std::lock_guard k(p->kilit);
    p->numaralar.push_back(n);
  };
  return a;
}

void HostOrtami::kaydol(asio::any_io_executor ex, std::string sunucu_adresi, KayitAyari ayar) {
  auto p = p_;
  p->basladi = true;
  asio::co_spawn(ex, host_kaydol(std::move(sunucu_adresi), sunucu, internet, std::move(ayar)),
                 asio::bind_cancellation_slot(p->iptal.slot(), [p](std::exception_ptr) {
                   // The exception pointer is dropped: bitti only says that the task ended, be it
                   // by return, error or cancellation.
                   std::lock_guard k(p->kilit);
                   p->bitti = true;
                 }));
}

Gorev<void> HostOrtami::durdur() {
  // Without a started task nothing would ever set bitti, and the loop below would not end.
  if (!p_->basladi) co_return;
  p_->iptal.emit(asio::cancellation_type::terminal);
  asio::steady_timer t(co_await asio::this_coro::executor);
  for (;;) {
    {
      // The lock ends with this inner block, before the co_await, so the mutex is not held while
      // the coroutine is suspended.
      std::lock_guard k(p_->kilit);
      if (p_->bitti) co_return;
    }
    t.expires_after(std::chrono::milliseconds(2));
    co_await t.async_wait(asio::use_awaitable);
  }
}

Gorev<bool> HostOrtami::durum_bekle(std::function<bool(const std::optional<InternetDurumu>&)> kosul,
                                    std::chrono::milliseconds sinir) {
  const auto son = std::chrono::steady_clock::now() + sinir;
  asio::steady_timer t(co_await asio::this_coro::executor);
  // The condition is tested before the deadline, so a state that already fits gives true even with
  // a zero limit.
  while (!kosul(internet->oku())) {
    if (std::chrono::steady_clock::now() >= son) co_return false;
    t.expires_after(std::chrono::milliseconds(2));
    co_await t.async_wait(asio::use_awaitable);
  }
  co_return true;
}

Gorev<bool> HostOrtami::hata_satiri_bekle(std::chrono::milliseconds sinir) {
  const auto son = std::chrono::steady_clock::now() + sinir;
  asio::steady_timer t(co_await asio::this_coro::executor);
  while (hata_satirlari().empty()) {
    if (std::chrono::steady_clock::now() >= son) co_return false;
    t.expires_after(std::chrono::milliseconds(2));
    co_await t.async_wait(asio::use_awaitable);
  }
  co_return true;
}

std::vector<std::string> HostOrtami::hata_satirlari() const {
  std::lock_guard k(p_->kilit);
  return p_->hatalar;
}

std::vector<std::uint32_t> HostOrtami::saklanan_numaralar() const {
  std::lock_guard k(p_->kilit);
  return p_->numaralar;
}

Gorev<IzleyiciSonucu> izleyici_oturumu(Ulasim u, std::string sifre, std::function<Gorev<void>()> oturumda) {
  IzleyiciSonucu s;
  Uc uc;
  if (u.uc) {
    // An endpoint taken from the Ulasim is closed at the end just like a newly made one.
    uc = *u.uc;
  } else {
    auto yeni = istemci_ucu_kur(OTURUM_ETIKETI);
    if (!yeni) {
      s.el_sikisma = basarisiz(std::move(yeni).hata());
      co_return s;
    }
    uc = *yeni;
  }
  auto baglanma = uc.baglan(u.adres);
  auto b = co_await sinirli_bekle(std::move(baglanma), std::chrono::seconds(20));
  if (b.zaman_asimi() || !b.deger()) {
    s.el_sikisma = basarisiz(Hata(b.zaman_asimi() ? "bağlanılamadı (zaman aşımı)" : b.deger().hata().zincir()));
    uc.kapat();
    co_return s;
  }
  auto ob = quic_oturum_baglantisi(*b.deger());
  ElSikismaGirdisi g = ornek_izleyici(std::move(sifre), AnahtarCifti::uret());
  g.beklenen = u.beklenen;
  auto el = goruntuleyici_el_sikismasi(*ob, std::move(g));
  s.el_sikisma = co_await std::move(el);
  // Runs even when the handshake failed, since el_sikisma is not looked at here.
  if (oturumda) {
    auto bekleme = oturumda();
    co_await std::move(bekleme);
  }
  // The connection is closed with its reason and waited for first; only then does the endpoint
  // beneath it go.
  ob->kapat(KAPANIS_BITTI, GEREKCE_BITTI);
  auto kapanis = ob->kapanmayi_bekle();
  co_await std::move(kapanis);
  uc.kapat();
  co_return s;
}

}  // namespace kestrova::test
