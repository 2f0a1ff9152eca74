// Kayıt düzenleyicisinin ızgarası (kararlar kayit_alanlari_modeli.hpp'de). Pencere kendi
// düzenleme durumunu bu ödünç görünümle verir; ızgara her karede onu okur ve yazar.
#pragma once

#include <imgui.h>

#include <optional>
#include <span>
#include <string>

#include "kestrova/arayuz/kayit_alanlari_modeli.hpp"
#include "kestrova/arayuz/tema.hpp"

namespace kestrova {

// Izgaranın düzenlediği, pencereye ait değerler.
struct KayitAlanlari {
  std::string& ad;
  std::string& adres;
  std::string& port;                       // yalnız `port_var` iken gösterilir; metni korunur
  std::optional<std::string>& sube_id;     // yok: şubesiz
  const std::string& sube_metni;           // kapalı açılır listede görünen ad (pencere verir)
  bool port_var = false;
  std::span<const SubeGorunumu> subeler;
};

// İki sütunlu ızgaranın dört satırı; geçerli tablonun ("kayit-alanlar") içinde çağrılır.
void kayit_alanlari(KayitAlanlari& d, const Palet& p);
// Izgaranın kendisi: "kayit-alanlar" kimlikli iki sütunlu tablo ve içinde `kayit_alanlari`.
void kayit_alanlari_izgarasi(KayitAlanlari& d, const Palet& p);
// Şube listesinin öğeleri (açık açılır listenin içinde); bir öğe seçilince `sube_id` değişir.
void sube_secenekleri_ciz(std::optional<std::string>& sube_id, std::span<const SubeGorunumu> subeler);

}  // namespace kestrova
