// Pencerenin fiziksel tuşları ve onların Windows tarama kodları (set 1, E0 öneki "geniş" bayrağıdır).
#pragma once

#include <cstdint>
#include <optional>

namespace kestrova {

// Klavyedeki konumuyla bir tuş (düzenden bağımsız; adlar ABD klavyesindeki yerlerine göre).
enum class FizikselTus : uint16_t {
  Esc, Rakam1, Rakam2, Rakam3, Rakam4, Rakam5, Rakam6, Rakam7, Rakam8, Rakam9, Rakam0, Eksi, Esittir, GeriSil, Sekme,
  HarfQ, HarfW, HarfE, HarfR, HarfT, HarfY, HarfU, HarfI, HarfO, HarfP, KoseliAc, KoseliKapa, Giris,
  CtrlSol, HarfA, HarfS, HarfD, HarfF, HarfG, HarfH, HarfJ, HarfK, HarfL, NoktaliVirgul, Tirnak, TersTirnak,
  ShiftSol, TersBolu, HarfZ, HarfX, HarfC, HarfV, HarfB, HarfN, HarfM, Virgul, Nokta, Bolu, ShiftSag,
  SayiCarpi, AltSol, Bosluk, BuyukHarfKilidi, F1, F2, F3, F4, F5, F6, F7, F8, F9, F10,
  KaydirmaKilidi, Sayi7, Sayi8, Sayi9, SayiEksi, Sayi4, Sayi5, Sayi6, SayiArti, Sayi1, Sayi2, Sayi3, Sayi0,
  SayiNokta, UluslararasiTersBolu, F11, F12,
  SayiGiris, CtrlSag, SayiBolu, EkranYazdir, AltSag, SayiKilidi,
  Baslangic, YukariOk, SayfaYukari, SolOk, SagOk, Son, AsagiOk, SayfaAsagi, Ekle, Sil,
  MetaSol, MetaSag, BaglamMenusu, EskiMeta,
  // Tarama kodu verilmeyen (hosta gönderilmeyen) tuşlar.
  Duraklat, F13, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24, UluslararasiRo, UluslararasiYen,
  Yardim, SayiEsittir, SayiVirgul, Cevir, Cevirme, KanaKipi, Dil1, Dil2,
};

struct TaramaKodu {
  uint16_t kod = 0;
  bool genis = false;
  bool operator==(const TaramaKodu&) const = default;
};

// Eşlenmiş 105 tuş için tarama kodu; diğerleri için boş.
std::optional<TaramaKodu> tus_tarama_kodu(FizikselTus tus);

}  // namespace kestrova
