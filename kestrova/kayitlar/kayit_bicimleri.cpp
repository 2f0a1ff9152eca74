/*
 * Converts the program's settings, tickets, account links, address-book entries and key records to
 * and from JSON, and keeps some of them in files. Each struct describes its fields once in a
 * static table, and the generic json reader and writer work from that table. File readers turn a
 * missing, undecodable or malformed file into defaults, an empty list or nullopt, while writers
 * return an error and write through dosya_atomik_yaz. Records with secrets are encrypted before
 * they reach the disk, and several plain copies are wiped on the way. The ticket check accepts a
 * signed document only after its signature, kind, viewer key, target and times all agree.
 */
#include "kestrova/kayitlar/kayit_bicimleri.hpp"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/json_tanim.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/koruma.hpp"

namespace kestrova {

// The names are the JSON spelling of the enum and are indexed by its numeric value, so their order
// has to follow the declaration of KayitTuru. A new enum value needs its name at the same position
// here.
template <>
struct json::SayimAdlari<KayitTuru> {
  static constexpr std::array<std::string_view, 3> adlar{"Kestrova", "Rdp", "Ssh"};
};
template <>
struct json::SayimAdlari<Renk> {
  static constexpr std::array<std::string_view, 6> adlar{"Mavi", "Yesil", "Sari", "Kirmizi", "Mor", "Gri"};
};

// Indexes without a bounds check: t must be one of the declared values, here 0 to 2. The view
// points at static text and stays valid for the whole run.
std::string_view kayit_turu_adi(KayitTuru t) {
  return json::SayimAdlari<KayitTuru>::adlar[static_cast<std::size_t>(t)];
}
std::string_view renk_adi(Renk r) { return json::SayimAdlari<Renk>::adlar[static_cast<std::size_t>(r)]; }

using json::alan;
// Short forms of the presence kinds passed with the table rows below. They settle whether a field
// may be missing: in Bilet the first eight rows use G and have to be there, while the V rows after
// them may be left out.
constexpr auto G = json::Varlik::Gerekli;
constexpr auto V = json::Varlik::Varsayilanli;
constexpr auto S = json::Varlik::Secimli;

// ---- Tanımlar ----

const json::KayitTanimi& Ayarlar::json_tanimi() {
  // Built on the first call and shared from then on; C++ makes this initialisation thread-safe.
  // The row order is a contract with ayarlar_alanini_tani, which returns these positions as
  // numbers from 0 to 8. Moving or inserting a row without changing the numbers there would put a
  // value into the wrong setting.
  static const json::KayitTanimi t(
      "Ayarlar",
      {alan<&Ayarlar::sifre_uzunlugu, json::UsizeTuru>("sifre_uzunlugu", V),
       alan<&Ayarlar::oturumdan_sonra_yenile>("oturumdan_sonra_yenile", V),
       alan<&Ayarlar::sifre_omru_dk>("sifre_omru_dk", V), alan<&Ayarlar::onay>("onay", V),
       alan<&Ayarlar::pano>("pano", V), alan<&Ayarlar::dosya>("dosya", V),
       alan<&Ayarlar::yetki_istenebilir>("yetki_istenebilir", V), alan<&Ayarlar::yerel_ag>("yerel_ag", V),
       alan<&Ayarlar::hesapla_sifresiz>("hesapla_sifresiz", V)},
      [](std::string_view a) { return ayarlar_alanini_tani(a); });
  return t;
}

const json::KayitTanimi& MdmAyari::json_tanimi() {
  static const json::KayitTanimi t(
      "MdmAyari", {alan<&MdmAyari::firmaId>("firmaId", G), alan<&MdmAyari::gozetimsiz>("gozetimsiz", V),
                   alan<&MdmAyari::pano>("pano", V), alan<&MdmAyari::dosya>("dosya", V),
                   alan<&MdmAyari::onay>("onay", V)});
  return t;
}

const json::KayitTanimi& Devam::json_tanimi() {
  static const json::KayitTanimi t(
      "Devam", {alan<&Devam::kimlik>("kimlik", G), alan<&Devam::gecici>("gecici", G),
                alan<&Devam::kalici>("kalici", S), alan<&Devam::port>("port", G),
                alan<&Devam::sinama>("sinama", G), alan<&Devam::sentetik>("sentetik", G),
                alan<&Devam::arayuz>("arayuz", V)});
  return t;
}

const json::KayitTanimi& Devir::json_tanimi() {
  static const json::KayitTanimi t(
      "Devir", {alan<&Devir::kimlik>("kimlik", G), alan<&Devir::kalici>("kalici", S),
                alan<&Devir::numara>("numara", S), alan<&Devir::takma>("takma", S),
                alan<&Devir::guncelleme>("guncelleme", V)});
  return t;
}

const json::KayitTanimi& SonBaglanti::json_tanimi() {
  static const json::KayitTanimi t(
      "SonBaglanti", {alan<&SonBaglanti::hedef>("hedef", G), alan<&SonBaglanti::ad>("ad", G),
                      alan<&SonBaglanti::numara>("numara", S), alan<&SonBaglanti::zaman>("zaman", G),
                      alan<&SonBaglanti::tur>("tur", V)});
  return t;
}

const json::KayitTanimi& Surum::json_tanimi() {
  static const json::KayitTanimi t(
      "Surum", {alan<&Surum::surum>("surum", G), alan<&Surum::yapi>("yapi", G), alan<&Surum::boyut>("boyut", G),
                alan<&Surum::sha256>("sha256", G), alan<&Surum::notlar>("notlar", V)});
  return t;
}

const json::KayitTanimi& Kullanici::json_tanimi() {
  static const json::KayitTanimi t("Kullanici",
                                   {alan<&Kullanici::ad>("ad", G), alan<&Kullanici::eposta>("eposta", G)});
  return t;
}

const json::KayitTanimi& Bilet::json_tanimi() {
  // Row order matters here because a ticket may also come as an array, where position replaces the
  // name. Keep the required rows first and add new ones at the end, or array tickets would be read
  // into the wrong fields.
  static const json::KayitTanimi t(
      "Bilet", {alan<&Bilet::tur>("tur", G), alan<&Bilet::firmaId>("firmaId", G), alan<&Bilet::firma>("firma", G),
                alan<&Bilet::kullanici>("kullanici", G), alan<&Bilet::bakan>("bakan", G),
                alan<&Bilet::hedef>("hedef", G), alan<&Bilet::verildi>("verildi", G),
                alan<&Bilet::gecerli>("gecerli", G),
                // İsteğe bağlı alanlar dizi biçiminde de eksik olabilir: ilk sekiz eleman yeter.
                alan<&Bilet::hizli>("hizli", V), alan<&Bilet::paylasimId>("paylasimId", V),
                alan<&Bilet::paylasan>("paylasan", V), alan<&Bilet::izin>("izin", V), alan<&Bilet::sor>("sor", V),
                alan<&Bilet::hedefAcik>("hedefAcik", V)});
  return t;
}

const json::KayitTanimi& KisiselKimlik::json_tanimi() {
  static const json::KayitTanimi t(
      "KisiselKimlik", {alan<&KisiselKimlik::firmaId>("firmaId", G), alan<&KisiselKimlik::cihaz>("cihaz", G),
                        alan<&KisiselKimlik::jeton>("jeton", G),
                        alan<&KisiselKimlik::windowsKullanici>("windowsKullanici", V, true)});
  return t;
}

const json::KayitTanimi& UzakBag::json_tanimi() {
  static const json::KayitTanimi t(
      "UzakBag", {alan<&UzakBag::firmaId>("firmaId", G), alan<&UzakBag::cihaz>("cihaz", G),
                  alan<&UzakBag::jeton>("jeton", G), alan<&UzakBag::sahip>("sahip", G),
                  alan<&UzakBag::parmak>("parmak", G)});
  return t;
}

const json::KayitTanimi& KayitIcerik::json_tanimi() {
  // The member is called not_ because "not" is an operator word in C++; the JSON key is still
  // "not".
  static const json::KayitTanimi t(
      "KayitIcerik", {alan<&KayitIcerik::tur>("tur", G), alan<&KayitIcerik::ad>("ad", G),
                      alan<&KayitIcerik::adres>("adres", G), alan<&KayitIcerik::port>("port", V),
                      alan<&KayitIcerik::kullanici>("kullanici", V), alan<&KayitIcerik::etiketler>("etiketler", V),
                      alan<&KayitIcerik::sifre>("sifre", V), alan<&KayitIcerik::not_>("not", V)});
  return t;
}

const json::KayitTanimi& GrupIcerik::json_tanimi() {
  static const json::KayitTanimi t("GrupIcerik", {alan<&GrupIcerik::ad>("ad", G)});
  return t;
}

const json::KayitTanimi& Etiket::json_tanimi() {
  static const json::KayitTanimi t("Etiket", {alan<&Etiket::ad>("ad", G), alan<&Etiket::renk>("renk", G)});
  return t;
}

const json::KayitTanimi& Meta::json_tanimi() {
  static const json::KayitTanimi t("Meta", {alan<&Meta::etiketler>("etiketler", G)});
  return t;
}

const json::KayitTanimi& Kdf::json_tanimi() {
  static const json::KayitTanimi t("Kdf", {alan<&Kdf::m>("m", G), alan<&Kdf::t>("t", G), alan<&Kdf::p>("p", G)});
  return t;
}

const json::KayitTanimi& HamKasa::json_tanimi() {
  static const json::KayitTanimi t(
      "HamKasa", {alan<&HamKasa::salt>("salt", G), alan<&HamKasa::kdf>("kdf", G),
                  alan<&HamKasa::wrappedKey>("wrappedKey", G), alan<&HamKasa::keyVersion>("keyVersion", G),
                  alan<&HamKasa::metaBlob>("metaBlob", S)});
  return t;
}

const json::KayitTanimi& Ozel::json_tanimi() {
  static const json::KayitTanimi t(
      "Ozel", {alan<&Ozel::sahip>("sahip", G), alan<&Ozel::kisiler>("kisiler", S), alan<&Ozel::salt>("salt", G),
               alan<&Ozel::kdf>("kdf", G), alan<&Ozel::wrappedKey>("wrappedKey", G)});
  return t;
}

const json::KayitTanimi& HamGrup::json_tanimi() {
  static const json::KayitTanimi t(
      "HamGrup", {alan<&HamGrup::id>("id", G), alan<&HamGrup::blob>("blob", G),
                  alan<&HamGrup::keyVersion>("keyVersion", G), alan<&HamGrup::ozel>("ozel", S)});
  return t;
}

const json::KayitTanimi& HamKayit::json_tanimi() {
  // groupId is the one optional row, so a record that belongs to no group can still be read.
  static const json::KayitTanimi t("HamKayit", {alan<&HamKayit::id>("id", G),
                                                alan<&HamKayit::groupId>("groupId", S),
                                                alan<&HamKayit::blob>("blob", G)});
  return t;
}

const json::KayitTanimi& Ham::json_tanimi() {
  static const json::KayitTanimi t(
      "Ham", {alan<&Ham::kasa>("kasa", S), alan<&Ham::kasaYonetebilir>("kasaYonetebilir", G),
              alan<&Ham::gruplar>("gruplar", G), alan<&Ham::kayitlar>("kayitlar", G)});
  return t;
}

const json::KayitTanimi& Anahtarlar::json_tanimi() {
  static const json::KayitTanimi t(
      "Anahtarlar", {alan<&Anahtarlar::firma_id>("firma_id", V), alan<&Anahtarlar::firma>("firma", S),
                     alan<&Anahtarlar::gruplar>("gruplar", G)});
  return t;
}

const json::KayitTanimi& KendiPc::json_tanimi() {
  static const json::KayitTanimi t(
      "KendiPc", {alan<&KendiPc::numara>("numara", G), alan<&KendiPc::ad>("ad", G),
                  alan<&KendiPc::buBilgisayar>("buBilgisayar", V),
                  alan<&KendiPc::paylasimSayisi>("paylasimSayisi", V), alan<&KendiPc::uzak>("uzak", V)});
  return t;
}

const json::KayitTanimi& PaylasilanPc::json_tanimi() {
  static const json::KayitTanimi t(
      "PaylasilanPc", {alan<&PaylasilanPc::paylasimId>("paylasimId", G), alan<&PaylasilanPc::numara>("numara", G),
                       alan<&PaylasilanPc::ad>("ad", G), alan<&PaylasilanPc::paylasan>("paylasan", G),
                       alan<&PaylasilanPc::izin>("izin", G), alan<&PaylasilanPc::sor>("sor", V),
                       alan<&PaylasilanPc::bitis>("bitis", V)});
  return t;
}

const json::KayitTanimi& Kisi::json_tanimi() {
  static const json::KayitTanimi t(
      "Kisi", {alan<&Kisi::id>("id", G), alan<&Kisi::eposta>("eposta", G), alan<&Kisi::ad>("ad", V),
               alan<&Kisi::durum>("durum", G), alan<&Kisi::izin>("izin", G), alan<&Kisi::sor>("sor", V),
               alan<&Kisi::bitis>("bitis", V), alan<&Kisi::sureDk>("sureDk", V)});
  return t;
}

const json::KayitTanimi& Bilgisayarlarim::json_tanimi() {
  static const json::KayitTanimi t(
      "Bilgisayarlarim", {alan<&Bilgisayarlarim::paylasabilir>("paylasabilir", V),
                          alan<&Bilgisayarlarim::yalnizFirmaIci>("yalnizFirmaIci", V),
                          alan<&Bilgisayarlarim::kendi>("kendi", V),
                          alan<&Bilgisayarlarim::paylasilanlar>("paylasilanlar", V)});
  return t;
}

namespace {

// Makes no copy: the view shares the bytes of b and ends with them. The readers below parse
// through it first and wipe the buffer afterwards, never the other way round.
std::string_view metin_gorunumu(const Baytlar& b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// Uses sodium_memzero because the compiler may drop an ordinary overwrite of memory that is not
// read again. It clears the characters but leaves the length as it was. An empty string is
// skipped, as there is nothing to clear.
void sil(std::string& s) {
  if (!s.empty()) sodium_memzero(s.data(), s.size());
}

}  // namespace

// ---- Ayarlar ----

std::size_t ayarlar_alanini_tani(std::string_view a) {
  // Gives back the position when the name matches and the unknown marker otherwise, so a name of
  // the right length but with other letters is still refused.
  auto esit = [&](std::string_view k, std::size_t sira) { return a == k ? sira : AYARLAR_BILINMEYEN_ALAN; };
  // Choosing by length first leaves one comparison for most names; only length 4 is shared, by
  // "onay" and "pano". For example "pano" has size 4, differs from "onay" and yields 4, while
  // "abcd" fails both and yields AYARLAR_BILINMEYEN_ALAN. A new setting needs its exact byte
  // length as the case, and its table position as the result.
  switch (a.size()) {
    case 4:
      return a == "onay" ? 3 : esit("pano", 4);
    case 5:
      return esit("dosya", 5);
    case 8:
      return esit("yerel_ag", 7);
    case 13:
      return esit("sifre_omru_dk", 2);
    case 14:
      return esit("sifre_uzunlugu", 0);
    case 16:
      return esit("hesapla_sifresiz", 8);
    case 17:
      return esit("yetki_istenebilir", 6);
    case 22:
      return esit("oturumdan_sonra_yenile", 1);
    default:
      return AYARLAR_BILINMEYEN_ALAN;
  }
}

// Same lookup for a name held as raw bytes; it only reinterprets them, so both overloads always
// agree on the result.
std::size_t ayarlar_alanini_tani(std::span<const std::uint8_t> a) {
  return ayarlar_alanini_tani(std::string_view(reinterpret_cast<const char*>(a.data()), a.size()));
}

json::Okunan<Ayarlar> ayarlar_json_oku(std::string_view metin) { return json::oku<Ayarlar>(metin); }
std::string ayarlar_yaz(const Ayarlar& a) { return json::yaz(a); }
std::string ayarlar_girintili_yaz(const Ayarlar& a) { return json::girintili_yaz(a); }

Ayarlar ayarlari_kirp(Ayarlar a) {
  // Holds the length within 6 to 12, both included: 4 becomes 6, 20 becomes 12 and 8 stays. It
  // works on its own copy, so the caller's settings do not change.
  a.sifre_uzunlugu = std::clamp<std::uint64_t>(a.sifre_uzunlugu, 6, 12);
  return a;
}

// A missing file and one that cannot be parsed both give the default settings, so a caller cannot
// tell the two apart from the result.
Ayarlar ayarlari_oku(const std::filesystem::path& klasor) {
  auto m = metin_dosyasi_oku(klasor / AYARLAR_DOSYASI);
  if (!m) return Ayarlar{};
  auto a = ayarlar_json_oku(*m);
  return a ? *a : Ayarlar{};
}

Ayarlar ayarlari_oku() { return ayarlari_oku(veri_klasoru()); }

Bos ayarlari_kaydet(const std::filesystem::path& klasor, const Ayarlar& a) {
  // Clamping happens on the way to the disk: the file gets a length of 6 to 12 even when a holds
  // another value, and a itself is left alone.
  return dosya_atomik_yaz(klasor / AYARLAR_DOSYASI, ayarlar_girintili_yaz(ayarlari_kirp(a)));
}

Bos ayarlari_kaydet(const Ayarlar& a) { return ayarlari_kaydet(veri_klasoru(), a); }

std::optional<std::string> ayar_istegini_denetle(const Ayarlar& kayitli, const Ayarlar& istenen,
                                                 bool yonetici) {
  // Only the step from on to off is refused, and only for someone who is not an administrator.
  // Turning approval on, or leaving it off when it was already off, passes. A returned text is the
  // reason for refusal; nullopt means the request may go ahead.
  if (!yonetici && kayitli.onay && !istenen.onay)
    return std::string("Bağlanırken onay istemeyi yalnız yönetici kapatabilir");
  return std::nullopt;
}

json::Okunan<MdmAyari> mdm_json_oku(std::string_view metin) { return json::oku<MdmAyari>(metin); }

std::optional<MdmAyari> mdm_ayarini_oku(const std::filesystem::path& klasor) {
  // Joined with an empty folder, the file name would become a relative path, and a file in the
  // current working directory would then count as policy.
  if (klasor.empty()) return std::nullopt;
  auto m = metin_dosyasi_oku(klasor / MDM_DOSYASI);
  if (!m) return std::nullopt;
  auto a = mdm_json_oku(*m);
  // A policy without a company id is treated as no policy at all, so its other switches have no
  // effect either. Callers may rely on firmaId being filled in whenever a value comes back.
  if (!a || a->firmaId.empty()) return std::nullopt;
  return *a;
}

std::optional<MdmAyari> mdm_ayarini_oku() { return mdm_ayarini_oku(ortak_klasor()); }

// Combines the user's settings, the optional policy and the start options into what is in force.
// The policy can tighten but not loosen: it can force approval on and switch clipboard or files
// off, but it cannot enable what the user disabled.
EtkinAyarlar ayarlari_birlestir(const Ayarlar& a, const std::optional<MdmAyari>& ilke,
                                const HostBaslatma& b) {
  EtkinAyarlar e;
  // Any one source is enough to require approval, and quick support requires it whatever the
  // settings say. The permissions below work the other way and need the agreement of all their
  // sources.
  e.onay = a.onay || (ilke && ilke->onay) || b.hizli_destek;
  e.pano = b.pano_izinli && a.pano && (!ilke || ilke->pano);
  e.dosya = a.dosya && (!ilke || ilke->dosya);
  e.yetki_istenebilir = a.yetki_istenebilir && !b.hizmet && !b.hizli_destek;
  e.yerel_ag = a.yerel_ag;
  e.hesap_kanitlari = a.hesapla_sifresiz && !b.hizli_destek;
  // Company tickets are accepted on the strength of the policy alone; without gozetimsiz the field
  // keeps its default and no company id is passed on.
  if (ilke && ilke->gozetimsiz) e.firma_bileti = ilke->firmaId;
  e.sifre_uzunlugu = a.sifre_uzunlugu;
  // Minutes become seconds, so 10 gives 600. The value is widened to 64 bits before the
  // multiplication so that a large number of minutes cannot wrap. With 0 the field is left at its
  // default.
  if (a.sifre_omru_dk != 0) e.sifre_omru_sn = std::uint64_t{a.sifre_omru_dk} * 60;
  e.oturumdan_sonra_yenile = a.oturumdan_sonra_yenile;
  return e;
}

// ---- Devir kayıtları ----

json::Okunan<Devam> devam_json_oku(std::string_view metin) { return json::oku<Devam>(metin); }
std::string devam_yaz(const Devam& d) { return json::yaz(d); }
json::Okunan<Devir> devir_json_oku(std::string_view metin) { return json::oku<Devir>(metin); }
std::string devir_yaz(const Devir& d) { return json::yaz(d); }

namespace {
// Takes the plain text by value so that it owns the copy it wipes; callers hand over a temporary.
// The wipe comes before the error check, so the text is cleared when encryption fails too. Mode
// 0600 limits the file to its owner where the platform honours such modes.
Bos makine_korumasiyla_yaz(const std::filesystem::path& yol, std::string duz) {
  auto kap = makine_icin_koru(bayt_gorunumu(duz));
  sil(duz);
  if (!kap) return kap.hata();
  return dosya_atomik_yaz(yol, std::span<const std::uint8_t>(*kap), 0600);
}
}  // namespace

Bos devam_dosyasi_yaz(const std::filesystem::path& yol, const Devam& d) {
  return makine_korumasiyla_yaz(yol, devam_yaz(d));
}

std::optional<Devam> devam_dosyasi_oku(const std::filesystem::path& yol) {
  auto b = dosya_oku(yol);
  std::error_code hk;
  // The file is meant for one use, so it is removed straight after reading and before its content
  // is examined. A damaged or undecodable file is therefore not tried again at the next start. The
  // error_code overload keeps a failed removal from throwing, and the result is ignored on
  // purpose.
  std::filesystem::remove(yol, hk);
  if (!b) return std::nullopt;
  auto duz = korumayi_coz(*b);
  if (!duz) return std::nullopt;
  auto d = devam_json_oku(metin_gorunumu(*duz));
  // Wiped before d is tested, so the decrypted bytes are cleared when parsing fails as well. The
  // parsed record is used after this, so it has to own its strings and not point into this buffer.
  sodium_memzero(duz->data(), duz->size());
  if (!d) return std::nullopt;
  return std::move(*d);
}

Bos devir_dosyasi_yaz(const std::filesystem::path& yol, const Devir& d) {
  return makine_korumasiyla_yaz(yol, devir_yaz(d));
}

// ---- Son bağlantılar ve sürüm ----

json::Okunan<std::vector<SonBaglanti>> son_baglantilar_json_oku(std::string_view metin) {
  return json::oku<std::vector<SonBaglanti>>(metin);
}
std::string son_baglanti_yaz(const SonBaglanti& s) { return json::girintili_yaz(s); }
std::string son_baglantilar_yaz(const std::vector<SonBaglanti>& l) { return json::girintili_yaz(l); }

void son_baglanti_ekle(std::vector<SonBaglanti>& liste, SonBaglanti yeni) {
  // Removes earlier entries for the same target before the new one goes in. Numbers are compared
  // only if the new entry has one: two empty optionals compare equal, so without that test one
  // entry without a number would delete all the others without one.
  std::erase_if(liste, [&](const SonBaglanti& s) {
    return s.hedef == yeni.hedef || (yeni.numara && s.numara == yeni.numara);
  });
  // Newest first, so the cut below drops the oldest entries. The move must come after the removal
  // above, which still reads yeni.
  liste.insert(liste.begin(), std::move(yeni));
  if (liste.size() > SON_BAGLANTI_SINIRI) liste.resize(SON_BAGLANTI_SINIRI);
}

std::vector<SonBaglanti> son_baglantilari_oku(const std::filesystem::path& klasor) {
  auto m = metin_dosyasi_oku(klasor / SON_BAGLANTILAR_DOSYASI);
  if (!m) return {};
  auto l = son_baglantilar_json_oku(*m);
  return l ? std::move(*l) : std::vector<SonBaglanti>{};
}

Bos son_baglantilari_kaydet(const std::filesystem::path& klasor, const std::vector<SonBaglanti>& l) {
  return dosya_atomik_yaz(klasor / SON_BAGLANTILAR_DOSYASI, son_baglantilar_yaz(l));
}

json::Okunan<Surum> surum_json_oku(std::string_view metin) { return json::oku<Surum>(metin); }

// ---- Bilet ----

json::Okunan<Bilet> bilet_json_oku(std::string_view metin) { return json::oku<Bilet>(metin); }

namespace {

// Accepts one leading plus, which std::from_chars does not, and then insists that the whole text
// is used. "+7" gives 7 and "-7" gives -7, while "+-7", "7a", an empty text and a number beyond 64
// bits give nullopt.
std::optional<std::int64_t> tamsayi_coz(std::string_view s) {
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) return std::nullopt;
  }
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// 1970-01-01'den gün sayısı (proleptik Gregoryen). Aralık denetimi yoktur; taşma yok sayılır.
std::optional<std::int64_t> gun_sayisi(std::int64_t y, std::int64_t m, std::int64_t d) {
  // Aşırı değerlerde taşmayı önle: makul aralığın dışı okunmaz.
  constexpr std::int64_t sinir = std::int64_t{1} << 40;
  if (y > sinir || y < -sinir || m > sinir || m < -sinir || d > sinir || d < -sinir) return std::nullopt;
  // The year is counted from March, so that the leap day falls at its end; January and February
  // belong to the year before. For 1970-01-01 this gives y = 1969, era = 4, yoe = 369, doy = 306
  // and doe = 135080, and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  // Integer division in C++ cuts towards zero, so negative years are shifted by 399 to round down.
  // Year -1 gives era -1 and yoe 399, which keeps yoe within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::string kucuk_hex(std::span<const std::uint8_t> b) {
  static constexpr char h[] = "0123456789abcdef";
  std::string s;
  s.reserve(b.size() * 2);
  for (std::uint8_t x : b) {
    s += h[x >> 4];
    s += h[x & 15];
  }
  return s;
}

}  // namespace

// Only looks at the "tur" field and checks no signature, so the answer can steer which BiletTuru
// to expect but proves nothing about the ticket. Unreadable JSON, a missing field or one that is
// not text gives false.
bool bilet_hizli_mi(std::string_view belge) {
  auto d = json_deger_oku(belge);
  if (!d) return false;
  const json::Deger* t = d->bul("tur");
  return t && t->metin_mi() && *t->metin_mi() == "hizli";
}

// Turns a time such as "1970-01-02T00:01:05Z" into seconds since 1970: one day is 86400, plus 60
// and 5 makes 86465. A text without a 'T', with too few parts or with a part that is not a whole
// number gives nullopt.
std::optional<std::int64_t> zaman_coz(std::string_view metin) {
  std::size_t t = metin.find('T');
  if (t == std::string_view::npos) return std::nullopt;
  std::string_view tarih = metin.substr(0, t);
  std::string_view saat = metin.substr(t + 1);
  while (!saat.empty() && saat.back() == 'Z') saat.remove_suffix(1);
  // Ayraçtan bölünen ilk üç parça; üçüncü ayraçtan sonrası yok sayılır.
  auto bol = [](std::string_view s, char ayrac, std::string_view (&p)[3]) -> bool {
    std::size_t bas = 0;
    for (auto& parca : p) {
      // After the last part bas stands one past the end, so a text with fewer than three parts
      // stops here. "10:20" has size 5 and reaches bas = 6. "10:20:" passes with an empty third
      // part, which tamsayi_coz then refuses.
      if (bas > s.size()) return false;
      std::size_t son = s.find(ayrac, bas);
      if (son == std::string_view::npos) son = s.size();
      parca = s.substr(bas, son - bas);
      bas = son + 1;
    }
    return true;
  };
  std::string_view tp[3], sp[3];
  if (!bol(tarih, '-', tp) || !bol(saat, ':', sp)) return std::nullopt;
  // Fractions of a second are cut off, not rounded: "30.9" counts as 30.
  std::size_t nokta = sp[2].find('.');
  if (nokta != std::string_view::npos) sp[2] = sp[2].substr(0, nokta);
  std::int64_t v[6];
  for (int i = 0; i < 3; ++i) {
    auto a = tamsayi_coz(tp[i]);
    auto b = tamsayi_coz(sp[i]);
    if (!a || !b) return std::nullopt;
    v[i] = *a;
    v[3 + i] = *b;
  }
  auto gun = gun_sayisi(v[0], v[1], v[2]);
  if (!gun) return std::nullopt;
  std::int64_t s = 0, x = 0;
  // The limit inside gun_sayisi protects only its own arithmetic. A day count near that limit no
  // longer fits in 64 bits once multiplied by 86400, so each step from here on is checked.
  if (__builtin_mul_overflow(*gun, 86400, &s)) return std::nullopt;
  if (__builtin_mul_overflow(v[3], 3600, &x) || __builtin_add_overflow(s, x, &s)) return std::nullopt;
  if (__builtin_mul_overflow(v[4], 60, &x) || __builtin_add_overflow(s, x, &s)) return std::nullopt;
  if (__builtin_add_overflow(s, v[5], &s)) return std::nullopt;
  return s;
}

// Folds only A to Z, independent of the locale, which is enough for the hex text it is used on.
// Other bytes have to match exactly.
bool esit_harf_duyarsiz(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto k = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (k(a[i]) != k(b[i])) return false;
  }
  return true;
}

