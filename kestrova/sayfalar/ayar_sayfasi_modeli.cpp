/*
 * Works out what the settings page shows from values its caller passes in: the stored section, the
 * panel rectangle, saved and edited settings, a pipe reply, clock readings, policy and update
 * state. No state is kept between calls, so the draft, the start time of a save and the last check
 * result live with the caller. The save wait builds on the elapsed-time test, and the version
 * texts share one date formatter.
 */
#include "kestrova/sayfalar/ayar_sayfasi_modeli.hpp"

#include <cmath>

#include <fmt/core.h>

#include "kestrova/hesap/guncelleme.hpp"
#include "kestrova/kayitlar/surum.hpp"
#include "kestrova/kayitlar/metinler_platform.hpp"

namespace kestrova::ana {

std::size_t secili_bolum(std::optional<std::uint64_t> saklanan, bool girisli) {
  // Compared as a full 64-bit value, so the cast below cannot truncate an oversized number into a
  // valid index.
  if (!saklanan || *saklanan >= AYAR_BOLUMLERI.size()) return 0;
  if (*saklanan == HESAP_BOLUMU && !girisli) return 0;
  return static_cast<std::size_t>(*saklanan);
}

std::vector<std::size_t> gorunen_bolumler(bool girisli) {
  std::vector<std::size_t> b;
  for (std::size_t i = 0; i < AYAR_BOLUMLERI.size(); ++i) {
    // Skipping keeps the table positions: signed out gives 0, 1, 2, 3, 4, 6, the same numbering
    // secili_bolum returns.
    if (i == HESAP_BOLUMU && !girisli) continue;
    b.push_back(i);
  }
  return b;
}

float yuvarla_32(float x) { return std::round(x * 32.0f) / 32.0f; }

AyarGeometrisi ayar_geometrisi(float sol, float ust, float sag, float alt) {
  AyarGeometrisi g;
  g.sol = yuvarla_32(sol);
  g.ust = yuvarla_32(ust);
  g.alt = yuvarla_32(alt);
  const float r = yuvarla_32(sag);
  g.ayirac_x = g.sol + 256;
  g.icerik_x = g.sol + 280;
  // With sol 0, a right edge of 1000 gives 720, 1200 gives 920 cut to 760, and 200 gives -80
  // raised to 0.
  g.icerik_genisligi = std::max(0.0f, std::min(r - g.icerik_x, 760.0f));
  return g;
}

std::optional<Ayarlar> taslak_sonrasi(const Ayarlar& kayitli, const Ayarlar& calisma) {
  if (calisma == kayitli) return std::nullopt;
  return calisma;
}

bool bir_bucuk_saniye_gecti(std::chrono::steady_clock::time_point baslangic,
                            std::chrono::steady_clock::time_point simdi) {
  // Keeps the difference positive, so the quotient and remainder below are never negative.
  if (simdi <= baslangic) return false;
  const auto gecen = std::chrono::duration_cast<std::chrono::nanoseconds>(simdi - baslangic);
  const auto saniye = gecen.count() / 1'000'000'000;
  const auto ns = gecen.count() % 1'000'000'000;
  // The limit itself does not count: exactly 1.5 s is false, one nanosecond more is true.
  return saniye >= 2 || (saniye == 1 && ns > 500'000'000);
}

KayitBeklemesi kayit_beklemesi(const std::optional<BoruYaniti>& yanit, std::chrono::steady_clock::time_point baslangic,
                               std::chrono::steady_clock::time_point simdi) {
  // Tested before the clock, so an error text that arrives after 1.5 s still wins over a restart.
  // A reply of another kind leaves the decision to the clock.
  if (yanit && yanit->tur == BoruYaniti::Tur::Metin) return {KayitBeklemesi::Tur::Hata, yanit->metin};
  if (bir_bucuk_saniye_gecti(baslangic, simdi)) return {KayitBeklemesi::Tur::YenidenBaslat, {}};
  return {};
}

IlkeKilitleri ilke_kilitleri(const std::optional<MdmAyari>& ilke) {
  // A policy without a firm id locks nothing, whatever its other fields say.
  if (!ilke || ilke->firmaId.empty()) return {};
  return IlkeKilitleri{ilke->onay, !ilke->pano, !ilke->dosya};
}

std::string kayitli_sifreler_metni(std::size_t sayi) {
  return fmt::format(
      "Bağlanırken kaydettiğiniz {} kalıcı şifre bu bilgisayarda (hesapla girilince adres defterine kaydedilir).", sayi);
}

bool otomatik_baslatma_gorunumu(bool hizmet_kurulu, bool run_degeri_var) { return hizmet_kurulu || run_degeri_var; }

const char* baslangic_aciklamasi(bool hizmet_kurulu) {
  return hizmet_kurulu ? platform::metinler().hizmetle_baslar
                       : "Oturum açınca Kestrova küçültülmüş başlar ve bağlantı kabul eder.";
}

std::optional<std::string> baslangic_hatasi(bool acildi, const Bos& sonuc) {
  // A result that tests true is a success, so hata() is read only on failure.
  if (!acildi || sonuc) return std::nullopt;
  return fmt::format("Başlangıç ayarlanamadı: {}", sonuc.hata().mesaj);
}

std::string tarih_yaz(std::uint64_t unix_saniye) { return utc_tarih_metni(unix_saniye); }

std::string surum_durumu_metni(const GuncellemeDurumu& g, const std::optional<DenetimSonucu>& d) {
  using G = GuncellemeDurumu::Tur;
  switch (g.tur) {
    case G::SurumVar:
      // The build number is read as Unix seconds; without a version record 0 is used, which prints
      // as 01.01.1970.
      return fmt::format("Yeni sürüm hazır ({}): üstteki şeritten indirip kurabilirsiniz.",
                         tarih_yaz(g.surum ? g.surum->yapi : 0));
    case G::Iniyor:
    case G::Kuruluyor:
      return "Güncelleme indiriliyor…";
    case G::SurumYok:
    // Neither state has a text of its own here, so the result of the manual check decides.
    case G::GuncellemeHatasi:
      break;
  }
  if (!d) return "Güncel. Yeni sürüm çıkınca burada ve üstte bildirilir.";
  switch (d->tur) {
    case DenetimSonucu::Tur::Denetleniyor:
      return "Yeni sürüm soruluyor…";
    case DenetimSonucu::Tur::Guncel:
      return "Güncel: daha yeni sürüm yok.";
    case DenetimSonucu::Tur::Hata:
      return fmt::format("Denetlenemedi: {}", d->hata);
    case DenetimSonucu::Tur::YeniSurumVar:
      break;
  }
  return "Güncel. Yeni sürüm çıkınca burada ve üstte bildirilir.";
}

std::string surum_basligi(std::uint64_t yapi) { return fmt::format("Kestrova {} · yapı {}", SURUM_METNI, yapi); }

std::string surum_aciklamasi(std::uint64_t yapi, const std::string& durum) {
  return fmt::format("{} tarihli sürüm. {}", tarih_yaz(yapi), durum);
}

bool surum_mesgul(const GuncellemeDurumu& g, const std::optional<DenetimSonucu>& d) {
  using G = GuncellemeDurumu::Tur;
  return g.tur == G::Iniyor || g.tur == G::Kuruluyor || (d && d->tur == DenetimSonucu::Tur::Denetleniyor);
}

}  // namespace kestrova::ana
