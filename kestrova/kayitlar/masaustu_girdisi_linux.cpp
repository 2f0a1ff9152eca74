/*
 * Quotes one argument for a desktop entry's Exec line, applying two escape layers in a fixed
 * order.
 */
#include "kestrova/kayitlar/masaustu_girdisi_linux.hpp"

#include "kestrova/kayitlar/metin_kacisi_ic.hpp"

namespace kestrova::platform {

std::string exec_argumani(std::string_view arguman) {
  std::string tirnakli = "\"";
  for (char c : arguman) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') tirnakli += '\\';
    if (c == '%') tirnakli += '%';
    tirnakli += c;
  }
  tirnakli += '"';
  // Doubles the backslashes added above, so a$b ends up as "a\\$b".
  return kayitlar_ic::ters_bolu_kacisi(tirnakli);
}

}  // namespace kestrova::platform
