/*
 * Runs the viewer window's state: session events arrive through a locked queue, images are applied
 * to son_kare, local input is sent to the host, and the window is painted. An image passes from
 * son_kare to a scaled cache and then to the window surface. Change traces record which parts of
 * the later stages are out of date, so a small difference costs a small repaint. Event handlers
 * only request a paint with a scope; cizim_isle consumes the scope and chooses a partial or full
 * one. The handlers share one Goruntuleyici without locking, so they must not run concurrently.
 */
#include "kestrova/goruntuleyici/goruntuleyici.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fmt/core.h>

#include "cekirdek/goruntu/cozucu.hpp"
#include "cekirdek/goruntu/olcekleme.hpp"
#include "cekirdek/tel/bellek.hpp"
#include "cekirdek/tel/isciler.hpp"
#include "cekirdek/tel/kimlik.hpp"
#include "cekirdek/tel/olcum_izi.hpp"
#include "kestrova/kayitlar/metinler_platform.hpp"

namespace kestrova {

namespace go = goruntuleyici_olayi;
namespace ok = oturum_komutu;
namespace po = pencere_olayi;

// Process-wide value holding width and height packed in one atomic, so a reader cannot see the
// width of one monitor with the height of another. It is 0 until pencere_ac stores a hint.
std::atomic<uint64_t>& goruntu_boyutu_ipucu() {
  static std::atomic<uint64_t> deger{0};
  return deger;
}

// --- Resimler ---

bool resme_uygula(std::optional<Resim>& hedef, Resim&& gelen) {
  if (!gelen.fark()) {
    hedef = std::move(gelen);
    return true;
  }
  // A difference only makes sense on a complete image of the same size. Otherwise the target is
  // left untouched and the caller is told to drop the difference.
  if (!hedef || hedef->genislik != gelen.genislik || hedef->yukseklik != gelen.yukseklik ||
      hedef->pikseller.size() != static_cast<std::size_t>(hedef->genislik) * hedef->yukseklik || hedef->fark())
    return false;
  return farki_uygula(hedef->pikseller, hedef->genislik, hedef->yukseklik, gelen.kopyalar, gelen.hucreler,
                      gelen.pikseller);
}

bool resimleri_birlestir(Resim& eski, Resim&& yeni) {
  // A complete image, or one of another size, makes the waiting one worthless and takes its place.
  if (!yeni.fark() || eski.genislik != yeni.genislik || eski.yukseklik != yeni.yukseklik) {
    eski = std::move(yeni);
    return true;
  }
  if (!eski.fark()) {
    (void)farki_uygula(eski.pikseller, eski.genislik, eski.yukseklik, yeni.kopyalar, yeni.hucreler, yeni.pikseller);
    return true;
  }
  // Copies read from the image as it stands after eski has been applied. That image does not exist
  // here, only its changed cells, so the two must stay separate. Nothing has been moved out of
  // yeni at this point.
  if (!yeni.kopyalar.empty()) return false;
  farklari_birlestir(eski.genislik, eski.yukseklik, eski.hucreler, eski.pikseller, yeni.hucreler, yeni.pikseller);
  return true;
}

// --- Değişim izi ---

void DegisimIzi::boyutla(uint32_t w, uint32_t h) {
  iz_.boyutla(w, h);
  // One box per cell, indexed like the cells of iz_. A box has meaning only while its cell is in
  // the trace, so old contents need no clearing.
  kutular_.resize(iz_.hucre_sayisi());
}

void DegisimIzi::kutuya_ekle(uint32_t i, Kutu k) {
  Kutu& b = kutular_[i];
  // For a cell new to the trace the stored box is stale and is overwritten; joining with it would
  // bring back an area from an earlier round. For a known cell the box grows to cover both.
  if (iz_.hucre_ekle(i)) {
    b = k;
    return;
  }
  b = {std::min(b.x0, k.x0), std::min(b.y0, k.y0), std::max(b.x1, k.x1), std::max(b.y1, k.y1)};
}

void DegisimIzi::alan_ekle(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  const uint32_t W = genislik(), H = yukseklik();
  if (tam() || w == 0 || h == 0 || x >= W || y >= H) return;
  // The sum is made in 64 bits, so a large x + w is clipped to the image instead of wrapping round
  // to a small value.
  const auto x1 = static_cast<uint32_t>(std::min<uint64_t>(W, uint64_t{x} + w));
  const auto y1 = static_cast<uint32_t>(std::min<uint64_t>(H, uint64_t{y} + h));
  const uint32_t sutun = iz_.sutun_sayisi();
  // x1 and y1 are exclusive, hence the - 1. With cells of 64 pixels, for example, x = 60 and w =
  // 10 touch column 0 with 60..64 and column 1 with 64..70.
  for (uint32_t r = y / hucre_kenari; r <= (y1 - 1) / hucre_kenari; ++r)
    for (uint32_t c = x / hucre_kenari; c <= (x1 - 1) / hucre_kenari; ++c) {
      const HucreAlani a = hucre_alani(W, H, r * sutun + c);
      kutuya_ekle(r * sutun + c, {std::max(x, a.x), std::max(y, a.y), std::min(x1, a.x + a.w), std::min(y1, a.y + a.h)});
    }
}

void DegisimIzi::hucre_ekle(uint32_t i) {
  if (tam() || i >= iz_.hucre_sayisi()) return;
  const HucreAlani a = hucre_alani(genislik(), yukseklik(), i);
  kutuya_ekle(i, {a.x, a.y, a.x + a.w, a.y + a.h});
}

// Passes staleness on through a copy: where the source was out of date, the copied pixels are too.
// The source keeps its own mark. A stale 10..20 inside a copy from x = 0 to x = 200 also marks
// 210..220.
void DegisimIzi::kopyayla_tasi(const Kopya& k) {
  if (bos() || tam() || k.genislik == 0 || k.yukseklik == 0) return;
  const uint64_t kx1 = uint64_t{k.kaynak_x} + k.genislik, ky1 = uint64_t{k.kaynak_y} + k.yukseklik;
  for (const uint32_t i : iz_.hucreler()) {  // kopyası: eklenenler izi büyütür, yalnız öncekiler taşınır
    const Kutu b = kutular_[i];
    // Clipping to the source first keeps ax - kaynak_x and ay - kaynak_y from going below zero in
    // unsigned arithmetic.
    const uint64_t ax = std::max<uint64_t>(b.x0, k.kaynak_x), ay = std::max<uint64_t>(b.y0, k.kaynak_y);
    const uint64_t bx = std::min<uint64_t>(b.x1, kx1), by = std::min<uint64_t>(b.y1, ky1);
    if (ax >= bx || ay >= by) continue;
    alan_ekle(static_cast<uint32_t>(ax - k.kaynak_x + k.hedef_x), static_cast<uint32_t>(ay - k.kaynak_y + k.hedef_y),
              static_cast<uint32_t>(bx - ax), static_cast<uint32_t>(by - ay));
  }
}

std::vector<DegisimIzi::Dikdortgen> DegisimIzi::dikdortgenler() const {
  // A full trace keeps no usable boxes, so the whole image is returned as one rectangle.
  if (tam()) return {{0, 0, genislik(), yukseklik()}};
  const uint32_t sutun = iz_.sutun_sayisi();
  std::vector<Dikdortgen> v;
  std::optional<uint32_t> onceki;  // son dikdörtgene kutusu en son katılan hücre
  for (const uint32_t i : iz_.hucreler()) {
    const Kutu& b = kutular_[i];
    // Column 0 may not join its predecessor: cell i - 1 is then the last cell of the row above, at
    // the other side of the image.
    const uint32_t hx0 = (i % sutun) * hucre_kenari;
    // Soldaki hücrenin kutusu bu hücreye dayanıyor, bunun kutusu da ona: tek dikdörtgen.
    if (onceki && *onceki + 1 == i && i % sutun != 0 && b.x0 == hx0 && v.back().x + v.back().w == hx0) {
      Dikdortgen& d = v.back();
      // The joined rectangle spans the rows of both boxes and may include unchanged pixels. They
      // are merely computed again with the same result.
      const uint32_t y0 = std::min(d.y, b.y0), y1 = std::max(d.y + d.h, b.y1);
      d = {d.x, y0, b.x1 - d.x, y1 - y0};
    } else {
      v.push_back({b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0});
    }
    onceki = i;
  }
  return v;
}

// Narrows each cell of a difference to the pixels that really differ. eski must be the image
// before the difference is applied, and the difference must carry no copies, because the cells are
// compared with eski directly. On false, kutular may already hold some boxes and has to be
// discarded.
bool degisen_kutular(const Resim& eski, const Resim& fark, std::vector<HucreIzi::Dikdortgen>& kutular) {
  const uint32_t w = eski.genislik, h = eski.yukseklik;
  if (fark.genislik != w || fark.yukseklik != h || eski.fark() || eski.pikseller.size() != std::size_t{w} * h)
    return false;
  // Partial cells at the right and bottom edges count as well: with 64 pixel cells a width of 100
  // gives two columns.
  const uint64_t adet = uint64_t{(w + hucre_kenari - 1) / hucre_kenari} * ((h + hucre_kenari - 1) / hucre_kenari);
  const uint32_t* p = fark.pikseller.data();
  // The cells' pixels lie back to back in the order of hucreler. kalan is checked before each cell
  // is read, so p stays inside the buffer even when the cell list claims more pixels than came.
  std::size_t kalan = fark.pikseller.size();
  for (uint32_t i : fark.hucreler) {
    if (i >= adet) return false;
    const HucreAlani a = hucre_alani(w, h, i);
    const uint32_t x0 = a.x, y0 = a.y, hw = a.w, hh = a.h;
    if (std::size_t{hw} * hh > kalan) return false;
    kalan -= std::size_t{hw} * hh;
    // An inverted, empty box: the first differing row replaces all four limits through min and
    // max.
    uint32_t bx0 = hw, bx1 = 0, by0 = hh, by1 = 0;
    for (uint32_t y = 0; y < hh; ++y, p += hw) {
      const uint32_t* e = eski.pikseller.data() + std::size_t{y0 + y} * w + x0;
      // Besides skipping equal rows cheaply, this guarantees a differing pixel in the row, which
      // is what stops the two unbounded loops below.
      if (std::memcmp(e, p, std::size_t{hw} * sizeof(uint32_t)) == 0) continue;
      uint32_t a = 0, b = hw;
      while (e[a] == p[a]) ++a;
      while (e[b - 1] == p[b - 1]) --b;
      bx0 = std::min(bx0, a);
      bx1 = std::max(bx1, b);
      by0 = std::min(by0, y);
      by1 = y + 1;
    }
    // by1 stays 0 when no row differed, so a cell sent again with the same content adds no box.
    if (by1 > by0) kutular.push_back({x0 + bx0, y0 + by0, bx1 - bx0, by1 - by0});
  }
  // Pixels left over mean that the cell list and the pixel data do not belong together.
  return kalan == 0;
}

// --- Olay kuyruğu ---

OlayKuyrugu::OlayKuyrugu(std::function<bool()> uyandir) : uyandir_(std::move(uyandir)) {}

void OlayKuyrugu::uyandirici_ayarla(std::function<bool()> uyandir) {
  std::lock_guard<std::mutex> k(m_);
  uyandir_ = std::move(uyandir);
}

// Returns nothing when the event was taken, and hands the event back when the queue is closed. The
// waker is called with the mutex held, so it must not call into this queue.
std::optional<GoruntuleyiciOlayi> OlayKuyrugu::gonder(GoruntuleyiciOlayi olay) {
  std::lock_guard<std::mutex> k(m_);
  if (kapali_) return olay;
  // Pencere geride kalırsa kareler birikmesin: kuyrukta henüz gösterilmemiş bir kare varsa yenisi
  // onunla birleşir (bütün resim onun yerini alır, fark onun üstüne yazılır; sayaç ikisini de sayar).
  if (auto* yeni = std::get_if<go::YeniKare>(&olay)) {
    // Searches from the newest event, and only the newest waiting image is tried. Merging past it
    // into an older one would apply the images out of order.
    for (auto it = olaylar_.rbegin(); it != olaylar_.rend(); ++it) {
      if (auto* eski = std::get_if<go::YeniKare>(&*it)) {
        // A refused merge leaves yeni->kare intact, so the event can still be appended below.
        if (!resimleri_birlestir(eski->kare, std::move(yeni->kare))) break;  // ayrı kalır
        // Counts how many images this event stands for beyond itself: after two more are merged in
        // it is 2, and the frame counters later add 3.
        eski->yerine_gecen += 1 + yeni->yerine_gecen;
        return std::nullopt;
      }
    }
  }
  olaylar_.push_back(std::move(olay));
  // One wake-up covers the events that gather until bosalt. The flag is set only when the waker
  // reports success, so a failed wake-up is tried again with the next queued event.
  if (!uyandirildi_ && uyandir_) uyandirildi_ = uyandir_();
  return std::nullopt;
}

std::size_t OlayKuyrugu::resim_sayisi() const {
  std::lock_guard<std::mutex> k(m_);
  return static_cast<std::size_t>(
      std::count_if(olaylar_.begin(), olaylar_.end(), [](const GoruntuleyiciOlayi& o) { return std::holds_alternative<go::YeniKare>(o); }));
}

std::deque<GoruntuleyiciOlayi> OlayKuyrugu::bosalt() {
  std::deque<GoruntuleyiciOlayi> d;
  bosalt(d);
  return d;
}

void OlayKuyrugu::bosalt(std::deque<GoruntuleyiciOlayi>& hedef) {
  std::lock_guard<std::mutex> k(m_);
  // Cleared under the same lock that takes the events, so an event arriving just afterwards
  // triggers a wake-up of its own and does not sit unnoticed.
  uyandirildi_ = false;
  // With an empty target the containers are simply exchanged. Otherwise the new events go behind
  // those still unprocessed, which keeps their order.
  if (hedef.empty()) {
    olaylar_.swap(hedef);
    return;
  }
  for (auto& o : olaylar_) hedef.push_back(std::move(o));
  olaylar_.clear();
}

void OlayKuyrugu::kapat() {
  std::lock_guard<std::mutex> k(m_);
  // From here on gonder returns events to the sender. Waiting events are dropped, and so is the
  // waker along with whatever it holds.
  kapali_ = true;
  olaylar_.clear();
  uyandir_ = nullptr;
}

bool OlayKuyrugu::kapali() const {
  std::lock_guard<std::mutex> k(m_);
  return kapali_;
}

std::optional<GoruntuleyiciOlayi> OlayVekili::gonder(GoruntuleyiciOlayi olay) const {
  // A missing queue behaves like a closed one: the sender gets the event back.
  if (!kuyruk_) return olay;
  return kuyruk_->gonder(std::move(olay));
}

std::optional<GoruntuleyiciOlayi> olay_gonder(const OlayVekili& vekil, GoruntuleyiciOlayi olay) {
  return vekil.gonder(std::move(olay));
}

// --- Yardımcılar ---

std::optional<uint64_t> boyut_ipucu_hesapla(const MonitorBilgisi& m) {
  const double s = m.olcek > 0 ? m.olcek : 1.0;
  const double w = std::round(m.genislik / s);
  // Works in logical pixels: 1920 x 1080 at scale 1.25 gives 1536 x 864, and a height of 754 after
  // the deduction. The max keeps a very low monitor from going negative.
  const double h = std::round(std::max(m.yukseklik / s - 110, 0.0));
  // Written as !(w >= 1) so that NaN is rejected too. The upper bounds keep each value inside its
  // 32-bit half.
  if (!(w >= 1) || !(h >= 1) || w > 4294967295.0 || h > 4294967295.0) return std::nullopt;
  return (static_cast<uint64_t>(w) << 32) | static_cast<uint64_t>(h);
}

namespace {

void ciz_iste(Goruntuleyici& g, uint8_t kapsam) {
  // Scopes add up until cizim_isle takes them, so several requests can be served by one paint
  // without losing the wider one.
  g.cizim_kapsami |= kapsam;
  if (g.pencere) g.pencere->cizim_iste();
}

void yeniden_ciz(Goruntuleyici& g) { ciz_iste(g, cizim_kapsami::tam); }

// Pencerenin başlığı; pencerede zaten o yazılıysa yeniden yazılmaz: X'te her yazım dört özellik
// isteği ve her biri için pencerenin kendisine dönen bir olaydır (kare hızı aynı kaldıkça saniyede bir
// boşuna uyanış).
void basligi_yaz(Goruntuleyici& g, std::string baslik) {
  if (!g.pencere || baslik == g.yazilan_baslik) return;
  g.pencere->baslik_ayarla(baslik);
  g.yazilan_baslik = std::move(baslik);
}

double pencere_olcegi(const Goruntuleyici& g) { return g.pencere ? g.pencere->olcek() : 1.0; }

void girdi_gonder(Goruntuleyici& g, GirdiOlayi o) {
  if (g.girdi_kanali) (void)g.girdi_kanali(std::move(o));
}

void komut_gonder(Goruntuleyici& g, OturumKomutu k) {
  if (g.komut_kanali) (void)g.komut_kanali(std::move(k));
}

int64_t sistem_milisaniyesi(const Goruntuleyici& g) {
  // A clock supplied in g takes precedence over the system clock.
  if (g.sistem_ms) return g.sistem_ms();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Excludes the control ranges 0x00-0x1F and 0x7F-0x9F. Enter, for example, carries 0x0D and must
// go out as a key, not as a character.
bool yazilabilir_mi(char32_t c) { return c >= 0x20 && !(c >= 0x7F && c <= 0x9F); }

}  // namespace

Goruntuleyici goruntuleyici_kur(const std::string& hedef, std::string klavye_duzeni, GirdiGonderici girdi,
                                KomutGonderici komut, std::shared_ptr<AktarimPaylasimi> ortak_aktarim) {
  Goruntuleyici g;
  g.baslik = fmt::format("Kestrova — {} bağlanıyor…", hedef);
  g.arac_cubugu = arac_cubugu_kur(hedef);
  g.arac_cubugu.durum = "Bağlanıyor…";
  g.klavye_duzeni = std::move(klavye_duzeni);
  g.girdi_kanali = std::move(girdi);
  g.komut_kanali = std::move(komut);
  g.ortak_aktarim = std::move(ortak_aktarim);
  g.fps_baslangic = g.saat();
  return g;
}

// --- Pencere açma ve öne getirme ---

Bos pencere_ac(Goruntuleyici& g, DonguDenetimi& dongu) {
  // Repeated calls do nothing once a window exists. g.pencere is set only after the surface has
  // been created, so after a failure a later call can try again.
  if (g.pencere) return {};
  auto pencere = dongu.pencere_olustur(g.baslik, PENCERE_GENISLIGI, PENCERE_YUKSEKLIGI);
  if (!pencere) return pencere.hata().sarmala("pencere");
  olcum_izi("g.pencere_gosterildi");
  const auto monitor = (*pencere)->monitor_bilgisi();
  if (!monitor) return Hata("pencere", "monitör bilgisi okunamadı");
  if (auto ipucu = boyut_ipucu_hesapla(*monitor)) goruntu_boyutu_ipucu().store(*ipucu);
  auto yuzey = (*pencere)->yuzey_olustur();
  if (!yuzey) return yuzey.hata().sarmala("yüzey");
  g.yuzey.reset();
  g.yuzey = std::move(*yuzey);
  g.pencere = std::move(*pencere);
  // The window was created with this title, so basligi_yaz need not write it a second time.
  g.yazilan_baslik = g.baslik;
  olcum_izi("g.yuzey_kuruldu");
  // Resim henüz gelmediyse H.264 çözücüsünün kitaplığı beklerken yüklenir.
  cozucu_bostaysa_yukle();
  return {};
}

void one_getir(Goruntuleyici& g) {
  if (!g.pencere) return;
  PencereArayuzu& p = *g.pencere;
  // A visible window is left alone. Without this, later events of the same kinds would keep
  // pulling it in front of the user's other windows.
  if (p.gorunur()) return;
  p.goster();
  // The foreground is forced only when showing the window was not enough, and not for one that is
  // minimized.
  if (p.gorunur() && !p.simge_durumunda() && !p.on_planda()) p.one_zorla();
}

// --- Oturumdan gelen olaylar ---

namespace {

// Değişen yerleri hücreden ince izlenen farkın en çok hücre sayısı (bir satır ya da sütun boyu
// değişiklik 1080p'de sığar; karşılaştırma en çok yarım MB okur).
constexpr std::size_t INCE_IZ_SINIRI = 32;

// Büyük bir alanı işçilere bölmeye değer; küçüğünü bölmek, bölmenin kendisinden pahalıdır.
unsigned alan_iscisi(uint64_t piksel) { return piksel >= 65536 ? olcekleme_isci_sayisi() : 1u; }

// Son resme uygulanmış bir farkı ölçekli önbelleğin yatay geçişine de uygular. Dikey bir kopyada
// (kaynak ve hedef sütunu aynı) dokunuşlarının hepsi kopyanın sütunlarında kalan çıktıların yatay
// geçişi satırlarıyla birlikte taşınır: bir satırın yatay geçişi yalnız o satırdan hesaplanır.
// Ara resmin son resimle uyuşmayan yerleri bir izde birikir (taşınmayan kopyaların hedefleri,
// taşınanların kenar sütunları, hücreler; bir kopyanın kaynağındaki uyuşmazlık hedefine de taşınır)
// ve sonunda son resimden yeniden hesaplanır. Bütün resim ya da başka boy gelince ara resim
// geçersizdir (çizim onu baştan kurar).
void ara_resmi_ilerlet(Goruntuleyici& g, bool fark, const std::vector<Kopya>& kopyalar,
                       const std::vector<HucreIzi::Dikdortgen>& alanlar) {
  auto& ob = g.olcekli_onbellek;
  if (!ob || !ob->ara_gecerli) return;
  // son_kare must already contain the difference, since stale places are recomputed from it at the
  // end.
  const Resim& r = *g.son_kare;
  const OlcekTablosu& t = ob->tablo;
  // ara has the scaled width but the source height. If the table was built for another image size,
  // or the buffer is too small, the rows no longer correspond and updating in place is impossible.
  if (!fark || t.w != r.genislik || t.h != r.yukseklik || ob->ara.size() < std::size_t{t.W} * t.h) {
    ob->ara_gecerli = false;
    return;
  }
  DegisimIzi& iz = ob->ara_izi;
  iz.boyutla(r.genislik, r.yukseklik);
  iz.temizle();
  // Art arda gelen, yan yana sütun şeritlerinin aynı dikey kaymalı kopyaları (kaydırma bulucusu
  // alanı şerit şerit bulur) birlikte taşınır: şeritlerin ortak satırlarında kenarlarındaki çıktılar
  // da yalnız aynı kaymaya uğramış sütunlara dokunur. Şeritler sütunca ayrık olduğundan sıraları önemsizdir.
  const std::size_t n = kopyalar.size();
  // Signed, because content can move up as well as down.
  const auto dikey_kayma = [](const Kopya& k) { return int64_t{k.hedef_y} - int64_t{k.kaynak_y}; };
  for (std::size_t i = 0; i < n;) {
    const Kopya& k = kopyalar[i];
    if (k.genislik == 0 || k.yukseklik == 0) {
      ++i;
      continue;
    }
    // A sideways move changes how source columns fall on output columns, so the finished
    // horizontal results cannot be reused and the whole target is marked.
    if (k.kaynak_x != k.hedef_x) {
      iz.alan_ekle(k.hedef_x, k.hedef_y, k.genislik, k.yukseklik);
      ++i;
      continue;
    }
    const int64_t dy = dikey_kayma(k);
    uint32_t xb = k.hedef_x + k.genislik, y0 = k.hedef_y, y1 = k.hedef_y + k.yukseklik;  // ortak hedef satırları
    std::size_t j = i + 1;
    for (; j < n; ++j) {
      const Kopya& m = kopyalar[j];
      // A strip joins the group only if it continues exactly at xb with the same vertical shift.
      // Any gap or other shift ends the group.
      if (m.genislik == 0 || m.yukseklik == 0 || m.kaynak_x != m.hedef_x || m.hedef_x != xb || dikey_kayma(m) != dy) break;
      xb += m.genislik;
      // Only rows shared by the whole group move together: targets 100..500 and 120..480 share
      // 120..480. The remaining rows are marked further down.
      y0 = std::max(y0, m.hedef_y);
      y1 = std::min(y1, m.hedef_y + m.yukseklik);
    }
    for (std::size_t q = i; q < j; ++q) iz.kopyayla_tasi(kopyalar[q]);
    // Yields the output columns that draw on nothing outside the group's columns. Without common
    // rows the range is empty and the whole group is recomputed.
    const auto ic_ciktilar = y0 < y1 ? yatay_icerideki_ciktilar(t, k.hedef_x, xb) : std::pair<uint32_t, uint32_t>{0, 0};
    const uint32_t I0 = ic_ciktilar.first, I1 = ic_ciktilar.second;
    if (I0 < I1) {
      uint32_t* a = ob->ara.data();
      const std::size_t W = t.W, bayt = std::size_t{I1 - I0} * sizeof(uint32_t);
      const auto satir_tasi = [&](uint32_t y) {
        std::memmove(a + y * W + I0, a + static_cast<std::size_t>(int64_t{y} - dy) * W + I0, bayt);
      };
      // The row order protects sources that are still needed. With dy = 2, row 5 reads row 3, so
      // it must be done before row 3 is overwritten from row 1; hence bottom up when moving down,
      // and top down when moving up.
      if (dy > 0) {
        for (uint32_t y = y1; y-- > y0;) satir_tasi(y);
      } else {
        for (uint32_t y = y0; y < y1; ++y) satir_tasi(y);
      }
      // Kenar çıktıları şeritlerin ilk ve son kaynak sütununa da dokunur.
      iz.alan_ekle(k.hedef_x, y0, 1, y1 - y0);
      iz.alan_ekle(xb - 1, y0, 1, y1 - y0);
    }
    // Ortak satırların dışında kalanlar (ya da taşınamayan şeritler) yeniden hesaplanır.
    for (std::size_t q = i; q < j; ++q) {
      const Kopya& m = kopyalar[q];
      if (I0 >= I1) {
        iz.alan_ekle(m.hedef_x, m.hedef_y, m.genislik, m.yukseklik);
        continue;
      }
      // Rows of this strip above and below the common band were not moved in ara, although they
      // did move in the image.
      if (m.hedef_y < y0) iz.alan_ekle(m.hedef_x, m.hedef_y, m.genislik, y0 - m.hedef_y);
      if (m.hedef_y + m.yukseklik > y1) iz.alan_ekle(m.hedef_x, y1, m.genislik, m.hedef_y + m.yukseklik - y1);
    }
    i = j;
  }
  // The cells are marked after the copies because the difference writes them last; no copy of this
  // image carries them elsewhere.
  for (const HucreIzi::Dikdortgen& a : alanlar) iz.alan_ekle(a.x, a.y, a.w, a.h);
  if (iz.bos()) return;
  for (const HucreIzi::Dikdortgen& d : iz.dikdortgenler()) {
    // This asks for outputs that touch the stale columns at all, a wider range than the inner one
    // used for moving. d.y and d.h need no conversion, as ara's rows are source rows.
    const auto [X0, X1] = yatay_dokunan_ciktilar(t, d.x, d.x + d.w);
    yatay_gecis(r.pikseller, t, ob->ara, d.y, d.y + d.h, X0, X1, alan_iscisi(uint64_t{X1 - X0} * d.h));
  }
}

}  // namespace

void kullanici_olayi_isle(Goruntuleyici& g, DonguDenetimi& dongu, GoruntuleyiciOlayi olay) {
  AracCubugu& c = g.arac_cubugu;
  const std::size_t tur = olay.index();
  // The numbers are positions in the GoruntuleyiciOlayi variant. Inserting or reordering an
  // alternative changes which events bring the window up.
  if (tur == 0 || tur == 1 || tur == 3 || tur == 4 || tur == 10) one_getir(g);

  std::visit(
      [&](auto& o) {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, go::OneGetir>) {
        } else if constexpr (std::is_same_v<T, go::BaglantiKuruldu>) {
          // Ends the approval wait. While this value is set, fare_isle accepts nothing outside the
          // file panel but the cancel button.
          g.onay_baslangic.reset();
          g.baslik = fmt::format("Kestrova — {} · {}", o.ad, numara_bicimle(o.numara));
          // klavye_isle compares this with the local layout to choose between sending characters
          // and sending keys.
          g.karsi_klavye_duzeni = o.klavye;
          c.karsi_ad = o.ad;
          c.karsi_numara = numara_bicimle(o.numara);
          c.yonetici = o.yonetici;
          c.yetki_istendi = false;
          c.durum.reset();
          c.durum_hata = false;
          basligi_yaz(g, g.baslik);
          yeniden_ciz(g);
        } else if constexpr (std::is_same_v<T, go::YeniKare>) {
          if (!std::exchange(g.iz_ilk_resim, true)) olcum_izi("g.ilk_resim_olayi");
          const bool fark = o.kare.fark();
          // The copies are saved now because resme_uygula receives the image by move, and they are
          // still needed afterwards.
          const std::vector<Kopya> kopyalar = fark ? o.kare.kopyalar : std::vector<Kopya>{};
          // Farkın hücrelerinde gerçekten değişen yerler (yazılan bir harf hücrenin küçük bir
          // kısmıdır): kopyasız küçük farkta son resimle karşılaştırılarak. Kopyalı farkta hücreler
          // kopyalardan sonraki resme yazılır; büyük farkta (video, açılan pencere) değişen yer
          // zaten hücrelerin çoğudur, karşılaştırma boşa gider: bütün hücre değişmiş sayılır.
          std::vector<HucreIzi::Dikdortgen> alanlar;
          // Has to run before resme_uygula: afterwards son_kare already holds the new pixels and
          // no difference would be found.
          if (fark && (!kopyalar.empty() || o.kare.hucreler.size() > INCE_IZ_SINIRI || !g.son_kare ||
                       !degisen_kutular(*g.son_kare, o.kare, alanlar))) {
            // degisen_kutular may have added boxes before it failed, so the list starts afresh
            // with whole cells.
            alanlar.clear();
            for (uint32_t h : o.kare.hucreler) {
              const HucreAlani a = hucre_alani(o.kare.genislik, o.kare.yukseklik, h);
              alanlar.push_back({a.x, a.y, a.w, a.h});
            }
          }
          // Fark son resmin üstüne yazılır; uygulanamayan fark (önceki resim yok, başka boy) düşer.
          if (!resme_uygula(g.son_kare, std::move(o.kare))) return;
          // Resized only when the image size changes; marks from images not painted yet have to
          // survive until the next paint.
          if (g.resim_izi.genislik() != g.son_kare->genislik || g.resim_izi.yukseklik() != g.son_kare->yukseklik)
            g.resim_izi.boyutla(g.son_kare->genislik, g.son_kare->yukseklik);
          // The intermediate image follows each image at once, since its copies refer to the state
          // just before it. resim_izi only collects places and can wait for the paint.
          ara_resmi_ilerlet(g, fark, kopyalar, alanlar);
          if (fark) {
            for (const Kopya& k : kopyalar) g.resim_izi.alan_ekle(k.hedef_x, k.hedef_y, k.genislik, k.yukseklik);
            for (const HucreIzi::Dikdortgen& a : alanlar) g.resim_izi.alan_ekle(a.x, a.y, a.w, a.h);
          } else {
            g.resim_izi.hepsi();
          }
          // Images merged in the queue are counted too, so the rate reflects what was received
          // rather than what was painted. kare_sayisi also serves as the version number of the
          // scaled cache.
          g.fps_sayac += 1 + o.yerine_gecen;
          g.kare_sayisi += 1 + o.yerine_gecen;
          const auto simdi = g.saat();
          // Checked only when an image arrives, so the last rate stays in the title while the
          // remote picture is still.
          if (simdi - g.fps_baslangic >= std::chrono::seconds(1)) {
            g.fps = g.fps_sayac;
            g.fps_baslangic = simdi;
            g.fps_sayac = 0;
            basligi_yaz(g, fmt::format("{} · {} kare/sn", g.baslik, g.fps));
          }
          ciz_iste(g, cizim_kapsami::resim);
        } else if constexpr (std::is_same_v<T, go::DurumMetni>) {
          g.onay_baslangic.reset();
          c.durum = o.metin;
          c.durum_hata = o.hata;
          yeniden_ciz(g);
        } else if constexpr (std::is_same_v<T, go::YetkiSonucu>) {
          // On refusal the flag drops again, which lets the button in fare_isle send a new
          // request.
          c.yetki_istendi = o.basarili;
          if (o.basarili) {
            c.durum = "İzin verildi; yönetici yetkisiyle yeniden bağlanılıyor…";
            c.durum_hata = false;
          } else {
            c.durum = o.hata.value_or("Yönetici izni verilmedi");
            c.durum_hata = true;
          }
          yeniden_ciz(g);
        } else if constexpr (std::is_same_v<T, go::Ekranlar>) {
          c.ekran_sayisi = o.sayi;
          c.secili_ekran = o.secili;
          ciz_iste(g, cizim_kapsami::cubuk);
        } else if constexpr (std::is_same_v<T, go::SasIzni>) {
          c.sas = o.deger;
          ciz_iste(g, cizim_kapsami::cubuk);
        } else if constexpr (std::is_same_v<T, go::Tik>) {
          bool ciz = false;
          if (g.ortak_aktarim) {
            AktarimPaylasimi& a = *g.ortak_aktarim;
            // The message is taken out and cleared in one step, so it is reported once and not
            // again on each tick.
            if (auto kaydedilen = a.son_alinan.ile([](auto& d) { return std::exchange(d, std::nullopt); })) {
              g.dosya_paneli.durum = fmt::format("Kaydedildi: {}", *kaydedilen);
              ciz = true;
            }
            // İndirilemeyen bir öğe ya da biten bir yükleme: "İndiriliyor…" / "… yükleniyor…" kalmaz.
            if (auto durum = a.panel_durumu.ile([](auto& d) { return std::exchange(d, std::nullopt); })) {
              g.dosya_paneli.durum = std::move(*durum);
              ciz = true;
            }
            // While bytes are outstanding or a clipboard offer stands, the card changes with time
            // and each tick repaints. Stage 2 means that no offer is open.
            if (a.alinacak_bayt.load() + a.gonderilecek_bayt.load() > 0 || a.ozet.oku().asama != 2)
              ciz = true;
          }
          // A card already on screen must be repainted so that it can disappear, and the approval
          // countdown needs fresh seconds. With none of these an idle tick causes no paint.
          if (g.bildirim_alani || g.onay_baslangic) ciz = true;
          if (ciz) yeniden_ciz(g);
        } else if constexpr (std::is_same_v<T, go::DosyaErisimi>) {
          c.dosya_erisimi = o.deger;
          // When this variable is set, the panel opens by itself at the given path as soon as the
          // file access event arrives.
          if (auto yol = ortam_metni("KESTROVA_DOSYALAR")) {
            g.dosya_paneli.yol = *yol;
            c.dosyalar_acik = true;
            g.dosya_paneli.acik = true;
            g.dosya_paneli.yukleniyor = true;
            komut_gonder(g, ok::KlasorIste{*yol});
          }
          yeniden_ciz(g);
        } else if constexpr (std::is_same_v<T, go::KlasorListesi>) {
          klasor_listesi_uygula(g.dosya_paneli, std::move(o.yol), std::move(o.girdiler), std::move(o.hata));
          yeniden_ciz(g);
        } else if constexpr (std::is_same_v<T, go::OnayBekleniyor>) {
          g.onay_suresi = o.sure;
          // Only the start time is stored. kareyi_olustur derives the remaining seconds from it,
          // and ticks keep repainting while it is set.
          g.onay_baslangic = g.saat();
          c.durum = "Karşı tarafın onayı bekleniyor";
          c.durum_hata = false;
          yeniden_ciz(g);
        } else if constexpr (std::is_same_v<T, go::BaglantiYolu>) {
          c.yol = o.metin;
          ciz_iste(g, cizim_kapsami::cubuk);
        } else if constexpr (std::is_same_v<T, go::Gecikme>) {
          // The same value again causes no repaint.
          if (o.ms != c.gecikme) {
            c.gecikme = o.ms;
            ciz_iste(g, cizim_kapsami::cubuk);
          }
        } else if constexpr (std::is_same_v<T, go::BaglantiBitti>) {
          const std::string satir = fmt::format("Bağlantı bitti: {}\n", o.neden);
          std::fwrite(satir.data(), 1, satir.size(), stderr);
          std::fflush(stderr);
          dongu.cikis_iste();
        }
      },
      olay);
}

// --- Pencere olayları ---

namespace {

void imlec_isle(Goruntuleyici& g, double x, double y) {
  // Stored even when the cursor is outside the picture, because click and wheel handling use it to
  // find the panel, card and toolbar buttons.
  g.imlec = {x, y};
  if (!g.resim_alani) return;
  const Dikdortgen& r = *g.resim_alani;
  if (!(x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h)) return;
  // Maps a position to 0..65535 across the picture, whatever the remote resolution. With the
  // picture at x = 100 and 800 wide, a cursor at 500 gives 32767.
  const auto eksen = [](double v, double bas, double boy) {
    const double d = boy > 0 ? (v - bas) / boy * 65535.0 : 0.0;
    return static_cast<uint16_t>(std::clamp(d, 0.0, 65535.0));
  };
  girdi_gonder(g, GirdiOlayi::FareKonum{eksen(x, r.x, r.w), eksen(y, r.y, r.h)});
}

int16_t teker_degeri(float v) {
  // Clamped first because converting an out-of-range float is undefined. NaN passes through clamp,
  // hence the separate test.
  const float d = std::clamp(v, -32768.0f, 32767.0f);
  return std::isnan(d) ? int16_t{0} : static_cast<int16_t>(d);
}

void tekerlek_isle(Goruntuleyici& g, const po::Tekerlek& t) {
  DosyaPaneli& p = g.dosya_paneli;
  if (p.acik && p.alan.icinde_mi(g.imlec.x, g.imlec.y)) {
    // One wheel line counts as 40 units, exactly one step in panel_kaydir, so a notch of one line
    // moves three rows.
    panel_kaydir(p, t.piksel ? t.y : t.y * 40);
    yeniden_ciz(g);
    return;
  }
  // Sent in units of 120 per wheel line: 3 lines become 360, and 60 pixels become 120. Pixel
  // movement is doubled, not multiplied by 120.
  if (t.piksel)
    girdi_gonder(g, GirdiOlayi::Teker{teker_degeri(static_cast<float>(2 * t.x)), teker_degeri(static_cast<float>(2 * t.y))});
  else
    girdi_gonder(g, GirdiOlayi::Teker{teker_degeri(static_cast<float>(t.x) * 120.0f),
                          teker_degeri(static_cast<float>(t.y) * 120.0f)});
}

void panel_eylemini_uygula(Goruntuleyici& g, PanelEylemi e) {
  std::visit(
      [&](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, panel_eylemi::Git>) {
          komut_gonder(g, ok::KlasorIste{std::move(x.yol)});
        } else if constexpr (std::is_same_v<T, panel_eylemi::Indir>) {
          komut_gonder(g, ok::IndirIste{std::move(x.yollar)});
        } else if constexpr (std::is_same_v<T, panel_eylemi::YukleSec>) {
          if (!g.pencere) return;
          // The callback keeps a reference to g, so g must stay at the same address until the
          // selection ends. The target folder is stored in the callback, so browsing on in the
          // meantime does not redirect the upload.
          g.pencere->dosyalari_sec("Karşıya yüklenecek dosyalar",
                                   [&g, klasor = std::move(x.klasor)](Sonuc<std::vector<std::string>> dosyalar) {
                                     if (!dosyalar) {
                                       // Seçici yoksa sessiz kalınmaz: panel nedenini söyler.
                                       g.dosya_paneli.durum = fmt::format("Dosya seçilemedi: {}", dosyalar.hata().zincir());
                                       yeniden_ciz(g);
                                       return;
                                     }
                                     // With nothing chosen, the panel keeps its status and no
                                     // command is sent.
                                     if (dosyalar->empty()) return;
                                     g.dosya_paneli.durum = fmt::format("{} dosya yükleniyor…", dosyalar->size());
                                     komut_gonder(g, ok::Yukle{std::move(*dosyalar), klasor});
                                     yeniden_ciz(g);
                                   });
        } else if constexpr (std::is_same_v<T, panel_eylemi::Kapat>) {
          // panel_tikla has already closed the panel; this brings the toolbar button in line with
          // it.
          g.arac_cubugu.dosyalar_acik = false;
        }
      },
      e);
}

std::optional<uint8_t> host_dugmesi(po::FareDugmesi d) {
  switch (d) {
    case po::FareDugmesi::Sol: return 0;
    case po::FareDugmesi::Sag: return 1;
    case po::FareDugmesi::Orta: return 2;
    default: return std::nullopt;
  }
}

void fare_isle(Goruntuleyici& g, DonguDenetimi& dongu, const po::FareTiklamasi& f) {
  const bool sol_basis = f.dugme == po::FareDugmesi::Sol && f.basili;
  const double s = pencere_olcegi(g);
  AracCubugu& c = g.arac_cubugu;

  // Bırakış, basışı hosta gittiyse imleç nerede olursa olsun gider (resimden çubuğa sürüklenen
  // düğme hostta basılı kalmasın); basışı gitmemiş bir bırakış hiç gitmez.
  if (!f.basili) {
    const auto tus = host_dugmesi(f.dugme);
    // erase doubles as the test whether this button's press went to the host, and removes the
    // record with the release.
    if (tus && g.hostta_basili.erase(*tus)) girdi_gonder(g, GirdiOlayi::FareTus{*tus, false});
    return;
  }

  // 1. Dosya paneli.
  DosyaPaneli& p = g.dosya_paneli;
  if (p.acik && p.alan.icinde_mi(g.imlec.x, g.imlec.y)) {
    // Other buttons and wheel presses over the panel are swallowed here; passing them on would
    // click on the remote desktop behind it.
    if (!sol_basis) return;
    const bool coklu = (g.tuslar & (tus_maskesi::ctrl | tus_maskesi::windows)) != 0;
    panel_eylemini_uygula(g, panel_tikla(p, g.imlec.x, g.imlec.y, coklu, s, g.saat()));
    yeniden_ciz(g);
    return;
  }
  // 2. Onay beklenirken yalnız "İptal".
  if (g.onay_baslangic) {
    if (sol_basis && dugme_bul(c, g.imlec.x, g.imlec.y).tur == DugmeTuru::Iptal) dongu.cikis_iste();
    return;
  }
  // 3. AracBildirimi kartı.
  if (g.bildirim_alani && g.bildirim_alani->icinde_mi(g.imlec.x, g.imlec.y)) {
    if (!sol_basis) return;
    const DugmeTuru tur = dugme_bul(c, g.imlec.x, g.imlec.y).tur;
    if (tur == DugmeTuru::PanoAktar) {
      // Duyurulan aktarımı oturum, ilerleme kaydındaki istekle başlatır.
      if (g.ortak_aktarim) g.ortak_aktarim->istek.ver();
      komut_gonder(g, ok::PanoAktarimiOnayla{});
    } else if (tur == DugmeTuru::BildirimKapat) {
      uint64_t toplam = 0;
      if (g.ortak_aktarim) {
        // bildirim_modeli keeps the card hidden for as long as the total equals this value. A
        // further transfer changes the total and brings the card back.
        toplam = g.ortak_aktarim->alinacak_bayt.load() + g.ortak_aktarim->gonderilecek_bayt.load();
        // Withdraws an open clipboard offer as well. Otherwise bildirim_modeli would return its
        // card again at the next paint.
        g.ortak_aktarim->ozet.ile([](AktarimOzetDurumu& t) { t.asama = 2; });
      }
      g.kapatilan_toplam = toplam;
      g.bildirim_alani.reset();
    }
    yeniden_ciz(g);
    return;
  }
  // 4. Resim ya da araç çubuğu.
  if (g.imlec.y >= 40 * s) {
    const auto tus = host_dugmesi(f.dugme);
    if (!tus) return;
    g.hostta_basili.insert(*tus);
    girdi_gonder(g, GirdiOlayi::FareTus{*tus, true});
    return;
  }
  if (!sol_basis) return;
  const DugmeBulgusu d = dugme_bul(c, g.imlec.x, g.imlec.y);
  switch (d.tur) {
    case DugmeTuru::Yetki:
      if (!c.yetki_istendi) {
        // Blocks further requests until YetkiSonucu reports a failure or a new connection resets
        // the flag.
        c.yetki_istendi = true;
        c.durum = platform::metinler().karsida_yetki_bekleniyor;
        c.durum_hata = false;
        komut_gonder(g, ok::YetkiIste{});
      }
      break;
    case DugmeTuru::Bitir:
      dongu.cikis_iste();
      break;
    case DugmeTuru::Ekran:
      if (d.sira != c.secili_ekran) {
        // The choice is shown immediately; the Ekranlar event later overwrites it with what the
        // session reports.
        c.secili_ekran = d.sira;
        komut_gonder(g, ok::EkranSec{d.sira});
      }
      break;
    case DugmeTuru::CtrlAltDel:
      komut_gonder(g, ok::SasIste{});
      break;
    case DugmeTuru::Dosyalar:
      if (!p.acik) {
        komut_gonder(g, ok::KlasorIste{paneli_ac(p)});
      } else {
        p.acik = false;
      }
      c.dosyalar_acik = p.acik;
      break;
    default:
      break;
  }
  yeniden_ciz(g);
}

void klavye_isle(Goruntuleyici& g, const po::Klavye& k) {
  if (k.yapay) return;
  const bool degistirici = (g.tuslar & (tus_maskesi::ctrl | tus_maskesi::alt | tus_maskesi::windows)) != 0;
  // A remote layout not yet known counts as different from a named local one, so text goes out as
  // characters. With "tr" here and "us" there, a typed letter arrives as that letter and not as
  // whatever the key means over there.
  const bool duzen_farkli = g.klavye_duzeni != g.karsi_klavye_duzeni.value_or("");
  // Must come before the mode checks: a modifier pressed between press and release would otherwise
  // send a key release whose press the host has not seen.
  if (!k.basili && k.tus && g.metin_kipinde_basilan.erase(*k.tus)) return;  // basışı karakter olarak gitti
  // With Ctrl, Alt or Windows held the key itself is sent, so that shortcuts work on the host.
  // Shift is not in this list, as its effect is already in the text.
  if (!degistirici && duzen_farkli && !k.metin.empty()) {
    const std::u32string karakterler = utf8_coz(k.metin);
    // Text containing a control character falls through to the scan code path, so Enter or
    // Backspace stays a key.
    if (std::all_of(karakterler.begin(), karakterler.end(), yazilabilir_mi)) {
      if (!k.basili) return;
      for (char32_t ch : karakterler) girdi_gonder(g, GirdiOlayi::Karakter{ch});
      if (k.tus) g.metin_kipinde_basilan.insert(*k.tus);
      return;
    }
  }
  // Metin kipinde yerel bileşimin tuşu (ölü tuş) gönderilmez: karakter bileşimi bitiren tuşla gider;
  // tuşun kendisi karşı düzende başka bir karakter yazardı.
  if (!degistirici && duzen_farkli && k.bilesim && k.basili) {
    if (k.tus) g.metin_kipinde_basilan.insert(*k.tus);
    return;
  }
  if (!k.tus) return;
  // A key without a scan code has no form the host message could carry, so it is dropped.
  const auto kod = tus_tarama_kodu(*k.tus);
  if (!kod) return;
  girdi_gonder(g, GirdiOlayi::Tus{kod->kod, kod->genis, k.basili});
}

// Uzak resmin pencereye ilk sunuluşu (ölçüm izi). H.264 çözücüsünün kitaplığı ancak bundan sonra
// yüklenir (pencere hazırken henüz resim gelmemişse o anda): yükleme (≈ 25 ms işlemci, dinamik
// yükleyicinin kilidi) pencere sisteminin açılışını ve ilk resmin ölçeklenip çizilmesini
// bekletirdi. H.264 kipinde ilk erişim birimi onu daha önce yükler.
void ilk_sunumu_izle(Goruntuleyici& g) {
  if (!g.son_kare || std::exchange(g.iz_ilk_sunum, true)) return;
  olcum_izi("g.ilk_sunum");
  cozucu_yuklemesini_baslat();
}

void cizim_isle(Goruntuleyici& g) {
  // Called before the early returns and before the partial paint: besides building the card it
  // advances the speed measurement and may clear bildirim_alani, which kareyi_kismen_olustur
  // reads.
  const std::optional<AracBildirimi> bildirim = bildirim_modeli(g);
  // Kapsamsız bir çizim isteği (örneğin pencere sisteminin açığa çıkma olayı) bütün çizimdir.
  uint8_t kapsam = std::exchange(g.cizim_kapsami, uint8_t{0});
  if (kapsam == 0) kapsam = cizim_kapsami::tam;
  if (!g.pencere || !g.yuzey) return;
  uint32_t W = 0, H = 0;
  g.pencere->istemci_boyutu(W, H);
  // There is nothing to paint into an area without width or height.
  if (W == 0 || H == 0) return;
  auto yuzey = g.yuzey->boyutla(W, H);
  if (!yuzey) return;
  const double s = g.pencere->olcek();
  // Yüzey önceki çizimi koruyorsa yalnız değişenler çizilip sunulur.
  std::vector<YuzeyAlani> alanlar;
  // A surface that does not keep its contents needs the full paint each time. When the partial
  // attempt refuses, it has not touched the surface yet, so the full paint can follow directly.
  if (g.yuzey->kalici() && kareyi_kismen_olustur(g, *yuzey, W, H, s, kapsam, bildirim, alanlar)) {
    ekran_dokumu(g, *yuzey);
    // The partial paint can succeed with no changed rectangle, and then nothing is presented.
    if (!alanlar.empty()) (void)g.yuzey->kismen_sun(alanlar);
    ilk_sunumu_izle(g);
    return;
  }
  kareyi_olustur(g, *yuzey, W, H, s, bildirim);
  ekran_dokumu(g, *yuzey);
  (void)g.yuzey->sun();
  ilk_sunumu_izle(g);
}

}  // namespace