std::optional<BiletSonucu> bilet_dogrula(std::string_view belge, std::string_view imza,
                                         std::span<const std::uint8_t, 32> dogrulama_anahtari,
                                         std::span<const std::uint8_t, 32> bakan_anahtari,
                                         const BiletTuru& beklenen, std::uint32_t numara,
                                         std::int64_t simdi) {
  // 1. Kanonik standart base64, tam 64 bayt.
  auto imza_b = base64_oku(imza);
  // The length has to be settled before verification, because crypto_sign_verify_detached takes a
  // bare pointer and reads a full signature from it.
  if (!imza_b || imza_b->size() != crypto_sign_BYTES) return std::nullopt;
  // 2. Belgenin baytları üzerinde Ed25519.
  if (crypto_sign_verify_detached(imza_b->data(), reinterpret_cast<const unsigned char*>(belge.data()),
                                  belge.size(), dogrulama_anahtari.data()) != 0)
    return std::nullopt;
  // 3. Belge bir Bilet.
  auto b = bilet_json_oku(belge);
  // Parsing starts only after the signature has matched the same bytes, so nothing in b is used
  // unless the key holder signed it.
  if (!b) return std::nullopt;
  // 4. Zamanlar.
  auto verildi = zaman_coz(b->verildi);
  auto gecerli = zaman_coz(b->gecerli);
  if (!verildi || !gecerli) return std::nullopt;
  // 5. Tür kuralı. Beklenen firma kimliği boşsa (boş firmaId'li kimlik ya da kayıt) hiçbir şirket ya
  // da kişisel bilet kabul edilmez: yoksa firmaId'si "" olan her bilet geçerdi.
  bool kisisel = false;
  if (const auto* f = std::get_if<BiletFirma>(&beklenen)) {
    if (f->firma_id.empty() || b->tur != "bilet" || b->firmaId != f->firma_id) return std::nullopt;
  } else if (const auto* h = std::get_if<BiletHizli>(&beklenen)) {
    // A quick ticket is tied to the code of this session and not to a company, so a missing code
    // is refused just like a different one.
    if (b->tur != "hizli" || !b->hizli || *b->hizli != h->kod) return std::nullopt;
  } else {
    const auto& k = std::get<BiletKisisel>(beklenen);
    if (k.firma_id.empty() || b->firmaId != k.firma_id) return std::nullopt;
    // "kisisel2" must also name this computer in hedefAcik, compared without regard to letter
    // case; if the field is missing, the ticket is refused. "kisisel" passes here on its kind and
    // company id alone.
    bool tamam = b->tur == "kisisel" ||
                 (b->tur == "kisisel2" && b->hedefAcik && esit_harf_duyarsiz(*b->hedefAcik, k.bu_bilgisayar_hex));
    if (!tamam) return std::nullopt;
    kisisel = true;
  }
  // 6. İzleyicinin anahtarı.
  if (b->bakan != kucuk_hex(bakan_anahtari)) return std::nullopt;
  // 7. Zaman pencereleri; her toplama ve çıkarma taşmaya karşı denetlenir.
  std::int64_t ust = 0, fark = 0, son = 0;
  // Allows the issuer's clock to run up to 300 seconds ahead: with simdi = 1000 a ticket issued at
  // 1300 passes and one from 1301 does not.
  if (__builtin_add_overflow(simdi, std::int64_t{300}, &ust) || *verildi > ust) return std::nullopt;
  // Limits the lifetime to 600 seconds whatever the ticket claims. With the tolerance at the end,
  // a ticket valid from 1000 to 1600 is accepted up to and including 1900.
  if (__builtin_sub_overflow(*gecerli, *verildi, &fark) || fark > 600) return std::nullopt;
  if (b->hedef != numara) return std::nullopt;
  if (__builtin_add_overflow(*gecerli, std::int64_t{300}, &son) || simdi > son) return std::nullopt;

  BiletSonucu r;
  if (kisisel) {
    r.gorunen_ad = b->paylasan ? fmt::format("{} (paylaşan: {})", b->kullanici.ad, *b->paylasan)
                               : fmt::format("{} (kendi hesabınız)", b->kullanici.ad);
    // Full control needs the exact word "tam". A missing or unknown permission falls back to
    // watching only, so a new permission name grants nothing until it is handled here.
    r.yalniz_izleme = !(b->izin && *b->izin == "tam");
    r.sor = b->sor;
    r.paylasim_id = b->paylasimId;
    // The key is copied because the span only borrows the caller's memory, and the result may
    // outlive it.
    std::array<std::uint8_t, 32> a{};
    std::copy(bakan_anahtari.begin(), bakan_anahtari.end(), a.begin());
    r.bakan = a;
  } else {
    r.gorunen_ad = fmt::format("{} ({})", b->kullanici.ad, b->firma);
  }
  return r;
}

