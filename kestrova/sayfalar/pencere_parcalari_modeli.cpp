/*
 * Turns last connections, row bounds and shared-person records into actions, coordinates and
 * texts, without drawing anything. The functions keep no state of their own, so the result follows
 * from the arguments and the order of their steps does the work.
 */
#include "kestrova/sayfalar/pencere_parcalari_modeli.hpp"

#include <fmt/core.h>

#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/hesap/paylasim.hpp"

namespace kestrova::ana {

Eylem son_baglanti_eylemi(const std::optional<DefterGorunumu>& gorunum, const SonBaglanti& son) {
  if (gorunum) {
    for (const KayitGorunumu& k : gorunum->kayitlar) {
      // Address and kind must both match, since the same address can be stored under another kind;
      // the first match in list order wins.
      if (k.icerik.adres == son.hedef && k.icerik.tur == son.tur) return Eylem{eylemler::KaydaBaglan{k.id}};
    }
  }
  return Eylem{eylemler::HedefeBaglan{son.hedef, son.ad}};
}

void son_baglanti_eylemi(const Uygulama& u, const SonBaglanti& son, std::vector<Eylem>& eylemler) {
  eylemler.push_back(son_baglanti_eylemi(u.defter_gorunumu, son));
}

// The two running edges x and r move inwards as parts claim room. With sol 0, ust 100, sag 300,
// ustunde true and durum 1: orta_y 120, nokta_x 12, metin_x 24, baglan_sag 292 and sag_metin_sag
// 222.
ListeSatiriYerlesimi liste_satiri_yerlesimi(float sol, float ust, float sag, bool ustunde, std::uint8_t durum) {
  ListeSatiriYerlesimi y;
  y.orta_y = ust + LISTE_SATIRI_YUKSEKLIGI / 2;
  float x = sol + 8;
  if (durum != 2) {
    y.nokta_x = x + 4;
    x += 16;
  }
  y.metin_x = x;
  y.baslik_y = y.orta_y - 8;
  y.alt_y = y.orta_y + 9;
  float r = sag - 8;
  if (ustunde) {
    y.baglan_sag = r;
    r -= 70;
  }
  y.sag_metin_sag = r;
  return y;
}

// For sol 0, sag 200 and a text 40 wide the middle is 100, so the lines run 0 to 70 and 130 to
// 200.
AyracCizgileri ayrac_cizgileri(float sol, float sag, float metin_genisligi) {
  const float orta = (sol + sag) / 2;
  return {sol, orta - metin_genisligi / 2 - 10, orta + metin_genisligi / 2 + 10, sag};
}

namespace {

std::string durum_metni(const std::string& durum) {
  if (durum == "etkin") return "Erişebiliyor";
  if (durum == "bekliyor") return "Davet bekliyor";
  // Any other status text ends up here too.
  return "E-posta onayınızı bekliyor";
}

std::string sure_etiketi(std::uint32_t dk) {
  switch (dk) {
    case 30:
      return "30 dk";
    case 60:
      return "1 saat";
    case 180:
      return "3 saat";
    case 1440:
      return "1 gün";
    default:
      return "süreli";
  }
}

}  // namespace

std::string kisi_ayrinti_metni(const Kisi& kisi, std::int64_t simdi) {
  const std::string eposta = kisi.ad ? fmt::format("{} · ", kisi.eposta) : std::string();
  std::string sure;
  // The end time comes first; sureDk is used when there is no end time or when no text could be
  // made for it.
  if (auto b = kisi.bitis ? paylasim_bitisi_yaz(*kisi.bitis, simdi) : std::nullopt) {
    sure = fmt::format(" · {}", *b);
  } else if (kisi.sureDk) {
    sure = fmt::format(" · {}", sure_etiketi(*kisi.sureDk));
  }
  return fmt::format("{}{} · {}{}", eposta, durum_metni(kisi.durum), izin_etiketi(kisi.izin, kisi.sor), sure);
}

const char* tur_rozeti(KayitTuru tur) {
  switch (tur) {
    case KayitTuru::Kestrova:
      return "KS";
    case KayitTuru::Rdp:
      return "RDP";
    case KayitTuru::Ssh:
      return "SSH";
  }
  return "KS";
}

}  // namespace kestrova::ana