void pencere_olayi_isle(Goruntuleyici& g, DonguDenetimi& dongu, const PencereOlayi& olay) {
  std::visit(
      [&](const auto& o) {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, po::Boyutlandi>) {
          yeniden_ciz(g);
        } else if constexpr (std::is_same_v<T, po::KapatmaIstendi>) {
          dongu.cikis_iste();
        } else if constexpr (std::is_same_v<T, po::Klavye>) {
          klavye_isle(g, o);
        } else if constexpr (std::is_same_v<T, po::Degistiriciler>) {
          g.tuslar = o.tuslar;
        } else if constexpr (std::is_same_v<T, po::ImlecHareketi>) {
          imlec_isle(g, o.x, o.y);
        } else if constexpr (std::is_same_v<T, po::Tekerlek>) {
          tekerlek_isle(g, o);
        } else if constexpr (std::is_same_v<T, po::FareTiklamasi>) {
          fare_isle(g, dongu, o);
        } else if constexpr (std::is_same_v<T, po::CizimIstendi>) {
          cizim_isle(g);
        } else if constexpr (std::is_same_v<T, po::DuzenDegisti>) {
          g.klavye_duzeni = o.kod;
        }
      },
      olay);
}

// --- AracBildirimi modeli ---

std::optional<AracBildirimi> bildirim_modeli(Goruntuleyici& g) {
  if (!g.ortak_aktarim) return std::nullopt;
  AktarimPaylasimi& a = *g.ortak_aktarim;
  const AktarimOzetDurumu teklif = a.ozet.oku();
  // An open clipboard offer takes precedence over transfer progress.
  if (teklif.asama == 0 || teklif.asama == 1) {
    AracBildirimi b;
    b.pano = PanoTeklifiBildirimi{teklif.asama, teklif.toplam, teklif.adet};
    return b;
  }
  const uint64_t al = a.alinan_bayt.load(), alinacak = a.alinacak_bayt.load();
  const uint64_t gon = a.gonderilen_bayt.load(), gonderilecek = a.gonderilecek_bayt.load();
  const uint64_t toplam = alinacak + gonderilecek;
  // Hidden when there is nothing to transfer, or when the user closed the card at exactly this
  // total.
  if (toplam == 0 || (g.kapatilan_toplam && *g.kapatilan_toplam == toplam)) {
    g.bildirim_alani.reset();
    return std::nullopt;
  }
  // Each direction is capped on its own, so a surplus in one cannot hide what the other still
  // lacks: 120 of 100 received and 0 of 50 sent give 100 of 150.
  const uint64_t biten = std::min(al, alinacak) + std::min(gon, gonderilecek);
  const auto simdi = g.saat();
  if (!g.hiz_olcum_zamani) {
    g.hiz_olcum_zamani = simdi;
    g.hiz_olcum_bayti = biten;
  } else {
    const double gecen = std::chrono::duration<double>(simdi - *g.hiz_olcum_zamani).count();
    if (gecen >= 0.5) {
      // If the counters were set back since the last sample the rate is 0; the unsigned
      // subtraction would otherwise give a huge value.
      const double oran = (biten > g.hiz_olcum_bayti ? static_cast<double>(biten - g.hiz_olcum_bayti) : 0.0) / gecen;
      // The first sample is used as it is; later ones weigh 40 percent. With 10 MB/s before and 5
      // now, the card shows 0.4 * 5 + 0.6 * 10 = 8 MB/s.
      g.hiz = g.hiz == 0 ? oran : 0.4 * oran + 0.6 * g.hiz;
      g.hiz_olcum_zamani = simdi;
      g.hiz_olcum_bayti = biten;
    }
  }
  if (biten < toplam) {
    g.bitis_zamani.reset();
  } else {
    if (!g.bitis_zamani) g.bitis_zamani = simdi;
    // The cast drops fractions, so "> 3" holds from four full seconds after completion. Until then
    // the finished card stays visible.
    if (std::chrono::duration_cast<std::chrono::seconds>(simdi - *g.bitis_zamani).count() > 3) {
      // Clearing the shared counters lets the next transfer start from zero and ends the repaint
      // on each tick.
      a.alinan_bayt = 0;
      a.alinacak_bayt = 0;
      a.gonderilen_bayt = 0;
      a.gonderilecek_bayt = 0;
      a.mesaj.yaz(std::nullopt);
      g.kapatilan_toplam.reset();
      g.bildirim_alani.reset();
      g.hiz_olcum_zamani.reset();
      g.hiz_olcum_bayti = 0;
      g.bitis_zamani.reset();
      g.hiz = 0;
      return std::nullopt;
    }
  }
  AracBildirimi b;
  // One direction is shown at a time. Receiving wins while it is incomplete; sending appears when
  // only sending remains.
  b.aktarim.aliniyor = al < alinacak || gonderilecek <= gon;
  b.aktarim.ad = b.aktarim.aliniyor ? a.alinan_ad.oku() : a.gonderilen_ad.oku();
  b.aktarim.hata = a.mesaj.oku();
  b.aktarim.toplam = toplam;
  b.aktarim.biten = biten;
  b.aktarim.hiz = g.hiz;
  return b;
}