// ---- Hesap bağları ----

json::Okunan<KisiselKimlik> kisisel_kimlik_json_oku(std::string_view metin) {
  return json::oku<KisiselKimlik>(metin);
}
std::string kisisel_kimlik_yaz(const KisiselKimlik& k) { return json::yaz(k); }
json::Okunan<UzakBag> uzak_bag_json_oku(std::string_view metin) { return json::oku<UzakBag>(metin); }
std::string uzak_bag_yaz(const UzakBag& b) { return json::yaz(b); }

namespace {

// Encrypts only the jeton field, so the other fields stay readable in the file. k is taken by
// value: the caller keeps its usable token, while the copy here is wiped before the error check
// and then given the encrypted text. Nothing is written if encryption fails.
template <class K, class Yaz>
Bos jetonu_koruyarak_yaz(const std::filesystem::path& yol, K k, Yaz yaz) {
  auto korunmus = yerel_sifrele(k.jeton);
  sil(k.jeton);
  if (!korunmus) return korunmus.hata();
  k.jeton = std::move(*korunmus);
  return dosya_atomik_yaz(yol, yaz(k), 0600);
}

// Reverses jetonu_koruyarak_yaz: parse first, then decrypt the token in place. K appears only in
// the return type, so callers have to name it. A token that cannot be decrypted fails the whole
// read, so encrypted text is never handed out as a token.
template <class K, class Oku>
std::optional<K> jetonu_cozerek_oku(const std::filesystem::path& yol, Oku oku) {
  auto m = metin_dosyasi_oku(yol);
  if (!m) return std::nullopt;
  auto k = oku(*m);
  if (!k) return std::nullopt;
  auto jeton = yerel_coz(k->jeton);
  if (!jeton) return std::nullopt;
  k->jeton = std::move(*jeton);
  return std::move(*k);
}

}  // namespace

