/*
 * Runs a signalling server and UDP relay inside a test process, with settings that make it stay
 * silent, answer wrongly, delay or drop traffic. Hosts register over QUIC, and a lookup creates a
 * random token that goes to both sides. The two then send UDP packets carrying that token, learn
 * each other's address and can have their data relayed. All of this runs as coroutines on one
 * io_context thread, so the maps need no lock. Public methods reach that state by posting to the
 * thread, or read the locked observation copy and the addresses fixed during construction.
 */
#include "tests/sunucular/sinyal_sunucusu.hpp"

#include <fmt/format.h>

#include <deque>
#include <map>
#include <random>
#include <set>
#include <stdexcept>

#include "cekirdek/baglanti/sinyal.hpp"
#include "cekirdek/baglanti/sinyal_ag.hpp"
#include "cekirdek/oturum/kayit.hpp"
#include "cekirdek/tel/ikili.hpp"
#include "cekirdek/tel/kimlik.hpp"

namespace kestrova::test {

namespace {

using Ayar = SinyalSunucusuAyari;

// Bir QUIC bağlantısının yazma sırası: çerçeveler tek tek ve bütün olarak gider (aynı anda
// birkaç görev, örneğin bakma ve canlı tutma, aynı akışa yazabilir).
struct Yazici : std::enable_shared_from_this<Yazici> {
  explicit Yazici(asio::any_io_executor ex) : ex(std::move(ex)) {}
  asio::any_io_executor ex;
  GondermeAkisi akis;
  std::deque<Baytlar> kuyruk;
  // True while a bosalt coroutine is running; at most one may write to the stream, or frames would
  // interleave.
  bool yaziyor = false;
  // Set when a write fails or the connection's read loop ends; later messages are then dropped
  // silently.
  bool kapali = false;

  void gonder(const SinyalMesaji& m) {
    if (kapali) return;
    const Baytlar govde = ikili_kodla(m);
    // Each frame is a 4-byte big-endian body length followed by the body: a 300-byte body starts
    // with 0, 0, 1, 44.
    Baytlar cerceve(4);
    const auto n = static_cast<std::uint32_t>(govde.size());
    cerceve[0] = static_cast<std::uint8_t>(n >> 24);
    cerceve[1] = static_cast<std::uint8_t>(n >> 16);
    cerceve[2] = static_cast<std::uint8_t>(n >> 8);
    cerceve[3] = static_cast<std::uint8_t>(n);
    cerceve.insert(cerceve.end(), govde.begin(), govde.end());
    kuyruk.push_back(std::move(cerceve));
    // The running bosalt checks the queue again after each write, so it will also pick up this
    // frame.
    if (yaziyor) return;
    yaziyor = true;
    // The coroutine gets its own shared_ptr, so the writer outlives a connection record erased in
    // the middle of a write.
    asio::co_spawn(ex, bosalt(shared_from_this()), asio::detached);
  }

  static Gorev<void> bosalt(std::shared_ptr<Yazici> y) {
    while (!y->kuyruk.empty() && !y->kapali) {
      Baytlar c = std::move(y->kuyruk.front());
      y->kuyruk.pop_front();
      auto yazma = y->akis.yaz(c);
      auto s = co_await std::move(yazma);
      if (!s) y->kapali = true;
    }
    // Nothing suspends between the last queue check and this line, so on the single thread no
    // frame can be queued unnoticed in between.
    y->yaziyor = false;
  }
};

// The yazici pointer also serves as the identity of a registration: comparing it tells whether the
// record under a number still belongs to a given connection.
struct Kayitli {
  std::uint32_t numara = 0;
  AcikAnahtar acik{};
  std::string ad;
  Baglanti baglanti;
  std::shared_ptr<Yazici> yazici;
};

// Both addresses start empty and are filled from the source of each side's UDP join packet; a
// later join overwrites the earlier address.
struct Bulusma {
  std::optional<SoketAdresi> host, izleyici;
};

}  // namespace

struct SinyalSunucusu::Ic : std::enable_shared_from_this<SinyalSunucusu::Ic> {
  Ayar ayar;
  mutable std::mutex kilit;  // gozlem_ için
  Gozlem gozlem_;

