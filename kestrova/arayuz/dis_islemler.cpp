/*
 * Implements the window's outside calls by forwarding them to the account, sharing and update
 * functions of the enclosing namespace. Sign-in calls start from the raw device key and derive the
 * public identity from it; later calls receive a `KisiselKimlik` and rebuild from it the record
 * those functions expect. Results are narrowed to the window's own types, and errors pass through
 * as they came. The only state kept between calls is the last finished download, which ties
 * `guncellemeyi_kur` to an earlier `guncellemeyi_indir` on the same object.
 */
#include "kestrova/arayuz/dis_islemler.hpp"

#include <mutex>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/arayuz/sunucu_defteri.hpp"
#include "kestrova/defter/defter_istemcisi.hpp"
#include "kestrova/hesap/guncelleme.hpp"
#include "kestrova/hesap/hesap.hpp"
#include "kestrova/hesap/paylasim.hpp"
#include "kestrova/hesap/sosyal.hpp"
#include "kestrova/hesap/uzak_bag.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

namespace kestrova::ana {

namespace {

// The key is a seed: the key pair is derived from it and only the public half enters the context.
// The name is set afterwards and replaces whatever `kayit_baglami` put there.
KayitBaglami baglam_yap(const std::string& bilgisayar, const Bayt32& anahtar) {
  KayitBaglami b = kayit_baglami(CihazKimligi::tohumdan(anahtar).acik);
  b.ad = bilgisayar;
  return b;
}

// Taken by value so that the error can be moved out; on success only the device record is kept.
Sonuc<CihazKaydi> girildi(Sonuc<GirisYapildi> r) {
  if (!r) return std::move(r).hata();
  return r->kayit;
}

class Yerlesik final : public DisIslemler {
 public:
  std::unique_ptr<DefterIstemcisi> defter_ac(const Bayt32& anahtar) override {
    auto d = kestrova::defter_ac(CihazKimligi::tohumdan(anahtar).acik);
    // The reason for a failure is dropped here, so the caller can tell only that there is no
    // address book.
    if (!d) return nullptr;
    return sunucu_defteri(std::move(*d));
  }
  std::optional<CihazKaydi> giris_kaydi() override { return cihaz_kaydini_oku(); }
  std::optional<KisiselKimlik> kisisel_kimlik_yap(const CihazKaydi& kayit, const Bayt32& anahtar) override {
    // An empty token counts as no sign-in, just like a missing one. The identity stores the public
    // key as text, which the methods below decode again.
    if (!kayit.jeton || kayit.jeton->empty()) return std::nullopt;
    return KisiselKimlik{kayit.firmaId, cihaz_kimligi(CihazKimligi::tohumdan(anahtar).acik), *kayit.jeton, std::nullopt};
  }
  Sonuc<GirisCevabi> giris_yap(const std::string& eposta, const std::string& parola, const std::string& bilgisayar,
                               const Bayt32& anahtar) override {
    auto r = kestrova::giris_yap(eposta, parola, baglam_yap(bilgisayar, anahtar));
    if (!r) return std::move(r).hata();
    GirisCevabi c;
    // Sign-in has three outcomes. A code request carries only a ticket, a setup request also the
    // secret and its otpauth address, and the last branch expects `GirisYapildi`, with `tur` left
    // at its default. A further alternative in the variant would make `std::get` throw there.
    if (auto* k = std::get_if<KodGerekli>(&*r)) {
      c.tur = GirisCevabi::Tur::KodGerekli;
      c.bilet = k->mfaTicket;
    } else if (auto* k2 = std::get_if<KurulumGerekli>(&*r)) {
      c.tur = GirisCevabi::Tur::KurulumGerekli;
      c.bilet = k2->mfaTicket;
      c.sir = k2->secret;
      c.otpauth = k2->otpauthUrl;
    } else {
      c.kayit = std::get<GirisYapildi>(*r).kayit;
    }
    return c;
  }
  Sonuc<CihazKaydi> totp_dogrula(const std::string& bilet, const std::string& kod, const std::string& bilgisayar,
                                 const Bayt32& anahtar) override {
    return girildi(kestrova::totp_dogrula(bilet, kod, baglam_yap(bilgisayar, anahtar)));
  }
  Sonuc<CihazKaydi> totp_onayla(const std::string& bilet, const std::string& kod, const std::string& bilgisayar,
                                const Bayt32& anahtar) override {
    return girildi(kestrova::totp_onayla(bilet, kod, baglam_yap(bilgisayar, anahtar)));
  }
  Sonuc<CihazKaydi> sosyal_giris_bekle(std::shared_ptr<SosyalGiris> giris, std::shared_ptr<std::atomic<bool>> iptal,
                                       const std::string& bilgisayar, const Bayt32& anahtar) override {
    // Both pointers are dereferenced below. The login object is moved out of its shared holder, so
    // each one can be waited on once, while this call's own copy of `iptal` keeps the flag alive
    // during the wait.
    if (!giris || !iptal) return Hata(std::string(GIRIS_TAMAMLANAMADI));
    // Dinleyici bu işe geçer; pencere kaydındaki gösterici yalnız beklemenin sürdüğünü söyler.
    auto r = kestrova::sosyal_giris_bekle(std::move(*giris), *iptal, baglam_yap(bilgisayar, anahtar));
    if (!r) return std::move(r).hata();
    if (auto* g = std::get_if<GirisYapildi>(&*r)) return g->kayit;
    return Hata(std::string(GIRIS_TAMAMLANAMADI));
  }
  Bos hesap_ac(const std::string& ad, const std::string& eposta) override { return kestrova::hesap_ac(ad, eposta); }
  Sonuc<Bilgisayarlarim> bilgisayarlarimi_al(const KisiselKimlik& k) override {
    // `cihaz` must be 32 bytes written in hexadecimal. Text that doesn't decode ends the call
    // before any request is made; the sharing methods below follow the same pattern.
    const auto acik = onaltilik_32_oku(k.cihaz);
    if (!acik) return kimlik_bozuk();
    return kestrova::bilgisayarlarimi_al(*acik, kayit(k));
  }
  Bos paylas(const KisiselKimlik& k, std::uint32_t numara, const std::string& eposta, const std::string& izin,
             bool sor, std::optional<std::uint32_t> sure_dk) override {
    const auto acik = onaltilik_32_oku(k.cihaz);
    if (!acik) return kimlik_bozuk();
    // The permission text shrinks to a flag: exactly "izleme" gives true and every other text
    // false, so a new kind of permission needs its own handling here.
    return kestrova::paylas(*acik, kayit(k), numara, eposta, izin == "izleme", sor, sure_dk);
  }
  Sonuc<std::vector<Kisi>> paylasim_kisilerini_al(const KisiselKimlik& k, std::uint32_t numara) override {
    const auto acik = onaltilik_32_oku(k.cihaz);
    if (!acik) return kimlik_bozuk();
    return kestrova::paylasim_kisilerini_al(*acik, kayit(k), numara);
  }
  Bos paylasimi_kaldir(const KisiselKimlik& k, const std::string& paylasim_id) override {
    const auto acik = onaltilik_32_oku(k.cihaz);
    if (!acik) return kimlik_bozuk();
    return kestrova::paylasimi_kaldir(*acik, kayit(k), paylasim_id);
  }
  Bos uzak_bag_baslat(const KisiselKimlik& k, std::uint32_t numara, const std::string& kalici_sifre) override {
    // Hesaptaki adı, pencerenin bu bilgisayar için bildiği tek ad: numarası.
    return kestrova::uzak_bag_baslat(kayit(k), numara, kalici_sifre, numara_bicimle(numara));
  }
  Bos uzak_bagi_kaldir(const KisiselKimlik& k, std::uint32_t numara) override {
    return kestrova::uzak_bagi_kaldir(kayit(k), numara);
  }
  Sonuc<Surum> surum_denetle() override { return kestrova::surum_denetle(); }
  Sonuc<std::optional<Surum>> guncelleme_var_mi() override { return kestrova::guncelleme_var_mi(); }
  Sonuc<std::filesystem::path> guncellemeyi_indir(const Surum& surum, std::atomic<std::uint64_t>& ilerleme) override {
    auto r = kestrova::guncellemeyi_indir(surum, ilerleme);
    if (!r) return std::move(r).hata();
    // Locked only after the download has finished, so a long transfer never holds up another
    // caller. A later download overwrites this record, and then only the newer file can be
    // installed.
    std::lock_guard<std::mutex> k(kilit_);
    indirilen_ = *r;
    return r->dosya;
  }
  Bos guncellemeyi_kur(const std::filesystem::path& dosya) override {
    // Kurulum indirilen dosyayı özetiyle yeniden doğrular: özet indirmenin kaydından.
    std::optional<IndirilenGuncelleme> i;
    {
      std::lock_guard<std::mutex> k(kilit_);
      // Copied out so the lock is released before the installation starts. The path must equal the
      // one `guncellemeyi_indir` returned.
      if (indirilen_ && indirilen_->dosya == dosya) i = indirilen_;
    }
    if (!i) return Hata("Güncelleme dosyası bu oturumda indirilmedi");
    return kestrova::guncellemeyi_kur(*i);
  }
  void guncelleme_artiklarini_sil() override { kestrova::guncelleme_artiklarini_sil(); }

 private:
  static CihazKaydi kayit(const KisiselKimlik& k) { return CihazKaydi{k.firmaId, k.jeton}; }
  static Hata kimlik_bozuk() { return Hata("Bu bilgisayarın kimliği okunamadı"); }

  // Guards `indirilen_`, as downloads and installs are called from worker threads.
  std::mutex kilit_;
  std::optional<IndirilenGuncelleme> indirilen_;
};

}  // namespace

// Each call makes a separate object with its own download record, so downloading and installing
// must go through the same one.
std::shared_ptr<DisIslemler> yerlesik_dis_islemler() { return std::make_shared<Yerlesik>(); }

}  // namespace kestrova::ana
