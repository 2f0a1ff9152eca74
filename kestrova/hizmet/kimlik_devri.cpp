/*
 * Carries a device identity from one data folder to another through a single protected file.
 * devri_yaz collects the key, password, number and alias during installation; devri_devral opens
 * that file when the service starts and decides, from its update flag and from whether a key
 * already exists, how much to adopt. Only the key is essential: without it nothing is written or
 * adopted, while the other fields may be absent.
 */
#include "kestrova/hizmet/kimlik_devri.hpp"

#include <system_error>

#include <fmt/core.h>
#include <sodium.h>

#include "kestrova/hizmet/hizmet_gunlugu.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/koruma.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

namespace kestrova {

namespace {

constexpr std::size_t KIMLIK_BOYU = 32;
constexpr std::size_t DEVIR_SINIRI = 64 * 1024;
constexpr std::string_view GUNCELLEME_KORUNDU = "güncelleme: hizmetin kimliği, kalıcı şifresi ve numarası korundu";

void sil(std::string& s) { sodium_memzero(s.data(), s.size()); }
void sil(Baytlar& b) { sodium_memzero(b.data(), b.size()); }

// Bütün içerik, geçerli UTF-8 ise olduğu gibi (kırpılmadan).
std::optional<std::string> metin_olarak(const std::filesystem::path& yol) {
  auto m = metin_dosyasi_oku(yol, 4096);
  if (!m || !gecerli_utf8(*m)) return std::nullopt;
  return std::move(*m);
}

// Missing, undecryptable and non-UTF-8 files all give nullopt. The decrypted buffer is wiped right
// after the copy, so the returned string is the one left to wipe, which devri_yaz does.
std::optional<std::string> kalici_sifre(const std::filesystem::path& yol) {
  auto kap = dosya_oku(yol, 4096);
  if (!kap) return std::nullopt;
  auto duz = korumayi_coz(*kap);
  if (!duz) return std::nullopt;
  std::string s(duz->begin(), duz->end());
  sil(*duz);
  if (!gecerli_utf8(s)) {
    sil(s);
    return std::nullopt;
  }
  return s;
}

void dosyayi_sil(const std::filesystem::path& yol) {
  std::error_code hk;
  std::filesystem::remove(yol, hk);
}

// Verilen metin dosyanın bütün içeriği olur; yoksa dosya silinir. Hatalar yok sayılır.
void metni_koy(const std::filesystem::path& yol, const std::optional<std::string>& metin) {
  if (metin) {
    (void)dosya_atomik_yaz(yol, *metin, 0600);
  } else {
    dosyayi_sil(yol);
  }
}

}  // namespace

std::filesystem::path devir_yolu() { return hizmet_veri_klasoru() / std::string(DEVIR_DOSYASI); }

Bos devri_yaz(const std::filesystem::path& kaynak, bool guncelleme) {
  auto kimlik = korumali_dosya_oku(kaynak / "kimlik.bin");
  if (!kimlik || kimlik->baytlar.size() != KIMLIK_BOYU) return {};
  Devir d;
  d.kimlik = std::move(kimlik->baytlar);
  d.kalici = kalici_sifre(kaynak / "kalici-sifre.bin");
  d.numara = metin_olarak(kaynak / "numara.txt");
  d.takma = metin_olarak(kaynak / "takma-ad.txt");
  d.guncelleme = guncelleme;
  // The result is held back so that the wiping below also runs when the write fails.
  Bos sonuc = devir_dosyasi_yaz(devir_yolu(), d);
  sil(d.kimlik);
  if (d.kalici) sil(*d.kalici);
  return sonuc;
}

void devri_devral() {
  auto kap = dosya_oku(devir_yolu(), DEVIR_SINIRI);
  if (!kap) return;
  auto duz = korumayi_coz(*kap);
  if (!duz) {
    hizmet_gunlugune_yaz("devir çözülemedi");
    return;
  }
  auto d = devir_json_oku(std::string_view(reinterpret_cast<const char*>(duz->data()), duz->size()));
  // Wiped before the parse result is checked, so that a failed parse is covered too; d must
  // therefore hold its own copies.
  sil(*duz);
  if (!d) return;  // okunmayan devir yerinde kalır
  const auto hedef = veri_klasoru();
  const auto kimlik_dosyasi = hedef / "kimlik.bin";
  std::error_code hk;
  const bool kimlik_vardi = std::filesystem::exists(kimlik_dosyasi, hk);
  if (d->guncelleme && kimlik_vardi) {
    dosyayi_sil(devir_yolu());
    hizmet_gunlugune_yaz(GUNCELLEME_KORUNDU);
    sil(d->kimlik);
    return;
  }
  // Anahtar yazılamazsa devir silinmez: yoksa hizmet yeni bir kimlik ve numarayla başlardı.
  if (d->kimlik.size() != KIMLIK_BOYU) {
    hizmet_gunlugune_yaz(fmt::format("devir alınmadı: cihaz anahtarı {} bayt (32 olmalı)", d->kimlik.size()));
    sil(d->kimlik);
    return;
  }
  const Bos yazildi = korumali_dosya_yaz(kimlik_dosyasi, d->kimlik);
  sil(d->kimlik);
  if (!yazildi) {
    hizmet_gunlugune_yaz(fmt::format("devir alınmadı: cihaz anahtarı yazılamadı: {}", yazildi.hata().zincir()));
    return;
  }
  // Reached in an update only when the service had no kimlik.bin: the key is filled in, but the
  // password, number and alias stay as they are.
  if (d->guncelleme) {
    dosyayi_sil(devir_yolu());
    hizmet_gunlugune_yaz(GUNCELLEME_KORUNDU);
    return;
  }
  // Kısa ya da yazılamayan şifre yok sayılır; şifresiz devir hizmetin şifresini siler.
  (void)kalici_sifreyi_yaz(d->kalici);
  if (d->kalici) sil(*d->kalici);
  // An absent value deletes the target, so number and alias end up matching the source instead of
  // mixing two identities.
  metni_koy(numara_yolu(), d->numara);
  metni_koy(takma_ad_yolu(), d->takma);
  // Deleted last: if the process stops earlier, the next start finds the file and repeats the same
  // writes.
  dosyayi_sil(devir_yolu());
  hizmet_gunlugune_yaz("kimlik devralındı");
}

}  // namespace kestrova