// --- Kare oluşturma ---

namespace {

constexpr uint32_t ZEMIN = 0x14171Fu;

// Resmin istemci alanındaki yeri: çubuğun altında, panelin solunda, oranı korunarak ortalanmış.
struct Yerlesim {
  Dikdortgen alan;       // resim_alani
  uint32_t sw = 0, sh = 0;  // ölçekli boy
  int64_t hx = 0, hy = 0;   // yüzeydeki sol üst köşe
};

std::optional<Yerlesim> yerlesim_hesapla(const Goruntuleyici& g, uint32_t W, uint32_t H, double s) {
  // A missing, empty or short image gives no layout, and the caller paints the background alone.
  if (!g.son_kare || g.son_kare->genislik == 0 || g.son_kare->yukseklik == 0 ||
      g.son_kare->pikseller.size() < static_cast<std::size_t>(g.son_kare->genislik) * g.son_kare->yukseklik)
    return std::nullopt;
  const double bar = std::round(40 * s);
  const double pw = g.dosya_paneli.acik ? std::min(440 * s, 0.6 * W) : 0.0;
  const double fw = g.son_kare->genislik, fh = g.son_kare->yukseklik;
  const double aw = std::max(W - pw, 1.0), ah = std::max(H - bar, 1.0);
  // The smaller ratio makes both sides fit. With s = 1, a 1000 x 840 window and a 1920 x 1080
  // image, the free area is 1000 x 800, k is 0.5208, and the picture becomes 1000 x 562.5 at y =
  // 158.75.
  double k = std::min(aw / fw, ah / fh);
  if (std::isnan(ah / fh)) k = aw / fw;
  const double dw = fw * k, dh = fh * k;
  const double x0 = (aw - dw) / 2, y0 = (ah - dh) / 2 + bar;
  Yerlesim y;
  // The fractional rectangle serves cursor mapping and comparison with the last paint, while
  // copying needs whole pixels: in that example sh is 563 and hy 158.
  y.alan = Dikdortgen{x0, y0, dw, dh};
  y.sw = static_cast<uint32_t>(std::max(std::round(dw), 1.0));
  y.sh = static_cast<uint32_t>(std::max(std::round(dh), 1.0));
  y.hx = static_cast<int64_t>(std::max(x0, 0.0));
  y.hy = static_cast<int64_t>(std::max(y0, 0.0));
  return y;
}

// Ölçekli önbelleği son resme getirir: boy ya da resim boyu değiştiyse bütünü, değilse yalnız son
// ölçeklemeden beri değişen hücrelerin değdiği yeri `olcekle` ile (aynı ağırlıklar, aynı sonuç)
// yeniden hesaplar. Yeniden hesaplanan dikdörtgenler önbellek koordinatlarında `degisen`e eklenir.
void olcekli_onbellegi_guncelle(Goruntuleyici& g, uint32_t sw, uint32_t sh, std::vector<YuzeyAlani>& degisen,
                                unsigned en_cok_isci = olcekleme_isci_sayisi()) {
  const unsigned isci_sayisi = std::min(en_cok_isci, olcekleme_isci_sayisi());
  const Resim& r = *g.son_kare;
  auto& ob = g.olcekli_onbellek;
  const bool yeni_boy = !ob || ob->genislik != sw || ob->yukseklik != sh || ob->tablo.w != r.genislik ||
                        ob->tablo.h != r.yukseklik;
  // Aynı boy, aynı resim numarası: önbellek olduğu gibi kullanılır.
  if (!yeni_boy && ob->kare_no == g.kare_sayisi) return;
  // Neyin değiştiği bilinmiyorsa (resim bütün geldi ya da iz tutulmadı) bütün ölçekleme.
  const bool iz_bilinir = !g.resim_izi.tam() && !g.resim_izi.bos() && g.resim_izi.genislik() == r.genislik &&
                          g.resim_izi.yukseklik() == r.yukseklik;
  // The trace describes changes since the last scaling only if it has the size of this image and
  // is neither full nor empty. Otherwise there is nothing reliable to narrow the work to.
  if (yeni_boy || !iz_bilinir) {
    if (!ob) ob.emplace();
    if (yeni_boy) {
      ob->tablo = olcek_tablosu(r.genislik, r.yukseklik, sw, sh);
      ob->genislik = sw;
      ob->yukseklik = sh;
      buyuk_boyutla(ob->pikseller, static_cast<std::size_t>(sw) * sh);
    }
    // İki geçişli ölçeklemede yatay geçiş ara resimde kalır (farklar onu ilerletir).
    ob->ara_gecerli = iki_gecisli(ob->tablo);
    if (ob->ara_gecerli) {
      // The intermediate buffer pairs the output width with the source height, because only the
      // horizontal pass has been done in it.
      if (ob->ara.size() != std::size_t{sw} * r.yukseklik) buyuk_boyutla(ob->ara, std::size_t{sw} * r.yukseklik);
      yatay_gecis(r.pikseller, ob->tablo, ob->ara, 0, r.yukseklik, 0, sw, isci_sayisi);
      dikey_gecis(ob->ara, ob->tablo, ob->pikseller, KareAlani{0, 0, sw, sh}, isci_sayisi);
    } else {
      olcekle_bolge(r.pikseller, ob->tablo, ob->pikseller, KareAlani{0, 0, sw, sh}, isci_sayisi);
    }
    degisen.push_back({0, 0, sw, sh});
  } else {
    for (const HucreIzi::Dikdortgen& d : g.resim_izi.dikdortgenler()) {
      // Scaling also mixes in neighbouring pixels, so a changed source rectangle can affect more
      // output than its plain projection.
      const KareAlani e = etkilenen_alan(ob->tablo, KareAlani{d.x, d.y, d.w, d.h});
      if (e.genislik == 0 || e.yukseklik == 0) continue;
      const unsigned isci = std::min(alan_iscisi(uint64_t{e.genislik} * e.yukseklik), isci_sayisi);
      // ara_resmi_ilerlet has already brought the intermediate image up to date, which leaves only
      // the vertical pass here.
      if (ob->ara_gecerli)
        dikey_gecis(ob->ara, ob->tablo, ob->pikseller, e, isci);
      else
        olcekle_bolge(r.pikseller, ob->tablo, ob->pikseller, e, isci);
      degisen.push_back({e.x, e.y, e.genislik, e.yukseklik});
    }
  }
  // Version and trace are updated together. A new version with old marks would repeat work, and
  // cleared marks with an old version would force a full rescale.
  ob->kare_no = g.kare_sayisi;
  g.resim_izi.boyutla(r.genislik, r.yukseklik);
  g.resim_izi.temizle();
}

// Önbelleğin dikdörtgenini yüzeye koyar (yüzeyin dışına taşan kısmı kırpılır); yüzeydeki yerini verir.
std::optional<YuzeyAlani> onbellekten_kopyala(const Goruntuleyici::OlcekliOnbellek& ob, Yuzey& yuzey, int64_t hx,
                                              int64_t hy, const YuzeyAlani& a, unsigned isci = 1) {
  // hx and hy are not negative, so only the right and bottom edges need clipping.
  const int64_t satir = std::min<int64_t>(a.y + a.h, static_cast<int64_t>(yuzey.yukseklik) - hy) - a.y;
  const int64_t sutun = std::min<int64_t>(a.x + a.w, static_cast<int64_t>(yuzey.genislik) - hx) - a.x;
  if (satir <= 0 || sutun <= 0) return std::nullopt;
  const auto satirlar = [&](int64_t bas, int64_t son) {
    for (int64_t i = bas; i < son; ++i) {
      const uint32_t* kaynak = ob.pikseller.data() + static_cast<std::size_t>(a.y + i) * ob.genislik + a.x;
      std::copy(kaynak, kaynak + sutun,
                yuzey.pikseller + static_cast<std::size_t>(hy + a.y + i) * yuzey.genislik + static_cast<std::size_t>(hx + a.x));
    }
  };
  if (isci <= 1 || satir < static_cast<int64_t>(isci)) {
    satirlar(0, satir);
  } else {
    // The workers get adjoining row ranges without overlap, so they need no lock: 10 rows on 4
    // workers split into 0..2, 2..5, 5..7 and 7..10.
    paralel_calistir(isci, isci, [&](std::size_t k) {
      satirlar(satir * static_cast<int64_t>(k) / isci, satir * static_cast<int64_t>(k + 1) / isci);
    });
  }
  return YuzeyAlani{static_cast<uint32_t>(hx + a.x), static_cast<uint32_t>(hy + a.y), static_cast<uint32_t>(sutun),
                    static_cast<uint32_t>(satir)};
}

Goruntuleyici::SonCizim son_cizim_kaydi(const Goruntuleyici& g, uint32_t W, uint32_t H, double s) {
  Goruntuleyici::SonCizim c;
  c.W = W;
  c.H = H;
  c.s = s;
  // Without an image no picture area is recorded, so the first image does not match it and gets a
  // full paint.
  c.resim_alani = g.son_kare ? g.resim_alani : std::nullopt;
  c.resim_genislik = g.son_kare ? g.son_kare->genislik : 0;
  c.resim_yukseklik = g.son_kare ? g.son_kare->yukseklik : 0;
  return c;
}

}  // namespace

