// QUIC akışları: akış çekirdeğinin işlevleri ve gönderim öncelik kuyruğu, akış tutamakları ve
// GondermeAkisi/AlmaAkisi'nin genel yöntemleri.
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "cekirdek/tasima/tasima_cekirdek_ic.hpp"

namespace kestrova {
namespace ic {

namespace {

// Counts bytes written but not yet acknowledged on one stream, 4194304 in all. It limits waiting,
// not storage: a 5 MiB write is queued whole, and just its completion is held back until yazilan -
// onaylanan falls to this value.
constexpr std::uint64_t AKIS_TAMPON_SINIRI = 4u << 20;
// Bundan küçük okumalar önbellekten verilir; önbellek bir gidişte en çok bu kadar alır.
constexpr std::size_t KUCUK_OKUMA = 4096;
// Must stay above KUCUK_OKUMA, or reading ahead for small reads would gain nothing. It is also the
// largest amount kabul_tutamagi hands over with a new stream.
constexpr std::size_t ONBELLEK_BOYU = 16384;

}  // namespace

// ---------------------------------------------------------------- akışlar

void BaglantiCekirdek::akisi_kuyruga(AkisCekirdek& a) {
  // The kuyrukta flag keeps a stream from entering hazir twice. The list holds raw pointers, so a
  // stream has to leave it before its record is destroyed.
  if (a.kuyrukta || a.tikali || !a.gonderecek()) return;
  hazir[a.oncelik].push_back(&a);
  a.kuyrukta = true;
}

// Finds the list through a.oncelik, so this must run before the priority changes; otherwise the
// pointer would stay behind in the old list. A list that becomes empty is dropped with its key.
void BaglantiCekirdek::akisi_kuyruktan(AkisCekirdek& a) {
  if (!a.kuyrukta) return;
  auto it = hazir.find(a.oncelik);
  if (it != hazir.end()) {
    std::erase(it->second, &a);
    if (it->second.empty()) hazir.erase(it);
  }
  a.kuyrukta = false;
}

// Works out which halves exist from the id and from who opened the stream. For a client, id 3 is a
// one-way stream opened by the server: yerel is false and tek is true, so gonderir is false and
// alir is true.
AkisCekirdek& BaglantiCekirdek::akis_ekle(std::int64_t id) {
  auto a = std::make_unique<AkisCekirdek>(*this, id);
  bool yerel = ngtcp2_conn_is_local_stream(conn, id);
  // QUIC marks one-way streams with this bit: ids 0 and 1 are two-way, 2 and 3 one-way, and so on
  // in steps of four.
  bool tek = id & 0x2;
  a->gonderir = !tek || yerel;
  a->alir = !tek || !yerel;
  auto& r = *a;
  akislar[id] = std::move(a);
  if (!yerel) {
    // Karşının açtığı akış kabul edilene kadar yarıları bizde.
    r.gonderme_tutamagi = r.gonderir;
    r.alma_tutamagi = r.alir;
    (tek ? gelen_tek : gelen_cift).push_back(id);
    // Raised under the lock because it sits in the connection's shared state; kabul_dagit lowers
    // it once gelen_tek is empty.
    if (tek) {
      std::lock_guard k(p->kilit);
      p->gelen_tek_var = true;
    }
    // Paket okunurken (ngtcp2 geri çağrılarında) kabul paketin sonuna ertelenir.
    kabul_ertelendi = true;
  }
  return r;
}

// The handle keeps the id and the shared connection state, not a pointer to the stream, so each
// later operation looks the stream up again. Sharing the gonderim counters lets akisa_koy judge
// the free room without asking the endpoint thread. Setting gonderme_tutamagi keeps
// akisi_temizle_belki from erasing the stream.
GondermeAkisi BaglantiCekirdek::gonderme_tutamagi(AkisCekirdek& a) {
  GondermeAkisi g;
  g.t_ = std::make_shared<AkisTutamak>();
  g.t_->uc = uc.tutucu.lock();
  g.t_->b = p;
  g.t_->kimlik = a.id;
  g.t_->gonderme = true;
  g.t_->gonderim = a.gonderim;
  a.gonderme_tutamagi = true;
  return g;
}

AlmaAkisi BaglantiCekirdek::alma_tutamagi(AkisCekirdek& a) {
  AlmaAkisi g;
  g.t_ = std::make_shared<AkisTutamak>();
  g.t_->uc = uc.tutucu.lock();
  g.t_->b = p;
  g.t_->kimlik = a.id;
  g.t_->gonderme = false;
  a.alma_tutamagi = true;
  return g;
}

AlmaAkisi BaglantiCekirdek::kabul_tutamagi(AkisCekirdek& a) {
  AlmaAkisi g = alma_tutamagi(a);
  // Gelmiş veri önbelleğe sığıyorsa tutamakla birlikte gider: okuyucunun ilk okuması uca gidip
  // gelmez. Kredisi burada verilmez (okuyucu henüz okumadı); karşının bizde bekletebileceği veri
  // yine akış ve bağlantı pencereleriyle sınırlıdır.
  if (a.gelen_bayt == 0 || a.gelen_bayt > ONBELLEK_BOYU || a.okuma_durduruldu || a.okuma_bekleyen) return g;
  auto& t = *g.t_;
  // Whole blocks are joined first and the part already read is then cut from the front. With
  // blocks of 1000 and 500 bytes and gelen_ic at 100, 1500 bytes are copied and 1400 remain, which
  // equals gelen_bayt.
  t.onbellek.reserve(static_cast<std::size_t>(a.gelen_bayt));
  for (const auto& blok : a.gelen) t.onbellek.insert(t.onbellek.end(), blok.begin(), blok.end());
  t.onbellek.erase(t.onbellek.begin(), t.onbellek.begin() + static_cast<std::ptrdiff_t>(a.gelen_ic));
  t.onbellek_bas = 0;
  // Remembers the bytes whose window credit is still owed; teslim_kredisini_ver pays it on the
  // first read that reaches the endpoint, on stopping, or when the handle is dropped.
  a.kredisiz_teslim += a.gelen_bayt;
  a.gelen.clear();
  a.gelen_ic = 0;
  a.gelen_bayt = 0;
  // True when the cache holds everything up to the end of the stream. eldeki_tamami and the
  // handle's destructor both rely on it.
  t.hepsi_teslim = a.fin_alindi && !a.sifirlama_kodu;
  return g;
}

void BaglantiCekirdek::teslim_kredisini_ver(AkisCekirdek& a) {
  // The debt is zeroed as it is read, so a second call pays nothing. A closed stream gets no
  // stream credit, but the connection window is still restored, since the bytes were counted there
  // too.
  const std::uint64_t n = std::exchange(a.kredisiz_teslim, 0);
  if (n == 0) return;
  kredi_verildi(static_cast<std::size_t>(n));
  if (!a.kapandi) ngtcp2_conn_extend_max_stream_offset(conn, a.id, n);
  ngtcp2_conn_extend_max_offset(conn, n);
  kirlet();
}

// Pairs streams opened by the peer with waiting accept calls, oldest first. An id whose stream is
// already gone is skipped before a waiter is taken, so no waiter is used up for nothing.
void BaglantiCekirdek::kabul_dagit() {
  uc.tembelleri_calistir();  // uyandırmadan bırakılmış kabul beklemeleri
  while (!gelen_cift.empty() && !cift_kabul.empty()) {
    auto* a = akis(gelen_cift.front());
    gelen_cift.pop_front();
    if (!a) continue;
    auto is = cift_kabul.front();
    cift_kabul.pop_front();
    CiftYonluAkis c{gonderme_tutamagi(*a), alma_tutamagi(*a)};
    is->tamamla(std::move(c));
  }
  while (!gelen_tek.empty() && !tek_kabul.empty()) {
    auto* a = akis(gelen_tek.front());
    gelen_tek.pop_front();
    if (!a) continue;
    auto is = tek_kabul.front();
    tek_kabul.pop_front();
    is->tamamla(kabul_tutamagi(*a));
  }
  // Single accepts are served first and the bulk accept takes what is left in one vector. With
  // five ids and two waiters in tek_kabul, two streams go out one by one and the other three
  // together.
  while (!gelen_tek.empty() && !tek_toplu_kabul.empty()) {
    std::vector<AlmaAkisi> v;
    v.reserve(gelen_tek.size());
    for (const std::int64_t id : gelen_tek)
      if (auto* a = akis(id)) v.push_back(kabul_tutamagi(*a));
    gelen_tek.clear();
    // If none of the ids still had a stream, the bulk waiter stays in its queue for the next
    // arrivals.
    if (v.empty()) break;
    auto is = tek_toplu_kabul.front();
    tek_toplu_kabul.pop_front();
    is->tamamla(std::move(v));
  }
  if (gelen_tek.empty()) {
    std::lock_guard k(p->kilit);
    p->gelen_tek_var = false;
  }
}

// Opens streams for waiting callers until ngtcp2 refuses, for instance when the peer's stream
// limit is reached. The waiter is popped after a successful open, so a refused one keeps its place
// in the queue.
void BaglantiCekirdek::akis_acma_dene() {
  if (durum != Durum::Kurulu) return;
  while (!cift_acma.empty()) {
    std::int64_t id;
    if (ngtcp2_conn_open_bidi_stream(conn, &id, nullptr) != 0) break;
    auto& a = akis_ekle(id);
    auto is = cift_acma.front();
    cift_acma.pop_front();
    is->tamamla(CiftYonluAkis{gonderme_tutamagi(a), alma_tutamagi(a)});
  }
  while (!tek_acma.empty()) {
    std::int64_t id;
    if (ngtcp2_conn_open_uni_stream(conn, &id, nullptr) != 0) break;
    auto& a = akis_ekle(id);
    auto is = tek_acma.front();
    tek_acma.pop_front();
    is->tamamla(gonderme_tutamagi(a));
  }
}

// Sent data must stay in memory until acknowledged, because ngtcp2 may need it again for
// retransmission. With parts of 1000 and 500 bytes, bas_ofset 0, imlec_parca 1 and onaylanan 1200,
// the first part is freed, bas_ofset becomes 1000 and the send cursor moves down to 0. The part
// under the cursor is kept.
void BaglantiCekirdek::onaylananlari_birak(AkisCekirdek& a) {
  while (!a.parcalar.empty() && a.imlec_parca > 0 && a.bas_ofset + a.parcalar.front().size() <= a.onaylanan) {
    a.bas_ofset += a.parcalar.front().size();
    a.parcalar.pop_front();
    --a.imlec_parca;
  }
}

// Re-examines both kinds of sender waits after the stream's state has changed. Callers must set
// flags such as gonderme_sifirlandi first, as the outcome is read from them here.
void BaglantiCekirdek::yazanlari_uyandir(AkisCekirdek& a) {
  auto hata_var = [&]() -> std::optional<Hata> {
    if (a.durdurma_kodu) return Hata(fmt::format("akış karşı tarafça durduruldu (kod {})", *a.durdurma_kodu));
    if (a.gonderme_sifirlandi) return Hata("akış sıfırlandı");
    if (durum != Durum::Kurulu) return kapanma_hatasi();
    return std::nullopt;
  };
  auto h = hata_var();
  // From now on akisa_koy takes the answering path, so later writers get the error instead of an
  // early success.
  if (h) a.gonderim->yazilamaz = true;
  // An error releases every writer; otherwise they are released in order while the unacknowledged
  // bytes are within the limit.
  while (!a.yazma_bekleyenler.empty() && (h || a.yazilan - a.onaylanan <= AKIS_TAMPON_SINIRI)) {
    auto is = a.yazma_bekleyenler.front();
    a.yazma_bekleyenler.pop_front();
    if (h)
      is->tamamla(*h);
    else
      is->tamamla(Bos{});
  }
  if (!a.alinma_bekleyenler.empty()) {
    // Success is tested before the error: data that was fully acknowledged counts as received even
    // if the connection has closed since.
    bool tamam = a.hepsi_onaylandi() && (a.kapandi || a.onaylanan >= a.yazilan);
    if (tamam || h || a.kapandi) {
      auto liste = std::move(a.alinma_bekleyenler);
      for (auto& is : liste) {
        if (tamam)
          is->tamamla(Bos{});
        else if (h)
          is->tamamla(*h);
        else
          is->tamamla(Hata("akış tamamlanmadan kapandı"));
      }
    }
  }
}

// Copies across block borders until hedef is full or the data runs out. With a 1000-byte hedef,
// gelen_ic at 100 and blocks of 600 and 800, it takes 500 from each; gelen_ic ends at 500 and
// gelen_bayt drops from 1300 to 300.
std::size_t BaglantiCekirdek::okunani_ver(AkisCekirdek& a, std::span<std::uint8_t> hedef) {
  std::size_t verilen = 0;
  while (verilen < hedef.size() && !a.gelen.empty()) {
    auto& ilk = a.gelen.front();
    std::size_t n = std::min(hedef.size() - verilen, ilk.size() - a.gelen_ic);
    std::memcpy(hedef.data() + verilen, ilk.data() + a.gelen_ic, n);
    verilen += n;
    a.gelen_ic += n;
    if (a.gelen_ic == ilk.size()) {
      a.gelen.pop_front();
      a.gelen_ic = 0;
    }
  }
  a.gelen_bayt -= verilen;
  kredi_verildi(verilen);
  // The windows grow by just what the reader took, so a slow reader slows the peer. Once the
  // stream is closed, only the connection window remains to be extended.
  if (verilen > 0 && !a.kapandi) {
    ngtcp2_conn_extend_max_stream_offset(conn, a.id, verilen);
    ngtcp2_conn_extend_max_offset(conn, verilen);
    kirlet();
  } else if (verilen > 0) {
    ngtcp2_conn_extend_max_offset(conn, verilen);
    kirlet();
  }
  return verilen;
}

// The order of the checks matters: received bytes are delivered before a reset, the end or a
// closure is reported. In each case the waiter is taken out of okuma_bekleyen before it is
// completed, which leaves the place free for the next read.
void BaglantiCekirdek::okuyani_uyandir(AkisCekirdek& a) {
  if (!a.okuma_bekleyen) return;
  if (a.gelen_bayt > 0) {
    auto is = std::move(a.okuma_bekleyen);
    // Copying comes before completion, because okuma_tamponu points to the reader's own memory,
    // which may be gone once the reader continues.
    std::size_t n = okunani_ver(a, a.okuma_tamponu);
    is->tamamla(n);
    return;
  }
  if (a.sifirlama_kodu) {
    auto is = std::move(a.okuma_bekleyen);
    is->tamamla(Hata(fmt::format("akış karşı tarafça sıfırlandı (kod {})", *a.sifirlama_kodu)));
    return;
  }
  if (a.fin_alindi) {
    auto is = std::move(a.okuma_bekleyen);
    // Zero bytes means the end of the stream; oku does not come here with an empty buffer, so the
    // two cases cannot be confused.
    is->tamamla(std::size_t{0});
    uzak_tek_bitti(a);
    return;
  }
  if (durum != Durum::Kurulu || a.kapandi) {
    auto is = std::move(a.okuma_bekleyen);
    is->tamamla(a.kapandi && durum == Durum::Kurulu ? Hata("akış kapandı") : kapanma_hatasi());
  }
}

// ngtcp2 0.12 karşının açtığı tek yönlü akışı hiç kapatmıyor (gönderme yarısının bitişi
// onaylanmadı sayılıyor), dolayısıyla akış kredisini de kendisi geri vermiyor. Akış bizim için
// bittiğinde (sonuna kadar okundu, sıfırlandı ya da durduruldu) krediyi biz veririz.
void BaglantiCekirdek::uzak_tek_bitti(AkisCekirdek& a) {
  // kredi_verildi makes the return happen once, although reading to the end, stopping and dropping
  // the handle may all arrive here.
  if (a.kredi_verildi || !(a.id & 0x2) || ngtcp2_conn_is_local_stream(conn, a.id)) return;
  if (durum != Durum::Kurulu) return;
  a.kredi_verildi = true;
  // Stands in for the close notice that does not come, so akisi_temizle_belki can erase the stream
  // once its handle is gone.
  a.kapandi = true;
  ngtcp2_conn_extend_max_streams_uni(conn, 1);
  kirlet();  // kredi tutulan onayla birlikte gider (tasima_onay.cpp)
}

// Erases the stream once it is closed and no handle or waiting operation refers to it. The
// reference may be dangling on return, so callers must make this their last use of it.
void BaglantiCekirdek::akisi_temizle_belki(AkisCekirdek& a) {
  if (!a.kapandi || a.gonderme_tutamagi || a.alma_tutamagi) return;
  if (a.okuma_bekleyen || !a.yazma_bekleyenler.empty() || !a.alinma_bekleyenler.empty()) return;
  std::erase(gelen_cift, a.id);
  std::erase(gelen_tek, a.id);
  // hazir holds a raw pointer to this stream, so it has to be removed before the erase below.
  akisi_kuyruktan(a);
  // ngtcp2 akışı henüz kapatmadıysa (bitişi ya da sıfırlaması gelmemiş, kredisi verilmiş karşı
  // akışı) işaretlenir; kapattıysa akış bulunamaz, işaret gerekmez.
  if (conn && !ngtcp2_conn_is_local_stream(conn, a.id))
    (void)ngtcp2_conn_set_stream_user_data(conn, a.id, &bitmis_akis);
  akislar.erase(a.id);
}

// The last owner may let go on any thread, so the work is sent to the endpoint thread with copies
// of the id and shared state. By then the connection or the stream may be gone, and both are
// looked up again.
AkisTutamak::~AkisTutamak() {
  if (!uc || !b) return;
  auto bp = b;
  auto id = kimlik;
  bool g = gonderme;
  auto birak = [bp, id, g] {
    auto* bc = bp->cekirdek;
    if (!bc) return;
    auto* a = bc->akis(id);
    if (!a) return;
    if (g) {
      a->gonderme_tutamagi = false;
      // Bırakılan gönderme yarısı bitirilir: yazılan veri yine de gider.
      if (!a->fin_istendi && !a->gonderme_sifirlandi && bc->durum == BaglantiCekirdek::Durum::Kurulu) {
        a->fin_istendi = true;
        bc->akisi_kuyruga(*a);
        bc->kirlet();
      }
    } else {
      a->alma_tutamagi = false;
      bc->teslim_kredisini_ver(*a);
      // Reading is stopped only if neither the end nor a reset has arrived; in those cases the
      // peer has nothing more to send.
      if (!a->fin_alindi && !a->sifirlama_kodu && !a->okuma_durduruldu && !a->kapandi &&
          bc->durum == BaglantiCekirdek::Durum::Kurulu) {
        a->okuma_durduruldu = true;
        ngtcp2_conn_shutdown_stream_read(bc->conn, id, 0);
        bc->onay_tutmayi_bitir();
        // Discarded bytes still occupy the connection window. Without giving them back, the window
        // shared by the other streams would shrink with each abandoned stream.
        if (a->gelen_bayt) ngtcp2_conn_extend_max_offset(bc->conn, a->gelen_bayt);
        a->gelen.clear();
        a->gelen_bayt = 0;
        a->gelen_ic = 0;
        bc->kirlet();
      }
      bc->uzak_tek_bitti(*a);
    }
    bc->akisi_temizle_belki(*a);
  };
  auto* k = uc->c.get();
  // Alma yarısının bütünü teslim edildiyse ya da gönderme yarısının akışı kapandıysa bırakılış
  // yalnız kaydı siler: uç bir sonraki işinde yapar.
  const bool bitmis = gonderme ? gonderim && gonderim->kapandi.load(std::memory_order_acquire) : hepsi_teslim;
  // birak is passed without a move because a refusal leaves it needed on the next line.
  if (bitmis && k->tembel_birak(birak)) return;
  ic::ucta_isle(k, std::move(birak));
}

}  // namespace ic

// ---------------------------------------------------------------- genel arayüz

// ---- akış tamponları

namespace {

// Bırakılan büyük tamponlar: aynı kapasitede istenene verilir. Süreç sonuna dek yaşar (son
// tamponlar uç iş parçacıklarında, statik nesneler yıkılırken bırakılabilir).
struct TamponHavuzu {
  static constexpr std::size_t EN_KUCUK = 64u << 10;   // bundan küçüğünü ayırıcı iyi yönetir
  static constexpr std::size_t SINIR = 64u << 20;      // havuzda bekleyen en çok bayt
  std::mutex kilit;
  // Pairs of capacity and memory. bayt is the sum of these capacities, and both change under
  // kilit.
  std::vector<std::pair<std::size_t, std::uint8_t*>> bos;
  std::size_t bayt = 0;
};
TamponHavuzu& tampon_havuzu() {
  static auto* h = new TamponHavuzu;
  return *h;
}

}  // namespace

// Contents are undefined, whether the memory is new or reused, yet boy_ starts at the full
// capacity; the caller fills it or shortens it with boyutla. A capacity of zero leaves p_ null.
AkisTamponu::AkisTamponu(std::size_t kapasite) : boy_(kapasite), kapasite_(kapasite) {
  if (kapasite >= TamponHavuzu::EN_KUCUK) {
    auto& h = tampon_havuzu();
    std::lock_guard k(h.kilit);
    // Only an exact match is taken, so kapasite_ remains the true size of the memory when it
    // returns to the pool.
    auto it = std::find_if(h.bos.begin(), h.bos.end(), [&](const auto& b) { return b.first == kapasite; });
    if (it != h.bos.end()) {
      p_ = it->second;
      h.bayt -= it->first;
      *it = h.bos.back();
      h.bos.pop_back();
    }
  }
  if (!p_ && kapasite > 0) p_ = new std::uint8_t[kapasite];  // ilklendirilmez
}

AkisTamponu::~AkisTamponu() { birak(); }

// The source is left null and zero-sized, so its destructor frees nothing.
AkisTamponu::AkisTamponu(AkisTamponu&& o) noexcept
    : p_(std::exchange(o.p_, nullptr)), boy_(std::exchange(o.boy_, 0)), kapasite_(std::exchange(o.kapasite_, 0)) {}

AkisTamponu& AkisTamponu::operator=(AkisTamponu&& o) noexcept {
  if (this != &o) {
    birak();
    p_ = std::exchange(o.p_, nullptr);
    boy_ = std::exchange(o.boy_, 0);
    kapasite_ = std::exchange(o.kapasite_, 0);
  }
  return *this;
}

// Changes the length without reallocating and caps it at the capacity: with 1000 bytes,
// boyutla(1500) gives 1000.
void AkisTamponu::boyutla(std::size_t n) { boy_ = std::min(n, kapasite_); }

// Clearing p_ first makes a repeated call harmless. boy_ and kapasite_ keep their old values, so
// the object must be refilled or destroyed afterwards.
void AkisTamponu::birak() {
  if (!p_) return;
  auto* p = std::exchange(p_, nullptr);
  if (kapasite_ >= TamponHavuzu::EN_KUCUK) {
    auto& h = tampon_havuzu();
    std::lock_guard k(h.kilit);
    // With 63 MiB in the pool, a 2 MiB buffer would make 65 and is freed instead. The lock is
    // released before delete[] runs.
    if (h.bayt + kapasite_ <= TamponHavuzu::SINIR) {
      h.bos.emplace_back(kapasite_, p);
      h.bayt += kapasite_;
      return;
    }
  }
  delete[] p;
}

using ic::BaglantiCekirdek;
using ic::IslemP;
using ic::kuyruga_bekle;
using ic::uc_c;
using ic::ucta;

// ---- akış yarıları

namespace {

// Runs f on the endpoint thread with the stream found by id, and gives its answer to the awaiting
// caller. f has to complete is or leave it in a queue that will, otherwise the caller waits on.
template <class T, class F>
Gorev<T> akista(const std::shared_ptr<ic::AkisTutamak>& t, F f) {
  auto* k = uc_c(t->uc);
  // İş, ucun tutamağını değil yalnız bağlantının paylaşılan durumunu taşır: iş uç iş
  // parçacığında yıkılır ve ucun son tutamağı orada bırakılmamalı.
  auto bp = t->b;
  auto id = t->kimlik;
  return ucta<T>(k, [bp, id, f = std::move(f)](IslemP<T> is) mutable {
    auto* bc = bp->cekirdek;
    ic::AkisCekirdek* a = bc ? bc->akis(id) : nullptr;
    if (!bc || !a) {
      // kapanma belongs to the shared state, so it is read under the lock; if it is set, the
      // caller learns why the connection ended.
      std::lock_guard kl(bp->kilit);
      return is->tamamla(Hata(bp->kapanma ? bp->kapanma->metin() : std::string("akış kapandı")));
    }
    f(*bc, *a, is);
  });
}

// The version without an answer: if the connection or stream is gone, f is silently not run.
template <class F>
void akista_hemen(const std::shared_ptr<ic::AkisTutamak>& t, F f) {
  auto bp = t->b;
  auto id = t->kimlik;
  ic::ucta_isle(uc_c(t->uc), [bp, id, f = std::move(f)]() mutable {
    auto* bc = bp->cekirdek;
    ic::AkisCekirdek* a = bc ? bc->akis(id) : nullptr;
    if (bc && a) f(*bc, *a);
  });
}

}  // namespace

std::uint64_t GondermeAkisi::kimlik() const { return static_cast<std::uint64_t>(t_->kimlik); }
std::uint64_t AlmaAkisi::kimlik() const { return static_cast<std::uint64_t>(t_->kimlik); }

namespace {

// Baytları (ve istenirse bitişi) akışa koyar. Tampon sınırın altındaysa iş uca yalnız postalanır:
// yazan uç iş parçacığının yanıtını beklemez (yoğun bir ucun her yazmada gecikmesi, binlerce
// küçük iletide toplanırdı). Akış yazılamaz olduysa ya da tampon doluysa uçta, yanıtıyla.
Gorev<Bos> akisa_koy(std::shared_ptr<ic::AkisTutamak> t, ic::GonderimParcasi veri, bool son) {
  if (veri.empty() && !son) co_return Bos{};
  // bitis_istendi is the handle's own mark, set before the endpoint sees the end, so a write after
  // the end is refused here at once.
  if (t->bitis_istendi) co_return Hata("akış bitirildi");
  if (son) t->bitis_istendi = true;
  auto& sayac = *t->gonderim;
  const std::uint64_t n = veri.size();
  // Adding before testing reserves the room, so two concurrent writers cannot both count on the
  // same space. With 3 MiB pending, a 2 MiB write sees 5 and takes the waiting path below.
  const std::uint64_t once = sayac.bekleyen.fetch_add(n);
  if (!sayac.yazilamaz.load() && once + n <= ic::AKIS_TAMPON_SINIRI) {
    ic::ucta_isle(uc_c(t->uc), [bp = t->b, id = t->kimlik, veri = std::move(veri), son]() mutable {
      auto* bc = bp->cekirdek;
      ic::AkisCekirdek* a = bc ? bc->akis(id) : nullptr;
      // Bu arada yazılamaz olduysa baytlar atılır; sonraki işlem (ya da alınma beklemesi) hatayı görür.
      if (!a || bc->durum != BaglantiCekirdek::Durum::Kurulu || a->gonderme_sifirlandi || a->durdurma_kodu ||
          a->fin_istendi)
        return;
      if (!veri.empty()) {
        a->yazilan += veri.size();
        a->parcalar.push_back(std::move(veri));
      }
      if (son) a->fin_istendi = true;
      bc->akisi_kuyruga(*a);
      bc->kirlet();
    });
    co_return Bos{};
  }
  // (g++ 12: co_await ifadesinde geçici lambda kurulmaz; önce adlı değişkene.)
  auto uc_isi = [kopya = std::move(veri), son](BaglantiCekirdek& bc, ic::AkisCekirdek& a, IslemP<Bos> is) mutable {
    if (a.durdurma_kodu)
      return is->tamamla(Hata(fmt::format("akış karşı tarafça durduruldu (kod {})", *a.durdurma_kodu)));
    if (a.gonderme_sifirlandi) return is->tamamla(Hata("akış sıfırlandı"));
    if (a.fin_istendi) return is->tamamla(Hata("akış bitirildi"));
    if (bc.durum != BaglantiCekirdek::Durum::Kurulu) return is->tamamla(bc.kapanma_hatasi());
    if (!kopya.empty()) {
      a.yazilan += kopya.size();
      a.parcalar.push_back(std::move(kopya));
    }
    if (son) a.fin_istendi = true;
    bc.akisi_kuyruga(a);
    bc.kirlet();
    // The data is already queued at this point; only the answer waits, until yazanlari_uyandir
    // sees enough acknowledgements or an error.
    if (a.yazilan - a.onaylanan <= ic::AKIS_TAMPON_SINIRI) return is->tamamla(Bos{});
    kuyruga_bekle(a.yazma_bekleyenler, is);
  };
  co_return co_await akista<Bos>(t, std::move(uc_isi));
}

}  // namespace

// The bytes are copied during the call itself, before any waiting, so the caller's memory need not
// outlive it. The sahipli_yaz forms move their argument and avoid this copy.
Gorev<Bos> GondermeAkisi::yaz(std::span<const std::uint8_t> veri) {
  return akisa_koy(t_, ic::GonderimParcasi{std::vector<std::uint8_t>(veri.begin(), veri.end()), {}}, false);
}

Gorev<Bos> GondermeAkisi::sahipli_yaz(std::vector<std::uint8_t> veri) {
  return akisa_koy(t_, ic::GonderimParcasi{std::move(veri), {}}, false);
}

Gorev<Bos> GondermeAkisi::sahipli_yaz(AkisTamponu veri) { return akisa_koy(t_, ic::GonderimParcasi{{}, std::move(veri)}, false); }

Gorev<Bos> GondermeAkisi::bitirerek_yaz(AkisTamponu veri) { return akisa_koy(t_, ic::GonderimParcasi{{}, std::move(veri)}, true); }

// Opens a one-way stream, writes the data and ends it in a single trip to the endpoint thread. If
// no stream can be opened yet, the request waits in tek_acma with its data.
Gorev<Sonuc<GondermeAkisi>> Baglanti::tek_yonlu_gonder(AkisTamponu veri, std::int32_t oncelik,
                                                       std::vector<std::uint8_t> kopya,
                                                       std::chrono::nanoseconds kopya_gecikmesi) {
  struct Yuk {
    ic::GonderimParcasi veri;
    std::int32_t oncelik = 0;
    std::vector<std::uint8_t> kopya;
    ngtcp2_duration gecikme = 0;
  };
  // Shared because AkisTamponu can be moved but not copied, while the nested lambdas all need the
  // same load.
  auto yuk = std::make_shared<Yuk>();
  yuk->veri.tampon = std::move(veri);
  yuk->oncelik = oncelik;
  yuk->kopya = std::move(kopya);
  // A negative delay is treated as zero.
  yuk->gecikme = static_cast<ngtcp2_duration>(std::max<std::int64_t>(0, kopya_gecikmesi.count()));
  using T = Sonuc<GondermeAkisi>;
  return ic::baglantida<T>(*this, [yuk](BaglantiCekirdek& bc, IslemP<T> dis) {
    // Akış açılınca (hemen ya da kredi gelince) uç iş parçacığında yazılır.
    auto acilis = std::make_shared<ic::Islem<T>>();
    auto* b = &bc;
    acilis->bitir_ = [yuk, dis, b](T s) {
      if (!s) return dis->tamamla(std::move(s));
      ic::AkisCekirdek* a = b->akis(s->kimlik());
      if (!a) return dis->tamamla(Hata("akış açılamadı"));
      // Set before akisi_kuyruga, which picks the list by priority. The stream is new and not
      // queued yet, so no removal is needed.
      a->oncelik = yuk->oncelik;
      const std::uint64_t n = yuk->veri.size();
      if (n > 0) {
        a->gonderim->bekleyen += n;
        a->yazilan += n;
        a->parcalar.push_back(std::move(yuk->veri));
      }
      a->fin_istendi = true;
      // Marks the handle as well, so a later yaz is refused and a later bitir does not ask for the
      // end again.
      s->t_->bitis_istendi = true;
      if (!yuk->kopya.empty())
        b->gecikmeli_dg.push_back({ic::simdi() + yuk->gecikme, a->id, std::move(yuk->kopya)});
      b->akisi_kuyruga(*a);
      b->kirlet();
      if (a->yazilan - a->onaylanan <= ic::AKIS_TAMPON_SINIRI) return dis->tamamla(std::move(s));
      // Tampon sınırını aşan veri: karşı aldıkça (`bitirerek_yaz` gibi).
      auto yer = std::make_shared<ic::Islem<Bos>>();
      yer->bitir_ = [dis, akis = std::move(*s)](Bos r) mutable {
        if (!r) return dis->tamamla(r.hata());
        dis->tamamla(std::move(akis));
      };
      ic::kuyruga_bekle(a->yazma_bekleyenler, yer);
      // yer holds dis through bitir_; a strong pointer back from iptal_ would form a cycle and
      // keep both alive. This also redirects cancellation from the finished opening to the current
      // wait.
      std::weak_ptr<ic::Islem<Bos>> w = yer;
      dis->iptal_ = [w] {
        if (auto y = w.lock()) y->iptal();
      };
    };
    // Queued before trying to open, so earlier requests go first and this one keeps its place if
    // opening fails.
    ic::kuyruga_bekle(bc.tek_acma, acilis);
    std::weak_ptr<ic::Islem<T>> w = acilis;
    dis->iptal_ = [w] {
      if (auto a = w.lock()) a->iptal();
    };
    bc.akis_acma_dene();
  });
}

Gorev<Bos> GondermeAkisi::bitir() {
  // Bitiş bir kez istenir; yinelenen istek bir şey yapmaz.
  if (t_->bitis_istendi) {
    return akista<Bos>(t_, [](BaglantiCekirdek&, ic::AkisCekirdek& a, IslemP<Bos> is) {
      if (a.gonderme_sifirlandi) return is->tamamla(Hata("akış sıfırlandı"));
      is->tamamla(Bos{});
    });
  }
  return akisa_koy(t_, ic::GonderimParcasi{}, true);
}

// Joins the queue first and then has the state examined, so a stream that is already fully
// acknowledged or has failed is answered at once.
Gorev<Bos> GondermeAkisi::alinmasini_bekle() {
  return akista<Bos>(t_, [](BaglantiCekirdek& bc, ic::AkisCekirdek& a, IslemP<Bos> is) {
    kuyruga_bekle(a.alinma_bekleyenler, is);
    bc.yazanlari_uyandir(a);
  });
}

void GondermeAkisi::sifirla(std::uint64_t kod) {
  // Kapanmış akışın sıfırlanacak bir şeyi yoktur (uçta da hiçbir şey yapmazdı): uca gidilmez.
  if (t_->gonderim->kapandi.load(std::memory_order_acquire)) return;
  akista_hemen(t_, [kod](BaglantiCekirdek& bc, ic::AkisCekirdek& a) {
    if (a.gonderme_sifirlandi || a.kapandi) return;
    // Set before yazanlari_uyandir, which reads it to fail the waiting writers.
    a.gonderme_sifirlandi = true;
    ngtcp2_conn_shutdown_stream_write(bc.conn, a.id, kod);
    bc.onay_tutmayi_bitir();
    bc.akisi_kuyruktan(a);
    bc.yazanlari_uyandir(a);
    bc.kirlet();
  });
}

// The callback runs on the endpoint thread and is called at once with the current onaylanan, so
// acknowledgements from before registration are not missed. An empty function removes it.
void GondermeAkisi::onay_izle(std::function<void(std::uint64_t)> kanca) {
  akista_hemen(t_, [kanca = std::move(kanca)](BaglantiCekirdek&, ic::AkisCekirdek& a) mutable {
    a.onay_kancasi = std::move(kanca);
    if (a.onay_kancasi) a.onay_kancasi(a.onaylanan);
  });
}

// Leaves the old list before the priority changes and then joins the end of the new one; a stream
// that was not queued only takes the new value.
void GondermeAkisi::oncelik_ver(std::int32_t oncelik) {
  akista_hemen(t_, [oncelik](BaglantiCekirdek& bc, ic::AkisCekirdek& a) {
    bool kuyrukta = a.kuyrukta;
    bc.akisi_kuyruktan(a);
    a.oncelik = oncelik;
    if (kuyrukta) bc.akisi_kuyruga(a);
  });
}

namespace {

// The memory behind tampon must stay valid until the result arrives, since the endpoint thread
// writes into it.
Gorev<Sonuc<std::size_t>> uctan_oku(const std::shared_ptr<ic::AkisTutamak>& t, std::span<std::uint8_t> tampon) {
  return akista<Sonuc<std::size_t>>(
      t, [tampon](BaglantiCekirdek& bc, ic::AkisCekirdek& a, IslemP<Sonuc<std::size_t>> is) {
        // A read that gets this far means the cache handed over at acceptance has been used up, so
        // its credit is now due.
        bc.teslim_kredisini_ver(a);
        if (a.okuma_bekleyen) return is->tamamla(Hata("akış zaten okunuyor"));
        if (a.okuma_durduruldu) return is->tamamla(Hata("akış durduruldu"));
        a.okuma_bekleyen = is;
        a.okuma_tamponu = tampon;
        auto* ap = &a;
        std::weak_ptr<ic::Islem<Sonuc<std::size_t>>> w = is;
        // Cancels only if this very read is still waiting; a completed read, or a newer one in its
        // place, is left alone.
        is->iptal_ = [ap, w] {
          auto i = w.lock();
          if (!i || ap->okuma_bekleyen != i) return;
          ap->okuma_bekleyen.reset();
          i->tamamla(ic::iptal_hatasi());
        };
        bc.okuyani_uyandir(a);
      });
}

std::size_t onbellekten_ver(ic::AkisTutamak& t, std::span<std::uint8_t> tampon) {
  const std::size_t n = std::min(tampon.size(), t.onbellek.size() - t.onbellek_bas);
  std::memcpy(tampon.data(), t.onbellek.data() + t.onbellek_bas, n);
  t.onbellek_bas += n;
  return n;
}

}  // namespace

// Small reads fetch ahead into the cache. A 10-byte read on an empty cache asks for up to 16384
// bytes; if all arrive, the other 16374 serve later reads without another trip. Reads of
// KUCUK_OKUMA or more go straight into the caller's buffer.
Gorev<Sonuc<std::size_t>> AlmaAkisi::oku(std::span<std::uint8_t> tampon) {
  // Tutamak bekleme boyunca yaşar: önbellek onun içindedir.
  const auto t = t_;
  if (tampon.empty()) co_return std::size_t{0};
  if (t->onbellek_bas < t->onbellek.size()) co_return onbellekten_ver(*t, tampon);
  if (tampon.size() >= ic::KUCUK_OKUMA) co_return co_await uctan_oku(t, tampon);
  t->onbellek.resize(ic::ONBELLEK_BOYU);
  t->onbellek_bas = 0;
  auto n = co_await uctan_oku(t, t->onbellek);
  // Cut to what really arrived, or to nothing on error, so the filler bytes from the earlier
  // resize are not served as data.
  t->onbellek.resize(n ? *n : 0);
  if (!n || *n == 0) co_return n;
  co_return onbellekten_ver(*t, tampon);
}

// Gives the whole content without copying, provided nothing has been read from the cache yet. The
// view points into the handle's cache, so it must not be used after the handle is gone.
std::optional<std::span<const std::uint8_t>> AlmaAkisi::eldeki_tamami() const {
  if (!t_ || !t_->hepsi_teslim || t_->onbellek_bas != 0) return std::nullopt;
  return std::span<const std::uint8_t>(t_->onbellek);
}

// Credit for bytes delivered earlier is settled even if the stream is already stopped or closed.
// Unread data is then dropped, its connection window returned, and a waiting reader gets an error.
void AlmaAkisi::durdur(std::uint64_t kod) {
  akista_hemen(t_, [kod](BaglantiCekirdek& bc, ic::AkisCekirdek& a) {
    bc.teslim_kredisini_ver(a);
    if (a.okuma_durduruldu || a.kapandi) return;
    a.okuma_durduruldu = true;
    ngtcp2_conn_shutdown_stream_read(bc.conn, a.id, kod);
    bc.onay_tutmayi_bitir();
    if (a.gelen_bayt) ngtcp2_conn_extend_max_offset(bc.conn, a.gelen_bayt);
    a.gelen.clear();
    a.gelen_bayt = 0;
    a.gelen_ic = 0;
    if (a.okuma_bekleyen) {
      auto is = std::move(a.okuma_bekleyen);
      is->tamamla(Hata("akış durduruldu"));
    }
    bc.uzak_tek_bitti(a);
    bc.kirlet();
  });
}

}  // namespace kestrova