Bos kisisel_kimlik_dosyasi_yaz(const std::filesystem::path& yol, const KisiselKimlik& k) {
  return jetonu_koruyarak_yaz(yol, k, kisisel_kimlik_yaz);
}
std::optional<KisiselKimlik> kisisel_kimlik_dosyasi_oku(const std::filesystem::path& yol) {
  return jetonu_cozerek_oku<KisiselKimlik>(yol, kisisel_kimlik_json_oku);
}
Bos uzak_bag_dosyasi_yaz(const std::filesystem::path& yol, const UzakBag& b) {
  return jetonu_koruyarak_yaz(yol, b, uzak_bag_yaz);
}
std::optional<UzakBag> uzak_bag_dosyasi_oku(const std::filesystem::path& yol) {
  return jetonu_cozerek_oku<UzakBag>(yol, uzak_bag_json_oku);
}

// ---- Adres defteri içerikleri ----

json::Okunan<KayitIcerik> kayit_icerigi_json_oku(std::string_view metin) { return json::oku<KayitIcerik>(metin); }
json::Okunan<GrupIcerik> grup_icerigi_json_oku(std::string_view metin) { return json::oku<GrupIcerik>(metin); }
json::Okunan<Etiket> etiket_json_oku(std::string_view metin) { return json::oku<Etiket>(metin); }
json::Okunan<Meta> meta_json_oku(std::string_view metin) { return json::oku<Meta>(metin); }
json::Okunan<KayitTuru> kayit_turu_oku(std::string_view metin) { return json::oku<KayitTuru>(metin); }
json::Okunan<Renk> renk_oku(std::string_view metin) { return json::oku<Renk>(metin); }
std::string kayit_icerigi_yaz(const KayitIcerik& k) { return json::yaz(k); }
std::string grup_icerigi_yaz(const GrupIcerik& g) { return json::yaz(g); }
std::string etiket_yaz(const Etiket& e) { return json::yaz(e); }
std::string meta_yaz(const Meta& m) { return json::yaz(m); }

