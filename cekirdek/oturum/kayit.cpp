/*
 * Keeps a host registered with a signalling server, retrying until cancelled, and turns each token
 * received over that registration into a relayed session of its own. One attempt resolves the
 * address, connects, signs and registers, then stays in a read loop until something ends it, and
 * hands the reason back as text. The retry loop writes that text to the shared status cell, sleeps
 * and tries again. The cell also carries information the other way: an accepted attempt marks it
 * reachable, and the retry loop reads this mark to choose the next delay.
 */
#include "cekirdek/oturum/kayit.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "cekirdek/baglanti/sinyal_ag.hpp"
#include "cekirdek/tel/etiketler.hpp"

namespace kestrova {

namespace {

constexpr std::chrono::nanoseconds ILK_BEKLEME = std::chrono::seconds(3);
// The cap applies to the delay before jitter, so repeated failures wait 3, 6, 12, 15, 15 s; with
// the factor 1.2 an actual sleep can reach 18 s.
constexpr std::chrono::nanoseconds EN_UZUN_BEKLEME = std::chrono::seconds(15);

double rastgele_carpan() {
  // One generator per thread, seeded once, so concurrent callers need no lock.
  thread_local std::mt19937_64 uretec{std::random_device{}()};
  std::uniform_real_distribution<double> d(0.8, 1.2);
  return d(uretec);
}

void aktarici_hatasi(const KayitAyari& ayar, const std::string& hata) {
  const std::string satir = fmt::format("aktarıcı: {}", hata);
  if (ayar.hata_yazici) {
    ayar.hata_yazici(satir);
    return;
  }
  std::fprintf(stderr, "%s\n", satir.c_str());
}

// The connection is taken by reference: the caller has to keep it alive until this task ends,
// which kayit_denemesi does by holding the owning pointer in its own frame.
Gorev<std::string> kayitli_kal(SinyalBaglantisi& b, SoketAdresi sunucu_adresi, std::shared_ptr<OturumSunucusu> host,
                               std::shared_ptr<InternetHucresi> internet, KayitAyari ayar);

// Bir kayıt denemesi: bağlanır, kaydolur, kayıt sürdükçe belirteçleri dinler. Her durumda denemeyi
// bitiren hatanın metnini verir.
struct DenemeSonu {
  // Stays empty when an exception ended the attempt; host_kaydol returns on iptal before it would
  // use the text.
  std::string hata;
  bool iptal = false;  // görev iptal edildi: yeniden denenmez
};

Gorev<DenemeSonu> kayit_denemesi(std::string sunucu_adresi, std::shared_ptr<OturumSunucusu> host,
                                  std::shared_ptr<InternetHucresi> internet, KayitAyari ayar) {
  auto sunucu = co_await sunucu_adresi_cozumle(sunucu_adresi, ayar.ad_cozucu);
  if (!sunucu) co_return DenemeSonu{sunucu.hata().zincir()};
  const std::string ulasilamadi(metin::KAYIT_SUNUCUYA_ULASILAMADI);
  auto baglanti = co_await sinyal_baglan(*sunucu, ayar.baglanti_siniri, ulasilamadi, ayar.uc_secenekleri);
  if (!baglanti) co_return DenemeSonu{baglanti.hata().zincir()};
  auto kayitli = kayitli_kal(**baglanti, *sunucu, host, internet, ayar);
  std::string hata;
  std::exception_ptr istisna;
  try {
    hata = co_await std::move(kayitli);
  } catch (...) {
    // co_await is not allowed inside a catch block, so the exception is only noted here and the
    // asynchronous close follows after it.
    istisna = std::current_exception();
  }
  // Görev iptal edilmiş olsa da bağlantı düzgün kapatılır (iptal durumu bu kapanış için sıfırlanır).
  auto durum = co_await asio::this_coro::cancellation_state;
  // Taken before the reset below. Awaited coroutines share their caller's cancellation state, so
  // after the reset host_kaydol can no longer see a cancellation that arrived during the attempt
  // and has to learn of it from the result.
  const bool iptal = istisna || durum.cancelled() != asio::cancellation_type::none;
  co_await asio::this_coro::reset_cancellation_state();
  auto kapanis = (*baglanti)->kapat_bekle(0, "");
  co_await std::move(kapanis);
  co_return DenemeSonu{std::move(hata), iptal};
}

// Kaydolur ve kayıt sürdükçe belirteçleri dinler; denemeyi bitiren hatanın metnini verir.
Gorev<std::string> kayitli_kal(SinyalBaglantisi& b, SoketAdresi sunucu_adresi, std::shared_ptr<OturumSunucusu> host,
                               std::shared_ptr<InternetHucresi> internet, KayitAyari ayar) {
  const SoketAdresi* sunucu = &sunucu_adresi;

  const auto& baglam = host->baglam;
  // The signed value is exported from this connection, so the signature cannot be prepared before
  // connecting and is made anew for each attempt.
  const auto e = pake_baglayicisi_cikar(b.baglanti);
  const auto girdi = kayit_imza_girdisi(e);
  const Imza imza = baglam.anahtar.imzala(girdi);
  SinyalMesaji::Kayit kayit;
  kayit.acik = baglam.anahtar.acik();
  kayit.imza.assign(imza.begin(), imza.end());
  kayit.ad = baglam.ad;
  kayit.surum = std::string(KAYIT_SURUMU);
  const SinyalMesaji ileti(std::move(kayit));
  auto yazildi = co_await sinyal_mesaji_yaz(b.akis.gonderme, ileti);
  if (!yazildi) co_return yazildi.hata().zincir();

  const std::string yanitsiz = "sunucu yanıt vermedi";
  auto yanit = co_await sinyal_yaniti_bekle(b, ayar.yanit_siniri, yanitsiz);
  if (!yanit) co_return yanit.hata().zincir();
  const SinyalMesaji& ilk = *yanit;
  // Points into yanit, which must therefore live until the relay port has been read further down.
  const auto* kayitli = ilk.al<SinyalMesaji::Kayitli>();
  if (!kayitli) {
    if (const auto* h = ilk.al<SinyalMesaji::Hata>()) co_return h->metin;
    co_return fmt::format("beklenmeyen yanıt: {}", sinyal_mesaji_goster(ilk));
  }
  // The number is stored before the status turns reachable, so whoever reacts to the status
  // already finds the number that belongs to it.
  baglam.numara->store(kayitli->numara);
  if (ayar.numara_kaydet) ayar.numara_kaydet(kayitli->numara);
  internet->yaz(InternetDurumu{true, std::string(metin::INTERNETTEN_BAGLANILABILIR)});
  // Aktarıcı: sunucunun IP adresi (IPv6'da akış bilgisi ve kapsamıyla) ve Kayitli'nin portu.
  SoketAdresi aktarici = *sunucu;
  aktarici.port(kayitli->aktarici);

  // Dinle: her Gelen bağımsız bir aktarılan oturum başlatır (bu denemenin dağıtıcısı). Deneme
  // bitince yeni belirteç gelmez; başlamış oturumlar sürer.
  auto ex = co_await asio::this_coro::executor;
  // Messages of other kinds are skipped and reading goes on; a failed read or a Hata message ends
  // the registration.
  for (;;) {
    auto okuma = sinyal_mesaji_oku(b.akis.alma);
    auto m = co_await std::move(okuma);
    if (!m) co_return m.hata().zincir();
    const SinyalMesaji& gelen_ileti = *m;
    if (const auto* gelen = gelen_ileti.al<SinyalMesaji::Gelen>()) {
      // The session takes its arguments by value and holds nothing of b, so it can outlive this
      // attempt. asio::detached discards the outcome, which is why the session reports its setup
      // failures itself.
      asio::co_spawn(ex, aktarici_oturumu(aktarici, gelen->belirtec, host, ayar), asio::detached);
    } else if (const auto* h = gelen_ileti.al<SinyalMesaji::Hata>()) {
      co_return h->metin;
    }
  }
}

}  // namespace

std::string internet_yok_metni(std::string_view hata) { return fmt::format("İnternet bağlantısı yok ({})", hata); }

std::shared_ptr<InternetHucresi> internet_hucresi_kur(bool sunucu_var) {
  auto h = std::make_shared<InternetHucresi>();
  if (sunucu_var) h->yaz(InternetDurumu{false, std::string(metin::SUNUCUYA_BAGLANILIYOR)});
  return h;
}

std::array<std::uint8_t, KAYIT_IMZA_GIRDISI_BOYU> kayit_imza_girdisi(const Baglayici& e) {
  // Leaves 47 - 32 = 15 bytes for the label; a label of another length stops the build instead of
  // shifting the second copy or running it past the array.
  static_assert(etiket::KAYIT.size() + 32 == KAYIT_IMZA_GIRDISI_BOYU);
  std::array<std::uint8_t, KAYIT_IMZA_GIRDISI_BOYU> g{};
  std::copy(etiket::KAYIT.begin(), etiket::KAYIT.end(), g.begin());
  std::copy(e.begin(), e.end(), g.begin() + etiket::KAYIT.size());
  return g;
}

Gorev<void> host_kaydol(std::string sunucu_adresi, std::shared_ptr<OturumSunucusu> host,
                        std::shared_ptr<InternetHucresi> internet, KayitAyari ayar) {
  if (!ayar.saat) ayar.saat = gercek_saat();
  if (!ayar.carpan) ayar.carpan = &rastgele_carpan;
  // A missing cell is replaced, not just tolerated, because the loop below reads its own status
  // back from it.
  if (!internet) internet = internet_hucresi_kur(true);
  std::chrono::nanoseconds gecikme = ILK_BEKLEME;
  for (;;) {
    auto deneme = kayit_denemesi(sunucu_adresi, host, internet, ayar);
    const DenemeSonu son = co_await std::move(deneme);
    // Host kapanıyorsa (görev iptal edildi) yeniden denenmez.
    auto iptal = co_await asio::this_coro::cancellation_state;
    if (son.iptal || iptal.cancelled() != asio::cancellation_type::none) co_return;
    const std::string& hata = son.hata;
    const auto onceki = internet->oku();
    // Must run before the next write overwrites the cell. Failed attempts leave false behind, so
    // true means that this attempt was accepted. Example: after two failures the delay stands at
    // 12 s; if the third attempt registers and later drops, the wait is 3 s again.
    if (onceki && onceki->ulasilabilir) gecikme = ILK_BEKLEME;
    internet->yaz(InternetDurumu{false, internet_yok_metni(hata)});
    // The clamp also bounds a factor supplied by the caller: a 3 s delay becomes 2.4 to 3.6 s.
    const double carpan = std::clamp(ayar.carpan(), 0.8, 1.2);
    const auto bekleme = std::chrono::round<std::chrono::nanoseconds>(gecikme * carpan);
    co_await ayar.saat->uyu(bekleme);
    // iptal refers to the live cancellation state, so the object fetched before the sleep also
    // shows a cancellation that came during it.
    if (iptal.cancelled() != asio::cancellation_type::none) co_return;
    // Doubles the delay without its jitter, so random factors do not build up over the attempts.
    gecikme = std::min(gecikme * 2, EN_UZUN_BEKLEME);
  }
}

Gorev<void> aktarici_oturumu(SoketAdresi aktarici, std::uint64_t belirtec, std::shared_ptr<OturumSunucusu> host,
                             KayitAyari ayar) {
  auto delik = co_await delik_ac(aktarici, belirtec, true, ayar.delik);
  if (!delik) {
    aktarici_hatasi(ayar, delik.hata().zincir());
    co_return;
  }
  // Only the socket is moved out of delik; its karsi field is still needed when the connection is
  // dispatched.
  auto uc = ucu_sokete_kur(std::move(delik->soket), true, ayar.uc_secenekleri);
  if (!uc) {
    aktarici_hatasi(ayar, uc.hata().zincir());
    co_return;
  }
  auto kabul = uc->kabul_et();
  auto gelen = co_await sinirli_bekle(std::move(kabul), ayar.aktarici_bekleme);
  if (gelen.zaman_asimi()) {
    uc->kapat();
    aktarici_hatasi(ayar, std::string(metin::AKTARICIDAN_BAGLANTI_GELMEDI));
    co_return;
  }
  // With the timeout ruled out above, an empty value means that accepting ended without a
  // connection.
  if (!gelen.deger()) {
    uc->kapat();
    aktarici_hatasi(ayar, std::string(metin::UC_KAPANDI));
    co_return;
  }
  Baglanti baglanti = *gelen.deger();
  auto ex = co_await asio::this_coro::executor;
  // Aktarılan bağlantıların uzak adresi aktarıcınınkidir: kilit ve pay için izleyici, sunucunun
  // bildirdiği genel adresiyle ayrılır.
  baglantiyi_dagit(host, quic_oturum_baglantisi(baglanti), ex, aktarilan_kaynak(delik->karsi, aktarici));
  // Uç, bağlantı kapanana dek açık kalır; kapanışın nedeni önemsenmez.
  auto kapanis = baglanti.kapanmayi_bekle();
  (void)co_await std::move(kapanis);
  uc->kapat();
}

}  // namespace kestrova
