// Sınamaların bellekte çalışan adres defteri istemcisi ve hesap çağrıları: kayıtlar ve çağrı
// günlüğü bellekte; istenen çağrılar hata verecek biçimde ayarlanır.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <set>

#include "kestrova/arayuz/dis_islemler.hpp"
#include "tests/ortak/test_ortak.hpp"

namespace kestrova::ana::test {

// kestrova::ana içindeki `test::` bu ad alanını bulur; ortak yardımcılar (kestrova::test) da buradan
// görünür: `test::GeciciDizin` bu başlık içerilmiş olsun olmasın aynı yardımcıdır.
using namespace kestrova::test;

// State shared by a test and the SahteDefter objects made over it. It lives outside the client so
// that the test can still change and read it after handing the client away. Hold kilit around the
// other fields whenever a client may be running on another thread.
struct SahteDefterDurumu {
  std::mutex kilit;
  // Turns true at the first successful defteri_yenile(); nothing in the client turns it back.
  bool ham = false;
  std::vector<KayitGorunumu> kayitlar;
  bool kasa_acik = false;
  // The names must match those passed to islem(): "sil" makes kaydi_sil() fail, "toplu" makes
  // kayitlari_toplu_ekle() fail.
  std::set<std::string> bozuk;  // hata verecek işlemlerin adları ("okuma", "sil", ...)
  // Operation names in call order, failed ones included, since the name is logged before the
  // failure check.
  std::vector<std::string> gunluk;
  int okuma_sayisi = 0;
};

// Operations log their name and then fail if that name is in bozuk. Only saving, deleting and bulk
// adding change the record list; the other successful operations just return a fixed or derived
// answer. islem() takes the lock itself and the mutex is not recursive, so methods call it before
// locking.
class SahteDefter final : public DefterIstemcisi {
 public:
  explicit SahteDefter(std::shared_ptr<SahteDefterDurumu> d) : d_(std::move(d)) {}
  bool ham_var() const override {
    std::lock_guard k(d_->kilit);
    return d_->ham;
  }
  // Does its own logging instead of calling islem(), so that the log, the counter and the view all
  // come from one locked step. A failed read still counts in okuma_sayisi but leaves ham
  // unchanged.
  Sonuc<DefterGorunumu> defteri_yenile() override {
    std::lock_guard k(d_->kilit);
    d_->gunluk.push_back("okuma");
    ++d_->okuma_sayisi;
    if (d_->bozuk.count("okuma")) return Hata("okunamadı");
    d_->ham = true;
    return gorunum();
  }
  // Builds the view from memory: it is neither logged nor counted, and bozuk can't make it fail.
  DefterGorunumu gorunum_kur() override {
    std::lock_guard k(d_->kilit);
    return gorunum();
  }
  Sonuc<std::string> kayit_kaydet(const std::optional<std::string>& id, const std::optional<std::string>& sube,
                                  const KayitIcerik& icerik) override {
    if (auto h = islem("kaydet")) return *h;
    std::lock_guard k(d_->kilit);
    // Without an id, the new one comes from the list size: with two records present it is "3".
    const std::string yeni = id.value_or(std::to_string(d_->kayitlar.size() + 1));
    d_->kayitlar.push_back(KayitGorunumu{yeni, sube, icerik});
    return yeni;
  }
  Bos kaydi_sil(const std::string& id) override {
    if (auto h = islem("sil")) return *h;
    std::lock_guard k(d_->kilit);
    // An unknown id removes nothing and still counts as success.
    std::erase_if(d_->kayitlar, [&](const auto& x) { return x.id == id; });
    return {};
  }
  Bos subeyi_sil(const std::string&) override { return bos("subeyi_sil"); }
  Sonuc<std::string> sube_kaydet(const std::optional<std::string>& id, const std::string&) override {
    if (auto h = islem("sube_kaydet")) return *h;
    return id.value_or("yeni-sube");
  }
  Bos ozel_sube_olustur(const std::string&, const std::string&, const std::vector<std::string>&) override {
    return bos("ozel_sube");
  }
  Bos subeyi_ozellestir(const std::string&, const std::string&, const std::vector<std::string>&) override {
    return bos("ozellestir");
  }
  Bos kasayi_ac(const std::string&) override { return bos("kasayi_ac"); }
  Bos sube_kilidini_ac(const std::string&, const std::string&) override { return bos("sube_kilidi"); }
  Bos kasa_sifresini_belirle(const std::string&) override { return bos("kasa_sifresi"); }
  Bos etiketleri_kaydet(const std::vector<Etiket>&) override { return bos("etiketler"); }
  Sonuc<std::vector<DefterKisisi>> kisileri_al() override {
    if (auto h = islem("kisiler")) return *h;
    return std::vector<DefterKisisi>{{"1", "Ben", true}, {"2", "Öteki", false}};
  }
  Sonuc<std::uint64_t> kayitlari_toplu_ekle(const std::vector<IceAktarimSatiri>& s) override {
    if (auto h = islem("toplu")) return *h;
    std::lock_guard k(d_->kilit);
    // The size is read before the record is added, so two rows added to a list of two get the ids
    // "3" and "4". Imported records have no sube.
    for (const auto& x : s) d_->kayitlar.push_back(KayitGorunumu{std::to_string(d_->kayitlar.size() + 1), {}, x.kayit});
    return s.size();
  }
  Sonuc<std::pair<std::vector<IceAktarimSatiri>, std::uint64_t>> mdm_makineleri_al() override {
    if (auto h = islem("mdm")) return *h;
    return std::pair<std::vector<IceAktarimSatiri>, std::uint64_t>{{}, 3};
  }
  Bos numarayi_kaydet(const std::string&, const std::string&, const std::string&) override { return bos("numara"); }
  Sonuc<std::string> takma_ad_kaydet(const std::string& ad, std::uint32_t) override {
    if (auto h = islem("takma")) return *h;
    // The name "ali" comes back as "ali@firma".
    return ad + "@firma";
  }
  Bos takma_adi_sil() override { return bos("takma_sil"); }

