#include "kestrova/kayitlar/masaustu_girdisi_linux.hpp"

namespace kestrova::platform {

std::string exec_argumani(std::string_view arguman) {
  std::string tirnakli = "\"";
  for (char c : arguman) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') tirnakli += '\\';
    if (c == '%') tirnakli += '%';
    tirnakli += c;
  }
  tirnakli += '"';
  std::string o;
  for (char c : tirnakli) {
    switch (c) {
      case '\\': o += "\\\\"; break;
      case '\n': o += "\\n"; break;
      case '\t': o += "\\t"; break;
      case '\r': o += "\\r"; break;
      default: o += c;
    }
  }
  return o;
}

}  // namespace kestrova::platform
