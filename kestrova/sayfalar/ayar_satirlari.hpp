// Ayarlar sayfasının satır takımı: her bölümün satırları bununla çizilir. Bir satır kartın tam
// genişliğindedir; denetimleri sağ kenardan sola dizilir, 12 nokta ara, kalan genişlikte metin
// sütunu (başlık, isteğe bağlı "Firmanız yönetiyor" rozeti, açıklama). Denetimler satırın
// yüksekliğinde dikeyde ortalanır.
//
// Kullanım (bir bölüm gövdesi):
//   bool tik = false;
//   ayar_satiri("kalici", p, {"Kalıcı şifre", aciklama, false},
//               {dugme_denetimi(p, "Değiştir", tik), etiket_denetimi(p.yazi_soluk, p.basari, "Tanımlı", true)},
//               /*ayiracli=*/false);
// Denetimler sağdan sola sırayla verilir (ilki sağ kenarda). Tıklamalar çağıranın bayraklarına
// yazılır; satır kendi durumunu tutmaz (anahtarın canlanışı ImGui'nin saklamasındadır).
#pragma once

#include <imgui.h>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/pencere.hpp"
#include "kestrova/sayfalar/ayar_satirlari_modeli.hpp"

namespace kestrova::ana {

// Satırın metin sütunu: 13,5 pt kalın başlık (rozet işaretliyse ardından rozet), 2 nokta, 12,5 pt
// soluk açıklama `genislik`te sarılır.
void satir_metni(const Palet& p, const char* baslik, const char* aciklama, bool rozet, float genislik);
// Rozet: uyarı rengi %16 zeminde, köşe 5, iç kenar 7 × 2, 11,5 pt "Firmanız yönetiyor".
void yonetiliyor_rozeti(const Palet& p);

// Durum etiketi: 12,5 pt metin; noktalıysa solunda 8 × 8'lik alanın ortasında 3,5 yarıçaplı daire.
ImVec2 durum_etiketi_olcusu(const char* metin, bool noktali);
void durum_etiketi(RenkRgba yazi, RenkRgba nokta, const char* metin, bool noktali);

// Açma-kapama düğmesi (40 × 22): etkinken tıklama değeri çevirir ve true döner. Topuz 0,12 s'de
// kayar; kayarken `pencere` verilmişse sonraki kare hemen istenir.
bool acik_kapali_dugmesi(const Palet& p, const char* kimlik, bool& deger, bool etkin,
                         kestrova::Pencere* pencere = nullptr);

// Parçalı seçimin bir seçeneği.
template <class T>
struct Secenek {
  T deger;
  const char* etiket;
};
// Parçalı seçim: değere eşit parça seçili görünür (hiçbiri eşit değilse hiçbiri). Tıklanan
// parçanın sırası, yoksa -1. Parçaların kimliği: çevre kimlik + "parcali" + sıra.
ImVec2 parcali_secim_olcusu(std::span<const char* const> etiketler);
std::ptrdiff_t parcali_secim_ciz(const Palet& p, const char* kimlik, std::ptrdiff_t secili,
                                 std::span<const char* const> etiketler);
template <class T, std::size_t N>
bool parcali_secim(const Palet& p, const char* kimlik, T& deger, const std::array<Secenek<T>, N>& secenekler) {
  std::vector<const char*> etiketler;
  etiketler.reserve(secenekler.size());
  for (const auto& s : secenekler) etiketler.push_back(s.etiket);
  const std::ptrdiff_t t = parcali_secim_ciz(p, kimlik, secili_parca(deger, secenekler), etiketler);
  if (t < 0) return false;
  deger = secenekler[static_cast<std::size_t>(t)].deger;
  return true;
}
template <class T, std::size_t N>
std::vector<const char*> secenek_etiketleri(const std::array<Secenek<T>, N>& secenekler) {
  std::vector<const char*> e;
  for (const auto& s : secenekler) e.push_back(s.etiket);
  return e;
}

// Tema önizlemesi: R = (x, y)–(r, y + h) dikdörtgenine açık ya da koyu görünümün küçük resmi,
// [xa, xb] yatay aralığına (ve R'nin yüksekliğine) kırpılmış olarak.
void tema_onizlemesi(ImDrawList* cizici, ImVec2 sol_ust, ImVec2 sag_alt, float xa, float xb, bool koyu);

// ---- Satır ----

struct SatirMetni {
  const char* baslik = "";
  std::string aciklama;
  bool rozet = false;
};

// Bir denetimin yeri ve çizimi: `ciz` imleç denetimin sol üst köşesindeyken çağrılır.
struct SatirDenetimi {
  ImVec2 boyut;
  std::function<void()> ciz;
};

// Hazır denetimler.
SatirDenetimi dugme_denetimi(const Palet& p, const char* metin, bool& tiklandi);
SatirDenetimi etiket_denetimi(RenkRgba yazi, RenkRgba nokta, std::string metin, bool noktali);
SatirDenetimi deger_denetimi(Yazi yazi, RenkRgba renk, std::string metin);
SatirDenetimi anahtar_denetimi(const Palet& p, const char* kimlik, bool& deger, bool etkin, bool* tiklandi = nullptr,
                               kestrova::Pencere* pencere = nullptr);
SatirDenetimi cark_denetimi(kestrova::Pencere* pencere, float boy, RenkRgba renk);
// `secenekler` çizim bitene dek yaşamalıdır (sabit bir dizi).
template <class T, std::size_t N>
SatirDenetimi parcali_denetimi(const Palet& p, const char* kimlik, T& deger, const std::array<Secenek<T>, N>& secenekler) {
  const auto etiketler = secenek_etiketleri(secenekler);
  return SatirDenetimi{parcali_secim_olcusu(etiketler),
                       [&p, kimlik, &deger, &secenekler] { parcali_secim(p, kimlik, deger, secenekler); }};
}

// Satır: `ayiracli` ise üstüne kartın tam genişliğinde 1 nokta kenar rengi (4) çizgi; iç kenar
// 16 × 13; denetimler sağdan sola (`denetimler[0]` sağ kenarda), 8 nokta arayla.
void ayar_satiri(const char* kimlik, const Palet& p, const SatirMetni& metin,
                 std::span<const SatirDenetimi> denetimler, bool ayiracli);
inline void ayar_satiri(const char* kimlik, const Palet& p, const SatirMetni& metin,
                        std::initializer_list<SatirDenetimi> denetimler, bool ayiracli) {
  ayar_satiri(kimlik, p, metin, std::span<const SatirDenetimi>(denetimler.begin(), denetimler.size()), ayiracli);
}

// Bölüm kartı: zemin 1, 1 nokta kenar 4, köşe 14, iç kenarsız; içinde öğeler arası dikey boşluk 0.
// `govde` kartın içini çizer. Kart yüksekliği içeriğe göre (bir önceki karenin ölçüsüyle) kurulur.
void ayar_karti(const char* kimlik, const Palet& p, const std::function<void()>& govde);

}  // namespace kestrova::ana