void olcekli_onbellegi_hazirla(Goruntuleyici& g, uint32_t W, uint32_t H, double s, unsigned isci) {
  // Meant for the time before the window exists. The work pays off if the window later gives the
  // same W, H and s; with another scaled size the first paint builds the cache anew.
  if (g.pencere) return;
  const auto y = yerlesim_hesapla(g, W, H, s);
  if (!y) return;
  std::vector<YuzeyAlani> bos;
  olcekli_onbellegi_guncelle(g, y->sw, y->sh, bos, std::max(isci, 1u));
}

void kareyi_olustur(Goruntuleyici& g, Yuzey& yuzey, uint32_t W, uint32_t H, double s,
                    const std::optional<AracBildirimi>& bildirim) {
  const double bar = std::round(40 * s);

  // Zemin yalnız resmin örtmediği yere boyanır: resmin altı bir kez, kopyayla yazılır.
  std::optional<YuzeyAlani> resim;
  if (const auto y = yerlesim_hesapla(g, W, H, s)) {
    g.resim_alani = y->alan;
    std::vector<YuzeyAlani> bos;
    olcekli_onbellegi_guncelle(g, y->sw, y->sh, bos);
    // Bütün resmin kopyası (ilk çizim, boyutlanan pencere) şeritler halinde ölçekleme işçileriyle.
    resim = onbellekten_kopyala(*g.olcekli_onbellek, yuzey, y->hx, y->hy, YuzeyAlani{0, 0, y->sw, y->sh},
                                alan_iscisi(uint64_t{y->sw} * y->sh));
  }
  if (!resim) {
    std::fill(yuzey.pikseller, yuzey.pikseller + yuzey.adet, ZEMIN);
  } else {
    const std::size_t gw = yuzey.genislik;
    uint32_t* p = yuzey.pikseller;
    // Fills above the picture, then the strips left and right of each row, then below it.
    std::fill(p, p + resim->y * gw, ZEMIN);
    for (uint32_t i = resim->y; i < resim->y + resim->h; ++i) {
      uint32_t* satir = p + i * gw;
      std::fill(satir, satir + resim->x, ZEMIN);
      std::fill(satir + resim->x + resim->w, satir + gw, ZEMIN);
    }
    std::fill(p + (resim->y + resim->h) * gw, p + yuzey.adet, ZEMIN);
  }

  // The order is the stacking order: the panel, bar, card and approval panel are drawn over what
  // is already there.
  if (g.dosya_paneli.acik) panel_ciz(g.dosya_paneli, yuzey, W, H, bar, s, *ortak_yazi_tipi());
  arac_cubugu_ciz(g.arac_cubugu, yuzey, W, H, s);
  // The returned rectangle is what fare_isle uses to recognise clicks on the card.
  if (bildirim) g.bildirim_alani = bildirim_ciz(g.arac_cubugu, yuzey, W, H, s, *bildirim);
  if (g.onay_baslangic) {
    const auto gecen = std::chrono::duration_cast<std::chrono::seconds>(g.saat() - *g.onay_baslangic).count();
    // With 30 seconds allowed and 12 elapsed, 18 are shown. An overrun stays at 0 instead of
    // turning into a huge unsigned number.
    const int64_t kalan = std::max<int64_t>(static_cast<int64_t>(g.onay_suresi) - gecen, 0);
    onay_paneli_ciz(g.arac_cubugu, yuzey, W, H, s, static_cast<uint32_t>(kalan), sistem_milisaniyesi(g));
  }
  // Recorded last, as the state on the surface that the next partial paint has to match.
  g.son_cizim = son_cizim_kaydi(g, W, H, s);
}

