/*
 * Joins two test endpoints through shared memory and supplies a clock that moves only when told
 * to. Both ends hold the same BellekOrtak: a write appends to one of its two byte queues, and the
 * reader on the other end takes the bytes out. State changes happen under a mutex, and waiters are
 * woken after it is released, then check their condition again. The message helpers put a 4-byte
 * length before each body, and calistir drives a whole test coroutine on an io_context.
 */
#include "tests/ortak/bellek_baglanti.hpp"

#include <sodium.h>

#include <algorithm>
#include <future>

namespace kestrova::test {

// The list is swapped out under the lock and signalled outside it. Each channel holds one message,
// so a waiter that has registered but not yet started to receive still finds its signal. Waiters
// whose condition is still false register again with a new channel.
void Uyandirici::uyandir(std::mutex& kilit) {
  std::vector<std::shared_ptr<Kanal>> v;
  {
    std::lock_guard l(kilit);
    v.swap(bekleyenler_);
  }
  for (auto& k : v) (void)k->try_send(asio::error_code{}, 0);
}

AnZaman SahteSaat::simdi() const {
  std::lock_guard l(kilit_);
  return simdi_;
}

Gorev<void> SahteSaat::uyu(std::chrono::nanoseconds sure) {
  AnZaman hedef;
  std::uint64_t kimlik;
  {
    std::lock_guard l(kilit_);
    // Sleeps longer than 100 years of 365 days are pinned to the largest time point, since adding
    // such a duration to simdi_ could overflow.
    hedef = (sure > std::chrono::hours(24 * 365 * 100)) ? AnZaman::max() : simdi_ + sure;
    ++uyuyan_;
    kimlik = sonraki_++;
    aktif_.emplace_back(kimlik, sure);
  }
  // The destructor undoes the registration on normal return, on an exception and when the
  // suspended coroutine is destroyed, so uyuyan_ and aktif_ stay in step. It takes kilit_, which
  // must not be held by this thread at that point.
  struct Say {
    SahteSaat& s;
    std::uint64_t kimlik;
    ~Say() {
      std::lock_guard l(s.kilit_);
      --s.uyuyan_;
      std::erase_if(s.aktif_, [&](const auto& a) { return a.first == kimlik; });
    }
  } say{*this, kimlik};
  // hedef was fixed in the same locked section that counted the sleeper. Once uyuyan() reports it,
  // a later ilerlet of 5 s fully covers a 5 s sleep, even if this wait has not registered yet.
  co_await uyandirici_.bekle(kilit_, [&] { return simdi_ >= hedef; });
}

void SahteSaat::ilerlet(std::chrono::nanoseconds sure) {
  {
    std::lock_guard l(kilit_);
    simdi_ += sure;
  }
  // uyandir locks the same non-recursive mutex, so the block above must end first.
  uyandirici_.uyandir(kilit_);
}

std::size_t SahteSaat::uyuyan() const {
  std::lock_guard l(kilit_);
  return uyuyan_;
}

Gorev<void> SahteSaat::uyuyan_olana_dek(std::size_t n) {
  asio::steady_timer t(co_await asio::this_coro::executor);
  while (uyuyan() < n) {
    t.expires_after(std::chrono::milliseconds(1));
    co_await t.async_wait(asio::use_awaitable);
  }
}

Gorev<std::uint64_t> SahteSaat::uyuyan_bekle(std::chrono::nanoseconds sure, std::uint64_t en_az) {
  asio::steady_timer t(co_await asio::this_coro::executor);
  for (;;) {
    {
      std::lock_guard l(kilit_);
      // Numbers are handed out in rising order and removal keeps the order, so the first match is
      // the oldest sleeper that qualifies.
      for (const auto& [k, d] : aktif_)
        if (d == sure && k >= en_az) co_return k;
    }
    t.expires_after(std::chrono::milliseconds(1));
    co_await t.async_wait(asio::use_awaitable);
  }
}

// ---------------------------------------------------------------------------------------------

namespace {

struct Boru {
  std::deque<std::uint8_t> veri;
  bool bitti = false;
};

}  // namespace

struct BellekOrtak {
  std::mutex kilit;
  Uyandirici uyandirici;
  Boru borular[2];  // [0]: görüntüleyiciden hosta, [1]: hosttan görüntüleyiciye
  bool akis_acildi = false;
  bool kapali = false;
  // Written only by the first kapat; later calls leave it as it is.
  std::optional<std::pair<std::uint64_t, std::string>> kapanis;
};

namespace {

class BellekOkuma final : public OkumaYarisi {
 public:
  BellekOkuma(std::shared_ptr<BellekOrtak> o, int boru) : o_(std::move(o)), boru_(boru) {}
  Gorev<Sonuc<std::size_t>> oku(std::span<std::uint8_t> tampon) override {
    auto& b = o_->borular[boru_];
    co_await o_->uyandirici.bekle(o_->kilit, [&] { return !b.veri.empty() || b.bitti || o_->kapali; });
    std::lock_guard l(o_->kilit);
    // Queued bytes come before the end and closed checks, so data written earlier can still be
    // read after either. With 10 bytes queued and a 4-byte buffer, successive calls return 4, 4
    // and 2; a finished, drained queue then gives 0.
    if (!b.veri.empty()) {
      const std::size_t n = std::min(tampon.size(), b.veri.size());
      std::copy_n(b.veri.begin(), n, tampon.begin());
      b.veri.erase(b.veri.begin(), b.veri.begin() + static_cast<std::ptrdiff_t>(n));
      co_return n;
    }
    if (b.bitti) co_return std::size_t{0};
    co_return Hata("bağlantı kapandı");
  }