 private:
  // The caller must already hold kilit. The records are copied, so the view stays valid after the
  // lock is released.
  DefterGorunumu gorunum() const {
    DefterGorunumu g;
    g.kayitlar = d_->kayitlar;
    g.kasa_acik = d_->kasa_acik;
    return g;
  }
  // Logs the call and decides its fate: an empty optional means go on, otherwise the caller
  // returns the error, such as "sil olmadı". The lock is free again on return.
  std::optional<Hata> islem(const std::string& ad) {
    std::lock_guard k(d_->kilit);
    d_->gunluk.push_back(ad);
    if (d_->bozuk.count(ad)) return Hata(ad + " olmadı");
    return std::nullopt;
  }
  // Shortcut for operations that only need to be logged and to succeed or fail on request.
  Bos bos(const std::string& ad) {
    if (auto h = islem(ad)) return *h;
    return {};
  }
  std::shared_ptr<SahteDefterDurumu> d_;
};

// Not final, so a test can derive from it and override single calls. Login and download calls fail
// with "yok", while sharing calls succeed without recording anything. Only the query counter is
// atomic, so set the other fields before another thread starts calling.
class SahteDisIslemler : public DisIslemler {
 public:
  std::shared_ptr<SahteDefterDurumu> defter = std::make_shared<SahteDefterDurumu>();
  // While false, defter_ac() returns null, which plays the case of having no address book.
  bool defter_var = false;
  std::optional<CihazKaydi> kayit;
  // `bilgisayarlarimi_al`ın verdiği ve kaç kez çağrıldığı.
  Bilgisayarlarim bilgisayarlar;
  // Atomic so that a test can poll it while another thread makes the calls.
  std::atomic<int> bilgisayar_sorgusu{0};

  std::unique_ptr<DefterIstemcisi> defter_ac(const Bayt32&) override {
    if (!defter_var) return nullptr;
    // Each call makes a new client over the same state, so records saved through one are seen by
    // the next.
    return std::make_unique<SahteDefter>(defter);
  }
  std::optional<CihazKaydi> giris_kaydi() override { return kayit; }
  std::optional<KisiselKimlik> kisisel_kimlik_yap(const CihazKaydi& k, const Bayt32&) override {
    // A device record without a token gives no identity, which lets a test play the signed-out
    // path.
    if (!k.jeton) return std::nullopt;
    return KisiselKimlik{k.firmaId, "cihaz", *k.jeton, std::nullopt};
  }
  Sonuc<GirisCevabi> giris_yap(const std::string&, const std::string&, const std::string&, const Bayt32&) override {
    return Hata("yok");
  }
  Sonuc<CihazKaydi> totp_dogrula(const std::string&, const std::string&, const std::string&, const Bayt32&) override {
    return Hata("yok");
  }
  Sonuc<CihazKaydi> totp_onayla(const std::string&, const std::string&, const std::string&, const Bayt32&) override {
    return Hata("yok");
  }
  Sonuc<CihazKaydi> sosyal_giris_bekle(std::shared_ptr<SosyalGiris>, std::shared_ptr<std::atomic<bool>>,
                                       const std::string&, const Bayt32&) override {
    return Hata("yok");
  }
  Bos hesap_ac(const std::string&, const std::string&) override { return {}; }
  Sonuc<Bilgisayarlarim> bilgisayarlarimi_al(const KisiselKimlik&) override {
    ++bilgisayar_sorgusu;
    return bilgisayarlar;
  }
  Bos paylas(const KisiselKimlik&, std::uint32_t, const std::string&, const std::string&, bool,
             std::optional<std::uint32_t>) override {
    return {};
  }
  Sonuc<std::vector<Kisi>> paylasim_kisilerini_al(const KisiselKimlik&, std::uint32_t) override {
    return std::vector<Kisi>{};
  }
  Bos paylasimi_kaldir(const KisiselKimlik&, const std::string&) override { return {}; }
  Bos uzak_bag_baslat(const KisiselKimlik&, std::uint32_t, const std::string&) override { return {}; }
  Bos uzak_bagi_kaldir(const KisiselKimlik&, std::uint32_t) override { return {}; }
  Sonuc<Surum> surum_denetle() override { return Hata("yok"); }
  // Success with an empty optional: the check worked and found no update, unlike surum_denetle(),
  // which fails.
  Sonuc<std::optional<Surum>> guncelleme_var_mi() override { return std::optional<Surum>{}; }
  Sonuc<std::filesystem::path> guncellemeyi_indir(const Surum&, std::atomic<std::uint64_t>&) override {
    return Hata("yok");
  }
  Bos guncellemeyi_kur(const std::filesystem::path&) override { return Hata("yok"); }
  void guncelleme_artiklarini_sil() override {}
};

}  // namespace kestrova::ana::test
