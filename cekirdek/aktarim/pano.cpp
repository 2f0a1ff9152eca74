/*
 * Polls the local clipboard on a detached thread and exchanges changes with the session through
 * two mutex-guarded queues. Each turn first applies what arrived in gelenler and remembers it in
 * PanoIzleyici, and only then reads the clipboard and queues at most one local change. That order
 * matters: the remembered digest and paths are what stop a received item from being sent back. The
 * thread ends through the dur flag or through closed channels, and closing also cuts its wait
 * short.
 */
#include "cekirdek/aktarim/pano.hpp"

#include <algorithm>
#include <thread>

namespace kestrova {

namespace fs = std::filesystem;

// --- Kanal ---

bool PanoKanali::gonder(PanoDegisikligi d) {
  std::function<void()> u;
  {
    std::lock_guard k(kilit_);
    if (kapali_) return false;
    kuyruk_.push_back(std::move(d));
    // The waker is copied under the lock but called after it is released: a waker that calls back
    // into this channel would otherwise deadlock on the non-recursive mutex.
    u = uyandirici_;
  }
  // al and kapanmayi_bekle wait on the same condition, so waking just one thread could pick the
  // one that takes no item.
  kosul_.notify_all();
  if (u) u();
  return true;
}

std::optional<PanoDegisikligi> PanoKanali::hemen_al() {
  std::lock_guard k(kilit_);
  if (kuyruk_.empty()) return std::nullopt;
  PanoDegisikligi d = std::move(kuyruk_.front());
  kuyruk_.pop_front();
  return d;
}

std::optional<PanoDegisikligi> PanoKanali::al(std::chrono::nanoseconds sure) {
  std::unique_lock k(kilit_);
  // A closed channel still hands out what was queued before closing; the result is empty only when
  // the queue is.
  kosul_.wait_for(k, sure, [&] { return !kuyruk_.empty() || kapali_; });
  if (kuyruk_.empty()) return std::nullopt;
  PanoDegisikligi d = std::move(kuyruk_.front());
  kuyruk_.pop_front();
  return d;
}

void PanoKanali::kapat() {
  std::function<void()> u;
  {
    std::lock_guard k(kilit_);
    kapali_ = true;
    u = uyandirici_;
  }
  kosul_.notify_all();
  if (u) u();
}

bool PanoKanali::kapali() const {
  std::lock_guard k(kilit_);
  return kapali_;
}

bool PanoKanali::bitti() const {
  std::lock_guard k(kilit_);
  return kapali_ && kuyruk_.empty();
}

bool PanoKanali::kapanmayi_bekle(std::chrono::nanoseconds sure) {
  std::unique_lock k(kilit_);
  // A new item wakes this wait too, but the predicate looks only at kapali_, so it goes back to
  // sleep for the remaining time.
  return kosul_.wait_for(k, sure, [&] { return kapali_; });
}

// Items already queued do not trigger the new waker, so the receiver should check the queue after
// installing it. A replaced waker may still run once, if gonder or kapat had already copied it.
void PanoKanali::uyandirici_kur(std::function<void()> u) {
  std::lock_guard k(kilit_);
  uyandirici_ = std::move(u);
}

// --- Bellek panosu ---

std::optional<PanoIcerigi> BellekPanosu::pano_oku() {
  std::lock_guard k(kilit_);
  return icerik_;
}
void BellekPanosu::pano_yaz(const PanoIcerigi& icerik) {
  std::lock_guard k(kilit_);
  icerik_ = icerik;
  dosyalar_.clear();
  ++yazma_;
}
std::vector<std::string> BellekPanosu::dosya_listesini_oku() {
  std::lock_guard k(kilit_);
  return dosyalar_;
}
void BellekPanosu::dosya_listesini_yaz(const std::vector<std::string>& yollar) {
  std::lock_guard k(kilit_);
  dosyalar_ = yollar;
  icerik_.reset();
  ++yazma_;
}
std::size_t BellekPanosu::yazma_sayisi() const {
  std::lock_guard k(kilit_);
  return yazma_;
}

// --- Kurallar ---

Bayt32 pano_ozeti(const PanoIcerigi& icerik) { return pano_icerigi_ozeti(icerik); }

std::optional<Bayt32> pano_ozeti_al(const std::optional<PanoIcerigi>& icerik) {
  if (!icerik) return std::nullopt;
  return pano_ozeti(*icerik);
}

namespace {
// Counts code points in UTF-8 by skipping continuation bytes (10xxxxxx): "aş" is 61 C5 9F, where
// 9F & C0 equals 80, so three bytes count as 2.
std::size_t karakter_sayisi(std::string_view s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}
}  // namespace

bool pano_degisti_mi(std::optional<Bayt32>& son_ozet, const std::optional<PanoIcerigi>& icerik) {
  if (!icerik) {
    // "Okundu, boştu": ilk okuma yapılmış sayılır, böylece boş panoyla başlayan oturumda ilk
    // kopyalanan da gönderilir. (Sıfır özet gerçek bir SHA-256 ile çakışmaz.)
    if (!son_ozet) son_ozet = Bayt32{};
    return false;
  }
  const Bayt32 ozet = pano_ozeti(*icerik);
  // The first content seen only sets the baseline and is not sent.
  if (!son_ozet) {
    son_ozet = ozet;
    return false;
  }
  const bool ayni = *son_ozet == ozet;
  // The digest is stored before the size checks, so content over the limit is judged once and then
  // counts as unchanged.
  son_ozet = ozet;
  if (ayni) return false;
  if (const auto* r = icerik->al<PanoIcerigi::Resim>()) return !r->png.empty() && r->png.size() <= PANO_RESIM_SINIRI;
  if (const auto* m = icerik->al<PanoIcerigi::Metin>()) {
    const std::size_t n = karakter_sayisi(m->metin);
    return n >= 1 && n <= PANO_METIN_SINIRI;
  }
  return false;
}

std::vector<fs::path> kanonik_yollar(const std::vector<std::string>& yollar) {
  std::vector<fs::path> r;
  r.reserve(yollar.size());
  for (const auto& y : yollar) {
    std::error_code ec;
    // canonical needs the path to exist. Otherwise "/yok/./a/" is rebuilt from "/" plus "yok",
    // ".", "a" and an empty part, giving "/yok/a". Either way each input yields one result, in the
    // same order.
    fs::path k = fs::canonical(fs::path(y), ec);
    if (!ec) {
      r.push_back(std::move(k));
      continue;
    }
    // Çözülemeyen yol kendi parçalarından: kök olduğu gibi, boş ve "." parçalar düşer, ".." kalır.
    const fs::path p(y);
    fs::path yeni = p.root_path();
    for (const auto& parca : p.relative_path()) {
      if (parca.empty() || parca == ".") continue;
      yeni /= parca;
    }
    r.push_back(std::move(yeni));
  }
  return r;
}

namespace {
// Sorting makes the comparison independent of order, so {b, a} equals {a, b}.
std::vector<fs::path> sirali_kanonik(const std::vector<std::string>& liste) {
  auto v = kanonik_yollar(liste);
  std::sort(v.begin(), v.end());
  return v;
}
}  // namespace

void yazdigimiz_listeyi_kaydet(PanoIzleyici& iz, const std::vector<std::string>& liste) {
  auto v = sirali_kanonik(liste);
  // yazilanlar only grows, so files from earlier transfers are still recognised as ours.
  for (const auto& p : v) iz.yazilanlar.insert(p);
  iz.son_liste = std::move(v);
}

// A list counts as changed only if it differs from the last one, is not empty, is not the first
// one read and holds at least one path we did not write. After writing {a, b, c}, reading {b} is
// not a change, but {b, x} is. An empty list is stored too, so {x}, then {}, then {x} reports the
// last one again.
bool dosya_listesi_degisti_mi(PanoIzleyici& iz, const std::vector<std::string>& liste) {
  auto v = sirali_kanonik(liste);
  bool degisti;
  if (iz.son_liste && *iz.son_liste == v) {
    degisti = false;
  } else if (!iz.yazilanlar.empty() && !v.empty() &&
             std::all_of(v.begin(), v.end(), [&](const fs::path& p) { return iz.yazilanlar.count(p) > 0; })) {
    degisti = false;
  } else {
    degisti = iz.son_liste.has_value() && !v.empty();
  }
  iz.son_liste = std::move(v);
  return degisti;
}

bool pano_turu(PanoIzleyici& iz, PanoErisimi& pano, PanoKanali& yerel_degisiklikler, PanoKanali& gelenler) {
  while (auto d = gelenler.hemen_al()) {
    if (auto* dosyalar = std::get_if<PanoDegisikligi::Dosyalar>(&d->deger)) {
      pano.dosya_listesini_yaz(dosyalar->yollar);
      yazdigimiz_listeyi_kaydet(iz, dosyalar->yollar);
      // Writing files can change what pano_oku returns, so that content is read back and its
      // digest remembered, or it could be taken for a local copy below.
      if (auto c = pano.pano_oku()) iz.son_ozet = pano_ozeti(*c);
    } else {
      const auto& c = std::get<PanoIcerigi>(d->deger);
      pano.pano_yaz(c);
      iz.son_ozet = pano_ozeti(c);
    }
  }
  auto liste = pano.dosya_listesini_oku();
  if (dosya_listesi_degisti_mi(iz, liste)) {
    // Returning here leaves son_ozet untouched, so content that changed in the same turn is still
    // noticed in the next one.
    return yerel_degisiklikler.gonder(PanoDegisikligi{PanoDegisikligi::Dosyalar{std::move(liste)}});
  }
  auto c = pano.pano_oku();
  if (pano_degisti_mi(iz.son_ozet, c)) return yerel_degisiklikler.gonder(PanoDegisikligi{std::move(*c)});
  // With nothing to send, a closed outgoing channel still has to end the watcher.
  return !yerel_degisiklikler.kapali();
}

void pano_izleyicisi(std::shared_ptr<PanoErisimi> pano, std::shared_ptr<PanoKanali> yerel_degisiklikler,
                     std::shared_ptr<PanoKanali> gelenler, std::shared_ptr<std::atomic<bool>> dur,
                     PanoIzleyiciAyari ayar) {
  if (!pano) return;
  // Turlar arası bekleme, oturum kanalları kapatınca hemen biter: oturum sonunda iş parçacığı
  // beklemeden çıkar (bırakılmış bir iş parçacığı süreç kapanırken hâlâ uyuyor olmasın).
  if (!ayar.uyu) ayar.uyu = [pano, gelenler](std::chrono::milliseconds s) { pano->degisimi_bekle(*gelenler, s); };
  // The state lives as long as this thread, so each new watcher takes a fresh baseline from its
  // first turn.
  PanoIzleyici iz;
  while (!dur->load()) {
    if (!pano_turu(iz, *pano, *yerel_degisiklikler, *gelenler)) break;
    ayar.uyu(PANO_TUR_ARALIGI);
    if (gelenler->kapali()) break;
  }
}

Bos pano_iscisini_baslat(std::shared_ptr<PanoErisimi> pano, std::shared_ptr<PanoKanali> yerel_degisiklikler,
                         std::shared_ptr<PanoKanali> gelenler, std::shared_ptr<std::atomic<bool>> dur,
                         PanoIzleyiciAyari ayar) {
  try {
    // The thread is detached and never joined, so it receives its own shared pointers, which keep
    // the clipboard, channels and flag alive after the caller lets go. std::thread throws
    // system_error when no thread can be created, and that becomes the returned error.
    std::thread(pano_izleyicisi, std::move(pano), std::move(yerel_degisiklikler), std::move(gelenler), std::move(dur),
                std::move(ayar))
        .detach();
  } catch (const std::system_error& e) {
    return basarisiz(Hata(std::string("pano işçisi başlatılamadı: ") + e.what()));
  }
  return {};
}

}  // namespace kestrova
