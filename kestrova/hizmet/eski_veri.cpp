#include "kestrova/hizmet/eski_veri.hpp"

#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "kestrova/hizmet/hizmet_gunlugu.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova {

namespace {

namespace fs = std::filesystem;

bool yer_var_mi(const fs::path& yol) {
  std::error_code hk;
  return fs::symlink_status(yol, hk).type() != fs::file_type::not_found && !hk;
}

// Klasörün taşınacak dosyaları: yalnız sıradan dosyalar (bağlar ve alt klasörler değil), kilit ve
// yarım yazılmış geçici dosyalar hariç.
std::vector<fs::path> dosyalari(const fs::path& klasor) {
  std::vector<fs::path> v;
  std::error_code hk;
  for (fs::directory_iterator it(klasor, hk), son; !hk && it != son; it.increment(hk)) {
    std::error_code t;
    if (it->symlink_status(t).type() != fs::file_type::regular) continue;
    const std::string ad = it->path().filename().string();
    if (ad.ends_with(".kilit") || ad.ends_with(".gecici") || ad.ends_with(".yeni")) continue;
    v.push_back(it->path());
  }
  return v;
}

// İçeriği aynı kipte (yalnız sahibine açık) yeni yerine yazar.
Bos kopyala(const fs::path& kaynak, const fs::path& hedef) {
  auto icerik = dosya_oku(kaynak);
  if (!icerik) return std::move(icerik).hata();
  return dosya_atomik_yaz(hedef, *icerik, 0600);
}

// Koruma anahtarının klasörü: yeni yerde olmayan dosyalar kopyalanır. Yeni yerde aynı adlı ama
// başka içerikli bir dosya (başka bir anahtar) varsa eski veri onunla açılamaz: hata.
Bos anahtarlari_kopyala(const fs::path& eski, const fs::path& yeni) {
  for (const auto& dosya : dosyalari(eski)) {
    const auto hedef = yeni / dosya.filename();
    if (yer_var_mi(hedef)) {
      auto a = dosya_oku(dosya);
      auto b = dosya_oku(hedef);
      if (!a || !b || *a != *b) return Hata(fmt::format("{} başka bir koruma anahtarı taşıyor", hedef.string()));
      continue;
    }
    if (auto r = kopyala(dosya, hedef); !r) return r;
  }
  return {};
}

// Veri dosyası: yeni yerde yoksa kopyalanır; eskisi yerinde kalır. Eski yer kökün kendi veri
// klasörüdür: kökün kendi penceresi (tema, bağlantı şeması, tepsinin yeri, hesap, son bağlantılar)
// onu kullanmaya devam eder; taşınsaydı kök olarak açılan pencere "Kur"dan sonra bunları yitirirdi.
void veri_dosyasini_kopyala(const fs::path& dosya, const fs::path& hedef) {
  if (yer_var_mi(hedef)) return;
  (void)kopyala(dosya, hedef);
}

}  // namespace

std::vector<std::string> eski_veri_degiskenleri() {
  return {fmt::format("{}={}", ESKI_VERI_DEGISKENI, veri_klasoru_yolu().string()),
          fmt::format("{}={}", ESKI_YAPILANDIRMA_DEGISKENI, yapilandirma_klasoru_yolu().string())};
}

EskiVeriYeri eski_veri_yerini_al() {
  EskiVeriYeri e;
  for (auto [ad, yer] : {std::pair{ESKI_VERI_DEGISKENI, &e.veri}, {ESKI_YAPILANDIRMA_DEGISKENI, &e.yapilandirma}}) {
    const std::string a(ad);
    if (auto d = ortam_metni(a.c_str())) *yer = *d;
    ::unsetenv(a.c_str());
  }
  return e;
}

void eski_veriyi_tasi(const EskiVeriYeri& eski) {
  // Yalnız mutlak, yeni yerden başka bir yerde, kimliği olan eski veri; profilin kendi kimliği varsa
  // taşınacak bir şey yoktur.
  if (!eski.veri.is_absolute() || !yer_var_mi(eski.veri / "kimlik.bin")) return;
  const fs::path veri = veri_klasoru();
  std::error_code hk;
  if (fs::weakly_canonical(eski.veri, hk) == fs::weakly_canonical(veri, hk) || yer_var_mi(veri / "kimlik.bin")) return;
  if (eski.yapilandirma.is_absolute()) {
    const fs::path yapilandirma = yapilandirma_klasoru_yolu();
    if (auto r = ozel_klasor_hazirla(yapilandirma); !r) {
      hizmet_gunlugune_yaz(fmt::format("eski hizmet verisi kopyalanamadı: {}", r.hata().zincir()));
      return;
    }
    if (auto r = anahtarlari_kopyala(eski.yapilandirma, yapilandirma); !r) {
      hizmet_gunlugune_yaz(fmt::format("eski hizmet verisi kopyalanamadı: {}", r.hata().zincir()));
      return;
    }
  }
  for (const auto& dosya : dosyalari(eski.veri)) veri_dosyasini_kopyala(dosya, veri / dosya.filename());
  hizmet_gunlugune_yaz(fmt::format("eski hizmet verisi kopyalandı ({} → {})", eski.veri.string(), veri.string()));
}

}  // namespace kestrova