bool kareyi_kismen_olustur(Goruntuleyici& g, Yuzey& yuzey, uint32_t W, uint32_t H, double s, uint8_t kapsam,
                           const std::optional<AracBildirimi>& bildirim, std::vector<YuzeyAlani>& alanlar) {
  // Çubuğun yüksekliği tam sayı piksel olmalı: kesirliyse son satırı resmin üstüne karışır.
  const double bar = std::round(40 * s);
  // The panel, card and approval panel can lie over the picture, and copying picture cells would
  // paint across them. bildirim_alani is checked too, since a card from the last paint may still
  // need erasing.
  if ((kapsam & cizim_kapsami::tam) || !g.son_cizim || g.son_cizim->W != W || g.son_cizim->H != H ||
      g.son_cizim->s != s || bar != 40 * s || bar > H || g.dosya_paneli.acik || bildirim || g.bildirim_alani ||
      g.onay_baslangic)
    return false;
  std::optional<Yerlesim> y;
  if (kapsam & cizim_kapsami::resim) {
    y = yerlesim_hesapla(g, W, H, s);
    // Resim ilk kez geldi, boyu ya da yeri değişti: bütün çizim.
    if (!y || g.son_cizim->resim_alani != y->alan || g.son_cizim->resim_genislik != g.son_kare->genislik ||
        g.son_cizim->resim_yukseklik != g.son_kare->yukseklik || !g.olcekli_onbellek ||
        g.olcekli_onbellek->genislik != y->sw || g.olcekli_onbellek->yukseklik != y->sh)
      return false;
  }
  if (y) {
    std::vector<YuzeyAlani> degisen;
    olcekli_onbellegi_guncelle(g, y->sw, y->sh, degisen);
    // Cache rectangles are relative to the picture; the copy shifts them to the surface, and the
    // returned position is what gets presented.
    for (const YuzeyAlani& d : degisen)
      if (auto a = onbellekten_kopyala(*g.olcekli_onbellek, yuzey, y->hx, y->hy, d)) alanlar.push_back(*a);
  }
  if (kapsam & cizim_kapsami::cubuk) {
    const auto satir = static_cast<std::size_t>(bar);
    // The picture starts below the bar, so a full paint also has plain background under it.
    // Restoring that first gives the same pixels as a full paint.
    std::fill(yuzey.pikseller, yuzey.pikseller + satir * yuzey.genislik, ZEMIN);
    arac_cubugu_ciz(g.arac_cubugu, yuzey, W, H, s);
    alanlar.push_back({0, 0, W, static_cast<uint32_t>(satir)});
  }
  return true;
}