// ---- Ham kayıtlar ----

Sonuc<Ham> degerden_ham_oku(json::Deger d) { return json::agactan_oku<Ham>(std::move(d)); }
// These readers take the tree by value and move it on. A caller that still needs its tree has to
// pass a copy.
Sonuc<HamKasa> degerden_hamkasa_oku(json::Deger d) { return json::agactan_oku<HamKasa>(std::move(d)); }
Sonuc<HamGrup> degerden_hamgrup_oku(json::Deger d) { return json::agactan_oku<HamGrup>(std::move(d)); }
Sonuc<HamKayit> degerden_hamkayit_oku(json::Deger d) { return json::agactan_oku<HamKayit>(std::move(d)); }
Sonuc<Ozel> degerden_ozel_oku(json::Deger d) { return json::agactan_oku<Ozel>(std::move(d)); }
Sonuc<Kdf> degerden_kdf_oku(json::Deger d) { return json::agactan_oku<Kdf>(std::move(d)); }
Sonuc<std::uint32_t> degerden_u32_oku(json::Deger d) { return json::agactan_oku<std::uint32_t>(std::move(d)); }
Sonuc<std::int64_t> degerden_tamsayi_oku(json::Deger d) { return json::agactan_oku<std::int64_t>(std::move(d)); }

