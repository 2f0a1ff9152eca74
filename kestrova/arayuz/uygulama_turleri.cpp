/*
 * Maps pages to top-bar tabs and gives error reporting one route into whichever dialog is open.
 */
#include "kestrova/arayuz/uygulama_turleri.hpp"

namespace kestrova::ana {

std::uint8_t Sayfa::sekme() const {
  // Indexed by Tur's declaration order, so both must change together: Gecmis is 4, giving tab 2.
  static constexpr std::uint8_t SEKMELER[] = {0, 1, 1, 1, 2, 1, 1, 3};
  return SEKMELER[static_cast<std::size_t>(tur)];
}

bool Sayfa::defter_gorunumu_mu() const {
  switch (tur) {
    case Tur::TumBilgisayarlar:
    case Tur::SikKullanilanlar:
    case Tur::Cevrimici:
    case Tur::Sube:
    case Tur::Subesiz:
      return true;
    default:
      return false;
  }
}

IsDurumu* Pencere::is() {
  return std::visit(
      [](auto& p) -> IsDurumu* {
        // Checked per alternative at compile time; a new dialog joins by naming its field `is`.
        if constexpr (requires { p.is; }) {
          return &p.is;
        } else {
          return nullptr;
        }
      },
      deger);
}

void pencereye_hata_yaz(Pencere& pencere, std::string metin) {
  // With no job state, the text is dropped.
  if (IsDurumu* d = pencere.is()) {
    d->hata = std::move(metin);
    d->bekliyor = false;
  }
}

}  // namespace kestrova::ana
