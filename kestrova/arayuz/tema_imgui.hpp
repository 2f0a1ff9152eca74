// Temanın ImGui'ye uygulanışı: gömülü yazı tiplerinin atlası, iki görünüm (açık ve koyu) ve her
// karenin başında tercihe göre seçilen görünüm. Yalnız çizim yapan birimler içerir.
//
// Bir arayüz bağlamının tema durumu `ArayuzGorunumu`dur; pencere katmanı her pencere için bir tane
// tutar (Pencere::gorunum), başsız sınamalar kendilerininkini kurar.
#pragma once

#include <imgui.h>

#include <optional>

#include "kestrova/arayuz/pencere.hpp"
#include "kestrova/arayuz/tema.hpp"

namespace kestrova {

// Bir arayüz bağlamının tema tercihi ve iki görünümü.
struct ArayuzGorunumu {
  TemaTercihi tercih = TemaTercihi::Sistem;
  ImGuiStyle acik;
  ImGuiStyle koyu;
  bool kurulu = false;  // gorunumu_uygula çağrıldı mı

  // Bu karenin görünümünü seçer ve ImGui'nin geçerli bağlamına koyar; koyu mu döner. Görünüm
  // kurulmamışsa ImGui'nin görünümüne dokunulmaz.
  bool kare_basi();
};

// Üç aileyi (orantılı "geist", kalın "geist-kalin", eş aralıklı "geist-mono") bütün boylarıyla
// atlasa ekler; ilk orantılı 13.5 öntanımlı yazıdır. Türkçe harfler ve "–—‘’“”…·↑↓●" dahildir.
// Atlas henüz kurulmaz (çağıran Build eder ya da arka uç dokusunu yaratırken kurulur).
void yazilari_kur(ImGuiIO& io);

// İki görünümü palet satırlarından kurar.
void gorunumu_uygula(ArayuzGorunumu& g);

// Bir pencerenin kurucusunun ilk adımı: yazılar ve iki görünüm; verilirse tercih de (yoksa
// `tema.txt`'deki).
void pencereyi_temalandir(Pencere& p, std::optional<TemaTercihi> tercih = std::nullopt);

// Tercihi `tema.txt`'ye yazar (yazılamazsa yok sayılır) ve bağlama koyar; sonraki kare izler.
void temayi_kaydet(ArayuzGorunumu& g, TemaTercihi t);

// Bir ailenin istenen boydaki yazısı: atlastaki en yakın boy ve çizim boyu.
struct Yazi {
  ImFont* font = nullptr;
  float boy = 13.5f;
};
Yazi yazi_sec(YaziAilesi aile, float boy);
inline Yazi orantili_yazi(float boy) { return yazi_sec(YaziAilesi::Orantili, boy); }
inline Yazi kalin_yazi(float boy) { return yazi_sec(YaziAilesi::Kalin, boy); }
inline Yazi esaralikli_yazi(float boy) { return yazi_sec(YaziAilesi::EsAralikli, boy); }

// Yazıyı ImGui'nin geçerli yazısı yapar (öğeler bu boyda ölçülür ve çizilir); nesne yok olunca
// önceki yazıya döner.
class YaziKapsami {
 public:
  explicit YaziKapsami(Yazi y);
  ~YaziKapsami();
  YaziKapsami(const YaziKapsami&) = delete;
  YaziKapsami& operator=(const YaziKapsami&) = delete;

 private:
  bool itildi_ = false;
};

// Yazının bu boydaki ölçüsü (sarmasız).
ImVec2 yazi_olcusu(Yazi y, const char* metin, const char* son = nullptr);

// RenkRgba → ImGui rengi.
inline ImU32 im_renk(RenkRgba r) { return renk32(r); }
inline ImVec4 im_renk4(RenkRgba r) { return ImVec4(r.r / 255.0f, r.g / 255.0f, r.b / 255.0f, r.a / 255.0f); }

}  // namespace kestrova
