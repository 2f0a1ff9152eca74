/*
 * Runs the address book command: prints the book, or takes an alias, imports a CSV file, or opens
 * or sets up the vault. Whatever the option, it first loads the device's identity, opens the
 * client from it and refreshes the book, and a failure in any of these ends the command. The
 * chosen helper then works on that same Defter, prints one line on success and passes errors back
 * to the caller.
 */
#include "kestrova/defter/defter_komutu.hpp"

#include <cstdio>

#include <fmt/core.h>
#include <sodium.h>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/defter/defter_istemcisi.hpp"
#include "kestrova/defter/defter_yazimi.hpp"
#include "kestrova/defter/ice_aktarim.hpp"
#include "kestrova/defter/kasa_islemleri.hpp"
#include "kestrova/defter/takma_ad.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/json.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

namespace kestrova {

namespace {

// Writes by length rather than as a C string, so a zero byte in the text does not cut it short,
// and flushes so the line is out at once even when output goes to a pipe.
void yaz(const std::string& satir) {
  std::fwrite(satir.data(), 1, satir.size(), stdout);
  std::fwrite("\n", 1, 1, stdout);
  std::fflush(stdout);
}

// Okunan şifreyi iş bitince bellekten siler.
struct Sir {
  std::string metin;
  ~Sir() { sodium_memzero(metin.data(), metin.size()); }
};

std::string_view tur_rozeti(KayitTuru t) {
  switch (t) {
    case KayitTuru::Kestrova: return "KS";
    case KayitTuru::Rdp: return "RDP";
    case KayitTuru::Ssh: return "SSH";
  }
  // Covers a value outside the enum. The switch has no default, so compilers that check enum
  // switches can warn when a new kind is added.
  return "KS";
}

std::string etiket_listesi(const std::vector<std::string>& etiketler) {
  std::string s = "[";
  for (std::size_t i = 0; i < etiketler.size(); ++i) {
    if (i) s += ", ";
    json_dize_yaz(s, etiketler[i]);
  }
  return s + "]";
}

Bos takma_ad_al(const Defter& defter, const Bayt32& acik, const std::string& ad) {
  // The stored number wins; one is computed from the public key only when none can be read.
  const std::uint32_t numara = numara_oku().value_or(numara_hesapla(acik));
  auto kayitli = takma_ad_kaydet(defter, ad, numara);
  if (!kayitli) return std::move(kayitli).hata();
  // Written only after takma_ad_kaydet has succeeded, and with the text it returned, not the one
  // typed.
  if (Bos y = dosya_atomik_yaz(takma_ad_yolu(), *kayitli); !y) return y;
  yaz(fmt::format("Takma ad: {}", *kayitli));
  return {};
}

Bos csv_al(Defter& defter, const std::string& yol) {
  auto metin = metin_dosyasi_oku(yol);
  if (!metin) return std::move(metin).hata();
  if (!gecerli_utf8(*metin)) return Hata(fmt::format("{}: geçerli UTF-8 metin değil", yol));
  // The whole file is parsed before anything is added, so a parse error adds no records.
  auto satirlar = csv_ice_aktar(*metin);
  if (!satirlar) return std::move(satirlar).hata();
  auto eklenen = kayitlari_toplu_ekle(defter, *satirlar);
  if (!eklenen) return std::move(eklenen).hata();
  yaz(fmt::format("{} kayıt eklendi", *eklenen));
  return {};
}

Bos kasa_islemi(Defter& defter, const SatirOkuyucu& satir_oku, bool kur) {
  auto satir = satir_oku();
  if (!satir) return std::move(satir).hata();
  // Moved into Sir before the vault is touched, so the password is wiped on the failing return as
  // well as on success.
  const Sir sifre{std::move(*satir)};
  Bos r = kur ? kasa_sifresini_belirle(defter, sifre.metin) : kasayi_ac(defter, sifre.metin);
  if (!r) return r;
  yaz(kur ? "Kasa kuruldu" : "Kasa açıldı");
  return {};
}

}  // namespace

std::string defter_listesi(const DefterGorunumu& g) {
  std::string s = fmt::format("Kasa: {}\n", !g.kasa_var ? "kurulmadı" : g.kasa_acik ? "açık" : "kilitli");
  for (const SubeGorunumu& sube : g.subeler) {
    std::size_t sayi = 0;
    // Counts by scanning all records for each branch. A record whose sube_id matches no branch is
    // missing from these counts but is still listed below.
    for (const KayitGorunumu& k : g.kayitlar)
      if (k.sube_id == sube.id) ++sayi;
    // A private branch named Merkez with 3 records gives "[Merkez, özel] 3 kayıt"; without a name,
    // "kilitli şube" takes its place.
    s += fmt::format("[{}{}] {} kayıt\n", sube.ad ? *sube.ad : "kilitli şube", sube.kilit ? ", özel" : "", sayi);
  }
  for (const KayitGorunumu& k : g.kayitlar)
    s += fmt::format("  {} {} {} {} {}\n", tur_rozeti(k.icerik.tur), k.icerik.ad, k.icerik.adres, sube_adi(g, k.sube_id),
                     etiket_listesi(k.icerik.etiketler));
  return s;
}

Bos defter_komutu(const std::vector<std::string>& sozcukler, const SatirOkuyucu& satir_oku) {
  auto kimlik = kimlik_yukle(veri_klasoru() / "kimlik.bin");
  if (!kimlik) return std::move(kimlik).hata();
  auto defter = defter_ac(kimlik->acik);
  if (!defter) return Hata(std::string(GIRIS_GEREKLI));
  // Comes before the option is looked at, so a missing argument is reported only once the refresh
  // has succeeded.
  auto gorunum = defteri_yenile(*defter);
  if (!gorunum) return std::move(gorunum).hata();

  // The first word is skipped, the second is the option and the third its value; further words are
  // not read.
  const std::string secenek = sozcukler.size() > 1 ? sozcukler[1] : std::string();
  const std::optional<std::string> deger =
      sozcukler.size() > 2 ? std::optional<std::string>(sozcukler[2]) : std::nullopt;
  if (secenek == "--ad") {
    if (!deger) return Hata("ad gerekli");
    return takma_ad_al(*defter, kimlik->acik, *deger);
  }
  if (secenek == "--csv") {
    if (!deger) return Hata("dosya gerekli");
    return csv_al(*defter, *deger);
  }
  if (secenek == "--kasa-ac") return kasa_islemi(*defter, satir_oku, false);
  if (secenek == "--kasa-kur") return kasa_islemi(*defter, satir_oku, true);
  // Reached without an option and also with one not matched above. It prints the view fetched by
  // the refresh, with no second request.
  const std::string liste = defter_listesi(*gorunum);
  std::fwrite(liste.data(), 1, liste.size(), stdout);
  std::fflush(stdout);
  return {};
}

}  // namespace kestrova
