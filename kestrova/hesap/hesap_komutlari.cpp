/*
 * Runs the console commands for signing in and for checking, preparing and signing updates. Each
 * command stops at the first error and returns it without printing it; standard output gets only
 * results and prompts. Signing in is the one interactive command: it reads the password, then a
 * code if the server asks for one.
 */
#include "kestrova/hesap/hesap_komutlari.hpp"

#include <cstdio>

#include <fmt/core.h>
#include <sodium.h>

#include "kestrova/hesap/guncelleme.hpp"
#include "kestrova/hesap/hesap.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

namespace kestrova {

namespace {

void yaz(const std::string& metin) {
  std::fwrite(metin.data(), 1, metin.size(), stdout);
  // Prompts must appear before the next read blocks, and stdout is fully buffered when it is a
  // pipe.
  std::fflush(stdout);
}

// Okunan sırrı iş bitince bellekten siler.
struct Sir {
  std::string metin;
  // Runs on every return path; unlike a plain memset before destruction, sodium_memzero is not
  // optimised away.
  ~Sir() { sodium_memzero(metin.data(), metin.size()); }
};

}  // namespace

Bos giris_komutu(const std::vector<std::string>& sozcukler, const SatirOkuyucu& satir_oku,
                 const SatirOkuyucu& sifre_oku) {
  if (sozcukler.size() < 2) return Hata("kullanım: kestrova giris <e-posta>");
  const std::string& eposta = sozcukler[1];
  // Loaded before the password is read, so a missing identity fails without asking for it.
  auto kimlik = kimlik_yukle(veri_klasoru() / "kimlik.bin");
  if (!kimlik) return std::move(kimlik).hata();
  auto parola = sifre_oku();
  if (!parola) return std::move(parola).hata();
  Sir sir{std::move(*parola)};
  auto sonuc = giris_yap(eposta, sir.metin, kayit_baglami(kimlik->acik));
  if (!sonuc) return std::move(sonuc).hata();
  // If neither branch matches, the result is GirisYapildi and the record is already stored, so
  // nothing is left to do.
  if (const auto* k = std::get_if<KodGerekli>(&*sonuc)) {
    yaz("Doğrulama kodu:\n");
    auto kod = satir_oku();
    if (!kod) return std::move(kod).hata();
    auto g = totp_dogrula(k->mfaTicket, *kod, kayit_baglami(kimlik->acik));
    if (!g) return std::move(g).hata();
  } else if (const auto* k = std::get_if<KurulumGerekli>(&*sonuc)) {
    yaz(fmt::format("İki aşamalı doğrulamayı kurun. Doğrulayıcıya ekleyin:\n  {}\n  (elle: {})\nDoğrulayıcıdaki kod:\n",
                    k->otpauthUrl, k->secret));
    auto kod = satir_oku();
    if (!kod) return std::move(kod).hata();
    auto g = totp_onayla(k->mfaTicket, *kod, kayit_baglami(kimlik->acik));
    if (!g) return std::move(g).hata();
  }
  return {};
}

std::string surum_bilgisi_satiri(const Surum& surum) {
  // The words about a valid signature are fixed text and nothing is verified here; pass only a
  // Surum that came from surum_denetle.
  return fmt::format("imza geçerli · sunucuda {} yapı {} · {} bayt · bu program yapı {}", surum.surum, surum.yapi,
                     surum.boyut, yapi_numarasi());
}

Bos guncelleme_denetle_komutu() {
  auto s = surum_denetle();
  if (!s) return std::move(s).hata();
  yaz(surum_bilgisi_satiri(*s) + "\n");
  return {};
}

Bos guncelleme_anahtar_komutu(const std::string& anahtar_yolu) {
  auto a = guncelleme_anahtari_hazirla(anahtar_yolu);
  if (!a) return std::move(a).hata();
  yaz(*a + "\n");
  return {};
}

Bos guncelleme_imzala_komutu(const std::string& surum_yolu, const std::string& anahtar_yolu) {
  auto i = surum_imzala(surum_yolu, anahtar_yolu);
  if (!i) return std::move(i).hata();
  yaz(*i + "\n");
  return {};
}

}  // namespace kestrova
