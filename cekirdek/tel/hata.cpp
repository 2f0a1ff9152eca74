/*
 * Builds error chains, outermost first: wrapping "b" (cause "c") with "a" gives "a: b: c" in
 * zincir.
 */
#include "cekirdek/tel/hata.hpp"

namespace kestrova {

Hata Hata::sarmala(std::string yeni_mesaj) const {
  Hata h(std::move(yeni_mesaj));
  h.nedenler.reserve(nedenler.size() + 1);
  h.nedenler.push_back(mesaj);
  h.nedenler.insert(h.nedenler.end(), nedenler.begin(), nedenler.end());
  return h;
}

std::string Hata::zincir() const {
  std::string s = mesaj;
  for (const auto& n : nedenler) {
    s += ": ";
    s += n;
  }
  return s;
}

}  // namespace kestrova
