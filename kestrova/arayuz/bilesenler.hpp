// Temalı bileşenler: her sayfanın ve pencerenin aynı düğmeleri, çipleri ve simgeleri. Anında
// kipli işlevlerdir: çağrıldıkları yerde yerleşir, çizilir ve tepkilerini döndürürler; durum
// tutmazlar (ImGui'nin öğe kimlikleri dışında). Ölçüler nokta, renkler paletten ya da çağırandan.
//
// ImGui 1.86'nın bileşenlerinde duruma göre kenar yoktur; bu yüzden düğmeler ve çipler görünmez
// bir düğmenin üstüne kendi dolgularını ve kenarlarını çizer: durgunken 1 px `kenar`, üstüne
// gelinince 1 px vurgu %60, basılıyken `vurgu_zemin` dolgusu.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "kestrova/arayuz/bilesenler_modeli.hpp"
#include "kestrova/arayuz/tema_imgui.hpp"

namespace kestrova {

// Pencerenin bütün alanını kaplayan, çerçevesiz, taşınmaz, zeminsiz bir ImGui penceresi (iç
// kenarı `ic_kenar`); pencerenin içeriği onun ömrü boyunca çizilir.
class TamPencere {
 public:
  explicit TamPencere(const char* kimlik, float ic_kenar = 0);
  ~TamPencere();
  TamPencere(const TamPencere&) = delete;
  TamPencere& operator=(const TamPencere&) = delete;
};

struct Tepki {
  bool tiklandi = false;
  bool ustunde = false;
  explicit operator bool() const { return tiklandi; }
};

// Bir düğmenin biçimi; `dolgu` ya da `kenar` yoksa görünümün durum renkleri kullanılır.
struct DugmeBicimi {
  Yazi yazi;
  RenkRgba yazi_rengi;
  std::optional<RenkRgba> dolgu;        // yoksa: durgun `yuzey`, üstünde `yuzey_ust`, basılı `vurgu_zemin`
  std::optional<RenkRgba> ustunde_dolgu;
  bool kenarli = true;              // durgun 1 px `kenar`, üstünde 1 px vurgu %60
  bool cercevesiz = false;          // ne dolgu ne kenar (yazı düğmesi)
  float kose = 8;
  ImVec2 en_az{0, 0};               // 0 genişlik: metnin istediği kadar
  ImVec2 boyut{0, 0};               // verilirse tam bu boyut
  bool etkin = true;
};

// Genel düğme: metin "##" içeriyorsa ötesi yalnız kimliktir. Tıklama, birincil tuşun öğe
// üstünde bırakılmasıdır (ya da klavyeyle etkinleştirme).
Tepki dugme_ciz(const Palet& p, const char* metin, const DugmeBicimi& b);

// Beş düğme yapıcısı (ortak düğme tablosu).
Tepki kucuk_dugme(const Palet& p, const char* metin);
Tepki dugme(const Palet& p, const char* metin, ImVec2 en_az = ImVec2(0, 36));
Tepki birincil_dugme(const Palet& p, const char* metin, bool etkin = true);
// Görünür metni yoktur; çağıran üstüne simge_ciz ile simge boyar. `kimlik` öğe kimliğidir.
Tepki simge_dugmesi(const Palet& p, const char* kimlik, bool secili);
Tepki yazi_dugmesi(RenkRgba renk, const char* metin);

// Seçilebilir hap: metin 12 pt, yükseklik 26, köşe 13; noktalı ise 3,5 yarıçaplı nokta.
Tepki secim_cipi(const Palet& p, const char* metin, bool secili, std::optional<RenkRgba> nokta = std::nullopt);
// Etiket çipi: (x, cy − 10)–(x + w, cy + 10), kalın 11,5 pt; kullandığı genişliği döndürür.
float etiket_cipi(ImDrawList* cizici, const Palet& p, float x, float cy, const char* metin, Renk renk);

void simge_ciz(ImDrawList* cizici, float cx, float cy, std::uint8_t tur, RenkRgba renk, float boy);
void durum_noktasi(ImDrawList* cizici, const Palet& p, float cx, float cy, std::uint8_t durum, float yaricap);
void ekran_simgesi_ciz(ImDrawList* cizici, float cx, float cy, RenkRgba renk, float boy);

// Şekil listesini boyar.
void sekilleri_ciz(ImDrawList* cizici, const Sekiller& sekiller);

// Renkli metin, verilen yazıyla (imlecin yerinde, bir öğe olarak).
void renkli_metin(Yazi yazi, RenkRgba renk, const char* m);
// Metin bu yazıyla `genislik`e sığmıyorsa "…" ile biten kısaltması (bkz. `sigdir`).
std::string sigdirilmis(Yazi yazi, std::string_view m, float genislik);
// Yatayda ortalanmış metin (geçerli satırın kullanılabilir genişliğinde).
void ortali_metin(Yazi yazi, RenkRgba renk, const char* m);
// Genişliğe göre sarılan metin (satırlar `sarma_satirlari` ile).
void sarili_metin(Yazi yazi, RenkRgba renk, const char* m, float genislik);
// Sarmanın satır sonları: metin, satırların kesildiği boşluklar yerine satır sonlarıyla. Satırlar
// boşluklarda kesilir (ImGui'nin sarması gibi); harf ya da rakam taşımayan bir belirteç ("(|",
// "-") satırın sonunda kalmaz, ardındaki sözcükle sonraki satıra geçer.
std::string sarma_satirlari(Yazi yazi, std::string_view m, float genislik);
// Genişliğe göre sarılan, her satırı ortalanmış metin.
void ortali_sarili_metin(Yazi yazi, RenkRgba renk, const char* m, float genislik);

// Farklı yazı ve renkteki parçalardan tek bir paragraf: parçalar arasına boşluk konmaz, satırlar
// sözcük sınırlarında `genislik`te sarılır (sığmayan tek sözcük kendi satırına taşar). Satır
// yüksekliği en büyük yazının boyudur; paragraf bir öğe olarak yer kaplar.
struct MetinParcasi {
  Yazi yazi;
  RenkRgba renk;
  std::string_view metin;
};
void karisik_sarili_metin(std::span<const MetinParcasi> parcalar, float genislik);

}  // namespace kestrova
