// Host oturumu sınamaları için kayıt tutan yakalama kaynağı ve girdi uygulayıcısı.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "cekirdek/goruntu/girdi.hpp"
#include "cekirdek/goruntu/yakalama.hpp"

namespace kestrova::test {

// İki kipli kaynak: `hareketli` iken her çağrıda SentetikKaynak'ın sıradaki karesi; değilse bir
// kez `sabit` kare, sonra (beklemesi kadar uyuyarak) "yeni resim yok".
class SahteKaynak final : public Yakalayici {
 public:
  // Places the screens side by side, the first one primary: at width 1920 the second starts at x =
  // 1920. With a count of 0 the list is empty and ekran_sec() refuses every index.
  SahteKaynak(std::uint32_t genislik, std::uint32_t yukseklik, std::size_t ekran_sayisi = 2)
      : sentetik_(genislik, yukseklik) {
    for (std::size_t i = 0; i < ekran_sayisi; ++i) {
      EkranBilgisi e;
      e.ad = "Ekran " + std::to_string(i + 1);
      e.x = static_cast<std::int32_t>(i * genislik);
      e.genislik = genislik;
      e.yukseklik = yukseklik;
      e.birincil = i == 0;
      ekranlar_.push_back(e);
    }
  }

  // Meant to run on a capture thread while the test switches modes from another. The mode is read
  // once at the start, so a change made during the sleep takes effect at the next call.
  KareSonucu kare_al(std::chrono::milliseconds bekleme) override {
    std::unique_lock k(kilit_);
    ++cagri;
    yakalanan_.push_back(secili_);
    if (hareketli) {
      // The lock is dropped while sleeping so that the test's setters don't have to wait. The 5 ms
      // cap keeps moving frames coming even when bekleme is long.
      k.unlock();
      std::this_thread::sleep_for(std::min(bekleme, std::chrono::milliseconds(5)));
      // Taken again because producing the next frame changes sentetik_.
      k.lock();
      return std::optional<Kare>(sentetik_.sonraki_kare());
    }
    if (sabit) {
      Kare kare = std::move(*sabit);
      // Moving the frame out leaves the optional engaged; this reset is what makes the next call
      // report no new picture.
      sabit.reset();
      return std::optional<Kare>(std::move(kare));
    }
    k.unlock();
    std::this_thread::sleep_for(bekleme);
    return std::optional<Kare>();
  }
  std::vector<EkranBilgisi> ekranlar() const override {
    std::lock_guard k(kilit_);
    return ekranlar_;
  }
  Bos ekran_sec(std::uint64_t indeks) override {
    std::lock_guard k(kilit_);
    // A refused index leaves the selection as it was. With two screens only 0 and 1 pass.
    if (indeks >= ekranlar_.size()) return Hata(kEkranYok);
    secili_ = indeks;
    return {};
  }
  std::uint64_t secili_ekran() const override {
    std::lock_guard k(kilit_);
    return secili_;
  }
  std::uint32_t ekran_surumu() const override {
    std::lock_guard k(kilit_);
    return surum;
  }
  void boyut_iste(std::uint32_t g, std::uint32_t y) override {
    std::lock_guard k(kilit_);
    boyutlar.emplace_back(g, y);
  }

  // Also leaves moving mode, and no method here turns it back on. A second call before the next
  // capture replaces the waiting frame.
  void sabit_koy(Kare k) {
    std::lock_guard l(kilit_);
    hareketli = false;
    sabit = std::move(k);
  }
  // Sets the selection directly, without the range check of ekran_sec().
  void secili_koy(std::uint64_t i) {
    std::lock_guard l(kilit_);
    secili_ = i;
  }
  void surum_artir() {
    std::lock_guard l(kilit_);
    ++surum;
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> istenen_boyutlar() const {
    std::lock_guard l(kilit_);
    return boyutlar;
  }
  // Her kare_al çağrısında seçili olan ekran, çağrı sırasıyla.
  std::vector<std::uint64_t> yakalanan_ekranlar() const {
    std::lock_guard l(kilit_);
    return yakalanan_;
  }

 private:
  mutable std::mutex kilit_;
  SentetikKaynak sentetik_;
  std::vector<EkranBilgisi> ekranlar_;
  std::uint64_t secili_ = 0;
  bool hareketli = true;
  std::optional<Kare> sabit;
  std::uint32_t surum = 0;
  std::uint64_t cagri = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> boyutlar;
  std::vector<std::uint64_t> yakalanan_;
};

// Records what it is given and can hold events back, so a test can see what happens while input is
// stuck. After tut(), callers of olay_uygula() block until birak() or the time limit.
class KayitciGirdi final : public GirdiUygulayici {
 public:
  // Tutulurken her `olay_uygula` bırakılana dek bekler (metni beklemelerle yazan uygulayıcı gibi),
  // en çok `TUTMA_SINIRI`: o dolunca tutma kendiliğinden biter.
  static constexpr std::chrono::seconds TUTMA_SINIRI{20};
  void tut() {
    std::lock_guard k(kilit_);
    tutuluyor_ = true;
  }
  void birak() {
    {
      std::lock_guard k(kilit_);
      tutuluyor_ = false;
    }
    // Notified after the lock is released, so a woken thread can take it at once.
    cv_.notify_all();
  }
  bool tutuluyor() const {
    std::lock_guard k(kilit_);
    return tutuluyor_;
  }
  // Uygulanmaya başlanan olaylar (tutulup bekleyenler dahil).
  std::size_t baslanan() const {
    std::lock_guard k(kilit_);
    return baslanan_;
  }
  void olay_uygula(const GirdiOlayi& o) override {
    std::unique_lock k(kilit_);
    // Counted before the wait, so baslanan() above olaylar().size() means an event is being held.
    // The wait releases the lock, which keeps the other methods usable meanwhile.
    ++baslanan_;
    // False means the limit passed while still held. Clearing the flag lets later events through
    // without another 20 seconds each.
    if (!cv_.wait_for(k, TUTMA_SINIRI, [&] { return !tutuluyor_; })) tutuluyor_ = false;
    olaylar_.push_back(o);
  }
  void ekran_ayarla(const std::optional<EkranBilgisi>& e) override {
    std::lock_guard k(kilit_);
    ekranlar_.push_back(e);
  }
  bool sas_gonder() override {
    std::lock_guard k(kilit_);
    ++sas_;
    return true;
  }
  std::vector<GirdiOlayi> olaylar() const {
    std::lock_guard k(kilit_);
    return olaylar_;
  }
  std::vector<std::optional<EkranBilgisi>> ekranlar() const {
    std::lock_guard k(kilit_);
    return ekranlar_;
  }
  int sas() const {
    std::lock_guard k(kilit_);
    return sas_;
  }

 private:
  mutable std::mutex kilit_;
  std::condition_variable cv_;
  bool tutuluyor_ = false;
  std::size_t baslanan_ = 0;
  std::vector<GirdiOlayi> olaylar_;
  std::vector<std::optional<EkranBilgisi>> ekranlar_;
  int sas_ = 0;
};

}  // namespace kestrova::test
