// Görüntüleyici penceresinin ekransız sınanması için sahte pencere, yüzey ve döngü.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kestrova/goruntuleyici/goruntuleyici.hpp"

namespace kestrova::test {

// A surface backed by a plain vector: drawing code writes through the Yuzey from boyutla(), and
// the test reads the result with at().
struct SahteYuzey final : YuzeyArayuzu {
  std::vector<uint32_t> p;
  uint32_t w = 0, h = 0;
  int sunum = 0;
  bool boyutlanamaz = false;
  // Kalıcı yüzey: aynı boyda pikseller çizimden çizime korunur (gerçek pencere yüzeyi gibi);
  // kısmi sunumların dikdörtgenleri kaydedilir.
  bool kalici_ = false;
  std::vector<std::vector<YuzeyAlani>> kismi_sunumlar;
  std::optional<Yuzey> boyutla(uint32_t w_, uint32_t h_) override {
    if (boyutlanamaz) return std::nullopt;
    // The fill value makes pixels that a drawing never touched stand out. A surface that isn't
    // persistent is refilled at every call, a persistent one only when its size changes.
    if (!kalici_ || w != w_ || h != h_) p.assign(static_cast<std::size_t>(w_) * h_, 0xDEADBEEF);
    w = w_, h = h_;
    // Points into p, so it must not be used after a later boyutla() that changes the size.
    return Yuzey{p.data(), p.size(), w, h};
  }
  bool sun() override {
    ++sunum;
    return true;
  }
  bool kalici() const override { return kalici_; }
  bool kismen_sun(std::span<const YuzeyAlani> a) override {
    // Partial presents count here too, so full ones are sunum minus the size of kismi_sunumlar.
    ++sunum;
    // Copied because the span only borrows the caller's rectangles.
    kismi_sunumlar.emplace_back(a.begin(), a.end());
    return true;
  }
  // Rows follow each other without gaps: at w = 100, point (3, 2) is index 203. Coordinates aren't
  // checked.
  uint32_t at(uint32_t x, uint32_t y) const { return p[static_cast<std::size_t>(y) * w + x]; }
};

struct SahtePencere final : PencereArayuzu {
  std::string baslik;
  std::vector<std::string> basliklar;  // her baslik_ayarla çağrısı
  double s = 1;
  uint32_t w = 1280, h = 760;
  int cizim_istegi = 0;
  std::optional<MonitorBilgisi> monitor = MonitorBilgisi{1920, 1080, 1.0};
  bool gorunur_ = true, simge = false, on = true;
  int gosterildi = 0, zorlandi = 0;
  std::vector<std::string> secilecek;  // dosya seçme penceresinin "seçtiği" dosyalar
  std::optional<Hata> secici_hatasi;   // verilmişse seçme penceresi açılamaz
  std::string secim_basligi;
  // Not owned: the surface belongs to whoever called yuzey_olustur(), and this pointer is valid
  // only while they keep it.
  SahteYuzey* son_yuzey = nullptr;
  bool yuzey_olusmaz = false;

  void baslik_ayarla(const std::string& b) override {
    baslik = b;
    basliklar.push_back(b);
  }
  double olcek() const override { return s; }
  void istemci_boyutu(uint32_t& w_, uint32_t& h_) const override { w_ = w, h_ = h; }
  void cizim_iste() override { ++cizim_istegi; }
  std::optional<MonitorBilgisi> monitor_bilgisi() const override { return monitor; }
  Sonuc<std::unique_ptr<YuzeyArayuzu>> yuzey_olustur() override {
    if (yuzey_olusmaz) return Hata("olmadı");
    auto y = std::make_unique<SahteYuzey>();
    son_yuzey = y.get();
    return std::unique_ptr<YuzeyArayuzu>(std::move(y));
  }
  bool gorunur() const override { return gorunur_; }
  bool simge_durumunda() const override { return simge; }
  bool on_planda() const override { return on; }
  void goster() override {
    ++gosterildi;
    gorunur_ = true;
  }
  void one_zorla() override { ++zorlandi; }
  // Calls bitince once, before returning, so callers see the answer in the same call instead of
  // later from the loop.
  void dosyalari_sec(const std::string& b, std::function<void(Sonuc<std::vector<std::string>>)> bitince) override {
    secim_basligi = b;
    if (secici_hatasi) return bitince(*secici_hatasi);
    bitince(secilecek);
  }
};

// Hands out the same window every time, so a test can set up pencere before it is "created" and
// inspect it afterwards. olusturma tells how often creation was asked for.
struct SahteDongu final : DonguDenetimi {
  std::shared_ptr<SahtePencere> pencere = std::make_shared<SahtePencere>();
  int olusturma = 0;
  bool cikis = false;
  Sonuc<std::shared_ptr<PencereArayuzu>> pencere_olustur(const std::string& b, uint32_t, uint32_t) override {
    ++olusturma;
    // Written directly, so the first title doesn't appear in basliklar.
    pencere->baslik = b;
    return std::shared_ptr<PencereArayuzu>(pencere);
  }
  void cikis_iste() override { cikis = true; }
};

// Elle ilerletilen saat.
struct ElleSaat {
  // One hour past the epoch, so the start differs from a default time_point and shorter spans can
  // be subtracted from it.
  std::chrono::steady_clock::time_point t = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  void ilerlet(std::chrono::milliseconds d) { t += d; }
};

}  // namespace kestrova::test
