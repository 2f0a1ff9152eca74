/*
 * Decides whether a ticket admits a viewer without a password and whether a personal share is
 * still valid, and stores the remote account link. hesap_kancalarini_kur chooses which hooks
 * exist; the lambdas share the number and permanent password cells with the host, so later changes
 * reach them without a new setup. Ticket and sharing checks use the same link lookup, so a link
 * that fails it counts in neither.
 */
#include "kestrova/host/host_kancalari.hpp"

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/boru/boru_istekleri.hpp"
#include "kestrova/hesap/kisisel.hpp"
#include "kestrova/hesap/uzak_bag.hpp"
#include "kestrova/hizmet/oturum_kullanicisi.hpp"

namespace kestrova {

namespace {

BiletKancasi sabit_turle_denetle(BiletTuru tur, PaylasilanNumara numara) {
  // The verification key, host number and clock are read on each call, so a number assigned after
  // startup takes effect at once. Without a verification key the ticket is refused.
  return [tur = std::move(tur), numara](const std::string& belge, const std::string& imza,
                                        const AcikAnahtar& izleyici) -> std::optional<BiletSonucu> {
    auto anahtar = bilet_dogrulama_anahtari();
    if (!anahtar) return std::nullopt;
    return bilet_dogrula(belge, imza, *anahtar, izleyici, tur, numara->load(), simdiki_unix_saniyesi());
  };
}

// Kişisel kimlik, hizmet kipinde yalnız bu oturumun kullanıcısına aitse.
std::optional<KisiselKimlik> gecerli_kisisel_kimlik(const Bayt32& acik, bool hizmet) {
  auto k = kisisel_kimlik_yukle(acik);
  // Outside service mode the owner is not checked. In service mode another user's identity is
  // treated as absent, so callers go on to the account link.
  if (k && hizmet && !oturum_kullanicisina_ait_mi(k->windowsKullanici)) return std::nullopt;
  return k;
}

}  // namespace

BiletKancasi firma_bileti_denetle(std::string firma_id, PaylasilanNumara numara) {
  return sabit_turle_denetle(BiletFirma{std::move(firma_id)}, std::move(numara));
}

BiletKancasi hizli_bileti_denetle(std::string kod, PaylasilanNumara numara) {
  return sabit_turle_denetle(BiletHizli{std::move(kod)}, std::move(numara));
}

BiletKancasi hesap_bileti_denetle(HesapKancaGirdisi g) {
  return [g = std::move(g)](const std::string& belge, const std::string& imza,
                            const AcikAnahtar& izleyici) -> std::optional<BiletSonucu> {
    if (g.firma)
      if (auto r = g.firma(belge, imza, izleyici)) return r;
    // Loaded once, so both personal checks below compare the ticket with the same number even if
    // it changes in between.
    const std::uint32_t numara = g.numara->load();
    if (auto kimlik = gecerli_kisisel_kimlik(g.acik, g.hizmet))
      if (auto r = kisisel_bileti_dogrula(belge, imza, izleyici, kimlik->firmaId, g.acik, numara)) return r;
    if (auto bag = uzak_bagi_bul(*g.kalici, g.acik))
      return kisisel_bileti_dogrula(belge, imza, izleyici, bag->firmaId, g.acik, numara);
    return std::nullopt;
  };
}

std::optional<UzakBag> uzak_bagi_bul(Kilitli<std::optional<std::string>>& kalici, const Bayt32& acik) {
  auto bag = kalici.ile([](const std::optional<std::string>& sifre) { return uzak_bagi_denetle(sifre); });
  if (!bag || !esit_harf_duyarsiz(bag->cihaz, onaltilik_yaz(acik))) return std::nullopt;
  return bag;
}

void kalici_sifre_degisti(Kilitli<std::optional<std::string>>& kalici, const std::optional<std::string>& yeni) {
  (void)uzak_bagi_denetle(yeni);
  // Stored after the link check, which works on yeni directly; until this line the other hooks
  // still read the old password.
  kalici.yaz(yeni);
}

void boru_hesap_kancalarini_kur(IstekKancalari& k, KaliciHucresi kalici) {
  k.kalici_degisti = [kalici = std::move(kalici)](const std::optional<std::string>& yeni) {
    kalici_sifre_degisti(*kalici, yeni);
  };
  k.kisisel_kaydet = kisisel_kimlik_kaydet;
}

Gecerlilik gecerlilikleri_birlestir(std::optional<Gecerlilik> a, std::optional<Gecerlilik> b) {
  // An empty optional equals none of these values, so a missing answer never outweighs a given
  // one: empty with Belirsiz gives Belirsiz, empty with Gecersiz gives Gecersiz.
  if (a == Gecerlilik::Gecerli || b == Gecerlilik::Gecerli) return Gecerlilik::Gecerli;
  if (a == Gecerlilik::Belirsiz || b == Gecerlilik::Belirsiz) return Gecerlilik::Belirsiz;
  return Gecerlilik::Gecersiz;
}

PaylasimKancasi paylasim_gecerli_mi(KaliciHucresi kalici, Bayt32 acik, bool hizmet) {
  return [kalici = std::move(kalici), acik, hizmet](const PaylasimSorgusu& sorgu) {
    std::optional<Gecerlilik> a, b;
    if (auto kimlik = gecerli_kisisel_kimlik(acik, hizmet)) a = kisisel_gecerli_mi(kimlik->cihaz, kimlik->jeton, sorgu);
    if (auto bag = uzak_bagi_bul(*kalici, acik)) b = kisisel_gecerli_mi(bag->cihaz, bag->jeton, sorgu);
    return gecerlilikleri_birlestir(a, b);
  };
}

UzakBagKancasi uzak_bag_kaydet(KaliciHucresi kalici, Bayt32 acik) {
  return [kalici = std::move(kalici), acik](const std::string& firma_id, const std::string& jeton,
                                            const std::string& sahip) {
    return uzak_bagi_yaz(firma_id, jeton, sahip, kalici->oku(), acik);
  };
}

void hesap_kancalarini_kur(HostKancasi& k, const HesapKancaAyari& a) {
  BiletKancasi firma;
  if (a.firma_bileti) firma = firma_bileti_denetle(*a.firma_bileti, a.numara);
  if (a.hizli_kodu) {
    // Quick support takes precedence: a company hook built above is dropped, and no sharing or
    // link hook is set here.
    k.bilet_kancasi = hizli_bileti_denetle(*a.hizli_kodu, a.numara);
  } else if (a.hesap_kanitlari) {
    k.bilet_kancasi = hesap_bileti_denetle(HesapKancaGirdisi{a.numara, a.kalici, a.acik, std::move(firma), a.hizmet});
    k.paylasim_kancasi = paylasim_gecerli_mi(a.kalici, a.acik, a.hizmet);
    k.uzak_bag_kancasi = uzak_bag_kaydet(a.kalici, a.acik);
  } else {
    // Without a company ID from the policy, firma is still empty and the ticket hook stays unset.
    k.bilet_kancasi = std::move(firma);
  }
}

}  // namespace kestrova