  // Yalnız sunucunun iş parçacığında:
  std::map<std::uint32_t, Kayitli> kayitlilar;
  std::map<std::uint64_t, Bulusma> bulusmalar;
  std::mt19937_64 rastgele{std::random_device{}()};
  std::uint64_t sonraki_kayit = 0;
  // Set on the io thread before the timers are cancelled, so a wait that begins afterwards returns
  // at once instead of holding up shutdown.
  bool kapaniyor = false;
  // The pointers refer to timers living in suspended bekle frames; each wait removes its own
  // before the frame ends.
  std::set<asio::steady_timer*> zamanlayicilar;  // kapanışta hepsi iptal edilir

  asio::io_context io;
  // Keeps io.run() from returning while there is no pending work; the destructor releases it.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> is_tutucu;
  Uc uc;
  SoketAdresi quic_adresi;
  std::optional<asio::ip::udp::socket> udp, ikinci_udp, kara_delik;
  std::uint16_t udp_portu = 0;
  std::thread is;

  void gozle(const std::function<void(Gozlem&)>& f) {
    std::lock_guard k(kilit);
    f(gozlem_);
  }
  // Publishes the registered numbers for other threads, which must not read kayitlilar; call it
  // after adding or removing a record.
  void numaralari_yaz() {
    std::vector<std::uint32_t> n;
    for (const auto& [numara, k] : kayitlilar) n.push_back(numara);
    gozle([&](Gozlem& g) { g.kayitli_numaralar = n; });
  }
  // A setting of 0 means the real UDP port: with the socket on 40000, 0 reports 40000 and 50000
  // reports 50000.
  std::uint16_t bildirilen() const { return ayar.bildirilen_aktarici ? ayar.bildirilen_aktarici : udp_portu; }

  // Kapanışta kesilen bekleme.
  static Gorev<void> bekle(std::shared_ptr<Ic> s, std::chrono::milliseconds sure) {
    if (sure.count() <= 0 || s->kapaniyor) co_return;
    asio::steady_timer t(s->io, sure);
    s->zamanlayicilar.insert(&t);
    // as_tuple turns cancellation into a returned error instead of an exception, so the erase
    // below still runs. Callers can't tell a cut wait from a full one and must check kapaniyor
    // where it matters.
    co_await t.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    s->zamanlayicilar.erase(&t);
  }

  // --- QUIC tarafı -----------------------------------------------------------------------------

  static Gorev<void> kabul_dongusu(std::shared_ptr<Ic> s) {
    for (;;) {
      auto kabul = s->uc.kabul_et();
      auto b = co_await std::move(kabul);
      if (!b) co_return;
      asio::co_spawn(s->io, baglanti_isle(s, *b), asio::detached);
    }
  }

  static Gorev<void> canli_tut(std::shared_ptr<Ic> s, std::uint32_t numara, std::uint64_t kayit_no,
                               std::shared_ptr<Yazici> y) {
    for (;;) {
      co_await bekle(s, s->ayar.canli_tutma);
      // The record is looked up again after every wait because it may have been removed or
      // replaced meanwhile; a different writer means a newer registration owns the number.
      auto it = s->kayitlilar.find(numara);
      if (s->kapaniyor || it == s->kayitlilar.end() || it->second.yazici != y || y->kapali) co_return;
      (void)kayit_no;
      // Host kayıtlıyken Gelen ve Hata dışındaki iletileri yok sayar; boş bir Durumlar bağlantıyı
      // boşta kalmaktan korur.
      y->gonder(SinyalMesaji(SinyalMesaji::Durumlar{}));
    }
  }

