/*
 * Builds and sends the address book's requests to the account server. defter_ac turns the device
 * record into a Defter, whose id and token defter_istegi_hazirla puts into the headers of each
 * request; defter_istegi then sends it and returns the parsed JSON. The delete calls discard that
 * value, and kisileri_al hands it to kisileri_oku.
 */
#include "kestrova/defter/defter_istemcisi.hpp"

#include "kestrova/hesap/cihaz_kaydi.hpp"

namespace kestrova {

std::optional<Defter> defter_ac(const Bayt32& acik) {
  const auto kayit = cihaz_kaydini_oku();
  auto basliklar = cihaz_basliklari(acik, kayit);
  if (!basliklar) return std::nullopt;
  // Reading kayit here relies on cihaz_basliklari giving nothing when there is no record; there is
  // no other check. The book itself starts out unread.
  return Defter{std::move(basliklar->cihaz), std::move(basliklar->jeton), kayit->firmaId, std::nullopt};
}

std::string yol_parcasi(std::string_view parca) {
  // A part made only of dots would be read as a step in the path, so ".." becomes "%2E%2E", while
  // "a.b" keeps its dot.
  const bool yalniz_nokta = !parca.empty() && parca.find_first_not_of('.') == std::string_view::npos;
  std::string r;
  r.reserve(parca.size());
  for (char c : parca) {
    // A plain char may be negative, which would break the ranges and the index into HANE. As an
    // unsigned byte, "/" is 0x2F: the halves 2 and 15 give "%2F".
    const auto b = static_cast<unsigned char>(c);
    const bool kalir = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                       b == '_' || b == '~' || b == '@' || (b == '.' && !yalniz_nokta);
    if (kalir) {
      r += c;
    } else {
      static constexpr char HANE[] = "0123456789ABCDEF";
      r += '%';
      r += HANE[b >> 4];
      r += HANE[b & 0x0F];
    }
  }
  return r;
}

Istek defter_istegi_hazirla(const Defter& defter, std::string_view yontem, std::string_view yol) {
  Istek istek;
  istek.yontem = std::string(yontem);
  // yol is appended as it is, so ids must go through yol_parcasi before they become part of it.
  istek.url = api_adresi() + "/kestrova/" + std::string(yol);
  istek.basliklar = CihazBasliklari{defter.cihaz_id, defter.jeton}.basliklar();
  return istek;
}

Sonuc<json::Deger> defter_istegi(const Defter& defter, std::string_view yontem, std::string_view yol,
                                 const std::optional<json::Deger>& govde) {
  return istek_json_cagir(defter_istegi_hazirla(defter, yontem, yol), govde);
}

namespace {

// Drops the value but keeps the failure: a delete whose reply cannot be read as JSON is reported
// as an error.
Bos yanitsiz(Sonuc<json::Deger> yanit) {
  if (!yanit) return std::move(yanit).hata();
  return {};
}

}  // namespace

Bos subeyi_sil(const Defter& defter, std::string_view sube_id) {
  return yanitsiz(defter_istegi(defter, "DELETE", "defter/grup/" + yol_parcasi(sube_id)));
}

Bos kaydi_sil(const Defter& defter, std::string_view kayit_id) {
  return yanitsiz(defter_istegi(defter, "DELETE", "defter/kayit/" + yol_parcasi(kayit_id)));
}

Sonuc<std::vector<DefterKisisi>> kisileri_al(const Defter& defter) {
  auto yanit = defter_istegi(defter, "GET", "defter/kisiler");
  if (!yanit) return std::move(yanit).hata();
  return kisileri_oku(*yanit);
}

std::vector<DefterKisisi> kisileri_oku(const json::Deger& yanit) {
  std::vector<DefterKisisi> kisiler;
  if (yanit.tur() != json::Deger::Tur::Liste) return kisiler;
  kisiler.reserve(yanit.liste().size());
  for (const json::Deger& o : yanit.liste()) {
    DefterKisisi k;
    k.id = json_metin_uyesi(o, "id");
    k.name = json_metin_uyesi(o, "name");
    if (const json::Deger* ben = o.bul("ben"); ben && ben->tur() == json::Deger::Tur::Mantiksal) k.ben = ben->mantiksal();
    kisiler.push_back(std::move(k));
  }
  return kisiler;
}

}  // namespace kestrova
