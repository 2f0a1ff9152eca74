/*
 * Adapts the free address book functions of `kestrova` to the `DefterIstemcisi` interface. One
 * `Defter` is moved in by `sunucu_defteri` and passed by the forwarding methods to their
 * functions, so what one call leaves in it is there for the next. Errors are handed on unchanged;
 * a few methods also reshape the successful result into the type the window expects.
 */
#include "kestrova/arayuz/sunucu_defteri.hpp"

#include "kestrova/defter/defter_istemcisi.hpp"
#include "kestrova/defter/defter_yazimi.hpp"
#include "kestrova/defter/gorunum.hpp"
#include "kestrova/defter/kasa_islemleri.hpp"
#include "kestrova/defter/takma_ad.hpp"

namespace kestrova::ana {

namespace {

// Drops the successful text and keeps only success or the error, for interface methods that return
// no value.
Bos bosa(Sonuc<std::string> r) {
  if (!r) return std::move(r).hata();
  return {};
}

class SunucuDefteri final : public DefterIstemcisi {
 public:
  explicit SunucuDefteri(Defter d) : d_(std::move(d)) {}

  // Tells whether a raw address book is held; the result handler asks this before calling
  // `gorunum_kur` after a failed job.
  bool ham_var() const override { return d_.ham.has_value(); }
  // The `kestrova::` prefix is required here and below: inside the class the plain name would find
  // the member itself, not the free function.
  Sonuc<DefterGorunumu> defteri_yenile() override { return kestrova::defteri_yenile(d_); }
  DefterGorunumu gorunum_kur() override { return kestrova::gorunum_kur(d_); }
  Sonuc<std::string> kayit_kaydet(const std::optional<std::string>& id, const std::optional<std::string>& sube,
                                  const KayitIcerik& icerik) override {
    if (auto r = kestrova::kayit_kaydet(d_, id, sube, icerik); !r) return std::move(r).hata();
    // Returns the id that was passed in. For a new record, where `id` is empty, the result is an
    // empty text and not the new record's id, so callers must not use it to find the record.
    return id.value_or("");
  }
  Bos kaydi_sil(const std::string& id) override { return kestrova::kaydi_sil(d_, id); }
  Bos subeyi_sil(const std::string& id) override { return kestrova::subeyi_sil(d_, id); }
  Sonuc<std::string> sube_kaydet(const std::optional<std::string>& id, const std::string& ad) override {
    return kestrova::sube_kaydet(d_, id, ad);
  }
  Bos ozel_sube_olustur(const std::string& ad, const std::string& sifre,
                        const std::vector<std::string>& kisiler) override {
    // The free function returns a text on success, which the interface has no use for; `bosa`
    // removes it.
    return bosa(kestrova::ozel_sube_olustur(d_, ad, sifre, kisiler));
  }
  Bos subeyi_ozellestir(const std::string& id, const std::string& sifre,
                        const std::vector<std::string>& kisiler) override {
    return kestrova::subeyi_ozellestir(d_, id, sifre, kisiler);
  }
  Bos kasayi_ac(const std::string& sifre) override { return kestrova::kasayi_ac(d_, sifre); }
  Bos sube_kilidini_ac(const std::string& id, const std::string& sifre) override {
    return kestrova::sube_kilidini_ac(d_, id, sifre);
  }
  Bos kasa_sifresini_belirle(const std::string& sifre) override { return kestrova::kasa_sifresini_belirle(d_, sifre); }
  Bos etiketleri_kaydet(const std::vector<Etiket>& etiketler) override {
    return kestrova::etiketleri_kaydet(d_, etiketler);
  }
  Sonuc<std::vector<DefterKisisi>> kisileri_al() override {
    auto r = kestrova::kisileri_al(d_);
    // The error must leave before `*r` is read below, since a failed result holds no list.
    if (!r) return std::move(r).hata();
    std::vector<DefterKisisi> kisiler;
    // Translates the server-side person, whose name field is `name`, into the window's own type,
    // keeping the order.
    for (const auto& k : *r) kisiler.push_back(DefterKisisi{k.id, k.name, k.ben});
    return kisiler;
  }
  Sonuc<std::uint64_t> kayitlari_toplu_ekle(const std::vector<IceAktarimSatiri>& satirlar) override {
    return kestrova::kayitlari_toplu_ekle(d_, satirlar);
  }
  Sonuc<std::pair<std::vector<IceAktarimSatiri>, std::uint64_t>> mdm_makineleri_al() override {
    auto r = kestrova::mdm_makineleri_al(d_);
    if (!r) return std::move(r).hata();
    // The rows are moved out of the local result to avoid copying the list; the machine count goes
    // along as the second member.
    return std::pair<std::vector<IceAktarimSatiri>, std::uint64_t>{std::move(r->satirlar), r->makine_sayisi};
  }
  Bos numarayi_kaydet(const std::string& hedef, const std::string& ad, const std::string& sifre) override {
    return kestrova::numarayi_kaydet(d_, hedef, ad, sifre);
  }
  Sonuc<std::string> takma_ad_kaydet(const std::string& ad, std::uint32_t numara) override {
    return kestrova::takma_ad_kaydet(d_, ad, numara);
  }
  Bos takma_adi_sil() override { return kestrova::takma_adi_sil(d_); }

 private:
  // Even reading methods such as `gorunum_kur` are not const and receive this object as
  // modifiable, so the caller's lock must cover them too.
  Defter d_;
};

}  // namespace

std::unique_ptr<DefterIstemcisi> sunucu_defteri(Defter defter) { return std::make_unique<SunucuDefteri>(std::move(defter)); }

}  // namespace kestrova::ana