  static Gorev<void> omur_bitince_kapat(std::shared_ptr<Ic> s, Baglanti b, std::chrono::milliseconds omur) {
    co_await bekle(s, omur);
    // This closes only the connection; the record goes away when baglanti_isle sees its read fail.
    if (!s->kapaniyor) b.kapat(0, "kayit bitti");
  }

  // Serves one bidirectional stream, handling messages strictly in order: a configured reply delay
  // also holds back later messages on the same connection, but not other connections.
  static Gorev<void> baglanti_isle(std::shared_ptr<Ic> s, Baglanti b) {
    auto ex = s->io.get_executor();
    auto acma = b.cift_yonlu_kabul_et();
    auto akis = co_await std::move(acma);
    if (!akis) co_return;
    auto y = std::make_shared<Yazici>(ex);
    y->akis = akis->gonderme;
    const auto e = pake_baglayicisi_cikar(b);
    std::optional<std::uint32_t> kayitli_numara;
    bool bakma = false;
    for (;;) {
      auto okuma = sinyal_mesaji_oku(akis->alma);
      auto m = co_await std::move(okuma);
      if (!m) break;
      const SinyalMesaji ileti = std::move(*m);
      if (const auto* k = ileti.al<SinyalMesaji::Kayit>()) {
        co_await bekle(s, s->ayar.yanit_gecikmesi);
        const auto girdi = kayit_imza_girdisi(e);
        // The length is checked first, so the verifier sees only 64-byte signatures. A refusal
        // leaves the connection open for another attempt.
        if (k->imza.size() != 64 || !hesap_imzasini_dogrula(k->acik, girdi, k->imza)) {
          s->gozle([](Gozlem& g) { ++g.imza_reddi; });
          y->gonder(SinyalMesaji(SinyalMesaji::Hata{"kayıt imzası geçersiz"}));
          continue;
        }
        // These overrides apply only after the signature has passed, in this priority: silence,
        // error, custom reply. None of them stores a record or raises the registration count.
        if (s->ayar.kayit_yanitsiz) continue;
        if (s->ayar.kayit_hatasi) {
          y->gonder(SinyalMesaji(SinyalMesaji::Hata{*s->ayar.kayit_hatasi}));
          continue;
        }
        if (s->ayar.kayit_yaniti) {
          y->gonder(*s->ayar.kayit_yaniti);
          continue;
        }
        const std::uint32_t numara = s->ayar.numara_ver ? s->ayar.numara_ver(k->acik) : numara_hesapla(k->acik);
        // Aynı numaranın eski kaydı yenisine yer verir.
        if (auto eski = s->kayitlilar.find(numara); eski != s->kayitlilar.end()) {
          // The old connection's handler finishes later; its cleanup compares writers and so
          // leaves the new record alone.
          eski->second.baglanti.kapat(0, "yeni kayit");
          s->kayitlilar.erase(eski);
        }
        s->kayitlilar[numara] = Kayitli{numara, k->acik, k->ad, b, y};
        kayitli_numara = numara;
        // The observation is updated before the reply is queued, so a test that has received
        // Kayitli already finds the number in gozlem().
        s->numaralari_yaz();
        s->gozle([](Gozlem& g) { ++g.kayit; });
        y->gonder(SinyalMesaji(SinyalMesaji::Kayitli{numara, s->bildirilen()}));
        asio::co_spawn(ex, canli_tut(s, numara, ++s->sonraki_kayit, y), asio::detached);
        if (s->ayar.kayit_omru) asio::co_spawn(ex, omur_bitince_kapat(s, b, *s->ayar.kayit_omru), asio::detached);
      } else if (const auto* bul = ileti.al<SinyalMesaji::Bul>()) {
        // Marks a connection that asked something, so that its close reason is recorded at the
        // end, even if the question is left unanswered.
        bakma = true;
        s->gozle([](Gozlem& g) { ++g.bul; });
        co_await bekle(s, s->ayar.yanit_gecikmesi);
        if (s->ayar.bul_yanitsiz) continue;
        // The search follows the delay, so a host that registers during the wait is found. Nothing
        // suspends after it, which keeps the iterator valid.
        auto it = s->kayitlilar.find(bul->numara);
        if (it == s->kayitlilar.end()) {
          y->gonder(SinyalMesaji(SinyalMesaji::Yok{fmt::format("{} şu an çevrimdışı", numara_bicimle(bul->numara))}));
          continue;
        }
        std::uint64_t belirtec = s->rastgele();
        s->bulusmalar[belirtec] = Bulusma{};
        it->second.yazici->gonder(SinyalMesaji(SinyalMesaji::Gelen{belirtec}));
        y->gonder(SinyalMesaji(SinyalMesaji::Bulundu{belirtec, it->second.acik, it->second.ad, s->bildirilen()}));
      } else if (const auto* durum = ileti.al<SinyalMesaji::Durum>()) {
        bakma = true;
        s->gozle([&](Gozlem& g) { g.durum_sorulari.push_back(durum->numaralar.size()); });
        co_await bekle(s, s->ayar.yanit_gecikmesi);
        SinyalMesaji::Durumlar d;
        // Flags keep the order of the question: asking for 5 and 7 when only 7 is registered gives
        // false, true.
        for (auto n : durum->numaralar) d.bayraklar.push_back(s->kayitlilar.count(n) > 0);
        y->gonder(SinyalMesaji(std::move(d)));
      } else {
        y->gonder(SinyalMesaji(SinyalMesaji::Hata{"beklenmeyen ileti"}));
      }
    }
    y->kapali = true;
    if (kayitli_numara) {
      auto it = s->kayitlilar.find(*kayitli_numara);
      // Only a record still owned by this connection is removed; after a re-registration the
      // number belongs to another writer.
      if (it != s->kayitlilar.end() && it->second.yazici == y) {
        s->kayitlilar.erase(it);
        s->numaralari_yaz();
      }
    }
    if (bakma) {
      auto kapanis = b.kapanmayi_bekle();
      auto neden = co_await std::move(kapanis);
      s->gozle([&](Gozlem& g) { g.kapanis_nedenleri.push_back(neden.neden); });
    }
  }

