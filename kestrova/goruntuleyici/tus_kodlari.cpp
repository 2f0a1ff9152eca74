/*
 * Turns a physical key into a scan code in two ways: keys up to SayiNokta are computed from their
 * enum position, later ones are looked up in a switch. Inserting or moving an enumerator in the
 * first part therefore shifts the codes behind it. Keys without a case give an empty result.
 */
#include "kestrova/goruntuleyici/tus_kodlari.hpp"

namespace kestrova {

std::optional<TaramaKodu> tus_tarama_kodu(FizikselTus tus) {
  using T = FizikselTus;
  const auto d = [](uint16_t k) { return std::optional<TaramaKodu>(TaramaKodu{k, false}); };
  const auto g = [](uint16_t k) { return std::optional<TaramaKodu>(TaramaKodu{k, true}); };
  // Ana blok: Esc'ten Sayı 0/Nokta'ya kadar sıralı kodlar.
  const auto sira = static_cast<uint16_t>(tus);
  if (tus <= T::SayiNokta) {
    // Esc (0x01) … BuyukHarfKilidi (0x3A), F1 … F10 (0x3B … 0x44), KaydirmaKilidi 0x46 … SayiNokta 0x53.
    if (tus <= T::F10) return d(static_cast<uint16_t>(0x01 + sira));
    // The first formula would give KaydirmaKilidi (position 68) 0x45, so counting restarts at
    // 0x46; SayiNokta, 13 places on, gets 0x53.
    return d(static_cast<uint16_t>(0x46 + (sira - static_cast<uint16_t>(T::KaydirmaKilidi))));
  }
  switch (tus) {
    case T::UluslararasiTersBolu: return d(0x56);
    case T::F11: return d(0x57);
    case T::F12: return d(0x58);
    // The extended flag separates keys that share a code: Giris is also 0x1C, without it.
    case T::SayiGiris: return g(0x1C);
    case T::CtrlSag: return g(0x1D);
    case T::SayiBolu: return g(0x35);
    case T::EkranYazdir: return g(0x37);
    case T::AltSag: return g(0x38);
    case T::SayiKilidi: return g(0x45);
    case T::Baslangic: return g(0x47);
    case T::YukariOk: return g(0x48);
    case T::SayfaYukari: return g(0x49);
    case T::SolOk: return g(0x4B);
    case T::SagOk: return g(0x4D);
    case T::Son: return g(0x4F);
    case T::AsagiOk: return g(0x50);
    case T::SayfaAsagi: return g(0x51);
    case T::Ekle: return g(0x52);
    case T::Sil: return g(0x53);
    case T::MetaSol: return g(0x5B);
    case T::MetaSag: return g(0x5C);
    case T::BaglamMenusu: return g(0x5D);
    case T::EskiMeta: return g(0x5B);
    default: return std::nullopt;
  }
}

}  // namespace kestrova