 private:
  std::shared_ptr<BellekOrtak> o_;
  int boru_;
};

class BellekYazma final : public YazmaYarisi {
 public:
  BellekYazma(std::shared_ptr<BellekOrtak> o, int boru) : o_(std::move(o)), boru_(boru) {}
  // The queue has no size limit, so a write never waits for the reader.
  Gorev<Bos> yaz(std::span<const std::uint8_t> veri) override {
    {
      std::lock_guard l(o_->kilit);
      auto& b = o_->borular[boru_];
      if (o_->kapali) co_return Hata("bağlantı kapandı");
      if (b.bitti) co_return Hata("akış bitmiş");
      b.veri.insert(b.veri.end(), veri.begin(), veri.end());
    }
    o_->uyandirici.uyandir(o_->kilit);
    co_return Bos{};
  }

 private:
  std::shared_ptr<BellekOrtak> o_;
  int boru_;
};

}  // namespace

std::pair<std::shared_ptr<BellekBaglantisi>, std::shared_ptr<BellekBaglantisi>> BellekBaglantisi::cift(
    std::optional<Baglayici> eg, std::optional<Baglayici> eh) {
  auto o = std::make_shared<BellekOrtak>();
  Baglayici ortak_e;
  randombytes_buf(ortak_e.data(), ortak_e.size());
  auto g = std::make_shared<BellekBaglantisi>();
  auto h = std::make_shared<BellekBaglantisi>();
  g->ortak_ = h->ortak_ = o;
  g->yan_ = 0;
  h->yan_ = 1;
  g->e_ = eg.value_or(ortak_e);
  h->e_ = eh.value_or(ortak_e);
  return {g, h};
}

Gorev<Sonuc<KontrolAkisi>> BellekBaglantisi::akis_kabul_et() {
  co_await ortak_->uyandirici.bekle(ortak_->kilit, [&] { return ortak_->akis_acildi || ortak_->kapali; });
  {
    std::lock_guard l(ortak_->kilit);
    // Only akis_acildi is checked, so a stream opened before the close is still handed out, and
    // its queued bytes can be read.
    if (!ortak_->akis_acildi) co_return Hata("bağlantı kapandı");
  }
  co_return KontrolAkisi{std::make_shared<BellekOkuma>(ortak_, 0), std::make_shared<BellekYazma>(ortak_, 1)};
}

Gorev<Sonuc<KontrolAkisi>> BellekBaglantisi::akis_ac() {
  {
    std::lock_guard l(ortak_->kilit);
    if (ortak_->kapali) co_return Hata("bağlantı kapandı");
    ortak_->akis_acildi = true;
  }
  ortak_->uyandirici.uyandir(ortak_->kilit);
  // Mirror image of akis_kabul_et: this end reads queue 1 and writes queue 0. Swapping the indexes
  // on one side only would make an end read its own bytes.
  co_return KontrolAkisi{std::make_shared<BellekOkuma>(ortak_, 1), std::make_shared<BellekYazma>(ortak_, 0)};
}

Gorev<Bos> BellekBaglantisi::kontrolu_bitir() {
  {
    std::lock_guard l(ortak_->kilit);
    if (ortak_->kapali) co_return Hata("bağlantı kapandı");
    // Each end finishes the queue it writes to. The peer can still drain it, while further writes
    // to it fail.
    ortak_->borular[yan_ == 0 ? 0 : 1].bitti = true;
  }
  ortak_->uyandirici.uyandir(ortak_->kilit);
  co_return Bos{};
}

Sonuc<Baglayici> BellekBaglantisi::baglayici_cikar() {
  ++baglayici_cagrisi_;
  return e_;
}

void BellekBaglantisi::kapat(std::uint64_t kod, std::string_view neden) {
  // The hook runs before the lock is taken, so it may call kapali() without deadlock. It also runs
  // on repeated calls that then return early.
  if (kapat_kancasi_) kapat_kancasi_();
  {
    std::lock_guard l(ortak_->kilit);
    if (ortak_->kapali) return;
    ortak_->kapali = true;
    ortak_->kapanis = std::make_pair(kod, std::string(neden));
  }
  ortak_->uyandirici.uyandir(ortak_->kilit);
}

Gorev<void> BellekBaglantisi::kapanmayi_bekle() {
  co_await ortak_->uyandirici.bekle(ortak_->kilit, [&] { return ortak_->kapali; });
}

bool BellekBaglantisi::kapali() const {
  std::lock_guard l(ortak_->kilit);
  return ortak_->kapali;
}

std::optional<std::pair<std::uint64_t, std::string>> BellekBaglantisi::kapanis() const {
  std::lock_guard l(ortak_->kilit);
  return ortak_->kapanis;
}

Gorev<Bos> ham_gonder(YazmaYarisi& y, std::span<const std::uint8_t> govde) {
  Baytlar c;
  const auto l = static_cast<std::uint32_t>(govde.size());
  // The length goes out with the highest byte first: a 300-byte body starts with 00 00 01 2C.
  for (int k = 3; k >= 0; --k) c.push_back(static_cast<std::uint8_t>(l >> (8 * k)));
  c.insert(c.end(), govde.begin(), govde.end());
  co_return co_await y.yaz(c);
}

// Taking govde by value keeps the bytes in this coroutine's frame, so the span given to ham_gonder
// stays valid until the write ends.
Gorev<Bos> govde_gonder(YazmaYarisi& y, Baytlar govde) { co_return co_await ham_gonder(y, govde); }

namespace {
Gorev<Sonuc<Baytlar>> govde_al(OkumaYarisi& o) {
  Baytlar tum;
  // Grows tum by n bytes and loops until they are filled, because one oku may return less than
  // asked. An end of stream before that is an error; n of 0 succeeds without reading.
  auto tam = [&](std::size_t n) -> Gorev<Bos> {
    std::size_t bas = tum.size();
    tum.resize(bas + n);
    std::size_t dolu = 0;
    while (dolu < n) {
      auto r = co_await o.oku(std::span(tum).subspan(bas + dolu));
      if (!r) co_return std::move(r).hata();
      if (*r == 0) co_return Hata("early eof");
      dolu += *r;
    }
    co_return Bos{};
  };
  if (auto r = co_await tam(4); !r) co_return std::move(r).hata();
  const std::uint32_t l = (std::uint32_t{tum[0]} << 24) | (std::uint32_t{tum[1]} << 16) |
                          (std::uint32_t{tum[2]} << 8) | tum[3];
  // Checked before tum grows, so a bad length cannot ask for up to 4 GiB. Exactly 1048576 bytes is
  // still accepted.
  if (l > 1048576) co_return Hata("çerçeve çok büyük");
  if (auto r = co_await tam(l); !r) co_return std::move(r).hata();
  co_return Baytlar(tum.begin() + 4, tum.end());
}
}  // namespace

Gorev<Sonuc<OturumMesaji>> ileti_al(OkumaYarisi& o) {
  auto g = co_await govde_al(o);
  if (!g) co_return std::move(g).hata();
  IkiliOkuyucu ok(*g);
  auto m = oturum_mesaji_coz(ok);
  if (!m) co_return m.hata().hata();
  co_return std::move(m).deger();
}

Gorev<Sonuc<std::pair<OturumMesaji, std::uint16_t>>> ilk_ileti_al(OkumaYarisi& o) {
  auto g = co_await govde_al(o);
  if (!g) co_return std::move(g).hata();
  IkiliOkuyucu ok(*g);
  auto m = oturum_mesaji_coz(ok);
  if (!m) co_return m.hata().hata();
  // The version suffix is whatever the decoder left unread, so the message has to be decoded
  // first.
  co_return std::make_pair(std::move(m).deger(), surum_eki_oku(ok.kalan_baytlar()));
}

void calistir(asio::io_context& io, Gorev<void> g) {
  std::exception_ptr hata;
  bool bitti = false;
  asio::co_spawn(io, std::move(g), [&](std::exception_ptr e) {
    hata = e;
    bitti = true;
    io.stop();
  });
  // An earlier call leaves the context stopped, and run() would then return at once without
  // running the task.
  io.restart();
  io.run();
  if (hata) std::rethrow_exception(hata);
  if (!bitti) throw std::runtime_error("sınama görevi bitmeden io_context durdu");
}

}  // namespace kestrova::test