  // --- UDP tarafı ------------------------------------------------------------------------------

  static Gorev<void> ilet(std::shared_ptr<Ic> s, Baytlar veri, SoketAdresi hedef) {
    // Each relayed packet waits in its own coroutine with its own copy of the data, since the
    // receive loop reuses its buffer meanwhile.
    co_await bekle(s, s->ayar.aktarma_gecikmesi);
    std::error_code ec;
    if (s->udp) s->udp->send_to(asio::buffer(veri), hedef, 0, ec);
  }

  void karsi_adresleri_gonder(std::uint64_t belirtec, const Bulusma& b) {
    // Nothing is sent until both sides have joined; the second join triggers both packets, and
    // repeated joins send them again.
    if (ayar.karsi_adres_yok || !b.host || !b.izleyici) return;
    SoketAdresi host_icin = *b.izleyici, izleyici_icin = *b.host;
    // Both sides are pointed at the socket nobody reads, so their direct probes get no answer.
    if (ayar.kara_delik && kara_delik) host_icin = izleyici_icin = kara_delik->local_endpoint();
    std::error_code ec;
    // The addresses cross over: with the host on port 5000 and the viewer on 6000, the host is
    // told 6000 and the viewer 5000.
    const auto p1 = karsi_adres_paketi_yap(belirtec, udp_adresi(host_icin));
    udp->send_to(asio::buffer(p1), *b.host, 0, ec);
    const auto p2 = karsi_adres_paketi_yap(belirtec, udp_adresi(izleyici_icin));
    udp->send_to(asio::buffer(p2), *b.izleyici, 0, ec);
  }

