/*
 * Measures how long the stages of a session loop take and keeps a text report of the result on
 * disk. Each AsamaOlcumu gathers times and counts in its own fields, without a lock; a Sayac
 * splits the elapsed time between stages. belki_yaz then moves those fields into totals shared by
 * the whole process, under their mutex, and rewrites the report from the totals. With acik()
 * false, the constructor, Sayac and belki_yaz do nothing.
 */
#include "cekirdek/oturum/asama_olcumu.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

#include <fmt/format.h>

namespace kestrova {

namespace {

using SabitSaat = std::chrono::steady_clock;
using std::chrono::nanoseconds;

constexpr auto YAZIM_ARALIGI = std::chrono::milliseconds(250);
// Indexed by the numeric value of Asama, so the order here must follow the enum.
constexpr const char* ASAMA_ADLARI[kAsamaSayisi] = {"yakalama", "olcekleme", "kodla_cagrisi",
                                                         "teslim",   "bekleme",   "pencere_bekleme"};

// Sürecin toplamları: aynı anda birden çok oturumun döngüsü katabilir.
struct Toplamlar {
  std::mutex kilit;
  bool basladi = false;
  SabitSaat::time_point bas{};
  std::uint64_t tur = 0, yakalanan = 0, kodlanan = 0, atlanan = 0, tazeleme = 0, bayt = 0, pencere_dolu = 0, bayat = 0;
  nanoseconds duvar[kAsamaSayisi]{}, islemci[kAsamaSayisi]{};
  nanoseconds cevirme{0}, kodlama{0}, dongu{0};
  std::string kodlayici_adi;
};

Toplamlar& toplamlar() {
  static Toplamlar t;
  return t;
}

// Reads the totals without locking: the caller must hold t.kilit. Durations are printed as
// nanosecond counts.
std::string olcum_metni(const Toplamlar& t, SabitSaat::time_point simdi) {
  std::string s = fmt::format("sure {}\n", nanoseconds(simdi - t.bas).count());
  s += fmt::format("tur {} yakalanan {} kodlanan {} atlanan {} tazeleme {} bayt {} pencere_dolu {} bayat {}\n", t.tur,
                   t.yakalanan, t.kodlanan, t.atlanan, t.tazeleme, t.bayt, t.pencere_dolu, t.bayat);
  for (std::size_t i = 0; i < kAsamaSayisi; ++i)
    s += fmt::format("asama {} {} {}\n", ASAMA_ADLARI[i], t.duvar[i].count(), t.islemci[i].count());
  s += fmt::format("kodlayici cevirme {} kodlama {}\n", t.cevirme.count(), t.kodlama.count());
  s += fmt::format("islemci dongu {} surec {}\n", t.dongu.count(), surec_islemci_suresi().count());
  if (!t.kodlayici_adi.empty()) {
    std::string ad = t.kodlayici_adi;
    // Fields in the report are separated by spaces, so a name such as "a b" is written as "a_b" to
    // stay one field.
    std::replace(ad.begin(), ad.end(), ' ', '_');
    s += fmt::format("kodlayici_adi {}\n", ad);
  }
  return s;
}

// Geçici dosyaya yazıp adını değiştirir; yazılamazsa ölçüm sessizce eksik kalır (host işi sürer).
void dosyaya_yaz(const std::string& yol, const std::string& icerik) {
  const std::string gecici = yol + ".yeni";
  std::FILE* f = std::fopen(gecici.c_str(), "wb");
  if (!f) return;
  const bool tamam = std::fwrite(icerik.data(), 1, icerik.size(), f) == icerik.size();
  // fclose comes first in the condition so that it runs even after a short write; it also flushes,
  // so a full disk may show up only here.
  if (std::fclose(f) != 0 || !tamam) {
    std::remove(gecici.c_str());
    return;
  }
  std::rename(gecici.c_str(), yol.c_str());
}

}  // namespace

AsamaOlcumu::AsamaOlcumu(std::string dosya) : dosya_(std::move(dosya)) {
  if (!acik()) return;
  son_yazim_ = SabitSaat::now();
  dongu_islemci_ = iplik_islemci_suresi();
  Toplamlar& t = toplamlar();
  std::lock_guard k(t.kilit);
  // Only the first open meter sets the start; later ones add to the same period.
  if (!t.basladi) {
    t.basladi = true;
    t.bas = son_yazim_;
  }
}

AsamaOlcumu::~AsamaOlcumu() { belki_yaz(true); }

AsamaOlcumu::Sayac::Sayac(AsamaOlcumu& o) : o_(o) {
  if (!o_.acik()) return;
  duvar_ = SabitSaat::now();
  islemci_ = iplik_islemci_suresi();
}

// Charges the time since the previous reading to stage a, then restarts from the same reading, so
// no time falls between stages. With readings at 0, 3 and 10 ms, the first call adds 3 and the
// second 7.
void AsamaOlcumu::Sayac::ekle(Asama a) {
  if (!o_.acik()) return;
  const auto duvar = SabitSaat::now();
  const auto islemci = iplik_islemci_suresi();
  const auto i = static_cast<std::size_t>(a);
  o_.duvar_[i] += duvar - duvar_;
  o_.islemci_[i] += islemci - islemci_;
  duvar_ = duvar;
  islemci_ = islemci;
}

void AsamaOlcumu::belki_yaz(bool simdi_yaz) {
  if (!acik()) return;
  const auto simdi = SabitSaat::now();
  if (!simdi_yaz && simdi - son_yazim_ < YAZIM_ARALIGI) return;
  son_yazim_ = simdi;
  const nanoseconds dongu = iplik_islemci_suresi();
  {
    Toplamlar& t = toplamlar();
    std::lock_guard k(t.kilit);
    t.tur += std::exchange(tur_, 0);
    t.yakalanan += std::exchange(yakalanan_, 0);
    t.kodlanan += std::exchange(kodlanan_, 0);
    t.atlanan += std::exchange(atlanan_, 0);
    t.tazeleme += std::exchange(tazeleme_, 0);
    t.bayt += std::exchange(bayt_, 0);
    t.pencere_dolu += std::exchange(pencere_dolu_, 0);
    t.bayat += std::exchange(bayat_, 0);
    for (std::size_t i = 0; i < kAsamaSayisi; ++i) {
      t.duvar[i] += std::exchange(duvar_[i], nanoseconds{0});
      t.islemci[i] += std::exchange(islemci_[i], nanoseconds{0});
    }
    // kodlayici_ holds running sums, so only the growth since the last merge is added: 50 then 80
    // adds 30.
    t.cevirme += kodlayici_.cevirme - katilan_.cevirme;
    t.kodlama += kodlayici_.kodlama - katilan_.kodlama;
    katilan_ = kodlayici_;
    if (!kodlayici_adi_.empty()) t.kodlayici_adi = kodlayici_adi_;
    t.dongu += dongu - dongu_islemci_;
    dongu_islemci_ = dongu;
    // Written while the lock is held, so two meters with the same path cannot mix their output in
    // one temporary file.
    dosyaya_yaz(dosya_, olcum_metni(t, simdi));
  }
}

}  // namespace kestrova
