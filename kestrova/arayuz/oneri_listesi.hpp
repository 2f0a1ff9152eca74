// Öneri listesinin çizimi (kararlar oneri_listesi_modeli.hpp'de): bölüm başlıkları, satırlar ve
// klavye ipucu. Bir satıra tıklanınca öneri seçilir, liste kapanır ve sorgu boşalır; üçü de aynı
// karede olur.
#pragma once

#include <imgui.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrova/arayuz/oneri_listesi_modeli.hpp"
#include "kestrova/arayuz/tema.hpp"

namespace kestrova::ana {

struct Uygulama;

// Listenin durumdan okuduğu ve yazdığı.
struct OneriListesiDurumu {
  std::size_t secili = 0;
  bool& acik;
  std::string& hedef;
  std::string_view sorgu;  // başlıklarda vurgulanan (kırpılmış yazı)
};

// Bir öneri satırı (56 yüksek: rozet, başlık, alt satır, çevrimiçi durumu, sağdaki metin),
// seçiliyse vurgulu ve "Bağlan ↵" haplı; başlıkta `sorgu`nun ilk geçtiği yer vurgulanır. Bu karede
// tıklandıysa true. Çağıran satırın kimliğini (sırasını) iter.
bool oneri_satiri(const Palet& p, const Oneri& o, bool secili, float genislik, std::string_view sorgu = {});
// Önerinin eylemini listeye koyar.
void oneri_sec(const Oneri& o, std::vector<Eylem>& eylemler);

// Açılır pencerenin içinde, onun genişliğinde liste.
void oneri_listesi(float genislik, std::span<const Oneri> oneriler, const Palet& p, OneriListesiDurumu d,
                   std::vector<Eylem>& eylemler);
void oneri_listesi(float genislik, std::span<const Oneri> oneriler, const Palet& p, Uygulama& u,
                   std::vector<Eylem>& eylemler);

}  // namespace kestrova::ana
