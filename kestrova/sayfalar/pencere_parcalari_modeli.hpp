// Pencerelerin ve bağlantı listelerinin ortak parçalarının kararları (ImGui'siz): son bağlantının
// eylemi, liste satırının ve "ya da" ayracının yerleşimi.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kestrova/arayuz/uygulama_turleri.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"

namespace kestrova::ana {

struct Uygulama;

// Son bağlantı → bağlanma eylemi: görünümde adresi `hedef`e bayt bayt eşit ve türü aynı ilk kayıt
// varsa `KaydaBaglan` (o kaydın kimliği), yoksa `HedefeBaglan` {hedef, ad}.
Eylem son_baglanti_eylemi(const std::optional<DefterGorunumu>& gorunum, const SonBaglanti& son);
void son_baglanti_eylemi(const Uygulama& u, const SonBaglanti& son, std::vector<Eylem>& eylemler);

// Liste satırının yüksekliği ve yerleşimi: satır (sol, ust)–(sag, ust + 40).
inline constexpr float LISTE_SATIRI_YUKSEKLIGI = 40;
struct ListeSatiriYerlesimi {
  std::optional<float> nokta_x;  // çevrimiçi durumu 2 değilse 4 yarıçaplı noktanın merkezi
  float orta_y = 0;
  float metin_x = 0;              // başlığın ve alt yazının sol ucu
  float baslik_y = 0;             // başlığın dikey ortası (orta − 8)
  float alt_y = 0;                // alt yazının dikey ortası (orta + 9)
  std::optional<float> baglan_sag;  // üstündeyken "Bağlan →"un sağ ucu
  float sag_metin_sag = 0;        // sağ metnin sağ ucu (üstündeyken 70 sola kayar)
};
ListeSatiriYerlesimi liste_satiri_yerlesimi(float sol, float ust, float sag, bool ustunde, std::uint8_t durum);

// "ya da" ayracının iki çizgisi: soldan metnin 10 öncesine, metnin 10 sonrasından sağa.
struct AyracCizgileri {
  float sol_bas, sol_son, sag_bas, sag_son;
};
AyracCizgileri ayrac_cizgileri(float sol, float sag, float metin_genisligi);

// Paylaşım penceresinin kişi satırının ayrıntısı: "{}{} · {}{}" ile e-posta parçası (ad varsa
// "{e-posta} · "), durum, izin ve süre parçası (" · bitiş…" ya da " · 1 saat" …). `simdi` Unix
// saniyesi (bitişin metni için).
std::string kisi_ayrinti_metni(const Kisi& kisi, std::int64_t simdi);
// Son bağlantının türünün rozeti: "KS", "RDP", "SSH".
const char* tur_rozeti(KayitTuru tur);

}  // namespace kestrova::ana
