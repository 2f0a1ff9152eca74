/*
 * Turns the branch list, the record type and the port flag into plain values for the record
 * editor, without drawing or keeping state.
 */
#include "kestrova/arayuz/kayit_alanlari_modeli.hpp"

namespace kestrova {

std::vector<SubeSecenegi> sube_secenekleri(const std::optional<std::string>& secili,
                                           std::span<const SubeGorunumu> subeler) {
  std::vector<SubeSecenegi> v;
  v.push_back(SubeSecenegi{std::nullopt, std::string(SUBESIZ), !secili.has_value()});
  for (const SubeGorunumu& s : subeler) {
    if (!s.ad) continue;
    // A chosen id that belongs to a skipped nameless branch leaves no option marked, because the
    // first option is marked only when `secili` is empty.
    v.push_back(SubeSecenegi{s.id, *s.ad, secili && *secili == s.id});
  }
  return v;
}

bool port_alir(KayitTuru tur) { return tur == KayitTuru::Rdp || tur == KayitTuru::Ssh; }

AdresEtiketleri adres_etiketleri(bool port_var) {
  if (port_var) return AdresEtiketleri{"Adres", "Port"};
  return AdresEtiketleri{"Numara, takma ad ya da IP", ""};
}

}  // namespace kestrova
