/*
 * Pairs approval requests with answers that arrive on other threads. onay_iste stores a one-shot
 * result under a new id and publishes an event; onay_yanitla takes the entry out by id and
 * delivers the answer, while dropping an unanswered OnayYaniti withdraws it through geri_cek. Both
 * must erase the entry from bekleyenler_ under its lock, so only the first of them takes effect.
 */
#include "kestrova/boru/onay_masasi.hpp"

namespace kestrova {

struct OnayTekAtisi {
  std::mutex kilit;
  // Outer level empty means undecided. Outer level filled with an empty inner value means the
  // request ended without an answer.
  std::optional<std::optional<bool>> sonuc;
  std::function<void(std::optional<bool>)> bekleyen;

  // İlk çağrı sonucu verir; sonrakiler yok sayılır.
  void ver(std::optional<bool> deger) {
    std::function<void(std::optional<bool>)> f;
    {
      std::lock_guard k(kilit);
      if (sonuc) return;
      sonuc = deger;
      f = std::move(bekleyen);
    }
    // Called after the lock is released, because the callback may drop its OnayYaniti, and birak
    // locks the same mutex.
    if (f) f(deger);
  }
};

OnayYaniti::OnayYaniti(OnayYaniti&& o) noexcept
    : masa_(std::move(o.masa_)), kimlik_(o.kimlik_), atis_(std::move(o.atis_)) {
  o.kimlik_ = 0;
}

OnayYaniti& OnayYaniti::operator=(OnayYaniti&& o) noexcept {
  if (this != &o) {
    birak();
    masa_ = std::move(o.masa_);
    kimlik_ = o.kimlik_;
    atis_ = std::move(o.atis_);
    o.kimlik_ = 0;
  }
  return *this;
}

OnayYaniti::~OnayYaniti() { birak(); }

void OnayYaniti::birak() {
  if (!atis_) return;
  bool yanitlandi = false;
  {
    std::lock_guard k(atis_->kilit);
    yanitlandi = atis_->sonuc.has_value();
    atis_->bekleyen = nullptr;
  }
  if (!yanitlandi && kimlik_ != 0) {
    if (auto m = masa_.lock()) m->geri_cek(kimlik_);
  }
  atis_.reset();
}

void OnayYaniti::sonucta(std::function<void(std::optional<bool>)> f) {
  std::optional<bool> hazir;
  {
    std::lock_guard k(atis_->kilit);
    // Checking and storing under one lock leaves no gap in which ver could set the result and miss
    // the callback.
    if (!atis_->sonuc) {
      atis_->bekleyen = std::move(f);
      return;
    }
    hazir = *atis_->sonuc;
  }
  f(hazir);
}

OnayYaniti OnayMasasi::onay_iste(std::string ad, std::uint32_t numara) {
  OnayYaniti y;
  y.atis_ = std::make_shared<OnayTekAtisi>();
  if (tepsi_sayisi_.load() == 0) {
    y.atis_->sonuc = std::optional<bool>();
    return y;
  }
  // The first id is 0 + 1 = 1, which keeps 0 free for requests that never entered the desk.
  const std::uint64_t kimlik = sonraki_kimlik_.fetch_add(1) + 1;
  y.masa_ = weak_from_this();
  y.kimlik_ = kimlik;
  {
    std::lock_guard k(bekleyen_kilidi_);
    // Must precede yayinla: an answer may come as soon as the event is out, and onay_yanitla
    // ignores ids it cannot find.
    bekleyenler_.emplace(kimlik, y.atis_);
  }
  yayinla(OnayOlayi{kimlik, std::move(ad), numara});
  return y;
}

void OnayMasasi::onay_yanitla(std::uint64_t kimlik, bool izin) {
  std::shared_ptr<OnayTekAtisi> atis;
  {
    std::lock_guard k(bekleyen_kilidi_);
    auto it = bekleyenler_.find(kimlik);
    if (it == bekleyenler_.end()) return;
    atis = std::move(it->second);
    bekleyenler_.erase(it);
  }
  atis->ver(izin);
}

void OnayMasasi::geri_cek(std::uint64_t kimlik) {
  {
    std::lock_guard k(bekleyen_kilidi_);
    // Nothing erased means onay_yanitla got there first, so no withdrawal is announced.
    if (bekleyenler_.erase(kimlik) == 0) return;
  }
  yayinla(OnayOlayi{kimlik, std::string(), ONAY_IPTALI});
}

void OnayMasasi::yayinla(const OnayOlayi& olay) {
  std::shared_ptr<Yayin<OnayOlayi>> y;
  {
    std::lock_guard k(yayin_kilidi_);
    // The copied pointer keeps the broadcast alive while gonder runs outside the lock.
    y = yayin_;
  }
  if (y) y->gonder(olay);
}

std::shared_ptr<Yayin<OnayOlayi>::Alici> OnayMasasi::onay_olaylarina_abone_ol() {
  std::lock_guard k(yayin_kilidi_);
  if (!yayin_) yayin_ = std::make_shared<Yayin<OnayOlayi>>(ONAY_YAYINI_ODASI);
  return yayin_->abone_ol();
}

}  // namespace kestrova