  static Gorev<void> udp_dongusu(std::shared_ptr<Ic> s) {
    std::array<std::uint8_t, 2048> tampon{};
    SoketAdresi kaynak;
    std::uniform_real_distribution<double> kayip(0.0, 1.0);
    for (;;) {
      auto [ec, n] = co_await s->udp->async_receive_from(asio::buffer(tampon), kaynak,
                                                         asio::experimental::as_tuple(asio::use_awaitable));
      if (ec == asio::error::operation_aborted || !s->udp || !s->udp->is_open()) co_return;
      if (ec) continue;
      const std::span<const std::uint8_t> veri(tampon.data(), n);
      // A packet that decodes as a join is handled here and never relayed; everything else is
      // treated as data.
      if (auto k = aktarici_paketi_coz(veri)) {
        auto& b = s->bulusmalar[k->belirtec];
        (k->host ? b.host : b.izleyici) = kaynak;
        s->gozle([&](Gozlem& g) { ++(k->host ? g.katilma_host : g.katilma_izleyici); });
        std::error_code gec;
        switch (s->ayar.onay) {
          case Ayar::Onay::Dogru: {
            const auto onay = bulusma_paketi_yap(k->belirtec);
            s->udp->send_to(asio::buffer(onay), kaynak, 0, gec);
            break;
          }
          case Ayar::Onay::YanlisBelirtec: {
            // The acknowledgement carries a neighbouring token: a join with 41 is answered with
            // 42.
            const auto onay = bulusma_paketi_yap(k->belirtec + 1);
            s->udp->send_to(asio::buffer(onay), kaynak, 0, gec);
            break;
          }
          case Ayar::Onay::BaskaAdresten: {
            const auto onay = bulusma_paketi_yap(k->belirtec);
            // The token is right, but the packet leaves from the second socket, so the receiver
            // sees an unexpected source port.
            s->ikinci_udp->send_to(asio::buffer(onay), kaynak, 0, gec);
            break;
          }
          case Ayar::Onay::Yok:
            break;
        }
        // The other modes hold back the peer addresses, yet the join is already recorded, so data
        // can still be relayed.
        if (s->ayar.onay == Ayar::Onay::Dogru) s->karsi_adresleri_gonder(k->belirtec, b);
        continue;
      }
      // Aktarma: kaynağın katıldığı buluşmanın öbür yanına.
      for (const auto& [belirtec, b] : s->bulusmalar) {
        // Data packets are matched by source address alone; if an address appears in several
        // meetings, the one with the lowest token wins.
        std::optional<SoketAdresi> hedef;
        if (b.host && *b.host == kaynak) hedef = b.izleyici;
        else if (b.izleyici && *b.izleyici == kaynak) hedef = b.host;
        else continue;
        // The other side has not joined yet, so the packet is dropped.
        if (!hedef) break;
        // Counted before the loss draw, so a give-up packet is counted even if it is then dropped.
        if (auto tur = delik_paketi_denetle(veri, belirtec); tur && *tur == DelikTuru::Vazgec)
          s->gozle([](Gozlem& g) { ++g.vazgec; });
        // The draw lies in [0, 1): a setting of 0.25 drops about a quarter of the packets, and 1
        // drops them all.
        if (s->ayar.aktarma_kaybi > 0 && kayip(s->rastgele) < s->ayar.aktarma_kaybi) break;
        s->gozle([](Gozlem& g) { ++g.aktarilan; });
        asio::co_spawn(s->io, ilet(s, Baytlar(veri.begin(), veri.end()), *hedef), asio::detached);
        break;
      }
    }
  }
};

SinyalSunucusu::SinyalSunucusu(SinyalSunucusuAyari ayar) : ic_(std::make_shared<Ic>()) {
  auto& s = *ic_;
  s.ayar = std::move(ayar);
  const auto ip = asio::ip::make_address(s.ayar.ip);
  auto uc = sunucu_ucu_kur(SoketAdresi(ip, s.ayar.quic_portu), SINYAL_ETIKETI);
  // Thrown before the thread starts, so there is nothing to join.
  if (!uc) throw std::runtime_error("sinyal sunucusu kurulamadı: " + uc.hata().zincir());
  s.uc = *uc;
  // The port is read back from the endpoint, so a configured port of 0 yields the one actually
  // assigned.
  s.quic_adresi = SoketAdresi(ip, s.uc.yerel_adres().port());
  s.udp.emplace(s.io, SoketAdresi(ip, s.ayar.udp_portu));
  s.udp_portu = s.udp->local_endpoint().port();
  s.ikinci_udp.emplace(s.io, SoketAdresi(ip, 0));
  // Hiç okunmayan bir soket: ona giden yoklamalar yanıtsız kalır.
  s.kara_delik.emplace(s.io, SoketAdresi(ip, 0));
  s.is_tutucu.emplace(s.io.get_executor());
  asio::co_spawn(s.io, Ic::kabul_dongusu(ic_), asio::detached);
  asio::co_spawn(s.io, Ic::udp_dongusu(ic_), asio::detached);
  // Started last, when all sockets and state are ready. The bare reference stays valid because the
  // destructor joins the thread.
  s.is = std::thread([&s] { s.io.run(); });
}

SinyalSunucusu::~SinyalSunucusu() {
  auto& s = *ic_;
  // Her şey kapatılır; bekleyen işler hatayla biter ve io kendiliğinden durur.
  asio::post(s.io, [&s] {
    s.kapaniyor = true;
    // cancel() only queues the completions, so no coroutine erases from the set during this loop.
    for (auto* t : s.zamanlayicilar) t->cancel();
    for (auto& [n, k] : s.kayitlilar) k.baglanti.kapat(0, "sunucu kapanıyor");
    s.kayitlilar.clear();
    s.bulusmalar.clear();
    s.uc.kapat();
    std::error_code ec;
    if (s.udp) s.udp->close(ec);
    if (s.ikinci_udp) s.ikinci_udp->close(ec);
    if (s.kara_delik) s.kara_delik->close(ec);
    s.is_tutucu.reset();
  });
  // run() returns once the remaining coroutines have finished; only then may this thread touch the
  // endpoint and sockets.
  s.is.join();
  s.uc = Uc{};
  s.udp.reset();
  s.ikinci_udp.reset();
  s.kara_delik.reset();
}

SoketAdresi SinyalSunucusu::quic_adresi() const { return ic_->quic_adresi; }
std::string SinyalSunucusu::adres() const { return adres_metni(ic_->quic_adresi); }
std::uint16_t SinyalSunucusu::udp_portu() const { return ic_->udp_portu; }

SinyalSunucusu::Gozlem SinyalSunucusu::gozlem() const {
  std::lock_guard k(ic_->kilit);
  return ic_->gozlem_;
}

bool SinyalSunucusu::kayitli_mi(std::uint32_t numara) const {
  const auto g = gozlem();
  return std::find(g.kayitli_numaralar.begin(), g.kayitli_numaralar.end(), numara) != g.kayitli_numaralar.end();
}

// Returns before the connections are closed; each record disappears later, when its handler
// notices, so callers should wait for kayitli_mi to turn false.
void SinyalSunucusu::kayitlari_kapat() {
  auto s = ic_;
  asio::post(s->io, [s] {
    for (auto& [n, k] : s->kayitlilar) k.baglanti.kapat(0, "kayit kapatildi");
  });
}

void SinyalSunucusu::kayitliya_hata(std::uint32_t numara, std::string metin) {
  kayitliya_gonder(numara, SinyalMesaji(SinyalMesaji::Hata{std::move(metin)}));
}

void SinyalSunucusu::kayitliya_gonder(std::uint32_t numara, SinyalMesaji ileti) {
  auto s = ic_;
  asio::post(s->io, [s, numara, ileti = std::move(ileti)] {
    auto it = s->kayitlilar.find(numara);
    // A number that is not registered when the posted work runs is ignored, and the caller is not
    // told.
    if (it != s->kayitlilar.end()) it->second.yazici->gonder(ileti);
  });
}

}  // namespace kestrova::test
