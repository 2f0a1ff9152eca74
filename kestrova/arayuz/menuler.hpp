// Menülerin çizimi (öğeleri menuler_modeli.hpp'de) ve bekleyen iletişim penceresinin gövdesi.
// Menü gövdeleri açık bir ImGui açılır penceresinin içinde çağrılır; sahibi olan bileşen (üst
// çubuğun hesap düğmesi, adres defteri sayfasının satırları) onu açar.
#pragma once

#include <imgui.h>

#include <vector>

#include "kestrova/arayuz/menuler_modeli.hpp"
#include "kestrova/arayuz/pencere.hpp"
#include "kestrova/arayuz/tema.hpp"

namespace kestrova::ana {

struct Uygulama;

// Bir menünün öğeleri: en az genişlik, başlık (kalın 13,5), ayırıcılar, tema satırı ve düğmeler.
// Bir düğmeye basılınca eylemi listeye eklenir ve menü kapanır.
void menu_ciz(kestrova::Pencere& arayuz, const Palet& p, const Menu& m, std::vector<Eylem>& eylemler);
// Pencereye gerek duymayan menüler (tema satırı yok sayılır): sayfaların açtığı menüler.
void menu_ciz(const Palet& p, const Menu& m, std::vector<Eylem>& eylemler);

// Hesap menüsü; girdisini durumdan kurar (hizmetin kurulu olup olmadığı 2 saniye saklanır).
void hesap_menusu(kestrova::Pencere& arayuz, const Palet& p, const Uygulama& u, std::vector<Eylem>& eylemler);
HesapMenusuGirdisi hesap_menusu_girdisi(const Uygulama& u, bool hizmet_kurulu);
void defter_menusu(kestrova::Pencere& arayuz, const Palet& p, const DefterGorunumu& gorunum,
                   std::vector<Eylem>& eylemler);
void kayit_menusu(kestrova::Pencere& arayuz, const Palet& p, const KayitGorunumu& kayit, bool sik_kullanilan,
                  const Bilgisayarlarim* bilgisayarlarim, std::vector<Eylem>& eylemler);
void sube_menusu(kestrova::Pencere& arayuz, const Palet& p, const std::string& id, const std::string& ad,
                 const SubeGorunumu* sube, std::vector<Eylem>& eylemler);
void kendi_pc_menusu(kestrova::Pencere& arayuz, const Palet& p, const KendiPc& pc, std::vector<Eylem>& eylemler);
void paylasilan_pc_menusu(kestrova::Pencere& arayuz, const Palet& p, const PaylasilanPc& pc,
                          std::vector<Eylem>& eylemler);

// Bekleyen iletişim penceresinin gövdesi: türüne göre o pencerenin işlevi (kestrova/sayfalar).
// `kapansin` kalkarsa pencere karenin sonunda kapanır.
void pencere_govdesi(Pencere& pencere, Uygulama& u, const Palet& p, bool& kapansin, std::vector<Eylem>& eylemler);
// Türün başlığı (sıra numarasıyla).
const char* pencere_basligi(const Pencere& pencere);

}  // namespace kestrova::ana