// --- Ekran dökümü ---

void ekran_dokumu(Goruntuleyici& g, const Yuzey& yuzey) {
  // Döküm bir kez denenir: sonraki her çizimde ortam yeniden okunmaz.
  if (g.dokum_yapildi) return;
  uint32_t k = 3;
  if (const char* v = std::getenv("KESTROVA_EKRAN_KAYDET_KARE")) {
    const std::string s(v);
    // At most ten digits, so stoull cannot overflow and throw. A value that is malformed or above
    // 32 bits leaves the default of 3.
    if (!s.empty() && s.size() <= 10 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      const unsigned long long n = std::stoull(s);
      if (n <= 0xFFFFFFFFull) k = static_cast<uint32_t>(n);
    }
  }
  if (g.dokum_yapildi || g.kare_sayisi < k) return;
  // Set before the path is examined, so a missing path or a file that cannot be opened also ends
  // the attempts.
  g.dokum_yapildi = true;
  const char* yol = std::getenv("KESTROVA_EKRAN_KAYDET");
  if (!yol || !*yol) return;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(yol, "wbe"), &std::fclose);
  if (!f) return;
  // Binary PPM: a text header, then three bytes per pixel in the order red, green, blue.
  const std::string baslik = fmt::format("P6 {} {} 255\n", yuzey.genislik, yuzey.yukseklik);
  std::fwrite(baslik.data(), 1, baslik.size(), f.get());
  std::vector<char> satir(static_cast<std::size_t>(yuzey.genislik) * 3);
  for (uint32_t y = 0; y < yuzey.yukseklik; ++y) {
    const uint32_t* p = yuzey.pikseller + static_cast<std::size_t>(y) * yuzey.genislik;
    for (uint32_t x = 0; x < yuzey.genislik; ++x) {
      // Red sits in bits 16 to 23: the background 0x14171F is written as 14, 17, 1F.
      satir[x * 3] = static_cast<char>(p[x] >> 16);
      satir[x * 3 + 1] = static_cast<char>(p[x] >> 8);
      satir[x * 3 + 2] = static_cast<char>(p[x]);
    }
    std::fwrite(satir.data(), 1, satir.size(), f.get());
  }
}

}  // namespace kestrova