// Builds the tree by hand with the same keys as the Kdf table, so degerden_kdf_oku can read it
// back. A key changed in one place has to change in the other.
json::Deger kdf_degeri(const Kdf& k) {
  json::Deger d = json::Deger::bos_nesne();
  d.koy("m", std::uint64_t{k.m});
  d.koy("t", std::uint64_t{k.t});
  d.koy("p", std::uint64_t{k.p});
  return d;
}

// ---- Anahtarlar ----

json::Okunan<Anahtarlar> anahtarlar_json_oku(std::string_view metin) { return json::oku<Anahtarlar>(metin); }
std::string anahtarlar_yaz(const Anahtarlar& a) { return json::yaz(a); }

Bos anahtarlar_dosyasi_yaz(const std::filesystem::path& yol, const Anahtarlar& a) {
  std::string duz = anahtarlar_yaz(a);
  auto kap = koru(bayt_gorunumu(duz));
  // Cleared as soon as the encrypted form exists and before the error check, so both outcomes
  // leave this buffer wiped.
  sil(duz);
  if (!kap) return kap.hata();
  return dosya_atomik_yaz(yol, std::span<const std::uint8_t>(*kap), 0600);
}

std::optional<Anahtarlar> anahtarlar_dosyasi_oku(const std::filesystem::path& yol) {
  auto b = dosya_oku(yol);
  if (!b) return std::nullopt;
  // Undoes koru here and makine_icin_koru in devam_dosyasi_oku. Unlike that file, this one stays
  // on disk after reading and can be loaded again.
  auto duz = korumayi_coz(*b);
  if (!duz) return std::nullopt;
  auto a = anahtarlar_json_oku(metin_gorunumu(*duz));
  sodium_memzero(duz->data(), duz->size());
  if (!a) return std::nullopt;
  return std::move(*a);
}

// ---- Paylaşım ----

json::Okunan<Bilgisayarlarim> bilgisayarlarim_oku(std::string_view govde) {
  // All fields of Bilgisayarlarim are V rows, so a reply that leaves some out can still be read. A
  // failure is passed on in the result, and the caller has to test it before use.
  return json::oku<Bilgisayarlarim>(govde);
}
json::Okunan<std::vector<Kisi>> kisi_listesi_oku(std::string_view govde) {
  return json::oku<std::vector<Kisi>>(govde);
}

}  // namespace kestrova
